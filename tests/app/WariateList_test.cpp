// The assignment lists of the statement of changes in net assets (automatic assignment, Delete,
// the page check, medical data) and the picker of an item or a change reason.
#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "WizardTestSupport.h"
#include "app/JiyuuList.h"
#include "app/main_rules.h"
#include "export/hj21.h"

namespace {

// The defaults describe an unassigned row: an empty item and index -1, the same index that Delete
// leaves behind.
THojinZeiWariateItem row(const QString& name, const QString& item = QString(), Integer index = -1) {
    THojinZeiWariateItem r;
    r.ZNQ4Name = name;
    r.Item = item;
    r.Index = index;
    return r;
}

// Index and item are filled in together, in place. Names are compared without blanks, half or full
// width, so the second row still finds item 3. A name without a match gets the last entry, 25 of
// the account items or 14 of the change reasons.
TEST(WariateList, AutomaticAssignmentByName) {
    std::vector<THojinZeiWariateItem> kamoku = {row(QStringLiteral("資本金")), row(QStringLiteral("その他 資本　剰余金")),
                                                row(QStringLiteral("当社独自の積立金")),
                                                row(QStringLiteral("利益準備金"), QStringLiteral("資本金"), 0)};
    pcWariateAuto(kamoku, TWariateKind::Kamoku);
    EXPECT_EQ(kamoku[0].Item, QStringLiteral("資本金"));
    EXPECT_EQ(kamoku[0].Index, 0);
    EXPECT_EQ(kamoku[1].Item, QStringLiteral("その他資本剰余金"));
    EXPECT_EQ(kamoku[1].Index, 3);
    EXPECT_EQ(kamoku[2].Item, QStringLiteral("※※　独自科目　※※"));
    EXPECT_EQ(kamoku[2].Index, 25);
    // A row with an assignment keeps it.
    EXPECT_EQ(kamoku[3].Item, QStringLiteral("資本金"));

    // A net loss is assigned to the net income item, index 7, so the match isn't simply by equal
    // text. The third name has no counterpart and ends at 14.
    std::vector<THojinZeiWariateItem> jiyuu = {row(QStringLiteral("当期純損失金額")), row(QStringLiteral("剰余金の配当")),
                                               row(QStringLiteral("役員賞与"))};
    pcWariateAuto(jiyuu, TWariateKind::Jiyuu);
    EXPECT_EQ(jiyuu[0].Item, QStringLiteral("当期純利益"));
    EXPECT_EQ(jiyuu[0].Index, 7);
    EXPECT_EQ(jiyuu[1].Index, 8);
    EXPECT_EQ(jiyuu[2].Item, QStringLiteral("※※　独自事由　※※"));
    EXPECT_EQ(jiyuu[2].Index, 14);
}

// The page check blocks while the statement is to be created and a row is unassigned. Once the
// statement is switched off, the same gap no longer matters.
TEST(WariateList, DeleteThenNextWarnsNamingTheRowUnlessTheStatementIsOff) {
    wizardtest::Wizard w;
    w.logOn();
    EXPECT_EQ(w.next(), "page2");
    w.choose(wizardtest::companyFolder());
    EXPECT_EQ(w.next(), "page3");
    ASSERT_EQ(w.next(), "page9");
    TForm1& f = w.form();
    // The cells are read without a null check below, so an empty list must stop the test here.
    ASSERT_GT(f.KamokuList9a->rowCount(), 0);
    // Every row arrives assigned, so the gap found later can only come from the Delete key.
    for (int r = 0; r < f.KamokuList9a->rowCount(); ++r) EXPECT_FALSE(f.KamokuList9a->item(r, 1)->text().isEmpty());
    // Read before the row is cleared, because the warning quotes it.
    const QString name = f.KamokuList9a->item(0, 0)->text();
    f.KamokuList9a->setCurrentCell(0, 0);
    // Delete with Shift does nothing; without it clears the row.
    QTest::keyClick(f.KamokuList9a, Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_FALSE(f.KamokuList9a->item(0, 1)->text().isEmpty());
    QTest::keyClick(f.KamokuList9a, Qt::Key_Delete);
    EXPECT_TRUE(f.KamokuList9a->item(0, 1)->text().isEmpty());
    // Delete resets the data behind the list too, not just the visible cell; the page check and
    // the export object have to agree with the screen.
    EXPECT_EQ(f.DataExpInfo->HendouKeisansyo->SihonnobuItem[0].Index, -1);

    EXPECT_EQ(w.next(), "page9");
    EXPECT_EQ(w.messages.lastText(),
              QStringLiteral("[勘定科目]リストで\"%1\"の割り当てが行われていません。\r"
                             "全ての項目を割り当ててから[次へ]をｸﾘｯｸしてください。")
                  .arg(name));
    EXPECT_EQ(f.DataExpInfo->HendouKeisansyo->HendouKeisansyoSakusei, 1);

    // This click takes the mark off, which disables the list. Row 0 stays unassigned on purpose,
    // so reaching page4 proves that the check is skipped.
    f.SakuseiCheck9->click();
    EXPECT_FALSE(f.KamokuList9a->isEnabled());
    f.cboxMotochoSakusei->setChecked(false);
    EXPECT_EQ(w.next(), "page4");
    EXPECT_EQ(f.DataExpInfo->HendouKeisansyo->HendouKeisansyoSakusei, 0);
    EXPECT_EQ(f.DataExpInfo->MotochoSakusei, 0);
}

TEST(WariateList, DoubleClickAssignsThroughThePicker) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::companyFolder());
    w.next();
    ASSERT_EQ(w.next(), "page9");
    TForm1& f = w.form();
    ASSERT_GT(f.KamokuList9b->rowCount(), 0);
    f.KamokuList9b->setCurrentCell(0, 0);
    // Set before the double click, whose call returns only after the picker has closed. The cast
    // gives null for any other modal widget, and false leaves that one alone.
    apptest::whenModal([](QWidget* m) {
        auto* picker = dynamic_cast<TJiyuuSentakuDialog*>(m);
        if (!picker) return false;
        // The picker may open with the present assignment selected. With several rows selected the
        // topmost counts, so a leftover at 0 or 1 would win over row 2.
        picker->ListView1->clearSelection();
        picker->ListView1->topLevelItem(2)->setSelected(true);
        picker->btnOK->click();
        return true;
    });
    f.JiyuuList8DblClick(f.KamokuList9b);
    EXPECT_EQ(f.KamokuList9b->item(0, 1)->text(), QStringLiteral("自己株式の処分"));
    // The position in the picker is stored as the index, so the order of its entries is part of
    // the data.
    EXPECT_EQ(f.DataExpInfo->HendouKeisansyo->HendouJiyuuItem[0].Index, 2);
}

// With medical data the statement is off and its box locked, so no assignment is demanded and Next
// goes on to page4. The ledger choice on the same page is still taken over.
TEST(WariateList, MedicalDataShowsOnlyTheNoticeAndTheLedgerStillCounts) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::medicalFolder());
    w.next();
    ASSERT_EQ(w.next(), "page9");
    TForm1& f = w.form();
    EXPECT_TRUE(f.pnlHojinIryou->isVisible());
    EXPECT_FALSE(f.SakuseiCheck9->isEnabled());
    EXPECT_FALSE(f.SakuseiCheck9->isChecked());
    EXPECT_TRUE(f.cboxMotochoSakusei->isVisible());
    f.cboxMotochoSakusei->setChecked(false);
    EXPECT_EQ(w.next(), "page4");
    EXPECT_EQ(f.DataExpInfo->MotochoSakusei, 0);
    EXPECT_EQ(f.DataExpInfo->HendouKeisansyo->HendouKeisansyoSakusei, 0);
}

class JiyuuSentaku : public ::testing::Test {
protected:
    coretest::MessageRecorder messages;
};

// The second argument chooses the list and the third is quoted in the label. The 26 accounts and
// 15 reasons have last indexes 25 and 14, the fallbacks of the automatic assignment.
TEST_F(JiyuuSentaku, ListsPreselectionAndOk) {
    TJiyuuSentakuDialog kamoku(nullptr, QStringLiteral("Kamoku"), QStringLiteral("資本金"));
    EXPECT_EQ(kamoku.ListView1->topLevelItemCount(), 26);
    EXPECT_EQ(kamoku.windowTitle(), QStringLiteral("使用できる勘定科目"));
    EXPECT_EQ(kamoku.Label1->text(), QStringLiteral("[資本金]欄に割り当てる勘定科目を選択してください。"));

    TJiyuuSentakuDialog jiyuu(nullptr, QStringLiteral("Jiyuu"), QStringLiteral("当期純利益"));
    EXPECT_EQ(jiyuu.ListView1->topLevelItemCount(), 15);
    jiyuu.show();
    jiyuu.SetSelectItem(QStringLiteral("当期純利益"));
    EXPECT_EQ(jiyuu.ListView1->currentItem()->text(0), QStringLiteral("当期純利益"));
    jiyuu.btnOK->click();
    EXPECT_EQ(jiyuu.result(), int(mrOk));
    // Net income has index 7 here as in the automatic assignment; both ways must number the
    // entries alike.
    EXPECT_EQ(jiyuu.ItemIndex(), 7);
    EXPECT_EQ(jiyuu.ItemCaption(), QStringLiteral("当期純利益"));

    // An unknown kind gives an empty list under the title of the change reasons.
    TJiyuuSentakuDialog other(nullptr, QStringLiteral("Other"), QString());
    EXPECT_EQ(other.ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(other.windowTitle(), QStringLiteral("使用できる変動事由"));
}

TEST_F(JiyuuSentaku, NothingSelectedAsksAndSeveralSelectedGiveTheFirst) {
    TJiyuuSentakuDialog d(nullptr, QStringLiteral("Kamoku"), QStringLiteral("x"));
    // The answer is queued before the click, since OK with nothing selected asks whether to close.
    // No keeps the dialog open; Yes ends it as cancelled with index -1.
    messages.answers = {mrNo};
    d.btnOKClick();
    EXPECT_EQ(d.result(), int(mrNone)); // stays open
    EXPECT_EQ(messages.lastText(), QStringLiteral("勘定科目が選択されていません。\r画面を閉じてもよろしいですか？"));
    messages.answers = {mrYes};
    d.btnOKClick();
    EXPECT_EQ(d.result(), int(mrCancel));
    EXPECT_EQ(d.ItemIndex(), -1);

    TJiyuuSentakuDialog many(nullptr, QStringLiteral("Kamoku"), QStringLiteral("x"));
    // Row 20 is selected before row 4, yet 4 is returned: the position in the list decides, not
    // the order of selection. A double click ends the dialog just as OK does.
    many.ListView1->topLevelItem(20)->setSelected(true);
    many.ListView1->topLevelItem(4)->setSelected(true);
    many.ListView1DblClick();
    EXPECT_EQ(many.result(), int(mrOk));
    EXPECT_EQ(many.ItemIndex(), 4);
}

} // namespace
