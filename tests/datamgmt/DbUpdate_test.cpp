// The database version gate and its dialog: the gate's answers, the agreement, and a run with a
// step list of the test's own (the system's lists are empty), its safety backup and the restore.
#include "BackupWorkerFixture.h"

#include "datamgmt/z5DbUpdate.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace bwtest;
using dmtest::kDb;

namespace {

// Drives the update dialog without a user, first its version check and then real runs over a
// company database. DbUpdateInit weighs a version text, or the one stored in the connected
// database, against the step list and sets the connect answer, the pending flag and the buttons.
// The run tests build on the same fixture: they install steps, tick the agreement, press OK, then
// compare dialog result, step statuses, database rows and the backup file. A step list has to be
// installed before DbUpdateInit, which decides from it whether anything is pending.
class DbUpdateTest : public BackupWorkerFixture {
protected:
    void SetUp() override {
        BackupWorkerFixture::SetUp();
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        SysDef.USER = folder(QStringLiteral("user"));
    }
    QString backupFile() const { return SysDef.APPTEMP + QStringLiteral("/dataup.fbk"); }
};

TEST_F(DbUpdateTest, TheGateAnswersByVersion) {
    TDbUpdateBox box;
    struct Case { const char* text; Integer connect; const char* version; };
    // With no steps installed, 17.0.0 and below answer 1, 17.0.5 answers 2, and 17.1.0 and above
    // answer 0. A text with two parts counts as 0.0.0, while an unreadable middle part becomes 0,
    // so "17.x.1" reads as 17.0.1 and answers 2.
    for (const Case c : {Case{"16.2.3", 1, "16.2.3"}, Case{"17.0.5", 2, "17.0.5"}, Case{"17.1.0", 0, "17.1.0"},
                         Case{"18.0.0", 0, "18.0.0"}, Case{"17.0.0", 1, "17.0.0"}, Case{"17.0", 1, "0.0.0"},
                         Case{"17.x.1", 2, "17.0.1"}}) {
        SCOPED_TRACE(c.text);
        box.DbUpdateInit(1, QString::fromUtf8(c.text));
        EXPECT_EQ(box.DataConnectFlg(), c.connect);
        EXPECT_FALSE(box.DataUpdateJikkoFlg());
        EXPECT_EQ(box.DBVersion(), QString::fromUtf8(c.version));
        EXPECT_FALSE(box.btnCancel->isHidden());
    }
    // With 0 as first argument the version no longer matters: the same 18.0.0 that answered 0
    // above now answers 1.
    box.DbUpdateInit(0, QStringLiteral("18.0.0"));
    EXPECT_EQ(box.DataConnectFlg(), 1);
    EXPECT_TRUE(box.btnCancel->isHidden());
    EXPECT_TRUE(box.cboxAgree->isHidden());
    EXPECT_TRUE(box.btnOk->isEnabled());
    EXPECT_EQ(box.DbSilentUpdateJikkou(0), 1);
    box.DbUpdateInit(1, QStringLiteral("16.0.0"));
    EXPECT_EQ(box.DbSilentUpdateJikkou(1), -1);
    EXPECT_EQ(box.DbUpdateJikkou(1), -1) << "nothing pending";
}

TEST_F(DbUpdateTest, AnEmptyTextIsReadFromTheDatabase) {
    const QString dir = companyWithRows(QStringLiteral("DATA/0001"));
    execOn(dir + kDb, QStringLiteral("UPDATE ACCVERSION SET MAJOR=16, MINOR1=5, MINOR2=7"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    TDbUpdateBox box;
    box.DbUpdateInit(1);
    EXPECT_EQ(box.DBVersion(), QStringLiteral("16.5.7"));
    EXPECT_EQ(box.DataConnectFlg(), 1);
}

TEST_F(DbUpdateTest, OkWaitsForTheAgreementAndF12DoesNothingMeanwhile) {
    TDbUpdateBox box;
    int runs = 0;
    // The step leads to 17.0.1 and the data is at 17.0.0, so exactly this one is pending.
    box.SetUpdateList(1, {TDbUpdateListRec{17, 0, 1, [&] { ++runs; return 1; }, 0, QStringLiteral("a"), QStringLiteral("b")}});
    box.DbUpdateInit(1, QStringLiteral("17.0.0"));
    EXPECT_TRUE(box.DataUpdateJikkoFlg());
    EXPECT_EQ(box.RichEdit1->toPlainText(), QStringLiteral("b"));
    EXPECT_FALSE(box.btnOk->isEnabled());
    QTest::keyClick(&box, Qt::Key_F12);
    EXPECT_EQ(runs, 0);
    // Clicks near the left edge, on the indicator; the default centre point could miss the
    // clickable part of a wide checkbox.
    QTest::mouseClick(box.cboxAgree, Qt::LeftButton, {}, QPoint(5, box.cboxAgree->height() / 2));
    EXPECT_TRUE(box.btnOk->isEnabled());
}

class DbUpdateRunTest : public DbUpdateTest {
protected:
    void SetUp() override {
        DbUpdateTest::SetUp();
        dir = companyWithRows(QStringLiteral("DATA/0001"), 3);
        execOn(dir + kDb, QStringLiteral("UPDATE ACCVERSION SET MAJOR=16, MINOR1=0, MINOR2=0"));
        SysDef.IBPATHDAT = dir;
        // Taken after the version is set back, so a later difference comes from the run and not
        // from this preparation.
        before = rowsOf(dir + kDb);
    }
    void runWith(TDbUpdateBox& box, const TArrayDbUpdateListRec& steps) {
        box.SetUpdateList(1, steps);
        box.DbUpdateInit(1, QStringLiteral("16.0.0"));
        // setChecked does not emit clicked, so the handler is called by hand to enable OK.
        box.cboxAgree->setChecked(true);
        box.cboxAgreeClick();
        // Shown first, so that a later isVisible() of false proves the run closed the dialog.
        box.show();
        box.btnOkClick();
    }
    QStringList statuses(const TDbUpdateBox& box) const {
        QStringList out;
        for (int i = 0; i < box.ListView1->topLevelItemCount(); ++i) out << box.ListView1->topLevelItem(i)->text(2);
        return out;
    }
    // The texts of the run's failure boxes.
    QStringList failureBoxes() const {
        QStringList out;
        for (const TMessage2InfoRec& b : messages.boxes)
            if (b.Caption[0].Text.endsWith(QStringLiteral("データの更新に失敗しました。"))) out << MessageText(b);
        return out;
    }
    // The function's return value is the step's outcome: 1 is done, 0 failed, and 18 is shown as a
    // missing file.
    TDbUpdateListRec step(Integer rev, TDbUpdateFunc f) {
        return TDbUpdateListRec{17, 0, rev, std::move(f), 1, QStringLiteral("手順%1").arg(rev), QString()};
    }
    QString dir, before;
};

TEST_F(DbUpdateRunTest, AllStepsDoneGiveTheNewVersion) {
    TDbUpdateBox box;
    runWith(box, {step(1, [] { return 1; }), step(2, [] { return 1; })});
    EXPECT_TRUE(box.DataUpdateKekkaFlg());
    EXPECT_EQ(box.result(), int(mrOk));
    EXPECT_EQ(statuses(box), (QStringList{QStringLiteral("完了"), QStringLiteral("完了")}));
    // The version is that of the last step done: 17.0.1, then 17.0.2.
    EXPECT_EQ(box.DBVersion(), QStringLiteral("17.0.2"));
    EXPECT_FALSE(QFile::exists(backupFile())) << "the safety backup goes after the run";
    EXPECT_EQ(failureBoxes(), QStringList{});
}

TEST_F(DbUpdateRunTest, AFailedStepIsFollowedByTheRestoreOfTheSafetyBackup) {
    TDbUpdateBox box;
    const QString db = dir + kDb;
    // Step 1 really deletes rows and reports success, so equal rows afterwards can only come from
    // the restore. Step 3 would succeed but is not reached, which leaves its status empty.
    runWith(box, {step(1, [&] { execOn(db, QStringLiteral("DELETE FROM TAXMST")); return 1; }),
                  step(2, [] { return 18; }), step(3, [] { return 1; })});
    EXPECT_FALSE(box.DataUpdateKekkaFlg());
    EXPECT_EQ(box.result(), int(mrRetry));
    EXPECT_FALSE(box.isVisible()) << "a failed run closes the dialog";
    EXPECT_EQ(statuses(box), (QStringList{QStringLiteral("完了"), QStringLiteral("ﾌｧｲﾙ不足"), QString()}));
    EXPECT_EQ(rowsOf(db), before);
    EXPECT_FALSE(QFile::exists(backupFile()));
    ASSERT_EQ(failureBoxes(), QStringList{QStringLiteral("会計データの更新に失敗しました。")});
}

TEST_F(DbUpdateRunTest, ARunRefusedBecauseTheDataIsInUseClosesTheDialog) {
    // A second open connection keeps the run from getting the database to itself; it is refused
    // before the first step, so the counter stays 0.
    dmtest::TIBDatabase other;
    other.DatabaseName = testsupport::databaseName(dir + kDb);
    other.Params = dmtest::credentials();
    other.Open();
    TDbUpdateBox box;
    int runs = 0;
    runWith(box, {step(1, [&] { ++runs; return 1; })});
    other.Close();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(box.result(), int(mrRetry));
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(rowsOf(dir + kDb), before);
}

TEST_F(DbUpdateRunTest, WhenTheRestoreFailsTooTheSafetyBackupIsKeptAndNamed) {
    TDbUpdateBox box;
    const QString db = dir + kDb;
    runWith(box, {step(1, [&] {
                      execOn(db, QStringLiteral("DELETE FROM TAXMST"));
                      // The safety backup cannot be restored any more.
                      QFile f(backupFile());
                      // ReadWrite keeps the content; WriteOnly alone would empty the file on
                      // opening and leave nothing to halve.
                      f.open(QIODevice::ReadWrite);
                      f.resize(f.size() / 2);
                      return 0;
                  })});
    EXPECT_FALSE(box.DataUpdateKekkaFlg());
    EXPECT_TRUE(QFile::exists(backupFile()));
    // Must stop the test here when no box came, since first() needs a non-empty list.
    ASSERT_EQ(failureBoxes().size(), 1);
    EXPECT_TRUE(failureBoxes().first().contains(backupFile()));
    EXPECT_EQ(statuses(box), QStringList{QStringLiteral("失敗")});
}

} // namespace
