// The My Number handler: check digits, display forms, the password prompt, taking the number out
// of a company database and putting it back, and the access log.
#include "DataModuleFixture.h"

#include "core/uAccFunction2.h"
#include "core/z5ComMyNumber.h"

using namespace dmtest;

namespace {

// Building a company database from the schema takes long: the binary builds one and every test
// works on copies of it.
QString myNumberCompanyTemplate() {
    // The static is initialised once, on the first call, and keeps its folder until the process
    // ends, so the template stays available for every later copy.
    static const std::unique_ptr<testsupport::TempDir> dir = [] {
        auto d = std::make_unique<testsupport::TempDir>();
        schema::createDatabase(testsupport::databaseName(d->file(QStringLiteral("vmacc2.fdb"))),
                               credentials(), schema::DatabaseKind::Company);
        return d;
    }();
    return dir->file(QStringLiteral("vmacc2.fdb"));
}

// Answers the input prompt from a list and records what it was asked.
struct PromptScript : IInputService {
    // Installs itself as the input service and remembers the one before. The destructor puts that
    // back, so the prompts are scripted just as long as the object lives.
    PromptScript() { old = SetInputService(this); }
    ~PromptScript() override { SetInputService(old); }
    Integer showInputDlg(TInputDlgRequest& r) override {
        // Recorded before the answer is written into the request, so InputText shows what the
        // prompt was opened with.
        requests << r;
        // Running out of answers counts as a cancel, which keeps a prompt that asks too often from
        // waiting for input.
        if (answers.isEmpty()) return mrCancel;
        r.InputText = answers.takeFirst();
        return r.InputText == QLatin1String("<cancel>") ? mrCancel : mrOk;
    }
    QList<TInputDlgRequest> requests;
    QStringList answers;
    IInputService* old = nullptr;
};

class MyNumberTest : public DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        // Fixed operator and machine data, because log entries copy them and the tests compare the
        // copies.
        SysDef.SERIAL = QStringLiteral("SN-0001");
        SysDef.OPCODE2 = 10;
        SysDef.OPNAME = QStringLiteral("管理者");
        SysDef.PCNAME = QStringLiteral("PC-01");
    }

    QString company(const QString& name) {
        const QString dir = folder(name);
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(QFile::copy(myNumberCompanyTemplate(), dir + QStringLiteral("/vmacc2.fdb")));
        return dir;
    }

    // Reads the stored text as it is, still encoded for the key and the number, from the company
    // database connected at that moment.
    QString setting(const QString& code) {
        return datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP='基本設定' AND ACODE='%1'")
                            .arg(code))
            .toString();
    }
    int logRows() { return datValue(QStringLiteral("SELECT COUNT(*) FROM MYNUMBER_LOG")).toInt(); }

    // A company whose number is in use, stored encoded as the settings store keeps it.
    QString companyWithNumber(const QString& name, const QString& shougou) {
        const QString dir = company(name);
        EXPECT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
        QString key, value;
        // The lengths 8 and 12 belong to the password and the number; the tests pass the same
        // lengths when they decode.
        EncodeStoredText(QStringLiteral("pass01"), QString(), 8, key);
        EncodeStoredText(QStringLiteral("123456789018"), QString(), 12, value);
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU) VALUES (1, '%1')").arg(shougou));
        execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                               "('基本設定', '＃USE', '整数', '1')"));
        execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                               "('基本設定', '＃KEY', '文字', '%1')").arg(key));
        execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                               "('基本設定', '＃VALUE', '文字', '%1')").arg(value));
        // Closed again, so that a test starts with no company open and can see whether an
        // operation connects and disconnects by itself.
        dm->fnAccDatDisConnected(dir, false, false, false);
        return dir;
    }
};

} // namespace

TEST(MyNumberDigits, CheckDigitsOfBothKinds) {
    struct Case {
        TMqMyNumber kind;
        const char* number;
        bool valid;
    };
    // For 123456789018 the first eleven digits, weighted from the right by 2 to 7 and then 2 to 6,
    // add up to 212; 212 mod 11 is 3, so the last digit must be 8. For 7000012050002 the digits
    // after the first, weighted 1 and 2 in turn from the right, give 11; 11 mod 9 is 2, and 9 - 2
    // = 7 is the leading digit.
    const Case cases[] = {
        {mqmnKojin, "123456789018", true},   // remainder 3: 11 - 3
        {mqmnKojin, "123456789012", false},  // wrong check digit
        {mqmnKojin, "000000000000", true},   // remainder 0 needs 0
        {mqmnKojin, "000000000400", true},   // remainder 1 needs 0
        {mqmnKojin, "000000000401", false},
        {mqmnKojin, "000000000094", true},   // remainder 7 needs 4
        {mqmnKojin, "000000000097", false},
        {mqmnHojin, "7000012050002", true},  // check digit first
        {mqmnHojin, "9111111111111", true},  // weighted sum a multiple of 9 needs 9
        {mqmnHojin, "0111111111111", false},
        {mqmnHojin, "123456789018", false},  // 12 digits are no Corporate Number
        {mqmnKojin, "7000012050002", false}, // nor 13 an Individual Number
        {mqmnKojin, "12345678901A", false},
        {mqmnHojin, "70000120500０2", false}, // a full-width digit is no digit
        {mqmnKojin, "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMyNumberIO::CheckMyNumberDigit(c.kind, QString::fromUtf8(c.number)), c.valid)
            << c.number;
}

TEST(MyNumberDigits, DisplayForms) {
    struct Case {
        const char* value;
        const char* format;
        const char* shown;
    };
    // The hyphen format groups 12 or 13 digits and leaves other lengths alone, while an empty
    // format strips hyphens. Masking stops at 20 characters: a value of 22 gives 20 asterisks and
    // two spaces, so the length is kept.
    const Case cases[] = {
        {"123456789018", "-", "1234-5678-9018"},
        {"7000012050002", "-", "7-0000-1205-0002"},
        {"12345", "-", "12345"},
        {"1234-5678-9018", "", "123456789018"},
        {"123456789018", "*", "************"},
        {"1234567890123456789012", "*", "********************  "},
        {"123456789018", "#", "123456789018"},
        {"", "*", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TMyNumberIO::FormatMyNumber(QString::fromUtf8(c.value), QString::fromUtf8(c.format)),
                  QString::fromUtf8(c.shown))
            << c.value << " " << c.format;
}

TEST_F(MyNumberTest, PasswordPromptOnlyForAdministratorsWithThreeTries) {
    PromptScript input;
    SysDef.OPMyNumberAdm = false;
    // Without the administrator flag the check passes with no prompt at all.
    EXPECT_TRUE(ConfirmMyNumberPassword(QStringLiteral("pass01")));
    SysDef.OPMyNumberAdm = true;
    // For an administrator an empty stored password fails at once, also without a prompt.
    EXPECT_FALSE(ConfirmMyNumberPassword(QString()));
    EXPECT_TRUE(input.requests.isEmpty());

    // The last answer has a full-width space before it and a normal one after it; both are ignored
    // in the comparison.
    input.answers = {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("　pass01 ")};
    EXPECT_TRUE(ConfirmMyNumberPassword(QStringLiteral("pass01")));
    ASSERT_EQ(input.requests.size(), 3);
    EXPECT_EQ(input.requests[0].WindowTitle, QStringLiteral("マイナンバー管理パスワードの確認"));
    EXPECT_EQ(input.requests[0].MainCaption, QStringLiteral("マイナンバー管理パスワードを入力して下さい。"));
    EXPECT_EQ(input.requests[0].InputType, 30);
    EXPECT_EQ(input.requests[0].InputMaxLength, 8);
    EXPECT_EQ(input.requests[0].InputImeMode, imDisable);
    // After a wrong answer the caption changes and turns red, and the rejected text is not offered
    // again.
    EXPECT_EQ(input.requests[2].MainCaption, QStringLiteral("正しいパスワードを入力して下さい。"));
    EXPECT_EQ(input.requests[2].MainCaptionColor, clRed);
    EXPECT_TRUE(input.requests[2].InputText.isEmpty());

    input.requests.clear();
    // The right password comes fourth and is never asked for, because the third failure ends the
    // check.
    input.answers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("pass01")};
    EXPECT_FALSE(ConfirmMyNumberPassword(QStringLiteral("pass01")));
    EXPECT_EQ(input.requests.size(), 3);

    input.requests.clear();
    // A cancel ends the check at once, with the tries left unused.
    input.answers = {QStringLiteral("<cancel>"), QStringLiteral("pass01")};
    EXPECT_FALSE(ConfirmMyNumberPassword(QStringLiteral("pass01")));
    EXPECT_EQ(input.requests.size(), 1);
}

TEST_F(MyNumberTest, LogCommentsFollowStateAndSender) {
    TMyNumberIO io;
    TMyNumberLogRec r;
    // Longer than the log keeps: 70 characters are cut to 60 for the host and 45 to 40 for the
    // process name.
    SysDef.PCNAME = QString(70, QLatin1Char('P'));
    io.InitLogRecord(r, mqlsDelete, QString(45, QLatin1Char('S')));
    EXPECT_EQ(r.Comment, QStringLiteral("マイナンバー情報が削除されました。"));
    EXPECT_EQ(r.OpCode, QStringLiteral("10"));
    EXPECT_EQ(r.SerialNo, QStringLiteral("SN-0001"));
    EXPECT_EQ(r.HostName.size(), 60);
    EXPECT_EQ(r.ProcName.size(), 40);
    // The time stamp stays 0 here, as the record is only prepared and not yet added to the log.
    EXPECT_EQ(r.Hizuke, 0);

    struct Case {
        TMqLogState state;
        const char* proc;
        const char* comment;
    };
    // The process name can change the verb: one that contains 送信 is described as sending and one
    // with 受信 as receiving, wherever the word stands in it. Otherwise the state decides, and
    // mqlsNone leaves ** where the action would be named.
    const Case cases[] = {
        {mqlsNone, "", "マイナンバー情報**されました。"},
        {mqlsHozon, "データ保存", "マイナンバー情報を含むデータが保存されました。"},
        {mqlsHozon, "共有データ送信", "マイナンバー情報を含むデータが送信されました。"},
        {mqlsFukugen, "受信", "マイナンバー情報を含むデータが受信されました。"},
        {mqlsHozonDelMyNumber, "送信", "マイナンバー情報を含めずにデータが送信されました。"},
        {mqlsHozonDelMyNumber, "保存", "マイナンバー情報を含めずにデータが保存されました。"},
        {mqlsInitPassword, "", "マイナンバー管理パスワードを既定値に設定しました。"},
        {mqlsUpdatePassword, "", "マイナンバー管理パスワードを変更しました。"},
    };
    for (const Case& c : cases) {
        io.InitLogRecord(r, c.state, QString::fromUtf8(c.proc));
        EXPECT_EQ(r.Comment, QString::fromUtf8(c.comment)) << c.proc;
    }
}

TEST_F(MyNumberTest, TakingTheNumberOutAndPuttingItBackLeavesOnlyTheLogItShould) {
    const QString dir = companyWithNumber(QStringLiteral("DATA/0001"), QStringLiteral("株式会社一"));
    TMyNumberIO io;
    // The file path names the database as well as its folder; the request may be in small letters.
    io.GetMyNumberInfo(QString(), dir + QStringLiteral("/vmacc2.fdb"), QStringLiteral("データ保存"),
                       QStringLiteral("mynumber_clear"));
    // The object keeps the decoded values after they have been removed from the database;
    // PasteMyNumber later writes back from them.
    EXPECT_EQ(io.MyNumberUseKbn(), 1);
    EXPECT_EQ(io.MyNumberPassword(), QStringLiteral("pass01"));
    EXPECT_EQ(io.MyNumber(), QStringLiteral("123456789018"));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected()); // connected only for the operation

    // The operation closed its own connection, so the test opens the company again to look at what
    // was stored.
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    EXPECT_EQ(setting(QStringLiteral("＃USE")), QStringLiteral("0"));
    EXPECT_TRUE(setting(QStringLiteral("＃KEY")).isEmpty());
    EXPECT_TRUE(setting(QStringLiteral("＃VALUE")).isEmpty());
    io.ExecuteLog(1);
    ASSERT_EQ(io.ItemCount(), 1);
    // Clearing the number has written one entry, with the process name handed to GetMyNumberInfo
    // and a time stamp filled in.
    const TMyNumberLogRec removal = io.Item(0);
    EXPECT_EQ(removal.State, mqlsDelete);
    EXPECT_EQ(removal.ProcName, QStringLiteral("データ保存"));
    EXPECT_EQ(removal.Comment, QStringLiteral("マイナンバー情報が削除されました。"));
    EXPECT_EQ(removal.SerialNo, QStringLiteral("SN-0001"));
    EXPECT_EQ(removal.HostName, QStringLiteral("PC-01"));
    EXPECT_GT(removal.Hizuke, 0);
    EXPECT_EQ(io.Item(1).State, mqlsNone); // beyond the list: an empty entry

    // Put back while the database is open: it stays open, the removal entry goes.
    ASSERT_TRUE(io.PasteMyNumber(QString(), dir));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(setting(QStringLiteral("＃USE")), QStringLiteral("1"));
    const QString value = setting(QStringLiteral("＃VALUE"));
    EXPECT_NE(value, QStringLiteral("123456789018")); // stored encoded, never in clear
    QString decoded;
    // Decoding with the same empty second argument and the same length as in the setup must give
    // the number back.
    DecodeStoredText(value, QString(), 12, decoded);
    EXPECT_EQ(decoded, QStringLiteral("123456789018"));
    DecodeStoredText(setting(QStringLiteral("＃KEY")), QString(), 8, decoded);
    EXPECT_EQ(decoded, QStringLiteral("pass01"));
    EXPECT_EQ(logRows(), 0);

    // Removing without a log; a second read without clearing changes nothing.
    ASSERT_TRUE(io.DeleteMyNumber(QString(), dir));
    EXPECT_EQ(setting(QStringLiteral("＃USE")), QStringLiteral("0"));
    EXPECT_TRUE(setting(QStringLiteral("＃VALUE")).isEmpty());
    EXPECT_EQ(logRows(), 0);
    // Without the clear request this is a pure read, but it replaces the values held in the
    // object: the number is gone from the database and is now gone here too.
    io.GetMyNumberInfo(QString(), dir, QString(), QString());
    EXPECT_EQ(io.MyNumberUseKbn(), 0);
    EXPECT_TRUE(io.MyNumber().isEmpty());
    EXPECT_EQ(logRows(), 0);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // A folder without a database ends the operations silently.
    TMyNumberIO other;
    other.GetMyNumberInfo(QString(), folder(QStringLiteral("DATA/0009")), QString(),
                          QStringLiteral("MYNUMBER_CLEAR"));
    EXPECT_EQ(other.MyNumberUseKbn(), 0);
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(MyNumberTest, AddLogRetriesATakenTimeStampAndNeverUndoesTheCallersWork) {
    const QString dir = company(QStringLiteral("DATA/0002"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    TMyNumberIO io;
    TMyNumberLogRec r;
    io.InitLogRecord(r, mqlsShow, QStringLiteral("参照"));
    const TDateTime stamp = EncodeDate(2024, 5, 1) + EncodeTime(10, 0, 0, 0);
    r.Hizuke = stamp;
    io.AddLog(r);
    // A copy, because AddLog takes the record by reference and changes Hizuke when the stamp is
    // already in use. The first record keeps its stamp for the comparison.
    TMyNumberLogRec again = r;
    io.AddLog(again);
    EXPECT_NE(again.Hizuke, stamp);
    EXPECT_EQ(logRows(), 2);

    // A log entry that cannot be written inside the caller's transaction leaves the caller's
    // change in place.
    dm->IBTransactionDAT.StartTransaction();
    WriteAccReg(QStringLiteral("基本設定"), QStringLiteral("＃USE"), QStringLiteral("整数"), 1);
    TMyNumberLogRec tooLong = r;
    // A stamp of 0 leaves the time to AddLog, so the name of 150 characters is what makes this
    // entry fail.
    tooLong.Hizuke = 0;
    tooLong.OpName = QString(150, QLatin1Char('N'));
    io.AddLog(tooLong);
    // The failed entry neither commits nor rolls back the outer transaction; the commit is still
    // up to the caller, and the setting survives it.
    EXPECT_TRUE(dm->IBTransactionDAT.Active());
    dm->IBTransactionDAT.Commit();
    EXPECT_EQ(setting(QStringLiteral("＃USE")), QStringLiteral("1"));
    EXPECT_EQ(logRows(), 2);
    // The failure reaches the user as a message and is not thrown to the caller.
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("管理ログリストの追加に失敗しました。")));
}

TEST_F(MyNumberTest, MergeCopiesMissingEntriesOnlyIntoTheSameCompany) {
    // Both companies carry the same SHOUGOU, which is what lets the merge treat them as one
    // company.
    const QString a = companyWithNumber(QStringLiteral("DATA/0003"), QStringLiteral("株式会社三"));
    const QString b = companyWithNumber(QStringLiteral("DATA/0004"), QStringLiteral("株式会社三"));
    TMyNumberIO io;
    TMyNumberLogRec r;
    io.InitLogRecord(r, mqlsShow, QStringLiteral("参照"));
    // The stamp includes milliseconds, so recognising the shared entry depends on the fraction
    // surviving storage in both databases.
    r.Hizuke = EncodeDate(2024, 6, 1) + EncodeTime(9, 30, 15, 250);
    io.AddLog(r, QString(), a);
    // Copied before r is changed for the second entry, so that both databases hold an equal first
    // entry.
    TMyNumberLogRec shared = r;
    io.AddLog(shared, QString(), b); // already in the target
    r.Hizuke = EncodeDate(2024, 6, 2);
    r.State = mqlsPrint;
    io.AddLog(r, QString(), a);

    // Loads the entries of the first database into the object; MergeLog then writes from this list
    // into the second one.
    io.ExecuteLog(QString(), a);
    ASSERT_EQ(io.ItemCount(), 2);
    EXPECT_LT(io.Item(0).Hizuke, io.Item(1).Hizuke); // ascending
    io.MergeLog(QString(), b);

    ASSERT_TRUE(dm->fnAccDatConnected(QString(), b, false));
    // One shared entry plus one that was copied; a merge without the duplicate check would give
    // three.
    EXPECT_EQ(logRows(), 2);
    EXPECT_EQ(datValue(QStringLiteral("SELECT FSTATE FROM MYNUMBER_LOG WHERE FHIZUKE='2024-06-02'")).toInt(),
              int(mqlsPrint));

    // Another company's data gets nothing.
    io.ClearLog();
    EXPECT_EQ(logRows(), 0);
    // With SHOUGOU different the merge must do nothing, although both entries are now absent from
    // the target.
    execDat(QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='別会社' WHERE REC=1"));
    io.ExecuteLog(QString(), a);
    ASSERT_EQ(io.ItemCount(), 2);
    io.MergeLog(QString(), b);
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), b, false));
    EXPECT_EQ(logRows(), 0);

    io.ClearLog();
    EXPECT_EQ(io.ItemCount(), 0);
    EXPECT_EQ(logRows(), 0);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}
