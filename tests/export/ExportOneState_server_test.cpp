// Every figure and setting of the file from the export's one snapshot, through the private
// server: changes another user commits once the export has begun stay out of it, and a server
// that goes away during the export is reported in Japanese with the engine's code.
#include "DemoCompanyTestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <thread>
#include <vector>

#include "TcpProxy.h"
#include "platform/progress/progress_pump.h"

using namespace demotest;

namespace {

// The element and everything under it, one line per element: name, attributes, text.
void dump(const XmlElement* e, int depth, QString& out) {
    out += QString(depth, QLatin1Char(' ')) + e->name();
    for (const XmlElement::Attribute& a : e->attributes())
        out += QLatin1Char(' ') + a.name + QLatin1Char('=') + a.value;
    out += QLatin1Char('|') + e->text() + QLatin1Char('\n');
    for (const XmlElement* c : children(e))
        dump(c, depth + 1, out);
}

class ExportOneState : public DemoCompanyTest {
protected:
    QString built(const std::function<void()>& atBegin = {}) {
        ReportDoc d;
        bool first = true;
        // build() pauses after the snapshot begins and again after the statements are loaded.
        const Integer r = build(d, -1, [&] {
            if (first && atBegin)
                atBegin();
            first = false;
        });
        EXPECT_EQ(r, 1);
        QString out;
        if (const XmlElement* data = builtData(d))
            dump(data, 0, out);
        return out;
    }

    // A journal of the year deleted, and the name of an account with lines changed.
    QStringList journalChanges() {
        const QString swkrec = scalar("SELECT FIRST 1 SWKREC FROM SIWAKE WHERE DELFLG = 0 AND MNUM BETWEEN 2 AND 15 "
                                      "ORDER BY SWKREC");
        const QString kcode = scalar("SELECT FIRST 1 KCODE FROM SIWAKE WHERE DELFLG = 0 ORDER BY SWKREC DESC");
        EXPECT_FALSE(swkrec.isEmpty());
        return {QStringLiteral("SELECT RESULT FROM SP_SIWAKE_DEL(%1, 1)").arg(swkrec),
                QStringLiteral("UPDATE KAMOKUMST SET KNAME = '改名科目' WHERE KCODE = '%1'").arg(kcode)};
    }
};

// Notes, equity change reason, journal: the file equals the quiet export of the state before
// them, and a later export shows them (so they would have been visible).
TEST_F(ExportOneState, TheCorporationsNotesEquityAndJournalsChangedAfterTheBeginStayOut) {
    open(1);
    const QString group = scalar("SELECT FIRST 1 KS.KGROUP || '|' || KS.SUBREC FROM KAMOKUMST K "
                                 "JOIN EXTERKS KS ON K.EXT1_KS = KS.REC "
                                 "WHERE KS.KGROUP >= '3000' AND KS.KGROUP < '4000' AND K.USE = 1 "
                                 "ORDER BY KS.KGROUP, KS.SUBREC");
    ASSERT_FALSE(group.isEmpty());
    const QString before = built();
    ASSERT_TRUE(before.contains("500000")) << "the notes' dividend";
    const QStringList changes =
        QStringList{"UPDATE KESSAN_CHUKIHYO_RENDO SET FVALUE = '777777' WHERE FXBRL_KEY = 'TotalDividendCashDividend'",
                    QStringLiteral("UPDATE OR INSERT INTO KES_HENDOUKAMOKU (REC, GROUPM1, SUBREC, KINGAKU) "
                                   "VALUES (2, '%1', %2, -123456) MATCHING (REC, GROUPM1, SUBREC)")
                        .arg(group.section('|', 0, 0), group.section('|', 1, 1))} +
        journalChanges();
    const QString during = built([&] { commit(changes); });
    EXPECT_EQ(during, before);
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();

    const QString after = built();
    EXPECT_NE(after, before);
    EXPECT_TRUE(after.contains("777777"));
    EXPECT_TRUE(after.contains("-123456"));
    EXPECT_TRUE(after.contains("改名科目"));
}

// The appropriation's per-facility and statement settings, the company profile (基金 and
// 財団社団, which name the capital lines) and a journal, for medical data.
TEST_F(ExportOneState, TheMedicalAppropriationSettingsProfileAndJournalsChangedAfterTheBeginStayOut) {
    open(2);
    ASSERT_EQ(AccInf.DATATYPE, 3);
    const QString before = built();
    ASSERT_TRUE(before.contains("StatementAppropriationRetainedEarnings"));
    const QString kikin = scalar("SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP = '法人概要' AND MDCODE = '基金'");
    ASSERT_FALSE(kikin.isEmpty()) << "the export stores the profile's default";
    const QString profile = QStringLiteral("UPDATE OR INSERT INTO MSD_HOUKOKU (MDGROUP, MDCODE, MDTYPE, MDTEXT1) "
                                           "VALUES ('法人概要', '%1', '文字', '%2') MATCHING (MDGROUP, MDCODE)");
    const QStringList changes =
        QStringList{"UPDATE SISETREG SET RTEXT = '1234567' WHERE RGROUP = '施設別決算書' AND RCODE = '利益金処分１￥(0)'",
                    "UPDATE ACCREG SET ATEXT = '変更 太郎' WHERE AGROUP = '決算書' AND ACODE = '理事１'",
                    profile.arg(QStringLiteral("基金"), kikin == QStringLiteral("有") ? QStringLiteral("無") : QStringLiteral("有"))} +
        journalChanges();
    const QString during = built([&] { commit(changes); });
    EXPECT_EQ(during, before);
    commit({profile.arg(QStringLiteral("財団社団"), QStringLiteral("財団"))});
    const QString foundation = built([&] { commit({profile.arg(QStringLiteral("財団社団"), QString())}); });
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();

    const QString after = built();
    EXPECT_TRUE(after.contains("1234567"));
    EXPECT_TRUE(after.contains("変更 太郎"));
    // Each state names the capital lines by its own profile.
    EXPECT_NE(after, before);
    EXPECT_NE(foundation, after);
    EXPECT_TRUE(foundation.contains("資本金"));
    EXPECT_FALSE(after.contains("資本金"));
}

// Four first exporters of a medical company without a stored profile at the same moment, in a
// few rounds: every one succeeds, and each profile value is stored once.
TEST_F(ExportOneState, FourFirstExportersOfAMedicalCompanyAllSucceed) {
    open(2);
    ASSERT_EQ(AccInf.DATATYPE, 3);
    const QString database = dm_->IBDatabaseDAT.DatabaseName;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        commit({"DELETE FROM MSD_HOUKOKU"});
        std::vector<QStringList> exporters;
        for (int i = 0; i < 4; ++i) {
            const QString folder = dir_.file(QStringLiteral("exporter-%1-%2").arg(round).arg(i));
            ASSERT_TRUE(QDir().mkpath(folder));
            exporters.push_back({database, folder});
        }
        for (const testsupport::ChildEnd& end : testsupport::runAtOnce(QStringLiteral(FIRST_EXPORT_CHILD), exporters))
            EXPECT_EQ(end.exitCode, 0) << end.errors.toStdString();
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM MSD_HOUKOKU WHERE MDGROUP = '法人概要'"), "3");
    }
}

// Boxes shown while the export's snapshot is open, and the others.
class SnapshotBoxes final : public IMessageService {
public:
    SnapshotBoxes() : previous_(SetMessageService(this)) {}
    ~SnapshotBoxes() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        (BalanceReadingTransaction() ? whileOpen : after) << MessageText(rec);
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        (BalanceReadingTransaction() ? whileOpen : after) << rec.MainCaption;
        return mrOk;
    }
    QStringList whileOpen, after;

private:
    IMessageService* previous_;
};

// The database is shut down through the server while the export reads in its snapshot: no box
// while the snapshot is open, and the export's error names the engine's code in Japanese, not
// the engine's English.
TEST_F(ExportOneState, AServerThatGoesAwayIsToldInJapaneseWithItsCodeAfterTheSnapshotEnds) {
    open(1);
    const QString database = dm_->IBDatabaseDAT.DatabaseName;
    const auto exp = yearExport();

    messages_.reset();
    SnapshotBoxes boxes;
    bool shut = false;
    QString gfixOutput;
    // The first row the export fetches in its snapshot shuts the database down, every attachment
    // with it.
    const platform::ProgressPump saved = platform::setProgressPump([&] {
        if (shut || !BalanceReadingTransaction())
            return;
        shut = true;
        gfixOutput = testsupport::gfix({"-shut", "full", "-force", "0"}, database);
    });
    // The pump runs once its interval has passed since it was installed.
    std::this_thread::sleep_for(std::chrono::milliseconds(platform::PumpInterval + 50));
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    doc.fnXmlNewRootNode("REPORT", QString());
    QString shown;
    {
        // Its one wait for gfix is bounded by the child deadline; the export's own calls on the
        // shut-down attachment must fail at once.
        const testsupport::HangDeadline deadline("SetDataNode", std::chrono::milliseconds(2 * testsupport::ChildDeadlineMs));
        try {
            exp->SetDataNode(doc);
            ADD_FAILURE() << "no error";
        } catch (const EDataExportError& e) {
            shown = e.ShowText();
        }
    }
    platform::setProgressPump(saved);
    ASSERT_TRUE(shut);
    EXPECT_EQ(gfixOutput, "0");
    EXPECT_TRUE(boxes.whileOpen.isEmpty()) << boxes.whileOpen.join('\n').toStdString();
    EXPECT_TRUE(shown.contains(QRegularExpression("IBXエラーコード:3355\\d{5}"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QRegularExpression("shutdown|connection|Error", QRegularExpression::CaseInsensitiveOption)))
        << shown.toStdString();

    // Online again, for the file to be let go.
    EXPECT_EQ(testsupport::gfix({"-online"}, database), "0");
}

// The server shuts the database down before the ledger reads: the ledger's box and the text it
// gives the export's last line name the engine's code with its explanation in Japanese.
TEST_F(ExportOneState, ALedgerThatLosesTheServerTellsTheCodeInJapanese) {
    open(1);
    const QString database = dm_->IBDatabaseDAT.DatabaseName;
    THojinZeiDataMake make;
    ReportDoc d;
    XmlElement* data = d.doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
    ASSERT_EQ(testsupport::gfix({"-shut", "full", "-force", "0"}, database), "0");
    QString failure;
    EXPECT_EQ(fnMotochoXmlSakusei(d.doc, data, 1, make.FIBSQL1, make.FIBSQL2, 0, 0, 15, &failure), MotochoFailed);
    const QStringList lines = failure.split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 2) << failure.toStdString();
    EXPECT_TRUE(QRegularExpression("^IBXエラーコード:3355\\d{5}$").match(lines[0]).hasMatch()) << failure.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("（"))) << failure.toStdString();
    ASSERT_FALSE(messages_->texts.isEmpty());
    const QString box = messages_->texts.last();
    EXPECT_TRUE(box.startsWith(QStringLiteral("例外エラー（総勘定元帳の作成）"))) << box.toStdString();
    EXPECT_TRUE(box.trimmed().endsWith(lines[1])) << box.toStdString();

    EXPECT_EQ(testsupport::gfix({"-online"}, database), "0");
}

// The server goes away (the line reset, its port refusing from then on, as a killed server's)
// the moment the export's statements ask for their first caption, and the export runs headless,
// as the tool runs its Finish: the connection cannot be made again, so the lost-connection
// message is said on the error output after each stage of the reconnection, in the words of a
// run without boxes, and the run ends as failed, not cut short.
TEST_F(ExportOneState, AServerLostAtTheCaptionsEndsTheHeadlessExportAsFailedWithItsMessage) {
    open(1);
    const QString file = dm_->IBDatabaseDAT.DatabaseName.section(QLatin1Char(':'), 1);
    dm_->IBDatabaseDAT.Close();
    testsupport::TcpProxy proxy(testsupport::serverPort(qEnvironmentVariable("FB_TEST_SERVER")));
    ASSERT_NE(proxy.port(), 0);
    proxy.goneWhenSent("FROM ACCTOTALNAME WHERE (KGROUP");
    const QString folder = dir_.file(QStringLiteral("run"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString plain = testsupport::plainWireRoot(dir_.path());
    ASSERT_FALSE(plain.isEmpty());
    env.insert(QStringLiteral("FIREBIRD"), plain);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(LOST_SERVER_EXPORT_CHILD),
                {QStringLiteral("127.0.0.2/%1:%2").arg(proxy.port()).arg(file), folder});
    ASSERT_TRUE(child.waitForFinished(testsupport::ChildDeadlineMs));
    const QString said = QString::fromUtf8(child.readAllStandardError());
    EXPECT_TRUE(proxy.gone()) << "the captions were never asked for: " << said.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 2) << said.toStdString();
    const QString lost = QStringLiteral(
        "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。\n"
        "  プログラムを終了します。終了しましたら、もう一度実行して下さい。\n");
    EXPECT_EQ(said.count(lost), 2) << said.toStdString();
    EXPECT_FALSE(said.contains(QStringLiteral("[OK]"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("中間ファイルの作成に失敗しました。"))) << said.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("linkage.xml"))));
}

} // namespace
