// The data list's print through the installed print library: a real print data file with the
// header once, the pages' records and the page ends.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "../core/CoreTestServices.h"
#include "../core/uAccRecord_printers.h"
#include "core/uAccServices.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_ImageOut_text.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"

namespace {

// A data list of `count` rows written by the data list's print; answers the data file's path.
QString writeDataList(const QString& folder, int count, const QString& name) {
    // SysDef, LibraryReady and PDPVDEF are globals that the print sets or reads, so they are
    // copied first and put back at the end; a later test then starts from the same values.
    const TSystemDef savedSysDef = SysDef;
    const bool savedReady = LibraryReady;
    const TPDPVDEF savedRecord = PDPVDEF;
    SysDef.TEMP = folder;
    LibraryReady = false; // the preview shows nothing: the file stays for the test to read
    // The factory has to be set before the list object exists, since PTool() must then answer a
    // TDrafton for the cast below.
    const TPrintObjectFactory previous = SetPrintObjectFactory(CreateDraftonObject);
    QString dataFile;
    {
        // The list and its job live only in this block. They are gone before the factory and the
        // globals go back, so the path is copied out while the job still exists.
        TPrDataList p;
        auto* job = dynamic_cast<TDrafton*>(p.PTool());
        job->SetDelFile(false);
        for (Integer i = 0; i < count; ++i) {
            TDataSentakuRec r;
            r.Data.Rec = i + 1;
            r.Data.DataListName = r.Data.Display_DataListName = name;
            r.Data.Nendo = 3;
            r.Data.Kikan = QStringLiteral("2024/04/01 ～ 2025/03/31");
            r.Data.DataPath = QStringLiteral("/data/%1").arg(i + 1);
            p.AllSentakuListRec << r;
            p.SentakuListRec << TDataSentakuRecDisp{i};
        }
        p.PrintOut(0, true, 1);
        dataFile = job->DataFile();
    }
    SetPrintObjectFactory(previous);
    LibraryReady = savedReady;
    PDPVDEF = savedRecord;
    SysDef = savedSysDef;
    return dataFile;
}

// Renders page 1 of a two-row list into an image and then looks at pixels: it finds the first
// row's rule, finds the lowest ink of the name, and compares the two.
TEST(DataListPrintFile, ARowsRuleLiesBelowItsNames) {
    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    CollectFaceNames();
    const QString dataFile = writeDataList(root.path(), 2, QStringLiteral("データ会社一覧"));
    constexpr int dpi = 300;
    // Coordinates are tenths of a millimetre and an inch has 254 of them, so scale is 300 / 254 =
    // 1.181 pixels per unit. A width of 2100 becomes 2480 pixels; 700 rows cover about 59 mm,
    // enough for a row that starts at 40.5 mm.
    const double scale = dpi / 254.0;
    QImage page(Nearest(2100 * scale), 700, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        // Leaving this block ends the painter and destroys the reader before the pixels are read
        // and the file is removed.
        TTextFile assigned;
        AssignPrintText(assigned, dataFile);
        TPrintTextFile F;
        ASSERT_TRUE(F.Open(assigned));
        QPainter p(&page);
        const Integer savedLeft = LeftOffset, savedTop = TopOffset;
        LeftOffset = TopOffset = 0;
        RenderPage(QStringLiteral("DAT"), F, &p, dpi, scale, scale, 10, false, 0, 0, 0);
        LeftOffset = savedLeft;
        TopOffset = savedTop;
    }
    QFile::remove(dataFile);
    // Counts the dark pixels of row y from x0 up to but not including x1; a grey value below 128
    // counts as dark, so faint edge smoothing does not.
    auto ink = [&](int y, int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x) n += qGray(page.pixel(x, y)) < 128;
        return n;
    };
    // The first row: its cell starts at 40.5 mm, its dotted rule 3.4 mm lower.
    const int cellTop = Nearest(405 * scale);
    int rule = -1;
    // 405 * 1.181 gives row 478 and the rule lies about 40 rows lower, inside the 60 rows
    // searched. The strip is 224 pixels wide; a dotted rule darkens only part of it, hence the
    // limit of 40. The first hit ends the loop.
    for (int y = cellTop; y < cellTop + 60 && rule < 0; ++y)
        if (ink(y, Nearest(1800 * scale), Nearest(1990 * scale)) > 40) rule = y; // right of the last column
    ASSERT_GT(rule, cellTop);
    const int nameLeft = Nearest(250 * scale), nameRight = Nearest(950 * scale);
    int lowest = -1;
    for (int y = cellTop - 5; y < rule; ++y)
        if (ink(y, nameLeft, nameRight) > 0) lowest = y;
    ASSERT_GT(lowest, cellTop) << "the name is drawn";
    EXPECT_LT(lowest, rule - 1) << "the name reaches its rule";
    for (int y = rule + 1; y < rule + 10; ++y) EXPECT_EQ(ink(y, nameLeft, nameRight), 0) << "name ink below the rule";
}

TEST(DataListPrintFile, TheDataListIsWrittenAsAPrintDataFile) {
    coretest::ScopedSettingsRoot root;
    coretest::MessageRecorder messages;
    const TSystemDef savedSysDef = SysDef;
    const bool savedReady = LibraryReady;
    const TPDPVDEF savedRecord = PDPVDEF;
    SysDef.TEMP = root.path();
    SysDef.NetColor1 = SysDef.NetColor2 = 0xC0C0C0;
    LibraryReady = false; // the preview shows nothing: the file stays for the test to read
    const TPrintObjectFactory previous = SetPrintObjectFactory(CreateDraftonObject);

    QString dataFile;
    {
        TPrDataList p;
        ASSERT_NE(p.PTool(), nullptr);
        auto* job = dynamic_cast<TDrafton*>(p.PTool());
        ASSERT_NE(job, nullptr);
        job->SetDelFile(false);
        for (Integer i = 0; i < 56; ++i) {
            TDataSentakuRec r;
            r.Data.Rec = i + 1;
            r.Data.DataListName = r.Data.Display_DataListName = QStringLiteral("会社;%1").arg(i + 1);
            r.Data.Nendo = 3;
            r.Data.Kikan = QStringLiteral("2024/04/01 ～ 2025/03/31");
            r.Data.DataPath = QStringLiteral("/data/%1").arg(i + 1);
            p.AllSentakuListRec << r;
            p.SentakuListRec << TDataSentakuRecDisp{i};
        }
        p.PrintOut(0, true, 1);
        dataFile = job->DataFile();
    }
    SetPrintObjectFactory(previous);
    LibraryReady = savedReady;
    PDPVDEF = savedRecord;
    SysDef = savedSysDef;

    EXPECT_EQ(QFileInfo(dataFile).absolutePath(), QDir(root.path()).absolutePath());
    EXPECT_TRUE(QFileInfo(dataFile).fileName().startsWith(QStringLiteral("~P3")));
    const QStringList lines =
        QString::fromUtf8(coretest::fileBytes(dataFile)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // mid(26) below skips the header's 26 lines, so there have to be more than that for any record
    // to be left.
    ASSERT_GT(lines.size(), 26);
    EXPECT_TRUE(IsDraftonMagic(lines.first()));
    EXPECT_EQ(lines.count(QStringLiteral("*[SETTING]")), 1) << "the header is written once";
    EXPECT_EQ(DraftonHeaderValue(lines, QStringLiteral("*TITLE=")), QStringLiteral("印刷プレビュー"));
    EXPECT_EQ(DraftonHeaderValue(lines, QStringLiteral("*FORMPRINT=")), QStringLiteral("FALSE"));
    const QStringList body = lines.mid(26);
    // Only the change from page 1 to page 2 writes an E;, the last page ends without one.
    EXPECT_EQ(body.count(QStringLiteral("E;")), 1) << "55 lines on page 1, one on page 2";
    EXPECT_TRUE(body.contains(QStringLiteral("TEXT;1000;150;データリスト;ＭＳ 明朝;14;;黒;1;CENTER;0;0;")));
    EXPECT_TRUE(body.contains(QStringLiteral("TEXT;250;405;会社:1;ＭＳ 明朝;9;C;黒;1;LEFT;700;0;")))
        << "the name is condensed into its column and its ';' escaped";
    EXPECT_TRUE(body.contains(QStringLiteral("LINE;150;300;2000;300;4;0;0;")));
    const qsizetype pageEnd = body.indexOf(QStringLiteral("E;"));
    // Record 56 appears after the page end at 405 again, the height of the first row on page 1;
    // its number is filled to three columns.
    EXPECT_TRUE(body.mid(pageEnd).contains(QStringLiteral("TEXT;170;405; 56;ＭＳ 明朝;9;;黒;1;LEFT;0;0;")));
    QFile::remove(dataFile);
}

} // namespace
