// ovren-host [--program PATH] [--handle N] [--message N] [--function N] OUTPUT
// ovren-host --menu
//
// Plays the host program that starts the linkage wizard: listens on its window link, starts the
// wizard with the argument "handle,message,function,OUTPUT", prints each operation it receives
// (disable, activate, enable, post) and exits with the end state of the wizard's report (0 file
// created, 1 cancelled, 2 failed); 2 as well when the wizard ends without a report, and 128 + the
// signal when a signal ended the host (it passes the signal on to the wizard as its close request).
// Only operations of the wizard it started are taken.
//
// With --menu it plays the accounting product's menu program instead: the logon, then the
// data-selection dialog in process type 1, whose answer it prints (exit 0 when data was chosen,
// 1 otherwise).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <optional>

#include <csignal>
#include <cstring>

#include "app/MenuHost.h"
#include "app/Program.h"
#include "app/rendo/ProgramLibraries.h"
#include "platform/cli/command_line.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/host_window.h"

namespace {

// A started program that does not hold SIGTERM by then never will: the signal goes to it as it is.
constexpr int ProgramStartBoundMs = 5000;

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

QString describe(const platform::HostWindowMessage& m) {
    using Kind = platform::HostWindowMessage::Kind;
    switch (m.kind) {
    case Kind::Disable: return QStringLiteral("無効化");
    case Kind::Enable: return QStringLiteral("有効化");
    case Kind::Activate: return QStringLiteral("アクティブ化");
    case Kind::Post: break;
    }
    return QStringLiteral("メッセージ: 番号=%1 機能番号=%2 終了状態=%3").arg(m.message).arg(m.wParam).arg(m.lParam);
}

// The started program can take SIGTERM: it holds it (from its first line, as ours do), handles or
// ignores it. Before that (while the system loads it) the signal's default action would end it.
bool takesTerm(qint64 APid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly)) return false;
    const quint64 term = quint64(1) << (SIGTERM - 1);
    for (const QByteArray& line : status.read(64 * 1024).split('\n')) {
        if (!line.startsWith("SigBlk:") && !line.startsWith("SigIgn:") && !line.startsWith("SigCgt:")) continue;
        bool ok = false;
        const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
        if (ok && (mask & term) != 0) return true;
    }
    return false;
}

// The menu program starts as the program does: one start-up, so its windows (and Qt's own file
// and print dialogs) look and read the same.
int runMenu(int argc, char* argv[]) {
    return RunProgramStartup(argc, argv, "ovren-host", InstallProgramLibraries, [] {
        const TMenuHostAnswer answer = RunMenuHost();
        // A signal ended the menu: what the dialog answered on its way out means nothing.
        if (const int signal = platform::endingSignal()) out() << QStringLiteral("メニュー: シグナル %1 で終了しました\n").arg(signal);
        else out() << DescribeMenuHostAnswer(answer);
        out() << Qt::flush;
        return answer.Result == 1 ? 0 : 1;
    });
}

const QString MenuUsage = QStringLiteral(
    "使い方: ovren-host --menu\n"
    "メニュープログラムとして動きます: ログオンし、データ選択（処理区分1）を開いて、その答えを表示します。\n"
    "\n");

QString hostUsage(const QString& ABeside) {
    return QStringLiteral("使い方: ovren-host [--program パス] [--handle N] [--message N] [--function N] 出力ファイル\n"
                          "        ovren-host --menu\n"
                          "\n"
                          "ホストプログラムとして連動ウィザードを起動し、ウィザードから届いた操作を表示します。\n"
                          "終了状態はウィザードの報告した終了状態です（0 作成、1 キャンセル、2 失敗・報告なし）。\n"
                          "シグナルを受けたときは、それをウィザードに終了の要求として渡し、128 + シグナルで終了します。\n"
                          "\n"
                          "  --program パス  ウィザード（既定: %1）\n"
                          "  --handle N      ホストのウィンドウハンドル（既定 4711）\n"
                          "  --message N     メッセージ番号（既定 32769）\n"
                          "  --function N    機能番号（既定 0）\n"
                          "  --menu          メニュープログラムとして動きます（上記）。\n")
               .arg(ABeside) +
           platform::cli::helpAndVersionLines();
}

} // namespace

int main(int argc, char* argv[]) {
    platform::holdEndingSignals();
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--menu") == 0) {
            QStringList args;
            for (int j = 0; j < argc; ++j) args << QString::fromLocal8Bit(argv[j]);
            const QString usage = MenuUsage + platform::cli::helpAndVersionLines();
            if (const auto answered = platform::cli::answer(args, usage, {QStringLiteral("--menu")})) return *answered;
            return runMenu(argc, argv);
        }
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ovren-host"));
    QCommandLineParser parser;
    // Installed, the wizard lies beside this tool; in the build tree, in the shell's folder.
    const QDir here(QCoreApplication::applicationDirPath());
    const QString beside = QFileInfo::exists(here.filePath(QStringLiteral("ovren-rendo")))
                               ? here.filePath(QStringLiteral("ovren-rendo"))
                               : QDir::cleanPath(here.filePath(QStringLiteral("../../src/app/ovren-rendo")));
    const QCommandLineOption programOption(QStringLiteral("program"), QString(), QStringLiteral("PATH"), beside);
    const QCommandLineOption handleOption(QStringLiteral("handle"), QString(), QStringLiteral("N"), QStringLiteral("4711"));
    const QCommandLineOption messageOption(QStringLiteral("message"), QString(), QStringLiteral("N"),
                                           QStringLiteral("32769"));
    const QCommandLineOption functionOption(QStringLiteral("function"), QString(), QStringLiteral("N"),
                                            QStringLiteral("0"));
    const QCommandLineOption menuOption(QStringLiteral("menu"));
    parser.addOptions({programOption, handleOption, messageOption, functionOption, menuOption});
    const QString usage = hostUsage(beside);
    if (const auto answered = platform::cli::parse(parser, app.arguments(), usage)) return *answered;
    if (parser.positionalArguments().size() != 1)
        return platform::cli::refuse(QStringLiteral("出力ファイルを一つ指定してください"), usage);
    bool ok = false;
    const qint64 handle = parser.value(handleOption).toLongLong(&ok);
    if (!ok || handle <= 0) {
        return platform::cli::refuse(QStringLiteral("--handle には 1 以上の数を指定してください"), usage);
    }
    // Before anything is started: a host that cannot take its signals starts no wizard.
    platform::installEndingSignals(platform::EndingMode::Headless);
    platform::HostWindowServer host(handle);
    if (!host.isListening()) {
        QTextStream(stderr) << "ovren-host: " << host.errorString() << "\n" << Qt::flush;
        return 2;
    }
    const QString output = QFileInfo(parser.positionalArguments().first()).absoluteFilePath();
    const QString argument = QStringLiteral("%1,%2,%3,%4")
                                 .arg(handle)
                                 .arg(parser.value(messageOption), parser.value(functionOption), output);
    QProcess wizard;
    wizard.setProcessChannelMode(QProcess::ForwardedChannels);
    // Qt starts the child without running the fork handlers, so the mask this tool holds would be
    // the wizard's start mask, passed on to whatever it starts.
    wizard.setChildProcessModifier([] { platform::restoreEndingSignalsInChild(); });
    wizard.start(parser.value(programOption), {argument});
    if (!wizard.waitForStarted()) {
        QTextStream(stderr) << "ovren-host: " << QStringLiteral("起動できません: ") << parser.value(programOption) << "\n"
                            << Qt::flush;
        return 2;
    }
    host.acceptOnlyFrom(wizard.processId());
    QElapsedTimer started;
    started.start();
    bool passedOn = false;
    out() << QStringLiteral("起動しました: ") << parser.value(programOption) << " " << argument << "\n" << Qt::flush;

    std::optional<qint64> endState;
    const auto take = [&](int timeoutMs) {
        while (auto m = host.receive(timeoutMs)) {
            out() << describe(*m) << "\n" << Qt::flush;
            if (m->kind == platform::HostWindowMessage::Kind::Post) endState = m->lParam;
            timeoutMs = 0;
        }
    };
    while (wizard.state() != QProcess::NotRunning) {
        // A signal to the host is passed on to the wizard as its host's close request, once the
        // wizard can take it; a program that never holds it gets it after a while all the same.
        if (platform::endingSignal() != 0 && !passedOn &&
            (takesTerm(wizard.processId()) || started.hasExpired(ProgramStartBoundMs))) {
            passedOn = true;
            wizard.terminate();
        }
        take(200);
        wizard.waitForFinished(10);
    }
    take(500); // what was posted just before the end
    if (wizard.exitStatus() == QProcess::CrashExit)
        out() << QStringLiteral("ウィザードは処理しないシグナルで終了しました\n");
    else out() << QStringLiteral("ウィザードの終了コード: ") << wizard.exitCode() << "\n";
    const int signal = platform::endingSignal();
    if (passedOn)
        out() << QStringLiteral("ホストが受けたシグナル %1 を終了の要求としてウィザードに渡しました\n").arg(signal);
    // The last line says the status the host exits with.
    const int status = platform::endingStatus(endState ? int(*endState) : 2);
    if (signal != 0)
        out() << (endState ? QStringLiteral("ウィザードの報告した終了状態: %1\n").arg(*endState)
                           : QStringLiteral("報告がありません\n"))
              << QStringLiteral("シグナル %1 を受けたため終了状態 %2\n").arg(signal).arg(status);
    else if (!endState)
        out() << QStringLiteral("報告がありません: 終了状態 %1\n").arg(status);
    else
        out() << QStringLiteral("終了状態 %1\n").arg(status);
    out() << Qt::flush;
    return status;
}
