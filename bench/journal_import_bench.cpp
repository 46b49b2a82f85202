// ovren-import-bench: the journal import's cost per row against a floor.
//
//   ovren-import-bench [--sizes 1000,10000,100000] [--work DIR]
//
// For each size a layout-0 journal file of that many rows (one voucher group each, two branches,
// taxed and untaxed sides) is imported into a fresh company database made from the schema
// scripts, as a stand-alone import does (every row checked, renumbered and stored, one
// transaction); once with the dates spread over the fiscal year and once with every row on one
// date, whose day numbers are then all drawn from that one date. The floor stores the same rows,
// built beforehand, through one prepared statement of the journal storage procedure
// (SP_SIWAKE_INS, which numbers the day and keeps the summaries) on another fresh database, in one
// transaction, with nothing else. Prints rows per second of both and their ratio; the goals: the
// import within twice the floor's time at every size, and in each case the rate at the largest
// size at least 0.8 of the rate at the smallest (the same cost per row at any size). A size below
// 100,000 rows runs up to five times and counts the median.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "QuietMessages.h"
#include "TimedTool.h"
#include "consolidation/z5SiwakeIO.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccRecord.h"
#include "core/uAccTaxCmp.h"
#include "platform/cli/command_line.h"
#include "platform/ibx/ibx.h"
#include "schema/SchemaApplier.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// The embedded engine checks no password.
const QStringList kParams = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
const QString kTradeName = QStringLiteral("株式会社ベンチ商事");

QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}

void execAll(TIBDatabase& db, const QStringList& statements) {
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q(&db, &t);
    for (const QString& s : statements) {
        q.SetSQL(s);
        q.ExecQuery();
        q.Close();
    }
    t.Commit();
}

// Branches 01 and 02; cash, a bank account, taxed sales by department 10 and a taxed expense.
const QStringList kChart{
    QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')"),
    QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('02', '支店')"),
    QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES (' ', '')"),
    QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('10', '営業部')"),
    QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('K100', '100', '現金', '1110')"),
    QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1) VALUES ('K200', '200', '普通預金', '1120')"),
    QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, TAX_RCODE) VALUES ('K300', '300', '売上高', '4110', 110)"),
    QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, GROUPM1, TAX_LCODE) VALUES ('K700', '700', '消耗品費', '7110', 511)"),
    QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K100', ' ', '')"),
    QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K200', ' ', '')"),
    QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K300', ' ', '')"),
    QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('K700', ' ', '')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K100', ' ', ' ')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K200', ' ', ' ')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K300', ' ', '10')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('01', 'K700', ' ', ' ')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K100', ' ', ' ')"),
    QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('02', 'K300', ' ', '10')"),
    QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (0, '対象外', '対象外', 0, 0)"),
    QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (110, '仮受', '課税売上', 1, 2)"),
    QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_GNAM, TAX_NAME, TAX_UH, TAX_DAC) VALUES (511, '仮払', '課税仕入', 2, 1)"),
};

// A fresh company database with the chart, copied from the one made for this run.
QString freshCompany(const QString& templ, const QString& path) {
    QFile::remove(path);
    if (!QFile::copy(templ, path)) throw std::runtime_error("cannot copy the company database");
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

// The date of row i: along the year, or the one date of the one-date case.
int dayOf(int i, bool oneDate) { return oneDate ? 0 : i % 365; }

// Row i of the file: a sale in branch 01 by department 10, or an expense paid in cash in branch
// 01 or 02, dated along the year or all on the first day.
QString line(int i, bool oneDate) {
    const QDate date = QDate(2024, 4, 1).addDays(dayOf(i, oneDate));
    const bool sale = i % 2 == 0;
    const QString branch = sale && i % 3 == 0 ? QStringLiteral("02") : QStringLiteral("01");
    const qint64 amount = 1100 + (i % 97) * 11;
    QStringList c{date.toString(QStringLiteral("yyyy/MM/dd")), QStringLiteral("0"), QString::number(i + 1), QStringLiteral("0"),
                  branch};
    if (sale)
        c << QStringLiteral("1110") << QStringLiteral("100") << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral("0")
          << QStringLiteral("4110") << QStringLiteral("300") << QStringLiteral(" ") << QStringLiteral("10") << QStringLiteral("110");
    else
        c << QStringLiteral("7110") << QStringLiteral("700") << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral("511")
          << QStringLiteral("1110") << QStringLiteral("100") << QStringLiteral(" ") << QStringLiteral(" ") << QStringLiteral("0");
    c << QString::number(amount) << QString::number(amount / 11) << QStringLiteral("0") << QStringLiteral("1")
      << QStringLiteral("1") << QStringLiteral("0") << QStringLiteral("\"摘要%1\"").arg(i) << QStringLiteral("\"\"")
      << QStringLiteral("0") << QStringLiteral("0") << QStringLiteral("\"\"") << QStringLiteral("\"\"")
      << QStringLiteral("\"0\"") << QString() << date.toString(QStringLiteral("yyyy/MM/dd"));
    return c.join(QLatin1Char('\t'));
}

void setGlobals() {
    AccInf = TACCINF{};
    AccInf.SHOUGOU = kTradeName;
    AccInf.DATATYPE = 1;
    AccInf.DataVerMajor = 12;
    AccInf.KISHU = EncodeDate(2024, 4, 1);
    AccInf.KIMATU = EncodeDate(2025, 3, 31);
    AccInf.KAISI = EncodeDate(2024, 4, 1);
    AccInf.SIME = 99;
    AccInf.SITEN_KANRI = 1;
    AccInf.TAXDEFUH = 1;
    SysDef.OPCODE = 7;
    SysDef.OPSCODE = QStringLiteral("01");
    SysDef.OPLevel = 9;
    SysDef.ACCTIME = 0;
    SysDef.GROUPID = 1;
    SysDef.PCNAME = QStringLiteral("BENCH");
}

struct Timing {
    double seconds = 0;
    int rows = 0;
};

// The import of the file, as a stand-alone import runs it.
Timing importFile(const QString& db, const QString& file, int rows) {
    TDM dm;
    dm.IBDatabaseDAT.DatabaseName = db;
    dm.IBDatabaseDAT.Params = kParams;
    dm.IBDatabaseDAT.Open();
    ClearTaxTables();
    TSiwakeTextIO io;
    io.Separator = QStringLiteral("\t");
    io.SetIBTransaction(&dm.IBTransactionDAT);
    io.SCODE = QStringLiteral("01");
    io.HokaSitenGet = true;
    QElapsedTimer clock;
    clock.start();
    if (!io.fnSiwakeInput(file, QStringLiteral("\t"))) throw std::runtime_error("the import refused the file");
    const double seconds = clock.nsecsElapsed() / 1e9;
    if (io.OKCount != rows)
        throw std::runtime_error(QStringLiteral("the import stored %1 of %2 rows: %3")
                                     .arg(io.OKCount)
                                     .arg(rows)
                                     .arg(io.LogList.value(0) + QLatin1Char(' ') + io.LogList.value(1).left(40))
                                     .toStdString());
    dm.IBDatabaseDAT.Close();
    return {seconds, io.OKCount};
}

// The same rows, built beforehand as the import builds them, stored through the storage procedures
// in one transaction with nothing else.
Timing storeRows(const QString& db, int rows, bool oneDate) {
    TIBDatabase d;
    d.DatabaseName = db;
    d.Params = kParams;
    d.Open();
    TIBTransaction t(&d);
    // The kind of transaction the import works in (the data module's company transaction).
    t.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    TSiwakeWrite w;
    w.SetIBTransaction(&t);
    std::vector<TSWKREC> records;
    records.reserve(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const QStringList c = line(i, oneDate).split(QLatin1Char('\t'));
        TSWKREC r;
        w.InitSiwakeRec(r, 0, EncodeDate(2024, 4, 1) + dayOf(i, oneDate));
        const QDate date = QDate(2024, 4, 1).addDays(dayOf(i, oneDate));
        r.MNUM = (date.month() + 8) % 12 + 1 + (((date.month() + 8) % 12) / 3);
        r.DNUM = i + 1;
        r.SCODE = c[4];
        for (auto [side, base] : {std::pair{&r.LK, 5}, std::pair{&r.RK, 10}}) {
            side->KGROUP = c[base];
            side->KCODE = c[base + 1];
            side->HCODE = c[base + 2];
            side->BCODE = c[base + 3].trimmed();
            side->TAXCODE = c[base + 4];
        }
        r.KINGAKU = Currency(c[15].toLongLong());
        r.ZEIGAKU = Currency(c[16].toLongLong());
        r.TEKTEXT = c[21].mid(1, c[21].size() - 2);
        records.push_back(r);
    }
    QElapsedTimer clock;
    clock.start();
    t.StartTransaction();
    for (TSWKREC& r : records)
        if (w.PutSiwake(r) <= 0) throw std::runtime_error("a row was not stored");
    t.Commit();
    const double seconds = clock.nsecsElapsed() / 1e9;
    d.Close();
    return {seconds, rows};
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString usage = QStringLiteral(
        "使い方: ovren-import-bench [--sizes 1000,10000,100000] [--work フォルダ]\n"
        "\n"
        "各サイズのファイルの仕訳取込を、同じ格納プロシージャで同じ行を格納する下限と比べます。\n"
        "作業ファイルはフォルダに置きます（既定: 一時フォルダ）。\n"
        "\n") + platform::cli::helpAndVersionLines();
    if (const auto answered = platform::cli::answer(args, usage, {QStringLiteral("--sizes"), QStringLiteral("--work")}))
        return *answered;
    QuietMessages quiet;
    QList<int> sizes{1000, 10000, 100000};
    QString work;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--sizes")) {
            sizes.clear();
            for (const QString& n : args[i + 1].split(QLatin1Char(','))) sizes << n.toInt();
        } else if (args[i] == QLatin1String("--work")) {
            work = args[i + 1];
        }
    }
    QTemporaryDir temp(work.isEmpty() ? QDir::tempPath() + QStringLiteral("/import-bench-XXXXXX")
                                      : work + QStringLiteral("/import-bench-XXXXXX"));
    setGlobals();
    // The database error log goes with the work files, not into the current folder.
    SysDef.LOG = temp.path();
    const QString templ = temp.filePath(QStringLiteral("template.fdb"));
    schema::createDatabase(templ, kParams, schema::DatabaseKind::Company);
    {
        TIBDatabase d;
        d.DatabaseName = templ;
        d.Params = kParams;
        d.Open();
        execAll(d, kChart);
        d.Close();
    }
    out() << QStringLiteral("%1 %2 %3 %4 %5\n")
                 .arg(QStringLiteral("dates"), 6)
                 .arg(QStringLiteral("rows"), 8)
                 .arg(QStringLiteral("import rows/s"), 14)
                 .arg(QStringLiteral("floor rows/s"), 14)
                 .arg(QStringLiteral("import/floor"), 13)
          << Qt::flush;
    int status = 0;
    for (const bool oneDate : {false, true}) {
        double firstRate = 0, lastRate = 0;
        for (const int n : sizes) {
            const QString file = temp.filePath(QStringLiteral("journal-%1.txt").arg(n));
            {
                QFile f(file);
                if (!f.open(QIODevice::WriteOnly)) return 2;
                f.write("\xEF\xBB\xBF" + kTradeName.toUtf8() + "\r\n");
                for (int i = 0; i < n; ++i) f.write(line(i, oneDate).toUtf8() + "\r\n");
            }
            // A small size runs a few times and counts its median, so that one short run's noise
            // does not decide the comparison with the largest size.
            const int rounds = std::clamp(100000 / std::max(n, 1), 1, 5);
            std::vector<double> floorTimes, importTimes;
            for (int round = 0; round < rounds; ++round) {
                floorTimes.push_back(
                    storeRows(freshCompany(templ, temp.filePath(QStringLiteral("floor.fdb"))), n, oneDate).seconds);
                importTimes.push_back(
                    importFile(freshCompany(templ, temp.filePath(QStringLiteral("import.fdb"))), file, n).seconds);
            }
            const Timing floor{benchtool::median(floorTimes), n};
            const Timing import{benchtool::median(importTimes), n};
            const double ratio = import.seconds / floor.seconds;
            const double rate = n / import.seconds;
            if (firstRate == 0) firstRate = rate;
            lastRate = rate;
            out() << QStringLiteral("%1 %2 %3 %4 %5\n")
                         .arg(oneDate ? QStringLiteral("one") : QStringLiteral("spread"), 6)
                         .arg(n, 8)
                         .arg(rate, 14, 'f', 0)
                         .arg(n / floor.seconds, 14, 'f', 0)
                         .arg(ratio, 13, 'f', 2)
                  << Qt::flush;
            if (ratio > 2.0) status = 1;
        }
        const double kept = firstRate > 0 ? lastRate / firstRate : 0;
        out() << QStringLiteral("%1: rate at the largest size / at the smallest %2 (goal at least 0.80)\n")
                     .arg(oneDate ? QStringLiteral("one date") : QStringLiteral("spread dates"))
                     .arg(kept, 0, 'f', 2)
              << Qt::flush;
        if (kept < 0.8) status = 1;
    }
    return status;
}
