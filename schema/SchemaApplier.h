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

// The variant switches the scripts know; no switch builds the current version of each database.
namespace symbols {
// Company database: the medical-corporation variant.
inline const QString Medical = QStringLiteral("MEDICAL");
// Company database of data version 11.0.0 (no cloud line, no read-only flag).
inline const QString DataV11 = QStringLiteral("DATA_V11");
// Company database of data version 6.0.0 (also without the columns that came after it).
inline const QString DataV6 = QStringLiteral("DATA_V6");
// Company database as the initial database of the conversion of old data: with every table,
// trigger, index and foreign key the conversion switches (of the medical lists with MEDICAL),
// the settings and menu tables its finishing step rewrites, "INIT_GENERATOR" and "F_LRTrim".
inline const QString ConvertInit = QStringLiteral("CONVERT_INIT");
// Definition database of version 11.0.1 (data lists with CLOUD, without READ_ONLY).
inline const QString DefV11_0_1 = QStringLiteral("DEF_V11_0_1");
// Definition database of version 11.0.0 (data lists without CLOUD and READ_ONLY).
inline const QString DefV11_0_0 = QStringLiteral("DEF_V11_0_0");
} // namespace symbols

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
