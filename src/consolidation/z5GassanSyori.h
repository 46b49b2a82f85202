#pragma once
// The consolidation control: a consolidated parent's child data sets for distributed input, and
// the run that checks a child against its parent and adds its figures and journals into it.
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

#include "core/uAccClasses.h"
#include "core/uAccRecord.h"
#include "core/uAccServices.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/ibx/ibx.h"

class QLabel;
class QObject;
class TxAnimeProgressDialog;
namespace platform {
class DataRoot;
}

class TGassanDataCtl : public IGassanDataCtl {
public:
    // ---- control and child data sets, child initialisation ----
    // The parent's consolidation record.
    struct TGassanDataRec {
        Integer RecNo = 0;
        Integer RowNo = 0;
        QString DataPath;
        Integer SitenKanri = 0; // 0 numbered children, otherwise one child per branch
        Integer SitenCount = 0;
    };
    // One child data set; SCODE is empty for a numbered child.
    struct TGassanChildDataRec {
        Integer RecNo = 0;
        Integer RowNo = 0;
        QString SCODE;
        QString DataPath;
    };
    using TGassanChildDataArray = QList<TGassanChildDataRec>;

    // Works on DM's definition and company connections, which must exist. AOwner is kept for the
    // caller's bookkeeping only; the control owns everything it creates.
    explicit TGassanDataCtl(QObject* AOwner = nullptr);
    ~TGassanDataCtl() override;
    TGassanDataCtl(const TGassanDataCtl&) = delete;
    TGassanDataCtl& operator=(const TGassanDataCtl&) = delete;

    bool Prepare() const { return FPrepare; }
    void SetPrepare(bool AValue) override;
    QString ParentAccDataPath() const { return FParentAccDataPath; }
    // A name comes without a door (one given before is let go): the parent is held by that name.
    void SetParentAccDataPath(const QString& AValue) override;
    // The parent's name (for its rows and messages) and its folder as the caller holds it: the
    // folder is read and written, and the engine attached, through that door only.
    void SetParentAccDataFolder(const QString& APath, std::shared_ptr<const platform::DataRoot> AFolder) override;
    Integer ParentDataRec() const { return FParentDataRec; }
    void SetParentDataRec(Integer AValue) override;
    const TGassanChildDataArray& GassanChildData() const { return FGassanChildData; }
    void SetGassanChildData(const TGassanChildDataArray& AValue) { FGassanChildData = AValue; }
    const TGassanChildDataArray& GassanChildMaster() const { return FGassanChildMaster; }
    void SetGassanChildMaster(const TGassanChildDataArray& AValue) { FGassanChildMaster = AValue; }
    const TGassanDataRec& GassanData() const { return FGassanData; }
    Integer GassanStatus() const { return FStatus; }
    void SetGassanStatus(Integer AValue) { FStatus = AValue; }
    const TTevalonSyoriInfo& GassanInfo() const { return FSyoriInfo; }
    void SetGassanInfo(const TTevalonSyoriInfo& AValue) { FSyoriInfo = AValue; }
    const TTevalonSyoriLog& GassanLog() const { return FSyoriLog; }
    void SetGassanLog(const TTevalonSyoriLog& AValue) { FSyoriLog = AValue; }
    QLabel* MessageCtl() const { return FMessageCtl; }
    void SetMessageCtl(QLabel* AValue) { FMessageCtl = AValue; }
    TxAnimeProgressDialog* ProgressBox() const { return FProgressBox; }
    void SetProgressBox(TxAnimeProgressDialog* AValue) { FProgressBox = AValue; }

    // Puts FIBSQL1..3 on another transaction.
    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction);
    // The children of the data set at ALocalPath as data-list rows.
    bool GetChildDataList(const QString& ALocalPath, QList<TDataListRec>& AChildData);
    // Writes the parent's consolidation kind and child count (0 for kinds 0 and 10).
    void SetGassanDataKbn(Integer AKind, Integer ACount) override;
    // Turns the fresh copy at FChildAccDataPath into an empty child for distributed input; `AHeld`,
    // when given, is the folder the copy lies in as held by a descriptor ("/proc/self/fd/N"), for the
    // engine and the information file.
    void AccDataSyokika(const QString& AHeld = QString());
    bool AddChildData(const QString& AFolder) override;
    // Why the last AddChildData answered false; empty when it has told the operator itself.
    QString AddChildDataFailure() const { return FAddChildDataFailure; }
    bool DeleteChildData(const QString& AFolder) override;
    // Makes the existing children match the expected ones; false when a step failed.
    bool ChildDataSaisakusei();
    // Deletes every child of the parent; false when a step failed.
    bool ChildDataZenSakujyo();
    // ---- end control and child data sets ----

    // ---- checks, consolidation run and processing log ----
    // Kind of a run: checks only, checks and transfer with the past-period balances, checks and
    // transfer of the current period only.
    enum TMqGassanKbn : Byte { mqgkDataCheck = 0, mqgkDataGassan = 1, mqgkDataGassanTouki = 2 };

    // Adds the child data set in AAccPath into the parent open on the data module's company
    // connection, under the parent's branch ASCODE (" " when empty). True only when the run
    // ended with its success entry; differences become entries of GassanLog. A step that raises
    // rolls back what the run started in the parent, and the error reaches the caller.
    bool DataGassan(const QString& ASCODE, const QString& ADataName, const QString& AAccPath,
                    TMqGassanKbn AGassanKbn);
    // ---- end checks and run ----

    // ---- clearing the parent, transfer of a child's figures ----
    // Empties the parent's figures and journals of branch ASCODE (the whole data set when empty)
    // before children are added; nothing to do for a check-only kind. On an error nothing is
    // cleared (unless the caller's own transaction was active) and the error reaches the caller.
    bool DataGassanClear(const QString& ASCODE, TMqGassanKbn AGassanKbn);
    // ---- end clearing and transfer ----

private:
    // ---- control: private ----
    void ReadGassanInfo(TGassanDataRec& ARec);
    Integer IndexOfChildData(const QString& APath) const;
    Integer GetNextChildRowNo(Integer AStep) const;
    // The highest numbered sub-folder of the held folder plus AStep as "%.3d"; empty when the
    // folder could not be held.
    void GetNextChildFolder(const platform::DataRoot& AFolder, Integer AStep, QString& AName) const;
    // The child's folder name for AFolder (a branch code, or empty for the next numbered folder
    // of the held parent by AStep), setting FChildSCODE.
    QString ChildFolderName(const platform::DataRoot& AParent, const QString& AFolder, Integer AStep);
    // Whether a child folder of that name is one the scan of the parent's folder lists again:
    // "001" to "999" numbered, "01" to "99" by branch ("00" too for medical data).
    bool IsChildFolderName(const QString& AName) const;

    QObject* FOwner = nullptr;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL_DEF1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1, FIBSQL2, FIBSQL3;
    std::unique_ptr<platform::ibx::TIBDatabase> FBunsanIBDatabase;
    std::unique_ptr<platform::ibx::TIBTransaction> FBunsanIBTransaction;
    std::unique_ptr<platform::ibx::TIBSQL> FBunsanIBSQL1, FBunsanIBSQL2, FBunsanIBSQL3;
    bool FPrepare = false;
    // The last preparation met a link on the parent's way (said): its children were not read, and
    // none is added or deleted on that reading.
    bool FParentRefused = false;
    QString FParentAccDataPath;
    // The parent's folder as the caller holds it; null: held by FParentAccDataPath for each step.
    std::shared_ptr<const platform::DataRoot> FParentFolder;
    QString FChildAccDataPath;
    QString FChildSCODE;
    QString FAddChildDataFailure;
    Integer FKyoyuKbn = 0;
    QString FKyoyuParentAccDataPath;
    Integer FParentDataRec = 0;
    TGassanDataRec FGassanData;
    TGassanChildDataArray FGassanChildData;
    TGassanChildDataArray FGassanChildMaster;
    std::unique_ptr<TDataSentakuListCtl> FDataList;
    std::unique_ptr<TDataInfomation> FDataInfomation;
    TDataListRec FSelData;
    TDataInfomationRec FSelDataInfo;
    QString FGassanAccPath;
    QString FGassanSCODE;
    Integer FStatus = 0;
    TTevalonSyoriInfo FSyoriInfo;
    TTevalonSyoriLog FSyoriLog;
    QLabel* FMessageCtl = nullptr;
    TxAnimeProgressDialog* FProgressBox = nullptr;
    Integer FGassanSitenKbn = 0;
    Integer FGassanBumonKbn = 0;
    Integer FGassanJigyoKbn = 0;
    // Created on first use.
    std::unique_ptr<QStringList> FGassanSitenList;
    // ---- end control: private ----

    // ---- run: private ----
    // The log: appends a copy of FSyoriInfo and recomputes the status from the whole log.
    void AddGassanLog();
    Integer CalcGassanStatus();
    // Sets the current entry (kind, code, text) and appends it.
    void LogEntry(TMqStatusType AType, Integer ACode, const QString& AText);

    // Checks of the child against the parent, in the run's order.
    Integer CheckDataVersion();
    Integer CheckDataTaikei();
    Integer CheckJigyoKbn();
    Integer CheckBumon();
    Integer CheckKamoku();
    // Adds the child's sub-account (the current row of AChildHojo) to the parent's account
    // AKCODE, with balance rows for the run's branch.
    void AddChildHojo(platform::ibx::TIBSQL& AParent, const QString& AKCODE, const QString& AGroup,
                      const QString& AChildKCODE, platform::ibx::TIBSQL& AChildHojo);
    // A parent balance row, when the child's department management gives the department one.
    void InsertKamokuSz(platform::ibx::TIBSQL& AParent, const QString& ASCODE, const QString& AKCODE,
                        const QString& AHCODE, const QString& ABCODE, const QString& AGroup);

    // Transfer of the child's figures into the parent.
    Integer GassanZandaka();
    Integer GassanKobetuGenka();
    Integer GassanSiwake();

    // The transaction the parent's statements run on (that of FIBSQL1).
    platform::ibx::TIBTransaction& ParentTransaction();

    TMqGassanKbn FGassanKbn = mqgkDataCheck;
    // ---- end run: private ----
};
