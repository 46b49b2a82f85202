// The journal writer's row checks: a row that passes and how it is completed, every numbered error
// in both wordings, the switches, the names of stored rows, and the individual-cost test.
#include <gtest/gtest.h>

#include "JournalTestSupport.h"
#include "consolidation/z5SiwakeIO.h"

namespace {

// Runs the writer's row check against a seeded master database and looks at three results: the
// error number, the message and the row itself, which the check fills in and cleans in place. A
// test takes the good row from row(), changes one thing, and passes it through test(), which
// resets the outputs and the transaction flag before the call. The check also reads the globals
// AccInf, SysDef and OemEdition, so a case can change the company settings as well as the row.
// SetUp sets the period and main switches again for each test, and loops that alter globals
// restore them from a copy.
class CheckTest : public journaltest::MasterTest {
protected:
    void SetUp() override {
        MasterTest::SetUp();
        // Each tax code serves a case: 110 is the good credit side, 511 and 514 form the pair
        // whose deduction ratios differ, and 610 breaks the account rule when put on cash. Code
        // 999 is left out so that it can stand for an unknown code, and cost 1 is the only
        // individual cost, so 7 is unknown.
        exec({"INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (0, '対象外', '対象外', 0, 0)",
              "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (110, '仮受', '課税売上', 1, 2)",
              "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (511, '仮払', '課税仕入', 2, 1)",
              "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (514, '仮払', '課税仕入80', 2, 1)",
              "INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (610, '仮受', '仮受', 1, 2)",
              "INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES ('1', '001', '工事A')"});
        AccInf.KISHU = EncodeDate(2024, 4, 1);
        AccInf.KIMATU = EncodeDate(2025, 3, 31);
        // The input start equals the first day of the year here; cases move it to 16 June to put
        // the row's 15 June one day too early.
        AccInf.KAISI = EncodeDate(2024, 4, 1);
        AccInf.SIME = 99;
        // This alias becomes part of the message for error 4, which is why the expected text there
        // begins with 工事コード.
        AccInf.KobetuGenkaAlias = QStringLiteral("工事");
        SysDef.ACCTIME = 0;
        SysDef.OPAccount = false;
        SysDef.OPLevel = 1;
        // The writer works on the fixture's own transaction, so the tests can ask tr().Active()
        // whether the check has ended it.
        w.SetIBTransaction(&tr());
    }

    // Cash to sales of department 10, no tax on the cash side, taxed sales.
    static TSWKREC row() {
        TSWKREC r;
        r.HIZUKE = EncodeDate(2024, 6, 15);
        r.SCODE = QStringLiteral("01");
        r.LK.KCODE = QStringLiteral("100");
        r.LK.TAXCODE = QStringLiteral("0");
        r.RK.KCODE = QStringLiteral("300");
        r.RK.BCODE = QStringLiteral("10");
        r.RK.TAXCODE = QStringLiteral("110");
        r.KINGAKU = Currency(1000);
        // A stale value on purpose: the check must replace it with 0, so a result of 4 would show
        // that the rate step did not run.
        r.OLDRATE = 4;
        // The tab and line break are there to be stripped; a checked row comes back with "abc".
        r.TEKTEXT = QStringLiteral("a\tb\r\nc");
        r.TORTEXT = QStringLiteral("取引\n先");
        return r;
    }

    bool test(TSWKREC& r) {
        // The check leaves this flag false, so it has to be set again before each call.
        w.TransStart = true;
        // Neither -1 nor "unset" is a result the tests expect, so a check that forgot to write its
        // outputs would fail the comparisons, also on success, where 0 and an empty text are due.
        errNo = -1;
        errMsg = QStringLiteral("unset");
        return w.TestSiwake(r, errNo, errMsg);
    }

    TSiwakeWrite w;
    Integer errNo = 0;
    QString errMsg;
};

TEST_F(CheckTest, APassingRowIsCompleted) {
    TSWKREC r = row();
    ASSERT_TRUE(test(r)) << errNo << errMsg.toStdString();
    EXPECT_EQ(errNo, 0);
    EXPECT_EQ(errMsg, QString());
    EXPECT_FALSE(tr().Active());
    EXPECT_FALSE(w.TransStart);
    // The year starts in April, so June is period 3.
    EXPECT_EQ(r.MNUM, 3);
    EXPECT_EQ(r.LK.KGROUP, QStringLiteral("1110"));
    EXPECT_EQ(r.LK.SIKIN, 5);
    EXPECT_EQ(r.RK.SIKIN, 0);
    EXPECT_EQ(r.LK.KNAME, QStringLiteral("現金"));
    // An account without a sub-account comes back with a single blank as its code, while the
    // missing department on the next line stays an empty string.
    EXPECT_EQ(r.LK.HCODE, QStringLiteral(" "));
    EXPECT_EQ(r.LK.BCODE, QString());
    EXPECT_EQ(r.RK.KGROUP, QStringLiteral("4110"));
    EXPECT_EQ(r.RK.BCODE, QStringLiteral("10"));
    EXPECT_EQ(r.RK.BNAME, QStringLiteral("営業部"));
    EXPECT_EQ(r.RK.TAXUH, 1);
    EXPECT_EQ(r.RK.TAXDC, 2);
    // Neither side carries a rate: the rate kind in force on the date.
    EXPECT_EQ(r.OLDRATE, 0);
    EXPECT_EQ(r.TEKTEXT, QStringLiteral("abc"));
    EXPECT_EQ(r.TORTEXT, QStringLiteral("取引先"));
}

TEST_F(CheckTest, PeriodNumbers) {
    TSWKREC r = row();
    r.HIZUKE = AccInf.KIMATU;
    r.KESSAN = 1;
    ASSERT_TRUE(test(r));
    // A settlement row on the last day of the year gets a period number of its own, 16, instead of
    // that of its month.
    EXPECT_EQ(r.MNUM, 16);

    SysDef.ACCTIME = 1;
    r = row();
    ASSERT_TRUE(test(r));
    // The same June row moves from 3 to 19, that is 16 higher, once ACCTIME is 1.
    EXPECT_EQ(r.MNUM, 19);
}

TEST_F(CheckTest, NumberedErrorsInBothWordings) {
    struct Case {
        const char* what;
        // The change may touch the globals as well as the row, so the loop must restore AccInf
        // before calling it.
        std::function<void(TSWKREC&)> change;
        Integer no;
        const char* input;
        const char* kousin;
    };
    // Numbers 11 to 13 belong to the debit side and 21 to the credit side. The amount cases sit at
    // the limits: 0.5 is below one yen, and 10000000000 has eleven digits, one more than the
    // largest amount that passes.
    const Case cases[] = {
        {"before the input start", [](TSWKREC& r) { AccInf.KAISI = EncodeDate(2024, 6, 16); (void)r; }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"settlement before the input start",
         [](TSWKREC& r) { AccInf.KAISI = EncodeDate(2024, 6, 16); r.KESSAN = 1; }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"after the year", [](TSWKREC& r) { r.HIZUKE = EncodeDate(2025, 4, 1); }, 1,
         "日付が会計期間外または、決算区分の指定が不正です。", "日付が会計期間外または、決算区分の設定が不正です。"},
        {"audited row", [](TSWKREC& r) { AccInf.KANSA_LOCK = 1; r.CTIME = EncodeDate(2024, 7, 1); }, 2,
         "監査済みの仕訳は訂正できません。", "監査済みの仕訳が設定されました。"},
        {"audited date",
         [](TSWKREC&) {
             // Both audit dates lie after the row's 15 June. The row has no CTIME, so it meets the
             // date error 3 and not the audited-row error 2.
             AccInf.KANSA_LOCK = 1;
             AccInf.KANSA_DATE = AccInf.KANSA_FIXDATE = EncodeDate(2024, 6, 30);
         },
         3, "監査済みの日付は入力できません。", "日付に監査済みの日付が設定されました。"},
        {"approved", [](TSWKREC& r) { r.SYOUNIN_HIZUKE = EncodeDate(2024, 7, 1); }, 40,
         "承認済みの仕訳は訂正できません。", "承認済みの仕訳が設定されました。"},
        {"individual cost", [](TSWKREC& r) { AccInf.KobetuGenka_Use = 1; r.SNUM = 7; }, 4,
         "工事コードが見つかりません。", "工事コードの設定が不正です。"},
        {"branch", [](TSWKREC& r) { AccInf.SITEN_KANRI = 1; r.SCODE = QStringLiteral(" "); }, 5,
         "本・支店コードが不正です。データを選択し直してください。", "本・支店コードが不正です。"},
        {"facility", [](TSWKREC& r) { AccInf.SITEN_KANRI = 1; AccInf.DATATYPE = 3; r.SCODE.clear(); }, 5,
         "施設コードが不正です。データを選択し直してください。", "施設コードが不正です。"},
        {"debit account", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("999"); }, 11,
         "借方の科目コードが見つかりません。", "借方の科目コードの設定が不正です。"},
        {"debit sub-account missing", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("200"); }, 11,
         "借方の補助コードを入力してください。", "借方の補助コードの設定が不正です。"},
        {"debit tax code", [](TSWKREC& r) { r.LK.TAXCODE = QStringLiteral("999"); }, 12,
         "借方の消費税コードを確認してください。", "借方の消費税コードの設定が不正です。"},
        {"debit tax code rule", [](TSWKREC& r) { r.LK.TAXCODE = QStringLiteral("610"); }, 13,
         "税コードが[600番台]は、科目に仮受消費税を使用してください。",
         "税コードが[600番台]は、科目に仮受消費税を使用してください。"},
        {"credit department missing", [](TSWKREC& r) { r.RK.BCODE.clear(); }, 21,
         "貸方の部門コードが見つかりません。", "貸方の部門コードの設定が不正です。"},
        {"credit sub-account of another branch",
         [](TSWKREC& r) { r.RK.KCODE = QStringLiteral("200"); r.RK.HCODE = QStringLiteral("01"); r.SCODE = QStringLiteral("02"); r.LK.KCODE = QStringLiteral("100"); }, 21,
         "貸方の科目コードが見つかりません。", "貸方の科目コードの設定が不正です。"},
        {"rates differ",
         [](TSWKREC& r) { r.LK.RIT = Currency(10); r.RK.RIT = Currency(8); r.RK.ZEIRITUKBN = 4; }, 41,
         "借方と貸方の消費税率が違います。", "借方と貸方の消費税率が違います。"},
        {"deduction ratios differ",
         [](TSWKREC& r) { r.LK.TAXCODE = QStringLiteral("514"); r.RK.TAXCODE = QStringLiteral("511"); }, 42,
         "借方・貸方消費税コードで仕入税額控除の割合が違います。",
         "借方・貸方消費税コードで仕入税額控除の割合が違います。"},
        {"amount below one yen", [](TSWKREC& r) { r.KINGAKU = Currency::fromString(QStringLiteral("0.5")); }, 31,
         "金額を入力してください。", "金額の設定が不正です。（０円 または null）"},
        {"negative amount", [](TSWKREC& r) { r.KINGAKU = Currency(-5); }, 31, "マイナス金額は入力できません。",
         "金額にマイナス値が設定されました。"},
        {"amount too long", [](TSWKREC& r) { r.KINGAKU = Currency(10000000000LL); }, 31,
         "金額桁数がオーバーしています。", "金額の設定が不正です。（桁数オーバー）"},
    };
    const TACCINF accInf = AccInf;
    // The error number must not depend on the write type; only the wording may, and for some
    // errors even that is the same.
    for (const TWriteType type : {wtInput, wtKousin}) {
        w.WriteType = type;
        for (const Case& c : cases) {
            // Without this the first case's input start of 16 June would stay in force and the
            // later June rows would fail with error 1 before reaching their own error.
            AccInf = accInf;
            TSWKREC r = row();
            c.change(r);
            EXPECT_FALSE(test(r)) << c.what;
            EXPECT_EQ(errNo, c.no) << c.what;
            EXPECT_EQ(errMsg, QString::fromUtf8(type == wtInput ? c.input : c.kousin)) << c.what;
            // A refused row must end the transaction just as a passing one does.
            EXPECT_FALSE(tr().Active()) << c.what;
        }
    }
}

TEST_F(CheckTest, WhatPasses) {
    struct Case {
        const char* what;
        std::function<void(TSWKREC&)> change;
    };
    // These are the near neighbours of the refused cases: ten digits instead of eleven, the
    // audited row again but with an accountant as operator, a cost that exists, and account 200
    // with its sub-account.
    const Case cases[] = {
        {"largest amount", [](TSWKREC& r) { r.KINGAKU = Currency(9999999999LL); }},
        {"accountant on audited data",
         [](TSWKREC& r) { AccInf.KANSA_LOCK = 1; SysDef.OPAccount = true; r.CTIME = EncodeDate(2024, 7, 1); }},
        {"known individual cost", [](TSWKREC& r) { AccInf.KobetuGenka_Use = 1; r.SNUM = 1; }},
        {"sub-account given", [](TSWKREC& r) { r.LK.KCODE = QStringLiteral("200"); r.LK.HCODE = QStringLiteral("02"); }},
        {"same rate kinds", [](TSWKREC& r) { r.LK.RIT = Currency(10); r.RK.RIT = Currency(10); }},
    };
    // The cost list is fetched with cost management on. The flag goes off again before the copy of
    // AccInf is taken, so only the cost case runs with it on.
    AccInf.KobetuGenka_Use = 1;
    w.TransStart = true;
    ASSERT_TRUE(w.GetKobetuGenkaList());
    AccInf.KobetuGenka_Use = 0;
    const TACCINF accInf = AccInf;
    // SysDef is copied too, because the accountant case sets OPAccount and would otherwise pass it
    // on to the cases after it.
    const TSystemDef sysDef = SysDef;
    for (const Case& c : cases) {
        AccInf = accInf;
        SysDef = sysDef;
        TSWKREC r = row();
        c.change(r);
        EXPECT_TRUE(test(r)) << c.what << ": " << errNo << " " << errMsg.toStdString();
    }
}

TEST_F(CheckTest, WithEverySwitchOffThePeriodAndRateStillRun) {
    TSiwakeTestItem none;
    none.Hizuke = none.Kamoku = none.TaxKbn = none.Kingaku = none.Tekiyo = none.KobetuGenka = none.Syounin = false;
    w.SiwakeTestItem = none;
    TSWKREC r = row();
    // Unknown account, unknown tax code, zero amount and an approval date: with the switches on,
    // each of these is refused.
    r.LK.KCODE = QStringLiteral("999");
    r.RK.TAXCODE = QStringLiteral("999");
    r.KINGAKU = Currency(0);
    r.SYOUNIN_HIZUKE = EncodeDate(2024, 7, 1);
    ASSERT_TRUE(test(r)) << errMsg.toStdString();
    // The rate went from 4 to 0, so that step ran, while the text below still has its tab and line
    // break because its cleaning is switched off.
    EXPECT_EQ(r.OLDRATE, 0);
    EXPECT_EQ(r.TEKTEXT, QStringLiteral("a\tb\r\nc"));

    // The date is past the year end of 31 March 2025, and it is refused although the Hizuke switch
    // is off.
    r.HIZUKE = EncodeDate(2025, 5, 1);
    EXPECT_FALSE(test(r));
    EXPECT_EQ(errNo, 1);

    InitSiwakeTestItem(w.SiwakeTestItem);
    EXPECT_TRUE(w.SiwakeTestItem.Kamoku && w.SiwakeTestItem.Syounin && w.SiwakeTestItem.Hizuke);
}

TEST_F(CheckTest, AStoredRowKeepsItsNamesUntilItsCodesChange) {
    // The stored names differ from the master's, where account 100 is 現金, so the result shows
    // which source was used. Stored account codes carry a leading K that the row's codes lack.
    exec({"INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, SCODE, KCODE, HCODE, BCODE, KNAME, HNAME, BNAME, "
          "R_KCODE, R_HCODE, R_BCODE, R_KNAME, R_HNAME, R_BNAME) VALUES (50, 50, 1, DATE '2024-06-15', '01', "
          "'K100', ' ', '', '旧名', '', '', 'K300', ' ', '10', '売上旧', '', '旧部門')"});
    TSWKREC r = row();
    r.REC = 50;
    r.LK.KNAME = QStringLiteral("旧名");
    r.RK.KNAME = QStringLiteral("売上旧");
    r.RK.BNAME = QStringLiteral("旧部門");
    ASSERT_TRUE(test(r)) << errMsg.toStdString();
    EXPECT_EQ(r.LK.KNAME, QStringLiteral("旧名"));
    EXPECT_EQ(r.RK.KNAME, QStringLiteral("売上旧"));
    EXPECT_EQ(r.RK.BNAME, QStringLiteral("旧部門"));

    // Another account and another department take the master's names.
    r = row();
    r.REC = 50;
    r.LK.KCODE = QStringLiteral("200");
    r.LK.HCODE = QStringLiteral("01");
    r.LK.KNAME = QStringLiteral("旧名");
    // Only the department changes on the credit side. Account 300 therefore keeps its stored name
    // while the department name is replaced, which shows that each name is decided by its own
    // code.
    r.RK.BCODE = QStringLiteral("20");
    r.RK.KNAME = QStringLiteral("売上旧");
    r.RK.BNAME = QStringLiteral("旧部門");
    ASSERT_TRUE(test(r)) << errMsg.toStdString();
    EXPECT_EQ(r.LK.KNAME, QStringLiteral("普通預金"));
    EXPECT_EQ(r.LK.HNAME, QStringLiteral("銀行A"));
    EXPECT_EQ(r.RK.KNAME, QStringLiteral("売上旧"));
    EXPECT_EQ(r.RK.BNAME, QStringLiteral("製造部"));
}

TEST_F(CheckTest, DatabaseErrorsCarryTheCheckAsTheirPlace) {
    // With the view gone, looking up the stored row fails; REC is set below so that there is a
    // stored row to look for.
    exec(QStringLiteral("DROP VIEW SIWAKE_VIEW"));
    TSWKREC r = row();
    r.REC = 1;
    w.TransStart = true;
    // A database failure comes out as an exception, not as a numbered error, yet the flag and the
    // transaction must be cleared as after a normal return.
    EXPECT_THROW(w.TestSiwake(r, errNo, errMsg), platform::ibx::EIBError);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(tr().Active());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Error=TSiwakeWrite.TestSiwake ["))) << errorLog().toStdString();
}

TEST_F(CheckTest, IndividualCostCodeOnlyOnCostAccounts) {
    struct Case {
        Integer use;
        Byte edition;
        Integer snum;
        const char* debit;
        const char* credit;
        // Expected return value, and also whether SNUM survives: on false the method sets it to 0
        // in the row.
        bool kept;
    };
    // With cost management off or no cost code there is nothing to refuse. Otherwise one cost
    // account on either side is enough. The pairs mark the limits: 4100 and 5880 are kept, 4099
    // and 5881 are not. The edition shifts them, since 4500 counts in edition 0 but not in edition
    // 1.
    const Case cases[] = {
        {0, 0, 5, "1100", "2100", true},  {1, 0, 0, "1100", "2100", true},
        {1, 0, 5, "4500", "1100", true},  {1, 0, 5, "1100", "5880", true},
        {1, 0, 5, "4100", "1100", true},  {1, 0, 5, "1100", "2100", false},
        {1, 0, 5, "5881", "4099", false}, {1, 1, 5, "4500", "1100", false},
        {1, 2, 5, "1100", "5510", true},
    };
    const Byte edition = OemEdition;
    for (const Case& c : cases) {
        AccInf.KobetuGenka_Use = c.use;
        OemEdition = c.edition;
        TSWKREC r;
        r.SNUM = c.snum;
        // The account groups are filled in by hand because this method is called directly, without
        // the full check that would take them from the master.
        r.LK.KGROUP = QString::fromLatin1(c.debit);
        r.RK.KGROUP = QString::fromLatin1(c.credit);
        EXPECT_EQ(w.IsYuukoKobetuGenkaSiwake(r), c.kept) << c.debit << "/" << c.credit;
        EXPECT_EQ(r.SNUM, c.kept ? c.snum : 0);
    }
    // SetUp does not assign this global, so it is put back here. A failed EXPECT does not leave
    // the function, so the line is still reached after a mismatch.
    OemEdition = edition;
}

} // namespace
