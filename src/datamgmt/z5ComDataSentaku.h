#pragma once
// The company data list of the definition database: the records of its rows, the controller
// through which every screen reads and writes the list of this PC or data server
// (DATALIST / DATALIST_EX with CHILD_DATALIST) and the list of a shared data server
// (SERVERDATALIST with CHILD_SERVERDATALIST), and the cloud-share line of a company database.
//
// Paths: local data folders are native paths. A share folder is kept as the peers keep it (a
// drive letter, ":" and the rest, see platform/win/drive_table.h) and resolved through the drive
// table whenever a file is touched. Every statement binds its values; the few texts that are part
// of a statement (sort orders, the optional columns) come from this unit, never from a caller.
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/uAccClasses.h"
#include "core/uAccRecord.h"
#include "core/uAccServices.h"
#include "platform/ibx/ibx.h"

enum TMqSortField : Byte {
    mqsfCustom, mqsfRec, mqsfName, mqsfNendo, mqsfKikan, mqsfPath, mqsfDataVer, mqsfDataCode
};
enum TMqSelectType : Byte { mqstAll, mqstData, mqstNonData };
enum TMqReadKey : Byte { mqrkRec, mqrkPath };
enum TMqKyoyuReadMode : Byte { mqrmDataBase, mqrmDir };
enum TMqDataListMode : Byte { mqdlDataList, mqdlKyoyuList };
enum TMqDBStatus : Byte { mqdbOK, mqdbHason };

namespace platform {
class DataRoot;
}

// One row of the data list.
struct TDataListRec {
    Integer Rec = 0;
    Integer RowNo = 0;
    Integer Group = 0;
    QString DataCode;
    QString DataListName;
    QString Shougou;
    Integer Nendo = 0;
    QString Kikan; // fnKikanText of Kishu and Kimatu; not stored
    TDateTime Kishu = 0;
    TDateTime Kimatu = 0;
    Integer NetDrive = 0;
    QString DataPath;
    QString LocalPath; // where the data set is used on this PC; not stored
    Integer DataKbn = 0;
    Integer CodeKbn = 0;
    Integer DataLock = 0;
    Integer KyoyuLock = 0;
    Integer Tanto = 0;
    Integer VerMajor = 0;
    Integer VerMinor = 0;
    Integer VerRevision = 0;
    QString VerText;
    Integer UpdateLock = 0;
    Byte GassanDataKbn = 0;
    QString Display_DataListName;
    TMqDBStatus Data_Status = mqdbOK;
    QString Yobi1, Yobi2, Yobi3;
    Integer TempKey = 0;
    QString TempWords;
    TMqCloudShare CloudShare = mqcsUnUse;
    Integer ReadOnly = 0;
};

using TDataListArray = QList<TDataListRec>;

// A data set as the list holds it, with its child data sets in the order of their paths.
struct TDataSentakuRec {
    TDataListRec Data;
    Integer ChildDataCnt = 0;
    TDataListArray ChildData;
};

using TDataSentakuRecArray = QList<TDataSentakuRec>;
using PDataListRec = TDataListRec*;
using PDataSentakuRec = TDataSentakuRec*;

struct TDataSentakuRecDisp {
    Integer Index = 0;
};
using TDataSentakuRecDispArray = QList<TDataSentakuRecDisp>;

// The two list names that mark an area without a data set in the shared lists.
inline const QString kAkiRyouiki = QStringLiteral("空き領域");
inline const QString kAtarasiiRyouiki = QStringLiteral("新しい領域");

// The list name is one of the two marks, exactly as stored.
inline bool isAreaMarker(const QString& AName) { return AName == kAkiRyouiki || AName == kAtarasiiRyouiki; }
// An area without a data set by its list name: blank, or a mark once blanks (both widths) are
// trimmed.
bool isFreeAreaName(const QString& AName);
// The operator code without its group part (the group id × 10000), as the lists, the lock column
// and the boxes show it; a group of 0 or below has no part to remove.
Integer plainOpCode(Integer ACode);
// A consolidated parent (consolidation kinds 1 and 2), the only kind that has child rows.
inline bool isParentKind(Integer AKind) { return AKind == 1 || AKind == 2; }

// The display name of a data-set status (TMqDataStatus as an integer); "状態不明" outside 0..10.
QString GetDataStatusName(Integer AStatus);

class TDataSentakuListCtl {
public:
    // Works on the definition database of DM, which must exist.
    TDataSentakuListCtl();
    ~TDataSentakuListCtl();
    TDataSentakuListCtl(const TDataSentakuListCtl&) = delete;
    TDataSentakuListCtl& operator=(const TDataSentakuListCtl&) = delete;

    TMqAppType AppType() const { return FAppType; }
    void SetAppType(TMqAppType AValue) { FAppType = AValue; }
    TMqDataListMode DataListMode() const { return FDataListMode; }
    void SetDataListMode(TMqDataListMode AValue) { FDataListMode = AValue; }
    TMqSelectType SelectType() const { return FSelectType; }
    void SetSelectType(TMqSelectType AValue) { FSelectType = AValue; }
    Integer SelectNendo() const { return FSelectNendo; }
    void SetSelectNendo(Integer AValue) { FSelectNendo = AValue; }
    QString SelectShogo() const { return FSelectShogo; }
    void SetSelectShogo(const QString& AValue) { FSelectShogo = AValue; }
    // A place above 0 is kept only in the client/server types; it switches to DATALIST_EX.
    Integer DataPlaceRec() const { return FDataPlaceRec; }
    void SetDataPlaceRec(Integer AValue);
    QString DataListTableName() const { return FDataListTableNM; }
    bool HasCloudColumn() const { return FDB_V1101_CloudShare; }
    bool HasReadOnlyColumn() const { return FDB_V1200_ReadOnly; }

    Integer ItemCount() const { return FItemCount; }
    const TDataSentakuRecArray& ItemList() const { return FItemList; }
    Integer ItemChildCount() const { return FItemChildCount; }
    const TDataListArray& ItemChildList() const { return FItemChildList; }
    // Copies; an empty record for an index outside the list.
    TDataSentakuRec GetItem(Integer AIndex) const;
    TDataListRec GetItemChild(Integer AIndex) const;
    TDataSentakuRec Item(Integer AIndex) const { return GetItem(AIndex); }
    TDataListRec ItemChild(Integer AIndex) const { return GetItemChild(AIndex); }

    void Clear();
    void InitDataListRecord(TDataListRec& AData, const QString& ADataPath) const;
    void DataInfoRecToDataListRec(const TDataInfomationRec& AInfoRec, TDataListRec& AData) const;

    // ---- Listing ----
    // AOrderText (mqsfCustom only): an order line of the list's own columns with ASC/DESC
    // ("ORDER BY NENDO DESC,REC"); anything else is refused as an error.
    void Execute(Integer AKyoyuNozoku, TMqSortField ASortField, TMqSortType ASortType,
                 const QString& AOrderText);
    void ServerExecute(TMqKyoyuReadMode AReadMode, const QString& AKyoyuPath,
                       TMqSortField ASortField, TMqSortType ASortType, const QString& AOrderText);
    // How a share folder was read for a rebuild of the server rows: a row to write again, no row (a
    // sub-folder that holds no data set), or not read safely (the folder's rows stay as they were).
    enum class ShareFolderRead { Row, NoRow, Unsafe };
    // Fills ARow (an empty area's row of the folder's path) from the folder held by AFolder.
    using ShareFolderReader = std::function<ShareFolderRead(const platform::DataRoot& AFolder, TDataListRec& ARow)>;
    // Rebuilds the drive's server rows from the share folder held by AShare (AKyoyuPath names it):
    // lists it, and every folder in it, through that door, reads each folder with ARead (without
    // one every folder is an empty area) and removes the rows of the drive but those of a folder
    // that could not be read safely (a link in its place). The items are the rows to write again;
    // the caller writes them. False, with no row touched, when the share cannot be listed.
    bool ServerRebuild(const platform::DataRoot& AShare, const QString& AKyoyuPath, const ShareFolderReader& ARead);

    // ---- Rows ----
    void GetDataListRecord(TMqReadKey AReadKey, TDataListRec& AData, bool AErrorTrap);
    bool InsertDataListRecord(TDataListRec& AData, bool AErrorTrap);
    bool UpdateDataListRecord(const TDataListRec& AData, Integer AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteDataListRecord(const TDataListRec& AData, bool AErrorTrap);
    bool CopyDataListRecord(const QString& ACopyMotoPath, const QString& ACopySakiPath, Integer AKyoyu);
    // Raises the database error after rolling back what it started.
    void RestoreDataRecNo();

    // ---- Local data folders ----
    void LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName, QString& AChildDirName) const;
    void LocalPathToDataListRecNo(const QString& ALocalPath, Integer& ARec);
    bool ConvLocalPathToSharePath(const QString& ALocalPath, QString& AKyoyuPath, Integer& ANetDrive,
                                  Integer& AKyoyuLock);
    bool GetLocalPathToData(QString ALocalPath, TDataListRec& AData);

    // ---- Child rows (stand-alone only) ----
    void GetDataListChildRecord(TDataSentakuRec& ASelData, bool AErrorTrap);
    bool UpdateDataListChildRecord(const TDataListRec& AData, Integer AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteDataListChildRecord(const TDataListRec& AData, bool AErrorTrap);
    Integer GetGassanChildCount(Integer ARec) const;

    // ---- Server rows and share paths ----
    Integer GetRecMax(Integer AInc);
    bool IsExistDataPath(const QString& APath);
    Integer GetRecNo(const QString& ADataPath);
    bool IsDataListNameMitouroku();
    // AFolderKnown: the command just put the row's folder in place, so it is not looked for again
    // (a link put at its name meanwhile would drop the row's update).
    bool UpdateServerDataListRecord(TDataListRec& AData, Integer AKyoyuDataNameUpdate, bool AErrorTrap,
                                    bool AFolderKnown = false);
    bool UpdateServerDataListChildRecord(TDataListRec& AData, Integer AKyoyuDataNameUpdate, bool AErrorTrap);
    bool DeleteServerDataListChildRecord(TDataListRec AData, bool AErrorTrap);
    // The server row of the folder AData.DataPath with its child rows.
    bool DeleteServerDataListRecord(const TDataListRec& AData, bool AErrorTrap);
    QString GetServerMaxDirName(const QString& APath, Integer AInc);
    void DirKyoyuDataList(const QString& APath, QStringList& ADirList) const;
    void DirChildDataList(PDataSentakuRec AData, QStringList& ADirList) const;
    void DirChildDataList_Local(PDataSentakuRec AData, QStringList& ADirList) const;
    void SetChildData_DisplayDataListName(PDataSentakuRec AData) const;
    void DeleteChildData(PDataSentakuRec AData, Integer ACIndex) const;
    bool GetLocalPathToDataListRec(const QString& ALocalPath, TDataSentakuRec& ADataList);
    QString GetSharePathToLocalPath(const QString& AKyoyuPath, Byte AGassanDataKbn);
    QString GetListItemLocalPath(Integer ARow) const;

    // ---- Shared-data receive and store ----
    // Receive: 1 received and taken out by this PC; 0 not received; -1 damaged (nothing copied)
    // or held by another PC. Store: 1 stored and released; 0 not (fully) stored.
    Integer DataDownLoad(TDataSentakuRec& AData, Integer ASilent);
    Integer DataUpLoad(TDataSentakuRec& AData, Integer ASilent);

    // The folder list of the last shared-data transfer.
    QStringList& DirList() { return FDirList; }
    QStringList& MessageList() { return FMessageList; }

private:
    using TIBSQL = platform::ibx::TIBSQL;
    using TIBTransaction = platform::ibx::TIBTransaction;
    enum class RowSource { List, Single, Server };

    QString MakeDataLocalPath(const TDataListRec& AData) const;
    QString columnLines() const;
    QString placeLine() const;
    void bindPlace(TIBSQL& q) const;
    void bindRow(TIBSQL& q, const TDataListRec& AData) const;
    void bindServerRow(TIBSQL& q, const TDataListRec& AData, bool AWithNames) const;
    // Where each column of a list row lies in a statement's rows, found once per statement.
    struct RowColumns;
    void readRow(const TIBSQL& q, TDataListRec& AData, RowSource ASource) const;
    void readRow(const TIBSQL& q, RowColumns& AColumns, TDataListRec& AData, RowSource ASource) const;
    QString listOrderLine(TMqSortField ASortField, TMqSortType ASortType, const QString& AOrderText) const;
    void readChildren(TIBSQL& q, bool AServer);
    bool isLocalFolder(const QString& APath) const;
    // The area number of a local data folder by its folder name, 0 when it is none.
    Integer areaNumberOf(const QString& ALocalPath) const;
    TIBTransaction& tr() const;
    void showTransferMessage(const QString& AMainCaption);
    void setOperatorLines(const QString& AKyoyuPath, const TDataInfomationRec& AInfo);

    TMqAppType FAppType = mqatSA;
    TMqDataListMode FDataListMode = mqdlDataList;
    QStringList FMessageList;
    std::unique_ptr<TIBSQL> FIBSQL1;
    std::unique_ptr<TIBSQL> FIBSQL2;
    Integer FItemCount = 0;
    TDataSentakuRecArray FItemList;
    Integer FItemChildCount = 0;
    TDataListArray FItemChildList;
    TMqSelectType FSelectType = mqstAll;
    Integer FSelectNendo = 0;
    QString FSelectShogo;
    QStringList FDirList;
    Integer FDataPlaceRec = 0;
    QString FDataListTableNM = QStringLiteral("DATALIST");
    bool FDB_V1101_CloudShare = false;
    bool FDB_V1200_ReadOnly = false;
};

// Reads, sets and clears the cloud-share line (ACCDEF1.CLOUD_LINE) of a company database through
// the company connection of DM, in a transaction of its own. A connection it had to make is
// closed again; one that was there stays.
class TCloudShareIO {
public:
    TCloudShareIO();
    ~TCloudShareIO();
    TCloudShareIO(const TCloudShareIO&) = delete;
    TCloudShareIO& operator=(const TCloudShareIO&) = delete;

    Integer GetCloudShareLine(const QString& AServerName, const QString& AIBPathDat);
    // `AIniMirror` false: the database's line alone, for a caller that writes the whole
    // information file from the database afterwards.
    bool UpdateCloudShareLine(const QString& AServerName, const QString& AIBPathDat, Integer ACloud_Line,
                              bool AIniMirror = true);
    bool ClearCloudShareLine(const QString& AServerName, const QString& AIBPathDat, bool AIniMirror = true);

    platform::ibx::TIBTransaction& Transaction() { return *FIBTransaction1; }

private:
    std::unique_ptr<platform::ibx::TIBTransaction> FIBTransaction1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL2;
};

// Installs the controller as core's data-list row writer, so that closing a company data set
// with the row update writes its facts into its row. Returns the writer it replaced.
IDataListRowWriter* InstallDataListRowWriter();

// The data-list print command after its empty-list check: the data-list print options dialog
// over AOwner, then the print (OK) or preview of the rows shown with the chosen paper
// orientation. False, with nothing shown, while printing is not installed (no options dialog or
// no print library).
bool DataListPrintCommand(QObject* AOwner, Integer APrintType, const TDataListPrintRequest& ARequest,
                          const TDataSentakuRecArray& AAll, const TDataSentakuRecDispArray& AShown);

// The folder of a data-list row as the lists show it: a shared row of this PC's list by the folder
// of this computer that its drive letter stands for (the one the operator can open), the product
// data folder as "~".
QString DataListFolderText(const TDataListRec& R, bool AResolveDrive);

// The print of a data list (this PC's or a share's): one line per data set and one per child,
// laid out on A4 pages and handed to the print library's print-job component.
class TPrDataList {
public:
    // Creates the print-job component (none while no print library is installed).
    TPrDataList();
    ~TPrDataList();
    TPrDataList(const TPrDataList&) = delete;
    TPrDataList& operator=(const TPrDataList&) = delete;

    Integer PrintType = 0; // 0 the data list, other values the shared data list
    TDefaultPrintRec DefaultPrintRec;
    TDataSentakuRecArray AllSentakuListRec;
    TDataSentakuRecDispArray SentakuListRec;
    Integer YousiHoukou = 0; // 0 portrait, 1 landscape

    // Lays the list out, then prints it (AMode not 0) or opens the preview (0). Errors of the
    // component pass on to the caller after the document has been closed.
    void PrintOut(Integer AMode, bool APrnDlg, Integer ACopie);
    IDrafton* PTool() const { return FPTool.get(); }

private:
    std::unique_ptr<IDrafton> FPTool;
    Integer FPageCnt = 0;
};
