#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <csignal>
#include <cstdlib>

#include <sys/resource.h>

namespace testsupport {

TempDir::TempDir() : dir_(QDir::tempPath() + "/ovren-test-XXXXXX") {
    if (!dir_.isValid())
        ADD_FAILURE() << "cannot create a temporary folder: " << dir_.errorString().toStdString();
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

} // namespace testsupport
