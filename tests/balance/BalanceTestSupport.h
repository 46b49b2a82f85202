#pragma once
// Shared helpers of the balance engine tests: in-memory trial-balance results, row arrays and a
// fixture that restores the process-wide records the engine reads.
#include <gtest/gtest.h>

#include <QMap>
#include <QString>
#include <QVariant>

#include <array>
#include <ostream>
#include <vector>

#include "balance/uAccSisanhyou.h"
#include "balance/uAccZanCmp1.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

// Readable failure messages for texts and amounts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }

namespace balancetest {

inline Currency yen(qint64 v) { return Currency(v); }

// One record of a fake result: column name -> value (text, integer or amount in whole yen).
using Record = QMap<QString, QVariant>;

// A trial-balance result held in memory; a missing column fails as the database would.
class FakeResult final : public TTrialBalanceResult {
public:
    explicit FakeResult(std::vector<Record> records) : records_(std::move(records)) {}
    void Open() override { pos_ = 0; opened_ = true; }
    bool Eof() const override { return pos_ >= records_.size(); }
    void Next() override { if (pos_ < records_.size()) ++pos_; }
    QString Text(const QString& f) const override { return value(f).toString(); }
    Integer Int(const QString& f) const override { return value(f).toInt(); }
    Currency Amount(const QString& f) const override
    {
        const QVariant v = value(f);
        return v.isNull() ? Currency() : Currency::fromString(v.toString());
    }
    void Close() override { closed_ = true; }
    bool closed() const { return closed_; }

private:
    QVariant value(const QString& f) const
    {
        if (Eof())
            throw platform::ibx::EIBError(0, 0, QStringLiteral("no current record"));
        const Record& r = records_[pos_];
        if (!r.contains(f))
            throw platform::ibx::EIBError(0, 0, QStringLiteral("Field '%1' not found").arg(f));
        return r.value(f);
    }
    std::vector<Record> records_;
    std::size_t pos_ = 0;
    bool opened_ = false;
    bool closed_ = false;
};

// An account record of a trial-balance procedure: every period 0 unless given, plus extra
// columns. KARnn/KASnn come from the maps (period -> amount).
Record accountRecord(const QString& group1, const QString& group2, const QString& kcode,
                     Integer dac, qint64 opening, const QMap<int, qint64>& debit = {},
                     const QMap<int, qint64>& credit = {}, const Record& extra = {});

// Rows and keys sized like the export's arrays, cleared.
struct Rows {
    explicit Rows(Integer count = 500);
    std::vector<TBALANCE> rows;
    std::vector<TQSORT> keys;
    Integer max() const { return Integer(rows.size()) - 1; }
    TTrialBalanceLoad load(Integer scope, Integer layout, Integer kind);
    TBALANCE& operator[](Integer i) { return rows.at(std::size_t(i)); }
};

// What a loaded account row shows, to compare two roads to the same rows.
struct RowFigures {
    QString kcode, usercode, kname;
    Integer dac = 0;
    Currency opening;
    std::array<Currency, 17> debit{}, credit{}, balance{}; // periods 1..16
    QMap<QString, RowFigures> elements;                   // by sub-account code
    void add(const RowFigures& o);
};
// Calls AVisit(key, row) for the rows from AFirstRow on that a load shows, in key order.
template <class F>
void forEachShownRow(const Rows& R, Integer AFirstRow, F&& AVisit)
{
    for (const TQSORT& k : R.keys)
        if (k.Rec >= AFirstRow && k.Key != HiddenRowKey)
            AVisit(k.Key, R.rows[std::size_t(k.Rec)]);
}
// The account rows (from AFirstRow on) of a load by their key, hidden rows left out.
QMap<QString, RowFigures> accountRows(const Rows& R, Integer AFirstRow = StLineFixedRows);
// Expects the same keys and figures; with ASumsOnly the balances, codes, names and sides are left
// aside (rows added up from several loads) and a missing element counts as nothing.
void expectSameRows(const QMap<QString, RowFigures>& want, const QMap<QString, RowFigures>& got,
                    bool ASumsOnly = false);

// Settings of the journal-summary modes: a facility and a department code with their group flags
// (0: the code names a group), the tax mode, the department allocation, the scope and the layout;
// no previous-year tax treatment.
TCalcSisanhyoSettingRec computedSetting(const QString& scode, Integer sgroup, const QString& bcode,
                                        Integer bgroup, Integer tax = 0, Integer haibun = 0,
                                        Integer balanceType = 6, Integer layout = 0);

// Runs each statement on the database in a transaction of its own.
void execEach(platform::ibx::TIBDatabase& ADatabase, const QStringList& AStatements);

// Records the message boxes shown while it lives and answers each with its default button.
class MessageRecorder final : public IMessageService {
public:
    MessageRecorder() : previous_(SetMessageService(this)) {}
    ~MessageRecorder() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override
    {
        texts << MessageText(rec);
        return MsgDlgButtonResult(DefaultButton(rec));
    }
    Integer showMessageBox(TMessageInfoRec& rec) override
    {
        texts << rec.MainCaption + QLatin1Char('\r') + rec.MessageCaption.join(QLatin1Char('\r'));
        return mrOk;
    }
    QStringList texts;

private:
    IMessageService* previous_;
};

// Saves and restores AccInf, SysDef, the statement line table and the 3340 movement table.
class EngineStateTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

private:
    TACCINF savedAccInf_;
    TSystemDef savedSysDef_;
    TStatementLineTable savedLines_;
};

} // namespace balancetest
