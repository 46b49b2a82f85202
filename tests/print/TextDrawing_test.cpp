/*
 * These tests call the text drawing functions with records given as string lists and check where
 * the text, frames and circles land. Most draw on a RecordingCanvas at 600 dpi and read its lists
 * back; the baseline test paints a QImage, since it needs real ink. Record coordinates are tenths
 * of a millimetre, so expected pixels are the record value times kScale, rounded. The drawing code
 * works with globals such as ScaleRatioH, DataFieldTable, FaceLists and CondensedOption, which is
 * why the fixture sets up and restores some of them around each test.
 */
#include "RecordingCanvas.h"

#include "print/Drafton_ImageOut.h"
#include "print/Drafton_ImageOut_text.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <gtest/gtest.h>

#include <set>

namespace {

constexpr int kDpi = 600;
// Pixels per tenth of a millimetre, about 2.3622: a record value of 100 lands on pixel 236, and
// 400 on 945.
constexpr double kScale = kDpi / 254.0;

// The resolution and both scales must agree with the canvas's own dpi, because character heights
// come from the former and positions from the latter.
TPageContext PrinterPage(QPainter* canvas)
{
    TPageContext ctx;
    ctx.Kind = QStringLiteral("DAT");
    ctx.Canvas = canvas;
    ctx.IsPrinter = true;
    ctx.PixelsPerInch = kDpi;
    ctx.XScale = kScale;
    ctx.YScale = kScale;
    return ctx;
}

// GoogleTest builds a new fixture object for each test, so the canvas starts with empty lists,
// while the globals outlive it and need the explicit save and restore.
class TextDrawing : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedH = ScaleRatioH;
        savedV = ScaleRatioV;
        // Both ratios start at zero whatever ran earlier in the process; the expected positions in
        // these tests are computed from the page scale alone.
        ScaleRatioH = 0;
        ScaleRatioV = 0;
        CollectFaceNames();
    }
    void TearDown() override
    {
        ScaleRatioH = savedH;
        ScaleRatioV = savedV;
        // The field fill test leaves names and row counters in this table, and a counter left over
        // would shift the rows of a later fill.
        for (TDataField& f : DataFieldTable[0])
            f = TDataField();
    }
    double savedH = 0;
    double savedV = 0;
    RecordingCanvas canvas{kDpi};
};

TEST(FontOptionWords, StylesAndCondensedFlag)
{
    // C may stand before or after the style letters and is taken out of the style: "CBIC" gives
    // bold and italic plus the condensed flag. "DU" gives the same style as "U"; the doubling is
    // done when the text is drawn.
    struct Case {
        const char* word;
        TFontStyles style;
        bool condensed;
    } cases[] = {
        {"B", fsBold, false},
        {"I", fsItalic, false},
        {"U", fsUnderline, false},
        {"S", fsStrikeOut, false},
        {"DU", fsUnderline, false},
        {"BIU", fsBold | fsItalic | fsUnderline, false},
        {"BIS", fsBold | fsItalic | fsStrikeOut, false},
        {"IS", fsItalic | fsStrikeOut, false},
        {"UIB", 0, false}, // letters in another order give no style
        {"BC", fsBold, true},
        {"CBIC", fsBold | fsItalic, true},
        {"C", 0, true},
        {"", 0, false},
        {"b", 0, false}, // the caller upper-cases
    };
    for (const Case& c : cases) {
        // The flag is preset to the opposite of the expected value, so the call has to write it in
        // both directions. For "B" it starts true and must come back false.
        CondensedOption = !c.condensed;
        EXPECT_EQ(FontStyleOfOption(QString::fromUtf8(c.word)), c.style) << c.word;
        EXPECT_EQ(CondensedOption, c.condensed) << c.word;
    }
}

TEST(AlignmentWords, CodesAndLeftEdges)
{
    EXPECT_EQ(AlignmentCode(QStringLiteral("CENTER")), 1);
    EXPECT_EQ(AlignmentCode(QStringLiteral("1")), 1);
    EXPECT_EQ(AlignmentCode(QStringLiteral("RIGHT")), 2);
    EXPECT_EQ(AlignmentCode(QStringLiteral("BOTTOM")), 2);
    EXPECT_EQ(AlignmentCode(QStringLiteral("2")), 2);
    EXPECT_EQ(AlignmentCode(QStringLiteral("center")), 0); // compared exactly
    EXPECT_EQ(AlignmentCode(QStringLiteral("LEFT")), 0);

    EXPECT_EQ(AlignLeftEdge(1, 100, 41, 0, 0), 80); // 20.5 rounds to even
    // Half of 43 is 21.5, which rounds to the even 22, so the edge is 78. Together with the line
    // above this pins half-to-even rounding: always rounding halves up would give 79 there.
    EXPECT_EQ(AlignLeftEdge(1, 100, 43, 0, 0), 78);
    EXPECT_EQ(AlignLeftEdge(2, 100, 40, 0, 0), 60);
    // With code 0 and mode 1 the text moves left by half its first character: 100 - 30 / 2 = 85.
    // The full text width of 40 plays no part.
    EXPECT_EQ(AlignLeftEdge(0, 100, 40, 30, 1), 85);
    EXPECT_EQ(AlignLeftEdge(0, 100, 40, 30, 0), 100);
    EXPECT_EQ(AlignLeftEdge(2, 100, 40, 30, 1), 60); // the code wins over the first-character mode
}

TEST_F(TextDrawing, FaceResolutionFallsBackForMissingFaces)
{
    EXPECT_EQ(ResolveFaceName(QString()), QStringLiteral("ＭＳ 明朝"));
    EXPECT_EQ(ResolveFaceName(QStringLiteral("JAN")), QStringLiteral("JAN"));
    // An unknown name passes through unchanged; the substitution below is particular to OCR-B.
    EXPECT_EQ(ResolveFaceName(QStringLiteral("Nowhere Sans")), QStringLiteral("Nowhere Sans"));
    // Neither spelling may be listed yet, or the fallback to the Gothic face could not be
    // observed.
    ASSERT_FALSE(FaceLists[4].contains(QStringLiteral("OCR-B")));
    ASSERT_FALSE(FaceLists[4].contains(QStringLiteral("OCRB")));
    EXPECT_EQ(ResolveFaceName(QStringLiteral("OCR-B")), QStringLiteral("ＭＳ ゴシック"));
    // The alternative spelling is added first and the exact one after it, so the last check shows
    // that the exact name wins even though it stands later in the list.
    FaceLists[4].append(QStringLiteral("OCRB"));
    EXPECT_EQ(ResolveFaceName(QStringLiteral("OCR-B")), QStringLiteral("OCRB"));
    FaceLists[4].append(QStringLiteral("OCR-B"));
    EXPECT_EQ(ResolveFaceName(QStringLiteral("OCR-B")), QStringLiteral("OCR-B"));
}

TEST_F(TextDrawing, RecordFacesDrawWithAnInstalledJapaneseFont)
{
    // Without these families the font system would substitute another one, and the width checks
    // below would measure that instead.
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("IPAMincho")) &&
                QFontDatabase::hasFamily(QStringLiteral("IPAGothic")))
        << "the IPA fonts (fonts-ipafont-mincho, fonts-ipafont-gothic) are not installed";
    // The two standard faces take the IPA families: fixed-pitch digits and blanks as the layouts
    // count them, and characters that a PDF maps back to their own code points.
    const std::pair<QString, QString> standard[] = {{QStringLiteral("ＭＳ 明朝"), QStringLiteral("IPAMincho")},
                                                    {QStringLiteral("ＭＳ ゴシック"), QStringLiteral("IPAGothic")}};
    for (const auto& [face, family] : standard) {
        // The height is negative, in the form FontHeightOfSize returns it.
        const QFont font = MakeCanvasFont(face, -50, 0);
        // QFontInfo reports the family really matched, whereas QFont would only repeat the one
        // requested.
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), family) << qPrintable(face);
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QStringLiteral("1")) * 2,
                  QFontMetrics(font).horizontalAdvance(QStringLiteral("日")))
            << qPrintable(face);
        EXPECT_EQ(CharsetOfFace(face), 128) << qPrintable(face);
        // The fixed-pitch face keeps a half-width letter at half a full-width character.
        if (face == QStringLiteral("ＭＳ ゴシック")) {
            const QFontMetrics fm(font);
            // Doubling a rounded advance also doubles its rounding error, hence the tolerance of
            // two pixels.
            EXPECT_NEAR(fm.horizontalAdvance(QStringLiteral("A")) * 2,
                        fm.horizontalAdvance(QStringLiteral("東")), 2);
        }
    }
    EXPECT_EQ(CharsetOfFace(QStringLiteral("Nowhere Sans")), 0);
    // No consecutive duplicates in a list.
    for (const QStringList& list : FaceLists)
        for (int i = 1; i < list.size(); ++i)
            EXPECT_NE(list[i].compare(list[i - 1], Qt::CaseInsensitive), 0);
}

// The layouts put a text's cell top at the record's Y and its baseline 88 % of the character
// height below it (the em box of Japanese faces), whichever family draws the face.
TEST_F(TextDrawing, TheBaselineLiesWhereTheCellPutsItInBothStandardFaces)
{
    // At 300 dpi the text fits a small image: X and Y of 100 become pixel 118, and 10 points
    // become a height of 42.
    constexpr int dpi = 300;
    const double scale = dpi / 254.0;
    for (const QString& face : {QStringLiteral("ＭＳ 明朝"), QStringLiteral("ＭＳ ゴシック")}) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        TPageContext ctx;
        ctx.Kind = QStringLiteral("DAT");
        ctx.Canvas = &p;
        ctx.PixelsPerInch = dpi;
        ctx.XScale = ctx.YScale = scale;
        DrawTextRecord(QStringLiteral("TEXT"),
                       {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("HHH日"), face,
                        QStringLiteral("10"), QString(), QStringLiteral("黒"), QStringLiteral("1"),
                        QStringLiteral("LEFT"), QStringLiteral("0"), QStringLiteral("0")},
                       ctx);
        // The painter has to let go of the image before its pixels are read.
        p.end();
        // The record has the same X and Y, so this value serves both as the top row and as the
        // first column of the scan below.
        const int top = Nearest(100 * scale);
        const int size = std::abs(FontHeightOfSize(10, dpi));
        // With the numbers used here: 118 + Nearest(36.96) = 155.
        const int baseline = top + Nearest(0.88 * size);
        // The H's ink ends where the face puts it relative to the baseline.
        const QFont font = MakeCanvasFont(ResolveFaceName(face), FontHeightOfSize(10, dpi), 0);
        QPainterPath outline;
        outline.addText(0, 0, font, QStringLiteral("H"));
        // The outline is placed with its baseline at 0 and y growing downwards, so its bottom is
        // the distance from the baseline to the foot of the H.
        const double feet = outline.boundingRect().bottom();
        int lowest = -1;
        // The scan covers one character height of columns from the left edge, which takes in the
        // leading half-width letters and leaves out 日, whose strokes may end at another height.
        // Grey below 128 drops the faint antialiased fringe.
        for (int y = 0; y < img.height(); ++y)
            for (int x = top; x < top + size; ++x)
                if (qGray(img.pixel(x, y)) < 128)
                    lowest = y;
        // A pixel row's lower edge is its index plus one. If nothing was drawn, lowest stays -1
        // and the comparison fails.
        EXPECT_NEAR(lowest + 1, baseline + feet, 1) << qPrintable(face);
    }
}

TEST_F(TextDrawing, AlignedTextLeftMeasuresWithTheCanvasFont)
{
    QPainter* p = canvas.painter();
    const QString text = QStringLiteral("合計 12,345");
    // The metrics are taken for the canvas, so the width is in its 600 dpi pixels. Face, height
    // and bold style match the calls below, as each of them changes the width.
    const QFontMetrics fm(MakeCanvasFont(ResolveFaceName(QStringLiteral("ＭＳ ゴシック")),
                                         FontHeightOfSize(10, kDpi), fsBold),
                          &canvas);
    const int width = fm.horizontalAdvance(text);
    ASSERT_GT(width, 0);
    const double k = kDpi / 254.0;
    const int x = 1000;
    const int right = AlignedTextLeft(p, kDpi, x, text, QStringLiteral("ＭＳ ゴシック"), 10,
                                      QStringLiteral("B"), QStringLiteral("RIGHT"));
    // The subtraction happens in whole pixels and the result is turned back into record units.
    // With a width of 472: X 1000 is pixel 2362, less 472 is 1890, and 1890 / 2.3622 rounds to
    // 800.
    EXPECT_EQ(right, qRound((qRound(x * k) - width) / k));
    const int centre = AlignedTextLeft(p, kDpi, x, text, QStringLiteral("ＭＳ ゴシック"), 10,
                                       QStringLiteral("B"), QStringLiteral("CENTER"));
    EXPECT_NEAR(centre, x - width / k / 2, 1);
    // Left alignment gives X back exactly, without a trip through pixels that could shift it by
    // rounding.
    EXPECT_EQ(AlignedTextLeft(p, kDpi, x, text, QStringLiteral("ＭＳ ゴシック"), 10, QString(),
                              QStringLiteral("LEFT")),
              x);
    // Points become pixels as size * dpi / 72, and the sign is negative: 9 points at 96 dpi is
    // exactly 12.
    EXPECT_EQ(FontHeightOfSize(10, kDpi), -83); // 83.33
    EXPECT_EQ(FontHeightOfSize(9, 96), -12);
}

TEST_F(TextDrawing, EvenlySpacedTextEndsAtItsWidth)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    const int X = 100, width = 400;
    // Record fields go by position: X, Y, text, face, size in points, option word and colour come
    // first; the alignment is the ninth field and the width the tenth. Moving one shifts the
    // meaning of those after it.
    DrawTextRecord(QStringLiteral("UTEXT"),
                   {QString::number(X), QStringLiteral("200"), QStringLiteral("東京都庁"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("12"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QString(), QString::number(width),
                    QStringLiteral("0")},
                   ctx);
    // A reference to the engine's own vector, so it shows the new entries after the clear and the
    // second draw below.
    const auto& t = canvas.engine().texts;
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].text, QStringLiteral("東"));
    EXPECT_EQ(t[0].topLeft().x(), qRound(X * kScale));
    // At 12 points a full-width character is 100 pixels and the width of 400 is about 945, so
    // three steps share 845 pixels: about 281.7 each. Rounding to whole pixels makes single steps
    // differ, hence the tolerance of one in the loop.
    const int step = t[1].topLeft().x() - t[0].topLeft().x();
    EXPECT_GT(step, t[0].width()); // spread, not packed
    for (size_t i = 1; i < t.size(); ++i) {
        EXPECT_NEAR(t[i].topLeft().x() - t[i - 1].topLeft().x(), step, 1);
        EXPECT_EQ(t[i].topLeft().y(), t[0].topLeft().y());
    }
    // The last character ends at the right edge instead of starting its own equal slot: (100 +
    // 400) * kScale is about 1181.
    EXPECT_NEAR(t[3].topLeft().x() + t[3].width(), (X + width) * kScale, 2);

    // A single character is drawn once at its aligned place.
    canvas.engine().texts.clear();
    // With one character there is no gap to spread, so the width of 400 does not move it; X is its
    // right edge because of RIGHT.
    DrawTextRecord(QStringLiteral("UTEXT"),
                   {QStringLiteral("1000"), QStringLiteral("200"), QStringLiteral("東"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("12"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QStringLiteral("RIGHT"),
                    QStringLiteral("400"), QStringLiteral("0")},
                   ctx);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].topLeft().x() + t[0].width(), qRound(1000 * kScale));
}

TEST_F(TextDrawing, CondensedTextIsSqueezedIntoItsWidth)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    const QString text = QStringLiteral("株式会社東京中央商事");
    const int X = 100, width = 300; // far narrower than ten full-width characters at 12 pt
    // Ten characters of 100 pixels need 1000, but 300 units give only about 709, so each must
    // shrink to roughly 70 percent. The text then arrives as ten separate pieces.
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QString::number(X), QStringLiteral("200"), text, QStringLiteral("ＭＳ 明朝"),
                    QStringLiteral("12"), QStringLiteral("C"), QStringLiteral("黒"),
                    QStringLiteral("OFF"), QString(), QString::number(width), QStringLiteral("0")},
                   ctx);
    const auto& t = canvas.engine().texts;
    ASSERT_EQ(t.size(), 10u);
    EXPECT_LT(t[0].font.stretch(), 100);
    // A stretch of 0 means that none was set on the font, which would pass the check above without
    // any squeezing.
    EXPECT_GT(t[0].font.stretch(), 0);
    EXPECT_EQ(t[0].topLeft().x(), qRound(X * kScale));
    EXPECT_NEAR(t[9].topLeft().x() + t[9].width(), (X + width) * kScale, 3);
    // Each piece may start up to three pixels before the previous one ends, which allows for
    // rounded widths and positions.
    for (size_t i = 1; i < t.size(); ++i)
        EXPECT_GE(t[i].topLeft().x(), t[i - 1].topLeft().x() + t[i - 1].width() - 3)
            << "pieces overlap at " << i;

    // Text that fits is drawn whole, at its natural width.
    canvas.engine().texts.clear();
    // Two characters take 200 pixels and 2000 units give about 4724, so the C option has nothing
    // to squeeze and the text stays in one piece.
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QString::number(X), QStringLiteral("200"), QStringLiteral("東京"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("12"), QStringLiteral("C"),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QString(), QStringLiteral("2000"),
                    QStringLiteral("0")},
                   ctx);
    ASSERT_EQ(t.size(), 1u);
    // Both values stand for a normal width: 0 when no stretch was set, 100 when it was set to
    // unstretched.
    EXPECT_TRUE(t[0].font.stretch() == 0 || t[0].font.stretch() == 100) << t[0].font.stretch();
}

TEST_F(TextDrawing, VerticalTabbedAndContinuedTexts)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    const auto& t = canvas.engine().texts;
    // Three characters over 300: the first at Y, the last ending at Y + 300.
    DrawTextRecord(QStringLiteral("VTEXT"),
                   {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("東ー京"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QString(), QStringLiteral("300"),
                    QStringLiteral("0")},
                   ctx);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].topLeft().y(), qRound(100 * kScale));
    EXPECT_EQ(t[1].text, QStringLiteral("一")); // the long-vowel sign stands upright
    // A character's cell is one character height (the face's em).
    const int h = t[2].font.pixelSize();
    // The bottom of the last cell is (100 + 300) * kScale, about 945. With cells 83 pixels high
    // the tops lie about 313 apart. The font's pixel size is used because the ascent plus descent
    // of a face can differ from its character height.
    EXPECT_NEAR(t[2].topLeft().y() + h, 400 * kScale, 3);

    // Two TABs: three lines, one text height apart.
    canvas.engine().texts.clear();
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QStringLiteral("100"), QStringLiteral("500"), QStringLiteral("一行\t二行\t三行"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF"), QString(), QString(),
                    QStringLiteral("0")},
                   ctx);
    ASSERT_EQ(t.size(), 3u);
    const int lh = t[0].font.pixelSize();
    // The line pitch is the character height with no extra leading: at 10 points the lines start
    // at 1181, 1264 and 1347.
    EXPECT_EQ(t[1].topLeft().y() - t[0].topLeft().y(), lh);
    EXPECT_EQ(t[2].topLeft().y() - t[0].topLeft().y(), 2 * lh);
    EXPECT_EQ(t[2].text, QStringLiteral("三行"));

    // X 0 and Y 0 continue right after the text before; size 0 keeps its height.
    canvas.engine().texts.clear();
    // This record must be drawn first, as the next one takes its place and height from what this
    // call leaves behind. Clearing the canvas lists does not touch that state. The record also
    // stops after eight fields, leaving out alignment and width.
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QStringLiteral("100"), QStringLiteral("800"), QStringLiteral("前半"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF")},
                   ctx);
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("後半"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("0"), QString(),
                    QStringLiteral("黒"), QStringLiteral("OFF")},
                   ctx);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[1].topLeft().x(), t[0].topLeft().x() + t[0].width());
    EXPECT_EQ(t[1].topLeft().y(), t[0].topLeft().y());
    EXPECT_EQ(t[1].font.pixelSize(), t[0].font.pixelSize());
}

TEST_F(TextDrawing, DoubleUnderlineDrawsASecondRunBelow)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    DrawTextRecord(QStringLiteral("TEXT"),
                   {QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("合計"),
                    QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"), QStringLiteral("DU"),
                    QStringLiteral("黒"), QStringLiteral("OFF")},
                   ctx);
    const auto& t = canvas.engine().texts;
    ASSERT_EQ(t.size(), 2u);
    // The second underline comes from a run of underlined blanks drawn before the text. Each
    // full-width character counts as two columns, so two characters need four blanks to reach the
    // same length.
    EXPECT_EQ(t[0].text, QStringLiteral("    ")); // display width 4
    EXPECT_TRUE(t[0].font.underline());
    // Four units are 9.45 pixels, so the blanks lie nine pixels below the text.
    EXPECT_EQ(t[0].topLeft().y() - t[1].topLeft().y(), qRound(4 * kScale));
    EXPECT_EQ(t[1].text, QStringLiteral("合計"));
}

TEST_F(TextDrawing, MemoFrameAndCutLines)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    // Both lists are cleared on each call, so the checks after it see one memo only.
    auto memo = [&](int frame) {
        canvas.engine().texts.clear();
        canvas.engine().shapes.clear();
        // A box 20 mm wide and 12 mm high; the text wraps into far more lines than fit.
        DrawMemoRecord({QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("300"),
                        QStringLiteral("220"),
                        QStringLiteral("摘要の欄に入りきらない長い文章を書いておきます。\n二段落目"),
                        QString::number(frame), QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"),
                        QString(), QStringLiteral("黒")},
                       ctx);
    };
    // A frame value of -1 draws no rectangle, while 0 already draws one.
    memo(-1);
    EXPECT_TRUE(canvas.engine().shapes.empty());
    memo(0);
    ASSERT_EQ(canvas.engine().shapes.size(), 1u);
    const QRectF frame = canvas.engine().shapes[0].rect;
    // The frame stands five pixels outside the box on each side checked: left at 236 - 5 = 231 and
    // bottom at 520 + 5 = 525.
    EXPECT_NEAR(frame.left(), qRound(100 * kScale) - 5, 1);
    EXPECT_NEAR(frame.bottom(), qRound(220 * kScale) + 5, 1);
    const auto& t = canvas.engine().texts;
    ASSERT_FALSE(t.empty());
    const int lh = t[0].font.pixelSize();
    const int y1 = qRound(100 * kScale), y2 = qRound(220 * kScale);
    std::set<int> lines; // a line may reach the canvas as several runs
    for (const RecordedText& line : t) {
        lines.insert(line.topLeft().y());
        EXPECT_LE(line.width(), qRound(300 * kScale) - qRound(100 * kScale));
        // With y2 at 520 and a line height of 83, a line has to start above 437 to be drawn.
        EXPECT_LT(line.topLeft().y(), y2 - lh); // lines below the box are cut off
    }
    // The height left for line starts, divided by the line height and rounded up: (437 - 236 + 82)
    // / 83 = 3. The lines start at 236, 319 and 402; a fourth at 485 is dropped.
    EXPECT_EQ(int(lines.size()), (y2 - lh - y1 + lh - 1) / lh);
}

TEST_F(TextDrawing, CircledCharacterPenFollowsTheOption)
{
    TPageContext ctx = PrinterPage(canvas.painter());
    // The bold option doubles the pen before rounding: qRound(4.72) gives 5 pixels, against 2
    // without it. Doubling the rounded value would give 4.
    for (const QString& option : {QStringLiteral("B"), QString()}) {
        canvas.engine().shapes.clear();
        DrawCircledText(QStringLiteral("MARUMOJI"),
                        {QStringLiteral("500"), QStringLiteral("500"), QStringLiteral("50"),
                         QStringLiteral("済"), QStringLiteral("ＭＳ 明朝"), QStringLiteral("10"),
                         option, QStringLiteral("黒")},
                        ctx);
        ASSERT_EQ(canvas.engine().shapes.size(), 1u);
        const RecordedShape& circle = canvas.engine().shapes[0];
        EXPECT_EQ(circle.kind, RecordedShape::Ellipse);
        EXPECT_EQ(circle.pen.width(), option.isEmpty() ? qRound(kScale) : qRound(2 * kScale));
        EXPECT_NEAR(circle.rect.center().x(), qRound(500 * kScale), 1);
        // The third field is the diameter: 50 units give a radius of 25, which rounds to 59 pixels
        // and makes the circle 118 wide.
        EXPECT_NEAR(circle.rect.width(), 2 * qRound(25 * kScale), 1);
    }
}

TEST_F(TextDrawing, FieldFillsStepDownAndOneLineFieldsTakeOneFill)
{
    // A reference to the global table, so the row counters that DrawFieldFill advances can be read
    // and set here.
    auto& table = DataFieldTable[0];
    for (TDataField& f : table)
        f = TDataField();
    // This entry is a setting rather than a place for text: its X2 is the distance between the
    // rows of the other fields.
    table[0].Name = QStringLiteral("行間");
    table[0].X2 = 50; // 5 mm pitch
    table[1].Name = QStringLiteral("MEISAI");
    table[1].X = 100;
    table[1].Y = 300;
    table[1].FontName = QStringLiteral("ＭＳ 明朝");
    table[1].FontSize = 10;
    table[1].BrushColor = 1;
    // Copied once the first field is complete, so the two differ only in name and in the limit of
    // one line.
    table[2] = table[1];
    table[2].Name = QStringLiteral("TITLE");
    table[2].Lines = 1;
    // The name is found in either case, which the lower-case fills below depend on.
    ASSERT_EQ(FindDataField(0, QStringLiteral("meisai")), 1);

    TPageContext ctx = PrinterPage(canvas.painter());
    ctx.BottomLimit = 2870;
    // Each fill takes the next row, so the same call lands at 300, 350 and then 400 units: pixels
    // 709, 827 and 945.
    for (const char* v : {"一", "二", "三"})
        DrawFieldFill({QStringLiteral("meisai"), QString::fromUtf8(v), QStringLiteral("0"),
                       QString(), QStringLiteral("0")},
                      ctx);
    const auto& t = canvas.engine().texts;
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].topLeft().y(), qRound(300 * kScale));
    EXPECT_EQ(t[2].topLeft().y(), qRound(400 * kScale)); // third fill 10 mm lower

    canvas.engine().texts.clear();
    for (const char* v : {"表題", "二度目"})
        DrawFieldFill({QStringLiteral("TITLE"), QString::fromUtf8(v), QStringLiteral("0"),
                       QString(), QStringLiteral("0")},
                      ctx);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].text, QStringLiteral("表題"));
    // The counter goes up even for the fill that drew nothing, so it counts fills and not visible
    // texts.
    EXPECT_EQ(table[2].Cnt, 2); // the emptied fill still took its row

    canvas.engine().texts.clear();
    // A name missing from the table is skipped without drawing anything.
    DrawFieldFill({QStringLiteral("NOSUCH"), QStringLiteral("x"), QStringLiteral("0"), QString(),
                   QStringLiteral("0")},
                  ctx);
    EXPECT_TRUE(t.empty());

    // Rows never go below the page's bottom limit.
    table[1].Cnt = 100;
    // Row 100 would lie at 300 + 100 * 50 = 5300 units, far below the limit of 2870, so the text
    // is held at the limit and still drawn.
    DrawFieldFill({QStringLiteral("MEISAI"), QStringLiteral("下"), QStringLiteral("0"), QString(),
                   QStringLiteral("0")},
                  ctx);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_EQ(t[0].topLeft().y(), qRound(2870 * kScale));
}

} // namespace
