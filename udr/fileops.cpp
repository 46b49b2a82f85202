#include "fileops.h"

#include <cerrno>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <vector>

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

bool copyContents(int in, int out) {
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
        if (!writeAll(out, buffer.data(), size_t(n)))
            return false;
    }
}

// The resolved path of a text that must lie inside the root.
std::optional<fs::path> inside(const std::string& text, bool followLast, const fs::path& root) {
    auto path = resolvePath(text, followLast);
    if (!path || !isInside(*path, root))
        return std::nullopt;
    return path;
}

bool isRegularFile(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isDirectory(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool copyFile(const std::string& from, const std::string& to, const fs::path& root) {
    const auto source = inside(from, true, root);
    const auto target = inside(to, true, root);
    if (!source || !target || !isRegularFile(*source))
        return false;
    // The resolved source is no link; a link put there meanwhile is refused, never followed.
    Fd in(::open(source->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat sourceStat {};
    if (in.get() < 0 || ::fstat(in.get(), &sourceStat) != 0 || !S_ISREG(sourceStat.st_mode))
        return false;
    struct stat targetStat {};
    if (::lstat(target->c_str(), &targetStat) == 0) {
        if (!S_ISREG(targetStat.st_mode))
            return false;
        if (targetStat.st_dev == sourceStat.st_dev && targetStat.st_ino == sourceStat.st_ino)
            return false;
    }
    // A copy that fails half way must not have destroyed the target it was to replace: write a
    // new file beside it and rename it over the target only when complete.
    std::string name = (target->parent_path() / ".ovren-fileops-XXXXXX").string();
    std::vector<char> buffer(name.begin(), name.end());
    buffer.push_back('\0');
    Fd out(::mkostemp(buffer.data(), O_CLOEXEC));
    if (out.get() < 0)
        return false;
    const std::string temporary(buffer.data());
    bool ok = copyContents(in.get(), out.get()) && ::fchmod(out.get(), sourceStat.st_mode & 0777) == 0;
    ok = (::close(out.release()) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), target->c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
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
        return true;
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
    return result;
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
        const auto p = inside(path1, true, root);
        return p && isRegularFile(*p) ? 1 : 0;
    }
    if (mode == "FCOPY")
        return copyFile(path1, path2, root) ? 1 : 0;
    if (mode == "FDEL") {
        // A link is removed itself, never what it points to.
        const auto p = inside(path1, false, root);
        struct stat st {};
        if (!p || ::lstat(p->c_str(), &st) != 0 || S_ISDIR(st.st_mode))
            return 0;
        return ::unlink(p->c_str()) == 0 ? 1 : 0;
    }
    return 0;
}

int directoryTest(std::string_view mode, const std::string& path1, const fs::path& root) {
    if (mode == "DEXIST") {
        const auto p = inside(path1, true, root);
        return p && isDirectory(*p) ? 1 : 0;
    }
    if (mode == "MKDIR") {
        const auto p = inside(path1, true, root);
        if (!p)
            return 0;
        if (isDirectory(*p))
            return 1;
        std::error_code ec;
        fs::create_directories(*p, ec);
        return !ec && isDirectory(*p) ? 1 : 0;
    }
    if (mode == "RMDIR") {
        // The root itself stays; links inside the folder are removed, never followed.
        const auto p = inside(path1, false, root);
        if (!p || *p == root || !isDirectory(*p))
            return 0;
        std::error_code ec;
        fs::remove_all(*p, ec);
        return ec ? 0 : 1;
    }
    return 0;
}

std::string longToShortName(const std::string& longName, const fs::path& root) {
    const auto p = inside(longName, false, root);
    return p ? p->string() : std::string();
}

} // namespace ovren::fileops
