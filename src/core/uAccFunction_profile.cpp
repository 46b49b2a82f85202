// Company profile tests, the computer name, the sort of statement keys and the file operations
// of the program (delete, move, copy) with their guard against the root and the system folders.
#include "core/uAccFunction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "core/uAccFunction2.h"
#include "core/uAccFunction_setting.h"
#include "core/uAccMessage.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/system_info.h"

namespace fs = std::filesystem; // check-sources: names only

namespace {

const QString kProfileGroup = QStringLiteral("法人概要");
const QString kTextType = QStringLiteral("文字");

QString profileText(const QString& ACode, const QString& ADefault, platform::ibx::TIBTransaction* AReadIn) {
    QVariant value;
    ReadMsdHoukoku(kProfileGroup, ACode, kTextType, value, ADefault, AReadIn);
    return value.toString();
}

fs::path nativePath(const QString& APath) { return fs::path(QFile::encodeName(APath).toStdString()); } // check-sources: names only

bool hasWildcard(const QString& AName) {
    return AName.contains(QLatin1Char('*')) || AName.contains(QLatin1Char('?'));
}

// The entries a path names: itself, or with a wildcard in its last part the matching entries of
// its folder (hidden ones too, as the shell does). Empty when a wildcard matches nothing.
QStringList expandSource(const QString& APath, bool& AWildcard) {
    const QFileInfo info(APath); // check-sources: names only
    AWildcard = hasWildcard(info.fileName());
    if (!AWildcard) return {APath};
    QDir dir(info.path()); // check-sources: outside data roots
    const QStringList names = dir.entryList({info.fileName()}, QDir::AllEntries | QDir::Hidden |
                                                                   QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    QStringList paths;
    for (const QString& name : names) paths << dir.filePath(name);
    return paths;
}

// One file to ATo: written beside the target and renamed over it when complete, so a copy that
// fails half way never destroys the file it was to replace.
void copyOneFile(const fs::path& AFrom, const fs::path& ATo) { // check-sources: names only
    if (!fs::is_regular_file(AFrom)) // check-sources: outside data roots
        throw fs::filesystem_error("not a file", AFrom, // check-sources: names only
                                   std::make_error_code(std::errc::no_such_file_or_directory));
    if (ATo.has_parent_path()) fs::create_directories(ATo.parent_path()); // check-sources: outside data roots
    QString error;
    if (!platform::copyFileReplacing(QFile::decodeName(QByteArray::fromStdString(AFrom.string())), // check-sources: outside data roots
                                     QFile::decodeName(QByteArray::fromStdString(ATo.string())), &error))
        throw std::runtime_error(error.toStdString());
}

// A file or a folder with its contents to ATo (links are copied as links, never followed); every
// file of a folder is replaced as a whole, like a single one.
void copyEntry(const fs::path& AFrom, const fs::path& ATo) { // check-sources: names only
    const fs::file_status status = fs::symlink_status(AFrom); // check-sources: outside data roots
    if (fs::is_directory(status)) { // check-sources: outside data roots
        fs::create_directories(ATo); // check-sources: outside data roots
        for (const fs::directory_entry& entry : fs::directory_iterator(AFrom)) // check-sources: outside data roots
            copyEntry(entry.path(), ATo / entry.path().filename());
    } else if (fs::is_symlink(status)) { // check-sources: outside data roots
        if (ATo.has_parent_path()) fs::create_directories(ATo.parent_path()); // check-sources: outside data roots
        std::error_code ignored;
        fs::remove(ATo, ignored); // check-sources: outside data roots
        fs::copy_symlink(AFrom, ATo); // check-sources: outside data roots
    } else {
        copyOneFile(AFrom, ATo);
    }
}

void moveEntry(const fs::path& AFrom, const fs::path& ATo) { // check-sources: names only
    if (ATo.has_parent_path()) fs::create_directories(ATo.parent_path()); // check-sources: outside data roots
    std::error_code ec;
    fs::rename(AFrom, ATo, ec); // check-sources: outside data roots
    if (!ec) return;
    // Another file system, or a folder onto a folder that holds files: copy, then remove.
    copyEntry(AFrom, ATo);
    fs::remove_all(AFrom); // check-sources: outside data roots
}

// The local delete of one entry: a file, a folder with its contents, or a link itself (never
// what it points to); into the trash when AUndo.
bool deleteEntry(const QString& APath, bool AUndo) {
    const QFileInfo info(APath); // check-sources: outside data roots
    if (!info.exists() && !info.isSymLink()) return false;
    if (AUndo) {
        // The trash lies in the user's data folder; Qt falls back to the working folder when that
        // folder does not exist yet (a new account), so it is made first.
        QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)); // check-sources: outside data roots
        return QFile::moveToTrash(APath); // check-sources: outside data roots
    }
    if (info.isDir() && !info.isSymLink()) return QDir(APath).removeRecursively(); // check-sources: outside data roots
    return QFile::remove(APath); // check-sources: outside data roots
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Company profile
// ---------------------------------------------------------------------------------------------

bool fnCheckZaidanSyakaiTokutei() { return fnCheckZaidanSyakaiTokutei(nullptr); }

bool fnCheckZaidanSyakaiTokutei(platform::ibx::TIBTransaction* AReadIn) {
    if (profileText(QStringLiteral("財団社団"), QString(), AReadIn) == QStringLiteral("財団")) return true;
    const QString kind = profileText(QStringLiteral("医療法人"), QString(), AReadIn);
    return kind == QStringLiteral("社会") || kind == QStringLiteral("特定");
}

bool fnIsKikinAri() { return fnIsKikinAri(nullptr); }

bool fnIsKikinAri(platform::ibx::TIBTransaction* AReadIn) {
    return profileText(QStringLiteral("基金"), QStringLiteral("無"), AReadIn) == QStringLiteral("有");
}

// ---------------------------------------------------------------------------------------------
// Computer name and sorting
// ---------------------------------------------------------------------------------------------

void pcGetComputerName(QString& AName) {
    if (AppType == mqatSBC) {
        AName = SysDef.SYSUSER.isEmpty() ? QStringLiteral("ANONYMOUS") : SysDef.SYSUSER;
        return;
    }
    AName = platform::computerName();
    if (AName.isEmpty()) AName = QStringLiteral("PCNAME-ERROR");
}

void pcQuickSortKey(std::span<TQSORT> A, Integer ALo, Integer AHi) {
    if (ALo >= AHi) return;
    if (ALo < 0 || std::size_t(AHi) >= A.size())
        throw std::out_of_range("pcQuickSortKey: index outside the key array");
    // Hoare's partition on the middle key; QString's operator< compares UTF-16 units.
    const QString pivot = A[std::size_t((ALo + AHi) / 2)].Key;
    Integer i = ALo;
    Integer j = AHi;
    do {
        while (A[std::size_t(i)].Key < pivot) ++i;
        while (pivot < A[std::size_t(j)].Key) --j;
        if (i <= j) {
            std::swap(A[std::size_t(i)], A[std::size_t(j)]);
            ++i;
            --j;
        }
    } while (i <= j);
    if (ALo < j) pcQuickSortKey(A, ALo, j);
    if (i < AHi) pcQuickSortKey(A, i, AHi);
}

// ---------------------------------------------------------------------------------------------
// File operations
// ---------------------------------------------------------------------------------------------

QString fnGetSystemDirectory() { return QStringLiteral("/usr"); }

bool fnIsSafePath(const QString& APath) {
    if (APath.trimmed().isEmpty()) return false;
    if (fnIsProtectedFolder(APath)) return false;
    const QFileInfo info(APath); // check-sources: names only
    // "/etc/*" reaches every entry of /etc: the folder the wildcard runs in decides.
    if (hasWildcard(info.fileName()) && fnIsProtectedFolder(info.path())) return false;
    return true;
}

bool fnSafeDeleteFile(const QString& APath, Integer AMode, bool AUndo, bool AShowError) {
    if (AMode != 3 && AMode != 4) return false;
    if (!fnIsSafePath(APath)) {
        const QString format = AMode == 3 ? QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ")
                                          : QStringLiteral("ルート・システムディレクトリは、変更できません。<%1> ");
        pcShowCommaMessage(format.arg(APath), mtError);
        return false;
    }
    if (AMode == 4) return false;

    bool wildcard = false;
    const QStringList entries = expandSource(APath, wildcard);
    bool done = !entries.isEmpty();
    for (const QString& entry : entries) {
        if (!deleteEntry(entry, AUndo)) done = false;
    }
    if (!done && AShowError) ShowMessageText(1, QStringLiteral("\"%1\"を削除できません。").arg(APath));
    return done;
}

bool fnSafeCopyFile(const QString& AFrom, const QString& ATo, Integer AMode) {
    if (AMode != 1 && AMode != 2) return false;
    if (!fnIsSafePath(AFrom) || !fnIsSafePath(ATo)) {
        pcShowCommaMessage(QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ").arg(AFrom, ATo),
                           mtError);
        return false;
    }
    try {
        bool wildcard = false;
        const QStringList sources = expandSource(AFrom, wildcard);
        if (sources.isEmpty())
            throw fs::filesystem_error("no file matches", nativePath(AFrom), // check-sources: names only
                                       std::make_error_code(std::errc::no_such_file_or_directory));
        const fs::path to = nativePath(ATo); // check-sources: names only
        // Several sources, or a target folder that exists, receive the entries by their names.
        const bool intoFolder = wildcard || fs::is_directory(to); // check-sources: outside data roots
        if (wildcard) fs::create_directories(to); // check-sources: outside data roots
        for (const QString& source : sources) {
            const fs::path from = nativePath(source); // check-sources: names only
            if (!fs::exists(fs::symlink_status(from))) // check-sources: outside data roots
                throw fs::filesystem_error("no such file or folder", from, // check-sources: names only
                                           std::make_error_code(std::errc::no_such_file_or_directory));
            const fs::path target = intoFolder ? to / from.filename() : to; // check-sources: names only
            if (AMode == 2) copyEntry(from, target);
            else moveEntry(from, target);
        }
        return true;
    } catch (const fs::filesystem_error& e) { // check-sources: names only
        // The library's text is English: the operator reads the entry and the system's cause.
        const fs::path& where = e.path1().empty() ? nativePath(AFrom) : e.path1(); // check-sources: names only
        ShowMessageText(1, QStringLiteral("「%1」を%2できません。\r\n%3")
                               .arg(QFile::decodeName(QByteArray::fromStdString(where.string())),
                                    AMode == 2 ? QStringLiteral("複写") : QStringLiteral("移動"),
                                    platform::fileErrorCause(e.code().value())));
        return false;
    } catch (const platform::EndedBySignal&) {
        throw; // the program ends: the step that copies stops, nothing failed
    } catch (const std::exception& e) {
        // The replacing writer's own texts, already in Japanese.
        ShowMessageText(1, QString::fromUtf8(e.what()));
        return false;
    }
}

bool fnCopyFile(const QString& AFrom, const QString& ATo) {
    try {
        copyOneFile(nativePath(AFrom), nativePath(ATo));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
