// Keys of the data-selection dialog as an operator presses them: each key goes to the focused
// child widget. Esc and F12 run the dialog's own command once and never reach the base form's
// key handling (which would close the dialog or ask to end the program); a command's error is
// shown and never leaves through the event loop; the key bar and the callout follow the commands.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "DataSentakuCommandsFixture.h"
#include "controls/z5DevExpressCostum.h"
#include "controls/z5FileOperationDlg.h"
#include "FocusKeys.h"

namespace {

using namespace dscmdtest;

// Runs `act` on the modal dialog of type T once it is up (polled from the event loop, bounded).
template <typename T>
void whenModal(std::function<void(T*)> act) {
    auto rounds = std::make_shared<int>(0);
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [act, rounds, poll] {
        auto* d = dynamic_cast<T*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            act(d);
            return;
        }
        if (++*rounds < 100000) QTimer::singleShot(0, *poll);
    };
    QTimer::singleShot(0, *poll);
}

// Esc as the keyboard delivers it: the press to the focused widget, the release to the widget
// focused once the press has done its work (a list or dialog it closed has given the focus back).
void escape() {
    QTest::keyPress(testsupport::focusedWidget(), Qt::Key_Escape);
    QTest::keyRelease(testsupport::focusedWidget(), Qt::Key_Escape);
}

// Waits (bounded) until a widget of `window` has the keyboard focus, as when a window opens or a
// dialog over it has closed.
bool focusIn(QWidget* window) {
    return QTest::qWaitFor([window] {
        QWidget* w = QApplication::focusWidget();
        return w && w->window() == window;
    }, 2000);
}

// The folder dialog as the program shows it: a modal file dialog over the save dialog.
class FolderDialogs final : public IBrowseProvider {
public:
    FolderDialogs() : previous_(SetBrowseProvider(this)) {}
    ~FolderDialogs() override { SetBrowseProvider(previous_); }
    bool selectFolder(const QString& title, const QString& root, QString& folder) override {
        QFileDialog dlg(QApplication::activeWindow(), title, folder.isEmpty() ? root : folder);
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::Directory);
        return dlg.exec() == QDialog::Accepted;
    }
    bool selectComputer(const QString&, QString&) override { return false; }

private:
    IBrowseProvider* previous_;
};

class DataSentakuKeysTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
    }
    std::unique_ptr<TDataSentakuBox> dialogOfType(Integer type) {
        auto box = std::make_unique<TDataSentakuBox>();
        box->SetOptions({QStringLiteral("SyoriType=%1").arg(type)});
        box->SetPrepare(true);
        box->show();
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box.get()));
        box->cxGrid1->setFocus();
        return box;
    }
    // The key as it arrives: pressed and released on the widget that has the focus.
    static void press(Qt::Key key) {
        QWidget* w = QApplication::focusWidget();
        ASSERT_NE(w, nullptr);
        QTest::keyClick(w, key);
    }
};

TEST_F(DataSentakuKeysTest, EscAndF12RunTheDialogsCommandOnceAndNeverTheBaseForms) {
    const QString data = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QStringLiteral("壊れた"), {{"DATA_STATUS", 1}, {"DATACODE", "C2"}}); // F12 blank
    addArea(3, area(3), QString());                                                           // no data
    SysDef.IBPATHDAT = data; // the data chosen before, which a cancel keeps
    const QString ending = SysDef.AppName + QStringLiteral("を終了します。よろしいですか？");
    const QString noData = QStringLiteral("このフォルダには財務データがありません。");
    for (Integer type : {1, 3}) {
        SCOPED_TRACE(type);
        // F12 on the damaged row: its key is blank, nothing happens at all.
        {
            auto box = dialogOfType(type);
            focus(*box, 2);
            EXPECT_EQ(box->F12->text(), "F12:");
            Boxes boxes(mrCancel);
            press(Qt::Key_F12);
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->result(), mrNone);
        }
        // F12 on the row without data answers once (a second run would answer twice) and the
        // dialog stays.
        {
            auto box = dialogOfType(type);
            focus(*box, 3);
            Boxes boxes(mrNo);
            press(Qt::Key_F12);
            EXPECT_EQ(boxes.texts, QStringList{noData});
            EXPECT_TRUE(box->isVisible());
        }
        // F12 on the row with data chooses it and closes with OK, without asking anything.
        {
            auto box = dialogOfType(type);
            focus(*box, 1);
            Boxes boxes(mrCancel);
            SysDef.IBPATHDAT.clear();
            press(Qt::Key_F12);
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
            EXPECT_EQ(box->result(), mrOk);
            EXPECT_FALSE(box->isVisible());
            EXPECT_EQ(SysDef.IBPATHDAT, data);
        }
        // Esc on either row cancels once: the data chosen before stays, nothing is asked.
        for (Integer rec : {1, 2}) {
            auto box = dialogOfType(type);
            focus(*box, rec);
            Boxes boxes(mrCancel);
            press(Qt::Key_Escape);
            EXPECT_FALSE(boxes.texts.contains(ending));
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
            EXPECT_EQ(box->result(), mrCancel) << rec;
            EXPECT_FALSE(box->isVisible());
            EXPECT_EQ(SysDef.IBPATHDAT, data);
        }
        // Esc with nothing chosen before is an ordinary cancel: no box, and nothing is chosen.
        {
            SysDef.IBPATHDAT.clear();
            auto box = dialogOfType(type);
            focus(*box, 1);
            Boxes boxes(mrOk);
            press(Qt::Key_Escape);
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
            EXPECT_EQ(box->result(), mrCancel);
            EXPECT_FALSE(box->isVisible());
            EXPECT_TRUE(SysDef.IBPATHDAT.isEmpty());
            EXPECT_TRUE(box->DataPath().isEmpty());
            SysDef.IBPATHDAT = data;
        }
    }
    // Esc while a copy waits ends the copy and nothing else (process type 1).
    auto box = dialogOfType(1);
    focus(*box, 1);
    press(Qt::Key_F2);
    ASSERT_TRUE(box->CopyWaiting());
    press(Qt::Key_Escape);
    EXPECT_FALSE(box->CopyWaiting());
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(status(data), mqdsNone);
}

TEST_F(DataSentakuKeysTest, ABlankDataFolderIsReportedNotThrownThroughTheEventLoop) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, QString(), QStringLiteral("場所なし"), {{"DATACODE", "C2"}});
    const QString badPath = QStringLiteral("データフォルダパスが不正です。\r処理を中止します。");
    SysDef.IBPATHDAT = area(1); // the data open now, another row than the blank one
    // F12 of the new year's and the converted data's choice checks the blank folder.
    for (Integer type : {2, 4}) {
        SCOPED_TRACE(type);
        auto box = dialogOfType(type);
        focus(*box, 2);
        Boxes boxes(mrOk);
        EXPECT_NO_THROW(press(Qt::Key_F12));
        EXPECT_TRUE(boxes.texts.contains(badPath)) << boxes.texts.join('|').toStdString();
        EXPECT_TRUE(box->isVisible());
    }
    // "更新" writes every row back, the blank one included.
    auto box = dialogOfType(1);
    Boxes boxes(mrYes);
    EXPECT_NO_THROW(QTest::mouseClick(box->btnListUpdate, Qt::LeftButton));
    EXPECT_TRUE(box->isVisible());
    focus(*box, 1);
    EXPECT_EQ(box->F[2]->text(), "F2:コピー"); // the keys are there again afterwards
}

TEST_F(DataSentakuKeysTest, KeyBarFollowsEveryCommandsEnd) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    auto box = dialogOfType(1);
    focus(*box, 1);
    // A save whose folder dialog is left with Esc: the keys are those of the row again.
    auto escape = std::make_shared<std::function<void()>>();
    *escape = [escape] {
        auto* d = dynamic_cast<TFileOperationBox*>(QApplication::activeModalWidget());
        if (d && d->isVisible()) {
            QTest::keyClick(d->cmbFileSelect, Qt::Key_Escape);
            return;
        }
        QTimer::singleShot(0, *escape);
    };
    QTimer::singleShot(0, *escape);
    press(Qt::Key_F6);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->F[6]->text(), "F6:保存");
    EXPECT_EQ(box->F[2]->text(), "F2:コピー");
    // (The bar after a paste is shown by the menu program's test, which pastes with the keys.)
    EXPECT_EQ(status(src), mqdsNone);
}

TEST_F(DataSentakuKeysTest, IncrementalSearchShowsItsKeyInTheCalloutUpToEightCharacters) {
    for (Integer r = 1; r <= 3; ++r) addArea(r, area(r), QStringLiteral("D%1").arg(r), {{"DATACODE", QStringLiteral("K%1").arg(r)}});
    auto box = dialogOfType(1);
    focus(*box, 1);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("123"));
    EXPECT_TRUE(box->dxCalloutPopupKensaku->IsPopupVisible());
    EXPECT_EQ(box->txtIncSerch->text(), "123");
    EXPECT_EQ(box->IncSerchInterval(), 1000);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("45678"));
    EXPECT_EQ(box->txtIncSerch->text(), "12345678");
    // The ninth character is kept but neither shown nor restarts the timer.
    box->IncSerchTimer.stop();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_9);
    EXPECT_EQ(box->KensakuKey(), "123456789");
    EXPECT_EQ(box->txtIncSerch->text(), "12345678");
    EXPECT_FALSE(box->IncSerchTimer.isActive());
    box->IncSerchTimerTimer();
    EXPECT_FALSE(box->dxCalloutPopupKensaku->IsPopupVisible());
    EXPECT_EQ(box->txtIncSerch->text(), QString());
    // "k3" finds the third row.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("k3"));
    box->IncSerchTimerTimer();
    EXPECT_EQ(cell(*box, dscol::Code), "K3");
}

TEST_F(DataSentakuKeysTest, SortingKeepsTheFocusOnTheDataSet) {
    addArea(1, area(1), QStringLiteral("い"), {{"DATACODE", "B"}});
    addArea(2, area(2), QStringLiteral("あ"), {{"DATACODE", "C"}});
    addArea(3, area(3), QStringLiteral("う"), {{"DATACODE", "A"}});
    auto box = dialogOfType(1);
    focus(*box, 2);
    testsupport::clickColumnHeader(box->cxGridView1, dscol::Code);
    EXPECT_EQ(cell(*box, dscol::Code), "C");
    EXPECT_EQ(box->Grid().currentRow(), 2);
    testsupport::clickColumnHeader(box->cxGridView1, dscol::Code);
    EXPECT_EQ(cell(*box, dscol::Code), "C");
    EXPECT_EQ(box->Grid().currentRow(), 0);
}


TEST_F(DataSentakuKeysTest, EscOnAnOpenListOrFolderDialogClosesOnlyThatInTheSaveAndRestoreDialogs) {
    company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    FolderDialogs folders;
    for (Qt::Key command : {Qt::Key_F6, Qt::Key_F7}) {
        SCOPED_TRACE(command == Qt::Key_F6 ? "save" : "restore");
        auto box = dialogOfType(1);
        focus(*box, 1);
        QStringList seen; // the dialog and its list after each step
        Integer result = mrNone;
        whenModal<TFileOperationBox>([&](TFileOperationBox* d) {
            // Notes the dialog and its list; true while the dialog is still up.
            auto state = [&] {
                seen << QStringLiteral("%1/%2").arg(d->isVisible() ? "dialog" : "-",
                                                    d->cmbFileSelect->view()->isVisible() ? "list" : "-");
                return d->isVisible();
            };
            [&] {
                ASSERT_TRUE(focusIn(d));
                d->cmbFileSelect->setFocus();
                testsupport::keyToFocus(Qt::Key_F4); // drops the list of places down
                state();
                escape();
                if (!state()) return;
                // The folder dialog behind [参照] closes on the press; its release comes back here.
                whenModal<QFileDialog>([](QFileDialog* f) {
                    const bool focused = focusIn(f);
                    EXPECT_TRUE(focused);
                    if (focused) QTest::keyPress(QApplication::focusWidget(), Qt::Key_Escape);
                    if (f->isVisible()) f->reject(); // never leave the test waiting on it
                });
                QTest::mouseClick(d->btnSansyo, Qt::LeftButton);
                d->activateWindow(); // as the window manager does once the folder dialog is gone
                ASSERT_TRUE(focusIn(d));
                QTest::keyRelease(QApplication::focusWidget(), Qt::Key_Escape);
                if (!state()) return;
                // With nothing open, Esc cancels the dialog.
                escape();
                state();
            }();
            result = d->result();
            if (d->isVisible()) d->done(mrCancel); // a failed step leaves nothing waiting
        });
        press(command);
        EXPECT_EQ(seen.join(' ').toStdString(), "dialog/list dialog/- dialog/- -/-");
        EXPECT_EQ(result, mrCancel);
        EXPECT_TRUE(box->isVisible());
        EXPECT_EQ(box->F[6]->text(), "F6:保存");
    }
}


TEST_F(DataSentakuKeysTest, ANewYearOfSharedDataInALocalPlaceAsksAndCancelKeepsTheDialog) {
    const QString open = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString place = area(2);
    QDir().mkpath(place);
    addArea(2, place, QString()); // an empty local place
    const QString question = QStringLiteral(
        "更新前データは共有データ領域で管理されています。\r"
        "今回指定した保存先では他のオペレータとデータが共有できません。\r"
        "共有の必要がなければこのメッセージを[OK]してください。\r"
        "共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン\r"
        "より、共有データ領域をお選びください。");
    const QString chosen = QStringLiteral("PATH1=%1\rPATH2=%1").arg(place);
    struct Case {
        const char* what;
        bool openIsShared;
        Integer answer;
        QStringList asked;
        Integer result;
        QString oneTime;
    };
    const Case cases[] = {
        {"shared, Cancel", true, mrCancel, {question}, mrNone, QString()},
        {"shared, OK", true, mrOk, {question}, mrOk, chosen},
        {"not shared", false, mrCancel, {}, mrOk, chosen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SysDef.IBPATHDAT = open;
        SysDef.IBPATHDAT_Kyoyu = c.openIsShared ? folder(QStringLiteral("share")) + QStringLiteral("/0001") : open;
        SysDef.OneTimeDataPath.clear();
        auto box = dialogOfType(2);
        focus(*box, 2);
        Boxes boxes(c.answer);
        press(Qt::Key_F12);
        EXPECT_EQ(boxes.texts, c.asked);
        EXPECT_EQ(box->result(), c.result);
        EXPECT_EQ(box->isVisible(), c.result == mrNone);
        EXPECT_EQ(SysDef.OneTimeDataPath, c.oneTime);
        // The choice stays with the dialog either way.
        EXPECT_EQ(box->DataPath(), place);
        EXPECT_EQ(box->KyoyuDataPath(), place);
        EXPECT_FALSE(QFileInfo::exists(place + QStringLiteral("/vmacc2.fdb")));
    }
}

} // namespace
