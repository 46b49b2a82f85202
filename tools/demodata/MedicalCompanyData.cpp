#include "MedicalCompanyData.h"
#include "DataList.h"
#include "SummaryWriter.h"

#include "platform/ibx/ibx.h"
#include "platform/progress/progress_pump.h"

#include <algorithm>
#include <set>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// ---- The chart of accounts and the medical layout -------------------------------------------

struct AccountDef {
    const char* kcode;
    const char* user;
    const char* name;
    int dac;
    const char* group;
    const char* bpflg;
    const char* subs; // "code=name|code=name"
};

// Liabilities, net assets and revenue are credit accounts (DAC 3), accumulated depreciation a
// credit account deducted from its line (DAC 2). The carried-forward profit is a line of the
// income statement's bottom part, as medical corporations keep it.
// Each group code lies in the band of the layout line (below) that the account belongs to by its
// meaning, and in a range the export's medical statements list, so the account reaches the file
// under that line's heading. The income statement lists no accounts past the pre-tax result: the
// income taxes and the profit carried forward reach the file only through the totals.
const AccountDef kAccounts[] = {
    {"1101", "101", "現金", 1, "1105", "B", ""},
    {"1102", "102", "普通預金", 1, "1106", "B", "001=みどり銀行|002=さくら銀行"},
    {"1201", "121", "医業未収金", 1, "1150", "B", ""},
    {"1202", "122", "介護未収金", 1, "1160", "B", ""},
    {"1401", "141", "医薬品", 1, "1350", "B", ""},
    {"1501", "151", "建物", 1, "1410", "B", ""},
    {"1502", "152", "建物減価償却累計額", 2, "1420", "B", ""},
    {"1601", "161", "ソフトウェア", 1, "1610", "B", ""},
    {"1701", "171", "敷金", 1, "1710", "B", ""},
    {"2101", "211", "買掛金", 3, "2110", "B", ""},
    {"2102", "212", "未払金", 3, "2120", "B", ""},
    {"2103", "213", "未払法人税等", 3, "2130", "B", ""},
    {"2201", "221", "長期借入金", 3, "2210", "B", ""},
    {"3101", "311", "資本金", 3, "3110", "B", ""},
    {"3401", "341", "特定目的積立金", 3, "3410", "B", ""},
    {"4101", "411", "入院診療収益", 3, "4110", "P", ""},
    {"4102", "412", "外来診療収益", 3, "4120", "P", ""},
    {"4161", "416", "その他の医業収益", 3, "4160", "P", ""},
    {"4201", "421", "介護施設収益", 3, "4210", "P", ""},
    {"4401", "441", "その他事業収益", 3, "4410", "P", ""},
    {"5101", "511", "医薬品費", 1, "6110", "P", ""},
    {"5201", "521", "給料", 1, "6210", "P", ""},
    {"5202", "522", "賞与", 1, "6220", "P", ""},
    {"5601", "561", "水道光熱費", 1, "6610", "P", ""},
    {"5701", "571", "減価償却費", 1, "6410", "P", ""},
    {"7101", "711", "受取利息", 3, "7100", "P", ""},
    {"7201", "721", "支払利息", 1, "7200", "P", ""},
    {"8101", "811", "固定資産売却益", 3, "8100", "P", ""},
    {"8201", "821", "固定資産除却損", 1, "8200", "P", ""},
    {"9201", "921", "法人税、住民税及び事業税", 1, "9210", "P", ""},
    {"9301", "931", "前期繰越利益", 3, "9310", "P", ""},
};

constexpr int kAll = OtherDivision | AncillaryDivision | CareDivision | MedicalCareDivision | WholeCorporation;

// The fixed lines 1..54 of the medical layout. Each line collects the accounts whose group lies
// between the previous line's group and its own; the division lines 25..31 belong to their
// division and to the whole corporation, their total 32 to the whole corporation only. The lines
// the engine and the export address by number carry the codes they expect there: the fixed-asset
// lines 6 to 10 and the liabilities total 14 those of the standard layout, the expense lines 33 to
// 40 the codes closing the bands 6100..6870 (line 39 the "6780" the engine fixes).
const MedicalTotalLine kTotalLines[] = {
    {1, "1108", "現金預金", "", kAll, 0},
    {2, "1180", "未収金等", "", kAll, 0},
    {3, "1280", "有価証券", "", kAll, 0},
    {4, "1380", "棚卸資産", "", kAll, 0},
    {5, "1390", "流動資産合計", "", kAll, 0},
    {6, "1580", "有形固定資産", "", kAll, 0},
    {7, "1680", "無形固定資産", "", kAll, 0},
    {8, "1780", "その他の資産", "", kAll, 0},
    {9, "1790", "固定資産合計", "", kAll, 0},
    {10, "1880", "繰延資産", "", kAll, 0},
    {11, "1900", "資産合計", "", kAll, 0},
    {12, "2180", "流動負債", "", kAll, 0},
    {13, "2280", "固定負債", "", kAll, 0},
    {14, "2800", "負債合計", "", kAll, 0},
    {15, "3180", "出資金", "", kAll, 0},
    {16, "3280", "代替基金", "", kAll, 0},
    {17, "3380", "資本剰余金", "", kAll, 0},
    {18, "3440", "利益剰余金", "", kAll, 0},
    {19, "3480", "当期未処分利益", "当期未処理損失", kAll, 0},
    {20, "3490", "（うち当期純利益）", "", kAll, 0},
    {21, "3500", "剰余金合計", "", kAll, 0},
    {22, "3680", "評価・換算差額等", "", kAll, 0},
    {23, "3800", "純資産合計", "", kAll, 0},
    {24, "3900", "負債純資産合計", "", kAll, 0},
    {25, "4150", "医業収益", "", MedicalCareDivision | WholeCorporation, 0},
    {26, "4180", "医業収益合計", "", MedicalCareDivision | WholeCorporation, 0},
    {27, "4250", "介護収益", "", CareDivision | WholeCorporation, 0},
    {28, "4280", "介護収益合計", "", CareDivision | WholeCorporation, 0},
    {29, "4350", "附帯業務収益", "", AncillaryDivision | WholeCorporation, 0},
    {30, "4380", "附帯業務収益合計", "", AncillaryDivision | WholeCorporation, 0},
    {31, "4480", "その他の収益業務収益合計", "", OtherDivision | WholeCorporation, 0},
    {32, "4490", "医業収益等合計", "", WholeCorporation, 0},
    {33, "6180", "材料費", "", kAll, 0},
    {34, "6280", "給与費", "", kAll, 0},
    {35, "6380", "委託費", "", kAll, 0},
    {36, "6480", "設備関係費", "", kAll, 0},
    {37, "6580", "研究研修費", "", kAll, 0},
    {38, "6680", "経費", "", kAll, 0},
    {39, "6780", "控除対象外消費税等負担額", "", kAll, 0},
    {40, "6880", "本部費配賦額", "", kAll, 0},
    {41, "6900", "医業費用合計", "", kAll, 0},
    {42, "6950", "医業利益", "医業損失", kAll, 0},
    {43, "7180", "医業外収益", "", kAll, 0},
    {44, "7280", "医業外費用", "", kAll, 0},
    {45, "7300", "経常利益", "経常損失", kAll, 0},
    {46, "8180", "臨時収益", "", kAll, 0},
    {47, "8280", "臨時費用", "", kAll, 0},
    {48, "8300", "税引前当期純利益", "税引前当期純損失", kAll, 0},
    {49, "9280", "当期純利益", "当期純損失", kAll, 0},
    {50, "9380", "当期未処分利益", "当期未処理損失", kAll, 0},
    {51, "9480", "積立金取崩額", "", kAll, 0},
    {52, "9500", "積立金積立額", "", kAll, 0},
    {53, "9600", "次期繰越利益", "次期繰越損失", kAll, 0},
    // The net result apart from ordinary and extraordinary gains: for analyses, in no statement.
    {54, "9700", "差引損益", "", kAll, 9},
};

struct FacilityDef {
    const char* scode;
    const char* name;
    int division;
    const char* departments;
};

// No facility keeps the ancillary division, so its lines stay out of the statements.
const FacilityDef kFacilities[] = {
    {"00", "本部", WholeCorporation, "00"},
    {"01", "中央病院", MedicalCareDivision, "00|10|20"},
    {"02", "駅前クリニック", MedicalCareDivision, "00|10"},
    {"03", "介護老人保健施設さくら", CareDivision, "00|30"},
    {"04", "健診センター", OtherDivision, "00"},
};

struct OpeningDef {
    const char* scode;
    const char* kcode;
    const char* hcode;
    qint64 amount;
};

// The entered openings of the year before the previous one: the hospital holds its building, its
// loan, its receivables and stock, the care home its own building and receivables, the head office
// the capital, the reserve, its payables and a bank account; the carried-forward profit balances them.
const OpeningDef kOpenings[] = {
    {"00", "1101", " ", 500000},    {"00", "1102", "002", 3000000}, {"01", "1102", "001", 8000000},
    {"01", "1201", " ", 6000000},   {"03", "1202", " ", 1500000},   {"01", "1401", " ", 1200000},
    {"01", "1501", " ", 35000000},  {"01", "1502", " ", 8000000},   {"03", "1501", " ", 15000000},
    {"03", "1502", " ", 4000000},   {"00", "1601", " ", 800000},    {"00", "1701", " ", 2000000},
    {"01", "2101", " ", 2500000},   {"00", "2102", " ", 1000000},   {"00", "2103", " ", 600000},
    {"01", "2201", " ", 30000000},  {"00", "3101", " ", 10000000},  {"00", "3401", " ", 3000000},
};

const QString kHeadOffice = QStringLiteral("00");
const QString kCommon = QStringLiteral("00");
const QString kNoSub = QStringLiteral(" ");

class Builder {
public:
    explicit Builder(const MedicalOptions& options) : rng_(options.seed) { data_.options = options; }
    MedicalCompanyData build();

private:
    void makeMasters();
    const Facility& facility(const QString& scode) const {
        return *std::find_if(data_.facilities.begin(), data_.facilities.end(),
                             [&](const Facility& f) { return f.scode == scode; });
    }
    JournalSide side(const QString& kcode, const QString& scode, qint64 amount);
    void entry(QList<Journal>& out, const QString& scode, const QDate& date, int mnum, int kessan,
               const QString& dr, const QString& cr, qint64 amount, const QString& text);
    QList<Journal> year(const QDate& yearStart, const QMap<Key, qint64>& opening);
    QMap<Key, qint64> carriedForward(const QMap<Key, qint64>& opening, const QList<Journal>& journals) const;

    MedicalCompanyData data_;
    Random rng_;
};

void Builder::makeMasters() {
    data_.tradeName = QStringLiteral("医療法人社団デモ会");
    QMap<QString, int> lineNumbers;
    int rec = 101;
    for (const AccountDef& d : kAccounts) {
        MedicalAccount a;
        a.kcode = QString::fromUtf8(d.kcode);
        a.usercode = QString::fromUtf8(d.user);
        a.name = QString::fromUtf8(d.name);
        a.dac = d.dac;
        a.group = QString::fromUtf8(d.group);
        a.bpflg = QString::fromUtf8(d.bpflg);
        for (const QString& s : QString::fromUtf8(d.subs).split('|', Qt::SkipEmptyParts))
            a.subAccounts << s.section('=', 0, 0);
        // Every account has a settlement line of its own, numbered within its group.
        a.ksLine = rec++;
        data_.ksLines.append({a.ksLine, a.group, ++lineNumbers[a.group], a.name});
        data_.accounts.append(a);
    }
    for (const MedicalTotalLine& t : kTotalLines)
        data_.totalLines.append(t);
    for (const FacilityDef& f : kFacilities)
        data_.facilities.append({QString::fromUtf8(f.scode), QString::fromUtf8(f.name), f.division,
                                 QString::fromUtf8(f.departments).split('|')});
    data_.facilityGroup = {QStringLiteral("01"), QStringLiteral("02")};
    data_.departmentGroup = {QStringLiteral("10"), QStringLiteral("20")};
    data_.cashAccount = QStringLiteral("1101");
    data_.carriedForward = QStringLiteral("9301");
    data_.salaries = QStringLiteral("5201");
    data_.bonuses = QStringLiteral("5202");
}

JournalSide Builder::side(const QString& kcode, const QString& scode, qint64 amount) {
    const MedicalAccount& a = *data_.account(kcode);
    JournalSide s;
    s.kcode = kcode;
    if (!a.subAccounts.isEmpty())
        s.hcode = a.subAccounts.at(rng_.below(int(a.subAccounts.size())));
    if (a.bpflg == QLatin1String("P")) {
        const QStringList& departments = facility(scode).departments;
        s.bcode = departments.at(rng_.below(int(departments.size())));
    }
    // Medical care is exempt from consumption tax; the demo books none.
    s.nuk = amount;
    return s;
}

void Builder::entry(QList<Journal>& out, const QString& scode, const QDate& date, int mnum, int kessan,
                    const QString& dr, const QString& cr, qint64 amount, const QString& text) {
    if (amount == 0)
        return;
    Journal j;
    j.scode = scode;
    j.date = date;
    j.mnum = mnum;
    j.kessan = kessan;
    j.text = text;
    j.debit = side(dr, scode, amount);
    j.credit = side(cr, scode, amount);
    out.append(j);
}

// Movement of each summary row and period on the row's own side.
QMap<Key, Periods> movements(const MedicalCompanyData& d, const QList<Journal>& journals) {
    return demodata::movements(journals, [&](const QString& kcode) { return d.account(kcode)->debitSide(); });
}

// Books of the whole year in date order: the small entries of the month (the size knob) on their
// days, then the month's business at its end; the settlement entries close the year. Each facility
// pays its staff, suppliers and bills from what its patients pay it, so no deposit or cash account
// stands below zero at a month end; the corporation tax and the bonuses accrued at a year end are
// paid in the next year's second month.
QList<Journal> Builder::year(const QDate& yearStart, const QMap<Key, qint64>& opening) {
    QList<Journal> out;
    if (data_.options.journals <= 0)
        return out;
    Books books([this](const QString& k) { return data_.account(k)->debitSide(); },
                [this](const QString& k) { return data_.account(k)->bpflg == QLatin1String("P"); }, nullptr,
                opening);
    const auto k = [](const char* code) { return QString::fromUtf8(code); };
    const auto held = [&](const QString& scode, const char* kcode, const QString& hcode = kNoSub) {
        return books.held({scode, k(kcode), hcode, QString()});
    };
    // The bank account of a facility that holds the most.
    const auto bank = [&](const QString& scode) {
        QString best = QStringLiteral("001");
        for (const QString& h : data_.account(k("1102"))->subAccounts)
            if (held(scode, "1102", h) > held(scode, "1102", best))
                best = h;
        return best;
    };
    const auto book = [&](const QString& scode, const QDate& date, int mnum, int kessan, const char* dr,
                          const char* cr, qint64 amount, const QString& text) {
        const qint64 before = out.size();
        entry(out, scode, date, mnum, kessan, k(dr), k(cr), amount, text);
        if (out.size() == before)
            return;
        Journal& j = out.last();
        // Money moves through the facility's fullest bank account.
        for (JournalSide* s : {&j.debit, &j.credit})
            if (s->kcode == QLatin1String("1102"))
                s->hcode = bank(scode);
        books.post(j);
    };
    const int count = data_.options.journals;
    for (int m = 0; m < 12; ++m) {
        const QDate end = monthEnd(yearStart, m);
        const int p = periodOfMonthIndex(m);
        const QDate first = yearStart.addMonths(m);
        // Small entries: document fees taken in cash, small bills paid from the till, cash paid in.
        QList<QDate> dates;
        for (qint64 i = qint64(count) * m / 12; i < qint64(count) * (m + 1) / 12; ++i)
            dates.append(first.addDays(rng_.below(first.daysInMonth())));
        std::sort(dates.begin(), dates.end());
        for (const QDate& date : dates) {
            platform::progressPoint();
            const QString scode = data_.facilities.at(1 + rng_.below(int(data_.facilities.size()) - 1)).scode;
            const qint64 amount = rng_.between(1, 50) * 1000;
            const int kind = rng_.below(3);
            if (kind == 1 && held(scode, "1101") >= amount)
                book(scode, date, p, 0, "5601", "1101", amount, QStringLiteral("光熱費現金払"));
            else if (kind == 2 && held(scode, "1101") >= amount)
                book(scode, date, p, 0, "1102", "1101", amount, QStringLiteral("現金預入"));
            else
                book(scode, date, p, 0, "1101", "4161", amount, QStringLiteral("文書料"));
        }
        // The month's business, by facility: what the patients paid, then suppliers and staff.
        const auto revenue = [&](const char* scode, const char* receivable, const char* account, qint64 lo,
                                 qint64 hi, const QString& text) {
            const qint64 amount = rng_.between(lo, hi) * 1000;
            book(k(scode), end, p, 0, receivable, account, amount, text);
        };
        const auto collect = [&](const char* scode, const char* receivable, qint64 billed) {
            // What was owed before, and nine tenths of this month's bills.
            book(k(scode), end, p, 0, "1102", receivable, held(k(scode), receivable) - billed / 10,
                 QStringLiteral("入金"));
        };
        const qint64 before01 = held(k("01"), "1201");
        revenue("01", "1201", "4101", 3000, 5000, QStringLiteral("入院診療収益"));
        revenue("01", "1201", "4102", 1000, 2000, QStringLiteral("外来診療収益"));
        collect("01", "1201", held(k("01"), "1201") - before01);
        const qint64 before02 = held(k("02"), "1201");
        revenue("02", "1201", "4102", 800, 1500, QStringLiteral("外来診療収益"));
        collect("02", "1201", held(k("02"), "1201") - before02);
        const qint64 before03 = held(k("03"), "1202");
        revenue("03", "1202", "4201", 2000, 3000, QStringLiteral("介護施設収益"));
        collect("03", "1202", held(k("03"), "1202") - before03);
        revenue("04", "1102", "4401", 500, 800, QStringLiteral("健診収益"));

        struct Costs {
            const char* scode;
            qint64 salaryLo, salaryHi, utilitiesLo, utilitiesHi, drugsLo, drugsHi;
        };
        for (const Costs& c : {Costs{"01", 1500, 2000, 80, 150, 400, 900}, Costs{"02", 250, 400, 30, 80, 100, 200},
                               Costs{"03", 800, 1400, 50, 150, 0, 0}, Costs{"04", 150, 250, 20, 50, 0, 0}}) {
            const QString scode = k(c.scode);
            // Last month's drugs are paid, this month's bought on credit.
            book(scode, end, p, 0, "2101", "1102", held(scode, "2101"), QStringLiteral("買掛金支払"));
            if (c.drugsHi > 0)
                book(scode, end, p, 0, "5101", "2101", rng_.between(c.drugsLo, c.drugsHi) * 1000,
                     QStringLiteral("医薬品仕入"));
            book(scode, end, p, 0, "5201", "1102", rng_.between(c.salaryLo, c.salaryHi) * 1000, QStringLiteral("給料"));
            book(scode, end, p, 0, "5601", "1102", rng_.between(c.utilitiesLo, c.utilitiesHi) * 1000,
                 QStringLiteral("水道光熱費"));
        }
        // The hospital's loan: interest and a monthly instalment.
        book(k("01"), end, p, 0, "7201", "1102", 60000, QStringLiteral("支払利息"));
        book(k("01"), end, p, 0, "2201", "1102", std::min<qint64>(250000, held(k("01"), "2201")),
             QStringLiteral("長期借入金返済"));
        // The second month pays what the last year end accrued: bonuses, other payables and taxes.
        if (m == 1)
            for (const Facility& f : data_.facilities) {
                book(f.scode, end, p, 0, "2102", "1102", held(f.scode, "2102"), QStringLiteral("未払金支払"));
                book(f.scode, end, p, 0, "2103", "1102", held(f.scode, "2103"), QStringLiteral("法人税等納付"));
            }
    }
    // Settlement entries: the quarters' depreciation, and at the year end bonuses, interest
    // received, the sale and the disposal of assets, and the corporation tax on the year's profit.
    for (int q = 0; q < 4; ++q) {
        const QDate end = monthEnd(yearStart, q * 3 + 2);
        book(k("01"), end, 4 * (q + 1), 1, "5701", "1502", 600000, QStringLiteral("減価償却"));
        book(k("03"), end, 4 * (q + 1), 1, "5701", "1502", 250000, QStringLiteral("減価償却"));
    }
    const QDate yearEnd = monthEnd(yearStart, 11);
    book(k("01"), yearEnd, 16, 1, "5202", "2102", rng_.between(2000, 3000) * 1000, QStringLiteral("賞与"));
    book(kHeadOffice, yearEnd, 16, 1, "1102", "7101", 12000, QStringLiteral("受取利息"));
    book(kHeadOffice, yearEnd, 16, 1, "1102", "8101", 300000, QStringLiteral("固定資産売却益"));
    book(kHeadOffice, yearEnd, 16, 1, "8201", "1601", std::min<qint64>(100000, held(kHeadOffice, "1601")),
         QStringLiteral("ソフトウェア除却"));
    qint64 profit = 0;
    for (const Facility& f : data_.facilities)
        profit += books.profit(f.scode);
    book(k("01"), yearEnd, 16, 1, "9201", "2103", std::max(profit * 30 / 100, qint64(70000)) / 1000 * 1000,
         QStringLiteral("法人税等"));

    numberJournals(out);
    return out;
}

// The next year's opening: the closing, the result of the income-statement accounts carried
// forward on the carried-forward account of the head office.
QMap<Key, qint64> Builder::carriedForward(const QMap<Key, qint64>& opening, const QList<Journal>& journals) const {
    QMap<Key, qint64> closing = opening;
    const QMap<Key, Periods> moved = movements(data_, journals);
    for (auto it = moved.begin(); it != moved.end(); ++it)
        closing[it.key()] += total(it.value());
    const Key carried{kHeadOffice, data_.carriedForward, kNoSub, QString()};
    QMap<Key, qint64> next;
    for (auto it = closing.begin(); it != closing.end(); ++it) {
        const MedicalAccount* a = data_.account(it.key().kcode);
        if (a->bpflg == QLatin1String("P") && a->kcode != data_.carriedForward)
            next[carried] += a->debitSide() ? -it.value() : it.value();
        else if (it.value() != 0)
            next[it.key()] += it.value();
    }
    return next;
}

MedicalCompanyData Builder::build() {
    makeMasters();

    // The year before the previous one opens with entered balances; the carried-forward profit of
    // the head office balances them.
    qint64 debitMinusCredit = 0;
    for (const OpeningDef& o : kOpenings) {
        const MedicalAccount& a = *data_.account(QString::fromUtf8(o.kcode));
        data_.secondPreviousOpening[{QString::fromUtf8(o.scode), a.kcode, QString::fromUtf8(o.hcode), QString()}] =
            o.amount;
        debitMinusCredit += a.debitSide() ? o.amount : -o.amount;
    }
    data_.secondPreviousOpening[{kHeadOffice, data_.carriedForward, kNoSub, QString()}] = debitMinusCredit;

    const QDate start = data_.options.fiscalStart;
    data_.secondPreviousJournals = year(start.addYears(-2), data_.secondPreviousOpening);
    data_.previousOpening = carriedForward(data_.secondPreviousOpening, data_.secondPreviousJournals);
    data_.previousJournals = year(start.addYears(-1), data_.previousOpening);
    data_.yearOpening = carriedForward(data_.previousOpening, data_.previousJournals);
    data_.journals = year(start, data_.yearOpening);

    std::set<Key> keys;
    for (const QMap<Key, qint64>* m : {&data_.previousOpening, &data_.yearOpening, &data_.secondPreviousOpening})
        for (auto it = m->begin(); it != m->end(); ++it)
            keys.insert(it.key());
    for (const QList<Journal>* list : {&data_.previousJournals, &data_.journals, &data_.secondPreviousJournals})
        for (const Journal& j : *list)
            for (const JournalSide* s : {&j.debit, &j.credit})
                keys.insert({j.scode, s->kcode, s->hcode, s->bcode});
    data_.keys = QList<Key>(keys.begin(), keys.end());
    std::sort(data_.keys.begin(), data_.keys.end());
    return data_;
}

// ---- Writing -------------------------------------------------------------------------------

void writeMasters(TIBDatabase& db, TIBTransaction& tr, const MedicalCompanyData& d) {
    writeStatementLines(db, tr, "EXTERKS", d.ksLines);
    QList<ChartAccount> chart;
    for (qsizetype i = 0; i < d.accounts.size(); ++i) {
        const MedicalAccount& a = d.accounts[i];
        chart.append({a.kcode, a.usercode, a.name, a.dac, a.dac == 2 ? 1 : a.dac == 4 ? 3 : a.dac,
                      a.group.left(2) + QStringLiteral("00"), a.group, a.bpflg, a.ksLine, 0, 0, taxCode(NoTax),
                      QString::fromUtf8(kAccounts[i].subs)});
    }
    writeChart(db, tr, chart);
    writeSystemAccounts(db, tr,
                        {{"現金", d.cashAccount}, {"前期繰越利益", d.carriedForward}, {"給料", d.salaries},
                         {"賞与", d.bonuses}});
    QList<TotalLineRow> totalLines;
    for (const MedicalTotalLine& t : d.totalLines)
        totalLines.append({t.row, t.kgroup, t.plus, t.minus, QString(), t.keskubun, t.divisions});
    writeTotalLines(db, tr, totalLines, true);
    Organisation o;
    o.departments = {{"", "（部門なし）"}, {"00", "共通部門"}, {"10", "内科"}, {"20", "外科"}, {"30", "介護"}};
    o.departmentGroupName = QStringLiteral("診療科");
    o.departmentGroup = d.departmentGroup;
    o.branchGroupName = QStringLiteral("医療施設");
    o.branchGroup = d.facilityGroup;
    for (const Facility& f : d.facilities)
        o.branchDepartments.append({f.scode, f.departments});
    writeOrganisation(db, tr, o);
    // The corporate profile: an association with fund capital.
    for (auto [code, text] : {std::pair{"財団社団", "社団"}, std::pair{"医療法人", "一般"}, std::pair{"基金", "有"}})
        exec(db, tr, "UPDATE OR INSERT INTO MSD_HOUKOKU (MDGROUP,MDCODE,MDTYPE,MDTEXT1) VALUES "
                     "(:G,:C,:T,:X) MATCHING (MDGROUP,MDCODE)",
             [&](TIBSQL& q) {
                 q.ParamByName("G").setString(QStringLiteral("法人概要"));
                 q.ParamByName("C").setString(QString::fromUtf8(code));
                 q.ParamByName("T").setString(QStringLiteral("文字"));
                 q.ParamByName("X").setString(QString::fromUtf8(text));
             });
}

} // namespace

const MedicalAccount* MedicalCompanyData::account(const QString& kcode) const {
    for (const MedicalAccount& a : accounts)
        if (a.kcode == kcode)
            return &a;
    return nullptr;
}

int MedicalCompanyData::allocationPercent(const QString& scode, const QString& bcode, int period) {
    if (scode == QLatin1String("01")) {
        if (bcode == QLatin1String("10"))
            return period <= 8 ? 60 : 55;
        if (bcode == QLatin1String("20"))
            return period <= 8 ? 40 : 45;
    }
    if (scode == QLatin1String("02") && bcode == QLatin1String("10"))
        return 100;
    if (scode == QLatin1String("03") && bcode == QLatin1String("30"))
        return 100;
    return 0;
}

MedicalCompanyData makeMedicalCompanyData(const MedicalOptions& options) { return Builder(options).build(); }

void writeMedicalCompanyData(TIBDatabase& db, const MedicalCompanyData& d) {
    TIBTransaction tr(&db);
    tr.StartTransaction();

    const QDate start = d.options.fiscalStart;
    exec(db, tr,
         "UPDATE OR INSERT INTO ACCDEF1 (REC,DATATYPE,CODETYPE,KISHU,KIMATU,KAISI,ZKISHU,ZZKISHU,SIME,KAISINO,"
         "SITEN,BUMON,TAXDEFUH,SHOUGOU) VALUES (1,3,1,:KISHU,:KIMATU,:KAISI,:ZKISHU,:ZZKISHU,99,1,1,1,1,:S) "
         "MATCHING (REC)",
         [&](TIBSQL& q) {
             bindFiscalYears(q, start, d.fiscalEnd());
             q.ParamByName("KAISI").setDate(start);
             q.ParamByName("S").setString(d.tradeName);
         });

    writeMasters(db, tr, d);

    const auto account = [&](const QString& kcode) {
        const MedicalAccount* a = d.account(kcode);
        return JournalAccount{a->group, a->name};
    };
    QList<BranchRow> facilities;
    for (const Facility& f : d.facilities)
        facilities.append({f.scode, f.name, f.division, f.departments.size() > 1 ? 1 : 0});
    writeJournalTables(db, tr, {d.journals, d.previousJournals, d.secondPreviousJournals}, account, d.tradeName,
                       facilities);

    // Summaries, from the journals alone.
    const QMap<Key, Periods> previous = movements(d, d.previousJournals);
    const QMap<Key, Periods> second = movements(d, d.secondPreviousJournals);
    const QMap<Key, Periods> current = movements(d, d.journals);
    const QMap<std::pair<Key, int>, PeriodSums> ms = periodSums(d.journals);

    SummaryWriter summaries(db, tr);
    for (const Key& k : d.keys) {
        const bool pl = d.account(k.kcode)->bpflg == QLatin1String("P");
        const Periods allocation =
            allocationOf(pl, [&](int p) { return MedicalCompanyData::allocationPercent(k.scode, k.bcode, p); });
        const qint64 opening = d.yearOpening.value(k);
        const Periods prev = previous.value(k);
        summaries.writeBalance(k, d.previousOpening.value(k) + total(prev), opening, opening, allocation);
        for (int p = 1; p <= 16; ++p) {
            // Income-statement budgets planned from the previous year's movement of the period
            // (a second plan 10 % above, a third 10 % below); the actual amount kept beside them is
            // the period's movement, of kind 0 (the movement counts).
            const qint64 plan = pl ? prev[p] : 0;
            const Budget budget{plan, plan * 11 / 10, plan * 9 / 10, pl ? current.value(k)[p] : 0, 0};
            summaries.writePeriod(k, p, ms.value({k, p}), budget);
        }
        summaries.writePastYear(k, 1, d.previousOpening.value(k), prev, prev, allocation);
        summaries.writePastYear(k, 2, d.secondPreviousOpening.value(k), second.value(k), second.value(k),
                                allocation);
    }
    tr.Commit();
}

void addMedicalDemoCompany(const QString& ACompanyFile, const QString& ADefinitionFile,
                           const QStringList& AParams, const MedicalDemoCompany& ACompany) {
    const QString listName = QStringLiteral("デモ医療法人（2024年度）");
    const QString dataCode = QStringLiteral("%1").arg(ACompany.rec, 4, 10, QLatin1Char('0'));
    MedicalOptions options;
    options.journals = ACompany.journals;
    const MedicalCompanyData data = makeMedicalCompanyData(options);

    DataVersion version;
    {
        TIBDatabase db;
        db.DatabaseName = ACompanyFile;
        db.Params = AParams;
        db.Open();
        writeMedicalCompanyData(db, data);
        TIBTransaction tr(&db);
        tr.StartTransaction();
        exec(db, tr,
             "UPDATE ACCDEF1 SET GROUPID=:GROUPID,ENTTEXT=:ENTTEXT,SERIAL='',SCODE1=:SCODE1,SKANA=:SKANA,"
             "NENDO=20,GENGOU_NAME=:GENGOU,YAKUMEI1=:YAKUMEI1,PASWORD='',XSTR='' WHERE REC=1",
             [&](TIBSQL& q) {
                 q.ParamByName("GROUPID").setInteger(ACompany.groupId);
                 q.ParamByName("ENTTEXT").setString(listName);
                 q.ParamByName("SCODE1").setString(dataCode);
                 q.ParamByName("SKANA").setString(QStringLiteral("デモカイ"));
                 q.ParamByName("GENGOU").setString(QStringLiteral("令和"));
                 q.ParamByName("YAKUMEI1").setString(QStringLiteral("理事長"));
             });
        version = readDataVersion(db, tr).value_or(DataVersion{});
        tr.Commit();
        db.Close();
    }

    TIBDatabase def;
    def.DatabaseName = ADefinitionFile;
    def.Params = AParams;
    def.Open();
    TIBTransaction tr(&def);
    tr.StartTransaction();
    addDataListEntry(def, tr,
                     {.rec = ACompany.rec, .groupId = ACompany.groupId, .pasname = ACompany.listPath,
                      .enttext = listName, .shougou = data.tradeName, .dataType = 3, .nendo = 20,
                      .kishu = data.options.fiscalStart, .kimatu = data.fiscalEnd(), .version = version,
                      .dataCode = dataCode});
    tr.Commit();
    def.Close();
}

} // namespace demodata
