// A connection to the database server cut under a running query, and the error handler's
// reconnection. A small TCP proxy stands between the client and the private server so the test
// can cut the line without touching the server. Runs only when the private server is there
// (FB_TEST_SERVER, set by scripts/test).
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "CoreTestServices.h"
#include "TcpProxy.h"
#include "TestSupport.h"
#include "core/DataModule.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBTransaction;

using testsupport::TcpProxy;
using testsupport::serverPort;

TEST(DbProxyTest, ConnectionCutUnderARunningQueryIsReconnected) {
    const QString server = qEnvironmentVariable("FB_TEST_SERVER");
    // Built only into the server suite: a missing server is a broken run, never a skip.
    ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";

    testsupport::TempDir dir;
    const QString password = qEnvironmentVariable("FB_TEST_PASSWORD");
    {
        TIBDatabase db;
        db.DatabaseName = server + QLatin1Char(':') + dir.file(DataDefFile);
        db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password,
                     QStringLiteral("lc_ctype=UTF8")};
        db.CreateDatabase();
        db.Close();
    }

    TcpProxy proxy(serverPort(server));
    ASSERT_NE(proxy.port(), 0);

    const TSystemDef savedSysDef = SysDef;
    const TMqAppType savedAppType = AppType;
    const Integer savedPort = DbPort;
    coretest::MessageRecorder recorder;
    int terminations = 0;
    const TDbErrorTerminateFunc previousHook = SetDbErrorTerminateHook([&] { ++terminations; });
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        SetDbErrorTerminateHook(previousHook);
        SysDef = savedSysDef;
        AppType = savedAppType;
        DbPort = savedPort;
        DbErrorTerminating = false;
    }};

    // Client/server use through the proxy: host 127.0.0.2 is not the loopback name the program
    // treats as local, so the database is named "127.0.0.2/<proxy port>:path".
    AppType = mqatCS;
    DbPort = proxy.port();
    DbErrorTerminating = false;
    SysDef.SERVERNAME = QStringLiteral("127.0.0.2");
    SysDef.IBPATHDEF = dir.path();
    SysDef.IBUSER = QStringLiteral("SYSDBA");
    SysDef.PASWORD = password;
    SysDef.LOG = dir.path();

    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected(QString(), true));
    ASSERT_EQ(proxy.accepted(), 1);

    // A query that keeps the server busy for a few seconds; the line is cut under it.
    TIBTransaction t(&dm.IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDEF, &t);
    q.ParamCheck = false;
    q.SetSQL(QStringLiteral(
        "EXECUTE BLOCK RETURNS (N INTEGER) AS\n"
        "DECLARE T0 TIMESTAMP;\n"
        "BEGIN\n"
        "  N = 0;\n"
        "  T0 = CAST('NOW' AS TIMESTAMP);\n"
        "  WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 3000) DO N = N + 1;\n"
        "  SUSPEND;\n"
        "END"));
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        proxy.cutAll();
    });
    bool caught = false;
    try {
        q.ExecQuery();
    } catch (const EIBError& e) {
        caught = true;
        // The client reports a connection broken under a request as a read error of the
        // connection (isc_network_error comes only from connecting).
        EXPECT_EQ(e.IBErrorCode(), 335544726) << e.Message().toStdString();
        HandleDbError(e, QStringLiteral("TTest.Query"), QStringLiteral("読込に失敗しました。"), true);
    }
    cutter.join();
    ASSERT_TRUE(caught) << "the query finished although the line was cut";

    // Reconnected through the proxy, silently, and the new connection works.
    EXPECT_TRUE(recorder.boxes.isEmpty());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(DbErrorTerminating);
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    EXPECT_EQ(proxy.accepted(), 2);
    TIBTransaction t2(&dm.IBDatabaseDEF);
    t2.StartTransaction();
    TIBSQL q2(&dm.IBDatabaseDEF, &t2);
    q2.SetSQL(QStringLiteral("SELECT 1 AS N FROM RDB$DATABASE"));
    q2.ExecQuery();
    EXPECT_EQ(q2.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    q2.Close();
    t2.Commit();
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ErrFbAccess.log"))));
    dm.IBDatabaseDEF.Close();
}
