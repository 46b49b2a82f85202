// The data-selection dialog's choice in the take-out's save-or-restore mode (process type 5): the
// chosen row's data is saved into, or restored from, the caller's backup folder, with the shared
// data fetched and stored around it when the automation is on; and a row whose choice was refused
// brought up to date.
#include "datamgmt/z5DataSentaku.h"


#include "core/DataModule.h"
#include "core/uAccFunction.h"

void TDataSentakuBox::OnlySAChoose(Integer ARow, bool AHasData) {
    const TDataListRec* d = GetRowDataListRec(ARow);
    if (!d) return;
    if (AHasData && DM && DM->IsCloudShare(false) && d->CloudShare == mqcsUse) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータのため選択できません。他の場所を選んで下さい。"));
        return;
    }
    if (!AHasData && FOnlySA_Syori == 0) {
        ShowMessageText(2, QStringLiteral("この場所にはデータがありません。他の場所を選んで下さい。"));
        ClearResultPath();
        return;
    }
    const std::function<Integer(const QString&)>& command = FOnlySA_Syori == 1 ? OnlySA_DataRestore : OnlySA_DataSave;
    if (!command) {
        ShowMessageText(2, QStringLiteral("データの保存・復元の処理が組み込まれていないため実行できません。"));
        ClearResultPath();
        return;
    }
    SysDef.IBPATHDAT = FDataPath;
    SysDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
    if (AutoKyoyuData(QStringLiteral("download"), ARow) <= 0) {
        ClearResultPath();
        SetFuncKeyCaption();
        return;
    }
    Integer result = command(FOnlySA_BackupPath);
    // Only data really saved (and stored back) or restored closes the dialog as chosen; the caller
    // takes mrOk for a finished save or restore.
    if (FOnlySA_Syori == 0 && result == 1) result = AutoKyoyuData(QStringLiteral("upload"), ARow);
    if (result <= 0) {
        ClearResultPath();
        SetFuncKeyCaption();
        return;
    }
    FClosingAccepted = true;
    done(mrOk);
}

Integer TDataSentakuBox::AutoKyoyuData(const QString& AMode, Integer ARow) {
    if (SysDef.KyoyuDataAutoCopy != 1) return 1;
    const TDataListRec* d = GetRowDataListRec(ARow);
    if (!d || d->NetDrive != 1) return 1;
    // The silent get and store work on the focused row, the chosen one.
    if (AMode == QLatin1String("upload") && d->KyoyuLock == 1) return KyoyuDataUpLoad(1);
    if (AMode == QLatin1String("download") && d->KyoyuLock == 0) return KyoyuDataDownLoad(1);
    return 1;
}

void TDataSentakuBox::RefreshRefusedRow(Integer ARow, bool ADamaged) {
    const bool child = FGrid->number(ARow, dscol::GassanKbn) == 10;
    DataListRefresh(ARow);
    if (child && ARow < FGrid->rowCount()) FGrid->setCurrentCell(ARow, std::max(FGrid->currentColumn(), 0));
    if (!ADamaged) return;
    // The grid shows the data as damaged from now on.
    if (TDataListRec* d = GetRowDataListRec(ARow)) {
        d->Data_Status = mqdbHason;
        DataListRefresh(ARow);
    }
}
