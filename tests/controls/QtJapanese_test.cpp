// Qt's own dialogs as the program sets them up at start-up: the texts Debian's Japanese catalogue
// lacks, and file dialogs opened large enough for their detail columns.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "TestSupport.h"
#include "controls/ControlServices.h"

namespace {

TEST(QtJapanese, TheTextsQtsCatalogueLacksAreJapanese) {
    installQtJapanese();
    const struct {
        const char* context;
        const char* source;
        QString japanese;
    } cases[] = {
        {"QAbstractFileIconProvider", "Folder", QStringLiteral("フォルダー")},
        {"QAbstractFileIconProvider", "File", QStringLiteral("ファイル")},
        {"QPrintSettingsOutput", "Pages", QStringLiteral("ページ指定")},
    };
    for (const auto& c : cases) EXPECT_EQ(QCoreApplication::translate(c.context, c.source), c.japanese) << c.source;
    // Other texts are the catalogue's (or stay as they are), not ours.
    EXPECT_EQ(QCoreApplication::translate("QAbstractFileIconProvider", "Pages"), QStringLiteral("Pages"));
}

TEST(QtJapanese, AFileDialogOpensLargeWithReadableColumns) {
    installQtJapanese();
    const testsupport::TempDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("data")));
    QFileDialog dialog(nullptr, QStringLiteral("フォルダの選択"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    const QSize room = dialog.screen()->availableGeometry().size();
    EXPECT_GE(dialog.width(), std::min(FileDialogSize.width(), room.width()));
    EXPECT_GE(dialog.height(), std::min(FileDialogSize.height(), room.height()));
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    ASSERT_NE(view, nullptr);
    const QFontMetrics metrics(view->font());
    EXPECT_GE(view->header()->sectionSize(0), dialog.width() / 3);
    EXPECT_GT(view->header()->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("フォルダー")));
    EXPECT_GT(view->header()->sectionSize(3), metrics.horizontalAdvance(QStringLiteral("2026/12/31 23:59")));
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex folder = model->index(dir.file(QStringLiteral("data")));
    ASSERT_TRUE(folder.isValid());
    EXPECT_EQ(model->type(folder), QStringLiteral("フォルダー"));
    dialog.hide();

    // One with a parent in the middle of the screen opens over it, not at the screen's corner.
    QWidget parent;
    parent.resize(480, 270);
    parent.move(room.width() / 2 - 240, room.height() / 2 - 135);
    parent.show();
    QFileDialog over(&parent, QStringLiteral("フォルダの選択"), dir.path());
    over.setOption(QFileDialog::DontUseNativeDialog);
    over.show();
    EXPECT_LE((over.geometry().center() - parent.geometry().center()).manhattanLength(), 4)
        << "opened at " << over.geometry().x() << ", " << over.geometry().y();
    over.hide();
}

} // namespace
