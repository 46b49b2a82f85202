// ovren-convert-bench [--journal-lines N]: converts an old data set of N journal lines (default
// 100,000) from a dump into a new company database on the embedded engine, and prints the time of
// each step of the conversion (restore of the initial database, connection, the switches, the
// deletion, the load, the generators and the version row) and the whole. The initial database is
// made by the schema in a temporary folder and saved with the backup tool first (not timed).
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>

#include "QuietMessages.h"
#include "core/DataModule.h"
#include "datamgmt/z5Convert_Fb30.h"
#include "platform/cli/command_line.h"
#include "platform/codec/codec.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

namespace {

// The stream is buffered and shared by the whole run; main flushes it once the report is complete.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

// Writes one table's statements to its own .sql file in CP932, with CRLF between them and after
// the last. An existing file is replaced. A file that cannot be opened ends the program, so the
// conversion does not start on a dump lacking that table.
void writeTable(const QString& folder, const QString& table, const QStringList& statements) {
    QFile f(folder + QLatin1Char('/') + table + QStringLiteral(".sql"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write the dump");
    f.write(platform::codec::toCp932(statements.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption linesOption(QStringLiteral("journal-lines"), QString(), QStringLiteral("N"),
                                         QStringLiteral("100000"));
    parser.addOption(linesOption);
    const QString usage = QStringLiteral("使い方: ovren-convert-bench [--journal-lines N]\n"
                                         "\n"
                                         "古い世代のデータの変換を計ります。\n"
                                         "\n"
                                         "  --journal-lines N  古いデータの仕訳の数（既定 100000）\n") +
                          platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::parse(parser, app.arguments(), usage)) return *answered;
    const int lines = parser.value(linesOption).toInt();

    // Everything the run makes lies under this folder. It is declared before the data module, so
    // it is destroyed after it, and the files are deleted only then. A qFatal aborts without
    // destructors and leaves the folder behind.
    QTemporaryDir dir;
    qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir.filePath(QStringLiteral("settings"))));
    const QStringList params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey"),
                                QStringLiteral("lc_ctype=UTF8")};
    SysDef.IBUSER = QStringLiteral("SYSDBA");
    SysDef.PASWORD = QStringLiteral("masterkey");
    SysDef.ROOT = dir.filePath(QStringLiteral("root"));
    SysDef.USER = dir.filePath(QStringLiteral("user"));
    SysDef.LOG = dir.filePath(QStringLiteral("log"));
    SysDef.TEMP = dir.filePath(QStringLiteral("temp"));
    // mkpath also creates the parents. The first folder receives the backup file and the second
    // the dump, so both must exist before those are written.
    for (const QString& f : {SysDef.ROOT + QStringLiteral("/bin_convert/init"), SysDef.USER + QStringLiteral("/convert_fb15"), SysDef.LOG,
                             SysDef.TEMP})
        QDir().mkpath(f);
    AppType = mqatSA;
    TDM dm;
    // Installed before the conversion so that a question is answered with its default button
    // instead of stopping the run. The last text is kept for the report of a failure.
    QuietMessages messages;

    // The initial database (not timed).
    const QString initDb = dir.filePath(QStringLiteral("init.fdb"));
    schema::createDatabase(initDb, params, schema::DatabaseKind::Company, {schema::symbols::ConvertInit});
    QProcess gbak;
    // The program gbak must be found on the PATH. Its output needs exactly this folder and the
    // name DataInitFile11, because the file stands in for the initial database that the conversion
    // restores. The wait is limited to ten minutes and also fails when the program cannot be
    // started.
    gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), initDb,
                                        SysDef.ROOT + QStringLiteral("/bin_convert/init/") + DataInitFile11});
    if (!gbak.waitForFinished(600000) || gbak.exitCode() != 0)
        qFatal("the backup tool failed");

    // The dump: a company with a few accounts and N journal lines (half debit, half credit rows).
    const QString dump = SysDef.USER + QStringLiteral("/convert_fb15");
    writeTable(dump, QStringLiteral("SISETUMST"), {QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社');")});
    writeTable(dump, QStringLiteral("BUMONMST"), {QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '');")});
    writeTable(dump, QStringLiteral("TAXMST"), {QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (0, '対象外');")});
    QStringList accounts, subs, sz, journal;
    // Makes the codes 100, 110 up to 290, each with one row in all three tables. The journal rows
    // below use only these codes, with the same blank HCODE and empty BCODE, so each refers to
    // rows that exist.
    for (int k = 0; k < 20; ++k) {
        const QString code = QString::number(100 + k * 10);
        accounts << QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, EXT1_KS, EXT1_A4, EXT1_A3, TAX_LCODE, TAX_RCODE) "
                                   "VALUES ('%1', '%1', '科目%1', NULL, NULL, NULL, 0, 0);").arg(code);
        subs << QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('%1', ' ', '');").arg(code);
        sz << QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '%1', ' ', '');").arg(code);
    }
    writeTable(dump, QStringLiteral("KAMOKUMST"), accounts);
    writeTable(dump, QStringLiteral("HOJOMST"), subs);
    writeTable(dump, QStringLiteral("KAMOKU_SZ"), sz);
    journal.reserve(lines);
    for (int i = 1; i <= lines; ++i) {
        // Two consecutive rows share one entry number: i = 1 and 2 give 1, i = 3 and 4 give 2. An
        // odd N ends with a debit row alone.
        const int swk = (i + 1) / 2;
        // Both codes stay within 100 to 290, and the shift of 7 modulo 20 keeps them different.
        // Entry 1 gives 110 and 180; entry 13 gives 230 and, after wrapping, 100.
        const QString k = QString::number(100 + (swk % 20) * 10), r = QString::number(100 + ((swk + 7) % 20) * 10);
        const bool debit = i % 2 == 1;
        // Each arg call fills the lowest marker left, wherever it occurs, so the order of the
        // calls matters. For entry 1 the debit row has KCODE 110 and R_KCODE 180, the credit row
        // the reverse. Both carry the date 2024-02-15, MNUM 2 and the amount 1001, so the two
        // sides balance.
        journal << QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, SWKNO, TAISHAKU, HIZUKE, MNUM, SCODE, KCODE, HCODE, BCODE, "
                                  "R_KCODE, R_HCODE, R_BCODE, TAXCODE, R_TAXCODE, KINGAKU, TEKTEXT) VALUES (%1, %2, %2, %3, "
                                  "'2024-%4-15', %5, '', '%6', ' ', '', '%7', ' ', '', 0, 0, %8, '摘要%2');")
                       .arg(i)
                       .arg(swk)
                       .arg(debit ? 1 : 2)
                       .arg(swk % 12 + 1, 2, 10, QLatin1Char('0'))
                       .arg(swk % 12 + 1)
                       .arg(debit ? k : r, debit ? r : k)
                       .arg(1000 + swk % 997);
    }
    writeTable(dump, QStringLiteral("SIWAKE"), journal);
    QFile info(dump + QStringLiteral("/convert_info.txt"));
    if (!info.open(QIODevice::WriteOnly))
        qFatal("cannot write the information file");
    // The 63 counts the statements outside the journal: one each in SISETUMST, BUMONMST and
    // TAXMST, and 20 each in KAMOKUMST, HOJOMST and KAMOKU_SZ. With 100,000 lines the count is
    // 100,063. Any row added to the dump above must be added here too.
    info.write(QStringLiteral("datatype=1\r\ncodetype=1\r\nsqlcount=%1\r\n").arg(lines + 63).toLatin1());
    // Closing writes out the buffered text before the conversion gets the file's name.
    info.close();

    // Each step from its request entry to its success entry.
    QElapsedTimer clock;
    QList<QPair<QString, qint64>> steps;
    qint64 start = 0;
    QString pending;
    // Steps are recognised by the last two characters of a log entry, so a change to the log's
    // wording changes this report. A request that names a table is skipped, which keeps the name
    // and start of the step already pending. A new request replaces an unfinished one, and an
    // ending without a pending request is ignored. Failed steps are listed like successful ones.
    SetConvertLogObserver([&](const QString& entry) {
        if (entry.endsWith(QStringLiteral("要求")) && !entry.contains(QStringLiteral("テーブル"))) {
            pending = entry.chopped(2);
            start = clock.elapsed();
        } else if (!pending.isEmpty() && (entry.endsWith(QStringLiteral("成功")) || entry.endsWith(QStringLiteral("失敗")))) {
            steps << qMakePair(pending, clock.elapsed() - start);
            pending.clear();
        }
    });
    TConvertFb30Rec rec;
    rec.SelDataNo = 1;
    rec.SelDataPath = dir.filePath(QStringLiteral("data/0001"));
    rec.Fb15Folder = dump;
    rec.Fb15InfoFile = dump + QStringLiteral("/convert_info.txt");
    // The observer reads this clock, so it must be running before the conversion writes its first
    // entry.
    clock.start();
    const bool ok = ExecConvertFb30(rec, nullptr);
    const qint64 total = clock.elapsed();
    // The observer refers to local variables of main, so it is removed before they go out of
    // scope.
    SetConvertLogObserver(nullptr);

    out() << "conversion of " << lines << " journal lines: " << (ok ? "converted" : "FAILED") << "\n";
    // The steps need not add up to the total, since time between an ending and the next request
    // belongs to none of them.
    for (const auto& s : steps)
        out() << QStringLiteral("  %1 ms  %2\n").arg(s.second, 8).arg(s.first);
    out() << QStringLiteral("  %1 ms  total\n").arg(total, 8);
    if (!ok)
        out() << "  last message: " << messages.last << "\n";
    out().flush();
    // The timings are printed after a failure too; only the exit code and the first line tell the
    // two cases apart for certain.
    return ok ? 0 : 1;
}
