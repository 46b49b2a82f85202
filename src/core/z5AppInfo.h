#pragma once
// The application settings: product names and titles, registry key names, folder and file names,
// menu labels and service hosts, read once at start-up from "AppInfo.ini" beside the program into
// the global record AppInfo. Every other unit only reads it.
#include <QString>

#include "core/uAccRecord.h"

struct TAppInfoRec {
    QString OEM;
    QString Since;
    QString ComRegKey;
    QString UboName;
    QString UboAlias;
    Integer VerMajorDiff = 0;
    Integer VerMinorDiff = 0;
    Integer VerRevDiff = 0;
    QString VerTest;
    Integer OptionBlind = 0;
    QString OptionURL;
    Integer SuitochoBlind = 0;
    QString CompanyName, CompanyZipCode, CompanyAddr, CompanyTEL, CompanyFAX, CompanyMail,
        CompanyURL;
    QString AppName;
    QString AppTitle;
    QString AppTitle_CL;
    QString RegKey;
    QString HomeDir;
    QString ShareDir;
    QString ServerDir;
    QString ServerTempDir;
    QString DataDefFile;
    QString DataFile;
    QString DataBackupFile;
    QString DataInitFile; // one integer placeholder, as "init_acc%d.fbk"
    QString DataIniFile;
    Integer DataListCnt = 0;
    // The viewer of the product family (section [EView]).
    QString EViewAppTitle;
    QString EViewDataDir;
    QString EViewWriteDirFmt;
    QString KelvashAppTitle;
    QString KelvashRegKey;
    QString KelvashDir;
    QString SuitochoAppTitle;
    QString SuitochoRegKey;
    QString SuitochoDataDir;
    QString SuitochoDataBackupFile;
    QString MenuDataCon;
    QString MenuDataCon01;
    QString MenuDataCon02;
    QString MenuDataCon03;
    QString MenuDataConUbo01;
    QString MenuDataConUbo02;
    QString WebKelvashSerever;
    QString YojitsuSerever;
    bool YojitsuMenuLimit = true;
    QString VemmerClubSerever;
};

// The record the shell fills at start-up; holds the built-in values until then.
extern TAppInfoRec AppInfo;

// Every field := its built-in value.
void SetAppInfoDefaults(TAppInfoRec& Rec);

// Reads "AppInfo.ini" in the folder of ProgramFileName: 1 read; 0 no such file (Rec untouched);
// -1 no edition entry (Application/OEM empty: Rec holds the built-in values); -10 the file could
// not be read. Never raises.
Integer ReadAppInfo(const QString& ProgramFileName, TAppInfoRec& Rec);

// The operator's message for a result of ReadAppInfo other than 1 (the program then ends), and
// showing it as an error box through the message service.
QString AppInfoFailureText(Integer AResult);
void ShowAppInfoFailure(Integer AResult);
// The file ReadAppInfo looks for beside ProgramFileName.
QString AppInfoFile(const QString& ProgramFileName);
// One line for the terminal: the message's first sentence and the full path looked for (the box
// names no folder); empty for 1.
QString AppInfoFailureLine(Integer AResult, const QString& ProgramFileName);

// One key of the application settings file beside the running program, with an empty default;
// Found is False when the value is empty.
void ReadAppInfoKey(const QString& Section, const QString& Key, bool& Found, QString& Value);
