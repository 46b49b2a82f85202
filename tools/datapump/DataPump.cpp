/*
 * Exports an older data set, with the child sets in its subfolders, as SQL dumps plus an
 * information file, and in a second mode clears away what the export left for its own use. run
 * parses the arguments and enters one mode. The export finds the set through the settings and the
 * registry, then sends parent and children one by one through exportSet, which works on a restored
 * or copied database. The two modes share a state file in the temp folder that holds the dump
 * path: the export writes it, the finalize run reads and removes it. Errors travel as exceptions
 * up to run, which logs them.
 */
#include "DataPump.h"

#include <QCoreApplication>

#include "platform/cli/command_line.h"

#include "DumpWriter.h"

#include "core/z5AppInfo.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"
#include "platform/registry/registry.h"
#include "platform/win/process_runner.h"
#include "platform/win/shell_folders.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <limits>

using platform::ibx::EIBError;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace datapump {

namespace {

// Lives inside the dump folder; clearDump and finalizeData find it again by this name.
const QString kWorkFolder = QStringLiteral("~MqDataPump");
const QString kLogFile = QStringLiteral("MqDataPump.log");
const QString kStateFile = QStringLiteral("MqDataPump.state");
const QString kInfoFile = QStringLiteral("convert_info.txt");
// The version rows are not carried: the conversion writes the new database's own.
const QString kSkippedTable = QStringLiteral("ACCVERSION");
// The embedded engine checks no password; this user may read every table of the copy.
const QString kEngineUser = QStringLiteral("SYSDBA");

// Ends the run with exit code 9; the message goes to the log.
struct Failure {
    QString message;
};

// Caught in run. When thrown inside exportData's try block, the dump is cleared on the way.
[[noreturn]] void fail(const QString& AMessage) { throw Failure{AMessage}; }

// The tool's log: appended in the dump folder once it is known, and always on standard error.
class PumpLog {
public:
    // Until this is called, messages go to standard error alone. The folder must already exist,
    // since opening the log does not create it.
    void setFolder(const QString& AFolder) { file_ = QDir(AFolder).filePath(kLogFile); }
    void add(const QString& AText) {
        const QString line =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QStringLiteral("  ") + AText;
        // The time stamp goes into the file line; standard error gets the program name instead.
        QTextStream(stderr) << platform::cli::programName(QCoreApplication::arguments().value(0, QStringLiteral("ovren-datapump")))
                            << ": " << AText << Qt::endl;
        if (file_.isEmpty())
            return;
        // Opened and closed for each message, so earlier lines are in the file even if the run is
        // cut off. A log that cannot be opened is passed over and does not stop the work.
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append))
            f.write((line + QLatin1Char('\n')).toUtf8());
    }

private:
    QString file_;
};

// Empty when there is no temp folder: the export then fails, while the finalize run takes it as
// nothing to do.
QString stateFile() {
    const QString temp = platform::tempFolder();
    return temp.isEmpty() ? QString() : QDir(temp).filePath(kStateFile);
}

// The whole text must be a number apart from outer spaces: " 12 " gives 12, while "12a" and an
// empty text give nothing.
std::optional<qint64> number(const QString& AText) {
    bool ok = false;
    const qint64 v = AText.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

// A path given as one argument; a pair of enclosing quotes from a command-line habit is dropped.
QString pathArgument(QString AText) {
    // A lone quote is both first and last character, so the length check leaves it alone. A bare
    // pair of quotes becomes empty, which parseArguments then refuses.
    if (AText.size() >= 2 && AText.startsWith(QLatin1Char('"')) && AText.endsWith(QLatin1Char('"')))
        AText = AText.mid(1, AText.size() - 2);
    return AText;
}

// What one exported set contributes to the information file. The type fields keep -1, and
// gassanDataKbn 0, when the old set has no usable value.
struct SetFacts {
    int statements = 0;
    int dataType = -1;
    int codeType = -1;
    int gassanDataKbn = 0;
};

// File names taken from the application settings, looked up inside each set's folder.
struct Settings {
    QString backupFile;
    QString databaseFile;
};

// Either file is enough to count as a data set; when both exist, prepareDatabase uses the backup.
bool holdsDataSet(const QString& AFolder, const Settings& ASettings) {
    const QDir dir(AFolder);
    return QFileInfo(dir.filePath(ASettings.backupFile)).isFile() ||
           QFileInfo(dir.filePath(ASettings.databaseFile)).isFile();
}

// Empties the dump of an earlier export: its ".sql" files and information file, child folders
// holding nothing but ".sql" files, and the work folder. Anything else is left alone.
void clearDump(const QString& ADump) {
    // The log matches none of the patterns here, so it stays and collects the messages of
    // successive exports.
    QDir dir(ADump);
    for (const QString& name : dir.entryList({QStringLiteral("*.sql"), kInfoFile}, QDir::Files))
        dir.remove(name);
    QDir(dir.filePath(kWorkFolder)).removeRecursively();
    for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QDir child(dir.filePath(sub));
        // Hidden entries are counted here but not in the list of ".sql" files, so a hidden file
        // also protects its folder.
        const QStringList all = child.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QStringList sql = child.entryList({QStringLiteral("*.sql")}, QDir::Files);
        // Equal counts mean that every entry is a ".sql" file. Three ".sql" files and one text
        // file give 4 against 3, and the folder stays untouched; an empty folder stays too.
        if (!all.isEmpty() && all.size() == sql.size()) {
            for (const QString& name : sql)
                child.remove(name);
            dir.rmdir(sub);
        }
    }
}

// The old data set as a database of this engine in `ATempDb`.
void prepareDatabase(const QString& AFolder, const QString& ATempDb, const Settings& ASettings, PumpLog& ALog) {
    const QDir dir(AFolder);
    const QString backup = dir.filePath(ASettings.backupFile);
    // Neither gbak -c nor QFile::copy overwrites an existing file, so a leftover from before would
    // make both roads fail.
    QFile::remove(ATempDb);
    if (QFileInfo(backup).isFile()) {
        ALog.add(QStringLiteral("バックアップファイルの復元: %1").arg(backup));
        platform::ProcessRequest request;
        request.program = QStringLiteral("gbak");
        request.arguments = {QStringLiteral("-c"), backup, ATempDb};
        // gbak takes its user name from this variable when none is given on the command line.
        request.environment.insert(QStringLiteral("ISC_USER"), kEngineUser);
        // Written next to the temporary database, so it goes when the work folder is removed.
        request.outputFile = QFileInfo(ATempDb).path() + QStringLiteral("/gbak.log");
        const platform::ProcessResult r = platform::runProcess(request);
        if (r.status == platform::ProcessResult::Status::FailedToStart)
            fail(QStringLiteral("バックアップツール(gbak)を起動できません: %1").arg(r.error));
        if (!r.succeeded()) {
            QFile out(request.outputFile);
            // gbak's own output explains the failure best; the process error stands in when that
            // output cannot be read.
            const QString text = out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()).trimmed() : r.error;
            QFile::remove(ATempDb);
            fail(QStringLiteral("バックアップファイル %1 を復元できません: %2").arg(backup, text));
        }
        return;
    }
    const QString database = dir.filePath(ASettings.databaseFile);
    // The old file itself is never attached: the engine would write into its header.
    ALog.add(QStringLiteral("データベースファイルの複写: %1").arg(database));
    if (!QFile::copy(database, ATempDb))
        fail(QStringLiteral("データベースファイル %1 を複写できません。").arg(database));
    // The copy inherits the permissions of the original. A set kept read-only would otherwise give
    // a database the engine cannot open for writing.
    QFile(ATempDb).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

// Gives ADefault for no row, a null, a text that is not a number, or an engine error, so a missing
// setting does not end the export.
int readInteger(TIBDatabase& ADb, TIBTransaction& ATr, const QString& ASql, const QHash<QString, QString>& AParams,
                int ADefault) {
    try {
        TIBSQL q(&ADb, &ATr);
        q.SetSQL(ASql);
        for (auto it = AParams.cbegin(); it != AParams.cend(); ++it)
            q.ParamByName(it.key()).setString(it.value());
        q.ExecQuery();
        // Read as text and then parsed, so one function serves both integer columns and the text
        // column of ACCREG.
        const std::optional<qint64> v = q.Eof() || q.Fields(0).IsNull() ? std::nullopt : number(q.Fields(0).AsString());
        q.Close();
        return v ? int(*v) : ADefault;
    } catch (const EIBError&) {
        return ADefault; // an old data set without the table
    }
}

// Handles one set, parent or child, from its folder to the finished ".sql" files in ADump. The
// temporary database is left in the work folder, which is removed later as a whole.
SetFacts exportSet(const QString& AFolder, const QString& ADump, const QString& ATempDb, const Settings& ASettings,
                   PumpLog& ALog) {
    prepareDatabase(AFolder, ATempDb, ASettings, ALog);
    SetFacts facts;
    TIBDatabase db;
    db.DatabaseName = ATempDb;
    db.Params = {QStringLiteral("user_name=") + kEngineUser, QStringLiteral("lc_ctype=UTF8")};
    try {
        db.Open();
    } catch (const EIBError& e) {
        // An older on-disk structure ends here, with the engine's own words.
        fail(QStringLiteral("%1 のデータを開けません: %2").arg(AFolder, e.Message()));
    }
    TIBTransaction tr(&db);
    // A read-only snapshot: the facts and all tables are read from the same state of the database.
    tr.Params = {QStringLiteral("read"), QStringLiteral("concurrency")};
    tr.StartTransaction();
    facts.dataType = readInteger(db, tr, QStringLiteral("SELECT FIRST 1 DATATYPE FROM ACCDEF1 ORDER BY REC"), {}, -1);
    facts.codeType = readInteger(db, tr, QStringLiteral("SELECT FIRST 1 CODETYPE FROM ACCDEF1 ORDER BY REC"), {}, -1);
    facts.gassanDataKbn =
        readInteger(db, tr, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE AGROUP = :G AND ACODE = :C"),
                    {{QStringLiteral("G"), QStringLiteral("基本設定")}, {QStringLiteral("C"), QStringLiteral("合算データ区分")}}, 0);
    for (const QString& table : userTables(db, tr)) {
        if (table == kSkippedTable)
            continue;
        // Summed over the tables; the total becomes sqlcount for the parent or gassanchildsqlcount
        // for a child.
        facts.statements += dumpTable(db, tr, table, ADump);
    }
    tr.Commit();
    db.Close();
    ALog.add(QStringLiteral("出力: %1 (%2件)").arg(ADump).arg(facts.statements));
    return facts;
}

// Lines end in CR LF, the last one included. The encoding is checked before the file is opened, so
// a text that does not fit leaves no file. Child folder paths are among the lines, so a folder
// name alone can cause this failure.
void writeInfoFile(const QString& APath, const QStringList& ALines) {
    bool lossless = true;
    const QByteArray bytes = platform::codec::toCp932(ALines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), &lossless);
    if (!lossless)
        fail(QStringLiteral("コンバート情報ファイルにシフトJIS(CP932)で表せない文字が含まれます: %1").arg(ALines.join(QLatin1Char(' '))));
    platform::ReplacingFile f(APath);
    if (!f.open() || !f.write(bytes) || !f.commit())
        fail(QStringLiteral("%1 を書き込めません: %2").arg(APath, platform::fileErrorCause(f.error())));
}

int exportData(const PumpArguments& AArgs, PumpLog& ALog) {
    const QString dump = QDir::cleanPath(AArgs.fb15Path);
    if (!QDir().mkpath(dump))
        fail(QStringLiteral("ダンプフォルダ %1 を作成できません。").arg(dump));
    // Set right after the folder is known to exist, so the messages from here on also reach the
    // log file.
    ALog.setFolder(dump);
    ALog.add(QStringLiteral("エクスポート開始: No.%1, 移行先 %2").arg(AArgs.dataNo).arg(AArgs.dataPath));
    // Whatever happens below, no dump of an earlier export is left to be taken for this one.
    clearDump(dump);

    TAppInfoRec info;
    SetAppInfoDefaults(info);
    // Of the results, -10 alone stops the run; otherwise the record is used as the defaults and
    // the read left it.
    if (ReadAppInfo(QDir(platform::settingsRoot()).filePath(QStringLiteral("MqDataPump.exe")), info) == -10)
        fail(QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を読めません。"));
    const Settings settings{info.DataBackupFile, info.DataFile};

    // With ComRegKey "A" and RegKey "B" the key is "A\B160".
    const QString key = info.ComRegKey + QLatin1Char('\\') + info.RegKey + QStringLiteral("160");
    QString version, dataFolder;
    try {
        const platform::Registry reg = platform::Registry::load();
        const auto root = platform::RegistryRoot::LocalMachine;
        // A missing value becomes an empty text, so the checks below treat absent and empty alike.
        version = reg.readString(root, key, QStringLiteral("Version")).value_or(QString());
        dataFolder = reg.readString(root, key, QStringLiteral("DataPath")).value_or(QString());
    } catch (const platform::RegistryError& e) {
        fail(e.message());
    }
    if (version.isEmpty() || version == QLatin1String("0"))
        fail(QStringLiteral("前の世代の製品がインストールされていません (%1)。").arg(key));
    if (dataFolder.isEmpty())
        fail(QStringLiteral("前の世代のデータフォルダ(DataPath)が登録されていません (%1)。").arg(key));
    // Number 7 gives the folder "0007". parseArguments limits the number to 1 to 9999, so the name
    // has exactly four digits.
    const QString setFolder = QDir(dataFolder).filePath(QStringLiteral("%1").arg(AArgs.dataNo, 4, 10, QLatin1Char('0')));
    if (!holdsDataSet(setFolder, settings))
        fail(QStringLiteral("No.%1 のデータが見つかりません: %2").arg(AArgs.dataNo).arg(setFolder));
    QStringList children;
    // Direct subfolders alone are searched. Sorting by name fixes the order in which the children
    // are numbered in the information file.
    for (const QString& sub : QDir(setFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (holdsDataSet(QDir(setFolder).filePath(sub), settings))
            children << sub;

    const QString state = stateFile();
    if (state.isEmpty())
        fail(QStringLiteral("一時フォルダを用意できません。"));
    const QString work = QDir(dump).filePath(kWorkFolder);
    if (!QDir().mkpath(work))
        fail(QStringLiteral("作業フォルダ %1 を作成できません。").arg(work));
    // Written before the first database is made, so a finalize run can find the work folder even
    // if this run is cut off.
    if (!platform::replaceFileContents(state, dump.toUtf8()))
        fail(QStringLiteral("%1 を書き込めません。").arg(state));

    try {
        const SetFacts parent = exportSet(setFolder, dump, QDir(work).filePath(QStringLiteral("0000.fdb")), settings, ALog);
        // Without -fb15_opcode the code is 0; without -fb15_apptype the value of -apptype is used.
        QStringList lines{QStringLiteral("opcode=%1").arg(AArgs.fb15OpCode.value_or(0)),
                          QStringLiteral("apptype=%1").arg(AArgs.fb15AppType.value_or(AArgs.appType)),
                          QStringLiteral("datatype=%1").arg(parent.dataType),
                          QStringLiteral("codetype=%1").arg(parent.codeType),
                          QStringLiteral("sqlcount=%1").arg(parent.statements),
                          QStringLiteral("gassandatakbn=%1").arg(parent.gassanDataKbn),
                          QStringLiteral("gassanchildcnt=%1").arg(children.size())};
        // The parent has 0000.fdb, so children count from 1: the first child uses 0001.fdb and
        // gassanchilddata01, the twelfth 0012.fdb and gassanchilddata12.
        for (int i = 0; i < children.size(); ++i) {
            const QString childDump = QDir(dump).filePath(children[i]);
            if (!QDir().mkpath(childDump))
                fail(QStringLiteral("ダンプフォルダ %1 を作成できません。").arg(childDump));
            const SetFacts child = exportSet(QDir(setFolder).filePath(children[i]), childDump,
                                             QDir(work).filePath(QStringLiteral("%1.fdb").arg(i + 1, 4, 10, QLatin1Char('0'))),
                                             settings, ALog);
            // This names the child's original folder, not its dump. The path is inserted last, so
            // a percent sign in it is not taken for a placeholder.
            lines << QStringLiteral("gassanchilddata%1=%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(QDir(setFolder).filePath(children[i]))
                  << QStringLiteral("gassanchildsqlcount%1=%2").arg(i + 1, 2, 10, QLatin1Char('0')).arg(child.statements);
        }
        // Last: the conversion reads the dump only through this file.
        writeInfoFile(QDir(dump).filePath(kInfoFile), lines);
    } catch (...) {
        // No half dump is left for the conversion, nor the work of this run.
        clearDump(dump);
        QFile::remove(state);
        // Passed on unchanged, so run logs the cause and sets the exit code. The log file survives
        // the clearing above.
        throw;
    }
    // After success the work folder and the state file stay in place for finalizeData.
    ALog.add(QStringLiteral("エクスポート終了"));
    return kExitDone;
}

int finalizeData(PumpLog& ALog) {
    const QString state = stateFile();
    QFile f(state);
    // Having no state file counts as success, so finalizing twice, or after an export that failed
    // and cleaned up, does no harm.
    if (state.isEmpty() || !f.open(QIODevice::ReadOnly)) {
        ALog.add(QStringLiteral("終了処理: 片付ける作業はありません。"));
        return kExitDone;
    }
    const QString dump = QString::fromUtf8(f.readAll()).trimmed();
    f.close();
    if (!dump.isEmpty()) {
        // Continues the log of the export that wrote the state file.
        ALog.setFolder(dump);
        const QString work = QDir(dump).filePath(kWorkFolder);
        // A work folder already gone is fine. If removal fails, the state file is kept, so a later
        // finalize run can try again. The ".sql" files and the information file are not touched.
        if (QFileInfo::exists(work) && !QDir(work).removeRecursively())
            fail(QStringLiteral("作業フォルダ %1 を削除できません。").arg(work));
    }
    QFile::remove(state);
    ALog.add(QStringLiteral("終了処理: 一時データベースを削除しました。"));
    return kExitDone;
}

} // namespace

// Expects the arguments without the program name. On refusal the result is empty and the reason
// goes to error, which may be null.
std::optional<PumpArguments> parseArguments(const QStringList& AArgs, QString* error) {
    const auto refuse = [&](const QString& AWhy) {
        if (error)
            *error = AWhy;
        return std::optional<PumpArguments>();
    };
    if (AArgs.isEmpty() || AArgs.first() != QLatin1String("-dummy"))
        return refuse(QStringLiteral("最初の引数は -dummy でなければなりません。"));
    static const QStringList valued = {QStringLiteral("-handle"),     QStringLiteral("-no"),
                                       QStringLiteral("-path"),       QStringLiteral("-apptype"),
                                       QStringLiteral("-fb15_path"),  QStringLiteral("-fb15_opcode"),
                                       QStringLiteral("-fb15_apptype")};
    QSet<QString> modes;
    QHash<QString, QString> values;
    for (qsizetype i = 1; i < AArgs.size(); ++i) {
        const QString& a = AArgs[i];
        if (a == QLatin1String("-kaikeidb") || a == QLatin1String("-finalize")) {
            if (modes.contains(a))
                return refuse(QStringLiteral("%1 が二度指定されています。").arg(a));
            modes.insert(a);
        } else if (valued.contains(a)) {
            if (values.contains(a))
                return refuse(QStringLiteral("%1 が二度指定されています。").arg(a));
            if (i + 1 >= AArgs.size())
                return refuse(QStringLiteral("%1 の値がありません。").arg(a));
            // The next argument is taken as the value whatever it looks like: "-no -path" makes
            // "-path" the value of -no, which the number check later refuses.
            values.insert(a, AArgs[++i]);
        } else {
            return refuse(QStringLiteral("不明な引数です: %1").arg(a));
        }
    }
    // Refuses both none and two, so exactly one mode is left; the message further down relies on
    // that when it reads the first element.
    if (modes.size() != 1)
        return refuse(QStringLiteral("-kaikeidb か -finalize のどちらか一方を指定してください。"));
    PumpArguments args;
    args.finalize = modes.contains(QStringLiteral("-finalize"));
    const QStringList required = args.finalize
                                     ? QStringList{QStringLiteral("-handle"), QStringLiteral("-apptype")}
                                     : QStringList{QStringLiteral("-handle"), QStringLiteral("-no"), QStringLiteral("-path"),
                                                   QStringLiteral("-apptype"), QStringLiteral("-fb15_path")};
    for (const QString& r : required)
        if (!values.contains(r))
            return refuse(QStringLiteral("%1 が指定されていません。").arg(r));
    // This matters for -finalize, where -no, -path and -fb15_path are refused. The two optional
    // arguments pass in either mode.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (!required.contains(it.key()) && it.key() != QLatin1String("-fb15_opcode") &&
            it.key() != QLatin1String("-fb15_apptype"))
            return refuse(QStringLiteral("%1 は %2 と一緒には使えません。").arg(it.key(), *modes.cbegin()));

    // Both limits are included. A missing name yields an empty text and so no value.
    const auto integer = [&](const QString& AName, qint64 AMin, qint64 AMax) -> std::optional<qint64> {
        const std::optional<qint64> v = number(values.value(AName));
        if (!v || *v < AMin || *v > AMax)
            return std::nullopt;
        return v;
    };
    const auto handle = integer(QStringLiteral("-handle"), 0, std::numeric_limits<qint64>::max());
    const auto appType = integer(QStringLiteral("-apptype"), 0, 2);
    if (!handle)
        return refuse(QStringLiteral("-handle の値が正しくありません: %1").arg(values.value(QStringLiteral("-handle"))));
    if (!appType)
        return refuse(QStringLiteral("-apptype の値が正しくありません: %1").arg(values.value(QStringLiteral("-apptype"))));
    args.handle = *handle;
    args.appType = int(*appType);
    // An absent option leaves its field empty, which lets exportData choose the fallback.
    for (const QString& name : {QStringLiteral("-fb15_opcode"), QStringLiteral("-fb15_apptype")}) {
        if (!values.contains(name))
            continue;
        // The limits are those of int, so the conversion below loses nothing.
        const auto v = integer(name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        if (!v)
            return refuse(QStringLiteral("%1 の値が正しくありません: %2").arg(name, values.value(name)));
        (name == QLatin1String("-fb15_opcode") ? args.fb15OpCode : args.fb15AppType) = int(*v);
    }
    if (!args.finalize) {
        const auto no = integer(QStringLiteral("-no"), 1, 9999);
        if (!no)
            return refuse(QStringLiteral("-no の値が正しくありません: %1").arg(values.value(QStringLiteral("-no"))));
        args.dataNo = int(*no);
        args.dataPath = pathArgument(values.value(QStringLiteral("-path")));
        args.fb15Path = pathArgument(values.value(QStringLiteral("-fb15_path")));
        if (args.dataPath.isEmpty())
            return refuse(QStringLiteral("-path の値がありません。"));
        // The path is stored for a later run, which may start in another working folder, where a
        // relative path would point elsewhere.
        if (args.fb15Path.isEmpty() || QDir::isRelativePath(args.fb15Path))
            return refuse(QStringLiteral("-fb15_path には絶対パスを指定してください: %1").arg(args.fb15Path));
    }
    return args;
}

// Every handler below ends in kExitFailed; a completed mode returns its own code.
int run(const QStringList& AArgs) {
    PumpLog log;
    QString error;
    const std::optional<PumpArguments> args = parseArguments(AArgs, &error);
    if (!args) {
        // No folder is known yet, so this message appears on standard error alone, followed by the
        // first line of the usage text.
        log.add(QStringLiteral("引数が正しくありません: %1 (%2)").arg(error, AArgs.join(QLatin1Char(' '))));
        QTextStream(stderr) << QString::fromUtf8(kUsage).section(QLatin1Char('\n'), 0, 0) << Qt::endl;
        return kExitFailed;
    }
    // The specific types stand before std::exception so that their own message texts are logged.
    try {
        return args->finalize ? finalizeData(log) : exportData(*args, log);
    } catch (const Failure& f) {
        log.add(f.message);
    } catch (const DumpError& e) {
        log.add(e.message());
    } catch (const EIBError& e) {
        log.add(e.Message());
    } catch (const std::exception& e) {
        log.add(QString::fromLocal8Bit(e.what()));
    }
    return kExitFailed;
}

} // namespace datapump
