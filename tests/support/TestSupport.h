#pragma once
// Helpers shared by the test targets: a private temporary folder per test and the database target
// (embedded engine, or the private server that scripts/test starts).
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace testsupport {

// A test's own wait for a child process or a hang: never shorter than the run's limit for a whole
// test, so that only a fault, not a slow or busy machine, ends it.
inline constexpr int ChildDeadlineMs = 600000;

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
