#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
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
