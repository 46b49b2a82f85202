#include "platform/win/shell_folders.h"

#include "platform/files/replacing_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString environmentFolder(const char* name) {
    const QByteArray value = qgetenv(name);
    if (value.isEmpty())
        return {};
    return QDir::cleanPath(QFile::decodeName(value));
}

QString movedRoot() { return environmentFolder(kSettingsRootVariable); }

// Creates the folder when missing; the shell's folders always exist on Windows.
QString existingFolder(const QString& path) {
    if (path.isEmpty())
        return {};
    const QString clean = QDir::cleanPath(path);
    if (!QDir().mkpath(clean)) // check-sources: outside data roots
        return {};
    return clean;
}

QString standardFolder(QStandardPaths::StandardLocation location, const QString& underRoot) {
    const QString root = movedRoot();
    if (!root.isEmpty())
        return existingFolder(root + '/' + underRoot);
    return existingFolder(QStandardPaths::writableLocation(location));
}

QString privateFolder(const QString& path, QString* error) {
    if (!ensurePrivateFolder(path, error))
        return {};
    return QDir::cleanPath(path);
}

} // namespace

bool ensurePrivateFolder(const QString& path, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = QStringLiteral("フォルダ %1：%2").arg(path, why);
        return false;
    };
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("フォルダが指定されていません。");
        return false;
    }
    const QString clean = QDir::cleanPath(path);
    const QString parent = QFileInfo(clean).path();
    if (!QDir().mkpath(parent)) // check-sources: outside data roots
        return fail(QStringLiteral("上位のフォルダを作成できません。"));

    const QByteArray native = QFile::encodeName(clean);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) // check-sources: outside data roots
        return fail(fileErrorCause(errno));

    // lstat, not stat: a symbolic link planted in a shared folder such as /tmp must not redirect us.
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0) // check-sources: outside data roots
        return fail(fileErrorCause(errno));
    if (!S_ISDIR(info.st_mode))
        return fail(QStringLiteral("フォルダではありません（シンボリックリンクを含む）。"));
    if (info.st_uid != ::geteuid())
        return fail(QStringLiteral("他のユーザーが所有しています。"));
    if ((info.st_mode & 077) != 0 && ::chmod(native.constData(), 0700) != 0) // check-sources: outside data roots
        return fail(QStringLiteral("本人専用にできません。%1").arg(fileErrorCause(errno)));
    return true;
}

QString settingsRootPath() {
    const QString root = movedRoot();
    if (!root.isEmpty())
        return root;
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/ovren"));
}

QString settingsRoot() { return existingFolder(settingsRootPath()); }

QString commonAppDataFolder() {
    const QString root = settingsRoot();
    return root.isEmpty() ? QString() : existingFolder(root + QStringLiteral("/ProgramData"));
}

QString userAppDataFolder() {
    const QString root = settingsRoot();
    return root.isEmpty() ? QString() : existingFolder(root + QStringLiteral("/AppData"));
}

QString documentsFolder() {
    return standardFolder(QStandardPaths::DocumentsLocation, QStringLiteral("Documents"));
}

QString desktopFolder() {
    return standardFolder(QStandardPaths::DesktopLocation, QStringLiteral("Desktop"));
}

QString programFilesFolder() {
    const QString root = settingsRoot();
    return root.isEmpty() ? QString() : existingFolder(root + QStringLiteral("/Programs"));
}

QString systemDrive() { return QStringLiteral("/"); }

QString tempFolder() {
    // TEMP only when nobody else can plant or swap files in it.
    const QString fromEnvironment = environmentFolder("TEMP");
    if (isPrivateFolderOfUser(fromEnvironment)) // check-sources: outside data roots
        return fromEnvironment;
    const QString root = movedRoot();
    if (!root.isEmpty())
        return privateFolder(root + QStringLiteral("/Temp"), nullptr);
    // The cache folder rather than the runtime folder: copies of whole databases pass through
    // here, and the runtime folder is a small memory file system.
    return privateFolder(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                             QStringLiteral("/ovren/temp"),
                         nullptr);
}

QString runtimeFolder(QString* error) {
    const QString root = movedRoot();
    if (!root.isEmpty()) {
        // A root that is not there is not made here: a start that fails on its missing settings
        // leaves nothing behind.
        if (!QFileInfo(root).isDir()) { // check-sources: outside data roots
            if (error) *error = QStringLiteral("設定のルートフォルダ「%1」がありません。").arg(root);
            return {};
        }
        return privateFolder(root + QStringLiteral("/run"), error);
    }
    const QString xdg = environmentFolder("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QFileInfo(xdg).isDir()) // check-sources: outside data roots
        return privateFolder(xdg + QStringLiteral("/ovren"), error);
    return privateFolder(QStringLiteral("/tmp/ovren-%1").arg(::geteuid()), error);
}

} // namespace platform
