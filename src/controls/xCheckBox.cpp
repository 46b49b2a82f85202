/*
 * Hands every key press to the shared key-style handler, giving it QCheckBox's own key handling as
 * a callback.
 */
#include "controls/xCheckBox.h"

#include <QKeyEvent>

TxCheckBox::TxCheckBox(QWidget* parent) : QCheckBox(parent) {}

TxCheckBox::TxCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void TxCheckBox::keyPressEvent(QKeyEvent* event) {
    handleKeyStyleKeyPress(this, FKeyStyles, event, OnKeyDown, OnKeyPress, false,
                           [this](QKeyEvent* e) { QCheckBox::keyPressEvent(e); });
}
