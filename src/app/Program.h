#pragma once
// The program's entry: refuses to run beside the accounting product, its tools or another copy,
// creates the main wizard form, runs its initialisation and then the message loop.
#include <QStringList>

#include <functional>

// Seams of the entry for tests that run it in-process.
struct TProgramSeams {
    // Runs the message loop until the application quits; QApplication::exec by default.
    std::function<int()> RunMessageLoop;
};
TProgramSeams& ProgramSeams();

// The start-up registrations of the libraries, in one place: the date formats and the widget
// layer's services, the statement-table hook of the balance engine, the data-information access,
// the data-list row writer and the dialogs started by process name. Calling it again changes nothing.
void InstallProgramServices();

// The named mutexes and their messages.
extern const QString MutexAccounting; // "TEVALON000"
extern const QString MutexTools;      // "TEVALON2_TOOLS"
extern const QString MutexOwn;        // "OVREN_RENDO"

// Runs the program with its arguments (after the program's name) inside an existing
// QApplication. Answers the exit status: the end state reported to a host (0 created,
// 1 cancelled, 2 failed or not finished); 2 when the start was refused.
int RunProgram(const QStringList& AArgs);

// main(): the application object, the Japanese font, the services, RunProgram. The executable
// passes the start-up of the libraries above the shell (this library does not link them); it runs
// after the shell's own services and before the main window exists.
int RunProgramMain(int argc, char* argv[], const std::function<void()>& AInstallLibraries = {});
