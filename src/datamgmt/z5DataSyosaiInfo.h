#pragma once
// The details of one company data set of a data list: its folder, status and basic facts. The
// operator may rename its list name, forbid its update to a newer version or its journal entry,
// clear a processing status that a crashed run left behind, and rebuild its database (F7). The
// dialog only answers the operator's choices (the caller writes them where they belong); the
// rebuild it carries out itself, through the backup worker.
//
// The list dialogs create one instance and reuse it: closing hides the dialog.
//
// Use: set ProcType, DataListRec, DataPath, Data_UpdateLock, Data_ReadOnly, ListName,
// FormEnabled (and DataPlaceRec in client/server use), then SetPrepar(true), show it modally;
// on OK read ListName, StatusClear, Data_UpdateLock and Data_ReadOnly; whatever the result read
// SaikotikuZumi.
#include <QString>

#include <memory>

#include "controls/SDI.h"
#include "core/uAccClasses.h"
#include "datamgmt/z5ComDataSentaku.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TBackupRestoreThread;
class TxAnimeProgressDialog;
class TCustomKeyEdit;

class TDataSyosaiInfoBox : public TBSDI {
public:
    explicit TDataSyosaiInfoBox(QWidget* AParent = nullptr);
    ~TDataSyosaiInfoBox() override;

    // ---- Properties ----
    void SetPrepar(bool AValue);
    // 0 the local data list, 1 the shared-server list.
    void SetProcType(Integer AValue) { FProcType = AValue; }
    Integer ProcType() const { return FProcType; }
    // The data folder as the list's file operations name it (paths compare case-sensitively
    // here: it is used as given).
    QString DataPath() const { return FDataPath; }
    void SetDataPath(const QString& AValue) { FDataPath = AValue; }
    // The path shown as the data's place when it differs from the folder read (shared data is
    // shown by its share path, read through this machine's mount); empty shows DataPath.
    void SetDisplayPath(const QString& AValue) { FDisplayPath = AValue; }
    bool FormEnabled() const { return FFormEnabled; }
    void SetFormEnabled(bool AValue) { FFormEnabled = AValue; }
    QString ListName() const { return FListName; }
    void SetListName(const QString& AValue) { FListName = AValue; }
    bool StatusClear() const { return FStatusClear; }
    Integer Data_UpdateLock() const { return FUpdateLock; }
    void SetData_UpdateLock(Integer AValue) { FUpdateLock = AValue; }
    Integer Data_ReadOnly() const { return FReadOnly; }
    void SetData_ReadOnly(Integer AValue) { FReadOnly = AValue; }
    bool SaikotikuZumi() const { return FSaikotikuZumi; }
    // The caller's row; it must outlive the dialog's use of it.
    PDataListRec DataListRec() const { return FDataListRec; }
    void SetDataListRec(PDataListRec AValue) { FDataListRec = AValue; }
    // The data place of the list the row belongs to (its lock is written there). Until a caller
    // sets one, the operator's place of the start-up settings.
    Integer DataPlaceRec() const { return FDataPlaceRec; }
    void SetDataPlaceRec(Integer AValue) { FDataPlaceRec = AValue; }

    // What was read from the data folder when the dialog was prepared.
    const TDataInfomationRec& DataInfomationRec() const { return FDataInfomationRec; }
    bool StatusClearShow() const { return FStatusClearShow; }
    bool SaikotikuOffered() const { return FSaikotikuFlg; }

    // ---- Operations ----
    void SetDisplay();
    void SetHints();
    void SetFuncKeyCaptions();
    void btnOKClick();
    void F1Click(QPushButton* ASender);
    // True when the database was rebuilt (and, in the shared list, copied back).
    bool RebuildData();
    // Locks (True) or unlocks the caller's row in the data list of the definition database for
    // the operator, in client/server use only. Database errors propagate.
    void SetDataListLock(bool ALock);

    // ---- Controls (names of the form) ----
    QGroupBox* GroupBox1 = nullptr; // 管理情報
    QPlainTextEdit* txtDataPath = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblDataUpdateLock = nullptr;
    QCheckBox* cboxDataUpdateLock = nullptr;
    QLabel* lblDataReadOnly = nullptr;
    QCheckBox* cboxDataReadOnly = nullptr;
    QCheckBox* cboxStatusClear = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblDataSeigenMessage = nullptr;
    QGroupBox* GroupBox2 = nullptr; // 基本情報
    QLabel* lblCode = nullptr;
    QLabel* lblDataKbn = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblKana = nullptr;
    TCustomKeyEdit* txtListName = nullptr;
    QLabel* lblNendo = nullptr;
    QLabel* lblKikan = nullptr;
    QLabel* lblTanto = nullptr;
    QLabel* lblBumonKanri = nullptr;
    QLabel* lblSitenKanri = nullptr;
    QLabel* lblSiwakeKensu = nullptr;
    QLabel* HintArea = nullptr;
    QPushButton* F1 = nullptr;
    QPushButton* F2 = nullptr;
    QPushButton* F3 = nullptr;
    QPushButton* F4 = nullptr;
    QPushButton* F5 = nullptr;
    QPushButton* F6 = nullptr;
    QPushButton* F7 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
    std::unique_ptr<TxAnimeProgressDialog> xAnimeProgressDialog1;

    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;
    void txtListNameImeStatusChange();

protected:
    void showEvent(QShowEvent* AEvent) override;
    // Runs the resumed worker to its end. A seam for tests, which stand in a failing run.
    virtual bool RunRebuildWorker(TBackupRestoreThread& AWorker);

private:
    bool listNameImeOn() const;
    void setReadOnlyLook(bool AReadOnly);
    void showInformation(const QStringList& ALines);
    QPushButton* funcKey(Integer AIndex) const;

    bool FPrepare = false;
    Integer FProcType = 0;
    QString FDataPath;
    QString FDisplayPath;
    bool FFormEnabled = true;
    QString FListName;
    bool FStatusClearShow = false;
    bool FStatusClear = false;
    Integer FUpdateLock = 0;
    Integer FReadOnly = 0;
    bool FSaikotikuZumi = false;
    bool FSaikotikuFlg = false;
    std::unique_ptr<TDataInfomation> FDataInfomation;
    TDataInfomationRec FDataInfomationRec;
    PDataListRec FDataListRec = nullptr;
    TMqDataStatuses FOK_DataStatuses = 0;
    Integer FDataPlaceRec = 0;
};
