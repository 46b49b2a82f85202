#include "RefusedRename.h"

#include <atomic>
#include <cerrno>
#include <mutex>

#include <dlfcn.h>
#include <stdio.h>

namespace refusedrename {
namespace {
std::atomic<bool> armed{false};
std::mutex lock;
QByteArray target;

bool refuses(const char* to) {
    if (!armed.load()) return false;
    const std::lock_guard held(lock);
    return target == to;
}

template <class F>
F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}
} // namespace

void arm(const QByteArray& name) {
    const std::lock_guard held(lock);
    target = name;
    armed = true;
}

void disarm() { armed = false; }
} // namespace refusedrename

extern "C" int rename(const char* from, const char* to) noexcept {
    if (refusedrename::refuses(to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (refusedrename::refuses(to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    if (refusedrename::refuses(to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}
