// The data-selection dialog's shared data (a data set kept on a LAN share, taken to this PC for
// work and stored back) and its cloud-share settings.
#include "datamgmt/z5DataSentaku.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <memory>
#include <utility>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/drive_table.h"

namespace {

// The progress window of a transfer, hidden again on every way out.
class TransferProgress {
public:
    // Caption, text, animation file and the hidden Cancel button are all set before Execute, so
    // the window appears complete.
    TransferProgress(QWidget* AOwner, const QString& ACaption, const QString& AText)
        : FDialog(std::make_unique<TxAnimeProgressDialog>(AOwner)) {
        FDialog->SetCaption(ACaption);
        FDialog->SetInfoLabel(AText);
        FDialog->SetAviFile(SysDef.EXEPATH + QStringLiteral("/progress.avi"));
        FDialog->SetCancelBtnShow(false);
        // An owner that stands aside (the shared get) leaves the window on its own, in the middle
        // of the screen: something shows while the transfer runs.
        FDialog->Execute(AOwner->isVisible() ? AOwner : nullptr);
    }
    // Because the hide sits in the destructor, an early return or an exception inside the scope
    // takes the window down as well; the unique_ptr frees it afterwards.
    ~TransferProgress() { FDialog->Hide(); }

private:
    std::unique_ptr<TxAnimeProgressDialog> FDialog;
};

// A dialog out of sight while another one of its command runs, and back on every way out, unless
// the program ends meanwhile. Not QDialog's hide: that ends the dialog's own modal run, and its
// caller (the menu) would take it as answered while the command still runs.
class StandAside {
public:
    // The visibility is read before the hide below. A dialog that was already hidden gives false,
    // and back() then leaves it hidden.
    explicit StandAside(QDialog* ADialog) : FDialog(ADialog), FWasVisible(ADialog->isVisible()) {
        // The qualified call picks QWidget's own setVisible and bypasses the virtual override in
        // QDialog, which would end the modal loop.
        FDialog->QWidget::setVisible(false);
    }
    ~StandAside() { back(); }
    StandAside(const StandAside&) = delete;
    StandAside& operator=(const StandAside&) = delete;
    // May be called early to show the dialog before the scope ends. The exchange clears the flag,
    // so the destructor's second call does nothing.
    void back() {
        if (std::exchange(FWasVisible, false) && !platform::programEnding()) FDialog->show();
    }

private:
    QDialog* FDialog;
    bool FWasVisible;
};

// Runs a get (AReceive) or a store behind the progress window with the grid's painting held; a
// refusal the transfer raises is told to the operator. The dialog comes to the front afterwards.
template <class F>
Integer runTransfer(QWidget* ABox, QWidget* AGrid, bool AReceive, F&& ATransfer) {
    // Stays 0 when the transfer throws, so callers meet an exception as an ordinary "not done" and
    // need no handler of their own.
    Integer result = 0;
    {
        // The inner block ends the progress window's life before the dialog is raised below;
        // otherwise the window would still be up when the dialog takes the front.
        const TransferProgress progress(ABox, AReceive ? QStringLiteral("共有データ受信中") : QStringLiteral("共有データ送信中"),
                                        AReceive ? QStringLiteral("共有データから受信中…") : QStringLiteral("共有データへ送信中…"));
        AGrid->setUpdatesEnabled(false);
        try {
            result = ATransfer();
        } catch (const std::exception& e) {
            // Painting is turned on before the message opens, so the grid behind the message box
            // can redraw. The same call after the handler serves the normal way out and changes
            // nothing here.
            AGrid->setUpdatesEnabled(true);
            ShowMessageText(1, QString::fromUtf8(e.what()));
        }
        AGrid->setUpdatesEnabled(true);
    }
    ABox->raise();
    AGrid->setFocus();
    return result;
}

} // namespace

// Creates the automation check box and prepares the three buttons, which exist already. ATop must
// be the layout that holds btnCloudShare, because the check box is placed just before it; if the
// button were not found, indexOf would give -1 and Qt would append the box at the end.
void TDataSentakuBox::InitKyoyuControls(QHBoxLayout* ATop) {
    cboxKyoyuDataAuto = new QCheckBox(QStringLiteral("共有データの取得と保管を自動化する"), this);
    cboxKyoyuDataAuto->setObjectName(QStringLiteral("cboxKyoyuDataAuto"));
    cboxKyoyuDataAuto->setFocusPolicy(Qt::NoFocus);
    // Set before the signal is connected, and the connection uses clicked rather than toggled, so
    // loading the stored setting does not run the handler that writes it back.
    cboxKyoyuDataAuto->setChecked(SysDef.KyoyuDataAutoCopy == 1);
    ATop->insertWidget(ATop->indexOf(btnCloudShare), cboxKyoyuDataAuto);
    SetControlHint(cboxKyoyuDataAuto,
                   QStringLiteral("ﾁｪｯｸを入れると取得・保管ﾎﾞﾀﾝを使わずに共有ﾃﾞｰﾀを処理できます。空白行に共有ﾃﾞｰﾀを割り当てる場合や"
                                  "LANから切り離してﾃﾞｰﾀ持ち出す場合はﾁｪｯｸを外してください。|"));
    SetControlHint(btnKyoyuDataUp,
                   QStringLiteral("選択した共有ﾃﾞｰﾀを他のPCで使用可能にします。保管を行うと［共有］欄にｱｲｺﾝが付きます。|"));
    SetControlHint(btnKyoyuDataDown,
                   QStringLiteral("空白行を選択してｸﾘｯｸすると［共有ﾃﾞｰﾀの選択］画面が開きます。共有ﾃﾞｰﾀ行を選択してｸﾘｯｸすると"
                                  "選択可能になります。（［共有］欄のｱｲｺﾝが外れます。）|"));
    // Getting and storing shared data belongs to the stand-alone type only. The cloud-share button
    // below follows its own condition, whatever the application type.
    const bool standAlone = AppType == mqatSA;
    for (QWidget* w : {static_cast<QWidget*>(btnKyoyuDataDown), static_cast<QWidget*>(btnKyoyuDataUp),
                       static_cast<QWidget*>(cboxKyoyuDataAuto)})
        w->setVisible(standAlone);
    btnCloudShare->setVisible(DM && DM->IsCloudShare(false));
    // The buttons start disabled and wait for SetKyoyuButtonState to judge a row.
    btnKyoyuDataDown->setEnabled(false);
    btnKyoyuDataUp->setEnabled(false);
    btnCloudShare->setEnabled(false);
    QObject::connect(btnKyoyuDataDown, &QPushButton::clicked, this, [this] { command([&] { btnKyoyuDataDownClick(); }); });
    QObject::connect(btnKyoyuDataUp, &QPushButton::clicked, this, [this] { command([&] { btnKyoyuDataUpClick(); }); });
    QObject::connect(btnCloudShare, &QPushButton::clicked, this, [this] { command([&] { btnCloudShareClick(); }); });
    QObject::connect(cboxKyoyuDataAuto, &QCheckBox::clicked, this, [this] { command([&] { cboxKyoyuDataAutoClick(); }); });
}

// Sets the three buttons for the row D; null means no usable row and disables them all. Get and
// store are decided from NetDrive and KyoyuLock, the cloud button from the data's status and
// version.
void TDataSentakuBox::SetKyoyuButtonState(const TDataListRec* D) {
    // A call that comes before the button exists is ignored.
    if (!btnKyoyuDataDown) return;
    if (!D) {
        btnKyoyuDataDown->setEnabled(false);
        btnKyoyuDataUp->setEnabled(false);
        btnCloudShare->setEnabled(false);
        return;
    }
    // With the automation on the operator does not get or store by hand: the buttons keep the
    // state they had.
    if (!cboxKyoyuDataAuto->isChecked()) {
        // Both start as false, so a combination not named below leaves both off, for example a
        // local row (NetDrive 0) that already has a name.
        bool down = false, up = false;
        if (D->NetDrive == 0) {
            down = fnTrimZenkaku(D->DataListName).isEmpty();
        } else if (D->NetDrive == 1 && !isFreeAreaName(D->DataListName)) {
            // Get and store exclude each other: KyoyuLock 0 means the data lies on the share and
            // can be fetched, 1 means it was taken here and can be stored. NetDrive 1 with
            // KyoyuLock 1 gives down off, up on.
            down = D->KyoyuLock == 0;
            up = D->KyoyuLock == 1;
        }
        btnKyoyuDataDown->setEnabled(down);
        btnKyoyuDataUp->setEnabled(up);
    }
    btnCloudShare->setEnabled(D->Data_Status == mqdbOK && D->VerMajor != 0);
    // Comes last because it also overrides a store button that kept its earlier state under the
    // automation: data that is not mqdbOK must not replace the copy on the share.
    if (D->Data_Status != mqdbOK) btnKyoyuDataUp->setEnabled(false);
}

// Made at the first use and then kept. The box has this dialog as its Qt parent but is owned by
// the unique_ptr; members are destroyed before the QWidget base deletes its children, so it is
// freed once.
TServerSentakuBox* TDataSentakuBox::ServerSentakuBox() {
    if (!FServerSentakuBox) FServerSentakuBox = std::make_unique<TServerSentakuBox>(this);
    return FServerSentakuBox.get();
}

// Writes AValue in the shared column of a parent row and of the child rows that follow it. With a
// parent on row 4 and its children on rows 5 and 6, rows 4 to 6 change and the loop stops at row
// 7. It relies on children standing directly below their parent.
void TDataSentakuBox::kyoyuRowColumn(Integer AParentRow, const QString& AValue) {
    const Integer parent = FGrid->number(AParentRow, dscol::ParentIndex);
    const TDataListGrid::Update update(*FGrid);
    for (int r = AParentRow; r < FGrid->rowCount(); ++r) {
        // The starting row is exempt from the test, since a parent does not carry the child kind
        // 10. Later rows need both kind 10 and the same parent index.
        if (r > AParentRow && (FGrid->number(r, dscol::GassanKbn) != 10 ||
                               FGrid->number(r, dscol::ParentIndex) != parent))
            break;
        FGrid->setText(r, dscol::Kyoyu, AValue);
    }
}

// Handles three kinds of row. A shared row is fetched by KyoyuDataDownLoad, a named local row is
// refused, and a blank row opens the share selection and is filled with the data chosen there.
void TDataSentakuBox::btnKyoyuDataDownClick() {
    const Integer row = FGrid->currentRow();
    TDataListRec* D = GetRowDataListRec(row);
    if (!D) return;
    // Remembers how far the row stands below the first visible one, so the same view can be
    // restored after the list is rebuilt. Row 12 with top row 5 gives 7, and later 12 - 7 = 5
    // becomes the top again. The max treats a negative top row as 0.
    const Integer distance = row - std::max(0, FGrid->topRow());
    const Integer I = FGrid->number(row, dscol::ParentIndex);
    const QString P = GetRowDataPath(row);
    if (D->NetDrive == 1) {
        KyoyuDataDownLoad(0);
    } else if (!fnTrimZenkaku(FGrid->text(row, dscol::Name)).isEmpty()) {
        ShowMessageText(2, QStringLiteral("選択したフォルダには既にデータが登録されています。"));
        return;
    } else {
        TServerSentakuBox* box = ServerSentakuBox();
        box->SetDrive(SysDef.ZenkaiDrive.trimmed());
        box->SetPrepare(true);
        StandAside aside(this);
        if (box->exec() == mrOk) {
            {
                const TransferProgress progress(this, QStringLiteral("共有データ受信中"), QStringLiteral("共有データから受信中…"));
                // The chosen drive is saved before the transfer starts, so it is offered again
                // next time even if this get fails.
                SysDef.ZenkaiDrive = box->Drive();
                DM->fnPutSysdef();
                TDataSentakuRec& entry = FDataList[I];
                // The entry must describe both ends before DataDownLoad gets it: DataPath is the
                // place on the share, LocalPath the folder of the blank row that receives the
                // data.
                entry.Data.NetDrive = 1;
                entry.Data.DataPath = box->DataPath();
                entry.Data.DataListName = box->DataName();
                entry.Data.Display_DataListName = box->DataName();
                entry.Data.LocalPath = P;
                // An exception leaves r at 0, so it takes the same way as a transfer that reports
                // failure.
                Integer r = 0;
                try {
                    r = FDataSentakuList->DataDownLoad(entry, 0);
                } catch (const std::exception& e) {
                    ShowMessageText(1, QString::fromUtf8(e.what()));
                }
                // After a failed get the status in the share's own information file goes back to
                // mqksNone, so the data does not stay marked as taken. A failure to write it is
                // ignored and the list is still brought up to date.
                if (r == 0) {
                    try {
                        FDataInfomation.WriteIniFileKyoyuDataStatus(platform::resolveDrivePath(entry.Data.DataPath), mqksNone);
                    } catch (const std::exception&) {
                    }
                }
                // The entry is filled again from the local folder whatever the result was.
                // LocalPath is set once more afterwards because the call is given the whole entry.
                FDataSentakuList->GetLocalPathToDataListRec(P, entry);
                entry.Data.LocalPath = P;
                FSelRow = row;
                DataListDisplay(GetOutputIndex(row));
            }
        }
        // Reached after a cancelled selection too, as are the return of the dialog and the
        // restored position below.
        FZenkaiDataLocateFlg = false;
        aside.back();
        // The rebuilt list can be shorter than before, so the old row number is checked before it
        // is used.
        if (row < FGrid->rowCount()) {
            if (row - distance >= 0)
                FGrid->setTopRow(row - distance);
            FGrid->setCurrentCell(row, dscol::No);
        }
    }
    raise();
    SetFuncKeyCaption();
}

// Fetches the shared data of the current row, or of its parent when a child row is selected.
// ASilent 1 skips the question. Returns 1 when the data was taken; a declined question, no valid
// row and a transfer that threw all give 0.
Integer TDataSentakuBox::KyoyuDataDownLoad(Integer ASilent) {
    if (ASilent != 1 &&
        ShowMessageText(3, QStringLiteral("共有データの取得を行います。よろしいですか？"), TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return 0;
    const Integer row = FGrid->currentRow();
    if (row < 0 || row >= FGrid->rowCount()) return 0;
    const Integer prow = GetParentRow(row);
    const Integer I = FGrid->number(prow, dscol::ParentIndex);
    if (I < 0 || I >= FDataList.size()) return 0;
    const QString P = GetRowDataPath(prow);
    TDataSentakuRec& entry = FDataList[I];
    entry.Data.LocalPath = P;
    const Integer result = runTransfer(this, cxGrid1, true, [&] { return FDataSentakuList->DataDownLoad(entry, ASilent); });
    if (result == 1) {
        // "1" in the shared column marks data taken to this PC; KyoyuDataUpLoad writes "0" once it
        // is stored back.
        kyoyuRowColumn(prow, QStringLiteral("1"));
        DataListRefresh(prow);
        FGrid->setCurrentCell(prow, dscol::No);
    } else {
        // Any result other than 1 resets the status in the local folder. A write error is
        // swallowed here so that the transfer's result still reaches the caller.
        try {
            FDataInfomation.WriteIniFileKyoyuDataStatus(P, mqksNone);
        } catch (const std::exception&) {
        }
    }
    return result;
}

void TDataSentakuBox::btnKyoyuDataUpClick() {
    const TDataListRec* D = GetRowDataListRec(FGrid->currentRow());
    // During a year-update call the data set in use can itself be listed. Storing it would copy a
    // database this program is working on, so it is refused by comparing paths.
    if (AppType == mqatSA && FProcType == dsptNendoKosinCall && D && D->DataPath == SysDef.IBPATHDAT_Kyoyu) {
        ShowMessageText(2, QStringLiteral("このデータは自分で使用中の為、共有保管は行えません。"));
        return;
    }
    KyoyuDataUpLoad(0);
    raise();
    SetFuncKeyCaption();
}

// Stores the current row's data set, or its parent's for a child row, back to the share. The
// checks for damage come before the question and the copy, because a damaged database would
// overwrite the good one on the share. Returns 0 when refused or declined, otherwise the
// transfer's result.
Integer TDataSentakuBox::KyoyuDataUpLoad(Integer ASilent) {
    const Integer row = FGrid->currentRow();
    if (row < 0 || row >= FGrid->rowCount()) return 0;
    const Integer prow = GetParentRow(row);
    const Integer I = FGrid->number(prow, dscol::ParentIndex);
    if (I < 0 || I >= FDataList.size()) return 0;
    TDataSentakuRec& entry = FDataList[I];
    TDataListRec& D = entry.Data;
    const QString P = GetRowDataPath(prow);
    D.LocalPath = P;
    // A result of 0 means damaged. The record is marked before the refresh so that the row and the
    // buttons show the new state.
    if (DM->ValidateFbDataBase(SysDef.SERVERNAME, P, ASilent, 0) == 0) {
        D.Data_Status = mqdbHason;
        DataListRefresh(prow);
        SetFuncKeyCaption();
        return 0;
    }
    // Kinds 1 and 2 are the parents of a consolidated or distributed set, and their children
    // travel with them, so each child's database has to be looked at as well.
    if (D.GassanDataKbn == 1 || D.GassanDataKbn == 2) {
        // Data already marked as damaged counts without being opened again. Otherwise the database
        // is validated silently, and a failure marks the record and refreshes the list.
        auto damaged = [&](TDataListRec& R) {
            if (R.Data_Status == mqdbHason) return true;
            if (DM->ValidateFbDataBase(SysDef.SERVERNAME, R.LocalPath, 1, 0) != 0) return false;
            R.Data_Status = mqdbHason;
            DataListRefresh(prow);
            return true;
        };
        bool hason = damaged(D);
        // Stops at the first damaged child: with three children and the second one damaged, the
        // third is not opened, since one is enough to refuse.
        for (int c = 0; !hason && c < entry.ChildData.size(); ++c) hason = damaged(entry.ChildData[c]);
        // A silent store goes on: the transfer makes its own checks.
        if (hason && ASilent != 1) {
            TMessage2InfoRec m;
            InitMessage2InfoRec(2, m);
            m.Caption[0].Text = QStringLiteral("合算・分散データに破損したデータが存在するため、共有データの保管を中止します。");
            m.Caption[1].Text = QStringLiteral("データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
            m.Caption[2].Text = QStringLiteral("ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。");
            ShowMessageBox2(m);
            SetFuncKeyCaption();
            return 0;
        }
    }
    if (ASilent != 1 &&
        ShowMessageText(3, QStringLiteral("共有データの保管を行います。よろしいですか？"), TMsgDlgButtons{mbYes, mbNo}) != mrYes)
        return 0;
    const Integer result = runTransfer(this, cxGrid1, false, [&] { return FDataSentakuList->DataUpLoad(entry, ASilent); });
    // Only a completed store changes the column; after a failure the row still shows the data as
    // taken.
    if (result == 1) kyoyuRowColumn(prow, QStringLiteral("0"));
    return result;
}

void TDataSentakuBox::cboxKyoyuDataAutoClick() {
    // Changes the setting in memory only; nothing here writes it to storage.
    SysDef.KyoyuDataAutoCopy = cboxKyoyuDataAuto->isChecked() ? 1 : 0;
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

// Opens the cloud-share settings for the current row after a chain of refusals, from the cheap
// checks on the record to those that open the database or ask for a password. What was settled is
// then written to the data's information file, the record, the list and, for shared data, the
// share.
void TDataSentakuBox::btnCloudShareClick() {
    const Integer row = FGrid->currentRow();
    TDataListRec* D = GetRowDataListRec(row);
    if (!D) return;
    const Integer I = FGrid->number(row, dscol::ParentIndex);
    QString P = GetRowDataPath(row);
    if (!DM->IsCloudShare(false)) return;
    // Outside stand-alone the folder must still be usable at this moment. An exception becomes -1,
    // so it is treated like any other answer than 1: the row is refreshed and the command ends.
    if (AppType != mqatSA) {
        Integer r;
        try {
            r = CheckDataFolder(P);
        } catch (const std::exception&) {
            r = -1;
        }
        if (r != 1) {
            DataListRefresh(row);
            return;
        }
    }
    // Shows a refusal of one or more lines; lines beyond Message2LineCount are dropped because the
    // record has no place for them.
    auto refuse = [this](const QStringList& ALines) {
        TMessage2InfoRec m;
        InitMessage2InfoRec(2, m);
        for (int i = 0; i < ALines.size() && i < Message2LineCount; ++i) m.Caption[i].Text = ALines[i];
        ShowMessageBox2(m);
        SetFuncKeyCaption();
    };
    if (!fnIsNewVersion(QStringLiteral("%1.%2.%3").arg(D->VerMajor).arg(D->VerMinor).arg(D->VerRevision),
                        QStringLiteral("11.0.0"))) {
        refuse({QStringLiteral("データバージョンが \"Ver11.0.1\" に達していないため、クラウドシェアはご利用できません。"),
                QStringLiteral("クラウドシェアを利用するには、データを選択しデータ更新をおこなってください。")});
        return;
    }
    // Parents (1 and 2) and children (10) are both refused.
    if (D->GassanDataKbn == 1 || D->GassanDataKbn == 2 || D->GassanDataKbn == 10) {
        refuse({QStringLiteral("合算・分散データはクラウドシェアの設定はおこなえません。")});
        return;
    }
    if (D->NetDrive == 1 && D->KyoyuLock == 0) {
        refuse({QStringLiteral("共有保管データはクラウドシェアの設定はおこなえません。"),
                QStringLiteral("[共有取得]ボタンを押してデータを取得してください。"),
                QStringLiteral("※[共有データの取得と保管を自動化する]にチェックがある場合は、チェックを外すと[共有取得]ボタンが有効になります。")});
        return;
    }
    if (!CloudShareKyoyuSync()) return;
    // The record is looked up again after the synchronisation instead of trusting the pointer
    // taken before it, and the row may have no record by now.
    D = GetRowDataListRec(row);
    if (!D) return;
    if (DM->ValidateFbDataBase(SysDef.SERVERNAME, P, 0, 0) == 0) {
        D->Data_Status = mqdbHason;
        DataListRefresh(row);
        SetFuncKeyCaption();
        return;
    }
    if (!DM->IsUseMenu(QStringLiteral("MqTusinSettei"), QStringLiteral("SyoriType=1"))) {
        refuse({QStringLiteral("ログインしたオペレータの処理レベルでは起動が認められていません。"),
                QStringLiteral("一度、データを選択し、「拡張機能」＞「オペレータ登録」より「処理レベル設定」を開き、"),
                QStringLiteral("当該レベルの「通信設定」メニューの起動を許可してください。")});
        return;
    }
    // The usage right is asked only after the password check has passed, because || stops at the
    // first refusal.
    if (!FDataInfomation.IsDataPasswordAuth(Integer(winId()), P) || !FDataInfomation.IsDataSiyouKengen(P)) {
        SetFuncKeyCaption();
        return;
    }
    // Created at the first use and kept for later commands.
    if (!FCloudShareTsuusin) FCloudShareTsuusin = CreateCloudShareService(this);
    ICloudShareService& cloud = *FCloudShareTsuusin;
    bool settled = false;
    // Each round opens the settings and, if needed, sends. A non-zero answer from Cloud_Set leaves
    // with settled still false, so nothing is recorded; a send error from 1 to 9 opens the
    // settings again; anything else settles.
    for (;;) {
        P = GetRowDataPath(row);
        if (cloud.Cloud_Set(P) != 0) break;
        if (cloud.CLOUD_LINE() <= 0 || !cloud.Kara()) {
            settled = true;
            break;
        }
        // The grid is disabled for the length of the send, so the row being sent cannot be changed
        // under it.
        cxGrid1->setEnabled(false);
        SetFuncKeyCaption();
        const Integer sent = cloud.Cloud_Sousin(P, QString(), 0);
        cxGrid1->setEnabled(true);
        // For example 3 shows the message and returns to the settings, while 0 or 10 falls through
        // and settles.
        if (sent >= 1 && sent <= 9) {
            ShowMessageText(2, QStringLiteral("クラウドシェア送信処理でエラーが発生しました。設定画面を開きます。"));
            continue;
        }
        settled = true;
        break;
    }
    if (settled && I >= 0 && I < FDataList.size()) {
        TDataListRec& entry = FDataList[I].Data;
        entry.CloudShare = cloud.CLOUD_LINE() > 0 ? mqcsUse : mqcsUnUse;
        FDataInfomation.WriteIniValue(P, QStringLiteral("DATAINFO"), QStringLiteral("CLOUD_SHARE"),
                                      Integer(entry.CloudShare), false);
        DataListRecUpdate(entry);
        DataListRefresh(row);
        // Shared data taken to this PC is stored silently so that the share learns of the new
        // setting. The store counts as giving the data back, so the lock status is set to 1 again
        // and the data stays taken here.
        if (entry.NetDrive == 1 && entry.KyoyuLock == 1 && KyoyuDataUpLoad(1) > 0) SetKyoyuLockStatus(1, FDataList[I]);
    }
    // Runs after an abandoned setting too, and shows the lock state set just above.
    DataListRefresh(row);
    FGrid->setCurrentCell(row, dscol::Code);
    cxGrid1->setFocus();
}
