// ovren-rendo: the linkage wizard. The entry lives in the app library (Program.h) so that tests
// run it in-process; the executable adds the libraries above the shell.
#include "app/Program.h"
#include "app/rendo/ProgramLibraries.h"

int main(int argc, char* argv[]) { return RunProgramMain(argc, argv, InstallProgramLibraries); }
