#pragma once
// The print library's entry field: the program's plain text field with a text alignment, and
// drawn flat by default (the margins dialog's fields sit in a group box).
#include "controls/xEdit.h"
#include "print/Drafton_Class.h" // TAlignment, the system's alignment type of the library
using TCursorPoss = TCursorPos;

class TEditDpv : public TxEdit {
    Q_OBJECT
public:
    explicit TEditDpv(QWidget* parent = nullptr);

    TAlignment Alignment() const { return FAlignment; }
    void setAlignment(TAlignment value);

private:
    TAlignment FAlignment = taLeftJustify;
};
