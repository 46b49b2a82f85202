#pragma once
// Text drawing of the page renderer: the text records ("TEXT", "NTEXT", "UTEXT", "VTEXT"), field
// fills ("@"), boxed texts ("MEMO") and circled characters ("MARUMOJI", "MARUMOJI2"), and the
// library's font handling (option words, face resolution, character sets, installed faces).
#include <QFont>
#include <QString>
#include <QStringList>

class QPainter;
struct TPageContext;

// Font styles of an option word.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;

// Set or cleared by every FontStyleOfOption call: the word held a "C" (condensed drawing).
extern bool CondensedOption;

// Style of an option word ("B", "BI", "DU", ...); every "C" is taken out first and sets
// CondensedOption. Letters in another order than the table's give no style.
TFontStyles FontStyleOfOption(const QString& Option);

// Fills FaceLists (the renderer's module state: Shift-JIS, symbol, East European, OEM, all
// families) and installs the substitutes that map the face names of print records onto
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

// The drawing of one record, called by the renderer with the record's fields after its kind
// (double quotes already removed) and the page context.
void DrawTextRecord(const QString& Kind, const QStringList& Fields, TPageContext& Ctx);
void DrawFieldFill(const QStringList& Fields, TPageContext& Ctx);
void DrawMemoRecord(const QStringList& Fields, TPageContext& Ctx);
void DrawCircledText(const QString& Kind, const QStringList& Fields, TPageContext& Ctx);
