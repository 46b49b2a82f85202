#include "print/PrintLibrary.h"

#include "core/uAccServices.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Record.h"

void InstallPrintLibrary() {
    // 1. The print parameters start from their defaults.
    InitPDPVDEF(PDPVDEF);
    // TO COMPLETE ON MERGE:
    // 2. the preview's larger hint window (InstallBigHintWindow);
    // 3. the renderer's start-up: its state, the font face lists, the shared printer, LibraryReady.
    // The data-list print and any other client get the library's component.
    SetPrintObjectFactory(CreateDraftonObject);
}
