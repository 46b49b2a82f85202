// The margins dialog and the library's entry field: values, limits, the key filter, moving
// between fields, the refused paste and the reading the input method gives.
#include "print/Drafton_Edit.h"
#include "print/Drafton_yohaku.h"

#include <QApplication>
#include <QClipboard>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <utility>

namespace {

// Keyboard focus needs an active window, so the focus checks in these tests hold only after this
// wait. The ASSERT inside a void helper leaves just the helper: when activation fails, the calling
// test is marked failed but still runs on.
void showActive(QWidget* w)
{
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
}

// QLineEdit selects its whole text when focus arrives with the Tab reason, so the next key
// replaces the old value instead of adding to it. The same call takes the focus from the field
// that had it, and that is how the tests make a field check and clamp its value.
void enter(TEditDpv* e)
{
    e->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(e->hasFocus());
}

} // namespace

// Each row gives the text already in the field, the key, the mode and the flag for a full
// selection. With that flag the old text no longer counts: in mode 3 "5" refuses '-', but passes
// it when all is set, just as an empty text does. Mode 9 stands for a mode without rules, where
// even 'x' goes through.
TEST(NumericKeyFilter, ModesAndRules)
{
    // A default QChar is the null character, which the filter returns in place of a refused key.
    const QChar drop;
    const struct {
        const char* text;
        char key;
        int mode;
        bool all;
        bool passes;
    } cases[] = {
        {"", '5', 0, false, true},     {"", '\b', 0, false, false},  {"0", '0', 0, false, false},
        {"1", '0', 0, false, true},    {"", '\b', 1, false, true},   {"", 'a', 1, false, false},
        {"1", '.', 2, false, true},    {"", '.', 2, false, false},   {"1.5", '.', 2, false, false},
        {"0", '0', 2, false, false},   {"0", '0', 2, true, true},    {"", '-', 3, false, true},
        {"5", '-', 3, false, false},   {"-", '-', 3, false, false},  {"5", '-', 3, true, true},
        {"-", '0', 3, false, false},   {"0", '0', 3, false, false},  {"-1", '0', 3, false, true},
        {"", '.', 3, false, false},    {"-", '0', 4, false, false},  {".", '0', 4, false, false},
        {"-1", '.', 4, false, true},   {"", 'x', 9, false, true},
    };
    for (const auto& c : cases) {
        const QChar key = QLatin1Char(c.key);
        const QChar got = NumericKeyFilter(QString::fromLatin1(c.text), key, c.mode, c.all);
        EXPECT_EQ(got, c.passes ? key : drop) << c.text << " '" << c.key << "' mode " << c.mode;
    }
}

TEST(Tfmyohaku, TypingKeepsSignedValuesOfThreeCharacters)
{
    Tfmyohaku dlg;
    showActive(&dlg);
    enter(dlg.ED_TOP); // "0" is selected on entry: the first key replaces it
    QTest::keyClicks(dlg.ED_TOP, QStringLiteral("-5"));
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("-5"));
    // "-5" leaves room for a third character, so it is the key filter and not the length limit
    // that refuses the second sign and the letter.
    QTest::keyClick(dlg.ED_TOP, '-');
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("-5"));
    QTest::keyClick(dlg.ED_TOP, 'a');
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("-5"));

    enter(dlg.ED_LEFT);
    // Key by key: "-", a dropped zero, "-1", "-10", and a last zero that no longer fits.
    QTest::keyClicks(dlg.ED_LEFT, QStringLiteral("-0100"));
    // '0' after "-" is dropped, and the field holds three characters.
    EXPECT_EQ(dlg.ED_LEFT->text(), QStringLiteral("-10"));
}

// Corrections are entered as small signed numbers and become factors in thousandths on OK: 50
// gives 1000 + 50 = 1050 and -7 gives 1000 - 7 = 993. Margins stay as typed. The limits seen here
// are 50 for a correction and 100 for a margin, applied when the focus leaves the field.
TEST(Tfmyohaku, LeavingAFieldClampsItAndOkGivesFactors)
{
    Tfmyohaku dlg;
    showActive(&dlg);
    enter(dlg.ED_ROW);
    QTest::keyClicks(dlg.ED_ROW, QStringLiteral("60"));
    enter(dlg.ED_COL);
    EXPECT_EQ(dlg.ED_ROW->text(), QStringLiteral("50"));
    EXPECT_EQ(dlg.TATEHOSEI(), 50); // the plain value until OK
    QTest::keyClicks(dlg.ED_COL, QStringLiteral("-7"));
    enter(dlg.ED_TOP);
    QTest::keyClicks(dlg.ED_TOP, QStringLiteral("999"));
    enter(dlg.ED_LEFT);
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("100"));
    EXPECT_EQ(dlg.TOPMargin(), 100);

    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.TATEHOSEI(), 1050);
    EXPECT_EQ(dlg.YOKOHOSEI(), 993);
    EXPECT_EQ(dlg.TOPMargin(), 100);
    EXPECT_EQ(dlg.LEFTMargin(), 0);
}

// The dialog is never shown here, so no field gains or loses the focus and the limits come from
// the setters and up-downs alone.
TEST(Tfmyohaku, SettersAndUpDowns)
{
    Tfmyohaku dlg;
    dlg.SetTATEHOSEI(900); // outside 950..1050: the up-down shows 0, the value stays
    EXPECT_EQ(dlg.ED_ROW->text(), QStringLiteral("0"));
    EXPECT_EQ(dlg.TATEHOSEI(), 900);
    dlg.SetYOKOHOSEI(1020);
    EXPECT_EQ(dlg.ED_COL->text(), QStringLiteral("20"));
    EXPECT_EQ(dlg.YOKOHOSEI(), 1020);

    dlg.SetTOPMargin(90);
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("90"));
    // Margins step by 10, so 90 reaches the limit of 100 in one click and the second click changes
    // nothing. UpDown2 serves ED_TOP and UpDown1 serves ED_LEFT.
    QTest::mouseClick(dlg.UpDown2->upButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("100"));
    QTest::mouseClick(dlg.UpDown2->upButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("100")); // -100..100
    dlg.ED_LEFT->setText(QStringLiteral("-95")); // a typed value is stepped from
    // -95 - 10 would be -105, which stops at the lower limit.
    QTest::mouseClick(dlg.UpDown1->downButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.ED_LEFT->text(), QStringLiteral("-100"));
    QTest::mouseClick(dlg.UpDown3->upButton(), Qt::LeftButton);
    EXPECT_EQ(dlg.ED_ROW->text(), QStringLiteral("1")); // corrections step by 1

    // OK reads the fields, not the properties.
    dlg.Button1->click();
    // The 900 set at the start is gone: the field went from the 0 it showed to 1, and OK made 1000
    // + 1 of it.
    EXPECT_EQ(dlg.TATEHOSEI(), 1001);
    EXPECT_EQ(dlg.YOKOHOSEI(), 1020);
    EXPECT_EQ(dlg.TOPMargin(), 100);
    EXPECT_EQ(dlg.LEFTMargin(), -100);
}

TEST(Tfmyohaku, HeightWithoutTheSpacingGroup)
{
    Tfmyohaku dlg;
    dlg.GroupBox3->hide();
    // With the group hidden, the height comes out 34 lower than asked, 220 - 34 = 186. The button
    // has to move up with it, staying inside the dialog yet below GroupBox2.
    dlg.SetHeight(220);
    EXPECT_EQ(dlg.height(), 186);
    EXPECT_LE(dlg.Button1->mapTo(&dlg, QPoint(0, dlg.Button1->height())).y(), dlg.height());
    EXPECT_GE(dlg.Button1->mapTo(&dlg, QPoint(0, 0)).y(), dlg.GroupBox2->geometry().bottom());
}

TEST(TEditDpv, EnterAndArrowsMoveBetweenFields)
{
    Tfmyohaku dlg;
    showActive(&dlg);
    enter(dlg.ED_TOP);
    QTest::keyClick(dlg.ED_TOP, Qt::Key_Return);
    EXPECT_TRUE(dlg.ED_LEFT->hasFocus());
    QTest::keyClick(dlg.ED_LEFT, Qt::Key_Up);
    EXPECT_TRUE(dlg.ED_TOP->hasFocus());
    // Left and right move only with their styles; the defaults are Enter and Up.
    QTest::keyClick(dlg.ED_TOP, Qt::Key_Right);
    EXPECT_TRUE(dlg.ED_TOP->hasFocus());
    // The set replaces the defaults, so Enter and Up are listed again to keep them.
    dlg.ED_TOP->setKeyStyles({ksEnter, ksUp, ksRight, ksLeft});
    // The Right key pressed before may have dropped the selection. With the whole text selected,
    // Right leaves the field instead of moving the caret.
    dlg.ED_TOP->selectAll();
    QTest::keyClick(dlg.ED_TOP, Qt::Key_Right);
    EXPECT_TRUE(dlg.ED_LEFT->hasFocus());
    enter(dlg.ED_TOP);
    dlg.ED_TOP->setText(QStringLiteral("12"));
    dlg.ED_TOP->setCursorPosition(1);
    QTest::keyClick(dlg.ED_TOP, Qt::Key_Left); // not at the text's start: the caret moves
    EXPECT_TRUE(dlg.ED_TOP->hasFocus());
    EXPECT_EQ(dlg.ED_TOP->cursorPosition(), 0);
}

TEST(TEditDpv, PasteRefusedWhileTheInputMethodIsOff)
{
    Tfmyohaku dlg;
    showActive(&dlg);
    QApplication::clipboard()->setText(QStringLiteral("55"));
    enter(dlg.ED_TOP);
    // The "0" is selected on entry, so an accepted paste would have turned it into "55".
    QTest::keyClick(dlg.ED_TOP, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(dlg.ED_TOP->text(), QStringLiteral("0"));

    TEditDpv free; // the input method is on: pasting works
    free.setText(QString());
    showActive(&free);
    QTest::keyClick(&free, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(free.text(), QStringLiteral("55"));
}

TEST(TEditDpv, ValuesAndLook)
{
    TEditDpv e;
    EXPECT_FALSE(e.hasFrame()); // flat until KeyEdit3D asks for the 3-D look
    EXPECT_EQ(e.KeyStyles(), (TKeyStyles{ksEnter, ksUp}));
    EXPECT_EQ(e.CursorPos(), cpAllSel);
    e.setText(QStringLiteral("12"));
    // Zero is not written, so the old text stays; reading a text that is no number gives 0 as
    // well.
    e.setLong(0);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
    e.setLong(-40);
    EXPECT_EQ(e.Long(), -40);
    e.setText(QStringLiteral("abc"));
    EXPECT_EQ(e.Long(), 0);
    e.setAlignment(taRightJustify);
    // The qualified call reads Qt's own alignment flags, to show that the Delphi-style value
    // reached the base class.
    EXPECT_TRUE(e.QLineEdit::alignment() & Qt::AlignRight);
    e.setKeyEdit3D(TBorderStyle::bsSingle);
    EXPECT_TRUE(e.hasFrame());
}

TEST(TEditDpv, GathersTheReadingFromTheInputMethodWhenAsked)
{
    QWidget window;
    auto* field = new TEditDpv(&window);
    auto* next = new TEditDpv(&window);
    next->move(0, 40);
    field->setKanaSw(true);
    showActive(&window);
    // Focus goes to the other field first, so that entering this one is a real change of focus.
    enter(next);
    enter(field);
    // The three events follow a conversion: the reading is composed, it turns into kanji, and the
    // kanji are committed with an empty preedit. The reading is visible only in the first event,
    // so it must be kept from there. It is returned in half-width katakana, where the voiced mark
    // is a character of its own: three kana become four characters.
    for (const auto& [preedit, commit] : {std::pair{QStringLiteral("すずき"), QString()},
                                          std::pair{QStringLiteral("鈴木"), QString()},
                                          std::pair{QString(), QStringLiteral("鈴木")}}) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QApplication::sendEvent(field, &event);
    }
    enter(next);
    EXPECT_EQ(field->text(), QStringLiteral("鈴木"));
    EXPECT_EQ(field->kana(), QStringLiteral("ｽｽﾞｷ"));
}

TEST(Tfmyohaku, EnterWalksTheFieldsAndEndsOnOk)
{
    Tfmyohaku dlg;
    showActive(&dlg);
    enter(dlg.ED_TOP);
    // The check at the top of each round proves that the Return of the round before moved to the
    // next field in this order; the last Return must land on the button.
    for (TEditDpv* e : {dlg.ED_TOP, dlg.ED_LEFT, dlg.ED_ROW, dlg.ED_COL}) {
        ASSERT_TRUE(e->hasFocus());
        QTest::keyClicks(e, QStringLiteral("5"));
        QTest::keyClick(e, Qt::Key_Return);
    }
    ASSERT_TRUE(dlg.Button1->hasFocus());
    QTest::keyClick(dlg.Button1, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.TOPMargin(), 5);
    EXPECT_EQ(dlg.LEFTMargin(), 5);
    EXPECT_EQ(dlg.TATEHOSEI(), 1005);
    EXPECT_EQ(dlg.YOKOHOSEI(), 1005);
}
