// The base dialog form without databases: the show check and the refusal path, keys, hints,
// placement, right clicks, and the small services that need no data.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "../core/CoreTestServices.h"
#include "BsdiTestSupport.h"
#include "controls/SDI.h"
#include "controls/VemmerDateEdit.h"
#include "controls/z5IMEstartEnd.h"
#include "core/DataModule.h"
#include "core/uAccServices.h"

using bsditest::SampleDialog;

namespace {

// Exercises the base dialog form with a replaced environment: global settings start from their
// defaults, the menu is played by a hook and message boxes are recorded instead of shown. The
// tests follow a form from the show check, through a refusal and its delayed close, to keys,
// hints, placement and mouse clicks on shown dialogs, and then call the small services directly.
// The fixture puts back SysDef, the menu query hook, the work area and the main form; a test that
// changes any other global restores it itself.
class SDI : public ::testing::Test {
protected:
    void SetUp() override {
        savedSysDef = SysDef;
        SysDef = TSystemDef{};
        savedHook = pub_fnMenuQuery;
        pub_fnMenuQuery = nullptr;
    }
    void TearDown() override {
        pub_fnMenuQuery = savedHook;
        SysDef = savedSysDef;
        SetWorkAreaProvider(nullptr);
        SetMainForm(nullptr);
    }
    TSystemDef savedSysDef;
    TMenuQueryFunc savedHook;
    // Each test gets a new recorder, so `boxes` starts empty and its size counts the messages of
    // that test.
    coretest::MessageRecorder messages;
};

// A dialog that keeps no history and no size, so it needs no database.
SampleDialog* plainDialog(TFormBorderStyle border) {
    auto* d = new SampleDialog(border);
    d->HistAdd = d->FormSize = false;
    // The tests own the dialog, mostly through a unique_ptr, so a close must not free it.
    d->ManualFree = true;
    return d;
}

TEST_F(SDI, DialogWithoutInitFlgIsRefusedAndClosedByTheDataModulesTimer) {
    TDM dm;
    // The timer knows a handle, not a form; this hook is how its tick reaches the dialog. It is
    // process-wide, so the old one is put back at the end.
    const TWindowCloseFunc oldHook = SetWindowCloseHook(CloseDialogOfHandle);
    QPointer<SampleDialog> dlg = new SampleDialog(bsSizeable, /*init*/ false);
    // Taken now, because the refusal ends with the form being freed.
    const qintptr handle = dlg->Handle();
    EXPECT_EQ(-1, dlg->fnShowDisplayCheck(istShowModal));
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_EQ(QStringLiteral("サンプル画面の初期化に失敗しました。\r処理を終了します。"),
              messages.boxes[0].Caption[0].Text);
    EXPECT_EQ(QStringLiteral("エラー"), messages.boxes[0].Title);
    // The refusal parks the form's handle in the timer's Tag, and the close sets it back to 0.
    EXPECT_EQ(handle, dm.TimerFormClose.Tag);
    EXPECT_TRUE(dm.TimerFormClose.Enabled());
    EXPECT_EQ(100, dm.TimerFormClose.Interval());
    // Not at once: the caller's show returns first.
    QApplication::processEvents();
    EXPECT_FALSE(dlg.isNull());
    EXPECT_EQ(0, dlg->closes);
    // Closing frees the form (ManualFree is off).
    EXPECT_TRUE(bsditest::processUntil([&] { return dlg.isNull(); }));
    EXPECT_EQ(0, dm.TimerFormClose.Tag);
    SetWindowCloseHook(oldHook);
}

TEST_F(SDI, CloseTimerIgnoresAHandleThatIsNoLiveDialog) {
    auto* other = new QWidget;
    // The number is kept apart from the widget, so that it can be used again after the window is
    // gone.
    const qintptr otherHandle = WindowHandleOf(other);
    other->show();
    CloseDialogOfHandle(otherHandle); // a window that is no dialog stays
    EXPECT_TRUE(other->isVisible());
    delete other;
    CloseDialogOfHandle(otherHandle); // a handle whose window is gone: nothing happens
    CloseDialogOfHandle(0);
}

TEST_F(SDI, WithoutADataModuleTheFormClosesItselfAfterARefusal) {
    // This path depends on there being no module; a TDM left over from another test would close
    // the form by its timer instead.
    ASSERT_EQ(nullptr, DM);
    auto* dlg = new SampleDialog(bsDialog);
    dlg->CreateCancelFlg = true;
    // The form must outlive its own close so that `closes` can be read, hence the delete at the
    // end.
    dlg->ManualFree = true;
    EXPECT_EQ(-1, dlg->fnShowDisplayCheck(istShow));
    EXPECT_TRUE(messages.boxes.isEmpty()); // a cancelled creation says nothing
    // The close comes later from the event loop, not from within the check.
    EXPECT_TRUE(bsditest::processUntil([&] { return dlg->closes == 1; }));
    delete dlg;
}

TEST_F(SDI, ModalShowIsRefusedWhileTheMenuReportsOtherProcesses) {
    QList<Integer> codes;
    // Code 10 asks how many other processes are open; the answer 1 is what blocks the modal show.
    pub_fnMenuQuery = [&](Integer code, const QString&) {
        codes.append(code);
        return code == 10 ? 1 : 0;
    };
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    EXPECT_EQ(-1, dlg->fnShowDisplayCheck(istShowModal));
    ASSERT_EQ(1, messages.boxes.size());
    EXPECT_EQ(QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
              messages.boxes[0].Caption[0].Text);
    // A modeless start is never refused for open processes, nor a dialog that may multi-show.
    EXPECT_EQ(1, dlg->fnShowDisplayCheck(istShow));
    dlg->MultiShow = true;
    EXPECT_EQ(1, dlg->fnShowDisplayCheck(istShowModal));
    // Still the one box from the refusal: the two permitted shows added none.
    EXPECT_EQ(1, messages.boxes.size());
    // Without a hook nothing is open.
    pub_fnMenuQuery = nullptr;
    dlg->MultiShow = false;
    EXPECT_EQ(1, dlg->fnShowDisplayCheck(istShowModal));
}

TEST_F(SDI, ShowingAsksTheMenuHostToMinimiseOnlyWhenNothingElseIsOpen) {
    for (Integer others : {0, 2}) {
        QList<Integer> codes;
        // Plays the menu host: 10 returns the number of open processes and 11, asked with the
        // menu's name, its window state. Other codes get 0.
        pub_fnMenuQuery = [&](Integer code, const QString& text) {
            codes.append(code);
            if (code == 11) {
                EXPECT_EQ(QStringLiteral("TevalonMenu"), text);
            }
            return code == 10 ? others : code == 11 ? Integer(wsMaximized) : 0;
        };
        std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
        dlg->MenuMin = true;
        dlg->show();
        if (others == 0) {
            // With nothing else open the order is count, window state, then 4. The state has to be
            // asked before the menu is minimised, or the maximised state would be lost.
            EXPECT_EQ((QList<Integer>{10, 11, 4}), codes);
            EXPECT_EQ(wsMaximized, SysDef.ZenkaiMenuWinState);
            EXPECT_TRUE(dlg->MenuMin);
        } else {
            // A count of 2 ends the questions after the first one and switches MenuMin off.
            EXPECT_EQ(QList<Integer>{10}, codes);
            EXPECT_FALSE(dlg->MenuMin);
            // The first pass left wsMaximized in this global, so wsNormal also shows that the
            // state does not linger for the next dialog.
            EXPECT_EQ(wsNormal, SysDef.ZenkaiMenuWinState);
        }
    }
}

TEST_F(SDI, ActivationPassesTheZoomSettingsToTheZoomHook) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsSizeable));
    // The handlers are called directly here, without showing the form.
    dlg->FormActivate(dlg.get()); // no hook: nothing happens
    QList<std::pair<bool, Integer>> calls;
    pub_pcFormZoom = [&](bool zoom, Integer rank) { calls.append({zoom, rank}); };
    dlg->Zoom = true;
    dlg->ZoomRank = 2;
    dlg->FormActivate(dlg.get());
    // The lambda refers to the local `calls`, which is destroyed before `dlg`, and the fixture
    // does not reset this hook.
    pub_pcFormZoom = nullptr;
    EXPECT_EQ((QList<std::pair<bool, Integer>>{{true, 2}}), calls);
    dlg->FormDeactivate(dlg.get());
    EXPECT_TRUE(dlg->DeactivateFlg);
}

// One row of the key table: the form and key to try, and what must come of it.
struct KeyCase {
    const char* name;
    TFormBorderStyle border;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    bool okEnabled;
    bool closes;
    int clicks;
    // The expected LastKey(). 999 marks a key the form ignores, for which LastKey() must still be
    // 0.
    Word lastKey;
};

TEST_F(SDI, KeyTable) {
    // The border decides what a key means: F12 presses OK on a bsDialog form but closes a
    // bsSizeable one, and Esc closes the first but not the second. With OK disabled F12 does
    // nothing except appear in LastKey(), and with Shift or Ctrl held neither key counts.
    const KeyCase cases[] = {
        {"F12 presses OK", bsDialog, Qt::Key_F12, Qt::NoModifier, true, false, 1, 0},
        {"F12 with OK disabled", bsDialog, Qt::Key_F12, Qt::NoModifier, false, false, 0, 123},
        {"Esc closes a dialog", bsDialog, Qt::Key_Escape, Qt::NoModifier, true, true, 0, 27},
        {"Shift+Esc ignored", bsDialog, Qt::Key_Escape, Qt::ShiftModifier, true, false, 0, 999},
        {"Ctrl+F12 ignored", bsDialog, Qt::Key_F12, Qt::ControlModifier, true, false, 0, 999},
        {"Esc on a sizeable form", bsSizeable, Qt::Key_Escape, Qt::NoModifier, true, false, 0, 27},
        {"F12 closes a sizeable form", bsSizeable, Qt::Key_F12, Qt::NoModifier, true, true, 0, 123},
        {"F1 passes", bsDialog, Qt::Key_F1, Qt::NoModifier, true, false, 0, 112},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new dialog for each row, since clicks, closes and the last key would add up otherwise.
        std::unique_ptr<SampleDialog> dlg(plainDialog(c.border));
        dlg->ok->setEnabled(c.okEnabled);
        dlg->show();
        dlg->edit->setFocus();
        QTest::keyClick(dlg->edit, c.key, c.mods);
        EXPECT_EQ(c.clicks, dlg->okClicks);
        EXPECT_EQ(c.closes, !dlg->isVisible());
        // Counted as well as seen, so that a form closed twice by one key would fail.
        EXPECT_EQ(c.closes ? 1 : 0, dlg->closes);
        if (c.lastKey != 999) EXPECT_EQ(c.lastKey, dlg->LastKey());
        else EXPECT_EQ(0, dlg->LastKey());
    }
}

// A key pressed in another window (a list that dropped down from the form, a window over it
// that closes on the press) is released at the form's focused widget: not the form's key.
TEST_F(SDI, AKeyPressedInAnotherWindowIsNotTheFormsOnItsRelease) {
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_F12}) {
        SCOPED_TRACE(key);
        // Esc closes the form at the end of its pass, so each key needs its own.
        std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
        QWidget other;
        auto* otherEdit = new QLineEdit(&other);
        dlg->show();
        other.show();
        QTest::keyPress(otherEdit, key);
        // The form gets the release without having seen the press, which must not be enough to act
        // on.
        QTest::keyRelease(dlg->edit, key);
        EXPECT_TRUE(dlg->isVisible());
        EXPECT_EQ(0, dlg->okClicks);
        // The next key that comes to the form whole is the form's again.
        QTest::keyClick(dlg->edit, key);
        EXPECT_EQ(key == Qt::Key_F12 ? 1 : 0, dlg->okClicks);
        EXPECT_EQ(key == Qt::Key_Escape, !dlg->isVisible());
    }
}

TEST_F(SDI, HintAreaShowsTheLongFormOfTheFocusedControlsHint) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    dlg->hint->setText(QStringLiteral("前の説明"));
    // Only the first bar splits, so "|続き" stays in the shown text; a hint without a bar is shown
    // whole. The first row has an empty hint and relies on the text set just above staying in
    // place.
    struct { QString hint; QString shown; } cases[] = {
        {QString(), QStringLiteral("前の説明")},
        {QStringLiteral("コード|データのコードを入力します。|続き"),
         QStringLiteral("データのコードを入力します。|続き")},
        {QStringLiteral("区切りのない説明"), QStringLiteral("区切りのない説明")},
    };
    for (const auto& c : cases) {
        SetControlHint(dlg->edit, c.hint);
        dlg->SetHint(dlg->edit, dlg->hint);
        EXPECT_EQ(c.shown, dlg->hint->text());
    }
    // A grid's site shows its grid's hint.
    auto* grid = new TcxGrid(dlg.get());
    SetControlHint(grid, QStringLiteral("一覧|データの一覧です。"));
    // Focus in a grid lies on the view's viewport, so the hint has to be looked up from there to
    // the grid.
    dlg->SetHint(grid->View()->viewport(), dlg->hint);
    EXPECT_EQ(QStringLiteral("データの一覧です。"), dlg->hint->text());
}

TEST_F(SDI, FocusChangeClearsTheCompositionFlagAndShowsTheHint) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    SetControlHint(dlg->edit, QStringLiteral("短|長い説明"));
    // Set by hand, as if a composition had been left unfinished when the focus moved.
    dlg->ImeOnFlg = true;
    dlg->edit->setFocus();
    dlg->HandleFocusChangedMessage();
    EXPECT_FALSE(dlg->ImeOnFlg);
    EXPECT_EQ(QStringLiteral("長い説明"), dlg->hint->text());
}

TEST_F(SDI, PlacementAgainstAFixedWorkArea) {
    SetWorkAreaProvider([] { return QRect(0, 0, 1000, 700); });
    QWidget main;
    main.setGeometry(100, 50, 800, 600);
    // The main form has to be visible, or the dialog is centred on the screen instead, as the last
    // step shows.
    main.show();
    SetMainForm(&main);
    SysDef.FlameHeight = 4;
    SysDef.TittleHeight = 20;
    SysDef.MenuBarHeight = 10;
    SysDef.ControlBarHeight = 30;
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    dlg->resize(400, 300);

    // The four numbers are an area inside the main form's client region: x, y, width, height.
    dlg->SetDaialogShowPlace(10, 20, 600, 400, dsCenter);
    // Across: frame 4, area 10, and (600 - 400) / 2 = 100 to centre. Down: frame 4, title 20, menu
    // bar 10, control bar 30, area 20, and (400 - 300) / 2 = 50.
    EXPECT_EQ(QPoint(main.x() + 4 + 10 + 100, main.y() + 4 + 20 + 10 + 30 + 20 + 50), dlg->pos());
    EXPECT_EQ(poDesigned, dlg->Position);

    // Off the right edge: moved left until its right edge touches the work area's.
    dlg->SetDaialogShowPlace(700, 0, 400, 300, dsCenter);
    EXPECT_EQ(1000 - 400, dlg->x());

    // Shown again and already inside the work area: the place stays.
    dlg->FirstTimeFlg = false;
    dlg->move(150, 120);
    dlg->SetDaialogShowPlace(0, 0, 0, 0, dsOwnerCenter);
    EXPECT_EQ(QPoint(150, 120), dlg->pos());

    dlg->FirstTimeFlg = true;
    dlg->SetDaialogShowPlace(0, 0, 0, 0, dsOwnerCenter);
    // 200 to the right and 150 down from the main form's corner; the area of zeros plays no part
    // in this mode.
    EXPECT_EQ(QPoint(main.x() + (main.width() - 400) / 2, main.y() + (main.height() - 300) / 2),
              dlg->pos());

    // Without a visible main form the form is centred on the screen when it shows.
    main.hide();
    dlg->SetDaialogShowPlace(0, 0, 0, 0, dsCenter);
    // The call merely records the wish; the form moves at show, to (1000 - 400) / 2 = 300 and (700
    // - 300) / 2 = 200.
    EXPECT_EQ(poScreenCenter, dlg->Position);
    dlg->show();
    EXPECT_EQ(QPoint(300, 200), dlg->pos());
}

TEST_F(SDI, RightClicksAreDroppedOnlyOnTheFormsOwnWidgets) {
    // Counts the presses that reach the widget, apart by button, so a dropped click shows as an
    // unchanged count.
    struct Probe : QWidget {
        using QWidget::QWidget;
        int right = 0, left = 0;
        void mousePressEvent(QMouseEvent* e) override {
            (e->button() == Qt::RightButton ? right : left)++;
        }
    };
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    auto* own = new Probe(dlg.get());
    own->setGeometry(250, 20, 50, 50);
    // A window of its own, not a child of the dialog: its right clicks must pass although the
    // dialog is open.
    Probe other;
    other.resize(50, 50);
    dlg->show();
    other.show();
    QTest::mouseClick(own, Qt::RightButton);
    QTest::mouseClick(own, Qt::LeftButton);
    QTest::mouseClick(&other, Qt::RightButton);
    EXPECT_EQ(0, own->right);
    EXPECT_EQ(1, own->left);
    EXPECT_EQ(1, other.right);
    // Takes effect at once on a form that is already shown.
    dlg->MouseRButtonEnable = true;
    QTest::mouseClick(own, Qt::RightButton);
    EXPECT_EQ(1, own->right);
}

TEST_F(SDI, OwnerHandleAndTitle) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    EXPECT_EQ(0, dlg->ParentHandle()); // the form is not its own owner
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("データ選択"));
    // Setting the handle of a live window also makes it the form's parent and takes over its
    // title.
    dlg->SetParentHandle(WindowHandleOf(&owner));
    EXPECT_EQ(QStringLiteral("データ選択"), dlg->ParentTitle);
    EXPECT_EQ(&owner, dlg->parentWidget());
    dlg->SetParentHandle(0x7fff0000); // no window of the program
    // An unknown handle is kept as given, but the former owner's title is cleared.
    EXPECT_EQ(qintptr(0x7fff0000), dlg->ParentHandle());
    EXPECT_TRUE(dlg->ParentTitle.isEmpty());
    // `owner` is declared after `dlg` and so destroyed first. As the parent it would delete the
    // dialog, which the unique_ptr would then delete again.
    dlg->setParent(nullptr);
}

TEST_F(SDI, CompositionSetsTheFlagOfEveryOpenDialog) {
    // The dialogs' flags follow composition events through this hook, so it is installed before
    // any event is sent.
    InstallIMEStartEndHook();
    std::unique_ptr<SampleDialog> a(plainDialog(bsDialog)), b(plainDialog(bsDialog));
    a->show();
    b->show();
    QInputMethodEvent preedit(QStringLiteral("かな"), {});
    // A non-empty preedit text starts a composition. The event goes to the first dialog's edit
    // alone, yet both flags must follow.
    QApplication::sendEvent(a->edit, &preedit);
    EXPECT_TRUE(a->ImeOnFlg);
    EXPECT_TRUE(b->ImeOnFlg);
    // An event with a commit string and no preedit text ends the composition.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("仮名"));
    QApplication::sendEvent(a->edit, &commit);
    EXPECT_FALSE(a->ImeOnFlg);
    EXPECT_FALSE(b->ImeOnFlg);
    // Destroying a dialog takes its listener away.
    const int before = IMEStartEndNotifyCount();
    b.reset();
    EXPECT_EQ(before - 1, IMEStartEndNotifyCount());
}

TEST_F(SDI, KeyFilterRunningNumberAndConversionModeTables) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    // `buff` is the text already in the field and 0 means the key is refused. In mode 3 a second
    // point is refused after "1.5" but allowed after "15". Mode 1 takes no minus but lets the
    // backspace through, and mode 0 accepts a letter.
    struct { Integer mode; char key; const char* buff; char out; } keys[] = {
        {1, '5', "", '5'}, {1, '-', "", 0},   {1, '\b', "", '\b'}, {2, '-', "", '-'},
        {2, '.', "", 0},   {3, '.', "1.5", 0}, {3, '-', "1.5", '-'}, {3, '.', "15", '.'},
        {4, '/', "", '/'}, {4, 'a', "", 0},   {0, 'a', "", 'a'},   {9, '\r', "", '\r'},
    };
    for (const auto& k : keys)
        EXPECT_EQ(QChar(k.out), dlg->fnKeyRestrict(k.mode, QChar(k.key), QString::fromLatin1(k.buff)))
            << k.mode << " " << k.key;
    // Codes 11 and 47 give the code less 10, so 1 and 37; 99 has a number of its own, 38. The
    // neighbours 10 and 48 give 0.
    const std::pair<Integer, Integer> fin[] = {{10, 0}, {11, 1}, {47, 37}, {48, 0}, {99, 38}, {0, 0}};
    for (auto [code, no] : fin) EXPECT_EQ(no, dlg->fnGetFinNo(code)) << code;
    // -1 means that the mode has no conversion setting; 0 is a real setting.
    const std::pair<TImeMode, Integer> ime[] = {{imDisable, 0}, {imSAlpha, 0}, {imAlpha, 9},
                                                {imHira, 9},    {imSKata, 3},  {imKata, 11},
                                                {imClose, -1},  {imOpen, -1},  {imChinese, -1}};
    for (auto [mode, conv] : ime) EXPECT_EQ(conv, ImeConversionMode(mode)) << int(mode);
}

TEST_F(SDI, TextAtTheCaret) {
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    // `selStart` of -1 means no selection, and then `caret` applies. `maxLength` 0 means no limit.
    struct Case {
        const char* name;
        QString text;
        int selStart, selLen, caret, maxLength;
        QString add, result;
    } cases[] = {
        {"empty edit", QString(), -1, 0, 0, 10, QStringLiteral("追加 "), QStringLiteral("追加 ")},
        {"at the caret", QStringLiteral("abcdef"), -1, 0, 3, 0, QStringLiteral("XY"),
         QStringLiteral("abcXYdef")},
        {"selection only", QStringLiteral("ab-ab-ab"), 3, 2, 0, 0, QStringLiteral("Z"),
         QStringLiteral("ab-Z-ab")},
        {"cut to the limit", QStringLiteral("abcdef"), -1, 0, 6, 8, QStringLiteral("ghij"),
         QStringLiteral("abcdefgh")},
        {"surrogate pair counts one", QStringLiteral("𠮷野"), -1, 0, 3, 3, QStringLiteral("家族"),
         QStringLiteral("𠮷野家")},
        {"trimmed", QStringLiteral("ab"), -1, 0, 2, 0, QStringLiteral("　"), QStringLiteral("ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is passed as a dynamic property; the edit's own maximum is not set, so setText
        // does not cut the text.
        dlg->edit->setProperty("MaxLength", c.maxLength);
        dlg->edit->setText(c.text);
        if (c.selStart >= 0) dlg->edit->setSelection(c.selStart, c.selLen);
        else dlg->edit->setCursorPosition(c.caret);
        EXPECT_EQ(c.result, dlg->CaretPosAddText(dlg->edit, c.add));
    }
    // A control that is no edit gives an empty text.
    EXPECT_TRUE(dlg->CaretPosAddText(dlg->ok, QStringLiteral("x")).isEmpty());
}

TEST_F(SDI, AuditedDateWarnings) {
    TDM dm;
    TACCINF savedAcc = AccInf;
    // Locks the dates up to and including the audit date, so 1 May is locked and 1 July is open.
    AccInf.KANSA_LOCK = 1;
    AccInf.KANSA_DATE = QDateToDateTime(QDate(2024, 6, 30));
    AccInf.KANSA_FIXDATE = QDateToDateTime(QDate(2024, 6, 30));
    std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
    const TDateTime locked = QDateToDateTime(QDate(2024, 5, 1));
    const TDateTime open = QDateToDateTime(QDate(2024, 7, 1));
    // The last argument asks for a message. An open date gives 0 and no box even so; with 0 a
    // locked date is still reported, but silently.
    EXPECT_EQ(0, dlg->IsKansaZumiHizuke(0, open, 0, 1));
    EXPECT_EQ(1, dlg->IsKansaZumiHizuke(0, locked, 0, 0));
    EXPECT_TRUE(messages.boxes.isEmpty());
    // The type picks the wording for the refused action; type 3 speaks of the entry and names no
    // date.
    const std::pair<Integer, const char*> texts[] = {
        {0, "2024/06/30以前の日付は監査処理が終了しているため、入力が禁止されています。"},
        {3, "この仕訳は監査処理が終了しているため、削除取消は禁止されています。"},
        {6, "2024/06/30以前の日付は監査処理が終了しているため、作成が禁止されています。"},
    };
    for (auto [type, text] : texts) {
        EXPECT_EQ(1, dlg->IsKansaZumiHizuke(type, locked, 0, 1));
        EXPECT_EQ(QString::fromUtf8(text), messages.boxes.last().Caption[0].Text);
        EXPECT_EQ(QStringLiteral("警告"), messages.boxes.last().Title);
    }
    const qsizetype shown = messages.boxes.size();
    // A type without a text still reports the date as locked, it just shows nothing.
    EXPECT_EQ(1, dlg->IsKansaZumiHizuke(7, locked, 0, 1));
    EXPECT_EQ(shown, messages.boxes.size());
    // The fixture does not restore AccInf.
    AccInf = savedAcc;
}

} // namespace

// The masked date field as the base form sets it up: the applications of product kinds 1 and 2
// enter a centred month and day within the fiscal year; the operator's journal-date focus and
// era setting apply to every kind.
TEST_F(SDI, MaskedDateFieldsBySystemKindAndEraSetting) {
    // ProductKind and AccInf are not covered by the fixture, so they are saved here and put back
    // at the end.
    const Byte savedKind = ProductKind;
    const TACCINF savedAcc = AccInf;
    AccInf.KISHU = EncodeDate(2024, 4, 1);
    AccInf.KIMATU = EncodeDate(2025, 3, 31);
    struct Case {
        Byte kind;
        TMqSwkHizukeFocus focus;
        int era;
        int style, startPart;
        bool centred;
        TDateTime minDate, maxDate;
        const char* text;
    };
    // Date 0 stands for a field without a limit.
    const TDateTime none = 0;
    // Kinds 1 and 2 start on the first day of the fiscal year, "04/01", with the year as limits.
    // The others show year, month and day; without the era setting they stay empty and unlimited,
    // and with it they start at "06/04/01", 2024 being year 6 of the era.
    const Case cases[] = {
        {0, mqsfYY, 0, TVemmerDateEdit::ymd, TVemmerDateEdit::spYear, false, none, none, "//"},
        {0, mqsfDD, 1, TVemmerDateEdit::ymd, TVemmerDateEdit::spDay, false, AccInf.KISHU, AccInf.KIMATU, "06/04/01"},
        {1, mqsfYY, 0, TVemmerDateEdit::md, TVemmerDateEdit::spMonth, true, AccInf.KISHU, AccInf.KIMATU, "04/01"},
        {2, mqsfDD, 1, TVemmerDateEdit::md, TVemmerDateEdit::spDay, true, AccInf.KISHU, AccInf.KIMATU, "04/01"},
        {2, mqsfMM, 0, TVemmerDateEdit::md, TVemmerDateEdit::spMonth, true, AccInf.KISHU, AccInf.KIMATU, "04/01"},
        {3, mqsfMM, 0, TVemmerDateEdit::ymd, TVemmerDateEdit::spMonth, false, none, none, "//"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << int(c.kind) << " focus " << int(c.focus) << " era " << c.era);
        ProductKind = c.kind;
        SysDef.SwkHizukeFocus = c.focus;
        SysDef.NengoSwitch = c.era;
        std::unique_ptr<SampleDialog> dlg(plainDialog(bsDialog));
        // The set-up works on the fields it finds in the form, so the field is created as its
        // child first.
        auto* field = new TVemmerDateEdit(dlg.get());
        dlg->SetupKikanPanelsAndDateEdits();
        EXPECT_EQ(field->DateStyle(), c.style);
        EXPECT_EQ(field->StartPart(), c.startPart);
        EXPECT_EQ(field->alignment().testFlag(Qt::AlignHCenter), c.centred);
        EXPECT_EQ(field->Wareki(), c.era != 0);
        EXPECT_DOUBLE_EQ(field->MinDate(), c.minDate);
        EXPECT_DOUBLE_EQ(field->MaxDate(), c.maxDate);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.text));
    }
    // Setting the limits and the start date must not trigger a range message.
    EXPECT_TRUE(messages.boxes.isEmpty());
    ProductKind = savedKind;
    AccInf = savedAcc;
}
