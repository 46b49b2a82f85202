#include "fbapi.h"

#include <ibase.h>

namespace platform::ibx {

EIBError::EIBError(int ibErrorCode, int sqlCode, const QString& message)
    : std::runtime_error(message.toStdString()), ibErrorCode_(ibErrorCode), sqlCode_(sqlCode),
      message_(message) {}

namespace detail {

Firebird::IMaster* master() {
    static Firebird::IMaster* m = Firebird::fb_get_master_interface();
    return m;
}

Firebird::IUtil* util() { return master()->getUtilInterface(); }

Firebird::IProvider* provider() {
    // The dispatcher routes a plain path to the embedded engine and "host/port:path" to a server.
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status() : wrapper_(master()->getStatus()) {}
Status::~Status() { wrapper_.dispose(); }

void throwFrom(const Firebird::FbException& e) {
    const Firebird::IStatus* status = e.getStatus();
    const intptr_t* errors = status->getErrors();
    int code = 0;
    if (errors && errors[0] == isc_arg_gds)
        code = int(errors[1]);
    int sqlCode = int(isc_sqlcode(reinterpret_cast<const ISC_STATUS*>(errors)));
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    throw EIBError(code, sqlCode, QString::fromUtf8(buffer));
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
