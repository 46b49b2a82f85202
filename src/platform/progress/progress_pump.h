#pragma once
// Long work on the user-interface thread gives a progress window the chance to paint: the work
// calls progressPoint() often (the database layer does so for every fetched row and every block
// of service output); while a window is showing, its pump runs at most every PumpInterval.
// Without a pump, or on another thread, a call costs a clock read.
#include <functional>

namespace platform {

using ProgressPump = std::function<void()>;

// Installs a pump for the calling thread and returns the one it replaces, for the caller to put
// back when its window goes (windows may nest). An empty pump removes it.
ProgressPump setProgressPump(ProgressPump APump);

// Runs the pump when one is installed for this thread and the last run is older than the
// interval. An exception of the pump is dropped, so work is never stopped by it; the only
// exception is EndedBySignal, in a headless program that a signal asked to end or in a step of a
// program with windows that stops when a signal ends it (platform/signals/ending_signals.h).
void progressPoint();

// Milliseconds between two runs of the pump.
constexpr int PumpInterval = 100;

} // namespace platform
