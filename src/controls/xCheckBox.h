#pragma once
// Check box that the operator leaves with Enter or the arrow keys of its key styles.
#include <QCheckBox>

#include "controls/xKeyStyleControl.h"

class TxCheckBox : public TKeyStyleControl<QCheckBox, false> {
    Q_OBJECT
public:
    using TKeyStyleControl::TKeyStyleControl;
};
