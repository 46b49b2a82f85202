// The data module's image lists and the image editors that point into them.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>

#include <memory>

#include "controls/DataModuleImages.h"
#include "core/DataModule.h"

namespace {

// Checks that the image lists agree with the editors that map field values to image numbers in
// them. The first test walks the lists by index, judging emptiness through the alpha channel and
// difference through the raw pixels, and then holds the editors' image numbers against the list
// counts. The second goes the other way: it takes an editor by name, lets EditorImage pick a
// picture for a value and compares that with the same picture fetched by DataModuleImage. It runs
// its table once without and once with a live TDM.
bool blank(const QPixmap& APixmap) {
    // A null pixmap becomes an image of height 0, so the loops do not run and it counts as blank
    // too.
    const QImage image = APixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return false;
    return true;
}

TEST(DataModuleImages, ListsHoldTheirImagesAndEveryImageEditorPointsIntoOne) {
    for (TcxImageListId list : {TcxImageListId::Icons16, TcxImageListId::Tags32x16, TcxImageListId::Hyouka96}) {
        const TcxImageListInfo& info = ImageListInfo(list);
        SCOPED_TRACE(info.Width);
        ASSERT_GT(info.Count, 1);
        // The icons' and tags' image 0 shows nothing; every other image is drawn, no two alike.
        const int first = list == TcxImageListId::Hyouka96 ? 0 : 1;
        if (first == 1) {
            EXPECT_TRUE(blank(DataModuleImage(list, 0)));
        }
        QSet<QByteArray> seen;
        for (int i = 0; i < info.Count; ++i) {
            const QPixmap& image = DataModuleImage(list, i);
            EXPECT_EQ(image.size(), QSize(info.Width, info.Height)) << i;
            if (i < first) continue;
            EXPECT_FALSE(blank(image)) << i;
            const QImage pixels = image.toImage();
            // The byte array copies the pixels, so the key stays valid after `pixels` goes at the
            // end of the pass.
            seen.insert(QByteArray(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes()));
        }
        // Equal pictures collapse into one entry, so 8 images with `first` at 1 must leave 7
        // entries.
        EXPECT_EQ(seen.size(), info.Count - first);
        // Past the end: the list's empty image.
        EXPECT_TRUE(blank(DataModuleImage(list, info.Count)));
    }
    ASSERT_EQ(DesignedImageEditors().size(), 11);
    for (const TcxEditRepositoryItem& e : DesignedImageEditors()) {
        SCOPED_TRACE(e.Name.toStdString());
        const TcxImageListInfo& info = ImageListInfo(e.ImageList);
        ASSERT_GT(info.Count, 0);
        for (const TcxImageItem& i : e.Images) EXPECT_LT(i.ImageIndex, info.Count);
    }
}

TEST(DataModuleImages, EachValueShowsItsImageOfItsList) {
    using L = TcxImageListId;
    // Values arrive as numbers, texts or booleans, and blanks around a text do not matter. The
    // image number belongs to the editor, not to the value: -1 gives image 0 in one editor and 2
    // in another.
    const struct {
        const char* editor;
        QVariant value;
        L list;
        int image; // -1: no picture
    } cases[] = {
        {"cxEditRepo_Image_Kyouyu", QStringLiteral("0"), L::Icons16, 1},
        {"cxEditRepo_Image_Kyouyu", QStringLiteral(" 1 "), L::Icons16, 0},
        {"cxEditRepo_Image_Lock", 1, L::Icons16, 2},
        {"cxEditRepo_Image_Lock", QStringLiteral("2"), L::Icons16, -1},
        {"cxEditRepo_Image_Lock", QStringLiteral("x"), L::Icons16, -1},
        {"cxEditRepo_Image_CloudShare", QStringLiteral("1"), L::Icons16, 3},
        {"cxEditRepo_Image_Memo", 1, L::Icons16, 4},
        {"cxEditRepo_Image_MemoJimusyo", 1, L::Icons16, 5},
        {"cxEditRepo_Image_Chosei", 1, L::Icons16, 6},
        {"cxEditRepo_Image_Syouhyou", 1, L::Icons16, 7},
        {"cxEditRepo_Image_Fusen", 3, L::Tags32x16, 3},
        {"cxEditRepo_Image_Hyouka", -1, L::Hyouka96, 0},
        {"cxEditRepo_Image_Hyouka2", -1, L::Hyouka96, 2},
        {"cxEditRepo_Image_Boolean_noDisplay", true, L::Icons16, 0},
    };
    for (bool withModule : {false, true}) {
        std::unique_ptr<TDM> dm(withModule ? new TDM : nullptr);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.editor << " " << c.value.toString().toStdString() << " module " << withModule);
            const TcxEditRepositoryItem* e = ImageEditor(QString::fromLatin1(c.editor));
            ASSERT_NE(e, nullptr);
            // With a module, its own editor (a form may change it) is the one drawn from.
            if (withModule) {
                // Identity is compared, not content; the cast merely fits the list's element type.
                EXPECT_TRUE(DM->cxEditRepository1().contains(const_cast<TcxEditRepositoryItem*>(e)));
            }
            EXPECT_EQ(e->ImageList, c.list);
            const QPixmap shown = EditorImage(*e, c.value);
            if (c.image < 0) {
                EXPECT_TRUE(shown.isNull());
            } else {
                EXPECT_EQ(shown.toImage(), DataModuleImage(c.list, c.image).toImage());
            }
        }
    }
    EXPECT_EQ(ImageEditor(QStringLiteral("cxEditRepo_Label_Left")), nullptr);
}

} // namespace
