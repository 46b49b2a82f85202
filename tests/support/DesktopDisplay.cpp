/*
 * Acts on an X display as a second client beside the program under test. A test first gets the
 * display's name from desktopDisplay, then opens a DesktopClient on it; the methods use that
 * connection without looking at it again, so connected() must be true before they are called.
 * Those that change something end with XSync, so the server has handled the request when they
 * return, though the program or the window manager may still have to react. Lists of windows and
 * other 32-bit properties are read through longs.
 */
#include "DesktopDisplay.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace testsupport {

namespace {

Display* display(void* AHandle) { return static_cast<Display*>(AHandle); }

// A property of AWindow as a list of 32-bit values (windows, atoms).
QList<unsigned long> longs(Display* ADisplay, Window AWindow, const char* AName, Atom AType) {
    QList<unsigned long> out;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length 4096 counts 32-bit units, so at most 4096 values come back. A property that is
    // missing or of another type is no error for Xlib: it reports no items, and the list stays
    // empty.
    if (XGetWindowProperty(ADisplay, AWindow, XInternAtom(ADisplay, AName, False), 0, 4096, False, AType, &actual,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Xlib hands out format 32 data as an array of C longs, which take 8 bytes each on 64-bit
        // Linux; reading them as 32-bit integers would give halves of values.
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) out << values[i];
    }
    if (data) XFree(data);
    return out;
}

// The display's errors (a window that is gone already) are the test's to see, not Xlib's exit.
int quietError(Display*, XErrorEvent*) { return 0; }

} // namespace

QString desktopDisplay() {
    const QString name = qEnvironmentVariable("OVREN_TEST_WM_DISPLAY");
    if (name.isEmpty()) {
        ADD_FAILURE() << "OVREN_TEST_WM_DISPLAY is not set: this test runs on a display with a window manager "
                         "(scripts/test starts one; by hand: scripts/wmdisplay start DIR; . DIR/env)";
        return {};
    }
    // The probe closes its connection on return; only the name is handed on.
    DesktopClient probe(name);
    if (!probe.connected()) {
        ADD_FAILURE() << "the display " << name.toStdString() << " of OVREN_TEST_WM_DISPLAY cannot be opened";
        return {};
    }
    return name;
}

DesktopClient::DesktopClient(const QString& ADisplay) {
    // The handler holds for the whole process, for its other X connections too, and stays after
    // this object is gone.
    XSetErrorHandler(quietError);
    FDisplay = XOpenDisplay(ADisplay.toLocal8Bit().constData());
}

DesktopClient::~DesktopClient() {
    if (FDisplay) XCloseDisplay(display(FDisplay));
}

void DesktopClient::closeThroughWindowManager(unsigned long AWindow) {
    Display* d = display(FDisplay);
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = AWindow;
    e.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = 2; // asked by a pager, as a close from the desktop's task list
    // The message goes to the root window with these two masks because that is where a window
    // manager listens; the window to close is named inside it. A test still has to wait for the
    // close itself.
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XSync(d, False);
}

void DesktopClient::destroy(unsigned long AWindow) {
    XDestroyWindow(display(FDisplay), AWindow);
    XSync(display(FDisplay), False);
}

QList<unsigned long> DesktopClient::stacking() {
    Display* d = display(FDisplay);
    return longs(d, DefaultRootWindow(d), "_NET_CLIENT_LIST_STACKING", XA_WINDOW);
}

unsigned long DesktopClient::transientFor(unsigned long AWindow) {
    Window owner = 0;
    return XGetTransientForHint(display(FDisplay), AWindow, &owner) ? owner : 0;
}

QString DesktopClient::title(unsigned long AWindow) {
    Display* d = display(FDisplay);
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString out;
    // The text has 8-bit units, so count is its length in bytes. The limit of 1024 is again in
    // 32-bit units: a title is cut after 4096 bytes.
    if (XGetWindowProperty(d, AWindow, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &actual, &format, &count, &after, &data) == Success &&
        data)
        out = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
    if (data) XFree(data);
    return out;
}

QList<unsigned long> DesktopClient::values(unsigned long AWindow, const char* AProperty) {
    // The type is left open, but longs still asks for format 32, so a text property gives an empty
    // list.
    return longs(display(FDisplay), AWindow, AProperty, AnyPropertyType);
}

bool DesktopClient::managerRunning() {
    Display* d = display(FDisplay);
    return !longs(d, DefaultRootWindow(d), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW).isEmpty();
}

bool DesktopClient::exists(unsigned long AWindow) {
    XWindowAttributes attributes{};
    // For a window that is gone the server reports an error, which quietError swallows, and the
    // call returns 0. With Xlib's own handler the test program would end here.
    return XGetWindowAttributes(display(FDisplay), AWindow, &attributes) != 0;
}

void DesktopClient::click(int AX, int AY) {
    Display* d = display(FDisplay);
    // The pointer has to move first, since the button events carry no position and happen where
    // the pointer is. The -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(d, -1, AX, AY, CurrentTime);
    XTestFakeButtonEvent(d, Button1, True, CurrentTime);
    XTestFakeButtonEvent(d, Button1, False, CurrentTime);
    XSync(d, False);
}

unsigned long DesktopClient::inputFocus() {
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display(FDisplay), &focus, &revert);
    // PointerRoot is a mode, not a window. None is 0 already, so both cases give 0.
    return focus == PointerRoot ? 0 : focus;
}

void DesktopClient::pressKey(const char* AKeyName, bool AAlt) {
    Display* d = display(FDisplay);
    const Window focus = inputFocus();
    if (focus == None) {
        ADD_FAILURE() << "no window has the input focus for " << AKeyName;
        return;
    }
    XKeyEvent e{};
    e.display = d;
    e.window = focus;
    e.root = DefaultRootWindow(d);
    e.time = CurrentTime;
    e.same_screen = True;
    // Alt is only a flag in the event; no press of the Alt key itself is sent.
    e.state = AAlt ? Mod1Mask : 0;
    e.keycode = XKeysymToKeycode(d, XStringToKeysym(AKeyName));
    e.type = KeyPress;
    // With True, an event that no client has selected on the focus window is offered to its
    // ancestors.
    XSendEvent(d, focus, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
    e.type = KeyRelease;
    XSendEvent(d, focus, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&e));
    XSync(d, False);
}

} // namespace testsupport
