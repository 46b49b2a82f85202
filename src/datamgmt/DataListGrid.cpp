/*
 * Keeps a banded list whose cells are reached by row and column tag, paints them, and finds a data
 * code as it is typed. While an update runs (depth_ above 0), the focused cell and the top row
 * live in focusRow_, focusTag_ and topRow_; their getters and setters work on these copies, and
 * the end of the outermost update puts them on the view. Outside an update the same calls go
 * straight to the view. The search gathers keys in KeyDown, which restarts the timer; TimerEnd, to
 * be called when that timer runs out, then searches or only resets.
 */
#include "datamgmt/DataListGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>

#include <memory>

#include "controls/DataModuleImages.h"
#include "controls/z5DevExpressCostum.h"
#include "controls/z5GridSetup.h"
#include "core/uAccMessage.h"

namespace {

// The data module's image editor each icon column shows its values through.
QString imageEditorOf(int ATag) {
    // A tag without an icon gives an empty name, and the constructor then leaves that column's
    // editor alone.
    switch (ATag) {
    case dscol::Kyoyu: return QStringLiteral("cxEditRepo_Image_Kyouyu");
    case dscol::Lock: return QStringLiteral("cxEditRepo_Image_Lock");
    case dscol::Cloud: return QStringLiteral("cxEditRepo_Image_CloudShare");
    default: return QString();
    }
}

} // namespace

TDataListGrid::TDataListGrid(QWidget* AParent, const std::array<int, dscol::Count>& AWidths) {
    grid_ = new TcxGrid(AParent);
    grid_->setObjectName(QStringLiteral("cxGrid1"));
    view_ = grid_->View();
    view_->setObjectName(QStringLiteral("cxGridView1"));
    TcxGridBand* hidden = view_->Bands(0);
    hidden->Caption = QStringLiteral("Hidden");
    hidden->Visible = false;
    view_->CreateBand()->Caption = QStringLiteral("Main");
    // Columns are created in tag order and columns_ is indexed by tag. The view is still addressed
    // through each column's Index, so a tag is not to be passed to it directly.
    for (int c = 0; c < dscol::Count; ++c) {
        TcxGridBandedColumn* col = view_->CreateColumn();
        col->Caption = QString::fromUtf8(dscol::Captions[c]);
        col->Tag = c;
        col->ValueType = TcxValueType::String;
        // No is tag 11, so tags 0 to 10 go to the hidden band and 11 to 20 to the main one.
        col->BandIndex = c < dscol::No ? 0 : 1;
        // A width of 0 or less in AWidths means none was given, and 40 is used.
        col->Width = AWidths[size_t(c)] > 0 ? AWidths[size_t(c)] : 40;
        col->AlignHorz = c == dscol::No || c == dscol::Nendo ? TcxAlignHorz::Right : TcxAlignHorz::Left;
        col->AlignVert = TcxAlignVert::Center;
        // A folder too long for its column keeps its end, which tells the data sets apart.
        col->PathEllipsis = c == dscol::Folder;
        col->RepositoryItem = imageEditorOf(c);
        if (!col->RepositoryItem.isEmpty()) col->Editor = TcxColumnEditor::ImageComboBox;
        columns_[size_t(c)] = col;
    }
    SetupBandedGridView(grid_, view_, false, 0, true);
    // A form narrower than its columns (a small screen) scrolls them rather than cutting the last.
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // No editing, inserting or deleting in the list.
    view_->Options.Editing = false;
    // currentChanged also comes when only the column changes, so the callback can run with the row
    // unchanged.
    focusConnection_ = QObject::connect(view_->selectionModel(), &QItemSelectionModel::currentChanged, view_, [this] {
        if (depth_ == 0 && !muted_ && OnFocusedRowChanged) OnFocusedRowChanged();
    });
}

// The grid control belongs to its form and outlives this accessor by a moment.
TDataListGrid::~TDataListGrid() {
    // The connection and the paint callback both capture this; left on the view, they would run on
    // a destroyed object.
    QObject::disconnect(focusConnection_);
    if (view_) view_->OnCustomDrawCell = nullptr;
}

// A tag out of range gives null, which the callers turn into an empty text, a width of 0 or no
// action.
TcxGridBandedColumn* TDataListGrid::column(Integer ATag) const {
    return ATag >= 0 && ATag < dscol::Count ? columns_[size_t(ATag)] : nullptr;
}

Integer TDataListGrid::rowCount() const { return view_->RecordCount(); }

QString TDataListGrid::text(Integer ARow, Integer ATag) const {
    const TcxGridBandedColumn* c = column(ATag);
    return c ? view_->Values(ARow, c->Index).toString() : QString();
}

QString TDataListGrid::displayText(Integer ARow, Integer ATag) const {
    const QString t = text(ARow, ATag);
    return ATag == dscol::No && t == QLatin1String("0") ? QString() : t;
}

void TDataListGrid::setText(Integer ARow, Integer ATag, const QString& AText) {
    if (const TcxGridBandedColumn* c = column(ATag)) view_->SetValues(ARow, c->Index, AText);
}

// Fewer cells than columns leave the remaining columns as they are; cells beyond the last column
// are ignored.
void TDataListGrid::setRow(Integer ARow, const QStringList& ACells) {
    if (ARow < 0 || ARow >= rowCount()) return;
    // The view's own update: one change of values, the focus untouched.
    view_->BeginUpdate();
    for (int c = 0; c < dscol::Count && c < ACells.size(); ++c) view_->SetValues(ARow, columns_[size_t(c)]->Index, ACells[c]);
    view_->EndUpdate();
}

Integer TDataListGrid::appendRow() { return insertRow(rowCount()); }

Integer TDataListGrid::insertRow(Integer ARow) {
    // A row out of range is moved to the nearest end: -3 inserts at the top, a number past the
    // last row appends.
    ARow = qBound(0, ARow, rowCount());
    // The remembered focus stays with its record: with row 4 focused, an insert at 4 makes it 5,
    // an insert at 5 leaves it.
    if (depth_ > 0 && focusRow_ >= ARow) ++focusRow_;
    return view_->InsertRecord(ARow);
}

void TDataListGrid::removeRow(Integer ARow) {
    if (ARow < 0 || ARow >= rowCount()) return;
    view_->DeleteRecord(ARow);
    // Outside an update there is no remembered focus to correct.
    if (depth_ == 0) return;
    // The row after a removed focused row takes the focus, the row before it at the end.
    if (focusRow_ > ARow) --focusRow_;
    // With row 3 focused, removing it leaves 3, now the next record. Had it been the last of four
    // rows, the focus becomes 2; removing the only row gives -1.
    if (focusRow_ >= rowCount()) focusRow_ = rowCount() - 1;
}

void TDataListGrid::clear() {
    // The update makes the focus and top row set below the ones that endUpdate puts on the view,
    // also when no outer update runs.
    const Update update(*this);
    while (rowCount() > 0) view_->DeleteRecord(rowCount() - 1);
    focusRow_ = -1;
    topRow_ = 0;
}

Integer TDataListGrid::currentRow() const {
    if (depth_ > 0) return focusRow_;
    return view_->FocusedRecordIndex();
}

Integer TDataListGrid::currentColumn() const {
    // A row of -1 outweighs the remembered tag, which clear and removeRow do not reset.
    if (depth_ > 0) return focusRow_ >= 0 ? focusTag_ : -1;
    const TcxGridBandedColumn* c = view_->FocusedColumn();
    return c ? c->Tag : -1;
}

// An invalid row or tag takes the focus away. Inside an update the row is checked against the rows
// present at the time of the call, so a row must be inserted before it is focused.
void TDataListGrid::setCurrentCell(Integer ARow, Integer ATag) {
    const bool valid = ARow >= 0 && ARow < rowCount() && column(ATag);
    if (depth_ > 0) {
        focusRow_ = valid ? ARow : -1;
        focusTag_ = valid ? ATag : -1;
        return;
    }
    if (!valid) {
        // Clearing the current index does not clear the selection, so both are done.
        view_->selectionModel()->clearCurrentIndex();
        view_->clearSelection();
        return;
    }
    // A move to another cell runs OnFocusedRowChanged before this call returns.
    view_->setCurrentIndex(view_->model()->index(ARow, column(ATag)->Index));
}

Integer TDataListGrid::topRow() const {
    if (depth_ > 0) return rowCount() == 0 ? -1 : topRow_;
    return view_->TopRecordIndex();
}

void TDataListGrid::setTopRow(Integer ARow) {
    // Inside an update only negative rows are cut off; the upper end is limited in endUpdate, once
    // the final number of rows is known.
    if (depth_ > 0) topRow_ = qMax(0, ARow);
    else if (ARow >= 0 && ARow < rowCount()) view_->SetTopRecordIndex(ARow);
}

QString TDataListGrid::caption(Integer ATag) const {
    const TcxGridBandedColumn* c = column(ATag);
    return c ? c->Caption : QString();
}

void TDataListGrid::setCaption(Integer ATag, const QString& ACaption) {
    TcxGridBandedColumn* c = column(ATag);
    if (!c || c->Caption == ACaption) return;
    c->Caption = ACaption;
    // The caption is changed on the column, not through the model, so the header is told here.
    emit view_->DataModel()->headerDataChanged(Qt::Horizontal, c->Index, c->Index);
}

bool TDataListGrid::isColumnHidden(Integer ATag) const {
    const TcxGridBandedColumn* c = column(ATag);
    // An unknown tag counts as hidden.
    return !c || view_->isColumnHidden(c->Index);
}

void TDataListGrid::setColumnHidden(Integer ATag, bool AHidden) {
    TcxGridBandedColumn* c = column(ATag);
    if (!c) return;
    c->Visible = !AHidden;
    view_->ApplyLayout();
}

Integer TDataListGrid::columnWidth(Integer ATag) const {
    const TcxGridBandedColumn* c = column(ATag);
    return c ? c->Width : 0;
}

void TDataListGrid::setColumnWidth(Integer ATag, Integer AWidth) {
    TcxGridBandedColumn* c = column(ATag);
    if (!c) return;
    c->Width = AWidth;
    view_->ApplyLayout();
}

void TDataListGrid::FitColumns() {
    int total = 0;
    for (int c = 0; c < view_->horizontalHeader()->count(); ++c)
        if (!view_->isColumnHidden(c)) total += view_->columnWidth(c);
    // Room for the vertical scroll bar too, which a longer list shows.
    const int room = view_->viewport()->width() - (view_->verticalScrollBar()->isVisible()
                                                       ? 0
                                                       : view_->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    // A visible scroll bar is already taken off the viewport's width, a hidden one is subtracted
    // above. Columns of 900 in a viewport of 820 with a hidden bar of 17 have room for 803, an
    // excess of 97.
    int excess = total - room;
    // What stays readable: the folder's end ("~/…/data/0001", the part that tells the data sets
    // apart), ten characters of a name, and each caption with its sort sign.
    const QFontMetrics fm = view_->fontMetrics();
    const QFontMetrics header = view_->horizontalHeader()->fontMetrics();
    const struct {
        Integer tag;
        QString sample;
    } give[] = {{dscol::Folder, QStringLiteral("~/…/data/0000")}, {dscol::Name, QString(10, QChar(0x3042))}};
    // The order decides who gives first. With an excess of 97, a folder column 70 above its least
    // width gives 70 and the name the other 27. What neither can give is left to the horizontal
    // scroll bar.
    for (const auto& g : give) {
        TcxGridBandedColumn* c = column(g.tag);
        if (excess <= 0) break;
        if (!c || view_->isColumnHidden(c->Index)) continue;
        const int least = std::max(fm.horizontalAdvance(g.sample),
                                   header.horizontalAdvance(c->Caption + QStringLiteral("▼"))) + 12;
        if (c->Width <= least) continue;
        const int take = std::min<int>(excess, c->Width - least);
        setColumnWidth(g.tag, c->Width - take);
        excess -= take;
    }
}

void TDataListGrid::beginUpdate() {
    // Only the outermost call records the focus and top row; a nested one would overwrite changes
    // already made to them.
    if (depth_++ > 0) return;
    focusRow_ = view_->FocusedRecordIndex();
    const TcxGridBandedColumn* c = view_->FocusedColumn();
    focusTag_ = c ? c->Tag : -1;
    // endUpdate needs a column to build the index; without one the focused row would be lost.
    if (focusRow_ >= 0 && focusTag_ < 0) focusTag_ = dscol::No;
    topRow_ = qMax(0, view_->TopRecordIndex());
    view_->BeginUpdate();
}

void TDataListGrid::endUpdate() {
    // A call without a matching beginUpdate does nothing, and inner calls only count down. From
    // here depth_ is 0, so muted_ is what keeps the focus handler silent below.
    if (depth_ == 0 || --depth_ > 0) return;
    view_->EndUpdate();
    // A reset forgets the focus and the scroll position: they are put back where the changes left
    // them, without telling the dialog (it sets its keys after the change).
    muted_ = true;
    const Integer rows = rowCount();
    // A remembered top row past the end becomes the last row: 8 with five rows left gives 4.
    if (rows > 0 && view_->TopRecordIndex() != qMin(topRow_, rows - 1)) view_->SetTopRecordIndex(qMin(topRow_, rows - 1));
    const TcxGridBandedColumn* c = column(focusTag_);
    // The index stays invalid when the remembered row no longer exists or no column was focused,
    // and the view's focus is then cleared.
    const QModelIndex want = focusRow_ >= 0 && focusRow_ < rows && c ? view_->model()->index(focusRow_, c->Index) : QModelIndex();
    if (view_->currentIndex() != want) {
        if (want.isValid()) {
            view_->setCurrentIndex(want);
        } else {
            view_->selectionModel()->clearCurrentIndex();
            view_->clearSelection();
        }
    }
    muted_ = false;
}

// The styles are kept as pointers, so they must live as long as the grid paints. Either may be
// null; its colours are then not applied.
void TDataListGrid::SetCellPainting(QWidget* AForm, Integer AFrameRight, const TcxStyle* AHason, const TcxStyle* AKinsi) {
    paintForm_ = AForm;
    frameRight_ = AFrameRight;
    hason_ = AHason;
    kinsi_ = AKinsi;
    view_->OnCustomDrawCell = [this](TcxGridBandedTableView* ASender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AInfo,
                                     bool& ADone) { paintCell(ASender, ACanvas, AInfo, ADone); };
}

// The colours are settled in steps, later ones overriding earlier ones: row style, focus, then
// damage or lock.
void TDataListGrid::paintCell(TcxGridBandedTableView* ASender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AInfo,
                              bool& ADone) const {
    if (!AInfo.Column) return;
    TcxDrawCellInfo d;
    InitDrawCellInfo(paintForm_, d);
    d.IsRowSelect = true;
    d.IsEnabled = true;
    d.ColIndexLeft[0] = columns_[dscol::No]->Index;
    // A right edge that is no valid tag falls back to the Kyoyu column.
    d.ColIndexRight[0] = column(frameRight_) ? column(frameRight_)->Index : columns_[dscol::Kyoyu]->Index;
    const Integer row = AInfo.RecordIndex;
    const TcxStyle* style = row % 2 == 0 ? ASender->Styles.ContentEven : ASender->Styles.ContentOdd;
    d.BackColor = style && style->AssignedColor ? style->Color : clWhite;
    d.TextColor = style && style->AssignedTextColor ? style->TextColor : clWindowText;
    d.FrameColor = d.BackColor;
    if (AInfo.RecordFocused && ASender->Styles.Selection) d.FrameColor = d.TextColor = ASender->Styles.Selection->Color;
    // Damage goes before the lock: a row with both set is drawn as damaged and stays enabled. Its
    // text colour also replaces the focus colour set above.
    if (number(row, dscol::DataStatus) == 1) {
        if (hason_) {
            d.BackColor = hason_->Color;
            d.TextColor = hason_->TextColor;
        }
    } else if (number(row, dscol::UpdateLock) == 1) {
        if (kinsi_) d.TextColor = kinsi_->TextColor;
        d.IsEnabled = false;
    }
    const Integer tag = AInfo.Column->Tag;
    const bool image = AInfo.Column->Editor == TcxColumnEditor::ImageComboBox;
    // The range covers Name, Nendo, Kikan, Folder and Version; the icon columns come in through
    // image.
    if (tag == dscol::No || tag == dscol::Code || (tag >= dscol::Name && tag <= dscol::Version) || image) {
        // An image cell is filled in the row's colour like the text cells; its icon comes after.
        d.IsDwawText = true;
        d.Text = image ? QString() : displayText(row, tag);
    }
    DrawGridDataCell(ASender, ACanvas, AInfo, ADone, d);
    // The icon is drawn after the cell, whose background would otherwise cover it.
    const TcxEditRepositoryItem* editor = image ? ImageEditor(AInfo.Column->RepositoryItem) : nullptr;
    if (editor) {
        const QPixmap pm = EditorImage(*editor, text(row, tag));
        const QRect r = AInfo.ContentBounds;
        // QRect::center rounds down, hence the 1 added: in a cell from 0 to 39 the centre is 19,
        // and an icon 16 wide starts at 12, leaving 12 on both sides.
        if (!pm.isNull()) ACanvas->drawPixmap(r.center().x() - pm.width() / 2 + 1, r.center().y() - pm.height() / 2 + 1, pm);
    }
}

TDataListIncSerch::TDataListIncSerch(QWidget* AForm, TDataListGrid& AGrid, QTimer& ATimer)
    : grid_(AGrid), timer_(ATimer) {
    dxCalloutPopupKensaku = new TdxCalloutPopup(AForm);
    dxCalloutPopupKensaku->setObjectName(QStringLiteral("dxCalloutPopupKensaku"));
    txtIncSerch = new QLineEdit;
    txtIncSerch->setObjectName(QStringLiteral("txtIncSerch"));
    txtIncSerch->setReadOnly(true);
    // This length is also the limit KeyDown checks.
    txtIncSerch->setMaxLength(8);
    // The focus has to stay in the grid, or TimerEnd would drop the key instead of searching.
    txtIncSerch->setFocusPolicy(Qt::NoFocus);
    QPalette pal = txtIncSerch->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::Text, Qt::white);
    txtIncSerch->setPalette(pal);
    QFont f = txtIncSerch->font();
    f.setBold(true);
    txtIncSerch->setFont(f);
    // Eight characters of the widest kind fit.
    txtIncSerch->setFixedWidth(std::max(80, txtIncSerch->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")) + 12));
    dxCalloutPopupKensaku->SetPopupControl(txtIncSerch);
    txtIncSerch->hide();
    timer_.setSingleShot(true);
    // An interval of 0 stands for no key typed yet; KeyDown counts up from it.
    timer_.setInterval(0);
}

TDataListIncSerch::~TDataListIncSerch() = default;

void TDataListIncSerch::KeyDown(const QString& AText) {
    key_ += AText;
    if (key_.size() > txtIncSerch->maxLength()) return;
    if (!dxCalloutPopupKensaku->IsPopupVisible()) {
        // Under the code column, a little below the top of the first data row.
        TcxGridBandedTableView* v = grid_.View();
        // Nine tenths into the code column: with No 40 and Code 100 wide, the callout points at
        // 130.
        const int left = grid_.columnWidth(dscol::No) + int(grid_.columnWidth(dscol::Code) * 0.9);
        const int top = int(v->DataRowHeight() * 0.6);
        const QPoint at = v->viewport()->mapTo(grid_.Grid(), QPoint(left, top));
        dxCalloutPopupKensaku->Popup(grid_.Grid(), QRect(at, QSize(1, 1)));
    }
    txtIncSerch->setText(key_);
    txtIncSerch->setCursorPosition(int(key_.size()));
    txtIncSerch->show();
    // The interval itself remembers how far typing has come: 0 becomes 500, then 1000; a further
    // key makes 1500, which is cut back to 1000.
    int interval = timer_.interval();
    if (interval < 2000) {
        interval += 500;
        if (interval > 1000) interval = 1000;
    }
    timer_.setInterval(interval);
    timer_.start();
}

void TDataListIncSerch::Search() {
    const int rows = grid_.rowCount();
    const int cur = grid_.currentRow();
    const qsizetype len = key_.size();
    // The focused row is tried last: with five rows and row 3 focused the order is 4, 0, 1, 2, 3.
    // Without a focus (-1) it starts at row 0. An empty key would match any code, so it skips the
    // loop, and an empty list never reaches the modulo.
    for (int k = 1; k <= rows && len > 0; ++k) {
        const int r = (cur + k) % rows;
        if (grid_.text(r, dscol::Code).left(len).compare(key_, Qt::CaseInsensitive) == 0) {
            grid_.setCurrentCell(r, dscol::Code);
            break;
        }
    }
    // The key is dropped whether or not a row matched, so the next typing starts afresh.
    Reset();
}

void TDataListIncSerch::TimerEnd() {
    const QWidget* focus = QApplication::focusWidget();
    const QWidget* grid = grid_.Grid();
    // The focus may lie in a child of the grid control, such as its view, so descendants count
    // too.
    if (focus && (focus == grid || grid->isAncestorOf(focus))) Search();
    else Reset();
}

void TDataListIncSerch::Reset() {
    // The timer is stopped first, since setting the interval of a running QTimer starts it again,
    // here with 0.
    timer_.stop();
    timer_.setInterval(0);
    key_.clear();
    txtIncSerch->clear();
    txtIncSerch->hide();
    dxCalloutPopupKensaku->ClosePopup();
}
