#include "comm/CommLibrary.h"

void InstallCommunication() {
    // ---- communication form ----
    // ---- end communication form ----

    // ---- settings dialog ----
    // ---- end settings dialog ----

    // ---- cloud sharing ----
    // ---- end cloud sharing ----
}
