#pragma once
// A TLS connection from the first byte to a web service that is spoken to in raw text lines: the
// caller writes its request bytes as they are and reads the reply line by line, status line and
// headers included. The peer is always verified (TLS 1.2 or later, certificate chain and host
// name); there is no way to switch that off.
#include <QByteArray>
#include <QString>

#include <memory>
#include <stdexcept>

namespace platform::net {

// A failed connect, TLS handshake, write or read, a time-out, or a connection closed before the
// line asked for. The text names the step and its cause in Japanese, for the operator's details;
// callers branch on the exception alone.
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LiveMulti;

struct TlsSettings {
    // PEM file of the certificate authorities to trust; empty: the system's store.
    QString caFile;
};

class TlsLineConnection {
public:
    TlsLineConnection();
    ~TlsLineConnection();
    TlsLineConnection(const TlsLineConnection&) = delete;
    TlsLineConnection& operator=(const TlsLineConnection&) = delete;

    // Bounds on what a peer may make us hold: one line, and everything read on the connection.
    qsizetype maxLineBytes = 1 << 20;
    qint64 maxReplyBytes = qint64(16) << 20;

    // Connects and completes the handshake; NetError on any failure. Every wait of the connection
    // keeps the thread's progress point running and ends with EndedBySignal when the program is
    // ending (platform/net/live_transfer.h). Everything after it, the
    // reading of the whole reply included, must end within `deadlineMs` (a peer sending one
    // byte just before each read time-out would otherwise keep us for ever).
    void connect(const QString& host, int port, int connectTimeoutMs, const TlsSettings& tls, qint64 deadlineMs);
    // Writes all bytes; NetError on failure.
    void write(const QByteArray& bytes);
    // The next line without its LF and a CR before it. A last line without LF is returned at the
    // end of the stream; after that, when no byte arrives within readTimeoutMs, past the deadline,
    // or beyond the bounds, NetError.
    QByteArray readLine(int readTimeoutMs);
    void close();
    bool connected() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr; // CURL*
    std::unique_ptr<LiveMulti> multi_; // holds the connect-only connection while it is open
    QByteArray buffer_;
    qsizetype start_ = 0;   // where the next line begins in buffer_
    qsizetype scanned_ = 0; // bytes of buffer_ known to hold no LF
    qint64 received_ = 0;
    qint64 deadline_ = 0; // steady-clock milliseconds
    bool eof_ = false;
};

} // namespace platform::net
