#include "platform/files/replacing_file.h"

#include "platform/files/data_root.h"
#include "platform/progress/progress_pump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int MaxLinks = 40;


// The process's umask without changing it (umask() cannot be read without setting it, which
// races with other threads creating files).
mode_t currentUmask() {
    QFile status(QStringLiteral("/proc/self/status")); // check-sources: outside data roots
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(value & 0777);
            }
        }
    }
    return 022;
}

// The fallback's temporary names carry the writer's process id, so a later replacement can tell
// a dead writer's leftover from a file another running writer is still filling.
QByteArray namedTempPrefix(const QString& fileName) {
    return "." + QFile::encodeName(fileName).left(160) + ".ovren-" + QByteArray::number(::getpid()) + "-";
}

void removeDeadWritersLeftovers(int folderFd, const QString& fileName) {
    const QByteArray start = "." + QFile::encodeName(fileName).left(160) + ".ovren-";
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        return;
    }
    std::vector<QByteArray> stale;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(start) || !name.endsWith(".tmp"))
            continue;
        const QByteArray rest = name.mid(start.size());
        bool ok = false;
        const pid_t pid = pid_t(rest.left(rest.indexOf('-')).toLong(&ok));
        if (ok && pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH)
            stale.push_back(name);
    }
    for (const QByteArray& name : stale)
        ::unlinkat(folderFd, name.constData(), 0);
    ::closedir(dir);
}

void syncFolderFd(int folderFd) {
    const int dirFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void syncFolder(const QString& folder) {
    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // check-sources: the door (by name, for files outside every data root)
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

QString followLinkChain(const QString& path, QString* error) {
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    for (int links = 0;; ++links) {
        const QByteArray native = QFile::encodeName(current);
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) // check-sources: the door (by name, for files outside every data root)
            return current;
        if (links == MaxLinks) {
            if (error)
                *error = QStringLiteral("「%1」: %2").arg(path, fileErrorCause(ELOOP));
            return {};
        }
        std::vector<char> buffer(size_t(st.st_size > 0 ? st.st_size : 4095) + 1);
        const ssize_t n = ::readlink(native.constData(), buffer.data(), buffer.size()); // check-sources: the door (by name, for files outside every data root)
        if (n < 0 || size_t(n) >= buffer.size()) {
            if (error)
                *error = QStringLiteral("「%1」: %2").arg(path, fileErrorCause(n < 0 ? errno : ENAMETOOLONG));
            return {};
        }
        const QString target = QFile::decodeName(QByteArray(buffer.data(), n));
        current = QDir::cleanPath(QDir::isAbsolutePath(target) ? target
                                                                : QFileInfo(current).absolutePath() + '/' + target);
    }
}

ReplacingFile::ReplacingFile(const QString& path, int mode, AtLink atLink)
    : path_(path), mode_(mode), atLink_(atLink) {}

ReplacingFile::ReplacingFile(int folderFd, const QString& name, const QString& shown, int mode)
    : path_(shown), target_(shown), name_(QFile::encodeName(name)), mode_(mode), atLink_(AtLink::Refuse) {
    if (folderFd >= 0 && !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".") &&
        name != QLatin1String(".."))
        dirFd_ = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
}

ReplacingFile::~ReplacingFile() {
    discard();
    if (dirFd_ >= 0)
        ::close(dirFd_);
}

bool ReplacingFile::fail(int error, const QString& what) {
    if (error_ == 0) {
        error_ = error;
        errorText_ = QStringLiteral("「%1」を%2: %3").arg(path_, what, fileErrorCause(error));
    }
    discard();
    return false;
}

void ReplacingFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!named_.isEmpty() && dirFd_ >= 0)
        ::unlinkat(dirFd_, named_.constData(), 0);
    named_.clear();
}

bool ReplacingFile::open() {
    static const QString cannotCreate = QStringLiteral("作成できません");
    if (path_.isEmpty())
        return fail(ENOENT, cannotCreate);
    if (name_.isEmpty()) {
        // By name: the folder is looked up once here, and from then on used by its descriptor.
        QString reason;
        target_ = atLink_ == AtLink::Follow ? followLinkChain(path_, &reason) // check-sources: the door (by name, for files outside every data root)
                                            : QDir::cleanPath(QFileInfo(path_).absoluteFilePath());
        if (target_.isEmpty())
            return fail(ELOOP, cannotCreate);
        const QFileInfo info(target_); // check-sources: the door (by name, for files outside every data root)
        folder_ = info.absolutePath();
        name_ = QFile::encodeName(info.fileName());
        if (dirFd_ >= 0)
            ::close(dirFd_);
        dirFd_ = ::open(QFile::encodeName(folder_).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); // check-sources: the door (by name, for files outside every data root)
        if (dirFd_ < 0) {
            const int e = errno;
            name_.clear();
            return fail(e, cannotCreate);
        }
    } else if (dirFd_ < 0) {
        return fail(EBADF, cannotCreate);
    }

    struct stat old {};
    bool exists = ::fstatat(dirFd_, name_.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT)
        return fail(errno, cannotCreate);
    if (exists && S_ISLNK(old.st_mode) && (atLink_ == AtLink::Refuse || atLink_ == AtLink::NewOnly)) {
        error_ = ELOOP;
        errorText_ = QStringLiteral("「%1」はリンクのため、書き込みを行いませんでした。").arg(path_);
        return false;
    }
    if (exists && atLink_ == AtLink::NewOnly)
        return fail(EEXIST, cannotCreate);
    // A link to be replaced lends the new file neither its mode nor its owner.
    if (exists && S_ISLNK(old.st_mode) && atLink_ == AtLink::Replace)
        exists = false;
    if (exists && !S_ISREG(old.st_mode)) {
        error_ = S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
        errorText_ = QStringLiteral("「%1」を置き換えられません: 通常のファイルではありません。").arg(path_);
        return false;
    }

    // An unnamed file gets a name too before the rename, so a writer killed in between leaves one
    // behind whichever kind of file it wrote.
    const QString fileName = QFile::decodeName(name_);
    removeDeadWritersLeftovers(dirFd_, fileName);
    // Until its permissions are set the new file is this user's alone.
    fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail(errno, cannotCreate);
        const QByteArray prefix = namedTempPrefix(fileName);
        for (int attempt = 0; fd_ < 0 && attempt < 100; ++attempt) {
            named_ = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            fd_ = ::openat(dirFd_, named_.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd_ < 0 && errno != EEXIST)
                break;
        }
        if (fd_ < 0) {
            const int e = errno;
            named_.clear();
            return fail(e, cannotCreate);
        }
    }

    mode_t mode = mode_t(mode_ & 07777);
    if (mode_ == KeepMode)
        mode = exists ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd_, mode) != 0)
        return fail(errno, cannotCreate);
    if (exists) // the owner too, where this user may
        [[maybe_unused]] const int ignored = ::fchown(fd_, old.st_uid, old.st_gid);
    return true;
}

bool ReplacingFile::write(const char* data, qint64 size) {
    if (fd_ < 0)
        return error_ == 0 ? fail(EBADF, QStringLiteral("書き込めません")) : false;
    // An interrupted write that is retried must not leave its EINTR for the caller's next test.
    const int callerErrno = errno;
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0) {
            const int e = errno;
            if (e == EINTR)
                continue;
            return fail(e, QStringLiteral("書き込めません"));
        }
        data += n;
        size -= n;
    }
    errno = callerErrno;
    return true;
}

bool ReplacingFile::commit() {
    static const QString cannotWrite = QStringLiteral("書き込めません");
    if (fd_ < 0)
        return error_ == 0 ? fail(EBADF, cannotWrite) : false;
    if (::fsync(fd_) != 0)
        return fail(errno, cannotWrite);
    if (named_.isEmpty()) {
        // The unnamed file gets a unique name first: linkat cannot replace an existing name.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        const QByteArray prefix = namedTempPrefix(QFile::decodeName(name_));
        for (int attempt = 0; named_.isEmpty() && attempt < 100; ++attempt) {
            const QByteArray name = prefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16) + ".tmp";
            if (::linkat(AT_FDCWD, self.constData(), dirFd_, name.constData(), AT_SYMLINK_FOLLOW) == 0) // check-sources: by descriptor
                named_ = name;
            else if (errno != EEXIST)
                return fail(errno, cannotWrite);
        }
        if (named_.isEmpty())
            return fail(EEXIST, cannotWrite);
    }
    struct stat written {};
    if (::fstat(fd_, &written) != 0)
        return fail(errno, cannotWrite);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        return fail(errno, cannotWrite);
    // The rename replaces a link put at the name meanwhile as a link: nothing behind it is written.
    // A writer that refuses links exchanges the two names instead and looks at what it took out, so
    // a link put there after the check above is refused too, never silently replaced.
    if (atLink_ == AtLink::NewOnly) {
        if (::renameat2(dirFd_, named_.constData(), dirFd_, name_.constData(), RENAME_NOREPLACE) != 0)
            return fail(errno, QStringLiteral("作成できません"));
    } else if (atLink_ == AtLink::Refuse) {
        if (!exchangeRefusingLink(written))
            return false;
    } else if (::renameat(dirFd_, named_.constData(), dirFd_, name_.constData()) != 0) {
        return fail(errno, QStringLiteral("置き換えられません"));
    }
    named_.clear();
    // Make the rename itself durable; a failure here no longer endangers either version.
    syncFolderFd(dirFd_);
    return true;
}

bool ReplacingFile::exchangeRefusingLink(const struct stat& written) {
    const QString cannot = QStringLiteral("置き換えられません");
    if (::renameat2(dirFd_, named_.constData(), dirFd_, name_.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EINVAL || errno == ENOSYS) {
        // A file system without the flags: the plain rename, as before.
        if (::renameat(dirFd_, named_.constData(), dirFd_, name_.constData()) != 0)
            return fail(errno, cannot);
        return true;
    }
    if (errno != EEXIST)
        return fail(errno, cannot);
    const auto refuse = [&] {
        named_.clear();
        error_ = ELOOP;
        errorText_ = QStringLiteral("「%1」はリンクのため、書き込みを行いませんでした。").arg(path_);
        return false;
    };
    // A link already there is refused before the new file is ever put at the name: once there, even
    // for a moment, another user exchanging the name could carry it off and put it back later.
    struct stat at {};
    if (::fstatat(dirFd_, name_.constData(), &at, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(at.st_mode)) {
        ::unlinkat(dirFd_, named_.constData(), 0);
        return refuse();
    }
    if (::renameat2(dirFd_, named_.constData(), dirFd_, name_.constData(), RENAME_EXCHANGE) != 0)
        return fail(errno, cannot);
    struct stat out {};
    const bool link = ::fstatat(dirFd_, named_.constData(), &out, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(out.st_mode);
    if (!link) {
        ::unlinkat(dirFd_, named_.constData(), 0);
        return true;
    }
    // A link came out: it goes back to its name, and the new file is not kept. Only the new file
    // itself (or a link) is removed: when another user put the old file back at the name meanwhile,
    // it is that file that comes out of the exchange, and it returns to its name.
    if (::renameat2(dirFd_, named_.constData(), dirFd_, name_.constData(), RENAME_EXCHANGE) == 0) {
        struct stat back {};
        bool seen = ::fstatat(dirFd_, named_.constData(), &back, AT_SYMLINK_NOFOLLOW) == 0;
        const auto isWritten = [&] { return back.st_dev == written.st_dev && back.st_ino == written.st_ino; };
        if (seen && !isWritten() && S_ISREG(back.st_mode))
            seen = ::renameat2(dirFd_, named_.constData(), dirFd_, name_.constData(), RENAME_EXCHANGE) == 0 &&
                   ::fstatat(dirFd_, named_.constData(), &back, AT_SYMLINK_NOFOLLOW) == 0;
        if (seen && (isWritten() || S_ISLNK(back.st_mode)))
            ::unlinkat(dirFd_, named_.constData(), 0);
    }
    return refuse();
}

bool replaceFileContents(const QString& path, const QByteArray& data, QString* error, int mode) {
    ReplacingFile file(path, mode); // check-sources: the door (by name, for files outside every data root)
    if (file.open() && file.write(data) && file.commit())
        return true;
    // The operator's text: the open refuses anything but a regular file with EINVAL.
    if (error)
        *error = QStringLiteral("ファイル %1 を保存できません。%2")
                     .arg(path, file.error() == EINVAL ? QStringLiteral("通常のファイルではありません。")
                                                       : fileErrorCause(file.error() != 0 ? file.error() : EIO));
    return false;
}

void sendTowardsDisk(int fd, off_t from, off_t to, bool wait) {
    if (fd < 0 || to <= from)
        return;
    const unsigned flags =
        wait ? SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER : SYNC_FILE_RANGE_WRITE;
    const int callerErrno = errno;
    [[maybe_unused]] const int ignored = ::sync_file_range(fd, from, to - from, flags);
    errno = callerErrno;
}

bool copyFileReplacing(const QString& from, const QString& to, QString* error) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); // check-sources: the door (by name, for files outside every data root)
    struct stat st {};
    if (in < 0 || ::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int e = in < 0 ? errno : EINVAL;
        if (in >= 0)
            ::close(in);
        if (error)
            *error = QStringLiteral("「%1」を読み込めません: %2")
                         .arg(from, e == EINVAL ? QStringLiteral("通常のファイルではありません。") : fileErrorCause(e));
        return false;
    }
    // A copy stopped at a progress point (the program ends) leaves no descriptor open; the
    // half-made copy goes with `out`.
    struct Source {
        int fd;
        ~Source() { ::close(fd); }
    } source{in};
    ReplacingFile out(to, int(st.st_mode & 07777)); // check-sources: the door (by name, for files outside every data root)
    if (!out.open()) {
        if (error)
            *error = out.errorString();
        return false;
    }
    return copyDescriptorReplacing(in, out, from, error);
}

bool copyDescriptorReplacing(int in, ReplacingFile& out, const QString& from, QString* error) {
    bool ok = out.handle() >= 0;
    std::vector<char> buffer;
    // A long copy on the user-interface thread lets a progress window paint between its steps,
    // and sends what it wrote to the disk as it goes, so that the flush before the rename is short
    // too (a window that shows the copy waits for nothing it cannot see). Each chunk is started
    // towards the disk once written, and the one before it waited for: the disk writes while the
    // next chunk is copied, and no more than two chunks wait in memory for it.
    constexpr off_t Chunk = off_t(32) << 20;
    constexpr off_t Step = off_t(4) << 20;
    off_t written = 0, started = 0, reached = 0;
    // The kernel copies a chunk at a time without passing it through this process, as cp does;
    // where it cannot (another file system, a file it does not copy so) or a step fails, reads and
    // writes go on from where it stopped, and name the side that failed.
    bool inKernel = true;
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    while (ok) {
        progressPoint();
        ssize_t n = 0;
        if (inKernel) {
            // A step of at most Step, so that the progress window paints between steps.
            n = ::copy_file_range(in, nullptr, out.handle(), nullptr,
                                  size_t(std::min(Step, Chunk - (written - started))), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                inKernel = false;
                continue;
            }
        } else {
            if (buffer.empty())
                buffer.resize(std::size_t(1) << 20);
            n = ::read(in, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                const int e = errno;
                if (error)
                    *error = QStringLiteral("「%1」を読み込めません: %2").arg(from, fileErrorCause(e));
                out.discard();
                errno = e;
                return false;
            }
            if (n > 0)
                ok = out.write(buffer.data(), n);
        }
        if (n == 0)
            break;
        written += n;
        if (ok && written - started >= Chunk) {
            sendTowardsDisk(out.handle(), started, written, false);
            sendTowardsDisk(out.handle(), reached, started, true);
            reached = started;
            started = written;
        }
    }
    progressPoint();
    if (ok && out.commit())
        return true;
    if (error)
        *error = out.errorString();
    errno = out.error() != 0 ? out.error() : EIO;
    return false;
}

bool moveFinishedFile(const QString& from, const QString& to) {
    const int fd = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); // check-sources: the door (by name, for files outside every data root)
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        return false;
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) { // check-sources: the door (by name, for files outside every data root)
        syncFolder(QFileInfo(to).absolutePath());
        return true;
    }
    if (errno != EXDEV || !copyFileReplacing(from, to)) // check-sources: the door (by name, for files outside every data root)
        return false;
    QFile::remove(from); // check-sources: the door (by name, for files outside every data root)
    return true;
}

int createPrivateTempFile(const QString& folder, const QString& prefix, const QString& suffix, QString* path,
                          QString* error) {
    QByteArray pattern = QFile::encodeName(folder + '/' + prefix) + "XXXXXX" + QFile::encodeName(suffix);
    // mkostemps creates with O_EXCL (never through a planted link) and mode 0600.
    const int fd = ::mkostemps(pattern.data(), int(QFile::encodeName(suffix).size()), O_CLOEXEC); // check-sources: the door (by name, for files outside every data root)
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("「%1」に一時ファイルを作成できません: %2").arg(folder, fileErrorCause(errno));
        return -1;
    }
    if (path)
        *path = QFile::decodeName(pattern);
    return fd;
}

QString createPrivateTempFolder(const QString& parent, const QString& prefix, QString* error) {
    QByteArray pattern = QFile::encodeName(parent + '/' + prefix) + "XXXXXX";
    if (!::mkdtemp(pattern.data())) { // check-sources: the door (by name, for files outside every data root)
        const int cause = errno;
        if (error)
            *error = QStringLiteral("「%1」に一時フォルダを作成できません: %2").arg(parent, fileErrorCause(cause));
        errno = cause;
        return {};
    }
    return QFile::decodeName(pattern);
}

bool removeTreeNoFollow(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return errno == ENOENT; // check-sources: the door (by name, for files outside every data root)
    if (!S_ISDIR(st.st_mode)) return ::unlink(native.constData()) == 0;
    bool ok = true;
    const QDir dir(path); // check-sources: the door (by name, for files outside every data root)
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        ok = removeTreeNoFollow(dir.filePath(name)) && ok; // check-sources: the door (by name, for files outside every data root)
    return ::rmdir(native.constData()) == 0 && ok;
}

namespace {
const QString kLiveLockSuffix = QStringLiteral(".lock");
} // namespace

struct LiveTempFolder::Lock {
    explicit Lock(const QString& path) : file(path) {}
    QLockFile file; // check-sources: the door (by name, for files outside every data root)
};

LiveTempFolder::LiveTempFolder(const QString& parent, const QString& prefix) {
    sweepDeadTempFolders(parent, prefix); // check-sources: the door (by name, for files outside every data root)
    const QString folder = createPrivateTempFolder(parent, prefix); // check-sources: the door (by name, for files outside every data root)
    if (folder.isEmpty()) {
        error_ = errno;
        return;
    }
    // The lock comes after the folder: a folder seen without its lock is never swept, so a
    // sweeper cannot take one that is still being made.
    auto* lock = new Lock(folder + kLiveLockSuffix);
    if (!lock->file.tryLock(0)) {
        error_ = lock->file.error() == QLockFile::PermissionError ? EACCES : EIO;
        delete lock;
        ::rmdir(QFile::encodeName(folder).constData()); // check-sources: the door (by name, for files outside every data root)
        return;
    }
    lock_ = lock;
    path_ = folder;
}

LiveTempFolder::~LiveTempFolder() {
    if (!path_.isEmpty()) removeTreeNoFollow(path_); // check-sources: the door (by name, for files outside every data root)
    delete lock_; // unlocks and removes the lock file, once the folder has gone
}

void sweepDeadTempFolders(const QString& parent, const QString& prefix) {
    if (parent.isEmpty()) return;
    const QDir dir(parent); // check-sources: the door (by name, for files outside every data root)
    for (const QString& name :
         dir.entryList({prefix + QLatin1Char('*') + kLiveLockSuffix}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QString lockPath = dir.filePath(name);
        QLockFile lock(lockPath); // check-sources: the door (by name, for files outside every data root)
        // A live run holds its lock; a killed one's lock names a process that is gone.
        if (!lock.tryLock(0)) continue;
        removeTreeNoFollow(lockPath.left(lockPath.size() - kLiveLockSuffix.size())); // check-sources: the door (by name, for files outside every data root)
        lock.unlock();
    }
}

QString fileErrorCause(int error) {
    switch (error) {
    case ENOSPC:
        return QStringLiteral("ディスクの空き容量が足りません。");
    case EDQUOT:
        return QStringLiteral("ディスク使用量の上限に達しました。");
    case EFBIG:
        return QStringLiteral("ファイルサイズの上限を超えます。");
    case EIO:
        return QStringLiteral("入出力エラーが発生しました。");
    case EACCES:
    case EPERM:
        return QStringLiteral("アクセスが許可されていません。");
    case EROFS:
        return QStringLiteral("読み取り専用の場所です。");
    case ENOENT:
        return QStringLiteral("ファイルまたはフォルダが見つかりません。");
    case ENOTDIR:
        return QStringLiteral("パスの途中にフォルダでないものがあります。");
    case EISDIR:
        return QStringLiteral("フォルダが指定されています。");
    case ENAMETOOLONG:
        return QStringLiteral("パスが長すぎます。");
    case ELOOP:
        return QStringLiteral("リンクが循環しているか、深すぎます。");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("開いているファイルが多すぎます。");
    case EXDEV:
        return QStringLiteral("別のドライブ（ファイルシステム）の間では移動できません。");
    case ESTALE:
        return QStringLiteral("ネットワーク上のファイルの参照が無効になりました。");
    case EBUSY:
        return QStringLiteral("ファイルまたはフォルダが使用中です。");
    case EEXIST:
        return QStringLiteral("同じ名前のファイルまたはフォルダがすでにあります。");
    case ENOTEMPTY:
        return QStringLiteral("フォルダが空ではありません。");
    case ETXTBSY:
        return QStringLiteral("ファイルが実行中のため変更できません。");
    case EINVAL:
        return QStringLiteral("この操作はこのファイルにはできません。");
    case EBADF:
        return QStringLiteral("ファイルが開かれていません。");
    case ENOMEM:
        return QStringLiteral("メモリが足りません。");
    case EAGAIN:
        return QStringLiteral("ファイルが一時的に使えません。");
    case ENXIO:
    case ENODEV:
        return QStringLiteral("装置が見つかりません。");
    case ETIMEDOUT:
        return QStringLiteral("時間内に応答がありません。");
    case EOVERFLOW:
        return QStringLiteral("ファイルが大きすぎます。");
    default:
        // Names the code the system gives; its text (English under most locales) is not shown.
        return QStringLiteral("ファイル操作でエラーが発生しました（システムエラー番号 %1）。").arg(error);
    }
}

QString fileDeviceErrorCause(const QFileDevice& file) {
    const int e = errno;
    if (e != 0)
        return fileErrorCause(e);
    switch (file.error()) {
    case QFileDevice::OpenError:
        return QStringLiteral("ファイルを開けません。");
    case QFileDevice::ReadError:
        return QStringLiteral("ファイルを読み込めません。");
    case QFileDevice::WriteError:
    case QFileDevice::ResizeError:
        return QStringLiteral("ファイルに書き込めません。");
    case QFileDevice::PermissionsError:
        return fileErrorCause(EACCES);
    default:
        return QStringLiteral("ファイルを操作できません。");
    }
}


bool isPrivateFolderOfUser(const QString& path) {
    struct stat st {};
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && // check-sources: the door (by name, for files outside every data root)
           st.st_uid == ::geteuid() && (st.st_mode & 022) == 0;
}

} // namespace platform
