// The statement of appropriation of retained earnings of medical-corporation data: the
// appropriation step and the writer of its sub-tree.
#include "export/hj21.h"

#include <stdexcept>

#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_setting.h"
#include "export/ComDataExp.h"

namespace {

// All settings of this step are read with one of two group names and one of two type names. The
// type is part of each read: captions and names go through TypeText, amounts through TypeAmount,
// so a helper must pair a code with the type it asks for.
const QString SisetGroup = QStringLiteral("施設別決算書");
const QString AccRegGroup = QStringLiteral("決算書");
const QString TypeText = QStringLiteral("文字");
const QString TypeAmount = QStringLiteral("金額");

// The full-width digits of the setting codes.
QString zenkakuDigit(int ADigit) { return QString(QChar(0xFF10 + ADigit)); }

// A company-wide per-facility setting; the facility number in the code is always 0 here. The
// settings, as the figures, are read in the export's snapshot when it is there.
QVariant siset(const QString& ACodePattern, const QString& AType, const QVariant& ADefault) {
    // The pattern's %1 is always filled with 0, so "タイトル＋(%1)" is looked up as "タイトル＋(0)". The
    // value comes back through v, with ADefault handed on to the reader.
    QVariant v;
    ReadSisetReg(QStringLiteral(""), SisetGroup, ACodePattern.arg(0), AType, ADefault, v,
                 BalanceReadingTransaction());
    return v;
}

QString sisetText(const QString& ACodePattern, const QString& ADefault) {
    return siset(ACodePattern, TypeText, ADefault).toString();
}

// An amount setting whose value cannot be turned into a Currency counts as zero, so a malformed
// entry adds nothing to the totals and does not switch a section on.
Currency sisetAmount(const QString& ACodePattern) {
    const QVariant v = siset(ACodePattern, TypeAmount, QStringLiteral("0"));
    return v.canConvert<Currency>() ? v.value<Currency>() : Currency();
}

// Unlike siset, this takes the finished code without a %1 to fill, and it reads from the other
// settings group. The default stands before the transaction in the call, whereas ReadSisetReg
// takes it before the result.
QString accRegText(const QString& ACode, const QString& ADefault) {
    QVariant v;
    ReadAccReg(AccRegGroup, ACode, TypeText, v, ADefault, BalanceReadingTransaction());
    return v.toString();
}

// Blanks around the number are allowed, but anything else that is not a whole number gives 0: " 12
// " gives 12, "12a" and an empty text give 0. In a date part, 0 then leads to an empty date.
Integer textToInt0(const QString& AText) {
    bool ok = false;
    const int v = AText.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// A meeting or audit date from its four settings, "yyyy-mm-dd"; empty when the settings name no
// date (no era, an era the era table does not hold, era year 0, no such day).
QString eraSettingDate(const QString& AEraCode, const QString& AYearCode, const QString& AMonthCode,
                       const QString& ADayCode) {
    TWarekiRec w;
    w.Gengo = accRegText(AEraCode, QString());
    // The lower bound of 0 is applied before the cast because Word is unsigned: a setting of -1
    // would otherwise wrap round to a large year instead of being refused as 0.
    w.ee = Word(std::max(0, textToInt0(accRegText(AYearCode, QStringLiteral("0")))));
    w.mm = Word(std::max(0, textToInt0(accRegText(AMonthCode, QStringLiteral("0")))));
    w.dd = Word(std::max(0, textToInt0(accRegText(ADayCode, QStringLiteral("0")))));
    // The era name is checked against the table first, so WarekiToDate is called only for an era
    // that GengoArray holds. An unknown or empty name takes the value 0, which the next test turns
    // into an empty text.
    bool known = false;
    for (const TGengoRec& g : GengoArray)
        if (!w.Gengo.isEmpty() && g.Name == w.Gengo)
            known = true;
    const TDateTime date = known ? WarekiToDate(w) : 0;
    if (date <= 0)
        return QString();
    // The date is taken apart again and padded with zeros, so the year has four digits and month
    // and day two: 1 April 2024 becomes "2024-04-01".
    Word y = 0, m = 0, d = 0;
    DecodeDate(date, y, m, d);
    return QStringLiteral("%1-%2-%3")
        .arg(int(y), 4, 10, QLatin1Char('0'))
        .arg(int(m), 2, 10, QLatin1Char('0'))
        .arg(int(d), 2, 10, QLatin1Char('0'));
}

// The test is made on the formatted text, not on the original amount. fnFormatCurrSharp leaves an
// amount that rounds to zero empty, and an empty text reads back as zero, so such a row gets no
// item in the output.
bool isNotZero(const TRiekiSyobunItemValue& AItem) { return fnTextToCurr0(AItem.KINGAKU) != Currency(); }

} // namespace

// Fills the record that writeStatementAppropriationRetainedEarnings later writes. One figure comes
// from the statement rows; the other amounts, the captions, names and dates come from settings. In
// each amount list slot 0 is the heading with the total and the OUTPUT flag, and the slots after
// it are the entries. The result is 1 whenever it returns; failures leave as exceptions.
Integer fnRiekiSyobunSakusei(std::span<const TBALANCE> FBalanceRec,
                             TRiekiSyobunKeisansyoItemValue& RiekiSyobun_VALUE) {
    if (!DM)
        throw std::runtime_error("会社データベースが開かれていません。");
    platform::ibx::TransactionScope tr(BalanceTransaction(DM->IBTransactionDAT));
    TRiekiSyobunKeisansyoItemValue& r = RiekiSyobun_VALUE;
    // The row index comes from the line table and not from the data, so it is checked against the
    // span before use; indexing a span does no check of its own.
    const std::size_t line = StatementLineTable.StLineAppropriation;
    if (line >= FBalanceRec.size())
        throw std::out_of_range("appropriation statement: statement line out of range");
    const Currency u = FBalanceRec[line].WNUM4;

    // Zero counts as profit, so a balance of exactly 0 uses the "＋" settings and their defaults.
    const bool profit = u >= Currency();
    const QString t = sisetText(profit ? QStringLiteral("タイトル＋(%1)") : QStringLiteral("タイトル－(%1)"),
                                profit ? QStringLiteral("利益処分（案）") : QStringLiteral("損失金処理（案）"));
    // This caption is not written out. Its wording alone decides below which of the two lists
    // receives the appropriation amounts, so a changed setting can choose the loss list even when
    // u is positive.
    const QString c = sisetText(profit ? QStringLiteral("利益金処分＋(%1)") : QStringLiteral("利益金処分－(%1)"),
                                profit ? QStringLiteral("【利益処分額】") : QStringLiteral("【損失金処理額】"));
    // The configured title is reduced to one of two words by searching it for "利益": the default
    // "利益処分（案）" gives "利益", while "損失金処理（案）" gives "損失".
    r.Title = t.contains(QStringLiteral("利益")) ? QStringLiteral("利益") : QStringLiteral("損失");
    r.SokaiNinsyobi.clear();
    r.ToukiMisyobunRieki[0].KAMOKU = QStringLiteral("当期未処分利益");
    r.ToukiMisyobunRieki[0].KINGAKU = fnFormatCurrSharp(u);

    // Slot 0 is reset before the loop because the loop only ever turns OUTPUT on; without the
    // reset a reused record would keep the flag of an earlier run.
    TRiekiSyobunItemValue* reversal = r.TumitatekinTorikuzusigaku.data();
    reversal[0].OUTPUT = false;
    reversal[0].KAMOKU = QStringLiteral("任意積立金取崩額");
    Currency reversalTotal;
    for (int k = 1; k <= 3; ++k) {
        // The entry number is a full-width digit inside the code, and "￥" marks the amount
        // belonging to the caption of the same number: for k = 2 the codes are "積立金取崩２￥(0)" and
        // "積立金取崩２(0)".
        const Currency a = sisetAmount(QStringLiteral("積立金取崩") + zenkakuDigit(k) + QStringLiteral("￥(%1)"));
        reversal[k].KAMOKU = sisetText(QStringLiteral("積立金取崩") + zenkakuDigit(k) + QStringLiteral("(%1)"), QString());
        reversal[k].KINGAKU = fnFormatCurrSharp(a);
        reversalTotal += a;
        // The flag follows the single entries, not the total: 100 and -100 add up to zero, yet the
        // section must still be written because both entries have something to show.
        if (a != Currency())
            reversal[0].OUTPUT = true;
    }
    reversal[0].KINGAKU = fnFormatCurrSharp(reversalTotal);

    // Both headings are prepared although only one list is filled, so the list not chosen ends
    // with OUTPUT off and an empty total, and the writer leaves it out.
    r.RiekiSyobungaku[0].OUTPUT = false;
    r.RiekiSyobungaku[0].KAMOKU = QStringLiteral("利益処分額");
    r.SonsituSyorigaku[0].OUTPUT = false;
    r.SonsituSyorigaku[0].KAMOKU = QStringLiteral("損失処理額");
    auto& target = c.contains(QStringLiteral("利益")) ? r.RiekiSyobungaku : r.SonsituSyorigaku;
    Currency riekiTotal, sonsituTotal;
    // The running sum is bound to the same choice as target, by comparing addresses. The other sum
    // stays zero, which lets both totals be formatted after the loop without asking again which
    // list was used.
    Currency& total = &target == &r.RiekiSyobungaku ? riekiTotal : sonsituTotal;
    for (int k = 1; k <= 7; ++k) {
        // Profit and loss share the same seven setting codes; only the list they are stored in
        // differs.
        const Currency a = sisetAmount(QStringLiteral("利益金処分") + zenkakuDigit(k) + QStringLiteral("￥(%1)"));
        target[std::size_t(k)].KAMOKU =
            sisetText(QStringLiteral("利益金処分") + zenkakuDigit(k) + QStringLiteral("(%1)"), QString());
        target[std::size_t(k)].KINGAKU = fnFormatCurrSharp(a);
        total += a;
        if (a != Currency())
            target[0].OUTPUT = true;
    }
    r.RiekiSyobungaku[0].KINGAKU = fnFormatCurrSharp(riekiTotal);
    r.SonsituSyorigaku[0].KINGAKU = fnFormatCurrSharp(sonsituTotal);

    r.TorisimariHoukokubi = eraSettingDate(QStringLiteral("総会元号"), QStringLiteral("総会年"),
                                           QStringLiteral("総会月"), QStringLiteral("総会日"));
    // The first officer takes title 0, the five after him title 1. The settings count from 1 and
    // the array from 0, so Torisimari[1] is read from "理事２" and Torisimari[5] from "理事６".
    r.Torisimari[0] = {AccInf.YAKUMEI[0], accRegText(QStringLiteral("理事") + zenkakuDigit(1), QString())};
    for (int k = 1; k <= 5; ++k)
        r.Torisimari[std::size_t(k)] = {AccInf.YAKUMEI[1],
                                        accRegText(QStringLiteral("理事") + zenkakuDigit(k + 1), QString())};
    r.KansaHokokubi = eraSettingDate(QStringLiteral("監査元号"), QStringLiteral("監査年"),
                                     QStringLiteral("監査月"), QStringLiteral("監査日"));
    r.Kansa[0] = {AccInf.YAKUMEI[2], accRegText(QStringLiteral("監査") + zenkakuDigit(1), QString())};
    r.Kansa[1] = {AccInf.YAKUMEI[2], accRegText(QStringLiteral("監査") + zenkakuDigit(2), QString())};
    tr.Commit();
    return 1;
}

// Builds the sub-tree under the DATA element, which the caller must have put at level 0 of the
// stack. Level 1 is the statement, level 2 its amounts and then its notes, level 3 a group within
// them and level 4 one person. Each new element replaces the one held at its level.
void writeStatementAppropriationRetainedEarnings(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                                 const TRiekiSyobunKeisansyoItemValue& ARec) {
    XmlElement* data = AStack.at(0);
    if (!data)
        throw std::invalid_argument(
            "writeStatementAppropriationRetainedEarnings: the DATA element is not on the node stack");
    const QString none;
    const QString item = QStringLiteral("Item");
    const QString label = QStringLiteral("Label");
    const QString amount = QStringLiteral("Amount");
    XmlElement* statement = ADoc.fnXmlNewChildNode(data, XmlTagNames[4], none, none);
    AStack.set(1, statement);
    AStack.clear(2);
    ADoc.fnXmlNewChildBottomNode(statement, XmlTagNames[60], ARec.Title, none, none);
    ADoc.fnXmlNewChildBottomNode(statement, XmlTagNames[61], ARec.SokaiNinsyobi, none, none);

    XmlElement* abstract = ADoc.fnXmlNewChildNode(statement, XmlTagNames[62], none, none);
    AStack.set(2, abstract);
    // A group carries its caption and total as attributes, while its entries follow as child
    // elements. The element is returned so that the call can be passed straight to items.
    const auto group = [&](const QString& ATag, const QString& ALabel, const QString& AAmount) {
        XmlElement* e = ADoc.fnXmlNewChildNodeA(abstract, ATag, TXmlNodeAttrs{{label, ALabel}, {amount, AAmount}});
        AStack.set(3, e);
        return e;
    };
    // Counting starts at 1 because slot 0 holds the heading, which group has already written.
    // Entries without an amount are skipped even if they have a caption.
    const auto items = [&](XmlElement* AParent, const auto& AEntries) {
        for (std::size_t k = 1; k < AEntries.size(); ++k)
            if (isNotZero(AEntries[k]))
                ADoc.fnXmlNewChildBottomNodeA(AParent, item, TXmlNodeAttrs{{label, AEntries[k].KAMOKU}},
                                              AEntries[k].KINGAKU);
    };
    const QString unappropriated = QStringLiteral("当期未処分利益");
    // This group is written without looking at a flag, so it is present even when the amount is
    // zero and its text empty. The single item repeats the caption and amount of the group.
    XmlElement* endYear = group(XmlTagNames[65], unappropriated, ARec.ToukiMisyobunRieki[0].KINGAKU);
    ADoc.fnXmlNewChildBottomNodeA(endYear, item, TXmlNodeAttrs{{label, unappropriated}},
                                  ARec.ToukiMisyobunRieki[0].KINGAKU);
    // The order of the three optional groups is fixed here, not by their order in the record. The
    // step switches on at most one of the loss and profit lists, so with its data no more than two
    // of the three appear.
    if (ARec.SonsituSyorigaku[0].OUTPUT)
        items(group(XmlTagNames[66], QStringLiteral("損失処理額"), ARec.SonsituSyorigaku[0].KINGAKU),
              ARec.SonsituSyorigaku);
    if (ARec.TumitatekinTorikuzusigaku[0].OUTPUT)
        items(group(XmlTagNames[67], QStringLiteral("任意積立金取崩額"), ARec.TumitatekinTorikuzusigaku[0].KINGAKU),
              ARec.TumitatekinTorikuzusigaku);
    if (ARec.RiekiSyobungaku[0].OUTPUT)
        items(group(XmlTagNames[69], QStringLiteral("利益処分額"), ARec.RiekiSyobungaku[0].KINGAKU),
              ARec.RiekiSyobungaku);

    XmlElement* notes = ADoc.fnXmlNewChildNode(statement, XmlTagNames[64], none, none);
    AStack.set(2, notes);
    XmlElement* directors = ADoc.fnXmlNewChildNode(notes, XmlTagNames[71], none, none);
    AStack.set(3, directors);
    ADoc.fnXmlNewChildBottomNode(directors, XmlTagNames[73], ARec.TorisimariHoukokubi, none, none);
    // A name that fnSpaceDelete leaves empty counts as no director, and neither title nor element
    // is written for it. A real name is written as it was entered, with its spaces.
    for (const TYakuinItemValue& d : ARec.Torisimari) {
        if (fnSpaceDelete(d.Simei).isEmpty())
            continue;
        XmlElement* e = ADoc.fnXmlNewChildNode(directors, XmlTagNames[74], none, none);
        AStack.set(4, e);
        ADoc.fnXmlNewChildBottomNode(e, QStringLiteral("DirectorTitle"), d.Yakusyoku, none, none);
        ADoc.fnXmlNewChildBottomNode(e, QStringLiteral("DirectorName"), d.Simei, none, none);
    }
    XmlElement* auditors = ADoc.fnXmlNewChildNode(notes, XmlTagNames[72], none, none);
    AStack.set(3, auditors);
    ADoc.fnXmlNewChildBottomNode(auditors, XmlTagNames[75], ARec.KansaHokokubi, none, none);
    for (const TYakuinItemValue& a : ARec.Kansa) {
        XmlElement* e = ADoc.fnXmlNewChildNode(auditors, XmlTagNames[76], none, none);
        AStack.set(4, e);
        if (fnSpaceDelete(a.Simei).isEmpty())
            continue;
        ADoc.fnXmlNewChildBottomNode(e, QStringLiteral("AuditorTitle"), a.Yakusyoku, none, none);
        ADoc.fnXmlNewChildBottomNode(e, QStringLiteral("AuditorName"), a.Simei, none, none);
    }
}
