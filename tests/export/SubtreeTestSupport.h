#pragma once
// Shared by the tests of the sub-trees after the statements (statement of changes in net assets,
// notes, appropriation, general ledger): a company database made from the schema scripts once per
// test binary and copied for each test, a data module connected to the copy, the process-wide
// records restored afterwards, message boxes recorded, and small readers of the written tree.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <thread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "TestSupport.h"
#include "platform/files/replacing_file.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "export/XMLSaveDoc.h"
#include "export/hj21.h"
#include "platform/ibx/ibx.h"
#include "platform/threads/thread_start.h"
#include "schema/SchemaApplier.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace subtreetest {

inline QStringList connectionParams() {
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
}

// Records the message boxes shown while it lives; answers each with its default button.
class MessageRecorder final : public IMessageService {
public:
    MessageRecorder() : previous_(SetMessageService(this)) {}
    ~MessageRecorder() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts << MessageText(rec);
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption + QLatin1Char('\r') + rec.MessageCaption.join(QLatin1Char('\r'));
        return mrOk;
    }
    QStringList texts;

private:
    IMessageService* previous_;
};

// A file made once and kept in the build tree for later test processes (ctest runs every test
// in a process of its own): `make` writes it to the path it is given. One process makes it while
// the others wait on the cache's lock file and then take it; work folders that a killed run left
// behind are removed under the same lock. The key names what the file is made from.
inline QString cachedFile(const QString& name, const QByteArray& key, const std::function<void(const QString&)>& make) {
    const QString dir = QStringLiteral(OVREN_BINARY_DIR) + QStringLiteral("/test-cache");
    QDir().mkpath(dir);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
    const QString path = QDir(dir).filePath(name + QLatin1Char('-') + hash);
    if (QFileInfo::exists(path))
        return path;
    const int lock = ::open(QFile::encodeName(QDir(dir).filePath(QStringLiteral(".lock"))).constData(),
                            O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0)
        throw std::runtime_error("cannot open the lock of " + dir.toStdString());
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); } // closing lets go of the lock
    } unlock{lock};
    // A deadline against a maker that hangs; making the largest file takes a few minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * testsupport::ChildDeadlineMs);
    while (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error("cannot lock " + dir.toStdString());
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("another test process is still making " + name.toStdString());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    if (QFileInfo::exists(path))
        return path;
    // Nobody else makes anything while the lock is held: every work folder left is stale.
    for (const QString& stale : QDir(dir).entryList({QStringLiteral("make-*")}, QDir::Dirs | QDir::NoDotAndDotDot))
        platform::removeTreeNoFollow(QDir(dir).filePath(stale));
    QTemporaryDir work(dir + QStringLiteral("/make-XXXXXX"));
    const QString part = work.filePath(name);
    make(part);
    if (!QDir().rename(part, path) && !QFileInfo::exists(path))
        throw std::runtime_error("cannot keep " + path.toStdString());
    return path;
}

// A company database of the given variant, made from the scripts (once for as long as the
// scripts stay the same).
inline QString templateCompany(bool medical) {
    QByteArray key = medical ? "medical" : "standard";
    for (const QString& script : schema::scriptsFor(schema::DatabaseKind::Company)) {
        QFile f(script);
        if (f.open(QIODevice::ReadOnly))
            key += script.toUtf8() + f.readAll();
    }
    return cachedFile(medical ? QStringLiteral("medical.fdb") : QStringLiteral("standard.fdb"), key,
                      [&](const QString& path) {
                          schema::Symbols symbols;
                          if (medical)
                              symbols.insert(schema::symbols::Medical);
                          schema::createDatabase(path, connectionParams(), schema::DatabaseKind::Company, symbols);
                      });
}

class CompanyDbTest : public ::testing::Test {
protected:
    virtual bool medical() const { return false; }

    void SetUp() override {
        savedSysDef_ = SysDef;
        savedAccInf_ = AccInf;
        savedGengo_ = GengoArray;
        savedLines_ = StatementLineTable;
        SysDef.TEMP = folder(QStringLiteral("temp"));
        SysDef.LOG = folder(QStringLiteral("log"));
        SysDef.ROOT = folder(QStringLiteral("root"));
        SysDef.NengoSwitch = 0;
        AccInf = TACCINF{};
        AccInf.DATATYPE = medical() ? 3 : 1;
        SetDefaultGengo();
        const QString local = dir_.file(QStringLiteral("vmacc2.fdb"));
        ASSERT_TRUE(QFile::copy(templateCompany(medical()), local));
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
        dm_ = std::make_unique<TDM>();
        dm_->IBDatabaseDAT.DatabaseName = testsupport::databaseName(local);
        dm_->IBDatabaseDAT.Params = connectionParams();
        dm_->IBDatabaseDAT.Open();
        messages_ = std::make_unique<MessageRecorder>();
    }

    void TearDown() override {
        messages_.reset();
        dm_.reset();
        SysDef = savedSysDef_;
        AccInf = savedAccInf_;
        GengoArray = savedGengo_;
        StatementLineTable = savedLines_;
    }

    QString folder(const QString& name) {
        const QString path = dir_.file(name);
        QDir().mkpath(path);
        return path;
    }

    // Runs one statement in a transaction of its own; `bind` sets its parameters.
    void exec(const QString& sql, const std::function<void(platform::ibx::TIBSQL&)>& bind = {}) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(sql);
        if (bind)
            bind(q);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }

    // From here on every rollback on the company database leaves a row behind, so a test can
    // tell a step that rolled back from one that committed, even when the step only read.
    void countRollbacks() {
        exec("CREATE TABLE TEST_ROLLBACKS (N INTEGER)");
        exec("CREATE TRIGGER TEST_ROLLBACK_LOG ON TRANSACTION ROLLBACK AS BEGIN "
             "IN AUTONOMOUS TRANSACTION DO INSERT INTO TEST_ROLLBACKS VALUES (1); END");
    }
    int rollbacks() { return count("SELECT COUNT(*) FROM TEST_ROLLBACKS"); }

    // The first column of the first row of a query, read in a transaction of its own.
    int count(const QString& sql) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        const int n = q.Fields(0).AsInteger();
        q.Close();
        t.Commit();
        return n;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<MessageRecorder> messages_;

private:
    TSystemDef savedSysDef_;
    TACCINF savedAccInf_;
    TGengoArray savedGengo_;
    TStatementLineTable savedLines_;
};

// A document with REPORT and DATA, and the node stack with DATA in entry 0.
struct DataDoc {
    TXmlSaveDoc doc{QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString()};
    XmlNodeStack stack;
    XmlElement* data = nullptr;
    DataDoc() {
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
        data = doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
        stack.set(0, data);
    }
};

// The ledger step alone on the company of `dm` by `road`, keeping at most `budget` bytes of lines
// in memory, on a transaction of its own; the saved file's bytes (empty when the step failed).
// With `failingThreadStarts` that many of the step's helper threads cannot start.
inline QByteArray ledgerFile(TDM& dm, const QString& path, Integer zeiKbn, Integer start, Integer end,
                             TMotochoRoad road, std::size_t budget, int failingThreadStarts = 0) {
    const TMotochoRoad savedRoad = MotochoRoad;
    const std::size_t savedBudget = MotochoMemoryBudget;
    MotochoRoad = road;
    MotochoMemoryBudget = budget;
    DataDoc d;
    platform::ibx::TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.Params = {"read_committed", "rec_version", "nowait"};
    platform::ibx::TIBSQL sql1(&dm.IBDatabaseDAT, &tr), sql2(&dm.IBDatabaseDAT, &tr);
    platform::failThreadStarts(failingThreadStarts);
    const Integer r = fnMotochoXmlSakusei(d.doc, d.data, 1, sql1, sql2, zeiKbn, start, end);
    platform::failThreadStarts(0);
    MotochoRoad = savedRoad;
    MotochoMemoryBudget = savedBudget;
    if (r != 1)
        return {};
    d.doc.pcXmlSaveToFile(path);
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The children of an element, in order.
inline std::vector<XmlElement*> children(const XmlElement* e) {
    std::vector<XmlElement*> r;
    for (XmlElement* c = e ? e->firstChild() : nullptr; c; c = c->nextSibling())
        r.push_back(c);
    return r;
}
inline QStringList childNames(const XmlElement* e) {
    QStringList r;
    for (XmlElement* c : children(e))
        r << c->name();
    return r;
}
// The text of the first child named `name` (the null QString when there is none).
inline QString childText(const XmlElement* e, const QString& name) {
    const XmlElement* c = e ? e->child(name) : nullptr;
    return c ? c->text() : QString();
}

} // namespace subtreetest
