#pragma once
// The medical demo corporation on the embedded engine: its company database made from the schema
// scripts with the medical variant and filled with the demo data, and a fixture that opens it as the
// shell opens a data set.
#include <QString>
#include <QStringList>

#include <memory>

#include "BalanceTestSupport.h"
#include "TestSupport.h"
#include "balance/uAccQmSisanhyou.h"
#include "balance/uAccSikinguriCmp.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccServices.h"
#include "demodata/MedicalCompanyData.h"

namespace balancetest {

QStringList medicalParams();

struct MedicalDatabase {
    demodata::MedicalCompanyData data;
    QString folder; // holds vmacc2.fdb
};

// A medical company database in the folder, with the demo data of the options.
MedicalDatabase makeDatabase(const QString& folder, const demodata::MedicalOptions& options);
// Made once per test binary; its folder goes with the binary.
const MedicalDatabase& medicalCompany();
// Runs the statements on the database, each committed on its own.
void alterDatabase(const MedicalDatabase& company, const QStringList& statements);

class MedicalCompanyTest : public EngineStateTest {
protected:
    void SetUp() override
    {
        EngineStateTest::SetUp();
        savedStatementTables_ = StatementTablesHook();
        // As the program's start-up does.
        InstallStatementTablesHook();
        SysDef.ROOT = logs_.path();
        SysDef.LOG = logs_.path();
        SysDef.TEMP = logs_.path();
        SysDef.IBUSER = testsupport::userName();
        SysDef.PASWORD = testsupport::password();
        messages_ = std::make_unique<MessageRecorder>();
        dm_ = std::make_unique<TDM>();
    }
    void TearDown() override
    {
        dm_.reset();
        messages_.reset();
        SetStatementTablesHook(savedStatementTables_);
        SikinguriItems.clear();
        EngineStateTest::TearDown();
    }
    // Connected as the shell connects a data set, AccInf as the data-kind reader leaves it.
    void open(const MedicalDatabase& company)
    {
        ASSERT_TRUE(dm_->fnAccDatConnected(QStringLiteral("127.0.0.1"), company.folder, false));
        ASSERT_TRUE(dm_->fnGetAccInfo());
        ASSERT_EQ(AccInf.ZaimuDataType, mqztTessivo);
    }
    void loadSettlement(Rows& R)
    {
        // As the export's data node asks: facility selector 16 for medical data.
        LoadKessanTrialBalance(R.rows, R.max(), R.keys, R.max(), 1, 0, 16, 0);
    }
    // The row of an account code; fails the test when there is none.
    static Integer rowOf(Rows& R, const QString& kcode)
    {
        const Integer r = FindQmAccountRow(R.rows, R.max(), kcode);
        EXPECT_NE(r, 0) << kcode.toStdString();
        return r;
    }

    testsupport::TempDir logs_;
    std::unique_ptr<MessageRecorder> messages_;
    std::unique_ptr<TDM> dm_;
    TStatementTablesFunc savedStatementTables_;
};

} // namespace balancetest
