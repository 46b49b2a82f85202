// The data-list store on the demo environment (made once by the demo-data tool): the stand-alone
// list with its fixed areas, consolidated, damaged and shared data sets, the demo share through the
// drive table, and the row written when a company data set is closed. Each test works on its own
// copy of the definition database.
#include "TestSupport.h"
#include "DataListStoreFixture.h"

#include <QProcess>

using namespace dltest;

namespace {

const QStringList kDemoParams = {"user_name=VEMMER", "password=pindol", "lc_ctype=UTF8"};

class DataListStoreDemoTest : public DataListStoreFixture {
protected:
    static void SetUpTestSuite() {
        demo = new testsupport::TempDir;
        QProcess p;
        p.start(QStringLiteral(OVREN_DEMODATA_TOOL), {"--root", demo->file("env"), "--journal-lines", "20"});
        const bool done = p.waitForFinished(testsupport::ChildDeadlineMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!done) qWarning("the demo-data tool failed: %s", p.readAllStandardError().constData());
    }
    static void TearDownTestSuite() {
        delete demo;
        demo = nullptr;
    }

    void SetUp() override {
        DataListStoreFixture::SetUp();
        root = demo->file("env");
        dataFolder = root + "/ProgramData/mobrel/vemmerzaimu2/data";
        ASSERT_TRUE(QFileInfo::exists(dataFolder + "/vmaccdef2.fdb")) << "no demo environment";
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(root));
        SysDef.IBPATHDEF = dataFolder;
        SysDef.IBUSER = "VEMMER";
        SysDef.PASWORD = "pindol";
        const QString def = tmp.file("vmaccdef2.fdb");
        ASSERT_TRUE(QFile::copy(dataFolder + "/vmaccdef2.fdb", def));
        dm->IBDatabaseDEF.DatabaseName = def;
        dm->IBDatabaseDEF.Params = kDemoParams;
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
    }

    static testsupport::TempDir* demo;
    QString root, dataFolder;
};

testsupport::TempDir* DataListStoreDemoTest::demo = nullptr;

TEST_F(DataListStoreDemoTest, TheStandAloneListWithItsConsolidatedDamagedAndSharedAreas) {
    auto ctl = controller();
    ctl->Execute(0, mqsfRec, mqstAsc, QString());
    ASSERT_EQ(ctl->ItemCount(), 120);
    const TDataSentakuRec company = ctl->GetItem(0);
    EXPECT_EQ(company.Data.Shougou, "デモ商事株式会社");
    EXPECT_EQ(company.Data.LocalPath, dataFolder + "/0001");
    const TDataSentakuRec parent = ctl->GetItem(2);
    EXPECT_EQ(parent.Data.GassanDataKbn, 1);
    ASSERT_EQ(parent.ChildDataCnt, 2);
    EXPECT_EQ(parent.ChildData.at(1).DataPath, dataFolder + "/0003/002");
    EXPECT_EQ(parent.ChildData.at(1).GassanDataKbn, 10);
    EXPECT_EQ(ctl->GetItem(3).Data.Data_Status, mqdbHason);
    const TDataListRec shared = ctl->GetItem(4).Data;
    EXPECT_EQ(shared.NetDrive, 1);
    EXPECT_EQ(shared.DataPath, "S:/vemmerzaimu2/sv0001");
    EXPECT_EQ(shared.LocalPath, dataFolder + "/0005");
    EXPECT_TRUE(ctl->GetItem(119).Data.DataListName.isEmpty());

    // By name: the five named areas first, then the empty ones in number order.
    ctl->Execute(0, mqsfName, mqstAsc, QString());
    ASSERT_EQ(ctl->ItemCount(), 120);
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(ctl->GetItem(i).Data.DataListName.isEmpty()) << i;
    EXPECT_EQ(ctl->GetItem(5).Data.Rec, 6);
    EXPECT_EQ(ctl->GetItem(119).Data.Rec, 120);

    // The parent's folder back to its data set, a child's folder to its number, the working
    // folder of the shared area to its share.
    TDataSentakuRec set;
    ASSERT_TRUE(ctl->GetLocalPathToDataListRec(dataFolder + "/0003", set));
    EXPECT_EQ(set.ChildDataCnt, 2);
    Integer rec = 0;
    ctl->LocalPathToDataListRecNo(dataFolder + "/0003/002", rec);
    EXPECT_EQ(rec, 3);
    QString share;
    Integer net = 0, lock = 0;
    ASSERT_TRUE(ctl->ConvLocalPathToSharePath(dataFolder + "/0005", share, net, lock));
    EXPECT_EQ(share, "S:/vemmerzaimu2/sv0001");
    EXPECT_EQ(net, 1);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreDemoTest, TheShareIsListedFromItsRowsAndFromItsFolders) {
    auto ctl = controller();
    ctl->SetDataListMode(mqdlKyoyuList);
    ctl->ServerExecute(mqrmDataBase, "S:/vemmerzaimu2", mqsfRec, mqstDesc, QString());
    ASSERT_EQ(ctl->ItemCount(), 2);
    EXPECT_EQ(ctl->GetItem(0).Data.DataPath, "S:/vemmerzaimu2/sv0001"); // folder order whatever asked
    EXPECT_EQ(ctl->GetItem(1).Data.DataListName, "デモ商事（共有2）");
    EXPECT_EQ(ctl->GetItem(1).Data.NetDrive, 1);
    EXPECT_EQ(ctl->GetItem(1).Data.LocalPath, dataFolder + "/0002");
    EXPECT_EQ(ctl->GetServerMaxDirName("S:/vemmerzaimu2", 1), "sv0003");

    // Rebuilt from the folders: the backup folder is no data folder; the rows of the drive go.
    ctl->ServerExecute(mqrmDir, "S:/vemmerzaimu2", mqsfRec, mqstAsc, QString());
    ASSERT_EQ(ctl->ItemCount(), 2);
    QStringList paths;
    for (const TDataSentakuRec& item : ctl->ItemList()) {
        paths << item.Data.DataPath;
        EXPECT_EQ(item.Data.DataListName, kAkiRyouiki);
        EXPECT_EQ(item.Data.NetDrive, 1);
        EXPECT_EQ(item.ChildDataCnt, 0);
    }
    paths.sort();
    EXPECT_EQ(paths, (QStringList{"S:/vemmerzaimu2/sv0001", "S:/vemmerzaimu2/sv0002"}));
    EXPECT_EQ(one("SELECT COUNT(*) FROM SERVERDATALIST"), "0");

    // The caller writes the rows again from the folders.
    TDataListRec row = ctl->GetItem(0).Data;
    row.Kishu = QDateToDateTime(QDate(2024, 4, 1));
    ASSERT_TRUE(ctl->UpdateServerDataListRecord(row, 1, true));
    EXPECT_EQ(one("SELECT REC || '|' || DRIVELETTER || '|' || ENTTEXT FROM SERVERDATALIST"), "1|S|空き領域");

    auto local = controller();
    local->ServerExecute(mqrmDataBase, "S:/vemmerzaimu2", mqsfRec, mqstAsc, QString());
    EXPECT_EQ(local->ItemCount(), 0); // a controller of the local list lists no share
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataListStoreDemoTest, ClosingACompanyWritesItsFactsIntoItsRow) {
    const QString company = dataFolder + "/0001";
    execDef("UPDATE DATALIST SET SHOUGOU='古い', NENDO=0, KISHU=NULL WHERE REC=1");
    IDataListRowWriter* previous = SetDataListRowWriter(nullptr);
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), company, false));
    dm->fnAccDatDisConnected(company, false, true, false);
    EXPECT_EQ(one("SELECT SHOUGOU FROM DATALIST WHERE REC=1"), "古い"); // nothing writes the row yet

    InstallDataListRowWriter();
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), company, false));
    dm->fnAccDatDisConnected(company, false, true, false);
    EXPECT_EQ(one("SELECT SHOUGOU || '|' || NENDO || '|' || KISHU || '|' || ENTTEXT FROM DATALIST WHERE REC=1"),
              "デモ商事株式会社|10|2024-04-01|デモ商事（2024年度）");
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());

    // A child data set's row is found in the child list.
    const QString child = dataFolder + "/0003/001";
    execDef("UPDATE CHILD_DATALIST SET NENDO=0 WHERE REC=3 AND ROWNO=1");
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), child, false));
    dm->fnAccDatDisConnected(child, false, true, true);
    EXPECT_EQ(one("SELECT NENDO || '|' || GASSAN || '|' || ENTTEXT FROM CHILD_DATALIST WHERE REC=3 AND ROWNO=1"),
              "10|10|デモ商事 本店入力");
    SetDataListRowWriter(previous);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

} // namespace
