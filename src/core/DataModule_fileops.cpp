// File and folder operations of the data module: on the local file system in stand-alone use, on
// the database server's file system (through the definition database's procedures FILEOPERATION,
// DIRECTORYTEST and LONGTOSHORTFILENAME) in client/server and server-based use.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>
#include <filesystem>
#include <system_error>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"

namespace fs = std::filesystem;

namespace {

const QStringList FileModes = {QStringLiteral("FEXIST"), QStringLiteral("FCOPY"),
                               QStringLiteral("FDEL")};
const QStringList DirectoryModes = {QStringLiteral("DEXIST"), QStringLiteral("MKDIR"),
                                    QStringLiteral("RMDIR")};

fs::path nativePath(const QString& APath) { return fs::path(QFile::encodeName(APath).toStdString()); }

// Refuses what may never be deleted, moved or copied wholesale: nothing at all, the root and the
// system folders.
bool isSafePath(const QString& APath) {
    return !APath.trimmed().isEmpty() && !fnIsProtectedFolder(APath);
}

// The local delete (a file, a folder with its contents, or a link itself, never what it points
// to), into the trash when AUndo.
bool localDelete(const QString& APath, bool AUndo) {
    if (!isSafePath(APath)) {
        pcShowCommaMessage(QStringLiteral("ルート・システムディレクトリは、削除できません。<%1> ").arg(APath),
                           mtError);
        return false;
    }
    const QFileInfo info(APath);
    bool done = false;
    if (!info.exists() && !info.isSymLink())
        done = false;
    else if (AUndo)
        done = QFile::moveToTrash(APath);
    else if (info.isDir() && !info.isSymLink())
        done = QDir(APath).removeRecursively();
    else
        done = QFile::remove(APath);
    if (!done)
        ShowMessageText(1, QStringLiteral("\"%1\"を削除できません。").arg(APath));
    return done;
}

// The local copy: a file (or a folder with its contents) to ATo, or into ATo when that is a folder;
// missing folders of the target are made and an existing target file is replaced.
bool localCopy(const QString& AFrom, const QString& ATo) {
    if (!isSafePath(AFrom) || !isSafePath(ATo)) {
        pcShowCommaMessage(QStringLiteral("指定ディレクトリ[%1->%2]の複写・移動はできません。 ").arg(AFrom, ATo),
                           mtError);
        return false;
    }
    try {
        const fs::path from = nativePath(AFrom);
        fs::path to = nativePath(ATo);
        if (fs::is_directory(to))
            to /= from.filename();
        if (fs::is_directory(from)) {
            fs::create_directories(to);
            fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
            return true;
        }
        if (!fs::exists(from))
            throw fs::filesystem_error("no such file", from, std::make_error_code(std::errc::no_such_file_or_directory));
        if (to.has_parent_path())
            fs::create_directories(to.parent_path());
        // A copy that fails half way must not have destroyed the file it was to replace.
        fs::path temporary = to;
        temporary += ".copying";
        fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
        std::error_code ec;
        fs::rename(temporary, to, ec);
        if (ec) {
            fs::remove(temporary);
            throw fs::filesystem_error("cannot replace the target", to, ec);
        }
        return true;
    } catch (const std::exception& e) {
        ShowMessageText(1, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The server's procedures
// ---------------------------------------------------------------------------------------------

namespace {

// Connects the definition database for one operation when it is closed, and closes it again
// afterwards; a connection that was open stays open.
class DefinitionConnection {
public:
    explicit DefinitionConnection(TDM& dm) : dm_(dm) {
        if (!dm_.IBDatabaseDEF.Connected())
            madeHere_ = dm_.fnAccDefConnected(SysDef.SERVERNAME, true);
    }
    ~DefinitionConnection() {
        if (!madeHere_ || !dm_.IBDatabaseDEF.Connected())
            return;
        try {
            dm_.IBDatabaseDEF.Close();
        } catch (...) {
            dm_.IBDatabaseDEF.ForceClose();
        }
    }
    DefinitionConnection(const DefinitionConnection&) = delete;
    DefinitionConnection& operator=(const DefinitionConnection&) = delete;

private:
    TDM& dm_;
    bool madeHere_ = false;
};

} // namespace

bool TDM::ServerFileOperation(const QString& AMode, const QString& AFilePath1,
                              const QString& AFilePath2) {
    const QString mode = AMode.toUpper();
    const bool fileMode = FileModes.contains(mode);
    if (!fileMode && !DirectoryModes.contains(mode))
        return false;
    if (AFilePath1.trimmed().isEmpty())
        return false;
    if (mode == QLatin1String("FCOPY") && AFilePath2.trimmed().isEmpty())
        return false;

    DefinitionConnection connection(*this);
    bool started = false;
    try {
        started = dmdetail::startIfInactive(IBTransactionDEF);
        IBSQLDEF.Close();
        IBSQLDEF.SetSQL(fileMode
                            ? QStringLiteral("SELECT WBOOL FROM FILEOPERATION(:MODE,:FILEPATH1,:FILEPATH2)")
                            : QStringLiteral("SELECT WBOOL FROM DIRECTORYTEST(:MODE,:FILEPATH1)"));
        if (!IBSQLDEF.Prepared())
            IBSQLDEF.Prepare();
        IBSQLDEF.ParamByName(QStringLiteral("MODE")).setString(mode);
        IBSQLDEF.ParamByName(QStringLiteral("FILEPATH1")).setString(AFilePath1);
        if (fileMode)
            IBSQLDEF.ParamByName(QStringLiteral("FILEPATH2")).setString(AFilePath2);
        IBSQLDEF.ExecQuery();
        const bool result = !IBSQLDEF.Eof() && IBSQLDEF.FieldByName(QStringLiteral("WBOOL")).AsInteger() == 1;
        IBSQLDEF.Close();
        dmdetail::commitIfStarted(IBTransactionDEF, started);
        return result;
    } catch (const std::exception& e) {
        try {
            IBSQLDEF.Close();
        } catch (...) {
        }
        dmdetail::rollbackQuietly(IBTransactionDEF, started);
        dmdetail::reportError(e, QStringLiteral("TDM.ServerFileOperation"),
                              QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode), true);
        return false;
    }
}

QString TDM::ServerLongToShortFileName(const QString& AFilePath1) {
    if (AFilePath1.trimmed().isEmpty())
        return QString();

    DefinitionConnection connection(*this);
    bool started = false;
    try {
        started = dmdetail::startIfInactive(IBTransactionDEF);
        IBSQLDEF.Close();
        IBSQLDEF.SetSQL(QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
        if (!IBSQLDEF.Prepared())
            IBSQLDEF.Prepare();
        IBSQLDEF.ParamByName(QStringLiteral("LONGNAME")).setString(AFilePath1);
        IBSQLDEF.ExecQuery();
        const QString result =
            IBSQLDEF.Eof() ? QString() : IBSQLDEF.FieldByName(QStringLiteral("SHORTNAME")).AsString();
        IBSQLDEF.Close();
        dmdetail::commitIfStarted(IBTransactionDEF, started);
        return result;
    } catch (const std::exception& e) {
        try {
            IBSQLDEF.Close();
        } catch (...) {
        }
        dmdetail::rollbackQuietly(IBTransactionDEF, started);
        dmdetail::reportError(e, QStringLiteral("TDM.ServerLongToShortFileName"),
                              QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。"), true);
        return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// Local or on the server, by application type
// ---------------------------------------------------------------------------------------------

bool TDM::AccDirectoryExists(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA:
        return QFileInfo(AFilePath).isDir();
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("DExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMakeDirectory(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA:
        return fnForceDirectory(AFilePath);
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("MkDir"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccDeleteDirectory(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako) {
    switch (AAppType) {
    case mqatSA:
        return localDelete(AFilePath, AGomiBako);
    case mqatCS:
    case mqatSBC:
        // The server has no trash: its folder is gone for good.
        return ServerFileOperation(QStringLiteral("RmDir"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccFileExists(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA:
        return QFileInfo(AFilePath).isFile();
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("FExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccDeleteFile(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako) {
    switch (AAppType) {
    case mqatSA:
        return localDelete(AFilePath, AGomiBako);
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("FDel"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMoveFile(const QString& AMotoFilePath, const QString& ASakiFilePath,
                      TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA:
        // Like the system's move: an existing target is not replaced; failures are silent.
        return QFile::rename(AMotoFilePath, ASakiFilePath);
    case mqatCS:
    case mqatSBC:
        // The source goes only once its copy is there.
        if (!ServerFileOperation(QStringLiteral("FCopy"), AMotoFilePath, ASakiFilePath))
            return false;
        return ServerFileOperation(QStringLiteral("FDel"), AMotoFilePath, QString());
    }
    return false;
}

bool TDM::AccCopyFile(const QString& AMotoFilePath, const QString& ASakiFilePath,
                      TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA:
        return localCopy(AMotoFilePath, ASakiFilePath);
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("FCopy"), AMotoFilePath, ASakiFilePath);
    }
    return false;
}

QString TDM::AccLongToShortFileName(const QString& AFilePath, TMqAppType AAppType) {
    // Short names exist on neither side any more: the path serves as it is.
    return AFilePath;
}
