#pragma once
// Helpers shared by the data-list controller's source files (not part of its interface).
#include <QString>

#include <type_traits>

#include "core/DataModule_p.h"
#include "datamgmt/z5ComDataSentaku.h"

namespace dsdetail {

using dmdetail::commitIfStarted;
using dmdetail::commitQuietly;
using dmdetail::reportError;
using dmdetail::rollbackQuietly;
using dmdetail::startIfInactive;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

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

// A write ends with a commit: of its own transaction, or of the caller's, which stays open.
inline void commitWrite(TIBTransaction& t, bool started) {
    if (started) t.Commit();
    else if (t.Active()) t.CommitRetaining();
}

// How an operation ends the definition transaction it runs in.
struct TxRule {
    bool commitCallers = false; // a write also commits a caller's open transaction (retaining it)
    bool commitOnError = false; // a read commits what it started even after an error
};
inline constexpr TxRule kRead{false, true};
inline constexpr TxRule kWrite{false, false};
inline constexpr TxRule kListWrite{true, false};

// Runs AWork in the definition transaction, started when it is not active. Afterwards the
// transaction is ended as the rule says; on an error the one started here is rolled back (a read
// commits it) and the error is reported (AErrorTrap) or raised to the caller. The result is
// AWork's, or a default value after a reported error.
template <class F>
auto runInTransaction(TIBTransaction& t, TxRule ARule, bool AErrorTrap, const QString& APlace,
                      const QString& AMessage, F&& AWork) -> std::invoke_result_t<F> {
    bool started = false;
    try {
        started = startIfInactive(t);
        auto result = AWork();
        if (ARule.commitCallers) commitWrite(t, started);
        else commitIfStarted(t, started);
        return result;
    } catch (const std::exception& e) {
        if (ARule.commitOnError) commitQuietly(t, started);
        else rollbackQuietly(t, started);
        if (!AErrorTrap) throw;
        reportError(e, APlace, AMessage, true);
        return {};
    }
}

// The drive letter of a share folder as the server lists store it.
QString driveLetter(const QString& APath);

} // namespace dsdetail
