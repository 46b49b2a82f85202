#pragma once
// Period panels: a strip of small buttons on which the operator picks one period or a
// contiguous range of a fiscal year. TxKikanPanelBase holds what the sixteen-period, twelve-month
// and quarter panels share (buttons, selection, drag, arrow keys, colours, the commit signal);
// each panel lays out its own year in SetKikan.
#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QList>
#include <QRect>

#include "core/uAccRecord.h"

class QKeyEvent;
class QMouseEvent;

// Closing date of the period that lies AOffset months after the period holding ADate, for the
// closing day ASime (1..28, or 99 for month end). An invalid closing day beeps and answers ADate.
TDateTime GetSimeDate(int AOffset, int ASime, TDateTime ADate);
// ADate moved by AMonths months, the day limited to the new month's length.
TDateTime MoveMonth(int AMonths, TDateTime ADate);
// Month difference between the closing dates of the periods holding AStart and ADate.
int KikanMonthDiff(int ASime, TDateTime AStart, TDateTime ADate);

class TxKikanPanelBase : public QFrame {
    Q_OBJECT
public:
    int Stno() const { return FStno; }
    int Edno() const { return FEdno; }
    virtual void SetStno(int Value);
    virtual void SetEdno(int Value);
    bool KikanMove() const { return FKikanMove; }
    void SetKikanMove(bool Value);

    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& Value);
    QColor FontColor() const { return FFontColor; }
    void SetFontColor(const QColor& Value);
    QColor DisabelColor() const { return FDisabelColor; }
    void SetDisabelColor(const QColor& Value);
    bool KakuteiMode() const { return FKakuteiMode; }
    void SetKakuteiMode(bool Value);
    int KakuteiMNo() const { return FKakuteiMNo; }
    void SetKakuteiMNo(int Value);
    QColor KakuteiBackColor() const { return FKakuteiBackColor; }
    void SetKakuteiBackColor(const QColor& Value);
    QColor KakuteiFontColor() const { return FKakuteiFontColor; }
    void SetKakuteiFontColor(const QColor& Value);

    // Set by a keyboard change of the selection; cleared by its commit.
    bool KbdMouse = false;

    virtual void SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime) = 0;
    virtual void SetBtnColor();

    int ButtonCount() const { return int(FButton.size()); }
    QLabel* Button(int AIndex) const { return FButton.value(AIndex); }

signals:
    // OnMouseDown, OnMouseUp (the commit of the selection) and OnDblClick of the panel.
    void mouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void mouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, int x, int y);
    void dblClick();

protected:
    TxKikanPanelBase(int ACount, int AWidth, QWidget* AParent);

    // Lower and upper bound of the arrow-key moves.
    virtual int KeyLow() const { return FStMonth; }
    virtual int KeyHigh() const { return FKikan; }
    // Whether button i shows the confirmed-period colours while unselected.
    virtual bool HasKakutei() const { return true; }
    // Number of buttons taking part in the layout.
    virtual int LayoutCount() const { return ButtonCount(); }

    void SetBtnPos();
    void SyncDrag();
    void PaintRange();
    void ResetButtons();
    void setButtonColors(QLabel* AButton, const QColor& ABack, const QColor& AFont);
    void ApplyButtonFace(QLabel* AButton);
    void unselectedColors(int AIndex, QColor& ABack, QColor& AFont) const;

    virtual void BtnMouseDown(int AIndex, QMouseEvent* AEvent);
    virtual void BtnMouseMove(int AIndex, QMouseEvent* AEvent);
    virtual void BtnMouseUp(int AIndex, QMouseEvent* AEvent);
    virtual void BtnDblClick(int AIndex);

    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
    void resizeEvent(QResizeEvent* AEvent) override;
    void keyPressEvent(QKeyEvent* AEvent) override;
    void keyReleaseEvent(QKeyEvent* AEvent) override;
    void focusInEvent(QFocusEvent* AEvent) override;
    void focusOutEvent(QFocusEvent* AEvent) override;
    void changeEvent(QEvent* AEvent) override;

    void fireCommit();

    QList<QLabel*> FButton;
    QList<QRect> FRECT;
    bool FFlag = false;
    int iMousStartNo = 0;
    int iMousLastNo = 0;
    int FBtnWidth = 18;
    int FBtnHeight = 18;
    QColor FDisabelColor{0xC0, 0xC0, 0xC0};
    TDateTime FKishu = 0, FKimatu = 0, FKaisi = 0;
    int FSime = 99;
    int FStno = 0, FEdno = 0;
    int FStMonth = 0;
    int FKikan = 0;
    QColor FBackColor{0x00, 0x00, 0x80};
    QColor FFontColor{Qt::white};
    bool FKikanMove = true;
    bool FKakuteiMode = false;
    int FKakuteiMNo = 0;
    QColor FKakuteiBackColor{0xFF, 0x80, 0x40};
    QColor FKakuteiFontColor{Qt::white};
};

class TxKikanPanel16 : public TxKikanPanelBase {
    Q_OBJECT
public:
    explicit TxKikanPanel16(QWidget* AParent = nullptr);

    void SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime) override;
    void SetEdno(int Value) override;

    bool Kessan() const { return FKessan; }
    void SetKessan(bool Value);
    int StMonthNo() const;
    int EdMonthNo() const;
    int LastNo() const { return FLASTPANELNO; }
    int Num(int AIndex) const { return FNUM.value(AIndex, -1); }

private:
    QList<int> FNUM;
    int FLASTPANELNO = 0;
    bool FKessan = true;
};
