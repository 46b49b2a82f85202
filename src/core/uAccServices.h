#pragma once
// Services of other units and subsystems that the data module calls, as narrow interfaces that
// their owners install at start-up (tests install fakes). Until one is installed the step it
// serves is left out: the data module never depends on a higher subsystem.
#include <QString>
#include <QStringList>

#include <functional>

#include "core/uAccRecord.h"

// The facts of a company data set that its information file and its data-list row keep.
struct TDataInfoFacts {
    Integer Status = 0; // 1 closed, 2 in use
    Integer OpCode = 0;
    QString OpName;
    QString Code;
    QString DataListName;
    QString Shougou;
    Integer Nendo = 0;
    QString Kishu, Kimatu; // dates as texts in the shared date format
    Integer DataKbn = 0, CodeKbn = 0, Tanto = 0;
    Integer VerMajor = 0, VerMinor = 0, VerRevision = 0;
    QString VerText;
    Byte GassanDataKbn = 0;
    Integer CloudShare = 0;
};

// The company-data descriptor's part in connecting and closing a company database.
class IDataInfomationAccess {
public:
    virtual ~IDataInfomationAccess() = default;
    // Reads the facts of the connected company database.
    virtual void GetDataInfoRec(TDataInfoFacts& ARec) = 0;
    // Writes them into the information file of the data folder.
    virtual void WriteIniFile(const QString& AFolder, const TDataInfoFacts& ARec) = 0;
};

// What closing a company data set copies into its data-list row.
struct TDataListRowFacts {
    Integer Group = 0;
    QString DataCode;
    bool ReplaceListName = false; // DataListName is copied only when set
    QString DataListName;
    QString Shougou;
    Integer Nendo = 0;
    TDateTime Kishu = 0, Kimatu = 0;
    Integer DataKbn = 0, CodeKbn = 0, Tanto = 0;
    Integer VerMajor = 0, VerMinor = 0, VerRevision = 0;
    QString VerText;
    Byte GassanDataKbn = 0;
    Integer CloudShare = 0;
};

// The data-list controller's part: for the application type and data place, read the row of the
// data folder (by path), copy the facts into it and write it back, reporting its own errors.
class IDataListRowWriter {
public:
    virtual ~IDataListRowWriter() = default;
    virtual bool UpdateDataListRow(TMqAppType AAppType, Integer ADataPlaceRec,
                                   const QString& ADataPath, const TDataListRowFacts& AFacts) = 0;
};

// The names of the installed fonts, in the platform's order (the widget layer's font database).
using TFontListFunc = std::function<QStringList()>;
// The operator's default branch: answers its name and sets the branch fields of SysDef.
using TOpeDefSisetuFunc = std::function<QString()>;

// Each setter installs (nullptr / an empty function removes) and returns what it replaced; the
// caller keeps ownership of an interface object.
IDataInfomationAccess* SetDataInfomationAccess(IDataInfomationAccess* AAccess);
IDataInfomationAccess* DataInfomationAccess();
IDataListRowWriter* SetDataListRowWriter(IDataListRowWriter* AWriter);
IDataListRowWriter* DataListRowWriter();
TFontListFunc SetFontListProvider(TFontListFunc AFunc);
const TFontListFunc& FontListProvider();
TOpeDefSisetuFunc SetOpeDefSisetuHook(TOpeDefSisetuFunc AFunc);
const TOpeDefSisetuFunc& OpeDefSisetuHook();

// ---- Company information: statement tables and window close ----
// Prepares the balance engine's statement line table and cash-flow item table for a data kind
// (0 general layout, 1 medical layout). The engine installs it at start-up; core calls it each
// time it determines the data kind, without depending on the engine.
using TStatementTablesFunc = std::function<void(Byte AKind)>;
TStatementTablesFunc SetStatementTablesHook(TStatementTablesFunc AFunc);
const TStatementTablesFunc& StatementTablesHook();
// Closes a window of the program by the handle a dialog left in the close timer's tag (the
// widget layer's counterpart of posting WM_CLOSE, run after the current event).
using TWindowCloseFunc = std::function<void(qintptr AHandle)>;
TWindowCloseFunc SetWindowCloseHook(TWindowCloseFunc AFunc);
const TWindowCloseFunc& WindowCloseHook();
// ---- end company information ----

// ---- Cloud sharing ----
// The communication form's cloud-share operations (data communication and cloud sharing
// installs them). Results: 0 done; 1 to 9 failure or refusal, which the caller's step ends on.
class ICloudShareService {
public:
    virtual ~ICloudShareService() = default;
    // Receives a chosen data set from its cloud slot (AAuth 1: already authenticated).
    virtual Integer Cloud_Jyusin(const QString& ADataPath, Integer AAuth, Integer ACopyKind) = 0;
    // Sends the data set through its slot.
    virtual Integer Cloud_Sousin(const QString& ADataPath, const QString& ACaption, Integer AAuth) = 0;
};
ICloudShareService* SetCloudShareService(ICloudShareService* AService);
ICloudShareService* CloudShareService();
// ---- end cloud sharing ----
