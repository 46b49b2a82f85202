#pragma once
// A small TCP proxy between a database client and the private server, so that a test can take
// the server away from the client without touching the server the other tests use.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

// Forwards every connection accepted on 127.0.0.2:<port> to 127.0.0.1:<target>.
class TcpProxy {
public:
    explicit TcpProxy(int targetPort);
    ~TcpProxy();
    TcpProxy(const TcpProxy&) = delete;
    TcpProxy& operator=(const TcpProxy&) = delete;

    int port() const { return port_; }
    int accepted() const { return accepted_; }
    // Resets the connections open at this moment; new ones are still accepted.
    void cutAll();
    // The server goes away the moment a client sends these bytes (not forwarded): every
    // connection is reset, and from then on a connection is refused, as a killed server's.
    // The client's bytes are only readable on a line without wire encryption (plainWireRoot).
    void goneWhenSent(const QByteArray& ABytes);
    bool gone() const { return gone_; }

private:
    void wake();
    int connectTarget() const;
    void run();

    int target_;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> gone_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;
    QByteArray goneWhen_;
    std::vector<std::pair<int, int>> pairs_;
};

// The port of the private server from "host/port" (FB_TEST_SERVER).
int serverPort(const QString& AServer);

// A root for the database client of a program started with FIREBIRD set to it: links to the
// engine root this program runs, with a client configuration that sends its requests
// unencrypted, so that a TcpProxy can see them. Made in AFolder.
QString plainWireRoot(const QString& AFolder);

} // namespace testsupport
