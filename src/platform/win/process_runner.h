#pragma once
// Starting another program (the backup tool, the data conversion tool) and waiting for it.
// The program gets an argument vector, never a command line for a shell to split, so a path
// or name with blanks, quotes or ';' stays one argument.
#include <QHash>
#include <QString>
#include <QStringList>

namespace platform {

struct ProcessRequest {
    QString program;              // a path, or a name looked up in PATH
    QStringList arguments;
    QString workingFolder;        // empty: this process's current folder
    QHash<QString, QString> environment; // added to this process's environment (same name: replaced)
    QString outputFile;           // when set: standard output and error, merged, rewrite this file;
                                  // otherwise both are discarded
};

struct ProcessResult {
    enum class Status { Finished, FailedToStart, Crashed };
    Status status = Status::FailedToStart;
    int exitCode = -1;            // meaningful for Finished
    int signal = 0;               // the signal that ended it, for Crashed
    QString error;                // why it failed to start or crashed

    bool succeeded() const { return status == Status::Finished && exitCode == 0; }
};

// Runs the program to its end. With a QCoreApplication the wait runs a local event loop, so
// timers and (in the widget layer) painting go on while the program works; without one it
// simply blocks. Standard input is empty, so a program that asks a question does not hang. The
// program is killed when this process ends, however it ends, and when the wait stops at its
// progress point (EndedBySignal: the program ends), in which case it is reaped before the throw.
ProcessResult runProcess(const ProcessRequest& request);

} // namespace platform
