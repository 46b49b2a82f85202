/*
 * Makes up a demo company and writes it to a database. Builder creates the chart, the summary keys
 * and three fiscal years of journals, oldest first, each year opening with what carriedForward
 * takes from the one before. Within a year, each journal is posted to a Books object at once, and
 * the next one is sized by the balances found there. All random choices come from one seeded
 * generator, so the order of the draws is part of the result. writeCompanyData then stores
 * masters, journals and summaries in one transaction, computing the summaries from the journals
 * and openings alone.
 */
#include "CompanyData.h"
#include "SummaryWriter.h"

#include "platform/ibx/ibx.h"
#include "platform/progress/progress_pump.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// ---- The chart of accounts ------------------------------------------------------------------

struct AccountDef {
    // The code by which templates, openings and settlement entries name the account, through
    // byUser. A lookup takes the first match, so it has to be unique in the table.
    const char* user;
    const char* name;
    int dac;
    // Compared as text: groups below "4000", and "9900", make a balance-sheet account, the others
    // an income-statement account. The group also decides the A4 line of the selling and
    // administrative expenses.
    const char* group;
    // The rec of a line in kKsLines; 0 leaves the account without a line in any of the three
    // layouts.
    int ksLine;
    int taxKind;      // the tax a taxed side of this account carries
    const char* subs; // "code=name|code=name"
};

// Liabilities, net assets and revenue are credit accounts (DAC 3); accumulated depreciation and
// the closing inventory are credit accounts deducted from their line (DAC 2), sales returns a
// debit account deducted from sales (DAC 4).
const AccountDef kAccounts[] = {
    {"111", "現金", 1, "1110", 101, NoTax, ""},
    {"112", "当座預金", 1, "1110", 101, NoTax, ""},
    {"113", "普通預金", 1, "1110", 101, NoTax, "0001=さくら銀行|0002=みどり銀行"},
    {"121", "受取手形", 1, "1130", 102, NoTax, ""},
    {"122", "売掛金", 1, "1130", 103, NoTax, "0001=株式会社アルファ|0002=ベータ商店|0003=ガンマ工業"},
    {"131", "商品", 1, "1210", 104, NoTax, ""},
    {"141", "前払費用", 1, "1310", 105, NoTax, ""},
    {"142", "仮払消費税", 1, "1310", 106, NoTax, ""},
    {"151", "建物", 1, "1410", 107, NoTax, ""},
    {"152", "建物減価償却累計額", 2, "1410", 107, NoTax, ""},
    {"153", "車両運搬具", 1, "1420", 108, NoTax, ""},
    {"154", "器具備品", 1, "1430", 109, PurchaseTax, ""},
    {"161", "ソフトウェア", 1, "1610", 110, PurchaseTax, ""},
    {"171", "投資有価証券", 1, "1710", 111, NoTax, ""},
    {"172", "差入保証金", 1, "1720", 112, NoTax, ""},
    {"181", "開業費", 1, "1810", 113, NoTax, ""},
    {"211", "支払手形", 3, "2110", 114, NoTax, ""},
    {"212", "買掛金", 3, "2110", 115, NoTax, "0001=デルタ物産|0002=イプシロン商事"},
    {"213", "短期借入金", 3, "2120", 116, NoTax, ""},
    {"214", "未払金", 3, "2130", 117, NoTax, ""},
    {"215", "未払法人税等", 3, "2130", 118, NoTax, ""},
    {"216", "預り金", 3, "2140", 120, NoTax, ""},
    {"217", "仮受消費税", 3, "2140", 121, NoTax, ""},
    {"218", "割引手形", 3, "2150", 122, NoTax, ""},
    {"219", "裏書手形", 3, "2150", 123, NoTax, ""},
    {"220", "未払消費税", 3, "2130", 119, NoTax, ""},
    {"221", "長期借入金", 3, "2210", 124, NoTax, ""},
    {"311", "資本金", 3, "3100", 125, NoTax, ""},
    {"321", "資本準備金", 3, "3200", 126, NoTax, ""},
    {"322", "その他資本剰余金", 3, "3220", 127, NoTax, ""},
    {"331", "利益準備金", 3, "3300", 128, NoTax, ""},
    {"332", "別途積立金", 3, "3320", 129, NoTax, ""},
    {"333", "繰越利益剰余金", 3, "3340", 130, NoTax, ""},
    {"341", "その他有価証券評価差額金", 3, "3500", 131, NoTax, ""},
    {"411", "売上高", 3, "4100", 132, SalesTax, ""},
    {"412", "売上値引戻り高", 4, "4100", 132, SalesTax, ""},
    {"511", "期首商品棚卸高", 1, "5100", 133, NoTax, ""},
    {"521", "仕入高", 1, "5260", 134, PurchaseTax, ""},
    {"522", "期末商品棚卸高", 2, "5300", 135, NoTax, ""},
    {"551", "材料仕入高", 1, "5510", 136, PurchaseTax, ""},
    {"561", "賃金", 1, "5600", 137, NoTax, ""},
    {"565", "外注加工費", 1, "5685", 138, PurchaseTax, ""},
    {"571", "電力料", 1, "5700", 139, PurchaseTax, ""},
    {"611", "役員報酬", 1, "6110", 140, NoTax, ""},
    {"612", "給料手当", 1, "6110", 141, NoTax, ""},
    {"613", "法定福利費", 1, "6120", 142, NoTax, ""},
    {"614", "旅費交通費", 1, "6130", 143, PurchaseTax, "0001=電車・バス|0002=タクシー"},
    {"615", "通信費", 1, "6130", 144, PurchaseTax, ""},
    {"616", "消耗品費", 1, "6140", 145, PurchaseTax, ""},
    {"617", "地代家賃", 1, "6150", 146, PurchaseTax, ""},
    {"618", "減価償却費", 1, "6160", 147, NoTax, ""},
    {"619", "支払手数料", 1, "6170", 148, PurchaseTax, ""},
    {"711", "受取利息", 3, "7100", 149, NoTax, ""},
    {"712", "雑収入", 3, "7100", 150, SalesTax, ""},
    {"721", "支払利息", 1, "7200", 151, NoTax, ""},
    {"811", "固定資産売却益", 3, "8100", 152, NoTax, ""},
    {"821", "固定資産除却損", 1, "8200", 153, NoTax, ""},
    {"831", "法人税、住民税及び事業税", 1, "8300", 154, NoTax, ""},
    // The sundry account stays out of every statement (group 9900).
    {"999", "諸口", 1, "9900", 0, NoTax, ""},
    // The consumption tax of the year: a refund still to come, and what it costs where the books
    // are read with tax included.
    {"143", "未収消費税等", 1, "1310", 155, NoTax, ""},
    {"620", "租税公課", 1, "6170", 156, NoTax, ""},
};

// Settlement lines. A line of several accounts, or whose caption differs from its one account's
// name, shows "-" for its codes.
const StatementLine kKsLines[] = {
    {101, "1110", 1, "現金及び預金"}, {102, "1130", 1, "受取手形"}, {103, "1130", 2, "売掛金"},
    {104, "1210", 1, "商品"}, {105, "1310", 1, "前払費用"}, {106, "1310", 2, "仮払消費税"},
    {107, "1410", 1, "建物"}, {108, "1420", 1, "車両運搬具"}, {109, "1430", 1, "工具器具備品"},
    {110, "1610", 1, "ソフトウェア"}, {111, "1710", 1, "投資有価証券"}, {112, "1720", 1, "差入保証金"},
    {113, "1810", 1, "開業費"}, {114, "2110", 1, "支払手形"}, {115, "2110", 2, "買掛金"},
    {116, "2120", 1, "短期借入金"}, {117, "2130", 1, "未払金"}, {118, "2130", 2, "未払法人税等"},
    {119, "2130", 3, "未払消費税"}, {120, "2140", 1, "預り金"}, {121, "2140", 2, "仮受消費税"},
    {122, "2150", 1, "割引手形"}, {123, "2150", 2, "裏書手形"}, {124, "2210", 1, "長期借入金"},
    {125, "3100", 1, "資本金"}, {126, "3200", 1, "資本準備金"}, {127, "3220", 1, "その他資本剰余金"},
    {128, "3300", 1, "利益準備金"}, {129, "3320", 1, "別途積立金"}, {130, "3340", 1, "繰越利益剰余金"},
    {131, "3500", 1, "その他有価証券評価差額金"}, {132, "4100", 1, "売上高"},
    {133, "5100", 1, "期首商品棚卸高"}, {134, "5260", 1, "当期商品仕入高"}, {135, "5300", 1, "期末商品棚卸高"},
    {136, "5510", 1, "材料費"}, {137, "5600", 1, "賃金"}, {138, "5685", 1, "外注加工費"},
    {139, "5700", 1, "電力料"}, {140, "6110", 1, "役員報酬"}, {141, "6110", 2, "給料手当"},
    {142, "6120", 1, "法定福利費"}, {143, "6130", 1, "旅費交通費"}, {144, "6130", 2, "通信費"},
    {145, "6140", 1, "消耗品費"}, {146, "6150", 1, "地代家賃"}, {147, "6160", 1, "減価償却費"},
    {148, "6170", 1, "支払手数料"}, {149, "7100", 1, "受取利息"}, {150, "7100", 2, "雑収入"},
    {151, "7200", 1, "支払利息"}, {152, "8100", 1, "固定資産売却益"}, {153, "8200", 1, "固定資産除却損"},
    {154, "8300", 1, "法人税、住民税及び事業税"}, {155, "1310", 3, "未収消費税等"}, {156, "6170", 2, "租税公課"},
};
// The A4 layout is the settlement layout with the selling and administrative expenses gathered
// into two lines.
const int kA4Offset = 100;
const StatementLine kA4Personnel = {240, "6110", 1, "人件費"};
const StatementLine kA4Other = {241, "6130", 1, "その他の販売費及び一般管理費"};

// The fixed statement lines (total lines): row, group code, caption, loss caption (sign-dependent
// when given) and settlement caption.
struct TotalLineDef {
    int row;
    const char* kgroup;
    const char* plus;
    const char* minus;
    const char* kessan;
};
// The row number is written out and does not follow the group code: rows 46 and 47 carry groups
// 5688 and 5790, which sort among the cost lines further up.
const TotalLineDef kTotalLines[] = {
    {1, "1120", "現金・預金", "", ""},
    {2, "1180", "当座資産", "", ""},
    {3, "1280", "棚卸資産", "", ""},
    {4, "1380", "その他流動資産", "", ""},
    {5, "1390", "流動資産合計", "", "流動資産"},
    {6, "1580", "有形固定資産合計", "", "有形固定資産"},
    {7, "1680", "無形固定資産合計", "", "無形固定資産"},
    {8, "1780", "投資その他の資産合計", "", "投資その他の資産"},
    {9, "1790", "固定資産合計", "", "固定資産"},
    {10, "1880", "繰延資産合計", "", "繰延資産"},
    {11, "1900", "資産合計", "", ""},
    {12, "2180", "流動負債合計", "", "流動負債"},
    {13, "2280", "固定負債合計", "", "固定負債"},
    {14, "2380", "特別法上の準備金合計", "", "特別法上の準備金"},
    {15, "2800", "負債合計", "", ""},
    {16, "3180", "資本金", "", ""},
    {17, "3210", "資本準備金", "", ""},
    {18, "3270", "その他資本剰余金", "", ""},
    {19, "3280", "資本剰余金合計", "", "資本剰余金"},
    {20, "3310", "利益準備金", "", ""},
    {21, "3330", "その他利益剰余金", "", ""},
    {22, "3380", "利益剰余金合計", "", "利益剰余金"},
    {23, "3480", "株主資本合計", "", "株主資本"},
    {24, "3580", "評価・換算差額等合計", "", "評価・換算差額等"},
    {25, "3680", "新株予約権合計", "", "新株予約権"},
    {26, "3800", "純資産合計", "", ""},
    {27, "3900", "負債・純資産合計", "", ""},
    {28, "4800", "売上高合計", "", "売上高"},
    {29, "5250", "期首商品棚卸高", "", ""},
    {30, "5400", "売上原価", "", "売上原価"},
    {31, "5580", "材料費", "", ""},
    {32, "5680", "労務費", "", ""},
    {33, "5780", "製造経費", "", ""},
    {34, "5830", "期首仕掛品棚卸高", "", ""},
    {35, "5880", "当期製品製造原価", "", ""},
    {36, "5900", "売上総利益", "売上総損失", ""},
    {37, "6180", "販売費及び一般管理費合計", "", "販売費及び一般管理費"},
    {38, "6200", "営業利益", "営業損失", ""},
    {39, "7180", "営業外収益合計", "", "営業外収益"},
    {40, "7280", "営業外費用合計", "", "営業外費用"},
    {41, "7300", "経常利益", "経常損失", ""},
    {42, "8180", "特別利益合計", "", "特別利益"},
    {43, "8280", "特別損失合計", "", "特別損失"},
    {44, "8290", "税引前当期純利益", "税引前当期純損失", ""},
    {45, "8400", "当期純利益", "当期純損失", ""},
    {46, "5688", "外注費", "", ""},
    {47, "5790", "当期総製造費用", "", ""},
};

struct GroupName {
    const char* kgroup;
    const char* name;
};
// Keyed by the coarse code that groupM0 produces, not by the group of an account.
const GroupName kGroupNames[] = {
    {"1100", "流動資産"}, {"1200", "その他流動資産"}, {"1400", "有形固定資産"}, {"1600", "無形固定資産"},
    {"1700", "投資その他の資産"}, {"1800", "繰延資産"}, {"2100", "流動負債"}, {"2200", "固定負債"},
    {"3100", "資本金"}, {"3200", "資本剰余金"}, {"3300", "利益剰余金"}, {"3500", "評価・換算差額等"},
    {"4100", "売上高"}, {"5100", "売上原価"}, {"5300", "売上原価"}, {"5500", "製造原価"}, {"5600", "製造原価"},
    {"5700", "製造原価"}, {"6100", "販売費及び一般管理費"}, {"7100", "営業外収益"}, {"7200", "営業外費用"},
    {"8100", "特別利益"}, {"8200", "特別損失"}, {"8300", "法人税等"}, {"9900", "諸口"},
};

// Keeps the first two digits, so "1130" becomes "1100" and "5685" becomes "5600". "1310" would
// give "1300", which has no name in kGroupNames, and is counted under "1200" instead.
QString groupM0(const QString& group) {
    const QString g = group.left(2) + QStringLiteral("00");
    return g == QLatin1String("1300") ? QStringLiteral("1200") : g;
}

// ---- Journals --------------------------------------------------------------------------------

enum TaxedSide { None, DebitTaxed, CreditTaxed };

// How a template finds its amount: drawn between low and high, or as part of what the row it
// clears holds (a collection or a payment follows the balance it settles; low is its least part).
enum AmountRule { Drawn, Settles };

struct TemplateDef {
    // Share of the draws: the weights add up to 86, so credit sales with weight 12 come up in 12
    // of 86 draws, before redraws for lack of room shift the mix.
    int weight;
    const char* debit;  // user codes, "|" between alternatives
    const char* credit;
    // For Drawn, both bounds of the amount, tax included. For Settles, high is not read, and a
    // part below low is replaced by the whole balance; a balance smaller than low is therefore
    // still settled in full.
    qint64 low, high;
    // Names the side that may carry tax; the kind comes from the account on that side, and an
    // account with NoTax stays untaxed.
    TaxedSide taxed;
    AmountRule rule;
    const char* text;
};

// The ordinary business of a small trading company with a workshop: sales and purchases on credit,
// their collection and payment (partly by notes), wages and expenses, interest, small asset deals.
// Sales carry a margin over purchases and costs, so each branch earns a profit in an ordinary year.
const TemplateDef kTemplates[] = {
    {12, "122", "411", 200000, 2500000, CreditTaxed, Drawn, "売上（掛）"},
    {4, "111", "411", 1000, 200000, CreditTaxed, Drawn, "現金売上"},
    {9, "113", "122", 30000, 0, None, Settles, "売掛金回収"},
    {2, "121", "122", 100000, 1500000, None, Drawn, "約束手形受取"},
    {1, "112", "218", 100000, 800000, None, Drawn, "手形割引"},
    {1, "218", "121", 100000, 0, None, Settles, "割引手形期日落ち"},
    {1, "212", "219", 100000, 600000, None, Drawn, "手形裏書譲渡"},
    {1, "219", "121", 100000, 0, None, Settles, "裏書手形期日落ち"},
    {8, "521", "212", 30000, 1400000, DebitTaxed, Drawn, "商品仕入"},
    {6, "212", "113", 30000, 0, None, Settles, "買掛金支払"},
    {2, "212", "211", 100000, 0, None, Settles, "支払手形振出"},
    {2, "211", "112", 100000, 0, None, Settles, "支払手形決済"},
    {8, "614|615|616|617|619", "111|113", 1000, 300000, DebitTaxed, Drawn, "経費支払"},
    {3, "611|612", "113", 200000, 1500000, None, Drawn, "給与支払"},
    {2, "612", "216", 10000, 100000, None, Drawn, "源泉所得税預り"},
    {1, "613", "113", 50000, 300000, None, Drawn, "社会保険料"},
    {1, "216", "113", 10000, 0, None, Settles, "預り金納付"},
    {2, "551", "212", 20000, 800000, DebitTaxed, Drawn, "材料仕入"},
    {2, "561", "113", 100000, 800000, None, Drawn, "賃金支払"},
    {1, "565", "214", 50000, 500000, DebitTaxed, Drawn, "外注加工"},
    {1, "571", "113", 10000, 200000, DebitTaxed, Drawn, "電力料"},
    {1, "412", "122", 5000, 200000, DebitTaxed, Drawn, "売上値引"},
    {1, "113", "711", 100, 20000, None, Drawn, "預金利息"},
    {1, "721", "113", 1000, 50000, None, Drawn, "借入金利息"},
    {2, "213", "113", 100000, 0, None, Settles, "短期借入金返済"},
    {1, "221", "113", 100000, 1000000, None, Drawn, "長期借入金返済"},
    {1, "154|161", "214", 50000, 800000, DebitTaxed, Drawn, "備品購入"},
    {2, "214", "113", 50000, 0, None, Settles, "未払金支払"},
    {1, "111", "712", 1000, 100000, CreditTaxed, Drawn, "雑収入"},
    {1, "113", "811", 10000, 300000, None, Drawn, "固定資産売却"},
    {1, "821", "154", 10000, 200000, None, Drawn, "固定資産除却"},
    {1, "141", "113", 10000, 300000, None, Drawn, "保険料前払"},
    {1, "171|172", "113", 100000, 1000000, None, Drawn, "投資"},
    {1, "111", "113", 50000, 500000, None, Drawn, "預金引出"},
    {1, "112", "113", 500000, 3000000, None, Drawn, "当座預金へ預入"},
};

// Openings of the previous year on the account's own side, for the head office; the branch has
// two fifths of them and no capital. Retained earnings take what balances the branch's books.
struct OpeningDef {
    const char* user;
    // The sub-account, or a blank for an account without any. It becomes part of the key, so it
    // has to match the codes in kAccounts.
    const char* hcode;
    qint64 amount;
};
const OpeningDef kOpenings[] = {
    {"111", " ", 800000}, {"112", " ", 3000000}, {"113", "0001", 6000000}, {"113", "0002", 4000000},
    {"121", " ", 1200000}, {"122", "0001", 2500000}, {"122", "0002", 1800000}, {"122", "0003", 900000},
    {"131", " ", 3500000}, {"141", " ", 300000}, {"151", " ", 20000000}, {"152", " ", 6000000},
    {"153", " ", 2500000}, {"154", " ", 1500000}, {"161", " ", 800000}, {"171", " ", 2000000},
    {"172", " ", 1000000}, {"181", " ", 200000}, {"211", " ", 1500000}, {"212", "0001", 2200000},
    {"212", "0002", 1300000}, {"213", " ", 5000000}, {"214", " ", 600000}, {"215", " ", 400000},
    {"220", " ", 350000}, {"216", " ", 250000}, {"218", " ", 500000}, {"221", " ", 10000000},
    {"311", " ", 10000000}, {"321", " ", 2000000}, {"322", " ", 500000}, {"331", " ", 1000000},
    {"332", " ", 3000000}, {"341", " ", 100000},
};

// Besides naming the branch, this code selects the size of its figures: openings, depreciation and
// least stock use five fifths here and two fifths elsewhere.
const QString kHeadOffice = QStringLiteral("01");
const QString kBranchOffice = QStringLiteral("02");
// The department that journal() gives to income-statement sides; every branch must list it, as
// both do in makeChart.
const QString kCommon = QStringLiteral("00");
// One blank, not an empty string. It marks the account's own row as opposed to a sub-account, and
// keys match only when both sides use the same marker.
const QString kNoSub = QStringLiteral(" ");

// Holds the company under construction and the random generator that all steps share. Because
// every draw moves the generator on, adding, dropping or reordering one changes all the journals
// that follow it, even for the same seed. The lookups return pointers into data_.accounts, so the
// chart must be complete before anything else runs and must not grow afterwards.
class Builder {
public:
    explicit Builder(const CompanyOptions& options) : rng_(options.seed) { data_.options = options; }

    // To be called once per Builder, since accounts, lines and keys are appended to what data_
    // already holds.
    CompanyData build();

private:
    void makeChart();
    void makeKeys();
    // Both sides are booked on the account's own row. A caller using an account kept by
    // sub-account has to fill in hcode afterwards, as loan() and year() do for the bank.
    Journal journal(const QString& scode, const QDate& date, int mnum, const QString& dr, const QString& cr,
                    qint64 amount, const QString& text);
    Journal ordinaryJournal(const QString& scode, const QDate& date, int mnum, const Books& books);
    // Reads and changes books, so the ordinary journals of the year must already be posted there.
    void settlement(QList<Journal>& out, const QDate& yearStart, Books& books);
    QList<Journal> year(const QDate& yearStart, const QMap<Key, qint64>& opening);
    QList<Journal> earlierYear(const QDate& yearStart);
    QMap<Key, qint64> carriedForward(const QMap<Key, qint64>& opening, const QList<Journal>& journals) const;
    // Draws a sub-account and a department where the account needs them, and so uses up random
    // numbers even when the amount is 0.
    JournalSide side(const QString& usercode, const QString& scode, qint64 amount, bool taxed);
    // Dereferences the lookup without a test: the code must be one of those in kAccounts.
    const Account& byUser(const QString& usercode) const { return *data_.accountByUserCode(usercode); }
    Books openBooks(const QMap<Key, qint64>& opening) const;
    Journal loan(const QString& scode, const QDate& date, int mnum, const QString& bank, qint64 lacking);
    QString fullestDeposit(const QString& scode, const Books& books) const;
    // Balance-sheet rows that must stay on their own side (not the contra accounts nor the sundry).
    bool keepsItsSide(const QString& kcode) const;
    // The key has no department, so it finds balance-sheet rows only; income-statement rows are
    // kept by department.
    Key row(const QString& scode, const QString& usercode, const QString& hcode = QStringLiteral(" ")) const {
        return {scode, byUser(usercode).kcode, hcode, QString()};
    }

    CompanyData data_;
    Random rng_;
};

void Builder::makeChart() {
    data_.tradeName = QStringLiteral("デモ商事株式会社");
    int a3 = 301;
    QMap<QString, int> a3Numbers;
    for (std::size_t i = 0; i < std::size(kAccounts); ++i) {
        const AccountDef& d = kAccounts[i];
        Account a;
        // The internal code comes from the position: the first account is 1001, the second 1002.
        // Inserting a row in the middle of kAccounts shifts all later codes, while appending
        // leaves the existing ones alone. side() and writeMasters also rely on both lists having
        // the same order.
        a.kcode = QString::number(1001 + int(i));
        a.usercode = QString::fromUtf8(d.user);
        a.name = QString::fromUtf8(d.name);
        a.dac = d.dac;
        // The side of the line an account is shown in. A deducted account takes the opposite of
        // its own side: accumulated depreciation (2) sits in an asset line (1), sales returns (4)
        // in the sales line (3).
        a.bldac = d.dac == 2 ? 1 : d.dac == 4 ? 3 : d.dac;
        a.group = QString::fromUtf8(d.group);
        a.bpflg = a.group < QLatin1String("4000") || a.group == QLatin1String("9900") ? QStringLiteral("B")
                                                                                       : QStringLiteral("P");
        a.ksLine = d.ksLine;
        if (d.ksLine) {
            a.a4Line = d.ksLine + kA4Offset;
            if (a.group == QLatin1String("6110") || a.group == QLatin1String("6120"))
                a.a4Line = kA4Personnel.rec;
            else if (a.group > QLatin1String("6120") && a.group < QLatin1String("6180"))
                a.a4Line = kA4Other.rec;
            // In this layout every account has a line to itself, numbered from 301 with a running
            // number inside its group. The first three accounts share group 1110 and get 301, 302
            // and 303 with the numbers 1, 2 and 3.
            a.a3Line = a3++;
            data_.a3Lines.append({a.a3Line, a.group, ++a3Numbers[a.group], QString()});
        }
        // Only the codes are kept here; the names stay in kAccounts, from where writeMasters
        // passes the whole list on.
        for (const QString& s : QString::fromUtf8(d.subs).split('|', Qt::SkipEmptyParts))
            a.subAccounts << s.section('=', 0, 0);
        data_.accounts.append(a);
    }
    for (const StatementLine& l : kKsLines) {
        data_.ksLines.append(l);
        // Must cover the same groups as the two branches above that redirect a4Line. A group
        // treated differently here would leave accounts pointing at a line that is not written, or
        // a line without accounts.
        const bool sga = l.kgroup > QLatin1String("6100") && l.kgroup < QLatin1String("6180");
        if (!sga)
            data_.a4Lines.append({l.rec + kA4Offset, l.kgroup, l.subrec, l.name});
    }
    data_.a4Lines.append(kA4Personnel);
    data_.a4Lines.append(kA4Other);

    data_.branches = {{kHeadOffice, QStringLiteral("本店"), {kCommon, "10", "20"}},
                      {kBranchOffice, QStringLiteral("大阪支店"), {kCommon, "10"}}};
    // These lookups need the finished chart, so they come after the account loop.
    data_.cashAccount = byUser("111").kcode;
    data_.provisionalTaxPaid = byUser("142").kcode;
    data_.provisionalTaxReceived = byUser("217").kcode;
    data_.retainedEarnings = byUser("333").kcode;
    data_.sundryAccount = byUser("999").kcode;
    data_.notesReceivable = byUser("121").kcode;
    data_.discountedNotes = byUser("218").kcode;
    data_.endorsedNotes = byUser("219").kcode;
}

// Every branch uses every account: balance-sheet accounts without a department, income-statement
// accounts in each department of the branch; each with its own figures (" ") and its sub-accounts.
void Builder::makeKeys() {
    for (const Branch& b : data_.branches)
        for (const Account& a : data_.accounts) {
            // The list with one null string makes the department loop run once for a balance-sheet
            // account. Travel expenses, with two sub-accounts, get 3 x 3 = 9 keys in the head
            // office with its three departments; the ordinary deposit gets 3.
            const QStringList departments = a.bpflg == QLatin1String("P") ? b.departments : QStringList{QString()};
            for (const QString& d : departments) {
                data_.keys.append({b.scode, a.kcode, kNoSub, d});
                for (const QString& h : a.subAccounts)
                    data_.keys.append({b.scode, a.kcode, h, d});
            }
        }
    // Puts the keys in the order of Key, in which writeCompanyData later writes the summaries,
    // independent of the nesting of the loops above.
    std::sort(data_.keys.begin(), data_.keys.end());
}

JournalSide Builder::side(const QString& usercode, const QString& scode, qint64 amount, bool taxed) {
    const Account& a = byUser(usercode);
    JournalSide s;
    s.kcode = a.kcode;
    // An account kept by sub-account takes every journal on one of them, as the journal check
    // demands of any entry.
    if (!a.subAccounts.isEmpty())
        s.hcode = a.subAccounts.at(rng_.below(int(a.subAccounts.size())));
    if (a.bpflg == QLatin1String("P")) {
        // The branch must be one of data_.branches, as the result of the search is used without a
        // test. The department is drawn from this branch's own list, so no journal lands on a
        // department without a key.
        const Branch& b = *std::find_if(data_.branches.begin(), data_.branches.end(),
                                        [&](const Branch& x) { return x.scode == scode; });
        s.bcode = b.departments.at(rng_.below(int(b.departments.size())));
    }
    if (taxed) {
        // Amounts are entered with tax; the tax is a tenth of the amount without it.
        s.taxKind = kAccounts[&a - data_.accounts.data()].taxKind;
        if (s.taxKind != NoTax)
            s.zei = amount * 10 / 110;
    }
    // Taken as the rest, so that both parts add up to the amount whatever the division drops:
    // 1,000 gives a tax of 90 and 910 without tax.
    s.nuk = amount - s.zei;
    return s;
}

// Both callbacks dereference the account they look up, so every code in the opening and in the
// journals must be in the chart.
Books Builder::openBooks(const QMap<Key, qint64>& opening) const {
    const ProvisionalTaxAccounts tax{data_.provisionalTaxReceived, data_.provisionalTaxPaid};
    return Books([this](const QString& k) { return data_.account(k)->debitSide(); },
                 [this](const QString& k) { return data_.account(k)->bpflg == QLatin1String("P"); }, &tax, opening);
}

bool Builder::keepsItsSide(const QString& kcode) const {
    // The debit and credit accounts of the plain kinds 1 and 3 qualify. Accumulated depreciation,
    // as kind 2, is left out, and so are all income-statement accounts, which may be booked on
    // either side.
    const Account* a = data_.account(kcode);
    return a->bpflg == QLatin1String("B") && (a->dac == 1 || a->dac == 3) && kcode != data_.sundryAccount;
}

// An untaxed journal of two accounts without sub-accounts; income-statement sides in the common
// department.
Journal Builder::journal(const QString& scode, const QDate& date, int mnum, const QString& dr, const QString& cr,
                         qint64 amount, const QString& text) {
    Journal j;
    j.scode = scode;
    j.date = date;
    j.mnum = mnum;
    j.text = text;
    const Account& da = byUser(dr);
    const Account& ca = byUser(cr);
    // With NoTax the whole amount goes into the part without tax, and the tax part is 0.
    j.debit = {da.kcode, kNoSub, da.bpflg == QLatin1String("P") ? kCommon : QString(), amount, 0, NoTax};
    j.credit = {ca.kcode, kNoSub, ca.bpflg == QLatin1String("P") ? kCommon : QString(), amount, 0, NoTax};
    return j;
}

// One ordinary journal that keeps every balance on its side: a side that lowers a balance takes at
// most what the row holds (a receivable is collected from a customer who owes, notes are discounted
// or endorsed only while some are held); a payment the deposit cannot meet becomes a bank loan
// drawn first; what cannot be booked at all is drawn again.
Journal Builder::ordinaryJournal(const QString& scode, const QDate& date, int mnum, const Books& books) {
    // Added up once, on the first call, from the weights in the table; a changed weight needs no
    // other change.
    static const int totalWeight = [] {
        int w = 0;
        for (const TemplateDef& t : kTemplates)
            w += t.weight;
        return w;
    }();
    const auto choose = [&](const char* list) {
        const QStringList options = QString::fromUtf8(list).split('|');
        return options.at(rng_.below(int(options.size())));
    };
    const QString deposit = byUser("113").kcode;
    // Repeats until a draw fits. This can end because the sales templates lower no balance-sheet
    // row, so they find room whatever the books hold.
    for (;;) {
        int pick = rng_.below(totalWeight);
        const TemplateDef* t = kTemplates;
        // Walks along the weights: a pick of 13 passes the first template (12), leaves 1, and
        // stops at the second, whose weight is 4. As pick is below the total, the walk ends inside
        // the table.
        while (pick >= t->weight)
            pick -= (t++)->weight;
        const QString dr = choose(t->debit), cr = choose(t->credit);
        Journal j;
        j.scode = scode;
        j.date = date;
        j.mnum = mnum;
        j.text = QString::fromUtf8(t->text);
        // Drawn in tens, so the amount is a multiple of 10. A settling template starts at 0,
        // because its amount depends on the sub-account that is chosen further down.
        qint64 amount = t->rule == Drawn ? rng_.between(t->low / 10, t->high / 10) * 10 : 0;
        j.debit = side(dr, scode, amount, t->taxed == DebitTaxed);
        j.credit = side(cr, scode, amount, t->taxed == CreditTaxed);

        // The sides that lower a balance draw on a row that holds something.
        const auto lowers = [&](const JournalSide& s, bool debit) {
            // A debit lowers a credit account and a credit lowers a debit account. Collecting a
            // receivable lowers the customer's row, while selling on credit raises it and needs no
            // check.
            return keepsItsSide(s.kcode) && debit != data_.account(s.kcode)->debitSide();
        };
        for (const auto& [s, debit] : {std::pair{&j.debit, true}, std::pair{&j.credit, false}}) {
            const Account& a = *data_.account(s->kcode);
            if (!lowers(*s, debit) || a.subAccounts.isEmpty())
                continue;
            // Only a credit to the deposit gets here, since a debit raises it. The choice replaces
            // the random bank from side() and makes a shortage less likely.
            if (a.kcode == deposit) {
                // Payments go out of the bank account that holds the most.
                s->hcode = fullestDeposit(scode, books);
                continue;
            }
            QStringList held;
            for (const QString& h : a.subAccounts)
                if (books.held({scode, a.kcode, h, QString()}) > 0)
                    held << h;
            // Nothing held anywhere: the journal finds no room and is drawn again.
            s->hcode = held.isEmpty() ? a.subAccounts.first() : held.at(rng_.below(int(held.size())));
        }
        if (t->rule == Settles) {
            // A payment debits the liability it settles, which is then the debit side. In a
            // collection the debit raises cash, so the receivable on the credit side is the one
            // settled.
            const JournalSide& settled = lowers(j.debit, true) && !data_.account(j.debit.kcode)->debitSide()
                                             ? j.debit
                                             : j.credit;
            const qint64 owed = books.held({scode, settled.kcode, settled.hcode, QString()});
            // Settles 50 to 100 percent, rounded down to tens: 123,456 at 70 percent gives 86,419
            // and then 86,410. If 40,000 are owed and low is 30,000, 60 percent would be 24,000,
            // so all 40,000 are taken.
            amount = owed * rng_.between(50, 100) / 100 / 10 * 10;
            if (amount < t->low)
                amount = owed;
        }
        // What each lowering side can give up; notes are discounted or endorsed only while held.
        qint64 room = amount;
        const JournalSide* short_ = nullptr;
        for (const auto& [s, debit] : {std::pair{&j.debit, true}, std::pair{&j.credit, false}}) {
            if (lowers(*s, debit)) {
                const qint64 held = books.held({scode, s->kcode, s->hcode, QString()});
                if (held < room) {
                    room = held;
                    short_ = s;
                }
            }
        }
        if (j.credit.kcode == data_.discountedNotes || j.credit.kcode == data_.endorsedNotes) {
            // Notes already discounted or endorsed still stand in 121 until they fall due, so they
            // are subtracted. With the head office's first openings, 1,200,000 held and 500,000
            // discounted, at most 700,000 can be passed on.
            const qint64 notes = books.held(row(scode, "121")) - books.held(row(scode, "218")) -
                                 books.held(row(scode, "219"));
            room = std::min(room, notes);
        }
        // The loan is returned in place of the drawn journal, which is dropped and not kept for
        // later. Settling payments and repayments of the long-term loan (221) do not borrow; they
        // are cut down to what the deposit holds.
        if (room < amount && short_ && short_->kcode == deposit && t->rule == Drawn && dr != QLatin1String("221"))
            return loan(scode, date, mnum, short_->hcode, amount - room);
        // An overdrawn or empty row counts as no room. Anything under 1,000 after the cut is not
        // worth a journal and leads to a new draw.
        amount = std::max<qint64>(room, 0) / 10 * 10;
        if (amount < 1000)
            continue;
        // The amount may have changed since side() split it, so tax and remainder are worked out
        // again; the tax kind set there stays valid.
        const auto resize = [&](JournalSide& s) {
            if (s.taxKind != NoTax)
                s.zei = amount * 10 / 110;
            s.nuk = amount - s.zei;
        };
        resize(j.debit);
        resize(j.credit);
        return j;
    }
}

// A short-term bank loan paid into a deposit account, in whole millions, for a payment it lacks.
Journal Builder::loan(const QString& scode, const QDate& date, int mnum, const QString& bank, qint64 lacking) {
    // Rounded up to the next million: lacking 1 yields 1,000,000, lacking 1,000,000 yields the
    // same, and lacking 2,300,000 yields 3,000,000. The deposit can therefore meet the payment
    // that follows.
    Journal j = journal(scode, date, mnum, "113", "213", (lacking + 999999) / 1000000 * 1000000, QStringLiteral("借入"));
    j.debit.hcode = bank;
    return j;
}

// The bank that holds the most (the deposit account is kept by bank).
QString Builder::fullestDeposit(const QString& scode, const Books& books) const {
    const QStringList banks = byUser("113").subAccounts;
    // Starts with the first bank and changes only for a larger balance, so a tie goes to the bank
    // listed first and the result does not depend on chance.
    QString best = banks.first();
    for (const QString& h : banks)
        if (books.held(row(scode, "113", h)) > books.held(row(scode, "113", best)))
            best = h;
    return best;
}

// The settlement entries of each branch: the quarters' depreciation; at the year end the stock
// taken, the consumption tax of the year and the corporation tax on the year's profit.
void Builder::settlement(QList<Journal>& out, const QDate& yearStart, Books& books) {
    // Dates the entry at the end of the quarter's third month and puts it in period 4, 8, 12 or
    // 16. It is posted at once, since the following entries read the balances it changes. Entries
    // of amount 0 are dropped, which lets the callers below pass on empty remainders.
    const auto entry = [&](const QString& scode, int quarter, Journal j) {
        if (j.debit.amount() == 0)
            return;
        j.date = monthEnd(yearStart, quarter * 3 + 2);
        j.mnum = 4 * (quarter + 1);
        j.kessan = 1;
        j.scode = scode;
        books.post(j);
        out.append(j);
    };
    const auto plain = [&](const QString& scode, int quarter, const char* dr, const char* cr, qint64 amount,
                           const QString& text) {
        entry(scode, quarter, journal(scode, QDate(), 0, dr, cr, amount, text));
    };
    for (const Branch& b : data_.branches) {
        // Depreciation is thus 150,000 a quarter in the head office and 60,000 in the branch.
        const qint64 part = b.scode == kHeadOffice ? 5 : 2; // fifths
        for (int q = 0; q < 4; ++q)
            plain(b.scode, q, "618", "152", 30000 * part, QStringLiteral("減価償却"));
        // Read before the next entry clears the stock account. The old stock goes to cost of
        // sales, then the counted stock is entered anew.
        const qint64 stock = books.held(row(b.scode, "131"));
        plain(b.scode, 3, "511", "131", stock, QStringLiteral("期首商品振替"));
        // Between 90 and 115 percent of the old stock, in whole thousands: 3,500,000 at 105
        // percent gives 3,675,000. The lower limit, 500,000 or 200,000, keeps a branch from
        // running out of stock over the years.
        const qint64 counted = std::max(stock * rng_.between(90, 115) / 100, 100000 * part) / 1000 * 1000;
        plain(b.scode, 3, "131", "522", counted, QStringLiteral("期末商品棚卸"));

        // The consumption tax of the year: the tax received less the tax paid is owed (a refund
        // when less). Booked as the tax of a taxes-and-dues line, it clears the provisional tax
        // accounts of the tax-excluded figures and is the year's tax cost in the tax-included ones.
        const qint64 received = books.balance(row(b.scode, "217"), true);
        const qint64 paid = books.balance(row(b.scode, "142"), true);
        const auto taxLine = [&](qint64 amount, int kind) {
            // journal() is used only to get a side with the right account and the common
            // department. The side then carries nothing but tax, so its whole amount counts as
            // tax.
            Journal j = journal(b.scode, QDate(), 0, "620", "620", amount, QString());
            JournalSide s = j.debit;
            s.nuk = 0;
            s.zei = amount;
            s.taxKind = kind;
            return s;
        };
        if (received != 0) {
            // The journal starts as 143 against 220, and the tax line replaces one side. A
            // positive balance becomes tax cost against tax payable; a negative one becomes a
            // refund claim against tax cost.
            const qint64 r = std::abs(received);
            Journal j = journal(b.scode, QDate(), 0, "143", "220", r, QStringLiteral("消費税等の確定"));
            (received > 0 ? j.debit : j.credit) = taxLine(r, SalesTax);
            entry(b.scode, 3, j);
        }
        if (paid > 0) {
            // Tax paid is first set against tax payable, and only the rest becomes a refund claim.
            // Starting with nothing payable, 500,000 received and 620,000 paid leave 0 payable and
            // 120,000 to be refunded; 800,000 received and 500,000 paid leave 300,000 payable.
            const qint64 owed = std::min(paid, std::max<qint64>(books.held(row(b.scode, "220")), 0));
            Journal j = journal(b.scode, QDate(), 0, "220", "620", owed, QStringLiteral("仮払消費税等の精算"));
            j.credit = taxLine(owed, PurchaseTax);
            entry(b.scode, 3, j);
            Journal refund = journal(b.scode, QDate(), 0, "143", "620", paid - owed, QStringLiteral("消費税等の還付"));
            refund.credit = taxLine(paid - owed, PurchaseTax);
            entry(b.scode, 3, refund);
        }
        // Comes last because the profit must already contain depreciation, stock and consumption
        // tax. 30 percent in whole hundreds: a profit of 1,234,567 gives 370,300. The least tax is
        // 70,000, also in a year with a loss.
        const qint64 tax = std::max(books.profit(b.scode) * 30 / 100, qint64(70000)) / 100 * 100;
        plain(b.scode, 3, "831", "215", tax, QStringLiteral("法人税等"));
    }
}

// A year's journals, month by month in date order. The month after the year's start pays the
// corporation and consumption taxes of the year before and collects a tax refund; the other
// journals are the ordinary business. Every balance-sheet row keeps its side at every journal, so
// also at every month end and at the year end.
QList<Journal> Builder::year(const QDate& yearStart, const QMap<Key, qint64>& opening) {
    QList<Journal> out;
    // Counts the ordinary journals together with tax payments and the loans for them; the
    // settlement entries come on top. With 0 or less the year stays wholly empty, settlement
    // included.
    const int count = data_.options.journals;
    if (count <= 0)
        return out;
    Books books = openBooks(opening);
    struct Due {
        QString scode;
        const char* account; // the row paid off or collected
        bool pays;
        QString text;
    };
    // Worked off from the front, the head office's items before the branch's.
    QList<Due> due;
    for (const Branch& b : data_.branches) {
        due.append({b.scode, "215", true, QStringLiteral("法人税等納付")});
        due.append({b.scode, "220", true, QStringLiteral("消費税等納付")});
        due.append({b.scode, "143", false, QStringLiteral("消費税等還付金入金")});
    }
    for (int m = 0; m < 12; ++m) {
        // The difference of two running totals spreads the count without losing any: 100 journals
        // give 8, 8 and 9 in the first three months and exactly 100 over the year. The 64-bit
        // product keeps a large count from overflowing.
        const int inMonth = int(qint64(count) * (m + 1) / 12 - qint64(count) * m / 12);
        const QDate first = yearStart.addMonths(m);
        QList<QDate> dates;
        for (int i = 0; i < inMonth; ++i)
            dates.append(first.addDays(rng_.below(first.daysInMonth())));
        // All dates of the month are drawn and sorted before the first journal is made, because
        // every journal is checked against the balances left by the earlier ones.
        std::sort(dates.begin(), dates.end());
        const int mnum = periodOfMonthIndex(m);
        for (const QDate& date : dates) {
            // A large company takes its time here already: a signal stops it between journals.
            platform::progressPoint();
            std::optional<Journal> j;
            // From the second month on, open items take the journal slots before ordinary business
            // does. An item with no balance is dropped without using a slot. If the month has too
            // few slots, the rest wait for the following months.
            while (m >= 1 && !j && !due.isEmpty()) {
                const Due d = due.front();
                const qint64 amount = books.held(row(d.scode, d.account));
                const QString bank = fullestDeposit(d.scode, books);
                const qint64 cash = books.held(row(d.scode, "113", bank));
                if (amount <= 0) {
                    due.removeFirst();
                } else if (d.pays && cash < amount) {
                    // The item stays at the front of the queue, so the next slot makes the payment
                    // from the deposit the loan has just filled.
                    j = loan(d.scode, date, mnum, bank, amount - cash);
                } else {
                    j = d.pays ? journal(d.scode, date, mnum, d.account, "113", amount, d.text)
                               : journal(d.scode, date, mnum, "113", d.account, amount, d.text);
                    (d.pays ? j->credit : j->debit).hcode = bank;
                    due.removeFirst();
                }
            }
            if (!j) {
                // About 65 of 100 ordinary journals belong to the head office.
                const QString scode = rng_.below(100) < 65 ? kHeadOffice : kBranchOffice;
                j = ordinaryJournal(scode, date, mnum, books);
            }
            // Has to follow before the next journal is drawn; otherwise two journals could both
            // spend the same balance.
            books.post(*j);
            out.append(*j);
        }
    }
    QList<Journal> closing;
    settlement(closing, yearStart, books);
    out += closing;
    // Numbers are given only when the settlement entries are in the list too.
    numberJournals(out);
    return out;
}

// Movement of each summary row and period on the row's own side; tax-excluded figures also put the
// tax of the journal lines on the provisional tax accounts.
QMap<Key, Periods> movements(const CompanyData& d, const QList<Journal>& journals, bool taxExcluded) {
    // Lives only for the duration of the call below, which receives its address or, for figures
    // with tax included, a null pointer.
    const ProvisionalTaxAccounts tax{d.provisionalTaxReceived, d.provisionalTaxPaid};
    return demodata::movements(
        journals, [&](const QString& kcode) { return d.account(kcode)->debitSide(); },
        taxExcluded ? &tax : nullptr);
}

// The year before the previous one, from its entered openings, with a random sequence of its own.
QList<Journal> Builder::earlierYear(const QDate& yearStart) {
    // The generator is set aside and put back, so the two later years begin at the start of the
    // seed's own sequence, however many numbers this year uses. Their amounts still depend on the
    // balances it leaves behind.
    Random later = rng_;
    rng_ = Random(data_.options.seed ^ 0x5EEDF00Dull);
    QList<Journal> out = year(yearStart, data_.earlierOpening);
    rng_ = later;
    return out;
}

// The next year's opening: the closing in the tax-excluded figures, the result of the
// income-statement accounts moved into retained earnings.
QMap<Key, qint64> Builder::carriedForward(const QMap<Key, qint64>& opening, const QList<Journal>& journals) const {
    const QMap<Key, Periods> moved = movements(data_, journals, true);
    // Starts from the opening, so that rows without any movement in the year are carried on as
    // well.
    QMap<Key, qint64> closing = opening;
    for (auto it = moved.begin(); it != moved.end(); ++it)
        closing[it.key()] += total(it.value());
    QMap<Key, qint64> next;
    for (auto it = closing.begin(); it != closing.end(); ++it) {
        const Account* a = data_.account(it.key().kcode);
        if (a->bpflg == QLatin1String("P")) {
            // Debit accounts reduce the result and credit accounts raise it: sales of 900 and
            // purchases of 600 add 300. The sum operator is needed because many accounts, and the
            // old balance of retained earnings itself, meet in this one row.
            next[{it.key().scode, data_.retainedEarnings, kNoSub, QString()}] +=
                a->debitSide() ? -it.value() : it.value();
        } else if (it.value() != 0) {
            next[it.key()] += it.value();
        }
    }
    return next;
}

// The steps build on each other: keys and openings need the chart, and each year needs the closing
// of the year before. The generation therefore runs from the oldest year to the current one.
CompanyData Builder::build() {
    makeChart();
    makeKeys();

    // The openings of the year before the previous one; retained earnings balance each branch's
    // books.
    for (const Branch& b : data_.branches) {
        const qint64 part = b.scode == kHeadOffice ? 5 : 2;
        qint64 debitMinusCredit = 0;
        for (const OpeningDef& o : kOpenings) {
            const Account& a = byUser(QString::fromUtf8(o.user));
            // Skips capital and reserves, whose groups start at "3000", for the branch.
            if (b.scode != kHeadOffice && a.group >= QLatin1String("3000"))
                continue;
            const qint64 v = o.amount * part / 5;
            data_.earlierOpening[{b.scode, a.kcode, QString::fromUtf8(o.hcode), QString()}] = v;
            debitMinusCredit += a.debitSide() ? v : -v;
        }
        // Debits less credits, entered on the credit side, makes each branch balance by itself.
        // The opening table gives 7,300,000 for the head office and 9,560,000 for the branch.
        data_.earlierOpening[{b.scode, data_.retainedEarnings, kNoSub, QString()}] = debitMinusCredit;
    }

    const QDate start = data_.options.fiscalStart;
    data_.earlierJournals = earlierYear(start.addYears(-2));
    data_.previousOpening = carriedForward(data_.earlierOpening, data_.earlierJournals);
    data_.previousJournals = year(start.addYears(-1), data_.previousOpening);
    data_.yearOpening = carriedForward(data_.previousOpening, data_.previousJournals);

    const QList<Journal> current = year(start, data_.yearOpening);
    // The current year is generated in full and then divided. Journals up to this period are kept
    // apart: writeCompanyData uses them for opening figures but does not write them as journals.
    const int before = data_.periodsBeforeStart();
    for (const Journal& j : current)
        (j.mnum <= before ? data_.journalsBeforeStart : data_.journals).append(j);
    return data_;
}

// ---- Writing -------------------------------------------------------------------------------

void writeMasters(TIBDatabase& db, TIBTransaction& tr, const CompanyData& d) {
    writeStatementLines(db, tr, "EXTERKS", d.ksLines);
    writeStatementLines(db, tr, "EXTERA4", d.a4Lines);
    writeStatementLines(db, tr, "EXTERA3", d.a3Lines);
    {
        Insert ins(db, tr, "ACCDEF3", {"KGROUP", "GROUPNAME"});
        for (const GroupName& g : kGroupNames) {
            ins["KGROUP"].setString(QString::fromUtf8(g.kgroup));
            ins["GROUPNAME"].setString(QString::fromUtf8(g.name));
            ins.exec();
        }
    }
    QList<ChartAccount> chart;
    // One index serves both lists, which works because makeChart filled d.accounts in the order of
    // kAccounts. Sorting the accounts would attach wrong tax codes and sub-accounts.
    for (qsizetype i = 0; i < d.accounts.size(); ++i) {
        const Account& a = d.accounts[i];
        chart.append({a.kcode, a.usercode, a.name, a.dac, a.bldac, groupM0(a.group), a.group, a.bpflg, a.ksLine,
                      a.a4Line, a.a3Line, taxCode(kAccounts[i].taxKind), QString::fromUtf8(kAccounts[i].subs)});
    }
    writeChart(db, tr, chart);
    writeSystemAccounts(db, tr,
                        {{"現金", d.cashAccount}, {"仮払消費税", d.provisionalTaxPaid},
                         {"仮受消費税", d.provisionalTaxReceived}, {"繰越利益剰余金", d.retainedEarnings},
                         {"諸口", d.sundryAccount}, {"受取手形", d.notesReceivable},
                         {"割引手形", d.discountedNotes}, {"裏書手形", d.endorsedNotes}});
    QList<TotalLineRow> totalLines;
    for (const TotalLineDef& t : kTotalLines)
        totalLines.append({t.row, QString::fromUtf8(t.kgroup), QString::fromUtf8(t.plus), QString::fromUtf8(t.minus),
                           QString::fromUtf8(t.kessan), 0, 0});
    writeTotalLines(db, tr, totalLines, false);
    Organisation o;
    // The empty code stands for rows without a department, as balance-sheet accounts have. The
    // codes must cover those given to the branches in makeChart.
    o.departments = {{"", "（部門なし）"}, {"00", "共通部門"}, {"10", "営業部"}, {"20", "管理部"}};
    o.departmentGroupName = QStringLiteral("営業・管理");
    o.departmentGroup = {QStringLiteral("10"), QStringLiteral("20")};
    o.branchGroupName = QStringLiteral("全店");
    for (const Branch& b : d.branches) {
        o.branchGroup << b.scode;
        o.branchDepartments.append({b.scode, b.departments});
    }
    writeOrganisation(db, tr, o);
}

} // namespace

// ---- CompanyData ----------------------------------------------------------------------------

const Account* CompanyData::account(const QString& kcode) const {
    // Returns a pointer into the list, valid until the list changes, and nullptr for an unknown
    // code; the callers here dereference it and so depend on codes from the chart.
    for (const Account& a : accounts)
        if (a.kcode == kcode)
            return &a;
    return nullptr;
}

const Account* CompanyData::accountByUserCode(const QString& usercode) const {
    for (const Account& a : accounts)
        if (a.usercode == usercode)
            return &a;
    return nullptr;
}

int CompanyData::allocationPercent(const QString& scode, const QString& bcode, int period) {
    // Shares by department: 60 and 40 percent up to period 8 and 50 each from period 9. The shares
    // of a branch add up to 100, and the common department, like any unknown code, falls through
    // to 0.
    if (scode == kHeadOffice) {
        if (bcode == QLatin1String("10"))
            return period <= 8 ? 60 : 50;
        if (bcode == QLatin1String("20"))
            return period <= 8 ? 40 : 50;
    }
    if (scode == kBranchOffice && bcode == QLatin1String("10"))
        return 100;
    return 0;
}

int CompanyData::periodsBeforeStart() const {
    // Clamped in the same way as in writeCompanyData, so that the split of the journals and the
    // stored start month agree even for an option outside 1 to 12.
    const int m = std::clamp(options.startMonth, 1, 12);
    return periodOfMonthIndex(m - 1) - 1;
}

Budget budgetOf(const Key& key, int period, qint64 previousMovement, qint64 movement) {
    Budget b;
    // Rounds up to whole thousands on both sides of zero: 1,234,500 becomes 1,235,000, and
    // -1,234,500 becomes -1,234,000, since integer division already cuts towards zero. The other
    // two figures then are 1,296,750 and 1,173,250 for the first example.
    const qint64 thousands = previousMovement >= 0 ? (previousMovement + 999) / 1000 : previousMovement / 1000;
    b.byosan = thousands * 1000;
    b.byosan2 = b.byosan * 105 / 100;
    b.byosan3 = b.byosan * 95 / 100;
    // Only the head office's periods 1 to 4 carry an actual figure and its flag; elsewhere both
    // keep their defaults.
    if (key.scode == kHeadOffice && period <= 4) {
        b.jisseki = movement;
        b.jissekiKbn = 1;
    }
    return b;
}

CompanyData makeCompanyData(const CompanyOptions& options) { return Builder(options).build(); }

void writeCompanyData(TIBDatabase& db, const CompanyData& d) {
    // Every writer below works in this transaction, and the only commit in this function is its
    // last line, so an exception in between leaves it uncommitted.
    TIBTransaction tr(&db);
    tr.StartTransaction();

    const QDate start = d.options.fiscalStart;
    // Matching on REC updates row 1 where it exists and inserts it where it does not, so a
    // database already prepared is accepted.
    exec(db, tr,
         "UPDATE OR INSERT INTO ACCDEF1 (REC,DATATYPE,CODETYPE,KISHU,KIMATU,KAISI,ZKISHU,ZZKISHU,SIME,KAISINO,"
         "SITEN,BUMON,TAXDEFUH,KURIKOSI1,KURIKOSI2,GENKA_USE,GENKA_HWORD1,GENKA_HWORD2,GENKA_HWORD3,"
         "GENKA_HWORD4,GENKA_HWORD5,GENKA_HWORD6) VALUES (1,1,1,:KISHU,:KIMATU,:KAISI,:ZKISHU,:ZZKISHU,99,"
         ":KAISINO,1,1,1,:KURIKOSI1,1,1,:W1,:W2,:W3,:W4,:W5,:W6) MATCHING (REC)",
         [&](TIBSQL& q) {
             bindFiscalYears(q, start, d.fiscalEnd());
             // The month counts from the start of the fiscal year, not from January: start month 4
             // lies three months after the year's first day.
             q.ParamByName("KAISI").setDate(start.addMonths(std::clamp(d.options.startMonth, 1, 12) - 1));
             q.ParamByName("KAISINO").setInteger(std::clamp(d.options.startMonth, 1, 12));
             q.ParamByName("KURIKOSI1").setInteger(d.options.previousYearTaxTreatment);
             q.ParamByName("W1").setString(QStringLiteral("製造原価報告書"));
             q.ParamByName("W2").setString(QStringLiteral("当期製品製造原価"));
             q.ParamByName("W3").setString(QStringLiteral("材料費"));
             q.ParamByName("W4").setString(QStringLiteral("労務費"));
             q.ParamByName("W5").setString(QStringLiteral("製造経費"));
             q.ParamByName("W6").setString(QStringLiteral("外注費"));
         });
    // Fills the name only where none is stored; one that is already there stays.
    exec(db, tr, "UPDATE ACCDEF1 SET SHOUGOU=:S WHERE REC=1 AND SHOUGOU IS NULL",
         [&](TIBSQL& q) { q.ParamByName("S").setString(d.tradeName); });

    writeMasters(db, tr, d);
    // The tax codes the journals carry, so that a journal checked against the masters (a journal
    // file imported, a child consolidated) finds its tax class.
    Insert taxCodes(db, tr, "TAXMST", {"TAX_CODE", "TAX_GNAM", "TAX_NAME", "TAX_UH", "TAX_DAC"});
    for (const auto& [kind, group, name, dac] :
         {std::tuple{NoTax, "対象外", "対象外", 0}, std::tuple{SalesTax, "仮受", "課税売上", 2},
          std::tuple{PurchaseTax, "仮払", "課税仕入", 1}}) {
        taxCodes["TAX_CODE"].setInteger(taxCode(kind));
        taxCodes["TAX_GNAM"].setString(QString::fromUtf8(group));
        taxCodes["TAX_NAME"].setString(QString::fromUtf8(name));
        taxCodes["TAX_UH"].setInteger(kind);
        taxCodes["TAX_DAC"].setInteger(dac);
        taxCodes.exec();
    }

    const auto account = [&](const QString& kcode) {
        const Account* a = d.account(kcode);
        return JournalAccount{a->group, a->name};
    };
    QList<BranchRow> branches;
    for (const Branch& b : d.branches)
        branches.append({b.scode, b.name, 0, 1});
    // The journals before the start of the books are not passed on; their effect appears only in
    // the summaries further down.
    writeJournalTables(db, tr, {d.journals, d.previousJournals, d.earlierJournals}, account, d.tradeName, branches);

    // Summaries, from the journals alone.
    const int before = d.periodsBeforeStart();
    // Each set of journals is summed twice: with false the tax stays in the account's amount, with
    // true it goes to the provisional tax accounts. A summary row needs both figures.
    const QMap<Key, Periods> previousKomi = movements(d, d.previousJournals, false);
    const QMap<Key, Periods> previousNuki = movements(d, d.previousJournals, true);
    const QMap<Key, Periods> beforeKomi = movements(d, d.journalsBeforeStart, false);
    const QMap<Key, Periods> beforeNuki = movements(d, d.journalsBeforeStart, true);
    const QMap<Key, Periods> earlierKomi = movements(d, d.earlierJournals, false);
    const QMap<Key, Periods> earlierNuki = movements(d, d.earlierJournals, true);
    const QMap<Key, Periods> currentNuki = movements(d, d.journals, true);

    const QMap<std::pair<Key, int>, PeriodSums> ms = periodSums(d.journals);
    QMap<std::tuple<QString, QString, int, int>, std::pair<qint64, qint64>> tax; // scode, bcode, kind, mnum
    for (const Journal& j : d.journals)
        for (const auto& [s, debit] : {std::pair{j.debit, true}, std::pair{j.credit, false}})
            if (s.taxKind != NoTax) {
                // Sums only the tax, debit first and credit second. The department is that of the
                // taxed side, and it is empty for purchases of equipment and software, which are
                // balance-sheet accounts.
                auto& t = tax[{j.scode, s.bcode, s.taxKind, j.mnum}];
                (debit ? t.first : t.second) += s.zei;
            }

    SummaryWriter summaries(db, tr);
    // Goes through the keys and not through the movements, so an account without journals gets its
    // rows too; value() supplies zeros for it.
    for (const Key& k : d.keys) {
        const bool pl = d.account(k.kcode)->bpflg == QLatin1String("P");
        const Periods allocation =
            allocationOf(pl, [&](int p) { return CompanyData::allocationPercent(k.scode, k.bcode, p); });
        const qint64 opening = d.yearOpening.value(k);
        // Opening plus movement, without moving the result. For retained earnings this differs
        // from yearOpening, which already includes the result of the previous year.
        const qint64 previousClosing = d.previousOpening.value(k) + total(previousNuki.value(k));
        // The opening at the start of the books: the year's opening and what the periods before it moved.
        summaries.writeBalance(k, previousClosing, opening + total(beforeKomi.value(k)),
                               opening + total(beforeNuki.value(k)), allocation);
        // Covers the months and the four settlement periods. Budgets go to income-statement rows
        // only, and are based on the same period of the previous year.
        for (int p = 1; p <= 16; ++p)
            summaries.writePeriod(
                k, p, ms.value({k, p}),
                pl ? budgetOf(k, p, previousNuki.value(k)[p], currentNuki.value(k)[p]) : Budget{});
        // The number says how many years back the row lies: 2 for the oldest year, 1 for the
        // previous one, and 0 for the part of the current year before the books start, which is
        // written only if there is such a part.
        summaries.writePastYear(k, 2, d.earlierOpening.value(k), earlierKomi.value(k), earlierNuki.value(k),
                                allocation);
        summaries.writePastYear(k, 1, d.previousOpening.value(k), previousKomi.value(k), previousNuki.value(k),
                                allocation);
        if (before > 0)
            summaries.writePastYear(k, 0, opening, beforeKomi.value(k), beforeNuki.value(k), allocation);
    }

    Insert taxRow(db, tr, "KAMOKU_TAX", {"SCODE", "BCODE", "KKUBUN", "MNUM", "KAR", "KAS"});
    // Writes every combination, zeros included: 4 departments x 2 kinds x 16 periods = 128 rows
    // for the head office and 96 for the branch. The added empty department picks up the tax of
    // balance-sheet accounts.
    for (const Branch& b : d.branches)
        for (const QString& bcode : QStringList{QString()} + b.departments)
            for (int kind : {SalesTax, PurchaseTax})
                for (int p = 1; p <= 16; ++p) {
                    const auto t = tax.value({b.scode, bcode, kind, p});
                    taxRow["SCODE"].setString(b.scode);
                    taxRow["BCODE"].setString(bcode);
                    taxRow["KKUBUN"].setInteger(kind);
                    taxRow["MNUM"].setInteger(p);
                    taxRow["KAR"].setCurrency(yen(t.first));
                    taxRow["KAS"].setCurrency(yen(t.second));
                    taxRow.exec();
                }
    tr.Commit();
}

} // namespace demodata
