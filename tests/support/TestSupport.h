#pragma once
// Helpers shared by the test targets: a private temporary folder per test and the database target
// (embedded engine, or the private server that scripts/test starts).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

// A test's own wait for a child process or a hang: never shorter than the run's limit for a whole
// test, so that only a fault, not a slow or busy machine, ends it.
inline constexpr int ChildDeadlineMs = 600000;

// A small file system of its own (tmpfs of `kib` KiB) mounted on the folder `dir` while the object
// lives, so that a file written onto it really runs out of room. Mounting needs root (or the
// capability): see mounted() and error().
class SmallDisk {
public:
    SmallDisk(const QString& dir, int kib);
    // Mounts it again read-only with what it holds: a folder no writer gets into, root included
    // (EROFS).
    bool makeReadOnly();
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const QString& error() const { return error_; }

private:
    QByteArray dir_;
    bool mounted_ = false;
    QString error_;
};

// For a child process, called right after it forks (QProcess::setChildProcessModifier): gives it a
// mount namespace of its own, whose mounts nobody else sees, and mounts a tmpfs on the folder
// `dir` there: a second file system that goes with the child whichever way it ends. False, with
// the reason on the error output, when the mount is refused (it needs root). Async-signal-safe.
bool mountPrivateTmpfs(const char* dir);

// How a child process ended: its exit code (-1 when it did not end normally) and what it printed.
struct ChildRun {
    int exitCode = -1;
    QByteArray output;
};
// Runs the test `test` ("Suite.Name") of this program once more in a child with a tmpfs of its own
// on `dir` (mountPrivateTmpfs), telling it the folder in the environment variable `variable`.
// A refused mount ends the child with the status 125.
ChildRun runTestOnPrivateTmpfs(const QString& test, const QString& dir, const char* variable);

// A loopback port of our own that no peer answers on: with `listening` the system takes each
// connection and nobody ever says a word; without, every connection is refused.
class SilentPort {
public:
    explicit SilentPort(bool listening);
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

// A temporary folder that is removed with its contents when the object goes. In a server test run
// by root it is the server user's to write as well (see ServerUserAccess).
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const;

private:
    QTemporaryDir dir_;
};

// True when this test binary runs its database tests against the private server (decided by the
// test target's compile definition, hence inline).
inline bool onServer() {
#ifdef OVREN_TEST_ON_SERVER
    return true;
#else
    return false;
#endif
}

// Run by root, the test server runs as the user `firebird` (scripts/fbserver), as a Debian install
// runs it: a server test then makes what it makes in the group `firebird`, writable by the group,
// so that the server reaches every folder and file a test gives it. One object per server test
// program (below); nothing changes for other programs or users.
struct ServerUserAccess {
    ServerUserAccess();
    static bool active();
};
#ifdef OVREN_TEST_ON_SERVER
inline const ServerUserAccess serverUserAccess;
#endif

QString databaseNameFor(const QString& localPath, bool server);
QString passwordFor(bool server);

// The connection string for a database file at a local path: the path itself for the embedded
// engine, "host/port:path" for the server. Fails the test loudly when the server is asked for
// and scripts/test did not start one.
inline QString databaseName(const QString& localPath) { return databaseNameFor(localPath, onServer()); }
QString userName();
inline QString password() { return passwordFor(onServer()); }

// The project's source folder (for schema scripts and fixtures).
QString sourceDir();

// For its scope, no file of this process may grow beyond `bytes` and SIGXFSZ is ignored: a write
// past the limit fails with EFBIG, as one on a full disk fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long soft_;
    void (*handler_)(int);
};

// For its scope the test server's process is stopped (SIGSTOP): a server that has accepted its
// connections and answers nothing. It goes on (SIGCONT) when the scope ends, and, should the test
// process die meanwhile, `limit` later through a small process of its own.
class StoppedServer {
public:
    explicit StoppedServer(std::chrono::seconds limit);
    ~StoppedServer();
    StoppedServer(const StoppedServer&) = delete;
    StoppedServer& operator=(const StoppedServer&) = delete;

private:
    long long pid_ = 0;     // the server's
    long long resumer_ = 0; // the process that lets it go on should this one die
    int wake_ = -1;         // closed to tell the resumer that the scope has ended
};
// How a child process of runAtOnce ended: its exit code (-1 when it did not end normally) and what
// it wrote on its standard error.
struct ChildEnd {
    int exitCode = -1;
    QByteArray errors;
};
// Starts `program` once per argument list, waits until every one has printed "ready", then lets
// them all go at once (a line on each one's standard input) and waits for their ends, each within
// ChildDeadlineMs: for tests of several first users at the same moment.
std::vector<ChildEnd> runAtOnce(const QString& program, const std::vector<QStringList>& arguments);

// Runs the server's gfix with the test's credentials on `database` (a connection string) and
// answers what it printed followed by its exit code: "0" when it succeeded silently.
QString gfix(const QStringList& args, const QString& database);

// A hang is a failure, not a wait: when the scope has not ended by the deadline, the test fails
// and its process ends (a hung call cannot be unwound).
class HangDeadline {
public:
    HangDeadline(const char* what, std::chrono::milliseconds limit);
    ~HangDeadline();
    HangDeadline(const HangDeadline&) = delete;
    HangDeadline& operator=(const HangDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watcher_;
};

} // namespace testsupport
