// The data-selection dialog: the data-place panel of client/server use, the lock column, the
// shared-data automation box, and the settings kept while the dialog is open and saved on close.
#include "datamgmt/z5DataSentaku.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QPushButton>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "datamgmt/DataStateBox.h"

namespace {

// Runs a handler when the place box loses the focus to something other than its own list.
class FocusLeaveFilter final : public QObject {
public:
    FocusLeaveFilter(QObject* AParent, std::function<void()> AOnLeave) : QObject(AParent), onLeave_(std::move(AOnLeave)) {}

protected:
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        // Opening the combo box's own list also sends a FocusOut, with PopupFocusReason. Without
        // this test the place would be applied and its rows loaded as soon as the list drops down,
        // before anything is chosen.
        if (AEvent->type() == QEvent::FocusOut && static_cast<QFocusEvent*>(AEvent)->reason() != Qt::PopupFocusReason)
            onLeave_();
        // The event is passed on after the handler, so the combo box still does its own focus
        // handling.
        return QObject::eventFilter(AObject, AEvent);
    }

private:
    std::function<void()> onLeave_;
};

} // namespace

// Builds the place panel and connects it together with the lock column and the information and
// list-update buttons. It reads and changes columns of FGrid and connects cxGridView1, so the grid
// must exist before this is called.
void TDataSentakuBox::CreateDataManPanel(QBoxLayout* ALayout) {
    pnlDataMan = new QWidget(this);
    pnlDataMan->setObjectName(QStringLiteral("pnlDataMan"));
    auto* row = new QHBoxLayout(pnlDataMan);
    row->setContentsMargins(0, 0, 0, 0);
    Label1 = new QLabel(QStringLiteral("データの場所:"), pnlDataMan);
    cmbDataMan = new QComboBox(pnlDataMan);
    cmbDataMan->setObjectName(QStringLiteral("cmbDataMan"));
    cmbDataMan->setMinimumWidth(220);
    btnDataMan = new QPushButton(QStringLiteral("設定"), pnlDataMan);
    btnDataMan->setAutoDefault(false);
    // Without a focus policy a click on the button leaves the focus in the place box, so the click
    // alone does not run cmbDataManExit. cmbDataManChange lets Tab reach the button while a new
    // choice waits, and cmbDataManExit takes that back.
    btnDataMan->setFocusPolicy(Qt::NoFocus);
    row->addWidget(Label1);
    row->addWidget(cmbDataMan, 1);
    row->addWidget(btnDataMan);
    SetControlHint(cmbDataMan, QStringLiteral("データの場所を選択します。|データの場所をドロップダウンリストより選択します。"
                                              "選択された場所のデータリストが表示されます。"));
    SetControlHint(btnDataMan, QStringLiteral("データの場所を設定します。|データの場所を設定する画面が開きます。"));
    // A place is changed in two steps: activated, which Qt sends for the operator's choice and not
    // for setCurrentIndex, only locks the list; the new place is loaded when the focus leaves the
    // box.
    QObject::connect(cmbDataMan, &QComboBox::activated, this, [this] { command([&] { cmbDataManChange(); }); });
    // The filter is a child of the combo box and is destroyed with it.
    cmbDataMan->installEventFilter(new FocusLeaveFilter(cmbDataMan, [this] { command([&] { cmbDataManExit(); }); }));
    QObject::connect(btnDataMan, &QPushButton::clicked, this, [this] { command([&] { btnDataManClick(); }); });

    ALayout->addWidget(pnlDataMan);
    // In client/server use the shared-data controls give way (they stand left of this panel).
    pnlDataMan->setVisible(AppType != mqatSA);
    if (DM && !DM->IsCloudShare(false)) {
        FGrid->setColumnHidden(dscol::Cloud, true);
        FGrid->setColumnWidth(dscol::Name, FGrid->columnWidth(dscol::Name) + FGrid->columnWidth(dscol::Cloud));
    }

    // The lock column answers a press in client/server and server-based use.
    QObject::connect(cxGridView1, &QAbstractItemView::pressed, this, [this](const QModelIndex& i) {
        if (i.column() == dscol::Lock && AppType != mqatSA) command([&] { LockColumnClick(i.row()); });
    });
    btnDataInfo->setEnabled(true);
    QObject::connect(btnDataInfo, &QPushButton::clicked, this, [this] { command([&] { btnDataInfoClick(); }); });
    SetControlHint(btnDataInfo,
                   QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。|"
                                  "「ﾃﾞｰﾀの詳細情報」画面を開きます。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\n"
                                  "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
    btnListUpdate->setEnabled(true);
    QObject::connect(btnListUpdate, &QPushButton::clicked, this, [this] { command([&] { btnListUpdateClick(); }); });
    SetControlHint(btnListUpdate,
                   QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。［F5：ﾃﾞｰﾀ削除］や［F7：復元］などの機能を使わずに移行したﾃﾞｰﾀを再表示します。|"
                                  "ﾃﾞｰﾀﾘｽﾄを更新します。入力済み仕訳件数や部門・本支店の設定状況など、選択ﾃﾞｰﾀの基本情報を表示します。\r\n"
                                  "ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更することも可能です。"));
}

// Fills the place box and makes FDataPlaceRec, the data-place path and the shown entry agree.
// Stand-alone use has no place to choose and keeps its path.
void TDataSentakuBox::InitDataManPanel() {
    if (AppType == mqatSA) return;
    const QSignalBlocker block(cmbDataMan);
    cmbDataMan->clear();
    QStringList items = FDataPlaceBox->GetItemList().split(QLatin1Char('\r'));
    // Each entry may end with a carriage return: "A\rB\r" splits into "A", "B" and an empty
    // string, which would otherwise become a blank, selectable place.
    if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
    cmbDataMan->addItems(items);
    Integer index = FDataPlaceBox->RecToIndex(FDataPlaceRec);
    // A remembered place that is no longer in the list falls back to record 0.
    if (index < 0) {
        FDataPlaceRec = 0;
        index = FDataPlaceBox->RecToIndex(0);
    }
    cmbDataMan->setCurrentIndex(index);
    // The record is read back from the entry really shown, so record and path come from the same
    // index. A negative record leaves both as they were.
    const Integer rec = FDataPlaceBox->SelectRec(cmbDataMan->currentIndex());
    if (rec >= 0) {
        FDataPlaceRec = rec;
        setDataPlacePath(FDataPlaceBox->SelectPath(cmbDataMan->currentIndex()));
    }
}

// Nothing is loaded yet: the rows on screen still belong to the previous place, so the grid and
// the search are shut until cmbDataManExit brings the new rows. btnDataInfoClick, for one, refuses
// to work while the grid is disabled.
void TDataSentakuBox::cmbDataManChange() {
    btnDataMan->setFocusPolicy(Qt::TabFocus);
    btnSearch->setEnabled(false);
    btnSearchCancel->setEnabled(false);
    cxGrid1->setEnabled(false);
    SetFuncKeyCaption();
}

// Applies the shown place and reloads the list. It runs whenever the focus leaves the box, even
// with the choice unchanged, and is also called directly by btnDataManClick when the current place
// has gone.
void TDataSentakuBox::cmbDataManExit() {
    const Integer index = cmbDataMan->currentIndex();
    const Integer rec = FDataPlaceBox->SelectRec(index);
    if (rec >= 0) {
        FDataPlaceRec = rec;
        setDataPlacePath(FDataPlaceBox->SelectPath(index));
    }
    btnDataMan->setFocusPolicy(Qt::NoFocus);
    btnSearch->setEnabled(true);
    cxGrid1->setEnabled(true);
    // Cancelling a search is offered only while a search condition is in use, so this button is
    // not simply switched back on like the others.
    btnSearchCancel->setEnabled(FDataKensakuRec[1].JyokenUse == 1);
    // A place without rows shows an empty grid rather than the rows of the place before it.
    const Integer rows = DataListLoad();
    DataListDisplay();
    if (rows > 0) {
        cxGrid1->setFocus();
        SetFuncKeyCaption();
    }
}

void TDataSentakuBox::btnDataManClick() {
    // The button does not take the focus on a click, so a choice just made may not have passed
    // through cmbDataManExit. Its record is taken over here, before the settings box can change
    // the list.
    const Integer selected = FDataPlaceBox->SelectRec(cmbDataMan->currentIndex());
    if (selected >= 0) FDataPlaceRec = selected;
    FDataPlaceBox->SetProcType(0);
    FDataPlaceBox->SetPrepar(true);
    if (FDataPlaceBox->exec() == mrOk) {
        {
            const QSignalBlocker block(cmbDataMan);
            cmbDataMan->clear();
            QStringList items = FDataPlaceBox->GetItemList().split(QLatin1Char('\r'));
            if (!items.isEmpty() && items.last().isEmpty()) items.removeLast();
            cmbDataMan->addItems(items);
        }
        // The rebuilt list may hold the same place at another index, so it is found again by its
        // record: if an entry above it was removed, a place at index 2 is now at index 1.
        const Integer index = FDataPlaceBox->RecToIndex(FDataPlaceRec);
        if (index >= 0) {
            const QSignalBlocker block(cmbDataMan);
            cmbDataMan->setCurrentIndex(index);
        } else {
            // The place was removed in the settings box: record 0 takes over. Setting the index in
            // code moves no focus, so cmbDataManExit is called by hand to load that place's rows.
            FDataPlaceRec = 0;
            setDataPlacePath(FDataPlaceBox->RecToPath(0));
            {
                const QSignalBlocker block(cmbDataMan);
                cmbDataMan->setCurrentIndex(FDataPlaceBox->RecToIndex(0));
            }
            cmbDataManExit();
        }
    }
    SetFuncKeyCaption();
}

// A press on the lock column sets or releases the operator's lock on a row's data, then brings the
// grid and the stored record in line with it.
void TDataSentakuBox::LockColumnClick(Integer ARow) {
    if (AppType == mqatSA) return;
    TDataListRec* D = GetRowDataListRec(ARow);
    if (!D) return;
    const QString P = GetRowDataPath(ARow);
    const Integer status = CheckDataStatus(P, true, false);
    if (status == mqdsError) return;
    auto statusBox = [&](const QString& title, const QString& caption) {
        ShowDataStateBox(title, caption, P, FDataInfomationRec);
    };
    // This relies on the order of the status values: whatever ranks above mqdsLock refuses the
    // press and shows the status box, so the code below does not meet it.
    if (status > mqdsLock) {
        statusBox(QStringLiteral("選択データの状態"),
                  QStringLiteral("このデータは%1のため処理が行えません。").arg(GetDataStatusName(status)));
        return;
    }
    Integer flag = FGrid->number(ARow, dscol::Lock);
    Integer opCode = FGrid->number(ARow, dscol::DataLockUser);
    if (flag == 0) {
        SetDataStatus(P, mqdsLock);
        flag = 1;
        opCode = plainOpCode(SysDef.OPCODE);
    } else if (status == mqdsLock && FDataInfomationRec.OpCode == SysDef.OPCODE) {
        SetDataStatus(P, mqdsNone);
        flag = 0;
        opCode = 0;
    } else if (status == mqdsLock) {
        statusBox(QStringLiteral("ロックデータの状態"),
                  QStringLiteral("このデータは違うオペレータによりロックされているため解除は行えません。"));
    }
    {
        const TDataListGrid::Update update(*FGrid);
        FGrid->setText(ARow, dscol::Lock, QString::number(flag));
        FGrid->setText(ARow, dscol::DataLockUser, QString::number(opCode));
    }
    // The record keeps the operator's code and not the 0 or 1 flag; 0 means unlocked, as in
    // SetDataLockUser.
    D->DataLock = opCode;
    DataListRecUpdate(*D);
}

// The hint has the shape of the texts given to SetControlHint: a short part, a bar, then the long
// part. The opening sentence stands in both, and the long part names only keys that suit the call
// type and the kind of installation.
QString TDataSentakuBox::GridHintText() const {
    const QString head = QStringLiteral("［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。");
    if (FProcType == dsptConvertCall)
        return head + QStringLiteral("|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で空いている行を選択します。\r\n");
    // The year-update call gets a text that offers restoring with F7 but not creating data with
    // F3.
    const bool newYear = FProcType == dsptNendoKosinCall;
    const QString restore = QStringLiteral("\r\n［F7］で作成済みのﾃﾞｰﾀを復元してください。");
    const QString blank = QStringLiteral("\r\n空白行は選択できません。［F3］で新規にﾃﾞｰﾀを作成するか、又は［F7］で作成済みのﾃﾞｰﾀを復元してください。");
    const QString shared = QStringLiteral("\r\n共有ﾃﾞｰﾀを処理する場合は［共有取得］、取得した共有ﾃﾞｰﾀを他のｵﾍﾟﾚｰﾀが使えるようにする場合は［共有保管］をｸﾘｯｸします。");
    QString tail;
    if (FProcType == dsptOvrenCall)
        // The wizard offers no function keys but Esc and F12: the hint names no other.
        return head + QLatin1Char('|') + head + QStringLiteral("\r\n空白行は選択できません。") +
               (AppType == mqatSA ? shared : QString());
    switch (AppType) {
    case mqatSA:
        tail = (newYear ? restore : blank) +
               QStringLiteral("\r\n選択ﾃﾞｰﾀを削除する場合は［F5］、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。") + shared;
        break;
    case mqatCS:
        tail = newYear ? QStringLiteral("\r\n") : QStringLiteral("\r\n空白行は選択できません。");
        break;
    default:
        tail = (newYear ? restore : blank) +
               QStringLiteral("\r\n選択ﾃﾞｰﾀを削除する場合は［F5］を、ﾌﾗｯｼｭﾒﾓﾘなどのﾒﾃﾞｨｱに保存する場合は［F6］を押します。");
        break;
    }
    return head + QLatin1Char('|') + head + tail;
}

// Returns 1 when the data file is on the server, 0 when it is absent but the call type accepts an
// empty folder, and a negative value when the folder cannot be used: -3 if SysDef.DataHasonFlg is
// 1 after a refused status, otherwise -1.
Integer TDataSentakuBox::CheckDataFolderOnServer(const QString& APath) {
    // Without a data module the file counts as absent.
    auto onServer = [&] { return DM && DM->ServerFileOperation(QStringLiteral("FExist"), APath + QLatin1Char('/') + DataFile, QString()); };
    // The comparison depends on the order of the call types: each one up to dsptMainCall needs
    // existing data.
    if (FProcType <= dsptMainCall || FProcType == dsptOvrenCall) {
        const Integer status = CheckDataStatus(APath, true, true);
        // Data in use (mqdsExec) is still accepted for these calls, while the year-update and
        // conversion calls below insist on mqdsNone.
        if (status != mqdsNone && status != mqdsExec) return SysDef.DataHasonFlg == 1 ? -3 : -1;
        if (onServer()) return 1;
        ShowMessageText(2, QStringLiteral("このフォルダには財務データがありません。"));
        return -1;
    }
    if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) {
        if (CheckDataStatus(APath, false, true) != mqdsNone) return -1;
        // An absent file is a valid answer here, so no message is shown, unlike above.
        return onServer() ? 1 : 0;
    }
    return -1;
}

void TDataSentakuBox::InitDisplayAfterList() {
    if (AppType == mqatSA && FProcType == dsptStartCall && FDataSentakuList->IsDataListNameMitouroku())
        DataListRefresh(-1);
    // With signals blocked, setting the box from SysDef does not look like a click by the
    // operator.
    const QSignalBlocker block(cboxKyoyuDataAuto);
    cboxKyoyuDataAuto->setChecked(SysDef.KyoyuDataAutoCopy == 1);
}

// What is kept depends on the call type: the save-or-restore mode writes nothing, the year-update
// call puts the automation setting back to its backup in stand-alone use and returns without
// saving, and the other calls store the settings through the data module.
void TDataSentakuBox::SaveSettingsOnClose() {
    if (FProcType == dsptOnlySACall) return;
    if (FProcType == dsptNendoKosinCall) {
        MenuMin = false;
        if (AppType == mqatSA) SysDef.KyoyuDataAutoCopy = FBackup_KyoyuDataAutoCopy;
        return;
    }
    if (DM) DM->fnPutSysdef();
}
