#pragma once
// The accounting data of a demo company, made the way the accounting product keeps them: a chart
// of accounts with its statement groups and lines, branches and departments, journals over the
// fiscal year (and over the two years before it), and the journal-summary tables derived from those
// journals and nothing else, so that every figure a statement shows goes back to journal lines.
//
// The demo-data tool fills its demo company with it; tests use it as their standard company and
// recompute what they expect from the journals held in CompanyData.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <tuple>

namespace platform::ibx {
class TIBDatabase;
}

namespace demodata {

struct CompanyOptions {
    // Ordinary journals of each year; the settlement entries of each branch come on top (the
    // quarters' depreciation; at the year end the inventory, the corporation tax and the clearing
    // of the provisional consumption-tax accounts). 0 makes no journals at all.
    int journals = 200;
    quint64 seed = 1;
    // First day of the fiscal year (twelve months, closing on the last day of each month).
    QDate fiscalStart = QDate(2024, 4, 1);
    // Month of the fiscal year (1 to 12) in which the books begin (ACCDEF1.KAISINO). The journals
    // dated before it are kept only as the earlier-period figures of the current year (KAKOZAN
    // NENDO 0) and in the opening at the start of the books.
    int startMonth = 1;
    // Tax treatment recorded for the previous year (ACCDEF1.KURIKOSI1: 1 tax-excluded).
    int previousYearTaxTreatment = 1;
};

// Tax kinds of a journal side (SIWAKE.TAXUH, KAMOKU_TAX.KKUBUN).
enum TaxKind { NoTax = 0, SalesTax = 1, PurchaseTax = 2 };

struct Account {
    QString kcode;    // internal code
    QString usercode; // the code the user sees
    QString name;
    int dac = 1;      // 1 debit, 3 credit, 2 credit deducted, 4 debit deducted
    int bldac = 1;    // side of the line a deducted account belongs to
    QString group;    // GROUPM1 and GROUPM2
    QString bpflg;    // "B" balance sheet, "P" income statement
    int ksLine = 0;   // EXTERKS.REC (0: none)
    int a4Line = 0;   // EXTERA4.REC
    int a3Line = 0;   // EXTERA3.REC
    QStringList subAccounts; // sub-account codes besides " "
    bool debitSide() const { return dac == 1 || dac == 4; }
};

struct StatementLine {
    int rec = 0;
    QString kgroup;
    int subrec = 0;
    QString name; // KNAME1
};

struct Branch {
    QString scode;
    QString name;
    QStringList departments; // departments of the branch, "00" (common) first
};

// One side of a journal. Amounts are whole yen: nuk without tax, zei the tax (taxKind not 0).
struct JournalSide {
    QString kcode;
    QString hcode = QStringLiteral(" ");
    QString bcode;
    qint64 nuk = 0;
    qint64 zei = 0;
    int taxKind = NoTax;
    qint64 amount() const { return nuk + zei; }
};

struct Journal {
    int swkrec = 0;
    QString scode;
    QDate date;
    int mnum = 0;    // period 1 to 16 (4, 8, 12, 16 the adjustment periods)
    int kessan = 0;  // 1 a settlement entry
    QString text;
    JournalSide debit;
    JournalSide credit;
};

// Branch, account, sub-account and department of a summary row.
struct Key {
    QString scode, kcode, hcode, bcode;
    bool operator<(const Key& o) const {
        return std::tie(scode, kcode, hcode, bcode) < std::tie(o.scode, o.kcode, o.hcode, o.bcode);
    }
    bool operator==(const Key& o) const {
        return std::tie(scode, kcode, hcode, bcode) == std::tie(o.scode, o.kcode, o.hcode, o.bcode);
    }
};

struct CompanyData {
    CompanyOptions options;
    QString tradeName;
    QList<Account> accounts;
    QList<StatementLine> ksLines, a4Lines, a3Lines;
    QList<Branch> branches;
    // The rows of the summary tables (KAMOKU_SZ; KAMOKU_MS has 16 periods of each).
    QList<Key> keys;
    // Journals of the current year kept in SIWAKE (from the start of the books on).
    QList<Journal> journals;
    // Journals of the current year dated before the start of the books.
    QList<Journal> journalsBeforeStart;
    // Journals of the previous year (KAKOSIWAKE1).
    QList<Journal> previousJournals;
    // Journals of the year before the previous one (KAKOSIWAKE2), drawn apart from the two later
    // years so that adding them left those years' journals as they were.
    QList<Journal> earlierJournals;
    // Openings on the account's own side (debit minus credit for DAC 1 and 4, else credit minus
    // debit): of the previous year (entered), and of the current year (carried forward from the
    // previous year in its tax-excluded figures, the year's result moved into retained earnings;
    // the same in both tax modes).
    QMap<Key, qint64> previousOpening;
    QMap<Key, qint64> yearOpening;
    // Openings of the year before the previous one (entered); the previous year's openings are
    // carried forward from that year's closing like the current year's.
    QMap<Key, qint64> earlierOpening;

    // System accounts.
    QString cashAccount, provisionalTaxPaid, provisionalTaxReceived, retainedEarnings, sundryAccount,
        notesReceivable, discountedNotes, endorsedNotes;

    const Account* account(const QString& kcode) const;
    const Account* accountByUserCode(const QString& usercode) const;
    // Allocation ratio in percent of a department of a branch for a period (the same for every
    // income-statement account; 0 for the common department and for balance-sheet accounts).
    static int allocationPercent(const QString& scode, const QString& bcode, int period);
    // Number of periods of the current year before the start of the books.
    int periodsBeforeStart() const;
    QDate fiscalEnd() const { return options.fiscalStart.addYears(1).addDays(-1); }
};

// Budgets and actual amounts of an income-statement summary row and period (KAMOKU_MS), from the
// row's tax-excluded movements on its own side in that period of the previous year and of the
// current year (as far as the books hold it): the budget is the previous year's movement rounded up
// to thousands, the second and third series 5 % above and below it (whole yen, truncated); the head
// office holds the current movement as its actual amount (kind 1) in the first quarter's periods
// 1 to 4.
struct Budget {
    qint64 byosan = 0, byosan2 = 0, byosan3 = 0, jisseki = 0;
    int jissekiKbn = 0;
};
Budget budgetOf(const Key& key, int period, qint64 previousMovement, qint64 movement);

// Makes the data; the same options give the same data.
CompanyData makeCompanyData(const CompanyOptions& options);

// Writes the data into a company database made from the schema scripts (standard variant) and
// sets the company's basic settings (ACCDEF1) the data rely on, inserting the row when there is
// none. One transaction; throws platform::ibx::EIBError.
void writeCompanyData(platform::ibx::TIBDatabase& db, const CompanyData& data);

} // namespace demodata
