// Consumption-tax rules on a tax master and company settings set by the test.
#include "core/uAccTaxCmp.h"

#include <gtest/gtest.h>

#include "CoreTestServices.h"
#include "DataModuleFixture.h"
#include "core/uAccFunction2.h"

namespace {

// Lets a test write fractional amounts such as 12.3 or 99.9; expected whole amounts are mostly
// built straight from integers.
Currency yen(double v) { return Currency::fromDouble(v); }

// Builds one tax master row in memory. uh is 1 for 仮受 rows, 2 for 仮払 rows and 0 for neither; dc is
// 2 with 仮受, 1 with 仮払 and stays 0 for the 対象外 rows.
TTaxKbnRec master(Integer code, const char* group, Integer uh, Integer dc = 0) {
    TTaxKbnRec r;
    r.TCODE = code;
    r.GNAME = QString::fromUtf8(group);
    r.TNAME = QStringLiteral("code %1").arg(code);
    r.KariukeKaribaraiKbn = uh;
    r.TaishakuKbn = dc;
    r.SinkokuKbn = 1;
    return r;
}

// The tax functions work on the globals AccInf, TaxKbnList and ZeirituList, so every test here
// starts from freshly set values and hands the company settings back afterwards.
class TaxTest : public ::testing::Test {
protected:
    // Order matters here: the data version has to be in AccInf before MakeZeirituList runs,
    // because the version decides which rate rows are built, and the old tables are cleared before
    // new ones are filled in.
    void SetUp() override {
        AccInf = TACCINF{};
        // Version 11.1 yields the five-row rate table that includes the 10% and reduced 8% rates;
        // the rate table test goes down to 11.0.9 and gets three rows.
        AccInf.DataVerMajor = 11;
        AccInf.DataVerMinor = 1;
        AccInf.UC_KARIHARAIZ = QStringLiteral("1500");
        AccInf.UC_KARIUKEZ = QStringLiteral("3500");
        AccInf.UC_SHOKUTI = QStringLiteral("9999");
        // Mode 0 cuts fractions off. A test that needs another rounding sets it after SetUp.
        AccInf.TAXU_HASUU = 0;
        AccInf.TAXH_HASUU = 0;
        ClearTaxTables();
        // With rows already in the list, lookups work without a database; an empty list would make
        // the first lookup load the company's TAXMST table.
        TaxKbnList = {master(610, "仮受", 1, 2), master(611, "仮受", 1, 2), master(711, "仮払", 2, 1),
                      master(714, "仮払", 2, 1), master(717, "仮払", 2, 1), master(551, "仮払", 2, 1),
                      master(810, "対象外", 0), master(910, "対象外", 0)};
        MakeZeirituList();
    }
    // The tables are emptied as well as the settings restored, so that no later test finds rates
    // or codes built for this one.
    void TearDown() override {
        ClearTaxTables();
        AccInf = saved;
    }

    // A journal row: debit side a purchase or sales account, credit side cash.
    static TSWKREC row(const QString& debitCode, Integer taxCode, double amount, Integer taxCalcu,
                       const QString& creditCode = QStringLiteral("1000"), Integer creditTax = 910) {
        TSWKREC r;
        // This date lies after 2019/10/01, so a row that leaves its rate choice at the default is
        // taxed at 10%.
        r.HIZUKE = EncodeDate(2024, 5, 1);
        r.LK.KCODE = debitCode;
        r.LK.TAXCODE = QString::number(taxCode);
        r.RK.KCODE = creditCode;
        r.RK.TAXCODE = QString::number(creditTax);
        r.KINGAKU = yen(amount);
        // 1 asks for the tax to be computed; with 0 the amount in ZEIGAKU is taken over, as the
        // manual row further down shows.
        r.AUTCALCU = 1;
        // 0 means the amount includes the tax, 1 means the tax comes on top. The calculation
        // itself can change this field to 2.
        r.TAXCALCU = taxCalcu;
        return r;
    }

    // Initialised when the fixture is constructed, before SetUp overwrites AccInf, so it holds the
    // settings that were there before the test.
    TACCINF saved = AccInf;
    coretest::MessageRecorder messages;
};

// Mode 0 drops the fraction, mode 1 rounds halves away from zero and mode 2 moves any fraction
// away from zero, so -12.3 becomes -12, -12 and -13.
TEST_F(TaxTest, RoundingModesRoundAsNamed) {
    struct Case {
        double amount;
        Integer mode;
        double expected;
    };
    // The edges are a whole amount, which mode 2 leaves at 12, a fraction as small as 0.0001,
    // which it lifts to 1, and the unlisted mode 7, which gives 13 for 12.5 and so does not
    // truncate.
    const Case cases[] = {{12.3, 0, 12},   {12.3, 1, 12},   {12.3, 2, 13},   {-12.3, 0, -12},
                          {-12.3, 1, -12}, {-12.3, 2, -13}, {12.5, 1, 13},   {-12.5, 1, -13},
                          {12.0, 2, 12},   {0.0001, 2, 1},  {12.9999, 0, 12}, {12.5, 7, 13}};
    for (const Case& c : cases)
        EXPECT_EQ(fnHasuuSyori(c.mode, yen(c.amount)), yen(c.expected))
            << c.amount << " mode " << c.mode;
}

// With kanni 1 a base code takes jigyou as its last digit, so 610 with jigyou 3 becomes 613. With
// kanni 0 or 2 such a digit goes back to 0, so 613 and 612 become 610.
TEST_F(TaxTest, CodesFollowTheTaxationMethod) {
    struct Case {
        Integer kanni, jigyou, code, expected;
    };
    // Codes outside that scheme must come back unchanged: 611 and 620 with kanni 1, 617 and 714
    // with kanni 0.
    const Case cases[] = {{1, 3, 610, 613}, {1, 5, 110, 115}, {1, 2, 630, 632}, {1, 3, 611, 611},
                          {1, 3, 620, 620}, {0, 3, 613, 610}, {0, 0, 116, 110}, {0, 0, 311, 310},
                          {0, 0, 636, 630}, {0, 0, 617, 617}, {0, 0, 714, 714}, {2, 3, 612, 610}};
    for (const Case& c : cases) {
        AccInf.TAXKANNI = c.kanni;
        AccInf.TAXJIGYOU = c.jigyou;
        // A copy, because the function takes the code by reference and changes it as well as
        // returning it; both results are compared.
        Integer code = c.code;
        EXPECT_EQ(fnNormalizeTaxCode(code), c.expected) << c.code << " kanni " << c.kanni;
        EXPECT_EQ(code, c.expected);
    }
}

TEST_F(TaxTest, RateTableDependsOnTheDataVersion) {
    ASSERT_EQ(ZeirituList.size(), 5);
    EXPECT_EQ(ZeirituIdxMax, 4);
    // A rate's index is not its position in this list: 8*% sits at position 1, while lookups use
    // index 4 for it.
    EXPECT_EQ(ZeirituList[1].Name, QStringLiteral("8*%"));
    EXPECT_EQ(fnGetZeiritu(0, 0), Currency(10));
    EXPECT_EQ(fnGetZeiritu(4, 0), Currency(8));
    EXPECT_EQ(fnGetZeiritu(9, 0), Currency(10)); // unknown index: the standard rate

    // Changing the version does not touch a table already built, so the list has to be made again
    // by hand.
    AccInf.DataVerMinor = 0;
    AccInf.DataVerRev = 9;
    MakeZeirituList();
    ASSERT_EQ(ZeirituList.size(), 3);
    EXPECT_EQ(ZeirituIdxMin, 0);
    EXPECT_EQ(ZeirituIdxMax, 2);
    EXPECT_EQ(fnGetZeiritu(0, 0), Currency(8));
    // Index 4 lies beyond the three rows of this older table and yields 8, the same rate as index
    // 0.
    EXPECT_EQ(fnGetZeiritu(4, 0), Currency(8));
    EXPECT_EQ(ZeirituList[0].StartDate, QStringLiteral("2014/04/01"));

    // An empty table is built on the first lookup.
    ClearTaxTables();
    // The version is raised after the clearing, so five rows at the end prove that the lookup
    // built the table from the current settings and did not reuse the three-row one.
    AccInf.DataVerMinor = 1;
    AccInf.DataVerRev = 0;
    EXPECT_EQ(fnGetZeiritu(3, 0), Currency(8));
    EXPECT_EQ(ZeirituList.size(), 5);
}

// For kbn 0 the date decides: 2015 gives index 3, and 2019/10/01 itself already gives 0.
TEST_F(TaxTest, RateIndexForTheTransactionDate) {
    struct Case {
        Integer kbn;
        TDateTime date;
        Integer expected;
    };
    // Index 4 is kept whatever the date, and 3 is still accepted in 2020. An index 2 in 1990 gives
    // way to 1, the unknown 7 is replaced by the one for its date, and a date as early as 1980
    // ends at 0.
    const Case cases[] = {{0, EncodeDate(2015, 1, 1), 3},  {3, EncodeDate(2020, 1, 1), 3},
                          {4, EncodeDate(2000, 1, 1), 4},  {4, EncodeDate(2024, 1, 1), 4},
                          {0, EncodeDate(2019, 10, 1), 0}, {2, EncodeDate(1990, 1, 1), 1},
                          {0, EncodeDate(1980, 1, 1), 0},  {7, EncodeDate(2016, 1, 1), 3}};
    for (const Case& c : cases)
        EXPECT_EQ(fnGetZeirituIdx(c.kbn, c.date), c.expected) << c.kbn << " " << c.date;

    // Starts with text so that the later checks show the name being overwritten.
    QString name = QStringLiteral("x");
    fnGetZeirituName(4, name, Currency(1));
    EXPECT_EQ(name, QStringLiteral("8*"));
    fnGetZeirituName(0, name, Currency(1));
    EXPECT_EQ(name, QStringLiteral("10"));
    // A zero third argument empties the name even for a known index; an unknown index does so
    // whatever the amount.
    fnGetZeirituName(4, name, Currency());
    EXPECT_TRUE(name.isEmpty());
    fnGetZeirituName(9, name, Currency(1));
    EXPECT_TRUE(name.isEmpty());
}

TEST_F(TaxTest, MasterLookupsAndTheirPresets) {
    TTaxKbnRec rec;
    EXPECT_TRUE(fnGetTaxKbnRec(714, rec));
    EXPECT_EQ(rec.GNAME, QStringLiteral("仮払"));
    EXPECT_EQ(rec.KariukeKaribaraiKbn, 2);

    QString g, t;
    // Values that differ from the failure presets, so a lookup that left them alone would be
    // noticed.
    Integer s = 0, uh = 5, dc = 5;
    // A failed lookup still fills every output: the group reads Error, the name is empty, the
    // third value is 9 and the last two are 0. Callers must look at the result and not at leftover
    // values.
    EXPECT_FALSE(fnGetTaxKbn(123, g, t, s, uh, dc));
    EXPECT_EQ(g, QStringLiteral("Error"));
    EXPECT_TRUE(t.isEmpty());
    EXPECT_EQ(s, 9);
    EXPECT_EQ(uh, 0);
    EXPECT_EQ(dc, 0);

    // Code 400 and code 810 both have 0 in the master. The Ex form with true turns this into 1 for
    // 400 but leaves 810 at 0, while a value set in the master, as for 711, is kept.
    TaxKbnList.append(master(400, "仮受", 0));
    EXPECT_EQ(fnGetKariukeKaribaraiKbn(400), 0);
    EXPECT_EQ(fnGetKariukeKaribaraiKbnEx(400, true), 1);
    EXPECT_EQ(fnGetKariukeKaribaraiKbnEx(711, true), 2);
    EXPECT_EQ(fnGetKariukeKaribaraiKbnEx(810, true), 0);
}

TEST_F(TaxTest, TaxIncludedOnSalesAtTenPercent) {
    // Cash 1,100 against sales with code 610: the credit side carries the tax.
    TSWKREC r = row(QStringLiteral("1000"), 910, 1100, 0, QStringLiteral("4000"), 610);
    // The tax is taken out of the amount: 1,100 × 10 / 110 = 100, which leaves 1,000 as the net
    // amount.
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(r));
    EXPECT_EQ(r.RK.ZEI, Currency(100));
    EXPECT_EQ(r.RK.NUK, Currency(1000));
    EXPECT_EQ(r.RK.RIT, Currency(10));
    EXPECT_EQ(r.RK.TAXUH, 1);
    EXPECT_EQ(r.LK.NUK, Currency(1100));
    EXPECT_EQ(r.LK.RIT, Currency()); // 910 carries no rate
    EXPECT_EQ(r.ZEIGAKU, Currency(100));
    EXPECT_EQ(r.OLDRATE, 0);
}

TEST_F(TaxTest, TaxAddedOnAPartlyDeductiblePurchase) {
    // Only 80% of the tax is deductible, so the other 20% of the 10% rate, 2% of the base, is part
    // of the amount: 1,000 / 1.02 = 980.39 gives base 980, tax 98, and 78.4 becomes 78.
    TSWKREC r = row(QStringLiteral("6000"), 714, 1000, 1);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(r));
    EXPECT_EQ(r.LK.ZEI, Currency(78)); // base 980, tax 98, 80 % of it
    // The net amount stays as entered; the base of 980 serves the tax calculation alone.
    EXPECT_EQ(r.LK.NUK, Currency(1000));
    // Tax on top: the credit side takes the debit total.
    EXPECT_EQ(r.RK.NUK, Currency(1078));
    EXPECT_EQ(r.RK.ZEI, Currency());
    EXPECT_EQ(r.ZEIGAKU, Currency(78));

    // Here half the tax is not deductible, 5% of the base: 1,000 / 1.05 = 952.38 gives 952, tax
    // 95.2 becomes 95, and half of that is 47.5.
    TSWKREC half = row(QStringLiteral("6000"), 717, 1000, 1);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(half));
    EXPECT_EQ(half.LK.ZEI, Currency(48)); // base 952, tax 95, 50 % of it rounded half up

    // A fully deductible code needs no reduced base, so the tax is simply 10% of 1,000.
    TSWKREC full = row(QStringLiteral("6000"), 711, 1000, 1);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(full));
    EXPECT_EQ(full.LK.ZEI, Currency(100));
}

TEST_F(TaxTest, RowRulesForSpecialCodesManualTaxAndTaxAccounts) {
    // Code 551 overrides the tax setting of the row: TAXCALCU goes from 0 to 2 and neither side
    // gets any tax.
    TSWKREC special = row(QStringLiteral("6000"), 551, 1000, 0);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(special));
    EXPECT_EQ(special.TAXCALCU, 2);
    EXPECT_EQ(special.LK.ZEI, Currency());
    EXPECT_EQ(special.RK.ZEI, Currency());
    EXPECT_EQ(special.ZEIGAKU, Currency());

    TSWKREC manual = row(QStringLiteral("6000"), 711, 1100.75, 0);
    manual.AUTCALCU = 0;
    // 99.9 is cut to 99 and the net amount becomes 1,100 - 99 = 1,001. A computed tax would have
    // been 100, so 99 proves that the entered amount was used.
    manual.ZEIGAKU = yen(99.9);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(manual));
    EXPECT_EQ(manual.KINGAKU, Currency(1100)); // amounts truncated to whole yen first
    EXPECT_EQ(manual.LK.ZEI, Currency(99));
    EXPECT_EQ(manual.LK.NUK, Currency(1001));

    // The tax account itself carries no computed tax and no rate.
    TSWKREC account = row(AccInf.UC_KARIHARAIZ, 711, 100, 0);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(account));
    EXPECT_EQ(account.LK.ZEI, Currency());
    EXPECT_EQ(account.LK.RIT, Currency());

    // Rounding of the sales tax follows its own mode.
    AccInf.TAXU_HASUU = 2;
    TSWKREC up = row(QStringLiteral("1000"), 910, 1002, 0, QStringLiteral("4000"), 610);
    ASSERT_TRUE(fnSiwakeZeigakuKeisan(up));
    EXPECT_EQ(up.RK.ZEI, Currency(92)); // 91.09... rounded up
}

// The result and the message are separate answers: a pair can be accepted and still bring a
// notice, as 613 does on account 3500 when kanni is 0.
TEST_F(TaxTest, AccountAndCodePairs) {
    struct Case {
        Integer kanni;
        const char* account;
        Integer code;
        bool ok;
        const char* msg;
    };
    // Account 1500 takes codes from 700 and account 3500 codes from 600, while other accounts may
    // use neither. On 3500, code 650 is refused with kanni 1 but accepted without a notice with
    // kanni 2.
    const Case cases[] = {
        {0, "1500", 714, true, ""},
        {0, "1500", 610, false, "仮払消費税の税コードは[700番台,810,910]を使用してください。"},
        {0, "6000", 714, false, "税コードが[700番台]は、科目に仮払消費税を使用してください。"},
        {0, "6000", 610, false, "税コードが[600番台]は、科目に仮受消費税を使用してください。"},
        {0, "6000", 110, true, ""},
        {0, "3500", 610, true, ""},
        {0, "3500", 613, true, "注意：原則課税が選択されています。"},
        {0, "3500", 110, false, "仮受消費税の税コードは[600番台,810,910]を使用してください。"},
        {1, "3500", 613, true, ""},
        {1, "3500", 610, true, "注意：簡易課税が選択されています。"},
        {1, "3500", 650, false, "仮受消費税の税コードは[600番台,810,910]を使用してください。"},
        {2, "3500", 650, true, ""},
    };
    for (const Case& c : cases) {
        AccInf.TAXKANNI = c.kanni;
        // Old text goes in so that the accepted pairs prove that the message is emptied.
        QString msg = QStringLiteral("old");
        EXPECT_EQ(fnCheckKamokuTaxCode(msg, QString::fromUtf8(c.account), c.code), c.ok)
            << c.account << " " << c.code;
        EXPECT_EQ(msg, QString::fromUtf8(c.msg)) << c.account << " " << c.code;
    }

    QString msg;
    // Passed by reference: a refused code is replaced by 810, so the caller holds a usable code
    // after the failure. The 諸口 check below does the same with 110.
    Integer counter = 610;
    EXPECT_FALSE(fnCheckAiteTaxCode(msg, AccInf.UC_KARIUKEZ, counter));
    EXPECT_EQ(counter, 810);
    EXPECT_EQ(msg, QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。"));
    counter = 910;
    EXPECT_TRUE(fnCheckAiteTaxCode(msg, AccInf.UC_KARIHARAIZ, counter));
    Integer code = 110;
    EXPECT_FALSE(fnCheckSyokuchiTaxCode(msg, AccInf.UC_SHOKUTI, code));
    EXPECT_EQ(code, 810);
    EXPECT_EQ(msg, QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。"));
}

TEST_F(TaxTest, SpecialPurchasesAndDeductionRatios) {
    QString msg;
    Integer code = 552;
    // The last day that is still refused; the third argument is the rate index and the fourth the
    // transaction date.
    EXPECT_FALSE(fnCheckTokuteiKazeiSiire(msg, code, 0, EncodeDate(2015, 9, 30)));
    EXPECT_EQ(msg, QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[2015/10/01]より前の取引を登録できません。"));
    msg.clear();
    // Noon on 2015/10/01 is accepted, so the first day counts and a time of day in the date does
    // no harm.
    EXPECT_TRUE(fnCheckTokuteiKazeiSiire(msg, code, 3, EncodeDate(2015, 10, 1) + 0.5));
    EXPECT_TRUE(msg.isEmpty());
    // The date is fine here; index 4, the reduced 8% rate, is what gets refused.
    EXPECT_FALSE(fnCheckTokuteiKazeiSiire(msg, code, 4, EncodeDate(2020, 1, 1)));
    EXPECT_EQ(msg, QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[軽減8%]は使用できません。"));
    code = 711;
    // 711 is not among the six listed codes, so a date long before the limit does not matter.
    EXPECT_TRUE(fnCheckTokuteiKazeiSiire(msg, code, 1, EncodeDate(2000, 1, 1)));

    Currency ratio;
    // Returns a class and sets the ratio: 0 with 100, 1 with 80 and 2 with 50.
    EXPECT_EQ(fnGetKoujoWariai(563, ratio), 0);
    EXPECT_EQ(ratio, Currency(100));
    EXPECT_EQ(fnGetKoujoWariai(766, ratio), 1);
    EXPECT_EQ(ratio, Currency(80));
    EXPECT_EQ(fnGetKoujoWariai(519, ratio), 2);
    EXPECT_EQ(ratio, Currency(50));
    // A code without a class also reports 100, so only the result of -1 tells it apart from a
    // fully deductible purchase.
    EXPECT_EQ(fnGetKoujoWariai(610, ratio), -1);
    EXPECT_EQ(ratio, Currency(100));

    EXPECT_TRUE(fnCheckKoujoWariai(711, 610));  // 100 and 100
    // 610 has no deduction class of its own, yet its ratio of 100 is compared and clashes with 80.
    // Code 810, which has 0 as its uh in the master, is let through below.
    EXPECT_FALSE(fnCheckKoujoWariai(714, 610)); // 80 and 100
    EXPECT_FALSE(fnCheckKoujoWariai(714, 717)); // 80 and 50
    EXPECT_TRUE(fnCheckKoujoWariai(714, 810));  // no class on one side
}

// Runs the same lookups against a real company database, to cover the loading that the in-memory
// rows of the other fixture bypass.
class TaxMasterTest : public dmtest::DataModuleFixture {
protected:
    // The tables are cleared before the base class tears down, so rows read from this database do
    // not outlive it.
    void TearDown() override {
        ClearTaxTables();
        DataModuleFixture::TearDown();
    }
};

TEST_F(TaxMasterTest, FirstLookupLoadsTheCompanysTaxMaster) {
    const QString dir = makeCompany(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_HOUSIKI, TAX_UH, TAX_DAC) "
                           "VALUES (714, '仮払', '課税仕入80%', 3, 2, 1)"));
    execDat(QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH) VALUES (610, '仮受', '課税売上', 1)"));
    // Comes after the inserts: a table filled any earlier would not contain the two new rows, and
    // the lookup would not read the database again.
    ClearTaxTables();

    QString g, t;
    Integer s = 0, uh = 0, dc = 0, cls = 0;
    ASSERT_TRUE(fnGetTaxKbnInfo(714, g, t, s, uh, dc, cls));
    // Asking for one code has loaded the whole master, both rows.
    EXPECT_EQ(TaxKbnList.size(), 2);
    EXPECT_EQ(g, QStringLiteral("仮払"));
    EXPECT_EQ(t, QStringLiteral("課税仕入80%"));
    EXPECT_EQ(s, 3);
    EXPECT_EQ(uh, 2);
    EXPECT_EQ(dc, 1);
    EXPECT_EQ(cls, 2);
    EXPECT_FALSE(fnGetTaxKbnInfo(999, g, t, s, uh, dc, cls));
    EXPECT_EQ(fnGetKariukeKaribaraiKbn(610), 1);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

} // namespace
