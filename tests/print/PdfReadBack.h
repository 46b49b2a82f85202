#pragma once
// Reading a printed PDF back as a user would: with poppler's tools.
#include <QImage>
#include <QString>
#include <QStringList>

namespace pdfreadback {

// Runs one of poppler's tools and answers what it wrote; a failure of the tool fails the test.
QString Poppler(const QString& tool, const QStringList& args);

// The text of the whole PDF, laid out as on the page, one line an entry.
QStringList PdfTextLines(const QString& pdf);

// Page count and the first page's width and height in points, as pdfinfo reports them.
struct PdfInfo {
    int pages = 0;
    double width = 0, height = 0;
};
PdfInfo ReadPdfInfo(const QString& pdf);

// One page of a PDF as a grey image at 72 dpi, as a viewer shows it; written beside `prefix`.
QImage PdfPageImage(const QString& pdf, const QString& prefix, int page = 1);

} // namespace pdfreadback
