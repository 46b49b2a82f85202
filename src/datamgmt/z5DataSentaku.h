#pragma once
// The company-data selection dialog: lists the data sets of this PC (or of the chosen data
// place), filters and sorts them by the search conditions, and hands the chosen data set to its
// caller. Started by name as "MqDataSenkaku" with option lines, or created directly.
#include <QList>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>

#include "controls/SDI.h"
#include "core/uAccInterface.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5DataListKensaku.h"
#include "datamgmt/z5DataPlaceMan.h"

// pending: the cloud-share service of the shared-data work
class ICloudShareService {
public:
    virtual ~ICloudShareService() = default;
    virtual Integer Cloud_Jyusin(const QString& ADataPath, Integer ANinsyo, Integer ACopyKind) = 0;
    virtual Integer Cloud_Sousin(const QString& ADataPath, const QString& ACaption, Integer ANinsyo) = 0;
    virtual Integer Cloud_Kousin(const QString& ADataPath) = 0;
};
class IGassanDataCtl;
class TDataMochidashiBox;
class TFileOperationBox;
class TFileOperationBoxEx1;
class TxAnimeProgressDialog;

class QLabel;
class QPushButton;
class QTableWidget;

enum TdsProcType : Byte {
    dsptStartCall, dsptMainCall, dsptNendoKosinCall, dsptOvrenCall, dsptConvertCall, dsptOnlySACall
};

// The grid's 21 columns by their tags.
namespace dscol {
enum : int {
    Rec, GassanKbn, ParentIndex, ChildIndex, DataVersion, KyoyuLock, DataLockUser, UpdateLock,
    DataStatus, ReadOnly, NameBlank, No, Code, Cloud, Name, Nendo, Kikan, Folder, Version, Kyoyu, Lock,
    Count
};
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
    Integer GetParentRow(Integer ARow) const;
    Integer GetKyoyuState(Integer AMode, Integer AIndex);
    void SetFuncKeyCaption();
    void F12Click();
    void ESCClick();
    // The incremental search: a typed character, and the timer's end.
    void IncSerchKey(const QString& AText);
    void IncSerchTimerTimer();
    Integer IncSerchInterval() const { return IncSerchTimer.interval(); }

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
    // ---- end commands on data sets ----
    // pending: the row operations of the shared-data work
    Integer KyoyuDataUpLoad(Integer ASilent);
    void DataListRecUpdate(const TDataListRec& AData);
    void ChildDataListCopy(Integer ARow);
    void ChildDataRemove(Integer ARow, Integer AAll);
    void GassanSettingsUpdate(Integer ARow);
    void SetKyoyuLockStatus(Integer ALock, TDataSentakuRec& AData);
    void SetDataLockUser(Integer ARow, Integer ALock, Integer AOpCode);
    bool CloudShareKyoyuSync();
    void DataListRelocate(Integer ATop, const TDataListRec& R);
    void SwitchConnectionSettings(const QString& AMode);
    // end pending

    QTableWidget* cxGrid1 = nullptr;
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

protected:
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void done(int r) override;
    void showEvent(QShowEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void InitDisplay();
    Integer DataListLoad();
    void DataListFilter();
    void DataListDisplay();
    void fillRow(Integer ARow, const TDataListRec& R, Integer AParent, Integer AChild);
    void LocateZenkaiData();
    void btnSearchClick(bool ACancel);
    Integer CheckDataFolder(const QString& APath);
    void ClearResultPath();
    bool closeQuery();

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
    QString FKensakuKey;
    TDataListRec FCopyData;
    bool FEscCloseFlg = false;
    Integer FDataPlaceRec = 0;
    QString FDataPlacePath;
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
    // Reads the list again and focuses the data set of ARec (by number and folder).
    void relistFocusing(const TDataListRec& ARec, Integer ATopRow = -1);
    bool cloudShareRow(const TDataListRec& AData) const;
    bool cloudReceiveBeforeUse(Integer ARow, const QString& APath);
    void setPanelsEnabled(bool AEnabled);
    // Runs a call of the cloud-share service (9, not possible, without one).
    Integer cloudCall(const std::function<Integer(ICloudShareService&)>& ACall);
    void storeBackIfTaken(Integer ARow, Integer AIndex);
    Integer saveInto(Integer ARow, const QString& APath, const QString& AFolder, bool AChosen);
    QString chooseSaveFolder();
    bool copyFolderFiles(const QString& ASource, const QString& ATarget, bool ADatabaseOnly);
    void clearWorkFiles(const QString& AFolder);
    IGassanDataCtl* gassanDataCtl();
    bool FCopy = false;
    QString FCopyDataPath;
    Integer FFuncMode = 0;
    std::unique_ptr<TFileOperationBox> FFileOperationBox;
    std::unique_ptr<TFileOperationBoxEx1> FFileOperationBoxEx1;
    std::unique_ptr<TxAnimeProgressDialog> xAnimeProgressDialog1;
    std::unique_ptr<IGassanDataCtl> FGassanDataCtl;
    std::unique_ptr<TDataMochidashiBox> FDataMochidashiBox;
    // ---- end commands on data sets ----
};

// Adds the dialog to the process-name registry as "MqDataSenkaku".
void RegisterDataSentakuBox();
