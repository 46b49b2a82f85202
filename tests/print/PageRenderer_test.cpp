// The page renderer: small print data and form files drawn onto an image at a known scale.
#include <gtest/gtest.h>

#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPicture>

#include "core/uAccMessage.h"
#include "platform/codec/codec.h"
#include "platform/win/shell_folders.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_ImageOut_text.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"
#include "platform/printer/printer_host.h"
#include "PdfReadBack.h"
#include "PreviewTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <utility>
#include <vector>

#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// Answers every message box with OK and remembers the texts.
class MessageRecorder : public IMessageService {
public:
    Integer showMessageBox2(TMessage2InfoRec&) override { ++count; return 1; }
    Integer showMessageBox(TMessageInfoRec&) override { ++count; return 1; }
    int count = 0;
};

const QString kMagic = QStringLiteral("*DRAFTONX*") + QChar(0x25A1) + QString(60, QLatin1Char('*'));

QRgb rgb(TColor c) { return ColorToQColor(c).rgb(); }

class PageRendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedRoot = qgetenv(platform::kSettingsRootVariable);
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir.path()));
        previous = SetMessageService(&messages);
        InitPDPVDEF(PDPVDEF);
        ImageOutStartup();
        ScaleRatioV = ScaleRatioH = 0;
    }
    void TearDown() override {
        ImageOutShutdown();
        SetMessageService(previous);
        if (savedRoot.isEmpty())
            qunsetenv(platform::kSettingsRootVariable);
        else
            qputenv(platform::kSettingsRootVariable, savedRoot);
    }

    QString write(const QString& name, const QString& text,
                  platform::codec::TextEncoding enc = platform::codec::TextEncoding::Utf8) {
        const QString path = dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(platform::codec::encode(text, enc));
        return path;
    }

    // A data file: the magic line and a short header, then the records (one a line).
    QString dataFile(const QString& name, const QStringList& records) {
        QStringList lines{kMagic, QStringLiteral("*[SETTING]"), QStringLiteral("*TITLE=t"),
                          QString(61, QLatin1Char('*')) + QStringLiteral("DRAFTONX*")};
        lines << records;
        return write(name, lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    }

    // Draws page `page` of `path` onto a white image of 400 x 400 pixels at one pixel per 0.1 mm.
    bool render(QImage& image, const QString& path, const QString& kind = QStringLiteral("DAT"),
                int page = 1, double scale = 1.0) {
        image = QImage(400, 400, QImage::Format_RGB32);
        image.fill(Qt::white);
        TTextFile assigned;
        AssignTextAuto(assigned, path);
        TPrintTextFile F;
        EXPECT_TRUE(F.Open(assigned));
        EXPECT_TRUE(SkipToPage(F, page, false));
        QPainter p(&image);
        return RenderPage(kind, F, &p, 254, scale, scale, 10, false, 0, 0, 0);
    }

    bool renderOn(QPainter* canvas, const QString& path, const QString& kind = QStringLiteral("DAT")) {
        TTextFile assigned;
        AssignTextAuto(assigned, path);
        TPrintTextFile F;
        EXPECT_TRUE(F.Open(assigned));
        return RenderPage(kind, F, canvas, 254, 1.0, 1.0, 10, false, 0, 0, 0);
    }

    QString errorLog() const {
        QFile f(platform::documentsFolder() + QStringLiteral("/Drafton_Error.log"));
        if (!f.open(QIODevice::ReadOnly)) return QString();
        return QString::fromUtf8(f.readAll());
    }

    testsupport::TempDir dir;
    QByteArray savedRoot;
    MessageRecorder messages;
    IMessageService* previous = nullptr;
};

TEST_F(PageRendererTest, DeviceOriginByCanvasAndPassKind) {
    PDPVDEF.LHOSEI = 10;
    PDPVDEF.THOSEI = 20;
    PDPVDEF.FORM_LHOSEI = 3;
    PDPVDEF.FORM_THOSEI = 4;
    LeftOffset = 100;
    TopOffset = 200;
    EvenLeftMargin = 50;
    struct Case {
        const char* kind;
        bool printer, even;
        QPoint expected; // at 2 pixels per 0.1 mm
    };
    const Case cases[] = {
        {"FOM", true, false, {2 * 113, 2 * 224}}, {"DAT", true, false, {2 * 110, 2 * 220}},
        {"FOM", false, false, {2 * 103, 2 * 204}}, {"DAT", false, false, {2 * 100, 2 * 200}},
        {"DAT", false, true, {2 * 150, 2 * 200}},  {"SUBFORM", true, true, {2 * 160, 2 * 220}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageToDevice(QString::fromLatin1(c.kind), c.printer, c.even, 2.0, 2.0), c.expected)
            << c.kind << " printer " << c.printer << " even " << c.even;
    // Halves go to the even neighbour.
    LeftOffset = 5;
    TopOffset = 15;
    EvenLeftMargin = 0;
    EXPECT_EQ(PageToDevice(QStringLiteral("DAT"), false, false, 0.5, 0.5), QPoint(2, 8));
}

TEST_F(PageRendererTest, FillLandsAtMarginsAndScaleRatios) {
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("FRECT;10;20;30;40;黒;0;")});
    LeftOffset = 50;
    TopOffset = 100;
    QImage img;
    render(img, path);
    EXPECT_EQ(img.pixel(60, 120), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(79, 139), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(80, 140), qRgb(255, 255, 255)); // right and bottom edges excluded
    EXPECT_EQ(img.pixel(59, 119), qRgb(255, 255, 255));
    EXPECT_EQ(LeftOffset, 50);

    // The ratio applies once to the whole device sum: (50 + 10) * 0.5 = 30, (100 + 20) * 2 = 240.
    ScaleRatioH = 500;
    ScaleRatioV = 2000;
    render(img, path);
    EXPECT_EQ(img.pixel(30, 240), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(29, 240), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(39, 279), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(40, 280), qRgb(255, 255, 255));
}

TEST_F(PageRendererTest, MarginRecordsShiftOnlyTheirPage) {
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {QStringLiteral("LEFTMARGIN;0;"), QStringLiteral("FRECT;0;0;10;10;黒;0;"),
                                   QStringLiteral("LEFTMARGIN;50;"), QStringLiteral("TOPMARGIN;20;"),
                                   QStringLiteral("FRECT;0;0;10;10;赤;0;"), QStringLiteral("E;"),
                                   QStringLiteral("FRECT;100;100;110;110;黒;0;")});
    LeftOffset = 10;
    TopOffset = 10;
    QImage img;
    EXPECT_FALSE(render(img, path));
    EXPECT_EQ(img.pixel(12, 12), qRgb(0, 0, 0));   // value 0 leaves the margin as it was
    EXPECT_EQ(img.pixel(62, 32), qRgb(255, 0, 0)); // 10 + 50, 10 + 20
    EXPECT_EQ(LeftOffset, 10);
    EXPECT_EQ(TopOffset, 10);
    EXPECT_TRUE(render(img, path, QStringLiteral("DAT"), 2)); // the last page has no "E;"
    EXPECT_EQ(img.pixel(112, 112), qRgb(0, 0, 0));
}

TEST_F(PageRendererTest, PolylineStartsAtItsBasePointAndKeepsThePageOrigin) {
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {QStringLiteral("BP;100;100;1;0;黒;"), QStringLiteral("LINEB;100;0;"),
                                   QStringLiteral("LINEB;100;50;"),
                                   // "BP" moves every later record of the page as well
                                   QStringLiteral("FRECT;0;60;10;70;赤;0;")});
    LeftOffset = 20;
    TopOffset = 30;
    QImage img;
    render(img, path);
    // Origin (20, 30) + base point (100, 100): a segment right to x 220, then one down to y 180.
    EXPECT_EQ(img.pixel(120, 130), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(170, 130), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(220, 160), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(170, 131), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(125, 195), qRgb(255, 0, 0));
}

TEST_F(PageRendererTest, FillsOfCopyModeOneLieUnderEverything) {
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {QStringLiteral("FRECT;10;10;50;50;黒;0;"),
                                   QStringLiteral("FRECT;0;0;100;100;赤;1;"),
                                   // copy mode 2 tints by AND: yellow under cyan gives green
                                   QStringLiteral("FRECT;200;200;260;260;黄;0;"),
                                   QStringLiteral("FRECT;230;230;290;290;空;2;"),
                                   QStringLiteral("FRECT;300;300;320;320;黒;7;")});
    QImage img;
    render(img, path);
    EXPECT_EQ(img.pixel(20, 20), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(80, 80), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(210, 210), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(240, 240), qRgb(0, 255, 0));
    EXPECT_EQ(img.pixel(280, 280), qRgb(0, 255, 255)); // AND with white keeps the tint
    EXPECT_EQ(img.pixel(310, 310), qRgb(255, 255, 255)); // unknown copy mode draws nothing
}

TEST_F(PageRendererTest, TextBeforeAnUnderlyingFillStaysOnTop) {
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {QStringLiteral("BOX;0;0;10;10;1;0;黒;白;0;"), // leaves the canvas opaque
                                   QStringLiteral("TEXT;20;20;■■;ＭＳ ゴシック;20;;黒;1;LEFT;0;0;"),
                                   QStringLiteral("FRECT;15;15;300;150;銀;1;")});
    QImage img;
    render(img, path);
    const QRect area(15, 15, 285, 135);
    int black = 0, white = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            black += img.pixel(x, y) == qRgb(0, 0, 0);
            white += img.pixel(x, y) == qRgb(255, 255, 255);
        }
    }
    EXPECT_GT(black, 100);  // the text lies on the fill
    EXPECT_EQ(white, 0);    // and paints no background of its own
}

TEST_F(PageRendererTest, ColourWords) {
    PDPVDEF.NETCOLOR1 = 0x123456;
    PDPVDEF.UserColor2 = 0x00ABCD;
    const std::pair<const char16_t*, TColor> cases[] = {
        {u"黒", 0x000000}, {u"栗", 0x000080}, {u"赤", 0x0000FF}, {u"黄", 0x00FFFF}, {u"白", 0xFFFFFF},
        {u"薄網掛", 0x123456}, {u"ucolor2", 0x00ABCD}, {u"ocrorange", PDPVDEF.OcrOrange},
        {u"11", 0xFF0000}, {u"40", 0x123456}, {u"65280", 0x00FF00},
        {u"黒い", 0}, {u"nothing", 0}, {u"", 0},
    };
    for (const auto& [word, value] : cases)
        EXPECT_EQ(ColourOfWord(QString::fromUtf16(word), QStringLiteral("DAT")), value)
            << QString::fromUtf16(word).toStdString();
    EXPECT_EQ(BackgroundOfWord(QStringLiteral("OFF"), QString()), 1);
    EXPECT_EQ(BackgroundOfWord(QStringLiteral("1"), QString()), 1);
    EXPECT_EQ(BackgroundOfWord(QStringLiteral("ON"), QString()), 0xFFFFFF);
    EXPECT_EQ(BackgroundOfWord(QStringLiteral("赤"), QString()), 0x0000FF);

    PDPVDEF.GrayScale = true;
    EXPECT_EQ(ColourOfWord(QStringLiteral("赤"), QString()), 0x4C4C4C);
    EXPECT_EQ(ColourOfWord(QStringLiteral("黒"), QString()), 0);
    EXPECT_EQ(ColourOfWord(QStringLiteral("白"), QString()), 0xFFFFFF);
    PDPVDEF.GrayScale = false;

    PDPVDEF.FORMPRINT = false;
    EXPECT_EQ(ColourOfWord(QStringLiteral("赤"), QStringLiteral("FOM")), 0xE6E6E6);
    EXPECT_EQ(ColourOfWord(QStringLiteral("白"), QStringLiteral("SUBFORM")), 0xFFFFFF);
    EXPECT_EQ(ColourOfWord(QStringLiteral("赤"), QStringLiteral("DAT")), 0x0000FF);
}

TEST_F(PageRendererTest, FormPassIsLightGreyWhenTheFormIsNotPrinted) {
    const QString form = write(QStringLiteral("f.frm"), QStringLiteral("BOX;10;10;100;100;5;0;黒;白;0;\r\n"
                                                                       "FRECT;150;10;200;60;青;0;\r\n"));
    PDPVDEF.FORMPRINT = false;
    QImage img;
    render(img, form, QStringLiteral("FOM"));
    EXPECT_EQ(img.pixel(10, 50), rgb(0xE6E6E6)); // the frame
    EXPECT_EQ(img.pixel(50, 50), qRgb(255, 255, 255)); // "白" stays white
    EXPECT_EQ(img.pixel(170, 30), rgb(0xE6E6E6));
    PDPVDEF.FORMPRINT = true;
    render(img, form, QStringLiteral("FOM"));
    EXPECT_EQ(img.pixel(10, 50), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(170, 30), qRgb(0, 0, 255));
}

TEST_F(PageRendererTest, PageCountingWithAndWithoutClosingPageEnd) {
    PDPVDEF.PageBango.Switch = true;
    const QString open = dataFile(QStringLiteral("a.txt"),
                                  {QStringLiteral("TEXT;1;1;a;;10;;黒;1;LEFT;0;0;"), QStringLiteral("E;"),
                                   QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"),
                                   QStringLiteral("TEXT;1;1;b;;10;;黒;1;LEFT;0;0;"),
                                   QStringLiteral("LINE;0;0;1;1;1;0;黒;")});
    EXPECT_EQ(CountPages(open, true), 3);
    EXPECT_EQ(PageNumberList, QStringList({"1", "0", "2"}));
    EXPECT_EQ(NumberedPages, 2);

    // A closing "E;" begins one more, empty, unnumbered page.
    const QString closed = dataFile(QStringLiteral("b.txt"), {QStringLiteral("TEXT;1;1;a;;10;;黒;1;LEFT;0;0;"),
                                                              QStringLiteral("e;")});
    EXPECT_EQ(CountPages(closed, true), 2);
    EXPECT_EQ(PageNumberList, QStringList({"1", "0"}));
    EXPECT_EQ(NumberedPages, 1);

    EXPECT_EQ(CountPages(dir.file(QStringLiteral("missing.txt")), false), 1);
    EXPECT_EQ(messages.count, 1); // the missing file was reported
}

TEST_F(PageRendererTest, TotalPagesFillTheLastFormCycle) {
    CurrentFormFile = write(QStringLiteral("f.frm"), QStringLiteral("LINE;0;0;1;1;1;0;黒;\r\nE;\r\nLINE;0;0;1;1;1;0;黒;\r\n"));
    const std::pair<int, int> cases[] = {{3, 4}, {4, 4}, {1, 2}, {5, 6}};
    for (const auto& [dataPages, total] : cases) {
        QStringList records;
        for (int i = 1; i < dataPages; ++i) records << QStringLiteral("E;");
        CurrentDataFile = dataFile(QStringLiteral("d.txt"), records);
        PreviewPageNo = 7;
        ComputeTotalPages();
        EXPECT_EQ(TotalPages, total) << dataPages << " data pages";
        EXPECT_EQ(PreviewPageNo, 1);
    }
    CurrentFormFile.clear();
    ComputeTotalPages();
    EXPECT_EQ(TotalPages, 5);
}

TEST_F(PageRendererTest, SkipToPageWrapsOverAForm) {
    const QString form = write(QStringLiteral("f.frm"), QStringLiteral("A;\r\nE;\r\nB;\r\nE;\r\nC;\r\n"));
    TTextFile assigned;
    AssignTextAuto(assigned, form);
    TPrintTextFile F;
    ASSERT_TRUE(F.Open(assigned));
    EXPECT_TRUE(SkipToPage(F, 2, false));
    EXPECT_EQ(F.ReadLn(), QStringLiteral("B;"));
    F.Reset();
    EXPECT_FALSE(SkipToPage(F, 5, false));
    F.Reset();
    EXPECT_TRUE(SkipToPage(F, 4, true)); // three form pages: page 4 is the first again
    EXPECT_EQ(F.ReadLn(), QStringLiteral("A;"));
}

TEST_F(PageRendererTest, OrientationListHasOneLinePerPage) {
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"), QStringLiteral("E;"),
                                   QStringLiteral("ORIENTATION;x;")});
    EXPECT_EQ(ReadOrientationList(path, 0), QStringLiteral("1\n0\n0"));
    EXPECT_EQ(ReadOrientationList(path, 1), QStringLiteral("1\n1\n1"));
}

TEST_F(PageRendererTest, ScaleRatiosFollowFormAndPrinterPaper) {
    // With no printer the shared printer reports A4.
    ASSERT_EQ(SharedPrinter->GetPaperSize(), 9);
    PDPVDEF.V_RATIO = 1010;
    PDPVDEF.H_RATIO = 990;
    PDPVDEF.PaperSize = 9;
    UpdateScaleRatios();
    EXPECT_EQ(ScaleRatioV, 1010);
    EXPECT_EQ(ScaleRatioH, 990);
    PDPVDEF.PaperSize = 12; // a B4 form on A4
    UpdateScaleRatios();
    EXPECT_EQ(ScaleRatioV, 839);
    EXPECT_EQ(ScaleRatioH, 840);
    PDPVDEF.PaperSize = 11; // not in the table: the ratios stay
    UpdateScaleRatios();
    EXPECT_EQ(ScaleRatioV, 839);
}

TEST_F(PageRendererTest, UnlistedPaperTakesThePrintersSheet) {
    UnlistedPaper = 0;
    Integer w = 0, h = 0;
    PaperSizeMM(9, w, h);
    EXPECT_EQ(UnlistedPaper, 0);
    PaperSizeMM(70, w, h);
    EXPECT_EQ(UnlistedPaper, 2);
    const platform::PrinterHost& host = SharedPrinter->Printer();
    EXPECT_EQ(w, host.physicalWidthMM());
    EXPECT_EQ(h, host.physicalHeightMM() + 20);
}

TEST_F(PageRendererTest, PicturesByExtension) {
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(dir.file(QStringLiteral("p.bmp")), "BMP"));
    ASSERT_TRUE(red.save(dir.file(QStringLiteral("p.jpg")), "JPG", 100));
    ASSERT_TRUE(red.save(dir.file(QStringLiteral("p.png")), "PNG"));
    QPicture pic;
    {
        QPainter pp(&pic);
        pp.fillRect(QRect(0, 0, 20, 20), Qt::blue);
    }
    ASSERT_TRUE(pic.save(dir.file(QStringLiteral("p.wmf"))));
    const QString path = dataFile(
        QStringLiteral("d.txt"),
        {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(dir.file(QStringLiteral("p.bmp"))),
         QStringLiteral("IMAGE;100;0;150;50;%1;0;").arg(dir.file(QStringLiteral("p.jpg"))),
         QStringLiteral("IMAGE;200;0;250;50;%1;0;").arg(dir.file(QStringLiteral("p.png"))),
         QStringLiteral("IMAGE;300;0;350;50;%1;0;").arg(dir.file(QStringLiteral("p.wmf"))),
         QStringLiteral("IMAGE;0;100;50;150;%1;0;").arg(dir.file(QStringLiteral("none.bmp"))),
         // AND with a red picture over green leaves black
         QStringLiteral("FRECT;100;100;150;150;緑;0;"),
         QStringLiteral("IMAGE;100;100;150;150;%1;1;").arg(dir.file(QStringLiteral("p.bmp")))});
    QImage img;
    render(img, path);
    EXPECT_EQ(img.pixel(25, 25), qRgb(255, 0, 0));
    const QColor jpg(img.pixel(125, 25));
    EXPECT_GT(jpg.red(), 240);
    EXPECT_LT(jpg.green(), 15);
    EXPECT_EQ(img.pixel(225, 25), qRgb(255, 255, 255)); // PNG is no picture kind of the records
    EXPECT_EQ(img.pixel(325, 25), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(25, 125), qRgb(255, 255, 255));
    EXPECT_EQ(img.pixel(125, 125), qRgb(0, 0, 0));
}

// A chart that fills its rectangle with one colour.
class SolidChart : public TChartPanel {
public:
    void PrintPartialCanvas(QPainter& canvas, const QRect& rect) override {
        canvas.fillRect(rect, Qt::magenta);
        painted = rect;
    }
    QSize ChartSize() const override { return QSize(40, 30); }
    QRect painted;
};

class OneChartHolder : public TChartHolder {
public:
    TChartPanel* Slot(int index) const override { return index == 3 || index == 0 ? chart : nullptr; }
    TChartPanel* chart = nullptr;
};

TEST_F(PageRendererTest, ChartsPaintIntoTheirSlotRectangle) {
    SolidChart chart;
    OneChartHolder holder;
    holder.chart = &chart;
    ChartHolder = &holder;
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("CHART;x.wmf;10;20;110;80;3;"),
                                                            QStringLiteral("CHART;x.wmf;200;200;300;300;5;")});
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        TTextFile assigned;
        AssignTextAuto(assigned, path);
        TPrintTextFile F;
        ASSERT_TRUE(F.Open(assigned));
        QPainter p(&img);
        // At zoom 20 the chart's rectangle is computed in device pixels of the zoomed page.
        RenderPage(QStringLiteral("DAT"), F, &p, 254, 1.0, 1.0, 20, false, 0, 0, 0);
    }
    EXPECT_EQ(chart.painted, QRect(20, 40, 200, 120));
    EXPECT_EQ(img.pixel(30, 50), qRgb(255, 0, 255));
    EXPECT_EQ(img.pixel(250, 250), qRgb(255, 255, 255)); // empty slot

    // Slot 0 saved as a picture comes back through an "IMAGE" record.
    const QString saved = dir.file(QStringLiteral("B_CHART.WMF"));
    SaveChartMetafile(saved);
    ChartHolder = nullptr;
    const QString again = dataFile(QStringLiteral("e.txt"), {QStringLiteral("IMAGE;0;0;80;60;%1;0;").arg(saved)});
    render(img, again);
    EXPECT_EQ(img.pixel(40, 30), qRgb(255, 0, 255));

    SaveChartMetafile(dir.file(QStringLiteral("none.wmf"))); // empty holder: no file
    EXPECT_FALSE(QFile::exists(dir.file(QStringLiteral("none.wmf"))));
    QPainter p(&img);
    EXPECT_THROW(PrintChartPartial(&p, QRect(0, 0, 1, 1), 10), std::out_of_range);
    EXPECT_THROW(PrintChartPartial(&p, QRect(0, 0, 1, 1), -1), std::out_of_range);
}

TEST_F(PageRendererTest, AFailingRecordEndsThePageAndIsLogged) {
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("LEFTMARGIN;30;"),
                                                            QStringLiteral("FRECT;0;0;10;10;黒;0;"),
                                                            QStringLiteral("CHART;x;0;0;10;10;12;"),
                                                            QStringLiteral("FRECT;100;100;110;110;黒;0;"),
                                                            QStringLiteral("E;")});
    QImage img;
    EXPECT_FALSE(render(img, path));
    EXPECT_EQ(img.pixel(35, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(135, 105), qRgb(255, 255, 255));
    EXPECT_EQ(LeftOffset, 0);
    EXPECT_TRUE(errorLog().contains(QStringLiteral("ImageOut.(CHART):グラフの番号 12 は 0～9 の範囲外です")))
        << errorLog().toStdString();
}

TEST_F(PageRendererTest, SubFormIsLaidAtItsOffsetAndLoadsItsFields) {
    const QString sub = write(QStringLiteral("sub.frm"),
                              QStringLiteral("FRECT;0;0;20;20;青;0;\r\n&;5;6;Amount;ＭＳ 明朝;0;;黒;1;RIGHT;300;0;0;\r\n"),
                              platform::codec::TextEncoding::Cp932);
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("FORM;%1;TRUE;100;50;").arg(sub),
                                                            QStringLiteral("FRECT;0;0;10;10;黒;0;"),
                                                            QStringLiteral("FORM;%1;TRUE;0;0;").arg(dir.file("no.frm"))});
    QImage img;
    render(img, path, QStringLiteral("DAT"), 1, 2.0);
    EXPECT_EQ(img.pixel(210, 110), qRgb(0, 0, 255));
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0)); // the page goes on at its own origin
    const int slot = FindDataField(0, QStringLiteral("amount"));
    ASSERT_EQ(slot, 1);
    EXPECT_EQ(DataFieldTable[0][slot].X, 105);
    EXPECT_EQ(DataFieldTable[0][slot].Y, 56);
    EXPECT_EQ(DataFieldTable[0][slot].FontSize, 12);
    EXPECT_EQ(DataFieldTable[0][slot].iAlign, 2);
}

TEST_F(PageRendererTest, UnprintedSubFormsKeepTheirScaleOnTheScreen) {
    const QString sub = write(QStringLiteral("sub.frm"), QStringLiteral("FRECT;0;0;20;20;黒;0;\r\n"));
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("FORM;%1;FALSE;200;200;").arg(sub),
                                                            QStringLiteral("FRECT;300;0;320;20;黒;0;")});
    ScaleRatioH = ScaleRatioV = 500;
    QImage img;
    PDPVDEF.FORMPRINT = false; // the sub-form is drawn faintly and unscaled
    render(img, path);
    EXPECT_EQ(img.pixel(210, 210), rgb(0xE6E6E6));
    EXPECT_EQ(img.pixel(155, 5), qRgb(0, 0, 0));
    PDPVDEF.FORMPRINT = true;
    render(img, path);
    EXPECT_EQ(img.pixel(105, 105), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(210, 210), qRgb(255, 255, 255));
}

TEST_F(PageRendererTest, MessagesAndUnprintedSubFormsOnThePrinterOnly) {
    const QString sub = write(QStringLiteral("sub.frm"), QStringLiteral("&;5;6;Amount;;;;;;;;;;\r\n"));
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("MESSAGE;用紙を替えて;ください;"),
                                                            QStringLiteral("FORM;%1;TRUE;0;0;").arg(sub)});
    PDPVDEF.FORMPRINT = false;
    QPainter* printer = SharedPrinter->Printer().canvas();
    ASSERT_NE(printer, nullptr);
    renderOn(printer, path);
    EXPECT_EQ(PendingPageMessage, QStringLiteral("用紙を替えて;ください"));
    EXPECT_EQ(FindDataField(0, QStringLiteral("AMOUNT")), 0); // the sub-form was skipped

    QImage img(100, 100, QImage::Format_RGB32);
    QPainter screen(&img);
    renderOn(&screen, path);
    EXPECT_TRUE(PendingPageMessage.isEmpty());
    EXPECT_EQ(FindDataField(0, QStringLiteral("AMOUNT")), 1);
}

// Columns and rows of the image that hold anything but white.
QRect inkBounds(const QImage& img) {
    QRect r;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != qRgb(255, 255, 255)) r |= QRect(x, y, 1, 1);
    return r;
}

TEST_F(PageRendererTest, PageNumbersSkipBlankPages) {
    TPAGEBANGO& B = PDPVDEF.PageBango;
    B.Switch = true;
    B.Format = QStringLiteral("(%d/%d)");
    B.ParamCount = 2;
    B.Left = 300;
    B.Top = 100;
    B.Alignment = 2;
    B.FontName = QStringLiteral("ＭＳ 明朝");
    B.FontSize = 10;
    const QString dot = QStringLiteral("FRECT;0;0;1;1;白;0;");
    const QString path = dataFile(QStringLiteral("d.txt"),
                                  {dot, QStringLiteral("E;"), QStringLiteral("ORIENTATION;1;"), QStringLiteral("E;"),
                                   dot, dot, QStringLiteral("E;"), dot, dot, QStringLiteral("E;"), dot, dot,
                                   QStringLiteral("E;"), dot, dot});
    CurrentDataFile = path;
    ComputeTotalPages();
    ASSERT_EQ(PageNumberList, QStringList({"1", "0", "2", "3", "4", "5"}));
    ASSERT_EQ(NumberedPages, 5);

    // The fourth data page carries the third number, right-aligned at 300 on a line at 100.
    PrintPageNo = 4;
    QImage img;
    render(img, path, QStringLiteral("DAT"), 4);
    const QRect ink = inkBounds(img);
    const QFont font = MakeCanvasFont(ResolveFaceName(B.FontName), FontHeightOfSize(10, 254), 0);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("(3/5)"));
    ASSERT_FALSE(ink.isNull());
    // Ink stops short of the advance by the glyphs' side bearings.
    EXPECT_LE(ink.right(), 300);
    EXPECT_GE(ink.right(), 300 - 8);
    EXPECT_NEAR(ink.left(), 300 - width, 8);
    EXPECT_GE(ink.top(), 100 - 2);
    EXPECT_LE(ink.bottom(), 100 + QFontMetrics(font).height() + 2);

    // The second page holds only an orientation: no number.
    PrintPageNo = 2;
    render(img, path, QStringLiteral("DAT"), 2);
    EXPECT_TRUE(inkBounds(img).isNull());
}

TEST_F(PageRendererTest, FillRowsStartAgainOnEveryPage) {
    const QString form = write(QStringLiteral("f.frm"), QStringLiteral("&;100;50;F1;ＭＳ ゴシック;10;;黒;1;LEFT;0;0;0;\r\n"
                                                                       "&;0;0;行間;;;;;;;80;0;0;\r\n"));
    ASSERT_TRUE(HensuuYomikomi(form, 0, 0, 1.0, 1.0));
    const QString path = dataFile(QStringLiteral("d.txt"), {QStringLiteral("@;f1;■;0;;0;"),
                                                            QStringLiteral("@;F1;■;0;;0;")});
    QImage first, again;
    render(first, path);
    const QRect rows = inkBounds(first);
    EXPECT_GE(rows.height(), 80); // the second fill went one pitch down
    render(again, path);
    EXPECT_EQ(inkBounds(again), rows);
}

TEST_F(PageRendererTest, AFormLaidOnItselfIsSkippedWithALogLine) {
    const QString self = dir.file(QStringLiteral("self.frm"));
    write(QStringLiteral("self.frm"), QStringLiteral("FRECT;0;0;10;10;黒;0;\r\nFORM;%1;FALSE;20;0;\r\n").arg(self));
    QImage img;
    render(img, self, QStringLiteral("FOM"));
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(25, 5), qRgb(255, 255, 255)); // no nested copy
    EXPECT_EQ(errorLog().count(QStringLiteral("ImageOut.(FORM):")), 1) << errorLog().toStdString();

    // A form laid by the data page that lays a second form, which lays the first again: each
    // form is drawn once (a nested form's offset is its own, not added to its parent's).
    const QString a = dir.file(QStringLiteral("a.frm")), b = dir.file(QStringLiteral("b.frm"));
    write(QStringLiteral("a.frm"), QStringLiteral("FRECT;0;0;10;10;赤;0;\r\nFORM;%1;FALSE;0;20;\r\n").arg(b));
    write(QStringLiteral("b.frm"), QStringLiteral("FRECT;0;0;10;10;青;0;\r\nFORM;%1;FALSE;0;20;\r\n").arg(a));
    render(img, dataFile(QStringLiteral("d.txt"), {QStringLiteral("FORM;%1;FALSE;100;0;").arg(a)}));
    EXPECT_EQ(img.pixel(105, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(5, 25), qRgb(0, 0, 255)); // not painted over by the first form again
}

// Records that counted their rules from a point far right of the sheet: each once held the page
// for minutes (10^8 rules and more); only the rules on the sheet are drawn, and the record or the
// margin beyond the paper is logged.
struct THostileRecords {
    const char* name;
    QStringList records;
    const char* logged;        // a piece of the log line it leaves
    bool movesOrigin = false;  // the rest of its page lies elsewhere
    bool redOverBlue = false;  // a picture in (0, 0)-(50, 50) drawn whole, red above blue
};
const THostileRecords kFarRules[] = {
    {"rules counted from 2^31 right of the page",
     {QStringLiteral("SLINE;2147483647;0;100;2147483647;1;2;黒;ＭＳ 明朝;1;")}, "ImageOut.(SLINE):"},
    {"rules counted from a left margin of 2^31",
     {QStringLiteral("LEFTMARGIN;2147483647;"), QStringLiteral("SLINE;0;0;100;2147483647;1;0;黒;ＭＳ 明朝;1;")},
     "ImageOut.(LEFTMARGIN):2147483647", true},
    {"rules counted from a point 40 km right",
     {QStringLiteral("SLINE;400000000;0;100;2147483647;1;0;黒;ＭＳ 明朝;1;")}, "ImageOut.(SLINE):"},
    {"rules counted from a far base point",
     {QStringLiteral("BP;2147483647;0;1;0;黒;"), QStringLiteral("SLINE;0;0;100;2147483647;1;0;黒;ＭＳ 明朝;1;")},
     "ImageOut.(BP):2147483647", true},
};

// A JPEG of a few pixels written progressively (its decoder keeps every coefficient of the
// picture until the last scan), whose frame header claims width x height; with fullChroma each
// colour channel claims a sample a pixel.
QByteArray progressiveJpeg(int width, int height, bool fullChroma) {
    QImage small(16, 16, QImage::Format_RGB32);
    small.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(small)) << writer.errorString().toStdString();
    QByteArray bytes = buffer.data();
    const qsizetype sof = bytes.indexOf("\xFF\xC2");
    EXPECT_GT(sof, 0) << "not progressive";
    if (sof <= 0) return bytes;
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    if (fullChroma)
        for (int c = 0; c < bytes.at(sof + 9); ++c) bytes[sof + 11 + 3 * c] = char(0x11);
    return bytes;
}

// A baseline JPEG of a few pixels whose frame header claims width x height.
QByteArray baselineJpeg(int width, int height) {
    QImage small(8, 8, QImage::Format_RGB32);
    small.fill(Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(small.save(&buffer, "JPG"));
    QByteArray bytes = buffer.data();
    const qsizetype sof = bytes.indexOf("\xFF\xC0");
    EXPECT_GT(sof, 0);
    if (sof <= 0) return bytes;
    bytes[sof + 5] = char(height >> 8);
    bytes[sof + 6] = char(height & 0xFF);
    bytes[sof + 7] = char(width >> 8);
    bytes[sof + 8] = char(width & 0xFF);
    return bytes;
}

// The JPEG with its last scan repeated until it has `scans` more.
QByteArray withRepeatedScan(const QByteArray& bytes, int scans) {
    const qsizetype last = bytes.lastIndexOf("\xFF\xDA");
    const qsizetype end = bytes.lastIndexOf("\xFF\xD9");
    EXPECT_TRUE(last > 0 && end > last);
    if (last <= 0 || end <= last) return bytes;
    return bytes.left(end) + bytes.mid(last, end - last).repeated(scans) + bytes.mid(end);
}

// The JPEG with bytes of no segment after its start of image and before its end of image.
QByteArray withStrayBytes(QByteArray bytes) {
    bytes.insert(bytes.lastIndexOf("\xFF\xD9"), "\x41");
    return bytes.insert(2, "\x20");
}

// A 24-bit bitmap whose header claims width x height, followed by a single row of pixels.
QByteArray claimingBitmap(int width, int height) {
    QImage row(width, 1, QImage::Format_RGB32);
    row.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(row.save(&buffer, "BMP"));
    QByteArray bytes = buffer.data();
    const quint32 h = quint32(height);
    for (int i = 0; i < 4; ++i) bytes[22 + i] = char((h >> (8 * i)) & 0xFF);
    return bytes;
}

// A dark green colour JPEG of the given size written in `scans` progressive scans: the DC of the
// three channels together, then the AC coefficients of each channel in bands, one scan a band.
QByteArray jpegInScans(int scans, QSize size = QSize(16, 16)) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long bytes = 0;
    jpeg_mem_dest(&c, &out, &bytes);
    c.image_width = JDIMENSION(size.width());
    c.image_height = JDIMENSION(size.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    std::vector<jpeg_scan_info> script{{3, {0, 1, 2, 0}, 0, 0, 0, 0}};
    for (int component = 0; component < 3; ++component) {
        const int bands = (scans - 1) / 3 + (component < (scans - 1) % 3 ? 1 : 0);
        for (int b = 0; b < bands; ++b)
            script.push_back({1, {component, 0, 0, 0}, 1 + b * 63 / bands, (b + 1) * 63 / bands, 0, 0});
    }
    c.scan_info = script.data();
    c.num_scans = int(script.size());
    jpeg_start_compress(&c, TRUE);
    std::vector<unsigned char> row(size_t(size.width()) * 3, 0);
    for (int x = 0; x < size.width(); ++x) row[3 * x + 1] = 128;
    while (c.next_scanline < c.image_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&c, rows, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    QByteArray result(reinterpret_cast<const char*>(out), qsizetype(bytes));
    std::free(out);
    return result;
}

// A 24-bit bitmap of width x height stored top row first (a negative height), red above blue.
QByteArray topDownBitmap(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    image.fill(Qt::red);
    for (int y = height / 2; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(0, 0, 255));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "BMP"));
    QByteArray bytes = buffer.data();
    const qsizetype offset = qsizetype(quint8(bytes[10])) | qsizetype(quint8(bytes[11])) << 8;
    const qsizetype stride = (qsizetype(width) * 3 + 3) / 4 * 4;
    QByteArray rows;
    for (int y = height - 1; y >= 0; --y) rows += bytes.mid(offset + y * stride, stride);
    bytes.replace(offset, rows.size(), rows);
    const quint32 h = quint32(-height);
    for (int i = 0; i < 4; ++i) bytes[22 + i] = char((h >> (8 * i)) & 0xFF);
    return bytes;
}

// The process's resident memory and its peak since the last reset, in kilobytes.
qint64 residentKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}
void resetResidentPeak() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
    ASSERT_EQ(clear.write("5"), 1);
}

QString writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    EXPECT_EQ(f.write(bytes), bytes.size());
    return path;
}

// Print data, forms and pictures come from outside: none of these may hang, crash or exhaust the
// renderer; each leaves its log line, the page goes on after it and the next page is drawn.
TEST_F(PageRendererTest, HostileInputsEndQuicklyAndThePageGoesOn) {
    const QString fifo = dir.file(QStringLiteral("pipe.jpg"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString fifoForm = dir.file(QStringLiteral("pipe.frm"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifoForm).constData(), 0600), 0);
    // A picture name that leads to a device read without end.
    const QString zero = dir.file(QStringLiteral("zero.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    // A JPEG whose header claims 65500 x 65500 pixels.
    const QString huge = writeBytes(dir.file(QStringLiteral("huge.jpg")), baselineJpeg(65500, 65500));
    // Headers that claim 8400 x 8400 pixels (within the bound) over a few hundred bytes: the
    // decoder would fill in the missing data at full size; and 2000 scans, each over the whole.
    const QString claimP = writeBytes(dir.file(QStringLiteral("claim-p.jpg")), progressiveJpeg(8400, 8400, false));
    const QString claimB = writeBytes(dir.file(QStringLiteral("claim-b.jpg")), baselineJpeg(8400, 8400));
    const QString scans =
        writeBytes(dir.file(QStringLiteral("scans.jpg")), withRepeatedScan(progressiveJpeg(8400, 8400, false), 2000));
    const QString claimBmp = writeBytes(dir.file(QStringLiteral("claim.bmp")), claimingBitmap(8400, 8400));
    const QString topDown = writeBytes(dir.file(QStringLiteral("top-down.bmp")), topDownBitmap(400, 300));
    // A valid 8-bit bitmap whose pixels, read at four bytes each, exceed the image reader's limit.
    const int side = int(std::sqrt(double(QImageReader::allocationLimit()) * (1 << 20) / 4)) + 64;
    QImage gray(side, side, QImage::Format_Indexed8);
    gray.setColorTable({qRgb(128, 128, 128)});
    gray.fill(0);
    QBuffer grayBytes;
    grayBytes.open(QIODevice::WriteOnly);
    ASSERT_TRUE(gray.save(&grayBytes, "BMP"));
    gray = QImage();
    const QString tooLargeBmp = writeBytes(dir.file(QStringLiteral("large.bmp")), grayBytes.data());
    grayBytes.close();
    grayBytes.setData(QByteArray());
    // A valid progressive photograph of the largest size in 99 scans (220 KB): each scan decodes
    // every block of its channel, so it would hold the page for seconds and some 250 MB.
    const QByteArray manyScansBytes = jpegInScans(99, QSize(7200, 10000));
    const QString manyScans = writeBytes(dir.file(QStringLiteral("99-scans.jpg")), manyScansBytes);
    // The same with stray bytes: the decoder skips them with a warning and decodes every scan.
    const QString strayBytes =
        writeBytes(dir.file(QStringLiteral("99-scans-stray.jpg")), withStrayBytes(manyScansBytes));
    // Progressive: 40000 x 40000 would claim about 5 GB of coefficients before its rows are
    // read; 8000 x 9000 is within the picture's pixel bound, but its full-size colour channels
    // would still claim 430 MB.
    const QString vast = dir.file(QStringLiteral("vast.jpg"));
    const QString wide = dir.file(QStringLiteral("wide.jpg"));
    for (const auto& [path, bytes] : {std::pair{vast, progressiveJpeg(40000, 40000, false)},
                                      std::pair{wide, progressiveJpeg(8000, 9000, true)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    // A form laid six times by itself six times over would be 6^8 records without a bound.
    for (int level = 1; level <= 8; ++level) {
        QString lines = QStringLiteral("LINE;0;0;10;0;1;0;黒;\r\n");
        for (int i = 0; i < 6; ++i)
            lines += QStringLiteral("FORM;%1;FALSE;0;0;\r\n").arg(dir.file(QStringLiteral("m%1.frm").arg(level + 1)));
        write(QStringLiteral("m%1.frm").arg(level), lines);
    }
    std::vector<THostileRecords> cases = {
        // Skipped as files that do not exist.
        {"FIFO as a picture", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(fifo)}, ""},
        {"FIFO as a form", {QStringLiteral("FORM;%1;TRUE;0;0;").arg(fifoForm)}, ""},
        {"device as a picture", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(zero)}, ""},
        {"a picture too large to decode", {QStringLiteral("IMAGE;0;0;50;50;%1;1;").arg(huge)}, "画像が大きすぎます"},
        {"a progressive picture too large to decode", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(vast)},
         "画像が大きすぎます"},
        {"a progressive picture beyond the decoder's memory", {QStringLiteral("IMAGE;0;0;50;50;%1;1;").arg(wide)},
         "画像が大きすぎます"},
        {"a progressive picture claiming 8400 x 8400 over a few bytes",
         {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(claimP)}, "JPEG 画像が壊れています"},
        {"a baseline picture claiming 8400 x 8400 over a few bytes",
         {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(claimB)}, "JPEG 画像が壊れています"},
        {"a picture of 2000 scans", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(scans)}, "スキャンが多すぎます"},
        {"a photograph of 7200 x 10000 in 99 scans", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(manyScans)},
         "スキャンが多すぎます (99 回)"},
        {"the same photograph with stray bytes between its segments",
         {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(strayBytes)}, "スキャンが多すぎます (99 回)"},
        {"a bitmap claiming 8400 x 8400 over one row", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(claimBmp)},
         "ビットマップ画像が壊れています"},
        {"a top-down 24-bit bitmap", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(topDown)}, "", false, true},
        {"a valid bitmap beyond the image reader's limit", {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(tooLargeBmp)},
         "画像が大きすぎます"},
        {"forms laid on forms without end", {QStringLiteral("FORM;%1;FALSE;0;0;").arg(dir.file(QStringLiteral("m1.frm")))},
         "打ち切りました"},
        {"2^31 digit rules", {QStringLiteral("SLINE;300;0;100;2147483647;1;0;黒;ＭＳ 明朝;10;")}, "ImageOut.(SLINE):"},
    };
    cases.insert(cases.end(), std::begin(kFarRules), std::end(kFarRules));
    for (const auto& c : cases) {
        const qsizetype logged = errorLog().size();
        const QString path = dataFile(QStringLiteral("d.txt"), QStringList(c.records)
                                                                   << QStringLiteral("FRECT;380;380;390;390;黒;0;")
                                                                   << QStringLiteral("E;")
                                                                   << QStringLiteral("FRECT;0;380;10;390;黒;0;"));
        QImage img;
        // None holds more memory than the page itself and a picture of the rectangle's size.
        resetResidentPeak();
        const qint64 before = residentKb("VmRSS:");
        render(img, path);
        EXPECT_LT(residentKb("VmHWM:") - before, 64 * 1024) << c.name;
        if (!c.movesOrigin) {
            EXPECT_EQ(img.pixel(385, 385), qRgb(0, 0, 0)) << c.name;
        }
        if (c.redOverBlue) {
            EXPECT_EQ(img.pixel(25, 5), qRgb(255, 0, 0)) << c.name;
            EXPECT_EQ(img.pixel(25, 45), qRgb(0, 0, 255)) << c.name;
        }
        EXPECT_TRUE(errorLog().mid(logged).contains(QString::fromUtf8(c.logged))) << c.name << ": " << errorLog().toStdString();
        render(img, path, QStringLiteral("DAT"), 2);
        EXPECT_EQ(img.pixel(5, 385), qRgb(0, 0, 0)) << c.name << ": the next page";
        EXPECT_EQ(img.pixel(385, 385), qRgb(255, 255, 255)) << c.name << ": the next page";
    }
    // The data file itself named as a FIFO is refused, not waited for.
    TTextFile assigned;
    AssignPrintText(assigned, fifo);
    TPrintTextFile F;
    EXPECT_FALSE(F.Open(assigned));
}

// The far rules on the other canvases: the preview's sheet and the PDF printer's pages.
TEST_F(PageRendererTest, FarRulesEndQuicklyOnThePreviewAndThePdfPrinter) {
    previewtest::LibraryScope lib;
    const QString marker = QStringLiteral("FRECT;100;100;600;600;黒;0;");
    auto dark = [](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += qGray(img.pixel(x, y)) < 64;
        return n;
    };
    for (const THostileRecords& c : kFarRules) {
        const QString data = lib.writeDataFile(QStringLiteral("far.tmp"), QStringList(c.records) << QStringLiteral("E;")
                                                                                                 << marker);
        {
            const qsizetype logged = errorLog().size();
            auto preview = previewtest::openPreview(data);
            ASSERT_TRUE(preview) << c.name;
            preview->ImagePaintBox->grab();
            EXPECT_TRUE(errorLog().mid(logged).contains(QString::fromUtf8(c.logged))) << c.name << " on the preview";
            previewtest::click(preview->NextPage);
            EXPECT_GT(dark(preview->ImagePaintBox->grab().toImage()), 100) << c.name << ": the preview's next page";
        }

        const qsizetype logged = errorLog().size();
        const QString pdf = lib.file(QStringLiteral("far.pdf"));
        QFile::remove(pdf);
        platform::PrinterHost& host = lib.host;
        host.setPrinterIndex(-1);
        lib.printer.SetPdfName(pdf);
        const double scale = host.logPixelsX() / 254.0;
        TTextFile assigned;
        AssignPrintText(assigned, data);
        TPrintTextFile F;
        ASSERT_TRUE(F.Open(assigned));
        ASSERT_TRUE(SkipToPage(F, 1, false));
        host.beginDoc();
        RenderPage(QStringLiteral("DAT"), F, host.canvas(), host.logPixelsX(), scale, scale, 10, false, 0, 0, 0);
        host.newPage();
        RenderPage(QStringLiteral("DAT"), F, host.canvas(), host.logPixelsX(), scale, scale, 10, true, 0, 0, 0);
        host.endDoc();
        EXPECT_TRUE(errorLog().mid(logged).contains(QString::fromUtf8(c.logged))) << c.name << " on the PDF printer";
        EXPECT_EQ(pdfreadback::ReadPdfInfo(pdf).pages, 2) << c.name;
        EXPECT_GT(dark(pdfreadback::PdfPageImage(pdf, lib.file(QStringLiteral("far")), 2)), 100)
            << c.name << ": the PDF's next page";
    }
}

TEST_F(PageRendererTest, AnUnwritableErrorLogNeitherEscapesNorStopsLaterPages) {
    // The log's name is taken by a folder: no line can be written.
    ASSERT_TRUE(QDir().mkpath(ErrorLogPath()));
    const QString broken = write(QStringLiteral("broken.jpg"), QStringLiteral("not a picture"));
    const QString failing = dataFile(QStringLiteral("f.txt"), {QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(broken),
                                                               QStringLiteral("CHART;x;0;0;10;10;12;")});
    QImage img;
    for (int i = 0; i < 10; ++i) EXPECT_NO_THROW(render(img, failing)) << i;
    render(img, dataFile(QStringLiteral("d.txt"), {QStringLiteral("FRECT;0;0;10;10;黒;0;")}));
    EXPECT_EQ(img.pixel(5, 5), qRgb(0, 0, 0));
}

TEST_F(PageRendererTest, FieldsBeyondTheHundredthSlotAreFilled) {
    QString form;
    for (int i = 1; i <= 150; ++i)
        form += QStringLiteral("&;%1;%2;F%3;ＭＳ ゴシック;10;;黒;1;LEFT;0;1;0;\r\n").arg(20 * (i % 15)).arg(20 * (i / 15)).arg(i);
    ASSERT_TRUE(HensuuYomikomi(write(QStringLiteral("f.frm"), form), 0, 0, 1.0, 1.0));
    EXPECT_EQ(FindDataField(0, QStringLiteral("f150")), 150);
    const QString data = dataFile(QStringLiteral("d.txt"), {QStringLiteral("@;F150;■;0;;0;")});
    QImage img;
    render(img, data);
    // Field 150 lies at (0, 200); it takes one fill a page, also on the page drawn again.
    EXPECT_TRUE(inkBounds(img).intersects(QRect(0, 200, 20, 20))) << "no fill";
    render(img, data);
    EXPECT_TRUE(inkBounds(img).intersects(QRect(0, 200, 20, 20))) << "no fill on the next page";
}

TEST_F(PageRendererTest, FormFieldDefinitions) {
    QStringList lines{QStringLiteral("*VERSION \"2.5\""),
                      QStringLiteral("&;100;200;name;ＭＳ ゴシック;11;bi;赤;OFF;CENTER;400;1;1;"),
                      QStringLiteral("&;0;0;行間;;;;;;;50;0;0;"),
                      QStringLiteral("&;10;20;Name;;0;;;;;;;"),
                      QStringLiteral("$;1;2;SUM;"),
                      QStringLiteral("$;3;4;sum;"),
                      QStringLiteral("$;3;4;;"),
                      QStringLiteral("E"), // a page end without its ";"
                      QStringLiteral("&;7;8;P2;;;;;;;;;")};
    for (int p = 3; p <= 6; ++p) lines << QStringLiteral("E;") << QStringLiteral("&;1;1;P%1;;;;;;;;;").arg(p);
    const QString form = write(QStringLiteral("f.frm"), lines.join(QStringLiteral("\r\n")),
                               platform::codec::TextEncoding::Cp932);
    ASSERT_TRUE(HensuuYomikomi(form, 0, 0, 1.0, 1.0));
    ReadFormVersion(form);
    EXPECT_DOUBLE_EQ(FormVersion, 2.5);
    EXPECT_EQ(FormLastPage, 5);

    const auto& page0 = DataFieldTable[0];
    EXPECT_EQ(FindDataField(0, QStringLiteral("NAME")), 1); // the first of two fields of one name
    EXPECT_EQ(page0[1].FontName, QStringLiteral("ＭＳ ゴシック"));
    EXPECT_EQ(page0[1].FontStyle, QStringLiteral("BI"));
    EXPECT_EQ(page0[1].Color, 0x0000FF);
    EXPECT_EQ(page0[1].BrushColor, 1);
    EXPECT_EQ(page0[1].iAlign, 1);
    EXPECT_EQ(page0[1].X2, 400);
    EXPECT_EQ(page0[1].Lines, 1);
    EXPECT_EQ(page0[1].Center, 1);
    EXPECT_EQ(page0[0].X2, 50); // the row pitch
    EXPECT_EQ(page0[2].Name, QStringLiteral("NAME"));
    EXPECT_EQ(page0[2].FontSize, 12);
    EXPECT_EQ(page0[3].FontSize, 10); // never defined
    EXPECT_EQ(FindDataField(0, QString()), 0);
    EXPECT_EQ(TotalFieldTable[0][0].Name, QStringLiteral("SUM"));
    EXPECT_TRUE(TotalFieldTable[0][0].SubFlg);
    EXPECT_TRUE(TotalFieldTable[0][1].Name.isEmpty());

    EXPECT_EQ(FindDataField(1, QStringLiteral("p2")), 1);
    EXPECT_EQ(FindDataField(4, QStringLiteral("P5")), 1);
    EXPECT_EQ(FindDataField(5, QStringLiteral("P6")), 0); // only five form pages are read

    ASSERT_TRUE(HensuuYomikomi(dir.file(QStringLiteral("missing.frm")), 0, 0, 1.0, 1.0));
    EXPECT_EQ(FindDataField(0, QStringLiteral("NAME")), 0);
}

} // namespace

// A picture is decoded at about the size it is drawn: a JPEG by libjpeg's eighths (the smallest
// that still covers the rectangle), a bitmap to the rectangle; without a size, or drawn larger
// than it is, at its own size. Its memory follows the drawing, not the header.
TEST_F(PageRendererTest, PicturesAreDecodedAtTheSizeTheyAreDrawn) {
    QImage photo(2400, 1600, QImage::Format_RGB32);
    photo.fill(QColor(0, 128, 0));
    auto encoded = [&](const char* format, bool progressive) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, format);
        writer.setProgressiveScanWrite(progressive);
        EXPECT_TRUE(writer.write(photo));
        return buffer.data();
    };
    const QByteArray baseline = encoded("jpeg", false), progressive = encoded("jpeg", true),
                     bitmap = encoded("bmp", false);
    const struct {
        const char* name;
        const QByteArray& bytes;
        const char* ext;
        QSize wanted, decoded;
    } cases[] = {
        {"JPEG drawn at a sixth", baseline, "JPG", QSize(400, 260), QSize(600, 400)},
        {"JPEG drawn at an eighth", baseline, "JPG", QSize(300, 200), QSize(300, 200)},
        {"JPEG drawn a pixel wider than an eighth", baseline, "JPG", QSize(301, 200), QSize(600, 400)},
        {"progressive JPEG drawn at a sixth", progressive, "JPG", QSize(400, 260), QSize(600, 400)},
        {"JPEG without a size", baseline, "JPG", QSize(), QSize(2400, 1600)},
        {"JPEG drawn larger", baseline, "JPG", QSize(5000, 4000), QSize(2400, 1600)},
        {"bitmap drawn at a sixth", bitmap, "BMP", QSize(400, 260), QSize(400, 260)},
        {"bitmap drawn wider", bitmap, "BMP", QSize(5000, 260), QSize(2400, 260)},
        {"bitmap without a size", bitmap, "BMP", QSize(), QSize(2400, 1600)},
    };
    for (const auto& c : cases) {
        QString error;
        const QImage image = DecodePicture(c.bytes, QString::fromLatin1(c.ext), c.wanted, false, error);
        EXPECT_EQ(image.size(), c.decoded) << c.name << ": " << error.toStdString();
        if (!image.isNull()) {
            EXPECT_NEAR(qGreen(image.pixel(image.width() / 2, image.height() / 2)), 128, 8) << c.name;
        }
    }
}

// A picture is refused with what is wrong with it: no bitmap of no bytes, none that is not one;
// many scans of a small picture cost little and are drawn.
TEST_F(PageRendererTest, RefusedPicturesSayWhy) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* ext;
        const char* error; // empty: drawn
    } cases[] = {
        {"64 scans", jpegInScans(64), "JPG", ""},
        {"a small picture in 190 scans costs little", jpegInScans(190), "JPG", ""},
        {"stray bytes after the start and before the end, skipped as the decoder does",
         withStrayBytes(jpegInScans(64)), "JPG", ""},
        {"a JPEG cut short", baselineJpeg(8, 8).chopped(4), "JPG", "JPEG 画像が壊れています"},
        {"an empty bitmap", QByteArray(), "BMP", "ファイルが空です"},
        {"a text as a bitmap", QByteArray("not a bitmap at all, only words"), "BMP", "ビットマップ画像として読めません"},
    };
    for (const auto& c : cases) {
        QString error;
        const QImage image = DecodePicture(c.bytes, QString::fromLatin1(c.ext), QSize(16, 16), false, error);
        if (*c.error) {
            EXPECT_TRUE(image.isNull()) << c.name;
            EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << c.name << ": " << error.toStdString();
        } else {
            EXPECT_EQ(image.size(), QSize(16, 16)) << c.name << ": " << error.toStdString();
        }
    }
}

// The preview repaints the page it shows without logging its complaints again; showing the page
// anew logs them once more.
TEST_F(PageRendererTest, ThePreviewLogsAPagesComplaintsOncePerShowing) {
    previewtest::LibraryScope lib;
    const QString broken = writeBytes(lib.file(QStringLiteral("broken.jpg")), baselineJpeg(8400, 8400));
    const QString data = lib.writeDataFile(QStringLiteral("once.tmp"),
                                           {QStringLiteral("SLINE;300;0;100;2147483647;1;0;黒;ＭＳ 明朝;10;"),
                                            QStringLiteral("IMAGE;0;0;50;50;%1;0;").arg(broken), QStringLiteral("E;"),
                                            QStringLiteral("LINE;0;0;10;10;1;0;黒;")});
    const qsizetype logged = errorLog().size();
    auto preview = previewtest::openPreview(data);
    ASSERT_TRUE(preview);
    for (int i = 0; i < 3; ++i) preview->ImagePaintBox->grab();
    EXPECT_EQ(errorLog().mid(logged).count(QStringLiteral("ImageOut.(SLINE):")), 1) << errorLog().toStdString();
    EXPECT_EQ(errorLog().mid(logged).count(QStringLiteral("JPEG 画像が壊れています")), 1);
    previewtest::click(preview->NextPage);
    previewtest::click(preview->PrevPage);
    preview->ImagePaintBox->grab();
    EXPECT_EQ(errorLog().mid(logged).count(QStringLiteral("ImageOut.(SLINE):")), 2);
    EXPECT_EQ(errorLog().mid(logged).count(QStringLiteral("JPEG 画像が壊れています")), 2);
}
