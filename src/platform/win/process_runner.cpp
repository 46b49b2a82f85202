#include "platform/win/process_runner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <csignal>

#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"

#include <sys/prctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Why a program did not start or did not end, in Japanese: QProcess's own text is English.
QString startFailure(const QString& program) {
    const QString found = program.contains(QLatin1Char('/')) ? program : QStandardPaths::findExecutable(program);
    const QFileInfo info(found.isEmpty() ? program : found); // check-sources: outside data roots
    if (found.isEmpty() || !info.exists())
        return QStringLiteral("プログラム「%1」が見つかりません。").arg(program);
    if (!info.isFile() || !info.isExecutable())
        return QStringLiteral("プログラム「%1」を実行する権限がありません。").arg(program);
    return QStringLiteral("プログラム「%1」を起動できません（メモリなどの資源が足りません）。").arg(program);
}

} // namespace

ProcessResult runProcess(const ProcessRequest& request) {
    ProcessResult result;
    QProcess process; // check-sources: outside data roots (a program by its path)
    process.setProgram(request.program);
    process.setArguments(request.arguments);
    if (!request.workingFolder.isEmpty())
        process.setWorkingDirectory(request.workingFolder);
    if (!request.environment.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (auto it = request.environment.cbegin(); it != request.environment.cend(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
    }
    process.setStandardInputFile(QProcess::nullDevice());
    if (!request.outputFile.isEmpty()) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(request.outputFile, QIODevice::Truncate); // check-sources: outside data roots (a log the caller names)
    } else {
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
    }

    // The program ends with this one, also when this one is killed: nobody else would wait for it,
    // and it would go on writing where its results are no longer wanted. The wait below keeps the
    // starting thread (to which the signal is tied) alive as long as the program runs.
    const pid_t starter = ::getpid();
    process.setChildProcessModifier([starter] {
        // The program gets the signals as this one got them, not held as they are here.
        restoreEndingSignalsInChild();
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != starter) ::_exit(127);
    });

    process.start();
    if (!process.waitForStarted(-1)) {
        result.status = ProcessResult::Status::FailedToStart;
        result.error = startFailure(request.program);
        return result;
    }

    try {
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
            if (process.state() != QProcess::NotRunning)
                loop.exec();
        }
        // The loop also returns when the program ends: a step that stops then stops here.
        while (process.state() != QProcess::NotRunning) {
            progressPoint();
            process.waitForFinished(PumpInterval);
        }
    } catch (...) {
        // Stopped: the program goes first, and nothing of it is left behind.
        process.kill();
        process.waitForFinished(-1);
        throw;
    }

    if (process.exitStatus() == QProcess::CrashExit) {
        result.status = ProcessResult::Status::Crashed;
        result.signal = process.exitCode(); // a crash's code is its signal
        result.error = QStringLiteral("プログラム「%1」が異常終了しました。").arg(request.program);
        return result;
    }
    result.status = ProcessResult::Status::Finished;
    result.exitCode = process.exitCode();
    return result;
}

} // namespace platform
