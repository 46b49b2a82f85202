#pragma once
// What both fuzz targets need: a scratch file of their own and an invariant check that stops the
// run (libFuzzer then keeps the input that broke it).
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace fuzzsupport {

// `name` in a new private folder, on a memory file system where there is one: every save is
// fsynced.
inline QString scratchFile(const char* name) {
    QByteArray folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/ovren-fuzz-XXXXXX" : "/tmp/ovren-fuzz-XXXXXX";
    if (!::mkdtemp(folder.data()))
        std::abort();
    return QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name);
}

inline void check(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzzsupport
