// ovren-ledger-bench: the export with the general ledger on a demo company with many journal
// lines, against two floors of what its reading and writing cost at least:
// - the ledger's statements as first given (every journal column, both account joins, the tax
//   accounts' one condition with OR, the line order), and
// - the statements per account that the export used before it read the journal once (the tax
//   accounts' two ordered reads),
// each run account by account through the Firebird client with the rows fetched into its buffer
// and nothing decoded; and
// - the physical floor: the export's one pass over the journal table (a natural scan) with the
//   rows fetched and nothing decoded;
// each followed by as many bytes written and synced as the export's file has.
//
//   ovren-ledger-bench [--journals N] [--rounds R] [--warmup W] [--work DIR]
//
// The demo environment (ovren-demodata with N journal lines, default 1,000,000) is made once in
// DIR (default: OVREN_BENCH_DATA, else bench-data/ of the build tree, shared with export_bench)
// and kept. The export runs the wizard's Finish road (ovren-export's run) with the statement of
// changes and the general ledger chosen, in the company's default tax mode. Each run is a child
// process of its own, so that the peak memory reported is that run's alone; the R rounds
// (default 3) run the three one after the other, so that a busy machine slows all of them alike.
// W untimed rounds (default 1) go first, so that the first timed round does not pay for a cold
// page cache or a database just built. Prints each round's times, the export's ratios to the
// three floors, its peak memory and its processor time to the scan's, then the medians.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include "platform/cli/command_line.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "ExportDriver.h"
#include "QuietMessages.h"
#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "export/hj21.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// The embedded engine checks no password; the files are this user's own.
const QStringList kParams = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
constexpr int kOperator = 10; // the demo environment's operator

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The process's processor time so far (its own and the embedded engine's threads), user and system.
long cpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return long((u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000);
}

// The demo environment with that many journal lines, made by ovren-demodata when missing.
QString demoRoot(const QString& work, int journals) {
    const QString root = QDir(work).filePath(QStringLiteral("journals-%1").arg(journals));
    if (QDir(root).exists())
        return root;
    out() << "making the demo environment with " << journals << " journal lines in " << root << Qt::endl;
    QElapsedTimer t;
    t.start();
    QDir().mkpath(work);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(OVREN_DEMODATA_PROGRAM),
            {QStringLiteral("--root"), root, QStringLiteral("--journal-lines"), QString::number(journals)});
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error("ovren-demodata failed");
    out() << "made in " << t.elapsed() / 1000 << " s" << Qt::endl;
    return root;
}

// The demo company's database file (data-list number 1) in the environment.
QString companyFile(const QString& root) {
    QDirIterator it(root, {QStringLiteral("vmacc2.fdb")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        if (QFileInfo(f).dir().dirName() == QLatin1String("0001"))
            return f;
    }
    throw std::runtime_error("no demo company in the environment");
}

// What the baseline needs of the company: the data module on it and the sundry account.
void openCompany(TDM& dm, const QString& path) {
    dm.IBDatabaseDAT.DatabaseName = path;
    dm.IBDatabaseDAT.Params = kParams;
    dm.IBDatabaseDAT.Open();
    SetDefaultGengo();
    TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDAT, &tr);
    q.SetSQL(QStringLiteral("SELECT KNAME,KCODE FROM ACCDEF2"));
    q.ExecQuery();
    while (!q.Eof()) {
        const QString role = q.FieldByName(QStringLiteral("KNAME")).AsString();
        const QString code = q.FieldByName(QStringLiteral("KCODE")).AsString();
        if (role == QStringLiteral("諸口"))
            AccInf.SHOKUTI = code;
        else if (role == QStringLiteral("仮受消費税"))
            AccInf.KARIUKEZ = code;
        else if (role == QStringLiteral("仮払消費税"))
            AccInf.KARIHARAIZ = code;
        q.Next();
    }
    q.Close();
    q.SetSQL(QStringLiteral("SELECT TAXDEFUH FROM ACCDEF1 WHERE REC=1"));
    q.ExecQuery();
    AccInf.TAXDEFUH = q.Eof() ? 0 : q.Fields(0).AsInteger();
    q.Close();
    tr.Commit();
}

// Child: the export as the wizard's Finish runs it, with the statement of changes in net assets
// and the general ledger chosen.
int runExport(const QString& root, const QString& file) {
    QuietMessages messages;
    exportdriver::Options options;
    options.root = root;
    options.operatorCode = kOperator;
    options.dataRec = 1;
    options.output = file;
    options.equityStatement = 1;
    options.generalLedger = 1;
    QElapsedTimer timer;
    timer.start();
    const exportdriver::Result result = exportdriver::run(options);
    const qint64 elapsed = timer.elapsed();
    // Before the file is hashed below, which is the bench's work, not the export's.
    const long cpu = cpuMs();
    if (result.exitCode != exportdriver::Created) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(messages.last));
        return 2;
    }
    QString phases;
    qint64 openClose = 0;
    for (const exportdriver::Phase& phase : result.phases) {
        const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(phase.time).count();
        phases += QStringLiteral("%1:%2ms,").arg(QString(phase.name).remove(QLatin1Char(' '))).arg(ms);
        if (phase.name == QLatin1String("opening the company") || phase.name == QLatin1String("closing the company"))
            openClose += ms;
    }
    // The file must stay byte for byte what it was, however the export got faster.
    QFile written(file);
    QCryptographicHash sha(QCryptographicHash::Sha256);
    if (!written.open(QIODevice::ReadOnly) || !sha.addData(&written))
        return 2;
    out() << "export_ms=" << elapsed << " cpu_ms=" << cpu << " bytes=" << QFileInfo(file).size() << " peak_kb=" << peakKb()
          << " open_close_ms=" << openClose << " sha256=" << sha.result().toHex() << " phases=" << phases
          << Qt::endl;
    return 0;
}

// The ledger's lines statement as first given: every journal column, both accounts joined, the
// tax accounts' one condition.
QString partLinesSQL(const QString& kcode, Integer zeiKbn) {
    QString filter = QStringLiteral("AND (S.KCODE=:KCODE)");
    if (zeiKbn == 1 && kcode == AccInf.KARIUKEZ)
        filter = QStringLiteral("AND ((S.KCODE=:KCODE) OR (S.TAXUH=1 AND S.ZEI>0))");
    else if (zeiKbn == 1 && kcode == AccInf.KARIHARAIZ)
        filter = QStringLiteral("AND ((S.KCODE=:KCODE) OR (S.TAXUH=2 AND S.ZEI>0))");
    return QStringLiteral(
               "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,S.SCODE,S.SITREC,"
               "S.KGROUP,S.KCODE,K1.USERCODE AS UKCODE,K1.DAC,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,"
               "S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_UKCODE,K2.DAC AS R_DAC,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,"
               "S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT "
               "FROM SIWAKE S "
               "INNER JOIN KAMOKUMST K1 ON (S.KCODE   = K1.KCODE) "
               "INNER JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE) "
               "WHERE (S.DELFLG=0) AND (S.MNUM>=:MNUM1 AND S.MNUM<=:MNUM2) ") +
           filter + QStringLiteral(" ORDER BY S.HIZUKE,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO,S.TAISHAKU");
}

// Child: a floor. The accounts in the ledger's order and, for each, its lines statements with
// the rows fetched and not decoded ("part": the statement as first given; "own": the statements
// per account); or ("scan") the export's one pass over the journal; then as many bytes written
// and synced as the export's file has.
int runFloor(const QString& kind, const QString& path, const QString& file, qint64 bytes) {
    // Timed from before the first attachment, as the export is.
    QElapsedTimer timer;
    timer.start();
    TDM dm;
    openCompany(dm, path);
    TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    tr.StartTransaction();
    TIBSQL accounts(&dm.IBDatabaseDAT, &tr), lines(&dm.IBDatabaseDAT, &tr);
    accounts.SetSQL(QStringLiteral("SELECT KM.KCODE,KM.USERCODE,KM.KNAME,KM.DAC,A3.GROUPNAME FROM KAMOKUMST KM "
                                   "LEFT JOIN ACCDEF3 A3 ON (KM.GROUPM0=A3.KGROUP) "
                                   "WHERE (KM.KCODE<>:KCODE) ORDER BY KM.GROUPM0,KM.KCODE"));
    accounts.ParamByName(QStringLiteral("KCODE")).setString(AccInf.SHOKUTI);
    accounts.ExecQuery();
    // The company's default tax mode, as the export runs.
    const Integer zeiKbn = AccInf.TAXDEFUH != 0 ? 1 : 0;
    qint64 rows = 0;
    const auto walk = [&](const QString& sql, const QString& kcode) {
        if (sql.isEmpty())
            return;
        lines.RawRows = true;
        lines.SetSQL(sql);
        lines.ParamByName(QStringLiteral("MNUM1")).setInteger(1);
        lines.ParamByName(QStringLiteral("MNUM2")).setInteger(16);
        lines.ParamByName(QStringLiteral("KCODE")).setString(kcode);
        for (lines.ExecQuery(); !lines.Eof(); lines.Next())
            ++rows;
        lines.Close();
    };
    if (kind == QLatin1String("scan")) {
        lines.RawRows = true;
        lines.SetSQL(fnMotochoScanSQL());
        lines.ParamByName(QStringLiteral("MNUM1")).setInteger(1);
        lines.ParamByName(QStringLiteral("MNUM2")).setInteger(16);
        for (lines.ExecQuery(); !lines.Eof(); lines.Next())
            ++rows;
        lines.Close();
    }
    while (kind != QLatin1String("scan") && !accounts.Eof()) {
        const QString kcode = accounts.Fields(0).AsString();
        if (kind == QLatin1String("part")) {
            walk(partLinesSQL(kcode, zeiKbn), kcode);
        } else {
            const TMotochoLinesSQL sql = fnMotochoLinesSQL(kcode, zeiKbn);
            walk(sql.Own, kcode);
            walk(sql.TaxParts, kcode);
        }
        accounts.Next();
    }
    accounts.Close();
    tr.Commit();
    const qint64 read = timer.elapsed();

    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return 2;
    QByteArray block(1 << 20, 'x');
    for (qint64 left = bytes; left > 0; left -= block.size())
        if (f.write(block.constData(), std::min<qint64>(left, block.size())) < 0)
            return 2;
    f.flush();
    fsync(f.handle());
    f.close();
    out() << "floor_ms=" << timer.elapsed() << " cpu_ms=" << cpuMs() << " read_ms=" << read << " rows=" << rows << " peak_kb=" << peakKb()
          << Qt::endl;
    return 0;
}

// Runs this program again with `args` and returns the "key=value" pairs of its output.
QMap<QString, QString> child(const QStringList& args) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), args);
    QMap<QString, QString> r;
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed: %s\n", qPrintable(args.join(' ')), qPrintable(p.errorString()));
        std::exit(1);
    }
    for (const QString& pair : QString::fromUtf8(p.readAllStandardOutput()).simplified().split(' ')) {
        const qsizetype eq = pair.indexOf('=');
        if (eq > 0)
            r[pair.left(eq)] = pair.mid(eq + 1);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    const auto value = [&](const QString& name, const QString& fallback) {
        const qsizetype i = a.indexOf(name);
        return i >= 0 && i + 1 < a.size() ? a[i + 1] : fallback;
    };
    try {
        if (a.size() >= 4 && a[1] == QLatin1String("--child-export"))
            return runExport(a[2], a[3]);
        if (a.size() >= 6 && a[1] == QLatin1String("--child-floor"))
            return runFloor(a[2], a[3], a[4], a[5].toLongLong());
        const QString usage = QStringLiteral(
            "使い方: ovren-ledger-bench [--journals N] [--rounds R] [--warmup W] [--work フォルダ]\n"
            "\n"
            "仕訳 N 行（既定 1,000,000）のデモ会社で総勘定元帳つきの出力を、その読み書きの下限と比べます。\n"
            "計らない W 回（既定 1）のあと R 回（既定 3）計ります。デモ環境はフォルダに一度作って残します。\n"
            "\n") + platform::cli::helpAndVersionLines();
        if (const auto answered = platform::cli::answer(a, usage,
                                                        {QStringLiteral("--journals"), QStringLiteral("--rounds"),
                                                         QStringLiteral("--warmup"), QStringLiteral("--work")}))
            return *answered;

        const int journals = value(QStringLiteral("--journals"), QStringLiteral("1000000")).toInt();
        const int rounds = std::max(1, value(QStringLiteral("--rounds"), QStringLiteral("3")).toInt());
        const int warmup = std::max(0, value(QStringLiteral("--warmup"), QStringLiteral("1")).toInt());
        const QString benchData = qEnvironmentVariable("OVREN_BENCH_DATA");
        const QString work = value(QStringLiteral("--work"),
                                   benchData.isEmpty() ? QStringLiteral(OVREN_BENCH_DATA_DIR) : benchData);
        const QString root = demoRoot(work, journals);
        const QString company = companyFile(root);
        const QString exportFile = QDir(work).filePath(QStringLiteral("ledger-bench.xml"));
        const QString floorFile = QDir(work).filePath(QStringLiteral("ledger-bench.bin"));
        for (int round = 0; round < warmup; ++round) {
            const auto e = child({QStringLiteral("--child-export"), root, exportFile});
            child({QStringLiteral("--child-floor"), QStringLiteral("part"), company, floorFile, e.value("bytes")});
            child({QStringLiteral("--child-floor"), QStringLiteral("own"), company, floorFile, e.value("bytes")});
            child({QStringLiteral("--child-floor"), QStringLiteral("scan"), company, floorFile, e.value("bytes")});
            QFile::remove(exportFile);
            QFile::remove(floorFile);
        }
        std::vector<double> toPart, toOwn, toScan, cpuToScan;
        out() << "journal lines: " << journals << ", " << rounds << " rounds after " << warmup << " untimed\n"
              << "round  export s  part floor s  own floor s  scan floor s  export/part  export/own  export/scan"
                 "  export peak MB  CPU export/scan"
              << Qt::endl;
        for (int round = 1; round <= rounds; ++round) {
            const auto e = child({QStringLiteral("--child-export"), root, exportFile});
            const auto floor = [&](const QString& kind) {
                return child({QStringLiteral("--child-floor"), kind, company, floorFile, e.value("bytes")});
            };
            const auto part = floor(QStringLiteral("part"));
            const auto own = floor(QStringLiteral("own"));
            const auto scan = floor(QStringLiteral("scan"));
            QFile::remove(exportFile);
            QFile::remove(floorFile);
            const double exportS = e.value("export_ms").toDouble() / 1000.0;
            const double partS = part.value("floor_ms").toDouble() / 1000.0;
            const double ownS = own.value("floor_ms").toDouble() / 1000.0;
            const double scanS = scan.value("floor_ms").toDouble() / 1000.0;
            const auto ratio = [&](double floorS) { return floorS > 0 ? exportS / floorS : 0; };
            toPart.push_back(ratio(partS));
            toOwn.push_back(ratio(ownS));
            toScan.push_back(ratio(scanS));
            const double scanCpu = scan.value("cpu_ms").toDouble();
            cpuToScan.push_back(scanCpu > 0 ? e.value("cpu_ms").toDouble() / scanCpu : 0);
            out() << qSetFieldWidth(5) << round << qSetFieldWidth(10) << exportS << qSetFieldWidth(14) << partS
                  << qSetFieldWidth(13) << ownS << qSetFieldWidth(14) << scanS << qSetFieldWidth(13) << ratio(partS)
                  << qSetFieldWidth(12) << ratio(ownS) << qSetFieldWidth(13) << ratio(scanS) << qSetFieldWidth(16)
                  << e.value("peak_kb").toDouble() / 1024.0 << qSetFieldWidth(17) << cpuToScan.back()
                  << qSetFieldWidth(0) << Qt::endl;
            out() << "       file " << e.value("bytes") << " bytes, SHA-256 " << e.value("sha256")
                  << "; opening and closing the company " << e.value("open_close_ms").toDouble() / 1000.0
                  << " s; export phases " << e.value("phases")
                  << "; floors read " << part.value("rows") << "/" << own.value("rows") << "/"
                  << scan.value("rows") << " rows in " << part.value("read_ms").toDouble() / 1000.0 << " s / "
                  << own.value("read_ms").toDouble() / 1000.0 << " s / " << scan.value("read_ms").toDouble() / 1000.0
                  << " s" << Qt::endl;
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
        };
        out() << "median: export/part " << median(toPart) << ", export/own " << median(toOwn) << ", export/scan "
              << median(toScan) << ", CPU export/scan " << median(cpuToScan) << Qt::endl;
        out() << "goals: export/scan at most 1.2 (1.3 at 100,000 lines), the export's CPU at most 1.5 times the"
                 " scan's, peak memory under 160 MB, opening and closing the company under"
                 " 0.5 s together, the file's SHA-256 unchanged (at 1,000,000 lines of the demo data whose"
                 " journals name a sub-account wherever the account keeps them: "
                 "4e8b8a2b8ab439ffbb1baaff236813c55588207b1e078befa46e6262110e239a)"
              << Qt::endl;
        return 0;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        return 1;
    }
}
