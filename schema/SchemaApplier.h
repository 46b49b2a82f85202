#pragma once
// Creates the accounting product's databases from the scripts in this folder.
//
// Scripts are applied in file-name order per database kind. Statements end with ";" (or with the
// terminator set by "SET TERM", as isql does, for procedure bodies). Lines between
// "-- @if SYMBOL" (or "-- @if !SYMBOL") and "-- @endif", with an optional "-- @else", are kept only
// when the caller defines the symbol; so one set of scripts builds every variant (for example
// "MEDICAL" for the medical-corporation company database, "V12" for a data version's columns).
#include <QSet>
#include <QString>
#include <QStringList>

namespace platform::ibx {
class TIBDatabase;
}

namespace schema {

enum class DatabaseKind { Definition, Company, FileManagement };

using Symbols = QSet<QString>;

// The statements of one script text, conditional blocks resolved, "SET TERM" lines consumed.
QStringList splitStatements(const QString& script, const Symbols& symbols = {});

// The script names (resource paths) for a kind, in the order they are applied.
QStringList scriptsFor(DatabaseKind kind);

// Runs every script of the kind on a connected database, each statement in its own transaction
// so DDL is visible to the next one. Throws platform::ibx::EIBError naming the script and statement.
void apply(platform::ibx::TIBDatabase& db, DatabaseKind kind, const Symbols& symbols = {});

// Creates the database file (a local path or "host/port:path") and applies the kind's scripts.
// A failure removes nothing it did not create and leaves no half-made database behind.
void createDatabase(const QString& databaseName, const QStringList& params, DatabaseKind kind,
                    const Symbols& symbols = {});

} // namespace schema
