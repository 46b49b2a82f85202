#pragma once
// Password-protected zip archives with WinZip-compatible AES encryption, readable by any tool that
// knows that format. Steps mirror how the callers report failures: make a new archive, add files,
// write it; open an archive, unpack it.
#include <QString>
#include <QStringList>

#include <memory>

namespace platform::zip {

enum class AesKeyLength { Aes128, Aes256 };

class AesZipWriter {
public:
    AesZipWriter();
    ~AesZipWriter();
    AesZipWriter(const AesZipWriter&) = delete;
    AesZipWriter& operator=(const AesZipWriter&) = delete;

    // A new, empty archive bound to the file (an existing file is replaced when written).
    bool create(const QString& archivePath);
    void setEncryption(AesKeyLength keyLength, const QString& password);
    // Adds every file matching the pattern (a file path, or a folder and a name with "*" and "?"),
    // from sub-folders too when `recurse`; entry names are relative to the pattern's folder.
    // False when nothing matches or a file cannot be added.
    bool appendFiles(const QString& pattern, bool recurse);
    // Encrypts, writes and closes the archive.
    bool writeAndClose();
    QString errorString() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString error_;
};

// What an unpack may write: only the listed plain file names (each at most once), and at most
// `maxBytes` in all. Archives come from outside, so everything else is refused.
struct UnpackRules {
    QStringList names;
    qint64 maxBytes = 0;
};

// Reads archives whose every entry is WinZip AES encrypted (AE-1 or AE-2, 128 to 256-bit keys, stored
// or deflated): the authentication code of each entry is checked before its file is given its
// name, and for AE-1 the CRC as well (AE-2 entries carry none). An archive with any entry that is
// not so encrypted is refused as a whole, so that a replaced plain archive is never taken for ours.
class AesZipReader {
public:
    AesZipReader();
    ~AesZipReader();
    AesZipReader(const AesZipReader&) = delete;
    AesZipReader& operator=(const AesZipReader&) = delete;

    // Opens a regular file and reads its directory (bounded in size and entry count).
    bool open(const QString& archivePath);
    void setPassword(const QString& password);
    // The entry names of the directory, in archive order.
    QStringList entryNames() const;
    // Unpacks every entry into a private folder below `folder`, then moves the files into
    // `folder` (a link planted there is replaced, never followed). The number of files, or -1 on
    // any failure (a wrong password, a damaged or altered entry, an entry not encrypted, a name not
    // allowed, too much data, a full disk), in which case `folder` is as it was.
    int unzip(const QString& folder, const UnpackRules& rules);
    QString errorString() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString error_;
};

} // namespace platform::zip
