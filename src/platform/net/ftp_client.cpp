/*
 * Runs an FTP session over one libcurl easy handle, driven by a LiveMulti that keeps the control
 * connection open between calls. connect makes both and logs in with an empty command list. After
 * that, folder changes, renames, deletions and size queries go through command as raw lines, while
 * put and get set up a transfer on the same handle. Options stay on that handle from call to call,
 * so command, put and get each undo what would mislead the next one. Server replies collect in
 * lastReplies_, emptied before each exchange.
 */
#include "platform/net/ftp_client.h"

#include <QFile>
#include <QStringList>
#include <QUrl>

#include <curl/curl.h>

#include <cctype>
#include <memory>

#include "platform/files/replacing_file.h"
#include "platform/net/curl_cause.h"
#include "platform/net/curl_global.h"
#include "platform/net/live_transfer.h"

namespace platform::net {

namespace {

CURL* curlOf(void* h) { return static_cast<CURL*>(h); }

QString localWriteCause(const ReplacingFile& file) {
    return file.error() != 0 ? fileErrorCause(file.error()) : file.errorString();
}

size_t collectReplies(char* data, size_t size, size_t count, void* user) {
    static_cast<QByteArray*>(user)->append(data, qsizetype(size * count));
    return size * count;
}

size_t writeToFile(char* data, size_t size, size_t count, void* user) {
    // Anything short of the whole block makes the transfer fail.
    return static_cast<ReplacingFile*>(user)->write(data, qint64(size * count)) ? size * count : 0;
}

// Zero bytes tell libcurl that the file has ended, so a read error needs the separate abort value:
// the transfer then fails with CURLE_ABORTED_BY_CALLBACK instead of passing for complete.
size_t readFromFile(char* data, size_t size, size_t count, void* user) {
    const qint64 n = static_cast<QFile*>(user)->read(data, qint64(size * count));
    return n < 0 ? CURL_READFUNC_ABORT : size_t(n);
}

struct SlistDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The code of the last complete reply in the collected control-connection text; 0 when none.
int lastReplyCode(const QByteArray& replies) {
    // Searched from the end for three digits and a space, which mark the final line of a reply.
    // With "230-Welcome" followed by "230 Logged in", the second line matches and gives 230; a
    // hyphen in that place marks a line with more to follow.
    const QList<QByteArray> lines = replies.split('\n');
    for (auto it = lines.crbegin(); it != lines.crend(); ++it) {
        const QByteArray l = it->trimmed();
        if (l.size() >= 4 && l.at(3) == ' ' && std::isdigit(uchar(l.at(0))) && std::isdigit(uchar(l.at(1))) &&
            std::isdigit(uchar(l.at(2))))
            return l.left(3).toInt();
    }
    return 0;
}

} // namespace

FtpClient::FtpClient() = default;

FtpClient::~FtpClient() { disconnect(); }

void FtpClient::perform(const char* step) {
    const CURLcode rc = CURLcode(multi_->perform(handle_));
    if (rc != CURLE_OK) throw NetError(netFailure(step, rc));
}

QByteArray FtpClient::urlFor(const QString& name) const {
    QByteArray path;
    QString rest = name;
    // An absolute name keeps its leading slash ("%2F"): the client changes no folder itself.
    if (rest.startsWith(QLatin1Char('/'))) {
        path = "%2F";
        rest.remove(0, 1);
    }
    const QStringList parts = rest.split(QLatin1Char('/'));
    for (int i = 0; i < parts.size(); ++i) {
        if (i > 0) path += '/';
        path += QUrl::toPercentEncoding(parts.at(i));
    }
    return "ftp://" + QUrl::toPercentEncoding(host) + ':' + QByteArray::number(port) + '/' + path;
}

// User, password and time limits are copied into the handle here, so changes to them wait for the
// next connect. urlFor reads host and port anew on each call, so those two must stay unchanged
// during a session.
void FtpClient::connect() {
    disconnect();
    ensureCurlGlobal();
    CURL* curl = curl_easy_init();
    if (!curl) throw NetError(netFailure("FTP接続", CURLE_OUT_OF_MEMORY));
    handle_ = curl;
    multi_ = std::make_unique<LiveMulti>();
    const QByteArray u = user.toUtf8(), p = password.toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERNAME, u.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, p.constData());
    // With NOCWD libcurl puts the whole path into its file commands and changes no folder, so the
    // folder set by changeDir stays in force for later names.
    curl_easy_setopt(curl, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
    curl_easy_setopt(curl, CURLOPT_FTP_USE_EPSV, 0L); // classic passive mode (PASV)
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectReplies);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &lastReplies_);
    // Without these a silent server or a stalled data connection would keep us waiting for ever.
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(stallSeconds));
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, long(stallSeconds));
    curl_easy_setopt(curl, CURLOPT_ACCEPTTIMEOUT_MS, long(stallSeconds) * 1000);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, lowSpeedBytes);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(stallSeconds));
    // Counted anew for each command or transfer, not over the session.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(deadlineSeconds));
    command({}, true, "FTP接続");
    connected_ = true;
}

int FtpClient::command(const QStringList& commands, bool failOnError, const char* step) {
    CURL* curl = curlOf(handle_);
    if (!curl) throw NetError("FTP: サーバーに接続していません。");
    std::unique_ptr<curl_slist, SlistDeleter> list;
    for (const QString& c : commands) {
        // A leading "*" makes libcurl carry on when the server refuses the line, so size finds the
        // refusal in lastReplies_ instead of meeting an exception. Without it a refusal ends the
        // list there: after a refused RNFR no RNTO is sent.
        const QByteArray line = (failOnError ? QString() : QStringLiteral("*")).toUtf8() + c.toUtf8();
        curl_slist* next = curl_slist_append(list.get(), line.constData());
        if (!next) throw NetError(netFailure("FTP", CURLE_OUT_OF_MEMORY));
        (void)list.release();
        // From the second append on, next is the same head as before, so without the release this
        // reset would free the list it is about to hold.
        list.reset(next);
    }
    const QByteArray url = urlFor(QString());
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(curl, CURLOPT_QUOTE, list.get());
    lastReplies_.clear();
    // Declared after list and so destroyed before it: libcurl does not copy the quote list and
    // must let go of it before it is freed. NOBODY left on would make a later get fetch no data.
    struct Reset {
        CURL* c;
        ~Reset() {
            curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
            curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
        }
    } reset{curl};
    perform(step);
    return lastReplyCode(lastReplies_);
}

void FtpClient::changeDir(const QString& folder) { command({QStringLiteral("CWD ") + folder}, true); }

void FtpClient::setBinary() { command({QStringLiteral("TYPE I")}, true); }

qint64 FtpClient::size(const QString& name) {
    command({QStringLiteral("SIZE ") + name}, false);
    // The reply to SIZE is the last one of the exchange: "213 <bytes>" or a refusal.
    const QList<QByteArray> lines = lastReplies_.trimmed().split('\n');
    const QByteArray last = lines.isEmpty() ? QByteArray() : lines.last().trimmed();
    // "213 1048576" gives 1048576; a "550" refusal, or a number that does not parse, gives -1.
    if (!last.startsWith("213 ")) return -1;
    bool ok = false;
    const qint64 n = last.mid(4).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

void FtpClient::rename(const QString& from, const QString& to) {
    command({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to}, true);
}

void FtpClient::remove(const QString& name) { command({QStringLiteral("DELE ") + name}, true); }

void FtpClient::put(const QString& localPath, const QString& name) {
    CURL* curl = curlOf(handle_);
    if (!curl) throw NetError("FTP: サーバーに接続していません。");
    QFile file(localPath); // check-sources: outside data roots
    if (!file.open(QIODevice::ReadOnly))
        throw NetError(("送信するファイルを読み込めません: " + fileDeviceErrorCause(file)).toStdString());
    const QByteArray url = urlFor(name);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, readFromFile);
    curl_easy_setopt(curl, CURLOPT_READDATA, &file);
    curl_easy_setopt(curl, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(curl, CURLOPT_APPEND, 0L);
    lastReplies_.clear();
    struct Reset {
        CURL* c;
        ~Reset() {
            // get does not set UPLOAD itself: left on, it would turn the next fetch into a store.
            curl_easy_setopt(c, CURLOPT_UPLOAD, 0L);
            curl_easy_setopt(c, CURLOPT_READDATA, nullptr);
        }
    } reset{curl};
    perform("FTP送信");
}

void FtpClient::get(const QString& name, const QString& localPath) {
    CURL* curl = curlOf(handle_);
    if (!curl) throw NetError("FTP: サーバーに接続していません。");
    // Fetched beside the target and named only when whole: a failed or stalled transfer leaves
    // the earlier file as it was, and a link planted at the name is replaced, not written through.
    ReplacingFile file(localPath, ReplacingFile::KeepMode, ReplacingFile::AtLink::Replace); // check-sources: outside data roots (the receive folder)
    if (!file.open()) throw NetError(("受信したファイルを書き込めません: " + localWriteCause(file)).toStdString());
    const QByteArray url = urlFor(name);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(curl, CURLOPT_RESUME_FROM_LARGE, curl_off_t(0));
    lastReplies_.clear();
    {
        struct Reset {
            CURL* c;
            ~Reset() {
                curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, nullptr);
                curl_easy_setopt(c, CURLOPT_WRITEDATA, nullptr);
            }
        } reset{curl};
        // Calls the multi directly, not through FtpClient::perform, because the file's own error
        // must be looked at before the code becomes a text.
        const CURLcode rc = CURLcode(multi_->perform(curl));
        // A refused write of ours is named by the disk's cause, not by the transfer's.
        if (rc == CURLE_WRITE_ERROR && file.error() != 0)
            throw NetError(("受信したファイルを書き込めません: " + fileErrorCause(file.error())).toStdString());
        if (rc != CURLE_OK) throw NetError(netFailure("FTP受信", rc));
    }
    if (!file.commit()) throw NetError(("受信したファイルを書き込めません: " + localWriteCause(file)).toStdString());
}

void FtpClient::disconnect() {
    // The multi handle holds the control connection: cleaning it up sends QUIT and closes it.
    multi_.reset();
    // Comes after the multi is gone, whose destructor takes out a handle still added.
    if (handle_) curl_easy_cleanup(curlOf(handle_));
    handle_ = nullptr;
    connected_ = false;
}

} // namespace platform::net
