// The journal writer's account array, its lookups in memory and by query, the individual-cost
// list and the transaction convention, on a small chart of accounts.
#include <gtest/gtest.h>

#include "JournalTestSupport.h"
#include "consolidation/z5SiwakeIO.h"

namespace {

// Checks how a journal writer loads a branch's accounts and answers questions about them. SetUp
// loads branch 01 into the writer's array; the array tests read entries by position and search
// them, moving a shared index, while the query tests go to the database and fill a separate single
// record. Both routes run on the fixture's one transaction. TransStart decides who owns it: when
// set, the writer begins and ends the transaction within the call and clears the flag, so a test
// sets it again before the next such call; otherwise the test opens and commits the transaction
// itself.
class WriterTest : public journaltest::MasterTest {
protected:
    // The base fixture has to be set up first, because tr() is handed to the writer here. The load
    // then leaves TransStart cleared and no transaction open, which is why tests start their own
    // or set the flag again.
    void SetUp() override {
        MasterTest::SetUp();
        w.SetIBTransaction(&tr());
        w.TransStart = true;
        ASSERT_TRUE(w.GetKamokuArray(QStringLiteral("01")));
    }

    TSiwakeWrite w;
};

TEST_F(WriterTest, AccountArrayOfABranch) {
    ASSERT_EQ(w.KamokuCount(), 9 - 1);
    QStringList keys;
    for (Integer i = 0; i < w.KamokuCount(); ++i) {
        const TKamokuRec e = w.KAMOKUREC(i);
        // Each key reads account/sub-account/department/flags, so "200/01/ /00" is sub-account 01
        // of account 200 with no department. A missing code is a single blank, not an empty
        // string. The two flag digits say whether the account has sub-accounts and departments:
        // "200/ / /10" has sub-accounts only.
        keys << e.KAMOKU.USERCODE + QLatin1Char('/') + e.HOJO.HCODE + QLatin1Char('/') + e.BUMON.BCODE +
                    QLatin1Char('/') + QString::number(e.HojoUmu) + QString::number(e.BumonUmu);
    }
    // Order matters as well as content: an account's own entry stands directly before its details.
    // The index values expected by the lookup test are positions in this list, so a new row in the
    // chart shifts them.
    EXPECT_EQ(keys, (QStringList{"100/ / /00", "200/ / /10", "200/01/ /00", "200/02/ /00", "300/ / /01",
                                 "300/ /10/00", "300/ /20/00", "A1/ / /00"}));

    const TKamokuRec cash = w.KAMOKUREC(0);
    EXPECT_EQ(cash.KAMOKU.KCODE, QStringLiteral("K100"));
    EXPECT_EQ(cash.KAMOKU.KNAME, QStringLiteral("現金"));
    EXPECT_EQ(cash.KAMOKU.GROUPM1, QStringLiteral("1110"));
    EXPECT_EQ(cash.KAMOKU.FUN_LCODE, 5);
    EXPECT_EQ(cash.KAMOKU.FUN_RCODE, 6);
    EXPECT_EQ(cash.KAMOKU.KEIHKUBU, QStringLiteral("1"));
    EXPECT_EQ(cash.KAMOKU.ZEIRITUKBN, 4);
    const TKamokuRec bankA = w.KAMOKUREC(2);
    EXPECT_EQ(bankA.KAMOKU.HOJOSW, QStringLiteral("○"));
    // In the array the sub-account part carries the internal code K200; the record filled by
    // GetKamokuRec holds the user code 200 in the same field.
    EXPECT_EQ(bankA.HOJO.KCODE, QStringLiteral("K200"));
    EXPECT_EQ(bankA.HOJO.HNAME, QStringLiteral("銀行A"));
    EXPECT_EQ(bankA.HOJO.REC, 7);
    EXPECT_EQ(bankA.HOJO.TAX_LCODE, 1);
    EXPECT_EQ(bankA.HOJO.TAX_RCODE, 2);
    EXPECT_EQ(bankA.HOJO.ZEIRITUKBN, 3);
    EXPECT_EQ(w.KAMOKUREC(5).BUMON.BNAME, QStringLiteral("営業部"));
    EXPECT_EQ(w.KCodeToUserCode(QStringLiteral("K300")), QStringLiteral("300"));
    // An unknown internal code gives an empty string, whereas a position outside the array raises
    // an exception.
    EXPECT_EQ(w.KCodeToUserCode(QStringLiteral("K999")), QString());
    // Eight entries occupy positions 0 to 7, so 8 is the first one past the end.
    EXPECT_THROW(w.KAMOKUREC(8), std::out_of_range);
    EXPECT_THROW(w.KAMOKUREC(-1), std::out_of_range);

    // Data older than 11.1.0 have no rate kinds.
    tr().StartTransaction();
    // Version 11.0 lies just below the 11.1 limit. The same entries that gave rate kinds 4 and 3
    // above must now give 0 after the reload.
    AccInf.DataVerMajor = 11;
    AccInf.DataVerMinor = 0;
    w.ExecuteKamokuList(QStringLiteral("01"));
    EXPECT_EQ(w.SCODE, QStringLiteral("01"));
    EXPECT_EQ(w.KAMOKUREC(0).KAMOKU.ZEIRITUKBN, 0);
    EXPECT_EQ(w.KAMOKUREC(2).HOJO.ZEIRITUKBN, 0);

    // A branch without accounts still counts as a successful load. It replaces the former entries
    // with an empty array, on which lookups simply find nothing.
    EXPECT_TRUE(w.GetKamokuArray(QStringLiteral("99")));
    EXPECT_EQ(w.KamokuCount(), 0);
    EXPECT_FALSE(w.FindKCODE(QStringLiteral("100")));
    EXPECT_EQ(w.NeedItem(QStringLiteral("100")), niNone);
    tr().Commit();
}

TEST_F(WriterTest, LookupsInTheArray) {
    struct Case {
        const char* what;
        std::function<bool()> find;
        bool found;
        Integer index;
    };
    const QString e; // empty argument
    // The last column is where the index stands afterwards, also on a miss: at the account's own
    // entry if the account exists, otherwise at 0. So an unknown department of 300 leaves 4.
    // FindKamoku trims its codes and finds " 01 ", but FindKamokuHCODE compares as given and
    // misses "02 ".
    const Case cases[] = {
        {"account", [&] { return w.FindKCODE(QStringLiteral("300")); }, true, 4},
        {"account by other letter case", [&] { return w.FindKCODE(QStringLiteral("a1")); }, true, 7},
        {"unknown account", [&] { return w.FindKCODE(QStringLiteral("999")); }, false, 0},
        {"sub-account", [&] { return w.FindKamokuHCODE(QStringLiteral("200"), QStringLiteral("02")); }, true, 3},
        {"sub-account untrimmed", [&] { return w.FindKamokuHCODE(QStringLiteral("200"), QStringLiteral("02 ")); }, false, 1},
        {"department", [&] { return w.FindKamokuBCODE(QStringLiteral("300"), QStringLiteral("20")); }, true, 6},
        {"own entry for no sub-account", [&] { return w.FindKamoku(QStringLiteral("200"), e, e); }, true, 1},
        {"sub-account, any department", [&] { return w.FindKamoku(QStringLiteral("200"), QStringLiteral(" 01 "), e); }, true, 2},
        {"that department only", [&] { return w.FindKamoku(QStringLiteral("300"), e, QStringLiteral("10")); }, true, 5},
        {"unknown department", [&] { return w.FindKamoku(QStringLiteral("300"), e, QStringLiteral("99")); }, false, 4},
        // The scan stays within the account: the next account's entries are not looked at.
        {"sub-account of another account", [&] { return w.FindKamoku(QStringLiteral("100"), QStringLiteral("01"), e); }, false, 0},
    };
    for (const Case& c : cases) {
        // A value no lookup yields, so a search that left the index untouched would show up
        // instead of passing on the previous case's result.
        w.KamokuIndex = -5;
        EXPECT_EQ(c.find(), c.found) << c.what;
        EXPECT_EQ(w.KamokuIndex, c.index) << c.what;
    }
    EXPECT_EQ(w.NeedItem(QStringLiteral("100")), niNone);
    EXPECT_EQ(w.NeedItem(QStringLiteral("200")), niHojo);
    EXPECT_EQ(w.NeedItem(QStringLiteral("300")), niBumon);
    EXPECT_EQ(w.NeedItem(QStringLiteral("999")), niNone);
}

TEST_F(WriterTest, OneEntryByQuery) {
    w.TransStart = true;
    // The arguments run branch, department, account, sub-account, unlike FindKamoku, which takes
    // account, sub-account, department.
    ASSERT_TRUE(w.GetKamokuRec(QStringLiteral("01"), QString(), QStringLiteral("200"), QStringLiteral("01")));
    const TBALANCE r = w.KMKREC();
    EXPECT_EQ(r.SISETU.SCODE, QStringLiteral("01"));
    EXPECT_EQ(r.SISETU.SNAME, QStringLiteral("本店"));
    EXPECT_EQ(r.KAMOKU.KCODE, QStringLiteral("K200"));
    EXPECT_EQ(r.KAMOKU.USERCODE, QStringLiteral("200"));
    EXPECT_EQ(r.KAMOKU.GROUPM1, QStringLiteral("1120"));
    EXPECT_EQ(r.HOJO.KCODE, QStringLiteral("200"));
    EXPECT_EQ(r.HOJO.HCODE, QStringLiteral("01"));
    EXPECT_EQ(r.HOJO.HNAME, QStringLiteral("銀行A"));
    EXPECT_EQ(r.HOJO.REC, 7);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(tr().Active());

    tr().StartTransaction();
    // Several departments and none asked for: the first row's name, the code left empty.
    ASSERT_TRUE(w.GetKamokuRec(QStringLiteral("01"), QString(), QStringLiteral("300"), QString()));
    EXPECT_EQ(w.KMKREC().HOJO.HCODE, QStringLiteral(" "));
    EXPECT_EQ(w.KMKREC().BUMON.BCODE, QString());
    EXPECT_EQ(w.KMKREC().KAMOKU.TAX_RCODE, 10);
    ASSERT_TRUE(w.GetKamokuRec(QStringLiteral("01"), QStringLiteral("20"), QStringLiteral("300"), QString()));
    EXPECT_EQ(w.KMKREC().BUMON.BNAME, QStringLiteral("製造部"));

    // A code longer than 6 characters is not looked for and leaves the entry as it was.
    EXPECT_FALSE(w.GetKamokuRec(QStringLiteral("01"), QString(), QStringLiteral("1234567"), QString()));
    EXPECT_EQ(w.KMKREC().BUMON.BNAME, QStringLiteral("製造部"));

    // Unlike the overlong code, a search that ran and found nothing does overwrite the record: it
    // keeps the codes asked for and empties the names. After a false answer the record therefore
    // can't be taken for the previous entry.
    EXPECT_FALSE(w.GetKamokuRec(QStringLiteral("02"), QString(), QStringLiteral("300"), QString()));
    EXPECT_EQ(w.KMKREC().KAMOKU.USERCODE, QStringLiteral("300"));
    EXPECT_EQ(w.KMKREC().SISETU.SCODE, QStringLiteral("02"));
    EXPECT_EQ(w.KMKREC().KAMOKU.KNAME, QString());
    tr().Commit();
}

TEST_F(WriterTest, StatusAndExistenceByQuery) {
    tr().StartTransaction();
    EXPECT_EQ(w.GetStatusHojoOrBumon(QStringLiteral("01"), QStringLiteral("200")), niHojo);
    // With an empty branch code the account's kind is still found.
    EXPECT_EQ(w.GetStatusHojoOrBumon(QString(), QStringLiteral("300")), niBumon);
    EXPECT_EQ(w.GetStatusHojoOrBumon(QStringLiteral("02"), QStringLiteral("100")), niNone);
    // The answer depends on the branch: 200 has sub-accounts in 01 but none in 02.
    EXPECT_EQ(w.GetStatusHojoOrBumon(QStringLiteral("02"), QStringLiteral("200")), niNone);

    EXPECT_TRUE(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral("01"), QString()));
    // A blank code stands for the account's own entry and does not count as a sub-account; the
    // same holds for departments below.
    EXPECT_FALSE(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral(" "), QString()));
    EXPECT_FALSE(w.IsHojo(QStringLiteral("02"), QStringLiteral("200"), QStringLiteral("01"), QString()));
    EXPECT_TRUE(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral("01"), QStringLiteral("(BCODE=' ')")));
    // The extra condition narrows the search. Sub-account 01 is held with a blank department, so
    // asking for department 10 excludes it.
    EXPECT_FALSE(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral("01"), QStringLiteral("(BCODE='10')")));
    // Only plain comparisons of codes pass into the statement.
    for (const char* unsafe : {"(BCODE='10') OR 1=1", "BCODE=' '; DELETE FROM SIWAKE", "BCODE IN (SELECT BCODE FROM BUMONMST)",
                               "(BCODE=' ') -- rest"})
        EXPECT_THROW(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral("01"), QString::fromUtf8(unsafe)),
                     std::invalid_argument)
            << unsafe;
    EXPECT_TRUE(w.IsBumon(QStringLiteral("01"), QStringLiteral("300"), QStringLiteral("10")));
    EXPECT_FALSE(w.IsBumon(QStringLiteral("01"), QStringLiteral("300"), QStringLiteral(" ")));
    EXPECT_FALSE(w.IsBumon(QStringLiteral("01"), QStringLiteral("100"), QStringLiteral("10")));
    tr().Commit();
}

TEST_F(WriterTest, IndividualCostList) {
    // The rows go in with 002 first, so finding 001 at position 0 shows that the list does not
    // follow insertion order.
    exec({"INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES ('2', '002', '工事B')",
          "INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME) VALUES ('1', '001', '工事A')"});
    w.TransStart = true;
    EXPECT_FALSE(w.GetKobetuGenkaList()); // not used by the data set
    // The flag is cleared even when the list is not used and the answer is false.
    EXPECT_FALSE(w.TransStart);
    EXPECT_EQ(w.KobetuGenkaCount(), 0);
    // While the list is empty, position 3 yields an empty record; once it has entries, a position
    // past the end raises, as with 2 below.
    EXPECT_EQ(w.KobetuGenkaRec(3).Key, QString());

    AccInf.KobetuGenka_Use = 1;
    w.TransStart = true;
    ASSERT_TRUE(w.GetKobetuGenkaList());
    EXPECT_FALSE(tr().Active());
    ASSERT_EQ(w.KobetuGenkaCount(), 2);
    EXPECT_EQ(w.KobetuGenkaRec(0).Key, QStringLiteral("001"));
    EXPECT_EQ(w.KobetuGenkaRec(1).Value, QStringLiteral("工事B"));
    EXPECT_TRUE(w.IsKobetuGenkaCode(QStringLiteral("002")));
    EXPECT_EQ(w.KobetuGenkaIndex(), 1);
    // The search key is the padded KOBETUCODESTR, so the plain KOBETUCODE "2" is not found.
    EXPECT_FALSE(w.IsKobetuGenkaCode(QStringLiteral("2")));
    // A miss puts the index back to 0, which is also the first entry's position, so only the
    // returned value tells the two apart.
    EXPECT_EQ(w.KobetuGenkaIndex(), 0);
    EXPECT_THROW(w.KobetuGenkaRec(2), std::out_of_range);
}

TEST_F(WriterTest, WithoutTransStartTheCallersTransactionStaysOpen) {
    tr().StartTransaction();
    w.TransStart = false;
    ASSERT_TRUE(w.GetKamokuArray(QStringLiteral("02")));
    EXPECT_EQ(w.KamokuCount(), 1);
    // This asks the database about branch 01 although the array now holds branch 02.
    EXPECT_TRUE(w.IsBumon(QStringLiteral("01"), QStringLiteral("300"), QStringLiteral("10")));
    EXPECT_TRUE(tr().Active());
    tr().Commit();
}

TEST_F(WriterTest, DatabaseErrorsAreLoggedWithTheOperationCommittedAndRaisedAgain) {
    // Without its table the list query must fail in the engine, which exercises the error path.
    exec(QStringLiteral("DROP TABLE KOBETU"));
    AccInf.KobetuGenka_Use = 1;
    w.TransStart = true;
    EXPECT_THROW(w.GetKobetuGenkaList(), platform::ibx::EIBError);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(tr().Active());
    EXPECT_TRUE(errorLog().contains(QStringLiteral("Error=TSiwakeWrite.GetKobetuGenkaList ["))) << errorLog().toStdString();

    // The existence tests leave the error to their caller without the handler.
    w.TransStart = true;
    // The condition has the form of a plain comparison, so it gets past the check that raises
    // invalid_argument and fails only in the engine.
    EXPECT_THROW(w.IsHojo(QStringLiteral("01"), QStringLiteral("200"), QStringLiteral("01"), QStringLiteral("DAC='x'")),
                 platform::ibx::EIBError);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(tr().Active());
    EXPECT_FALSE(errorLog().contains(QStringLiteral("TSiwakeWrite.IsHojo")));
}

} // namespace
