/*
 * Counts down a shared number of thread starts to refuse.
 */
#include "platform/threads/thread_start.h"

#include <atomic>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {
std::atomic<int> failing{0};
} // namespace

void checkThreadStart() {
    int left = failing.load(std::memory_order_relaxed);
    // A failed exchange reloads left, so of two threads racing for a count of 1 only one throws.
    while (left > 0)
        if (failing.compare_exchange_weak(left, left - 1, std::memory_order_relaxed))
            throw std::system_error(EAGAIN, std::generic_category(), "thread start refused");
}

void failThreadStarts(int ACount) { failing.store(ACount > 0 ? ACount : 0, std::memory_order_relaxed); }

} // namespace platform
