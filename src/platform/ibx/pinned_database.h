#pragma once
// A database file, or the folder an engine makes one in, held by its descriptor while an engine
// works on it. Engines open databases by name and follow links as they go (the server's and the
// backup tool's as much as this process's own, a descriptor's path under /proc read back into a
// name): what an engine is given is a name that nobody else can change on its way
// (PrivateEngineName, PinnedDatabase::safeName), so that it opens the held entry or nothing; an
// attachment is asked besides which file it holds (device and inode, as the engine's own
// descriptor sees them).
#include <QString>

#include "platform/files/root_walk.h"
#include "platform/ibx/ibx.h"

#include <memory>

#include <sys/types.h>

namespace platform {
class LiveTempFolder;
}

namespace platform::ibx {

class TIBDatabase;

// Who may change a folder on the way to a name an engine is given, besides root and this
// process's user: a database server on this computer runs as an account of its own, which holds
// the databases it serves anyway.
using EngineAccount = platform::TrustedAccount;

// The account of the database server that listens on this computer at `host` ("host/port", the
// port 3050 without one); none when nobody listens there or it cannot be told.
EngineAccount serverAccount(const QString& host);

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
    // The entry's name as it was given (absolute).
    const QString& givenName() const { return given_; }
    // Why it could not be held (ELOOP for a link on the way).
    int error() const { return error_; }
    dev_t device() const { return dev_; }
    ino_t inode() const { return ino_; }
    // The held entry's name with every link resolved, for a server or another program; empty when
    // it has none any more or that name leads elsewhere.
    QString canonicalPath() const;
    // The held entry's name as given (or, given through a descriptor, as the kernel has it below
    // an enrolled data root), when nobody but root, this user and `account` can change anything
    // from "/" to it (platform::walkFromRoot: no folder writable by another user or group unless
    // sticky, and then the entry on the way owned by one of them; a link only such an entry of
    // theirs) and it leads to the held entry: a name that can be given to an engine. Empty
    // otherwise.
    QString safeName(const EngineAccount& account) const;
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
    QString given_;
    int error_ = 0;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

// A name that an engine (this process's, or a program of this user) may be given for a pinned
// entry: engines turn every name into a path by name (a descriptor's path under /proc included),
// so the name must lead through no folder that anybody but root, this user (and `account`) can
// change. It is a hard link of the pinned file in a private folder (mode 0700, a LiveTempFolder)
// of this user's own cache or temporary folders, on the pinned file's file system; where no such
// link can be made (another file system, none without hard links), the entry's own name when its
// way is itself safe by the same rule; otherwise none, and the command is refused before anything
// is opened. What the engine was given stays valid while the object lives.
class PrivateEngineName {
public:
    // The pinned file itself (to attach, back up or check it).
    explicit PrivateEngineName(const PinnedDatabase& pin);
    // `fileName` in an empty private folder, for a restore to make; moved into the pinned folder
    // with moveIntoFolder() (a rename on one file system).
    PrivateEngineName(const PinnedDatabase& folder, const QString& fileName);
    ~PrivateEngineName();
    PrivateEngineName(const PrivateEngineName&) = delete;
    PrivateEngineName& operator=(const PrivateEngineName&) = delete;
    // Empty when none can be given.
    const QString& name() const { return name_; }
    // Whether the name given leads to what the engine was to work on: the pinned file, or the file
    // a restore made. Nobody else could change the way meanwhile, so this is what it worked on.
    bool stillLeadsToPin() const;
    // The file made by the engine replaces `fileName` in the pinned folder.
    bool moveIntoFolder();

    // As on a file system without hard links: the link is never tried.
    static void setHardLinksRefusedForTests(bool refused);

private:
    bool makeFolderIn(const QString& parent, int sameMountAs);
    void dropFolder();
    dev_t dev_ = 0;
    ino_t ino_ = 0;
    int target_ = -1; // the pinned folder a restore's file goes into
    int folder_ = -1; // the private folder
    QByteArray file_;
    QString parent_;  // the private folder's parent, by its plain name
    bool inPlace_ = false;
    QString name_;
    QString stands_;  // the pinned entry's name as given, for withoutPrivateFolder
    std::unique_ptr<LiveTempFolder> temp_;
};

// The sentence for a name no engine may be given (see PrivateEngineName).
QString unsafeWayText(const QString& path);

// An attachment refused because no name nobody else can change could be given to the engine
// (unsafeWayText): the data is neither missing nor broken.
class EIBUnsafeWay : public EIBPathRefused {
public:
    using EIBPathRefused::EIBPathRefused;
};

// Removes what runs killed while an engine worked on `folder` (a data set's folder, possibly as a
// descriptor's path) left there: the working folders of saves (EngineWorkFolder) and the private
// names that older runs made there; those of live runs never.
void sweepDeadPrivateNames(const QString& folder);

// A hidden working folder, with a LiveTempFolder lock beside it, in a data set's folder held by
// `folderFd`: what an engine writes there (a save's backup on its way to its place) is told from a
// killed run's leftover, which the next listing sweeps.
std::unique_ptr<LiveTempFolder> makeEngineWorkFolder(int folderFd);

// The name an engine was given for a pinned entry (PrivateEngineName) stands for the entry's
// name as given, while that name lives; any other name as it is.
QString withoutPrivateFolder(const QString& engineName);

// Attaches `database` to the file its DatabaseName leads to when it is pinned (see PinnedDatabase
// for `root`), for the engine of this process and for a server on this computer: the engine is
// given a name nobody else can change (PrivateEngineName; the server: the file's own name when
// PinnedDatabase::safeName allows it), kept until the attachment ends. A file that cannot be
// pinned (missing, or a link on the way), one no such name can be given for, or an attachment that
// holds another file after all is refused with EIBError (isc_io_error), and nothing stays attached.
// An engine on another computer gets the name as it is.
void OpenPinned(TIBDatabase& database, const QString& root = QString());

// Whether an engine reached by `host` works on this computer's files: the embedded engine (no host)
// and a server on the loopback address.
bool hostIsThisComputer(const QString& host);

} // namespace platform::ibx
