#pragma once
// The preview window of the print library: one page of a print data file at a time, over its
// form file, with zoom, paging, page jump, margins, printing and the previous / next report
// buttons; saving the shown document as a file set and opening such a set; and the hint window
// of the library's start-up.
#include <QDialog>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "core/uAccRecord.h"

class QFileDialog;
class QLabel;
class QScrollArea;
class QToolButton;
class Tfmyohaku;
class TImageDispForm;
struct TPDPVDEF;

// Opens the modal preview of the document that the record names and answers how the user left
// it: -1 previous report, 0 aborted (or nothing shown), 1 next report or closed normally.
Integer StartPreview(TPDPVDEF& PDPVPARA);

// The library's start-up: hints are shown in the larger hint window of the library.
void InstallBigHintWindow();

// Display zoom of the preview in tenths (5..20, 10 = 100 %).
extern Integer PreviewZoom;
// Set while a page is painted and while a preview is saved or loaded; no paint runs meanwhile.
extern bool PaintBusy;
// The window StartPreview shows, while it exists.
extern TImageDispForm* ImageDispForm;

// StartPreview up to showing the window: checks the files, copies the record into the global one,
// prepares the printer and makes the window ready to show. nullptr when a file is missing (the
// user was told).
TImageDispForm* PreparePreview(TPDPVDEF& P);

// The lines of a print data file saved as the preview set D/B: "*FORMFILE=" names D/B.dfr (or
// nothing without a form file), "FORM" records name copies D/B_FORMAT-i.dfr, "IMAGE" records
// copies D/B_<file name>, and the first "CHART" record becomes the image D/B_CHART.WMF. The
// named files are copied (and the chart saved) on the way; each copy that fails is added to
// Failures.
QStringList RewriteSavedPreview(const QStringList& Source, const QString& D, const QString& B, bool HasFormFile,
                                QStringList* Failures = nullptr);

// The hint window: hints in the "System" face.
class TBigHintWindow {
public:
    static QString FontName() { return QStringLiteral("System"); }
};

// The sheet's printable area; the page is drawn onto it.
class TImagePaintBox : public QWidget {
    Q_OBJECT
public:
    explicit TImagePaintBox(TImageDispForm* form, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TImageDispForm* FForm;
};

class TImageDispForm : public QDialog {
    Q_OBJECT
public:
    explicit TImageDispForm(QWidget* parent = nullptr);
    ~TImageDispForm() override;

    QWidget* SpeedBar = nullptr;
    QToolButton* CloseButton = nullptr;
    QToolButton* PrintButton = nullptr;
    QToolButton* PrintSetupButton = nullptr;
    QToolButton* SB_MARGIN = nullptr;
    QToolButton* ZoomJustButton = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* ZoomInButton = nullptr;
    QToolButton* ZoomOutButton = nullptr;
    QLabel* DispZoom = nullptr;
    QToolButton* PgJump = nullptr;
    QToolButton* TopPage = nullptr;
    QToolButton* PrevPage = nullptr;
    QToolButton* NextPage = nullptr;
    QToolButton* LastPage = nullptr;
    QToolButton* CurrentPage = nullptr;
    QLabel* WherePage = nullptr;
    QToolButton* PrevPaper = nullptr;
    QToolButton* NextPaper = nullptr;
    QToolButton* ImageOut = nullptr;
    QToolButton* ImageOpen = nullptr;
    QToolButton* ImageOpenCancel = nullptr;
    QScrollArea* ImagePaintScrollBox = nullptr;
    QWidget* PaperPanel = nullptr;
    TImagePaintBox* ImagePaintBox = nullptr;

    Tfmyohaku* FYOHAKU = nullptr;
    Integer FPX = 0;
    Integer FPY = 0;
    double FXPixel = 0;
    double FYPixel = 0;
    std::unique_ptr<QStringList> OrientationList;
    // The document's settings while a saved preview is shown.
    Integer FPAPERSIZE = 0, FOUTPUTPAPER = 0, FORIENTATION = 0, FTOPMARGIN = 0, FLEFTMARGIN = 0;
    TColor FNETC1 = 0, FNETC2 = 0, FUSERC1 = 0, FUSERC2 = 0;
    bool FFORMPRINT = false;
    Integer FCloseBool = 0;

    // Handlers.
    void FormCreate();
    void FormShow();
    void FormResize();
    void FormDeactivate();
    void ImagePaintBoxPaint(QPainter& Canvas);
    void ZoomDisp();
    void ZoomInButtonClick();
    void ZoomOutButtonClick();
    void SpeedButton3Click();
    void ZoomJustButtonClick();
    void DispPrev();
    void DispNext();
    void Top_PageClick();
    void Bottom_PageClick();
    void PgJumpClick();
    void PrintButtonClick();
    void CurrentPageClick();
    void PrintSetupButtonClick();
    void SB_MARGINClick();
    void CloseButtonClick();
    void PrevPaperClick();
    void NextPaperClick();
    void ImageSave_Click();
    void ImageOpen_Click();
    void ImageOpenCancel_Click();
    void ImagePaintBoxMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, int X, int Y);
    void ImagePaintBoxMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, int X, int Y);
    void ImagePaintBoxMouseUp();

    // Applies the orientation of the shown page to the printer.
    void ApplyPageOrientation();
    // Shows the saved preview FileName in place of the document (the open handler's work after
    // its dialog; the document's settings must be kept in the window's fields before).
    void OpenSavedPreview(const QString& FileName);
    // Page count, form fields and page orientations of the current files again.
    void ReloadDocument();
    // The file dialogs of saving and opening previews (made on first use).
    QFileDialog* SaveDialog1();
    QFileDialog* OpenDialog1();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showWherePage();
    // Largest zoom (20 down to 5) at which the whole sheet fits the scroll box; 0 when none.
    Integer FittingZoom(int* Width = nullptr, int* Height = nullptr) const;
    // Runs a dialog of the window; the window then counts as activated again right away, as
    // the page and zoom handlers expect.
    int RunInnerDialog(QDialog& Dialog);
    void AfterInnerDialog();
    void ShowImageDispForms();
    // A message of a paint, shown once the paint is over; the same message is not repeated by
    // the repaints that follow it.
    void ReportAfterPaint(const QString& Text);
    QString FPaintMessage;
    bool FActivatedOnce = false;
    bool FInnerDialogClosed = false;
    // The fit of the activation may run before the window has its final (maximised) size: the
    // first resize after the window is shown fits the sheet again.
    bool FFitOnResize = false;
    void FitSheet();
    QFileDialog* FSaveDialog = nullptr;
    QFileDialog* FOpenDialog = nullptr;
    QWidget* FScrollContent = nullptr;
};
