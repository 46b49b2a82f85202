#pragma once
// Check box that the operator leaves with Enter or the arrow keys of its key styles.
#include <QCheckBox>

#include "controls/VemmerEditLib.h"

class TxCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TxCheckBox(QWidget* parent = nullptr);
    explicit TxCheckBox(const QString& text, QWidget* parent = nullptr);

    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }

    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TKeyStyles FKeyStyles{ksEnter, ksUp};
};
