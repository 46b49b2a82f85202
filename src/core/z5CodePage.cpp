/*
 * Guesses the encoding of a text from its leading bytes and reduces the guess to the two encodings
 * the reader is given, CP932 or UTF-8. A byte order mark decides at once; otherwise one scan
 * weighs Shift_JIS against EUC-JP and a second one checks for UTF-8, whose bytes can look like
 * either. The file functions feed the first 512 bytes through this and store the outcome in a
 * TTextFile.
 */
#include "core/z5CodePage.h"

#include <QFile>

Integer DetectCodePage(const unsigned char* Data, Integer Len) {
    if (Len <= 0 || !Data) return cpBinary;
    if (Len > 2) {
        if (Data[0] == 0xFF && Data[1] == 0xFE) return cpUtf16Le;
        if (Data[0] == 0xFE && Data[1] == 0xFF) return cpUtf16Be;
    }
    if (Len > 3 && Data[0] == 0xEF && Data[1] == 0xBB && Data[2] == 0xBF) return cpUtf8;

    // An undecided pair keeps the scan going, and later ASCII does not reset it; any firmer result
    // ends the loop.
    Integer r = cpPlain;
    // Each lead byte looks at the byte after it; the scan stops two bytes before the end, so a
    // following byte is always there.
    for (Integer i = 0; (r == cpPlain || r == cpJapaneseUndecided) && i < Len - 2; ++i) {
        const unsigned char b = Data[i];
        if (b == 0x1B) {
            if (Data[i + 1] == 0x24 && (Data[i + 2] == 0x42 || Data[i + 2] == 0x40)) {
                r = cpIso2022Jp;
                i += 2;
            }
        } else if (b <= 0x07 || b == 0xFF) {
            r = cpBinary;
        } else if (b <= 0x7F || b == 0x80 || b == 0xA0) {
            // plain ASCII and the two bytes no Japanese encoding starts with
        } else if ((b >= 0x81 && b <= 0x8D) || (b >= 0x8F && b <= 0x9F)) {
            r = cpShiftJis;
        } else if (b == 0x8E) {
            const unsigned char c = Data[++i];
            if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xA0) || (c >= 0xE0 && c <= 0xFC))
                r = cpShiftJis;
            else if (c >= 0xA1 && c <= 0xDF)
                r = cpJapaneseUndecided;
        } else if (b >= 0xA1 && b <= 0xDF) {
            // Taking the second byte here stops it from being read as a lead byte next. B1 41
            // means Shift_JIS, B1 E5 EUC-JP, and A4 A2 fits both and stays undecided.
            const unsigned char c = Data[++i];
            if (c >= 0xF0 && c <= 0xFE) r = cpEucJp;
            else if (c >= 0xA1 && c <= 0xDF) r = cpJapaneseUndecided;
            else if (c >= 0xE0 && c <= 0xEF) r = cpEucJp;
            else if (c <= 0x9F) r = cpShiftJis;
        } else if (b >= 0xE0 && b <= 0xEF) {
            const unsigned char c = Data[++i];
            if ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xA0)) r = cpShiftJis;
            else if (c == 0xFD || c == 0xFE) r = cpEucJp;
            else if (c >= 0xA1 && c <= 0xFC) r = cpJapaneseUndecided;
        } else if (b >= 0xF0 && b <= 0xFE) {
            r = cpEucJp;
        }
    }

    // Needed because UTF-8 kana pass for Shift_JIS above: in E3 81 82 the pair E3 81 already gives
    // cpShiftJis, and this pass corrects it.
    if (r == cpJapaneseUndecided || r == cpShiftJis || r == cpEucJp) {
        // UTF-8 when the first byte of 80 or above opens a three-byte sequence.
        for (Integer i = 0; i < Len - 4; ++i) {
            const unsigned char b = Data[i];
            if (b < 0x80) continue;
            const unsigned char c1 = Data[i + 1];
            const unsigned char c2 = Data[i + 2];
            const bool cont2 = c2 >= 0x80 && c2 <= 0xBF;
            if ((b == 0xE0 && c1 >= 0xA0 && c1 <= 0xBF && cont2) ||
                (b >= 0xE1 && b <= 0xEF && c1 >= 0x80 && c1 <= 0xBF && cont2))
                r = cpUtf8NoBom;
            break;
        }
    }
    return r;
}

Integer DetectHeadCodePage(const QByteArray& Data) {
    return DetectCodePage(reinterpret_cast<const unsigned char*>(Data.constData()),
                          Integer(Data.size()));
}

// Bytes changes only on success. A negative MaxBytes counts as 0, and an empty file succeeds with
// no bytes.
bool ReadFileHead(const QString& FileName, Integer MaxBytes, QByteArray& Bytes) {
    QFile file(FileName); // check-sources: outside data roots
    if (!file.exists() || !file.open(QIODevice::ReadOnly)) return false;
    Bytes = file.read(std::max<qint64>(0, std::min<qint64>(MaxBytes, file.size())));
    return true;
}

// Anything but a clear Shift_JIS result, including an unreadable or empty file, falls to UTF-8.
platform::codec::TextEncoding GetFileEncoding(const QString& FileName) {
    QByteArray head;
    if (ReadFileHead(FileName, 512, head) && DetectHeadCodePage(head) == cpShiftJis)
        return platform::codec::TextEncoding::Cp932;
    return platform::codec::TextEncoding::Utf8;
}

void AssignTextAuto(TTextFile& F, const QString& FileName) {
    F.FileName = FileName;
    F.Encoding = GetFileEncoding(FileName);
    F.CodePage = F.Encoding == platform::codec::TextEncoding::Cp932 ? cpShiftJis : cpUtf8;
}
