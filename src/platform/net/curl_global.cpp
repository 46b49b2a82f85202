/*
 * Lets the first caller initialise libcurl while concurrent callers wait for it to finish.
 */
#include "platform/net/curl_global.h"

#include <curl/curl.h>

#include <mutex>

namespace platform::net {

void ensureCurlGlobal() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace platform::net
