// The data-list grid's icon columns, as drawn on the screen: each shows its value through the
// data module's image editor, as a picture of the module's image list.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>

#include "FocusKeys.h"
#include "controls/DataModuleImages.h"
#include "datamgmt/DataListGrid.h"

namespace {

// Whether AIcon's opaque pixels stand somewhere inside ACell of AScreen.
bool showsIcon(const QImage& AScreen, const QRect& ACell, const QPixmap& AIcon) {
    const QImage icon = AIcon.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int top = ACell.top(); top + icon.height() <= ACell.bottom() + 1; ++top)
        for (int left = ACell.left(); left + icon.width() <= ACell.right() + 1; ++left) {
            bool all = true;
            for (int y = 0; all && y < icon.height(); ++y)
                for (int x = 0; all && x < icon.width(); ++x)
                    if (qAlpha(icon.pixel(x, y)) == 255 && AScreen.pixel(left + x, top + y) != icon.pixel(x, y)) all = false;
            if (all) return true;
        }
    return false;
}

TEST(DataListGrid, IconColumnsShowTheDataModulesImagesForTheirValues) {
    QWidget form;
    form.resize(900, 200);
    std::array<int, dscol::Count> widths{};
    widths.fill(60);
    TDataListGrid grid(&form, widths);
    grid.Grid()->setGeometry(0, 0, 900, 200);
    grid.SetCellPainting(&form, dscol::Lock, nullptr, nullptr);
    // A data set shared through the cloud, stored on the share, locked; and one with none of it.
    for (const QStringList& icons : {QStringList{"1", "0", "1"}, QStringList{"0", "1", "0"}}) {
        QStringList cells;
        for (int c = 0; c < dscol::Count; ++c) cells << QStringLiteral("0");
        cells[dscol::Cloud] = icons[0];
        cells[dscol::Kyoyu] = icons[1];
        cells[dscol::Lock] = icons[2];
        cells[dscol::Name] = QStringLiteral("デモ");
        grid.setRow(grid.appendRow(), cells);
    }
    ASSERT_TRUE(testsupport::showActive(&form));
    const QImage screen = grid.View()->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPixmap& cloud = DataModuleImage(TcxImageListId::Icons16, 3);
    const QPixmap& shared = DataModuleImage(TcxImageListId::Icons16, 1);
    const QPixmap& lock = DataModuleImage(TcxImageListId::Icons16, 2);
    const auto cell = [&](int row, int tag) {
        const QRect r = grid.View()->visualRect(grid.View()->model()->index(row, tag));
        return QRect(r.topLeft() * screen.devicePixelRatio(), r.size() * screen.devicePixelRatio());
    };
    EXPECT_TRUE(showsIcon(screen, cell(0, dscol::Cloud), cloud));
    EXPECT_TRUE(showsIcon(screen, cell(0, dscol::Kyoyu), shared));
    EXPECT_TRUE(showsIcon(screen, cell(0, dscol::Lock), lock));
    for (const auto& [tag, icon] : {std::pair{int(dscol::Cloud), &cloud}, {int(dscol::Kyoyu), &shared}, {int(dscol::Lock), &lock}})
        EXPECT_FALSE(showsIcon(screen, cell(1, tag), *icon)) << tag;
}

} // namespace
