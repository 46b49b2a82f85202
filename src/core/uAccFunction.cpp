/*
 * Text helpers for trimming, cutting and padding by characters or display columns, splitting
 * delimited lines, and converting text with a fallback value. Strings are UTF-16, so the character
 * and width functions treat a surrogate pair as one unit and leave out stray halves when they cut.
 * The cutting functions pad first, then collect from one end until the limit is reached. No
 * function keeps state between calls.
 */
#include "core/uAccFunction.h"

#include <QStringList>

namespace {

constexpr char16_t kBlank = u' ';
constexpr char16_t kFullBlank = u'\x3000';
constexpr int kMaxSpaces = 510;

bool isBlank(QChar c) { return c.unicode() == kBlank || c.unicode() == kFullBlank; }

} // namespace

// Removes control characters and spaces at both ends but keeps the full-width space, which
// fnTrimZenkaku handles; that one in turn leaves tabs and line breaks alone.
QString TrimControl(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 0x20)
        ++b;
    while (e > b && S[e - 1].unicode() <= 0x20)
        --e;
    return S.mid(b, e - b);
}

bool fnIsHighSurrogate(char16_t Unit) { return Unit >= 0xD800 && Unit <= 0xDBFF; }

bool fnIsLowSurrogate(char16_t Unit) { return Unit >= 0xDC00 && Unit <= 0xDFFF; }

// Counts a pair once by skipping its low half, and stops at the first NUL.
Integer fnCharCount(const QString& S)
{
    Integer n = 0;
    for (const QChar c : S) {
        if (c.unicode() == 0)
            break;
        if (!fnIsLowSurrogate(c.unicode()))
            ++n;
    }
    return n;
}

QString fnDateTimeText(Integer AKind, TDateTime ADate)
{
    // Zero stands for "no date", matching the fallback of fnStrToDateDef0.
    if (ADate == 0)
        return QString();
    switch (AKind) {
    case 2: return FormatDateTime(QStringLiteral("yy/mm/dd"), ADate, SharedFormat);
    case 4: return FormatDateTime(QStringLiteral("yyyy/mm/dd"), ADate, SharedFormat);
    default: return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), ADate, SharedFormat);
    }
}

QString fnTrimZenkaku(const QString& S)
{
    int b = 0, e = S.size();
    while (b < e && isBlank(S[b]))
        ++b;
    while (e > b && isBlank(S[e - 1]))
        --e;
    return S.mid(b, e - b);
}

QString fnDelSpace(const QString& S)
{
    QString r;
    r.reserve(S.size());
    for (const QChar c : S)
        if (!isBlank(c))
            r += c;
    return r;
}

// Positions are 1-based, inclusive and count UTF-16 units, not characters: 2 to 4 of ABCDE is BCD.
// Limits outside the text are pulled in, and a reversed range gives an empty string.
QString fnCopyMidChars(const QString& S, Integer AFrom, Integer ATo)
{
    const int from = std::max(AFrom, 1);
    const int to = std::min<int>(ATo, S.size());
    if (from > to)
        return QString();
    return S.mid(from - 1, to - from + 1);
}

QString fnSpaces(Integer N)
{
    // A count above the maximum gives no spaces at all rather than 510, so the cutting functions
    // do not pad for larger widths.
    if (N <= 0 || N > kMaxSpaces)
        return QString();
    return QString(N, QLatin1Char(' '));
}

// Takes N characters and pads a short text on the right with spaces; AFlag 1 trims the result
// afterwards, which removes that padding too.
QString fnCopyLeftChars(const QString& S, Integer N, Integer AFlag)
{
    const QString w = S + fnSpaces(N);
    QString r;
    int taken = 0;
    for (int i = 0; i < w.size() && taken < N; ++i) {
        const char16_t u = w[i].unicode();
        if (fnIsHighSurrogate(u))
            continue; // taken with its low surrogate
        if (fnIsLowSurrogate(u)) {
            // Only a complete pair is a character; a stray low surrogate is dropped.
            if (i > 0 && fnIsHighSurrogate(w[i - 1].unicode())) {
                r += w[i - 1];
                r += w[i];
                ++taken;
            }
            continue;
        }
        r += w[i];
        ++taken;
    }
    return AFlag == 1 ? TrimControl(r) : r;
}

// Mirror of fnCopyLeftChars: pads on the left and walks backwards, so characters are prepended to
// keep their order.
QString fnCopyRightChars(const QString& S, Integer N, Integer AFlag)
{
    const QString w = fnSpaces(N) + S;
    QString r;
    int taken = 0;
    for (int i = w.size() - 1; i >= 0 && taken < N; --i) {
        const char16_t u = w[i].unicode();
        if (fnIsLowSurrogate(u))
            continue; // taken with its high surrogate
        if (fnIsHighSurrogate(u)) {
            if (i + 1 < w.size() && fnIsLowSurrogate(w[i + 1].unicode())) {
                // The low half goes in first because the high half must end up in front of it.
                r.prepend(w[i + 1]);
                r.prepend(w[i]);
                ++taken;
            }
            continue;
        }
        r.prepend(w[i]);
        ++taken;
    }
    return AFlag == 1 ? TrimControl(r) : r;
}

// The character count cannot exceed the number of units, so nothing is cut off: the effect is to
// drop stray surrogates and trim the ends.
QString fnNormalizeText(const QString& S) { return fnCopyLeftChars(S, S.size(), 1); }

// The high half carries the full width and the low half none, so adding up the units of a pair
// gives 2. Printable ASCII and half-width katakana take one column; the rest, control characters
// included, count as 2.
Integer fnGetCharWidth(char16_t Unit)
{
    if (fnIsHighSurrogate(Unit))
        return 2;
    if (fnIsLowSurrogate(Unit))
        return 0;
    if (Unit >= 0x20 && Unit <= 0x7E)
        return 1;
    if (Unit >= 0xFF61 && Unit <= 0xFF9F)
        return 1;
    return 2;
}

Integer fnGetDisplayWidth(const QString& S)
{
    Integer w = 0;
    for (const QChar c : S) {
        if (c.unicode() == 0)
            break;
        w += fnGetCharWidth(c.unicode());
    }
    return w;
}

// Stops before a character that would cross the limit, so the result can be one column short:
// three full-width characters cut to 5 columns leave two, 4 columns wide.
QString fnCutDisplayWidthLeft(const QString& S, Integer AWidth, Integer AFlag)
{
    if (AWidth <= 0)
        return QString();
    const QString w = S + fnSpaces(AWidth);
    QString r;
    int total = 0;
    for (int i = 0; i < w.size() && total < AWidth; ++i) {
        const char16_t u = w[i].unicode();
        if (fnIsLowSurrogate(u))
            continue; // stray low surrogate
        if (fnIsHighSurrogate(u)) {
            if (i + 1 >= w.size() || !fnIsLowSurrogate(w[i + 1].unicode()))
                continue; // stray high surrogate
            if (total + 2 > AWidth)
                break;
            total += 2;
            r += w[i];
            r += w[i + 1];
            // Skips the low half just copied; the loop would otherwise see it as a stray one.
            ++i;
            continue;
        }
        const int cw = fnGetCharWidth(u);
        if (total + cw > AWidth)
            break;
        total += cw;
        r += w[i];
    }
    return AFlag == 1 ? TrimControl(r) : r;
}

// Mirror of fnCutDisplayWidthLeft: keeps the right end, with the padding in front.
QString fnCutDisplayWidthRight(const QString& S, Integer AWidth, Integer AFlag)
{
    if (AWidth <= 0)
        return QString();
    const QString w = fnSpaces(AWidth) + S;
    QString r;
    int total = 0;
    for (int i = w.size() - 1; i >= 0 && total < AWidth; --i) {
        const char16_t u = w[i].unicode();
        if (fnIsHighSurrogate(u))
            continue; // stray high surrogate
        if (fnIsLowSurrogate(u)) {
            if (i == 0 || !fnIsHighSurrogate(w[i - 1].unicode()))
                continue; // stray low surrogate
            if (total + 2 > AWidth)
                break;
            total += 2;
            r.prepend(w[i]);
            r.prepend(w[i - 1]);
            --i;
            continue;
        }
        const int cw = fnGetCharWidth(u);
        if (total + cw > AWidth)
            break;
        total += cw;
        r.prepend(w[i]);
    }
    return AFlag == 1 ? TrimControl(r) : r;
}

bool fnIsLeadUnit(char16_t Unit)
{
    return fnIsHighSurrogate(Unit) || (Unit >= 0x81 && Unit <= 0x9F) ||
           (Unit >= 0xE0 && Unit <= 0xFC);
}

// Tells whether the first APos units end in the middle of a pair, so that a cut there would split
// it. A position of 0 or less, or beyond the end, examines the whole text.
bool fnIsLeadCharAt(const QString& S, Integer APos)
{
    // In UTF-16 only a surrogate pair takes two units. The code-page-932 lead-byte values of
    // fnIsLeadUnit are ordinary letters here ("é" is U+00E9); counting them would shift the
    // pairing and let a cut fall inside a surrogate pair.
    const int last = (APos <= 0 || APos > S.size()) ? S.size() : APos;
    bool flag = false;
    for (int i = 0; i < last; ++i) {
        const char16_t u = S[i].unicode();
        if (flag)
            flag = false;
        else
            flag = fnIsHighSurrogate(u); // its partner may lie beyond a piece already cut
    }
    return flag;
}

// Drops everything from the first // on, then splits. The result is the index of the last field
// filled, not the count; 0 means one field or none. The last slot takes the rest with its
// delimiters: a,b,c into two slots gives a and b,c, and returns 1. Slots after it keep their old
// content.
Integer fnSplitFields(const QString& S, QChar ADelim, std::span<QString> AFields)
{
    QString t = S;
    const int cut = t.indexOf(QStringLiteral("//"));
    if (cut >= 0)
        t.truncate(cut);
    if (t.isEmpty() || AFields.empty())
        return 0;
    std::size_t index = 0;
    int pos = 0;
    while (index + 1 < AFields.size()) {
        const int d = t.indexOf(ADelim, pos);
        if (d < 0)
            break;
        AFields[index] = t.mid(pos, d - pos);
        pos = d + 1;
        ++index;
    }
    AFields[index] = t.mid(pos);
    return static_cast<Integer>(index);
}

QString fnGetFieldAt(const QString& S, QChar ADelim, Integer AIndex)
{
    std::array<QString, 101> fields;
    const Integer last = fnSplitFields(S, ADelim, fields);
    // Indexes past the last field give an empty text. The array's size makes 100 the highest
    // index, and that slot would hold the unsplit rest.
    if (AIndex < 0 || last < AIndex)
        return QString();
    return TrimControl(fields[static_cast<std::size_t>(AIndex)]);
}

Currency fnStrToCurrDef0(const QString& S)
{
    Currency c;
    // Unreadable text gives a default Currency instead of an error, so callers cannot tell it from
    // a real value equal to that default.
    return Currency::tryParse(S, c) ? c : Currency();
}

TDateTime fnStrToDateDef0(const QString& S)
{
    TDateTime d = 0;
    return TryStrToDate(S, d, SharedFormat) ? d : 0;
}

TDateTime fnStrToDateTimeDef0(const QString& S)
{
    TDateTime d = 0;
    return TryStrToDateTime(S, d, SharedFormat) ? d : 0;
}

bool fnByteToBool(Byte B) { return B != 0; }

bool fnIsNotEmpty(const QString& S) { return !S.isEmpty(); }

bool fnIsNotEmpty(Integer V) { return V != 0; }

QString fnBoolToText(bool B) { return B ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

// Anything other than "false" in any letter case counts as true, including an empty text and "0".
bool fnIsNotFalseText(const QString& S) { return S.toUpper() != QLatin1String("FALSE"); }
