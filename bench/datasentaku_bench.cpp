// datasentaku_bench: the data-selection dialog on a data list of 2,000 areas with 200 child data
// sets: loading, filtering and showing the whole list (as the dialog does when it is prepared,
// without and with the caller's conditions), and the incremental search by data code over the
// shown rows. Offscreen widgets; the definition database is made once per run in a temporary
// folder (embedded engine).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDate>
#include <QTableWidget>
#include <QTemporaryDir>

#include <memory>

#include "QuietMessages.h"
#include "core/DataModule.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

constexpr int kAreas = 2000;
constexpr int kChildren = 200;

QString code(int rec) { return QStringLiteral("C%1").arg(rec, 4, 10, QLatin1Char('0')); }

struct Environment {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    QuietMessages messages;

    Environment() {
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir.filePath("root")));
        AppType = mqatSA;
        SysDef.IBPATHDEF = dir.filePath("DATA");
        SysDef.GROUPID = 10000;
        SysDef.OPCODE = 10000 * 10000 + 10;
        const QString path = SysDef.IBPATHDEF + "/vmaccdef2.fdb";
        QDir().mkpath(SysDef.IBPATHDEF);
        const QStringList params = {"user_name=SYSDBA", "password=masterkey", "lc_ctype=UTF8"};
        schema::createDatabase(path, params, schema::DatabaseKind::Definition);
        dm = std::make_unique<TDM>();
        dm->IBDatabaseDEF.DatabaseName = path;
        dm->IBDatabaseDEF.Params = params;
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL("INSERT INTO DATALIST (REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,DATACODE,DATATYPE,CODETYPE,NENDO,KISHU,"
                 "KIMATU,GASSAN,VER_MAJOR,VER_MINOR1,VER_MINOR2) "
                 "VALUES (:REC,10000,:PASNAME,:ENTTEXT,:SHOUGOU,:DATACODE,:DATATYPE,1,:NENDO,:KISHU,:KIMATU,:GASSAN,"
                 ":VER_MAJOR,0,0)");
        for (int rec = 1; rec <= kAreas; ++rec) {
            // Every tenth area is empty; half the others are corporations, the rest sole traders.
            const bool empty = rec % 10 == 0;
            const QString name = empty ? QString() : QStringLiteral("会社%1").arg((rec * 7919) % kAreas, 4, 10, QLatin1Char('0'));
            q.ParamByName("REC").setInteger(rec);
            q.ParamByName("PASNAME").setString(SysDef.IBPATHDEF + QStringLiteral("/%1").arg(rec, 4, 10, QLatin1Char('0')));
            q.ParamByName("ENTTEXT").setString(name);
            q.ParamByName("SHOUGOU").setString(empty ? QString() : name + "株式会社");
            q.ParamByName("DATACODE").setString(empty ? QString() : code(rec));
            q.ParamByName("DATATYPE").setInteger(empty ? 0 : 1 + rec % 2);
            q.ParamByName("NENDO").setInteger(empty ? 0 : rec % 30);
            q.ParamByName("KISHU").setDate(empty ? QDate() : QDate(2024, 4, 1));
            q.ParamByName("KIMATU").setDate(empty ? QDate() : QDate(2025, 3, 31));
            q.ParamByName("GASSAN").setInteger(rec <= kChildren / 2 && !empty ? 1 : 0);
            q.ParamByName("VER_MAJOR").setInteger(empty ? 0 : 11);
            q.ExecQuery();
        }
        q.SetSQL("INSERT INTO CHILD_DATALIST (REC,ROWNO,GROUPID,PASNAME,ENTTEXT,GASSAN) "
                 "VALUES (:REC,:ROWNO,10000,:PASNAME,:ENTTEXT,10)");
        for (int i = 0; i < kChildren; ++i) {
            const int rec = i / 2 + 1;
            q.ParamByName("REC").setInteger(rec);
            q.ParamByName("ROWNO").setInteger(i % 2 + 1);
            q.ParamByName("PASNAME").setString(SysDef.IBPATHDEF + QStringLiteral("/%1/%2").arg(rec, 4, 10, QLatin1Char('0')).arg(i % 2 + 1, 3, 10, QLatin1Char('0')));
            q.ParamByName("ENTTEXT").setString(QStringLiteral("子%1").arg(i));
            q.ExecQuery();
        }
        t.Commit();
    }
};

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
        benchmark::DoNotOptimize(box.cxGrid1->rowCount());
    }
    const int expected = options.isEmpty() ? kAreas + kChildren : 0;
    if (expected > 0 && box.cxGrid1->rowCount() != expected)
        state.SkipWithError(("unexpected grid: " + env.messages.last).toStdString().c_str());
    state.counters["rows"] = box.cxGrid1->rowCount();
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
        found = box.cxGrid1->currentRow();
        box.IncSerchKey(near);
        box.IncSerchTimerTimer();
    }
    if (box.cxGrid1->item(found, dscol::Code)->text() != far)
        state.SkipWithError("the search did not reach the code (the grid had no focus?)");
    box.hide();
}
BENCHMARK(BM_IncrementalSearch)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
