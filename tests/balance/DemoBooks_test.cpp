// The demo books read like a real company's: replayed from their journals in date order, in both
// tax modes, cash and deposits never stand below zero at a month end, and at every fiscal-year end
// no asset has a credit balance and no liability or net-asset account a debit balance (the contra
// accounts aside), for every branch and sub-account; the provisional consumption-tax accounts are
// settled at each year end. Figures are recomputed here from the journals, not taken from the
// generator's own running balances.
#include <gtest/gtest.h>

#include <QMap>

#include <functional>

#include "demodata/CompanyData.h"
#include "demodata/MedicalCompanyData.h"

using namespace demodata;

namespace {

struct AccountKind {
    bool debitSide = true;
    bool keepsItsSide = false; // a balance-sheet account that is no contra account
    bool cash = false;
    QString name;
};

struct Year {
    const QMap<Key, qint64>* opening;
    QList<Journal> journals;
};

struct Books {
    std::function<AccountKind(const QString&)> kind;
    QString taxReceived, taxPaid; // empty: no consumption tax
    QList<Year> years;
};

struct Row {
    QString scode, kcode, hcode;
    bool operator<(const Row& o) const { return std::tie(scode, kcode, hcode) < std::tie(o.scode, o.kcode, o.hcode); }
};

QString where(const Row& r, const QString& name) {
    return QStringLiteral("%1 %2 (%3) sub '%4'").arg(r.scode, r.kcode, name, r.hcode);
}

// Replays each year from its opening; checks cash at every month end and every side at the year end.
void checkBooks(const Books& b, bool taxExcluded) {
    for (int y = 0; y < b.years.size(); ++y) {
        SCOPED_TRACE(testing::Message() << "year " << y << (taxExcluded ? " tax-excluded" : " tax-included"));
        const Year& year = b.years[y];
        QMap<Row, qint64> balance;
        for (auto it = year.opening->begin(); it != year.opening->end(); ++it)
            balance[{it.key().scode, it.key().kcode, it.key().hcode}] += it.value();
        QList<Journal> journals = year.journals;
        std::stable_sort(journals.begin(), journals.end(),
                         [](const Journal& l, const Journal& r) { return l.date < r.date; });
        ASSERT_FALSE(journals.isEmpty());
        const auto post = [&](const QString& scode, const QString& kcode, const QString& hcode, bool debit,
                              qint64 v) {
            balance[{scode, kcode, hcode}] += debit == b.kind(kcode).debitSide ? v : -v;
        };
        const auto cashAtMonthEnd = [&](const QDate& monthEnd) {
            for (auto it = balance.begin(); it != balance.end(); ++it)
                if (b.kind(it.key().kcode).cash) {
                    EXPECT_GE(it.value(), 0) << where(it.key(), b.kind(it.key().kcode).name).toStdString() << " at "
                                             << monthEnd.toString(Qt::ISODate).toStdString();
                }
        };
        QDate month = QDate(journals.front().date.year(), journals.front().date.month(), 1);
        for (const Journal& j : journals) {
            while (j.date >= month.addMonths(1)) {
                cashAtMonthEnd(month.addMonths(1).addDays(-1));
                month = month.addMonths(1);
            }
            for (const auto& [s, debit] : {std::pair{&j.debit, true}, std::pair{&j.credit, false}}) {
                const bool split = taxExcluded && s->taxKind != NoTax;
                post(j.scode, s->kcode, s->hcode, debit, split ? s->nuk : s->amount());
                if (split)
                    post(j.scode, s->taxKind == SalesTax ? b.taxReceived : b.taxPaid, QStringLiteral(" "), debit,
                         s->zei);
            }
        }
        cashAtMonthEnd(month.addMonths(1).addDays(-1));
        // Whole accounts of each branch and of the company, and every sub-account.
        QMap<Row, qint64> totals;
        for (auto it = balance.begin(); it != balance.end(); ++it) {
            totals[it.key()] += it.value();
            totals[{it.key().scode, it.key().kcode, QStringLiteral("*")}] += it.value();
            totals[{QStringLiteral("*"), it.key().kcode, QStringLiteral("*")}] += it.value();
        }
        for (auto it = totals.begin(); it != totals.end(); ++it) {
            const AccountKind k = b.kind(it.key().kcode);
            if (k.keepsItsSide) {
                EXPECT_GE(it.value(), 0) << where(it.key(), k.name).toStdString() << " at the year end";
            }
            if (!b.taxReceived.isEmpty() && (it.key().kcode == b.taxReceived || it.key().kcode == b.taxPaid)) {
                EXPECT_EQ(it.value(), 0) << where(it.key(), k.name).toStdString() << " not settled at the year end";
            }
        }
    }
}

Books standardBooks(const CompanyData& d) {
    Books b;
    b.kind = [&d](const QString& kcode) {
        const Account& a = *d.account(kcode);
        return AccountKind{a.debitSide(),
                           a.bpflg == QLatin1String("B") && (a.dac == 1 || a.dac == 3) && kcode != d.sundryAccount,
                           a.group == QLatin1String("1110"), a.name};
    };
    b.taxReceived = d.provisionalTaxReceived;
    b.taxPaid = d.provisionalTaxPaid;
    b.years = {{&d.earlierOpening, d.earlierJournals},
               {&d.previousOpening, d.previousJournals},
               {&d.yearOpening, d.journalsBeforeStart + d.journals}};
    return b;
}

Books medicalBooks(const MedicalCompanyData& d) {
    Books b;
    b.kind = [&d](const QString& kcode) {
        const MedicalAccount& a = *d.account(kcode);
        return AccountKind{a.debitSide(), a.bpflg == QLatin1String("B") && (a.dac == 1 || a.dac == 3),
                           a.group == QLatin1String("1105") || a.group == QLatin1String("1106"), a.name};
    };
    b.years = {{&d.secondPreviousOpening, d.secondPreviousJournals},
               {&d.previousOpening, d.previousJournals},
               {&d.yearOpening, d.journals}};
    return b;
}

} // namespace

TEST(DemoBooks, StandardCompanyKeepsEveryBalanceOnItsSide) {
    for (const int size : {150, 6000}) {
        SCOPED_TRACE(testing::Message() << size << " journals");
        CompanyOptions o;
        o.journals = size;
        const CompanyData d = makeCompanyData(o);
        const Books b = standardBooks(d);
        checkBooks(b, false);
        checkBooks(b, true);
    }
}

TEST(DemoBooks, MedicalCorporationKeepsEveryBalanceOnItsSide) {
    for (const int size : {150, 6000}) {
        SCOPED_TRACE(testing::Message() << size << " journals");
        MedicalOptions o;
        o.journals = size;
        const MedicalCompanyData d = makeMedicalCompanyData(o);
        checkBooks(medicalBooks(d), false); // medical care books no consumption tax: one mode
    }
}
