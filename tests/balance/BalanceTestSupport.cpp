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
    r[QStringLiteral("BSPL")] = group2 < QLatin1String("4000") ? QStringLiteral("B") : QStringLiteral("P");
    r[QStringLiteral("TAISHAKU")] = dac;
    r[QStringLiteral("KAISIZAN")] = opening;
    for (int p = 1; p <= 16; ++p) {
        const QString pp = QStringLiteral("%1").arg(p, 2, 10, QLatin1Char('0'));
        r[QStringLiteral("KAR") + pp] = debit.value(p, 0);
        r[QStringLiteral("KAS") + pp] = credit.value(p, 0);
    }
    for (auto it = extra.begin(); it != extra.end(); ++it)
        r[it.key()] = it.value();
    return r;
}

Rows::Rows(Integer count) : rows(std::size_t(count)), keys(std::size_t(count))
{
    ClearBalanceRows(rows, max(), keys, max());
}

TTrialBalanceLoad Rows::load(Integer scope, Integer layout, Integer kind)
{
    return TTrialBalanceLoad{rows, max(), keys, max(), scope, layout, kind};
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
    InitStatementLines(0);
}

void EngineStateTest::TearDown()
{
    AccInf = savedAccInf_;
    SysDef = savedSysDef_;
    StatementLineTable = savedLines_;
    GrpCode3340Movements.fill(Currency());
}

} // namespace balancetest
