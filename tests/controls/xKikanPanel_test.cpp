/*
 * Drives the three month-range panels through their setters and through synthetic key and mouse
 * events, then checks the selected range, captions, enabled states and colours. A test usually
 * loads a year with SetKikan, whose first two dates bound the year and whose third says where the
 * data starts; buttons before that point are disabled. Stno and Edno are then read as button
 * indexes, not month numbers. Tests that send input build the panel inside Host, because keys and
 * focus changes need a shown window and a second control.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "Controls3TestApp.h"
#include "controls/xKikanPanel12.h"
#include "controls/xKikanPanel16.h"
#include "controls/xKikanPanel4.h"

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// The caller passes the count because the panels differ in size (16, 12 or 4 buttons). Button(i)
// is dereferenced unchecked, so count must stay within the panel.
QStringList captions(const TxKikanPanelBase& p, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << p.Button(i)->text();
    return out;
}

QList<bool> enabledStates(const TxKikanPanelBase& p, int count)
{
    QList<bool> out;
    for (int i = 0; i < count; ++i)
        out << p.Button(i)->isEnabled();
    return out;
}

// The palette lookup uses the label's current colour group, so on a disabled panel this answers
// the disabled colour, not the active one.
QColor backOf(const TxKikanPanelBase& p, int i)
{
    return p.Button(i)->palette().color(QPalette::Window);
}

// A visible window holding the panel and a second control to move the focus to.
template <class Panel>
struct Host {
    QWidget window;
    QWidget* other;
    // A heap child of window, which deletes it. window must stay declared before p, because p's
    // initialiser already needs it as parent.
    Panel& p;
    Host() : p(*new Panel(&window))
    {
        QWidget* panel = &p;
        panel->move(4, 4);
        other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(4, 40, 20, 20);
        window.resize(300, 80);
        window.show();
        window.activateWindow();
        panel->setFocus();
        // Lets the queued show and activation events run before the test sends its first key.
        QApplication::processEvents();
    }
};


using xKikanPanel16 = ::testing::Test;
using xKikanPanel12 = ::testing::Test;
using xKikanPanel4 = ::testing::Test;

} // namespace

TEST_F(xKikanPanel16, AprilToMarchYearWithAndWithoutSettlement)
{
    TxKikanPanel16 p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    // Not every button is a month: indexes 3, 7 and 11 hold the separator and 15 the settlement.
    // October is therefore button 8, not 6.
    EXPECT_EQ(captions(p, 16).join(','), QStringLiteral("4,5,6,・,7,8,9,・,10,11,12,・,1,2,3,決"));
    EXPECT_EQ(enabledStates(p, 16), QList<bool>(16, true));
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 15);
    EXPECT_EQ(p.LastNo(), 15);
    EXPECT_EQ(p.EdMonthNo(), 15);

    // An index past the end is clamped to the last button, 15.
    p.SetEdno(20);
    EXPECT_EQ(p.Edno(), 15);

    p.SetKessan(false);
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    EXPECT_FALSE(p.Button(15)->isEnabled());
    EXPECT_TRUE(p.Button(15)->text().isEmpty());
    // Without the settlement the range ends on March, button 14. LastNo stays at 15, so it is not
    // the last selectable button.
    EXPECT_EQ(p.Edno(), 14);
    EXPECT_EQ(p.LastNo(), 15);
    // Turning the settlement back on restores button 15 without another SetKikan.
    p.SetKessan(true);
    EXPECT_TRUE(p.Button(15)->isEnabled());
    EXPECT_EQ(p.Button(15)->text(), QStringLiteral("決"));
}

TEST_F(xKikanPanel16, DataFromOctoberClosingDay20AndSixMonthYear)
{
    Host<TxKikanPanel16> host;
    auto& p = host.p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 10, 1), 99);
    // April to September plus two separators fill buttons 0 to 7, so data from October begins at
    // 8.
    EXPECT_EQ(enabledStates(p, 8), QList<bool>(8, false));
    EXPECT_TRUE(p.Button(8)->isEnabled());
    EXPECT_EQ(p.Stno(), 8);
    p.SetKikanMove(false);
    QTest::keyClick(&p, Qt::Key_Left);
    EXPECT_EQ(p.Stno(), 8);
    EXPECT_EQ(p.Edno(), 8);

    p.SetKikanMove(true);
    // With closing day 20 the first period runs from 21 April to 20 May and is named after the
    // month it ends in, hence "5".
    p.SetKikan(D(2024, 4, 21), D(2025, 4, 20), D(2024, 4, 21), 20);
    EXPECT_EQ(p.Button(0)->text(), QStringLiteral("5"));

    p.SetKikan(D(2024, 4, 1), D(2024, 9, 30), D(2024, 4, 1), 99);
    // In a six-month year the settlement follows the last month directly and takes index 7, where
    // a full year has a separator. LastNo follows it down to 7, while EdMonthNo keeps the 15 it
    // has for a full year.
    EXPECT_EQ(captions(p, 8).join(','), QStringLiteral("4,5,6,・,7,8,9,決"));
    for (int i = 8; i < 16; ++i) {
        EXPECT_FALSE(p.Button(i)->isEnabled()) << i;
        EXPECT_TRUE(p.Button(i)->text().isEmpty()) << i;
    }
    EXPECT_EQ(p.LastNo(), 7);
    EXPECT_EQ(p.Edno(), 7);
    EXPECT_EQ(p.EdMonthNo(), 15);
}

TEST_F(xKikanPanel16, MouseDragSelectsRangeAndCommitsOnRelease)
{
    Host<TxKikanPanel16> host;
    auto& p = host.p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    QSignalSpy commits(&p, &TxKikanPanelBase::mouseUp);

    QLabel* from = p.Button(2);
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(3, 5));
    // The pressed label goes on receiving the mouse during a drag, so the target is given in that
    // label's coordinates: the centre of button 5 less the origin of button 2.
    const QPoint target = p.Button(5)->geometry().center() - from->geometry().topLeft();
    // A move has no button of its own; the held left button in the button state is what marks it
    // as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(target), from->mapToGlobal(QPointF(target)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(from, &move);
    EXPECT_EQ(backOf(p, 5), p.BackColor()); // painted while dragging
    QTest::mouseRelease(from, Qt::LeftButton, {}, target);
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 5);
    EXPECT_EQ(commits.count(), 1);

    // Without ranges a drag selects the pressed button only.
    p.SetKikanMove(false);
    // The setter alone collapses the existing range 2 to 5, before any further mouse event.
    EXPECT_EQ(p.Edno(), p.Stno());
    QTest::mousePress(from, Qt::LeftButton, {}, QPoint(3, 5));
    QApplication::sendEvent(from, &move);
    QTest::mouseRelease(from, Qt::LeftButton, {}, target);
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 2);
}

TEST_F(xKikanPanel16, ShiftArrowsReverseWhileHeldAndKeyboardChangesCommit)
{
    Host<TxKikanPanel16> host;
    auto& p = host.p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    QSignalSpy commits(&p, &TxKikanPanelBase::mouseUp);

    QTest::keyClick(&p, Qt::Key_Right); // single selection on button 1
    QTest::keyClick(&p, Qt::Key_Right);
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 2);
    // KbdMouse marks a keyboard change that has not been committed yet; Enter clears it below.
    EXPECT_TRUE(p.KbdMouse);
    // The Shift release is held back on purpose. Stno stays as the anchor at 2 while Edno walks 2,
    // 1, 0, and the release then swaps them into 0 to 2.
    QTest::keyPress(&p, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(&p, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(p.Stno(), 2); // reversed while Shift is held
    EXPECT_EQ(p.Edno(), 0);
    QTest::keyRelease(&p, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 2);

    // Enter commits and moves on.
    QTest::keyClick(&p, Qt::Key_Return);
    // One commit covers the whole run of key changes; the arrows and the Shift release do not
    // signal for themselves.
    EXPECT_EQ(commits.count(), 1);
    EXPECT_FALSE(p.KbdMouse);

    // Focus loss after a keyboard change commits once more; without a change it does not.
    p.setFocus();
    QTest::keyClick(&p, Qt::Key_Right);
    host.other->setFocus();
    EXPECT_EQ(commits.count(), 2);
    p.setFocus();
    host.other->setFocus();
    EXPECT_EQ(commits.count(), 2);
}

TEST_F(xKikanPanel16, DisabledPanelShowsSelectionInDisabledColour)
{
    TxKikanPanel16 p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    p.SetStno(2);
    p.SetEdno(4);
    p.setEnabled(false);
    // Button 3 lies inside the selection 2 to 4 and button 0 outside it, so the grey marks the
    // selection, not the disabled panel as a whole.
    EXPECT_EQ(backOf(p, 3), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_NE(backOf(p, 0), QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(p.Button(0)->palette().color(QPalette::Disabled, QPalette::WindowText),
              QColor(0x80, 0x80, 0x80));
    p.SetDisabelColor(Qt::yellow);
    EXPECT_EQ(backOf(p, 2), QColor(Qt::yellow));
    p.setEnabled(true);
    EXPECT_EQ(backOf(p, 2), p.BackColor());
}

TEST_F(xKikanPanel16, ConfirmedPeriodsTakeTheirColoursOutsideTheSelection)
{
    TxKikanPanel16 p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    p.SetStno(5);
    p.SetEdno(6);
    // The boundary falls between buttons 2 and 3: a value of 3 colours April to June (0 to 2) and
    // leaves button 3 alone. The selection at 5 and 6 keeps its own colour.
    p.SetKakuteiMNo(3);
    p.SetKakuteiMode(true);
    EXPECT_EQ(backOf(p, 2), QColor(0xFF, 0x80, 0x40));
    EXPECT_NE(backOf(p, 3), QColor(0xFF, 0x80, 0x40));
    EXPECT_EQ(backOf(p, 5), p.BackColor());
}

TEST_F(xKikanPanel16, WidthSnapsToWholeButtons)
{
    Host<TxKikanPanel16> host;
    auto& p = host.p;
    p.resize(250, 22);
    // 250 less 8 pixels of margin leaves 242, which holds 16 buttons of 15 pixels, so the width
    // snaps down to 248.
    EXPECT_EQ(p.width(), 16 * 15 + 8);
    EXPECT_EQ(p.Button(1)->x(), 4 + 15);
}

TEST_F(xKikanPanel12, AprilToMarchAndNormalisedSetters)
{
    TxKikanPanel12 p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 4, 1), 99);
    // This panel has neither separators nor a settlement, so the index is simply the number of
    // months since the start of the year.
    EXPECT_EQ(captions(p, 12).join(','), QStringLiteral("4,5,6,7,8,9,10,11,12,1,2,3"));
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 11);
    EXPECT_EQ(p.LastNo(), 11);
    EXPECT_EQ(p.EdMonNo(), 14);
    p.SetEdno(20);
    EXPECT_EQ(p.Edno(), 11);
    p.SetEdno(5);
    // A start beyond the end does not empty the range: 8 against an end of 5 is reordered to 5 to
    // 8.
    p.SetStno(8);
    EXPECT_EQ(p.Stno(), 5);
    EXPECT_EQ(p.Edno(), 8);
    p.SetStno(-3);
    EXPECT_EQ(p.Stno(), 0);
}

TEST_F(xKikanPanel12, ArrowsStopAtTheDataStart)
{
    Host<TxKikanPanel12> host;
    auto& p = host.p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 7, 1), 99);
    EXPECT_EQ(p.Stno(), 3);
    QTest::keyClick(&p, Qt::Key_Left); // no room before the data start: the range stays
    EXPECT_EQ(p.Stno(), 3);
    EXPECT_EQ(p.Edno(), 11);
    // A plain arrow collapses the range 3 to 11 to the single button after its start.
    QTest::keyClick(&p, Qt::Key_Right);
    EXPECT_EQ(p.Stno(), 4);
    EXPECT_EQ(p.Edno(), 4);
}

TEST_F(xKikanPanel4, QuartersFromOctober)
{
    TxKikanPanel4 p;
    p.SetKikanMove(false);
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 10, 1), 99);
    EXPECT_EQ(enabledStates(p, 4), (QList<bool>{false, false, true, true}));
    // With the flag off, loading selects the usable quarters 2 to 3; with it on, just the first of
    // them. TxKikanPanel16 differs: there, switching the flag off is what collapses the range.
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 3);
    p.SetKikanMove(true);
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 10, 1), 99);
    EXPECT_EQ(p.Stno(), 2);
    EXPECT_EQ(p.Edno(), 2);
}

TEST_F(xKikanPanel4, ButtonCountAndHalfYears)
{
    TxKikanPanel4 p;
    // Three is not an accepted count and ends up as four.
    p.SetBtnCnt(3);
    EXPECT_EQ(p.BtnCnt(), 4);
    EXPECT_EQ(captions(p, 4).join(','), QStringLiteral("1,2,3,4"));
    p.SetBtnCnt(2);
    EXPECT_EQ(p.Button(0)->text(), QStringLiteral("上"));
    EXPECT_EQ(p.Button(1)->text(), QStringLiteral("下"));
    EXPECT_TRUE(p.Button(2)->isHidden());
    EXPECT_TRUE(p.Button(3)->isHidden());
    EXPECT_EQ(p.Stno(), 0);
    EXPECT_EQ(p.Edno(), 1);

    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 10, 1), 99);
    // The first half ends in September, before the data starts, so the selection begins on the
    // second.
    EXPECT_FALSE(p.Button(0)->isEnabled());
    EXPECT_EQ(p.Stno(), 1);
}

TEST_F(xKikanPanel4, ArrowsStayOnUsableQuartersAndShiftReleaseOrders)
{
    Host<TxKikanPanel4> host;
    auto& p = host.p;
    p.SetKikan(D(2024, 4, 1), D(2025, 3, 31), D(2024, 7, 1), 99); // quarters 2..4 usable
    EXPECT_EQ(p.Stno(), 1);
    QTest::keyClick(&p, Qt::Key_Left); // no room: the selection stays
    EXPECT_EQ(p.Stno(), 1);
    EXPECT_EQ(p.Edno(), 1);
    QTest::keyClick(&p, Qt::Key_Right);
    QTest::keyClick(&p, Qt::Key_Right);
    QTest::keyClick(&p, Qt::Key_Right); // no room at the last button
    EXPECT_EQ(p.Stno(), 3);
    // Button 3 is the anchor; the end walks to 2 and 1 and stays there on the third press.
    // Releasing Shift orders the pair as 1 to 3.
    QTest::keyPress(&p, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(&p, Qt::Key_Left, Qt::ShiftModifier);
    QTest::keyPress(&p, Qt::Key_Left, Qt::ShiftModifier); // stops at the data start
    QTest::keyRelease(&p, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(p.Stno(), 1);
    EXPECT_EQ(p.Edno(), 3);
}
