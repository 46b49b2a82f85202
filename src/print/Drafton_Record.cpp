/*
 * Builds and reads the text of the print data file and sets up the shared print-parameter record.
 * On the way out, values are cleaned of line breaks and joined into header lines or
 * semicolon-ended records; on the way in, header values are found by the start of their line and
 * turned back into integers. The text functions keep no state and work on copies. The global
 * record holds plain zeros and blanks until InitPDPVDEF fills it, and the two copy functions then
 * move only selected groups of settings between records.
 */
#include "print/Drafton_Record.h"

#include <QDir>
#include <QFileInfo>

TPDPVDEF PDPVDEF;

QString DraftonMagicLine() { return DraftonMagic + QChar(0x25A1) + QString(60, QLatin1Char('*')); }

QString DraftonHeaderEndLine() { return QString(61, QLatin1Char('*')) + QStringLiteral("DRAFTONX*"); }

// A line shorter than ten characters is compared whole and so fails; whatever follows the tenth
// character is ignored.
bool IsDraftonMagic(const QString& ALine) { return ALine.left(10) == DraftonMagic; }

QString DraftonHeaderPath(const QString& ADataFile) {
    // A relative name is resolved against the current directory.
    QString folder = QFileInfo(ADataFile).absolutePath();
    // A root keeps its separator; any other folder is written without a trailing one.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/'))) folder.chop(1);
    // Converted last, because the loop above looks for "/" and would miss a trailing "\" on
    // Windows.
    return QDir::toNativeSeparators(folder);
}

QString RecordBool(bool AValue) { return AValue ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); }

QString RecordHexColor(TColor AColor) {
    // The mask drops the top byte, so 0xFF0000C0 is written as "$0000c0". DraftonHeaderInteger
    // reads this form back.
    return QStringLiteral("$%1").arg(quint32(AColor) & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

// Free texts go through SingleLineText so that none can add a setting: the title "A", CR LF,
// "*COPIES=9" becomes "*TITLE=A *COPIES=9", which a search for "*COPIES=" passes over.
QStringList DraftonHeaderLines(const TDraftonHeader& H) {
    const auto num = [](Integer v) { return QString::number(v); };
    return {DraftonMagicLine(),
            QStringLiteral("*[SETTING]"),
            QStringLiteral("*PATH=") + SingleLineText(H.Path),
            QStringLiteral("*VERSION=") + DraftonVersion,
            QStringLiteral("*DATE=") + SingleLineText(H.Date),
            QStringLiteral("*TITLE=") + SingleLineText(H.Title),
            QStringLiteral("*FORMFILE=") + SingleLineText(H.FormFile),
            QStringLiteral("*PAPERSIZE=") + num(H.PaperSize),
            QStringLiteral("*OUTPUTPAPER=") + num(H.OutPutPaper),
            QStringLiteral("*ORIENTATION=") + num(H.Orientation),
            QStringLiteral("*TOPMARGIN=") + num(H.TopMargin),
            QStringLiteral("*LEFTMARGIN=") + num(H.LeftMargin),
            QStringLiteral("*FORMTOPMARGIN=") + num(H.FormTopMargin),
            QStringLiteral("*FORMLEFTMARGIN=") + num(H.FormLeftMargin),
            QStringLiteral("*NETC1=") + RecordHexColor(H.NetColor1),
            QStringLiteral("*NETC2=") + RecordHexColor(H.NetColor2),
            QStringLiteral("*USERC1=") + RecordHexColor(H.UserColor1),
            QStringLiteral("*USERC2=") + RecordHexColor(H.UserColor2),
            QStringLiteral("*FORMPRINT=") + RecordBool(H.FormPrint),
            QStringLiteral("*COPIES=") + num(H.Copies),
            QStringLiteral("*PAGENOSWITCH=") + RecordBool(H.PageNoSwitch),
            QStringLiteral("*PAGENOLEFT=") + num(H.PageNoLeft),
            QStringLiteral("*PAGENOTOP=") + num(H.PageNoTop),
            QStringLiteral("*PAGENOALIGNMENT=") + num(H.PageNoAlignment),
            QStringLiteral("*PAGENOFORMAT=") + SingleLineText(H.PageNoFormat),
            DraftonHeaderEndLine()};
}

// AKey must include the "=", or the value returned begins with it. The first match wins, and a
// missing line cannot be told from a blank value.
QString DraftonHeaderValue(const QStringList& ALines, const QString& AKey) {
    for (const QString& line : ALines)
        if (line.startsWith(AKey)) return line.mid(AKey.size()).trimmed();
    return QString();
}

Integer DraftonHeaderInteger(const QStringList& ALines, const QString& AKey, Integer ADefault) {
    const QString value = DraftonHeaderValue(ALines, AKey);
    bool ok = false;
    qlonglong n = 0;
    if (value.startsWith(QLatin1Char('$'))) n = value.mid(1).toLongLong(&ok, 16);
    else n = value.toLongLong(&ok, 10);
    // Both signed and unsigned 32-bit values are let through and reduced to their low 32 bits, so
    // "-1" and "$FFFFFFFF" give the same result. An empty value fails the conversion and gives the
    // default.
    if (!ok || n < INT32_MIN || n > UINT32_MAX) return ADefault;
    return Integer(quint32(n));
}

// Kind "K" with fields "a" and "" gives "K;a;;", so an empty field keeps its place. A ";" inside a
// field is not changed here and would shift the later fields; pass free text through
// EscapeRecordText first, whose TABs survive this step.
QString DraftonRecord(const QString& AKind, const QStringList& AFields) {
    QString line = AKind + QLatin1Char(';');
    for (const QString& f : AFields) {
        line += SingleLineText(f);
        line += QLatin1Char(';');
    }
    return line;
}

// A record is one line: a line break left in any value would end it early and the rest of the
// record would be read as a record of its own.
QString SingleLineText(const QString& AText) {
    if (!AText.contains(QLatin1Char('\r')) && !AText.contains(QLatin1Char('\n'))) return AText;
    QString s = AText;
    // The pair goes first, so that CR LF becomes one blank and not two.
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

QString TabbedLineBreaks(const QString& AText) {
    QString s = AText;
    // In a text value TAB is the line separator the renderer splits at.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\t"));
    // Only lone CR or LF characters are left by now; replacing them before the pairs would turn CR
    // LF into two TABs, an extra empty line.
    return s.replace(QLatin1Char('\r'), QLatin1Char('\t')).replace(QLatin1Char('\n'), QLatin1Char('\t'));
}

// The change is one-way: a reader cannot tell a replaced ";" from an original ":".
QString EscapeRecordText(const QString& AText) {
    QString s = AText;
    return TabbedLineBreaks(s.replace(QLatin1Char(';'), QLatin1Char(':')));
}

QString RecordBackground(const QString& ABkClear) {
    // The match is exact, so "on" passes through unchanged.
    if (ABkClear == QLatin1String("ON") || ABkClear == QLatin1String("OFF")) return QStringLiteral("1");
    return ABkClear;
}

void InitPDPVDEF(TPDPVDEF& R) {
    // Clears leftovers from earlier use; fields not set below, such as the file names and margins,
    // stay empty or 0.
    R = TPDPVDEF{};
    R.PaperName = QStringLiteral("A4");
    R.PRINTERNUM = -1;
    R.PaperSize = 9;
    R.OutPutPaper = 0;
    R.Orientation = 0;
    R.Scale = 100;
    R.Copies = 1;
    R.PrintQuality = -4;
    R.Color = 0;
    R.Duplex = 1;
    R.Collate = 0;
    R.NETCOLOR1 = R.NETCOLOR2 = 0xC0C0C0;
    R.UserColor1 = R.UserColor2 = 0;
    R.OcrGreen = DefOcrGreen;
    R.OcrBlue = DefOcrBlue;
    R.OcrBrown = DefOcrBrown;
    R.OcrPink = DefOcrPink;
    R.OcrOrange = DefOcrOrange;
    R.OcrViolet = DefOcrViolet;
    R.OcrPurple = DefOcrPurple;
    R.FORMPRINT = R.ShowDLG = R.ModeSw = R.Permit = R.CurrentPage = true;
    R.Zoom = 10;
    R.SizeChange = R.ImageOut = false;
    // A4, 297 by 210 mm, in tenths of a millimetre, in step with the paper name above.
    R.PaperLength = 2970;
    R.PaperWidth = 2100;
    R.BINNUM = 7;
    R.V_RATIO = R.H_RATIO = 1000;
    R.GrayScale = R.PrevPaperButton = R.NextPaperButton = false;
    R.PageBango = TPAGEBANGO{};
    R.PageBango.Switch = false;
    R.PageBango.Left = R.PageBango.Top = 0;
    R.PageBango.Alignment = 2;
    R.PageBango.Format = QStringLiteral("(%d/%d)");
    // Must equal the number of "%d" in Format; change both together.
    R.PageBango.ParamCount = 2;
    R.PageBango.FontName = QStringLiteral("ＭＳ 明朝");
    R.PageBango.FontSize = 10;
}

// The fields are listed by hand, so one added to this range of TPDPVDEF is not copied until it is
// added here too.
void CopyOrientationThroughFormCorrection(TPDPVDEF& ATo, const TPDPVDEF& AFrom) {
    ATo.Orientation = AFrom.Orientation;
    ATo.TMARGIN = AFrom.TMARGIN;
    ATo.LMARGIN = AFrom.LMARGIN;
    ATo.ELMARGIN = AFrom.ELMARGIN;
    ATo.THOSEI = AFrom.THOSEI;
    ATo.LHOSEI = AFrom.LHOSEI;
    ATo.FORM_THOSEI = AFrom.FORM_THOSEI;
    ATo.FORM_LHOSEI = AFrom.FORM_LHOSEI;
}

// Paper name and size number are outside this range and keep the target's values.
void CopyPaperLengthThroughCollate(TPDPVDEF& ATo, const TPDPVDEF& AFrom) {
    ATo.PaperLength = AFrom.PaperLength;
    ATo.PaperWidth = AFrom.PaperWidth;
    ATo.Scale = AFrom.Scale;
    ATo.Copies = AFrom.Copies;
    ATo.PrintQuality = AFrom.PrintQuality;
    ATo.Color = AFrom.Color;
    ATo.Duplex = AFrom.Duplex;
    ATo.Collate = AFrom.Collate;
}
