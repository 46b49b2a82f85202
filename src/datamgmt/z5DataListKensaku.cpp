/*
 * Keeps one operator's search conditions for a data list in a record, edits that record in a
 * dialog and mirrors it in a KENSAKUJYOKEN row keyed by OPCODE and LISTTYPE. SelectRecord fills a
 * caller's record from the row. SetDataKensakuRec hands such a record to the dialog, SetPrepar
 * copies it into the controls, and OK copies the controls back for the caller to fetch with
 * DataKensakuRec. OK stores nothing in the database; that takes UpdateRecord or
 * UpdateRecordSortField. The list type comes from SetProcType, which therefore has to be called
 * before SelectRecord.
 */
#include "datamgmt/z5DataListKensaku.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/z5AppInfo.h"

using platform::ibx::TIBSQL;

namespace {

// Stored SORTCOL codes 0..6 and the list columns they stand for.
constexpr Integer kSortColumns[] = {11, 14, 15, 16, 17, 18, 12};

// One row of the data kind list. The kind is the pair of dataType and codeType, since dataType 2
// alone covers four rows with code types 1 to 4.
struct KindItem {
    const char* text;
    Integer dataType;
    Integer codeType;
    bool medical;
};
// The order is part of the contract: KindItemOf returns these positions as fixed numbers, so a row
// inserted or moved here needs the same change there. Row 0 must stay the "no selection" entry
// with the pair 0, 0.
const KindItem kKinds[] = {
    {"選択なし", 0, 0, false},     {"法人", 1, 1, false},          {"個人(一般)", 2, 1, false},
    {"個人(不動産)", 2, 2, false}, {"医療法人", 3, 1, true},       {"個人(クリニック)", 2, 3, true},
    {"個人(農業)", 2, 4, false},
};

// Gives the rows in table order, so an index into the result is also the row in cmbDataKbn. With
// optionBlind the two medical rows drop out and five of seven remain. The pointers refer to the
// static table and stay valid.
QList<const KindItem*> visibleKinds(bool optionBlind) {
    QList<const KindItem*> out;
    for (const KindItem& k : kKinds)
        if (!(optionBlind && k.medical)) out << &k;
    return out;
}

// Shared by the INSERT and both UPDATE statements, so a new column has to be added here and in
// their SQL together. sortCol is the stored code, not r.SortCol, which holds a list column.
void bindRecord(TIBSQL& q, const TDataKensakuRec& r, bool sortOnly, Integer sortCol) {
    q.ParamByName(QStringLiteral("OPCODE")).setInteger(r.OPCODE);
    q.ParamByName(QStringLiteral("LISTTYPE")).setInteger(r.ListType);
    q.ParamByName(QStringLiteral("SORTCOL")).setInteger(sortCol);
    q.ParamByName(QStringLiteral("SORTTYPE")).setInteger(r.SortType);
    // The sort-only UPDATE names just the four parameters bound above; the others do not exist in
    // its text.
    if (sortOnly) return;
    q.ParamByName(QStringLiteral("JYOKENUSE")).setInteger(r.JyokenUse);
    q.ParamByName(QStringLiteral("DATATYPE")).setInteger(r.DataType);
    q.ParamByName(QStringLiteral("CODETYPE")).setInteger(r.CodeType);
    q.ParamByName(QStringLiteral("DATACODE")).setString(r.DataCode);
    q.ParamByName(QStringLiteral("DATANAME")).setString(r.DataName);
    q.ParamByName(QStringLiteral("TANTO")).setInteger(r.Tanto);
    q.ParamByName(QStringLiteral("DATAVER")).setString(r.DataVer);
    q.ParamByName(QStringLiteral("SEIHINNAME")).setString(r.Seihin);
}

} // namespace

TDataListKensakuBox::TDataListKensakuBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("DataListKensakuBox"));
    setWindowTitle(QStringLiteral("検索条件の設定"));
    resize(430, 330);
    auto* group = new QGroupBox(this);
    group->setGeometry(12, 8, 406, 176);
    const char* labels[] = {"コード:", "データ区分:", "データリスト名:", "担当者:", "データバージョン:"};
    for (int i = 0; i < 5; ++i) {
        auto* l = new QLabel(QString::fromUtf8(labels[i]), group);
        l->setGeometry(12, 16 + i * 30, 120, 22);
    }
    txtCode = new QLineEdit(group);
    txtCode->setObjectName(QStringLiteral("txtCode"));
    txtCode->setGeometry(136, 16, 100, 22);
    txtCode->setMaxLength(8);
    // Codes are typed directly, without input method composition.
    txtCode->setAttribute(Qt::WA_InputMethodEnabled, false);
    cmbDataKbn = new QComboBox(group);
    cmbDataKbn->setGeometry(136, 46, 180, 22);
    txtListName = new QLineEdit(group);
    txtListName->setGeometry(136, 76, 256, 22);
    txtListName->setMaxLength(40);
    cmbTanto = new QComboBox(group);
    cmbTanto->setGeometry(136, 106, 256, 22);
    cmbDataVer = new QComboBox(group);
    cmbDataVer->setGeometry(136, 136, 256, 22);
    for (QComboBox* c : {cmbDataKbn, cmbTanto, cmbDataVer}) c->setMaxVisibleItems(10);
    cboxYukou = new QCheckBox(QStringLiteral("この検索条件を毎回有効にする"), this);
    cboxYukou->setGeometry(20, 190, 300, 22);
    HintArea = new QLabel(this);
    HintArea->setGeometry(12, 218, 406, 60);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(228, 290, 90, 28);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    btnCancel->setGeometry(328, 290, 90, 28);
    for (QPushButton* b : {btnOK, btnCancel}) b->setAutoDefault(false);
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    // The rows are fixed here, but SetPrepar and btnOKClick read OptionBlind again to translate
    // them. The option must not change during the life of the dialog, or rows and kind pairs would
    // no longer match.
    for (const KindItem* k : visibleKinds(AppInfo.OptionBlind == 1)) cmbDataKbn->addItem(QString::fromUtf8(k->text));
    if (DM && DM->IBDatabaseDEF.Connected()) {
        FUserList = std::make_unique<TUserList>();
        FUserList->SetGroupID(SysDef.GROUPID);
        FUserList->SetTopItem(QStringLiteral("選択なし"));
        try {
            FUserList->Execute();
        } catch (const std::exception&) {
            // An operator list that cannot be read leaves only the top item.
        }
        // Row i of the box is item i of FUserList. SetPrepar and btnOKClick rely on that equality,
        // so the box must not be sorted or filtered.
        for (Integer i = 0; i < FUserList->ItemCount(); ++i) cmbTanto->addItem(FUserList->Item(i));
    }
    // Covers both a closed database, where FUserList stays null, and a list that came back empty.
    // Row 0 thus exists in every case and stands for no operator.
    if (cmbTanto->count() == 0) cmbTanto->addItem(QStringLiteral("選択なし"));
    FSeihinList = std::make_unique<TSeihinVersionList>();
    FSeihinList->setTopItem(QStringLiteral("選択なし"));
    FSeihinList->Execute(mqstDesc);
    for (Integer i = 0; i < FSeihinList->ItemCount(); ++i) cmbDataVer->addItem(FSeihinList->Item(i));
    InitFlg = true;
}

TDataListKensakuBox::~TDataListKensakuBox() = default;

// Resets everything to defaults except the row key, which is the current operator and the list
// type set by SetProcType.
void TDataListKensakuBox::InitRecord(TDataKensakuRec& ARec) const {
    ARec = TDataKensakuRec{};
    ARec.OPCODE = SysDef.OPCODE;
    ARec.ListType = FProcType;
}

// Turns a stored code into a list column, for example 3 into 16. A code outside 0 to 6 gives 0,
// which is not one of the columns in the table.
Integer TDataListKensakuBox::ConvReadSortCol(Integer ASortCol) {
    return ASortCol >= 0 && ASortCol <= 6 ? kSortColumns[ASortCol] : 0;
}

// Reverse of ConvReadSortCol, for example column 12 gives code 6. The search can start at 1
// because column 11 has code 0, which is also the result for an unknown column.
Integer TDataListKensakuBox::ConvWriteSortCol(Integer ASortCol) {
    for (int i = 1; i <= 6; ++i)
        if (kSortColumns[i] == ASortCol) return i;
    return 0;
}

// Finds the combo box row for a stored kind pair. For dataType 1 and 3 the code type is ignored,
// and an unknown pair falls back to row 0.
Integer TDataListKensakuBox::KindItemOf(Integer ADataType, Integer ACodeType, bool AOptionBlind) {
    // Items by their place in the full list; the farming kind moves up when the two medical
    // kinds are left out.
    if (ADataType == 1) return 1;
    if (ADataType == 3) return 4;
    if (ADataType != 2) return 0;
    switch (ACodeType) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 5;
    // The pair 2, 4 is row 6 of the full list; without rows 4 and 5 it becomes row 4.
    case 4: return AOptionBlind ? 4 : 6;
    default: return 0;
    }
}

// Looks the row up in the filtered list, so row 4 with AOptionBlind gives 2, 4 and without it 3,
// 1. Row 0, a box without selection (-1) and a row past the end all give 0, 0.
void TDataListKensakuBox::KindPairOf(Integer AItem, bool AOptionBlind, Integer& ADataType, Integer& ACodeType) {
    const QList<const KindItem*> kinds = visibleKinds(AOptionBlind);
    ADataType = ACodeType = 0;
    if (AItem > 0 && AItem < kinds.size()) {
        ADataType = kinds[AItem]->dataType;
        ACodeType = kinds[AItem]->codeType;
    }
}

// Reads the row of the current operator and list type, and inserts one with defaults if there is
// none. DM must exist, as it is used without a test. The scope is declared outside the try block
// so that the handler can still roll back, while the query is already destroyed by then.
Integer TDataListKensakuBox::SelectRecord(TDataKensakuRec& ARec) {
    using namespace dmdetail;
    InitRecord(ARec);
    TIBTransaction& t = DM->IBTransactionDEF;
    platform::ibx::TransactionScope scope(t);
    try {
        TIBSQL q(&DM->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN\n"
                                "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(ARec.OPCODE);
        q.ParamByName(QStringLiteral("LISTTYPE")).setInteger(ARec.ListType);
        bool found = false;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            found = true;
            ARec.JyokenUse = q.FieldByName(QStringLiteral("JYOKENUSE")).AsInteger();
            ARec.DataType = q.FieldByName(QStringLiteral("DATATYPE")).AsInteger();
            ARec.CodeType = q.FieldByName(QStringLiteral("CODETYPE")).AsInteger();
            ARec.DataCode = q.FieldByName(QStringLiteral("DATACODE")).AsString();
            ARec.DataName = q.FieldByName(QStringLiteral("DATANAME")).AsString();
            ARec.Tanto = q.FieldByName(QStringLiteral("TANTO")).AsInteger();
            ARec.DataVer = q.FieldByName(QStringLiteral("DATAVER")).AsString();
            ARec.Seihin = q.FieldByName(QStringLiteral("SEIHINNAME")).AsString();
            ARec.SortCol = ConvReadSortCol(q.FieldByName(QStringLiteral("SORTCOL")).AsInteger());
            ARec.SortType = q.FieldByName(QStringLiteral("SORTTYPE")).AsInteger();
        }
        q.Close();
        // The row has to be created here because writeRecord only updates: an UPDATE that matches
        // no row raises no error, and the conditions would be lost although it returns 1.
        if (!found) {
            q.SetSQL(QStringLiteral("INSERT INTO KENSAKUJYOKEN(OPCODE,LISTTYPE,JYOKENUSE,DATATYPE,CODETYPE,DATACODE,DATANAME,TANTO,DATAVER,SEIHINNAME,SORTCOL,SORTTYPE)\n"
                                    "VALUES(:OPCODE,:LISTTYPE,:JYOKENUSE,:DATATYPE,:CODETYPE,:DATACODE,:DATANAME,:TANTO,:DATAVER,:SEIHINNAME,:SORTCOL,:SORTTYPE)"));
            // SortCol needs no conversion here: InitRecord left it at 0, and 0 is a valid stored
            // code.
            bindRecord(q, ARec, false, ARec.SortCol);
            q.ExecQuery();
            q.Close();
        }
        scope.Commit();
        return 1;
    } catch (const std::exception& e) {
        // If the transaction was already running, its owner decides about the rollback, and the
        // failure shows only in the return value.
        if (scope.Started()) {
            reportError(e, QStringLiteral("TDataListKensakuBox.SelectRecord"),
                        QStringLiteral("検索条件レコードの参照に失敗しました。"), true);
            scope.Rollback();
        }
        // The error may have struck after some fields were read, so the caller gets clean defaults
        // instead of a mixture.
        InitRecord(ARec);
        return 0;
    }
}

// Common body of both updates. With ASortOnly just the sort column and direction change, so a
// caller can save a new sort order without storing the search conditions in its record. The key
// comes from ARec, which should therefore stem from InitRecord or SelectRecord.
Integer TDataListKensakuBox::writeRecord(const TDataKensakuRec& ARec, bool ASortOnly) {
    using namespace dmdetail;
    // A definition database already closed (the program's end) has nothing to keep the conditions in.
    if (!DM || !DM->IBDatabaseDEF.Connected()) return 0;
    TIBTransaction& t = DM->IBTransactionDEF;
    platform::ibx::TransactionScope scope(t);
    try {
        TIBSQL q(&DM->IBDatabaseDEF, &t);
        q.SetSQL(ASortOnly
                     ? QStringLiteral("UPDATE KENSAKUJYOKEN\nSET SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE\n"
                                      "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)")
                     : QStringLiteral("UPDATE KENSAKUJYOKEN\n"
                                      "SET JYOKENUSE=:JYOKENUSE,DATATYPE=:DATATYPE,CODETYPE=:CODETYPE,DATACODE=:DATACODE,DATANAME=:DATANAME,TANTO=:TANTO,\n"
                                      "DATAVER=:DATAVER,SEIHINNAME=:SEIHINNAME,SORTCOL=:SORTCOL,SORTTYPE=:SORTTYPE\n"
                                      "WHERE (OPCODE=:OPCODE)AND(LISTTYPE=:LISTTYPE)"));
        bindRecord(q, ARec, ASortOnly, ConvWriteSortCol(ARec.SortCol));
        q.ExecQuery();
        q.Close();
        scope.Commit();
        return 1;
    } catch (const std::exception& e) {
        if (scope.Started()) {
            reportError(e, ASortOnly ? QStringLiteral("TDataListKensakuBox.UpdateRecordSortField")
                                     : QStringLiteral("TDataListKensakuBox.UpdateRecord"),
                        QStringLiteral("検索条件レコードの更新に失敗しました。"), true);
            scope.Rollback();
        }
        return 0;
    }
}

Integer TDataListKensakuBox::UpdateRecord(const TDataKensakuRec& ARec) { return writeRecord(ARec, false); }
Integer TDataListKensakuBox::UpdateRecordSortField(const TDataKensakuRec& ARec) { return writeRecord(ARec, true); }

// Loads the controls from FDataKensakuRec, so SetDataKensakuRec has to come first. Calling it
// again before each showing also discards edits left from a cancelled one.
void TDataListKensakuBox::SetPrepar(bool AValue) {
    FPrepare = AValue;
    SetControlHint(cmbDataKbn, QStringLiteral("選択した区分に該当するデータを抽出して表示します。|選択した区分に該当するデータを抽出して表示します。"));
    SetControlHint(txtCode, QStringLiteral("入力したコードを前方一致（先頭一致）で抽出して表示します。|入力したコード前方一致（先頭一致）で抽出して表示します。"));
    SetControlHint(txtListName, QStringLiteral("入力した文字を含むデータを抽出して表示します。|入力した文字を含むデータを抽出して表示します。"));
    SetControlHint(cmbTanto, QStringLiteral("選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。|選択したｵﾍﾟﾚｰﾀが担当するデータを抽出して表示します。"));
    SetControlHint(cmbDataVer, QStringLiteral("選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。| 選択したﾊﾞｰｼﾞｮﾝのデータを抽出して表示します。"));
    SetControlHint(cboxYukou, QStringLiteral("ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。| ここで設定した条件に該当するデータだけを常時表示させる場合にﾁｪｯｸします。"));
    SetControlHint(btnOK, QStringLiteral("設定した条件に該当するデータを表示します。| 設定した条件に該当するデータを表示します。"));
    SetControlHint(btnCancel, QStringLiteral("データの検索を中止します。| データの検索を中止します。"));
    const TDataKensakuRec& r = FDataKensakuRec;
    cmbDataKbn->setCurrentIndex(KindItemOf(r.DataType, r.CodeType, AppInfo.OptionBlind == 1));
    txtCode->setText(r.DataCode);
    txtListName->setText(r.DataName);
    // Row 0 remains selected if no operator is stored or the stored one is no longer in the list;
    // pressing OK then saves 0 as the operator.
    Integer tanto = 0;
    if (FUserList)
        for (Integer i = 0; i < FUserList->ItemCount(); ++i)
            if (r.Tanto != 0 && FUserList->ItemCode(i) == r.Tanto) tanto = i;
    cmbTanto->setCurrentIndex(tanto);
    Integer ver = 0;
    // The search starts at 1 to pass over the top item and compares the product name alone, taking
    // the first match.
    for (Integer i = 1; i < FSeihinList->ItemCount(); ++i)
        if (!r.Seihin.isEmpty() && FSeihinList->ItemSeihin(i) == r.Seihin) { ver = i; break; }
    cmbDataVer->setCurrentIndex(ver);
    cboxYukou->setChecked(r.JyokenUse != 0);
    FirstTimeFlg = false;
}

void TDataListKensakuBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    txtCode->setFocus();
}

// Overwrites the condition fields of the kept record and leaves its key and sort fields as they
// were. Cancel does not come through here, so the record then keeps its earlier values.
void TDataListKensakuBox::btnOKClick() {
    TDataKensakuRec& r = FDataKensakuRec;
    KindPairOf(cmbDataKbn->currentIndex(), AppInfo.OptionBlind == 1, r.DataType, r.CodeType);
    r.DataCode = txtCode->text();
    r.DataName = txtListName->text();
    const Integer t = cmbTanto->currentIndex();
    r.Tanto = FUserList && t > 0 ? FUserList->ItemCode(t) : 0;
    const Integer v = cmbDataVer->currentIndex();
    // Version and product name come from the same row and are set or emptied together; row 0 and
    // an empty selection (-1) clear both.
    r.DataVer = v > 0 ? FSeihinList->ItemVersion(v) : QString();
    r.DataVer2.clear();
    r.DataVerKbn = 0;
    r.Seihin = v > 0 ? FSeihinList->ItemSeihin(v) : QString();
    r.JyokenUse = cboxYukou->isChecked() ? 1 : 0;
    done(mrOk);
}
