/*
 * Asks the system for the machine's host name and the effective user's name and decodes both from
 * the local 8-bit encoding. The functions share no state and answer with an empty string on
 * failure.
 */
#include "platform/win/system_info.h"

#include <QByteArray>

#include <climits>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

QString computerName() {
    char buffer[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buffer, sizeof(buffer) - 1) != 0)
        return {};
    return QString::fromLocal8Bit(buffer);
}

QString userName() {
    // The account database first: USER can be stale after su, and a service has none.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when it names no limit; 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return QString::fromLocal8Bit(found->pw_name);
    for (const char* variable : {"USER", "LOGNAME"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return QString::fromLocal8Bit(value);
    }
    return {};
}

} // namespace platform
