// Saved previews: the shown document stored as a file set (the data file with its file
// references rewritten, copies of the form, sub-form and picture files, the chart as a picture)
// and such a set opened in place of the document, and the way back to it.
#include "print/Drafton_Imagedsp.h"

#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_Record.h"

#include "core/uAccMessage.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolButton>

#include <exception>
#include <stdexcept>

namespace {

using platform::codec::TextEncoding;

// The file-name part of a path written on either platform (the records may hold "C:\img\a.bmp").
QString baseFileName(const QString& path)
{
    const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(cut + 1);
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

struct TextLines {
    QStringList lines;
    TextEncoding encoding = TextEncoding::Utf8;
};

// A text file as lines, with the encoding it was written in.
TextLines loadLines(const QString& path)
{
    TextLines t;
    QString text;
    QString error;
    QByteArray bytes;
    if (!ReadInputFile(path, kMaxPrintTextBytes, bytes, &error))
        throw std::runtime_error(error.toStdString());
    t.encoding = platform::codec::detectEncoding(bytes);
    text = platform::codec::decode(bytes, t.encoding);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    t.lines = text.split(QLatin1Char('\n'));
    if (!t.lines.isEmpty() && t.lines.last().isEmpty()) t.lines.removeLast();
    return t;
}

void saveLines(const QString& path, const QStringList& lines, TextEncoding encoding)
{
    QString text;
    for (const QString& l : lines) text += l + QStringLiteral("\r\n");
    QString error;
    if (!platform::replaceFileContents(path, platform::codec::encode(text, encoding), &error)) // check-sources: outside data roots (the folder the operator saves into)
        throw std::runtime_error(error.toStdString());
}

Integer intField(const QString& line, Integer n)
{
    return FieldInt(NthField(line, QStringLiteral(";"), n));
}

QString field(const QString& line, Integer n)
{
    return NthField(line, QStringLiteral(";"), n);
}

// A copy that fails is noted for the saver to report: a set that names a missing copy is no
// saved preview.
void copyNoting(const QString& from, const QString& to, QStringList* failures)
{
    QString error;
    if (!platform::copyFileReplacing(from, to, &error) && failures) // check-sources: outside data roots (the folder the operator saves into)
        failures->append(error.isEmpty() ? from : error);
}

// Only a picture the renderer draws is copied into a set: a regular file (no link) of its kinds
// whose first bytes say so. An image record may name any file at all.
void copyPictureNoting(const QString& from, const QString& to, QStringList* failures)
{
    const QFileInfo info(from); // check-sources: outside data roots
    const QString ext = info.suffix().toUpper();
    const char* magic = ext == QLatin1String("BMP")   ? "BM"
                        : ext == QLatin1String("JPG") ? "\xFF\xD8"
                        : ext == QLatin1String("WMF") || ext == QLatin1String("EMF") ? "QPIC"
                                                                                     : nullptr;
    QByteArray head;
    if (magic && !info.isSymLink() && ReadInputFile(from, 4, head, nullptr, true) && head.startsWith(magic)) {
        copyNoting(from, to, failures);
        return;
    }
    if (failures) {
        if (!info.exists() && !info.isSymLink()) copyNoting(from, to, failures); // says it is missing
        else failures->append(QStringLiteral("%1: 印刷できる画像ファイルではありません。").arg(from));
    }
}

QString imageRecord(const QString& line, Integer first, const QString& file)
{
    return QStringLiteral("IMAGE;%1;%2;%3;%4;%5;0;")
        .arg(intField(line, first))
        .arg(intField(line, first + 1))
        .arg(intField(line, first + 2))
        .arg(intField(line, first + 3))
        .arg(file);
}

} // namespace

// The data file's lines with the references to other files turned into the saved set's own
// (D the folder, B the base name), copying those files into the set.
QStringList RewriteSavedPreview(const QStringList& Source, const QString& D, const QString& B, bool HasFormFile,
                                QStringList* Failures)
{
    QStringList lines = Source;
    const QDir dir(D); // check-sources: names only
    for (QString& l : lines) {
        if (!l.startsWith(QLatin1String("*FORMFILE="))) continue;
        l = QStringLiteral("*FORMFILE=") + (HasFormFile ? dir.filePath(B + QStringLiteral(".dfr")) : QString());
        break;
    }
    int i = 0;
    for (QString& l : lines) {
        if (!l.startsWith(QLatin1String("FORM;"))) continue;
        ++i;
        const QString copy = dir.filePath(QStringLiteral("%1_FORMAT-%2.dfr").arg(B).arg(i));
        copyNoting(field(l, 1), copy, Failures);
        l = QStringLiteral("FORM;%1;%2;%3;%4;").arg(copy, field(l, 2)).arg(intField(l, 3)).arg(intField(l, 4));
    }
    for (QString& l : lines) {
        if (!l.startsWith(QLatin1String("IMAGE;"))) continue;
        const QString source = field(l, 5);
        const QString copy = dir.filePath(B + QLatin1Char('_') + baseFileName(source));
        copyPictureNoting(source, copy, Failures);
        l = imageRecord(l, 1, copy);
    }
    for (QString& l : lines) {
        if (!l.startsWith(QLatin1String("CHART;"))) continue;
        const QString picture = dir.filePath(B + QStringLiteral("_CHART.WMF"));
        SaveChartMetafile(picture);
        l = imageRecord(l, 2, picture);
        break;
    }
    return lines;
}

QFileDialog* TImageDispForm::SaveDialog1()
{
    if (!FSaveDialog) {
        FSaveDialog = new QFileDialog(this);
        FSaveDialog->setObjectName(QStringLiteral("SaveDialog1"));
        FSaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        FSaveDialog->setOption(QFileDialog::DontConfirmOverwrite);
        FSaveDialog->setDefaultSuffix(QStringLiteral("dpv"));
        FSaveDialog->setNameFilter(QStringLiteral("印刷（プレビュー）ファイルの保存 (*.dpv)"));
    }
    return FSaveDialog;
}

QFileDialog* TImageDispForm::OpenDialog1()
{
    if (!FOpenDialog) {
        FOpenDialog = new QFileDialog(this);
        FOpenDialog->setObjectName(QStringLiteral("OpenDialog1"));
        FOpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
        FOpenDialog->setFileMode(QFileDialog::ExistingFile);
        FOpenDialog->setDefaultSuffix(QStringLiteral("dpv"));
        FOpenDialog->setNameFilter(QStringLiteral("印刷（プレビュー）ファイルの読込 (*.dpv)"));
    }
    return FOpenDialog;
}

void TImageDispForm::ImageSave_Click()
{
    if (PaintBusy) return;
    PaintBusy = true;
    try {
        const QString documents = SpecialFolderPath(5);
        QFileDialog* dlg = SaveDialog1();
        dlg->setDirectory(documents);
        dlg->selectFile(QDir(documents).filePath(withoutExtension(baseFileName(PDPVDEF.Title)) + QStringLiteral(".dpv")));
        if (RunInnerDialog(*dlg) == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
            const QFileInfo chosen(dlg->selectedFiles().first()); // check-sources: names only
            const TextLines data = loadLines(CurrentDataFile);
            const QString D = chosen.absolutePath();
            const QString B = withoutExtension(chosen.fileName());
            QStringList failures;
            const QStringList lines = RewriteSavedPreview(data.lines, D, B, !CurrentFormFile.isEmpty(), &failures);
            if (!CurrentFormFile.isEmpty()) {
                const TextLines form = loadLines(CurrentFormFile);
                saveLines(QDir(D).filePath(B + QStringLiteral(".dfr")), form.lines, form.encoding);
            }
            // The index is written last, and only when everything it names is there.
            if (!failures.isEmpty()) throw std::runtime_error(failures.join(QLatin1Char('\n')).toStdString());
            saveLines(QDir(D).filePath(B + QStringLiteral(".dpv")), lines, TextEncoding::Utf8);
        }
    } catch (const std::exception& e) {
        LogException(QStringLiteral("PREVIEW.Text作成"), e);
        ShowMessageText(1, QStringLiteral("印刷プレビューを保存できませんでした。\n%1").arg(QString::fromUtf8(e.what())),
                        {mbOK});
    }
    FormResize();
    PaintBusy = false;
}

void TImageDispForm::ImageOpen_Click()
{
    if (PaintBusy) return;
    PaintBusy = true;
    try {
        const QString documents = SpecialFolderPath(5);
        QFileDialog* dlg = OpenDialog1();
        dlg->setDirectory(documents);
        if (RunInnerDialog(*dlg) == QDialog::Accepted && !dlg->selectedFiles().isEmpty()) {
            TPDPVDEF& G = PDPVDEF;
            FPAPERSIZE = G.PaperSize;
            FOUTPUTPAPER = G.OutPutPaper;
            FORIENTATION = G.Orientation;
            FTOPMARGIN = G.TMARGIN;
            FLEFTMARGIN = G.LMARGIN;
            FNETC1 = G.NETCOLOR1;
            FNETC2 = G.NETCOLOR2;
            FUSERC1 = G.UserColor1;
            FUSERC2 = G.UserColor2;
            FFORMPRINT = G.FORMPRINT;
            const QString chosen = dlg->selectedFiles().first();
            if (QFileInfo::exists(chosen)) OpenSavedPreview(chosen); // check-sources: outside data roots
        }
    } catch (const std::exception& e) {
        LogException(QStringLiteral("PREVIEW.Text読込"), e);
    }
    FormResize();
    ImagePaintBox->update();
    PaintBusy = false;
}

void TImageDispForm::OpenSavedPreview(const QString& FileName)
{
    const TextLines t = loadLines(FileName);
    if (t.lines.isEmpty() || !IsDraftonMagic(t.lines.first())) {
        ShowMessageText(1, QStringLiteral("[DRAFTONX]印刷ファイルではありません。"), TMsgDlgButtons{mbOK});
        return;
    }
    const QString formFile = DraftonHeaderValue(t.lines, QStringLiteral("*FORMFILE="));
    // A set whose form is gone is not opened; the document stays. A form that is there but cannot
    // be read is said once, here.
    if (!formFile.isEmpty()) {
        if (!QFileInfo::exists(formFile)) return; // check-sources: outside data roots
        if (const QString problem = PrintFileProblem(formFile, true); !problem.isEmpty()) {
            ShowMessageText(1, problem, TMsgDlgButtons{mbOK});
            return;
        }
    }
    CurrentDataFile = FileName;
    CurrentFormFile = formFile;
    TPDPVDEF& G = PDPVDEF;
    G.PaperSize = DraftonHeaderInteger(t.lines, QStringLiteral("*PAPERSIZE="), 9);
    G.OutPutPaper = DraftonHeaderInteger(t.lines, QStringLiteral("*OUTPUTPAPER="), 9);
    G.Orientation = DraftonHeaderInteger(t.lines, QStringLiteral("*ORIENTATION="), 0);
    G.TMARGIN = DraftonHeaderInteger(t.lines, QStringLiteral("*TOPMARGIN="), 0);
    G.LMARGIN = DraftonHeaderInteger(t.lines, QStringLiteral("*LEFTMARGIN="), 0);
    G.NETCOLOR1 = TColor(DraftonHeaderInteger(t.lines, QStringLiteral("*NETC1="), 0));
    G.NETCOLOR2 = TColor(DraftonHeaderInteger(t.lines, QStringLiteral("*NETC2="), 0));
    G.UserColor1 = TColor(DraftonHeaderInteger(t.lines, QStringLiteral("*USERC1="), 0));
    G.UserColor2 = TColor(DraftonHeaderInteger(t.lines, QStringLiteral("*USERC2="), 0));
    G.FORMPRINT = DraftonHeaderValue(t.lines, QStringLiteral("*FORMPRINT=")) == QLatin1String("TRUE");
    ReloadDocument();
    ImageOpenCancel->setEnabled(true);
}

void TImageDispForm::ReloadDocument()
{
    ComputeTotalPages();
    PrintPageNo = PreviewPageNo;
    showWherePage();
    ReadFormVersion(CurrentFormFile);
    HensuuYomikomi(CurrentFormFile, 0, 0, FXPixel, FYPixel);
    OrientationList = std::make_unique<QStringList>(
        ReadOrientationList(CurrentDataFile, PDPVDEF.Orientation).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
    ApplyPageOrientation();
}

void TImageDispForm::ImageOpenCancel_Click()
{
    if (PaintBusy) return;
    try {
        ImageOpenCancel->setEnabled(false);
        TPDPVDEF& G = PDPVDEF;
        // The document is back when either of its files differs from the one shown: a document
        // without a form file and a saved set of it share the empty form name.
        if (CurrentFormFile == G.FormFile.str() && CurrentDataFile == G.DataFile.str()) return;
        CurrentFormFile = G.FormFile;
        CurrentDataFile = G.DataFile;
        G.PaperSize = FPAPERSIZE;
        G.OutPutPaper = FOUTPUTPAPER;
        G.Orientation = FORIENTATION;
        G.TMARGIN = FTOPMARGIN;
        G.LMARGIN = FLEFTMARGIN;
        G.NETCOLOR1 = FNETC1;
        G.NETCOLOR2 = FNETC2;
        G.UserColor1 = FUSERC1;
        G.UserColor2 = FUSERC2;
        G.FORMPRINT = FFORMPRINT;
        ReloadDocument();
        FormResize();
        ImagePaintBox->update();
    } catch (const std::exception& e) {
        LogException(QStringLiteral("PREVIEW.読込取消"), e);
    }
}
