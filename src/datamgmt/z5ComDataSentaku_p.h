#pragma once
// Helpers shared by the data-list controller's source files (not part of its interface).
#include <QString>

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

// The drive letter of a share folder as the server lists store it.
QString driveLetter(const QString& APath);

} // namespace dsdetail
