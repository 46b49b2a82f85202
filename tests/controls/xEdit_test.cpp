// The text edit: display-width limit, caret on entry, Curr and Long, the reading and pasting.
#include "ControlsTestSupport.h"

#include "controls/xEdit.h"
// Dialogs include both; their border styles must not collide.
#include "controls/SDI.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace controlstest;

// Feeds the text edit by key, input method and clipboard and checks the resulting text, caret and
// focus. The width limit counts display columns, not characters: a kanji or full-width kana takes
// 2, a half-width kana 1. Typed and committed text are held to the same limit. Tests that depend
// on entering or leaving the field place it in a FieldForm, because the caret position and the
// gathered reading change with the focus.
TEST(xEdit, DisplayWidthLimit) {
    TxEdit e;
    e.setMaxLengthB(4);
    typeChars(&e, QStringLiteral("漢字表"));
    EXPECT_EQ(e.text(), QStringLiteral("漢字")); // the third is refused
    QTest::keyClick(&e, Qt::Key_Space);
    EXPECT_EQ(e.text(), QStringLiteral("漢字 ")); // a space is not limited

    TxEdit kana;
    kana.setMaxLengthB(3);
    typeChars(&kana, QStringLiteral("ｱｲ"));
    // The two half-width kana take 2 columns and this one needs 2 more, over the limit of 3. The
    // half-width one typed next needs only 1 and fits.
    typeChars(&kana, QStringLiteral("ウ")); // width 4: refused
    EXPECT_EQ(kana.text(), QStringLiteral("ｱｲ"));
    typeChars(&kana, QStringLiteral("ｳ"));
    EXPECT_EQ(kana.text(), QStringLiteral("ｱｲｳ"));

    // A selection makes room for the character that replaces it.
    kana.setSelection(0, 2);
    typeChars(&kana, QStringLiteral("エ"));
    EXPECT_EQ(kana.text(), QStringLiteral("エｳ"));

    // A committed input-method text is held to the same width.
    TxEdit ime;
    ime.setMaxLengthB(4);
    QInputMethodEvent commit(QString(), {});
    // Width 6 against a limit of 4: the text is cut to what fits, not refused as a whole.
    commit.setCommitString(QStringLiteral("東京都"));
    QApplication::sendEvent(&ime, &commit);
    EXPECT_EQ(ime.text(), QStringLiteral("東京"));
}

TEST(xEdit, CaretOnEntry) {
    const struct {
        TCursorPos pos;
        int caret;
        int selected;
    } cases[] = {{cpAllSel, 3, 3}, {cpLeft, 0, 0}, {cpRight, 3, 0}};
    for (const auto& c : cases) {
        // A new form for each case, so that setFocus is a real entry into the field.
        FieldForm form;
        auto* e = new TxEdit;
        e->setText(QStringLiteral("abc"));
        e->setCursorPos(c.pos);
        form.place(e);
        e->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(e->cursorPosition(), c.caret) << int(c.pos);
        EXPECT_EQ(e->selectedText().size(), c.selected) << int(c.pos);
    }
    // cpRight: Right does not leave unless ksRight is set and the text is empty.
    FieldForm form;
    auto* e = new TxEdit;
    e->setText(QStringLiteral("abc"));
    e->setCursorPos(cpRight);
    e->setKeyStyles({ksEnter, ksUp, ksRight});
    form.place(e);
    e->setFocus(Qt::TabFocusReason);
    // The caret is already at the end of "abc", so the text alone is what keeps Right in the
    // field.
    QTest::keyClick(e, Qt::Key_Right);
    EXPECT_EQ(form.focusWidget(), e);
    e->clear();
    QTest::keyClick(e, Qt::Key_Right);
    EXPECT_EQ(form.focusWidget(), form.after);
}

TEST(xEdit, CurrAndLong) {
    TxEdit e;
    e.setText(QStringLiteral("12"));
    // Zero is not written: the text stays "12". setCurr(0) below likewise leaves "5" in place.
    e.setLong(0);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
    e.setLong(5);
    EXPECT_EQ(e.text(), QStringLiteral("5"));
    EXPECT_EQ(e.Long(), 5);
    e.setCurr(Currency(0));
    EXPECT_EQ(e.text(), QStringLiteral("5"));
    // The raw value counts ten-thousandths: 12345000 / 10000 = 1234.5, shown without trailing
    // zeros.
    e.setCurr(Currency::fromRaw(12345000)); // 1234.5
    EXPECT_EQ(e.text(), QStringLiteral("1234.5"));
    EXPECT_EQ(e.Curr().raw(), 12345000);
    e.setText(QStringLiteral("abc"));
    // Text that is no number reads as 0 from both getters.
    EXPECT_EQ(e.Curr().raw(), 0);
    EXPECT_EQ(e.Long(), 0);
}

TEST(xEdit, ReadingWhileFocused) {
    FieldForm form;
    auto* e = new TxEdit;
    e->setKanaSw(true);
    form.place(e);
    e->setFocus(Qt::TabFocusReason);
    // Sends one input-method event. With an empty commit it only changes the text being composed.
    auto compose = [e](const QString& preedit, const QString& commit) {
        QInputMethodEvent event(preedit, {});
        if (!commit.isEmpty()) event.setCommitString(commit);
        QApplication::sendEvent(e, &event);
    };
    // The reading comes from the kana composed first; converting it to kanji and committing must
    // not replace it. It is kept in half-width kana, where the voiced mark is a character of its
    // own, so 3 kana become 4 characters.
    compose(QStringLiteral("すずき"), QString());
    compose(QStringLiteral("鈴木"), QString());
    compose(QString(), QStringLiteral("鈴木"));
    form.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(e->kana(), QStringLiteral("ｽｽﾞｷ"));
    e->setFocus(Qt::TabFocusReason); // re-entering empties it
    EXPECT_EQ(e->kana(), QString());

    // Without KanaSw nothing is gathered.
    e->setKanaSw(false);
    QTest::keyClicks(e, QStringLiteral("abc"));
    EXPECT_EQ(e->kana(), QString());
}

TEST(xEdit, PasteRefusedWhileInputMethodIsOff) {
    TxEdit e;
    EXPECT_TRUE(e.KillPaste());
    QGuiApplication::clipboard()->setText(QStringLiteral("abc"));
    // KillPaste is on from the start, but it takes effect only together with imDisable. Both
    // shortcuts and the middle button are tried, as each is a separate way to paste.
    e.setImeMode(imDisable);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier);
    QTest::mouseClick(&e, Qt::MiddleButton);
    EXPECT_EQ(e.text(), QString());
    // KillPaste is left on, so the input-method mode alone decides that the same shortcut now
    // pastes.
    e.setImeMode(imOpen);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("abc"));
}

TEST(xEdit, BorderStyleBesideTheDialogForm) {
    TxEdit e;
    // The enumerators are written with their type, which keeps them apart from those of the dialog
    // header included above.
    EXPECT_EQ(e.KeyEdit3D(), TBorderStyle::bsSingle);
    EXPECT_TRUE(e.hasFrame());
    e.setKeyEdit3D(TBorderStyle::bsNone);
    EXPECT_FALSE(e.hasFrame());
}
