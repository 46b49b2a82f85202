// Grid set-up routines: the standard set-up, the cell painter's colours, the frame sides, the
// record routines and focusing a cell.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "BsdiTestSupport.h"
#include "controls/z5GridSetup.h"

namespace {

// The tests address the five columns by index, in the order they are created: 0 Integer, 1 String,
// 2 Currency, 3 Boolean, 4 Variant. A new type therefore goes at the end of the list, or the
// column numbers in the tests below shift.
struct GridFixture {
    GridFixture() {
        // The grid is 98 pixels high, while five 24-pixel rows need 120. The five records of the
        // focus test therefore do not fit at once, and setting a top record has a visible effect.
        grid.resize(400, 24 * 3 + 26);
        view = grid.View();
        SetupBandedGridView(&grid, view, false, 1, true);
        for (auto type : {TcxValueType::Integer, TcxValueType::String, TcxValueType::Currency,
                          TcxValueType::Boolean, TcxValueType::Variant}) {
            TcxGridBandedColumn* c = view->CreateColumn();
            c->ValueType = type;
            // Tags run from 10 to 14 and so never equal an index. A test that focuses tag 12 and
            // gets column 2 shows that the lookup goes by Tag and not by position.
            c->Tag = c->Index + 10;
            c->Width = 70;
        }
        view->ApplyLayout();
    }
    // Paints one data cell of record 0 with the given drawing record into an image.
    QImage paint(Integer column, const QVariant& value, const TcxDrawCellInfo& info) {
        // Only the first call adds a record. Later calls overwrite the cell in record 0, so one
        // fixture can paint several images in a row.
        if (view->RecordCount() == 0) AppendGridRecord(view, true);
        // The value also has to be in the view, because the display text below is read from there
        // and not from the argument.
        view->SetValues(0, column, value);
        QImage img(70, 24, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TcxGridTableDataCellViewInfo cell;
        // Both rectangles cover the whole image, which has the column's width of 70 and the row
        // height of 24, so text and frame both land where hasColour can find them.
        cell.Bounds = cell.ContentBounds = img.rect();
        cell.RecordIndex = 0;
        cell.Column = view->Columns(column);
        cell.Value = value;
        cell.DisplayText = view->DisplayTexts(0, column);
        bool done = false;
        // The painter reports through done that it has drawn the cell. Each image is taken with
        // base drawing switched on, so done must come back true.
        DrawGridDataCell(view, &p, cell, done, info);
        p.end();
        EXPECT_TRUE(done);
        return img;
    }
    TcxGrid grid;
    TcxGridBandedTableView* view = nullptr;
};

// True when some pixel is close to the colour.
bool hasColour(const QImage& img, const QColor& c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // Text edges may be smoothed into mixed colours, so each channel may be up to 39 off.
            // Against pure red, (230, 20, 20) still matches, while white fails on green and blue.
            if (qAbs(p.red() - c.red()) < 40 && qAbs(p.green() - c.green()) < 40 &&
                qAbs(p.blue() - c.blue()) < 40)
                return true;
        }
    return false;
}

TEST(z5GridSetup, NegativeAmountsAreRedAndDisabledCellsGrey) {
    GridFixture f;
    TcxDrawCellInfo info;
    InitDrawCellInfo(&f.grid, info);
    info.BackColor = clWhite;
    info.TextColor = clBlack;
    // Pure green occurs nowhere else in these cells, so any green pixel must come from the frame.
    info.FrameColor = 0x00FF00;
    const QImage negative = f.paint(2, QVariant::fromValue(Currency(-1)), info);
    EXPECT_TRUE(hasColour(negative, QColor(255, 0, 0)));
    const QImage positive = f.paint(2, QVariant::fromValue(Currency(1)), info);
    EXPECT_FALSE(hasColour(positive, QColor(255, 0, 0)));
    // A text in a number column that is no number counts 0: not red.
    EXPECT_FALSE(hasColour(f.paint(0, QStringLiteral("abc"), info), QColor(255, 0, 0)));

    // The change is made on a copy, so info keeps IsEnabled true. The last image below therefore
    // gets its grey from the disabled grid and not from the record.
    TcxDrawCellInfo disabledCell = info;
    disabledCell.IsEnabled = false;
    const QColor grey = colorFromTColor(clGrayText);
    const QImage greyCell = f.paint(1, QStringLiteral("グレー"), disabledCell);
    EXPECT_TRUE(hasColour(greyCell, grey));

    // A disabled grid: grey text, and the frame takes the background colour.
    f.grid.setEnabled(false);
    f.view->SetFocusedRecordIndex(0);
    // With one row and equal left and right columns, column 2 would be framed on all four sides.
    // Before this, both indexes were -1 and no frame was due, so only now does missing green show
    // that the frame took the background colour.
    info.ColIndexLeft[0] = info.ColIndexRight[0] = 2;
    const QImage off = f.paint(2, QVariant::fromValue(Currency(-1)), info);
    EXPECT_FALSE(hasColour(off, QColor(255, 0, 0)));
    EXPECT_FALSE(hasColour(off, QColor(0, 255, 0)));
}

TEST(z5GridSetup, DrawingRecordDefaultsAndSwitchedOffDrawing) {
    GridFixture f;
    TcxDrawCellInfo info;
    // Two fields are filled with other values first, so that the checks show a real reset: the
    // count goes from 3 back to 1 and the text becomes empty.
    info.MeisaiCnt = 3;
    info.Text = QStringLiteral("x");
    InitDrawCellInfo(&f.grid, info);
    EXPECT_EQ(&f.grid, info.SenderForm);
    EXPECT_TRUE(info.IsCallBaseEvent);
    EXPECT_EQ(1, info.MeisaiCnt);
    EXPECT_TRUE(info.IsEnabled);
    EXPECT_TRUE(info.IsInactive);
    EXPECT_TRUE(info.Text.isEmpty());
    EXPECT_EQ((std::array<Integer, 3>{-1, -1, -1}), info.ColIndexLeft);
    // With the base event switched off, the routine must return with done still false, even though
    // it is given a painter and a cell.
    info.IsCallBaseEvent = false;
    QImage img(10, 10, QImage::Format_RGB32);
    QPainter p(&img);
    TcxGridTableDataCellViewInfo cell;
    bool done = false;
    DrawGridDataCell(f.view, &p, cell, done, info);
    EXPECT_FALSE(done);
}

TEST(z5GridSetup, FrameSides) {
    // left and right hold the frame's edge columns for each of the cnt rows, and row picks the
    // entry. In "first of two, right, other below" column 5 is the right edge of row 0, but row 1
    // ends at column 6, so the bottom side is left out. The left edge is column 1 in both rows, so
    // there the bottom side is drawn.
    struct Case {
        const char* name;
        Integer cnt;
        std::array<Integer, 3> left, right;
        Integer col, row, lines;
        Byte sides;
    } cases[] = {
        {"one row, left column", 1, {1, -1, -1}, {5, -1, -1}, 1, 0, 1, fsLeft | fsTop | fsBottom},
        {"one row, right column", 1, {1, -1, -1}, {5, -1, -1}, 5, 0, 1, fsTop | fsRight | fsBottom},
        {"one row, between", 1, {1, -1, -1}, {5, -1, -1}, 3, 0, 1, fsTop | fsBottom},
        {"one row, left = right", 1, {2, -1, -1}, {2, -1, -1}, 2, 0, 1, fsAll},
        {"one row, left = right, other column", 1, {2, -1, -1}, {2, -1, -1}, 4, 0, 1, fsAll},
        {"no left: no frame", 1, {-1, -1, -1}, {5, -1, -1}, 5, 0, 1, 0},
        {"first of two, left, same below", 2, {1, 1, -1}, {5, 6, -1}, 1, 0, 1, fsLeft | fsTop | fsBottom},
        {"first of two, right, other below", 2, {1, 1, -1}, {5, 6, -1}, 5, 0, 1, fsTop | fsRight},
        {"first of two, between, two lines", 2, {1, 1, -1}, {5, 6, -1}, 3, 0, 2, fsTop | fsBottom},
        {"first of two, between", 2, {1, 1, -1}, {5, 6, -1}, 3, 0, 1, fsTop},
        {"last of two, left", 2, {1, 1, -1}, {5, 6, -1}, 1, 1, 1, fsLeft | fsBottom},
        {"last of two, right", 2, {1, 1, -1}, {5, 6, -1}, 6, 1, 1, fsRight | fsBottom},
        {"last of two, between", 2, {1, 1, -1}, {5, 6, -1}, 3, 1, 1, fsBottom},
        {"middle of three, left", 3, {1, 7, 9}, {5, 8, 10}, 7, 1, 1, fsLeft},
        {"middle of three, right", 3, {1, 7, 9}, {5, 8, 10}, 8, 1, 1, fsRight},
        {"middle of three, between", 3, {1, 7, 9}, {5, 8, 10}, 3, 1, 1, 0},
    };
    for (const Case& c : cases) {
        TcxDrawCellInfo info;
        info.MeisaiCnt = c.cnt;
        info.ColIndexLeft = c.left;
        info.ColIndexRight = c.right;
        // The case name is added to the message because every row of the table fails on this same
        // line.
        EXPECT_EQ(c.sides, GridFrameSides(info, c.col, c.row, c.lines)) << c.name;
    }
}

TEST(z5GridSetup, SetUpStylesAndOddRowsSwappedForAnOddStart) {
    // The set-up is not handed the style module, yet the view ends up pointing at this object's
    // styles. It must therefore exist before the fixture is built, and as it is declared first it
    // is also destroyed last.
    TDM dm;
    GridFixture f;
    EXPECT_EQ(&dm.cxStyleMeisai, f.view->Styles.Content);
    EXPECT_EQ(&dm.cxStyleMeisaiEven, f.view->Styles.ContentOdd); // start number 1 is odd
    EXPECT_EQ(&dm.cxStyleSelect, f.view->Styles.Selection);
    EXPECT_EQ(24, f.view->DataRowHeight());
    EXPECT_FALSE(f.view->Options.CellSelect);
    // The even start number 2 puts the odd style back on odd rows, where 1 had swapped in the even
    // one. The third argument switches cell selection on and leaves InvertSelect off.
    SetupBandedGridView(&f.grid, f.view, true, 2, true);
    EXPECT_EQ(&dm.cxStyleMeisaiOdd, f.view->Styles.ContentOdd);
    EXPECT_TRUE(f.view->Options.CellSelect);
    EXPECT_FALSE(f.view->Options.InvertSelect);
}

TEST(z5GridSetup, RecordRoutines) {
    GridFixture f;
    // The return value is the index of the new record: 0 for the first, 1 for the second.
    EXPECT_EQ(0, AppendGridRecord(f.view, true));
    EXPECT_EQ(1, AppendGridRecord(f.view, true));
    EXPECT_EQ(QVariant(0), f.view->Values(1, 0));
    EXPECT_EQ(QVariant(QString()), f.view->Values(1, 1));
    EXPECT_EQ(Currency(0), f.view->Values(1, 2).value<Currency>());
    EXPECT_EQ(QVariant(false), f.view->Values(1, 3));
    EXPECT_FALSE(f.view->Values(1, 4).isValid()); // a type outside the list stays empty
    f.view->SetValues(0, 1, QStringLiteral("値"));
    // Defaults overwrite what is already in the record, so the text set just above becomes empty
    // again.
    EXPECT_EQ(0, SetGridRecordDefaults(f.view, 0, false));
    EXPECT_EQ(QVariant(QString()), f.view->Values(0, 1));
    // A record is focused first, so that the -1 below shows clearing also drops the focus and
    // leaves no index to a deleted record.
    f.view->SetFocusedRecordIndex(1);
    ClearGridRecords(f.view, true);
    EXPECT_EQ(0, f.view->RecordCount());
    EXPECT_EQ(-1, f.view->FocusedRecordIndex());
}

TEST(z5GridSetup, FocusGridCellClampsTheRecordAndSetsTheTopRecord) {
    GridFixture f;
    f.grid.show();
    FocusGridCell(f.view, 3, 12, -1); // no records: nothing
    EXPECT_EQ(-1, f.view->FocusedRecordIndex());
    for (int i = 0; i < 5; ++i) AppendGridRecord(f.view, true);
    // Pending events run first, so that the shown grid can take in the new records before a top
    // record is asked of it.
    QApplication::processEvents();
    // Record 9 is past the end and becomes 4, the last of five. Tag 12 is column 2, and the offset
    // of 2 puts the top record at 4 - 2 = 2.
    FocusGridCell(f.view, 9, 12, 2);
    EXPECT_EQ(4, f.view->FocusedRecordIndex());
    EXPECT_EQ(12, f.view->FocusedColumn()->Tag);
    EXPECT_EQ(2, f.view->TopRecordIndex());
    FocusGridCell(f.view, 1, -1, 0);
    EXPECT_EQ(1, f.view->TopRecordIndex());
    EXPECT_EQ(12, f.view->FocusedColumn()->Tag); // no tag: the column stays
    // An offset of at least the record count - 1 counts as 0.
    FocusGridCell(f.view, 2, 10, 4);
    // Here 4 reaches 5 - 1, so the focused record itself becomes the top one. Subtracting the
    // offset would have given 2 - 4 = -2.
    EXPECT_EQ(2, f.view->TopRecordIndex());
    EXPECT_EQ(10, f.view->FocusedColumn()->Tag);
}

TEST(z5GridSetup, ActiveGridControl) {
    GridFixture f;
    QWidget other;
    auto* edit = new QLineEdit(&other);
    other.show();
    other.activateWindow();
    // Keyboard focus only takes effect in the active window, so the test stops here if activation
    // fails, before any result depends on it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    edit->setFocus();
    EXPECT_EQ(nullptr, GetActiveGridControl());
    f.grid.show();
    f.grid.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f.grid));
    // The focus sits on the view inside the grid, yet the grid is returned, so the search has to
    // go from the focused widget up to its owner.
    f.view->setFocus();
    EXPECT_EQ(&f.grid, GetActiveGridControl());
}

TEST(z5GridSetup, PathsGiveWayByWholeFolderNamesAndKeepTheirEnd) {
    const QFontMetrics fm(QApplication::font());
    const QString ell(QChar(0x2026));
    // Each path shortened to exactly the width of what it should show.
    const struct {
        // The width given is exactly that of shown, so this form fits and any wider one does not.
        // The root, such as "/", "S:/" or "//", stays in front of the ellipsis while there is
        // room. At the width of "…/0001" it is dropped too.
        const char* path;
        QString shown;
    } cases[] = {
        {"/home/operator/ovren/DATA/0001", QStringLiteral("/home/operator/ovren/DATA/0001")},
        {"/home/operator/ovren/DATA/0001", QStringLiteral("/") + ell + QStringLiteral("/DATA/0001")},
        {"/home/operator/ovren/DATA/0001", ell + QStringLiteral("/0001")},
        {"S:/vemmerzaimu2/sv0001/sub", QStringLiteral("S:/") + ell + QStringLiteral("/sv0001/sub")},
        {"//server/share/data/0001", QStringLiteral("//") + ell + QStringLiteral("/data/0001")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.toStdString());
        EXPECT_EQ(ElidePath(QString::fromUtf8(c.path), fm, fm.horizontalAdvance(c.shown)).toStdString(),
                  c.shown.toStdString());
    }
    // At every width down to the last name's, the text fits, keeps the last name and shows only
    // whole names.
    const QString path = QStringLiteral("/home/operator/ovren/データ/0001");
    const QStringList names = path.split(QLatin1Char('/'));
    // The range ends two pixels past the full width, so the last steps also cover a path that
    // needs no shortening.
    for (int w = fm.horizontalAdvance(ell + QStringLiteral("/0001")); w <= fm.horizontalAdvance(path) + 2; ++w) {
        const QString shown = ElidePath(path, fm, w);
        SCOPED_TRACE(shown.toStdString());
        EXPECT_LE(fm.horizontalAdvance(shown), w);
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/0001")));
        // The path starts with a slash, so names also contains an empty string. A result such as
        // "/…/0001" passes with its empty first part because of that.
        for (const QString& part : shown.split(QLatin1Char('/')))
            EXPECT_TRUE(part == ell || names.contains(part));
    }
    // Only a last name wider than the room is cut, and then it keeps its end.
    const QString cut = ElidePath(QStringLiteral("/a/averyverylongfoldername"), fm,
                                  fm.horizontalAdvance(ell + QStringLiteral("foldername")));
    EXPECT_TRUE(cut.endsWith(QStringLiteral("foldername"))) << cut.toStdString();
    EXPECT_LE(fm.horizontalAdvance(cut), fm.horizontalAdvance(ell + QStringLiteral("foldername")));
}

} // namespace
