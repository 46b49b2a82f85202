#include "datamgmt/uAccClasses_worker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QUuid>

#include <cstdio>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "core/z5ComMyNumber.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/pinned_database.h"
#include "platform/signals/ending_signals.h"

using namespace dmdetail;

namespace {

const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kBackup = QStringLiteral("BackupDatabase");
const QString kRestore = QStringLiteral("RestoreDatabase");
const QString kMsgBackupStopped = QStringLiteral("データベースの保存処理を中止しました。");
const QString kMsgRestoreStopped = QStringLiteral("データベースの復元処理を中止しました。");
const QString kMsgNotOurs = QStringLiteral("指定されたファイルはヴェマー財務用のデータではありません。");
const QString kMsgTransfer = QStringLiteral("バックアップファイルの転送処理（vmfileman.fdb）に失敗しました。");

// The value of a "KEY=value" line of the block; names compare without regard to case.
QString blockValue(const QStringList& lines, const QString& key) {
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (line.left(eq).compare(key, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return QString();
}

Integer blockInteger(const QStringList& lines, const QString& key) {
    bool ok = false;
    const Integer v = blockValue(lines, key).trimmed().toInt(&ok);
    return ok ? v : 0;
}

QString folderOf(const QString& file) {
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : file.left(slash);
}

} // namespace

TBackupRestoreThread::TBackupRestoreThread(bool ACreateSuspended) {
    Q_UNUSED(ACreateSuspended); // a QThread waits for start() anyway
    SenderName = AppInfo.AppTitle;
    ZaimuInfClear();
}

TBackupRestoreThread::~TBackupRestoreThread() {
    // The steps run on this object's thread: waiting here while the body still needs it would
    // never end, so the body is only waited for when it has finished its steps.
    if (isRunning() && FTerminatedFlg.load()) wait();
}

void TBackupRestoreThread::Resume() { start(); }

void TBackupRestoreThread::ZaimuInfClear() {
    Inf_Shougou.clear();
    Inf_Kishu.clear();
    Inf_Kimatu.clear();
    Inf_SiwakeCnt = 0;
    Inf_TotalSiwakeCnt = 0;
    Inf_DataVersion.clear();
    Inf_GassanKbn = 0;
    Inf_UseMyNumberKbn = 0;
}

TDataInfomationRec TBackupRestoreThread::Summary() const {
    TDataInfomationRec r;
    r.Shougou = Inf_Shougou;
    r.Kishu = Inf_Kishu;
    r.Kimatu = Inf_Kimatu;
    r.Siwake = Inf_SiwakeCnt;
    r.TotalSiwake = Inf_TotalSiwakeCnt;
    r.VerText = Inf_DataVersion;
    r.GassanDataKbn = Byte(Inf_GassanKbn);
    r.UseMyNumberKbn = Inf_UseMyNumberKbn;
    return r;
}

void TBackupRestoreThread::SetSummary(const TDataInfomationRec& AInfo) {
    Inf_Shougou = AInfo.Shougou;
    Inf_Kishu = AInfo.Kishu;
    Inf_Kimatu = AInfo.Kimatu;
    Inf_SiwakeCnt = AInfo.Siwake;
    Inf_TotalSiwakeCnt = AInfo.TotalSiwake;
    Inf_DataVersion = AInfo.VerText;
    Inf_GassanKbn = AInfo.GassanDataKbn;
    Inf_UseMyNumberKbn = AInfo.UseMyNumberKbn;
}

void TBackupRestoreThread::AddZaimuInfToBackupFile(const QString& ABackupFile) {
    if (Inf_Shougou.isEmpty()) return;
    const QString crlf = QStringLiteral("\r\n");
    const QString text = kZaimuInfHeading + crlf + QStringLiteral("SHOUGOU=") + Inf_Shougou + crlf +
                         QStringLiteral("KISHU=") + Inf_Kishu + crlf + QStringLiteral("KIMATU=") + Inf_Kimatu + crlf +
                         QStringLiteral("SIWAKE=%1").arg(Inf_SiwakeCnt) + crlf +
                         QStringLiteral("TOTALSIWAKE=%1").arg(Inf_TotalSiwakeCnt) + crlf +
                         QStringLiteral("DATAVARSION=") + Inf_DataVersion + crlf +
                         QStringLiteral("GASSAN=%1").arg(Inf_GassanKbn) + crlf +
                         QStringLiteral("USEMYNUMBER=%1").arg(Inf_UseMyNumberKbn) + crlf;
    pcAppendTextToFile(ABackupFile, text);
}

Integer TBackupRestoreThread::GetZaimuInfFromBackupFile(const QString& ABackupFile) {
    return GetZaimuInfFromBackupFile(ABackupFile, false);
}

Integer TBackupRestoreThread::GetZaimuInfFromBackupFile(const QString& ABackupFile, bool AFileUpdateFlg) {
    ZaimuInfClear();
    QString text;
    try {
        fnReadTextAfterMarker(ABackupFile, kZaimuInfHeading, text, AFileUpdateFlg ? 1 : 0);
    } catch (const std::exception&) {
        text.clear();
    }
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    Inf_Shougou = blockValue(lines, QStringLiteral("SHOUGOU"));
    Inf_Kishu = blockValue(lines, QStringLiteral("KISHU"));
    Inf_Kimatu = blockValue(lines, QStringLiteral("KIMATU"));
    Inf_SiwakeCnt = blockInteger(lines, QStringLiteral("SIWAKE"));
    Inf_TotalSiwakeCnt = blockInteger(lines, QStringLiteral("TOTALSIWAKE"));
    Inf_DataVersion = blockValue(lines, QStringLiteral("DATAVARSION"));
    Inf_GassanKbn = blockInteger(lines, QStringLiteral("GASSAN"));
    Inf_UseMyNumberKbn = blockInteger(lines, QStringLiteral("USEMYNUMBER"));
    return Inf_Shougou.isEmpty() ? 0 : 1;
}

bool TBackupRestoreThread::ZaimuInfWhole(const QString& ABackupFile) {
    QString text;
    std::int64_t at = -1;
    try {
        at = fnFindTagInTail(ABackupFile, kZaimuInfHeading, text);
    } catch (const std::exception&) {
        return false;
    }
    if (at <= 0) return true;
    // A block is nine lines, each ended by CR LF, the last one the My Number flag; a file cut short
    // loses the end of it first. What follows a whole block never reaches the engine (the block is
    // cut off at its heading before a restore), so it is left to the check of the stream.
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    if (lines.size() < 10) return false;
    const QString& last = lines[8];
    bool number = false;
    last.section(QLatin1Char('='), 1).toInt(&number);
    return number &&
           last.section(QLatin1Char('='), 0, 0).compare(QStringLiteral("USEMYNUMBER"), Qt::CaseInsensitive) == 0;
}

bool TBackupRestoreThread::BackupFileWhole(const QString& ABackupFile, QString* AReason) {
    if (!ZaimuInfWhole(ABackupFile)) {
        if (AReason) *AReason = TDM::TruncatedBackupText();
        return false;
    }
    return DM->BackupReadsToEnd(ABackupFile, AReason);
}

// ---------------------------------------------------------------------------------------------
// The thread body
// ---------------------------------------------------------------------------------------------

template <class F>
void TBackupRestoreThread::synchronize(F&& AStep) {
    if (QThread::currentThread() == thread() || !QCoreApplication::instance()) {
        AStep();
        return;
    }
    std::exception_ptr error;
    QMetaObject::invokeMethod(
        this,
        [&] {
            try {
                AStep();
            } catch (...) {
                error = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (error) std::rethrow_exception(error);
}

void TBackupRestoreThread::run() { Execute(); }

void TBackupRestoreThread::Execute() {
    FResult = false;
    FErrInfomation = TErrInfomation{};
    try {
        switch (ProcType) {
        case 0:
            if (FDataBaseType == 1) {
                if (Inf_UseMyNumberKbn == 0) {
                    MyNumberLogAdd = false;
                } else {
                    synchronize([this] { MyNumberKakuninProc(); });
                    if (!FResult) break;
                    FResult = false;
                }
            }
            synchronize([this] { BackupProc(); });
            break;
        case 1:
            if (FDataBaseType == 1) {
                synchronize([this] { MyNumberKakuninProc(); });
                if (!FResult) break;
                FResult = false;
            }
            synchronize([this] { RestoreProc(); });
            break;
        case 2:
            synchronize([this] { CopyDbProc(); });
            break;
        case 3:
            synchronize([this] { RebuildProc(); });
            break;
        default:
            break;
        }
        FErrInfomation.ErrResult = !FResult;
    } catch (const std::exception& e) {
        // The caller shows what stopped the work; an empty error would leave the user guessing.
        FResult = false;
        setError(QStringLiteral("Execute"), QStringLiteral("900"), QString::fromUtf8(e.what()), QString());
    } catch (...) {
        FResult = false;
        FErrInfomation = TErrInfomation{};
    }
    FTerminatedFlg.store(true);
}

void TBackupRestoreThread::setError(const QString& AProc, const QString& ANo, const QString& AMessage1,
                                    const QString& AMessage2) {
    FErrInfomation.ErrResult = true;
    FErrInfomation.ErrProc = AProc;
    FErrInfomation.ErrNo = ANo;
    FErrInfomation.ErrMessage1 = AMessage1;
    FErrInfomation.ErrMessage2 = AMessage2;
}

Integer TBackupRestoreThread::databaseKind() const {
    if (DataBaseName.contains(DataDefFile)) return 0;
    if (DataBaseName.contains(DataFile)) return 1;
    return -1;
}

bool TBackupRestoreThread::OpenElsewhere(const QString& ADatabaseFile) {
    // The database is held from its data root's door: a link on the way is not looked through.
    const platform::ibx::PinnedDatabase database(ADatabaseFile);
    if (!database.isValid()) return false;
    // The kernel's table of file locks: "n: FLOCK ADVISORY WRITE <pid> <major>:<minor>:<inode> ...".
    QFile table(QStringLiteral("/proc/locks")); // check-sources: outside data roots
    if (!table.open(QIODevice::ReadOnly)) return false;
    const QByteArray file = QString::asprintf("%02x:%02x:%llu", major(database.device()), minor(database.device()),
                                                 static_cast<unsigned long long>(database.inode())).toLatin1();
    const QByteArray self = QByteArray::number(::getpid());
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        for (int i = 1; i < fields.size(); ++i)
            if (fields[i] == file && fields[i - 1] != self) return true;
    }
    return false;
}

bool TBackupRestoreThread::remoteServer() const { return !ServerName.isEmpty() && ServerName != kLoopback; }

bool TBackupRestoreThread::throughFileMan(const std::function<bool(const QString&, const QString&)>& AWithTransfer,
                                          const std::function<bool()>& AWithoutTransfer) {
    bool result = false;
    try {
        if (DM->fnAccFileManConnected(SysDef.SERVERNAME)) {
            // The server-side file of the operator in the server's work folder, and its transfer key.
            const QString folder = fnExcludeBackslash(SysDef.SERVER_TEMP);
            if (!DM->AccDirectoryExists(folder, AppType)) DM->AccMakeDirectory(folder, AppType);
            const QString serverFile = joinPath(folder, QFileInfo(DataBackupFile).completeBaseName() +
                                                            QStringLiteral(".%1").arg(SysDef.OPCODE));
            result = AWithTransfer(serverFile, QStringLiteral("DJB_%1").arg(SysDef.OPCODE, 0, 16));
        } else {
            result = AWithoutTransfer();
        }
    } catch (...) {
        if (DM->IBFileMan.Connected()) DM->IBFileMan.ForceClose();
        throw;
    }
    if (DM->IBFileMan.Connected()) DM->IBFileMan.Close();
    return result;
}

// ---------------------------------------------------------------------------------------------
// My Number
// ---------------------------------------------------------------------------------------------

void TBackupRestoreThread::MyNumberKakuninProc() {
    TMyNumberIO myNumber;
    if (ProcType == 0) {
        FMyNumberLogKbn = 0;
        FResult = true;
        if (!MyNumberKakunin) {
            FMyNumberLogKbn = mqlsHozon;
            return;
        }
        if (SysDef.OPMyNumberAdm) {
            TMessage2InfoRec box;
            InitMessage2InfoRec(3, box);
            box.DlgButtons = TMsgDlgButtons{};
            box.DlgButtons.insert(mbYes);
            box.DlgButtons.insert(mbNo);
            box.Caption[0].Text = QStringLiteral("保存データにマイナンバー情報を含めますか？");
            if (ShowMessageBox2(box) == mrYes) {
                FMyNumberLogKbn = mqlsHozon;
                myNumber.GetMyNumberInfo(ServerName, DataBaseName, SenderName, QString());
                if (!ConfirmMyNumberPassword(myNumber.MyNumberPassword())) {
                    FResult = false;
                    setError(kBackup, QStringLiteral("100"), kMsgBackupStopped, QString());
                }
            } else {
                MyNumberClear = true;
            }
        } else {
            TMessage2InfoRec box;
            InitMessage2InfoRec(2, box);
            box.Caption[0].Text = QStringLiteral("保存データにマイナンバー情報は含まれません。");
            ShowMessageBox2(box);
            MyNumberClear = true;
        }
        return;
    }
    FResult = true;
    if (!TargetDamaged) myNumber.GetMyNumberInfo(ServerName, DataBaseName, SenderName, QString());
    if (myNumber.MyNumberUseKbn() == 1 && Inf_UseMyNumberKbn == 0) {
        FResult = false;
        setError(kRestore, QStringLiteral("200"),
                 QStringLiteral("マイナンバー情報を管理しているデータへの復元はおこなえません。"), kMsgRestoreStopped);
        return;
    }
    if (Inf_UseMyNumberKbn == 1) FMyNumberLogKbn = mqlsFukugen;
}

// ---------------------------------------------------------------------------------------------
// Backup
// ---------------------------------------------------------------------------------------------

void TBackupRestoreThread::BackupProc() {
    const Integer kind = databaseKind();
    if (kind < 0) {
        FResult = false;
        setError(kBackup, QStringLiteral("101"), kMsgNotOurs, kMsgBackupStopped);
        return;
    }
    const bool company = kind == 1;
    TMyNumberIO myNumber;
    if (company) {
        if (MyNumberLogAdd && FMyNumberLogKbn == mqlsHozon) {
            TMyNumberLogRec rec;
            myNumber.InitLogRecord(rec, mqlsHozon, SenderName);
            myNumber.AddLog(rec, ServerName, DataBaseName);
        }
        if (MyNumberClear) {
            Inf_UseMyNumberKbn = 0;
            myNumber.GetMyNumberInfo(ServerName, DataBaseName, SenderName + QStringLiteral("＞データ保存"),
                                     QStringLiteral("MyNumber_Clear"));
        }
    }

    // The settings taken out of the live database go back on every path, also when the backup
    // raises; a failure to put them back fails the backup.
    auto putMyNumberBack = [&]() -> bool {
        if (!company || !MyNumberClear) return true;
        const bool pasted = myNumber.PasteMyNumber(ServerName, DataBaseName);
        Inf_UseMyNumberKbn = myNumber.MyNumberUseKbn();
        return pasted;
    };

    try {
        // The backup goes to a working name first: the program's end stops it at its next
        // progress point and leaves no backup half-made.
        const platform::EndingStopsStep step;
        if (ToolType == mqttIBComp) {
            FResult = remoteServer() ? DM->BackupFDB(0, ServerName, DataBaseName, FileName, true)
                                     : DM->BackupFDB(3, QString(), DataBaseName, FileName, false);
        } else {
            FResult = throughFileMan(
                [&](const QString& serverFile, const QString& key) {
                    return DM->BackupFDB(0, ServerName, DataBaseName, serverFile, true) &&
                           downloadThroughFileTrans(serverFile, key, FileName);
                },
                [&] { return DM->BackupFDB_GBak(0, ServerName, DataBaseName, FileName, true); });
        }
        if (FResult && AddZaimuInf) AddZaimuInfToBackupFile(FileName);
    } catch (...) {
        putMyNumberBack();
        throw;
    }
    if (!putMyNumberBack()) FResult = false;
    if (!FResult && !FErrInfomation.ErrResult)
        setError(kBackup, QStringLiteral("100"), QStringLiteral("データベースの保存に失敗しました。"), kMsgBackupStopped);
}

bool TBackupRestoreThread::downloadThroughFileTrans(const QString& AServerFile, const QString& AKey,
                                                    const QString& ALocalFile) {
    TDM::TIBTransaction& t = DM->IBTransFileMan;
    TDM::TIBSQL& sql = DM->IBSQLFileMan;
    TDM::TIBQuery& q = DM->IBQueryFileMan;
    bool result = false;
    const QString deleteKey = QStringLiteral("DELETE FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID");
    try {
        platform::ibx::TransactionScope scope(t);
        sql.SetSQL(deleteKey);
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ExecQuery();
        sql.Close();
        sql.SetSQL(QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\n"
                                  "VALUES(:CONTENT_ID,SP_FILETOBLOB(:FILEPATH))"));
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ParamByName(QStringLiteral("FILEPATH")).setString(AServerFile);
        sql.ExecQuery();
        sql.Close();
        t.CommitRetaining();
        q.SetSQL(QStringLiteral("SELECT CONTENT_ID,CONTENT FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID"));
        q.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        for (q.Open(); !q.Eof(); q.Next()) {
            const QByteArray content = q.FieldByName(QStringLiteral("CONTENT")).AsBytes();
            result = !content.isEmpty();
            if (!result) continue;
            platform::ReplacingFile out(ALocalFile); // check-sources: outside data roots (the backup, or its copy in the temporary folder)
            bool written = out.open();
            for (qsizetype at = 0; written && at < content.size(); at += 1024)
                written = out.write(content.constData() + at, std::min<qsizetype>(1024, content.size() - at));
            if (!written || !out.commit())
                throw std::runtime_error(QStringLiteral("ファイル %1 に書き込めません。%2")
                                             .arg(QDir::toNativeSeparators(ALocalFile), platform::fileErrorCause(out.error()))
                                             .toStdString());
        }
        q.Close();
        sql.SetSQL(deleteKey);
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ExecQuery();
        sql.Close();
        scope.Commit();
        return result;
    } catch (const platform::ibx::EIBError& e) {
        if (q.Active()) q.Close();
        setError(kBackup, QStringLiteral("102"), kMsgTransfer,
                 kMsgBackupStopped + QStringLiteral("\r[詳細]\rIBエラー: %1\r").arg(e.IBErrorCode()) +
                     e.Message());
    } catch (const std::exception& e) {
        if (q.Active()) q.Close();
        setError(kBackup, QStringLiteral("102"), kMsgTransfer,
                 kMsgBackupStopped + QStringLiteral("\r[詳細]\r") + QString::fromStdString(e.what()));
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Restore
// ---------------------------------------------------------------------------------------------

bool TBackupRestoreThread::uploadThroughFileTrans(const QString& AServerFile, const QString& AKey) {
    TDM::TIBTransaction& t = DM->IBTransFileMan;
    TDM::TIBSQL& sql = DM->IBSQLFileMan;
    const QString deleteKey = QStringLiteral("DELETE FROM FILETRANS\nWHERE CONTENT_ID=:CONTENT_ID");
    try {
        // The backup the operator chose (or a copy in the temporary folder), not a data set.
        QFile in(FileName); // check-sources: outside data roots
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error(platform::fileDeviceErrorCause(in).toStdString());
        const QByteArray content = in.readAll();
        platform::ibx::TransactionScope scope(t);
        sql.SetSQL(deleteKey);
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ExecQuery();
        sql.Close();
        sql.SetSQL(QStringLiteral("INSERT INTO FILETRANS(CONTENT_ID,CONTENT)\nVALUES(:CONTENT_ID,:CONTENT)"));
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ParamByName(QStringLiteral("CONTENT")).setBytes(content);
        sql.ExecQuery();
        sql.Close();
        t.CommitRetaining();
        sql.SetSQL(QStringLiteral("SELECT CONTENT_ID,SP_BLOBTOFILE(:FILEPATH, CONTENT) AS CONTENT FROM FILETRANS\n"
                                  "WHERE CONTENT_ID=:CONTENT_ID"));
        sql.ParamByName(QStringLiteral("FILEPATH")).setString(AServerFile);
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ExecQuery();
        // The server answers the bytes it wrote; nothing written is no upload.
        // A backup may pass 2 GiB: the answer is a BIGINT.
        const qint64 written = sql.Eof() ? 0 : sql.FieldByName(QStringLiteral("CONTENT")).AsInt64();
        sql.Close();
        sql.SetSQL(deleteKey);
        sql.ParamByName(QStringLiteral("CONTENT_ID")).setString(AKey);
        sql.ExecQuery();
        sql.Close();
        scope.Commit();
        if (written <= 0) throw std::runtime_error("データベースからファイルを書き出せませんでした。");
        return true;
    } catch (const std::exception&) {
        if (sql.Open()) sql.Close();
        setError(kRestore, QStringLiteral("203"), kMsgTransfer, kMsgRestoreStopped);
        return false;
    }
}

bool TBackupRestoreThread::backupCheckedHere() {
    // A server that restores a backup cut short closes its descriptor twice and may take other
    // users' connections, or itself, down with it; the services' restore may even answer success.
    // So the file is read to its end here first, by this computer's own engine.
    bool whole = false;
    QString why;
    if (ToolType != mqttIBComp || QFileInfo(FileName).isFile()) { // check-sources: outside data roots (the backup)
        whole = BackupFileWhole(FileName, &why);
    } else {
        // A backup that lies on the server only comes here through the file-management database.
        const platform::LiveTempFolder folder(SysDef.TEMP, QStringLiteral("fbkcheck-")); // check-sources: outside data roots
        bool fetched = false;
        if (folder.isValid()) {
            const QString copy = joinPath(folder.path(), DataBackupFile);
            try {
                fetched = throughFileMan(
                    [&](const QString&, const QString& key) { return downloadThroughFileTrans(FileName, key, copy); },
                    [] { return false; });
            } catch (...) {
                fetched = false;
            }
            whole = fetched && BackupFileWhole(copy, &why);
        }
        if (!fetched) {
            setError(kRestore, QStringLiteral("203"), kMsgTransfer, kMsgRestoreStopped);
            return false;
        }
    }
    if (!whole) setError(kRestore, QStringLiteral("200"), why, kMsgRestoreStopped);
    return whole;
}

bool TBackupRestoreThread::restoreInto(const QString& ABackupFile, const QString& ATarget, bool ATcp, bool AGBak) {
    auto restore = [&](const QString& AWorking) {
        FFailedStep = QStringLiteral("復元: ") + AWorking;
        if (AGBak) return DM->RestoreFDB_GBak(0, ServerName, AWorking, ABackupFile, RestoreIndex);
        if (ATcp) return DM->RestoreFDB(0, ServerName, AWorking, ABackupFile, RestoreIndex);
        return DM->RestoreFDB(3, QString(), AWorking, ABackupFile, RestoreIndex);
    };
    const QString folder = folderOf(ATarget);
    const QString name = QFileInfo(ATarget).fileName();
    if (!(AppType != mqatSA && remoteServer())) {
        auto refuse = [&] {
            FFailedStep = QStringLiteral("リンクへの置き換え: ") + folder;
            FRefusedLink = true;
            return false;
        };
        if (!DataRoot.isEmpty() && !datamgmt::isPlainDataFolder(folder, DataRoot)) return refuse();
        // What killed runs left in the data folder goes first: a backup's working file, and the
        // working folders of restores from before they carried a lock (a live run of this data set
        // is excluded by its status). Removed from the folder's descriptor, never through a link.
        const platform::DataRoot left = platform::DataRoots::reachBelow(DataRoot.isEmpty() ? folder : DataRoot, folder);
        if (!DataRoot.isEmpty() && !left.isValid() && left.error() != ENOENT) return refuse();
        QList<platform::DataRoot::Entry> entries;
        if (left.isValid() && left.list(QString(), &entries)) {
            left.removeFile(QFileInfo(DataBackupFile).completeBaseName() + QStringLiteral(".fb_"));
            for (const platform::DataRoot::Entry& entry : entries)
                if (entry.kind == platform::DataRoot::Kind::Folder && entry.name.startsWith(QStringLiteral(".restore-")))
                    left.removeTree(entry.name);
        }
        // The database is restored into a working folder beside the target and takes its place
        // only when complete. Only the engine of this process reaches the working folder through
        // the folder's descriptor; a server (on this computer too) or the backup tool, another
        // program, gets its canonical name, checked before and after (the restore pins it), and
        // the folder is made so that the server's user can write it.
        const bool inProcess = AGBak ? ServerName == kLoopback : !ATcp;
        datamgmt::WorkFolderSwap swap;
        swap.target = folder;
        swap.files = {name};
        swap.workForOthers = !inProcess;
        swap.fill = [&](const QString& AWork, const platform::DataRoot&) {
            // The program's end stops the restore at its next progress point (a tool it runs is
            // stopped with it), and the working folder goes with the swap: the target stays.
            const platform::EndingStopsStep step;
            const QString work = inProcess ? AWork : platform::ibx::PinnedDatabase(AWork).canonicalPath();
            return !work.isEmpty() && restore(joinPath(work, name));
        };
        swap.root = DataRoot;
        QString failed;
        bool link = false;
        const bool result = swap.run(&failed, &link);
        FRefusedLink = link;
        if (result) FFailedStep.clear();
        else if (!failed.startsWith(QStringLiteral("作業フォルダへの複写"))) FFailedStep = failed;
        return result;
    }
    // On the server the files are the server's: its working folder is made and the finished
    // database copied over the target through the server's file operations.
    const QString work = joinPath(folder, QStringLiteral(".restore-") +
                                              QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString working = joinPath(work, name);
    FFailedStep = QStringLiteral("作業フォルダの作成: ") + work;
    if (!DM->AccMakeDirectory(work, AppType)) return false;
    bool result = false;
    try {
        {
            const platform::EndingStopsStep step;
            result = restore(working);
        }
        if (result) {
            FFailedStep = QStringLiteral("置き換え: ") + ATarget;
            result = DM->AccCopyFile(working, ATarget, AppType);
        }
        if (result) FFailedStep.clear();
    } catch (...) {
        DM->AccDeleteDirectory(work, AppType, false);
        throw;
    }
    DM->AccDeleteDirectory(work, AppType, false);
    return result;
}

void TBackupRestoreThread::RestoreProc() {
    const Integer kind = databaseKind();
    if (kind < 0) {
        FResult = false;
        setError(kRestore, QStringLiteral("201"), kMsgNotOurs, kMsgRestoreStopped);
        return;
    }
    if (DM->AccDatInConnection(Byte(kind), ServerName, folderOf(DataBaseName), false) ||
        (!remoteServer() && OpenElsewhere(DataBaseName))) {
        FResult = false;
        setError(kRestore, QStringLiteral("202"),
                 QStringLiteral("このデータは他のオペレータが使用中のため復元処理を行うことが出来ません。"),
                 kMsgRestoreStopped);
        return;
    }
    // Only a restore with this computer's own engine reads the backup without a server.
    bool checked = true;
    if (ToolType != mqttIBComp || remoteServer()) {
        // Reading a large backup through takes its time; nothing is changed yet.
        const platform::EndingStopsStep step;
        checked = backupCheckedHere();
    }
    if (!checked) {
        FResult = false;
        return;
    }
    const bool company = kind == 1;
    TMyNumberIO myNumber;
    if (company && FMyNumberLogKbn == mqlsFukugen && !TargetDamaged) myNumber.ExecuteLog(ServerName, DataBaseName);

    if (ToolType == mqttIBComp) {
        FResult = restoreInto(FileName, DataBaseName, remoteServer(), false);
    } else {
        FResult = throughFileMan(
            [&](const QString& serverFile, const QString& key) {
                return uploadThroughFileTrans(serverFile, key) && restoreInto(serverFile, DataBaseName, true, false);
            },
            [&] { return restoreInto(FileName, DataBaseName, true, true); });
    }
    if (!FResult && !FErrInfomation.ErrResult)
        setError(kRestore, QStringLiteral("200"), QStringLiteral("データベースの復元に失敗しました。"), kMsgRestoreStopped);

    if (company && FResult && FMyNumberLogKbn == mqlsFukugen) {
        if (SenderName.isEmpty()) SenderName = AppInfo.AppTitle;
        if (MyNumberLogAdd) {
            TMyNumberLogRec rec;
            myNumber.InitLogRecord(rec, mqlsFukugen, SenderName);
            myNumber.AddLog(rec, ServerName, DataBaseName);
        }
        myNumber.MergeLog(ServerName, DataBaseName);
    }
}

// ---------------------------------------------------------------------------------------------
// Copy and rebuild
// ---------------------------------------------------------------------------------------------

void TBackupRestoreThread::CopyDbProc() {
    FFailedStep = QStringLiteral("保存: ") + FileName;
    // Both halves stop at the program's end: the backup under a working name, the restore in its
    // working folder.
    const auto backup = [&](auto&& ABackup) {
        const platform::EndingStopsStep step;
        return ABackup();
    };
    if (ToolType == mqttIBComp) {
        if (remoteServer()) {
            FResult = backup([&] { return DM->BackupFDB(0, ServerName, DataBaseName, FileName, true); });
            if (FResult) FResult = restoreInto(FileName, RecvDataBaseName, true, false);
        } else {
            FResult = backup([&] { return DM->BackupFDB(3, QString(), DataBaseName, FileName, false); });
            if (FResult) FResult = restoreInto(FileName, RecvDataBaseName, false, false);
        }
    } else {
        FResult = backup([&] { return DM->BackupFDB_GBak(0, ServerName, DataBaseName, FileName, true); });
        if (FResult) FResult = restoreInto(FileName, RecvDataBaseName, true, true);
    }
    if (!FResult && !FErrInfomation.ErrResult)
        setError(QStringLiteral("CopyDbProc"), QStringLiteral("300"),
                 QStringLiteral("データベースの複写に失敗しました。"), FFailedStep);
}

void TBackupRestoreThread::RebuildProc() {
    RecvDataBaseName = DataBaseName;
    CopyDbProc();
}
