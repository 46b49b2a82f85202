// The medical engine's steps on rows and in-memory results: the layout's renames and hidden lines,
// the account rows with their sub-account breakdown, the derived lines of a period slot and the
// total lines of a period range.
#include <gtest/gtest.h>

#include <map>

#include "BalanceTestSupport.h"
#include "balance/uAccQmSisanhyou.h"

using namespace balancetest;

namespace {

class MedicalStepsTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        AccInf.DATATYPE = 3;
        AccInf.ZaimuDataType = mqztTessivo;
        InitStatementLines(1);
    }
    TQmTrialBalanceLoad load(Rows& R, Integer layout, Integer jigyo = 0)
    {
        TQmTrialBalanceLoad L;
        L.Rows = R.rows;
        L.RowsHigh = R.max();
        L.Sort = R.keys;
        L.SortHigh = R.max();
        L.LayoutKbn = layout;
        L.JigyoKbn = jigyo;
        L.ZaidanSyakaiTokutei = [this] { return zaidan; };
        L.KikinAri = [this] { return kikin; };
        return L;
    }
    bool zaidan = false;
    bool kikin = false;
};

TEST_F(MedicalStepsTest, LayoutRenamesByDivisionAndHidesOtherStatementKinds)
{
    const std::vector<TQmTotalNameLayout> records{
        {15, "3180", "出資金", 0},       {23, "3800", "純資産合計", 0},
        {26, "4180", "医業収益合計", 0}, {31, "4480", "その他の医業収益合計", 0},
        {41, "6900", "医業費用合計", 0}, {46, "8180", "臨時収益", 0},
        {47, "8280", "臨時費用", 3},     {1, "1108", "現金預金", 0},
        {18, "3440", "利益剰余金", 0},   {32, "4490", "医業収益等合計", 0},
        {39, "5780", "控除対象外消費税等", 0},
    };
    struct Case {
        Integer jigyoType;
        bool renamed;
    };
    for (const Case c : {Case{0, true}, Case{255, true}, Case{16, false}, Case{8, false}}) {
        SCOPED_TRACE(c.jigyoType);
        Rows R(700);
        kikin = true;
        LayoutQmStatementLines(load(R, 3), records, c.jigyoType, 2, true);
        EXPECT_EQ(R[41].KAMOKU.KNAME, c.renamed ? "事業費用合計" : "医業費用合計");
        EXPECT_EQ(R[46].KAMOKU.KNAME, QString()); // rows 46..53 hidden and emptied
        EXPECT_EQ(R[26].KAMOKU.KNAME, "医業収益合計");
        EXPECT_EQ(R[31].KAMOKU.KNAME, c.renamed ? "その他事業収益合計" : "その他の医業収益合計");
        EXPECT_EQ(R[15].KAMOKU.KNAME, "基金合計");
        EXPECT_EQ(R[23].KAMOKU.KNAME, "純資産の部合計");
        EXPECT_EQ(R[1].KAMOKU.KNAME, "現金及び預金");
        EXPECT_EQ(R.keys[1].Key, HiddenRowKey); // statement kind 2 hides line 1
        EXPECT_EQ(R.keys[26].Key, "4180");
        EXPECT_EQ(R[26].KAMOKU.BPFLG, "P");
        EXPECT_EQ(R[15].KAMOKU.BPFLG, "B");
        // Fixed group codes regardless of the table.
        EXPECT_EQ(R[18].KAMOKU.GROUPM1, "3460");
        EXPECT_EQ(R[18].KAMOKU.GROUPR1, "3460");
        EXPECT_EQ(R[32].KAMOKU.GROUPM1, "4800");
        EXPECT_EQ(R[39].KAMOKU.GROUPM1, "6780");
        EXPECT_EQ(R[39].KAMOKU.GROUPR1, "5780");
    }

    // A line of another statement kind keeps codes and name but no flag and no key; the names by
    // group code still apply. Foundations, social and specified corporations say capital.
    Rows R(700);
    zaidan = true;
    kikin = true;
    LayoutQmStatementLines(load(R, 3), {{23, "3800", "純資産合計", 3}, {15, "3180", "出資金", 0}}, 0, 1, false);
    EXPECT_EQ(R[23].KAMOKU.KNAME, "純資産の部合計");
    EXPECT_EQ(R[23].KAMOKU.GROUPM2, "3800");
    EXPECT_TRUE(R[23].KAMOKU.BPFLG.isEmpty());
    EXPECT_EQ(R.keys[23].Key, HiddenRowKey);
    EXPECT_EQ(R[15].KAMOKU.KNAME, "出資金合計");

    Rows small(40);
    EXPECT_THROW(LayoutQmStatementLines(load(small, 3), {{45, "7300", "経常利益", 0}}, 0, 1, false),
                 std::out_of_range);
}

TEST_F(MedicalStepsTest, AccountRowsKeysBreakdownAndRepeatedReadings)
{
    const auto sub = [](const QString& kcode, const QString& hcode, qint64 opening, qint64 debit1) {
        return accountRecord("1100", "1100", kcode, 1, opening, {{1, debit1}}, {},
                             {{"HCODE", hcode}, {"HNAME", "補助" + hcode}, {"HOJCNT", 0},
                              {"GROUPR1", ""}, {"GROUPR2", ""}});
    };
    const auto account = [](const QString& group, const QString& kcode, const QString& user, Integer hojcnt,
                            qint64 opening, const QString& name = {}) {
        Record extra{{"HCODE", QVariant()}, {"HNAME", QVariant()}, {"HOJCNT", hojcnt},
                     {"GROUPR1", "9"}, {"GROUPR2", "9"}};
        Record r = accountRecord(group, group, kcode, kcode.startsWith('3') ? 3 : 1, opening, {{1, 100}},
                                 {{2, 30}}, extra);
        r["USERCODE"] = user;
        if (!name.isEmpty())
            r["KNAME"] = name;
        return r;
    };
    // HOJCNT 2 with a blank first: three elements. HOJCNT 2 with one sub-account before the next
    // account: one element.
    std::vector<Record> records{
        account("1110", "1101", "12", 2, 1000), sub("1101", " ", 400, 10), sub("1101", "001", 500, 20),
        sub("1101", "002", 100, 30),
        account("1120", "1102", "13", 2, 50), sub("1102", "001", 50, 5),
        account("3110", "3101", "311", 0, 9000, "資本金"),
    };
    Rows R(700);
    kikin = true;
    const TQmTrialBalanceLoad L = load(R, 0);
    FakeResult first(records);
    EXPECT_EQ(ReadQmAccountRows(L, first), 63);

    EXPECT_EQ(R[61].KAMOKU.KCODE, "1101");
    EXPECT_EQ(R.keys[61].Key, "111012  ");
    EXPECT_EQ(R.keys[61].Rec, 61);
    EXPECT_EQ(R[61].HOJONUM, 3);
    ASSERT_EQ(R[61].HOJOUTIWAKE.size(), 3u);
    EXPECT_EQ(R[61].HOJOUTIWAKE[2].HCODE, "002");
    EXPECT_EQ(R[61].HOJOUTIWAKE[1].TZANDAKA[1], yen(520));
    EXPECT_EQ(R[61].TZANDAKA[2], yen(1000 + 100 - 30));
    EXPECT_EQ(R[61].EZANDAKA[0], yen(1000));
    EXPECT_EQ(R[62].HOJONUM, 1);
    EXPECT_EQ(R[62].HOJOUTIWAKE.size(), 1u);
    EXPECT_EQ(R[63].KAMOKU.KNAME, "基金"); // the capital line of a corporation with fund capital
    EXPECT_EQ(R[63].EZANDAKA[2], yen(30)); // credit side

    // A second reading (another department) adds into the same rows.
    FakeResult second(records);
    ReadQmAccountRows(L, second);
    EXPECT_EQ(R[61].KAISIZAN, yen(2000));
    EXPECT_EQ(R[61].HOJOUTIWAKE[1].KAISIZAN, yen(1000));

    // The line layouts key by group and line number.
    Rows A(700);
    Record line = account("4110", "4101", "411", 0, 0);
    line["MSTREC"] = 7;
    line["SUBREC"] = 3;
    FakeResult a4({line});
    ReadQmAccountRows(load(A, 1), a4);
    EXPECT_EQ(A.keys[61].Key, "411003");
    EXPECT_EQ(A[61].WMSTREC, 7);

    // Accounts that do not fit are an error before any row is written.
    Rows tight(63);
    FakeResult tooMany(records);
    EXPECT_THROW(ReadQmAccountRows(load(tight, 0), tooMany), std::length_error);
    EXPECT_TRUE(tight[61].KAMOKU.KCODE.isEmpty());
    Rows empty(700);
    FakeResult none({});
    EXPECT_EQ(ReadQmAccountRows(load(empty, 0), none), 60);
}

TEST_F(MedicalStepsTest, DepartmentsWithOtherSubAccountsAddByCode)
{
    // Scope 4 reads one department after the other into the same rows: department A holds 001 =
    // 100 and 002 = 200, department B only 002 = 50, department C 003 = 7 and 001 = 1.
    auto record = [](const QString& kcode, Integer hojcnt, const QVariant& hcode, qint64 opening) {
        return accountRecord("1110", "1110", kcode, 1, opening, {}, {},
                             {{"HCODE", hcode}, {"HNAME", hcode.isNull() ? QVariant() : "補助" + hcode.toString()},
                              {"HOJCNT", hojcnt}, {"GROUPR1", ""}, {"GROUPR2", ""}});
    };
    const Record next = record("1102", 0, QVariant(), 9);
    Rows R(700);
    const TQmTrialBalanceLoad L = load(R, 0);
    FakeResult a({record("1101", 2, QVariant(), 300), record("1101", 0, "001", 100), record("1101", 0, "002", 200),
                  next});
    FakeResult b({record("1101", 1, QVariant(), 50), record("1101", 0, "002", 50), next});
    FakeResult c({record("1101", 2, QVariant(), 8), record("1101", 0, "003", 7), record("1101", 0, "001", 1),
                  next});
    for (FakeResult* department : {&a, &b, &c})
        EXPECT_EQ(ReadQmAccountRows(L, *department), 62);

    const TBALANCE& row = R[61];
    EXPECT_EQ(row.KAISIZAN, yen(358));
    ASSERT_EQ(row.HOJONUM, 3);
    ASSERT_EQ(row.HOJOUTIWAKE.size(), 3u);
    const std::vector<std::pair<QString, qint64>> want{{"001", 101}, {"002", 250}, {"003", 7}};
    for (std::size_t j = 0; j < want.size(); ++j) {
        EXPECT_EQ(row.HOJOUTIWAKE[j].HCODE, want[j].first);
        EXPECT_EQ(row.HOJOUTIWAKE[j].KAISIZAN, yen(want[j].second)) << want[j].first.toStdString();
    }
    EXPECT_EQ(R[62].KAMOKU.KCODE, "1102");
    EXPECT_EQ(R[62].KAISIZAN, yen(27));
}

// A row array with fixed lines coded as the medical layout has them and accounts in given groups.
struct DerivedFixture {
    Rows R{120};
    Integer next = QmFixedRowCount;
    DerivedFixture()
    {
        const std::map<Integer, const char*> codes{
            {1, "1108"}, {2, "1180"}, {5, "1390"}, {6, "1580"}, {9, "1790"}, {11, "1900"}, {12, "2180"},
            {14, "2800"}, {15, "3180"}, {18, "3460"}, {19, "3480"}, {20, "3490"}, {21, "3500"},
            {23, "3800"}, {24, "3900"}, {25, "4150"}, {26, "4180"}, {31, "4480"}, {32, "4800"},
            {33, "6180"}, {41, "6900"}, {42, "6950"}, {45, "7300"}, {48, "8300"}, {49, "9280"},
            {50, "9380"}, {53, "9600"}, {54, "9700"}};
        for (const auto& [row, code] : codes) {
            TKMKREC& k = R[row].KAMOKU;
            k.GROUPM1 = k.GROUPM2 = k.GROUPR1 = k.GROUPR2 = QString::fromUtf8(code);
        }
    }
    TBALANCE& account(const QString& group, Integer dac, qint64 balance, Integer slot = 16)
    {
        TBALANCE& row = R[next++];
        row.KAMOKU.GROUPM1 = row.KAMOKU.GROUPM2 = row.KAMOKU.GROUPR1 = row.KAMOKU.GROUPR2 = group;
        row.KAMOKU.DAC = dac;
        row.TZANDAKA[slot] = yen(balance);
        row.EZANDAKA[slot] = yen(balance / 10);
        row.TOUKI_KISHU = yen(balance / 2);
        row.KAISIZAN_A = {yen(1), yen(2), yen(3)};
        return row;
    }
};

TEST_F(MedicalStepsTest, DerivedLinesOfASlot)
{
    DerivedFixture F;
    F.account("1105", 1, 60000);  // cash -> line 1, then folded into line 2
    F.account("1108", 1, 999);    // equal to a line's code: no line takes it
    F.account("1150", 1, 30000);  // line 2
    F.account("1410", 1, 100000); // line 6
    F.account("1420", 2, 10000);  // deducted from line 6
    F.account("2110", 3, 40000);  // line 12
    F.account("3110", 3, 50000);  // line 15
    F.account("4110", 3, 90000);  // line 25 -> 26 -> 32
    F.account("5110", 1, 30000);  // line 33 -> 41
    F.account("5120", 0, 77);     // adds nothing, but line 33 takes its side
    F.account("9210", 1, 20000);  // taxes: line 49 before its formula
    F.account("9950", 1, 5);      // beyond the last line
    F.R[55].TZANDAKA[16] = yen(123); // rows 54..60 are not derived

    CalcQmDerivedLines(F.R.rows, F.R.max(), 16, 1);
    auto tz = [&](Integer r) { return F.R[r].TZANDAKA[16]; };
    EXPECT_EQ(tz(2), yen(90000));
    EXPECT_EQ(tz(6), yen(90000));
    EXPECT_EQ(tz(11), yen(180000));
    EXPECT_EQ(tz(14), yen(40000));
    EXPECT_EQ(tz(19), yen(180000 - 40000 - 50000));
    EXPECT_EQ(tz(24), tz(11));
    EXPECT_EQ(F.R[24].EZANDAKA[16], F.R[11].EZANDAKA[16]);
    EXPECT_EQ(tz(32), yen(90000));
    EXPECT_EQ(tz(42), yen(60000));
    EXPECT_EQ(tz(49), yen(60000 - 20000));
    EXPECT_EQ(tz(20), tz(49));
    EXPECT_EQ(tz(55), yen(123));
    EXPECT_EQ(F.R[33].KAMOKU.DAC, 0);
    EXPECT_EQ(F.R[6].TOUKI_KISHU, yen(45000));
    EXPECT_EQ(F.R[6].KAISIZAN_A[2], yen(0)); // +3 - 3
    EXPECT_EQ(F.R[2].KAISIZAN_A[1], yen(2)); // the formulas leave the openings alone

    // Ratios: assets against row 11, revenue lines and accounts against row 32.
    EXPECT_EQ(F.R[61].KOUSEI[16], Currency::fromRaw(333000)); // 60000 / 180000
    EXPECT_EQ(F.R[11].KOUSEI[16], yen(100));
    EXPECT_EQ(F.R[69].KOUSEI[16], Currency::fromRaw(333000)); // 30000 / 90000
    EXPECT_EQ(F.R[42].KOUSEI[16], Currency::fromRaw(667000)); // 60000 / 90000

    // Limits: 9999.0 passes, beyond it and below -999.0 the ratio is 0; no base leaves it alone.
    struct Case {
        qint64 balance;
        Currency expected;
    };
    for (const Case c : {Case{8999100, yen(9999)}, Case{13500000, Currency()}, Case{-1800000, Currency()},
                         Case{-30000, Currency::fromRaw(-333000)}}) {
        DerivedFixture G;
        G.account("4110", 3, 90000);
        TBALANCE& probe = G.account("5110", 1, c.balance);
        CalcQmDerivedLines(G.R.rows, G.R.max(), 16, 0);
        EXPECT_EQ(probe.KOUSEI[16], c.expected) << c.balance;
    }
    DerivedFixture Z;
    TBALANCE& untouched = Z.account("5110", 1, 5000, -32);
    untouched.KOUSEI[-32] = yen(7);
    CalcQmDerivedLines(Z.R.rows, Z.R.max(), -32, 4);
    EXPECT_EQ(untouched.KOUSEI[-32], yen(7));
    EXPECT_EQ(Z.R[33].TZANDAKA[-32], yen(5000));

    EXPECT_EQ(ClampQmRatio(yen(-999)), yen(-999));
    EXPECT_EQ(ClampQmRatio(Currency::fromRaw(-9990001)), Currency());
}

TEST_F(MedicalStepsTest, TotalLinesOfARangeMoveEarlierProfitToTheCarriedForwardAccount)
{
    AccInf.SIME = 99;
    AccInf.KISHU = EncodeDate(2024, 4, 1);
    AccInf.KIMATU = EncodeDate(2025, 3, 31);
    AccInf.KAISINO = 1;
    AccInf.ZENKIKURIKOSI = "9301";
    DerivedFixture F;
    auto account = [&](const QString& kcode, const QString& group, Integer dac, const QString& bpflg,
                       qint64 opening, qint64 debitPerPeriod, qint64 creditPerPeriod) -> TBALANCE& {
        TBALANCE& row = F.R[F.next++];
        row.KAMOKU.KCODE = kcode;
        row.KAMOKU.GROUPM1 = row.KAMOKU.GROUPM2 = row.KAMOKU.GROUPR1 = row.KAMOKU.GROUPR2 = group;
        row.KAMOKU.DAC = dac;
        row.KAMOKU.BPFLG = bpflg;
        row.KAISIZAN = yen(opening);
        for (Integer k = 1; k <= 16; ++k) {
            row.KARSUM[k] = yen(debitPerPeriod);
            row.KASSUM[k] = yen(creditPerPeriod);
        }
        return row;
    };
    TBALANCE& cash = account("1101", "1105", 1, "B", 5000, 100, 0);
    TBALANCE& revenue = account("4101", "4110", 3, "P", 0, 0, 100);
    TBALANCE& carried = account("9301", "9310", 3, "P", 5000, 0, 0);
    cash.HOJONUM = 2;
    cash.HOJOUTIWAKE.resize(2);
    cash.HOJOUTIWAKE[0].KAISIZAN = yen(1);
    cash.HOJOUTIWAKE[1].KAISIZAN = yen(4999);
    for (Integer k = 1; k <= 16; ++k)
        cash.HOJOUTIWAKE[1].KARSUM[k] = yen(100);

    QStringList asked;
    const TQmCaptionLookup captions = [&](const QString& group, const QString& def, Currency amount, Integer) {
        if (group == "6950")
            asked << group;
        return group == "6950" ? (amount >= Currency() ? QStringLiteral("医業利益") : QStringLiteral("医業損失")) : def;
    };

    // Periods 5..8: the first four periods' profit leaves the revenue opening and shows on the
    // carried-forward account (assets minus liabilities and net assets at the range start).
    CalcQmTotalLines(F.R.rows, F.R.max(), 0, 2, 0, 0, 16, captions);
    EXPECT_EQ(cash.WNUM1, yen(5400));
    EXPECT_EQ(revenue.WNUM1, Currency());
    EXPECT_EQ(carried.WNUM1, yen(5400));
    EXPECT_EQ(revenue.WNUM3, yen(400));
    EXPECT_EQ(revenue.WNUM4, yen(400));
    EXPECT_EQ(cash.WNUM4, yen(5800));
    EXPECT_EQ(cash.HOJOUTIWAKE[1].WNUM4, yen(5799));
    EXPECT_EQ(cash.HOJOUTIWAKE[0].WNUM5, Currency()); // 1 / 5800
    EXPECT_EQ(cash.HOJOUTIWAKE[1].WNUM5, yen(100));
    EXPECT_EQ(F.R[42].WNUM4, yen(400));
    EXPECT_EQ(F.R[42].KAMOKU.KNAME, "医業利益");
    EXPECT_EQ(F.R[11].WNUM4, yen(5800));
    EXPECT_EQ(F.R[19].WNUM4, yen(5800)); // nothing else on the right-hand side
    EXPECT_EQ(F.R[19].WNUM3, F.R[19].WNUM4 - F.R[19].WNUM1);
    EXPECT_EQ(F.R[19].WNUM2, Currency());
    EXPECT_EQ(F.R[24].WNUM4, F.R[11].WNUM4);
    EXPECT_EQ(F.R[20].WNUM4, F.R[49].WNUM4);
    EXPECT_EQ(F.R[50].WNUM4, yen(5800));
    EXPECT_EQ(F.R[32].WNUM5, yen(100));
    EXPECT_EQ(F.R[25].WCNT, 1);
    EXPECT_EQ(asked, QStringList{"6950"});

    // Without openings the closing is the range's movement; a loss takes the other caption.
    revenue.KASSUM[16] = Currency();
    account("5101", "5110", 1, "P", 0, 0, 0).KARSUM[16] = yen(900);
    CalcQmTotalLines(F.R.rows, F.R.max(), 1, 0, 16, 16, 16, captions);
    EXPECT_EQ(cash.WNUM1, Currency());
    EXPECT_EQ(cash.WNUM4, yen(100));
    EXPECT_EQ(F.R[42].WNUM4, yen(-900));
    EXPECT_EQ(F.R[42].KAMOKU.KNAME, "医業損失");
    EXPECT_EQ(F.R[54].WNUM4, F.R[49].WNUM4 - F.R[45].WNUM4 - F.R[46].WNUM4);
}

} // namespace
