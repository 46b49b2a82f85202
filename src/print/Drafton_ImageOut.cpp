#include "print/Drafton_ImageOut.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPalette>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <utility>

#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut_text.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"
#include "platform/printer/printer_host.h"

QString CurrentFormFile;
QString CurrentDataFile;
Integer LeftOffset = 0;
Integer TopOffset = 0;
Integer EvenLeftMargin = 0;
Integer PrintPageNo = 1;
Integer PreviewPageNo = 1;
Integer TotalPages = 1;
QStringList PageNumberList;
Integer NumberedPages = 1;
QString PendingPageMessage;
double ScaleRatioV = 0;
double ScaleRatioH = 0;
unsigned char UnlistedPaper = 0;
TVDBPrint* SharedPrinter = nullptr;
std::array<QStringList, 5> FaceLists;

// ---------------------------------------------------------------------------------------------
// Opened text files

bool TPrintTextFile::Open(const TTextFile& F) {
    Close();
    QByteArray bytes;
    if (!ReadInputFile(F.FileName, kMaxPrintTextBytes, bytes)) return false;
    QString text = platform::codec::decode(bytes, F.Encoding);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines_ = text.split(QLatin1Char('\n'));
    // A final line end closes the last line; it does not begin another one.
    if (!lines_.isEmpty() && lines_.last().isEmpty()) lines_.removeLast();
    fileName_ = F.FileName;
    open_ = true;
    pos_ = 0;
    return true;
}

void TPrintTextFile::Close() {
    lines_.clear();
    pos_ = 0;
    open_ = false;
}

QString TPrintTextFile::ReadLn() {
    if (Eof()) return QString();
    return lines_.at(pos_++);
}

// ---------------------------------------------------------------------------------------------
// Start-up

bool ImageOutStartup() {
    try {
        CurrentFormFile.clear();
        CurrentDataFile.clear();
        LeftOffset = TopOffset = EvenLeftMargin = 0;
        TotalPages = PreviewPageNo = PrintPageNo = NumberedPages = 1;
        PageNumberList.clear();
        PendingPageMessage.clear();
        ScaleRatioV = ScaleRatioH = 0;
        UnlistedPaper = 0;
        CollectFaceNames();
        delete SharedPrinter;
        SharedPrinter = new TVDBPrint();
        SharedPrinter->SetTTOption(2);
        // A paper the table does not list takes the printer's own sheet.
        SetUnlistedPaperHook([](Integer& W, Integer& H) {
            UnlistedPaper = 2;
            W = H = 0;
            try {
                if (!SharedPrinter) return;
                const platform::PrinterHost& host = SharedPrinter->Printer();
                W = host.physicalWidthMM();
                H = host.physicalHeightMM();
            } catch (const std::exception& e) {
                WriteErrorLog(QStringLiteral("ImageOut.PaperSize:%1").arg(QString::fromUtf8(e.what())));
            }
        });
        LibraryReady = true;
        return true;
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("ImageOut.Startup:%1").arg(QString::fromUtf8(e.what())));
        LibraryReady = false;
        return false;
    }
}

void ImageOutShutdown() {
    LibraryReady = false;
    SetUnlistedPaperHook(nullptr);
    delete SharedPrinter;
    SharedPrinter = nullptr;
    ReleaseFaceNames();
    PageNumberList.clear();
    for (auto& page : DataFieldTable) page.fill(TDataField{});
    for (auto& page : TotalFieldTable) page.fill(TTotalField{});
}

// ---------------------------------------------------------------------------------------------
// Numbers, ratios, device points

Integer Nearest(double v) {
    // Coordinates come from outside: a value beyond the integers saturates instead of wrapping.
    const double r = std::nearbyint(v);
    if (std::isnan(r)) return 0;
    if (r >= double(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
    if (r <= double(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
    return static_cast<Integer>(r);
}

namespace {


bool FormNotPrinted() { return !PDPVDEF.FORMPRINT; }

Integer ApplyRatio(Integer a, double ratio, const QString& kind) {
    if (ratio == 0) return a;
    if (kind == QLatin1String("SUBFORM") && FormNotPrinted()) return a;
    return TPageContext::Held(Nearest(a * ratio * 0.001));
}

} // namespace

Integer TPageContext::RatioX(Integer a) const { return ApplyRatio(a, ScaleRatioH, Kind); }
Integer TPageContext::RatioY(Integer a) const { return ApplyRatio(a, ScaleRatioV, Kind); }

QPoint PageToDevice(const QString& Kind, bool IsPrinter, bool EvenPage, double XScale, double YScale) {
    const TPDPVDEF& P = PDPVDEF;
    Integer x = LeftOffset + (EvenPage ? EvenLeftMargin : 0);
    Integer y = TopOffset;
    if (IsPrinter) {
        x += P.LHOSEI;
        y += P.THOSEI;
    }
    if (Kind == QLatin1String("FOM")) {
        x += P.FORM_LHOSEI;
        y += P.FORM_THOSEI;
    }
    return QPoint(Nearest(x * XScale), Nearest(y * YScale));
}

QColor ColorToQColor(TColor c) {
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Colour words

namespace {

struct TColourWord {
    const char16_t* word;
    TColor value;
};

// In the order of the colour numbers 0 to 15.
constexpr TColourWord kColourWords[] = {
    {u"黒", 0x000000},   {u"栗", 0x000080},   {u"緑", 0x008000}, {u"黄緑", 0x008080},
    {u"濃紺", 0x800000}, {u"紫", 0x800080},   {u"暗青緑", 0x808000}, {u"灰", 0x808080},
    {u"銀", 0xC0C0C0},   {u"赤", 0x0000FF},   {u"濃緑", 0x00FF00}, {u"青", 0xFF0000},
    {u"赤紫", 0xFF00FF}, {u"空", 0xFFFF00},   {u"白", 0xFFFFFF}, {u"黄", 0x00FFFF},
};

TColor FromQColor(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

// System colours 1 to 20 (desktop background to button highlight) from the desktop's palette.
TColor SystemColour(int index) {
    const QPalette pal = QGuiApplication::palette();
    QColor c;
    switch (index) {
    case 1: c = pal.color(QPalette::Window).darker(150); break;           // desktop background
    case 2: c = pal.color(QPalette::Active, QPalette::Highlight); break;   // active caption
    case 3: c = pal.color(QPalette::Inactive, QPalette::Highlight); break; // inactive caption
    case 4: c = pal.color(QPalette::Window); break;                        // menu
    case 5: c = pal.color(QPalette::Base); break;                          // window
    case 6: c = pal.color(QPalette::Shadow); break;                        // window frame
    case 7: c = pal.color(QPalette::WindowText); break;                    // menu text
    case 8: c = pal.color(QPalette::Text); break;                          // window text
    case 9: c = pal.color(QPalette::Active, QPalette::HighlightedText); break; // caption text
    case 10: c = pal.color(QPalette::Active, QPalette::Window); break;     // active border
    case 11: c = pal.color(QPalette::Inactive, QPalette::Window); break;   // inactive border
    case 12: c = pal.color(QPalette::Dark); break;                         // application workspace
    case 13: c = pal.color(QPalette::Highlight); break;                    // highlight
    case 14: c = pal.color(QPalette::HighlightedText); break;              // highlight text
    case 15: c = pal.color(QPalette::Button); break;                       // button face
    case 16: c = pal.color(QPalette::Mid); break;                          // button shadow
    case 17: c = pal.color(QPalette::Disabled, QPalette::Text); break;     // grey text
    case 18: c = pal.color(QPalette::ButtonText); break;                   // button text
    case 19: c = pal.color(QPalette::Inactive, QPalette::HighlightedText); break;
    default: c = pal.color(QPalette::Light); break;                        // button highlight
    }
    return FromQColor(c);
}

} // namespace

TColor ColourOfNumber(Integer n) {
    const TPDPVDEF& P = PDPVDEF;
    if (n >= 0 && n <= 15) return kColourWords[n].value;
    if (n >= 16 && n <= 35) return SystemColour(n - 15);
    switch (n) {
    case 40: return P.NETCOLOR1;
    case 41: return P.NETCOLOR2;
    case 42: return P.UserColor1;
    case 43: return P.UserColor2;
    default: return n;
    }
}

TColor ToGrayScale(TColor c) {
    if (!PDPVDEF.GrayScale || c == 0 || c == 0xFFFFFF) return c;
    const int r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    const TColor v = Nearest(r * 0.299 + g * 0.587 + b * 0.114);
    return v * 0x010101;
}

TColor ColourOfWord(const QString& Word, const QString& Kind) {
    const TPDPVDEF& P = PDPVDEF;
    if ((Kind == QLatin1String("FOM") || Kind == QLatin1String("SUBFORM")) && FormNotPrinted())
        return Word == QStringLiteral("白") ? 0xFFFFFF : 0xE6E6E6;

    TColor c = 0;
    bool found = false;
    for (const TColourWord& w : kColourWords) {
        if (Word == QString::fromUtf16(w.word)) {
            c = w.value;
            found = true;
            break;
        }
    }
    if (!found) {
        if (Word == QStringLiteral("薄網掛")) {
            c = P.NETCOLOR1;
            found = true;
        } else if (Word == QStringLiteral("濃網掛")) {
            c = P.NETCOLOR2;
            found = true;
        }
    }
    if (!found) {
        const QString u = Word.toUpper();
        const std::pair<const char*, TColor> named[] = {
            {"UCOLOR1", P.UserColor1}, {"UCOLOR2", P.UserColor2}, {"OCRGREEN", P.OcrGreen},
            {"OCRBLUE", P.OcrBlue},     {"OCRBROWN", P.OcrBrown},  {"OCRPINK", P.OcrPink},
            {"OCRORANGE", P.OcrOrange}, {"OCRVIOLET", P.OcrViolet}, {"OCRPURPLE", P.OcrPurple},
        };
        for (const auto& [name, value] : named) {
            if (u == QLatin1String(name)) {
                c = value;
                found = true;
                break;
            }
        }
    }
    if (!found) c = ColourOfNumber(FieldInt(Word));
    return ToGrayScale(c);
}

TColor BackgroundOfWord(const QString& Word, const QString& /*Kind*/) {
    if (Word == QLatin1String("1") || Word == QLatin1String("OFF")) return 1;
    if (Word == QLatin1String("ON")) return 0xFFFFFF;
    return ColourOfWord(Word, QString());
}

// ---------------------------------------------------------------------------------------------
// Drawing

namespace {

// The transform the outermost RenderPage found on the canvas: the zoom mapping is set relative
// to it, so a nested sub-form pass does not zoom twice.
int gRenderDepth = 0;
QTransform gBaseTransform;
// A form that lays itself (or a loop of forms) onto its page would recurse without end: a form
// already being drawn is skipped, and nesting stops at this depth.
constexpr int kMaxRenderDepth = 8;
QStringList gFormsInHand;
// Records drawn for one page, its forms included: forms that lay other forms several times each
// would otherwise multiply without bound. Far above any real page.
constexpr int kMaxRecordsOfPage = 20000;
int gRecordsOfPage = 0;
bool gRecordLimitLogged = false;

// The printer's own canvas object; any other canvas is the screen's.
bool IsPrinterCanvas(QPainter* canvas) {
    return canvas && SharedPrinter && canvas == SharedPrinter->Printer().canvas();
}

// The fields of a record line after its kind; the line's closing ";" ends the last field.
QStringList FieldsAfterKind(const QString& line) {
    QStringList fields = line.split(QLatin1Char(';'));
    fields.removeFirst();
    if (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
    return fields;
}

void SetMapping(const TPageContext& C) {
    const double z = C.Zoom / 10.0;
    C.Canvas->setWorldTransform(QTransform::fromScale(z, z) * gBaseTransform);
}

Qt::PenStyle PenStyleOf(Integer s) {
    switch (s) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine; // 0 solid, 6 inside frame
    }
}

Qt::BrushStyle BrushStyleOf(Integer s) {
    switch (s) {
    case 0: return Qt::SolidPattern;
    case 2: return Qt::HorPattern;
    case 3: return Qt::VerPattern;
    case 4: return Qt::FDiagPattern;
    case 5: return Qt::BDiagPattern;
    case 6: return Qt::CrossPattern;
    case 7: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush; // 1 clear
    }
}

// A pen of `width` device pixels. A pen of one pixel or less is the thin pen; a wider one that
// is not solid (and every "SLINE" pen) is geometric: flat ends, mitred joins.
QPen MakePen(Integer width, Integer style, TColor colour, bool geometric) {
    QPen pen(ColorToQColor(colour));
    pen.setStyle(PenStyleOf(style));
    if (width <= 1 && !geometric) {
        pen.setWidth(0);
        return pen;
    }
    pen.setWidth(std::max(width, 1));
    if (geometric || (width > 1 && pen.style() != Qt::SolidLine)) {
        pen.setCapStyle(Qt::FlatCap);
        pen.setJoinStyle(Qt::MiterJoin);
    } else {
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
    }
    return pen;
}

void SetOpaqueWhite(QPainter* p) {
    p->setBackgroundMode(Qt::OpaqueMode);
    p->setBackground(Qt::white);
}

// The rectangle GDI fills between two corners: right and bottom edges excluded.
QRect FillRectOf(QPoint a, QPoint b) {
    return QRect(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                 std::abs(b.y() - a.y()));
}

// The rectangle a framed shape covers between two corners, its pen inside them.
QRect FrameRectOf(QPoint a, QPoint b) {
    const QRect r = FillRectOf(a, b);
    return QRect(r.x(), r.y(), std::max(r.width() - 1, 0), std::max(r.height() - 1, 0));
}

struct TRecordReader {
    const QString& line;
    QString next() { return NextField(line, QLatin1Char(';')); }
    Integer nextInt(Integer def = 0) { return FieldInt(next(), def); }
};

void DrawLineOrBox(TPageContext& C, const QString& kind, const QString& line) {
    TRecordReader r{line};
    const Integer x1 = r.nextInt(), y1 = r.nextInt(), x2 = r.nextInt(), y2 = r.nextInt();
    // "ELINE" widths are in 0.01 mm; an empty or non-numeric width counts as 1.
    const double unit = kind == QLatin1String("ELINE") ? 0.1 : 1.0;
    const Integer width = Nearest(r.nextInt(1) * unit * C.XScale);
    const Integer style = r.nextInt();
    const TColor colour = ColourOfWord(r.next(), C.Kind);
    QPainter* p = C.Canvas;
    C.Pen = MakePen(width, style, colour, false);
    p->setPen(C.Pen);
    const QPoint a = C.DevicePoint(x1, y1), b = C.DevicePoint(x2, y2);
    if (kind == QLatin1String("BOX")) {
        const TColor brush = ColourOfWord(r.next(), C.Kind);
        p->setBrush(QBrush(ColorToQColor(brush), BrushStyleOf(r.nextInt())));
        SetOpaqueWhite(p);
        p->drawRect(FrameRectOf(a, b));
    } else {
        p->setBackgroundMode(Qt::TransparentMode);
        p->drawLine(a, b);
    }
    C.PenPos = b;
}

void DrawShape(TPageContext& C, const QString& kind, const QString& line) {
    TRecordReader r{line};
    const Integer x1 = r.nextInt(), y1 = r.nextInt(), x2 = r.nextInt(), y2 = r.nextInt();
    Integer x3 = 0, y3 = 0;
    const bool rounded = kind == QLatin1String("RRECT");
    if (rounded) {
        x3 = HeldCoordinate(r.nextInt());
        y3 = HeldCoordinate(r.nextInt());
    }
    const Integer width = Nearest(r.nextInt() * C.XScale);
    const Integer style = r.nextInt();
    const TColor colour = ColourOfWord(r.next(), C.Kind);
    const TColor brush = ColourOfWord(r.next(), QString());
    const Integer brushStyle = r.nextInt();
    QPainter* p = C.Canvas;
    C.Pen = MakePen(width, style, colour, false);
    p->setPen(C.Pen);
    p->setBrush(QBrush(ColorToQColor(brush), BrushStyleOf(brushStyle)));
    SetOpaqueWhite(p);
    const QRect rect = FrameRectOf(C.DevicePoint(x1, y1), C.DevicePoint(x2, y2));
    if (rounded) {
        // The corner curve is given as the width and height of its ellipse.
        const Integer cw = C.RatioX(Nearest(x3 * C.XScale) + 1);
        const Integer ch = C.RatioY(Nearest(y3 * C.YScale) + 1);
        p->drawRoundedRect(rect, cw / 2.0, ch / 2.0, Qt::AbsoluteSize);
    } else {
        p->drawEllipse(rect);
    }
}

// The X range (before the scale ratio) of the canvas's device: what the sheet can show.
void SheetRangeX(const TPageContext& C, qint64& Low, qint64& High) {
    const QPaintDevice* device = C.Canvas->device();
    const QRectF logical =
        C.Canvas->combinedTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()));
    double low = logical.left(), high = logical.right();
    const double ratio = ScaleRatioH == 0 || (C.Kind == QLatin1String("SUBFORM") && FormNotPrinted())
                             ? 1.0
                             : ScaleRatioH * 0.001;
    if (ratio != 0) {
        low /= ratio;
        high /= ratio;
    }
    if (low > high) std::swap(low, high);
    // Beyond any page; also keeps the bounds themselves within 64 bits.
    constexpr double kFar = 1e15;
    Low = qint64(std::floor(std::clamp(low, -kFar, kFar))) - 1;
    High = qint64(std::ceil(std::clamp(high, -kFar, kFar))) + 1;
}

void DrawDigitRules(TPageContext& C, const QString& line) {
    TRecordReader r{line};
    const Integer x = r.nextInt(), y1 = r.nextInt(), y2 = r.nextInt(), n = r.nextInt();
    const Integer width = Nearest(r.nextInt() * C.XScale);
    const Integer style = r.nextInt();
    const TColor colour = ColourOfWord(r.next(), C.Kind);
    const QString face = r.next();
    const Integer size = r.nextInt();
    const QFont font = MakeCanvasFont(ResolveFaceName(face), FontHeightOfSize(size, C.PixelsPerInch), 0);
    const qint64 d = QFontMetrics(font, C.Canvas->device()).horizontalAdvance(QStringLiteral("000"));
    QPainter* p = C.Canvas;
    C.Pen = MakePen(width, style, colour, true);
    p->setPen(C.Pen);
    SetOpaqueWhite(p);
    const Integer top = C.DeviceY(y1);
    const Integer bottom = C.DeviceY(y2);
    // Rule i stands at base - (d * i + 1). Only the rules on the sheet are drawn, so their count
    // is bounded by the sheet's width whatever the record's X and count say.
    const qint64 base = qint64(C.OffsetX) + C.OX + qint64(std::llround(double(x) * C.XScale));
    qint64 low = 0, high = 0;
    SheetRangeX(C, low, high);
    // A wide pen reaches onto the sheet from beside it, never from further than the sheet is wide.
    const qint64 reach = std::clamp<qint64>(width, 1, high - low);
    low -= reach;
    high += reach;
    qint64 first = 1, last = n;
    if (d > 0) {
        // The sheet holds at most this many rules; a count beyond it is the record's fault.
        const qint64 room = (high - low) / d + 1;
        if (n > room)
            WritePageErrorLog(
                C, QStringLiteral("ImageOut.(SLINE):%1 本の区切り線は用紙に収まりません (用紙の上の線だけを描きます)").arg(n));
        // base - d * i - 1 within [low, high]
        const qint64 from = base - 1 - high, to = base - 1 - low;
        first = std::max<qint64>(first, from <= 0 ? 0 : (from + d - 1) / d);
        last = std::min<qint64>(last, to < 0 ? -1 : to / d);
    } else if (base - 1 < low || base - 1 > high) {
        last = 0;
    } else {
        last = std::min<qint64>(last, 1); // every rule would stand on the same line
    }
    // A scale ratio below 1 can lay several rules on one device column: each is drawn once.
    std::optional<Integer> drawn;
    for (qint64 i = first; i <= last; ++i) {
        const Integer dx = C.RatioX(C.Held(base - (d * i + 1)));
        if (drawn == dx) continue;
        drawn = dx;
        p->drawLine(dx, top, dx, bottom);
    }
}

void FillRecordRect(TPageContext& C, const QString& line, bool firstPass) {
    TRecordReader r{line};
    const Integer x1 = r.nextInt(), y1 = r.nextInt(), x2 = r.nextInt(), y2 = r.nextInt();
    const TColor colour = ColourOfWord(r.next(), C.Kind);
    const Integer mode = r.nextInt();
    // On a canvas that cannot combine, an AND fill lies under everything: on white paper the
    // page is the same, and nothing it overlaps is hidden.
    const bool andUnder = mode == 2 && C.AndFirst;
    if (andUnder ? C.AndLayer == TAndLayer::Done : C.AndLayer == TAndLayer::Alone) return;
    const bool under = mode == 1 || andUnder;
    if (firstPass != under) return;
    QPainter* p = C.Canvas;
    const QRect rect = FillRectOf(C.DevicePoint(x1, y1), C.DevicePoint(x2, y2));
    if (mode == 0 || mode == 1 || (mode == 2 && C.AndFirst)) {
        SetOpaqueWhite(p);
        p->fillRect(rect, ColorToQColor(colour));
    } else if (mode == 2) {
        // A bitmap of the colour, combined with the page by AND, tints what lies below.
        QImage tint(std::max(rect.width(), 1), std::max(rect.height(), 1), QImage::Format_RGB32);
        tint.fill(ColorToQColor(colour));
        StretchBitmapBits(p, rect, QStringLiteral("FRECT %1;%2;%3;%4")
                                       .arg(rect.left()).arg(rect.top())
                                       .arg(rect.left() + rect.width()).arg(rect.top() + rect.height()),
                          true, tint);
    }
}

void DrawChartRecord(TPageContext& C, const QString& line) {
    TRecordReader r{line};
    r.next(); // the picture file serves saved previews only
    const Integer x1 = r.nextInt(), y1 = r.nextInt(), x2 = r.nextInt(), y2 = r.nextInt();
    const Integer number = r.nextInt();
    const double zx = C.XScale * C.Zoom * 0.1, zy = C.YScale * C.Zoom * 0.1;
    auto device = [&](Integer x, Integer y) {
        return QPoint(C.RatioX(C.Held(qint64(C.OffsetX) + C.OX + Nearest(x * zx))),
                      C.RatioY(C.Held(qint64(C.OffsetY) + C.OY + Nearest(y * zy))));
    };
    const QPoint a = device(x1, y1), b = device(x2, y2);
    // The chart is painted in device units, then the page's zoom mapping is set again.
    C.Canvas->setWorldTransform(gBaseTransform);
    try {
        PrintChartPartial(C.Canvas, FillRectOf(a, b), number);
    } catch (...) {
        SetMapping(C);
        throw;
    }
    SetMapping(C);
}

// A margin or offset (0.1 mm) beyond the paper shows no more than one at its edge: it is held
// there, so that the device sums built from it stay within the integers, and the cut is logged.
// Answers Base + Value held so; the log names the record's value.
Integer HeldToPaper(const TPageContext& C, const QString& kind, Integer Value, Integer Base = 0) {
    const qint64 v = qint64(Base) + Value;
    const qint64 held = std::clamp<qint64>(v, -qint64(C.PaperSpan), C.PaperSpan);
    if (held != v)
        WriteErrorLog(QStringLiteral("ImageOut.(%1):%2 は用紙の外です (%3 にしました)").arg(kind).arg(Value).arg(held));
    return Integer(held);
}

void DrawSubForm(TPageContext& C, const QString& line) {
    if (C.IsPrinter && FormNotPrinted()) return;
    TRecordReader r{line};
    const QString file = r.next();
    const QString flag = r.next();
    const Integer x = HeldToPaper(C, QStringLiteral("FORM"), r.nextInt());
    const Integer y = HeldToPaper(C, QStringLiteral("FORM"), r.nextInt());
    if (file.isEmpty() || !QFileInfo(file).isFile() || gRecordsOfPage > kMaxRecordsOfPage) return; // check-sources: outside data roots
    const QString canonical = QFileInfo(file).canonicalFilePath(); // check-sources: outside data roots
    if (gFormsInHand.contains(canonical)) {
        WriteErrorLog(QStringLiteral("ImageOut.(FORM):%1 は描画中のフォームです (入れ子を省略)").arg(file));
        return;
    }
    if (flag.toUpper() == QLatin1String("TRUE")) {
        ReadFormVersion(file);
        HensuuYomikomi(file, x, y, C.XScale, C.YScale);
    }
    TTextFile assigned;
    if (!OpenPrintText(assigned, file)) return;
    TPrintTextFile sub;
    if (!sub.Open(assigned)) return;
    gFormsInHand << canonical;
    RenderPage(QStringLiteral("SUBFORM"), sub, C.Canvas, C.PixelsPerInch, C.XScale, C.YScale, C.Zoom,
               C.EvenPage, 0, Nearest(x * C.XScale), Nearest(y * C.YScale));
    gFormsInHand.removeLast();
    sub.Close();
    // The nested pass restored the canvas; this page goes on with its own mapping.
    SetMapping(C);
}

// Delphi-style page-number format: each "%d" takes the next number, "%%" is a percent sign.
QString FormatPageNumber(const QString& format, Integer first, Integer second) {
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar ch = format.at(i);
        if (ch == QLatin1Char('%') && i + 1 < format.size()) {
            const QChar n = format.at(i + 1);
            if (n == QLatin1Char('d') || n == QLatin1Char('D')) {
                out += QString::number(used++ == 0 ? first : second);
                ++i;
                continue;
            }
            if (n == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++i;
                continue;
            }
        }
        out += ch;
    }
    return out;
}

QString PageNumberLine() {
    const TPAGEBANGO& B = PDPVDEF.PageBango;
    bool ok = false;
    Integer n = 0;
    if (PrintPageNo >= 1 && PrintPageNo <= PageNumberList.size())
        n = PageNumberList.at(PrintPageNo - 1).trimmed().toInt(&ok);
    if (!ok || n == 0) return QStringLiteral("*");
    const QString text = FormatPageNumber(QString(B.Format), n, B.ParamCount == 2 ? NumberedPages : 0);
    return QStringLiteral("TEXT;%1;%2;%3;%4;%5;%6;%7;%8;%9;0;0;%10")
        .arg(B.Left)
        .arg(B.Top)
        .arg(text, QString(B.FontName))
        .arg(B.FontSize)
        .arg(QString(), QStringLiteral("黒"), QStringLiteral("OFF"))
        .arg(B.Alignment)
        .arg(QStringLiteral("*AUTO*"));
}

} // namespace

namespace {

bool RenderPass(const QString& Kind, TPrintTextFile& F, QPainter* Canvas, Integer PixelsPerInch,
                double XScale, double YScale, Integer Zoom, bool EvenPage, Integer FormPage,
                Integer OffsetX, Integer OffsetY, TAndLayer AndLayer) {
    PendingPageMessage.clear();
    if (!Canvas) return true;
    if (gRenderDepth >= kMaxRenderDepth) {
        WriteErrorLog(QStringLiteral("ImageOut.(FORM):%1").arg(QStringLiteral("フォームの入れ子が深すぎます")));
        return true;
    }

    TPageContext C;
    C.Kind = Kind;
    C.Canvas = Canvas;
    C.IsPrinter = IsPrinterCanvas(Canvas);
    C.PixelsPerInch = PixelsPerInch;
    C.XScale = XScale;
    C.YScale = YScale;
    C.Zoom = Zoom > 0 ? Zoom : 10;
    C.EvenPage = EvenPage;
    C.FormPage = FormPage;
    C.OffsetX = OffsetX;
    C.OffsetY = OffsetY;

    const Integer L0 = LeftOffset, T0 = TopOffset;
    auto recomputeOrigin = [&] {
        const QPoint o = PageToDevice(Kind, C.IsPrinter, EvenPage, XScale, YScale);
        C.OX = o.x();
        C.OY = o.y();
    };
    recomputeOrigin();

    // Restored on every way out, so that a failed page leaves the next one as it found it.
    struct PassScope {
        QPainter* canvas;
        Integer left, top;
        PassScope(QPainter* c, Integer l, Integer t) : canvas(c), left(l), top(t) {
            if (gRenderDepth == 0) {
                gBaseTransform = canvas->worldTransform();
                gRecordsOfPage = 0;
                gRecordLimitLogged = false;
            }
            ++gRenderDepth;
            canvas->save();
        }
        ~PassScope() {
            canvas->restore();
            --gRenderDepth;
            LeftOffset = left;
            TopOffset = top;
        }
    } scope(Canvas, L0, T0);
    // A pass drawing a data or form file starts the list of forms in hand afresh.
    struct FormsScope {
        QStringList saved;
        bool top;
        explicit FormsScope(bool t) : top(t) {
            if (top) saved = std::exchange(gFormsInHand, QStringList{});
        }
        ~FormsScope() {
            if (top) gFormsInHand = saved;
        }
    } forms(Kind != QLatin1String("SUBFORM"));
    if (forms.top) {
        const QString self = QFileInfo(F.FileName()).canonicalFilePath(); // check-sources: outside data roots
        if (!self.isEmpty()) gFormsInHand << self;
    }
    C.AndFirst = !CanvasCombines(Canvas);
    C.AndLayer = AndLayer;

    bool endRecordMet = false;
    QString kindInHand;
    try {
        Integer paperW = 0, paperH = 0;
        PaperSizeMM(SharedPrinter ? SharedPrinter->GetPaperSize() : 9, paperW, paperH);
        C.BottomLimit = (paperH - 10) * 10;
        // An unlisted paper without a printer has no size; A3's long side is then the bound.
        C.PaperSpan = std::max({paperW, paperH, Integer(420)}) * 10;

        if (FormPage >= 0 && FormPage < FormPageCount)
            for (TDataField& f : DataFieldTable[FormPage]) f.Cnt = 0;

        QStringList lines;
        const TPAGEBANGO& B = PDPVDEF.PageBango;
        if (Kind == QLatin1String("DAT") && B.Switch && (B.ParamCount == 1 || B.ParamCount == 2)) {
            try {
                lines << PageNumberLine();
            } catch (...) {
            }
        }

        while (!F.Eof()) {
            QString line = F.ReadLn();
            if (!line.endsWith(QLatin1Char(';'))) line += QLatin1Char(';');
            line.remove(QLatin1Char('"'));
            lines << line;
            if (RecordKind(line, QLatin1Char(';')) == QLatin1String("E")) {
                endRecordMet = true;
                break;
            }
        }

        // A page holding nothing but its page number (and perhaps an orientation or a single
        // line) is a blank page: it shows no number.
        if (Kind == QLatin1String("DAT") && B.Switch && lines.size() < 3) {
            if (lines.size() == 1 && lines[0].contains(QLatin1String("*AUTO*"))) {
                lines[0].prepend(QLatin1Char('*'));
            } else if (lines.size() == 2 && lines[0].contains(QLatin1String("*AUTO*")) &&
                       (lines[1].contains(QLatin1String("ORIENTATION")) ||
                        lines[1].contains(QLatin1String("LINE")))) {
                lines[0].prepend(QLatin1Char('*'));
            }
        }

        SetMapping(C);
        C.PenPos = QPoint(OffsetX, OffsetY);
        Canvas->setRenderHint(QPainter::Antialiasing, false);

        // Fills of copy mode 1 lie under everything else on the page, and so do AND fills and
        // pictures where the canvas cannot combine.
        for (const QString& line : lines) {
            const QString kind = RecordKind(line, QLatin1Char(';'));
            kindInHand = kind;
            if (kind == QLatin1String("FRECT")) FillRecordRect(C, line, true);
            else if (kind == QLatin1String("IMAGE") && C.AndFirst) DrawImageRecord(C, line, true);
        }
        if (AndLayer == TAndLayer::Alone) return !endRecordMet;

        recomputeOrigin();
        for (const QString& line : lines) {
            if (line.startsWith(QLatin1Char('*'))) continue;
            // The page's own records are bounded by its file; those of forms by the count.
            if (gRenderDepth > 1 && ++gRecordsOfPage > kMaxRecordsOfPage) {
                if (!std::exchange(gRecordLimitLogged, true))
                    WriteErrorLog(QStringLiteral("ImageOut.(%1):%2").arg(
                        Kind, QStringLiteral("1 ページの描画が %1 件を超えたため打ち切りました").arg(kMaxRecordsOfPage)));
                break;
            }
            const QString kind = RecordKind(line, QLatin1Char(';'));
            kindInHand = kind;
            // Texts paint their own background cell; an opaque mode left by a box or fill
            // would give every text a white one.
            Canvas->setBackgroundMode(Qt::TransparentMode);
            if (kind == QLatin1String("E")) {
                break;
            } else if (kind == QLatin1String("LEFTMARGIN") || kind == QLatin1String("TOPMARGIN")) {
                const Integer v = FieldInt(NextField(line, QLatin1Char(';')));
                if (v != 0) {
                    (kind == QLatin1String("LEFTMARGIN") ? LeftOffset : TopOffset) =
                        HeldToPaper(C, kind, v, kind == QLatin1String("LEFTMARGIN") ? L0 : T0);
                    recomputeOrigin();
                }
            } else if (kind == QLatin1String("MESSAGE")) {
                // The text is written unescaped: it runs to the line's closing ";".
                if (C.IsPrinter) PendingPageMessage = line.mid(line.indexOf(QLatin1Char(';')) + 1).chopped(1);
            } else if (kind == QLatin1String("FORM")) {
                DrawSubForm(C, line);
            } else if (kind == QLatin1String("TEXT") || kind == QLatin1String("NTEXT") ||
                       kind == QLatin1String("UTEXT") || kind == QLatin1String("VTEXT")) {
                DrawTextRecord(kind, FieldsAfterKind(line), C);
            } else if (kind == QLatin1String("@")) {
                DrawFieldFill(FieldsAfterKind(line), C);
            } else if (kind == QLatin1String("MEMO")) {
                DrawMemoRecord(FieldsAfterKind(line), C);
            } else if (kind == QLatin1String("MARUMOJI") || kind == QLatin1String("MARUMOJI2")) {
                DrawCircledText(kind, FieldsAfterKind(line), C);
            } else if (kind == QLatin1String("LINE") || kind == QLatin1String("ELINE") ||
                       kind == QLatin1String("BOX")) {
                DrawLineOrBox(C, kind, line);
            } else if (kind == QLatin1String("BP")) {
                TRecordReader r{line};
                const Integer x = HeldToPaper(C, kind, r.nextInt());
                const Integer y = HeldToPaper(C, kind, r.nextInt());
                const Integer width = Nearest(r.nextInt() * XScale);
                const Integer style = r.nextInt();
                const TColor colour = ColourOfWord(r.next(), Kind);
                C.OffsetX = Nearest(x * XScale);
                C.OffsetY = Nearest(y * YScale);
                C.Pen = MakePen(width, style, colour, false);
                C.PenPos = QPoint(C.RatioX(C.OX + C.OffsetX), C.RatioY(C.OY + C.OffsetY));
            } else if (kind == QLatin1String("LINEB")) {
                // Polyline points carry the page origin like the "BP" point they start from,
                // so a polyline stays whole when margins or corrections move the page.
                TRecordReader r{line};
                const Integer x = r.nextInt(), y = r.nextInt();
                const QPoint to = C.DevicePoint(x, y);
                Canvas->setPen(C.Pen);
                Canvas->setBackgroundMode(Qt::TransparentMode);
                Canvas->drawLine(C.PenPos, to);
                C.PenPos = to;
            } else if (kind == QLatin1String("SLINE")) {
                DrawDigitRules(C, line);
            } else if (kind == QLatin1String("RRECT") || kind == QLatin1String("CIRCLE")) {
                DrawShape(C, kind, line);
            } else if (kind == QLatin1String("FRECT")) {
                FillRecordRect(C, line, false);
            } else if (kind == QLatin1String("IMAGE")) {
                DrawImageRecord(C, line, false);
            } else if (kind == QLatin1String("CHART")) {
                DrawChartRecord(C, line);
            }
        }
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("ImageOut.(%1):%2").arg(kindInHand, QString::fromUtf8(e.what())));
    } catch (...) {
        WriteErrorLog(QStringLiteral("ImageOut.(%1):%2").arg(kindInHand, QStringLiteral("不明なエラー")));
    }

    return !endRecordMet;
}

} // namespace

bool RenderPage(const QString& Kind, TPrintTextFile& F, QPainter* Canvas, Integer PixelsPerInch,
                double XScale, double YScale, Integer Zoom, bool EvenPage, Integer FormPage,
                Integer OffsetX, Integer OffsetY, bool AndUnderlayDrawn) {
    return RenderPass(Kind, F, Canvas, PixelsPerInch, XScale, YScale, Zoom, EvenPage, FormPage, OffsetX, OffsetY,
                      AndUnderlayDrawn ? TAndLayer::Done : TAndLayer::UnderPage);
}

bool RenderAndUnderlay(TPrintTextFile& F, QPainter* Canvas, Integer PixelsPerInch, double XScale,
                       double YScale, Integer Zoom, bool EvenPage) {
    if (!Canvas || CanvasCombines(Canvas)) return false;
    const qsizetype at = F.Position();
    RenderPass(QStringLiteral("DAT"), F, Canvas, PixelsPerInch, XScale, YScale, Zoom, EvenPage, -1, 0, 0,
               TAndLayer::Alone);
    F.Seek(at);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Page counting

Integer CountPages(const QString& FileName, bool Numbering) {
    if (Numbering) PageNumberList.clear();
    Integer pages = 1;
    Integer nextNumber = 1;
    QStringList pageLines;
    const bool numbering = Numbering && PDPVDEF.PageBango.Switch;

    auto addEntry = [&] {
        bool numbered = false;
        if (pageLines.size() == 1) {
            const QString& l = pageLines.first();
            numbered = !l.contains(QLatin1String("ORIENTATION")) && !l.contains(QLatin1String("LINE"));
        } else {
            numbered = pageLines.size() > 1;
        }
        PageNumberList << (numbered ? QString::number(nextNumber++) : QStringLiteral("0"));
        pageLines.clear();
    };

    TTextFile assigned;
    TPrintTextFile F;
    if (FileName.isEmpty() || !OpenPrintText(assigned, FileName) || !F.Open(assigned)) {
        return 1;
    }
    while (!F.Eof()) {
        const QString line = F.ReadLn();
        if (line.left(2).toUpper() == QLatin1String("E;")) {
            ++pages;
            if (numbering) addEntry();
        } else if (numbering) {
            pageLines << line;
        }
    }
    if (numbering) addEntry();
    // Counting without numbering (a form, the print dialog's range) leaves the numbers alone.
    if (Numbering) NumberedPages = nextNumber - 1;
    return pages;
}

bool SkipToPage(TPrintTextFile& F, Integer Page, bool Wrap) {
    Integer count = 1;
    while (!F.Eof() && count < Page) {
        const QString line = F.ReadLn();
        if (F.Eof() && Wrap) {
            F.Reset();
            ++count;
        } else if (line.left(2).toUpper() == QLatin1String("E;")) {
            ++count;
        }
    }
    return count >= Page;
}

void ComputeTotalPages() {
    const Integer f = CountPages(CurrentFormFile, false);
    const Integer d = CountPages(CurrentDataFile, true);
    if (d > f)
        TotalPages = d % f > 0 ? d + f - (d % f) : d;
    else
        TotalPages = f;
    PreviewPageNo = 1;
}

QString ReadOrientationList(const QString& FileName, Integer Default) {
    TTextFile assigned;
    TPrintTextFile F;
    if (FileName.isEmpty() || !OpenPrintText(assigned, FileName) || !F.Open(assigned)) return QString();
    QStringList out;
    Integer o = Default;
    while (!F.Eof()) {
        QString line = F.ReadLn();
        if (line.startsWith(QLatin1Char('*'))) continue;
        // Closed as the renderer closes a record: reading kinds to count pages says nothing.
        if (!line.endsWith(QLatin1Char(';'))) line += QLatin1Char(';');
        const QString kind = RecordKind(line, QLatin1Char(';'));
        if (kind == QLatin1String("ORIENTATION")) {
            o = FieldInt(NextField(line, QLatin1Char(';')), Default);
        } else if (kind == QLatin1String("E")) {
            out << QString::number(o);
            o = Default;
        }
    }
    out << QString::number(o);
    return out.join(QLatin1Char('\n'));
}

void UpdateScaleRatios() {
    const TPDPVDEF& P = PDPVDEF;
    const Integer printerPaper = SharedPrinter ? SharedPrinter->GetPaperSize() : 9;
    if (printerPaper == P.PaperSize) {
        ScaleRatioV = P.V_RATIO;
        ScaleRatioH = P.H_RATIO;
        return;
    }
    struct TRatio {
        Integer form, printer, v, h;
    };
    static constexpr TRatio kRatios[] = {
        {8, 9, 707, 707},    {8, 12, 843, 842},  {9, 11, 707, 705},  {9, 13, 865, 867},
        {12, 13, 726, 728},  {12, 9, 839, 840},  {13, 9, 1156, 1154}, {9, 12, 1192, 1190},
        {9, 8, 1414, 1414},  {12, 8, 1186, 1188},
    };
    for (const TRatio& r : kRatios) {
        if (r.form == P.PaperSize && r.printer == printerPaper) {
            ScaleRatioV = r.v;
            ScaleRatioH = r.h;
            return;
        }
    }
}
