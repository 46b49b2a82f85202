#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The embedded engine loads UDR plugins from its root's plugins/udr folder, which one machine
// shares between checkouts: a test program would run whatever plugin a checkout installed last.
// Each test program therefore runs the engine from a private root of links to the system's
// engine, whose plugins/udr holds this build's plugin. A root the environment names is kept.
class PrivateEngineRoot {
public:
    PrivateEngineRoot() {
        const QString engine = QStringLiteral(OVREN_FIREBIRD_ROOT);
        const QString plugin = QStringLiteral(OVREN_FILEOPS_LIBRARY);
        if (qEnvironmentVariableIsSet("FIREBIRD") || engine.isEmpty() || !QFileInfo(plugin).isFile())
            return;
        dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/ovren-engine-XXXXXX"));
        if (!dir_->isValid())
            return;
        const QString root = dir_->path();
        // Readable for every user: tests run the tools as an unprivileged user too.
        QFile::setPermissions(root, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                        QFileDevice::ExeOther);
        const auto linkAll = [](const QString& from, const QString& to, const QString& except) {
            for (const QFileInfo& e : QDir(from).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
                if (e.fileName() != except)
                    QFile::link(e.absoluteFilePath(), to + QLatin1Char('/') + e.fileName());
        };
        linkAll(engine, root, QStringLiteral("plugins"));
        const QString plugins = root + QStringLiteral("/plugins");
        QDir().mkpath(plugins + QStringLiteral("/udr"));
        linkAll(engine + QStringLiteral("/plugins"), plugins, QStringLiteral("udr"));
        linkAll(engine + QStringLiteral("/plugins/udr"), plugins + QStringLiteral("/udr"), QFileInfo(plugin).fileName());
        QFile::link(plugin, plugins + QStringLiteral("/udr/") + QFileInfo(plugin).fileName());
        for (const QString& d : {plugins, plugins + QStringLiteral("/udr")})
            QFile::setPermissions(d, QFile::permissions(root));
        qputenv("FIREBIRD", QFile::encodeName(root));
    }

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

const PrivateEngineRoot g_engineRoot;

// The embedded engine's shared locks (in its lock folder) are not robust: a process killed while it
// holds one, in the middle of an attach, leaves it locked for good, and every other process using
// that folder waits at its next attach for ever. Tests kill children that run the engine, so each
// test program (and each test program a test starts) runs the engine with a lock folder of its
// own. None needs another's: the engine holds every database file it opens exclusively. (Made in
// static initialisation, so with nothing of the platform library, whose own statics may not be
// made yet.)
class PrivateEngineLocks {
public:
    PrivateEngineLocks() : dir_(QDir::tempPath() + QStringLiteral("/ovren-locks-XXXXXX")) {
        if (dir_.isValid()) qputenv("FIREBIRD_LOCK", QFile::encodeName(dir_.path()));
    }

private:
    QTemporaryDir dir_;
};

const PrivateEngineLocks g_engineLocks;

// No test touches the user's home: each test program (and what it starts) has a home of its own
// in the temporary folder, removed at its end, and its data, configuration, cache and state
// folders (and so the trash) lie in it. Being on the temporary folder's own file system, the
// trash of the tests' data is this one, never a trash at the top of another file system.
class PrivateHome {
public:
    PrivateHome() : dir_(QDir::tempPath() + QStringLiteral("/ovren-home-XXXXXX")) {
        if (!dir_.isValid())
            return;
        const QString home = dir_.path();
        qputenv("HOME", QFile::encodeName(home));
        const std::pair<const char*, const char*> folders[] = {{"XDG_DATA_HOME", "/.local/share"},
                                                                {"XDG_CONFIG_HOME", "/.config"},
                                                                {"XDG_CACHE_HOME", "/.cache"},
                                                                {"XDG_STATE_HOME", "/.local/state"}};
        for (const auto& [variable, folder] : folders) {
            QDir().mkpath(home + QLatin1String(folder));
            qputenv(variable, QFile::encodeName(home + QLatin1String(folder)));
        }
    }

private:
    QTemporaryDir dir_;
};

const PrivateHome g_home;

} // namespace

namespace testsupport {

SilentPort::SilentPort(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        (listening && ::listen(fd_, 4) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no loopback port");
    port_ = ntohs(address.sin_port);
}

SilentPort::~SilentPort() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {
bool g_serverUser = false;
}

ServerUserAccess::ServerUserAccess() {
    if (::geteuid() != 0)
        return;
    const group* g = ::getgrnam("firebird");
    if (!g || ::setegid(g->gr_gid) != 0)
        return;
    ::umask(0002);
    g_serverUser = true;
}

bool ServerUserAccess::active() { return g_serverUser; }

SmallDisk::SmallDisk(const QString& dir, int kib) : dir_(QFile::encodeName(dir)) {
    const QByteArray options = "size=" + QByteArray::number(kib) + "k,mode=0755";
    if (::mount("tmpfs", dir_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0)
        error_ = QString::fromLocal8Bit(std::strerror(errno));
    else
        mounted_ = true;
}

bool SmallDisk::makeReadOnly() {
    return mounted_ && ::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                               nullptr) == 0;
}

SmallDisk::~SmallDisk() {
    if (mounted_) ::umount2(dir_.constData(), MNT_DETACH);
}

bool mountPrivateTmpfs(const char* dir) {
    const auto say = [](const char* what) {
        const char* cause = ::strerrordesc_np(errno); // no locale: safe after a fork
        [[maybe_unused]] ssize_t n = ::write(2, what, ::strlen(what));
        n = ::write(2, cause, ::strlen(cause));
        n = ::write(2, "\n", 1);
        return false;
    };
    if (::unshare(CLONE_NEWNS) != 0) return say("a mount namespace of its own is refused: ");
    // Private first: a mount made here would otherwise reach the namespace it came from.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return say("the mounts cannot be made private: ");
    if (::mount("tmpfs", dir, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0) return say("the tmpfs mount is refused: ");
    return true;
}

ChildRun runTestOnPrivateTmpfs(const QString& test, const QString& dir, const char* variable) {
    ChildRun run;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), dir);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QByteArray at = QFile::encodeName(dir);
    p.setChildProcessModifier([at] {
        if (!mountPrivateTmpfs(at.constData())) ::_exit(125);
    });
    p.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=") + test});
    if (!p.waitForFinished(ChildDeadlineMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "the run on a tmpfs of its own did not end: " << test.toStdString();
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = p.readAll();
    return run;
}

std::vector<ChildEnd> runAtOnce(const QString& program, const std::vector<QStringList>& arguments) {
    std::vector<std::unique_ptr<QProcess>> children;
    std::vector<ChildEnd> ends(arguments.size());
    for (const QStringList& args : arguments) {
        auto& p = children.emplace_back(std::make_unique<QProcess>());
        p->start(program, args);
        if (!p->waitForStarted(ChildDeadlineMs)) ADD_FAILURE() << "cannot start " << program.toStdString();
    }
    for (auto& p : children) {
        while (!p->canReadLine() && p->state() == QProcess::Running) p->waitForReadyRead(ChildDeadlineMs);
        const QByteArray line = p->readLine().trimmed();
        if (line != "ready") ADD_FAILURE() << "not ready: " << line.toStdString() << p->readAllStandardError().toStdString();
    }
    for (auto& p : children) {
        p->write("go\n");
        p->waitForBytesWritten(ChildDeadlineMs);
    }
    for (std::size_t i = 0; i < children.size(); ++i) {
        QProcess& p = *children[i];
        if (!p.waitForFinished(ChildDeadlineMs)) {
            ADD_FAILURE() << program.toStdString() << " did not end";
            p.kill();
            p.waitForFinished(ChildDeadlineMs);
        }
        ends[i].exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        ends[i].errors = p.readAllStandardError();
    }
    return ends;
}

TempDir::TempDir() : dir_(QDir::tempPath() + "/ovren-test-XXXXXX") {
    if (!dir_.isValid())
        ADD_FAILURE() << "cannot create a temporary folder: " << dir_.errorString().toStdString();
    else if (ServerUserAccess::active())
        ::chmod(QFile::encodeName(dir_.path()).constData(), 02770);
}

QString TempDir::file(const QString& name) const { return dir_.filePath(name); }

static QString env(const char* name) { return QString::fromLocal8Bit(qgetenv(name)); }

QString databaseNameFor(const QString& localPath, bool server) {
    if (!server)
        return localPath;
    const QString host = env("FB_TEST_SERVER");
    if (host.isEmpty()) {
        // Never pass silently: a server test without a server is a broken run.
        ADD_FAILURE() << "FB_TEST_SERVER is not set: run the tests through scripts/test";
        return localPath;
    }
    return host + ":" + localPath;
}

QString userName() { return QStringLiteral("SYSDBA"); }

QString passwordFor(bool server) {
    if (!server)
        return QStringLiteral("masterkey");
    return env("FB_TEST_PASSWORD");
}

QString sourceDir() { return QStringLiteral(OVREN_SOURCE_DIR); }

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    soft_ = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = rlim_t(soft_);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, handler_);
}

QString gfix(const QStringList& args, const QString& database) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), userName());
    env.insert(QStringLiteral("ISC_PASSWORD"), password());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gfix"), args + QStringList{database});
    p.waitForFinished(ChildDeadlineMs);
    return QString::fromLocal8Bit(p.readAll()) + QString::number(p.exitCode());
}

StoppedServer::StoppedServer(std::chrono::seconds limit) {
    bool ok = false;
    const long long server = qEnvironmentVariable("FB_SERVER_PID").toLongLong(&ok);
    if (!ok || server <= 0) {
        ADD_FAILURE() << "FB_SERVER_PID is not set: run the tests through scripts/test";
        return;
    }
    int wake[2];
    if (::pipe2(wake, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe for the server's resumer";
        return;
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls safe after a fork: it waits for the scope's end (the pipe closed, also by this
        // process's death) or the limit, then lets the server go on.
        ::close(wake[1]);
        timespec now{}, end{};
        ::clock_gettime(CLOCK_MONOTONIC, &end);
        end.tv_sec += limit.count();
        for (;;) {
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long left = (end.tv_sec - now.tv_sec) * 1000 + (end.tv_nsec - now.tv_nsec) / 1000000;
            if (left <= 0)
                break;
            pollfd p{wake[0], POLLIN, 0};
            const int rc = ::poll(&p, 1, int(left));
            if (rc > 0 || (rc < 0 && errno != EINTR))
                break;
        }
        ::kill(pid_t(server), SIGCONT);
        ::_exit(0);
    }
    ::close(wake[0]);
    if (child < 0) {
        ::close(wake[1]);
        ADD_FAILURE() << "no resumer for the server";
        return;
    }
    resumer_ = child;
    wake_ = wake[1];
    pid_ = server;
    ::kill(pid_t(pid_), SIGSTOP);
    // Stopped once /proc says so ("pid (name) T ...").
    for (int i = 0; i < 200; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid_));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close >= 0 && line.mid(close + 2, 1) == "T")
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "the server did not stop";
}

StoppedServer::~StoppedServer() {
    if (pid_ > 0)
        ::kill(pid_t(pid_), SIGCONT);
    if (wake_ >= 0)
        ::close(wake_);
    if (resumer_ > 0)
        ::waitpid(pid_t(resumer_), nullptr, 0);
}

HangDeadline::HangDeadline(const char* what, std::chrono::milliseconds limit)
    : watcher_([this, what, limit] {
          std::unique_lock lock(mutex_);
          if (ended_.wait_for(lock, limit, [&] { return done_; }))
              return;
          ADD_FAILURE() << what << " did not return within " << limit.count() << " ms";
          std::fprintf(stderr, "%s hung: the test process ends\n", what);
          std::fflush(nullptr);
          std::_Exit(EXIT_FAILURE);
      }) {}

HangDeadline::~HangDeadline() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    ended_.notify_all();
    watcher_.join();
}

} // namespace testsupport
