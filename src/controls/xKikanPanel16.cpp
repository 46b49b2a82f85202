/*
 * Lets the user pick one period or a run of periods of a fiscal year on a row of labels used as
 * buttons. Closing-date arithmetic maps dates to button slots, and SetKikan fills the row from
 * them. FStno and FEdno hold the stored selection, while iMousStartNo and iMousLastNo hold the
 * anchor and the moving end of a mouse or arrow-key selection. Colours are copied into the labels,
 * so a change of state shows only after SetBtnColor or PaintRange. Listeners learn of a choice
 * through the mouseUp signal, which the keyboard sends too.
 */
#include "controls/xKikanPanel16.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>

// ---------------------------------------------------------------------------------------------
// Period arithmetic
// ---------------------------------------------------------------------------------------------

TDateTime MoveMonth(int AMonths, TDateTime ADate)
{
    // Counts months as year * 12 + month, so a remainder of 0 means December of the year before.
    // November 2024 plus 1 gives 24300, which divides to 2025 remainder 0 and so becomes December
    // 2024.
    Word y = 0, m = 0, d = 0;
    DecodeDate(ADate, y, m, d);
    const int total = int(y) * 12 + int(m) + AMonths;
    int year = total / 12;
    int month = total % 12;
    if (month == 0) {
        month = 12;
        --year;
    }
    // 30 November 2024 plus 3 would be 30 February, so the day is cut to 28.
    const int day = std::min<int>(d, DaysInAMonth(year, month));
    return EncodeDate(year, month, day);
}

// An ASime of 99 closes at month end; 1 to 28 are days that exist in each month. Any other value
// beeps and returns ADate unchanged, without the offset. With ASime 20 and offset 0, 20 April
// stays 20 April, while 21 April gives 20 May.
TDateTime GetSimeDate(int AOffset, int ASime, TDateTime ADate)
{
    if (ASime != 99 && (ASime < 1 || ASime > 28)) {
        QApplication::beep();
        return ADate;
    }
    if (ASime < DayOf(ADate))
        ++AOffset; // the date belongs to the period that closes next month
    const TDateTime moved = MoveMonth(AOffset, ADate);
    const int y = YearOf(moved);
    const int m = MonthOf(moved);
    return EncodeDate(y, m, ASime == 99 ? DaysInAMonth(y, m) : ASime);
}

// Compares closing months, not calendar months. With ASime 20, a start of 21 March 2024 closes in
// April and 20 March 2025 closes in March, so the result is 12 + 3 - 4 = 11. It is negative when
// ADate falls in an earlier period.
int KikanMonthDiff(int ASime, TDateTime AStart, TDateTime ADate)
{
    const TDateTime a = GetSimeDate(0, ASime, AStart);
    const TDateTime b = GetSimeDate(0, ASime, ADate);
    return (YearOf(b) - YearOf(a)) * 12 + MonthOf(b) - MonthOf(a);
}

namespace {

// Months 0 to 2 take slots 0 to 2, month 3 takes slot 4 and month 11 takes slot 14, which leaves
// 3, 7, 11 and 15 free. Months 12 to 14 give 16 to 18, past the last button, which is why SetKikan
// bounds FKikan.
int GetBtnNo(int ASime, TDateTime AStart, TDateTime ADate)
{
    const int n = KikanMonthDiff(ASime, AStart, ADate);
    if (n < 0 || n > 14)
        return 15;
    return n + n / 3; // one adjustment slot after every third month
}

const QColor kGray(0x80, 0x80, 0x80);

bool shiftAlone(const QKeyEvent* e)
{
    // Arrow keys on the keypad carry KeypadModifier, which must not count as a second modifier.
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier
           && QGuiApplication::mouseButtons() == Qt::NoButton;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shared panel
// ---------------------------------------------------------------------------------------------

TxKikanPanelBase::TxKikanPanelBase(int ACount, int AWidth, QWidget* AParent)
    : QFrame(AParent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(true);
    resize(AWidth, 22);
    for (int i = 0; i < ACount; ++i) {
        auto* b = new QLabel(this);
        b->setObjectName(QStringLiteral("No%1").arg(i + 1));
        b->setProperty("tag", i);
        b->setAlignment(Qt::AlignCenter);
        b->setAutoFillBackground(true);
        b->setFocusPolicy(Qt::NoFocus);
        b->setGeometry(4 + 18 * i, 4, 18, 18);
        b->installEventFilter(this);
        FButton << b;
        FRECT << QRect();
    }
}

void TxKikanPanelBase::SetStno(int Value)
{
    if (Value == FStno)
        return;
    FStno = Value;
    SyncDrag();
}

void TxKikanPanelBase::SetEdno(int Value)
{
    if (Value == FEdno)
        return;
    FEdno = Value;
    SyncDrag();
}

void TxKikanPanelBase::SyncDrag()
{
    // The arrow keys continue from the selection as written, not from an older drag.
    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnColor();
}

void TxKikanPanelBase::SetKikanMove(bool Value)
{
    if (Value != FKikanMove) {
        FKikanMove = Value;
        // Going back to single selection keeps only the start; turning ranges on leaves the
        // selection as it is until SetKikan or the user widens it.
        if (!Value)
            FEdno = FStno;
    }
    SyncDrag();
}

#define KIKAN_COLOR_SETTER(Name, Field)                                                            \
    void TxKikanPanelBase::Set##Name(const QColor& Value)                                         \
    {                                                                                              \
        if (Value == Field)                                                                        \
            return;                                                                                \
        Field = Value;                                                                             \
        SetBtnColor();                                                                             \
    }
KIKAN_COLOR_SETTER(BackColor, FBackColor)
KIKAN_COLOR_SETTER(FontColor, FFontColor)
KIKAN_COLOR_SETTER(DisabelColor, FDisabelColor)
KIKAN_COLOR_SETTER(KakuteiBackColor, FKakuteiBackColor)
KIKAN_COLOR_SETTER(KakuteiFontColor, FKakuteiFontColor)
#undef KIKAN_COLOR_SETTER

void TxKikanPanelBase::SetKakuteiMode(bool Value)
{
    if (Value == FKakuteiMode)
        return;
    FKakuteiMode = Value;
    SetBtnColor();
}

// Counts buttons from the left: with 3, buttons 0 to 2 take the FKakutei colours while they are
// not selected.
void TxKikanPanelBase::SetKakuteiMNo(int Value)
{
    if (Value == FKakuteiMNo)
        return;
    FKakuteiMNo = Value;
    SetBtnColor();
}

void TxKikanPanelBase::setButtonColors(QLabel* AButton, const QColor& ABack, const QColor& AFont)
{
    QPalette pal = AButton->palette();
    pal.setColor(QPalette::Window, ABack);
    pal.setColor(QPalette::Active, QPalette::WindowText, AFont);
    pal.setColor(QPalette::Inactive, QPalette::WindowText, AFont);
    // Disabled buttons and a disabled panel show their captions grey.
    pal.setColor(QPalette::Disabled, QPalette::WindowText, kGray);
    AButton->setPalette(pal);
}

void TxKikanPanelBase::ApplyButtonFace(QLabel* AButton)
{
    setButtonColors(AButton, palette().color(QPalette::Button),
                    palette().color(QPalette::WindowText));
}

void TxKikanPanelBase::unselectedColors(int AIndex, QColor& ABack, QColor& AFont) const
{
    if (HasKakutei() && FKakuteiMode && AIndex < FKakuteiMNo) {
        ABack = FKakuteiBackColor;
        AFont = FKakuteiFontColor;
    } else {
        ABack = palette().color(QPalette::Button);
        AFont = palette().color(QPalette::WindowText);
    }
}

// Paints the stored selection, FStno to FEdno. If the two are reversed no button counts as inside,
// unlike in PaintRange, which orders its own copies.
void TxKikanPanelBase::SetBtnColor()
{
    const bool enabled = isEnabled();
    for (int i = 0; i < FButton.size(); ++i) {
        const bool inside = i >= FStno && i <= FEdno;
        QColor back, font;
        if (!enabled) {
            back = inside ? FDisabelColor : palette().color(QPalette::Button);
            font = kGray;
        } else if (inside) {
            back = FBackColor;
            font = FFontColor;
        } else {
            unselectedColors(i, back, font);
        }
        setButtonColors(FButton[i], back, font);
    }
    update();
}

void TxKikanPanelBase::PaintRange()
{
    const int lo = std::min(iMousStartNo, iMousLastNo);
    const int hi = std::max(iMousStartNo, iMousLastNo);
    for (int i = 0; i < FButton.size(); ++i) {
        QColor back, font;
        if (i >= lo && i <= hi) {
            back = FBackColor;
            font = FFontColor;
        } else {
            unselectedColors(i, back, font);
        }
        setButtonColors(FButton[i], back, font);
    }
    // Repaint through the event loop only: handlers of other controls must not run while the
    // selection is half changed.
    update();
}

void TxKikanPanelBase::ResetButtons()
{
    for (QLabel* b : FButton) {
        b->setVisible(true);
        b->setEnabled(true);
        b->clear();
    }
}

void TxKikanPanelBase::SetBtnPos()
{
    const int n = std::max(1, LayoutCount());
    const int w = std::max(0, (width() - 8) / n);
    const int h = height() - 6;
    // Pixels lost to the division go one each to the leftmost buttons. A width of 242 with 16
    // columns gives 234 / 16 = 14 and 10 spare, so the first ten buttons are 15 wide.
    const int spare = width() - (n * w + 8);
    FBtnWidth = w;
    FBtnHeight = h;
    int given = 0;
    for (int j = 0; j < FButton.size(); ++j) {
        const int bw = w + (j < spare ? 1 : 0);
        FButton[j]->setGeometry(4 + j * w + given, 3, bw, h);
        FButton[j]->setFont(font());
        FRECT[j] = QRect(QPoint(j * w + given, 3), QPoint((j + 1) * w - 1, height() - 3 - 1));
        if (j < spare)
            ++given;
    }
    SetBtnColor();
}

void TxKikanPanelBase::resizeEvent(QResizeEvent* AEvent)
{
    QFrame::resizeEvent(AEvent);
    const int n = std::max(1, LayoutCount());
    // Snaps the width so that no pixels are spare: 242 with 16 columns becomes 16 * 14 + 8 = 232.
    // That width maps to itself, so the nested resize ends there. A result of 8 would mean columns
    // of width zero and is not applied.
    const int snapped = n * ((width() - 8) / n) + 8;
    if (snapped != width() && snapped > 8) {
        resize(snapped, height()); // comes back here with the snapped width
        return;
    }
    SetBtnPos();
}

void TxKikanPanelBase::changeEvent(QEvent* AEvent)
{
    QFrame::changeEvent(AEvent);
    if (AEvent->type() == QEvent::EnabledChange) {
        SetBtnColor();
    } else if (AEvent->type() == QEvent::FontChange) {
        for (QLabel* b : FButton)
            b->setFont(font());
        SetBtnColor();
    }
}

void TxKikanPanelBase::fireCommit()
{
    // Stands in for a release of the left button at 0, 0, so listeners can handle keyboard choices
    // like clicks.
    emit mouseUp(Qt::LeftButton, Qt::NoModifier, 0, 0);
}

// ---- mouse ----

bool TxKikanPanelBase::eventFilter(QObject* AWatched, QEvent* AEvent)
{
    auto* button = qobject_cast<QLabel*>(AWatched);
    const int index = button ? FButton.indexOf(button) : -1;
    if (index < 0)
        return QFrame::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::MouseButtonPress:
        BtnMouseDown(index, static_cast<QMouseEvent*>(AEvent));
        return true;
    case QEvent::MouseMove:
        BtnMouseMove(index, static_cast<QMouseEvent*>(AEvent));
        return true;
    case QEvent::MouseButtonRelease:
        BtnMouseUp(index, static_cast<QMouseEvent*>(AEvent));
        return true;
    case QEvent::MouseButtonDblClick:
        BtnDblClick(index);
        return true;
    default:
        return QFrame::eventFilter(AWatched, AEvent);
    }
}

void TxKikanPanelBase::BtnMouseDown(int AIndex, QMouseEvent* AEvent)
{
    if (AEvent->button() == Qt::LeftButton) {
        setFocus(Qt::MouseFocusReason);
        // Past the last usable button the stored selection is loaded again and no drag starts, so
        // the coming release stores it unchanged.
        if (AIndex > FKikan) {
            iMousStartNo = FStno;
            iMousLastNo = FEdno;
        } else {
            iMousStartNo = iMousLastNo = AIndex;
            FFlag = true;
            PaintRange();
        }
    }
    const QPoint p = AEvent->position().toPoint();
    emit mouseDown(AEvent->button(), AEvent->modifiers(), p.x(), p.y());
}

void TxKikanPanelBase::BtnMouseMove(int AIndex, QMouseEvent* AEvent)
{
    // Qt keeps sending moves to the label that was pressed, so AIndex does not name the one under
    // the pointer. With 14-pixel buttons, a press on button 2 and a pointer at x 20 give 28 + 20 =
    // 48, which lies in button 3 (42 to 55).
    if (!hasFocus() || !FFlag || !FKikanMove || !FButton[AIndex]->isEnabled())
        return;
    // The position relative to the pressed button, moved into the hit rectangles' frame.
    const QPoint p = AEvent->position().toPoint() + QPoint(FRECT[iMousStartNo].left(), 3);
    Q_UNUSED(AIndex);
    for (int i = 0; i < FRECT.size(); ++i) {
        if (FRECT[i].contains(p)) {
            if (FButton[i]->isEnabled() && FButton[i]->isVisible())
                iMousLastNo = i;
            break;
        }
    }
    PaintRange();
}

void TxKikanPanelBase::BtnMouseUp(int AIndex, QMouseEvent* AEvent)
{
    Q_UNUSED(AIndex);
    if (AEvent->button() != Qt::LeftButton)
        return;
    FFlag = false;
    FStno = std::min(iMousStartNo, iMousLastNo);
    FEdno = std::max(iMousStartNo, iMousLastNo);
    SetBtnColor();
    const QPoint p = AEvent->position().toPoint();
    emit mouseUp(Qt::LeftButton, AEvent->modifiers(), p.x(), p.y());
}

void TxKikanPanelBase::BtnDblClick(int AIndex)
{
    Q_UNUSED(AIndex);
    emit dblClick();
}

// ---- keyboard and focus ----

void TxKikanPanelBase::keyPressEvent(QKeyEvent* AEvent)
{
    const int key = AEvent->key();
    if (key == Qt::Key_Up) {
        focusPreviousChild();
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Cleared before the focus moves, or focusOutEvent would send the same commit again.
        KbdMouse = false;
        fireCommit();
        focusNextChild();
        return;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right) {
        QFrame::keyPressEvent(AEvent);
        return;
    }
    // Marks a choice not yet sent; Enter sends it, and so does leaving the panel, also by Up.
    KbdMouse = true;
    // Shift keeps iMousStartNo as the anchor and moves only iMousLastNo. From 5, two presses of
    // Shift+Left within KeyLow() store FStno 5 and FEdno 3, which stay reversed until Shift is
    // released.
    const bool ranged = FKikanMove && shiftAlone(AEvent);
    if (key == Qt::Key_Left) {
        if (ranged) {
            if (iMousLastNo > KeyLow()) {
                --iMousLastNo;
                FStno = iMousStartNo;
                FEdno = iMousLastNo;
                PaintRange();
            }
        } else {
            if (iMousStartNo > KeyLow()) {
                --iMousStartNo;
                iMousLastNo = iMousStartNo;
                PaintRange();
            }
            FStno = iMousStartNo;
            FEdno = iMousLastNo;
        }
    } else {
        if (ranged) {
            if (iMousLastNo < KeyHigh()) {
                ++iMousLastNo;
                FStno = iMousStartNo;
                FEdno = iMousLastNo;
                PaintRange();
            }
        } else {
            if (iMousStartNo < KeyHigh()) {
                ++iMousStartNo;
                iMousLastNo = iMousStartNo;
                PaintRange();
            }
            FStno = iMousStartNo;
            FEdno = iMousLastNo;
        }
    }
}

void TxKikanPanelBase::keyReleaseEvent(QKeyEvent* AEvent)
{
    if (AEvent->key() == Qt::Key_Shift) {
        // Only the stored pair is ordered; the drag pair keeps its direction, so a further
        // Shift+arrow goes on from the same anchor.
        FStno = std::min(iMousStartNo, iMousLastNo);
        FEdno = std::max(iMousStartNo, iMousLastNo);
        SetBtnColor();
        return;
    }
    QFrame::keyReleaseEvent(AEvent);
}

void TxKikanPanelBase::focusInEvent(QFocusEvent* AEvent)
{
    QFrame::focusInEvent(AEvent);
    KbdMouse = false;
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGray);
    setPalette(pal);
    SetBtnColor();
}

void TxKikanPanelBase::focusOutEvent(QFocusEvent* AEvent)
{
    QFrame::focusOutEvent(AEvent);
    setPalette(QPalette());
    SetBtnColor();
    if (KbdMouse) {
        // Cleared first, so that a focus change made by a listener cannot send it twice.
        KbdMouse = false;
        fireCommit();
    }
}

// ---------------------------------------------------------------------------------------------
// Sixteen periods
// ---------------------------------------------------------------------------------------------

TxKikanPanel16::TxKikanPanel16(QWidget* AParent)
    : TxKikanPanelBase(16, 242, AParent)
{
    // SetKikan writes FNUM by index, so the sixteen entries must exist first.
    for (int i = 0; i < 16; ++i)
        FNUM << -1;
    const int y = YearOf(Date());
    SetKikan(EncodeDate(y, 1, 1), EncodeDate(y, 12, 31), EncodeDate(y, 1, 1), 99);
}

void TxKikanPanel16::SetKikan(TDateTime tKishu, TDateTime tKimatu, TDateTime tKaisi, int iSime)
{
    FKishu = tKishu;
    FKimatu = tKimatu;
    FKaisi = tKaisi;
    FSime = iSime;

    // A year of six months ends on slot 6 and one of twelve on slot 14. The slot after it,
    // FLASTPANELNO, is the one for 決; FKessan moves FKikan on to it, so that a click there is
    // taken.
    FKikan = GetBtnNo(iSime, tKishu, tKimatu);
    if (FKessan) {
        ++FKikan;
        FLASTPANELNO = FKikan;
    } else {
        FLASTPANELNO = FKikan + 1;
    }
    // A year of twelve months already ends on the last button.
    FLASTPANELNO = std::min(FLASTPANELNO, 15);
    FKikan = std::min(FKikan, 15);

    FStMonth = GetBtnNo(iSime, tKishu, tKaisi);
    FStno = FStMonth;
    FEdno = FKikanMove ? FKikan : FStno;

    ResetButtons();
    for (int i = 0; i < 16; ++i)
        FNUM[i] = -1;
    for (int i = 0; i < FStMonth && i < 16; ++i)
        FButton[i]->setEnabled(false);

    for (int i = 0; i <= FLASTPANELNO; ++i) {
        // i - i / 4 undoes the slot numbering of GetBtnNo: slot 4 is month 3 and slot 14 is month
        // 11.
        const TDateTime d = GetSimeDate(i - i / 4, iSime, tKishu);
        if (i == FLASTPANELNO) {
            FButton[i]->setText(QStringLiteral("決"));
            // The 決 slot reports 15 wherever it stands, as slot 7 does in a year of six months.
            FNUM[i] = 15;
        } else if (i % 4 == 3) {
            FNUM[i] = i;
            FButton[i]->setText(i == 15 ? QStringLiteral("決") : QStringLiteral("・"));
        } else {
            FNUM[i] = i;
            FButton[i]->setText(QString::number(MonthOf(d)));
        }
    }
    // Without FKessan the 決 button is blanked again, but its FNUM of 15 stays, so SetKessan can
    // bring it back without recomputing.
    const int firstOff = FKessan ? FLASTPANELNO + 1 : FLASTPANELNO;
    for (int i = firstOff; i < 16; ++i) {
        FButton[i]->setEnabled(false);
        FButton[i]->clear();
    }

    iMousStartNo = FStno;
    iMousLastNo = FEdno;
    SetBtnPos();
}

void TxKikanPanel16::SetEdno(int Value)
{
    if (Value == FEdno)
        return;
    FEdno = std::min(Value, FLASTPANELNO);
    SyncDrag();
}

// FLASTPANELNO and FNUM need no change here, as SetKikan gives them the same values in either
// mode. The selection is left alone too.
void TxKikanPanel16::SetKessan(bool Value)
{
    if (Value == FKessan)
        return;
    FKessan = Value;
    if (!Value) {
        if (FKikan >= 0 && FKikan < 16) {
            QLabel* b = FButton[FKikan];
            b->setEnabled(false);
            b->clear();
            ApplyButtonFace(b);
        }
        --FKikan;
    } else {
        ++FKikan;
        if (FKikan >= 0 && FKikan < 16) {
            FButton[FKikan]->setEnabled(true);
            FButton[FKikan]->setText(QStringLiteral("決"));
        }
    }
}

// Slots after FLASTPANELNO give -1, and a value outside 0 to 15 is returned as it is.
int TxKikanPanel16::StMonthNo() const
{
    return (FStno >= 0 && FStno <= 15) ? FNUM[FStno] : FStno;
}

int TxKikanPanel16::EdMonthNo() const
{
    return (FEdno >= 0 && FEdno <= 15) ? FNUM[FEdno] : FEdno;
}
