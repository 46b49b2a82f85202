/*
 * Calls the installers of four libraries one after another, so that a program needs just one
 * function for its start-up.
 */
#include "app/rendo/ProgramLibraries.h"

#include "comm/CommLibrary.h"
#include "consolidation/ConsolidationLibrary.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "print/PrintLibrary.h"

void InstallProgramLibraries() {
    InstallPrintLibrary();
    InstallDataSentakuPrintDlg();
    InstallCommunication();
    InstallConsolidation();
}
