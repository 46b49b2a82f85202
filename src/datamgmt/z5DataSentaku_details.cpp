// The data-selection dialog's "情報" button: the details of the focused data set, whose changes
// (list name, update and journal-entry locks, a status left behind by a crashed run) go into the
// data, its information file, the data list and the shared-server list.
#include "datamgmt/z5DataSentaku.h"

#include <QPushButton>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "datamgmt/z5DataSyosaiInfo.h"

void TDataSentakuBox::btnDataInfoClick() {
    if (!cxGrid1->isEnabled()) {
        ShowMessageText(2, QStringLiteral("データリストが応答状態ではないので処理は行えません。"));
        return;
    }
    const Integer row = FGrid->currentRow();
    TDataListRec* D = GetRowDataListRec(row);
    if (!D) return;
    const QString P = GetRowDataPath(row);
    if ((D->Kishu > 0 || D->Kimatu > 0) && D->Data_Status == mqdbOK && DM &&
        DM->ValidateFbDataBase(SysDef.SERVERNAME, P, 0, 0) == 0) {
        D->Data_Status = mqdbHason;
        DataListRefresh(row);
        SetFuncKeyCaption();
        D = GetRowDataListRec(row);
        if (!D) return;
    }
    if (!FDataSyosaiInfoBox) FDataSyosaiInfoBox = std::make_unique<TDataSyosaiInfoBox>(this);
    TDataSyosaiInfoBox& box = *FDataSyosaiInfoBox;
    box.SetProcType(0);
    box.SetDataListRec(D);
    // The folder as it is: the file system tells case apart.
    box.SetDataPath(P);
    box.SetDisplayPath(QString());
    box.SetData_UpdateLock(D->UpdateLock);
    box.SetData_ReadOnly(D->ReadOnly);
    box.SetListName(D->DataListName);
    // Shared data stored on the share is only looked at here.
    box.SetFormEnabled(!(D->NetDrive == 1 && D->KyoyuLock == 0));
    box.SetDataPlaceRec(FDataPlaceRec);
    box.SetPrepar(true);
    const Integer answer = box.exec();
    D = GetRowDataListRec(row);
    if (!D) return;

    if (answer == mrOk) {
        const Integer status = CheckDataStatus(P, true, false);
        const bool free = status == mqdsNone || (AppType != mqatSA && status == mqdsExec);
        if (free) {
            TDataInfomationRec values;
            TDataInfomation::InitRecord(values);
            values.UpdateLock = box.Data_UpdateLock();
            values.ReadOnly = box.Data_ReadOnly();
            // The data first: one that cannot be reached safely is said, and nothing else changes.
            if (!FDataInfomation.UpdateDataInfomation(SysDef.SERVERNAME, P, &values)) {
                SetFuncKeyCaption();
                return;
            }
            // The information file in one write: the three values, or none and the list as it was.
            try {
                FDataInfomation.WriteIniValues(P, {{QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), box.ListName()},
                                                   {QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), box.Data_UpdateLock()},
                                                   {QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), box.Data_ReadOnly()}});
            } catch (const std::exception& e) {
                ShowMessageText(1, QStringLiteral("データの更新ロックと読取専用の設定はデータに書き込みましたが、"
                                                  "データ情報ファイルとデータリストは変更できませんでした。\r%1")
                                       .arg(QString::fromUtf8(e.what())));
                SetFuncKeyCaption();
                return;
            }
            D->DataListName = box.ListName();
            D->Display_DataListName = box.ListName();
            D->UpdateLock = box.Data_UpdateLock();
            D->ReadOnly = box.Data_ReadOnly();
            SetChildDisplayNames(row);
            {
                const TDataListGrid::Update update(*FGrid);
                const TDataListRec* shown = GetRowDataListRec(row);
                FGrid->setText(row, dscol::Name, shown->Display_DataListName);
                FGrid->setText(row, dscol::UpdateLock, QString::number(D->UpdateLock));
                FGrid->setText(row, dscol::ReadOnly, QString::number(D->ReadOnly));
            }
            UpdateSharedServerRow(*D);
        }
        if (box.StatusClear()) {
            SetDataStatus(P, mqdsNone);
            FCopy = false; // a copy waiting for its paste is dropped with the status
            FCopySource.drop();
            D->DataLock = 0;
            const TDataListGrid::Update update(*FGrid);
            FGrid->setText(row, dscol::Lock, QStringLiteral("0"));
            FGrid->setText(row, dscol::DataLockUser, QStringLiteral("0"));
        }
        DataListRecUpdate(*D);
        DbUpdateCheck(row, true);
        FGrid->setCurrentCell(row, dscol::Code);
    }
    if (box.SaikotikuZumi()) {
        if (TDataListRec* rebuilt = GetRowDataListRec(row)) rebuilt->Data_Status = mqdbOK;
        DataListRefresh(row);
        if (row < FGrid->rowCount()) FGrid->setCurrentCell(row, dscol::Code);
    }
    SetFuncKeyCaption();
}
