// The logon in client/server use against the private Firebird server.
#include <QDir>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "CoreTestServices.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "core/DataModule.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"
#include "schema/SchemaApplier.h"

namespace {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

// Each statement gets its own committed transaction, so the next one can build on it. Parameter
// checking is off so that a colon in the text is not taken for a parameter.
void run(TIBDatabase& db, const QString& sql) {
    TIBTransaction tr(&db);
    tr.StartTransaction();
    TIBSQL q(&db, &tr);
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.ExecQuery();
    tr.Commit();
}

// The scope member points the settings root at the demo environment before SetUp runs. Each test
// then gets its own folder, definition database and connection settings, while the port and DM are
// process-wide and are put back in TearDown.
class LogonBox : public ::testing::Test {
protected:
    void SetUp() override {
        const QString server = QString::fromLocal8Bit(qgetenv("FB_TEST_SERVER")); // "host/port"
        ASSERT_FALSE(server.isEmpty()) << "run through scripts/test (FB_TEST_SERVER)";
        savedPort = DbPort;
        // The part after the slash is the port: localhost/3051 would give 3051. Without a slash
        // the section is empty, the number is 0 and the check below stops the set-up.
        DbPort = server.section(QLatin1Char('/'), 1).toInt();
        ASSERT_GT(DbPort, 0);
        // The product's own account on the server, owner of its definition database.
        {
            // A scratch database that only provides a connection for the two account statements;
            // it is dropped again at once. CREATE OR ALTER lets every test repeat this on the same
            // server.
            TIBDatabase admin;
            admin.DatabaseName = testsupport::databaseName(dir.file(QStringLiteral("admin.fdb")));
            admin.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + testsupport::password()};
            admin.CreateDatabase();
            run(admin, QStringLiteral("CREATE OR ALTER USER VEMMER PASSWORD 'pindol' USING PLUGIN Srp"));
            run(admin, QStringLiteral("GRANT CREATE DATABASE TO USER VEMMER"));
            admin.DropDatabase();
        }
        const QString data = dir.file(QStringLiteral("data"));
        ASSERT_TRUE(QDir().mkpath(data));
        const QStringList account{QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                                  QStringLiteral("lc_ctype=UTF8")};
        const QString def = testsupport::databaseName(QDir(data).filePath(QStringLiteral("vmaccdef2.fdb")));
        schema::createDatabase(def, account, schema::DatabaseKind::Definition);
        TIBDatabase db;
        db.DatabaseName = def;
        db.Params = account;
        db.Open();
        // The demo environment has an operator 10 as well, so the name inserted here is what shows
        // that a logon read the server's database.
        run(db, QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD) VALUES (10000,10,'サーバー担当',9,'')"));
        db.Close();

        apptest::startUp();
        // Redirected after startUp and before the file is made, so the server keys written below
        // go into this test's folder and not into the shared demo environment.
        SysDef.APPINI = dir.file(QStringLiteral("vmzaimu.ini"));
        ASSERT_TRUE(MakeLocalIniFile(1));
        platform::IniFile ini(SysDef.APPINI);
        ini.writeString(QStringLiteral("SERVER"), QStringLiteral("HOSTNAME"), QStringLiteral("localhost"));
        ini.writeString(QStringLiteral("SERVER"), QStringLiteral("SYSDIR"), data);
        ASSERT_TRUE(ini.updateFile());
    }
    void TearDown() override {
        // The logon row can be deleted only while the connection is open, so this comes before the
        // close and before tearDown deletes DM.
        if (DM && DM->IBDatabaseDEF.Connected()) {
            DeleteOwnLogonRow(*DM);
            DM->IBDatabaseDEF.Close();
        }
        apptest::tearDown();
        DbPort = savedPort;
    }
    Integer savedPort = 0;
    apptest::RootScope scope{apptest::demoRoot()};
    testsupport::TempDir dir;
    coretest::MessageRecorder messages;
};

// The first box lives in its own block and is gone before the second is built, so the second can
// show the client choice only from what the logon left behind.
TEST_F(LogonBox, ClientLogonBoxIsRememberedForTheNextStart) {
    {
        TLogonBox box;
        EXPECT_TRUE(box.btnSA->isChecked());
        box.btnCS->setChecked(true);
        box.txtOpCode->setText(QStringLiteral("10"));
        box.OKBtnClick();
        ASSERT_EQ(box.result(), QDialog::Accepted) << messages.lastText().toStdString();
    }
    EXPECT_EQ(AppType, mqatCS);
    EXPECT_EQ(SysDef.SERVERNAME, QStringLiteral("localhost"));
    EXPECT_EQ(SysDef.OPNAME, QStringLiteral("サーバー担当"));
    EXPECT_EQ(SysDef.SERVER_TEMP, QStringLiteral("/vemmerzaimu2/temp"));
    // The stored state is 1 after a successful client logon; the failing logon in the next test
    // leaves it at 0.
    EXPECT_EQ(GetConStateIniFile(), 1);
    TLogonBox next;
    EXPECT_TRUE(next.btnCS->isChecked());
    EXPECT_TRUE(next.btnServerSettei->isEnabled());
}

TEST_F(LogonBox, AClosedPortShowsTheClientServerReasons) {
    // Changed after SetUp has prepared the server through the real port, so only the logon itself
    // fails. TearDown restores the saved port.
    DbPort = 1; // nobody listens there
    TLogonBox box;
    box.btnCS->setChecked(true);
    box.txtOpCode->setText(QStringLiteral("10"));
    box.OKBtnClick();
    EXPECT_NE(box.result(), QDialog::Accepted);
    const QString text = messages.lastText();
    // Only the opening and the first reason are compared, so the rest of the message may vary.
    EXPECT_TRUE(text.startsWith(QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。\r"
                                               "１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")))
        << text.toStdString();
    EXPECT_EQ(GetConStateIniFile(), 0);
}

} // namespace
