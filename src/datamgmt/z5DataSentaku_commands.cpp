// The function keys F2 to F8 of the data-selection dialog and what their commands share: the
// focused row, the operator lock, the progress window and the list read again afterwards.
#include "datamgmt/z5DataSentaku.h"

#include <QDir>
#include <QFileInfo>
#include <QPushButton>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataMochidasi.h"
#include "platform/win/drive_table.h"

// Runs the command of one function key, 2 to 8; other numbers are ignored. The focused row and the
// current modes pick between the commands that share a key.
void TDataSentakuBox::FKeyClick(Integer AKey) {
    if (AKey < 2 || AKey > 8) return;
    // The caption doubles as the enabled state: a button that reads just "F5:" has no command now,
    // so key 5 does nothing.
    if (F[AKey]->text() == QStringLiteral("F%1:").arg(AKey)) return;
    cxGrid1->setFocus();
    SetFuncKeyCaption();
    // Null when the row has no record, so the cases below test it before reading a field.
    const TDataListRec* d = GetRowDataListRec(focusedRow());
    switch (AKey) {
    case 2:
        // Mode 1 runs the copy half of DataCopyPaste and mode 2 the paste half; FCopy tells it
        // which.
        if (FFuncMode == 1) {
            FCopy = true;
            DataCopyPaste();
        } else if (FFuncMode == 2) {
            FCopy = false;
            DataCopyPaste();
            // Cleared only after the paste, which reads its source folder from here.
            FCopyDataPath.clear();
        }
        break;
    case 3:
        if (AppType == mqatSA) {
            if (d && d->GassanDataKbn == 1) AddBunsanData();
            else NewData();
        } else if (d && !d->DataListName.isEmpty()) {
            DataMochidasi();
        } else {
            NewData();
        }
        break;
    case 4:
        if (AppType == mqatSA) UnassignSharedData();
        else AddEmptyArea();
        break;
    case 5: DataDelete(true); break;
    case 6: DataSave(QString()); break;
    case 7: DataRestore(QString()); break;
    case 8: DataListPrint(); break;
    default: break;
    }
    cxGrid1->setFocus();
    // The command may have changed the row or the copy mode, and the captions decide which keys
    // work next.
    SetFuncKeyCaption();
}

Integer TDataSentakuBox::focusedRow() const { return FGrid->currentRow(); }

// Gives the row's position in FDataList, or -1 without a record; callers check the range before
// indexing.
Integer TDataSentakuBox::GetRowDataListRecIndex(Integer ARow) {
    if (!GetRowDataListRec(ARow)) return -1;
    return FGrid->number(ARow, dscol::ParentIndex);
}

// Writes the operator's code, or 0 to unlock, into the caller's record and stores it. Stand-alone
// use keeps no such lock.
void TDataSentakuBox::setOperatorLock(TDataListRec& AData, bool ALock) {
    if (AppType == mqatSA) return;
    AData.DataLock = ALock ? plainOpCode(SysDef.OPCODE) : 0;
    DataListRecUpdate(AData);
}

TxAnimeProgressDialog* TDataSentakuBox::ProgressDialog() {
    if (!xAnimeProgressDialog1) xAnimeProgressDialog1 = std::make_unique<TxAnimeProgressDialog>(this);
    return xAnimeProgressDialog1.get();
}

void TDataSentakuBox::showProgress(const QString& ACaption, const QString& AText) {
    TxAnimeProgressDialog* p = ProgressDialog();
    p->SetCaption(ACaption);
    p->SetInfoLabel(AText);
    p->SetAviFile(QDir(SysDef.EXEPATH).filePath(QStringLiteral("progress.avi")));
    p->SetCancelBtnShow(false);
    // A second call while the window is up changes only its texts, as when a paste calls this
    // twice.
    if (!p->Showing()) p->Execute(this);
}

// Brings the dialog to the front even if no progress window was showing; hideProgressIfShowing
// leaves the window order alone then.
void TDataSentakuBox::hideProgress() {
    if (xAnimeProgressDialog1 && xAnimeProgressDialog1->Showing()) xAnimeProgressDialog1->Hide();
    raise();
    activateWindow();
}

void TDataSentakuBox::hideProgressIfShowing() {
    if (xAnimeProgressDialog1 && xAnimeProgressDialog1->Showing()) hideProgress();
}

bool TDataSentakuBox::cloudShareRow(const TDataListRec& AData) const {
    return AData.CloudShare == mqcsUse && DM && DM->IsCloudShare(false);
}

// Fetches the shared data before a command uses it; false means the command must not go on.
bool TDataSentakuBox::cloudReceiveBeforeUse(Integer ARow, const QString& APath) {
    if (AppType != mqatSA) {
        Integer r = -1;
        try {
            r = CheckDataFolder(APath);
        } catch (const std::exception&) {
            // A failed check counts as a folder that is not usable.
            r = -1;
        }
        if (r != 1) return false;
    }
    TDataListRec* d = GetRowDataListRec(ARow);
    if (!d) return false;
    // Locking and unlocking work on this one copy, so both update the same record.
    TDataListRec D = *d;
    setPanelsEnabled(false);
    setOperatorLock(D, true);
    const Integer r = cloudCall([&](ICloudShareService& c) {
        const Integer received = c.Cloud_Jyusin(APath, 0, 2);
        // Runs only after a receive that returned 0; its own result is not looked at.
        if (received == 0) c.Cloud_Kousin(APath);
        return received;
    });
    setOperatorLock(D, false);
    setPanelsEnabled(true);
    // Codes 1 to 9 refuse: 3 gives false, while 0, 10 or -1 give true.
    return !(r >= 1 && r <= 9);
}

void TDataSentakuBox::setPanelsEnabled(bool AEnabled) {
    // While the cloud works no second command may start.
    cxGrid1->setEnabled(AEnabled);
    for (QPushButton* b : {ESC, F12, F[1], F[2], F[3], F[4], F[5], F[6], F[7], F[8]}) b->setEnabled(AEnabled);
    SetFuncKeyCaption();
}

void TDataSentakuBox::storeBackIfTaken(Integer ARow, Integer AIndex) {
    // Shared data this operator has taken goes back to the share after a change.
    if (GetKyoyuState(0, ARow) != 2 || AIndex < 0 || AIndex >= FDataList.size()) return;
    if (KyoyuDataUpLoad(1) > 0) SetKyoyuLockStatus(1, FDataList[AIndex]);
}

// Returns the folder where the row's database really is, or an empty string if none is found; the
// paste then checks the row's own path instead.
QString TDataSentakuBox::heldDatabaseFolder(Integer ARow) {
    const QString path = GetRowDataPath(ARow);
    if (path.isEmpty()) return QString();
    if (DM->AccFileExists(path + QLatin1Char('/') + DataFile, AppType)) return path;
    // Shared data not taken to this PC has its database on the share only; a list that calls
    // the row empty must not make it a free target.
    const TDataListRec* d = GetRowDataListRec(ARow);
    if (!d || d->NetDrive != 1) return QString();
    const QString share = platform::resolveDrivePath(d->DataPath);
    if (share.isEmpty() || !DM->AccFileExists(share + QLatin1Char('/') + DataFile, mqatSA)) return QString();
    return share;
}

// Creates the controller on first use and keeps it. Without a factory it shows the message and
// returns null, which callers must expect.
IGassanDataCtl* TDataSentakuBox::gassanDataCtl() {
    if (!FGassanDataCtl && GassanDataCtlFactory()) FGassanDataCtl = GassanDataCtlFactory()();
    if (!FGassanDataCtl)
        ShowMessageText(2, QStringLiteral("分散入力の機能が組み込まれていないため、処理は行えません。"));
    return FGassanDataCtl.get();
}

TDataMochidashiBox* TDataSentakuBox::DataMochidashiBox() {
    if (!FDataMochidashiBox) FDataMochidashiBox = std::make_unique<TDataMochidashiBox>(this);
    return FDataMochidashiBox.get();
}

QString TDataSentakuBox::ForbiddenBackupFolder() { return fnExcludeBackslash(SysDef.APPTEMP); }

QString TDataSentakuBox::workFolder() {
    return fnExcludeBackslash(SysDef.APPTEMP.isEmpty() ? SysDef.TEMP : SysDef.APPTEMP);
}

// The service is lent to ACall for this call, so ACall must not keep the reference.
Integer TDataSentakuBox::cloudCall(const std::function<Integer(ICloudShareService&)>& ACall) {
    return ACall(*CreateCloudShareService(this));
}
