#pragma once
// A company database made from the schema scripts (once per build and set of scripts, kept in the
// build tree, copied for each test), a data module connected to the copy, the process-wide records
// restored afterwards, and message boxes recorded.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "core/uAccTaxCmp.h"
#include "platform/codec/codec.h"
#include "platform/ibx/ibx.h"
#include "schema/SchemaApplier.h"

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace journaltest {

inline QStringList credentials() {
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
}

// The standard company database of the current scripts, kept under the build tree's test cache
// with the scripts' hash in its name, so every test process copies instead of building it.
inline QString companyTemplate() {
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& script : schema::scriptsFor(schema::DatabaseKind::Company)) {
        QFile f(script);
        if (f.open(QIODevice::ReadOnly)) hash.addData(script.toUtf8() + f.readAll());
    }
    const QString cache = QStringLiteral(OVREN_BINARY_DIR) + QStringLiteral("/test-cache");
    QDir().mkpath(cache);
    const QString path = cache + QStringLiteral("/journal-company-") +
                         QString::fromLatin1(hash.result().toHex().left(16)) + QStringLiteral(".fdb");
    if (!QFileInfo::exists(path)) {
        QTemporaryDir work(cache + QStringLiteral("/journal-XXXXXX"));
        const QString part = work.filePath(QStringLiteral("company.fdb"));
        schema::createDatabase(part, credentials(), schema::DatabaseKind::Company);
        // Another test process may have put its copy in place meanwhile; either will do.
        if (!QFile::rename(part, path) && !QFileInfo::exists(path))
            ADD_FAILURE() << "cannot keep the company template";
    }
    return path;
}

// Records the message boxes; each is answered with its default button.
class MessageRecorder final : public IMessageService {
public:
    MessageRecorder() : previous_(SetMessageService(this)) {}
    ~MessageRecorder() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts << MessageText(rec);
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption;
        return mrOk;
    }
    QStringList texts;

private:
    IMessageService* previous_;
};

// Keeps the globals the units under test read and puts them back.
class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SysDef.TEMP = folder(QStringLiteral("temp"));
        SysDef.LOG = folder(QStringLiteral("log"));
        SysDef.GROUPID = 1;
        AccInf = TACCINF{};
        AccInf.SHOUGOU = QStringLiteral("株式会社テスト商事");
        AccInf.DATATYPE = 1;
        AccInf.DataVerMajor = 12;
        ClearTaxTables();
    }
    void TearDown() override {
        ClearTaxTables();
        SysDef = savedSysDef_;
        AccInf = savedAccInf_;
    }

    QString folder(const QString& name) {
        const QString path = dir_.file(name);
        QDir().mkpath(path);
        return path;
    }
    static QByteArray readAll(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    testsupport::TempDir dir_;
    MessageRecorder messages_;

private:
    TSystemDef savedSysDef_ = SysDef;
    TACCINF savedAccInf_ = AccInf;
};

// A data module with its company connection open on a copy of the template.
class CompanyTest : public GlobalsTest {
protected:
    void SetUp() override {
        GlobalsTest::SetUp();
        const QString local = dir_.file(QStringLiteral("vmacc2.fdb"));
        ASSERT_TRUE(QFile::copy(companyTemplate(), local));
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner);
        dm_ = std::make_unique<TDM>();
        dm_->IBDatabaseDAT.DatabaseName = testsupport::databaseName(local);
        dm_->IBDatabaseDAT.Params = credentials();
        dm_->IBDatabaseDAT.Open();
    }
    void TearDown() override {
        dm_.reset();
        GlobalsTest::TearDown();
    }

    platform::ibx::TIBDatabase& db() { return dm_->IBDatabaseDAT; }
    platform::ibx::TIBTransaction& tr() { return dm_->IBTransactionDAT; }

    // One statement in a transaction of its own.
    void exec(const QString& sql, const std::function<void(platform::ibx::TIBSQL&)>& bind = {}) {
        platform::ibx::TIBTransaction t(&db());
        t.StartTransaction();
        platform::ibx::TIBSQL q(&db(), &t);
        q.SetSQL(sql);
        if (bind) bind(q);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }
    void exec(std::initializer_list<const char*> statements) {
        for (const char* s : statements) exec(QString::fromUtf8(s));
    }

    std::unique_ptr<TDM> dm_;
};

// A small chart of accounts. Branch 01 holds: cash (no sub-accounts or departments), a bank
// account with sub-accounts 01 and 02, sales kept by departments 10 and 20, and an account whose
// user code has a letter. Branch 02 holds cash only.
class MasterTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        exec({"INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')",
              "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')",
              "INSERT INTO BUMONMST (BCODE, BNAME) VALUES (' ', '')",
              "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')",
              "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('20', '製造部')",
              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, REC, GROUPM1, GROUPM2, FUN_LCODE, FUN_RCODE, "
              "HOJOSW, KEIHKUBU, TAX_LCODE, ZEIRITUKBN) VALUES ('K100', '100', '現金', 1, '1110', '1111', 5, 6, "
              "'', ' 1 ', 0, 4)",
              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, REC, GROUPM1, HOJOSW) VALUES ('K200', '200', "
              "'普通預金', 2, '1120', ' ○ ')",
              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, REC, GROUPM1, TAX_RCODE) VALUES ('K300', '300', "
              "'売上高', 3, '4110', 10)",
              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, REC) VALUES ('K400', 'A1', '雑勘定', 4)",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K100', ' ', '')",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K200', ' ', '')",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC, TAX_LCODE, TAX_RCODE, ZEIRITUKBN) VALUES "
              "('K200', '01', '銀行A', 7, 1, 2, 3)",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME, REC) VALUES ('K200', '02', '銀行B', 8)",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K300', ' ', '')",
              "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K400', ' ', '')"});
        for (const char* row : {"'01','K100',' ',' '", "'01','K200',' ',' '", "'01','K200','01',' '",
                                "'01','K200','02',' '", "'01','K300',' ',' '", "'01','K300',' ','10'",
                                "'01','K300',' ','20'", "'01','K400',' ',' '", "'02','K100',' ',' '"})
            exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (%1)")
                     .arg(QString::fromLatin1(row)));
    }

    // The database error log of the central handler.
    QString errorLog() {
        QFile f(SysDef.LOG + QStringLiteral("/ErrFbAccess.log"));
        return f.open(QIODevice::ReadOnly) ? platform::codec::fromCp932(f.readAll()) : QString();
    }
};

} // namespace journaltest
