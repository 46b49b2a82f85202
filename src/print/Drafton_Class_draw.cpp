// The drawing calls of the print-job component: each appends its record(s) to the print data
// file; nothing is drawn here.
#include <QDir>
#include <QFileInfo>

#include <cmath>

#include "core/z5StringList2.h"
#include "platform/codec/codec.h"
#include "print/Drafton_Class.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"

namespace {

const QString kBlack = QStringLiteral("黒");
const QString kWhite = QStringLiteral("白");
const QString kOff = QStringLiteral("OFF");
const QString kLeft = QStringLiteral("LEFT");
const QString kOcrOrange = QStringLiteral("OCRORANGE");

QString num(Integer v) { return QString::number(v); }


// Pieces of at most CL display columns, as the field fills cut multi-line texts.
QStringList widthPieces(const QString& AText, Integer CL) {
    // A CL below 1 returns the lines uncut, empty ones included. With a positive CL the last test
    // drops empty lines, so a blank line in the text leaves no piece and takes up no row.
    const QStringList lines = StringListLines(AText);
    if (CL < 1) return lines;
    QStringList pieces;
    for (QString line : lines) {
        // LeftWidthCut returns at least 1 for a non-empty line, so the remainder shrinks on each
        // turn and the loop ends. With CL 4, "abcdefghij" gives "abcd" and "efgh" here, and the
        // remaining "ij" is added after the loop.
        while (DisplayWidth(line) > CL) {
            const Integer n = LeftWidthCut(line, CL);
            pieces << line.left(n);
            line.remove(0, n);
        }
        if (!line.isEmpty()) pieces << line;
    }
    return pieces;
}

// The tab is the line separator inside a text record. The lower bound of 0 matters because mid()
// takes a count of -1 as "to the end": without it a negative ACount could return the whole text
// instead of nothing. A count above the number of pieces takes what there is.
QString joinFirst(const QStringList& APieces, Integer ACount) {
    return APieces.mid(0, qMax<Integer>(ACount, 0)).join(QLatin1Char('\t'));
}

} // namespace

// ---- Text operations ----

void TDrafton::Text(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
                    const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                    Integer CharPos, Integer Len) {
    // Escaping comes before the fitting, so Len counts the columns of the text as it is written to
    // the record. Len 0 leaves the text at its own length, and so does the alignment "CENTER",
    // whatever Len is.
    QString text = EscapeRecordText(stDat);
    // The fitting tests the alignment as the client passed it; the record carries it upper-cased.
    if (Len != 0 && Align != QLatin1String("CENTER"))
        text = Align == QLatin1String("RIGHT") ? FitRight(text, Len) : FitLeft(text, Len);
    // The last two fields are the width and the character position. The width is 0 because fitting
    // has already been done on the text itself; Text2 uses the same record and fills that slot
    // instead.
    writeRecord(QStringLiteral("TEXT"), {num(X), num(Y), text, FontName, num(FontSize), FontOption, Color,
                                         RecordBackground(BkClear), Align.toUpper(), num(0), num(CharPos)});
}

void TDrafton::NText(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
                     const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                     Integer Len) {
    // Position 0 and position 1 are the sole difference between this method and CText. Both pass
    // through Text, so a change to the record's layout there reaches them as well.
    Text(X, Y, stDat, FontName, FontSize, FontOption, Color, BkClear, Align, 0, Len);
}

void TDrafton::CText(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
                     const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                     Integer Len) {
    Text(X, Y, stDat, FontName, FontSize, FontOption, Color, BkClear, Align, 1, Len);
}

void TDrafton::Text2(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
                     const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
                     Integer Width, bool IsKintou, bool IsChotai) {
    // The "C" is added before the branch, so it reaches both the UTEXT and the TEXT record.
    const QString option = IsChotai ? FontOption + QLatin1Char('C') : FontOption;
    // Even spacing needs a width to spread over, so Width 0 falls through to the plain TEXT
    // record. On the UText path Align is dropped, since that record is written as LEFT, and "ON"
    // makes UText take the blanks out of the text.
    if (IsKintou && Width != 0) {
        UText(X, Y, Width, stDat, FontName, FontSize, option, Color, BkClear, QStringLiteral("ON"));
        return;
    }
    writeRecord(QStringLiteral("TEXT"), {num(X), num(Y), EscapeRecordText(stDat), FontName, num(FontSize), option,
                                         Color, RecordBackground(BkClear), Align.toUpper(), num(Width), num(0)});
}

void TDrafton::MText(Integer X, Integer Y, Integer CL, Integer RL, Integer Yh, const QString& stDat,
                     const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                     const QString& BkClear, const QString& Align) {
    // Lines are cut by count of UTF-16 units, not by display columns as in widthPieces: CL 4 gives
    // four characters a piece whether they are half or full width. An empty line adds no piece,
    // because the inner loop does not run for it.
    QStringList pieces;
    for (const QString& line : StringListLines(stDat)) {
        // A width below one cannot cut: the line stays one piece.
        const qsizetype step = CL < 1 ? qMax<qsizetype>(line.size(), 1) : CL;
        for (qsizetype i = 0; i < line.size(); i += step) pieces << line.mid(i, step);
    }
    // RL caps the number of pieces, and a negative RL counts as 0. With no pieces no record is
    // written, yet the line counters below are still set.
    const Integer count = Integer(qMin<qsizetype>(qMax<Integer>(RL, 0), pieces.size()));
    // A single piece stays at Y with the caller's alignment. Several pieces become one tab-joined
    // record, moved up by the size of Yh and set LEFT: Y 100 with Yh 15 or -15 is written at 85.
    // The pieces are already cut, so Text gets Len 0 and does no fitting.
    if (count == 1)
        Text(X, Y, pieces.first(), FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), FPosCenter, 0);
    else if (count > 1)
        Text(X, Y - std::abs(Yh), joinFirst(pieces, count), FontName, FontSize, FontOption, Color, BkClear, kLeft,
             FPosCenter, 0);
    // FLineCount describes the latest multi-line call, while FLineMaxCount is raised here but not
    // lowered, so it keeps the largest count seen across calls.
    FLineCount = count;
    if (count > FLineMaxCount) FLineMaxCount = count;
}

void TDrafton::MText2(Integer X, Integer Y, Integer CL, Integer RL, Integer Yh, const QString& stDat,
                      const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                      const QString& BkClear, const QString& Align, Integer RowHeight, Integer Width,
                      bool IsChotai) {
    // Without IsChotai the call is an ordinary MText, and RowHeight and Width have no effect.
    // MText sets the line counters itself, hence the early return.
    if (!IsChotai) {
        MText(X, Y, CL, RL, Yh, stDat, FontName, FontSize, FontOption, Color, BkClear, Align);
        return;
    }
    // On this path CL is not applied: lines are kept whole and Width is handed on in the record.
    // Empty lines stay in the list too, so they count toward RL and take up a row.
    const QStringList lines = StringListLines(stDat);
    const Integer count = Integer(qMin<qsizetype>(qMax<Integer>(RL, 0), lines.size()));
    if (count == 1) {
        Text2(X, Y, lines.first(), FontName, FontSize, FontOption, Color, BkClear, Align.toUpper(), Width, false,
              true);
    } else {
        // Each line becomes its own TEXT record, because the row distance is set here by
        // RowHeight. With Y 100, Yh 10 and RowHeight 20, three lines go to 90, 110 and 130. A
        // count of 0 also comes this way and writes nothing.
        Integer y = Y - Yh;
        for (Integer i = 0; i < count; ++i, y += RowHeight)
            Text2(X, y, lines.at(i), FontName, FontSize, FontOption, Color, BkClear, kLeft, Width, false, true);
    }
    FLineCount = count;
    if (count > FLineMaxCount) FLineMaxCount = count;
}

void TDrafton::UText(Integer X1, Integer Y1, Integer W, const QString& stDat, const QString& FontName,
                     Integer FontSize, const QString& FontOption, const QString& Color, const QString& BkClear,
                     const QString& KTRIM) {
    QString text = stDat;
    // Any KTRIM other than exactly "OFF" removes both the ASCII space and the full-width space
    // (U+3000), inside the text as well as at its ends. This happens before escaping, so it works
    // on the client's own characters.
    if (KTRIM != kOff) text.remove(QLatin1Char(' ')).remove(QChar(0x3000));
    writeRecord(QStringLiteral("UTEXT"), {num(X1), num(Y1), EscapeRecordText(text), FontName, num(FontSize), FontOption,
                                          Color, RecordBackground(BkClear), kLeft, num(W), num(FPosCenter)});
}

void TDrafton::VText(Integer X1, Integer Y1, Integer H, const QString& stDat, const QString& FontName,
                     Integer FontSize, const QString& FontOption, const QString& Color, const QString& BkClear) {
    // Where the horizontal records carry an alignment, this one has a fixed 0, followed by the
    // height in the slot that holds the width in UTEXT.
    writeRecord(QStringLiteral("VTEXT"), {num(X1), num(Y1), EscapeRecordText(stDat), FontName, num(FontSize),
                                          FontOption, Color, RecordBackground(BkClear), num(0), num(H),
                                          num(FPosCenter)});
}

void TDrafton::Memo(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& stDat, Integer PenWidth,
                    const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                    const QString& BkClear) {
    writeRecord(QStringLiteral("MEMO"), {num(X1), num(Y1), num(X2), num(Y2), EscapeRecordText(stDat), num(PenWidth),
                                         FontName, num(FontSize), FontOption, Color, RecordBackground(BkClear)});
}

void TDrafton::MARUMOJI(Integer X, Integer Y, Integer R, const QString& stDat, const QString& FontName,
                        Integer FontSize, const QString& FontOption, const QString& Color) {
    writeRecord(QStringLiteral("MARUMOJI"),
                {num(X), num(Y), num(R), EscapeRecordText(stDat), FontName, num(FontSize), FontOption, Color});
}

void TDrafton::MARUMOJI2(Integer X, Integer Y, Integer R, const QString& stDat, const QString& FontName,
                         Integer FontSize, const QString& FontOption, const QString& Color) {
    writeRecord(QStringLiteral("MARUMOJI2"),
                {num(X), num(Y), num(R), EscapeRecordText(stDat), FontName, num(FontSize), FontOption, Color});
}

void TDrafton::PgLabel(Integer X1, Integer Y1, Integer W, const QString& stDat, const QString& Align,
                       const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                       const QString& BkClear) {
    // The kind depends on whether there is a text: an empty stDat writes "*", any other "&". The
    // fields and their order are the same for both, with the empty text kept in its place.
    writeRecord(stDat.isEmpty() ? QStringLiteral("*") : QStringLiteral("&"),
                {num(X1), num(Y1), stDat, FontName, num(FontSize), FontOption, Color, RecordBackground(BkClear),
                 Align.toUpper(), num(W), num(FPosCenter)});
}

void TDrafton::OCRTEXT(double EX, double EY, double Pitch, Integer CMAX, Integer PRE, const QString& stDat,
                       const QString& FONTNAME, Integer FONTSIZE) {
    QString font = FONTNAME;
    // An empty name and the two generic spellings stand for the font configured in FOcrFontName;
    // other names are used as given. The comparison is case-sensitive.
    if (font.isEmpty() || font == QLatin1String("OCR-B") || font == QLatin1String("OCRB")) font = FOcrFontName;
    const Integer len = Integer(stDat.size());
    // CMAX 0 means the text's own length, which switches off the narrow spacing below because len
    // can then not exceed cmax.
    const Integer cmax = CMAX == 0 ? len : CMAX;
    // Right to left: the last digit sits at EX, the ones before it step to the left.
    for (Integer i = 1; i <= len; ++i) {
        // The rightmost PRE characters are not written, but EX still moves past them, so the
        // others keep their places. With "123", PRE 1, EX 100 and Pitch 10, "2" goes to 90 and "1"
        // to 80, and 100 stays empty. EX remains a double and is rounded per character, so
        // rounding errors do not add up.
        if (i > PRE)
            CText(Nearest(EX), Nearest(EY), stDat.at(len - i), font, FONTSIZE, QString(), kBlack, kOff, kLeft, 0);
        // When the text is longer than cmax, the steps beyond the first cmax characters shrink to
        // half a pitch. Five characters with CMAX 3, EX 100 and Pitch 10 are placed at 100, 90,
        // 80, 70 and 65.
        EX -= len > cmax && i > cmax ? Pitch / 2 : Pitch;
    }
}

// ---- Lines, shapes, pictures ----

void TDrafton::Line(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle,
                    const QString& Color, bool Expand) {
    // Both kinds carry the same fields, so Expand changes nothing but the record's name.
    writeRecord(Expand ? QStringLiteral("ELINE") : QStringLiteral("LINE"),
                {num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle), Color});
}

void TDrafton::SetBP(Integer X1, Integer Y1, Integer PenWidth, Integer PenStyle, const QString& Color) {
    writeRecord(QStringLiteral("BP"), {num(X1), num(Y1), num(PenWidth), num(PenStyle), Color});
}

void TDrafton::LineB(Integer X1, Integer Y1) { writeRecord(QStringLiteral("LINEB"), {num(X1), num(Y1)}); }

void TDrafton::SLine(Integer X1, Integer Y1, Integer Y2, Integer N, Integer PenWidth, Integer PenStyle,
                     const QString& Color, const QString& FontName, Integer FontSize) {
    writeRecord(QStringLiteral("SLINE"), {num(X1), num(Y1), num(Y2), num(N), num(PenWidth), num(PenStyle), Color,
                                          FontName, num(FontSize)});
}

void TDrafton::Box(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle,
                   const QString& Color, const QString& BrushColor, Integer BrushStyle) {
    writeRecord(QStringLiteral("BOX"), {num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle), Color,
                                        BrushColor, num(BrushStyle)});
}

void TDrafton::RBox(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer PenWidth,
                    Integer PenStyle, const QString& Color, const QString& BrushColor, Integer BrushStyle) {
    writeRecord(QStringLiteral("RRECT"), {num(X1), num(Y1), num(X2), num(Y2), num(X3), num(Y3), num(PenWidth),
                                          num(PenStyle), Color, BrushColor, num(BrushStyle)});
}

void TDrafton::FBox(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& Color, Integer CopyMode) {
    writeRecord(QStringLiteral("FRECT"), {num(X1), num(Y1), num(X2), num(Y2), Color, num(CopyMode)});
}

void TDrafton::Circle(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle,
                      const QString& Color, const QString& BColor, Integer BStyle) {
    writeRecord(QStringLiteral("CIRCLE"), {num(X1), num(Y1), num(X2), num(Y2), num(PenWidth), num(PenStyle), Color,
                                           BColor, num(BStyle)});
}

void TDrafton::OCRBOX(Integer X, Integer Y, Integer BN, Integer TB, double H, double W1, double W2, double W3,
                      double CH) {
    // The boxes share top, height, pen and colours; x1 and x2 are rounded here, so the caller can
    // keep adding fractional widths without drift.
    const auto box = [&](double x1, double x2) {
        Box(Nearest(x1), Y, Nearest(x2), Nearest(Y + H), 1, 0, kOcrOrange, kWhite, 1);
    };
    double x = X;
    // A nonzero TB puts a box of width W3 in front. W2 is the step from one digit box to the next
    // and W1 the box width, so W2 - W1 is the gap, repeated after the leading box. With X 0, W1 8,
    // W2 10 and W3 12, the leading box spans 0 to 12 and the first digit box starts at 14.
    if (TB != 0) {
        box(X, X + W3);
        x = X + W3 + (W2 - W1);
    }
    // Boxes are drawn from left to right while count tells how many remain, this one included. A
    // BN below 1 draws no digit box.
    for (Integer count = BN; count >= 1; --count) {
        box(x, x + W1);
        // A digit group ends here, counted from the right.
        if (count == 4 || count == 7 || count == 10 || count == 13)
            FBox(Nearest(x + W1), Nearest(Y + CH), Nearest(x + W2), Nearest(Y + H), kOcrOrange, 0);
        x += W2;
    }
}

void TDrafton::Image(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& FName, Integer CopyMode) {
    writeRecord(QStringLiteral("IMAGE"), {num(X1), num(Y1), num(X2), num(Y2), FName, num(CopyMode)});
}

void TDrafton::CHART(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer Num, const QString& FName) {
    // Here the file name leads the record, whereas IMAGE carries it after the corners.
    writeRecord(QStringLiteral("CHART"), {FName, num(X1), num(Y1), num(X2), num(Y2), num(Num)});
}

void TDrafton::CHARTEnh(const TChartSaveFunc& Chart, Integer X1, Integer Y1, Integer X2, Integer Y2,
                        const QString& FName) {
    // Only the name is taken from FName: the picture always lies beside the data file.
    const QString file = QFileInfo(FDataFile).absoluteDir().filePath(QFileInfo(FName).completeBaseName() +
                                                                      QStringLiteral(".WMF"));
    // The callback is given the final path before the IMAGE record naming it is written. Without a
    // callback the record is still written, and the picture must then come from elsewhere.
    if (Chart) Chart(file);
    Image(X1, Y1, X2, Y2, file, 0);
}

// ---- Page and document records ----

void TDrafton::MARGIN(TPrnMargin tMargin, Integer iVAL) {
    // Any value other than pmLeft is written as the top margin.
    writeRecord(tMargin == pmLeft ? QStringLiteral("LEFTMARGIN") : QStringLiteral("TOPMARGIN"), {num(iVAL)});
}

void TDrafton::PrintPortrait() { writeRecord(QStringLiteral("ORIENTATION"), {num(0)}); }

void TDrafton::PrintLandscape() { writeRecord(QStringLiteral("ORIENTATION"), {num(1)}); }

void TDrafton::SetMessage(const QString& Value) { writeRecord(QStringLiteral("MESSAGE"), {Value}); }

void TDrafton::WriteText(const QString& TEXTDATA) {
    // The line is a whole record, its ";" kept; a line break in it is the text records' line
    // separator, as in every other text record, and never ends the record early.
    writeLine(TabbedLineBreaks(TEXTDATA));
}

void TDrafton::FormatFileName(const QString& stFname, bool _DatOut, bool _Variable, Integer BPX, Integer BPY) {
    // Without _DatOut the data file just refers to the form by name. With it the form's lines are
    // copied in, and _Variable, BPX and BPY are not used.
    if (!_DatOut) {
        writeRecord(QStringLiteral("FORM"), {stFname, RecordBool(_Variable), num(BPX), num(BPY)});
        return;
    }
    TTextFile form;
    // The encoding is settled from the head of the file first, because decoding the bytes below
    // depends on it.
    AssignPrintText(form, stFname);
    QByteArray bytes;
    QString error;
    // The whole form is read before the first line is written, so a form that cannot be read
    // raises the error without leaving part of it in the data file.
    if (!ReadInputFile(stFname, kMaxPrintTextBytes, bytes, &error)) throw EInOutError(error.toStdString());
    const QString text = platform::codec::decode(bytes, form.Encoding);
    // The form's lines are records already, so they are passed on whole, without escaping or field
    // building.
    for (const QString& line : StringListLines(text)) writeLine(line);
}

// ---- Field fills ----

void TDrafton::SetText(const QString& stFildName, const QString& stPrnText, Integer FontSize,
                       const QString& FontOption) {
    // The "@" record holds the field's name, the value, font size, font option and a vertical
    // shift. The other fills below write size 0 and an empty option.
    writeRecord(QStringLiteral("@"), {stFildName, EscapeRecordText(stPrnText), num(FontSize), FontOption, num(0)});
}

void TDrafton::SetMText(const QString& stFildName, const QString& stPrnText, Integer CL, Integer RL, Integer Yaxis) {
    const QStringList pieces = widthPieces(stPrnText, CL);
    // A text without pieces is written as one blank, so the field still gets a record. Otherwise
    // up to RL pieces are joined by tabs into one value and the rest is dropped.
    const QString value = pieces.isEmpty() ? QStringLiteral(" ") : joinFirst(pieces, RL);
    // The shift is written as zero or negative whatever the sign passed: Yaxis 5 and -5 both give
    // -5.
    writeRecord(QStringLiteral("@"),
                {stFildName, EscapeRecordText(value), num(0), QString(), num(-std::abs(Yaxis))});
}

void TDrafton::SetMemo(const QString& stFildName, const QString& stPrnText, Integer ColMax, Integer RowMax) {
    const QStringList pieces = widthPieces(stPrnText, ColMax);
    const auto put = [&](const QString& AValue) {
        writeRecord(QStringLiteral("@"), {stFildName, EscapeRecordText(AValue), num(0), QString(), num(0)});
    };
    // A negative RowMax means no limit and puts all pieces into a single record, even when there
    // are none.
    if (RowMax < 0) {
        put(pieces.join(QLatin1Char('\t')));
        return;
    }
    // RowMax is the highest piece index, not a count: 2 writes up to three records, all under the
    // same field name and in text order. A text without pieces writes none.
    for (Integer i = 0; i <= RowMax && i < pieces.size(); ++i) put(pieces.at(i));
}

void TDrafton::SetReal(const QString& stFildName, double Value, const QString& FormatString, Integer W) {
    QString text = FormatFloatText(FormatString, Value);
    // Right-fitting lines numbers up in the field: "1,234" with W 8 gets three blanks in front. W
    // 0 keeps the formatted length.
    if (W != 0) text = FitRight(text, W);
    writeRecord(QStringLiteral("@"), {stFildName, text, num(0), QString(), num(0)});
}

void TDrafton::SetDete(const QString& stFildName, TDateTime Value, const QString& FormatString) {
    // A date of zero or below counts as no date and is written as a blank, so the field still gets
    // its record.
    const QString text = Value > 0 ? FormatDateTime(FormatString, Value) : QStringLiteral(" ");
    writeRecord(QStringLiteral("@"), {stFildName, text, num(0), QString(), num(0)});
}

// ---- Table output ----

void TDrafton::STRUCTOUT(const QList<TPDATA>& PDAT, bool ZeroPrint, double Pitch, Integer YaxisHosei, Integer,
                         bool ZeroFormat) {
    // Kinds whose TEXT is what gets printed. BMP and BMPAND are left out because their TEXT is a
    // file name, and the line and box kinds because they print no text.
    static const QStringList kTextKinds = {
        QStringLiteral("NTXT"), QStringLiteral("CBOX"), QStringLiteral("MASK"),  QStringLiteral("CTXT"),
        QStringLiteral("UTXT"), QStringLiteral("UTXTS"), QStringLiteral("VTXT"), QStringLiteral("KIN"),
        QStringLiteral("OCR"),  QStringLiteral("OCRKIN"), QStringLiteral("NTXT_C")};
    for (const TPDATA& d : PDAT) {
        if (d.PRNOFF == 1) continue;
        // The vertical correction is added to both Y values, so shapes move without changing their
        // height.
        const Integer x = d.X1, y = d.Y1 + YaxisHosei, x2 = d.X2, y2 = d.Y2 + YaxisHosei;
        const QString font = d.FONT.isEmpty() ? QStringLiteral("ＭＳ 明朝") : d.FONT;
        const Integer size = d.SIZE != 0 ? d.SIZE : 10;
        const QString color = d.COLOR.isEmpty() ? kBlack : d.COLOR;
        const QString align = num(d.Align);
        QString text = d.PRNOFF == 2 && d.KIND == QLatin1String("KIN") ? QStringLiteral("0") : d.TEXT;
        // UW changes its role with the kind: decimals for KIN, width for UTXT, UTXTS and NTXT_C,
        // height for VTXT, the CMAX limit for OCR and OCRKIN, and pen width for LINE, BOX and
        // CIRCLE.
        const QString& k = d.KIND;
        if (k == QLatin1String("KIN")) {
            // SafeStrToFloat gives 0 for unreadable text too, so without ZeroPrint such text is
            // cleared just like a real zero, and the empty-text test further down then skips the
            // item.
            if (!ZeroPrint && SafeStrToFloat(text) == 0) {
                text.clear();
            } else if (d.UW > 0) {
                text = FormatNumberText(text, d.MAXLEN, d.UW, ZeroFormat);
            } else {
                bool ok = false;
                // With UW at 0 or below the amount is read as a 64-bit whole number and grouped:
                // "1234567" becomes "1,234,567" with a comma as separator. Text that does not read
                // as one counts as 0, and ZeroPrint then decides between "0" and nothing.
                const qlonglong v = text.trimmed().toLongLong(&ok);
                text = FormatNumberText(QString::number(ok ? v : 0), 0, 0, ZeroPrint);
            }
        }
        if (kTextKinds.contains(k) && text.isEmpty()) continue;
        // The kind picks the drawing call, and a kind that matches no branch writes nothing. Len
        // is 0 in these calls, so texts go out unfitted.
        if (k == QLatin1String("NTXT") || k == QLatin1String("CBOX") || k == QLatin1String("MASK"))
            NText(x, y, text, font, size, QString(), color, kOff, align, 0);
        else if (k == QLatin1String("CTXT"))
            CText(x, y, text, font, size, QString(), color, kOff, align, 0);
        else if (k == QLatin1String("UTXT"))
            UText(x, y, d.UW, text, font, size, QString(), color, kOff, QStringLiteral("ON"));
        else if (k == QLatin1String("UTXTS"))
            UText(x, y, d.UW, text, font, size, QString(), color, kOff, kOff);
        else if (k == QLatin1String("VTXT"))
            VText(x, y, d.UW, text, font, size, QString(), color, kOff);
        else if (k == QLatin1String("KIN")) {
            // Amounts are set RIGHT whatever the item's Align says; FPosCenter decides just the
            // character position.
            if (FPosCenter == 1) CText(x, y, text, font, size, QString(), color, kOff, QStringLiteral("RIGHT"), 0);
            else NText(x, y, text, font, size, QString(), color, kOff, QStringLiteral("RIGHT"), 0);
        } else if (k == QLatin1String("OCR") || k == QLatin1String("OCRKIN"))
            OCRTEXT(x, y, Pitch, d.UW, d.PRE, text, FOcrFontName, size);
        else if (k == QLatin1String("LINE"))
            Line(x, y, x2, y2, d.UW, 0, color, false);
        else if (k == QLatin1String("BOX"))
            Box(x, y, x2, y2, d.UW, 0, color, kWhite, 1);
        else if (k == QLatin1String("FRECT"))
            FBox(x, y, x2, y2, color, 0);
        else if (k == QLatin1String("CIRCLE"))
            Circle(x, y, x2, y2, d.UW, 0, color, kWhite, 1);
        else if (k == QLatin1String("BMP"))
            Image(x, y, x2, y2, text, 0);
        else if (k == QLatin1String("BMPAND"))
            Image(x, y, x2, y2, text, 1);
        else if (k == QLatin1String("NTXT_C"))
            Text2(x, y, text, font, size, QString(), color, kOff, align, d.UW, false, true);
    }
}
