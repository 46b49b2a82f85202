#pragma once
// Helpers shared by the topic files of the standard trial balance (not part of its interface).
#include <QString>

#include "core/uAccRecord.h"

namespace sisanhyou_detail {

// DAC 1 and 4 keep debit minus credit, every other side credit minus debit.
inline bool debitSide(Integer dac) { return dac == 1 || dac == 4; }

// "%2.2d": at least two digits, the sign in front.
QString twoDigits(Integer n);

// Entry 0 of the movements and balances holds the opening; periods 1..16 the movement on the
// account's side and the running balance. For a row and for a sub-account element alike.
template <class R>
void recomputeBalances(R& r, Integer dac)
{
    const bool debit = debitSide(dac);
    r.EZANDAKA[0] = r.TZANDAKA[0] = r.KAISIZAN;
    for (Integer p = 1; p <= 16; ++p) {
        r.EZANDAKA[p] = debit ? r.KARSUM[p] - r.KASSUM[p] : r.KASSUM[p] - r.KARSUM[p];
        r.TZANDAKA[p] = r.TZANDAKA[p - 1] + r.EZANDAKA[p];
    }
}

// Data type 2 shows some groups of the settlement and line layouts elsewhere by the line's record
// number; ACodeType3 lets code type 3 move as code type 1 does.
void moveGroupForDataType2(QString& AGroup, Integer AMstRec, bool ACodeType3);

} // namespace sisanhyou_detail
