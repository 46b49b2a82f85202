// The slot grid's cell drawing and the keys the focused row allows.
#include <gtest/gtest.h>

#include "comm/z5DataTusin.h"

namespace {

// Each case lists the inputs first, then the expected drawing. In kind 1 odd rows are tinted and
// even rows white, while row 1 of kind 20 stays white. Column 3 depends on text and kind together:
// in kind 1 "26" is shifted by -1 and "R08" by 0, in kind 20 the other way round.
TEST(SlotGrid, CellDrawingByKindRowAndColumn) {
    TfmDataTusin form;
    const struct {
        Integer procType;
        int row;
        bool focused;
        int column;
        const char* text;
        TColor background, textColor;
        bool left;
        int shift;
        bool frameLeft, frameRight;
        TColor frame;
    } cases[] = {
        {1, 0, false, 1, "", 0xFFFFFF, 0x000000, false, 0, false, false, 0},
        {1, 1, false, 2, "name", 0xE1F0FF, 0x000000, true, 4, false, false, 0},
        {2, 3, true, 0, "1", 0xFFD9BB, 0x0080FF, false, 0, true, false, 0x804000},
        {1, 2, true, 7, "x", 0xFFFFFF, 0x0080FF, false, 0, false, true, 0x0080FF},
        {1, 5, false, 3, "26", 0xE1F0FF, 0x000000, false, -1, false, false, 0},
        {1, 5, false, 3, "R08", 0xE1F0FF, 0x000000, false, 0, false, false, 0},
        {20, 1, false, 3, "R08", 0xFFFFFF, 0x000000, false, -1, false, false, 0},
        {20, 1, false, 3, "26", 0xFFFFFF, 0x000000, false, 0, false, false, 0},
        {25, 0, false, 4, "x", 0xFFFFFF, 0x000000, false, -1, false, false, 0},
        {25, 0, true, 7, "x", 0xFFFFFF, 0x0080FF, false, -1, false, true, 0x0080FF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.procType << " row " << c.row << " col " << c.column);
        form.FProcType = c.procType;
        const TfmDataTusin::TCellDraw d = form.Tusin_CellDraw(c.row, c.focused, c.column, QString::fromUtf8(c.text));
        EXPECT_EQ(c.background, d.Background);
        EXPECT_EQ(c.textColor, d.TextColor);
        EXPECT_EQ(c.left, d.LeftAligned);
        EXPECT_EQ(c.shift, d.LeftShift);
        // The focused input doubles as the expected Frame. Column 0 closes the frame on the left
        // and column 7 on the right.
        EXPECT_EQ(c.focused, d.Frame);
        EXPECT_EQ(c.frameLeft, d.FrameLeft);
        EXPECT_EQ(c.frameRight, d.FrameRight);
        // Frame colour and width are compared for focused cells only; the 0 in the other cases
        // just fills the table.
        if (c.focused) {
            EXPECT_EQ(c.frame, d.FrameColor);
            EXPECT_EQ(4, d.FrameWidth);
        }
    }
}

// In kind 20 a blank row allows neither key, a row with 未使用 only F5, and a row with 使用中 only F4.
TEST(SlotGrid, KeysOfTheFocusedRow) {
    TfmDataTusin form;
    form.FProcType = 20;
    form.Tusin_FocusedRowButtons(QStringLiteral("  "), QString());
    EXPECT_FALSE(form.F4Enabled);
    EXPECT_FALSE(form.F5Enabled);
    form.Tusin_FocusedRowButtons(QStringLiteral("データA"), QStringLiteral("未使用"));
    EXPECT_FALSE(form.F4Enabled);
    EXPECT_TRUE(form.F5Enabled);
    form.Tusin_FocusedRowButtons(QString(), QStringLiteral("使用中"));
    EXPECT_TRUE(form.F4Enabled);
    EXPECT_FALSE(form.F5Enabled);

    // Kind 1 ignores the two texts: both keys stay on even when both are empty.
    form.FProcType = 1;
    form.Tusin_FocusedRowButtons(QString(), QString());
    EXPECT_TRUE(form.F4Enabled && form.F5Enabled);

    // Here the keys come from Data_Share at the focused record's index: "2" leaves only F4, "1"
    // only F5.
    form.FProcType = 21;
    form.Data_Share[9] = QStringLiteral("2");
    form.cxgDt1Tbl1FocusedRecordChanged(9);
    EXPECT_TRUE(form.F4Enabled);
    EXPECT_FALSE(form.F5Enabled);
    form.Data_Share[0] = QStringLiteral("1");
    form.cxgDt1Tbl1FocusedRecordChanged(0);
    EXPECT_FALSE(form.F4Enabled);
    EXPECT_TRUE(form.F5Enabled);
}

} // namespace
