/*
 * Configures banded grid views, paints their cells and headers, and fills, clears and focuses
 * their records. A custom-draw handler starts from InitDrawCellInfo, sets colours and frame
 * columns, and passes the result to DrawGridDataCell or DrawGridHeaderCell, which set ADone once
 * they have painted. GridFrameSides decides which edges of a cell belong to the frame around a
 * focused record. The record routines work on the view directly and bracket bulk changes with
 * BeginUpdate and EndUpdate.
 */
#include "controls/z5GridSetup.h"

#include <QApplication>

#include "core/uAccFunction2.h"

namespace {

bool isNumberType(TcxValueType t) {
    return t == TcxValueType::Currency || t == TcxValueType::Float || t == TcxValueType::Integer;
}

} // namespace

void SetupBandedGridView(TcxGrid* AGrid, TcxGridBandedTableView* AView, bool ACellSelect,
                         Integer AStartNo, bool AOddEven) {
    if (!AView) return;
    TcxGridViewOptions& o = AView->Options;
    o.NativeLook = false;
    o.ClassicScrollBars = true;
    o.BandHeaders = false;
    o.EndEllipsis = true;
    o.BandSeparatorWidth = 1;
    o.FocusRect = false;
    o.GroupByBox = false;
    o.Header = true;
    AView->SetDataRowHeight(24);
    AView->SetHeaderHeight(24);
    AView->SetBandHeaderHeight(24);
    o.HideSelection = false;
    o.CellSelect = ACellSelect;
    // The two are opposites: with cell selection off, the selected row is inverted instead.
    // DrawGridDataCell reads CellSelect again to choose between framing one cell and framing the
    // record.
    o.InvertSelect = !ACellSelect;
    o.AlwaysShowEditor = o.ImmediateEditor = true;
    o.CellHints = true;
    o.FocusCellOnCycle = true;
    o.GoToNextCellOnEnter = false;
    o.HotTrack = false;
    o.Appending = o.CancelOnExit = o.Deleting = o.DeletingConfirmation = o.Inserting = false;
    o.Editing = true;
    o.Filtering = o.Sorting = o.ColumnMoving = o.ColumnVertSizing = o.ColumnHorzSizing = false;
    o.FixedRowSeparatorWidth = 2;
    o.UseOddEven = AOddEven;
    TcxGridViewStyles& s = AView->Styles;
    // Without DM the view keeps the styles it already has.
    if (DM) {
        s.Content = &DM->cxStyleMeisai;
        s.ContentOdd = &DM->cxStyleMeisaiOdd;
        s.ContentEven = &DM->cxStyleMeisaiEven;
        s.Selection = &DM->cxStyleSelect;
        s.Header = &DM->cxStyleTitle;
        s.BandHeader = &DM->cxStyleTitle;
        s.Preview = &DM->cxStyleSelect;
        s.InplaceEditFormItem = &DM->cxStyleTouka;
        // A list that starts at an odd number swaps its odd and even rows.
        if (AOddEven && AStartNo > 0 && AStartNo % 2 == 1) std::swap(s.ContentOdd, s.ContentEven);
    }
    if (AGrid) AGrid->setFrameShape(QFrame::Box);
    // Comes last because the options above are written straight into the view's structure and have
    // to be complete when they are applied.
    AView->ApplyOptions();
}

void InitDrawCellInfo(QWidget* AForm, TcxDrawCellInfo& AInfo) {
    // The three colours start out equal, so a handler has to set them before text stands out from
    // its background. Column indexes of -1 mean that no frame is drawn.
    AInfo = TcxDrawCellInfo{};
    AInfo.SenderForm = AForm;
    AInfo.IsCallBaseEvent = true;
    AInfo.MeisaiCnt = 1;
    AInfo.IsRowSelect = false;
    AInfo.IsEnabled = true;
    AInfo.IsInactive = true;
    AInfo.BackColor = AInfo.TextColor = AInfo.FrameColor = 0;
    AInfo.IsDwawText = false;
    AInfo.Text.clear();
    AInfo.ColIndexLeft.fill(-1);
    AInfo.ColIndexRight.fill(-1);
}

Byte GridFrameSides(const TcxDrawCellInfo& AInfo, Integer AColIndex, Integer ABandRow,
                    Integer ALineCount) {
    const Integer left1 = AInfo.ColIndexLeft[0], right1 = AInfo.ColIndexRight[0];
    // The first band row must have both ends set, otherwise the record gets no frame.
    if (left1 == -1 || right1 == -1) return 0;
    // The clamp keeps n - 1 a valid index into the three-element arrays: 0 counts as 1, and 5
    // counts as 3.
    const Integer n = qBound(1, AInfo.MeisaiCnt, 3);
    if (n == 1) {
        // A single band row whose left and right ends are the same column is framed on all four
        // sides.
        if (left1 == right1) return fsAll;
        if (AColIndex == left1) return fsLeft | fsTop | fsBottom;
        if (AColIndex == right1) return fsTop | fsRight | fsBottom;
        return fsTop | fsBottom;
    }
    // Ends of the last band row; with n = 2 these are the entries at index 1.
    const Integer leftN = AInfo.ColIndexLeft[size_t(n - 1)], rightN = AInfo.ColIndexRight[size_t(n - 1)];
    if (ABandRow == 0) {
        // The corner cell also closes the bottom when the same column ends the last band row. With
        // n = 2, left ends 0 and 0 and right ends 5 and 9, column 0 gets left, top and bottom,
        // while column 5 gets top and right.
        if (AColIndex == left1) return fsLeft | fsTop | (leftN == left1 ? fsBottom : 0);
        if (AColIndex == right1) return fsTop | fsRight | (rightN == right1 ? fsBottom : 0);
        // Between the corners, a cell of two or more lines also carries the bottom edge; with two
        // band rows it reaches down to the last one.
        return fsTop | (ALineCount >= 2 ? fsBottom : 0);
    }
    if (ABandRow == n - 1) {
        if (AColIndex == leftN) return fsLeft | fsBottom;
        if (AColIndex == rightN) return fsRight | fsBottom;
        return fsBottom;
    }
    // The middle row of three has side edges at its own end columns and nothing in between.
    if (AColIndex == AInfo.ColIndexLeft[1]) return fsLeft;
    if (AColIndex == AInfo.ColIndexRight[1]) return fsRight;
    return 0;
}

void DrawGridDataCell(TcxGridBandedTableView* Sender, QPainter* ACanvas,
                      TcxGridTableDataCellViewInfo& AViewInfo, bool& ADone, TcxDrawCellInfo AInfo) {
    // Returning here leaves ADone untouched. AInfo is a copy, so the colour changes below do not
    // reach the caller.
    if (!AInfo.IsCallBaseEvent || !Sender || !ACanvas) return;
    const TcxGridBandedColumn* col = AViewInfo.Column;
    const bool graphic = Sender->IsCellGraphic(col);
    // A negative amount (the value read as an amount; anything else counts 0) is red.
    if (col && isNumberType(col->ValueType) &&
        GridAmount(AViewInfo.Value) < Currency(0))
        AInfo.TextColor = clRed;
    // Runs after the red test so that grey wins over red in a disabled grid. Giving the frame the
    // background colour makes it blend into the cell.
    if (!Sender->Control()->isEnabled()) {
        AInfo.TextColor = clGrayText;
        AInfo.FrameColor = AInfo.BackColor;
    } else if (!AInfo.IsEnabled) {
        AInfo.TextColor = clGrayText;
    }
    const QColor back = colorFromTColor(AInfo.BackColor);
    const QColor text = colorFromTColor(AInfo.TextColor);
    ACanvas->setPen(text);
    ACanvas->setBrush(back);
    // The normal cell is painted first; the replacement text and the frame go on top of it.
    PaintGridCell(Sender, ACanvas, AViewInfo, back, text);
    const QRect r = AViewInfo.ContentBounds;
    // IsDwawText with an empty Text blanks the cell. Graphic cells keep their picture even when a
    // text is given.
    if (!graphic && (AInfo.IsDwawText || !AInfo.Text.isEmpty())) {
        ACanvas->fillRect(r, back);
        ACanvas->setPen(text);
        Qt::Alignment a = Qt::AlignCenter;
        QRect area = r;
        // A column with its own alignment gets a margin of 4 pixels on each side; otherwise the
        // text is centred in the full cell.
        if (col && (col->AlignHorz != TcxAlignHorz::None || col->AlignVert != TcxAlignVert::None)) {
            a = ColumnTextAlignment(col);
            area = r.adjusted(4, 4, -4, -4);
        }
        ACanvas->drawText(area, int(a) | Qt::TextSingleLine,
                          ElideCellText(col, AInfo.Text, ACanvas->fontMetrics(), area.width()));
    }
    Byte sides = 0;
    // With cell selection the focused cell gets a full frame; with row selection the frame is put
    // together from the edges of the focused record's cells.
    if (Sender->Options.CellSelect) {
        if (AViewInfo.Focused) sides = fsAll;
    } else if (AViewInfo.RecordFocused && col) {
        sides = GridFrameSides(AInfo, col->Index, AViewInfo.BandRow, col->LineCount);
    }
    if (sides) {
        const QColor frame = colorFromTColor(AInfo.FrameColor);
        const int w = 3;
        // QRect's right and bottom are the last pixels inside, hence the + 1 for those two sides:
        // for left 10 and width 100, right is 109 and the strip of 3 covers 107 to 109.
        if (sides & fsLeft) ACanvas->fillRect(QRect(r.left(), r.top(), w, r.height()), frame);
        if (sides & fsRight) ACanvas->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), frame);
        if (sides & fsTop) ACanvas->fillRect(QRect(r.left(), r.top(), r.width(), w), frame);
        if (sides & fsBottom) ACanvas->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), frame);
    }
    ADone = true;
}

void DrawGridHeaderCell(TcxGridBandedTableView* Sender, QPainter* ACanvas,
                        TcxGridColumnHeaderViewInfo& AViewInfo, bool& ADone, TcxDrawCellInfo AInfo) {
    if (!AInfo.IsCallBaseEvent || !Sender || !ACanvas) return;
    if (!Sender->Control()->isEnabled()) AInfo.TextColor = clGrayText;
    PaintGridHeader(ACanvas, AViewInfo, colorFromTColor(AInfo.BackColor),
                    colorFromTColor(AInfo.TextColor));
    ADone = true;
}

void ClearGridRecords(TcxGridBandedTableView* AView, bool AUpdate) {
    if (!AView) return;
    // With AUpdate false the caller is expected to hold its own update bracket, if it wants one.
    if (AUpdate) AView->BeginUpdate();
    while (AView->RecordCount() > 0) AView->DeleteRecord(0);
    if (AUpdate) AView->EndUpdate();
    // Set after the rows are gone so that no record counts as focused.
    AView->SetFocusedRecordIndex(-1);
}

Integer SetGridRecordDefaults(TcxGridBandedTableView* AView, Integer ARecordIndex, bool APost) {
    if (!AView) return -1;
    AView->BeginUpdate();
    Integer index = ARecordIndex;
    // An index of -1 appends a new record; another index puts that existing record into edit mode,
    // and its values are overwritten below. The index actually used is returned.
    if (index == -1) index = AView->AppendRecord();
    else AView->Edit(index);
    for (Integer c = 0; c < AView->ColumnCount(); ++c) {
        switch (AView->Columns(c)->ValueType) {
        case TcxValueType::Integer: AView->SetValues(index, c, 0); break;
        case TcxValueType::Currency: AView->SetValues(index, c, QVariant::fromValue(Currency(0))); break;
        case TcxValueType::DateTime:
        // Dates are reset to the number 0.0, not to an empty value.
        case TcxValueType::Date: AView->SetValues(index, c, 0.0); break;
        case TcxValueType::String:
        case TcxValueType::WideString: AView->SetValues(index, c, QString()); break;
        case TcxValueType::Boolean: AView->SetValues(index, c, false); break;
        default: break; // other types are left alone
        }
    }
    // Without APost the record stays unposted, so the caller can set further values and post them
    // itself.
    if (APost) AView->Post();
    AView->EndUpdate();
    return index;
}

Integer AppendGridRecord(TcxGridBandedTableView* AView, bool APost) {
    return SetGridRecordDefaults(AView, -1, APost);
}

TcxGrid* GetActiveGridControl() {
    try {
        // The focus may sit in a child of the grid, such as a cell editor, so the parents are
        // searched upwards and the innermost grid is returned. With nothing focused the result is
        // null.
        QWidget* active = QApplication::focusWidget();
        for (QWidget* w = active; w; w = w->parentWidget())
            if (auto* grid = dynamic_cast<TcxGrid*>(w)) return grid;
    } catch (...) {
    }
    return nullptr;
}

void FocusGridCell(TcxGridBandedTableView* AView, Integer ARecordIndex, Integer AColumnTag,
                   Integer AScrollOffset) {
    if (!AView || AView->RecordCount() == 0) return;
    if (AColumnTag >= 0)
        if (TcxGridBandedColumn* c = AView->ColumnByTag(AColumnTag)) AView->SetFocusedColumn(c);
    const Integer count = AView->RecordCount();
    // An index past the end lands on the last record; a negative one leaves the focused record
    // unchanged.
    if (ARecordIndex > count - 1) ARecordIndex = count - 1;
    if (AScrollOffset < -1) AScrollOffset = -1;
    if (ARecordIndex >= 0) {
        AView->SetFocusedRecordIndex(ARecordIndex);
        // The column is focused again after the record has changed, so the requested column stands
        // whatever that change did to it.
        if (AColumnTag >= 0)
            if (TcxGridBandedColumn* c = AView->ColumnByTag(AColumnTag)) AView->SetFocusedColumn(c);
    }
    // An offset of -1 just scrolls the focused record into view, and 0 puts the record at the top.
    if (AScrollOffset == -1) {
        if (AView->FocusedRecordIndex() >= 0) AView->MakeFocusedRecordVisible();
    } else if (AScrollOffset == 0) {
        AView->SetTopRecordIndex(ARecordIndex);
    } else {
        // A positive offset shows that many rows above the record: with 10 records, record 7 and
        // offset 3, row 4 is on top. An offset of 9 or more counts as 0 there, which puts row 7 on
        // top.
        const Integer offset = AScrollOffset >= count - 1 ? 0 : AScrollOffset;
        AView->SetTopRecordIndex(ARecordIndex - offset);
    }
}
