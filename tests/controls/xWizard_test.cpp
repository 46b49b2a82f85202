// The wizard page control: steps forward and back, the finish caption, a veto, short caption
// lists and a one-page wizard.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "BsdiTestSupport.h"
#include "controls/xPlButton.h"
#include "controls/xWizard.h"

namespace {

// Pages and captions are set before the labels and buttons are attached, and the tests find the
// texts in place without a click. The lists are short on purpose, two headers and one information
// line, so a three-page wizard runs past both. The handlers capture this, so a fixture must not be
// copied or moved.
struct WizardFixture {
    explicit WizardFixture(int pages) {
        for (int i = 0; i < pages; ++i) wizard.AddPage(QStringLiteral("Page%1").arg(i));
        wizard.SetHeaderCaption({QStringLiteral("データ選択"), QStringLiteral("期間")});
        wizard.SetInfoCaption({QStringLiteral("データを選んでください。")});
        wizard.SetLblHeader(&header);
        wizard.SetLblInfo(&info);
        wizard.SetNextButton(&next);
        wizard.SetBackButton(&back);
        wizard.OnNextClick = [this](QObject*, bool final) { finals.append(final); };
        wizard.OnBackClick = [this](QObject*) { ++backs; };
    }
    TxWizard wizard;
    QLabel header, info;
    QPushButton next, back;
    // One entry for each OnNextClick, in order, holding its final flag.
    QList<bool> finals;
    int backs = 0;
};

TEST(xWizard, StepsToTheLastPageShowTheFinishCaptionAndReportTheFinalState) {
    WizardFixture f(3);
    EXPECT_EQ(QStringLiteral("データ選択"), f.header.text());
    EXPECT_EQ(QStringLiteral("次へ(&N) >"), f.next.text());
    EXPECT_EQ(QStringLiteral("< 戻る(&B)"), f.back.text());
    EXPECT_TRUE(f.back.isHidden());

    QTest::mouseClick(&f.next, Qt::LeftButton);
    EXPECT_EQ(1, f.wizard.PageIndex());
    EXPECT_EQ(QStringLiteral("期間"), f.header.text());
    // The information list has no item for page 1: the label keeps its text.
    EXPECT_EQ(QStringLiteral("データを選んでください。"), f.info.text());
    EXPECT_FALSE(f.back.isHidden());

    f.next.click(); // second-last -> last
    EXPECT_EQ(2, f.wizard.PageIndex());
    EXPECT_EQ(QStringLiteral("完了(&F)"), f.next.text());
    EXPECT_EQ(QStringLiteral("期間"), f.header.text()); // no header for page 2 either
    f.next.click(); // on the last page: finished, the page stays
    EXPECT_EQ(2, f.wizard.PageIndex());
    // The flag depends on the page the click started from: 0 to 1 and 1 to 2 report false, and
    // only the click made on page 2 reports true.
    EXPECT_EQ((QList<bool>{false, false, true}), f.finals);

    f.back.click();
    f.back.click();
    EXPECT_EQ(0, f.wizard.PageIndex());
    EXPECT_EQ(QStringLiteral("次へ(&N) >"), f.next.text());
    EXPECT_EQ(QStringLiteral("データ選択"), f.header.text());
    EXPECT_TRUE(f.back.isHidden());
    EXPECT_EQ(2, f.backs);
}

TEST(xWizard, VetoLeavesEverythingAsItWas) {
    WizardFixture f(2);
    f.wizard.OnNextClicking = [](QObject*, bool final, bool& allow) {
        // The veto is asked on page 0 of 2. Moving to the last page is not yet finishing, so final
        // is false.
        EXPECT_FALSE(final);
        allow = false;
    };
    f.next.click();
    EXPECT_EQ(0, f.wizard.PageIndex());
    EXPECT_EQ(QStringLiteral("次へ(&N) >"), f.next.text());
    EXPECT_TRUE(f.back.isHidden());
    // OnNextClick is not called after a veto, so nothing was recorded.
    EXPECT_TRUE(f.finals.isEmpty());
}

TEST(xWizard, OnePageWizardFinishesAtOnceAndBackOnlyHides) {
    WizardFixture f(1);
    EXPECT_EQ(QStringLiteral("完了(&F)"), f.next.text());
    // Page 0 hides the back button; it is shown by hand so that the click can be seen to hide it
    // again. OnBackClick still fires although there is no page to go back to.
    f.back.show();
    f.back.click();
    EXPECT_TRUE(f.back.isHidden());
    EXPECT_EQ(1, f.backs);
    f.next.click();
    EXPECT_EQ(QList<bool>{true}, f.finals);
}

TEST(xWizard, PanelButtonsAndDeletedPages) {
    TxWizard wizard;
    for (const char* name : {"Data", "Kikan", "Output"}) wizard.AddPage(QString::fromLatin1(name));
    // Removing the middle page leaves two, so one click is enough to reach the last.
    wizard.DeletePage(1);
    EXPECT_EQ((QStringList{QStringLiteral("Data"), QStringLiteral("Output")}), wizard.Pages());
    TxPlButton next;
    wizard.SetNextButton(&next);
    QList<bool> finals;
    wizard.OnNextClick = [&](QObject*, bool final) { finals.append(final); };
    next.Click();
    EXPECT_EQ(1, wizard.PageIndex());
    // The panel button carries two caption lines, and the wizard writes to the first.
    EXPECT_EQ(QStringLiteral("完了(&F)"), next.CaptionA().Caption());
    EXPECT_EQ(QList<bool>{false}, finals);
}

} // namespace
