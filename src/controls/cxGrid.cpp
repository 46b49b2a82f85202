/*
 * Shows records in a table view built on Qt's model and view classes, with cells and headers that
 * callers can draw themselves. A write through the view lands in the model's row store; the model
 * signals the change, and the delegate reads the value and its formatted text back through the
 * view when it paints. The view owns the columns and bands, and the model keeps its own column
 * count, which must be brought up to date after the column list grows. Column and option fields
 * reach Qt when the layout or the options are applied. Updates bracketed by a begin and end pair
 * are merged into one reset or one changed range.
 */
#include "controls/cxGrid.h"

#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QVBoxLayout>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"

#include <algorithm>

// A variant that already holds a Currency is taken as it is; anything else goes through the
// conversion with 0 as its default.
Currency GridAmount(const QVariant& AValue) {
    if (AValue.metaType() == QMetaType::fromType<Currency>()) return AValue.value<Currency>();
    return fnVarToCurrDef(AValue, Currency(0));
}

// One set of margins shared by all grids, returned by reference so that callers can change it. The
// text loses another 2 pixels left and right, so with the initial margins a cell 100 wide leaves
// 100 - 4 - 4 = 92 for text. A change shows at the next paint; nothing here triggers one.
QMargins& GridCellPadding() {
    static QMargins padding(2, 1, 2, 1);
    return padding;
}

namespace {
// Where a cell's text goes: the painter and the cell hint measure the same room.
QRect cellTextRect(const QRect& ACell) { return ACell.marginsRemoved(GridCellPadding()).adjusted(2, 0, -2, 0); }
} // namespace

// ---------------------------------------------------------------------------------------------
// Delegate and header: painting through the custom-draw events
// ---------------------------------------------------------------------------------------------

class TcxGridDelegate : public QStyledItemDelegate {
public:
    // The view is both parent and back pointer, so view_ stays valid for the delegate's lifetime.
    // The parent also matters for ownership: setItemDelegate does not take it.
    explicit TcxGridDelegate(TcxGridBandedTableView* v) : QStyledItemDelegate(v), view_(v) {}

    // Collects all that a custom-draw handler may need, offers the cell to the handler and falls
    // back to PaintGridCell when the handler leaves done false.
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        TcxGridTableDataCellViewInfo info;
        info.Bounds = opt.rect;
        info.ContentBounds = opt.rect;
        info.RecordIndex = idx.row();
        info.Column = view_->Columns(idx.column());
        info.Value = view_->Values(idx.row(), idx.column());
        info.DisplayText = view_->DisplayTexts(idx.row(), idx.column());
        const QModelIndex cur = view_->currentIndex();
        info.RecordFocused = cur.isValid() && cur.row() == idx.row();
        info.Focused = info.RecordFocused && cur.column() == idx.column();
        info.Selected = opt.state & QStyle::State_Selected;
        // The save and restore pair keeps a pen, font or clip set by a handler from leaking into
        // the next cell.
        p->save();
        bool done = false;
        if (view_->OnCustomDrawCell) view_->OnCustomDrawCell(view_, p, info, done);
        if (!done) {
            QColor back, text;
            view_->ContentColors(idx.row(), back, text);
            // The highlight follows the current index, not Qt's selection state: one cell with
            // CellSelect, otherwise the whole row of the current cell. info.Selected is only
            // passed on to the handlers and the painter.
            const bool selected = view_->Options.CellSelect ? info.Focused : info.RecordFocused;
            if (selected && view_->Styles.Selection && view_->Options.InvertSelect) {
                back = colorFromTColor(view_->Styles.Selection->Color);
                text = colorFromTColor(view_->Styles.Selection->TextColor);
            }
            PaintGridCell(view_, p, info, back, text);
        }
        p->restore();
    }

    // The cell hint: a cell whose text is cut shows the whole text.
    bool helpEvent(QHelpEvent* e, QAbstractItemView* v, const QStyleOptionViewItem& opt,
                   const QModelIndex& idx) override {
        if (e->type() != QEvent::ToolTip || !view_->Options.CellHints || !idx.isValid())
            return QStyledItemDelegate::helpEvent(e, v, opt, idx);
        const QString text = view_->DisplayTexts(idx.row(), idx.column());
        const QRect room = cellTextRect(opt.rect);
        // The text counts as cut when eliding changes it, by the same function and the same room
        // the painter uses. The hide removes a hint still up from a neighbouring cell.
        if (text.isEmpty() || ElideCellText(view_->Columns(idx.column()), text, opt.fontMetrics, room.width()) == text) {
            QToolTip::hideText();
            return false;
        }
        // The rectangle ties the hint to this cell: Qt takes it away once the mouse leaves the
        // area.
        QToolTip::showText(e->globalPos(), text, v->viewport(), opt.rect);
        return true;
    }

private:
    TcxGridBandedTableView* view_;
};

class TcxGridHeader : public QHeaderView {
public:
    // A header view created by hand is not clickable until told so, unlike the one QTableView
    // makes for itself.
    explicit TcxGridHeader(TcxGridBandedTableView* v) : QHeaderView(Qt::Horizontal, v), view_(v) {
        setSectionsClickable(true);
        setHighlightSections(false);
    }

protected:
    // Replaces Qt's section painting entirely, so style features such as sort arrows do not
    // appear. The flow is that of the cells: handler first, PaintGridHeader if it leaves done
    // false.
    void paintSection(QPainter* p, const QRect& rect, int logical) const override {
        if (!rect.isValid()) return;
        TcxGridColumnHeaderViewInfo info;
        info.Bounds = rect;
        // Leaves out the right and bottom pixel, where PaintGridHeader draws its lines.
        info.ContentBounds = rect.adjusted(0, 0, -1, -1);
        info.Column = view_->Columns(logical);
        info.Text = info.Column ? info.Column->Caption : QString();
        p->save();
        bool done = false;
        if (view_->OnCustomDrawColumnHeader) view_->OnCustomDrawColumnHeader(view_, p, info, done);
        if (!done) {
            const TcxStyle* s = view_->Styles.Header;
            const QColor back = s && s->AssignedColor ? colorFromTColor(s->Color) : QColor(240, 240, 240);
            QColor text = s && s->AssignedTextColor ? colorFromTColor(s->TextColor) : QColor(Qt::black);
            // Comes after the style lookup on purpose: a disabled grid gets grey captions even
            // where the header style sets a text colour.
            if (!view_->Control()->isEnabled()) text = colorFromTColor(clGrayText);
            PaintGridHeader(p, info, back, text);
        }
        p->restore();
    }

private:
    TcxGridBandedTableView* view_;
};

namespace {

// Values without a case of their own, None among them, end up left and vertically centred.
Qt::Alignment alignmentOf(TcxAlignHorz h, TcxAlignVert v) {
    Qt::Alignment a;
    switch (h) {
    case TcxAlignHorz::Right: a |= Qt::AlignRight; break;
    case TcxAlignHorz::Center: a |= Qt::AlignHCenter; break;
    default: a |= Qt::AlignLeft; break;
    }
    switch (v) {
    case TcxAlignVert::Top: a |= Qt::AlignTop; break;
    case TcxAlignVert::Bottom: a |= Qt::AlignBottom; break;
    default: a |= Qt::AlignVCenter; break;
    }
    return a;
}

} // namespace

// An explicit alignment wins; None is settled by the value type. A Currency column with None is
// right-aligned, a Date column with None left-aligned, and a Currency column set to Center stays
// centred.
Qt::Alignment ColumnTextAlignment(const TcxGridBandedColumn* AColumn) {
    if (!AColumn) return Qt::AlignLeft | Qt::AlignVCenter;
    TcxAlignHorz h = AColumn->AlignHorz;
    if (h == TcxAlignHorz::None)
        h = (AColumn->ValueType == TcxValueType::Currency ||
             AColumn->ValueType == TcxValueType::Integer || AColumn->ValueType == TcxValueType::Float)
                ? TcxAlignHorz::Right
                : TcxAlignHorz::Left;
    return alignmentOf(h, AColumn->AlignVert);
}

// Shortens a path in the middle so that its end stays readable. For "S:/data/2024/report.txt" the
// head is "S:/", and the tries are "S:/…/2024/report.txt", "…/2024/report.txt", "S:/…/report.txt"
// and "…/report.txt"; the first that fits is returned. If none does, plain eliding from the left
// cuts into the name.
QString ElidePath(const QString& APath, const QFontMetrics& AMetrics, int AWidth) {
    if (AMetrics.horizontalAdvance(APath) <= AWidth) return APath;
    auto isSeparator = [](QChar c) { return c == QLatin1Char('/') || c == QLatin1Char('\\'); };
    // What stays in front: the root ("/", "S:/", the "//" of a network path) or the first name.
    qsizetype headEnd = 0;
    while (headEnd < APath.size() && !isSeparator(APath[headEnd])) ++headEnd;
    while (headEnd < APath.size() && isSeparator(APath[headEnd])) ++headEnd;
    const QString head = APath.left(headEnd);
    const QString ellipsis(QChar(0x2026));
    // The longest end that begins at a separator, with the head if there is room for both.
    for (qsizetype at = headEnd; at < APath.size(); ++at) {
        // A run of separators counts once, at its first character. Reading at - 1 stays in range:
        // the loop runs only when headEnd is at least 1.
        if (!isSeparator(APath[at]) || isSeparator(APath[at - 1])) continue;
        const QString tail = APath.mid(at);
        // A path that ends in separators would leave a tail without a name; such a tail is not
        // worth showing, and no longer one follows.
        if (std::all_of(tail.cbegin(), tail.cend(), isSeparator)) break;
        // Both forms are tried before the tail gets shorter, so a longer tail without the head
        // beats a shorter one with it.
        for (const QString& candidate : {head + ellipsis + tail, ellipsis + tail})
            if (AMetrics.horizontalAdvance(candidate) <= AWidth) return candidate;
    }
    return AMetrics.elidedText(APath, Qt::ElideLeft, AWidth);
}

// The one place that decides how a cell's text is cut. The painter and the cell hint both call it;
// if they differed, hints would show for uncut text or stay away from cut text.
QString ElideCellText(const TcxGridBandedColumn* AColumn, const QString& AText, const QFontMetrics& AMetrics,
                      int AWidth) {
    if (AColumn && AColumn->PathEllipsis) return ElidePath(AText, AMetrics, AWidth);
    return AMetrics.elidedText(AText, Qt::ElideRight, AWidth);
}

void PaintGridCell(TcxGridBandedTableView* AView, QPainter* ACanvas,
                   const TcxGridTableDataCellViewInfo& AInfo, const QColor& ABack,
                   const QColor& AText) {
    const QRect r = AInfo.Bounds;
    ACanvas->fillRect(r, ABack);
    // Grid lines right and below, as the list grids draw them.
    ACanvas->setPen(QColor(208, 215, 229));
    // QRect's right and bottom are the last pixels inside the rectangle, so the lines lie within
    // this cell and do not touch its neighbours.
    ACanvas->drawLine(r.topRight(), r.bottomRight());
    ACanvas->drawLine(r.bottomLeft(), r.bottomRight());
    const TcxGridBandedColumn* col = AInfo.Column;
    if (col && col->Editor == TcxColumnEditor::CheckBox) {
        QStyleOptionButton o;
        // The box is 13 pixels at most and shrinks with low rows: a height of 20 gives 13, a
        // height of 12 gives 10.
        const int side = qMin(13, r.height() - 2);
        o.rect = QRect(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
        // An invalid or empty value converts to false and shows as an unchecked box.
        o.state = QStyle::State_Enabled | (AInfo.Value.toBool() ? QStyle::State_On : QStyle::State_Off);
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, ACanvas, AView);
        return;
    }
    // Background and lines are already drawn here; a column with an editor other than Text gets no
    // text on top.
    if (AView && AView->IsCellGraphic(col)) return;
    ACanvas->setPen(AText);
    const QRect text = cellTextRect(r);
    // Measured with the painter's current font, so a font set by a handler that left done false is
    // respected.
    const QString shown = ElideCellText(col, AInfo.DisplayText, ACanvas->fontMetrics(), text.width());
    ACanvas->drawText(text, int(ColumnTextAlignment(col)) | Qt::TextSingleLine, shown);
}

// Draws with the colours it is given and does not look at the view's styles, so the caller must
// settle them first.
void PaintGridHeader(QPainter* ACanvas, const TcxGridColumnHeaderViewInfo& AInfo,
                     const QColor& ABack, const QColor& AText) {
    const QRect r = AInfo.Bounds;
    ACanvas->fillRect(r, ABack);
    ACanvas->setPen(QColor(160, 170, 190));
    ACanvas->drawLine(r.topRight(), r.bottomRight());
    ACanvas->drawLine(r.bottomLeft(), r.bottomRight());
    ACanvas->setPen(AText);
    const TcxGridBandedColumn* col = AInfo.Column;
    const Qt::Alignment a = col ? alignmentOf(col->HeaderAlignHorz, col->HeaderAlignVert)
                                : Qt::AlignLeft | Qt::AlignVCenter;
    const QRect text = r.adjusted(4, 4, -4, -4);
    ACanvas->drawText(text, int(a) | Qt::TextSingleLine,
                      ACanvas->fontMetrics().elidedText(AInfo.Text, Qt::ElideRight, text.width()));
}

// ---------------------------------------------------------------------------------------------
// Model
// ---------------------------------------------------------------------------------------------

TcxGridDataModel::TcxGridDataModel(TcxGridBandedTableView* AView)
    : QAbstractTableModel(AView), view_(AView) {}

int TcxGridDataModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int TcxGridDataModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

// The display role gives the formatted text, the edit role the raw value. Other roles stay empty:
// colours and fonts come from the view's styles, not from the model.
QVariant TcxGridDataModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return QVariant();
    if (role == Qt::DisplayRole) return view_->DisplayTexts(index.row(), index.column());
    if (role == Qt::EditRole) return value(index.row(), index.column());
    return QVariant();
}

QVariant TcxGridDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        if (TcxGridBandedColumn* c = view_->Columns(section)) return c->Caption;
    return QVariant();
}

// No cell is editable through Qt; values change through setValue.
Qt::ItemFlags TcxGridDataModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Must run before rows_ or columnCount_ is touched, since Qt wants the begin call ahead of the
// change. The reset stays open until setBulk(false) ends it, however many changes follow. Outside
// bulk mode this does nothing.
void TcxGridDataModel::structureChanging() {
    // The reset begins with the first change of shape; values changed before it are part of it.
    if (bulk_ && !resetBegun_) {
        beginResetModel();
        resetBegun_ = true;
    }
}

// The view's column list has already grown when this runs, but columnCount() still answers the old
// number until the reset has begun. An unchanged count returns early, which makes repeated calls
// cheap and keeps focus and selection, both of which a reset drops.
void TcxGridDataModel::columnsChanged() {
    const Integer n = view_->ColumnCount();
    if (n == columnCount_) return;
    if (bulk_) structureChanging();
    else beginResetModel();
    columnCount_ = n;
    // Each row must hold exactly columnCount_ cells: value and setValue check the column against
    // that count only. Added cells start as invalid variants.
    for (auto& row : rows_) row.resize(size_t(n));
    if (!bulk_) endResetModel();
}

Integer TcxGridDataModel::appendRow() { return insertRow(Integer(rows_.size())); }

// The index is clamped rather than refused, and the place really used is returned: with 3 rows, 10
// appends at 3 and -2 inserts at 0.
Integer TcxGridDataModel::insertRow(Integer AIndex) {
    AIndex = qBound(0, AIndex, Integer(rows_.size()));
    if (bulk_) structureChanging();
    else beginInsertRows(QModelIndex(), AIndex, AIndex);
    rows_.insert(rows_.begin() + AIndex, std::vector<QVariant>(size_t(columnCount_)));
    if (!bulk_) endInsertRows();
    return AIndex;
}

void TcxGridDataModel::removeRowAt(Integer AIndex) {
    if (AIndex < 0 || AIndex >= Integer(rows_.size())) return;
    if (bulk_) structureChanging();
    else beginRemoveRows(QModelIndex(), AIndex, AIndex);
    rows_.erase(rows_.begin() + AIndex);
    if (!bulk_) endRemoveRows();
}

// Out-of-range positions give an invalid variant, which DisplayTexts turns into an empty string.
QVariant TcxGridDataModel::value(Integer ARow, Integer ACol) const {
    if (ARow < 0 || ARow >= Integer(rows_.size()) || ACol < 0 || ACol >= columnCount_)
        return QVariant();
    return rows_[size_t(ARow)][size_t(ACol)];
}

void TcxGridDataModel::setValue(Integer ARow, Integer ACol, const QVariant& AValue) {
    if (ARow < 0 || ARow >= Integer(rows_.size()) || ACol < 0 || ACol >= columnCount_) return;
    rows_[size_t(ARow)][size_t(ACol)] = AValue;
    if (!bulk_) {
        const QModelIndex i = index(ARow, ACol);
        emit dataChanged(i, i);
    } else if (!resetBegun_) {
        // In bulk mode without a reset only the span of changed rows is noted: writes to rows 7, 2
        // and 5 leave 2 to 7. The -1 means no change yet and so must not enter the minimum. Once a
        // reset has begun, tracking stops, as the reset covers everything.
        changedFirst_ = changedFirst_ < 0 ? ARow : qMin(changedFirst_, ARow);
        changedLast_ = qMax(changedLast_, ARow);
    }
}

// Switching on starts with an empty record of changes; switching off sends what was held back,
// either the end of the open reset or one dataChanged over the full width of the noted rows. With
// no changes nothing is sent.
void TcxGridDataModel::setBulk(bool on) {
    if (on == bulk_) return;
    bulk_ = on;
    const Integer first = changedFirst_, last = qMin(changedLast_, Integer(rows_.size()) - 1);
    changedFirst_ = changedLast_ = -1;
    if (on) {
        resetBegun_ = false;
        return;
    }
    if (resetBegun_) {
        resetBegun_ = false;
        endResetModel();
    } else if (first >= 0 && first <= last && columnCount_ > 0) {
        emit dataChanged(index(first, 0), index(last, columnCount_ - 1));
    }
}

// ---------------------------------------------------------------------------------------------
// View
// ---------------------------------------------------------------------------------------------

TcxGridBandedTableView::TcxGridBandedTableView(TcxGrid* AGrid)
    : QTableView(AGrid), grid_(AGrid), model_(new TcxGridDataModel(this)) {
    // Model and header must be in place before ApplyOptions at the end, which sets properties on
    // the header that is installed at that moment.
    setModel(model_);
    setHorizontalHeader(new TcxGridHeader(this));
    setItemDelegate(new TcxGridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Makes the scroll bar count rows instead of pixels; TopRecordIndex and SetTopRecordIndex
    // depend on it.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    // PaintGridCell draws the lines itself, so Qt's own grid stays off.
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One band exists from the start, so the first CreateBand call yields the band at index 1.
    bands_.push_back(std::make_unique<TcxGridBand>());
    ApplyOptions();
}

TcxGridBandedTableView::~TcxGridBandedTableView() = default;

TcxGridBand* TcxGridBandedTableView::CreateBand() {
    bands_.push_back(std::make_unique<TcxGridBand>());
    return bands_.back().get();
}

// The index equals the position in the list and serves as the model's column number. The view
// keeps ownership; the returned pointer stays valid as more columns are added, since the list
// holds pointers. The model is told after the push because it reads the new count.
TcxGridBandedColumn* TcxGridBandedTableView::CreateColumn() {
    auto c = std::make_unique<TcxGridBandedColumn>();
    c->Index = Integer(columns_.size());
    columns_.push_back(std::move(c));
    model_->columnsChanged();
    return columns_.back().get();
}

TcxGridBandedColumn* TcxGridBandedTableView::Columns(Integer AIndex) const {
    return AIndex >= 0 && AIndex < Integer(columns_.size()) ? columns_[size_t(AIndex)].get() : nullptr;
}

TcxGridBand* TcxGridBandedTableView::Bands(Integer AIndex) const {
    return AIndex >= 0 && AIndex < Integer(bands_.size()) ? bands_[size_t(AIndex)].get() : nullptr;
}

// Goes by Qt's hidden state, so a change to Visible counts only after ApplyLayout. If several
// visible columns share a tag, the first one wins.
TcxGridBandedColumn* TcxGridBandedTableView::ColumnByTag(Integer ATag) const {
    for (const auto& c : columns_)
        if (c->Tag == ATag && !isColumnHidden(c->Index)) return c.get();
    return nullptr;
}

// Pushes the column and band fields to Qt; call it after changing them. The model comes first,
// because hiding or sizing needs the column's section to exist.
void TcxGridBandedTableView::ApplyLayout() {
    model_->columnsChanged();
    for (const auto& c : columns_) {
        const TcxGridBand* band = Bands(c->BandIndex);
        // A column shows only if both it and its band are visible; a BandIndex without a band does
        // not hide it.
        setColumnHidden(c->Index, !c->Visible || (band && !band->Visible));
        setColumnWidth(c->Index, c->Width);
    }
    verticalHeader()->setDefaultSectionSize(dataRowHeight_);
    horizontalHeader()->setFixedHeight(headerHeight_);
    horizontalHeader()->setVisible(Options.Header);
}

// Call after changing Options. It ends with ApplyLayout, so column changes take effect as well.
void TcxGridBandedTableView::ApplyOptions() {
    setSelectionBehavior(Options.CellSelect ? QAbstractItemView::SelectItems
                                            : QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    horizontalHeader()->setSectionsMovable(Options.ColumnMoving);
    horizontalHeader()->setSectionResizeMode(Options.ColumnHorzSizing ? QHeaderView::Interactive
                                                                       : QHeaderView::Fixed);
    horizontalHeader()->setVisible(Options.Header);
    setSortingEnabled(false);
    setMouseTracking(Options.HotTrack);
    ApplyLayout();
}

void TcxGridBandedTableView::SetDataRowHeight(Integer AHeight) {
    dataRowHeight_ = AHeight;
    // This can only lower the minimum: from 24, a height of 18 brings it to 18, while a height of
    // 30 leaves it. Done first, so that the minimum does not exceed the height set next.
    verticalHeader()->setMinimumSectionSize(qMin(AHeight, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(AHeight);
}

void TcxGridBandedTableView::SetHeaderHeight(Integer AHeight) {
    headerHeight_ = AHeight;
    horizontalHeader()->setFixedHeight(AHeight);
}

// Calls nest, and only the outermost pair switches anything. Each call needs its EndUpdate, or the
// view stays frozen.
void TcxGridBandedTableView::BeginUpdate() {
    if (updateLock_++ == 0) {
        model_->setBulk(true);
        setUpdatesEnabled(false);
    }
}

void TcxGridBandedTableView::EndUpdate() {
    // A surplus call is ignored, so the counter cannot go negative and upset the next pair.
    if (updateLock_ == 0) return;
    if (--updateLock_ == 0) {
        // The held-back signals go out while painting is still off, so the view takes in the reset
        // or changed range before it draws again.
        model_->setBulk(false);
        setUpdatesEnabled(true);
        viewport()->update();
    }
}

Integer TcxGridBandedTableView::RecordCount() const { return model_->rowCount(); }
Integer TcxGridBandedTableView::AppendRecord() { return model_->appendRow(); }
Integer TcxGridBandedTableView::InsertRecord(Integer AIndex) { return model_->insertRow(AIndex); }
void TcxGridBandedTableView::DeleteRecord(Integer AIndex) { model_->removeRowAt(AIndex); }

QVariant TcxGridBandedTableView::Values(Integer ARecord, Integer AColumn) const {
    return model_->value(ARecord, AColumn);
}

void TcxGridBandedTableView::SetValues(Integer ARecord, Integer AColumn, const QVariant& AValue) {
    model_->setValue(ARecord, AColumn, AValue);
}

// Formats by the column's value type, not by what the variant holds. Invalid and null values, and
// columns that do not exist, skip the formatting.
QString TcxGridBandedTableView::DisplayTexts(Integer ARecord, Integer AColumn) const {
    const QVariant v = Values(ARecord, AColumn);
    const TcxGridBandedColumn* c = Columns(AColumn);
    if (!v.isValid() || v.isNull() || !c) return v.toString();
    switch (c->ValueType) {
    case TcxValueType::Currency: return GridAmount(v).toString(0, true);
    case TcxValueType::Integer: return QString::number(v.toLongLong());
    case TcxValueType::Date:
        // Zero stands for no date and shows blank. Only the day is shown here; a time of day in
        // the value appears in DateTime columns.
        return v.toDouble() == 0 ? QString() : FormatDateTime(QStringLiteral("yyyy/mm/dd"), v.toDouble());
    case TcxValueType::DateTime:
        return v.toDouble() == 0 ? QString()
                                 : FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn"), v.toDouble());
    // A Boolean has no text: it shows through a check box editor or a custom-draw handler, and a
    // plain Text column stays blank.
    case TcxValueType::Boolean: return QString();
    default: return v.toString();
    }
}

// Nothing to open or post: SetValues writes straight into the model.
void TcxGridBandedTableView::Edit(Integer /*ARecord*/) {}
void TcxGridBandedTableView::Post() {}

Integer TcxGridBandedTableView::FocusedRecordIndex() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// An index outside the records, such as the -1 that FocusedRecordIndex gives without a focus,
// clears both focus and selection.
void TcxGridBandedTableView::SetFocusedRecordIndex(Integer AIndex) {
    if (AIndex < 0 || AIndex >= RecordCount()) {
        setCurrentIndex(QModelIndex());
        clearSelection();
        return;
    }
    // Keeps the focused column if it is visible, otherwise takes the first visible one, and column
    // 0 when all are hidden.
    int col = currentIndex().isValid() ? currentIndex().column() : -1;
    if (col < 0 || isColumnHidden(col))
        for (const auto& c : columns_)
            if (!isColumnHidden(c->Index)) {
                col = c->Index;
                break;
            }
    if (col < 0) col = 0;
    setCurrentIndex(model_->index(AIndex, col));
}

TcxGridBandedColumn* TcxGridBandedTableView::FocusedColumn() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? Columns(i.column()) : nullptr;
}

void TcxGridBandedTableView::SetFocusedColumn(TcxGridBandedColumn* AColumn) {
    if (!AColumn) return;
    // Without a focused record the first one is taken; in an empty grid the check below then fails
    // and nothing happens.
    const int row = qMax(0, FocusedRecordIndex());
    if (row < RecordCount()) setCurrentIndex(model_->index(row, AColumn->Index));
}

Integer TcxGridBandedTableView::TopRecordIndex() const {
    return RecordCount() == 0 ? -1 : verticalScrollBar()->value();
}

void TcxGridBandedTableView::SetTopRecordIndex(Integer AIndex) {
    // Qt may not have updated the scroll bar's range yet after rows were added, and setValue would
    // clamp to the old range. This brings the range up to date first.
    updateGeometries();
    verticalScrollBar()->setValue(qMax(0, AIndex));
}

void TcxGridBandedTableView::MakeFocusedRecordVisible() {
    const QModelIndex i = currentIndex();
    if (i.isValid()) scrollTo(i, QAbstractItemView::EnsureVisible);
}

// Record 0 takes the odd style, record 1 the even one. The style found replaces Content as a
// whole: if it assigns no colour, the cell gets white or black, not Content's colour. Without an
// odd or even style, Content applies.
void TcxGridBandedTableView::ContentColors(Integer ARecord, QColor& ABack, QColor& AText) const {
    const TcxStyle* s = Styles.Content;
    if (Options.UseOddEven) {
        // Records count from 1 for the odd and even styles.
        const TcxStyle* oe = ((ARecord + 1) % 2 == 1) ? Styles.ContentOdd : Styles.ContentEven;
        if (oe) s = oe;
    }
    ABack = s && s->AssignedColor ? colorFromTColor(s->Color) : QColor(Qt::white);
    AText = s && s->AssignedTextColor ? colorFromTColor(s->TextColor) : QColor(Qt::black);
}

bool TcxGridBandedTableView::IsCellGraphic(const TcxGridBandedColumn* AColumn) const {
    return AColumn && AColumn->Editor != TcxColumnEditor::Text;
}

void TcxGridBandedTableView::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // In row mode the highlight spans the whole row, more than the current cell the base handler
    // may set, so everything visible is redrawn.
    viewport()->update();
}

void TcxGridBandedTableView::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

TcxGrid::TcxGrid(QWidget* AParent) : QFrame(AParent), view_(nullptr) {
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    view_ = new TcxGridBandedTableView(this);
    // The outer frame already draws the border; a second one around the view would double it.
    view_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(view_);
    // Focus given to the frame goes on to the view, which handles the keys.
    setFocusProxy(view_);
}
