#include "platform/progress/progress_pump.h"

#include "platform/signals/ending_signals.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {

struct PumpState {
    ProgressPump pump;
    // Read by every thread that calls progressPoint, written by the one that installs a pump.
    std::atomic<std::thread::id> owner;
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
    s.owner.store(std::this_thread::get_id(), std::memory_order_release);
    s.last = std::chrono::steady_clock::now();
    installed.store(bool(s.pump), std::memory_order_release);
    return previous;
}

void progressPoint() {
    throwIfEnding();
    if (!installed.load(std::memory_order_acquire)) return;
    PumpState& s = state();
    // Other threads (a database fetch of their own) read only the owner, atomically, and go;
    // the rest of the state is the owning thread's alone.
    if (s.owner.load(std::memory_order_acquire) != std::this_thread::get_id() || s.running) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - s.last < std::chrono::milliseconds(PumpInterval)) return;
    s.last = now;
    // The pump may run work that reaches progressPoint() again (a repaint that reads data).
    s.running = true;
    try {
        // The events the pump handles are not the step's work: none of them stops it.
        const EndingStepPaused paused;
        ProgressPump pump = s.pump;
        pump();
    } catch (...) {
    }
    s.running = false;
    s.last = std::chrono::steady_clock::now();
}

} // namespace platform
