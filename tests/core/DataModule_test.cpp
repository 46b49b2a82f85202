// The data module on the embedded engine: connections, operator settings, typed values, company
// lookups, schema tests, system settings, eras and data-list paths, editors and validators.
#include "DataModuleFixture.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/uAccServices.h"

using namespace dmtest;

namespace {

// A port on the loopback host that nothing listens on.
int closedPort() {
    // The socket is bound to learn a free port number and is closed before returning, so a later
    // connect to that port on the loopback host is refused at once instead of waiting for a
    // timeout.
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Value initialisation leaves sin_port at zero, which asks the kernel to pick an unused port
    // during bind.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // getsockname reads the buffer size from len and writes the real length back, so it needs a
    // variable and not a constant. The call replaces the zero port in the address with the one the
    // kernel chose.
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    // The address holds the port in network byte order, while DbPort takes a plain host integer.
    return ntohs(a.sin_port);
}

// Records what the company-data descriptor and the data-list controller are asked to do.
struct FakeDataInfo : IDataInfomationAccess, IDataListRowWriter {
    // Construction installs the object in both global hooks and keeps what was there before;
    // destruction puts that back. The fake therefore has to be created before the first connect it
    // is to observe and stay in scope until the last disconnect.
    FakeDataInfo() {
        oldInfo = SetDataInfomationAccess(this);
        oldWriter = SetDataListRowWriter(this);
    }
    ~FakeDataInfo() override {
        SetDataInfomationAccess(oldInfo);
        SetDataListRowWriter(oldWriter);
    }
    void GetDataInfoRec(TDataInfoFacts& r) override {
        // The counter lets a test prove that the facts were not asked for at all, which the
        // recorded writes alone could not show.
        ++reads;
        r = facts;
    }
    void WriteIniFile(const QString& folder, const TDataInfoFacts& r) override {
        iniFolders << folder;
        // The facts are stored by value, so each entry shows the state at that write, even if the
        // caller goes on to change its own record.
        written << r;
    }
    bool UpdateDataListRow(TMqAppType type, Integer place, const QString& path,
                           const TDataListRowFacts& row) override {
        rowPaths << path;
        rows << row;
        appType = type;
        dataPlace = place;
        return true;
    }
    TDataInfoFacts facts;
    int reads = 0;
    QStringList iniFolders, rowPaths;
    QList<TDataInfoFacts> written;
    QList<TDataListRowFacts> rows;
    TMqAppType appType = mqatSA;
    // Starts at a value no test expects, so a later 3 must have come from the call.
    Integer dataPlace = -1;
    IDataInfomationAccess* oldInfo = nullptr;
    IDataListRowWriter* oldWriter = nullptr;
};

// Adds nothing to the shared fixture; it gives the tests that need no ready connection a suite of
// their own.
class DataModuleTest : public DataModuleFixture {};

// ---------------------------------------------------------------------------------------------
// Connections
// ---------------------------------------------------------------------------------------------

TEST_F(DataModuleTest, DefinitionConnectsByLocalPathAndKeepsAnOpenConnection) {
    makeDefinition();
    ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    EXPECT_EQ(dm->IBDatabaseDEF.DatabaseName, SysDef.IBPATHDEF + "/vmaccdef2.fdb");
    // The list comparison is sensitive to order as well as content, so user, password and
    // character set must be added in just this sequence.
    const QStringList expected = {"user_name=" + SysDef.IBUSER, "password=" + SysDef.PASWORD,
                                  "lc_ctype=UTF8"};
    EXPECT_EQ(dm->IBDatabaseDEF.Params, expected);

    // A reconnect would build the parameters from the changed user name. Finding the old ones
    // after the second call shows that the open connection was kept and that its parameters were
    // not rebuilt.
    SysDef.IBUSER = QStringLiteral("OTHER");
    EXPECT_TRUE(dm->fnAccDefConnected(QString(), true));
    EXPECT_EQ(dm->IBDatabaseDEF.Params, expected);
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(DataModuleTest, AnEventIsCommittedEvenInsideAnOpenTransaction) {
    makeDefinition();
    ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    // The first pass logs the event with no transaction running, the second with an uncommitted
    // insert pending. Both must end with the shared transaction closed, so a caller cannot count
    // on its transaction surviving SETEVENT.
    for (const bool open : {false, true}) {
        SCOPED_TRACE(open ? "inside an open transaction" : "alone");
        if (open) {
            dm->IBTransactionDEF.StartTransaction();
            TIBSQL q(&dm->IBDatabaseDEF, &dm->IBTransactionDEF);
            q.SetSQL(QStringLiteral("INSERT INTO SYSTEMINI(REC) VALUES(77)"));
            q.ExecQuery();
        }
        dm->SETEVENT(1, 10010, QStringLiteral("ログオン"));
        EXPECT_FALSE(dm->IBTransactionDEF.Active());
    }
    // Only the second pass inserts row 77, so a count of one shows that the pending insert was
    // committed along with the event and not rolled back.
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM SYSTEMINI WHERE REC=77").toInt(), 1);
}

TEST_F(DataModuleTest, DefinitionOnAWrongPathReportsAndAnswersFalse) {
    // The path points at a folder without the definition file, so the attach itself fails. With
    // the flag set, that failure becomes one message box, a log file and a false answer.
    SysDef.IBPATHDEF = tmp.file(QStringLiteral("nowhere"));
    EXPECT_FALSE(dm->fnAccDefConnected(QString(), true));
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("システムデータベースの接続処理に失敗しました。")));
    EXPECT_TRUE(QFile::exists(SysDef.LOG + QStringLiteral("/ErrFbAccess.log")));
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected());

    // Without the exception flag the caller handles the error.
    EXPECT_THROW(dm->fnAccDefConnected(QString(), false), EIBError);
    // Still one box, the one from the first call: the throwing variant must not show a message as
    // well, or the user would be told twice.
    EXPECT_EQ(messages.boxes.size(), 1);
}

TEST_F(DataModuleTest, NameRuleUsesTheServerOnlyForOtherHostsOutsideStandAlone) {
    struct Case {
        TMqAppType type;
        const char* host;
        bool remote;
    };
    for (const Case& c : {Case{mqatSA, "srv", false}, Case{mqatCS, "127.0.0.1", false},
                          Case{mqatCS, "srv", true}, Case{mqatSBC, "localhost", true}}) {
        AppType = c.type;
        EXPECT_EQ(TDM::IsRemoteHost(QLatin1String(c.host)), c.remote) << c.host;
    }
    // A remote name has the form host/port:path. The folder comes without a closing slash here and
    // with one in the next check, and in both cases exactly one slash must stand before the file
    // name.
    EXPECT_EQ(TDM::DataBaseName("srv", "/data/def", "vmaccdef2.fdb", true),
              QStringLiteral("srv/3051:/data/def/vmaccdef2.fdb"));
    // With the last argument false the host is left out although one is passed, which gives the
    // engine a plain local path.
    EXPECT_EQ(TDM::DataBaseName("srv", "/data/def/", "vmaccdef2.fdb", false),
              QStringLiteral("/data/def/vmaccdef2.fdb"));
}

TEST_F(DataModuleTest, CompanyConnectWritesInUseAndDisconnectWritesClosedAndTheListRow) {
    // Must exist before the connect below, because the connect already writes through the hook.
    FakeDataInfo fake;
    fake.facts.Code = QStringLiteral("C01");
    fake.facts.DataListName = QStringLiteral("一覧名");
    fake.facts.Shougou = QStringLiteral("株式会社テスト");
    fake.facts.Nendo = 2024;
    fake.facts.Kishu = QStringLiteral("2024/04/01");
    fake.facts.Kimatu = QStringLiteral("2025/03/31");
    fake.facts.VerMajor = 17;
    fake.facts.CloudShare = 1;
    SysDef.OPNAME = QStringLiteral("担当者");
    // Expected again further down as the place number handed to the data-list row, which ties the
    // row to the list entry the operator opened.
    SysDef.DataPlaceRec = 3;
    const QString dir = makeCompany(QStringLiteral("DATA/0007"));

    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, true));
    EXPECT_EQ(dm->IBDatabaseDAT.DatabaseName, dir + "/vmacc2.fdb");
    ASSERT_EQ(fake.written.size(), 1);
    EXPECT_EQ(fake.iniFolders, QStringList{dir});
    // Status 2 marks the company as in use and is written on connect together with the operator's
    // code and name. Status 1, checked after the disconnect, marks it as closed.
    EXPECT_EQ(fake.written[0].Status, 2);
    EXPECT_EQ(fake.written[0].OpCode, 10010);
    EXPECT_EQ(fake.written[0].OpName, SysDef.OPNAME);

    // The last flag is off here, so a list row is written but carries no list name:
    // ReplaceListName is false and DataListName stays empty although the facts hold one.
    EXPECT_TRUE(dm->fnAccDatDisConnected(dir, true, true, false));
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(dm->IBDatabaseDAT.Params.isEmpty());
    ASSERT_EQ(fake.written.size(), 2);
    EXPECT_EQ(fake.written[1].Status, 1);
    ASSERT_EQ(fake.rows.size(), 1);
    // The reference is valid until another row is appended to the list. The disconnect further
    // down appends one, so all checks through this reference have to stay ahead of it.
    const TDataListRowFacts& row = fake.rows[0];
    EXPECT_EQ(fake.rowPaths, QStringList{dir});
    EXPECT_EQ(fake.dataPlace, 3);
    EXPECT_EQ(row.Group, 1);
    EXPECT_EQ(row.DataCode, QStringLiteral("C01"));
    // The facts carry the period as text such as 2024/04/01, while the row carries real dates, so
    // the disconnect has to convert them on the way.
    EXPECT_EQ(row.Kishu, EncodeDate(2024, 4, 1));
    EXPECT_EQ(row.Kimatu, EncodeDate(2025, 3, 31));
    EXPECT_EQ(row.CloudShare, 1);
    EXPECT_FALSE(row.ReplaceListName);
    EXPECT_TRUE(row.DataListName.isEmpty());

    // The list name travels only when asked for; with every flag off closing only disconnects.
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    EXPECT_TRUE(dm->fnAccDatDisConnected(dir, false, true, true));
    EXPECT_EQ(fake.rows.last().DataListName, QStringLiteral("一覧名"));
    // Remembered to show that neither a connect without the in-use flag nor a disconnect with all
    // flags off reads the facts.
    const int reads = fake.reads;
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    EXPECT_TRUE(dm->fnAccDatDisConnected(dir, false, false, false));
    EXPECT_EQ(fake.reads, reads);
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(DataModuleTest, CompanyConnectWithoutTheFileKeepsTheOpenOneSilently) {
    const QString dir = makeCompany(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    // The folder has no company file. The answer must be false without a message, and the
    // connection to the first company must stay open, so callers must not assume that a failed
    // connect leaves the database closed.
    EXPECT_FALSE(dm->fnAccDatConnected(QString(), folder(QStringLiteral("DATA/0002")), false));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_EQ(dm->IBDatabaseDAT.DatabaseName, dir + "/vmacc2.fdb");
    // An empty path and a folder without the file are both quiet failures for the previous-year
    // database too, since a company need not have one.
    EXPECT_FALSE(dm->fnAccDatZenkiConnected(QString(), QString()));
    EXPECT_FALSE(dm->fnAccDatZenkiConnected(QString(), folder(QStringLiteral("DATA/0003"))));
    EXPECT_TRUE(messages.boxes.isEmpty());
}

// Another program (here the engine's own query tool) has the company file open: the connection
// says that the data is in use by another program, not that the file may be damaged.
TEST_F(DataModuleTest, CompanyHeldByAnotherProgramIsReportedAsInUse) {
    const QString dir = makeCompany(QStringLiteral("DATA/0001"));
    const QString ready = folder(QStringLiteral("held")) + QStringLiteral("/ready");
    QProcess holder;
    holder.setProgram(QStringLiteral("isql-fb"));
    // The tool opens the file by its bare path, without a host, so it becomes a second process
    // holding the same database file directly.
    holder.setArguments({QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), dir + "/vmacc2.fdb"});
    holder.start();
    ASSERT_TRUE(holder.waitForStarted(-1));
    // The tool works through these lines in order. The marker file can appear only after the
    // select has run, so its presence proves that the attachment is open; the long sleep then
    // keeps the process from ending and letting go of the file.
    holder.write(QStringLiteral("select 1 from rdb$database;\nshell touch %1;\nshell sleep 600;\n").arg(ready).toUtf8());
    const QDeadlineTimer deadline(std::chrono::seconds(600));
    // There is no event loop here, so the wait call is also what pushes the buffered script into
    // the process. The loop ends as well when the tool exits early, so a missing program or a
    // refused logon does not use up the whole deadline.
    while (!QFileInfo::exists(ready) && !deadline.hasExpired() && holder.state() == QProcess::Running)
        holder.waitForReadyRead(100);
    ASSERT_TRUE(QFileInfo::exists(ready)) << holder.readAllStandardError().toStdString();

    EXPECT_FALSE(dm->fnAccDatConnected(QString(), dir, false));
    // The holder is stopped as soon as the connect has answered and before the assertions that can
    // leave the test, so the file is released whichever way the checks go.
    holder.kill();
    holder.waitForFinished(-1);
    ASSERT_FALSE(messages.boxes.isEmpty());
    // The first box is examined, not the last, because the in-use text has to come before anything
    // else that may be reported.
    EXPECT_TRUE(MessageText(messages.boxes.first()).startsWith(
        QStringLiteral("データは他のプログラムが使用中のため、接続できませんでした。")))
        << messages.lastText().toStdString();
}

TEST_F(DataModuleTest, DamagedCompanyFileIsReportedAndHandedToValidation) {
    const QString dir = folder(QStringLiteral("DATA/0009"));
    QFile junk(dir + "/vmacc2.fdb");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file exists, so the quiet answer for a missing file does not apply, but its content is
    // no database header. The attach has to fail for a reason other than another program holding
    // the file.
    junk.write(QByteArray(16384, 'x'));
    junk.close();
    QStringList validated;
    // The hook takes the place of the validation routine and writes down the path and the third
    // argument. The zero it returns is the whole result the data module gets to see.
    pub_fnDataKensyou = [&](const QString&, const QString& path, Integer silent) {
        validated << QStringLiteral("%1|%2").arg(path).arg(silent);
        return QVariant(0);
    };
    EXPECT_FALSE(dm->fnAccDatConnected(QString(), dir, false));
    ASSERT_FALSE(messages.boxes.isEmpty());
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("ユーザーデータベースの接続処理に失敗しました。")));
    // The list comparison demands exactly one call, with the company folder as path and 0 as third
    // argument, so a repeated validation would fail here too.
    EXPECT_EQ(validated, QStringList{dir + "|0"});
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
}

TEST_F(DataModuleTest, PreviousYearDatabaseConnectsAndDisconnects) {
    const QString dir = makeCompany(QStringLiteral("DATA/0004"));
    ASSERT_TRUE(dm->fnAccDatZenkiConnected(QString(), dir));
    EXPECT_TRUE(dm->IBDatabaseZEN.Connected());
    EXPECT_TRUE(dm->fnAccDatZenkiDisConnected(dir));
    EXPECT_FALSE(dm->IBDatabaseZEN.Connected());
    // Closing must also empty the parameters, because they contain the user name and password and
    // would otherwise be carried over to the next connect.
    EXPECT_TRUE(dm->IBDatabaseZEN.Params.isEmpty());
}

TEST_F(DataModuleTest, FileManagementDatabaseConnectsOnlyWhenItsFileIsThere) {
    // Without its file the database is skipped quietly; the check for no message boxes at the end
    // covers this call as well.
    EXPECT_FALSE(dm->fnAccFileManConnected(QString()));
    create(SysDef.IBPATHDEF + "/vmfileman.fdb", schema::DatabaseKind::FileManagement);
    ASSERT_TRUE(dm->fnAccFileManConnected(QString()));
    EXPECT_EQ(dm->IBFileMan.DatabaseName, SysDef.IBPATHDEF + "/vmfileman.fdb");
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(DataModuleTest, InUseTestFindsTheOwnAttachmentOnlyWhenKeptAndReopensIt) {
    const QString dir = makeCompany(QStringLiteral("DATA/0005"));
    // A path of blanks counts as no path and answers false before any connection exists.
    EXPECT_FALSE(dm->AccDatInConnection(1, QString(), QStringLiteral("  "), true));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    // With the last flag set, the module's own open connection stays and is counted, so the answer
    // is true. With it off, that connection is released for the test, nobody else is found, and
    // the connection must be open again afterwards.
    EXPECT_TRUE(dm->AccDatInConnection(1, QString(), dir, true));
    EXPECT_FALSE(dm->AccDatInConnection(1, QString(), dir, false));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataModuleTest, DropRemovesTheCompanyFile) {
    const QString dir = makeCompany(QStringLiteral("DATA/0006"));
    EXPECT_FALSE(dm->AccDatDropDatabase(QString(), QString()));
    EXPECT_TRUE(dm->AccDatDropDatabase(QString(), dir));
    EXPECT_FALSE(QFile::exists(dir + "/vmacc2.fdb"));
    // The file is gone after the first drop, so this one fails and must report it. An empty path,
    // tried earlier, is refused as well.
    EXPECT_FALSE(dm->AccDatDropDatabase(QString(), dir));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。")));
}

TEST_F(DataModuleTest, ServerCheckAnswersFalseWithTheReasonsWhenThePortIsClosed) {
    EXPECT_TRUE(dm->IsFirebirdRunning()); // stand-alone needs no server
    SysDef.SERVERNAME = QStringLiteral("127.0.0.1");
    // Loopback with a port that was just released gives a quick refusal, so the check fails for
    // the right reason without needing a network.
    DbPort = closedPort();
    struct Case {
        TMqAppType type;
        QStringList lines;
    };
    // Set for the terminal-server case, whose expected list starts with the RDS line and numbers
    // the other causes from two. It is a global, so it is put back to 0 at the end of the test.
    SbcSolution = 2;
    const Case cases[] = {
        {mqatCS,
         {"ログイン処理に失敗しました。以下の理由が考えられます。",
          "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
          "２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
          "３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"}},
        {mqatSBC,
         {"ログイン処理に失敗しました。以下の理由が考えられます。",
          "１）RDSソリューションが正常に動作しているか確認して下さい。",
          "２）サーバー上でFireBirdサービスが起動しているか確認して下さい。",
          "３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。",
          "４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。"}},
    };
    for (const Case& c : cases) {
        AppType = c.type;
        // Cleared for each case so that the size check counts just the box of the present
        // application type.
        messages.boxes.clear();
        EXPECT_FALSE(dm->IsFirebirdRunning());
        ASSERT_EQ(messages.boxes.size(), 1);
        const TMessage2InfoRec& box = messages.boxes[0];
        EXPECT_EQ(box.Title, QStringLiteral("情報"));
        for (int i = 0; i < c.lines.size(); ++i) EXPECT_EQ(box.Caption[i].Text, c.lines[i]);
        // The entry after the last expected line must be empty. For client/server, with four
        // lines, this is index 4, so a fifth cause left over from the longer terminal-server text
        // would be noticed.
        EXPECT_TRUE(box.Caption[c.lines.size()].Text.isEmpty());
    }
    SbcSolution = 0;
}

TEST_F(DataModuleTest, NetworkPathSplitsIntoHostAndTheServersSharePath) {
    QString host, path;
    // The first part becomes the host, and the share name after it gives way to the server's own
    // folder, so of the path the client typed only co1 is kept.
    EXPECT_TRUE(TDM::GetConectionTcp(QStringLiteral("//srv/data/co1"), host, path));
    EXPECT_EQ(host, QStringLiteral("srv"));
    EXPECT_EQ(path, QStringLiteral("/tevalon/sharedata/co1"));
    // The same variables still hold the results of the previous call, so the two checks that
    // follow prove that a path without a host empties both outputs and does not leave old values
    // behind.
    EXPECT_FALSE(TDM::GetConectionTcp(QStringLiteral("/data"), host, path));
    EXPECT_TRUE(host.isEmpty());
    EXPECT_TRUE(path.isEmpty());
}

TEST_F(DataModuleTest, AdministratorPasswordComesFromTheSettings) {
    // Before the file is written, a built-in value answers. The file is added between the two
    // calls, so the second answer shows that the setting is looked up again and not remembered
    // from the first call.
    EXPECT_EQ(TDM::DbaPassword(), QStringLiteral("quillbrex"));
    settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=s3cret\r\n");
    EXPECT_EQ(TDM::DbaPassword(), QStringLiteral("s3cret"));
}

// ---------------------------------------------------------------------------------------------
// Operator settings
// ---------------------------------------------------------------------------------------------

class SysDefTest : public DataModuleFixture {
protected:
    // The base fixture must run first, since it provides the data module used here. If the connect
    // assertion fails, the test framework skips the test body, so the tests may rely on an open
    // definition database.
    void SetUp() override {
        DataModuleFixture::SetUp();
        makeDefinition();
        ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    }
    QStringList sysregKeys(Integer opcode) {
        // The query runs in a transaction of its own. It neither needs nor changes the module's
        // shared one, whose state several tests check afterwards.
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("SELECT SCODE FROM SYSREG WHERE OPCODE=:OP ORDER BY SCODE"));
        q.ParamByName(QStringLiteral("OP")).setInteger(opcode);
        q.ExecQuery();
        QStringList keys;
        // ExecQuery already stands on the first row, so the end test comes before the first read
        // and an operator without rows gives an empty list.
        for (; !q.Eof(); q.Next()) keys << q.Fields(0).AsString();
        t.Commit();
        return keys;
    }
    QString sysreg(const QString& key) {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("SELECT STEXT FROM SYSREG WHERE OPCODE=10010 AND SCODE=:K"));
        q.ParamByName(QStringLiteral("K")).setString(key);
        q.ExecQuery();
        // A marker for a missing row keeps it apart from a row whose text is empty, which is a
        // legitimate stored value, for example for a cleared date.
        const QString v = q.Eof() ? QStringLiteral("<none>") : q.Fields(0).AsString();
        t.Commit();
        return v;
    }
};

TEST_F(SysDefTest, FirstLoadCreatesTheOperatorsRowsOnceAndSecondAddsNone) {
    ASSERT_TRUE(dm->fnGetSYSDEF());
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM SYSDEF").toInt(), 1);
    EXPECT_EQ(defValue("SELECT ROWHEADERCOLOR FROM SYSDEF WHERE OPCODE=10010").toInt(), DefHeaderColor2);
    EXPECT_EQ(defValue("SELECT SankakuPlus FROM SYSDEF WHERE OPCODE=10010").toInt(), 1);
    EXPECT_EQ(defValue("SELECT NetColor1 FROM SYSDEF WHERE OPCODE=10010").toInt(), 0xD7FFD7);
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM USERCODE").toInt(), 20);

    // The order of the first eight names matters: they are matched by index with the written
    // values below. The rest is compared as a set.
    QStringList expected = {
        "摘要＿辞書開く区分", "摘要＿連想開く区分", "摘要＿自動開く区分", "摘要＿入力なし区分",
        "取引先＿辞書開く区分", "取引先＿連想開く区分", "取引先＿自動開く区分", "取引先＿入力なし区分",
        "元帳付箋マーク出力区", "元帳最終行残高出力区", "試算表集計出力区分", "元帳タイトル出力区分",
        "試算表ＢＳ改ページ区", "試算表タイトル出力区", "試算表期間出力区分", "試算表タイトル",
        "２期試算表タイトル", "全科目ＢＳタイトル", "全科目資産タイトル", "全科目負債タイトル",
        "全科目ＰＬタイトル", "定形A4資産タイトル", "定形A4負債タイトル", "定形A4ＰＬタイトル",
        "定形A4販売費タイトル", "定形A3ＢＳタイトル", "定形A3ＰＬタイトル", "サーバのデータの場所",
        "摘要項目の編集モード", "摘要項目の入力区分", "取引先項目の入力区分", "裏面の罫線印刷区分",
        "消費税コード印刷区分", "決算書手形相殺区分", "決算書販売費組入区分", "試算表行数調整区分",
        "連想辞書コード入力区", "連想辞書リスト並び順", "試算表製造集計行出区"};
    const QStringList keys = sysregKeys(10010);
    QStringList sortedExpected = expected;
    // Both lists are sorted here by the same string comparison, because the order the database
    // gives follows its own collation and may differ for Japanese names.
    std::sort(sortedExpected.begin(), sortedExpected.end());
    QStringList sortedKeys = keys;
    std::sort(sortedKeys.begin(), sortedKeys.end());
    EXPECT_EQ(sortedKeys, sortedExpected);
    // This row belongs to a separate operator code, which is why the total of SYSREG is later
    // expected to be one more than the operator's own 39 names.
    EXPECT_EQ(sysregKeys(19999), QStringList{"データ破損チェック区"});
    // Four switches for the description field and then the same four for the partner field, in the
    // order of the names above: the first and third of each group are on, the second and fourth
    // off.
    const char* written[] = {"1", "0", "1", "0", "1", "0", "1", "0"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(sysreg(expected[i]), QLatin1String(written[i])) << i;

    EXPECT_EQ(SysDef.ColHeaderColor, DefHeaderColor);
    EXPECT_EQ(SysDef.ImpCtrl_JisyoAuto[0], 1);
    EXPECT_EQ(SysDef.SwkHizukeFocus, mqsfDD);
    EXPECT_EQ(SysDef.SisanhyoTitle, QStringLiteral("試　算　表"));
    EXPECT_EQ(SysDef.DataHasonCheck, 1);
    EXPECT_EQ(SysDef.SystemDBVerMajor, 17);
    EXPECT_EQ(dm->cxStyleTitle.Color, DefHeaderColor);

    // The second load finds all rows in place. The counts must not change, as a repeated insert
    // would either duplicate settings or overwrite what the operator has chosen.
    ASSERT_TRUE(dm->fnGetSYSDEF());
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM SYSDEF").toInt(), 1);
    EXPECT_EQ(sysregKeys(10010).size(), expected.size());
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM SYSREG").toInt(), expected.size() + 1);
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM USERCODE").toInt(), 20);
}

TEST_F(SysDefTest, PartnerEditionFirstLoadTakesItsOwnDefaults) {
    // Has to be set before the load, because the defaults are chosen at the moment the operator's
    // row is created.
    OemEdition = 2;
    ASSERT_TRUE(dm->fnGetSYSDEF());
    EXPECT_EQ(defValue("SELECT DICSWITCH FROM SYSDEF WHERE OPCODE=10010").toInt(), 2);
    EXPECT_EQ(defValue("SELECT DicTekAuto FROM SYSDEF WHERE OPCODE=10010").toInt(), 2);
    EXPECT_EQ(defValue("SELECT DicTorAuto FROM SYSDEF WHERE OPCODE=10010").toInt(), 0);
    EXPECT_EQ(SysDef.NextItemKeyPlus, 1);
    EXPECT_EQ(SysDef.BCodeLenMode, mqkcLen2);
    EXPECT_EQ(SysDef.SwkHizukeFocus, mqsfMM);
    EXPECT_EQ(SysDef.MotochoSaisyuGyoZanOut, 1);
    EXPECT_EQ(SysDef.SisanhyoSyukei_OutputKbn, 1);
    EXPECT_EQ(SysDef.SisanhyoBS_KaipageKbn, 0);
    EXPECT_EQ(SysDef.DataSeigenNasi, 1);
    // The partner edition's input controls replace the first ones.
    EXPECT_EQ(SysDef.ImpCtrl_Jisyo, (std::array<Integer, 2>{0, 1}));
    EXPECT_EQ(SysDef.ImpCtrl_JisyoRenso, (std::array<Integer, 2>{1, 0}));
    EXPECT_EQ(SysDef.ImpCtrl_JisyoAuto, (std::array<Integer, 2>{1, 0}));
    EXPECT_EQ(SysDef.ImpCtrl_JisyoNasi, (std::array<Integer, 2>{0, 0}));
}

TEST_F(SysDefTest, StoredValuesLoadAndSaveByTheConversions) {
    // One existing row is enough to keep the load from adding its twenty default rows; the count
    // further down must still be 1, even though this row has number 5.
    execDef("INSERT INTO USERCODE(RECNO,NAME) VALUES(5,'x')");
    // Reserve4 packs several settings into one number, here 48 + 64 + 512 = 624. The two gradient
    // colours are stored as zero, which the load treats as not set and replaces with its own
    // colours.
    execDef("INSERT INTO SYSDEF(OPCODE,Reserve4,Reserve2,ColHeaderGradColor1,ColHeaderGradColor2,"
            "FontName,FontSize,FontStyle,Shouhyou,DataDir) VALUES(10010,48+64+512,2,0,0,'IPAGothic',11,1,7,'/d/x')");
    execDef("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10010,'消費税コード印刷区分','整数','0')");
    // The office data is one text with a KEY=value line for each item, separated by carriage
    // return and line feed, so the load has to split it before it can fill the name and address.
    execDef("INSERT INTO SYSTEMINI(REC,RESERVE1,RESERVE2,SSTR) VALUES(10,1,2,'NAME=事務所\r\nJYUSHO=東京\r\nTEL=03')");
    // A fixed font list makes the result independent of the fonts installed on the machine. The
    // stored font is put at index 0, where a lookup that takes zero for not found would miss it.
    const TFontListFunc oldFonts = SetFontListProvider([] { return QStringList{"IPAGothic", "Noto"}; });

    ASSERT_TRUE(dm->fnGetSYSDEF());
    SetFontListProvider(oldFonts);
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM USERCODE").toInt(), 1);
    EXPECT_EQ(SysDef.BunsekiOutputGyoChosei, 1);
    EXPECT_EQ(SysDef.MotochoSaisyuGyoZanOut, 1);
    EXPECT_EQ(SysDef.NengoSwitch, 1);
    EXPECT_EQ(SysDef.KessansyoSotowaku, 1);
    EXPECT_EQ(SysDef.FusainoBuKaiPage, 0);
    EXPECT_EQ(SysDef.ColHeaderGradColor1, 0xFFFFFF);
    EXPECT_EQ(SysDef.ColHeaderGradColor2, 0xBBBBBB);
    EXPECT_EQ(SysDef.SiwakechoTCodeOut, 1);
    EXPECT_EQ(SysDef.IBPATHDAT, QStringLiteral("/d/x"));
    EXPECT_EQ(SysDef.Jimusho, QStringLiteral("事務所"));
    EXPECT_EQ(SysDef.JimushoAddr, QStringLiteral("東京"));
    EXPECT_EQ(SysDef.JimushoPrintItem, 2);
    // The first font of the list counts like any other.
    EXPECT_EQ(SysDef.NowFont.Name, QStringLiteral("IPAGothic"));
    EXPECT_EQ(SysDef.NowFont.Style, 1);
    EXPECT_EQ(dm->cxStyleGokei.Font.Name, QStringLiteral("IPAGothic"));

    // The apostrophe would end a quoted literal early if the title were pasted into the statement
    // as it is. Reading the same text back proves that it is stored as data.
    SysDef.SisanhyoTitle = QStringLiteral("試算表'改");
    ASSERT_TRUE(dm->fnPutSysdef());
    // The save does not write back the 624 that was loaded: 48 becomes 16, while 64 and 512 are
    // kept, giving 592. Comparing the stored number before and after a save is therefore no test
    // for changed settings.
    EXPECT_EQ(defValue("SELECT Reserve4 FROM SYSDEF WHERE OPCODE=10010").toInt(), 16 + 64 + 512);
    EXPECT_EQ(defValue("SELECT Shouhyou FROM SYSDEF WHERE OPCODE=10010").toInt(), 7);
    // The replacement colour chosen during the load is now in the table, so the zero that stood
    // for not set is gone after the first save.
    EXPECT_EQ(defValue("SELECT ColHeaderGradColor2 FROM SYSDEF WHERE OPCODE=10010").toInt(), 0xBBBBBB);
    EXPECT_EQ(sysreg("試算表タイトル"), QStringLiteral("試算表'改"));
    // The row started with the text 0, so the 1 found here comes from the load and save and not
    // from the insert above.
    EXPECT_EQ(sysreg("消費税コード印刷区分"), QStringLiteral("1"));

    SysDef.DicNum1 = 42;
    ASSERT_TRUE(dm->fnPutSysdefJisyoField());
    EXPECT_EQ(defValue("SELECT DicNum1 FROM SYSDEF WHERE OPCODE=10010").toInt(), 42);
}

TEST_F(SysDefTest, MessageTextAndTheOperatorsLogonAndFormRows) {
    // No SYSDEF row exists yet, and that must give an empty text and not an error.
    EXPECT_TRUE(dm->fnGetMessage().isEmpty());
    execDef("INSERT INTO SYSDEF(OPCODE,SSTR) VALUES(10010,'お知らせ')");
    EXPECT_EQ(dm->fnGetMessage(), QStringLiteral("お知らせ"));
    EXPECT_EQ(SysDef.SSTR, QStringLiteral("お知らせ"));

    // The key combines group and operator: group 1 and operator 10 give 1 * 10000 + 10 = 10010.
    // The next row has 10002 for group 1 and must survive the first deletion, which goes by the
    // operator's own key.
    execDef("INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE) VALUES(10010,1,10)");
    execDef("INSERT INTO LOGONUSERLIST(OPCODE,GROUPID,OPERATORCODE) VALUES(10002,1,2)");
    execDef("INSERT INTO FORMRSIZE(OPCODE,FMNAME) VALUES(10010,'F')");
    dm->DeleteLogonInfo();
    dm->DeleteFormSizeInfo();
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM LOGONUSERLIST").toInt(), 1);
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM FORMRSIZE").toInt(), 0);
    ProductKind = 3; // a companion product logs on under the group's key + 2
    dm->DeleteLogonInfo();
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM LOGONUSERLIST").toInt(), 0);
}

// ---------------------------------------------------------------------------------------------
// Typed values
// ---------------------------------------------------------------------------------------------

TEST_F(SysDefTest, SystemValuesInsertTheirDefaultAndConvertByType) {
    // The row does not exist, so the default is inserted as text and returned as a number; the
    // following check reads the stored 5.
    EXPECT_EQ(dm->funcGetSysReg("件数", "整数", "5"), QVariant(5));
    EXPECT_EQ(sysreg("件数"), QStringLiteral("5"));
    execDef("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10010,'空','整数','')");
    // The logical reader accepts the upper-case word only, so this lower-case value reads as
    // false. The branch settings behave differently and take lower case as true.
    execDef("INSERT INTO SYSREG(OPCODE,SCODE,STYPE,STEXT) VALUES(10010,'小文字','論理','true')");
    struct Case {
        const char* key;
        const char* type;
        const char* def;
        QVariant expected;
    };
    // The first two cases read the rows inserted above, so their defaults play no part: empty text
    // gives 0 for an integer. The last case asks for a type this reader does not convert, and the
    // answer is then a text, which callers must not take for a value.
    for (const Case& c : {Case{"空", "整数", "", 0}, Case{"小文字", "論理", "", false},
                          Case{"真", "論理", "TRUE", true},
                          Case{"日", "日付", "2024/04/01", EncodeDate(2024, 4, 1)},
                          Case{"金", "金額", "1234.5", QVariant::fromValue(Currency::fromString("1234.5"))},
                          Case{"時", "日時", "", QStringLiteral("Data Type Error")}}) {
        const QVariant v = dm->funcGetSysReg(c.key, c.type, c.def);
        // Currency travels inside the variant as a custom type, so it is taken out and compared
        // with its own operator, which also works on the exact amount.
        if (c.expected.metaType() == QMetaType::fromType<Currency>())
            EXPECT_EQ(v.value<Currency>(), c.expected.value<Currency>()) << c.key;
        else
            EXPECT_EQ(v, c.expected) << c.key;
    }

    // A zero date stands for no date and is stored as empty text, not as the first day of the
    // calendar count.
    dm->funcPutSysReg("日", "日付", 0.0);
    EXPECT_EQ(sysreg("日"), QString());
    dm->funcPutSysReg("新", "金額", QVariant::fromValue(Currency::fromString("-12.25")));
    EXPECT_EQ(sysreg("新"), QStringLiteral("-12.25"));
    dm->funcPutSysReg("新", "文字", "変更"); // the stored type stays
    EXPECT_EQ(defValue("SELECT STYPE FROM SYSREG WHERE OPCODE=10010 AND SCODE='新'").toString(), "金額");
    // The write is dropped without an exception, so the text of the previous call must still be
    // there.
    dm->funcPutSysReg("新", "不明", "x"); // a type without a stored form writes nothing
    EXPECT_EQ(sysreg("新"), QStringLiteral("変更"));
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
}

// ---------------------------------------------------------------------------------------------
// Company lookups
// ---------------------------------------------------------------------------------------------

class CompanyTest : public DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        // The last argument of the connect below is off, so no company information is written and
        // these tests need no fake for it.
        dir = makeCompany(QStringLiteral("DATA/0010"));
        ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    }
    QString dir;
};

TEST_F(CompanyTest, BranchValuesConvertAndOnlyTheReaderCreatesRows) {
    // The row is missing, so the reader creates it from the default and stores the word TRUE.
    EXPECT_EQ(dm->fnGetSisetuItem("01", "G", "論", "論理", true), QVariant(true));
    EXPECT_EQ(datValue("SELECT RTEXT FROM SISETREG WHERE RCODE='論'").toString(), QStringLiteral("TRUE"));
    execDat("UPDATE SISETREG SET RTEXT='true' WHERE RCODE='論'");
    EXPECT_EQ(dm->fnGetSisetuItem("01", "G", "論", "論理", false), QVariant(true));
    dm->pcPutSisetuItem("01", "G", "論", "論理", false);
    // The default passed here is the opposite of the stored value, so a false answer must come
    // from the row.
    EXPECT_EQ(dm->fnGetSisetuItem("01", "G", "論", "論理", true), QVariant(false));

    // Date and time are added into one number of days with a fraction. The seconds are set to 9 so
    // that the stored text shows whether they and the leading zeros are kept.
    const TDateTime stamp = EncodeDate(2024, 5, 6) + EncodeTime(7, 8, 9, 0);
    EXPECT_EQ(dm->fnGetSisetuItem("01", "G", "時", "日時", stamp).toDouble(), stamp);
    EXPECT_EQ(datValue("SELECT RTEXT FROM SISETREG WHERE RCODE='時'").toString(),
              QStringLiteral("2024/05/06 07:08:09"));
    dm->pcPutSisetuItem("02", "G", "無", "整数", 3); // an update never creates a row
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM SISETREG WHERE SCODE='02'").toInt(), 0);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(CompanyTest, JournalCountsByModeAndRemovalOfDeletedRows) {
    // REC, SWKREC, DELFLG, TAISHAKU, MNUM, SCODE, KCODE, HCODE, R_KCODE, R_HCODE
    const char* rows[] = {
        "1,1,0,1,1,'01','100','','200',''",  "2,1,0,2,1,'01','100','','200',''",
        "3,2,1,1,2,'01','100','1','300',''", "4,3,2,1,17,'02','300','','100','1'",
        "5,4,0,1,17,'02','100','1','200',''", "6,9,1,1,3,'02','400','','500',''"};
    // The rows share journal number 1 in the first two entries, and the highest number, 9, belongs
    // to branch 02. Account 100 with sub-account 1 appears on the own side in rows 3 and 5 and on
    // the opposite side in row 4.
    for (const char* r : rows)
        execDat(QStringLiteral("INSERT INTO SIWAKE(REC,SWKREC,DELFLG,TAISHAKU,MNUM,SCODE,KCODE,HCODE,R_KCODE,R_HCODE) "
                               "VALUES(%1)").arg(QLatin1String(r)));
    struct Case {
        int mode;
        const char* scode;
        int expected;
    };
    // Mode 4 with a branch and the modes without a count of their own answer the highest
    // journal number.
    for (const Case& c : {Case{1, "", 2}, Case{1, "01", 1}, Case{2, "", 1}, Case{3, "", 2},
                          Case{3, "02", 1}, Case{4, "", 1}, Case{4, "02", 9}, Case{5, "", 1},
                          Case{9, "", 9}, Case{0, "01", 2}, Case{9, "0'1", 0}}) {
        // For the modes that answer the highest journal number the branch still filters: mode 0
        // with 01 sees the numbers 1, 1 and 2 and gives 2, while mode 9 without a branch gives 9.
        // A branch with an apostrophe is looked up as plain text, matches nothing and gives 0.
        EXPECT_EQ(dm->fnGetSiwakeCount(c.mode, c.scode, "100", "1"), c.expected)
            << c.mode << " " << c.scode;
    }
    dm->pcSiwakeDEL(3, "01", "", ""); // no statement of its own: nothing happens
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM SIWAKE").toInt(), 6);
    // The blanks around the branch code must be trimmed, otherwise no row would match and the
    // count would stay at six.
    dm->pcSiwakeDEL(1, " 02 ", "", "");
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM SIWAKE").toInt(), 5);
    // Two rows go, which fits rows 3 and 4: both have a DELFLG other than 0 and hold account 100
    // with sub-account 1 on one side or the other. Row 5 has the same pair but a DELFLG of 0 and
    // stays.
    dm->pcSiwakeDEL(0, "", "100", "1");
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM SIWAKE").toInt(), 3);
    // The three rows left all have account 200 on the opposite side, but their DELFLG is 0, so the
    // matching account alone must not remove them.
    dm->pcSiwakeDEL(0, "", "200", "");
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM SIWAKE").toInt(), 3);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(CompanyTest, BranchLookupsAndVersion) {
    execDat("INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,BUMEX) VALUES('01','本店',3,0)");
    execDat("INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,BUMEX) VALUES('02','支店',8,2)");
    execDat("INSERT INTO KAMOKU_SZ(SCODE,KCODE) VALUES('01','100')");
    execDat("INSERT INTO KAMOKU_SZ(SCODE,KCODE) VALUES('01','200')");
    // fnGetKamokuCount takes no argument; it counts for the operator's branch, which has two rows
    // here.
    SysDef.OPSCODE = QStringLiteral("01");
    EXPECT_EQ(dm->fnGetKamokuCount(), 2);
    EXPECT_EQ(dm->fnGetJigyoukubun("02"), 8);
    // The two lookups answer an unknown branch differently, -1 here and 1 for fnGetBumEX below, so
    // a caller cannot test both for the same value.
    EXPECT_EQ(dm->fnGetJigyoukubun("99"), -1);
    EXPECT_EQ(dm->fnGetBumEX("02"), 2);
    EXPECT_EQ(dm->fnGetBumEX("99"), 1);
    // No lookup leaves a transaction of its own open.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_EQ(dm->fnGetSisetumei("02"), QStringLiteral("支店"));
    // An unknown branch names the operator's default branch (here the first by code), which
    // becomes the operator's branch.
    AccInf.SITEN_KANRI = 1;
    SysDef.OPLevel = 9;
    // Set to 02 so that the switch to 01 becomes visible. A lookup by name can thus change the
    // operator's branch as a side effect, which matters to any code that reads OPSCODE afterwards.
    SysDef.OPSCODE = QStringLiteral("02");
    EXPECT_EQ(dm->fnGetSisetumei("9'9"), QStringLiteral("本店"));
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral("01"));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    EXPECT_EQ(dm->fnGetDataBaseVer(), QStringLiteral("17.0.0"));
    // With the version row removed the answer keeps its three-part form, so code that splits it
    // needs no special case.
    execDat("DELETE FROM ACCVERSION");
    EXPECT_EQ(dm->fnGetDataBaseVer(), QStringLiteral("0.0.0"));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(CompanyTest, WarmUpRunsOnceAndClearingHistoriesSuppressesIt) {
    dm->GetZandakaCash(1);
    EXPECT_TRUE(AccInf.CashOn_ToukiZan);
    EXPECT_TRUE(AccInf.CashOn_KakoZan);
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // Both flags are reset so that the second call has to set them itself, otherwise the values
    // from the first call would satisfy the checks.
    AccInf.CashOn_ToukiZan = AccInf.CashOn_KakoZan = false;
    SysDef.OPCODE2 = 77;
    // Two rows in different history groups belong to operator 77 and the third to operator 78. The
    // call with -1 must remove the first two and leave the third, hence the final count of one.
    execDat("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE) VALUES('仕訳帳＿摘要履歴','77','メモ')");
    execDat("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE) VALUES('OvrenⅢ入力＿取引履歴','77','メモ')");
    execDat("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE) VALUES('仕訳帳＿摘要履歴','78','メモ')");
    dm->GetZandakaCash(-1);
    // The flags are set after clearing too, so they say that the warm-up is settled and not that
    // the balances were read.
    EXPECT_TRUE(AccInf.CashOn_ToukiZan);
    EXPECT_TRUE(AccInf.CashOn_KakoZan);
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM ACCREG_BLOB_BINARY").toInt(), 1);
}

// ---------------------------------------------------------------------------------------------
// Schema tests, generators, code conversions
// ---------------------------------------------------------------------------------------------

TEST_F(CompanyTest, SchemaObjectsAreFoundByTheirStoredNames) {
    EXPECT_TRUE(dm->fnExistence_Table("TUSIN_ID"));
    // The database stores unquoted names in upper case and the test compares them as given, so
    // callers must pass the name in its stored form.
    EXPECT_FALSE(dm->fnExistence_Table("tusin_id"));
    EXPECT_TRUE(dm->fnExistence_Field("SIWAKE", "R_KCODE"));
    EXPECT_FALSE(dm->fnExistence_Field("SIWAKE", "NOPE"));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    execDat("CREATE VIEW V_TEST AS SELECT KCODE FROM KAMOKUMST");
    EXPECT_TRUE(dm->fnExistence_VIEW("V_TEST"));
    EXPECT_FALSE(dm->fnExistence_Procedure("NO_PROC"));
    EXPECT_FALSE(dm->fnExistence_Trigger("NO_TRIGGER"));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(CompanyTest, GeneratorsAreSetAndReadOnlyByTheNamesTheDatabaseLists) {
    execDat("CREATE SEQUENCE GEN_TEST");
    // The lower-case name is accepted although the stored one is upper case, unlike in the table
    // test above.
    dm->SetGeneratorValue("gen_test", 41);
    EXPECT_EQ(dm->GetGeneratorValue("GEN_TEST"), 41);
    EXPECT_EQ(dm->GetGeneratorValue("GEN_TEST"), 41); // reading does not advance it
    // A generator name is part of the statement text and cannot be passed as a parameter, so it
    // must match a name the database lists. This one does not, and it has to be rejected before
    // anything runs; the last check confirms that the table is still there.
    EXPECT_THROW(dm->SetGeneratorValue("GEN_TEST TO 1; DROP TABLE SIWAKE", 5), EIBError);
    EXPECT_THROW(dm->GetGeneratorValue("NO_SUCH_GEN"), EIBError);
    EXPECT_TRUE(dm->fnExistence_Table("SIWAKE"));
}

TEST_F(CompanyTest, AccountCodesConvertAsTypedAndSystemAccountsByRole) {
    // The user code is stored with a leading blank, and that blank is part of the code: the lookup
    // finds it as typed with the blank and gives an empty answer for 101 alone.
    execDat("INSERT INTO KAMOKUMST(KCODE,USERCODE) VALUES('1010',' 101')");
    execDat("INSERT INTO KAMOKUMST(KCODE,USERCODE) VALUES('2020','202')");
    execDat("INSERT INTO ACCDEF2(KNAME,KCODE) VALUES('現金','2020')");
    EXPECT_EQ(dm->UserKcodeToKCode(" 101"), QStringLiteral("1010"));
    EXPECT_EQ(dm->UserKcodeToKCode("101"), QString());
    EXPECT_EQ(dm->UserKcodeToKCode("  "), QString());
    EXPECT_EQ(dm->KCodeToUserKcode("2020"), QStringLiteral("202"));
    // Both outputs start with text so that the checks show they were really set, by the found role
    // and later by the unknown one, which must empty them.
    QString kcode = "x", usercode = "y";
    // The role leads through two tables: ACCDEF2 gives code 2020 for it, and KAMOKUMST then gives
    // user code 202 for that code.
    dm->SetSystemCode("現金", kcode, usercode);
    EXPECT_EQ(kcode, QStringLiteral("2020"));
    EXPECT_EQ(usercode, QStringLiteral("202"));
    dm->SetSystemCode("未登録", kcode, usercode);
    EXPECT_TRUE(kcode.isEmpty());
    EXPECT_TRUE(usercode.isEmpty());
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(SysDefTest, OperatorListSkipsSystemOperatorsAndPadsCodes) {
    execDef("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME) VALUES(1,5,'システム')");
    execDef("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME) VALUES(1,10,'山田')");
    execDef("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME) VALUES(1,123,'鈴木')");
    execDef("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME) VALUES(2,11,'他')");
    QStringList codes;
    const QString text = dm->GetOperatorList(codes, 1, QStringLiteral("（全員）"));
    // Codes and text lines run in parallel, so the index chosen in the list gives the operator.
    // The caption for everyone takes the first place with an empty code; operator 5 and the one
    // from group 2 are missing from both.
    EXPECT_EQ(codes, (QStringList{"", "10", "123"}));
    EXPECT_EQ(text.split("\r\n"), (QStringList{"（全員）", "10:山田", "123:鈴木"}));
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
}

// ---------------------------------------------------------------------------------------------
// System settings and relay-server information
// ---------------------------------------------------------------------------------------------

TEST_F(SysDefTest, SystemSettingsRowsAreReadClearedAndWrittenOnce) {
    TSystemIniRec rec;
    rec.Rec = 30;
    // Filled beforehand so that the read of a missing row has something to clear. It still answers
    // true, so the return value does not tell whether the row exists; Info1 becomes the text 0 and
    // not an empty one.
    rec.Info1 = "9";
    rec.InfoText = "x";
    EXPECT_TRUE(dm->GetSysIni(rec));
    EXPECT_EQ(rec.Rec, 30);
    EXPECT_EQ(rec.Info1, QStringLiteral("0"));
    EXPECT_TRUE(rec.InfoText.isEmpty());

    rec.Info1 = "1";
    rec.InfoText = "first";
    EXPECT_TRUE(dm->SetSysIni(rec));
    rec.Info1 = "2";
    rec.Info5 = "5";
    rec.InfoText = "second";
    // The first call had to insert and this one has to update, which the count of one confirms.
    EXPECT_TRUE(dm->SetSysIni(rec));
    EXPECT_EQ(defValue("SELECT COUNT(*) FROM SYSTEMINI WHERE REC=30").toInt(), 1);
    // A fresh record holding just the key ensures that the values checked below come from the
    // table and not from the record that was written.
    TSystemIniRec back;
    back.Rec = 30;
    EXPECT_TRUE(dm->GetSysIni(back));
    EXPECT_EQ(back.Info1, QStringLiteral("2"));
    EXPECT_EQ(back.Info5, QStringLiteral("5"));
    EXPECT_EQ(back.InfoText, QStringLiteral("second"));
}

TEST_F(CompanyTest, RelayIdentitiesAreInsertedUpdatedAndReadIntoTheirSlot) {
    AccInf.WEB_HOLDER2[2] = "H1";
    AccInf.PASWORD2[2] = "P1";
    // This form takes folder and password from slot 2 of AccInf, the next one gets them directly.
    // Both use key 7, so the second call updates the row of the first.
    dm->UpdateRelayServerInfo(7, 2);
    dm->UpdateRelayServerInfo(7, "H2", "P2");
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM TUSIN_ID").toInt(), 1);
    AccInf.WEB_HOLDER2[4] = "old";
    // Reads key 7 into slot 4, over the old text. The slot for reading is independent of the one
    // the values were written from.
    dm->SetRelayServerInfo(7, 4);
    EXPECT_EQ(AccInf.WEB_HOLDER2[4], QStringLiteral("H2"));
    EXPECT_EQ(AccInf.PASWORD2[4], QStringLiteral("P2"));
    // The slot is checked against the array before use: 6 lies above the range and -1 below it,
    // and both throw instead of touching neighbouring memory.
    EXPECT_THROW(dm->SetRelayServerInfo(7, 6), std::out_of_range);
    EXPECT_THROW(dm->UpdateRelayServerInfo(7, -1), std::out_of_range);

    // A company database may lack this table. The read must then empty the slot without an
    // exception, so that the identity of an earlier key does not stay in use.
    execAlone(dm->IBDatabaseDAT, "DROP TABLE TUSIN_ID");
    dm->SetRelayServerInfo(7, 4);
    EXPECT_TRUE(AccInf.WEB_HOLDER2[4].isEmpty());
    EXPECT_TRUE(AccInf.PASWORD2[4].isEmpty());

    execDat("INSERT INTO ACCDEF1(REC) VALUES(1)");
    dm->SetAccInfoXStrField(QStringLiteral("KEY=値"));
    QString x = "stale";
    dm->GetAccInfoXStrField(x);
    EXPECT_EQ(x, QStringLiteral("KEY=値"));
}

// ---------------------------------------------------------------------------------------------
// Eras, system version and data-list paths
// ---------------------------------------------------------------------------------------------

TEST_F(SysDefTest, EraTableLoadsFromTheDatabaseElseTheBuiltInEras) {
    GengoArray.clear();
    dm->SetGengoRecord();
    // The table is empty at this point, so the built-in eras are used, newest first, and the combo
    // box lists their signs in the same order.
    ASSERT_EQ(GengoArray.size(), 5);
    EXPECT_EQ(GengoArray[0].Name, QStringLiteral("令和"));
    EXPECT_EQ(dm->cxEditRepo_Combo_Gengo.Items, (QStringList{"R", "H", "S", "T", "M"}));

    // The older era is inserted first, yet the newer one is expected at index 0. The order comes
    // from the start date, and lookups that walk from the front depend on it.
    execDef("INSERT INTO GENGO VALUES('平成','H','1989-01-08',1989)");
    execDef("INSERT INTO GENGO VALUES('新元','N','2030-01-01',2030)");
    dm->SetGengoRecord();
    ASSERT_EQ(GengoArray.size(), 2);
    EXPECT_EQ(GengoArray[0].Sign, QStringLiteral("N"));
    EXPECT_EQ(GengoArray[0].StartDate, EncodeDate(2030, 1, 1));
    EXPECT_EQ(GengoArray[1].YearOffSet, 1989);
    EXPECT_EQ(dm->cxEditRepo_Combo_Gengo.Items, (QStringList{"N", "H"}));

    // A missing table must lead to the same five built-in eras as an empty one, and the failed
    // read must not leave the transaction open.
    execAlone(dm->IBDatabaseDEF, "DROP TABLE GENGO");
    dm->SetGengoRecord();
    EXPECT_EQ(GengoArray.size(), 5);
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    // A wrong value is set first, since the fixture's connection may already have loaded 17 and
    // the check would then prove nothing.
    SysDef.SystemDBVerMajor = 1;
    dm->SetSystemDBVersion();
    EXPECT_EQ(SysDef.SystemDBVerMajor, 17);
    execAlone(dm->IBDatabaseDEF, "DROP TABLE VERSION");
    dm->SetSystemDBVersion();
    EXPECT_EQ(SysDef.SystemDBVerMajor, 0);
}

TEST_F(SysDefTest, DataPathGivesRecordAndChildNumbers) {
    struct Case {
        const char* path;
        const char* dir;
        const char* child;
    };
    // The data folder is recognised regardless of case, with blanks inside its name and with a
    // prefix as in CB_DATA. The next part is the record folder, kept as text with its leading
    // zeros, and the one after it is the child, with blanks trimmed.
    for (const Case& c : {Case{"/home/u/Data/12/3", "12", "3"}, Case{"/home/u/data/12", "12", ""},
                          Case{"/x/CB_DATA/0042/ 7", "0042", "7"}, Case{"/x/DATA", "", ""},
                          Case{"/x/d a t a/5", "5", ""}, Case{"/x/other/5", "", ""}}) {
        // Filled with old text so that paths without a data folder must visibly empty both
        // outputs.
        QString dir = "stale", child = "stale";
        dm->LocalPathToDataDirName(QString::fromUtf8(c.path), dir, child);
        EXPECT_EQ(dir, QString::fromUtf8(c.dir)) << c.path;
        EXPECT_EQ(child, QString::fromUtf8(c.child)) << c.path;
    }
    Integer rec = -1, childRec = -1;
    dm->LocalPathToDataListRecNo("/home/u/DATA/0012/3", rec, childRec);
    EXPECT_EQ(rec, 12);
    EXPECT_EQ(childRec, 3);
    // A folder name that is not a number gives 0 for both, replacing the 12 and 3 of the previous
    // call.
    dm->LocalPathToDataListRecNo("/home/u/DATA/abc", rec, childRec);
    EXPECT_EQ(rec, 0);
    EXPECT_EQ(childRec, 0);

    AppType = mqatCS;
    // In client/server mode the path is matched with the data list. Both rows hold the path asked
    // for apart from upper and lower case, but the second belongs to group 2, so record 8 is the
    // right answer.
    execDef("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(8,1,'/Srv/Data/0008')");
    execDef("INSERT INTO DATALIST(REC,GROUPID,PASNAME) VALUES(9,2,'/srv/data/0008')");
    dm->LocalPathToDataListRecNo("/srv/DATA/0008", rec, childRec);
    EXPECT_EQ(rec, 8);
    EXPECT_EQ(childRec, 0);
}

// Answers the input prompt from a list and records what it was asked.
struct InputScript : IInputService {
    // The script replaces the input service for its own lifetime, so each block in a test starts
    // with no requests and the earlier service returns at the closing brace.
    InputScript() { old = SetInputService(this); }
    ~InputScript() override { SetInputService(old); }
    Integer showInputDlg(TInputDlgRequest& r) override {
        // The request is copied before an answer is put into it, so the record shows the prompt as
        // the module sent it, including whether the input field was empty.
        requests << r;
        // Running out of answers counts as cancel, so a prompt loop that asks too often ends and
        // shows up in the number of requests.
        if (answers.isEmpty()) return mrCancel;
        r.InputText = answers.takeFirst();
        return r.InputText == QLatin1String("<cancel>") ? mrCancel : mrOk;
    }
    QList<TInputDlgRequest> requests;
    QStringList answers;
    IInputService* old = nullptr;
};

TEST_F(DataModuleTest, DataPasswordAllowsThreeAttemptsWithBlanksTrimmed) {
    EXPECT_TRUE(dm->IsDataPassword(0)); // no password
    AccInf.DataPassword = QStringLiteral("Abc123");
    {
        InputScript input;
        // The entry ends in a full-width blank, which Japanese input easily leaves behind; it must
        // be trimmed like an ordinary one.
        input.answers = {QStringLiteral("Abc123　")};
        EXPECT_TRUE(dm->IsDataPassword(0));
        ASSERT_EQ(input.requests.size(), 1);
        EXPECT_EQ(input.requests[0].WindowTitle, QStringLiteral("パスワードの確認"));
        EXPECT_EQ(input.requests[0].InputMaxLength, 8);
        EXPECT_EQ(input.requests[0].InputType, 30);
        EXPECT_EQ(input.requests[0].InputImeMode, imDisable);
    }
    {
        InputScript input;
        // The first two answers differ from the password only in case and must be refused. After
        // the third the call gives up, so no fourth prompt may appear.
        input.answers = {"abc123", "ABC123", "x"};
        EXPECT_FALSE(dm->IsDataPassword(0));
        ASSERT_EQ(input.requests.size(), 3);
        // After a wrong entry the prompt changes its text and colour and comes up empty, so the
        // refused password is not offered again.
        EXPECT_EQ(input.requests[1].MainCaption, QStringLiteral("正しいパスワードを入力して下さい。"));
        EXPECT_EQ(input.requests[1].MainCaptionColor, clRed);
        EXPECT_TRUE(input.requests[1].InputText.isEmpty());
    }
    {
        InputScript input;
        // Cancel ends the check at once and does not use up the remaining attempts.
        input.answers = {"<cancel>"};
        EXPECT_FALSE(dm->IsDataPassword(0));
        ASSERT_EQ(input.requests.size(), 1);
        EXPECT_EQ(input.requests[0].MainCaption, QStringLiteral("パスワードを入力して下さい。"));
    }
    // The password is still set and no script is installed, so for this product the check has to
    // pass without prompting.
    ProductKind = 1;
    EXPECT_TRUE(dm->IsDataPassword(0));
}

// ---------------------------------------------------------------------------------------------
// Editors and validators
// ---------------------------------------------------------------------------------------------

TEST_F(DataModuleTest, ValidatorsMendEntriesAndClearTheEditorsError) {
    struct Case {
        const TcxEditRepositoryItem* editor;
        const char* entered;
        const char* shown;
        bool errorCleared;
    };
    // Percentages are clamped to 0 to 100, so 150 becomes 100 and -5 becomes 0. Date entries get
    // zeros for blanks, as in 04/01/24. Entries that are in order or cannot be mended stay as
    // typed, and the error is then left alone.
    const Case cases[] = {
        {&dm->cxEditRepo_Curr_WariaiP1_Plus, "150", "100", true},
        {&dm->cxEditRepo_Curr_WariaiP1_Plus, "-5", "0", true},
        {&dm->cxEditRepo_Curr_WariaiP1_Plus, "55.5", "55.5", false},
        {&dm->cxEditRepo_Curr_WariaiP1_Plus, "abc", "abc", false},
        {&dm->cxEditRepo_Text_Hizuke6, " 4/ 1/24", "04/01/24", true},
        {&dm->cxEditRepo_Text_Hizuke4, "12/ 5", "12/05", true},
        {&dm->cxEditRepo_Text_Hizuke2, "07", "07", false},
        {&dm->cxEditRepo_Curr_Kingaku11, "-", "-", true},
        {&dm->cxEditRepo_Curr_Kingaku8, "1-", "1-", false},
        {&dm->cxEditRepo_Text_Name, "x", "x", false},
    };
    for (const Case& c : cases) {
        QVariant value = QString::fromUtf8(c.entered);
        // Each case starts with the error already raised, as the editor would pass it. The
        // validator can then be seen either to clear both text and flag or to leave them.
        QString errorText = QStringLiteral("error");
        bool error = true;
        dm->Validate(*c.editor, value, errorText, error);
        EXPECT_EQ(value.toString(), QString::fromUtf8(c.shown)) << c.editor->Name.toStdString();
        // Cleared means both the flag off and the text empty, so clearing just one of them would
        // fail the cases that expect true.
        EXPECT_EQ(!error && errorText.isEmpty(), c.errorCleared) << c.editor->Name.toStdString();
    }
}

TEST_F(DataModuleTest, RepositoriesHoldEveryStyleAndEditorByName) {
    EXPECT_EQ(dm->cxStyleRepository1().size(), 16);
    const auto editors = dm->cxEditRepository1();
    EXPECT_EQ(editors.size(), 44);
    // The set drops duplicates, so the same size as the list proves that all 44 names are
    // different and that a lookup by name is unambiguous.
    QSet<QString> names;
    for (const TcxEditRepositoryItem* e : editors) names.insert(e->Name);
    EXPECT_EQ(names.size(), 44);
    // The limit is eleven nines, matching the 11 in the editor's name.
    EXPECT_EQ(dm->cxEditRepo_Curr_Kingaku11.MaxValue, Currency(99999999999LL));
    EXPECT_EQ(dm->cxEditRepo_Curr_Kingaku11.NullString, QStringLiteral("0"));
    EXPECT_EQ(dm->cxEditRepo_Image_Hyouka2.Images[0].Value, QVariant(1));
    EXPECT_EQ(dm->cxStyleSelect.Color, 0x0080FF);
}

} // namespace
