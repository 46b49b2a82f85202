#include "platform/files/root_walk.h"

#include <QList>

#include <cerrno>
#include <climits>
#include <deque>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// As the kernel bounds a name's links.
constexpr int kMaxLinks = 40;

bool trustedUser(uid_t user, const TrustedAccount& account) {
    return user == 0 || user == ::geteuid() || (account.user != uid_t(-1) && user == account.user);
}

// Whether nobody but root, this user and `account` can remove, rename or replace the entry
// `entry` in `folder`: the folder is one of theirs that nobody else may write, or it is sticky
// and the entry is one of theirs. The one rule for folders on a way and for links.
bool unchangeableEntry(const struct stat& folder, const struct stat& entry, const TrustedAccount& account) {
    if (!trustedUser(folder.st_uid, account)) return false;
    const bool groupWrites =
        (folder.st_mode & S_IWGRP) && !(account.group != gid_t(-1) && folder.st_gid == account.group);
    const bool othersWrite = groupWrites || (folder.st_mode & S_IWOTH);
    return !othersWrite || ((folder.st_mode & S_ISVTX) && trustedUser(entry.st_uid, account));
}

void pushFront(std::deque<QByteArray>* todo, const QByteArray& path) {
    const QList<QByteArray> parts = path.split('/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it)
        if (!it->isEmpty()) todo->push_front(*it);
}

} // namespace

int walkFromRoot(const QByteArray& path, WayCheck check, const TrustedAccount& account) {
    if (path.isEmpty()) {
        errno = ENOENT;
        return -1;
    }
    int at = ::open(path.startsWith('/') ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC); // check-sources: the door (where every walk starts)
    if (at < 0) return -1;
    const auto fail = [&at](int error) {
        ::close(at);
        errno = error;
        return -1;
    };
    std::deque<QByteArray> todo;
    pushFront(&todo, path);
    int links = 0;
    while (!todo.empty()) {
        const QByteArray part = todo.front();
        todo.pop_front();
        if (part == ".") continue;
        struct stat folder {};
        if (::fstat(at, &folder) != 0) return fail(errno);
        if (part == "..") {
            // The folder above as the kernel links it now; checked like any entry, since whoever
            // may write it could move the folder the walk stands in elsewhere.
            const int up = ::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (up < 0) return fail(errno);
            struct stat above {};
            if (check == WayCheck::Everything && (::fstat(up, &above) != 0 || !unchangeableEntry(above, folder, account))) {
                ::close(up);
                return fail(EPERM);
            }
            ::close(at);
            at = up;
            continue;
        }
        const int next = ::openat(at, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) return fail(errno);
        struct stat entry {};
        if (::fstat(next, &entry) != 0) {
            const int e = errno;
            ::close(next);
            return fail(e);
        }
        const bool unchangeable = unchangeableEntry(folder, entry, account);
        if (S_ISLNK(entry.st_mode)) {
            // The target of the very link opened, resolved from the folder that holds it.
            char target[PATH_MAX];
            const ssize_t n = unchangeable && trustedUser(entry.st_uid, account) && ++links <= kMaxLinks
                                  ? ::readlinkat(next, "", target, sizeof target)
                                  : -1;
            ::close(next);
            if (n <= 0 || n >= ssize_t(sizeof target)) return fail(ELOOP);
            const QByteArray to(target, int(n));
            pushFront(&todo, to);
            if (to.startsWith('/')) {
                const int top = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); // check-sources: the door (a link's absolute target starts again at "/")
                if (top < 0) return fail(errno);
                ::close(at);
                at = top;
            }
            continue;
        }
        if (check == WayCheck::Everything && !unchangeable) {
            ::close(next);
            return fail(EPERM);
        }
        ::close(at);
        at = next;
    }
    return at;
}

} // namespace platform
