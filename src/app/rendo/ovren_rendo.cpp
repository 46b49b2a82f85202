// ovren-rendo: the linkage wizard. The entry lives in the app library (Program.h) so that tests
// run it in-process; the executable adds the libraries above the shell.
#include "app/Program.h"
#include "comm/CommLibrary.h"
#include "consolidation/ConsolidationLibrary.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "print/PrintLibrary.h"

int main(int argc, char* argv[]) {
    return RunProgramMain(argc, argv, [] {
        InstallPrintLibrary();
        InstallDataSentakuPrintDlg();
        InstallCommunication();
        InstallConsolidation();
    });
}
