/*
 * Passes each key press to the shared key-style handler, handing over the stock QRadioButton
 * handling as a callback it can use.
 */
#include "controls/xRadioButton.h"

#include <QKeyEvent>

TxRadioButton::TxRadioButton(QWidget* parent) : QRadioButton(parent) {}

TxRadioButton::TxRadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {}

void TxRadioButton::keyPressEvent(QKeyEvent* event) {
    handleKeyStyleKeyPress(this, FKeyStyles, event, OnKeyDown, OnKeyPress, false,
                           [this](QKeyEvent* e) { QRadioButton::keyPressEvent(e); });
}
