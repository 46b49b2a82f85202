#pragma once
// The backup worker: backs up, restores, copies and rebuilds a company (or the definition)
// database, and reads and writes the company summary block appended to a backup file.
//
// The thread only sequences. Every step runs on the thread that created the object (the user
// interface) through a blocking queued call, so the data module's connections and every dialog
// are used from that thread alone; the caller polls TerminatedFlg() with the message-pumping
// wait, which is what lets the steps run.
//
// A restore never destroys the database it replaces before the new one is complete: it is
// restored into a working folder beside the target and put in its place only afterwards.
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>

#include "core/uAccClasses.h"
#include "core/uAccRecord.h"

enum TMqToolType : Byte { mqttIBComp, mqttGBak };

// The heading line of the summary block.
inline const QString kZaimuInfHeading = QStringLiteral("## TevalonZone");

class TBackupRestoreThread : public QThread {
public:
    // Every caller passes True: the work starts with Resume().
    explicit TBackupRestoreThread(bool ACreateSuspended = true);
    ~TBackupRestoreThread() override;
    TBackupRestoreThread(const TBackupRestoreThread&) = delete;
    TBackupRestoreThread& operator=(const TBackupRestoreThread&) = delete;

    void Resume();

    // Set by the caller.
    Integer ProcType = 0; // 0 backup, 1 restore, 2 copy, 3 rebuild
    TMqToolType ToolType = mqttIBComp;
    QString ServerName;
    QString DataBaseName;
    QString RecvDataBaseName;
    QString FileName;
    bool RestoreIndex = false;
    bool AddZaimuInf = false;
    bool MyNumberKakunin = false;
    bool MyNumberLogAdd = false;
    // Whether another process of this computer has the database file open (the engine locks the
    // file of a database it serves); a database on another computer answers false.
    static bool OpenElsewhere(const QString& ADatabaseFile);
    // The restore's target is a damaged database: nothing is read from it before it is replaced.
    bool TargetDamaged = false;
    // When set, the data folder a restore's target lies in: the target's folder must still pass
    // the data-folder rule (no link on the way) right before it is written.
    QString DataRoot;
    bool MyNumberClear = false;
    QString SenderName;
    Byte FDataBaseType = 1; // 1 company database, 0 definition database

    // The summary of the company data (written into and read from the block).
    QString Inf_Shougou;
    QString Inf_Kishu;
    QString Inf_Kimatu;
    Integer Inf_SiwakeCnt = 0;
    Integer Inf_TotalSiwakeCnt = 0;
    QString Inf_DataVersion;
    Integer Inf_GassanKbn = 0;
    Integer Inf_UseMyNumberKbn = 0;
    // The summary's fields as a data information record, and set from one.
    TDataInfomationRec Summary() const;
    void SetSummary(const TDataInfomationRec& AInfo);

    // Read by the caller.
    bool Result() const { return FResult; }
    // The restore stopped because a link (or a folder out of DataRoot) lay on the way to its target.
    bool RefusedLink() const { return FRefusedLink; }
    const TErrInfomation& ErrInfomation() const { return FErrInfomation; }
    bool TerminatedFlg() const { return FTerminatedFlg.load(); }

    // Whether a backup file of this computer is whole: its summary block, when it has one, holds
    // all its lines, and its backup stream reads through to its end record. When it is not (or the
    // check could not run), AReason says which, for the operator.
    static bool BackupFileWhole(const QString& ABackupFile, QString* AReason = nullptr);
    // Whether the summary block, when the file has one, is whole (true for a file without one);
    // bytes after a whole block are not its concern.
    static bool ZaimuInfWhole(const QString& ABackupFile);

    void ZaimuInfClear();
    void AddZaimuInfToBackupFile(const QString& ABackupFile);
    Integer GetZaimuInfFromBackupFile(const QString& ABackupFile);
    Integer GetZaimuInfFromBackupFile(const QString& ABackupFile, bool AFileUpdateFlg);

    // Runs the work on the calling thread (what the thread body does, without the thread).
    void Execute();

protected:
    void run() override;

private:
    template <class F>
    void synchronize(F&& AStep);
    void setError(const QString& AProc, const QString& ANo, const QString& AMessage1,
                  const QString& AMessage2);
    void MyNumberKakuninProc();
    void BackupProc();
    void RestoreProc();
    void CopyDbProc();
    void RebuildProc();
    // 0 definition database, 1 company data, -1 neither.
    Integer databaseKind() const;
    bool remoteServer() const;
    // With the file-management database: AWithTransfer(server-side file, transfer key); without
    // it AWithoutTransfer(). The file-management database is closed again on every path.
    bool throughFileMan(const std::function<bool(const QString&, const QString&)>& AWithTransfer,
                        const std::function<bool()>& AWithoutTransfer);
    // Carries the server-side file into ALocalFile.
    bool downloadThroughFileTrans(const QString& AServerFile, const QString& AKey, const QString& ALocalFile);
    // Before a restore that may go through a server: the backup is checked on this computer (one
    // that only the server has is fetched here for the check); a damaged one is refused with the
    // error recorded, and the server never sees it.
    bool backupCheckedHere();
    bool uploadThroughFileTrans(const QString& AServerFile, const QString& AKey);
    // Restores ABackupFile into ATarget through a working folder beside it: over TCP (ATcp) or
    // with the local engine, through the services or the backup tool (AGBak).
    bool restoreInto(const QString& ABackupFile, const QString& ATarget, bool ATcp, bool AGBak);
    // The step of restoreInto that failed last, for the error of a copy or a rebuild.
    QString FFailedStep;
    bool FRefusedLink = false;

    bool FResult = false;
    TErrInfomation FErrInfomation;
    std::atomic<bool> FTerminatedFlg{false};
    Integer FMyNumberLogKbn = 0;
};
