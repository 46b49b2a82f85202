#pragma once
// The item list of the cash-flow (funds) statement: the codes that accounts carry as their
// cash-flow item, each with its name and, for the last item of a block, the block's subtotal
// caption. Medical-corporation data have their own list.
#include <QString>

#include <array>
#include <vector>

#include "core/uAccRecord.h"

// One item: 0 the item code, 1 the item name, 2 the subtotal caption (mostly empty).
using TSikinguriItem = std::array<QString, 3>;

// Rebuilt whenever a company data set is opened; lives for the whole process.
extern std::vector<TSikinguriItem> SikinguriItems;

// Empties SikinguriItems and fills it with the medical list (layout 1) or the general list (any
// other value). The data-kind reader calls it right after InitStatementLines, with the same value.
void InitSikinguriItems(Byte ALayout);
