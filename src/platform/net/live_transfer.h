#pragma once
// Network waits on the user-interface thread that keep the program alive: a transfer runs through
// libcurl's multi interface in slices of at most PumpInterval, and between two slices the thread's
// progress point runs (a window showing the wait paints and animates, the event loop hears of an
// ending signal). Once the program ends (a signal, a close request), the wait stops with EndedBySignal,
// thrown here after libcurl has returned, never from inside one of its callbacks.
#include "platform/net/tls_lines.h" // NetError

namespace platform::net {

// The multi handle a client keeps for its connections (connections of a client stay in it between
// its transfers, and a connect-only connection lives only while its handle stays added).
class LiveMulti {
public:
    LiveMulti();
    ~LiveMulti();
    LiveMulti(const LiveMulti&) = delete;
    LiveMulti& operator=(const LiveMulti&) = delete;

    // Runs the transfer set up on `easy` (a CURL*) to its end and answers its CURLcode. With
    // `keepAdded` a successful transfer leaves the handle in the multi (a connect-only connection
    // is then usable with curl_easy_send and curl_easy_recv until detach()); every other end
    // takes it out. EndedBySignal when the program is ending, the handle taken out.
    int perform(void* easy, bool keepAdded = false);
    // Takes a kept handle out (which closes its connect-only connection).
    void detach();

private:
    void* multi_ = nullptr; // CURLM*
    void* added_ = nullptr; // CURL* still added
};

// What every slice of a wait runs: the progress point, then EndedBySignal when the program is
// ending (platform::stopSignal).
void liveWaitPoint();

// Waits up to `timeoutMs` for the socket to become readable (or writable), in slices that run
// liveWaitPoint(); false on time-out.
bool waitSocketAlive(int socket, bool forRead, int timeoutMs);

} // namespace platform::net
