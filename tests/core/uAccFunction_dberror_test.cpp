// The central database error handler, its logs and message boxes, and the Firebird error texts.
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>

#include "CoreTestServices.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction_dberror.h"
#include "core/uAccMessage_held.h"
#include "platform/codec/codec.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBTransaction;

namespace {

// Exercises the database error handler from outside: errors are handed to it, some raised by an
// embedded engine and others built by hand, and the tests then read the log files, the recorded
// message boxes, the termination count and the DbErrorTerminating flag. The fixture replaces the
// handler's globals, clock and terminate hook before each test and puts them back afterwards,
// because they are shared by the whole process. A derived fixture adds two live databases so that
// a reported loss can be followed through reconnection, first of the definition and then of the
// company database.
constexpr int kLost = 335544721;
constexpr int kBugCheck = 335544333;

const QString kLostText = QStringLiteral(
    "何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)との通信が切断されました。"
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）"
    "\rアプリケーションが終了しましたら再起動して下さい。");
const QString kClosing = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが表示される場合があります）"
    "\rアプリケーションが終了しましたら再起動して下さい。");
// Expected in stand-alone use only. It starts with its own CR, so the CR the tests put before it
// yields an empty line between the instructions and the note.
const QString kNote = QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。");

QStringList connectionParams() {
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(),
            QStringLiteral("lc_ctype=UTF8")};
}

// The whole text of a recorded box, empty lines included, lines joined by CR.
QString boxText(const TMessage2InfoRec& rec) {
    // Stays -1 when no line has text, which gives an empty string. Lines after the last filled one
    // are dropped: captions A, empty, B, empty give "A\r\rB".
    int last = -1;
    for (int i = 0; i < Message2LineCount; ++i)
        if (!rec.Caption[std::size_t(i)].Text.isEmpty()) last = i;
    QStringList lines;
    for (int i = 0; i <= last; ++i) lines << rec.Caption[std::size_t(i)].Text;
    return lines.join(QLatin1Char('\r'));
}

QString readCp932(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? platform::codec::fromCp932(f.readAll()) : QString();
}

// Saves and restores the globals the handler reads and writes; pins the clock; counts the
// termination requests instead of ending the test program.
class DbErrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saving comes before the first assignment, since TearDown copies the whole of SysDef back
        // and would otherwise keep test values for the tests that follow.
        savedSysDef_ = SysDef;
        savedAppType_ = AppType;
        SysDef.LOG = dir_.file(QStringLiteral("log"));
        SysDef.ROOT = dir_.file(QStringLiteral("root"));
        QDir().mkpath(SysDef.LOG);
        QDir().mkpath(SysDef.ROOT);
        SysDef.PCNAME = QStringLiteral("PC-経理");
        SysDef.OPCODE = 10001;
        SysDef.SERIAL = QStringLiteral("S-123");
        SysDef.AppVersion = QStringLiteral("12.0.3");
        SysDef.SERVERNAME = QStringLiteral("srv");
        AppType = mqatCS;
        // Left set, the flag would make the handler ignore the errors of this test.
        DbErrorTerminating = false;
        SetClock([] { return QDateTime(QDate(2024, 7, 8), QTime(9, 10, 11)); });
        // The hook only counts, so the handler runs on after asking for termination; the tests
        // rely on that to see what follows a first request.
        previousHook_ = SetDbErrorTerminateHook([this] { ++terminations_; });
    }
    void TearDown() override {
        // The counting hook captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        SetDbErrorTerminateHook(previousHook_);
        SetClock({});
        DbErrorTerminating = false;
        SysDef = savedSysDef_;
        AppType = savedAppType_;
    }

    QString logPath(const char* name) const { return QDir(SysDef.LOG).filePath(QLatin1String(name)); }
    QString rootPath(const char* name) const { return QDir(SysDef.ROOT).filePath(QLatin1String(name)); }

    testsupport::TempDir dir_;
    coretest::MessageRecorder recorder_;
    int terminations_ = 0;

private:
    TSystemDef savedSysDef_;
    TMqAppType savedAppType_ = mqatSA;
    TDbErrorTerminateFunc previousHook_;
};

} // namespace

TEST(FbErrorText, TableIsCompleteWithTheFixedAndSqlCodeDependentTexts) {
    const std::pair<int, int> ranges[] = {
        {335544321, 335544378}, {335544380, 335544384}, {335544386, 335544386},
        {335544388, 335544397}, {335544403, 335544416}, {335544418, 335544421},
        {335544424, 335544439}, {335544441, 335544447}, {335544450, 335544467},
        {335544469, 335544504}, {335544506, 335544701}};
    int listed = 0;
    for (const auto& [lo, hi] : ranges) {
        for (int code = lo; code <= hi; ++code) {
            ++listed;
            const QString t = fnGetFbErrorText(code, -901);
            // This code lies inside a range but has a blank text. It still counts as listed, hence
            // the increment before the check.
            if (code == 335544450) {
                EXPECT_EQ(t, QStringLiteral(" "));
                continue;
            }
            EXPECT_TRUE(t.startsWith(QStringLiteral("（"))) << code;
            // Its text has no closing bracket, as the fixed list below shows, so only the opening
            // one is required.
            if (code != 335544335) {
                EXPECT_TRUE(t.endsWith(QStringLiteral("）"))) << code;
            }
            EXPECT_GT(t.size(), 3) << code;
        }
    }
    // The codes the program meets beyond the ranges: a server or network gone, a busy file.
    const int beyond[] = {335544704, 335544706, kLost,     335544722, 335544726, 335544727,
                          335544741, 335544765, 335544791, 335544856, 335544971};
    for (int code : beyond) {
        const QString t = fnGetFbErrorText(code, -902);
        EXPECT_TRUE(t.startsWith(QStringLiteral("（")) && t.endsWith(QStringLiteral("）")) && t.size() > 3) << code;
    }
    // The ranges hold 365 codes; the 3 are 335544788, 336330766 and 336330817, which appear with a
    // text only in the fixed list below, and beyond adds 11. The sum 365 + 3 + 11 = 379 fails when
    // one of the lists is changed without the total.
    EXPECT_EQ(listed + 3 + int(std::size(beyond)), 379);

    // Codes between the ranges and outside them have no text.
    for (int code : {0, 335544320, 335544379, 335544385, 335544387, 335544398, 335544402,
                     335544417, 335544422, 335544423, 335544440, 335544448, 335544449,
                     335544468, 335544505, 335544702, 335544787, 336330765, -1})
        EXPECT_EQ(fnGetFbErrorText(code, -901), QStringLiteral(" ")) << code;

    // The SQLCODE matters for two codes here: 335544788 has a text with -901 and none with -902 or
    // 0, and 336330817 has one with -902 and none with -901.
    const struct {
        int code;
        int sqlCode;
        const char* text;
    } fixed[] = {
        {335544321, 0, "（算術式の例外，数値のオーバーフロー，文字列の切り捨てのいずれかが発生しました）"},
        {335544322, 0, "（データベースキーが無効です）"},
        {335544354, 0, "（データベースキーが無効です）"},
        {kBugCheck, 0, "（isc 内部のソフトウェア一貫性チェック）"},
        {335544335, 0, "（データベースファイルが破損している可能性があります"},
        {335544336, 0, "（デッドロック：変更できません。）"},
        {335544344, 0, "（ファイルの入出力エラーが発生しました）"},
        {335544345, 0, "（NO WAIT トランザクションのロックが衝突しています）"},
        {335544349, 0, "（指定のコード（索引）は既に登録されています。『索引は重複値を格納できません』）"},
        {335544352, 0, "（アクセスは許可されていません）"},
        {335544569, -104, "（動的SQL エラー）"},
        {335544665, -803, "（同じコードが登録されています。「PRIMARY KEY またはUNIQUE KEY 制約に違反」）"},
        {335544689, 0, "（InterBase エラー）"},
        {335544788, -901, "（操作を実行することができません。データベースのSYSDBAか所有者のどちらかでなければなりません。）"},
        {335544788, -902, " "},
        {335544788, 0, " "},
        {336330766, 0, "（データベースの上書きはできません。）"},
        {336330817, -902, "（ディレクトリ名・データーベスに全角文字は使用できません。）"},
        {336330817, -901, " "},
    };
    for (const auto& f : fixed)
        EXPECT_EQ(fnGetFbErrorText(f.code, f.sqlCode), QString::fromUtf8(f.text))
            << f.code << " " << f.sqlCode;
}

TEST_F(DbErrorTest, FailingStatementIsLoggedAndShownWithItsDetails) {
    // A real error of the engine from a company database of the embedded engine.
    TDM dm;
    dm.IBDatabaseDAT.DatabaseName = dir_.file(QStringLiteral("vmacc2.fdb"));
    dm.IBDatabaseDAT.Params = connectionParams();
    dm.IBDatabaseDAT.CreateDatabase();
    TIBTransaction t(&dm.IBDatabaseDAT);
    t.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDAT, &t);
    q.SetSQL(QStringLiteral("SELECT * FROM NO_SUCH_TABLE"));

    // An earlier entry stays in the log; the last-entry file is replaced.
    {
        QFile f(logPath("ErrFbAccess.log"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
        QFile g(logPath("ErrFbAccess.txt"));
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("old\r\n");
    }
    try {
        q.ExecQuery();
        FAIL() << "the statement should fail";
    } catch (const EIBError& e) {
        ASSERT_EQ(e.IBErrorCode(), 335544569);
        // The final true permits reconnecting, yet this is no connection error, so the handler
        // goes on to log and show it.
        HandleDbError(e, QStringLiteral("TTest.Run"), QStringLiteral("読込に失敗しました。"), true);

        const QString line1 = QStringLiteral("2024/07/08 09:10:11,PC-経理,10001,Serial=S-123,"
                                             "AppVer=12.0.3,DBName=srv:") +
                              dm.IBDatabaseDAT.DatabaseName + QStringLiteral(",DataVer=");
        QString message = e.Message();
        // CRLF is first reduced to LF and then LF is widened to CRLF. Without the first step, a
        // CRLF already in the text would become CR CR LF.
        message.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        // An entry is two lines: the environment, then the source, the engine code in square
        // brackets, the SQLCODE in round ones, the explanation and the message. Each line ends in
        // CRLF, which the line counts below depend on.
        const QString entry = line1 + QStringLiteral("\r\nError=TTest.Run [335544569] (") +
                              QString::number(e.SQLCode()) +
                              QStringLiteral(") （動的SQL エラー）,") + message + QStringLiteral("\r\n");
        EXPECT_EQ(readCp932(logPath("ErrFbAccess.log")), QStringLiteral("earlier\r\n") + entry);
        EXPECT_EQ(readCp932(logPath("ErrFbAccess.txt")), entry);

        ASSERT_EQ(recorder_.boxes.size(), 1);
        const TMessage2InfoRec& box = recorder_.boxes.first();
        EXPECT_EQ(box.DlgType, mtError);
        EXPECT_EQ(box.DlgButtons, (TMsgDlgButtons{mbOK}));
        // Box lines are joined by CR. Pairs are replaced before lone LFs, because the other order
        // would turn one CRLF into two CRs.
        QString shown = e.Message();
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
        EXPECT_EQ(boxText(box), QStringLiteral("読込に失敗しました。\r\r[詳細情報]\rIBXエラーコード:335544569\r") +
                                    shown + QStringLiteral("\r（動的SQL エラー）"));
        EXPECT_EQ(terminations_, 0);
        EXPECT_FALSE(DbErrorTerminating);
    }
    t.Rollback();
    dm.IBDatabaseDAT.DropDatabase();

    // A second entry is appended, the last-entry file holds only it.
    HandleDbError(EIBError(335544345, -913, QStringLiteral("lock conflict")),
                  QStringLiteral("TDM.fnGetSYSDEF"), QString(), false);
    // The log ends in CRLF, so the last piece of the split is empty and the final line of text is
    // at size() - 2.
    const QStringList logLines = readCp932(logPath("ErrFbAccess.log")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(logLines.last(), QString());
    EXPECT_EQ(logLines.at(logLines.size() - 2),
              QStringLiteral("Error=TDM.fnGetSYSDEF [335544345] (-913) （NO WAIT トランザクションのロックが衝突しています）,lock conflict"));
    EXPECT_EQ(readCp932(logPath("ErrFbAccess.txt")).count(QStringLiteral("\r\n")), 2);
    EXPECT_EQ(recorder_.boxes.size(), 1); // an empty message is only logged
}

// The explanation line of a box and of a step's last text is Japanese for every code: the
// table's text, or a general one where the table has none; never empty, never the engine's own.
TEST(FbErrorText, TheOperatorsExplanationLineIsNeverEmpty) {
    // Codes with a text, a listed code whose text is blank (335544450) and codes outside the table
    // (335544702 and 0) are mixed, so both the table's text and the general one are covered.
    for (int code : {335544856, kLost, 335544726, 335544569, 335544450, 335544702, 0}) {
        const EIBError e(code, -902, QStringLiteral("connection shutdown"));
        // Three lines: the code, the engine's own message and the explanation. Only the last is
        // checked for its language, since the middle one may be English.
        const QStringList detail = fnDbErrorDetail(e).split(QLatin1Char('\r'));
        ASSERT_EQ(detail.size(), 3) << code;
        EXPECT_EQ(detail[0], QStringLiteral("IBXエラーコード:%1").arg(code));
        const QStringList codeText = fnDbErrorCodeText(e).split(QLatin1Char('\r'));
        ASSERT_EQ(codeText.size(), 2) << code;
        for (const QString& line : {detail[2], codeText[1]}) {
            EXPECT_FALSE(line.trimmed().isEmpty()) << code;
            EXPECT_FALSE(line.contains(QStringLiteral("shutdown"))) << code;
            // Kana and kanji lie above U+3000 and ASCII letters far below, so one such character
            // tells a Japanese line from a purely English one.
            EXPECT_TRUE(std::any_of(line.begin(), line.end(), [](QChar c) { return c.unicode() >= 0x3000; })) << code;
        }
    }
}

// With reconnecting forbidden, the passed message is not shown either: a lost connection leaves a
// log entry and nothing else.
TEST_F(DbErrorTest, LostConnectionWithoutReconnectOnlyLogs) {
    // The network error, and the read and write errors of a connection broken under a request.
    for (int code : {kLost, 335544726, 335544727}) {
        HandleDbError(EIBError(code, -902, QStringLiteral("Unable to complete network request")),
                      QStringLiteral("TDM.Test"), QStringLiteral("失敗"), false);
        EXPECT_TRUE(recorder_.boxes.isEmpty()) << code;
        EXPECT_EQ(readCp932(logPath("ErrFbAccess.txt")).split(QStringLiteral("\r\n")).at(1),
                  QStringLiteral("Error=TDM.Test [%1] (-902) %2,Unable to complete network request")
                      .arg(code)
                      .arg(fnGetFbErrorText(code, -902)));
    }
    EXPECT_EQ(terminations_, 0);
    EXPECT_FALSE(DbErrorTerminating);
    // Three errors of two lines each, appended to one log.
    EXPECT_EQ(readCp932(logPath("ErrFbAccess.log")).count(QStringLiteral("\r\n")), 6);
}

TEST_F(DbErrorTest, ConsistencyErrorEndsTheApplicationAndSilencesTheHandler) {
    for (TMqAppType type : {mqatCS, mqatSA}) {
        SCOPED_TRACE(int(type));
        AppType = type;
        // The previous pass leaves the flag set, which would silence this one; the boxes and the
        // count are cleared so that each pass can expect exactly one.
        DbErrorTerminating = false;
        recorder_.boxes.clear();
        terminations_ = 0;
        HandleDbError(EIBError(kBugCheck, -902, QStringLiteral("internal consistency")),
                      QStringLiteral("TDM.Test"), QString(), false);
        ASSERT_EQ(recorder_.boxes.size(), 1);
        EXPECT_EQ(recorder_.boxes.first().DlgType, mtError);
        // No details heading or engine text appears here: the explanation takes the place of the
        // caller's message, followed by the closing instructions, and by the note when
        // stand-alone.
        EXPECT_EQ(boxText(recorder_.boxes.first()),
                  QStringLiteral("（isc 内部のソフトウェア一貫性チェック）") + kClosing +
                      (type == mqatSA ? QStringLiteral("\r") + kNote : QString()));
        EXPECT_EQ(terminations_, 1);
        EXPECT_TRUE(DbErrorTerminating);
    }

    // A tool on the command line has no box: the end is told without a button to press, also
    // when the box waits behind a holder (an export's snapshot) until its step is over. Without an
    // application object (a headless caller of the library) the handler does not end the
    // process itself: its caller goes on to its own failure, after the held box is said.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        // The exchange returns the recorder, which is kept to be put back before the later box
        // checks. With no service installed the text goes to standard error.
        IMessageService* const recorder = SetMessageService(nullptr);
        DbErrorTerminating = false;
        // Only the held pass empties the hook, so only the other pass adds to terminations_.
        const TDbErrorTerminateFunc hook = held ? SetDbErrorTerminateHook({}) : TDbErrorTerminateFunc();
        testing::internal::CaptureStderr();
        {
            // An optional lets one block serve both passes: the holder, when made, is destroyed at
            // the closing brace, and its held text must come out before the captured stderr is
            // read.
            std::optional<THeldMessages> holder;
            if (held) holder.emplace();
            HandleDbError(EIBError(kBugCheck, -902, QStringLiteral("internal consistency")),
                          QStringLiteral("TDM.Test"), QString(), false);
        }
        const QString err = QString::fromLocal8Bit(testing::internal::GetCapturedStderr());
        if (held) SetDbErrorTerminateHook(hook);
        SetMessageService(recorder);
        EXPECT_TRUE(err.contains(QStringLiteral("（isc 内部のソフトウェア一貫性チェック）\n  "
                                                "プログラムを終了します。終了しましたら、もう一度実行して下さい。")))
            << err.toStdString();
        EXPECT_FALSE(err.contains(QStringLiteral("ボタン"))) << err.toStdString();
        EXPECT_TRUE(DbErrorTerminating);
    }
    // One request comes from the stand-alone pass, which had reset the count, and one from the
    // pass without a holder. The held pass had no hook to count it.
    EXPECT_EQ(terminations_, 2);

    // Once terminating, nothing is written or shown.
    QFile::remove(logPath("ErrFbAccess.txt"));
    HandleDbError(EIBError(335544345, -913, QStringLiteral("x")), QStringLiteral("T.X"),
                  QStringLiteral("msg"), true);
    EXPECT_FALSE(QFile::exists(logPath("ErrFbAccess.txt")));
    EXPECT_EQ(recorder_.boxes.size(), 1);
    EXPECT_EQ(terminations_, 2);
}

// The empty message keeps the error itself out of the boxes, so what is recorded comes from the
// failed writes alone. Three calls try two files each, yet a file is reported once: two boxes, not
// six.
TEST_F(DbErrorTest, LogThatCannotBeWrittenIsReportedOnceAndNotRaised) {
    SysDef.LOG = dir_.file(QStringLiteral("missing/folder"));
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(HandleDbError(EIBError(335544345, -913, QStringLiteral("x")),
                                      QStringLiteral("T.X"), QString(), false));
    // One report for each of the two files, then silence.
    ASSERT_EQ(recorder_.boxes.size(), 2);
    EXPECT_EQ(recorder_.boxes.first().DlgType, mtWarning);
    EXPECT_TRUE(boxText(recorder_.boxes.first()).contains(QStringLiteral("ErrFbAccess.log")));
    EXPECT_TRUE(boxText(recorder_.boxes.last()).contains(QStringLiteral("ErrFbAccess.txt")));
}

TEST_F(DbErrorTest, SecondErrorLogWritesEachMessageLineAndTheEntryLines) {
    // The expected entry has DB_VERSION[] empty, so a version left by an earlier test has to go.
    DbDataVersion.clear();
    {
        QFile f(logPath("FB_ERROR.LOG"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier\r\n");
    }
    pcWriteFbErrorLog(EIBError(335544569, -204,
                               QStringLiteral("Dynamic SQL Error\nTable unknown\nSP_表")),
                      QStringLiteral("試算表読込"));
    const QString entry = QStringLiteral(
        "試算表読込\r\nErrCode<335544569>  SQLCODE<-204>\r\nDynamic SQL Error\r\nTable unknown\r\n"
        "SP_表\r\n\r\n（動的SQL エラー）\r\nPG_VERSION[12.0.3]\r\nDB_VERSION[]\r\nSerial[S-123]\r\n"
        "Server[srv]\r\nDatabaseName[]\r\n2024/07/08 09:10:11\r\nPC-経理\r\n10001\r\n");
    EXPECT_EQ(readCp932(logPath("FB_ERROR.TXT")), entry);
    EXPECT_EQ(readCp932(logPath("FB_ERROR.LOG")), QStringLiteral("earlier\r\n") + entry);
    EXPECT_TRUE(QDir(SysDef.ROOT).isEmpty()) << "nothing lands above the settings root";
    ASSERT_EQ(recorder_.boxes.size(), 1);
    EXPECT_EQ(recorder_.boxes.first().DlgType, mtError);
    // The box stops at the explanation; versions, server, time and machine go only to the files.
    EXPECT_EQ(boxText(recorder_.boxes.first()),
              QStringLiteral("試算表読込\rErrCode<335544569>  SQLCODE<-204>\rDynamic SQL Error\r"
                             "Table unknown\rSP_表\r\r（動的SQL エラー）"));

    // Lines given by the caller take the place of the error's own text.
    const QStringList extra{QStringLiteral("科目=100"), QStringLiteral("期間=3")};
    // The list is passed by pointer, and leaving the argument out, as in the first call, selects
    // the error's own text.
    pcWriteFbErrorLog(EIBError(335544345, -913, QStringLiteral("hidden")), QStringLiteral("T"), &extra);
    const QString last = readCp932(logPath("FB_ERROR.TXT"));
    EXPECT_TRUE(last.startsWith(QStringLiteral("T\r\nErrCode<335544345>  SQLCODE<-913>\r\n科目=100\r\n期間=3\r\n\r\n")));
    EXPECT_FALSE(last.contains(QStringLiteral("hidden")));
}

TEST_F(DbErrorTest, ErrorDetailAndCommaMessageBoxes) {
    pcShowErrorDetail(QString(), QString(), mtError);
    EXPECT_TRUE(recorder_.boxes.isEmpty());

    // The heading brings two CRs of its own, so a detail without a message starts with two empty
    // lines.
    const struct {
        QString message, detail;
        QString shown;
    } details[] = {
        {QStringLiteral("保存できません。"), QString(), QStringLiteral("保存できません。")},
        {QString(), QStringLiteral("disk full"), QStringLiteral("\r\r[詳細情報]\rdisk full")},
        {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("A\r\r[詳細情報]\rB")},
    };
    for (const auto& d : details) {
        pcShowErrorDetail(d.message, d.detail, mtWarning);
        EXPECT_EQ(recorder_.boxes.last().DlgType, mtWarning);
        EXPECT_EQ(recorder_.boxes.last().DlgButtons, (TMsgDlgButtons{mbOK}));
        EXPECT_EQ(boxText(recorder_.boxes.last()), d.shown);
    }

    // Each comma starts a new line and the text from // on is dropped. The space before // stays,
    // hence the trailing one in the expected text.
    pcShowCommaMessage(QStringLiteral("試算表読込,table unknown // internal"), mtError);
    EXPECT_EQ(boxText(recorder_.boxes.last()), QStringLiteral("試算表読込\rtable unknown "));
    EXPECT_EQ(recorder_.boxes.last().DlgType, mtError);
    // Unlike pcShowErrorDetail, an empty text still makes a box: three boxes from the loop and two
    // from here give the 5 below.
    pcShowCommaMessage(QString(), mtInformation);
    EXPECT_EQ(boxText(recorder_.boxes.last()), QString());
    EXPECT_EQ(recorder_.boxes.size(), 5);

    // More than 51 fields: the rest stays joined in the last one, nothing is lost or overrun.
    QStringList many;
    // Sixty fields fill 50 lines with one number each, and the 51st keeps 51 to 60 with their
    // commas.
    for (int i = 1; i <= 60; ++i) many << QString::number(i);
    EXPECT_NO_THROW(pcShowCommaMessage(many.join(QLatin1Char(',')), mtError));
    const QString shown = boxText(recorder_.boxes.last());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("1\r2\r3\r")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("50\r51,52,53,54,55,56,57,58,59,60")));
}

namespace {

// A definition and a company database of the embedded engine, connected through the data
// module as the program connects them in stand-alone use.
class DbReconnectTest : public DbErrorTest {
protected:
    void SetUp() override {
        // The base runs first because it saves SysDef and AppType; the assignments after it are
        // then undone by its TearDown.
        DbErrorTest::SetUp();
        AppType = mqatSA;
        SysDef.SERVERNAME.clear();
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        SysDef.IBPATHDEF = dir_.file(QStringLiteral("def"));
        SysDef.IBPATHDAT = dir_.file(QStringLiteral("dat"));
        for (const auto& [folder, file] : {std::pair{SysDef.IBPATHDEF, DataDefFile},
                                           std::pair{SysDef.IBPATHDAT, DataFile}}) {
            QDir().mkpath(folder);
            TIBDatabase db;
            db.DatabaseName = QDir(folder).filePath(file);
            db.Params = connectionParams();
            db.CreateDatabase();
            db.Close();
        }
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->fnAccDefConnected(QString(), true));
        ASSERT_TRUE(dm_->fnAccDatConnected(QString(), SysDef.IBPATHDAT, false));
        // Transactions running when the connection goes; force-closing ends them.
        dm_->IBTransactionDEF.StartTransaction();
        dm_->IBTransactionDAT.StartTransaction();
    }
    void TearDown() override {
        // The module goes while SysDef still holds the test's settings and before the temporary
        // folder is removed.
        dm_.reset();
        DbErrorTest::TearDown();
    }

    int lostBoxes() const {
        int n = 0;
        for (const TMessage2InfoRec& rec : recorder_.boxes)
            if (boxText(rec) == kLostText + QStringLiteral("\r") + kNote) ++n;
        return n;
    }

    // A query on the database works (the connection is a live one).
    static bool answers(TIBDatabase& db) {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(QStringLiteral("SELECT 1 AS N FROM RDB$DATABASE"));
        q.ExecQuery();
        const bool ok = q.FieldByName(QStringLiteral("N")).AsInteger() == 1;
        q.Close();
        t.Commit();
        return ok;
    }

    std::unique_ptr<TDM> dm_;
};

// The error is made by hand while the connections are in fact alive, so Connected() alone proves
// little after the call; the ended transactions are what tells a real reconnection from none.
EIBError lostConnection() {
    return EIBError(kLost, -902, QStringLiteral("Unable to complete network request to host"));
}

} // namespace

TEST_F(DbReconnectTest, LostConnectionIsReconnectedWhenAllowed) {
    HandleDbError(lostConnection(), QStringLiteral("TDM.Test"), QStringLiteral("失敗"), true);
    EXPECT_TRUE(recorder_.boxes.isEmpty());
    EXPECT_EQ(terminations_, 0);
    EXPECT_FALSE(DbErrorTerminating);
    EXPECT_TRUE(dm_->IBDatabaseDEF.Connected());
    EXPECT_TRUE(dm_->IBDatabaseDAT.Connected());
    // Both connections were made anew: the transactions on the old ones are gone.
    EXPECT_FALSE(dm_->IBTransactionDEF.Active());
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
    EXPECT_TRUE(answers(dm_->IBDatabaseDEF));
    EXPECT_TRUE(answers(dm_->IBDatabaseDAT));
    EXPECT_TRUE(readCp932(logPath("ErrFbAccess.txt")).contains(QStringLiteral("[335544721]")));
}

TEST_F(DbReconnectTest, NoCompanyDatabaseOpenedReconnectsOnlyTheDefinition) {
    // Closing the company database also empties its Params, which the next line checks as the
    // starting state: a program with no company open.
    dm_->fnAccDatDisConnected(SysDef.IBPATHDAT, false, false, false);
    ASSERT_TRUE(dm_->IBDatabaseDAT.Params.isEmpty());
    HandleDbError(lostConnection(), QStringLiteral("TDM.Test"), QString(), true);
    EXPECT_TRUE(recorder_.boxes.isEmpty());
    EXPECT_TRUE(dm_->IBDatabaseDEF.Connected());
    EXPECT_FALSE(dm_->IBDatabaseDAT.Connected());
    EXPECT_EQ(terminations_, 0);
}

TEST_F(DbReconnectTest, UnreachableDefinitionShowsTheMessageAfterEachStageAndEnds) {
    SysDef.IBPATHDEF = dir_.file(QStringLiteral("gone"));
    HandleDbError(lostConnection(), QStringLiteral("TDM.Test"), QStringLiteral("失敗"), true);
    // One failed stage yields two messages and two termination requests: the definition's failure
    // is told after its own stage and again after the company stage. The counting hook lets the
    // handler get that far.
    EXPECT_EQ(lostBoxes(), 2);
    EXPECT_EQ(terminations_, 2);
    EXPECT_TRUE(DbErrorTerminating);
    EXPECT_FALSE(dm_->IBDatabaseDEF.Connected());
    // The company stage still ran.
    EXPECT_TRUE(dm_->IBDatabaseDAT.Connected());
}

TEST_F(DbReconnectTest, UnreachableCompanyDatabaseEndsAfterTheSecondStage) {
    // Removed while still connected, so the loss shows only when the handler opens the file again.
    QFile::remove(QDir(SysDef.IBPATHDAT).filePath(DataFile));
    HandleDbError(lostConnection(), QStringLiteral("TDM.Test"), QStringLiteral("失敗"), true);
    // The definition stage succeeds and says nothing, leaving one message and one request from the
    // company stage.
    EXPECT_EQ(lostBoxes(), 1);
    EXPECT_EQ(terminations_, 1);
    EXPECT_TRUE(DbErrorTerminating);
    EXPECT_TRUE(dm_->IBDatabaseDEF.Connected());
    EXPECT_FALSE(dm_->IBDatabaseDAT.Connected());
}
