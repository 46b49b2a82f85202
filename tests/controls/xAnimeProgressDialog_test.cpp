// The progress dialog: the owner disabled while it shows, a second Execute, a box over the work,
// the modal work of OnShow and its exception, animation files that are missing, unplayable or
// playable, layout without a cancel button.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <stdexcept>

#include "BsdiTestSupport.h"
#include "TestSupport.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/uAccMessage.h"

namespace {

// Shows the progress dialog over a real owner window and checks the owner, the dialog's window and
// its animation after each call. The fixture gives every test a visible owner, a temporary folder
// and a fixed work area. A test sets the dialog up through its setters and then calls Execute.
// Without OnShow the window stays up until Hide; with OnShow the work runs inside Execute and the
// window is gone when the call returns. Form(), Label() and Animate() are used while the window
// exists, since Form() is null once it has been taken down.
class xAnimeProgressDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // A fixed work area keeps the expected positions independent of the real screen. The
        // owner, 600 x 400 at (100, 100), ends at (700, 500) and so lies well inside it.
        SetWorkAreaProvider([] { return QRect(0, 0, 1200, 800); });
        owner = std::make_unique<QWidget>();
        owner->setObjectName(QStringLiteral("DataSentakuBox"));
        owner->setGeometry(100, 100, 600, 400);
        owner->show();
    }
    // Takes the provider out again, so that tests of other fixtures don't run with this work area.
    void TearDown() override { SetWorkAreaProvider(nullptr); }
    std::unique_ptr<QWidget> owner;
    testsupport::TempDir tmp;
};

TEST_F(xAnimeProgressDialog, OwnerIsDisabledWhileShownAndEnabledAgainByHide) {
    TxAnimeProgressDialog dlg;
    dlg.SetCaption(QStringLiteral("データのコピー"));
    dlg.SetInfoLabel(QStringLiteral("コピーしています..."));
    dlg.SetCommonAVI(aviCopyFiles);
    // OnShow is not set, so Execute returns with the window still up and the checks below see it
    // in use.
    dlg.Execute(owner.get());
    ASSERT_NE(nullptr, dlg.Form());
    EXPECT_TRUE(dlg.Showing());
    EXPECT_FALSE(owner->isEnabled());
    EXPECT_TRUE(dlg.Form()->isVisible());
    EXPECT_EQ(QStringLiteral("データのコピー"), dlg.Form()->windowTitle());
    EXPECT_TRUE(dlg.AnimeActive());
    EXPECT_NE(0, dlg.Handle());
    dlg.SetInfoLabel(QStringLiteral("3 / 10"));
    EXPECT_EQ(QStringLiteral("3 / 10"), dlg.Label()->text());
    EXPECT_FALSE(dlg.Cancel());
    // The click only sets the flag that the work polls. The window stays open, and the flag stays
    // set until CancelClear.
    dlg.CancelButton()->click();
    EXPECT_TRUE(dlg.Cancel());
    dlg.CancelClear();
    EXPECT_FALSE(dlg.Cancel());

    // A second Execute reuses the window and centres it over the owner.
    TxProgressForm* first = dlg.Form();
    dlg.Execute(owner.get());
    EXPECT_EQ(first, dlg.Form());
    const QRect o = owner->frameGeometry();
    // The position comes from the owner's frame and the form's own size, halved as integers. With
    // an owner frame 600 wide at x = 100 and a form 300 wide, x would be 100 + 300 / 2 = 250.
    EXPECT_EQ(QPoint(o.left() + (o.width() - first->width()) / 2, o.top() + (o.height() - first->height()) / 2),
              first->pos());

    dlg.Hide();
    EXPECT_FALSE(dlg.Showing());
    EXPECT_TRUE(owner->isEnabled());
    // Hide gives up the window, so a pointer taken from Form() before it, such as first, must not
    // be used from here on.
    EXPECT_EQ(nullptr, dlg.Form());
    EXPECT_EQ(0, dlg.Handle());
}

// A box that opens over the work hides the window first and belongs to the owner, which takes
// input for it; the window stays away until the work's next step shows it over the owner again.
TEST_F(xAnimeProgressDialog, ABoxHidesTheWindowUntilTheNextStep) {
    TxAnimeProgressDialog dlg;
    dlg.SetCaption(QStringLiteral("保存中"));
    dlg.SetCancelBtnShow(false);
    dlg.Execute(owner.get());
    bool hidden = false, takesInput = false;
    QWidget* boxOwner = nullptr;
    // Queued before the box opens, because ShowMessageText blocks until the box is closed. The
    // timer fires in the box's own event loop, notes what it sees and closes the box so that the
    // call can return.
    QTimer::singleShot(0, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // A failed ASSERT leaves only this lambda. The results then keep their initial false and
        // null, and the checks after the box fail too.
        ASSERT_TRUE(box);
        hidden = !dlg.Form()->isVisible();
        takesInput = box->isEnabled();
        boxOwner = box->parentWidget();
        box->close();
    });
    ShowMessageText(0, QStringLiteral("保存に失敗しました。"), {mbYes});
    EXPECT_TRUE(hidden);
    EXPECT_TRUE(takesInput);
    EXPECT_EQ(owner.get(), boxOwner);
    EXPECT_FALSE(dlg.Form()->isVisible());
    dlg.SetInfoLabel(QStringLiteral("次の処理"));
    EXPECT_TRUE(dlg.Form()->isVisible());
    // Showing the window again also disables the owner again, as the first Execute did.
    EXPECT_FALSE(owner->isEnabled());
    dlg.Hide();
    EXPECT_TRUE(owner->isEnabled());
}

TEST_F(xAnimeProgressDialog, HideWithoutExecuteOnlyEnablesTheOwner) {
    TxAnimeProgressDialog dlg;
    // Disabled by hand, so that only Hide can be what enables it. SetParentHandle names the owner
    // without any Execute.
    owner->setEnabled(false);
    dlg.SetParentHandle(WindowHandleOf(owner.get()));
    dlg.Hide();
    EXPECT_TRUE(owner->isEnabled());
    EXPECT_EQ(nullptr, dlg.Form());
}

TEST_F(xAnimeProgressDialog, WorkOfOnShowRunsModallyAndItsExceptionReachesTheCaller) {
    TxAnimeProgressDialog dlg;
    int runs = 0;
    // The handler gets the form itself as sender, already visible, so the work can rely on a
    // window being on screen.
    dlg.OnShow = [&](QObject* sender) {
        ++runs;
        EXPECT_NE(nullptr, dynamic_cast<TxProgressForm*>(sender));
        EXPECT_TRUE(static_cast<QWidget*>(sender)->isVisible());
    };
    dlg.Execute(owner.get());
    EXPECT_EQ(1, runs);
    EXPECT_EQ(nullptr, dlg.Form()); // the window lives only during Execute

    // The same dialog is used again with a new handler, which shows that Execute can be repeated
    // after a modal run.
    dlg.OnShow = [](QObject*) { throw std::runtime_error("コピーに失敗しました"); };
    try {
        dlg.Execute(owner.get());
        // Without this line an exception swallowed by Execute would let the test pass.
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ("コピーに失敗しました", e.what());
    }
    // The window is taken down on the exception path as well.
    EXPECT_EQ(nullptr, dlg.Form());
}

TEST_F(xAnimeProgressDialog, AnimationFiles) {
    const QString missing = tmp.file(QStringLiteral("missing.avi"));
    const QString unplayable = tmp.file(QStringLiteral("broken.avi"));
    const QString playable = tmp.file(QStringLiteral("progress.avi"));
    {
        // The block ends before any dialog runs, so the QFile destructors have flushed and closed
        // both files by the time they are read.
        QFile f(unplayable);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The length is given because the data contains zero bytes: 4 + 4 + 8 = 16. Without it,
        // write would stop at the first zero, after "RIFF".
        f.write("RIFF\0\0\0\0AVI LIST", 16);
        QFile g(playable);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(ProgressAnimationGif());
    }
    for (const QString& file : {missing, unplayable}) {
        TxAnimeProgressDialog dlg;
        dlg.SetAviFile(file);
        dlg.Execute(owner.get());
        // A file that can't be used is no error: its name is cleared and the dialog shows without
        // an animation.
        EXPECT_TRUE(dlg.AviFile().isEmpty()) << file.toStdString();
        EXPECT_FALSE(dlg.AnimeActive());
        dlg.Hide();
    }
    TxAnimeProgressDialog dlg;
    dlg.SetAviFile(playable);
    dlg.Execute(owner.get());
    EXPECT_EQ(playable, dlg.AviFile());
    EXPECT_TRUE(dlg.AnimeActive());
    dlg.Hide();
}

// A command names the animation in a folder that lacks it (the program's folder of the settings
// root) before each of its steps; the file beside this program plays, and a second step's caption
// and name leave the movie running.
TEST_F(xAnimeProgressDialog, TheAnimationRunsOnThroughASecondStep) {
    const QString named = tmp.file(QStringLiteral("progress.avi"));
    // If the named file existed, it would be played itself and the search beside the program would
    // go untested.
    ASSERT_FALSE(QFileInfo::exists(named));
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("progress.avi"));
    ASSERT_TRUE(QFileInfo(beside).isFile()) << "the build puts the animation beside the test program";
    TxAnimeProgressDialog dlg;
    // The second call finds the dialog showing and skips Execute, so its setters act on the open
    // window. The name passed is again the missing one and must lead to the same file.
    const auto step = [&](const QString& caption) {
        dlg.SetCaption(caption);
        dlg.SetInfoLabel(caption + QStringLiteral("、しばらくお待ちください…"));
        dlg.SetAviFile(named);
        dlg.SetCancelBtnShow(false);
        if (!dlg.Showing()) dlg.Execute(owner.get());
    };
    // Waits up to 3 seconds for the frame number to change. qWaitFor handles events meanwhile,
    // which the movie needs in order to advance.
    const auto runs = [&] {
        const int from = dlg.Animate()->Frame();
        return QTest::qWaitFor([&] { return dlg.Animate()->Frame() != from; }, 3000);
    };
    step(QStringLiteral("コピー中"));
    EXPECT_EQ(QFileInfo(beside).absoluteFilePath(), dlg.AviFile());
    EXPECT_TRUE(dlg.AnimeActive());
    EXPECT_TRUE(runs());
    step(QStringLiteral("復元中"));
    EXPECT_EQ(QStringLiteral("復元中"), dlg.Form()->windowTitle());
    EXPECT_EQ(QFileInfo(beside).absoluteFilePath(), dlg.AviFile());
    EXPECT_EQ(dlg.AviFile(), dlg.Animate()->FileName());
    EXPECT_TRUE(runs());
    dlg.Hide();
}

TEST_F(xAnimeProgressDialog, WithoutCancelButtonTheLabelAndAnimationAreCentredVertically) {
    TxAnimeProgressDialog dlg;
    dlg.SetCancelBtnShow(false);
    dlg.SetCommonAVI(aviFindFile);
    dlg.Execute(owner.get());
    // Both offsets are measured from the middle of the form. At a height of 120, half is 60, which
    // puts the label at y = 52 and the animation at y = 40.
    const int half = dlg.Form()->height() / 2;
    EXPECT_EQ(half - 8, dlg.Label()->y());
    EXPECT_EQ(half - 20, dlg.Animate()->y());
    EXPECT_EQ(60, dlg.Label()->x());
    EXPECT_TRUE(dlg.CancelButton() == nullptr || dlg.CancelButton()->isHidden());
    // Takes effect on the open window. With half at 60 the label moves to (20, 80), below the
    // middle.
    dlg.SetLabelPosition(xlpBottom);
    EXPECT_EQ(QPoint(20, half + 20), dlg.Label()->pos());
    dlg.Hide();
}

} // namespace
