#pragma once
// Statement helpers shared by the consolidation run's topic files.
#include <QString>
#include <QStringList>

#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

namespace gassandetail {

// Closes what the statement had open and gives it the lines of a new text.
inline void SetLines(platform::ibx::TIBSQL& AQuery, const QStringList& ALines) {
    AQuery.Close();
    AQuery.SetSQL(ALines.join(QLatin1Char('\n')));
}

// Runs a statement whose single row has the column RECCNT.
inline Integer RecCount(platform::ibx::TIBSQL& AQuery) {
    AQuery.ExecQuery();
    const Integer count = AQuery.Eof() ? 0 : AQuery.FieldByName(QStringLiteral("RECCNT")).AsInteger();
    AQuery.Close();
    return count;
}

// Runs a statement that returns no rows.
inline void Exec(platform::ibx::TIBSQL& AQuery) {
    AQuery.ExecQuery();
    AQuery.Close();
}

} // namespace gassandetail
