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
namespace platform {
class DataRoot;
}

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

// Each setter installs (nullptr / an empty function removes) and returns what it replaced; the
// caller keeps ownership of an interface object.
IDataInfomationAccess* SetDataInfomationAccess(IDataInfomationAccess* AAccess);
IDataInfomationAccess* DataInfomationAccess();
IDataListRowWriter* SetDataListRowWriter(IDataListRowWriter* AWriter);
IDataListRowWriter* DataListRowWriter();
TFontListFunc SetFontListProvider(TFontListFunc AFunc);
const TFontListFunc& FontListProvider();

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
    // The parent's folder as the caller holds it (its door), beside its name: every step reaches
    // the parent through that door. A caller that holds none gives the name alone.
    virtual void SetParentAccDataFolder(const QString& APath, std::shared_ptr<const platform::DataRoot> AFolder) {
        (void)AFolder;
        SetParentAccDataPath(APath);
    }
    virtual void SetParentDataRec(Integer AValue) = 0;
    // True loads the parent's consolidation information.
    virtual void SetPrepare(bool AValue) = 0;
    // Creates a child data set (an empty AFolder lets the controller choose its folder).
    virtual bool AddChildData(const QString& AFolder) = 0;
    // Deletes a child data set's folder and row (an empty AFolder: the highest numbered child).
    virtual bool DeleteChildData(const QString& AFolder) = 0;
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
// data-list print writes through it. A setter may refuse a value (the component's ranges), so
// settings are read back through their getters.
class IDrafton {
public:
    virtual ~IDrafton() = default;

    const QString& Title() const { return FTitle; }
    virtual void SetTitle(const QString& AValue) { FTitle = AValue; }
    const QString& DataFile() const { return FDataFile; }
    virtual void SetDataFile(const QString& AValue) { FDataFile = AValue; }
    const QString& FormFile() const { return FFormFile; }
    virtual void SetFormFile(const QString& AValue) { FFormFile = AValue; }
    Integer PaperSize() const { return FPaperSize; }
    virtual void SetPaperSize(Integer AValue) { FPaperSize = AValue; }
    Integer Orientation() const { return FOrientation; }
    virtual void SetOrientation(Integer AValue) { FOrientation = AValue; }
    Integer TopMargin() const { return FTopMargin; }
    virtual void SetTopMargin(Integer AValue) { FTopMargin = AValue; }
    Integer LeftMargin() const { return FLeftMargin; }
    virtual void SetLeftMargin(Integer AValue) { FLeftMargin = AValue; }
    Integer Zoom() const { return FZoom; }
    virtual void SetZoom(Integer AValue) { FZoom = AValue; }
    TColor UserColor1() const { return FUserColor1; }
    virtual void SetUserColor1(TColor AValue) { FUserColor1 = AValue; }
    TColor UserColor2() const { return FUserColor2; }
    virtual void SetUserColor2(TColor AValue) { FUserColor2 = AValue; }
    TColor NetColor1() const { return FNetColor1; }
    virtual void SetNetColor1(TColor AValue) { FNetColor1 = AValue; }
    TColor NetColor2() const { return FNetColor2; }
    virtual void SetNetColor2(TColor AValue) { FNetColor2 = AValue; }
    bool PrnDlg() const { return FPrnDlg; }
    virtual void SetPrnDlg(bool AValue) { FPrnDlg = AValue; }
    bool PrintFom() const { return FPrintFom; }
    virtual void SetPrintFom(bool AValue) { FPrintFom = AValue; }
    Integer Copie() const { return FCopie; }
    virtual void SetCopie(Integer AValue) { FCopie = AValue; }
    bool ModeSw() const { return FModeSw; }
    virtual void SetModeSw(bool AValue) { FModeSw = AValue; }
    bool Permit() const { return FPermit; }
    virtual void SetPermit(bool AValue) { FPermit = AValue; }
    // The printer (-1 the default) and copies the user last chose, kept by the component.
    Integer PrinterNum() const { return FPrinterNum; }
    virtual void SetPrinterNum(Integer AValue) { FPrinterNum = AValue; }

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
    // True when the preview was shown / the print succeeded.
    virtual bool Preview() = 0;
    virtual bool PrintOut() = 0;
    // Colour kind 0 (monochrome): both user colours black and both net colours their grey; the
    // print library also blacks out its OCR colours. Other kinds change nothing.
    virtual void ResetPrintStyle(Integer AColorKbn);

protected:
    QString FTitle, FDataFile, FFormFile;
    Integer FPaperSize = 9;
    Integer FOrientation = 0;
    Integer FTopMargin = 0, FLeftMargin = 0;
    Integer FZoom = 10;
    TColor FUserColor1 = 0, FUserColor2 = 0;
    TColor FNetColor1 = 0xC0C0C0, FNetColor2 = 0xC0C0C0;
    bool FPrnDlg = true;
    bool FPrintFom = true;
    Integer FCopie = 1;
    bool FModeSw = false;
    bool FPermit = true;
    Integer FPrinterNum = -1;
};
using TPrintObjectFactory = std::function<std::unique_ptr<IDrafton>()>;
TPrintObjectFactory SetPrintObjectFactory(TPrintObjectFactory AFactory);
// A new print-job component, or nullptr while no print library is installed.
std::unique_ptr<IDrafton> CreatePrintObject();
bool PrintObjectInstalled();
// APrint.ResetPrintStyle(AColorKbn).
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
