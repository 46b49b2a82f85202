#pragma once
// Conversion of a company data set of the old database format into a new company database, from
// the dump that the conversion tool left in a folder: an initial database is restored into the
// target folder, its triggers, foreign keys and listed indexes are switched off, its own rows
// deleted, the dumped statements executed, everything switched back on, the generators reset and
// the version row written. Child data sets of a consolidated company go into sub-folders.
//
// Unit state (one conversion at a time) lives from the call of ExecConvertFb30 to its return,
// except Fb15OpCode and Fb15AppType, which the data-selection dialog passes to the conversion
// tool on its next start.
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/uAccRecord.h"

class TxAnimeProgressDialog;

struct TConvertFb30Rec {
    Integer SelDataNo = 0;
    QString SelDataPath;
    Integer AppType = 0;
    QString Fb15Folder;
    QString Fb15InfoFile;
    Integer Fb15SqlCount = 0;
    // The caller holds the target folder by its descriptor and puts it back itself after a
    // failure: the conversion then removes nothing by name.
    bool CallerRestores = false;
};

// Key opcode and apptype of the last information file read; 0 and -1 until then.
extern Integer Fb15OpCode;
extern Integer Fb15AppType;

// The whole conversion. True when the main data set and every child were converted; False
// otherwise, and the target folder no longer exists (unless the caller restores it). The progress dialog is shown by the caller.
// An unreadable information file raises std::runtime_error after the log was saved and the
// target folder deleted.
bool ExecConvertFb30(const TConvertFb30Rec& ARec, TxAnimeProgressDialog* AProgress);

// ---- Parts of the conversion, for its callers' tests ----

// The statements each switch runs for a data type (Fb15DataType), in order.
QStringList TriggerStatements(Integer ADataType, Integer ASwitch);
QStringList ForeignKeyStatements(Integer ADataType, Integer ASwitch); // switch 0 drop, 1 add, other none
QStringList IndexStatements(Integer ASwitch);

// The system number of the initial database for a data type and code type (0: unknown).
Integer ConvertDataSystem(Integer ADataType, Integer ACodeType);

// One dump line with its escapes replaced, and whether it completes a statement (its first ");"
// is its last two characters).
QString ConvertDumpLine(const QString& ALine);
bool CompletesStatement(const QString& ALine);

// Loads one table's dump file. Executes each completed statement through AExecute, commits
// through ACommit at the table's first statement, every 2000th and at the end (also when an
// error ends it), sets the progress label through ALabel when the percentage is above 0 and logs
// "%d件登録" through ALog. AStatementNo is the running statement number over all tables.
struct TConvertLoadHooks {
    std::function<void(const QString&)> Execute;
    std::function<void()> Commit;
    std::function<void(const QString&)> Label;
    std::function<void(const QString&)> Log;
};
Integer LoadConvertTableFile(const QString& AFile, Integer& AStatementNo, Integer ASqlCount,
                             const QString& APrefix, const TConvertLoadHooks& AHooks);

// A text re-laid at AWidth display columns: the part that fits, padded with blanks to AWidth
// characters, followed by the rest. A two-column character straddling the boundary goes to the
// rest, so no character is lost.
QString RelayDisplayText(const QString& AText, Integer AWidth);

// The version row's memo: date and time, operator code, name, computer and ",コンバート", cut
// to 100 characters and trimmed.
QString ConvertVersionMemo(const QDateTime& ANow);

// The clock of the version memo; tests pin it. Null restores the system clock.
void SetConvertClock(std::function<QDateTime()> AClock);

// Told every conversion-log entry as it is added (the benchmark times the steps by them). Null
// removes the observer.
void SetConvertLogObserver(std::function<void(const QString&)> AObserver);
