#include "pinned_database.h"

#include "fbapi.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/files/root_walk.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::ibx {
using namespace detail;

namespace {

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

// Whether `name` (absolute) leads to the entry `dev`/`ino` and nobody but root, this user and
// `account` can change anything on its way: walked from "/" as an engine will resolve it, every
// entry passed unchangeable by others, a link only where it is one of theirs too.
bool safeWayTo(const QByteArray& name, dev_t dev, ino_t ino, const EngineAccount& account) {
    if (!name.startsWith('/')) return false;
    const UniqueFd at(walkFromRoot(name, WayCheck::Everything, account));
    struct stat st {};
    return at.isValid() && ::fstat(at.get(), &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

} // namespace

PinnedDatabase::PinnedDatabase(const QString& path, const QString& root) {
    const QString clean = QFileInfo(path).absoluteFilePath();
    given_ = clean;
    const QString own = ownDescriptorPrefix(clean);
    int fd = -1;
    if (own == clean && !own.isEmpty()) {
        // The descriptor's own entry, whatever its name is by now.
        fd = ::open(QFile::encodeName(clean).constData(), O_PATH | O_CLOEXEC); // check-sources: by descriptor
    } else {
        const QString folder = parentOf(clean);
        name_ = QFileInfo(clean).fileName();
        bool below = false;
        const DataRoot door = DataRoots::reach(folder, &below);
        if (below) {
            // A data folder (or one held by a descriptor of ours): through its door, so that no
            // link below the root or the descriptor is followed.
            if (!door.isValid()) {
                error_ = door.error() ? door.error() : ELOOP;
                return;
            }
            folder_ = ::fcntl(door.fd(), F_DUPFD_CLOEXEC, 0);
        } else {
            const QString base = root.isEmpty() ? parentOf(folder) : root;
            const DataRoot holder = DataRoots::reachBelow(base, folder);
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
      given_(other.given_), error_(other.error_), dev_(other.dev_), ino_(other.ino_) {}

PinnedDatabase& PinnedDatabase::operator=(PinnedDatabase&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        if (folder_ >= 0) ::close(folder_);
        fd_ = std::exchange(other.fd_, -1);
        folder_ = std::exchange(other.folder_, -1);
        name_ = other.name_;
        given_ = other.given_;
        error_ = other.error_;
        dev_ = other.dev_;
        ino_ = other.ino_;
    }
    return *this;
}

QString PinnedDatabase::canonicalPath() const {
    if (fd_ < 0) return QString();
    // The kernel's name of the held entry, wherever it lies by now.
    const QString name = QFile::decodeName(kernelName(fd_));
    return reachedPlainlyBy(name) ? name : QString();
}

QString PinnedDatabase::safeName(const EngineAccount& account) const {
    if (fd_ < 0) return QString();
    // The operator's own name, never where the kernel sees the entry now: a folder on the way that
    // another user moved aside has its new place as its kernel name, and the link put in that
    // place after the check would lead the engine to another file. A name through a descriptor is
    // expanded by the engine, so it is given as the kernel's name of the entry only while that lies
    // below an enrolled data root (by its name, or where its folder lies behind the operator's own
    // link), where the operator keeps it. The very string given is checked.
    QByteArray name;
    if (ownDescriptorPrefix(given_).isEmpty()) {
        name = QFile::encodeName(given_);
    } else {
        name = kernelName(fd_);
        const QString now = QFile::decodeName(name);
        QString below;
        if (name.isEmpty() || (!DataRoots::find(now, &below) && !DataRoots::holdsKernelPath(now))) return QString();
    }
    return safeWayTo(name, dev_, ino_, account) ? QFile::decodeName(name) : QString();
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
    return fd_ >= 0 && ::stat(QFile::encodeName(name).constData(), &st) == 0 && st.st_dev == dev_ && // check-sources: engine's name
           st.st_ino == ino_;
}

bool PinnedDatabase::reachedPlainlyBy(const QString& name) const {
    if (fd_ < 0 || !name.startsWith(QLatin1Char('/'))) return false;
    QByteArray at;
    struct stat st {};
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..") || part == QLatin1String(".")) return false;
        at += '/' + QFile::encodeName(part);
        if (::lstat(at.constData(), &st) != 0 || S_ISLNK(st.st_mode)) return false; // check-sources: engine's name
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

// The texts name a file as the operator knows it, never by a descriptor's path.
[[noreturn]] void refuse(const QString& name) {
    throw EIBPathRefused(EIBError::isc_io_error, -902,
                   QStringLiteral("データベースファイルへの経路にリンクまたは別のファイルが置かれているため、接続しませんでした。\n%1")
                       .arg(shownPath(name)));
}

[[noreturn]] void missing(const QString& name) {
    throw EIBError(EIBError::isc_io_error, -902, QStringLiteral("データベースファイルが見つかりません。\n%1").arg(shownPath(name)));
}

} // namespace

namespace {

std::atomic<bool> g_hardLinksRefused{false};

// The engine's names that stand for another, while they live (withoutPrivateFolder); the file's
// own name may be given to several at once.
std::mutex g_standsMutex;
QHash<QString, QStringList> g_stands;

// This user's own: private folders are made in these, best first, where the way to them is safe.
QStringList privateParents() {
    QStringList out;
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString home = qEnvironmentVariable("HOME");
    if (cache.startsWith(QLatin1Char('/'))) out << cache;
    else if (home.startsWith(QLatin1Char('/'))) out << home + QStringLiteral("/.cache");
    const QString temp = qEnvironmentVariable("TMPDIR");
    if (temp.startsWith(QLatin1Char('/'))) out << temp;
    out << QStringLiteral("/tmp") << QStringLiteral("/var/tmp");
    out.removeDuplicates();
    return out;
}

// Whether `a` and `b` lie on one mount (a rename between them works); one file system where the
// kernel does not say.
bool sameMount(int a, int b) {
    struct statx sa {}, sb {};
    if (::statx(a, "", AT_EMPTY_PATH, STATX_MNT_ID, &sa) != 0 || ::statx(b, "", AT_EMPTY_PATH, STATX_MNT_ID, &sb) != 0)
        return false;
    if ((sa.stx_mask & STATX_MNT_ID) && (sb.stx_mask & STATX_MNT_ID)) return sa.stx_mnt_id == sb.stx_mnt_id;
    return sa.stx_dev_major == sb.stx_dev_major && sa.stx_dev_minor == sb.stx_dev_minor;
}

} // namespace

QString unsafeWayText(const QString& path) {
    return QStringLiteral("データベースファイルへの経路に他のユーザーが変更できるフォルダがあり、"
                          "データベースエンジンが別のファイルを開くおそれがあるため、処理を中止しました。\n%1")
        .arg(path);
}

void PrivateEngineName::setHardLinksRefusedForTests(bool refused) { g_hardLinksRefused.store(refused); }

PrivateEngineName::PrivateEngineName(const PinnedDatabase& pin) {
    if (!pin.isValid()) return;
    dev_ = pin.device();
    ino_ = pin.inode();
    stands_ = pin.givenName();
    // A pin given as a descriptor itself has no name of its own: the link gets one.
    file_ = pin.fileName().isEmpty() ? QByteArrayLiteral("database.fdb") : QFile::encodeName(pin.fileName());
    const QByteArray held = "/proc/self/fd/" + QByteArray::number(pin.descriptor());
    for (const QString& parent : privateParents()) {
        if (!makeFolderIn(parent, pin.descriptor())) continue;
        // AT_SYMLINK_FOLLOW on the descriptor's /proc entry links the very file it holds.
        if (!g_hardLinksRefused.load() &&
            ::linkat(AT_FDCWD, held.constData(), folder_, file_.constData(), AT_SYMLINK_FOLLOW) == 0) { // check-sources: by descriptor
            name_ = parent_ + QLatin1Char('/') + QFile::decodeName(file_);
            break;
        }
        dropFolder();
    }
    if (name_.isEmpty()) name_ = pin.safeName(EngineAccount{});
    if (!name_.isEmpty() && !stands_.isEmpty()) {
        const std::lock_guard<std::mutex> lock(g_standsMutex);
        g_stands[name_].append(stands_);
    }
}

PrivateEngineName::PrivateEngineName(const PinnedDatabase& folder, const QString& fileName) {
    if (!folder.isValid() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')) ||
        fileName == QLatin1String(".") || fileName == QLatin1String(".."))
        return;
    target_ = ::fcntl(folder.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (target_ < 0) return;
    file_ = QFile::encodeName(fileName);
    for (const QString& parent : privateParents()) {
        if (!makeFolderIn(parent, target_)) continue;
        if (sameMount(folder_, target_)) {
            name_ = parent_ + QLatin1Char('/') + fileName;
            return;
        }
        dropFolder();
    }
    // Made where it is to stay, when nobody else can change the way there.
    const QString own = folder.safeName(EngineAccount{});
    if (own.isEmpty()) return;
    name_ = own + QLatin1Char('/') + fileName;
    inPlace_ = true;
}

bool PrivateEngineName::makeFolderIn(const QString& parent, int sameDeviceAs) {
    // The parent as it is named (a link to it is this user's to make), then its plain name, whose
    // way must be safe: everything below is used by that name.
    const int at = ::open(QFile::encodeName(parent).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); // check-sources: outside data roots
    if (at < 0) return false;
    struct stat st {}, there {};
    bool usable = ::fstat(at, &st) == 0 && ::fstat(sameDeviceAs, &there) == 0 && st.st_dev == there.st_dev;
    const QByteArray plain = usable ? kernelName(at) : QByteArray();
    usable = !plain.isEmpty() && safeWayTo(plain, st.st_dev, st.st_ino, EngineAccount{});
    if (usable) {
        // A folder with a lock beside it: one left by a run killed while an engine used it goes
        // the next time one is made here, a live one's never.
        temp_ = std::make_unique<LiveTempFolder>(QFile::decodeName(plain), // check-sources: outside data roots
                                                 QStringLiteral(".ovren-engine-%1-").arg(::geteuid()));
        usable = temp_->isValid();
    }
    if (usable) {
        const QByteArray name = QFile::encodeName(QFileInfo(temp_->path()).fileName()); // check-sources: names only
        folder_ = ::openat(at, name.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat own {};
        usable = folder_ >= 0 && ::fstat(folder_, &own) == 0 && own.st_uid == ::geteuid() && (own.st_mode & 077) == 0;
        parent_ = temp_->path();
    }
    ::close(at);
    if (!usable) dropFolder();
    return usable;
}

void PrivateEngineName::dropFolder() {
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    parent_.clear();
    temp_.reset();
}

bool PrivateEngineName::stillLeadsToPin() const {
    if (name_.isEmpty()) return false;
    struct stat st {};
    if (target_ >= 0) {
        // A restore: its file is where the engine was told to make it.
        const int in = inPlace_ ? target_ : folder_;
        return ::fstatat(in, file_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
    }
    if (folder_ >= 0)
        return ::fstatat(folder_, file_.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev_ &&
               st.st_ino == ino_;
    return safeWayTo(QFile::encodeName(name_), dev_, ino_, EngineAccount{});
}

bool PrivateEngineName::moveIntoFolder() {
    if (target_ < 0 || name_.isEmpty()) return false;
    struct stat st {};
    const int from = inPlace_ ? target_ : folder_;
    if (::fstatat(from, file_.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) return false;
    return inPlace_ || ::renameat(folder_, file_.constData(), target_, file_.constData()) == 0;
}

PrivateEngineName::~PrivateEngineName() {
    if (!stands_.isEmpty() && !name_.isEmpty()) {
        const std::lock_guard<std::mutex> lock(g_standsMutex);
        const auto found = g_stands.find(name_);
        if (found != g_stands.end() && found->removeOne(stands_) && found->isEmpty()) g_stands.erase(found);
    }
    // What the engine left there (the link, a restore's file, its lock files) goes with the
    // folder, which its LiveTempFolder removes.
    dropFolder();
    if (target_ >= 0) ::close(target_);
}

namespace {
const QString kOldPrivatePrefix = QStringLiteral(".ovren-engine-");
const QString kWorkPrefix = QStringLiteral(".ovren-save-");
} // namespace

void sweepDeadPrivateNames(const QString& folder) {
    sweepDeadTempFolders(folder, kWorkPrefix); // check-sources: by descriptor
    sweepDeadTempFolders(folder, kOldPrivatePrefix); // check-sources: by descriptor
}

std::unique_ptr<LiveTempFolder> makeEngineWorkFolder(int folderFd) {
    auto work = std::make_unique<LiveTempFolder>(QStringLiteral("/proc/self/fd/%1").arg(folderFd), kWorkPrefix); // check-sources: by descriptor
    return work;
}

EngineAccount serverAccount(const QString& host) {
    EngineAccount account;
    bool ok = false;
    const QString portText = host.section(QLatin1Char('/'), 1, 1).trimmed();
    const int port = portText.isEmpty() ? 3050 : portText.toInt(&ok);
    if (!portText.isEmpty() && !ok) return account;
    // The kernel's socket tables: "sl local_address rem_address st ... uid ...", the address as
    // hexadecimal "ADDR:PORT", a listening socket in state 0A.
    const QByteArray wanted = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table)); // check-sources: outside data roots
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QList<QByteArray> lines = file.read(qint64(16) << 20).split('\n');
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 8 || fields[3] != "0A" || !fields[1].endsWith(wanted)) continue;
            const uid_t user = uid_t(fields[7].toULong(&ok));
            if (!ok) continue;
            long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
            std::vector<char> buffer(size_t(size > 0 ? size : 16384));
            passwd entry {};
            passwd* found = nullptr;
            if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) return account;
            account.user = user;
            account.group = found->pw_gid;
            return account;
        }
    }
    return account;
}

void OpenPinned(TIBDatabase& database, const QString& root) {
    if (database.Connected()) return;
    // "host/port:path" for a server: its file is only pinned when the server works on this
    // computer's files, and then only as far as this user can see them.
    QString file = database.DatabaseName;
    QString server;
    if (!file.startsWith(QLatin1Char('/'))) {
        const qsizetype colon = file.indexOf(QLatin1Char(':'));
        if (colon < 0 || !hostIsThisComputer(file.left(colon))) {
            database.Open();
            return;
        }
        server = file.left(colon);
        file = file.mid(colon + 1);
    }
    const PinnedDatabase pin(file, root);
    // A file the server keeps from this user: only the server sees it.
    if (!pin.isValid() && !server.isEmpty() && (pin.error() == EACCES || pin.error() == EPERM)) {
        database.Open();
        return;
    }
    // A missing one is said without the engine: given the name, it could be led to another file.
    if (!pin.isValid() && pin.error() == ENOENT) missing(file);
    if (!pin.isValid() || !pin.reachedBy(file)) refuse(file);
    std::shared_ptr<PrivateEngineName> privateName;
    QString given;
    if (server.isEmpty()) {
        privateName = std::make_shared<PrivateEngineName>(pin);
        given = privateName->name();
    } else {
        given = pin.safeName(serverAccount(server));
        if (!given.isEmpty()) given = server + QLatin1Char(':') + given;
    }
    if (given.isEmpty()) throw EIBUnsafeWay(EIBError::isc_io_error, -902, unsafeWayText(shownPath(file)));
    // The engine keeps the name it was given for the rest.
    const QString asGiven = database.DatabaseName;
    database.DatabaseName = given;
    try {
        database.Open();
    } catch (...) {
        database.DatabaseName = asGiven;
        throw;
    }
    database.DatabaseName = asGiven;
    if (!pin.heldBy(database)) {
        database.ForceClose();
        refuse(file);
    }
    database.HoldWhileAttached(std::move(privateName));
}

QString withoutPrivateFolder(const QString& engineName) {
    const std::lock_guard<std::mutex> lock(g_standsMutex);
    const auto found = g_stands.constFind(engineName);
    return found != g_stands.cend() ? found->constFirst() : engineName;
}

bool hostIsThisComputer(const QString& host) {
    const QString h = host.trimmed().section(QLatin1Char('/'), 0, 0).toLower();
    return h.isEmpty() || h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

} // namespace platform::ibx
