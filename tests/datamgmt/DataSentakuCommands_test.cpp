// The commands on data sets of the data-selection dialog (copy and paste, save and restore, new
// data, unassign, delete, empty areas, child data, printing) on a stand-alone data list with real
// company databases; message boxes, the input dialog and the folder browser are answered through
// their service seams, the folder dialogs by a zero-time timer.
#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "../core/CoreTestServices.h"
#include "DataSentakuCommandsFixture.h"
#include "controls/z5FileOperationDlg.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "datamgmt/uAccClasses_worker.h"
#include "datamgmt/z5DataMochidasi.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/ini/IniFile.h"

namespace {

using namespace dscmdtest;

// Puts itself in place as the input service for its lifetime and gives the previous one back when
// it goes, so it is meant to live on the stack of one test. Queued answers are used up from the
// front, one for each request.
class Inputs final : public IInputService {
public:
    Inputs() : previous_(SetInputService(this)) {}
    ~Inputs() override { SetInputService(previous_); }
    Integer showInputDlg(TInputDlgRequest& request) override {
        // The proposal is noted before an answer overwrites InputText, so the test can read what
        // the dialog offered even when the request is then cancelled.
        proposed << request.InputText;
        // An empty queue means Cancel. A test that wants just the proposal therefore queues
        // nothing and leaves the data unchanged.
        if (answers.isEmpty()) return mrCancel;
        request.InputText = answers.takeFirst();
        return mrOk;
    }
    QStringList answers;
    QStringList proposed;

private:
    IInputService* previous_;
};

// The consolidation controller as a test sees it.
class FakeGassan final : public IGassanDataCtl {
public:
    // The log belongs to the test and the fake holds a reference to it. The factory hands each
    // controller over as a unique_ptr, so the fake may be gone by the time the test reads the
    // calls; the log must outlive it.
    struct Log {
        QString path;
        Integer rec = 0;
        QStringList calls;
    };
    // The second argument is what AddChildData answers, so a test can play a failed addition as
    // well as a successful one.
    explicit FakeGassan(Log& log, bool add = true) : log_(log), add_(add) {}
    void SetParentAccDataPath(const QString& v) override { log_.path = v; }
    void SetParentDataRec(Integer v) override { log_.rec = v; }
    void SetPrepare(bool) override { log_.calls << QStringLiteral("Prepare"); }
    bool AddChildData(const QString&) override {
        log_.calls << QStringLiteral("AddChildData");
        return add_;
    }
    bool DeleteChildData(const QString&) override {
        log_.calls << QStringLiteral("DeleteChildData");
        return false;
    }
    // Both numbers go into the log text, so a test checks the arguments together with the order of
    // the calls, for example "SetGassanDataKbn 1 99".
    void SetGassanDataKbn(Integer kind, Integer count) override {
        log_.calls << QStringLiteral("SetGassanDataKbn %1 %2").arg(kind).arg(count);
    }

private:
    Log& log_;
    bool add_;
};

class DataSentakuCommandsTest : public CommandsFixture {
protected:
    // The store fixture comes first, then the definition database is opened, and the command
    // settings are made last. Tests add their rows after this and create the dialog after the
    // rows.
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
    }
    void TearDown() override {
        // The controller factory and the start function are program-wide, and tests fill them with
        // lambdas that capture their own locals by reference. Left in place they would refer to
        // dead variables in the next test.
        SetGassanDataCtlFactory(nullptr);
        pub_fnSyoriKidou = nullptr;
        DataListStoreFixture::TearDown();
    }
};

// ---- Copy and paste -------------------------------------------------------------------------

TEST_F(DataSentakuCommandsTest, CopyPasteOntoEmptyRowAndTwiceOnOneRow) {
    // 38 characters is the longest name that still takes the two-character copy suffix whole: 38 +
    // 2 = 40, the size checked below.
    const QString name38 = QString(38, QChar(0x3042)); // 38 full-width characters
    const QString src = company(1, QStringLiteral("甲株式会社"), name38);
    // A marker value in the source. After the paste the copy must read 0 here while the source
    // still reads 7, which shows that the field is reset in the copy and not in the original.
    execOn(src, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=7"));
    addArea(2, area(2), QString());
    auto box = dialog();

    // F2 twice on the same row: nothing copied, the source is free again.
    focus(*box, 1);
    box->FKeyClick(2);
    // A waiting copy shows in three places: the dialog's own flag, the status of the source folder
    // and the F2 label, which turns into paste. Ending the copy has to take all of them back.
    EXPECT_TRUE(box->CopyWaiting());
    EXPECT_EQ(status(src), mqdsCopy);
    EXPECT_EQ(box->F[2]->text(), "F2:貼り付け");
    box->FKeyClick(2);
    EXPECT_FALSE(box->CopyWaiting());
    EXPECT_EQ(status(src), mqdsNone);
    EXPECT_FALSE(QFileInfo::exists(area(2)));

    // Copy, then paste onto the empty row: no comparison, the folder is made.
    Boxes boxes;
    focus(*box, 1);
    box->FKeyClick(2);
    EXPECT_EQ(box->CopyData().DataListName, name38.left(38) + QStringLiteral("～コ"));
    EXPECT_EQ(box->CopyData().DataListName.size(), 40);
    focus(*box, 2);
    box->FKeyClick(2);
    // The empty row has no data to compare with or overwrite, so the paste must run through
    // without a single message box.
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(area(2) + "/vmacc2.fdb"));
    EXPECT_EQ(status(src), mqdsNone);
    EXPECT_EQ(box->CopyDataPath(), QString());
    focus(*box, 2);
    EXPECT_EQ(cell(*box, dscol::Code), "C1");
    EXPECT_EQ(cell(*box, dscol::Name), name38 + QStringLiteral("～コ"));
    EXPECT_EQ(valueOn(area(2), "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 0);
    // The new name has to be in the copied database too, not just in the list row, since ENTTEXT
    // is kept in both.
    EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), name38 + QStringLiteral("～コ"));
    EXPECT_EQ(valueOn(src, "SELECT CLOUD_LINE FROM ACCDEF1").toInt(), 7); // the source keeps its own

    // Closing the dialog while a copy waits frees its source.
    focus(*box, 1);
    box->FKeyClick(2);
    ASSERT_EQ(status(src), mqdsCopy);
    // The source is marked as being copied from the first F2 on. If closing did not clear that
    // mark, the data set would stay in the copy state with no dialog left to end it.
    box->reject();
    EXPECT_EQ(status(src), mqdsNone);
}

TEST_F(DataSentakuCommandsTest, CopyPasteRefusalsChangeNothing) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("親"), {{"GASSAN", 1}});
    // The children get real databases in folders below the parent, and the two list rows after
    // this point to them, so a child can be taken as the source of a copy.
    for (const char* c : {"/c1", "/c2"}) {
        QDir().mkpath(src + c);
        create(src + c + "/vmacc2.fdb", schema::DatabaseKind::Company);
    }
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", src + "/c1"}, {"ENTTEXT", "子1"}, {"GASSAN", 10}});
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 2}, {"GROUPID", kGroup}, {"PASNAME", src + "/c2"}, {"ENTTEXT", "子2"}, {"GASSAN", 10}});
    const QString other = company(3, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    // An area whose folder lies inside the source's folder.
    addArea(4, src + "/inner", QString());
    const QString cloud = company(5, QStringLiteral("丙株式会社"), QStringLiteral("丙"), {{"CLOUD", 1}});
    auto box = dialog();
    // The cloud column holds each data set's cloud flag, which its image editor shows as the cloud.
    for (const auto& [rec, flag] : {std::pair{5, "1"}, {3, "0"}}) {
        focus(*box, rec);
        EXPECT_EQ(box->Grid().text(box->Grid().currentRow(), dscol::Cloud), flag) << rec;
    }

    // A cloud-share target.
    {
        Boxes boxes;
        // Row 3 is a permitted source, so the copy starts normally and the refusal comes from the
        // target. It must also end the copy, which the status check on the source shows.
        focus(*box, 3);
        box->FKeyClick(2);
        focus(*box, 5);
        box->FKeyClick(2);
        EXPECT_EQ(boxes.texts, QStringList{"クラウドシェアデータのため貼り付け処理は行えません。"});
        EXPECT_EQ(valueOn(cloud, "SELECT SHOUGOU FROM ACCDEF1").toString(), "丙株式会社");
        EXPECT_EQ(status(other), mqdsNone);
    }

    // A child onto its own block.
    {
        Boxes boxes;
        // The third argument picks the child within the block, counted from 0: the copy starts on
        // c1 and the paste is tried on c2 of the same parent.
        focus(*box, 1, 0);
        box->FKeyClick(2);
        ASSERT_TRUE(box->CopyWaiting());
        focus(*box, 1, 1);
        box->FKeyClick(2);
        EXPECT_EQ(boxes.texts, QStringList{"同ブロックの分散入力データからの貼り付けは行えません。"});
        EXPECT_EQ(status(src + "/c1"), mqdsNone);
    }
    // A target below the source: refused with the error before anything is copied.
    {
        Boxes boxes;
        focus(*box, 3);
        box->FKeyClick(2);
        box->FKeyClick(2); // cancel on itself
        focus(*box, 1);
        box->FKeyClick(2);
        focus(*box, 4);
        box->FKeyClick(2);
        EXPECT_TRUE(boxes.texts.contains("貼付先にコピー元のパスが含まれています。処理を中断します。")) << boxes.texts.join('|').toStdString();
        // The target folder lies inside the source, so a copy would take in its own output. No
        // database there shows that the refusal came before the first file.
        EXPECT_FALSE(QFileInfo::exists(src + "/inner/vmacc2.fdb"));
        EXPECT_EQ(status(src), mqdsNone);
    }
    // A copy that cannot complete leaves the target's database as it was.
    {
        Boxes boxes;
        // The target takes on the source's company name and a fixed period but keeps its own
        // ENTTEXT. That text is what later tells an untouched target from an overwritten one.
        execOn(other, QStringLiteral("UPDATE ACCDEF1 SET SHOUGOU='甲株式会社', KISHU='2025-04-01', KIMATU='2026-03-31'"));
        // A link in the source would carry what lies outside the data set: the copy refuses it.
        ASSERT_TRUE(QFile::link(SysDef.IBPATHDEF, src + "/outside"));
        focus(*box, 1);
        box->FKeyClick(2);
        focus(*box, 3);
        box->FKeyClick(2);
        // The texts are joined because the failure sentence may be just a part of a longer
        // message, which a comparison of whole list entries would miss.
        EXPECT_TRUE(boxes.texts.join('|').contains("データのコピーに失敗しました。")) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(valueOn(other, "SELECT ENTTEXT FROM ACCDEF1").toString(), "乙");
        EXPECT_EQ(status(other), mqdsNone);
        EXPECT_EQ(status(src), mqdsNone);
        // The link points to the definition database's folder. The file still being there shows
        // that cleaning up after the failed copy did not follow the link and delete outside the
        // data set.
        EXPECT_TRUE(QFileInfo::exists(SysDef.IBPATHDEF + "/vmaccdef2.fdb"));
        // No work folder may be left behind by the failed copy. Its name begins with a dot, so
        // without the Hidden filter the list would be empty even if one remained.
        EXPECT_TRUE(QDir(SysDef.IBPATHDEF).entryList({".~work-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
        // Removes the link itself, not the folder it points to.
        QFile::remove(src + "/outside");
    }
}

// ---- Save and restore -----------------------------------------------------------------------

// Answers the folder dialogs as they come, one folder each (through the browse seam), with OK.
void answerFolderDialogs(coretest::BrowseScript& browse, const QStringList& folders) {
    // The answers are queued before any dialog is up; each click on the browse button below takes
    // the next one.
    for (const QString& f : folders) browse.answers.append({true, f});
    // The counters are shared pointers because the timer calls run after this function has
    // returned, inside the event loop of the modal dialog.
    auto left = std::make_shared<int>(int(folders.size()));
    auto rounds = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [left, rounds, poll] {
        // The cast gives null when no window is modal or when another kind of dialog is in front;
        // such a round clicks nothing and tries again.
        auto* d = dynamic_cast<TFileOperationBox*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            // Browse has to come before OK: it puts the queued folder into the dialog, and OK then
            // confirms that folder.
            d->btnSansyo->click();
            d->btnOK->click();
            --*left;
        }
        // Polling goes on while folders are left, so a dialog that is asked again after a refusal
        // gets the next one. The limit of 100000 rounds ends it if an expected dialog does not
        // come up.
        if (*left > 0 && ++*rounds < 100000) QTimer::singleShot(0, *poll);
    };
    // Nothing is clicked yet here. The first round runs once an event loop is turning, so this
    // function must be called before the command that opens the dialog.
    QTimer::singleShot(0, *poll);
}

TEST_F(DataSentakuCommandsTest, SaveRestoreThroughTheFolderDialogAndHistory) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    focus(*box, 1);
    coretest::BrowseScript browse;
    Boxes boxes;
    // The temporary folder is refused and the dialog asked again.
    answerFolderDialogs(browse, {SysDef.APPTEMP, backups});
    // An empty path makes the command ask for the folder. The result 1 belongs to the second
    // answer, since the first one, the temporary folder, is turned down with a message.
    EXPECT_EQ(box->DataSave(QString()), 1);
    EXPECT_TRUE(boxes.texts.contains("このフォルダは選択出来ません。他の場所を選んで下さい。"));
    EXPECT_TRUE(QFileInfo::exists(backups + "/vmacc2.fbk"));
    EXPECT_EQ(status(src), mqdsNone);
    platform::IniFile history(SysDef.INI + "/history.ini");
    // The first history entry is the accepted folder, although the temporary folder was answered
    // before it: a refused choice must not be remembered.
    EXPECT_EQ(fnExcludeBackslash(history.readString("DataBackFolder", "HIST1", "")), backups);

    // The summary block tells the restore into the empty row what it holds.
    TBackupRestoreThread reader(true);
    EXPECT_EQ(reader.GetZaimuInfFromBackupFile(backups + "/vmacc2.fbk"), 1);
    EXPECT_EQ(reader.Inf_Shougou, "甲株式会社");
    boxes.texts.clear();
    focus(*box, 2);
    // Restore is given the folder, not the file, and finds vmacc2.fbk in it by itself.
    EXPECT_EQ(box->DataRestore(backups), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString(); // no comparison
    focus(*box, 2);
    EXPECT_EQ(cell(*box, dscol::Code), "C1");
    EXPECT_EQ(valueOn(area(2), "SELECT SHOUGOU FROM ACCDEF1").toString(), "甲株式会社");
    EXPECT_EQ(status(area(2)), mqdsNone);
}

TEST_F(DataSentakuCommandsTest, SaveIntoCallersFolderReplacesOnlyAfterSuccess) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString target = folder(QStringLiteral("exchange"));
    auto box = dialog();
    focus(*box, 1);
    Boxes boxes;
    ASSERT_EQ(box->DataSave(target), 1);
    // The second save meets the file of the first one. With a folder given by the caller it must
    // replace that file without asking, as the empty list of boxes shows.
    EXPECT_EQ(box->DataSave(target), 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString(); // no overwrite question
    QFile saved(target + "/vmacc2.fbk");
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The whole content is kept so that the backup can be compared byte for byte after the failed
    // save; its mere existence would not show a damaged file.
    const QByteArray earlier = saved.readAll();
    saved.close();
    TBackupRestoreThread reader(true);
    EXPECT_EQ(reader.GetZaimuInfFromBackupFile(target + "/vmacc2.fbk"), 1);

    // A database the backup cannot read: the earlier backup stays as it was.
    QFile::rename(src + "/vmacc2.fdb", src + "/vmacc2.keep");
    QFile broken(src + "/vmacc2.fdb");
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a database");
    broken.close();
    // A save that was started and failed answers -1, while one refused because of its folder
    // answers 0, as the last line of this test shows.
    EXPECT_EQ(box->DataSave(target), -1);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), earlier);
    saved.close();
    // Apart from the earlier backup no file may show up in the folder, so a half-written one must
    // not stay there.
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList{"vmacc2.fbk"});
    EXPECT_EQ(status(src), mqdsNone);
    EXPECT_EQ(box->DataSave(SysDef.APPTEMP), 0); // never into the temporary folder
}

TEST_F(DataSentakuCommandsTest, RestoreChecksAndFailures) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString other = company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    const QString cloud = company(3, QStringLiteral("丙株式会社"), QStringLiteral("丙"), {{"CLOUD", 1}});
    const QString bare = folder(QStringLiteral("bare"));
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(bare), 1);
    // Without its summary block the backup is restored on trial first to be compared.
    {
        TBackupRestoreThread cutter(true);
        // With the second argument true the call also takes the summary block out of the file, so
        // the restores after this have no company name to read beforehand.
        ASSERT_EQ(cutter.GetZaimuInfFromBackupFile(bare + "/vmacc2.fbk", true), 1);
    }
    {
        Boxes boxes(mrCancel);
        focus(*box, 2);
        // The backup holds 甲 and the row holds 乙, so the differences are shown. Cancel there
        // answers -1 and must leave both the database and its status alone.
        EXPECT_EQ(box->DataRestore(bare), -1);
        EXPECT_TRUE(boxes.texts.contains("以下の項目に違いが検出されました。")) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(valueOn(other, "SELECT SHOUGOU FROM ACCDEF1").toString(), "乙株式会社");
        EXPECT_EQ(status(other), mqdsNone);
    }
    // Cloud-share data is never restored.
    {
        Boxes boxes;
        focus(*box, 3);
        // The refusal answers 0 and shows one box, so it comes before the comparison, which would
        // have added a second box for the different company.
        EXPECT_EQ(box->DataRestore(bare), 0);
        EXPECT_EQ(boxes.texts, QStringList{"クラウドシェアデータのため復元処理は行えません。"});
        EXPECT_EQ(valueOn(cloud, "SELECT SHOUGOU FROM ACCDEF1").toString(), "丙株式会社");
    }
    // Passing the check but failing in the worker (a target that keeps My Number information
    // and a backup without it) answers -1 and leaves the target as it was.
    {
        QString key, value;
        EncodeStoredText(QStringLiteral("pass01"), QString(), 8, key);
        EncodeStoredText(QStringLiteral("123456789018"), QString(), 12, value);
        // UPDATE OR INSERT with MATCHING replaces the row with the same group and code or adds it
        // if there is none, so the setup works whether or not a new company database already has
        // these entries.
        execOn(src, "UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃USE', '整数', '1') MATCHING (AGROUP, ACODE)");
        execOn(src, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃KEY', '文字', '%1') MATCHING (AGROUP, ACODE)").arg(key));
        execOn(src, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '＃VALUE', '文字', '%1') MATCHING (AGROUP, ACODE)").arg(value));
        // The name is changed after the backup was made. A restore that went through would bring
        // back 甲, so reading 甲の今 shows that the target was left alone.
        execOn(src, "UPDATE ACCDEF1 SET ENTTEXT='甲の今'");
        Boxes boxes;
        focus(*box, 1);
        EXPECT_EQ(box->DataRestore(bare), -1);
        EXPECT_TRUE(boxes.texts.join('|').contains("マイナンバー情報を管理しているデータへの復元はおこなえません。"))
            << boxes.texts.join('|').toStdString();
        EXPECT_EQ(valueOn(src, "SELECT ENTTEXT FROM ACCDEF1").toString(), "甲の今");
        EXPECT_EQ(status(src), mqdsNone);
    }
}

// ---- New data, unassign, delete, empty areas ------------------------------------------------

TEST_F(DataSentakuCommandsTest, DataAreaCmdNewData) {
    addArea(1, area(1), QString());
    auto box = dialog();
    focus(*box, 1);
    QStringList started;
    // This program registers no basic-settings wizard: the start service says so and answers -1.
    pub_fnSyoriKidou = [&](const QString& name, Integer mode, const QString& options) {
        // The options are separated by carriage returns; section 0 is the first of them, here the
        // DataPath entry with the folder of the row.
        started << QStringLiteral("%1 %2 %3").arg(name).arg(mode).arg(options.section('\r', 0, 0));
        // Checked while the start function is running: the area must be marked as being set up for
        // as long as the wizard works on it.
        EXPECT_EQ(status(area(1)), mqdsInit);
        ShowMessageText(1, QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                          "ライブラリのロードに失敗した可能性があります。"));
        return Integer(-1);
    };
    {
        Boxes boxes;
        EXPECT_FALSE(box->NewData());
        ASSERT_EQ(started.size(), 1);
        EXPECT_EQ(started[0], "MqKihonWiz 1 DataPath=" + area(1));
        EXPECT_EQ(boxes.texts.size(), 1);
        // After the failed start the folder must be gone again, so the area is as empty as before
        // and the second attempt below starts from the same state.
        EXPECT_FALSE(QFileInfo::exists(area(1)));
    }
    // A wizard that makes the data: the row is read again, the folder free.
    pub_fnSyoriKidou = [&](const QString&, Integer, const QString&) {
        // Stands in for a wizard that succeeds: it makes the database file and writes name and
        // code into the list row. The row is changed behind the dialog's back and committed, so
        // the new name appears just if the dialog reads it again.
        create(area(1) + "/vmacc2.fdb", schema::DatabaseKind::Company);
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("UPDATE DATALIST SET ENTTEXT='新データ', DATACODE='N1' WHERE REC=1");
        q.ExecQuery();
        q.Close();
        t.Commit();
        return Integer(1);
    };
    focus(*box, 1);
    EXPECT_TRUE(box->NewData());
    focus(*box, 1);
    EXPECT_EQ(cell(*box, dscol::Name), "新データ");
    EXPECT_EQ(status(area(1)), mqdsNone);
}

TEST_F(DataSentakuCommandsTest, DataAreaCmdDeleteRefusalsAndDamagedRow) {
    const QString chosen = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString damaged = company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"), {{"DATA_STATUS", 1}});
    addArea(3, folder(QStringLiteral("share/sv0003")), QStringLiteral("共有"), {{"NETDRIVE", 1}, {"KYOYULOCK", 0}});
    // Set before the dialog is made, so that row 1 counts as the data used last, which must not be
    // deleted.
    SysDef.IBPATHDAT = chosen;
    auto box = dialog();
    {
        Boxes boxes;
        focus(*box, 1);
        // The command answers true for the refusal too, so the result does not tell whether
        // anything was deleted; the message and the files do.
        EXPECT_TRUE(box->DataDelete(true));
        EXPECT_EQ(boxes.texts, QStringList{"このデータは前回起動データのため削除は行えません。"});
        focus(*box, 3);
        box->DataDelete(true);
        // The boxes of this block add up: index 0 is the refusal for row 1 and index 1 the one for
        // the shared row. value() gives an empty text instead of failing if the second box is
        // missing.
        EXPECT_EQ(boxes.texts.value(1), "共有データの削除は行えません。\r[F4:割当解除]後に「共有データの選択」ウィンドウを表示して削除を行って下さい。");
        EXPECT_TRUE(QFileInfo::exists(chosen + "/vmacc2.fdb"));
    }
    // A damaged row goes straight to the agreement box; Cancel keeps it, OK deletes it.
    SysDef.IBPATHDAT.clear();
    {
        Boxes boxes(mrCancel);
        focus(*box, 2);
        box->DataDelete(true);
        EXPECT_EQ(boxes.texts, QStringList{"選択したデータを削除します。"});
        EXPECT_TRUE(QFileInfo::exists(damaged));
    }
    Boxes boxes;
    focus(*box, 2);
    EXPECT_TRUE(box->DataDelete(true));
    EXPECT_EQ(boxes.texts, QStringList{"選択したデータを削除します。"});
    EXPECT_FALSE(QFileInfo::exists(damaged));
    focus(*box, 2);
    // Deleting the data empties the row but keeps it: it can still be focused, and its name is
    // blank.
    EXPECT_EQ(cell(*box, dscol::Name), "");
}

TEST_F(DataSentakuCommandsTest, DataAreaCmdUnassignSharedData) {
    const QString share = folder(QStringLiteral("share/sv0001"));
    addArea(1, share, QStringLiteral("共有甲"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    QDir().mkpath(area(1));
    // An empty file is enough here. It gives the local folder of the shared row some content, so
    // the check after the unassign covers a folder that is not empty.
    QFile f(area(1) + "/vmacc2.fdb");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    auto box = dialog();
    focus(*box, 1);
    {
        Boxes boxes(mrCancel);
        EXPECT_TRUE(box->UnassignSharedData());
        EXPECT_EQ(boxes.texts, QStringList{"選択した共有データの割り当てを解除します。\rよろしいですか？"});
        EXPECT_TRUE(QFileInfo::exists(area(1)));
    }
    Boxes boxes;
    // The boxes now answer with their default, and the same call that was cancelled above goes
    // through: the local folder is removed and NETDRIVE in the list falls back to 0.
    EXPECT_TRUE(box->UnassignSharedData());
    EXPECT_FALSE(QFileInfo::exists(area(1)));
    EXPECT_TRUE(QFileInfo::exists(share)); // the share's data stays
    EXPECT_EQ(one("SELECT NETDRIVE FROM DATALIST WHERE REC=1"), "0");
}

TEST_F(DataSentakuCommandsTest, DataAreaCmdAddEmptyArea) {
    AppType = mqatCS;
    for (Integer r = 1; r <= 4; ++r) addArea(r, folder(QStringLiteral("place/%1").arg(r)), QStringLiteral("D%1").arg(r));
    auto box = dialog();
    Inputs inputs;
    Boxes boxes;
    box->AddEmptyArea();
    // With four rows the proposal is the next number in four digits. No answer is queued, so the
    // request ends as a cancel and adds nothing.
    EXPECT_EQ(inputs.proposed, QStringList{"0005"});
    // These names would lead out of the place for data or to a deeper level. Each must give
    // exactly one message, and the count of four rows after the loop shows that none was added.
    for (const QString bad : {"..", "a/b", "."}) {
        inputs.answers = {bad};
        boxes.texts.clear();
        box->AddEmptyArea();
        EXPECT_EQ(boxes.texts.size(), 1) << bad.toStdString();
    }
    EXPECT_EQ(rows("SELECT REC FROM DATALIST").size(), 4);

    // With 2000 rows no further area is offered.
    TIBTransaction t(&dm->IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm->IBDatabaseDEF, &t);
    q.SetSQL("INSERT INTO DATALIST (REC, GROUPID, PASNAME) VALUES (:REC, :G, :P)");
    // Records 5 to 2000 are 1996 rows, which with the four from above make exactly the limit of
    // 2000. They go in through one prepared statement in a single transaction.
    for (Integer r = 5; r <= 2000; ++r) {
        q.ParamByName("REC").setInteger(r);
        q.ParamByName("G").setInteger(kGroup);
        q.ParamByName("P").setString(QStringLiteral("/nowhere/%1").arg(r));
        q.ExecQuery();
    }
    q.Close();
    t.Commit();
    // A new dialog is needed because the first one was filled before the rows were inserted.
    auto full = dialog();
    inputs.proposed.clear();
    boxes.texts.clear();
    full->AddEmptyArea();
    EXPECT_EQ(boxes.texts, QStringList{"これ以上の領域追加は行えません。(最大2000件)"});
    // The limit is checked before the name is asked for, so no proposal may have been made.
    EXPECT_TRUE(inputs.proposed.isEmpty());
}

// ---- Child data for distributed input and printing -----------------------------------------

TEST_F(DataSentakuCommandsTest, BunsanDataNinetyEightAcceptNinetyNineRefuse) {
    const QString parent = company(1, QStringLiteral("甲株式会社"), QStringLiteral("合算"), {{"GASSAN", 1}});
    TIBTransaction t(&dm->IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm->IBDatabaseDEF, &t);
    q.SetSQL("INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, ENTTEXT, GASSAN) VALUES (1, :N, :G, :P, 'c', 10)");
    for (Integer n = 1; n <= 98; ++n) {
        q.ParamByName("N").setInteger(n);
        q.ParamByName("G").setInteger(kGroup);
        // The folder number is padded to two digits: 1 becomes "01" and 98 stays "98".
        q.ParamByName("P").setString(parent + QStringLiteral("/%1").arg(n, 2, 10, QLatin1Char('0')));
        q.ExecQuery();
    }
    q.Close();
    t.Commit();
    FakeGassan::Log log;
    {
        // Without the consolidation controller nothing happens.
        auto box = dialog();
        focus(*box, 1);
        Boxes boxes;
        EXPECT_EQ(box->F[3]->text(), "F3:分散追加");
        // No factory is set yet, so the command ends with one box; the log stays unused because no
        // controller exists.
        box->FKeyClick(3);
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    SetGassanDataCtlFactory([&log] { return std::make_unique<FakeGassan>(log); });
    auto box = dialog();
    focus(*box, 1);
    {
        Boxes boxes(mrYes);
        EXPECT_TRUE(box->AddBunsanData());
        EXPECT_EQ(boxes.texts, QStringList{"分散入力用のデータを追加します。\rよろしいですか？"});
        EXPECT_EQ(log.path, parent);
        EXPECT_EQ(log.rec, 1);
        // The order matters: prepare, add, then set the kind with the new count. The parent had 98
        // children, so the count passed on is 98 + 1 = 99.
        EXPECT_EQ(log.calls, (QStringList{"Prepare", "AddChildData", "SetGassanDataKbn 1 99"}));
    }
    // The fake only logs the call and writes no row, so the 99th child is added by hand to bring
    // the parent to its limit.
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 99}, {"GROUPID", kGroup}, {"PASNAME", parent + "/99"}, {"GASSAN", 10}});
    auto full = dialog();
    focus(*full, 1);
    log.calls.clear();
    Boxes boxes(mrYes);
    EXPECT_FALSE(full->AddBunsanData());
    EXPECT_EQ(boxes.texts, QStringList{"これ以上の分散データの追加は行えません。(最大99件)"});
    // A full parent is refused before the controller is used, even though the boxes would answer
    // Yes.
    EXPECT_TRUE(log.calls.isEmpty());
}

TEST_F(DataSentakuCommandsTest, PrintWithEveryRowFilteredShowsInformation) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    auto box = dialog();
    box->Grid().clear(); // what a search that matches nothing leaves
    Boxes boxes;
    box->DataListPrint();
    EXPECT_EQ(boxes.texts, QStringList{"データリストが絞り込みにより表示されていません。"});
}

TEST_F(DataSentakuCommandsTest, TakeOutRefusals) {
    // Server-based use has no take-out; cloud-share data is never taken out.
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"), {{"CLOUD", 1}});
    AppType = mqatSBC;
    {
        auto box = dialog();
        focus(*box, 1);
        Boxes boxes;
        // The row is a cloud one, yet no message about it appears: in this mode the command
        // returns before it looks at the data. True here means handled, not taken out.
        EXPECT_TRUE(box->DataMochidasi());
        EXPECT_TRUE(boxes.texts.isEmpty());
    }
    AppType = mqatCS;
    auto box = dialog();
    focus(*box, 1);
    Boxes boxes;
    EXPECT_EQ(box->F[3]->text(), "F3:持ち出し");
    EXPECT_TRUE(box->DataMochidasi());
    EXPECT_EQ(boxes.texts, QStringList{"クラウドシェアデータのため持ち出し処理は行えません。"});
}

// ---- The carry-out dialog -------------------------------------------------------------------

TEST(DataMochidashiBoxTest, LockKindsDecideTheChoice) {
    // One row for each lock kind. Kind 1 disables take-out and selects bring-back, kind 2 selects
    // bring-back but leaves take-out open, and kind 0 selects take-out. OK then answers 1 for
    // bring-back and 0 for take-out.
    struct Case {
        Integer lock, syori;
        bool takeOutEnabled, bringBackChecked;
        Integer okResult;
    } cases[] = {{1, 0, false, true, 1}, {2, 0, true, true, 1}, {0, 0, true, false, 0}};
    for (const Case& c : cases) {
        TDataMochidashiBox box;
        box.SetDataSyoriKbn(c.syori);
        box.SetDataLockKbn(c.lock);
        // Comes after the two settings, since it is the step that turns them into the state of the
        // buttons.
        box.SetPrepar(true);
        EXPECT_EQ(box.btnMochidashi->isEnabled(), c.takeOutEnabled) << c.lock;
        EXPECT_EQ(box.btnMochikaeri->isChecked(), c.bringBackChecked) << c.lock;
        box.btnOKClick();
        EXPECT_EQ(box.result(), mrOk);
        EXPECT_EQ(box.DataSyoriKbn(), c.okResult) << c.lock;
    }
    // F12 does not press OK here.
    TDataMochidashiBox box;
    box.SetPrepar(true);
    Word key = TBSDI::VK_F12;
    box.FormKeyUp(&box, key, Qt::NoModifier);
    // The key is set to 0, so it counts as used up, and the result stays 0 because the dialog has
    // not been closed.
    EXPECT_EQ(key, 0);
    EXPECT_EQ(box.result(), 0);
}

} // namespace

namespace {

// After a paste and a restore the list stands where the operator left it: the first row (the
// data set copied and saved) stays in view and the target row is focused, when both fit.
TEST_F(DataSentakuCommandsTest, PasteAndRestoreKeepTheFirstRowInView) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    // 29 empty areas follow the data set, so that the list is longer than the view and could
    // scroll.
    for (int r = 2; r <= 30; ++r) addArea(r, area(r), QString());
    const QString backups = folder(QStringLiteral("backups"));
    auto box = dialog();
    TDataListGrid& g = box->Grid();
    TcxGridBandedTableView* v = g.View();
    // The last row wholly in view, and the one before it.
    const int lastWhole = v->viewport()->height() / v->rowHeight(0) - 1;
    // The test goes down to row lastWhole - 2. With at least 4 here that is row 2 or below, well
    // clear of the source in row 0.
    ASSERT_GT(lastWhole, 3);
    // The top row alone would not do: the rectangle check also fails when the first row is cut off
    // at an edge of the view.
    const auto firstRowInView = [&] {
        const QRect r = v->visualRect(v->model()->index(0, 0));
        return g.topRow() == 0 && r.top() >= 0 && r.bottom() < v->viewport()->height();
    };
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    Boxes boxes;
    for (const int row : {lastWhole, lastWhole - 1}) {
        focus(*box, 1);
        box->FKeyClick(2); // copy
        // Record numbers start at 1 and grid rows at 0, so row n holds record n + 1 as long as the
        // list is unsorted.
        focus(*box, row + 1);
        ASSERT_TRUE(firstRowInView());
        box->FKeyClick(2); // paste
        EXPECT_TRUE(QFileInfo::exists(area(row + 1) + "/vmacc2.fdb"));
        EXPECT_EQ(g.currentRow(), row);
        EXPECT_TRUE(firstRowInView()) << "after the paste onto row " << row << ", top row " << g.topRow();
    }
    // Row lastWhole - 2 is record lastWhole - 1. The two pastes filled records lastWhole + 1 and
    // lastWhole, so this area is still empty and the restore has nothing to compare or ask.
    focus(*box, lastWhole - 2 + 1);
    ASSERT_TRUE(firstRowInView());
    EXPECT_EQ(box->DataRestore(backups), 1);
    EXPECT_TRUE(QFileInfo::exists(area(lastWhole - 1) + "/vmacc2.fdb"));
    EXPECT_EQ(g.currentRow(), lastWhole - 2);
    EXPECT_TRUE(firstRowInView()) << "after the restore, top row " << g.topRow();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

} // namespace
