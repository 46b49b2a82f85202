// Receiving a shared data set from its share folder into this PC's working folder, and storing it
// back. The share folder is kept in the peers' drive form and resolved through the drive table
// for every file that is touched.
#include <QWidget>

#include <memory>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datamgmt/z5ComDataSentaku_p.h"
#include "platform/win/drive_table.h"

using namespace dsdetail;

namespace {

const QString kMsgUnreachable = QStringLiteral(
    "共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。");
const QString kMsgDamaged = QStringLiteral(
    "共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
    "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
const QString kMsgInUse = QStringLiteral("共有データは現在使用されています。");

QString resolved(const QString& APath) { return platform::resolveDrivePath(APath); }

void hideProgress() {
    if (auto* w = qobject_cast<QWidget*>(SysDef.AnimeDialog); w && w->isVisible()) w->hide();
}

} // namespace

void TDataSentakuListCtl::showTransferMessage(const QString& AMainCaption) {
    hideProgress();
    TMessageInfoRec box;
    InitMessageBoxRec(box);
    box.MessageType = 1;
    box.WindowTitle = QStringLiteral("選択データの状態");
    box.MainCaption = AMainCaption;
    box.MainCaptionColor = clRed;
    box.MessageCaption = FMessageList;
    box.WindowPosition = poScreenCenter;
    ShowMessageBox(box);
}

void TDataSentakuListCtl::setOperatorLines(const QString& AKyoyuPath, const TDataInfomationRec& AInfo) {
    FMessageList.clear();
    FMessageList << QStringLiteral("【データフォルダ】") << QStringLiteral("　") + AKyoyuPath << QString()
                 << QStringLiteral("【オペレータ】");
    if (AInfo.KyoyuOpCode > 0) FMessageList << QStringLiteral("　%1").arg(plainOpCode(AInfo.KyoyuOpCode));
    FMessageList << QString() << QStringLiteral("【オペレータ名】") << QStringLiteral("　") + AInfo.KyoyuOpName;
}

Integer TDataSentakuListCtl::DataDownLoad(TDataSentakuRec& AData, Integer ASilent) {
    Integer result = 0;
    TDataListRec& row = AData.Data;
    if (row.DataPath.isEmpty() || row.LocalPath.isEmpty()) return result;
    auto info = std::make_unique<TDataInfomation>();
    info->SetAppType(FAppType);
    const QString share = resolved(row.DataPath);
    const platform::DataRoots::Token shareRoot = enrollShareRoot(row.DataPath);

    TDataInfomationRec I;
    TDataInfomation::InitRecord(I);
    const bool read = !share.isEmpty() && info->ReadIniFile(share, I) != 0;
    if (!read && !isAreaMarker(row.DataListName)) {
        if (ASilent != 1) {
            FMessageList = {QStringLiteral("【共有データパス】"), row.DataPath};
            showTransferMessage(kMsgUnreachable);
        }
        return 0;
    }
    bool damaged = I.Status == mqdsHason;

    if (I.Shougou.isEmpty()) I.Shougou = row.DataListName.isEmpty() ? kAkiRyouiki : row.DataListName;
    if (I.DataListName.isEmpty()) I.DataListName = row.DataListName.isEmpty() ? kAkiRyouiki : row.DataListName;
    row.DataListName = I.DataListName;
    row.Display_DataListName = I.DataListName;
    row.UpdateLock = I.UpdateLock;
    row.ReadOnly = I.ReadOnly;
    row.GassanDataKbn = I.GassanDataKbn;
    DataInfoRecToDataListRec(I, row);
    row.KyoyuLock = 0;
    UpdateDataListRecord(row, 0, true);
    DeleteDataListChildRecord(row, true);

    const bool parent = row.GassanDataKbn == 1 || row.GassanDataKbn == 2;
    if (!damaged && parent) {
        AData.ChildDataCnt = 0;
        AData.ChildData.clear();
        QStringList folders;
        DirChildDataList(&AData, folders);
        for (const QString& S : folders) {
            if (!holdsDataFile(resolved(S))) continue;
            TDataInfomation::InitRecord(I);
            info->ReadIniFile(resolved(S), I);
            if (I.Status == mqdsHason) damaged = true;
            TDataListRec child;
            InitDataListRecord(child, S);
            child.Rec = row.Rec;
            child.RowNo = Integer(AData.ChildData.size()) + 1;
            child.NetDrive = row.NetDrive;
            child.UpdateLock = row.UpdateLock;
            child.ReadOnly = row.ReadOnly;
            child.GassanDataKbn = 10;
            DataInfoRecToDataListRec(I, child);
            child.KyoyuLock = 0;
            child.LocalPath = QString(S).replace(row.DataPath, row.LocalPath, Qt::CaseSensitive);
            UpdateDataListRecord(child, 0, true);
            AData.ChildData.append(child);
            AData.ChildDataCnt = Integer(AData.ChildData.size());
        }
    }

    if (damaged) {
        setOperatorLines(row.DataPath, I);
        showTransferMessage(kMsgDamaged);
        return -1;
    }

    const Integer a = info->DataDownLoad(share, row.LocalPath, ASilent);
    result = a;
    if (a == 0) {
        try {
            info->WriteIniFileKyoyuDataStatus(share, mqksNone);
        } catch (...) {
        }
        return 0;
    }
    if (a == -1) {
        TDataInfomationRec holder;
        TDataInfomation::InitRecord(holder);
        info->ReadIniFile(share, holder);
        setOperatorLines(row.DataPath, holder);
        showTransferMessage(holder.Status == mqdsHason ? kMsgDamaged : kMsgInUse);
    }
    row.KyoyuLock = a == 1 ? 1 : 0;
    UpdateDataListRecord(row, 0, true);

    if (parent) {
        // Old child copies never survive a receive; each goes through the door of the data
        // folder, so a link put in a child's place is no child and stays.
        const QString localBase = fnExcludeBackslash(row.LocalPath);
        for (const QString& name : dataSubFolders(localBase)) {
            const QString folder = localBase + QLatin1Char('/') + name;
            QString cause;
            if (holdsDataFile(folder) && !removeDataTree(folder, &cause))
                ShowMessageText(1, QStringLiteral("\"%1\"を削除できません。\r").arg(folder) + cause);
        }
        for (TDataListRec& child : AData.ChildData) {
            const QString S = child.DataPath;
            const QString L = QString(S).replace(row.DataPath, row.LocalPath, Qt::CaseSensitive);
            if (!holdsDataFile(resolved(S))) continue;
            Integer c = 0;
            try {
                c = info->DataDownLoad(resolved(S), L, 1);
            } catch (const std::exception&) {
                c = 0;
            }
            if (c == 0) break;
            child.LocalPath = L;
            child.KyoyuLock = row.KyoyuLock;
            UpdateDataListRecord(child, 0, true);
        }
    }
    return result;
}

Integer TDataSentakuListCtl::DataUpLoad(TDataSentakuRec& AData, Integer ASilent) {
    TDataListRec& row = AData.Data;
    if (row.DataPath.isEmpty() || row.LocalPath.isEmpty()) return 0;
    auto info = std::make_unique<TDataInfomation>();
    info->SetAppType(FAppType);
    const QString share = resolved(row.DataPath);
    if (share.isEmpty()) return 0;
    const platform::DataRoots::Token shareRoot = enrollShareRoot(row.DataPath);

    const bool parent = row.GassanDataKbn == 1 || row.GassanDataKbn == 2;
    const Integer a = info->DataUpLoad(share, row.LocalPath, ASilent);
    if (a != 1) return a;
    row.KyoyuLock = 0;
    UpdateDataListRecord(row, 0, true);
    if (!parent) return a;

    // Each child's share folder is replaced file by file only once its new copy is complete; a
    // child that cannot be stored keeps its share copy, its working copy and its lock, and the
    // data set then counts as not fully stored.
    Integer result = a;
    QStringList stored;
    for (TDataListRec& child : AData.ChildData) {
        if (!holdsDataFile(child.LocalPath)) continue;
        const QString childShare = resolved(child.DataPath);
        Integer c = 0;
        try {
            if (!childShare.isEmpty()) c = info->DataUpLoad(childShare, child.LocalPath, 1);
        } catch (const std::exception&) {
            c = 0;
        }
        if (c == 1) {
            child.KyoyuLock = row.KyoyuLock;
            stored << childShare;
        } else {
            child.KyoyuLock = 1;
            result = 0;
        }
        UpdateDataListRecord(child, 0, true);
    }
    // Child folders on the share that no stored child owns any more go only after a complete store.
    if (result == 1) {
        const QString shareBase = fnExcludeBackslash(share);
        for (const QString& name : dataSubFolders(shareBase)) {
            const QString folder = shareBase + QLatin1Char('/') + name;
            if (!holdsDataFile(folder) || stored.contains(folder)) continue;
            bool owned = false;
            for (const TDataListRec& child : AData.ChildData)
                if (resolved(child.DataPath) == folder) owned = true;
            if (!owned) removeDataTree(folder);
        }
    }
    return result;
}
