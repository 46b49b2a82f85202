#pragma once
// Helpers shared by the data module's source files (not part of its interface).
#include <QString>

#include <exception>

#include "core/DataModule.h"
#include "core/uAccFunction.h"

namespace dmdetail {

using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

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
