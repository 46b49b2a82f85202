// Pictures on a page: bitmaps, JPEG photographs (decoded with libjpeg, fast on the screen and
// at best quality for the printer) and the library's own vector pictures.
#include "print/Drafton_ImageOut.h"

#include <QBuffer>
#include <QFile>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPaintEngine>
#include <QPainter>
#include <QPicture>
#include <QSet>

#include <algorithm>
#include <cmath>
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
    bool damaged; // missing or corrupt data
};

void JpegErrorExit(j_common_ptr info) {
    auto* err = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    std::longjmp(err->jump, 1);
}

// libjpeg goes on past missing or corrupt data and fills in what is not there: such a picture
// would cost what its header claims, not what its bytes hold. Its warnings refuse it.
void JpegEmitMessage(j_common_ptr info, int level) {
    if (level >= 0) return; // trace messages
    switch (info->err->msg_code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_BOGUS_PROGRESSION:
    case JWRN_NOT_SEQUENTIAL:
        break;
    default:
        return;
    }
    auto* err = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, err->message);
    err->damaged = true;
    std::longjmp(err->jump, 1);
}

// A picture larger than this (about an A3 sheet at 600 dpi) is not drawn: its pixels alone
// would take more memory than a page may cost.
constexpr qint64 kMaxPicturePixels = qint64(7200) * 10000;

// What the decoder itself may claim: a progressive picture keeps all its coefficients (two bytes
// a sample) until its last scan. Enough for a colour picture of the size above.
constexpr long kMaxDecoderBytes = 256L << 20;

const QString kTooLarge = QStringLiteral("画像が大きすぎます");

// Every scan of a progressive picture decodes every block of the channels it names: the work is
// the blocks summed over the scans. An encoder's progression costs under five passes over every
// channel; eight passes over a full-colour picture of the largest size are allowed, so a
// photograph of any allowed size is drawn and a file of many scans is refused before its
// decoder allocates anything.
constexpr qint64 kMaxJpegWork = 8 * 3 * (kMaxPicturePixels / 64);
// A scan of a few blocks still costs its set-up: counted as at least this many.
constexpr qint64 kMinScanWork = 1024;

// Where the decoder finds the marker after `at`, as it looks for one between segments and at the
// end of a scan's coded data: bytes other than 0xFF are skipped (libjpeg warns of them and goes
// on), a run of 0xFF is one, and 0xFF followed by 0 is coded data. The marker's code goes to
// `marker` and the position after it is returned; -1 when the bytes end first.
qsizetype NextJpegMarker(const unsigned char* b, qsizetype n, qsizetype at, unsigned char& marker) {
    for (;;) {
        while (at < n && b[at] != 0xFF) ++at;
        while (at < n && b[at] == 0xFF) ++at;
        if (at >= n) return -1;
        marker = b[at++];
        if (marker != 0) return at;
    }
}

// The work of decoding the picture whose header `info` has read, counted from the scan headers
// of its bytes, walked as the decoder reads them: every scan it would decode is counted.
qint64 JpegWork(const QByteArray& bytes, const jpeg_decompress_struct& info, int& scans) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qint64 work = 0;
    scans = 0;
    qsizetype at = 2; // after the start of image
    unsigned char marker = 0;
    // Where the bytes end first, the decoder meets their end too and refuses the picture there.
    while ((at = NextJpegMarker(b, n, at, marker)) >= 0) {
        if (marker == 0xD9) break; // end of image
        // Restarts (inside a scan's coded data too) and the temporary marker have no length.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (at + 1 >= n) break;
        const qsizetype length = (qsizetype(b[at]) << 8) | b[at + 1];
        if (at + length > n) break;
        if (marker == 0xDA) {
            ++scans;
            const int components = at + 2 < n ? b[at + 2] : 0;
            qint64 blocks = 0;
            for (int c = 0; c < components && 3 + 2 * c < length; ++c)
                for (int i = 0; i < info.num_components; ++i)
                    if (info.comp_info[i].component_id == b[at + 3 + 2 * c])
                        blocks += qint64(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
            work += std::max(blocks, kMinScanWork);
        }
        // A scan's coded data follows its header: the next marker search passes over it. A
        // length under 2 skips nothing beyond itself, as the decoder skips a segment it does not
        // read (a segment it reads refuses such a length).
        at += std::max<qsizetype>(length, 2);
    }
    return work;
}

bool PixelsAllowed(qint64 width, qint64 height) {
    return width > 0 && height > 0 && width * height <= kMaxPicturePixels;
}

// The smallest reduction by eighths (libjpeg's own) that still covers Wanted; 8 (none) when
// nothing smaller does or Wanted is not known.
unsigned JpegScaleEighths(qint64 width, qint64 height, QSize wanted) {
    if (wanted.isEmpty()) return 8;
    for (unsigned m = 1; m < 8; ++m)
        if ((width * m + 7) / 8 >= wanted.width() && (height * m + 7) / 8 >= wanted.height()) return m;
    return 8;
}

// Decodes a JPEG held in memory at about the size Wanted; a null image (with `error` set) when it
// cannot be read.
QImage DecodeJpeg(const QByteArray& bytes, bool bestQuality, QSize wanted, QString& error) {
    jpeg_decompress_struct info{};
    TJpegError err{};
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    err.mgr.emit_message = JpegEmitMessage;
    // Everything the jump may skip over is plain data owned outside this frame.
    QImage* volatile image = new QImage();
    if (setjmp(err.jump)) {
        // The decoder refuses to go past its memory limit by asking for a backing store.
        const bool tooLarge = !err.damaged && err.mgr.msg_code == JERR_NO_BACKING_STORE;
        jpeg_destroy_decompress(&info);
        delete image;
        error = tooLarge ? kTooLarge
                         : QStringLiteral("JPEG 画像が壊れています (%1)").arg(QString::fromLocal8Bit(err.message));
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
        error = kTooLarge;
        return QImage();
    }
    int scans = 0;
    if (JpegWork(bytes, info, scans) > kMaxJpegWork) {
        jpeg_destroy_decompress(&info);
        delete image;
        error = QStringLiteral("JPEG 画像のスキャンが多すぎます (%1 回)").arg(scans);
        return QImage();
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBX;
    info.dct_method = bestQuality ? JDCT_ISLOW : JDCT_IFAST;
    info.do_fancy_upsampling = bestQuality ? TRUE : FALSE;
    // The picture is drawn into its rectangle: decoded no larger than needed for it.
    info.scale_num = JpegScaleEighths(info.image_width, info.image_height, wanted);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    // The output buffer may still fail to be allocated.
    if (PixelsAllowed(info.output_width, info.output_height))
        *image = QImage(int(info.output_width), int(info.output_height), QImage::Format_RGBX8888);
    if (image->isNull()) {
        jpeg_destroy_decompress(&info);
        delete image;
        error = kTooLarge;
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

quint32 LittleEndian(const QByteArray& bytes, qsizetype at, int size) {
    quint32 v = 0;
    for (int i = size - 1; i >= 0; --i) v = (v << 8) | quint8(bytes.at(at + i));
    return v;
}

// Whether a bitmap's bytes hold the pixels its header claims: an uncompressed bitmap holds every
// row; a run-length one at most 255 pixels a byte pair. Other kinds are left to the reader.
bool BitmapBytesSuffice(const QByteArray& bytes, QSize size) {
    if (bytes.size() < 30) return false;
    const qint64 offset = LittleEndian(bytes, 10, 4);
    const qint64 headerSize = LittleEndian(bytes, 14, 4);
    const qint64 pixelBytes = bytes.size() - offset;
    if (offset < 26 || pixelBytes <= 0) return false;
    const qint64 bpp = LittleEndian(bytes, headerSize == 12 ? 24 : 28, 2);
    const qint64 compression = headerSize == 12 ? 0 : LittleEndian(bytes, 30, 4);
    const qint64 pixels = qint64(size.width()) * size.height();
    switch (compression) {
    case 0: // plain
    case 3: // bit fields
    case 6: // bit fields with alpha
        return (qint64(size.width()) * bpp + 31) / 32 * 4 * size.height() <= pixelBytes;
    case 1: // run-length, 8 and 4 bits
    case 2:
        return pixels <= pixelBytes / 2 * 255;
    default:
        return true;
    }
}

// A bitmap held in memory, refused before decoding when its header claims too many pixels or
// more than its bytes hold; read at about the size Wanted.
QImage DecodeBitmap(const QByteArray& bytes, QSize wanted, QString& error) {
    if (bytes.isEmpty()) {
        error = QStringLiteral("ファイルが空です");
        return QImage();
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "BMP");
    // A negative height is a bitmap stored top row first.
    const qint64 width = reader.size().width(), height = std::abs(qint64(reader.size().height()));
    if (width <= 0 || height <= 0) {
        error = QStringLiteral("ビットマップ画像として読めません");
        return QImage();
    }
    if (!PixelsAllowed(width, height)) {
        error = kTooLarge;
        return QImage();
    }
    const QSize size{int(width), int(height)};
    if (!BitmapBytesSuffice(bytes, size)) {
        error = QStringLiteral("ビットマップ画像が壊れています (画素のデータが足りません)");
        return QImage();
    }
    // The reader refuses, as if broken, a picture whose pixels at four bytes exceed its own
    // allocation limit (megabytes, 0 for none).
    const qint64 readerLimit = qint64(QImageReader::allocationLimit()) << 20;
    if (readerLimit > 0 && width * height * 4 >= readerLimit + (qint64(1) << 20)) {
        error = kTooLarge;
        return QImage();
    }
    if (!wanted.isEmpty() && (wanted.width() < size.width() || wanted.height() < size.height()))
        reader.setScaledSize(wanted.boundedTo(size));
    QImage image = reader.read();
    if (image.isNull()) error = QStringLiteral("ビットマップ画像が壊れています");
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

// What the preview keeps of the page it shows (see KeepPageMemo).
struct TPageMemo {
    QString key;
    // A decoded picture, or the reason it was refused, by file, file state, size and quality.
    struct TPicture {
        QImage image;
        QString error;
    };
    QHash<QString, TPicture> pictures;
    qint64 pictureBytes = 0;
    QSet<QString> logged;
};

// The pictures a page keeps for its repaints: about two full sheets on the screen at 200 %.
constexpr qint64 kMaxMemoBytes = qint64(64) << 20;

TPageMemo& Memo() {
    static TPageMemo memo;
    return memo;
}

// The memo serves the screen; the printer draws each page once.
bool MemoServes(const TPageContext& C) { return !C.IsPrinter && !Memo().key.isEmpty(); }

// The picture of file drawn into target: decoded (or refused) once while the memo keeps the page.
TPageMemo::TPicture PictureOf(const TPageContext& C, const QString& file, const QString& ext, QSize wanted) {
    QString key;
    if (MemoServes(C)) {
        const QFileInfo info(file); // check-sources: outside data roots
        key = QStringLiteral("%1|%2|%3|%4x%5|%6")
                  .arg(info.absoluteFilePath())
                  .arg(info.size())
                  .arg(info.lastModified().toMSecsSinceEpoch())
                  .arg(wanted.width())
                  .arg(wanted.height())
                  .arg(C.IsPrinter);
        const auto found = Memo().pictures.constFind(key);
        if (found != Memo().pictures.cend()) return *found;
    }
    TPageMemo::TPicture picture;
    QByteArray bytes;
    if (!ReadInputFile(file, kMaxPictureBytes, bytes, &picture.error)) return picture; // not kept: may be passing
    picture.image = DecodePicture(bytes, ext, wanted, C.IsPrinter, picture.error);
    if (!picture.image.isNull()) picture.error.clear();
    else picture.error = QStringLiteral("%1:%2").arg(file, picture.error);
    if (!key.isEmpty() && Memo().pictureBytes + picture.image.sizeInBytes() <= kMaxMemoBytes) {
        Memo().pictureBytes += picture.image.sizeInBytes();
        Memo().pictures.insert(key, picture);
    }
    return picture;
}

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
        if (ext == QLatin1String("BMP") || ext == QLatin1String("JPG")) {
            // The rectangle in the device's own pixels (the canvas maps the zoom).
            const QRectF drawn = C.Canvas->combinedTransform().mapRect(QRectF(target));
            const QSize wanted(int(std::clamp<double>(std::ceil(drawn.width()), 1, kDeviceLimit)),
                               int(std::clamp<double>(std::ceil(drawn.height()), 1, kDeviceLimit)));
            const TPageMemo::TPicture picture = PictureOf(C, file, ext, wanted);
            if (picture.image.isNull()) {
                WritePageErrorLog(C, picture.error);
                return;
            }
            StretchBitmapBits(C.Canvas, target, file, andMode, picture.image);
        } else {
            QByteArray bytes;
            QString error;
            if (!ReadInputFile(file, kMaxPictureBytes, bytes, &error)) {
                WritePageErrorLog(C, error);
                return;
            }
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QPicture pic;
            if (!pic.load(&buffer)) {
                WritePageErrorLog(C, QStringLiteral("%1:%2").arg(file, QStringLiteral("メタファイルを読み込めません")));
                return;
            }
            DrawPicture(C.Canvas, target, pic);
        }
    } catch (const std::exception& e) {
        WriteErrorLog(QStringLiteral("%1:%2").arg(file, QString::fromUtf8(e.what())));
    }
}

} // namespace

QImage DecodePicture(const QByteArray& Bytes, const QString& Ext, QSize Wanted, bool BestQuality, QString& Error) {
    if (Ext == QLatin1String("BMP")) return DecodeBitmap(Bytes, Wanted, Error);
    return DecodeJpeg(Bytes, BestQuality, Wanted, Error);
}

void KeepPageMemo(const QString& Key) {
    TPageMemo& memo = Memo();
    if (memo.key == Key) return;
    memo = TPageMemo{};
    memo.key = Key;
}

void WritePageErrorLog(const TPageContext& C, const QString& Message) {
    if (MemoServes(C)) {
        if (Memo().logged.contains(Message)) return;
        Memo().logged.insert(Message);
    }
    WriteErrorLog(Message);
}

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
    if (file.isEmpty() || !QFileInfo(file).isFile()) return; // check-sources: outside data roots
    DrawPictureFile(C, x1, y1, x2, y2, file, andMode && !C.AndFirst);
}

