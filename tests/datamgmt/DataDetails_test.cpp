// The data details dialog on the embedded engine, driven with QTest: what it shows and allows for
// a row and its information file, the status-clear box, the list-name confirmation, the rebuild
// (a good one, and failing ones after which the database keeps its rows), and the row lock of
// client/server use. Message boxes are answered through the message service seam.
#include "BackupWorkerFixture.h"
#include "DataListStoreFixture.h"

#include "controls/xEditBase.h"
#include "core/z5AppInfo.h"
#include "FocusKeys.h"
#include "datamgmt/z5DataSyosaiInfo.h"

#include <QCheckBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using dmtest::kDb;

namespace {

// Turns the recorded boxes into their message texts, in the order shown, so a whole sequence can
// be compared at once or printed when a count is wrong.
QStringList texts(const QList<TMessage2InfoRec>& boxes) {
    QStringList out;
    for (const TMessage2InfoRec& b : boxes) out << MessageText(b);
    return out;
}

// A company data set with its information file, and a row of the list that points at it.
class DataDetailsTest : public bwtest::BackupWorkerFixture {
protected:
    void SetUp() override {
        BackupWorkerFixture::SetUp();
        // AppInfo is a global, so it is saved before the title is changed and put back in
        // TearDown; otherwise the title would leak into later tests.
        savedAppInfo = AppInfo;
        SysDef.APPTEMP = folder(QStringLiteral("apptemp"));
        // The company folder lies under this path. That is why the dialog can show the path as
        // "[ヴェマー財務のデータ]/DATA/0001" and keep the full path for the hint.
        SysDef.APPDATA = tmp.path();
        AppInfo.AppTitle = QStringLiteral("ヴェマー財務");
        SysDef.OPLevel = 1;
        dir = companyWithRows(QStringLiteral("DATA/0001"), 3);
        // A complete, ordinary record that the dialog may edit and rebuild. Tests change single
        // fields of info or row and call prepare() again, so a difference in the result comes from
        // those fields.
        info.Status = mqdsNone;
        info.Code = QStringLiteral("0001");
        info.DataKbn = 1;
        info.CodeKbn = 1;
        info.Shougou = QStringLiteral("デモ商事株式会社");
        info.Kana = QStringLiteral("ﾃﾞﾓｼｮｳｼﾞ");
        info.Nendo = 12;
        info.Kishu = QStringLiteral("2024/04/01");
        info.Kimatu = QStringLiteral("2025/03/31");
        info.Tanto = 7;
        info.BumonKanri = 2;
        info.BumonCnt = 5;
        info.SitenKanri = 1;
        info.SitenCnt = 3;
        info.Siwake = 1234;
        info.VerMajor = 12;
        row.Rec = 1;
        row.Shougou = info.Shougou;
        row.DataListName = QStringLiteral("デモ");
        row.DataPath = dir;
    }
    void TearDown() override {
        box.reset();
        AppInfo = savedAppInfo;
        BackupWorkerFixture::TearDown();
    }

    // Writes info to the information file in the company folder. The dialog is given only that
    // folder, so a change to info has no effect on it until this has run.
    void writeInfo() {
        TDataInfomation d;
        d.WriteIniFile(dir, QString(), info);
    }
    // Writes the information file, hands the row's values to the dialog and fills it through
    // SetPrepar(true), which comes last. An existing box is reused, so references from earlier
    // calls stay good and show the new contents, and a test can put its own subclass into box
    // beforehand.
    TDataSyosaiInfoBox& prepare(bool formEnabled = true, Integer procType = 0) {
        writeInfo();
        if (!box) box = std::make_unique<TDataSyosaiInfoBox>();
        box->SetProcType(procType);
        box->SetDataListRec(&row);
        box->SetDataPath(dir);
        box->SetData_UpdateLock(row.UpdateLock);
        box->SetData_ReadOnly(row.ReadOnly);
        box->SetListName(row.DataListName);
        box->SetFormEnabled(formEnabled);
        box->SetPrepar(true);
        return *box;
    }
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for the
    // children of a dialog that has not been shown, and many tests here never show it.
    static bool shown(QWidget* w) { return !w->isHidden(); }
    // Reads the file afresh instead of looking at info, so it sees what the dialog wrote during a
    // rebuild.
    TMqDataStatus statusOnDisk() {
        TDataInfomation d;
        TDataInfomationRec r;
        d.ReadIniFile(dir, r);
        return r.Status;
    }

    TAppInfoRec savedAppInfo;
    QString dir;
    TDataInfomationRec info;
    // The dialog is given the address of this row, so the row has to outlive it; TearDown resets
    // box while the row still exists.
    TDataListRec row;
    std::unique_ptr<TDataSyosaiInfoBox> box;
};

TEST_F(DataDetailsTest, ShowsTheFactsOfALocalRow) {
    TDataSyosaiInfoBox& b = prepare();
    EXPECT_EQ(b.windowTitle(), QStringLiteral("データの詳細情報"));
    EXPECT_EQ(b.lblStatus->text(), QStringLiteral("－"));
    EXPECT_EQ(b.txtDataPath->toPlainText(), QStringLiteral("[ヴェマー財務のデータ]/DATA/0001"));
    EXPECT_TRUE(ControlHint(b.txtDataPath).startsWith(dir + QStringLiteral("|データの場所です。\r\n\r\n[ヴェマー財務のデータ]は、\"")));
    EXPECT_EQ(b.lblCode->text(), QStringLiteral("0001"));
    EXPECT_EQ(b.lblDataKbn->text(), QStringLiteral("法人"));
    EXPECT_EQ(b.lblName->text(), QStringLiteral("デモ商事株式会社"));
    EXPECT_EQ(b.lblKana->text(), QStringLiteral("ﾃﾞﾓｼｮｳｼﾞ"));
    EXPECT_EQ(b.txtListName->text(), QStringLiteral("デモ"));
    EXPECT_EQ(b.lblNendo->text(), QStringLiteral("12期"));
    // The exact period text is not pinned down; the check is only that two valid dates do not read
    // as missing.
    EXPECT_NE(b.lblKikan->text(), QStringLiteral("設定なし"));
    EXPECT_EQ(b.lblTanto->text(), QStringLiteral("7"));
    EXPECT_EQ(b.lblBumonKanri->text(), QStringLiteral("全科目に5部門設定"));
    EXPECT_EQ(b.lblSitenKanri->text(), QStringLiteral("3支店設定"));
    EXPECT_EQ(b.lblSiwakeKensu->text(), QStringLiteral("1234件"));
    EXPECT_TRUE(b.FormEnabled());
    EXPECT_FALSE(b.txtListName->isReadOnly());
    EXPECT_TRUE(shown(b.btnOK));
    EXPECT_FALSE(shown(b.cboxStatusClear));
    EXPECT_FALSE(shown(b.lblDataSeigenMessage));
    EXPECT_EQ(b.F7->text(), QStringLiteral("F7:再構築"));
    EXPECT_EQ(b.F1->text(), QStringLiteral("F1:"));

    // Missing facts read "設定なし"; the list name falls back to the company name.
    info.Code.clear();
    info.Kana.clear();
    info.Nendo = 0;
    // Kishu stays valid here, so one unreadable date is enough to make the whole period read as
    // missing.
    info.Kimatu = QStringLiteral("not a date");
    info.Tanto = 0;
    info.BumonKanri = 0;
    info.SitenKanri = 0;
    row.DataListName.clear();
    // Fills the same dialog again, so b below refers to the refreshed labels.
    prepare();
    for (QLabel* l : {b.lblCode, b.lblKana, b.lblNendo, b.lblKikan, b.lblTanto, b.lblBumonKanri, b.lblSitenKanri})
        EXPECT_EQ(l->text(), QStringLiteral("設定なし")) << l->objectName().toStdString();
    EXPECT_EQ(b.txtListName->text(), QStringLiteral("デモ商事株式会社"));
    // The value chooses the wording and BumonCnt gives the number: with a count of 5, 2 reads
    // "全科目に5部門設定", 1 reads "損益のみに5部門設定", and 0 reads "設定なし" whatever the count.
    info.BumonKanri = 1;
    prepare();
    EXPECT_EQ(b.lblBumonKanri->text(), QStringLiteral("損益のみに5部門設定"));
}

TEST_F(DataDetailsTest, DataKindsAndTheJournalEntryLockByVersion) {
    // The kind comes from both numbers together. CodeKbn 2 is valid with DataKbn 2 but not with
    // DataKbn 1, so {1, 2} reads "設定なし" just as {0, 0} does.
    struct Kind { Integer dataKbn, codeKbn; const char* name; };
    for (const Kind k : {Kind{1, 1, "法人"}, Kind{2, 1, "個人(一般)"}, Kind{2, 2, "個人(不動産)"}, Kind{3, 1, "医療法人"},
                         Kind{2, 3, "個人(クリニック)"}, Kind{2, 4, "個人(農業)"}, Kind{1, 2, "設定なし"}, Kind{0, 0, "設定なし"}}) {
        SCOPED_TRACE(k.name);
        info.DataKbn = k.dataKbn;
        info.CodeKbn = k.codeKbn;
        TDataSyosaiInfoBox& b = prepare();
        EXPECT_EQ(b.lblDataKbn->text(), QString::fromUtf8(k.name));
        // An unknown kind also disables the list name. QByteArray makes this a comparison of
        // contents; two plain const char pointers would be compared by address.
        EXPECT_EQ(b.txtListName->isEnabled(), QByteArray(k.name) != "設定なし");
    }
    info.DataKbn = info.CodeKbn = 1;
    struct Version { Integer major, minor; bool enabled; };
    // The boundary lies between 11.9 and 12.0: a high minor number does not make up for the lower
    // major one. The update lock is checked in the same loop because it must not depend on the
    // version.
    for (const Version v : {Version{11, 9, false}, Version{12, 0, true}, Version{17, 0, true}}) {
        SCOPED_TRACE(v.major);
        info.VerMajor = v.major;
        info.VerMinor = v.minor;
        TDataSyosaiInfoBox& b = prepare();
        EXPECT_EQ(b.cboxDataReadOnly->isEnabled(), v.enabled);
        EXPECT_EQ(b.lblDataReadOnly->isEnabled(), v.enabled);
        EXPECT_TRUE(b.cboxDataUpdateLock->isEnabled());
    }
}

TEST_F(DataDetailsTest, ReadOnlyRowsOfferNoChangeAndNoRebuild) {
    // formEnabled is what the caller asks for, not what comes out. In the first case it is true,
    // and the dialog still turns itself read-only because the trade name is empty.
    struct Case {
        const char* name;
        QString shougou;
        Integer netDrive, kyoyuLock;
        bool formEnabled;
    };
    // A row without a trade name; a shared row stored on the share, which its caller opens
    // read-only.
    for (const Case& c : {Case{"no trade name", QString(), 0, 0, true},
                          Case{"stored on the share", QStringLiteral("デモ商事株式会社"), 1, 0, false}}) {
        SCOPED_TRACE(c.name);
        row.Shougou = c.shougou;
        row.NetDrive = c.netDrive;
        row.KyoyuLock = c.kyoyuLock;
        TDataSyosaiInfoBox& b = prepare(c.formEnabled);
        EXPECT_FALSE(b.FormEnabled());
        EXPECT_TRUE(b.txtListName->isReadOnly());
        EXPECT_EQ(b.txtListName->focusPolicy(), Qt::NoFocus);
        EXPECT_TRUE(ControlHint(b.txtListName).startsWith(QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。")));
        EXPECT_FALSE(b.cboxDataUpdateLock->isEnabled());
        EXPECT_FALSE(b.cboxDataReadOnly->isEnabled());
        EXPECT_FALSE(shown(b.btnOK));
        EXPECT_EQ(b.F7->text(), QStringLiteral("F7:"));
        // Pressing the key checks more than the caption: with no command on F7 not even the
        // confirmation may appear.
        QTest::keyClick(&b, Qt::Key_F7);
        EXPECT_TRUE(messages.boxes.isEmpty());
    }
    // Shared data taken to this PC may be rebuilt.
    row.Shougou = info.Shougou;
    // NetDrive alone is the read-only case above; with KyoyuLock also 1 the same row gets its
    // rebuild command back.
    row.NetDrive = row.KyoyuLock = 1;
    EXPECT_EQ(prepare().F7->text(), QStringLiteral("F7:再構築"));
}

TEST_F(DataDetailsTest, TheStatusClearBoxIsOfferedToTheHoldingOperatorOrOneWithoutALimit) {
    // offered is the expected StatusClearShow(), and ok is whether the OK button is shown. The two
    // are independent: another operator's mqdsExec is not offered for clearing, yet OK stays,
    // while mqdsLock under the same limit loses both.
    struct Case {
        const char* name;
        TMqDataStatus status;
        Integer opCode;
        Integer seigenNasi;
        bool offered;
        bool ok;
    };
    // Stands for a different operator, so it only has to differ from SysDef.OPCODE.
    const Integer other = 10099;
    for (const Case& c : {Case{"own left-over", mqdsExec, SysDef.OPCODE, 0, true, true},
                          Case{"another's, limited", mqdsExec, other, 0, false, true},
                          Case{"another's lock, limited", mqdsLock, other, 0, false, false},
                          Case{"another's lock, no limit", mqdsLock, other, 1, true, true},
                          Case{"saving, own", mqdsBack, SysDef.OPCODE, 0, true, true},
                          Case{"damaged, no limit", mqdsHason, other, 1, true, false},
                          Case{"free", mqdsNone, 0, 1, false, true}}) {
        SCOPED_TRACE(c.name);
        info.Status = c.status;
        info.OpCode = c.opCode;
        SysDef.DataSeigenNasi = c.seigenNasi;
        TDataSyosaiInfoBox& b = prepare();
        EXPECT_EQ(b.StatusClearShow(), c.offered);
        // Damaged data is the exception: StatusClearShow() is true, but the check box stays hidden
        // and so does OK.
        EXPECT_EQ(shown(b.cboxStatusClear), c.offered && c.status != mqdsHason);
        EXPECT_EQ(shown(b.btnOK), c.ok);
        EXPECT_EQ(b.lblStatus->text(), GetDataStatusName(c.status));
        // This label follows DataSeigenNasi alone, so it also appears for free data where there is
        // nothing to clear.
        EXPECT_EQ(shown(b.lblDataSeigenMessage), c.seigenNasi == 1);
        // While a status waits to be cleared the rest of the form is locked, even though prepare()
        // asked for an enabled form.
        if (c.offered) {
            EXPECT_FALSE(b.FormEnabled());
        }
        // For locked data the details are replaced by dashes, although the information file on
        // disk still holds the real values.
        if (c.status == mqdsLock) {
            EXPECT_EQ(b.lblKana->text(), QStringLiteral("-"));
            EXPECT_EQ(b.lblSiwakeKensu->text(), QStringLiteral("-件"));
        }
    }

    // The holder clears a left-over status.
    info.Status = mqdsExec;
    info.OpCode = SysDef.OPCODE;
    SysDef.DataSeigenNasi = 0;
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    b.cboxStatusClear->setChecked(true);
    b.btnOK->click();
    EXPECT_EQ(b.result(), int(mrOk));
    EXPECT_TRUE(b.StatusClear());
    EXPECT_TRUE(b.isHidden()) << "the dialog is kept for the next use";
}

TEST_F(DataDetailsTest, ABlankListNameAsksForTheCompanyNameAndKeepsTheDialogOpen) {
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    // A half-width, a full-width and another half-width space: the text is not empty, but it has
    // to count as blank.
    b.txtListName->setText(QStringLiteral(" 　 "));
    messages.answers = {mrCancel};
    b.btnOK->click();
    EXPECT_EQ(texts(messages.boxes), QStringList{QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？")});
    // Cancel leaves the typed text untouched, spaces included, and does not close the dialog.
    EXPECT_EQ(b.txtListName->text(), QStringLiteral(" 　 "));
    messages.answers = {mrOk};
    b.btnOK->click();
    // OK fills in the company name but does not accept the dialog: it stays visible with result 0,
    // so the operator can still see or change the name before confirming again.
    EXPECT_EQ(b.txtListName->text(), QStringLiteral("デモ商事株式会社"));
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(b.result(), 0);

    // Then F12, pressed wherever the focus is, answers the choices.
    b.txtListName->setText(QStringLiteral("デモ（新）"));
    b.cboxDataUpdateLock->setChecked(true);
    b.cboxDataReadOnly->setChecked(true);
    // Keyboard focus needs an active window; show() alone would not guarantee that the ASSERT on
    // focusWidget() below holds.
    ASSERT_TRUE(testsupport::showActive(&b));
    b.txtListName->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), b.txtListName);
    // The key goes to the focused edit, not to the dialog, so this also proves that F12 gets from
    // a child widget to the OK action.
    testsupport::keyToFocus(Qt::Key_F12);
    EXPECT_EQ(b.result(), int(mrOk));
    EXPECT_EQ(b.ListName(), QStringLiteral("デモ（新）"));
    EXPECT_EQ(b.Data_UpdateLock(), 1);
    EXPECT_EQ(b.Data_ReadOnly(), 1);
    EXPECT_FALSE(b.StatusClear());
    EXPECT_FALSE(b.SaikotikuZumi());
}

TEST_F(DataDetailsTest, WhileTheInputMethodComposesF7HasNoCommand) {
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    // Non-empty preedit text puts the edit into composition. Japanese input methods use F7
    // themselves for katakana conversion, so the key must not start a rebuild at that moment.
    QInputMethodEvent compose(QStringLiteral("でも"), {});
    QApplication::sendEvent(b.txtListName, &compose);
    EXPECT_EQ(b.F7->text(), QStringLiteral("F7:"));
    QTest::keyClick(&b, Qt::Key_F7);
    EXPECT_TRUE(messages.boxes.isEmpty());
    // This event has a commit string and no preedit text, which ends the composition; the command
    // has to come back without another prepare().
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("デモ"));
    QApplication::sendEvent(b.txtListName, &commit);
    EXPECT_EQ(b.F7->text(), QStringLiteral("F7:再構築"));
}

TEST_F(DataDetailsTest, ARebuildKeepsTheRowsAndClearsTheStatus) {
    // A left-over status of the same operator does not block the rebuild, and it gives the later
    // check for mqdsNone on disk something to prove.
    info.Status = mqdsExec;
    info.OpCode = SysDef.OPCODE;
    const QString before = rowsOf(dir + kDb);
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    // Declining comes first. Its box is cleared afterwards, so the count of 2 below covers just
    // the question and the result of the second try.
    messages.answers = {mrCancel};
    QTest::keyClick(&b, Qt::Key_F7);
    EXPECT_FALSE(b.SaikotikuZumi()) << "declined";
    messages.boxes.clear();

    messages.answers = {mrOk};
    QTest::keyClick(&b, Qt::Key_F7);
    ASSERT_EQ(messages.boxes.size(), 2) << texts(messages.boxes).join('\n').toStdString();
    EXPECT_TRUE(MessageText(messages.boxes[0]).startsWith(QStringLiteral("データの再構築を行いますか？\r注意１）")));
    // The second note belongs to damaged data; the failed-rebuild test below checks that it
    // appears there.
    EXPECT_FALSE(MessageText(messages.boxes[0]).contains(QStringLiteral("注意２）")));
    EXPECT_EQ(MessageText(messages.boxes[1]), QStringLiteral("データの再構築は適正に行われました。"));
    EXPECT_TRUE(b.SaikotikuZumi());
    EXPECT_TRUE(b.isVisible());
    EXPECT_EQ(rowsOf(dir + kDb), before);
    EXPECT_EQ(statusOnDisk(), mqdsNone);
    EXPECT_EQ(b.lblStatus->text(), GetDataStatusName(mqdsNone)) << "shown again";
    // Only the database and its information file may remain. A leftover work copy here or in
    // APPTEMP would fail one of these two checks.
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("vmacc2.fdb"), QStringLiteral("vmacc2.ini")}));
    EXPECT_EQ(filesIn(SysDef.APPTEMP), QStringList{});
}

// Stands in a worker that damages the database and then fails without an exception.
class FailingRebuildBox : public TDataSyosaiInfoBox {
public:
    // Called in place of the real worker, so it has to be set before F7 is pressed.
    std::function<void()> damage;

protected:
    // The base class is not called and the worker object is ignored. Returning false takes the
    // dialog down its failure path with the damage already done.
    bool RunRebuildWorker(TBackupRestoreThread&) override {
        damage();
        return false;
    }
};

TEST_F(DataDetailsTest, AFailedRebuildPutsTheOldDatabaseBack) {
    const QString before = rowsOf(dir + kDb);
    auto failing = std::make_unique<FailingRebuildBox>();
    // The delete hits the live database in the middle of the rebuild, so the rows can match before
    // again only if the dialog puts its earlier copy back.
    failing->damage = [&] { execOn(dir + kDb, QStringLiteral("DELETE FROM TAXMST")); };
    // Has to happen before prepare(), which creates an ordinary dialog only when box is empty.
    box = std::move(failing);
    // With mqdsHason the question gains its second note, and the status has to survive the
    // failure: a good rebuild would have reset it to mqdsNone.
    info.Status = mqdsHason;
    SysDef.DataSeigenNasi = 1;
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    messages.answers = {mrOk};
    QTest::keyClick(&b, Qt::Key_F7);
    ASSERT_EQ(messages.boxes.size(), 2);
    EXPECT_TRUE(MessageText(messages.boxes[0]).contains(QStringLiteral("注意２）破損データの場合は")));
    EXPECT_EQ(MessageText(messages.boxes[1]), QStringLiteral("データ再構築の処理に失敗しました。"));
    EXPECT_FALSE(b.SaikotikuZumi());
    EXPECT_EQ(rowsOf(dir + kDb), before);
    EXPECT_EQ(statusOnDisk(), mqdsHason) << "the status is left as it was";
    EXPECT_EQ(filesIn(dir), (QStringList{QStringLiteral("vmacc2.fdb"), QStringLiteral("vmacc2.ini")}));
}

TEST_F(DataDetailsTest, ARealWorkerFailureAndAFailedCopyLeaveTheDatabase) {
    const QString before = rowsOf(dir + kDb);
    TDataSyosaiInfoBox& b = prepare();
    b.show();
    // The backup cannot be written: the work folder is a file.
    const QString blocked = folder(QStringLiteral("x")) + QStringLiteral("/blocked");
    writeFile(blocked, "not a folder");
    SysDef.APPTEMP = blocked;
    messages.answers = {mrOk};
    QTest::keyClick(&b, Qt::Key_F7);
    // The lower bound, the look at the last box and the prefix match leave room for further
    // messages and for details after the fixed text; only the closing failure message is pinned
    // down.
    ASSERT_GE(messages.boxes.size(), 2);
    EXPECT_TRUE(MessageText(messages.boxes.last()).startsWith(QStringLiteral("データ再構築の処理に失敗しました。")));
    EXPECT_FALSE(b.SaikotikuZumi());
    EXPECT_EQ(rowsOf(dir + kDb), before);
    EXPECT_FALSE(filesIn(dir).contains(QStringLiteral("vmacc2.fd_"))) << "the copy went once it was put back";

    // In the shared list the copy goes to the work folder first; when it cannot be made nothing
    // else happens.
    messages.boxes.clear();
    info.KyoyuStatus = mqksNone;
    // Procedure type 1 selects the shared list. It is the same dialog object as b, and APPTEMP
    // still points at the blocked path, so this time the copy made before the rebuild is what
    // fails.
    TDataSyosaiInfoBox& shared = prepare(true, 1);
    ASSERT_EQ(shared.F7->text(), QStringLiteral("F7:再構築"));
    messages.answers = {mrOk};
    QTest::keyClick(&shared, Qt::Key_F7);
    ASSERT_GE(messages.boxes.size(), 2);
    // The message differs from the one for a failed worker, which shows that the run stopped at
    // the copy.
    EXPECT_EQ(MessageText(messages.boxes.last()), QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。"));
    EXPECT_EQ(rowsOf(dir + kDb), before);
}

// The row lock of client/server use, on the definition database.
class DataDetailsLockTest : public dltest::DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        // The dialog writes row locks only in client/server use; the end of the test switches to
        // mqatSA to check the opposite.
        AppType = mqatCS;
        addArea(5, area(5), QStringLiteral("デモ"));
        // Same REC and same folder but group 3. Its lock has to stay 0 throughout, which catches
        // an update that selects by REC and forgets the group.
        addRow(QStringLiteral("DATALIST"), {{"REC", 5}, {"GROUPID", 3}, {"PASNAME", area(5)}});
        // The same REC once more in DATALIST_EX at place 2, so that locking by place can be told
        // apart from locking in the main table.
        addArea(5, area(5), QStringLiteral("デモ"), {{"DATAPLACEREC", 2}}, QStringLiteral("DATALIST_EX"));
        row.Rec = 5;
    }
    // Lists the locks of both tables as text, such as "L|3|0" for an unlocked DATALIST row of
    // group 3. The constant letter names the table, and the sort fixes the order so whole lists
    // can be compared.
    QStringList locks() {
        return rows(QStringLiteral("SELECT 'L', GROUPID, DATALOCK FROM DATALIST UNION ALL "
                                   "SELECT 'X', GROUPID, DATALOCK FROM DATALIST_EX ORDER BY 1, 2"));
    }
    TDataListRec row;
};

TEST_F(DataDetailsLockTest, TheLockNamesTheOperatorInTheListsOwnTableAndPlace) {
    // Only the row and the place are set. SetDataListLock needs neither an information file nor
    // SetPrepar, so the dialog is not filled.
    TDataSyosaiInfoBox b;
    b.SetDataListRec(&row);
    const QString g = QString::number(dltest::kGroup);
    struct Case { Integer place; QStringList locked; };
    // Place 0 means DATALIST and place 2 means DATALIST_EX. In each case exactly one of the three
    // rows goes to 10 and the other two stay 0.
    for (const Case& c : {Case{0, {"L|3|0", "L|" + g + "|10", "X|" + g + "|0"}},
                          Case{2, {"L|3|0", "L|" + g + "|0", "X|" + g + "|10"}}}) {
        SCOPED_TRACE(c.place);
        b.SetDataPlaceRec(c.place);
        b.SetDataListLock(true);
        EXPECT_EQ(locks(), c.locked);
        // The lock has to be finished with its transaction at once; one left open would keep other
        // connections from seeing the lock.
        EXPECT_FALSE(dm->IBTransactionDEF.Active());
        b.SetDataListLock(false);
        EXPECT_EQ(locks(), (QStringList{"L|3|0", "L|" + g + "|0", "X|" + g + "|0"}));
    }
    // A row already locked by someone, and stand-alone use, write nothing.
    b.SetDataPlaceRec(0);
    // Only the row in memory says it is locked; the database still holds 0. A write despite this
    // would therefore show up as 10.
    row.DataLock = 12;
    b.SetDataListLock(true);
    // Set back to 0 so that the stand-alone application type is the only reason left for writing
    // nothing.
    row.DataLock = 0;
    AppType = mqatSA;
    b.SetDataListLock(true);
    // One look covers both attempts, since no unlock ran between them that could have hidden a
    // write by the first.
    EXPECT_EQ(locks(), (QStringList{"L|3|0", "L|" + g + "|0", "X|" + g + "|0"}));
}

} // namespace
