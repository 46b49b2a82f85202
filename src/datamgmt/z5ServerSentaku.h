#pragma once
// The shared-data selection dialog: lists the company data sets kept on a LAN share (a drive of
// the drive table whose folder holds the shared-data folder) and lets the operator pick one of
// them, or a free area, for the data-selection dialog; copies a data set into another area of the
// share, adds areas, deletes a data set's folder and prints the list.
#include <QStringList>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

#include "controls/SDI.h"
#include "core/uAccClasses.h"
#include "core/uAccServices.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/DataListGrid.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5DataListKensaku.h"
#include "platform/files/data_root.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TdxCalloutPopup;
class TDataSyosaiInfoBox;

namespace platform {
}

class TServerSentakuBox : public TBSDI {
public:
    explicit TServerSentakuBox(QWidget* AParent = nullptr);
    ~TServerSentakuBox() override;

    QString Drive() const { return FDrive; }
    void SetDrive(const QString& AValue) { FDrive = AValue; }
    void SetPrepare(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    QString DataPath() const { return FDataPath; }
    void SetDataPath(const QString& AValue) { FDataPath = AValue; }
    QString DataName() const { return FDataName; }
    void SetDataName(const QString& AValue) { FDataName = AValue; }

    // Used by the data-selection dialog on a shared data set (its share folder in drive form).
    void UpdateSereverDataListRecord(TDataListRec AData);
    TMqKyoyuStatus GetKyouyuStatus(const QString& AKyoyuPath);
    // 1 written; 0 when the folder already has the status, is not there, or the status is not None
    // or Exec. A link on the way to the folder or at its information file raises EFileError.
    Integer SetKyouyuStatus(const QString& AKyoyuPath, TMqKyoyuStatus AKyoyuStatus);

    // The commands (key buttons, Enter, double click).
    void F12Click();
    void ESCClick();
    void F2Click();
    void F4Click();
    void F5Click();
    void F8Click();
    void btnMountClick();
    void btnSearchClick(bool ACancel);
    void btnListUpdateClick();
    void btnDataInfoClick();
    void cboxDataListUpdateClick();
    void SortByColumn(Integer ACol);
    void SetFuncKeyCaption();

    // Status of a data folder ("%s/%s" of the folder and the database file); 0 refused.
    Integer CheckDataStatus(const QString& APath, bool AShowNoData, bool AShowStatus);
    bool CompareDataInfo(const QString& AProcName, const QString& AMotoPath, const QString& ASakiPath);

    bool CopyMode() const { return FCopy; }
    QString CopyDataPath() const { return FCopyDataPath; }
    const TDataListRec& CopyData() const { return FCopyData; }
    QString KyoyuDataPath() const { return FKyoyuDataPath; }
    const TDataSentakuRecArray& DataList() const { return FDataList; }
    const TDataSentakuRecDispArray& OutputDataList() const { return FOutputDataList; }
    QStringList DriveList() const { return FDriveList; }
    Integer SortCol() const { return FSortCol; }
    TMqSortType SortType() const { return FSortType; }

    // The drive prompt of "共有割当" (a letter and a folder for the drive table); tests replace it.
    std::function<bool(QWidget* AParent, QString& ALetter, QString& AFolder)> MountPrompt;

    QComboBox* cmbDrive = nullptr;
    QCheckBox* cboxDataListUpdate = nullptr;
    QPushButton* btnMount = nullptr;
    QPushButton* btnSearchCancel = nullptr;
    QPushButton* btnSearch = nullptr;
    QPushButton* btnDataInfo = nullptr;
    QPushButton* btnListUpdate = nullptr;
    // The grid control and its view, and the cells of its rows by column tag.
    TcxGrid* cxGrid1 = nullptr;
    TcxGridBandedTableView* cxGridView1 = nullptr;
    TDataListGrid& Grid() { return *FGrid; }
    QLabel* HintArea = nullptr;
    QPushButton* ESC = nullptr;
    QPushButton* F[9] = {}; // F[1]..F[8]
    QPushButton* F12 = nullptr;

    // Esc and F1-F12 run the dialog's commands; Esc and F12 are cleared, so the base form's key
    // handling sees neither.
    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;
    void IncSerchTimerTimer();
    QTimer IncSerchTimer;
    QLineEdit* txtIncSerch = nullptr;
    TdxCalloutPopup* dxCalloutPopupKensaku = nullptr;

protected:
    void keyPressEvent(QKeyEvent* AEvent) override;
    void showEvent(QShowEvent* AEvent) override;
    void FormDone(int r) override;
    void reject() override;
    void closeEvent(QCloseEvent* AEvent) override;
    bool eventFilter(QObject* AObject, QEvent* AEvent) override;

private:
    void InitDisplay();
    void MakeDriveList();
    void cmbDriveChange();
    // ASayLink: a share that cannot be listed for a link on the way is said (its rows stay).
    Integer DataListLoad(TMqKyoyuReadMode AReadMode, bool ASayLink = true);
    void DataListRebuild(bool ASayLink = true);
    void clearStaleWork();
    void DataListFilter();
    void DataListDisplay();
    void fillRow(Integer ARow, const TDataListRec& R, Integer AParent, Integer AChild);
    void SetDataListRecFromInfo(TDataListRec& AData, bool AAkiRyouiki);
    // One folder of a rebuild of the share's rows, read through the door that holds it.
    TDataSentakuListCtl::ShareFolderRead readShareFolder(const platform::DataRoot& AFolder, TDataListRec& R);
    void SetDataStatus(const QString& APath, TMqDataStatus AStatus);
    TDataListRec* FocusedData(Integer* AParent = nullptr, Integer* AChild = nullptr);
    bool isBare(const QPushButton* AButton) const;
    void endCopyMode();
    void Paste();
    void ChildDataRemove(Integer AParent);
    void ChildDataListCopy(Integer AParent);
    void focusFolderRow(const QString& AFolder);
    void clearConditions(TDataKensakuRec& C);

    std::unique_ptr<TDataListGrid> FGrid;
    // Where the share's data folders lie, for the writes of a command.
    datamgmt::StatusFolders statusFolders();
    CommandGate FCommands;
    Integer FProcType = 0;
    Integer FFuncMode = 0;
    bool FCopy = false;
    QString FCopyDataPath;
    TDataListRec FCopyData;
    QString FDataPath;
    QString FDataName;
    QString FDrive;
    QStringList FDriveList;
    QString FKyoyuDataPath;
    // The chosen drive's folder enrolled as a data root while the dialog lists it: every path by
    // name below it (information files, pinned folders) goes through its one door.
    platform::DataRoots::Token FShareRoot;
    void enrollShareRoot();
    std::unique_ptr<TDataListKensakuBox> FDataListKensakuBox;
    std::unique_ptr<TDataSyosaiInfoBox> FDataSyosaiInfoBox;
    TDataKensakuRec FDataKensakuRec[2];
    Integer FSortCol = 0;
    TMqSortType FSortType = mqstAsc;
    Integer FSelRow = 0;
    std::unique_ptr<TDataSentakuListCtl> FDataSentakuList;
    TDataSentakuRecArray FDataList;
    TDataListArray FChildList;
    TDataSentakuRecDispArray FOutputDataList;
    TDataInfomation FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    QStringList FDirList;
    std::unique_ptr<TDataListIncSerch> FIncSerch;
    // Runs a command from the event loop: its errors are shown, never passed on.
    void command(const std::function<void()>& ACommand);
    std::unique_ptr<ICloudShareService> FCloudShareTsuusin;
    std::unique_ptr<TCloudShareIO> FCloudShareIO;
    // The source of a copy that waits for its paste; last, so that it is freed first.
    datamgmt::CopySource FCopySource;
};
