// The shared-data selection dialog on a share of the drive table: drives, the list with its
// filter and sorting, choosing, copy and paste, adding areas, deleting and the shared status.
#include <QComboBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <QTest>

#include <gtest/gtest.h>

#include "DataListStoreFixture.h"
#include "FocusKeys.h"
#include "RecordingPrintJob.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/ini/IniFile.h"
#include "platform/win/drive_table.h"

using namespace dltest;

namespace {

// Answers the input dialog with the queued texts (Cancel when none is left).
struct InputAnswers : IInputService {
    // Takes the place of the current input service while it lives; the destructor puts the former
    // one back.
    InputAnswers() { old = SetInputService(this); }
    ~InputAnswers() override { SetInputService(old); }
    Integer showInputDlg(TInputDlgRequest& r) override {
        // The proposed text is noted before any answer is given, so cancelled dialogs leave their
        // proposal too.
        proposals << r.InputText;
        if (texts.isEmpty()) return mrCancel;
        r.InputText = texts.takeFirst();
        return mrOk;
    }
    QStringList texts, proposals;
    IInputService* old = nullptr;
};

// Drives the shared-data dialog on a drive letter that points to a folder of the test. The helpers
// build data sets on that folder, open the dialog on it and read the information files back, so a
// test can compare three things: the grid, the rows in the definition database and the files on
// disk. Data sets have to be written before the dialog is opened, because preparing it fills the
// list.
class ServerSentakuTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        driveRoot = folder(QStringLiteral("Shares/S"));
        drives("S=" + driveRoot);
    }
    void drives(const QString& lines) {
        // Writes the whole drive table, so each call has to give every letter the test still
        // needs; several entries are joined with CR LF.
        settingsRoot.write(QStringLiteral("drives.ini"), ("[Drives]\r\n" + lines + "\r\n").toUtf8());
    }
    // The real folder behind "S:/vemmerzaimu2/" plus the name. The dialog speaks of the drive
    // path, the file checks need this one.
    QString onDisk(const QString& name) const { return driveRoot + QStringLiteral("/vemmerzaimu2/") + name; }
    // A data set on the share: a database file and its information file.
    void shareData(const QString& name, const QVariantMap& info, const QVariantMap& sts = {}) {
        const QString dir = onDisk(name);
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/vmacc2.fdb"));
        // A failed ASSERT leaves only this helper; the test itself runs on but counts as failed.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // No real database: the content names the data set, so a test can tell after a paste whose
        // file lies in a folder.
        f.write("db " + name.toUtf8());
        f.close();
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        // Both states are 1 unless the test gives others.
        ini.writeString("DATASTS", "STATUS", sts.value("STATUS", 1).toString());
        ini.writeString("DATASTS", "SHARE_STATUS", sts.value("SHARE_STATUS", 1).toString());
        for (auto it = info.cbegin(); it != info.cend(); ++it) ini.writeString("DATAINFO", it.key(), it.value().toString());
        ASSERT_TRUE(ini.updateFile());
    }
    static QString ini(const QString& dir, const char* section, const char* key) {
        // Opened anew for each question, so the answer is what is on disk now; a missing key gives
        // an empty string.
        platform::IniFile f(dir + QStringLiteral("/vmacc2.ini"));
        return f.readString(section, key, QString());
    }
    // The demo share: a consolidated data set with two children, a single one and a free area.
    void demoShare() {
        // The codes a100 and B100 differ in case on purpose of the searches below, which type them
        // the other way round.
        shareData("sv0001", {{"SHOUGOU", "親会社"}, {"DATALISTNAME", "親会社"}, {"CODE", "a100"}, {"GASSANKBN", 1},
                             {"KISHU", "2024/04/01"}, {"KIMATU", "2025/03/31"}, {"NENDO", 5}});
        shareData("sv0001/001", {{"SHOUGOU", "支店甲"}, {"DATALISTNAME", "支店甲"}, {"GASSANKBN", 10}});
        shareData("sv0001/002", {{"SHOUGOU", "支店乙"}, {"DATALISTNAME", "支店乙"}, {"GASSANKBN", 10}});
        shareData("sv0002", {{"SHOUGOU", "単体商事"}, {"DATALISTNAME", "単体商事"}, {"CODE", "B100"},
                             {"KISHU", "2024/01/01"}, {"KIMATU", "2024/12/31"}, {"NENDO", 9}});
        // A folder without any files is what the list shows as a free area.
        QDir().mkpath(onDisk("sv0003"));
    }
    std::unique_ptr<TServerSentakuBox> open(const QString& drive = QStringLiteral("S")) {
        auto box = std::make_unique<TServerSentakuBox>();
        // The drive goes in before the preparation, which reads the list for it.
        box->SetDrive(drive);
        box->SetPrepare(true);
        return box;
    }
    // The dialog shown and active, with the focus in the list.
    std::unique_ptr<TServerSentakuBox> openFocused() {
        auto box = open();
        box->show();
        box->activateWindow();
        // Only an active window gives its list the keyboard focus, and the key tests send their
        // keys to the focused widget.
        if (!QTest::qWaitForWindowActive(box.get())) ADD_FAILURE() << "the dialog did not become active";
        box->cxGrid1->setFocus();
        return box;
    }
    // Looks up a row by its drive path, as sorting and deleting move the rows; -1 when the folder
    // is not listed.
    static int rowOf(TDataListGrid& g, const QString& folder) {
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.text(r, dscol::Folder) == folder) return r;
        return -1;
    }
    QString driveRoot;
};

TEST_F(ServerSentakuTest, DrivesAreTheTableEntriesThatHoldTheSharedFolder) {
    const QString t = folder(QStringLiteral("Shares/T")), u = folder(QStringLiteral("Shares/U"));
    QDir().mkpath(t + "/vemmerzaimu2");
    QDir().mkpath(driveRoot + "/vemmerzaimu2");
    // U has no shared folder and V does not exist, so both drop out; T stands before S here, yet
    // the list comes out in letter order.
    drives("U=" + u + "\r\nT=" + t + "\r\nS=" + driveRoot + "\r\nV=/nonexistent/ovren");
    auto box = open(QStringLiteral("Q")); // remembered, but no longer there
    EXPECT_EQ(box->DriveList(), (QStringList{"S", "T"}));
    EXPECT_EQ(box->Drive(), QStringLiteral("S"));
    EXPECT_EQ(box->KyoyuDataPath(), QStringLiteral("S:/vemmerzaimu2"));
    EXPECT_EQ(box->cmbDrive->currentIndex(), 0);
    // Picking another entry is enough to change the drive; no further call is needed.
    box->cmbDrive->setCurrentIndex(1);
    EXPECT_EQ(box->Drive(), QStringLiteral("T"));

    // Mounting adds the letter and the folder to the drive table.
    const QString w = folder(QStringLiteral("Shares/W"));
    QDir().mkpath(w + "/vemmerzaimu2");
    // Stands in for the question to the operator. The letter comes back in lower case and must be
    // listed as W.
    box->MountPrompt = [&](QWidget*, QString& letter, QString& chosen) {
        letter = QStringLiteral("w");
        chosen = w;
        return true;
    };
    box->btnMountClick();
    EXPECT_EQ(box->DriveList(), (QStringList{"S", "T", "W"}));
    // The new letter has to work for path lookup as well, not just appear in the box.
    EXPECT_EQ(platform::resolveDrivePath(QStringLiteral("W:/vemmerzaimu2")), w + "/vemmerzaimu2");

    drives("U=" + u);
    auto none = open();
    // With no usable drive the box holds one entry, the message, and drive, path and list stay
    // empty.
    EXPECT_EQ(none->cmbDrive->count(), 1);
    EXPECT_EQ(none->cmbDrive->currentText(), QStringLiteral("[vemmerzaimu2]が見つかりません"));
    EXPECT_EQ(none->Drive(), QString());
    EXPECT_EQ(none->KyoyuDataPath(), QString());
    EXPECT_EQ(none->Grid().rowCount(), 0);
}

TEST_F(ServerSentakuTest, TheListIsRebuiltFromTheShareFilteredAndSorted) {
    demoShare();
    auto box = open();
    TDataListGrid& g = box->Grid();
    ASSERT_EQ(g.rowCount(), 5); // sv0001 with two children, sv0002, sv0003
    EXPECT_EQ(g.text(0, dscol::Name), QStringLiteral("親会社"));
    EXPECT_EQ(g.text(1, dscol::Name), QStringLiteral("01 支店甲"));
    // The row holds a number, but a child's is not displayed.
    EXPECT_EQ(g.displayText(1, dscol::No), QString());
    EXPECT_EQ(g.text(4, dscol::Name), QStringLiteral("空き領域"));
    EXPECT_EQ(g.text(4, dscol::Kikan), QStringLiteral("～"));
    // Row 4 carries number 3: the two children in rows 1 and 2 are not counted.
    EXPECT_EQ(g.text(4, dscol::No), "3");
    // The rebuild wrote the server rows: the next opening reads them.
    EXPECT_EQ(one("SELECT COUNT(*) FROM SERVERDATALIST WHERE DRIVELETTER='S'"), "3");
    // Children are stored in a table of their own, so the count of 3 above is data sets and areas
    // only.
    EXPECT_EQ(one("SELECT COUNT(*) FROM CHILD_SERVERDATALIST WHERE DRIVELETTER='S'"), "2");

    // Sorted by clicks on the name's header.
    ASSERT_TRUE(testsupport::showActive(box.get()));
    testsupport::clickColumnHeader(box->cxGridView1, dscol::Name);
    EXPECT_EQ(g.caption(dscol::Name), QStringLiteral("データ名  ▲"));
    // Going up, 単 comes before 親, so the single data set leads; the next click turns the order
    // round.
    EXPECT_EQ(g.text(0, dscol::Name), QStringLiteral("単体商事"));
    testsupport::clickColumnHeader(box->cxGridView1, dscol::Name);
    EXPECT_EQ(g.caption(dscol::Name), QStringLiteral("データ名  ▼"));
    EXPECT_EQ(g.text(0, dscol::Name), QStringLiteral("親会社"));
    // By character code 空 lies between 単 and 親, so plain sorting would put the free area in the
    // middle.
    EXPECT_EQ(g.text(4, dscol::Name), QStringLiteral("空き領域")) << "free areas stay last";
    testsupport::clickColumnHeader(box->cxGridView1, dscol::Name);
    EXPECT_EQ(g.caption(dscol::Name), QStringLiteral("データ名  ▲"));
    // The sort order is read from the table after Esc, when the dialog has closed with the name
    // column going up.
    box->ESCClick();
    EXPECT_EQ(one("SELECT SORTCOL,SORTTYPE FROM KENSAKUJYOKEN WHERE LISTTYPE=1"), "1|0");

    // A stored code condition: prefixes in either case, children shown with their data set.
    execDef(QStringLiteral("UPDATE KENSAKUJYOKEN SET JYOKENUSE=1, DATACODE='A1' WHERE LISTTYPE=1"));
    auto filtered = open();
    // The condition A1 finds a100 and brings its two children along, though they have no code;
    // B100 and the free area fall out.
    ASSERT_EQ(filtered->Grid().rowCount(), 3);
    EXPECT_EQ(filtered->Grid().text(0, dscol::Code), QStringLiteral("a100"));
    EXPECT_TRUE(filtered->btnSearchCancel->isEnabled());
}

TEST_F(ServerSentakuTest, ChoosingTakesDataSetsAndFreeAreasButNotChildren) {
    demoShare();
    auto box = open();
    TDataListGrid& g = box->Grid();
    box->cxGrid1->setFocus();
    g.setCurrentCell(1, dscol::No); // a child
    box->SetFuncKeyCaption();
    EXPECT_EQ(box->F12->text(), "F12:");
    EXPECT_FALSE(box->F12->isEnabled());
    EXPECT_EQ(box->F[2]->text(), "F2:");
    EXPECT_EQ(box->F[5]->text(), "F5:");
    // Called directly, past the disabled button: the method itself must refuse a child too.
    box->F12Click();
    EXPECT_EQ(box->result(), int(mrNone));

    g.setCurrentCell(3, dscol::No);
    // The captions are brought up to date by hand after a move, as the keys act on the row they
    // were last set for.
    box->SetFuncKeyCaption();
    box->F12Click();
    EXPECT_EQ(box->result(), int(mrOk));
    EXPECT_EQ(box->DataPath(), QStringLiteral("S:/vemmerzaimu2/sv0002"));
    EXPECT_EQ(box->DataName(), QStringLiteral("単体商事"));

    // A free area taken out by another operator's get is refused.
    platform::IniFile f(onDisk("sv0003") + "/vmacc2.ini", platform::codec::TextEncoding::Utf16LeBom);
    // Written while the first dialog is still there and the list is stored, so the refusal must
    // come from the file, not from the row.
    f.writeString("DATASTS", "SHARE_STATUS", "2");
    ASSERT_TRUE(f.updateFile());
    auto again = open();
    again->Grid().setCurrentCell(4, dscol::No);
    again->SetFuncKeyCaption();
    again->F12Click();
    // The dialog stays open without a result, and the operator gets the reason.
    EXPECT_EQ(again->result(), int(mrNone));
    ASSERT_FALSE(messages.boxes.isEmpty());
    EXPECT_EQ(messages.lastText(), QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"));
}

TEST_F(ServerSentakuTest, CopyAndPasteCompareFirstAndAFailedCopyLeavesTheTarget) {
    demoShare();
    auto box = open();
    TDataListGrid& g = box->Grid();
    box->cxGrid1->setFocus();
    g.setCurrentCell(3, dscol::No); // sv0002 is the source
    box->SetFuncKeyCaption();
    // F2 has two uses: outside copy mode it takes the current row as the source, in copy mode it
    // pastes onto the current row.
    box->F2Click();
    ASSERT_TRUE(box->CopyMode());
    EXPECT_EQ(box->CopyData().DataListName, QStringLiteral("単体商事～コピー"));
    // The source is marked with status 6 on the share while the copy lasts and must be back at 1
    // however the copy ends.
    EXPECT_EQ(ini(onDisk("sv0002"), "DATASTS", "STATUS"), "6");
    EXPECT_EQ(box->F[2]->text(), QStringLiteral("F2:貼り付け"));

    // Onto itself: only the copy status goes.
    box->F2Click();
    // Source and target are the same row, so nothing is copied and no question is asked.
    EXPECT_FALSE(box->CopyMode());
    EXPECT_EQ(ini(onDisk("sv0002"), "DATASTS", "STATUS"), "1");

    // Onto the consolidated data set: the differences are shown and agreed to.
    box->F2Click();
    g.setCurrentCell(0, dscol::No);
    box->SetFuncKeyCaption();
    // The agreement to the differences is queued before the paste, because the message is answered
    // during the call.
    messages.answers = {mrOk};
    box->F2Click();
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_EQ(messages.simpleBoxes[0].WindowTitle, QStringLiteral("データ照合チェックの結果"));
    // 単体商事 is pasted over 親会社, so the company name is the first difference reported.
    EXPECT_EQ(messages.simpleBoxes[0].MessageCaption.first(), QStringLiteral("会社名に違いがありました。"));
    QFile pasted(onDisk("sv0001") + "/vmacc2.fdb");
    ASSERT_TRUE(pasted.open(QIODevice::ReadOnly));
    // The target folder keeps its name sv0001 but now holds the file of sv0002.
    EXPECT_EQ(pasted.readAll(), QByteArray("db sv0002"));
    EXPECT_FALSE(QFileInfo::exists(onDisk("sv0001") + "/001")) << "the target's children went";
    // The pasted set carries the name made when the copy began, with the ending for a copy.
    EXPECT_EQ(ini(onDisk("sv0001"), "DATAINFO", "DATALISTNAME"), QStringLiteral("単体商事～コピー"));
    EXPECT_EQ(ini(onDisk("sv0001"), "DATASTS", "STATUS"), "1");
    EXPECT_EQ(ini(onDisk("sv0002"), "DATASTS", "STATUS"), "1");
    EXPECT_EQ(g.text(0, dscol::Name), QStringLiteral("単体商事～コピー"));

    // A copy that cannot be made stops the paste: the target keeps its files and information.
    shareData("sv0004", {{"SHOUGOU", "単体商事"}, {"DATALISTNAME", "別会社"}, {"KISHU", "2024/01/01"}, {"KIMATU", "2024/12/31"}});
    // A link in the source would carry what lies outside the data set: the copy refuses it.
    ASSERT_TRUE(QFile::link(driveRoot, onDisk("sv0002") + "/outside"));
    // sv0004 was made after the rows were stored, and the stored list would not show it.
    SysDef.KyoyuListKousin = 1; // the list is read from the share again
    auto third = open();
    third->cxGrid1->setFocus();
    const int source = rowOf(third->Grid(), "S:/vemmerzaimu2/sv0002");
    const int target = rowOf(third->Grid(), "S:/vemmerzaimu2/sv0004");
    // rowOf gives -1 for a folder that is not listed, and the paste needs a real row.
    ASSERT_GE(target, 0);
    third->Grid().setCurrentCell(source, dscol::No);
    third->SetFuncKeyCaption();
    third->F2Click();
    third->Grid().setCurrentCell(target, dscol::No);
    third->SetFuncKeyCaption();
    // Emptied so that the last text can only come from this paste.
    messages.boxes.clear();
    third->F2Click();
    QFile kept(onDisk("sv0004") + "/vmacc2.fdb");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // After the failed copy the target still has its own file, its own name and status 1.
    EXPECT_EQ(kept.readAll(), QByteArray("db sv0004"));
    EXPECT_EQ(ini(onDisk("sv0004"), "DATAINFO", "DATALISTNAME"), QStringLiteral("別会社"));
    EXPECT_EQ(ini(onDisk("sv0004"), "DATASTS", "STATUS"), "1");
    EXPECT_EQ(ini(onDisk("sv0002"), "DATASTS", "STATUS"), "1");
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("データのコピーに失敗しました。")));
    EXPECT_TRUE(QFileInfo::exists(onDisk("sv0002") + "/vmacc2.fdb"));
    // Hidden entries are listed too: the failed paste may leave no half-made or put-aside folder
    // beside the data sets.
    EXPECT_EQ(QDir(onDisk("")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"sv0001", "sv0002", "sv0003", "sv0004"}));
}

TEST_F(ServerSentakuTest, AddingAreas) {
    demoShare();
    auto box = open();
    box->cxGrid1->setFocus();
    box->SetFuncKeyCaption();
    InputAnswers input;
    // Three answers for three presses of F4: blanks and capitals are taken off the first, giving
    // sv0009, the second is refused as a name, and the third meets the folder that the first one
    // made.
    input.texts = {QStringLiteral(" SV0009 "), QStringLiteral(".."), QStringLiteral("sv0009")};
    box->F4Click();
    EXPECT_EQ(input.proposals.first(), QStringLiteral("sv0004")) << "sv0003 is listed as a free area";
    EXPECT_TRUE(QFileInfo(onDisk("sv0009")).isDir());
    // The new area becomes the current row, wherever it was put in the list.
    const int row = box->Grid().currentRow();
    EXPECT_EQ(box->Grid().text(row, dscol::Folder), QStringLiteral("S:/vemmerzaimu2/sv0009"));
    EXPECT_EQ(box->Grid().text(row, dscol::Name), QStringLiteral("新しい領域"));
    box->F4Click();
    // Two dots would mean the folder above the shared one, so no area may come of it.
    EXPECT_EQ(messages.lastText(), QStringLiteral("\"S:/vemmerzaimu2/..\"の作成に失敗しました。"));
    box->F4Click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("\"S:/vemmerzaimu2/sv0009\"は既に作成されています。"));

    // 1999 listed: one more can be added; 2000: no more.
    {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID,DRIVELETTER,REC,ENTTEXT,PASNAME) VALUES (:G,'S',:R,'空き領域',:P)"));
        // Numbers 100 to 2094 make 1995 rows and stay clear of the four already there: sv0001 to
        // sv0003 and sv0009. Together that is 1999.
        for (int r = 100; r < 100 + 1995; ++r) {
            q.ParamByName("G").setInteger(kGroup);
            q.ParamByName("R").setInteger(r);
            q.ParamByName("P").setString(QStringLiteral("S:/vemmerzaimu2/x%1").arg(r));
            q.ExecQuery();
            // Closed after each insert so that the statement can run again with new values.
            q.Close();
        }
        // The next dialog reads the table through a transaction of its own and sees the rows only
        // once they are committed.
        t.Commit();
    }
    auto full = open();
    ASSERT_EQ(full->DataList().size(), 1999);
    full->cxGrid1->setFocus();
    full->SetFuncKeyCaption();
    input.texts = {QStringLiteral("sv2000")};
    // Takes the list from 1999 to 2000; the next press must be turned away by the limit.
    full->F4Click();
    EXPECT_EQ(full->DataList().size(), 2000);
    full->F4Click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("これ以上の領域追加は行えません。(最大2000件)"));
}

TEST_F(ServerSentakuTest, TheDetailsShowTheDataSetsFolderReadOnly) {
    demoShare();
    auto box = open();
    box->Grid().setCurrentCell(rowOf(box->Grid(), "S:/vemmerzaimu2/sv0002"), dscol::No);
    QString shownPath, shownText;
    // Starts as true, so the check below fails if the details dialog never came up.
    bool enabled = true;
    // The click below opens a modal dialog and does not return until it closes. The timer fires
    // inside its event loop, reads the fields and rejects it, which lets the test go on.
    QTimer::singleShot(0, [&] {
        if (auto* details = dynamic_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget())) {
            shownPath = details->DataPath();
            shownText = details->txtDataPath->toPlainText();
            enabled = details->FormEnabled();
            details->reject();
        }
    });
    box->btnDataInfoClick();
    // The dialog works with the real folder, but the text it shows is the drive path.
    EXPECT_EQ(shownPath, onDisk("sv0002"));
    EXPECT_EQ(shownText, "S:/vemmerzaimu2/sv0002"); // the operator sees the share, not this PC's mount
    EXPECT_FALSE(enabled);
}

TEST_F(ServerSentakuTest, EscAndF12AtTheFocusedListAnswerOnlyTheDialog) {
    demoShare();
    auto box = openFocused();
    TDataListGrid& g = box->Grid();
    g.setCurrentCell(rowOf(g, "S:/vemmerzaimu2/sv0002"), dscol::No);
    box->SetFuncKeyCaption();
    // Sent to the focused widget as a real key press, so that a key handled by the list and again
    // by the dialog would show as a second action.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F2);
    ASSERT_TRUE(box->CopyMode());
    // Esc ends the copy and nothing more.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Had Esc been handled twice, the second time would have closed the dialog.
    EXPECT_FALSE(box->CopyMode());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(ini(onDisk("sv0002"), "DATASTS", "STATUS"), "1");
    // F12 chooses the data set once; Esc afterwards on a new dialog cancels it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    // The key must choose the row once and leave the result standing.
    EXPECT_EQ(box->result(), mrOk);
    EXPECT_EQ(box->DataPath(), "S:/vemmerzaimu2/sv0002");
    // A new dialog is used because the first one already has its result.
    auto second = openFocused();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(second->result(), mrCancel);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(ServerSentakuTest, TypedCodeFindsTheDataSetAndEnterChoosesIt) {
    demoShare();
    auto box = openFocused();
    TDataListGrid& g = box->Grid();
    // Starts on another data set, so that reaching sv0002 proves the search moved the row.
    g.setCurrentCell(0, dscol::No);
    // A blank is no part of a code: it neither extends the key nor reaches the list.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("b 1"));
    EXPECT_EQ(box->txtIncSerch->text(), "b1");
    // The search runs when a timer ends. The test stops it and calls the handler itself, which
    // saves the wait and keeps it from running twice.
    box->IncSerchTimer.stop();
    box->IncSerchTimerTimer();
    // "b1" finds B100 by its beginning, in either case.
    EXPECT_EQ(g.currentRow(), rowOf(g, "S:/vemmerzaimu2/sv0002"));
    // The key is emptied after the search, so the next typing starts a new one.
    EXPECT_EQ(box->txtIncSerch->text(), QString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(box->result(), mrOk);
    EXPECT_EQ(box->DataPath(), "S:/vemmerzaimu2/sv0002");
}

TEST_F(ServerSentakuTest, DeletingNeedsTheAgreementAndSharedStatusWritesOnlyAChange) {
    demoShare();
    auto box = open();
    box->cxGrid1->setFocus();
    const int row = rowOf(box->Grid(), "S:/vemmerzaimu2/sv0002");
    box->Grid().setCurrentCell(row, dscol::No);
    box->SetFuncKeyCaption();
    // The first round declines: the question must appear and the folder must stay.
    messages.answers = {mrCancel};
    box->F5Click();
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_EQ(messages.simpleBoxes[0].WindowTitle, QStringLiteral("データの削除"));
    EXPECT_EQ(messages.simpleBoxes[0].AgreeCaption, QStringLiteral("データの削除に同意します"));
    EXPECT_TRUE(QFileInfo(onDisk("sv0002")).isDir());
    // The row is chosen again and the captions set anew before the second try.
    box->Grid().setCurrentCell(row, dscol::No);
    box->SetFuncKeyCaption();
    messages.answers = {mrOk};
    box->F5Click();
    // Once agreed, both the folder on the share and the row in the list are gone.
    EXPECT_FALSE(QFileInfo::exists(onDisk("sv0002")));
    EXPECT_EQ(rowOf(box->Grid(), "S:/vemmerzaimu2/sv0002"), -1);

    const QString path = QStringLiteral("S:/vemmerzaimu2/sv0001");
    // The file starts with a shared status of 1. Asking for mqksNone changes nothing and gives 0,
    // mqksExec writes 2 and gives 1, and asking for it again gives 0.
    EXPECT_EQ(box->SetKyouyuStatus(path, mqksNone), 0);
    EXPECT_EQ(box->SetKyouyuStatus(path, mqksExec), 1);
    EXPECT_EQ(ini(onDisk("sv0001"), "DATASTS", "SHARE_STATUS"), "2");
    EXPECT_EQ(box->SetKyouyuStatus(path, mqksExec), 0);
    // mqksError is not written either; the status read back is still mqksExec.
    EXPECT_EQ(box->SetKyouyuStatus(path, mqksError), 0);
    EXPECT_EQ(box->GetKyouyuStatus(path), mqksExec);
}

TEST_F(ServerSentakuTest, F8PrintsTheSharedListNumberedInPrintOrder) {
    demoShare();
    printtest::ScopedPrintLibrary library;
    // Answers the print dialog with a preview, so the document must be shown and not printed.
    printtest::FakePrintDialog dialog(mqprPreview, 1);
    auto box = open();
    box->F8Click();
    // The operator is asked exactly once for a printout.
    ASSERT_EQ(dialog.requests.size(), 1);
    EXPECT_EQ(dialog.requests.first().WindowTitle, QStringLiteral("共有データリストの印刷"));
    EXPECT_EQ(dialog.requests.first().MainCaption, QStringLiteral("共有データリストを印刷します。"));
    EXPECT_TRUE(library.doc.previewed);
    EXPECT_FALSE(library.doc.printed);
    ASSERT_NE(library.last, nullptr);
    EXPECT_EQ(library.last->Orientation(), 1);
    // The texts are collected in the order they were printed, so the title has to come first and
    // the row numbers can be checked as a sequence.
    const QStringList texts = printtest::textsOf(library.doc);
    EXPECT_EQ(texts.first(), QStringLiteral("共有データリスト"));
    // Numbered 1, 2, 3 in print order (the children carry no number).
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^ +[0-9]+$"))), (QStringList{"  1", "  2", "  3"}));
}

TEST_F(ServerSentakuTest, F8WithoutPrintingOrWithAnEmptyListChangesNothing) {
    demoShare();
    printtest::FakePrintDialog dialog(mqprPrint);
    auto box = open();
    // The library object is created further down, so at this point there is none; the message must
    // come before any print dialog.
    box->F8Click(); // no print library
    EXPECT_EQ(messages.lastText(), QStringLiteral("印刷機能がインストールされていないため、印刷できません。"));
    EXPECT_TRUE(dialog.requests.isEmpty());

    printtest::ScopedPrintLibrary library;
    // Empties only the grid on screen; the data sets on the share are still there.
    box->Grid().clear();
    box->F8Click();
    EXPECT_EQ(messages.lastText(), QStringLiteral("共有データリストが表示されていません。"));
    EXPECT_TRUE(dialog.requests.isEmpty());
    // The library is present this time, but without rows no print job may be created.
    EXPECT_EQ(library.last, nullptr);
}

} // namespace
