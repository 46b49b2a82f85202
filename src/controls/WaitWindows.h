#pragma once
// Windows that show work under way (the progress window, the communication's step lists) give way
// to every box. A modal window that opens while one of them shows hides it before the window
// system maps the box: no such window stays behind a box with the window manager's close button
// on it, whose click would end nothing. The box belongs to the window the wait stands over, not
// to the wait. Once the boxes are gone, the work that goes on shows its window again
// (WaitWindow::comeBack).
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class WaitWindow : public QObject {
public:
    // Makes AWindow (a top-level window) one that gives way; this belongs to it and goes with it.
    explicit WaitWindow(QWidget* AWindow);
    ~WaitWindow() override;

    // Called as the window gives way to a box (its owner may take input again for the box) and
    // as it shows again after it (the owner is blocked again).
    std::function<void()> OnGiveWay;
    std::function<void()> OnComeBack;

    bool hiddenByBox() const { return FHiddenByBox; }
    // The work goes on: the window shows again when a box hid it and every box that did is
    // closed, unless the program ends. Whether it shows.
    bool comeBack();
    // The window the wait stands over: where a box that opens meanwhile belongs.
    QWidget* standsOver() const;

    // The wait window that AWidget is, if any.
    static WaitWindow* of(const QWidget* AWidget);

private:
    friend class WaitWindowWatch;
    void giveWay();

    QWidget* FWindow;
    bool FHiddenByBox = false;
};

// The window a box opens over: the active modal window, else the active window; a wait window
// among them stands for the window it stands over.
QWidget* BoxOwner();

// Watches the windows that show, for the wait windows to give way; installed once, at start-up
// (installControlServices), before any event is being delivered: an application event filter
// installed while one is would be handed that event a second time.
void InstallWaitWindowWatch();
