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

// The one start-up of every program that shows the product's windows (the program, the reviewers'
// host and screens tools): the application object named AName on the display (a display that
// cannot be opened ends the process with status 2 and a line saying so, instead of Qt's abort),
// the version, the program's Japanese font, Qt's Japanese translation, the buttons' focus frame,
// the shell's services, then AInstallLibraries (the start-up of the libraries above the shell,
// which this library does not link: InstallProgramLibraries of rendo/ProgramLibraries.h). ABody
// runs inside it and gives the exit status. SIGTERM, SIGINT and SIGHUP end the program: its
// boxes and windows are dismissed, every event loop ends, and the status is 128 + the signal.
int RunProgramStartup(int argc, char* argv[], const char* AName, const std::function<void()>& AInstallLibraries,
                      const std::function<int()>& ABody);

// Dismisses the open popup and boxes, the innermost first, as their cancel would (hidden when one
// refuses): for an end that does not wait for the user.
void DismissOpenBoxes();

// The face of the product's windows: the first Japanese family of Debian's font packages that
// is installed; empty when there is none.
QString ProgramFontFamily();

// main() of the program: --help and --version without a display, else the start-up above and
// RunProgram with the program's arguments.
int RunProgramMain(int argc, char* argv[], const std::function<void()>& AInstallLibraries);
