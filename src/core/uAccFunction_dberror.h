#pragma once
// The details of a database error for the operator, apart from uAccFunction.h so that the few
// units that show them need not rebuild every unit of the core.
#include <QString>

namespace platform::ibx {
class EIBError;
}

// The details of a database error as the operator reads them: its code, the engine's message and
// the Japanese explanation of the code ("IBXエラーコード:..."), as HandleDbError shows them; a
// general text where the table has no explanation.
QString fnDbErrorDetail(const platform::ibx::EIBError& E);
// The same told in Japanese alone, for the last line an operator reads of a step that failed:
// the code and its explanation, never the engine's own English text.
QString fnDbErrorCodeText(int AIBErrorCode, int ASQLCode);
QString fnDbErrorCodeText(const platform::ibx::EIBError& E);
