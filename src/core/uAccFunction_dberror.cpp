// The central database error handler, the second error report of the balance engine, and the
// plain message boxes they use; the two error logs "ErrFbAccess" and "FB_ERROR".
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <array>

#include "core/DataModule.h"
#include "platform/files/replacing_file.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_dberror.h"
#include "platform/codec/codec.h"

namespace {

constexpr Integer LostConnectionCode = 335544721;
constexpr Integer ConsistencyCheckCode = 335544333;
// The client library reports a connection that breaks on an established attachment (a query
// running, a request being sent) as a read or write error of the connection; the network error
// itself comes only from connecting. All three mean that the server is out of reach.
constexpr Integer NetReadErrorCode = 335544726;
constexpr Integer NetWriteErrorCode = 335544727;

bool isLostConnection(Integer ACode) {
    return ACode == LostConnectionCode || ACode == NetReadErrorCode || ACode == NetWriteErrorCode;
}

const QString ClosingText = QStringLiteral(
    "\r\r[OK]ボタンを押すとアプリケーションの終了処理に入ります。（[OK]後、何回かメッセージが"
    "表示される場合があります）\rアプリケーションが終了しましたら再起動して下さい。\r");
// A tool on the command line shows no box and has no button to press: the same end, told as it
// happens there.
const QString ClosingTextWithoutBox =
    QStringLiteral("\r\rプログラムを終了します。終了しましたら、もう一度実行して下さい。\r");
const QString LostConnectionCause =
    QStringLiteral("何らかの原因でネットワークが物理的に切断されている か Firebirdサービス(RDBMS)"
                   "との通信が切断されました。");

QString closingText() { return MessagesShownInBoxes() ? ClosingText : ClosingTextWithoutBox; }
const QString StandAloneNote =
    QStringLiteral("\r※注意 共有サーバーのデータ利用時は自動保管されません。\r");

TDbErrorTerminateFunc g_terminateHook;
// Log files whose failure has been reported already (reported once per file and run).
QSet<QString> g_reportedLogFailures;
// Set while the handler reconnects, so that errors of the reconnection itself do not start
// another one.
bool g_reconnecting = false;

// Ends the application's loops. A program without an application object is not ended from here
// (a headless caller of the library): its caller returns its failure, and the run ends with that,
// after what was held back has been said and the data let go of.
void requestTerminate() {
    if (g_terminateHook) {
        g_terminateHook();
    } else if (QCoreApplication::instance()) {
        QCoreApplication::exit(1);
    }
}

// The platform's message dialog with the single button OK. Lines are split at CR, LF and CR LF;
// lines beyond the box's capacity stay together in its last line.
void showOkBox(TMsgDlgType AKind, const QString& AText) {
    TMessage2InfoRec rec;
    InitMessage2InfoRec(Byte(AKind), rec);
    rec.DlgType = AKind;
    rec.DlgButtons = {mbOK};
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = AText.split(lineBreak);
    while (lines.size() > 1 && lines.last().isEmpty()) lines.removeLast();
    for (int i = 0; i < lines.size(); ++i) {
        if (i == Message2LineCount - 1) {
            rec.Caption[std::size_t(i)].Text = lines.mid(i).join(QLatin1Char('\r'));
            break;
        }
        rec.Caption[std::size_t(i)].Text = lines.at(i);
    }
    ShowMessageBox2(rec);
}

QString timeStamp() {
    return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), Now(), SharedFormat);
}

QString companyDatabaseName() { return DM ? DM->IBDatabaseDAT.DatabaseName : QString(); }

// CP932 with CR LF after every line; line breaks inside a line become CR LF as well.
QByteArray logBytes(const QStringList& ALines) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text;
    for (const QString& line : ALines)
        text += QString(line).replace(lineBreak, QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    return platform::codec::toCp932(text);
}

bool writeFile(const QString& APath, const QByteArray& ABytes, bool AAppend, QString& AError) {
    QFile f(APath); // check-sources: outside data roots
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (AAppend ? QIODevice::Append : QIODevice::Truncate);
    if (!f.open(mode) || f.write(ABytes) != ABytes.size() || !f.flush()) {
        AError = platform::fileDeviceErrorCause(f);
        return false;
    }
    return true;
}

// Appends to the log and rewrites the last-entry file. A failure is reported once per file and
// never raised: the caller is already handling an error of its own.
void writeLogPair(const QString& ALogPath, const QString& ALastPath, const QStringList& ALines) {
    const QByteArray bytes = logBytes(ALines);
    for (const auto& [path, append] : {std::pair{ALogPath, true}, std::pair{ALastPath, false}}) {
        QString error;
        if (writeFile(path, bytes, append, error) || g_reportedLogFailures.contains(path))
            continue;
        g_reportedLogFailures.insert(path);
        pcShowErrorDetail(QStringLiteral("エラーログの書き込みに失敗しました。"),
                          QStringLiteral("%1\r%2").arg(QDir::toNativeSeparators(path), error),
                          mtWarning);
    }
}

void writeErrFbAccessLog(const EIBError& E, const QString& AContext, const QString& AErrText) {
    const QString line1 =
        QStringLiteral("%1,%2,%3,%4,%5,%6,%7")
            .arg(timeStamp(), SysDef.PCNAME, QString::number(SysDef.OPCODE),
                 QStringLiteral("Serial=") + SysDef.SERIAL,
                 QStringLiteral("AppVer=") + SysDef.AppVersion,
                 QStringLiteral("DBName=") + SysDef.SERVERNAME + QLatin1Char(':') +
                     companyDatabaseName(),
                 QStringLiteral("DataVer=") + DbDataVersion);
    const QString line2 = QStringLiteral("Error=%1 [%2] (%3) %4,%5")
                              .arg(AContext, QString::number(E.IBErrorCode()),
                                   QString::number(E.SQLCode()), AErrText, E.Message());
    const QDir dir(SysDef.LOG); // check-sources: names only
    writeLogPair(dir.filePath(QStringLiteral("ErrFbAccess.log")),
                 dir.filePath(QStringLiteral("ErrFbAccess.txt")), {line1, line2});
}

QString withStandAloneNote(const QString& AText) {
    return AppType == mqatSA ? AText + StandAloneNote : AText;
}

void showLostConnectionAndTerminate() {
    DbErrorTerminating = true;
    showOkBox(mtError, withStandAloneNote(LostConnectionCause + closingText()));
    requestTerminate();
}

// Up to five rounds of force-closing; errors of a round are dropped.
void forceClose(platform::ibx::TIBDatabase& ADatabase) {
    for (int round = 0; round < 5; ++round) {
        try {
            if (!ADatabase.Connected()) break;
            ADatabase.ForceClose();
        } catch (...) {
        }
    }
}

void reconnect() {
    if (!DM) {
        showLostConnectionAndTerminate();
        return;
    }
    g_reconnecting = true;
    bool failed = false;

    forceClose(DM->IBDatabaseDEF);
    if (DM->IBDatabaseDEF.Connected()) {
        failed = true;
    } else {
        try {
            DM->fnAccDefConnected(SysDef.SERVERNAME, true);
        } catch (...) {
        }
        if (!DM->IBDatabaseDEF.Connected()) failed = true;
    }
    if (failed) showLostConnectionAndTerminate();

    forceClose(DM->IBDatabaseDAT);
    if (!DM->IBDatabaseDAT.Params.isEmpty()) {
        if (DM->IBDatabaseDAT.Connected()) {
            failed = true;
        } else {
            try {
                DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
            } catch (...) {
            }
            if (!DM->IBDatabaseDAT.Connected()) failed = true;
        }
    }
    g_reconnecting = false;
    if (failed) showLostConnectionAndTerminate();
}

} // namespace

TDbErrorTerminateFunc SetDbErrorTerminateHook(TDbErrorTerminateFunc AHook) {
    TDbErrorTerminateFunc old = std::move(g_terminateHook);
    g_terminateHook = std::move(AHook);
    return old;
}

void HandleDbError(const EIBError& E, const QString& AContext, const QString& AMessage,
                   bool AReconnect) {
    if (DbErrorTerminating) return;
    const Integer code = E.IBErrorCode();
    const QString errText = fnGetFbErrorText(code, E.SQLCode());

    writeErrFbAccessLog(E, AContext, errText);

    QString message = AMessage;
    if (code == ConsistencyCheckCode) {
        DbErrorTerminating = true;
        message = errText + closingText();
    }
    if (!message.isEmpty()) {
        if (DbErrorTerminating) {
            showOkBox(mtError, withStandAloneNote(message));
        } else if (!isLostConnection(code)) {
            pcShowErrorDetail(message, fnDbErrorDetail(E), mtError);
        }
    }
    if (DbErrorTerminating) {
        requestTerminate();
        return;
    }
    if (AReconnect && isLostConnection(code) && !g_reconnecting) reconnect();
}

namespace {

// The explanation of a code as an operator reads it: the table's, or a general text where the
// table has none, so that no box ends on an empty line or the engine's English alone.
QString operatorExplanation(int AIBErrorCode, int ASQLCode) {
    const QString explanation = fnGetFbErrorText(AIBErrorCode, ASQLCode).trimmed();
    return explanation.isEmpty() ? QStringLiteral("データベースの処理でエラーが発生しました。") : explanation;
}

} // namespace

QString fnDbErrorDetail(const EIBError& E) {
    return QStringLiteral("IBXエラーコード:%1\r%2\r%3")
        .arg(QString::number(E.IBErrorCode()), E.Message(), operatorExplanation(E.IBErrorCode(), E.SQLCode()));
}

QString fnDbErrorCodeText(int AIBErrorCode, int ASQLCode) {
    return QStringLiteral("IBXエラーコード:%1\r%2").arg(QString::number(AIBErrorCode), operatorExplanation(AIBErrorCode, ASQLCode));
}

QString fnDbErrorCodeText(const EIBError& E) { return fnDbErrorCodeText(E.IBErrorCode(), E.SQLCode()); }

void pcShowErrorDetail(const QString& AMessage, const QString& ADetail, TMsgDlgType ADlgType) {
    if (AMessage.isEmpty() && ADetail.isEmpty()) return;
    QString text = AMessage;
    if (!ADetail.isEmpty()) text += QStringLiteral("\r\r[詳細情報]\r") + ADetail;
    showOkBox(ADlgType, text);
}

void pcWriteFbErrorLog(const EIBError& E, const QString& AText, const QStringList* AList) {
    const QString crlf = QStringLiteral("\r\n");
    const QString errText = fnGetFbErrorText(E.IBErrorCode(), E.SQLCode());
    const QString detail = AList ? AList->join(crlf) : E.Message();
    const QString message =
        AText + crlf +
        QStringLiteral("ErrCode<%1>  SQLCODE<%2>")
            .arg(QString::number(E.IBErrorCode()), QString::number(E.SQLCode())) +
        crlf + detail + QStringLiteral("\r") + crlf + errText + crlf;
    showOkBox(mtError, message);

    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = message.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    lines << QStringLiteral("PG_VERSION[") + SysDef.AppVersion + QLatin1Char(']')
          << QStringLiteral("DB_VERSION[") + DbDataVersion + QLatin1Char(']')
          << QStringLiteral("Serial[") + SysDef.SERIAL + QLatin1Char(']')
          << QStringLiteral("Server[") + SysDef.SERVERNAME + QLatin1Char(']')
          << QStringLiteral("DatabaseName[") + companyDatabaseName() + QLatin1Char(']')
          << timeStamp() << SysDef.PCNAME << QString::number(SysDef.OPCODE);
    // The program's log folder, beside "ErrFbAccess": the installation root lies above the
    // settings root here, outside what the program may write.
    const QDir dir(SysDef.LOG); // check-sources: names only
    writeLogPair(dir.filePath(QStringLiteral("FB_ERROR.LOG")),
                 dir.filePath(QStringLiteral("FB_ERROR.TXT")), lines);
}

void pcShowCommaMessage(const QString& AText, TMsgDlgType ADlgType) {
    // Fields past the last slot stay joined in it, so a long text never overruns.
    std::array<QString, 51> fields;
    const Integer last = fnSplitFields(AText, QLatin1Char(','), fields);
    QString text;
    for (Integer i = 0; i <= last; ++i) text += fields[std::size_t(i)] + QLatin1Char('\r');
    showOkBox(ADlgType, text);
}
