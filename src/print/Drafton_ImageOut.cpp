#include "print/Drafton_ImageOut.h"

#include <QPainter>

#include <cmath>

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

bool TPrintTextFile::Open(const TTextFile& F) {
    Close();
    QString text;
    const platform::codec::TextEncoding enc = F.Encoding;
    if (!platform::codec::readTextFile(F.FileName, text, nullptr, &enc)) return false;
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

bool ImageOutStartup() { return true; }
void ImageOutShutdown() {}

Integer Nearest(double v) { return static_cast<Integer>(std::nearbyint(v)); }

Integer TPageContext::RatioX(Integer a) const { return a; }
Integer TPageContext::RatioY(Integer a) const { return a; }

QPoint PageToDevice(const QString&, bool, bool, double, double) { return QPoint(); }

bool RenderPage(const QString&, TPrintTextFile&, QPainter*, Integer, double, double, Integer, bool,
                Integer, Integer, Integer) {
    return true;
}

Integer CountPages(const QString&, bool) { return 1; }
bool SkipToPage(TPrintTextFile&, Integer, bool) { return true; }
void ComputeTotalPages() {}
QString ReadOrientationList(const QString&, Integer) { return QString(); }
void UpdateScaleRatios() {}

TColor ColourOfWord(const QString&, const QString&) { return 0; }
TColor BackgroundOfWord(const QString&, const QString&) { return 1; }
TColor ColourOfNumber(Integer) { return 0; }
TColor ToGrayScale(TColor c) { return c; }
