// Text procedures for Japanese input: kana, width and case mapping, alignment and padding.
#include "core/uAccFunction2.h"

#include "core/uAccFunction.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Half-width katakana and punctuation U+FF61..U+FF9F and their full-width forms, in code order.
constexpr char16_t kHalfKanaToFull[] = {
    u'。', u'「', u'」', u'、', u'・', u'ヲ', u'ァ', u'ィ', u'ゥ', u'ェ', u'ォ', u'ャ', u'ュ', u'ョ', u'ッ',
    u'ー', u'ア', u'イ', u'ウ', u'エ', u'オ', u'カ', u'キ', u'ク', u'ケ', u'コ', u'サ', u'シ', u'ス', u'セ',
    u'ソ', u'タ', u'チ', u'ツ', u'テ', u'ト', u'ナ', u'ニ', u'ヌ', u'ネ', u'ノ', u'ハ', u'ヒ', u'フ', u'ヘ',
    u'ホ', u'マ', u'ミ', u'ム', u'メ', u'モ', u'ヤ', u'ユ', u'ヨ', u'ラ', u'リ', u'ル', u'レ', u'ロ', u'ワ',
    u'ン', u'゛', u'゜',
};
// toFullWidth indexes the table with c - 0xFF61 without a further check, so it needs exactly one
// entry for each of the 63 code points.
static_assert(sizeof(kHalfKanaToFull) / sizeof(char16_t) == 0xFF9F - 0xFF61 + 1);

constexpr char16_t kHalfVoiced = 0xFF9E;     // ﾞ
constexpr char16_t kHalfSemiVoiced = 0xFF9F; // ﾟ

// Latin-1 signs and their full-width forms.
struct SignPair {
    char16_t narrow;
    char16_t wide;
};
// Searched in both directions, by toFullWidth and toHalfWidth, so neither column may contain a
// character twice.
constexpr SignPair kSigns[] = {
    {0x00A2, 0xFFE0}, {0x00A3, 0xFFE1}, {0x00AC, 0xFFE2},
    {0x00AF, 0xFFE3}, {0x00A6, 0xFFE4}, {0x00A5, 0xFFE5},
};

// The letters whose voiced form is the next code point: カ is U+30AB, ガ U+30AC. Callers rely on
// this when they add 1.
bool isKaSaTaRow(char16_t c) {
    return QStringView(u"カキクケコサシスセソタチツテト").contains(QChar(c));
}

// From ハ to ホ the letters come in threes, plain, voiced, semi-voiced (ハ, バ, パ), so the plain ones
// lie at multiples of 3. Adding 1 or 2 gives the other two forms.
bool isHaRow(char16_t c) { return c >= u'ハ' && c <= u'ホ' && (c - u'ハ') % 3 == 0; }

// Full-width katakana -> half-width, voiced letters split into letter and mark.
const QHash<char16_t, QString>& fullToHalfKana() {
    // Built once, at the first call; the returned reference stays valid from then on.
    static const QHash<char16_t, QString> table = [] {
        QHash<char16_t, QString> t;
        for (int i = 0; i < int(std::size(kHalfKanaToFull)); ++i) {
            t.insert(kHalfKanaToFull[i], QString(QChar(char16_t(0xFF61 + i))));
        }
        for (int i = 0; i < int(std::size(kHalfKanaToFull)); ++i) {
            const char16_t full = kHalfKanaToFull[i];
            const QString half(QChar(char16_t(0xFF61 + i)));
            if (isKaSaTaRow(full) || isHaRow(full))
                t.insert(char16_t(full + 1), half + QChar(kHalfVoiced));
            if (isHaRow(full)) t.insert(char16_t(full + 2), half + QChar(kHalfSemiVoiced));
        }
        // These three are not next to their plain letters in Unicode, so the loop above cannot
        // derive them; toFullWidth names the same three separately.
        t.insert(u'ヴ', QStringLiteral("ｳﾞ"));
        t.insert(u'ヷ', QStringLiteral("ﾜﾞ"));
        t.insert(u'ヺ', QStringLiteral("ｦﾞ"));
        return t;
    }();
    return table;
}

// Goes through the text once and looks one character ahead for a voiced mark, so the result can be
// shorter than the input: ｶ followed by ﾞ becomes the single letter ガ.
QString toFullWidth(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u' ') {
            out.append(QChar(char16_t(0x3000)));
        } else if (c >= 0x21 && c <= 0x7E) {
            // The full-width forms follow in ASCII order from U+FF01: "A", 0x41, becomes U+FF21.
            // The blank is not part of that row and is handled before.
            out.append(QChar(char16_t(c - 0x21 + 0xFF01)));
        } else if (c >= 0xFF61 && c <= 0xFF9F) {
            char16_t full = kHalfKanaToFull[c - 0xFF61];
            const char16_t next = i + 1 < text.size() ? text.at(i + 1).unicode() : 0;
            // A voiced mark after its letter joins it into one full-width letter.
            if (next == kHalfVoiced && (isKaSaTaRow(full) || isHaRow(full) || full == u'ウ' ||
                                        full == u'ワ' || full == u'ヲ')) {
                full = full == u'ウ' ? u'ヴ' : full == u'ワ' ? u'ヷ' : full == u'ヲ' ? u'ヺ'
                                                                               : char16_t(full + 1);
                // The mark is now part of the letter and must not be converted a second time.
                ++i;
            } else if (next == kHalfSemiVoiced && isHaRow(full)) {
                full = char16_t(full + 2);
                ++i;
            }
            // A mark that does not fit its letter was not consumed; it is converted in the next
            // round to the full-width mark of the table.
            out.append(QChar(full));
        } else {
            bool done = false;
            for (const SignPair& p : kSigns) {
                if (p.narrow == c) {
                    out.append(QChar(p.wide));
                    done = true;
                    break;
                }
            }
            if (!done) out.append(QChar(c));
        }
    }
    return out;
}

// The reverse of toFullWidth. Voiced katakana become two characters, so the result can be longer
// than the input. Hiragana have no half-width form and stay.
QString toHalfWidth(const QString& text) {
    const QHash<char16_t, QString>& kana = fullToHalfKana();
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c == 0x3000) {
            out.append(QLatin1Char(' '));
        } else if (c >= 0xFF01 && c <= 0xFF5E) {
            out.append(QChar(char16_t(c - 0xFF01 + 0x21)));
        } else if (const auto it = kana.constFind(c); it != kana.constEnd()) {
            out.append(*it);
        } else {
            bool done = false;
            for (const SignPair& p : kSigns) {
                if (p.wide == c) {
                    out.append(QChar(p.narrow));
                    done = true;
                    break;
                }
            }
            if (!done) out.append(ch);
        }
    }
    return out;
}

// Katakana lie 0x60 above the hiragana of the same sound: カ U+30AB becomes か U+304B. The two
// iteration marks are moved by the same distance. Other characters, such as the long vowel mark
// and half-width katakana, stay.
QString toHiragana(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) ch = QChar(char16_t(c - 0x60));
    }
    return out;
}

// Moves the same characters back up, with the ranges of toHiragana shifted by 0x60; the two must
// be changed together.
QString toKatakana(const QString& text) {
    QString out = text;
    for (QChar& ch : out) {
        const char16_t c = ch.unicode();
        if ((c >= 0x3041 && c <= 0x3096) || c == 0x309D || c == 0x309E) ch = QChar(char16_t(c + 0x60));
    }
    return out;
}

} // namespace

// The order of the steps makes combined flags work. Widening comes first, so that ｶ becomes カ and
// can then become か; narrowing comes after the change to katakana, so that か becomes カ and then ｶ.
// With both case flags set, lower case wins because it is applied last.
void pcLCMapString(Integer Flags, const QString& Text, QString& Result) {
    QString s = Text;
    if (Flags & LCMAP_FULLWIDTH) s = toFullWidth(s);
    if (Flags & LCMAP_HIRAGANA) s = toHiragana(s);
    if (Flags & LCMAP_KATAKANA) s = toKatakana(s);
    if (Flags & LCMAP_HALFWIDTH) s = toHalfWidth(s);
    if (Flags & LCMAP_UPPERCASE) s = s.toUpper();
    if (Flags & LCMAP_LOWERCASE) s = s.toLower();
    Result = s;
}

// Changes just the full-width letters ａ to ｚ, which lie 0x20 above their capitals. ASCII letters
// keep their case.
void pcZenkakuUpperCase(const QString& Text, QString& Result) {
    Result = Text;
    for (QChar& ch : Result) {
        const char16_t c = ch.unicode();
        if (c >= 0xFF41 && c <= 0xFF5A) ch = QChar(char16_t(c - 0x20));
    }
}

QString fnGetTextLine(const QString& Text, const QString& Separator, Integer LineNo) {
    // CR LF has to stand first in the pattern, or the pair would count as two line breaks.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString text = Text;
    // The separator is turned into a line break, so breaks already in the text separate as well.
    // With ",", the text "a,b," has two lines: the empty one after the last separator is dropped.
    if (!Separator.isEmpty()) text.replace(Separator, QStringLiteral("\r\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    // Lines are numbered from 1; a number outside the text gives an empty string, just as an empty
    // line does.
    if (LineNo < 1 || LineNo > lines.size()) return QString();
    return lines.at(LineNo - 1);
}

QString fnAlignText(const QString& Text, Integer Width, const QString& Align) {
    // For R and L the padding comes from the 256 blanks joined to the text before the copy is cut,
    // so they also bound how much can be added.
    if (Align == QLatin1String("R"))
        return fnCopyRightChars(QString(256, QLatin1Char(' ')) + Text, Width, 0);
    if (Align == QLatin1String("L"))
        return fnCopyLeftChars(Text + QString(256, QLatin1Char(' ')), Width, 0);
    if (Align == QLatin1String("C")) {
        QString s = Text;
        // Blanks go to the right at an even length and to the left at an odd one: "ab" at Width 5
        // becomes "ab ", " ab ", " ab  ". Here Width counts UTF-16 units, and a longer text is
        // returned whole, not cut.
        while (s.size() < Width) {
            if (s.size() % 2 == 1) s.prepend(QLatin1Char(' '));
            else s.append(QLatin1Char(' '));
        }
        return s;
    }
    return Text;
}

// Cut from the right end like the R case of fnAlignText, with zeros as filling. A sign is treated
// as text, so zeros come before it.
QString fnZeroPad(const QString& Text, Integer Width) {
    return fnCopyRightChars(QString(256, QLatin1Char('0')) + Text, Width, 0);
}

// Removes tab, CR and LF and puts nothing in their place, so the words on either side of a line
// break join. Other control characters stay.
void pcDeleteCtrlChars(const QString& Text, QString& Result) {
    Result = Text;
    Result.remove(QLatin1Char('\t'));
    Result.remove(QLatin1Char('\r'));
    Result.remove(QLatin1Char('\n'));
}

QString fnReverseText(const QString& Text) {
    // A surrogate pair stays in its order: reversed, it would be no character at all.
    QString out;
    out.reserve(Text.size());
    for (int i = Text.size() - 1; i >= 0; --i) {
        // Going backwards, the low half of a pair is met first. The high half is then written
        // ahead of it, and the extra step back skips it. A half without its partner is copied as a
        // single unit.
        if (Text.at(i).isLowSurrogate() && i > 0 && Text.at(i - 1).isHighSurrogate()) {
            out.append(Text.at(i - 1));
            out.append(Text.at(i));
            --i;
        } else {
            out.append(Text.at(i));
        }
    }
    return out;
}

// Compares the exact spelling: the brackets are the ASCII ones, and a name with full-width
// brackets or an outer blank does not match.
bool fnIsIryoDataKindName(const QString& Name) {
    return Name == QStringLiteral("医療法人") || Name == QStringLiteral("個人(クリニック)");
}
