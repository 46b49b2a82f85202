/*
 * Passes window operations between processes as short text datagrams over a Unix socket whose file
 * name is built from the handle. The sending side opens a fresh socket for each operation and
 * learns only whether the datagram was queued, not whether the host acted on it. The server binds
 * once in its constructor, and receive then waits, checks the sender and parses until an operation
 * arrives or time runs out. Both ends build their address through SocketAddress, so they reach the
 * same file even when its path is long.
 */
#include "platform/win/host_window.h"

#include "platform/files/replacing_file.h"

#include "platform/win/shell_folders.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {

namespace {

// Reads errno, so call it straight after the failing call, before anything else can change it.
QString systemError() { return fileErrorCause(errno); }

// A socket's address. A path too long for one (a deep runtime folder, about 107 bytes at most) is
// reached through a descriptor of its folder, "/proc/self/fd/N/<name>", which the kernel resolves
// for this process as it would the path.
class SocketAddress {
public:
    explicit SocketAddress(const QString& path) {
        address_.sun_family = AF_UNIX;
        QByteArray native = QFile::encodeName(path);
        if (native.isEmpty())
            return;
        // The >= keeps room for a terminating zero, which comes from the zero-initialised
        // address_.
        if (native.size() >= qsizetype(sizeof(address_.sun_path))) {
            const qsizetype slash = native.lastIndexOf('/');
            // With no folder part, or only the root, there is no shorter way to name the file, and
            // the address stays invalid.
            if (slash <= 0)
                return;
            folder_ = ::open(native.left(slash).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC); // check-sources: outside data roots
            if (folder_ < 0)
                return;
            // The part from the slash on is kept: "/run/long/host-5.sock" with descriptor 7
            // becomes "/proc/self/fd/7/host-5.sock".
            native = "/proc/self/fd/" + QByteArray::number(folder_) + native.mid(slash);
            if (native.size() >= qsizetype(sizeof(address_.sun_path)))
                return;
        }
        std::memcpy(address_.sun_path, native.constData(), size_t(native.size()));
        valid_ = true;
    }
    ~SocketAddress() {
        if (folder_ >= 0)
            ::close(folder_);
    }
    // A copy would close folder_ a second time.
    SocketAddress(const SocketAddress&) = delete;
    SocketAddress& operator=(const SocketAddress&) = delete;
    bool isValid() const { return valid_; }
    // The address may name folder_ by its number, so it is usable only while this object lives.
    const sockaddr_un& get() const { return address_; }

private:
    sockaddr_un address_{};
    int folder_ = -1;
    bool valid_ = false;
};

// True when a live host is bound to the socket file at `address`.
bool someoneListens(const sockaddr_un& address) {
    const int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    // Connecting a datagram socket sends nothing to the host. It is refused when the file remains
    // but no socket is bound to it any more.
    const bool live =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    ::close(probe);
    return live;
}

bool parseNumber(const QByteArray& text, qint64& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

} // namespace

QString HostWindowLink::socketPath(WindowHandle handle) {
    if (handle <= 0)
        return {};
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/host-%1.sock").arg(handle);
}

bool HostWindowLink::send(const QByteArray& datagram) const {
    // A handle of 0 or below gives an empty path, which leaves the address invalid, so the send
    // fails before a socket is opened.
    const SocketAddress target(socketPath(handle_));
    if (!target.isValid())
        return false;
    const sockaddr_un& address = target.get();
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const ssize_t sent = ::sendto(fd, datagram.constData(), size_t(datagram.size()),
                                  MSG_DONTWAIT | MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    // A datagram is queued whole or not at all; failure gives -1, which never equals the size.
    return sent == datagram.size();
}

bool HostWindowLink::disable() const { return send("disable"); }
bool HostWindowLink::enable() const { return send("enable"); }
bool HostWindowLink::activate() const { return send("activate"); }

bool HostWindowLink::postMessage(quint32 message, qint64 wParam, qint64 lParam) const {
    return send("post " + QByteArray::number(message) + ' ' + QByteArray::number(wParam) + ' ' +
                QByteArray::number(lParam));
}

std::optional<HostWindowMessage> HostWindowMessage::parse(const QByteArray& datagram) {
    // Exactly one space may separate words: "post 1  2 3" splits into five, one of them empty, and
    // is rejected.
    const QList<QByteArray> words = datagram.split(' ');
    HostWindowMessage result;
    if (words.size() == 1) {
        if (words[0] == "disable")
            result.kind = Kind::Disable;
        else if (words[0] == "enable")
            result.kind = Kind::Enable;
        else if (words[0] == "activate")
            result.kind = Kind::Activate;
        else
            return std::nullopt;
        return result;
    }
    if (words.size() != 4 || words[0] != "post")
        return std::nullopt;
    bool ok = false;
    // The message must fit 32 unsigned bits, so "4294967296" is rejected, while the two parameters
    // are signed 64-bit numbers.
    result.message = words[1].toUInt(&ok);
    if (!ok || !parseNumber(words[2], result.wParam) || !parseNumber(words[3], result.lParam))
        return std::nullopt;
    // kind still has its default, Post.
    return result;
}

HostWindowServer::HostWindowServer(WindowHandle handle) : handle_(handle) {
    if (handle <= 0) {
        error_ = QStringLiteral("ウィンドウハンドル %1 が正の数ではありません").arg(handle);
        return;
    }
    const QString folder = runtimeFolder(&error_);
    if (folder.isEmpty())
        return;
    const QString path = folder + QStringLiteral("/host-%1.sock").arg(handle);
    const SocketAddress own(path);
    const sockaddr_un& address = own.get();
    if (!own.isValid()) {
        error_ = QStringLiteral("ソケットのパスが長すぎます: %1").arg(path);
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error_ = systemError();
        return;
    }
    int bindError = 0;
    auto bindIt = [&] {
        const bool ok =
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
        // Saved at once, because the probe and lstat below may overwrite errno before the message
        // is built.
        bindError = ok ? 0 : errno;
        return ok;
    };
    bool bound = bindIt();
    if (!bound && bindError == EADDRINUSE) {
        struct stat info {};
        // The probe comes before the unlink so that a running host keeps its name. lstat does not
        // follow a symbolic link, so a link or an ordinary file in this place is left alone and
        // the bind error is reported.
        if (someoneListens(address)) {
            error_ = QStringLiteral("別のホストが %1 で待ち受けています").arg(path);
        } else if (::lstat(address.sun_path, &info) == 0 && S_ISSOCK(info.st_mode)) { // check-sources: outside data roots
            // Left behind by a host that died.
            ::unlink(address.sun_path); // check-sources: outside data roots
            bound = bindIt();
        }
    }
    if (!bound) {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1: %2").arg(path, fileErrorCause(bindError));
        ::close(fd);
        return;
    }
    // The kernel attaches the sender's process id to each datagram, so a host can tell its own
    // program's operations from anyone else's.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof(on));
    // Set only after a successful bind: a failed constructor leaves isListening false, and the
    // destructor then does not unlink a socket file that belongs to another host.
    fd_ = fd;
    path_ = path;
}

HostWindowServer::~HostWindowServer() {
    if (fd_ >= 0) {
        ::close(fd_);
        ::unlink(QFile::encodeName(path_).constData()); // check-sources: outside data roots
    }
}

std::optional<HostWindowMessage> HostWindowServer::receive(int timeoutMs) {
    if (fd_ < 0)
        return std::nullopt;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Worked out anew each round, so interrupted waits and dropped datagrams share one limit:
        // after 300 of 1000 ms the next poll waits at most 700. A timeout of 0 or below polls
        // without waiting.
        const int left = int(qMax<qint64>(0, timeoutMs - clock.elapsed()));
        pollfd waitFor{fd_, POLLIN, 0};
        const int ready = ::poll(&waitFor, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        // The longest "post", with a 10-digit message and two 20-character parameters, takes 57
        // bytes.
        char buffer[256];
        // The CMSG macros read cmsghdr structures in place, so the raw bytes need that type's
        // alignment.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{buffer, sizeof(buffer)};
        msghdr header{};
        header.msg_iov = &io;
        header.msg_iovlen = 1;
        header.msg_control = control;
        header.msg_controllen = sizeof(control);
        // Should the datagram be gone after poll reported it, MSG_DONTWAIT gives EAGAIN and
        // another round instead of a wait without limit.
        const ssize_t size = ::recvmsg(fd_, &header, MSG_DONTWAIT);
        if (size < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            error_ = systemError();
            return std::nullopt;
        }
        qint64 sender = -1;
        for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred credentials{};
                std::memcpy(&credentials, CMSG_DATA(c), sizeof(credentials));
                sender = credentials.pid;
            }
        // Without credentials sender stays -1, which is no process id, so a server with a positive
        // peer_ drops the datagram.
        const bool fromPeer = peer_ == 0 || sender == peer_;
        if (fromPeer)
            if (auto message = HostWindowMessage::parse(QByteArray(buffer, size)))
                return message;
        // Needed besides the poll timeout: poll with 0 left still reports waiting datagrams, so a
        // steady stream of rejected ones would otherwise keep the loop going.
        if (clock.elapsed() >= timeoutMs)
            return std::nullopt;
    }
}

} // namespace platform
