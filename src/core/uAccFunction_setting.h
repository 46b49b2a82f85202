#pragma once
// Settings read in a caller's transaction, apart from uAccFunction.h so that the few units that
// read them so need not rebuild every unit of the core.
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::ibx {
class TIBQuery;
class TIBTransaction;
} // namespace platform::ibx

// ReadAccReg with the setting read in AReadIn (a caller's active transaction, such as an
// export's read-only snapshot; null or inactive: as ReadAccReg), a missing one stored through
// the company transaction.
void ReadAccReg(const QString& AGroup, const QString& ACode, const QString& AType, QVariant& AValue,
                const QString& ADefault, platform::ibx::TIBTransaction* AReadIn);

// ReadMsdHoukoku with the profile value read in AReadIn (active): nothing is committed but a
// missing default, stored through the company transaction as ReadAccReg stores it. Null or
// inactive: as ReadMsdHoukoku, which commits the company transaction.
void ReadMsdHoukoku(const QString& AGroup, const QString& ACode, const QString& AType, QVariant& AValue,
                    const QString& ADefault, platform::ibx::TIBTransaction* AReadIn);
// The profile tests with their values read so.
bool fnCheckZaidanSyakaiTokutei(platform::ibx::TIBTransaction* AReadIn);
bool fnIsKikinAri(platform::ibx::TIBTransaction* AReadIn);

// The stored text of one settings row, or ADefault stored for it when there is none: ASelect
// reads the row (its text in ATextField), AInsert stores the default, ABind binds the parameters
// of either (its flag: the insert). Runs in IBTransactionDAT as the store operations do. With
// AReadIn (active) the row is read there and a missing one stored through IBTransactionDAT; the
// answer is then the default, the value of that state. Two first readers at once both succeed:
// an insert that meets the other's row reads that row, or, while the other has not committed
// it yet, answers the default.
QString fnReadSettingText(const QString& ASelect, const QString& ATextField, const QString& AInsert,
                          const std::function<void(platform::ibx::TIBQuery&, bool)>& ABind,
                          const QString& ADefault, platform::ibx::TIBTransaction* AReadIn);
