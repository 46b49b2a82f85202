#pragma once
// Window handles of the program's top-level widgets, the main form dialogs are placed against,
// the desktop's work area and the screen's resolution.
#include <QRect>
#include <QtGlobal>

#include <functional>

#include "core/uAccRecord.h"

class QWidget;

// The handle of a widget's window: its native window id (0 for nullptr).
qintptr WindowHandleOf(QWidget* AWidget);
// The live widget of a handle; nullptr for 0 or a handle that is no window of the program.
QWidget* WidgetOfHandle(qintptr AHandle);

// The main form (the shell registers it; nullptr clears it).
void SetMainForm(QWidget* AForm);
QWidget* MainForm();

// The desktop's work area: the primary screen's available geometry, or what the seam gives
// (tests fix it; an empty function restores the screen). Returns the seam it replaced.
using TWorkAreaFunc = std::function<QRect()>;
TWorkAreaFunc SetWorkAreaProvider(TWorkAreaFunc AFunc);
QRect DesktopWorkArea();

// The screen's pixels per inch as core's window service reports it (96 without one).
Integer ScreenPixelsPerInch();
