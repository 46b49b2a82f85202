#pragma once
// A plain FTP client for moving one file to or from a server: passive mode, binary transfers, one
// control connection kept for a session of commands. Commands act in the server's current folder
// as a classic client does (change the folder, then name files in it).
#include <QString>

#include <memory>

#include "platform/net/tls_lines.h" // NetError, LiveMulti

namespace platform::net {

class FtpClient {
public:
    FtpClient();
    ~FtpClient();
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    QString host;
    int port = 21;
    QString user;
    QString password;
    // A transfer or command that moves fewer than `lowSpeedBytes` a second for `stallSeconds`
    // is a stalled one, and none may take longer than `deadlineSeconds`: each fails with NetError.
    int stallSeconds = 60;
    long lowSpeedBytes = 1;
    int deadlineSeconds = 3 * 3600;

    // Connects and logs in; NetError when either fails. Every wait keeps the thread's progress
    // point running and ends with EndedBySignal when the program is ending.
    void connect();
    // NetError when the server refuses the folder.
    void changeDir(const QString& folder);
    void setBinary();
    // The size the server reports for a file (relative to the current folder, or absolute); -1
    // when the server refuses to tell (no such file). NetError when the connection fails.
    qint64 size(const QString& name);
    void rename(const QString& from, const QString& to);
    void remove(const QString& name);
    // Stores the whole local file under `name`, replacing what the server holds.
    void put(const QString& localPath, const QString& name);
    // Fetches `name` into the local file, which is created or replaced once the transfer is
    // complete; a failed transfer leaves the earlier file (or none) as it was. A link at the
    // local name is replaced, never followed.
    void get(const QString& name, const QString& localPath);
    // Says goodbye and closes the connection; never fails.
    void disconnect();
    bool connected() const { return connected_; }

private:
    // Runs raw commands on the control connection; answers the last reply's code.
    int command(const QStringList& commands, bool failOnError, const char* step = "FTPコマンド");
    QByteArray urlFor(const QString& name) const;

    // Runs one transfer with the thread's progress point alive; NetError "<step>: <cause>".
    void perform(const char* step);

    void* handle_ = nullptr; // CURL*
    std::unique_ptr<LiveMulti> multi_; // keeps the control connection between commands
    bool connected_ = false;
    QByteArray lastReplies_;
};

} // namespace platform::net
