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
        return fnSafeDeleteFile(AFilePath, 3, AGomiBako, true);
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
        return fnSafeDeleteFile(AFilePath, 3, AGomiBako, true);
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
        return fnSafeCopyFile(AMotoFilePath, ASakiFilePath, 2);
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
