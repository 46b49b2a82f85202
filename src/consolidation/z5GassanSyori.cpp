#include "consolidation/z5GassanSyori.h"

#include "core/DataModule.h"
#include "core/uAccFunction2.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

TGassanDataCtl::TGassanDataCtl(QObject* AOwner)
    : FOwner(AOwner),
      FIBSQL_DEF1(std::make_unique<TIBSQL>(&DM->IBDatabaseDEF, &DM->IBTransactionDEF)),
      FIBSQL1(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FIBSQL2(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FIBSQL3(std::make_unique<TIBSQL>(&DM->IBDatabaseDAT, &DM->IBTransactionDAT)),
      FBunsanIBDatabase(std::make_unique<TIBDatabase>()),
      FDataList(std::make_unique<TDataSentakuListCtl>()),
      FDataInfomation(std::make_unique<TDataInfomation>()) {
    FBunsanIBDatabase->SQLDialect = 3;
    FBunsanIBTransaction = std::make_unique<TIBTransaction>(FBunsanIBDatabase.get());
    FBunsanIBDatabase->DefaultTransaction = FBunsanIBTransaction.get();
    FBunsanIBSQL1 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FBunsanIBSQL2 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FBunsanIBSQL3 = std::make_unique<TIBSQL>(FBunsanIBDatabase.get(), FBunsanIBTransaction.get());
    FDataList->SetAppType(AppType);
    FDataInfomation->SetAppType(AppType);
}

TGassanDataCtl::~TGassanDataCtl() {
    // Statements before their transaction, the transaction before its database.
    FBunsanIBSQL3.reset();
    FBunsanIBSQL2.reset();
    FBunsanIBSQL1.reset();
    if (FBunsanIBDatabase->Connected()) FBunsanIBDatabase->ForceClose();
    FBunsanIBTransaction.reset();
    FBunsanIBDatabase.reset();
}

void TGassanDataCtl::SetPrepare(bool AValue) {
    FPrepare = AValue;
    if (FPrepare) ReadGassanInfo(FGassanData);
}

void TGassanDataCtl::SetParentAccDataPath(const QString& AValue) {
    if (AValue == FParentAccDataPath) return;
    FParentAccDataPath = fnExcludeBackslash(AValue);
    FPrepare = false;
}

void TGassanDataCtl::SetParentDataRec(Integer AValue) {
    if (AValue == FParentDataRec) return;
    FParentDataRec = AValue;
    FPrepare = false;
}

void TGassanDataCtl::SetTransaction(TIBTransaction* AIBTransaction) {
    FIBSQL1->SetTransaction(AIBTransaction);
    FIBSQL2->SetTransaction(AIBTransaction);
    FIBSQL3->SetTransaction(AIBTransaction);
}

bool TGassanDataCtl::GetChildDataList(const QString&, QList<TDataListRec>& AChildData) {
    AChildData.clear();
    return false;
}
void TGassanDataCtl::SetGassanDataKbn(Integer, Integer) {}
void TGassanDataCtl::AccDataSyokika() {}
bool TGassanDataCtl::AddChildData(const QString&) { return false; }
bool TGassanDataCtl::DeleteChildData(const QString&) { return false; }
bool TGassanDataCtl::ChildDataSaisakusei() { return false; }
bool TGassanDataCtl::ChildDataZenSakujyo() { return false; }
void TGassanDataCtl::ReadGassanInfo(TGassanDataRec&) {}
Integer TGassanDataCtl::IndexOfChildData(const QString&) const { return -1; }
Integer TGassanDataCtl::GetNextChildRowNo(Integer AStep) const { return AStep; }
void TGassanDataCtl::GetNextChildFolder(const QString&, Integer, QString& AName) const { AName.clear(); }
