#pragma once
// What the desktop does to a window of ours that Qt's widgets do not pass on (on an X display;
// elsewhere nothing changes):
// - A close from the window manager (its close box, another program's close request) of a window
//   that a modal window blocks (a step's progress window) is dropped by Qt. A window that keeps
//   it gets it as a close of its own, from the event loop, and its close handling decides (the
//   data selection closes once its running command has returned).
// - A window that another program destroys (an X client's XDestroyWindow, as a "kill window"
//   tool does) is gone without a close: the program cannot go on without it.
class QWidget;

// AWindow's closes from the window manager reach its close handling also while it is blocked.
void KeepWindowManagerClose(QWidget* AWindow);

// From now on, any window of the program that another program destroys is a close request from
// outside (platform::requestClose, from the event loop), whichever window it was.
void EndWhenWindowsAreDestroyedFromOutside();
