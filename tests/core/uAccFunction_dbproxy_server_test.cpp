// A connection to the database server cut under a running query, and the error handler's
// reconnection. A small TCP proxy stands between the client and the private server so the test
// can cut the line without touching the server. Runs only when the private server is there
// (FB_TEST_SERVER, set by scripts/test).
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "CoreTestServices.h"
#include "TestSupport.h"
#include "core/DataModule.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBTransaction;

namespace {

// Forwards every connection accepted on 127.0.0.2:<port> to 127.0.0.1:<target>; cutAll()
// closes the connections open at that moment and keeps accepting new ones.
class TcpProxy {
public:
    explicit TcpProxy(int targetPort) : target_(targetPort) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
        a.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 8) != 0)
            return;
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        if (::pipe2(wake_, O_CLOEXEC) != 0) return;
        thread_ = std::thread([this] { run(); });
    }
    ~TcpProxy() {
        stop_ = true;
        wake();
        if (thread_.joinable()) thread_.join();
        for (const auto& [a, b] : pairs_) closePair(a, b);
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
    }
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_; }
    void cutAll() {
        cut_ = true;
        wake();
    }

private:
    void wake() {
        const char c = 0;
        if (wake_[1] >= 0) [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
    }
    // Resets both sides (RST, as a broken line looks to the client) rather than closing them
    // in order: an orderly end of stream is reported by the client as a different error.
    static void closePair(int a, int b) {
        const linger reset{1, 0};
        for (int fd : {a, b}) {
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(fd);
        }
    }
    int connectTarget() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(target_));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }
    // Copies what is there from one side to the other; false when the side is done.
    static bool pump(int from, int to) {
        char buf[65536];
        const ssize_t n = ::read(from, buf, sizeof buf);
        if (n <= 0) return false;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(to, buf + done, std::size_t(n - done));
            if (w <= 0) return false;
            done += w;
        }
        return true;
    }
    void run() {
        while (!stop_) {
            if (cut_.exchange(false)) {
                for (const auto& [a, b] : pairs_) closePair(a, b);
                pairs_.clear();
            }
            std::vector<pollfd> fds{{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            for (const auto& [a, b] : pairs_) {
                fds.push_back({a, POLLIN, 0});
                fds.push_back({b, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), 1000) <= 0) continue;
            if (fds[1].revents) {
                char c[16];
                [[maybe_unused]] auto n = ::read(wake_[0], c, sizeof c);
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client >= 0 ? connectTarget() : -1;
                if (server >= 0) {
                    pairs_.emplace_back(client, server);
                    ++accepted_;
                } else if (client >= 0) {
                    ::close(client);
                }
            }
            std::vector<std::pair<int, int>> alive;
            for (std::size_t i = 0; i < pairs_.size(); ++i) {
                const auto [a, b] = pairs_[i];
                const short ra = fds[2 + 2 * i].revents;
                const short rb = fds[3 + 2 * i].revents;
                bool ok = true;
                if (ra) ok = pump(a, b);
                if (ok && rb) ok = pump(b, a);
                if (ok) alive.emplace_back(a, b);
                else closePair(a, b);
            }
            pairs_ = std::move(alive);
        }
    }

    int target_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<int> accepted_{0};
    std::vector<std::pair<int, int>> pairs_;
};

// The port of the private server from "host/port".
int serverPort(const QString& server) {
    const int slash = server.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? 3050 : server.mid(slash + 1).toInt();
}

} // namespace

TEST(DbProxyTest, ConnectionCutUnderARunningQueryIsReconnected) {
    const QString server = qEnvironmentVariable("FB_TEST_SERVER");
    // Built only into the server suite: a missing server is a broken run, never a skip.
    ASSERT_FALSE(server.isEmpty()) << "FB_TEST_SERVER is not set: run the tests through scripts/test";

    testsupport::TempDir dir;
    const QString password = qEnvironmentVariable("FB_TEST_PASSWORD");
    {
        TIBDatabase db;
        db.DatabaseName = server + QLatin1Char(':') + dir.file(DataDefFile);
        db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + password,
                     QStringLiteral("lc_ctype=UTF8")};
        db.CreateDatabase();
        db.Close();
    }

    TcpProxy proxy(serverPort(server));
    ASSERT_NE(proxy.port(), 0);

    const TSystemDef savedSysDef = SysDef;
    const TMqAppType savedAppType = AppType;
    const Integer savedPort = DbPort;
    coretest::MessageRecorder recorder;
    int terminations = 0;
    const TDbErrorTerminateFunc previousHook = SetDbErrorTerminateHook([&] { ++terminations; });
    struct Restore {
        std::function<void()> f;
        ~Restore() { f(); }
    } restore{[&] {
        SetDbErrorTerminateHook(previousHook);
        SysDef = savedSysDef;
        AppType = savedAppType;
        DbPort = savedPort;
        DbErrorTerminating = false;
    }};

    // Client/server use through the proxy: host 127.0.0.2 is not the loopback name the program
    // treats as local, so the database is named "127.0.0.2/<proxy port>:path".
    AppType = mqatCS;
    DbPort = proxy.port();
    DbErrorTerminating = false;
    SysDef.SERVERNAME = QStringLiteral("127.0.0.2");
    SysDef.IBPATHDEF = dir.path();
    SysDef.IBUSER = QStringLiteral("SYSDBA");
    SysDef.PASWORD = password;
    SysDef.LOG = dir.path();

    TDM dm;
    ASSERT_TRUE(dm.fnAccDefConnected(QString(), true));
    ASSERT_EQ(proxy.accepted(), 1);

    // A query that keeps the server busy for a few seconds; the line is cut under it.
    TIBTransaction t(&dm.IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm.IBDatabaseDEF, &t);
    q.ParamCheck = false;
    q.SetSQL(QStringLiteral(
        "EXECUTE BLOCK RETURNS (N INTEGER) AS\n"
        "DECLARE T0 TIMESTAMP;\n"
        "BEGIN\n"
        "  N = 0;\n"
        "  T0 = CAST('NOW' AS TIMESTAMP);\n"
        "  WHILE (DATEDIFF(MILLISECOND FROM T0 TO CAST('NOW' AS TIMESTAMP)) < 3000) DO N = N + 1;\n"
        "  SUSPEND;\n"
        "END"));
    std::thread cutter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        proxy.cutAll();
    });
    bool caught = false;
    try {
        q.ExecQuery();
    } catch (const EIBError& e) {
        caught = true;
        // The client reports a connection broken under a request as a read error of the
        // connection (isc_network_error comes only from connecting).
        EXPECT_EQ(e.IBErrorCode(), 335544726) << e.Message().toStdString();
        HandleDbError(e, QStringLiteral("TTest.Query"), QStringLiteral("読込に失敗しました。"), true);
    }
    cutter.join();
    ASSERT_TRUE(caught) << "the query finished although the line was cut";

    // Reconnected through the proxy, silently, and the new connection works.
    EXPECT_TRUE(recorder.boxes.isEmpty());
    EXPECT_EQ(terminations, 0);
    EXPECT_FALSE(DbErrorTerminating);
    EXPECT_TRUE(dm.IBDatabaseDEF.Connected());
    EXPECT_EQ(proxy.accepted(), 2);
    TIBTransaction t2(&dm.IBDatabaseDEF);
    t2.StartTransaction();
    TIBSQL q2(&dm.IBDatabaseDEF, &t2);
    q2.SetSQL(QStringLiteral("SELECT 1 AS N FROM RDB$DATABASE"));
    q2.ExecQuery();
    EXPECT_EQ(q2.FieldByName(QStringLiteral("N")).AsInteger(), 1);
    q2.Close();
    t2.Commit();
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("ErrFbAccess.log"))));
    dm.IBDatabaseDEF.Close();
}
