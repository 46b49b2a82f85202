// Printing the data list (F8), adding a child data set for distributed input (F3 on consolidated
// data, stand-alone) and taking a data set of the data server out to this PC or bringing it back
// (F3 on a named row, client/server), through a second data-selection dialog on this PC's data.
#include "datamgmt/z5DataSentaku.h"

#include <memory>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataMochidasi.h"
#include "platform/files/data_root.h"

namespace {

const Integer kChildLimit = 99;

// Closes and opens the definition database again with the connection settings in force.
bool reconnectDefinition() {
    try {
        if (DM->IBTransactionDEF.Active()) DM->IBTransactionDEF.Commit();
        if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
        if (!DM->fnAccDefConnected(SysDef.SERVERNAME, true)) return false;
        DM->SetSystemDBVersion();
        return true;
    } catch (const std::exception& e) {
        ShowMessageText(1, QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

void TDataSentakuBox::DataListPrint() {
    if (FGrid->rowCount() == 0) {
        ShowMessageText(2, QStringLiteral("データリストが絞り込みにより表示されていません。"));
        return;
    }
    const TDataListPrintRequest request{QStringLiteral("データリストの印刷"), QStringLiteral("データリストを印刷します。"),
                                        QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
                                   "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。")};
    if (!DataListPrintCommand(this, 0, request, FDataList, FOutputDataList))
        ShowMessageText(2, QStringLiteral("印刷機能がインストールされていないため、印刷できません。"));
}

bool TDataSentakuBox::AddBunsanData() {
    const Integer row = focusedRow();
    const Integer index = GetRowDataListRecIndex(row);
    if (index < 0) return false;
    TDataSentakuRec& entry = FDataList[index];
    if (entry.Data.GassanDataKbn != 1 && entry.Data.GassanDataKbn != 2) return false;
    if (entry.ChildData.size() >= kChildLimit) {
        ShowMessageText(2, QStringLiteral("これ以上の分散データの追加は行えません。(最大%1件)").arg(kChildLimit));
        return false;
    }
    IGassanDataCtl* gassan = gassanDataCtl();
    if (!gassan) return false;
    if (ShowMessageText(3, QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？"), {mbYes, mbNo}) != mrYes) return false;
    const QString path = GetRowDataPath(row);
    // The parent's folder is held before the child is made, and the controller works through that
    // door only: the child is made, and its count raised, in this very folder, whatever is put on
    // the way meanwhile. A link on the way now refuses the command before anything is made.
    bool below = false;
    std::shared_ptr<const platform::DataRoot> held;
    if (AppType == mqatSA) held = std::make_shared<const platform::DataRoot>(platform::DataRoots::reach(path, &below));
    if (below && !held->isValid()) {
        ShowMessageText(2, held->error() == ELOOP || held->error() == EXDEV
                               ? platform::linkRefusal(path)
                               : platform::doorErrorText(held->error(), path, QStringLiteral("開けません")));
        return false;
    }
    showProgress(QStringLiteral("分散データの追加"), QStringLiteral("分散データの作成中…"));
    const TDataListRec parent = entry.Data;
    const Integer children = Integer(entry.ChildData.size());
    gassan->SetParentAccDataFolder(path, below ? held : nullptr);
    gassan->SetParentDataRec(parent.Rec);
    gassan->SetPrepare(true);
    const bool added = gassan->AddChildData(QString());
    // The count is raised only for a child that was made. The folder is held for this command only.
    if (added) gassan->SetGassanDataKbn(parent.GassanDataKbn, children + 1);
    gassan->SetParentAccDataPath(path);
    DataListRelocate(FGrid->topRow(), parent);
    DM->fnAccDatDisConnected(path, false, false, false);
    hideProgress();
    return added;
}

bool TDataSentakuBox::DataMochidasi() {
    if (AppType == mqatSBC) return true;
    const Integer row = focusedRow();
    const TDataListRec* d = GetRowDataListRec(row);
    if (!d) return true;
    const TDataListRec D = *d;
    if (cloudShareRow(D)) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータのため持ち出し処理は行えません。"));
        return true;
    }
    const Integer lockAtStart = FGrid->number(row, dscol::Lock);
    SwitchConnectionSettings(QStringLiteral("backup"));
    TDataMochidashiBox* box = DataMochidashiBox();
    box->SetProcType(0);
    box->SetDataSyoriKbn(0);
    box->SetDataLockKbn(lockAtStart);
    box->SetPrepar(true);
    if (box->exec() != mrOk) return true;
    const QString exchange = SysDef.TEMP;
    bool local = false;
    // Back to the data server's connection on every path once the local one was taken.
    auto toServer = [&]() {
        if (!local) return true;
        local = false;
        SwitchConnectionSettings(QStringLiteral("server"));
        return reconnectDefinition();
    };
    auto toLocal = [&]() {
        try {
            local = true;
            SwitchConnectionSettings(QStringLiteral("local"));
        } catch (const std::exception& e) {
            toServer();
            ShowMessageText(1, QString::fromUtf8(e.what()));
            return false;
        }
        return reconnectDefinition();
    };
    auto nested = [&](const QString& AKind) {
        const QString options = QStringLiteral("SyoriType=5\rOnlySA_Syori=%1\rOnlySA_BackupPath=%2").arg(AKind, exchange);
        return pub_fnSyoriKidou ? pub_fnSyoriKidou(QStringLiteral("MqDataSenkaku"), 1, options) : Integer(-1);
    };
    auto focusOn = [&] {
        DataListRelocate(FGrid->topRow(), D);
        return focusedRow();
    };
    try {
        if (box->DataSyoriKbn() == 0) {
            if (DataSave(exchange) != 1) return true;
            ShowMessageText(2, QStringLiteral("続いて、このコンピュータのデータリストを表示します。\r持ち出し先を選んで下さい。"));
            if (!toLocal()) {
                toServer();
                return true;
            }
            const Integer answer = nested(QStringLiteral("Restore"));
            const Integer flag = answer == 1 ? 1 : lockAtStart;
            if (toServer()) SetDataLockUser(focusOn(), flag, 0);
            return true;
        }
        if (!FDataInfomation.IsDataSiyouKengen(GetRowDataPath(row))) return true;
        ShowMessageText(2, QStringLiteral("このコンピュータのデータリストを表示します。\r持ち帰ったデータを選んで下さい。"));
        if (!toLocal()) {
            toServer();
            return true;
        }
        if (nested(QStringLiteral("Backup")) != 1) {
            toServer();
            return true;
        }
        if (toServer()) {
            const Integer at = focusOn();
            const Integer lockUser = FGrid->number(at, dscol::DataLockUser);
            if (lockUser != 0) SetDataLockUser(at, 0, 0);
            // A failed bring-back keeps the data set locked for the operator who took it out.
            if (DataRestore(exchange) == -1) SetDataLockUser(focusOn(), 1, lockUser);
        }
        return true;
    } catch (...) {
        toServer();
        throw;
    }
}
