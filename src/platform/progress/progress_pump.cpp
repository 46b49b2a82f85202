#include "platform/progress/progress_pump.h"

#include "platform/signals/ending_signals.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

struct PumpState {
    ProgressPump pump;
    std::thread::id owner;
    std::chrono::steady_clock::time_point last;
    bool running = false;
};

PumpState& state() {
    static PumpState s;
    return s;
}

// Read without a lock on every call; only the owning thread runs or replaces the pump.
std::atomic<bool> installed{false};

} // namespace

ProgressPump setProgressPump(ProgressPump APump) {
    PumpState& s = state();
    ProgressPump previous = std::move(s.pump);
    s.pump = std::move(APump);
    s.owner = std::this_thread::get_id();
    s.last = std::chrono::steady_clock::now();
    installed.store(bool(s.pump), std::memory_order_release);
    return previous;
}

void progressPoint() {
    throwIfEnding();
    if (!installed.load(std::memory_order_acquire)) return;
    PumpState& s = state();
    // Other threads (a database fetch of their own) only ever read the owner, never the state
    // the owning thread changes.
    if (s.owner != std::this_thread::get_id() || s.running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.last < std::chrono::milliseconds(PumpInterval)) return;
    s.last = now;
    // The pump may run work that reaches progressPoint() again (a repaint that reads data).
    s.running = true;
    try {
        ProgressPump pump = s.pump;
        pump();
    } catch (...) {
    }
    s.running = false;
    s.last = std::chrono::steady_clock::now();
}

} // namespace platform
