#pragma once
// Replies of the member web service as the local HTTPS responder sends them: every value behind a
// key prefix of a fixed length, the slot list in its ten blocks.
#include <QByteArray>
#include <QList>
#include <QString>

namespace commtest {

// A field behind a key prefix of the given length, as the service lays out its lines.
inline QByteArray field(int prefix, const QByteArray& value) { return QByteArray(prefix, '#') + value; }
inline QByteArray b64(const QString& s) { return s.toUtf8().toBase64(); }

struct Slot {
    QByteArray folder;
    QString name;
    QByteArray nendo = "2026";
    QByteArray start = "2026/04/01 00:00:00", end = "2027/03/31 00:00:00";
    QByteArray up = "2026/05/10 09:30:15", down = "0000/00/00 00:00:00";
    QByteArray password = "pw01", version = "1700";
    QByteArray share = "1";
    QString opName, pcName;
};

inline Slot slot(const QByteArray& folder, const QString& name) {
    Slot s;
    s.folder = folder;
    s.name = name;
    return s;
}

inline QByteArray slotListReply(const QByteArray& status, const QList<Slot>& entries, bool cloud,
                         const QByteArray& leading = QByteArray()) {
    QList<QByteArray> l{"HTTP/1.1 200 OK", "Date: today", "Server: test", "Content-Type: text/plain",
                        field(10, status), field(7, "127.0.0.1"), field(7, "ftp-secret"), "COUNT=10"};
    for (int i = 0; i < 10; ++i) {
        Slot s = i < entries.size() ? entries.at(i) : Slot{};
        if (s.folder.isEmpty()) s.folder = "/" + QByteArray::number(i + 1).rightJustified(2, '0');
        l << field(13, s.folder) << field(10, b64(s.name)) << field(10, s.nendo) << field(11, s.start)
          << field(11, s.end) << field(10, s.up) << field(10, s.password) << field(12, s.version)
          << field(10, s.down);
        if (cloud) l << field(13, s.share) << field(14, b64(s.opName)) << field(14, b64(s.pcName));
    }
    return leading + l.join("\r\n") + "\r\n";
}

// A reply whose fifth line carries the status (1731, 1752, 1754 and the like).
inline QByteArray statusReply(const QByteArray& status) {
    return "HTTP/1.1 200 OK\r\na\r\nb\r\nc\r\n" + field(10, status) + "\r\n";
}

// A reply whose fifth line carries a time and the sixth the status (1824, 1834).
inline QByteArray timeReply(const QByteArray& time, const QByteArray& status = "000") {
    return "HTTP/1.1 200 OK\r\na\r\nb\r\nc\r\n" + field(7, time) + "\r\n" + field(10, status) + "\r\n";
}

// The code of a request as the responder received it ("1726" of "GET /request.php?Scode=1726&...").
inline QByteArray scodeOf(const QByteArray& request) {
    const qsizetype at = request.indexOf("Scode=");
    return at < 0 ? QByteArray() : request.mid(at + 6, 4);
}

} // namespace commtest
