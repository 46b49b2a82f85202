#pragma once
// The panel button of the dialogs: a self-painting button with a gradient or plain background,
// an optional picture, one or two caption lines with their own alignment (also spread evenly
// over the width), five frame styles, a pressed look, a focus frame and a disabled look. A click
// gives the dialog the button's modal result; Enter and Esc answer it as a dialog button.
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include "controls/ControlTypes.h"
#include "core/uAccMessage.h"

class TxPlButton;
class QPainter;

enum TxPlButtonStyle : Byte { bsNormal, bsFlat, bsFlatNoFrame, bsRoundRect, bsRoundRectNoFrame };
enum TxPlBtnAlignment : Byte { taCenter, taLeft, taRight, taEven };
enum TxPlBtnFrameType : Byte { bffFlat, bffEtched, bffBump };

// One caption line of a button.
class TxPlBtnCaption {
public:
    explicit TxPlBtnCaption(TxPlButton* plBtn) : FplBtn(plBtn) {}
    TxPlBtnCaption(const TxPlBtnCaption&) = delete;
    TxPlBtnCaption& operator=(const TxPlBtnCaption&) = delete;

    const QString& Caption() const { return FCaption; }
    void setCaption(const QString& value);
    TxPlBtnAlignment Alignment() const { return FAlignment; }
    void setAlignment(TxPlBtnAlignment value);
    int Left() const { return FLeft; }
    void setLeft(int value);
    int Right() const { return FRight; }
    void setRight(int value);
    // Copies alignment, text and both margins and refreshes the button.
    void Assign(const TxPlBtnCaption& source);

private:
    void refresh();

    TxPlButton* FplBtn; // not owned
    QString FCaption;
    TxPlBtnAlignment FAlignment = taCenter;
    int FLeft = 0;
    int FRight = 0;
};

// The picture container of a button: a bitmap or an icon (or nothing).
struct TPicture {
    QPixmap Bitmap;
    QIcon Icon;
    bool isEmpty() const { return Bitmap.isNull() && Icon.isNull(); }
    QSize size() const;
};

class TxPlBtnImage {
public:
    explicit TxPlBtnImage(TxPlButton* plBtn) : FplBtn(plBtn) {}
    TxPlBtnImage(const TxPlBtnImage&) = delete;
    TxPlBtnImage& operator=(const TxPlBtnImage&) = delete;

    const TPicture& Picture() const { return FPicture; }
    void setPicture(const TPicture& value);
    void setBitmap(const QPixmap& bitmap) { setPicture(TPicture{bitmap, QIcon()}); }
    void setIcon(const QIcon& icon) { setPicture(TPicture{QPixmap(), icon}); }
    int Left() const { return FLeft; }
    void setLeft(int value);
    int Top() const { return FTop; }
    void setTop(int value);
    bool Visible() const { return FVisible; }
    void setVisible(bool value);
    bool TransParent() const { return FTransParent; }
    void setTransParent(bool value);
    bool VertCenter() const { return FVertCenter; }
    void setVertCenter(bool value);
    bool HorzCenter() const { return FHorzCenter; }
    void setHorzCenter(bool value);
    // Copies the picture and the six settings; does not refresh.
    void Assign(const TxPlBtnImage& source);

private:
    friend class TxPlButton;
    void refresh();

    TxPlButton* FplBtn;
    TPicture FPicture;
    int FLeft = 10;
    int FTop = 0;
    bool FTransParent = false;
    bool FVisible = true;
    bool FVertCenter = true;
    bool FHorzCenter = false;
};

class TxPlButton : public QWidget {
    Q_OBJECT
public:
    explicit TxPlButton(QWidget* parent = nullptr);
    ~TxPlButton() override;

    TxPlButtonStyle ButtonStyle() const { return FButtonStyle; }
    void setButtonStyle(TxPlButtonStyle value);
    bool Cancel() const { return FCancel; }
    void setCancel(bool value);
    TxPlBtnCaption& CaptionA() { return FCaptionA; }
    const TxPlBtnCaption& CaptionA() const { return FCaptionA; }
    void setCaptionA(const TxPlBtnCaption& value) { FCaptionA.Assign(value); }
    TxPlBtnCaption& CaptionB() { return FCaptionB; }
    const TxPlBtnCaption& CaptionB() const { return FCaptionB; }
    void setCaptionB(const TxPlBtnCaption& value) { FCaptionB.Assign(value); }
    int CaptionLineSpace() const { return FCaptionLineSpace; }
    void setCaptionLineSpace(int value);
    int CaptionTop() const { return FCaptionTop; }
    void setCaptionTop(int value);
    bool CaptionVertCenter() const { return FCaptionVertCenter; }
    void setCaptionVertCenter(bool value);
    TxPlBtnFrameType FlatFrameType() const { return FFlatFrameType; }
    void setFlatFrameType(TxPlBtnFrameType value);
    bool Gradation() const { return FGradation; }
    void setGradation(bool value);
    TColor GradBeginColor() const { return FGradBeginColor; }
    void setGradBeginColor(TColor value);
    TColor GradEndColor() const { return FGradEndColor; }
    void setGradEndColor(TColor value);
    bool HasFocus() const { return FHasFocus; }
    void setHasFocus(bool value);
    Integer ModalResult() const { return FModalResult; }
    void setModalResult(Integer value);
    TxPlBtnImage& Image() { return FImage; }
    const TxPlBtnImage& Image() const { return FImage; }
    void setImage(const TxPlBtnImage& value) { FImage.Assign(value); }
    int RoundDiameter() const { return FRoundDiameter; }
    void setRoundDiameter(int value);
    // Background without gradient; with ParentColor the parent's background is used instead.
    TColor Color() const { return FColor; }
    void setColor(TColor value);
    bool ParentColor() const { return FParentColor; }
    void setParentColor(bool value);
    bool TabStop() const { return FTabStop; }
    void setTabStop(bool value);

    // True while the button shows its pressed look.
    bool Pressed() const { return fgMouseDown; }
    // Clicks the button as the operator would (modal result to the dialog, OnClick).
    void Click();

    // Where the caption lines go, as painting places them (also updates CaptionTop when the
    // lines are centred).
    struct CaptionTops {
        int TopA = 0;
        int TopB = 0;
    };
    CaptionTops layoutCaptionTops();
    // The left edge of each character of a caption line, before the pressed offset; for all
    // alignments but taEven a single entry (where the text starts).
    QList<int> captionCharLefts(const TxPlBtnCaption& caption) const;

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TNotifyEvent OnResize;
    TKeyEvent OnKeyDown;
    TKeyPressEvent OnKeyPress;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TMouseMoveEvent OnMouseEnter;
    TMouseMoveEvent OnMouseLeave;

    QSize sizeHint() const override { return QSize(75, 26); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class TxPlBtnCaption;
    friend class TxPlBtnImage;

    void PaintPlButton(QPainter& p);
    void DrawPlGradation(QPainter& p);
    void DrawPlImage(QPainter& p);
    void DrawPlCaption(QPainter& p, const TxPlBtnCaption& caption, int y);
    void DrawPlFrame(QPainter& p);
    void DrawPlFocus(QPainter& p);
    void updateRegion();
    void updateFocusPolicy();
    void watchWindowForEscape();
    void mouseInside(bool inside, const QPoint& pos);
    int pressedOffset() const { return (FHasFocus && fgMouseDown) ? 1 : 0; }
    QColor backgroundColor() const;

    TxPlButtonStyle FButtonStyle = bsNormal;
    bool FCancel = false;
    TxPlBtnCaption FCaptionA{this};
    TxPlBtnCaption FCaptionB{this};
    int FCaptionLineSpace = 4;
    int FCaptionTop = 0;
    bool FCaptionVertCenter = true;
    TxPlBtnFrameType FFlatFrameType = bffFlat;
    bool FGradation = true;
    TColor FGradBeginColor = 0xFFFFFF;
    TColor FGradEndColor = 0xC0C0C0;
    bool FHasFocus = true;
    Integer FModalResult = mrNone;
    TxPlBtnImage FImage{this};
    int FRoundDiameter = 10;
    TColor FColor = TColor(0xFF00000F); // button face
    bool FParentColor = false;
    bool FTabStop = true;
    bool fgMouseDown = false;
    bool fgParent = false;
    bool fgClicking = false;   // a left press began on the button; a release inside clicks
    bool fgMouseInside = false;
    QWidget* FEscapeWindow = nullptr; // the window whose Esc this Cancel button answers
};
