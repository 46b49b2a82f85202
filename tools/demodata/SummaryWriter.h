#pragma once
// What the demo companies share in making their journals and in writing a company database: the
// random sequence, the period arithmetic, the movements of the summary rows derived from the
// journals, and the writers of the journal, summary and master tables. The data kinds differ in
// their accounts and figures; those come in as parameters.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <utility>

#include "demodata/CompanyData.h"
#include "platform/ibx/ibx.h"

namespace demodata {

// ---- Making the journals ---------------------------------------------------------------------

// Deterministic on every platform (the standard distributions are not).
class Random {
public:
    explicit Random(quint64 seed) : state_(seed) {}
    quint64 next() {
        quint64 z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int below(int n) { return int(next() % quint64(n)); }
    qint64 between(qint64 lo, qint64 hi) { return lo + qint64(next() % quint64(hi - lo + 1)); }

private:
    quint64 state_;
};

// Period (1 to 16, every fourth an adjustment period) of the month m (0 to 11) of the year.
inline int periodOfMonthIndex(int m) { return m + 1 + m / 3; }

QDate monthEnd(const QDate& start, int monthIndex);

using Periods = std::array<qint64, 17>; // index 1..16

qint64 total(const Periods& p);

// Numbers the journals in date order, the settlement entries of a day after its other entries.
void numberJournals(QList<Journal>& journals);

// The provisional consumption-tax accounts that take the tax of the journal lines in tax-excluded
// figures.
struct ProvisionalTaxAccounts {
    QString received, paid;
};

// Movement of each summary row and period on the row's own side (debitSide tells an account's
// side). Without tax accounts the movements are the amounts with tax; with them they are
// tax-excluded and the tax goes onto those accounts (their own figures, no department).
QMap<Key, Periods> movements(const QList<Journal>& journals, const std::function<bool(const QString&)>& debitSide,
                             const ProvisionalTaxAccounts* tax = nullptr);

inline size_t qHash(const Key& k, size_t seed = 0) { return qHashMulti(seed, k.scode, k.kcode, k.hcode, k.bcode); }

// Running balances of the rows while a year's journals are made: on each account's own side, in
// both tax modes (the tax-excluded one also puts the tax of the journal lines on the provisional
// tax accounts, as movements() does). A generator asks it before booking, so that no balance it
// must keep on its proper side ever crosses over, whatever the number of journals.
class Books {
public:
    Books(std::function<bool(const QString&)> debitSide, std::function<bool(const QString&)> incomeStatement,
          const ProvisionalTaxAccounts* tax, const QMap<Key, qint64>& opening);
    void post(const Journal& j);
    qint64 balance(const Key& k, bool taxExcluded) const;
    // The smaller of the two modes' balances: what a row can give up and stay on its side in both.
    qint64 held(const Key& k) const { return std::min(balance(k, false), balance(k, true)); }
    // Tax-excluded profit of a branch's journals posted so far (credits less debits of the
    // income-statement accounts).
    qint64 profit(const QString& scode) const { return profit_.value(scode); }

private:
    void add(const Key& k, bool debit, qint64 included, qint64 excluded);

    std::function<bool(const QString&)> debitSide_;
    std::function<bool(const QString&)> incomeStatement_;
    std::optional<ProvisionalTaxAccounts> tax_;
    QHash<Key, std::array<qint64, 2>> balances_;
    QHash<QString, qint64> profit_;
};

// Debit and credit sums of a summary row in a period of the current year.
struct PeriodSums {
    qint64 karNuk = 0, karTax = 0, kasNuk = 0, kasTax = 0;
};
QMap<std::pair<Key, int>, PeriodSums> periodSums(const QList<Journal>& journals);

// ---- Writing ---------------------------------------------------------------------------------

// One prepared insert, executed once per row.
class Insert {
public:
    Insert(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr, const QString& table,
           const QStringList& columns);
    platform::ibx::TIBParam& operator[](const QString& name) { return q_.ParamByName(name); }
    void exec();

private:
    platform::ibx::TIBSQL q_;
};

// Runs one statement in the transaction, its parameters bound by bind.
void exec(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr, const QString& sql,
          const std::function<void(platform::ibx::TIBSQL&)>& bind = {});

// Binds the fiscal year starting on start and ending on end, and the starts of the two years before
// it, to :KISHU, :KIMATU, :ZKISHU and :ZZKISHU (the company's basic settings).
void bindFiscalYears(platform::ibx::TIBSQL& q, const QDate& start, const QDate& end);

// Whole yen as the database's currency value.
inline qint64 yen(qint64 v) { return v * 10000; }

// The time stamp of every row the demo data write.
extern const QDateTime kStamp;

// Tax code of a journal side's tax kind.
inline int taxCode(int taxKind) { return taxKind == SalesTax ? 110 : taxKind == PurchaseTax ? 510 : 910; }

// What a journal row repeats of its account.
struct JournalAccount {
    QString group, name;
};

// A branch (facility) of the branch list SISETUMST.
struct BranchRow {
    QString scode, name;
    int division = 0; // QM_JIGYOU
    int bumex = 0;
};

// The journals of the current year (SIWAKE), the previous year (KAKOSIWAKE1) and the year before it
// (KAKOSIWAKE2).
struct JournalYears {
    const QList<Journal>& current;
    const QList<Journal>& previous;
    const QList<Journal>& beforePrevious;
};

// Writes the journal tables, the names of the sub-accounts and departments taken from the masters
// already written; then the branch list (the company itself first) with each branch's number of
// journals of the current year, and the generators set to the next journal row and the next
// journal of each branch.
void writeJournalTables(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr, const JournalYears& years,
                        const std::function<JournalAccount(const QString&)>& account, const QString& tradeName,
                        const QList<BranchRow>& branches);

// Writes the system accounts (ACCDEF2): role name and account code.
void writeSystemAccounts(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                         const QList<std::pair<const char*, QString>>& roles);

// Writes statement lines into a line table (EXTERKS, EXTERA4, EXTERA3).
void writeStatementLines(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr, const QString& table,
                         const QList<StatementLine>& lines);

// An account of the chart (KAMOKUMST) with its sub-accounts (HOJOMST).
struct ChartAccount {
    QString kcode, usercode, name;
    int dac = 1, bldac = 1;
    QString groupM0, group, bpflg;
    int ksLine = 0, a4Line = 0, a3Line = 0; // statement lines; 0: none
    int taxCode = 910;                      // the default tax code of both sides
    QString subs;                           // "code=name|code=name"
};

// Writes the chart of accounts in its order; every account gets its own figures (" ") as a
// sub-account under its name, then its sub-accounts.
void writeChart(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                const QList<ChartAccount>& accounts);

// A fixed statement line (ACCTOTALNAME); an empty loss caption keeps the caption whatever the sign.
struct TotalLineRow {
    int row = 0;
    QString kgroup, plus, minus, kessanText;
    int keskubun = 0;
    int divisions = 0; // QM_JIGYOU, the medical variant's column
};
void writeTotalLines(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                     const QList<TotalLineRow>& lines, bool withDivisions);

// Departments and branches with their groups.
struct Organisation {
    QList<std::pair<const char*, const char*>> departments; // BUMONMST: code and name
    QString departmentGroupName;                             // GROUPMST "B1"
    QStringList departmentGroup;                             // GROUPLIST
    QString branchGroupName;                                 // SISETUGROUP "G1"
    QStringList branchGroup;                                 // SISETUGROUPLIST
    QList<std::pair<QString, QStringList>> branchDepartments; // SISETUBUM: branch and its departments
};
void writeOrganisation(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr, const Organisation& o);

// Allocation ratios of a summary row for the periods 1 to 16: percent(period) for an
// income-statement row, all 0 for a balance-sheet row.
Periods allocationOf(bool incomeStatement, const std::function<int(int)>& percent);

// The rows of the summary tables: balances (KAMOKU_SZ), the current year's periods (KAMOKU_MS)
// and the past years (KAKOZAN). Allocation ratios are per period, all 0 for balance-sheet rows.
class SummaryWriter {
public:
    SummaryWriter(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr);
    void writeBalance(const Key& k, qint64 kakozan, qint64 kishuKomi, qint64 kishuNuki, const Periods& allocation);
    void writePeriod(const Key& k, int period, const PeriodSums& sums, const Budget& budget);
    void writePastYear(const Key& k, int nendo, qint64 kishu, const Periods& komi, const Periods& nuki,
                       const Periods& allocation);

private:
    Insert sz_, ms_, kako_;
};

} // namespace demodata
