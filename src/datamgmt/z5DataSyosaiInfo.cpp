/*
 * Shows the details of one data set in a modal dialog, takes changes to its list name and locks,
 * and can rebuild its database. The widgets are built once and the instance is reused: SetPrepar
 * leads to SetDisplay, which reads the information file, fills the labels and decides from status,
 * version and sharing what may be changed. OK only copies the edits into members and closes with
 * mrOk; it writes nothing to the data. The rebuild on F7 does write: it locks the list row, makes
 * a copy, runs a backup-and-restore worker and puts the copy back on failure.
 */
#include "datamgmt/z5DataSyosaiInfo.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "controls/xAnimeProgressDialog.h"
#include "controls/xEditBase.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/z5AppInfo.h"
#include "datamgmt/uAccClasses_worker.h"

using namespace dmdetail;

namespace {

const QString kNone = QStringLiteral("設定なし");
// Doubles as a switch: F1Click starts a rebuild only while F7 carries exactly this text, so
// captions and behaviour change together.
const QString kRebuildCaption = QStringLiteral("F7:再構築");

// The company name keeps the width of the list-name edit and ends with an ellipsis when longer.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // Replaces QLabel's painting altogether. Only the drawing is shortened; text() keeps the full
    // name, which btnOKClick copies into the list-name edit.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(r, int(alignment()), fontMetrics().elidedText(text(), Qt::ElideRight, r.width()));
    }
};

// The list-name edit tells the dialog when an input-method composition starts or ends.
class ListNameEdit : public TCustomKeyEdit {
public:
    using TCustomKeyEdit::TCustomKeyEdit;
    // May be empty. It is called after the base class has handled the change, so the listener
    // already sees the new composing state.
    std::function<void()> OnImeStatusChange;

protected:
    void imeStarted() override {
        TCustomKeyEdit::imeStarted();
        if (OnImeStatusChange) OnImeStatusChange();
    }
    void imeEnded(const QString& reading) override {
        TCustomKeyEdit::imeEnded(reading);
        if (OnImeStatusChange) OnImeStatusChange();
    }
};

// Names a data set's kind from the pair of codes: 2 with 3 gives 個人(クリニック). A pair not in the
// table, such as 1 with 2, gives an empty string, which SetDisplay takes as a data set not set up
// yet.
QString kindName(Integer ADataKbn, Integer ACodeKbn) {
    struct Kind { Integer dataKbn, codeKbn; const char* name; };
    static const Kind kinds[] = {{1, 1, "法人"},     {2, 1, "個人(一般)"},       {2, 2, "個人(不動産)"},
                                 {3, 1, "医療法人"}, {2, 3, "個人(クリニック)"}, {2, 4, "個人(農業)"}};
    for (const Kind& k : kinds)
        if (k.dataKbn == ADataKbn && k.codeKbn == ACodeKbn) return QString::fromUtf8(k.name);
    return QString();
}

QString orNone(const QString& AText) { return AText.isEmpty() ? kNone : AText; }

// Swaps or adds the extension, so vmacc2.fbk with .fb_ becomes vmacc2.fb_. A dot counts only
// behind the last slash: /a.b/data has no extension of its own and becomes /a.b/data.fd_, not
// /a.fd_.
QString withExtension(const QString& AFile, const QString& AExtension) {
    const qsizetype slash = AFile.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = AFile.lastIndexOf(QLatin1Char('.'));
    return (dot > slash ? AFile.left(dot) : AFile) + AExtension;
}

bool clientServer() { return AppType == mqatCS || AppType == mqatSBC; }

// Override cursors form a stack, so one restore would uncover the next; the loop empties it.
void resetCursor() {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------------------------

TDataSyosaiInfoBox::TDataSyosaiInfoBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("DataSyosaiInfoBox"));
    setWindowTitle(QStringLiteral("データの詳細情報"));

    auto caption = [](const QString& text, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    auto value = [](QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setTextInteractionFlags(Qt::NoTextInteraction);
        return l;
    };

    // Management information.
    GroupBox1 = new QGroupBox(QStringLiteral("管理情報"), this);
    auto* g1 = new QGridLayout(GroupBox1);
    g1->setColumnStretch(1, 1);
    txtDataPath = new QPlainTextEdit(GroupBox1);
    txtDataPath->setObjectName(QStringLiteral("txtDataPath"));
    txtDataPath->setReadOnly(true);
    // Room for two lines of a long path plus 12 pixels for the frame and margins.
    txtDataPath->setFixedHeight(txtDataPath->fontMetrics().lineSpacing() * 2 + 12);
    txtDataPath->setFocusPolicy(Qt::NoFocus);
    txtDataPath->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // A path may have no spaces to break at, so it wraps between any two characters.
    txtDataPath->setWordWrapMode(QTextOption::WrapAnywhere);
    lblStatus = value(GroupBox1);
    lblDataUpdateLock = caption(QStringLiteral("データの更新:"), GroupBox1);
    cboxDataUpdateLock = new QCheckBox(QStringLiteral("禁止する"), GroupBox1);
    lblDataReadOnly = caption(QStringLiteral("仕訳の入力:"), GroupBox1);
    cboxDataReadOnly = new QCheckBox(QStringLiteral("禁止する"), GroupBox1);
    cboxStatusClear = new QCheckBox(QStringLiteral("データの状態を回復する"), GroupBox1);
    {
        // Both text roles are coloured because widget styles differ in which one they draw a check
        // box's text with.
        QPalette p = cboxStatusClear->palette();
        p.setColor(QPalette::WindowText, Qt::red);
        p.setColor(QPalette::ButtonText, Qt::red);
        cboxStatusClear->setPalette(p);
    }
    Image1 = new QLabel(GroupBox1);
    Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
    Image1->setFixedSize(24, 24);
    lblDataSeigenMessage =
        new QLabel(QStringLiteral("現在、オペレータ毎のデータ選択は制限されていません。"), GroupBox1);
    lblDataSeigenMessage->setWordWrap(true);
    {
        QPalette p = lblDataSeigenMessage->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        lblDataSeigenMessage->setPalette(p);
        QFont f = lblDataSeigenMessage->font();
        f.setBold(true);
        lblDataSeigenMessage->setFont(f);
    }
    g1->addWidget(caption(QStringLiteral("データフォルダ:"), GroupBox1), 0, 0, Qt::AlignRight | Qt::AlignTop);
    g1->addWidget(txtDataPath, 0, 1);
    g1->addWidget(caption(QStringLiteral("データの状態:"), GroupBox1), 1, 0);
    auto* statusRow = new QHBoxLayout;
    statusRow->addWidget(lblStatus);
    statusRow->addStretch();
    statusRow->addWidget(cboxStatusClear);
    g1->addLayout(statusRow, 1, 1);
    g1->addWidget(lblDataUpdateLock, 2, 0);
    g1->addWidget(cboxDataUpdateLock, 2, 1);
    g1->addWidget(lblDataReadOnly, 3, 0);
    g1->addWidget(cboxDataReadOnly, 3, 1);
    auto* limitRow = new QHBoxLayout;
    limitRow->addWidget(Image1, 0, Qt::AlignTop);
    limitRow->addWidget(lblDataSeigenMessage, 1);
    g1->addLayout(limitRow, 4, 0, 1, 2);

    // Basic information.
    GroupBox2 = new QGroupBox(QStringLiteral("基本情報"), this);
    auto* g2 = new QGridLayout(GroupBox2);
    g2->setColumnStretch(1, 1);
    lblCode = value(GroupBox2);
    lblDataKbn = value(GroupBox2);
    lblName = new ElidedLabel(GroupBox2);
    // Without this a QLabel asks for the width of its whole text, and a long company name would
    // widen the dialog instead of being shortened.
    lblName->setMinimumWidth(1);
    lblKana = value(GroupBox2);
    auto* listName = new ListNameEdit(GroupBox2);
    // The callback is set through the local pointer because the member is declared with a type
    // that need not know it.
    listName->OnImeStatusChange = [this] { txtListNameImeStatusChange(); };
    txtListName = listName;
    txtListName->setObjectName(QStringLiteral("txtListName"));
    txtListName->setMaxLength(40);
    txtListName->setImeMode(imHira);
    lblNendo = value(GroupBox2);
    lblKikan = value(GroupBox2);
    lblTanto = value(GroupBox2);
    lblBumonKanri = value(GroupBox2);
    lblSitenKanri = value(GroupBox2);
    lblSiwakeKensu = value(GroupBox2);
    // The order of this table is the order of the rows on screen.
    const std::pair<const char*, QWidget*> basic[] = {
        {"コード:", lblCode},         {"データ区分:", lblDataKbn},     {"会社名:", lblName},
        {"フリガナ:", lblKana},       {"データリスト名:", txtListName}, {"会計年度:", lblNendo},
        {"会計期間:", lblKikan},       {"担当者コード:", lblTanto},     {"部門管理:", lblBumonKanri},
        {"本支店管理:", lblSitenKanri}, {"仕訳件数:", lblSiwakeKensu}};
    int row = 0;
    // The row number is used for the caption first and raised only when the value is added, so
    // both land on the same row.
    for (const auto& [text, w] : basic) {
        g2->addWidget(caption(QString::fromUtf8(text), GroupBox2), row, 0);
        g2->addWidget(w, row++, 1);
    }

    // Hint area, function keys, OK and Cancel.
    HintArea = new QLabel(this);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HintArea->setFixedHeight(HintArea->fontMetrics().lineSpacing() * 4 + 8);
    auto* keys = new QHBoxLayout;
    // Holds the addresses of the members, since the buttons do not exist yet; the loop fills F1 to
    // F7 through them.
    QPushButton** const fkeys[] = {&F1, &F2, &F3, &F4, &F5, &F6, &F7};
    for (int i = 0; i < 7; ++i) {
        auto* b = new QPushButton(QStringLiteral("F%1:").arg(i + 1), this);
        b->setObjectName(QStringLiteral("F%1").arg(i + 1));
        // Keeps Enter from pressing a function key button by accident, as Qt makes dialog buttons
        // auto-default.
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        // Every button is wide enough for the rebuild caption, so F7 does not jump when that text
        // appears or goes.
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(kRebuildCaption) + 16);
        *fkeys[i] = b;
        keys->addWidget(b);
    }
    keys->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnCancel = new QPushButton(QStringLiteral("キャンセル"), this);
    for (QPushButton* b : {btnOK, btnCancel}) {
        b->setAutoDefault(false);
        b->setMinimumWidth(84);
        keys->addWidget(b);
    }
    // Both buttons share one handler, which tells them apart by the sender and does nothing for
    // F1.
    for (QPushButton* b : {F1, F7}) QObject::connect(b, &QPushButton::clicked, this, [this, b] { F1Click(b); });
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(10, 10, 10, 10);
    main->addWidget(GroupBox1);
    main->addWidget(GroupBox2);
    main->addWidget(HintArea);
    main->addLayout(keys);
    // Room for 30 full-width characters; the edit accepts up to 40 and scrolls beyond that.
    const int nameWidth = txtListName->fontMetrics().horizontalAdvance(QStringLiteral("あ")) * 30;
    txtListName->setMinimumWidth(nameWidth);
    // The dialog takes the size of what it shows: the rows hidden for a data set leave no gap.
    main->setSizeConstraint(QLayout::SetFixedSize);

    xAnimeProgressDialog1 = std::make_unique<TxAnimeProgressDialog>(this);

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    // The list dialogs keep one instance: closing only hides it.
    ManualFree = true;
    FProcType = 0;
    // SetDisplay turns this off where nothing may be edited and does not turn it on again, so it
    // must be true before an editable data set is prepared.
    FFormEnabled = true;
    FStatusClearShow = false;
    FUpdateLock = FReadOnly = 0;
    FDataPlaceRec = SysDef.DataPlaceRec;
    FDataInfomation = std::make_unique<TDataInfomation>();
    // Set as the last step: showEvent takes false as a failed construction and closes the dialog.
    InitFlg = true;
}

TDataSyosaiInfoBox::~TDataSyosaiInfoBox() = default;

// Counts from 1 like the keys themselves: 7 gives F7, and 0 or 8 gives null.
QPushButton* TDataSyosaiInfoBox::funcKey(Integer AIndex) const {
    QPushButton* const keys[] = {F1, F2, F3, F4, F5, F6, F7};
    return AIndex >= 1 && AIndex <= 7 ? keys[AIndex - 1] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Preparing
// ---------------------------------------------------------------------------------------------

void TDataSyosaiInfoBox::SetPrepar(bool AValue) {
    // The display is refreshed whichever value is passed, so path, record, list name and locks
    // must be in place before this call.
    FPrepare = AValue;
    SetDisplay();
}

// Fills the whole dialog from the information file and the list record. Runs for each preparation
// and again after a rebuild, so each state it sets must also undo what an earlier data set left in
// the reused widgets.
void TDataSyosaiInfoBox::SetDisplay() {
    FDataInfomation->SetAppType(AppType);
    // Clears the record first; if the read below fails, no value of the previous data set can
    // show.
    TDataInfomation::InitRecord(FDataInfomationRec);
    try {
        FDataInfomation->ReadIniFile(SysDef.SERVERNAME, FDataPath, FDataInfomationRec);
    } catch (const std::exception&) {
        // Unreadable information shows the status and the values the reader left.
    }
    // Without a list record an empty one stands in. Its company name is empty, which disables
    // editing and the rebuild below.
    const TDataListRec row = FDataListRec ? *FDataListRec : TDataListRec{};
    const TDataInfomationRec& info = FDataInfomationRec;

    if (info.Status == mqdsError || info.Status == mqdsLock || row.Shougou.isEmpty()) FFormEnabled = false;

    // The "rebuilt" mark is cleared here too, which is why F1Click sets it only after calling this
    // method.
    FStatusClear = FSaikotikuZumi = FSaikotikuFlg = false;
    // A rebuild needs a named data set that this PC may write. With FProcType 0 that is local data
    // (NetDrive 0, KyoyuLock 0) or shared data taken here (1 and 1); NetDrive 1 with KyoyuLock 0
    // is refused because the data lies on the share. With FProcType 1 the share must report that
    // nobody has taken it.
    if (!row.Shougou.isEmpty())
        FSaikotikuFlg = (FProcType == 0 && row.KyoyuLock == 0 && row.NetDrive == 0) ||
                        (FProcType == 0 && row.KyoyuLock == 1 && row.NetDrive == 1) ||
                        (FProcType == 1 && info.KyoyuStatus == mqksNone);

    lblStatus->setText(GetDataStatusName(info.Status));
    QString shown = FDisplayPath.isEmpty() ? FDataPath : FDisplayPath;
    // An empty search text would match between all characters and fill the path with the title, so
    // the replacement needs a non-empty folder.
    if (!SysDef.APPDATA.isEmpty())
        shown.replace(SysDef.APPDATA, QStringLiteral("[%1のデータ]").arg(AppInfo.AppTitle), Qt::CaseInsensitive);
    txtDataPath->setPlainText(shown);

    // A set with one bit for each status that needs no recovery. Outside stand-alone mqdsExec
    // belongs to it as well, since data in use is normal there.
    FOK_DataStatuses = TMqDataStatuses(1u << mqdsNone);
    if (AppType != mqatSA) FOK_DataStatuses |= TMqDataStatuses(1u << mqdsExec);
    FStatusClearShow = false;
    // For a status outside that set, recovery is offered when data access is unrestricted or the
    // operator is the one recorded in the information file; another operator does not get the
    // check box.
    if (!(FOK_DataStatuses & (1u << info.Status))) {
        const bool noLimit = DM ? DM->IsDataAccessSeigenNasi() : SysDef.DataSeigenNasi == 1;
        FStatusClearShow = noLimit || SysDef.OPCODE == info.OpCode;
    }
    // While recovery is offered the other fields are closed, so OK then serves the recovery alone.
    if (FStatusClearShow) FFormEnabled = false;
    cboxStatusClear->setVisible(FStatusClearShow);
    // The instance is reused, so a tick left from the previous data set must not carry over.
    cboxStatusClear->setChecked(false);

    cboxDataUpdateLock->setChecked(FUpdateLock == 1);
    cboxDataReadOnly->setChecked(FReadOnly == 1);
    lblDataSeigenMessage->setVisible(SysDef.DataSeigenNasi == 1);
    Image1->setVisible(SysDef.DataSeigenNasi == 1);

    // Basic information.
    txtListName->setEnabled(true);
    lblCode->setText(orNone(info.Code));
    const QString kind = kindName(info.DataKbn, info.CodeKbn);
    lblDataKbn->setText(orNone(kind));
    // Data without a known kind has no name to edit. The disabled edit also makes btnOKClick skip
    // its check for an empty name.
    if (kind.isEmpty()) txtListName->setEnabled(false);
    lblName->setText(orNone(info.Shougou));
    lblName->update();
    lblKana->setText(orNone(info.Kana));
    // Without a list name of its own the data set starts with its company name.
    txtListName->setText(FListName.isEmpty() ? info.Shougou : FListName);
    lblNendo->setText(info.Nendo > 0 ? QStringLiteral("%1期").arg(info.Nendo) : kNone);
    TDateTime kishu = 0, kimatu = 0;
    // Both dates must be present and readable. The emptiness tests come first, and one bad date
    // shows the period as not set rather than half a range.
    const bool period = !info.Kishu.isEmpty() && !info.Kimatu.isEmpty() && TryStrToDate(info.Kishu, kishu) &&
                        TryStrToDate(info.Kimatu, kimatu);
    lblKikan->setText(period ? orNone(fnKikanText(kishu, kimatu)) : kNone);
    lblTanto->setText(info.Tanto != 0 ? QString::number(info.Tanto) : kNone);
    // For example, management kind 1 with 5 departments shows 損益のみに5部門設定; kinds other than 1 and 2
    // count as not set.
    if (info.BumonKanri == 1) lblBumonKanri->setText(QStringLiteral("損益のみに%1部門設定").arg(info.BumonCnt));
    else if (info.BumonKanri == 2) lblBumonKanri->setText(QStringLiteral("全科目に%1部門設定").arg(info.BumonCnt));
    else lblBumonKanri->setText(kNone);
    lblSitenKanri->setText(info.SitenKanri == 1 ? QStringLiteral("%1支店設定").arg(info.SitenCnt) : kNone);
    lblSiwakeKensu->setText(QStringLiteral("%1件").arg(info.Siwake));
    // For a locked data set these values are shown as dashes, so that a missing count is not read
    // as zero entries.
    if (info.Status == mqdsLock) {
        for (QLabel* l : {lblKana, lblBumonKanri, lblSitenKanri}) l->setText(QStringLiteral("-"));
        lblSiwakeKensu->setText(QStringLiteral("-件"));
    }

    // What may be changed.
    cboxDataUpdateLock->setEnabled(true);
    lblDataUpdateLock->setEnabled(true);
    // The entry lock needs data of version 12.0 or later. Only major and minor are compared: 11
    // and 9 give 11.9.0, which is too old, while 12 and 0 give 12.0.0, which passes.
    const bool readOnlyLock =
        fnIsVersionOrLater(QStringLiteral("%1.%2.0").arg(info.VerMajor).arg(info.VerMinor), QStringLiteral("12.0.0"));
    cboxDataReadOnly->setEnabled(readOnlyLock);
    lblDataReadOnly->setEnabled(readOnlyLock);
    // The editable look is restored first because the previous data set may have left the
    // read-only one; the block below closes the fields again where needed.
    setReadOnlyLook(false);
    if (!FFormEnabled) {
        for (QWidget* w : {static_cast<QWidget*>(cboxDataUpdateLock), static_cast<QWidget*>(lblDataUpdateLock),
                           static_cast<QWidget*>(cboxDataReadOnly), static_cast<QWidget*>(lblDataReadOnly)})
            w->setEnabled(false);
        setReadOnlyLook(true);
    }

    // The order matters, as later lines win. OK appears for editing or recovery, but an error
    // takes it away, and damaged data loses the recovery check box too, because clearing a status
    // does not mend a database.
    btnOK->setVisible(FFormEnabled || FStatusClearShow);
    if (info.Status == mqdsError) btnOK->setVisible(false);
    if (info.Status == mqdsHason) {
        btnOK->setVisible(false);
        cboxStatusClear->setVisible(false);
    }

    // Must follow setReadOnlyLook, since the hint of the list name depends on whether the edit is
    // read-only.
    SetHints();
    SetFuncKeyCaptions();
    FirstTimeFlg = false;
}

// Turns the list-name edit into something that looks like a label, and back: no frame, no focus
// and the background of the group box.
void TDataSyosaiInfoBox::setReadOnlyLook(bool AReadOnly) {
    txtListName->setReadOnly(AReadOnly);
    txtListName->setFrame(!AReadOnly);
    txtListName->setFocusPolicy(AReadOnly ? Qt::NoFocus : Qt::StrongFocus);
    QPalette p = txtListName->palette();
    // The normal colour comes from the application's palette, because the edit's own palette may
    // still hold the group box colour from an earlier call.
    p.setColor(QPalette::Base, AReadOnly ? GroupBox2->palette().color(QPalette::Window)
                                         : QApplication::palette(txtListName).color(QPalette::Base));
    txtListName->setPalette(p);
}

void TDataSyosaiInfoBox::SetHints() {
    const QString title = QStringLiteral("[%1のデータ]").arg(AppInfo.AppTitle);
    // The hint gives the path unshortened and explains the title that may replace its beginning in
    // the field.
    SetControlHint(txtDataPath, (FDisplayPath.isEmpty() ? FDataPath : FDisplayPath) + QStringLiteral("|データの場所です。") + QStringLiteral("\r\n\r\n") + title +
                                    QStringLiteral("は、") + QLatin1Char('"') + SysDef.APPDATA + QLatin1Char('"') +
                                    QStringLiteral("です。"));
    SetControlHint(cboxStatusClear,
                   QStringLiteral("データ状態を回復します。|「データ処理中にアプリケーションが異常終了した」等でデータが「使用中」になってしまった場合に、この項目にチェックを入れて［OK］を押すと次回よりデータの選択が可能となります。"));
    SetControlHint(cboxDataUpdateLock,
                   QStringLiteral("データ更新の許可／禁止を設定します。|この項目にチェックを入れると、「データ選択」画面から古いバージョンのデータ（更新が必要なデータ）の選択を不可にします。\r\n※選択不可データはグレー表示されます。"));
    SetControlHint(cboxDataReadOnly,
                   QStringLiteral("仕訳入力の許可／禁止を設定します。|この項目にチェックを入れると、仕訳の入力、訂正及び削除処理を禁止にします。"));
    SetControlHint(txtListName,
                   txtListName->isReadOnly()
                       ? QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名です。|「データ選択」画面におけるﾃﾞｰﾀの表示名です。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。")
                       : QStringLiteral("ﾃﾞｰﾀ選択画面におけるﾃﾞｰﾀの表示名を変更できます。|「データ選択」画面におけるﾃﾞｰﾀの表示名を変更できます。\r\n決算書、試算表、元帳などの社名の印字は「基本設定」の「名称・期間」ﾀﾌﾞで変更します。"));
    SetControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    SetControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
}

bool TDataSyosaiInfoBox::listNameImeOn() const { return txtListName->imeComposing(); }

// Clears all captions and then names F7 if a rebuild is allowed. During an input-method
// composition F7 belongs to the input method, which uses it for katakana conversion, so the
// caption goes away and with it the command.
void TDataSyosaiInfoBox::SetFuncKeyCaptions() {
    for (Integer i = 1; i <= 7; ++i) funcKey(i)->setText(QStringLiteral("F%1:").arg(i));
    if (FSaikotikuFlg && !listNameImeOn()) F7->setText(kRebuildCaption);
}

void TDataSyosaiInfoBox::txtListNameImeStatusChange() { SetFuncKeyCaptions(); }

// ---------------------------------------------------------------------------------------------
// Showing, keys, OK
// ---------------------------------------------------------------------------------------------

void TDataSyosaiInfoBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    if (!InitFlg) {
        InitMessage2InfoRec(1, MessageInfoRec);
        MessageInfoRec.Caption[0].Text =
            QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle());
        ShowMessageBox2(MessageInfoRec);
        // Closing waits for the next turn of the event loop, because the dialog is still inside
        // its own show event here.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // Paints at once, so the contents are visible before the focus moves and the wait cursor goes.
    repaint();
    // With nothing to edit the focus goes to Cancel, so the keyboard can still leave the dialog.
    if (FFormEnabled && txtListName->isEnabled()) txtListName->setFocus();
    else btnCancel->setFocus();
    resetCursor();
}

void TDataSyosaiInfoBox::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    // The keypad modifier is allowed because Qt can report it for a key pressed without Shift,
    // Ctrl or Alt.
    if (Shift == Qt::NoModifier || Shift == Qt::KeypadModifier) {
        // Maps the key to its button: VK_F1 + 6 gives index 7, the rebuild. Key is set to 0 so
        // that the base class does not act on it again.
        if (Key >= VK_F1 && Key <= VK_F1 + 6) {
            funcKey(Integer(Key - VK_F1) + 1)->click();
            Key = 0;
        } else if (Key == VK_F1 + 7) {
            // F8 has no button here and is swallowed before the base class sees it.
            Key = 0;
        }
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TDataSyosaiInfoBox::btnOKClick() {
    // An empty name keeps the dialog open whatever the answer is. Agreeing only fills in the
    // company name, and the operator presses OK again to accept it.
    if (txtListName->isEnabled() && fnTrimZenkaku(txtListName->text()).isEmpty()) {
        TMessage2InfoRec box;
        InitMessage2InfoRec(3, box);
        box.Caption[0].Text = QStringLiteral("データリスト名が入力されていません。会社名を設定しますか？");
        if (ShowMessageBox2(box) == mrOk) txtListName->setText(lblName->text());
        return;
    }
    // From here on the members hold the result; nothing is copied to them on Cancel, which closes
    // without passing here.
    FListName = txtListName->text();
    FStatusClear = FStatusClearShow && cboxStatusClear->isChecked();
    FUpdateLock = cboxDataUpdateLock->isChecked() ? 1 : 0;
    FReadOnly = cboxDataReadOnly->isChecked() ? 1 : 0;
    done(mrOk);
}

// ---------------------------------------------------------------------------------------------
// Rebuild
// ---------------------------------------------------------------------------------------------

void TDataSyosaiInfoBox::showInformation(const QStringList& ALines) {
    // Lines beyond Message2LineCount are dropped, as the message record has a fixed number of
    // places.
    TMessage2InfoRec box;
    InitMessage2InfoRec(2, box);
    for (int i = 0; i < ALines.size() && i < Message2LineCount; ++i) box.Caption[i].Text = ALines.at(i);
    ShowMessageBox2(box);
}

void TDataSyosaiInfoBox::F1Click(QPushButton* ASender) {
    // Testing the caption instead of the flag also blocks the rebuild while a composition has
    // taken F7 away.
    if (ASender != F7 || F7->text() != kRebuildCaption) return;
    // Other users can be connected only outside stand-alone, and the rebuild replaces the database
    // file, so it is refused while somebody works in it.
    if (clientServer() && DM &&
        DM->AccDatInConnection(1, SysDef.SERVERNAME, FDataPath, false)) {
        showInformation({QStringLiteral("現在、他のユーザーがデータに接続中です。他のユーザーがデータに接続している間はデータの再構築は行えません。")});
        return;
    }
    TMessage2InfoRec box;
    InitMessage2InfoRec(3, box);
    box.Caption[0].Text = QStringLiteral("データの再構築を行いますか？");
    box.Caption[1].Text = QStringLiteral("注意１）データサイズによりデータ再構築に時間がかかる場合があります。再構築中にコンピュータの電源は切らないで下さい。");
    if (FDataInfomationRec.Status == mqdsHason)
        box.Caption[2].Text = QStringLiteral("注意２）破損データの場合はデータ再構築が適正に行われない場合があります。");
    if (ShowMessageBox2(box) != mrOk) return;
    if (!RebuildData()) return;
    showInformation({QStringLiteral("データの再構築は適正に行われました。")});
    // Reads the information again because a successful rebuild has reset the status, which can
    // open fields or remove the recovery check box.
    SetDisplay();
    // Must come after SetDisplay, which clears this mark.
    FSaikotikuZumi = true;
}

// Starts the suspended worker and checks every 300 milliseconds whether it has ended. The wait
// afterwards joins the thread, so the result is read only when it can no longer change.
bool TDataSyosaiInfoBox::RunRebuildWorker(TBackupRestoreThread& AWorker) {
    AWorker.Resume();
    while (!AWorker.TerminatedFlg()) fnWaitMilliSec(300);
    AWorker.wait();
    return AWorker.Result();
}

// Rebuilds the database by a backup and a restore. D is the database, C a copy made first and B
// the backup file in between. Returns true only if the worker and, for data on the share, the copy
// back both succeeded; lock, work files and progress window are cleared up on either result.
bool TDataSyosaiInfoBox::RebuildData() {
    TxAnimeProgressDialog& progress = *xAnimeProgressDialog1;
    progress.SetCaption(QStringLiteral("再構築中"));
    progress.SetInfoLabel(QStringLiteral("再構築中、しばらくお待ちください…"));
    progress.SetAviFile(joinPath(SysDef.EXEPATH, QStringLiteral("progress.avi")));
    progress.SetCancelBtnShow(false);
    progress.Execute(this);

    auto worker = std::make_unique<TBackupRestoreThread>(true);
    const TMqAppType appType = AppType;
    // With data on the share the worker runs on copy C in the local temp folder and the result is
    // copied over D. Otherwise it works on D directly and C, which lies beside D with the
    // extension .fd_, is what a failure returns to.
    const bool sharedCopy = FProcType == 1 && FSaikotikuFlg;
    const QString temp = fnExcludeBackslash(SysDef.APPTEMP);
    const QString d = joinPath(FDataPath, DataFile);
    const QString c = sharedCopy ? joinPath(temp, DataFile) : withExtension(d, QStringLiteral(".fd_"));
    // Outside stand-alone the backup file stays in the data folder, otherwise it goes to the local
    // temp folder. In both cases vmacc2.fbk becomes vmacc2.fb_.
    const QString b = withExtension(clientServer() ? joinPath(FDataPath, QStringLiteral("vmacc2.fbk"))
                                                   : joinPath(temp, QStringLiteral("vmacc2.fbk")),
                                    QStringLiteral(".fb_"));
    bool result = false;
    bool locked = false;
    bool copied = false; // C holds a copy of D made here
    bool failed = false; // D may no longer be what it was: C goes back over it
    QString details;
    try {
        SetDataListLock(true);
        // Set only once the lock call has returned, so a refused lock is not released at the end.
        locked = true;
        // Removes work files of earlier runs before C is made, since C can be one of these temp
        // files. They lie on this PC, so the stand-alone type is passed whatever the application
        // type is.
        for (const QString& f : {joinPath(temp, QStringLiteral("vmacc2.fbk")), joinPath(temp, DataFile),
                                 joinPath(temp, DataIniFile)})
            if (DM->AccFileExists(f, mqatSA)) DM->AccDeleteFile(f, mqatSA, false);
        // If this copy fails, D has not been touched: failed stays false and nothing is put back.
        if (!DM->AccCopyFile(d, c, appType)) {
            progress.AnimationActive(false);
            showInformation({QStringLiteral("データ再構築の前処理（会計データのコピー）に失敗しました。")});
        } else {
            copied = true;
            TBackupRestoreThread& w = *worker;
            w.ProcType = 3;
            w.ToolType = mqttIBComp;
            w.ServerName = SysDef.SERVERNAME;
            w.DataBaseName = sharedCopy ? c : d;
            // The restore goes into the same database the backup was taken from, which is why the
            // copy must exist before the worker starts.
            w.RecvDataBaseName = w.DataBaseName;
            w.FileName = b;
            w.RestoreIndex = true;
            result = RunRebuildWorker(w);
            if (!result) details = w.ErrInfomation().ErrMessage1;
            // For shared data D stays untouched until this line; a failed copy turns the whole run
            // into a failure.
            if (result && sharedCopy) result = DM->AccCopyFile(c, d, appType);
            // The status is cleared only after everything before it has worked, so a failed
            // rebuild keeps its warning.
            if (result) FDataInfomation->WriteIniFileDataStatus(FDataPath, mqdsNone);
            failed = !result;
        }
    } catch (const std::exception& e) {
        result = false;
        // After an exception there is something to put back only if C was made. Without it the
        // message is shown right here, otherwise the block below reports.
        failed = copied;
        details = QString::fromUtf8(e.what());
        if (!copied) {
            progress.AnimationActive(false);
            showInformation({QStringLiteral("データ再構築の処理に失敗しました。"), details});
        }
    }

    // A failed run, with or without an exception, puts the copy back; the copy is only deleted
    // once it is no longer the one good database.
    bool keepCopy = false;
    if (failed) {
        progress.AnimationActive(false);
        bool putBack = false;
        try {
            putBack = DM->AccCopyFile(c, d, appType);
        } catch (const std::exception&) {
            putBack = false;
        }
        // If the copy cannot be put back, C may be the last good database, so it is kept and its
        // path is told to the operator.
        keepCopy = !putBack;
        QStringList lines{QStringLiteral("データ再構築の処理に失敗しました。")};
        if (!details.isEmpty()) lines << details;
        if (keepCopy) lines << QStringLiteral("再構築前のデータを次のファイルに残しました。") << c;
        showInformation(lines);
    }

    try {
        // Both deletions share one handler: if removing C throws, B is left as well.
        if (!keepCopy && DM->AccFileExists(c, appType)) DM->AccDeleteFile(c, appType, false);
        if (DM->AccFileExists(b, appType)) DM->AccDeleteFile(b, appType, false);
    } catch (const std::exception&) {
        // Left-over work files are removed by the next rebuild.
    }
    if (locked) {
        // A failed unlock is reported but not thrown, because the rebuild is already decided and
        // its result must still reach the caller.
        try {
            SetDataListLock(false);
        } catch (const std::exception& e) {
            reportError(e, QStringLiteral("TDataSyosaiInfoBox.SetDataListLock"),
                        QStringLiteral("データリストのロック解除に失敗しました。"), true);
        }
    }
    // The worker is freed before the window goes and the dialog is brought to the front again.
    worker.reset();
    pcForceForegroundWindow(TWindowHandle(Handle()));
    progress.Hide();
    show();
    return result;
}

// Marks the data set's list row as locked by this operator for the rebuild, or frees it. Nothing
// happens in stand-alone, without a record or when the record already carries a lock: a lock held
// before is neither overwritten nor released. The record itself is not changed here, so the lock
// and the unlock call reach the same decision.
void TDataSyosaiInfoBox::SetDataListLock(bool ALock) {
    if (!clientServer() || !FDataListRec || FDataListRec->DataLock >= 1 || !DM) return;
    const Integer opCode = plainOpCode(SysDef.OPCODE);
    // A data place above 0 keeps its rows in DATALIST_EX, where the place is part of the key;
    // otherwise DATALIST is used.
    const bool place = FDataPlaceRec > 0;
    platform::ibx::TransactionScope scope(DM->IBTransactionDEF);
    TDM::TIBSQL& q = DM->IBSQLDEF;
    try {
        q.SetSQL(place ? QStringLiteral("UPDATE DATALIST_EX SET DATALOCK=:DATALOCK\n"
                                        "WHERE (DATAPLACEREC=:DATAPLACEREC)AND(REC=:REC)AND(GROUPID=:GROUPID)")
                       : QStringLiteral("UPDATE DATALIST SET DATALOCK=:DATALOCK\n"
                                        "WHERE (REC=:REC)AND(GROUPID=:GROUPID)"));
        // The lock value is the operator's code, so others can see who holds it; 0 frees the row.
        q.ParamByName(QStringLiteral("DATALOCK")).setInteger(ALock ? opCode : 0);
        q.ParamByName(QStringLiteral("REC")).setInteger(FDataListRec->Rec);
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        // This parameter exists only in the DATALIST_EX statement, so it is set only for that one.
        if (place) q.ParamByName(QStringLiteral("DATAPLACEREC")).setInteger(FDataPlaceRec);
        q.ExecQuery();
        q.Close();
    } catch (...) {
        // A refused lock leaves nothing to keep: what this call started is rolled back.
        if (q.Open()) q.Close();
        throw;
    }
    // Reached only when the update ran and the query was closed; an exception leaves the scope
    // without a commit.
    scope.Commit();
}
