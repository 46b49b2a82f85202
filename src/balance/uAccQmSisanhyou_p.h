#pragma once
// Helpers shared by the files of the medical trial-balance unit; not for other units.
#include <QString>

#include <memory>

#include "balance/uAccSisanhyou.h"
#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

namespace qmdetail {

// A query on the company database (on the snapshot transaction when ASnapshot); AWho names the
// caller in the error raised when there is no database.
std::unique_ptr<platform::ibx::TIBQuery> companyQuery(bool ASnapshot, const char* AWho);
// Prepares the query when it is not prepared yet, then opens it.
void openQuery(platform::ibx::TIBQuery& AQuery);

} // namespace qmdetail
