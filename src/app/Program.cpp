#include "app/Program.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMetaEnum>
#include <QSet>
#include <QFont>
#include <QFontDatabase>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "app/WebMenuL.h"
#include "app/main.h"
#include "balance/uAccZanCmp1.h"
#include "controls/ControlServices.h"
#include "controls/FocusFrameStyle.h"
#include "controls/SDI.h"
#include "controls/WindowManagerEvents.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/cli/command_line.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/named_mutex.h"

const QString MutexAccounting = QStringLiteral("TEVALON000");
const QString MutexTools = QStringLiteral("TEVALON2_TOOLS");
const QString MutexOwn = QStringLiteral("OVREN_RENDO");

namespace {

// The process-wide mutex of this program and the result of the form's initialisation.
platform::NamedMutex g_Mutex;
bool g_InitResult = false;
// A close request came before the main window took them (RunProgramMain).
bool g_CloseRequestedEarly = false;

constexpr int ExitRefused = 2;
// No display to show the wizard on: the run ends as a refused start.
constexpr int ExitNoDisplay = ExitRefused;
// The display went away during the run: the run did not finish, as the host hears without a report.
constexpr int ExitDisplayLost = 2;

} // namespace

void DismissOpenBoxes() {
    // A popup (a menu, a combo box's list) first, then the boxes from the innermost out: a dialog's
    // run ends and it hides, nothing of its own runs (its cancel would write what it keeps, or
    // connect again what the end closes); it is never freed, since most of them live on their
    // caller's stack. Any other window is closed (its close is only accepted during the end).
    QSet<QWidget*> tried;
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (tried.contains(popup)) break;
        tried.insert(popup);
        popup->close();
    }
    while (QWidget* modal = QApplication::activeModalWidget()) {
        if (tried.contains(modal)) break;
        tried.insert(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal)) DismissDialogAtEnd(dialog);
        else modal->close();
    }
}

TProgramSeams& ProgramSeams() {
    static TProgramSeams seams{[] { return QApplication::exec(); }};
    return seams;
}

void InstallProgramServices() {
    InitializeAccRecord();
    installControlServices();
    InstallStatementTablesHook();
    InstallDataInfomationAccess();
    InstallDataListRowWriter();
    RegisterDataSentakuBox();
    RegisterWebMenuL();
}

int RunProgram(const QStringList& AArgs) {
    // Asked to close before anything is held: the run ends as cancelled.
    platform::takeArrivedSignals();
    if (g_CloseRequestedEarly) return esCancel;
    const auto refuse = [](const QString& text) {
        ShowMessageText(2, text, {mbOK});
        return ExitRefused;
    };
    if (platform::NamedMutex::exists(MutexAccounting))
        return refuse(QStringLiteral("Quorvix財務が起動しています。同時に起動することは出来ません。"));
    if (platform::NamedMutex::exists(MutexTools))
        return refuse(QStringLiteral("Quorvix財務ツールが起動しています。同時に起動することは出来ません。"));
    // Taken in one step, so of two copies started together exactly one runs.
    if (g_Mutex.tryAcquire(MutexOwn) == platform::NamedMutex::Result::AlreadyHeld)
        return refuse(QStringLiteral("アプリケーションは既に起動しています。"));

    // The title "連動ﾃﾞｰﾀの作成" of the application is not given to Qt as its display name: Qt
    // would append it to the title of every window, and a narrow dialog would lose its own.
    int exitCode = ExitRefused;
    {
        auto form = std::make_unique<TForm1>();
        // The same end when the display goes away, where the run stands.
        const platform::LostDisplayStep lostDisplay([&form] {
            form->EndRun();
            g_Mutex.release();
        });
        try {
            form->FormCreate(AArgs);
            g_InitResult = form->InitForm();
            QCoreApplication::processEvents();
            if (g_InitResult) {
                form->show();
                ProgramSeams().RunMessageLoop();
            }
        } catch (const EProgramStop&) {
            g_InitResult = false;
        }
        // A close request that stopped a step may have come just as the loop ended (its taker
        // sets the end state).
        platform::takeArrivedSignals();
        // What the windows the end dismissed still hold goes first.
        platform::runEndSteps();
        // The one end, with every loop returned: however the run ended (its own close, a close
        // request, a signal), the data set and the logon record are let go here at the latest.
        form->EndRun();
        g_Mutex.release();
        // The data module goes before the main form, whose destruction reports to the host. An end
        // that was asked for stays standing meanwhile: nothing that is freed writes then.
        delete DM;
        DM = nullptr;
        exitCode = form->ExitStatus();
        form.reset();
    }
    return exitCode;
}

namespace {

// Set while the application object connects to the display: a failure there is Qt's fatal
// message, which would abort the process with advice about reinstalling.
bool g_OpeningDisplay = false;
QtMessageHandler g_PreviousHandler = nullptr;
const char* g_ProgramName = "ovren-rendo";

// What escaped an event handler or a slot: said with its place, and the program ends through its
// one end as a failure. Qt itself would end the process from inside the loop, unreleased.
void escaped(QObject* AReceiver, QEvent* AEvent, const char* AWhat) {
    const QString receiver = AReceiver ? QString::fromLatin1(AReceiver->metaObject()->className()) +
                                             (AReceiver->objectName().isEmpty() ? QString()
                                                                                : QLatin1Char(' ') + AReceiver->objectName())
                                       : QStringLiteral("?");
    const char* event = QMetaEnum::fromType<QEvent::Type>().valueToKey(AEvent ? AEvent->type() : QEvent::None);
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("%1: 処理中に予期しないエラーが発生したため終了します（%2、%3）: %4")
                     .arg(QString::fromLocal8Bit(g_ProgramName), receiver,
                          event ? QString::fromLatin1(event) : QString::number(AEvent ? int(AEvent->type()) : 0),
                          QString::fromUtf8(AWhat))
                     .toLocal8Bit()
                     .constData());
    std::fflush(stderr);
    platform::requestFailedEnd();
}

// The application object of every program with windows: no exception leaves an event handler or
// a slot, and once the program ends a close (Qt's close of every window as a loop quits, a window
// manager's) is only accepted: what a window would let go of at its close, the end after the
// loops lets go of, and a dialog the end dismissed must not write into what is closed by then.
class ProgramApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* AReceiver, QEvent* AEvent) override {
        if (AEvent->type() == QEvent::Close && AReceiver->isWidgetType() && platform::programEnding()) {
            AEvent->accept();
            return true;
        }
        try {
            return QApplication::notify(AReceiver, AEvent);
        } catch (const platform::EndedBySignal&) {
            // Work the end stopped is no failure: the end is under way and says its own line.
        } catch (const std::exception& e) {
            escaped(AReceiver, AEvent, e.what());
        } catch (...) {
            escaped(AReceiver, AEvent, "");
        }
        return false;
    }
};

// Qt's platform layer says this when the display has gone and ends the process right after. Only
// on the main thread can the end run (it uses the windows' data); elsewhere Qt's exit follows.
bool displayLostLine(QtMsgType type, const QString& message) {
    return type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) && qApp &&
           QThread::currentThread() == qApp->thread();
}

void displayFailureHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // The platform layer's own lines about the display it could not reach add nothing to ours.
    if (g_OpeningDisplay && type != QtFatalMsg && QByteArray(context.category).startsWith("qt.qpa")) return;
    if (type == QtFatalMsg && g_OpeningDisplay) {
        const QByteArray display = qgetenv("DISPLAY");
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("%1: 画面（ディスプレイ%2）を開けませんでした。"
                                    "デスクトップの中から起動してください。")
                         .arg(QString::fromLocal8Bit(g_ProgramName),
                              display.isEmpty() ? QString() : QStringLiteral(" ") + QString::fromLocal8Bit(display))
                         .toLocal8Bit()
                         .constData());
        std::fflush(stderr);
        std::_Exit(ExitNoDisplay);
    }
    if (g_PreviousHandler) g_PreviousHandler(type, context, message);
    else std::fprintf(stderr, "%s\n", qFormatLogMessage(type, context, message).toLocal8Bit().constData());
    if (!g_OpeningDisplay && displayLostLine(type, message)) {
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("%1: 画面（ディスプレイ）との接続が切れたため終了します。")
                         .arg(QString::fromLocal8Bit(g_ProgramName))
                         .toLocal8Bit()
                         .constData());
        // Nothing can be shown any more: a box on the way out answers with its default, on the
        // error output.
        SetMessageService(nullptr);
        SetInputService(nullptr);
        platform::endOnLostDisplay(ExitDisplayLost);
    }
}

// --help and --version answer without a display, and an option the program does not know is
// refused there; anything else is the program's own argument.
std::optional<int> answeredWithoutDisplay(int argc, char* argv[]) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    return platform::cli::answer(args,
                                 QStringLiteral("使い方: ovren-rendo [ウィンドウ,メッセージ,機能番号,出力ファイル]\n"
                                                "\n"
                                                "会計データから法人税の申告用の中間ファイルを作成するウィザードを開きます。\n"
                                                "引数なし: 単独で起動し、出力ファイルはウィザードで指定します。\n"
                                                "引数一つ: 呼び出し元のプログラムが渡す四つの値（カンマ区切り）。\n"
                                                "\n"
                                                "  --help     この説明を表示します。\n"
                                                "  --version  バージョンを表示します。\n"
                                                "\n"
                                                "画面（ディスプレイ）が必要です。\n"));
}

} // namespace

QString ProgramFontFamily() {
    const QStringList families = QFontDatabase::families();
    for (const QString& family : {QStringLiteral("Noto Sans CJK JP"), QStringLiteral("IPAPGothic"),
                                  QStringLiteral("IPAGothic")})
        if (families.contains(family)) return family;
    return QString();
}

int RunProgramStartup(int argc, char* argv[], const char* AName, const std::function<void()>& AInstallLibraries,
                      const std::function<int()>& ABody) {
    // Until the handlers are in place (and in every thread started meanwhile), a signal waits.
    platform::holdEndingSignals();
    g_ProgramName = AName;
    g_PreviousHandler = qInstallMessageHandler(displayFailureHandler);
    setJapaneseLocaleForQt();
    g_OpeningDisplay = true;
    ProgramApplication app(argc, argv);
    g_OpeningDisplay = false;
    QApplication::setApplicationName(QString::fromLocal8Bit(AName));
    QApplication::setApplicationVersion(QStringLiteral(OVREN_VERSION));
    installFocusFrameStyle();
    if (const QString family = ProgramFontFamily(); !family.isEmpty()) QApplication::setFont(QFont(family, 9));
    InstallProgramServices();
    installQtJapanese();
    if (AInstallLibraries) AInstallLibraries();
    platform::installEndingSignals();
    platform::setEndingStep(DismissOpenBoxes);
    EndWhenWindowsAreDestroyedFromOutside();
    const int status = ABody();
    platform::setEndingStep({});
    return platform::endingStatus(status);
}

int RunProgramMain(int argc, char* argv[], const std::function<void()>& AInstallLibraries) {
    if (const auto answered = answeredWithoutDisplay(argc, argv)) return *answered;
    // SIGTERM is the wizard's close request from its first moment, before its main window takes
    // them: the run then ends as cancelled, as the window's own request would end it.
    platform::setCloseRequestTaker([] {
        g_CloseRequestedEarly = true;
        platform::requestEnd();
    });
    return RunProgramStartup(argc, argv, "ovren-rendo", AInstallLibraries, [] {
        QStringList args = QApplication::arguments();
        if (!args.isEmpty()) args.removeFirst();
        return RunProgram(args);
    });
}
