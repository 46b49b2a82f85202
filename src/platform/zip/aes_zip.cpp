/*
 * Writes AES-encrypted zip archives through libzip, and reads them back with its own parser on top
 * of OpenSSL and zlib. A writer is used in the order create, appendFiles, writeAndClose; the
 * password and key length are only stored and take effect in the last step. A reader's open()
 * turns the archive's directory into a list of entries, and unzip() checks that whole list,
 * decrypts into a private folder and then renames the results into place. Failures come back as
 * false or -1, with the reason in error_.
 */
#include "platform/zip/aes_zip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/replacing_file.h"

namespace platform::zip {

namespace {

QString zipErrorText(zip_t* za) {
    return za ? QString::fromUtf8(zip_strerror(za)) : QString();
}

// A failed zip_open leaves no handle to ask for a message, only a code, so the text is made
// through a temporary zip_error_t.
zip_t* openArchive(const QString& path, int flags, QString& error) {
    int err = 0;
    const QByteArray p = QFile::encodeName(path);
    zip_t* za = zip_open(p.constData(), flags, &err);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, err);
        error = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
    }
    return za;
}

} // namespace

// Owns the libzip handle until zip_close succeeds. If the writer is destroyed before that,
// zip_discard drops the pending changes instead of writing a partial archive.
struct AesZipWriter::Impl {
    zip_t* za = nullptr;
    // Indexes of the entries appended so far; writeAndClose sets the encryption on them.
    std::vector<zip_uint64_t> added;
    zip_uint16_t method = ZIP_EM_AES_128;
    QByteArray password;
    ~Impl() {
        if (za) zip_discard(za);
    }
};

AesZipWriter::AesZipWriter() : d_(std::make_unique<Impl>()) {}
AesZipWriter::~AesZipWriter() = default;

bool AesZipWriter::create(const QString& archivePath) {
    // ZIP_TRUNCATE treats an existing archive as empty, so old entries are not carried over.
    // libzip writes the result in zip_close, not here.
    d_->za = openArchive(archivePath, ZIP_CREATE | ZIP_TRUNCATE, error_);
    return d_->za != nullptr;
}

// Stores the choice for writeAndClose, so it may be called before or after appendFiles, and the
// last call counts for the whole archive. The password is turned into UTF-8 bytes here and in the
// reader alike; both sides must agree or the derived keys differ.
void AesZipWriter::setEncryption(AesKeyLength keyLength, const QString& password) {
    d_->method = keyLength == AesKeyLength::Aes256 ? ZIP_EM_AES_256 : ZIP_EM_AES_128;
    d_->password = password.toUtf8();
}

bool AesZipWriter::appendFiles(const QString& pattern, bool recurse) {
    if (!d_->za) {
        error_ = QStringLiteral("no archive");
        return false;
    }
    const QFileInfo pi(pattern); // check-sources: names only
    const QDir base = pi.absoluteDir();
    const QString namePattern = pi.fileName();
    QStringList files;
    QDirIterator it(base.path(), {namePattern}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, // check-sources: outside data roots
                    recurse ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags); // check-sources: outside data roots
    while (it.hasNext()) files.append(it.next());
    // The iterator promises no order; sorting makes the order of entries repeatable.
    files.sort();
    if (files.isEmpty()) {
        error_ = QStringLiteral("no file matches %1").arg(pattern);
        return false;
    }
    for (const QString& f : files) {
        const QByteArray local = QFile::encodeName(f);
        zip_source_t* src = zip_source_file(d_->za, local.constData(), 0, -1);
        if (!src) {
            error_ = zipErrorText(d_->za);
            return false;
        }
        const QByteArray entry = base.relativeFilePath(f).toUtf8();
        // With ZIP_FL_OVERWRITE a name that is already in the archive is replaced under its old
        // index. `added` can then hold that index twice, which only sets the same encryption
        // again.
        const zip_int64_t idx = zip_file_add(d_->za, entry.constData(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // zip_file_add takes over the source only on success, so after a failure it must be
            // freed here.
            zip_source_free(src);
            error_ = zipErrorText(d_->za);
            return false;
        }
        d_->added.push_back(zip_uint64_t(idx));
    }
    return true;
}

bool AesZipWriter::writeAndClose() {
    if (!d_->za) {
        error_ = QStringLiteral("no archive");
        return false;
    }
    for (zip_uint64_t idx : d_->added) {
        if (zip_file_set_encryption(d_->za, idx, d_->method, d_->password.constData()) < 0) {
            error_ = zipErrorText(d_->za);
            return false;
        }
    }
    if (zip_close(d_->za) < 0) {
        error_ = zipErrorText(d_->za);
        return false; // the handle stays for Impl to discard
    }
    // A successful zip_close has freed the handle. Clearing the pointer keeps the destructor from
    // discarding it again and makes later calls answer "no archive".
    d_->za = nullptr;
    return true;
}

namespace {

// Bounds on what an archive from outside may make us read before any entry is unpacked.
constexpr qint64 MaxDirectoryBytes = 4 << 20;
constexpr qint64 MaxEntries = 1000;
// The end record has 22 fixed bytes and may be followed by a comment of up to 65535 bytes, so it
// starts within the last 65557 bytes of the file.
constexpr qint64 EndRecordSearch = 22 + 0xFFFF;

constexpr quint16 MethodStored = 0;
constexpr quint16 MethodDeflated = 8;
// In an AES entry the method field holds this marker; the compression really used is in the AES
// extra field and goes to Entry::realMethod.
constexpr quint16 MethodAes = 99;
constexpr quint16 FlagEncrypted = 0x0001;
constexpr quint16 FlagStrongEncryption = 0x0040;
// The format keeps only the first 10 of the 20 bytes of the HMAC-SHA1.
constexpr int AesMacBytes = 10;
constexpr int AesIterations = 1000;

// These build values byte by byte, so neither the alignment of `p` nor the byte order of the
// machine matters. The bytes 50 4b 03 04 give 0x04034b50 from le32.
quint16 le16(const uchar* p) { return quint16(p[0] | (p[1] << 8)); }
quint32 le32(const uchar* p) { return quint32(le16(p)) | (quint32(le16(p + 2)) << 16); }
quint64 le64(const uchar* p) { return quint64(le32(p)) | (quint64(le32(p + 4)) << 32); }

// One entry as the central directory describes it. These are claims of the archive: unzip() and
// unpackEntry() check them before relying on them.
struct Entry {
    QByteArray rawName;
    QString name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    // Counts the salt, the password verifier and the authentication code as well as the encrypted
    // data.
    quint64 packed = 0;
    quint64 size = 0;
    quint64 localOffset = 0;
    // Stays 0 when the entry was not made on Unix, which unzip() takes as "type not known".
    quint32 unixMode = 0;
    int aesVersion = 0;  // 1 or 2; 0 when the entry carries no AES field
    int aesStrength = 0; // 1, 2, 3 for 128, 192, 256-bit keys
    quint16 realMethod = 0;
};

// Reads exactly `size` bytes at `offset`; false on a short read.
bool readAt(int fd, quint64 offset, void* to, qint64 size) {
    auto* p = static_cast<char*>(to);
    while (size > 0) {
        const ssize_t got = ::pread(fd, p, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        offset += quint64(got);
        size -= got;
    }
    return true;
}

// AES in counter mode as WinZip defines it: a 128-bit little-endian counter starting at 1.
class AesCtr {
public:
    AesCtr(const uchar* key, int keyBytes) {
        // ECB is used only to encrypt counter blocks into key stream. OpenSSL's own counter mode
        // counts big-endian, which would give a different stream from the second block on. Without
        // padding the output is exactly as long as the input.
        const EVP_CIPHER* cipher = keyBytes == 16 ? EVP_aes_128_ecb() : keyBytes == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        ok_ = ctx_ && EVP_EncryptInit_ex(ctx_, cipher, nullptr, key, nullptr) == 1 && EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }
    ~AesCtr() { EVP_CIPHER_CTX_free(ctx_); }
    AesCtr(const AesCtr&) = delete;
    AesCtr& operator=(const AesCtr&) = delete;
    bool ok() const { return ok_; }

    // Encrypts and decrypts alike; the key stream of many counter blocks is made in one call.
    bool apply(uchar* data, qint64 size) {
        while (size > 0) {
            // `used_` is the next unused byte of the key stream, so data may arrive in pieces of
            // any length. A first piece of 20 bytes makes (20 + 15) / 16 = 2 blocks, uses 20 of
            // the 32 bytes and leaves 12 for the next call.
            if (used_ == qint64(stream_.size()) && !refill(size)) return false;
            const qint64 n = std::min<qint64>(size, qint64(stream_.size()) - used_);
            for (qint64 i = 0; i < n; ++i) data[i] ^= stream_[size_t(used_ + i)];
            used_ += n;
            data += n;
            size -= n;
        }
        return true;
    }

private:
    bool refill(qint64 wanted) {
        const qint64 blocks = std::clamp<qint64>((wanted + 15) / 16, 1, 4096);
        counters_.resize(size_t(blocks * 16));
        stream_.resize(size_t(blocks * 16));
        for (qint64 b = 0; b < blocks; ++b) {
            // The counter is raised before it is used, so the first block is 1. A byte that wraps
            // to 0 carries into the next one: ff 00 becomes 00 01.
            for (uchar& c : counter_)
                if (++c != 0) break;
            std::memcpy(counters_.data() + b * 16, counter_, 16);
        }
        int outLen = 0;
        if (EVP_EncryptUpdate(ctx_, stream_.data(), &outLen, counters_.data(), int(blocks * 16)) != 1 ||
            outLen != int(blocks * 16))
            return false;
        used_ = 0;
        return true;
    }

    EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
    bool ok_ = false;
    uchar counter_[16] = {};
    std::vector<uchar> counters_;
    std::vector<uchar> stream_;
    qint64 used_ = 0;
};

// HMAC-SHA1 over the encrypted data, the authentication code of a WinZip AES entry.
class Sha1Mac {
public:
    Sha1Mac(const uchar* key, int keyBytes) {
        OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA1"), 0),
                               OSSL_PARAM_construct_end()};
        ok_ = mac_ && ctx_ && EVP_MAC_init(ctx_, key, size_t(keyBytes), params) == 1;
    }
    ~Sha1Mac() {
        EVP_MAC_CTX_free(ctx_);
        EVP_MAC_free(mac_);
    }
    Sha1Mac(const Sha1Mac&) = delete;
    Sha1Mac& operator=(const Sha1Mac&) = delete;
    bool ok() const { return ok_; }
    bool update(const uchar* data, qint64 size) { return EVP_MAC_update(ctx_, data, size_t(size)) == 1; }
    // Writes the full code, so `out` needs room for EVP_MAX_MD_SIZE bytes even though the caller
    // compares only the first AesMacBytes.
    bool final(uchar* out) {
        size_t len = 0;
        return EVP_MAC_final(ctx_, out, &len, EVP_MAX_MD_SIZE) == 1 && len >= size_t(AesMacBytes);
    }

private:
    // Must stay declared before ctx_: members are initialised in this order, and the context is
    // made from the fetched algorithm.
    EVP_MAC* mac_ = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* ctx_ = mac_ ? EVP_MAC_CTX_new(mac_) : nullptr;
    bool ok_ = false;
};

// Inflates raw deflate data or passes stored data through, bounded by `limit` output bytes.
class Expander {
public:
    explicit Expander(bool deflated) : deflated_(deflated) {
        // Negative window bits select raw deflate data, without the zlib header and checksum, as
        // zip entries hold it.
        if (deflated_) ok_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK;
    }
    ~Expander() {
        if (deflated_ && ok_) inflateEnd(&zs_);
    }
    Expander(const Expander&) = delete;
    Expander& operator=(const Expander&) = delete;
    bool ok() const { return ok_; }
    // Stored data has no end mark, so it always counts as finished; unpackEntry compares the
    // written size to notice missing bytes.
    bool finished() const { return !deflated_ || ended_; }

    // Feeds input and hands every piece of output to `sink`; false on damaged data or a sink failure.
    template <class Sink>
    bool feed(const uchar* data, qint64 size, Sink&& sink) {
        if (!deflated_) return size == 0 || sink(data, size);
        zs_.next_in = const_cast<uchar*>(data);
        zs_.avail_in = uInt(size);
        while (zs_.avail_in > 0 && !ended_) {
            uchar out[65536];
            zs_.next_out = out;
            zs_.avail_out = sizeof out;
            const int rc = inflate(&zs_, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with the present buffers. It is
            // not treated as damage; the loop ends if nothing was produced either.
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) return false;
            const qint64 made = qint64(sizeof out - zs_.avail_out);
            if (made > 0 && !sink(out, made)) return false;
            if (rc == Z_STREAM_END) ended_ = true;
            else if (rc == Z_BUF_ERROR && made == 0) break;
        }
        // Bytes after the end of the deflate stream mean a damaged entry.
        return !(ended_ && zs_.avail_in > 0);
    }

private:
    bool deflated_;
    bool ok_ = true;
    bool ended_ = false;
    z_stream zs_ {};
};

// Reads errno, so it must be called right after the failing system call, before anything else can
// change it.
QString systemErrorText() { return fileErrorCause(errno); }

} // namespace

struct AesZipReader::Impl {
    int fd = -1;
    quint64 fileSize = 0;
    // Upper limit for entry headers and data: unpackEntry refuses an entry that reaches past the
    // start of the directory.
    quint64 directoryStart = 0;
    std::vector<Entry> entries;
    bool opened = false;
    QByteArray password;
    ~Impl() {
        if (fd >= 0) ::close(fd);
    }

    bool readDirectory(QString& error);
    bool unpackEntry(const Entry& e, const QString& outPath, qint64& budget, QString& error) const;
};

// Finds the end record, takes the directory's place and size from it or from its 64-bit
// counterpart, checks them against the limits and the file size, and only then reads and decodes
// the directory. `entries` may be partly filled when this returns false, so open() records the
// result in `opened`.
bool AesZipReader::Impl::readDirectory(QString& error) {
    const qint64 tailSize = qint64(std::min<quint64>(fileSize, EndRecordSearch));
    if (tailSize < 22) {
        error = QStringLiteral("not a zip archive");
        return false;
    }
    QByteArray tail(tailSize, Qt::Uninitialized);
    // For a file of 100000 bytes the tail is 65557 bytes long and starts at 34443.
    const quint64 tailStart = fileSize - quint64(tailSize);
    if (!readAt(fd, tailStart, tail.data(), tailSize)) {
        error = systemErrorText();
        return false;
    }
    const auto* t = reinterpret_cast<const uchar*>(tail.constData());
    // Searches backwards from the last place where a whole record fits. Without an archive comment
    // the first try succeeds.
    qint64 at = tailSize - 22;
    while (at >= 0 && le32(t + at) != 0x06054b50) --at;
    if (at < 0) {
        error = QStringLiteral("not a zip archive");
        return false;
    }
    const uchar* end = t + at;
    quint64 count = le16(end + 10);
    quint64 dirSize = le32(end + 12);
    quint64 dirOffset = le32(end + 16);
    // The number of this volume, the volume where the directory starts, and the entries on this
    // volume against the total: a single-file archive has 0, 0 and equal counts.
    if (le16(end + 4) != 0 || le16(end + 6) != 0 || le16(end + 8) != le16(end + 10)) {
        error = QStringLiteral("archives split over several files are not read");
        return false;
    }
    // A field with all bits set means that the true value did not fit and stands in the 64-bit
    // record.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFF || dirOffset == 0xFFFFFFFF) {
        // The 64-bit end record, found through its locator just before the end record.
        uchar locator[20];
        const quint64 endAt = tailStart + quint64(at);
        uchar record[56];
        if (endAt < 20 || !readAt(fd, endAt - 20, locator, 20) || le32(locator) != 0x07064b50 ||
            le64(locator + 8) + 56 > endAt || !readAt(fd, le64(locator + 8), record, 56) || le32(record) != 0x06064b50) {
            error = QStringLiteral("damaged 64-bit directory");
            return false;
        }
        count = le64(record + 32);
        dirSize = le64(record + 40);
        dirOffset = le64(record + 48);
    }
    // Checked before the buffer is allocated, so the sizes an archive claims cannot ask for more
    // than 4 MiB of memory here.
    if (count > quint64(MaxEntries) || dirSize > quint64(MaxDirectoryBytes)) {
        error = QStringLiteral("the archive holds too many entries");
        return false;
    }
    // Written as a subtraction so that a huge size cannot overflow a sum. With a file of 1000
    // bytes, offset 900 and size 200, 200 > 100 is refused.
    if (dirOffset > fileSize || dirSize > fileSize - dirOffset) {
        error = QStringLiteral("damaged directory");
        return false;
    }
    directoryStart = dirOffset;
    QByteArray dir(qint64(dirSize), Qt::Uninitialized);
    if (!readAt(fd, dirOffset, dir.data(), qint64(dirSize))) {
        error = systemErrorText();
        return false;
    }
    const auto* d = reinterpret_cast<const uchar*>(dir.constData());
    quint64 pos = 0;
    for (quint64 i = 0; i < count; ++i) {
        // The 46 fixed bytes of a header must lie inside the buffer before any of its fields is
        // read.
        if (pos + 46 > dirSize || le32(d + pos) != 0x02014b50) {
            error = QStringLiteral("damaged directory");
            return false;
        }
        const uchar* h = d + pos;
        Entry e;
        const quint16 madeBy = le16(h + 4);
        e.flags = le16(h + 8);
        e.method = le16(h + 10);
        e.crc = le32(h + 16);
        e.packed = le32(h + 20);
        e.size = le32(h + 24);
        const quint16 nameLen = le16(h + 28), extraLen = le16(h + 30), commentLen = le16(h + 32);
        e.localOffset = le32(h + 42);
        // Host system 3 is Unix, where the upper half of the external attributes is the st_mode
        // value: 0x81A40000 gives 0100644, a regular file.
        if ((madeBy >> 8) == 3) e.unixMode = le32(h + 38) >> 16;
        if (pos + 46 + nameLen + extraLen + commentLen > dirSize) {
            error = QStringLiteral("damaged directory");
            return false;
        }
        e.rawName = QByteArray(reinterpret_cast<const char*>(h + 46), nameLen);
        e.name = QString::fromUtf8(e.rawName);
        const uchar* x = h + 46 + nameLen;
        // Extra data is a row of blocks with a 2-byte id, a 2-byte length and that many bytes. A
        // block that runs past the end stops the walk without an error; if the AES block was not
        // found by then, aesVersion stays 0 and unzip() refuses the entry.
        for (quint32 xp = 0; xp + 4 <= extraLen;) {
            const quint16 id = le16(x + xp), len = le16(x + xp + 2);
            const uchar* v = x + xp + 4;
            if (xp + 4 + len > extraLen) break;
            if (id == 0x0001) {
                // Only the fields that did not fit hold 0xFFFFFFFF and are given here, in this order.
                quint32 vp = 0;
                for (quint64* field : {&e.size, &e.packed, &e.localOffset}) {
                    // A field that did fit takes no space in the block. If only the packed size is
                    // all ones, the first 8 bytes belong to it, not to `size`.
                    if (*field != 0xFFFFFFFF) continue;
                    if (vp + 8 > len) break;
                    *field = le64(v + vp);
                    vp += 8;
                }
            } else if (id == 0x9901 && len >= 7 && v[2] == 'A' && v[3] == 'E') {
                e.aesVersion = le16(v);
                e.aesStrength = v[4];
                e.realMethod = le16(v + 5);
            }
            xp += 4 + len;
        }
        entries.push_back(std::move(e));
        pos += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// Decrypts, expands and verifies one entry into `outPath`. It relies on unzip() having limited
// aesStrength to 1..3, which gives keys of 16, 24 or 32 bytes and salts of 8, 12 or 16; the fixed
// buffers below are sized for the largest. `budget` shrinks only when the entry succeeds.
bool AesZipReader::Impl::unpackEntry(const Entry& e, const QString& outPath, qint64& budget, QString& error) const {
    const int keyBytes = 8 * (e.aesStrength + 1);
    const int saltBytes = keyBytes / 2;
    uchar local[30];
    if (e.localOffset + 30 > directoryStart || !readAt(fd, e.localOffset, local, 30) || le32(local) != 0x04034b50) {
        error = QStringLiteral("damaged entry %1").arg(e.name);
        return false;
    }
    // The name and extra lengths come from the local header, because its extra data may differ in
    // length from the copy in the directory.
    const quint64 dataStart = e.localOffset + 30 + le16(local + 26) + le16(local + 28);
    QByteArray localName(le16(local + 26), Qt::Uninitialized);
    // The local name must equal the directory's, since unzip() judged the entry by the latter. The
    // smallest packed size allowed is salt, verifier and code: 16 + 2 + 10 = 28 bytes with a
    // 256-bit key.
    if (!readAt(fd, e.localOffset + 30, localName.data(), localName.size()) || localName != e.rawName ||
        dataStart > directoryStart || e.packed > directoryStart - dataStart ||
        e.packed < quint64(saltBytes + 2 + AesMacBytes)) {
        error = QStringLiteral("damaged entry %1").arg(e.name);
        return false;
    }

    uchar salt[16];
    uchar verifier[2];
    if (!readAt(fd, dataStart, salt, saltBytes) || !readAt(fd, dataStart + quint64(saltBytes), verifier, 2)) {
        error = systemErrorText();
        return false;
    }
    uchar keys[2 * 32 + 2];
    // One derivation yields the encryption key, the authentication key and the verifier in a row.
    // For a 256-bit key these are bytes 0-31, 32-63 and 64-65.
    const int keysLen = 2 * keyBytes + 2;
    if (PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()), salt, saltBytes, AesIterations, keysLen,
                               keys) != 1) {
        error = QStringLiteral("key derivation failed");
        return false;
    }
    // A quick test before any data is read. With only two bytes, about one wrong password in 65536
    // passes it; the authentication code at the end catches those.
    if (CRYPTO_memcmp(keys + 2 * keyBytes, verifier, 2) != 0) {
        error = QStringLiteral("wrong password");
        return false;
    }
    AesCtr aes(keys, keyBytes);
    Sha1Mac mac(keys + keyBytes, keyBytes);
    Expander expand(e.realMethod == MethodDeflated);
    if (!aes.ok() || !mac.ok() || !expand.ok()) {
        error = QStringLiteral("cannot start decryption");
        return false;
    }

    ReplacingFile out(outPath, 0600); // check-sources: outside data roots
    if (!out.open()) {
        error = out.errorString();
        return false;
    }
    quint64 written = 0;
    uLong crc = crc32(0, nullptr, 0);
    // Receives the expanded data piece by piece. The limits are checked before writing, so a small
    // entry that inflates without end stops at the first piece beyond them.
    const auto sink = [&](const uchar* data, qint64 size) {
        written += quint64(size);
        // Never more than the directory said, nor than the caller allows.
        if (written > e.size || qint64(written) > budget) {
            error = QStringLiteral("entry %1 is larger than allowed").arg(e.name);
            return false;
        }
        crc = crc32(crc, data, uInt(size));
        if (!out.write(reinterpret_cast<const char*>(data), size)) {
            error = out.errorString();
            return false;
        }
        return true;
    };

    quint64 pos = dataStart + quint64(saltBytes) + 2;
    // What remains is the encrypted data alone; the minimum checked above keeps this from going
    // below zero. With a 256-bit key, 128 packed bytes leave 128 - 16 - 2 - 10 = 100.
    quint64 left = e.packed - quint64(saltBytes) - 2 - AesMacBytes;
    std::vector<uchar> buf(1 << 16);
    while (left > 0) {
        const qint64 n = qint64(std::min<quint64>(left, buf.size()));
        if (!readAt(fd, pos, buf.data(), n)) {
            error = systemErrorText();
            return false;
        }
        // The code covers the encrypted bytes and apply() decrypts in place, so the MAC must be
        // updated first.
        if (!mac.update(buf.data(), n) || !aes.apply(buf.data(), n)) {
            error = QStringLiteral("decryption failed");
            return false;
        }
        if (!expand.feed(buf.data(), n, sink)) {
            // Keeps the more precise text that the sink has set.
            if (error.isEmpty()) error = QStringLiteral("damaged entry %1").arg(e.name);
            return false;
        }
        pos += quint64(n);
        left -= quint64(n);
    }
    uchar stored[AesMacBytes];
    uchar computed[EVP_MAX_MD_SIZE];
    // After the loop `pos` stands at the stored code. The data has been expanded by now, but
    // commit() is reached only if this comparison and the checks below succeed.
    if (!readAt(fd, pos, stored, AesMacBytes) || !mac.final(computed) || CRYPTO_memcmp(stored, computed, AesMacBytes) != 0) {
        error = QStringLiteral("entry %1 failed its authentication").arg(e.name);
        return false;
    }
    // The deflate stream must have ended and the size must match exactly. The CRC is compared for
    // version 1 only, because version 2 entries leave it unused and rely on the authentication
    // code.
    if (!expand.finished() || written != e.size || (e.aesVersion == 1 && crc != e.crc)) {
        error = QStringLiteral("damaged entry %1").arg(e.name);
        return false;
    }
    if (!out.commit()) {
        error = out.errorString();
        return false;
    }
    budget -= qint64(written);
    return true;
}

AesZipReader::AesZipReader() : d_(std::make_unique<Impl>()) {}
AesZipReader::~AesZipReader() = default;

bool AesZipReader::open(const QString& archivePath) {
    error_.clear();
    // Without blocking, so that a FIFO planted under the name cannot hang us; then regular files only.
    const int fd = ::open(QFile::encodeName(archivePath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // check-sources: outside data roots
    if (fd < 0) {
        error_ = systemErrorText();
        return false;
    }
    // Stored before the checks below, so the destructor closes it on the failing paths too.
    d_->fd = fd;
    struct stat st {};
    // Examines the open descriptor, not the path, so the file checked is the file read later.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = QStringLiteral("not a regular file");
        return false;
    }
    d_->fileSize = quint64(st.st_size);
    d_->entries.clear();
    d_->opened = d_->readDirectory(error_);
    return d_->opened;
}

void AesZipReader::setPassword(const QString& password) { d_->password = password.toUtf8(); }

QStringList AesZipReader::entryNames() const {
    QStringList names;
    for (const Entry& e : d_->entries) names.append(e.name);
    return names;
}

// Returns the number of files unpacked, or -1 with the reason in error_. One unacceptable entry
// refuses the whole archive. Names in `rules.names` that the archive lacks are no error, so a
// caller that needs them all must check for that. An empty archive gives 0 without making the
// folder.
int AesZipReader::unzip(const QString& folder, const UnpackRules& rules) {
    if (!d_->opened) {
        error_ = QStringLiteral("no archive");
        return -1;
    }
    // Everything is checked before anything is written.
    QStringList seen;
    quint64 declared = 0;
    for (const Entry& e : d_->entries) {
        const bool aes = (e.flags & FlagEncrypted) && !(e.flags & FlagStrongEncryption) && e.method == MethodAes &&
                         (e.aesVersion == 1 || e.aesVersion == 2) && e.aesStrength >= 1 && e.aesStrength <= 3 &&
                         (e.realMethod == MethodStored || e.realMethod == MethodDeflated);
        if (!aes) {
            error_ = QStringLiteral("entry %1 is not AES encrypted").arg(e.name);
            return -1;
        }
        // Plain file names only: nothing of the archive may choose a folder.
        const bool plain = !e.name.isEmpty() && !e.name.contains(QLatin1Char('/')) && !e.name.contains(QLatin1Char('\\')) &&
                           e.name != QLatin1String(".") && e.name != QLatin1String("..");
        if (!plain || !rules.names.contains(e.name) || seen.contains(e.name)) {
            error_ = QStringLiteral("unexpected entry %1").arg(e.name);
            return -1;
        }
        // Links, folders and devices are refused by type: a symbolic link has 0120000 here, a
        // regular file 0100000.
        const quint32 type = e.unixMode & S_IFMT;
        if (type != 0 && type != S_IFREG) {
            error_ = QStringLiteral("entry %1 is no regular file").arg(e.name);
            return -1;
        }
        seen.append(e.name);
        declared += e.size;
        // The sum of the declared sizes is limited, not each size alone: 60 and 50 bytes fail a
        // limit of 100 at the second entry. A negative limit counts as 0.
        if (declared > quint64(std::max<qint64>(rules.maxBytes, 0))) {
            error_ = QStringLiteral("the archive holds more than allowed");
            return -1;
        }
    }
    if (d_->entries.empty()) return 0;
    if (!QDir().mkpath(folder)) { // check-sources: outside data roots
        error_ = QStringLiteral("cannot make the folder %1").arg(folder);
        return -1;
    }

    // Made inside the target folder so that both are on one file system; rename() cannot move a
    // file across two.
    const QString privateFolder = createPrivateTempFolder(folder, QStringLiteral(".unpack-"), &error_); // check-sources: outside data roots
    if (privateFolder.isEmpty()) return -1;
    const QDir work(privateFolder); // check-sources: names only
    // Runs after success as well, when the files have moved away and only the empty folder is
    // left. Failed unlink calls for names that are not there are ignored, and rmdir removes the
    // folder only when it is empty.
    const auto cleanUp = [&] {
        for (const Entry& e : d_->entries) ::unlink(QFile::encodeName(work.filePath(e.name)).constData()); // check-sources: outside data roots
        ::rmdir(QFile::encodeName(privateFolder).constData()); // check-sources: outside data roots
    };
    qint64 budget = rules.maxBytes;
    // All entries are unpacked and verified before the first rename, so a damaged last entry
    // leaves existing files in `folder` as they were.
    for (const Entry& e : d_->entries) {
        if (!d_->unpackEntry(e, work.filePath(e.name), budget, error_)) {
            cleanUp();
            return -1;
        }
    }
    // rename() replaces whatever has the name in `folder`, a link included, and never follows it.
    const QDir target(folder); // check-sources: names only
    for (const Entry& e : d_->entries) {
        if (::rename(QFile::encodeName(work.filePath(e.name)).constData(), // check-sources: outside data roots
                     QFile::encodeName(target.filePath(e.name)).constData()) != 0) {
            error_ = systemErrorText();
            cleanUp();
            return -1;
        }
    }
    cleanUp();
    return int(d_->entries.size());
}

} // namespace platform::zip
