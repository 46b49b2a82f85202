#pragma once
// The shell's start-up steps that need no widgets: the command line, the copy of the application
// settings, the run-time folders, the local connection settings file and the call of the logon
// procedure. The main form and its dialogs call them, and so does the headless export driver, so
// both start the same way.
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

#include "core/uAccRecord.h"

class TDM;

// A start-up step that cannot go on; Message is what the operator is told.
class EStartupError : public std::runtime_error {
public:
    explicit EStartupError(const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), Message(AMessage) {}
    QString Message;
};

// ---------------------------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------------------------

struct TCommandLine {
    Integer PHandle = 0;    // host window; 0 stand-alone
    Integer MessageID = 0;  // message posted to the host at the end
    Integer FunctionID = 0; // the host's function number
    QString ExpFilePath;    // the host's output path
    bool HostGiven() const { return PHandle != 0; }
};

extern const QString MsgBadArguments;

// Reads the arguments after the program's name: none is stand-alone; one holds
// "handle,message,function,path" (pieces after the fourth ignored, the path taken as it stands);
// more than one is malformed. Handle and message must be decimal numbers above 0 and the function
// a decimal number of 0 or more; anything else is malformed too. False when malformed.
bool fnReadCommandLine(const QStringList& AArgs, TCommandLine& ALine);

// The check of an output path, for the wizard's own choice and for a host's path alike: a file
// (not a folder) whose folder exists and may be written, and not directly in the system drive's
// root. Empty when acceptable, else the operator's message.
QString fnCheckOutputPath(const QString& APath);
// The refusal of an output path that the stand-alone export remembers for the next run: every
// character must survive CP932 (the settings file's encoding). Empty when it does.
QString fnCheckOutputName(const QString& APath);

// ---------------------------------------------------------------------------------------------
// Application settings and run-time folders
// ---------------------------------------------------------------------------------------------

// The program file whose folder holds "AppInfo.ini": the settings root stands for the program's
// folder.
QString ProgramFileInSettingsRoot(const QString& AProgramName);

// Copies the application settings record into the shared settings (names, folders, database
// file names, data-list count) and sets the partner edition's colours.
void pcCopyAppInfo();

// The database account of the connection settings' defaults: settings "DbUser" and "DbPassword"
// of [Secrets] in "secrets.ini" of the settings root, defaulting to the built-in account.
QString DefaultDbUser();
QString DefaultDbPassword();

// The run-time folders and connection defaults of SysDef, the folders made, and APPINI named.
// Throws EStartupError when the application-data folder is unknown.
void pcInitFolders(const QString& AProgramFile);

// Reads [LOCAL] of the local connection settings into SysDef and settles the application type's
// values. AMakeLocalIni writes the file when it is missing or its [LOCAL] is empty (false: not set
// up); AAskServer lets the operator name the data server when client/server use has none
// (false: cancelled). Throws EStartupError with the not-set-up message.
void pcReadLocalSettings(const std::function<bool()>& AMakeLocalIni,
                         const std::function<bool()>& AAskServer);

extern const QString MsgNotSetUp;   // %1: the application name
extern const QString MsgInitFailed; // %1: the application name

// ---------------------------------------------------------------------------------------------
// Local connection settings file (SysDef.APPINI, UTF-16, mode 0600)
// ---------------------------------------------------------------------------------------------

// Writes the file: AInit 1 creates it (drops [DATABASE] and [MAINFORM], writes [APPLICATION],
// [LOCAL] and [SERVER], keeps every other section); any other value writes the six keys of the
// current application type's section. A file that exists but cannot be read is never
// overwritten. False with AError naming the file when it cannot be read or saved.
bool MakeLocalIniFile(Integer AInit, QString* AError = nullptr);

// Reads [SERVER] (1), [SBC] (2) or [LOCAL] (anything else) into SysDef. 1 read (a missing file
// gives the defaults), 0 when the file exists but cannot be read.
Integer GetDataBaseInfoIniFile(Integer AConType);
// By ProductMode: the file (0, 2) or the fixed local settings of the sibling programs (1, 3).
Integer GetDataBaseInfo(Integer AConType);

// [APPLICATION] CONNECT: the connection type of the last successful logon (0 when missing, not a
// number, or ProductMode is not 0).
Integer GetConStateIniFile();
// Writes CONNECT for 0, 1 or 2 while ProductMode is 0; anything else does nothing (true).
bool SetConStateIniFile(Integer AValue, QString* AError = nullptr);

// ---------------------------------------------------------------------------------------------
// Logon
// ---------------------------------------------------------------------------------------------

struct TLogonAnswer {
    Integer NUM = -1; // -3 logged on elsewhere, -1 wrong code or password, 0 or 1 accepted
    Integer LOGINCODE = 0;
    Integer JOBLEVEL = 0;
};

// Calls the definition database's logon procedure ("TE_LOGONUSERTEST" in server-based use, keyed
// by the user name instead of the computer) on the definition transaction, which it starts when
// inactive and commits. The password is bound, never logged. Database errors pass to the caller
// (the transaction rolled back).
TLogonAnswer fnCallLogonProcedure(TDM& dm, Integer AOpCode, const QString& APassword,
                                  Integer AAppVersion = 2);

// The operator fields of SysDef after an accepted logon: composite and plain code, name, level,
// accountant flag, rights, the server's temporary folder. False (nothing set) when the
// composite code does not fit.
bool pcApplyLogon(TDM& dm, Integer ALoginCode, Integer AJobLevel);

// Removes this computer's logon row of the operator (other computers keep theirs).
void DeleteOwnLogonRow(TDM& dm);
