/*
 * Loads, formats, checks and stores the values of the notes to the financial statements, keyed by
 * a fixed tree of 179 template rows. buildTemplate() turns the flat table into records with parent
 * and child identifiers, and TChukihyoRendoIO joins them with the stored values. Init() has to
 * come first: it fixes the form and the output type, which the other methods then read from the
 * object. For display the list holds the whole template without its root, otherwise only entries
 * with a stored row and their ancestors. The update methods write values back to the database.
 */
#include "export/z5ChukihyoRendo.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccFunction_dberror.h"
#include "platform/ibx/ibx.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// These must equal the type column of the template character for character, since OutputValue()
// picks the format by comparing them. Headings carry a dash there, which has no constant.
const QString TypeText = QStringLiteral("文字");
const QString TypeAmount = QStringLiteral("金額");
const QString TypeShares = QStringLiteral("株");
const QString TypeDate = QStringLiteral("日付");
const QString TypeRatio = QStringLiteral("割合");

// The literals live as long as the program, so the table keeps plain pointers. The depth shapes
// the tree and the identifiers, while the level gives AddChukihyoRec() a flatter nesting.
struct TemplateRow {
    int depth;
    int level;
    const char16_t* key;
    const char16_t* type;
    const char16_t* title;
};

// depth (NodeLv1), output level (NodeLv2), element key, value type, title.
const TemplateRow kTemplateRows[ChukihyoTemplateCount] = {
    {0, 0, u"ListNotesNonConsolidated", u"－", u"個別注記表"}, // 0
    {1, 1, u"NotesGoingConcernAssumption", u"文字", u"継続企業の前提に関する注記"}, // 1
    {1, 1, u"NotesSignificantAccountingPolicy", u"文字", u"重要な会計方針に係る事項に関する注記"}, // 2
    {2, 1, u"ValuationBasisValuationMethodAssets", u"文字", u"資産の評価基準及び評価方法"}, // 3
    {3, 1, u"ValuationBasisValuationMethodMarketableSecurities", u"文字", u"有価証券の評価基準及び評価方法"}, // 4
    {3, 1, u"ValuationBasisValuationMethodInventories", u"文字", u"たな卸資産の評価基準及び評価方法"}, // 5
    {2, 1, u"DepreciationMethodFixedAssets", u"文字", u"固定資産の減価償却の方法"}, // 6
    {2, 1, u"RecordingBasisReserves", u"文字", u"引当金の計上基準"}, // 7
    {2, 1, u"RecordingBasisRevenueExpense", u"文字", u"収益及び費用の計上基準"}, // 8
    {2, 1, u"OtherSignificantMattersFundamentalsPreparingFinancialStatements", u"文字", u"その他計算書類の作成のための基本となる重要な事項"}, // 9
    {3, 1, u"InclusionInterestExpenseAcquisitionCost", u"文字", u"金利の取得原価算入"}, // 10
    {3, 1, u"SignificantAccountingPoliciesOther", u"－", u"その他"}, // 11
    {4, 2, u"SignificantAccountingPoliciesItemName", u"文字", u"項目名"}, // 12
    {4, 2, u"SignificantAccountingPoliciesDescription", u"文字", u"内容"}, // 13
    {2, 1, u"ChangesAccountingPrincipleProcedure", u"文字", u"会計処理の原則又は手続の変更"}, // 14
    {2, 1, u"ChangesPresentation", u"文字", u"表示方法の変更"}, // 15
    {1, 1, u"NoteBalanceSheet", u"文字", u"貸借対照表に関する注記"}, // 16
    {2, 1, u"PledgedAssets", u"文字", u"担保資産及び担保付債務"}, // 17
    {2, 1, u"AllowanceDoubtfulAccountsDeductedDirectlyAssets", u"文字", u"資産の部から直接控除した貸倒引当金"}, // 18
    {3, 1, u"AllowanceDoubtfulAccountsDeductedDirectlyCurrentAssets", u"金額", u"流動資産"}, // 19
    {3, 1, u"AllowanceDoubtfulAccountsDeductedDirectlyLongTermInvestments", u"金額", u"投資その他の資産"}, // 20
    {2, 1, u"DepreciationTangibleAssets", u"金額", u"有形固定資産の減価償却累計額"}, // 21
    {2, 1, u"AmountGuaranties", u"金額", u"保証債務額"}, // 22
    {2, 1, u"AmountNotesReceivableDiscounted", u"金額", u"受取手形割引高"}, // 23
    {2, 1, u"AmountNotesReceivableEndorsed", u"金額", u"受取手形裏書譲渡高"}, // 24
    {2, 1, u"MaterialCompensationObligationDamageLitigation", u"文字", u"重要な係争事件に係る損害賠償義務"}, // 25
    {2, 1, u"CircumstanceDoubtfulLoan", u"文字", u"不良債権の状況"}, // 26
    {2, 1, u"DishonoredNotesNotesPayable", u"金額", u"受取手形中の不渡手形"}, // 27
    {2, 1, u"MonetaryReceivablesPayablesAffiliates", u"文字", u"関係会社に対する金銭債権・金銭債務"}, // 28
    {3, 1, u"MonetaryReceivablesPayablesAffiliatesDetails", u"－", u"内訳"}, // 29
    {4, 2, u"MonetaryReceivablesPayablesAffiliatesAccountName", u"文字", u"科目名"}, // 30
    {4, 2, u"MonetaryReceivablesPayablesAffiliatesAmount", u"金額", u"金額"}, // 31
    {2, 1, u"MonetaryReceivablesPayablesDirectors", u"文字", u"取締役等に対する金銭債権・金銭債務"}, // 32
    {3, 1, u"MonetaryReceivablesDirectors", u"金額", u"金銭債権"}, // 33
    {3, 1, u"MonetaryPayablesDirectors", u"金額", u"金銭債務"}, // 34
    {2, 1, u"ParentCompanySecuritiesMarketableSecurities", u"金額", u"有価証券中の親会社株式"}, // 35
    {2, 1, u"RecoverableInventoriesEtc", u"文字", u"回復の見込みがあるたな卸資産等"}, // 36
    {2, 1, u"SignificantOwnershipReservedAssets", u"文字", u"重要な所有権留保資産"}, // 37
    {2, 1, u"RevaluationLandBusiness", u"文字", u"事業用土地の再評価"}, // 38
    {2, 1, u"RevenueReserveSpecialLaw", u"文字", u"特別法上の準備金等"}, // 39
    {2, 1, u"AdvancedDepreciation", u"文字", u"圧縮記帳"}, // 40
    {2, 1, u"NotesReceivablesNotesPayablesMaturedAtClosingDate", u"文字", u"期末日満期手形"}, // 41
    {3, 1, u"AccountingMethodNotesReceivablesNotesPayablesMaturedClosingDate", u"文字", u"期末日満期手形の会計処理"}, // 42
    {3, 1, u"NotesReceivablesNotesPayablesMaturedAtClosingDateNotesReceivables", u"金額", u"受取手形"}, // 43
    {3, 1, u"NotesReceivablesNotesPayablesMaturedAtClosingDateNotesPayables", u"金額", u"支払手形"}, // 44
    {2, 1, u"AccountingMethodConsumptionTaxes", u"文字", u"消費税及び地方消費税の会計処理"}, // 45
    {2, 1, u"OthersNotesBalanceSheet", u"－", u"その他貸借対照表に関する注記"}, // 46
    {3, 2, u"OthersNotesBalanceSheetItemName", u"文字", u"項目名"}, // 47
    {3, 2, u"OthersNotesBalanceSheetDescription", u"文字", u"内容"}, // 48
    {1, 1, u"NoteIncomeStatement", u"文字", u"損益計算書に関する注記"}, // 49
    {2, 1, u"TransactionsAffiliates", u"文字", u"関係会社との取引に係るもの"}, // 50
    {3, 1, u"SalesAffiliates", u"金額", u"売上高"}, // 51
    {3, 1, u"PurchaseAffiliates", u"金額", u"仕入高"}, // 52
    {3, 1, u"OtherOperatingTransactionsAffiliates", u"金額", u"その他の営業取引高"}, // 53
    {3, 1, u"NonoperatingTransactionsAffiliates", u"金額", u"営業取引以外の取引高"}, // 54
    {2, 1, u"ValuationLossDeductedClosingInventories", u"文字", u"期末たな卸高から控除した評価損"}, // 55
    {3, 1, u"ValuationLossDeductedClosingInventoriesDetails", u"－", u"内訳"}, // 56
    {4, 2, u"ValuationLossDeductedClosingInventoriesItemName", u"文字", u"項目名"}, // 57
    {4, 2, u"ValuationLossDeductedClosingInventoriesAmount", u"金額", u"金額"}, // 58
    {2, 1, u"IncomeTaxesPastYear", u"文字", u"過年度法人税等"}, // 59
    {2, 1, u"OtherNotesIncomeStatement", u"－", u"その他の損益計算書注記項目"}, // 60
    {3, 2, u"OtherNotesIncomeStatementItemName", u"文字", u"項目名"}, // 61
    {3, 2, u"OtherNotesIncomeStatementDescription", u"文字", u"内容"}, // 62
    {1, 1, u"NotesStatementChangesNetAssets", u"文字", u"株主資本等変動計算書に関する注記"}, // 63
    {2, 1, u"MattersTypesTotalNumberSharesIssued", u"文字", u"発行済株式の種類及び総数に関する事項"}, // 64
    {3, 1, u"SharesIssued", u"文字", u"発行済株式"}, // 65
    {4, 1, u"IssuanceNewOrdinaryShares", u"文字", u"普通株式（発行済株式）"}, // 66
    {5, 1, u"NumberSharesIssuanceNewOrdinaryShares-P", u"株", u"前期末株式数（発行済普通株式）"}, // 67
    {5, 1, u"NumberSharesIncreasedDuringPeriodIssuanceNewOrdinaryShares", u"株", u"当期増加株式数（発行済普通株式）"}, // 68
    {5, 1, u"NumberSharesDecreasedDuringPeriodIssuanceNewOrdinaryShares", u"株", u"当期減少株式数（発行済普通株式）"}, // 69
    {5, 1, u"NumberSharesIssuanceNewOrdinaryShares", u"株", u"当期末株式数（発行済普通株式）"}, // 70
    {5, 1, u"RemarksIssuanceNewOrdinaryShares", u"文字", u"摘要（発行済普通株式）"}, // 71
    {4, 1, u"IssuanceNewPreferenceShares", u"文字", u"優先株式（発行済株式）"}, // 72
    {5, 1, u"NumberSharesEndPreviousPeriodIssuanceNewPreferenceShares-P", u"株", u"前期末株式数（発行済優先株式）"}, // 73
    {5, 1, u"NumberSharesIncreasedDuringPeriodIssuanceNewPreferenceShares", u"株", u"当期増加株式数（発行済優先株式）"}, // 74
    {5, 1, u"NumberSharesDecreasedDuringPeriodIssuanceNewPreferenceShares", u"株", u"当期減少株式数（発行済優先株式）"}, // 75
    {5, 1, u"NumberSharesEndPreviousPeriodIssuanceNewPreferenceShares", u"株", u"当期末株式数（発行済優先株式）"}, // 76
    {5, 1, u"RemarksIssuanceNewPreferenceShares", u"文字", u"摘要（発行済優先株式）"}, // 77
    {4, 1, u"TotalSharesIssued", u"文字", u"合計（発行済株式）"}, // 78
    {5, 1, u"NumberSharesEndPreviousPeriodTotalSharesIssued-P", u"株", u"前期末株式数（発行済株式）"}, // 79
    {5, 1, u"NumberSharesIncreasedDuringPeriodTotalSharesIssued", u"株", u"当期増加株式数（発行済株式）"}, // 80
    {5, 1, u"NumberSharesDecreasedDuringPeriodTotalSharesIssued", u"株", u"当期減少株式数（発行済株式）"}, // 81
    {5, 1, u"NumberSharesEndPreviousPeriodTotalSharesIssued", u"株", u"当期末株式数（発行済株式）"}, // 82
    {5, 1, u"RemarksTotalSharesIssued", u"文字", u"摘要（発行済株式）"}, // 83
    {2, 1, u"MattersTypesTotalNumberTreasuryStock", u"文字", u"自己株式の種類及び株式数に関する事項"}, // 84
    {3, 1, u"TreasuryStockTypesTotalNumber", u"文字", u"自己株式（種類及び株式数）"}, // 85
    {4, 1, u"TreasuryOrdinaryShares", u"文字", u"普通株式（自己株式）"}, // 86
    {5, 1, u"NumberSharesTreasuryOrdinaryShares-P", u"株", u"前期末株式数（自己株式）"}, // 87
    {5, 1, u"NumberSharesIncreasedDuringPeriodTreasuryOrdinaryShares", u"株", u"当期増加株式数（自己株式）"}, // 88
    {5, 1, u"NumberSharesDecreasedDuringPeriodTreasuryOrdinaryShares", u"株", u"当期減少株式数（自己株式）"}, // 89
    {5, 1, u"NumberSharesTreasuryOrdinaryShares", u"株", u"当期末株式数（自己株式）"}, // 90
    {5, 1, u"RemarksTreasuryOrdinaryShares", u"文字", u"摘要（自己株式）"}, // 91
    {4, 1, u"TotalTreasuryOrdinaryShares", u"文字", u"合計"}, // 92
    {5, 1, u"NumberSharesTotalTreasuryOrdinaryShares-P", u"株", u"前期末株式数"}, // 93
    {5, 1, u"NumberSharesIncreasedDuringPeriodTotalTreasuryOrdinaryShares", u"株", u"当期増加株式数"}, // 94
    {5, 1, u"NumberSharesDecreasedDuringPeriodTotalTreasuryOrdinaryShares", u"株", u"当期減少株式数"}, // 95
    {5, 1, u"NumberSharesTotalTreasuryOrdinaryShares", u"株", u"当期末株式数"}, // 96
    {5, 1, u"RemarksTotalTreasuryOrdinaryShares", u"文字", u"摘要"}, // 97
    {2, 1, u"MattersSubscriptionRightsSharesTreasurySubscriptionRightsShares", u"文字", u"新株予約権及び自己新株予約権に関する事項"}, // 98
    {3, 1, u"BreakdownSubscriptionRightsShares", u"－", u"新株予約権の内訳"}, // 99
    {4, 2, u"TypeStocksPurposeSubscriptionRightsShares", u"文字", u"新株予約権の目的となる株式の種類"}, // 100
    {4, 2, u"NumberSharesPurposeSubscriptionRightsShares", u"文字", u"新株予約権の目的となる株式の数"}, // 101
    {5, 2, u"NumberSharesEndPreviousPeriodSubscriptionRightsShares-P", u"株", u"前期末株式数"}, // 102
    {5, 2, u"NumberSharesIncreasedDuringPeriodSubscriptionRightsShares", u"株", u"当期増加株式数"}, // 103
    {5, 2, u"NumberSharesDecreasedDuringPeriodSubscriptionRightsShares", u"株", u"当期減少株式数"}, // 104
    {5, 2, u"NumberSharesEndPreviousPeriodSubscriptionRightsShares", u"株", u"当期末株式数"}, // 105
    {4, 2, u"SubscriptionRightsSharesBalanceEndCurrentPeriod", u"金額", u"期末残高（新株予約権）"}, // 106
    {4, 2, u"RemarksSubscriptionRightsShares", u"文字", u"摘要"}, // 107
    {3, 1, u"MattersTreasurySubscriptionRightsShares", u"文字", u"自己新株予約権に関する事項"}, // 108
    {4, 1, u"TypeStocksPurposeTreasurySubscriptionRightsShares", u"文字", u"新株予約権の目的となる株式の種類"}, // 109
    {4, 1, u"NumberSharesPurposeTreasurySubscriptionRightsShares", u"株", u"新株予約権の目的となる株式の数"}, // 110
    {4, 1, u"TreasurySubscriptionRightsSharesBalanceEndCurrentPeriod", u"金額", u"新株予約権の当期末残高"}, // 111
    {2, 1, u"MattersDividends", u"文字", u"配当に関する事項"}, // 112
    {3, 1, u"InCaseCashDividend", u"文字", u"配当財産が金銭の場合"}, // 113
    {4, 1, u"ItemsCashDividendTypeStocks", u"－", u"金銭配当の株式の種類別内訳"}, // 114
    {5, 1, u"TypeStocksCashDividend", u"文字", u"株式の種類"}, // 115
    {5, 1, u"ResolutionCashDividend", u"文字", u"決議"}, // 116
    {5, 1, u"TotalDividendCashDividend", u"金額", u"配当金の総額"}, // 117
    {5, 1, u"DividendsPerShareCashDividend", u"金額", u"1株当たり配当額"}, // 118
    {5, 1, u"RecordDateCashDividend", u"日付", u"基準日"}, // 119
    {5, 1, u"EffectiveDateCashDividend", u"日付", u"効力発生日"}, // 120
    {3, 1, u"InCasePropertyDividend", u"文字", u"配当財産が金銭以外の場合"}, // 121
    {4, 1, u"ItemsPropertyDividendTypeStocks", u"－", u"非金銭配当の株式の種類別内訳"}, // 122
    {5, 1, u"TypeStocksPropertyDividend", u"文字", u"株式の種類"}, // 123
    {5, 1, u"ResolutionPropertyDividend", u"文字", u"決議"}, // 124
    {5, 1, u"TypeDividendProperty", u"文字", u"配当財産の種類"}, // 125
    {5, 1, u"BookValueDividendProperty", u"金額", u"配当財産の帳簿価額"}, // 126
    {5, 1, u"DividendsPerSharePropertyDividend", u"金額", u"1株当たり配当額"}, // 127
    {5, 1, u"RecordDatePropertyDividend", u"日付", u"基準日"}, // 128
    {5, 1, u"EffectiveDatePropertyDividend", u"日付", u"効力発生日"}, // 129
    {3, 1, u"DividendsWhichEffectiveDatesAreAfterPeriodDividendsWhichRecordDatesArePeriod", u"文字", u"基準日が当期に属する配当のうち、配当の効力発生日が翌期となるもの"}, // 130
    {4, 1, u"FundsDividendAfterPeriod", u"文字", u"配当の原資"}, // 131
    {4, 1, u"InCaseCashDividendAfterPeriod", u"文字", u"配当財産が金銭の場合"}, // 132
    {5, 1, u"ItemsCashDividendAfterPeriodTypeStocks", u"－", u"株式の種類別内訳"}, // 133
    {6, 1, u"TypeStocksCashDividendAfterPeriod", u"文字", u"株式の種類"}, // 134
    {6, 1, u"ResolutionCashDividendAfterPeriod", u"文字", u"決議"}, // 135
    {6, 1, u"TotalDividendCashDividendAfterPeriod", u"金額", u"配当金の総額"}, // 136
    {6, 1, u"DividendsPerShareCashDividendAfterPeriod", u"金額", u"1株当たり配当額"}, // 137
    {6, 1, u"RecordDateCashDividendAfterPeriod", u"日付", u"基準日"}, // 138
    {6, 1, u"EffectiveDateCashDividendAfterPeriod", u"日付", u"効力発生日"}, // 139
    {4, 1, u"InCasePropertyDividendAfterPeriod", u"文字", u"配当財産が金銭以外の場合"}, // 140
    {5, 1, u"ItemsPropertyDividendAfterPeriodTypeStocks", u"－", u"非金銭配当の株式の種類別内訳"}, // 141
    {6, 1, u"TypeStocksPropertyDividendAfterPeriod", u"文字", u"株式の種類"}, // 142
    {6, 1, u"ResolutionPropertyDividendAfterPeriod", u"文字", u"決議"}, // 143
    {6, 1, u"TypeDividendPropertyAfterPeriod", u"文字", u"配当財産の種類"}, // 144
    {6, 1, u"BookValueDividendPropertyAfterPeriod", u"金額", u"配当財産の帳簿価額"}, // 145
    {6, 1, u"DividendsPerSharePropertyDividendAfterPeriod", u"金額", u"1株当たり配当額"}, // 146
    {6, 1, u"RecordDatePropertyDividendAfterPeriod", u"日付", u"基準日"}, // 147
    {6, 1, u"EffectiveDatePropertyDividendAfterPeriod", u"日付", u"効力発生日"}, // 148
    {1, 1, u"NotesTaxEffectAccounting", u"文字", u"税効果会計に関する注記"}, // 149
    {2, 1, u"MajorCauseDeferredTaxAssets", u"文字", u"繰延税金資産の発生の主な原因"}, // 150
    {2, 1, u"MajorCauseDeferredTaxLiabilities", u"文字", u"繰延税金負債の発生の主な原因"}, // 151
    {1, 1, u"NotesFixedAssetsUsingFinanceLease", u"文字", u"リースにより使用する固定資産に関する注記"}, // 152
    {2, 1, u"EquivalentValueAcquisitionValueEndPeriod", u"文字", u"事業年度の末日における取得原価相当額"}, // 153
    {2, 1, u"EquivalentValueAccumulatedDepreciationEndPeriod", u"文字", u"事業年度の末日における減価償却累計額相当額"}, // 154
    {2, 1, u"EquivalentValueUnexpiredLeasePaymentEndPeriod", u"文字", u"事業年度の末日における未経過リース料相当額"}, // 155
    {2, 1, u"OtherSignificantMattersLeasedAssets", u"文字", u"その他リース物件に係る重要な事項"}, // 156
    {1, 1, u"NotesRelatedPartyTransactions", u"文字", u"関連当事者との取引に関する注記"}, // 157
    {2, 1, u"BreakdownRelatedPartyTransactions", u"－", u"関連当事者との取引の内訳"}, // 158
    {3, 2, u"NameRelatedParty", u"文字", u"関連当事者の名称又は氏名"}, // 159
    {3, 2, u"RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty", u"割合", u"関連当事者の総株主の議決権の総数に占める会社が有する議決権の数の割合"}, // 160
    {3, 2, u"RatioVotingRightsOwnedRelatedPartyTotalVotingRightsOwnedAllShareholdersCompany", u"割合", u"会社の総株主の議決権の総数に占める関連当事者が有する議決権の数の割合"}, // 161
    {3, 2, u"RelationshipCompanyRelatedParty", u"文字", u"会社と関連当事者との関係"}, // 162
    {3, 2, u"DetailsTransactions", u"文字", u"取引の内容"}, // 163
    {3, 2, u"TransactionAmountTransactionType", u"文字", u"取引の種類別の取引金額"}, // 164
    {4, 2, u"ItemsTransactions", u"－", u"取引内訳"}, // 165
    {5, 3, u"TransactionType", u"文字", u"取引の種類"}, // 166
    {5, 3, u"TransactionAmount", u"金額", u"取引金額"}, // 167
    {3, 2, u"TransactionTermsDecisionPolicyTransactionTerms", u"文字", u"取引条件及び取引条件の決定方針"}, // 168
    {3, 2, u"EndingBalancesMajorItemsReceivablesPayablesTransactions", u"文字", u"取引により発生した債権又は債務に係る主な項目別の当該事業年度の末日における残高"}, // 169
    {3, 2, u"ChangesTransactionTerms", u"文字", u"取引条件の変更"}, // 170
    {1, 1, u"NotesPerShareInformation", u"文字", u"1株当たり情報に関する注記"}, // 171
    {2, 1, u"NetAssetsPerShare", u"金額", u"1株当たりの純資産額"}, // 172
    {2, 1, u"NetIncomeNetLossPerShare", u"金額", u"1株当たりの当期純利益金額又は当期純損失金額"}, // 173
    {1, 1, u"NotesMaterialSubsequentEvents", u"文字", u"重要な後発事象に関する注記"}, // 174
    {1, 1, u"NotesConsolidatedDividendRestrictionsAppliedCompany", u"文字", u"連結配当規制適用会社に関する注記"}, // 175
    {1, 1, u"ItemsOtherNotes", u"－", u"その他の注記"}, // 176
    {2, 2, u"ItemNameOtherNotes", u"文字", u"項目名"}, // 177
    {2, 2, u"ItemDescriptionOtherNotes", u"文字", u"内容"}, // 178
};

// The three children of this item are numbered from 2: its first child was taken out of the
// template long ago and the element identifiers of the others were kept.
const QString kRenumberedParent = QStringLiteral("ID-0-5-4-3");

// Needs the table in depth-first order, each row after its parent. The parent is the latest row
// one depth up: row 6 has depth 2, the latest row of depth 1 is row 2 with ID-0-2, and one child
// came before, so it becomes ID-0-2-2.
std::array<TChukihyoRendoRec, ChukihyoTemplateCount> buildTemplate() {
    std::array<TChukihyoRendoRec, ChukihyoTemplateCount> t;
    // Eight slots hold depths 0 to 7; the deepest row in the table has depth 6. A slot keeps the
    // identifier of an earlier branch until a new row of that depth replaces it.
    QString lastAtDepth[8];
    QHash<QString, int> children;
    for (int i = 0; i < ChukihyoTemplateCount; ++i) {
        const TemplateRow& row = kTemplateRows[i];
        TChukihyoRendoRec& r = t[std::size_t(i)];
        r.KomokuType = 0;
        // The position in the table doubles as the row number that is stored in the database and
        // passed to the total check, so inserting a row shifts the numbers of those behind it.
        r.RowNo = i;
        r.NodeLv1 = row.depth;
        r.NodeLv2 = row.level;
        r.Key = QString::fromUtf16(row.key);
        r.ValType = QString::fromUtf16(row.type);
        r.Komoku = QString::fromUtf16(row.title);
        if (row.depth == 0) {
            r.ID = QStringLiteral("ID-0");
        } else {
            r.PID = lastAtDepth[row.depth - 1];
            int number = ++children[r.PID];
            // Shifted before the identifier is built, so the descendants follow suit: rows 131,
            // 132 and 140 end in -2, -3 and -4, and row 133 becomes ID-0-5-4-3-3-1.
            if (r.PID == kRenumberedParent)
                ++number;
            r.ID = r.PID + QLatin1Char('-') + QString::number(number);
        }
        lastAtDepth[row.depth] = r.ID;
    }
    return t;
}

// A stored amount or share count; a text that is no number counts as 0.
Currency storedAmount(const QString& AValue) {
    Currency c;
    if (!Currency::tryParse(AValue, c))
        c = Currency();
    return c;
}

// A stored date or ratio; 0 when the text is no number.
double storedNumber(const QString& AValue) {
    bool ok = false;
    const double v = AValue.trimmed().toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0.0;
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Callers catch std::exception, so the database error is recognised by its dynamic type; other
// errors give their own message.
QString errorText(const std::exception& e) {
    // The engine's own text is English: its code and cause in Japanese instead.
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        return fnDbErrorCodeText(*ib);
    return QString::fromLocal8Bit(e.what());
}

} // namespace

// Built at the first call and shared from then on. The reference stays valid until the program
// ends, and C++ runs the initialisation once even when two threads arrive together.
const std::array<TChukihyoRendoRec, ChukihyoTemplateCount>& ChukihyoTemplate() {
    static const std::array<TChukihyoRendoRec, ChukihyoTemplateCount> t = buildTemplate();
    return t;
}

// Works on the text of the scientific form, not on the number, so the digits are rounded once and
// the decimal point is then placed by the exponent.
QString fnFloatToStrGeneral(double AValue) {
    // Negative zero also compares equal to 0 and gives 0 without a sign. Infinities and NaN are
    // left to Qt, since they have no digits to split.
    if (AValue == 0 || !std::isfinite(AValue))
        return AValue == 0 ? QStringLiteral("0") : QString::number(AValue);
    // Fifteen significant digits, then the trailing zeros dropped.
    const QString sci = QString::number(std::fabs(AValue), 'e', 14); // d.ddddddddddddddde±XX
    // For 12.5 the text is 1.25000000000000e+01, which yields the digits 125 after trimming and
    // the exponent 1.
    const qsizetype ePos = sci.indexOf(QLatin1Char('e'));
    QString digits = sci.left(ePos).remove(QLatin1Char('.'));
    int exponent = sci.mid(ePos + 1).toInt();
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);
    const QString sign = AValue < 0 ? QStringLiteral("-") : QString();
    // The exponent is read after rounding. 123456789012345 has exponent 14 and is written out in
    // full, whereas 1000000000000000 has exponent 15 and becomes 1E15.
    const bool fixed = std::fabs(AValue) >= 0.00001 && exponent + 1 <= 15;
    if (!fixed) {
        // 0.0000012 arrives with the digits 12 and exponent -6 and leaves as 1.2E-6; a single
        // digit gets no decimal point.
        QString mantissa = digits.left(1);
        if (digits.size() > 1)
            mantissa += QLatin1Char('.') + digits.mid(1);
        return sign + mantissa + QLatin1Char('E') + QString::number(exponent);
    }
    if (exponent >= 0) {
        // A whole number lost its trailing zeros above and gets them back: 1200 has the digits 12
        // and exponent 3, so two zeros are added.
        if (digits.size() <= exponent + 1)
            return sign + digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
        return sign + digits.left(exponent + 1) + QLatin1Char('.') + digits.mid(exponent + 1);
    }
    // 0.05 has the digit 5 and exponent -2, so one zero stands between the point and the digit.
    return sign + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
}

// ---------------------------------------------------------------------------------------------
// TChukihyoRendoIO
// ---------------------------------------------------------------------------------------------

TChukihyoRendoIO::TChukihyoRendoIO() {
    // Without the data module no statement is created. The object can still be constructed, and
    // statement() reports the absence when the database is needed.
    if (DM) {
        FIBSQL1 = std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
        FIBSQL2 = std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT);
    }
}

TChukihyoRendoIO::~TChukihyoRendoIO() = default;

void TChukihyoRendoIO::SetTransaction(TIBTransaction* AIBTransaction) {
    if (FIBSQL1)
        FIBSQL1->SetTransaction(AIBTransaction);
    if (FIBSQL2)
        FIBSQL2->SetTransaction(AIBTransaction);
}

// The loading and updating methods get their statement here, so an object without a statement or a
// transaction fails with a readable message and not on a null pointer.
TIBSQL& TChukihyoRendoIO::statement() const {
    if (!FIBSQL1 || !FIBSQL1->Transaction())
        throw std::runtime_error("会社データベースが開かれていません。");
    return *FIBSQL1;
}

// An entry of type 0 belongs to every form; buildTemplate() gives all entries that type, so each
// template row applies.
bool TChukihyoRendoIO::Applies(const TChukihyoRendoRec& ARec) const {
    return ARec.KomokuType == 0 || ARec.KomokuType == FRendoType;
}

// Returns false when loading failed, with the reason in FLoadError. In display mode the list is
// filled with template entries even then, so the result has to be checked before the values are
// used or saved.
bool TChukihyoRendoIO::Init(Byte ARendoType, TMqOutputType AOutputType) {
    FRendoType = ARendoType;
    FOutputType = AOutputType;
    FItemCount = 0;
    FChukihyoList.clear();

    const auto& tmpl = ChukihyoTemplate();
    Integer count = 0;
    // The root, row 0, is a plain title and gets no line on display, so the 178 rows below it
    // remain.
    for (const TChukihyoRendoRec& r : tmpl)
        if (Applies(r) && !(AOutputType == mqotDisplay && r.RowNo == 0))
            ++count;
    FItemCount = count;
    // Reserves blank records for the largest possible result. An empty Key marks a slot as unused,
    // which AddChukihyoRec() relies on.
    FChukihyoList.assign(std::size_t(count), TChukihyoRendoRec{});

    if (AOutputType == mqotDisplay) {
        std::size_t j = 0;
        // Copies in table order without gaps; IsCalcKomokuCheck() finds its operands by their
        // distance in this list.
        for (const TChukihyoRendoRec& r : tmpl)
            if (Applies(r) && r.RowNo != 0)
                FChukihyoList[j++] = r;
        return LoadChukihyoList();
    }
    // Counting starts again at 0 because AddChukihyoRec() fills the blank slots from the front and
    // raises the count itself.
    FItemCount = 0;
    const bool loaded = LoadChukihyoList();
    FChukihyoList.resize(std::size_t(FItemCount));
    return loaded;
}

bool TChukihyoRendoIO::LoadChukihyoList() {
    FLoadError.clear();
    try {
        TIBSQL& q = statement();
        // The scope is left without Commit() when something below throws; the catch block then
        // closes the statement.
        platform::ibx::TransactionScope scope(*q.Transaction());
        q.Close();
        // The order by row number matters outside display mode. A parent has a lower number than
        // its children, so it is appended with its own value first; were a child read first, the
        // parent would be added blank and its value later be skipped as already present.
        q.SetSQL(QStringLiteral("SELECT FRENDO_ID,FXBRL_KEY,FROW_NO,FTYPE,FVALUE\n"
                                "FROM KESSAN_CHUKIHYO_RENDO\n"
                                "WHERE FRENDO_ID=:FRENDO_ID\n"
                                "ORDER BY FROW_NO,FXBRL_KEY"));
        q.ParamByName(QStringLiteral("FRENDO_ID")).setInteger(FRendoType);
        q.ExecQuery();
        const auto& tmpl = ChukihyoTemplate();
        while (!q.Eof()) {
            const QString key = q.FieldByName(QStringLiteral("FXBRL_KEY")).AsString();
            const auto& valueField = q.FieldByName(QStringLiteral("FVALUE"));
            // A NULL column counts as an empty text, the same as an entry without a stored row.
            const QString value = valueField.IsNull() ? QString() : valueField.AsString();
            if (FOutputType == mqotDisplay) {
                for (Integer i = 0; i < FItemCount; ++i) {
                    TChukihyoRendoRec& e = FChukihyoList.at(std::size_t(i));
                    if (e.Key == key) {
                        e.Value = value;
                        break;
                    }
                }
            } else {
                for (const TChukihyoRendoRec& r : tmpl) {
                    if (Applies(r) && r.Key == key) {
                        // Everything but the value comes from the template, so a changed title or
                        // type also holds for values stored earlier.
                        TChukihyoRendoRec item = r;
                        item.Value = value;
                        AddChukihyoRec(item);
                        break;
                    }
                }
            }
            q.Next();
        }
        q.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        // The text is taken first, since the Close() below may fail as well; its error is
        // swallowed so that the first cause is reported.
        FLoadError = errorText(e);
        try {
            if (FIBSQL1)
                FIBSQL1->Close();
        } catch (const std::exception&) {
        }
        return false;
    }
}

// Appends the item and those ancestors that are not listed yet, outermost first. The chain has one
// slot per level with the item in the last: row 4 has depth 3, so the root, ID-0-2, ID-0-2-1 and
// the row itself are considered.
void TChukihyoRendoIO::AddChukihyoRec(const TChukihyoRendoRec& AItem) {
    Integer level = AItem.NodeLv1;
    // This output uses the flatter nesting. Row 12 has NodeLv2 2, so level becomes 1 and only its
    // direct parent, row 11, goes along; row 4 has NodeLv2 1 and goes alone.
    if (FRendoType == 1 && FOutputType == mqotRendoFile)
        level = AItem.NodeLv2 - (AItem.NodeLv1 >= 1 ? 1 : 0);
    // A negative level would give a chain without slots and an index far outside it.
    if (level < 0)
        level = 0;

    const auto& tmpl = ChukihyoTemplate();
    std::vector<TChukihyoRendoRec> chain(std::size_t(level) + 1);
    chain[std::size_t(level)] = AItem;
    // Climbs by matching PID with ID. If no parent is found the slot stays blank, its PID is empty
    // too, and the slots above it therefore stay blank as well.
    for (Integer k = level - 1; k >= 0; --k) {
        const QString& pid = chain[std::size_t(k) + 1].PID;
        for (const TChukihyoRendoRec& r : tmpl) {
            if (Applies(r) && !pid.isEmpty() && r.ID == pid) {
                chain[std::size_t(k)] = r;
                break;
            }
        }
    }
    for (const TChukihyoRendoRec& link : chain) {
        if (link.Key.isEmpty())
            continue;
        bool present = false;
        for (Integer i = 0; i < FItemCount && i < Integer(FChukihyoList.size()); ++i) {
            const QString& k = FChukihyoList[std::size_t(i)].Key;
            if (k.isEmpty())
                break;
            if (k == link.Key) {
                present = true;
                break;
            }
        }
        // An entry that is present keeps its value; it is not overwritten by this link.
        if (present)
            continue;
        if (std::size_t(FItemCount) >= FChukihyoList.size())
            FChukihyoList.resize(std::size_t(FItemCount) + 1);
        FChukihyoList[std::size_t(FItemCount)] = link;
        ++FItemCount;
    }
}

// An empty list leaves ARec as the caller passed it, without an error. In a filled list an index
// below 0 or past the end throws std::out_of_range.
void TChukihyoRendoIO::ChukihyoRecGetter(Integer AIndex, TChukihyoRendoRec& ARec) const {
    if (FChukihyoList.empty())
        return;
    if (AIndex < 0)
        throw std::out_of_range("TChukihyoRendoIO: entry index out of range");
    ARec = FChukihyoList.at(std::size_t(AIndex));
}

TChukihyoRendoRec TChukihyoRendoIO::ChukiRec(Integer AIndex) const {
    TChukihyoRendoRec r;
    ChukihyoRecGetter(AIndex, r);
    return r;
}

// Changes the list in memory only. The database follows with UpdateChukihyoList() or
// UpdateChukihyoRec().
void TChukihyoRendoIO::ChukihyoRecSetter(Integer AIndex, const TChukihyoRendoRec& ARec) {
    if (FChukihyoList.empty())
        return;
    if (AIndex < 0)
        throw std::out_of_range("TChukihyoRendoIO: entry index out of range");
    FChukihyoList.at(std::size_t(AIndex)) = ARec;
}

// Formats by value type and output type. The mqotRendoFile output gets bare values, the other
// outputs get units and written-out dates.
QString TChukihyoRendoIO::OutputValue(const TChukihyoRendoRec& AChukiRec) const {
    const QString& v = AChukiRec.Value;
    if (v.isEmpty())
        return QString();
    const QString& type = AChukiRec.ValType;
    const bool rendo = FOutputType == mqotRendoFile;
    if (type == TypeText)
        return v;
    if (type == TypeAmount || type == TypeShares) {
        const Currency c = storedAmount(v);
        if (rendo)
            return c.toString(0);
        return c.toString(0, true) + (type == TypeAmount ? QStringLiteral("円") : QStringLiteral("株"));
    }
    if (type == TypeDate) {
        // The date is stored as a day number whose fraction is the time of day, which is cut off
        // here.
        const TDateTime d = std::trunc(storedNumber(v));
        if (rendo) {
            Word y = 0, m = 0, day = 0;
            DecodeDate(d, y, m, day);
            return QStringLiteral("%1-%2-%3").arg(int(y), 4, 10, QLatin1Char('0')).arg(twoDigits(m), twoDigits(day));
        }
        // The Western year appears only for mqotFile with the option set; display and the
        // remaining cases use the Japanese era.
        if (FOutputType == mqotFile && FPrintOutSeireki)
            return fnDateToTextJ(QStringLiteral("yyyy年 m月 d日"), 0, d);
        return fnDateToWarekiText(QStringLiteral("gg e年 m月 d日"), 1, d);
    }
    if (type == TypeRatio) {
        const QString text = fnFloatToStrGeneral(storedNumber(v));
        return rendo ? text : text + QStringLiteral("％");
    }
    // Headings with a dash as type end here, so they give an empty text even if a value was
    // stored.
    return QString();
}

// Writes one entry to the database. It returns true or throws, so callers must handle the
// exception themselves. ADeleteFlg false leaves out the delete and suits callers that have already
// removed the old row.
bool TChukihyoRendoIO::UpdateChukihyoRec(const TChukihyoRendoRec& ARec, bool ADeleteFlg) {
    TIBSQL& q = statement();
    platform::ibx::TransactionScope scope(*q.Transaction());
    try {
        if (ADeleteFlg) {
            q.Close();
            q.SetSQL(QStringLiteral("DELETE FROM KESSAN_CHUKIHYO_RENDO\n"
                                    "WHERE FRENDO_ID=:FRENDO_ID AND FXBRL_KEY=:FXBRL_KEY"));
            q.ParamByName(QStringLiteral("FRENDO_ID")).setInteger(FRendoType);
            q.ParamByName(QStringLiteral("FXBRL_KEY")).setString(ARec.Key);
            q.ExecQuery();
            q.Close();
        }
        // An empty value is not stored: with ADeleteFlg set this turns the call into a plain
        // delete, and loading leaves the entry empty when its row is missing.
        if (!ARec.Value.isEmpty()) {
            q.Close();
            q.SetSQL(QStringLiteral("INSERT INTO KESSAN_CHUKIHYO_RENDO(FRENDO_ID,FXBRL_KEY,FROW_NO,FTYPE,FVALUE)\n"
                                    "VALUES(:FRENDO_ID,:FXBRL_KEY,:FROW_NO,:FTYPE,:FVALUE)"));
            q.ParamByName(QStringLiteral("FRENDO_ID")).setInteger(FRendoType);
            q.ParamByName(QStringLiteral("FXBRL_KEY")).setString(ARec.Key);
            q.ParamByName(QStringLiteral("FROW_NO")).setInteger(ARec.RowNo);
            q.ParamByName(QStringLiteral("FTYPE")).setString(ARec.ValType);
            q.ParamByName(QStringLiteral("FVALUE")).setString(ARec.Value);
            q.ExecQuery();
            q.Close();
        }
        scope.Commit();
        return true;
    } catch (...) {
        try {
            q.Close();
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Replaces all stored rows of the form with the list in memory. The list must have been loaded in
// full before, because stored values missing from it are deleted and not written again. Errors are
// shown to the user here, and the caller gets false.
bool TChukihyoRendoIO::UpdateChukihyoList() {
    const QString message = QStringLiteral("注記表リストの更新に失敗しました。");
    const auto closeStatement = [&] {
        try {
            if (FIBSQL1)
                FIBSQL1->Close();
        } catch (const std::exception&) {
        }
    };
    try {
        TIBSQL& q = statement();
        platform::ibx::TransactionScope scope(*q.Transaction());
        q.Close();
        q.SetSQL(QStringLiteral("DELETE FROM KESSAN_CHUKIHYO_RENDO\n"
                                "WHERE FRENDO_ID=:FRENDO_ID"));
        q.ParamByName(QStringLiteral("FRENDO_ID")).setInteger(FRendoType);
        q.ExecQuery();
        q.Close();
        // The delete flag is false because the old rows are already gone. The calls reuse the same
        // statement and replace its SQL, so nothing may be read from q once this loop has begun.
        for (const TChukihyoRendoRec& r : FChukihyoList)
            if (!r.Value.isEmpty())
                UpdateChukihyoRec(r, false);
        scope.Commit();
        return true;
    } catch (const EIBError& e) {
        // The statement is closed before the message appears, so that it is not left open while
        // the user reads it.
        closeStatement();
        HandleDbError(e, QStringLiteral("TChukihyoRendoIO.UpdateChukihyoList"), message, true);
        return false;
    } catch (const std::exception& e) {
        closeStatement();
        pcShowErrorDetail(message, errorText(e), mtError);
        return false;
    }
}

// Checks one share count against the entries it is derived from. The operands are found by their
// distance in the list, so the list must be the complete one of display mode. In a shortened list
// the distances would point to other entries.
bool TChukihyoRendoIO::IsCalcKomokuCheck(Integer ARowNo, QString& ARetText) const {
    ARetText.clear();
    Integer index = -1;
    for (Integer i = 0; i < FItemCount && i < Integer(FChukihyoList.size()); ++i) {
        if (FChukihyoList[std::size_t(i)].RowNo == ARowNo) {
            index = i;
            break;
        }
    }
    // v(k) is the amount k places before the checked entry. Blank values count as 0, so a group
    // left entirely empty passes: 0 equals 0 + 0 - 0.
    const auto v = [&](Integer k) {
        if (index - k < 0)
            throw std::out_of_range("TChukihyoRendoIO: the check reaches before the first entry");
        return storedAmount(FChukihyoList.at(std::size_t(index - k)).Value);
    };
    if (index >= 0) {
        const QString& komoku = FChukihyoList[std::size_t(index)].Komoku;
        // Matches a closing count whatever its suffix. Row 70 reads rows 67, 68 and 69: 100 at the
        // start, 20 added and 5 removed must give 115.
        if (komoku.contains(QStringLiteral("当期末株式数"))) {
            const bool ok = v(0) == v(3) + v(2) - v(1);
            if (!ok)
                ARetText = komoku + QStringLiteral("が不正です。（当期末株式数＝前期末株式数＋当期増加株式数－当期減少株式数）");
            return ok;
        }
        if (komoku == QStringLiteral("前期末株式数（発行済株式）") ||
            komoku == QStringLiteral("当期増加株式数（発行済株式）") ||
            komoku == QStringLiteral("当期減少株式数（発行済株式）")) {
            // Row 79, the opening total, is compared with row 67 for ordinary and row 73 for
            // preference shares, 12 and 6 places before. Rows 80 and 81 work alike.
            const bool ok = v(0) == v(12) + v(6);
            if (!ok)
                ARetText = komoku + QStringLiteral("が不正です。（発行済株式＝発行済普通株式＋発行済優先株式）");
            return ok;
        }
        if (komoku == QStringLiteral("前期末株式数") || komoku == QStringLiteral("当期増加株式数") ||
            komoku == QStringLiteral("当期減少株式数")) {
            // For row 93 this is row 87. Ordinary shares are the only kind the template lists for
            // treasury stock, so the total must equal them.
            const bool ok = v(0) == v(6);
            if (!ok)
                ARetText = komoku + QStringLiteral("が不正です。（合計＝自己株式）");
            return ok;
        }
    }
    // True together with a text means that no check was carried out, either because the row is not
    // listed or because it has no rule. Callers who need to tell this from a passed check must
    // look at ARetText.
    ARetText = QStringLiteral("検査項目が特定できませんでした。");
    return true;
}
