// The number and text edit: typing in its input styles, the zero keys, the output format, the
// limits, the range, automatic advance and the reading typed through the input method.
#include "ControlsTestSupport.h"

#include "controls/VemmerEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// The input dialog's amount field.
void makeAmountField(TVemmerEdit& e) {
    e.setEditStyle(esNumericMinus);
    e.setOutputFormat(QStringLiteral("#,##0"));
    e.setComma(true);
    // In this mode the point key does not type a point but appends three zeros, so 12 and the
    // point give 12,000.
    e.setZero3Key(zkDot);
    // The limit counts digits and not the separators: a full field reads 12,345,678,901, which is
    // 14 characters long.
    e.setMaxLength(11);
    e.setAlignment(Qt::AlignRight);
    e.setImeMode(imDisable);
    e.setKeyStyles({ksEnter, ksUp});
}

// Sends one step of a composition. Preedit text without a commit leaves the composition open; an
// empty preedit with a commit string ends it and puts the text into the field.
void compose(QWidget* w, const QString& preedit, const QString& commit = QString()) {
    QInputMethodEvent event(preedit, {});
    if (!commit.isEmpty()) event.setCommitString(commit);
    QApplication::sendEvent(w, &event);
}

} // namespace

TEST(VemmerEdit, InputStylesFilterCharacters) {
    // The same keys run through different styles, so each row shows what its style drops. From
    // a1-2.3+4 the numeric style keeps only digits, and the float style keeps the point as well
    // but no sign.
    const struct {
        TEditStyle style;
        const char* typed;
        const char* shown;
    } cases[] = {
        {esNumeric, "a1-2.3+4", "1234"},
        {esFloat, "a1-2.3+4", "12.34"},
        {esNumericMinus, "a-1.2", "-12"},
        {esFloatMinus, "a-1.2", "-1.2"},
        {esNone, "a-1.2", "a-1.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // A new edit for each row keeps the digits of one style from becoming the start of the
        // next.
        TVemmerEdit e;
        e.setEditStyle(c.style);
        QTest::keyClicks(&e, QString::fromLatin1(c.typed));
        EXPECT_EQ(e.text(), QString::fromLatin1(c.shown));
    }
    TVemmerEdit e;
    e.setEditStyle(esNumeric);
    QTest::keyClicks(&e, QStringLiteral("123"));
    // Backspace is no digit either, but it is an editing key and must get past the filter, or a
    // typed number could not be corrected.
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("12"));
}

TEST(VemmerEdit, MinusTogglesTheSign) {
    TVemmerEdit e;
    e.setEditStyle(esNumericMinus);
    e.setOutputFormat(QStringLiteral("#,##0"));
    e.setComma(true);
    e.setText(QStringLiteral("1,234"));
    // The sign goes to the front wherever the cursor stands, and the cursor shifts with the text:
    // it was at the end of 1,234, position 5, and is at 6 once the minus is added. A second press
    // takes the sign off again.
    QTest::keyClick(&e, '-');
    EXPECT_EQ(e.text(), QStringLiteral("-1,234"));
    EXPECT_EQ(e.cursorPosition(), 6);
    QTest::keyClick(&e, '-');
    EXPECT_EQ(e.text(), QStringLiteral("1,234"));
    e.setText(QString());
    // A lone minus is not yet a number. It has to stay as typed so that the 5 that follows can
    // complete it to -5.
    QTest::keyClick(&e, '-');
    EXPECT_EQ(e.text(), QStringLiteral("-")); // not re-formatted
    QTest::keyClick(&e, '5');
    EXPECT_EQ(e.text(), QStringLiteral("-5"));
}

TEST(VemmerEdit, DecimalPointIsTypedOnce) {
    TVemmerEdit e;
    e.setEditStyle(esFloat);
    e.setText(QStringLiteral("12.5"));
    // The cursor starts before the existing point. Typing another one adds nothing and moves the
    // cursor just behind the first, from 0 to 3 in 12.5.
    e.setCursorPosition(0);
    QTest::keyClick(&e, '.');
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));
    EXPECT_EQ(e.cursorPosition(), 3);
    QTest::keyClick(&e, Qt::Key_Backspace); // steps over the point, deletes nothing
    EXPECT_EQ(e.text(), QStringLiteral("12.5"));
    EXPECT_EQ(e.cursorPosition(), 2);
    e.setText(QString());
    // A point needs a digit before it, so in an empty field the key is refused.
    QTest::keyClick(&e, '.');
    EXPECT_EQ(e.text(), QString());
}

TEST(VemmerEdit, AmountFieldZeroKeyAndLeaving) {
    FieldForm form;
    auto* e = new TVemmerEdit;
    makeAmountField(*e);
    form.place(e);
    e->setFocus(Qt::TabFocusReason);
    // Cleared after the focus arrives, since entering the field also rewrites its text and would
    // otherwise decide what the keys are added to.
    e->setText(QString());
    QTest::keyClicks(e, QStringLiteral("12."));
    EXPECT_EQ(e->text(), QStringLiteral("12,000"));
    EXPECT_EQ(e->cursorPosition(), 6);

    // Emptied by the program while it still has the focus, so that the 0 seen afterwards can only
    // come from leaving.
    e->setText(QString());
    form.after->setFocus(Qt::TabFocusReason); // leaving an empty field shows 0
    EXPECT_EQ(e->text(), QStringLiteral("0"));

    // Eleven digits fit with their separators, a twelfth does not.
    e->setFocus(Qt::TabFocusReason);
    // The field holds the 0 from before, which would stand in front of the typed digits, so it is
    // emptied once more.
    e->setText(QString());
    QTest::keyClicks(e, QStringLiteral("123456789012"));
    EXPECT_EQ(e->text(), QStringLiteral("12,345,678,901"));
}

TEST(VemmerEdit, OutputFormatCutsOnLeaving) {
    // Values are cut to the decimals of the format and not rounded, so 1234.567 shows .56 and not
    // .57. The cut goes downwards: -1.234 scales to -123.4, drops to -124 and shows -1.24. An
    // empty field shows 0 because blanks are not allowed here.
    const struct {
        const char* format;
        const char* typed;
        const char* shown;
    } cases[] = {
        {"#,##0.00", "1234.567", "1,234.56"},
        {"#,##0.00", "-1.234", "-1.24"},
        {"#,##0.00", "5", "5.00"},
        {"#,##0", "1234567", "1,234,567"},
        {"0", "", "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        FieldForm form;
        auto* e = new TVemmerEdit;
        e->setEditStyle(esFloatMinus);
        e->setOutputFormat(QString::fromLatin1(c.format));
        form.place(e);
        e->setFocus(Qt::TabFocusReason);
        // The text is set only after the field has the focus, so that leaving is the step that
        // formats it.
        e->setText(QString::fromLatin1(c.typed));
        form.after->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(e->text(), QString::fromLatin1(c.shown));
        // Entering again shows the number without separators, all selected.
        e->setFocus(Qt::TabFocusReason);
        EXPECT_FALSE(e->text().contains(QLatin1Char(',')));
        EXPECT_EQ(e->selectedText(), e->text());
        // The old text is taken after the separators are gone, so it can be compared directly with
        // what the user goes on to edit.
        EXPECT_EQ(e->OldText(), e->text());
    }
}

TEST(VemmerEdit, AllowBlankKeepsAnEmptyField) {
    FieldForm form;
    auto* e = new TVemmerEdit;
    e->setEditStyle(esNumeric);
    e->setOutputFormat(QStringLiteral("#,##0"));
    // This setting is the only thing that keeps the field blank. The format is still there, and
    // without the permission leaving would write a 0, as it does in the amount field.
    e->setAllowBlank(true);
    form.place(e);
    e->setFocus(Qt::TabFocusReason);
    e->setText(QString());
    form.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(e->text(), QString());
}

TEST(VemmerEdit, ByteLimitCountsCodePage932) {
    TVemmerEdit e;
    // The limit is in bytes: a and b take 1 each and あ takes 2, which makes 4, so い finds no room.
    e.setMaxLengthB(4);
    e.setText(QStringLiteral("ab"));
    e.setCursorPosition(2);
    typeChars(&e, QStringLiteral("あい"));
    EXPECT_EQ(e.text(), QStringLiteral("abあ"));
    // Text of five bytes set by the program is cut, never in half of a double-byte character.
    e.setText(QStringLiteral("abあc"));
    EXPECT_EQ(e.text(), QStringLiteral("abあ"));
    // Here あ would take bytes 4 and 5. Half of it cannot be kept, so the whole character goes and
    // the text ends up at 3 bytes, one under the limit.
    e.setText(QStringLiteral("abcあ"));
    EXPECT_EQ(e.text(), QStringLiteral("abc"));
    // A whole selection is replaced by the typed character.
    e.selectAll();
    QTest::keyClick(&e, 'z');
    EXPECT_EQ(e.text(), QStringLiteral("z"));
}

TEST(VemmerEdit, RangeClamp) {
    TVemmerEdit e;
    e.setEditStyle(esNumeric);
    e.setOutputFormat(QStringLiteral("0"));
    e.setNumericMax(100);
    e.setNumericMin(0);
    // The check runs while typing and needs no leaving: 1 and 15 are in range, and the final 0
    // makes 150, which is replaced by the maximum at once. The cursor goes to the end of the new
    // text.
    QTest::keyClicks(&e, QStringLiteral("150"));
    EXPECT_EQ(e.text(), QStringLiteral("100"));
    EXPECT_EQ(e.cursorPosition(), 3);
    EXPECT_EQ(e.NumericValue(), 100);

    // The same typing without a range set must come through untouched, so an unset maximum does
    // not act as a limit of zero.
    TVemmerEdit free;
    free.setEditStyle(esNumeric);
    free.setOutputFormat(QStringLiteral("0"));
    QTest::keyClicks(&free, QStringLiteral("150"));
    EXPECT_EQ(free.text(), QStringLiteral("150"));
}

TEST(VemmerEdit, AutomaticAdvance) {
    // Full with the third character: typed, and the focus moves on.
    FieldForm form;
    auto* e = new TVemmerEdit;
    e->setMaxLength(3);
    e->setAutoNextCtls({acMaxLength});
    form.place(e);
    e->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(e, QStringLiteral("abc"));
    EXPECT_EQ(e->text(), QStringLiteral("abc"));
    EXPECT_EQ(form.focusWidget(), form.after);

    // With acSendEnter the field only reports; Tab and Down are signals too.
    FieldForm second;
    auto* s = new TVemmerEdit;
    s->setMaxLength(3);
    // acSendEnter changes the outcome from moving the focus to recording a result. The result
    // holds the cause together with acSendEnter itself, and the owner of the field is left to act
    // on it.
    s->setAutoNextCtls({acMaxLength, acSendEnter, acTabKey, acDownKey});
    second.place(s);
    s->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(s, QStringLiteral("abc"));
    EXPECT_EQ(s->AutoNextCtls_Result(), TAutoNextCtls({acMaxLength, acSendEnter}));
    EXPECT_EQ(second.focusWidget(), s);
    // The next key wipes the recorded result, so a cause that no longer holds is not read a second
    // time.
    QTest::keyClick(s, Qt::Key_Backspace);
    EXPECT_TRUE(s->AutoNextCtls_Result().empty());
    QTest::keyClick(s, Qt::Key_Tab);
    EXPECT_EQ(s->AutoNextCtls_Result(), TAutoNextCtls({acTabKey, acSendEnter}));
    EXPECT_EQ(second.focusWidget(), s);
    // Cleared by hand so that the check after Down cannot be met by anything left from the Tab
    // key.
    s->ClearAutoNextCtls_Result();
    QTest::keyClick(s, Qt::Key_Down);
    EXPECT_EQ(s->AutoNextCtls_Result(), TAutoNextCtls({acDownKey, acSendEnter}));
    EXPECT_EQ(second.focusWidget(), s);
}

TEST(VemmerEdit, ReadingFromInputMethodInHalfWidthKatakana) {
    TVemmerEdit e;
    e.setKanaMode(kmHankaku);
    int statusChanges = 0;
    e.OnImeStatusChange = [&](QObject*) { ++statusChanges; };
    // The reading is gathered from the preedit steps, because the committed word holds only the
    // kanji. The field has to remember かんじ before the preedit turns into 漢字 and must not let that
    // step replace it.
    compose(&e, QStringLiteral("か"));
    EXPECT_TRUE(e.ImeOnFlg());
    compose(&e, QStringLiteral("かｎ"));
    compose(&e, QStringLiteral("かんじ"));
    compose(&e, QStringLiteral("漢字"));
    compose(&e, QString(), QStringLiteral("漢字"));
    EXPECT_FALSE(e.ImeOnFlg());
    // The status is reported when a composition opens and when it closes, not for the steps in
    // between, so five events give two calls.
    EXPECT_EQ(statusChanges, 2);
    EXPECT_EQ(e.text(), QStringLiteral("漢字"));
    // Half-width katakana has a separate voiced mark, so the three characters of かんじ become four.
    EXPECT_EQ(e.Kana(), QStringLiteral("ｶﾝｼﾞ"));
    // Deleting the word leaves the reading.
    QTest::keyClick(&e, Qt::Key_Backspace);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.Kana(), QStringLiteral("ｶﾝｼﾞ"));
    // Typed characters add to it as they are; the full-width mode keeps full-width katakana.
    TVemmerEdit full;
    full.setKanaMode(kmZenkaku);
    compose(&full, QStringLiteral("やまだ"));
    compose(&full, QString(), QStringLiteral("山田"));
    QTest::keyClicks(&full, QStringLiteral("1"));
    EXPECT_EQ(full.Kana(), QStringLiteral("ヤマダ1"));
}

TEST(VemmerEdit, PasteRefusedWhileInputMethodIsOff) {
    TVemmerEdit e;
    e.setKillPaste(true);
    // Pasting is refused only when both settings meet, KillPaste and a disabled input method. The
    // second half keeps KillPaste on and changes only the mode, and the same clipboard text is
    // then accepted.
    e.setImeMode(imDisable);
    QGuiApplication::clipboard()->setText(QStringLiteral("貼り付け"));
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QString());
    e.setImeMode(imHira);
    QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(e.text(), QStringLiteral("貼り付け"));
}

TEST(VemmerEdit, FormatPattern) {
    // A 0 in the pattern forces a digit and a # shows one only if needed, so zero gives 0 under
    // the first pattern and nothing under a lone #. The pattern rounds, 0.125 to 0.13, whereas the
    // edit cuts on leaving, so the cut cannot be left to this routine.
    EXPECT_EQ(formatFloatPattern(QStringLiteral("#,##0"), 0), QStringLiteral("0"));
    EXPECT_EQ(formatFloatPattern(QStringLiteral("#,##0"), -1234567), QStringLiteral("-1,234,567"));
    EXPECT_EQ(formatFloatPattern(QStringLiteral("#,##0.0#"), 3.5), QStringLiteral("3.5"));
    EXPECT_EQ(formatFloatPattern(QStringLiteral("0.00"), 0.125), QStringLiteral("0.13"));
    EXPECT_EQ(formatFloatPattern(QStringLiteral("#"), 0), QString());
}
