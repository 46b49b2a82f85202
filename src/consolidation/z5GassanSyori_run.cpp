// The consolidation run: opens the child on the control's own connection, checks it against the
// parent and transfers its figures, reporting every step into the processing log.
#include "consolidation/z5GassanSyori.h"

#include <QDir>

#include <optional>

#include "core/DataModule.h"
#include "platform/ibx/pinned_database.h"

using platform::ibx::Savepoint;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

const QString kGassanID = QStringLiteral("DataGassan");

// The child folder as the texts show it: the application-data folder shortened to "~".
QString DisplayPath(const QString& APath) {
    QString result = APath;
    if (!SysDef.APPDATA.isEmpty()) result.replace(SysDef.APPDATA, QStringLiteral("~"), Qt::CaseInsensitive);
    return result;
}

} // namespace

void TGassanDataCtl::AddGassanLog() {
    FSyoriLog.append(FSyoriInfo);
    FStatus = CalcGassanStatus();
}

Integer TGassanDataCtl::CalcGassanStatus() {
    Integer status = 0;
    for (const TTevalonSyoriInfo& entry : FSyoriLog) {
        status = entry.StatusCode;
        // The first error decides; a success entry ends an error-free log.
        if (entry.StatusType == mqstError || entry.StatusCode == 1) break;
    }
    FStatus = status;
    return status;
}

void TGassanDataCtl::LogEntry(TMqStatusType AType, Integer ACode, const QString& AText) {
    FSyoriInfo.StatusType = AType;
    FSyoriInfo.StatusCode = ACode;
    FSyoriInfo.Text = AText;
    AddGassanLog();
}

TIBTransaction& TGassanDataCtl::ParentTransaction() { return *FIBSQL1->Transaction(); }

bool TGassanDataCtl::DataGassan(const QString& ASCODE, const QString& ADataName, const QString& AAccPath,
                                TMqGassanKbn AGassanKbn) {
    FGassanAccPath = QDir(AAccPath).filePath(DataFile);
    FGassanSCODE = ASCODE.trimmed().isEmpty() ? QStringLiteral(" ") : ASCODE;
    FGassanKbn = AGassanKbn;
    FStatus = 0;

    const auto wording = [this](QString AText) {
        if (FGassanKbn == mqgkDataCheck)
            AText.replace(QStringLiteral("データ合算"), QStringLiteral("データ体系チェック"));
        return AText;
    };

    FSyoriInfo = TTevalonSyoriInfo{};
    FSyoriInfo.ID = kGassanID;
    FSyoriLog.clear();
    LogEntry(mqstInformation, 0,
             wording(QStringLiteral("『%1』のデータ合算を開始します。（%2）").arg(ADataName, DisplayPath(AAccPath))));

    // Through its data root's door where it has one: a link on the way finds no file.
    if (!DM->AccFileExists(FGassanAccPath, mqatSA)) {
        LogEntry(mqstError, -102,
                 QStringLiteral("指定された分散データパスに会計データがありませんでした。（%1）").arg(DisplayPath(AAccPath)));
        return false;
    }

    // A connection left open by failed checks of the previous run is replaced.
    if (FBunsanIBDatabase->Connected()) FBunsanIBDatabase->Close();
    FBunsanIBDatabase->DatabaseName = FGassanAccPath;
    FBunsanIBDatabase->Params = {QStringLiteral("user_name=") + SysDef.IBUSER,
                                QStringLiteral("password=") + SysDef.PASWORD,
                                QStringLiteral("lc_ctype=") + DbCharSet};
    // The child's database is held while it is attached: a link put on its way is refused.
    platform::ibx::OpenPinned(*FBunsanIBDatabase);

    // A run is all or nothing for the parent: no step below commits, and a failure anywhere (the
    // journal transfer included) takes back everything the run wrote. Inside a transaction of the
    // caller the run works under a savepoint of it, so the caller's own work stays.
    TIBTransaction& parent = ParentTransaction();
    TransactionScope parentScope(parent);
    std::optional<Savepoint> savepoint;
    try {
        if (!parentScope.Started()) savepoint.emplace(parent, QStringLiteral("GASSAN_RUN"));
        FBunsanIBTransaction->StartTransaction();

        CheckDataVersion();
        if (FStatus >= 0) CheckDataTaikei();
        if (FStatus >= 0) {
            CheckJigyoKbn();
            CheckBumon();
            CheckKamoku();
        }

        if (FStatus < 0) {
            // The masters the checks took over stay with the parent.
            if (savepoint) savepoint->Release();
            parentScope.Commit();
            FBunsanIBTransaction->Commit();
            LogEntry(mqstError, -110,
                     wording(QStringLiteral("『%1』のデータ合算中にエラーが発生しました。").arg(ADataName)));
            return false;
        }

        if (FGassanKbn == mqgkDataGassan || FGassanKbn == mqgkDataGassanTouki) {
            GassanZandaka();
            if (AccInf.KobetuGenka_Use == 1) GassanKobetuGenka();
            GassanSiwake();
        }
        if (savepoint) savepoint->Release();
        parentScope.Commit();
    } catch (...) {
        savepoint.reset();
        parentScope.Rollback();
        if (FBunsanIBTransaction->Active()) FBunsanIBTransaction->Rollback();
        FBunsanIBDatabase->ForceClose();
        throw;
    }

    if (FBunsanIBTransaction->Active()) FBunsanIBTransaction->Commit();
    FBunsanIBDatabase->Close();

    if (FStatus >= 0) {
        LogEntry(mqstInformation, 1,
                 wording(QStringLiteral("『%1』のデータ合算は正常に行われました。").arg(ADataName)));
        return true;
    }
    LogEntry(mqstError, -120, wording(QStringLiteral("『%1』のデータ合算中にエラーが発生しました。").arg(ADataName)));
    return false;
}
