#pragma once
// The widget tests' application (offscreen, a Japanese font, the widget services installed) and
// small helpers to show a form as the operator has it.
#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

namespace controlstest {

// Shows the window and makes it the active one, so that focus moves as for the operator.
void showActive(QWidget* window);

// Types each character of `text` into `w` as a key press and release carrying the character
// (QTest only types ASCII).
void typeChars(QWidget* w, const QString& text);

// A dialog with a plain field before and after the control under test, in tab order.
class FieldForm : public QDialog {
public:
    FieldForm();
    // Puts `control` between the two fields (the form owns it) and shows the form active.
    void place(QWidget* control);
    QLineEdit* before = nullptr;
    QLineEdit* after = nullptr;

private:
    QVBoxLayout* layout_ = nullptr;
};

} // namespace controlstest
