// The comparison statement on the standard and the medical demo company by both roads: the
// past-year and budget procedures against the same request with scope 6, which the engine computes
// from the journal summaries. Every account row's earlier-year slots, openings, budgets and actual
// amounts must agree, but for the places where the two roads knowingly follow different rules;
// those are asserted one by one.
#include <gtest/gtest.h>

#include <QMap>

#include <array>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "CompanyFixture.h"
#include "MedicalCompanySupport.h"

using namespace balancetest;

namespace {

// What a comparison adds to a row or a sub-account element.
struct YearFigures {
    QString name, kcode;
    std::array<Currency, 3> kaisizanA{};
    Currency toukiKishu;
    std::array<Currency, 33> ezandaka{}, tzandaka{}; // slots -32..0
    std::array<Currency, 20> yosan{};
    std::array<Currency, 48> proyosan{};
    std::array<Currency, 16> projisseki{};
    std::array<Integer, 16> projissekiKbn{};
    QMap<QString, YearFigures> elements;

    // Sums of two loads of disjoint selections.
    void add(const YearFigures& o)
    {
        name = o.name;
        kcode = o.kcode;
        for (std::size_t i = 0; i < 3; ++i)
            kaisizanA[i] += o.kaisizanA[i];
        toukiKishu += o.toukiKishu;
        for (std::size_t i = 0; i < ezandaka.size(); ++i) {
            ezandaka[i] += o.ezandaka[i];
            tzandaka[i] += o.tzandaka[i];
        }
        for (std::size_t i = 0; i < yosan.size(); ++i)
            yosan[i] += o.yosan[i];
        for (std::size_t i = 0; i < proyosan.size(); ++i)
            proyosan[i] += o.proyosan[i];
        for (std::size_t i = 0; i < projisseki.size(); ++i) {
            projisseki[i] += o.projisseki[i];
            projissekiKbn[i] += o.projissekiKbn[i];
        }
        for (auto it = o.elements.begin(); it != o.elements.end(); ++it)
            elements[it.key()].add(it.value());
    }
};

// Rows of a load by their sort key.
using Loaded = QMap<QString, YearFigures>;

template <class R>
YearFigures yearFiguresOf(const R& r)
{
    YearFigures f;
    for (std::size_t i = 0; i < 3; ++i)
        f.kaisizanA[i] = r.KAISIZAN_A[i];
    f.toukiKishu = r.TOUKI_KISHU;
    for (Integer p = -32; p <= 0; ++p) {
        f.ezandaka[std::size_t(p + 32)] = r.EZANDAKA[p];
        f.tzandaka[std::size_t(p + 32)] = r.TZANDAKA[p];
    }
    for (std::size_t i = 0; i < f.yosan.size(); ++i)
        f.yosan[i] = r.YOSAN[i];
    for (std::size_t i = 0; i < f.proyosan.size(); ++i)
        f.proyosan[i] = r.PROYOSAN[i];
    for (std::size_t i = 0; i < f.projisseki.size(); ++i) {
        f.projisseki[i] = r.PROJISSEKI[i];
        f.projissekiKbn[i] = r.PROJISSEKIKBN[i];
    }
    return f;
}

// The account rows of a load by their sort key (the account code in the normal layout, the line
// in the line layouts), hidden rows left out.
Loaded comparisonRows(const Rows& R, Integer AFirstRow)
{
    Loaded m;
    forEachShownRow(R, AFirstRow, [&](const QString& key, const TBALANCE& r) {
        YearFigures f = yearFiguresOf(r);
        f.name = r.KAMOKU.KNAME;
        f.kcode = r.KAMOKU.KCODE;
        for (Integer j = 0; j < r.HOJONUM && j < Integer(r.HOJOUTIWAKE.size()); ++j) {
            const THOJOUTIWAKE& e = r.HOJOUTIWAKE[std::size_t(j)];
            f.elements.insert(e.HCODE, yearFiguresOf(e));
        }
        m.insert(key, f);
    });
    return m;
}

// One figure on which the two roads part.
struct Difference {
    QString key, element, field;
    int slot = 0;
    Currency want, got;
};

std::ostream& operator<<(std::ostream& os, const Difference& d)
{
    return os << d.key.toStdString() << (d.element.isNull() ? "" : " element ") << d.element.toStdString()
              << " " << d.field.toStdString() << "[" << d.slot << "] procedures " << d.want.toString().toStdString()
              << " computed " << d.got.toString().toStdString();
}

void collect(std::vector<Difference>& out, const QString& key, const QString& element, const YearFigures& w,
             const YearFigures& g)
{
    auto cmp = [&](const char* field, int slot, Currency a, Currency b) {
        if (a != b)
            out.push_back({key, element, QString::fromLatin1(field), slot, a, b});
    };
    for (int i = 0; i < 3; ++i)
        cmp("KAISIZAN_A", i, w.kaisizanA[std::size_t(i)], g.kaisizanA[std::size_t(i)]);
    cmp("TOUKI_KISHU", 0, w.toukiKishu, g.toukiKishu);
    for (int p = -32; p <= 0; ++p) {
        cmp("EZANDAKA", p, w.ezandaka[std::size_t(p + 32)], g.ezandaka[std::size_t(p + 32)]);
        cmp("TZANDAKA", p, w.tzandaka[std::size_t(p + 32)], g.tzandaka[std::size_t(p + 32)]);
    }
    for (int i = 0; i < 20; ++i)
        cmp("YOSAN", i, w.yosan[std::size_t(i)], g.yosan[std::size_t(i)]);
    for (int i = 0; i < 48; ++i)
        cmp("PROYOSAN", i, w.proyosan[std::size_t(i)], g.proyosan[std::size_t(i)]);
    for (int i = 0; i < 16; ++i) {
        cmp("PROJISSEKI", i, w.projisseki[std::size_t(i)], g.projisseki[std::size_t(i)]);
        cmp("PROJISSEKIKBN", i, Currency(w.projissekiKbn[std::size_t(i)]), Currency(g.projissekiKbn[std::size_t(i)]));
    }
    if (!element.isNull())
        return;
    QStringList codes = w.elements.keys() + g.elements.keys();
    codes.removeDuplicates();
    for (const QString& h : codes)
        collect(out, key, h, w.elements.value(h), g.elements.value(h));
}

// Every figure on which the loads differ; a row that only one load has counts as a row of zeros.
std::vector<Difference> differences(const Loaded& want, const Loaded& got)
{
    std::vector<Difference> out;
    QStringList keys = want.keys() + got.keys();
    keys.removeDuplicates();
    for (const QString& k : keys)
        collect(out, k, QString(), want.value(k), got.value(k));
    return out;
}

// The rules by which the two roads knowingly part, each a difference the procedures' readers and the
// engine's computation both do as they are meant to.
struct KnownRules {
    bool a3Budgets = false;       // the A3 layout has no budget procedure
    bool carriedForward = false;  // the medical readers' carried-forward profit
    std::set<std::string> seen;

    bool explains(const Difference& d, const Loaded& want, const Loaded& got)
    {
        const YearFigures w = want.value(d.key);
        const YearFigures g = got.value(d.key);
        const bool adjustment = d.slot == 3 || d.slot == 7 || d.slot == 11 || d.slot == 15;
        // The budget readers take the columns of periods 1 to 15; the computed budgets run to 16.
        if (d.field == QLatin1String("YOSAN") && d.slot == 16 && d.want == Currency())
            return note("budget period 16");
        // The A3 comparison reads no budget procedure; the computed line layouts carry budgets.
        if (a3Budgets && d.field == QLatin1String("YOSAN") && d.want == Currency())
            return note("A3 budgets");
        // An adjustment period's actual amount joins the month before it: the readers only while
        // that month's kind is still 0, the computation always.
        if (d.field.startsWith(QLatin1String("PROJISSEKI")) && adjustment && d.want < d.got)
            return note("adjustment period actual amounts");
        // A record of an account's own figures (sub-account " ") on a row with a breakdown: the
        // readers add it to the row (an unmatched record counts where it lands), the computation
        // passes over what matches no element, so its row holds exactly its elements' sum. The
        // demo data keep only actual-amount kinds there.
        if (d.element.isNull() && !g.elements.isEmpty() && d.field == QLatin1String("PROJISSEKIKBN") &&
            d.want > d.got) {
            Integer sum = 0;
            for (const YearFigures& e : g.elements)
                sum += e.projissekiKbn[std::size_t(d.slot)];
            if (d.got == Currency(sum))
                return note("own record of a row with a breakdown");
        }
        // The medical readers add the opening of the carried-forward profit ("9301") to the first
        // period's movement of each earlier year; the computation keeps the movements alone.
        if (carriedForward && d.element.isNull() && d.field == QLatin1String("EZANDAKA") &&
            (d.slot == -31 || d.slot == -15) && d.got + w.kaisizanA[d.slot == -31 ? 2 : 1] == d.want &&
            w.kcode == QLatin1String("9301"))
            return note("carried-forward opening in period 1");
        return false;
    }
    bool note(const char* rule)
    {
        seen.insert(rule);
        return true;
    }
};

// Fails with the differences the rules do not explain (the first few of them shown).
void expectOnlyKnown(const Loaded& want, const Loaded& got, KnownRules& rules)
{
    int shown = 0, unexplained = 0;
    for (const Difference& d : differences(want, got)) {
        if (rules.explains(d, want, got))
            continue;
        ++unexplained;
        if (++shown <= 25)
            ADD_FAILURE() << d;
    }
    EXPECT_EQ(unexplained, 0);
}

// Adds the rows of a load into a sum.
void addInto(Loaded& sum, const Loaded& part)
{
    for (auto it = part.begin(); it != part.end(); ++it)
        sum[it.key()].add(it.value());
}

// A department group of one member for the computed road, which names its departments by group,
// and the common department's group; both gone with the test.
const QStringList kGroupsOfOne = {
    QStringLiteral("INSERT INTO GROUPMST (GCODE,GNAME) VALUES ('D10','10')"),
    QStringLiteral("INSERT INTO GROUPLIST (GCODE,BCODE) VALUES ('D10','10')"),
    QStringLiteral("INSERT INTO GROUPMST (GCODE,GNAME) VALUES ('D00','00')"),
    QStringLiteral("INSERT INTO GROUPLIST (GCODE,BCODE) VALUES ('D00','00')"),
};
const QStringList kNoGroupsOfOne = {
    QStringLiteral("DELETE FROM GROUPLIST WHERE GCODE IN ('D10','D00')"),
    QStringLiteral("DELETE FROM GROUPMST WHERE GCODE IN ('D10','D00')"),
};

// One load of the comparison through LoadBalances: facility or branch, department, tax mode, scope,
// layout, department allocation.
using LoadComparison =
    std::function<Loaded(const QString&, const QString&, Integer, Integer, Integer, Integer)>;

// Loads through the engine's entry point on the open data set; the account rows from AFirstRow on.
LoadComparison loadThroughEntryPoint(TDM& dm, Integer AYousikiKbn, Integer AFirstRow)
{
    return [&dm, AYousikiKbn, AFirstRow](const QString& scode, const QString& bcode, Integer tax, Integer scope,
                                          Integer layout, Integer haibun) {
        Rows R(GetMaxBalanceRows());
        LoadBalances(R.rows, R.max(), R.keys, R.max(), scode, bcode, tax, scope, layout, haibun, 0, 2,
                     AYousikiKbn, 0);
        EXPECT_FALSE(dm.IBTransactionDATSS.Active());
        return comparisonRows(R, AFirstRow);
    };
}

// The whole company and one department: the procedures of scope 0 against scope 6 with the
// department's group of one, layout by layout and in both tax modes.
void expectSameYears(const LoadComparison& load, const std::vector<Integer>& companyLayouts,
                     const std::vector<Integer>& departmentLayouts, KnownRules& rules)
{
    struct Case {
        const char* procedureBcode;
        const char* computedBcode;
        const std::vector<Integer>& layouts;
    };
    for (const Case& c : {Case{"", "", companyLayouts}, Case{"10", "D10", departmentLayouts}})
        for (Integer layout : c.layouts)
            for (Integer tax : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "department '" << c.procedureBcode << "' layout " << layout
                                                << " tax " << tax);
                const Loaded want = load({}, QString::fromLatin1(c.procedureBcode), tax, 0, layout, 0);
                const Loaded got = load({}, QString::fromLatin1(c.computedBcode), tax, 6, layout, 0);
                ASSERT_GT(want.size(), 5);
                rules.a3Budgets = layout == 2;
                expectOnlyKnown(want, got, rules);
            }
}

// Department 10 and the common department with allocation: the computed road runs one pass per
// facility with departments and per department of the group; the procedures take one facility
// and one department each, added up here.
void expectSameAllocatedYears(const LoadComparison& load, const QStringList& facilities,
                              const std::vector<Integer>& layouts, KnownRules& rules)
{
    ASSERT_FALSE(facilities.isEmpty());
    for (const char* bcode : {"10", "00"})
        for (Integer layout : layouts)
            for (Integer tax : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "department " << bcode << " layout " << layout << " tax " << tax);
                Loaded want;
                for (const QString& f : facilities)
                    addInto(want, load(f, QString::fromLatin1(bcode), tax, 3, layout, 1));
                const Loaded got = load({}, QStringLiteral("D") + QString::fromLatin1(bcode), tax, 6, layout, 1);
                ASSERT_GT(want.size(), 5);
                expectOnlyKnown(want, got, rules);
            }
}

// ---- The standard company ------------------------------------------------------------------------

class StandardRoadsTest : public CompanyTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        const CompanyDatabase& company = standardCompany(GetParam());
        connect(company);
        setFiscalYears(company);
        AccInf.TAXDEFUH_A = {1, 1, 1};
        execEach(dm_->IBDatabaseDAT, kGroupsOfOne);
    }
    void TearDown() override
    {
        if (dm_)
            execEach(dm_->IBDatabaseDAT, kNoGroupsOfOne);
        CompanyTest::TearDown();
    }
    LoadComparison load() { return loadThroughEntryPoint(*dm_, 0, StLineFixedRows); }
};

TEST_P(StandardRoadsTest, WholeCompanyAndOneDepartmentAgreeYearByYear)
{
    // Layout 2 has no department total among the procedures.
    KnownRules rules;
    expectSameYears(load(), {0, 1, 2}, {0, 1}, rules);
    // Each rule shows on the demo data.
    EXPECT_EQ(rules.seen, (std::set<std::string>{"A3 budgets", "adjustment period actual amounts",
                                                 "budget period 16", "own record of a row with a breakdown"}));
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_P(StandardRoadsTest, DepartmentWithTheCommonDepartmentsShareAgreesYearByYear)
{
    QStringList branches;
    for (const demodata::Branch& b : standardCompany(GetParam()).data.branches)
        branches << b.scode;
    KnownRules rules;
    expectSameAllocatedYears(load(), branches, {0, 1}, rules);
    EXPECT_EQ(rules.seen, (std::set<std::string>{"adjustment period actual amounts", "budget period 16",
                                                 "own record of a row with a breakdown"}));
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(StartMonths, StandardRoadsTest, testing::Values(1, 4));

// ---- The medical corporation ---------------------------------------------------------------------

class MedicalRoadsTest : public MedicalCompanyTest {
protected:
    void SetUp() override
    {
        MedicalCompanyTest::SetUp();
        alterDatabase(medicalCompany(), kGroupsOfOne);
        open(medicalCompany());
    }
    void TearDown() override
    {
        dm_.reset();
        alterDatabase(medicalCompany(), kNoGroupsOfOne);
        MedicalCompanyTest::TearDown();
    }
    LoadComparison load() { return loadThroughEntryPoint(*dm_, 2, QmFixedRowCount); }
};

TEST_F(MedicalRoadsTest, WholeCorporationAndOneDepartmentAgreeYearByYear)
{
    // The demo corporation keeps no A4 or A3 lines; the settlement layout has a department total.
    KnownRules rules;
    rules.carriedForward = true;
    expectSameYears(load(), {0, 3}, {0, 3}, rules);
    EXPECT_EQ(rules.seen, (std::set<std::string>{"budget period 16", "carried-forward opening in period 1"}));
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_F(MedicalRoadsTest, DepartmentWithTheCommonDepartmentsShareAgreesYearByYear)
{
    QStringList facilities;
    for (const auto& f : medicalCompany().data.facilities)
        if (f.departments.size() > 1) // the facilities that keep departments
            facilities << f.scode;
    KnownRules rules;
    rules.carriedForward = true;
    // Only the normal layout reads a department of a facility with allocation.
    expectSameAllocatedYears(load(), facilities, {0}, rules);
    // Under allocation the common department keeps only its own share on both roads.
    EXPECT_EQ(rules.seen, (std::set<std::string>{"budget period 16"}));
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

} // namespace
