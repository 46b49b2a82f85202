#pragma once
// Search conditions of the data lists: the operator's stored conditions per list type in
// KENSAKUJYOKEN of the definition database, and the dialog in which the operator edits them.
// The list dialogs keep one instance and use its record operations also while it is hidden.
#include <QString>

#include <memory>

#include "controls/SDI.h"
#include "core/uAccClasses.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;

struct TDataKensakuRec {
    Integer OPCODE = 0;
    Integer ListType = 0; // 0 the local data list, 1 the shared-server list
    Integer JyokenUse = 0;
    Integer DataType = 0;
    Integer CodeType = 0;
    QString DataCode;
    QString DataName;
    Integer Tanto = 0;
    QString DataVer;
    QString DataVer2;      // not stored
    Integer DataVerKbn = 0; // not stored
    QString Seihin;
    Integer SortCol = 0;
    Integer SortType = 0;
    QString DataTypeList; // not stored
    QString TantoList;    // not stored
};
using PDataKensakuRec = TDataKensakuRec*;

class TDataListKensakuBox : public TBSDI {
public:
    explicit TDataListKensakuBox(QWidget* AParent = nullptr);
    ~TDataListKensakuBox() override;

    void SetPrepar(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    Integer ProcType() const { return FProcType; }
    const TDataKensakuRec& DataKensakuRec() const { return FDataKensakuRec; }
    void SetDataKensakuRec(const TDataKensakuRec& AValue) { FDataKensakuRec = AValue; }
    // Kept for the callers' protocol; they do nothing in this dialog.
    void SetDataPath(const QString& AValue) { FDataPath = AValue; }
    QString ListName() const { return FListName; }
    void SetListName(const QString& AValue) { FListName = AValue; }
    bool StatusClear() const { return FStatusClear; }
    void SetStatusClear(bool AValue) { FStatusClear = AValue; }

    void InitRecord(TDataKensakuRec& ARec) const;
    // 1 on success, 0 on failure (reported only when the operation started the transaction).
    Integer SelectRecord(TDataKensakuRec& ARec);
    Integer UpdateRecord(const TDataKensakuRec& ARec);
    Integer UpdateRecordSortField(const TDataKensakuRec& ARec);

    static Integer ConvReadSortCol(Integer ASortCol);
    static Integer ConvWriteSortCol(Integer ASortCol);

    // The data kind list: the item of a kind pair and the pair of an item.
    static Integer KindItemOf(Integer ADataType, Integer ACodeType, bool AOptionBlind);
    static void KindPairOf(Integer AItem, bool AOptionBlind, Integer& ADataType, Integer& ACodeType);

    QLineEdit* txtCode = nullptr;
    QComboBox* cmbDataKbn = nullptr;
    QLineEdit* txtListName = nullptr;
    QComboBox* cmbTanto = nullptr;
    QComboBox* cmbDataVer = nullptr;
    QCheckBox* cboxYukou = nullptr;
    QLabel* HintArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* AEvent) override;

private:
    Integer writeRecord(const TDataKensakuRec& ARec, bool ASortOnly);
    void btnOKClick();

    bool FPrepare = false;
    Integer FProcType = 0;
    QString FDataPath;
    bool FListNameEnable = true;
    QString FListName;
    bool FStatusClearShow = false;
    bool FStatusClear = false;
    std::unique_ptr<TUserList> FUserList;
    std::unique_ptr<TSeihinVersionList> FSeihinList;
    TDataKensakuRec FDataKensakuRec;
};
