// The commands on data sets in client/server use against the private server: the data folders lie
// in the server's file-procedure root, the copy runs through the backup worker on the server.
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include "DataListStoreFixture.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5DataSentaku.h"

namespace {

using namespace dltest;

class Boxes final : public IMessageService {
public:
    Boxes() : previous_(SetMessageService(this)) {}
    ~Boxes() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts << MessageText(rec);
        return mrOk;
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption;
        return mrOk;
    }
    QStringList texts;

private:
    IMessageService* previous_;
};

class DataSentakuCommandsServer : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        ASSERT_TRUE(testsupport::onServer());
        const QString server = qEnvironmentVariable("FB_TEST_SERVER");
        const QString root = qEnvironmentVariable("FB_TEST_FILEOPS_ROOT");
        ASSERT_FALSE(server.isEmpty() || root.isEmpty()) << "run the server tests through scripts/test";
        DbPort = server.section(QLatin1Char('/'), 1).toInt();
        AppType = mqatCS;
        SysDef.SERVERNAME = QStringLiteral("localhost");
        SysDef.DataSeigenNasi = 1;
        settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nDbaPassword=" + qgetenv("FB_TEST_PASSWORD") + "\r\n");
        dataRoot = root + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces);
        SysDef.IBPATHDEF = dataRoot + QStringLiteral("/DATA");
        SysDef.SERVER_TEMP = dataRoot + QStringLiteral("/temp");
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        QDir().mkpath(SysDef.IBPATHDEF);
        openDefinition();
    }
    void TearDown() override {
        DataListStoreFixture::TearDown();
        if (!dataRoot.isEmpty()) QDir(dataRoot).removeRecursively();
    }
    QString company(Integer rec, const QString& shougou, const QString& listName) {
        const QString dir = area(rec);
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        dmtest::TIBDatabase db;
        db.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        db.Params = credentials();
        db.Open();
        exec(db, QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, NENDO, KISHU, KIMATU, CLOUD_LINE) "
                                "VALUES (1, '%1', 'C%2', '%3', 5, '2025-04-01', '2026-03-31', 4)")
                        .arg(listName).arg(rec).arg(shougou));
        db.Close();
        addArea(rec, dir, listName, {{"DATACODE", QStringLiteral("C%1").arg(rec)}});
        return dir;
    }
    static QVariant valueOn(const QString& dir, const QString& sql) {
        dmtest::TIBDatabase db;
        db.DatabaseName = testsupport::databaseName(dir + QStringLiteral("/vmacc2.fdb"));
        db.Params = credentials();
        db.Open();
        const QVariant v = scalar(db, sql);
        db.Close();
        return v;
    }
    static void focus(TDataSentakuBox& box, Integer rec) {
        if (!box.isActiveWindow()) {
            box.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
        }
        box.cxGrid1->setFocus();
        for (int r = 0; r < box.cxGrid1->rowCount(); ++r)
            if (box.cxGrid1->item(r, dscol::Rec)->text().toInt() == rec) box.cxGrid1->setCurrentCell(r, dscol::Code);
        box.SetFuncKeyCaption();
    }

    QString dataRoot;
};

TEST_F(DataSentakuCommandsServer, CopyPasteThroughTheWorker) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    box.show();
    focus(box, 1);
    Boxes boxes;
    box.FKeyClick(2);
    ASSERT_TRUE(box.CopyWaiting()) << boxes.texts.join('|').toStdString();
    focus(box, 2);
    EXPECT_EQ(box.F[2]->text(), "F2:貼り付け");
    box.FKeyClick(2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(valueOn(area(2), "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
    EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), "甲～コピー");
    EXPECT_EQ(valueOn(area(2), "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 0);
    EXPECT_EQ(one("SELECT ENTTEXT, DATALOCK FROM DATALIST WHERE REC=2"), "甲～コピー|0"); // the lock is cleared
    EXPECT_EQ(valueOn(src, "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 4);
}

} // namespace
