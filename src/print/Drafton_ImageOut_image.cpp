// Pictures on a page: bitmaps, JPEG photographs (decoded with libjpeg, fast on the screen and
// at best quality for the printer) and the library's own vector pictures.
#include "print/Drafton_ImageOut.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>

#include "print/Drafton_Function.h"

namespace {

struct TJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void JpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// Decodes a JPEG file; a null image (with `error` set) when it cannot be read.
QImage DecodeJpeg(const QString& path, bool bestQuality, QString& error) {
    struct FileCloser {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(QFile::encodeName(path).constData(), "rb"));
    if (!file) {
        error = QStringLiteral("ファイルを開けません");
        return QImage();
    }
    jpeg_decompress_struct info{};
    TJpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    // Everything the jump may skip over is plain data owned outside this frame.
    QImage* volatile image = new QImage();
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        delete image;
        error = QString::fromLocal8Bit(err.message);
        return QImage();
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    info.dct_method = bestQuality ? JDCT_ISLOW : JDCT_IFAST;
    info.do_fancy_upsampling = bestQuality ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGBX8888);
    while (info.output_scanline < info.output_height) {
        uchar* row = image->scanLine(int(info.output_scanline));
        JSAMPROW rows[1] = {row};
        jpeg_read_scanlines(&info, rows, 1);
        if (cmyk) {
            // Adobe writes CMYK JPEGs inverted: each channel already holds 255 - ink.
            for (unsigned x = 0; x < info.output_width; ++x) {
                uchar* px = row + 4 * x;
                const int k = px[3];
                px[0] = uchar(px[0] * k / 255);
                px[1] = uchar(px[1] * k / 255);
                px[2] = uchar(px[2] * k / 255);
                px[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    QImage result = std::move(*image);
    delete image;
    return result;
}

void DrawPicture(QPainter* p, const QRect& target, const QPicture& pic) {
    const QRect source = pic.boundingRect();
    if (source.isEmpty() || target.isEmpty()) return;
    p->save();
    p->translate(target.topLeft());
    p->scale(double(target.width()) / source.width(), double(target.height()) / source.height());
    p->translate(-source.topLeft());
    p->drawPicture(0, 0, pic);
    p->restore();
}

} // namespace

void StretchBitmapBits(QPainter* Canvas, const QRect& Target, const QString& Caption, bool AndMode,
                       const QImage& Bitmap) {
    try {
        if (Bitmap.isNull()) {
            WriteErrorLog(Caption + QStringLiteral(" ビットマップイメージの取得ができない　GETDIB()"));
            return;
        }
        const QPaintEngine* e = Canvas->paintEngine();
        const QPainter::CompositionMode old = Canvas->compositionMode();
        if (AndMode) {
            // A device without raster operations (PDF) gets the nearest blend.
            if (e && e->hasFeature(QPaintEngine::RasterOpModes))
                Canvas->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
            else if (e && e->hasFeature(QPaintEngine::BlendModes))
                Canvas->setCompositionMode(QPainter::CompositionMode_Multiply);
        }
        Canvas->drawImage(Target, Bitmap);
        Canvas->setCompositionMode(old);
    } catch (const std::exception& ex) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(Caption, QString::fromUtf8(ex.what())));
    }
}

void DrawImageRecord(TPageContext& C, const QString& Line) {
    const QChar sep = QLatin1Char(';');
    auto nextInt = [&] { return NextField(Line, sep).trimmed().toInt(); };
    const Integer x1 = nextInt(), y1 = nextInt(), x2 = nextInt(), y2 = nextInt();
    const QString file = NextField(Line, sep);
    const bool andMode = nextInt() != 0;
    if (file.isEmpty() || !QFileInfo::exists(file)) return;

    const QPoint a = C.DevicePoint(x1, y1), b = C.DevicePoint(x2, y2);
    const QRect target(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                       std::abs(b.y() - a.y()));
    const QString ext = QFileInfo(file).suffix().toUpper();
    try {
        if (ext == QLatin1String("BMP")) {
            StretchBitmapBits(C.Canvas, target, file, andMode, QImage(file, "BMP"));
        } else if (ext == QLatin1String("JPG")) {
            QString error;
            const QImage image = DecodeJpeg(file, C.IsPrinter, error);
            if (image.isNull()) {
                WriteErrorLog(QStringLiteral("%1:%2").arg(file, error));
                return;
            }
            StretchBitmapBits(C.Canvas, target, file, andMode, image);
        } else if (ext == QLatin1String("WMF") || ext == QLatin1String("EMF")) {
            QPicture pic;
            if (!pic.load(file)) {
                WriteErrorLog(QStringLiteral("%1:%2").arg(file, QStringLiteral("メタファイルを読み込めません")));
                return;
            }
            DrawPicture(C.Canvas, target, pic);
        }
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(file, QString::fromUtf8(e.what())));
    }
}
