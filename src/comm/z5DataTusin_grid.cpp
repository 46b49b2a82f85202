// The slot grid's own drawing and the function keys it switches.
#include "comm/z5DataTusin.h"

namespace {

constexpr TColor kWhite = 0xFFFFFF;
// Colours are written blue first, so 0x0080FF is red FF, green 80, blue 00.
constexpr TColor kOrange = 0x0080FF;     // $BBGGRR
constexpr TColor kRelaySend = 0xE1F0FF;  // odd rows of the relay send
constexpr TColor kRelayRecv = 0xFFD9BB;  // odd rows of the relay receive
constexpr TColor kRecvFrame = 0x804000;

} // namespace

// Starts from a default TCellDraw and overrides only what differs, so even rows keep the default
// background.
TfmDataTusin::TCellDraw TfmDataTusin::Tusin_CellDraw(int ARowIndex, bool AFocused, int AColumn,
                                                     const QString& AText) const {
    const bool cloud = FProcType >= 20;
    TCellDraw d;
    if (ARowIndex % 2 != 0) d.Background = FProcType == 1 ? kRelaySend : FProcType == 2 ? kRelayRecv : kWhite;
    d.TextColor = AFocused ? kOrange : clBlack;
    if (AColumn == 2) {
        d.LeftAligned = true;
        d.LeftShift = 4;
    }
    // Narrow texts sit one pixel off centre otherwise.
    if (!cloud && AColumn == 3 && AText.size() == 2) d.LeftShift = -1;
    // The cloud grid has its own set of columns to shift; the two-character rule above is for the
    // relay grid.
    if (cloud && (AColumn == 1 || AColumn == 4 || AColumn == 7 || (AColumn == 3 && AText.size() == 3)))
        d.LeftShift = -1;
    if (AFocused) {
        d.Frame = true;
        // The side edges are drawn only in the outer columns 0 and 7, so the focused cells join
        // into one frame around the row.
        d.FrameLeft = AColumn == 0;
        d.FrameRight = AColumn == 7;
        d.FrameColor = FProcType == 2 ? kRecvFrame : kOrange;
        d.FrameWidth = 4;
    }
    return d;
}

void TfmDataTusin::Tusin_FocusedRowButtons(const QString& ADataName, const QString& AStatusText) {
    if (FProcType >= 20) {
        F4Enabled = F5Enabled = !ADataName.trimmed().isEmpty();
    } else {
        F4Enabled = F5Enabled = true;
    }
    // The status overrides the name test for F4 only: a named cloud row marked 未使用 ends with F5 on
    // and F4 off.
    if (AStatusText == QStringLiteral("未使用")) F4Enabled = false;
    else if (AStatusText == QStringLiteral("使用中")) F4Enabled = true;
}

void TfmDataTusin::cxgDt1Tbl1FocusedRecordChanged(int ANewSlotIndex) {
    if (ANewSlotIndex < 0 || ANewSlotIndex >= SlotCount) return;
    if (FProcType >= 20) {
        const QString& share = Data_Share[std::size_t(ANewSlotIndex)];
        // "1" enables F5 alone and "2" enables F4 alone; with another value both are off.
        F5Enabled = share == QLatin1String("1");
        F4Enabled = share == QLatin1String("2");
    }
}
