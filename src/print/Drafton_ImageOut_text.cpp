#include "print/Drafton_ImageOut_text.h"

#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"

#include <QColor>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QRegularExpression>
#include <QtEndian>

#include <cmath>
#include <cstdlib>
#include <utility>

bool CondensedOption = false;

namespace {

const QString kMincho = QStringLiteral("ＭＳ 明朝");
const QString kGothic = QStringLiteral("ＭＳ ゴシック");

// Windows' MulDiv: a * b / c rounded half away from zero.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    const long long p = static_cast<long long>(a) * b;
    const long long q = (std::llabs(p) * 2 + std::llabs(c)) / (std::llabs(c) * 2);
    return static_cast<int>((p < 0) != (c < 0) ? -q : q);
}

QString FieldText(const QStringList& Fields, int Index)
{
    return Index < Fields.size() ? Fields[Index] : QString();
}


// Record faces onto installed families. The print records name the desktop platform's Japanese
// faces; Debian ships Noto CJK and IPA fonts. The fixed-pitch faces go to the monospaced CJK
// families first, so that a half-width character is half a full-width one as the layouts assume.
struct FaceSubstitute {
    const char16_t* face;
    QStringList candidates;
};

const QList<FaceSubstitute>& FaceSubstitutes()
{
    static const QStringList mincho = {QStringLiteral("IPAMincho"), QStringLiteral("IPAexMincho"),
                                       QStringLiteral("Noto Serif CJK JP"),
                                       QStringLiteral("Noto Sans Mono CJK JP"),
                                       QStringLiteral("Noto Sans CJK JP")};
    static const QStringList pmincho = {QStringLiteral("IPAPMincho"), QStringLiteral("IPAexMincho"),
                                        QStringLiteral("Noto Serif CJK JP"),
                                        QStringLiteral("Noto Sans CJK JP")};
    static const QStringList gothic = {QStringLiteral("IPAGothic"), QStringLiteral("IPAexGothic"),
                                       QStringLiteral("Noto Sans Mono CJK JP"),
                                       QStringLiteral("Noto Sans CJK JP")};
    static const QStringList pgothic = {QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                                        QStringLiteral("Noto Sans CJK JP")};
    static const QList<FaceSubstitute> list = {
        {u"ＭＳ 明朝", mincho},     {u"@ＭＳ 明朝", mincho},     {u"MS Mincho", mincho},
        {u"ＭＳ Ｐ明朝", pmincho},  {u"@ＭＳ Ｐ明朝", pmincho},  {u"MS PMincho", pmincho},
        {u"ＭＳ ゴシック", gothic}, {u"@ＭＳ ゴシック", gothic}, {u"MS Gothic", gothic},
        {u"ＭＳ Ｐゴシック", pgothic}, {u"@ＭＳ Ｐゴシック", pgothic}, {u"MS PGothic", pgothic},
        {u"OCRB", gothic},
    };
    return list;
}

void AddFace(QStringList& List, const QString& Name)
{
    // Consecutive duplicates are dropped, as an enumeration by style reports a family per style.
    if (!List.isEmpty() && List.last().compare(Name, Qt::CaseInsensitive) == 0)
        return;
    List.append(Name);
}

// The state one text record works with: its font on the canvas and how the background is
// painted.
struct TextPen {
    QPainter* canvas = nullptr;
    QColor color;
    bool opaque = false;
    QColor background = QColor();
};

QFontMetrics Metrics(QPainter* Canvas)
{
    return QFontMetrics(Canvas->font(), Canvas->device());
}

int TextWidth(QPainter* Canvas, const QString& Text)
{
    return Metrics(Canvas).horizontalAdvance(Text);
}

// The cell of a text as the layouts mean it: the face's own design ascent and descent (its
// typographic values), so that the cell's top lies as far above the baseline whatever family
// stands in for a face. Line metrics will not do: some CJK families add a tall line gap to
// their ascent, which would set every text low in its cell.
struct TextCell {
    int ascent = 0;
    int height = 0;
};

TextCell CellOf(QPainter* Canvas)
{
    const QFont f = Canvas->font();
    const QFontMetrics fm = Metrics(Canvas);
    TextCell cell{fm.ascent(), fm.height()};
    if (f.pixelSize() <= 0)
        return cell;
    // Ascent and descent per em, by face and style (a face's family does not change once the
    // library has started).
    static QHash<QString, std::pair<double, double>> perEm;
    const QString key = f.family() + QLatin1Char('/') + QString::number(f.bold()) + QString::number(f.italic());
    auto it = perEm.find(key);
    if (it == perEm.end()) {
        std::pair<double, double> r{0, 0};
        const QRawFont raw = QRawFont::fromFont(f);
        const QByteArray os2 = raw.fontTable("OS/2");
        const qreal upm = raw.unitsPerEm();
        if (os2.size() >= 72 && upm > 0) {
            const auto* b = reinterpret_cast<const uchar*>(os2.constData());
            const qint16 ascender = qFromBigEndian<qint16>(b + 68);
            const qint16 descender = qFromBigEndian<qint16>(b + 70);
            if (ascender > 0 && descender <= 0)
                r = {ascender / upm, -descender / upm};
        }
        it = perEm.insert(key, r);
    }
    if (it->first > 0)
        cell = {Nearest(it->first * f.pixelSize()), Nearest((it->first + it->second) * f.pixelSize())};
    return cell;
}

int TextHeight(QPainter* Canvas)
{
    return CellOf(Canvas).height;
}

// Draws a text with its cell's top-left at (X, Y), as the desktop platform's text output does,
// and leaves the current point at its end on the same line.
void TextOut(TPageContext& Ctx, const TextPen& Pen, int X, int Y, const QString& Text)
{
    QPainter* c = Ctx.Canvas;
    const int w = Metrics(c).horizontalAdvance(Text);
    const TextCell cell = CellOf(c);
    if (Pen.opaque)
        c->fillRect(QRect(X, Y, w, cell.height), Pen.background);
    // The cell's background is painted above when wanted; the painter's own would paint the
    // last box's white behind every text.
    c->setBackgroundMode(Qt::TransparentMode);
    c->setPen(Pen.color);
    c->drawText(QPoint(X, Y + cell.ascent), Text);
    Ctx.PenPos = QPoint(X + w, Y);
}

// The canvas font's height as a character height in pixels (negative), whether the font was
// given in pixels or in points.
int CurrentFontHeight(QPainter* Canvas)
{
    const QFont f = Canvas->font();
    if (f.pixelSize() > 0)
        return -f.pixelSize();
    return -std::max(1, Nearest(f.pointSizeF() * Canvas->device()->logicalDpiY() / 72.0));
}

void SetFontHeight(QPainter* Canvas, int Height)
{
    QFont f = Canvas->font();
    f.setPixelSize(std::max(1, std::abs(Height)));
    Canvas->setFont(f);
}

// Ends a record: no style, black, opaque background (the next record sets its own).
void RestoreCanvas(QPainter* Canvas)
{
    QFont f = Canvas->font();
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    f.setStrikeOut(false);
    f.setStretch(QFont::Unstretched);
    Canvas->setFont(f);
    Canvas->setPen(Qt::black);
}

// The height of a text font: the vertical scale ratio enlarges or shrinks it with the page.
int TextFontHeight(int Size, int PixelsPerInch)
{
    if (ScaleRatioV == 1000 || ScaleRatioV == 0)
        return FontHeightOfSize(Size, PixelsPerInch);
    return -(Nearest(double(Size) * PixelsPerInch * ScaleRatioV * 0.001) / 72);
}

// The values a text record or a field fill is drawn with.
struct TextValues {
    QString kind;
    int x = 0;
    int y = 0;
    QString text;
    QString face;
    int size = 10;
    QString option;
    TColor colour = 0;
    TColor background = 1;
    int align = 0;
    int width = 0;
    int posMode = 0;
    int yOffset = 0; // pixels, fills only
};

// Pitch (0.1 mm a column) that spreads a text over Width so that its last character ends there;
// 0 for a single character or when the columns leave nothing to divide.
double EvenPitch(QPainter* Canvas, const QString& Text, double Width, double XScale,
                 bool LowSurrogateAsWide)
{
    if (Text.size() <= 1)
        return 0;
    const int u = DisplayWidth(Text);
    const QChar last = Text.back();
    int lw;
    int columns;
    if (last.isLowSurrogate()) {
        if (!LowSurrogateAsWide)
            return 0;
        lw = TextWidth(Canvas, QStringLiteral("Ｗ"));
        columns = u - 2;
    } else if (last.isHighSurrogate()) {
        if (LowSurrogateAsWide)
            return 0;
        lw = TextWidth(Canvas, QStringLiteral("Ｗ"));
        columns = u - 2;
    } else {
        lw = TextWidth(Canvas, QString(last));
        columns = IsHalfWidth(last) == 1 ? u - 1 : u - 2;
    }
    if (columns <= 0)
        return 0;
    return (Width - lw / XScale) / columns;
}

// Draws the pieces of a text one by one from x (0.1 mm), a half-width piece one pitch on, any
// other two; a surrogate pair goes as one piece.
void DrawPieces(TPageContext& Ctx, const TextPen& Pen, const QString& Text, double x, double q,
                int Ypx, int adj)
{
    for (qsizetype i = 0; i < Text.size(); ++i) {
        const QChar ch = Text[i];
        QString piece;
        if (ch.isHighSurrogate() && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
            piece = Text.mid(i, 2);
            ++i;
        } else if (ch.isLowSurrogate()) {
            continue;
        } else {
            piece = QString(ch);
        }
        TextOut(Ctx, Pen,
                Ctx.RatioX(Nearest(x * Ctx.XScale) + Ctx.OffsetX + Ctx.OX),
                Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY - adj), piece);
        const bool half = piece.size() == 1 && IsHalfWidth(piece[0]) == 1;
        x += half ? q : 2 * q;
    }
}

int CondensePercent(TPageContext& Ctx, const QString& Text, int Width)
{
    const double w = Ctx.RatioX(Width);
    const double q = EvenPitch(Ctx.Canvas, Text, w, Ctx.XScale, false);
    const int w1 = Text.isEmpty() ? 0 : TextWidth(Ctx.Canvas, Text.left(1));
    const int e = TextWidth(Ctx.Canvas, Text);
    const int room = Nearest(std::fabs(w * Ctx.XScale));
    if (q < w1 / Ctx.XScale && e > room && e > 0)
        return Nearest(std::fabs(w * Ctx.XScale) / e * 100);
    return 100;
}

// Condensed or spaced drawing of one text.
void DrawSpacedText(TPageContext& Ctx, const TextPen& Pen, const TextValues& V, int Left, int Ypx,
                    int adj)
{
    QPainter* c = Ctx.Canvas;
    const QFont saved = c->font();
    double x = V.x;
    if (V.align == 1)
        x -= Nearest(V.width / 2.0);
    else if (V.align == 2)
        x -= V.width;
    double q = EvenPitch(c, V.text, V.width, Ctx.XScale, true);
    int p = 100;
    QFont font = c->font();
    if (V.kind == QLatin1String("@")) {
        const int size = V.size - 1;
        if (size > 0)
            font.setPixelSize(std::abs(FontHeightOfSize(size, Ctx.PixelsPerInch)));
    } else {
        const int w1 = V.text.isEmpty() ? 0 : TextWidth(c, V.text.left(1));
        if (q < w1 / Ctx.XScale) {
            p = CondensePercent(Ctx, V.text, V.width);
            // A width of 0 is the face's own width, as for a logical font.
            if (p > 0 && p != 100) {
                font.setStretch(std::clamp(p, 1, 4000));
                font.setStyleStrategy(QFont::PreferAntialias);
            }
        }
    }
    c->setFont(font);
    if (p != 100)
        q = EvenPitch(c, V.text, V.width, Ctx.XScale, true);
    // A negative pitch would lay the characters backwards over each other: the text then goes
    // out whole.
    if (q > 0)
        DrawPieces(Ctx, Pen, V.text, x, q, Ypx, adj);
    else
        TextOut(Ctx, Pen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + Left,
                Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY), V.text);
    c->setFont(saved);
}

// Blanks under a "DU" text with the underlined font, 0.4 mm lower: the second underline.
void DrawBlankRun(TPageContext& Ctx, const TextPen& Pen, const QString& Text, int X, int Y)
{
    const int n = std::min(DisplayWidth(Text), 126);
    if (n <= 0)
        return;
    TextPen transparent = Pen;
    transparent.opaque = false;
    const QPoint pen = Ctx.PenPos;
    TextOut(Ctx, transparent, X, Y + Nearest(4 * Ctx.YScale), QString(n, QLatin1Char(' ')));
    Ctx.PenPos = pen;
}

void DrawVertical(TPageContext& Ctx, const TextPen& Pen, const TextValues& V, int Left, int Ypx,
                  int adj)
{
    QPainter* c = Ctx.Canvas;
    const int n = V.text.size();
    const int h = TextHeight(c);
    int q;
    if (n > 2)
        q = Nearest((V.width - h / Ctx.YScale) / (n - 1));
    else
        q = V.width - Nearest(h / Ctx.YScale);
    if (q <= 0) {
        TextOut(Ctx, Pen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + Left,
                Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY), V.text);
        return;
    }
    int Y = V.y;
    const int x = Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + Left;
    for (const QChar ch : V.text) {
        const int y = Ctx.RatioY(Ctx.OffsetY + Nearest(Y * Ctx.YScale) - adj + Ctx.OY);
        if (ch == QChar(0x30FC)) {
            // The long-vowel sign stands upright in vertical writing: a bar of the vertical face,
            // one point smaller, turned a quarter round about its cell.
            const QFont saved = c->font();
            QFont f = MakeCanvasFont(ResolveFaceName(QLatin1Char('@') + V.face),
                                     TextFontHeight(V.size - 1, Ctx.PixelsPerInch), 0);
            f.setBold(saved.bold());
            c->setFont(f);
            const int w = Metrics(c).horizontalAdvance(QStringLiteral("一"));
            const TextCell cell = CellOf(c);
            c->save();
            c->translate(x + w / 2.0, y + cell.height / 2.0);
            c->rotate(90);
            c->setPen(Pen.color);
            c->drawText(QPointF(-w / 2.0, -cell.height / 2.0 + cell.ascent), QStringLiteral("一"));
            c->restore();
            c->setFont(saved);
            Ctx.PenPos = QPoint(x + w, y);
        } else {
            TextOut(Ctx, Pen, x, y, QString(ch));
        }
        Y += q;
    }
}

void DrawTextValues(TextValues V, TPageContext& Ctx)
{
    QPainter* c = Ctx.Canvas;
    if (!c)
        return;
    const TFontStyles style = FontStyleOfOption(V.option);
    const bool condensed = CondensedOption;
    const QString word = QString(V.option).remove(QLatin1Char('C'));
    const QString face = ResolveFaceName(V.face);
    int height = CurrentFontHeight(c);
    if (V.size > 0)
        height = TextFontHeight(V.size, Ctx.PixelsPerInch);
    c->setFont(MakeCanvasFont(face, height, style));
    TextPen pen;
    pen.canvas = c;
    pen.color = ColorToQColor(V.colour);
    const int adj = V.posMode == 1 ? Nearest(std::abs(height) * 0.5 - 0.55) : 0;
    if (V.background >= 16) {
        pen.opaque = true;
        pen.background = ColorToQColor(V.background);
    }
    const bool firstMode = V.posMode == 1 && !V.text.isEmpty();
    const int w1 = firstMode ? TextWidth(c, V.text.left(1)) : 0;
    int left = AlignLeftEdge(V.align, Ctx.RatioX(Nearest(V.x * Ctx.XScale)), TextWidth(c, V.text),
                             w1, firstMode ? 1 : 0);
    int Ypx = Nearest(V.y * Ctx.YScale);

    if (!V.text.isEmpty()) {
        const bool fill = V.kind == QLatin1String("@");
        if (V.kind == QLatin1String("VTEXT")) {
            DrawVertical(Ctx, pen, V, left, Ypx, adj);
        } else if (V.kind == QLatin1String("UTEXT") || (fill && V.width > 0)) {
            if (condensed) {
                DrawSpacedText(Ctx, pen, V, left, Ypx, adj);
            } else {
                const double q = EvenPitch(c, V.text, V.width, Ctx.XScale, false);
                if (fill && q < TextWidth(c, V.text.left(1)) / Ctx.XScale) {
                    const int size = V.size - 1;
                    if (size > 0)
                        SetFontHeight(c, FontHeightOfSize(size, Ctx.PixelsPerInch));
                }
                if (q > 0)
                    DrawPieces(Ctx, pen, V.text, V.x, q, Ypx, adj);
                else
                    TextOut(Ctx, pen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + left,
                            Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY), V.text);
            }
        } else {
            if (word == QLatin1String("DU"))
                DrawBlankRun(Ctx, pen, V.text, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + left,
                             Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY - adj));
            const bool spaced = condensed && CondensePercent(Ctx, V.text, V.width) != 100;
            if (spaced) {
                DrawSpacedText(Ctx, pen, V, left, Ypx, adj);
            } else if (!condensed && V.text.contains(QLatin1Char('\t'))) {
                if (fill && V.yOffset < 0)
                    Ypx -= std::abs(V.yOffset);
                const int lh = TextHeight(c);
                const QStringList lines = V.text.split(QLatin1Char('\t'));
                for (int k = 0; k < lines.size(); ++k) {
                    if (lines[k].isEmpty())
                        continue;
                    TextOut(Ctx, pen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + left,
                            Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY - adj + lh * k), lines[k]);
                }
            } else {
                // X 0 and Y 0 continue the line of the text before.
                if (V.x == 0)
                    left = Ctx.PenPos.x() - Ctx.RatioX(Ctx.OffsetX + Ctx.OX);
                if (V.y == 0)
                    Ypx = Ctx.PenPos.y() - (Ctx.OffsetY + Ctx.OY - adj);
                TextOut(Ctx, pen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX) + left,
                        Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY - adj), V.text);
            }
        }
    }
    RestoreCanvas(c);
}

} // namespace

TFontStyles FontStyleOfOption(const QString& Option)
{
    QString word = Option;
    CondensedOption = word.contains(QLatin1Char('C'));
    if (CondensedOption)
        word.remove(QLatin1Char('C'));
    static const QHash<QString, TFontStyles> table = {
        {QStringLiteral("B"), fsBold},
        {QStringLiteral("I"), fsItalic},
        {QStringLiteral("U"), fsUnderline},
        {QStringLiteral("S"), fsStrikeOut},
        {QStringLiteral("DU"), fsUnderline},
        {QStringLiteral("BIU"), fsBold | fsItalic | fsUnderline},
        {QStringLiteral("BI"), fsBold | fsItalic},
        {QStringLiteral("BU"), fsBold | fsUnderline},
        {QStringLiteral("BS"), fsBold | fsStrikeOut},
        {QStringLiteral("IU"), fsItalic | fsUnderline},
        {QStringLiteral("IS"), fsItalic | fsStrikeOut},
        {QStringLiteral("BIS"), fsBold | fsItalic | fsStrikeOut},
    };
    return table.value(word, 0);
}

void CollectFaceNames()
{
    for (const FaceSubstitute& s : FaceSubstitutes()) {
        QStringList installed;
        for (const QString& family : s.candidates)
            if (QFontDatabase::hasFamily(family))
                installed.append(family);
        if (!installed.isEmpty())
            QFont::insertSubstitutions(QString::fromUtf16(s.face), installed);
    }
    for (QStringList& list : FaceLists)
        list.clear();
    const QStringList all = QFontDatabase::families();
    for (const QString& f : QFontDatabase::families(QFontDatabase::Japanese))
        AddFace(FaceLists[0], f);
    for (const QString& f : QFontDatabase::families(QFontDatabase::Symbol))
        AddFace(FaceLists[1], f);
    for (const QString& f : QFontDatabase::families(QFontDatabase::Latin))
        AddFace(FaceLists[2], f);
    // The OEM set is a console code page that no font here carries: its list stays empty.
    for (const QString& f : all)
        AddFace(FaceLists[4], f);
    // The record faces that map onto an installed family count as installed Japanese faces.
    for (const FaceSubstitute& s : FaceSubstitutes()) {
        const QString face = QString::fromUtf16(s.face);
        if (face == QLatin1String("OCRB") || QFont::substitutes(face).isEmpty())
            continue;
        if (!FaceLists[0].contains(face))
            FaceLists[0].append(face);
        if (!FaceLists[4].contains(face))
            FaceLists[4].append(face);
    }
}

void ReleaseFaceNames()
{
    for (QStringList& list : FaceLists)
        list.clear();
}

QString ResolveFaceName(const QString& Name)
{
    if (Name.isEmpty())
        return kMincho;
    if (Name == QLatin1String("OCR-B")) {
        if (FaceLists[4].contains(QStringLiteral("OCR-B")))
            return Name;
        if (FaceLists[4].contains(QStringLiteral("OCRB")))
            return QStringLiteral("OCRB");
        return kGothic;
    }
    // "JAN" is the barcode face; the canvas it is drawn on needs nothing more here.
    return Name;
}

int CharsetOfFace(const QString& Name)
{
    if (FaceLists[0].contains(Name))
        return 128;
    if (FaceLists[1].contains(Name))
        return 2;
    if (FaceLists[2].contains(Name))
        return 238;
    if (FaceLists[3].contains(Name))
        return 255;
    return 0;
}

int AlignmentCode(const QString& Align)
{
    if (Align == QLatin1String("CENTER") || Align == QLatin1String("1"))
        return 1;
    if (Align == QLatin1String("RIGHT") || Align == QLatin1String("2") ||
        Align == QLatin1String("BOTTOM"))
        return 2;
    return 0;
}

int AlignLeftEdge(int Code, int X, int Width, int FirstWidth, int Mode)
{
    if (Code == 1)
        return X - Nearest(Width / 2.0);
    if (Code == 2)
        return X - Width;
    if (Mode == 1)
        return X - Nearest(FirstWidth / 2.0);
    return X;
}

int AlignedTextLeft(QPainter* Canvas, int PixelsPerInch, int X, const QString& Text,
                    const QString& Face, int Size, const QString& Option, const QString& Align)
{
    const TFontStyles style = FontStyleOfOption(Option);
    const QFont font =
        MakeCanvasFont(ResolveFaceName(Face), FontHeightOfSize(Size, PixelsPerInch), style);
    Canvas->setFont(font);
    const int width = TextWidth(Canvas, Text);
    const double k = PixelsPerInch / 254.0;
    const int left = AlignLeftEdge(AlignmentCode(Align), Nearest(X * k), width, 0, 0);
    return Nearest(left / k);
}

int FontHeightOfSize(int Size, int PixelsPerInch)
{
    return -MulDiv(Size, PixelsPerInch, 72);
}

QFont MakeCanvasFont(const QString& Face, int Height, TFontStyles Style)
{
    QFont f(Face);
    f.setPixelSize(std::max(1, std::abs(Height)));
    f.setBold(Style & fsBold);
    f.setItalic(Style & fsItalic);
    f.setUnderline(Style & fsUnderline);
    f.setStrikeOut(Style & fsStrikeOut);
    // Widths must add up character by character, as the layouts of the records count them.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

void DrawTextRecord(const QString& Kind, const QStringList& Fields, TPageContext& Ctx)
{
    TextValues v;
    v.kind = Kind;
    v.x = HeldCoordinate(FieldInt(Fields, 0));
    v.y = HeldCoordinate(FieldInt(Fields, 1));
    v.text = FieldText(Fields, 2);
    v.face = FieldText(Fields, 3);
    v.size = FieldInt(Fields, 4, 10);
    v.option = FieldText(Fields, 5).toUpper();
    v.colour = ColourOfWord(FieldText(Fields, 6), Ctx.Kind);
    v.background = BackgroundOfWord(FieldText(Fields, 7), QString());
    v.align = AlignmentCode(FieldText(Fields, 8));
    v.width = HeldCoordinate(FieldInt(Fields, 9));
    v.posMode = FieldInt(Fields, 10);
    // The character set of the face as written has no effect on a Qt font.
    DrawTextValues(v, Ctx);
}

void DrawFieldFill(const QStringList& Fields, TPageContext& Ctx)
{
    if (Ctx.FormPage < 0 || Ctx.FormPage >= FormPageCount)
        return;
    int s = FindDataField(Ctx.FormPage, FieldText(Fields, 0).toUpper());
    if (s < 1 || s > 200)
        s = 0;
    TDataField& slot = DataFieldTable[Ctx.FormPage][s];
    TextValues v;
    v.kind = QStringLiteral("@");
    v.text = FieldText(Fields, 1);
    const int size = FieldInt(Fields, 2);
    v.size = size != 0 ? size : slot.FontSize;
    const QString option = FieldText(Fields, 3);
    v.option = option.isEmpty() ? slot.FontStyle : option;
    v.yOffset = Nearest(HeldCoordinate(FieldInt(Fields, 4)) * Ctx.YScale);
    v.x = slot.X;
    v.y = slot.Y;
    v.face = slot.FontName;
    v.colour = slot.Color;
    v.background = slot.BrushColor;
    v.align = slot.iAlign;
    v.width = slot.X2;
    v.posMode = slot.Center;
    // A one-line field takes only its first fill of the page.
    if (s == 0 || slot.Name.isEmpty() || (slot.Lines == 1 && slot.Cnt > 0))
        v.text.clear();
    if (s == 0)
        return; // an unknown field draws nothing
    const int pitch = DataFieldTable[Ctx.FormPage][0].X2;
    if (pitch > 0) {
        v.y = HeldCoordinate(TPageContext::Held(v.y + qint64(slot.Cnt) * pitch));
        if (Ctx.BottomLimit > 0)
            v.y = std::min(v.y, Ctx.BottomLimit);
        ++slot.Cnt;
    }
    DrawTextValues(v, Ctx);
}

void DrawMemoRecord(const QStringList& Fields, TPageContext& Ctx)
{
    QPainter* c = Ctx.Canvas;
    if (!c)
        return;
    const int x1 = Nearest(HeldCoordinate(FieldInt(Fields, 0)) * Ctx.XScale);
    const int y1 = Nearest(HeldCoordinate(FieldInt(Fields, 1)) * Ctx.YScale);
    const int x2 = Nearest(HeldCoordinate(FieldInt(Fields, 2)) * Ctx.XScale);
    const int y2 = Nearest(HeldCoordinate(FieldInt(Fields, 3)) * Ctx.YScale);
    const QString text = FieldText(Fields, 4);
    const int frame = FieldInt(Fields, 5);
    const QString face = ResolveFaceName(FieldText(Fields, 6));
    const int size = FieldInt(Fields, 7);
    const TFontStyles style = FontStyleOfOption(FieldText(Fields, 8).toUpper());
    const QColor colour = ColorToQColor(ColourOfWord(FieldText(Fields, 9), Ctx.Kind));
    // A size of 0 keeps the canvas's height, as a logical font of height 0 takes the default.
    const int height = size > 0 ? FontHeightOfSize(size, Ctx.PixelsPerInch) : CurrentFontHeight(c);
    c->setFont(MakeCanvasFont(face, height, style));

    if (frame >= 0) {
        QPen pen(colour);
        pen.setWidth(Nearest(frame * Ctx.XScale));
        pen.setJoinStyle(Qt::MiterJoin);
        c->setPen(pen);
        c->setBrush(Qt::white);
        const QPoint a(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + x1 - 5),
                       Ctx.RatioY(Ctx.OffsetY + Ctx.OY + y1 - 5));
        const QPoint b(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + x2 + 5),
                       Ctx.RatioY(Ctx.OffsetY + Ctx.OY + y2 + 5));
        c->drawRect(QRect(a, b).adjusted(0, 0, -1, -1));
        c->setBrush(Qt::NoBrush);
    }

    // Greedy wrap of each line into the box's width. TAB is the line break of a record's text.
    const QFontMetrics fm = Metrics(c);
    QStringList out;
    const QStringList lines = QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
                                  .split(QRegularExpression(QStringLiteral("[\r\n\t]")));
    for (const QString& line : lines) {
        QString current;
        for (const QChar ch : line) {
            if (!current.isEmpty() && fm.horizontalAdvance(current + ch) > x2 - x1) {
                out.append(current);
                current.clear();
            }
            current += ch;
        }
        out.append(current);
    }
    const int lh = TextHeight(c);
    TextPen pen;
    pen.canvas = c;
    pen.color = colour;
    for (int i = 0; i < out.size(); ++i) {
        if (!(y1 + lh * i < y2 - lh))
            break;
        if (out[i].isEmpty())
            continue;
        TextOut(Ctx, pen, Ctx.RatioX(Ctx.OffsetX + x1 + Ctx.OX),
                Ctx.RatioY(Ctx.OffsetY + y1 + lh * i + Ctx.OY), out[i]);
    }
}

void DrawCircledText(const QString& Kind, const QStringList& Fields, TPageContext& Ctx)
{
    QPainter* c = Ctx.Canvas;
    if (!c)
        return;
    const int X = HeldCoordinate(FieldInt(Fields, 0));
    const int Ypx = Nearest(HeldCoordinate(FieldInt(Fields, 1)) * Ctx.YScale);
    const int r = Nearest(HeldCoordinate(FieldInt(Fields, 2)) * 0.5 * Ctx.YScale);
    const QString text = FieldText(Fields, 3);
    const QString face = ResolveFaceName(FieldText(Fields, 4));
    const int size = FieldInt(Fields, 5, 10);
    const QString option = FieldText(Fields, 6).toUpper();
    const QColor colour = ColorToQColor(ColourOfWord(FieldText(Fields, 7), Ctx.Kind));
    const TFontStyles style = FontStyleOfOption(option);
    const int height = FontHeightOfSize(size, Ctx.PixelsPerInch);
    c->setFont(MakeCanvasFont(face, height, style));
    QPen pen(colour);
    pen.setWidth(option == QLatin1String("B") ? Nearest(2 * Ctx.XScale) : Nearest(Ctx.XScale));
    if (text.isEmpty()) {
        RestoreCanvas(c);
        return;
    }
    TextPen textPen;
    textPen.canvas = c;
    textPen.color = colour;
    int left;
    int top;
    QRect circle;
    if (Kind == QLatin1String("MARUMOJI")) {
        const int h = Nearest(std::abs(height) * 0.5);
        const int cx = Nearest(X * Ctx.XScale);
        left = AlignLeftEdge(1, cx, TextWidth(c, text), 0, 0);
        TextOut(Ctx, textPen, Ctx.RatioX(Ctx.OffsetX + left + Ctx.OX),
                Ctx.RatioY(Ctx.OffsetY + Ypx + Ctx.OY - h), text);
        circle = QRect(QPoint(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + cx - r),
                              Ctx.RatioY(Ctx.OffsetY + Ctx.OY + Ypx - r)),
                       QPoint(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + cx + r),
                              Ctx.RatioY(Ctx.OffsetY + Ctx.OY + Ypx + r)));
    } else {
        const int h = Nearest(std::abs(height) * 0.05);
        left = X == 0 ? Ctx.PenPos.x() - Ctx.RatioX(Ctx.OffsetX + Ctx.OX) : Nearest(X * Ctx.XScale);
        top = Ypx;
        TextOut(Ctx, textPen, Ctx.RatioX(Ctx.OffsetX + Ctx.OX + left),
                Ctx.RatioY(Ctx.OffsetY + Ctx.OY + top), text);
        circle = QRect(QPoint(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + left - h),
                              Ctx.RatioY(Ctx.OffsetY + Ctx.OY + top - h)),
                       QPoint(Ctx.RatioX(Ctx.OffsetX + Ctx.OX + left - h + 2 * r),
                              Ctx.RatioY(Ctx.OffsetY + Ctx.OY + top - h + 2 * r)));
    }
    const QPoint penPos = Ctx.PenPos;
    c->setPen(pen);
    c->setBrush(Qt::NoBrush);
    c->drawEllipse(circle.adjusted(0, 0, -1, -1));
    Ctx.PenPos = penPos;
    RestoreCanvas(c);
}
