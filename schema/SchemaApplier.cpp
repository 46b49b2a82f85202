#include "SchemaApplier.h"

#include "platform/ibx/ibx.h"
#include "platform/ibx/sqlparams.h"
#include "platform/progress/progress_pump.h"
#include "src/datamgmt/z5Convert_Fb30_objects.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QRegularExpression>
#include <QMap>
#include <QSet>
#include <QVariantList>

using platform::ibx::EIBError;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace schema {

namespace {

QString folderOf(DatabaseKind kind) {
    switch (kind) {
    case DatabaseKind::Definition: return QStringLiteral(":/schema/definition");
    case DatabaseKind::Company: return QStringLiteral(":/schema/company");
    case DatabaseKind::FileManagement: return QStringLiteral(":/schema/fileman");
    }
    return {};
}

// Drops the lines of blocks whose condition does not hold.
QString resolveConditions(const QString& script, const Symbols& symbols) {
    static const QRegularExpression ifLine(QStringLiteral("^\\s*--\\s*@if\\s+(!?)(\\w+)\\s*$"));
    static const QRegularExpression elseLine(QStringLiteral("^\\s*--\\s*@else\\s*$"));
    static const QRegularExpression endLine(QStringLiteral("^\\s*--\\s*@endif\\s*$"));
    QStringList out;
    std::vector<std::pair<bool, bool>> stack; // (this block active, enclosing active)
    bool active = true;
    for (const QString& line : script.split('\n')) {
        if (const auto m = ifLine.match(line); m.hasMatch()) {
            const bool holds = symbols.contains(m.captured(2)) != (m.captured(1) == "!");
            stack.emplace_back(holds, active);
            active = active && holds;
            continue;
        }
        if (elseLine.match(line).hasMatch()) {
            if (stack.empty())
                throw EIBError(0, 0, QStringLiteral("@else without @if"));
            stack.back().first = !stack.back().first;
            active = stack.back().second && stack.back().first;
            continue;
        }
        if (endLine.match(line).hasMatch()) {
            if (stack.empty())
                throw EIBError(0, 0, QStringLiteral("@endif without @if"));
            active = stack.back().second;
            stack.pop_back();
            continue;
        }
        if (active)
            out << line;
    }
    if (!stack.empty())
        throw EIBError(0, 0, QStringLiteral("@if without @endif"));
    return out.join('\n');
}

// Runs statements in one transaction of their own, committed at the end, so their DDL is visible
// to what follows; an error names where the statement came from.
void execDdl(TIBDatabase& db, const QStringList& statements,
             const QString& origin = QStringLiteral("conversion objects")) {
    if (statements.isEmpty())
        return;
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q(&db, &t);
    q.ParamCheck = false; // PSQL bodies use ":name" for their own variables
    for (const QString& statement : statements) {
        // A database is built from many statements: each is a point where its window paints and
        // where a headless tool ends on a signal (the unfinished database is thrown away).
        platform::progressPoint();
        q.SetSQL(statement);
        try {
            q.ExecQuery();
            q.Close();
        } catch (const EIBError& e) {
            throw EIBError(e.IBErrorCode(), e.SQLCode(),
                           QStringLiteral("%1: %2\n%3").arg(origin, e.Message(), statement.left(400)));
        }
    }
    try {
        t.Commit();
    } catch (const EIBError& e) {
        throw EIBError(e.IBErrorCode(), e.SQLCode(),
                       QStringLiteral("%1: %2\n%3").arg(origin, e.Message(), statements.last().left(400)));
    }
}

QVariantList firstRow(TIBDatabase& db, const QString& sql, const QStringList& args) {
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q(&db, &t);
    q.SetSQL(sql);
    for (int i = 0; i < args.size(); ++i)
        q.ParamByName(QStringLiteral("P%1").arg(i)).setString(args[i]);
    q.ExecQuery();
    QVariantList row;
    if (!q.Eof())
        for (int i = 0; i < q.FieldCount(); ++i)
            row << q.Fields(i).Value();
    q.Close();
    t.Commit();
    return row;
}

bool tableExists(TIBDatabase& db, const QString& table) {
    return !firstRow(db, QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = :P0"), {table}).isEmpty();
}

bool indexExists(TIBDatabase& db, const QString& index) {
    return !firstRow(db, QStringLiteral("SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = :P0"), {index}).isEmpty();
}

// The SQL type of a column ("" when the table lacks it), as far as key columns need it.
QString columnType(TIBDatabase& db, const QString& table, const QString& column) {
    const QVariantList r = firstRow(
        db,
        QStringLiteral("SELECT F.RDB$FIELD_TYPE, F.RDB$CHARACTER_LENGTH, F.RDB$FIELD_SCALE, F.RDB$FIELD_PRECISION "
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
                       "WHERE RF.RDB$RELATION_NAME = :P0 AND RF.RDB$FIELD_NAME = :P1"),
        {table, column});
    if (r.isEmpty())
        return {};
    const int type = r[0].toInt(), length = r[1].toInt(), scale = r[2].toInt(), precision = r[3].toInt();
    if (scale < 0)
        return QStringLiteral("NUMERIC(%1,%2)").arg(precision).arg(-scale);
    switch (type) {
    case 7: return QStringLiteral("SMALLINT");
    case 8: return QStringLiteral("INTEGER");
    case 16: return QStringLiteral("BIGINT");
    case 14: return QStringLiteral("CHAR(%1)").arg(length);
    case 37: return QStringLiteral("VARCHAR(%1)").arg(length);
    default: break;
    }
    throw EIBError(0, 0, QStringLiteral("conversion objects: key column %1.%2 of an unexpected type").arg(table, column));
}

// The key column type of a table that only the conversion's constraints bring: numbers for
// record numbers, codes as text.
QString newKeyType(const QString& column) {
    static const QStringList numbers = {QStringLiteral("REC"),     QStringLiteral("FID"),       QStringLiteral("CM_REC"),
                                        QStringLiteral("CREC"),    QStringLiteral("FYOSAN_ID"), QStringLiteral("FNO"),
                                        QStringLiteral("FGROUP"),  QStringLiteral("TEKCODE"),   QStringLiteral("CHOUBO_NO"),
                                        QStringLiteral("TAX_CODE")};
    return numbers.contains(column) ? QStringLiteral("INTEGER") : QStringLiteral("VARCHAR(10)");
}

// True when a primary key or unique constraint of the table covers exactly these columns.
bool hasKeyOn(TIBDatabase& db, const QString& table, const QString& columns) {
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q(&db, &t);
    q.SetSQL(QStringLiteral("SELECT TRIM(RC.RDB$INDEX_NAME), TRIM(S.RDB$FIELD_NAME) FROM RDB$RELATION_CONSTRAINTS RC "
                            "JOIN RDB$INDEX_SEGMENTS S ON S.RDB$INDEX_NAME = RC.RDB$INDEX_NAME "
                            "WHERE RC.RDB$RELATION_NAME = :T AND RC.RDB$CONSTRAINT_TYPE IN ('PRIMARY KEY', 'UNIQUE') "
                            "ORDER BY 1, S.RDB$FIELD_POSITION"));
    q.ParamByName(QStringLiteral("T")).setString(table);
    q.ExecQuery();
    QMap<QString, QStringList> keys;
    for (; !q.Eof(); q.Next())
        keys[q.Fields(0).AsString()] << q.Fields(1).AsString();
    q.Close();
    t.Commit();
    for (const QStringList& k : keys)
        if (k.join(QLatin1Char(',')) == columns)
            return true;
    return false;
}

// Brings a company database to an initial database of the conversion: the tables and columns the
// conversion's constraints name (referenced columns as keys, own columns of the referenced
// columns' types), its triggers (their bodies belong to the accounting product and are empty
// here), its indexes and its constraints, each made by the statement the conversion adds it with.
void applyConversionObjects(TIBDatabase& db, bool medical) {
    using namespace convertobjects;
    const Variant variant = medical ? Medical : General;
    const auto keys = foreignKeysOf(variant);
    // Each group of statements runs in one transaction: none of them needs another's metadata
    // committed, and the initial databases are made much faster so.

    QStringList statements;
    QSet<QString> seen;
    for (const ForeignKeyDef* k : keys) {
        const QString table = QString::fromLatin1(k->refTable);
        if (seen.contains(table))
            continue;
        seen.insert(table);
        const QStringList cols = QString::fromLatin1(k->refColumns).split(QLatin1Char(','));
        if (!tableExists(db, table)) {
            QStringList defs;
            for (const QString& c : cols)
                defs << c + QLatin1Char(' ') + newKeyType(c) + QStringLiteral(" NOT NULL");
            statements << QStringLiteral("CREATE TABLE %1 (%2, CONSTRAINT PK_%1 PRIMARY KEY (%3))")
                              .arg(table, defs.join(QStringLiteral(", ")), cols.join(QLatin1Char(',')));
        } else if (!hasKeyOn(db, table, cols.join(QLatin1Char(',')))) {
            statements << QStringLiteral("ALTER TABLE %1 ADD UNIQUE (%2)").arg(table, cols.join(QLatin1Char(',')));
        }
    }
    execDdl(db, statements);

    // The own columns, gathered per table, of the types of the columns they reference.
    QStringList tables;
    QMap<QString, QStringList> missing;
    for (const ForeignKeyDef* k : keys) {
        const QString table = tableOf(*k);
        if (!tables.contains(table))
            tables << table;
        const QStringList cols = QString::fromLatin1(k->columns).split(QLatin1Char(','));
        const QStringList refCols = QString::fromLatin1(k->refColumns).split(QLatin1Char(','));
        QStringList& defs = missing[table];
        for (int i = 0; i < cols.size(); ++i) {
            const bool listed = std::any_of(defs.begin(), defs.end(),
                                            [&](const QString& d) { return d.section(QLatin1Char(' '), 0, 0) == cols[i]; });
            if (!listed && columnType(db, table, cols[i]).isEmpty())
                defs << cols[i] + QLatin1Char(' ') + columnType(db, QString::fromLatin1(k->refTable), refCols[i]);
        }
    }
    statements.clear();
    for (const QString& table : tables) {
        const QStringList& defs = missing[table];
        if (!tableExists(db, table))
            statements << QStringLiteral("CREATE TABLE %1 (%2)").arg(table, defs.join(QStringLiteral(", ")));
        else if (!defs.isEmpty())
            statements << QStringLiteral("ALTER TABLE %1 ADD %2").arg(table, defs.join(QStringLiteral(", ADD ")));
    }
    execDdl(db, statements);

    statements.clear();
    for (const IndexDef& i : kIndexes)
        if (!indexExists(db, QString::fromLatin1(i.name)))
            statements << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                              .arg(i.descending ? QStringLiteral("DESCENDING ") : QString(), QString::fromLatin1(i.name),
                                   QString::fromLatin1(i.table), QString::fromLatin1(i.columns));
    for (const TriggerDef* t : triggersOf(variant)) {
        const QString name = QString::fromLatin1(t->name);
        static const QRegularExpression event(QStringLiteral("_(BEFORE|AFTER)_(INSERT|INSET|UPDATE|DELETE)"));
        const auto m = event.match(name);
        if (!m.hasMatch())
            throw EIBError(0, 0, QStringLiteral("conversion objects: no event in trigger name %1").arg(name));
        const QString op = m.captured(2) == QLatin1String("INSET") ? QStringLiteral("INSERT") : m.captured(2);
        statements << QStringLiteral("CREATE OR ALTER TRIGGER %1 FOR %2 ACTIVE %3 %4 POSITION 0 AS BEGIN END")
                          .arg(name, QString::fromLatin1(t->table), m.captured(1), op);
    }
    execDdl(db, statements);

    statements.clear();
    for (const ForeignKeyDef* k : keys)
        statements << addStatement(*k);
    execDdl(db, statements);
}

} // namespace

QStringList splitStatements(const QString& script, const Symbols& symbols) {
    static const QRegularExpression setTerm(QStringLiteral("^\\s*SET\\s+TERM\\s+(\\S+)\\s+\\S+\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A statement of nothing but comments is no statement.
    static const QRegularExpression onlyComments(QStringLiteral("^(\\s*(--[^\\n]*|/\\*.*?\\*/))*\\s*$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
    const QString text = resolveConditions(script, symbols);
    QStringList statements;
    QString terminator = QStringLiteral(";");
    QString current;
    auto flush = [&] {
        const QString s = current.trimmed();
        if (!s.isEmpty())
            statements << s;
        current.clear();
    };
    // Terminators are looked for outside literals and comments only.
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype lineStart = (i == 0 || text[i - 1] == '\n') ? i : -1;
        // "SET TERM" stands on a line of its own, after comments at most.
        if (lineStart >= 0 && onlyComments.match(current).hasMatch()) {
            qsizetype end = text.indexOf('\n', i);
            if (end < 0)
                end = n;
            // "SET TERM ^ ;" names the new terminator and ends with the current one.
            const QString line = text.mid(i, end - i).trimmed();
            if (const auto m = setTerm.match(line); m.hasMatch()) {
                terminator = m.captured(1);
                current.clear();
                i = end + 1;
                continue;
            }
        }
        if (const qsizetype skipped = platform::ibx::skipLiteralOrComment(text, i); skipped != i) {
            current += text.mid(i, skipped - i);
            i = skipped;
        } else if (text.mid(i, terminator.size()) == terminator) {
            flush();
            i += terminator.size();
        } else {
            current += text[i];
            ++i;
        }
    }
    flush();
    QStringList result;
    for (const QString& s : statements)
        if (!onlyComments.match(s).hasMatch())
            result << s;
    return result;
}

QStringList scriptsFor(DatabaseKind kind) {
    const QDir dir(folderOf(kind));
    QStringList names = dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name);
    for (QString& name : names)
        name = dir.filePath(name);
    return names;
}

void apply(TIBDatabase& db, DatabaseKind kind, const Symbols& symbols) {
    for (const QString& script : scriptsFor(kind)) {
        QFile f(script);
        if (!f.open(QIODevice::ReadOnly))
            throw EIBError(0, 0, QStringLiteral("Cannot read schema script %1").arg(script));
        const QStringList statements = splitStatements(QString::fromUtf8(f.readAll()), symbols);
        for (const QString& statement : statements)
            execDdl(db, {statement}, QFileInfo(script).fileName());
    }
    if (kind == DatabaseKind::Company && symbols.contains(schema::symbols::ConvertInit))
        applyConversionObjects(db, symbols.contains(schema::symbols::Medical));
}

void createDatabase(const QString& databaseName, const QStringList& params, DatabaseKind kind,
                    const Symbols& symbols) {
    TIBDatabase db;
    db.DatabaseName = databaseName;
    // Every statement commits on its own: without forced writes while the schema is applied,
    // hundreds of commits do not each wait for the disk. The finished database gets them back.
    db.Params = params;
    db.Params << QStringLiteral("force_write=0");
    db.CreateDatabase();
    try {
        apply(db, kind, symbols);
        db.Close();
        db.Params = params;
        db.Params << QStringLiteral("force_write=1");
        db.Open();
        db.Close();
    } catch (...) {
        // The file was created here: drop it rather than leave a half-made database.
        try {
            db.DropDatabase();
        } catch (const EIBError&) {
            db.ForceClose();
        }
        throw;
    }
}

} // namespace schema
