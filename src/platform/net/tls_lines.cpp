#include "platform/net/tls_lines.h"

#include <curl/curl.h>
#include <poll.h>

#include <chrono>

#include "platform/net/curl_global.h"

namespace platform::net {

namespace {

CURL* curlOf(void* h) { return static_cast<CURL*>(h); }

[[noreturn]] void fail(const char* what, CURLcode code) {
    throw NetError(std::string(what) + ": " + curl_easy_strerror(code));
}

// Waits until the socket is readable (or writable); false on time-out.
bool waitSocket(CURL* curl, bool forRead, int timeoutMs) {
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD)
        throw NetError("connection lost");
    pollfd pfd{};
    pfd.fd = sock;
    pfd.events = forRead ? POLLIN : POLLOUT;
    const int rc = ::poll(&pfd, 1, timeoutMs);
    if (rc < 0) throw NetError("poll failed");
    return rc > 0;
}

} // namespace

TlsLineConnection::TlsLineConnection() = default;

TlsLineConnection::~TlsLineConnection() { close(); }

void TlsLineConnection::connect(const QString& host, int port, int connectTimeoutMs,
                                const TlsSettings& tls) {
    close();
    ensureCurlGlobal();
    CURL* curl = curl_easy_init();
    if (!curl) throw NetError("no client handle");
    handle_ = curl;
    buffer_.clear();
    eof_ = false;
    const QByteArray url = QStringLiteral("https://%1:%2/").arg(host).arg(port).toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(connectTimeoutMs));
    // Only TLS 1.2 and later, always verified: older versions and unverified peers are unsafe.
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray ca = tls.caFile.toLocal8Bit();
    if (!ca.isEmpty()) curl_easy_setopt(curl, CURLOPT_CAINFO, ca.constData());
    // The request is written by hand as HTTP/1.0: the peer must not be offered HTTP/2.
    curl_easy_setopt(curl, CURLOPT_SSL_ENABLE_ALPN, 0L);
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 0L); // the service is spoken to with Nagle on
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc != CURLE_OK) {
        close();
        fail("connect", rc);
    }
}

void TlsLineConnection::write(const QByteArray& bytes) {
    CURL* curl = curlOf(handle_);
    if (!curl) throw NetError("not connected");
    qsizetype done = 0;
    while (done < bytes.size()) {
        size_t sent = 0;
        const CURLcode rc = curl_easy_send(curl, bytes.constData() + done, size_t(bytes.size() - done), &sent);
        if (rc == CURLE_AGAIN) {
            if (!waitSocket(curl, false, 60000)) throw NetError("write timed out");
            continue;
        }
        if (rc != CURLE_OK) fail("write", rc);
        done += qsizetype(sent);
    }
}

QByteArray TlsLineConnection::readLine(int readTimeoutMs) {
    CURL* curl = curlOf(handle_);
    if (!curl) throw NetError("not connected");
    for (;;) {
        const qsizetype lf = buffer_.indexOf('\n');
        if (lf >= 0) {
            QByteArray line = buffer_.left(lf);
            buffer_.remove(0, lf + 1);
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        if (eof_) {
            if (buffer_.isEmpty()) throw NetError("connection closed by the peer");
            QByteArray line = buffer_;
            buffer_.clear();
            if (line.endsWith('\r')) line.chop(1);
            return line;
        }
        char chunk[4096];
        size_t got = 0;
        const CURLcode rc = curl_easy_recv(curl, chunk, sizeof chunk, &got);
        if (rc == CURLE_AGAIN) {
            if (!waitSocket(curl, true, readTimeoutMs)) throw NetError("read timed out");
            continue;
        }
        if (rc != CURLE_OK) fail("read", rc);
        if (got == 0) eof_ = true;
        else buffer_.append(chunk, qsizetype(got));
    }
}

void TlsLineConnection::close() {
    if (handle_) curl_easy_cleanup(curlOf(handle_));
    handle_ = nullptr;
    buffer_.clear();
    eof_ = false;
}

} // namespace platform::net
