// datasentaku_bench: the data-selection dialog on a data list of 2,000 areas with 200 child data
// sets: loading, filtering and showing the whole list (as the dialog does when it is prepared,
// without and with the caller's conditions), and the incremental search by data code over the
// shown rows. Offscreen widgets; the definition database is made once per run in a temporary
// folder (embedded engine).
#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>

#include "DataListBenchEnvironment.h"
#include "datamgmt/z5DataSentaku.h"

namespace {

using benchdata::kAreas;
using benchdata::kChildren;

QString code(int rec) { return benchdata::areaCode(rec); }

using Environment = benchdata::DataListEnvironment;

Environment& environment() {
    static Environment env;
    return env;
}

// Loads, filters and shows the list as preparing the dialog does. Without conditions every area
// and child is a grid row; "DataType=1" keeps the corporations.
void BM_LoadFilterShow(benchmark::State& state, QStringList options) {
    Environment& env = environment();
    TDataSentakuBox box;
    box.SetOptions(options);
    for (auto _ : state) {
        box.SetPrepare(true);
        benchmark::DoNotOptimize(box.Grid().rowCount());
    }
    const int expected = options.isEmpty() ? kAreas + kChildren : 0;
    if (expected > 0 && box.Grid().rowCount() != expected)
        state.SkipWithError(("unexpected grid: " + env.messages.last).toStdString().c_str());
    state.counters["rows"] = box.Grid().rowCount();
}
BENCHMARK_CAPTURE(BM_LoadFilterShow, all, QStringList{"SyoriType=1"})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadFilterShow, corporations, QStringList{"SyoriType=1", "JyokenSet=1", "DataType=1", "CodeType=0"})
    ->Unit(benchmark::kMillisecond);

// The incremental search from the first row to a code near the end of the shown list, and back.
void BM_IncrementalSearch(benchmark::State& state) {
    environment();
    TDataSentakuBox box;
    box.SetOptions({"SyoriType=1"});
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    QApplication::processEvents();
    box.cxGrid1->setFocus();
    QApplication::processEvents();
    const QString far = code(kAreas - 1), near = code(1);
    int found = 0;
    for (auto _ : state) {
        box.IncSerchKey(far);
        box.IncSerchTimerTimer();
        found = box.Grid().currentRow();
        box.IncSerchKey(near);
        box.IncSerchTimerTimer();
    }
    if (box.Grid().text(found, dscol::Code) != far)
        state.SkipWithError("the search did not reach the code (the grid had no focus?)");
    box.hide();
}
BENCHMARK(BM_IncrementalSearch)->Unit(benchmark::kMillisecond);

// The offscreen platform's notes about window hints say nothing about the timings.
void quietPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    const QString line = qFormatLogMessage(type, context, message);
    if (!line.isEmpty()) fprintf(stderr, "%s\n", qPrintable(line));
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quietPlatform);
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
