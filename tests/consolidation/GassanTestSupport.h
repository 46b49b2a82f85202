#pragma once
// Child data sets for the consolidation run: a company database file in a child folder, filled
// through a connection of its own that is closed again before the run opens it.
#include <QDir>
#include <QFile>

#include <functional>

#include "JournalTestSupport.h"

namespace gassantest {

// One statement on a transaction of its own.
inline void ExecOn(platform::ibx::TIBDatabase& ADb, const QString& ASql,
                   const std::function<void(platform::ibx::TIBSQL&)>& ABind = {}) {
    platform::ibx::TIBTransaction t(&ADb);
    t.StartTransaction();
    platform::ibx::TIBSQL q(&ADb, &t);
    q.SetSQL(ASql);
    if (ABind) ABind(q);
    q.ExecQuery();
    q.Close();
    t.Commit();
}

// The company database file of the child folder AFolder, made from the template and seeded.
inline void MakeChildDatabase(const QString& AFolder, const std::function<void(platform::ibx::TIBDatabase&)>& ASeed) {
    const QString file = QDir(AFolder).filePath(QStringLiteral("vmacc2.fdb"));
    ASSERT_TRUE(QFile::copy(journaltest::companyTemplate(), file));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    platform::ibx::TIBDatabase db;
    db.DatabaseName = file;
    db.Params = journaltest::credentials();
    db.Open();
    ASeed(db);
    db.Close();
}

} // namespace gassantest
