/*
 * Writes a database table out as INSERT statements in code page 932, one ".sql" file per table.
 * userTables lists the tables and dumpTable writes one of them: columnsOf finds the columns that
 * can be inserted, sqlValue turns each field into an SQL literal, and insertStatementLines lays
 * the literals out so that a line-by-line reader finds the end of the statement. Values that would
 * not come back unchanged stop the table with a DumpError naming table, column and row. The
 * functions keep no state of their own; database and transaction belong to the caller.
 */
#include "DumpWriter.h"

#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace datapump {

namespace {

// Literals are cut into pieces joined with "||", well below the engine's limit on one literal.
constexpr int kTextPiece = 4000;    // characters (at most 16,000 bytes in UTF-8)
// Counted before the hex conversion, so a full piece becomes 32,000 hex digits in the statement.
constexpr int kBinaryPiece = 16000; // bytes

// Field types of RDB$FIELDS.
constexpr int kTime = 13;
constexpr int kTimestamp = 35;
constexpr int kBlob = 261;

struct Column {
    QString name;
    int type = 0;
    int subType = 0;
};

QString quotedName(const QString& AName) {
    // Quoting keeps lower case, blanks and reserved words in a name valid; a quote inside the name
    // is doubled, so A"B becomes "A""B".
    return QLatin1Char('"') + QString(AName).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The reader takes a statement as complete with the line whose first ");" is its last two
// characters.
bool completes(const QString& ALine) {
    // Looks at the first ");" and not the last: "VALUES (1);" completes, while "VALUES ('f(x);');"
    // does not, because its first match lies inside the value.
    const qsizetype at = ALine.indexOf(QStringLiteral(");"));
    return at >= 0 && at == ALine.size() - 2;
}

QList<Column> columnsOf(TIBDatabase& ADb, TIBTransaction& ATr, const QString& ATable) {
    TIBSQL q(&ADb, &ATr);
    // Computed columns are left out because the engine accepts no INSERT into them. Names come
    // from the system tables padded with blanks, hence the trimming below. The position order
    // fixes the order of names, fields and values throughout dumpTable.
    q.SetSQL(QStringLiteral("SELECT RF.RDB$FIELD_NAME, F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE\n"
                            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
                            "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL\n"
                            "ORDER BY RF.RDB$FIELD_POSITION"));
    q.ParamByName(QStringLiteral("T")).setString(ATable);
    q.ExecQuery();
    QList<Column> columns;
    for (; !q.Eof(); q.Next())
        columns.append(Column{q.Fields(0).AsString().trimmed(), q.Fields(1).AsInteger(), q.Fields(2).AsInteger()});
    q.Close();
    return columns;
}

// A piece of text as an SQL literal with its line breaks escaped.
QString pieceLiteral(const QString& APiece) {
    return QLatin1Char('\'') + escapeLineBreaks(QString(APiece).replace(QLatin1Char('\''), QStringLiteral("''"))) +
           QLatin1Char('\'');
}

QString textValue(const QString& AText, bool ABlob, const QString& AWhere) {
    // textLiteral knows only the text, so the place (table, column and row) is put in front of its
    // message here.
    try {
        return textLiteral(AText, ABlob);
    } catch (const DumpError& e) {
        throw DumpError(AWhere + QStringLiteral(": ") + e.message());
    }
}

QString binaryValue(const QByteArray& ABytes, bool ABlob) {
    QStringList pieces;
    // The isEmpty test lets an empty value through once, giving x'' and not an empty string that
    // would break the statement. 40,000 bytes give pieces of 16,000, 16,000 and 8,000.
    for (qsizetype at = 0; at < ABytes.size() || pieces.isEmpty(); at += kBinaryPiece)
        pieces << QStringLiteral("x'%1'").arg(QString::fromLatin1(ABytes.mid(at, kBinaryPiece).toHex().toUpper()));
    // With the first operand cast to a blob, the whole "||" chain is a blob and escapes the
    // engine's length limit on strings. A single piece needs no cast.
    if (ABlob && pieces.size() > 1)
        pieces.first() = QStringLiteral("CAST(%1 AS BLOB SUB_TYPE BINARY)").arg(pieces.first());
    return pieces.join(QStringLiteral(" || "));
}

QString sqlValue(const platform::ibx::TIBField& AField, const Column& AColumn, const QString& AWhere) {
    // NULL has to be settled before the type is looked at, since the cases below convert a real
    // value.
    if (AField.IsNull())
        return QStringLiteral("NULL");
    const QVariant v = AField.Value();
    switch (v.typeId()) {
    case QMetaType::LongLong:
        return AField.AsString(); // exact, with the column's scale
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            throw DumpError(QStringLiteral("%1: 数値 %2 は出力できません。").arg(AWhere).arg(d));
        // 17 significant digits are enough for any double to be read back as the same double.
        // Infinities and NaN have no SQL literal and were refused above.
        return QString::number(d, 'g', 17);
    }
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case QMetaType::QDate:
        return QLatin1Char('\'') + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('\'');
    // Time and timestamp columns also arrive here, because dumpTable selects them cast to VARCHAR;
    // they become ordinary quoted strings.
    case QMetaType::QString:
        return textValue(v.toString(), AColumn.type == kBlob, AWhere);
    case QMetaType::QByteArray:
        return binaryValue(v.toByteArray(), AColumn.type == kBlob);
    default:
        throw DumpError(QStringLiteral("%1: この型の値は出力できません。").arg(AWhere));
    }
}

} // namespace

QString escapeLineBreaks(const QString& AValue) {
    QString s = AValue;
    // The pair goes first; otherwise CR LF would be written as "%CR%%LF%" and not as "%CL%".
    s.replace(QStringLiteral("\r\n"), QStringLiteral("%CL%"));
    s.replace(QLatin1Char('\r'), QStringLiteral("%CR%"));
    s.replace(QLatin1Char('\n'), QStringLiteral("%LF%"));
    return s;
}

QString unescapeLineBreaks(const QString& ALine) {
    QString s = ALine;
    s.replace(QStringLiteral("%CL%"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("%CR%"), QStringLiteral("\r"));
    s.replace(QStringLiteral("%LF%"), QStringLiteral("\n"));
    return s;
}

QString textLiteral(const QString& AText, bool ABlob) {
    // The round trip catches more than a literal "%CR%" in the text. The text "%CR" followed by a
    // carriage return is written "%CR%CR%", which reads back as a carriage return and "CR%".
    if (unescapeLineBreaks(escapeLineBreaks(AText)) != AText)
        throw DumpError(QStringLiteral("値に \"%CL%\"、\"%CR%\" または \"%LF%\" と読み違えられる文字列が含まれているため出力できません。"));
    bool lossless = true;
    // dumpTable encodes whole statements without asking for losses, so a value has to be checked
    // here, before it becomes part of one.
    platform::codec::toCp932(AText, &lossless);
    if (!lossless)
        throw DumpError(QStringLiteral("値にシフトJIS(CP932)で表せない文字が含まれているため出力できません。"));
    if (AText.size() <= kTextPiece)
        return pieceLiteral(AText);
    QStringList pieces;
    for (qsizetype at = 0; at < AText.size();) {
        qsizetype len = std::min<qsizetype>(kTextPiece, AText.size() - at);
        // A surrogate pair stays in one piece.
        if (at + len < AText.size() && AText.at(at + len - 1).isHighSurrogate())
            --len;
        pieces << pieceLiteral(AText.mid(at, len));
        at += len;
    }
    // As for binary values, the cast of the first piece makes the joined result a blob; without it
    // the pieces would add up to a string under the engine's length limit.
    if (ABlob)
        pieces.first() = QStringLiteral("CAST(%1 AS BLOB SUB_TYPE TEXT)").arg(pieces.first());
    return pieces.join(QStringLiteral(" || "));
}

QStringList insertStatementLines(const QString& ATable, const QStringList& AColumns, const QStringList& AValues) {
    QStringList names;
    for (const QString& c : AColumns)
        names << quotedName(c);
    const QString head =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(quotedName(ATable), names.join(QStringLiteral(", ")));
    const QString line = head + AValues.join(QStringLiteral(", ")) + QStringLiteral(");");
    if (completes(unescapeLineBreaks(line)))
        return {line};
    // A value holds ");": every line but the last ends with "(" or a value or ",", so only the
    // closing line completes the statement.
    QStringList lines{head};
    for (qsizetype i = 0; i < AValues.size(); ++i)
        lines << AValues[i] + (i + 1 < AValues.size() ? QStringLiteral(",") : QString());
    lines << QStringLiteral(");");
    return lines;
}

QStringList userTables(TIBDatabase& ADb, TIBTransaction& ATr) {
    TIBSQL q(&ADb, &ATr);
    q.SetSQL(QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS\n"
                            "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0\n"
                            "ORDER BY RDB$RELATION_NAME"));
    q.ExecQuery();
    QStringList tables;
    for (; !q.Eof(); q.Next())
        tables << q.Fields(0).AsString().trimmed();
    q.Close();
    return tables;
}

int dumpTable(TIBDatabase& ADb, TIBTransaction& ATr, const QString& ATable, const QString& AFolder) {
    const QList<Column> columns = columnsOf(ADb, ATr, ATable);
    QStringList names, selected;
    for (const Column& c : columns) {
        names << c.name;
        // Times are read as the engine writes them, so no fraction of a second is lost.
        selected << (c.type == kTime || c.type == kTimestamp
                         ? QStringLiteral("CAST(%1 AS VARCHAR(32))").arg(quotedName(c.name))
                         : quotedName(c.name));
    }
    const QString path = AFolder + QLatin1Char('/') + ATable + QStringLiteral(".sql");
    platform::ReplacingFile out(path);
    if (!out.open())
        throw DumpError(QStringLiteral("%1 を作成できません: %2").arg(path, platform::fileErrorCause(out.error())));
    int statements = 0;
    // A table with nothing but computed columns skips the query, yet its file is still committed,
    // empty, and 0 is returned.
    if (!columns.isEmpty()) {
        TIBSQL q(&ADb, &ATr);
        // The select list was built in the same loop as names, so field i, columns[i] and names[i]
        // belong together; a change to one order must be made to all.
        q.SetSQL(QStringLiteral("SELECT %1 FROM %2").arg(selected.join(QStringLiteral(", ")), quotedName(ATable)));
        q.ExecQuery();
        QStringList values;
        for (; !q.Eof(); q.Next()) {
            values.clear();
            for (int i = 0; i < columns.size(); ++i)
                values << sqlValue(q.Fields(i), columns[i],
                                   QStringLiteral("%1.%2 (%3行目)").arg(ATable, columns[i].name).arg(statements + 1));
            const QString text = insertStatementLines(ATable, names, values).join(QStringLiteral("\r\n")) +
                                 QStringLiteral("\r\n");
            if (!out.write(platform::codec::toCp932(text)))
                throw DumpError(QStringLiteral("%1 に書き込めません: %2").arg(path, platform::fileErrorCause(out.error())));
            // Counted after the write, so statements + 1 in the error text above is the row being
            // worked on, starting from 1.
            ++statements;
        }
        q.Close();
    }
    // Reached only after every row has been written; an exception on the way leaves the file
    // uncommitted.
    if (!out.commit())
        throw DumpError(QStringLiteral("%1 に書き込めません: %2").arg(path, platform::fileErrorCause(out.error())));
    return statements;
}

} // namespace datapump
