// Stand-ins for the row operations of the shared-data work, until that work is merged.
#include "datamgmt/z5DataSentaku.h"

#include <QTableWidget>

#include "core/DataModule.h"

Integer TDataSentakuBox::cloudCall(const std::function<Integer(ICloudShareService&)>&) { return 9; }

// The list updates a local copy, so the caller's const record stays as it was.
void TDataSentakuBox::DataListRecUpdate(const TDataListRec& AData) {
    TDataListRec copy = AData;
    FDataSentakuList->UpdateDataListRecord(copy, 0, true);
}
void TDataSentakuBox::ChildDataListCopy(Integer) {}
void TDataSentakuBox::ChildDataRemove(Integer ARow, Integer) {
    const Integer i = GetRowDataListRecIndex(ARow);
    if (i < 0) return;
    // The stored child records go first, while ChildData still names them; after the clear nothing
    // would be left to delete by.
    for (const TDataListRec& c : std::as_const(FDataList[i].ChildData)) FDataSentakuList->DeleteDataListChildRecord(c, true);
    FDataList[i].ChildData.clear();
    // Kept in step with the emptied ChildData.
    FDataList[i].ChildDataCnt = 0;
}
void TDataSentakuBox::GassanSettingsUpdate(Integer) {}
void TDataSentakuBox::SetKyoyuLockStatus(Integer, TDataSentakuRec&) {}
void TDataSentakuBox::SetDataLockUser(Integer ARow, Integer ALock, Integer AOpCode) {
    TDataListRec* d = GetRowDataListRec(ARow);
    if (!d) return;
    // DataLock holds an operator code, with 0 for unlocked: ALock 1 with AOpCode 7 stores 7, ALock
    // 1 with AOpCode 0 stores SysDef.OPCODE2, and ALock 0 stores 0 whatever the code.
    d->DataLock = ALock == 0 ? 0 : (AOpCode == 0 ? SysDef.OPCODE2 : AOpCode);
    DataListRecUpdate(*d);
}
bool TDataSentakuBox::CloudShareKyoyuSync() { return true; }
void TDataSentakuBox::DataListRelocate(Integer ATop, const TDataListRec& R) { relistFocusing(R, ATop); }
void TDataSentakuBox::SwitchConnectionSettings(const QString&) {}
Integer TDataSentakuBox::KyoyuDataUpLoad(Integer) { return 0; }
