#pragma once
// The window of the host program that started us: disable, enable, activate it and post it a
// message with two parameters.
//
// A host "window handle" is a positive number the host chooses and passes on our command line.
// The host listens on a Unix datagram socket "host-<handle>.sock" in the runtime folder
// (platform/win/shell_folders.h); each operation is one datagram of ASCII text:
//   "disable", "enable", "activate", "post <message> <wParam> <lParam>" (decimal numbers).
// Sending never blocks: a handle with nobody listening, or a host whose queue is full, fails with
// false, as PostMessage does for a window that is gone.
#include <QString>

#include <optional>

namespace platform {

using WindowHandle = qint64;

class HostWindowLink {
public:
    explicit HostWindowLink(WindowHandle handle) : handle_(handle) {}
    WindowHandle handle() const { return handle_; }

    bool disable() const;
    bool enable() const;
    bool activate() const;
    bool postMessage(quint32 message, qint64 wParam, qint64 lParam) const;

    // Where the host with `handle` listens; empty for a handle of 0 or below, or when the runtime
    // folder is unusable.
    static QString socketPath(WindowHandle handle);

private:
    bool send(const QByteArray& datagram) const;
    WindowHandle handle_;
};

struct HostWindowMessage {
    enum class Kind { Disable, Enable, Activate, Post };
    Kind kind = Kind::Post;
    quint32 message = 0; // for Post
    qint64 wParam = 0;
    qint64 lParam = 0;

    // Null for a datagram that is none of the four forms.
    static std::optional<HostWindowMessage> parse(const QByteArray& datagram);
};

// The host's end: listens for the operations sent to `handle` (for tests and a host tool).
// A stale socket file of a host that died is replaced; a live one makes listening fail.
class HostWindowServer {
public:
    explicit HostWindowServer(WindowHandle handle);
    ~HostWindowServer();
    HostWindowServer(const HostWindowServer&) = delete;
    HostWindowServer& operator=(const HostWindowServer&) = delete;

    bool isListening() const { return fd_ >= 0; }
    // Takes operations only from the process `pid` (the program this host started), by the
    // sender credentials the kernel attaches to each datagram; 0 takes them from any process.
    void acceptOnlyFrom(qint64 pid) { peer_ = pid; }
    QString errorString() const { return error_; }
    WindowHandle handle() const { return handle_; }

    // The next operation, waiting at most `timeoutMs` milliseconds; null on timeout or error.
    // Datagrams that are not operations are dropped.
    std::optional<HostWindowMessage> receive(int timeoutMs);

private:
    WindowHandle handle_;
    int fd_ = -1;
    qint64 peer_ = 0;
    QString path_;
    QString error_;
};

} // namespace platform
