/*
 * Works on files and folders through held folder descriptors, taking names relative to them and
 * refusing absolute names, ".." and links below them. A relative name is split into parts and then
 * opened beneath the descriptor, in one openat2 call or one name at a time. Operations on a single
 * entry first open the folder above it as a door of its own and then apply an *at call to the last
 * name. Failures leave their cause in errno and usually in the door's error_, with a text for the
 * operator on request. A mutex-guarded, counted map of enrolled roots turns full paths into such
 * doors, the longest matching root winning.
 */
#include "platform/files/data_root.h"

#include "platform/files/replacing_file.h"
#include "platform/files/root_walk.h"

#include <QDir>
#include <QMap>
#include <QMutex>
#include <QFile>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include <dirent.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

// Shared by all threads, hence atomic. Once the kernel answers ENOSYS to openat2 this stays true,
// so later calls go straight to walkBeneath.
std::atomic<bool> walkOnly{false};

// The parts of a relative name; false (EXDEV) for an absolute name or a "..", which could only
// lead out of the door.
bool splitRelative(const QString& relative, QStringList* parts) {
    QString r = relative;
    // Backslashes are separators here, so "a\..\b" meets the ".." test below just as "a/../b"
    // does.
    r.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (r.startsWith(QLatin1Char('/'))) {
        errno = EXDEV;
        return false;
    }
    // On a refusal `parts` may already hold the names before the "..": "a/../b" returns false with
    // "a" in it. Callers have to look at the result first.
    parts->clear();
    for (const QString& part : r.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            errno = EXDEV;
            return false;
        }
        // Empty parts and "." vanish: "./a//b/" gives a and b, while "" and "." give an empty
        // list, which stands for the door's own folder.
        if (part != QLatin1String(".")) *parts << part;
    }
    return true;
}

// Overwrites errno when fstatat fails, so a caller that still needs its own errno must have saved
// it.
bool isLinkAt(int dirFd, const QByteArray& name) {
    struct stat st {};
    return ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// One name in `dirFd`, never through a link at it.
int openOneNoFollow(int dirFd, const QByteArray& name, int flags, mode_t mode) {
    const int fd = ::openat(dirFd, name.constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int e = errno;
        // With O_DIRECTORY the kernel may report a link as ENOTDIR. Asking again whether the entry
        // is a link turns that into ELOOP, so the operator reads about a link and not about a
        // wrong file type.
        errno = (e == ENOTDIR || e == ELOOP) && isLinkAt(dirFd, name) ? ELOOP : e;
        return -1;
    }
    if (flags & O_PATH) { // O_PATH | O_NOFOLLOW opens the link itself
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISLNK(st.st_mode)) {
            ::close(fd);
            errno = ELOOP;
            return -1;
        }
    }
    return fd;
}

// Opens the folders above the last name one after the other, then the last name with the caller's
// flags: for a, b, c it opens a and b as folders and c as asked. `parts` must not be empty,
// because parts.last() is used.
int walkBeneath(int dirFd, const QStringList& parts, int flags, mode_t mode) {
    // A duplicate, because the loop closes each folder once the next one is open and the caller's
    // descriptor must stay open.
    int current = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    for (int i = 0; current >= 0 && i < parts.size() - 1; ++i) {
        const int next = openOneNoFollow(current, QFile::encodeName(parts[i]), O_PATH | O_DIRECTORY, 0);
        // close() may change errno, so the cause of a failed step is put back after it.
        const int e = errno;
        ::close(current);
        current = next;
        errno = e;
    }
    if (current < 0) return -1;
    const int fd = openOneNoFollow(current, QFile::encodeName(parts.last()), flags, mode);
    const int e = errno;
    ::close(current);
    errno = e;
    return fd;
}

// The common way from a relative name to a descriptor. The caller owns the result; -1 comes with
// errno, EXDEV for a name that splitRelative refuses.
int resolveBeneath(int dirFd, const QString& relative, int flags, mode_t mode) {
    if (dirFd < 0) {
        errno = EBADF;
        return -1;
    }
    QStringList parts;
    if (!splitRelative(relative, &parts)) return -1;
    if (parts.isEmpty()) {
        // The door's own folder: "." from its descriptor follows nothing.
        return ::openat(dirFd, ".", (flags & ~O_NOFOLLOW) | O_CLOEXEC, mode);
    }
    if (!walkOnly.load()) {
        open_how how {};
        // O_NOFOLLOW has to go: together with O_PATH it would make openat2 hand out a descriptor
        // of a link at the last name instead of refusing it. RESOLVE_NO_SYMLINKS refuses links in
        // every position.
        how.flags = quint64((flags & ~O_NOFOLLOW) | O_CLOEXEC);
        // openat2 fails with EINVAL when a mode is given without O_CREAT or O_TMPFILE. O_TMPFILE
        // contains the O_DIRECTORY bit, so the whole mask is compared; a plain folder open would
        // otherwise match.
        how.mode = ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) ? mode : 0;
        how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
        const QByteArray path = QFile::encodeName(parts.join(QLatin1Char('/')));
        const long fd = ::syscall(SYS_openat2, dirFd, path.constData(), &how, sizeof how);
        // Any error but ENOSYS is the real answer for this name and must not lead to a second try
        // by walking.
        if (fd >= 0 || errno != ENOSYS) return int(fd);
        walkOnly.store(true); // the kernel lacks it: walk from now on
    }
    return walkBeneath(dirFd, parts, flags, mode);
}

// A root's folder reached from "/" (walkFromRoot): a link on the way only where nobody but root and
// this user can change it; -1 with errno (ENOTDIR for anything but a folder).
int openRootFolder(const QByteArray& name) {
    const int fd = walkFromRoot(name, WayCheck::Links);
    struct stat st {};
    if (fd < 0) return -1;
    // Remembers whether fstat itself failed, so that its errno is reported in that case and
    // ENOTDIR for an entry that is no folder.
    const bool looked = ::fstat(fd, &st) == 0;
    if (!looked || !S_ISDIR(st.st_mode)) {
        const int e = looked ? ENOTDIR : errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

// An empty string stands for the folder itself, so no slash is added for it. "" and "a" give "a";
// "/a" would be refused by splitRelative as absolute.
QString joinRelative(const QString& a, const QString& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return a + QLatin1Char('/') + b;
}

// Removes `name` in `dirFd` with everything below it, never through a link.
bool removeAt(int dirFd, const QByteArray& name) {
    struct stat st {};
    // An entry that is already gone counts as removed, also further below, so a second process
    // deleting the same tree causes no failure.
    if (::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (S_ISDIR(st.st_mode)) {
        const int folder = ::openat(dirFd, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder >= 0) {
            // From here on the stream owns `folder`, and closedir closes it; only when fdopendir
            // fails is it closed by hand.
            DIR* dir = ::fdopendir(folder);
            if (!dir) {
                ::close(folder);
                return false;
            }
            bool ok = true;
            // The names are gathered before anything is deleted, because deleting entries while
            // readdir runs leaves open which ones it still returns.
            std::vector<QByteArray> names;
            while (const dirent* entry = ::readdir(dir)) {
                const QByteArray n(entry->d_name);
                if (n != "." && n != "..") names.push_back(n);
            }
            // removeAt stands before "&& ok", so one entry that cannot be removed does not keep
            // its siblings from being tried.
            for (const QByteArray& n : names) ok = removeAt(::dirfd(dir), n) && ok;
            ::closedir(dir);
            if (::unlinkat(dirFd, name.constData(), AT_REMOVEDIR) == 0) return ok;
            return errno == ENOENT && ok;
        }
        // Exchanged for a link or a file since: that entry itself goes.
        if (errno != ELOOP && errno != ENOTDIR) return false;
    }
    // Without AT_REMOVEDIR this removes a file or the link itself, never what a link points to.
    return ::unlinkat(dirFd, name.constData(), 0) == 0 || errno == ENOENT;
}

} // namespace

QString linkRefusal(const QString& path) {
    return QStringLiteral("「%1」の途中にリンクがあるか、データフォルダの外を指しているため、処理を行いませんでした。").arg(path);
}

// ELOOP and EXDEV share one sentence, which leaves `what` out. EINVAL is the code openRead and
// pinFile give for anything but a regular file.
QString doorErrorText(int error, const QString& path, const QString& what) {
    if (error == ELOOP || error == EXDEV) return linkRefusal(path);
    if (error == EINVAL) return QStringLiteral("「%1」を%2: 通常のファイルではありません。").arg(path, what);
    return QStringLiteral("「%1」を%2: %3").arg(path, what, fileErrorCause(error));
}

QString shownPath(const QString& path) {
    bool isProc = false;
    // Without a third argument ofProcPath also opens the names below the descriptor, so the name
    // covers the full path. It is filled in even when that open fails; a path of any other form
    // comes back unchanged.
    const DataRoot held = DataRoot::ofProcPath(path, &isProc); // check-sources: by descriptor
    return isProc && !held.name().isEmpty() ? held.name() : path;
}

QByteArray kernelName(int fd) {
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer); // check-sources: by descriptor
    // A result that fills the buffer may be cut off and counts as unknown. Descriptors without a
    // path, such as a pipe, have a target that does not start with "/" and give an empty name too.
    if (n <= 0 || n >= ssize_t(sizeof buffer) || buffer[0] != '/') return QByteArray();
    return QByteArray(buffer, int(n));
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
}

// Closes the old descriptor first, so `fd` must not be the one already held: it would be kept as a
// closed number.
void UniqueFd::reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
}

// Lets code that takes a path open the pinned file through its descriptor. The path works only
// while that descriptor is open, so the PinnedFile must outlive its use.
QString PinnedFile::procPath() const {
    return fd.isValid() ? QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd.get()) : QString();
}

DataRoot::DataRoot(const QString& root, bool create) : name_(QDir::cleanPath(root)) {
    // "/" is refused as a root because every absolute path would then lie beneath the door.
    if (root.isEmpty() || name_ == QLatin1String("/")) {
        error_ = EXDEV;
        return;
    }
    const QByteArray native = QFile::encodeName(name_);
    int fd = openRootFolder(native);
    if (fd < 0 && errno == ENOENT && create) {
        // Only the root's own folder is made, in the folder above it as the walk finds it.
        const qsizetype slash = native.lastIndexOf('/');
        // The folder above is "." for "data", "/" for "/data" and "/srv" for "/srv/data". It must
        // exist already.
        const UniqueFd above(walkFromRoot(slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : native.left(slash),
                                          WayCheck::Links));
        // EEXIST is accepted because somebody else may have made the folder since the first try;
        // the open that follows decides whether it really is a folder.
        if (!above.isValid() || (::mkdirat(above.get(), native.mid(slash + 1).constData(), 0777) != 0 && errno != EEXIST)) {
            error_ = errno;
            return;
        }
        fd = openRootFolder(native);
    }
    if (fd < 0) {
        error_ = errno;
        return;
    }
    fd_.reset(fd);
}

QString DataRoot::procPath() const {
    return fd_.isValid() ? QStringLiteral("/proc/%1/fd/%2").arg(::getpid()).arg(fd_.get()) : QString();
}

// Returns false in every case, so callers can write "return fail(...)". A later success does not
// clear error_, which therefore means something only right after a failure.
bool DataRoot::fail(int error, const QString& relative, const QString& what, QString* text) const {
    error_ = error;
    if (text) *text = doorErrorText(error, shown(relative), what);
    // Set last, because building the text may change errno and callers read it after the return.
    errno = error;
    return false;
}

// Turns a full path into a name relative to this door by comparing text alone, with nothing looked
// up on disk. `relative` stays untouched on a refusal.
bool DataRoot::relativeOf(const QString& path, QString* relative) const {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    if (name_.isEmpty() || name_ == QLatin1String("/")) {
        errno = EXDEV;
        return false;
    }
    if (p == name_) {
        relative->clear();
        return true;
    }
    QStringList parts;
    // The added slash keeps "/data2" from counting as below "/data". A "." part is refused here
    // although splitRelative would drop it: "/data/a/./b" gives EXDEV, while "/data/a//b" gives
    // "a/b".
    if (!p.startsWith(name_ + QLatin1Char('/')) || !splitRelative(p.mid(name_.size() + 1), &parts) ||
        p.mid(name_.size() + 1).split(QLatin1Char('/')).contains(QStringLiteral("."))) {
        errno = EXDEV;
        return false;
    }
    *relative = parts.join(QLatin1Char('/'));
    return true;
}

QString DataRoot::shown(const QString& relative) const {
    QStringList parts;
    // A name that splitRelative refuses is shown as it was given, without the root before it,
    // since it names nothing below the root.
    if (relative.isEmpty() || !splitRelative(relative, &parts)) return relative.isEmpty() ? name_ : relative;
    return parts.isEmpty() ? name_ : name_ + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Opens a folder below as a door of its own. A failure also returns a door: invalid, with error_
// set and a name for messages.
DataRoot DataRoot::sub(const QString& relative, bool create) const {
    if (create && !makeFolder(relative, true)) {
        DataRoot failed;
        failed.error_ = errno;
        failed.name_ = shown(relative);
        return failed;
    }
    // O_PATH asks for no read permission on the folder itself. Such a descriptor serves as a
    // starting point for *at calls but cannot be read or synced, so list() and sync() open the
    // folder anew.
    const int fd = resolveBeneath(fd_.get(), relative, O_PATH | O_DIRECTORY, 0);
    DataRoot door(UniqueFd(fd), shown(relative));
    if (fd < 0) {
        door.error_ = errno;
        return door;
    }
    QStringList parts;
    splitRelative(relative, &parts);
    // Doors below one another share a single Top, taken from the first door that sub() was called
    // on. It holds its own duplicate of the descriptor, so a door below stays usable after the
    // first one is destroyed.
    door.top_ = top_ ? top_ : std::make_shared<const Top>(Top{UniqueFd(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0)), byName_});
    // Grows with each step: sub("a") and then sub("b/c") gives "a/b/c", which stillInPlace() walks
    // again from the top.
    door.fromTop_ = joinRelative(fromTop_, parts.join(QLatin1Char('/')));
    return door;
}

namespace {
// Device and inode together identify a folder, whatever name led to it. A negative descriptor or a
// failed fstat counts as different.
bool sameFolder(int a, int b) {
    struct stat sa {}, sb {};
    return a >= 0 && b >= 0 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
} // namespace

// Tells whether the names used to get here still lead to the folders held open. A rename or an
// exchanged folder leaves the descriptors working, so only walking again and comparing shows it.
bool DataRoot::stillInPlace() const {
    if (!isValid() || topFd() < 0) return false;
    const QString topName = top_ ? top_->byName : byName_;
    // With a name recorded, the top is reached again from "/" and compared; without one the held
    // top is taken as it is.
    if (!topName.isEmpty()) {
        const UniqueFd again(openRootFolder(QFile::encodeName(topName)));
        if (!sameFolder(again.get(), topFd())) return false;
    }
    if (!top_) return true;
    const UniqueFd again(resolveBeneath(top_->fd.get(), fromTop_, O_PATH | O_DIRECTORY, 0));
    return sameFolder(again.get(), fd_.get());
}

bool DataRoot::insideTop() const {
    struct stat top {};
    if (!isValid() || ::fstat(topFd(), &top) != 0) return false;
    // Up from the folder itself through "..", as the kernel links it now: neither a link put on the
    // way nor the top renamed meanwhile changes the answer; a folder moved out never meets it.
    UniqueFd at(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    // The depth limit ends the climb even if folders are moved around while it runs; reaching it
    // counts as not inside.
    for (int depth = 0; at.isValid() && depth < 4096; ++depth) {
        struct stat here {}, above {};
        if (::fstat(at.get(), &here) != 0) return false;
        if (here.st_dev == top.st_dev && here.st_ino == top.st_ino) return true;
        // The argument is evaluated before reset() closes the old descriptor, so openat still
        // starts from an open folder.
        at.reset(::openat(at.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        // The top of the file system is its own "..".
        if (at.isValid() && (::fstat(at.get(), &above) != 0 || (above.st_dev == here.st_dev && above.st_ino == here.st_ino)))
            return false;
    }
    return false;
}

// True when the entry `name` is the very folder `other` holds open. A link to that folder does not
// count, as the link itself is looked at. `name` must be a single entry name, because it is not
// split here.
bool DataRoot::holds(const QString& name, const DataRoot& other) const {
    struct stat entry {}, held {};
    return isValid() && other.isValid() &&
           ::fstatat(fd_.get(), QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(other.fd(), &held) == 0 && S_ISDIR(entry.st_mode) && entry.st_dev == held.st_dev &&
           entry.st_ino == held.st_ino;
}

int DataRoot::openBeneath(const QString& relative, int flags, mode_t mode) const {
    const int fd = resolveBeneath(fd_.get(), relative, flags, mode);
    if (fd < 0) error_ = errno;
    return fd;
}

// Gives the door of the folder above and puts the last name in `lastName`: "a/b/c" gives a door on
// "a/b" and "c". A name for the door's own folder fails with EINVAL, which keeps removeTree("")
// from removing the root.
DataRoot DataRoot::parentOf(const QString& relative, QString* lastName) const {
    QStringList parts;
    const bool split = splitRelative(relative, &parts);
    if (!split || parts.isEmpty()) {
        DataRoot failed;
        failed.error_ = split ? EINVAL : EXDEV;
        failed.name_ = shown(relative);
        errno = failed.error_;
        return failed;
    }
    *lastName = parts.takeLast();
    return sub(parts.join(QLatin1Char('/')));
}

// Describes a link itself rather than its target. An empty name is answered from the held
// descriptor, since it has no folder above to ask.
bool DataRoot::stat(const QString& relative, struct stat* st) const {
    QString last;
    QStringList parts;
    if (!splitRelative(relative, &parts)) return fail(errno, relative, QString(), nullptr);
    if (parts.isEmpty()) return ::fstat(fd_.get(), st) == 0 || fail(errno, relative, QString(), nullptr);
    const DataRoot parent = parentOf(relative, &last);
    if (!parent.isValid()) return fail(parent.error(), relative, QString(), nullptr);
    if (::fstatat(parent.fd(), QFile::encodeName(last).constData(), st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(errno, relative, QString(), nullptr);
    return true;
}

// A link counts as existing even if its target is missing. False also covers errors such as a
// denied access, so it does not prove that the name is free.
bool DataRoot::exists(const QString& relative) const {
    struct stat st {};
    return stat(relative, &st); // check-sources: the door (its own stat)
}

bool DataRoot::isFolder(const QString& relative) const {
    struct stat st {};
    return stat(relative, &st) && S_ISDIR(st.st_mode); // check-sources: the door (its own stat)
}

bool DataRoot::isFile(const QString& relative) const {
    struct stat st {};
    return stat(relative, &st) && S_ISREG(st.st_mode); // check-sources: the door (its own stat)
}

bool DataRoot::list(const QString& relative, QList<Entry>* entries, QString* error) const {
    static const QString what = QStringLiteral("読み込めません");
    entries->clear();
    // Opened for reading because readdir does not work on an O_PATH descriptor. The entries come
    // in the order of the file system, unsorted, with hidden names included.
    const int fd = resolveBeneath(fd_.get(), relative, O_RDONLY | O_DIRECTORY, 0);
    if (fd < 0) return fail(errno, relative, what, error);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return fail(e, relative, what, error);
    }
    while (const dirent* d = ::readdir(dir)) {
        const QByteArray n(d->d_name);
        if (n == "." || n == "..") continue;
        Entry entry;
        entry.name = QFile::decodeName(n);
        unsigned char type = d->d_type;
        // Some file systems do not fill in d_type; the entry is then looked at itself, still
        // without following a link. If that fails too, it is listed as Kind::Other.
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), n.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        entry.kind = type == DT_DIR ? Kind::Folder : type == DT_REG ? Kind::File : type == DT_LNK ? Kind::Link : Kind::Other;
        entries->append(entry);
    }
    ::closedir(dir);
    return true;
}

int DataRoot::openRead(const QString& relative) const {
    // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO, which the check
    // for a regular file then refuses.
    const int fd = resolveBeneath(fd_.get(), relative, O_RDONLY | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        error_ = errno;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // close() may have changed errno, so both places get the code that doorErrorText words as
        // "not a regular file".
        error_ = errno = EINVAL;
        return -1;
    }
    return fd;
}

bool DataRoot::readAll(const QString& relative, QByteArray* data, QString* error, qint64 limit) const {
    static const QString what = QStringLiteral("読み込めません");
    data->clear();
    const UniqueFd fd(openRead(relative));
    if (!fd.isValid()) return fail(errno, relative, what, error);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno, relative, what, error);
        if (n == 0) return true;
        // Checked before appending, so `data` never grows past the limit: with a limit of 100, a
        // file of 100 bytes is read and one of 101 gives EFBIG. After a failure `data` may hold
        // the part read so far.
        if (data->size() + n > limit) return fail(EFBIG, relative, what, error);
        data->append(buffer, int(n));
    }
}

bool DataRoot::writeFile(const QString& relative, const QByteArray& data, QString* error, int mode) const {
    static const QString what = QStringLiteral("書き込めません");
    QString last;
    const DataRoot parent = parentOf(relative, &last);
    if (!parent.isValid()) return fail(parent.error(), relative, what, error);
    ReplacingFile file(parent.fd(), last, shown(relative), mode);
    if (file.open() && file.write(data) && file.commit()) return true;
    // EIO stands in when the file reports no cause, so a failed write never ends with error 0.
    return fail(file.error() != 0 ? file.error() : EIO, relative, what, error);
}

bool DataRoot::makeFolder(const QString& relative, bool parents, QString* error) const {
    static const QString what = QStringLiteral("作成できません");
    QStringList parts;
    if (!splitRelative(relative, &parts)) return fail(errno, relative, what, error);
    // The door's own folder exists already: fine when parents are wanted, EEXIST when exactly this
    // folder was to be made.
    if (parts.isEmpty()) return parents || fail(EEXIST, relative, what, error);
    UniqueFd current(::fcntl(fd_.get(), F_DUPFD_CLOEXEC, 0));
    if (!current.isValid()) return fail(errno, relative, what, error);
    for (int i = 0; i < parts.size(); ++i) {
        const QByteArray name = QFile::encodeName(parts[i]);
        const bool last = i == parts.size() - 1;
        // With `parents` every level is tried and an existing one accepted. Without it only the
        // last name is made, and finding it there is a failure: makeFolder("a/b", false) needs "a"
        // to exist and "b" to be absent.
        if ((parents || last) && ::mkdirat(current.get(), name.constData(), 0777) != 0 &&
            (errno != EEXIST || (last && !parents)))
            return fail(errno, relative, what, error);
        // The last name is not opened here, so with `parents` an EEXIST says nothing about its
        // type; sub() finds that out when it opens the name as a folder.
        if (last) return true;
        // Each level is opened without following a link before the next is made in it, so mkdirat
        // cannot create a folder behind one.
        const int next = openOneNoFollow(current.get(), name, O_PATH | O_DIRECTORY, 0);
        if (next < 0) return fail(errno, relative, what, error);
        current.reset(next);
    }
    return true;
}

bool DataRoot::rename(const QString& from, const QString& to, bool replace, QString* error) const {
    static const QString what = QStringLiteral("移動できません");
    QString a, b;
    const DataRoot pa = parentOf(from, &a);
    if (!pa.isValid()) return fail(pa.error(), from, what, error);
    const DataRoot pb = parentOf(to, &b);
    if (!pb.isValid()) return fail(pb.error(), to, what, error);
    // Without `replace` the kernel itself refuses an existing target with EEXIST, which leaves no
    // gap between a check and the move. The message names `from` in that case as well.
    if (::renameat2(pa.fd(), QFile::encodeName(a).constData(), pb.fd(), QFile::encodeName(b).constData(),
                    replace ? 0 : RENAME_NOREPLACE) != 0)
        return fail(errno, from, what, error);
    return true;
}

bool DataRoot::removeTree(const QString& relative, QString* error) const {
    static const QString what = QStringLiteral("削除できません");
    QString last;
    const DataRoot parent = parentOf(relative, &last);
    // If a folder on the way is missing, the tree is missing too, which counts as success.
    if (!parent.isValid()) return parent.error() == ENOENT || fail(parent.error(), relative, what, error);
    if (!removeAt(parent.fd(), QFile::encodeName(last))) return fail(errno, relative, what, error);
    return true;
}

bool DataRoot::removeFile(const QString& relative, QString* error) const {
    static const QString what = QStringLiteral("削除できません");
    QString last;
    const DataRoot parent = parentOf(relative, &last);
    if (!parent.isValid()) return parent.error() == ENOENT || fail(parent.error(), relative, what, error);
    // Flags of 0 make unlinkat refuse a folder; a link is removed as an entry and its target
    // stays.
    if (::unlinkat(parent.fd(), QFile::encodeName(last).constData(), 0) != 0 && errno != ENOENT)
        return fail(errno, relative, what, error);
    return true;
}

bool DataRoot::copyFile(const QString& from, const DataRoot& target, const QString& to, QString* error) const {
    const UniqueFd in(openRead(from));
    struct stat st {};
    if (!in.isValid() || ::fstat(in.get(), &st) != 0) return fail(errno, from, QStringLiteral("読み込めません"), error);
    // The permission bits of the source go along to the new file. A failure in here is recorded on
    // `target`, so it is copied to this door, the one the caller asks.
    if (target.writeFrom(in.get(), to, error, int(st.st_mode & 07777))) return true;
    error_ = target.error_;
    return false;
}

// `in` stays open and belongs to the caller.
bool DataRoot::writeFrom(int in, const QString& to, QString* error, int mode) const {
    static const QString what = QStringLiteral("書き込めません");
    QString last;
    const DataRoot parent = parentOf(to, &last);
    if (!parent.isValid()) return fail(parent.error(), to, what, error);
    ReplacingFile out(parent.fd(), last, shown(to), mode);
    if (!out.open()) return fail(out.error(), to, what, error);
    QString copyError;
    if (copyDescriptorReplacing(in, out, shown(to), &copyError)) return true;
    // Saved at once, because building the message below may change errno.
    const int e = errno;
    if (error) *error = e == ELOOP || e == EXDEV ? linkRefusal(shown(to)) : copyError;
    error_ = e;
    errno = e;
    return false;
}

// Stops at the first failure and leaves what was copied before it in place, so a caller that wants
// all or nothing must clean up itself.
bool DataRoot::copyTree(const QString& from, const DataRoot& target, const QString& to, QString* error) const {
    QList<Entry> entries;
    if (!list(from, &entries, error)) return false;
    if (!target.makeFolder(to, true, error)) return false;
    for (const Entry& e : std::as_const(entries)) {
        if (isHiddenName(e.name)) continue;
        const QString src = joinRelative(from, e.name);
        const QString dst = joinRelative(to, e.name);
        bool ok = false;
        switch (e.kind) {
        case Kind::File: ok = copyFile(src, target, dst, error); break;
        case Kind::Folder: ok = copyTree(src, target, dst, error); break;
        // A link fails the whole copy instead of being skipped, so a finished copy is not silently
        // short of it.
        case Kind::Link: ok = fail(ELOOP, src, QString(), error); break;
        case Kind::Other: ok = fail(EINVAL, src, QStringLiteral("コピーできません"), error); break;
        }
        if (!ok) return false;
    }
    return true;
}

PinnedFile DataRoot::pinFile(const QString& relative, int flags, QString* error) const {
    PinnedFile pinned;
    // Only the access mode is taken from `flags`: O_CREAT or O_TRUNC have no effect, and the file
    // must exist.
    pinned.fd.reset(resolveBeneath(fd_.get(), relative, (flags & O_ACCMODE) | O_NOFOLLOW | O_NONBLOCK, 0));
    struct stat st {};
    if (!pinned.fd.isValid()) {
        fail(errno, relative, QStringLiteral("開けません"), error);
        return pinned;
    }
    if (::fstat(pinned.fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        pinned.fd.reset();
        fail(EINVAL, relative, QStringLiteral("開けません"), error);
        return pinned;
    }
    // The non-blocking open only kept a FIFO from stalling it; the engine reads as usual.
    ::fcntl(pinned.fd.get(), F_SETFL, ::fcntl(pinned.fd.get(), F_GETFL) & ~O_NONBLOCK);
    // Device and inode stay with the descriptor, so the pinned file can be told from another one
    // put under the same name later.
    pinned.dev = st.st_dev;
    pinned.ino = st.st_ino;
    return pinned;
}

bool DataRoot::sync() const {
    // fsync fails on an O_PATH descriptor, so "." is opened for reading. This flushes the folder's
    // entries, such as a new or renamed name, not the contents of its files.
    const UniqueFd dir(::openat(fd_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return dir.isValid() && ::fsync(dir.get()) == 0;
}

void DataRoot::setWalkOnlyForTests(bool walk) { walkOnly.store(walk); }

DataRoot DataRoot::held(int fd) {
    // Works on a duplicate, so the caller keeps its descriptor and may close it at any time.
    DataRoot door(UniqueFd(fd >= 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1), QString());
    struct stat st {};
    if (!door.isValid() || ::fstat(door.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        DataRoot failed;
        failed.error_ = door.isValid() ? ENOTDIR : EBADF;
        return failed;
    }
    // Messages name the folder as the kernel knows it now.
    door.name_ = QFile::decodeName(kernelName(door.fd()));
    return door;
}

// `isProc` tells two failures apart: false means the path does not have this form, true with an
// invalid door means it names a descriptor that is closed or no folder.
DataRoot DataRoot::ofProcPath(const QString& path, bool* isProc, QString* relative) {
    *isProc = false;
    // "/proc/self/fd/7/a/b" splits into "", "proc", "self", "fd", "7", "a", "b": part 4 is the
    // descriptor and "a/b" lies below it. Another process's number is not accepted, as its
    // descriptors mean nothing here.
    const QStringList parts = path.split(QLatin1Char('/'));
    // "", "proc", pid, "fd", N, names below...
    if (parts.size() < 5 || !parts[0].isEmpty() || parts[1] != QLatin1String("proc") || parts[3] != QLatin1String("fd") ||
        (parts[2] != QLatin1String("self") && parts[2] != QString::number(::getpid())))
        return DataRoot();
    bool ok = false;
    const int fd = parts[4].toInt(&ok);
    if (!ok || fd < 0) return DataRoot();
    *isProc = true;
    DataRoot door = held(fd);
    if (door.name_.isEmpty()) door.name_ = path;
    if (!door.isValid()) return door;
    const QString below = parts.mid(5).join(QLatin1Char('/'));
    // With `relative` the caller gets the door of the descriptor and the names below as plain
    // text, not yet checked; reach() uses this to treat both kinds of path alike.
    if (relative) {
        *relative = below;
        return door;
    }
    return below.isEmpty() ? std::move(door) : door.sub(below);
}

namespace {

// `count` is the number of live tokens for the root. The map entry goes with the last one, while
// whoever got the door from find() keeps it open through the shared pointer.
struct Enrolled {
    std::shared_ptr<const DataRoot> door;
    int count = 0;
};

// Must be held for every use of roots(). It is not recursive, so code that holds it must not call
// find(), enroll() or a token's isValid().
QMutex& rootsMutex() {
    static QMutex mutex;
    return mutex;
}

QMap<QString, Enrolled>& roots() {
    static QMap<QString, Enrolled> map;
    return map;
}

} // namespace

DataRoots::Token::~Token() {
    // A token that was moved from or whose enrolment was refused has no root and gives nothing
    // back.
    if (root_.isEmpty()) return;
    const QMutexLocker lock(&rootsMutex());
    auto it = roots().find(root_);
    if (it != roots().end() && --it->count <= 0) roots().erase(it);
}

DataRoots::Token& DataRoots::Token::operator=(Token&& other) noexcept {
    if (this != &other) {
        Token old;
        // The old root moves into `old`, whose destructor lowers its count; the new one is taken
        // over with its count unchanged, since `other` ends up empty.
        old.root_ = std::exchange(root_, std::exchange(other.root_, QString()));
    }
    return *this;
}

bool DataRoots::Token::isValid() const {
    const QMutexLocker lock(&rootsMutex());
    const auto it = roots().constFind(root_);
    return it != roots().constEnd() && it->door->isValid();
}

DataRoots::Token DataRoots::enroll(const QString& root, bool create) {
    Token token;
    const QString name = QDir::cleanPath(root);
    if (root.isEmpty() || name == QLatin1String("/")) return token;
    const QMutexLocker lock(&rootsMutex());
    Enrolled& e = roots()[name];
    // A door that could not be opened (the folder was missing) is tried again.
    if (!e.door || !e.door->isValid()) e.door = std::make_shared<const DataRoot>(name, create); // check-sources: the door (a root enrolled by its walk from "/")
    // Counted even if the door could not be opened, so the token keeps the entry and a later
    // enroll() can try again. The token's isValid() tells whether it worked.
    ++e.count;
    token.root_ = name;
    return token;
}

std::shared_ptr<const DataRoot> DataRoots::find(const QString& path, QString* relative) {
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/'))) p.chop(1);
    const QMutexLocker lock(&rootsMutex());
    std::shared_ptr<const DataRoot> best;
    QString bestKey;
    for (auto it = roots().constBegin(); it != roots().constEnd(); ++it) {
        // The slash makes a match end at a whole name. With "/data" and "/data/user" enrolled,
        // "/data/user/x" matches both; the longer key wins and `relative` becomes "x".
        if (p != it.key() && !p.startsWith(it.key() + QLatin1Char('/'))) continue;
        if (best && it.key().size() <= bestKey.size()) continue;
        best = it->door;
        bestKey = it.key();
        QString r;
        // A path that names the root but leads out of it again ("..") is refused by the door,
        // never used by name.
        if (relative) *relative = it->door->relativeOf(p, &r) ? r : QStringLiteral("..");
    }
    return best;
}

bool DataRoots::holdsKernelPath(const QString& kernelPath) {
    if (!kernelPath.startsWith(QLatin1Char('/'))) return false;
    const QMutexLocker lock(&rootsMutex());
    for (auto it = roots().constBegin(); it != roots().constEnd(); ++it) {
        // Compares with where the kernel sees the root now, not with the name it was enrolled
        // under, so a root reached through a link or renamed since is still recognized.
        const QString at = it->door->isValid() ? QFile::decodeName(kernelName(it->door->fd())) : QString();
        if (!at.isEmpty() && (kernelPath == at || kernelPath.startsWith(at + QLatin1Char('/')))) return true;
    }
    return false;
}

// Opens `path` as a folder that must lie at or below `top`, whether or not an enrolled root holds
// `top`. A path equal to `top` leaves `relative` empty and opens the top itself.
DataRoot DataRoots::reachBelow(const QString& top, const QString& path, bool create) {
    const QString base = QDir::cleanPath(top);
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString relative;
    if (QDir::cleanPath(p) != base) {
        // Taken before cleaning: "a/../.." must not leave the top on the way.
        QStringList parts;
        if (top.isEmpty() || !p.startsWith(base + QLatin1Char('/')) || !splitRelative(p.mid(base.size() + 1), &parts)) {
            DataRoot failed;
            failed.error_ = errno = EXDEV;
            failed.name_ = shownPath(path);
            return failed;
        }
        relative = parts.join(QLatin1Char('/'));
    }
    bool below = false;
    DataRoot door = reach(base, &below);
    if (!below) {
        // Outside every data root: walked to as a root is (the settings' folder may lie behind the
        // operator's own link), and walked to again when asked whether a folder below it is still
        // in place (an enrolled root's door is opened once).
        const int fd = base == QLatin1String("/") ? -1 : openRootFolder(QFile::encodeName(base));
        door = DataRoot(UniqueFd(fd), base);
        if (fd < 0) door.error_ = base == QLatin1String("/") ? EXDEV : errno;
        // Gives stillInPlace() a name to walk again from "/", for this door and, through the
        // shared Top, for those below it.
        door.byName_ = base;
    }
    if (!door.isValid()) {
        if (door.error_ == 0) door.error_ = EBADF;
        door.name_ = shownPath(path);
        errno = door.error_;
        return door;
    }
    return door.sub(relative, create && !relative.isEmpty());
}

// Without `lastName` the path itself is opened as a folder. With it the folder above is opened and
// the last name handed out: "/data/a/b.txt" under the root "/data" gives a door on "/data/a" and
// "b.txt". When `isData` is false the path belongs to no root and the returned door carries no
// meaning.
DataRoot DataRoots::reach(const QString& path, bool* isData, bool create, QString* lastName) {
    // Where the path starts: a descriptor of ours, or the enrolled root that holds it.
    DataRoot held;
    // Keeps the enrolled door alive while `base` points into it, even if its last token is
    // destroyed meanwhile.
    std::shared_ptr<const DataRoot> root;
    const DataRoot* base = nullptr;
    QString relative;
    bool isProc = false;
    held = DataRoot::ofProcPath(path, &isProc, &relative); // check-sources: by descriptor
    if (isProc) base = &held;
    else if ((root = find(path, &relative))) base = root.get();
    *isData = base != nullptr;
    if (!base) return DataRoot();
    DataRoot door;
    if (!base->isValid()) {
        // An invalid base may carry no cause; EBADF keeps the result from looking like a failure
        // without an error.
        door.error_ = base->error() != 0 ? base->error() : EBADF;
    } else if (!lastName) {
        door = base->sub(relative, create && !relative.isEmpty());
    } else {
        QStringList parts;
        if (!splitRelative(relative, &parts)) {
            door.error_ = EXDEV;
        } else if (parts.isEmpty()) {
            door.error_ = EINVAL; // the root (or the held folder) itself holds no entry of its own here
        } else {
            *lastName = parts.takeLast();
            const QString above = parts.join(QLatin1Char('/'));
            door = base->sub(above, create && !above.isEmpty());
        }
    }
    if (!door.isValid()) {
        // Also covers an invalid door that came back from sub() without a cause, so that errno,
        // set below, is never 0 on a failure.
        if (door.error_ == 0) door.error_ = EBADF;
        door.name_ = shownPath(path);
        errno = door.error_;
    }
    return door;
}

} // namespace platform
