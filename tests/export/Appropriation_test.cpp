// The statement of appropriation of retained earnings of medical-corporation data.
#include "SubtreeTestSupport.h"

#include "core/uAccFunction.h"

using namespace subtreetest;

namespace {

// Checks the appropriation statement in two stages: fnRiekiSyobunSakusei() builds an item value
// from balances and settings, and writeStatementAppropriationRetainedEarnings() turns that value
// into XML elements. Settings come from two stores, SISETREG for titles and lines and the account
// registry for dates and names, and must be written before the first stage runs. The sign of the
// unappropriated balance decides between the profit and the loss wording. The last test looks at
// who ends the transaction when the first stage fails.
class AppropriationTest : public CompanyDbTest {
protected:
    bool medical() const override { return true; }

    void SetUp() override {
        CompanyDbTest::SetUp();
        // The order matters, as titles are picked by position: the first entry goes to the first
        // director, the second to the later directors and the third to the auditors.
        AccInf.YAKUMEI = {QStringLiteral("理事長"), QStringLiteral("理事"), QStringLiteral("監事")};
        // This is the index of the balance row that the step reads; run() puts its amount in
        // rows[40] to match.
        StatementLineTable.StLineAppropriation = 40;
    }

    // Amounts are stored as text too; the type column tells "金額" (amount) from "文字" (text). The
    // facility code is left empty and the group is fixed.
    void siset(const QString& code, const QString& type, const QString& text) {
        exec("INSERT INTO SISETREG (SCODE,RGROUP,RCODE,RTYPE,RTEXT) VALUES ('','施設別決算書',:C,:T,:X)",
             [&](auto& q) {
                 q.ParamByName("C").setString(code);
                 q.ParamByName("T").setString(type);
                 q.ParamByName("X").setString(text);
             });
    }
    void accreg(const QString& code, const QString& text) {
        WriteAccReg("決算書", code, "文字", QVariant(text));
    }
    TRiekiSyobunKeisansyoItemValue run(qint64 unappropriated) {
        // The table has 61 rows so that index 40 lies well inside it; the other rows keep their
        // initial values.
        std::vector<TBALANCE> rows(61);
        rows[40].WNUM4 = unappropriated;
        TRiekiSyobunKeisansyoItemValue r;
        EXPECT_EQ(fnRiekiSyobunSakusei(rows, r), 1);
        // A successful step must have ended the transaction it opened, or the next test step would
        // run inside it.
        EXPECT_FALSE(dm_->IBTransactionDAT.Active());
        return r;
    }
};

TEST_F(AppropriationTest, ProfitWithReversalsAppropriationsDatesAndOfficers) {
    // A line is made of two settings: the key with ￥ holds the amount and the one without it holds
    // the label.
    siset("積立金取崩１￥(0)", "金額", "100");
    siset("積立金取崩１(0)", "文字", "別途積立金取崩額");
    siset("利益金処分１￥(0)", "金額", "500");
    siset("利益金処分１(0)", "文字", "配当金");
    // This line has a label but no amount. It counts as zero and must not appear in the output.
    siset("利益金処分２(0)", "文字", "ゼロの行");
    // Era years are converted to Western ones: 令和 7 is 2018 + 7 = 2025, and 平成 31 is 1988 + 31 =
    // 2019. The audit date, 30 April 2019, is the last day of its era.
    accreg("総会元号", "令和");
    accreg("総会年", "7");
    accreg("総会月", "6");
    accreg("総会日", "25");
    accreg("監査元号", "平成");
    accreg("監査年", "31");
    accreg("監査月", "4");
    accreg("監査日", "30");
    accreg("理事１", "山田 太郎");
    // A full-width and an ordinary space together count as no name. The slot stays in the item
    // value, so the third director is still at index 2, and is dropped when the XML is written.
    accreg("理事２", "　 ");
    accreg("理事３", "佐藤花子");
    accreg("監査１", "鈴木一郎");

    const TRiekiSyobunKeisansyoItemValue r = run(1200);
    EXPECT_EQ(r.Title, "利益");
    EXPECT_EQ(r.ToukiMisyobunRieki[0].KINGAKU, "1200");
    EXPECT_EQ(r.TorisimariHoukokubi, "2025-06-25");
    EXPECT_EQ(r.KansaHokokubi, "2019-04-30");
    EXPECT_EQ(r.Torisimari[0].Yakusyoku, "理事長");
    EXPECT_EQ(r.Torisimari[2].Yakusyoku, "理事");
    EXPECT_EQ(r.Torisimari[6].Simei, "") << "the seventh slot is never named";

    DataDoc d;
    writeStatementAppropriationRetainedEarnings(d.doc, d.stack, r);
    const XmlElement* s = d.data->child("StatementAppropriationRetainedEarnings");
    ASSERT_TRUE(s);
    EXPECT_EQ(childNames(s), QStringList({"StatementTitle", "StatementAppropriationRetainedEarningsAGMApprovalDate",
                                          "AppropriationUnappropriatedRetainedEarningsEndYearAbstract",
                                          "StatementAppropriationRetainedEarningsNotesAbstract"}));
    EXPECT_EQ(childText(s, "StatementTitle"), "利益");
    // The approval date element is written even though it has no value, so its place in the order
    // stays fixed.
    EXPECT_EQ(childText(s, "StatementAppropriationRetainedEarningsAGMApprovalDate"), "");
    const XmlElement* a = s->child("AppropriationUnappropriatedRetainedEarningsEndYearAbstract");
    EXPECT_EQ(childNames(a), QStringList({"UnappropriatedRetainedEarningsEndYear", "ReversalVoluntaryReserve",
                                          "Appropriations"}))
        << "no loss disposal when nothing is disposed";
    const XmlElement* end = a->child("UnappropriatedRetainedEarningsEndYear");
    EXPECT_EQ(end->attribute("Label"), "当期未処分利益");
    EXPECT_EQ(end->attribute("Amount"), "1200");
    EXPECT_EQ(childText(end, "Item"), "1200");
    const XmlElement* reversal = a->child("ReversalVoluntaryReserve");
    EXPECT_EQ(reversal->attribute("Amount"), "100");
    EXPECT_EQ(children(reversal).size(), 1u);
    EXPECT_EQ(reversal->child("Item")->attribute("Label"), "別途積立金取崩額");
    const XmlElement* appropriations = a->child("Appropriations");
    EXPECT_EQ(appropriations->attribute("Label"), "利益処分額");
    EXPECT_EQ(appropriations->attribute("Amount"), "500");
    ASSERT_EQ(children(appropriations).size(), 1u) << "zero lines are left out";
    EXPECT_EQ(appropriations->child("Item")->attribute("Label"), "配当金");
    EXPECT_EQ(appropriations->child("Item")->text(), "500");

    const XmlElement* notes = s->child("StatementAppropriationRetainedEarningsNotesAbstract");
    const XmlElement* directors = notes->child("DirectorsReportAbstract");
    EXPECT_EQ(childNames(directors), QStringList({"DirectorsReportingDate", "Directors", "Directors"}))
        << "directors without a name are left out";
    EXPECT_EQ(childText(directors, "DirectorsReportingDate"), "2025-06-25");
    const auto d2 = children(directors);
    // Index 0 of the children is the reporting date, so the people start at index 1.
    EXPECT_EQ(childText(d2[1], "DirectorTitle"), "理事長");
    EXPECT_EQ(childText(d2[1], "DirectorName"), "山田 太郎");
    EXPECT_EQ(childText(d2[2], "DirectorTitle"), "理事");
    EXPECT_EQ(childText(d2[2], "DirectorName"), "佐藤花子");
    const XmlElement* auditors = notes->child("AuditorsReportAbstract");
    // Just one auditor has a name, yet two Auditors elements are expected. Directors and auditors
    // follow different rules here, so the two loops cannot simply be merged.
    EXPECT_EQ(childNames(auditors), QStringList({"AuditorsReportingDate", "Auditors", "Auditors"}));
    EXPECT_EQ(childText(auditors, "AuditorsReportingDate"), "2019-04-30");
    const auto a2 = children(auditors);
    EXPECT_EQ(childNames(a2[1]), QStringList({"AuditorTitle", "AuditorName"}));
    EXPECT_EQ(childText(a2[1], "AuditorTitle"), "監事");
    EXPECT_TRUE(children(a2[2]).empty()) << "an auditor slot without a name stays an empty element";
}

TEST_F(AppropriationTest, LossUsesTheLossSettingsAndDisposalLines) {
    siset("利益金処分２￥(0)", "金額", "-300");
    siset("利益金処分２(0)", "文字", "繰越損失");
    accreg("総会元号", "大化"); // no such era in the table
    accreg("総会年", "1");
    accreg("総会月", "1");
    accreg("総会日", "1");
    accreg("監査元号", "令和");
    // The month and day are not set either; the result must be an empty date and not an error.
    accreg("監査年", "0");
    const TRiekiSyobunKeisansyoItemValue r = run(-800);
    EXPECT_EQ(r.Title, "損失");
    EXPECT_EQ(r.ToukiMisyobunRieki[0].KINGAKU, "-800");
    EXPECT_TRUE(r.SonsituSyorigaku[0].OUTPUT);
    EXPECT_EQ(r.SonsituSyorigaku[0].KINGAKU, "-300");
    EXPECT_FALSE(r.RiekiSyobungaku[0].OUTPUT);
    EXPECT_EQ(r.RiekiSyobungaku[0].KINGAKU, "");
    EXPECT_FALSE(r.TumitatekinTorikuzusigaku[0].OUTPUT);
    EXPECT_EQ(r.TorisimariHoukokubi, "") << "an era the table does not hold names no date";
    EXPECT_EQ(r.KansaHokokubi, "") << "era year 0 names no date";

    DataDoc d;
    writeStatementAppropriationRetainedEarnings(d.doc, d.stack, r);
    const XmlElement* a = d.data->child("StatementAppropriationRetainedEarnings")
                              ->child("AppropriationUnappropriatedRetainedEarningsEndYearAbstract");
    // Empty sections leave no element behind: neither a reversal nor an appropriation appears
    // beside the loss disposal.
    EXPECT_EQ(childNames(a), QStringList({"UnappropriatedRetainedEarningsEndYear", "DispositionDeficit"}));
    EXPECT_EQ(a->child("DispositionDeficit")->child("Item")->attribute("Label"), "繰越損失");
}

TEST_F(AppropriationTest, ZeroCountsAsProfitAndTheTitleFollowsItsSetting) {
    siset("タイトル＋(0)", "文字", "剰余金処分");
    // A balance of 0 takes the title from the profit-side setting "タイトル＋(0)".
    const TRiekiSyobunKeisansyoItemValue r = run(0);
    EXPECT_EQ(r.Title, "損失") << "a profit-case title without 利益 reads as a loss title";
    // A zero amount is given as an empty string, not as "0".
    EXPECT_EQ(r.ToukiMisyobunRieki[0].KINGAKU, "");
    EXPECT_FALSE(r.RiekiSyobungaku[0].OUTPUT);
    EXPECT_FALSE(r.SonsituSyorigaku[0].OUTPUT);
    QVariant v;
    // The fallback "x" differs from the expected blank, so reading " " proves that the setting was
    // stored by the step and not supplied by this call.
    ReadAccReg("決算書", "理事１", "文字", v, "x");
    EXPECT_EQ(v.toString(), " ") << "the step stored the missing settings with their defaults";
}

TEST_F(AppropriationTest, AFailedStepRollsBackOnlyTheTransactionItStarted) {
    countRollbacks();
    // With 10 rows, index 40 is out of range, which makes the step throw after it has started its
    // transaction.
    std::vector<TBALANCE> tooShort(10); // the statement line lies beyond
    TRiekiSyobunKeisansyoItemValue r;
    // The count is compared with this starting value, so earlier rollbacks do not matter.
    const int before = rollbacks();
    EXPECT_THROW(fnRiekiSyobunSakusei(tooShort, r), std::out_of_range);
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
    EXPECT_EQ(rollbacks(), before + 1) << "the step's own transaction is rolled back, not committed";

    // This time the transaction is already open when the step is called, so the step must neither
    // commit it nor roll it back.
    dm_->IBTransactionDAT.StartTransaction();
    EXPECT_THROW(fnRiekiSyobunSakusei(tooShort, r), std::out_of_range);
    EXPECT_TRUE(dm_->IBTransactionDAT.Active()) << "a caller's transaction stays the caller's to end";
    dm_->IBTransactionDAT.Commit();
    // The count is still one above the start: the second failure added no rollback.
    EXPECT_EQ(rollbacks(), before + 1);
}

} // namespace
