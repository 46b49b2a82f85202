#include "fbapi.h"

#include <ibase.h>

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/pinned_database.h"
#include "platform/win/shell_folders.h"

namespace platform::ibx {

EIBError::EIBError(int ibErrorCode, int sqlCode, const QString& message)
    : std::runtime_error(message.toStdString()), ibErrorCode_(ibErrorCode), sqlCode_(sqlCode),
      message_(message) {}

namespace detail {

namespace {

// Why the private lock folder could not be used (the folder and the reason), empty when it could
// or none was needed. The engine then falls back on its shared folder; should that fail too, its
// own message names only the shared folder.
QString& lockFolderProblem() {
    static QString problem;
    return problem;
}

// The embedded engine keeps its lock files in a folder that, by default, belongs to the group
// "firebird": a user outside that group could open no database at all. A user other than root
// therefore gets a private lock folder of its own, unless the environment names one. Two users
// never share a database through the embedded engine (the engine opens a file exclusively).
void prepareEmbeddedLockFolder() {
    if (::geteuid() == 0 || !qEnvironmentVariableIsEmpty("FIREBIRD_LOCK"))
        return;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = !runtime.isEmpty() && QFileInfo(runtime).isDir() // check-sources: outside data roots
                               ? runtime + QStringLiteral("/ovren-firebird")
                               : QStringLiteral("/tmp/ovren-firebird-%1").arg(::geteuid());
    QString error;
    if (!ensurePrivateFolder(folder, &error)) {
        lockFolderProblem() = error;
        return;
    }
    // Each run has a lock folder of its own in it. The engine's shared locks are not robust: a run
    // killed while it held one (in the middle of an attach) would leave every later run waiting at
    // its first attach for ever. Runs share no lock: the engine holds each database file it opens
    // exclusively. A dead run's folder goes at a later start; this run's is never freed, since the
    // engine uses it to the very end and nothing of the program runs after that.
    static const auto* const run = new LiveTempFolder(folder, QStringLiteral("run-")); // check-sources: outside data roots (the engine's lock folder)
    if (run->isValid())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(run->path()));
    else
        lockFolderProblem() = QStringLiteral("フォルダ %1：%2").arg(folder, fileErrorCause(run->error()));
}

} // namespace

Firebird::IMaster* master() {
    static Firebird::IMaster* m = [] {
        prepareEmbeddedLockFolder();
        return Firebird::fb_get_master_interface();
    }();
    return m;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

QString embeddedLockFolderProblem() {
    master();
    return lockFolderProblem();
}

Firebird::IProvider* provider() {
    // The dispatcher routes a plain path to the embedded engine and "host/port:path" to a server.
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status() : wrapper_(master()->getStatus()) {}
Status::~Status() { wrapper_.dispose(); }

namespace {

// The engine names a data set's file by the private name it was given for it (PrivateEngineName),
// which the operator never saw: each text argument of the status that is such a name becomes the
// file's own name in the message. The name is known only while the engine uses it, as here.
QString namedAsKnown(QString message, const intptr_t* arguments) {
    for (const intptr_t* a = arguments; a && *a != isc_arg_end;) {
        QString text;
        if (*a == isc_arg_cstring) {
            text = QString::fromUtf8(reinterpret_cast<const char*>(a[2]), qsizetype(a[1]));
            a += 3;
        } else {
            if (*a == isc_arg_string || *a == isc_arg_interpreted)
                text = QString::fromUtf8(reinterpret_cast<const char*>(a[1]));
            a += 2;
        }
        if (text.isEmpty())
            continue;
        // A pin given as a held folder's descriptor path is named by the folder's own name too.
        const QString known = shownPath(withoutPrivateFolder(text));
        if (known != text)
            message.replace(text, known);
    }
    return message;
}

} // namespace

void throwFrom(const Firebird::FbException& e) {
    const Firebird::IStatus* status = e.getStatus();
    const intptr_t* errors = status->getErrors();
    int code = 0;
    if (errors && errors[0] == isc_arg_gds)
        code = int(errors[1]);
    int sqlCode = int(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors)));
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    throw EIBError(code, sqlCode, namedAsKnown(QString::fromUtf8(buffer), errors));
}

void throwClient(const QString& message) { throw EIBError(0, 0, message); }

Xpb::Xpb(unsigned kind) {
    builder_ = guarded([&] { return util()->getXpbBuilder(&status_, kind, nullptr, 0); });
}

Xpb::~Xpb() {
    if (builder_)
        builder_->dispose();
}

const unsigned char* Xpb::buffer() {
    return guarded([&] { return builder_->getBuffer(&status_); });
}

unsigned Xpb::length() {
    return guarded([&] { return builder_->getBufferLength(&status_); });
}

QString paramValue(const QStringList& params, const QString& name) {
    const QString prefix = name + '=';
    for (const QString& line : params)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

} // namespace detail
} // namespace platform::ibx
