/*
 * Loads, saves and deletes the texts one operator's screens keep as rows of STYLECOLOR, through
 * one query object that the methods share. Loading and saving build the row's name with the same
 * key routine, so a text is found again under the identifier it was saved with. Each access runs
 * in its own transaction scope; a std::exception is reported and goes no further, so the caller
 * sees an empty text or simply a return.
 */
#include "controls/uAccClasses_gamenvalue.h"

#include <exception>

#include "core/DataModule.h"
#include "core/uAccFunction.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

constexpr Integer KeyLength = 40;
constexpr Integer TextLength = 1024;

// A failed step is reported with its place and text (the transaction scope has already rolled
// back a transaction this call started; one the caller started stays the caller's).
void reportFailure(const std::exception& e, const QString& place, const QString& text) {
    // Database errors go to the common handler together with the place; for others the place is
    // dropped and only the text and what() are shown.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        HandleDbError(*ib, place, text, true);
    else
        pcShowErrorDetail(text, QString::fromUtf8(e.what()), mtError);
}

} // namespace

TGamenKeyValue::TGamenKeyValue() : FOPCODE(SysDef.OPCODE) {
    // Without the data module there is no query object, and the methods that need one return at
    // once.
    if (DM) FIBSQL1 = std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF);
}

TGamenKeyValue::~TGamenKeyValue() = default;

void TGamenKeyValue::SetTransaction(TIBTransaction* AIBTransaction) {
    if (FIBSQL1) FIBSQL1->SetTransaction(AIBTransaction);
}

QString TGamenKeyValue::MakeKey(const QString& ARecordID) const {
    return fnCopyLeftChars(FPrefixID + ARecordID.toUpper(), KeyLength, 1);
}

QString TGamenKeyValue::ValueFukugen(const QString& ARecordID) {
    FItemString.clear();
    if (FOPCODE == 0 || ARecordID.isEmpty() || !FIBSQL1) return QString();
    FRecordID = MakeKey(ARecordID);
    QString result;
    try {
        platform::ibx::TransactionScope scope(*FIBSQL1->Transaction());
        FIBSQL1->SetSQL(QStringLiteral("SELECT SSTR FROM STYLECOLOR "
                                       "WHERE OPCODE=:OPCODE AND STYLENAME=:STYLENAME"));
        FIBSQL1->ParamByName(QStringLiteral("OPCODE")).setInteger(FOPCODE);
        FIBSQL1->ParamByName(QStringLiteral("STYLENAME")).setString(FRecordID);
        FIBSQL1->ExecQuery();
        // Reads to the end: with several matching rows the last one fetched wins, and with none
        // the result stays a null string.
        while (!FIBSQL1->Eof()) {
            result = FIBSQL1->FieldByName(QStringLiteral("SSTR")).AsString();
            FIBSQL1->Next();
        }
        FIBSQL1->Close();
        scope.Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        reportFailure(e, QStringLiteral("TGamenValue.FukugenValue"),
                      QStringLiteral("前回の画面値の取得に失敗しました。"));
        return QString();
    }
    return result;
}

void TGamenKeyValue::ValueHozon(const QString& ARecordID, const QString& AValue) {
    if (FOPCODE == 0 || ARecordID.isEmpty() || !FIBSQL1) return;
    FRecordID = MakeKey(ARecordID);
    // Kept before the write, so ItemValue() gives the trimmed text even when the save fails.
    FItemString = fnTrimZenkaku(AValue);
    // Cutting can expose blanks at the new end, hence the second trim; exactly 1024 characters
    // pass uncut.
    if (fnCharCount(FItemString) > TextLength)
        FItemString = fnTrimZenkaku(fnCopyLeftChars(FItemString, TextLength, 0));
    try {
        platform::ibx::TransactionScope scope(*FIBSQL1->Transaction());
        // The table also holds style colours; this row passes -1 for all seven and carries only
        // its text.
        PutStyleColorRow(*FIBSQL1, FOPCODE, FRecordID, TStyleColors{-1, -1, -1, -1, -1, -1, -1}, FItemString);
        scope.Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        reportFailure(e, QStringLiteral("TGamenValue.HozonValue"),
                      QStringLiteral("画面値の保存に失敗しました。"));
    }
}

void TGamenKeyValue::ClearRecord() {
    if (!FIBSQL1) return;
    try {
        platform::ibx::TransactionScope scope(*FIBSQL1->Transaction());
        FIBSQL1->SetSQL(QStringLiteral("DELETE FROM STYLECOLOR "
                                       "WHERE OPCODE=:OPCODE AND STYLENAME STARTING WITH :PREFIX"));
        FIBSQL1->ParamByName(QStringLiteral("OPCODE")).setInteger(FOPCODE);
        FIBSQL1->ParamByName(QStringLiteral("PREFIX")).setString(FPrefixID);
        FIBSQL1->ExecQuery();
        FIBSQL1->Close();
        scope.Commit();
    } catch (const std::exception& e) {
        FIBSQL1->Close();
        reportFailure(e, QStringLiteral("TGamenValue.ClearRecord"),
                      QStringLiteral("画面値のレコード削除に失敗しました。"));
    }
}
