#pragma once
// Services of other units and subsystems that the data module calls, as narrow interfaces that
// their owners install at start-up (tests install fakes). Until one is installed the step it
// serves is left out: the data module never depends on a higher subsystem.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/uAccRecord.h"

class QObject;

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

// ---- Consolidation controller ----
// What the data-selection dialog needs of the consolidation controller of subsystem 7: adding a
// child data set for distributed input below a consolidated parent and writing the parent's
// consolidation kind and child count. Subsystem 7 installs a factory; without one the commands
// that need it refuse and change nothing.
class IGassanDataCtl {
public:
    virtual ~IGassanDataCtl() = default;
    virtual void SetParentAccDataPath(const QString& AValue) = 0;
    virtual void SetParentDataRec(Integer AValue) = 0;
    // True loads the parent's consolidation information.
    virtual void SetPrepare(bool AValue) = 0;
    // Creates a child data set (an empty AFolder lets the controller choose its folder).
    virtual bool AddChildData(const QString& AFolder) = 0;
    virtual void SetGassanDataKbn(Integer AKind, Integer ACount) = 0;
};
using TGassanDataCtlFactory = std::function<std::unique_ptr<IGassanDataCtl>()>;
TGassanDataCtlFactory SetGassanDataCtlFactory(TGassanDataCtlFactory AFactory);
const TGassanDataCtlFactory& GassanDataCtlFactory();
// ---- end consolidation controller ----
// ---- Cloud sharing of company data (the communication subsystem installs it) ----
// The calls the data-selection dialogs and the shell make on the communication form and the
// communication settings dialog. Results as those dialogs give them: 0 done, 1 to 9 failure or
// refusal (the caller ends its step); Cloud_Set 0 shown and closed, 9 cancelled, 1 not possible.
class ICloudShareService {
public:
    virtual ~ICloudShareService() = default;
    virtual Integer Cloud_Jyusin(const QString& ADataPath, Integer ANinsyo, Integer ACopyKind) = 0;
    virtual Integer Cloud_Jyusin2(const QString& ALocalPath, Integer ANinsyo) = 0;
    // The receive work folder of the last Cloud_Jyusin2.
    virtual QString FJDPath() const = 0;
    virtual Integer Cloud_Sousin(const QString& ADataPath, const QString& ACaption, Integer ANinsyo) = 0;
    virtual Integer Cloud_Kousin(const QString& ADataPath) = 0;
    virtual Integer Cloud_Set(const QString& ADataPath) = 0;
    // After Cloud_Set: the chosen cloud area (0 or less: none) and whether it holds no data yet.
    virtual Integer CLOUD_LINE() const = 0;
    virtual bool Kara() const = 0;
};
// Makes a service for one user (a dialog or the main form, passed as owner). Without an installed
// factory CreateCloudShareService answers a service that refuses every call (Cloud_Set 1, the
// transfers 9), so each command takes its refusal path and changes nothing.
using TCloudShareServiceFactory = std::function<std::unique_ptr<ICloudShareService>(QObject* AOwner)>;
TCloudShareServiceFactory SetCloudShareService(TCloudShareServiceFactory AFactory);
std::unique_ptr<ICloudShareService> CreateCloudShareService(QObject* AOwner);
// True when the communication subsystem has installed its factory (the shell tells the operator
// that cloud sharing is not available otherwise).
bool IsCloudShareServiceInstalled();
// ---- end cloud sharing ----

// ---- Print jobs (the print library installs them) ----
// The print options a print options dialog fills.
struct TDefaultPrintRec {
    QString PrintName;
    Integer PrintFontType = 0; // 0 Mincho, 1 Gothic
    Integer TitleFontSize = 14;
    Integer HeaderFontSize = 10;
    Integer DetailFontSize = 10;
    Integer ColorKbn = 0;
    QString Sonota; // other settings, "KEY=value" lines
    Integer StartPage = 1;
    bool Both = false; // even pages keep their margin on the right (double-sided printing)
    TColor LineColor1 = 0, LineColor2 = 0;
    TColor NetColor1 = 0xC0C0C0, NetColor2 = 0xC0C0C0;
};

// What the data-list print uses of the print-job component (the print library's `TDrafton`): the
// settings of one document and the records of its pages. The print library implements it; the
// data-list print writes through it.
class IDrafton {
public:
    virtual ~IDrafton() = default;
    QString Title;
    QString DataFile;
    QString FormFile;
    Integer PaperSize = 9;
    Integer Orientation = 0;
    Integer TopMargin = 0;
    Integer LeftMargin = 0;
    Integer Zoom = 10;
    TColor UserColor1 = 0, UserColor2 = 0;
    TColor NetColor1 = 0xC0C0C0, NetColor2 = 0xC0C0C0;
    bool PrnDlg = true;
    bool PrintFom = true;
    Integer Copie = 1;
    bool ModeSw = false;
    bool Permit = true;

    // ARename: the data file becomes a new temporary file in the data file's folder.
    virtual bool BeginDoc(bool ARename) = 0;
    virtual void EndDoc() = 0;
    virtual void DataHeader() = 0;
    virtual void Ejectpage() = 0;
    virtual void NText(Integer X, Integer Y, const QString& AText, const QString& AFontName, Integer AFontSize,
                       const QString& AFontOption, const QString& AColor, const QString& ABackClear,
                       const QString& AAlign, Integer ALength) = 0;
    virtual void Text2(Integer X, Integer Y, const QString& AText, const QString& AFontName, Integer AFontSize,
                       const QString& AFontOption, const QString& AColor, const QString& ABackClear,
                       const QString& AAlign, Integer AWidth, bool AKintou, bool AChoutai) = 0;
    virtual void Line(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer APenWidth, Integer APenStyle,
                      const QString& AColor, bool AExpand) = 0;
    virtual void Preview() = 0;
    virtual void PrintOut() = 0;
};
using TPrintObjectFactory = std::function<std::unique_ptr<IDrafton>()>;
TPrintObjectFactory SetPrintObjectFactory(TPrintObjectFactory AFactory);
// A new print-job component, or nullptr while no print library is installed.
std::unique_ptr<IDrafton> CreatePrintObject();
bool PrintObjectInstalled();
// Colour kind 0 (monochrome): both user colours black and both net colours grey.
void ResetPrintStyleRec(Integer AColorKbn, IDrafton& APrint);
// ---- end print jobs ----

// ---- Data-list print options (the data-list print dialog installs it) ----
// What the data-list print commands pass to the print options dialog of the data list.
struct TDataListPrintRequest {
    QString WindowTitle;
    QString MainCaption;
    QString MainHint;
};
// What the operator chose: the print result (mqprPrint or mqprPreview; mqprNone when cancelled),
// the paper orientation (0 portrait, 1 landscape) and the filled print options.
struct TDataListPrintChoice {
    TMqPrintModalResult PrintResult = mqprNone;
    Integer YousiHoukou = 0;
    TDefaultPrintRec PrintRec;
};
// Shows the dialog modally over AOwner and answers the choice.
using TDataListPrintDialogFunc =
    std::function<TDataListPrintChoice(QObject* AOwner, const TDataListPrintRequest& ARequest)>;
TDataListPrintDialogFunc SetDataListPrintDialog(TDataListPrintDialogFunc AFunc);
const TDataListPrintDialogFunc& DataListPrintDialog();
// ---- end data-list print options ----
