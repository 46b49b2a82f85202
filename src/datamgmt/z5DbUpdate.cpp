/*
 * Carries out the version upgrade of one database, either the definition database (type 0) or the
 * accounting data (type 1), through a modal dialog. The update lists must be handed over first;
 * DbUpdateInit then compares them with the database's version and fixes the range FStartIndex to
 * FEndIndex of steps still to run, which the list view shows row by row. OK checks that nobody
 * else is connected, then DbUpdateJikkou backs up if needed, runs the steps in order and restores
 * the backup when one fails. Backup and restore go through a worker thread that runWorker waits
 * for. Afterwards the connection is reopened and the dialog closes with mrOk or mrRetry.
 */
#include "datamgmt/z5DbUpdate.h"
#include "controls/DialogKeys.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTreeWidget>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "datamgmt/uAccClasses_worker.h"

using namespace dmdetail;

namespace {

// Draws the badge in memory, a white letter on a filled circle over a transparent ground, so no
// image file is needed. The 32 pixels match the label size set in the constructor, which is not
// scaled either.
QPixmap symbol(const QColor& colour, const QString& mark) {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(colour);
    p.setPen(colour.darker(130));
    p.drawEllipse(2, 2, 28, 28);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    p.setFont(f);
    p.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, mark);
    return pm;
}

// Two strokes make either mark: a green tick for a finished step, a red cross for a failed one.
QIcon statusIcon(bool done) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(done ? QColor(0, 140, 0) : QColor(200, 0, 0), 2.5));
    if (done) {
        p.drawLine(3, 8, 7, 12);
        p.drawLine(7, 12, 13, 3);
    } else {
        p.drawLine(3, 3, 13, 13);
        p.drawLine(13, 3, 3, 13);
    }
    return QIcon(pm);
}

// Compares part by part, and a later part counts only when the earlier ones are equal: 17.0.0 is
// above 16.9.9 because the major number decides. Equal versions give false, so a step the database
// already has is not run again.
bool versionAbove(Integer aMajor, Integer aMinor, Integer aRev, Integer bMajor, Integer bMinor, Integer bRev) {
    if (aMajor != bMajor) return aMajor > bMajor;
    if (aMinor != bMinor) return aMinor > bMinor;
    return aRev > bRev;
}

} // namespace

// Builds the controls once; what depends on the database type is left to DbUpdateInit, which has
// to run before the dialog is of use. The window hints give a title bar without a close button, so
// leaving goes through the buttons and keys handled below.
TDbUpdateBox::TDbUpdateBox(QWidget* AOwner) : QDialog(AOwner) {
    setWindowTitle(QStringLiteral("データベースの更新"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(scaled(472), scaled(520));

    ImageRed = new QLabel(this);
    ImageRed->setPixmap(symbol(QColor(210, 40, 40), QStringLiteral("S")));
    ImageRed->setGeometry(scaled(16), scaled(12), 32, 32);
    // Shares its place with ImageRed; DbUpdateInit shows one and hides the other.
    ImageGrn = new QLabel(this);
    ImageGrn->setPixmap(symbol(QColor(30, 150, 60), QStringLiteral("D")));
    ImageGrn->setGeometry(scaled(16), scaled(12), 32, 32);
    lblTitle1 = new QLabel(QStringLiteral("データの更新を行います。"), this);
    lblTitle1->setGeometry(scaled(60), scaled(12), scaled(396), scaled(32));
    QFont big = lblTitle1->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.2);
    lblTitle1->setFont(big);

    ListView1 = new QTreeWidget(this);
    ListView1->setGeometry(scaled(16), scaled(56), scaled(440), scaled(210));
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setFocusPolicy(Qt::NoFocus);
    // Grid lines, and a selection that stays readable when the list has no focus (it takes none).
    ListView1->setStyleSheet(QStringLiteral(
        "QTreeView::item { border-right: 1px solid #d0d0d0; border-bottom: 1px solid #d0d0d0; }"
        "QTreeView::item:selected { background: #cce4f7; color: black; }"));
    connect(ListView1, &QTreeWidget::itemSelectionChanged, this, [this] { ListView1SelectItem(); });

    RichEdit1 = new QTextEdit(this);
    RichEdit1->setGeometry(scaled(16), scaled(274), scaled(440), scaled(84));
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    cboxAgree = new QCheckBox(QStringLiteral("データの更新に同意します。"), this);
    cboxAgree->setGeometry(scaled(16), scaled(366), scaled(440), scaled(22));
    // The clicked signal comes from the operator's action, not from a change made in code, which
    // is why DbUpdateInit calls cboxAgreeClick itself.
    connect(cboxAgree, &QCheckBox::clicked, this, [this] { cboxAgreeClick(); });
    lblTitle2 = new QLabel(this);
    lblTitle2->setGeometry(scaled(16), scaled(392), scaled(440), scaled(20));
    lblTitle3 = new QLabel(this);
    lblTitle3->setGeometry(scaled(16), scaled(412), scaled(440), scaled(20));
    for (QLabel* l : {lblTitle2, lblTitle3}) l->setStyleSheet(QStringLiteral("color: #ff0000;"));

    pnlProgress = new QWidget(this);
    pnlProgress->setGeometry(scaled(16), scaled(436), scaled(440), scaled(36));
    auto* progressLabel = new QLabel(QStringLiteral("データの更新中です…"), pnlProgress);
    progressLabel->setGeometry(0, 0, scaled(160), scaled(36));
    ProgressBar1 = new QProgressBar(pnlProgress);
    ProgressBar1->setGeometry(scaled(160), scaled(8), scaled(280), scaled(20));
    pnlProgress->hide();

    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    // Both buttons start at the same spot. DbUpdateInit moves them apart for accounting data and
    // hides the cancel button for the definition database.
    btnOk->setGeometry(scaled(380), scaled(480), scaled(80), scaled(28));
    btnCancel->setGeometry(scaled(380), scaled(480), scaled(80), scaled(28));
    btnOk->setAutoDefault(false);
    btnCancel->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, [this] { btnOkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    InstallDialogKeys(this);

    xAnimeProgressDialog1 = std::make_unique<TxAnimeProgressDialog>(this);
    FDefDbUpdateList.clear();
    FUserDbUpdateList.clear();
    // Points at one of the two member lists from the start, so it is not null even before
    // DbUpdateInit. SetUpdateList assigns into those lists, so the pointer stays valid when a list
    // is replaced.
    FpDBUpdateListRec = &FUserDbUpdateList;
}

// A backup or restore that is still running is waited for, because the worker must have ended
// before its owner is destroyed.
TDbUpdateBox::~TDbUpdateBox() {
    if (FBackupRestoreThread && FBackupRestoreThread->isRunning()) {
        while (!FBackupRestoreThread->TerminatedFlg()) fnWaitMilliSec(10);
        FBackupRestoreThread->wait();
    }
}

// Sizes in this form are written for 96 dpi; a screen that reports no usable resolution is treated
// as 96 as well.
int TDbUpdateBox::scaled(int ASize) const { return fnScaleDPI(ASize, logicalDpiX() > 0 ? logicalDpiX() : 96, 96); }

// The list must be in ascending version order: DbUpdateInit takes the first step above the
// database's version as the start and the last entry as the target. Type 0 fills the definition
// list, any other value the accounting list. Call it before DbUpdateInit, which works out the
// range from the list as it then stands.
void TDbUpdateBox::SetUpdateList(Byte ADbType, const TArrayDbUpdateListRec& AList) {
    (ADbType == 0 ? FDefDbUpdateList : FUserDbUpdateList) = AList;
}

// Takes back one override cursor, such as a wait cursor set while the dialog was being prepared;
// with none set, Qt ignores the call.
void TDbUpdateBox::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    update();
    QApplication::restoreOverrideCursor();
}

// Leaves 0.0.0 when there is no data module, the table has no row or the query fails. DbUpdateInit
// then treats each step with a version above 0.0.0 as pending.
void TDbUpdateBox::SetDbVersion() {
    FDbMajor = FDbMinor = FDbRev = 0;
    if (!DM) return;
    TDM::TIBDatabase& db = FDbType == 0 ? DM->IBDatabaseDEF : DM->IBDatabaseDAT;
    TDM::TIBTransaction t;
    t.SetDefaultDatabase(&db);
    // Reads the last committed version of a row and does not wait for other transactions, so
    // another user's open change cannot hold up the dialog.
    t.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    TDM::TIBSQL q(&db, &t);
    try {
        platform::ibx::TransactionScope scope(t);
        // The table differs by database type, but the aliases give both the same field names.
        // Descending order puts the highest version first, so one row is enough.
        q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ") +
                 (FDbType == 0 ? QStringLiteral("VERSION") : QStringLiteral("ACCVERSION")) +
                 QStringLiteral("\nORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.ExecQuery();
        if (!q.Eof()) {
            FDbMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            FDbMinor = q.FieldByName(QStringLiteral("MINOR")).AsInteger();
            FDbRev = q.FieldByName(QStringLiteral("REV")).AsInteger();
        }
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        // The exception may come after some of the parts were read; clearing all three avoids a
        // mixed version number.
        FDbMajor = FDbMinor = FDbRev = 0;
        reportError(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), QStringLiteral("データベースバージョンの取得に失敗しました。"),
                    true);
    }
}

// Takes text such as "16.2.5" as 16, 2 and 5. Unless there are exactly three parts the version
// stays 0.0.0, and a part that is not a number becomes 0.
void TDbUpdateBox::SetDbVersionFromText(const QString& AText) {
    FDbMajor = FDbMinor = FDbRev = 0;
    TMojiBunkatu split;
    split.Delimiter = QLatin1Char('.');
    split.Execute(AText);
    if (split.ItemCount() != 3) return;
    FDbMajor = split.ItemGetter(0).toInt();
    FDbMinor = split.ItemGetter(1).toInt();
    FDbRev = split.ItemGetter(2).toInt();
}

// Prepares one run and must precede DbUpdateJikkou, which uses the type and step range set here. A
// version text given by the caller is used in place of the one stored in the database, so no query
// is made then.
void TDbUpdateBox::DbUpdateInit(Byte ADbType, const QString& AVersionText) {
    FDbType = ADbType;
    FDataUpdateJikkoFlg = false;
    FDataUpdateKekkaFlg = false;
    FDataConnectFlg = 0;
    // -1 means that nothing is pending; DbUpdateJikkou and ListView1SelectItem both test for it.
    FStartIndex = FEndIndex = -1;
    // This target version holds only while the update list is empty; otherwise the last entry
    // replaces it below.
    FMaxUpdateDbMajor = 17;
    FMaxUpdateDbMinor = 0;
    FMaxUpdateDbRev = 0;
    FBackupJikkou = 0;

    ListView1->clear();
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels({QStringLiteral("Ver."), QStringLiteral("説明"), QStringLiteral("状況")});
    ListView1->setColumnWidth(0, scaled(60));
    ListView1->setColumnWidth(1, scaled(280));
    ListView1->setColumnWidth(2, scaled(80));
    RichEdit1->clear();

    btnCancel->setVisible(FDbType == 1);
    if (FDbType == 0) {
        ImageRed->show();
        ImageGrn->hide();
        FpDBUpdateListRec = &FDefDbUpdateList;
        lblTitle1->setText(QStringLiteral("システムデータの更新を行います。"));
        lblTitle2->clear();
        lblTitle3->clear();
        cboxAgree->hide();
        // With no cancel button for this type, OK takes the rightmost place.
        btnOk->move(scaled(380), btnOk->y());
    } else {
        ImageGrn->show();
        ImageRed->hide();
        FpDBUpdateListRec = &FUserDbUpdateList;
        lblTitle1->setText(QStringLiteral("会計データの更新を行います。"));
        lblTitle2->setText(QStringLiteral("バックアップを取得せずに、この処理を行うと元に戻すことが出来ません。"));
        lblTitle3->setText(QStringLiteral("必ずバックアップを取得後に実行することを強く推奨します。"));
        cboxAgree->show();
        btnOk->move(scaled(280), btnOk->y());
        btnCancel->move(scaled(380), btnCancel->y());
    }
    // Must follow the show or hide of the check box, because OK is enabled according to whether
    // that box is hidden or ticked.
    cboxAgreeClick();

    if (!AVersionText.isEmpty()) SetDbVersionFromText(AVersionText);
    else SetDbVersion();

    const TArrayDbUpdateListRec& list = *FpDBUpdateListRec;
    if (!list.isEmpty()) {
        FMaxUpdateDbMajor = list.last().Major;
        FMaxUpdateDbMinor = list.last().Minor;
        FMaxUpdateDbRev = list.last().Rev;
    }
    // The definition database gets 1 whatever its version. For accounting data 1 means at or below
    // the target, 2 the same major and minor with a higher revision, and 0 a higher minor or
    // major. With target 17.0.3, version 16.9.9 gives 1, 17.0.5 gives 2 and 17.1.0 gives 0.
    if (FDbType == 0) {
        FDataConnectFlg = 1;
    } else if (FDbMajor < FMaxUpdateDbMajor || (FDbMajor == FMaxUpdateDbMajor && FDbMinor <= FMaxUpdateDbMinor)) {
        FDataConnectFlg = (FDbMajor == FMaxUpdateDbMajor && FDbMinor == FMaxUpdateDbMinor && FDbRev > FMaxUpdateDbRev) ? 2 : 1;
    } else {
        FDataConnectFlg = 0;
    }

    // Finds the first step above the database's version; that one and all after it are pending.
    // With steps 16.0.1, 16.0.2 and 17.0.0 and a database at 16.0.1, the start is index 1 and the
    // end index 2.
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (versionAbove(list[i].Major, list[i].Minor, list[i].Rev, FDbMajor, FDbMinor, FDbRev)) {
            FStartIndex = Integer(i);
            FDataUpdateJikkoFlg = true;
            break;
        }
    }
    if (FStartIndex < 0) return;
    FEndIndex = Integer(list.size()) - 1;
    for (Integer i = FStartIndex; i <= FEndIndex; ++i) {
        const TDbUpdateListRec& step = list[i];
        // Passing ListView1 as parent appends the row and hands over its ownership. Row k
        // therefore stands for step FStartIndex + k, a relation that ListView1SelectItem and
        // DbUpdateJikkou rely on, so the rows must not be sorted or filtered.
        auto* item = new QTreeWidgetItem(ListView1, {QStringLiteral("%1.%2.%3").arg(step.Major).arg(step.Minor).arg(step.Rev),
                                                     step.Comment1, QString()});
        Q_UNUSED(item);
        // Adds up the steps' DbHenko values; a total above zero makes DbUpdateJikkou take a backup
        // before the first step.
        FBackupJikkou += step.DbHenko;
    }
    ListView1->setCurrentItem(ListView1->topLevelItem(0));
    // Fills the description directly, without relying on the selection signal. Running twice does
    // no harm, as the text is rebuilt from scratch.
    ListView1SelectItem();
}

// Turns the row into a list index by adding FStartIndex: with a start of 3, row 2 shows step 5.
// The start is tested on its own because it is -1 after a run while the rows remain, and row 1
// would otherwise pass as index 0.
void TDbUpdateBox::ListView1SelectItem() {
    RichEdit1->clear();
    QTreeWidgetItem* item = ListView1->currentItem();
    if (!item) return;
    const int k = ListView1->indexOfTopLevelItem(item);
    if (k + FStartIndex >= 0 && k + FStartIndex < FpDBUpdateListRec->size() && FStartIndex >= 0)
        RichEdit1->setPlainText((*FpDBUpdateListRec)[k + FStartIndex].Comment2);
}

void TDbUpdateBox::cboxAgreeClick() {
    // Tests isHidden rather than isVisible, since a child of a dialog not yet shown counts as not
    // visible although nobody hid it. DbUpdateInit runs this check and may do so before the dialog
    // appears.
    btnOk->setEnabled(cboxAgree->isHidden() || cboxAgree->isChecked());
}

void TDbUpdateBox::keyPressEvent(QKeyEvent* e) {
    // Esc is handled on release, like the other keys of this form.
    if (e->key() == Qt::Key_Escape) return e->accept();
    QDialog::keyPressEvent(e);
}

// Esc goes through btnCancelClick, so it is ignored during a run just like the button. F12 stands
// for OK; the enabled test is needed because the direct call would otherwise pass by the consent
// check box.
void TDbUpdateBox::keyReleaseEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        return e->accept();
    }
    if (e->key() == Qt::Key_F12) {
        if (btnOk->isEnabled()) btnOkClick();
        return e->accept();
    }
    QDialog::keyReleaseEvent(e);
}

void TDbUpdateBox::btnCancelClick() {
    // The Tag is 1 from the start of btnOkClick until its end, so the dialog cannot be closed
    // under a running update.
    if (btnOk->property("Tag").toInt() != 1) done(mrCancel);
}

// Lists the logged-on operators for the message in btnOkClick, one per "\r"-ended line with the
// code padded to four digits, so code 12 appears as "[ 0012 ]". Gives an empty text for accounting
// data. An error is swallowed and whatever was collected so far is returned, as the list merely
// adds detail to the message.
QString TDbUpdateBox::GetLogonUserText() {
    if (FDbType != 0 || !DM) return QString();
    QString text;
    try {
        DM->fnAccDefConnected(SysDef.SERVERNAME, false);
        TLoginUserListOnDef users;
        users.Execute(SysDef.GROUPID, SysDef.OPCODE, false);
        for (Integer i = 0; i < users.ItemCount(); ++i)
            text += QStringLiteral("[ %1 ]:  %2\r").arg(users.ItemGetterCode(i), 4, 10, QLatin1Char('0')).arg(users.ItemGetterName(i));
    } catch (...) {
    }
    // btnOkClick closed this connection before asking, so it is closed again here, after an error
    // too.
    if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
    return text;
}

// Runs one backup (AProcType 0) or restore (1) of ADataBase, using FBackupFilePath as the file,
// and returns when it has ended. Any exception counts as failure. The progress dialog offers no
// cancel, since a restore broken off halfway would leave no usable database.
bool TDbUpdateBox::runWorker(Integer AProcType, const QString& ADataBase, const QString& ACaption, const QString& AText) {
    xAnimeProgressDialog1->SetCaption(ACaption);
    xAnimeProgressDialog1->SetInfoLabel(AText);
    xAnimeProgressDialog1->SetAviFile(joinPath(SysDef.EXEPATH, QStringLiteral("progress.avi")));
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    xAnimeProgressDialog1->Execute(this);
    bool result = false;
    try {
        // Created suspended, so that all parameters are in place before Resume lets it start.
        if (!FBackupRestoreThread) FBackupRestoreThread = std::make_unique<TBackupRestoreThread>(true);
        TBackupRestoreThread& w = *FBackupRestoreThread;
        w.ProcType = AProcType;
        w.ToolType = (AppType == mqatCS || AppType == mqatSBC) ? mqttGBak : mqttIBComp;
        w.FDataBaseType = FDbType;
        w.ServerName = SysDef.SERVERNAME;
        w.DataBaseName = ADataBase;
        w.FileName = FBackupFilePath;
        w.RestoreIndex = true;
        w.MyNumberKakunin = false;
        if (AProcType == 1) w.Inf_UseMyNumberKbn = AccInf.UseMyNumberKbn;
        w.Resume();
        while (!w.TerminatedFlg()) fnWaitMilliSec(300);
        // The flag ends the polling loop; this joins the thread, so the error details and result
        // are read after it has finished.
        w.wait();
        FBackupRestoreErrInfo = w.ErrInfomation();
        result = w.Result();
    } catch (...) {
        result = false;
    }
    // The error details were copied above because they go with the worker. The next call creates a
    // new one.
    FBackupRestoreThread.reset();
    raise();
    xAnimeProgressDialog1->Hide();
    show();
    return result;
}

// Returns 1 when all pending steps succeeded and 0 when one failed, with the old data restored if
// a backup had been made. Returns -1 when nothing was pending or when the backup or the restore
// failed. The range is cleared on each way out, so another run needs DbUpdateInit first.
Integer TDbUpdateBox::DbUpdateJikkou(Byte ADbType) {
    Q_UNUSED(ADbType); // the kind of the last DbUpdateInit
    Integer result = -1;
    const QString database = FDbType == 0 ? joinPath(SysDef.IBPATHDEF, DataDefFile) : joinPath(SysDef.IBPATHDAT, DataFile);
    FBackupFilePath = joinPath(SysDef.APPTEMP, QStringLiteral("dataup.fbk"));
    FBackupKept = false;
    FDataUpdateKekkaFlg = false;
    FBackupRestoreErrInfo = TErrInfomation{};
    if (FStartIndex < 0) return result;

    const bool backup = FBackupJikkou > 0;
    if (backup) {
        // The definition database is connected for the backup and closed again straight after it,
        // before the steps begin.
        if (FDbType == 0 && !DM->IBDatabaseDEF.Connected()) DM->fnAccDefConnected(SysDef.SERVERNAME, true);
        const bool ok = runWorker(0, database, QStringLiteral("データ更新の準備中"), QStringLiteral("準備中、しばらくお待ちください…"));
        if (FDbType == 0 && DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
        fnSafeDeleteFile(joinPath(SysDef.USER, QStringLiteral("更新前データ")), 3, false, false); // check-sources: outside data roots
        if (!ok) {
            // Without the backup there is no way back, so no step is run and the database keeps
            // its state.
            FStartIndex = FEndIndex = -1;
            return -1;
        }
    }

    // One unit per step: a range of 3 to 5 gives a maximum of 3.
    ProgressBar1->setRange(0, FEndIndex - FStartIndex + 1);
    ProgressBar1->setValue(0);
    pnlProgress->show();
    bool allDone = true;
    for (Integer i = FStartIndex; i <= FEndIndex; ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i - FStartIndex);
        const TDbUpdateListRec& step = (*FpDBUpdateListRec)[i];
        Integer r = 0;
        try {
            // Only a return value of 1 is success. A step without a function yields 0, as does one
            // that throws, and both are treated as failed.
            r = step.UpdateFunc ? step.UpdateFunc() : 0;
        } catch (...) {
            r = 0;
        }
        if (r == 1) {
            if (item) {
                item->setText(2, QStringLiteral("完了"));
                item->setIcon(2, statusIcon(true));
            }
            ProgressBar1->setValue(ProgressBar1->value() + 1);
            continue;
        }
        if (item) {
            item->setText(2, r == 18 ? QStringLiteral("ﾌｧｲﾙ不足") : QStringLiteral("失敗"));
            item->setIcon(2, statusIcon(false));
        }
        allDone = false;
        // Later steps are not tried after a failure, because they expect the version this one
        // should have produced.
        break;
    }
    fnWaitMilliSec(300);
    pnlProgress->hide();
    QApplication::restoreOverrideCursor();

    // Overwrites the partly updated database with the backup. When no step asked for a backup
    // there is nothing to restore, and the steps already done stay.
    if (!allDone && backup) {
        if (!runWorker(1, database, QStringLiteral("更新前データの復元中"), QStringLiteral("復元中、しばらくお待ちください…"))) {
            // The only good copy is kept and named in the failure message.
            FBackupKept = true;
            FStartIndex = FEndIndex = -1;
            return -1;
        }
    }
    FStartIndex = FEndIndex = -1;
    if (allDone) {
        // All steps up to the last list entry have run, so the target version is taken over
        // without reading the database again.
        FDbMajor = FMaxUpdateDbMajor;
        FDbMinor = FMaxUpdateDbMinor;
        FDbRev = FMaxUpdateDbRev;
        result = 1;
    } else {
        result = 0;
    }
    FDataUpdateKekkaFlg = result == 1;
    return result;
}

Integer TDbUpdateBox::DbSilentUpdateJikkou(Byte ADbType) {
    Q_UNUSED(ADbType);
    if (FDbType == 0) {
        if (DM && !DM->IBDatabaseDEF.Connected()) DM->fnAccDefConnected(SysDef.SERVERNAME, true);
        return 1;
    }
    return -1;
}

// Checks for other users, runs the update, reports a failure, reconnects and closes the dialog.
// The Tag guards against a second start by mouse or F12 while this one is still going.
void TDbUpdateBox::btnOkClick() {
    if (btnOk->property("Tag").toInt() == 1) return;
    btnOk->setProperty("Tag", 1);
    setResult(mrRetry); // until a run succeeds
    bool refused = false;
    if (FDbType == 0) {
        // The program's own connection is closed first, so that the check after it concerns other
        // operators.
        if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
        if (DM->AccDatInConnection(0, SysDef.SERVERNAME, SysDef.IBPATHDEF, false)) {
            TMessageInfoRec box;
            InitMessageBoxRec(box);
            box.MessageType = 1;
            box.WindowTitle = QStringLiteral("情報");
            box.MainCaption = QStringLiteral("現在、他のオペレータがシステムを利用中です。\rデータベースの更新を行うにはシステムを終了するようにご連絡して下さい。");
            // Two heading lines come first, then one line per operator; the empty piece after the
            // last "\r" is dropped.
            box.MessageCaption = QStringList{QStringLiteral("利用中のオペレータ (異常終了時のオペレータ含む)"), QString()} +
                                 GetLogonUserText().split(QLatin1Char('\r'), Qt::SkipEmptyParts);
            box.WindowPosition = poScreenCenter;
            ShowMessageBox(box);
            refused = true;
        }
    } else {
        if (DM->IBDatabaseDAT.Connected()) DM->fnAccDatDisConnected(SysDef.IBPATHDAT, false, false, false);
        if (DM->AccDatInConnection(1, SysDef.SERVERNAME, SysDef.IBPATHDAT, false)) {
            ShowMessageText(2, QStringLiteral("現在、他のオペレータが会計データを利用中です。\rデータベースの更新を行うには会計データの利用を停止するようにご連絡して下さい。"),
                            {mbYes});
            refused = true;
        }
    }
    if (!refused) {
        DbUpdateJikkou(FDbType);
        // The file is removed after a success and after a restore that worked. It stays when the
        // restore failed, because FBackupKept is set then.
        if (!FBackupKept && !FBackupFilePath.isEmpty() && QFile::exists(FBackupFilePath)) QFile::remove(FBackupFilePath); // check-sources: outside data roots
        if (FDataUpdateKekkaFlg) {
            setResult(mrOk);
        } else {
            TMessage2InfoRec box;
            InitMessage2InfoRec(1, box);
            box.Caption[0].Text = FDbType == 0 ? QStringLiteral("システムデータの更新に失敗しました。")
                                               : QStringLiteral("会計データの更新に失敗しました。");
            // Counts on from the headline in entry 0, so blocks follow without gaps: the error
            // details take 1 to 3 and the backup notice 4 and 5, or 1 and 2 when there are no
            // details.
            int line = 1;
            if (!FBackupRestoreErrInfo.ErrMessage1.isEmpty()) {
                box.Caption[line++].Text = QStringLiteral("[エラー内容]");
                box.Caption[line++].Text = FBackupRestoreErrInfo.ErrMessage1;
                box.Caption[line++].Text = FBackupRestoreErrInfo.ErrMessage2;
            }
            if (FBackupKept) {
                box.Caption[line++].Text = QStringLiteral("更新前のデータは次のファイルに残しています。");
                box.Caption[line++].Text = FBackupFilePath;
            }
            ShowMessageBox2(box);
        }
    }
    // The connection comes back as it was before the run.
    if (FDbType == 0) {
        if (!DM->IBDatabaseDEF.Connected()) DM->fnAccDefConnected(SysDef.SERVERNAME, true);
    } else {
        if (!DM->IBDatabaseDAT.Connected()) DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
        DM->fnAccDatDisConnected(SysDef.IBPATHDAT, true, false, false);
        DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
        // Reads the accounting information again after the reconnect, since the steps or a restore
        // may have changed what was loaded earlier.
        if (DM->IBDatabaseDAT.Connected()) DM->fnGetAccInfo();
    }
    // Reached after a refused run as well; left at 1, the Tag would make a reused dialog ignore
    // both OK and Esc.
    btnOk->setProperty("Tag", 0);
    // A refused or failed run closes the dialog as well: the caller sees mrRetry and decides.
    done(FDataUpdateKekkaFlg ? mrOk : mrRetry);
}
