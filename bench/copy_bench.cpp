// ovren-copy-bench: the copy under every paste, save and shared copy (platform::copyFileReplacing,
// through copyDescriptorReplacing: written beside the target, sent towards the disk behind the
// writing, fsynced and renamed) against `cp -a` of the same file followed by `sync` of the copy.
//
//   ovren-copy-bench [--mib N] [--rounds R] [--work DIR]
//
// The source of N MiB (default 2048) is written once in DIR (default: OVREN_BENCH_DATA, else
// bench-data/ of the build tree) and kept. The R rounds (default 5) take both copies one after the
// other, the order changing every round, so that a busy machine slows both alike. Each round
// prints both times, their ratio and the machine's load (its one-minute average); for the copy
// also the longest gap between two runs of the progress pump (what a progress window waits to
// paint) and the most memory the whole machine had waiting for the disk (Dirty + Writeback in
// /proc/meminfo) at those runs; then the medians.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "TimedTool.h"
#include "platform/cli/command_line.h"
#include "platform/files/replacing_file.h"
#include "platform/progress/progress_pump.h"

namespace {

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Dirty + Writeback of the whole machine, in MiB.
double waitingForDisk() {
    QFile f(QStringLiteral("/proc/meminfo"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    double kib = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("Dirty:") || line.startsWith("Writeback:"))
            kib += line.simplified().split(' ').value(1).toDouble();
    }
    return kib / 1024.0;
}

// The source, written once: bytes that no layer below can fold away.
void makeSource(const QString& path, qint64 mib) {
    if (QFileInfo(path).size() == mib << 20)
        return;
    std::vector<char> block(std::size_t(1) << 20);
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    platform::ReplacingFile f(path);
    if (!f.open())
        throw std::runtime_error(f.errorString().toStdString());
    for (qint64 i = 0; i < mib; ++i) {
        for (std::size_t j = 0; j + 8 <= block.size(); j += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(block.data() + j, &x, 8);
        }
        if (!f.write(block.data(), qint64(block.size())))
            throw std::runtime_error(f.errorString().toStdString());
    }
    if (!f.commit())
        throw std::runtime_error(f.errorString().toStdString());
}

void run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ") +
                                  QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
}

struct Copy {
    double seconds = 0;
    double longestGapMs = 0;
    double peakWaitingMiB = 0;
};

Copy ourCopy(const QString& from, const QString& to) {
    Copy c;
    QElapsedTimer gap;
    gap.start();
    const platform::ProgressPump saved = platform::setProgressPump([&] {
        c.longestGapMs = std::max(c.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
        c.peakWaitingMiB = std::max(c.peakWaitingMiB, waitingForDisk());
        gap.start();
    });
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool copied = platform::copyFileReplacing(from, to, &error);
    c.seconds = double(timer.nsecsElapsed()) / 1e9;
    c.longestGapMs = std::max(c.longestGapMs, double(gap.nsecsElapsed()) / 1e6);
    platform::setProgressPump(saved);
    if (!copied)
        throw std::runtime_error(error.toStdString());
    return c;
}

double cpAndSync(const QString& from, const QString& to) {
    QElapsedTimer timer;
    timer.start();
    run(QStringLiteral("cp"), {QStringLiteral("-a"), from, to});
    run(QStringLiteral("sync"), {to});
    return double(timer.nsecsElapsed()) / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const auto value = [&](const QString& name, const QString& fallback) { return benchtool::optionValue(a, name, fallback); };
    const QString usage =
        QStringLiteral("使い方: ovren-copy-bench [--mib N] [--rounds R] [--work フォルダ]\n"
                       "\n"
                       "貼り付け・保存・共有コピーのファイルのコピー（N MiB、既定 2048）を cp -a と sync と交互に R 回"
                       "（既定 5）計ります。元のファイルはフォルダに一度作って残します。\n"
                       "\n") +
        platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::answer(
            a, usage, {QStringLiteral("--mib"), QStringLiteral("--rounds"), QStringLiteral("--work")}))
        return *answered;
    try {
        const qint64 mib = std::max<qint64>(1, value(QStringLiteral("--mib"), QStringLiteral("2048")).toLongLong());
        const int rounds = std::max(1, value(QStringLiteral("--rounds"), QStringLiteral("5")).toInt());
        const QString benchData = qEnvironmentVariable("OVREN_BENCH_DATA");
        const QString work =
            value(QStringLiteral("--work"), benchData.isEmpty() ? QStringLiteral(OVREN_BENCH_DATA_DIR) : benchData);
        QDir().mkpath(work);
        const QString source = QDir(work).filePath(QStringLiteral("copy-bench-%1.bin").arg(mib));
        const QString ours = QDir(work).filePath(QStringLiteral("copy-bench-ours.bin"));
        const QString theirs = QDir(work).filePath(QStringLiteral("copy-bench-cp.bin"));
        makeSource(source, mib);
        run(QStringLiteral("sync"), {source});

        std::vector<double> ratios, ourTimes, cpTimes;
        out() << "file: " << mib << " MiB, " << rounds << " rounds, the order changing every round\n"
              << "round  load  copy s  cp -a + sync s  copy/cp  longest pump gap ms  peak waiting for disk MiB"
              << Qt::endl;
        for (int round = 1; round <= rounds; ++round) {
            const double load = benchtool::loadAverage();
            Copy c;
            double cp = 0;
            if (round % 2) {
                c = ourCopy(source, ours);
                cp = cpAndSync(source, theirs);
            } else {
                cp = cpAndSync(source, theirs);
                c = ourCopy(source, ours);
            }
            QFile::remove(ours);
            QFile::remove(theirs);
            ratios.push_back(c.seconds / cp);
            ourTimes.push_back(c.seconds);
            cpTimes.push_back(cp);
            out() << QStringLiteral("%1  %2  %3  %4  %5  %6  %7")
                         .arg(round, 5)
                         .arg(load, 4, 'f', 1)
                         .arg(c.seconds, 6, 'f', 2)
                         .arg(cp, 14, 'f', 2)
                         .arg(c.seconds / cp, 7, 'f', 2)
                         .arg(c.longestGapMs, 19, 'f', 0)
                         .arg(c.peakWaitingMiB, 25, 'f', 0)
                  << Qt::endl;
        }
        out() << QStringLiteral("median  copy %1 s  cp -a + sync %2 s  copy/cp %3")
                     .arg(benchtool::median(ourTimes), 0, 'f', 2)
                     .arg(benchtool::median(cpTimes), 0, 'f', 2)
                     .arg(benchtool::median(ratios), 0, 'f', 2)
              << Qt::endl;
        return 0;
    } catch (const std::exception& e) {
        QTextStream(stderr) << "ovren-copy-bench: " << e.what() << Qt::endl;
        return 1;
    }
}
