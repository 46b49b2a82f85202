// The hooks below stand in for the C library's own entries: no inline wrapper of the headers may stand
// in their way.
#undef _FORTIFY_SOURCE

#include "RefusedRename.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace refusedrename {
namespace {
// Replaces the C library's rename, link and open entries with hooks that can make one chosen step
// fail with EIO. A hook asks refuses or failsStep first and goes on to the real entry, found
// through next, when neither objects. The two atomic flags are tested without the lock, so an idle
// hook costs almost nothing; the names and counters beside them are read and written under the
// lock alone.
std::atomic<bool> armed{false};
std::mutex lock;
QByteArray target;

std::atomic<bool> counting{false};
std::string folder;
int nth = 0;
int seen = 0;
bool failed = false;

// Compares byte for byte and resolves nothing: with "/d/a" armed, a renameat that passes "a" for
// the same file is not refused.
bool refuses(const char* to) {
    if (!armed.load()) return false;
    const std::lock_guard held(lock);
    return target == to;
}

template <class F>
F next(const char* name) {
    // RTLD_NEXT searches the objects after this one, so it finds the C library's entry; calling
    // the function by its name would come back into the hook.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

std::string linkOf(const std::string& path) {
    char buffer[4096];
    const ssize_t n = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    // readlink writes no terminating zero, so the length comes from n; a failure gives an empty
    // string.
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// The name a call gives, as a whole path: a descriptor's folder as the kernel names it now.
std::string wholeName(int dir, const char* name) {
    if (!name) return std::string();
    const std::string n(name);
    for (const std::string& proc : {std::string("/proc/self/fd/"), "/proc/" + std::to_string(::getpid()) + "/fd/"}) {
        if (n.compare(0, proc.size(), proc) != 0) continue;
        // With descriptor 7 open on /d/x, "/proc/self/fd/7/a" has its slash at 15 after a prefix
        // of 14: fd is "7", the link gives "/d/x" and the result is "/d/x/a".
        const size_t slash = n.find('/', proc.size());
        const std::string fd = n.substr(proc.size(), slash == std::string::npos ? std::string::npos : slash - proc.size());
        return linkOf(proc + fd) + (slash == std::string::npos ? std::string() : n.substr(slash));
    }
    if (!n.empty() && n[0] == '/') return n;
    if (dir == AT_FDCWD) {
        char cwd[4096];
        return ::getcwd(cwd, sizeof cwd) ? std::string(cwd) + '/' + n : n;
    }
    return linkOf("/proc/self/fd/" + std::to_string(dir)) + '/' + n;
}

// Whether this step is the one to fail; every step below the folder is counted.
bool failsStep(int dir, const char* name) {
    if (!counting.load()) return false;
    // Looking up the path may change errno, and a call that is let through must not show that to
    // its caller.
    const int saved = errno;
    const std::string path = wholeName(dir, name);
    const std::lock_guard held(lock);
    errno = saved;
    // The flag is read again because counting may have stopped while the path was looked up. The
    // added slash keeps "/d/x2/a" from counting as below "/d/x".
    if (!counting.load() || path.compare(0, folder.size() + 1, folder + '/') != 0) return false;
    // With nth 2 the first step makes seen 1 and passes, the second fails, and the third passes
    // again. With nth 0 nothing matches, since seen is at least 1 here.
    if (++seen != nth) return false;
    failed = true;
    errno = EIO;
    return true;
}

bool writes(int flags) {
    // O_TMPFILE shares a bit with O_DIRECTORY, so the whole mask is compared; a plain open of a
    // directory for reading would count otherwise.
    return (flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}
// The caller passes a mode only with these flags, and va_arg may not read an argument that was not
// given.
bool takesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

int openCounted(int dir, const char* path, int flags, mode_t mode) {
    if (writes(flags) && failsStep(dir, path)) return -1;
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    return real(dir, path, flags, mode);
}
} // namespace

void arm(const QByteArray& name) {
    const std::lock_guard held(lock);
    target = name;
    // Set after the name, so a hook that sees the flag finds the new target once it has the lock.
    armed = true;
}

void disarm() { armed = false; }

void failNth(const QByteArray& under, int n) {
    const std::lock_guard held(lock);
    folder = under.toStdString();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    nth = n;
    seen = 0;
    failed = false;
    // Switched on last, when folder and counters belong to the new run.
    counting = true;
}

// Leaves seen and failed as they are, so the result can still be read afterwards.
void stopCounting() { counting = false; }

int counted() {
    const std::lock_guard held(lock);
    return seen;
}

bool failedOne() {
    const std::lock_guard held(lock);
    return failed;
}
} // namespace refusedrename

using refusedrename::failsStep;

extern "C" int rename(const char* from, const char* to) noexcept {
    // A refused name ends the test here, so it is not counted as a step.
    if (refusedrename::refuses(to) || failsStep(AT_FDCWD, to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}
extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept {
    if (refusedrename::refuses(to) || failsStep(toDir, to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(int, const char*, int, const char*)>("renameat");
    return real(fromDir, from, toDir, to);
}
extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) noexcept {
    if (refusedrename::refuses(to) || failsStep(toDir, to)) {
        errno = EIO;
        return -1;
    }
    static const auto real = refusedrename::next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return real(fromDir, from, toDir, to, flags);
}
extern "C" int link(const char* from, const char* to) noexcept {
    // failsStep has already set errno to EIO.
    if (failsStep(AT_FDCWD, to)) return -1;
    static const auto real = refusedrename::next<int (*)(const char*, const char*)>("link");
    return real(from, to);
}
extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept {
    if (failsStep(toDir, to)) return -1;
    static const auto real = refusedrename::next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return real(fromDir, from, toDir, to, flags);
}

// Opens that make or write a file, however they are called (the fortified entries the C library's
// headers call included): each goes on as the openat of the C library.
#define REFUSED_OPEN(NAME, DIR, ...)                                                                 \
    extern "C" int NAME(__VA_ARGS__, int flags, ...) {                                               \
        va_list args;                                                                                \
        va_start(args, flags);                                                                       \
        const mode_t mode = refusedrename::takesMode(flags) ? mode_t(va_arg(args, int)) : 0;         \
        va_end(args);                                                                                \
        return refusedrename::openCounted(DIR, path, flags, mode);                                   \
    }
// The macro body uses path, and dir where it is given, so the parameters listed here must keep
// those names.
REFUSED_OPEN(open, AT_FDCWD, const char* path)
REFUSED_OPEN(open64, AT_FDCWD, const char* path)
REFUSED_OPEN(openat, dir, int dir, const char* path)
REFUSED_OPEN(openat64, dir, int dir, const char* path)
#undef REFUSED_OPEN

extern "C" int __open_2(const char* path, int flags) { return refusedrename::openCounted(AT_FDCWD, path, flags, 0); }
// These entries receive no mode, so 0 goes on in its place.
extern "C" int __open64_2(const char* path, int flags) { return refusedrename::openCounted(AT_FDCWD, path, flags, 0); }
extern "C" int __openat_2(int dir, const char* path, int flags) { return refusedrename::openCounted(dir, path, flags, 0); }
extern "C" int __openat64_2(int dir, const char* path, int flags) { return refusedrename::openCounted(dir, path, flags, 0); }
