// Files and folders: the buffered file stream, the browse dialogs and the write-folder guard, the
// well-known folders, path delimiters, folder creation and sub-folder lists.
#include "core/uAccFunction2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

#include "core/uAccMessage.h"
#include "platform/files/replacing_file.h"
#include "platform/win/shell_folders.h"

// ---------------------------------------------------------------------------------------------
// TBufFileStream
// ---------------------------------------------------------------------------------------------

TBufFileStream::TBufFileStream(const QString& FileName, Word Mode, Byte BufSize)
    : FFile(FileName), FBufSize(Integer(BufSize) * 1024) {
    QIODevice::OpenMode mode;
    // All bits of fmCreate must be set, since a mode may share some of them. Otherwise the two low
    // bits choose the access, and the sharing bits have no effect here.
    if ((Mode & fmCreate) == fmCreate) {
        mode = QIODevice::ReadWrite | QIODevice::Truncate;
    } else {
        switch (Mode & 0x0003) {
        case fmOpenWrite:
        // Write access is opened as ReadWrite because Qt truncates a file opened with WriteOnly
        // alone. ExistingOnly makes a missing file an error instead of creating it.
        case fmOpenReadWrite: mode = QIODevice::ReadWrite | QIODevice::ExistingOnly; break;
        default: mode = QIODevice::ReadOnly; break;
        }
    }
    if (!FFile.open(mode)) {
        throw EFileError(QStringLiteral("ファイル %1 を開けません。%2")
                             .arg(QDir::toNativeSeparators(FileName), platform::fileDeviceErrorCause(FFile)));
    }
    // BufSize counts units of 1024 bytes, so 16 gives 16384. A size of 0 still allocates one byte,
    // but each Read of a positive count then throws.
    FBuf = std::make_unique<char[]>(std::size_t(std::max(FBufSize, 1)));
}

TBufFileStream::~TBufFileStream() = default;

// Serves the request from the buffer and refills it when too little is left. FFilePos counts the
// bytes handed out, while the file's own position is ahead by the unread part of the buffer. Near
// the end of the file the result can be smaller than Count.
Integer TBufFileStream::Read(void* Buffer, Integer Count) {
    if (Count > FBufSize) throw EFileError(QStringLiteral("バッファの大きさを越えています。"));
    if (Count <= 0) return 0;
    if (FBufEnd == 0) {
        const qint64 got = FFile.read(FBuf.get(), FBufSize);
        FBufEnd = got > 0 ? Integer(got) : 0;
        FBufPos = 0;
        if (FBufEnd == 0) return 0;
        Count = std::min(Count, FBufEnd);
    } else if (FBufEnd - FBufPos < Count) {
        // Moves the unread rest to the front and fills up behind it, so the caller gets one
        // unbroken block. With a 16384-byte buffer and two reads of 10000, the second moves 6384
        // bytes and asks the file for 10000 more.
        const Integer remain = FBufEnd - FBufPos;
        std::memmove(FBuf.get(), FBuf.get() + FBufPos, std::size_t(remain));
        const qint64 got = FFile.read(FBuf.get() + remain, FBufSize - remain);
        FBufEnd = remain + (got > 0 ? Integer(got) : 0);
        FBufPos = 0;
        if (FBufEnd == 0) return 0;
        Count = std::min(Count, FBufEnd);
    }
    std::memcpy(Buffer, FBuf.get() + FBufPos, std::size_t(Count));
    FBufPos += Count;
    FFilePos += Count;
    return Count;
}

Integer TBufFileStream::Write(const void* Buffer, Integer Count) {
    // The file's own position runs ahead of the logical one by what the buffer holds, so write
    // at the logical position and drop the buffer, which no longer matches the file.
    if (Count <= 0) return 0;
    // After a successful write the file stands at FFilePos with an empty buffer, so a following
    // Read goes on right behind the written bytes.
    if (!FFile.seek(FFilePos)) return 0;
    const qint64 written = FFile.write(static_cast<const char*>(Buffer), Count);
    FBufPos = FBufEnd = 0;
    if (written <= 0) {
        // Puts the file back at the logical position, because the next Read fills the now empty
        // buffer from wherever the file stands.
        FFile.seek(FFilePos);
        return 0;
    }
    FFilePos += written;
    return Integer(written);
}

// An Origin other than soFromCurrent and soFromEnd counts from the beginning. soFromCurrent adds
// to the logical position, not to the file's own, which may be ahead by the buffered bytes.
std::int64_t TBufFileStream::Seek(std::int64_t Offset, Word Origin) {
    std::int64_t target = Offset;
    if (Origin == soFromCurrent) target = FFilePos + Offset;
    else if (Origin == soFromEnd) target = FFile.size() + Offset;
    if (target < 0 || !FFile.seek(target)) {
        throw EFileError(QStringLiteral("ファイル %1 の位置を移動できません。")
                             .arg(QDir::toNativeSeparators(FFile.fileName())));
    }
    // The buffer belongs to the old position; if it were kept, the next Read would return bytes
    // from there.
    FBufPos = FBufEnd = 0;
    FFilePos = target;
    return FFilePos;
}

std::int64_t TBufFileStream::Size() const { return FFile.size(); }

// ---------------------------------------------------------------------------------------------
// Browse dialogs and the write-folder guard
// ---------------------------------------------------------------------------------------------

namespace {

const QString kWriteDeniedText = QStringLiteral(
    "この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。"
    "\r\r代わりに［ドキュメント］フォルダに保存しますか？\r");

// The program's folder, the answer when the system names no folder.
QString programFolder() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot name the program's folder, so the link to the
    // running executable is resolved and its folder taken.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath(); // check-sources: outside data roots
}

// Tests for an empty name before the closing delimiter goes, so the well-known folder functions
// give a usable folder even when the system names none.
QString folderOrProgramFolder(const QString& folder) {
    return fnExcludeBackslash(folder.isEmpty() ? programFolder() : folder);
}

// User account control. Linux always keeps ordinary users out of the system folders, so the
// guard is on unless the registry file turns "EnableLUA" off explicitly.
bool uacEnabled() {
    try {
        const platform::Registry reg = platform::Registry::load();
        const QString key = QStringLiteral("\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System");
        // A missing value leaves the guard on. A value that is present must be 1 to keep it on.
        if (!reg.valueExists(platform::RegistryRoot::LocalMachine, key, QStringLiteral("EnableLUA")))
            return true;
        QVariant v;
        pcGetRegistryValue(platform::RegistryRoot::LocalMachine, key, QStringLiteral("EnableLUA"), v);
        return v.toInt() == 1;
    } catch (const platform::RegistryError&) {
        return true; // an unreadable registry file must not open the system folders
    }
}

// These names are compared as whole paths: "/home" is in the list, but a folder below it does not
// match.
const QStringList& systemFolders() {
    static const QStringList folders = {
        QStringLiteral("/bin"),  QStringLiteral("/boot"), QStringLiteral("/dev"),
        QStringLiteral("/etc"),  QStringLiteral("/home"), QStringLiteral("/lib"),
        QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/opt"),  QStringLiteral("/proc"), QStringLiteral("/root"),
        QStringLiteral("/run"),  QStringLiteral("/sbin"), QStringLiteral("/srv"),
        QStringLiteral("/sys"),  QStringLiteral("/usr"),  QStringLiteral("/var"),
    };
    return folders;
}

// Expects a path from QDir::cleanPath or a canonical one; "/etc/" with its closing delimiter would
// not match. The home folder itself counts as protected, its sub-folders do not.
bool isProtectedClean(const QString& clean) {
    if (clean == QLatin1String("/")) return true;
    if (clean == QDir::cleanPath(QDir::homePath())) return true;
    return systemFolders().contains(clean);
}

} // namespace

bool fnIsProtectedFolder(const QString& Path) {
    if (Path.trimmed().isEmpty()) return false;
    const QString clean = QDir::cleanPath(Path);
    if (isProtectedClean(clean)) return true;
    // A link or a detour (such as a link to /etc) names the same folder.
    const QString canonical = QFileInfo(clean).canonicalFilePath(); // check-sources: outside data roots
    // The canonical path is empty when the folder does not exist, and then the comparison of the
    // cleaned name alone decides.
    return !canonical.isEmpty() && isProtectedClean(canonical);
}

// Shows the dialog until a folder is accepted or the user cancels. Folder is both the starting
// point and the result, and it takes the choice before the checks, so after a refusal the dialog
// starts from the refused folder.
bool fnSelectFolder(const QString& Title, QString& Folder, Integer NoUacCheck, const QString& Root) {
    const bool uac = NoUacCheck == 0 && uacEnabled();
    IBrowseProvider* provider = BrowseProvider();
    const QString title = Title.isEmpty() ? QStringLiteral("フォルダを選択して下さい") : Title;
    for (;;) {
        if (!provider) return false;
        QString chosen = Folder;
        if (!provider->selectFolder(title, Root, chosen)) return false;
        Folder = chosen;
        // The limit counts UTF-16 units: 255 still passes, 256 ends the selection with a message
        // and false.
        if (Folder.size() > 255) {
            ShowMessageText(1, QStringLiteral("選択した場所(パス)の文字長が処理できる範囲を超えました。"
                                              "\r別の場所を選択して下さい。\r"));
            return false;
        }
        if (!uac || !fnIsProtectedFolder(Folder)) return true;
        // Yes replaces the choice with the documents folder and ends without a further check; No
        // goes back to the dialog.
        if (ShowMessageText(0, kWriteDeniedText, {mbYes, mbNo}) == mrYes) {
            Folder = fnGetMyDocuments();
            return true;
        }
    }
}

bool fnSelectComputer(const QString& Title, QString& ComputerName) {
    IBrowseProvider* provider = BrowseProvider();
    const QString title = Title.isEmpty() ? QStringLiteral("コンピュータを選択して下さい") : Title;
    for (;;) {
        if (!provider) return false;
        QString chosen = ComputerName;
        if (!provider->selectComputer(title, chosen)) return false;
        // An empty name is not accepted and brings the dialog up again. ComputerName changes only
        // together with a true result.
        if (!chosen.isEmpty()) {
            ComputerName = chosen;
            return true;
        }
    }
}

bool fnCheckWriteFolder(QString& Folder) {
    // Folder gets its closing delimiter whatever the outcome, and an empty Folder becomes "/",
    // which counts as protected. The check still works with the delimiter because
    // fnIsProtectedFolder cleans the path first.
    Folder = fnIncludeBackslash(Folder);
    if (!uacEnabled() || !fnIsProtectedFolder(Folder)) return true;
    if (ShowMessageText(0, kWriteDeniedText, {mbYes, mbNo}) == mrYes) {
        Folder = fnGetMyDocuments();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Well-known folders
// ---------------------------------------------------------------------------------------------

QString fnGetSystemDrive() { return platform::systemDrive(); }

QString fnGetMyDocuments() { return folderOrProgramFolder(platform::documentsFolder()); }

QString fnGetAppDataFolder(Byte AllUsers) {
    return folderOrProgramFolder(AllUsers != 0 ? platform::commonAppDataFolder()
                                               : platform::userAppDataFolder());
}

QString fnGetSpecialFolder(const QString& Keyword) {
    const QString key = Keyword.toLower();
    if (key == QLatin1String("desktop")) return folderOrProgramFolder(platform::desktopFolder());
    if (key == QLatin1String("mydocument")) return folderOrProgramFolder(platform::documentsFolder());
    if (key == QLatin1String("programfiles"))
        return folderOrProgramFolder(platform::programFilesFolder());
    // An unknown keyword passes an empty name and so gets the program's folder.
    return folderOrProgramFolder(QString());
}

QString fnGetTempFolder(const QString& Default) {
    // TEMP only when nobody else can plant or swap files in it.
    const QString temp = qEnvironmentVariable("TEMP");
    if (platform::isPrivateFolderOfUser(temp)) return temp; // check-sources: outside data roots
    // The caller's default goes back exactly as given, without the delimiter handling of the other
    // folder functions.
    return Default;
}

// ---------------------------------------------------------------------------------------------
// Paths and folders
// ---------------------------------------------------------------------------------------------

QString fnExcludeBackslash(const QString& Path) {
    // The root keeps its delimiter: without it, it would name no folder at all.
    if (Path.size() > 1 && Path.endsWith(QLatin1Char('/'))) return Path.left(Path.size() - 1);
    return Path;
}

QString fnIncludeBackslash(const QString& Path) {
    // An empty path becomes "/", the root, so callers for whom empty means no folder must test
    // that beforehand.
    if (Path.endsWith(QLatin1Char('/'))) return Path;
    return Path + QLatin1Char('/');
}

bool fnForceDirectory(const QString& Path) {
    if (Path.isEmpty()) return false;
    if (QFileInfo(Path).isDir()) return true; // check-sources: outside data roots
    // Creates missing parent folders too.
    return QDir().mkpath(Path); // check-sources: outside data roots
}

void pcGetSubFolders(const QString& Path, Integer Mode, QStringList& List) {
    // The list is emptied first, so a blank path or a missing folder gives an empty list rather
    // than the caller's old entries.
    List = QStringList();
    if (Path.trimmed().isEmpty()) return;
    const QDir dir(Path); // check-sources: outside data roots
    if (!dir.exists()) return;
    // Hidden folders are included and the entries come in no particular order, so a caller that
    // needs one must sort. Mode 1 gives bare names; other modes put Path in front, which leaves a
    // relative Path relative.
    const QStringList names = dir.entryList(
        QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString& name : names) List.append(Mode == 1 ? name : dir.filePath(name));
}

QString fnGetUNCPath(const QString& Path) { return Path; }
