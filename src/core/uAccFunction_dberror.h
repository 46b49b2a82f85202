#pragma once
// The details of a database error for the operator, apart from uAccFunction.h so that the few
// units that show them need not rebuild every unit of the core.
#include <QString>

namespace platform::ibx {
class EIBError;
}

// The details of a database error as the operator reads them: its code, the engine's message and
// the Japanese explanation of the code ("IBXエラーコード:..."), as HandleDbError shows them.
QString fnDbErrorDetail(const platform::ibx::EIBError& E);
