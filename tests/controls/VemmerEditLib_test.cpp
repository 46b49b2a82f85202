// The edit library's routines and the key styles shared by the six key-style controls.
#include "ControlsTestSupport.h"

#include "controls/VemmerEdit.h"
#include "controls/VemmerEditLib.h"
#include "controls/xCheckBox.h"
#include "controls/xComboBox.h"
#include "controls/xEdit.h"
#include "controls/xMaskEdit.h"
#include "controls/xRadioButton.h"

#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QKeyEvent>
#include <QTest>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace controlstest;
using namespace VemmerEditLib;

// One byte stands for each half-width katakana, two for each full-width character. In the last
// string A is 1, 漢 is 2, ｶ and ﾅ are 1 each and ① is 2, seven bytes in all; the third term of the
// sum is the two half-width characters together.
TEST(VemmerEditLib, AnsiByteLengthCountsCodePage932Bytes) {
    EXPECT_EQ(fnAnsiByteLength(QString()), 0);
    EXPECT_EQ(fnAnsiByteLength(QStringLiteral("ｱ")), 1);
    EXPECT_EQ(fnAnsiByteLength(QStringLiteral("ア")), 2);
    EXPECT_EQ(fnAnsiByteLength(QStringLiteral("A漢ｶﾅ①")), 1 + 2 + 2 + 2);
}

TEST(VemmerEditLib, PowerAndFloorDecimal) {
    // A zero base answers 0 for a negative exponent as well, where the plain arithmetic would
    // divide by zero.
    EXPECT_EQ(fnPower(0, 5), 0);
    EXPECT_EQ(fnPower(0, -2), 0);
    EXPECT_NEAR(double(fnPower(10, -2)), 0.01, 1e-15);
    // The digits argument is one more than the number of decimals kept: 3 keeps two and 1 keeps
    // none. With 3, 1.239 scales to 123.9 and drops to 123, giving 1.23, while -1.234 scales to
    // -123.4 and drops to -124, giving -1.24.
    const struct {
        int digits;
        double value;
        double expected;
    } cases[] = {
        {3, 1.239, 1.23},      // cut, not rounded
        {3, -1.234, -1.24},    // a negative value goes to the next lower step
        {3, 0.29, 0.29},       // 28.999... scaled: the bias keeps it
        {1, 2.9999999, 3},     // the bias lifts it over the whole number
        {1, 0, 0},
        {1, -1, -1},           // an exact negative step stays (the bias)
        {1, -0.5, -1},
        {3, 1234.567, 1234.56},
    };
    for (const auto& c : cases) {
        // The result is a binary fraction, so it is compared within a tolerance; 1e-9 is far
        // smaller than the 0.01 between a right and a wrong cut.
        EXPECT_NEAR(double(fnFloorDecimal(std::int16_t(c.digits), c.value)), c.expected, 1e-9)
            << c.digits << " " << c.value;
    }
}

// Unused high bits must not survive, or two sets with the same styles could compare as different.
// 0xE5 is 1110 0101; the low five bits leave 0 0101, the two bits of ksEnter and ksUp.
TEST(VemmerEditLib, KeyStylesKeepOnlyTheFiveStyles) {
    EXPECT_EQ(TKeyStyles::fromByte(0xFF).toByte(), 0x1F);
    TxCheckBox box;
    box.setKeyStyles(TKeyStyles::fromByte(0xE5));
    EXPECT_EQ(box.KeyStyles(), TKeyStyles({ksEnter, ksUp}));
}

namespace {

// Stay: the focus stays; Standard: the key keeps the meaning it has for the plain Qt control.
enum class Moves { Next, Back, Stay, Standard };

// The control field is a kind name that makeControl has to know. A row may use Moves::Standard
// only for a kind that makeStandard knows too, because its expected answer is measured on the
// plain control.
struct KeyCase {
    const char* control;
    Qt::Key key;
    Qt::KeyboardModifiers mods;
    Moves expected;
};

// An unknown name gives nullptr, which focusAfterKey would dereference, so a new kind in the table
// needs its own branch here first.
std::unique_ptr<QWidget> makeControl(const QString& kind) {
    if (kind == QLatin1String("checkbox")) return std::make_unique<TxCheckBox>(QStringLiteral("確認"));
    if (kind == QLatin1String("radio")) return std::make_unique<TxRadioButton>(QStringLiteral("選択"));
    if (kind == QLatin1String("maskedit")) {
        auto e = std::make_unique<TxMaskEdit>();
        e->setEditMask(QStringLiteral("aaaa-aaaa-aaaa;1;_"));
        return e;
    }
    if (kind == QLatin1String("maskedit-right")) {
        auto e = std::make_unique<TxMaskEdit>();
        // The default styles let Right stay in the field, as the plain maskedit row expects, so
        // the set is replaced by one with ksRight to show the move.
        e->setKeyStyles({ksEnter, ksUp, ksRight});
        return e;
    }
    if (kind == QLatin1String("vemmeredit")) return std::make_unique<TVemmerEdit>();
    if (kind == QLatin1String("xedit")) return std::make_unique<TxEdit>();
    if (kind == QLatin1String("combobox")) {
        auto c = std::make_unique<TxComboBox>();
        c->addItems({QStringLiteral("01:現金"), QStringLiteral("02:当座預金"), QStringLiteral("03:普通預金")});
        // The middle item of three is chosen, so the list has room in both directions. A focus
        // move on Up then cannot be put down to the list having reached its end.
        c->setItemIndex(1);
        return c;
    }
    return nullptr;
}

// The plain Qt control the key-style control stands on.
std::unique_ptr<QWidget> makeStandard(const QString& kind) {
    // The captions are the same as in makeControl, so the two runs differ in the class of the
    // control and not in its content.
    if (kind == QLatin1String("checkbox")) return std::make_unique<QCheckBox>(QStringLiteral("確認"));
    if (kind == QLatin1String("radio")) return std::make_unique<QRadioButton>(QStringLiteral("選択"));
    return nullptr;
}

// Where the focus is after the key, on a fresh form.
QString focusAfterKey(QWidget* control, Qt::Key key, Qt::KeyboardModifiers mods) {
    // Each call builds a new form, so no focus or text from an earlier row reaches this one. The
    // callers have already released the control from its unique_ptr, so ownership goes along with
    // the call.
    FieldForm form;
    form.place(control);
    control->setFocus(Qt::TabFocusReason);
    // This answer matches none of the words expected for Next, Back and Stay, so a control that
    // could not take the focus fails those rows instead of looking like a field that stayed.
    if (form.focusWidget() != control) return QStringLiteral("not focused");
    QTest::keyClick(control, key, mods);
    QWidget* now = form.focusWidget();
    if (now == form.after) return QStringLiteral("after");
    if (now == form.before) return QStringLiteral("before");
    return now == control ? QStringLiteral("control") : QStringLiteral("elsewhere");
}

} // namespace

// Which of Enter and the arrows move forward or back from each control with its default key
// styles, and that Shift, Ctrl or Alt stop an arrow move.
TEST(VemmerEditLib, KeyStylesOfTheSixControls) {
    // Check box and radio rows use Standard where a text field would use Stay, since plain buttons
    // have an arrow behaviour of their own. The rows with a modifier repeat a key that moves
    // without one, which shows that the modifier alone stops the move.
    const KeyCase cases[] = {
        {"checkbox", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"checkbox", Qt::Key_Up, Qt::NoModifier, Moves::Back},
        {"checkbox", Qt::Key_Down, Qt::NoModifier, Moves::Standard},
        {"checkbox", Qt::Key_Left, Qt::NoModifier, Moves::Standard},
        {"checkbox", Qt::Key_Right, Qt::NoModifier, Moves::Standard},
        {"checkbox", Qt::Key_Up, Qt::ShiftModifier, Moves::Standard},
        {"radio", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"radio", Qt::Key_Up, Qt::NoModifier, Moves::Back},
        {"radio", Qt::Key_Down, Qt::NoModifier, Moves::Standard},
        {"radio", Qt::Key_Up, Qt::ControlModifier, Moves::Standard},
        {"maskedit", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"maskedit", Qt::Key_Up, Qt::NoModifier, Moves::Back},
        {"maskedit", Qt::Key_Right, Qt::NoModifier, Moves::Stay},
        {"maskedit", Qt::Key_Up, Qt::AltModifier, Moves::Stay},
        {"maskedit-right", Qt::Key_Right, Qt::NoModifier, Moves::Next},
        {"maskedit-right", Qt::Key_Right, Qt::ShiftModifier, Moves::Stay},
        {"vemmeredit", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"vemmeredit", Qt::Key_Up, Qt::NoModifier, Moves::Stay},
        {"vemmeredit", Qt::Key_Tab, Qt::NoModifier, Moves::Next},
        {"vemmeredit", Qt::Key_Backtab, Qt::ShiftModifier, Moves::Back},
        {"xedit", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"xedit", Qt::Key_Up, Qt::NoModifier, Moves::Back},
        {"xedit", Qt::Key_Down, Qt::NoModifier, Moves::Stay},
        {"xedit", Qt::Key_Up, Qt::ShiftModifier, Moves::Stay},
        {"xedit", Qt::Key_Up, Qt::ControlModifier, Moves::Stay},
        {"combobox", Qt::Key_Return, Qt::NoModifier, Moves::Next},
        {"combobox", Qt::Key_Up, Qt::NoModifier, Moves::Back},
        {"combobox", Qt::Key_Down, Qt::NoModifier, Moves::Stay},
        {"combobox", Qt::Key_Up, Qt::ShiftModifier, Moves::Stay},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " key " << c.key << " mods " << int(c.mods));
        const QString kind = QString::fromLatin1(c.control);
        QString expected;
        switch (c.expected) {
        case Moves::Next: expected = QStringLiteral("after"); break;
        case Moves::Back: expected = QStringLiteral("before"); break;
        case Moves::Stay: expected = QStringLiteral("control"); break;
        // The same key goes to the plain Qt control on a form of its own, and its landing place
        // becomes the expected value. The test thus follows what Qt does with the arrows instead
        // of fixing it here.
        case Moves::Standard: expected = focusAfterKey(makeStandard(kind).release(), c.key, c.mods); break;
        }
        EXPECT_EQ(focusAfterKey(makeControl(kind).release(), c.key, c.mods), expected);
    }
}

TEST(VemmerEditLib, CheckBoxMovesOnAlthoughItsKeyPressHandlerSwallowsEnter) {
    FieldForm form;
    auto* box = new TxCheckBox(QStringLiteral("同意する"));
    bool handlerSawEnter = false;
    // The handler takes the character by reference and clears it to the null character, the way to
    // swallow a key. The move must still happen, so it cannot hang on what the handler leaves in
    // the character.
    box->OnKeyPress = [&](QObject*, QChar& key) {
        handlerSawEnter = key == QLatin1Char('\r');
        key = QChar();
    };
    form.place(box);
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(handlerSawEnter);
    EXPECT_EQ(form.focusWidget(), form.after);
}

// A control without a window consumes a style key and moves nothing.
TEST(VemmerEditLib, ControlWithoutWindowConsumesStyleKeys) {
    // The three controls have no parent and are never placed on a form, so the search for a parent
    // form finds nothing and there is no next field to go to.
    TxCheckBox box;
    TxRadioButton radio;
    TxMaskEdit mask;
    for (QWidget* w : std::initializer_list<QWidget*>{&box, &radio, &mask}) {
        EXPECT_EQ(findParentForm(w), nullptr);
        QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
        // A key event starts out accepted. Without this call the check below would pass even if
        // the control had not touched the event.
        up.ignore();
        QApplication::sendEvent(w, &up);
        EXPECT_TRUE(up.isAccepted()) << w->metaObject()->className();
        EXPECT_FALSE(sendNextDlgCtl(w, dcNext));
    }
}

TEST(VemmerEditLib, FocusMoveSkipsHiddenAndDisabledFieldsAndWraps) {
    FieldForm form;
    auto* hidden = new QLineEdit;
    auto* disabled = new QLineEdit;
    // Both extra fields must stand between before and after for the skip to be tested. One dcNext
    // from before then has to pass over two unusable fields to land on after, and a second one
    // goes from the last field round to the first.
    form.place(disabled);
    form.place(hidden);
    hidden->hide();
    disabled->setEnabled(false);
    form.before->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(sendNextDlgCtl(form.before, dcNext));
    EXPECT_EQ(form.focusWidget(), form.after);
    EXPECT_TRUE(sendNextDlgCtl(form.after, dcNext));
    EXPECT_EQ(form.focusWidget(), form.before);
}

TEST(VemmerEditLib, MaskNotationTranslatesToInputMask) {
    bool save = false;
    // Each cell letter changes to its Qt counterpart, here a to n. The second field decides
    // whether the literals belong to the text and is returned through save; the third is the blank
    // character, which Qt keeps after the semicolon.
    EXPECT_EQ(TxMaskEdit::toInputMask(QStringLiteral("aaaa-aaaa-aaaa;1;_"), &save),
              QStringLiteral("nnnn-nnnn-nnnn;_"));
    EXPECT_TRUE(save);
    // The digits trade places because the notations are opposite: 0 is the required digit here and
    // 9 the optional one, while in a Qt mask 9 is required and 0 optional. The leading exclamation
    // mark is dropped.
    EXPECT_EQ(TxMaskEdit::toInputMask(QStringLiteral("!000/90;0; "), &save), QStringLiteral("999/09; "));
    EXPECT_FALSE(save);
    // An escaped character passes through unchanged, the pair <> becomes the Qt sign that ends
    // case conversion, and a mask without further fields gets the underscore as its blank.
    EXPECT_EQ(TxMaskEdit::toInputMask(QStringLiteral(">LL\\A<>c"), &save), QStringLiteral(">AA\\A!x;_"));

    TxMaskEdit edit;
    edit.setEditMask(QStringLiteral("aaaa-aaaa-aaaa;1;_"));
    // Thirteen characters meet twelve cells, so the final x is dropped. The typist enters no
    // hyphens, yet the text has them because the mask saves its literals: 12 characters and 2
    // hyphens make 14.
    QTest::keyClicks(&edit, QStringLiteral("ab12cd34EF56x"));
    EXPECT_EQ(edit.Text(), QStringLiteral("ab12-cd34-EF56"));
    EXPECT_EQ(edit.Text().size(), 14);
    // With 0 in the second field the hyphen is only displayed, so the text read back is the eight
    // digits alone.
    edit.setEditMask(QStringLiteral("0000-0000;0;_"));
    edit.setText(QStringLiteral("12345678"));
    EXPECT_EQ(edit.Text(), QStringLiteral("12345678"));
}
