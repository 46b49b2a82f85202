#pragma once
// The company-data selection dialog: lists the data sets of this PC (or of the chosen data
// place), filters and sorts them by the search conditions, and hands the chosen data set to its
// caller. Started by name as "MqDataSenkaku" with option lines, or created directly.
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

#include "platform/files/data_root.h"
#include "controls/SDI.h"
#include "core/uAccInterface.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/DataListGrid.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5DataListKensaku.h"
#include "datamgmt/z5DataPlaceMan.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "datamgmt/z5DbUpdate.h"

class IGassanDataCtl;
class TDataMochidashiBox;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TxAnimeProgressDialog;

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class TdxCalloutPopup;
class TDataMochidashiBox;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TServerSentakuBox;

enum TdsProcType : Byte {
    dsptStartCall, dsptMainCall, dsptNendoKosinCall, dsptOvrenCall, dsptConvertCall, dsptOnlySACall
};

namespace platform {
class LostDisplayStep;
}

class TDataSentakuBox : public TBSDI, public IProcShow {
public:
    explicit TDataSentakuBox(QWidget* AParent = nullptr);
    ~TDataSentakuBox() override;

    // IProcShow
    Integer ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList& AOptions) override;

    // Raises "処理タイプに範囲外の値が設定されました。" above 5.
    void SetProcType(Integer AValue);
    TdsProcType ProcType() const { return FProcType; }
    void SetPrepare(bool AValue);
    QString DataPath() const { return FDataPath; }
    QString KyoyuDataPath() const { return FKyoyuDataPath; }

    // What the option lines set.
    const TDataKensakuRec& OutDataKensakuRec() const { return FOutDataKensakuRec; }
    Integer OnlySA_Syori() const { return FOnlySA_Syori; }
    QString OnlySA_BackupPath() const { return FOnlySA_BackupPath; }
    Integer FormStyleOption() const { return FFormStyle; }
    const TDataKensakuRec& KensakuInEffect() const { return FDataKensakuRec[1]; }

    // The indexes of the rows of AList that pass the conditions, in list order.
    static QList<Integer> FilterRows(const TDataSentakuRecArray& AList, const TDataKensakuRec& ACond);

    // Guards of the commands that write a data set.
    void SetDataStatus(const QString& APath, TMqDataStatus AStatus);
    Integer CheckDataStatus(const QString& APath, bool AShowNoData, bool AShowStatus);
    // AWord: "貼り付け" or "復元"; true when the command may go on.
    bool CheckPasteTarget(const QString& AWord, const TDataInfomationRec& ASource, const QString& ATargetPath);
    bool CompareDataInfo(const QString& AWord, const TDataInfomationRec& ASource, const TDataInfomationRec& ATarget);
    const TDataListRec& CopyData() const { return FCopyData; }

    // The grid and its rows.
    Integer SortCol() const { return FSortCol; }
    TMqSortType SortType() const { return FSortType; }
    void SortByColumn(Integer ACol);
    TDataListRec* GetRowDataListRec(Integer ARow);
    QString GetRowDataPath(Integer ARow);
    // The local folder of a data set's row (AChild: a child row): the working folder of shared data.
    static QString localDataPath(const TDataListRec& D, bool AChild);
    Integer GetParentRow(Integer ARow) const;
    Integer GetKyoyuState(Integer AMode, Integer AIndex);
    void SetFuncKeyCaption();
    void F12Click();
    void ESCClick();
    // The incremental search: a typed character, and the timer's end.
    void IncSerchKey(const QString& AText);
    void IncSerchTimerTimer();
    Integer IncSerchInterval() const { return IncSerchTimer.interval(); }
    const QString& KensakuKey() const { return FIncSerch->Key(); }

    // ---- Commands on data sets (F2 to F8) ----
    void FKeyClick(Integer AKey); // 2..8, as the key bar dispatches them
    // F2: the copy half with FCopy set, the paste half without; False when the paste failed.
    bool DataCopyPaste();
    bool CopyWaiting() const { return FCopy; }
    QString CopyDataPath() const { return FCopyDataPath; }
    // 0 nothing done, 1 saved / restored, -1 failed or (restore) refused by the check.
    Integer DataSave(const QString& AFolder);
    Integer DataRestore(const QString& AFolder);
    // True when new data was created in the focused row's folder.
    bool NewData();
    bool UnassignSharedData();
    bool DataDelete(bool AShowFailure);
    bool AddEmptyArea();
    void DataListPrint();
    bool AddBunsanData();
    bool DataMochidasi();
    TDataMochidashiBox* DataMochidashiBox();
    TxAnimeProgressDialog* ProgressDialog();
    // The folder the save and restore refuse (the program's temporary folder).
    static QString ForbiddenBackupFolder();
    // Where a restore copies and tries out a backup (the program's temporary folder).
    static QString workFolder();
    // ---- end commands on data sets ----
    // Refresh of a row (ARow) or of the whole list (-1) from the data folders, the child data of
    // a consolidated parent rebuilt from its sub-folders, and the buttons "更新" and "情報".
    bool DataListRefresh(Integer ARow);
    void ChildDataRebuild(Integer ARow);
    // A consolidated parent's child folder that an add made whole but died before giving its row
    // (it still carries the add's creation lock) is given its row when the list is shown.
    void AdoptChildFolders();
    void btnListUpdateClick();
    void btnDataInfoClick();
    // The version gate of a row's update lock (column 7).
    bool DbUpdateCheck(Integer ARow, bool AExecute);
    Integer GetOutputIndex(Integer ARow);

    // The data place of client/server use, the lock column and the shared-data automation box.
    Integer DataPlaceRec() const { return FDataPlaceRec; }
    QString DataPlacePath() const { return FDataPlacePath; }
    void cmbDataManChange();
    void cmbDataManExit();
    void btnDataManClick();
    void LockColumnClick(Integer ARow);
    QWidget* pnlDataMan = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cmbDataMan = nullptr;
    QPushButton* btnDataMan = nullptr;

    // The save and restore commands that process type 5 runs on the chosen row with the caller's
    // backup folder (1 done, 0 nothing done, -1 failed): DataSave and DataRestore unless a test
    // stands in its own.
    std::function<Integer(const QString&)> OnlySA_DataSave;
    std::function<Integer(const QString&)> OnlySA_DataRestore;

    // The grid control and its view, and the cells of its rows by column tag.
    TcxGrid* cxGrid1 = nullptr;
    TcxGridBandedTableView* cxGridView1 = nullptr;
    TDataListGrid& Grid() { return *FGrid; }
    const TDataListGrid& Grid() const { return *FGrid; }
    QPushButton* ESC = nullptr;
    QPushButton* F[9] = {}; // F[1]..F[8]
    QPushButton* F12 = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnSearchCancel = nullptr;
    QPushButton* btnDataInfo = nullptr;
    QPushButton* btnListUpdate = nullptr;
    QPushButton* btnKyoyuDataDown = nullptr;
    QPushButton* btnKyoyuDataUp = nullptr;
    QPushButton* btnCloudShare = nullptr;
    QPushButton* btnDataConvert = nullptr;
    QLabel* HintArea = nullptr;
    QTimer IncSerchTimer;
    QLineEdit* txtIncSerch = nullptr;
    TdxCalloutPopup* dxCalloutPopupKensaku = nullptr;

    // ---- Shared data and cloud share (stand-alone use) ----
    QCheckBox* cboxKyoyuDataAuto = nullptr;
    void btnKyoyuDataDownClick();
    void btnKyoyuDataUpClick();
    void cboxKyoyuDataAutoClick();
    void btnCloudShareClick();
    // The get and the store of the focused row (ASilent 1: no questions); 1 when done.
    Integer KyoyuDataDownLoad(Integer ASilent);
    Integer KyoyuDataUpLoad(Integer ASilent);
    // The shared-data selection dialog, created on first use and kept.
    TServerSentakuBox* ServerSentakuBox();
    // ---- end shared data ----

    // ---- Row operations around the commands that change a data set ----
    // The list as loaded (entries change in place) and the copied data set of a paste.
    TDataSentakuRecArray& DataList() { return FDataList; }
    void SetCopyData(const TDataListRec& AData) { FCopyData = AData; }
    // Writes a row back to the data list; raises for a row without a data folder.
    void DataListRecUpdate(const TDataListRec& AData);
    void ChildDataListCopy(Integer ARow);
    // AAll 0: the child of row ARow leaves its parent's list in memory; else every child of the
    // row's parent goes (list rows, folders, grid rows). AOwnFolders false: the row's own folder
    // was replaced whole (a paste), its sub-folders with it; only the rows go (and the children of
    // shared data on the share).
    void ChildDataRemove(Integer ARow, Integer AAll, bool AOwnFolders = true);
    // The consolidation kind and child count of the company database after a paste or restore;
    // AFolder: the data set's folder when not the row's (a working copy), AChildCount: the count
    // written for a consolidated row when not its children's now (-1). False when the database
    // could not be opened to write them (said).
    bool GassanSettingsUpdate(Integer ARow, const QString& AFolder = QString(), Integer AChildCount = -1);
    // ALock 1: taken to this PC, else stored on the share.
    void SetKyoyuLockStatus(Integer ALock, TDataSentakuRec& AData);
    void SetDataLockUser(Integer ARow, Integer ALock, Integer AOpCode);
    // The silent get and store of a focused row stored on the share; false when one failed.
    bool CloudShareKyoyuSync();
    // Reloads the list, with grid row ATop at the top and the focus on R's row.
    void DataListRelocate(Integer ATop, const TDataListRec& R);
    // "backup" keeps the connection settings, "local" switches to this PC's stand-alone data
    // folder (raises when the application-data folder is unknown), "server" puts them back.
    void SwitchConnectionSettings(const QString& AMode);
    // ---- end row operations ----

    // ---- Migration of old data ----
    // "ﾃﾞｰﾀ移行": the previous generation's conversion tool exports a data set, the conversion
    // builds a new company database from the dump in the focused empty row's folder, and the tool
    // is run again to finish.
    void btnDataConvertClick();
    // Set while the tool and the conversion run: key and mouse-button input to every
    // data-selection dialog is swallowed (one flag for all instances).
    static bool InputBlocked();
    // ---- end migration ----

    // Esc and F1-F12 run the dialog's commands; Esc and F12 are cleared, so the base form's key
    // handling sees neither.
    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;

    // The close box and a dismissing end: while a command runs, the dialog closes once it returns.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void FormDone(int r) override;
    void closeEvent(QCloseEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    // Runs a command from the event loop: its errors are shown, never passed on.
    void command(const std::function<void()>& ACommand);
    void InitDisplay();
    Integer DataListLoad();
    void DataListFilter();
    void DataListDisplay();
    void fillRow(Integer ARow, const TDataListRec& R, Integer AParent, Integer AChild);
    // The row's data folder as the folder column shows it: one the operator can open.
    static QString displayedFolder(const TDataListRec& R);
    void LocateZenkaiData();
    void btnSearchClick(bool ACancel);
    Integer CheckDataFolder(const QString& APath);
    void ClearResultPath();
    bool closeQuery();
    void InitKyoyuControls(QHBoxLayout* ATop);
    void SetKyoyuButtonState(const TDataListRec* D);
    bool WriteGassanSettings(const QString& APath, Integer AKbn, Integer ACnt);
    void kyoyuRowColumn(Integer AParentRow, const QString& AValue);

    std::unique_ptr<TDataListGrid> FGrid;
    // Even detail rows of stand-alone use (the program-wide colour).
    TcxStyle cxStylemeisaiEvenDef;
    QStringList FOptions;
    bool FPrepare = false;
    TdsProcType FProcType = dsptStartCall;
    Integer FFormStyle = 0;
    QString FDataPath;
    QString FKyoyuDataPath;
    QString FZenkaiDataPath;
    bool FZenkaiDataLocateFlg = true;
    TDataKensakuRec FDataKensakuRec[2];
    TDataKensakuRec FOutDataKensakuRec;
    Integer FSortCol = 0;
    TMqSortType FSortType = mqstAsc;
    std::unique_ptr<TDataListKensakuBox> FDataListKensakuBox;
    std::unique_ptr<TDataPlaceBox> FDataPlaceBox;
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    TDataSentakuRecArray FDataList;
    TDataSentakuRecDispArray FOutputDataList;
    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    std::unique_ptr<TDataListIncSerch> FIncSerch;
    TDataListRec FCopyData;
    bool FEscCloseFlg = false;
    Integer FDataPlaceRec = 0;
    QString FDataPlacePath;
    // The door of the data folder listed: every file of a data set below it is reached through it.
    platform::DataRoots::Token FDataRootToken;
    Integer FOnlySA_Syori = 0;
    QString FOnlySA_BackupPath;
    bool FClosingAccepted = false;

    // ---- Commands on data sets ----
    Integer focusedRow() const;
    Integer GetRowDataListRecIndex(Integer ARow);
    // The operator lock of a row while a command works on it (client/server and server-based).
    void setOperatorLock(TDataListRec& AData, bool ALock);
    void showProgress(const QString& ACaption, const QString& AText);
    void hideProgress();
    void hideProgressIfShowing();
    bool cloudShareRow(const TDataListRec& AData) const;
    bool cloudReceiveBeforeUse(Integer ARow, const QString& APath);
    void setPanelsEnabled(bool AEnabled);
    // Runs a call of the cloud-share service (9, not possible, without one).
    Integer cloudCall(const std::function<Integer(ICloudShareService&)>& ACall);
    void storeBackIfTaken(Integer ARow, Integer AIndex);
    // The folder that holds the row's company database, this PC's or (shared data) the share's,
    // whatever the list says; empty when neither does.
    QString heldDatabaseFolder(Integer ARow);
    Integer saveInto(Integer ARow, const QString& APath, const QString& AFolder, bool AChosen);
    QString chooseSaveFolder();
    void clearWorkFiles(const QString& AFolder);
    IGassanDataCtl* gassanDataCtl();
    bool FCopy = false;
    QString FCopyDataPath;
    // A copy that still waits for its paste frees its source when the dialog goes without being
    // closed: on its destruction (the program ends on a signal) or when the display goes away.
    void releasePendingCopy();
    std::unique_ptr<platform::LostDisplayStep> FLostDisplay;
    Integer FFuncMode = 0;
    CommandGate FCommands;
    // A data folder that a command may write into: below the data folder, no link on the way;
    // asked again right before every write.
    bool writableDataFolder(const QString& APath) const;
    void setDataPlacePath(const QString& APath);
    // Runs AWrite with a path to APath's folder for the writers of its files: below the data folder
    // a path through the folder's descriptor, each folder on the way opened without following a
    // link (ACreate makes the missing ones), so that a link put on the way later leads nowhere;
    // elsewhere APath itself. False, and AWrite not run, when a link or a file lies on the way.
    bool writeInDataFolder(const QString& APath, const std::function<void(const QString&)>& AWrite,
                           bool ACreate = false) const;
    // Removes a folder below the data folder (AIniOnly: only its information file) from the
    // descriptor of the folder above it; nothing when a link lies on the way.
    void removeInDataFolder(const QString& APath, bool AIniOnly);
    // Removes a data set's folder (AChildrenOnly: its sub-folders, the child data sets) through the
    // door of the data root it lies on: the data folder for this PC's folders, the share's root for
    // a share folder; never through a link. Client/server and server-based: the server's delete.
    // False, with the cause in AError, when it cannot be removed.
    bool removeDataFolder(const QString& APath, bool AChildrenOnly, QString* AError = nullptr);
    // Sets the statuses a command gave back to none on every way out of it.
    class StatusGuard;
    // Where this dialog's data folders lie, for the writes of a command.
    datamgmt::StatusFolders statusFolders();
    // A status of this operator's own that a command left behind in an earlier run (the program
    // was killed half way), and a creation status no run holds any more, go back to none when the
    // list is shown again; what dead runs left in and beside the data sets' folders goes.
    void clearStaleStatuses();
    // The row of the child in the folder AName of the parent (local folder AFolder), from its
    // database's facts or, when they cannot be read, its information file; written to the list.
    TDataListRec childRowOf(const TDataListRec& AParent, const QString& AName, const QString& AFolder, Integer ARowNo);
    std::unique_ptr<TFileOperationBox> FFileOperationBox;
    std::unique_ptr<TFileOperationBoxEx1> FFileOperationBoxEx1;
    std::unique_ptr<TxAnimeProgressDialog> xAnimeProgressDialog1;
    std::unique_ptr<IGassanDataCtl> FGassanDataCtl;
    std::unique_ptr<TDataMochidashiBox> FDataMochidashiBox;
    // ---- end commands on data sets ----
    std::unique_ptr<TServerSentakuBox> FServerSentakuBox;
    std::unique_ptr<ICloudShareService> FCloudShareTsuusin;
    struct TSavedConnection {
        TMqAppType AppType = mqatSA;
        QString SERVERNAME, IBPATHDEF, IBPATHDAT;
        Integer DataSeigenNasi = 0;
        Integer SystemDBVerMajor = 0, SystemDBVerMinor = 0, SystemDBVerRev = 0;
    } FSavedConnection;

    // Refresh, child data and relocation.
    void SetDataListRecFromInfo(TDataListRec& AData, Integer AClear);
    void DataListDisplay(Integer AIndex);
    void UpdateSharedServerRow(const TDataListRec& AData);
    void SetChildDisplayNames(Integer ARow);
    void refreshWholeList();
    // A refreshed row whose folder holds no data set: a named entry is emptied (a child leaves its
    // parent, answered true) and the row redisplayed; nothing of the folder is touched.
    bool emptyRow(Integer ARow, Integer AIndex, Integer AKind, bool ANamed);
    Integer versionGate(const TDataListRec& AData);
    Integer FSelRow = 0;
    Integer FSelOutIndex = 0;
    std::unique_ptr<TDbUpdateBox> FDbUpdateBox;
    TxAnimeProgressDialog* FListProgress = nullptr; // the whole-list refresh's window while it shows
    std::unique_ptr<TDataSyosaiInfoBox> FDataSyosaiInfoBox;

    // Data place panel, automation box, settings kept while open and saved on close.
    void CreateDataManPanel(QBoxLayout* ALayout);
    void InitDataManPanel();
    void InitDisplayAfterList();
    QString GridHintText() const;
    void SaveSettingsOnClose();
    Integer FBackup_KyoyuDataAutoCopy = 0;

    // Choosing: the take-out's save or restore on the chosen row, and a refused row refreshed.
    void OnlySAChoose(Integer ARow, bool AHasData);
    Integer AutoKyoyuData(const QString& AMode, Integer ARow);
    void RefreshRefusedRow(Integer ARow, bool ADamaged);
    // The folder check of client/server and server-based use: the server says whether the
    // database is there.
    Integer CheckDataFolderOnServer(const QString& APath);

    // The facts of a company database over what the information file says; the processing and
    // shared status stay those of the file (the database does not know them). As GetDataInfoRec
    // answers.
    static Integer ReadDatabaseFacts(TDataInfomation& AInfo, const QString& AFolder, TDataInfomationRec& ARec);
    // Migration of old data: the row read again after a successful migration.
    // AHeld: the folder as the command holds it (a descriptor's path), or APath.
    void DataConvertFinished(Integer ARow, Integer AIndex, TDataListRec& AData, const QString& APath, const QString& AHeld);

    // The source of a copy that waits for its paste; last, so that it is freed first.
    datamgmt::CopySource FCopySource;
};

// Adds the dialog to the process-name registry as "MqDataSenkaku".
void RegisterDataSentakuBox();

// The statuses a command of this dialog marks go back to none on every way out of it.
class TDataSentakuBox::StatusGuard : public datamgmt::StatusGuard {
public:
    explicit StatusGuard(TDataSentakuBox& ABox) : datamgmt::StatusGuard(ABox.statusFolders()) {}
};
