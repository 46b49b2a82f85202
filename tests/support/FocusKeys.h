#pragma once
// Keys as a user types them: each goes to the widget that has the keyboard focus at that moment,
// so a test sees what the focus chain does with it; and clicks where a user clicks. Header only
// (widget test programs).
#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace testsupport {

// The focused widget of the active window; fails the test when nothing has the focus.
inline QWidget* focusedWidget() {
    QWidget* w = QApplication::focusWidget();
    EXPECT_NE(w, nullptr) << "no widget has the keyboard focus";
    return w;
}

inline void keyToFocus(Qt::Key AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier) {
    if (QWidget* w = focusedWidget()) QTest::keyClick(w, AKey, AModifiers);
}

inline void textToFocus(const QString& AText) {
    for (const QChar c : AText)
        if (QWidget* w = focusedWidget()) QTest::keyClicks(w, QString(c));
}

// Clicks the middle of column ALogical's header, as a user sorts a list (the view is shown).
inline void clickColumnHeader(QTableView* AView, int ALogical) {
    QHeaderView* h = AView->horizontalHeader();
    EXPECT_FALSE(h->isSectionHidden(ALogical)) << "column " << ALogical << " has no header to click";
    const QPoint middle(h->sectionViewportPosition(ALogical) + h->sectionSize(ALogical) / 2, h->height() / 2);
    EXPECT_TRUE(h->viewport()->rect().contains(middle)) << "column " << ALogical << " lies out of view";
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

// Shows a window and waits (bounded) until it is the active one, so that focus and keys work.
inline bool showActive(QWidget* AWindow) {
    AWindow->show();
    AWindow->activateWindow();
    return QTest::qWaitForWindowActive(AWindow, 2000);
}

} // namespace testsupport
