// The communication form's screen: the slot grid with its hint area and function keys, the life
// cycle of the form, its option lines, the connection of the work's company data, the filling of
// the grid from the slot list and the data list of the operator's group.
#include "comm/z5DataTusin.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPen>

#include "comm/z5DataTusin_transfer.h"
#include "comm/z5WaitMess.h"
#include "controls/ControlTypes.h"
#include "controls/xPlButton.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/uAccClasses_worker.h"

using tusin_transfer::normalCursor;

namespace {

// The grid panel gets 397 - 128 = 269 pixels of height. The grid placed in it starts at 26 and is
// 240 high, so it ends at 266, just inside. A change to either height has to keep that sum.
constexpr int kClientWidth = 989;
constexpr int kClientHeight = 397;
constexpr int kBottomHeight = 128;

const QString kConnectFailed = QStringLiteral("　\r\nデータの接続に失敗したため、データ選択画面を開きます。\r\n ");

// Qt keeps override cursors on a stack, so a call here adds an entry that has to be taken off
// again. The slot screen methods pair it with normalCursor() once their work is done.
void hourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }

// A null or unreadable date gives an empty string instead of a wrong day, so a period built from
// two such texts keeps its separator and merely lacks that side.
QString dateText(const QVariant& AValue) {
    const QDateTime dt = AValue.toDateTime();
    return dt.isValid() ? dt.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}

TDateTime fieldDate(const platform::ibx::TIBField& AField) { return AField.AsTDateTime(); }

// The first N characters of a slot-list text (its dates carry a time behind them).
QString left10(const QString& AText) { return AText.left(10); }

} // namespace

// ---------------------------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------------------------

void TfmDataTusin::buildScreen() {
    setWindowTitle(QStringLiteral("データ通信"));
    setFixedSize(kClientWidth, kClientHeight);
    Position = poScreenCenter;
    // Only the system menu: no maximise, minimise or context help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // The widgets are given a parent, so Qt deletes them together with the form. That is why
    // FormDestroy() releases the thread and the other helpers but no widget.
    pnlClient = new QWidget(this);
    pnlClient->setObjectName(QStringLiteral("pnlClient"));
    pnlClient->setGeometry(0, 0, kClientWidth, kClientHeight - kBottomHeight);

    Label1 = new QLabel(QStringLiteral("中継サーバー情報"), pnlClient);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 6, 300, 18);

    cxgDt1 = new TcxGrid(pnlClient);
    cxgDt1->setObjectName(QStringLiteral("cxgDt1"));
    cxgDt1->setGeometry(12, 26, 965, 240);
    cxgDt1Tbl1 = cxgDt1->View();
    cxgDt1Tbl1->setObjectName(QStringLiteral("cxgDt1Tbl1"));
    cxgDt1Tbl1->CreateBand();
    struct ColDef {
        TcxGridBandedColumn** Field;
        const char* Caption;
        int Width;
    };
    // The order of this table fixes the column numbers used elsewhere: 0 number, 1 status, 2 name,
    // 3 year, 4 period, 5 and 6 the two times, 7 version. SetValues() and DisplayTexts() calls
    // pass these as bare numbers, so inserting or moving an entry means changing those calls too.
    const ColDef cols[] = {
        {&cxcDt1Tbl1No, "No.", 40},           {&cxcDt1Tbl1Cs, "状況", 75},
        {&cxcDt1Tbl1Name, "データ名", 300},    {&cxcDt1Tbl1Year, "会計年度", 80},
        {&cxcDt1Tbl1Period, "会計期間", 180},  {&cxcDt1Tbl1SendTime, "送信日時", 134},
        {&cxcDt1Tbl1RecvTime, "受信日時", 134}, {&cxcDt1Tbl1Ver, "バージョン", 85},
    };
    int tag = 0;
    for (const ColDef& c : cols) {
        TcxGridBandedColumn* col = cxgDt1Tbl1->CreateColumn();
        col->Caption = QString::fromUtf8(c.Caption);
        col->Width = c.Width;
        // The tag repeats the creation order, and the draw handler below passes it on to
        // Tusin_CellDraw() as the column number. Hiding the status column does not renumber the
        // others.
        col->Tag = tag++;
        col->ValueType = TcxValueType::String;
        col->AlignHorz = col == cols[2].Field[0] ? TcxAlignHorz::Left : TcxAlignHorz::Center;
        col->HeaderAlignHorz = TcxAlignHorz::Center;
        *c.Field = col;
    }
    cxcDt1Tbl1Name->AlignHorz = TcxAlignHorz::Left;
    cxgDt1Tbl1->Options.GroupByBox = false;
    cxgDt1Tbl1->Options.Editing = false;
    cxgDt1Tbl1->Options.Sorting = false;
    cxgDt1Tbl1->Options.Filtering = false;
    cxgDt1Tbl1->Options.ColumnMoving = false;
    cxgDt1Tbl1->Options.ColumnHorzSizing = false;
    cxgDt1Tbl1->Options.ColumnVertSizing = false;
    cxgDt1Tbl1->Options.CellSelect = false;
    cxgDt1Tbl1->Options.AlwaysShowEditor = false;
    cxgDt1Tbl1->Options.ImmediateEditor = false;
    // A header of 22 and ten rows of 21 make 232 pixels, which fits the grid's 240. The vertical
    // scroll bar is switched off further down, so taller rows would put the last slots out of
    // reach.
    cxgDt1Tbl1->SetDataRowHeight(21);
    cxgDt1Tbl1->SetHeaderHeight(22);
    // The view's Styles entries hold the addresses of these member styles, not copies, so the
    // styles have to live as long as the grid. FormShow() relies on this as well when it recolours
    // the odd-row style and attaches it.
    cxsCxgDefault.Name = QStringLiteral("cxsCxgDefault");
    cxsCxgDefault.SetColor(clWhite);
    cxsCxgDefault.SetTextColor(clBlack);
    cxsCxgContentOdd.Name = QStringLiteral("cxsCxgContentOdd");
    cxsCxgContentOdd.SetColor(clWhite);
    cxsCxgSelectedRow.Name = QStringLiteral("cxsCxgSelectedRow");
    cxsCxgSelectedRow.SetColor(clWhite);
    cxsCxgSelectedRow.SetTextColor(0x0080FF);
    cxgDt1Tbl1->Styles.Content = &cxsCxgDefault;
    // The inactive selection looks as the data module's selection style.
    cxgDt1Tbl1->Styles.Inactive = DM ? DM->cxStyleRepository1().value(0, &cxsCxgSelectedRow) : &cxsCxgSelectedRow;
    cxgDt1Tbl1->Styles.Selection = &cxsCxgSelectedRow;
    cxgDt1Tbl1->ApplyOptions();
    // The ten slots always fit.
    cxgDt1Tbl1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cxgDt1Tbl1->BeginUpdate();
    // All rows are created here, once. The later filling just writes texts into records 0 to
    // SlotCount - 1, so a free slot is still a row that can be focused and chosen.
    for (int i = 0; i < SlotCount; ++i) cxgDt1Tbl1->AppendRecord();
    cxgDt1Tbl1->EndUpdate();
    cxgDt1Tbl1->ApplyLayout();
    // Tusin_CellDraw() decides the colours, indent and frame from the row, focus, column and text,
    // and this handler does nothing but paint the answer. A cell without a column is left with
    // done untouched.
    cxgDt1Tbl1->OnCustomDrawCell = [this](TcxGridBandedTableView* view, QPainter* canvas,
                                          TcxGridTableDataCellViewInfo& info, bool& done) {
        if (!info.Column) return;
        const int column = info.Column->Tag;
        const TCellDraw d = Tusin_CellDraw(info.RecordIndex, info.RecordFocused, column, info.DisplayText);
        // The indent goes into a copy and moves the left edge of the content alone. The frame
        // below is drawn from the unshifted Bounds, so it still runs along the real cell edge.
        TcxGridTableDataCellViewInfo shifted = info;
        shifted.ContentBounds.setLeft(info.ContentBounds.left() + d.LeftShift);
        PaintGridCell(view, canvas, shifted, colorFromTColor(d.Background), colorFromTColor(d.TextColor));
        if (d.Frame) {
            const QColor frame = colorFromTColor(d.FrameColor);
            const QRect r = info.Bounds;
            // Each cell draws half of the frame width: a width of 4 gives bands of 2 pixels, while
            // a width of 1 gives 0 and so no band. QRect::bottom() and right() name the last pixel
            // inside, hence the + 1: with bottom 20 and a band of 2, the band starts at 19 and
            // covers 19 and 20.
            const int w = d.FrameWidth / 2;
            canvas->fillRect(QRect(r.left(), r.top(), r.width(), w), frame);
            canvas->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), frame);
            // The top and bottom bands are drawn for each framed cell, but the side bands depend
            // on their own flags, so neighbouring cells can share one frame around the whole row.
            if (d.FrameLeft) canvas->fillRect(QRect(r.left(), r.top(), w, r.height()), frame);
            if (d.FrameRight) canvas->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), frame);
        }
        done = true;
    };
    // The focus handler uses the function key pointers, which are filled further down in this
    // method, so the focused row must not change before buildScreen() is through.
    QObject::connect(cxgDt1Tbl1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                     [this](const QModelIndex& now, const QModelIndex& before) {
                         // The very first focus has no previous row and the loss of focus has no
                         // new one. Both skip the record-changed handler, while the buttons and
                         // captions are refreshed in any case.
                         if (now.isValid() && before.isValid()) cxgDt1Tbl1FocusedRecordChanged(now.row());
                         focusedRowButtons();
                         Tusin_BtnCaption();
                         // The cell drawing depends on which record is focused, so the whole
                         // viewport is repainted. This makes the row just left lose its focused
                         // look along with the new row gaining it.
                         cxgDt1Tbl1->viewport()->update();
                     });

    btnDataInfo = new TxPlButton(pnlClient);
    btnDataInfo->setObjectName(QStringLiteral("btnDataInfo"));
    btnDataInfo->CaptionA().setCaption(QStringLiteral("情報"));
    btnDataInfo->setGeometry(820, 4, 75, 24);
    // Both small buttons share one click handler and hand it the sender, which is what tells them
    // apart there. They start hidden.
    btnDataInfo->OnClick = [this](QObject* s) { btnShareDataClick(s); };
    btnDataInfo->hide();
    btnListUpdate = new TxPlButton(pnlClient);
    btnListUpdate->setObjectName(QStringLiteral("btnListUpdate"));
    btnListUpdate->CaptionA().setCaption(QStringLiteral("更新"));
    btnListUpdate->setGeometry(900, 4, 75, 24);
    btnListUpdate->OnClick = [this](QObject* s) { btnShareDataClick(s); };
    btnListUpdate->hide();

    pnlBottom = new QWidget(this);
    pnlBottom->setObjectName(QStringLiteral("pnlBottom"));
    pnlBottom->setGeometry(0, kClientHeight - kBottomHeight, kClientWidth, kBottomHeight);

    PanelHint = new QFrame(pnlBottom);
    PanelHint->setObjectName(QStringLiteral("PanelHint"));
    PanelHint->setFrameShape(QFrame::StyledPanel);
    PanelHint->setGeometry(16, 4, 956, 74);
    // Disabling the panel also disables the label inside it, and Qt then paints the label with the
    // Disabled colour group. The palette below therefore sets black for that group, or the hint
    // would appear in the greyed text colour.
    PanelHint->setEnabled(false);
    HintArea = new QLabel(PanelHint);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setGeometry(4, 2, 948, 70);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setAutoFillBackground(true);
    QPalette pal = HintArea->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::Disabled, QPalette::WindowText, Qt::black);
    HintArea->setPalette(pal);

    struct KeyDef {
        TxPlButton** Field;
        const char* Name;
        const char* Caption;
        int Left;
        bool Visible;
    };
    // The keys stand 88 pixels apart and are 84 wide, which leaves gaps of 4. F12 sits apart at
    // 892 with a width of 80 and so ends at 972, the same right edge as the hint panel (16 + 956).
    // The captions last until Tusin_BtnCaption(), which FormCreate() runs soon after this.
    const KeyDef keys[] = {
        {&ESC, "ESC", "ESC:ｷｬﾝｾﾙ", 16, true}, {&F1, "F1", "F1:ヘルプ", 104, true},
        {&F2, "F2", "F2:", 192, true},         {&F3, "F3", "F3:", 280, true},
        {&F4, "F4", "F4:", 368, true},         {&F5, "F5", "F5:", 456, true},
        {&F6, "F6", "F6:", 544, false},        {&F7, "F7", "F7:閉じる", 632, false},
        {&F8, "F8", "F8:印刷", 720, false},    {&F12, "F12", "F12:実行", 892, true},
    };
    for (const KeyDef& k : keys) {
        auto* b = new TxPlButton(pnlBottom);
        b->setObjectName(QString::fromLatin1(k.Name));
        // The test compares the address of the member, not the button stored in it, so it works
        // although the member is filled at the end of the pass.
        b->setGeometry(k.Left, 84, k.Field == &F12 ? 80 : 84, 36);
        b->CaptionA().setCaption(QString::fromUtf8(k.Caption));
        b->setVisible(k.Visible);
        // Every key but ESC goes to F1Click() with the pressed button as its argument, so a key
        // added to the table reaches that handler without further wiring.
        if (k.Field == &ESC) b->OnClick = [this](QObject* s) { ESCClick(s); };
        else b->OnClick = [this](QObject* s) { F1Click(s); };
        *k.Field = b;
    }
    HintObject = HintArea;
}

// Without the status column the widths add up to 40 + 300 + 80 + 180 + 134 + 134 + 85 = 953 before
// scaling, inside the grid's 965. The number column keeps the width it was created with.
void TfmDataTusin::applyRelayGridLayout() {
    auto scaled = [this](int w) { return fnScaleDPI(w, PixelsPerInch, 96); };
    cxcDt1Tbl1Cs->Visible = false;
    cxcDt1Tbl1Name->Width = scaled(300);
    cxcDt1Tbl1Year->Width = scaled(80);
    cxcDt1Tbl1Period->Width = scaled(180);
    cxcDt1Tbl1SendTime->Width = scaled(134);
    cxcDt1Tbl1RecvTime->Width = scaled(134);
    cxcDt1Tbl1Ver->Width = scaled(85);
    cxgDt1Tbl1->ApplyLayout();
}

// The status column comes back here and the others give up room for it: 40 + 75 + 266 + 53 + 175 +
// 128 + 128 + 85 = 950 before scaling. The three captions changed below are not reset by
// applyRelayGridLayout(), so this is a step away from the layout that FormCreate() sets up.
void TfmDataTusin::Tusin_CloudGridLayout() {
    auto scaled = [this](int w) { return fnScaleDPI(w, PixelsPerInch, 96); };
    cxcDt1Tbl1Cs->Visible = true;
    cxcDt1Tbl1Cs->Width = scaled(75);
    cxcDt1Tbl1Name->Width = scaled(266);
    cxcDt1Tbl1Year->Width = scaled(53);
    cxcDt1Tbl1Period->Width = scaled(175);
    cxcDt1Tbl1SendTime->Width = scaled(128);
    cxcDt1Tbl1RecvTime->Width = scaled(128);
    cxcDt1Tbl1Ver->Width = scaled(85);
    for (int i = 0; i < SlotCount; ++i) cxgDt1Tbl1->SetValues(i, 0, QString::number(i + 1));
    cxcDt1Tbl1Year->Caption = QStringLiteral("年度");
    cxcDt1Tbl1SendTime->Caption = QStringLiteral("使用開始日時");
    cxcDt1Tbl1RecvTime->Caption = QStringLiteral("最終更新日時");
    cxgDt1Tbl1->ApplyLayout();
}

// The buttons are derived from the texts shown in the name and status cells, not from the slot
// arrays. Whoever fills the grid must therefore call this after the texts are in place. With no
// focused record nothing changes.
void TfmDataTusin::focusedRowButtons() {
    const int row = cxgDt1Tbl1->FocusedRecordIndex();
    if (row < 0) return;
    Tusin_FocusedRowButtons(cxgDt1Tbl1->DisplayTexts(row, 2), cxgDt1Tbl1->DisplayTexts(row, 1));
}

// The key buttons must exist, so buildScreen() has to come first. The texts depend on FProcType,
// which can change after creation; the method is cheap to repeat and is run again on each change
// of row and on the focus message.
void TfmDataTusin::Tusin_BtnCaption() {
    ESC->CaptionA().setCaption(QStringLiteral("ESC:ｷｬﾝｾﾙ"));
    F1->CaptionA().setCaption(QStringLiteral("F1:ヘルプ"));
    F2->CaptionA().setCaption(QStringLiteral("F2:"));
    F3->CaptionA().setCaption(QStringLiteral("F3:"));
    F6->CaptionA().setCaption(QStringLiteral("F6:"));
    F7->CaptionA().setCaption(QStringLiteral("F7:"));
    F8->CaptionA().setCaption(QStringLiteral("F8:"));
    if (FProcType < 25) {
        F4->CaptionA().setCaption(QStringLiteral("F4:"));
        F5->CaptionA().setCaption(QStringLiteral("F5:ﾃﾞｰﾀ削除"));
        F12->CaptionA().setCaption(QStringLiteral("F12:実  行"));
    } else {
        F4->CaptionA().setCaption(QStringLiteral("F4: 解除"));
        F5->CaptionA().setCaption(QStringLiteral("F5: 削除"));
        F12->CaptionA().setCaption(QStringLiteral("F12: 選択"));
    }
}

// ---------------------------------------------------------------------------------------------
// Properties and option lines
// ---------------------------------------------------------------------------------------------

void TfmDataTusin::SetOptions(const QStringList& AOptions) {
    FOptions = AOptions;
    // Looks up a "name=value" line. The first matching line wins, the name has to match exactly,
    // and the value is all that follows the first equals sign: "SyoriType=25" gives "25". The
    // found flag tells a missing line from one with an empty value.
    auto value = [this](const QString& name, bool& found) {
        found = false;
        for (const QString& line : FOptions) {
            const int eq = line.indexOf(QLatin1Char('='));
            if (eq < 0 || line.left(eq) != name) continue;
            found = true;
            return line.mid(eq + 1);
        }
        return QString();
    };
    bool found = false;
    bool ok = false;
    Integer kind = value(QStringLiteral("SyoriType"), found).trimmed().toInt(&ok);
    // A missing, unreadable or negative kind ends as -1 and leaves FProcType as it was, so a bad
    // option line cannot switch the form to an undefined kind of work.
    if (!found || !ok) kind = -1;
    if (kind >= 0) FProcType = kind;

    const QString style = value(QStringLiteral("FormStyle"), found);
    // A missing or unreadable style counts as 0. Numbers other than 0, 1 and 2, for instance 7 or
    // -1, are all taken as 3, the style that stays on top.
    Integer s = 0;
    if (found) {
        s = style.trimmed().toInt(&ok);
        if (!ok) s = 0;
    }
    // There are no MDI frames here: the two MDI kinds are plain windows; only staying on top
    // changes the window.
    FFormStyle = s == 0 || s == 1 || s == 2 ? s : 3;
    // Qt hides a visible window when its flags change, so the options belong before the form is
    // shown; FormActivate() has to call show() again for the same reason.
    setWindowFlag(Qt::WindowStaysOnTopHint, FFormStyle == 3);
}

// FProcType decides what happens here, so SetOptions() has to run first. Kinds 1, 2 and 25 do not
// fill the grid yet: their list is prepared on the first activation, where the wait window and
// questions can appear over the visible form. The other kinds fill it at once, whatever AValue is.
void TfmDataTusin::SetPrepare(bool AValue) {
    FPrepare = AValue;
    if (FProcType == 2) {
        MenuMin = false;
        SysDef.OneTimeDataPath.clear();
    }
    if (FProcType != 1 && FProcType != 2 && FProcType != 25) Chukei_ListHyouji();
    FirstTimeFlg = false;
}

// ---------------------------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------------------------

void TfmDataTusin::FormCreate(QObject* /*Sender*/) {
    // The base form's creation handler ran in its constructor.
    DisConectyoyaku = false;
    HistAdd = true;
    MenuMin = MultiShow = FormSize = Zoom = false;
    FOptions.clear();
    FPrepare = false;
    FDataPath.clear();
    FZenkaiDataPath.clear();
    FSortType = mqstAsc;
    // With no sort column chosen, Tusin_DataListYomikomi() reads in ascending REC order; it turns
    // to descending order just for column 0 with a sort type other than mqstAsc.
    FSortRow = -1;
    FMessageList.clear();
    InitMessageBoxRec(FMessageBox);
    if (FDataInfomation) FDataInfomation->SetAppType(AppType);
    // The screen is built once; a second run of this handler keeps the existing widgets. The two
    // calls after it use the columns and keys directly and so must not be moved before it.
    if (!cxgDt1) buildScreen();
    applyRelayGridLayout();
    Tusin_BtnCaption();
    InitFlg = true;
    RestoreSW = false;
}

void TfmDataTusin::FormShow(QObject* Sender) {
    TBSDI::FormShow(Sender);
    cxgDt1Tbl1->Options.FocusRect = true;
    cxgDt1Tbl1->Options.HideSelection = false;
    cxgDt1Tbl1->Options.InvertSelect = false;
    cxgDt1Tbl1->ApplyOptions();
    // The row numbers shown are one-based while the records count from 0, so record 0 shows "1".
    // CLOUD_LINE uses the same one-based count.
    for (int i = 0; i < SlotCount; ++i) cxgDt1Tbl1->SetValues(i, 0, QString::number(i + 1));
    if (FProcType < 20) {
        cxgDt1Tbl1->SetFocusedRecordIndex(0);
    } else if (AccInf.CLOUD_LINE > 0) {
        if (isVisible() && cxgDt1->isEnabled()) cxgDt1Tbl1->setFocus();
        // CLOUD_LINE 3 focuses record 2, and a number above SlotCount is held at the last slot. A
        // value of 0 or less means no line is set and leaves the focus where it is.
        cxgDt1Tbl1->SetFocusedRecordIndex(qMin<Integer>(AccInf.CLOUD_LINE, SlotCount) - 1);
    }
    if (FProcType == 1 || FProcType == 2) {
        cxsCxgContentOdd.SetColor(FProcType == 1 ? 0xE1F0FF : 0xFFD9BB); // RGB 255,240,225 / 187,217,255
        cxgDt1Tbl1->Styles.ContentOdd = &cxsCxgContentOdd;
    }
}

void TfmDataTusin::FormActivate(QObject* Sender) {
    TBSDI::FormActivate(Sender);
    // The list is prepared on the first activation alone. Chukei_ListJyunbi() lowers syokisw
    // before it opens any other window, so activations caused by those windows, or by the show()
    // below, do not start it again.
    if ((FProcType == 1 || FProcType == 2 || FProcType == 25) && syokisw) {
        Chukei_ListJyunbi();
        // Out of the topmost band once the list is there; changing the flag re-shows the window.
        if (windowFlags() & Qt::WindowStaysOnTopHint) {
            setWindowFlag(Qt::WindowStaysOnTopHint, false);
            show();
        }
    }
    normalCursor();
}

// Leaving the form should give the program its company data back, so a connection that is down at
// this point is tried once more. If that fails, the path is emptied along with the message that
// the data selection follows. CanClose stays true on every path: a failed connection does not keep
// the form open.
void TfmDataTusin::FormCloseQuery(QObject* /*Sender*/, bool& CanClose) {
    CanClose = true;
    if (!DM) return;
    if (!DM->IBDatabaseDAT.Connected()) {
        FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, workDataPath(), true);
        if (FDatConnected) {
            if (!DM->fnGetAccInfo()) {
                ShowMessageText(0, kConnectFailed);
                SysDef.IBPATHDAT.clear();
            } else if (!DM->fnGetExistsOpeDefSisetu()) {
                // The connection is not dropped here. The flag is picked up by FormClose(), which
                // is why the close query has to run before the close handler.
                DisConectyoyaku = true;
            }
            // The host program's notification hooks are not installed in this program.
        } else {
            ShowMessageText(0, kConnectFailed);
            SysDef.IBPATHDAT.clear();
        }
    }
    endDefTransaction();
}

// The base handler runs first because it may set Action itself; the choice made below for kinds 25
// and 26 has to be the last word.
void TfmDataTusin::FormClose(QObject* Sender, TCloseAction& Action) {
    TBSDI::FormClose(Sender, Action);
    if (DisConectyoyaku) Tusin_DatDisConnect();
    // The slot choice is only hidden: its caller reads the choice and frees the form.
    if (FProcType == 25 || FProcType == 26) Action = caHide;
    normalCursor();
}

void TfmDataTusin::FormDestroy(QObject* Sender) {
    KeyHookRemove();
    FMessageList.clear();
    FDataInfomation.reset();
    // A backup or restore thread may still be running when the form goes. Waiting for it before
    // the reset keeps the thread object alive until its work has ended, at the price that
    // destruction blocks that long.
    if (FBackupRestoreThread) {
        FBackupRestoreThread->wait();
        FBackupRestoreThread.reset();
    }
    FOptions.clear();
    TBSDI::FormDestroy(Sender);
}

// FInClose is shared with FormDone(). Whichever of the two comes first runs the close query and
// raises the flag; if the base class then enters the other, or this one again, the call goes
// straight through and the query is not repeated.
void TfmDataTusin::closeEvent(QCloseEvent* e) {
    if (FInClose) {
        TBSDI::closeEvent(e);
        return;
    }
    FInClose = true;
    bool can = true;
    FormCloseQuery(this, can);
    TBSDI::closeEvent(e);
    FInClose = false;
}

void TfmDataTusin::FormDone(int r) {
    if (FInClose) {
        TBSDI::FormDone(r);
        return;
    }
    // A modal result ends the form as closing does: the close query and the close handler.
    FInClose = true;
    bool can = true;
    // The order matters: the query may reconnect the data and raise DisConectyoyaku, the close
    // handler acts on that flag, and then the base ends the dialog with its result.
    FormCloseQuery(this, can);
    TCloseAction action = caHide;
    FormClose(this, action);
    TBSDI::FormDone(r);
    FInClose = false;
    // The form is still executing its own method, so it cannot be deleted on the spot;
    // deleteLater() leaves that to the event loop. Kinds 25 and 26 come back from FormClose() with
    // caHide and stay alive for the caller.
    if (action == caFree) deleteLater();
}

void TfmDataTusin::HandleFocusChangedMessage() {
    Tusin_BtnCaption();
    TBSDI::HandleFocusChangedMessage();
}

// ---------------------------------------------------------------------------------------------
// The work's company data
// ---------------------------------------------------------------------------------------------

QString TfmDataTusin::workDataPath() const { return FProcType < 20 ? SysDef.IBPATHDAT : HIBPATHDAT; }

// Commits a transaction left open on the definition database and does nothing when there is none,
// so callers can use it as a closing step without knowing what ran before.
void TfmDataTusin::endDefTransaction() {
    if (DM && DM->IBTransactionDEF.InTransaction()) DM->IBTransactionDEF.Commit();
}

// Returns true when the data is already connected, and also when there is no data module. A failed
// connection or failed company information shows the message and gives false. Unlike the close
// query, this leaves SysDef.IBPATHDAT as it is, so the same path can be tried again.
bool TfmDataTusin::Tusin_DatConnect() {
    bool result = true;
    if (DM && !DM->IBDatabaseDAT.Connected()) {
        FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, workDataPath(), true);
        if (FDatConnected) {
            if (!DM->fnGetAccInfo()) {
                ShowMessageText(0, kConnectFailed);
                result = false;
            } else if (!DM->fnGetExistsOpeDefSisetu()) {
                // This case gives false without a message and without disconnecting. The
                // connection stays up until FormClose() sees the flag.
                DisConectyoyaku = true;
                result = false;
            }
        } else {
            ShowMessageText(0, kConnectFailed);
            result = false;
        }
    }
    endDefTransaction();
    return result;
}

// Nothing to disconnect counts as success. Standard exceptions are turned into false, so that a
// failing disconnect cannot break off the closing of the form.
bool TfmDataTusin::Tusin_DatDisConnect() {
    try {
        if (DM && DM->IBDatabaseDAT.Connected()) DM->fnAccDatDisConnected(workDataPath(), true, false, false);
        endDefTransaction();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// The slot screen
// ---------------------------------------------------------------------------------------------

void TfmDataTusin::Chukei_ListJyunbi() {
    if (FProcType != 1 && FProcType != 2 && FProcType != 25 && FProcType != 26) {
        syokisw = false;
        return;
    }
    // Lowered before the message, the wait window and the question below, because each of them can
    // bring a new activation of this form while the preparation is still running.
    syokisw = false;
    normalCursor();
    // After the check above, kinds 1 and 2 take the first file name, and 25 and 26 the second.
    _DataBackupFile_2 = FProcType < 21 ? QStringLiteral("vmacc2.fbk") : QStringLiteral("zuvor.fbk3");
    // The host's query is optional and is skipped when it is not set. On a positive answer the
    // method ends without a list, and since syokisw is already down, a later activation does not
    // try again.
    if (pub_fnMenuQuery && pub_fnMenuQuery(10, QString()) > 0) {
        ShowMessageText(0, QStringLiteral("　\r\n現在メニュー以外の画面を表示中なので、") + syorimei +
                               QStringLiteral("処理は行えません。\r\n "));
        return;
    }
    hourglass();
    const bool cloud = FProcType >= 25;
    WaitMessOwner = this;
    std::unique_ptr<TfmWaitMess> wait = std::make_unique<TfmWaitMess>(this);
    wait->resize(435, 194);
    wait->show();
    wait->CheckBox1->hide();
    wait->CheckBox4->hide();
    wait->CheckBox5->hide();
    const QString listStep = cloud ? QStringLiteral("クラウドシェア情報確認") : QStringLiteral("中継サーバー情報確認");
    wait->SetStep(wait->CheckBox2, QStringLiteral("認証チェック　実行中"), wsRunning);
    wait->SetStep(wait->CheckBox3, listStep, wsPending);
    wait->Refresh();
    Tusin_Pause();
    if (FProcType == 1) {
        setWindowTitle(QStringLiteral("データ送信"));
        HelpFile = QStringLiteral("tsusin01.html");
    } else if (FProcType == 2) {
        setWindowTitle(QStringLiteral("データ受信"));
        HelpFile = QStringLiteral("tsusin02.html");
    }
    // Decides whether Chukei_Jyouhou() runs. Data in use by another operator rules it out for
    // kinds from 21 up, while kinds 1 and 2 leave the choice to the user. Any answer but yes also
    // turns off F5 and F12. The wait window is removed and the list display called in all of these
    // cases.
    bool ask = true;
    if (FProcType >= 21) {
        if (DM && DM->AccDatInConnection(1, SysDef.SERVERNAME, HIBPATHDAT, false)) {
            ShowMessageText(0, QStringLiteral("このデータは他のオペレータが使用中です。 "));
            ask = false;
        }
    } else if (DM && DM->AccDatInConnection(1, SysDef.SERVERNAME, SysDef.IBPATHDAT, false)) {
        const Integer answer = ShowMessageText(3, QStringLiteral("　\r\nこのデータは他のオペレータが使用中です。") +
                                                      windowTitle() + QStringLiteral("を開始しますか？\r\n "),
                                               {mbYes, mbNo});
        if (answer != mrYes) {
            F5Enabled = false;
            F12Enabled = false;
            ask = false;
        }
    }
    if (ask) {
        wait->SetStep(wait->CheckBox2, QStringLiteral("認証チェック　終了"), wsDone);
        wait->SetStep(wait->CheckBox3, listStep + QStringLiteral("　実行中"), wsRunning);
        wait->Refresh();
        Tusin_Pause();
        Chukei_Jyouhou();
    }
    wait.reset();
    normalCursor();
    Chukei_ListHyouji();
}

void TfmDataTusin::Chukei_ListHyouji() {
    // An operator group without entries in the data list ends the method here, before the title,
    // the hint or the grid are touched. The call also refreshes FAllSentakuListRec, so indexes
    // into it taken earlier no longer hold.
    if (Tusin_DataListYomikomi() <= 0) return;
    FZenkaiDataPath = workDataPath();
    switch (FProcType) {
    case 1:
        setWindowTitle(QStringLiteral("データ送信"));
        HintArea->setText(QStringLiteral("［F12］を押すと現在利用中のデータが中継先サーバーの選択したフォルダに送信されます。\r\n\r\n"
                                         "［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 2:
        setWindowTitle(QStringLiteral("データ受信"));
        HintArea->setText(QStringLiteral("［F12］を押すと選択したデータを受信して、現在利用中のデータに上書きします。\r\n\r\n"
                                         "［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 8:
        setWindowTitle(QStringLiteral("サーバー確認"));
        F12->hide();
        HintArea->setText(QStringLiteral("１行目は現金出納帳から送信されたデータです。　　　２行目はヴェマー財務が送信したデータです。\r\n"
                                         "３行目はヴェマー財務が送信したマスターデータです。\r\n\r\n"
                                         "［F5］を押すと中継先サーバーのデータが削除されます。"));
        break;
    case 25:
        setWindowTitle(QStringLiteral("クラウドシェア領域を選択"));
        HintArea->setText(QStringLiteral("どの行でクラウドシェアするかを選んで［F12：選択］を押します。\r\n"
                                         "これからクラウドシェアを始める場合は空白行を、クラウドシェアがスタートしている場合は該当行を選択します。\r\n"
                                         "［F4：解除］は誰も使用してない筈なのに「使用中」のままになってしまった場合に使用します。\r\n"
                                         "［F5：削除］は既にクラウドシェアを止めたデータがリストに残っている場合に使用します。"));
        break;
    default:
        break;
    }
    hourglass();
    // The version text is read from both ends, two characters each: "0312" gives 3 and 12, and so
    // does "03.12". A blank text gives an empty result, and setCommon() then leaves the version
    // cell alone.
    auto version = [this](int i) {
        const QString v = Data_Ver[std::size_t(i)];
        if (v.trimmed().isEmpty()) return QString();
        return Tusin_VerText(v.left(2).toInt(), v.right(2).toInt());
    };
    auto setCommon = [this, &version](int i) {
        const auto k = std::size_t(i);
        cxgDt1Tbl1->SetValues(i, 2, Data_Name[k]);
        cxgDt1Tbl1->SetValues(i, 3, Kaikei_Nend[k] + QStringLiteral("期"));
        cxgDt1Tbl1->SetValues(i, 4, left10(Sta_Kikan2[k]) + QStringLiteral(" ～ ") + left10(End_Kikan2[k]));
        const QString ver = version(i);
        if (!ver.isEmpty()) cxgDt1Tbl1->SetValues(i, 7, ver);
    };
    // The texts are written between BeginUpdate() and EndUpdate() as one batch. Setting the focus
    // and deriving the buttons come after it, since both work on the finished rows.
    cxgDt1Tbl1->BeginUpdate();
    if (FProcType < 19) {
        for (int i = 0; i < SlotCount; ++i) {
            const auto k = std::size_t(i);
            if (Data_Name[k].isEmpty()) continue;
            setCommon(i);
            cxgDt1Tbl1->SetValues(i, 5, Up_Day2[k]);
            cxgDt1Tbl1->SetValues(i, 6, Dn_Day2[k]);
        }
    } else {
        HelpFile = QStringLiteral("cloudshare_sel.html");
        const Integer line = AccInf.CLOUD_LINE;
        FShogou = line >= 1 && line <= SlotCount ? Data_Name[std::size_t(line - 1)].trimmed() : QString();
        for (int i = 0; i < SlotCount; ++i) {
            const auto k = std::size_t(i);
            if (Data_Name[k].isEmpty()) continue;
            // The share state picks which time is shown. For "1" the start column gets a dash and
            // the last-update column Up_Day2; for "2" the start column gets Dn_Day2 and the
            // last-update column a dash. Any other state clears the status cell and writes nothing
            // else.
            if (Data_Share[k] == QLatin1String("1")) {
                cxgDt1Tbl1->SetValues(i, 1, QStringLiteral("未使用"));
                setCommon(i);
                cxgDt1Tbl1->SetValues(i, 5, QStringLiteral("-"));
                cxgDt1Tbl1->SetValues(i, 6, Up_Day2[k]);
            } else if (Data_Share[k] == QLatin1String("2")) {
                cxgDt1Tbl1->SetValues(i, 1, QStringLiteral("使用中"));
                setCommon(i);
                cxgDt1Tbl1->SetValues(i, 5, Dn_Day2[k]);
                cxgDt1Tbl1->SetValues(i, 6, QStringLiteral("-"));
            } else {
                cxgDt1Tbl1->SetValues(i, 1, QString());
            }
        }
    }
    cxgDt1Tbl1->EndUpdate();
    if (FProcType >= 19) {
        const Integer line = AccInf.CLOUD_LINE;
        cxgDt1Tbl1->SetFocusedRecordIndex(line > 0 && line <= SlotCount ? line - 1 : 0);
    }
    // Called explicitly because the focus may already have been on this row, in which case no row
    // change is signalled, although the texts the buttons depend on are new.
    focusedRowButtons();
    normalCursor();
}

// ---------------------------------------------------------------------------------------------
// The data list of the operator's group
// ---------------------------------------------------------------------------------------------

Integer TfmDataTusin::Tusin_DataListYomikomi() {
    if (!DM) return 0;
    auto& tr = DM->IBTransactionDEF;
    try {
        platform::ibx::TransactionScope scope(tr);
        platform::ibx::TIBSQL q(&DM->IBDatabaseDEF, &tr);
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATALIST\nWHERE (GROUPID=:GROUPID)"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ExecQuery();
        // The count is taken first so that the list can be sized in one go. The query object is
        // then closed and reused for the read.
        const Integer count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        FAllSentakuListRec.clear();
        FAllSentakuListRec.resize(count);
        // Both orders go by REC, so a descending list is exactly the ascending one reversed.
        const bool desc = FSortRow == 0 && FSortType != mqstAsc;
        q.SetSQL(QStringLiteral("SELECT REC,ENTTEXT,SHOUGOU,PASNAME,NETDRIVE,DATATYPE,CODETYPE,NENDO,KISHU,KIMATU,"
                                "DATALOCK,KYOYULOCK,TANTOU,VER_MAJOR,VER_MINOR1,VER_MINOR2,VER_TEXT FROM DATALIST\n"
                                "WHERE (GROUPID=:GROUPID)\n") +
                 (desc ? QStringLiteral("ORDER BY REC DESC") : QStringLiteral("ORDER BY REC")));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ExecQuery();
        Integer i = 0;
        // Rows added between the count and the read wait for the next read.
        for (; !q.Eof() && i < count; q.Next(), ++i) {
            TDataListRec& r = FAllSentakuListRec[i].Data;
            auto f = [&q](const char* name) -> const platform::ibx::TIBField& {
                return q.FieldByName(QString::fromLatin1(name));
            };
            r.Rec = f("REC").AsInteger();
            r.Group = SysDef.GROUPID;
            r.DataListName = f("ENTTEXT").AsString();
            r.Shougou = f("SHOUGOU").AsString();
            r.Nendo = f("NENDO").AsInteger();
            r.Kishu = fieldDate(f("KISHU"));
            r.Kimatu = fieldDate(f("KIMATU"));
            // A year from 1 April 2024 to 31 March 2025 becomes "2024/04/01 ～ 2025/03/31". The
            // text is built from the raw values rather than from Kishu and Kimatu, so that
            // dateText() can leave a null date empty.
            r.Kikan = QStringLiteral("%1 ～ %2").arg(dateText(f("KISHU").Value()), dateText(f("KIMATU").Value()));
            r.NetDrive = f("NETDRIVE").AsInteger();
            // Data folders are kept as this platform's paths; no separator is rewritten.
            r.DataPath = f("PASNAME").AsString();
            r.Tanto = f("TANTOU").AsInteger();
            r.DataKbn = f("DATATYPE").AsInteger();
            r.CodeKbn = f("CODETYPE").AsInteger();
            r.DataLock = f("DATALOCK").AsInteger();
            r.KyoyuLock = f("KYOYULOCK").AsInteger();
            r.VerMajor = f("VER_MAJOR").AsInteger();
            r.VerMinor = f("VER_MINOR1").AsInteger();
            r.VerRevision = f("VER_MINOR2").AsInteger();
            r.VerText = f("VER_TEXT").AsString();
        }
        q.Close();
        scope.Commit();
        // If fewer rows arrive than were counted, the unused records are cut off, so the list size
        // always equals the number returned.
        if (i < count) FAllSentakuListRec.resize(i);
        return i;
    } catch (const platform::ibx::EIBError& e) {
        // The error is reported here and then passed on, so callers do not get a count for a list
        // that was read only in part.
        HandleDbError(e, QStringLiteral("TDataSentakuBox.GetDataListRecord"), QString(), false);
        throw;
    }
}

namespace {

// A definition database older than the read-only flag has no READ_ONLY column to write.
QString setLines(bool AReadOnly) {
    // Either form ends with a line break because the caller appends its WHERE directly. The column
    // and parameter names are the same, and bindSetLines() must be given the same AReadOnly, or it
    // would leave READ_ONLY unbound or ask for a parameter the statement does not have.
    return QStringLiteral("SET ENTTEXT=:ENTTEXT,\nNENDO=:NENDO,\nKISHU=:KISHU,\nKIMATU=:KIMATU,\nVER_MAJOR=:VER_MAJOR,\n"
                          "VER_MINOR1=:VER_MINOR1,\nVER_MINOR2=:VER_MINOR2,\nVER_TEXT=:VER_TEXT,\nUPDATE_LOCK=:UPDATE_LOCK") +
           (AReadOnly ? QStringLiteral(",\nREAD_ONLY=:READ_ONLY\n") : QStringLiteral("\n"));
}

// Binds the SET part alone. The parameters of the WHERE clause differ from one update to another,
// so the caller binds those itself.
void bindSetLines(platform::ibx::TIBSQL& q, const TDataListRec& r, bool AReadOnly) {
    q.ParamByName(QStringLiteral("ENTTEXT")).setString(r.DataListName);
    q.ParamByName(QStringLiteral("NENDO")).setInteger(r.Nendo);
    q.ParamByName(QStringLiteral("KISHU")).setTDateTime(r.Kishu);
    q.ParamByName(QStringLiteral("KIMATU")).setTDateTime(r.Kimatu);
    q.ParamByName(QStringLiteral("VER_MAJOR")).setInteger(r.VerMajor);
    q.ParamByName(QStringLiteral("VER_MINOR1")).setInteger(r.VerMinor);
    q.ParamByName(QStringLiteral("VER_MINOR2")).setInteger(r.VerRevision);
    q.ParamByName(QStringLiteral("VER_TEXT")).setString(r.VerText);
    q.ParamByName(QStringLiteral("UPDATE_LOCK")).setInteger(r.UpdateLock);
    if (AReadOnly) q.ParamByName(QStringLiteral("READ_ONLY")).setInteger(r.ReadOnly);
}

// A number from a part of a data path; raises when it is none, so that no row is guessed.
Integer pathNumber(const QString& APart) {
    // "0012" gives 12; an empty part or one with a separator in it, such as "1/01", raises. The
    // exception is not a database error, so it passes the catch in Tusin_DataListKousin() and
    // reaches that method's caller.
    bool ok = false;
    const Integer n = APart.toInt(&ok);
    if (!ok) throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    return n;
}

} // namespace

// Writes one record of the list loaded by Tusin_DataListYomikomi() back to the definition
// database, so that list must have been read first. AppType and gassanKb choose among three ways
// to find the row: by stored path, by the number at the end of the path, or by parent number and
// child folder.
void TfmDataTusin::Tusin_DataListKousin(unsigned AIndex) {
    if (AIndex >= unsigned(FAllSentakuListRec.size()))
        throw std::out_of_range("data list index");
    const TDataListRec& r = FAllSentakuListRec[qsizetype(AIndex)].Data;
    // The trimmed copy serves the empty check and the number parsing. The update by path compares
    // with the untrimmed r.DataPath, because that is the text as it was read from the table.
    const QString path = fnTrimZenkaku(r.DataPath);
    if (path.isEmpty()) throw std::runtime_error("データフォルダパスが不正です。\r処理を中止します。");
    if (!DM) return;
    auto& tr = DM->IBTransactionDEF;
    try {
        platform::ibx::TransactionScope scope(tr);
        platform::ibx::TIBSQL q(&DM->IBDatabaseDEF, &tr);
        // The data-list controller's rules: the table of the chosen data place, and the columns
        // the definition database's version has.
        TDataSentakuListCtl list;
        list.SetAppType(AppType);
        list.SetDataPlaceRec(SysDef.DataPlaceRec);
        const bool readOnly = list.HasReadOnlyColumn();
        const QString sets = setLines(readOnly);
        if (AppType != mqatSA) {
            // The extra condition and its parameter hang on the same flag; binding DATAPLACEREC
            // without the condition would name a parameter that the statement lacks.
            const bool place = list.DataPlaceRec() > 0;
            q.SetSQL(QStringLiteral("UPDATE ") + list.DataListTableName() + QStringLiteral("\n") + sets +
                     QStringLiteral("WHERE PASNAME=:PASNAME") +
                     (place ? QStringLiteral(" AND DATAPLACEREC=:DATAPLACEREC") : QString()));
            bindSetLines(q, r, readOnly);
            q.ParamByName(QStringLiteral("PASNAME")).setString(r.DataPath);
            if (place) q.ParamByName(QStringLiteral("DATAPLACEREC")).setInteger(list.DataPlaceRec());
        } else if (gassanKb != QLatin1String("10")) {
            q.SetSQL(QStringLiteral("UPDATE DATALIST\n") + sets + QStringLiteral("WHERE REC=:REC"));
            bindSetLines(q, r, readOnly);
            // The last four characters of the path are the REC number: a path ending in "0012"
            // updates REC 12.
            q.ParamByName(QStringLiteral("REC")).setInteger(pathNumber(path.right(4)));
        } else {
            // A child data set: the parent's four-digit folder, then the child's folder of two
            // digits (a branch code, "0001/01") or three ("0001/001").
            Integer rec = 0;
            QString childKey;
            const auto sep = [](QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); };
            const qsizetype n = path.size();
            // The position of the separator tells the two folder forms apart. In "0001/01" it is
            // third from the end, so the last seven characters hold parent "0001" and child "01".
            // In "0001/001" it is not, and the last eight give "0001" and "001".
            if (n >= 3 && sep(path.at(n - 3))) {
                // Two separators in a row, as in "0001//01", would shift the parent digits. This
                // case is refused with a rollback and a message, and the method returns without an
                // exception.
                if (n >= 4 && sep(path.at(n - 4))) {
                    scope.Rollback();
                    ShowMessageText(1, QStringLiteral("C_DATALISTが更新出来ません。(1)"));
                    return;
                }
                rec = pathNumber(path.right(7).left(4));
                childKey = path.right(2);
            } else {
                rec = pathNumber(path.right(8).left(4));
                childKey = path.right(3);
            }
            platform::ibx::TIBSQL find(&DM->IBDatabaseDEF, &tr);
            find.SetSQL(QStringLiteral("SELECT * FROM Child_DATALIST\nWHERE (REC=:REC) and (PASNAME LIKE :PASNAME)"));
            find.ParamByName(QStringLiteral("REC")).setInteger(rec);
            // The leading % compares just the end of the stored path, so what stands before the
            // child folder, including the kind of separator, does not matter. REC keeps the search
            // within one parent.
            find.ParamByName(QStringLiteral("PASNAME")).setString(QStringLiteral("%") + childKey);
            find.ExecQuery();
            if (find.Eof()) {
                find.Close();
                scope.Rollback();
                ShowMessageText(1, QStringLiteral("C_DATALISTが更新出来ません。(2)"));
                return;
            }
            // The row number has to be read before Close() ends the result set. The update then
            // uses it as its key instead of the path pattern.
            const Integer rowNo = find.FieldByName(QStringLiteral("ROWNO")).AsInteger();
            find.Close();
            q.SetSQL(QStringLiteral("UPDATE Child_DATALIST\n") + sets +
                     QStringLiteral("WHERE (REC=:REC) and (ROWNO=:ROWNO) and (GROUPID=:GROUPID)"));
            bindSetLines(q, r, readOnly);
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            q.ParamByName(QStringLiteral("ROWNO")).setInteger(rowNo);
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        }
        // All three ways meet here: each has set its SQL and bound all its parameters, so a new
        // way only has to do the same to share the commit and the error report.
        q.ExecQuery();
        scope.Commit();
    } catch (const platform::ibx::EIBError& e) {
        HandleDbError(e, QStringLiteral("TDataSentakuBox.UpdateDataListRecord"), QString(), false);
        throw;
    }
}
