#pragma once
// Helpers shared by the data-list controller's source files (not part of its interface).
#include <QString>

#include <type_traits>

#include "core/DataModule_p.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/files/data_root.h"

namespace dsdetail {

using dmdetail::reportError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

inline const QString kClass = QStringLiteral("TDataSentakuListCtl.");

// The folder name of a data area: four digits at least, never cut.
inline QString areaFolderName(Integer ARec) { return QStringLiteral("%1").arg(ARec, 4, 10, QLatin1Char('0')); }

// The last component of a folder (a trailing separator ignored).
QString lastFolderName(const QString& APath);
// The folder without its last component.
QString parentFolder(const QString& APath);

// A LIKE pattern (with ESCAPE '!') matching every text that begins with APrefix: the prefix's own
// wildcards match only themselves.
QString likePrefixPattern(const QString& APrefix);

// How an operation ends the definition transaction it runs in.
struct TxRule {
    bool commitCallers = false; // a write also commits a caller's open transaction (retaining it)
};
inline constexpr TxRule kRead{false};
inline constexpr TxRule kWrite{false};
inline constexpr TxRule kListWrite{true};

// Runs AWork in the definition transaction, started when it is not active and then committed on
// success; on an error the one started here is rolled back and the error is reported (AErrorTrap)
// or raised to the caller. A list write also commits a caller's open transaction, keeping it open,
// so the caller's earlier work becomes permanent with the row. The result is AWork's, or a default
// value after a reported error.
template <class F>
auto runInTransaction(TIBTransaction& t, TxRule ARule, bool AErrorTrap, const QString& APlace,
                      const QString& AMessage, F&& AWork) -> std::invoke_result_t<F> {
    try {
        TransactionScope scope(t);
        auto result = AWork();
        if (ARule.commitCallers && !scope.Started() && t.Active()) t.CommitRetaining();
        scope.Commit();
        return result;
    } catch (const std::exception& e) {
        if (!AErrorTrap) throw;
        reportError(e, APlace, AMessage, true);
        return {};
    }
}

// The drive letter of a share folder as the server lists store it.
QString driveLetter(const QString& APath);

// The folder a share path's drive letter stands for, enrolled as a data root while the token lives,
// so that the share's data sets are reached through its door; no token for a path without a letter.
platform::DataRoots::Token enrollShareRoot(const QString& AKyoyuPath);
// The folders in AFolder (names only, hidden names left out), listed through the door of the
// enrolled data root that holds it: a link there is no data set's folder, and a link on the way
// lists nothing. A folder below no data root (a server's) is listed by name.
QStringList dataSubFolders(const QString& AFolder);
// Whether AFolder holds a company database as a regular file, looked at the same way.
bool holdsDataFile(const QString& AFolder);
// Removes AFolder with its content through the door of the enrolled data root that holds it, never
// through a link; false (with the cause) when a link is on the way or no data root holds it.
bool removeDataTree(const QString& AFolder, QString* AError = nullptr);

} // namespace dsdetail
