#pragma once
// A program ends on SIGTERM, SIGINT and SIGHUP (a logout, Ctrl+C, a closed terminal) the way it
// ends by its own windows. Every thread holds (blocks) them from the program's first line, and one
// thread of ours takes them (sigwaitinfo), so no handler of another library (the database engine
// installs its own at the first attachment) ever runs one; a signal the program's caller left
// ignored (nohup, a background job) stays ignored. That thread notes the signal in a pipe; the main thread's
// event loop watches it (also inside boxes and while a long step pumps events through
// progressPoint) and then, every round until the program is gone, dismisses the open boxes and
// asks every running event loop to end. Nothing is closed from inside a loop, and a dismissed box
// only stops and hides: none of its close handling runs once the end has begun (what a box would
// write as it closes is not written; what it holds is let go of by the end). The program does
// its end (statuses, logon record, locks) once, after its outermost loop has returned. A program
// without an event loop (a headless tool) hears of it at the next progress point of its work,
// which then throws EndedBySignal.
//
// Every end is bounded, a signal's as a close request's or a failed end's: a program that has not
// ended EndDeadlineMs after the end began (an engine that does not answer, a lock another program
// holds, a write that never returns) leaves at once with the status of that end (128 + the
// signal, CancelledEndStatus, FailedEndStatus).
//
// The embedded database engine would otherwise take these signals itself, close every
// connection and leave the program running on dead connections.
//
// A second signal during the end is the one the program ends with: 128 + that signal.
#include <csignal>
#include <functional>
#include <stdexcept>

namespace platform {

enum class EndingMode {
    EventLoops, // the end comes through the event loop (a program with windows)
    Headless    // no event loop: progressPoint() throws EndedBySignal
};

constexpr int EndDeadlineMs = 30000;

// What escaped an event handler: the program ends through its one end, as a failure
// (FailedEndStatus unless a signal ends it).
inline constexpr int FailedEndStatus = 2;
// A close request ends the program as cancelled.
inline constexpr int CancelledEndStatus = 1;

// Holds the ending signals (blocked, so they wait) in the calling thread and the threads it
// starts later, for the program's whole life; the program's first line calls it, before any
// thread starts. A program started with fork() and exec gets them as this program got them; one
// started through QProcess needs restoreEndingSignalsInChild as its child process modifier, since
// Qt starts it without running the fork handlers.
void holdEndingSignals();

// In a child process before its exec (a QProcess child process modifier): the signal mask this
// program started with. Safe between fork and exec.
void restoreEndingSignalsInChild();

// Starts taking the held signals, once, on the main thread (after the application object exists
// when it has one); what arrived meanwhile is taken now. Installing again only changes the mode.
// When the thread that takes them cannot be started the program says so and leaves with
// FailedEndStatus, the signals as it got them: it must be called before the program holds
// anything.
void installEndingSignals(EndingMode AMode = EndingMode::EventLoops);

// For its lifetime the ending signals wait (blocked) in the calling thread and in the threads
// started meanwhile, and on its end our fallback handlers are installed again: the database
// engine installs its own handlers when it starts (at the first attachment), and a thread that
// does not hold the signals (one started before the program held them, in a test) must never
// run one. Nothing happens before installEndingSignals.
class EndingSignalsHeld {
public:
    EndingSignalsHeld();
    ~EndingSignalsHeld();
    EndingSignalsHeld(const EndingSignalsHeld&) = delete;
    EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

private:
    bool held_ = false;
    sigset_t saved_{};
};

// The step that dismisses what waits for the operator (the open boxes), run on every round of
// the end.
void setEndingStep(std::function<void()> AStep);

// The property (true) of a dialog whose close waits for its running command: it closes itself
// once the command returns.
inline constexpr char ClosesAfterCommand[] = "closesAfterCommand";

// While set, SIGTERM goes to ATaker instead of ending the program (a main window that treats it
// as a close request from another program); a second SIGTERM, a SIGTERM after another signal
// began the end, and every other signal still end it. Empty removes it.
void setCloseRequestTaker(std::function<void()> ATaker);

// A close request from outside that is no signal (a window another program destroyed), on the
// main thread: to the close taker as SIGTERM would go, else the program ends as requested.
void requestClose();

// On the main thread once its loops have returned: what arrived while they ended is taken now (a
// close request goes to its taker), before the program does its end.
void takeArrivedSignals();

// Ends the program without a signal (a close request the program took): the same rounds of
// dismissing and ending the loops, under the same deadline.
void requestEnd();

// Stops the rounds and the deadline of a requested end once the program has done its end, for a
// process that goes on (a test's next window); a signal's end stays. A program that ends leaves
// it standing, so that its destructors too see the end and run under its bound.
void finishRequestedEnd();

void requestFailedEnd();

// The last step of a headless tool that says its stop line ("シグナル N を受けて中断しました", EndedBySignal's
// text) after a signal, once its report is out: says that line on the error output when a signal
// came (once in the run) and returns the exit status, as endingStatus does. From then on a signal
// is not lost while the process ends: it says the line and leaves at once with 128 + the signal,
// as nothing of the tool's work is left to stop or let go of.
int finishHeadlessRun(int ANormal);

// The signal that is ending the program; 0 when none arrived.
int endingSignal();

// The signal a step stopped by the end reports (EndedBySignal): the ending signal, SIGTERM for a
// close request or a failed end; 0 while no end has begun (the display's loss stops no step).
int stopSignal();

// A signal arrived, the program was asked to end or its display is gone: no question is put to
// the operator.
bool programEnding();

// The display went away (a logout, a dropped remote display). Qt's platform layer says so and
// ends the process at once from inside whatever loop runs, so the program cannot return to its
// outermost loop: its end runs where it stands, on the main thread, right after Qt's line.
//
// For its lifetime a LostDisplayStep is part of that end: what the program or a window would let
// go of once its loop returned (the data set's status, the logon record, a copy waiting for its
// paste, a running step's statuses and working folder), the innermost (the latest) first. A step
// may be made on any thread (a worker's); it runs on the thread that lost the display. A step must
// show nothing and pump no events: the boxes answer with their default without being shown,
// progress points pump nothing.
//
// endOnLostDisplay runs the steps (bounded by the end's deadline) and leaves the process with AStatus (128 + the
// signal when one ended the program before); never returns. Called a second time meanwhile (a
// step pumped events after all), or when Qt calls exit() meanwhile, it leaves at once with the
// same status.
[[noreturn]] void endOnLostDisplay(int AStatus);

// On every other end, once the loops have returned and before the program does its own end: the
// steps that have not run are run the same way (a window that the end dismissed without its close
// still holds a copy waiting for its paste). Nothing when no end has begun.
void runEndSteps();

// The display is gone and the program is doing its end.
bool displayLost();

class LostDisplayStep {
public:
    explicit LostDisplayStep(std::function<void()> AStep);
    ~LostDisplayStep();
    LostDisplayStep(const LostDisplayStep&) = delete;
    LostDisplayStep& operator=(const LostDisplayStep&) = delete;

private:
    friend void endOnLostDisplay(int);
    friend void runEndSteps();
    // Runs the steps that have not run, the innermost (the latest) first.
    static void runPending();
    std::function<void()> step_;
    bool ran_ = false;
};

// The exit status of a program that ends here: 128 + the (last) signal after one arrived,
// FailedEndStatus after a failed end, else ANormal.
int endingStatus(int ANormal);

// What a headless tool's work throws at a progress point once a signal asked it to end.
class EndedBySignal : public std::runtime_error {
public:
    explicit EndedBySignal(int ASignal);
    int Signal() const { return signal_; }

private:
    int signal_;
};

// Throws EndedBySignal when a signal asked a headless program to end, or a program with windows
// whose work runs inside an EndingStopsStep (never while an exception is already unwinding the
// stack); called by progressPoint(). A program with windows stops its step on every end: its
// host's close request and a failed end throw it with SIGTERM.
void throwIfEnding();

// For its lifetime a program with windows stops the calling thread's work at its next progress
// point once a signal ends it, as a headless tool does: a long step of a command (a copy, a
// save, a restore, a conversion) throws EndedBySignal there, undoes what it began on the way
// out, and the command that ran it catches the exception. It throws once: what the step does
// while it unwinds (a clean-up in a handler that rethrows) runs whole. Only the step's own
// progress points throw, never one reached from an event handled meanwhile (a box's own loop,
// the progress window's pump, see EndingStepPaused): the exception never crosses the event loop.
class EndingStopsStep {
public:
    EndingStopsStep();
    ~EndingStopsStep();
    EndingStopsStep(const EndingStopsStep&) = delete;
    EndingStopsStep& operator=(const EndingStopsStep&) = delete;

private:
    int savedLevel_;
    bool savedThrown_;
};

// For its lifetime the calling thread's progress points do not stop a step: the thread handles
// events that are not the step's (the progress window's pump).
class EndingStepPaused {
public:
    EndingStepPaused();
    ~EndingStepPaused();
    EndingStepPaused(const EndingStepPaused&) = delete;
    EndingStepPaused& operator=(const EndingStepPaused&) = delete;

private:
    int savedLevel_;
    bool savedThrown_;
};

// For its lifetime the calling thread's progress points do not throw: the work has stopped and
// what runs now (a rollback, closing the data set and writing its information back) is the end's
// own, which must finish whole rather than stop halfway at its first fetched row.
class EndingCleanup {
public:
    EndingCleanup();
    ~EndingCleanup();
    EndingCleanup(const EndingCleanup&) = delete;
    EndingCleanup& operator=(const EndingCleanup&) = delete;
};

} // namespace platform
