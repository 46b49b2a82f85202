// The communication form as the user meets it: option lines, the slot grid filled from a slot
// list, the function keys, the Esc guard, closing, and the data list of the operator's group.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QKeyEvent>
#include <QTimer>

#include <functional>

#include "CoreTestServices.h"
#include "DataModule_company_fixture.h"
#include "TestServers.h"
#include "comm/z5DataTusin.h"
#include "comm/z5TusinSetteiPas.h"
#include "controls/xPlButton.h"
#include "controls/z5HtmlHelp.h"

namespace {

// Delivers every pending deferred delete at once, since processEvents alone does not run them
// here. A test that asks whether closing freed a form must call this first, or the form still
// looks alive.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Row and column both count from 0. Column 0 holds the row number, 1 the share state and 2 the
// name; what columns 5 and 6 hold depends on the layout.
QString cell(TfmDataTusin& f, int row, int col) { return f.cxgDt1Tbl1->DisplayTexts(row, col); }

// Puts one slot of the list as the service's reply fills it.
void putSlot(TfmDataTusin& f, int index, const QString& name, const QString& share = QString(),
             const QString& password = QString()) {
    const auto k = std::size_t(index);
    f.Data_Name[k] = name;
    // Only the number is stored; the grid adds the suffix and shows 12期.
    f.Kaikei_Nend[k] = QStringLiteral("12");
    f.Sta_Kikan2[k] = QStringLiteral("2026/04/01 00:00");
    f.End_Kikan2[k] = QStringLiteral("2027/03/31 00:00");
    f.Up_Day2[k] = QStringLiteral("2026/05/01 10:00");
    f.Dn_Day2[k] = QStringLiteral("2026/05/02 11:00");
    // The same moment as Up_Day2 above, in compact form without separators.
    f.Up_Day[k] = QStringLiteral("20260501100000");
    // Two digits of major and two of minor version: "1102" is shown as 11.2, the minor part losing
    // its leading zero.
    f.Data_Ver[k] = QStringLiteral("1102");
    // In the cloud layout "1" is shown as 未使用 and "2" as 使用中, while "0" leaves the row blank even
    // when the slot has a name.
    f.Data_Share[k] = share;
    f.Pas_Word[k] = password;
}

// Writes the grid row as Chukei_ListHyouji would, without the data list behind it.
void putRow(TfmDataTusin& f, int row, const QString& name, const QString& status) {
    // Only the grid changes here. A test whose key handler also needs the slot's password or share
    // state must call putSlot for the same index, with values that agree.
    f.cxgDt1Tbl1->SetValues(row, 1, status);
    f.cxgDt1Tbl1->SetValues(row, 2, name);
}

// Each case gets a fresh form, so no option carries over. FProcType starts at 7, a value none of
// the lines sets, so an ignored line can be told from an applied one.
TEST(CommFormOptions, OptionLinesSetTheKindOfWorkAndTheWindowKind) {
    struct Case {
        QStringList lines;
        Integer procType; // after the lines, starting from 7
        Integer style;
        bool onTop;
    };
    // A negative or non-numeric SyoriType leaves the 7 in place. FormStyle=7 ends as 3, the one
    // style here that keeps the window on top, and a non-numeric style ends as 0. A bad line does
    // not stop the next one: after FormStyle=abc, SyoriType=25 is still taken.
    const Case cases[] = {
        {{}, 7, 0, false},
        {{QStringLiteral("SyoriType=1")}, 1, 0, false},
        {{QStringLiteral("SyoriType=-3"), QStringLiteral("FormStyle=2")}, 7, 2, false},
        {{QStringLiteral("SyoriType=x"), QStringLiteral("FormStyle=7")}, 7, 3, true},
        {{QStringLiteral("FormStyle=abc"), QStringLiteral("SyoriType=25")}, 25, 0, false},
        {{QStringLiteral("FormStyle=1")}, 7, 1, false},
    };
    for (const Case& c : cases) {
        TfmDataTusin form;
        form.FProcType = 7;
        form.SetOptions(c.lines);
        SCOPED_TRACE(c.lines.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(c.lines, form.FOptions);
        EXPECT_EQ(c.procType, form.FProcType);
        EXPECT_EQ(c.style, form.FormStyleOption());
        EXPECT_EQ(c.onTop, bool(form.windowFlags() & Qt::WindowStaysOnTopHint));
    }
}

// Checks the form as constructed, then turns the same form into the cloud screen. The second half
// shows that layout and captions can be rebuilt after construction by setting FProcType and
// calling the two methods.
TEST(CommFormScreen, CreatedAsTheRelayScreenWithItsKeys) {
    TfmDataTusin form;
    EXPECT_EQ(QStringLiteral("データ通信"), form.windowTitle());
    EXPECT_TRUE(form.InitFlg);
    EXPECT_FALSE(form.RestoreSW);
    EXPECT_EQ(-1, form.FSortRow);
    EXPECT_EQ(10, form.cxgDt1Tbl1->RecordCount());
    EXPECT_FALSE(form.cxcDt1Tbl1Cs->Visible);
    EXPECT_EQ(QStringLiteral("F12:実  行"), form.F12->CaptionA().Caption());
    EXPECT_EQ(QStringLiteral("F5:ﾃﾞｰﾀ削除"), form.F5->CaptionA().Caption());
    // The form itself is never shown in this test, so isVisible() would be false for every child.
    // isVisibleTo tells whether the button would appear together with the form.
    EXPECT_FALSE(form.F6->isVisibleTo(&form));
    EXPECT_FALSE(form.btnDataInfo->isVisibleTo(&form));

    // The type must be set before the two calls, because they choose columns and captions for the
    // current kind of work.
    form.FProcType = 25;
    form.Tusin_CloudGridLayout();
    form.Tusin_BtnCaption();
    EXPECT_TRUE(form.cxcDt1Tbl1Cs->Visible);
    EXPECT_EQ(QStringLiteral("使用開始日時"), form.cxcDt1Tbl1SendTime->Caption);
    EXPECT_EQ(QStringLiteral("F12: 選択"), form.F12->CaptionA().Caption());
    EXPECT_EQ(QStringLiteral("F4: 解除"), form.F4->CaptionA().Caption());
    // Rows are numbered from 1 on screen, so the last of the ten rows, index 9, shows 10.
    EXPECT_EQ(QStringLiteral("10"), cell(form, 9, 0));
}

// ---- keys ----

class CommFormKeys : public ::testing::Test {
protected:
    // Saves the global state the tests change and diverts help pages into a list, so F1 opens
    // nothing on the machine. The opener captures this fixture and must therefore be replaced
    // before the fixture goes away, which TearDown does.
    void SetUp() override {
        saved = AccInf;
        previousOpener = SetHelpOpener([this](const QString& path) {
            opened.append(path);
            return true;
        });
        form = new TfmDataTusin;
    }
    void TearDown() override {
        // The QPointer is null if the form has already been freed, and deleting null does nothing,
        // so this holds whether or not the test closed the form.
        delete form.data();
        flushDeletes();
        // The guard is static and would outlive the form. Removing it here keeps Esc working for
        // later tests even when a failed assertion ended a test before its own removal.
        TfmDataTusin::KeyHookRemove();
        SetHelpOpener(previousOpener);
        AccInf = saved;
    }
    // Brings the form up in the order its parts depend on each other: type first, then the cloud
    // columns for types from 25 up, then the captions. Anything a test wants to differ, such as a
    // caption, must be changed after this call.
    void show(Integer procType) {
        form->FProcType = procType;
        if (procType >= 25) form->Tusin_CloudGridLayout();
        form->Tusin_BtnCaption();
        form->show();
        QApplication::setActiveWindow(form);
    }
    // A key pressed and released on the grid, as the keyboard delivers it.
    void key(Qt::Key k) {
        // Events go straight to the grid, so delivery does not depend on which widget has the
        // keyboard focus.
        QWidget* target = form->cxgDt1Tbl1;
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        // The press may already have destroyed the form, and the grid with it; target would then
        // dangle, so no release is sent.
        if (!form) return;
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        QCoreApplication::processEvents(); // the pressed button's click
    }

    // Copy of the global AccInf from before the test, written back in TearDown.
    TACCINF saved;
    THelpOpenFunc previousOpener;
    QStringList opened;
    // Collects the message boxes raised during a test, so that their number and text can be
    // checked afterwards.
    coretest::MessageRecorder messages;
    // A guarded pointer, because some forms free themselves after closing; it turns null at that
    // moment instead of dangling.
    QPointer<TfmDataTusin> form;
};

// Runs one key per case on a new form. The cases show that a key follows its button: with only the
// prefix left in the caption, as in "ESC:" or "F1:", or with the button disabled, the key has no
// effect.
TEST_F(CommFormKeys, EachKeyPressesItsButton) {
    struct Case {
        const char* name;
        Integer procType;
        Qt::Key key;
        // May be null, which gives an empty std::function; the loop tests it before calling.
        std::function<void(TfmDataTusin&)> arrange;
        std::function<void(TfmDataTusin&, const QStringList& helpOpened)> check;
    };
    const Case cases[] = {
        {"Esc cancels", 1, Qt::Key_Escape, nullptr,
         [](TfmDataTusin& f, const QStringList&) {
             // The form can still be examined after closing because key() does not deliver
             // deferred deletes.
             EXPECT_FALSE(f.isVisible());
             EXPECT_EQ(int(mrCancel), f.result());
         }},
        {"Esc without its caption does nothing", 1, Qt::Key_Escape,
         [](TfmDataTusin& f) { f.ESC->CaptionA().setCaption(QStringLiteral("ESC:")); },
         [](TfmDataTusin& f, const QStringList&) { EXPECT_TRUE(f.isVisible()); }},
        {"F1 opens the form's help page", 1, Qt::Key_F1,
         [](TfmDataTusin& f) { f.HelpFile = QStringLiteral("tsusin01.html"); },
         [](TfmDataTusin&, const QStringList& h) {
             // Must be an ASSERT: with an empty list the next line would index out of range.
             ASSERT_EQ(1, h.size());
             EXPECT_TRUE(h[0].endsWith(QStringLiteral("tsusin01.html")));
         }},
        {"F1 without its caption opens nothing", 1, Qt::Key_F1,
         [](TfmDataTusin& f) {
             f.HelpFile = QStringLiteral("tsusin01.html");
             f.F1->CaptionA().setCaption(QStringLiteral("F1:"));
         },
         [](TfmDataTusin&, const QStringList& h) { EXPECT_TRUE(h.isEmpty()); }},
        {"F3 refreshes the captions", 1, Qt::Key_F3,
         [](TfmDataTusin& f) { f.F12->CaptionA().setCaption(QStringLiteral("?")); },
         [](TfmDataTusin& f, const QStringList&) {
             // The "?" put there beforehand is gone, which proves the captions were really rebuilt
             // and not just left alone.
             EXPECT_EQ(QStringLiteral("F12:実  行"), f.F12->CaptionA().Caption());
             EXPECT_TRUE(f.isVisible());
         }},
        {"F12 of the server check does nothing", 8, Qt::Key_F12, nullptr,
         [](TfmDataTusin& f, const QStringList&) { EXPECT_TRUE(f.isVisible()); }},
        {"a disabled F12 is not pressed by its key", 26, Qt::Key_F12,
         [](TfmDataTusin& f) { f.F12Enabled = false; },
         [](TfmDataTusin& f, const QStringList&) {
             EXPECT_FALSE(f.FSentaku);
             EXPECT_TRUE(f.isVisible());
         }},
        {"F4 on a free slot does nothing", 25, Qt::Key_F4,
         [](TfmDataTusin& f) { putRow(f, 0, QStringLiteral("東西商事"), QStringLiteral("未使用")); },
         [](TfmDataTusin& f, const QStringList&) { EXPECT_EQ(QStringLiteral("未使用"), cell(f, 0, 1)); }},
        {"F4 on an empty row does nothing", 25, Qt::Key_F4,
         [](TfmDataTusin& f) { putRow(f, 0, QString(), QStringLiteral("使用中")); },
         [](TfmDataTusin& f, const QStringList&) { EXPECT_EQ(QStringLiteral("使用中"), cell(f, 0, 1)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete form.data();
        form = new TfmDataTusin;
        show(c.procType);
        // Arranged after show(), which sets the captions itself and would overwrite a change made
        // earlier.
        if (c.arrange) c.arrange(*form);
        // Cleared after the form is up, so that only what the key causes is counted.
        opened.clear();
        messages.boxes.clear();
        key(c.key);
        ASSERT_TRUE(form) << "the form went away";
        c.check(*form, opened);
        EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
    }
}

// A release cancelled at the password, or confirmed while the service cannot be reached, leaves
// the slot as it was; the failed request is told in the cloud error text, inside the key's handler.
TEST_F(CommFormKeys, ReleaseCancelledOrFailedChangesNothing) {
    // Declared outside the loop so that the same port serves both rounds. With the loopback host
    // below, the request never leaves the machine.
    const commtest::SilentPort refused(false);
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed, service refused" : "cancelled");
        delete form.data();
        form = new TfmDataTusin;
        form->FService.Host = QStringLiteral("127.0.0.1");
        form->FService.Port = refused.port();
        show(25);
        // Slot and grid row describe the same state, share "2" and 使用中, because the release uses
        // the slot's data as well as the row on screen.
        putSlot(*form, 2, QStringLiteral("東西商事"), QStringLiteral("2"), QStringLiteral("ABC123"));
        putRow(*form, 2, QStringLiteral("東西商事"), QStringLiteral("使用中"));
        // F4 acts on the focused row, so the focus must be on slot 2 before the key is sent.
        form->cxgDt1Tbl1->SetFocusedRecordIndex(2);
        messages.boxes.clear();
        QString caption;
        // Preconditions: with F4 disabled or another row focused, the unchanged slot checked below
        // would prove nothing.
        ASSERT_TRUE(form->F4->isEnabled());
        ASSERT_EQ(2, form->cxgDt1Tbl1->FocusedRecordIndex());
        // Answers the password dialog as soon as it is up.
        QTimer answer;
        // A zero interval fires whenever events are processed, including while key() is held up by
        // the open dialog. The test's own lines cannot run then, so the answer has to come from
        // this timer.
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            // Looked up afresh on each tick, since the dialog exists only while the release is
            // being asked for; until it is visible the timer just tries again.
            TfmTusinSettiPas* pas = form ? form->fmTusinSettiPas : nullptr;
            if (!pas || !pas->isVisible()) return;
            // The texts are taken now because the dialog is gone by the time key() returns.
            caption = pas->windowTitle() + QLatin1Char('|') + pas->CheckBox1->text() + QLatin1Char('|') +
                      pas->Label2->text();
            // Stopped before any click, so that events processed during the click cannot enter
            // this handler a second time.
            answer.stop();
            if (!confirm) {
                pas->btnESC->click();
                return;
            }
            // Ticks the box and types the slot's own password, so the release gets past the dialog
            // and fails only at the service.
            pas->CheckBox1->setChecked(true);
            pas->txtConPasswd->setText(QStringLiteral("ABC123"));
            pas->btnOK->click();
        });
        answer.start();
        key(Qt::Key_F4);
        // Title, check box and label joined by bars. If the dialog never came up the string is
        // still empty and this fails too.
        EXPECT_EQ(QStringLiteral("解除|解除処理を実行します|ABC123"), caption);
        EXPECT_EQ(QStringLiteral("使用中"), cell(*form, 2, 1));
        EXPECT_EQ(QStringLiteral("2"), form->Data_Share[2]);
        // The form's pointer to the dialog is cleared after either outcome, so a later release
        // cannot reach a dead dialog.
        EXPECT_EQ(nullptr, form->fmTusinSettiPas);
        if (confirm) {
            ASSERT_EQ(1, messages.boxes.size());
            EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("クラウドシェアデータ処理中にエラーになりました。")))
                << messages.lastText().toStdString();
        } else {
            EXPECT_TRUE(messages.boxes.isEmpty());
        }
    }
}

// Type 26 takes only an empty row, while type 25 takes an empty or a filled one. In the last case
// the row is filled as well, yet the password message appears: the password is compared before the
// check for existing data. An empty row is accepted although its blank password differs from
// ABC123.
TEST_F(CommFormKeys, SlotChoiceByF12) {
    struct Case {
        const char* name;
        Integer procType;
        const char* rowName;
        const char* password; // of the slot; the open data's is "ABC123"
        bool chosen;
        const char* message; // empty: none
    };
    const Case cases[] = {
        {"next-year choice of an empty row", 26, "", "", true, ""},
        {"next-year choice of a row with data", 26, "東西商事", "ABC123", false, "翌年度更新処理中の場合は"},
        {"choice of a row with data", 25, "東西商事", "ABC123", true, ""},
        {"choice of an empty row starts sharing", 25, "", "", true, "お手元のデータをアップロードして"},
        {"another password refuses first", 26, "東西商事", "XYZ999", false, "パスワードが一致しません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        delete form.data();
        form = new TfmDataTusin;
        // Password of the open data, against which the slot's password is compared.
        AccInf.PASWORD = QStringLiteral("ABC123");
        show(c.procType);
        putSlot(*form, 4, QString::fromUtf8(c.rowName), QStringLiteral("1"), QString::fromUtf8(c.password));
        // The first character is tested: it is zero for an empty name, and the row then gets no
        // state either.
        putRow(*form, 4, QString::fromUtf8(c.rowName), *c.rowName ? QStringLiteral("未使用") : QString());
        form->cxgDt1Tbl1->SetFocusedRecordIndex(4);
        messages.boxes.clear();
        key(Qt::Key_F12);
        // Run before the pointer is checked, so that a deletion scheduled by closing would show up
        // as a null form.
        flushDeletes();
        ASSERT_TRUE(form) << "the slot choice must outlive its closing";
        EXPECT_EQ(c.chosen, form->sSentaku());
        // A refused choice keeps the form open for another try; an accepted one closes it.
        EXPECT_EQ(!c.chosen, form->isVisible());
        if (c.chosen) {
            EXPECT_EQ(5, form->iLine());
            EXPECT_EQ(QString::fromUtf8(c.rowName), form->sShougou());
        }
        if (*c.message) {
            ASSERT_EQ(1, messages.boxes.size());
            EXPECT_TRUE(messages.lastText().contains(QString::fromUtf8(c.message))) << messages.lastText().toStdString();
        } else {
            EXPECT_TRUE(messages.boxes.isEmpty());
        }
    }
}

TEST_F(CommFormKeys, EscIsSwallowedWhileTheGuardIsInstalled) {
    show(1);
    TfmDataTusin::KeyHookInstall();
    EXPECT_TRUE(TfmDataTusin::KeyHookInstalled());
    key(Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
    key(Qt::Key_F3); // other keys still reach the form
    EXPECT_EQ(QStringLiteral("F3:"), form->F3->CaptionA().Caption());

    TfmDataTusin::KeyHookRemove();
    EXPECT_FALSE(TfmDataTusin::KeyHookInstalled());
    key(Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());

    // Called directly, after the guard was removed. 1 means swallowed, 0 passed on. 27 is Esc and
    // 13 is Enter; with a first argument of 3 instead of 0 even Esc passes.
    EXPECT_EQ(1, TfmDataTusin::KeyHookProc(0, 27));
    EXPECT_EQ(0, TfmDataTusin::KeyHookProc(0, 13));
    EXPECT_EQ(0, TfmDataTusin::KeyHookProc(3, 27));
}

// The slot choice must survive closing because its caller still reads sSentaku, iLine and sShougou
// from it. Type 1 frees itself, so nobody may touch it once deferred deletes have run.
TEST_F(CommFormKeys, ClosingFreesTheRelayScreenButOnlyHidesTheSlotChoice) {
    for (Integer kind : {1, 25, 26}) {
        delete form.data();
        form = new TfmDataTusin;
        show(kind);
        form->close();
        flushDeletes();
        EXPECT_EQ(kind >= 25, !form.isNull()) << kind;
        if (form) { EXPECT_FALSE(form->isVisible()); }
    }
}

// ---- on a company database ----

class CommFormData : public dmtest::CompanyFixture {
protected:
    // The base fixture comes first, as it provides dataDir and the databases that the statements
    // below write to.
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.IBPATHDAT = dataDir;
        // The company name given here is the one expected in AccInf once the form has reconnected
        // to this database.
        execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO) "
                                "VALUES (1, '東西商事', 1, 1, 2026, '2026-04-01', '2027-03-31', '2026-04-01', 99, 1)"));
        // REC 2 is inserted before REC 1, so a list in REC order cannot come from insertion order.
        // REC 3 belongs to group 2 and must not be listed.
        def({"INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, SHOUGOU, NENDO, KISHU, KIMATU, VER_MAJOR, VER_TEXT) "
             "VALUES (2, 1, '/data/0002', '南北物産', '南北物産', 11, '2025-04-01', '2026-03-31', 12, '12.0')",
             "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, NENDO, KISHU, KIMATU) "
             "VALUES (1, 1, '/data/0001', '東西商事', 12, '2026-04-01', '2027-03-31')",
             "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (3, 2, '/data/0003', '他グループ')"});
        form = std::make_unique<TfmDataTusin>();
    }
    void TearDown() override {
        // The form goes before the base fixture takes down the databases it works on.
        form.reset();
        flushDeletes();
        CompanyFixture::TearDown();
    }
    std::unique_ptr<TfmDataTusin> form;
};

TEST_F(CommFormData, DataListOfTheOperatorsGroupInRecOrder) {
    ASSERT_EQ(2, form->Tusin_DataListYomikomi());
    ASSERT_EQ(2, form->FAllSentakuListRec.size());
    const TDataListRec& first = form->FAllSentakuListRec[0].Data;
    EXPECT_EQ(1, first.Rec);
    EXPECT_EQ(1, first.Group);
    EXPECT_EQ(QStringLiteral("東西商事"), first.DataListName);
    EXPECT_EQ(QStringLiteral("2026/04/01 ～ 2027/03/31"), first.Kikan);
    EXPECT_EQ(QStringLiteral("/data/0001"), first.DataPath);
    const TDataListRec& second = form->FAllSentakuListRec[1].Data;
    EXPECT_EQ(2, second.Rec);
    EXPECT_EQ(12, second.VerMajor);
    EXPECT_EQ(QStringLiteral("12.0"), second.VerText);
    EXPECT_EQ(EncodeDate(2025, 4, 1), second.Kishu);

    // No row belongs to group 9. The entries of the previous read must be dropped, not left behind
    // beside a count of 0.
    SysDef.GROUPID = 9;
    EXPECT_EQ(0, form->Tusin_DataListYomikomi());
    EXPECT_TRUE(form->FAllSentakuListRec.isEmpty());
}

TEST_F(CommFormData, DataListEntryWrittenBack) {
    SysDef.SystemDBVerMajor = 17; // a definition database with the read-only flag
    ASSERT_EQ(2, form->Tusin_DataListYomikomi());
    // A reference into the list: edits here are what the write picks up. The argument of
    // Tusin_DataListKousin is the list index, so 1 means the entry with REC 2.
    TDataListRec& r = form->FAllSentakuListRec[1].Data;
    r.DataListName = QStringLiteral("南北物産（受信）");
    r.Nendo = 12;
    r.VerMajor = 13;
    r.ReadOnly = 1;
    form->Tusin_DataListKousin(1);
    // The read and the write each end the transaction they began.
    EXPECT_FALSE(dm->IBTransactionDEF.InTransaction());
    EXPECT_EQ(QVariant(QStringLiteral("南北物産（受信）")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")));
    EXPECT_EQ(QVariant(qint64(13)), defValue(QStringLiteral("SELECT VER_MAJOR FROM DATALIST WHERE REC=2")));
    EXPECT_EQ(QVariant(qint64(1)), defValue(QStringLiteral("SELECT READ_ONLY FROM DATALIST WHERE REC=2")));
    // The other entry keeps its name, so the update is limited to one row.
    EXPECT_EQ(QVariant(QStringLiteral("東西商事")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=1")));

    // One ordinary and one full-width space: a path of nothing but blanks of either width is
    // refused with an exception.
    form->FAllSentakuListRec[0].Data.DataPath = QStringLiteral(" 　");
    EXPECT_THROW(form->Tusin_DataListKousin(0), std::runtime_error);
}

// Inside a caller's definition transaction the list is read and written there: neither call
// ends it, and the caller's rollback takes the write back.
TEST_F(CommFormData, DataListInACallersTransactionStaysTheCallers) {
    dm->IBTransactionDEF.StartTransaction();
    ASSERT_EQ(2, form->Tusin_DataListYomikomi());
    form->FAllSentakuListRec[1].Data.DataListName = QStringLiteral("取り消される名前");
    form->Tusin_DataListKousin(1);
    // Asserted before the rollback, which needs the caller's transaction to be still open.
    ASSERT_TRUE(dm->IBTransactionDEF.InTransaction());
    dm->IBTransactionDEF.Rollback();
    EXPECT_EQ(QVariant(QStringLiteral("南北物産")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=2")));
}

TEST_F(CommFormData, ClientServerRowsGoToTheChosenDataPlaceAndOnlyColumnsTheVersionHas) {
    // The same folder path in two data places; a path of the server's data folder without a place.
    def({"INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME, ENTTEXT) VALUES (1, 1, 1, '/srv/0001', 'place1')",
         "INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME, ENTTEXT) VALUES (2, 1, 1, '/srv/0001', 'place2')",
         "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (7, 1, 'C:/VEMMERZAIMU2/DATA/0007', 'plain')"});
    // Copies the two globals when created and puts them back in its destructor, so they are
    // restored even if a check returns early or the write throws.
    struct Restore {
        TMqAppType type = AppType;
        TSystemDef sys = SysDef;
        ~Restore() {
            AppType = type;
            SysDef = sys;
        }
    } restore;
    AppType = mqatCS;
    // The entry is made by hand instead of being read, so the row to update must be found from the
    // path and, here, the data place.
    form->FAllSentakuListRec.resize(1);
    TDataListRec& r = form->FAllSentakuListRec[0].Data;
    r.DataPath = QStringLiteral("/srv/0001");
    r.DataListName = QStringLiteral("受信後");
    r.ReadOnly = 1;
    SysDef.DataPlaceRec = 2;
    form->Tusin_DataListKousin(0);
    // Ends a transaction only if one is still open, so the checks that follow see stored rows in
    // either case.
    if (dm->IBTransactionDEF.InTransaction()) dm->IBTransactionDEF.Commit();
    EXPECT_EQ(QVariant(QStringLiteral("受信後")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC=2")));
    // Both rows share the path /srv/0001; only the data place tells them apart.
    EXPECT_EQ(QVariant(QStringLiteral("place1")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST_EX WHERE DATAPLACEREC=1")));

    // No data place: DATALIST, whatever the folder is called; an older definition database has no
    // read-only flag, which is then not written.
    SysDef.DataPlaceRec = 0;
    SysDef.SystemDBVerMajor = 11;
    SysDef.SystemDBVerMinor = 0;
    SysDef.SystemDBVerRev = 1;
    r.DataPath = QStringLiteral("C:/VEMMERZAIMU2/DATA/0007");
    form->Tusin_DataListKousin(0);
    if (dm->IBTransactionDEF.InTransaction()) dm->IBTransactionDEF.Commit();
    EXPECT_EQ(QVariant(QStringLiteral("受信後")), defValue(QStringLiteral("SELECT ENTTEXT FROM DATALIST WHERE REC=7")));
    // The entry still has ReadOnly = 1 from above, so a 0 here shows that the flag was left out.
    // COALESCE turns an unset column into 0.
    EXPECT_EQ(QVariant(qint64(0)), defValue(QStringLiteral("SELECT COALESCE(READ_ONLY, 0) FROM DATALIST WHERE REC=7")));
}

TEST_F(CommFormData, ChildDataListEntryWrittenBack) {
    // The path ending in 05 is stored with ROWNO 4, so taking the row number from the folder name
    // would miss it.
    def({"INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, ENTTEXT) VALUES (1, 3, 1, '/data/0001/003', 'C3')",
         "INSERT INTO CHILD_DATALIST (REC, ROWNO, GROUPID, PASNAME, ENTTEXT) VALUES (1, 4, 1, '/data/0001/05', 'B5')"});
    // With this value the write goes to CHILD_DATALIST instead of DATALIST.
    form->gassanKb = QStringLiteral("10");
    form->FAllSentakuListRec.resize(1);
    TDataListRec& r = form->FAllSentakuListRec[0].Data;
    struct Case {
        const char* path;
        const char* newName;
        int rowNo;       // the row that must carry the name; 0: none
        const char* message;
    };
    // The first two paths match a row. /data/0001/007 is well formed but has no row and gives
    // message (2); /data//05 lacks its middle part and gives message (1).
    const Case cases[] = {
        {"/data/0001/003", "三番", 3, ""},
        {"/data/0001/05", "支店五", 4, ""},
        {"/data/0001/007", "七番", 0, "C_DATALISTが更新出来ません。(2)"},
        {"/data//05", "壊れた", 0, "C_DATALISTが更新出来ません。(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        messages.boxes.clear();
        r.DataPath = QString::fromUtf8(c.path);
        r.DataListName = QString::fromUtf8(c.newName);
        form->Tusin_DataListKousin(0);
        if (c.rowNo)
            EXPECT_EQ(QVariant(r.DataListName),
                      defValue(QStringLiteral("SELECT ENTTEXT FROM CHILD_DATALIST WHERE REC=1 AND ROWNO=%1").arg(c.rowNo)));
        else
            EXPECT_EQ(QVariant(qint64(0)),
                      defValue(QStringLiteral("SELECT COUNT(*) FROM CHILD_DATALIST WHERE ENTTEXT='%1'").arg(r.DataListName)));
        if (*c.message) EXPECT_EQ(QString::fromUtf8(c.message), messages.lastText());
        else EXPECT_TRUE(messages.boxes.isEmpty());
    }
    // Holds after the failed writes too: none of the four calls leaves its transaction open.
    EXPECT_FALSE(dm->IBTransactionDEF.InTransaction());
}

TEST_F(CommFormData, RelayGridFilledFromTheSlotList) {
    form->FProcType = 2;
    putSlot(*form, 0, QStringLiteral("東西商事"));
    putSlot(*form, 3, QStringLiteral("南北物産"));
    // A blank version must give an empty cell, not a number made from spaces.
    form->Data_Ver[3] = QStringLiteral("  ");
    form->Chukei_ListHyouji();
    EXPECT_EQ(QStringLiteral("データ受信"), form->windowTitle());
    EXPECT_TRUE(form->HintArea->text().startsWith(QStringLiteral("［F12］を押すと選択したデータを受信して")));
    EXPECT_EQ(QStringLiteral("東西商事"), cell(*form, 0, 2));
    EXPECT_EQ(QStringLiteral("12期"), cell(*form, 0, 3));
    EXPECT_EQ(QStringLiteral("2026/04/01 ～ 2027/03/31"), cell(*form, 0, 4));
    EXPECT_EQ(QStringLiteral("2026/05/01 10:00"), cell(*form, 0, 5));
    EXPECT_EQ(QStringLiteral("2026/05/02 11:00"), cell(*form, 0, 6));
    EXPECT_EQ(QStringLiteral("11.2"), cell(*form, 0, 7));
    EXPECT_EQ(QString(), cell(*form, 3, 7));
    // Slot 1 was never filled, so its row stays blank between the filled rows 0 and 3.
    EXPECT_EQ(QString(), cell(*form, 1, 2));
    EXPECT_EQ(SysDef.IBPATHDAT, form->FZenkaiDataPath);
}

TEST_F(CommFormData, CloudGridShowsTheShareStateOfEachSlot) {
    // 0 stands for data without a slot and 3 for the third slot, which is row index 2.
    for (Integer line : {0, 3}) {
        SCOPED_TRACE(line);
        form = std::make_unique<TfmDataTusin>();
        AccInf.CLOUD_LINE = line;
        form->FProcType = 25;
        form->Tusin_CloudGridLayout();
        putSlot(*form, 0, QStringLiteral("東西商事"), QStringLiteral("1"));
        // The blanks around the name are there to be trimmed: sShougou() returns it without them.
        putSlot(*form, 2, QStringLiteral(" 南北物産 "), QStringLiteral("2"));
        putSlot(*form, 5, QStringLiteral("古い"), QStringLiteral("0"));
        form->Chukei_ListHyouji();
        EXPECT_EQ(QStringLiteral("クラウドシェア領域を選択"), form->windowTitle());
        EXPECT_EQ(QStringLiteral("cloudshare_sel.html"), form->HelpFile);
        EXPECT_EQ(QStringLiteral("未使用"), cell(*form, 0, 1));
        // Columns 5 and 6 take turns: an unused slot shows "-" and the upload time, a slot in use
        // shows the download time and "-".
        EXPECT_EQ(QStringLiteral("-"), cell(*form, 0, 5));
        EXPECT_EQ(QStringLiteral("2026/05/01 10:00"), cell(*form, 0, 6));
        EXPECT_EQ(QStringLiteral("使用中"), cell(*form, 2, 1));
        EXPECT_EQ(QStringLiteral("2026/05/02 11:00"), cell(*form, 2, 5));
        EXPECT_EQ(QStringLiteral("-"), cell(*form, 2, 6));
        EXPECT_EQ(QString(), cell(*form, 5, 1));
        EXPECT_EQ(QString(), cell(*form, 5, 2));
        // Without a slot the focus rests on row 0, but no name is taken from that row.
        EXPECT_EQ(line ? 2 : 0, form->cxgDt1Tbl1->FocusedRecordIndex());
        EXPECT_EQ(line ? QStringLiteral("南北物産") : QString(), form->sShougou());
        // The focused row decides the keys: a slot in use can be released, not deleted.
        EXPECT_EQ(line != 0, bool(form->F4Enabled));
    }
}

// Slot 0 has data, yet with no data list the refresh stops before filling the grid, and the title
// is still the one set at creation.
TEST_F(CommFormData, EmptyDataListLeavesTheGridUnfilled) {
    def({"DELETE FROM DATALIST"});
    form->FProcType = 1;
    putSlot(*form, 0, QStringLiteral("東西商事"));
    form->Chukei_ListHyouji();
    EXPECT_EQ(QString(), cell(*form, 0, 2));
    EXPECT_EQ(QStringLiteral("データ通信"), form->windowTitle());
}

TEST_F(CommFormData, ClosingReconnectsTheWorksData) {
    dm->fnAccDatDisConnected(dataDir, false, false, false);
    ASSERT_FALSE(dm->IBDatabaseDAT.Connected());
    // A plain pointer without delete: closing this type schedules its deletion, which flushDeletes
    // carries out after the checks.
    auto* shown = new TfmDataTusin;
    shown->FProcType = 1;
    shown->HistAdd = false; // no history row on a disconnected company database
    shown->show();
    shown->close();
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
    EXPECT_EQ(QStringLiteral("東西商事"), AccInf.SHOUGOU);
    EXPECT_EQ(dataDir, SysDef.IBPATHDAT);
    flushDeletes();

    // The first half reconnected the database, so it is disconnected again. This time the path
    // does not exist: the reconnection fails, the user is told and the path is emptied.
    dm->fnAccDatDisConnected(dataDir, false, false, false);
    SysDef.IBPATHDAT = dataDir + QStringLiteral("/missing");
    shown = new TfmDataTusin;
    shown->FProcType = 1;
    shown->HistAdd = false;
    shown->show();
    shown->close();
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    EXPECT_TRUE(SysDef.IBPATHDAT.isEmpty()) << "the data-selection screen opens next";
    EXPECT_TRUE(messages.lastText().contains(QStringLiteral("データの接続に失敗したため")));
    flushDeletes();
}

TEST_F(CommFormData, ShowNumbersTheRowsAndFocusesTheDatasSlot) {
    AccInf.CLOUD_LINE = 7;
    for (Integer kind : {1, 25}) {
        auto* shown = new TfmDataTusin;
        // These forms are never closed; the test owns them and deletes them itself at the end of
        // each round.
        shown->ManualFree = true;
        shown->FProcType = kind;
        shown->show();
        EXPECT_EQ(QStringLiteral("1"), cell(*shown, 0, 0));
        EXPECT_EQ(QStringLiteral("10"), cell(*shown, 9, 0));
        EXPECT_EQ(kind == 1 ? 0 : 6, shown->cxgDt1Tbl1->FocusedRecordIndex()) << kind;
        delete shown;
    }
}

} // namespace
