#pragma once
// Consumption-tax rules: the tax-master lookup by tax code, the normalisation of codes under
// simplified taxation, the tax-rate table with its start dates, the rounding of tax amounts, the
// tax amounts of both sides of a journal row and the checks that pair tax codes with accounts.
//
// The company's tax settings come from AccInf; the tax master is loaded into TaxKbnList by
// TDM::fnGetTaxMst on the first lookup. Amounts are Currency (whole yen = multiples of 10,000).
#include <QList>
#include <QString>

#include "core/uAccRecord.h"

// One entry of the tax master (TAXMST).
struct TTaxKbnRec {
    Integer TCODE = 0;
    QString TNAME;            // code name
    QString GNAME;            // group name ("仮受", "仮払", ...)
    Integer SinkokuKbn = 0;   // return class; 9 for a code missing from the master
    Integer KariukeKaribaraiKbn = 0; // 1 仮受, 2 仮払, 0 neither
    Integer TaishakuKbn = 0;  // debit/credit class
    Integer ClassKbn = 0;
};
using TTaxKbnList = QList<TTaxKbnRec>;

// The tax master of the open company, loaded on the first lookup and kept.
extern TTaxKbnList TaxKbnList;

// One tax rate.
struct TZeiRituRec {
    QString Name;             // label, "10%", "8*%"
    Currency Ritu;            // percent
    Integer RateKbn = 0;      // the rate index journal rows store; 0 = the standard rate in force
    Integer SinkokuKbn = 0;
    QString StartDate;        // "yyyy/mm/dd"
    Integer VerMajor = 0, VerMinor = 0; // data version that introduced the rate
    bool GenkouKbn = false;   // current rate
    bool HyoujunKbn = false;  // standard (not reduced) rate
    Integer ZeirituIdx = 0;   // position among the company's rate switches
    bool UseKbn = false;
};
using TZeiRituList = QList<TZeiRituRec>;

// The active rate table, newest rate first, and the bounds of the valid rate indexes.
extern TZeiRituList ZeirituList;
extern Integer ZeirituIdxMin;
extern Integer ZeirituIdxMax;

// Codes under simplified taxation (TAXKANNI 1) get the business kind added to 110, 310, 610 and
// 630; otherwise the per-kind codes fall back to their base code. Returns the new Code.
Integer fnNormalizeTaxCode(Integer& Code);

// Master lookups. A code missing from the master gives False with GName "Error", an empty
// TName, SinkokuKbn 9 and the other numbers 0.
bool fnGetTaxKbnInfo(Integer Code, QString& GName, QString& TName, Integer& SinkokuKbn,
                     Integer& KariukeKaribaraiKbn, Integer& TaishakuKbn, Integer& ClassKbn);
bool fnGetTaxKbn(Integer Code, QString& GName, QString& TName, Integer& SinkokuKbn,
                 Integer& KariukeKaribaraiKbn, Integer& TaishakuKbn);
bool fnGetTaxKbnRec(Integer Code, TTaxKbnRec& Rec);
// 1 仮受, 2 仮払, 0 neither; with ByGroupName the group name "仮受" / "仮払" decides first.
Integer fnGetKariukeKaribaraiKbn(Integer Code);
Integer fnGetKariukeKaribaraiKbnEx(Integer Code, bool ByGroupName);

// Journal checks: False with the reason in Msg when the pair is refused; some accepted pairs
// leave a caution in Msg. The counter-code and sundry checks set the code to 810 on refusal.
bool fnCheckKamokuTaxCode(QString& Msg, const QString& KCode, Integer TaxCode);
bool fnCheckAiteTaxCode(QString& Msg, const QString& KCode, Integer& CounterCode);
bool fnCheckSyokuchiTaxCode(QString& Msg, const QString& KCode, Integer& TaxCode);

// Whole-yen rounding: 0 truncate, 2 up away from zero, any other mode half away from zero.
Currency fnHasuuSyori(Integer Mode, Currency Amount);

// Tax amounts of both sides of a journal row; False after the message when they cannot be
// computed.
bool fnSiwakeZeigakuKeisan(TSWKREC& Row);
bool fnSiwakeZeigakuSide(TSWKREC& Row, TSwkBalance& Side);

// Builds ZeirituList from the company data version in AccInf: five rates from 11.1.0 on, three
// before.
void MakeZeirituList();
// The rate of a rate index (the standard rate when no entry has it); the date takes no part.
Currency fnGetZeiritu(Integer RateKbn, TDateTime Date);
// The rate index to use for a transaction on Date.
Integer fnGetZeirituIdx(Integer RateKbn, TDateTime Date);
// The label of the rate without "%"; empty when Amount is 0 or no entry has the index.
void fnGetZeirituName(Integer RateKbn, QString& Name, Currency Amount);

// Special taxable purchases (特定課税仕入れ): 551-553 and 581-583.
bool fnIsTokuteiKazeiCode(Integer Code);
bool fnCheckTokuteiKazeiSiire(QString& Msg, Integer& Code, Integer RateKbn, TDateTime Date);
// Purchase deduction ratio: 0 with 100, 1 with 80, 2 with 50, -1 (Ratio 100) for other codes.
Integer fnGetKoujoWariai(Integer Code, Currency& Ratio);
// False only when both codes carry a ratio above 0 and the ratios differ.
bool fnCheckKoujoWariai(Integer Code1, Integer Code2);

// Clears the tables (the unit's shut-down step; also for tests and a new company).
void ClearTaxTables();
