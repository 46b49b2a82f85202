// The cloud-share line of company databases of the versions before the line (0.0.0 without a
// version row, 11.0.0) and after it (11.0.1).
#include "DataListStoreFixture.h"

using namespace dltest;

namespace {

// Company databases are prepared and inspected over connections of their own, closed again before
// the helper returns. The module's IBDatabaseDAT is therefore connected only when TCloudShareIO or
// the test itself opens it, which the Connected() checks rely on.
class DataListStoreCloudTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }
    // A company folder of the version ("" for none) with the line set where the column exists.
    QString company(const QString& name, const QString& version, const schema::Symbols& symbols = {}) {
        const QString dir = folder(name);
        const QString db = dir + "/vmacc2.fdb";
        schema::createDatabase(testsupport::databaseName(db), credentials(), schema::DatabaseKind::Company, symbols);
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(db);
        own.Params = credentials();
        own.Open();
        const QStringList parts = version.split('.');
        // An empty version removes the version row altogether; "11.0.1" is split into MAJOR 11,
        // MINOR1 0 and MINOR2 1.
        exec(own, version.isEmpty() ? QString("DELETE FROM ACCVERSION")
                                    : QString("UPDATE ACCVERSION SET MAJOR=%1,MINOR1=%2,MINOR2=%3")
                                          .arg(parts.value(0), parts.value(1), parts.value(2)));
        exec(own, "INSERT INTO ACCDEF1 (REC) VALUES (1)");
        // A database built with DataV11 lacks the column, and the statement would fail there. The
        // 7 differs from the 0 that stands for no line, so a read that was skipped can be told
        // from one that happened.
        if (!symbols.contains(schema::symbols::DataV11)) exec(own, "UPDATE ACCDEF1 SET CLOUD_LINE=7");
        own.Close();
        return dir;
    }
    // Reads the column without looking at the version, so it shows what is stored even where
    // TCloudShareIO refuses to read.
    QString line(const QString& dir) {
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(dir + "/vmacc2.fdb");
        own.Params = credentials();
        own.Open();
        const QVariant v = scalar(own, "SELECT CLOUD_LINE FROM ACCDEF1");
        own.Close();
        return v.toString();
    }
    static QString iniCloud(const QString& dir) {
        return TDataInfomation().ReadIniValue(dir, "DATAINFO", "CLOUD_SHARE");
    }
};

TEST_F(DataListStoreCloudTest, ReadSetAndClearFromVersion11_0_1) {
    const QString dir = company("v1101", "11.0.1");
    TCloudShareIO io;
    EXPECT_EQ(io.GetCloudShareLine(QString(), dir), 7);
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(io.UpdateCloudShareLine(QString(), dir, 3));
    EXPECT_EQ(line(dir), "3");
    EXPECT_EQ(iniCloud(dir), "1");
    EXPECT_TRUE(io.ClearCloudShareLine(QString(), dir));
    EXPECT_EQ(line(dir), "0");
    EXPECT_EQ(iniCloud(dir), "0");

    // A connection that was there stays, and the client/server types leave the file alone.
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    AppType = mqatCS;
    // The earlier calls left this file behind. It is removed so that its absence below proves that
    // the client/server update did not write it.
    QFile::remove(TDataInfomation::IniFileName(dir));
    EXPECT_TRUE(io.UpdateCloudShareLine(QString(), dir, 5));
    EXPECT_EQ(io.GetCloudShareLine(QString(), dir), 5);
    EXPECT_TRUE(dm->IBDatabaseDAT.Connected());
    EXPECT_FALSE(QFileInfo::exists(TDataInfomation::IniFileName(dir)));
    EXPECT_FALSE(io.Transaction().Active());
    dm->fnAccDatDisConnected(dir, false, false, false);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreCloudTest, OlderDatabasesAreNeitherReadNorWritten) {
    struct Case {
        const char* name;
        QString version;
        schema::Symbols symbols;
    } cases[] = {{"v1100", "11.0.0", {schema::symbols::DataV11}}, {"v000", "", {}}};
    TCloudShareIO io;
    for (const Case& c : cases) {
        const QString dir = company(c.name, c.version, c.symbols);
        EXPECT_EQ(io.GetCloudShareLine(QString(), dir), 0) << c.name;
        // An older database counts as success with nothing written, while the missing folder below
        // makes the update return false.
        EXPECT_TRUE(io.UpdateCloudShareLine(QString(), dir, 4)) << c.name;
        EXPECT_FALSE(QFileInfo::exists(TDataInfomation::IniFileName(dir))) << c.name;
        EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    }
    EXPECT_EQ(line(folder("v000")), "7"); // the column is there, but the version says it is not used
    EXPECT_EQ(io.GetCloudShareLine(QString(), folder("missing")), 0);
    EXPECT_FALSE(io.UpdateCloudShareLine(QString(), folder("missing"), 1));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

} // namespace
