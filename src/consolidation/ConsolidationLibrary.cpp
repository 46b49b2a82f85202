#include "consolidation/ConsolidationLibrary.h"

#include <memory>

#include "consolidation/z5GassanSyori.h"

void InstallConsolidation() {
    // ---- consolidation control ----
    SetGassanDataCtlFactory([]() -> std::unique_ptr<IGassanDataCtl> { return std::make_unique<TGassanDataCtl>(); });
    // ---- end consolidation control ----
}
