#pragma once
// Helpers shared by the topic files of the standard trial balance (not part of its interface).
#include <QString>

#include <array>
#include <functional>
#include <initializer_list>

#include "core/uAccRecord.h"

namespace sisanhyou_detail {

// Where the past-year readings put a year (NENDO 0: the current year's periods before the books
// begin, 1: the previous year, 2: the year before it): the slot of its period 1 and how many
// periods it has. False for any other year, which has no slots.
bool earlierYearSlots(Integer ANendo, Integer& AFirst, Integer& ACount);

// Adds a year's movements of periods 1..ACount into the slots from AFirst on: the first period's
// balance starts from the opening, each later one runs on from the slot before.
template <class R>
void addEarlierYearPeriods(R& x, Integer AFirst, Integer ACount, Currency AOpening,
                           const std::array<Currency, 17>& AZan)
{
    for (Integer j = 1; j <= ACount; ++j) {
        const Integer s = AFirst + j - 1;
        x.EZANDAKA[s] += AZan[std::size_t(j)];
        if (j == 1)
            x.TZANDAKA[s] += AOpening + AZan[1];
        else
            x.TZANDAKA[s] = x.TZANDAKA[s - 1] + x.EZANDAKA[s];
    }
}

// A year of fewer than 16 periods (APeriods) shows the movement from its period APeriods - 1 to
// its closing in its last slot and 0 in the slots of its periods APeriods to 15. AFirstSlot is the
// slot of its period 1.
template <class R>
void foldShortYear(R& x, Integer APeriods, Integer AFirstSlot)
{
    if (APeriods <= 0 || APeriods >= 16)
        return;
    const Integer last = AFirstSlot + 15;
    for (Integer p = AFirstSlot - 1 + APeriods; p < last; ++p)
        x.EZANDAKA[p] = x.TZANDAKA[p] = Currency();
    x.EZANDAKA[last] = x.TZANDAKA[last] - x.TZANDAKA[AFirstSlot - 2 + APeriods];
}

// Data type 2 shows some groups of the settlement and line layouts elsewhere by the line's record
// number; ACodeType3 lets code type 3 move as code type 1 does.
void moveGroupForDataType2(QString& AGroup, Integer AMstRec, bool ACodeType3);

// One term of a statement line's formula: a row, added or subtracted.
struct TLineTerm {
    Integer row;
    int sign = 1;
};
inline TLineTerm minus(Integer ARow) { return {ARow, -1}; }

// The balance-sheet formulas of the standard layout in their order (corporation data, DATATYPE 1,
// carries the balancing group "3340" in the row ARow3340; other data balance on line 23). Each
// line comes with its terms and whether it is that balancing line, whose other figures each
// caller derives its own way.
using TBalanceSheetFormula = std::function<void(Integer ALine, std::initializer_list<TLineTerm> ATerms, bool ABalancing)>;
void forEachBalanceSheetFormula(Integer ARow3340, const TBalanceSheetFormula& AEach);

} // namespace sisanhyou_detail
