#pragma once
// Internal helpers over the Firebird OO API shared by the ibx sources.
#include "ibx.h"

#include <firebird/Interface.h>

#include <cerrno>
#include <functional>
#include <utility>

namespace platform::ibx::detail {

Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();
// Why the embedded engine could not be given its private lock folder ("folder ...: reason"),
// empty when it was or needed none.
QString embeddedLockFolderProblem();

// A status for one call, disposed at the end of the scope.
class Status {
public:
    Status();
    ~Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    Firebird::ThrowStatusWrapper* operator&() { return &wrapper_; }
    Firebird::ThrowStatusWrapper* get() { return &wrapper_; }

private:
    Firebird::ThrowStatusWrapper wrapper_;
};

[[noreturn]] void throwFrom(const Firebird::FbException& e);
[[noreturn]] void throwClient(const QString& message);

// Runs `body`, turning the engine's exceptions into EIBError.
//
// errno is cleared first: the engine's loop that checks a shared file it opens (its lock,
// monitoring and trace files) retries for as long as errno reads EINTR, without looking at the
// call's result, so an EINTR left by an earlier call of ours (the event loop's poll interrupted by
// a signal) made a detach spin for good.
template <typename F>
auto guarded(F&& body) -> decltype(body()) {
    errno = 0;
    try {
        return body();
    } catch (const Firebird::FbException& e) {
        throwFrom(e);
    }
}

// As guarded, for a call on the attachment of `database` (none: as guarded): an error saying the
// attachment is gone cuts its connection on this side (TIBDatabase::Lost).
template <typename F>
auto guardedOn(TIBDatabase* database, F&& body) -> decltype(body()) {
    try {
        return guarded(std::forward<F>(body));
    } catch (const EIBError& e) {
        noteFailure(database, e);
        throw;
    }
}

// Builds a parameter block (DPB, TPB, SPB) and owns the builder.
class Xpb {
public:
    Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb&) = delete;
    Xpb& operator=(const Xpb&) = delete;
    Firebird::IXpbBuilder* operator->() { return builder_; }
    const unsigned char* buffer();
    unsigned length();
    Firebird::ThrowStatusWrapper* st() { return status_.get(); }

private:
    Status status_;
    Firebird::IXpbBuilder* builder_ = nullptr;
};

// Splits "name=value" lines into the value for `name` (case-insensitive), or empty.
QString paramValue(const QStringList& params, const QString& name);

} // namespace platform::ibx::detail
