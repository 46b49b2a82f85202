// Stored sensitive values: the stored-text cipher and the program's own text scrambler.
#include "core/uAccFunction2.h"

#include <QDir>
#include <QMutex>
#include <QMutexLocker>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

namespace {

// Layout of an encoded value before Base64: version, nonce, cipher text, authentication tag.
constexpr unsigned char kVersion = 1;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// AES-256 takes a key of 32 bytes, so this is both the length asked of the key derivation and the
// length the cipher reads.
constexpr int kKeyBytes = 32;
// Counted after Base64. 256 characters hold 192 bytes, and version, nonce and tag take 29 of them,
// so the longest text has 163 bytes in UTF-8; one byte more needs 260 characters and is refused.
constexpr int kMaxResultChars = 256;
// Part of the stored format in effect: another count, like another salt, gives another key, and
// values encoded before would fail the tag check.
constexpr int kKdfIterations = 100000;

const QString kModeEncode = QStringLiteral("336");
const QString kModeDecode = QStringLiteral("161");
const QString kDefaultKeyText = QStringLiteral("mogrelu");

// Lets the unique_ptr free the context on each of the early returns in encode and decode.
struct CipherCtxDeleter {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, CipherCtxDeleter>;

// The key text: a setting of the settings root, the built-in key text by default.
bool readKeyText(QString& keyText) {
    const QString file = QDir(platform::settingsRoot()).filePath(QStringLiteral("secrets.ini"));
    const platform::IniFile ini(file);
    // An unreadable file is a failure, not a reason to take the built-in text: a value encoded
    // with that key could not be decoded once the configured one is readable again.
    if (ini.loadStatus() == platform::IniFile::LoadStatus::Unreadable) return false;
    keyText = ini.readString(QStringLiteral("Secrets"), QStringLiteral("StoredTextKey"));
    if (keyText.isEmpty()) keyText = kDefaultKeyText;
    return true;
}

// The AES key derived from the key text; the derivation is slow on purpose, so the last one is
// kept.
bool derivedKey(QByteArray& key) {
    // The key text is read afresh on each call, so a changed setting is noticed: it no longer
    // equals the cached text and a new key is derived.
    QString keyText;
    if (!readKeyText(keyText)) return false;
    static QMutex mutex;
    static QString cachedText;
    static QByteArray cachedKey;
    // Held through the derivation too, so threads arriving together wait for one result instead of
    // each running the slow loop.
    QMutexLocker lock(&mutex);
    if (!cachedKey.isEmpty() && cachedText == keyText) {
        key = cachedKey;
        return true;
    }
    const QByteArray secret = keyText.toUtf8();
    static const QByteArray salt = QByteArrayLiteral("ovren stored text v1");
    QByteArray out(kKeyBytes, '\0');
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()),
                          kKdfIterations, EVP_sha256(), kKeyBytes,
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        return false;
    // Text and key change together, after success, so the pair always matches; a failed derivation
    // leaves the previous pair in use.
    cachedText = keyText;
    cachedKey = out;
    key = out;
    return true;
}

// Base64 length of n bytes.
int base64Length(int n) { return 4 * ((n + 2) / 3); }

// Builds the whole value in one buffer and fills its four parts through pointers. A text of 5
// bytes gives 1 + 12 + 5 + 16 = 34 bytes, which is 48 characters of Base64. The length is checked
// first, so that no key is derived for a text that cannot fit.
Integer encode(const QString& text, QString& result) {
    const QByteArray plain = text.toUtf8();
    const int total = 1 + kNonceBytes + int(plain.size()) + kTagBytes;
    if (base64Length(total) > kMaxResultChars) return stsBadRequest;

    QByteArray key;
    if (!derivedKey(key)) return stsCryptoFailure;
    QByteArray out(total, '\0');
    auto* p = reinterpret_cast<unsigned char*>(out.data());
    p[0] = kVersion;
    unsigned char* nonce = p + 1;
    unsigned char* cipher = nonce + kNonceBytes;
    unsigned char* tag = cipher + plain.size();
    // GCM must not use a nonce twice under one key. A fresh random one per call also makes the
    // same text encode differently each time, so encoded values cannot be compared for equality.
    if (RAND_bytes(nonce, kNonceBytes) != 1) return stsCryptoFailure;

    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    // The order matters: cipher first, then nonce length, then key and nonce. An update without an
    // output buffer passes the version byte as authenticated data, ahead of the text. The tag
    // exists only after the final step.
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1 ||
        EVP_EncryptUpdate(ctx.get(), nullptr, &len, p, 1) != 1 || // the version is authenticated
        EVP_EncryptUpdate(ctx.get(), cipher, &len,
                          reinterpret_cast<const unsigned char*>(plain.constData()),
                          int(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), cipher + len, &len) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1)
        return stsCryptoFailure;

    result = QString::fromLatin1(out.toBase64());
    return stsOk;
}

// Takes the layout of encode apart again. Damage visible in the form gives stsMalformed, a failing
// library call or key gives stsCryptoFailure, and a tag that does not match gives stsRejected.
// Blanks around the text are ignored.
Integer decode(const QString& text, QString& result) {
    const QString trimmed = text.trimmed();
    // Checked before toLatin1, which has no defined result for characters outside Latin-1.
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7F) return stsMalformed;
    }
    const QByteArray::FromBase64Result raw =
        QByteArray::fromBase64Encoding(trimmed.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!raw) return stsMalformed;
    const QByteArray& bytes = *raw;
    // 29 bytes are the encoding of an empty text, so that length is valid, and cipherLength below
    // cannot become negative.
    if (bytes.size() < 1 + kNonceBytes + kTagBytes) return stsMalformed;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    if (p[0] != kVersion) return stsMalformed;
    const unsigned char* nonce = p + 1;
    const unsigned char* cipher = nonce + kNonceBytes;
    const int cipherLength = int(bytes.size()) - 1 - kNonceBytes - kTagBytes;
    const unsigned char* tag = cipher + cipherLength;

    QByteArray key;
    if (!derivedKey(key)) return stsCryptoFailure;
    // At least one byte, so that an empty text still has an output buffer; the resize after the
    // tag check cuts it to the real length.
    QByteArray plain(std::max(cipherLength, 1), '\0');
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    CipherCtx ctx(EVP_CIPHER_CTX_new());
    int len = 0;
    int total = 0;
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()), nonce) != 1 ||
        EVP_DecryptUpdate(ctx.get(), nullptr, &len, p, 1) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, cipher, cipherLength) != 1)
        return stsCryptoFailure;
    total = len;
    // The expected tag has to be set before the final step, which does the comparison. The cast is
    // there because the control call takes a non-const pointer for reading and writing alike.
    if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes,
                            const_cast<unsigned char*>(tag)) != 1)
        return stsCryptoFailure;
    // The tag check: a changed byte anywhere, or another key, ends here.
    if (EVP_DecryptFinal_ex(ctx.get(), out + total, &len) != 1) return stsRejected;
    total += len;
    plain.resize(total);
    // Set only after the tag check: until then the decrypted bytes are unconfirmed and must not
    // reach the caller.
    result = QString::fromUtf8(plain);
    return stsOk;
}

} // namespace

// Result is filled only with stsOk and is empty for any other status, including an unknown Mode.
// It is cleared before Text is read, so the two must not be the same object.
Integer StoredTextCipher(const QString& Text, const QString& Mode, QString& Result) {
    Result.clear();
    QString out;
    Integer status = stsBadRequest;
    if (Mode == kModeEncode) status = encode(Text, out);
    else if (Mode == kModeDecode) status = decode(Text, out);
    if (status == stsOk) Result = out;
    return status;
}

void EncodeStoredText(const QString& Text, const QString& Key, Integer KeyLength, QString& Result) {
    Q_UNUSED(Key);
    Q_UNUSED(KeyLength);
    Result.clear();
    // Blank text yields an empty Result without reaching the cipher. Other text is passed on
    // untrimmed, so its outer blanks survive a round trip.
    if (Text.trimmed().isEmpty()) return;
    StoredTextCipher(Text, kModeEncode, Result);
}

void DecodeStoredText(const QString& Text, const QString& Key, Integer KeyLength, QString& Result) {
    Q_UNUSED(Key);
    Q_UNUSED(KeyLength);
    Result.clear();
    if (Text.trimmed().isEmpty()) return;
    // The status is not passed on: an empty Result can mean a blank input, a failed decoding or a
    // stored empty text.
    StoredTextCipher(Text, kModeDecode, Result);
}

// ---------------------------------------------------------------------------------------------
// The text scrambler
// ---------------------------------------------------------------------------------------------

const QString EasyEncodeAlphabet =
    QStringLiteral("PstMCcD7Trk5ZmjliWzV01HKFSxfQ4edun6B9yUEavNYALRob8pgGqwOJh23XI");

// Leaves SecretKey as it is, so the record can be used again with the same key.
void ClearEasyEncodeInfo(TEasyEncodeInfo& Info) {
    Info.EncodeLength = 0;
    Info.ValidLength = 0;
    Info.BasicText.clear();
    Info.EncodeText.clear();
}

// Undoes a running shift over the 62 characters of the alphabet: s adds up the key's character
// codes, so a shift depends on all key characters used so far. With key "A" (65), the text "PP"
// has index 0 twice; -65 gives index 59, "3", and -130 gives index 56, "J".
bool EasyDecode(TEasyEncodeInfo& Info) {
    constexpr int kBuffer = 256;
    const QString& text = Info.EncodeText;
    const QString& key = Info.SecretKey;
    // The text and the key go into buffers of 256 characters with their terminating zero.
    if (text.size() >= kBuffer) throw std::out_of_range("EasyDecode: text longer than 255 characters");
    if (key.size() >= kBuffer) throw std::out_of_range("EasyDecode: key longer than 255 characters");
    // A ValidLength of 0 (or beyond the text) decodes the whole text.
    const int limit = (Info.ValidLength <= 0 || Info.ValidLength > text.size()) ? int(text.size())
                                                                                 : Info.ValidLength;
    QString out;
    int k = 0;
    long long s = 0;
    for (int i = 0; i < limit; ++i, ++k) {
        if (k >= key.size()) k = 0;
        // With an empty key nothing is added, and the text comes out unchanged.
        s += k < key.size() ? key.at(k).unicode() : 0;
        const int p = int(EasyEncodeAlphabet.indexOf(text.at(i)));
        if (p < 0) break; // an unknown character leaves a zero, which ends the text
        // In C++ the remainder of a negative number is negative, so 62 is added and the remainder
        // taken again to land in 0..61.
        const int shifted = int(((p - s) % 62 + 62) % 62);
        out.append(EasyEncodeAlphabet.at(shifted));
    }
    Info.BasicText = out;
    // Stopping early at an unknown character still counts as success; BasicText then holds the
    // part before it.
    return true;
}
