// ovren-ledger-bench: the export with the general ledger on a demo company with many journal
// lines, against what the ledger's work costs at its floor: reading the same journal rows through
// our Firebird layer and writing the same number of bytes.
//
//   ovren-ledger-bench [--journals N] [--work DIR]
//
// The demo environment (ovren-demodata with N journal lines, default 1,000,000) is made once in
// DIR (default: OVREN_BENCH_DATA, else bench-data/ of the build tree, shared with export_bench)
// and kept. The export runs the wizard's Finish road (ovren-export's run) with the statement of
// changes and the general ledger chosen. The export and the baseline each run in a child process
// of their own, so that the peak memory reported is the export's alone. Prints both times, their
// ratio and the export's peak memory.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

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
    if (result.exitCode != exportdriver::Created) {
        std::fprintf(stderr, "the export failed: %s\n", qPrintable(messages.last));
        return 2;
    }
    QString phases;
    for (const exportdriver::Phase& phase : result.phases)
        phases += QStringLiteral("%1:%2ms,")
                      .arg(QString(phase.name).remove(QLatin1Char(' ')))
                      .arg(std::chrono::duration_cast<std::chrono::milliseconds>(phase.time).count());
    out() << "export_ms=" << elapsed << " bytes=" << QFileInfo(file).size() << " peak_kb=" << peakKb()
          << " phases=" << phases << Qt::endl;
    return 0;
}

// Child: the same journal rows, account by account and in the ledger's order, read through our
// layer; then as many bytes written and synced as the export's file has.
int runBaseline(const QString& path, const QString& file, qint64 bytes) {
    TDM dm;
    openCompany(dm, path);
    QElapsedTimer timer;
    timer.start();
    TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    tr.StartTransaction();
    TIBSQL accounts(&dm.IBDatabaseDAT, &tr), lines(&dm.IBDatabaseDAT, &tr);
    accounts.SetSQL(QStringLiteral("SELECT KCODE FROM KAMOKUMST WHERE KCODE<>:KCODE ORDER BY GROUPM0,KCODE"));
    accounts.ParamByName(QStringLiteral("KCODE")).setString(AccInf.SHOKUTI);
    accounts.ExecQuery();
    // The ledger's own statement in the company's default tax mode (as the export runs).
    const Integer zeiKbn = AccInf.TAXDEFUH != 0 ? 1 : 0;
    qint64 rows = 0, chars = 0;
    while (!accounts.Eof()) {
        const QString kcode = accounts.Fields(0).AsString();
        lines.SetSQL(fnMotochoLinesSQL(kcode, zeiKbn));
        lines.ParamByName(QStringLiteral("MNUM1")).setInteger(1);
        lines.ParamByName(QStringLiteral("MNUM2")).setInteger(16);
        lines.ParamByName(QStringLiteral("KCODE")).setString(kcode);
        lines.ExecQuery();
        while (!lines.Eof()) {
            // The fields the ledger writes, as text.
            for (const char* f : {"DNUM", "HIZUKE", "HNAME", "R_KNAME", "R_HNAME", "TEKTEXT", "NUK", "ZEI"})
                chars += lines.FieldByName(QLatin1String(f)).AsString().size();
            ++rows;
            lines.Next();
        }
        lines.Close();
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
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    f.flush();
    fsync(f.handle());
    f.close();
    out() << "baseline_ms=" << timer.elapsed() << " read_ms=" << read << " rows=" << rows << " chars=" << chars
          << " peak_kb=" << peakKb() << Qt::endl;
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
        if (a.size() >= 5 && a[1] == QLatin1String("--child-baseline"))
            return runBaseline(a[2], a[3], a[4].toLongLong());

        const int journals = value(QStringLiteral("--journals"), QStringLiteral("1000000")).toInt();
        const QString benchData = qEnvironmentVariable("OVREN_BENCH_DATA");
        const QString work = value(QStringLiteral("--work"),
                                   benchData.isEmpty() ? QStringLiteral(OVREN_BENCH_DATA_DIR) : benchData);
        const QString root = demoRoot(work, journals);
        const QString company = companyFile(root);
        const QString exportFile = QDir(work).filePath(QStringLiteral("ledger-bench.xml"));
        const QString baselineFile = QDir(work).filePath(QStringLiteral("ledger-bench.bin"));
        const auto e = child({QStringLiteral("--child-export"), root, exportFile});
        const auto b = child({QStringLiteral("--child-baseline"), company, baselineFile, e.value("bytes")});
        QFile::remove(exportFile);
        QFile::remove(baselineFile);
        const double exportMs = e.value("export_ms").toDouble();
        const double baselineMs = b.value("baseline_ms").toDouble();
        const double peakMb = e.value("peak_kb").toDouble() / 1024.0;
        out() << "journal lines:        " << journals << " (" << b.value("rows") << " ledger rows read)\n"
              << "export with ledger:   " << exportMs / 1000.0 << " s, " << e.value("bytes") << " bytes ("
              << e.value("phases") << ")\n"
              << "read and write:       " << baselineMs / 1000.0 << " s (read in "
              << b.value("read_ms").toDouble() / 1000.0 << " s)\n"
              << "ratio:                " << (baselineMs > 0 ? exportMs / baselineMs : 0) << " (goal: at most 2)\n"
              << "export peak memory:   " << peakMb << " MB (goal: under 512 MB)" << Qt::endl;
        return 0;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        return 1;
    }
}
