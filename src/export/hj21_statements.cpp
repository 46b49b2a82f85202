// The balance sheet, the income statement and the statement of cost of goods manufactured: the
// statement rows of the balance engine become the item lists from which DATA is written.
#include "export/hj21.h"

#include <QHash>

#include <algorithm>
#include <numeric>

#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccZanCmp1.h"

namespace {

// Indexes of XmlTagNames.
enum TagIndex : std::size_t {
    // The numbers must stay in step with the order of XmlTagNames, because tag() uses them as
    // plain subscripts. The gaps are entries that none of the statements here writes.
    tagAssets = 7,
    tagLiabilities = 8,
    tagNetAssets = 9,
    tagCurrentAssets = 10,
    tagNoncurrentAssets = 11,
    tagDeferredAssets = 12,
    tagCurrentLiabilities = 13,
    tagNoncurrentLiabilities = 14,
    tagReservesUnderTheSpecialLaws2 = 16,
    tagPropertyPlantAndEquipment = 17,
    tagIntangibleAssets = 18,
    tagInvestmentsAndOtherAssets = 19,
    tagNetSales = 20,
    tagCostOfSales = 21,
    tagGrossProfit = 22,
    tagSellingGeneralAndAdministrativeExpenses = 24,
    tagOperatingIncome = 25,
    tagNonOperatingIncome = 26,
    tagNonOperatingExpenses = 27,
    tagOrdinaryIncome = 28,
    tagExtraordinaryIncome = 29,
    tagExtraordinaryLoss = 30,
    tagIncomeBeforeIncomeTaxes = 33,
    tagIncomeTaxes = 34,
    tagNetIncome = 36,
    tagMaterialCost = 38,
    tagLaborCost = 39,
    tagSubcontractCost = 42,
    tagOverheadExpenses = 43,
    tagWorkProcessBeginningInventories = 45,
    tagWorkProcessClosingInventories = 48,
    tagCostFinishedGoods = 50,
};

// Marks an account line. addItem() drops a zero amount only under this tag, so a line that must
// survive with amount 0 needs another one.
const QString ItemTag = QStringLiteral("Item");

// The medical layout's fixed line that totals every expense band (lines 33 to 40).
constexpr std::size_t QmExpensesTotalRow = 41;

bool between(int code, int lo, int hi) { return code >= lo && code <= hi; }

// Kinds 1 and 3 are added into their statement line, 2 and 4 deducted from it.
bool addedKind(const TBALANCE& row) { return row.KAMOKU.DAC == 1 || row.KAMOKU.DAC == 3; }
// A row of yet another kind is neither added nor deducted, so no sign rule touches it and the
// income tax sum passes over it.
bool deductedKind(const TBALANCE& row) { return row.KAMOKU.DAC == 2 || row.KAMOKU.DAC == 4; }

// A group code read as an integer; a code that is no number counts as 0.
int groupNumber(const QString& group) {
    // The 0 matches no branch in the three visitors, so a row with such a code is walked but not
    // listed.
    bool ok = false;
    const int n = group.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// One run of a statement filler: the work rows, the sign rule and the walk over the rows.
class StatementFiller {
public:
    // BalanceSheet negates deducted rows and ignores the reverse argument. ReversedOnly leaves
    // amounts as they are unless the caller asks for a reversal, and then negates added rows only.
    enum class Sign { BalanceSheet, ReversedOnly };

    // The work rows live in the maker, not in the filler, so a second filler on the same maker
    // would wipe the rows of the first. Finish one statement before starting the next.
    StatementFiller(THojinZeiDataMake& make, Sign sign) : make_(make), sign_(sign) {
        make_.WORK_ITEM_VALUE.clear();
    }

    // AddItemValue: an account line of amount 0 is left out; a heading is always appended.
    void addItem(int level, const QString& key, bool bottom, Currency amount, const QString& caption,
                 const QString& tag) {
        if (tag == ItemTag && amount == Currency())
            return;
        THojinZeiItemValue v;
        v.BLOCK = key;
        v.LEVEL = level;
        v.BOTTOM = bottom;
        v.TAG = tag;
        v.KAMOKU = fnSpaceDelete(caption);
        v.ZAN = fnFormatCurrSharp(amount);
        make_.WORK_ITEM_VALUE.push_back(std::move(v));
    }

    // AddBalanceItemValue: the row's closing amount after the filler's sign rule.
    void addBalance(int level, const QString& key, bool reverse, bool bottom, const TBALANCE& row,
                    const QString& caption, const QString& tag) {
        Currency amount = row.WNUM4;
        // With an amount of 500, a deducted row on the balance sheet becomes -500. In the other
        // two statements an added row becomes -500 only with reverse set, and a deducted row stays
        // 500 even then.
        const bool negate = sign_ == Sign::BalanceSheet ? deductedKind(row) : (reverse && addedKind(row));
        if (negate)
            amount = -amount;
        addItem(level, key, bottom, amount, caption, tag);
    }

    void account(int level, const QString& key, const TBALANCE& row, const QString& caption,
                 bool reverse = false) {
        addBalance(level, key, reverse, true, row, caption, ItemTag);
    }

    // Visits the rows in key order. With `stopAtIncome` the walk ends at the first row of the
    // income statement; otherwise the balance-sheet rows are skipped. The visitor gets the rows
    // that carry a group code, once their caption has been checked.
    template <class Visit>
    void walk(bool stopAtIncome, Visit&& visit) {
        const Integer count = std::min<Integer>(make_.FRecMax, Integer(make_.FBalanceSortRec.size()));
        for (Integer i = 0; i < count; ++i) {
            const TQSORT& k = make_.FBalanceSortRec.at(std::size_t(i));
            // The sort entry holds only the position of the row. The visitor therefore gets a
            // reference into FBalanceRec itself, which visitors rely on when they work out the row
            // index from its address.
            const TBALANCE& row = make_.FBalanceRec.at(std::size_t(k.Rec));
            const QString& group = row.KAMOKU.GROUPM1;
            // Compares text, not numbers. The break below is right only because the sort table is
            // in ascending group order; one income row sorted too early would cut off the balance
            // sheet.
            const bool incomeRow = QString::compare(group, GrpCode4100, Qt::CaseSensitive) >= 0;
            if (stopAtIncome && incomeRow)
                break;
            if (!stopAtIncome && !incomeRow)
                continue;
            if (group.isEmpty())
                continue;
            // Runs before the data type is looked at, so an unnamed row with an amount stops the
            // export whatever the type. An unnamed row with amount 0 passes.
            if (row.KAMOKU.KNAME.isEmpty() && row.WNUM4 != Currency())
                throw EDataExportError::emptyCaption();
            if (make_.FDataType != 1 && make_.FDataType != 3)
                continue;
            visit(row, groupNumber(group), fnStatementAccountKey(group, row.WMSTREC));
        }
    }

    // Sorts the work rows by key into `target`; rows with the same key all become the first.
    void finish(std::vector<THojinZeiItemValue>& target) {
        const auto& work = make_.WORK_ITEM_VALUE;
        make_.FStrList.clear();
        QHash<QString, std::size_t> firstWithKey;
        // Keeps the lowest index for each key: if positions 0 and 3 share a key, the second insert
        // writes the stored 0 back.
        for (std::size_t i = 0; i < work.size(); ++i) {
            make_.FStrList.append(work[i].BLOCK);
            firstWithKey.insert(work[i].BLOCK, firstWithKey.value(work[i].BLOCK, i));
        }
        // The rows arrive in code order, where a heading such as that of 1390 is met only after
        // its accounts. Sorting by key moves it in front of them.
        std::sort(make_.FStrList.begin(), make_.FStrList.end(), [](const QString& a, const QString& b) {
            return QString::compare(a, b, Qt::CaseInsensitive) < 0;
        });
        // The target is replaced only here. If the walk throws, the statement built earlier and
        // prErrCode remain as they were.
        target.clear();
        target.reserve(work.size());
        for (const QString& key : std::as_const(make_.FStrList))
            target.push_back(work[firstWithKey.value(key)]);
        make_.prErrCode = 1;
    }

    std::vector<THojinZeiItemValue>& work() { return make_.WORK_ITEM_VALUE; }

private:
    THojinZeiDataMake& make_;
    Sign sign_;
};

// The caption of a statement line's row, when the layout has the line.
void setLineCaption(std::vector<TBALANCE>& rows, Word line, const QString& caption) {
    if (line != 0 && line < rows.size())
        rows[line].KAMOKU.KNAME = caption;
}

void clearLineGroups(std::vector<TBALANCE>& rows, Word line) {
    // walk() skips a row without GROUPM1, so emptying it takes the line out of this statement and
    // of later walks over the same rows.
    if (line != 0 && line < rows.size()) {
        rows[line].KAMOKU.GROUPM1.clear();
        rows[line].KAMOKU.GROUPM2.clear();
    }
}

const QString& tag(TagIndex index) { return XmlTagNames[index]; }

} // namespace

QString fnKakkoDelete(const QString& AText) {
    QString s = AText;
    // Takes out the brackets wherever they stand: 【株主資本合計】 becomes 株主資本合計.
    s.remove(QChar(u'【'));
    s.remove(QChar(u'】'));
    return s;
}

QString fnStatementAccountKey(const QString& AGroup, Integer ARec) {
    // Both branches give ten characters, so the keys of one group keep the same length: 12 becomes
    // 0000000012 and -12 becomes -000000012. Widening to 64 bits before the minus keeps the lowest
    // 32-bit value from overflowing.
    const QString rec = ARec < 0 ? QStringLiteral("-%1").arg(-qint64(ARec), 9, 10, QLatin1Char('0'))
                                 : QStringLiteral("%1").arg(ARec, 10, 10, QLatin1Char('0'));
    // The digit 1 in fifth place puts accounts behind their heading. Group 1100 with record 12
    // gives 110010000000012, which sorts after the heading 1100001 because the fifth characters
    // are 1 and 0.
    return QStringLiteral("%1").arg(AGroup, 4) + QLatin1Char('1') + rec;
}

void THojinZeiDataMake::fnTaisyakuTaisyouSakusei() {
    StatementFiller f(*this, StatementFiller::Sign::BalanceSheet);
    const TStatementLineTable& t = StatementLineTable;
    // These captions must be in place before the walk, which rejects an unnamed row with an amount
    // and hands the caption on to the headings.
    setLineCaption(FBalanceRec, t.StLine05, QStringLiteral("流動資産"));
    setLineCaption(FBalanceRec, t.StLine09, QStringLiteral("固定資産"));
    setLineCaption(FBalanceRec, t.StLine06, QStringLiteral("有形固定資産"));
    setLineCaption(FBalanceRec, t.StLine07, QStringLiteral("無形固定資産"));
    setLineCaption(FBalanceRec, t.StLine08, QStringLiteral("投資その他の資産"));
    setLineCaption(FBalanceRec, t.StLine10, QStringLiteral("繰延資産"));
    setLineCaption(FBalanceRec, t.StLine12, QStringLiteral("流動負債"));
    setLineCaption(FBalanceRec, t.StLine13, QStringLiteral("固定負債"));
    setLineCaption(FBalanceRec, t.StLine14, QStringLiteral("特別法上の引当金"));
    clearLineGroups(FBalanceRec, t.StLine01);
    clearLineGroups(FBalanceRec, t.StLine02);
    clearLineGroups(FBalanceRec, t.StLine03);

    const bool corporation = FDataType == 1;
    // The rows are visited in code order, while the keys decide the final order. Codes that match
    // no branch, such as 1180, are left out without a message.
    f.walk(true, [&](const TBALANCE& row, int code, const QString& key) {
        const auto heading = [&](int level, const char* headingKey, TagIndex element) {
            f.addItem(level, QString::fromLatin1(headingKey), false, row.WNUM4, row.KAMOKU.KNAME, tag(element));
        };
        // A total line written among the accounts (a medical line whose code lies in an account
        // range, the standard capital subtotals 3280 to 3580) already holds its accounts with the
        // deducted ones subtracted; its DAC is merely that of the last account summed, so reversing
        // by it would write e.g. a positive fixed-asset subtotal or equity total negative.
        const bool totalLine = &row - FBalanceRec.data() < (FDataType == 3 ? QmFixedRowCount : StLineFixedRows);
        // A total line goes straight to addItem() to bypass the sign rule, but it keeps the Item
        // tag and so is still dropped at amount 0.
        const auto account = [&](int level, const QString& caption) {
            if (totalLine)
                f.addItem(level, key, true, row.WNUM4, caption, ItemTag);
            else
                f.account(level, key, row, caption);
        };
        // The titles of the three parts carry amount 0 and stay in the list because their tag is
        // not Item.
        const auto part = [&](const char* headingKey, const QString& caption, TagIndex element) {
            f.addItem(0, QString::fromLatin1(headingKey), false, Currency(), caption, tag(element));
        };
        // The grand total row is met after the asset accounts, yet its key 1100000 is lower than
        // the heading key 1100001 and the account keys, so the sort puts the title first.
        if (code == 1900) {
            part("1100000", QStringLiteral("資産の部"), tagAssets);
        } else if (code == 1390) {
            heading(1, "1100001", tagCurrentAssets);
        } else if (between(code, 1100, 1170) || between(code, 1200, 1270) || between(code, 1300, 1370)) {
            account(2, row.KAMOKU.KNAME);
        } else if (code == 1790) {
            // The noncurrent total gives 1400001 and the tangible subtotal 1400002, so the wider
            // heading comes first although its row, 1790, is visited after 1580.
            heading(1, "1400001", tagNoncurrentAssets);
        } else if (code == 1580) {
            heading(2, "1400002", tagPropertyPlantAndEquipment);
        } else if (between(code, 1400, 1570)) {
            account(3, row.KAMOKU.KNAME);
        } else if (code == 1680) {
            heading(2, "1600002", tagIntangibleAssets);
        } else if (between(code, 1600, 1670)) {
            account(3, row.KAMOKU.KNAME);
        } else if (code == 1780) {
            heading(2, "1700002", tagInvestmentsAndOtherAssets);
        } else if (between(code, 1700, 1770)) {
            account(3, row.KAMOKU.KNAME);
        } else if (code == 1880) {
            heading(1, "1800001", tagDeferredAssets);
        } else if (between(code, 1800, 1870)) {
            account(2, row.KAMOKU.KNAME);
        } else if (code == 2800) {
            part("2100000", QStringLiteral("負債の部"), tagLiabilities);
        } else if (code == 2180) {
            heading(1, "2100001", tagCurrentLiabilities);
        } else if (between(code, 2100, 2170)) {
            account(2, row.KAMOKU.KNAME);
        } else if (code == 2280) {
            heading(1, "2200001", tagNoncurrentLiabilities);
        } else if (between(code, 2200, 2270)) {
            account(2, row.KAMOKU.KNAME);
        } else if (code == 2380) {
            heading(1, "2300001", tagReservesUnderTheSpecialLaws2);
        } else if (between(code, 2300, 2370)) {
            account(2, row.KAMOKU.KNAME);
        } else if (code == 3800) {
            part("3100000", QStringLiteral("純資産の部"), tagNetAssets);
        } else if (corporation ? (code == 3100 || code == 3150 || code == 3200 || code == 3220 || code == 3300 ||
                                  code == 3320 || code == 3340 || code == 3360 || code == 3370 || code == 3400 ||
                                  code == 3500 || code == 3600)
                               : (between(code, 3100, 3170) || between(code, 3200, 3270) ||
                                  between(code, 3300, 3370) || between(code, 3400, 3460) ||
                                  between(code, 3500, 3570))) {
            // Level 1, directly under the part title, because no heading divides the net assets.
            // Corporations list fixed single codes, the other layout whole ranges.
            account(1, row.KAMOKU.KNAME);
        } else if (code == 3280 || code == 3380 || code == 3480 || code == 3580) {
            account(1, fnKakkoDelete(row.KAMOKU.KNAME));
        }
    });
    f.finish(TaisyakuTaisyou_VALUE);
}

void THojinZeiDataMake::fnSonekiKeisanSakusei() {
    StatementFiller f(*this, StatementFiller::Sign::ReversedOnly);
    if (FDataType == 1)
        setLineCaption(FBalanceRec, StatementLineTable.StLine37, QStringLiteral("販売費及び一般管理費"));
    else if (FDataType == 3)
        setLineCaption(FBalanceRec, StatementLineTable.StLine28, QStringLiteral("売上高"));

    const bool corporation = FDataType == 1;
    bool incomeTaxesStarted = false;
    std::size_t incomeTaxesAt = 0;
    Currency incomeTaxes;
    f.walk(false, [&](const TBALANCE& row, int code, const QString& key) {
        const auto heading = [&](const char* headingKey, const QString& caption, TagIndex element) {
            f.addItem(0, QString::fromLatin1(headingKey), false, row.WNUM4, caption, tag(element));
        };
        const auto account = [&](bool reverse = false) { f.account(1, key, row, row.KAMOKU.KNAME, reverse); };

        const bool sales = corporation ? between(code, 4100, 4110)
                                       : (between(code, 4100, 4170) || between(code, 4200, 4270) ||
                                          between(code, 4300, 4370) || between(code, 4400, 4470));
        // A medical total line whose code lies in a revenue range ("4150", "4250") subtotals accounts
        // listed beside it; as an item of its own it would count them twice.
        const bool medicalTotalLine = FDataType == 3 && &row - FBalanceRec.data() < QmFixedRowCount;
        const bool expenses = between(code, 6100, 6170) ||
                              (!corporation && (between(code, 6200, 6270) || between(code, 6300, 6370) ||
                                                between(code, 6400, 6470) || between(code, 6500, 6570) ||
                                                between(code, 6600, 6670) || between(code, 6700, 6770) ||
                                                between(code, 6800, 6870)));
        // For corporations 6200 is the operating income and must not be taken here; the expense
        // ranges from 6200 up are therefore tested only for the other layout.
        if (sales || between(code, 5100, 5290) || expenses || code == 7100 || code == 7200 || code == 8100 ||
            code == 8200) {
            if (!medicalTotalLine)
                account();
        } else if (code == 5300) {
            // Listed with the opposite sign: an added row of 800 appears as -800 among the lines
            // under 5100000.
            account(true);
        } else if (code == 4800) {
            heading("4100000", QStringLiteral("売上高"), tagNetSales);
        } else if (code == 5400) {
            heading("5100000", QStringLiteral("売上原価"), tagCostOfSales);
        } else if (code == 5900) {
            heading("5900000", QStringLiteral("売上総利益"), tagGrossProfit);
        } else if (code == 6180) {
            // In the medical layout "6180" closes only the first expense band, while the heading
            // lists the accounts of every band: it carries the line that totals them all.
            const bool medical = FDataType == 3 && QmExpensesTotalRow < FBalanceRec.size();
            f.addItem(0, QStringLiteral("6100000"), false, medical ? FBalanceRec[QmExpensesTotalRow].WNUM4 : row.WNUM4,
                      QStringLiteral("販売費及び一般管理費"), tag(tagSellingGeneralAndAdministrativeExpenses));
        } else if (corporation ? code == 6200 : code == 6950) {
            heading(corporation ? "6200000" : "6900000", QStringLiteral("営業利益"), tagOperatingIncome);
        } else if (code == 7180) {
            heading("7100000", QStringLiteral("営業外収益"), tagNonOperatingIncome);
        } else if (code == 7280) {
            heading("7200000", QStringLiteral("営業外費用"), tagNonOperatingExpenses);
        } else if (code == 7300) {
            heading("7300000", QStringLiteral("経常利益"), tagOrdinaryIncome);
        } else if (code == 8180) {
            heading("8100000", QStringLiteral("特別利益"), tagExtraordinaryIncome);
        } else if (code == 8280) {
            heading("8200000", QStringLiteral("特別損失"), tagExtraordinaryLoss);
        } else if (corporation ? code == 8290 : code == 8300) {
            // Code 8300 has two meanings: income before taxes in the medical layout, a tax account
            // for corporations. Both layouts write this heading under 8290000, which for
            // corporations puts it before the tax lines.
            heading("8290000", corporation ? QStringLiteral("税引前当期純利益") : QStringLiteral("税引前当期利益"),
                    tagIncomeBeforeIncomeTaxes);
        } else if (corporation && code == 8300) {
            // The heading's amount is the signed sum of its accounts, not a total line.
            if (!incomeTaxesStarted) {
                incomeTaxesStarted = true;
                // Remembers the position and not a reference, because appending further accounts
                // may reallocate the vector.
                incomeTaxesAt = f.work().size();
                f.addItem(0, QStringLiteral("8300000"), false, Currency(), QStringLiteral("法人税等"),
                          tag(tagIncomeTaxes));
            }
            account();
            if (addedKind(row))
                incomeTaxes += row.WNUM4;
            else if (deductedKind(row))
                incomeTaxes -= row.WNUM4;
            // Rewritten after each account, so the last one leaves the full sum. Rows of 700 added
            // and 100 deducted give a heading of 600, while the account lines show 700 and 100
            // with no sign change.
            f.work().at(incomeTaxesAt).ZAN = fnFormatCurrSharp(incomeTaxes);
        } else if (corporation ? code == 8400 : code == 9280) {
            heading("8400000", QStringLiteral("当期純利益"), tagNetIncome);
        }
    });
    f.finish(SonekiKeisan_VALUE);
}

void THojinZeiDataMake::fnSeizouGenkaSakusei() {
    StatementFiller f(*this, StatementFiller::Sign::ReversedOnly);
    // Needed although this statement is about manufacturing cost: walk() checks the caption of
    // each coded income row, including rows that no branch below lists.
    setLineCaption(FBalanceRec, StatementLineTable.StLine37, QStringLiteral("販売費及び一般管理費"));

    f.walk(false, [&](const TBALANCE& row, int code, const QString& key) {
        const auto heading = [&](const char* headingKey, const QString& caption, TagIndex element) {
            f.addItem(0, QString::fromLatin1(headingKey), false, row.WNUM4, caption, tag(element));
        };
        if (between(code, 5500, 5520) || between(code, 5540, 5570) || code == 5600 || code == 5685 ||
            code == 5700) {
            f.account(1, key, row, row.KAMOKU.KNAME);
        } else if (code == 5530) {
            f.account(1, key, row, row.KAMOKU.KNAME, true);
        } else if (code == 5580) {
            heading("5500000", QStringLiteral("材料費"), tagMaterialCost);
        } else if (code == 5680) {
            heading("5600000", QStringLiteral("労務費"), tagLaborCost);
        } else if (code == 5688) {
            heading("5680000", QStringLiteral("外注費"), tagSubcontractCost);
        } else if (code == 5780) {
            heading("5700000", QStringLiteral("経費"), tagOverheadExpenses);
        } else if (code == 5810) {
            // One row supplies both the heading and an account line; at amount 0 only the heading
            // remains.
            heading("5810000", QStringLiteral("期首仕掛品たな卸高"), tagWorkProcessBeginningInventories);
            f.account(1, key, row, row.KAMOKU.KNAME);
        } else if (code == 5820) {
            // Goes through addBalance() because heading() does not change a sign. For an added row
            // of 300 both the heading and the account line below show -300.
            f.addBalance(0, QStringLiteral("5820000"), true, false, row, QStringLiteral("期末仕掛品たな卸高"),
                         tag(tagWorkProcessClosingInventories));
            f.account(1, key, row, row.KAMOKU.KNAME, true);
        } else if (code == 5880) {
            heading("5880000", QStringLiteral("当期製品製造原価"), tagCostFinishedGoods);
        }
    });
    f.finish(SeizouGenka_VALUE);
}
