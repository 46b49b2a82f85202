#pragma once
// Replacing a user's file without ever leaving a part of it, and private temporary files.
//
// A file is replaced by writing the new content into an unnamed file in the target's folder
// (O_TMPFILE; a uniquely named one created exclusively where the file system has none), checking
// every write, fsyncing it and only then giving it the target's name in one rename. Until then the
// old file is untouched, and a process killed half way leaves nothing behind (a named temporary
// file of a dead writer is removed by the next replacement of the same target).
//
// A link at the end of the path is followed to its end (a chain of links included), so the file
// the links lead to is replaced and the links stay; with `AtLink::Replace` the link itself is
// replaced by the new file and what it points to is never touched (for a file fetched from
// outside, whose name may have been planted); with `AtLink::Refuse` a link there fails the write
// (ELOOP) and nothing is written (for a file whose link can only have been planted). A target that exists and is no regular file (a
// folder, a FIFO, a device) is refused.
#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <QStringList>

#include <sys/types.h>

class QFileDevice;

namespace platform {

// The path with every link at its end followed (up to 40), also when the last one dangles; links
// in the folders above are left to the kernel. Empty with `error` on a loop or an unreadable link.
QString followLinkChain(const QString& path, QString* error = nullptr);

class ReplacingFile {
public:
    // `mode` sets the permissions of the new file (such as 0600 for a file that holds a credential);
    // without it an existing file keeps its own and a new one gets 0666 less the umask.
    static constexpr int KeepMode = -1;
    // `NewOnly`: the file is made only while its name is still free; anything found there (a file
    // or a link put there meanwhile) fails the write with EEXIST and stays as it is.
    enum class AtLink { Follow, Replace, Refuse, NewOnly };
    explicit ReplacingFile(const QString& path, int mode = KeepMode, AtLink atLink = AtLink::Follow);
    // The file `name` (one name, no folder) in the folder held by `folderFd` (O_PATH will do): the
    // folder is never looked up again by name and a link at `name` refuses the write (ELOOP).
    // `shown` names the file in messages.
    ReplacingFile(int folderFd, const QString& name, const QString& shown, int mode = KeepMode);
    ~ReplacingFile(); // an uncommitted file is discarded
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool open();
    // Set before commit: what the file's name may hold when the new file takes it.
    void setAtLink(AtLink atLink) { atLink_ = atLink; }
    bool write(const char* data, qint64 size);
    bool write(const QByteArray& data) { return write(data.constData(), data.size()); }
    // fsync, name and rename over the target; false (and the old file as it was) on any failure.
    bool commit();
    void discard();

    // The file being written (open for reading too), for callers that use the descriptor themselves.
    int handle() const { return fd_; }
    // The errno of the first failure, and a sentence naming the file and the reason.
    int error() const { return error_; }
    const QString& errorString() const { return errorText_; }
    // The file that is replaced: the path with its links followed (unless they are replaced).
    const QString& target() const { return target_; }

private:
    // `written` is the new file's own stat, to tell it from whatever else comes out of an exchange.
    bool exchangeRefusingLink(const struct stat& written);
    bool fail(int error, const QString& what);

    QString path_;
    QString target_;
    QString folder_;
    QByteArray name_;  // the target's name in its folder
    QByteArray named_; // the temporary name in the folder; empty for an unnamed file
    int dirFd_ = -1;   // the target's folder, owned
    int mode_;
    AtLink atLink_;
    int fd_ = -1;
    int error_ = 0;
    QString errorText_;
};

// The whole content at once; false with `error` (a sentence naming the file).
bool replaceFileContents(const QString& path, const QByteArray& data, QString* error = nullptr,
                         int mode = ReplacingFile::KeepMode);

// Sends the bytes of `fd` from `from` up to `to` towards the disk ahead of the fsync that still
// decides (a failure here is none): `wait` returns once they are there, otherwise it only starts
// them, so that the writing goes on while the disk works.
void sendTowardsDisk(int fd, off_t from, off_t to, bool wait);

// Copies what is left to read of `in` into `out` (opened) and commits it; `from` names the source
// in messages. Lets a progress window paint between chunks.
bool copyDescriptorReplacing(int in, ReplacingFile& out, const QString& from, QString* error = nullptr);

// Copies the regular file `from` over `to` through a ReplacingFile; the copy gets the source's
// permissions. The source is opened without following a link at its end.
bool copyFileReplacing(const QString& from, const QString& to, QString* error = nullptr);

// Puts the finished file `from` in the place of `to`: once `from` has reached the disk, one rename
// (which replaces a link at `to` as a link); across file systems a copy through a ReplacingFile,
// after which `from` goes. Until it succeeds `to` keeps its old content; false, and `from` is left,
// when it fails.
bool moveFinishedFile(const QString& from, const QString& to);

// A new file of mode 0600 with a unique name "<prefix>XXXXXX<suffix>" in `folder`, created
// exclusively (a planted link or file is never opened). Its descriptor, or -1 with `error`.
int createPrivateTempFile(const QString& folder, const QString& prefix, const QString& suffix,
                          QString* path, QString* error = nullptr);

// A new folder of mode 0700 with a unique name "<prefix>XXXXXX" in `parent`; empty with `error`
// (errno then holds the cause).
QString createPrivateTempFolder(const QString& parent, const QString& prefix, QString* error = nullptr);

// Removes a file, a link (the link itself) or a folder with its content without following any link.
bool removeTreeNoFollow(const QString& path);

// A private temporary folder (as createPrivateTempFolder) that carries a lock beside it,
// "<folder>.lock", while the object lives, and goes with the object. Making one first removes the
// folders of the same prefix in `parent` whose process has died (killed half way), so a killed
// run's scratch does not stay for good.
class LiveTempFolder {
public:
    LiveTempFolder(const QString& parent, const QString& prefix);
    ~LiveTempFolder();
    LiveTempFolder(const LiveTempFolder&) = delete;
    LiveTempFolder& operator=(const LiveTempFolder&) = delete;

    bool isValid() const { return !path_.isEmpty(); }
    // The folder; empty when it could not be made.
    const QString& path() const { return path_; }
    // Why it could not be made: the errno, for fileErrorCause.
    int error() const { return error_; }

private:
    QString path_;
    int error_ = 0;
    struct Lock;
    Lock* lock_ = nullptr;
};

// Removes the folders "<prefix>*" in `parent` made by LiveTempFolder whose process is gone.
void sweepDeadTempFolders(const QString& parent, const QString& prefix);

// The cause of a failed file operation as the operator reads it, in Japanese ("ディスクの空き容量が
//足りません" for ENOSPC); the system's own text for a cause without one.
QString fileErrorCause(int error);

// The cause of the failure a QFile (or other file device) has just reported, as fileErrorCause
// gives it: called right after the failing call, while errno still holds the system's reason; a
// failure without one is named by its kind. Never Qt's own English text.
QString fileDeviceErrorCause(const QFileDevice& file);

// A folder given by the environment is used for temporary files only when it is a real folder of
// this user that nobody else can write to.
bool isPrivateFolderOfUser(const QString& path);

} // namespace platform
