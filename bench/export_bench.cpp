// The export as the wizard's Finish runs it (the headless driver's road, in this process) on two
// demo companies of 10,000 and 100,000 journal lines, once without and once with the general
// ledger, so that later changes can be compared. Each case reports the phases of its last run
// (engine, statements, elements, ledger, save) as counters in milliseconds.
//
// The demo environments are made on first use by ovren-demodata and kept in OVREN_BENCH_DATA (or
// bench-data/ of the build tree); making the larger one takes about a minute.
#include "BenchmarkMain.h"
#include "ExportDriver.h"
#include "QuietMessages.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <map>

#include "core/uAccMessage.h"

namespace {

constexpr int kOperator = 10; // the demo environment's operator

QString dataFolder() {
    const QString set = qEnvironmentVariable("OVREN_BENCH_DATA");
    return set.isEmpty() ? QStringLiteral(OVREN_BENCH_DATA_DIR) : set;
}

// The settings root of a demo environment with that many journal lines; empty after a failure,
// with `error` saying why.
QString demoRoot(int journalLines, QString& error) {
    static std::map<int, QString> made;
    if (const auto it = made.find(journalLines); it != made.end())
        return it->second;
    const QString root = QDir(dataFolder()).filePath(QStringLiteral("journals-%1").arg(journalLines));
    QDir().mkpath(dataFolder());
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(OVREN_DEMODATA_PROGRAM),
            {QStringLiteral("--root"), root, QStringLiteral("--journal-lines"), QString::number(journalLines)});
    if (!p.waitForFinished(30 * 60 * 1000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        error = QStringLiteral("ovren-demodata failed: ") + QString::fromLocal8Bit(p.readAll());
        return QString();
    }
    made[journalLines] = root;
    return root;
}

double ms(std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); }

void BM_Export(benchmark::State& state) {
    const int journalLines = int(state.range(0));
    const bool ledger = state.range(1) != 0;
    QString error;
    const QString root = demoRoot(journalLines, error);
    if (root.isEmpty()) {
        state.SkipWithError(error.toStdString().c_str());
        return;
    }
    QTemporaryDir out;
    QuietMessages messages;
    exportdriver::Options options;
    options.root = root;
    options.operatorCode = kOperator;
    options.dataRec = 1;
    options.output = out.filePath(QStringLiteral("export.xml"));
    options.equityStatement = 1;
    options.generalLedger = ledger ? 1 : 0;

    exportdriver::Result result;
    for (auto _ : state) {
        result = exportdriver::run(options);
        if (result.exitCode != exportdriver::Created) {
            state.SkipWithError(messages.last.toStdString().c_str());
            return;
        }
    }
    for (const exportdriver::Phase& phase : result.phases)
        state.counters[phase.name.toStdString() + " ms"] = ms(phase.time);
    state.counters["file MB"] = double(QFileInfo(options.output).size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_Export)
    ->ArgNames({"journals", "ledger"})
    ->ArgsProduct({{10000, 100000}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
