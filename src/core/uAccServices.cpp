#include "core/uAccServices.h"

#include "core/uAccFunction2.h"

#include <utility>

namespace {
// Not owned: whoever installs an object must remove it here before destroying it, or later readers
// get a dangling pointer.
IDataInfomationAccess* g_dataInfo = nullptr;
IDataListRowWriter* g_dataListWriter = nullptr;
TFontListFunc g_fontList;
} // namespace

IDataInfomationAccess* SetDataInfomationAccess(IDataInfomationAccess* AAccess) {
    return std::exchange(g_dataInfo, AAccess);
}
IDataInfomationAccess* DataInfomationAccess() { return g_dataInfo; }

IDataListRowWriter* SetDataListRowWriter(IDataListRowWriter* AWriter) {
    return std::exchange(g_dataListWriter, AWriter);
}
IDataListRowWriter* DataListRowWriter() { return g_dataListWriter; }

TFontListFunc SetFontListProvider(TFontListFunc AFunc) {
    return std::exchange(g_fontList, std::move(AFunc));
}
// Returns the slot itself, not a copy: a later install shows through the reference. It may be
// empty, and calling an empty std::function throws, so test it first.
const TFontListFunc& FontListProvider() { return g_fontList; }

// ---- Company information: statement tables and window close ----
namespace {
TStatementTablesFunc g_statementTables;
TWindowCloseFunc g_windowClose;
} // namespace

TStatementTablesFunc SetStatementTablesHook(TStatementTablesFunc AFunc) {
    return std::exchange(g_statementTables, std::move(AFunc));
}
const TStatementTablesFunc& StatementTablesHook() { return g_statementTables; }

TWindowCloseFunc SetWindowCloseHook(TWindowCloseFunc AFunc) {
    return std::exchange(g_windowClose, std::move(AFunc));
}
const TWindowCloseFunc& WindowCloseHook() { return g_windowClose; }
// ---- end company information ----

namespace {
TGassanDataCtlFactory g_gassanFactory;
} // namespace

TGassanDataCtlFactory SetGassanDataCtlFactory(TGassanDataCtlFactory AFactory) {
    return std::exchange(g_gassanFactory, std::move(AFactory));
}
const TGassanDataCtlFactory& GassanDataCtlFactory() { return g_gassanFactory; }
// ---- Cloud sharing of company data ----
namespace {
TCloudShareServiceFactory g_cloudFactory;

// Stands for the communication subsystem while it is not installed: nothing is possible.
class TNoCloudShareService final : public ICloudShareService {
public:
    Integer Cloud_Jyusin(const QString&, Integer, Integer) override { return 9; }
    Integer Cloud_Jyusin2(const QString&, Integer) override { return 9; }
    QString FJDPath() const override { return QString(); }
    Integer Cloud_Sousin(const QString&, const QString&, Integer) override { return 9; }
    Integer Cloud_Kousin(const QString&) override { return 9; }
    Integer Cloud_Set(const QString&) override { return 1; }
    Integer CLOUD_LINE() const override { return 0; }
    bool Kara() const override { return false; }
};
} // namespace

TCloudShareServiceFactory SetCloudShareService(TCloudShareServiceFactory AFactory) {
    return std::exchange(g_cloudFactory, std::move(AFactory));
}

std::unique_ptr<ICloudShareService> CreateCloudShareService(QObject* AOwner) {
    // A factory that returns nullptr ends in the refusing service too, so callers get an object in
    // both cases.
    if (g_cloudFactory)
        if (auto service = g_cloudFactory(AOwner)) return service;
    return std::make_unique<TNoCloudShareService>();
}

// Tells only that a factory is set; CreateCloudShareService may still answer the refusing service
// when that factory yields nothing.
bool IsCloudShareServiceInstalled() { return bool(g_cloudFactory); }
// ---- end cloud sharing ----

// ---- Print jobs ----
namespace {
TPrintObjectFactory g_printFactory;
}

TPrintObjectFactory SetPrintObjectFactory(TPrintObjectFactory AFactory) {
    return std::exchange(g_printFactory, std::move(AFactory));
}

// Callers must test the result: it is null without a factory, and also when the factory itself
// returns null.
std::unique_ptr<IDrafton> CreatePrintObject() { return g_printFactory ? g_printFactory() : nullptr; }

bool PrintObjectInstalled() { return bool(g_printFactory); }

void IDrafton::ResetPrintStyle(Integer AColorKbn) {
    if (AColorKbn != 0) return;
    SetUserColor1(0);
    SetUserColor2(0);
    // Each net colour is read back through its getter and replaced by its own grey, so two
    // different colours can stay distinguishable.
    SetNetColor1(fnGrayColor(NetColor1()));
    SetNetColor2(fnGrayColor(NetColor2()));
}

// The call is virtual, so an implementation's override runs here as well.
void ResetPrintStyleRec(Integer AColorKbn, IDrafton& APrint) { APrint.ResetPrintStyle(AColorKbn); }
// ---- end print jobs ----

// ---- Data-list print options ----
namespace {
TDataListPrintDialogFunc g_dataListPrintDialog;
}

TDataListPrintDialogFunc SetDataListPrintDialog(TDataListPrintDialogFunc AFunc) {
    return std::exchange(g_dataListPrintDialog, std::move(AFunc));
}

const TDataListPrintDialogFunc& DataListPrintDialog() { return g_dataListPrintDialog; }
// ---- end data-list print options ----
