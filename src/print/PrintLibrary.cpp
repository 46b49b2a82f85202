#include "print/PrintLibrary.h"

#include <QCoreApplication>

#include "core/uAccServices.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"

void InstallPrintLibrary() {
    // The print parameters start from their defaults.
    InitPDPVDEF(PDPVDEF);
    // Hints are shown in the library's larger hint window.
    InstallBigHintWindow();
    // The renderer's state, the font faces, the shared printer and the unlisted-paper answer;
    // without them the preview and the print entry show and print nothing.
    const bool started = RunLogged(QStringLiteral("PRINT.Startup"), [] {
        if (!ImageOutStartup()) throw std::runtime_error("the page renderer could not start");
    });
    LibraryReady = started && SharedPrinter != nullptr;
    // The renderer's printer object and tables are released when the application ends.
    static bool shutdownRegistered = false;
    if (!shutdownRegistered && QCoreApplication::instance()) {
        qAddPostRoutine(ImageOutShutdown);
        shutdownRegistered = true;
    }
    // The data-list print and any other client get the library's component.
    SetPrintObjectFactory(CreateDraftonObject);
}
