// Every figure and setting of the file from the export's one snapshot, through the private
// server: changes another user commits once the export has begun stay out of it, and a server
// that goes away during the export is reported in Japanese with the engine's code.
#include "DemoCompanyTestSupport.h"

#include <QRegularExpression>

#include <thread>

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

    // Committed by another transaction while the export's snapshot is open.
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

// The appropriation's per-facility and statement settings and a journal, for medical data.
TEST_F(ExportOneState, TheMedicalAppropriationSettingsAndJournalsChangedAfterTheBeginStayOut) {
    open(2);
    ASSERT_EQ(AccInf.DATATYPE, 3);
    const QString before = built();
    ASSERT_TRUE(before.contains("StatementAppropriationRetainedEarnings"));
    const QStringList changes =
        QStringList{"UPDATE SISETREG SET RTEXT = '1234567' WHERE RGROUP = '施設別決算書' AND RCODE = '利益金処分１￥(0)'",
                    "UPDATE ACCREG SET ATEXT = '変更 太郎' WHERE AGROUP = '決算書' AND ACODE = '理事１'"} +
        journalChanges();
    const QString during = built([&] { commit(changes); });
    EXPECT_EQ(during, before);

    const QString after = built();
    EXPECT_TRUE(after.contains("1234567"));
    EXPECT_TRUE(after.contains("変更 太郎"));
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
    THojinZeiDataExport exp(QString(), QString(), 0);
    exp.ObjectInit();
    exp.DataKUB1 = AccInf.DATATYPE;
    exp.TaxUH = AccInf.TAXDEFUH == 0 ? 0 : 1;
    exp.KikanFrom = 0;
    exp.KikanTo = 15;
    exp.LastNo = 15;
    exp.MotochoSakusei = 1;
    exp.HendouKeisansyo->HendouKeisansyoSakusei = 1;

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
            exp.SetDataNode(doc);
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

} // namespace
