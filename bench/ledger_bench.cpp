// ovren-ledger-bench: the general ledger of the intermediate file on a demo company with many
// journal lines, against what the same work costs at its floor: reading the same journal rows
// through our Firebird layer and writing the same number of bytes.
//
//   ovren-ledger-bench [--journals N] [--work DIR] [--tax 0|1]
//
// The demo company (N journals per year, default 1,000,000) is made once in DIR (default: a
// folder in the private temporary folder) and kept for later runs. The export and the baseline
// each run in a child process of their own, so that the peak memory reported is the export's
// alone. Prints both times, their ratio and the export's peak memory.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTextStream>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccRecord.h"
#include "demodata/CompanyData.h"
#include "demodata/ExportSubtreeData.h"
#include "export/XMLSaveDoc.h"
#include "export/hj21.h"
#include "platform/ibx/ibx.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// The embedded engine checks no password; the files are this user's own.
const QStringList kParams = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

QString companyPath(const QString& work, int journals) {
    return QDir(work).filePath(QStringLiteral("company-%1.fdb").arg(journals));
}

// The demo company of the demo-data tool with `journals` journals a year.
int makeCompany(const QString& path, int journals) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    schema::createDatabase(part, kParams, schema::DatabaseKind::Company);
    TIBDatabase db;
    db.DatabaseName = part;
    db.Params = kParams;
    db.Open();
    demodata::CompanyOptions options;
    options.journals = journals;
    const demodata::CompanyData data = demodata::makeCompanyData(options);
    demodata::writeCompanyData(db, data);
    demodata::writeExportSubtreeData(db, data);
    db.Close();
    return QFile::rename(part, path) ? 0 : 1;
}

// What the ledger needs of the company: the data module on it, the system accounts, the eras.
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
    tr.Commit();
}

// Child: the ledger for the whole year written into a document and saved.
int runExport(const QString& path, const QString& file, int tax) {
    TDM dm;
    openCompany(dm, path);
    QElapsedTimer timer;
    timer.start();
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    XmlElement* data = doc.fnXmlNewChildNode(nullptr, QStringLiteral("DATA"), QString(), QString());
    TIBTransaction tr(&dm.IBDatabaseDAT);
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    TIBSQL sql1(&dm.IBDatabaseDAT, &tr), sql2(&dm.IBDatabaseDAT, &tr);
    const Integer result = fnMotochoXmlSakusei(doc, data, 1, sql1, sql2, tax, 0, 15);
    const qint64 built = timer.elapsed();
    if (result != 1) {
        std::fprintf(stderr, "the ledger failed\n");
        return 2;
    }
    doc.pcXmlSaveToFile(file);
    out() << "export_ms=" << timer.elapsed() << " build_ms=" << built << " bytes=" << QFileInfo(file).size()
          << " peak_kb=" << peakKb() << Qt::endl;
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
    // The ledger's own statement for the lines of an account.
    lines.SetSQL(QStringLiteral(
        "SELECT S.REC,S.SWKREC,S.SWKNO,S.DELFLG,S.TAISHAKU,S.HIZUKE,S.MNUM,S.KESSAN,S.DNUM,S.SNUM,S.SDAYNUM,S.MDAYNUM,S.SCODE,S.SITREC,\n"
        "S.KGROUP,S.KCODE,K1.USERCODE AS UKCODE,K1.DAC,S.HCODE,S.BCODE,S.KNAME,S.HNAME,S.BNAME,S.TAXCODE,S.TAXUH,S.TAXDC,S.NUK,S.ZEI,S.RIT,S.SIKIN,\n"
        "S.R_KGROUP,S.R_KCODE,K2.USERCODE AS R_UKCODE,K2.DAC AS R_DAC,S.R_HCODE,S.R_BCODE,S.R_KNAME,S.R_HNAME,S.R_BNAME,S.R_TAXCODE,S.R_TAXUH,S.R_TAXDC,S.R_NUK,S.R_ZEI,S.R_RIT,S.R_SIKIN,\n"
        "S.KINGAKU,S.ZEIGAKU,S.ZEIRITUNO,S.AUTCALCU,S.TAXCALCU,S.OLDRATE,S.TEKCODE,S.TEKTEXT\n"
        "FROM SIWAKE S\n"
        "LEFT JOIN KAMOKUMST K1 ON (S.KCODE   = K1.KCODE)\n"
        "LEFT JOIN KAMOKUMST K2 ON (S.R_KCODE = K2.KCODE)\n"
        "WHERE (S.DELFLG=0) AND (S.MNUM>=1 AND S.MNUM<=16)\n"
        "AND (S.KCODE=:KCODE)\n"
        "ORDER BY S.HIZUKE,S.KESSAN,S.SCODE,S.SDAYNUM,S.SWKNO,S.TAISHAKU"));
    qint64 rows = 0, chars = 0;
    while (!accounts.Eof()) {
        lines.ParamByName(QStringLiteral("KCODE")).setString(accounts.Fields(0).AsString());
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
    p.waitForFinished(-1);
    QMap<QString, QString> r;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(args.join(' ')));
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
            return runExport(a[2], a[3], a.size() > 4 ? a[4].toInt() : 0);
        if (a.size() >= 5 && a[1] == QLatin1String("--child-baseline"))
            return runBaseline(a[2], a[3], a[4].toLongLong());

        const int journals = value(QStringLiteral("--journals"), QStringLiteral("1000000")).toInt();
        const QString tax = value(QStringLiteral("--tax"), QStringLiteral("0"));
        const QString work = value(QStringLiteral("--work"),
                                   QDir(platform::tempFolder()).filePath(QStringLiteral("ledger-bench")));
        QDir().mkpath(work);
        const QString company = companyPath(work, journals);
        if (!QFile::exists(company)) {
            out() << "making the demo company with " << journals << " journals a year in " << company
                  << Qt::endl;
            QElapsedTimer t;
            t.start();
            if (makeCompany(company, journals) != 0)
                return 1;
            out() << "made in " << t.elapsed() / 1000 << " s" << Qt::endl;
        }
        const QString exportFile = QDir(work).filePath(QStringLiteral("ledger.xml"));
        const QString baselineFile = QDir(work).filePath(QStringLiteral("baseline.bin"));
        const auto e = child({QStringLiteral("--child-export"), company, exportFile, tax});
        const auto b = child({QStringLiteral("--child-baseline"), company, baselineFile, e.value("bytes")});
        QFile::remove(exportFile);
        QFile::remove(baselineFile);
        const double exportMs = e.value("export_ms").toDouble();
        const double baselineMs = b.value("baseline_ms").toDouble();
        const double peakMb = e.value("peak_kb").toDouble() / 1024.0;
        out() << "journals a year:       " << journals << " (" << b.value("rows") << " ledger rows read)\n"
              << "export (ledger, save): " << exportMs / 1000.0 << " s (built in " << e.value("build_ms").toDouble() / 1000.0
              << " s), " << e.value("bytes") << " bytes\n"
              << "read and write:        " << baselineMs / 1000.0 << " s (read in " << b.value("read_ms").toDouble() / 1000.0
              << " s)\n"
              << "ratio:                 " << (baselineMs > 0 ? exportMs / baselineMs : 0) << " (goal: at most 2)\n"
              << "export peak memory:    " << peakMb << " MB (goal: under 512 MB)" << Qt::endl;
        return 0;
    } catch (const std::exception& ex) {
        std::fprintf(stderr, "%s\n", ex.what());
        return 1;
    }
}
