#pragma once
// The tests of real windows run on a private X display with a window manager (Xvfb and openbox,
// started by scripts/test, or by hand with scripts/wmdisplay): its name is in OVREN_TEST_WM_DISPLAY.
// A test that needs it fails when it is missing; it is never skipped. Through DesktopClient a test
// does to the program's windows what the desktop does: the window manager's close, a window
// destroyed by another program, a click, a key pressed, and reads the stacking of the windows.
#include <QList>
#include <QString>

namespace testsupport {

// The display's name; empty, with the test failed, when none is given or it cannot be opened.
QString desktopDisplay();

// A client of the display of its own, as another program of the user.
class DesktopClient {
public:
    explicit DesktopClient(const QString& ADisplay);
    ~DesktopClient();
    DesktopClient(const DesktopClient&) = delete;
    DesktopClient& operator=(const DesktopClient&) = delete;
    bool connected() const { return FDisplay != nullptr; }

    // Asks the window manager to close AWindow (_NET_CLOSE_WINDOW), as its close box does.
    void closeThroughWindowManager(unsigned long AWindow);
    // Destroys AWindow from outside (XDestroyWindow), as a "kill window" tool does.
    void destroy(unsigned long AWindow);
    // The windows the window manager manages, from the bottom of the stack to its top.
    QList<unsigned long> stacking();
    // The window that AWindow is a transient of (WM_TRANSIENT_FOR); 0 when none.
    unsigned long transientFor(unsigned long AWindow);
    // AWindow's title (_NET_WM_NAME).
    QString title(unsigned long AWindow);
    // A property of AWindow as 32-bit values (the frame's extents the window manager gives it:
    // "_NET_FRAME_EXTENTS"); empty when it has none.
    QList<unsigned long> values(unsigned long AWindow, const char* AProperty);
    // Whether a window manager runs on the display (its check window on the root window).
    bool managerRunning();
    // Whether AWindow still exists on the display.
    bool exists(unsigned long AWindow);
    // The operator's click with the left button at a point of the screen (through the server's
    // test extension, so the window manager sees it as it sees a real one).
    void click(int AX, int AY);
    // The window that has the input focus (0 when none does).
    unsigned long inputFocus();
    // Presses and releases a key at the window that has the input focus, as the keyboard would
    // (what that window's program does with it is its own: a window it has blocked drops it). The
    // key by its X name ("Escape", "Return", "Down", "n"); with AAlt the Alt key is held.
    void pressKey(const char* AKeyName, bool AAlt = false);

private:
    void* FDisplay = nullptr; // Display*
};

} // namespace testsupport
