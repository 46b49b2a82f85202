// Pictures on a page: bitmaps, JPEG photographs (decoded with libjpeg, fast on the screen and
// at best quality for the printer) and the library's own vector pictures.
#include "print/Drafton_ImageOut.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>

#include <csetjmp>
#include <cstdio>
#include <memory>

#include <jpeglib.h>
#include <jerror.h>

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

// A picture larger than this (about an A3 sheet at 600 dpi) is not drawn: its pixels alone
// would take more memory than a page may cost.
constexpr qint64 kMaxPicturePixels = qint64(7200) * 10000;

// What the decoder itself may claim: a progressive picture keeps all its coefficients (two bytes
// a sample) until its last scan. Enough for a colour picture of the size above.
constexpr long kMaxDecoderBytes = 256L << 20;

bool PixelsAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

// Decodes a JPEG held in memory; a null image (with `error` set) when it cannot be read.
QImage DecodeJpeg(const QByteArray& bytes, bool bestQuality, QString& error) {
    jpeg_decompress_struct info{};
    TJpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    // Everything the jump may skip over is plain data owned outside this frame.
    QImage* volatile image = new QImage();
    if (setjmp(err.jump)) {
        // The decoder refuses to go past its memory limit by asking for a backing store.
        const bool tooLarge = err.mgr.msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&info);
        delete image;
        error = tooLarge ? QStringLiteral("画像が大きすぎます") : QString::fromLocal8Bit(err.message);
        return QImage();
    }
    jpeg_create_decompress(&info);
    info.mem->max_memory_to_use = kMaxDecoderBytes;
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_read_header(&info, TRUE);
    // The header's size is the file's claim: checked before the decoder allocates anything for it.
    if (!PixelsAllowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        delete image;
        error = QStringLiteral("画像が大きすぎます");
        return QImage();
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    info.dct_method = bestQuality ? JDCT_ISLOW : JDCT_IFAST;
    info.do_fancy_upsampling = bestQuality ? TRUE : FALSE;
    jpeg_start_decompress(&info);
    // The output buffer may still fail to be allocated.
    if (PixelsAllowed(info.output_width, info.output_height))
        *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGBX8888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        delete image;
        error = QStringLiteral("画像が大きすぎます");
        return QImage();
    }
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

// A bitmap held in memory, refused before decoding when its header claims too many pixels.
QImage DecodeBitmap(const QByteArray& bytes, QString& error) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    const QSize size = reader.size();
    if (!PixelsAllowed(size.width(), size.height())) {
        error = QStringLiteral("画像が大きすぎます");
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull()) error = reader.errorString();
    return image;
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
        const QPainter::CompositionMode old = Canvas->compositionMode();
        // Where the canvas cannot combine, the renderer painted the picture under everything.
        if (AndMode && CanvasCombines(Canvas)) Canvas->setCompositionMode(QPainter::RasterOp_SourceAndDestination);
        Canvas->drawImage(Target, Bitmap);
        Canvas->setCompositionMode(old);
    } catch (const std::exception& ex) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(Caption, QString::fromUtf8(ex.what())));
    }
}

namespace {

void DrawPictureFile(TPageContext& C, Integer x1, Integer y1, Integer x2, Integer y2, const QString& file,
                     bool andMode) {
    const QPoint a = C.DevicePoint(x1, y1), b = C.DevicePoint(x2, y2);
    const QRect target(std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::abs(b.x() - a.x()),
                       std::abs(b.y() - a.y()));
    const QString ext = QFileInfo(file).suffix().toUpper();
    if (ext != QLatin1String("BMP") && ext != QLatin1String("JPG") && ext != QLatin1String("WMF") &&
        ext != QLatin1String("EMF"))
        return;
    try {
        QByteArray bytes;
        QString error;
        if (!ReadInputFile(file, kMaxPictureBytes, bytes, &error)) {
            WriteErrorLog(error);
            return;
        }
        if (ext == QLatin1String("BMP") || ext == QLatin1String("JPG")) {
            const QImage image =
                ext == QLatin1String("BMP") ? DecodeBitmap(bytes, error) : DecodeJpeg(bytes, C.IsPrinter, error);
            if (image.isNull()) {
                WriteErrorLog(QStringLiteral("%1:%2").arg(file, error));
                return;
            }
            StretchBitmapBits(C.Canvas, target, file, andMode, image);
        } else {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QPicture pic;
            if (!pic.load(&buffer)) {
                WriteErrorLog(QStringLiteral("%1:%2").arg(file, QStringLiteral("メタファイルを読み込めません")));
                return;
            }
            DrawPicture(C.Canvas, target, pic);
        }
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(file, QString::fromUtf8(e.what())));
    }
}

} // namespace

bool CanvasCombines(QPainter* Canvas) {
    // Only the raster engine really combines; the PDF engine (and so every printer here) claims
    // raster operations but writes a plain copy.
    const QPaintEngine* e = Canvas ? Canvas->paintEngine() : nullptr;
    return e && e->type() == QPaintEngine::Raster && e->hasFeature(QPaintEngine::RasterOpModes);
}

void DrawImageRecord(TPageContext& C, const QString& Line, bool FirstPass) {
    const QChar sep = QLatin1Char(';');
    auto nextInt = [&] { return FieldInt(NextField(Line, sep)); };
    const Integer x1 = nextInt(), y1 = nextInt(), x2 = nextInt(), y2 = nextInt();
    const QString file = NextField(Line, sep);
    const bool andMode = nextInt() != 0;
    const bool andUnder = andMode && C.AndFirst;
    if (FirstPass != andUnder) return;
    if (andUnder ? C.AndLayer == TAndLayer::Done : C.AndLayer == TAndLayer::Alone) return;
    if (file.isEmpty() || !QFileInfo(file).isFile()) return;
    DrawPictureFile(C, x1, y1, x2, y2, file, andMode && !C.AndFirst);
}

