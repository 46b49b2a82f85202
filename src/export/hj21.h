#pragma once
// hj21: the corporate tax return's part of the intermediate file.

// ---------------------------------------------------------------------------------------------
// Intermediate file: statement rows, element names of the DATA part, the node stack
// (the rest of this unit follows the block)
// ---------------------------------------------------------------------------------------------
#include <QString>

#include <array>
#include <vector>

#include "export/XMLSaveDoc.h"

// One row of a statement item list.
struct THojinZeiItemValue {
    QString BLOCK;       // sort key
    int LEVEL = 0;       // nesting level, 0 for the top rows of a statement
    bool BOTTOM = false; // account line, written as "Item"; clear for a heading or total
    QString TAG;         // element name of a heading; "Item" for account lines
    QString KAMOKU;      // caption without blanks
    QString ZAN;         // amount text; empty for a zero heading amount
};

// Element names of the DATA part, read by index (0 "BalanceSheet" .. 76 "Auditors").
extern const std::array<QString, 77> XmlTagNames;

// The ten element entries through which the statements and the notes are nested: entry 0 is
// DATA, entry 1 the statement being written, deeper entries the latest element of each level.
// An index outside 0 to 9 raises std::out_of_range.
class XmlNodeStack {
public:
    static constexpr int Size = 10;

    XmlElement* at(int index) const { return entries_.at(checked(index)); }
    void set(int index, XmlElement* element) { entries_.at(checked(index)) = element; }
    // Empties the entries from `first` to 9.
    void clear(int first = 0);

private:
    static std::size_t checked(int index);
    std::array<XmlElement*, Size> entries_{};
};

// Writes one statement: makes the element `statementTag` under entry 0 (which must hold DATA),
// puts it in entry 1 and empties entries 2 to 9, so that no row can land under an element of
// an earlier statement; then writes the rows in list order. A BOTTOM row becomes
// Item Label=KAMOKU with the text ZAN under entry LEVEL + 1; any other row becomes an element
// TAG with Label=KAMOKU and, when ZAN is not empty, Amount=ZAN under entry LEVEL + 1, and is
// stored in entry LEVEL + 2.
// Returns -1 when every row was written. A row whose parent entry is still empty is not
// written, and neither is any row after it: the result is its index, for the caller to raise
// its export error. An entry outside 0 to 9 raises std::out_of_range (nothing of that row is
// written).
[[nodiscard]] int writeStatementRows(TXmlSaveDoc& doc, XmlNodeStack& stack, const QString& statementTag,
                                     const std::vector<THojinZeiItemValue>& rows);

// ---------------------------------------------------------------------------------------------
// End of the intermediate-file block
// ---------------------------------------------------------------------------------------------
