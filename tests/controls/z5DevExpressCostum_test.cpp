// The non-activating callout leaves the active window as it was; the library's callout takes it.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "BsdiTestSupport.h"
#include "controls/z5DevExpressCostum.h"

namespace {

TEST(z5DevExpressCostum, CalloutShowsWithoutTakingTheActivation) {
    QWidget main;
    main.setGeometry(100, 100, 400, 300);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));

    TdxCalloutPopup callout;
    auto* edit = new QLineEdit;
    edit->setMaxLength(8);
    callout.SetPopupControl(edit);
    callout.Popup(&main, QRect(50, 10, 1, 1));
    QApplication::processEvents();
    EXPECT_TRUE(callout.IsPopupVisible());
    EXPECT_FALSE(callout.ActivatesOnShow());
    EXPECT_EQ(&main, QApplication::activeWindow());
    EXPECT_TRUE(callout.testAttribute(Qt::WA_ShowWithoutActivating));
    // Its pointer stands under the given point of the owner.
    EXPECT_EQ(main.mapToGlobal(QPoint(50, 10)).x(), callout.x() + callout.width() / 2);
    callout.ClosePopup();
    EXPECT_FALSE(callout.IsPopupVisible());

    TdxCustomCalloutPopup library;
    library.Popup(&main, QRect(50, 10, 1, 1));
    EXPECT_TRUE(library.ActivatesOnShow());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&library));
}

} // namespace
