#pragma once
// ":NAME" parameters in SQL text become positional markers, so values are always bound.
#include <QString>
#include <QStringList>

namespace platform::ibx {

struct ParsedSql {
    QString sql;       // the text with every ":NAME" replaced by "?"
    QStringList names; // one upper-cased name per marker, in order
};

// Leaves string literals, quoted identifiers and comments alone.
ParsedSql parseNamedParams(const QString& sql);

// When a string literal, a quoted identifier or a comment starts at `i`, the index just past it;
// otherwise `i` itself. A doubled quote stays inside its literal.
qsizetype skipLiteralOrComment(const QString& sql, qsizetype i);

} // namespace platform::ibx
