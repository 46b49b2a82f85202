#include "print/PrintLibrary.h"

#include "core/uAccServices.h"
#include "platform/printer/printer_host.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"

void InstallPrintLibrary() {
    // The print parameters start from their defaults.
    InitPDPVDEF(PDPVDEF);
    // Hints are shown in the library's larger hint window.
    InstallBigHintWindow();
    // The renderer's state, the font faces and the shared printer; without them the preview and
    // the print entry show and print nothing.
    LibraryReady = RunLogged(QStringLiteral("PRINT.Startup"), [] {
        if (!ImageOutStartup()) throw std::runtime_error("the page renderer could not start");
    }) && SharedPrinter != nullptr;
    // A paper the paper table does not list takes the printer's own page size.
    SetUnlistedPaperHook([](Integer& AWidthMM, Integer& AHeightMM) {
        UnlistedPaper = 2;
        if (!SharedPrinter) return;
        try {
            AWidthMM = SharedPrinter->Printer().physicalWidthMM();
            AHeightMM = SharedPrinter->Printer().physicalHeightMM();
        } catch (const platform::PrinterError&) {
            AWidthMM = AHeightMM = 0;
        }
    });
    // The data-list print and any other client get the library's component.
    SetPrintObjectFactory(CreateDraftonObject);
}
