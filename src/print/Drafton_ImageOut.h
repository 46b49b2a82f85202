#pragma once
// Page renderer of the print library: draws one page of a print data file, or of a form file
// (same record syntax), onto a canvas in two passes ("FOM" under "DAT"); the colour words, the
// page numbering and page counting that the print and preview loops use; the form-field tables
// that field fills are placed through; and the chart slots.
//
// Everything here is module state of one process, used by one print or preview at a time on
// the user-interface thread.
#include <QColor>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>

#include "core/uAccRecord.h"
#include "core/z5CodePage.h"

class QImage;
class QPainter;
class TVDBPrint;

// ---------------------------------------------------------------------------------------------
// An opened text file read line by line, as a text file is after Reset: print data and form
// files are read through it so that a page loop can reset, skip and read on.
class TPrintTextFile {
public:
    // Opens (and rewinds) the file bound by AssignTextAuto; False when it cannot be read.
    bool Open(const TTextFile& F);
    void Reset() { pos_ = 0; }
    void Close();
    bool IsOpen() const { return open_; }
    bool Eof() const { return !open_ || pos_ >= lines_.size(); }
    // The next line without its line end; an empty text at the end of the file.
    QString ReadLn();
    // The line the next ReadLn reads, to come back to with Seek.
    qsizetype Position() const { return pos_; }
    void Seek(qsizetype Position) { pos_ = std::clamp<qsizetype>(Position, 0, lines_.size()); }
    const QString& FileName() const { return fileName_; }

private:
    QStringList lines_;
    qsizetype pos_ = 0;
    bool open_ = false;
    QString fileName_;
};

// ---------------------------------------------------------------------------------------------
// Module state.
extern QString CurrentFormFile;
extern QString CurrentDataFile;
extern Integer LeftOffset;          // 0.1 mm: X of the page origin
extern Integer TopOffset;           // 0.1 mm: Y of the page origin
extern Integer EvenLeftMargin;      // 0.1 mm: extra X shift on even pages
extern Integer PrintPageNo;         // data page being drawn, from 1
extern Integer PreviewPageNo;
extern Integer TotalPages;
extern QStringList PageNumberList;  // number printed on each data page, "0" for none
extern Integer NumberedPages;
extern QString PendingPageMessage;
extern double ScaleRatioV;          // per mille; 1000 and 0 mean none
extern double ScaleRatioH;
extern unsigned char UnlistedPaper; // 2 when the paper table met an unlisted paper number
extern TVDBPrint* SharedPrinter;
extern std::array<QStringList, 5> FaceLists; // installed faces: Shift-JIS, symbol, East European, OEM, all

// Start-up and shutdown of the renderer's state: counters to 1, page-number list empty, face
// lists filled, the shared printer object created (TrueType option 2). False when any of it
// failed; the print and preview entry points then do nothing.
bool ImageOutStartup();
void ImageOutShutdown();

// ---------------------------------------------------------------------------------------------
// Rounding as the renderer means "nearest": halves go to the even integer.
Integer Nearest(double v);

// Device coordinates are held within this many pixels (11 km at 1200 dpi, beyond any sheet).
constexpr Integer kDeviceLimit = Integer(1) << 29;
// Coordinates and lengths of text records and form fields (0.1 mm) are held within a hundred
// metres, far beyond any paper: the device sums built from them stay within the integers at
// every resolution.
constexpr Integer kMaxRecordCoordinate = 1000000;
inline Integer HeldCoordinate(Integer v) { return std::clamp(v, -kMaxRecordCoordinate, kMaxRecordCoordinate); }

// Where a pass paints the AND fills and AND pictures of a canvas that cannot combine (PDF,
// printers): under the page's own records; alone, ahead of the form's pass (RenderAndUnderlay),
// so that they lie under the form too; or not at all, since they were painted so.
enum class TAndLayer { UnderPage, Alone, Done };

// Everything a record's drawing needs of the page being drawn. RenderPage builds it; the text
// routines receive it and update PenPos after a text.
struct TPageContext {
    QString Kind;              // "FOM", "DAT" or "SUBFORM"
    QPainter* Canvas = nullptr;
    bool IsPrinter = false;    // the canvas is the printer's own canvas
    Integer PixelsPerInch = 96;
    double XScale = 1.0;       // device pixels per 0.1 mm
    double YScale = 1.0;
    Integer Zoom = 10;         // tenths, 10 = 1:1
    bool EvenPage = false;
    Integer FormPage = 0;      // form page whose field table serves "@" fills
    Integer OffsetX = 0;       // device pixels added to every coordinate ("BP" changes them)
    Integer OffsetY = 0;
    Integer OX = 0;            // device origin of the page (PageToDevice)
    Integer OY = 0;
    Integer BottomLimit = 0;   // 0.1 mm: lowest Y of repeated field rows
    QPoint PenPos;             // current point: end of the last line or text
    QPen Pen;                  // pen of the graphics records ("LINEB" draws with it); texts keep
                               // their colour apart from it
    bool AndFirst = false;     // the canvas cannot combine by AND (PDF, printers): such fills and
                               // pictures are painted under everything by the first pass
    TAndLayer AndLayer = TAndLayer::UnderPage;
    Integer PaperSpan = 0;     // 0.1 mm: the paper's longer side; margins and offsets are held
                               // within it, since beyond it nothing shows

    // The scale ratios, applied once to a whole device sum; none when the ratio is 0 or on a
    // sub-form pass with the form not printed.
    Integer RatioX(Integer a) const;
    Integer RatioY(Integer a) const;
    Integer PxX(Integer v) const { return Nearest(v * XScale); }
    Integer PxY(Integer v) const { return Nearest(v * YScale); }
    // A device coordinate held within kDeviceLimit: record coordinates come from outside, and
    // sums and differences of held values stay within the integers.
    static Integer Held(qint64 v) { return Integer(std::clamp<qint64>(v, -kDeviceLimit, kDeviceLimit)); }
    Integer DeviceX(Integer x) const { return RatioX(Held(qint64(OffsetX) + OX + PxX(x))); }
    Integer DeviceY(Integer y) const { return RatioY(Held(qint64(OffsetY) + OY + PxY(y))); }
    // Device point of a record coordinate (0.1 mm).
    QPoint DevicePoint(Integer x, Integer y) const { return QPoint(DeviceX(x), DeviceY(y)); }
};

// Colour value ($BBGGRR, red in the low byte) as a Qt colour.
QColor ColorToQColor(TColor c);

// Device origin (pixels) of the page origin LeftOffset/TopOffset for a pass kind.
QPoint PageToDevice(const QString& Kind, bool IsPrinter, bool EvenPage, double XScale, double YScale);

// Draws one page of F (open, positioned at the page's first line) onto Canvas. True when the
// file ended without "E" (the last page), False when "E" closed the page. AndUnderlayDrawn: the
// page's AND fills and pictures were painted by RenderAndUnderlay and are not painted again.
bool RenderPage(const QString& Kind, TPrintTextFile& F, QPainter* Canvas, Integer PixelsPerInch,
                double XScale, double YScale, Integer Zoom, bool EvenPage, Integer FormPage,
                Integer OffsetX, Integer OffsetY, bool AndUnderlayDrawn = false);
// On a canvas that cannot combine by AND, paints the AND fills and AND pictures of the data page
// at F's position, leaving F where it was: called before the form's pass, they tint the form
// as the screen's AND does instead of hiding it. True when it painted the page's layer (the data
// page is then drawn with AndUnderlayDrawn); False on a canvas that combines.
bool RenderAndUnderlay(TPrintTextFile& F, QPainter* Canvas, Integer PixelsPerInch, double XScale,
                       double YScale, Integer Zoom, bool EvenPage);

// An "IMAGE" record (picture files).
void DrawImageRecord(TPageContext& C, const QString& Line, bool FirstPass);
// Decodes a picture file's bytes (extension "BMP" or "JPG") for a rectangle of Wanted device
// pixels: the decoder reduces the picture on the way (a JPEG by eighths, a bitmap to Wanted), so
// that its memory follows the drawing and not the header's claim; an empty Wanted keeps the full
// size. A picture whose bytes lack what its header claims is refused as damaged. A null image,
// with Error set, when it is refused.
QImage DecodePicture(const QByteArray& Bytes, const QString& Ext, QSize Wanted, bool BestQuality, QString& Error);
// What the preview keeps of the page it shows between its repaints: the page's decoded pictures
// and the complaints already logged for it. Key names the page as shown; a different key (an
// empty one too) lets go of what the last page kept. The printer's canvas is drawn without it.
void KeepPageMemo(const QString& Key);
// Writes Message to the error log, once a page while the memo keeps the page.
void WritePageErrorLog(const TPageContext& C, const QString& Message);
// True for a canvas that really combines pictures by AND (the raster engine of the screen and of
// images).
bool CanvasCombines(QPainter* Canvas);
// Stretches a bitmap into Target, combined with the page by AND when AndMode; failures are
// logged under Caption, never raised.
void StretchBitmapBits(QPainter* Canvas, const QRect& Target, const QString& Caption, bool AndMode,
                       const QImage& Bitmap);

// Page operations of the print and preview loops.
Integer CountPages(const QString& FileName, bool Numbering);
bool SkipToPage(TPrintTextFile& F, Integer Page, bool Wrap);
void ComputeTotalPages();
QString ReadOrientationList(const QString& FileName, Integer Default);
void UpdateScaleRatios();

// Colour words.
TColor ColourOfWord(const QString& Word, const QString& Kind);
TColor BackgroundOfWord(const QString& Word, const QString& Kind);
TColor ColourOfNumber(Integer n);
TColor ToGrayScale(TColor c);

// ---------------------------------------------------------------------------------------------
// Form file and field definitions.
struct TDataField {
    Integer Cnt = 0;           // fills drawn on the current page
    QString Name;              // upper-cased
    Integer X = 0;             // 0.1 mm, load offset included
    Integer Y = 0;
    QString FontName;
    Integer FontSize = 10;
    QString FontStyle;         // option word, upper-cased
    TColor Color = 0;
    TColor BrushColor = 0;
    Integer iAlign = 0;
    Integer X2 = 0;            // width; for slot 0 the row pitch
    Integer Lines = 0;         // 1: one fill a page
    Integer Center = 0;        // position mode
};

struct TTotalField {
    QString Name;
    Integer X = 0;
    Integer Y = 0;
    Currency Total;
    bool SubFlg = false;
};

constexpr int FormPageCount = 5;
constexpr int FieldSlotCount = 202;

extern std::array<std::array<TDataField, FieldSlotCount>, FormPageCount> DataFieldTable;
extern std::array<std::array<TTotalField, FieldSlotCount>, FormPageCount> TotalFieldTable;
extern Integer FormLastPage;
extern double FormVersion;

bool HensuuYomikomi(const QString& FormFile, Integer OffsetX, Integer OffsetY, double XScale,
                    double YScale);
Integer FindDataField(Integer FormPage, const QString& Name);
void ReadFormVersion(const QString& FileName);

// ---------------------------------------------------------------------------------------------
// Chart slots: a chart is anything that can paint itself into a rectangle. Nothing in this
// program fills the holder; a client that has charts installs one.
class TChartPanel {
public:
    virtual ~TChartPanel() = default;
    // Draws the chart scaled into Rect, in the canvas's own units.
    virtual void PrintPartialCanvas(QPainter& Canvas, const QRect& Rect) = 0;
    // Natural size of the chart, used when it is saved as a picture.
    virtual QSize ChartSize() const = 0;
};

class TChartHolder {
public:
    virtual ~TChartHolder() = default;
    virtual TChartPanel* Slot(int Index) const = 0; // 0..9, nullptr for an empty slot
};

extern TChartHolder* ChartHolder; // not owned

// Index outside 0..9 raises std::out_of_range.
void PrintChartPartial(QPainter* Canvas, QRect Rect, Integer Index);
// Writes the chart of slot 0 as a Qt picture (QPicture format, a replayable vector picture);
// the renderer's "IMAGE" records read ".WMF"/".EMF" files in that format.
void SaveChartMetafile(const QString& FileName);
