#pragma once
// The demo companies of ovren-demodata for the export's tests: made once per build, copied for
// each test and opened as the program opens them, with the data node built from the engine's
// statement rows as SetDataNode builds it.
#include "TestSupport.h"
#include "SubtreeTestSupport.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <functional>
#include <memory>

namespace demotest {

using namespace subtreetest;

// The demo environment of the demo-data tool of this build tree, made once for as long as the
// tool stays the same.
inline QString demoRoot() {
    static QString root;
    if (!root.isEmpty())
        return root;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    QString tool = qEnvironmentVariable("OVREN_DEMODATA");
    if (tool.isEmpty())
        tool = QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../../tools/demodata/ovren-demodata"));
    const QFileInfo info(tool);
    if (!info.isExecutable()) {
        ADD_FAILURE() << "not built: " << tool.toStdString();
        return QString();
    }
    const QByteArray key = tool.toUtf8() + QByteArray::number(info.size()) +
                           QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    try {
        root = cachedFile(QStringLiteral("demo-400"), key, [&](const QString& path) {
            testsupport::TempDir temp;
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.remove(QStringLiteral("OVREN_SETTINGS_ROOT"));
            env.insert(QStringLiteral("TEMP"), temp.path());
            p.setProcessEnvironment(env);
            p.start(tool, {QStringLiteral("--root"), path, QStringLiteral("--journal-lines"), QStringLiteral("400")});
            if (!p.waitForFinished(testsupport::ChildDeadlineMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
                throw std::runtime_error("ovren-demodata failed: " + p.readAllStandardError().toStdString());
        });
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    return root;
}

// The export of the open company's whole year with both choices made, as the wizard's Finish
// sets it up.
inline std::unique_ptr<THojinZeiDataExport> yearExport() {
    auto exp = std::make_unique<THojinZeiDataExport>(QString(), QString(), 0);
    exp->ObjectInit();
    exp->DataKUB1 = AccInf.DATATYPE;
    exp->TaxUH = AccInf.TAXDEFUH == 0 ? 0 : 1;
    exp->KikanFrom = 0;
    exp->KikanTo = 15;
    exp->LastNo = 15;
    exp->MotochoSakusei = 1;
    exp->HendouKeisansyo->HendouKeisansyoSakusei = 1;
    return exp;
}

class DemoCompanyTest : public ::testing::Test {
protected:
    void open(int dataRec) {
        savedSysDef_ = SysDef;
        savedAccInf_ = AccInf;
        savedGengo_ = GengoArray;
        savedLines_ = StatementLineTable;
        const QString root = demoRoot();
        ASSERT_FALSE(root.isEmpty());
        const QString source = QDir(root).filePath(
            QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/%1/vmacc2.fdb").arg(dataRec, 4, 10, QLatin1Char('0')));
        const QString local = dir_.file(QStringLiteral("vmacc2.fdb"));
        ASSERT_TRUE(QFile::copy(source, local)) << source.toStdString();
        // The group's too: a test server that runs as its own user (under root) opens it through the group.
        QFile::setPermissions(local, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        SysDef.TEMP = dir_.path();
        SysDef.LOG = dir_.path();
        SysDef.ROOT = dir_.path();
        SysDef.NengoSwitch = 0;
        SetDefaultGengo();
        dm_ = std::make_unique<TDM>();
        dm_->IBDatabaseDAT.DatabaseName = testsupport::databaseName(local);
        dm_->IBDatabaseDAT.Params = connectionParams();
        dm_->IBDatabaseDAT.Open();
        ASSERT_TRUE(dm_->fnGetAccInfo());
        InitStatementLines(AccInf.DATATYPE == 3 ? 1 : 0);
        messages_ = std::make_unique<MessageRecorder>();
        // What the shell does when the data is chosen: the stored settings into the working file.
        pcOvRendoIniFromStore();
    }
    void TearDown() override {
        make_.reset();
        messages_.reset();
        dm_.reset();
        SysDef = savedSysDef_;
        AccInf = savedAccInf_;
        GengoArray = savedGengo_;
        StatementLineTable = savedLines_;
    }

    // A document with its root, as SetSystemNode leaves it.
    struct ReportDoc {
        TXmlSaveDoc doc{QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString()};
        ReportDoc() { doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString()); }
    };

    // The data node of the whole year with both choices made, as SetDataNode makes it: every
    // figure read in the loader's one snapshot. `pause` runs before the statements are loaded and
    // again before the node is built.
    Integer build(ReportDoc& d, Integer zeiKbn = -1, const std::function<void()>& pause = {}) {
        make_ = std::make_unique<THojinZeiDataMake>();
        THojinZeiDataMake& m = *make_;
        m.FDataType = AccInf.DATATYPE;
        m.FZeiKbn = zeiKbn >= 0 ? zeiKbn : AccInf.TAXDEFUH == 0 ? 0 : 1;
        m.FJigyoKbn = AccInf.DATATYPE == 3 ? 16 : 0;
        m.FHendouKeisansyoSakusei = 1;
        m.FMotochoSakusei = 1;
        m.FTegataSosaiKbn = 1;
        m.BeginSnapshot();
        if (pause)
            pause();
        m.ReadKessansyo();
        if (pause)
            pause();
        const Integer r = m.fnHojinZaimuXmlDataNodeSakusei(d.doc);
        m.EndSnapshot();
        return r;
    }
    static const XmlElement* builtData(const ReportDoc& d) { return d.doc.documentElement()->child("DATA"); }

    // Committed by a transaction of its own (read committed, no wait), as another user would.
    void commit(const QStringList& statements) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.Params = {"read_committed", "rec_version", "nowait"};
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        for (const QString& sql : statements) {
            q.SetSQL(sql);
            q.ExecQuery();
            q.Close();
        }
        t.Commit();
    }

    // The first column of the first row of a query, as text; empty without a row.
    QString scalar(const QString& sql) {
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        const QString v = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        t.Commit();
        return v;
    }
    static qint64 num(const QString& s) { return s.isEmpty() ? 0 : s.toLongLong(); }

    // The account names and sides of the company, by code.
    QMap<QString, std::pair<QString, int>> accounts() {
        QMap<QString, std::pair<QString, int>> r;
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL("SELECT KCODE,KNAME,DAC FROM KAMOKUMST");
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            r[q.Fields(0).AsString()] = {q.Fields(1).AsString(), q.Fields(2).AsInteger()};
        q.Close();
        t.Commit();
        return r;
    }

    // Every statement line that holds one account of the ledger, compared with the account's
    // closing balance in the ledger of the same build: the number compared; each difference
    // goes into AMismatches.
    int compareStatementsWithLedger(const ReportDoc& d, QStringList& AMismatches) {
        QMap<QString, const XmlElement*> ledger;
        for (const XmlElement* a : children(builtData(d)->child("HJ00780S")))
            ledger[childText(a, "HJ00780S0010")] = a;
        const auto names = accounts();
        int compared = 0;
        for (std::size_t i = StLineFixedRows; i < make_->FBalanceRec.size(); ++i) {
            const TBALANCE& row = make_->FBalanceRec[i];
            const auto account = names.find(row.KAMOKU.KCODE);
            if (account == names.end() || row.KAMOKU.GROUPM1.isEmpty())
                continue;
            const bool balanceSheet = row.KAMOKU.GROUPM1 < QLatin1String("4000");
            const int dac = account->second;
            if (!balanceSheet && (dac == 2 || dac == 4))
                continue; // the income statement shows deducted accounts unsigned
            const qint64 shown = row.WNUM4.toInt64(TRoundingMode::HalfAwayFromZero) *
                                 (balanceSheet && (dac == 2 || dac == 4) ? -1 : 1);
            const XmlElement* node = ledger.value(account->first);
            if (!node)
                continue; // no lines in the year
            if (num(childText(node, "HJ00780S0040")) != shown)
                AMismatches << QStringLiteral("%1: statements %2, ledger %3")
                                   .arg(account->first)
                                   .arg(shown)
                                   .arg(childText(node, "HJ00780S0040"));
            ++compared;
        }
        return compared;
    }

    testsupport::TempDir dir_;
    std::unique_ptr<TDM> dm_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<THojinZeiDataMake> make_;

private:
    TSystemDef savedSysDef_;
    TACCINF savedAccInf_;
    TGengoArray savedGengo_;
    TStatementLineTable savedLines_;
};

} // namespace demotest
