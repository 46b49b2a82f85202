#pragma once
// Helpers shared by the topic files of the standard trial balance (not part of its interface).
#include <QString>

#include "core/uAccRecord.h"

namespace sisanhyou_detail {

// Data type 2 shows some groups of the settlement and line layouts elsewhere by the line's record
// number; ACodeType3 lets code type 3 move as code type 1 does.
void moveGroupForDataType2(QString& AGroup, Integer AMstRec, bool ACodeType3);

} // namespace sisanhyou_detail
