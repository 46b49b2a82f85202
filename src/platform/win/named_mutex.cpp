/*
 * Takes a named lock by opening a file derived from the name and asking the kernel, without
 * waiting, for a write lock on the whole of it. The open descriptor is the ownership: moving an
 * object hands it on and closing it releases the mutex. The exists query must use the same path
 * and lock range as tryAcquire, which is why both go through the two helpers here.
 */
#include "platform/win/named_mutex.h"

#include "platform/files/replacing_file.h"

#include "platform/win/shell_folders.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

QString lockFilePath(const QString& name, QString* error) {
    const QString folder = runtimeFolder(error);
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/mutex-") + name + QStringLiteral(".lock");
}

struct flock wholeFileLock(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // the whole file
    lock.l_pid = 0; // required by open-file-description locks
    return lock;
}

QString systemError() { return fileErrorCause(errno); }

} // namespace

NamedMutex::~NamedMutex() { release(); }

// The source is left with -1, so its destructor does not close the descriptor and drop the lock
// that now belongs here.
NamedMutex::NamedMutex(NamedMutex&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

NamedMutex& NamedMutex::operator=(NamedMutex&& other) noexcept {
    if (this != &other) {
        // Without this the old descriptor would be overwritten unclosed and its mutex stay locked
        // until the process ends.
        release();
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

bool NamedMutex::isValidName(const QString& name) {
    if (name.isEmpty() || name.contains(QLatin1String("..")) || name.contains(u'/') ||
        name.contains(u'\\'))
        return false;
    for (QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    // Counts bytes, not characters: 70 kana take 210 bytes and are refused.
    return name.toUtf8().size() <= 200;
}

NamedMutex::Result NamedMutex::tryAcquire(const QString& name, QString* error) {
    // Comes first because a retry of the same name would otherwise conflict with this object's own
    // lock. The old mutex is therefore gone even when the new attempt fails.
    release();
    if (!isValidName(name)) {
        if (error)
            *error = QStringLiteral("invalid mutex name \"%1\"").arg(name);
        return Result::Failed;
    }
    const QString path = lockFilePath(name, error);
    if (path.isEmpty())
        return Result::Failed;

    // O_CLOEXEC matters for release: a started program that inherited the descriptor would keep
    // the lock alive after it is closed here. O_NOFOLLOW makes a symbolic link in the file's place
    // an error.
    const int fd = ::open(QFile::encodeName(path).constData(), // check-sources: outside data roots
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, systemError());
        return Result::Failed;
    }
    struct flock lock = wholeFileLock(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        const bool held = errno == EAGAIN || errno == EACCES;
        if (error)
            *error = held ? QStringLiteral("mutex \"%1\" is held by a running process").arg(name)
                          : QStringLiteral("%1: %2").arg(path, systemError());
        ::close(fd);
        return held ? Result::AlreadyHeld : Result::Failed;
    }
    fd_ = fd;
    name_ = name;
    return Result::Acquired;
}

void NamedMutex::release() {
    if (fd_ >= 0) {
        ::close(fd_); // closing the description drops its lock
        fd_ = -1;
    }
    name_.clear();
}

bool NamedMutex::exists(const QString& name) {
    if (!isValidName(name))
        return false;
    const QString path = lockFilePath(name, nullptr);
    if (path.isEmpty())
        return false;
    // Opened without O_CREAT, so asking about an unused name leaves no file behind.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW); // check-sources: outside data roots
    if (fd < 0)
        return false; // never created
    // Ask without taking the lock, so that a probe never makes a starting holder fail.
    struct flock lock = wholeFileLock(F_WRLCK);
    // The kernel sets l_type to F_UNLCK when the lock could be placed; otherwise it fills in the
    // conflicting lock.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

} // namespace platform
