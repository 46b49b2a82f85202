// datalist_bench: the data-list controller listing a data list of 2,000 areas with 200 child data
// sets, sorted by name (the data-selection dialog's usual listing). The definition database is made
// once per run in a temporary folder (embedded engine).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QTemporaryDir>

#include <memory>

#include "QuietMessages.h"
#include "core/DataModule.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

constexpr int kAreas = 2000;
constexpr int kChildren = 200;

struct Environment {
    QTemporaryDir dir;
    std::unique_ptr<TDM> dm;
    QuietMessages messages;

    Environment() {
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir.filePath("root")));
        SysDef.IBPATHDEF = dir.filePath("DATA");
        SysDef.GROUPID = 10000;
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
        q.SetSQL("INSERT INTO DATALIST (REC,GROUPID,PASNAME,ENTTEXT,SHOUGOU,NENDO,KISHU,KIMATU,GASSAN) "
                 "VALUES (:REC,10000,:PASNAME,:ENTTEXT,:SHOUGOU,:NENDO,:KISHU,:KIMATU,:GASSAN)");
        for (int rec = 1; rec <= kAreas; ++rec) {
            // Every tenth area is empty; the names are spread so the sort has work to do.
            const bool empty = rec % 10 == 0;
            const QString name = empty ? QString() : QStringLiteral("会社%1").arg((rec * 7919) % kAreas, 4, 10, QLatin1Char('0'));
            q.ParamByName("REC").setInteger(rec);
            q.ParamByName("PASNAME").setString(SysDef.IBPATHDEF + QStringLiteral("/%1").arg(rec, 4, 10, QLatin1Char('0')));
            q.ParamByName("ENTTEXT").setString(name);
            q.ParamByName("SHOUGOU").setString(empty ? QString() : name + "株式会社");
            q.ParamByName("NENDO").setInteger(empty ? 0 : rec % 30);
            q.ParamByName("KISHU").setDate(empty ? QDate() : QDate(2024, 4, 1));
            q.ParamByName("KIMATU").setDate(empty ? QDate() : QDate(2025, 3, 31));
            q.ParamByName("GASSAN").setInteger(rec <= kChildren / 2 && !empty ? 1 : 0);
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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
