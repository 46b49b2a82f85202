#pragma once
// A program ends on SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) the way it
// ends by its own windows: the stack unwinds, so destructors and guards roll back, release
// locks and put statuses back. The handler itself only notes the signal in a pipe; the main
// thread's event loop watches it (also inside boxes and while a long step pumps events through
// progressPoint) and then, every round until the program is gone, runs the program's dismissing
// step (closing its boxes and windows) and asks every running event loop to end. A program
// without an event loop (a headless tool) hears of it at the next progress point of its work,
// which then throws EndedBySignal.
//
// The embedded database engine would otherwise take these signals itself, close every
// connection and leave the program running on dead connections.
#include <functional>
#include <stdexcept>

namespace platform {

enum class EndingMode {
    EventLoops, // the end comes through the event loop (a program with windows)
    Headless    // no event loop: progressPoint() throws EndedBySignal
};

// Installs the handlers once, after the application object exists, on the main thread.
// Installing again only changes the mode.
void installEndingSignals(EndingMode AMode = EndingMode::EventLoops);

// The database engine takes SIGTERM and SIGINT for itself when it starts (at the first
// attachment); the database layer calls this after each attachment to take them back. Nothing
// happens before installEndingSignals.
void reclaimEndingSignals();

// The step that closes what a program with windows has open, run on every round of the end.
void setEndingStep(std::function<void()> AStep);

// While set, SIGTERM goes to ATaker instead of ending the program (a main window that treats it
// as a close request from another program); a second SIGTERM and every other signal still end
// it. Empty removes it.
void setCloseRequestTaker(std::function<void()> ATaker);

// The signal that is ending the program; 0 when none arrived.
int endingSignal();

// The exit status of a program that ends here: 128 + the signal after one arrived, else ANormal.
int endingStatus(int ANormal);

// What a headless tool's work throws at a progress point once a signal asked it to end.
class EndedBySignal : public std::runtime_error {
public:
    explicit EndedBySignal(int ASignal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Throws EndedBySignal when a signal asked a headless program to end (never while an exception
// is already unwinding the stack); called by progressPoint().
void throwIfEnding();

} // namespace platform
