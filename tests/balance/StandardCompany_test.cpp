// The standard engine on the standard company: the settlement trial balance and its total lines
// against figures recomputed from the journal lines, data starting within the year, the layouts
// and scopes of the loader, the single-account balance, and database errors.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <set>

#include "CompanyFixture.h"
#include "schema/SchemaApplier.h"

using namespace balancetest;
using demodata::CompanyData;
using demodata::Key;

namespace {

// The key of a row, wherever the sort put it.
QString keyOfRow(const std::vector<TQSORT>& keys, Integer row)
{
    // Sorting moves the keys and leaves the rows where they are, so a row's key is found by its
    // Rec and not by its own index.
    for (const TQSORT& k : keys)
        if (k.Rec == row)
            return k.Key;
    // A row without a key gives a text that no test expects, so the comparison fails with a
    // readable message.
    return QStringLiteral("(none)");
}

// Expected caption of a result line. The callers pass the StLine values of the line table, so
// those must match the numbers used as map keys here; at() throws for another number.
const QString profitCaption(Integer row, bool loss)
{
    static const std::map<Integer, std::pair<const char*, const char*>> names{
        {36, {"売上総利益", "売上総損失"}}, {38, {"営業利益", "営業損失"}}, {41, {"経常利益", "経常損失"}},
        {44, {"税引前当期純利益", "税引前当期純損失"}}, {45, {"当期純利益", "当期純損失"}}};
    const auto& n = names.at(row);
    return QString::fromUtf8(loss ? n.second : n.first);
}

// The year's result: revenue less expenses of every income-statement line.
qint64 netIncome(const CompanyData& d, const QMap<Key, qint64>& openings, const Movements& m)
{
    // Balances come as positive amounts on their own side. Revenue is therefore added and
    // debit-side expense lines are subtracted: revenue 500 and expenses 300 give 200, and a loss
    // comes out negative.
    qint64 result = 0;
    for (const demodata::StatementLine& l : d.ksLines) {
        // Group codes are compared as text, which orders them like numbers as long as they have
        // the same length. Codes below 4000 belong to the balance sheet.
        if (l.kgroup < QLatin1String("4000"))
            continue;
        const qint64 b = lineBalance(d, l.rec, openings, m);
        result += lineIsDebitSide(d, l.rec) ? -b : b;
    }
    return result;
}

// First row after the fixed lines with this group code. The search starts at StLineFixedRows
// because a fixed line can carry a code too. Without a match it returns -1, which the caller's
// at() turns into an exception after the cast to an unsigned index.
Integer lineOfGroup(const Arrays& A, const char* group)
{
    for (Integer r = StLineFixedRows; r <= A.max(); ++r)
        if (A.rows[std::size_t(r)].KAMOKU.GROUPM2 == QLatin1String(group))
            return r;
    return -1;
}

class StandardCompanyTest : public CompanyTest {};

// Each tax mode loads the rows, computes the totals and then compares them with sums made from the
// journals alone, so the expected figures share no code path with the engine's loader.
TEST_F(StandardCompanyTest, SettlementYearAgreesWithTheJournalsInBothTaxModes)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    connect(company);
    const TStatementLineTable& t = StatementLineTable;
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        SysDef.KingakuPlus = tax; // captions with the suffix in one of the runs
        // Fresh arrays for each tax mode, so amounts left by the first run cannot make the second
        // one pass.
        Arrays A;
        LoadKessanTrialBalance(A.rows, A.max(), A.keys, A.max(), 1, tax, 0, 0);
        // The WNUM amounts and the profit captions checked below are read after this step; loading
        // comes first because the totals are built from the loaded rows.
        CalcTotalLines(A.rows, A.max(), 0, 7, 1, 16, 0);

        // Keys in order; every settlement line one account row with its key of group and number.
        for (Integer i = 1; i <= A.max(); ++i)
            ASSERT_LE(A.keys[std::size_t(i - 1)].Key, A.keys[std::size_t(i)].Key);
        // insert() reports a Rec that occurs twice, and rows.at() throws on one outside the array,
        // so the sort must have kept each key tied to its own row.
        std::set<Integer> seen;
        for (const TQSORT& k : A.keys) {
            EXPECT_TRUE(seen.insert(k.Rec).second);
            const TBALANCE& row = A.rows.at(std::size_t(k.Rec));
            // Fixed lines and unused rows are left out, as their keys follow other rules. For a
            // settlement line, group 1110 with WSUBREC 3 must give the key 111003.
            if (k.Rec >= StLineFixedRows && !row.KAMOKU.GROUPM1.isEmpty()) {
                EXPECT_EQ(k.Key, row.KAMOKU.GROUPM1 + QStringLiteral("%1").arg(row.WSUBREC, 2, 10, QLatin1Char('0')));
            }
        }
        const auto lines = A.byLine();
        // The equal count rules out additional rows, and lines.at() below throws for a missing
        // one; together they show that the rows and the company's settlement lines match.
        ASSERT_EQ(lines.size(), std::size_t(d.ksLines.size()));

        // Closing amounts of the lines from the journals; retained earnings take the year's result.
        const Movements m = journalMovements(d, d.journals, tax);
        // The journals hold no entry that moves the result into retained earnings, so it is
        // computed separately and added to that one line. With a balance of 1000 and a result of
        // 200 the expected closing is 1200.
        const qint64 income = netIncome(d, d.yearOpening, m);
        for (const demodata::StatementLine& l : d.ksLines) {
            const TBALANCE& row = *lines.at(l.rec);
            qint64 expected = lineBalance(d, l.rec, d.yearOpening, m);
            if (l.kgroup == GrpCode3340)
                expected += income;
            EXPECT_EQ(row.WNUM4, yen(expected)) << l.name.toStdString();
        }
        EXPECT_EQ(A.line(t.StLine45).WNUM4, yen(income));
        // With a result of zero, the retained earnings line would match even if the engine had not
        // added the result.
        EXPECT_NE(income, 0);

        // The balance sheet balances.
        EXPECT_EQ(A.line(t.StLine27).WNUM4, A.line(t.StLine11).WNUM4);
        // The opening side has to balance as well as the closing side. The check after it rules
        // out that both totals agree merely because they are zero.
        EXPECT_EQ(A.line(t.StLine27).WNUM1, A.line(t.StLine11).WNUM1);
        EXPECT_NE(A.line(t.StLine11).WNUM4, Currency());

        // Profit captions by sign, from the company's layout table.
        for (Word row : {t.StLine36, t.StLine38, t.StLine41, t.StLine44, t.StLine45}) {
            // The caption is derived from the computed amount, and zero counts as a profit. The
            // suffix is expected for tax mode 1 because SysDef.KingakuPlus was set from the same
            // loop variable.
            const bool loss = A.line(row).WNUM4 < Currency();
            EXPECT_EQ(A.line(row).KAMOKU.KNAME,
                      profitCaption(row, loss) + (tax == 1 ? QStringLiteral("金額") : QString()));
        }
        // The settlement captions of the layout.
        EXPECT_EQ(A.line(t.StLine05).KAMOKU.KNAME, QStringLiteral("【流動資産】"));
        EXPECT_EQ(A.line(t.StLine06).KAMOKU.KNAME, QStringLiteral("（有形固定資産）"));
        EXPECT_EQ(A.line(t.StLine21).KAMOKU.KNAME, QStringLiteral("その他利益剰余金"));
    }
    EXPECT_TRUE(messages_->texts.isEmpty()) << messages_->texts.join('\n').toStdString();
}

TEST_F(StandardCompanyTest, PreviousYearOfScope30AgreesWithThePreviousJournals)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    connect(company);
    const int tax = 1;
    Arrays A;
    LoadKessanTrialBalance(A.rows, A.max(), A.keys, A.max(), 3, tax, 0, 0);
    CalcTotalLines(A.rows, A.max(), 0, 7, 1, 16, 0);
    const Movements previous = journalMovements(d, d.previousJournals, tax);
    const auto lines = A.byLine();
    for (const demodata::StatementLine& l : d.ksLines) {
        const TBALANCE& row = *lines.at(l.rec);
        // The previous year has its own opening and its own journals; nothing of the current year
        // enters the expected figure.
        const qint64 closing = lineBalance(d, l.rec, d.previousOpening, previous);
        EXPECT_EQ(row.TZANDAKA[0], yen(closing)) << l.name.toStdString();
        // The previous year's balances lie in slots up to 0, so period p stands in slot p - 16:
        // period 4 in slot -12 and period 16 in slot 0.
        EXPECT_EQ(row.TZANDAKA[-12], yen(lineBalance(d, l.rec, d.previousOpening, previous, 4)));
        if (l.kgroup == GrpCode3340) // the balancing row
            continue;
        // Balance-sheet lines carry their closing balance in ZENKI, income-statement lines just
        // the movement. The empty movements passed below yield the bare opening: closing 350 less
        // opening 100 gives 250.
        if (l.kgroup < QLatin1String("4000"))
            EXPECT_EQ(row.ZENKI, yen(closing));
        else // the previous year's movements of the range
            EXPECT_EQ(row.ZENKI, yen(closing - lineBalance(d, l.rec, d.previousOpening, {})));
    }
}

// The books start within the year here, so the year's figures come from two sources:
// journalsBeforeStart for the earlier periods and the ordinary journals for the rest. The test
// checks where each source shows up in a row.
TEST_F(StandardCompanyTest, DataStartingInMonth4TakeTheEarlierPeriodsFigures)
{
    const CompanyDatabase& company = standardCompany(4);
    const CompanyData& d = company.data;
    // Without earlier journals the figures before the start would equal the year's opening and the
    // comparisons would prove little.
    ASSERT_FALSE(d.journalsBeforeStart.isEmpty());
    connect(company);
    const TStatementLineTable& t = StatementLineTable;
    for (int tax : {0, 1}) {
        SCOPED_TRACE(tax);
        Arrays A;
        LoadKessanTrialBalance(A.rows, A.max(), A.keys, A.max(), 1, tax, 0, 0);
        CalcTotalLines(A.rows, A.max(), 0, 7, 1, 16, 0);

        const Movements before = journalMovements(d, d.journalsBeforeStart, tax);
        // Starts as the movements from the books and then takes in the earlier ones, period by
        // period. Indexing with the key creates an entry where an account moved only before the
        // start, so such accounts are not lost.
        Movements all = journalMovements(d, d.journals, tax);
        for (auto it = before.begin(); it != before.end(); ++it)
            for (int p = 1; p <= 16; ++p) {
                all[it.key()][std::size_t(p)].first += it.value()[std::size_t(p)].first;
                all[it.key()][std::size_t(p)].second += it.value()[std::size_t(p)].second;
            }
        const auto lines = A.byLine();
        // Expected opening of total assets, summed by hand. Asset lines on the credit side reduce
        // it: 1000 on the debit side and 200 on the credit side give 800.
        qint64 assetsAtYearStart = 0;
        for (const demodata::StatementLine& l : d.ksLines) {
            const TBALANCE& row = *lines.at(l.rec);
            const std::string name = l.name.toStdString();
            const qint64 yearOpening = lineBalance(d, l.rec, d.yearOpening, {});
            // The periods before the start of the books run from the year's opening.
            EXPECT_EQ(row.KKousei, yen(yearOpening)) << name;
            // The last argument stops the sum after period 1, so slot 1 has to hold the year's
            // opening plus the first period's movements and nothing later.
            EXPECT_EQ(row.TZANDAKA[1], yen(lineBalance(d, l.rec, d.yearOpening, before, 1))) << name;
            // KAISIZAN is the balance at which the books start, so the periods rebuilt from the
            // year's opening must arrive at that same amount in slot 4.
            EXPECT_EQ(row.TZANDAKA[4], row.KAISIZAN) << name;
            EXPECT_EQ(row.KAISIZAN, yen(lineBalance(d, l.rec, d.yearOpening, before))) << name;
            // Income-statement lines and retained earnings open and close by other rules; they are
            // checked after the loop, through the result line and the retained row.
            if (l.kgroup >= QLatin1String("4000") || l.kgroup == GrpCode3340)
                continue;
            // Balance-sheet rows open with the year's opening and close with the whole year.
            EXPECT_EQ(row.WNUM1, yen(yearOpening)) << name;
            EXPECT_EQ(row.WNUM4, yen(lineBalance(d, l.rec, d.yearOpening, all))) << name;
            if (l.kgroup < QLatin1String("2000"))
                assetsAtYearStart += lineIsDebitSide(d, l.rec) ? yearOpening : -yearOpening;
        }
        const TBALANCE& retained = A.rows.at(std::size_t(lineOfGroup(A, "3340")));
        EXPECT_EQ(A.line(t.StLine11).WNUM1, yen(assetsAtYearStart));
        // 130 is the number of the retained earnings line in the company data. It must stay the
        // line that the lookup by group 3340 finds, or two different lines are compared.
        EXPECT_EQ(retained.WNUM1, yen(lineBalance(d, 130, d.yearOpening, {})));
        EXPECT_EQ(A.line(t.StLine27).WNUM1, Currency());
        // The result line's movement must equal the change in retained earnings: an opening of
        // 1000 and a closing of 1300 mean 300.
        EXPECT_EQ(A.line(t.StLine45).WNUM3, retained.WNUM4 - retained.WNUM1);
        EXPECT_EQ(A.line(t.StLine45).WNUM4, yen(netIncome(d, d.yearOpening, all)));
        EXPECT_EQ(A.line(t.StLine27).WNUM4, A.line(t.StLine11).WNUM4);
        // GrpCode3340Movements lives outside the arrays and is shared between loads, so an amount
        // left in it could reach a later run.
        for (int p = 0; p <= 16; ++p)
            EXPECT_EQ(GrpCode3340Movements[std::size_t(p)], Currency());
    }
}

TEST_F(StandardCompanyTest, LayoutsAndScopesReadTheirProcedures)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    connect(company);
    const Movements m = journalMovements(d, d.journals, 0);
    // Balance of an account over the whole year, with an empty branch or department code matching
    // all of them. Openings are stored on the account's own side, so credit accounts are negated
    // first and the sum is turned back at the end: opening 500, debits 100 and credits 300 give
    // -700, returned as 700. The user code must exist in the company data.
    auto accountBalance = [&](const QString& usercode, const QString& scode, const QString& bcode) {
        const demodata::Account* a = d.accountByUserCode(usercode);
        qint64 dr = 0;
        for (auto it = d.yearOpening.begin(); it != d.yearOpening.end(); ++it)
            if (it.key().kcode == a->kcode && (scode.isEmpty() || it.key().scode == scode) &&
                (bcode.isEmpty() || it.key().bcode == bcode))
                dr += a->debitSide() ? it.value() : -it.value();
        for (auto it = m.begin(); it != m.end(); ++it)
            if (it.key().kcode == a->kcode && (scode.isEmpty() || it.key().scode == scode) &&
                (bcode.isEmpty() || it.key().bcode == bcode))
                for (int p = 1; p <= 16; ++p)
                    dr += it.value()[std::size_t(p)].first - it.value()[std::size_t(p)].second;
        return yen(a->debitSide() ? dr : -dr);
    };
    // The pointer refers into the array passed in, so it is valid only while that array lives and
    // keeps its size. An account without a row gives nullptr.
    auto rowOf = [](const Arrays& A, const QString& kcode) -> const TBALANCE* {
        for (Integer r = StLineFixedRows; r <= A.max(); ++r)
            if (A.rows[std::size_t(r)].KAMOKU.KCODE == kcode)
                return &A.rows[std::size_t(r)];
        return nullptr;
    };
    const demodata::Account* deposits = d.accountByUserCode("113");
    const demodata::Account* sales = d.accountByUserCode("411");

    // Normal layout: accounts with their sub-accounts, keyed by group and user code.
    Arrays normal;
    // After the branch and department codes and one further number come the scope and then the
    // layout. The calls in this test use scope 0 for the whole company, 2 for a branch, 3 for a
    // department of a branch and 4 for a department group.
    LoadStandardTrialBalance(normal.rows, normal.max(), normal.keys, normal.max(), "", "", 0, 0, 0, 2, 0, 0);
    CalcTotalLines(normal.rows, normal.max(), 0, 0, 1, 16, 0);
    const TBALANCE* dep = rowOf(normal, deposits->kcode);
    ASSERT_NE(dep, nullptr);
    EXPECT_EQ(dep->WNUM4, accountBalance("113", "", ""));
    // At least two sub-accounts are needed for the sum below to test the breakdown and not just
    // repeat a single amount.
    EXPECT_GE(dep->HOJONUM, 2);
    Currency subs;
    for (Integer j = 0; j < dep->HOJONUM; ++j)
        subs += dep->HOJOUTIWAKE[std::size_t(j)].WNUM4;
    EXPECT_EQ(subs, dep->WNUM4);
    // The pointer difference gives the row number, which is what Rec holds. The key is the group
    // 1110 followed by the user code 113 padded to four characters.
    EXPECT_EQ(keyOfRow(normal.keys, Integer(dep - normal.rows.data())), QStringLiteral("1110113 "));
    EXPECT_EQ(keyOfRow(normal.keys, StatementLineTable.StLine30), QStringLiteral("5882"));

    // A4 and A3: rows of the layout's lines, the personnel expenses gathered into one A4 line.
    for (Integer layout : {1, 2}) {
        Arrays A;
        LoadStandardTrialBalance(A.rows, A.max(), A.keys, A.max(), "", "", 0, 0, layout, 2, 0, 0);
        const auto lines = A.byLine();
        const auto& defs = layout == 1 ? d.a4Lines : d.a3Lines;
        // An equal count plus one match for each defined line means the layout has neither missing
        // nor surplus rows.
        EXPECT_EQ(lines.size(), std::size_t(defs.size())) << layout;
        for (const demodata::StatementLine& l : defs)
            EXPECT_EQ(lines.count(l.rec), 1u) << layout << " line " << l.rec;
        if (layout == 1) {
            EXPECT_EQ(lines.at(240)->KAMOKU.KNAME, QStringLiteral("人件費"));
        }
    }

    // A branch, a department of a branch and a department group (departments 10 and 20).
    Arrays branch;
    LoadStandardTrialBalance(branch.rows, branch.max(), branch.keys, branch.max(), "02", "", 0, 2, 0, 2, 0, 0);
    CalcTotalLines(branch.rows, branch.max(), 0, 0, 1, 16, 0);
    EXPECT_EQ(rowOf(branch, deposits->kcode)->WNUM4, accountBalance("113", "02", ""));
    // Collects the sales of departments 10 and 20 from the journals while each is tested alone.
    // The group B1 consists of these two, so its single load must give their sum.
    Currency groupExpected;
    for (const char* dept : {"10", "20"}) {
        Arrays A;
        LoadStandardTrialBalance(A.rows, A.max(), A.keys, A.max(), "01", dept, 0, 3, 0, 2, 0, 0);
        CalcTotalLines(A.rows, A.max(), 0, 0, 1, 16, 0);
        EXPECT_EQ(rowOf(A, sales->kcode)->WNUM4, accountBalance("411", "01", dept)) << dept;
        groupExpected += accountBalance("411", "01", dept);
        // A department's statement shows no balance sheet (the company keeps departments).
        EXPECT_EQ(keyOfRow(A.keys, StatementLineTable.StLine11), HiddenRowKey);
    }
    Arrays group;
    LoadStandardTrialBalance(group.rows, group.max(), group.keys, group.max(), "01", "B1", 0, 4, 0, 2, 0, 0);
    CalcTotalLines(group.rows, group.max(), 0, 0, 1, 16, 0);
    EXPECT_EQ(rowOf(group, sales->kcode)->WNUM4, groupExpected);
}

TEST_F(StandardCompanyTest, LayoutsAndScopesWithoutAReadingStayInsideTheKeys)
{
    connect(standardCompany(1));
    // Pairs of scope and layout for which no account rows are read. Scope 4 with layout 0 is a
    // valid combination, but the department group EMPTY passed below brings no rows.
    const struct { Integer scope, layout; } cases[] = {{0, 3}, {10, 3}, {5, 0}, {7, 1}, {12, 2}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scope << "/" << c.layout);
        // Arrays of exactly the fixed rows: nothing may be written or sorted beyond them.
        std::vector<TBALANCE> rows(static_cast<std::size_t>(StLineFixedRows));
        std::vector<TQSORT> keys(rows.size());
        // The upper bounds are the last valid index, one less than the size; passing the size
        // itself would allow access past the end.
        LoadStandardTrialBalance(rows, StLineFixedRows - 1, keys, StLineFixedRows - 1, "", "EMPTY",
                                 0, c.scope, c.layout, 1, 0, 0);
        // The settlement caption depends on scope 10, not on the layout: 0/3 has the same layout
        // as 10/3 and still shows the ordinary caption.
        EXPECT_EQ(rows[5].KAMOKU.KNAME, c.scope == 10 ? QStringLiteral("【流動資産】")
                                                      : QStringLiteral("流動資産合計"));
        // No settlement keys without the settlement layout; a department scope hides the balance
        // sheet of a company that keeps departments.
        EXPECT_EQ(keyOfRow(keys, 5), c.scope == 4 ? HiddenRowKey : QStringLiteral("1390"));
    }
}

TEST_F(StandardCompanyTest, SingleAccountBalanceAgreesWithTheJournals)
{
    const CompanyDatabase& company = standardCompany(1);
    const CompanyData& d = company.data;
    connect(company);
    // Recomputes one balance from the year's opening and the journals up to the given period.
    // Period 0 skips the loop over the periods and leaves the opening alone.
    auto expected = [&](const QString& s, const QString& b, const QString& k, const QString& h, int period,
                        int tax) {
        const demodata::Account* a = d.account(k);
        // Tax mode 2 excludes the tax like mode 1 but adds no tax sums to the provisional accounts.
        const Movements m = journalMovements(d, d.journals, tax, tax == 1);
        qint64 dr = 0;
        // An empty branch, department or sub-account code places no restriction; the account
        // itself must match exactly.
        auto match = [&](const Key& key) {
            return key.kcode == k && (s.isEmpty() || key.scode == s) && (b.isEmpty() || key.bcode == b) &&
                   (h.isEmpty() || key.hcode == h);
        };
        for (auto it = d.yearOpening.begin(); it != d.yearOpening.end(); ++it)
            if (match(it.key()))
                dr += a->debitSide() ? it.value() : -it.value();
        for (auto it = m.begin(); it != m.end(); ++it)
            if (match(it.key()))
                for (int p = 1; p <= period; ++p)
                    dr += it.value()[std::size_t(p)].first - it.value()[std::size_t(p)].second;
        return yen(a->debitSide() ? dr : -dr);
    };
    // The balance functions take the account's KCODE, not the user code, so the codes are
    // translated first.
    const QString deposits = d.accountByUserCode("113")->kcode;
    const QString travel = d.accountByUserCode("614")->kcode;
    const QString sales = d.accountByUserCode("411")->kcode;
    const struct { const char* s; const char* b; QString k; const char* h; int period, tax; } cases[] = {
        {"", "", deposits, "", 16, 0},          // an account
        {"", "", deposits, "", 0, 0},           // its opening
        {"", "", deposits, "0002", 7, 0},       // a sub-account to period 7
        {"", "10", sales, "", 16, 0},           // a department
        {"02", "", sales, "", 16, 1},           // a branch
        {"01", "10", travel, "0001", 16, 1},    // branch, department and sub-account
        {"", "", d.provisionalTaxPaid, "", 16, 1},      // tax-excluded: the purchase tax
        {"01", "", d.provisionalTaxReceived, "", 12, 1}, // ... and the sales tax of a branch
        {"", "10", d.provisionalTaxPaid, "", 16, 1},
        {"02", "10", d.provisionalTaxReceived, "", 16, 1},
        {"", "", d.provisionalTaxPaid, "", 16, 0},      // tax-included: its own journals only
        {"", "", d.provisionalTaxReceived, "", 16, 2},  // tax mode 2 adds no tax sums
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s << "/" << c.b << "/" << c.k.toStdString() << "/" << c.h
                                        << " p" << c.period << " tax " << c.tax);
        const Currency want = expected(c.s, c.b, c.k, c.h, c.period, c.tax);
        EXPECT_EQ(fnGetKamokuZandaka(QString::fromLatin1(c.s), QString::fromLatin1(c.b), c.k,
                                     QString::fromLatin1(c.h), c.period, c.tax),
                  want);
    }
    // An unknown account and a blank code are answered with zero and no exception. This differs
    // from a balance that cannot be read, which raises EBalanceError.
    EXPECT_EQ(fnGetKamokuZandaka("", "", "NOSUCH", "", 16, 0), Currency());
    EXPECT_EQ(fnGetKamokuZandaka("01", "", "  ", "", 16, 0), Currency());
    TBALANCE row;
    // This variant returns the same balance and also fills the row passed in, whose account data
    // are compared with the database below.
    EXPECT_EQ(fnGetKamokuZan(row, "", "", deposits, "", 16, 0), expected("", "", deposits, "", 16, 0));
    EXPECT_EQ(row.KAMOKU.KNAME, QStringLiteral("普通預金"));
    EXPECT_EQ(row.KAMOKU.DAC, 1);
    {
        // The row takes every column of the account master that it keeps.
        platform::ibx::TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(QStringLiteral("SELECT * FROM KAMOKUMST WHERE KCODE=:KCODE"));
        q.ParamByName(QStringLiteral("KCODE")).setString(deposits);
        q.ExecQuery();
        const TKMKREC& k = row.KAMOKU;
        // Guards the comparisons that follow: a record number of zero would suggest that the row
        // still holds its initial values.
        EXPECT_NE(k.REC, 0);
        const std::pair<const char*, Integer> numbers[] = {
            {"REC", k.REC},         {"USE", k.USE},         {"BLDAC", k.BLDAC},         {"DELFLG", k.DELFLG},
            {"TAX_LCODE", k.TAX_LCODE}, {"TAX_RCODE", k.TAX_RCODE}, {"TAX_NUM", k.TAX_NUM},
            {"FUN_LCODE", k.FUN_LCODE}, {"FUN_RCODE", k.FUN_RCODE}, {"EXT1_KS", k.EXT1_KS},
            {"EXT1_A4", k.EXT1_A4}, {"EXT1_A3", k.EXT1_A3}, {"USEDEF", k.USEDEF}, {"ZEIRITUKBN", k.ZEIRITUKBN}};
        for (const auto& [name, value] : numbers)
            EXPECT_EQ(value, q.FieldByName(QLatin1String(name)).AsInteger()) << name;
        EXPECT_EQ(k.KKANA, q.FieldByName(QStringLiteral("KKANA")).AsString());
        // The row keeps this text without padding, so the column value is trimmed before the
        // comparison.
        EXPECT_EQ(k.HOJOSW, q.FieldByName(QStringLiteral("HOJOSW")).AsString().trimmed());
        q.Close();
        t.Commit();
    }
    // Period 20 lies beyond the sixteen periods of a year and must be refused. The following lines
    // check that no transaction stays open and that the operator sees no message.
    EXPECT_THROW(fnGetKamokuZan(row, "", "", deposits, "", 20, 0), std::out_of_range);
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
    EXPECT_TRUE(messages_->texts.isEmpty());
}

// A copy of the demo company database in the folder, changed by one statement.
CompanyDatabase alteredCopy(const testsupport::TempDir& dir, const QString& statement)
{
    // The copy keeps the expected data of the original company, and its file lies in the caller's
    // folder, so that folder must outlive the returned value. Working on a copy leaves the shared
    // database intact for other tests.
    CompanyDatabase copy{standardCompany(1).data, {}, dir.file(QStringLiteral("broken.fdb"))};
    EXPECT_TRUE(QFile::copy(standardCompany(1).path, copy.path));
    copy.name = testsupport::databaseName(copy.path);
    platform::ibx::TIBDatabase db;
    db.DatabaseName = copy.name;
    db.Params = connectionParams();
    db.Open();
    platform::ibx::TIBTransaction tr(&db);
    tr.StartTransaction();
    platform::ibx::TIBSQL q(&db, &tr);
    // The statement is sent as it stands, without a search for parameters in its text.
    q.ParamCheck = false;
    q.SetSQL(statement);
    q.ExecQuery();
    // The change has to be committed and the connection closed before the engine opens the copy,
    // so that it meets the altered procedure.
    tr.Commit();
    db.Close();
    return copy;
}

TEST_F(StandardCompanyTest, DatabaseErrorsAreReportedAndRaised)
{
    // A copy of the company database whose settlement procedure is missing.
    testsupport::TempDir dir;
    const CompanyDatabase broken = alteredCopy(dir, QStringLiteral("DROP PROCEDURE SP_SISANHYO_KESSAN"));
    connect(broken);
    Arrays A;
    // A try block instead of EXPECT_THROW, because the step name carried by the exception is
    // checked too.
    try {
        LoadKessanTrialBalance(A.rows, A.max(), A.keys, A.max(), 1, 0, 0, 0);
        FAIL() << "a failed load must not pass as complete rows";
    } catch (const EBalanceError& e) {
        EXPECT_EQ(e.Step(), QStringLiteral("試算表読込"));
    }
    // The load must end its transaction on the error path as well; one left active would hinder
    // the next load.
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    // ASSERT stops the test here if there is no message, since texts[0] would then be read from an
    // empty list.
    ASSERT_EQ(messages_->texts.size(), 1);
    EXPECT_TRUE(messages_->texts[0].contains(QStringLiteral("試算表読込")));
    EXPECT_TRUE(QFile::exists(QDir(logs_.path()).filePath(QStringLiteral("FB_ERROR.TXT"))));

    // A balance that cannot be read is no figure either.
    dm_->IBDatabaseDAT.Close();
    EXPECT_THROW(fnGetKamokuZandaka("", "", "1001", "", 16, 0), EBalanceError);
    EXPECT_FALSE(dm_->IBTransactionDAT.Active());
}

// An error the database client raises itself (here: the procedure lacks the columns the loader
// reads) has no engine code to log: the operator sees it as "試算表読込,…", and the load still
// ends as incomplete.
TEST_F(StandardCompanyTest, ClientErrorsAreShownAndRaised)
{
    testsupport::TempDir dir;
    // The replacement is a valid procedure that returns one row, so the server runs it without
    // complaint. The failure arises when the loader asks for a column other than GROUPM1.
    const CompanyDatabase broken =
        alteredCopy(dir, QStringLiteral("CREATE OR ALTER PROCEDURE SP_SISANHYO_KESSAN (TAX INTEGER, ZENTAX INTEGER) "
                                        "RETURNS (GROUPM1 VARCHAR(10)) AS BEGIN GROUPM1 = '1110'; SUSPEND; END"));
    connect(broken);
    Arrays A;
    EXPECT_THROW(LoadKessanTrialBalance(A.rows, A.max(), A.keys, A.max(), 1, 0, 0, 0), EBalanceError);
    EXPECT_FALSE(dm_->IBTransactionDATSS.Active());
    ASSERT_EQ(messages_->texts.size(), 1);
    EXPECT_TRUE(messages_->texts[0].startsWith(QStringLiteral("試算表読込"))) << messages_->texts[0].toStdString();
    // The missing log file is what separates this case from the dropped procedure, where the
    // server reports the error and FB_ERROR.TXT is written.
    EXPECT_FALSE(QFile::exists(QDir(logs_.path()).filePath(QStringLiteral("FB_ERROR.TXT"))));
}

} // namespace
