#pragma once
// A database file, or the folder an engine makes one in, held by its descriptor while an engine
// works on it. Engines open databases by name and follow links as they go (the server's and the
// backup tool's as much as this process's own), so a name handed to one is only trusted while it
// leads to the held entry: it is checked right before the engine takes it and again after, and an
// attachment is asked which file it holds (device and inode, as the engine's own descriptor sees
// them), so that a link put on the way in the meantime never goes unnoticed.
#include <QString>

#include <memory>

#include <sys/types.h>

namespace platform {
class LiveTempFolder;
}

namespace platform::ibx {

class TIBDatabase;

class PinnedDatabase {
public:
    PinnedDatabase() = default;
    // `path`: a local path of the file (or folder). Below an enrolled data root
    // (platform::DataRoots) the folder it lies in is reached from that root's door and no link
    // anywhere below the root is followed; otherwise the folders below `root` on the way to it, and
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
    // The held entry's descriptor (O_PATH), the folder's it was opened in (-1 when it was given
    // as a descriptor itself) and its name there.
    int descriptor() const;
    int folderDescriptor() const;
    const QString& fileName() const { return name_; }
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
    // Removes the held file's name from the folder it was held in, if that name is still the
    // held file (the engine's own drop removes only the name it was given).
    bool removeFromFolder() const;

private:
    int fd_ = -1;
    int folder_ = -1;
    QString name_;
    int error_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// A name for the engine of this process that leads only to a pinned entry. The engine turns every
// name it is given (a descriptor's path under /proc included) into a path by name and opens that,
// so a held folder's descriptor path alone is still looked up by name; a folder of a random name,
// made in the held folder for this one use, leads to nothing when a link is put on the way above
// it (the engine then finds no file). The folder goes with the object.
class PrivateEngineName {
public:
    // A hard link of the pinned file (to attach it or back it up).
    explicit PrivateEngineName(const PinnedDatabase& pin);
    // `fileName` in an empty private folder in the pinned folder (for a restore to make); moved
    // into the pinned folder with moveIntoFolder().
    PrivateEngineName(const PinnedDatabase& folder, const QString& fileName);
    ~PrivateEngineName();
    PrivateEngineName(const PrivateEngineName&) = delete;
    PrivateEngineName& operator=(const PrivateEngineName&) = delete;
    // Empty when it could not be made (another file system, no right to link or to write there).
    const QString& name() const { return name_; }
    // The file made by the engine replaces `fileName` in the pinned folder.
    bool moveIntoFolder();

private:
    bool makeFolder();
    QString nameOf(const QByteArray& file) const;
    int root_ = -1;
    int folder_ = -1;
    QByteArray folderName_, file_;
    bool created_ = false;
    QString name_;
    std::unique_ptr<LiveTempFolder> temp_;
};

// Removes the private names a run killed during its attach or restore left in `folder` (a data
// set's folder, possibly as a descriptor's path), those of live runs never.
void sweepDeadPrivateNames(const QString& folder);

// The name an engine's private name (PrivateEngineName) stands for: the file's own name in its
// folder; any other name as it is.
QString withoutPrivateFolder(const QString& engineName);

// Attaches `database` to the file its DatabaseName leads to when it is pinned (see PinnedDatabase
// for `root`), for the engine of this process and for a server on this computer: a name that no longer leads there right before the
// attach, or an attachment that holds another file after it, is refused with EIBError
// (isc_io_error) and nothing stays attached.
void OpenPinned(TIBDatabase& database, const QString& root = QString());

// Whether an engine reached by `host` works on this computer's files: the embedded engine (no host)
// and a server on the loopback address.
bool hostIsThisComputer(const QString& host);

} // namespace platform::ibx
