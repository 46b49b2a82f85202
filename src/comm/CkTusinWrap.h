#pragma once
// Packing and unpacking the encrypted archives company data travels in (WinZip-compatible AES,
// 128-bit keys). Failures are shown to the operator at once; the callers only see the result.
#include <QString>

// Packs the files matching AFiles (a file or a wildcard pattern, sub-folders included) into the
// new archive AZipFile; True when it was written and closed.
bool TusinZipCreate(const QString& AFiles, const QString& AZipFile, const QString& APassword);
// Unpacks AZipFile into AFolder; True when at least one file came out.
bool TusinZipExtract(const QString& AZipFile, const QString& AFolder, const QString& APassword);
