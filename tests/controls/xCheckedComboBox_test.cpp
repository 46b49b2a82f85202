// The checked combo box: checked texts and their forms, single selection, the drop-down lines,
// where the list opens and closing it with the button.
#include "ControlsTestSupport.h"

#include "controls/xCheckedComboBox.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace controlstest;

namespace {

// Checks items in the combo box and compares the texts, keys and display it derives from them,
// then opens the list to test its size, place and keys. Ticks on list items and calls of
// SetChecked change the same checked texts, which GetText, CheckedItems and DisplayText each
// present in their own form. The value tests use a bare control; those on geometry and focus place
// it in a FieldForm. The sections below start with a three-digit key and a colon, which the key
// checks rely on.
const QStringList kSections{QStringLiteral("001:総務"), QStringLiteral("002:経理"), QStringLiteral("003:営業")};

// Clicks the check box of a list item as the operator does.
void clickCheck(TxCheckedComboBox& c, int row) {
    // Toggles the item, so a second call on the same row unchecks it. The change is made on the
    // list item and not through SetChecked, so the box has to notice it by itself.
    QListWidgetItem* item = c.DropDownList()->item(row);
    item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

} // namespace

TEST(xCheckedComboBox, CheckedTextsAndTheirForms) {
    TxCheckedComboBox c;
    c.setItems(kSections);
    int changes = 0;
    c.OnChange = [&](QObject*) { ++changes; };
    // Row 2 is checked before row 0, so that the order of checking and the order of the list give
    // different results below.
    clickCheck(c, 2);
    clickCheck(c, 0);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(c.CheckedCount(), 2);
    // The texts keep the order in which they were checked.
    EXPECT_EQ(c.CheckedTexts(), QStringList({QStringLiteral("003:営業"), QStringLiteral("001:総務")}));
    c.setQuoteStyle(qsSingle);
    EXPECT_EQ(c.GetText(), QStringLiteral("'003:営業','001:総務'"));
    c.setQuoteStyle(qsDouble);
    EXPECT_EQ(c.GetText(), QStringLiteral("\"003:営業\",\"001:総務\""));
    c.setKeyUse(true);
    // With keys in use, CheckedItems returns the part before the colon, and in list order: 001
    // comes first although 003 was checked first.
    EXPECT_EQ(c.CheckedItems(), QStringList({QStringLiteral("001"), QStringLiteral("003")}));
    // Two characters of "001" and of "003" are both "00". Equal keys are not merged, so there is
    // still one entry for each checked item.
    c.setKeyLength(2);
    EXPECT_EQ(c.CheckedItems(), QStringList({QStringLiteral("00"), QStringLiteral("00")}));
    // The default display is the number of checked items; dsItems lists their texts in the order
    // of checking until setSortDisplay is on.
    EXPECT_EQ(c.DisplayText(), QStringLiteral("2件選択"));
    c.setDispStyle(dsItems);
    EXPECT_EQ(c.DisplayText(), QStringLiteral("003:営業,001:総務"));
    c.setSortDisplay(true);
    EXPECT_EQ(c.DisplayText(), QStringLiteral("001:総務,003:営業"));

    // Unchecking the last one shows the empty value; new items empty the checked texts.
    c.SetChecked(0, false);
    c.SetChecked(2, false);
    EXPECT_EQ(c.DisplayText(), QStringLiteral("未選択"));
    // Something must be checked first, or the emptying by setItems would not show.
    c.SetChecked(1, true);
    c.setItems({QStringLiteral("A")});
    EXPECT_EQ(c.CheckedCount(), 0);
    // The quote style is still qsDouble, yet an empty selection gives an empty text and not a pair
    // of quotes.
    EXPECT_EQ(c.GetText(), QString());
    EXPECT_EQ(c.DisplayText(), QStringLiteral("未選択"));
}

TEST(xCheckedComboBox, ItemsWithCommasAndQuotesStayWhole) {
    TxCheckedComboBox c;
    // If the checked texts were kept as one comma-separated string, "A,B" would count as two
    // items.
    c.setItems({QStringLiteral("A,B"), QStringLiteral("O'Neil"), QStringLiteral("C")});
    c.SetChecked(0, true);
    c.SetChecked(1, true);
    EXPECT_EQ(c.CheckedCount(), 2);
    c.setQuoteStyle(qsSingle);
    // A quote inside a text is doubled: O'Neil becomes 'O''Neil'.
    EXPECT_EQ(c.GetText(), QStringLiteral("'A,B','O''Neil'"));
    c.SetChecked(0, false);
    EXPECT_EQ(c.CheckedTexts(), QStringList({QStringLiteral("O'Neil")}));
    // Valid rows are 0 to 2. One below and one above read as unchecked.
    EXPECT_FALSE(c.IsChecked(-1));
    EXPECT_FALSE(c.IsChecked(3));
    c.SetChecked(3, true); // ignored
    EXPECT_EQ(c.CheckedCount(), 1);
    EXPECT_EQ(c.DisplayText(), QStringLiteral("O'Neil"));
}

TEST(xCheckedComboBox, SingleSelection) {
    TxCheckedComboBox c;
    c.setItems(kSections);
    c.setMultiSelect(false);
    EXPECT_FALSE(c.PopupMenu()->actions().at(0)->isEnabled());
    clickCheck(c, 0);
    // The second tick replaces the first instead of being refused.
    clickCheck(c, 1);
    EXPECT_EQ(c.CheckedCount(), 1);
    EXPECT_FALSE(c.IsChecked(0));
    EXPECT_TRUE(c.IsChecked(1));
    c.SetChecked(2, true);
    EXPECT_EQ(c.CheckedTexts(), QStringList({QStringLiteral("003:営業")}));
    // Checking everything must not get round single selection: the count stays at 1.
    c.SetCheckedAll();
    EXPECT_EQ(c.CheckedCount(), 1);
}

TEST(xCheckedComboBox, DropDownLines) {
    FieldForm form;
    auto* c = new TxCheckedComboBox;
    form.place(c);
    // Values above 15 are cut to 15.
    c->setDropDownLines(25);
    EXPECT_EQ(c->DropDownLines(), 15);
    QStringList many;
    for (int i = 1; i <= 40; ++i) many.append(QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
    c->setItems(many);
    c->setColumns(3);
    c->DropDown();
    // 40 items in 3 columns need 14 lines, as 13 lines hold only 39. That is below the limit of
    // 15, so all of them fit.
    EXPECT_EQ(c->DropDownLinesReal(), 14);
    c->CloseUp();
    c->setColumns(0);
    c->setItems(kSections);
    c->DropDown();
    // A short list shrinks to its items: 3 lines, not 15.
    EXPECT_EQ(c->DropDownLinesReal(), 3);
    EXPECT_EQ(c->DropDownWindow()->width(), std::max(c->width(), c->DropDownWidth()));
    c->CloseUp();
}

TEST(xCheckedComboBox, OpensAboveNearTheScreenBottom) {
    FieldForm form;
    auto* c = new TxCheckedComboBox;
    c->setItems(kSections);
    form.place(c);
    const int screenHeight = form.screen()->geometry().height();
    form.move(0, 0);
    c->DropDown();
    EXPECT_EQ(c->DropDownWindow()->y(), c->mapToGlobal(QPoint(0, c->height())).y());
    c->CloseUp();
    // Leaves 5 pixels under the form, too few for the list, so it has to open upwards.
    form.move(0, screenHeight - form.height() - 5);
    QApplication::processEvents();
    c->DropDown();
    // QRect::bottom() is the last row inside the rectangle, so + 1 gives the edge that touches the
    // top of the box.
    EXPECT_EQ(c->DropDownWindow()->geometry().bottom() + 1, c->mapToGlobal(QPoint(0, 0)).y());
    c->CloseUp();
}

TEST(xCheckedComboBox, ButtonClickClosesAnOpenList) {
    FieldForm form;
    auto* c = new TxCheckedComboBox;
    c->setItems(kSections);
    form.place(c);
    int closes = 0;
    c->OnCloseUp = [&](QObject*) { ++closes; };
    const QPoint button = c->ButtonRect().center();
    QTest::mouseClick(c, Qt::LeftButton, {}, button);
    ASSERT_TRUE(c->DroppedDown());
    // While the list is open the pop-up receives every click, also the one on the button.
    QWidget* popup = c->DropDownWindow();
    // The button's centre is turned from box to screen to pop-up coordinates, since the event is
    // sent to the pop-up. This click may only close: if it also reached the button, the list would
    // open again at once.
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(c->mapToGlobal(button)));
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(c, Qt::LeftButton, {}, button); // the next click opens it again
    EXPECT_TRUE(c->DroppedDown());
    // Tab in the list closes it and moves on.
    QTest::keyClick(c->DropDownList(), Qt::Key_Tab);
    EXPECT_FALSE(c->DroppedDown());
    EXPECT_EQ(form.focusWidget(), form.after);
}

TEST(xCheckedComboBox, F4DropsDownAndEnterMovesOn) {
    FieldForm form;
    auto* c = new TxCheckedComboBox;
    c->setItems(kSections);
    form.place(c);
    c->setFocus(Qt::TabFocusReason);
    int buttonClicks = 0;
    c->OnButtonClick = [&](QObject*) { ++buttonClicks; };
    QTest::keyClick(c, Qt::Key_F4);
    EXPECT_TRUE(c->DroppedDown());
    // F4 counts as a click on the button and raises its event too.
    EXPECT_EQ(buttonClicks, 1);
    QTest::keyClick(c->DropDownList(), Qt::Key_Escape);
    EXPECT_FALSE(c->DroppedDown());
    // Escape hands the focus back to the box, whereas Tab in the list moves on to the next field.
    EXPECT_EQ(form.focusWidget(), c);
    QTest::keyClick(c, Qt::Key_Return);
    EXPECT_EQ(form.focusWidget(), form.after);
}
