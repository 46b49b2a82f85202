/*
 * Relays bytes between database clients and a server, and breaks the line when a test asks for it.
 * While the proxy's thread lives, it alone uses the connection pairs and the listening socket;
 * other threads only leave requests in atomic flags or under the mutex, and a byte in the wake
 * pipe ends the thread's wait early. In a pair the client's socket comes first and the server's
 * second. The two free functions prepare a test for it: one finds the port to forward to, the
 * other makes a client configuration whose traffic can be searched.
 */
#include "TcpProxy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Resets both sides (RST, as a broken line looks to the client) rather than closing them in
// order: an orderly end of stream is reported by the client as a different error.
void closePair(int a, int b) {
    // Linger switched on with a time of 0 makes close drop unsent data and send a reset.
    const linger reset{1, 0};
    for (int fd : {a, b}) {
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        ::close(fd);
    }
}

bool writeAll(int to, const char* data, ssize_t n) {
    for (ssize_t done = 0; done < n;) {
        // A write may take only part of the data: if 4096 of 10000 bytes go out, the next round
        // starts at data + 4096.
        const ssize_t w = ::write(to, data + done, std::size_t(n - done));
        if (w <= 0) return false;
        done += w;
    }
    return true;
}

} // namespace

TcpProxy::TcpProxy(int targetPort) : target_(targetPort) {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000002); // 127.0.0.2
    // Port 0 lets the system choose a free port, which getsockname reads back below. When bind or
    // listen fails, port_ stays 0 and no thread is started.
    a.sin_port = 0;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 8) != 0) return;
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    if (::pipe2(wake_, O_CLOEXEC) != 0) return;
    // Started last, because run() uses the listening socket and the pipe from its first round.
    thread_ = std::thread([this] { run(); });
}

TcpProxy::~TcpProxy() {
    stop_ = true;
    wake();
    // The flag is set before the wake, so the thread finds it when its poll returns. The sockets
    // may be closed only after the join, as the thread uses them until then.
    if (thread_.joinable()) thread_.join();
    for (const auto& [a, b] : pairs_) closePair(a, b);
    for (int fd : {listen_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void TcpProxy::cutAll() {
    // Only a request: run() closes the pairs on its own thread, so the reset may come shortly
    // after this returns.
    cut_ = true;
    wake();
}

void TcpProxy::goneWhenSent(const QByteArray& ABytes) {
    // No wake is needed: run() copies the bytes after each poll and before it reads from a client,
    // so a value set before the client sends is seen in time. An empty array switches the search
    // off.
    const std::lock_guard lock(mutex_);
    goneWhen_ = ABytes;
}

void TcpProxy::wake() {
    const char c = 0;
    if (wake_[1] >= 0) [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
}

int TcpProxy::connectTarget() const {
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

void TcpProxy::run() {
    // What each client sent last, for bytes that arrive split over two reads.
    std::vector<QByteArray> tails;
    while (!stop_) {
        // Reading and clearing the flag in one step keeps a cutAll that comes in meanwhile for the
        // next round. The pairs go before the poll list is built, so no closed descriptor gets
        // into it.
        if (cut_.exchange(false)) {
            for (const auto& [a, b] : pairs_) closePair(a, b);
            pairs_.clear();
            tails.clear();
        }
        // poll skips a negative descriptor, so after the server is gone the listening entry stays
        // in place and the pipe keeps index 1.
        std::vector<pollfd> fds{{gone_ ? -1 : listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (const auto& [a, b] : pairs_) {
            fds.push_back({a, POLLIN, 0});
            fds.push_back({b, POLLIN, 0});
        }
        // After a second without events the loop starts again and looks at the flags.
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
                tails.emplace_back();
                ++accepted_;
            } else if (client >= 0) {
                ::close(client);
            }
        }
        QByteArray goneWhen;
        {
            const std::lock_guard lock(mutex_);
            goneWhen = goneWhen_;
        }
        std::vector<std::pair<int, int>> alive;
        std::vector<QByteArray> aliveTails;
        bool goes = false;
        for (std::size_t i = 0; i < pairs_.size(); ++i) {
            const auto [a, b] = pairs_[i];
            bool ok = true;
            char buf[65536];
            if (fds[2 + 2 * i].revents) {
                const ssize_t n = ::read(a, buf, sizeof buf);
                if (n > 0 && !goneWhen.isEmpty()) {
                    const QByteArray seen = tails[i] + QByteArray::fromRawData(buf, int(n));
                    goes = goes || seen.contains(goneWhen);
                    // One byte less than the searched length is enough to join a split match. For
                    // "ABCD" arriving as "xxAB" and "CD", the tail is "xAB" and the next search
                    // sees "xABCD".
                    tails[i] = seen.right(goneWhen.size() - 1);
                }
                // The read that completes the match is not forwarded, but an earlier part of a
                // split match has already gone to the server. An end of stream or an error on
                // either side drops the whole pair.
                ok = n > 0 && !goes && writeAll(b, buf, n);
            }
            if (ok && !goes && fds[3 + 2 * i].revents) {
                const ssize_t n = ::read(b, buf, sizeof buf);
                ok = n > 0 && writeAll(a, buf, n);
            }
            if (ok && !goes) {
                alive.emplace_back(a, b);
                aliveTails.push_back(tails[i]);
            } else {
                closePair(a, b);
            }
        }
        pairs_ = std::move(alive);
        tails = std::move(aliveTails);
        if (goes) {
            // The server is gone: nothing more reaches it, and nobody listens on its port.
            for (const auto& [a, b] : pairs_) closePair(a, b);
            pairs_.clear();
            tails.clear();
            ::close(listen_);
            listen_ = -1;
            // Set last, so once gone() is true the port is already closed.
            gone_ = true;
        }
    }
}

int serverPort(const QString& AServer) {
    const int slash = AServer.lastIndexOf(QLatin1Char('/'));
    // "localhost/3051" gives 3051; a name without a slash gets Firebird's default port, and a part
    // that is no number gives 0.
    return slash < 0 ? 3050 : AServer.mid(slash + 1).toInt();
}

QString plainWireRoot(const QString& AFolder) {
    // The engine root of this program (the tests' private one), or the system's.
    const QString engine = qEnvironmentVariableIsSet("FIREBIRD") ? qEnvironmentVariable("FIREBIRD")
                                                                 : QStringLiteral(OVREN_FIREBIRD_ROOT);
    const QString root = QDir(AFolder).filePath(QStringLiteral("plain-wire"));
    QDir().mkpath(root);
    // firebird.conf must not be linked: the write below would go through the link into the
    // engine's own file.
    for (const QFileInfo& e : QDir(engine).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (e.fileName() != QLatin1String("firebird.conf"))
            QFile::link(e.absoluteFilePath(), root + QLatin1Char('/') + e.fileName());
    QFile conf(root + QStringLiteral("/firebird.conf"));
    // An empty result tells the caller that the configuration could not be written.
    if (!conf.open(QIODevice::WriteOnly) || conf.write("WireCrypt = Disabled\n") <= 0) return QString();
    return root;
}

} // namespace testsupport
