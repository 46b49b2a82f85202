#pragma once
// Named mutexes across processes ("OVREN_RENDO", "TEVALON000", ...), as exclusive locks on files
// "mutex-<name>.lock" in the runtime folder (platform/win/shell_folders.h).
//
// A mutex exists while a live process holds its lock; the kernel drops the lock when the holder
// dies, so a file left behind by a crashed process does not count. Lock files are never deleted:
// deleting one would let two processes lock two different files of the same name.
// The locks are open-file-description locks, so they also conflict within one process (a second
// acquire of a held name fails, as a second copy of the program would), and they are not
// inherited by programs this process starts.
#include <QString>

namespace platform {

class NamedMutex {
public:
    enum class Result {
        Acquired,   // this object now holds the mutex
        AlreadyHeld, // a live process (this one included) holds it
        Failed      // bad name or runtime folder; see the error text
    };

    NamedMutex() = default;
    ~NamedMutex();
    NamedMutex(NamedMutex&& other) noexcept;
    NamedMutex& operator=(NamedMutex&& other) noexcept;
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

    // Creates and takes the mutex `name`, releasing whatever this object held before.
    Result tryAcquire(const QString& name, QString* error = nullptr);
    void release();
    bool isHeld() const { return fd_ >= 0; }
    QString name() const { return name_; }

    // True while a live process holds `name`. False for a free, never-created or invalid name.
    static bool exists(const QString& name);

    // A name must stay inside the runtime folder: not empty, at most 200 bytes in UTF-8, without
    // '/', '\', "..", or control characters.
    static bool isValidName(const QString& name);

private:
    int fd_ = -1;
    QString name_;
};

} // namespace platform
