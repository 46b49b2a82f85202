// The steps of the standard trial-balance loader on rows and in-memory results: the fixed lines
// from the layout table, the statements chosen per scope and layout, the account rows, the
// settlement scopes and the bill netting.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "BalanceTestSupport.h"
#include "core/uAccFunction.h"

using namespace balancetest;

namespace {

// These tests write into the globals AccInf, SysDef and GrpCode3340Movements and do not put the
// old values back at their end, so a new test that touches them belongs on this fixture and not on
// a plain TEST.
class LoaderStepsTest : public EngineStateTest {};

// plus is the ordinary caption and kessanText the one for settlement scopes, taken into account
// when kessanUse is 1. The defaults give a record with no settlement caption and no particular
// settlement kind.
TTotalNameLayout layoutRec(Integer r, const QString& group, const QString& plus, Integer kessanUse = 0,
                           const QString& kessanText = {}, Integer keskubun = 0)
{
    return TTotalNameLayout{r, group, plus, kessanUse, kessanText, keskubun};
}

TEST_F(LoaderStepsTest, LayoutSetsGroupsCaptionsAndKeysOfTheFixedLines)
{
    Rows R;
    const std::vector<TTotalNameLayout> records{
        layoutRec(6, "1390", "有形固定資産", 1, "有形固定資産"),
        layoutRec(11, "1890", "資産合計", 1, "資産の部合計"),
        layoutRec(19, "3270", "資本剰余金合計", 1, "資本剰余金"),
        layoutRec(22, "3330", "利益剰余金合計", 1, "利益剰余金", 2), // another settlement kind
        layoutRec(28, "3999", "売上高"),
        layoutRec(35, "5880", "当期製品製造原価"),
        layoutRec(36, "4000", "売上総利益"),
        layoutRec(45, "4100", "当期純利益"),
    };
    pcLayoutStatementLines(R.load(10, 4, 1), records, false, [] { return 1; });

    EXPECT_EQ(R[6].KAMOKU.KNAME, QStringLiteral("（有形固定資産）"));
    EXPECT_EQ(R[11].KAMOKU.KNAME, QStringLiteral("資産合計"));
    EXPECT_EQ(R[19].KAMOKU.KNAME, QStringLiteral("資本剰余金"));
    // A line of another settlement kind still gets its caption and group codes; what it lacks is
    // the sort key and BPFLG. Code that tests for a hidden line must therefore look at the key and
    // not at an empty caption.
    EXPECT_EQ(R[22].KAMOKU.KNAME, QStringLiteral("利益剰余金"));
    EXPECT_EQ(R[22].KAMOKU.GROUPM1, QStringLiteral("3330"));
    EXPECT_EQ(R.keys[22].Key, HiddenRowKey); // kept out of the statement of kind 1
    EXPECT_TRUE(R[22].KAMOKU.BPFLG.isEmpty());
    EXPECT_EQ(R[6].KAMOKU.GROUPM2, QStringLiteral("1390"));
    EXPECT_EQ(R.keys[6].Key, QStringLiteral("1390"));
    EXPECT_EQ(R.keys[6].Rec, 6);
    EXPECT_EQ(R[28].KAMOKU.BPFLG, QStringLiteral("B"));
    EXPECT_EQ(R[36].KAMOKU.BPFLG, QStringLiteral("P"));
    EXPECT_EQ(R[45].KAMOKU.BPFLG, QStringLiteral("P"));
    EXPECT_EQ(R[29].KAMOKU.KNAME, QStringLiteral("当期製品製造原価"));
    // Kind 1 hides the current-asset groups 2 to 4, keeps row 47.
    EXPECT_EQ(R.keys[2].Key, HiddenRowKey);
    EXPECT_EQ(R.keys[3].Key, HiddenRowKey);

    // Another scope keeps the layout's own captions; a department scope with departments kept
    // hides the balance sheet and the lines from extraordinary gains on.
    Rows D;
    pcLayoutStatementLines(D.load(3, 0, 2), records, true, [] { return 1; });
    EXPECT_EQ(D[6].KAMOKU.KNAME, QStringLiteral("有形固定資産"));
    EXPECT_EQ(D.keys[6].Key, HiddenRowKey);
    EXPECT_TRUE(D[6].KAMOKU.GROUPM1.isEmpty());
    EXPECT_EQ(D.keys[45].Key, HiddenRowKey);
    EXPECT_EQ(D.keys[36].Key, QStringLiteral("4000"));
    EXPECT_EQ(D.keys[47].Key, HiddenRowKey);

    // Scope, records and flag are the same as for D; only the callback now gives 0 instead of 1,
    // and the balance sheet keeps its keys. The flag alone does not hide anything here.
    Rows noDept;
    pcLayoutStatementLines(noDept.load(3, 0, 2), records, true, [] { return 0; });
    EXPECT_EQ(noDept.keys[6].Key, QStringLiteral("1390"));

    Rows outside(40);
    EXPECT_THROW(pcLayoutStatementLines(outside.load(0, 0, 1), records, false, {}), std::out_of_range);
}

// The choice is checked from the four arguments alone, so no engine state is set. Layout 1 leads
// to the A4 procedures, 2 to the A3 ones and 4 to settlement; in scope 0 a department code
// switches to the BUMONGOKEI variants.
TEST(TrialBalanceStatement, ScopeAndLayoutChooseTheProcedure)
{
    // The procedure text is compared exactly, with letter case, spacing and opening bracket:
    // "SP_SISANHYO(" cannot match SP_SISANHYO_A4(. A code of two blanks counts as no code. Among
    // the cases of kind 3, Kind3 is expected for layout 0 of scopes 0 and 3, but not once scope 0
    // has a department code.
    const struct {
        Integer scope, layout, kind;
        const char* bcode;
        const char* procedure; // nullptr: nothing is read
        bool kind3, perDepartment;
    } cases[] = {
        {0, 0, 3, "", "SP_SISANHYO(", true, false},
        {0, 0, 3, "  ", "SP_SISANHYO(", true, false},
        {0, 0, 3, "B1", "SP_SISANHYO_BUMONGOKEI(", false, false},
        {0, 1, 3, "", "SP_SISANHYO_A4(", false, false},
        {0, 2, 1, "B1", "SP_Sisanhyo_BumonGokei_A3(", false, false},
        {1, 0, 2, "", ":SITENGROUP", false, false},
        {1, 2, 2, "", "SP_SISANHYO_A3(:TAX, '', :SITENGROUP)", false, false},
        {2, 1, 2, "", "SP_SISANHYO_A4( :TAX, :SCODE", false, false},
        {3, 0, 3, "B1", "SP_SISANHYO_BUMON(  :TAX, :HAIBUN,  :SCODE, :BCODE", true, false},
        {4, 0, 2, "G1", "SP_SISANHYO_BUMON( :TAX, :HAIBUN,  :SCODE, :BCODE)", false, true},
        {4, 2, 2, "G1", "SP_SISANHYO_BUMON_A3(", false, true},
        {10, 4, 1, "dummy", "SP_SISANHYO_KESSAN( :TAX , :ZENTAX )", false, false},
        {0, 3, 1, "", nullptr, false, false},
        {5, 0, 1, "", nullptr, false, false},
        {6, 0, 1, "", nullptr, false, false},
        {7, 1, 1, "", nullptr, false, false},
        {10, 0, 1, "", nullptr, false, false},
    };
    for (const auto& c : cases) {
        const auto s = fnTrialBalanceStatement(c.scope, c.layout, c.kind, QString::fromUtf8(c.bcode));
        SCOPED_TRACE(testing::Message() << "scope " << c.scope << " layout " << c.layout);
        // An unsupported pair of scope and layout must give an empty optional, so the loop moves
        // on before s is dereferenced. Scope 10 shows that the pair counts: it has a statement
        // with layout 4 and none with layout 0.
        if (!c.procedure) {
            EXPECT_FALSE(s.has_value());
            continue;
        }
        // ASSERT and not EXPECT, because the lines after it dereference s.
        ASSERT_TRUE(s.has_value());
        EXPECT_TRUE(s->SQL.contains(QString::fromUtf8(c.procedure))) << s->SQL.toStdString();
        EXPECT_EQ(s->Kind3, c.kind3);
        EXPECT_EQ(s->PerDepartment, c.perDepartment);
        EXPECT_EQ(s->Settlement, c.layout == 4);
        EXPECT_FALSE(s->SQL.contains(QLatin1String("%s"))); // codes are bound, never pasted
    }
}

TEST_F(LoaderStepsTest, AccountRowsTakeTheirKeysAndBalances)
{
    Rows R;
    FakeResult result({
        accountRecord("1100", "1110", "1111", 1, 1000, {{1, 300}, {16, 50}}, {{2, 100}},
                      {{"HOJCNT", 0}}),
        accountRecord("9900", "9900", "9999", 1, 0, {}, {}, {{"HOJCNT", 0}}),
        accountRecord("5300", "5310", "53", 1, 0, {{3, 70}}, {}, {{"HOJCNT", 0}}),
        accountRecord("2100", "2110", "2111", 2, 400, {{1, 10}}, {{1, 110}}, {{"HOJCNT", 0}}),
    });
    // Accounts start at row 51, behind the fixed lines, and the return value is the last row
    // filled: four records less the skipped one give 50 + 3 = 53.
    const Integer last = ReadTrialBalanceRows(R.load(0, 0, 2), result, false, false, {});
    EXPECT_EQ(last, 53);
    EXPECT_TRUE(result.closed());

    const TBALANCE& cash = R[51];
    EXPECT_EQ(cash.KAMOKU.KCODE, QStringLiteral("1111"));
    EXPECT_EQ(cash.KAMOKU.BPFLG, QStringLiteral("B"));
    EXPECT_EQ(cash.KAISIZAN, yen(1000));
    EXPECT_EQ(cash.TOUKI_KISHU, yen(1000));
    EXPECT_EQ(cash.KAISIZAN_A[0], yen(1000));
    EXPECT_EQ(cash.EZANDAKA[2], yen(-100));
    EXPECT_EQ(cash.TZANDAKA[0], yen(1000));
    // 1000 + 300 - 100. The balance then runs on unchanged through the periods without movement
    // until the 50 of period 16 makes it 1250.
    EXPECT_EQ(cash.TZANDAKA[2], yen(1200));
    EXPECT_EQ(cash.TZANDAKA[16], yen(1250));
    EXPECT_EQ(R.keys[51].Key, QStringLiteral("11101111"));
    // The skipped "9900" record takes no row; a "5300" account sorts with the cost statement.
    EXPECT_EQ(R[52].KAMOKU.KCODE, QStringLiteral("53"));
    // The key starts with 5881 in place of the account's own group 5310, and the code 53 is padded
    // with blanks to four characters. The row itself keeps its code unpadded.
    EXPECT_EQ(R.keys[52].Key, QStringLiteral("588153  "));
    EXPECT_EQ(R[53].TZANDAKA[1], yen(500)); // credit side: credit minus debit
    // Sorting moves the keys and not the rows, so Rec has to carry the row number along.
    EXPECT_EQ(R.keys[53].Rec, 53);

    FakeResult empty({});
    Rows E;
    // With no record the result is 50, the last fixed line, so a loop from 51 up to the returned
    // row does not run at all.
    EXPECT_EQ(ReadTrialBalanceRows(E.load(0, 0, 2), empty, false, false, {}), 50);
    EXPECT_TRUE(E[51].KAMOKU.KCODE.isEmpty());

    // More records than rows, or a column the layout needs and the result lacks, fail.
    Rows small(52);
    // The first record fits into row 51; the second would need row 52, which 52 rows counted from
    // 0 do not have.
    FakeResult two({accountRecord("1100", "1110", "1", 1, 0, {}, {}, {{"HOJCNT", 0}}),
                    accountRecord("1100", "1110", "2", 1, 0, {}, {}, {{"HOJCNT", 0}})});
    EXPECT_THROW(ReadTrialBalanceRows(small.load(0, 0, 2), two, false, false, {}), std::out_of_range);
    // The record lacks only HOJCNT. The ordinary layout needs it to know how many sub-account
    // records follow, so a missing column is an error and is not taken as 0.
    FakeResult noCount({accountRecord("1100", "1110", "1", 1, 0)});
    Rows N;
    EXPECT_THROW(ReadTrialBalanceRows(N.load(0, 0, 2), noCount, false, false, {}),
                 platform::ibx::EIBError);
}

TEST_F(LoaderStepsTest, SecondReadingAddsIntoTheSameRows)
{
    Rows R;
    // Each pass starts again at row 51, as the returned row shows, and adds its amounts to what is
    // there. Rows that are to hold a single reading must therefore be fresh ones.
    for (qint64 amount : {100, 250}) {
        FakeResult dept({accountRecord("6100", "6110", "6111", 1, amount, {{5, amount}}, {},
                                       {{"MSTREC", 3}, {"SUBREC", 7}})});
        EXPECT_EQ(ReadTrialBalanceRows(R.load(4, 1, 2), dept, false, false, {}), 51);
    }
    EXPECT_EQ(R[51].KAISIZAN, yen(350));
    EXPECT_EQ(R[51].KARSUM[5], yen(350));
    // Opening 100 + 250 and movement 100 + 250. The record numbers are identifiers and are not
    // added: WMSTREC stays 3 after two readings.
    EXPECT_EQ(R[51].TZANDAKA[16], yen(700));
    EXPECT_EQ(R[51].WMSTREC, 3);
    EXPECT_EQ(R.keys[51].Key, QStringLiteral("611007")); // A4/A3: group and sub record
}

TEST_F(LoaderStepsTest, SubAccountBreakdownFollowsItsAccount)
{
    Rows R;
    // Sub-account records look like account records with the same KCODE; they are recognised by
    // following an account whose HOJCNT is above 0.
    auto sub = [](const QString& kcode, const QString& hcode, qint64 opening, qint64 debit) {
        return accountRecord("1100", "1130", kcode, 1, opening, {{1, debit}}, {},
                             {{"HOJCNT", 0}, {"HCODE", hcode}, {"HNAME", "補助" + hcode}});
    };
    Record account = accountRecord("1100", "1130", "1131", 1, 300, {{1, 60}}, {},
                                   {{"HOJCNT", 2}, {"HCODE", ""}, {"HNAME", ""}});
    Record shortAccount = accountRecord("1100", "1140", "1141", 1, 0, {}, {},
                                        {{"HOJCNT", 3}, {"HCODE", ""}, {"HNAME", ""}});
    FakeResult result({account, sub("1131", "", 100, 10), sub("1131", "01", 150, 20),
                       sub("1131", "02", 50, 30), shortAccount, sub("1141", "01", 5, 0),
                       sub("9999", "01", 0, 0)});
    ReadTrialBalanceRows(R.load(0, 0, 2), result, false, false, {});

    // An entry without a sub-account code adds one entry to the count.
    const TBALANCE& a = R[51];
    // HOJCNT announces 2, and the entry with the blank code makes it 3. That entry takes index 0,
    // so code 01 is found at index 1 with 150 + 20 = 170.
    ASSERT_EQ(a.HOJONUM, 3);
    ASSERT_EQ(a.HOJOUTIWAKE.size(), 3u);
    EXPECT_EQ(a.HOJOUTIWAKE[1].HCODE, QStringLiteral("01"));
    EXPECT_EQ(a.HOJOUTIWAKE[1].HNAME, QStringLiteral("補助01"));
    EXPECT_EQ(a.HOJOUTIWAKE[1].TZANDAKA[16], yen(170));
    EXPECT_EQ(a.HOJOUTIWAKE[2].KAISIZAN_A[0], yen(50));
    // Another account's record ends the breakdown early and becomes the next row.
    const TBALANCE& b = R[52];
    EXPECT_EQ(b.KAMOKU.KCODE, QStringLiteral("1141"));
    EXPECT_EQ(b.HOJONUM, 2);
    EXPECT_EQ(b.HOJOUTIWAKE.size(), 2u);
    EXPECT_EQ(R[53].KAMOKU.KCODE, QStringLiteral("9999"));

    // A result that ends inside a breakdown keeps the entries read.
    Rows E;
    // The account announces 2 sub-accounts but the result ends after one. HOJONUM has to come down
    // to 1, because pcBalanceSheet_Calcu throws when it is more than the breakdown holds.
    FakeResult cut({account, sub("1131", "", 100, 10)});
    EXPECT_EQ(ReadTrialBalanceRows(E.load(0, 0, 2), cut, false, false, {}), 51);
    EXPECT_EQ(E[51].HOJONUM, 1);
}

// Entries are matched by HCODE and not by position; by position, the 50 of department B would land
// on 001. A code not seen before is appended, so 003 comes third although department C delivers it
// ahead of 001.
TEST_F(LoaderStepsTest, DepartmentsWithOtherSubAccountsAddByCode)
{
    // Scope 4 reads one department after the other into the same rows: department A holds 001 =
    // 100 and 002 = 200, department B only 002 = 50, department C 003 = 7 and 001 = 1.
    auto account = [](Integer hojcnt, qint64 opening) {
        return accountRecord("1100", "1130", "1131", 1, opening, {}, {},
                             {{"HOJCNT", hojcnt}, {"HCODE", ""}, {"HNAME", ""}});
    };
    auto sub = [](const QString& hcode, qint64 opening) {
        return accountRecord("1100", "1130", "1131", 1, opening, {}, {},
                             {{"HOJCNT", 0}, {"HCODE", hcode}, {"HNAME", "補助" + hcode}});
    };
    const Record next = accountRecord("1100", "1140", "1141", 1, 9, {}, {}, {{"HOJCNT", 0}});
    Rows R;
    FakeResult a({account(2, 300), sub("001", 100), sub("002", 200), next});
    FakeResult b({account(1, 50), sub("002", 50), next});
    FakeResult c({account(2, 8), sub("003", 7), sub("001", 1), next});
    // Every reading must end at row 52. If a department's HOJCNT were taken from the merged
    // breakdown, the reader would expect too many sub-account records and lose its place before
    // account 1141.
    for (FakeResult* department : {&a, &b, &c})
        EXPECT_EQ(ReadTrialBalanceRows(R.load(4, 0, 2), *department, false, false, {}), 52);

    const TBALANCE& row = R[51];
    EXPECT_EQ(row.KAISIZAN, yen(358));
    // Three different codes, not the 2 + 1 + 2 announced by the departments.
    ASSERT_EQ(row.HOJONUM, 3);
    ASSERT_EQ(row.HOJOUTIWAKE.size(), 3u);
    const std::vector<std::pair<QString, qint64>> want{{"001", 101}, {"002", 250}, {"003", 7}};
    for (std::size_t j = 0; j < want.size(); ++j) {
        EXPECT_EQ(row.HOJOUTIWAKE[j].HCODE, want[j].first);
        EXPECT_EQ(row.HOJOUTIWAKE[j].KAISIZAN, yen(want[j].second)) << want[j].first.toStdString();
        EXPECT_EQ(row.HOJOUTIWAKE[j].TZANDAKA[16], yen(want[j].second));
    }
    EXPECT_EQ(R[52].KAMOKU.KCODE, QStringLiteral("1141"));
    EXPECT_EQ(R[52].KAISIZAN, yen(27));
}

TEST_F(LoaderStepsTest, SettlementReadsEarlierPeriodsAndTheStartWithinTheYear)
{
    AccInf.KAISINO = 4;
    Record rec = accountRecord("1100", "1110", "1111", 1, 1000, {{5, 100}, {6, 10}}, {},
                               {{"MSTREC", 1}, {"SUBREC", 2}, {"KISHU1", 800}, {"KISHU0", 900}});
    // ZANM00 to ZANM15 get 10 to 160, so each period has an amount of its own and a column stored
    // at a wrong index shows up in the sums. The number is the distance back from index 0: ZANM15
    // belongs to -15.
    for (int i = 0; i <= 15; ++i)
        rec[QStringLiteral("ZANM%1").arg(i, 2, 10, QLatin1Char('0'))] = 10 * (i + 1);
    for (int p = 1; p <= 4; ++p)
        rec[QStringLiteral("ZANP%1").arg(p, 2, 10, QLatin1Char('0'))] = 25;
    Rows R;
    FakeResult result({rec});
    ReadTrialBalanceRows(R.load(30, 4, 1), result, true, false, {});
    const TBALANCE& row = R[51];
    // Previous year: ZANM15 at index -15 on top of KISHU1, then running; ZANM00 closes at index 0.
    EXPECT_EQ(row.EZANDAKA[-15], yen(160));
    EXPECT_EQ(row.TZANDAKA[-15], yen(960));
    // The 800 of KISHU1 plus all columns but ZANM00 make 2150; index 0 then adds its 10 and closes
    // the previous year at 2160.
    EXPECT_EQ(row.TZANDAKA[-1], yen(800 + 160 + 150 + 140 + 130 + 120 + 110 + 100 + 90 + 80 + 70 + 60 + 50 + 40 + 30 + 20));
    EXPECT_EQ(row.TZANDAKA[0], row.TZANDAKA[-1] + yen(10));
    // Start month 4: periods 1 to 4 run from KISHU0, the later ones from the opening balance.
    EXPECT_EQ(row.KKousei, yen(900));
    EXPECT_EQ(row.TZANDAKA[1], yen(925));
    EXPECT_EQ(row.TZANDAKA[4], yen(1000));
    EXPECT_EQ(row.TZANDAKA[5], yen(1100));
    EXPECT_EQ(row.TZANDAKA[6], yen(1110));
    // The settlement layout builds the key from GROUPM1 (1100) and the two-digit SUBREC, unlike
    // the A4 layout, which uses GROUPM2.
    EXPECT_EQ(R.keys[51].Key, QStringLiteral("110002"));

    // Without the settlement flag neither is read.
    AccInf.KAISINO = 1;
    Rows N;
    FakeResult plain({accountRecord("1100", "1110", "1111", 1, 1000, {}, {}, {{"MSTREC", 1}, {"SUBREC", 2}})});
    ReadTrialBalanceRows(N.load(30, 4, 1), plain, false, false, {});
    EXPECT_EQ(N[51].TZANDAKA[-15], Currency());
}

TEST_F(LoaderStepsTest, DataType2MovesSettlementGroupsBySettlementLine)
{
    AccInf.DATATYPE = 2;
    // Groups change within the pairs 4100/7100 and 6100/7200, in both directions, and MSTREC
    // decides with a border that depends on CODETYPE. For type 1, 98 sends 4100 to 7100 while 97
    // brings 7100 back to 4100; for type 4 the same happens at 79 and 78. Type 3 leaves 4100 alone
    // even at 99.
    const struct { Integer codeType; const char* group; Integer mstrec; const char* key; } cases[] = {
        {1, "4100", 98, "710001"}, {1, "4100", 97, "410001"}, {1, "7100", 97, "410001"},
        {1, "6100", 99, "720001"}, {1, "7200", 10, "610001"}, {2, "6100", 64, "720001"},
        {2, "4100", 99, "410001"}, {2, "7200", 63, "610001"}, {4, "4100", 79, "710001"},
        {4, "7100", 78, "410001"}, {3, "4100", 99, "410001"},
    };
    for (const auto& c : cases) {
        AccInf.CODETYPE = c.codeType;
        // Fresh rows for each case, since a second reading would add into the old ones.
        Rows R;
        FakeResult result({accountRecord(c.group, c.group, "1", 1, 0, {}, {},
                                         {{"MSTREC", c.mstrec}, {"SUBREC", 1}})});
        ReadTrialBalanceRows(R.load(10, 4, 1), result, true, false, {});
        EXPECT_EQ(R.keys[51].Key, QString::fromLatin1(c.key)) << c.codeType << " " << c.group;
    }
}

TEST_F(LoaderStepsTest, BillsAreNettedAgainstNotesReceivable)
{
    AccInf.UKETORI_TEGATA = QStringLiteral("1130");
    AccInf.WARIBIKI_TEGATA = QStringLiteral("2150");
    AccInf.URAGAKI_TEGATA = QStringLiteral("2160");
    SysDef.KessansyoTegataSosai = 1;
    // Built anew for each block, because one of them rewrites the account codes.
    auto records = [] {
        return std::vector<Record>{
            accountRecord("1100", "1130", "1130", 1, 500, {{1, 200}}, {{2, 100}},
                          {{"MSTREC", 5}, {"SUBREC", 1}, {"HOJCNT", 0}}),
            accountRecord("2100", "2150", "2150", 2, 80, {{2, 30}}, {{1, 50}},
                          {{"MSTREC", 8}, {"SUBREC", 1}, {"HOJCNT", 0}}),
            accountRecord("2100", "2160", "2160", 2, 20, {}, {{3, 40}},
                          {{"MSTREC", 9}, {"SUBREC", 1}, {"HOJCNT", 0}}),
        };
    };
    auto check = [](Rows& R, const char* label) {
        SCOPED_TRACE(label);
        // The receivable carries both bills; rows 48 and 49 show them; the bill rows are emptied.
        EXPECT_EQ(R[51].KAISIZAN, yen(600));
        EXPECT_EQ(R[51].KARSUM[2], yen(30));
        EXPECT_EQ(R[51].KASSUM[3], yen(40));
        EXPECT_EQ(R[51].TZANDAKA[0], yen(400)); // debit-side receivable: opening less the bills'
        EXPECT_EQ(R[51].TZANDAKA[16], yen(400 + 200 + 30 - 100 - 50 - 40));
        EXPECT_EQ(R[48].KAMOKU.KCODE, QStringLiteral("2150"));
        EXPECT_EQ(R[48].KAISIZAN, yen(80));
        EXPECT_EQ(R[48].TZANDAKA[16], yen(80 + 50 - 30));
        EXPECT_EQ(R[49].KAMOKU.KCODE, QStringLiteral("2160"));
        EXPECT_EQ(R[49].TZANDAKA[3], yen(60));
        EXPECT_EQ(R[52].KAISIZAN, Currency());
        EXPECT_EQ(R[52].TZANDAKA[16], Currency());
        EXPECT_EQ(R[52].KARSUM[2], Currency());
        // Emptied rows also get the hidden key; otherwise the bills would still appear as blank
        // lines besides rows 48 and 49.
        EXPECT_EQ(R.keys[52].Key, HiddenRowKey);
        EXPECT_EQ(R.keys[53].Key, HiddenRowKey);
    };
    {
        Rows R; // settlement layout: the rows are noted by account code
        FakeResult result(records());
        ReadTrialBalanceRows(R.load(10, 4, 1), result, true, false, {});
        check(R, "settlement");
    }
    {
        Rows R; // normal layout of kind 3: found by account code among the rows
        FakeResult result(records());
        ReadTrialBalanceRows(R.load(0, 0, 3), result, false, true, {});
        check(R, "kind 3");
    }
    {
        // A4 layout with another account code on the settlement rows: found by settlement line.
        Rows R;
        std::vector<Record> recs = records();
        for (Record& r : recs)
            r[QStringLiteral("KCODE")] = QStringLiteral("X") + r[QStringLiteral("KCODE")].toString();
        FakeResult result(recs);
        const std::map<QString, Integer> lines{{"1130", 5}, {"2150", 8}, {"2160", 9}};
        ReadTrialBalanceRows(R.load(0, 1, 1), result, true, false,
                             [&](const QString& code) -> std::optional<Integer> { return lines.at(code); });
        EXPECT_EQ(R[48].KAMOKU.KCODE, QStringLiteral("X2150"));
        EXPECT_EQ(R[51].KAISIZAN, yen(600));
    }
    {
        // The same account configured as discounted and as endorsed notes moves once, into 48.
        AccInf.URAGAKI_TEGATA = AccInf.WARIBIKI_TEGATA;
        Rows R;
        FakeResult result(records());
        ReadTrialBalanceRows(R.load(10, 4, 1), result, true, false, {});
        EXPECT_EQ(R[48].KAMOKU.KCODE, QStringLiteral("2150"));
        EXPECT_TRUE(R[49].KAMOKU.KCODE.isEmpty());
        EXPECT_EQ(R[53].KAISIZAN, yen(20));
    }
    {
        // Netting is off unless the setting asks for it.
        SysDef.KessansyoTegataSosai = 0;
        Rows R;
        FakeResult result(records());
        ReadTrialBalanceRows(R.load(10, 4, 1), result, true, false, {});
        EXPECT_EQ(R[51].KAISIZAN, yen(500));
        EXPECT_TRUE(R[48].KAMOKU.KCODE.isEmpty());
    }
}

TEST_F(LoaderStepsTest, SettlementScopesSetKeysCaptionsAndGroupCodes)
{
    AccInf.SEIZOGENKA_ZAIRYOHI = QStringLiteral("材料費");
    AccInf.SEIZOGENKA_ROUMUHI = QStringLiteral("労務費");
    AccInf.SEIZOGENKA_GAICHUHI = QStringLiteral("外注費");
    AccInf.SEIZOGENKA_SEIZOKEIHI = QStringLiteral("製造経費");
    AccInf.SEIZOGENKA_ZAIRYOHI_SUM = QStringLiteral("材料費計");
    AccInf.SEIZOGENKA_ROUMUHI_SUM = QStringLiteral("労務費計");
    AccInf.SEIZOGENKA_GAICHUHI_SUM = QStringLiteral("外注費計");
    AccInf.SEIZOGENKA_SEIZOKEIHI_SUM = QStringLiteral("製造経費計");
    for (Integer scope : {10, 30}) {
        Rows R;
        // Rows 18 and 21 come out as these two captions with その他 in front, so the captions of 19
        // and 22 are set before the call.
        R[19].KAMOKU.KNAME = QStringLiteral("資本剰余金");
        R[22].KAMOKU.KNAME = QStringLiteral("利益剰余金");
        pcSettlementScopeLines(R.load(scope, 4, 1));
        // The last character places the line: '-' sorts before '/', and '/' before the digits. So
        // "110/" comes ahead of account keys such as "110002", and "140-" puts row 9 ahead of row
        // 6 with "140/".
        const std::map<Integer, const char*> keys{
            {5, "110/"}, {9, "140-"}, {6, "140/"}, {7, "160/"}, {8, "170/"}, {10, "180/"},
            {12, "210/"}, {13, "220/"}, {14, "230/"}, {23, "310/"}, {19, "320/"}, {18, "322/"},
            {22, "330/"}, {21, "332/"}, {24, "350/"}, {25, "360/"}, {28, "410/"}, {30, "510/"},
            {37, "610/"}, {39, "710/"}, {40, "720/"}, {42, "810/"}, {43, "820/"}, {31, "551/"},
            {32, "560/"}, {46, "565/"}, {33, "570/"}};
        for (const auto& [row, key] : keys)
            EXPECT_EQ(R.keys[std::size_t(row)].Key, QString::fromLatin1(key)) << scope << " row " << row;
        EXPECT_EQ(R[18].KAMOKU.KNAME, QStringLiteral("その他資本剰余金"));
        EXPECT_EQ(R[21].KAMOKU.KNAME, QStringLiteral("その他利益剰余金"));
        EXPECT_EQ(R[31].KAMOKU.KNAME, QStringLiteral("【材料費】"));
        EXPECT_EQ(R[46].KAMOKU.KNAME, QStringLiteral("【外注費】"));
        EXPECT_EQ(R[33].KAMOKU.KNAME, QStringLiteral("【製造経費】"));
        // Rows 18 and 21 get the group codes that the layout records give to rows 19 and 22.
        const std::map<Integer, const char*> groups{{18, "3270"}, {21, "3330"}, {25, "3680"}};
        for (const auto& [row, group] : groups) {
            EXPECT_EQ(R[row].KAMOKU.GROUPM1, QString::fromLatin1(group));
            EXPECT_EQ(R[row].KAMOKU.GROUPM2, QString::fromLatin1(group));
            EXPECT_EQ(R[row].KAMOKU.BPFLG, QStringLiteral("B"));
        }
        // Fixed assets come before tangible fixed assets; outsourcing between labour and expenses.
        pcQuickSortKey(R.keys, 0, 50);
        // After the sort an index no longer equals its row number, so the row is looked up through
        // Rec.
        auto pos = [&](Integer row) {
            return std::find_if(R.keys.begin(), R.keys.end(), [&](const TQSORT& k) { return k.Rec == row; }) -
                   R.keys.begin();
        };
        EXPECT_LT(pos(9), pos(6));
        EXPECT_LT(pos(32), pos(46));
        EXPECT_LT(pos(46), pos(33));
    }

    Rows S;
    // Scope 20 uses the _SUM captions without brackets and keys row 25 by its plain group code; a
    // line such as 5 stays hidden.
    pcSettlementScopeLines(S.load(20, 4, 1));
    EXPECT_EQ(S[31].KAMOKU.KNAME, QStringLiteral("材料費計"));
    EXPECT_EQ(S[32].KAMOKU.KNAME, QStringLiteral("労務費計"));
    EXPECT_EQ(S[46].KAMOKU.KNAME, QStringLiteral("外注費計"));
    EXPECT_EQ(S[33].KAMOKU.KNAME, QStringLiteral("製造経費計"));
    EXPECT_EQ(S.keys[25].Key, QStringLiteral("3680"));
    EXPECT_EQ(S[25].KAMOKU.GROUPM2, QStringLiteral("3680"));
    EXPECT_EQ(S.keys[5].Key, HiddenRowKey);

    Rows other;
    pcSettlementScopeLines(other.load(0, 4, 1));
    EXPECT_EQ(other.keys[5].Key, HiddenRowKey);
    EXPECT_TRUE(other[31].KAMOKU.KNAME.isEmpty());
}

TEST_F(LoaderStepsTest, MovementsOfTheFirst3340RowAreKeptForCorporations)
{
    Rows R;
    // Two rows share the group to show that the first one wins: period 3 must give 30, neither 99
    // nor the sum 129.
    R[60].KAMOKU.GROUPM2 = GrpCode3340;
    R[60].EZANDAKA[3] = 30;
    R[61].KAMOKU.GROUPM2 = GrpCode3340;
    R[61].EZANDAKA[3] = 99;
    R[60].EZANDAKA[16] = 16;
    pcKeepGrpCode3340Movements(R.rows, R.max());
    EXPECT_EQ(GrpCode3340Movements[3], yen(30));
    EXPECT_EQ(GrpCode3340Movements[16], yen(16));
    EXPECT_EQ(GrpCode3340Movements[0], Currency());

    // For data type 2 the call has to clear the global array, or the 30 kept by the call before
    // would remain.
    AccInf.DATATYPE = 2;
    pcKeepGrpCode3340Movements(R.rows, R.max());
    EXPECT_EQ(GrpCode3340Movements[3], Currency());
}

} // namespace
