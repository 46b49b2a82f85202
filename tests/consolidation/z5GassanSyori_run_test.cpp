// The consolidation run on a real parent and real children: the processing log and status, the
// checks' differences and the masters they add to the parent, the transfer of balances, budgets,
// individual costs and journals, the clearing of the parent, and a failing step that leaves the
// parent as it was.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "GassanTestSupport.h"
#include "consolidation/z5GassanSyori.h"

namespace {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using Kbn = TGassanDataCtl::TMqGassanKbn;
using gassantest::ExecOn;

// The chart both sides share: cash, a bank account with sub-account 01, sales, and an account the
// company keeps without balance rows; all in the company's own branch (SCODE blank).
const char* const kChart[] = {
    "INSERT INTO ACCDEF1 (REC, DATATYPE, SHOUGOU, KISHU, KIMATU, SIME, KAISINO, SITEN, BUMON) VALUES "
    "(1, 1, '株式会社テスト商事', DATE '2024-04-01', DATE '2025-03-31', 31, 4, 0, 0)",
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K100', '100', '現金', '1110', 1, 1)",
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K200', '200', '普通預金', '1120', 1, 1)",
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K300', '300', '売上高', '4110', 2, 1)",
    "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K900', '900', '予備', '8110', 1, 1)",
    "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K100', ' ', '')",
    "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K200', ' ', '')",
    "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K200', '01', '銀行A')",
    "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K300', ' ', '')",
    "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K100', ' ', ' ')",
    "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K200', ' ', ' ')",
    "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K200', '01', ' ')",
    "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K300', ' ', ' ')",
    "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', 'K300', ' ', ' ', 1)",
    "INSERT INTO KAMOKU_MS (SCODE, KCODE, HCODE, BCODE, MNUM) VALUES (' ', 'K300', ' ', ' ', 2)",
    "INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE) VALUES (1, ' ', 'K100', ' ', ' ')",
};

// The parent is the fixture's copied company database, seeded with kChart, and each child is a
// second database under the same temporary directory, seeded with the same chart. Since both sides
// start alike, a test states just the differences it is about. The controller gets no connection
// or settings from the tests, so the globals set here must describe the same company as the
// parent's tables.
class GassanTest : public journaltest::CompanyTest {
protected:
    // The base SetUp must run first: it replaces AccInf with an empty record and opens the parent
    // database. Values assigned before it would be lost, and exec would have no connection.
    void SetUp() override {
        CompanyTest::SetUp();
        // Each exec call commits in its own transaction, so the chart is in place for later
        // transactions and tr() stays inactive until the controller runs.
        for (const char* s : kChart) exec(QString::fromUtf8(s));
        // The same user and password that credentials() gave the parent's connection.
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        SysDef.AppVerMajor = 17;
        // The expected log texts shorten child folders to forms such as ~/child0. Those folders
        // lie directly in this directory, so the two have to stay in step.
        SysDef.APPDATA = dir_.path();
        AccInf.DATATYPE = 1;
        AccInf.DATATYPENAME = QStringLiteral("法人");
        // These values repeat the ACCDEF1 row of kChart. If one side changes alone, the parent's
        // globals and the children's tables disagree about the period, and tests that expect a run
        // without differences can fail.
        AccInf.KISHU = QDateToDateTime(QDate(2024, 4, 1));
        AccInf.KIMATU = QDateToDateTime(QDate(2025, 3, 31));
        AccInf.SIME = 31;
        AccInf.KAISINO = 4;
        // Created last, when the database and the globals are complete.
        ctl_ = std::make_unique<TGassanDataCtl>();
    }
    // Teardown runs in the reverse order of SetUp: the controller goes first, then the base class
    // destroys the data module and restores the globals.
    void TearDown() override {
        ctl_.reset();
        CompanyTest::TearDown();
    }

    // A child folder with a company database holding the shared chart and the given statements.
    QString child(const QString& AName, std::initializer_list<const char*> AStatements = {}) {
        // The folder name also appears in the log, so tests that compare the start entry depend on
        // the name passed here. Cases that loop use a new name each time to get a database of
        // their own.
        const QString path = folder(AName);
        // The chart goes in before the test's own statements, because most of these are updates of
        // chart rows and would otherwise match nothing.
        gassantest::MakeChildDatabase(path, [&](TIBDatabase& db) {
            for (const char* s : kChart) ExecOn(db, QString::fromUtf8(s));
            for (const char* s : AStatements) ExecOn(db, QString::fromUtf8(s));
        });
        return path;
    }

    // One currency column of the parent's single matching row, as text with four decimals.
    QString amount(const QString& ASql) {
        // A separate transaction sees committed data and not the pending changes of another one. A
        // figure read here has therefore really been committed by the run.
        TIBTransaction t(&db());
        t.StartTransaction();
        TIBSQL q(&db(), &t);
        q.SetSQL(ASql);
        q.ExecQuery();
        const QString v = q.Eof() ? QStringLiteral("<none>") : QString::number(q.Fields(0).AsCurrency() / 10000.0, 'f', 4);
        q.Close();
        t.Commit();
        return v;
    }
    // Reads like amount, but returns the first column as a string. Tests use it for names, counts
    // and lists that the query itself joins into one value.
    QString text(const QString& ASql) {
        TIBTransaction t(&db());
        t.StartTransaction();
        TIBSQL q(&db(), &t);
        q.SetSQL(ASql);
        q.ExecQuery();
        const QString v = q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
        q.Close();
        t.Commit();
        return v;
    }

    // "code:text" of each log entry.
    QStringList log() const {
        // The entry's ID is checked on the way, so every test that reads the log also verifies it.
        // This includes the test of a failed clearing, whose entry is expected to carry the same
        // ID as those of a run.
        QStringList lines;
        for (const TTevalonSyoriInfo& e : ctl_->GassanLog()) {
            EXPECT_EQ(e.ID, QStringLiteral("DataGassan"));
            lines << QString::number(e.StatusCode) + QLatin1Char(':') + e.Text;
        }
        return lines;
    }

    // Held by pointer so that its lifetime can start after the globals are set and end before the
    // database closes.
    std::unique_ptr<TGassanDataCtl> ctl_;
};

// The folder exists but holds no database. The start entry is still written with code 0, and the
// missing data then ends the run with -102 as the status.
TEST_F(GassanTest, FolderWithoutDatabaseLogsStartAndMissingFile) {
    const QString empty = folder(QStringLiteral("child0"));
    // Both kinds run on one controller. The comparison with exactly two entries also shows that a
    // run starts a new log and does not append to the previous one.
    for (Kbn kind : {TGassanDataCtl::mqgkDataGassan, TGassanDataCtl::mqgkDataCheck}) {
        EXPECT_FALSE(ctl_->DataGassan(QString(), QStringLiteral("分散1"), empty, kind));
        const QString verb = kind == TGassanDataCtl::mqgkDataCheck ? QStringLiteral("データ体系チェック") : QStringLiteral("データ合算");
        EXPECT_EQ(log(), (QStringList{QStringLiteral("0:『分散1』の%1を開始します。（~/child0）").arg(verb),
                                      QStringLiteral("-102:指定された分散データパスに会計データがありませんでした。（~/child0）")}));
        EXPECT_EQ(ctl_->GassanStatus(), -102);
    }
}

// The child holds an opening balance of 500, so a transfer would be visible. The check has to
// succeed with status 1 while the parent's balance stays at 0.0000 and no transaction remains
// open.
TEST_F(GassanTest, CleanChildCheckOnlyTransfersNothing) {
    const QString c = child(QStringLiteral("001"), {"UPDATE KAMOKU_SZ SET KISHU_KOMI=500 WHERE KCODE='K100'"});
    EXPECT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散1"), c, TGassanDataCtl::mqgkDataCheck));
    EXPECT_EQ(log(), (QStringList{QStringLiteral("0:『分散1』のデータ体系チェックを開始します。（~/001）"),
                                  QStringLiteral("1:『分散1』のデータ体系チェックは正常に行われました。")}));
    EXPECT_EQ(ctl_->GassanStatus(), 1);
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("0.0000"));
    EXPECT_FALSE(tr().Active());
}

// Each difference of the child becomes its own error entry; the run closes with -110 and the
// status stays at the first error's code.
TEST_F(GassanTest, EachDifferenceBecomesAnEntry) {
    // The entries field lists just the differences; the start and closing entries are added in the
    // loop. The child field is a mere view of its statements. Their arrays live as long as the
    // cases table because Case is an aggregate initialised with braces. A constructor taking the
    // list would leave the view dangling.
    struct Case {
        const char* name;
        std::initializer_list<const char*> child;
        QStringList entries;
    };
    // Version 5.2.0 lies below both limits, 6.0.0 and 10.0.4, and gives two entries, while 10.0.3
    // misses just the second. Several differences in ACCDEF1 are all reported in one run, with the
    // parent's value on the left. An account unknown to the parent fails two checks,
    // classification and debit or credit side, whereas K100 with a changed DAC fails the second
    // alone.
    const Case cases[] = {
        {"old version", {"UPDATE ACCVERSION SET MAJOR=5, MINOR1=2, MINOR2=0"},
         {QStringLiteral("-100:データバージョンがVer6.0.0に達していません。"), QStringLiteral("-100:データバージョンがVer10.0.4に達していません。")}},
        {"version 10.0.3", {"UPDATE ACCVERSION SET MAJOR=10, MINOR1=0, MINOR2=3"},
         {QStringLiteral("-100:データバージョンがVer10.0.4に達していません。")}},
        {"period start and closing day",
         {"UPDATE ACCDEF1 SET KISHU=DATE '2024-05-01', SIME=20"},
         {QStringLiteral("-110:会計期間（期首）に違いがありました。（2024/04/01≠2024/05/01）"),
          QStringLiteral("-110:締日に違いがありました。（31日≠20日）")}},
        {"kind, start month, departments",
         {"UPDATE ACCDEF1 SET DATATYPE=2, KAISINO=1, BUMON=2"},
         {QStringLiteral("-110:データ区分に違いがありました。（法人≠個人）"), QStringLiteral("-110:開始月に違いがありました。（4≠1）"),
          QStringLiteral("-110:部門管理区分に違いがありました。（使用しない≠全科目）")}},
        {"individual costs",
         {"INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '個別原価使用区分', '整数', '1')"},
         {QStringLiteral("-110:工事管理区分に違いがありました。")}},
        {"account missing in the parent",
         {"INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K700', '700', '雑費', '7110', 1, 1)"},
         {QStringLiteral("-110:合算データに科目コードが登録されていないか、科目分類に違いがありました。（700: 雑費）"),
          QStringLiteral("-110:科目の貸借区分に違いがありました。（700: 雑費）")}},
        {"account on the other side", {"UPDATE KAMOKUMST SET DAC=2 WHERE KCODE='K100'"},
         {QStringLiteral("-110:科目の貸借区分に違いがありました。（100: 現金）")}},
        {"sub-account use", {"DELETE FROM KAMOKU_SZ WHERE KCODE='K200' AND HCODE='01'"},
         {QStringLiteral("-110:科目または補助の使用区分に違いがありました。（200: 普通預金）")}},
    };
    // The expected entry for individual costs, 工事管理区分, contains this alias.
    AccInf.KobetuGenkaAlias = QStringLiteral("工事");
    int n = 0;
    // All cases run against the same parent with the same controller. A case that left changes in
    // the parent's chart or settings could alter the logs of the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = child(QStringLiteral("c%1").arg(++n), c.child);
        EXPECT_FALSE(ctl_->DataGassan(QString(), QStringLiteral("分散"), path, TGassanDataCtl::mqgkDataGassan));
        // Uses n after child() has advanced it, so the first case expects the folder ~/c1.
        const QStringList expected = QStringList{QStringLiteral("0:『分散』のデータ合算を開始します。（~/c%1）").arg(n)} + c.entries +
                                     QStringList{QStringLiteral("-110:『分散』のデータ合算中にエラーが発生しました。")};
        EXPECT_EQ(log(), expected);
        // The code is the text before the first colon. For the version cases this gives -100
        // although the closing entry carries -110, which shows that the closing entry does not
        // replace the status.
        EXPECT_EQ(ctl_->GassanStatus(), c.entries.first().section(QLatin1Char(':'), 0, 0).toInt());
        EXPECT_FALSE(tr().Active());
    }
}

// A child that keeps branches must be alike in all of them: one business kind (medical data) and
// the same accounts with sub-accounts.
TEST_F(GassanTest, ChildBranchesMustAgree) {
    // The kind field decides which data type AccInf reports, and entry is the single difference
    // expected between the start and closing entries.
    struct Case {
        const char* name;
        TMqZaimuDataType kind;
        std::initializer_list<const char*> child;
        QString entry;
    };
    // In the first case K200 has a row for sub-account 01 in branch 01 and none in branch 02. In
    // the second both branches have that row, so just the business kinds 1 and 2 differ. The child
    // keeps branches while the parent does not, yet the log has no room for an entry about that.
    const Case cases[] = {
        {"sub-accounts in one branch only", mqztBasic,
         {"UPDATE ACCDEF1 SET SITEN=1", "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')",
          "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')",
          "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K200', '01', ' ')"},
         QStringLiteral("-110:分散データ内の支店ごとの補助使用区分が混在しています。（200: 普通預金）")},
        {"mixed business kinds", mqztTessivo,
         {"UPDATE ACCDEF1 SET SITEN=1", "INSERT INTO SISETUMST (SCODE, SNAME, QM_JIGYOU) VALUES ('01', '病院', 1)",
          "INSERT INTO SISETUMST (SCODE, SNAME, QM_JIGYOU) VALUES ('02', '老健', 2)",
          "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K200', '01', ' ')",
          "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K200', '01', ' ')"},
         QStringLiteral("-110:分散データ内の支店ごとの事業区分が混在しています。（例：「病院」と「老人保健」施設が混在）")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before the run. The fixture restores AccInf after the test, so the last kind
        // does not leak into other tests.
        AccInf.ZaimuDataType = c.kind;
        const QString path = child(QStringLiteral("b%1").arg(++n), c.child);
        EXPECT_FALSE(ctl_->DataGassan(QString(), QStringLiteral("分散"), path, TGassanDataCtl::mqgkDataCheck));
        const QStringList entries = log();
        // Start, difference and closing make three. The assertion has to stop the test here
        // because the next line reads index 1, which a shorter list might not have.
        ASSERT_EQ(entries.size(), 3) << entries.join('\n').toStdString();
        EXPECT_EQ(entries.at(1), c.entry);
    }
}

// Masters the child has and the parent lacks are added (also when the run only checks), and an
// account the branch does not use takes the child's name; they stay even when a check fails.
TEST_F(GassanTest, ChecksAddTheChildsMastersToTheParent) {
    // SIME=25 differs from the parent's 31 and makes this child fail the structure check. The
    // doubled quote is SQL escaping for the name 銀行'B, so copying the name also has to cope with a
    // quote.
    const QString c = child(QStringLiteral("001"),
                            {"INSERT INTO HOJOMST (KCODE, HCODE, HNAME, HKANA, REC, TAX_LCODE, TAX_RCODE, TAX_NUM, BPFLG) "
                             "VALUES ('K200', '02', '銀行''B', 'ギンコウ', 5, 11, 12, 2, 'B')",
                             "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K200', '02', ' ')",
                             "UPDATE KAMOKUMST SET KNAME='雑収入', KKANA='ザツ' WHERE KCODE='K900'",
                             "UPDATE ACCDEF1 SET SIME=25"});
    EXPECT_FALSE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataCheck));
    // The structure failure stops the checks before the accounts are looked at.
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM HOJOMST WHERE KCODE='K200' AND HCODE='02'")), QStringLiteral("0"));

    // The same masters without the changed closing day. This child passes, so its sub-account and
    // its account name are expected in the parent.
    const QString clean = child(QStringLiteral("002"),
                                {"INSERT INTO HOJOMST (KCODE, HCODE, HNAME, HKANA, REC, TAX_LCODE, TAX_RCODE, TAX_NUM, BPFLG) "
                                 "VALUES ('K200', '02', '銀行''B', 'ギンコウ', 5, 11, 12, 2, 'B')",
                                 "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K200', '02', ' ')",
                                 "UPDATE KAMOKUMST SET KNAME='雑収入', KKANA='ザツ' WHERE KCODE='K900'"});
    // Set before the second run so that the rows it adds or renames can be recognised by this
    // operator code.
    SysDef.OPCODE = 42;
    EXPECT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), clean, TGassanDataCtl::mqgkDataCheck)) << log().join('\n').toStdString();
    // In SQL a NULL operand makes the whole concatenation NULL. One column left unfilled in the
    // new row is thus enough to fail the comparison.
    EXPECT_EQ(text(QStringLiteral("SELECT HNAME || '/' || HKANA || '/' || REC || '/' || TAX_LCODE || '/' || TAX_RCODE || '/' || TAX_NUM "
                                  "|| '/' || BPFLG || '/' || OPCODE FROM HOJOMST WHERE KCODE='K200' AND HCODE='02'")),
              QStringLiteral("銀行'B/ギンコウ/5/11/12/2/B/42"));
    // Besides the master entry, the new sub-account needs a balance row in the parent's branch,
    // and exactly one.
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ WHERE SCODE=' ' AND KCODE='K200' AND HCODE='02'")), QStringLiteral("1"));
    // K900 has no KAMOKU_SZ row in the chart, which is what makes it an account the branch does
    // not use.
    EXPECT_EQ(text(QStringLiteral("SELECT KNAME || '/' || KKANA || '/' || USE || '/' || OPCODE FROM KAMOKUMST WHERE KCODE='K900'")),
              QStringLiteral("雑収入/ザツ/1/42"));
    // An account the branch uses keeps its own name.
    EXPECT_EQ(text(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='K100'")), QStringLiteral("現金"));
}

// Department 10 exists on both sides and must not be doubled. Department 20 exists in the child
// alone and is also the one assigned to the child's branch.
TEST_F(GassanTest, ChildDepartmentsJoinTheParent) {
    // The branch row with a blank code is needed because kChart has none, and the test later reads
    // BUMEX from it.
    exec({"UPDATE ACCDEF1 SET BUMON=2", "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')",
          "INSERT INTO SISETUMST (SCODE, SNAME) VALUES (' ', '全社')"});
    // Repeats the BUMON=2 just written to the parent's ACCDEF1; the child gets the same value, so
    // department management is no difference.
    AccInf.BUMON_KANRI = 2;
    // The child's branch code is an empty string, while the parent is queried with a blank.
    // Firebird pads strings for comparison, so the two count as equal.
    const QString c = child(QStringLiteral("001"), {"UPDATE ACCDEF1 SET BUMON=2", "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')",
                                                    "INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('20', '製造''部')",
                                                    "INSERT INTO SISETUBUM (SCODE, BCODE) VALUES ('', '20')"});
    EXPECT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataCheck)) << log().join('\n').toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT LIST(BCODE || ':' || BNAME, ',') FROM (SELECT BCODE, BNAME FROM BUMONMST ORDER BY BCODE)")),
              QStringLiteral("10:営業部,20:製造'部"));
    // The parent's branch had no departments: it now keeps them, with the child's.
    EXPECT_EQ(text(QStringLiteral("SELECT BUMEX FROM SISETUMST WHERE SCODE=' '")), QStringLiteral("1"));
    // Department 10 is missing here although both sides know it, because neither side assigned it
    // to the branch.
    EXPECT_EQ(text(QStringLiteral("SELECT LIST(BCODE) FROM SISETUBUM WHERE SCODE=' '")), QStringLiteral("20"));
}

// A sub-account the parent lacks gets balance rows for the departments its account has: with
// department management 1 only income-statement groups from 4000 on get department rows, whose
// ratios are 100 except for the common department 00.
TEST_F(GassanTest, NewSubAccountRowsFollowTheDepartmentRules) {
    // The parent executes the whole array and the child repeats it by index, so both have the same
    // accounts. Groups 3999 and 4000 lie on either side of the limit. Adding or moving an element
    // means adjusting the child's list too.
    const char* const accounts[] = {
        "UPDATE ACCDEF1 SET BUMON=1",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K39', '390', '前払', '3999', 1, 1)",
        "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K40', '400', '売上', '4000', 2, 1)",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K39', '01', 'A')",
        "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K40', '01', 'A')"};
    for (const char* s : accounts) exec(QString::fromUtf8(s));
    // The parent's accounts get rows without department, for 00 and for 10, as the pattern for the
    // new sub-account. Sub-account 01 has a row on both sides, so that the accounts agree in using
    // sub-accounts before 05 is added.
    for (const char* k : {"K39", "K40"}) {
        for (const char* b : {" ", "00", "10"})
            exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '%1', ' ', '%2')").arg(QLatin1String(k), QLatin1String(b)));
        exec(QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', '%1', '01', ' ')").arg(QLatin1String(k)));
    }
    AccInf.BUMON_KANRI = 1;
    const QString c = child(QStringLiteral("001"),
                            {accounts[0], accounts[1], accounts[2], accounts[3], accounts[4],
                             "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K39', '05', 'E')",
                             "INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K40', '05', 'E')",
                             "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K39', '01', ' ')",
                             "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K39', '05', ' ')",
                             "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K40', '01', ' ')",
                             "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES (' ', 'K40', '05', ' ')"});
    ASSERT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataCheck)) << log().join('\n').toStdString();
    // Lists the new sub-account's rows as department:HAIBUN01:HAIBUN16. The blank department is
    // trimmed to nothing, so its entry begins with the colon.
    const auto rows = [this](const char* AKcode) {
        return text(QStringLiteral("SELECT LIST(B, ',') FROM (SELECT TRIM(BCODE) || ':' || CAST(HAIBUN01 AS INTEGER) || ':' || "
                                   "CAST(HAIBUN16 AS INTEGER) AS B FROM KAMOKU_SZ WHERE KCODE='%1' AND HCODE='05' ORDER BY BCODE)")
                        .arg(QLatin1String(AKcode)));
    };
    // Group 3999 is below the limit: departments 00 and 10 of the account are not repeated, and
    // just the row without department is created.
    EXPECT_EQ(rows("K39"), QStringLiteral(":0:0"));
    // Group 4000 gets all three rows. Only department 10 has the ratio 100; the row without
    // department and the one for 00 stay at 0.
    EXPECT_EQ(rows("K40"), QStringLiteral(":0:0,00:0:0,10:100:100"));
}

// Two children added into a cleared parent: every figure is the sum of the children's.
TEST_F(GassanTest, ParentAfterTwoChildrenHoldsTheirSums) {
    // The parent starts with figures that no child contains. Any of them surviving the clearing
    // would spoil the sums below.
    exec({"UPDATE KAMOKU_SZ SET KISHU_KOMI=999, KISHU_NUKI=999, KAISIZAN=5, KAKOZAN=7",
          "UPDATE KAMOKU_MS SET BYOSAN=999, KAR_NUK=3", "UPDATE KAKOZAN SET KISHU=999, KOMIZAN_3=999, IKKATSU_16=9"});
    // Uses fractions down to the fourth decimal, so a sum that lost precision on the way would
    // differ.
    const QString c1 = child(QStringLiteral("001"),
                             {"UPDATE KAMOKU_SZ SET KISHU_KOMI=1000.1234, KISHU_NUKI=900.0001 WHERE KCODE='K100'",
                              "UPDATE KAMOKU_SZ SET KISHU_KOMI=50 WHERE KCODE='K200' AND HCODE='01'",
                              "UPDATE KAMOKU_MS SET BYOSAN=300.5 WHERE MNUM=1",
                              "UPDATE KAKOZAN SET KISHU=10, KOMIZAN_3=1.25, NUKIZAN_16=2, IKKATSU_16=3"});
    // The second child keeps cash in two branches; both go into the parent's one branch.
    const QString c2 = child(QStringLiteral("002"),
                             {"UPDATE KAMOKU_SZ SET KISHU_KOMI=2000.5, KISHU_NUKI=1800 WHERE KCODE='K100'",
                              "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KISHU_KOMI, KISHU_NUKI) VALUES ('02', 'K100', ' ', ' ', 0.0001, 1)",
                              "UPDATE KAMOKU_MS SET BYOSAN=200 WHERE MNUM=1", "UPDATE KAMOKU_MS SET BYOSAN=-40 WHERE MNUM=2",
                              "UPDATE KAKOZAN SET KISHU=20, KOMIZAN_3=0.75, NUKIZAN_16=5"});

    // Cleared once, before the first child. Clearing again between the two would drop the first
    // child's figures.
    ASSERT_TRUE(ctl_->DataGassanClear(QString(), TGassanDataCtl::mqgkDataGassan));
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("0.0000"));
    for (const QString& c : {c1, c2})
        ASSERT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan)) << log().join('\n').toStdString();

    // Cash is 1000.1234 + 2000.5 + 0.0001 = 3000.6235, the last part coming from the second
    // child's branch 02. KAISIZAN and KAR_NUK, which no child sets, must be back at zero. The 50
    // of sub-account 01 stays on its own row and is not added to the row of K200 without
    // sub-account.
    const struct {
        const char* sql;
        const char* expected;
    } figures[] = {
        {"SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'", "3000.6235"},
        {"SELECT KISHU_NUKI FROM KAMOKU_SZ WHERE KCODE='K100'", "2701.0001"},
        {"SELECT KAISIZAN FROM KAMOKU_SZ WHERE KCODE='K100'", "0.0000"},
        {"SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K200' AND HCODE='01'", "50.0000"},
        {"SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K200' AND HCODE=' '", "0.0000"},
        {"SELECT BYOSAN FROM KAMOKU_MS WHERE MNUM=1", "500.5000"},
        {"SELECT BYOSAN FROM KAMOKU_MS WHERE MNUM=2", "-40.0000"},
        {"SELECT KAR_NUK FROM KAMOKU_MS WHERE MNUM=1", "0.0000"},
        {"SELECT KISHU FROM KAKOZAN", "30.0000"},
        {"SELECT KOMIZAN_3 FROM KAKOZAN", "2.0000"},
        {"SELECT NUKIZAN_16 FROM KAKOZAN", "7.0000"},
        {"SELECT IKKATSU_16 FROM KAKOZAN", "3.0000"},
    };
    for (const auto& f : figures) EXPECT_EQ(amount(QString::fromUtf8(f.sql)), QString::fromUtf8(f.expected)) << f.sql;
    EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_SZ")), QStringLiteral("4")) << "no row is created for the second branch";
    EXPECT_EQ(ctl_->GassanStatus(), 1);
}

// The earlier-year value 999 has to survive both calls. Clearing would leave 0, and adding the
// child's 10 would give 1009. The opening balance of 4 still arrives.
TEST_F(GassanTest, CurrentPeriodRunLeavesEarlierYearsAlone) {
    exec({"UPDATE KAKOZAN SET KISHU=999"});
    const QString c = child(QStringLiteral("001"), {"UPDATE KAKOZAN SET KISHU=10", "UPDATE KAMOKU_SZ SET KISHU_KOMI=4 WHERE KCODE='K100'"});
    ASSERT_TRUE(ctl_->DataGassanClear(QString(), TGassanDataCtl::mqgkDataGassanTouki));
    ASSERT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassanTouki));
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU FROM KAKOZAN")), QStringLiteral("999.0000"));
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("4.0000"));
}

TEST_F(GassanTest, IndividualCostsAreAddedOnceAndTheirOpeningsSummed) {
    // Matches the ACCREG setting that both databases get below, so the use of individual costs is
    // no difference between them.
    AccInf.KobetuGenka_Use = 1;
    // The parent runs all four statements and the child repeats them by index, so both know item 1
    // and its K100 row before their values are made to differ.
    const char* const setup[] = {"INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '個別原価使用区分', '整数', '1')",
                                 "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '個別原価コード桁数', '整数', '0')",
                                 "INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME, KURIKOSIKUBUN) VALUES ('1', '001', '工事A', 0)",
                                 "INSERT INTO KOBETU_KAMOKU (KOBETUCODE, KCODE, KAISIZAN) VALUES ('1', 'K100', 0)"};
    for (const char* s : setup) exec(QString::fromUtf8(s));
    exec({"UPDATE KOBETU_KAMOKU SET KAISIZAN=7"});
    const QString c = child(QStringLiteral("001"),
                            {setup[0], setup[1], setup[2], setup[3], "UPDATE KOBETU SET KOBETUNAME='別名' WHERE KOBETUCODE='1'",
                             "INSERT INTO KOBETU (KOBETUCODE, KOBETUCODESTR, KOBETUNAME, KURIKOSIKUBUN) VALUES ('2', '002', '工事B', 1)",
                             "UPDATE KOBETU_KAMOKU SET KAISIZAN=12.5"});
    // Item 1 exists on both sides and keeps the parent's name 工事A despite the child's 別名, while
    // item 2 is taken over as the child has it.
    ASSERT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan)) << log().join('\n').toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT LIST(KOBETUCODE || ':' || KOBETUNAME || ':' || KURIKOSIKUBUN, ',') FROM "
                                  "(SELECT * FROM KOBETU ORDER BY KOBETUCODE)")),
              QStringLiteral("1:工事A:0,2:工事B:1"));
    // The parent is not cleared first, so its own 7 counts: 7 + 12.5 = 19.5.
    EXPECT_EQ(amount(QStringLiteral("SELECT KAISIZAN FROM KOBETU_KAMOKU")), QStringLiteral("19.5000"));
}

// Clearing one branch touches only that branch's rows and numbering; the whole data set resets
// all of them; the check-only kind changes nothing.
TEST_F(GassanTest, ClearingOneBranchOrAll) {
    // The amounts are compared as the text that amount() returns, the counts and generator values
    // as the text of text().
    struct Case {
        const char* name;
        QString branch;
        Kbn kind;
        const char* cash01;   // KISHU_KOMI of cash in branch 01 afterwards
        const char* cash02;
        const char* kakozan02;
        const char* journals; // SIWAKE rows left
        const char* gen01;
        const char* gen02;
    };
    // Starting values are 5 and 6 for cash, 9 for the earlier year, one journal per branch and 7
    // for both generators. Clearing branch 02 leaves 5, one journal and 7 for branch 01. The
    // current-period kind differs from the full one just in keeping the earlier year's 9.
    const Case cases[] = {
        {"whole data set", QString(), TGassanDataCtl::mqgkDataGassan, "0.0000", "0.0000", "0.0000", "0", "0", "0"},
        {"branch 02", QStringLiteral("02"), TGassanDataCtl::mqgkDataGassan, "5.0000", "0.0000", "0.0000", "1", "7", "0"},
        {"branch 02, current period", QStringLiteral("02"), TGassanDataCtl::mqgkDataGassanTouki, "5.0000", "0.0000", "9.0000", "1", "7", "0"},
        {"check only", QString(), TGassanDataCtl::mqgkDataCheck, "5.0000", "6.0000", "9.0000", "2", "7", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the whole starting state for each case, since the previous one has changed it.
        // The generators must be set explicitly because deleting journals does not reset them.
        exec({"DELETE FROM KAMOKU_SZ", "DELETE FROM KAKOZAN", "DELETE FROM SIWAKE",
              "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KISHU_KOMI) VALUES ('01', 'K100', ' ', ' ', 5)",
              "INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE, KISHU_KOMI) VALUES ('02', 'K100', ' ', ' ', 6)",
              "INSERT INTO KAKOZAN (NENDO, SCODE, KCODE, HCODE, BCODE, KISHU) VALUES (1, '02', 'K100', ' ', ' ', 9)",
              "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, SCODE) VALUES (1, 1, 1, '01')",
              "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, SCODE) VALUES (2, 2, 1, '02')",
              "UPDATE ACCDEF1 SET KANSA_LOCK=1", "SET GENERATOR SIWAKE01_GEN TO 7", "SET GENERATOR SIWAKE02_GEN TO 7"});
        // The lock is kept in the table and in the global record. Both start at 1 so that the test
        // can see both being reset.
        AccInf.KANSA_LOCK = 1;
        EXPECT_TRUE(ctl_->DataGassanClear(c.branch, c.kind));
        EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE SCODE='01'")), QString::fromLatin1(c.cash01));
        EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE SCODE='02'")), QString::fromLatin1(c.cash02));
        EXPECT_EQ(amount(QStringLiteral("SELECT KISHU FROM KAKOZAN WHERE SCODE='02'")), QString::fromLatin1(c.kakozan02));
        EXPECT_EQ(text(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QString::fromLatin1(c.journals));
        // GEN_ID with a step of 0 reads the generator without advancing it, and RDB$DATABASE
        // supplies exactly one row.
        EXPECT_EQ(text(QStringLiteral("SELECT GEN_ID(SIWAKE01_GEN, 0) FROM RDB$DATABASE")), QString::fromLatin1(c.gen01));
        EXPECT_EQ(text(QStringLiteral("SELECT GEN_ID(SIWAKE02_GEN, 0) FROM RDB$DATABASE")), QString::fromLatin1(c.gen02));
        // The lock belongs to the company and not to a branch: clearing branch 02 alone already
        // releases it, while a check leaves it set.
        const bool cleared = c.kind != TGassanDataCtl::mqgkDataCheck;
        EXPECT_EQ(text(QStringLiteral("SELECT KANSA_LOCK FROM ACCDEF1")), cleared ? QStringLiteral("0") : QStringLiteral("1"));
        EXPECT_EQ(AccInf.KANSA_LOCK, cleared ? 0 : 1);
        EXPECT_FALSE(tr().Active());
    }
}

// A branch code that names no journal numbering fails the clearing as a whole: the -101 entry is
// logged, the error reaches the caller and nothing of the parent is cleared.
TEST_F(GassanTest, FailedClearingChangesNothing) {
    exec({"UPDATE KAMOKU_SZ SET KISHU_KOMI=5"});
    EXPECT_ANY_THROW(ctl_->DataGassanClear(QStringLiteral("0'2"), TGassanDataCtl::mqgkDataGassan));
    // Guards the next line, since last() must not be called on an empty list.
    ASSERT_FALSE(ctl_->GassanLog().isEmpty());
    EXPECT_EQ(log().last(), QStringLiteral("-101:会計データのクリア処理に失敗しました。"));
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("5.0000"));
}

// A transfer step that fails half-way: the rows it had already added and the masters the checks
// took over are rolled back with the parent's transaction; the error reaches the caller.
TEST_F(GassanTest, FailingStepRollsTheParentBack) {
    // Two parent accounts share the user code 300, so the sales row cannot find its account.
    exec({"INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM0, DAC, USE) VALUES ('K301', '300', '売上高2', '4110', 2, 1)"});
    // Cash and sales both carry an amount. Cash can be matched by its user code, sales cannot, and
    // the new name for K900 gives the checks a master to take over.
    const QString c = child(QStringLiteral("001"),
                            {"UPDATE KAMOKU_SZ SET KISHU_KOMI=10 WHERE KCODE IN ('K100', 'K300')",
                             "UPDATE KAMOKUMST SET KNAME='雑収入' WHERE KCODE='K900'"});
    // Differences found by the checks make DataGassan return false, but a database error in a
    // transfer step is thrown to the caller.
    EXPECT_THROW(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan), platform::ibx::EIBError);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("0.0000"));
    // Back to the chart's name, although the child's 雑収入 would have been taken over by a run that
    // succeeded.
    EXPECT_EQ(text(QStringLiteral("SELECT KNAME FROM KAMOKUMST WHERE KCODE='K900'")), QStringLiteral("予備"));
    // The next run starts afresh on the child.
    exec({"DELETE FROM KAMOKUMST WHERE KCODE='K301'"});
    // Uses the same controller and the same child folder, so the failed run must have released
    // both. The balance is then 10.0000; a remnant of the first attempt would make it 20.0000.
    EXPECT_TRUE(ctl_->DataGassan(QString(), QStringLiteral("分散"), c, TGassanDataCtl::mqgkDataGassan)) << log().join('\n').toStdString();
    EXPECT_EQ(amount(QStringLiteral("SELECT KISHU_KOMI FROM KAMOKU_SZ WHERE KCODE='K100'")), QStringLiteral("10.0000"));
}

} // namespace
