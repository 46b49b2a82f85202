// The data details dialog in client/server use against the private server: the rebuild is
// refused while another connection holds the database, and otherwise runs on the server with the
// row of the list's own data place locked for the operator while it works.
#include "../core/DataModule_backup_server_fixture.h"

#include "datamgmt/uAccClasses_worker.h"
#include "datamgmt/z5DataSyosaiInfo.h"

#include <QPushButton>

using dmtest::kDb;

namespace {

// Notes the row's lock while the worker runs.
class WatchedRebuildBox : public TDataSyosaiInfoBox {
public:
    // Must be set before F7 reaches the worker, since calling an empty std::function throws.
    std::function<void()> during;

protected:
    // The probe runs first, inside the rebuild but before the real worker, whose result is passed
    // on unchanged.
    bool RunRebuildWorker(TBackupRestoreThread& AWorker) override {
        during();
        return TDataSyosaiInfoBox::RunRebuildWorker(AWorker);
    }
};

class DataDetailsServerTest : public dmtest::BackupServerFixture {
protected:
    void SetUp() override {
        BackupServerFixture::SetUp();
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
        dir = serverCompany(QStringLiteral("DATA/0005"), 3);
        // Place 2 and REC 5 form the key that lock() reads back; row.Rec and SetDataPlaceRec below
        // have to name the same pair, or the dialog would lock some other row.
        execOn(definition(), QStringLiteral("INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME, SHOUGOU) "
                                            "VALUES (2, 5, %1, 'x', 'デモ')").arg(SysDef.GROUPID));
        row.Rec = 5;
        row.Shougou = QStringLiteral("デモ商事");
        row.DataPath = dir;
        box = std::make_unique<WatchedRebuildBox>();
        box->SetProcType(0);
        box->SetDataListRec(&row);
        box->SetDataPath(dir);
        box->SetDataPlaceRec(2);
        box->SetListName(QStringLiteral("デモ"));
        box->SetFormEnabled(true);
        box->SetPrepar(true);
    }
    void TearDown() override {
        // The dialog holds a pointer to row and works on the definition database, so it goes
        // before that database is closed and the base fixture is taken down.
        box.reset();
        dm->IBDatabaseDEF.Close();
        BackupServerFixture::TearDown();
    }
    QString definition() const { return SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb"); }
    int lock() { return count(definition(), QStringLiteral("SELECT DATALOCK FROM DATALIST_EX WHERE DATAPLACEREC=2 AND REC=5")); }

    QString dir;
    TDataListRec row;
    std::unique_ptr<WatchedRebuildBox> box;
};

TEST_F(DataDetailsServerTest, ARebuildWaitsForOtherConnectionsAndLocksTheRowMeanwhile) {
    ASSERT_EQ(box->F7->text(), QStringLiteral("F7:再構築"));
    const QString before = rowsOf(dir + kDb);
    // -1 means the hook never ran. That keeps "worker not reached" apart from 0, which lock()
    // gives for an unlocked row.
    int lockDuring = -1;
    box->during = [&] { lockDuring = lock(); };

    dmtest::TIBDatabase holder;
    // An open connection is enough to have the rebuild refused: one message appears, no question
    // is asked and the worker is not started. The holder has to be closed before the second
    // attempt.
    open(holder, dir + kDb);
    box->F1Click(box->F7);
    holder.Close();
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.lastText(),
              QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。"));
    EXPECT_EQ(lockDuring, -1);

    messages.boxes.clear();
    messages.answers = {mrOk};
    box->F1Click(box->F7);
    EXPECT_TRUE(box->SaikotikuZumi()) << messages.lastText().toStdString();
    EXPECT_EQ(messages.lastText(), QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_EQ(lockDuring, 10) << "the plain operator code of group 1";
    // The lock lasts only as long as the work: 10 inside the worker, 0 again once F1Click has
    // returned.
    EXPECT_EQ(lock(), 0);
    EXPECT_EQ(rowsOf(dir + kDb), before);
    EXPECT_EQ(filesIn(dir), QStringList{QStringLiteral("vmacc2.fdb")}) << "the work copies went on the server";
}

} // namespace
