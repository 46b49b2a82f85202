#pragma once
// Password-protected zip archives with WinZip-compatible AES encryption, readable by any tool that
// knows that format. Steps mirror how the callers report failures: make a new archive, add files,
// write it; open an archive, unpack it.
#include <QString>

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

class AesZipReader {
public:
    AesZipReader();
    ~AesZipReader();
    AesZipReader(const AesZipReader&) = delete;
    AesZipReader& operator=(const AesZipReader&) = delete;

    bool open(const QString& archivePath);
    void setPassword(const QString& password);
    // Unpacks every entry into the folder; the number of files written, or -1 on failure (a wrong
    // password, a damaged entry, an entry that would land outside the folder). Files already
    // written stay.
    int unzip(const QString& folder);
    QString errorString() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString error_;
};

} // namespace platform::zip
