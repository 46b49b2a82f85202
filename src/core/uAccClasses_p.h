#pragma once
// Helpers shared by the master-data lists' source files (not part of their interface).
#include <QString>
#include <QStringList>

#include <exception>

#include "core/DataModule_p.h"

namespace listdetail {

using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

// One filter-form column: the text between double quotes.
inline QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// A name or reading in the filter form: its double quotes become single quotes, so the column
// stays one column.
inline QString filterText(const QString& text) {
    QString t = text;
    return t.replace(QLatin1Char('"'), QLatin1Char('\''));
}

// The filter form of a display line: three quoted columns separated by tabs.
inline QString filterLine(const QString& c1, const QString& c2, const QString& c3) {
    return quoted(c1) + QLatin1Char('\t') + quoted(c2) + QLatin1Char('\t') + quoted(c3);
}

// Every display line followed by CR LF.
inline QString joinedLines(const QStringList& lines) {
    QString out;
    for (const QString& l : lines) out += l + QStringLiteral("\r\n");
    return out;
}

inline void runSql(TIBSQL& q, const QStringList& lines) {
    q.Close();
    q.SetSQL(lines.join(QLatin1Char('\n')));
}

// The load pattern of every list: the load starts the statement's transaction when none is
// active and commits it; a failure in a transaction of its own rolls that transaction back and is
// reported (database errors to the central handler with reconnection). The failure then passes
// on unless ARethrow is false.
template <class Body>
void runListLoad(TIBSQL& q, const QString& place, const QString& message, Body&& body,
                 bool ARethrow = true) {
    bool ownTransaction = false;
    try {
        dmdetail::TransactionScope scope(*q.Transaction());
        ownTransaction = scope.Started();
        body();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        q.Close();
        if (ownTransaction) dmdetail::reportError(e, place, message, true);
        if (ARethrow) throw;
    }
}

// A single update outside the load pattern: a failure rolls back the transaction the update
// started (so no transaction is left open behind the caller) and passes on.
template <class Body>
void runUpdate(TIBSQL& q, Body&& body) {
    try {
        dmdetail::TransactionScope scope(*q.Transaction());
        body();
        q.Close();
        scope.Commit();
    } catch (...) {
        q.Close();
        throw;
    }
}

// The small operations that never raise: ABody runs in the statement's transaction (started when
// none is active) and a transaction started here is committed; a failure ends with false and
// undoes what that transaction wrote, so a half-done operation is never kept.
template <class Body>
bool runQuietly(TIBSQL& q, Body&& body) {
    try {
        dmdetail::TransactionScope scope(*q.Transaction());
        body();
        q.Close();
        scope.Commit();
        return true;
    } catch (...) {
        q.Close();
        return false;
    }
}

} // namespace listdetail
