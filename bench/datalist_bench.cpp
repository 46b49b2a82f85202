// datalist_bench: the data-list controller listing a data list of 2,000 areas with 200 child data
// sets, sorted by name (the data-selection dialog's usual listing). The definition database is made
// once per run in a temporary folder (embedded engine).
#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <memory>

#include "DataListBenchEnvironment.h"
#include "datamgmt/z5ComDataSentaku.h"

namespace {

using benchdata::kAreas;
using benchdata::kChildren;

using Environment = benchdata::DataListEnvironment;

void BM_ListByName(benchmark::State& state) {
    static Environment env;
    TDataSentakuListCtl ctl;
    for (auto _ : state) {
        ctl.Execute(0, mqsfName, mqstAsc, QString());
        benchmark::DoNotOptimize(ctl.ItemCount());
    }
    if (ctl.ItemCount() != kAreas || ctl.ItemChildList().size() != kChildren)
        state.SkipWithError(("unexpected list: " + env.messages.last).toStdString().c_str());
    state.counters["rows"] = ctl.ItemCount();
    state.counters["children"] = double(ctl.ItemChildList().size());
}
BENCHMARK(BM_ListByName)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
