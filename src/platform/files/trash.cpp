#include "platform/files/trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/data_root.h"

namespace platform {

namespace {

QString homeDataFolder() {
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    return data.isEmpty() ? QDir::homePath() + QStringLiteral("/.local/share") : data;
}

// The folder the file system of `fd` is mounted on: the kernel's name of the folder, walked up
// while the device stays the same.
QString mountPointOf(int fd) {
    const QByteArray name = kernelName(fd);
    if (name.isEmpty()) return QString();
    QString at = QFile::decodeName(name);
    struct stat held {};
    if (::fstat(fd, &held) != 0) return QString();
    for (;;) {
        const QString up = QFileInfo(at).path();
        struct stat st {};
        if (up == at || ::stat(QFile::encodeName(up).constData(), &st) != 0 || st.st_dev != held.st_dev) return at; // check-sources: outside data roots (the way up to the trash's mount)
        at = up;
    }
}

// The trash of the file system `folder` lies on, made when missing (0700); a trash that is a link
// or not this user's is refused.
DataRoot trashFor(const DataRoot& folder, const struct stat& entry) {
    QString trash;
    struct stat home {};
    const QString data = homeDataFolder();
    if (::stat(QFile::encodeName(data).constData(), &home) == 0 && home.st_dev == entry.st_dev) { // check-sources: outside data roots (the user's trash)
        trash = data + QStringLiteral("/Trash");
    } else {
        const QString top = mountPointOf(folder.fd());
        if (top.isEmpty()) return DataRoot();
        trash = top + QStringLiteral("/.Trash-%1").arg(::getuid());
    }
    ::mkdir(QFile::encodeName(trash).constData(), 0700); // check-sources: outside data roots (the user's trash)
    DataRoot root(trash); // check-sources: outside data roots (the user's trash)
    struct stat st {};
    if (!root.isValid() || ::fstat(root.fd(), &st) != 0 || st.st_uid != ::getuid()) {
        errno = root.isValid() ? EACCES : root.error();
        return DataRoot();
    }
    return root;
}

} // namespace

bool moveToTrashAt(const DataRoot& folder, const QString& name, const QString& shownPath, QString* error, bool folderOnly) {
    const QString what = QStringLiteral("ごみ箱へ移動できません");
    auto fail = [&](int e) {
        if (error) *error = doorErrorText(e, shownPath, what);
        errno = e;
        return false;
    };
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String(".."))
        return fail(EXDEV);
    struct stat entry {};
    if (!folder.isValid() || !folder.stat(name, &entry)) return fail(folder.isValid() ? errno : EBADF);
    if (folderOnly && !S_ISDIR(entry.st_mode)) return fail(S_ISLNK(entry.st_mode) ? ELOOP : ENOTDIR);
    const DataRoot trash = trashFor(folder, entry);
    if (!trash.isValid()) return fail(errno ? errno : EACCES);
    const DataRoot files = trash.sub(QStringLiteral("files"), true);
    const DataRoot info = trash.sub(QStringLiteral("info"), true);
    if (!files.isValid() || !info.isValid()) return fail(!files.isValid() ? files.error() : info.error());

    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(shownPath, "/") + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
    for (int i = 1; i < 1000; ++i) {
        const QString candidate = i == 1 ? name : QStringLiteral("%1.%2").arg(name).arg(i);
        const QByteArray infoName = QFile::encodeName(candidate + QStringLiteral(".trashinfo"));
        const int fd = ::openat(info.fd(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return fail(errno);
        }
        const bool written = ::write(fd, record.constData(), size_t(record.size())) == record.size() && ::fsync(fd) == 0;
        ::close(fd);
        // The entry named in the folder the door holds, moved as it is (a link as a link).
        const QByteArray from = QFile::encodeName(name), to = QFile::encodeName(candidate);
        if (written && ::renameat2(folder.fd(), from.constData(), files.fd(), to.constData(), RENAME_NOREPLACE) == 0) {
            struct stat moved {};
            if (::fstatat(files.fd(), to.constData(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && moved.st_dev == entry.st_dev &&
                moved.st_ino == entry.st_ino)
                return true;
            // Another entry took the name between the look and the move: it is not what was meant,
            // so it goes back untouched (kept in the trash, recorded, when its name is taken again).
            if (::renameat2(files.fd(), to.constData(), folder.fd(), from.constData(), RENAME_NOREPLACE) == 0)
                ::unlinkat(info.fd(), infoName.constData(), 0);
            return fail(ELOOP);
        }
        const int e = written ? errno : EIO;
        ::unlinkat(info.fd(), infoName.constData(), 0);
        if (e != EEXIST) return fail(e);
    }
    return fail(EEXIST);
}

} // namespace platform
