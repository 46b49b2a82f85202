/*
 * Gives each test its own TDM over throwaway folders and databases, without touching the state of
 * the tests around it. The globals are copied when the fixture is constructed, SetUp then fills
 * SysDef before it builds the module, and TearDown destroys the module while the folders still
 * exist. SetUp creates folders but no database, so a test calls makeDefinition or makeCompany
 * before it uses one. The value and exec helpers run over the module's own connections, each in a
 * transaction of its own.
 */
#pragma once
// A data module on fresh definition and company databases, with the process-wide records reset
// and restored, a message recorder and a private settings root.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QVariant>

#include <memory>

#include "CoreTestServices.h"
#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccFunction.h"
#include "schema/SchemaApplier.h"

namespace dmtest {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

inline QStringList credentials() {
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(), QStringLiteral("lc_ctype=UTF8")};
}

// Keeps the globals the data module reads and writes, and puts them back.
struct SavedGlobals {
    // The initializers take the copies at construction, so the object must exist before SetUp
    // changes anything. DbPort, GengoArray and pub_fnDataKensyou are not reset there, only put
    // back.
    TSystemDef sysDef = SysDef;
    TACCINF accInf = AccInf;
    TMqAppType appType = AppType;
    Byte productKind = ProductKind;
    Byte oemEdition = OemEdition;
    Integer dbPort = DbPort;
    TGengoArray gengo = GengoArray;
    TDataKensyouFunc kensyou = pub_fnDataKensyou;
    ~SavedGlobals() {
        SysDef = sysDef;
        AccInf = accInf;
        AppType = appType;
        ProductKind = productKind;
        OemEdition = oemEdition;
        DbPort = dbPort;
        GengoArray = gengo;
        pub_fnDataKensyou = kensyou;
    }
};

class DataModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        SysDef = TSystemDef{};
        AccInf = TACCINF{};
        AppType = mqatSA;
        ProductKind = 0;
        OemEdition = 0;
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        SysDef.LOG = folder(QStringLiteral("log"));
        SysDef.TEMP = folder(QStringLiteral("temp"));
        SysDef.IBPATHDEF = folder(QStringLiteral("def"));
        SysDef.GROUPID = 1;
        SysDef.OPCODE = 10010;
        dm = std::make_unique<TDM>();
        // The constructor is expected to register the module in the global DM.
        ASSERT_EQ(DM, dm.get());
    }
    void TearDown() override { dm.reset(); }

    QString folder(const QString& name) {
        const QString path = tmp.file(name);
        QDir().mkpath(path);
        return path;
    }

    // A database file of the kind at a local path, addressed as the test target says.
    static void create(const QString& localPath, schema::DatabaseKind kind) {
        schema::createDatabase(testsupport::databaseName(localPath), credentials(), kind);
    }

    void makeDefinition() { create(SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb"), schema::DatabaseKind::Definition); }
    QString makeCompany(const QString& name) {
        const QString dir = folder(name);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        return dir;
    }

    // Returns the first column of the first row, or an invalid QVariant when there is no row. The
    // value is taken before the query closes. Being a separate transaction, it does not see
    // uncommitted work of another one.
    static QVariant scalar(TIBDatabase& db, const QString& sql) {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(sql);
        q.ExecQuery();
        const QVariant v = q.Eof() ? QVariant() : q.Fields(0).Value();
        q.Close();
        t.Commit();
        return v;
    }
    static void exec(TIBDatabase& db, const QString& sql) {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        // Keeps a colon inside the SQL text from being read as a parameter marker.
        q.ParamCheck = false;
        q.SetSQL(sql);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }
    // DDL on an object the module has used: the module's connection lets go of it first.
    static void execAlone(TIBDatabase& db, const QString& sql) {
        // An object still in use by another connection can refuse DDL, so the change runs on a
        // second connection with the same name and parameters.
        db.Close();
        TIBDatabase own;
        own.DatabaseName = db.DatabaseName;
        own.Params = db.Params;
        own.Open();
        exec(own, sql);
        own.Close();
        db.Open();
    }
    QVariant defValue(const QString& sql) { return scalar(dm->IBDatabaseDEF, sql); }
    QVariant datValue(const QString& sql) { return scalar(dm->IBDatabaseDAT, sql); }
    void execDef(const QString& sql) { exec(dm->IBDatabaseDEF, sql); }
    void execDat(const QString& sql) { exec(dm->IBDatabaseDAT, sql); }

    // Members are destroyed in reverse order, so saved comes first in order to restore the globals
    // last, after the module, the folders and the services are gone.
    SavedGlobals saved;
    coretest::ScopedSettingsRoot settingsRoot;
    coretest::MessageRecorder messages;
    testsupport::TempDir tmp;
    std::unique_ptr<TDM> dm;
};

} // namespace dmtest
