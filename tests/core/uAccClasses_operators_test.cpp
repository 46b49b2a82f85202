// The operator list: its writes across the definition and the company database in one
// transaction, the logged-on user list, and the backup and restore of the operator settings.
#include "DataModule_company_fixture.h"

#include "core/uAccClasses.h"
#include "platform/codec/codec.h"

using namespace dmtest;

namespace {

// Group 1: the administrator 10 (who runs the restores), 11 and the approver 12; a system
// operator 5; group 2: operator 13.
class OperatorListTest : public CompanyFixture {
protected:
    // The group and level of each row decide what later tests may see: code 13 lies in group 2,
    // code 5 is the system operator, and 12 alone has SHONIN and MYNUMBER_ADM set.
    void SetUp() override {
        CompanyFixture::SetUp();
        def({"INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD) VALUES(1,10,'管理者',9,'pw10')",
             "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,JIMUSHO) VALUES(1,11,'一般',3,'pw11',1)",
             "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,MYNUMBER_ADM,SHONIN) "
             "VALUES(1,12,'承認者',3,'secret12',1,1)",
             "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL) VALUES(1,5,'システム',9)",
             "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD) VALUES(2,13,'他グループ',3,'pw13')"});
        // A name with a quote and a line break must come back as written.
        defText(QStringLiteral("UPDATE OPERATOR SET OPNAME=:T WHERE GROUPID=1 AND OPCODE=11"), oddName());
    }
    // Holds a quote, a comma and a line break, the characters that have a meaning of their own in
    // a comma-separated file. A backup that failed to quote any of them would split the field or
    // the record.
    static QString oddName() { return QStringLiteral("一般\"太郎\",\r\n二行目"); }

    // One statement on the definition database with the text bound to :T.
    void defText(const QString& sql, const QString& text) {
        // The text is bound rather than put into the SQL, so its quotes and line break reach the
        // column without any escaping.
        TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
        dm->IBTransactionDEF.StartTransaction();
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("T")).setString(text);
        q.ExecQuery();
        q.Close();
        dm->IBTransactionDEF.Commit();
    }

    // Builds a record of group 1 whose name and password follow from the code: code 20 gives 担当20
    // and p20. The first branch becomes the default one; an empty branch list leaves the default
    // empty.
    TUserListRec user(Integer code, Integer level, QStringList branches) {
        TUserListRec r;
        r.GroupID = 1;
        r.CODE = code;
        r.NAME = QStringLiteral("担当%1").arg(code);
        r.Password = QStringLiteral("p%1").arg(code);
        r.Level = level;
        r.UseSiten = branches;
        r.DefSiten = branches.isEmpty() ? QString() : branches.first();
        return r;
    }
    // The key is the group times 10000 plus the code, so operator 20 of group 1 is 10020. Passing
    // the plain code would count nothing of this operator.
    int licences(Integer key) {
        return datValue(QStringLiteral("SELECT COUNT(*) FROM OPLICENSE WHERE OPCODE=%1").arg(key)).toInt();
    }
    // Takes the group and the plain code apart, unlike licences(), because OPERATOR stores them in
    // two columns.
    int operators(Integer group, Integer code) {
        return defValue(QStringLiteral("SELECT COUNT(*) FROM OPERATOR WHERE GROUPID=%1 AND OPCODE=%2").arg(group).arg(code)).toInt();
    }
};

TEST_F(OperatorListTest, LoadsTheGroupsOperators) {
    TUserList list;
    list.SetGroupID(1);
    list.SetTopItem(QStringLiteral("選択なし"));
    list.Execute();
    // The top item plus operators 10, 11 and 12. The system operator 5 and operator 13 of group 2
    // are left out.
    ASSERT_EQ(list.ItemCount(), 4);
    EXPECT_EQ(list.Item(0), QStringLiteral("選択なし"));
    EXPECT_EQ(list.Item(1), QStringLiteral("10:管理者"));
    // The top item takes index 0, so operator 12 is at index 3; its key is 1 * 10000 + 12.
    EXPECT_EQ(list.ItemOpCode(3), 10012);
    // An index past the end gives 0 instead of failing.
    EXPECT_EQ(list.ItemCode(99), 0);
    EXPECT_EQ(list.GetListIndex(12), 3);
    EXPECT_EQ(list.GetListIndex(5), -1); // system operators are never listed
    const TUserListRec info = list.GetUserInfo(12);
    EXPECT_EQ(info.LevelName, QStringLiteral("レベル3"));
    EXPECT_TRUE(info.MyNumberAdm);
    EXPECT_TRUE(info.SyouninsyaKbn);
    // An unknown code gives a record with code 0, yet the group of the list is still filled in.
    // Callers must test CODE, not GroupID, to learn whether the operator was found.
    EXPECT_EQ(list.GetUserInfo(77).CODE, 0);
    EXPECT_EQ(list.GetUserInfo(77).GroupID, 1);

    // The same list is executed again with other settings, and the earlier rows must not remain.
    // Without a top item and with approvers alone, operator 12 is the single row; the filter combo
    // form writes code and name quoted, with a tab between them.
    list.SetTopItem(QString());
    list.SetSyouninsya(true);
    list.SetUseFilterCombo(true);
    list.Execute();
    ASSERT_EQ(list.ItemCount(), 1);
    EXPECT_EQ(list.Item(0), QStringLiteral("\"12\"\t\"承認者\""));
    // Loading must not leave the list's own transaction open.
    EXPECT_FALSE(list.OwnTransaction().Active());
}

TEST_F(OperatorListTest, WritesTheOperatorAndTheLicencesInOneTransaction) {
    TUserList list;
    list.SetGroupID(1);
    list.Execute();

    // A limited operator: the operator row and the licences, committed together.
    ASSERT_TRUE(list.InsertUser(user(20, 3, {QStringLiteral("01"), QStringLiteral("02")})));
    // The operator row is in the definition database, while the licences and the default branch
    // are in the company database, so both sides are checked after each write.
    EXPECT_EQ(operators(1, 20), 1);
    // One licence row for each branch given, here 01 and 02.
    EXPECT_EQ(licences(10020), 2);
    EXPECT_EQ(datValue(QStringLiteral("SELECT SCODE FROM OPDEFSISETU WHERE OPCODE=10020")).toString(), QStringLiteral("01"));
    EXPECT_GE(list.GetListIndex(20), 0); // reloaded
    // Called for its effect on the list: the record fetched next must carry both branches and the
    // default one.
    list.GetSiyouSiten(20);
    const TUserListRec* r = list.Record(list.GetListIndex(20));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->UseSiten, (QStringList{QStringLiteral("01"), QStringLiteral("02")}));
    EXPECT_EQ(r->DefSiten, QStringLiteral("01"));
    EXPECT_FALSE(list.OwnTransaction().Active());

    // The company write fails: the operator row goes too.
    EXPECT_FALSE(list.InsertUser(user(21, 3, {QStringLiteral("01"), QStringLiteral("01")})));
    // Branch 01 is given twice, which is what makes the company write fail. Both counts must be 0,
    // so that no half-written operator is left in either database.
    EXPECT_EQ(operators(1, 21), 0);
    EXPECT_EQ(licences(10021), 0);
    // The two kinds of message box are added up because the test does not care which one is shown.
    // The count runs on through the test, and the last check relies on it still being 1.
    EXPECT_EQ(messages.boxes.size() + messages.simpleBoxes.size(), 1);
    EXPECT_FALSE(list.OwnTransaction().Active());

    // Accountants and top-level operators need no licences.
    ASSERT_TRUE(list.InsertUser(user(22, 9, {QStringLiteral("01")})));
    // Level 9 is the top level, so the branch given with the record is not written as a licence.
    EXPECT_EQ(licences(10022), 0);

    // A new code moves the licences to the new key.
    ASSERT_TRUE(list.UpdateUser(20, user(23, 3, {QStringLiteral("03")})));
    // The first argument is the old code and the record holds the new one. Nothing may stay under
    // key 10020, and 10023 has one licence because the new record names branch 03 alone.
    EXPECT_EQ(operators(1, 20), 0);
    EXPECT_EQ(licences(10020), 0);
    EXPECT_EQ(licences(10023), 1);

    // Deleting must clear three tables: the operator, its licences and its default branch. Rows
    // left under 10023 would pass to the next operator given code 23.
    ASSERT_TRUE(list.DeleteUser(23));
    EXPECT_EQ(operators(1, 23), 0);
    EXPECT_EQ(licences(10023), 0);
    EXPECT_EQ(datValue(QStringLiteral("SELECT COUNT(*) FROM OPDEFSISETU WHERE OPCODE=10023")).toInt(), 0);

    // Inside the caller's transaction a failure is left to the caller.
    list.OwnTransaction().StartTransaction();
    // The same repeated branch as for operator 21, but the transaction was begun outside
    // InsertUser.
    EXPECT_FALSE(list.InsertUser(user(24, 3, {QStringLiteral("01"), QStringLiteral("01")})));
    // InsertUser may not end a transaction it did not begin, as that would also end the caller's
    // other work. The caller sees false and rolls back.
    EXPECT_TRUE(list.OwnTransaction().Active());
    list.OwnTransaction().Rollback();
    // Still the one message from operator 21: in the caller's transaction the failure is reported
    // by the return value, without a box.
    EXPECT_EQ(messages.boxes.size() + messages.simpleBoxes.size(), 1);
}

// The rows cover the cases to be told apart: one operator on two computers, the same pair stored
// twice, the asking operator, and code 99, which has no row in OPERATOR.
TEST_F(OperatorListTest, LoggedOnUsersOnePerOperatorAndComputer) {
    def({"INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(10010,1,10,'PC-A')",
         "INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(10010,1,10,'PC-B')",
         "INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(10010,1,10,'PC-B')",
         "INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(10012,1,12,'PC-C')",
         "INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES(10099,1,99,'PC-D')"});
    TLoginUserListOnDef list;
    // The second argument is the key 10012, not the code 12. With false that operator is left out,
    // which leaves 10 on PC-A and 10 on PC-B; the repeated PC-B row is merged and 99 is not
    // listed.
    list.Execute(1, 10012, false);
    ASSERT_EQ(list.ItemCount(), 2);
    EXPECT_EQ(list.Item(0), QStringLiteral("10:管理者"));
    EXPECT_EQ(list.ItemPCName(0), QStringLiteral("PC-A"));
    EXPECT_EQ(list.ItemPCName(1), QStringLiteral("PC-B"));
    list.Execute(1, 10012, true);
    // With true the asking operator is listed too, so 2 becomes 3 and operator 12 stands last.
    EXPECT_EQ(list.ItemCount(), 3);
    EXPECT_EQ(list.GetListIndex(12), 2);
    // Index 3 is one past the end and gives 0.
    EXPECT_EQ(list.ItemGetterCode(3), 0);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    // Called through the base type, Execute without arguments and SetTransaction raise
    // EAbstractError instead of quietly giving an empty list.
    TLoginUserList& base = list;
    EXPECT_THROW(base.Execute(), EAbstractError);
    EXPECT_THROW(base.SetTransaction(), EAbstractError);
}

// Adds the other settings a backup carries to the operators: level names, the two job control
// tables and the display settings. Tests take a backup, change the database with alter() and
// compare what a restore brings back.
class OperatorBackupTest : public OperatorListTest {
protected:
    // Key 20011 belongs to group 2 and must stay out of group 1's file. The four JOBCONTROL2 rows
    // include one with an empty option and one with quotes, and two that differ in level and
    // SyoriType.
    void SetUp() override {
        OperatorListTest::SetUp();
        def({"UPDATE LEVELNAME SET NAME='経理\"担当\"' WHERE LEVELNO=3",
             "INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(3,2,211)",
             "INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(1,1,201)",
             "INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(3,'MqAoYosanKihonRule','SyoriType=1')",
             "INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(4,'MqAoYosanKihonRule','SyoriType=2')",
             "INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(3,'MqQMHokukuJigyo','')",
             "INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(3,'MqOther','A=\"b\"')",
             "INSERT INTO SYSDEF(OPCODE,FontName,FontSize,SSTR,RowHeaderColor) VALUES(10010,'Font10',10,'own',1)",
             "INSERT INTO SYSDEF(OPCODE,FontName,FontSize,NetColor2,RowHeaderColor) VALUES(10011,'Font11',11,77,2)",
             "INSERT INTO SYSDEF(OPCODE,FontName) VALUES(20011,'Other')"});
        // Puts the quote and the line break into a display setting as well, so that more than one
        // kind of record has to quote them.
        defText(QStringLiteral("UPDATE SYSDEF SET SSTR=:T WHERE OPCODE=10011"), oddName());
        file = tmp.file(QStringLiteral("operators.txt"));
    }

    // Everything the restore is to bring back, changed or removed.
    void alter() {
        // Operator 14 is new since the backup and has to vanish on restore, while 11 and 12 have
        // to return. Operator 10 is renamed so that a test can tell a kept row from a restored
        // one.
        def({"UPDATE LEVELNAME SET NAME='変更' WHERE LEVELNO=3", "DELETE FROM JOBCONTROL", "DELETE FROM JOBCONTROL2",
             "DELETE FROM OPERATOR WHERE GROUPID=1 AND OPCODE IN (11,12)",
             "INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL) VALUES(1,14,'新人',3)",
             "UPDATE OPERATOR SET OPNAME='管理者改' WHERE GROUPID=1 AND OPCODE=10",
             "UPDATE SYSDEF SET FontName='Changed' WHERE OPCODE=10010", "DELETE FROM SYSDEF WHERE OPCODE=10011"});
    }

    // The path within the test's temporary directory; nothing exists there until a test writes it.
    QString file;
};

TEST_F(OperatorBackupTest, BackupWritesTheKindsInOrderWithoutClearPasswords) {
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(file));
    const QByteArray bytes = coretest::fileBytes(file);
    // The UTF-8 signature tells a current file from an older one, which has none and is in code
    // page 932. Its three bytes are skipped below before the text is compared.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Both passwords are stored in clear in OPERATOR, so their bytes would show up here if the
    // backup copied the column unchanged.
    EXPECT_FALSE(bytes.contains("secret12"));
    EXPECT_FALSE(bytes.contains("pw11"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
    // Quotes inside a field are doubled, and the field is then quoted as a whole. The line breaks
    // in the search text make sure that the entire record matches, not just a part of it.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n1,3,\"経理\"\"担当\"\"\"\r\n")));
    // The level 3 row was inserted first, yet level 1 comes first in the file: the order comes
    // from the values, not from the inserts.
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n2,1,1,201\r\n2,3,2,211\r\n")));

    // The kinds of the records in file order (a record may hold a line break inside quotes).
    QStringList kinds;
    // A doubled quote flips this twice and leaves it as it was, so the scan needs no special case
    // for it.
    bool inQuotes = false;
    QString field;
    bool first = true;
    for (QChar c : text) {
        if (c == QLatin1Char('"')) inQuotes = !inQuotes;
        // A line feed ends a record outside quotes alone. The one within the odd name is passed
        // over, or 二行目 would be taken for the start of a record.
        if (!inQuotes && c == QLatin1Char('\n')) { first = true; field.clear(); continue; }
        // The text before a record's first comma is its kind: 2,1,1,201 adds 2, and the rest of
        // the record is ignored.
        if (first && c == QLatin1Char(',')) { kinds << field; first = false; continue; }
        if (first && c != QLatin1Char('\r')) field += c;
    }
    // Kind 1 is a level name, 2 a JOBCONTROL row, 20 a JOBCONTROL2 row, 3 an operator and 4 a
    // display setting. System operator 5 is not written, which is why there are four records of
    // kind 3 and not five.
    QStringList expected;
    for (int i = 0; i < 9; ++i) expected << QStringLiteral("1");
    expected << QStringLiteral("2") << QStringLiteral("2");
    for (int i = 0; i < 4; ++i) expected << QStringLiteral("20");
    for (int i = 0; i < 4; ++i) expected << QStringLiteral("3"); // codes 10, 11, 12 and 13 of group 2
    expected << QStringLiteral("4") << QStringLiteral("4");     // this group's settings only
    EXPECT_EQ(kinds, expected);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
    EXPECT_FALSE(list.OwnTransaction().Active());

    // A file that cannot be written is reported.
    EXPECT_FALSE(list.BackupRecored(tmp.file(QStringLiteral("missing/operators.txt"))));
    // The directory named missing does not exist, so the backup returns false and shows one
    // message instead of throwing.
    EXPECT_EQ(messages.boxes.size() + messages.simpleBoxes.size(), 1);
}

TEST_F(OperatorBackupTest, TheFileIsPrivateAndAFailedWriteKeepsThePreviousOne) {
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(file));
    // The owner's read and write bits are masked out, and whatever remains would be access for
    // others or the right to execute.
    EXPECT_EQ(QFileInfo(file).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions()) << "the file holds passwords";
    const QByteArray previous = coretest::fileBytes(file);
    // The added operator makes the new content differ from the old, so equal bytes afterwards
    // prove that the old file was kept.
    def({"INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL) VALUES(1,15,'追加',3)"});
    // The transaction is begun and ended outside the limit: the engine writes its pages then.
    list.OwnTransaction().StartTransaction();
    {
        // Half the size of the earlier file is too little for the new one, so the write breaks off
        // midway. The limit ends with this block.
        const testsupport::FileSizeLimit full(previous.size() / 2);
        EXPECT_FALSE(list.BackupRecored(file));
    }
    list.OwnTransaction().Commit();
    EXPECT_EQ(coretest::fileBytes(file), previous);
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("operators.txt"))) << messages.lastText().toStdString();
    // Hidden files are listed too, so that a temporary file left behind by the failed write would
    // be found.
    EXPECT_EQ(QDir(tmp.path()).entryList({QStringLiteral("*operators*")}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("operators.txt")});
}

TEST_F(OperatorBackupTest, RestoreBringsBackTheSettingsAndKeepsTheRunningOperator) {
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(file));
    alter();
    // A marker in the running program's settings: if it is still there after the restore, the
    // file's line was not applied.
    SysDef.FontName = QStringLiteral("running");

    // The second argument is the code of the running operator, whose row and settings are treated
    // differently from the others.
    ASSERT_TRUE(list.RestoreRecored(file, 10));
    EXPECT_EQ(defValue(QStringLiteral("SELECT NAME FROM LEVELNAME WHERE LEVELNO=3")).toString(), QStringLiteral("経理\"担当\""));
    EXPECT_EQ(defValue(QStringLiteral("SELECT COUNT(*) FROM JOBCONTROL")).toInt(), 2);
    // The backup holds four such rows and three come back. MqQMHokukuJigyo is dropped,
    // MqAoYosanKihonRule with SyoriType=1 returns as MqHensaiYoteihyo, and the level 4 row with
    // SyoriType=2 keeps its name.
    EXPECT_EQ(defValue(QStringLiteral("SELECT LIST(PROC_ID || '/' || PROC_OPTION, ';') FROM "
                                      "(SELECT PROC_ID, PROC_OPTION FROM JOBCONTROL2 ORDER BY LEVELNO, PROC_ID)")).toString(),
              QStringLiteral("MqHensaiYoteihyo/SyoriType=1;MqOther/A=\"b\";MqAoYosanKihonRule/SyoriType=2"));

    // Operators: the running one keeps their row; the others come back, group 2's into group 1.
    EXPECT_EQ(defValue(QStringLiteral("SELECT OPNAME FROM OPERATOR WHERE GROUPID=1 AND OPCODE=10")).toString(), QStringLiteral("管理者改"));
    EXPECT_EQ(defValue(QStringLiteral("SELECT OPNAME FROM OPERATOR WHERE GROUPID=1 AND OPCODE=11")).toString(), oddName());
    // The password is encoded in the file and must be in clear again in the table.
    EXPECT_EQ(defValue(QStringLiteral("SELECT PASWORD FROM OPERATOR WHERE GROUPID=1 AND OPCODE=12")).toString(), QStringLiteral("secret12"));
    // Both flags in one number: 1 + 10 * 1 = 11. A lost flag would give 1 or 10.
    EXPECT_EQ(defValue(QStringLiteral("SELECT MYNUMBER_ADM + 10 * SHONIN FROM OPERATOR WHERE GROUPID=1 AND OPCODE=12")).toInt(), 11);
    EXPECT_EQ(defValue(QStringLiteral("SELECT JIMUSHO FROM OPERATOR WHERE GROUPID=1 AND OPCODE=11")).toInt(), 1);
    EXPECT_EQ(operators(1, 13), 1);
    EXPECT_EQ(operators(2, 13), 1);
    // Operator 14 is not in the file and is removed. Operator 5 is not in it either but must
    // survive, so the removal has to spare system operators.
    EXPECT_EQ(operators(1, 14), 0);
    EXPECT_EQ(operators(1, 5), 1);

    // Display settings: the running operator's from the file go into SysDef, not the database.
    EXPECT_EQ(defValue(QStringLiteral("SELECT FontName FROM SYSDEF WHERE OPCODE=10010")).toString(), QStringLiteral("Changed"));
    EXPECT_EQ(SysDef.FontName, QStringLiteral("Font10"));
    EXPECT_EQ(SysDef.FontSize, 10);
    EXPECT_EQ(SysDef.SSTR, QStringLiteral("own"));
    EXPECT_EQ(SysDef.RowHeaderColor, 1);
    EXPECT_EQ(defValue(QStringLiteral("SELECT SSTR FROM SYSDEF WHERE OPCODE=10011")).toString(), oddName());
    EXPECT_EQ(defValue(QStringLiteral("SELECT NetColor2 FROM SYSDEF WHERE OPCODE=10011")).toInt(), 77);
    // Another group's settings are neither in the file nor cleared by the restore.
    EXPECT_EQ(defValue(QStringLiteral("SELECT FontName FROM SYSDEF WHERE OPCODE=20011")).toString(), QStringLiteral("Other"));
    EXPECT_FALSE(list.OwnTransaction().Active());
    EXPECT_TRUE(messages.boxes.isEmpty() && messages.simpleBoxes.isEmpty());
}

TEST_F(OperatorBackupTest, GroupZeroTouchesNoOtherGroup) {
    TUserList list;
    list.SetGroupID(1);
    ASSERT_TRUE(list.BackupRecored(file));
    TUserList zero;
    zero.SetGroupID(0);
    ASSERT_TRUE(zero.RestoreRecored(file, 10));
    // Keys of group 0 are the bare codes, so clearing its settings must not reach the keys of
    // groups 1 and 2.
    EXPECT_EQ(defValue(QStringLiteral("SELECT COUNT(*) FROM SYSDEF WHERE OPCODE IN (10010,10011,20011)")).toInt(), 3);
    // The file's key 10011 is moved to the restoring group: 0 * 10000 + 11 = 11.
    EXPECT_EQ(defValue(QStringLiteral("SELECT COUNT(*) FROM SYSDEF WHERE OPCODE=11")).toInt(), 1);
    EXPECT_EQ(SysDef.FontName, QStringLiteral("Font10")); // key 10010 is operator 10's line
    EXPECT_EQ(operators(0, 12), 1);
    EXPECT_EQ(operators(1, 12), 1);
}

TEST_F(OperatorBackupTest, OlderFilesRestoreAndBadFilesChangeNothing) {
    TUserList list;
    list.SetGroupID(1);
    // An older program's file: no signature (code page 932), passwords in clear, no My Number
    // flags, settings lines without the row header colour; other kinds and empty lines are
    // passed over.
    QString old = QStringLiteral("1,3,\"旧レベル\"\r\n\r\n9,1,2\r\n3,1,15,\"旧担当\",3,\"clearpw\",\"\",0,1,0\r\n4,10015,\"F\"");
    // Each number equals its position in the line, counted from 0, so a value read from the wrong
    // field shows at once. Reserve5 must therefore be 37.
    for (int i = 3; i <= 37; ++i) old += QStringLiteral(",%1").arg(i);
    old += QStringLiteral(",\"s\"\r\n");
    coretest::writeBytes(file, platform::codec::toCp932(old));
    ASSERT_TRUE(list.RestoreRecored(file, 10));
    EXPECT_EQ(defValue(QStringLiteral("SELECT NAME FROM LEVELNAME WHERE LEVELNO=3")).toString(), QStringLiteral("旧レベル"));
    // A password from an older file is taken as it stands, without decoding.
    EXPECT_EQ(defValue(QStringLiteral("SELECT PASWORD FROM OPERATOR WHERE GROUPID=1 AND OPCODE=15")).toString(), QStringLiteral("clearpw"));
    EXPECT_EQ(defValue(QStringLiteral("SELECT OKINIIRI FROM OPERATOR WHERE GROUPID=1 AND OPCODE=15")).toInt(), 1);
    // The line has no row header colour, so the default colour is stored instead.
    EXPECT_EQ(defValue(QStringLiteral("SELECT RowHeaderColor FROM SYSDEF WHERE OPCODE=10015")).toInt(), 0xDBDBDB);
    EXPECT_EQ(defValue(QStringLiteral("SELECT Reserve5 FROM SYSDEF WHERE OPCODE=10015")).toInt(), 37);

    // A field that must be a number and is not: nothing of the file is applied.
    coretest::writeBytes(file, QByteArray("\xEF\xBB\xBF" "1,3,\"x\"\r\n2,1,x,3\r\n"));
    // The valid level name comes before the bad line, so the old name below proves that earlier
    // lines are undone too. Operator 15 must also survive, although this file lists no operators.
    EXPECT_FALSE(list.RestoreRecored(file, 10));
    EXPECT_EQ(defValue(QStringLiteral("SELECT NAME FROM LEVELNAME WHERE LEVELNO=3")).toString(), QStringLiteral("旧レベル"));
    EXPECT_EQ(operators(1, 15), 1);
    EXPECT_EQ(messages.boxes.size() + messages.simpleBoxes.size(), 1);
    EXPECT_FALSE(list.OwnTransaction().Active());

    // A password that does not decode (altered, or encoded with another key) is no password.
    coretest::writeBytes(file, QByteArray("\xEF\xBB\xBF" "3,1,16,\"x\",3,\"bm90IG91cnM=\",\"\",0,0,0,0,0\r\n"));
    // This line has the signature and two more fields than the older one above, and its password
    // is not accepted as plain text. The restore is refused as a whole and operator 16 is not
    // created.
    EXPECT_FALSE(list.RestoreRecored(file, 10));
    EXPECT_EQ(operators(1, 16), 0);

    // A missing file raises an exception rather than returning false, so callers must be ready for
    // both.
    EXPECT_ANY_THROW(list.RestoreRecored(tmp.file(QStringLiteral("none.txt")), 10));
}

} // namespace
