#pragma once
// The database layer the program speaks to Firebird through: a thin owner of the Firebird 3 OO API
// with the shape of the components the program was designed around (database, transaction,
// statement, dataset query, stored procedure, services).
//
// - A database is named by a local path (opened in-process by the embedded engine) or by
//   "host/port:path" (a server).
// - Parameters are written ":NAME" in the SQL text and always bound, never pasted into it.
// - Every Firebird object is owned here and released on every path; a transaction still active when
//   it goes is rolled back.
// - Amounts are read as 64-bit integers scaled by 10,000 (NUMERIC/DECIMAL of any scale), date-times
//   also as TDateTime numbers (days since 1899-12-30, fraction = time of day).
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
class IService;
} // namespace Firebird

namespace platform::ibx {

// A database-client error with the engine's first error code and its SQL code.
class EIBError : public std::runtime_error {
public:
    EIBError(int ibErrorCode, int sqlCode, const QString& message);
    int IBErrorCode() const { return ibErrorCode_; }
    int SQLCode() const { return sqlCode_; }
    QString Message() const { return message_; }

    // Codes callers branch on.
    static constexpr int isc_bug_check = 335544333;       // internal consistency check
    static constexpr int isc_io_error = 335544344;        // I/O error (missing or unreadable file)
    static constexpr int isc_lock_conflict = 335544345;   // lock conflict on no wait transaction
    static constexpr int isc_login = 335544472;           // user name and password not defined
    static constexpr int isc_unique_key_violation = 335544665;
    static constexpr int isc_network_error = 335544721;   // unable to complete network request
    static constexpr int isc_deadlock = 335544336;
    static constexpr int isc_no_meta_update = 335544351;
    static constexpr int isc_dsql_error = 335544569;

    // The database was shut down or the connection to its server is gone: the attachment
    // answers nothing any more.
    static bool IsConnectionGone(int ibErrorCode);

private:
    int ibErrorCode_;
    int sqlCode_;
    QString message_;
};

// An attachment, backup or restore this layer refused before or after the engine took the file's
// name: a link or another file lay on the way to the held file (see pinned_database.h). The data is
// not faulty; it cannot be reached safely now.
class EIBPathRefused : public EIBError {
public:
    using EIBError::EIBError;
};

class TIBTransaction;
class TIBSQL;
class TIBDatabase;

namespace detail {
// Called with the error of any call on the database's attachment, from any thread.
void noteFailure(TIBDatabase* database, const EIBError& e) noexcept;
} // namespace detail

class TIBDatabase {
public:
    TIBDatabase();
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase&) = delete;
    TIBDatabase& operator=(const TIBDatabase&) = delete;

    QString DatabaseName;
    // "user_name=", "password=", "lc_ctype=", "sql_role_name=" lines.
    QStringList Params;
    int SQLDialect = 3;
    TIBTransaction* DefaultTransaction = nullptr;

    void Open();
    // Rolls back the transactions still active on this database, closes its statements, detaches.
    void Close();
    // As Close, but never fails: errors are dropped (a lost server, a dead attachment).
    void ForceClose();
    bool Connected() const { return attachment_ != nullptr; }
    void SetConnected(bool on) { on ? Open() : Close(); }
    // Asks the server whether the attachment still works.
    bool TestConnected();

    // Creates the database file named by DatabaseName with Params; default character set from
    // "lc_ctype=" (UTF8 when absent). Leaves the new database connected.
    void CreateDatabase(int pageSize = 16384);
    // Drops the connected database (the file is deleted).
    void DropDatabase();

    Firebird::IAttachment* handle() const { return attachment_; }
    // Kept until the attachment ends: what the name the engine was given needs meanwhile (the
    // private name of OpenPinned).
    void HoldWhileAttached(std::shared_ptr<const void> held) { held_ = std::move(held); }

    // A call on the attachment reported it gone (EIBError::IsConnectionGone). Its connection is
    // then cut on this side: what is still to be ended on it (a rollback, a statement's release,
    // the detach) fails at once instead of waiting for a server that may never answer.
    bool Lost() const { return lost_.load(std::memory_order_acquire); }

private:
    friend class TIBTransaction;
    friend class TIBSQL;
    friend void detail::noteFailure(TIBDatabase* database, const EIBError& e) noexcept;
    void attach(bool create, int pageSize);
    void detachAll(bool force);

    Firebird::IAttachment* attachment_ = nullptr;
    std::shared_ptr<const void> held_;
    std::atomic<bool> lost_{false};
    std::set<TIBTransaction*> transactions_;
    std::set<TIBSQL*> statements_;
};

class TIBTransaction {
public:
    explicit TIBTransaction(TIBDatabase* database = nullptr);
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction&) = delete;
    TIBTransaction& operator=(const TIBTransaction&) = delete;

    // "read_committed", "rec_version", "nowait", "wait", "concurrency", "consistency", "read",
    // "write", "no_rec_version"; empty means the engine's default (concurrency, wait, write).
    QStringList Params;

    TIBDatabase* DefaultDatabase() const { return databases_.empty() ? nullptr : databases_.front(); }
    void SetDefaultDatabase(TIBDatabase* database);
    // A transaction over several databases commits them together (two-phase).
    void AddDatabase(TIBDatabase* database);
    void RemoveDatabase(TIBDatabase* database);
    const std::vector<TIBDatabase*>& Databases() const { return databases_; }

    bool Active() const { return transaction_ != nullptr; }
    bool InTransaction() const { return Active(); }
    void StartTransaction();
    void Commit();
    void CommitRetaining();
    void Rollback();
    void RollbackRetaining();

    Firebird::ITransaction* handle() const { return transaction_; }

private:
    friend class TIBDatabase;
    friend class TIBSQL;
    void closeCursors();
    void end(bool commit);
    void databaseGone(TIBDatabase* database);

    std::vector<TIBDatabase*> databases_;
    Firebird::ITransaction* transaction_ = nullptr;
    std::set<TIBSQL*> statements_;
};

// The one way a step owns a transaction: it starts the transaction only when none is active,
// Commit() commits only what it started, and leaving the scope without Commit() (an error) rolls
// back only what it started. A transaction that was active already is the caller's: the scope
// neither commits nor rolls it back, so a caller's unit of work stays whole.
class TransactionScope {
public:
    explicit TransactionScope(TIBTransaction& transaction);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

    // Commits when this scope started the transaction; otherwise leaves it to its owner.
    void Commit();
    // Rolls back now when this scope started the transaction (the error is the caller's to report).
    void Rollback() noexcept;
    bool Started() const { return started_; }
    TIBTransaction& Transaction() const { return transaction_; }

private:
    TIBTransaction& transaction_;
    bool started_ = false;
};

// A savepoint in an active transaction, for a unit of work that must be all or nothing inside a
// transaction it does not own: leaving the scope without Release() undoes the work done since the
// savepoint and nothing before it; the transaction stays active and is its owner's to end.
class Savepoint {
public:
    // `name` is an SQL identifier (letters, digits, "_"); anything else is refused.
    Savepoint(TIBTransaction& transaction, const QString& name);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps the work done since the savepoint (in the transaction, not yet committed).
    void Release();
    // Undoes the work done since the savepoint now (the error is the caller's to report).
    void Rollback() noexcept;

private:
    void run(const QString& sql);
    TIBTransaction& transaction_;
    QString name_;
    bool active_ = false;
};

// One field of the current row.
class TIBField {
public:
    TIBField() = default;
    QString FieldName() const { return name_; }
    bool IsNull() const { return value_.isNull() || !value_.isValid(); }
    QString AsString() const;
    int AsInteger() const;
    qint64 AsInt64() const;
    // Amount scaled by 10,000 (rounded half away from zero from finer scales).
    qint64 AsCurrency() const;
    double AsFloat() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QDateTime AsDateTime() const;
    // Days since 1899-12-30 with the time of day as fraction; 0 for null.
    double AsTDateTime() const;
    QByteArray AsBytes() const;
    QVariant Value() const { return value_; }

private:
    friend class TIBSQL;
    QString name_;
    QVariant value_;
    int scale_ = 0; // for exact numerics held as qint64
    bool textBlob_ = false;
};

// A parameter value to bind.
class TIBParam {
public:
    QString Name() const { return name_; }
    void setString(const QString& v) { value_ = v; }
    void setInteger(int v) { value_ = qint64(v); }
    void setInt64(qint64 v) { value_ = v; }
    // Amount scaled by 10,000.
    void setCurrency(qint64 scaled);
    void setDouble(double v) { value_ = v; }
    void setBoolean(bool v) { value_ = v; }
    void setDate(const QDate& v) { value_ = v.isValid() ? QVariant(v) : QVariant(); }
    void setDateTime(const QDateTime& v) { value_ = v.isValid() ? QVariant(v) : QVariant(); }
    // A TDateTime number; 0 binds null ("no date").
    void setTDateTime(double v);
    void setBytes(const QByteArray& v) { value_ = v; }
    void setNull() { value_ = QVariant(); }
    void setValue(const QVariant& v) { value_ = v; }
    bool IsNull() const { return value_.isNull() || !value_.isValid(); }
    QVariant Value() const { return value_; }

private:
    friend class TIBSQL;
    friend class TIBStoredProc;
    QString name_;
    QVariant value_;
};

// A statement: prepare, bind ":NAME" parameters, execute, walk the rows. Rows are fetched on demand;
// with `keepRows` (the dataset query) they are kept so the caller can go back and count them.
class TIBSQL {
public:
    explicit TIBSQL(TIBDatabase* database = nullptr, TIBTransaction* transaction = nullptr);
    virtual ~TIBSQL();
    TIBSQL(const TIBSQL&) = delete;
    TIBSQL& operator=(const TIBSQL&) = delete;

    void SetDatabase(TIBDatabase* database);
    // Puts the statement on another transaction (closing an open cursor).
    void SetTransaction(TIBTransaction* transaction);
    TIBDatabase* Database() const { return database_; }
    TIBTransaction* Transaction() const { return transaction_; }

    // Setting the text unprepares the statement and resets the parameters.
    void SetSQL(const QString& sql);
    QString SQL() const { return sql_; }
    // Off: ":" in the text is left alone (PSQL bodies, scripts); no parameters are bound.
    bool ParamCheck = true;

    void Prepare();
    void Unprepare();
    bool Prepared() const { return statement_ != nullptr; }
    // The engine's plan for the statement (prepared first when it is not).
    QString Plan();

    TIBParam& ParamByName(const QString& name);
    bool HasParam(const QString& name) const;
    QStringList ParamNames() const;

    // Runs the statement; a select opens its cursor on the first row.
    void ExecQuery();
    void Close();
    bool Open() const { return open_; }
    bool Eof() const { return eof_; }
    void Next();
    int RowsAffected() const { return rowsAffected_; }

    int FieldCount() const { return int(fields_.size()); }
    const TIBField& Fields(int index) const;
    const TIBField& FieldByName(const QString& name) const;
    bool HasField(const QString& name) const;
    // Index of the field `name`; a missing field raises EIBError.
    int FieldIndex(const QString& name) const;

    // Rows read without building a value per column, for long walks over many rows. When set
    // before ExecQuery (a dataset query ignores it), Fields and FieldByName hold nothing and the
    // columns of the current row are read straight from the fetched row by index.
    bool RawRows = false;
    bool RawIsNull(int index) const;
    // Integers and exact numerics (0 for null): whole units, rounded half away from zero, and
    // amounts scaled by 10,000 (as TIBField's AsInt64 and AsCurrency).
    qint64 RawInt64(int index) const;
    qint64 RawCurrency(int index) const;
    // A DATE or TIMESTAMP column as days since 1899-12-30, the time of day dropped; 0 for null.
    int RawDayNumber(int index) const;
    // A CHAR or VARCHAR column's bytes in the connection's character set (UTF-8 here), a CHAR
    // without its padding; empty for null. Valid until the next row is fetched.
    std::string_view RawText(int index) const;

protected:
    void requireOpen() const;
    void fetchRow();
    void decodeRow();
    bool keepRows_ = false;
    std::vector<std::vector<TIBField>> rows_;
    int current_ = -1;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<TIBField> fields_;
    void fetchAll();

private:
    friend class TIBDatabase;
    friend class TIBTransaction;
    friend class TIBRawRow;
    friend class TIBRowReader;
    struct Impl;
    const unsigned char* currentRawRow() const;
    int findField(const QString& name) const; // -1 when the statement has no such column
    void releaseCursor(bool quiet);
    void releaseStatement(bool quiet);
    void databaseGone();
    void transactionGone();

    TIBDatabase* database_ = nullptr;
    TIBTransaction* transaction_ = nullptr;
    QString sql_;
    QString preparedSql_;
    std::vector<TIBParam> params_;
    std::vector<int> paramOrder_; // position -> index into params_
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IResultSet* cursor_ = nullptr;
    std::unique_ptr<Impl> impl_;
    bool open_ = false;
    int rowsAffected_ = 0;
};

// A fetched row of a RawRows statement, read as the statement's Raw* accessors read its current
// row: from the statement's own buffer, or from one that outlives the cursor's move (the rows a
// TIBRowReader hands on). Valid while the statement stays prepared and the bytes live.
class TIBRawRow {
public:
    TIBRawRow() = default;
    TIBRawRow(const TIBSQL& statement, const unsigned char* row) : statement_(&statement), row_(row) {}
    bool RawIsNull(int index) const;
    qint64 RawInt64(int index) const;
    qint64 RawCurrency(int index) const;
    int RawDayNumber(int index) const;
    std::string_view RawText(int index) const;

private:
    const void* column(int index) const;
    qint64 exact(int index) const;
    const TIBSQL* statement_ = nullptr;
    const unsigned char* row_ = nullptr;
};

// Fetches the rows of an open RawRows statement on a thread of its own, `batches` batches of
// `batchRows` rows ahead of the caller, so that the engine reads the next rows while the caller
// works on these. The rows are fetched straight into the batches, never copied. Until the reader
// is gone nothing else may use the statement; it is then at its end. An error of the fetch is
// raised by next(), in the caller's thread, once the rows before it are handed on.
//
// The caller never waits without a bound: while it waits for rows it keeps a progress window
// painting and takes an end at every progress point (progressPoint), and a server that sends no
// row for ServerSilenceLimit() is given up: the attachment is cut on this side (as for a
// connection that broke) and next() raises EIBError (isc_net_read_err) with a Japanese message.
// The fetch thread is waited for on every way out; one that a silent server holds is freed the
// same way, sooner once the program ends.
class TIBRowReader {
public:
    explicit TIBRowReader(TIBSQL& statement, std::size_t batchRows = 64, std::size_t batches = 4);
    ~TIBRowReader(); // stops the fetch and waits for its thread
    TIBRowReader(const TIBRowReader&) = delete;
    TIBRowReader& operator=(const TIBRowReader&) = delete;
    // The next row, valid until the following call; false at the end.
    bool next(TIBRawRow& row);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// How long a row reader waits for a server that sends nothing: the environment variable
// OVREN_SERVER_SILENCE_SECONDS (whole seconds, 1 to 86400), 60 seconds without it.
std::chrono::milliseconds ServerSilenceLimit();

// The dataset query: the rows read are kept, so First/Last/Prior and RecordCount work.
class TIBQuery : public TIBSQL {
public:
    explicit TIBQuery(TIBDatabase* database = nullptr, TIBTransaction* transaction = nullptr);
    void Open() { ExecQuery(); }
    bool Active() const { return TIBSQL::Open(); }
    void ExecSQL() { ExecQuery(); }
    bool Bof() const { return bof_; }
    void First();
    void Last();
    void Prior();
    // Reads the remaining rows and answers the number of rows of the result.
    int RecordCount();
    bool IsEmpty();
};

// A stored procedure called by name: input parameters by name, output values as fields.
class TIBStoredProc {
public:
    explicit TIBStoredProc(TIBDatabase* database = nullptr, TIBTransaction* transaction = nullptr);
    void SetDatabase(TIBDatabase* database) { sql_.SetDatabase(database); }
    void SetTransaction(TIBTransaction* transaction) { sql_.SetTransaction(transaction); }
    QString StoredProcName;
    // Reads the procedure's input parameter names (in order) from the system tables.
    void Prepare();
    TIBParam& ParamByName(const QString& name);
    // EXECUTE PROCEDURE with the bound inputs; the outputs become fields.
    void ExecProc();
    const TIBField& FieldByName(const QString& name) const { return sql_.FieldByName(name); }
    QStringList InputNames() const { return inputs_; }

private:
    TIBSQL sql_;
    QString preparedFor_;
    QStringList inputs_;
    std::vector<TIBParam> values_;
};

// ---- Services manager ----

enum class TProtocol { Local, TCP };

class TIBCustomService {
public:
    TIBCustomService();
    virtual ~TIBCustomService();
    TIBCustomService(const TIBCustomService&) = delete;
    TIBCustomService& operator=(const TIBCustomService&) = delete;

    // Local: the embedded engine's services; TCP: "ServerName:service_mgr" (ServerName is
    // "host" or "host/port").
    TProtocol Protocol = TProtocol::Local;
    QString ServerName;
    QStringList Params; // "user_name=", "password="

    void Attach();
    void Detach();
    bool Active() const { return service_ != nullptr; }

    // Output of a started service, line by line; Eof when the service has finished and every
    // line has been taken.
    bool Eof() const { return eof_ && pending_.isEmpty(); }
    QString GetNextLine();
    // Runs the service to its end and answers all its output lines.
    QStringList ReadAll();

protected:
    void start(const std::vector<unsigned char>& spb);
    // `send`: items sent with the request (such as isc_info_svc_timeout and its seconds).
    std::vector<unsigned char> query(const std::vector<unsigned char>& items, unsigned bufferSize = 65535,
                                     const std::vector<unsigned char>& send = {});
    Firebird::IService* service_ = nullptr;
    bool eof_ = true;
    QStringList pending_;
    QByteArray partial_; // output after the last complete line
};

class TIBBackupService : public TIBCustomService {
public:
    QString DatabaseName;
    QString BackupFile;
    bool IgnoreLimbo = false;
    bool NoGarbageCollection = false;
    bool NonTransportable = false;
    bool Verbose = false;
    void ServiceStart();
};

class TIBRestoreService : public TIBCustomService {
public:
    // How many restores this process has handed to a services manager (local or a server's), so a
    // caller (or a test) can tell whether one was started at all.
    static int Started();

    QString DatabaseName;
    QString BackupFile;
    bool Replace = false;
    bool CreateNewDB = false;
    bool DeactivateIndexes = false;
    int PageSize = 0;
    int PageBuffers = 0;
    bool ReadOnly = false;
    bool Verbose = false;
    void ServiceStart();
};

class TIBValidationService : public TIBCustomService {
public:
    QString DatabaseName;
    bool ValidateFull = false;
    bool IgnoreChecksum = false;
    bool MendDB = false;
    void ServiceStart();
};

class TIBServerProperties : public TIBCustomService {
public:
    struct DatabaseInfo {
        int NoOfAttachments = 0;
        int NoOfDatabases = 0;
        QStringList DbName;
    };
    DatabaseInfo FetchDatabaseInfo();
    QString FetchServerVersion();
    // The server's installation folder.
    QString FetchRootDirectory();
};

} // namespace platform::ibx
