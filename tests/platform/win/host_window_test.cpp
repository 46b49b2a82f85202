#include "platform/win/host_window.h"

#include "platform/win/shell_folders.h"

#include "TestSupport.h"
#include "scoped_environment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using platform::HostWindowLink;
using platform::HostWindowMessage;
using platform::HostWindowServer;
using Kind = platform::HostWindowMessage::Kind;

namespace {

class HostWindowTest : public ::testing::Test {
protected:
    testsupport::TempDir root;
    ScopedEnvironment moved{"OVREN_SETTINGS_ROOT", root.path()};
    const platform::WindowHandle handle = 0x2A0F12;
};

} // namespace

TEST_F(HostWindowTest, HostReceivesTheEndOfARunInOrder) {
    HostWindowServer host(handle);
    ASSERT_TRUE(host.isListening()) << host.errorString().toStdString();

    // What the program does with its host: disable at start; activate, enable and post the
    // function number and the end state at the end.
    const HostWindowLink link(handle);
    EXPECT_TRUE(link.disable());
    EXPECT_TRUE(link.activate());
    EXPECT_TRUE(link.enable());
    EXPECT_TRUE(link.postMessage(0xC123, 2, 1));
    EXPECT_TRUE(link.postMessage(0x8001, -7, Q_INT64_C(9000000000)));

    for (Kind expected : {Kind::Disable, Kind::Activate, Kind::Enable}) {
        const auto received = host.receive(2000);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->kind, expected);
    }
    auto posted = host.receive(2000);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->kind, Kind::Post);
    EXPECT_EQ(posted->message, 0xC123u);
    EXPECT_EQ(posted->wParam, 2);
    EXPECT_EQ(posted->lParam, 1);
    posted = host.receive(2000);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->message, 0x8001u);
    EXPECT_EQ(posted->wParam, -7);
    EXPECT_EQ(posted->lParam, Q_INT64_C(9000000000));

    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(host.receive(100)); // nothing more: a timeout, not a hang
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(HostWindowTest, NoListenerFailsAtOnce) {
    QElapsedTimer clock;
    clock.start();
    const HostWindowLink nobody(handle);
    EXPECT_FALSE(nobody.disable());
    EXPECT_FALSE(nobody.postMessage(0xC123, 2, 2));
    EXPECT_FALSE(HostWindowLink(0).postMessage(0xC123, 2, 2)); // stand-alone: no host
    EXPECT_FALSE(HostWindowLink(-5).enable());

    // A socket file left by a host that died refuses, and a new host can take its place.
    const QString path = HostWindowLink::socketPath(handle);
    ASSERT_FALSE(path.isEmpty());
    {
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, QFile::encodeName(path).constData());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd); // the file stays
    }
    ASSERT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(nobody.activate());
    EXPECT_LT(clock.elapsed(), 2000);

    HostWindowServer host(handle);
    ASSERT_TRUE(host.isListening()) << host.errorString().toStdString();
    EXPECT_TRUE(nobody.postMessage(0xC123, 2, 0));
    EXPECT_TRUE(host.receive(2000));
}

TEST_F(HostWindowTest, OneHostPerHandle) {
    HostWindowServer first(handle);
    ASSERT_TRUE(first.isListening());
    HostWindowServer second(handle);
    EXPECT_FALSE(second.isListening());
    EXPECT_FALSE(second.errorString().isEmpty());
    EXPECT_FALSE(HostWindowServer(0).isListening());

    // The first host still gets its messages, and its socket goes with it.
    EXPECT_TRUE(HostWindowLink(handle).enable());
    EXPECT_TRUE(first.receive(2000));
    const QString path = HostWindowLink::socketPath(handle);
    { HostWindowServer gone(handle + 1); }
    EXPECT_FALSE(QFileInfo::exists(HostWindowLink::socketPath(handle + 1)));
    EXPECT_TRUE(QFileInfo::exists(path));
}

TEST(HostWindowMessage, OnlyTheFourFormsParse) {
    EXPECT_TRUE(HostWindowMessage::parse("enable"));
    EXPECT_TRUE(HostWindowMessage::parse("post 1 -2 3"));
    for (const char* bad : {"", "Enable", "enable ", "post 1 2", "post 1 2 3 4", "post -1 2 3",
                            "post x 2 3", "post 1 2 3x", "hello"})
        EXPECT_FALSE(HostWindowMessage::parse(bad)) << bad;
}

// A host takes operations only from the program it started: another process's datagrams are
// dropped by their sender credentials.
TEST_F(HostWindowTest, OnlyTheStartedProcessIsHeard) {
    HostWindowServer host(handle);
    ASSERT_TRUE(host.isListening());
    const HostWindowLink link(handle);
    host.acceptOnlyFrom(qint64(::getpid()) + 100000);
    EXPECT_TRUE(link.postMessage(0xC123, 1, 0));
    EXPECT_FALSE(host.receive(100));
    host.acceptOnlyFrom(::getpid());
    EXPECT_TRUE(link.postMessage(0xC123, 1, 2));
    const auto received = host.receive(2000);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->lParam, 2);
}

// A settings root deep enough that the socket's path does not fit a socket address (a long TMPDIR).
TEST(HostWindowDeepRoot, AHostUnderALongPathStillListensAndReceives) {
    testsupport::TempDir base;
    const QString deep = base.path() + "/" + QString(60, QLatin1Char('d')) + "/" + QString(60, QLatin1Char('e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    ScopedEnvironment moved{"OVREN_SETTINGS_ROOT", deep};
    const platform::WindowHandle handle = 0x2A0F13;
    ASSERT_GT(HostWindowLink::socketPath(handle).toUtf8().size(), 108);

    HostWindowServer host(handle);
    ASSERT_TRUE(host.isListening()) << host.errorString().toStdString();
    EXPECT_TRUE(HostWindowLink(handle).enable());
    const auto received = host.receive(2000);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->kind, Kind::Enable);
}
