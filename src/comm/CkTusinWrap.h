#pragma once
// Packing and unpacking the encrypted archives company data travels in (WinZip-compatible AES,
// 128-bit keys). Failures are shown to the operator at once; the callers only see the result.
#include <QString>
#include <QStringList>

// Packs the files matching AFiles (a file or a wildcard pattern, sub-folders included) into the
// new archive AZipFile; True when it was written and closed.
bool TusinZipCreate(const QString& AFiles, const QString& AZipFile, const QString& APassword);
// Unpacks AZipFile into AFolder; True when at least one file came out. Archives come from outside:
// only the names in ANames are taken, at most AMaxBytes in all, and every entry must be AES
// encrypted with the password and pass its authentication, or nothing is unpacked.
bool TusinZipExtract(const QString& AZipFile, const QString& AFolder, const QString& APassword,
                     const QStringList& ANames, qint64 AMaxBytes);
// What a received company backup may take in AFolder: the free space there less a reserve for the
// restore's work, and never more than any company backup is.
qint64 TusinUnpackLimit(const QString& AFolder);
