#pragma once
// Small peers on loopback for the communication tests: an HTTPS responder with a certificate made
// when it starts (trusted by the client only through the CA file it writes), and an FTP server
// over a temporary folder that can also truncate what it stores, as a scanner on the way would.
#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "TestSupport.h"

namespace commtest {

class HttpsResponder {
public:
    // Answers every request with the next queued reply (the last one again when the queue has
    // run out); an empty reply closes the connection without a word.
    HttpsResponder();
    ~HttpsResponder();
    int port() const { return port_; }
    QString caFile() const { return dir_.file(QStringLiteral("ca.pem")); }
    void queueReply(const QByteArray& reply);
    // When set, answers each request in place of the queue (called on the responder's thread).
    void setHandler(std::function<QByteArray(const QByteArray& request)> handler);
    // Requests as received, header block and any empty lines after it included.
    QList<QByteArray> requests() const;
    // Set when a client offered application protocols (HTTP/2) in its handshake.
    std::atomic<bool> alpnOffered{false};
    // When set, the reply goes out one byte per this many milliseconds, as a peer that never ends.
    std::atomic<int> trickleMs{0};

private:
    void serve();
    testsupport::TempDir dir_;
    int listenFd_ = -1;
    int port_ = 0;
    void* ctx_ = nullptr; // SSL_CTX*
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QList<QByteArray> replies_;
    QByteArray lastReply_;
    QList<QByteArray> requests_;
    std::function<QByteArray(const QByteArray&)> handler_;
    std::thread thread_;
};

class FtpResponder {
public:
    FtpResponder(const QString& user, const QString& password);
    ~FtpResponder();
    int port() const { return port_; }
    // The server's "/" on disk.
    QString root() const { return dir_.path(); }
    QString file(const QString& path) const { return dir_.path() + path; }
    // Bytes dropped from the end of every stored file.
    std::atomic<int> truncateStore{0};
    // When not negative, the size every SIZE of an existing file answers.
    std::atomic<qint64> reportedSize{-1};
    // A store refused after the data came (a full disk on the server).
    std::atomic<bool> refuseStore{false};
    // A retrieve that sends its first bytes and then nothing, keeping the data connection open.
    std::atomic<bool> stallRetrieve{false};
    QStringList commands() const;

private:
    void serve();
    void session(int fd);
    testsupport::TempDir dir_;
    QString user_, password_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable QMutex mutex_;
    QStringList commands_;
    std::thread thread_;
};

// Debian's vsftpd on a free loopback port with a private configuration: anonymous login (any user
// name is refused but "anonymous"), writes allowed in the slot folders that `makeFolder` creates.
// It chroots the anonymous user and changes to the system's "ftp" user, so it runs only as root;
// `unavailable()` says why when it cannot run. `extraConfig` adds lines to its configuration
// (such as a rate limit).
class VsftpdServer {
public:
    explicit VsftpdServer(const QString& extraConfig = {});
    ~VsftpdServer();
    QString unavailable() const { return why_; }
    int port() const { return port_; }
    QString file(const QString& path) const { return root_ + path; }
    void makeFolder(const QString& path);

private:
    testsupport::TempDir dir_;
    QString root_;
    QString why_;
    int port_ = 0;
    qint64 pid_ = 0;
};

using testsupport::SilentPort;

} // namespace commtest
