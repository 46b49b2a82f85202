#include "platform/signals/ending_signals.h"

#include "platform/files/replacing_file.h"
#include "platform/progress/progress_pump.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Between two rounds of the end: a box opened on the way out is dismissed in the next one.
constexpr int RoundInterval = 50;

int g_pipe[2] = {-1, -1};
// The signal that ends the program, set where the signal is taken; a later one replaces it, so the
// status is that of the last signal.
std::atomic<int> g_ending{0};
// What escaped an event handler ends the program as a failure.
std::atomic<bool> g_failed{false};
// The mask the program started with, for the programs it starts, and the ending signals it takes:
// those its caller left ignored (nohup, a background job) stay ignored.
sigset_t g_startMask;
sigset_t g_takenSignals;
std::once_flag g_holdOnce;
std::once_flag g_takerThreadOnce;
// The marker of a close request in the pipe (a signal alone is its number).
constexpr char CloseRequestByte = 0x40;
std::atomic<bool> g_headless{false};
std::atomic<bool> g_requested{false};
// A close request arrived (set where it is taken, before its taker runs): steps stop.
std::atomic<bool> g_requestStopsSteps{false};
// A close taker is set: the first SIGTERM is a request, not the end (read by the handler).
std::atomic<bool> g_takerSet{false};
// The handler saw the first SIGTERM as a close request already.
std::atomic<bool> g_requestSeen{false};
// The status the end's deadline leaves with, and what it says then; 0 before the deadline runs.
std::atomic<int> g_deadlineStatus{0};
std::atomic<const char*> g_deadlineNote{nullptr};
// The display is gone: the program does its end where it stands and leaves.
std::atomic<bool> g_displayLost{false};
std::atomic<int> g_lostDisplayStatus{0};
std::function<void()> g_step;
std::function<void()> g_closeTaker;
QPointer<QSocketNotifier> g_notifier;
QPointer<QTimer> g_rounds;
bool g_inRound = false;
// EndingCleanup objects alive on this thread.
thread_local int t_cleanups = 0;
// The event-loop level of the innermost EndingStopsStep of this thread; NoStep or Paused.
constexpr int NoStep = -1;
constexpr int Paused = -2;
thread_local int t_stepLevel = NoStep;
// The innermost step has thrown already.
thread_local bool t_stepThrown = false;

int loopLevel() {
    QThread* thread = QThread::currentThread();
    return thread ? thread->loopLevel() : 0;
}
// The close request went to the taker already.
bool g_taken = false;
// The steps of the end on a lost display, the latest last. A worker's step (a restore's working
// folder) is made and ended on its own thread: the lock keeps it alive while the end runs it, and
// the end's own steps may make or end steps on its thread.
std::recursive_mutex g_stepsLock;
std::vector<LostDisplayStep*> g_lostDisplaySteps;

sigset_t endingSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : EndingSignals) sigaddset(&set, signal);
    return set;
}

// Starts the end's deadline once (safe in a signal handler); a later start leaves the first.
void startDeadline(int AStatus, const char* ANote) {
    int none = 0;
    if (!g_deadlineStatus.compare_exchange_strong(none, AStatus)) return;
    g_deadlineNote.store(ANote);
    ::alarm(EndDeadlineMs / 1000);
}

constexpr char SignalDeadlineNote[] = "シグナルを受けてから30秒以内に終了できなかったため、ただちに終了します。\n";
constexpr char RequestDeadlineNote[] = "終了の要求を受けてから30秒以内に終了できなかったため、ただちに終了します。\n";
constexpr char FailedDeadlineNote[] = "エラーで終了を始めてから30秒以内に終了できなかったため、ただちに終了します。\n";
constexpr char LostDisplayDeadlineNote[] =
    "画面との接続が切れてから30秒以内に終了できなかったため、ただちに終了します。\n";

// A signal ends the program (safe in a signal handler). A second signal during the end is the one
// the program ends with; the first end sets the deadline, and a later signal leaves it standing
// and only changes its status (a lost display's end keeps the status it leaves with).
void endBySignal(int ASignal) {
    g_ending.store(ASignal);
    startDeadline(128 + ASignal, SignalDeadlineNote);
    if (g_deadlineNote.load() != LostDisplayDeadlineNote) {
        g_deadlineNote.store(SignalDeadlineNote);
        g_deadlineStatus.store(128 + ASignal);
    }
}

// The tool's work is done and its exit status fixed (finishHeadlessRun): a signal now leaves at
// once with its own status.
std::atomic<bool> g_statusFixed{false};
// The stop line was said (by the main thread at its end, or by a late signal).
std::atomic<bool> g_stopLineSaid{false};

// The stop line (EndedBySignal's text) of a headless tool, once; safe in a signal handler.
constexpr std::string_view StopLineBefore = "シグナル ";
constexpr std::string_view StopLineAfter = " を受けて中断しました";

void sayStopLine(int ASignal) {
    if (g_stopLineSaid.exchange(true)) return;
    char line[StopLineBefore.size() + StopLineAfter.size() + 16];
    std::size_t n = 0;
    for (const char c : StopLineBefore) line[n++] = c;
    char digits[12];
    std::size_t d = 0;
    for (unsigned v = unsigned(ASignal); d == 0 || v != 0; v /= 10) digits[d++] = char('0' + v % 10);
    while (d > 0) line[n++] = digits[--d];
    for (const char c : StopLineAfter) line[n++] = c;
    line[n++] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, n);
}

// What a taken signal does; safe in a signal handler too (atomics, alarm and a pipe write only).
void taken(int ASignal) {
    const int saved = errno;
    // Once a signal has begun the end, SIGTERM is a second signal, not a close request.
    const bool request = ASignal == SIGTERM && g_takerSet.load() && g_ending.load() == 0 &&
                         !g_requestSeen.exchange(true);
    if (request) {
        // A step stops at its next progress point on a close request too, also one that pumps no
        // events until it is done (the taker runs on the main thread once events are handled),
        // and the end it asks for is bounded as a signal's: the main thread may never handle
        // events again (a write that never returns).
        g_requestStopsSteps.store(true);
        startDeadline(CancelledEndStatus, RequestDeadlineNote);
    } else {
        endBySignal(ASignal);
        // Noted first, then looked at (finishHeadlessRun does the reverse): a signal after the
        // tool's status was fixed is not lost. Nothing is left to stop or let go of then.
        if (g_statusFixed.load()) {
            sayStopLine(ASignal);
            ::_exit(128 + ASignal);
        }
    }
    const char byte = request ? CloseRequestByte : char(ASignal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

// Only a thread that does not hold the ending signals runs it (one started before the program held
// them, as in a test): every thread of a program holds them from its first line.
extern "C" void onEndingSignal(int ASignal) { taken(ASignal); }

extern "C" void onEndDeadline(int) {
    if (const char* note = g_deadlineNote.load()) {
        [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note, std::strlen(note));
    }
    ::_exit(g_deadlineStatus.load());
}

void installHandlers() {
    struct sigaction act {};
    act.sa_handler = onEndingSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    for (const int signal : EndingSignals)
        if (sigismember(&g_takenSignals, signal)) ::sigaction(signal, &act, nullptr);
    struct sigaction deadline {};
    deadline.sa_handler = onEndDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);
}

void round() {
    if (g_inRound) return;
    g_inRound = true;
    // Dismissing a box may reach a progress point (a dialog that writes its settings as it
    // closes): that is not the work of a step that runs below.
    const EndingStepPaused paused;
    // The loops first: a box that opens now returns at once. Asked while no loop runs, Qt keeps
    // the quit standing until its application loop starts again, so every loop opened later in
    // the process returns at once: a requested end, once finished, must not leave that behind.
    const bool final = g_ending.load() != 0 || g_failed.load() || g_displayLost.load();
    if (final || loopLevel() > 0) QCoreApplication::exit(endingStatus(0));
    if (g_step) {
        try {
            g_step();
        } catch (const std::exception& e) {
            qWarning("ending: %s", e.what());
        }
    }
    g_inRound = false;
}

void startRounds() {
    if (!g_rounds && QCoreApplication::instance()) {
        g_rounds = new QTimer(QCoreApplication::instance());
        QObject::connect(g_rounds, &QTimer::timeout, g_rounds, [] { round(); });
        g_rounds->start(RoundInterval);
    }
    round();
}

// The one place the ending signals are taken: every thread holds them, so no handler of another
// library (the database engine installs its own) ever runs one.
void* takeSignals(void*) {
    for (;;) {
        const int signal = ::sigwaitinfo(&g_takenSignals, nullptr);
        if (signal > 0) taken(signal);
        else if (errno != EINTR) return nullptr;
    }
}

// Without the thread that takes them the held signals would never be taken: the program cannot
// run as it must, and ends before it holds anything, as a refused start, the signals as it got them.
[[noreturn]] void noSignalThread(int AError) {
    ::pthread_sigmask(SIG_SETMASK, &g_startMask, nullptr);
    const QString program = QCoreApplication::instance() ? QCoreApplication::applicationName() : QString();
    // The cause in the operator's words, never the C library's English: a thread that cannot start
    // for EAGAIN meets the system's limit of threads or its memory, not a busy file.
    const QString cause = AError == EAGAIN
                              ? QStringLiteral("スレッドの数がシステムの上限に達しているか、メモリが足りません。")
                              : fileErrorCause(AError);
    std::fprintf(stderr, "%s\n",
                 QStringLiteral("%1シグナルを受け取るスレッドを開始できないため終了します。%2")
                     .arg(program.isEmpty() ? QString() : program + QStringLiteral(": "), cause)
                     .toLocal8Bit()
                     .constData());
    std::fflush(nullptr);
    // Nothing is held yet; the exit handlers would tear down Qt under the caller's frames.
    ::_exit(FailedEndStatus);
}

void startSignalThread() {
    pthread_attr_t attributes;
    pthread_t thread;
    int error = ::pthread_attr_init(&attributes);
    if (error == 0) {
        ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        error = ::pthread_create(&thread, &attributes, takeSignals, nullptr);
        ::pthread_attr_destroy(&attributes);
    }
    if (error != 0) noSignalThread(error);
}

extern "C" void restoreStartMask() { ::pthread_sigmask(SIG_SETMASK, &g_startMask, nullptr); }

void arrived() {
    char buffer[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], buffer, sizeof(buffer))) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal = buffer[i] == CloseRequestByte ? SIGTERM : buffer[i];
            if (buffer[i] == CloseRequestByte && g_closeTaker && g_ending.load() == 0 && !g_taken) {
                // A second request does not wait for the taker any more.
                g_taken = true;
                // The taker may change the taker: a copy survives its own removal.
                const std::function<void()> taker = g_closeTaker;
                taker();
            } else if (buffer[i] == CloseRequestByte) {
                // The request came when nobody takes it any more: it ends the program as a signal.
                if (g_ending.load() == 0) endBySignal(signal);
                startRounds();
            } else {
                startRounds();
            }
        }
    }
}

} // namespace

EndedBySignal::EndedBySignal(int ASignal)
    : std::runtime_error(std::string(StopLineBefore) + std::to_string(ASignal) + std::string(StopLineAfter)),
      signal_(ASignal) {}

void holdEndingSignals() {
    std::call_once(g_holdOnce, [] {
        const sigset_t set = endingSet();
        pthread_sigmask(SIG_BLOCK, &set, &g_startMask);
        sigemptyset(&g_takenSignals);
        for (const int signal : EndingSignals) {
            struct sigaction current {};
            if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) sigaddset(&g_takenSignals, signal);
        }
        // A program started by fork() and exec gets the signals as this one got them.
        ::pthread_atfork(nullptr, nullptr, restoreStartMask);
    });
}

void restoreEndingSignalsInChild() { restoreStartMask(); }

void installEndingSignals(EndingMode AMode) {
    holdEndingSignals();
    g_headless.store(AMode == EndingMode::Headless);
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning("%s", qPrintable(QStringLiteral("終了のシグナルを受け取る準備ができません: %1").arg(fileErrorCause(errno))));
            return;
        }
    }
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { arrived(); });
    }
    // The thread first: without it the program ends before our handlers are in place.
    std::call_once(g_takerThreadOnce, startSignalThread);
    installHandlers();
}

EndingSignalsHeld::EndingSignalsHeld() {
    if (g_pipe[1] < 0) return;
    const sigset_t set = endingSet();
    held_ = pthread_sigmask(SIG_BLOCK, &set, &saved_) == 0;
}

EndingSignalsHeld::~EndingSignalsHeld() {
    if (!held_) return;
    installHandlers();
    // What arrived meanwhile reaches the handlers now.
    pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void takeArrivedSignals() {
    if (g_pipe[0] >= 0) arrived();
}

void setEndingStep(std::function<void()> AStep) { g_step = std::move(AStep); }

void setCloseRequestTaker(std::function<void()> ATaker) {
    g_closeTaker = std::move(ATaker);
    g_takerSet.store(bool(g_closeTaker));
    g_taken = false;
    // The next window's first SIGTERM is its own close request, whatever an earlier one took.
    g_requestSeen.store(false);
}

void requestEnd() {
    g_requested.store(true);
    g_requestStopsSteps.store(true);
    startDeadline(CancelledEndStatus, RequestDeadlineNote);
    startRounds();
}

void requestClose() {
    // A SIGTERM after it is no request any more: it ends the program as a signal.
    g_requestSeen.store(true);
    if (g_closeTaker && g_ending.load() == 0 && !g_taken) {
        g_taken = true;
        g_requestStopsSteps.store(true);
        startDeadline(CancelledEndStatus, RequestDeadlineNote);
        const std::function<void()> taker = g_closeTaker;
        taker();
    } else {
        requestEnd();
    }
}

void requestFailedEnd() {
    g_failed.store(true);
    startDeadline(FailedEndStatus, FailedDeadlineNote);
    startRounds();
}

void finishRequestedEnd() {
    g_requestStopsSteps.store(false);
    if (!g_requested.exchange(false) || g_ending.load() != 0) return;
    delete g_rounds.data();
    // The process goes on: the request's deadline no longer stands.
    if (g_deadlineNote.load() == RequestDeadlineNote) {
        ::alarm(0);
        g_deadlineNote.store(nullptr);
        g_deadlineStatus.store(0);
    }
}

int finishHeadlessRun(int ANormal) {
    std::fflush(nullptr);
    // Fixed first, then read: a signal either is seen here or leaves by itself (taken above).
    g_statusFixed.store(true);
    if (const int signal = g_ending.load()) sayStopLine(signal);
    return endingStatus(ANormal);
}

int endingSignal() { return g_ending.load(); }

int stopSignal() {
    if (const int signal = g_ending.load()) return signal;
    return g_requested.load() || g_requestStopsSteps.load() || g_failed.load() ? SIGTERM : 0;
}

bool programEnding() { return g_ending.load() != 0 || g_requested.load() || g_failed.load() || g_displayLost.load(); }

LostDisplayStep::LostDisplayStep(std::function<void()> AStep) : step_(std::move(AStep)) {
    const std::lock_guard lock(g_stepsLock);
    g_lostDisplaySteps.push_back(this);
}

LostDisplayStep::~LostDisplayStep() {
    const std::lock_guard lock(g_stepsLock);
    std::erase(g_lostDisplaySteps, this);
}

// A step may end others (a guard it lets go of): the list is looked at afresh for each one.
void LostDisplayStep::runPending() {
    const std::lock_guard lock(g_stepsLock);
    for (;;) {
        const auto next = std::find_if(g_lostDisplaySteps.rbegin(), g_lostDisplaySteps.rend(),
                                       [](const LostDisplayStep* s) { return !s->ran_; });
        if (next == g_lostDisplaySteps.rend()) break;
        LostDisplayStep* const step = *next;
        step->ran_ = true;
        try {
            if (step->step_) step->step_();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        } catch (...) {
        }
    }
}

void runEndSteps() {
    if (programEnding()) LostDisplayStep::runPending();
}

void endOnLostDisplay(int AStatus) {
    const int status = endingStatus(AStatus);
    if (g_displayLost.exchange(true)) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    // An end already under way keeps its deadline; it leaves with this end's status.
    startDeadline(status, LostDisplayDeadlineNote);
    g_deadlineNote.store(LostDisplayDeadlineNote);
    g_deadlineStatus.store(status);
    // Qt's platform layer, reached again by a step that pumps events after all, says its line
    // past our message handler (which this end runs inside) and calls exit(1): the exit handler
    // registered last runs first and leaves with this end's status instead.
    g_lostDisplayStatus.store(status);
    std::atexit([] {
        std::fflush(nullptr);
        ::_exit(g_lostDisplayStatus.load());
    });
    // Pumping events would run Qt's platform layer again, which ends the process there.
    setProgressPump({});
    LostDisplayStep::runPending();
    // No exit handlers: they would shut down the database engine and Qt under the frames of the
    // loop the display was lost in. What is not detached the engine lets go with the process.
    std::fflush(nullptr);
    ::_exit(status);
}

bool displayLost() { return g_displayLost.load(); }

int endingStatus(int ANormal) {
    const int signal = g_ending.load();
    return signal != 0 ? 128 + signal : g_failed.load() ? FailedEndStatus : ANormal;
}

void throwIfEnding() {
    if (t_cleanups > 0 || t_stepLevel == Paused) return;
    const bool headless = g_headless.load(std::memory_order_relaxed);
    // A program with windows stops its step on every end: its host's close request too.
    const int signal = headless ? g_ending.load(std::memory_order_relaxed) : stopSignal();
    if (signal == 0 || std::uncaught_exceptions() != 0) return;
    if (!headless) {
        // A box opened by the step runs a loop of its own: what its events reach is not the step.
        if (t_stepLevel == NoStep || t_stepThrown || loopLevel() != t_stepLevel) return;
        t_stepThrown = true;
    }
    throw EndedBySignal(signal);
}

EndingStopsStep::EndingStopsStep() : savedLevel_(t_stepLevel), savedThrown_(t_stepThrown) {
    t_stepLevel = loopLevel();
    t_stepThrown = false;
}

EndingStopsStep::~EndingStopsStep() {
    t_stepLevel = savedLevel_;
    t_stepThrown = savedThrown_;
}

EndingStepPaused::EndingStepPaused() : savedLevel_(t_stepLevel), savedThrown_(t_stepThrown) { t_stepLevel = Paused; }

EndingStepPaused::~EndingStepPaused() {
    t_stepLevel = savedLevel_;
    t_stepThrown = savedThrown_;
}

EndingCleanup::EndingCleanup() { ++t_cleanups; }

EndingCleanup::~EndingCleanup() { --t_cleanups; }

} // namespace platform
