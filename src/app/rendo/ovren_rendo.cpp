// ovren-rendo: the linkage wizard. The entry lives in the app library (Program.h) so that tests
// run it in-process.
#include "app/Program.h"

int main(int argc, char* argv[]) { return RunProgramMain(argc, argv); }
