// The data-selection dialog's cloud-share command with the communication subsystem installed:
// its call through the seam opens this subsystem's settings dialog on the chosen data set.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "../datamgmt/DataListStoreFixture.h"
#include "comm/CommLibrary.h"
#include "comm/z5TusinSettei.h"
#include "controls/xMaskEdit.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/ini/IniFile.h"

namespace {

// Follows one click from the data-selection box to the settings dialog. addData makes a company
// data set on disk and lists it in area 1, InstallCommunication registers the service behind the
// seam, and the click must then reach TfrmTusinSettei with that data set. The dialog is modal, so
// a timer armed before the click reads it and leaves with ESC. The registered factory is shared by
// the whole process, so SetUp keeps the one before and TearDown puts it back.
class CloudShareSeamTest : public dltest::DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        SysDef.DataSeigenNasi = 1;
        // Returns the factory registered so far. This has to come before InstallCommunication, or
        // the one under test would be kept and put back.
        previous = SetCloudShareService(nullptr);
        InstallCommunication();
    }
    void TearDown() override {
        SetCloudShareService(previous);
        DataListStoreFixture::TearDown();
    }
    // A company data set of version 11.0.1 in data area 1, listed for the operator's group.
    void addData() {
        const QString dir = area(1);
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        // A separate connection fills the database and is closed again, so the shared DM
        // connection takes no part in the preparation.
        platform::ibx::TIBDatabase own;
        own.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        own.Params = dltest::credentials();
        own.Open();
        exec(own, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,NENDO,KISHU,KIMATU,DATATYPE,CODETYPE,WEB_HOLDER,PASWORD) "
                                 "VALUES (1,'雲商事',5,'2024-04-01','2025-03-31',1,1,'abcd1234efgh','PW01')"));
        own.Close();
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", "1");
        ini.writeString("DATASTS", "SHARE_STATUS", "1");
        ini.writeString("DATAINFO", "SHOUGOU", QStringLiteral("雲商事"));
        ini.writeString("DATAINFO", "DATALISTNAME", QStringLiteral("雲商事"));
        ASSERT_TRUE(ini.updateFile());
        // 11.0.1 is the lowest version for which the form writes the cloud columns.
        addArea(1, dir, QStringLiteral("雲商事"), {{"VER_MAJOR", 11}, {"VER_MINOR2", 1}});
    }
    TCloudShareServiceFactory previous;
};

TEST_F(CloudShareSeamTest, TheCloudShareCommandOpensTheSettingsDialogOnTheDataSet) {
    addData();
    auto box = std::make_unique<TDataSentakuBox>();
    box->SetProcType(0);
    box->SetPrepare(true);
    box->Grid().setCurrentCell(0, dscol::No);
    QString title, id;
    int shown = 0;
    // The timer fires in the event loop that the dialog runs inside the click below. The click
    // returns only when the dialog has closed, so arming it afterwards would be too late.
    QTimer::singleShot(0, [&] {
        auto* d = dynamic_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
        ASSERT_NE(d, nullptr);
        ++shown;
        title = d->windowTitle();
        // Copied out now, because the dialog is closed before the checks run.
        id = d->txtConID->text();
        d->ESC->click();
    });
    box->btnCloudShareClick();
    // Proves that the timer met the right dialog. Without it, a click that opened nothing would
    // only show as empty texts.
    EXPECT_EQ(1, shown);
    EXPECT_EQ(QStringLiteral("クラウドシェア設定"), title);
    // The database holds the 12 characters without hyphens, and the dialog shows them in groups of
    // four.
    EXPECT_EQ(QStringLiteral("abcd-1234-efgh"), id) << "the dialog read the chosen data set";
    EXPECT_EQ(mqcsUnUse, box->DataList()[0].Data.CloudShare) << "a cancelled setting changes nothing";
    EXPECT_FALSE(DM->IBDatabaseDAT.Connected());
}

} // namespace
