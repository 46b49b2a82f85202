// A step's progress window and the failure box of its step, on a display with a window manager, as
// the operator sees them: while the box is on the screen the progress window is not (no window
// with the manager's close button behind it), the box belongs to the window the step runs in, and
// it takes the operator's click although that window was blocked by the progress. The steps: the
// data selection's save into a folder where its backup cannot be made ("保存中"), and the wizard's
// connect to a data set that the cloud receive before it left damaged ("接続中"). Each row is its
// own program on that display (the other shell tests run offscreen).
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "AppTestSupport.h"
#include "DesktopDisplay.h"
#include "WizardTestSupport.h"
#include "app/Program.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/z5MessageDlg2.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataSentaku.h"

namespace {

int g_argc = 1;
char g_name[] = "app_desktop_tests";
char* g_argv[] = {g_name, nullptr};

// What the boxes of a step showed over, looked at once each box is on the screen.
struct BoxLooks {
    int boxes = 0;
    bool duringStep = false;     // a progress window was waiting (hidden) behind the first box
    bool progressShown = false;  // a progress window was on the screen while a box was
    unsigned long firstOwner = 0; // the window the first box is a transient of
    bool firstClosedByClick = false;
};

// Looks at every box as it comes; the first is answered with a click on its button as the operator
// would, the others with Esc.
class BoxWatch {
public:
    explicit BoxWatch(testsupport::DesktopClient& ADesktop) : FDesktop(ADesktop) {
        FTimer.setInterval(20);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { look(); });
        FTimer.start();
    }
    BoxLooks looks;
    // Whether every look held, the first box belonging to AOwner.
    bool held(unsigned long AOwner) {
        look();
        std::fprintf(stderr, "boxes=%d during=%d shown=%d owned=%d clicked=%d\n", looks.boxes, int(looks.duringStep),
                     int(looks.progressShown), int(looks.firstOwner == AOwner), int(looks.firstClosedByClick));
        return looks.boxes > 0 && looks.duringStep && !looks.progressShown && looks.firstOwner == AOwner &&
               looks.firstClosedByClick;
    }

private:
    void look() {
        // A guard against a hang, not a measurement.
        if (++FRounds > 3000) std::_Exit(2);
        // (A box is deleted once its answer is taken.)
        if (FClickSent && (!FClicked || !FClicked->isVisible())) looks.firstClosedByClick = true;
        auto* box = dynamic_cast<TMessageBox2*>(QApplication::activeModalWidget());
        if (box && box == FClicked) {
            // A click the window manager took before the box was its to click is given again.
            if (++FSinceClick % 25 == 0) clickButtonOf(box);
            return;
        }
        if (!box || !box->isActiveWindow() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        const QList<unsigned long> stack = FDesktop.stacking();
        if (!stack.contains(box->winId())) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TxProgressForm*>(w)) {
                if (w->isVisible() || stack.contains(w->winId())) looks.progressShown = true;
                else if (looks.boxes == 0) looks.duringStep = true;
            }
        std::fprintf(stderr, "box: %s\n", qPrintable(MessageTextOf(box)));
        if (looks.boxes++ > 0) {
            box->reject();
            return;
        }
        looks.firstOwner = FDesktop.transientFor(box->winId());
        FClicked = box;
        FClickSent = true;
        clickButtonOf(box);
    }
    void clickButtonOf(QWidget* ABox) {
        for (QPushButton* button : ABox->findChildren<QPushButton*>())
            if (button->isVisible()) {
                const QPoint centre = button->mapToGlobal(button->rect().center());
                FDesktop.click(centre.x(), centre.y());
                return;
            }
    }
    static QString MessageTextOf(QWidget* ABox) {
        QStringList lines;
        for (QLabel* label : ABox->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) lines << label->text();
        return lines.join(QLatin1Char('|'));
    }

    testsupport::DesktopClient& FDesktop;
    QTimer FTimer;
    int FRounds = 0;
    QPointer<QWidget> FClicked;
    bool FClickSent = false;
    int FSinceClick = 0;
};

// A test's child on the desktop display, with the program's services and real boxes; it ends
// with 0 when ABody answers true. It runs the test program anew: its own demo environment and
// temporary folders go at its exit.
[[noreturn]] void onDesktop(const QString& ADisplay, const std::function<bool(testsupport::DesktopClient&)>& ABody) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", ADisplay.toLocal8Bit());
    qunsetenv("XAUTHORITY");
    bool held = false;
    {
        QApplication app(g_argc, g_argv);
        QApplication::setQuitOnLastWindowClosed(false);
        InstallProgramServices();
        testsupport::DesktopClient desktop(ADisplay);
        held = ABody(desktop);
    }
    std::fflush(stderr);
    std::exit(held ? 0 : 1);
}

// The wizard of the shell's tests, with the real boxes instead of its recorder.
struct ShownWizard {
    IMessageService* boxes = MessageService();
    wizardtest::Wizard w;
    ShownWizard() { SetMessageService(boxes); }
};

// The cloud receive that leaves the data set's database damaged; the send finds nothing to do.
class DamagingCloud : public ICloudShareService {
public:
    Integer Cloud_Jyusin(const QString& ADataPath, Integer, Integer) override {
        QDir folder(ADataPath);
        folder.rename(QStringLiteral("vmacc2.fdb"), QStringLiteral("vmacc2.kept"));
        QFile damaged(folder.filePath(QStringLiteral("vmacc2.fdb")));
        if (damaged.open(QIODevice::WriteOnly)) damaged.write("this file was damaged\n");
        return 0;
    }
    Integer Cloud_Jyusin2(const QString&, Integer) override { return 9; }
    QString FJDPath() const override { return QString(); }
    Integer Cloud_Sousin(const QString&, const QString&, Integer) override { return 0; }
    Integer Cloud_Kousin(const QString&) override { return 9; }
    Integer Cloud_Set(const QString&) override { return 1; }
    Integer CLOUD_LINE() const override { return 0; }
    bool Kara() const override { return false; }
};

class ProgressBoxesDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        display_ = testsupport::desktopDisplay();
        ASSERT_FALSE(display_.isEmpty());
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    QString display_;
};

TEST_F(ProgressBoxesDesktop, TheSavesFailureBoxShowsWithoutItsProgressWindow) {
    const auto run = [this] {
        onDesktop(display_, [](testsupport::DesktopClient& desktop) -> bool {
            ShownWizard shown;
            shown.w.logOn();
            TDataSentakuBox selection;
            selection.SetProcType(0);
            selection.SetPrepare(true);
            selection.show();
            const QString data = wizardtest::medicalFolder();
            for (int row = 0; row < selection.Grid().rowCount(); ++row)
                if (QDir::cleanPath(selection.GetRowDataPath(row)) == QDir::cleanPath(data))
                    selection.Grid().setCurrentCell(row, 0);
            // The backup's working name is taken by a folder: the backup cannot be made.
            const testsupport::TempDir target;
            QDir().mkpath(target.file(QStringLiteral("vmacc2.fbk.~wk")));
            BoxWatch watch(desktop);
            std::fprintf(stderr, "save=%d\n", int(selection.DataSave(target.path())));
            return watch.held(selection.winId());
        });
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "boxes=");
}

TEST_F(ProgressBoxesDesktop, TheWizardsConnectFailureBoxShowsWithoutItsProgressWindow) {
    const auto run = [this] {
        onDesktop(display_, [](testsupport::DesktopClient& desktop) -> bool {
            const QString data = wizardtest::companyFolder();
            SetCloudShareService([](QObject*) { return std::make_unique<DamagingCloud>(); });
            ShownWizard shown;
            wizardtest::Wizard& w = shown.w;
            w.logOn();
            wizardtest::execCompany(data, QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=1 WHERE REC=1"));
            w.next();
            BoxWatch watch(desktop);
            w.choose(data);
            return watch.held(w.form().winId());
        });
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "boxes=");
}

} // namespace
