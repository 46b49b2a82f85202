/*
 * Turns named parameters into positional markers in one pass from left to right. parseNamedParams
 * asks skipLiteralOrComment whether a literal, quoted identifier or comment starts at the current
 * position, copies such a stretch unchanged and looks for a colon elsewhere. Text and name list
 * grow together, so the n-th marker it writes belongs to the n-th name.
 */
#include "sqlparams.h"

namespace platform::ibx {

static bool isNameStart(QChar c) { return c.isLetter() || c == '_'; }
static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == '_' || c == '$'; }

qsizetype skipLiteralOrComment(const QString& sql, qsizetype i) {
    const qsizetype n = sql.size();
    if (i >= n)
        return i;
    const QChar c = sql[i];
    if (c == '\'' || c == '"') {
        qsizetype j = i + 1;
        while (j < n) {
            if (sql[j] == c) {
                // In 'it''s' both middle quotes are stepped over together, so the literal ends at
                // the last quote.
                if (j + 1 < n && sql[j + 1] == c) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    }
    if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
        // The line break is left to the caller, which copies it as ordinary text.
        const qsizetype j = sql.indexOf('\n', i);
        return j < 0 ? n : j;
    }
    if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
        const qsizetype j = sql.indexOf("*/", i + 2);
        return j < 0 ? n : j + 2;
    }
    return i;
}

ParsedSql parseNamedParams(const QString& sql) {
    ParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = skipLiteralOrComment(sql, i);
        if (skipped != i) {
            out.sql += sql.mid(i, skipped - i);
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == ':' && i + 1 < n && isNameStart(sql[i + 1])) {
            qsizetype j = i + 1;
            while (j < n && isNameChar(sql[j]))
                ++j;
            out.sql += '?';
            // A name used twice is listed twice, since each marker needs its own value.
            out.names << sql.mid(i + 1, j - i - 1).toUpper();
            i = j;
        } else {
            out.sql += c;
            ++i;
        }
    }
    return out;
}

} // namespace platform::ibx
