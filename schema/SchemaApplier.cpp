#include "SchemaApplier.h"

#include "platform/ibx/ibx.h"
#include "platform/ibx/sqlparams.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
        for (const QString& statement : statements) {
            TIBTransaction t(&db);
            t.StartTransaction();
            TIBSQL q(&db, &t);
            q.ParamCheck = false; // PSQL bodies use ":name" for their own variables
            q.SetSQL(statement);
            try {
                q.ExecQuery();
                q.Close();
                t.Commit();
            } catch (const EIBError& e) {
                throw EIBError(e.IBErrorCode(), e.SQLCode(),
                               QStringLiteral("%1: %2\n%3").arg(QFileInfo(script).fileName(), e.Message(),
                                                                 statement.left(400)));
            }
        }
    }
}

void createDatabase(const QString& databaseName, const QStringList& params, DatabaseKind kind,
                    const Symbols& symbols) {
    TIBDatabase db;
    db.DatabaseName = databaseName;
    db.Params = params;
    db.CreateDatabase();
    try {
        apply(db, kind, symbols);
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
