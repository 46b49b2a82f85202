#include "platform/net/tls_lines.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>

#include "platform/net/curl_cause.h"
#include "platform/net/curl_global.h"
#include "platform/net/live_transfer.h"

namespace platform::net {

namespace {

CURL* curlOf(void* h) { return static_cast<CURL*>(h); }

[[noreturn]] void fail(const char* what, CURLcode code) { throw NetError(netFailure(what, code)); }

[[noreturn]] void fail(const char* what, const char* cause) {
    throw NetError(std::string(what) + ": " + cause);
}

// Waits until the socket is readable (or writable), the thread's progress point alive; false on
// time-out.
bool waitSocket(CURL* curl, bool forRead, int timeoutMs) {
    curl_socket_t sock = CURL_SOCKET_BAD;
    if (curl_easy_getinfo(curl, CURLINFO_ACTIVESOCKET, &sock) != CURLE_OK || sock == CURL_SOCKET_BAD)
        fail(forRead ? "受信" : "送信", "サーバーとの接続が切れました。");
    return waitSocketAlive(int(sock), forRead, timeoutMs);
}

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TlsLineConnection::TlsLineConnection() = default;

TlsLineConnection::~TlsLineConnection() { close(); }

void TlsLineConnection::connect(const QString& host, int port, int connectTimeoutMs, const TlsSettings& tls,
                                qint64 deadlineMs) {
    close();
    ensureCurlGlobal();
    CURL* curl = curl_easy_init();
    if (!curl) fail("接続", CURLE_OUT_OF_MEMORY);
    handle_ = curl;
    multi_ = std::make_unique<LiveMulti>();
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
    // The connection stays in the multi handle: taking it out would close it.
    CURLcode rc = CURLE_OK;
    try {
        rc = CURLcode(multi_->perform(curl, true));
    } catch (...) {
        close();
        throw;
    }
    if (rc != CURLE_OK) {
        close();
        fail("接続", rc);
    }
    deadline_ = nowMs() + deadlineMs;
}

void TlsLineConnection::write(const QByteArray& bytes) {
    CURL* curl = curlOf(handle_);
    if (!curl) fail("送信", "サーバーに接続していません。");
    qsizetype done = 0;
    while (done < bytes.size()) {
        size_t sent = 0;
        const CURLcode rc = curl_easy_send(curl, bytes.constData() + done, size_t(bytes.size() - done), &sent);
        if (rc == CURLE_AGAIN) {
            if (!waitSocket(curl, false, 60000)) fail("送信", CURLE_OPERATION_TIMEDOUT);
            continue;
        }
        if (rc != CURLE_OK) fail("送信", rc);
        done += qsizetype(sent);
    }
}

QByteArray TlsLineConnection::readLine(int readTimeoutMs) {
    CURL* curl = curlOf(handle_);
    if (!curl) fail("受信", "サーバーに接続していません。");
    const auto take = [this](qsizetype end, qsizetype next) {
        QByteArray line = buffer_.mid(start_, end - start_);
        start_ = next;
        scanned_ = next;
        if (line.endsWith('\r')) line.chop(1);
        return line;
    };
    for (;;) {
        // Only the bytes not looked at before are searched, so a long line costs its length once.
        const qsizetype lf = buffer_.indexOf('\n', std::max(scanned_, start_));
        if (lf >= 0) return take(lf, lf + 1);
        scanned_ = buffer_.size();
        if (eof_) {
            if (start_ == buffer_.size()) fail("受信", "応答の途中でサーバーが接続を切りました。");
            return take(buffer_.size(), buffer_.size());
        }
        if (buffer_.size() - start_ > maxLineBytes) fail("受信", "応答の行が長すぎます。");
        if (received_ > maxReplyBytes) fail("受信", "応答が大きすぎます。");
        // The consumed lines go before the buffer grows again.
        if (start_ > 0 && start_ >= buffer_.size() / 2) {
            buffer_.remove(0, start_);
            scanned_ -= start_;
            start_ = 0;
        }
        char chunk[65536];
        size_t got = 0;
        const CURLcode rc = curl_easy_recv(curl, chunk, sizeof chunk, &got);
        if (rc == CURLE_AGAIN) {
            const qint64 left = deadline_ - nowMs();
            if (left <= 0) fail("受信", "期限までに応答が終わりませんでした。");
            if (!waitSocket(curl, true, int(std::min<qint64>(readTimeoutMs, left))))
                fail("受信", left < readTimeoutMs ? "期限までに応答が終わりませんでした。" : "時間内にサーバーから応答がありません。");
            continue;
        }
        if (rc != CURLE_OK) fail("受信", rc);
        if (got == 0) {
            eof_ = true;
        } else {
            buffer_.append(chunk, qsizetype(got));
            received_ += qint64(got);
        }
    }
}

void TlsLineConnection::close() {
    // Out of the multi handle first: the easy handle must not go while it is added.
    multi_.reset();
    if (handle_) curl_easy_cleanup(curlOf(handle_));
    handle_ = nullptr;
    buffer_.clear();
    start_ = scanned_ = 0;
    received_ = 0;
    eof_ = false;
}

} // namespace platform::net
