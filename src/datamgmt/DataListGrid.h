#pragma once
// The list grid of the data-selection dialogs: a banded grid of the 21 data-list columns, each
// tagged with its index, band 0 (columns 0-10, the row's keys and states) hidden, reached by row and
// column tag. A change of many rows goes inside one update: the model reports it once (a reset when
// rows came or went, else one change of values) and the focused and the top row end up where the
// changes inside it left them, as they would have with one change at a time.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

#include "controls/cxGrid.h"
#include "datamgmt/z5ComDataSentaku.h"

class QLineEdit;
class QTimer;
class QWidget;
class TdxCalloutPopup;

// The grid's 21 columns by their tags.
namespace dscol {
enum : int {
    Rec, GassanKbn, ParentIndex, ChildIndex, DataVersion, KyoyuLock, DataLockUser, UpdateLock,
    DataStatus, ReadOnly, NameBlank, No, Code, Cloud, Name, Nendo, Kikan, Folder, Version, Kyoyu, Lock,
    Count
};

// The captions of the columns (the shared-data selection dialog's grid has the same columns).
inline const char* const Captions[Count] = {
    "Rec", "合算区分", "親インデックス", "子インデックス", "データバージョン", "共有取得保管",
    "データロック中ユーザー", "更新禁止区分", "データステータス", "参照専用区分", "名称空白区分",
    "No", "コード", "ｸﾗｳﾄﾞ", "データ名  ", "会計年度", "会計期間", "データフォルダ", "バージョン", "共有", "鍵"};
// The list order a sort column asks for; the No column and the others keep the list's own.
inline TMqSortField SortField(Integer ACol) {
    switch (ACol) {
    case Code: return mqsfDataCode;
    case Name: return mqsfName;
    case Nendo: return mqsfNendo;
    case Kikan: return mqsfKikan;
    case Folder: return mqsfPath;
    case Version: return mqsfDataVer;
    default: return mqsfRec;
    }
}
} // namespace dscol

class TDataListGrid {
public:
    // Creates the grid control `cxGrid1` on AParent with its banded view: band 0 "Hidden" (columns
    // 0-10, not shown) and band 1 "Main", the columns with their captions, tags and AWidths, the
    // standard banded-view set-up with whole-row selection.
    TDataListGrid(QWidget* AParent, const std::array<int, dscol::Count>& AWidths);
    ~TDataListGrid();
    TDataListGrid(const TDataListGrid&) = delete;
    TDataListGrid& operator=(const TDataListGrid&) = delete;

    TcxGrid* Grid() const { return grid_; }
    TcxGridBandedTableView* View() const { return view_; }

    // Cells by row and column tag; a row or tag out of range reads empty and is not written.
    Integer rowCount() const;
    QString text(Integer ARow, Integer ATag) const;
    Integer number(Integer ARow, Integer ATag) const { return text(ARow, ATag).toInt(); }
    // The text a cell shows: a child row's No (0) shows empty.
    QString displayText(Integer ARow, Integer ATag) const;
    void setText(Integer ARow, Integer ATag, const QString& AText);
    // All columns of a row at once, in tag order (one change of the model).
    void setRow(Integer ARow, const QStringList& ACells);

    // Rows. A row inserted at or removed above the focused row moves the focus with its row.
    Integer appendRow();
    Integer insertRow(Integer ARow);
    void removeRow(Integer ARow);
    void clear();

    // The focused cell (-1 without one) and the first row in view.
    Integer currentRow() const;
    Integer currentColumn() const;
    void setCurrentCell(Integer ARow, Integer ATag);
    Integer topRow() const;
    void setTopRow(Integer ARow);

    // Columns by tag.
    QString caption(Integer ATag) const;
    void setCaption(Integer ATag, const QString& ACaption);
    bool isColumnHidden(Integer ATag) const;
    void setColumnHidden(Integer ATag, bool AHidden);
    Integer columnWidth(Integer ATag) const;
    void setColumnWidth(Integer ATag, Integer AWidth);

    // Narrows the data folder column, then the data name, down to room for a readable text, so
    // that every shown column fits the view without scrolling (in every process type, with or
    // without the cloud column); the dialogs call it when they first show at their default size.
    void FitColumns();

    // One update of the grid for a change of many rows; updates nest.
    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return depth_ > 0; }
    class Update {
    public:
        explicit Update(TDataListGrid& AGrid) : grid_(AGrid) { grid_.beginUpdate(); }
        ~Update() { grid_.endUpdate(); }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        TDataListGrid& grid_;
    };

    // Runs when the focused cell changes by the operator or by setCurrentCell outside an update;
    // an update and the focus it puts back say nothing (the dialogs set their keys afterwards).
    std::function<void()> OnFocusedRowChanged;

    // The cell painting of the data lists: rows in the view's even- and odd-row styles, the focused
    // row framed from column No to AFrameRight in the selection colour, a damaged row (column 8 = 1)
    // in AHason, an update-locked one (column 7 = 1) with the text of AKinsi and drawn disabled, the
    // texts of No, code and name to version written by the painter (No 0, a child row, empty).
    void SetCellPainting(QWidget* AForm, Integer AFrameRight, const TcxStyle* AHason, const TcxStyle* AKinsi);

private:
    TcxGridBandedColumn* column(Integer ATag) const;
    void paintCell(TcxGridBandedTableView* ASender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AInfo,
                   bool& ADone) const;

    QMetaObject::Connection focusConnection_;
    TcxGrid* grid_ = nullptr;
    TcxGridBandedTableView* view_ = nullptr;
    std::array<TcxGridBandedColumn*, dscol::Count> columns_{};
    Integer depth_ = 0;
    bool muted_ = false;
    // The focused cell and the top row while an update runs; put on the view at its end.
    Integer focusRow_ = -1, focusTag_ = -1, topRow_ = -1;
    QWidget* paintForm_ = nullptr;
    Integer frameRight_ = dscol::Kyoyu;
    const TcxStyle* hason_ = nullptr;
    const TcxStyle* kinsi_ = nullptr;
};

// The incremental search of the data lists by data code: the typed key shows in the read-only
// edit `txtIncSerch` (highlight colour, bold white text, at most 8 characters) inside the callout
// `dxCalloutPopupKensaku` over the code column, and each key restarts the form's timer (500 ms
// after the first key, 1000 ms after later ones). A key beyond the edit's length is kept but
// neither shown nor restarts the timer.
class TDataListIncSerch {
public:
    TDataListIncSerch(QWidget* AForm, TDataListGrid& AGrid, QTimer& ATimer);
    ~TDataListIncSerch();
    TDataListIncSerch(const TDataListIncSerch&) = delete;
    TDataListIncSerch& operator=(const TDataListIncSerch&) = delete;

    void KeyDown(const QString& AText);
    const QString& Key() const { return key_; }
    // The timer's end: focuses the first row after the focused one (wrapping round) whose code
    // begins with the key, ignoring case, then empties the key and closes the callout.
    void Search();
    void Reset();
    // The form's timer: searches while the focus is in the grid; typing that went elsewhere
    // only empties the key, so the callout does not stay behind.
    void TimerEnd();

    QLineEdit* txtIncSerch = nullptr;
    TdxCalloutPopup* dxCalloutPopupKensaku = nullptr;

private:
    TDataListGrid& grid_;
    QTimer& timer_;
    QString key_;
};
