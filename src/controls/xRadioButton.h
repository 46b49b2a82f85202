#pragma once
// Radio button that the operator leaves with Enter or the arrow keys of its key styles; arrow
// keys without a style keep their meaning inside the group.
#include <QRadioButton>

#include "controls/xKeyStyleControl.h"

class TxRadioButton : public TKeyStyleControl<QRadioButton, false> {
    Q_OBJECT
public:
    using TKeyStyleControl::TKeyStyleControl;
};
