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

// A local path of a data set is reached through its folder's door, by descriptor; a path that is
// no data path (the temporary folder, the settings, a file the operator picked) is used by name.

// A failure of the door is said to the operator as the name-based copy says its own.
bool sayDoorError(const QString& error) {
    if (!error.isEmpty()) ShowMessageText(1, error);
    return false;
}

QString doorError(const platform::DataRoot& door, const QString& what) {
    return platform::doorErrorText(door.error(), door.name(), what);
}

bool copyThroughDoors(const QString& from, const QString& to) {
    QString fromName, toName;
    bool fromData = false, toData = false;
    const platform::DataRoot source = platform::DataRoots::reach(from, &fromData, false, &fromName);
    // A folder that exists receives the file by its name, as the copy by name does.
    platform::DataRoot target = platform::DataRoots::reach(to, &toData);
    if (target.isValid()) toName = QFileInfo(from).fileName();
    else if (toData) target = platform::DataRoots::reach(to, &toData, false, &toName);
    if (!fromData && !toData) return fnSafeCopyFile(from, to, 2); // check-sources: outside data roots
    QString error;
    if (fromData && !source.isValid()) return sayDoorError(doorError(source, QStringLiteral("読み込めません")));
    if (toData && !target.isValid()) return sayDoorError(doorError(target, QStringLiteral("書き込めません")));
    if (fromData && toData) return source.copyFile(fromName, target, toName, &error) || sayDoorError(error);
    if (fromData) {
        const platform::UniqueFd in(source.openRead(fromName));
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
    return target.writeFrom(in.get(), toName, &error) || sayDoorError(error);
}

} // namespace

bool TDM::AccDirectoryExists(const QString& AFilePath, TMqAppType AAppType) {
    switch (AAppType) {
    case mqatSA: {
        bool data = false;
        const platform::DataRoot door = platform::DataRoots::reach(AFilePath, &data);
        if (data) return door.isValid();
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
        bool data = false;
        const platform::DataRoot door = platform::DataRoots::reach(AFilePath, &data, true);
        if (data) return door.isValid();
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
        // A folder of a data set goes through the door of the folder that holds it, for good or
        // into the trash: it is named in that folder, so a link put on the way is taken as a link
        // and never followed.
        bool data = false;
        QString name;
        const platform::DataRoot above = platform::DataRoots::reach(AFilePath, &data, false, &name);
        // EINVAL: the path is an enrolled root itself, whose own name is the administrator's.
        if (data && (above.isValid() || above.error() != EINVAL)) {
            QString error;
            // A folder already missing on the way is no failure, as a missing folder is not.
            if (!above.isValid())
                return (!AGomiBako && above.error() == ENOENT) ||
                       sayDoorError(doorError(above, QStringLiteral("削除できません")));
            if (!AGomiBako) return above.removeTree(name, &error) || sayDoorError(error);
            return platform::moveToTrashAt(above, name, AFilePath, &error) || sayDoorError(error);
        }
        // Outside every data root, or an enrolled root itself.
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
        bool data = false;
        QString name;
        const platform::DataRoot above = platform::DataRoots::reach(AFilePath, &data, false, &name);
        if (data) return above.isValid() && above.isFile(name);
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
        bool data = false;
        QString name;
        const platform::DataRoot above = platform::DataRoots::reach(AFilePath, &data, false, &name);
        // A file of a data set goes for good: the trash is a folder outside the data root.
        if (data) {
            QString error;
            if (!above.isValid())
                return above.error() == ENOENT || sayDoorError(doorError(above, QStringLiteral("削除できません")));
            return above.removeFile(name, &error) || sayDoorError(error);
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
        bool fromData = false, toData = false;
        QString a, b;
        const platform::DataRoot from = platform::DataRoots::reach(AMotoFilePath, &fromData, false, &a);
        const platform::DataRoot to = platform::DataRoots::reach(ASakiFilePath, &toData, false, &b);
        if (fromData || toData)
            return from.isValid() && to.isValid() &&
                   ::renameat2(from.fd(), QFile::encodeName(a).constData(), to.fd(), QFile::encodeName(b).constData(),
                               RENAME_NOREPLACE) == 0;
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
        return copyThroughDoors(AMotoFilePath, ASakiFilePath);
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
