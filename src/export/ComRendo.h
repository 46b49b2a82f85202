#pragma once
// ComRendo: what the linkage shares between the export object and the shell.
#include <QString>

// ---------------------------------------------------------------------------------------------
// Installed product version check
// ---------------------------------------------------------------------------------------------

// True when the installed accounting product's version AVersion is APermitVersion or later.
// A version text is up to four numbers separated by "." (a missing part is 0, a part that is no
// decimal number is 0, a fourth part is read but not compared); more parts read as 0.0.0.
// An installed version whose major number is 0 (empty or unreadable) is always refused.
bool fnCheckVersion(const QString& AVersion, const QString& APermitVersion);

// The message with which the shell refuses an installed version that is too old and ends:
// AAppTitle is the accounting product's title from the application settings.
QString fnVersionRefusalText(const QString& AAppTitle, const QString& APermitVersion);

// ---------------------------------------------------------------------------------------------
// End of the version check block
// ---------------------------------------------------------------------------------------------
