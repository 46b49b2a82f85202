/*
 * Provides the servers the communication tests talk to: an HTTPS responder with a certificate made
 * on the spot, a small FTP server over a temporary folder, and a real vsftpd where the machine
 * allows it. The first two open a loopback port in their constructor and serve one connection at a
 * time in a thread of their own, until the destructor sets stop_ and joins it. Recorded requests,
 * commands and prepared replies pass between that thread and the test under mutex_. vsftpd is a
 * separate process; when it cannot be used, its constructor leaves the reason in why_ instead of
 * throwing.
 */
#include "TestServers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <chrono>
#include <stdexcept>

namespace commtest {

namespace {

// Returns a listening socket that the caller must close, and its port in port. Clients can connect
// as soon as this returns, even before a thread accepts, because the kernel queues them.
int listenLoopback(int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket");
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0 in the zeroed address, which asks the kernel for a free one; getsockname
    // below reads back which it chose.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        throw std::runtime_error("bind");
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// Accepts one connection, giving up after timeoutMs or when stop is set.
int acceptWithin(int listenFd, const std::atomic<bool>& stop, int timeoutMs) {
    // Waiting in slices of 100 ms lets a set stop end the wait soon, however long timeoutMs is:
    // 5000 means up to 50 slices.
    for (int waited = 0; !stop && waited < timeoutMs; waited += 100) {
        pollfd p{listenFd, POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) return ::accept(listenFd, nullptr, nullptr);
    }
    // Timeout and stop give the same -1; a caller that must tell them apart looks at its stop
    // flag.
    return -1;
}

// Adds one extension from its text form. The certificate is passed as both issuer and subject,
// since it signs itself. X509_add_ext stores a copy, so the extension is freed here.
void addExt(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// One send may take only part of the data, so the rest is sent until nothing is left. MSG_NOSIGNAL
// makes a closed peer show up as false instead of a SIGPIPE.
bool sendAll(int fd, const QByteArray& b) {
    qsizetype done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.constData() + done, size_t(b.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// HTTPS
// ---------------------------------------------------------------------------------------------

HttpsResponder::HttpsResponder() {
    // A client that gives up early closes the connection under a write; that must not end the tests.
    ::signal(SIGPIPE, SIG_IGN);
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The stored number is one below the version: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from an hour ago until a day ahead, so a check right after creation lies well inside
    // the period.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
    // With the issuer equal to the subject the certificate is self-signed, so the one PEM file
    // serves the client as its CA. The subject must be complete before it is copied.
    X509_set_issuer_name(cert, name);
    addExt(cert, NID_basic_constraints, "critical,CA:TRUE");
    // Both forms are listed so that a client's host check passes for the name as well as for the
    // address.
    addExt(cert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // The signature covers everything set above; a field or extension changed after this line
    // would invalidate it.
    X509_sign(cert, key, EVP_sha256());

    const QByteArray caPath = QFile::encodeName(caFile());
    FILE* f = std::fopen(caPath.constData(), "w");
    PEM_write_X509(f, cert);
    std::fclose(f);

    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    // OpenSSL calls this only when the client offers ALPN. NOACK lets the handshake go on without
    // choosing a protocol, so the offer is noted but has no other effect.
    SSL_CTX_set_alpn_select_cb(
        ctx,
        [](SSL*, const unsigned char**, unsigned char*, const unsigned char*, unsigned int, void* self) {
            static_cast<HttpsResponder*>(self)->alpnOffered = true;
            return SSL_TLSEXT_ERR_NOACK;
        },
        this);
    // The context holds its own references to the certificate and key, so the local ones can be
    // released.
    X509_free(cert);
    EVP_PKEY_free(key);
    ctx_ = ctx;
    listenFd_ = listenLoopback(port_);
    // Started last, because serve() uses ctx_ and listenFd_ at once.
    thread_ = std::thread([this] { serve(); });
}

HttpsResponder::~HttpsResponder() {
    stop_ = true;
    // The thread must have ended before the socket is closed and the context freed, since it uses
    // both.
    thread_.join();
    ::close(listenFd_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

// Queued replies are used up in order and the last one repeats: after A and B, three requests get
// A, B and B. The queue is left untouched while a handler is set.
void HttpsResponder::queueReply(const QByteArray& reply) {
    QMutexLocker lock(&mutex_);
    replies_.append(reply);
}

QList<QByteArray> HttpsResponder::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

// An empty function switches back to the queue. The handler runs in the serving thread with mutex_
// held, so it must not call requests(), queueReply() or setHandler(), which would wait for that
// mutex forever. For the same reason no earlier handler is still running once this returns.
void HttpsResponder::setHandler(std::function<QByteArray(const QByteArray&)> handler) {
    QMutexLocker lock(&mutex_);
    handler_ = std::move(handler);
}

// Each connection carries one request and one reply and is then closed.
void HttpsResponder::serve() {
    while (!stop_) {
        const int fd = acceptWithin(listenFd_, stop_, 1000000);
        if (fd < 0) continue;
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
        SSL_set_fd(ssl, fd);
        // A client that rejects the certificate fails the handshake, so it leaves no entry in
        // requests().
        if (SSL_accept(ssl) == 1) {
            // The request ends with its empty line; some requests send one more, which a
            // short wait picks up.
            QByteArray req;
            char buf[4096];
            while (!req.contains("\r\n\r\n")) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n <= 0) break;
                req.append(buf, n);
            }
            pollfd p{fd, POLLIN, 0};
            // Bytes OpenSSL has already decrypted are invisible to poll, so SSL_pending is asked
            // first. When nothing more comes, the reply is delayed by the full 200 ms.
            if (SSL_pending(ssl) > 0 || ::poll(&p, 1, 200) > 0) {
                const int n = SSL_read(ssl, buf, sizeof buf);
                if (n > 0) req.append(buf, n);
            }
            QByteArray reply;
            {
                QMutexLocker lock(&mutex_);
                // Recorded before the reply goes out, so a client that has its answer can rely on
                // finding its request.
                requests_.append(req);
                if (handler_) {
                    reply = handler_(req);
                } else {
                    if (!replies_.isEmpty()) lastReply_ = replies_.takeFirst();
                    reply = lastReply_;
                }
            }
            if (trickleMs > 0) {
                // Sends byte by byte with a pause after each: 100 bytes at a trickleMs of 20 take
                // about two seconds. stop_ is checked each time so that the destructor need not
                // wait for the rest.
                for (qsizetype i = 0; i < reply.size() && !stop_; ++i) {
                    if (SSL_write(ssl, reply.constData() + i, 1) != 1) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs));
                }
            } else if (!reply.isEmpty()) {
                SSL_write(ssl, reply.constData(), int(reply.size()));
            }
            // Tells the client that the data ended on purpose. With an empty reply this is all it
            // gets.
            SSL_shutdown(ssl);
        }
        SSL_free(ssl);
        ::close(fd);
    }
}

// ---------------------------------------------------------------------------------------------
// FTP
// ---------------------------------------------------------------------------------------------

FtpResponder::FtpResponder(const QString& user, const QString& password) : user_(user), password_(password) {
    listenFd_ = listenLoopback(port_);
    thread_ = std::thread([this] { serve(); });
}

FtpResponder::~FtpResponder() {
    stop_ = true;
    // Joined before the close, as the thread still polls this socket.
    thread_.join();
    ::close(listenFd_);
}

QStringList FtpResponder::commands() const {
    QMutexLocker lock(&mutex_);
    return commands_;
}

void FtpResponder::serve() {
    while (!stop_) {
        const int fd = acceptWithin(listenFd_, stop_, 1000000);
        if (fd >= 0) {
            session(fd);
            ::close(fd);
        }
    }
}

// Holds one control connection. Folder, login and pending rename are locals, so each connection
// starts logged out at the root.
void FtpResponder::session(int fd) {
    sendAll(fd, "220 relay ready\r\n");
    QString cwd = QStringLiteral("/");
    bool loggedIn = false;
    QString pendingUser, renameFrom;
    int dataListen = -1;
    QByteArray in;
    const auto reply = [&](const QByteArray& r) { return sendAll(fd, r + "\r\n"); };
    // A server path of the argument, or empty when it would leave the root.
    const auto resolve = [&](const QString& arg) -> QString {
        // A relative name is joined to the current folder: "a.txt" in "/in" becomes "/in/a.txt".
        // In the root the join gives "//a.txt", which cleanPath reduces to "/a.txt".
        const QString joined = arg.startsWith(QLatin1Char('/')) ? arg : cwd + QLatin1Char('/') + arg;
        const QString clean = QDir::cleanPath(joined);
        if (clean.contains(QLatin1String(".."))) return {};
        return clean.isEmpty() ? QStringLiteral("/") : clean;
    };
    // Resolved paths begin with a slash, so they can be appended directly to the temporary folder.
    const auto local = [&](const QString& path) { return dir_.path() + path; };
    // Takes the one data connection of a transfer, waiting up to five seconds. The listening
    // socket is used up by it, so the next transfer needs a new PASV.
    const auto openData = [&]() -> int {
        const int c = acceptWithin(dataListen, stop_, 5000);
        ::close(dataListen);
        dataListen = -1;
        return c;
    };
    while (!stop_) {
        // A command may arrive in pieces, or several in one read, so the bytes are collected in
        // this buffer and read on only when it holds no complete line.
        const qsizetype eol = in.indexOf("\r\n");
        if (eol < 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char buf[1024];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            in.append(buf, n);
            continue;
        }
        const QString line = QString::fromUtf8(in.left(eol));
        in.remove(0, eol + 2);
        const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
        // Everything after the first blank belongs to the argument, so names may contain blanks.
        const QString arg = line.section(QLatin1Char(' '), 1);
        {
            QMutexLocker lock(&mutex_);
            // Logged as received and before it is carried out, so refused commands appear too.
            // Only the password is masked.
            commands_.append(verb == QLatin1String("PASS") ? QStringLiteral("PASS ****") : line);
        }
        if (verb == QLatin1String("USER")) {
            pendingUser = arg;
            reply("331 password please");
        } else if (verb == QLatin1String("PASS")) {
            // The user name is judged only here, together with the password; USER gets the same
            // answer for any name.
            loggedIn = pendingUser == user_ && arg == password_;
            reply(loggedIn ? "230 logged in" : "530 login incorrect");
        } else if (verb == QLatin1String("QUIT")) {
            reply("221 bye");
            break;
        } else if (!loggedIn) {
            // The verbs tested after this branch need a login; USER, PASS and QUIT come before it
            // because they must work without one.
            reply("530 not logged in");
        } else if (verb == QLatin1String("PWD")) {
            reply("257 \"" + cwd.toUtf8() + "\"");
        } else if (verb == QLatin1String("CWD")) {
            const QString p = resolve(arg);
            if (!p.isEmpty() && QFileInfo(local(p)).isDir()) {
                cwd = p;
                reply("250 ok");
            } else {
                reply("550 no such folder");
            }
        } else if (verb == QLatin1String("TYPE")) {
            reply("200 type set");
        } else if (verb == QLatin1String("PASV")) {
            int dataPort = 0;
            // The socket must listen before the reply is sent, since the client connects as soon
            // as it reads the port. The port travels as two numbers: 50000 is sent as 195,80, that
            // is 195 * 256 + 80.
            dataListen = listenLoopback(dataPort);
            reply(QStringLiteral("227 Entering Passive Mode (127,0,0,1,%1,%2)").arg(dataPort / 256).arg(dataPort % 256).toUtf8());
        } else if (verb == QLatin1String("SIZE")) {
            const QString p = resolve(arg);
            // A reportedSize of 0 or more replaces the real size in the answer, which lets a test
            // announce a size that does not match the file.
            const QFileInfo fi(local(p));
            if (!p.isEmpty() && fi.isFile())
                reply("213 " + QByteArray::number(reportedSize >= 0 ? qint64(reportedSize) : fi.size()));
            else reply("550 no such file");
        } else if (verb == QLatin1String("RNFR")) {
            // Kept until RNTO, which carries out the rename with it.
            renameFrom = resolve(arg);
            reply(!renameFrom.isEmpty() && QFileInfo::exists(local(renameFrom)) ? "350 ready" : "550 no such file");
        } else if (verb == QLatin1String("RNTO")) {
            const QString to = resolve(arg);
            // QFile::rename does not overwrite, so an existing target has to go first.
            QFile::remove(local(to));
            reply(!to.isEmpty() && QFile::rename(local(renameFrom), local(to)) ? "250 renamed" : "550 rename failed");
        } else if (verb == QLatin1String("DELE")) {
            const QString p = resolve(arg);
            reply(!p.isEmpty() && QFile::remove(local(p)) ? "250 deleted" : "550 no such file");
        } else if (verb == QLatin1String("STOR")) {
            const QString p = resolve(arg);
            // Refused before the 150, because without a PASV there is no socket to receive the
            // data on.
            if (p.isEmpty() || dataListen < 0) {
                reply("550 refused");
                continue;
            }
            reply("150 send it");
            // The client marks the end of an upload by closing the data connection, so everything
            // is read until then.
            const int c = openData();
            QByteArray data;
            char buf[65536];
            ssize_t n;
            while (c >= 0 && (n = ::recv(c, buf, sizeof buf, 0)) > 0) data.append(buf, n);
            if (c >= 0) ::close(c);
            // Drops bytes from the end but still answers 226: with truncateStore at 10, an upload
            // of 1000 bytes is stored as 990. The minimum covers uploads shorter than the cut.
            data.chop(qMin<qsizetype>(truncateStore, data.size()));
            // Decided after the upload has been read, so the client learns of it only from the
            // final reply. A file already there stays as it was.
            if (refuseStore) {
                reply("452 insufficient storage");
                continue;
            }
            QFile f(local(p));
            const bool ok = f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
            f.close();
            reply(ok ? "226 stored" : "451 write failed");
        } else if (verb == QLatin1String("RETR")) {
            const QString p = resolve(arg);
            QFile f(local(p));
            if (p.isEmpty() || dataListen < 0 || !f.open(QIODevice::ReadOnly)) {
                reply("550 no such file");
                continue;
            }
            reply("150 here it comes");
            const int c = openData();
            if (c >= 0 && stallRetrieve) {
                // Sends at most the first 1000 bytes and then holds the connection silent for
                // about ten seconds, or until stop_. It closes without a 226, so the client sees
                // an unfinished transfer.
                sendAll(c, f.read(1000));
                for (int i = 0; i < 1000 && !stop_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
                ::close(c);
                continue;
            }
            if (c >= 0) {
                // The close that follows marks the end of the file for the client, so it comes
                // before the 226.
                sendAll(c, f.readAll());
                ::close(c);
            }
            reply("226 sent");
        } else if (verb == QLatin1String("REST")) {
            reply("350 restarting");
        } else if (verb == QLatin1String("NOOP")) {
            reply("200 ok");
        } else {
            reply("502 not implemented");
        }
    }
    // A PASV that no transfer followed leaves its socket open until here.
    if (dataListen >= 0) ::close(dataListen);
}

} // namespace commtest

namespace commtest {

// ---------------------------------------------------------------------------------------------
// vsftpd
// ---------------------------------------------------------------------------------------------

VsftpdServer::VsftpdServer(const QString& extraConfig) {
    // Each early return leaves its reason in why_; reaching a connection in the loop at the end
    // leaves it unset.
    const QString program = QStringLiteral("/usr/sbin/vsftpd");
    const passwd* ftpUser = ::getpwnam("ftp");
    if (!QFileInfo(program).isExecutable()) {
        why_ = QStringLiteral("vsftpd is not installed (scripts/setup installs it)");
        return;
    }
    if (::geteuid() != 0 || !ftpUser) {
        why_ = QStringLiteral("vsftpd chroots its anonymous user and runs as the system user \"ftp\": it needs root");
        return;
    }
    root_ = dir_.file(QStringLiteral("root"));
    QDir().mkpath(root_);
    // The root belongs to the running user and is not writable for others, because vsftpd refuses
    // an anonymous root its ftp user can write to. Uploads therefore need a folder from
    // makeFolder().
    QFile::setPermissions(root_, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                     QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                     QFileDevice::ExeOther);
    // The temporary folder itself must let the ftp user through to the root.
    QFile::setPermissions(dir_.path(), QFile::permissions(root_));
    // A free port: taken from the kernel, released, and given to the server at once.
    const int probe = listenLoopback(port_);
    ::close(probe);
    const QString conf = dir_.file(QStringLiteral("vsftpd.conf"));
    QFile f(conf);
    f.open(QIODevice::WriteOnly);
    // background=NO keeps the server in the process that was started, so pid_ stays the right one
    // to end. The caller's extra settings are added after these.
    f.write(QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\nbackground=NO\n"
                           "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\nanon_root=%2\n"
                           "write_enable=YES\nanon_upload_enable=YES\nanon_other_write_enable=YES\nanon_umask=022\n"
                           "pasv_enable=YES\npasv_address=127.0.0.1\nconnect_from_port_20=NO\n"
                           "seccomp_sandbox=NO\nisolate=NO\nisolate_network=NO\nxferlog_enable=NO\nsyslog_enable=NO\n"
                           "vsftpd_log_file=%3\nsecure_chroot_dir=/var/run/vsftpd/empty\npam_service_name=vsftpd\n")
                .arg(port_)
                .arg(root_, dir_.file(QStringLiteral("vsftpd.log")))
                .toUtf8() +
            extraConfig.toUtf8());
    // Closed before the start so that the server reads the complete file.
    f.close();
    // vsftpd needs its secure_chroot_dir to exist, so it is created where the system has not done
    // so.
    if (!QFileInfo::exists(QStringLiteral("/var/run/vsftpd/empty"))) QDir().mkpath(QStringLiteral("/var/run/vsftpd/empty"));
    if (!QProcess::startDetached(program, {conf}, QString(), &pid_)) {
        why_ = QStringLiteral("vsftpd did not start");
        return;
    }
    // Ready when it accepts a connection (at most five seconds).
    for (int i = 0; i < 100; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(port_));
        const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        if (up) return;
        // 100 attempts with 50 ms between them make up the five seconds.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    why_ = QStringLiteral("vsftpd did not listen on port %1").arg(port_);
}

VsftpdServer::~VsftpdServer() {
    // Also a guard for kill, where a pid of 0 would address the test's own process group.
    if (pid_ > 0) {
        ::kill(pid_t(pid_), SIGTERM);
        ::waitpid(pid_t(pid_), nullptr, 0);
    }
}

void VsftpdServer::makeFolder(const QString& path) {
    // Missing parents are created as well, but only the last folder is handed to the ftp user,
    // which can then upload into it.
    QDir().mkpath(file(path));
    if (const passwd* ftpUser = ::getpwnam("ftp"))
        (void)::chown(QFile::encodeName(file(path)).constData(), ftpUser->pw_uid, ftpUser->pw_gid);
}

} // namespace commtest
