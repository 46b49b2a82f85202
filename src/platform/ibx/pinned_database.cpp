#include "pinned_database.h"

#include "fbapi.h"
#include "platform/files/replacing_file.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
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
        const QString base = !own.isEmpty() ? own : root.isEmpty() ? parentOf(folder) : root;
        const PinnedFolder holder(base, folder);
        if (!holder.isValid()) {
            error_ = holder.error();
            return;
        }
        fd = ::openat(holder.fd(), QFile::encodeName(QFileInfo(clean).fileName()).constData(),
                      O_PATH | O_NOFOLLOW | O_CLOEXEC);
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
}

PinnedDatabase::PinnedDatabase(PinnedDatabase&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(other.error_), dev_(other.dev_), ino_(other.ino_) {}

PinnedDatabase& PinnedDatabase::operator=(PinnedDatabase&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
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
    throw EIBError(EIBError::isc_io_error, -902,
                   QStringLiteral("データベースファイルへの経路にリンクまたは別のファイルが置かれているため、接続しませんでした。\n%1")
                       .arg(name));
}

} // namespace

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
    database.Open();
    if (!pin.heldBy(database)) {
        database.ForceClose();
        refuse(file);
    }
}

bool hostIsThisComputer(const QString& host) {
    const QString h = host.trimmed().section(QLatin1Char('/'), 0, 0).toLower();
    return h.isEmpty() || h == QLatin1String("127.0.0.1") || h == QLatin1String("localhost") || h == QLatin1String("::1");
}

} // namespace platform::ibx
