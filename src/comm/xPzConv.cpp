/*
 * Converts byte strings by scanning from the front, because a second byte of a Shift_JIS pair can
 * look like a lead byte, a kana or ASCII. JIS row and cell numbers are the common ground: the JIS
 * and EUC conversions share one pair of arithmetic helpers and differ only in how they mark
 * double-byte text. On the way out of Shift_JIS, half-width kana are first widened according to
 * JisKanaConvType. The MIME header functions stack Base64 on top of the JIS conversion.
 */
#include "comm/xPzConv.h"

#include <array>

namespace {

constexpr char Esc = '\x1b';

// The two lead-byte ranges leave out 0xA1 to 0xDF, so at a character boundary one byte tells a
// half-width kana from the start of a pair.
bool isLeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }
bool isHankakuKana(unsigned char c) { return c >= 0xA1 && c <= 0xDF; }
// A double-byte character starts at i when its lead byte has a second byte after it.
bool isDoubleByteAt(const QByteArray& s, qsizetype i) {
    return isLeadByte(static_cast<unsigned char>(s[i])) && i + 1 < s.size();
}

// Shift_JIS codes of the full-width counterparts of the half-width bytes 0xA1 to 0xDF.
constexpr std::array<quint16, 63> ZenkakuOf = {
    0x8142, 0x8175, 0x8176, 0x8141, 0x8145, 0x8392, 0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8383, 0x8385,
    0x8387, 0x8362, 0x815B, 0x8341, 0x8343, 0x8345, 0x8347, 0x8349, 0x834A, 0x834C, 0x834E, 0x8350, 0x8352,
    0x8354, 0x8356, 0x8358, 0x835A, 0x835C, 0x835E, 0x8360, 0x8363, 0x8365, 0x8367, 0x8369, 0x836A, 0x836B,
    0x836C, 0x836D, 0x836E, 0x8371, 0x8374, 0x8377, 0x837A, 0x837D, 0x837E, 0x8380, 0x8381, 0x8382, 0x8384,
    0x8386, 0x8388, 0x8389, 0x838A, 0x838B, 0x838C, 0x838D, 0x838F, 0x8393, 0x814A, 0x814B};

void appendCode(QByteArray& out, quint16 code) {
    out.append(static_cast<char>(code >> 8));
    out.append(static_cast<char>(code & 0xFF));
}

// JIS row/cell bytes to Shift_JIS; empty when the first byte is outside the JIS range.
QByteArray jisPairToSJis(int c1, int c2) {
    if (c1 < 33 || c1 > 126) return {};
    if (c1 % 2 == 1)
        c2 += c2 < 96 ? 31 : 32;
    else
        c2 += 126;
    c1 = (c1 + 1) / 2 + (c1 <= 94 ? 112 : 176);
    QByteArray out;
    out.append(static_cast<char>(c1));
    out.append(static_cast<char>(c2));
    return out;
}

// Inverse of jisPairToSJis. A second byte up to 158 belongs to the odd row, hence the minus one.
// For 0x82 0xA0: 130 - 112 = 18, doubled is 36; 160 is above 158, so the row stays 36 and the cell
// is 160 - 126 = 34, giving 0x24 0x22.
std::pair<int, int> sjisPairToJis(int c1, int c2) {
    c1 -= c1 < 0xA0 ? 112 : 176;
    c1 *= 2;
    if (c2 <= 158) c1 -= 1;
    c2 -= c2 < 127 ? 31 : (c2 < 159 ? 32 : 126);
    return {c1, c2};
}

int b64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // One past the largest digit value; B64Decode takes it as padding, so '=' needs no case of its
    // own.
    return 64;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

} // namespace

QByteArray TxPzConv::KanaPreConvert(const QByteArray& AText) const {
    if (JisKanaConvType == TJisKanaConvType::ktNone) return AText;
    QByteArray out;
    // A half-width byte grows to two bytes at most, so this capacity is enough.
    out.reserve(AText.size() * 2);
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const auto c = static_cast<unsigned char>(AText[i]);
        // Pairs are copied whole, or a second byte between 0xA1 and 0xDF would be widened as if it
        // were a kana.
        if (isDoubleByteAt(AText, i)) {
            out.append(AText.mid(i, 2));
            ++i;
            continue;
        }
        if (!isHankakuKana(c)) {
            out.append(static_cast<char>(c));
            continue;
        }
        quint16 code = ZenkakuOf[c - 0xA1];
        // Only ktZenWithDaku merges a letter with the sound mark after it. Under ktZenSepaDaku, or
        // after a letter that cannot take it, the mark is widened on its own in the next round.
        if (JisKanaConvType == TJisKanaConvType::ktZenWithDaku && i + 1 < AText.size()) {
            const auto next = static_cast<unsigned char>(AText[i + 1]);
            const bool takesDaku = c == 0xB3 || (c >= 0xB6 && c <= 0xC4) || (c >= 0xCA && c <= 0xCE);
            if (next == 0xDE && takesDaku) {
                // The voiced u has a code of its own, away from its plain letter.
                code = c == 0xB3 ? 0x8394 : code + 1;
                ++i;
            } else if (next == 0xDF && c >= 0xCA && c <= 0xCE) {
                // The semi-voiced letter comes two after the plain one: 0xCA 0xDF goes from 0x836E
                // to 0x8370.
                code += 2;
                ++i;
            }
        }
        appendCode(out, code);
    }
    return out;
}

QByteArray TxPzConv::SJisToJis(const QByteArray& AText) const {
    const QByteArray s = KanaPreConvert(AText);
    const QByteArray close = JisByteCodeType == TJisByteCodeType::btAscii ? QByteArray("\x1b(B") : QByteArray("\x1b(J");
    QByteArray out;
    bool inRun = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isDoubleByteAt(s, i)) {
            // The opening escape is written once per run, not per character; inRun remembers that
            // it is still in force.
            if (!inRun) out.append("\x1b$B");
            inRun = true;
            const auto [j1, j2] =
                sjisPairToJis(static_cast<unsigned char>(s[i]), static_cast<unsigned char>(s[i + 1]));
            out.append(static_cast<char>(j1));
            out.append(static_cast<char>(j2));
            ++i;
            continue;
        }
        if (inRun) out.append(close);
        inRun = false;
        out.append(s[i]);
    }
    // Text ending in double-byte characters must still return to single-byte mode, or whatever is
    // appended later would be read as pairs.
    if (inRun) out.append(close);
    return out;
}

QByteArray TxPzConv::JisToSJis(const QByteArray& AText) const {
    QByteArray out;
    bool inRun = false;
    for (qsizetype i = 0; i < AText.size();) {
        // Escapes are looked for before pairs, since ESC must end a run rather than become half a
        // character. An unknown sequence is not consumed here and falls through as ordinary bytes.
        if (AText[i] == Esc && i + 2 < AText.size()) {
            const QByteArray seq = AText.mid(i + 1, 2);
            if (seq == "$B") {
                inRun = true;
                i += 3;
                continue;
            }
            if (seq == "(B" || seq == "(J") {
                inRun = false;
                i += 3;
                continue;
            }
        }
        if (!inRun) {
            out.append(AText[i++]);
            continue;
        }
        if (i + 1 >= AText.size()) break; // a lone last byte of a run
        // A pair whose first byte is outside the JIS range adds nothing, yet both bytes are
        // consumed so the following pairs stay aligned.
        out.append(jisPairToSJis(static_cast<unsigned char>(AText[i]), static_cast<unsigned char>(AText[i + 1])));
        i += 2;
    }
    return out;
}

QByteArray TxPzConv::EucToSJis(const QByteArray& AText) const {
    QByteArray out;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const auto c = static_cast<unsigned char>(AText[i]);
        if (c >= 0xA1 && c <= 0xFE) {
            if (i + 1 >= AText.size()) break; // half a character at the end
            // EUC is the JIS pair with the high bit set on both bytes, so subtracting 128 gives
            // the helper its input: 0xA4 0xA2 becomes 0x24 0x22 and then 0x82 0xA0.
            out.append(jisPairToSJis(c - 128, static_cast<unsigned char>(AText[i + 1]) - 128));
            ++i;
        } else if (c == 0x8E && i + 1 < AText.size() && isHankakuKana(static_cast<unsigned char>(AText[i + 1]))) {
            // The 0x8E prefix is dropped, as Shift_JIS holds a half-width kana in a single byte.
            out.append(AText[++i]);
        } else {
            out.append(static_cast<char>(c));
        }
    }
    return out;
}

QByteArray TxPzConv::SJisToEuc(const QByteArray& AText) const {
    const QByteArray s = KanaPreConvert(AText);
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (isDoubleByteAt(s, i)) {
            const auto [j1, j2] = sjisPairToJis(c, static_cast<unsigned char>(s[i + 1]));
            out.append(static_cast<char>(j1 + 128));
            out.append(static_cast<char>(j2 + 128));
            ++i;
        } else if (isHankakuKana(c)) {
            out.append('\x8e');
            out.append(static_cast<char>(c));
        } else {
            out.append(static_cast<char>(c));
        }
    }
    return out;
}

QByteArray TxPzConv::B64Encode(const QByteArray& AText) const { return AText.toBase64(); }

QByteArray TxPzConv::B64Decode(const QByteArray& AText) const {
    QByteArray out;
    // Works strictly in groups of four, and an incomplete last group is ignored. "QUI=" has the
    // values 16, 20, 8 and 64: the first two bytes come out as 65 and 66, and the 64 suppresses
    // the third.
    for (qsizetype i = 0; i + 3 < AText.size(); i += 4) {
        const int v[4] = {b64Value(AText[i]), b64Value(AText[i + 1]), b64Value(AText[i + 2]), b64Value(AText[i + 3])};
        out.append(static_cast<char>((v[0] << 2) | (v[1] >> 4)));
        // Only the bytes that stand for padding are dropped; a real zero byte is data and stays.
        if (v[2] != 64) out.append(static_cast<char>(((v[1] & 0x0F) << 4) | (v[2] >> 2)));
        if (v[2] != 64 && v[3] != 64) out.append(static_cast<char>(((v[2] & 0x03) << 6) | v[3]));
    }
    return out;
}

QByteArray TxPzConv::MIMEHeaderEncode(const QByteArray& AText) const {
    bool hasDoubleByte = false;
    // Stops at the first pair found; everything before it is single bytes, so stepping one byte at
    // a time cannot land inside a character.
    for (qsizetype i = 0; i < AText.size() && !hasDoubleByte; ++i) hasDoubleByte = isDoubleByteAt(AText, i);
    if (!hasDoubleByte) return AText;
    return "=?ISO-2022-JP?B?" + B64Encode(SJisToJis(KanaPreConvert(AText))) + "?=";
}

QByteArray TxPzConv::MIMEHeaderDecode(const QByteArray& AText) const {
    static const QByteArray Opener = "=?ISO-2022-JP?B?";
    QByteArray out, collected;
    bool collecting = false, ended = false;
    // Writes the collected word only if its "?=" was seen, then resets for the next one. A new
    // opener arriving while a word is still open therefore discards the unfinished word.
    const auto flush = [&] {
        if (ended) out.append(JisToSJis(B64Decode(collected)));
        collected.clear();
        ended = false;
    };
    for (qsizetype i = 0; i < AText.size();) {
        // The opener is matched in either letter case, and before the other tests, so it is
        // recognised even while another word is being collected.
        if (AText.mid(i, Opener.size()).toUpper() == Opener) {
            flush();
            collecting = true;
            i += Opener.size();
        } else if (AText.mid(i, 2) == "?=") {
            if (collecting) ended = true;
            collecting = false;
            i += 2;
        } else if (collecting) {
            collected.append(AText[i++]);
        } else {
            // A finished word is held back until here, so it must be written before the plain byte
            // that follows it to keep the order.
            flush();
            out.append(AText[i++]);
        }
    }
    // An encoded word that closes the text is written too; one left open is dropped.
    if (!collecting) flush();
    return out;
}

QByteArray TxPzConv::WebEncode(const QByteArray& AText) const {
    static const char Hex[] = "0123456789abcdef";
    QByteArray out;
    for (const char ch : AText) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128) {
            out.append('%');
            // High nibble first: byte 0x82 becomes "%82" and 0xA0 becomes "%a0".
            out.append(Hex[c >> 4]);
            out.append(Hex[c & 0x0F]);
        } else {
            out.append(c == ' ' ? '+' : ch);
        }
    }
    return out;
}

QByteArray TxPzConv::WebDecode(const QByteArray& AText) const {
    QByteArray out;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        char c = AText[i];
        // An escape needs two bytes after the '%'; one too close to the end is kept literally. Hex
        // digits are accepted in either case, and "%82" gives 8 * 16 + 2 = 130.
        if (c == '%' && i + 2 < AText.size()) {
            c = static_cast<char>(hexValue(AText[i + 1]) * 16 + hexValue(AText[i + 2]));
            i += 2;
        }
        out.append(c == '+' ? ' ' : c);
    }
    return out;
}
