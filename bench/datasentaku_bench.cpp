// datasentaku_bench: the data-selection dialog on a data list of 2,000 areas with 200 child data
// sets: loading, filtering and showing the whole list (as the dialog does when it is prepared,
// without and with the caller's conditions), and the incremental search by data code over the
// shown rows. The whole list of 2,200 and of 22,000 rows is also set against a raw fetch of the
// same rows (the list's statements, the rows fetched into the client's buffer and nothing decoded):
// the counter "ratio" is the list's time over the fetch's, whose goal is at most 2 (what it pays
// over the fetch: decoding the rows, a grid row of cells per data set, and the sweep that opens
// each data set's folder once for what dead runs left). Offscreen widgets; the definition database
// is made once per run in a temporary folder (embedded engine).
#include "BenchmarkMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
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

// The list's rows fetched as the listing's statements fetch them, with nothing decoded.
qint64 rawFetch(Environment& env) {
    using platform::ibx::TIBSQL;
    using platform::ibx::TIBTransaction;
    const QString columns = QStringLiteral(
        "VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT,UPDATE_LOCK,GASSAN,DATACODE,DATA_STATUS,YOBI1,YOBI2,YOBI3,CLOUD,"
        "READ_ONLY ");
    TIBTransaction t(&env.dm->IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&env.dm->IBDatabaseDEF, &t);
    q.RawRows = true;
    qint64 rows = 0;
    for (const QString& sql :
         {QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,DATALOCK,"
                         "KYOYULOCK,TANTOU,") +
              columns + QStringLiteral("FROM DATALIST WHERE (GROUPID=:GROUPID) ORDER BY REC"),
          QStringLiteral("SELECT REC,ROWNO,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                         "DATALOCK,KYOYULOCK,TANTOU,") +
              columns + QStringLiteral("FROM CHILD_DATALIST WHERE (GROUPID=:GROUPID) ORDER BY REC,PASNAME")}) {
        q.SetSQL(sql);
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        for (q.ExecQuery(); !q.Eof(); q.Next()) ++rows;
        q.Close();
    }
    t.Commit();
    return rows;
}

// The processor time of this process so far (its threads and the embedded engine's), in seconds.
double processSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The whole list (every area and child a grid row) against the raw fetch of its rows, at 2,200 and
// at 22,000 rows. Each iteration times both, one after the other; "cpu_ratio" is the ratio of their
// processor times, which a busy machine disturbs less than their wall times.
void BM_ListAgainstRawFetch(benchmark::State& state) {
    Environment& env = environment();
    const int scale = int(state.range(0));
    Environment::useGroup(scale == 1 ? benchdata::kGroup : benchdata::kLargeGroup);
    TDataSentakuBox box;
    box.SetOptions({"SyoriType=1"});
    double listSeconds = 0, fetchSeconds = 0, listCpu = 0, fetchCpu = 0;
    qint64 fetched = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        double cpu = processSeconds();
        timer.start();
        box.SetPrepare(true);
        const double list = double(timer.nsecsElapsed()) / 1e9;
        listCpu += processSeconds() - cpu;
        cpu = processSeconds();
        timer.start();
        fetched = rawFetch(env);
        const double fetch = double(timer.nsecsElapsed()) / 1e9;
        fetchCpu += processSeconds() - cpu;
        state.SetIterationTime(list);
        listSeconds += list;
        fetchSeconds += fetch;
    }
    const int expected = (kAreas + kChildren) * scale;
    if (box.Grid().rowCount() != expected || fetched != expected)
        state.SkipWithError(("unexpected grid or fetch: " + env.messages.last).toStdString().c_str());
    state.counters["rows"] = box.Grid().rowCount();
    state.counters["fetch_ms"] = fetchSeconds * 1000.0 / double(state.iterations());
    state.counters["ratio"] = fetchSeconds > 0 ? listSeconds / fetchSeconds : 0;
    state.counters["cpu_ratio"] = fetchCpu > 0 ? listCpu / fetchCpu : 0;
    Environment::useGroup(benchdata::kGroup);
}
BENCHMARK(BM_ListAgainstRawFetch)->Arg(1)->Arg(benchdata::kLargeScale)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    platform::cli::dropRuntimeFolderWarning();
    QApplication app(argc, argv);
    return RunBenchmarks(argc, argv);
}
