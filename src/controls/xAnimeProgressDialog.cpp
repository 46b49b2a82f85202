/*
 * Shows a progress window with an animation, a text and an optional cancel button while long work
 * holds the user interface thread. Execute() works in two ways. Without OnShow it shows the
 * window, hooks ProcessMessages() into the progress pump and returns, so the caller does the work
 * and ends with Hide(). With OnShow it runs the work inside a modal loop, started by an event
 * posted when the window shows, and rethrows what the work threw. The pictures come from a movie
 * file or from a drawing routine, which also supplies the frames of a GIF built here.
 */
#include "controls/xAnimeProgressDialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QWindow>

#include "controls/WaitWindows.h"
#include "controls/z5WindowHandle.h"
#include "platform/progress/progress_pump.h"

// ---------------------------------------------------------------------------------------------
// Common animations
// ---------------------------------------------------------------------------------------------

namespace {

constexpr int FrameCount = 8;

void drawFolder(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(245, 200, 80));
    QPainterPath path;
    path.moveTo(r.left(), r.top() + r.height() * 0.2);
    path.lineTo(r.left() + r.width() * 0.4, r.top() + r.height() * 0.2);
    path.lineTo(r.left() + r.width() * 0.5, r.top());
    path.lineTo(r.right(), r.top());
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.drawPath(path);
}

void drawSheet(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(70, 90, 130), 1));
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setPen(QPen(QColor(140, 160, 200), 1));
    for (int i = 1; i <= 3; ++i) {
        const double y = r.top() + r.height() * i / 4.5;
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
    }
}

void drawBin(QPainter& p, const QRectF& r) {
    p.setPen(QPen(QColor(60, 80, 100), 1));
    p.setBrush(QColor(200, 215, 230));
    p.drawRect(QRectF(r.left() + r.width() * 0.1, r.top() + r.height() * 0.2, r.width() * 0.8,
                      r.height() * 0.8));
    p.drawRect(QRectF(r.left(), r.top() + r.height() * 0.08, r.width(), r.height() * 0.12));
}

void drawLens(QPainter& p, const QPointF& c, double radius) {
    p.setPen(QPen(QColor(50, 50, 50), 2));
    p.setBrush(QColor(190, 225, 255, 180));
    p.drawEllipse(c, radius, radius);
    p.drawLine(c + QPointF(radius * 0.7, radius * 0.7), c + QPointF(radius * 1.6, radius * 1.6));
}

} // namespace

void PaintCommonAnimation(QPainter& p, const QRect& ARect, TCommonAVI AKind, Integer AFrame) {
    if (AKind == aviNone) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(ARect);
    // The pictures are laid out on a field 32 units wide; both directions scale with the width, so
    // a 64 pixel wide area doubles everything.
    const double s = r.width() / 32.0;
    // Runs from 0 to 1 inclusive: frame 0 gives 0, frame 7 gives 1, and frame 8 starts again at 0.
    const double t = double(AFrame % FrameCount) / (FrameCount - 1);
    auto at = [&](double x, double y, double w, double h) {
        return QRectF(r.left() + x * s, r.top() + y * s, w * s, h * s);
    };
    switch (AKind) {
    case aviCopyFiles:
    case aviCopyFile:
        // A sheet flies from one folder to the other.
        drawFolder(p, at(0, 18, 12, 10));
        drawFolder(p, at(20, 18, 12, 10));
        // Half a sine wave makes the arc: x goes from 2 to 20 while y rises from 14 towards 2 and
        // comes back.
        drawSheet(p, at(2 + 18 * t, 14 - 12 * std::sin(t * 3.14159), 8, 10));
        break;
    case aviFindFolder:
    case aviFindFile:
    case aviFindComputer:
        if (AKind == aviFindFolder) drawFolder(p, at(4, 8, 24, 18));
        else drawSheet(p, at(8, 4, 16, 22));
        // The lens crosses from x 10 to 22 and swings once through a full sine wave, up to 4 units
        // about y 12.
        drawLens(p, QPointF(r.left() + (10 + 12 * t) * s, r.top() + (12 + 4 * std::sin(t * 6.28)) * s),
                 5 * s);
        break;
    case aviRecycleFile:
    case aviEmptyRecycle:
    case aviDeleteFile:
        drawBin(p, at(18, 12, 12, 18));
        drawSheet(p, at(2 + 16 * t, 2 + 12 * t, 8, 10));
        break;
    default:
        break;
    }
    p.restore();
}

// ---------------------------------------------------------------------------------------------
// The program's own animation as a GIF
// ---------------------------------------------------------------------------------------------

namespace {

// LZW data of 8-bit pixels without compression: every pixel is a literal code of 9 bits, and a
// clear code follows before the code table would need a wider code.
QByteArray lzwLiteral(const QByteArray& pixels) {
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    auto put = [&](quint32 code) {
        // Codes are packed from the lowest bit up. At most 7 bits wait here, so a new code makes
        // 16 at most and the loop leaves fewer than 8 again.
        buffer |= code << bits;
        bits += 9;
        while (bits >= 8) {
            out.append(char(buffer & 0xFF));
            buffer >>= 8;
            bits -= 8;
        }
    };
    const quint32 clear = 256, end = 257;
    put(clear);
    int run = 0;
    for (char c : pixels) {
        // After a clear, the decoder adds a table entry for each literal but the first, from 258
        // on. 250 literals fill it up to 506, short of 511, after which codes would grow to 10
        // bits.
        if (run == 250) {
            put(clear);
            run = 0;
        }
        put(quint8(c));
        ++run;
    }
    put(end);
    if (bits > 0) out.append(char(buffer & 0xFF));
    return out;
}

// GIF stores its 16-bit numbers low byte first: 300 becomes 2C 01.
void appendWord(QByteArray& b, int v) {
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray ProgressAnimationGif() {
    const int side = 32;
    // A 6×6×6 colour cube and greys fill the palette.
    QList<QRgb> palette;
    // Colour (r, g, b) lands at index 36r + 6g + b; steps of 51 reach exactly 255.
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) palette.append(qRgb(r * 51, g * 51, b * 51));
    // The 40 places after the 216 cube colours take greys from 0 to 234 in steps of 6.
    while (palette.size() < 256) {
        const int v = (palette.size() - 216) * 6;
        palette.append(qRgb(v, v, v));
    }
    QByteArray gif("GIF89a");
    appendWord(gif, side);
    appendWord(gif, side);
    gif.append(char(0xF7)); // global colour table of 256 entries
    gif.append(char(0));
    gif.append(char(0));
    for (QRgb c : palette) {
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    gif.append(QByteArray("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19)); // loop forever
    for (int frame = 0; frame < FrameCount; ++frame) {
        QImage img(side, side, QImage::Format_RGB32);
        img.fill(QColor(240, 240, 240));
        QPainter p(&img);
        PaintCommonAnimation(p, img.rect(), aviCopyFiles, frame);
        p.end();
        // Every frame is mapped to the one palette, so that its indices fit the global colour
        // table.
        const QImage indexed = img.convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
        QByteArray pixels;
        // Copied line by line, since QImage may pad its lines in memory and the encoder needs the
        // pixels without gaps.
        for (int y = 0; y < side; ++y)
            pixels.append(reinterpret_cast<const char*>(indexed.constScanLine(y)), side);
        gif.append(QByteArray("\x21\xF9\x04\x04", 4)); // graphic control: keep the frame
        appendWord(gif, 12);                             // 0.12 s
        gif.append(char(0));
        gif.append(char(0));
        gif.append(char(0x2C));
        appendWord(gif, 0);
        appendWord(gif, 0);
        appendWord(gif, side);
        appendWord(gif, side);
        gif.append(char(0));
        gif.append(char(8)); // minimum code size
        const QByteArray data = lzwLiteral(pixels);
        // GIF data travels in blocks of at most 255 bytes, each after its length. The 1024 pixels
        // take 1030 codes with the 5 clears and the end code, thus 1159 bytes: four full blocks
        // and one of 139.
        for (int i = 0; i < data.size(); i += 255) {
            const QByteArray block = data.mid(i, 255);
            gif.append(char(block.size()));
            gif.append(block);
        }
        // An empty block closes the frame's data.
        gif.append(char(0));
    }
    gif.append(char(0x3B));
    return gif;
}

// ---------------------------------------------------------------------------------------------
// Animation control
// ---------------------------------------------------------------------------------------------

TxAnimate::TxAnimate(QWidget* AParent) : QWidget(AParent) {
    // The same pace as the GIF's 0.12 s per frame.
    FTimer.setInterval(120);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
        FFrame = (FFrame + 1) % FrameCount;
        update();
    });
}

void TxAnimate::SetCommonAVI(TCommonAVI AKind) {
    FCommon = AKind;
    update();
}

void TxAnimate::SetFileName(const QString& AFile) {
    // The file playing already goes on where it is: callers name it again before each step.
    if (FMovie && !AFile.isEmpty() && AFile == FFile) return;
    // The old movie goes before the new file is checked, so a missing or unreadable file falls
    // back to the drawn animation.
    FMovie.reset();
    FFile.clear();
    if (AFile.isEmpty() || !QFileInfo(AFile).isFile()) return; // check-sources: outside data roots
    // The reader decides by the content, whatever the file is called.
    auto movie = std::make_unique<QMovie>(AFile, QByteArray()); // check-sources: outside data roots (the program's animation)
    if (!movie->isValid() || movie->frameCount() == 0) return;
    QObject::connect(movie.get(), &QMovie::frameChanged, this, [this](int) { update(); });
    FMovie = std::move(movie);
    FFile = AFile;
    if (FActive) FMovie->start();
}

void TxAnimate::SetActive(bool AValue) {
    FActive = AValue && HasAnimation();
    // Pausing rather than stopping keeps the movie's place, and start() goes on from there.
    if (FMovie) {
        if (FActive) FMovie->start();
        else FMovie->setPaused(true);
    }
    // The timer only drives the drawn frames; a movie keeps its own time.
    if (FActive && !FMovie) FTimer.start();
    else FTimer.stop();
    update();
}

void TxAnimate::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (FMovie) {
        const QPixmap pm = FMovie->currentPixmap();
        if (!pm.isNull()) {
            const QPixmap shown = pm.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            p.drawPixmap((width() - shown.width()) / 2, (height() - shown.height()) / 2, shown);
        }
        return;
    }
    PaintCommonAnimation(p, rect(), FCommon, FFrame);
}

// ---------------------------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------------------------

const QEvent::Type TxProgressForm::ShowWorkEvent = QEvent::Type(QEvent::User + 0xB053 % 1000);

TxProgressForm::TxProgressForm(QWidget* AOwner, TxAnimeProgressDialog* ADialog)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FDialog(ADialog) {
    setObjectName(QStringLiteral("xProgressForm"));
}

void TxProgressForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Posted, not called: the work has to start from the dialog's running event loop, after
    // showing is done.
    if (FDialog && FDialog->OnShow) QCoreApplication::postEvent(this, new QEvent(ShowWorkEvent));
}

void TxProgressForm::customEvent(QEvent* e) {
    if (e->type() == ShowWorkEvent && FDialog) FDialog->runShowWork();
}

void TxProgressForm::closeEvent(QCloseEvent* e) {
    if (FDialog && FDialog->OnClose) FDialog->OnClose(FDialog);
    QDialog::closeEvent(e);
}

void TxProgressForm::keyPressEvent(QKeyEvent* e) {
    // Esc does not end the wait; only the cancel button asks to stop.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------------------------

TxAnimeProgressDialog::TxAnimeProgressDialog(QObject* AOwner) : QObject(AOwner) {}

TxAnimeProgressDialog::~TxAnimeProgressDialog() {
    // The pump goes first because it calls into this object; an owner left disabled could no
    // longer be used.
    stopPump();
    if (QWidget* owner = ownerWindow()) owner->setEnabled(true);
    delete FForm.data();
}

QString ProgressAnimationFile() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("progress.avi"));
}

QString LocateAnimationFile(const QString& AFile) {
    if (AFile.isEmpty() || QFileInfo(AFile).isFile()) return AFile; // check-sources: outside data roots
    // The animations ship beside the program, or in its data folder once installed.
    const QString name = QFileInfo(AFile).fileName();
    const QDir program(QCoreApplication::applicationDirPath()); // check-sources: outside data roots
    // The program's own folder wins over the data folder; a file found in neither place keeps the
    // name it came with.
    for (const QString& candidate :
         {program.filePath(name), program.filePath(QStringLiteral("../share/ovren-rendo/") + name)})
        if (QFileInfo(candidate).isFile()) return QFileInfo(candidate).absoluteFilePath(); // check-sources: outside data roots
    return AFile;
}

void TxAnimeProgressDialog::ProcessMessages() {
    // The work goes on after the boxes that hid the window.
    if (FWait) FWait->comeBack();
    // With no window up nothing would hold input back from the other windows, so events wait.
    if (!FForm || !FForm->isVisible()) return;
    // The window is application-modal while it shows, so only it takes input here: the owner
    // and the other windows only repaint.
    QApplication::processEvents(QEventLoop::AllEvents, 50);
}

void TxAnimeProgressDialog::startPump() {
    // A second start would save our own pump as the previous one and lose the one found first.
    if (FPumping) return;
    FPreviousPump = platform::setProgressPump([this] { ProcessMessages(); });
    FPumping = true;
}

void TxAnimeProgressDialog::stopPump() {
    if (!FPumping) return;
    FPumping = false;
    // Puts back the pump found at the start, so nested progress windows must end in reverse order.
    platform::setProgressPump(std::move(FPreviousPump));
    FPreviousPump = nullptr;
}

QWidget* TxAnimeProgressDialog::ownerWindow() const { return WidgetOfHandle(FParentHandle); }

Integer TxAnimeProgressDialog::scaled(Integer ASize) const {
    // Multiplied in 64 bits before the division: 380 with pixel sizes 12 and 15 gives 475. An old
    // size of zero leaves the value unscaled.
    return FOldScale == 0 ? ASize : Integer(qint64(ASize) * FNewScale / FOldScale);
}

void TxAnimeProgressDialog::pause(Integer AMilliseconds) {
    // Sleeps without processing messages: the caller's work keeps the thread right after.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < AMilliseconds) QThread::msleep(1);
}

void TxAnimeProgressDialog::Execute(QObject* ASender) {
    auto* sender = qobject_cast<QWidget*>(ASender);
    // Only a named widget gives a new owner; otherwise the handle already held stays in use while
    // it still resolves to a window.
    FParentForm = sender && !sender->objectName().isEmpty() ? sender->window() : nullptr;
    if (FParentForm) FParentHandle = WindowHandleOf(FParentForm);
    if (!ownerWindow()) FParentHandle = 0;
    QWidget* owner = ownerWindow();

    // A second Execute() before Hide() reuses the window and only renews its contents.
    if (!FForm) {
        FForm = new TxProgressForm(nullptr, this);
        FHandle = WindowHandleOf(FForm);
        // The form has no parent widget, so the native windows are tied together to keep it above
        // the owner.
        if (owner && FForm->windowHandle() && owner->windowHandle())
            FForm->windowHandle()->setTransientParent(owner->windowHandle());
        if (FParentForm) FForm->setFont(FParentForm->font());
        // A box that opens over the work belongs to the owner, which takes input for it.
        FWait = new WaitWindow(FForm);
        FWait->OnGiveWay = [this] {
            if (QWidget* o = ownerWindow()) o->setEnabled(true);
        };
        FWait->OnComeBack = [this] {
            if (QWidget* o = ownerWindow()) o->setEnabled(false);
        };
    }
    FOldScale = QFontInfo(QApplication::font()).pixelSize();
    FNewScale = QFontInfo(FForm->font()).pixelSize();

    FForm->setWindowTitle(FCaption);
    FForm->setFixedSize(scaled(380), scaled(100));
    if (!FAnimate1) FAnimate1 = new TxAnimate(FForm);
    FAnimate1->SetCommonAVI(FCommonAVI);
    // The name is read back, so FAviFile holds what the control accepted and AnimationActive()
    // decides by that.
    if (!FAviFile.isEmpty()) {
        FAnimate1->SetFileName(FAviFile);
        FAviFile = FAnimate1->FileName();
    }
    FAnimate1->setGeometry(scaled(20), scaled(16), scaled(32), scaled(32));
    if (!FLabel1) FLabel1 = new QLabel(FForm);
    FLabel1->setText(FInfoLabel);
    // Only the size lasts from here; layout() sets the position.
    FLabel1->setGeometry(60, 24, 300, FLabel1->fontMetrics().height());

    FCancel = false;
    if (FCancelBtnShow) {
        if (!FCancelButton) {
            FCancelButton = new QPushButton(QStringLiteral("キャンセル"), FForm);
            // The click only sets a flag, which the work has to look at; it arrives only when
            // events are processed.
            QObject::connect(FCancelButton, &QPushButton::clicked, this, [this] { FCancel = true; });
        }
        FCancelButton->setGeometry(scaled(152), scaled(67), scaled(76), scaled(23));
        FCancelButton->show();
    } else if (FCancelButton) {
        FCancelButton->hide();
    }
    layout();

    FShowing = true;
    AnimationActive(true);

    if (!OnShow) {
        if (owner) {
            place();
            owner->setEnabled(false);
        } else if (!FForm->isVisible()) {
            const QRect wa = DesktopWorkArea();
            FForm->move(wa.x() + (wa.width() - FForm->width()) / 2,
                        wa.y() + (wa.height() - FForm->height()) / 2);
        }
        // Long work on this thread lets the window paint through the progress points of the
        // work (every fetched row, every block of a backup's output); nothing else takes input
        // meanwhile, so the work cannot be started again from its own window.
        if (!FForm->isVisible()) FForm->setWindowModality(Qt::ApplicationModal);
        FForm->show();
        startPump();
        waitExposed();
    } else {
        FException = nullptr;
        const QRect wa = DesktopWorkArea();
        FForm->move(wa.x() + (wa.width() - FForm->width()) / 2,
                    wa.y() + (wa.height() - FForm->height()) / 2);
        // exec() holds Execute() here while the posted event runs the work; runShowWork() then
        // ends the loop.
        FForm->exec();
        delete FForm.data();
        FHandle = 0;
        FShowing = false;
        // Thrown again only after the form is gone and the state reset; the member is emptied
        // first because the throw leaves at once.
        if (FException) {
            std::exception_ptr e = FException;
            FException = nullptr;
            std::rethrow_exception(e);
        }
    }
    QApplication::processEvents();
    pause(50);
}

void TxAnimeProgressDialog::waitExposed() {
    // The text and the animation stand on the screen before the work takes the thread.
    QElapsedTimer t;
    t.start();
    // Waits at most half a second for the window system; the form is tested each time because the
    // events run here could delete it.
    while (FForm && t.elapsed() < 500 && !(FForm->windowHandle() && FForm->windowHandle()->isExposed()))
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (FForm) FForm->repaint();
}

void TxAnimeProgressDialog::runShowWork() {
    try {
        if (OnShow) OnShow(FForm);
    } catch (...) {
        // An exception must not pass through Qt's event loop, so it is carried over to Execute().
        FException = std::current_exception();
    }
    // Ends exec() after success and failure alike; the work itself may have removed the form.
    if (FForm) FForm->done(QDialog::Accepted);
}

void TxAnimeProgressDialog::layout() {
    if (!FForm || !FAnimate1 || !FLabel1) return;
    FAnimate1->setGeometry(20, 16, 32, 32);
    if (FLabelPosition == xlpRight) FLabel1->move(60, 24);
    else FLabel1->move(20, 52);
    FAnimate1->setGeometry(scaled(20), scaled(16), scaled(32), scaled(32));
    // Without the button the contents centre on the height. Unscaled, 100 gives half 50: a label
    // at the right stands at 42 beside the animation at 30, a label below at 70.
    if (!FCancelBtnShow) {
        const int half = FForm->height() / 2;
        FLabel1->move(FLabel1->x(), FLabelPosition == xlpRight ? half - scaled(8) : half + scaled(20));
        if (FLabelPosition == xlpRight) FAnimate1->move(FAnimate1->x(), half - scaled(20));
    }
    FForm->update();
}

void TxAnimeProgressDialog::place() {
    QWidget* owner = ownerWindow();
    const QRect wa = DesktopWorkArea();
    auto centreOnScreen = [&] {
        FForm->move(wa.x() + (wa.width() - FForm->width()) / 2,
                    wa.y() + (wa.height() - FForm->height()) / 2);
    };
    // Only a window already showing is centred over its owner; a hidden one goes to the middle of
    // the work area.
    if (!FForm->isVisible() || !owner) {
        centreOnScreen();
        return;
    }
    const QRect r = owner->frameGeometry();
    if (r.isEmpty()) {
        centreOnScreen();
        return;
    }
    // A frame at 100, 800 wide, puts a 380 wide form at 100 + 210 = 310.
    FForm->move(r.left() + (r.width() - FForm->width()) / 2, r.top() + (r.height() - FForm->height()) / 2);
}

void TxAnimeProgressDialog::Hide() {
    // Stopped first so that no progress point reaches a form being deleted; the owner is enabled
    // before the deletion so it can take the focus back.
    stopPump();
    FShowing = false;
    if (QWidget* owner = ownerWindow()) owner->setEnabled(true);
    delete FForm.data();
    FHandle = 0;
}

void TxAnimeProgressDialog::AnimationActive(bool AValue) {
    if (!FForm || !FAnimate1) return;
    if (FCommonAVI != aviNone || !FAviFile.isEmpty()) FAnimate1->SetActive(AValue);
    // Painted at once, since the work may not return to the event loop for a while.
    FForm->repaint();
}

// Forgets a click on cancel and restarts the animation, for work that goes on after all.
void TxAnimeProgressDialog::CancelClear() {
    FCancel = false;
    AnimationActive(true);
}

void TxAnimeProgressDialog::SetCaption(const QString& AValue) {
    FCaption = AValue;
    if (FForm) FForm->setWindowTitle(AValue);
}

void TxAnimeProgressDialog::SetInfoLabel(const QString& AValue) {
    // Kept even without a window; Execute() puts it into the label.
    FInfoLabel = AValue;
    if (!FForm || !FLabel1) return;
    // A new step: the window shows again after the boxes that hid it.
    if (FWait) FWait->comeBack();
    FLabel1->setText(AValue);
    FForm->repaint();
    pause(1);
}

void TxAnimeProgressDialog::SetLabelPosition(TxLabelPosition AValue) {
    FLabelPosition = AValue;
    if (FForm) layout();
}

void TxAnimeProgressDialog::SetCommonAVI(TCommonAVI AValue) {
    FCommonAVI = AValue;
    if (FAnimate1) FAnimate1->SetCommonAVI(AValue);
}

void TxAnimeProgressDialog::SetAviFile(const QString& AValue) {
    FAviFile = LocateAnimationFile(AValue);
    if (FForm && FAnimate1) {
        FAnimate1->SetFileName(FAviFile);
        FAviFile = FAnimate1->FileName();
    }
}

bool TxAnimeProgressDialog::AnimeActive() const { return FAnimate1 && FAnimate1->Active(); }

void TxAnimeProgressDialog::SetAnimeActive(bool AValue) {
    if (FAnimate1) FAnimate1->SetActive(AValue);
}
