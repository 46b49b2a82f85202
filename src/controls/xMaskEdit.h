#pragma once
// Masked edit with key styles. The mask is given in the platform's notation
// ("aaaa-aaaa-aaaa;1;_": the mask, whether the text keeps the literals, the blank character)
// and translated into Qt's input mask.
#include <QLineEdit>

#include "controls/xKeyStyleControl.h"

class TxMaskEdit : public TKeyStyleControl<QLineEdit, true> {
    Q_OBJECT
public:
    explicit TxMaskEdit(QWidget* parent = nullptr);

    const QString& EditMask() const { return FEditMask; }
    void setEditMask(const QString& value);
    // The text as the mask stores it: with the literals when the mask keeps them, else without.
    QString Text() const;

    // Qt's input mask for a mask in the platform's notation; `saveLiterals` tells whether the
    // text keeps the literal characters.
    static QString toInputMask(const QString& editMask, bool* saveLiterals = nullptr);

private:
    QString FEditMask;
    bool FSaveLiterals = true;
};
