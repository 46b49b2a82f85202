#pragma once
// The application's style with a focus frame on push buttons. Some styles (Fusion, the default
// under X) draw a default button and a focused one alike, so the button that takes Enter after
// a move by the keyboard (the logon's OK) would not show that it has the focus.

// Makes the application's current style the base of the focus frame; calling it again changes
// nothing. Called by the start-up after the QApplication exists.
void installFocusFrameStyle();
