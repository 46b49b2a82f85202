#pragma once
// The print-job component: the settings of one document, its print data file with the header
// block, the drawing calls that append records to it, and the hand-over of the finished document
// to the preview window or the print job through the print-parameter record.
#include <QFile>
#include <QImage>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>

#include "core/uAccRecord.h"
#include "core/uAccServices.h"
#include "print/Drafton_Record.h"

class QWidget;

// The system's alignment type, as the page-number alignment is published.
enum TAlignment : Byte { taLeftJustify, taRightJustify, taCenter };

// The margin a MARGIN call adds to.
enum TPrnMargin : Byte { pmLeft, pmTop };

// One entry field of an input screen, as STRUCTOUT prints it.
struct TPDATA {
    QString KIND;
    Integer IME = 0;
    Integer MAXLEN = 0; // number format of an amount
    Integer X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    Integer UW = 0;  // width, height, pen width, digit count or decimal places, by kind
    Integer PRE = 0; // characters skipped by OCR output
    QString TEXT;
    QString FONT;
    Integer SIZE = 0;
    QString COLOR;
    QWidget* Edit = nullptr;
    Integer EWidth = 0, ELeft = 0;
    QString EdHINT, EdMask;
    QRect RECT;
    bool CHANGE = false;
    QVariant BUFF, IDX;
    Integer SINT = 0;
    std::int64_t LINT = 0;
    Integer PRNOFF = 0; // 1 not printed, 2 an amount printed as "0"
    Integer Align = 0;
    Integer EHeight = 0;
    QString FIELD;
    std::shared_ptr<QImage> JPG;
};

// A chart that can save itself as a metafile (the chart slots' panels offer it).
using TChartSaveFunc = std::function<void(const QString& AFileName)>;

class TDrafton : public QObject, public IDrafton {
public:
    explicit TDrafton(QObject* AOwner = nullptr);
    ~TDrafton() override;

    // ---- Settings (constructor values and setter rules as the component documents them) ----
    void SetDocTitle(const QString& AValue) { FDocTitle = AValue; }
    const QString& DocTitle() const { return FDocTitle; } // write only for clients; read by tests
    const QString& OcrFontName() const { return FOcrFontName; }
    // Accepted when an installed font family carries the name (case-insensitive); empty chooses
    // "OCR-B", else "OCRB", else "ＭＳ ゴシック".
    void SetOcrFontName(const QString& AValue);
    TColor OcrGreen() const { return FOcrGreen; }
    void SetOcrGreen(TColor AValue) { FOcrGreen = AValue; }
    TColor OcrBlue() const { return FOcrBlue; }
    void SetOcrBlue(TColor AValue) { FOcrBlue = AValue; }
    TColor OcrPink() const { return FOcrPink; }
    void SetOcrPink(TColor AValue) { FOcrPink = AValue; }
    TColor OcrBrown() const { return FOcrBrown; }
    void SetOcrBrown(TColor AValue) { FOcrBrown = AValue; }
    TColor OcrOrange() const { return FOcrOrange; }
    void SetOcrOrange(TColor AValue) { FOcrOrange = AValue; }
    TColor OcrViolet() const { return FOcrViolet; }
    void SetOcrViolet(TColor AValue) { FOcrViolet = AValue; }
    TColor OcrPurple() const { return FOcrPurple; }
    void SetOcrPurple(TColor AValue) { FOcrPurple = AValue; }
    Integer OutPutPaper() const { return FOutPutPaper; }
    void SetOutPutPaper(Integer AValue) { FOutPutPaper = AValue; }
    const QString& PaperName() const { return FPaperName; }
    void SetPaperName(const QString& AValue) { FPaperName = AValue; }
    Integer EvenLeftMargin() const { return FEvenLeftMargin; }
    void SetEvenLeftMargin(Integer AValue) { FEvenLeftMargin = AValue; }
    Integer LeftCorrect() const { return FLeftCorrect; }
    void SetLeftCorrect(Integer AValue) { FLeftCorrect = AValue; }
    Integer TopCorrect() const { return FTopCorrect; }
    void SetTopCorrect(Integer AValue) { FTopCorrect = AValue; }
    Integer FormLeftMargin() const { return FFormLeftMargin; }
    void SetFormLeftMargin(Integer AValue) { FFormLeftMargin = AValue; }
    Integer FormTopMargin() const { return FFormTopMargin; }
    void SetFormTopMargin(Integer AValue) { FFormTopMargin = AValue; }
    Integer PageNo() const { return FPageNo; }
    void SetPageNo(Integer AValue) { FPageNo = AValue; }
    void SetCopie(Integer AValue) override;  // 1..99
    Integer BinNum() const { return FBinNum; }
    void SetBinNum(Integer AValue) { FBinNum = AValue; }
    void SetZoom(Integer AValue) override;   // 5..20
    bool SizeChange() const { return FSizeChange; }
    void SetSizeChange(bool AValue) { FSizeChange = AValue; }
    Integer PaperLength() const { return FPaperLength; }
    void SetPaperLength(Integer AValue) { FPaperLength = AValue; }
    Integer PaperWidth() const { return FPaperWidth; }
    void SetPaperWidth(Integer AValue) { FPaperWidth = AValue; }
    Integer Scale() const { return FScale; }
    void SetScale(Integer AValue); // 50..150
    Integer PrintQuality() const { return FPrintQuality; }
    void SetPrintQuality(Integer AValue); // -4..-1
    Integer ColorMode() const { return FColorMode; }
    void SetColorMode(Integer AValue); // 0, 1 or 2; else 0
    Integer Duplex() const { return FDuplex; }
    void SetDuplex(Integer AValue); // 1..3
    Integer Collate() const { return FCollate; }
    void SetCollate(Integer AValue); // 0 or 1
    Integer VRATIO() const { return FVRATIO; }
    void SetVRATIO(Integer AValue); // -50..50 as 1000 + value, 950..1050 as is, else 1000
    Integer HRATIO() const { return FHRATIO; }
    void SetHRATIO(Integer AValue);
    Integer PosCenter() const { return FPosCenter; }
    void SetPosCenter(Integer AValue) { FPosCenter = AValue; }
    bool CurrentPage() const { return FCurrentPage; }
    void SetCurrentPage(bool AValue) { FCurrentPage = AValue; }
    bool ImageOut() const { return FImageOut; }
    void SetImageOut(bool AValue) { FImageOut = AValue; }
    Integer LineMaxCount() const { return FLineMaxCount; }
    void SetLineMaxCount(Integer AValue) { FLineMaxCount = AValue; }
    // Lines written by the last multi-line text.
    Integer LineCount() const { return FLineCount; }
    bool DelFile() const { return FDelFile; }
    void SetDelFile(bool AValue) { FDelFile = AValue; }
    Integer BlankPage() const { return FBlankPage; }
    void SetBlankPage(Integer AValue) { FBlankPage = AValue; }
    bool GrayScale() const { return FGrayScale; }
    void SetGrayScale(bool AValue) { FGrayScale = AValue; }
    bool PageBango() const { return FPageBango.Switch; }
    void SetPageBango(bool AValue) { FPageBango.Switch = AValue; }
    Integer PageBangoLeft() const { return FPageBango.Left; }
    void SetPageBangoLeft(Integer AValue) { FPageBango.Left = AValue; }
    Integer PageBangoTop() const { return FPageBango.Top; }
    void SetPageBangoTop(Integer AValue) { FPageBango.Top = AValue; }
    const QString& PageBangoFormat() const { return FPageBango.Format; }
    // Stored when it holds one or two "%d" and formats as a test; otherwise page numbers go off
    // and the format becomes "(%d/%d)".
    void SetPageBangoFormat(const QString& AValue);
    const QString& PageBangoFontName() const { return FPageBango.FontName; }
    void SetPageBangoFontName(const QString& AValue) { FPageBango.FontName = AValue; }
    Integer PageBangoFontSize() const { return FPageBango.FontSize; }
    void SetPageBangoFontSize(Integer AValue) { FPageBango.FontSize = AValue; }
    TAlignment PageBangoAlignment() const;
    void SetPageBangoAlignment(TAlignment AValue);
    const TPAGEBANGO& PageBangoRec() const { return FPageBango; }
    void SetPrevPaperButton(bool AValue) { FPrevPaperButton = AValue; }
    void SetNextPaperButton(bool AValue) { FNextPaperButton = AValue; }
    Integer PreviewCloseNum() const { return FPreviewCloseNum; }
    void SetPdfFileName(const QString& AValue) { FPdfFileName = AValue; }
    const QString& PdfFileName() const { return FPdfFileName; } // write only for clients

    // ---- Document life cycle ----
    bool BeginDoc(bool DataFile_ReName) override;
    void DataHeader() override;
    void EndDoc() override;
    void Ejectpage() override;
    bool Preview() override;
    bool PrintOut() override;
    void ResetPrintStyle(Integer AColorKbn) override;
    // True while the data file is open.
    bool DocOpen() const;

    // A new empty file "~P3…" in TMPPATH (empty: the folder of $TEMP when it exists).
    static QString GetTempFile(const QString& TMPPATH);
    // "$" and at least six upper-case hexadecimal digits.
    static QString Int2Hex(Integer Val);
    // The device-setting flag Member when the current printer supports it, else 0.
    static std::uint32_t DevModeMemberTest(std::uint32_t Member);
    void SetPageBango(Integer X, Integer Y, const QString& PageFormat, const QString& FontName, Integer FontSize,
                      TAlignment Alignment);
    // The parameter record the hand-over fills from the settings (fields not listed keep theirs).
    void FillPDPVDEF(TPDPVDEF& ARec, bool APrintOut) const;

    // ---- Text operations ----
    void Text(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
              const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
              Integer CharPos, Integer Len);
    void NText(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
               Integer Len) override;
    void CText(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
               Integer Len);
    void Text2(Integer X, Integer Y, const QString& stDat, const QString& FontName, Integer FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& Align,
               Integer Width, bool IsKintou, bool IsChotai) override;
    void MText(Integer X, Integer Y, Integer CL, Integer RL, Integer Yh, const QString& stDat,
               const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
               const QString& BkClear, const QString& Align);
    void MText2(Integer X, Integer Y, Integer CL, Integer RL, Integer Yh, const QString& stDat,
                const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                const QString& BkClear, const QString& Align, Integer RowHeight, Integer Width, bool IsChotai);
    void UText(Integer X1, Integer Y1, Integer W, const QString& stDat, const QString& FontName, Integer FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear, const QString& KTRIM);
    void VText(Integer X1, Integer Y1, Integer H, const QString& stDat, const QString& FontName, Integer FontSize,
               const QString& FontOption, const QString& Color, const QString& BkClear);
    void Memo(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& stDat, Integer PenWidth,
              const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
              const QString& BkClear);
    void MARUMOJI(Integer X, Integer Y, Integer R, const QString& stDat, const QString& FontName, Integer FontSize,
                  const QString& FontOption, const QString& Color);
    void MARUMOJI2(Integer X, Integer Y, Integer R, const QString& stDat, const QString& FontName, Integer FontSize,
                   const QString& FontOption, const QString& Color);
    void PgLabel(Integer X1, Integer Y1, Integer W, const QString& stDat, const QString& Align,
                 const QString& FontName, Integer FontSize, const QString& FontOption, const QString& Color,
                 const QString& BkClear);
    void OCRTEXT(double EX, double EY, double Pitch, Integer CMAX, Integer PRE, const QString& stDat,
                 const QString& FONTNAME, Integer FONTSIZE);
    // X of the text's left edge for that alignment, measured with the printer's metrics.
    Integer GetLeftPos(Integer X, const QString& stDat, const QString& FontName, Integer FontSize,
                       const QString& FontOption, const QString& Align);

    // ---- Lines, shapes, pictures ----
    void Line(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle,
              const QString& Color, bool Expand) override;
    void SetBP(Integer X1, Integer Y1, Integer PenWidth, Integer PenStyle, const QString& Color);
    void LineB(Integer X1, Integer Y1);
    void SLine(Integer X1, Integer Y1, Integer Y2, Integer N, Integer PenWidth, Integer PenStyle,
               const QString& Color, const QString& FontName, Integer FontSize);
    void Box(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle, const QString& Color,
             const QString& BrushColor, Integer BrushStyle);
    void RBox(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer X3, Integer Y3, Integer PenWidth,
              Integer PenStyle, const QString& Color, const QString& BrushColor, Integer BrushStyle);
    void FBox(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& Color, Integer CopyMode);
    void Circle(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer PenWidth, Integer PenStyle,
                const QString& Color, const QString& BColor, Integer BStyle);
    void OCRBOX(Integer X, Integer Y, Integer BN, Integer TB, double H, double W1, double W2, double W3, double CH);
    void Image(Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& FName, Integer CopyMode);
    void CHART(Integer X1, Integer Y1, Integer X2, Integer Y2, Integer Num, const QString& FName);
    // Saves the chart (through its save function) as "<FName>.WMF" in the data file's folder and
    // writes an "IMAGE" record for it.
    void CHARTEnh(const TChartSaveFunc& Chart, Integer X1, Integer Y1, Integer X2, Integer Y2, const QString& FName);

    // ---- Page and document records ----
    void MARGIN(TPrnMargin tMargin, Integer iVAL);
    void PrintPortrait();
    void PrintLandscape();
    void SetMessage(const QString& Value);
    void WriteText(const QString& TEXTDATA);
    void FormatFileName(const QString& stFname, bool _DatOut, bool _Variable, Integer BPX, Integer BPY);

    // ---- Field fills ----
    void SetText(const QString& stFildName, const QString& stPrnText, Integer FontSize, const QString& FontOption);
    void SetMText(const QString& stFildName, const QString& stPrnText, Integer CL, Integer RL, Integer Yaxis);
    void SetMemo(const QString& stFildName, const QString& stPrnText, Integer ColMax, Integer RowMax);
    void SetReal(const QString& stFildName, double Value, const QString& FormatString, Integer W);
    void SetDete(const QString& stFildName, TDateTime Value, const QString& FormatString);

    // ---- Table output ----
    void STRUCTOUT(const QList<TPDATA>& PDAT, bool ZeroPrint, double Pitch, Integer YaxisHosei, Integer Exception,
                   bool ZeroFormat);

    // Used while splitting multi-line texts.
    QStringList MemoBuff;

private:
    void writeLine(const QString& ALine);
    void writeRecord(const QString& AKind, const QStringList& AFields);
    void afterHandOver();

    QFile FFile; // check-sources: outside data roots
    bool FHeaderWritten = false;
    QString FDocTitle;
    QString FOcrFontName;
    TColor FOcrGreen = DefOcrGreen, FOcrBlue = DefOcrBlue, FOcrPink = DefOcrPink, FOcrBrown = DefOcrBrown,
           FOcrOrange = DefOcrOrange, FOcrViolet = DefOcrViolet, FOcrPurple = DefOcrPurple;
    Integer FOutPutPaper = 0;
    QString FPaperName = QStringLiteral("A4");
    Integer FEvenLeftMargin = 0;
    Integer FLeftCorrect = 0, FTopCorrect = 0;
    Integer FFormLeftMargin = 0, FFormTopMargin = 0;
    Integer FPageNo = 1;
    Integer FBinNum = 0;
    bool FSizeChange = false;
    Integer FPaperLength = 2970, FPaperWidth = 2100;
    Integer FScale = 100;
    Integer FPrintQuality = 0;
    Integer FColorMode = 0;
    Integer FDuplex = 0;
    Integer FCollate = 0;
    Integer FVRATIO = 1000, FHRATIO = 1000;
    Integer FPosCenter = 0;
    bool FCurrentPage = true;
    bool FImageOut = false;
    Integer FLineCount = 0;
    Integer FLineMaxCount = 0;
    bool FDelFile = true;
    Integer FBlankPage = 0;
    bool FGrayScale = false;
    TPAGEBANGO FPageBango;
    bool FPrevPaperButton = false, FNextPaperButton = false;
    Integer FPreviewCloseNum = 0;
    QString FPdfFileName;
};

// A new component owned by the application object (core's print-object factory installs it).
std::unique_ptr<IDrafton> CreateDraftonObject();
