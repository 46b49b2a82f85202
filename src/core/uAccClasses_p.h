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
// active and commits it; a failure in a transaction of its own is reported (database errors to
// the central handler with reconnection) and that transaction committed. The failure then passes
// on unless ARethrow is false.
template <class Body>
void runListLoad(TIBSQL& q, const QString& place, const QString& message, Body&& body,
                 bool ARethrow = true) {
    TIBTransaction& t = *q.Transaction();
    bool started = false;
    try {
        started = dmdetail::startIfInactive(t);
        body();
        q.Close();
        dmdetail::commitIfStarted(t, started);
    } catch (const std::exception& e) {
        q.Close();
        if (started) {
            dmdetail::reportError(e, place, message, true);
            dmdetail::commitQuietly(t);
        }
        if (ARethrow) throw;
    }
}

// A single update outside the load pattern: a failure rolls back the transaction the update
// started (so no transaction is left open behind the caller) and passes on.
template <class Body>
void runUpdate(TIBSQL& q, Body&& body) {
    TIBTransaction& t = *q.Transaction();
    const bool started = dmdetail::startIfInactive(t);
    try {
        body();
        q.Close();
        dmdetail::commitIfStarted(t, started);
    } catch (...) {
        q.Close();
        dmdetail::rollbackQuietly(t, started);
        throw;
    }
}

// The small operations that never raise: ABody runs in the statement's transaction (started when
// none is active); a failure ends it quietly with false; a transaction started here is committed
// in every case, with what was written before a failure.
template <class Body>
bool runQuietly(TIBSQL& q, Body&& body) {
    TIBTransaction& t = *q.Transaction();
    bool started = false;
    bool result = false;
    try {
        started = dmdetail::startIfInactive(t);
        body();
        result = true;
    } catch (...) {
        result = false;
    }
    q.Close();
    dmdetail::commitQuietly(t, started);
    return result;
}

} // namespace listdetail
