/*
 * Converts a string list to one delimited line and back, and splits a text into lines. Writing
 * quotes an item when it would otherwise be split on reading, and reading undoes that quoting.
 * Both directions use the list's current Delimiter and QuoteChar, which the comma forms overwrite
 * and leave set for later calls.
 */
#include "core/z5StringList2.h"

#include "core/uAccFunction.h"

namespace {

bool isControl(QChar c) { return c.unicode() >= 1 && c.unicode() <= 31; }

} // namespace

QString TStringList2::DelimitedText2() const {
    // Without this, a list with one empty item would give the same empty text as an empty list.
    if (size() == 1 && first().isEmpty()) return QString(2, QuoteChar);
    QString out;
    for (const QString& item : *this) {
        bool quote = false;
        for (const QChar c : item) {
            if (isControl(c) || c == QuoteChar || c == Delimiter) {
                quote = true;
                break;
            }
        }
        if (quote) {
            QString doubled = item;
            doubled.replace(QuoteChar, QString(2, QuoteChar));
            out += QuoteChar + doubled + QuoteChar;
        } else {
            out += item;
        }
        out += Delimiter;
    }
    out.chop(1);
    return out;
}

void TStringList2::setDelimitedText2(const QString& value) {
    clear();
    const int n = int(value.size());
    int p = 0;
    while (p < n && isControl(value.at(p))) ++p;
    while (p < n) {
        QString item;
        if (value.at(p) == QuoteChar) {
            ++p;
            while (p < n) {
                if (value.at(p) == QuoteChar) {
                    // A doubled quote stands for one quote character, so "a""b" in quotes reads as
                    // a"b.
                    if (p + 1 < n && value.at(p + 1) == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p; // the closing quote
                    break;
                }
                item += value.at(p++);
            }
        } else {
            const int start = p;
            while (p < n && value.at(p) != Delimiter && !isControl(value.at(p))) ++p;
            item = value.mid(start, p - start);
        }
        append(ItemTrim ? TrimControl(item) : item);

        while (p < n && isControl(value.at(p))) ++p;
        if (p < n && value.at(p) == Delimiter) {
            // A delimiter at the very end still announces an item, so "a," gives "a" and an empty
            // one.
            if (p == n - 1) append(QString());
            ++p;
            while (p < n && isControl(value.at(p))) ++p;
        }
    }
}

QString TStringList2::CommaText2() {
    Delimiter = QLatin1Char(',');
    QuoteChar = QLatin1Char('"');
    return DelimitedText2();
}

void TStringList2::setCommaText2(const QString& value) {
    Delimiter = QLatin1Char(',');
    QuoteChar = QLatin1Char('"');
    setDelimitedText2(value);
}

QStringList StringListLines(const QString& AText) {
    QString t = AText;
    // Must come before the single CR is replaced, or each CR LF would count as two line breaks.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}
