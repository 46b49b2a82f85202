#include "platform/codec/codec.h"

#include "platform/files/replacing_file.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iconv.h>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace platform::codec {

namespace {

#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
constexpr const char* kHostUtf16 = "UTF-16LE";
constexpr const char* kHostUtf32 = "UTF-32LE";
#else
constexpr const char* kHostUtf16 = "UTF-16BE";
constexpr const char* kHostUtf32 = "UTF-32BE";
#endif

constexpr char16_t kKatakanaMiddleDot = 0x30FB;

// One conversion descriptor per thread and direction: iconv descriptors carry state and must
// not be shared between threads, and opening one per call is needlessly slow for short texts.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Resets the shift state, also after an error left it undefined.
    iconv_t get() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

Converter& encoder() {
    thread_local Converter c("CP932", kHostUtf32);
    return c;
}

Converter& decoder() {
    thread_local Converter c(kHostUtf16, "CP932");
    return c;
}

bool isLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isTrailByte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Strict UTF-8 check (no overlong forms, no surrogates, nothing above U+10FFFF).
// `multiByte` tells whether any sequence of two or more bytes occurred.
bool isValidUtf8(const QByteArray& bytes, bool truncated, bool& multiByte) {
    multiByte = false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int len;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            if (b == 0xE0)
                lo = 0xA0;
            else if (b == 0xED)
                hi = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            if (b == 0xF0)
                lo = 0x90;
            else if (b == 0xF4)
                hi = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k < len; ++k) {
            if (i + k >= n)
                return truncated;
            const unsigned char c = p[i + k];
            if (k == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF))
                return false;
        }
        multiByte = true;
        i += len;
    }
    return true;
}

QString fromUtf16Le(const char* data, qsizetype size) {
    const qsizetype units = size / 2; // an odd last byte is no character
    QString out(units, Qt::Uninitialized);
    auto* dst = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < units; ++i)
        dst[i] = qFromLittleEndian<quint16>(data + 2 * i);
    // A lone surrogate reads as the replacement character, so the text is valid UTF-16 for
    // everything that follows (regular expressions refuse invalid text as a whole).
    for (qsizetype i = 0; i < units; ++i) {
        if (QChar::isHighSurrogate(dst[i]) && i + 1 < units && QChar::isLowSurrogate(dst[i + 1]))
            ++i;
        else if (QChar::isSurrogate(dst[i]))
            dst[i] = QChar::ReplacementCharacter;
    }
    return out;
}

} // namespace

QByteArray toCp932(const QString& text, bool* lossless) {
    if (lossless)
        *lossless = true;
    if (isAscii(text))
        return text.toLatin1();

    QList<uint> ucs4 = text.toUcs4(); // lone surrogates arrive as U+FFFD: one '?' as on Windows
    QByteArray out;
    out.resize(ucs4.size() * 2); // CP932 needs at most two bytes per character
    char* in = reinterpret_cast<char*>(ucs4.data());
    size_t inLeft = size_t(ucs4.size()) * 4;
    char* o = out.data();
    size_t outLeft = size_t(out.size());
    iconv_t cd = encoder().get();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) { // cannot happen with the size above; kept for safety
            const qsizetype used = o - out.data();
            out.resize(out.size() * 2 + 16);
            o = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ (no mapping) or anything else: one '?' for this character, go on with the next.
        *o++ = '?';
        --outLeft;
        in += 4;
        inLeft -= 4;
        if (lossless)
            *lossless = false;
        cd = encoder().get();
    }
    out.resize(o - out.data());
    return out;
}

const std::uint16_t* cp932Table() {
    // Asked of iconv character by character, so every entry is what toCp932 gives.
    static const std::vector<std::uint16_t> table = [] {
        std::vector<std::uint16_t> t(0x10000, kCp932None);
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            char32_t in32 = c;
            char out[4];
            char* in = reinterpret_cast<char*>(&in32);
            size_t inLeft = sizeof in32;
            char* o = out;
            size_t outLeft = sizeof out;
            if (iconv(encoder().get(), &in, &inLeft, &o, &outLeft) == size_t(-1))
                continue;
            const auto* b = reinterpret_cast<const unsigned char*>(out);
            const size_t n = size_t(o - out);
            if (n == 1)
                t[c] = b[0];
            else if (n == 2)
                t[c] = std::uint16_t(b[0] << 8 | b[1]);
        }
        return t;
    }();
    return table.data();
}

QString fromCp932(const QByteArray& bytes) {
    bool ascii = true;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);

    // Every CP932 character lies in the BMP and takes at least one byte: one UTF-16 unit per
    // input byte is always enough.
    QString out(bytes.size(), Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* o = reinterpret_cast<char*>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    iconv_t cd = decoder().get();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &outLeft) != size_t(-1))
            break;
        const auto b = static_cast<unsigned char>(*in);
        const size_t skip =
            (isLeadByte(b) && inLeft >= 2 && isTrailByte(static_cast<unsigned char>(in[1]))) ? 2 : 1;
        const char16_t dot = kKatakanaMiddleDot;
        std::memcpy(o, &dot, 2);
        o += 2;
        outLeft -= 2;
        in += skip;
        inLeft -= skip;
        cd = decoder().get();
    }
    out.resize((o - reinterpret_cast<char*>(out.data())) / 2);
    return out;
}

int cp932Length(const QString& text) {
    if (isAscii(text))
        return int(text.size());
    return int(toCp932(text).size());
}

TextEncoding detectEncoding(const QByteArray& head, bool truncated) {
    if (head.startsWith("\xFF\xFE"))
        return TextEncoding::Utf16LeBom;
    if (head.startsWith("\xEF\xBB\xBF"))
        return TextEncoding::Utf8Bom;
    bool multiByte = false;
    if (isValidUtf8(head, truncated, multiByte) && multiByte)
        return TextEncoding::Utf8;
    return TextEncoding::Cp932;
}

QString decode(const QByteArray& bytes, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Cp932:
        return fromCp932(bytes);
    case TextEncoding::Utf8:
    case TextEncoding::Utf8Bom: {
        const qsizetype skip = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        return QString::fromUtf8(bytes.constData() + skip, bytes.size() - skip);
    }
    case TextEncoding::Utf16LeBom: {
        const qsizetype skip = bytes.startsWith("\xFF\xFE") ? 2 : 0;
        return fromUtf16Le(bytes.constData() + skip, bytes.size() - skip);
    }
    }
    return {};
}

QByteArray encode(const QString& text, TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::Cp932:
        return toCp932(text);
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LeBom: {
        QByteArray out;
        out.resize(2 + text.size() * 2);
        out[0] = char(0xFF);
        out[1] = char(0xFE);
        char* dst = out.data() + 2;
        for (qsizetype i = 0; i < text.size(); ++i)
            qToLittleEndian<quint16>(text.at(i).unicode(), dst + 2 * i);
        return out;
    }
    }
    return {};
}

bool readTextFile(const QString& path, QString& text, TextEncoding* found,
                  const TextEncoding* declared, QString* error) {
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    const auto cannotRead = [&](int cause) {
        return fail(QStringLiteral("ファイル %1 を読み込めません。%2").arg(path, fileErrorCause(cause)));
    };
    const QFileInfo info(path); // check-sources: outside data roots
    if (!info.exists())
        return cannotRead(ENOENT);
    if (info.isDir())
        return cannotRead(EISDIR);
    if (!info.isFile())
        return fail(QStringLiteral("ファイル %1 を読み込めません。通常のファイルではありません。").arg(path));
    // Opened here rather than by QFile, whose reason would be an English text; a file changed into
    // a pipe meanwhile does not block the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // check-sources: outside data roots
    if (fd < 0)
        return cannotRead(errno);
    QFile file; // check-sources: by descriptor
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return cannotRead(EIO);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return cannotRead(EIO);
    const TextEncoding encoding = declared ? *declared : detectEncoding(bytes);
    text = decode(bytes, encoding);
    if (found)
        *found = encoding;
    return true;
}

} // namespace platform::codec
