#pragma once
// A database file, or the folder an engine makes one in, held by its descriptor while an engine
// works on it. Engines open databases by name and follow links as they go (the server's and the
// backup tool's as much as this process's own), so a name handed to one is only trusted while it
// leads to the held entry: it is checked right before the engine takes it and again after, and an
// attachment is asked which file it holds (device and inode, as the engine's own descriptor sees
// them), so that a link put on the way in the meantime never goes unnoticed.
#include <QString>

#include <sys/types.h>

namespace platform::ibx {

class TIBDatabase;

class PinnedDatabase {
public:
    PinnedDatabase() = default;
    // `path`: a local path of the file (or folder). The folders below `root` on the way to it, and
    // the entry itself, are opened without following a link; without a root, that is the entry and
    // the folder it lies in. A path through a descriptor of this process ("/proc/self/fd/N/...")
    // starts at that descriptor.
    explicit PinnedDatabase(const QString& path, const QString& root = QString());
    ~PinnedDatabase();
    PinnedDatabase(PinnedDatabase&& other) noexcept;
    PinnedDatabase& operator=(PinnedDatabase&& other) noexcept;
    PinnedDatabase(const PinnedDatabase&) = delete;
    PinnedDatabase& operator=(const PinnedDatabase&) = delete;

    bool isValid() const { return fd_ >= 0; }
    // Why it could not be held (ELOOP for a link on the way).
    int error() const { return error_; }
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    // The held entry's name with every link resolved, for a server or another program; empty when
    // it has none any more or that name leads elsewhere.
    QString canonicalPath() const;
    // Whether `name` leads to the held entry now.
    bool reachedBy(const QString& name) const;
    // Whether `name` leads to the held entry with no link in any of its parts (a canonical name,
    // checked before and after another process used it).
    bool reachedPlainlyBy(const QString& name) const;
    // Whether the attachment's engine works on the held file (asked of the engine; answers false
    // when it cannot say).
    bool heldBy(const TIBDatabase& database) const;

private:
    int fd_ = -1;
    int error_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// Attaches `database` to the file its DatabaseName leads to when it is pinned (see PinnedDatabase
// for `root`), for the engine of this process and for a server on this computer: a name that no longer leads there right before the
// attach, or an attachment that holds another file after it, is refused with EIBError
// (isc_io_error) and nothing stays attached.
void OpenPinned(TIBDatabase& database, const QString& root = QString());

// Whether an engine reached by `host` works on this computer's files: the embedded engine (no host)
// and a server on the loopback address.
bool hostIsThisComputer(const QString& host);

} // namespace platform::ibx
