#include "consolidation/ConsolidationLibrary.h"

void InstallConsolidation() {
    // ---- consolidation control ----
    // ---- end consolidation control ----
}
