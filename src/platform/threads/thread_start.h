#pragma once
// Starting a helper thread. The system may refuse one (std::system_error, EAGAIN); each caller
// then does the work on its own thread instead. Tests make the next starts fail to walk that road.
#include <thread>
#include <utility>

namespace platform {

// Raises std::system_error (EAGAIN) while starts are made to fail (failThreadStarts).
void checkThreadStart();

// A thread running AWork, or std::system_error when it cannot start.
template <class F>
std::thread startThread(F&& AWork) {
    checkThreadStart();
    return std::thread(std::forward<F>(AWork));
}

// For tests: the next ACount starts through startThread fail as the system fails them; 0 ends it.
void failThreadStarts(int ACount);

} // namespace platform
