#pragma once
// A data module connected to a fresh definition database and a fresh company database. Building
// the two databases from the schema takes seconds, so the test binary builds them once and every
// test works on its own copies of the files.
#include <QFile>

#include <memory>

#include "DataModuleFixture.h"

namespace dmtest {

class CompanyFixture : public DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        const testsupport::TempDir& t = templates();
        ASSERT_TRUE(QFile::copy(t.file(QStringLiteral("vmaccdef2.fdb")),
                                SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb")));
        dataDir = folder(QStringLiteral("DATA/0001"));
        ASSERT_TRUE(QFile::copy(t.file(QStringLiteral("vmacc2.fdb")), dataDir + QStringLiteral("/vmacc2.fdb")));
        ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
        ASSERT_TRUE(dm->fnAccDatConnected(QString(), dataDir, false));
    }

    // One statement per call, each in its own transaction.
    void dat(std::initializer_list<const char*> statements) {
        for (const char* s : statements) execDat(QString::fromUtf8(s));
    }
    void def(std::initializer_list<const char*> statements) {
        for (const char* s : statements) execDef(QString::fromUtf8(s));
    }

    QString dataDir;

private:
    // Made on first use, removed when the binary ends.
    static const testsupport::TempDir& templates() {
        static const std::unique_ptr<testsupport::TempDir> dir = [] {
            auto d = std::make_unique<testsupport::TempDir>();
            create(d->file(QStringLiteral("vmaccdef2.fdb")), schema::DatabaseKind::Definition);
            create(d->file(QStringLiteral("vmacc2.fdb")), schema::DatabaseKind::Company);
            return d;
        }();
        return *dir;
    }
};

} // namespace dmtest
