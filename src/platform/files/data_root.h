#pragma once
// The one door below a data root (the local data folder, a share's root, a data place).
//
// The root is opened once, walked to from "/" by descriptors (root_walk.h: a link on the way only
// where nobody but root and the operator can change it), and everything below it is
// reached from that descriptor: relative names are resolved with openat2(RESOLVE_BENEATH |
// RESOLVE_NO_SYMLINKS) (a walk of O_NOFOLLOW opens where the kernel lacks openat2), so a link, a
// ".." or an absolute name anywhere on the way fails the operation (ELOOP or EXDEV) instead of
// leading out. A name is never checked and then used again: each operation holds the folder it
// works in by its descriptor. A folder below the root (`sub`) is a door of its own, resolved the
// same way from it.
//
// Every operation answers false (or an invalid descriptor) on failure, with errno set and, where
// asked, a sentence for the operator; a link met on the way always gives `linkRefusal`.
#include <QByteArray>
#include <memory>
#include <QList>
#include <QString>

#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The sentence for a link (or a name leading out of the data root) met on the way.
QString linkRefusal(const QString& path);
// "「path」を<what>: <cause>", or the link sentence for ELOOP and EXDEV.
QString doorErrorText(int error, const QString& path, const QString& what);

// A path as the operator knows it: one through a descriptor of this process ("/proc/self/fd/N/...")
// is named by where its folder lies now; any other path as it is.
QString shownPath(const QString& path);

// The kernel's present name of what descriptor `fd` holds; empty when it has none (removed) or it
// is no plain path.
QByteArray kernelName(int fd);

// A hidden name: what a run keeps to itself beside or inside a data set (a working folder and its
// lock, the engine's private name). Never a data set or an area of a listing, never in a copy.
inline bool isHiddenName(const QString& name) { return name.startsWith(QLatin1Char('.')); }

// A descriptor that closes itself.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return fd_; }
    bool isValid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// A regular file held open for a program or engine that must work on this very file: its
// descriptor, and the device and inode to check that what it opened is the same file.
struct PinnedFile {
    UniqueFd fd;
    dev_t dev = 0;
    ino_t ino = 0;
    bool isValid() const { return fd.isValid(); }
    // "/proc/<pid>/fd/<fd>": only for this process, which holds the descriptor.
    QString procPath() const;
};

class DataRoots;

class DataRoot {
public:
    enum class Kind { File, Folder, Link, Other };
    struct Entry {
        QString name;
        Kind kind = Kind::Other;
    };

    DataRoot() = default;
    // Opens `root`, a folder, walked to from "/" (walkFromRoot): a link on the way, the root's own
    // name included, is followed only where nobody but root and this user can change it or the
    // folder that holds it, any other refuses (ELOOP). The door holds the folder the walk found;
    // name() stays `root` as given. `create` makes the root folder itself when missing.
    explicit DataRoot(const QString& root, bool create = false);
    DataRoot(DataRoot&&) noexcept = default;
    DataRoot& operator=(DataRoot&&) noexcept = default;

    bool isValid() const { return fd_.isValid(); }
    int fd() const { return fd_.get(); }
    int error() const { return error_; }
    // The root's name as it was given, for messages.
    const QString& name() const { return name_; }
    // "/proc/<pid>/fd/<fd>": reaches this very folder, for this process only.
    QString procPath() const;

    // The name below this door of `path`, a path by name that lies below the root ("" for the
    // root itself); false (EXDEV) for a path outside it or with "." or ".." parts.
    bool relativeOf(const QString& path, QString* relative) const;
    // The full name of `relative`, for messages.
    QString shown(const QString& relative) const;

    // The folder `relative` below this one as a door of its own; `create` makes the missing
    // folders on the way (0777 less the umask). Invalid with error() set when it fails.
    DataRoot sub(const QString& relative, bool create = false) const;

    // Opens `relative` beneath the door with `flags` (O_CLOEXEC is added); -1 with errno.
    int openBeneath(const QString& relative, int flags, mode_t mode = 0) const;
    // The entry itself (a link is reported as a link, never followed); false with errno.
    bool stat(const QString& relative, struct stat* st) const;
    bool exists(const QString& relative) const;
    bool isFolder(const QString& relative) const;
    bool isFile(const QString& relative) const;
    // The entries of a folder, "." and ".." left out; false with errno.
    bool list(const QString& relative, QList<Entry>* entries, QString* error = nullptr) const;

    // A regular file opened for reading (O_NOFOLLOW | O_NONBLOCK): -1 with errno (EINVAL for
    // anything but a regular file).
    int openRead(const QString& relative) const;
    // The whole file, up to `limit` bytes (EFBIG beyond).
    bool readAll(const QString& relative, QByteArray* data, QString* error = nullptr,
                 qint64 limit = qint64(64) << 20) const;
    // Replaces the file whole (write beside, fsync, rename); a link at its name refuses.
    bool writeFile(const QString& relative, const QByteArray& data, QString* error = nullptr,
                   int mode = -1) const;
    // The folder that holds `relative` as a door, and the last name, for a ReplacingFile at it.
    DataRoot parentOf(const QString& relative, QString* lastName) const;

    bool makeFolder(const QString& relative, bool parents = false, QString* error = nullptr) const;
    // Renames within the door; `replace` false refuses an existing target (EEXIST).
    bool rename(const QString& from, const QString& to, bool replace = false, QString* error = nullptr) const;
    // Removes a file, a link (the link itself) or a folder with its content, never through a link;
    // a missing entry is no failure.
    bool removeTree(const QString& relative, QString* error = nullptr) const;
    bool removeFile(const QString& relative, QString* error = nullptr) const;
    // Copies the regular file `from` (below this door) to `to` below `target` (which may be this
    // door), through a ReplacingFile; the copy gets the source's permissions.
    bool copyFile(const QString& from, const DataRoot& target, const QString& to, QString* error = nullptr) const;
    // Writes what is left to read of the open file `in` (a file outside any data root, opened by
    // its caller) whole into `to` below this door, through a ReplacingFile with `mode`.
    bool writeFrom(int in, const QString& to, QString* error = nullptr, int mode = -1) const;
    // Copies the folder `from` with everything in it but hidden names to `to` below `target`, made
    // when missing; a link or special file inside the source stops the copy.
    bool copyTree(const QString& from, const DataRoot& target, const QString& to, QString* error = nullptr) const;
    // A regular file held open (`flags` O_RDONLY or O_RDWR) with its device and inode.
    PinnedFile pinFile(const QString& relative, int flags = O_RDONLY, QString* error = nullptr) const;
    // Sends the folder's entries to the disk.
    bool sync() const;

    // A door reached below another keeps the door it was first reached from (its top: an enrolled
    // root, a folder held by a descriptor, or one reachBelow opened by its name) and its names below
    // it. Whether those names still lead to this very folder from the top (no link or other folder
    // put on the way since), a top opened by its name still at that name.
    bool stillInPlace() const;
    // Whether the folder, wherever it has been moved since, still lies below its top: up through
    // ".." as the kernel links it now, no name resolved again (a folder moved out is written no more).
    bool insideTop() const;
    // Whether the entry `name` in this folder is the folder `other` (no link, nothing else put there).
    bool holds(const QString& name, const DataRoot& other) const;

    // The folder a path of this process's descriptors names ("/proc/self/fd/N" or
    // "/proc/<own pid>/fd/N", optionally followed by names below it, as procPath() gives them) as
    // a door: the descriptor is taken as it is, the names below it are resolved as below any door.
    // `*isProc` false for any other path. With `relative`, the descriptor's own folder and the
    // names below it, left unresolved.
    static DataRoot ofProcPath(const QString& path, bool* isProc, QString* relative = nullptr);
    // The folder the descriptor `fd` of this process holds, as a door of its own (the descriptor is
    // duplicated); invalid with EBADF or ENOTDIR when it holds none.
    static DataRoot held(int fd);

    // Walks with O_NOFOLLOW opens instead of openat2 (as on a kernel without it), for tests.
    static void setWalkOnlyForTests(bool walk);

private:
    friend class DataRoots;
    DataRoot(UniqueFd fd, QString name) : fd_(std::move(fd)), name_(std::move(name)) {}
    bool fail(int error, const QString& relative, const QString& what, QString* text) const;

    struct Top {
        UniqueFd fd;
        QString byName; // the name reachBelow opened it by; empty for a door, a descriptor's folder
    };
    int topFd() const { return top_ ? top_->fd.get() : fd_.get(); }

    UniqueFd fd_;
    QString name_;
    mutable int error_ = 0;
    // Null for a door that is its own top.
    std::shared_ptr<const Top> top_;
    QString fromTop_;
    QString byName_;
};

// The doors of the data roots this process works in, opened once each: a command that holds a
// path by name (a row's data folder) finds the door below which it lies here. A root is enrolled
// for as long as its token lives (a dialog enrolls its data folder while it is open); enrolling
// the same root again shares its door.
class DataRoots {
public:
    class Token {
    public:
        Token() = default;
        ~Token();
        Token(Token&& other) noexcept : root_(std::exchange(other.root_, QString())) {}
        Token& operator=(Token&& other) noexcept;
        Token(const Token&) = delete;
        Token& operator=(const Token&) = delete;
        // Whether the root's door could be opened (error() of the door otherwise).
        bool isValid() const;

    private:
        friend class DataRoots;
        QString root_;
    };

    static Token enroll(const QString& root, bool create = false);
    // Whether `kernelPath` (a name as the kernel gives it for a descriptor) lies at or below the
    // folder an enrolled root's door holds, where that folder lies now (behind the operator's own
    // link too).
    static bool holdsKernelPath(const QString& kernelPath);
    // The door of the innermost enrolled root at or above `path`, and the path's name below it;
    // null when no enrolled root holds the path (it is no data path, and is used by name).
    static std::shared_ptr<const DataRoot> find(const QString& path, QString* relative);
    // The one way to a data set's folder. `path` is a path of this process's descriptors (as
    // procPath() gives it: reached through that descriptor) or a path by name below an enrolled root
    // (reached from the root's door); the answer is the door of that folder, or with `lastName`
    // the door of the folder that holds the entry `path` names, and that entry's name. `create`
    // makes the missing folders below the root or descriptor on the way.
    // A failure is an invalid door with error() (and errno) set and the operator's path (shownPath)
    // as its name(): say it with doorErrorText(door.error(), door.name(), what).
    // A path that is neither is no data set's path: `*isData` false and no door. The name is never
    // used here; a caller whose path may truly lie outside the data roots decides so itself.
    static DataRoot reach(const QString& path, bool* isData, bool create = false, QString* lastName = nullptr);
    // The folder `path` below the folder `top`, walked down from `top`'s door (as reach finds it)
    // without following a link; `create` makes the missing folders below `top`. A `top` that lies
    // outside every data root (a tool's run that enrolled none, the folder above a target outside
    // them) is opened by the name it is given. EXDEV for a path outside `top` or with ".." in it.
    static DataRoot reachBelow(const QString& top, const QString& path, bool create = false);
};

} // namespace platform
