#pragma once
// The cause of a failed network step as the operator reads it, in Japanese, from libcurl's code
// ("接続が拒否されました" for a refused connection): libcurl's own texts are English.
#include <QString>

#include <string>

namespace platform::net {

// `code` is a CURLcode; a code without a text of its own is named by its number.
QString curlCauseText(int code);

// "<step>: <cause>" for a NetError: the step in Japanese ("接続", "送信", "受信") and the cause.
std::string netFailure(const char* step, int code);

} // namespace platform::net
