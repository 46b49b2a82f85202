// The data module against the private server (core_server_tests): the client/server form of the
// connections, a closed port, the in-use test through the services manager with the
// administrator's password from the settings, and dropping a company database through the server.
#include "DataModuleFixture.h"

#include <QUuid>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dmtest;

namespace {

// Returns a loopback port on which nothing listens. The system picks a free port for the bind, its
// number is read back, and the socket is closed without ever having listened.
int closedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroing the structure leaves sin_port at 0, which asks the system to choose the port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    // The port is stored in network byte order, while DbPort needs the host's.
    return ntohs(a.sin_port);
}

// Points the data module at a running server through the global settings. Tests then change one
// setting, such as the port, host or password, to provoke a failure.
class DataModuleServerTest : public DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        // A failed ASSERT in SetUp skips the test body, but TearDown still runs, so it must cope
        // with a half-finished setup.
        ASSERT_TRUE(testsupport::onServer());
        const QString server = qEnvironmentVariable("FB_TEST_SERVER"); // "127.0.0.1/3051"
        ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";
        bool ok = false;
        DbPort = server.section(QLatin1Char('/'), 1).toInt(&ok);
        ASSERT_TRUE(ok);
        AppType = mqatCS;
        // Any host but the loopback address takes the server form.
        SysDef.SERVERNAME = QStringLiteral("localhost");
        // The in-use test takes the administrator's password from this file, so it must hold the
        // real one before that test asks the server.
        settingsRoot.write(QStringLiteral("secrets.ini"),
                           "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        makeDefinition();
    }
    void TearDown() override {
        DataModuleFixture::TearDown();
        // Tests that never call serverCompany leave dataRoot empty. QDir treats an empty path as
        // the current directory, so removing it without this check would delete the working
        // folder.
        if (!dataRoot.isEmpty()) QDir(dataRoot).removeRecursively();
    }

    // A company data folder inside the server's data root, where its file procedures may look.
    QString serverCompany() {
        const QString root = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        // The ASSERT macros need a function returning void, so a missing setting is only recorded
        // here and the function goes on.
        EXPECT_FALSE(root.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run the tests through scripts/test";
        // A fresh unique folder keeps test runs that share the server's data root apart.
        dataRoot = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString dir = dataRoot + QStringLiteral("/DATA/0001");
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        return dir;
    }
    // Set by serverCompany and removed with all its contents in TearDown.
    QString dataRoot;
};

TEST_F(DataModuleServerTest, DefinitionAndCompanyConnectInClientServerForm) {
    EXPECT_TRUE(dm->IsFirebirdRunning());
    ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    // The server form is host/port:path, for example localhost/3051: followed by the folder and
    // file name.
    EXPECT_EQ(dm->IBDatabaseDEF.DatabaseName,
              QStringLiteral("localhost/%1:%2/vmaccdef2.fdb").arg(DbPort).arg(SysDef.IBPATHDEF));
    const QString dir = serverCompany();
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    EXPECT_EQ(dm->IBDatabaseDAT.DatabaseName, QStringLiteral("localhost/%1:%2/vmacc2.fdb").arg(DbPort).arg(dir));
    EXPECT_FALSE(dm->fnAccDatConnected(QString(), dir + QStringLiteral("/missing"), false));
    // A failed attempt on a missing folder must not leave the module without a company connection.
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataModuleServerTest, ClosedPortFailsTheConnectionAndTheServerCheck) {
    // SetUp has already prepared everything with the real port, so only the connections made from
    // here on fail.
    DbPort = closedPort();
    EXPECT_FALSE(dm->fnAccDefConnected(QString(), true));
    EXPECT_FALSE(dm->IBDatabaseDEF.Connected());
    EXPECT_TRUE(QFile::exists(SysDef.LOG + QStringLiteral("/ErrFbAccess.log")));
    // The failed connection may have left messages, and the count below must cover only the server
    // check.
    messages.boxes.clear();
    EXPECT_FALSE(dm->IsFirebirdRunning());
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.boxes[0].Caption[0].Text,
              QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。"));
}

TEST_F(DataModuleServerTest, InUseTestAsksTheServerWithTheAdministratorPasswordSetting) {
    const QString dir = serverCompany();
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    // The only connection the test has opened is the module's own. It counts as use when the last
    // argument is true and is ignored when it is false.
    EXPECT_TRUE(dm->AccDatInConnection(1, QString(), dir, true));
    EXPECT_FALSE(dm->AccDatInConnection(1, QString(), dir, false));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // The password is read again at the call, so the changed file takes effect on the same data
    // module.
    settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=wrong\r\n");
    EXPECT_FALSE(dm->AccDatInConnection(1, QString(), dir, true));
    // A failed query answers false, just like a database nobody uses; only the message tells the
    // two apart.
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データベースの使用情報の取得に失敗しました。")));
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
}

TEST_F(DataModuleServerTest, DropGoesThroughTheServerAlsoOnTheLoopbackHost) {
    const QString dir = folder(QStringLiteral("DATA/0002"));
    create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
    // For connections this host would not take the server form, yet dropping must still go through
    // the server.
    SysDef.SERVERNAME = QStringLiteral("127.0.0.1");
    // The embedded engine would take any password: a refusal shows the server was asked.
    const QString password = SysDef.PASWORD;
    SysDef.PASWORD = QStringLiteral("wrong");
    EXPECT_FALSE(dm->AccDatDropDatabase(QString(), dir));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("ユーザーデータベースの削除処理に失敗しました。")));
    // A refused drop must leave the file in place, so the second attempt has something to delete.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/vmacc2.fdb")));
    SysDef.PASWORD = password;
    EXPECT_TRUE(dm->AccDatDropDatabase(QString(), dir));
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/vmacc2.fdb")));
}

} // namespace
