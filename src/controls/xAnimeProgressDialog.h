#pragma once
// The progress dialog: a small window with an animation, an information text and an optional
// cancel button, shown while a long operation runs on the user-interface thread; the owner
// window stays disabled meanwhile. With OnShow the work runs inside a modal window instead.
//
// A box that opens while the window shows hides it first and belongs to the owner
// (controls/WaitWindows.h); the next step (its text, a progress point) shows it again.
//
// While the window shows (Execute until Hide), it keeps painting and animating during the work:
// the work's progress points (platform/progress/progress_pump.h; the database layer calls them
// for every fetched row and every block of backup or restore output) let it process its
// messages. A loop of one's own that does neither calls platform::progressPoint() (cheap, at
// most ten runs a second) or ProcessMessages().
//
// Animations: a file Qt's movie reader recognises by its content (GIF) or one of the painted
// common animations; a file that does not exist or cannot be played counts as missing.
#include <QDialog>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

#include "controls/ControlTypes.h"
#include "core/uAccRecord.h"

enum TxLabelPosition : Byte { xlpRight, xlpBottom };
enum TCommonAVI : Byte { aviNone, aviFindFolder, aviFindFile, aviFindComputer, aviCopyFiles,
                         aviCopyFile, aviRecycleFile, aviEmptyRecycle, aviDeleteFile };

// The animation control: plays a movie file or paints a common animation.
class TxAnimate : public QWidget {
public:
    explicit TxAnimate(QWidget* AParent = nullptr);
    void SetCommonAVI(TCommonAVI AKind);
    TCommonAVI CommonAVI() const { return FCommon; }
    // Takes a file; a name of a file that is missing or not playable is dropped (empty name).
    void SetFileName(const QString& AFile);
    QString FileName() const { return FFile; }
    bool Active() const { return FActive; }
    void SetActive(bool AValue);
    bool HasAnimation() const { return FCommon != aviNone || FMovie != nullptr; }
    // The frame shown now (of the movie, or of the common animation).
    Integer Frame() const { return FMovie ? FMovie->currentFrameNumber() : FFrame; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    TCommonAVI FCommon = aviNone;
    QString FFile;
    std::unique_ptr<QMovie> FMovie;
    QTimer FTimer;
    bool FActive = false;
    Integer FFrame = 0;
};

// The program's progress animation ("progress.avi" in the program's folder).
QString ProgressAnimationFile();
// An animation file as given when it exists; else the file of that name in the program's folder
// (or its installed data folder) when that one exists; else the name unchanged.
QString LocateAnimationFile(const QString& AFile);

// Paints frame AFrame of a common animation into the rectangle.
void PaintCommonAnimation(QPainter& APainter, const QRect& ARect, TCommonAVI AKind, Integer AFrame);
// The program's own progress animation as GIF bytes (the file shipped as "progress.avi").
QByteArray ProgressAnimationGif();

class TxAnimeProgressDialog;
class WaitWindow;

// The progress window made at run time.
class TxProgressForm : public QDialog {
public:
    TxProgressForm(QWidget* AOwner, TxAnimeProgressDialog* ADialog);
    static const QEvent::Type ShowWorkEvent; // posted when the window shows (the work of OnShow)

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void customEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    TxAnimeProgressDialog* FDialog;
};

class TxAnimeProgressDialog : public QObject {
public:
    explicit TxAnimeProgressDialog(QObject* AOwner = nullptr);
    ~TxAnimeProgressDialog() override;

    void Execute(QObject* ASender);
    void Hide();
    void AnimationActive(bool AValue);
    void CancelClear();
    // Lets the window paint, animate and take a click on its cancel button now.
    void ProcessMessages();

    qintptr Handle() const { return FHandle; }
    qintptr ParentHandle() const { return FParentHandle; }
    void SetParentHandle(qintptr AValue) { FParentHandle = AValue; }
    QString Caption() const { return FCaption; }
    void SetCaption(const QString& AValue);
    QString InfoLabel() const { return FInfoLabel; }
    void SetInfoLabel(const QString& AValue);
    TxLabelPosition LabelPosition() const { return FLabelPosition; }
    void SetLabelPosition(TxLabelPosition AValue);
    TCommonAVI CommonAVI() const { return FCommonAVI; }
    void SetCommonAVI(TCommonAVI AValue);
    QString AviFile() const { return FAviFile; }
    void SetAviFile(const QString& AValue);
    bool AnimeActive() const;
    void SetAnimeActive(bool AValue);
    bool CancelBtnShow() const { return FCancelBtnShow; }
    void SetCancelBtnShow(bool AValue) { FCancelBtnShow = AValue; }
    bool Showing() const { return FShowing; }
    bool Cancel() const { return FCancel; }

    TNotifyEvent OnShow;
    TNotifyEvent OnClose;

    // The parts of the window while it exists (for callers and tests).
    TxProgressForm* Form() const { return FForm; }
    QLabel* Label() const { return FLabel1; }
    TxAnimate* Animate() const { return FAnimate1; }
    QPushButton* CancelButton() const { return FCancelButton; }

private:
    friend class TxProgressForm;
    Integer scaled(Integer ASize) const;
    void layout();
    void place();
    void runShowWork();
    QWidget* ownerWindow() const;
    static void pause(Integer AMilliseconds);
    void startPump();
    void stopPump();
    void waitExposed();

    qintptr FHandle = 0;
    qintptr FParentHandle = 0;
    QPointer<QWidget> FParentForm;
    QPointer<TxProgressForm> FForm;
    QPointer<WaitWindow> FWait; // the form's: it gives way to boxes
    Integer FOldScale = 100, FNewScale = 100;
    QPointer<QLabel> FLabel1;
    QPointer<TxAnimate> FAnimate1;
    QPointer<QPushButton> FCancelButton;
    QString FCaption;
    QString FInfoLabel;
    TxLabelPosition FLabelPosition = xlpRight;
    TCommonAVI FCommonAVI = aviNone;
    QString FAviFile;
    bool FShowing = false;
    bool FCancel = false;
    bool FCancelBtnShow = true;
    std::exception_ptr FException;
    bool FPumping = false;
    std::function<void()> FPreviousPump;
};
