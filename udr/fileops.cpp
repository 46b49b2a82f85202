#include "fileops.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ovren::fileops {

namespace {

// The kernel gives up after 40 links as well.
constexpr int MaxLinks = 40;

std::deque<std::string> splitParts(const std::string& text) {
    std::deque<std::string> parts;
    std::string::size_type start = 0;
    while (start <= text.size()) {
        const auto end = text.find('/', start);
        const auto stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            parts.emplace_back(text.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return s;
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            if (fd_ >= 0)
                ::close(fd_);
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

// Hands everything `in` holds to `sink`, block by block; false on a read error or when the sink fails.
bool readChunks(int in, const ChunkSink& sink) {
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return true;
        if (!sink(buffer.data(), size_t(n)))
            return false;
    }
}

bool copyContents(int in, int out) {
    return readChunks(in, [out](const char* data, size_t size) { return writeAll(out, data, size); });
}

// The resolved path of a text that must lie inside the root.
std::optional<fs::path> inside(const std::string& text, bool followLast, const fs::path& root) {
    auto path = resolvePath(text, followLast);
    if (!path || !isInside(*path, root))
        return std::nullopt;
    return path;
}

// A path checked once may be changed before it is used: whoever can write inside the root could
// swap a folder for a link. So every operation acts through descriptors, from a descriptor of the
// root down, one component at a time, never following a link (the checked path has none left;
// one that appears meanwhile makes the operation fail).
struct Located {
    Fd parent{-1};    // the folder that holds the entry
    std::string name; // the entry's name in it; empty for the root itself
};

// Descriptor of the folder `parts` name beneath `dir` (O_PATH), or -1.
int openBeneath(int dir, const std::vector<std::string>& parts, size_t count) {
    int fd = ::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (size_t i = 0; fd >= 0 && i < count; ++i) {
        const int next = ::openat(fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        fd = next;
    }
    return fd;
}

std::vector<std::string> relativeParts(const fs::path& path, const fs::path& root) {
    const std::string p = path.string();
    const std::string r = root.string();
    std::deque<std::string> parts = splitParts(p.size() > r.size() ? p.substr(r.size()) : std::string());
    return {parts.begin(), parts.end()};
}

std::optional<Located> locate(const std::string& text, bool followLast, const fs::path& root) {
    const auto path = inside(text, followLast, root);
    if (!path)
        return std::nullopt;
    const auto parts = relativeParts(*path, root);
    Fd rootFd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (rootFd.get() < 0)
        return std::nullopt;
    Located found;
    if (parts.empty()) {
        found.parent = Fd(rootFd.release());
        return found;
    }
    found.parent = Fd(openBeneath(rootFd.get(), parts, parts.size() - 1));
    if (found.parent.get() < 0)
        return std::nullopt;
    found.name = parts.back();
    return found;
}

bool statEntry(const Located& at, struct stat& st) {
    if (at.name.empty())
        return ::fstat(at.parent.get(), &st) == 0;
    return ::fstatat(at.parent.get(), at.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string randomName() {
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string name = ".ovren-fileops-";
    for (int i = 0; i < 16; ++i)
        name += digits[random() % 16];
    return name;
}

// A new file of a name nobody uses in `folder`, for writing; -1 when none can be made.
Fd createTemporary(int folder, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomName();
        Fd out(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (out.get() >= 0 || errno != EEXIST)
            return out;
    }
    return Fd(-1);
}

bool isDirectory(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copyFile(const std::string& from, const std::string& to, const fs::path& root) {
    const auto source = locate(from, true, root);
    const auto target = locate(to, true, root);
    if (!source || !target || source->name.empty() || target->name.empty())
        return false;
    // A link put there meanwhile is refused, never followed.
    Fd in(::openat(source->parent.get(), source->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceStat {};
    if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return false;
    struct stat targetStat {};
    if (statEntry(*target, targetStat)) {
        if (!S_ISREG(targetStat.st_mode))
            return false;
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return false;
    }
    // A copy that fails half way must not have destroyed the target it was to replace: write a
    // new file beside it and rename it over the target only when complete and on the disk.
    Fd folder(::openat(target->parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return false;
    std::string temporary;
    Fd out = createTemporary(folder.get(), temporary);
    if (out.get() < 0)
        return false;
    bool ok = copyContents(in.get(), out.get()) && ::fchmod(out.get(), sourceStat.st_mode & 0777) == 0 &&
              ::fsync(out.get()) == 0;
    ok = (::close(out.release()) == 0) && ok;
    if (ok && ::renameat(folder.get(), temporary.c_str(), folder.get(), target->name.c_str()) == 0) {
        ::fsync(folder.get());
        return true;
    }
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return false;
}

// A regular file opened for reading, never through a link; -1 otherwise.
Fd openRegular(const std::string& path, const fs::path& root) {
    const auto source = locate(path, true, root);
    if (!source || source->name.empty())
        return Fd(-1);
    Fd in(::openat(source->parent.get(), source->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.get() < 0 || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Fd(-1);
    return in;
}

// Removes everything in the folder `dir` (a descriptor it takes over), never following a link.
bool removeContents(int dir) {
    DIR* stream = ::fdopendir(dir);
    if (!stream) {
        ::close(dir);
        return false;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(stream)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int fd = ::dirfd(stream);
    bool ok = true;
    for (const std::string& name : names) {
        struct stat st {};
        if (::fstatat(fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !removeContents(sub) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0)
                ok = false;
        } else if (::unlinkat(fd, name.c_str(), 0) != 0) {
            ok = false;
        }
    }
    ::closedir(stream);
    return ok;
}

// Creates the folders `parts` names beneath the root, each step through the one before.
bool makeFolders(const fs::path& root, const std::vector<std::string>& parts) {
    Fd fd(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    for (const std::string& part : parts) {
        if (fd.get() < 0)
            return false;
        int next = ::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (::mkdirat(fd.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
                return false;
            next = ::openat(fd.get(), part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        fd = Fd(next);
    }
    return fd.get() >= 0;
}

} // namespace

std::optional<fs::path> resolvePath(const std::string& text, bool followLast) {
    if (text.empty() || text.front() != '/' || text.find('\0') != std::string::npos)
        return std::nullopt;
    std::deque<std::string> parts = splitParts(text);
    for (const auto& part : parts)
        if (part == "..")
            return std::nullopt;

    fs::path result("/");
    bool missing = false;
    int links = 0;
    while (!parts.empty()) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        if (part == ".")
            continue;
        if (part == "..") { // only from a link's target
            if (missing)
                return std::nullopt;
            result = result.parent_path();
            continue;
        }
        fs::path next = result / part;
        if (missing) {
            result = std::move(next);
            continue;
        }
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0) {
            if (errno != ENOENT)
                return std::nullopt;
            // Nothing below a missing entry exists either, so no link can redirect the rest.
            missing = true;
            result = std::move(next);
            continue;
        }
        if (S_ISLNK(st.st_mode) && (!parts.empty() || followLast)) {
            // A link is followed even when its target is missing: writing through it would
            // create that target, wherever it points.
            if (++links > MaxLinks)
                return std::nullopt;
            std::error_code ec;
            const fs::path target = fs::read_symlink(next, ec);
            if (ec)
                return std::nullopt;
            if (target.is_absolute())
                result = "/";
            auto targetParts = splitParts(target.string());
            parts.insert(parts.begin(), targetParts.begin(), targetParts.end());
            continue;
        }
        if (!S_ISDIR(st.st_mode) && !parts.empty())
            return std::nullopt;
        result = std::move(next);
    }
    return result;
}

bool isInside(const fs::path& path, const fs::path& root) {
    const std::string p = path.string();
    const std::string r = root.string();
    if (r == "/")
        return false;
    return p == r || (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/');
}

std::optional<fs::path> configuredRoot(const fs::path& pluginFolder, std::string& error) {
    std::string root;
    std::string origin;
    if (const char* value = std::getenv(RootVariable); value && *value) {
        root = value;
        origin = RootVariable;
    } else {
        const fs::path config = pluginFolder / ConfigFileName;
        origin = config.string();
        std::ifstream in(config);
        if (!in) {
            error = std::string("no data root is configured: set ") + RootVariable +
                    " in the engine's environment or DataRoot in " + origin;
            return std::nullopt;
        }
        std::string line;
        while (std::getline(in, line)) {
            line = trim(line);
            if (line.empty() || line.front() == '#' || line.front() == ';')
                continue;
            const auto eq = line.find('=');
            if (eq != std::string::npos && lower(trim(line.substr(0, eq))) == "dataroot")
                root = trim(line.substr(eq + 1));
        }
        if (root.empty()) {
            error = origin + " sets no DataRoot";
            return std::nullopt;
        }
    }
    if (root.front() != '/') {
        error = "the data root \"" + root + "\" (" + origin + ") is not an absolute path";
        return std::nullopt;
    }
    char* real = ::realpath(root.c_str(), nullptr);
    if (!real) {
        error = "the data root \"" + root + "\" (" + origin + ") does not exist";
        return std::nullopt;
    }
    fs::path result(real);
    std::free(real);
    if (!isDirectory(result)) {
        error = "the data root \"" + root + "\" (" + origin + ") is not a folder";
        return std::nullopt;
    }
    if (isSystemFolder(result)) {
        error = "the data root \"" + root + "\" (" + origin + ") is the root or a system folder: the procedures " +
                "could reach the whole system through it";
        return std::nullopt;
    }
    return result;
}

bool isSystemFolder(const fs::path& canonical) {
    static const char* const folders[] = {"/",     "/bin",   "/boot", "/dev", "/etc", "/home", "/lib",
                                          "/lib32", "/lib64", "/libx32", "/media", "/mnt", "/opt", "/proc",
                                          "/root", "/run",   "/sbin", "/srv", "/sys", "/tmp", "/usr",
                                          "/var",  "/var/tmp", "/var/lib", "/usr/local", "/usr/lib"};
    for (const char* folder : folders)
        if (canonical == folder)
            return true;
    return false;
}

bool isFileMode(std::string_view mode) {
    return mode == "FEXIST" || mode == "FCOPY" || mode == "FDEL";
}

bool isDirectoryMode(std::string_view mode) {
    return mode == "DEXIST" || mode == "MKDIR" || mode == "RMDIR";
}

int fileOperation(std::string_view mode, const std::string& path1, const std::string& path2,
                  const fs::path& root) {
    if (mode == "FEXIST") {
        const auto at = locate(path1, true, root);
        struct stat st {};
        return at && statEntry(*at, st) && S_ISREG(st.st_mode) ? 1 : 0;
    }
    if (mode == "FCOPY")
        return copyFile(path1, path2, root) ? 1 : 0;
    if (mode == "FDEL") {
        // A link is removed itself, never what it points to.
        const auto at = locate(path1, false, root);
        struct stat st {};
        if (!at || at->name.empty() || !statEntry(*at, st) || S_ISDIR(st.st_mode))
            return 0;
        return ::unlinkat(at->parent.get(), at->name.c_str(), 0) == 0 ? 1 : 0;
    }
    return 0;
}

int directoryTest(std::string_view mode, const std::string& path1, const fs::path& root) {
    if (mode == "DEXIST") {
        const auto at = locate(path1, true, root);
        struct stat st {};
        return at && statEntry(*at, st) && S_ISDIR(st.st_mode) ? 1 : 0;
    }
    if (mode == "MKDIR") {
        const auto p = inside(path1, true, root);
        return p && makeFolders(root, relativeParts(*p, root)) ? 1 : 0;
    }
    if (mode == "RMDIR") {
        // The root itself stays; links inside the folder are removed, never followed.
        const auto at = locate(path1, false, root);
        if (!at || at->name.empty())
            return 0;
        const int dir = ::openat(at->parent.get(), at->name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0)
            return 0;
        if (!removeContents(dir))
            return 0;
        return ::unlinkat(at->parent.get(), at->name.c_str(), AT_REMOVEDIR) == 0 ? 1 : 0;
    }
    return 0;
}

std::string longToShortName(const std::string& longName, const fs::path& root) {
    const auto p = inside(longName, false, root);
    return p ? p->string() : std::string();
}

bool readFile(const std::string& path, const fs::path& root, const ChunkSink& sink) {
    const Fd in = openRegular(path, root);
    return in.get() >= 0 && readChunks(in.get(), sink);
}

long long writeFile(const std::string& path, const fs::path& root, const ChunkSource& source) {
    const auto target = locate(path, true, root);
    if (!target || target->name.empty())
        return -1;
    struct stat targetStat {};
    if (statEntry(*target, targetStat) && !S_ISREG(targetStat.st_mode))
        return -1;
    // As with a copy: a new file beside the target, renamed over it only when complete.
    Fd folder(::openat(target->parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return -1;
    std::string temporary;
    Fd out = createTemporary(folder.get(), temporary);
    if (out.get() < 0)
        return -1;
    long long written = 0;
    bool ok = true;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const long n = source(buffer.data(), buffer.size());
        if (n < 0 || !writeAll(out.get(), buffer.data(), size_t(n))) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        written += n;
    }
    // The file is for another program to read (a server restores what an engine of this
    // computer wrote): it keeps the mode of the file it replaces, or gets what the folder grants
    // its group, never more than read and write and nothing for others.
    struct stat folderStat {};
    const mode_t mode = S_ISREG(targetStat.st_mode) ? targetStat.st_mode & 0777
                        : ::fstat(folder.get(), &folderStat) == 0 ? 0600 | (folderStat.st_mode & 0060)
                                                                   : 0600;
    ok = ok && ::fchmod(out.get(), mode) == 0;
    ok = ok && ::fsync(out.get()) == 0;
    ok = (::close(out.release()) == 0) && ok;
    if (ok && ::renameat(folder.get(), temporary.c_str(), folder.get(), target->name.c_str()) == 0) {
        ::fsync(folder.get());
        return written;
    }
    ::unlinkat(folder.get(), temporary.c_str(), 0);
    return -1;
}

} // namespace ovren::fileops
