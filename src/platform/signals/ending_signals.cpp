#include "platform/signals/ending_signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int EndingSignals[] = {SIGTERM, SIGINT, SIGHUP};
// Between two rounds of the end: a box opened by a closing window is dismissed in the next one.
constexpr int RoundInterval = 50;

int g_pipe[2] = {-1, -1};
// The signal that ends the program (set on the main thread; by the handler itself when headless).
std::atomic<int> g_ending{0};
std::atomic<bool> g_headless{false};
std::function<void()> g_step;
std::function<void()> g_closeTaker;
QPointer<QSocketNotifier> g_notifier;
QPointer<QTimer> g_rounds;
bool g_inRound = false;
// The close request went to the taker already.
bool g_taken = false;

extern "C" void onEndingSignal(int ASignal) {
    const int saved = errno;
    if (g_headless.load(std::memory_order_relaxed)) {
        int none = 0;
        g_ending.compare_exchange_strong(none, ASignal);
    }
    const char byte = char(ASignal);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

void round() {
    if (g_inRound) return;
    g_inRound = true;
    // The loops first: a box that a closing window opens now returns at once.
    QCoreApplication::exit(128 + g_ending.load());
    if (g_step) {
        try {
            g_step();
        } catch (const std::exception& e) {
            qWarning("ending: %s", e.what());
        }
    }
    g_inRound = false;
}

void beginEnding(int ASignal) {
    int none = 0;
    g_ending.compare_exchange_strong(none, ASignal);
    if (!g_rounds && QCoreApplication::instance()) {
        g_rounds = new QTimer(QCoreApplication::instance());
        QObject::connect(g_rounds, &QTimer::timeout, g_rounds, [] { round(); });
        g_rounds->start(RoundInterval);
    }
    round();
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
                // The taker may open or close windows: a copy survives its own removal.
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

void installEndingSignals(EndingMode AMode) {
    g_headless.store(AMode == EndingMode::Headless);
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("ending signals: no pipe: %s", std::strerror(errno));
        return;
    }
    if (!g_notifier && QCoreApplication::instance()) {
        g_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(g_notifier, &QSocketNotifier::activated, g_notifier, [] { arrived(); });
    }
    reclaimEndingSignals();
}

void reclaimEndingSignals() {
    if (g_pipe[1] < 0) return;
    struct sigaction act {};
    act.sa_handler = onEndingSignal;
    sigemptyset(&act.sa_mask);
    act.sa_flags = SA_RESTART;
    for (const int signal : EndingSignals) ::sigaction(signal, &act, nullptr);
}

void setEndingStep(std::function<void()> AStep) { g_step = std::move(AStep); }

void setCloseRequestTaker(std::function<void()> ATaker) {
    g_closeTaker = std::move(ATaker);
    g_taken = false;
}

int endingSignal() { return g_ending.load(); }

int endingStatus(int ANormal) {
    const int signal = g_ending.load();
    return signal != 0 ? 128 + signal : ANormal;
}

void throwIfEnding() {
    if (!g_headless.load(std::memory_order_relaxed)) return;
    const int signal = g_ending.load(std::memory_order_relaxed);
    if (signal != 0 && std::uncaught_exceptions() == 0) throw EndedBySignal(signal);
}

} // namespace platform
