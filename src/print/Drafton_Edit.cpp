/*
 * A line edit that starts without a border, stores its alignment, and turns it into Qt flags
 * centred vertically when it changes.
 */
#include "print/Drafton_Edit.h"

TEditDpv::TEditDpv(QWidget* parent) : TxEdit(parent)
{
    setKeyEdit3D(TBorderStyle::bsNone);
}

void TEditDpv::setAlignment(TAlignment value)
{
    if (value == FAlignment) return;
    FAlignment = value;
    Qt::Alignment h = Qt::AlignLeft;
    if (value == taRightJustify) h = Qt::AlignRight;
    else if (value == taCenter) h = Qt::AlignHCenter;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}
