#pragma once
// The dump of one data set: one ".sql" file of INSERT statements per table, in code page 932, as
// the conversion of old data reads it back line by line. Line breaks inside values are written
// as "%CL%" (CR LF), "%CR%" and "%LF%"; a statement ends with the line whose first ");" is its
// last two characters, so a statement whose values hold ");" is spread over several lines.
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace platform::ibx {
class TIBDatabase;
class TIBTransaction;
} // namespace platform::ibx

namespace datapump {

// A value or table the dump cannot carry without changing it; the message names it.
class DumpError : public std::runtime_error {
public:
    explicit DumpError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// The line breaks of a value as the dump writes them, and the reader's way back.
QString escapeLineBreaks(const QString& AValue);
QString unescapeLineBreaks(const QString& ALine);

// A text value as an SQL literal of the dump (pieces joined with "||" when long; a blob column's
// first piece cast to a blob). Throws DumpError for a value the dump cannot carry unchanged: one
// that code page 932 cannot hold, or one holding text the reader would take for an escape.
QString textLiteral(const QString& AText, bool ABlob = false);

// The lines of one INSERT statement of already formatted SQL values: one line when its first ");"
// is its end, else the head, one value a line and ");" alone on the last line.
QStringList insertStatementLines(const QString& ATable, const QStringList& AColumns, const QStringList& AValues);

// The user tables of the database in ascending name order (no views, no system tables).
QStringList userTables(platform::ibx::TIBDatabase& ADb, platform::ibx::TIBTransaction& ATr);

// Writes "<AFolder>/<ATable>.sql" with one statement per row and returns the number of
// statements. Throws DumpError, or platform::ibx::EIBError for the database's own errors.
int dumpTable(platform::ibx::TIBDatabase& ADb, platform::ibx::TIBTransaction& ATr, const QString& ATable,
              const QString& AFolder);

} // namespace datapump
