// The library's start-up: print parameters, the component behind core's seam, unlisted papers.
#include <gtest/gtest.h>

#include "core/uAccServices.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/PrintLibrary.h"

namespace {

// Globals are saved first because the installation writes them, and other tests in the program
// read them.
TEST(PrintLibrary, StartUpInstallsTheDefaultsAndTheComponent) {
    const TPDPVDEF savedRecord = PDPVDEF;
    const bool savedReady = LibraryReady;
    // Returns the factory it replaces, so one call saves the old one and leaves none installed.
    // PrintObjectInstalled can then pass below only through InstallPrintLibrary.
    const TPrintObjectFactory savedFactory = SetPrintObjectFactory({});
    PDPVDEF = TPDPVDEF{};

    InstallPrintLibrary();
    EXPECT_EQ(PDPVDEF.PaperSize, 9);
    EXPECT_EQ(PDPVDEF.PRINTERNUM, -1);
    EXPECT_EQ(PDPVDEF.PaperName.str(), QStringLiteral("A4"));
    EXPECT_EQ(LibraryReady, SharedPrinter != nullptr);
    ASSERT_TRUE(PrintObjectInstalled());
    const std::unique_ptr<IDrafton> job = CreatePrintObject();
    EXPECT_NE(dynamic_cast<TDrafton*>(job.get()), nullptr);

    // Cleared so that the 2 checked below must come from looking up paper 70.
    UnlistedPaper = 0;
    Integer w = 0, h = 0;
    PaperSizeMM(70, w, h);
    EXPECT_EQ(UnlistedPaper, 2);
    EXPECT_GE(h, 20);

    ImageOutShutdown();
    SetUnlistedPaperHook({});
    // Put back last, after the job made by the component has been checked.
    SetPrintObjectFactory(savedFactory);
    LibraryReady = savedReady;
    PDPVDEF = savedRecord;
}

} // namespace
