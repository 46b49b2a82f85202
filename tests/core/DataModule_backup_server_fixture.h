#pragma once
// The backup fixture against the private server: the client/server type, the administrator's
// password in the settings, the definition database, and folders inside the server's data root
// (where its file procedures may act), removed after the test.
#include "DataModule_backup_fixture.h"

#include <QUuid>

namespace dmtest {

class BackupServerFixture : public BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        ASSERT_TRUE(testsupport::onServer());
        const QString server = qEnvironmentVariable("FB_TEST_SERVER"); // "127.0.0.1/3051"
        ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";
        bool ok = false;
        DbPort = server.section(QLatin1Char('/'), 1).toInt(&ok);
        ASSERT_TRUE(ok);
        AppType = mqatCS;
        SysDef.SERVERNAME = QStringLiteral("localhost");
        settingsRoot.write(QStringLiteral("secrets.ini"),
                           "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        makeDefinition();
        const QString root = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        ASSERT_FALSE(root.isEmpty()) << "FB_TEST_FILEOPS_ROOT is not set: run the tests through scripts/test";
        dataRoot = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    }
    void TearDown() override {
        BackupFixture::TearDown();
        if (!dataRoot.isEmpty()) QDir(dataRoot).removeRecursively();
    }

    // A folder inside the server's data root, where its file procedures may act.
    QString serverFolder(const QString& name) {
        const QString dir = dataRoot + QLatin1Char('/') + name;
        QDir().mkpath(dir);
        return dir;
    }
    QString serverCompany(const QString& name, int rows = 3) {
        const QString dir = serverFolder(name);
        create(dir + kDb, schema::DatabaseKind::Company);
        fillRows(dir, rows);
        return dir;
    }
    void fillRows(const QString& dir, int rows) {
        // companyWithRows makes its own folder; here the database already exists.
        execOn(dir + kDb, QStringLiteral("INSERT INTO OPINF (OPCODE, JOBNAME) VALUES (10011, 'a')"));
        execOn(dir + kDb, QStringLiteral("EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN "
                                         "WHILE (I < %1) DO BEGIN "
                                         "INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (100 + :I, '課税' || :I); "
                                         "I = I + 1; END END").arg(rows));
    }

    QString dataRoot;
};

} // namespace dmtest
