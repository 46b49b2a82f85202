// The code-and-name combo box: choosing by code, Delete, the keys while dropped, the list width.
#include "ControlsTestSupport.h"

#include "controls/xComboBox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// Types, deletes and picks in a code-and-name combo box and checks the chosen index, the text and
// the focus. This helper builds an editable box whose two items start with a two-digit code;
// keyLen sets the length of the code that typing is matched against, and 0 turns the matching off.
// A typed code is looked up while typing, but the choice is settled when the focus leaves, which
// is why the tests place the box in a FieldForm and move to form.after.
TxComboBox* makeCodeCombo(int keyLen) {
    auto* c = new TxComboBox;
    c->setStyle(csDropDown);
    c->addItems({QStringLiteral("01:現金"), QStringLiteral("02:当座預金")});
    c->setKeyLen(keyLen);
    return c;
}

} // namespace

TEST(xComboBox, ChoosesByCode) {
    FieldForm form;
    TxComboBox* c = makeCodeCombo(2);
    form.place(c);
    c->setItemIndex(0);
    c->setFocus(Qt::TabFocusReason);
    c->lineEdit()->clear();
    QTest::keyClicks(c->lineEdit(), QStringLiteral("02"));
    // The match is already known after the second digit, before the box is left.
    EXPECT_EQ(c->StItemNum(), 1);
    form.after->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(c->currentText(), QStringLiteral("02:当座預金"));
}

TEST(xComboBox, UnknownCodeKeepsThePreviousChoice) {
    // Runs once with a choice to return to and once with none, where leaving must bring back -1
    // and not pick an item.
    for (int before : {0, -1}) {
        FieldForm form;
        TxComboBox* c = makeCodeCombo(2);
        form.place(c);
        c->setItemIndex(before);
        c->setFocus(Qt::TabFocusReason);
        c->lineEdit()->clear();
        QTest::keyClicks(c->lineEdit(), QStringLiteral("9"));
        // An unfinished or unknown code holds no choice, but the typed text stays until the box is
        // left.
        EXPECT_EQ(c->ItemIndex(), -1);
        EXPECT_EQ(c->lineEdit()->text(), QStringLiteral("9"));
        form.after->setFocus(Qt::TabFocusReason);
        EXPECT_EQ(c->ItemIndex(), before);
        if (before >= 0) {
            EXPECT_EQ(c->currentText(), QStringLiteral("01:現金"));
        }
    }
}

TEST(xComboBox, WithoutKeyLenTypingChoosesNothing) {
    FieldForm form;
    TxComboBox* c = makeCodeCombo(0);
    form.place(c);
    c->setItemIndex(0);
    c->setFocus(Qt::TabFocusReason);
    c->lineEdit()->selectAll();
    QTest::keyClicks(c->lineEdit(), QStringLiteral("02"));
    // "02" is the code of the second item, yet with a key length of 0 the index stays at 0.
    EXPECT_EQ(c->ItemIndex(), 0);
}

TEST(xComboBox, DeleteGoesBackToTheFirstItem) {
    FieldForm form;
    TxComboBox* c = makeCodeCombo(0);
    form.place(c);
    c->setItemIndex(1);
    c->setFocus(Qt::TabFocusReason);
    // Position 3 is just behind "02:", so Delete removes the first character of the name.
    c->lineEdit()->setCursorPosition(3);
    QTest::keyClick(c, Qt::Key_Delete); // in the middle: deletes normally
    EXPECT_EQ(c->lineEdit()->text(), QStringLiteral("02:座預金"));
    // With the caret at the very start, Delete does not remove the "0" but chooses the first item.
    c->lineEdit()->setCursorPosition(0);
    QTest::keyClick(c, Qt::Key_Delete);
    EXPECT_EQ(c->ItemIndex(), 0);
    EXPECT_EQ(c->StItemNum(), 0);
    EXPECT_EQ(c->currentText(), QStringLiteral("01:現金"));

    // The list-only style has no caret: Delete always goes back.
    TxComboBox list;
    list.addItems({QStringLiteral("1"), QStringLiteral("2")});
    list.setItemIndex(1);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(list.ItemIndex(), 0);
}

TEST(xComboBox, DroppedListKeepsItsKeysAndWidth) {
    FieldForm form;
    auto* c = new TxComboBox;
    c->addItems({QStringLiteral("01:現金"), QStringLiteral("02:当座預金"), QStringLiteral("03:普通預金")});
    // The box is much narrower than the list, so a width of 500 can only come from DropDownWidth.
    c->setFixedWidth(80);
    c->setDropDownWidth(500);
    form.place(c);
    c->setItemIndex(0);
    c->setFocus(Qt::TabFocusReason);
    c->showPopup();
    ASSERT_TRUE(c->DroppedDown());
    EXPECT_EQ(c->view()->window()->width(), 500);
    // Enter and the arrows work in the list; the focus stays with the box.
    QTest::keyClick(c->view(), Qt::Key_Down);
    QTest::keyClick(c->view(), Qt::Key_Return);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(c->ItemIndex(), 1);
    EXPECT_EQ(form.focusWidget(), c);
}
