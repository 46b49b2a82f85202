// The trial-balance procedures of the company database against figures recomputed here from the
// demo company's journals (not from the summary tables the procedures read), and the demo company
// itself: made at any size, its summary tables derived from its journals.
#include "demodata/CompanyData.h"
#include "schema/SchemaApplier.h"

#include "TestSupport.h"
#include "platform/ibx/ibx.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QVariant>

#include <array>
#include <map>
#include <memory>
#include <optional>

using demodata::Account;
using demodata::CompanyData;
using demodata::CompanyOptions;
using demodata::Journal;
using demodata::JournalSide;
using demodata::Key;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// ---- A filled company database ---------------------------------------------------------------

class Company {
public:
    explicit Company(const CompanyOptions& options) : data(demodata::makeCompanyData(options)) {
        // Every demo journal on an account kept by sub-account names one of them; one on the
        // receivables here does not, so that the trial balance has an account's own figures to
        // list before its sub-accounts.
        const QString receivable = data.accountByUserCode("122")->kcode;
        for (Journal& j : data.journals) {
            JournalSide* side = j.debit.kcode == receivable ? &j.debit : j.credit.kcode == receivable ? &j.credit : nullptr;
            if (!side) continue;
            side->hcode = QStringLiteral(" ");
            break;
        }
        const QStringList params = {"user_name=" + testsupport::userName(),
                                    "password=" + testsupport::password(), "lc_ctype=UTF8"};
        const QString name = testsupport::databaseName(dir_.file("company.fdb"));
        schema::createDatabase(name, params, schema::DatabaseKind::Company);
        db.DatabaseName = name;
        db.Params = params;
        db.Open();
        demodata::writeCompanyData(db, data);
    }

    using Record = QHash<QString, QVariant>; // amounts in whole yen (qint64), the rest as text

    std::vector<Record> select(const QString& sql, const QVariantList& args) {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SetSQL(sql);
        const QStringList names = q.ParamNames();
        for (int i = 0; i < names.size(); ++i)
            q.ParamByName(names[i]).setValue(args.value(i));
        std::vector<Record> out;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            Record r;
            for (int i = 0; i < q.FieldCount(); ++i) {
                const auto& f = q.Fields(i);
                const QString n = f.FieldName();
                if (n.startsWith("KAR") || n.startsWith("KAS") || n.startsWith("KISHU") || n.startsWith("ZAN")
                    || n == "KAISIZAN")
                    r[n] = f.AsCurrency() / 10000;
                else
                    r[n] = f.AsString();
            }
            out.push_back(r);
        }
        return out;
    }

    CompanyData data;
    TIBDatabase db;

private:
    testsupport::TempDir dir_;
};

// One company per size and start month, made once for the whole run.
Company& company(int journals, int startMonth = 1) {
    static std::map<std::pair<int, int>, std::unique_ptr<Company>> made;
    auto& c = made[{journals, startMonth}];
    if (!c) {
        CompanyOptions o;
        o.journals = journals;
        o.startMonth = startMonth;
        c = std::make_unique<Company>(o);
    }
    return *c;
}

// ---- Figures recomputed from the journals -----------------------------------------------------

struct Figures {
    qint64 opening = 0;
    std::array<qint64, 17> debit{}, credit{};
    void add(const Figures& o, int sign) {
        opening += sign * o.opening;
        for (int p = 1; p <= 16; ++p) {
            debit[p] += o.debit[p];
            credit[p] += o.credit[p];
        }
    }
};

struct Selection {
    QString scode;   // '' every branch
    QString bcode;   // '' every department
    int tax = 0;     // 0 tax-included, 1 tax-excluded
    int haibun = 0;  // 1 allocation of the common department
};

const QString kAll;
const QString kBlank = QStringLiteral(" ");
const QString kCommon = QStringLiteral("00");

using Sub = std::optional<QString>; // a sub-account, or none for the whole account

// Debit and credit sums by period of an account's own sides (or of one sub-account's) in the
// journals of a branch ('' all) and department ('' all): with their tax or without it.
Figures amounts(const QList<Journal>& journals, const QString& scode, const QString& bcode, const QString& kcode,
                const Sub& hcode, bool withTax) {
    Figures f;
    for (const Journal& j : journals)
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}})
            if ((scode.isEmpty() || j.scode == scode) && (bcode.isEmpty() || s.bcode == bcode) && s.kcode == kcode
                && (!hcode || s.hcode == *hcode))
                (debit ? f.debit : f.credit)[j.mnum] += withTax ? s.amount() : s.nuk;
    return f;
}

// The tax of the journal sides that tax-excluded figures put on a provisional tax account.
Figures taxParts(const CompanyData& d, const QList<Journal>& journals, const QString& scode, const QString& bcode,
                 const QString& kcode) {
    const int kind = kcode == d.provisionalTaxReceived ? demodata::SalesTax
                     : kcode == d.provisionalTaxPaid   ? demodata::PurchaseTax
                                                       : -1;
    Figures f;
    for (const Journal& j : journals)
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}})
            if (s.taxKind == kind && (scode.isEmpty() || j.scode == scode) && (bcode.isEmpty() || s.bcode == bcode))
                (debit ? f.debit : f.credit)[j.mnum] += s.zei;
    return f;
}

Figures plus(Figures a, const Figures& b) {
    a.add(b, 1);
    return a;
}

// An account's figures in a tax mode: tax-included amounts, or amounts without tax and, on the
// provisional tax accounts, the tax of the journal lines.
Figures moved(const CompanyData& d, const QList<Journal>& journals, const QString& scode, const QString& bcode,
              int tax, const QString& kcode, const Sub& hcode) {
    if (tax == 0)
        return amounts(journals, scode, bcode, kcode, hcode, true);
    const Figures own = amounts(journals, scode, bcode, kcode, hcode, false);
    return hcode ? own : plus(own, taxParts(d, journals, scode, bcode, kcode));
}

qint64 ownSide(const Account& a, const Figures& f, int p) {
    return a.debitSide() ? f.debit[p] - f.credit[p] : f.credit[p] - f.debit[p];
}

// The opening at the start of the books: the year's opening and what the periods before the start
// moved. The tax those periods put on the provisional tax accounts belongs to no department.
qint64 opening(const CompanyData& d, const QString& scode, const QString& bcode, int tax, const QString& kcode,
               const Sub& hcode) {
    qint64 v = 0;
    for (auto it = d.yearOpening.begin(); it != d.yearOpening.end(); ++it) {
        const Key& k = it.key();
        if (k.kcode == kcode && (scode.isEmpty() || k.scode == scode) && (bcode.isEmpty() || k.bcode == bcode)
            && (!hcode || k.hcode == *hcode))
            v += it.value();
    }
    Figures before = amounts(d.journalsBeforeStart, scode, bcode, kcode, hcode, tax == 0);
    if (tax != 0 && bcode.isEmpty() && (!hcode || *hcode == kBlank))
        before = plus(before, taxParts(d, d.journalsBeforeStart, scode, kAll, kcode));
    for (int p = 1; p <= 16; ++p)
        v += ownSide(*d.account(kcode), before, p);
    return v;
}

// The figures of an account (no sub-account) or of one of its sub-accounts for a selection, with
// the common department's share when the selection asks for the allocation.
Figures expected(const CompanyData& d, const Selection& sel, const QString& kcode, const Sub& hcode = std::nullopt) {
    const QString& s = sel.scode;
    const bool excluded = sel.tax != 0;
    const auto own = [&](const QString& bcode) {
        return amounts(d.journals, s, bcode, kcode, hcode, !excluded);
    };
    const auto tax = [&](const QString& bcode) {
        return excluded && !hcode ? taxParts(d, d.journals, s, bcode, kcode) : Figures{};
    };
    Figures f = plus(own(sel.bcode), tax(sel.bcode));
    f.opening = opening(d, s, sel.bcode, sel.tax, kcode, hcode);
    if (sel.haibun != 1 || sel.bcode.isEmpty())
        return f;

    // The department's ratio for the account, read on its own figures' row; the opening takes the
    // ratio of the period numbered like the start month, an account's opening only for books that
    // begin within the year.
    const bool hasRow = d.keys.contains(Key{s, kcode, kBlank, sel.bcode});
    const auto scaled = [&](qint64 v, int p) {
        return hasRow ? v * CompanyData::allocationPercent(s, sel.bcode, p) / 100 : 0;
    };
    const int m = d.options.startMonth;
    const bool accountOpening = !hcode && m > 1;
    Figures g;
    if (sel.bcode == kCommon) {
        const Figures mine = own(kCommon);
        const Figures commonTax = tax(kCommon);
        g.opening = hcode || accountOpening ? scaled(f.opening, m) : f.opening;
        for (int p = 1; p <= 16; ++p) {
            g.debit[p] = scaled(mine.debit[p], p) + scaled(commonTax.debit[p], p);
            g.credit[p] = scaled(mine.credit[p], p) + scaled(commonTax.credit[p], p);
        }
        return g;
    }
    g = f;
    const Figures common = own(kCommon);
    const Figures commonTax = tax(kCommon);
    for (int p = 1; p <= 16; ++p) {
        g.debit[p] += scaled(common.debit[p], p) + scaled(commonTax.debit[p], p);
        g.credit[p] += scaled(common.credit[p], p) + scaled(commonTax.credit[p], p);
    }
    if (hcode || accountOpening)
        g.opening += scaled(opening(d, s, kCommon, sel.tax, kcode, hcode), m);
    return g;
}

bool usedBy(const CompanyData& d, const Selection& sel, const QString& kcode) {
    for (const Key& k : d.keys)
        if (k.kcode == kcode && (sel.scode.isEmpty() || k.scode == sel.scode)
            && (sel.bcode.isEmpty() || k.bcode == sel.bcode))
            return true;
    return false;
}

int lineOf(const Account& a, int layout) { return layout == 1 ? a.a4Line : layout == 2 ? a.a3Line : a.ksLine; }

// In the settlement layout an account deducted from its line counts its opening against a line
// that holds an account of the line's own kind.
int signInLine(const CompanyData& d, const Account& a, int layout) {
    if (layout != 4 || (a.dac != 2 && a.dac != 4))
        return 1;
    for (const Account& b : d.accounts)
        if (b.ksLine == a.ksLine && (b.dac == 1 || b.dac == 3))
            return -1;
    return 1;
}

// A statement line of layout 1 (A4), 2 (A3) or 4 (settlement): the sum of its accounts.
Figures expectedLine(const CompanyData& d, const Selection& sel, int layout, int rec) {
    Figures f;
    for (const Account& a : d.accounts)
        if (lineOf(a, layout) == rec && usedBy(d, sel, a.kcode))
            f.add(expected(d, sel, a.kcode), signInLine(d, a, layout));
    return f;
}

// A settlement line's earlier figures: the year's opening and each period's movement on the
// accounts' own sides, each account with its sign in the line.
Figures earlierLine(const CompanyData& d, const QMap<Key, qint64>& yearOpening, const QList<Journal>& journals,
                    int tax, int rec) {
    Figures f;
    for (const Account& a : d.accounts) {
        if (a.ksLine != rec)
            continue;
        const int sign = signInLine(d, a, 4);
        for (auto it = yearOpening.begin(); it != yearOpening.end(); ++it)
            if (it.key().kcode == a.kcode)
                f.opening += sign * it.value();
        const Figures m = moved(d, journals, kAll, kAll, tax, a.kcode, std::nullopt);
        for (int p = 1; p <= 16; ++p)
            f.debit[p] += sign * ownSide(a, m, p);
    }
    return f;
}

#define EXPECT_FIGURES(record, want, what)                                                              \
    do {                                                                                                \
        const auto& r_ = (record);                                                                      \
        const Figures& w_ = (want);                                                                     \
        EXPECT_EQ(r_.value("KAISIZAN").toLongLong(), w_.opening) << (what) << " opening";              \
        for (int p_ = 1; p_ <= 16; ++p_) {                                                              \
            const QString pp_ = QStringLiteral("%1").arg(p_, 2, 10, QLatin1Char('0'));                  \
            EXPECT_EQ(r_.value("KAR" + pp_).toLongLong(), w_.debit[p_]) << (what) << " debit " << p_;   \
            EXPECT_EQ(r_.value("KAS" + pp_).toLongLong(), w_.credit[p_]) << (what) << " credit " << p_; \
        }                                                                                               \
    } while (0)

std::string label(const Company::Record& r) { return (r.value("KNAME").toString() + " " + r.value("HCODE").toString()).toStdString(); }

// ---- The procedures at two sizes ----------------------------------------------------------------

class TrialBalanceProcedures : public testing::TestWithParam<int> {
protected:
    Company& c = company(GetParam());
    const CompanyData& d = c.data;
};

TEST_P(TrialBalanceProcedures, SettlementLinesAddUpTheJournalsInBothTaxModes) {
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        const auto rows = c.select("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX)", {tax, -1});
        ASSERT_EQ(rows.size(), std::size_t(d.ksLines.size()));
        for (const auto& r : rows) {
            const int rec = r.value("MSTREC").toInt();
            const auto line = std::find_if(d.ksLines.begin(), d.ksLines.end(),
                                           [&](const demodata::StatementLine& l) { return l.rec == rec; });
            ASSERT_NE(line, d.ksLines.end());
            EXPECT_EQ(r.value("GROUPM1").toString(), line->kgroup);
            EXPECT_EQ(r.value("GROUPM2").toString(), line->kgroup);
            EXPECT_EQ(r.value("SUBREC").toInt(), line->subrec);
            EXPECT_FIGURES(r, expectedLine(d, {kAll, kAll, tax}, 4, rec), label(r));

            // The previous year in the same tax mode, its period p in ZANM(16 - p).
            const Figures previous = earlierLine(d, d.previousOpening, d.previousJournals, tax, rec);
            EXPECT_EQ(r.value("KISHU1").toLongLong(), previous.opening) << label(r);
            for (int p = 1; p <= 16; ++p)
                EXPECT_EQ(r.value(QStringLiteral("ZANM%1").arg(16 - p, 2, 10, QLatin1Char('0'))).toLongLong(),
                          previous.debit[p])
                    << label(r) << " previous period " << p;
        }
    }
}

TEST_P(TrialBalanceProcedures, SettlementLinesTakeTheirCodesCaptionAndSideFromTheirAccounts) {
    const auto rows = c.select("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX)", {0, -1});
    QHash<int, Company::Record> byRec;
    for (const auto& r : rows)
        byRec.insert(r.value("MSTREC").toInt(), r);
    const auto line = [&](const char* usercode) { return byRec.value(d.accountByUserCode(usercode)->ksLine); };
    struct Case {
        const char* account;
        const char* kcode; // "" the account's own
        const char* kname;
        int taishaku;
    };
    const Case cases[] = {
        {"121", "", "受取手形", 1},           // one account, the same name: its codes
        {"154", "-", "工具器具備品", 1},      // one account under another caption
        {"111", "-", "現金及び預金", 1},      // several accounts
        {"151", "-", "建物", 1},              // accumulated depreciation counts against the buildings
        {"411", "-", "売上高", 3},            // sales returns against sales
        {"522", "", "期末商品棚卸高", 2},     // a deducted account alone keeps its own side
    };
    for (const Case& k : cases) {
        const auto r = line(k.account);
        const Account* a = d.accountByUserCode(k.account);
        EXPECT_EQ(r.value("KCODE").toString(), *k.kcode ? QString::fromUtf8(k.kcode) : a->kcode) << k.account;
        EXPECT_EQ(r.value("USERCODE").toString(), *k.kcode ? QString::fromUtf8(k.kcode) : a->usercode) << k.account;
        EXPECT_EQ(r.value("KNAME").toString(), QString::fromUtf8(k.kname)) << k.account;
        EXPECT_EQ(r.value("TAISHAKU").toInt(), k.taishaku) << k.account;
        EXPECT_EQ(r.value("BSPL").toString(), a->bpflg) << k.account;
    }
    // The sundry account (group 9900) has no line; ZENTAX 1 takes the previous year in the
    // company's treatment of that year (tax-excluded) even for tax-included figures.
    const auto excluded = c.select("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX)", {1, -1});
    const auto byTreatment = c.select("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX)", {0, 1});
    ASSERT_EQ(excluded.size(), byTreatment.size());
    for (std::size_t i = 0; i < excluded.size(); ++i)
        for (int p = 0; p <= 15; ++p) {
            const QString col = QStringLiteral("ZANM%1").arg(p, 2, 10, QLatin1Char('0'));
            EXPECT_EQ(byTreatment[i].value(col), excluded[i].value(col)) << label(excluded[i]) << col.toStdString();
        }
}

TEST_P(TrialBalanceProcedures, NormalLayoutOfABranchWithItsSubAccounts) {
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        const Selection sel{QStringLiteral("02"), kAll, tax};
        const auto rows = c.select("SELECT * FROM SP_SISANHYO(:TAX, :SCODE, :SITENGROUP)", {tax, "02", ""});
        std::size_t i = 0;
        int accounts = 0;
        while (i < rows.size()) {
            const auto& r = rows[i++];
            const Account* a = d.account(r.value("KCODE").toString());
            ASSERT_NE(a, nullptr);
            ++accounts;
            EXPECT_NE(a->group, QStringLiteral("9900"));
            EXPECT_EQ(r.value("GROUPM2").toString(), a->group);
            EXPECT_EQ(r.value("TAISHAKU").toInt(), a->dac);
            EXPECT_EQ(r.value("HOJCNT").toInt(), int(a->subAccounts.size())) << label(r);
            EXPECT_FIGURES(r, expected(d, sel, a->kcode), label(r));
            if (a->subAccounts.isEmpty())
                continue;
            // Its own figures come first when they are not all 0, then every sub-account.
            QStringList want;
            const Figures blank = expected(d, sel, a->kcode, Sub(kBlank));
            qint64 sum = blank.opening;
            for (int p = 1; p <= 16; ++p)
                sum += blank.debit[p] + blank.credit[p];
            if (sum != 0)
                want << kBlank;
            want << a->subAccounts;
            for (const QString& h : want) {
                ASSERT_LT(i, rows.size());
                const auto& s = rows[i++];
                EXPECT_EQ(s.value("KCODE").toString(), a->kcode);
                EXPECT_EQ(s.value("HCODE").toString(), h);
                if (h == kBlank) {
                    EXPECT_EQ(s.value("HNAME").toString(), a->name);
                }
                EXPECT_FIGURES(s, expected(d, sel, a->kcode, Sub(h)), label(s));
            }
        }
        EXPECT_EQ(accounts, int(d.accounts.size()) - 1); // all but the sundry account
    }
    // The receivables hold figures outside their sub-accounts, the payables none.
    const auto all = c.select("SELECT * FROM SP_SISANHYO(:TAX, '', '')", {0});
    QStringList receivable, payable;
    for (const auto& r : all) {
        if (r.value("KCODE") == d.accountByUserCode("122")->kcode)
            receivable << r.value("HCODE").toString();
        if (r.value("KCODE") == d.accountByUserCode("212")->kcode)
            payable << r.value("HCODE").toString();
    }
    EXPECT_EQ(receivable, QStringList({"", " ", "0001", "0002", "0003"}));
    EXPECT_EQ(payable, QStringList({"", "0001", "0002"}));
    // The branch group of both branches gives the whole company.
    const auto group = c.select("SELECT * FROM SP_SISANHYO(:TAX, '', :G)", {1, "G1"});
    const auto whole = c.select("SELECT * FROM SP_SISANHYO(:TAX, '', '')", {1});
    ASSERT_EQ(group.size(), whole.size());
    for (std::size_t i = 0; i < group.size(); ++i)
        EXPECT_TRUE(group[i] == whole[i]) << label(whole[i]);
}

TEST_P(TrialBalanceProcedures, DepartmentsWithAndWithoutTheCommonDepartmentsShare) {
    const QString bumon = QStringLiteral("SELECT * FROM SP_SISANHYO_BUMON(:TAX, :HAIBUN, :SCODE, :BCODE)");
    struct Case {
        QString sql;
        Selection sel;
        QVariantList args; // after TAX
    };
    const Case cases[] = {
        {bumon, {"01", "10", 0, 0}, {0, "01", "10"}},
        {bumon, {"01", "10", 0, 1}, {1, "01", "10"}},
        {bumon, {"01", "20", 0, 1}, {1, "01", "20"}},
        {bumon, {"01", "00", 0, 1}, {1, "01", "00"}},
        {bumon, {"02", "10", 0, 1}, {1, "02", "10"}},
        {QStringLiteral("SELECT * FROM SP_SISANHYO_BUMONGOKEI(:TAX, :BCODE)"), {kAll, "10", 0, 0}, {"10"}},
    };
    for (const Case& k : cases)
        for (int tax : {0, 1}) {
            SCOPED_TRACE(QStringLiteral("%1 %2/%3 allocation %4 tax %5")
                             .arg(k.sql, k.sel.scode, k.sel.bcode)
                             .arg(k.sel.haibun)
                             .arg(tax)
                             .toStdString());
            Selection sel = k.sel;
            sel.tax = tax;
            const auto rows = c.select(k.sql, QVariantList{tax} + k.args);
            EXPECT_EQ(rows.front().value("KCODE").toString().isEmpty(), false);
            for (const auto& r : rows) {
                const QString h = r.value("HCODE").toString();
                EXPECT_FIGURES(r, expected(d, sel, r.value("KCODE").toString(), h.isEmpty() ? Sub() : Sub(h)),
                               label(r));
            }
        }
}

TEST_P(TrialBalanceProcedures, A4AndA3LinesAddUpTheirAccounts) {
    struct Case {
        const char* sql;
        int layout;
        Selection sel;
        QVariantList args;
    };
    const Case cases[] = {
        {"SELECT * FROM SP_SISANHYO_A4(:TAX, '', '')", 1, {kAll, kAll, 1}, {1}},
        {"SELECT * FROM SP_SISANHYO_A3(:TAX, :SCODE, '')", 2, {"01", kAll, 0}, {0, "01"}},
        {"SELECT * FROM SP_SISANHYO_BUMON_A4(:TAX, 1, :SCODE, :BCODE)", 1, {"01", "20", 1, 1}, {1, "01", "20"}},
        {"SELECT * FROM SP_SISANHYO_BUMONGOKEI_A3(:TAX, :BCODE)", 2, {kAll, "10", 0}, {0, "10"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.sql);
        const auto rows = c.select(k.sql, k.args);
        EXPECT_FALSE(rows.empty());
        for (const auto& r : rows) {
            EXPECT_EQ(r.value("GROUPM1"), r.value("GROUPM2"));
            EXPECT_FIGURES(r, expectedLine(d, k.sel, k.layout, r.value("MSTREC").toInt()), label(r));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, TrialBalanceProcedures, testing::Values(150, 1500));

// ---- The demo company ---------------------------------------------------------------------------

TEST(DemoCompany, AnyRequestedSizeIsMadeFromItsJournalsAndBalances) {
    for (int size : {0, 150}) {
        SCOPED_TRACE(size);
        Company& c = company(size);
        const CompanyData& d = c.data;
        // N ordinary journals and, with any, the settlement entries; two rows each.
        if (size == 0)
            EXPECT_TRUE(d.journals.isEmpty());
        else
            EXPECT_GT(d.journals.size(), size);
        qint64 total = 0;
        for (const Journal& j : d.journals)
            total += j.debit.amount();
        const auto siwake = c.select("SELECT COUNT(*) AS N, SUM(KINGAKU) AS KAR FROM SIWAKE", {}).front();
        EXPECT_EQ(siwake.value("N").toInt(), 2 * d.journals.size());
        EXPECT_EQ(siwake.value("KAR").toLongLong(), 2 * total);

        // Every summary row and period is there, and they hold what the journals moved.
        const auto ms = c.select("SELECT COUNT(*) AS N, SUM(KAR_NUK + KAR_TAX) AS KAR, SUM(KAS_NUK + KAS_TAX) AS KAS "
                                 "FROM KAMOKU_MS", {}).front();
        EXPECT_EQ(ms.value("N").toInt(), 16 * d.keys.size());
        EXPECT_EQ(ms.value("KAR").toLongLong(), total);
        EXPECT_EQ(ms.value("KAS").toLongLong(), total);

        // The year's opening carries the previous year forward: its journals on top of its opening,
        // tax-excluded, the income statement closed into retained earnings; each branch balances.
        QMap<Key, qint64> carried;
        for (const Key& k : d.keys) {
            const Account& a = *d.account(k.kcode);
            Figures m = amounts(d.previousJournals, k.scode, k.bcode, k.kcode, k.hcode, false);
            if (k.hcode == kBlank)
                m = plus(m, taxParts(d, d.previousJournals, k.scode, kAll, k.kcode));
            qint64 v = d.previousOpening.value(k);
            for (int p = 1; p <= 16; ++p)
                v += ownSide(a, m, p);
            if (a.bpflg == QLatin1String("P"))
                carried[{k.scode, d.retainedEarnings, kBlank, kAll}] += a.debitSide() ? -v : v;
            else
                carried[k] += v;
        }
        const auto sz = c.select("SELECT SCODE, KCODE, HCODE, BCODE, KISHU_KOMI AS KISHU_K, KISHU_NUKI AS KISHU_N "
                                 "FROM KAMOKU_SZ", {});
        EXPECT_EQ(sz.size(), std::size_t(d.keys.size()));
        QHash<QString, qint64> balance;
        for (const auto& r : sz) {
            const Key k{r.value("SCODE").toString(), r.value("KCODE").toString(), r.value("HCODE").toString(),
                        r.value("BCODE").toString()};
            EXPECT_EQ(r.value("KISHU_K").toLongLong(), carried.value(k)) << label(r);
            EXPECT_EQ(r.value("KISHU_N").toLongLong(), carried.value(k)) << label(r);
            balance[k.scode] += d.account(k.kcode)->debitSide() ? carried.value(k) : -carried.value(k);
        }
        for (const demodata::Branch& b : d.branches)
            EXPECT_EQ(balance.value(b.scode), 0) << b.scode.toStdString();
    }
}

TEST(DemoCompany, BooksBeginningWithinTheYearKeepTheEarlierPeriodsApart) {
    Company& c = company(400, 4);
    const CompanyData& d = c.data;
    ASSERT_EQ(d.periodsBeforeStart(), 4);
    EXPECT_FALSE(d.journalsBeforeStart.isEmpty());
    EXPECT_EQ(c.select("SELECT KAISINO AS N FROM ACCDEF1 WHERE REC=1", {}).front().value("N").toInt(), 4);
    EXPECT_EQ(c.select("SELECT COUNT(*) AS N FROM SIWAKE WHERE MNUM<=4", {}).front().value("N").toInt(), 0);
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        for (const auto& r : c.select("SELECT * FROM SP_SISANHYO_KESSAN(:TAX, :ZENTAX)", {tax, -1})) {
            const int rec = r.value("MSTREC").toInt();
            EXPECT_FIGURES(r, expectedLine(d, {kAll, kAll, tax}, 4, rec), label(r));
            // The year's opening and the earlier periods' movements, which lead to the opening of
            // the books.
            const Figures before = earlierLine(d, d.yearOpening, d.journalsBeforeStart, tax, rec);
            EXPECT_EQ(r.value("KISHU0").toLongLong(), before.opening) << label(r);
            qint64 running = before.opening;
            for (int p = 1; p <= 16; ++p) {
                const qint64 got = r.value(QStringLiteral("ZANP%1").arg(p, 2, 10, QLatin1Char('0'))).toLongLong();
                EXPECT_EQ(got, before.debit[p]) << label(r) << " period " << p;
                running += got;
            }
            EXPECT_EQ(running, r.value("KAISIZAN").toLongLong()) << label(r);
        }
    }
}

} // namespace
