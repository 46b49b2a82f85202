#include "core/uAccServices.h"

#include <utility>

namespace {
IDataInfomationAccess* g_dataInfo = nullptr;
IDataListRowWriter* g_dataListWriter = nullptr;
TFontListFunc g_fontList;
TOpeDefSisetuFunc g_opeDefSisetu;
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
const TFontListFunc& FontListProvider() { return g_fontList; }

TOpeDefSisetuFunc SetOpeDefSisetuHook(TOpeDefSisetuFunc AFunc) {
    return std::exchange(g_opeDefSisetu, std::move(AFunc));
}
const TOpeDefSisetuFunc& OpeDefSisetuHook() { return g_opeDefSisetu; }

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

// ---- Cloud sharing ----
namespace {
ICloudShareService* g_cloudShare = nullptr;
} // namespace
ICloudShareService* SetCloudShareService(ICloudShareService* AService) {
    return std::exchange(g_cloudShare, AService);
}
ICloudShareService* CloudShareService() { return g_cloudShare; }
// ---- end cloud sharing ----
