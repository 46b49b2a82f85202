#pragma once
// The white header band with the program's icon at the top of the shell's small dialogs.
#include <QFrame>

// A header of the given size across the top of `form`, the icon vertically centred at its left;
// labels go to its right from x 56.
QFrame* MakeDialogHeader(QWidget* form, int width, int height);
