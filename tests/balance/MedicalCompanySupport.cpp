/*
 * Generates the demo corporation in memory, creates a database with the medical schema and writes
 * the same data into it, so tests can check what the engine reads against the data returned with
 * the folder.
 */
#include "MedicalCompanySupport.h"

#include <QDir>

#include "platform/ibx/ibx.h"
#include "schema/SchemaApplier.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace balancetest {

QStringList medicalParams()
{
    // Creating, filling and altering a database all take these parameters, so user and character
    // set agree.
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
}

MedicalDatabase makeDatabase(const QString& folder, const demodata::MedicalOptions& options)
{
    MedicalDatabase m{demodata::makeMedicalCompanyData(options), folder};
    // The folder has to exist before the database file is created in it.
    QDir().mkpath(folder);
    const QString name = testsupport::databaseName(folder + QStringLiteral("/vmacc2.fdb"));
    schema::createDatabase(name, medicalParams(), schema::DatabaseKind::Company, {schema::symbols::Medical});
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = medicalParams();
    db.Open();
    demodata::writeMedicalCompanyData(db, m.data);
    db.Close();
    return m;
}

const MedicalDatabase& medicalCompany()
{
    // Declared before the company, whose path it supplies; statics are destroyed in reverse order,
    // so it also outlives the company.
    static testsupport::TempDir dir;
    static const MedicalDatabase company = makeDatabase(dir.file(QStringLiteral("medical")), {});
    return company;
}


// Changes stay in the file: altering the shared company would show in later tests that open it, so
// make a separate database for that.
void alterDatabase(const MedicalDatabase& company, const QStringList& statements)
{
    TIBDatabase db;
    db.DatabaseName = testsupport::databaseName(company.folder + QStringLiteral("/vmacc2.fdb"));
    db.Params = medicalParams();
    db.Open();
    execEach(db, statements);
    db.Close();
}

} // namespace balancetest
