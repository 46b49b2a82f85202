#pragma once
// Helpers shared by the files of the medical trial-balance unit; not for other units.
#include <QString>

#include <memory>

#include "balance/uAccSisanhyou.h"
#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

namespace qmdetail {

// A query on the company database (on the snapshot transaction when ASnapshot); AWho names the
// caller in the error raised when there is no database.
std::unique_ptr<platform::ibx::TIBQuery> companyQuery(bool ASnapshot, const char* AWho);
// Prepares the query when it is not prepared yet, then opens it.
void openQuery(platform::ibx::TIBQuery& AQuery);
// Rolls back when active; an error of the rollback itself is dropped, the caller reports its own.
void rollbackQuietly(platform::ibx::TIBTransaction& ATransaction);
// Binds a parameter only when the statement names it.
void bindIfPresent(platform::ibx::TIBQuery& AQuery, const char* AName, const QString& AValue);
void bindIfPresent(platform::ibx::TIBQuery& AQuery, const char* AName, Integer AValue);

// A result column of a period: the prefix and the number in at least two digits ("KAR01", "YOSAN215").
QString periodField(const char* APrefix, Integer APeriod);

// The settings of scope 6 (computed by the engine) for the whole corporation or a department.
TCalcSisanhyoSettingRec computedScopeSettings(const QString& ABCODE, Integer AZeiKbn, Integer ABumonHaifu,
                                              Integer ALayoutKbn, Integer AYousikiKbn,
                                              Integer AZenkiZeiAtukai);

// A procedure's result read through an open query.
class TQmQueryResult final : public TTrialBalanceResult {
public:
    explicit TQmQueryResult(platform::ibx::TIBQuery& q) : q_(q) {}
    void Open() override { openQuery(q_); }
    bool Eof() const override { return q_.Eof(); }
    void Next() override { q_.Next(); }
    QString Text(const QString& f) const override { return q_.FieldByName(f).AsString(); }
    Integer Int(const QString& f) const override { return q_.FieldByName(f).AsInteger(); }
    Currency Amount(const QString& f) const override
    {
        return Currency::fromRaw(q_.FieldByName(f).AsCurrency());
    }
    void Close() override { q_.Close(); }

private:
    platform::ibx::TIBQuery& q_;
};

} // namespace qmdetail
