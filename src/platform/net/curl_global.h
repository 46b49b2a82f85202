#pragma once
// libcurl's process-wide start-up, done once before the first handle is made.

namespace platform::net {

void ensureCurlGlobal();

} // namespace platform::net
