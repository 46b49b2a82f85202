#pragma once
// Grid set-up routines: the standard look and behaviour of the list grids, the custom drawing of
// data cells and column headers (negative amounts red, disabled cells grey, a frame around the
// focused record's chosen columns), the record routines of an unbound grid, the grid that holds
// the active control, and focusing a cell.
#include <QColor>
#include <QPainter>

#include <array>

#include "controls/cxGrid.h"

// The drawing parameters a custom-draw event passes to the painters.
struct TcxDrawCellInfo {
    QWidget* SenderForm = nullptr;
    bool IsCallBaseEvent = true;
    Integer MeisaiCnt = 1; // band rows one record takes (1 to 3)
    bool IsRowSelect = false;
    bool IsEnabled = true;
    bool IsInactive = true;
    TColor BackColor = 0;
    TColor TextColor = 0;
    TColor FrameColor = 0;
    bool IsDwawText = false;
    QString Text;
    std::array<Integer, 3> ColIndexLeft{-1, -1, -1};  // by band row 1..3 (index 0..2)
    std::array<Integer, 3> ColIndexRight{-1, -1, -1};
};

// The sides of a cell's frame.
enum TFrameSide : Byte { fsLeft = 1, fsTop = 2, fsRight = 4, fsBottom = 8 };
constexpr Byte fsAll = fsLeft | fsTop | fsRight | fsBottom;

// The sides framed in a cell of the focused record when the view selects rows: by the cell's
// column index, its band row (from 0) and the lines it spans.
Byte GridFrameSides(const TcxDrawCellInfo& AInfo, Integer AColIndex, Integer ABandRow,
                    Integer ALineCount);

void SetupBandedGridView(TcxGrid* AGrid, TcxGridBandedTableView* AView, bool ACellSelect,
                         Integer AStartNo, bool AOddEven);
void InitDrawCellInfo(QWidget* AForm, TcxDrawCellInfo& AInfo);
void DrawGridDataCell(TcxGridBandedTableView* Sender, QPainter* ACanvas,
                      TcxGridTableDataCellViewInfo& AViewInfo, bool& ADone, TcxDrawCellInfo AInfo);
void DrawGridHeaderCell(TcxGridBandedTableView* Sender, QPainter* ACanvas,
                        TcxGridColumnHeaderViewInfo& AViewInfo, bool& ADone, TcxDrawCellInfo AInfo);
void ClearGridRecords(TcxGridBandedTableView* AView, bool AUpdate);
Integer AppendGridRecord(TcxGridBandedTableView* AView, bool APost);
Integer SetGridRecordDefaults(TcxGridBandedTableView* AView, Integer ARecordIndex, bool APost);
TcxGrid* GetActiveGridControl();
void FocusGridCell(TcxGridBandedTableView* AView, Integer ARecordIndex, Integer AColumnTag,
                   Integer AScrollOffset);
