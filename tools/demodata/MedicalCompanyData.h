#pragma once
// The accounting data of a demo medical corporation (data type 3, code type 1), made the way the
// standard demo company is: a chart of accounts with its statement, division and settlement groups,
// facilities of the business divisions with their departments, facility and department groups, the
// medical layout of total lines, journals over the fiscal year and the previous year, and the
// journal-summary tables derived from those journals alone.
//
// The demo-data tool adds it as a second company; the medical engine's tests use it and recompute
// what they expect from the journals held here.
#include <QDate>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "demodata/CompanyData.h"

namespace platform::ibx {
class TIBDatabase;
}

namespace demodata {

struct MedicalOptions {
    // Ordinary journals of each year besides the monthly and settlement entries; 0 makes no journals
    // at all.
    int journals = 150;
    quint64 seed = 3;
    // First day of the fiscal year (twelve months, closing on the last day of each month).
    QDate fiscalStart = QDate(2024, 4, 1);
};

// Business-division bits of facilities and total lines.
enum MedicalDivision { OtherDivision = 1, AncillaryDivision = 2, CareDivision = 4, MedicalCareDivision = 8,
                       WholeCorporation = 16 };

struct MedicalAccount {
    QString kcode;
    QString usercode;
    QString name;
    int dac = 1;           // 1 debit, 3 credit, 2 credit deducted, 4 debit deducted
    QString group;         // GROUPM1, GROUPM2, GROUPM3, GROUPR1 and GROUPR2
    QString bpflg;         // "B" or "P"
    int ksLine = 0;        // EXTERKS.REC of the account's settlement line
    QStringList subAccounts;
    bool debitSide() const { return dac == 1 || dac == 4; }
};

struct Facility {
    QString scode;
    QString name;
    int division = 0;        // SISETUMST.QM_JIGYOU
    QStringList departments; // "00" (common) first
};

// One line of the medical total-line table ACCTOTALNAME.
struct MedicalTotalLine {
    int row = 0; // ARRAYNUM
    QString kgroup;
    QString plus;
    QString minus; // empty: the caption does not follow the sign
    int divisions = 0; // QM_JIGYOU
    int keskubun = 0;
};

struct MedicalCompanyData {
    MedicalOptions options;
    QString tradeName;
    QList<MedicalAccount> accounts;
    QList<StatementLine> ksLines;
    QList<MedicalTotalLine> totalLines;
    QList<Facility> facilities;
    // Facility group "G1" and department group "B1".
    QStringList facilityGroup, departmentGroup;
    QList<Key> keys;
    QList<Journal> journals;         // the current year (SIWAKE)
    QList<Journal> previousJournals; // the previous year (KAKOSIWAKE1)
    QList<Journal> secondPreviousJournals; // the year before it (KAKOSIWAKE2)
    // Openings on the account's own side: of the year before the previous one (entered), of the
    // previous and of the current year (the closing of the year before, its result carried
    // forward on the carried-forward account of the head office).
    QMap<Key, qint64> previousOpening;
    QMap<Key, qint64> yearOpening;
    QMap<Key, qint64> secondPreviousOpening;

    // System accounts: cash, the carried-forward profit (a line of the income statement's bottom
    // part), salaries, bonuses, the sundry account.
    QString cashAccount, carriedForward, salaries, bonuses, sundryAccount;

    const MedicalAccount* account(const QString& kcode) const;
    // Allocation ratio in percent of a department of a facility for a period (income-statement
    // accounts only; 0 for the common department).
    static int allocationPercent(const QString& scode, const QString& bcode, int period);
    QDate fiscalEnd() const { return options.fiscalStart.addYears(1).addDays(-1); }
};

// Makes the data; the same options give the same data.
MedicalCompanyData makeMedicalCompanyData(const MedicalOptions& options);

// Writes the data into a company database made from the schema scripts with the medical variant and
// sets the company's basic settings (ACCDEF1: data type 3, code type 1) and its profile (fund
// capital). One transaction; throws platform::ibx::EIBError.
void writeMedicalCompanyData(platform::ibx::TIBDatabase& db, const MedicalCompanyData& data);

// The medical corporation of a demo environment: fills its company database (made from the
// schema scripts with the medical variant at ACompanyFile) with the demo data and the basic
// settings the data list shows, and adds its row to the data list of the definition database at
// ADefinitionFile.
struct MedicalDemoCompany {
    int rec = 2;          // data-list number
    int groupId = 0;      // the operators' group
    QString listPath;     // the company folder as the data list names it (its final place)
    int journals = 0;     // ordinary journals of each year
};
void addMedicalDemoCompany(const QString& ACompanyFile, const QString& ADefinitionFile,
                           const QStringList& AParams, const MedicalDemoCompany& ACompany);

} // namespace demodata
