/*
 * Builds trial-balance input for the balance engine and compares the rows it loads. A test makes
 * records with accountRecord, has them loaded into the arrays and bounds that Rows::load hands
 * out, and reads the shown rows back as RowFigures by key. expectSameRows then sets two such maps
 * against each other, where a map may also hold rows summed with RowFigures::add. The engine reads
 * process-wide records, so EngineStateTest puts them in a known state before a test and back
 * afterwards.
 */
#include "BalanceTestSupport.h"

namespace balancetest {

Record accountRecord(const QString& group1, const QString& group2, const QString& kcode,
                     Integer dac, qint64 opening, const QMap<int, qint64>& debit,
                     const QMap<int, qint64>& credit, const Record& extra)
{
    Record r;
    r[QStringLiteral("GROUPM1")] = group1;
    r[QStringLiteral("GROUPM2")] = group2;
    r[QStringLiteral("USERCODE")] = kcode;
    r[QStringLiteral("KCODE")] = kcode;
    r[QStringLiteral("KNAME")] = QStringLiteral("科目") + kcode;
    // The comparison is by text, which orders four-digit codes like numbers: "3340" gives B,
    // "4000" and "5100" give P.
    r[QStringLiteral("BSPL")] = group2 < QLatin1String("4000") ? QStringLiteral("B") : QStringLiteral("P");
    r[QStringLiteral("TAISHAKU")] = dac;
    r[QStringLiteral("KAISIZAN")] = opening;
    for (int p = 1; p <= 16; ++p) {
        // Two digits, so period 3 fills KAR03 and KAS03. Periods without an amount are written as
        // 0 because FakeResult throws on a missing column.
        const QString pp = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
        r[QStringLiteral("KAR") + pp] = debit.value(p, 0);
        r[QStringLiteral("KAS") + pp] = credit.value(p, 0);
    }
    // Comes last, so an extra column replaces a value set above under the same name.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

Rows::Rows(Integer count) : rows(std::size_t(count)), keys(std::size_t(count))
{
    // The bounds passed are last indexes, not sizes: 500 rows give 499.
    ClearBalanceRows(rows, max(), keys, max());
}

TTrialBalanceLoad Rows::load(Integer scope, Integer layout, Integer kind)
{
    return TTrialBalanceLoad{rows, max(), keys, max(), scope, layout, kind};
}

// Codes, names and balances stay as they were, which is why summed rows are compared with
// ASumsOnly. operator[] starts an element this row lacks at zero, so adding 300 to it gives 300.
void RowFigures::add(const RowFigures& o)
{
    opening += o.opening;
    for (std::size_t p = 1; p <= 16; ++p) {
        debit[p] += o.debit[p];
        credit[p] += o.credit[p];
    }
    for (auto it = o.elements.begin(); it != o.elements.end(); ++it)
        elements[it.key()].add(it.value());
}

namespace {

// A template because account rows and their sub-account elements carry the same figure fields.
// Index 0 of the arrays stays zero, so a period number is its own index.
template <class R>
RowFigures figuresOf(const R& r)
{
    RowFigures f;
    f.opening = r.KAISIZAN;
    for (Integer p = 1; p <= 16; ++p) {
        f.debit[std::size_t(p)] = r.KARSUM[p];
        f.credit[std::size_t(p)] = r.KASSUM[p];
        f.balance[std::size_t(p)] = r.TZANDAKA[p];
    }
    return f;
}

} // namespace

QMap<QString, RowFigures> accountRows(const Rows& R, Integer AFirstRow)
{
    QMap<QString, RowFigures> m;
    forEachShownRow(R, AFirstRow, [&](const QString& key, const TBALANCE& r) {
        RowFigures f = figuresOf(r);
        f.kcode = r.KAMOKU.KCODE;
        f.usercode = r.KAMOKU.USERCODE;
        f.kname = r.KAMOKU.KNAME;
        f.dac = r.KAMOKU.DAC;
        EXPECT_EQ(r.HOJONUM, Integer(r.HOJOUTIWAKE.size())) << key.toStdString();
        for (const THOJOUTIWAKE& e : r.HOJOUTIWAKE) {
            RowFigures g = figuresOf(e);
            g.kname = e.HNAME;
            f.elements.insert(e.HCODE, g);
        }
        // insert would silently replace the earlier row, so a key shown twice is reported here.
        EXPECT_FALSE(m.contains(key)) << key.toStdString();
        m.insert(key, f);
    });
    return m;
}

void expectSameRows(const QMap<QString, RowFigures>& want, const QMap<QString, RowFigures>& got, bool ASumsOnly)
{
    EXPECT_EQ(got.keys(), want.keys());
    for (auto it = want.begin(); it != want.end(); ++it) {
        // The key comparison above has already reported a missing row; going on would add a
        // failure for each figure.
        if (!got.contains(it.key()))
            continue;
        const RowFigures& w = it.value();
        const RowFigures& g = got[it.key()];
        const std::string what = it.key().toStdString() + " " + w.kname.toStdString();
        if (!ASumsOnly) {
            EXPECT_EQ(g.kcode, w.kcode) << what;
            EXPECT_EQ(g.usercode, w.usercode) << what;
            EXPECT_EQ(g.kname, w.kname) << what;
            EXPECT_EQ(g.dac, w.dac) << what;
        }
        EXPECT_EQ(g.opening, w.opening) << what;
        for (std::size_t p = 1; p <= 16; ++p) {
            EXPECT_EQ(g.debit[p], w.debit[p]) << what << " debit " << p;
            EXPECT_EQ(g.credit[p], w.credit[p]) << what << " credit " << p;
            if (!ASumsOnly) {
                EXPECT_EQ(g.balance[p], w.balance[p]) << what << " balance " << p;
            }
        }
        // Walks the codes of both sides, so an element found in just one of them is compared with
        // a default one, whose amounts are zero. With ASumsOnly an element of zeros therefore
        // equals a missing one.
        QStringList codes = w.elements.keys() + g.elements.keys();
        codes.removeDuplicates();
        for (const QString& h : codes) {
            const std::string element = what + " element " + h.toStdString();
            const RowFigures we = w.elements.value(h), ge = g.elements.value(h);
            if (!ASumsOnly) {
                EXPECT_EQ(g.elements.contains(h), w.elements.contains(h)) << element;
                EXPECT_EQ(ge.kname, we.kname) << element;
            }
            EXPECT_EQ(ge.opening, we.opening) << element;
            for (std::size_t p = 1; p <= 16; ++p) {
                EXPECT_EQ(ge.debit[p], we.debit[p]) << element << " debit " << p;
                EXPECT_EQ(ge.credit[p], we.credit[p]) << element << " credit " << p;
            }
        }
    }
}

TCalcSisanhyoSettingRec computedSetting(const QString& scode, Integer sgroup, const QString& bcode,
                                        Integer bgroup, Integer tax, Integer haibun, Integer balanceType,
                                        Integer layout)
{
    TCalcSisanhyoSettingRec s;
    s.SCODE = scode;
    s.SGROUP = sgroup;
    s.BCODE = bcode;
    s.BGROUP = bgroup;
    s.BalanceType = balanceType;
    s.ZeiKbn = tax;
    s.BumonHaifu = haibun;
    s.LayoutKbn = layout;
    s.ZenkiZeiAtukai = -1;
    return s;
}

// Each commit makes a statement's effect visible to the next one, as a table must be committed
// before rows go into it. If a statement throws, those before it stay committed.
void execEach(platform::ibx::TIBDatabase& db, const QStringList& statements)
{
    for (const QString& sql : statements) {
        platform::ibx::TIBTransaction t(&db);
        t.StartTransaction();
        platform::ibx::TIBSQL q(&db, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }
}

void EngineStateTest::SetUp()
{
    savedAccInf_ = AccInf;
    savedSysDef_ = SysDef;
    savedLines_ = StatementLineTable;
    AccInf = TACCINF{};
    AccInf.DATATYPE = 1;
    AccInf.KAISINO = 1;
    SysDef.KingakuPlus = 0;
    SysDef.KessansyoTegataSosai = 0;
    // Runs after the SysDef switches are set, so the line table is built under the same settings
    // for each test.
    InitStatementLines(0);
}

void EngineStateTest::TearDown()
{
    AccInf = savedAccInf_;
    SysDef = savedSysDef_;
    StatementLineTable = savedLines_;
    // This table is emptied rather than restored, so movements from one test do not reach the
    // next.
    GrpCode3340Movements.fill(Currency());
}

} // namespace balancetest
