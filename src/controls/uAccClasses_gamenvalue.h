#pragma once
// Saved screen values: the text a dialog keeps of its user's last entries, stored per operator and
// record key in STYLECOLOR of the definition database. Qt Core only.
#include <QString>

#include <memory>

#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

class TGamenKeyValue {
public:
    TGamenKeyValue();
    ~TGamenKeyValue();
    TGamenKeyValue(const TGamenKeyValue&) = delete;
    TGamenKeyValue& operator=(const TGamenKeyValue&) = delete;

    // The saved text for the identifier; empty when there is none, for operator 0 or for an empty
    // identifier.
    QString ValueFukugen(const QString& ARecordID);
    // Saves the text (trimmed, at most 1024 characters) for the identifier.
    void ValueHozon(const QString& ARecordID, const QString& AValue);
    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction);
    void Clear() { FItemString.clear(); }
    // Deletes the running operator's screen-value rows (keys beginning "020-"); report colours and
    // other operators' rows stay.
    void ClearRecord();

    void SetOPCODE(Integer AValue) { FOPCODE = AValue; }
    QString ItemValue() const { return FItemString; }
    QString RecordID() const { return FRecordID; }
    // "020-" + the identifier, upper-cased, cut to 40 characters and trimmed.
    QString MakeKey(const QString& ARecordID) const;

private:
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    Integer FOPCODE = 0;
    QString FPrefixID = QStringLiteral("020-");
    QString FRecordID;
    QString FItemString;
};
