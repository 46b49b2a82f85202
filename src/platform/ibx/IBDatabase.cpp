// Database attachments and transactions.
#include "fbapi.h"
#include "platform/signals/ending_signals.h"

#include <ibase.h>

#include <QRegularExpression>

namespace platform::ibx {
using namespace detail;

// Tells from the error code alone whether the connection itself is lost, as opposed to a statement
// that failed on a working one. noteFailure aborts the attachment for exactly these codes, so a
// code added here makes such an error final for the whole attachment and for the transactions and
// cursors open on it.
bool EIBError::IsConnectionGone(int ibErrorCode) {
    switch (ibErrorCode) {
    case isc_shutdown:
    case isc_att_shutdown:
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
        return true;
    default:
        return false;
    }
}

// The exchange on lost_ lets the first caller through and turns later ones away, also when two
// threads fail at the same moment; attach sets it back after a successful connect. An EIBError
// raised by the abort is dropped, so the caller's own error stays the one to report.
void detail::noteFailure(TIBDatabase* database, const EIBError& e) noexcept {
    if (!database || !EIBError::IsConnectionGone(e.IBErrorCode()) || database->lost_.exchange(true))
        return;
    // A rollback or a release still to come on a shut-down attachment would otherwise be sent and
    // then wait, without any bound, for the server to answer. The abort closes the connection
    // here without asking the server, and may run while another thread is inside a call on it.
    if (Firebird::IAttachment* a = database->attachment_) {
        try {
            Status st;
            guarded([&] { a->cancelOperation(&st, fb_cancel_abort); });
        } catch (const EIBError&) {
        }
    }
}

// ---- TIBDatabase ----

TIBDatabase::TIBDatabase() = default;

// Detaching comes first, while transactions and statements can still be ended through the
// attachment. Then both are told to forget this database, since they may outlive it and hold a
// bare pointer to it. The loops walk copies, so a change to a set during a call does not disturb
// them.
TIBDatabase::~TIBDatabase() {
    detachAll(true);
    for (TIBTransaction* t : std::set<TIBTransaction*>(transactions_))
        t->databaseGone(this);
    for (TIBSQL* s : std::set<TIBSQL*>(statements_))
        s->databaseGone();
}

void TIBDatabase::Open() {
    if (attachment_)
        return;
    attach(false, 0);
}

void TIBDatabase::CreateDatabase(int pageSize) {
    if (attachment_)
        throwClient(QStringLiteral("The database is already connected"));
    attach(true, pageSize);
}

// Builds the parameter block from Params, then attaches or creates with it. The character set
// falls back to UTF8 and serves the connection and, when creating, the new database as well.
// attachment_ is assigned after the engine call has succeeded, so a failure leaves the object
// closed.
void TIBDatabase::attach(bool create, int pageSize) {
    if (DatabaseName.trimmed().isEmpty())
        throwClient(QStringLiteral("No database name given"));
    Xpb dpb(Firebird::IXpbBuilder::DPB);
    guarded([&] {
        const QByteArray user = paramValue(Params, "user_name").toUtf8();
        const QByteArray password = paramValue(Params, "password").toUtf8();
        QByteArray charset = paramValue(Params, "lc_ctype").toUtf8();
        const QByteArray role = paramValue(Params, "sql_role_name").toUtf8();
        if (charset.isEmpty())
            charset = "UTF8";
        // Names and passwords travel as UTF-8.
        dpb->insertTag(dpb.st(), isc_dpb_utf8_filename);
        if (!user.isEmpty())
            dpb->insertString(dpb.st(), isc_dpb_user_name, user.constData());
        if (!password.isEmpty())
            dpb->insertString(dpb.st(), isc_dpb_password, password.constData());
        if (!role.isEmpty())
            dpb->insertString(dpb.st(), isc_dpb_sql_role_name, role.constData());
        dpb->insertString(dpb.st(), isc_dpb_lc_ctype, charset.constData());
        dpb->insertInt(dpb.st(), isc_dpb_sql_dialect, SQLDialect);
        // "force_write=0|1" switches the database's forced writes (its owner only).
        const QString forceWrite = paramValue(Params, "force_write");
        if (!forceWrite.isEmpty())
            dpb->insertInt(dpb.st(), isc_dpb_force_write, forceWrite.toInt() != 0 ? 1 : 0);
        if (create) {
            dpb->insertInt(dpb.st(), isc_dpb_page_size, pageSize > 0 ? pageSize : 16384);
            dpb->insertString(dpb.st(), isc_dpb_set_db_charset, charset.constData());
            dpb->insertInt(dpb.st(), isc_dpb_set_db_sql_dialect, SQLDialect);
        }
    });
    const QByteArray name = DatabaseName.toUtf8();
    Status st;
    try {
        attachment_ = guarded([&] {
            // The engine starts (and installs its own signal handlers) at the first attachment:
            // the program's ending signals wait meanwhile and are its own again, however it went.
            const EndingSignalsHeld held;
            return create ? provider()->createDatabase(&st, name.constData(), dpb.length(), dpb.buffer())
                          : provider()->attachDatabase(&st, name.constData(), dpb.length(), dpb.buffer());
        });
    } catch (const EIBError& e) {
        // A local path goes to the embedded engine: when it could not have its own lock folder,
        // that is the first thing to say.
        const QString problem = DatabaseName.startsWith(QLatin1Char('/')) ? embeddedLockFolderProblem() : QString();
        // Without a lock folder problem the engine's error goes on unchanged. Otherwise its codes
        // are kept and the sentence is put before its message, so code that looks at the codes
        // works the same in both cases.
        if (problem.isEmpty())
            throw;
        throw EIBError(e.IBErrorCode(), e.SQLCode(),
                       QStringLiteral("データベースエンジンのロックフォルダを使用できません（%1）。\n%2").arg(problem, e.Message()));
    }
    // A new attachment starts unmarked; left at true, noteFailure would ignore the loss of this
    // connection.
    lost_.store(false, std::memory_order_release);
}

// Takes things down from the inside out: statements, then transactions, since the engine refuses
// to detach while one is open, then the attachment. Work not committed is rolled back. With force,
// errors are swallowed and the closing goes on; without it, a failed rollback leaves early with
// the attachment still in place.
void TIBDatabase::detachAll(bool force) {
    if (!attachment_)
        return;
    for (TIBSQL* s : std::set<TIBSQL*>(statements_))
        s->releaseStatement(true);
    for (TIBTransaction* t : std::set<TIBTransaction*>(transactions_)) {
        if (!t->Active())
            continue;
        try {
            t->Rollback();
        } catch (const EIBError&) {
            if (!force)
                throw;
        }
    }
    Firebird::IAttachment* a = attachment_;
    try {
        Status st;
        // A signal that interrupts one of the engine's calls in the detach leaves EINTR behind
        // for its shared-file loop too: the ending signals wait meanwhile, as at the attach.
        const EndingSignalsHeld held;
        guarded([&] { a->detach(&st); });
        attachment_ = nullptr;
        held_.reset();
    } catch (const EIBError&) {
        // A failed detach has not given up the interface, so it is released by hand. The object
        // counts as closed afterwards, even when the error is passed on.
        a->release();
        attachment_ = nullptr;
        held_.reset();
        if (!force)
            throw;
    }
}

void TIBDatabase::Close() { detachAll(false); }

void TIBDatabase::ForceClose() { detachAll(true); }

// Asks the server instead of trusting the pointer, which stays set after the line has dropped. A
// failed ping is answered with false and not raised.
bool TIBDatabase::TestConnected() {
    if (!attachment_)
        return false;
    try {
        Status st;
        guardedOn(this, [&] { attachment_->ping(&st); });
        return true;
    } catch (const EIBError&) {
        return false;
    }
}

// Statements and transactions are finished first, as for a detach. attachment_ is cleared after
// the engine call has succeeded, so a refused drop leaves it set.
void TIBDatabase::DropDatabase() {
    if (!attachment_)
        throwClient(QStringLiteral("The database is not connected"));
    for (TIBSQL* s : std::set<TIBSQL*>(statements_))
        s->releaseStatement(true);
    for (TIBTransaction* t : std::set<TIBTransaction*>(transactions_))
        if (t->Active())
            t->Rollback();
    Status st;
    guarded([&] { attachment_->dropDatabase(&st); });
    attachment_ = nullptr; // dropDatabase releases the attachment on success
    held_.reset();
}

// ---- TIBTransaction ----

TIBTransaction::TIBTransaction(TIBDatabase* database) {
    if (database)
        AddDatabase(database);
}

// A transaction still running is rolled back, so work without an explicit commit is discarded. If
// that fails, the handle is released on this side alone, because a destructor must not throw.
TIBTransaction::~TIBTransaction() {
    if (transaction_) {
        try {
            closeCursors();
            Status st;
            guardedOn(DefaultDatabase(), [&] { transaction_->rollback(&st); });
        } catch (const EIBError&) {
            transaction_->release();
        }
        transaction_ = nullptr;
    }
    for (TIBSQL* s : std::set<TIBSQL*>(statements_))
        s->transactionGone();
    for (TIBDatabase* d : databases_)
        d->transactions_.erase(this);
}

// Replaces the whole list, not just its first entry: databases added earlier are gone afterwards.
// With null the transaction has no database, and StartTransaction then raises an error.
void TIBTransaction::SetDefaultDatabase(TIBDatabase* database) {
    if (Active())
        throwClient(QStringLiteral("Cannot change the database of an active transaction"));
    for (TIBDatabase* d : databases_)
        d->transactions_.erase(this);
    databases_.clear();
    if (database)
        AddDatabase(database);
}

// Keeps both directions in step: the list here and the database's set of transactions, which
// TIBDatabase walks when it detaches. A database added twice is ignored; a doubled entry would
// turn a plain transaction into a distributed one.
void TIBTransaction::AddDatabase(TIBDatabase* database) {
    if (!database)
        return;
    if (Active())
        throwClient(QStringLiteral("Cannot add a database to an active transaction"));
    for (TIBDatabase* d : databases_)
        if (d == database)
            return;
    databases_.push_back(database);
    database->transactions_.insert(this);
}

void TIBTransaction::RemoveDatabase(TIBDatabase* database) {
    if (Active())
        throwClient(QStringLiteral("Cannot remove a database from an active transaction"));
    std::erase(databases_, database);
    if (database)
        database->transactions_.erase(this);
}

// Called by the dying database after it has detached. When no database is left, a handle that
// could not be ended there is released without a rollback, since there is no attachment to send it
// through.
void TIBTransaction::databaseGone(TIBDatabase* database) {
    std::erase(databases_, database);
    if (databases_.empty() && transaction_) {
        transaction_->release();
        transaction_ = nullptr;
    }
}

void TIBTransaction::StartTransaction() {
    if (transaction_)
        throwClient(QStringLiteral("Transaction is already active"));
    if (databases_.empty())
        throwClient(QStringLiteral("The transaction has no database"));
    for (TIBDatabase* d : databases_)
        if (!d->Connected())
            throwClient(QStringLiteral("Database not connected: %1").arg(d->DatabaseName));

    Xpb tpb(Firebird::IXpbBuilder::TPB);
    guarded([&] {
        // The tags go into the block in the order of Params, for example read_committed,
        // rec_version, nowait. Case and surrounding blanks do not matter, but an unknown word is
        // an error, so a typing mistake cannot silently give another isolation level.
        for (const QString& raw : Params) {
            const QString p = raw.trimmed().toLower();
            int tag = 0;
            if (p == "read_committed") tag = isc_tpb_read_committed;
            else if (p == "rec_version") tag = isc_tpb_rec_version;
            else if (p == "no_rec_version") tag = isc_tpb_no_rec_version;
            else if (p == "nowait") tag = isc_tpb_nowait;
            else if (p == "wait") tag = isc_tpb_wait;
            else if (p == "concurrency") tag = isc_tpb_concurrency;
            else if (p == "consistency") tag = isc_tpb_consistency;
            else if (p == "read") tag = isc_tpb_read;
            else if (p == "write") tag = isc_tpb_write;
            else if (p.isEmpty()) continue;
            else throwClient(QStringLiteral("Unknown transaction parameter: %1").arg(raw));
            tpb->insertTag(tpb.st(), tag);
        }
    });
    Status st;
    if (databases_.size() == 1) {
        transaction_ = guardedOn(databases_.front(), [&] {
            return databases_.front()->attachment_->startTransaction(&st, tpb.length(), tpb.buffer());
        });
        return;
    }
    // Several databases: one distributed transaction, committed in two phases.
    transaction_ = guarded([&] {
        // A successful start consumes the builder, so dispose belongs in the error path alone.
        Firebird::IDtcStart* builder = master()->getDtc()->startBuilder(&st);
        try {
            for (TIBDatabase* d : databases_)
                builder->addWithTpb(&st, d->attachment_, tpb.length(), tpb.buffer());
            return builder->start(&st); // start disposes the builder
        } catch (...) {
            builder->dispose();
            throw;
        }
    });
}

void TIBTransaction::closeCursors() {
    for (TIBSQL* s : std::set<TIBSQL*>(statements_))
        s->releaseCursor(true);
}

// Cursors are closed first because they live in this transaction. If the engine call throws,
// transaction_ keeps its handle, so the transaction can still be rolled back; TransactionScope
// relies on that after a failed commit.
void TIBTransaction::end(bool commit) {
    if (!transaction_)
        throwClient(QStringLiteral("Transaction is not active"));
    closeCursors();
    Status st;
    guardedOn(DefaultDatabase(), [&] { commit ? transaction_->commit(&st) : transaction_->rollback(&st); });
    transaction_ = nullptr; // released by a successful commit or rollback
}

void TIBTransaction::Commit() { end(true); }

void TIBTransaction::Rollback() { end(false); }

// Starts a transaction when none is active and otherwise joins the running one. When joined,
// started_ stays false, so Commit, Rollback and the destructor do nothing and the outer owner
// decides. A helper with its own scope can thus be called alone or inside a larger unit of work.
TransactionScope::TransactionScope(TIBTransaction& transaction) : transaction_(transaction) {
    if (!transaction_.Active()) {
        transaction_.StartTransaction();
        started_ = true;
    }
}

TransactionScope::~TransactionScope() { Rollback(); }

void TransactionScope::Commit() {
    if (!started_)
        return;
    // A commit that fails leaves the transaction active and still ours: the destructor rolls it back.
    if (transaction_.Active())
        transaction_.Commit();
    started_ = false;
}

void TransactionScope::Rollback() noexcept {
    if (!started_)
        return;
    started_ = false;
    try {
        if (transaction_.Active())
            transaction_.Rollback();
    } catch (...) {
        // The error that brought us here is the one to report.
    }
}

// The name is pasted into the SQL text, so it has to be a plain identifier: a letter, then up to
// 30 letters, digits or underscores. active_ is set once the server has accepted the savepoint.
Savepoint::Savepoint(TIBTransaction& transaction, const QString& name) : transaction_(transaction), name_(name) {
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z][A-Za-z0-9_]{0,30}$"));
    if (!identifier.match(name).hasMatch())
        throw EIBError(EIBError::isc_dsql_error, -104, QStringLiteral("not a savepoint name: ") + name);
    if (!transaction_.Active())
        throw EIBError(EIBError::isc_dsql_error, -901, QStringLiteral("a savepoint needs an active transaction"));
    run(QStringLiteral("SAVEPOINT ") + name_);
    active_ = true;
}

Savepoint::~Savepoint() { Rollback(); }

void Savepoint::run(const QString& sql) {
    TIBSQL q(transaction_.DefaultDatabase(), &transaction_);
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.ExecQuery();
    q.Close();
}

void Savepoint::Release() {
    if (!active_)
        return;
    // Cleared first: when the release fails, the destructor does not go on to undo the work.
    active_ = false;
    if (transaction_.Active())
        run(QStringLiteral("RELEASE SAVEPOINT ") + name_);
}

void Savepoint::Rollback() noexcept {
    if (!active_)
        return;
    active_ = false;
    try {
        if (transaction_.Active()) {
            // Rolling back to a savepoint undoes the work after it but keeps the savepoint itself,
            // so a second statement removes it.
            run(QStringLiteral("ROLLBACK TO SAVEPOINT ") + name_);
            run(QStringLiteral("RELEASE SAVEPOINT ") + name_);
        }
    } catch (...) {
        // The error that brought us here is the one to report.
    }
}

// Makes the work permanent but goes on with the same handle, so unlike Commit it neither closes
// cursors nor clears transaction_.
void TIBTransaction::CommitRetaining() {
    if (!transaction_)
        throwClient(QStringLiteral("Transaction is not active"));
    Status st;
    guardedOn(DefaultDatabase(), [&] { transaction_->commitRetaining(&st); });
}

void TIBTransaction::RollbackRetaining() {
    if (!transaction_)
        throwClient(QStringLiteral("Transaction is not active"));
    Status st;
    guardedOn(DefaultDatabase(), [&] { transaction_->rollbackRetaining(&st); });
}

} // namespace platform::ibx
