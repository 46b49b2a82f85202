#pragma once
// A platform control with key styles: the common key handling of the simple key-style controls
// around the control's own. `BaseSeesStyleKeys` tells whether the control's own handling also
// gets the keys that move the focus (the masked edit) or not (check box and radio button, which
// keep them from the standard navigation).
#include <QKeyEvent>

#include "controls/VemmerEditLib.h"

template <class Base, bool BaseSeesStyleKeys>
class TKeyStyleControl : public Base {
public:
    using Base::Base;

    TKeyStyles KeyStyles() const { return FKeyStyles; }
    void setKeyStyles(TKeyStyles value) { FKeyStyles = TKeyStyles::fromByte(value.toByte()); }

    TKeyPressEvent OnKeyPress;
    TKeyEvent OnKeyDown;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        handleKeyStyleKeyPress(this, FKeyStyles, event, OnKeyDown, OnKeyPress, BaseSeesStyleKeys,
                               [this](QKeyEvent* e) { Base::keyPressEvent(e); });
    }

private:
    TKeyStyles FKeyStyles{ksEnter, ksUp};
};
