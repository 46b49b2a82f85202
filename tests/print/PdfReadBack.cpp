/*
 * Runs the poppler command-line tools as child processes and turns their output into text lines,
 * page figures or an image. The three readers go through Poppler, which reports a failed run as a
 * non-fatal test failure and returns an empty string.
 */
#include "PdfReadBack.h"

#include "TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pdfreadback {

QString Poppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // A tool that cannot be started lands here as well, because waitForFinished then returns
    // false.
    if (!p.waitForFinished(testsupport::ChildDeadlineMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << tool.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

QStringList PdfTextLines(const QString& pdf)
{
    return Poppler(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
        .split(QLatin1Char('\n'));
}

PdfInfo ReadPdfInfo(const QString& pdf)
{
    const QString out = Poppler(QStringLiteral("pdfinfo"), {pdf});
    PdfInfo info;
    // Without a match captured(1) is empty and converts to 0, so a failed run gives zero pages and
    // a zero size.
    info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt();
    const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+)")).match(out);
    info.width = size.captured(1).toDouble();
    info.height = size.captured(2).toDouble();
    return info;
}

QImage PdfPageImage(const QString& pdf, const QString& prefix, int page)
{
    const QString n = QString::number(page);
    // With -singlefile the tool adds no page number to the name, and -gray makes it a .pgm, so
    // prefix "a" gives "a.pgm".
    Poppler(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-gray"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-f"), n,
                                         QStringLiteral("-l"), n, pdf, prefix});
    return QImage(prefix + QStringLiteral(".pgm"));
}

} // namespace pdfreadback
