#pragma once
// What the tests of a program's end read and set from outside, as another program of the user
// would: a data set's status in its information file, the logon records, the program's lock.
#include <QByteArray>
#include <QProcessEnvironment>
#include <QProcess>
#include <QScopeGuard>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/types.h>

#include "TestSupport.h"

namespace programend {

// The data set's information file, as the program writes it (UTF-16 with its byte order mark).
QString readInfo(const QString& AFolder);
void writeInfo(const QString& AFolder, const QString& AText);

// The data set's status in its information file ("[DATASTS] STATUS"): 1 free, -1 none written.
int dataStatus(const QString& AFolder);

// Sets the data set's status as another user's program would (2, in use by operator 99), or frees it.
void setStatus(const QString& AFolder, int AStatus);

// The first value of a query on a database, opened as another program of the user would.
QString firstValue(const QString& ADatabase, const QString& ASql);

// The logon records in the definition database of the data folder.
int logonRows(const QString& ADataFolder);

// The program's own lock is held in the settings root.
bool ownLockHeld(const QString& ARoot);

// The signals the process APid holds (blocks), one bit each (signal N at bit N - 1), as
// /proc tells; none when it cannot be read.
std::optional<quint64> blockedSignals(qint64 APid);

// What a running tool says (on its read channel) until ALine appears or it ends.
QByteArray readUntil(QProcess& ATool, const QByteArray& ALine);

// The demo environment that the demo tool makes in AFolder's "root", its company with
// AJournalLines journal lines: its settings root, its data folder and its first company (empty
// root when the tool failed).
struct DemoRoot {
    QString root, dataFolder, company;
};
DemoRoot makeDemoRoot(const testsupport::TempDir& AFolder, int AJournalLines = 0);

// Every row of the definition database of ADemo's data folder but the logon records, each as
// "TABLE|field|field...": what the closing of a dialog writes.
QStringList settingRows(const DemoRoot& ADemo);

// The rows only ABefore has ("-") and those only AAfter has ("+").
QStringList changedRows(const QStringList& ABefore, const QStringList& AAfter);

// The identity of a folder or file (replaced whole, it is another one).
ino_t inode(const QString& APath);

// What a paste or a restore left of its working folders beside and in its target.
QStringList workLeft(const QString& ATarget);

// What the menu's paste and restore write over, beside ADemo's company: a data set of its own
// ("0006", an empty row of the list filled with a copy of the company's database) and a backup of
// the company in AFolder's "backup". The company is made large enough that its copy outlasts the
// progress window's first pump, where the operator holds the step. Empty target on a failure.
struct StepData {
    QString target, backupFolder;
};
StepData makeStepData(const testsupport::TempDir& AFolder, const DemoRoot& ADemo);

// The environment of ovren-rendo-operated holding at AHold on ADemo's company, offscreen, with its
// home in AFolder (the output file "linkage.xml" there too) and its scratch in AScratch.
QProcessEnvironment operatedEnvironment(const testsupport::TempDir& AFolder, const testsupport::TempDir& AScratch,
                                        const DemoRoot& ADemo, const char* AHold);

// A program of AEnv runs on the X display ADisplay (the tests' display with a window manager).
void onDisplay(QProcessEnvironment& AEnv, const QString& ADisplay);

// After the program ended: the company's status is free or ABefore (2 stays 2 when ABusy, another
// user's), no logon record and no program lock are left, and no scratch folder stays behind (the
// wizard's working file of its settings may).
void expectReleased(const DemoRoot& ADemo, bool ABusy, int ABefore, const testsupport::TempDir& AScratch);

// A failed step leaves no program running.
inline auto killedOnExit(QProcess& AProgram) {
    return qScopeGuard([&AProgram] {
        if (AProgram.state() == QProcess::NotRunning) return;
        AProgram.kill();
        AProgram.waitForFinished(testsupport::ChildDeadlineMs);
    });
}

} // namespace programend
