#pragma once
// The standard company on the embedded engine: a company database made from the schema scripts and
// filled with the demo company's data, a data module connected to it, and the figures the tests
// expect, recomputed here from the company's journal lines alone.
#include <QMap>
#include <QString>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "BalanceTestSupport.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "demodata/CompanyData.h"

namespace balancetest {

QStringList connectionParams();

// A company database with the demo data of the given options, made once per test binary and
// removed at its end.
struct CompanyDatabase {
    demodata::CompanyData data;
    QString name; // the connection string
    QString path; // the local file
};
const CompanyDatabase& standardCompany(int startMonth);
// A copy of the empty company database (the schema without data) for a small fixture; the file
// lives as long as the test binary. Returns the connection string.
QString emptyCompanyCopy(const QString& fileName);

// Debit and credit per period (index 1..16) of each branch, account, sub-account and department.
using PeriodSums = std::array<std::pair<qint64, qint64>, 17>;
using Movements = QMap<demodata::Key, PeriodSums>;

// The journals' movements in a tax mode: tax-included (0) puts a side's tax on its account;
// tax-excluded (any other) leaves it off the account and, with ATaxToProvisional, puts it on the
// provisional tax account of its kind, on the same side.
Movements journalMovements(const demodata::CompanyData& d, const QList<demodata::Journal>& journals,
                           int tax, bool ATaxToProvisional = true);

// The closing of a settlement line (EXTERKS.REC) on the line's own side, from the given openings
// and movements up to period `upTo`.
qint64 lineBalance(const demodata::CompanyData& d, int ksLine, const QMap<demodata::Key, qint64>& openings,
                   const Movements& movements, int upTo = 16);
// True when the line's balance is debit minus credit.
bool lineIsDebitSide(const demodata::CompanyData& d, int ksLine);

// Rows and keys sized as the engine asks for the open data set.
struct Arrays {
    Arrays() : rows(std::size_t(GetMaxBalanceRows())), keys(rows.size()) {}
    std::vector<TBALANCE> rows;
    std::vector<TQSORT> keys;
    Integer max() const { return Integer(rows.size()) - 1; }
    TBALANCE& line(Word row) { return rows.at(row); }
    // The account rows the reading filled (one per settlement line), by their line number.
    std::map<Integer, const TBALANCE*> byLine() const
    {
        std::map<Integer, const TBALANCE*> m;
        for (Integer r = StLineFixedRows; r <= max(); ++r)
            if (!rows[std::size_t(r)].KAMOKU.GROUPM1.isEmpty())
                m[rows[std::size_t(r)].WMSTREC] = &rows[std::size_t(r)];
        return m;
    }
    // The first account row of an account; none when the statement has no row for it.
    const TBALANCE* account(const QString& kcode)
    {
        const Integer r = FindAccountRow(rows, max(), kcode);
        return r == 0 ? nullptr : &rows[std::size_t(r)];
    }
};

// AccInf and SysDef set as the data-kind reader would for the company; a data module connected to
// its database; error logs and messages kept in a private folder.
class CompanyTest : public EngineStateTest {
protected:
    void connect(const CompanyDatabase& company);
    // The fiscal year and the two before it, each of twelve months, as the data-kind reader sets
    // them (closing day 99: month ends).
    static void setFiscalYears(const CompanyDatabase& company);
    void TearDown() override;

    std::unique_ptr<TDM> dm_;
    testsupport::TempDir logs_;
    std::unique_ptr<MessageRecorder> messages_;
};

} // namespace balancetest
