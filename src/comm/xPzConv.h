#pragma once
// Conversions of 8-bit Japanese text between Shift_JIS, ISO-2022-JP ("JIS") and EUC-JP, and the
// Base64, MIME header word and URL encodings of byte strings. Shift_JIS (code page 932) is the
// program's own code page for these texts; every operation takes and returns bytes.
#include <QByteArray>

// Which escape closes a double-byte run in JIS output: ESC "(B" (ASCII) or ESC "(J" (Roman).
enum class TJisByteCodeType { btAscii, btRoman };
// What becomes of half-width katakana before a conversion to JIS or EUC and before a MIME encoding.
enum class TJisKanaConvType { ktNone, ktZenWithDaku, ktZenSepaDaku };

class TxPzConv {
public:
    TxPzConv() = default;

    TJisByteCodeType JisByteCodeType = TJisByteCodeType::btAscii;
    TJisKanaConvType JisKanaConvType = TJisKanaConvType::ktZenWithDaku;

    QByteArray JisToSJis(const QByteArray& AText) const;
    QByteArray SJisToJis(const QByteArray& AText) const;
    QByteArray EucToSJis(const QByteArray& AText) const;
    QByteArray SJisToEuc(const QByteArray& AText) const;
    QByteArray B64Encode(const QByteArray& AText) const;
    QByteArray B64Decode(const QByteArray& AText) const;
    QByteArray MIMEHeaderEncode(const QByteArray& AText) const;
    QByteArray MIMEHeaderDecode(const QByteArray& AText) const;
    QByteArray WebEncode(const QByteArray& AText) const;
    QByteArray WebDecode(const QByteArray& AText) const;

private:
    // Half-width katakana turned full-width as JisKanaConvType says.
    QByteArray KanaPreConvert(const QByteArray& AText) const;
};
