/*
 * Drives libcurl transfers and raw socket waits in short slices on the calling thread.
 * LiveMulti::perform adds one easy handle to its multi, lets libcurl work, looks for the result
 * and otherwise polls; waitSocketAlive does the like for a single socket. After a slice without a
 * result both go through liveWaitPoint, whose exception ends the wait.
 */
#include "platform/net/live_transfer.h"

#include <curl/curl.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/net/curl_cause.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"

namespace platform::net {

namespace {

CURLM* multiOf(void* m) { return static_cast<CURLM*>(m); }

} // namespace

void liveWaitPoint() {
    progressPoint();
    // Every end stops the wait, a close request too: a peer that never answers must not hold it.
    if (const int signal = stopSignal()) throw EndedBySignal(signal);
}

LiveMulti::LiveMulti() : multi_(curl_multi_init()) {}

LiveMulti::~LiveMulti() {
    detach();
    if (multi_) curl_multi_cleanup(multiOf(multi_));
}

void LiveMulti::detach() {
    if (added_) curl_multi_remove_handle(multiOf(multi_), static_cast<CURL*>(added_));
    added_ = nullptr;
}

int LiveMulti::perform(void* easy, bool keepAdded) {
    if (!multi_) throw NetError(curlCauseText(CURLE_OUT_OF_MEMORY).toStdString());
    // A handle kept by an earlier call leaves first, so the multi holds at most one at a time.
    detach();
    CURL* e = static_cast<CURL*>(easy);
    if (curl_multi_add_handle(multiOf(multi_), e) != CURLM_OK) throw NetError(curlCauseText(CURLE_FAILED_INIT).toStdString());
    added_ = e;
    // Taken out on every end but a kept success, an exception of the wait point included.
    struct Out {
        LiveMulti& m;
        bool keep = false;
        ~Out() {
            if (!keep) m.detach();
        }
    } out{*this};
    for (;;) {
        int running = 0;
        CURLMcode mc = curl_multi_perform(multiOf(multi_), &running);
        if (mc != CURLM_OK) return CURLE_FAILED_INIT;
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multiOf(multi_), &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == e) {
                const CURLcode rc = msg->data.result;
                out.keep = keepAdded && rc == CURLE_OK;
                return rc;
            }
        }
        // curl_multi_poll sleeps out the interval even when libcurl has no socket to watch yet, so
        // the loop does not spin.
        mc = curl_multi_poll(multiOf(multi_), nullptr, 0, PumpInterval, nullptr);
        if (mc != CURLM_OK) return CURLE_FAILED_INIT;
        liveWaitPoint();
    }
}

bool waitSocketAlive(int socket, bool forRead, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Measured afresh against a fixed end, so slices and interrupted polls do not lengthen the
        // wait. A time-out of zero or less returns false without polling.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        if (left <= 0) return false;
        pollfd pfd{};
        pfd.fd = socket;
        pfd.events = forRead ? POLLIN : POLLOUT;
        const int rc = ::poll(&pfd, 1, int(std::min<long long>(left, PumpInterval)));
        if (rc < 0 && errno != EINTR) throw NetError(curlCauseText(CURLE_RECV_ERROR).toStdString());
        // An error or hang-up on the socket counts as ready too; the caller's next send or receive
        // then meets it.
        if (rc > 0) return true;
        liveWaitPoint();
    }
}

} // namespace platform::net
