#pragma once
// The consolidation control: a consolidated parent's child data sets for distributed input, and
// the run that checks a child against its parent and adds its figures and journals into it.
#include <QString>

#include "core/uAccServices.h"

class TGassanDataCtl : public IGassanDataCtl {
public:
    // ---- control and child data sets, child initialisation ----
    // ---- end control and child data sets ----

    // ---- checks, consolidation run and processing log ----
    // ---- end checks and run ----

    // ---- clearing the parent, transfer of a child's figures ----
    // ---- end clearing and transfer ----

private:
    // ---- control: private ----
    // ---- end control: private ----

    // ---- run: private ----
    // ---- end run: private ----
};
