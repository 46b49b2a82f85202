/*
 * Holds the consumption tax rules for journal rows: which tax code fits which account, which rate
 * applies on a date, and how an amount splits into base and tax. Two shared tables feed them, the
 * tax master read through DM and the rate table built for the data version in AccInf; both are
 * filled on first use and emptied by ClearTaxTables. For a journal row, fnSiwakeZeigakuKeisan
 * cleans the amounts, has fnSiwakeZeigakuSide work out each side from its code and rate, and then
 * brings the two sides to the same total. The check functions return false for a refusal and leave
 * the operator text in Msg.
 */
#include "core/uAccTaxCmp.h"

#include <cmath>
#include <exception>
#include <initializer_list>
#include <utility>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"

TTaxKbnList TaxKbnList;
TZeiRituList ZeirituList;
// Lowest and highest ZeirituIdx of the current rate table. Both are 0 until MakeZeirituList has
// run.
Integer ZeirituIdxMin = 0;
Integer ZeirituIdxMax = 0;

namespace {

bool inRange(Integer v, Integer lo, Integer hi) { return v >= lo && v <= hi; }

// Both ends of a pair belong to the range, so {810, 810} stands for the single code 810.
bool inRanges(Integer v, std::initializer_list<std::pair<Integer, Integer>> ranges) {
    for (const auto& [lo, hi] : ranges)
        if (inRange(v, lo, hi)) return true;
    return false;
}

bool isKariharaiAccount(const QString& KCode) { return KCode == AccInf.UC_KARIHARAIZ; }
bool isKariukeAccount(const QString& KCode) { return KCode == AccInf.UC_KARIUKEZ; }

// Journal rows keep tax codes as text; the rules work on numbers.
Integer codeOf(const QString& text) { return text.trimmed().toInt(); }

// "yyyy/mm/dd" of the built-in table as a date; 0 when it does not read.
TDateTime startDateOf(const TZeiRituRec& rec) { return fnTextToDate(rec.StartDate); }

// Has to run before rateEntry, which searches the table as it is and does not build it.
void ensureRateTable() {
    if (ZeirituList.isEmpty()) MakeZeirituList();
}

// The result points into ZeirituList and is valid only until the table is rebuilt or cleared. An
// unknown RateKbn gives nullptr.
const TZeiRituRec* rateEntry(Integer RateKbn) {
    for (const TZeiRituRec& rec : ZeirituList)
        if (rec.RateKbn == RateKbn) return &rec;
    return nullptr;
}

TZeiRituRec rate(const char* name, Integer ritu, Integer rateKbn, Integer sinkoku,
                 const char* start, Integer verMajor, Integer verMinor, bool genkou,
                 bool hyoujun, Integer idx) {
    TZeiRituRec r;
    r.Name = QString::fromUtf8(name);
    r.Ritu = Currency(ritu);
    r.RateKbn = rateKbn;
    r.SinkokuKbn = sinkoku;
    r.StartDate = QString::fromLatin1(start);
    r.VerMajor = verMajor;
    r.VerMinor = verMinor;
    r.GenkouKbn = genkou;
    r.HyoujunKbn = hyoujun;
    r.ZeirituIdx = idx;
    r.UseKbn = true;
    return r;
}

// Tax of an amount that includes it: amount × rate / (100 + rate), to the Currency unit.
Currency includedTax(Currency amount, Currency rateValue) {
    // 1100 at 10 % gives 1100 × 10 / 110 = 100.
    return Currency::mulDiv(amount, rateValue, rateValue + Currency(100));
}

// Tax on top of an amount: amount × rate / 100, to the Currency unit.
Currency addedTax(Currency amount, Currency rateValue) {
    // 1000 at 10 % gives 1000 × 10 / 100 = 100.
    return Currency::mulDiv(amount, rateValue, Currency(100));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Codes and the tax master
// ---------------------------------------------------------------------------------------------

Integer fnNormalizeTaxCode(Integer& Code) {
    // With TAXKANNI 1 the four general codes take the business type as their last digit: TAXJIGYOU
    // 3 turns 110 into 113, and a code that already has its digit stays. With other settings the
    // digit is dropped again, 113 becoming 110. Code is changed in place as well as returned.
    if (AccInf.TAXKANNI == 1) {
        if (Code == 110 || Code == 310 || Code == 610 || Code == 630) Code += AccInf.TAXJIGYOU;
    } else if (inRange(Code, 111, 116)) {
        Code = 110;
    } else if (inRange(Code, 311, 316)) {
        Code = 310;
    } else if (inRange(Code, 611, 616)) {
        Code = 610;
    } else if (inRange(Code, 631, 636)) {
        Code = 630;
    }
    return Code;
}

bool fnGetTaxKbnInfo(Integer Code, QString& GName, QString& TName, Integer& SinkokuKbn,
                     Integer& KariukeKaribaraiKbn, Integer& TaishakuKbn, Integer& ClassKbn) {
    // While the list is empty each call tries to load it. Without DM it stays empty, and the
    // lookup ends with the defaults below and false.
    if (TaxKbnList.isEmpty() && DM) DM->fnGetTaxMst(TaxKbnList);
    // The outputs get defined values before the search, so a caller that ignores the result still
    // sees "Error", 9 and zeros for an unknown code.
    GName = QStringLiteral("Error");
    TName.clear();
    SinkokuKbn = 9;
    KariukeKaribaraiKbn = 0;
    TaishakuKbn = 0;
    ClassKbn = 0;
    for (const TTaxKbnRec& rec : std::as_const(TaxKbnList)) {
        if (rec.TCODE != Code) continue;
        GName = rec.GNAME;
        TName = rec.TNAME;
        SinkokuKbn = rec.SinkokuKbn;
        KariukeKaribaraiKbn = rec.KariukeKaribaraiKbn;
        TaishakuKbn = rec.TaishakuKbn;
        ClassKbn = rec.ClassKbn;
        return true;
    }
    return false;
}

bool fnGetTaxKbn(Integer Code, QString& GName, QString& TName, Integer& SinkokuKbn,
                 Integer& KariukeKaribaraiKbn, Integer& TaishakuKbn) {
    Integer classKbn = 0;
    return fnGetTaxKbnInfo(Code, GName, TName, SinkokuKbn, KariukeKaribaraiKbn, TaishakuKbn,
                           classKbn);
}

bool fnGetTaxKbnRec(Integer Code, TTaxKbnRec& Rec) {
    // TCODE is set even when the lookup fails; the other fields then hold the defaults of
    // fnGetTaxKbnInfo.
    Rec.TCODE = Code;
    return fnGetTaxKbnInfo(Code, Rec.GNAME, Rec.TNAME, Rec.SinkokuKbn, Rec.KariukeKaribaraiKbn,
                           Rec.TaishakuKbn, Rec.ClassKbn);
}

Integer fnGetKariukeKaribaraiKbn(Integer Code) { return fnGetKariukeKaribaraiKbnEx(Code, false); }

Integer fnGetKariukeKaribaraiKbnEx(Integer Code, bool ByGroupName) {
    TTaxKbnRec rec;
    fnGetTaxKbnRec(Code, rec);
    // The group name wins over the master's own value. Other group names fall through to that
    // value, which is 0 for an unknown code.
    if (ByGroupName) {
        if (rec.GNAME == QStringLiteral("仮受")) return 1;
        if (rec.GNAME == QStringLiteral("仮払")) return 2;
    }
    return rec.KariukeKaribaraiKbn;
}

// ---------------------------------------------------------------------------------------------
// Checks of tax codes against accounts
// ---------------------------------------------------------------------------------------------

bool fnCheckKamokuTaxCode(QString& Msg, const QString& KCode, Integer TaxCode) {
    // Msg may also be filled when the result is true, as a notice without refusal, so callers
    // should look at both.
    Msg.clear();
    if (isKariharaiAccount(KCode)) {
        const bool allowed = inRanges(TaxCode, {{711, 716}, {721, 726}, {731, 733}, {761, 766},
                                                {771, 776}, {810, 810}, {910, 910}});
        if (!allowed) {
            Msg = QStringLiteral("仮払消費税の税コードは[700番台,810,910]を使用してください。");
            return false;
        }
    } else if (inRange(TaxCode, 700, 799)) {
        Msg = QStringLiteral("税コードが[700番台]は、科目に仮払消費税を使用してください。");
        return false;
    }

    // The 600 range is bound to its account in the same way. An account that passed the first
    // check also leaves here with true.
    if (!isKariukeAccount(KCode)) {
        if (inRange(TaxCode, 600, 699)) {
            Msg = QStringLiteral("税コードが[600番台]は、科目に仮受消費税を使用してください。");
            return false;
        }
        return true;
    }

    const QString refused = QStringLiteral("仮受消費税の税コードは[600番台,810,910]を使用してください。");
    if (AccInf.TAXKANNI == 0) {
        if (TaxCode == 610 || TaxCode == 620 || TaxCode == 630 || TaxCode == 640 ||
            TaxCode == 810 || TaxCode == 910)
            return true;
        // Codes with a business type digit belong to the other taxation method; they are accepted
        // with a notice. TAXKANNI 1 below mirrors this for 610 and 630.
        if (inRange(TaxCode, 611, 616) || inRange(TaxCode, 631, 636)) {
            Msg = QStringLiteral("注意：原則課税が選択されています。");
            return true;
        }
        Msg = refused;
        return false;
    }
    if (AccInf.TAXKANNI == 1) {
        if (TaxCode == 610 || TaxCode == 630) {
            Msg = QStringLiteral("注意：簡易課税が選択されています。");
            return true;
        }
        if (inRanges(TaxCode, {{611, 616}, {620, 620}, {631, 636}, {640, 640}, {810, 810},
                               {910, 910}}))
            return true;
        Msg = refused;
        return false;
    }
    // Other values of TAXKANNI put no limit on the codes of this account.
    return true;
}

bool fnCheckAiteTaxCode(QString& Msg, const QString& KCode, Integer& CounterCode) {
    // On refusal CounterCode is also replaced by 810, so the caller goes on with a usable code.
    // Msg is not cleared on success, so an older text stays in it.
    if ((isKariharaiAccount(KCode) || isKariukeAccount(KCode)) && CounterCode != 810 &&
        CounterCode != 910) {
        Msg = QStringLiteral("仮受消費税、仮払消費税の相手税コードは[810,910]を使用してください。");
        CounterCode = 810;
        return false;
    }
    return true;
}

bool fnCheckSyokuchiTaxCode(QString& Msg, const QString& KCode, Integer& TaxCode) {
    // Same pattern as fnCheckAiteTaxCode: false means that TaxCode has already been changed to
    // 810.
    if (KCode == AccInf.UC_SHOKUTI && TaxCode != 810 && TaxCode != 910) {
        Msg = QStringLiteral("諸口の消費税コードは、[810,910]を使用してください。");
        TaxCode = 810;
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// Rounding and the tax of journal rows
// ---------------------------------------------------------------------------------------------

Currency fnHasuuSyori(Integer Mode, Currency Amount) {
    // Mode 0 cuts the fraction, 2 rounds up away from zero, and other values round half away from
    // zero. 108.1 gives 108, 109 and 108 in that order; -108.5 gives -108, -109 and -109.
    TRoundingMode mode = TRoundingMode::HalfAwayFromZero;
    if (Mode == 0) mode = TRoundingMode::Truncate;
    else if (Mode == 2) mode = TRoundingMode::UpAwayFromZero;
    return Currency(Amount.toInt64(mode));
}

bool fnSiwakeZeigakuSide(TSWKREC& Row, TSwkBalance& Side) {
    try {
        // Blank or non-numeric text gives code 0, which then goes through the master lookup like
        // any other code.
        const Integer code = codeOf(Side.TAXCODE);
        TTaxKbnRec master;
        fnGetTaxKbnRec(code, master);
        Side.TAXUH = master.KariukeKaribaraiKbn;
        Side.TAXDC = master.TaishakuKbn;
        // Cleared first because several branches below set only NUK and rely on ZEI being zero.
        Side.NUK = Currency();
        Side.ZEI = Currency();
        Side.RIT = Currency();

        const Currency rateValue = fnGetZeiritu(Side.ZEIRITUKBN, Row.HIZUKE);
        if (Side.TAXUH != 0) Side.RIT = rateValue;

        const bool taxAccount = isKariharaiAccount(Side.KCODE) || isKariukeAccount(Side.KCODE);
        // The tax accounts hold the tax itself, so their amount is not split again. Neither is
        // that of a code the master marks as 0.
        if (Side.TAXUH != 0 && !taxAccount) {
            const bool sales = Side.TAXUH == 1;
            const Integer hasuu = sales ? AccInf.TAXU_HASUU : AccInf.TAXH_HASUU;
            Currency ratio;
            // Deduction ratios concern purchases only. For sales the kind is -1 and ratio is not
            // used.
            const Integer ratioKind = sales ? -1 : fnGetKoujoWariai(code, ratio);
            const bool partlyDeductible = ratioKind == 1 || ratioKind == 2;

            if (Row.AUTCALCU != 0) {
                if (Row.TAXCALCU == 0) {
                    // The amount contains the tax. For 11000 at 10 % with an 80 % ratio the tax of
                    // 1000 shrinks to 800, and the 200 that cannot be deducted stays in the base:
                    // NUK 10200, ZEI 800.
                    Currency tax = fnHasuuSyori(hasuu, includedTax(Row.KINGAKU, rateValue));
                    if (partlyDeductible)
                        tax = fnHasuuSyori(1, Currency::mulDiv(tax, ratio, Currency(100)));
                    Side.NUK = Row.KINGAKU - tax;
                    Side.ZEI = tax;
                } else if (Row.TAXCALCU == 1) {
                    Currency tax = fnHasuuSyori(hasuu, addedTax(Row.KINGAKU, rateValue));
                    // Here the entered amount already contains the non-deductible tax, so the true
                    // base must be found first, and the tax computed above is replaced. For 10200
                    // at 10 % with an 80 % ratio the divisor is 1 + 10 × 0.2 / 100 = 1.02, the
                    // base 10000, its tax 1000 and the deductible part 800. NUK 10200 plus ZEI 800
                    // makes 11000, the same total as in the tax-included case.
                    if (partlyDeductible) {
                        // The non-deductible part of the tax is part of the base: 20 % or 50 %.
                        const Currency share = ratioKind == 1 ? Currency::fromRaw(2000)
                                                              : Currency::fromRaw(5000);
                        const Currency divisor =
                            Currency(1) + Currency::mulDiv(rateValue, share, Currency(100));
                        const Currency base = fnHasuuSyori(1, Row.KINGAKU / divisor);
                        tax = fnHasuuSyori(AccInf.TAXU_HASUU, addedTax(base, rateValue));
                        tax = fnHasuuSyori(1, Currency::mulDiv(tax, ratio, Currency(100)));
                    }
                    Side.NUK = Row.KINGAKU;
                    Side.ZEI = tax;
                } else {
                    Side.NUK = Row.KINGAKU;
                }
            } else if (Row.TAXCALCU == 0) {
                // Without automatic calculation the tax entered in the row is taken as it is, with
                // no rate or deduction ratio applied.
                Side.NUK = Row.KINGAKU - Row.ZEIGAKU;
                Side.ZEI = Row.ZEIGAKU;
            } else if (Row.TAXCALCU == 1) {
                Side.NUK = Row.KINGAKU;
                Side.ZEI = Row.ZEIGAKU;
            } else {
                Side.NUK = Row.KINGAKU;
            }
        } else {
            Side.NUK = Row.KINGAKU;
            Side.ZEI = Currency();
            // A side without a split still records its rate, except on the tax accounts and for
            // 810 and 910. fnSiwakeZeigakuKeisan reads this when it chooses OLDRATE.
            Side.RIT = (taxAccount || code == 810 || code == 910) ? Currency() : rateValue;
        }
        return true;
    } catch (const std::exception& e) {
        // The error is shown here, so callers only need to stop. The side may be left partly
        // filled.
        pcShowErrorDetail(QStringLiteral("仕訳の消費税額が計算できません。"),
                          QString::fromUtf8(e.what()), mtError);
        return false;
    }
}

bool fnSiwakeZeigakuKeisan(TSWKREC& Row) {
    // A special purchase code on either side switches the whole row to TAXCALCU 2, so neither side
    // gets a tax amount. This must precede the side calculations, which read TAXCALCU.
    if (fnIsTokuteiKazeiCode(codeOf(Row.LK.TAXCODE)) || fnIsTokuteiKazeiCode(codeOf(Row.RK.TAXCODE)))
        Row.TAXCALCU = 2;
    // Fractions are cut before both sides use the amounts, so they start from the same whole
    // numbers.
    Row.KINGAKU = fnHasuuSyori(0, Row.KINGAKU);
    Row.ZEIGAKU = fnHasuuSyori(0, Row.ZEIGAKU);
    // On failure the row is not restored: TAXCALCU, the cut amounts and a finished left side keep
    // their new values.
    if (!fnSiwakeZeigakuSide(Row, Row.LK)) return false;
    if (!fnSiwakeZeigakuSide(Row, Row.RK)) return false;

    const bool lkRate = Row.LK.RIT > Currency();
    const bool rkRate = Row.RK.RIT > Currency();
    // OLDRATE follows the only side with a rate, or both when they agree. With two different
    // rates, or none, it keeps its former value.
    if (lkRate && !rkRate) Row.OLDRATE = Row.LK.ZEIRITUKBN;
    else if (rkRate && !lkRate) Row.OLDRATE = Row.RK.ZEIRITUKBN;
    else if (lkRate && rkRate && Row.LK.ZEIRITUKBN == Row.RK.ZEIRITUKBN) Row.OLDRATE = Row.LK.ZEIRITUKBN;

    // Tax on top can raise one side only. A debit of 1000 + 100 against an untaxed credit of 1000
    // gives 1100 to 1000, so the credit's NUK becomes 1100. The lower side's own tax is cleared,
    // since NUK now carries the full total.
    if (Row.TAXCALCU == 1) {
        const Currency credit = Row.RK.NUK + Row.RK.ZEI;
        const Currency debit = Row.LK.NUK + Row.LK.ZEI;
        if (credit != debit) {
            TSwkBalance& smaller = credit < debit ? Row.RK : Row.LK;
            smaller.NUK = credit < debit ? debit : credit;
            smaller.ZEI = Currency();
        }
    }
    // Comes after the balancing, so a tax cleared there no longer counts. Sides with 100 and 0
    // give 100.
    Row.ZEIGAKU = Row.LK.ZEI > Row.RK.ZEI ? Row.LK.ZEI : Row.RK.ZEI;
    return true;
}

// ---------------------------------------------------------------------------------------------
// The rate table
// ---------------------------------------------------------------------------------------------

void MakeZeirituList() {
    // The order matters. fnGetZeirituIdx takes the first entry that has started, so newer rates
    // come first, and 10% stands before 8*%, which starts on the same day. The first entry also
    // serves as the fallback of fnGetZeiritu.
    ZeirituList = {
        rate("10%", 10, 0, 4, "2019/10/01", 11, 1, true, true, 4),
        rate("8*%", 8, 4, 3, "2019/10/01", 11, 1, true, false, 3),
        rate("8%", 8, 3, 2, "2014/04/01", 6, 1, false, true, 2),
        rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
        rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
    };
    ZeirituIdxMin = 0;
    ZeirituIdxMax = 4;
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(AccInf.DataVerMajor)
                                .arg(AccInf.DataVerMinor)
                                .arg(AccInf.DataVerRev);
    // Data older than 11.1.0 gets the shorter table, in which RateKbn 0 means 8 % instead of 10 %.
    // The version in AccInf must therefore be set before the first rate lookup, and the tables
    // cleared when it changes.
    if (fnIsVersionOrLater(version, QStringLiteral("11.1.0"))) return;
    ZeirituList = {
        rate("8%", 8, 0, 2, "2014/04/01", 6, 1, true, true, 2),
        rate("5%", 5, 2, 1, "1997/04/01", 1, 0, false, true, 1),
        rate("3%", 3, 1, 0, "1989/04/01", 1, 0, false, true, 0),
    };
    ZeirituIdxMax = 2;
}

// The date plays no part: RateKbn alone decides, and an unknown one gets the first entry's rate.
Currency fnGetZeiritu(Integer RateKbn, TDateTime) {
    ensureRateTable();
    if (const TZeiRituRec* rec = rateEntry(RateKbn)) return rec->Ritu;
    return ZeirituList.first().Ritu;
}

// Returns a RateKbn, not the ZeirituIdx of an entry.
Integer fnGetZeirituIdx(Integer RateKbn, TDateTime Date) {
    ensureRateTable();
    const TZeiRituRec* own = rateEntry(RateKbn);
    // A reduced rate stays as it was chosen.
    if (own && !own->HyoujunKbn) return RateKbn;

    // Stays 0 for a date before the first start, 1989/04/01.
    Integer inForce = 0;
    for (const TZeiRituRec& rec : std::as_const(ZeirituList)) {
        if (startDateOf(rec) <= Date) {
            inForce = rec.RateKbn;
            break;
        }
    }
    if (RateKbn == inForce) return inForce;
    // An older rate stays valid for later dates; one that had not started yet gives way.
    if (own && startDateOf(*own) <= Date) return RateKbn;
    return inForce;
}

void fnGetZeirituName(Integer RateKbn, QString& Name, Currency Amount) {
    Name.clear();
    // No amount, no rate name; an unknown RateKbn also leaves it empty.
    if (Amount == Currency()) return;
    ensureRateTable();
    // Works on a copy, since remove changes the string it is called on. "8*%" becomes "8*", so the
    // reduced rate keeps its mark.
    if (const TZeiRituRec* rec = rateEntry(RateKbn)) Name = QString(rec->Name).remove(QLatin1Char('%'));
}

// ---------------------------------------------------------------------------------------------
// Special taxable purchases and deduction ratios
// ---------------------------------------------------------------------------------------------

bool fnIsTokuteiKazeiCode(Integer Code) { return inRanges(Code, {{551, 553}, {581, 583}}); }

bool fnCheckTokuteiKazeiSiire(QString& Msg, Integer& Code, Integer RateKbn, TDateTime Date) {
    if (!fnIsTokuteiKazeiCode(Code)) return true;
    bool result = true;
    const TDateTime firstDay = EncodeDate(2015, 10, 1);
    // The time of day is dropped, so the first day counts from midnight on.
    if (std::floor(Date) < firstDay) {
        Msg = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では[") +
              fnDateToText(QStringLiteral("yyyy/mm/dd"), 3, firstDay) +
              QStringLiteral("]より前の取引を登録できません。");
        result = false;
    }
    QString rateName;
    if (RateKbn == 1) rateName = QStringLiteral("3%");
    else if (RateKbn == 2) rateName = QStringLiteral("5%");
    else if (RateKbn == 4) rateName = QStringLiteral("軽減8%");
    // rateName doubles as the sign of a refused rate. When date and rate both fail, this message
    // replaces the one about the date. Code itself is never changed.
    if (!rateName.isEmpty()) {
        Msg = QStringLiteral("特定課税仕入れ用の消費税コード[551,552,553,581,582,583]では税率[") +
              rateName + QStringLiteral("]は使用できません。");
        result = false;
    }
    return result;
}

Integer fnGetKoujoWariai(Integer Code, Currency& Ratio) {
    // Ratio is set in every case, so it can be read even with the result -1: 515 gives 80 and 1,
    // 518 gives 50 and 2, 551 gives 100 and -1.
    Ratio = Currency(100);
    if (inRanges(Code, {{511, 513}, {561, 563}, {711, 713}, {761, 763}})) return 0;
    if (inRanges(Code, {{514, 516}, {564, 566}, {714, 716}, {764, 766}})) {
        Ratio = Currency(80);
        return 1;
    }
    if (inRanges(Code, {{517, 519}, {567, 569}, {717, 719}, {767, 769}})) {
        Ratio = Currency(50);
        return 2;
    }
    return -1;
}

bool fnCheckKoujoWariai(Integer Code1, Integer Code2) {
    // Sales count as 100 % and purchases by their code. Codes the master marks otherwise count as
    // 0 and so go with any partner.
    const auto ratioOf = [](Integer code) {
        switch (fnGetKariukeKaribaraiKbn(code)) {
        case 1:
            return Currency(100);
        case 2: {
            Currency ratio;
            fnGetKoujoWariai(code, ratio);
            return ratio;
        }
        default:
            return Currency();
        }
    };
    const Currency r1 = ratioOf(Code1);
    const Currency r2 = ratioOf(Code2);
    // Only two positive, different ratios clash, for example 100 against 80.
    return !(r1 > Currency() && r2 > Currency() && r1 != r2);
}

// Empty lists are the signal to load again, so the next lookup reads the current master and data
// version. Call it when another company's data is connected.
void ClearTaxTables() {
    TaxKbnList.clear();
    ZeirituList.clear();
    ZeirituIdxMin = 0;
    ZeirituIdxMax = 0;
}
