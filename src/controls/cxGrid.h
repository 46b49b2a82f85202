#pragma once
// A small banded table view over Qt's model/view: the list grids of the dialogs. Columns carry a
// tag, a value type, an alignment, a visibility and a band (bands only group and hide columns);
// the view has the style slots, row and header heights of the grid look, and a custom-draw
// callback for data cells and column headers.
#include <QAbstractTableModel>
#include <QFontMetrics>
#include <QFrame>
#include <QHeaderView>
#include <QMargins>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

#include "controls/ControlTypes.h"
#include "core/DataModule.h"

class TcxGrid;
class TcxGridBandedTableView;

enum class TcxValueType : Byte { Variant, String, WideString, Integer, Currency, Float, DateTime,
                                 Date, Boolean };

// Editors a column shows its cells with; the first three are graphic (no text drawn over them).
enum class TcxColumnEditor : Byte { Text, ImageComboBox, CheckBox, ColorEdit };

// Alignment of a column's text; `None` means no alignment setting.
enum class TcxAlignHorz : Byte { None, Left, Right, Center };
enum class TcxAlignVert : Byte { None, Top, Bottom, Center };

class TcxGridBand {
public:
    QString Caption;
    bool Visible = true;
};

class TcxGridBandedColumn {
public:
    QString Caption;
    Integer Tag = 0;
    TcxValueType ValueType = TcxValueType::Variant;
    TcxColumnEditor Editor = TcxColumnEditor::Text;
    TcxAlignHorz AlignHorz = TcxAlignHorz::None;
    TcxAlignVert AlignVert = TcxAlignVert::None;
    TcxAlignHorz HeaderAlignHorz = TcxAlignHorz::Left;
    TcxAlignVert HeaderAlignVert = TcxAlignVert::Center;
    bool Visible = true;
    Integer BandIndex = 0;
    Integer Width = 64;
    Integer LineCount = 1; // band rows the cell spans
    Integer Index = 0;     // position in the view's column list
    bool PathEllipsis = false; // a folder path: shortened by whole folder names, its end kept
    QString RepositoryItem;    // the data module's editor an image column shows its values through
};

// What the view hands to a custom-draw event for one cell.
struct TcxGridTableDataCellViewInfo {
    QRect Bounds;         // the cell
    QRect ContentBounds;  // the cell inside its lines
    Integer RecordIndex = -1;
    TcxGridBandedColumn* Column = nullptr; // nullptr for a column header's background
    QVariant Value;
    QString DisplayText;
    Integer BandRow = 0;  // row of the band the cell lies in, from 0
    bool Focused = false; // the focused cell of the focused record
    bool RecordFocused = false;
    bool Selected = false;
};

struct TcxGridColumnHeaderViewInfo {
    QRect Bounds;
    QRect ContentBounds;
    TcxGridBandedColumn* Column = nullptr;
    QString Text;
};

using TcxGridCustomDrawCellEvent = std::function<void(
    TcxGridBandedTableView* Sender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AViewInfo,
    bool& ADone)>;
using TcxGridCustomDrawHeaderEvent = std::function<void(
    TcxGridBandedTableView* Sender, QPainter* ACanvas, TcxGridColumnHeaderViewInfo& AViewInfo,
    bool& ADone)>;

// The view's options as the set-up routine chooses them.
struct TcxGridViewOptions {
    bool BandHeaders = false;
    bool Header = true;
    bool FocusRect = false;
    bool GroupByBox = false;
    bool CellSelect = false;       // cells (true) or whole rows
    bool InvertSelect = true;
    bool HideSelection = false;    // false: the selection stays when the grid loses the focus
    bool CellHints = true;
    bool FocusCellOnCycle = true;
    bool GoToNextCellOnEnter = false;
    bool HotTrack = false;
    bool Appending = false, Deleting = false, DeletingConfirmation = false, Editing = true,
         Inserting = false, CancelOnExit = false;
    bool AlwaysShowEditor = true, ImmediateEditor = true;
    bool Filtering = false, Sorting = false, ColumnMoving = false, ColumnVertSizing = false,
         ColumnHorzSizing = false;
    bool NativeLook = true, ClassicScrollBars = false;
    bool EndEllipsis = true;
    Integer BandSeparatorWidth = 1;
    Integer FixedRowSeparatorWidth = 2;
    bool UseOddEven = false;
};

// The style slots of a view; a slot may be empty.
struct TcxGridViewStyles {
    const TcxStyle* Content = nullptr;
    const TcxStyle* ContentOdd = nullptr;
    const TcxStyle* ContentEven = nullptr;
    const TcxStyle* Selection = nullptr;
    const TcxStyle* Inactive = nullptr;
    const TcxStyle* Header = nullptr;
    const TcxStyle* BandHeader = nullptr;
    const TcxStyle* Preview = nullptr;
    const TcxStyle* InplaceEditFormItem = nullptr;
};

class TcxGridDataModel;

// The banded table view. Records are rows of values, one per column; an unbound grid filled by
// the dialogs. Painting goes through the custom-draw events when they are set.
class TcxGridBandedTableView : public QTableView {
public:
    explicit TcxGridBandedTableView(TcxGrid* AGrid);
    ~TcxGridBandedTableView() override;

    TcxGrid* Control() const { return grid_; }

    // Columns and bands.
    TcxGridBand* CreateBand();
    TcxGridBandedColumn* CreateColumn();
    Integer ColumnCount() const { return Integer(columns_.size()); }
    TcxGridBandedColumn* Columns(Integer AIndex) const;
    TcxGridBandedColumn* ColumnByTag(Integer ATag) const; // the first visible one
    Integer BandCount() const { return Integer(bands_.size()); }
    TcxGridBand* Bands(Integer AIndex) const;
    // Applies captions, widths, visibility and heights after changes to columns or bands.
    void ApplyLayout();

    // Records.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdateLocked() const { return updateLock_ > 0; }
    Integer RecordCount() const;
    Integer AppendRecord();
    Integer InsertRecord(Integer AIndex);
    void DeleteRecord(Integer AIndex);
    QVariant Values(Integer ARecord, Integer AColumn) const;
    void SetValues(Integer ARecord, Integer AColumn, const QVariant& AValue);
    QString DisplayTexts(Integer ARecord, Integer AColumn) const;
    // Edit mode of a record and its post; kept for the record routines (the store is immediate).
    void Edit(Integer ARecord);
    void Post();

    Integer FocusedRecordIndex() const;
    void SetFocusedRecordIndex(Integer AIndex);
    TcxGridBandedColumn* FocusedColumn() const;
    void SetFocusedColumn(TcxGridBandedColumn* AColumn);
    Integer TopRecordIndex() const;
    void SetTopRecordIndex(Integer AIndex);
    void MakeFocusedRecordVisible();

    // Heights (pixels).
    Integer DataRowHeight() const { return dataRowHeight_; }
    void SetDataRowHeight(Integer AHeight);
    Integer HeaderHeight() const { return headerHeight_; }
    void SetHeaderHeight(Integer AHeight);
    Integer BandHeaderHeight() const { return bandHeaderHeight_; }
    void SetBandHeaderHeight(Integer AHeight) { bandHeaderHeight_ = AHeight; }

    TcxGridViewOptions Options;
    TcxGridViewStyles Styles;
    TcxGridCustomDrawCellEvent OnCustomDrawCell;
    TcxGridCustomDrawHeaderEvent OnCustomDrawColumnHeader;
    // Applies the options to the widget (selection kind, header, scroll bars, sizing).
    void ApplyOptions();

    // The record's style background and text colour as the view paints it without custom draw.
    void ContentColors(Integer ARecord, QColor& ABack, QColor& AText) const;
    bool IsCellGraphic(const TcxGridBandedColumn* AColumn) const;

    // Column index of a model column and back (visible and hidden columns alike).
    TcxGridDataModel* DataModel() const { return model_; }

protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    friend class TcxGridDelegate;
    friend class TcxGridHeader;
    TcxGrid* grid_;
    TcxGridDataModel* model_;
    std::vector<std::unique_ptr<TcxGridBandedColumn>> columns_;
    std::vector<std::unique_ptr<TcxGridBand>> bands_;
    Integer updateLock_ = 0;
    Integer dataRowHeight_ = 24;
    Integer headerHeight_ = 24;
    Integer bandHeaderHeight_ = 24;
};

// The grid control: a frame that holds one banded view.
class TcxGrid : public QFrame {
public:
    explicit TcxGrid(QWidget* AParent = nullptr);
    TcxGridBandedTableView* View() const { return view_; }

private:
    TcxGridBandedTableView* view_;
};

// A cell value read as an amount: a Currency value, or the value's text (0 when it is none).
Currency GridAmount(const QVariant& AValue);

// Cell padding of every grid (set by the base form's scaling).
QMargins& GridCellPadding();
// A path shortened to `AWidth` pixels: the folder names next to its start give way to "…" one
// whole name at a time, so that the end of the path shows and no name is cut in the middle
// (only a last name wider than the room is cut, keeping its end).
QString ElidePath(const QString& APath, const QFontMetrics& AMetrics, int AWidth);
// The text a cell of the column shows in `AWidth` pixels: cut at its end with "…", or, in a path
// column, shortened as ElidePath does.
QString ElideCellText(const TcxGridBandedColumn* AColumn, const QString& AText, const QFontMetrics& AMetrics,
                      int AWidth);
// The text alignment of a column's cells (numbers right without a setting of their own).
Qt::Alignment ColumnTextAlignment(const TcxGridBandedColumn* AColumn);
// The editor's painting of a data cell and of a column header in the given colours.
void PaintGridCell(TcxGridBandedTableView* AView, QPainter* ACanvas,
                   const TcxGridTableDataCellViewInfo& AInfo, const QColor& ABack,
                   const QColor& AText);
void PaintGridHeader(QPainter* ACanvas, const TcxGridColumnHeaderViewInfo& AInfo,
                     const QColor& ABack, const QColor& AText);

// The model behind a view: rows of values.
class TcxGridDataModel : public QAbstractTableModel {
public:
    explicit TcxGridDataModel(TcxGridBandedTableView* AView);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void columnsChanged();
    Integer appendRow();
    Integer insertRow(Integer AIndex);
    void removeRowAt(Integer AIndex);
    QVariant value(Integer ARow, Integer ACol) const;
    void setValue(Integer ARow, Integer ACol, const QVariant& AValue);
    // Inside a bulk change the model says nothing per row or cell; at its end it reports one
    // reset when rows or columns came or went, else one change of the rows whose values changed.
    void setBulk(bool on);

private:
    void structureChanging();
    TcxGridBandedTableView* view_;
    std::vector<std::vector<QVariant>> rows_;
    Integer columnCount_ = 0;
    bool bulk_ = false;
    bool resetBegun_ = false;
    Integer changedFirst_ = -1, changedLast_ = -1; // rows whose values changed in a bulk change
};
