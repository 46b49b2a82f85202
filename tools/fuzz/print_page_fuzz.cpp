// The print data reader and page renderer on arbitrary bytes: data files, form files and pictures
// come from outside, so no input may crash, hang or exhaust the renderer, and a page leaves the
// renderer's state as it found it.
#include "core/uAccMessage.h"
#include "platform/win/shell_folders.h"
#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Record.h"

#include "FuzzSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

namespace {

// Message boxes (a missing file) are answered at once.
class Answering : public IMessageService {
public:
    Integer showMessageBox2(TMessage2InfoRec&) override { return mrOk; }
    Integer showMessageBox(TMessageInfoRec&) override { return mrOk; }
};

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    fuzzsupport::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size(),
                       "scratch file");
}

// The folder every input file lies in. Records name them "f.frm", "p.jpg" and "p.bmp"; those
// names are made absolute here (the working folder is libFuzzer's, which reads its corpus there).
QString folder() {
    static const QString path = [] {
        const QString data = fuzzsupport::scratchFile("d.txt");
        const QString dir = QFileInfo(data).absolutePath();
        qputenv(platform::kSettingsRootVariable, QFile::encodeName(dir));
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return dir;
    }();
    return path;
}

QByteArray withFolder(QByteArray text, const QString& dir) {
    for (const char* name : {"f.frm", "p.jpg", "p.bmp"})
        text.replace(name, QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(name)));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString dir = folder();
    static int argc = 1;
    static char name[] = "print_page_fuzz";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* a = new QApplication(argc, argv);
        static Answering answering;
        SetMessageService(&answering);
        InitPDPVDEF(PDPVDEF);
        ImageOutStartup();
        return a;
    }();
    (void)app;

    // The input is the data file; after each 0xFF 0x00 0xFF marker come the form file, a JPEG
    // and a bitmap that its records may name.
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray marker("\xFF\x00\xFF", 3);
    QList<QByteArray> parts;
    qsizetype from = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype at = bytes.indexOf(marker, from);
        if (at < 0) break;
        parts << bytes.mid(from, at - from);
        from = at + marker.size();
    }
    parts << bytes.mid(from);
    while (parts.size() < 4) parts << QByteArray();
    const QString dataPath = dir + QStringLiteral("/d.txt"), formPath = dir + QStringLiteral("/f.frm");
    writeFile(dataPath, withFolder(parts[0], dir));
    writeFile(formPath, withFolder(parts[1], dir));
    writeFile(dir + QStringLiteral("/p.jpg"), parts[2]);
    writeFile(dir + QStringLiteral("/p.bmp"), parts[3]);
    // The log of failed records is not what is tested; it must not fill the disk in a long run.
    QFile::remove(ErrorLogPath());

    CurrentDataFile = dataPath;
    CurrentFormFile = formPath;
    PDPVDEF.PageBango.Switch = true;
    try {
        HensuuYomikomi(formPath, 0, 0, 0.2, 0.2);
    } catch (const std::exception&) {
        // Logged and passed on by the reader; the pages are drawn without fields.
    }
    ComputeTotalPages();
    ReadOrientationList(dataPath, 0);

    QImage page(420, 594, QImage::Format_RGB32);
    TTextFile form, dataFile;
    AssignPrintText(form, formPath);
    AssignPrintText(dataFile, dataPath);
    TPrintTextFile F, D;
    F.Open(form);
    D.Open(dataFile);
    LeftOffset = 100;
    TopOffset = 100;
    // The preview's way: a page's pictures and complaints are kept for its repaints.
    KeepPageMemo(QStringLiteral("fuzz"));
    for (int n = 1; n <= 3 && !D.Eof(); ++n) {
        page.fill(Qt::white);
        QPainter p(&page);
        PrintPageNo = n;
        if (SkipToPage(F, n, true))
            RenderPage(QStringLiteral("FOM"), F, &p, 96, 0.2, 0.2, 10, n % 2 == 0, 0, 0, 0);
        RenderPage(QStringLiteral("DAT"), D, &p, 96, 0.2, 0.2, 10, n % 2 == 0, (n - 1) % 5, 0, 0);
        fuzzsupport::check(LeftOffset == 100 && TopOffset == 100, "page origin restored");
        fuzzsupport::check(p.worldTransform().isIdentity(), "canvas restored");
    }
    KeepPageMemo(QString());
    return 0;
}
