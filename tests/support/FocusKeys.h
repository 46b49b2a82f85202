#pragma once
// Keys as a user types them: each goes to the widget that has the keyboard focus at that moment,
// so a test sees what the focus chain does with it. Header only (widget test programs).
#include <QApplication>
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

// Shows a window and waits (bounded) until it is the active one, so that focus and keys work.
inline bool showActive(QWidget* AWindow) {
    AWindow->show();
    AWindow->activateWindow();
    return QTest::qWaitForWindowActive(AWindow, 2000);
}

} // namespace testsupport
