/*
 * Shows a print job on screen as a scrollable, zoomable sheet before it goes to the printer.
 * StartPreview has PreparePreview copy the job into the global PDPVDEF, check its files, set up
 * the shared printer and build the window, then runs it modally and returns how it was closed.
 * Inside the window, handlers change the shared page number or zoom, FormResize turns printer
 * paper sizes into pixels, and the paint box calls back into the form, which reads both files
 * again and draws the form page beneath the data page. Page, zoom and job settings are globals
 * shared with the printing code, so anything that prints from here puts them back or reads them
 * again afterwards.
 */
#include "print/Drafton_Imagedsp.h"

#include "print/Drafton_Function.h"
#include "print/Drafton_ImageOut.h"
#include "print/Drafton_PrintIng.h"
#include "print/Drafton_Record.h"
#include "print/Drafton_Vdb.h"
#include "print/Drafton_yohaku.h"

#include "core/uAccMessage.h"
#include "core/z5CodePage.h"
#include "platform/printer/printer_host.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QToolTip>

#include <cmath>
#include <exception>
#include <stdexcept>

// Zoom in tens of percent: 10 is 100%. The zoom buttons, the fitting loop and PreparePreview hold
// it to 5..20, that is 50% to 200%.
Integer PreviewZoom = 10;
// True while a page is being drawn; a paint that arrives in the meantime returns at once.
bool PaintBusy = false;
// Not an owner: it points to the form StartPreview holds while that window runs, and is null again
// before the form is destroyed.
TImageDispForm* ImageDispForm = nullptr;

namespace {

constexpr int kSpeedBarHeight = 30;
// Room the sheet keeps to the scroll box's edges (the right and bottom spacer panels).
constexpr int kSheetGap = 15;
// Top edge of the sheet. FittingZoom reads it back through PaperPanel->y(), so the height test
// follows a change made here.
constexpr int kPaperPanelTop = 15;


// Goes through SharedPrinter without a test, so the shared printer has to exist before the helpers
// below are used; FormResize tests for it first.
platform::PrinterHost& Printer()
{
    return SharedPrinter->Printer();
}

// Uses the coding of PDPVDEF.Orientation and of the per-page orientation list: 1 landscape, 0
// upright.
Integer PrinterOrientation()
{
    return Printer().landscape() ? 1 : 0;
}

// Every value other than 1 selects upright.
void SetPrinterOrientation(Integer o)
{
    Printer().setLandscape(o == 1);
}

void ShowError(const QString& text)
{
    ShowMessageText(1, text, TMsgDlgButtons{mbOK});
}

// The location is converted from UTF-8 because some of the names passed in contain Japanese text.
void LogAt(const char* location, const std::exception& e)
{
    LogException(QString::fromUtf8(location), e);
}

// Glyphs of the tool bar, drawn so that the window needs no picture files.
enum class Glyph { Close, Print, PrintSetup, Margin, Whole, Actual, ZoomIn, ZoomOut, First, Prev, Next, Last, PrintPage };

// Paints one 20 x 20 icon on a transparent ground. The lambdas share one painter and leave their
// pen and brush behind, so the order of calls within a case matters.
QIcon glyph(Glyph g)
{
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(40, 40, 40);
    p.setPen(QPen(ink, 1.4));
    auto sheet = [&](const QRectF& r) {
        p.setBrush(Qt::white);
        p.drawRect(r);
    };
    // The body goes first and the two sheets after it, so that they cover its upper and lower edge
    // like paper going in and coming out.
    auto printer = [&] {
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(2.5, 8.5, 15, 7));
        sheet(QRectF(5.5, 3.5, 9, 6));
        sheet(QRectF(5.5, 13.5, 9, 4));
    };
    // The thick pen serves the handle alone; it is set back to 1.4 before the minus, and for
    // zooming in the upright stroke makes that a plus.
    auto lens = [&](bool plus) {
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        p.setPen(QPen(ink, 2.4));
        p.drawLine(QPointF(12, 12), QPointF(17.5, 17.5));
        p.setPen(QPen(ink, 1.4));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
        if (plus) p.drawLine(QPointF(8, 5), QPointF(8, 11));
    };
    // x is the left edge of a triangle 6 pixels wide. The outline pen is switched off here, so
    // First draws its bar beforehand and Last has to set a pen again afterwards.
    auto triangle = [&](bool left, double x) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 70, 160));
        QPolygonF t;
        if (left) t << QPointF(x + 6, 4) << QPointF(x + 6, 16) << QPointF(x, 10);
        else t << QPointF(x, 4) << QPointF(x, 16) << QPointF(x + 6, 10);
        p.drawPolygon(t);
    };
    switch (g) {
    case Glyph::Close:
        p.setPen(QPen(QColor(190, 30, 30), 2.4));
        p.drawLine(QPointF(5, 5), QPointF(15, 15));
        p.drawLine(QPointF(15, 5), QPointF(5, 15));
        break;
    case Glyph::Print: printer(); break;
    case Glyph::PrintSetup:
        printer();
        p.setPen(QPen(QColor(30, 70, 160), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(12.5, 0.5, 6, 6));
        break;
    case Glyph::Margin:
        sheet(QRectF(3.5, 1.5, 13, 17));
        p.setPen(QPen(QColor(30, 70, 160), 1, Qt::DotLine));
        p.drawLine(QPointF(6.5, 1.5), QPointF(6.5, 18.5));
        p.drawLine(QPointF(3.5, 4.5), QPointF(16.5, 4.5));
        break;
    case Glyph::Whole:
        sheet(QRectF(4.5, 1.5, 11, 17));
        p.setPen(QPen(ink, 1));
        // Four text lines, at y = 5, 8, 11 and 14; the added half pixel puts each one-pixel line
        // on the middle of a pixel row.
        for (int y = 5; y <= 14; y += 3) p.drawLine(QPointF(6.5, y + 0.5), QPointF(13.5, y + 0.5));
        break;
    case Glyph::Actual: {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, QStringLiteral("1:1"));
        break;
    }
    case Glyph::ZoomIn: lens(true); break;
    case Glyph::ZoomOut: lens(false); break;
    case Glyph::First:
        p.setPen(QPen(QColor(30, 70, 160), 2));
        p.drawLine(QPointF(5, 4), QPointF(5, 16));
        triangle(true, 8);
        break;
    case Glyph::Prev: triangle(true, 7); break;
    case Glyph::Next: triangle(false, 7); break;
    case Glyph::Last:
        triangle(false, 6);
        p.setPen(QPen(QColor(30, 70, 160), 2));
        p.drawLine(QPointF(15, 4), QPointF(15, 16));
        break;
    case Glyph::PrintPage: {
        printer();
        QFont f = p.font();
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(190, 30, 30));
        p.drawText(QRectF(5.5, 3, 9, 7), Qt::AlignCenter, QStringLiteral("1"));
        break;
    }
    }
    return QIcon(pm);
}

// The bar becomes the button's parent and deletes it. Without focus a click leaves the keyboard
// focus where it was.
QToolButton* speedButton(QWidget* bar, int left, int width, const QString& hint)
{
    auto* b = new QToolButton(bar);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setGeometry(left, 2, width, 26);
    b->setIconSize(QSize(20, 20));
    b->setToolTip(hint);
    return b;
}

QLabel* panelLabel(QWidget* bar, int left, int width, const QString& text)
{
    auto* l = new QLabel(text, bar);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    l->setAlignment(Qt::AlignCenter);
    l->setGeometry(left, 2, width, 26);
    return l;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The hint window

void InstallBigHintWindow()
{
    // The hint window is made anew for the next hint, in the new face.
    QToolTip::hideText();
    // The face is set only where it is installed: a missing family would change the hints of
    // the whole program to whatever the font matcher picks.
    if (!QFontDatabase::hasFamily(TBigHintWindow::FontName())) return;
    // Starting from the present hint font keeps its size and style; the family alone changes.
    QFont f = QToolTip::font();
    f.setFamily(TBigHintWindow::FontName());
    QToolTip::setFont(f);
}

// ---------------------------------------------------------------------------------------------
// The paint box

TImagePaintBox::TImagePaintBox(TImageDispForm* form, QWidget* parent) : QWidget(parent), FForm(form)
{
    setToolTip(QStringLiteral("印刷可能範囲"));
    // The box does not promise to cover all its pixels, so Qt paints the white panel behind it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void TImagePaintBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    FForm->ImagePaintBoxPaint(p);
}

void TImagePaintBox::mousePressEvent(QMouseEvent* e)
{
    // Passes the buttons held down, not the one just pressed: the form compares them with the left
    // button alone, so a drag with a second button held does not count as panning.
    FForm->ImagePaintBoxMouseDown(e->buttons(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TImagePaintBox::mouseMoveEvent(QMouseEvent* e)
{
    FForm->ImagePaintBoxMouseMove(e->buttons(), e->modifiers(), int(e->position().x()), int(e->position().y()));
}

void TImagePaintBox::mouseReleaseEvent(QMouseEvent*)
{
    FForm->ImagePaintBoxMouseUp();
}

// ---------------------------------------------------------------------------------------------
// The window

TImageDispForm::TImageDispForm(QWidget* parent) : QDialog(parent)
{
    // ShowImageDispForms finds preview windows by this name; the two have to stay the same.
    setObjectName(QStringLiteral("ImageDispForm"));
    setWindowTitle(QStringLiteral("印刷ﾌﾟﾚﾋﾞｭｰ"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(1024, 738);

    // The bar's controls stand at fixed positions; resizeEvent stretches the bar itself and leaves
    // them in place.
    SpeedBar = new QWidget(this);
    SpeedBar->setObjectName(QStringLiteral("SpeedBar"));
    SpeedBar->setAutoFillBackground(true);
    CloseButton = speedButton(SpeedBar, 6, 26, QStringLiteral("プレビューを中止する。"));
    PrintButton = speedButton(SpeedBar, 34, 26, QStringLiteral("印刷"));
    PrintSetupButton = speedButton(SpeedBar, 60, 26, QStringLiteral("ﾌﾟﾘﾝﾀ設定"));
    SB_MARGIN = speedButton(SpeedBar, 96, 26, QStringLiteral("上余白・左余白を設定します"));
    ZoomJustButton = speedButton(SpeedBar, 123, 26, QStringLiteral("全体を表示する"));
    SpeedButton3 = speedButton(SpeedBar, 150, 26, QStringLiteral("１００％表示"));
    ZoomInButton = speedButton(SpeedBar, 176, 26, QStringLiteral("拡大"));
    ZoomOutButton = speedButton(SpeedBar, 203, 26, QStringLiteral("縮小"));
    DispZoom = panelLabel(SpeedBar, 230, 47, QStringLiteral("100%"));
    PgJump = speedButton(SpeedBar, 293, 26, QStringLiteral("ﾍﾟｰｼﾞ指定"));
    PgJump->setText(QStringLiteral("Jmp"));
    PgJump->setStyleSheet(QStringLiteral("QToolButton { color: red; }"));
    TopPage = speedButton(SpeedBar, 320, 26, QStringLiteral("先頭ﾍﾟｰｼﾞ"));
    PrevPage = speedButton(SpeedBar, 347, 26, QStringLiteral("前ﾍﾟｰｼﾞ"));
    NextPage = speedButton(SpeedBar, 374, 26, QStringLiteral("次ﾍﾟｰｼﾞ"));
    LastPage = speedButton(SpeedBar, 401, 26, QStringLiteral("最終ﾍﾟｰｼﾞ"));
    CurrentPage = speedButton(SpeedBar, 429, 26, QStringLiteral("現在のページを印刷"));
    WherePage = panelLabel(SpeedBar, 457, 90, QString());
    PrevPaper = speedButton(SpeedBar, 559, 80, QString());
    PrevPaper->setText(QStringLiteral("前の帳票"));
    NextPaper = speedButton(SpeedBar, 642, 80, QString());
    NextPaper->setText(QStringLiteral("次の帳票"));
    ImageOut = speedButton(SpeedBar, 730, 26, QStringLiteral("ファイルに保存"));
    ImageOpen = speedButton(SpeedBar, 757, 26, QStringLiteral("ファイルの読込"));
    ImageOpenCancel = speedButton(SpeedBar, 784, 26, QStringLiteral("ファイルの読込を取り消す"));
    // The three file buttons are bound to handlers below like the others, but are hidden and
    // disabled here.
    for (QToolButton* b : {ImageOut, ImageOpen, ImageOpenCancel}) {
        b->hide();
        b->setEnabled(false);
    }

    CloseButton->setIcon(glyph(Glyph::Close));
    PrintButton->setIcon(glyph(Glyph::Print));
    PrintSetupButton->setIcon(glyph(Glyph::PrintSetup));
    SB_MARGIN->setIcon(glyph(Glyph::Margin));
    ZoomJustButton->setIcon(glyph(Glyph::Whole));
    SpeedButton3->setIcon(glyph(Glyph::Actual));
    ZoomInButton->setIcon(glyph(Glyph::ZoomIn));
    ZoomOutButton->setIcon(glyph(Glyph::ZoomOut));
    TopPage->setIcon(glyph(Glyph::First));
    PrevPage->setIcon(glyph(Glyph::Prev));
    NextPage->setIcon(glyph(Glyph::Next));
    LastPage->setIcon(glyph(Glyph::Last));
    CurrentPage->setIcon(glyph(Glyph::PrintPage));

    // No exception leaves a handler: one that a handler does not log itself is logged here.
    const auto bind = [this](QToolButton* button, const char* location, void (TImageDispForm::*handler)()) {
        // The form is the context object of the connection, so Qt drops it with the form and the
        // captured pointer is not used after that.
        connect(button, &QToolButton::clicked, this, [this, location, handler] {
            RunLogged(QString::fromUtf8(location), [this, handler] { (this->*handler)(); });
        });
    };
    bind(CloseButton, "PREVIEW.CloseButtonClick", &TImageDispForm::CloseButtonClick);
    bind(PrintButton, "PREVIEW.PrintButtonClick", &TImageDispForm::PrintButtonClick);
    bind(PrintSetupButton, "PREVIEW.PrintSetupButtonClick", &TImageDispForm::PrintSetupButtonClick);
    bind(SB_MARGIN, "PREVIEW.余白設定", &TImageDispForm::SB_MARGINClick);
    bind(ZoomJustButton, "PREVIEW.ZoomJustButtonClick", &TImageDispForm::ZoomJustButtonClick);
    bind(SpeedButton3, "PREVIEW.SpeedButton3Click", &TImageDispForm::SpeedButton3Click);
    bind(ZoomInButton, "PREVIEW.ZoomInButtonClick", &TImageDispForm::ZoomInButtonClick);
    bind(ZoomOutButton, "PREVIEW.ZoomOutButtonClick", &TImageDispForm::ZoomOutButtonClick);
    bind(PgJump, "ImageDispForm.PgJumpClick", &TImageDispForm::PgJumpClick);
    bind(TopPage, "PREVIEW.Top_PageClick", &TImageDispForm::Top_PageClick);
    bind(PrevPage, "PREVIEW.DispPrev", &TImageDispForm::DispPrev);
    bind(NextPage, "PREVIEW.DispNext", &TImageDispForm::DispNext);
    bind(LastPage, "PREVIEW.Bottom_PageClick", &TImageDispForm::Bottom_PageClick);
    bind(CurrentPage, "PREVIEW.現在のページ", &TImageDispForm::CurrentPageClick);
    bind(PrevPaper, "PREVIEW.PrevPaperClick", &TImageDispForm::PrevPaperClick);
    bind(NextPaper, "PREVIEW.NextPaperClick", &TImageDispForm::NextPaperClick);
    bind(ImageOut, "PREVIEW.Text作成", &TImageDispForm::ImageSave_Click);
    bind(ImageOpen, "PREVIEW.Text読込", &TImageDispForm::ImageOpen_Click);
    bind(ImageOpenCancel, "PREVIEW.読込取消", &TImageDispForm::ImageOpenCancel_Click);

    ImagePaintScrollBox = new QScrollArea(this);
    ImagePaintScrollBox->setObjectName(QStringLiteral("ImagePaintScrollBox"));
    // FormResize sets the size of the content itself; automatic resizing would squeeze it into the
    // view and leave nothing to scroll.
    ImagePaintScrollBox->setWidgetResizable(false);
    ImagePaintScrollBox->setBackgroundRole(QPalette::Dark);
    FScrollContent = new QWidget;
    // The content widget was made without a parent; the scroll area takes ownership of it here.
    ImagePaintScrollBox->setWidget(FScrollContent);
    PaperPanel = new QWidget(FScrollContent);
    PaperPanel->setObjectName(QStringLiteral("PaperPanel"));
    PaperPanel->setAutoFillBackground(true);
    QPalette white = PaperPanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    PaperPanel->setPalette(white);
    // A child of the sheet panel, so its position is relative to the sheet and it moves along when
    // the sheet is centred or scrolled.
    ImagePaintBox = new TImagePaintBox(this, PaperPanel);
    ImagePaintBox->setObjectName(QStringLiteral("ImagePaintBox"));
}

TImageDispForm::~TImageDispForm()
{
    // Replaces the key of the last page painted, so that the next preview does not start from this
    // window's page.
    KeepPageMemo(QString());
}

void TImageDispForm::showWherePage()
{
    WherePage->setText(QStringLiteral("%1/%2").arg(PreviewPageNo).arg(TotalPages));
}

// Leaves the shared page and zoom as FormCreate sets them, so a caller that wants another page has
// to set it after this returns, as PgJumpClick does.
int TImageDispForm::RunInnerDialog(QDialog& Dialog)
{
    const int r = Dialog.exec();
    AfterInnerDialog();
    return r;
}

// Refreshes the window at once and marks the coming activation as already handled; without the
// mark changeEvent would run FormCreate a second time.
void TImageDispForm::AfterInnerDialog()
{
    // The window is active again the moment a dialog of it closes; the window system's own
    // activation that follows is then not a new one.
    FInnerDialogClosed = true;
    FormCreate();
}

// A real activation runs FormCreate, so pages are counted again whenever the user comes back to
// the window. The activation that follows an inner dialog uses up the mark and does nothing more.
void TImageDispForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow()) {
        if (FInnerDialogClosed) {
            FInnerDialogClosed = false;
            return;
        }
        FormCreate();
    } else {
        // Whatever activation follows now is a new one.
        FInnerDialogClosed = false;
        FormDeactivate();
    }
}

void TImageDispForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored; they neither repeat the set-up nor ask for a new fit.
    if (!event->spontaneous()) {
        FFitOnResize = true;
        FormShow();
    }
}

// The scroll box gets its new size before FormResize and FitSheet, because both measure it. The
// automatic fit happens at the first resize while visible after a show; later resizes keep the
// zoom and just lay the sheet out again.
void TImageDispForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SpeedBar->setGeometry(0, 0, width(), kSpeedBarHeight);
    ImagePaintScrollBox->setGeometry(0, kSpeedBarHeight, width(), height() - kSpeedBarHeight);
    FormResize();
    if (FFitOnResize && isVisible()) {
        FFitOnResize = false;
        FitSheet();
    }
}

void TImageDispForm::closeEvent(QCloseEvent* event)
{
    // From here on ApplyPageOrientation finds no list and leaves the printer's orientation alone.
    OrientationList.reset();
    QDialog::closeEvent(event);
}

// Tries the zooms from 200% down to 50% and returns the first at which the whole sheet fits the
// scroll box. An upright A4 sheet (210 x 297 mm) at 96 dots per inch in a box of 1024 x 708: 70%
// needs about 786 + 15 = 801 rows, 60% about 674 + 15 = 689, so the result is 6. If not even 50%
// fits it returns 0 and leaves Width and Height untouched.
Integer TImageDispForm::FittingZoom(int* Width, int* Height) const
{
    Integer w = 0, h = 0;
    PaperSizeMM(SharedPrinter->GetPaperSize(), w, h);
    // The size looked up belongs to the upright sheet, so the sides change places for landscape.
    if (Printer().landscape()) std::swap(w, h);
    const double ppi = logicalDpiX();
    const int boxW = ImagePaintScrollBox->width();
    const int boxH = ImagePaintScrollBox->height();
    for (Integer z = 20; z >= 5; --z) {
        const int pw = Nearest(ppi * w / 25.4 * z * 0.1);
        const int ph = Nearest(ppi * h / 25.4 * z * 0.1);
        if (boxW >= pw + kSheetGap && boxH >= ph + PaperPanel->y()) {
            if (Width) *Width = pw;
            if (Height) *Height = ph;
            return z;
        }
    }
    return 0;
}

// Keeps the present zoom when nothing fits. It calls FormResize and not ZoomDisp, because ZoomDisp
// counts as the user's choice and would cancel a fit still waiting for a resize.
void TImageDispForm::FitSheet()
{
    if (const Integer z = FittingZoom()) {
        PreviewZoom = z;
        DispZoom->setText(QStringLiteral("%1%").arg(PreviewZoom * 10));
        FormResize();
    }
}

// Runs at every new activation and after every inner dialog, not once at construction. It takes
// the zoom from PDPVDEF, counts the pages, lays out the sheet and fits it, so both zoom and page
// count are set anew each time; FActivatedOnce guards the steps that must happen once.
void TImageDispForm::FormCreate()
{
    try {
        // The result for a window closed by other means than its three closing buttons: 0 when the
        // buttons for the previous and next document are offered, otherwise 1. isVisibleTo also
        // gives the right answer while the window itself is not yet shown.
        FCloseBool = PrevPaper->isVisibleTo(this) ? 0 : 1;
        // Connecting at each activation would add one more repaint per scroll every time.
        if (!FActivatedOnce) {
            // The sheet is drawn again once a scroll ends.
            for (QScrollBar* bar : {ImagePaintScrollBox->horizontalScrollBar(), ImagePaintScrollBox->verticalScrollBar()})
                connect(bar, &QScrollBar::sliderReleased, PaperPanel, [this] { PaperPanel->update(); });
        }
        PreviewZoom = PDPVDEF.Zoom;
        DispZoom->setText(QStringLiteral("%1%").arg(PreviewZoom * 10));
        // Counting the pages starts the document at page 1; a window that is active again keeps
        // showing its page, so that the page display and the sheet agree.
        const Integer shown = PreviewPageNo;
        ComputeTotalPages();
        // With page 3 of 5 shown, counting goes back to page 1 and this restores 3. If the
        // document now has 2 pages, the page set by the count stands.
        if (FActivatedOnce && shown >= 1 && shown <= TotalPages) PreviewPageNo = shown;
        // The page number drawn on the sheet follows the page shown.
        PrintPageNo = PreviewPageNo;
        FormResize();
        showWherePage();
        FitSheet();
        // The margin dialog is made once and used again by SB_MARGINClick. The orientation list
        // has to be filled before ApplyPageOrientation below looks up the page.
        if (!FActivatedOnce) {
            FActivatedOnce = true;
            FYOHAKU = new Tfmyohaku(this);
            OrientationList = std::make_unique<QStringList>(
                ReadOrientationList(CurrentDataFile, PDPVDEF.Orientation).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        }
        ApplyPageOrientation();
    } catch (const std::exception& e) {
        LogAt("PREVIEW.FormCreate", e);
    }
}

void TImageDispForm::FormShow()
{
    // Pixels per 0.1 mm, as an inch has 254 tenths of a millimetre: 96 dots per inch give about
    // 0.378. The zoom is not included; RenderPage receives it separately.
    FXPixel = FYPixel = logicalDpiX() / 254.0;
    try {
        ReadFormVersion(CurrentFormFile);
        HensuuYomikomi(CurrentFormFile, 0, 0, FXPixel, FYPixel);
    } catch (const std::exception& e) {
        LogAt("PREVIEW.FormShow", e);
    }
}

// Lays out the sheet, the printable area on it and the scroll range from the paper, the
// orientation and PreviewZoom, then works out the drawing offsets. It has to run after a change to
// any of these, and it scrolls back to the top left corner. Without a shared printer it does
// nothing.
void TImageDispForm::FormResize()
{
    if (!SharedPrinter) return;
    try {
        ImagePaintScrollBox->horizontalScrollBar()->setValue(0);
        ImagePaintScrollBox->verticalScrollBar()->setValue(0);
        const Integer paper = SharedPrinter->GetPaperSize();
        Integer w = 0, h = 0;
        PaperSizeMM(paper, w, h);
        SharedPrinter->ResetUserPaperSize();
        const double ppi = logicalDpiX();
        const double z = PreviewZoom * 0.1;
        const int horz = Printer().horzSizeMM();
        const int vert = Printer().vertSizeMM();
        int pw = 0, ph = 0;
        // Below 2 the sheet takes the listed paper size, turned for landscape. From 2 up it is
        // built from the printable area instead: 10 mm more in each direction, plus 2 pixels.
        if (UnlistedPaper < 2) {
            if (Printer().landscape()) std::swap(w, h);
            pw = Nearest(ppi * w / 25.4 * z);
            ph = Nearest(ppi * h / 25.4 * z);
        } else {
            pw = Nearest((horz + 10) / 25.4 * ppi * z) + 2;
            ph = Nearest((vert + 10) / 25.4 * ppi * z) + 2;
        }
        // Centres the sheet in the window but keeps the gap on the left: in a window 1024 pixels
        // wide a sheet of 601 starts at 204, while one of 1001 would start at 4 and is moved to
        // 15.
        const int left = std::max(kSheetGap, Nearest((width() - kSheetGap - pw) / 2.0));
        PaperPanel->setGeometry(left, kPaperPanelTop, pw, ph);
        // The 2 extra pixels leave room for the dotted frame the paint draws around the printable
        // area.
        const int bw = Nearest(horz / 25.4 * ppi * z) + 2;
        const int bh = Nearest(vert / 25.4 * ppi * z) + 2;
        ImagePaintBox->setGeometry(Nearest((pw - bw) / 2.0), Nearest((ph - bh) / 2.0), bw, bh);
        const QSize view = ImagePaintScrollBox->viewport()->size();
        // At least as large as the view, so a small sheet needs no scroll bars; a larger sheet
        // keeps its gap to the right and bottom edge.
        FScrollContent->resize(std::max(view.width(), left + pw + kSheetGap),
                               std::max(view.height(), kPaperPanelTop + ph + kSheetGap));
        // The margins count from the paper's edge in 0.1 mm, drawing starts at the printable area,
        // so the unprintable strip is taken off. Paper 210 mm wide with 200 mm printable has 5 mm
        // on each side: a left margin of 100 leaves an offset of 50.
        LeftOffset = PDPVDEF.LMARGIN - 10 * Nearest((w - horz) / 2.0);
        TopOffset = PDPVDEF.TMARGIN - 10 * Nearest((h - vert) / 2.0);
        EvenLeftMargin = PDPVDEF.ELMARGIN;
    } catch (const std::exception& e) {
        LogAt("PREVIEW.FormResize", e);
    }
}

// Turns the printer to the orientation listed for the page shown and lays the sheet out again if
// that differs from the present one. Pages count from 1 and entries from 0, so page 3 reads entry
// 2. A page of 0 or one past the end of the list changes nothing; an entry that is no number falls
// back to the job's orientation. PreviewPageNo has to be set before the call.
void TImageDispForm::ApplyPageOrientation()
{
    if (!OrientationList || PreviewPageNo <= 0 || OrientationList->size() < PreviewPageNo) return;
    bool ok = false;
    Integer o = OrientationList->at(PreviewPageNo - 1).trimmed().toInt(&ok);
    if (!ok) o = PDPVDEF.Orientation;
    if (o != PrinterOrientation()) {
        SetPrinterOrientation(o);
        FormResize();
    }
}

// A sheet is painted many times, so a message equal to the last one is dropped. The paint clears
// the remembered text once the form file is no longer missing, after which the same message can
// appear again.
void TImageDispForm::ReportAfterPaint(const QString& Text)
{
    if (Text == FPaintMessage) return;
    FPaintMessage = Text;
    // A modal box opened from inside a paint would paint again under it.
    QTimer::singleShot(0, this, [Text] { ShowError(Text); });
}

// Draws the page shown from scratch: it checks the files, frames the printable area, then draws
// the form page and the data page over it. Without a data file nothing is drawn; without a form
// file the data still is. Exceptions end here in the log, since Qt does not support them passing
// through its event handling.
void TImageDispForm::ImagePaintBoxPaint(QPainter& Canvas)
{
    if (PaintBusy) return;
    // Cleared on every way out, so one failed paint does not blank every later preview.
    struct BusyScope {
        BusyScope() { PaintBusy = true; }
        ~BusyScope() { PaintBusy = false; }
    } busy;
    try {
        if (CurrentDataFile.isEmpty()) {
            ReportAfterPaint(QStringLiteral("印刷ファイルの指定がありません。"));
            return;
        }
        if (!QFileInfo::exists(CurrentDataFile)) { // check-sources: outside data roots
            ReportAfterPaint(QStringLiteral("\"%1\"が見つかりません。").arg(CurrentDataFile));
            return;
        }
        TPrintTextFile form;
        TTextFile formBinding;
        bool hasForm = false;
        if (!CurrentFormFile.isEmpty() && !QFileInfo(CurrentFormFile).isFile()) // check-sources: outside data roots
            ReportAfterPaint(QStringLiteral("<%1> が見つかりません。").arg(CurrentFormFile));
        else if (OpenPrintText(formBinding, CurrentFormFile)) {
            FPaintMessage.clear();
            hasForm = form.Open(formBinding);
        } else
            FPaintMessage.clear();
        if (hasForm) form.Reset();
        TTextFile dataBinding;
        AssignPrintText(dataBinding, CurrentDataFile);
        TPrintTextFile data;
        data.Open(dataBinding);
        // The frame covers the whole box in white with a dotted blue edge. One pixel less in each
        // direction keeps the right and bottom line inside the widget; a pen width of 0 stays one
        // pixel at any scale.
        Canvas.setBrush(Qt::white);
        Canvas.setPen(QPen(Qt::blue, 0, Qt::DotLine));
        Canvas.drawRect(0, 0, ImagePaintBox->width() - 1, ImagePaintBox->height() - 1);
        Canvas.setPen(QPen(Qt::black, 0, Qt::SolidLine));

        // A repaint of the page shown draws the pictures it decoded and logs nothing again.
        KeepPageMemo(QStringLiteral("%1|%2|%3|%4|%5x%6")
                         .arg(CurrentFormFile, CurrentDataFile)
                         .arg(PreviewPageNo)
                         .arg(PreviewZoom)
                         .arg(ImagePaintBox->width())
                         .arg(ImagePaintBox->height()));
        // Place of the page within a cycle of FormLastPage + 1 pages, counted from 1. With
        // FormLastPage 2, pages 1, 2, 3, 4 give 1, 2, 3, 1; the remainder 0 of page 3 becomes 3.
        // The data drawing receives it counted from 0.
        Integer k = PreviewPageNo % (FormLastPage + 1);
        if (k == 0) k = FormLastPage + 1;
        const Integer ppi = logicalDpiX();
        const bool even = PreviewPageNo % 2 == 0;
        // The form comes first so that the data lies on top of it. Saving and restoring the canvas
        // keeps pens, fonts and transformations of one drawing out of the other.
        if (hasForm && SkipToPage(form, PreviewPageNo, true)) {
            Canvas.save();
            RenderPage(QStringLiteral("FOM"), form, &Canvas, ppi, FXPixel, FYPixel, PreviewZoom, even, 0, 0, 0);
            Canvas.restore();
        }
        data.Reset();
        if (SkipToPage(data, PreviewPageNo, false)) {
            Canvas.save();
            RenderPage(QStringLiteral("DAT"), data, &Canvas, ppi, FXPixel, FYPixel, PreviewZoom, even, k - 1, 0, 0);
            Canvas.restore();
        }
    } catch (const std::exception& e) {
        LogAt("PREVIEW.ImageBoxPaint", e);
    } catch (...) {
        LogLocationError(QStringLiteral("PREVIEW.ImageBoxPaint"), QStringLiteral("unknown error"));
    }
}

// Common end of the zoom buttons, called with PreviewZoom already set. The update is queued, so
// the page is drawn in the new size after the handler has returned.
void TImageDispForm::ZoomDisp()
{
    FFitOnResize = false; // a zoom the user chose stays
    DispZoom->setText(QStringLiteral("%1%").arg(PreviewZoom * 10));
    FormResize();
    ImagePaintBox->update();
}

void TImageDispForm::ZoomInButtonClick()
{
    // Stops at 20, which is 200%.
    if (PreviewZoom > 19) return;
    ++PreviewZoom;
    ZoomDisp();
}

void TImageDispForm::ZoomOutButtonClick()
{
    // Stops at 5, which is 50%.
    if (PreviewZoom < 6) return;
    --PreviewZoom;
    ZoomDisp();
}

void TImageDispForm::SpeedButton3Click()
{
    if (PreviewZoom == 10) return;
    PreviewZoom = 10;
    ZoomDisp();
}

// Fits the sheet like FitSheet, but as the user's choice: going through ZoomDisp cancels a waiting
// automatic fit.
void TImageDispForm::ZoomJustButtonClick()
{
    int pw = 0, ph = 0;
    const Integer z = FittingZoom(&pw, &ph);
    if (z == 0) return;
    PaperPanel->resize(pw + kSheetGap, ph + PaperPanel->y());
    PreviewZoom = z;
    ZoomDisp();
}

// Page shown and page number printed on the sheet move together. The orientation is applied after
// the step because it is looked up by the new page; the queued repaint then draws that page. On
// page 1 just the page display is written again.
void TImageDispForm::DispPrev()
{
    if (TotalPages > 1 && PreviewPageNo > 1) {
        NextPage->setEnabled(true);
        --PreviewPageNo;
        --PrintPageNo;
        ApplyPageOrientation();
        ImagePaintBox->update();
    }
    showWherePage();
}

void TImageDispForm::DispNext()
{
    // On the last page nothing moves.
    if (TotalPages > 1 && PreviewPageNo < TotalPages) {
        PrevPage->setEnabled(true);
        ++PreviewPageNo;
        ++PrintPageNo;
        ApplyPageOrientation();
        ImagePaintBox->update();
    }
    showWherePage();
}

void TImageDispForm::Top_PageClick()
{
    PreviewPageNo = PrintPageNo = 1;
    ApplyPageOrientation();
    ImagePaintBox->update();
    showWherePage();
}

void TImageDispForm::Bottom_PageClick()
{
    // With no pages counted this becomes page 0, for which ApplyPageOrientation does nothing.
    PreviewPageNo = PrintPageNo = TotalPages;
    ApplyPageOrientation();
    ImagePaintBox->update();
    showWherePage();
}

// Asks for a page number. Cancelling counts as 1, and so does text that is no number; a number
// outside 1..TotalPages leaves the page as it was.
void TImageDispForm::PgJumpClick()
{
    try {
        QInputDialog box(this);
        box.setObjectName(QStringLiteral("PageJumpBox"));
        box.setWindowTitle(QStringLiteral("ページ指定"));
        box.setLabelText(QStringLiteral("表示したいページ番号を入力してください"));
        box.setInputMode(QInputDialog::TextInput);
        box.setTextValue(QStringLiteral("1"));
        // Running the dialog counts the pages again, so the answer is checked against the fresh
        // total and the new page is set after that count.
        const bool confirmed = RunInnerDialog(box) == QDialog::Accepted;
        const QString answer = confirmed ? box.textValue() : QStringLiteral("1");
        bool ok = false;
        Integer n = answer.trimmed().toInt(&ok);
        if (!ok) n = 1;
        if (n >= 1 && n <= TotalPages) {
            PreviewPageNo = PrintPageNo = n;
            showWherePage();
        }
        ApplyPageOrientation();
        ImagePaintBox->update();
    } catch (const std::exception& e) {
        LogAt("ImageDispForm.PgJumpClick", e);
    }
    // Stands outside the try block, so the window comes to the front even after a failure.
    ShowImageDispForms();
}

// Prints the whole job with the global settings record, so the fields it borrows, the page and the
// printer's orientation are saved first and put back at the end, also when printing throws. Zoom
// is not put back: it stays at 10, which FormCreate then takes as its starting zoom before
// fitting.
void TImageDispForm::PrintButtonClick()
{
    if (!PDPVDEF.Permit) return;
    const QString formFile = PDPVDEF.FormFile;
    const QString dataFile = PDPVDEF.DataFile;
    const Integer orientation = PrinterOrientation();
    const Integer page = PreviewPageNo;
    const bool showDlg = PDPVDEF.ShowDLG;
    try {
        PDPVDEF.FormFile = CurrentFormFile;
        PDPVDEF.DataFile = CurrentDataFile;
        PDPVDEF.ShowDLG = true;
        PDPVDEF.Zoom = 10;
        PDPVDEF.PRINTERNUM = Printer().printerIndex();
        UpdateScaleRatios();
        StartPrintJob(PDPVDEF);
    } catch (const std::exception& e) {
        LogAt("PREVIEW.印刷", e);
    }
    // Has to come before the page is put back, since it runs FormCreate, which counts the pages
    // and may turn the printer for the page it finds.
    AfterInnerDialog();
    PreviewPageNo = PrintPageNo = page;
    showWherePage();
    PDPVDEF.FormFile = formFile;
    PDPVDEF.DataFile = dataFile;
    PDPVDEF.ShowDLG = showDlg;
    // Last of the restored values, because the layout that follows depends on the orientation.
    SetPrinterOrientation(orientation);
    FormResize();
}

void TImageDispForm::CurrentPageClick()
{
    if (!PDPVDEF.Permit) return;
    try {
        PDPVDEF.Zoom = 10;
        PDPVDEF.PRINTERNUM = Printer().printerIndex();
        UpdateScaleRatios();
        // The page prints the way the printer is turned now, which ApplyPageOrientation keeps in
        // step with the page shown.
        PrintCurrentPage(PDPVDEF, PreviewPageNo, Printer().landscape() ? poLandscape : poPortrait);
    } catch (const std::exception& e) {
        LogAt("PREVIEW.現在のページ", e);
    }
    AfterInnerDialog();
    PrintPageNo = PreviewPageNo;
    FormResize();
}

void TImageDispForm::PrintSetupButtonClick()
{
    ShowPrinterSetupDialog(this);
    // The set-up dialog is not run through RunInnerDialog, so the refresh is called by hand.
    // Ratios and layout follow it because printer or paper may have changed.
    AfterInnerDialog();
    UpdateScaleRatios();
    FormResize();
}

// Lets the user edit the margins and, where allowed, the scale corrections in PDPVDEF. The dialog
// exists from the first FormCreate on.
void TImageDispForm::SB_MARGINClick()
{
    try {
        FYOHAKU->SetTOPMargin(PDPVDEF.TMARGIN);
        FYOHAKU->SetLEFTMargin(PDPVDEF.LMARGIN);
        // The corrections can be edited only while the printer's paper is the job's own paper. The
        // dialog is shorter without them, and accepting it then leaves the stored ratios alone.
        const bool samePaper = SharedPrinter->GetPaperSize() == PDPVDEF.PaperSize;
        FYOHAKU->GroupBox3->setVisible(samePaper);
        FYOHAKU->SetHeight(samePaper ? 320 : 220);
        if (samePaper) {
            FYOHAKU->SetTATEHOSEI(PDPVDEF.V_RATIO);
            FYOHAKU->SetYOKOHOSEI(PDPVDEF.H_RATIO);
        }
        if (RunInnerDialog(*FYOHAKU) == QDialog::Accepted) {
            PDPVDEF.TMARGIN = FYOHAKU->TOPMargin();
            PDPVDEF.LMARGIN = FYOHAKU->LEFTMargin();
            if (samePaper) {
                // A correction of 0 is stored as 1000, for both directions; other values are
                // stored as entered.
                PDPVDEF.V_RATIO = FYOHAKU->TATEHOSEI() == 0 ? 1000 : FYOHAKU->TATEHOSEI();
                PDPVDEF.H_RATIO = FYOHAKU->YOKOHOSEI() == 0 ? 1000 : FYOHAKU->YOKOHOSEI();
            }
        }
        ShowImageDispForms();
        // Also runs after a cancel, as the inner dialog has laid the window out anew in either
        // case.
        UpdateScaleRatios();
        FormResize();
        ImagePaintBox->update();
    } catch (const std::exception& e) {
        LogAt("PREVIEW.余白設定", e);
    }
}

void TImageDispForm::CloseButtonClick()
{
    // Set before closing, since StartPreview hands it on: 0 ends the preview, -1 asks for the
    // previous document and 1 for the next.
    FCloseBool = 0;
    close();
}

void TImageDispForm::PrevPaperClick()
{
    FCloseBool = -1;
    close();
}

void TImageDispForm::NextPaperClick()
{
    FCloseBool = 1;
    close();
}

// Searches the top-level windows by object name, so it does not depend on ImageDispForm being set.
// Raising changes the stacking order but not which window is active.
void TImageDispForm::ShowImageDispForms()
{
    // Brought to the front again; a window that is being closed stays closed.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("ImageDispForm") && w->isVisible()) w->raise();
}

void TImageDispForm::FormDeactivate()
{
    try {
        ShowImageDispForms();
    } catch (const std::exception& e) {
        LogAt("PREVIEW.FormDeactivate", e);
    }
}

void TImageDispForm::ImagePaintBoxMouseDown(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, int X, int Y)
{
    // The point grabbed is noted for any button, while the move cursor appears just for a plain
    // left press, the one case in which moving pans.
    FPX = X;
    FPY = Y;
    if (Buttons == Qt::LeftButton && (Mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0)
        ImagePaintBox->setCursor(Qt::SizeAllCursor);
}

// Pans the sheet with the left button held. Positions are relative to the paint box, which itself
// moves with the scrolling, so the grabbed point stays fixed during the drag: grabbed at 200,
// pointer now at 180, a bar at 50 goes to 70, and the pointer is over 200 again.
void TImageDispForm::ImagePaintBoxMouseMove(Qt::MouseButtons Buttons, Qt::KeyboardModifiers Mods, int X, int Y)
{
    if (Buttons != Qt::LeftButton || (Mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != 0)
        return;
    QScrollBar* h = ImagePaintScrollBox->horizontalScrollBar();
    QScrollBar* v = ImagePaintScrollBox->verticalScrollBar();
    h->setValue(std::max(0, h->value() + FPX - X));
    v->setValue(std::max(0, v->value() + FPY - Y));
}

void TImageDispForm::ImagePaintBoxMouseUp()
{
    FPX = FPY = 0;
    ImagePaintBox->unsetCursor();
}

// ---------------------------------------------------------------------------------------------
// The entry point

namespace {

// Makes up to six attempts: the first five failures are logged and tried again, the sixth is
// passed to the caller. The form has no parent, so whoever receives it must delete it.
TImageDispForm* CreateForm()
{
    for (int attempt = 1;; ++attempt) {
        try {
            return new TImageDispForm;
        } catch (const std::exception& e) {
            if (attempt >= 6) throw;
            LogLocationError(QStringLiteral("PREVIEW.CreateForm"),
                             QStringLiteral("%1(%2)").arg(QString::fromUtf8(e.what())).arg(attempt));
        }
    }
}

// Copies field by field, two runs of fields through helpers. A field that neither this list nor
// the helpers cover keeps the value the global already had, so a new field of the record has to be
// added here to reach the preview.
void CopyIntoGlobal(const TPDPVDEF& P)
{
    TPDPVDEF& G = PDPVDEF;
    G.FormFile = P.FormFile;
    G.DataFile = P.DataFile;
    G.Title = P.Title;
    G.DocTitlet = P.DocTitlet;
    G.PRINTERNUM = P.PRINTERNUM;
    G.PaperSize = P.PaperSize;
    G.OutPutPaper = P.OutPutPaper;
    G.PaperName = P.PaperName;
    CopyOrientationThroughFormCorrection(G, P);
    G.NETCOLOR1 = P.NETCOLOR1;
    G.NETCOLOR2 = P.NETCOLOR2;
    G.UserColor1 = P.UserColor1;
    G.UserColor2 = P.UserColor2;
    G.FORMPRINT = P.FORMPRINT;
    G.ShowDLG = P.ShowDLG;
    G.Zoom = P.Zoom;
    G.ModeSw = P.ModeSw;
    CopyPaperLengthThroughCollate(G, P);
    G.Permit = P.Permit;
    G.YResolution = P.YResolution;
}

} // namespace

// Returns a window ready to run, owned by the caller, or null after telling the user why a file
// cannot be read. The order matters: the global record is filled first, then its values are
// brought into range, and the window and the printer are set up from them.
TImageDispForm* PreparePreview(TPDPVDEF& P)
{
    CurrentFormFile = P.FormFile;
    CurrentDataFile = P.DataFile;
    // The caller may pass the global record itself, which then needs no copying.
    if (!IsGlobalPDPVDEF(P)) CopyIntoGlobal(P);
    TPDPVDEF& G = PDPVDEF;
    PrintPageNo = 1;
    ScaleRatioV = ScaleRatioH = 0;
    // A file that cannot be read is said here, once: the window would show an empty sheet.
    QString problem = PrintDataProblem(CurrentDataFile);
    // The form file is optional and is checked only if one is named and the data file had no
    // problem, so one message appears at most.
    if (problem.isEmpty() && !CurrentFormFile.trimmed().isEmpty()) problem = PrintFileProblem(CurrentFormFile, true);
    if (!problem.isEmpty()) {
        ShowError(problem);
        return nullptr;
    }
    Printer().setPrinterIndex(P.PRINTERNUM);
    // Copies outside 1..99 become 1, and a zoom outside 5..20 becomes 100%, which gives the zoom
    // steps a valid start.
    if (G.Copies <= 0 || G.Copies >= 100) G.Copies = 1;
    if (G.Zoom < 5 || G.Zoom > 20) G.Zoom = 10;
    // A paper number of 0 means none was given, so it is looked up from the paper's name and
    // measurements.
    if (G.PaperSize == 0) G.PaperSize = SharedPrinter->GetPaperNumber(G.PaperName, G.PaperLength, G.PaperWidth, 9);

    auto* form = CreateForm();
    form->setWindowTitle(G.Title.str().left(64));
    // If either button is wanted both are shown, the unavailable one disabled. FormCreate reads
    // this visibility to choose the result of a window closed in another way.
    if (P.PrevPaperButton || P.NextPaperButton) {
        form->PrevPaper->show();
        form->NextPaper->show();
        form->PrevPaper->setEnabled(P.PrevPaperButton);
        form->NextPaper->setEnabled(P.NextPaperButton);
    } else {
        form->PrevPaper->hide();
        form->NextPaper->hide();
    }
    // Greys out the buttons; the two print handlers test Permit themselves as well.
    if (!G.Permit) {
        form->PrintButton->setEnabled(false);
        form->PrintSetupButton->setEnabled(false);
        form->CurrentPage->setEnabled(false);
    }
    form->CurrentPage->setVisible(G.CurrentPage);
    const QRect where = form->WherePage->geometry();
    // Places both buttons after the page display: that ends at 457 + 90 = 547, so they stand at
    // 567 and 649, 2 pixels apart at 80 wide.
    form->PrevPaper->move(where.x() + where.width() + 20, form->PrevPaper->y());
    form->NextPaper->move(where.x() + where.width() + 102, form->NextPaper->y());
    // An output paper, where given, goes before the job's own paper. Paper, orientation and device
    // settings are in place before the scale ratios and the first layout are worked out from them.
    SharedPrinter->SetPaperSize(G.OutPutPaper != 0 ? G.OutPutPaper : G.PaperSize);
    SetPrinterOrientation(G.Orientation);
    SharedPrinter->SetDevMode(G);
    UpdateScaleRatios();
    form->FormResize();
    return form;
}

// Runs the preview and blocks until it is closed. Returns -1 for the previous document, 1 for the
// next and 0 to stop; 0 also when the library is not ready or no window could be made. Closing the
// window in another way gives the value chosen in FormCreate.
Integer StartPreview(TPDPVDEF& PDPVPARA)
{
    if (!LibraryReady) return 0;
    Integer result = 0;
    std::unique_ptr<TImageDispForm> form;
    try {
        form.reset(PreparePreview(PDPVPARA));
        if (form) {
            ImageDispForm = form.get();
            form->setWindowState(form->windowState() | Qt::WindowMaximized);
            form->exec();
        }
    } catch (const std::exception& e) {
        LogAt("PREVIEW.開始", e);
    }
    // Closing only hides the window, so the form still exists here and its result can be read,
    // even if running it threw.
    if (form) result = form->FCloseBool;
    // Cleared before the form is destroyed at the end of the function, so that the global does not
    // point to a deleted window.
    ImageDispForm = nullptr;
    return result;
}
