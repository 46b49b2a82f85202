#pragma once
// Network drives as the peers name them. A share folder is kept the way the other PCs keep it: a
// drive letter, ":" and the rest of the path ("S:/vemmerzaimu2/sv0001"). Which folder of this
// machine a letter stands for is the drive table "drives.ini" in the settings root, section
// [Drives], one line per letter ("S=/mnt/share"). A letter is resolved whenever a file is touched,
// so a changed mount point needs no change of the stored paths.
#include <QChar>
#include <QString>
#include <QStringList>

namespace platform {

inline constexpr char kDriveTableFile[] = "drives.ini";

// True for a path that starts with a drive letter and ":" followed by nothing or a separator.
bool isDrivePath(const QString& path);

// The folder the drive table gives the letter (any case), without a trailing separator; empty
// when the table has none.
QString driveFolder(QChar letter);

// The letters of the drive table, upper-cased and in alphabetical order.
QStringList driveLetters();

// Adds or replaces the letter's folder in the drive table; false when the table cannot be written
// or the letter is not A to Z.
bool setDriveFolder(QChar letter, const QString& folder);

// The folder of this machine a path names: a drive path is resolved through the drive table (the
// rest may use "/" or the peers' "\" as separator); any other path comes back unchanged. Empty
// when the letter has no folder or the rest would climb out of it ("..").
QString resolveDrivePath(const QString& path);

} // namespace platform
