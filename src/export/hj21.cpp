/*
 * Turns a flat list of statement rows into nested XML elements. The node stack remembers the
 * latest element at each depth, so a row needs only its level number to find its parent. A caller
 * puts DATA in entry 0 and then calls the row writer once per statement, which renews the deeper
 * entries. Row order therefore decides the nesting: a heading has to come before the rows that
 * belong under it.
 */
#include "export/hj21.h"

#include <stdexcept>
#include <string>

// ---------------------------------------------------------------------------------------------
// Intermediate file: statement rows, element names of the DATA part, the node stack
// (the rest of this unit follows the block)
// ---------------------------------------------------------------------------------------------

const std::array<QString, 77> XmlTagNames{
    QStringLiteral("BalanceSheet"),                                             // 0
    QStringLiteral("IncomeStatement"),
    QStringLiteral("ScheduleCostGoodsManufactured"),
    QStringLiteral("StatementChangesNetAssets"),
    QStringLiteral("StatementAppropriationRetainedEarnings"),
    QStringLiteral("ListNotesNonConsolidated"),                                 // 5
    QStringLiteral("HJ00780S"),
    QStringLiteral("Assets"),
    QStringLiteral("Liabilities"),
    QStringLiteral("NetAssets"),
    QStringLiteral("CurrentAssets"),                                            // 10
    QStringLiteral("NoncurrentAssets"),
    QStringLiteral("DeferredAssets"),
    QStringLiteral("CurrentLiabilities"),
    QStringLiteral("NoncurrentLiabilities"),
    QStringLiteral("ReservesUnderTheSpecialLaws1"),                             // 15
    QStringLiteral("ReservesUnderTheSpecialLaws2"),
    QStringLiteral("PropertyPlantAndEquipment"),
    QStringLiteral("IntangibleAssets"),
    QStringLiteral("InvestmentsAndOtherAssets"),
    QStringLiteral("NetSales"),                                                 // 20
    QStringLiteral("CostOfSales"),
    QStringLiteral("GrossProfit"),
    QStringLiteral("OperatingGrossProfit"),
    QStringLiteral("SellingGeneralAndAdministrativeExpenses"),
    QStringLiteral("OperatingIncome"),                                          // 25
    QStringLiteral("NonOperatingIncome"),
    QStringLiteral("NonOperatingExpenses"),
    QStringLiteral("OrdinaryIncome"),
    QStringLiteral("ExtraordinaryIncome"),
    QStringLiteral("ExtraordinaryLoss"),                                        // 30
    QStringLiteral("IncomeBeforeDividendsDistributionFromSilentPartnershipIncomeTaxes"),
    QStringLiteral("DividendsDistributionFromSilentPartnership"),
    QStringLiteral("IncomeBeforeIncomeTaxes"),
    QStringLiteral("IncomeTaxes"),
    QStringLiteral("MinorityInterestsInIncome"),                                // 35
    QStringLiteral("NetIncome"),
    QStringLiteral("CostGoodsPurchased"),
    QStringLiteral("MaterialCost"),
    QStringLiteral("LaborCost"),
    QStringLiteral("FuelGreaseCost"),                                           // 40
    QStringLiteral("RepairsExpenseTransportation"),
    QStringLiteral("SubcontractCost"),
    QStringLiteral("OverheadExpenses"),
    QStringLiteral("TotalProductionCostUtilized"),
    QStringLiteral("WorkProcessBeginningInventories"),                          // 45
    QStringLiteral("TransferFromOtherAccounts"),
    QStringLiteral("SubtotalScheduleCostGoodsManufactured"),
    QStringLiteral("WorkProcessClosingInventories"),
    QStringLiteral("TransferOtherAccounts"),
    QStringLiteral("CostFinishedGoods"),                                        // 50
    QStringLiteral("ChangesNetAssetsItem"),
    QStringLiteral("AccountList"),
    QStringLiteral("BalanceEndPreviousPeriod"),
    QStringLiteral("ChangesItemsDuringPeriod"),
    QStringLiteral("TotalChangesItemsDuringPeriod"),                            // 55
    QStringLiteral("ChangesItem"),
    QStringLiteral("Reason"),
    QStringLiteral("Amount"),
    QStringLiteral("BalanceEndCurrentPeriod"),
    QStringLiteral("StatementTitle"),                                           // 60
    QStringLiteral("StatementAppropriationRetainedEarningsAGMApprovalDate"),
    QStringLiteral("AppropriationUnappropriatedRetainedEarningsEndYearAbstract"),
    QStringLiteral("AppropriationOtherCapitalSurplusAbstract"),
    QStringLiteral("StatementAppropriationRetainedEarningsNotesAbstract"),
    QStringLiteral("UnappropriatedRetainedEarningsEndYear"),                    // 65
    QStringLiteral("DispositionDeficit"),
    QStringLiteral("ReversalVoluntaryReserve"),
    QStringLiteral("TotalBeforeAppropriations"),
    QStringLiteral("Appropriations"),
    QStringLiteral("UnappropriatedRetainedEarningsCarriedForward"),             // 70
    QStringLiteral("DirectorsReportAbstract"),
    QStringLiteral("AuditorsReportAbstract"),
    QStringLiteral("DirectorsReportingDate"),
    QStringLiteral("Directors"),
    QStringLiteral("AuditorsReportingDate"),                                    // 75
    QStringLiteral("Auditors"),
};

// Shared gate of at(), set() and clear(). The index stays a signed int up to here so that a
// negative value is caught as such; converted first, -1 would become a huge unsigned number.
std::size_t XmlNodeStack::checked(int index) {
    if (index < 0 || index >= Size)
        throw std::out_of_range("XML node stack: entry " + std::to_string(index) + " outside 0 to 9");
    return std::size_t(index);
}

// Only forgets the pointers; the elements stay in the document. The start index is checked too, so
// clear(10) throws instead of doing nothing.
void XmlNodeStack::clear(int first) {
    for (int i = int(checked(first)); i < Size; ++i)
        entries_[std::size_t(i)] = nullptr;
}

// Example: a heading of LEVEL 0 hangs under entry 1 and goes into entry 2; a heading of LEVEL 1
// then hangs under entry 2 and goes into entry 3; an account line of LEVEL 2 finds its parent in
// entry 3.
int writeStatementRows(TXmlSaveDoc& doc, XmlNodeStack& stack, const QString& statementTag,
                       const std::vector<THojinZeiItemValue>& rows) {
    XmlElement* data = stack.at(0);
    // Tested before the first change, so a missing DATA element leaves both the document and the
    // stack untouched.
    if (!data)
        throw std::invalid_argument("writeStatementRows: the DATA element is not on the node stack");
    stack.set(1, doc.fnXmlNewChildNode(data, statementTag, QString(), QString()));
    // Starts at 2 to keep DATA and the new statement element. The empty entries are also what lets
    // the parent test below notice a missing heading.
    stack.clear(2);

    const QString item = QStringLiteral("Item");
    const QString label = QStringLiteral("Label");
    const QString amount = QStringLiteral("Amount");
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const THojinZeiItemValue& row = rows[i];
        XmlElement* parent = stack.at(row.LEVEL + 1);
        // A heading needs one entry more than an account line. At LEVEL 8 the parent is entry 9,
        // which suits an account line, but a heading would have to be stored in entry 10 and
        // throws here.
        if (!row.BOTTOM)
            stack.at(row.LEVEL + 2); // refuse an out-of-range level before anything is written
        // Rows before this one are already in the document and stay there. The index is
        // zero-based, so 0 means the first row failed; callers must compare with -1.
        if (!parent)
            return int(i);
        if (row.BOTTOM) {
            // The element is not put on the stack, so no later row can nest under an account line.
            // TAG is ignored, and ZAN is passed on even when empty.
            doc.fnXmlNewChildBottomNodeA(parent, item, TXmlNodeAttrs{{label, row.KAMOKU}}, row.ZAN);
        } else {
            TXmlNodeAttrs attrs{{label, row.KAMOKU}};
            // An empty amount leaves the attribute out altogether instead of writing it with an
            // empty value.
            if (!row.ZAN.isEmpty())
                attrs.push_back({amount, row.ZAN});
            // Replaces the previous heading of the same level, so following deeper rows attach to
            // this one.
            stack.set(row.LEVEL + 2, doc.fnXmlNewChildNodeA(parent, row.TAG, attrs));
        }
    }
    // Also the result for an empty list, which leaves a statement element without children.
    return -1;
}

// ---------------------------------------------------------------------------------------------
// End of the intermediate-file block
// ---------------------------------------------------------------------------------------------
