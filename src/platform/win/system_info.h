#pragma once
// Names read from the system for logs, logon records and requests: the computer and the user.
#include <QString>

namespace platform {

// This machine's host name; empty when the system does not tell (callers substitute their own
// placeholder).
QString computerName();

// The name of the signed-in user; empty when it cannot be found.
QString userName();

} // namespace platform
