// File and folder operations of the data module: on the local file system in stand-alone use, on
// the database server's file system (through the definition database's procedures FILEOPERATION,
// DIRECTORYTEST and LONGTOSHORTFILENAME) in client/server and server-based use.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/files/trash.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

const QStringList FileModes = {QStringLiteral("FEXIST"), QStringLiteral("FCOPY"),
                               QStringLiteral("FDEL")};
const QStringList DirectoryModes = {QStringLiteral("DEXIST"), QStringLiteral("MKDIR"),
                                    QStringLiteral("RMDIR")};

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
    try {
        dmdetail::TransactionScope scope(IBTransactionDEF);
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
        scope.Commit();
        return result;
    } catch (const std::exception& e) {
        try {
            IBSQLDEF.Close();
        } catch (...) {
        }
        dmdetail::reportError(e, QStringLiteral("TDM.ServerFileOperation"),
                              QStringLiteral("サーバーへのファイル操作(%1)に失敗しました。").arg(mode), true);
        return false;
    }
}

QString TDM::ServerLongToShortFileName(const QString& AFilePath1) {
    if (AFilePath1.trimmed().isEmpty())
        return QString();

    DefinitionConnection connection(*this);
    try {
        dmdetail::TransactionScope scope(IBTransactionDEF);
        IBSQLDEF.Close();
        IBSQLDEF.SetSQL(QStringLiteral("SELECT SHORTNAME FROM LONGTOSHORTFILENAME(:LONGNAME)"));
        if (!IBSQLDEF.Prepared())
            IBSQLDEF.Prepare();
        IBSQLDEF.ParamByName(QStringLiteral("LONGNAME")).setString(AFilePath1);
        IBSQLDEF.ExecQuery();
        const QString result =
            IBSQLDEF.Eof() ? QString() : IBSQLDEF.FieldByName(QStringLiteral("SHORTNAME")).AsString();
        IBSQLDEF.Close();
        scope.Commit();
        return result;
    } catch (const std::exception& e) {
        try {
            IBSQLDEF.Close();
        } catch (...) {
        }
        dmdetail::reportError(e, QStringLiteral("TDM.ServerLongToShortFileName"),
                              QStringLiteral("サーバーからのファイル名の変換(LongToShort)に失敗しました。"), true);
        return QString();
    }
}

// ---------------------------------------------------------------------------------------------
// Local or on the server, by application type
// ---------------------------------------------------------------------------------------------

namespace {

// A local path below an enrolled data root is reached through the root's door, by descriptor;
// a path below none (the temporary folder, the settings) is used by name.
struct Door {
    std::shared_ptr<const platform::DataRoot> root;
    QString relative;
    explicit Door(const QString& path) { root = platform::DataRoots::find(path, &relative); }
    bool below() const { return root != nullptr; }
    bool usable() const { return root && root->isValid(); }
};

// A failure of the door is said to the operator as the name-based copy says its own.
bool sayDoorError(const QString& error) {
    if (!error.isEmpty()) ShowMessageText(1, error);
    return false;
}

bool copyThroughDoors(const QString& from, const QString& to) {
    const Door source(from);
    Door target(to);
    // A folder that exists receives the file by its name, as the copy by name does.
    if (target.usable() && target.root->isFolder(target.relative))
        target.relative = dmdetail::joinPath(target.relative, QFileInfo(from).fileName());
    QString error;
    if ((source.below() && !source.usable()) || (target.below() && !target.usable()))
        return sayDoorError(platform::linkRefusal(source.below() && !source.usable() ? from : to));
    if (source.below() && target.below())
        return source.root->copyFile(source.relative, *target.root, target.relative, &error) || sayDoorError(error);
    if (source.below()) {
        const platform::UniqueFd in(source.root->openRead(source.relative));
        if (!in.isValid())
            return sayDoorError(platform::doorErrorText(errno, from, QStringLiteral("読み込めません")));
        platform::ReplacingFile out(to); // check-sources: outside data roots
        if (!out.open()) return sayDoorError(out.errorString());
        return platform::copyDescriptorReplacing(in.get(), out, from, &error) || sayDoorError(error);
    }
    // The source lies outside every data root: opened by name, never through a link at its end.
    const platform::UniqueFd in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)); // check-sources: outside data roots
    if (!in.isValid())
        return sayDoorError(QStringLiteral("「%1」を読み込めません: %2").arg(from, platform::fileErrorCause(errno)));
    return target.root->writeFrom(in.get(), target.relative, &error) || sayDoorError(error);
}

} // namespace

bool TDM::AccDirectoryExists(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA: {
        const Door door(AFilePath);
        if (door.below()) return door.usable() && door.root->isFolder(door.relative);
        return QFileInfo(AFilePath).isDir(); // check-sources: outside data roots
    }
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("DExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMakeDirectory(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA: {
        const Door door(AFilePath);
        if (door.below()) return door.usable() && door.root->makeFolder(door.relative, true);
        return fnForceDirectory(AFilePath); // check-sources: outside data roots
    }
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("MkDir"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccDeleteDirectory(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako) {
    switch (AAppType) {
    case mqatSA: {
        const Door door(AFilePath);
        // A folder of a data set goes through its root's door, for good or into the trash: it is
        // named in the folder the door holds, so a link put on the way is taken as a link and never
        // followed.
        if (door.below() && !door.relative.isEmpty()) {
            QString error;
            if (!door.usable()) return sayDoorError(platform::linkRefusal(AFilePath));
            if (!AGomiBako) return door.root->removeTree(door.relative, &error) || sayDoorError(error);
            QString name;
            const platform::DataRoot above = door.root->parentOf(door.relative, &name);
            if (!above.isValid())
                return sayDoorError(platform::doorErrorText(above.error(), AFilePath, QStringLiteral("削除できません")));
            return platform::moveToTrashAt(above, name, AFilePath, &error) || sayDoorError(error);
        }
        // Outside every data root, or an enrolled root itself (whose own name is the
        // administrator's, above the door).
        return fnSafeDeleteFile(AFilePath, 3, AGomiBako, true); // check-sources: outside data roots
    }
    case mqatCS:
    case mqatSBC:
        // The server has no trash: its folder is gone for good.
        return ServerFileOperation(QStringLiteral("RmDir"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccFileExists(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA: {
        const Door door(AFilePath);
        if (door.below()) return door.usable() && door.root->isFile(door.relative);
        return QFileInfo(AFilePath).isFile(); // check-sources: outside data roots
    }
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("FExist"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccDeleteFile(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako) {
    switch (AAppType) {
    case mqatSA: {
        const Door door(AFilePath);
        // A file of a data set goes for good: the trash is a folder outside the data root.
        if (door.below()) {
            QString error;
            if (!door.usable()) return sayDoorError(platform::linkRefusal(AFilePath));
            return door.root->removeFile(door.relative, &error) || sayDoorError(error);
        }
        return fnSafeDeleteFile(AFilePath, 3, AGomiBako, true); // check-sources: outside data roots
    }
    case mqatCS:
    case mqatSBC:
        return ServerFileOperation(QStringLiteral("FDel"), AFilePath, QString());
    }
    return false;
}

bool TDM::AccMoveFile(const QString& AMotoFilePath, const QString& ASakiFilePath,
                      TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA: {
        // Like the system's move: an existing target is not replaced; failures are silent.
        const Door from(AMotoFilePath), to(ASakiFilePath);
        if (from.below() || to.below())
            return from.usable() && to.usable() && from.root == to.root &&
                   from.root->rename(from.relative, to.relative, false);
        return QFile::rename(AMotoFilePath, ASakiFilePath); // check-sources: outside data roots
    }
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
        if (Door(AMotoFilePath).below() || Door(ASakiFilePath).below())
            return copyThroughDoors(AMotoFilePath, ASakiFilePath);
        return fnSafeCopyFile(AMotoFilePath, ASakiFilePath, 2); // check-sources: outside data roots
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
