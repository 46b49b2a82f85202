// Connections of the data module: definition, company, previous-year and file-management
// databases, the in-use test, dropping a company database and the server check.
#include "core/DataModule.h"

#include <QVariant>

#include <cerrno>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/DataModule_p.h"
#include "core/uAccServices.h"
#include "core/uAccFunction2.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/pinned_database.h"

using namespace dmdetail;

namespace {

const QString kMsgDefConnect = QStringLiteral("システムデータベースの接続処理に失敗しました。");
const QString kMsgDatConnect = QStringLiteral(
    "ユーザーデータベースの接続処理に失敗しました。\rDBファイルが削除、破損 または "
    "使用中の可能性がありますので接続パスを確認して下さい。");
const QString kMsgInConnection = QStringLiteral("データベースの使用情報の取得に失敗しました。");
const QString kMsgDrop =
    QStringLiteral("ユーザーデータベースの削除処理に失敗しました。\r接続パスを確認して下さい。");
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kMsgHeldElsewhere = QStringLiteral(
    "データは他のプログラムが使用中のため、接続できませんでした。\r"
    "他のプログラムの処理が終わってから、もう一度実行してください。");

// The local engine opens a database file for its own process alone: another program that has the
// file open answers any second one with this engine text. The data is then in use, not faulty.
QString connectFailure(const std::exception& e, const QString& AOtherwise) {
    // For an exception that is no EIBError the pointer cast gives null instead of throwing, so its
    // what() text is searched instead. Without a match the caller's own wording comes back.
    const auto* ib = dynamic_cast<const EIBError*>(&e);
    const QString text = ib ? ib->Message() : QString::fromUtf8(e.what());
    return text.contains(QStringLiteral("already opened with engine instance"), Qt::CaseInsensitive)
               ? kMsgHeldElsewhere
               : AOtherwise;
}

// How long the server check waits for the server to accept.
constexpr int kConnectTimeoutMs = 5000;

// Holds one socket for one turn of the address loop, so each continue or return closes it. A copy
// would close the same descriptor twice.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// A plain TCP connect to host and port, nothing sent.
bool tcpAnswers(const QString& host, int port) {
    addrinfo hints{};
    // Both IPv4 and IPv6 addresses of the host are wanted; they are tried in the resolver's order
    // until one accepts.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const QByteArray h = host.toUtf8();
    const QByteArray p = QByteArray::number(port);
    // The empty name is turned away before the lookup runs. A failed lookup leaves no list to
    // free, which is why the owner is set up after this test.
    if (h.isEmpty() || ::getaddrinfo(h.constData(), p.constData(), &hints, &list) != 0)
        return false;
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(list, &::freeaddrinfo);
    for (addrinfo* a = list; a; a = a->ai_next) {
        // Non-blocking, so that connect returns at once and the waiting is bounded by poll instead
        // of the system's much longer connect timeout.
        FdCloser s{::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                            a->ai_protocol)};
        if (s.fd < 0) continue;
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) == 0) return true;
        // EINPROGRESS means the connect is under way. Another error settles this address, and the
        // next one is tried.
        if (errno != EINPROGRESS) continue;
        pollfd pfd{s.fd, POLLOUT, 0};
        // 0 is a timeout and -1 an error; both move on to the next address. The limit counts per
        // address: a host with two silent addresses takes 2 x 5000 ms, ten seconds, to fail.
        if (::poll(&pfd, 1, kConnectTimeoutMs) != 1) continue;
        // A socket also turns writable when its connect has failed, so poll alone proves nothing;
        // SO_ERROR holds the real outcome, 0 for connected.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0) return true;
    }
    return false;
}

} // namespace

bool TDM::fnAccDefConnected(QString AHostName, bool AExceptOn) {
    if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
    // An open connection is kept even when AHostName names another host; a caller who wants a
    // different server has to close this one first.
    if (IBDatabaseDEF.Connected()) return true;
    try {
        // The definition folder is the settings' own (it may lie behind a link): only the file in it
        // must be none.
        connectDatabase(IBDatabaseDEF,
                        DataBaseName(AHostName, SysDef.IBPATHDEF, DataDefFile, IsRemoteHost(AHostName)),
                        SysDef.IBPATHDEF);
        return IBDatabaseDEF.Connected();
    } catch (const std::exception& e) {
        // With AExceptOn true the failure is handled here: a message and false. With false the
        // original exception goes on to the caller, its type kept.
        if (!AExceptOn) throw;
        reportError(e, QStringLiteral("TDM.fnAccDefConnected"), connectFailure(e, kMsgDefConnect), false);
        return false;
    }
}

bool TDM::fnAccFileManConnected(QString AHostName) {
    try {
        // Tested before the connection state, so a missing file gives false even while IBFileMan
        // is open. Outside stand-alone use the test is a query through the definition database,
        // which is opened for it if need be.
        if (!AccFileExists(joinPath(SysDef.IBPATHDEF, FileManDataBaseFile), AppType)) return false;
        if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
        if (IBFileMan.Connected()) return true;
        connectDatabase(IBFileMan,
                        DataBaseName(AHostName, SysDef.IBPATHDEF, FileManDataBaseFile, IsRemoteHost(AHostName)),
                        SysDef.IBPATHDEF);
        return IBFileMan.Connected();
    } catch (...) {
        // No message here: a failure of whatever kind just reads as the database not being
        // available.
        return false;
    }
}

bool TDM::fnAccDatConnected(QString AHostName, QString AIBPathDat, bool AIniWrite, bool* ARefused) {
    if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
    if (AIBPathDat.isEmpty()) AIBPathDat = SysDef.IBPATHDAT;
    // Reset before the first exit. Afterwards true means the way to the folder was refused and the
    // operator has been told; false with a false result covers a missing file, which is silent,
    // and the reported database errors.
    if (ARefused) *ARefused = false;
    // A link on the way, or a way others may change, is said as such: the data set is neither
    // missing nor broken.
    auto refused = [&](const QString& AText) {
        if (ARefused) *ARefused = true;
        ShowMessageText(1, AText.isEmpty() ? platform::linkRefusal(platform::shownPath(AIBPathDat)) : AText);
        return false;
    };
    try {
        const TMqAppType mode = AHostName == kLoopback ? mqatSA : AppType;
        bool below = false;
        // reach sets below when the path lies under a data root. In the other modes it stays false
        // and the test goes on to AccFileExists.
        const platform::DataRoot folder = mode == mqatSA ? platform::DataRoots::reach(AIBPathDat, &below) : platform::DataRoot();
        // These two errors alone are shown as a refusal; another one, such as ENOENT, falls to the
        // next test and returns false without a message.
        if (below && !folder.isValid() && (folder.error() == ELOOP || folder.error() == EXDEV)) return refused(QString());
        if (below ? !(folder.isValid() && folder.isFile(DataFile)) : !AccFileExists(joinPath(AIBPathDat, DataFile), mode))
            return false;

        // Closed only now that the new file is known to exist, so a wrong path leaves the company
        // that is open untouched.
        if (IBDatabaseDAT.Connected()) IBDatabaseDAT.Close();
        connectDatabase(IBDatabaseDAT,
                        DataBaseName(AHostName, AIBPathDat, DataFile, IsRemoteHost(AHostName)));

        if (AIniWrite) {
            if (IDataInfomationAccess* info = DataInfomationAccess()) {
                TDataInfoFacts rec;
                info->GetDataInfoRec(rec);
                // 2 marks the data set as in use by this operator; fnAccDatRelease writes 1 to
                // free it. The mark follows the attach, so a failed attach leaves none.
                rec.Status = 2;
                rec.OpCode = SysDef.OPCODE;
                rec.OpName = SysDef.OPNAME;
                if (AppType == mqatSA) info->WriteIniFile(AIBPathDat, rec);
            }
        }
        return IBDatabaseDAT.Connected();
    } catch (const platform::ibx::EIBUnsafeWay& e) {
        // The first matching handler wins, so the two refusals stand ahead of EIBError and
        // std::exception. This one brings its own text; an empty text falls back to the link
        // message.
        return refused(e.Message());
    } catch (const platform::ibx::EIBPathRefused&) {
        return refused(QString());
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.fnAccDatConnected"), connectFailure(e, kMsgDatConnect), false);
        // An I/O error is left out of the check. For other engine errors the last argument 1
        // forces the check even when SysDef.DataHasonCheck is off; its answer is not used, and the
        // connect still returns false.
        if (e.IBErrorCode() != EIBError::isc_io_error) ValidateFbDataBase(AHostName, AIBPathDat, 0, 1);
    } catch (const std::exception& e) {
        pcShowErrorDetail(kMsgDatConnect, errorText(e), mtError);
    }
    return false;
}

namespace {

// Closed whatever the engine answers, and its connection parameters forgotten.
void closeAndForget(platform::ibx::TIBDatabase& ADatabase) {
    if (ADatabase.Connected()) {
        try {
            ADatabase.Close();
        } catch (...) {
            // A Close that throws must not leave the database attached, nor keep the parameters
            // below from being cleared.
            ADatabase.ForceClose();
        }
    }
    ADatabase.Params.clear();
}

} // namespace

bool TDM::fnAccDatDisConnected(QString AIBPathDat, bool AIniWrite, bool ADataListUpdate,
                               bool AReplace_AccDef1_ListName) {
    // Runs while the company database is still open, and comes first because an empty AIBPathDat
    // is resolved there. Its failures do not come back here, so the close below is reached.
    fnAccDatRelease(AIBPathDat, AIniWrite, ADataListUpdate, AReplace_AccDef1_ListName);
    closeAndForget(IBDatabaseDAT);
    return true;
}

void TDM::fnAccDatRelease(QString AIBPathDat, bool AIniWrite, bool ADataListUpdate, bool AReplace_AccDef1_ListName) {
    if (AIBPathDat.isEmpty()) AIBPathDat = SysDef.IBPATHDAT;
    // This product kind leaves the data list alone whatever the caller asked; the information file
    // is still written if AIniWrite is set.
    if (ProductKind == 1) ADataListUpdate = false;

    if (AIniWrite || ADataListUpdate) {
        // The descriptor and the data-list controller report their own failures; closing the
        // company database goes on whatever they answer.
        try {
            TDataInfoFacts rec;
            if (IDataInfomationAccess* info = DataInfomationAccess()) info->GetDataInfoRec(rec);
            // The counterpart of the 2 set by fnAccDatConnected. The other fields go back as they
            // were just read.
            rec.Status = 1;
            if (AIniWrite && AppType == mqatSA) {
                // The free of the data set: one that cannot be written (a link put at its
                // information file, a full disk) leaves it busy, and the operator is told so.
                try {
                    // It has its own try so that a failed write does not skip the data-list update
                    // that follows.
                    if (IDataInfomationAccess* info = DataInfomationAccess())
                        info->WriteIniFile(AIBPathDat, rec);
                } catch (const std::exception& e) {
                    ShowMessageText(1, QStringLiteral("データの状態を元に戻せませんでした。\r%1\r%2").arg(platform::shownPath(AIBPathDat), errorText(e)));
                }
            }
            if (ADataListUpdate) {
                if (IDataListRowWriter* writer = DataListRowWriter()) {
                    TDataListRowFacts row;
                    row.Group = SysDef.GROUPID;
                    row.DataCode = rec.Code;
                    row.Shougou = rec.Shougou;
                    row.Nendo = rec.Nendo;
                    TDateTime d = 0;
                    // A text that is no date gives 0 instead of an exception, so one odd period
                    // does not stop the row from being updated.
                    row.Kishu = TryStrToDate(rec.Kishu, d) ? d : 0;
                    row.Kimatu = TryStrToDate(rec.Kimatu, d) ? d : 0;
                    row.DataKbn = rec.DataKbn;
                    row.CodeKbn = rec.CodeKbn;
                    row.Tanto = rec.Tanto;
                    row.VerMajor = rec.VerMajor;
                    row.VerMinor = rec.VerMinor;
                    row.VerRevision = rec.VerRevision;
                    row.VerText = rec.VerText;
                    row.GassanDataKbn = rec.GassanDataKbn;
                    row.CloudShare = rec.CloudShare;
                    row.ReplaceListName = AReplace_AccDef1_ListName;
                    // The name is filled in only when it is to replace the listed one; otherwise
                    // ReplaceListName is false and the field keeps its default.
                    if (AReplace_AccDef1_ListName) row.DataListName = rec.DataListName;
                    writer->UpdateDataListRow(AppType, SysDef.DataPlaceRec, AIBPathDat, row);
                }
            }
        } catch (...) {
        }
    }
}

bool TDM::fnAccDatZenkiConnected(QString AHostName, QString AIBPathDat) {
    if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
    // No fallback to SysDef.IBPATHDAT as in fnAccDatConnected: that would attach the current
    // year's data as the previous year's.
    if (AIBPathDat.isEmpty()) return false;
    try {
        const TMqAppType mode = AHostName == kLoopback ? mqatSA : AppType;
        if (!AccFileExists(joinPath(AIBPathDat, DataFile), mode)) return false;
        if (IBDatabaseZEN.Connected()) IBDatabaseZEN.Close();
        connectDatabase(IBDatabaseZEN,
                        DataBaseName(AHostName, AIBPathDat, DataFile, IsRemoteHost(AHostName)));
        return IBDatabaseZEN.Connected();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TDM.fnAccDatZenkiConnected"), kMsgDatConnect, false);
        if (e.IBErrorCode() != EIBError::isc_io_error) ValidateFbDataBase(AHostName, AIBPathDat, 0, 1);
    } catch (const std::exception& e) {
        pcShowErrorDetail(kMsgDatConnect, errorText(e), mtError);
    }
    return false;
}

bool TDM::fnAccDatZenkiDisConnected(QString) {
    closeAndForget(IBDatabaseZEN);
    return true;
}

bool TDM::AccDatInConnection(Byte AKind, QString AHostName, QString ADataFolder, bool AKeepOwn) {
    if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
    if (ADataFolder.trimmed().isEmpty()) return false;

    // Stays false when the query fails, after a message, so false alone does not prove that nobody
    // has the file open.
    bool result = false;
    // A reference, so the close and reopen below act on the module's own connection: the
    // definition database for kind 0, the company database for the rest.
    TIBDatabase& own = AKind == 0 ? IBDatabaseDEF : IBDatabaseDAT;
    bool ownWasOpen = false;
    bool ownClosed = false;
    try {
        const QString file = AKind == 0 ? DataDefFile : DataFile;
        // Both sides are lowered before comparing, and AccLongToShortFileName returns the path
        // unchanged, so this is a comparison of whole paths without regard to case: "/Data/K1"
        // equals "/data/k1".
        const QString target =
            AccLongToShortFileName(joinPath(ADataFolder, file).toLower(), AppType);

        platform::ibx::TIBServerProperties service;
        if (IsRemoteHost(AHostName)) {
            // The server name carries the port after a slash: host "srv" with port 3050 becomes
            // "srv/3050".
            service.Protocol = platform::ibx::TProtocol::TCP;
            service.ServerName = QStringLiteral("%1/%2").arg(AHostName).arg(DbPort);
        } else {
            service.Protocol = platform::ibx::TProtocol::Local;
            service.ServerName.clear();
        }
        service.Params = {QStringLiteral("user_name=SYSDBA"),
                          QStringLiteral("password=") + DbaPassword()};

        ownWasOpen = own.Connected();
        // Our own attachment would be listed like anyone else's and make the file look in use.
        // With AKeepOwn it stays open, and true may then mean just ourselves.
        if (!AKeepOwn && ownWasOpen) {
            own.Close();
            // Set after Close has succeeded; if Close throws, the connection is not reopened
            // below.
            ownClosed = true;
        }
        service.Attach();
        const auto info = service.FetchDatabaseInfo();
        for (const QString& name : info.DbName) {
            // The engine of this process may know the file by a private name of its own.
            const QString known = platform::ibx::withoutPrivateFolder(name);
            if (AccLongToShortFileName(known.toLower(), AppType) == target) result = true;
        }
        service.Detach();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.AccDatInConnection"), kMsgInConnection, true);
    }
    // Outside the first try, so the connection comes back after a failed query too. A failure to
    // reopen is reported and does not change the result.
    if (ownClosed && !own.Connected()) {
        try {
            // A data set's database comes back pinned, as it was first attached.
            if (AKind == 0) own.Open();
            else platform::ibx::OpenPinned(own);
        } catch (const std::exception& e) {
            reportError(e, QStringLiteral("TDM.AccDatInConnection"), kMsgInConnection, true);
        }
    }
    return result;
}

bool TDM::AccDatDropDatabase(QString AHostName, QString AIBPathDat) {
    if (AHostName.isEmpty()) AHostName = SysDef.SERVERNAME;
    // An empty folder ends here and is not replaced by SysDef.IBPATHDAT, or a missing argument
    // would drop the company in use.
    if (AIBPathDat.isEmpty()) return false;
    try {
        // A connection of its own, so the module's IBDatabaseDAT and its parameters are not
        // touched by the drop.
        TIBDatabase db;
        // Dropping always goes through the server outside stand-alone use, also on the loopback
        // host: the server may hold the file.
        const QString name = DataBaseName(AHostName, AIBPathDat, DataFile, AppType != mqatSA);
        // The engine of this process drops the private name it attached by; the file's own name
        // goes through its held folder.
        std::optional<platform::ibx::PinnedDatabase> pin;
        // Made before the attach and kept until after the drop, since the held folder is needed to
        // remove the file's name.
        if (AppType == mqatSA) pin.emplace(name);
        connectDatabase(db, name);
        db.DropDatabase();
        // errno is read straight after the failed removal, before another call can change it. The
        // exception lands in the handler below, so a file left behind counts as a failed drop.
        if (pin && pin->isValid() && !pin->removeFromFolder()) throw EFileError(platform::fileErrorCause(errno));
        return true;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.AccDatDropDatabase"), kMsgDrop, true);
        return false;
    }
}

bool TDM::IsFirebirdRunning() {
    // Stand-alone use opens the file in this process, so there is no server to ask.
    if (AppType == mqatSA) return true;
    // This shows that something accepts connections on the port; neither a login nor a database is
    // tried.
    if (tcpAnswers(SysDef.SERVERNAME, DbPort)) return true;

    InitMessage2InfoRec(2, FMessageInfoRec);
    QStringList lines;
    lines << QStringLiteral("ログイン処理に失敗しました。以下の理由が考えられます。");
    if (AppType == mqatSBC) {
        lines << QStringLiteral("１）%1ソリューションが正常に動作しているか確認して下さい。")
                     .arg(SbcSolutionName(SbcSolution))
              << QStringLiteral("２）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("３）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("４）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    } else {
        lines << QStringLiteral("１）サーバー上でFireBirdサービスが起動しているか確認して下さい。")
              << QStringLiteral("２）ログイン画面の[サーバー設定]ボタンを押して正しい情報が設定されているか確認して下さい。")
              << QStringLiteral("３）Windowsファイヤーウォール(市販のセキュリティソフト含む)が有効の場合は、このアプリケーションがサーバーと通信できる状態か確認して下さい。");
    }
    // The server-based text fills Caption[0] to Caption[4], the client/server one stops at 3. A
    // further line needs a caption to go into.
    for (int i = 0; i < lines.size(); ++i) FMessageInfoRec.Caption[i].Text = lines[i];
    ShowMessageBox2(FMessageInfoRec);
    return false;
}

bool TDM::GetConectionTcp(const QString& AUncPath, QString& ARemoteHostName, QString& ARemotePath) {
    ARemoteHostName.clear();
    ARemotePath.clear();
    const QString uncLead = QStringLiteral("//");
    // Only the form with forward slashes is taken. For other paths both outputs stay empty and
    // false is returned.
    if (!AUncPath.startsWith(uncLead)) return false;
    const QStringList fields = QString(AUncPath).remove(uncLead).split(QLatin1Char('/'));
    // value() gives an empty string for a field that is not there, so "//srv" yields a host and an
    // empty share.
    ARemoteHostName = fields.value(0).trimmed();
    const QString share = fields.value(1);
    // The shares of a data server are one folder on its system drive.
    const QString serverShareRoot = QStringLiteral("/tevalon/sharedata");
    // Host and share give way to the server's folder and the rest stays: "//srv/data/k1" becomes
    // host "srv" and path "/tevalon/sharedata/k1".
    ARemotePath = QString(AUncPath).replace(
        QStringLiteral("//%1/%2").arg(ARemoteHostName, share), serverShareRoot, Qt::CaseSensitive);
    return true;
}

Integer TDM::ValidateFbDataBase(const QString& AHostName, const QString& ADataName, Integer ASilent,
                                Integer AKyoseiCheck) {
    // The check runs when the caller forces it or the setting asks for it, and pub_fnDataKensyou
    // has been set. Otherwise 1 is returned, so 1 can also mean that nothing was checked.
    if ((AKyoseiCheck == 1 || SysDef.DataHasonCheck == 1) && pub_fnDataKensyou)
        return pub_fnDataKensyou(AHostName, ADataName, ASilent).toInt();
    return 1;
}
