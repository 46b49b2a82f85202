#include "print/Drafton_ImageOut_text.h"

#include <QPainter>

bool CondensedOption = false;

TFontStyles FontStyleOfOption(const QString&) { return 0; }
void CollectFaceNames() {}
void ReleaseFaceNames() {}
QString ResolveFaceName(const QString& Name) { return Name; }
int CharsetOfFace(const QString&) { return 0; }
int AlignmentCode(const QString&) { return 0; }
int AlignLeftEdge(int, int X, int, int, int) { return X; }
int AlignedTextLeft(QPainter*, int, int X, const QString&, const QString&, int, const QString&,
                    const QString&)
{
    return X;
}
int FontHeightOfSize(int Size, int PixelsPerInch) { return -((Size * PixelsPerInch + 36) / 72); }
QFont MakeCanvasFont(const QString& Face, int, TFontStyles) { return QFont(Face); }
void DrawTextRecord(const QString&, const QStringList&, TPageContext&) {}
void DrawFieldFill(const QStringList&, TPageContext&) {}
void DrawMemoRecord(const QStringList&, TPageContext&) {}
void DrawCircledText(const QString&, const QStringList&, TPageContext&) {}
