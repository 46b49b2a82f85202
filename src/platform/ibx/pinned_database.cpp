#include "pinned_database.h"

#include "fbapi.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ibx {
using namespace detail;

namespace {

const QString kPrivatePrefix = QStringLiteral(".ovren-engine-");

QString parentOf(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// "/proc/self/fd/N" or "/proc/<this process>/fd/N" at the start of `path`: a folder this process
// holds, where the walk starts.
QString ownDescriptorPrefix(const QString& path) {
    static const QRegularExpression own(QStringLiteral("^/proc/(self|\\d+)/fd/\\d+(?=/|$)"));
    const QRegularExpressionMatch m = own.match(path);
    if (!m.hasMatch()) return QString();
    if (m.captured(1) != QLatin1String("self") && m.captured(1).toLongLong() != ::getpid()) return QString();
    return m.captured(0);
}

} // namespace

PinnedDatabase::PinnedDatabase(const QString& path, const QString& root) {
    const QString clean = QFileInfo(path).absoluteFilePath();
    const QString own = ownDescriptorPrefix(clean);
    int fd = -1;
    if (own == clean && !own.isEmpty()) {
        // The descriptor's own entry, whatever its name is by now.
        fd = ::open(QFile::encodeName(clean).constData(), O_PATH | O_CLOEXEC);
    } else {
        const QString folder = parentOf(clean);
        name_ = QFileInfo(clean).fileName();
        bool below = false;
        const DataRoot door = own.isEmpty() ? DataRoots::folder(folder, &below) : DataRoot();
        if (below) {
            // A data folder: from its root's door, so that no link below the root is followed.
            if (!door.isValid()) {
                error_ = door.error() ? door.error() : ELOOP;
                return;
            }
            folder_ = ::fcntl(door.fd(), F_DUPFD_CLOEXEC, 0);
        } else {
            const QString base = !own.isEmpty() ? own : root.isEmpty() ? parentOf(folder) : root;
            const PinnedFolder holder(base, folder);
            if (!holder.isValid()) {
                error_ = holder.error();
                return;
            }
            folder_ = ::fcntl(holder.fd(), F_DUPFD_CLOEXEC, 0);
        }
        if (folder_ < 0) {
            error_ = errno;
            return;
        }
        fd = ::openat(folder_, QFile::encodeName(name_).constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    }
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        error_ = errno;
        if (fd >= 0) ::close(fd);
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        error_ = ELOOP;
        ::close(fd);
        return;
    }
    fd_ = fd;
    dev_ = st.st_dev;
    ino_ = st.st_ino;
}

PinnedDatabase::~PinnedDatabase() {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
}

PinnedDatabase::PinnedDatabase(PinnedDatabase&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::exchange(other.folder_, -1)), name_(other.name_),
      error_(other.error_), dev_(other.dev_), ino_(other.ino_) {}

PinnedDatabase& PinnedDatabase::operator=(PinnedDatabase&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        if (folder_ >= 0) ::close(folder_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
        name_ = other.name_;
        error_ = other.error_;
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

QString PinnedDatabase::canonicalPath() const {
    if (fd_ < 0) return QString();
    // The kernel's name of the held entry, wherever it lies by now.
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd_);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= ssize_t(sizeof buffer)) return QString();
    const QString name = QFile::decodeName(QByteArray(buffer, int(n)));
    return reachedPlainlyBy(name) ? name : QString();
}

int PinnedDatabase::descriptor() const {
    return fd_;
}

int PinnedDatabase::folderDescriptor() const {
    return fd_ >= 0 ? folder_ : -1;
}

bool PinnedDatabase::removeFromFolder() const {
    if (fd_ < 0 || folder_ < 0) return false;
    struct stat st {};
    const QByteArray name = QFile::encodeName(name_);
    if (::fstatat(folder_, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (st.st_dev != dev_ || st.st_ino != ino_) return false;
    return ::unlinkat(folder_, name.constData(), 0) == 0;
}

bool PinnedDatabase::reachedBy(const QString& name) const {
    struct stat st {};
    return fd_ >= 0 && ::stat(QFile::encodeName(name).constData(), &st) == 0 && st.st_dev == dev_ &&
           st.st_ino == ino_;
}

bool PinnedDatabase::reachedPlainlyBy(const QString& name) const {
    if (fd_ < 0 || !name.startsWith(QLatin1Char('/'))) return false;
    QByteArray at;
    struct stat st {};
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
        at += '/' + QFile::encodeName(part);
        if (::lstat(at.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    }
    return st.st_dev == dev_ && st.st_ino == ino_;
}

bool PinnedDatabase::heldBy(const TIBDatabase& database) const {
    if (fd_ < 0 || !database.handle()) return false;
    // The engine answers its own descriptor's device and inode as hexadecimal text of their bytes
    // in the machine's order.
    const unsigned char items[] = {fb_info_db_file_id, isc_info_end};
    unsigned char answer[256] = {};
    try {
        Status st;
        guarded([&] { database.handle()->getInfo(&st, sizeof items, items, sizeof answer, answer); });
    } catch (const EIBError&) {
        return false;
    }
    if (answer[0] != fb_info_db_file_id) return false;
    const int length = answer[1] | (answer[2] << 8);
    if (length <= 0 || length > int(sizeof answer) - 3) return false;
    const QByteArray id = QByteArray::fromHex(QByteArray(reinterpret_cast<const char*>(answer + 3), length));
    if (id.size() != int(sizeof(dev_t) + sizeof(ino_t))) return false;
    dev_t dev = 0;
    ino_t ino = 0;
    std::memcpy(&dev, id.constData(), sizeof dev);
    std::memcpy(&ino, id.constData() + sizeof dev, sizeof ino);
    return dev == dev_ && ino == ino_;
}

namespace {

[[noreturn]] void refuse(const QString& name) {
    throw EIBPathRefused(EIBError::isc_io_error, -902,
                   QStringLiteral("データベースファイルへの経路にリンクまたは別のファイルが置かれているため、接続しませんでした。\n%1")
                       .arg(name));
}

} // namespace

PrivateEngineName::PrivateEngineName(const PinnedDatabase& pin) : root_(pin.folderDescriptor()) {
    if (!makeFolder()) return;
    file_ = QFile::encodeName(pin.fileName());
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(pin.descriptor());
    if (::linkat(AT_FDCWD, held.constData(), folder_, file_.constData(), AT_SYMLINK_FOLLOW) != 0) return;
    name_ = nameOf(file_);
}

PrivateEngineName::PrivateEngineName(const PinnedDatabase& folder, const QString& fileName)
    : root_(folder.descriptor()) {
    if (!makeFolder()) return;
    file_ = QFile::encodeName(fileName);
    created_ = true;
    name_ = nameOf(file_);
}

bool PrivateEngineName::makeFolder() {
    if (root_ < 0) return false;
    // A folder with a lock beside it: one left by a run killed during its attach or restore goes
    // the next time a private name is made in the same folder (or a listing sweeps it), a live
    // one's never.
    temp_ = std::make_unique<LiveTempFolder>(QStringLiteral("/proc/self/fd/%1").arg(root_), kPrivatePrefix); // check-sources: by descriptor
    if (!temp_->isValid()) {
        temp_.reset();
        return false;
    }
    folderName_ = QFile::encodeName(QFileInfo(temp_->path()).fileName()); // check-sources: names only
    folder_ = ::openat(root_, folderName_.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder_ < 0) temp_.reset();
    return folder_ >= 0;
}

QString PrivateEngineName::nameOf(const QByteArray& file) const {
    // The held folder's present name: only the private folder's own name is new below it.
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(root_);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    if (n <= 0 || n >= ssize_t(sizeof buffer) || buffer[0] != '/') return QString();
    return QFile::decodeName(QByteArray(buffer, int(n)) + '/' + folderName_ + '/' + file);
}

bool PrivateEngineName::moveIntoFolder() {
    if (folder_ < 0 || !created_) return false;
    struct stat st {};
    if (::fstatat(folder_, file_.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::renameat(folder_, file_.constData(), root_, file_.constData()) == 0;
}

PrivateEngineName::~PrivateEngineName() {
    // What the engine left there (the link, a restore's file, its lock files) goes with the
    // folder, which its LiveTempFolder removes.
    if (folder_ >= 0) ::close(folder_);
}

void sweepDeadPrivateNames(const QString& folder) { sweepDeadTempFolders(folder, kPrivatePrefix); }

void OpenPinned(TIBDatabase& database, const QString& root) {
    if (database.Connected()) return;
    // "host/port:path" for a server: its file is only pinned when the server works on this
    // computer's files, and then only as far as this user can see them.
    QString file = database.DatabaseName;
    bool server = false;
    if (!file.startsWith(QLatin1Char('/'))) {
        const qsizetype colon = file.indexOf(QLatin1Char(':'));
        if (colon < 0 || !hostIsThisComputer(file.left(colon))) {
            database.Open();
            return;
        }
        file = file.mid(colon + 1);
        server = true;
    }
    const PinnedDatabase pin(file, root);
    // A file that is not there is the engine's to report, as it always was.
    if (!pin.isValid() && (pin.error() == ENOENT || (server && (pin.error() == EACCES || pin.error() == EPERM)))) {
        database.Open();
        return;
    }
    if (!pin.isValid() || !pin.reachedBy(file)) refuse(file);
    // The engine of this process opens the held file by a name of its own in the held folder, so
    // a link put on the way by now leads it nowhere; it keeps the name it was given for the rest.
    std::optional<PrivateEngineName> privateName;
    if (!server) privateName.emplace(pin);
    const QString held = privateName ? privateName->name() : QString();
    if (!held.isEmpty()) {
        const QString given = database.DatabaseName;
        database.DatabaseName = held;
        try {
            database.Open();
        } catch (...) {
            database.DatabaseName = given;
            throw;
        }
        database.DatabaseName = given;
    } else {
        database.Open();
    }
    if (!pin.heldBy(database)) {
        database.ForceClose();
        refuse(file);
    }
}

QString withoutPrivateFolder(const QString& engineName) {
    static const QRegularExpression privateFolder(QStringLiteral("/%1[0-9A-Za-z]+(?=/[^/]*$)")
                                                      .arg(QRegularExpression::escape(kPrivatePrefix)));
    QString name = engineName;
    return name.remove(privateFolder);
}

bool hostIsThisComputer(const QString& host) {
    const QString h = host.trimmed().section(QLatin1Char('/'), 0, 0).toLower();
    return h.isEmpty() || h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

} // namespace platform::ibx
