#pragma once
// Helpers shared by the data module's source files (not part of its interface).
#include <QString>

#include <exception>

#include "core/DataModule.h"
#include "core/uAccFunction.h"

namespace dmdetail {

using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

// Starts the transaction when it is not active; true when this call started it, so the caller
// ends only what it began.
inline bool startIfInactive(TIBTransaction& t) {
    if (t.Active()) return false;
    t.StartTransaction();
    return true;
}

inline void commitIfStarted(TIBTransaction& t, bool started) {
    if (started && t.Active()) t.Commit();
}

// For error paths: a transaction that cannot be rolled back any more (its connection was lost and
// closed by the error handler) has nothing left to undo.
inline void rollbackQuietly(TIBTransaction& t, bool started = true) {
    if (!started || !t.Active()) return;
    try {
        t.Rollback();
    } catch (...) {
    }
}

inline void commitQuietly(TIBTransaction& t, bool started = true) {
    if (!started || !t.Active()) return;
    try {
        t.Commit();
    } catch (...) {
        rollbackQuietly(t);
    }
}

inline QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

// "folder/file" without a doubled separator.
inline QString joinPath(const QString& folder, const QString& file) {
    if (folder.isEmpty()) return file;
    if (folder.endsWith(QLatin1Char('/'))) return folder + file;
    return folder + QLatin1Char('/') + file;
}

// The error report of the module's operations: database errors to the central handler, any
// other error to the detail box.
inline void reportError(const std::exception& e, const QString& place, const QString& message,
                        bool reconnect) {
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        HandleDbError(*ib, place, message, reconnect);
    else
        pcShowErrorDetail(message, errorText(e), mtError);
}

} // namespace dmdetail
