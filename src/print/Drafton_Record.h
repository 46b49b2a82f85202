#pragma once
// The print data file's syntax (magic line, header block, record layout and escaping) and the
// print-parameter record `TPDPVDEF` with its start-up defaults and the one global record that the
// preview, the print job and the printer-settings wrapper share.
#include <QString>
#include <QStringList>

#include <cstdint>

#include "core/uAccRecord.h"

// ---- The print data file ----
// The library version text of the header and of default job titles.
inline const QString DraftonVersion = QStringLiteral("VCL.2.5");
// A reader checks the first 10 characters of line 1 against this.
inline const QString DraftonMagic = QStringLiteral("*DRAFTONX*");
// Line 1: the magic, a white square and 60 "*" (71 characters).
QString DraftonMagicLine();
// The last line of the header block: 61 "*" and "DRAFTONX*" (70 characters).
QString DraftonHeaderEndLine();
// True when the first 10 characters of ALine are the magic.
bool IsDraftonMagic(const QString& ALine);

// The settings the header block carries, in its order of lines.
struct TDraftonHeader {
    QString Path; // folder of the data file, without a trailing separator (a root keeps its own)
    QString Date; // "yyyy/mm/dd"
    QString Title;
    QString FormFile;
    Integer PaperSize = 9;
    Integer OutPutPaper = 0;
    Integer Orientation = 0;
    Integer TopMargin = 0, LeftMargin = 0;
    Integer FormTopMargin = 0, FormLeftMargin = 0;
    TColor NetColor1 = 0xC0C0C0, NetColor2 = 0xC0C0C0;
    TColor UserColor1 = 0, UserColor2 = 0;
    bool FormPrint = true;
    Integer Copies = 1;
    bool PageNoSwitch = false;
    Integer PageNoLeft = 0, PageNoTop = 0;
    Integer PageNoAlignment = 2;
    QString PageNoFormat = QStringLiteral("(%d/%d)");
};
// The whole header block: the magic line, "*[SETTING]", the 24 setting lines and the closing
// line (27 lines, without line ends).
QStringList DraftonHeaderLines(const TDraftonHeader& AHeader);
// The folder a data file's header names: its folder without a trailing separator.
QString DraftonHeaderPath(const QString& ADataFile);

// Reading the header of a loaded file: the rest of the first line that begins with AKey
// ("*PAPERSIZE=", compared case-sensitively), trimmed; empty when no line does.
QString DraftonHeaderValue(const QStringList& ALines, const QString& AKey);
// The same read as an integer; the "$" hexadecimal form of the colours is accepted. ADefault for
// a missing or non-numeric value.
Integer DraftonHeaderInteger(const QStringList& ALines, const QString& AKey, Integer ADefault);

// One record line: the kind and each field ended by ";" (no line end).
QString DraftonRecord(const QString& AKind, const QStringList& AFields);
// A text value of a text record: every ";" becomes ":" and a line break a TAB (its line separator).
QString EscapeRecordText(const QString& AText);
// Only the line breaks (CR LF, CR, LF) made TABs: a whole record line that carries a text.
QString TabbedLineBreaks(const QString& AText);
// Any other value: a line break becomes a blank.
QString SingleLineText(const QString& AText);
// The background field: "ON" and "OFF" become "1"; a colour word or number stays.
QString RecordBackground(const QString& ABkClear);
// "TRUE" or "FALSE".
QString RecordBool(bool AValue);
// "$" and six lower-case hexadecimal digits, as the header writes colours.
QString RecordHexColor(TColor AColor);

// ---- Print parameters ----
// A zero-terminated text of N 16-bit characters: a longer value keeps its first N - 1.
template <int N>
class TPDText {
public:
    TPDText() = default;
    TPDText(const QString& AValue) { *this = AValue; }
    TPDText& operator=(const QString& AValue) {
        FText = AValue.left(N - 1);
        const qsizetype zero = FText.indexOf(QChar(0));
        if (zero >= 0) FText.truncate(zero);
        return *this;
    }
    operator QString() const { return FText; }
    const QString& str() const { return FText; }
    bool isEmpty() const { return FText.isEmpty(); }
    static constexpr int Capacity = N;
    friend bool operator==(const TPDText& A, const TPDText& B) = default;

private:
    QString FText;
};

// Page-number settings.
struct TPAGEBANGO {
    bool Switch = false;
    Integer Left = 0;
    Integer Top = 0;
    Integer Alignment = 2; // 0 left, 1 centre, 2 right
    QString FontName = QStringLiteral("ＭＳ 明朝");
    Integer FontSize = 10;
    QString Format = QStringLiteral("(%d/%d)");
    Integer ParamCount = 2; // number of "%d" in Format
};

// The print parameters handed to the preview, the print job and the printer-settings wrapper.
// Field order matters: the entry points copy ranges of it ("Orientation through FORM_LHOSEI").
// A value-initialised record (`TPDPVDEF{}`) has every number 0, every flag False and every text
// empty but the page-number part's; `InitPDPVDEF` gives the start-up defaults.
struct TPDPVDEF {
    TPDText<128> FormFile;
    TPDText<128> DataFile;
    TPDText<64> Title;
    TPDText<64> DeviceName;
    TPDText<64> FormName;
    TPDText<64> DocTitlet;
    TPDText<128> PdfFileName;
    Integer PRINTERNUM = 0;
    Integer PaperSize = 0;
    Integer OutPutPaper = 0;
    Integer V_RATIO = 0;
    Integer H_RATIO = 0;
    TPDText<64> PaperName;
    Integer Orientation = 0;
    Integer TMARGIN = 0;
    Integer LMARGIN = 0;
    Integer ELMARGIN = 0;
    Integer THOSEI = 0;
    Integer LHOSEI = 0;
    Integer FORM_THOSEI = 0;
    Integer FORM_LHOSEI = 0;
    Integer BINNUM = 0;
    TColor NETCOLOR1 = 0;
    TColor NETCOLOR2 = 0;
    TColor UserColor1 = 0;
    TColor UserColor2 = 0;
    TColor OcrGreen = 0;
    TColor OcrBlue = 0;
    TColor OcrBrown = 0;
    TColor OcrPink = 0;
    TColor OcrOrange = 0;
    TColor OcrViolet = 0;
    TColor OcrPurple = 0;
    bool FORMPRINT = false;
    bool ShowDLG = false;
    Integer Zoom = 0;
    bool SizeChange = false;
    bool ImageOut = false;
    bool CurrentPage = false;
    bool PrevPaperButton = false;
    bool NextPaperButton = false;
    bool ModeSw = false;
    Integer PaperLength = 0;
    Integer PaperWidth = 0;
    Integer Scale = 0;
    Integer Copies = 0;
    Integer PrintQuality = 0;
    Integer Color = 0;
    Integer Duplex = 0;
    Integer Collate = 0;
    Integer YResolution = 0;
    bool Permit = false;
    bool GrayScale = false;
    std::uint32_t Fields = 0;
    TPAGEBANGO PageBango;
};

// The OCR colours the component and the start-up defaults share ($BBGGRR).
inline constexpr TColor DefOcrGreen = 0x2CBE00;
inline constexpr TColor DefOcrBlue = 0xAC661F;
inline constexpr TColor DefOcrPink = 0x7F02F0;
inline constexpr TColor DefOcrBrown = 0x23234D;
inline constexpr TColor DefOcrOrange = 0x41B3FE;
inline constexpr TColor DefOcrViolet = 0x903D57;
inline constexpr TColor DefOcrPurple = 0x741A82;

// Fills ARec with the library's start-up defaults (paper "A4" 9, printer -1, copies 1, zoom 10,
// net colours $C0C0C0, form printing, dialog, ModeSw, Permit and CurrentPage on, ...).
void InitPDPVDEF(TPDPVDEF& ARec);

// The ranges of fields the preview and print entry points copy from a caller's record into the
// global one: Orientation through FORM_LHOSEI (eight fields) and PaperLength through Collate
// (eight fields).
void CopyOrientationThroughFormCorrection(TPDPVDEF& ATo, const TPDPVDEF& AFrom);
void CopyPaperLengthThroughCollate(TPDPVDEF& ATo, const TPDPVDEF& AFrom);

// The one global record of the process (holds the defaults once the library has started).
extern TPDPVDEF PDPVDEF;
// True when ARec is the global record itself (the entry points copy from any other).
inline bool IsGlobalPDPVDEF(const TPDPVDEF& ARec) { return &ARec == &PDPVDEF; }
