#include "platform/signals/ending_signals.h"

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
// The signal that ends the program (set on the main thread; by the handler itself when headless).
std::atomic<int> g_ending{0};
std::atomic<bool> g_headless{false};
std::atomic<bool> g_requested{false};
// A close taker is set: the first SIGTERM is a request, not the end (read by the handler).
std::atomic<bool> g_takerSet{false};
// The handler saw the first SIGTERM as a close request already.
std::atomic<bool> g_requestSeen{false};
// The status the end's deadline leaves with, and what it says then; 0 before the deadline runs.
std::atomic<int> g_deadlineStatus{0};
std::atomic<const char*> g_deadlineNote{nullptr};
// The display is gone: the program does its end where it stands and leaves.
std::atomic<bool> g_displayLost{false};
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

extern "C" void onEndingSignal(int ASignal) {
    const int saved = errno;
    if (g_headless.load(std::memory_order_relaxed)) {
        int none = 0;
        g_ending.compare_exchange_strong(none, ASignal);
    }
    // The first signal that ends the program (not a close request) sets the deadline; later ones
    // leave it standing. An alarm needs no thread, and a child process does not inherit it.
    if (!(ASignal == SIGTERM && g_takerSet.load() && !g_requestSeen.exchange(true)))
        startDeadline(128 + ASignal, SignalDeadlineNote);
    const char byte = char(ASignal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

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
    for (const int signal : EndingSignals) ::sigaction(signal, &act, nullptr);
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
    // The loops first: a box that opens now returns at once.
    QCoreApplication::exit(endingStatus(0));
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

void beginEnding(int ASignal) {
    int none = 0;
    g_ending.compare_exchange_strong(none, ASignal);
    startRounds();
}

void arrived() {
    char buffer[16];
    ssize_t n;
    while ((n = ::read(g_pipe[0], buffer, sizeof(buffer))) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const int signal = buffer[i];
            if (signal == SIGTERM && g_closeTaker && g_ending.load() == 0 && !g_taken) {
                // A second request does not wait for the taker any more.
                g_taken = true;
                // The taker may change the taker: a copy survives its own removal.
                const std::function<void()> taker = g_closeTaker;
                taker();
            } else {
                beginEnding(signal);
            }
        }
    }
}

} // namespace

EndedBySignal::EndedBySignal(int ASignal)
    : std::runtime_error("シグナル " + std::to_string(ASignal) + " を受けて中断しました"), signal_(ASignal) {}

void holdEndingSignals() {
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void installEndingSignals(EndingMode AMode) {
    g_headless.store(AMode == EndingMode::Headless);
    if (g_pipe[0] < 0) {
        if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            qWarning("ending signals: no pipe: %s", std::strerror(errno));
            return;
        }
    }
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { arrived(); });
    }
    installHandlers();
    const sigset_t set = endingSet();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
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

void setEndingStep(std::function<void()> AStep) { g_step = std::move(AStep); }

void setCloseRequestTaker(std::function<void()> ATaker) {
    g_closeTaker = std::move(ATaker);
    g_takerSet.store(bool(g_closeTaker));
    g_taken = false;
}

void requestEnd() {
    g_requested.store(true);
    startRounds();
}

void finishRequestedEnd() {
    if (!g_requested.exchange(false) || g_ending.load() != 0) return;
    delete g_rounds.data();
}

int endingSignal() { return g_ending.load(); }

bool programEnding() { return g_ending.load() != 0 || g_requested.load() || g_displayLost.load(); }

LostDisplayStep::LostDisplayStep(std::function<void()> AStep) : step_(std::move(AStep)) {
    const std::lock_guard lock(g_stepsLock);
    g_lostDisplaySteps.push_back(this);
}

LostDisplayStep::~LostDisplayStep() {
    const std::lock_guard lock(g_stepsLock);
    std::erase(g_lostDisplaySteps, this);
}

void endOnLostDisplay(int AStatus) {
    static constexpr char note[] = "画面との接続が切れてから30秒以内に終了できなかったため、ただちに終了します。\n";
    const int status = endingStatus(AStatus);
    if (g_displayLost.exchange(true)) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    startDeadline(status, note);
    // Pumping events would run Qt's platform layer again, which ends the process there.
    setProgressPump({});
    // A step may end others (a guard it lets go of): the list is looked at afresh for each one.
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
    // No exit handlers: they would shut down the database engine and Qt under the frames of the
    // loop the display was lost in. What is not detached the engine lets go with the process.
    std::fflush(nullptr);
    ::_exit(status);
}

bool displayLost() { return g_displayLost.load(); }

int endingStatus(int ANormal) {
    const int signal = g_ending.load();
    return signal != 0 ? 128 + signal : ANormal;
}

void throwIfEnding() {
    if (t_cleanups > 0 || t_stepLevel == Paused) return;
    const int signal = g_ending.load(std::memory_order_relaxed);
    if (signal == 0 || std::uncaught_exceptions() != 0) return;
    if (!g_headless.load(std::memory_order_relaxed)) {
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
