// Backup, restore and validation of Firebird databases: through the services manager (the local
// engine for protocol 3, the server "host/port" otherwise) or through the command-line tool gbak,
// and copies of the company database file in and out of a folder.
//
// A backup is always written under a temporary name beside its target and put in place only once
// it is complete, so a failed run never costs the previous backup.
#include "core/DataModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <optional>
#include <stdexcept>

#include <cerrno>
#include <csignal>
#include <clocale>
#include <cstring>

#include <fcntl.h>
#include <locale.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/pinned_database.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/process_runner.h"

using namespace dmdetail;
using platform::ibx::TIBCustomService;
using platform::ibx::TProtocol;

namespace {

const QString kMsgBackup = QStringLiteral("データベースのバックアップに失敗しました。");
const QString kMsgRestore = QStringLiteral("データベースのリストアに失敗しました。");
const QString kMsgInstall = QStringLiteral("データベースのインストールパス取得に失敗しました。");
const QString kMsgMove = QStringLiteral("データベースバックアップファイルのMoveに失敗しました。");
const QString kMsgBackupTool =
    QStringLiteral("バックアップツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
const QString kMsgRestoreTool =
    QStringLiteral("リストアツール(gbak.exe)が起動出来ませんでした。\r処理を終了します。");
const QString kMsgBackupLog = QStringLiteral("バックアップ中にエラーが発生しました。\r");
const QString kMsgRestoreLog = QStringLiteral("リストア中にエラーが発生しました。\r");
const QString kLoopback = QStringLiteral("127.0.0.1");
// The fixed name of the service backup's working file in the database's folder (with ".fb_").
const QString kTemporaryBackupBase = QStringLiteral("vmacc2.fbk");

const QString kMsgDatConnect = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
    "使用中の可能性がありますので接続パスを確認して下さい。");
// Debian's backup tool, found in PATH.
const QString kBackupTool = QStringLiteral("gbak");

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

QString withoutTrailingDelimiter(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

// The folder part of a database or file name, without a trailing delimiter.
QString folderOf(const QString& fileName) {
    const int slash = fileName.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : withoutTrailingDelimiter(fileName.left(slash + 1));
}

// The name the backup is written under until it is complete: beside the target.
QString workingNameBeside(const QString& target) { return target + QStringLiteral(".fb_"); }

// The backup's working file, in a working folder of its own in the database's folder (a hidden
// folder with a lock beside it: one a killed run left is told from a live one's and swept by the
// next listing), made through the door of that folder and held by its descriptor: the engine of
// this process is given the descriptor's path and writes that very file, wherever the folder's
// names lead meanwhile; the finished file is moved from the held working folder. The database's
// folder is reached through its door as a data set's folder, or else it is the folder the
// database was held in (`databaseFolder`, a descriptor); only with neither (a database on no
// folder held here) is it used by name.
class BackupWorkingFile {
public:
    BackupWorkingFile(const QString& folder, const QString& name, int databaseFolder) : name_(name) {
        bool data = false;
        folder_ = platform::DataRoots::reach(folder, &data);
        if (!data && databaseFolder >= 0) folder_ = platform::DataRoot::held(databaseFolder);
        if (!data && databaseFolder < 0) {
            path_ = joinPath(folder, name); // check-sources: outside data roots (a database on no folder held here)
            return;
        }
        if (!folder_.isValid()) fail(platform::doorErrorText(folder_.error(), folder, QStringLiteral("開けません")));
        QString error;
        // The working file that runs before there were working folders left goes first.
        if (!folder_.removeFile(name, &error)) fail(error);
        work_ = platform::ibx::makeEngineWorkFolder(folder_.fd());
        if (!work_->isValid())
            fail(platform::doorErrorText(work_->error(), folder_.shown(name), QStringLiteral("作成できません")));
        workName_ = QFileInfo(work_->path()).fileName(); // check-sources: names only
        workDoor_ = folder_.sub(workName_);
        file_.fd.reset(workDoor_.isValid() ? workDoor_.openBeneath(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600) : -1);
        struct stat st {};
        if (!file_.fd.isValid() || ::fstat(file_.fd.get(), &st) != 0)
            fail(platform::doorErrorText(errno, folder_.shown(joinPath(workName_, name)), QStringLiteral("作成できません")));
        file_.dev = st.st_dev;
        file_.ino = st.st_ino;
        path_ = file_.procPath();
    }
    ~BackupWorkingFile() { discard(); }

    // What the engine writes.
    const QString& path() const { return path_; }
    bool held() const { return file_.isValid(); }
    const platform::PinnedFile& file() const { return file_; }

    // Puts the finished file in the place of `target` (a file outside the data roots, or one
    // below the same root); false with the old target untouched.
    bool finishInto(const QString& target) {
        if (!held()) return platform::moveFinishedFile(path_, target); // check-sources: outside data roots
        if (::fsync(file_.fd.get()) != 0 || !stillOurs()) return false;
        const QByteArray from = QFile::encodeName(name_);
        bool data = false;
        QString last;
        const platform::DataRoot into = platform::DataRoots::reach(target, &data, false, &last);
        bool moved = false;
        if (data) {
            moved = into.isValid() &&
                    ::renameat(workDoor_.fd(), from.constData(), into.fd(), QFile::encodeName(last).constData()) == 0;
            if (moved) into.sync();
        } else {
            moved = ::renameat(workDoor_.fd(), from.constData(), AT_FDCWD,
                               QFile::encodeName(target).constData()) == 0; // check-sources: outside data roots
            if (!moved && errno == EXDEV) {
                // Another file system: copied from the held file itself.
                int cause = 0;
                {
                    platform::ReplacingFile out(target); // check-sources: outside data roots
                    moved = ::lseek(file_.fd.get(), 0, SEEK_SET) == 0 && out.open() &&
                            platform::copyDescriptorReplacing(file_.fd.get(), out, folder_.shown(name_));
                    if (!moved) cause = out.error() != 0 ? out.error() : errno;
                }
                if (!moved) {
                    errno = cause; // the move's reason, for the operator
                    return false;
                }
                discard();
                return true;
            }
        }
        if (moved) file_.fd.reset();
        return moved;
    }

    void discard() {
        if (!held()) {
            if (!path_.isEmpty() && folder_.name().isEmpty()) QFile::remove(path_); // check-sources: outside data roots
            work_.reset();
            return;
        }
        // Only the file made here goes, never one put in its place; then its working folder.
        if (stillOurs()) ::unlinkat(workDoor_.fd(), QFile::encodeName(name_).constData(), 0);
        file_.fd.reset();
        work_.reset();
    }

private:
    bool stillOurs() const {
        struct stat st {};
        return ::fstatat(workDoor_.fd(), QFile::encodeName(name_).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               st.st_dev == file_.dev && st.st_ino == file_.ino;
    }

    // Ended in this order: the file, the working folder, the database's folder it lies in.
    QString name_;
    QString path_;
    platform::DataRoot folder_;
    std::unique_ptr<platform::LiveTempFolder> work_;
    QString workName_;
    platform::DataRoot workDoor_;
    platform::PinnedFile file_;
};

void processMessages() {
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// The server on this computer a service (or the tool) reaches for `serverName`, as "host/port";
// empty for this computer's engine, which this process (or the tool, as this user) runs itself.
QString serviceServer(Integer protocol, const QString& serverName) {
    if (protocol == 3 || serverName.isEmpty()) return QString();
    return QStringLiteral("%1/%2").arg(serverName).arg(DbPort);
}

// Every property a service call relies on is set anew: the components keep nothing between
// calls.
void setUpService(TIBCustomService& service, Integer protocol, const QString& serverName,
                  const QStringList& params) {
    service.Detach();
    if (protocol == 3) {
        service.Protocol = TProtocol::Local;
        service.ServerName.clear();
    } else {
        service.Protocol = TProtocol::TCP;
        service.ServerName = QStringLiteral("%1/%2").arg(serverName).arg(DbPort);
    }
    service.Params = params;
}

QStringList databaseAccount() {
    return {QStringLiteral("user_name=") + SysDef.IBUSER, QStringLiteral("password=") + SysDef.PASWORD};
}

// Reads a started service's output to its end, keeping the windows alive; answers the text.
QString drain(TIBCustomService& service) {
    QString text;
    while (!service.Eof()) {
        text += service.GetNextLine() + QLatin1Char('\n');
        processMessages();
    }
    return text;
}

// Deactivates a service when the scope ends, whatever happened.
class ServiceDeactivator {
public:
    explicit ServiceDeactivator(TIBCustomService& service) : service_(service) {}
    ~ServiceDeactivator() {
        try {
            service_.Detach();
        } catch (...) {
        }
    }
    ServiceDeactivator(const ServiceDeactivator&) = delete;
    ServiceDeactivator& operator=(const ServiceDeactivator&) = delete;

private:
    TIBCustomService& service_;
};

// What the operator reads when the finished backup cannot take its place: a full disk is named as
// such; anything else is the move's failure with the folder and the system's reason (`cause`, the
// errno of the failed move; 0 when it gave none).
QString moveFailure(qint64 size, const QString& to, int cause) {
    const QString folder = QFileInfo(to).absolutePath();
    const QStorageInfo disk(folder); // check-sources: outside data roots (the backup's folder)
    if (disk.isValid() && disk.bytesAvailable() < size)
        return QStringLiteral("保存先のディスクに空きがないため、バックアップファイルを作成できませんでした。\r保存先: %1")
            .arg(folder);
    QString message = kMsgMove + QStringLiteral("\r保存先: ") + folder;
    if (cause != 0) message += QStringLiteral("\r原因: ") + platform::fileErrorCause(cause);
    return message;
}

// The size of a finished backup not yet in its place: the held working file's, or (by name) the
// one beside the backup the operator chose, outside the data roots.
qint64 writtenSize(const QString& written, int held = -1) {
    struct stat st {};
    if (held >= 0) return ::fstat(held, &st) == 0 ? qint64(st.st_size) : 0;
    return QFileInfo(written).size(); // check-sources: outside data roots
}

// A backup holds what its database holds: it gets the database's permissions (`mode`, from the
// held database; -1 for a database on another computer, whose backup stays as it is) rather than
// the writer's default, also in a folder others can read.
void takeDatabaseMode(int mode, const QString& file, int held = -1) {
    if (mode < 0) return;
    if (held >= 0) ::fchmod(held, mode_t(mode));
    else ::chmod(QFile::encodeName(file).constData(), mode_t(mode)); // check-sources: outside data roots (beside the chosen backup)
}

// The text of the tool's log, read as the tool wrote it; empty when there is none.
QString readToolLog(const QString& logFile) {
    QFile file(logFile); // check-sources: outside data roots (the tool's log in the temporary folder)
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLocal8Bit(file.readAll());
}

// Runs gbak with the database account in its environment, never on its command line. Raises
// toolMessage when it cannot start, and logMessage followed by the log text when the log reports
// an error or the tool did not end cleanly.
void runBackupTool(const QStringList& arguments, const QString& logFile, const QString& toolMessage,
                   const QString& logMessage) {
    platform::ProcessRequest request;
    request.program = kBackupTool;
    request.arguments = arguments;
    request.environment.insert(QStringLiteral("ISC_USER"), SysDef.IBUSER);
    request.environment.insert(QStringLiteral("ISC_PASSWORD"), SysDef.PASWORD);
    const platform::ProcessResult result = platform::runProcess(request);
    if (result.status == platform::ProcessResult::Status::FailedToStart) fail(toolMessage);
    const QString log = readToolLog(logFile);
    // A tool that ended badly has failed also when its log could not say so.
    if (log.contains(QStringLiteral("ERROR"), Qt::CaseSensitive) || !result.succeeded())
        fail(logMessage + log);
}

// What stops the tool's scratch folder from being made, as the operator reads it: the folder and
// the system's reason.
QString workFolderFailure(const QString& folder, int error) {
    return QStringLiteral("作業フォルダに作業用のフォルダを作成できませんでした。\r作業フォルダ: %1\r原因: %2")
        .arg(folder, platform::fileErrorCause(error));
}

// The tool's log, in a folder of its own made for the run: nobody can plant a link where the
// tool writes, two runs never share a log, and the folder goes with the object on every path.
// Folders that killed runs left are swept when the next one is made.
class ToolLog {
public:
    ToolLog() : folder_(SysDef.TEMP, QStringLiteral("gbak-")) {
        if (!folder_.isValid()) fail(kMsgBackup + QStringLiteral("\r") + workFolderFailure(SysDef.TEMP, folder_.error()));
    }
    QString file() const { return joinPath(folder_.path(), QStringLiteral("gbak.log")); }

private:
    platform::LiveTempFolder folder_;
};

// The system's reason a file operation of the tool failed, read from its report (the engine gives
// the system's text after its own); 0 when the report names none.
int reportedFileError(const QString& report) {
    static const int causes[] = {ENOSPC, EDQUOT, EFBIG, EROFS, EACCES, EPERM, EIO, ENOENT, EMFILE, ENFILE};
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    int found = 0;
    for (int cause : causes) {
        const QString own = QString::fromLocal8Bit(std::strerror(cause));
        const QString english = plain ? QString::fromLocal8Bit(::strerror_l(cause, plain)) : own;
        if (report.contains(own, Qt::CaseInsensitive) || report.contains(english, Qt::CaseInsensitive)) {
            found = cause;
            break;
        }
    }
    if (plain) ::freelocale(plain);
    return found;
}

// Why the tool could not write in `folder`: its disk is full (ENOSPC), or it met the file size the
// system allows this process and the tools it starts (EFBIG): a file there has reached it, or the
// tool was ended by SIGXFSZ for a write that would have passed it (its file stays below, its log
// may be empty). 0 otherwise.
int folderWriteError(const QString& folder, const platform::ProcessResult& run) {
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) == 0 && fs.f_bavail == 0) return ENOSPC; // check-sources: outside data roots (scratch in the temporary folder)
    if (run.status == platform::ProcessResult::Status::Crashed && run.signal == SIGXFSZ) return EFBIG;
    rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) // check-sources: outside data roots (scratch in the temporary folder)
            if (!f.isSymLink() && rlim_t(f.size()) >= limit.rlim_cur) return EFBIG;
    }
    return 0;
}

// The system's reason as the operator reads it; a file size limit is given with its size.
QString writeErrorCause(int error) {
    QString cause = platform::fileErrorCause(error);
    rlimit limit {};
    if (error == EFBIG && ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        cause += QStringLiteral("(上限: %1 バイト)").arg(QLocale(QLocale::Japanese).toString(qulonglong(limit.rlim_cur)));
    return cause;
}

// The database a backup reads, or the folder a restore writes its database in, held while a
// service or the backup tool works on it by name (platform::ibx::PinnedDatabase). The engine of
// this process, or the tool run as this user, gets a name nobody else can change
// (platform::ibx::PrivateEngineName); a server on this computer the entry's own name when nobody
// but root, this user and the server's account can change its way; otherwise the command is
// refused before anything is opened. An engine on another computer gets the name as it is: its
// files are not this computer's to see.
class PinnedForService {
public:
    // `database`: the database file (`folder` false) or the file whose folder is held. `server`:
    // the server on this computer ("host/port") that opens it; empty for this user's own engine.
    PinnedForService(const QString& database, bool folder, bool thisComputer, const QString& server = QString())
        : name_(database) {
        if (!thisComputer) return;
        const QString entry = folder ? folderOf(database) : database;
        const QString file = QFileInfo(database).fileName(); // check-sources: names only
        pin_ = platform::ibx::PinnedDatabase(entry);
        // Unreadable for this user: only the server sees it.
        if (!pin_.isValid() && !server.isEmpty() && (pin_.error() == EACCES || pin_.error() == EPERM)) return;
        // A missing one is said here: an engine given its name could be led to another file.
        if (!pin_.isValid() && pin_.error() == ENOENT)
            fail(QStringLiteral("データベースファイルまたはフォルダが見つかりません。\r%1").arg(platform::shownPath(entry)));
        if (!pin_.isValid() || !pin_.reachedBy(entry)) refuse(entry);
        if (server.isEmpty()) {
            if (folder) engineName_.emplace(pin_, file);
            else engineName_.emplace(pin_);
            name_ = engineName_->name();
        } else {
            given_ = pin_.safeName(platform::ibx::serverAccount(server));
            name_ = given_.isEmpty() || !folder ? given_ : joinPath(given_, file);
        }
        if (name_.isEmpty()) fail(platform::ibx::unsafeWayText(platform::shownPath(entry)));
        checked_ = entry;
    }
    const QString& name() const { return name_; }
    // The held database's permissions; -1 when nothing is held (another computer's, or missing).
    int mode() const {
        struct stat st {};
        return pin_.isValid() && ::fstat(pin_.descriptor(), &st) == 0 ? int(st.st_mode & 0777) : -1;
    }
    // The folder the database was held in (-1 when none).
    int folderDescriptor() const { return pin_.folderDescriptor(); }
    // A restore made through a name of its own: its database takes its place in the held folder.
    void placeRestored() {
        if (engineName_ && !engineName_->moveIntoFolder()) refuse(checked_);
    }
    // What the service was given still leads to the held entry (or the file a restore made): as
    // nobody else could change its way meanwhile, that is what the service worked on.
    void checkAfter() const {
        if (checked_.isEmpty()) return;
        if (engineName_ ? !engineName_->stillLeadsToPin() : !pin_.reachedPlainlyBy(given_)) refuse(checked_);
    }

private:
    [[noreturn]] static void refuse(const QString& entry) {
        fail(QStringLiteral("データベースファイルへの経路にリンクまたは別のファイルが置かれているため、処理を中止しました。\r%1")
                 .arg(platform::shownPath(entry)));
    }
    QString name_;
    QString checked_;
    QString given_;
    platform::ibx::PinnedDatabase pin_;
    std::optional<platform::ibx::PrivateEngineName> engineName_;
};

} // namespace

// ---------------------------------------------------------------------------------------------
// Through the services manager
// ---------------------------------------------------------------------------------------------

bool TDM::BackupFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                    const QString& AFile, bool ADirect) {
    const QString folder = folderOf(ADataBaseName);
    QString target = AFile;
    std::unique_ptr<BackupWorkingFile> work;
    if (!ADirect) {
        const QFileInfo base(kTemporaryBackupBase); // check-sources: names only
        target = joinPath(folder, base.completeBaseName() + QStringLiteral(".fb_"));
    }
    // The server writes straight to the target only when that is a working file of its own.
    QString written = target == AFile ? workingNameBeside(AFile) : target;
    // What this computer's engine writes straight beside the target lies on this computer, also in
    // client/server use: it is moved (or removed) here, not by the server's file operations.
    const bool writtenHere = AppType == mqatSA || (ADirect && AProtocl == 3);
    try {
        const PinnedForService database(ADataBaseName, false, AProtocl == 3 || platform::ibx::hostIsThisComputer(AServerName),
                                        serviceServer(AProtocl, AServerName));
        if (!ADirect && AppType == mqatSA) {
            work = std::make_unique<BackupWorkingFile>(folder, QFileInfo(target).fileName(), database.folderDescriptor());
            written = work->path();
        }
        ServiceDeactivator deactivate(IBBackupService1);
        setUpService(IBBackupService1, AProtocl, AServerName, databaseAccount());
        IBBackupService1.DatabaseName = database.name();
        IBBackupService1.BackupFile = written;
        IBBackupService1.Attach();
        IBBackupService1.Verbose = true;
        IBBackupService1.IgnoreLimbo = true;
        IBBackupService1.NoGarbageCollection = true;
        IBBackupService1.NonTransportable = true;
        IBBackupService1.ServiceStart();
        drain(IBBackupService1);
        database.checkAfter();
        const int held = work && work->held() ? work->file().fd.get() : -1;
        takeDatabaseMode(database.mode(), written, held);

        errno = 0;
        const bool moved = work ? work->finishInto(AFile)
                         : writtenHere ? platform::moveFinishedFile(written, AFile) // check-sources: outside data roots (the backup)
                                       : AccMoveFile(written, AFile, AppType);
        if (!moved) {
            const int cause = errno;
            fail(moveFailure(writtenSize(written, held), AFile, cause));
        }
        return true;
    } catch (const std::exception& e) {
        // A working file that did not become the backup, half-written or not, is of no use to
        // anybody (and may be what filled the disk).
        if (work) work->discard();
        else if (writtenHere) QFile::remove(written); // check-sources: outside data roots
        // Stopped because the program ends: nothing failed, and the step goes on unwinding.
        if (dynamic_cast<const platform::EndedBySignal*>(&e)) throw;
        reportError(e, QStringLiteral("TDM.BackupFDB"), kMsgBackup, true);
        return false;
    }
}

bool TDM::RestoreFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                     const QString& AFile, bool ARestoreIndex) {
    const QString folder = folderOf(ADataBaseName);
    bool result = false;
    try {
        PinnedForService database(ADataBaseName, true, AProtocl == 3 || platform::ibx::hostIsThisComputer(AServerName),
                                  serviceServer(AProtocl, AServerName));
        ServiceDeactivator deactivate(IBRestoreService1);
        setUpService(IBRestoreService1, AProtocl, AServerName, databaseAccount());
        IBRestoreService1.DatabaseName = database.name();
        IBRestoreService1.BackupFile = AFile;
        IBRestoreService1.Attach();
        IBRestoreService1.PageBuffers = 4096;
        IBRestoreService1.PageSize = 16384;
        IBRestoreService1.Verbose = true;
        IBRestoreService1.Replace = true;
        IBRestoreService1.CreateNewDB = true;
        IBRestoreService1.DeactivateIndexes = !ARestoreIndex;
        IBRestoreService1.ServiceStart();
        // A restore from a truncated backup stops asking for the next volume, and the service
        // ends without an error of its own: only a run that reached its last step is complete.
        if (!drain(IBRestoreService1).contains(QStringLiteral("finishing, closing, and going home")))
            fail(TruncatedBackupText());
        database.checkAfter();
        database.placeRestored();

        result = true;
        if (ADataBaseName.contains(DataFile, Qt::CaseSensitive)) {
            QString host = AServerName;
            if (AppType != mqatSA && AProtocl == 3 && AServerName.isEmpty()) host = kLoopback;
            if (!fnAccDatConnected(host, folder, false)) result = false;
            else DeleteOpInf();
        }
    } catch (const platform::EndedBySignal&) {
        fnAccDatDisConnected(ADataBaseName, false, false, false);
        throw;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.RestoreFDB"), kMsgRestore, true);
        result = false;
    }
    fnAccDatDisConnected(ADataBaseName, false, false, false);
    return result;
}

// ---------------------------------------------------------------------------------------------
// Through the command-line tool
// ---------------------------------------------------------------------------------------------

bool TDM::BackupFDB_GBak(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                         const QString& AFile, bool ADirect) {
    Q_UNUSED(AProtocl);
    if (AServerName == kLoopback) return BackupFDB(3, AServerName, ADataBaseName, AFile, ADirect);

    const ToolLog log;
    const QString logFile = log.file();
    const PinnedForService pinned(ADataBaseName, false, platform::ibx::hostIsThisComputer(AServerName),
                                  serviceServer(0, AServerName));
    const QString database =
        AServerName.isEmpty() ? pinned.name()
                              : QStringLiteral("%1/%2:%3").arg(AServerName).arg(DbPort).arg(pinned.name());
    // Beside the backup the operator chose (or a copy in the temporary folder): no data set's.
    const QString written = workingNameBeside(AFile);
    QFile::remove(written); // check-sources: outside data roots
    try {
        runBackupTool({QStringLiteral("-b"), QStringLiteral("-g"), QStringLiteral("-y"), logFile,
                       database, written},
                      logFile, kMsgBackupTool, kMsgBackupLog);
        pinned.checkAfter();
    } catch (...) {
        QFile::remove(written); // check-sources: outside data roots
        throw;
    }
    if (AServerName.isEmpty()) takeDatabaseMode(pinned.mode(), written);
    errno = 0;
    if (!platform::moveFinishedFile(written, AFile)) { // check-sources: outside data roots (the backup)
        const int cause = errno;
        const QString message = moveFailure(writtenSize(written), AFile, cause);
        QFile::remove(written); // check-sources: outside data roots
        fail(message);
    }
    return true;
}

bool TDM::RestoreFDB_GBak(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                          const QString& AFile, bool ARestoreIndex) {
    Q_UNUSED(AProtocl);
    if (AServerName == kLoopback) return RestoreFDB(3, AServerName, ADataBaseName, AFile, ARestoreIndex);

    const QString folder = folderOf(ADataBaseName);
    if (!QFileInfo(AFile).isFile()) return false; // check-sources: outside data roots (the backup)

    bool result = false;
    try {
        PinnedForService pinned(ADataBaseName, true, platform::ibx::hostIsThisComputer(AServerName),
                                serviceServer(0, AServerName));
        const QString database =
            AServerName.isEmpty() ? pinned.name()
                                  : QStringLiteral("%1/%2:%3").arg(AServerName).arg(DbPort).arg(pinned.name());
        const ToolLog log;
        const QString logFile = log.file();
        runBackupTool({QStringLiteral("-rep"), QStringLiteral("-bu"), QStringLiteral("4096"),
                       QStringLiteral("-p"), QStringLiteral("16384"),
                       QStringLiteral("-FIX_FSS_METADATA"), QStringLiteral("UTF8"),
                       QStringLiteral("-FIX_FSS_DATA"), QStringLiteral("UTF8"), QStringLiteral("-y"),
                       logFile, AFile, database},
                      logFile, kMsgRestoreTool, kMsgRestoreLog);
        pinned.checkAfter();
        pinned.placeRestored();
        result = true;
        if (ADataBaseName.contains(DataFile, Qt::CaseSensitive)) {
            if (!fnAccDatConnected(AServerName, folder, false)) result = false;
            else DeleteOpInf();
        }
    } catch (const platform::EndedBySignal&) {
        fnAccDatDisConnected(ADataBaseName, false, false, false);
        throw;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.RestoreFDB"), kMsgRestore, true);
        result = false;
    }
    fnAccDatDisConnected(ADataBaseName, false, false, false);
    return result;
}

QString TDM::TruncatedBackupText() {
    return QStringLiteral("バックアップファイルが途中で切れているため、最後まで復元できませんでした。");
}

bool TDM::BackupReadsToEnd(const QString& AFile, QString* AReason) {
    auto refuse = [&](const QString& AWhy) {
        if (AReason) *AReason = AWhy;
        return false;
    };
    if (!QFileInfo(AFile).isFile()) // check-sources: outside data roots (the backup)
        return refuse(QStringLiteral("バックアップファイルが見つかりません。\r%1").arg(AFile));
    // A check that could not run says which folder it needed and why: it knows nothing of the file.
    auto notRun = [&](const QString& AWhy) {
        return refuse(QStringLiteral("バックアップファイルの確認を実行できませんでした。\r") + AWhy);
    };
    const platform::LiveTempFolder scratch(SysDef.TEMP, QStringLiteral("gbak-")); // check-sources: outside data roots
    if (!scratch.isValid()) return notRun(workFolderFailure(SysDef.TEMP, scratch.error()));
    const QString logFile = joinPath(scratch.path(), QStringLiteral("gbak.log"));
    const QString database = joinPath(scratch.path(), QStringLiteral("check.fdb"));
    // Only the metadata is written: the rows are read to find the next record but never stored,
    // so the check costs a read of the file and an empty database, not a second restore.
    platform::ProcessRequest request;
    request.program = kBackupTool;
    request.arguments = {QStringLiteral("-c"), QStringLiteral("-m"), QStringLiteral("-v"), QStringLiteral("-y"),
                         logFile, AFile, database};
    request.environment.insert(QStringLiteral("ISC_USER"), SysDef.IBUSER);
    request.environment.insert(QStringLiteral("ISC_PASSWORD"), SysDef.PASWORD);
    const platform::ProcessResult run = platform::runProcess(request);
    if (run.status == platform::ProcessResult::Status::FailedToStart)
        return notRun(QStringLiteral("確認ツール(%1)を起動できませんでした。\r原因: %2").arg(kBackupTool, run.error));
    // The verbose log names every object restored, so its text is not searched for errors: the
    // tool's status and its last step are what count. A run that stopped early without saying
    // so has not read the file to its end either.
    const QString log = readToolLog(logFile);
    if (run.succeeded() && log.contains(QStringLiteral("finishing, closing, and going home"))) return true;

    // What the tool could not write is no fault of the file: the scratch database (or the log) in
    // the work folder, on a full disk, or refused by the system.
    int error = folderWriteError(scratch.path(), run);
    if (error == 0 && (log.contains(database) || log.contains(logFile))) error = reportedFileError(log);
    if (error != 0)
        return notRun(QStringLiteral("作業フォルダに確認用のデータベースを作成できませんでした。\r作業フォルダ: %1\r原因: %2")
                          .arg(SysDef.TEMP, writeErrorCause(error)));
    return refuse(TruncatedBackupText());
}

// ---------------------------------------------------------------------------------------------
// Server facts and validation
// ---------------------------------------------------------------------------------------------

QString TDM::InstallFDB(Integer AProtocl, const QString& AServerName) {
    try {
        ServiceDeactivator deactivate(IBServerProperties1);
        setUpService(IBServerProperties1, AProtocl, AServerName,
                     {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + DbaPassword()});
        IBServerProperties1.Attach();
        return IBServerProperties1.FetchRootDirectory();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.InstallFDB"), kMsgInstall, false);
        return QString();
    }
}

Integer TDM::ValidateFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName) {
    // The check needs the database to itself: the company connection steps aside and comes back.
    const bool wasConnected = IBDatabaseDAT.Connected();
    if (wasConnected) {
        try {
            IBDatabaseDAT.Close();
        } catch (...) {
            IBDatabaseDAT.ForceClose();
        }
    }

    Integer result = 1;
    try {
        const PinnedForService database(ADataBaseName, false, AProtocl == 3 || platform::ibx::hostIsThisComputer(AServerName),
                                        serviceServer(AProtocl, AServerName));
        ServiceDeactivator deactivate(IBValidationService1);
        setUpService(IBValidationService1, AProtocl, AServerName, databaseAccount());
        IBValidationService1.DatabaseName = database.name();
        IBValidationService1.ValidateFull = true;
        IBValidationService1.IgnoreChecksum = true;
        IBValidationService1.MendDB = false;
        IBValidationService1.Attach();
        IBValidationService1.ServiceStart();
        // Any report line means damage. The output is read to its end so that the check has
        // let go of the database before the company connection returns.
        while (!IBValidationService1.Eof()) {
            if (!IBValidationService1.GetNextLine().trimmed().isEmpty()) result = 0;
            processMessages();
        }
        database.checkAfter();
    } catch (...) {
        // A check that could not run (the database could not be opened, the service failed) has
        // not found the database sound.
        result = 0;
    }

    if (wasConnected && !IBDatabaseDAT.Connected()) {
        try {
            platform::ibx::OpenPinned(IBDatabaseDAT);
        } catch (const std::exception& e) {
            reportError(e, QStringLiteral("TDM.ValidateFDB"), kMsgDatConnect, false);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Copies of the company database file
// ---------------------------------------------------------------------------------------------

bool TDM::BackupAccFDB(const QString& ADestPath) {
    if (IBDatabaseDAT.Connected()) fnAccDatDisConnected(SysDef.IBPATHDAT, false, false, false);
    const QString source = joinPath(SysDef.IBPATHDAT, DataFile);
    const QString target = joinPath(withoutTrailingDelimiter(ADestPath), DataFile);
    // The copy routines replace the target only once their copy is complete; deleting it first
    // would lose it when the copy fails.
    return AccCopyFile(source, target, AppType);
}

bool TDM::RestoreAccFDB(const QString& ASourcePath) {
    if (IBDatabaseDAT.Connected()) fnAccDatDisConnected(SysDef.IBPATHDAT, false, false, false);
    const QString source = joinPath(withoutTrailingDelimiter(ASourcePath), DataFile);
    return AccCopyFile(source, joinPath(SysDef.IBPATHDAT, DataFile), AppType);
}
