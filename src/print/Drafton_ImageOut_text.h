#pragma once
// Text drawing of the page renderer: the text records ("TEXT", "NTEXT", "UTEXT", "VTEXT"), field
// fills ("@"), boxed texts ("MEMO") and circled characters ("MARUMOJI", "MARUMOJI2"), and the
// library's font handling (option words, face resolution, character sets, installed faces).
#include <QFont>
#include <QPoint>
#include <QString>
#include <QStringList>

class QPainter;

// Font styles of an option word.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// Set or cleared by every FontStyleOfOption call: the word held a "C" (condensed drawing).
extern bool CondensedOption;

// Style of an option word ("B", "BI", "DU", ...); every "C" is taken out first and sets
// CondensedOption. Letters in another order than the table's give no style.
TFontStyles FontStyleOfOption(const QString& Option);

// Installed faces by character set, filled once at start-up.
struct TFaceLists {
    QStringList ShiftJis;   // 128
    QStringList Symbol;     // 2
    QStringList EastEurope; // 238
    QStringList Oem;        // 255
    QStringList All;        // every family
};
extern TFaceLists FaceLists;

// Fills FaceLists and installs the substitutes that map the face names of print records onto
// the installed Japanese fonts. Called by the library's start-up.
void CollectFaceNames();
// Empties FaceLists (library shutdown).
void ReleaseFaceNames();

// The face to use for a record's face name: empty -> "ＭＳ 明朝"; "OCR-B" -> "OCR-B", "OCRB" or
// "ＭＳ ゴシック", whichever is installed first; "JAN" -> "JAN" (selects the barcode face).
QString ResolveFaceName(const QString& Name);
// Character set of a face by the list it stands in: 128, 2, 238, 255 or 0.
int CharsetOfFace(const QString& Name);

// Alignment code of a record's alignment field: "CENTER"/"1" -> 1, "RIGHT"/"2"/"BOTTOM" -> 2,
// anything else 0.
int AlignmentCode(const QString& Align);
// Left edge of a text of Width pixels aligned at X (code 1 centre, 2 right); with Mode 1 and
// code 0, X is the centre of the first character (FirstWidth pixels wide).
int AlignLeftEdge(int Code, int X, int Width, int FirstWidth, int Mode);
// Left X in 0.1 mm of a text that is to be aligned at X (0.1 mm), measured with the canvas's
// font metrics at PixelsPerInch.
int AlignedTextLeft(QPainter* Canvas, int PixelsPerInch, int X, const QString& Text,
                    const QString& Face, int Size, const QString& Option, const QString& Align);

// Font height in pixels for a size in points: -MulDiv(Size, PixelsPerInch, 72). Negative, as a
// character height (without internal leading).
int FontHeightOfSize(int Size, int PixelsPerInch);
// A font of a resolved face, a height as FontHeightOfSize gives it, and a style.
QFont MakeCanvasFont(const QString& Face, int Height, TFontStyles Style);

// What the renderer hands to every text record of a page.
struct TTextContext {
    QPainter* Canvas = nullptr;
    bool IsPrinter = false;   // the printer's canvas (not the preview's paint box)
    QString Kind;             // pass kind: "FOM", "DAT" or "SUBFORM"
    int PixelsPerInch = 96;   // resolution of font heights
    double XScale = 1.0;      // device pixels per 0.1 mm
    double YScale = 1.0;
    int FormPage = 0;         // form page whose field table serves "@" fills
    int OffsetX = 0;          // device pixels added to every coordinate
    int OffsetY = 0;
    int OX = 0;               // device origin of the page
    int OY = 0;
    double ScaleRatioH = 0;   // per mille, 0 = none
    double ScaleRatioV = 0;
    bool ApplyRatio = true;   // false: the ratios do not apply to this pass
    int BottomLimit = 0;      // lowest Y (0.1 mm) of field rows
    QPoint* PenPos = nullptr; // the canvas's current position, shared with the renderer

    int RatioX(int a) const;
    int RatioY(int a) const;
};

// The drawing of one record, called by the renderer with the record's fields after its kind
// (double quotes already removed) and the page context.
void DrawTextRecord(const QString& Kind, const QStringList& Fields, TTextContext& Ctx);
void DrawFieldFill(const QStringList& Fields, TTextContext& Ctx);
void DrawMemoRecord(const QStringList& Fields, TTextContext& Ctx);
void DrawCircledText(const QString& Kind, const QStringList& Fields, TTextContext& Ctx);
