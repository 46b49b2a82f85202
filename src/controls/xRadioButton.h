#pragma once
// Radio button that the operator leaves with Enter or the arrow keys of its key styles; arrow
// keys without a style keep their meaning inside the group.
#include <QRadioButton>

#include "controls/VemmerEditLib.h"

class TxRadioButton : public QRadioButton {
    Q_OBJECT
public:
    explicit TxRadioButton(QWidget* parent = nullptr);
    explicit TxRadioButton(const QString& text, QWidget* parent = nullptr);

    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }

    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyStyles FKeyStyles{ksEnter, ksUp};
};
