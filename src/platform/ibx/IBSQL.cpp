// Statements, bound parameters, fields and stored procedures.
#include "fbapi.h"
#include "sqlparams.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"
#include "platform/threads/thread_start.h"

#include <ibase.h>

#include <QHash>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace platform::ibx {
using namespace detail;

namespace {

// Character set ids as the engine reports them: UTF8 for text and OCTETS for plain bytes, which
// must be neither decoded nor trimmed.
constexpr unsigned kUtf8 = 4;
constexpr unsigned kOctets = 1;
// Day 0 of the TDateTime count; earlier days are negative, and 1900-01-01 is day 2.
const QDate kTDateTimeEpoch(1899, 12, 30);

qint64 pow10(int n) {
    qint64 r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

// Rescales an exact value from `scale` (power of ten) to `target`, rounding half away from zero.
qint64 rescale(qint64 v, int scale, int target) {
    if (scale == target)
        return v;
    // Going to a finer scale just adds zeros: 1250 at scale -2 becomes 125000 at -4, both meaning
    // 12.50.
    if (scale > target)
        return v * pow10(scale - target);
    // Going to a coarser scale divides and looks at the remainder: 1250 from scale -2 to 0 gives d
    // = 100, q = 12 and r = 50, and since 2 * 50 reaches 100 the result is 13. With a minus sign
    // it is -13, because the division truncates towards zero and the sign of v picks the
    // direction.
    const qint64 d = pow10(target - scale);
    const qint64 q = v / d;
    const qint64 r = v % d;
    if (2 * std::llabs(r) >= d)
        return v < 0 ? q - 1 : q + 1;
    return q;
}

// Writes a scaled integer as decimal text without passing through a double, so no digit is lost.
// -5 at scale -2 gives d = 100, a = 5 and frac "05", hence "-0.05": the padding keeps the inner
// zero, and the separate sign survives an integer part of 0.
QString exactText(qint64 v, int scale) {
    if (scale >= 0)
        return QString::number(v * pow10(scale));
    const qint64 d = pow10(-scale);
    const bool negative = v < 0;
    // Adding 1 before the negation and again after it keeps the smallest qint64 in range, whose
    // positive counterpart does not fit the type.
    const quint64 a = negative ? quint64(-(v + 1)) + 1 : quint64(v);
    QString frac = QString::number(a % quint64(d)).rightJustified(-scale, '0');
    return QStringLiteral("%1%2.%3").arg(negative ? "-" : "").arg(a / quint64(d)).arg(frac);
}

double toTDateTime(const QDateTime& dt) {
    const double days = kTDateTimeEpoch.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days + frac;
}

// Splits with floor, so the time counts forward from midnight for negative values too, as in
// toTDateTime: -0.25 becomes day -1 and 0.75, which is 1899-12-29 18:00.
QDateTime fromTDateTime(double v) {
    const double whole = std::floor(v);
    qint64 ms = qint64(std::llround((v - whole) * 86400000.0));
    QDate date = kTDateTimeEpoch.addDays(qint64(whole));
    // Rounding to milliseconds can reach a full day, as with 0.999999999, which gives 86400000;
    // that is midnight of the next day and no valid QTime.
    if (ms >= 86400000) {
        ms -= 86400000;
        date = date.addDays(1);
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace

// ---- TIBField ----

QString TIBField::AsString() const {
    if (IsNull())
        return {};
    // The type that decodeRow stored picks the form. Exact numbers keep their column's decimals,
    // so 1250 at scale -2 reads "12.50", and bytes are taken as UTF-8.
    switch (value_.typeId()) {
    case QMetaType::LongLong:
        return exactText(value_.toLongLong(), scale_);
    case QMetaType::QDate:
        return value_.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime:
        return value_.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case QMetaType::QTime:
        return value_.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value_.toByteArray());
    case QMetaType::Bool:
        return value_.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value_.toString();
    }
}

// Null reads as 0. Exact numbers and doubles are rounded, so 12.50 gives 13; other types go
// through their text, and a text that is no whole number raises an error naming the field.
qint64 TIBField::AsInt64() const {
    if (IsNull())
        return 0;
    if (value_.typeId() == QMetaType::LongLong)
        return rescale(value_.toLongLong(), scale_, 0);
    if (value_.typeId() == QMetaType::Double)
        return qint64(std::llround(value_.toDouble()));
    bool ok = false;
    const qint64 v = AsString().trimmed().toLongLong(&ok);
    if (!ok)
        throwClient(QStringLiteral("'%1' is not a valid integer value (field %2)").arg(AsString(), name_));
    return v;
}

int TIBField::AsInteger() const { return int(AsInt64()); }

// Answers an amount as an integer in ten-thousandths, so 12.50 is 125000; null is 0.
qint64 TIBField::AsCurrency() const {
    if (IsNull())
        return 0;
    if (value_.typeId() == QMetaType::LongLong)
        return rescale(value_.toLongLong(), scale_, -4);
    if (value_.typeId() == QMetaType::Double)
        return qint64(std::llround(value_.toDouble() * 10000.0));
    const QString text = AsString().trimmed();
    const int dot = text.indexOf('.');
    bool ok = false;
    qint64 v;
    if (dot < 0) {
        v = text.toLongLong(&ok) * 10000;
    } else {
        // Drops the point and treats the digits as an exact number: "12.34567" becomes 1234567 at
        // scale -5, which rescale rounds to 123457. The minus sign stays in front of the joined
        // digits, so "-0.5" works out as -5000.
        const QString frac = text.mid(dot + 1);
        v = QString(text.left(dot) + frac).toLongLong(&ok);
        v = rescale(v, -int(frac.size()), -4);
    }
    if (!ok)
        throwClient(QStringLiteral("'%1' is not a valid amount (field %2)").arg(text, name_));
    return v;
}

double TIBField::AsFloat() const {
    if (IsNull())
        return 0;
    if (value_.typeId() == QMetaType::LongLong)
        return double(value_.toLongLong()) / double(pow10(-scale_ > 0 ? -scale_ : 0)) *
               double(pow10(scale_ > 0 ? scale_ : 0));
    return value_.toDouble();
}

bool TIBField::AsBoolean() const {
    if (IsNull())
        return false;
    if (value_.typeId() == QMetaType::Bool)
        return value_.toBool();
    return AsInt64() != 0;
}

QDate TIBField::AsDate() const {
    if (IsNull())
        return {};
    if (value_.typeId() == QMetaType::QDateTime)
        return value_.toDateTime().date();
    return value_.toDate();
}

QDateTime TIBField::AsDateTime() const {
    if (IsNull())
        return {};
    if (value_.typeId() == QMetaType::QDate)
        return QDateTime(value_.toDate(), QTime(0, 0));
    if (value_.typeId() == QMetaType::QTime)
        return QDateTime(kTDateTimeEpoch, value_.toTime());
    return value_.toDateTime();
}

double TIBField::AsTDateTime() const {
    if (IsNull())
        return 0;
    // A date is counted in days as it stands: making it a local date-time first would ask the
    // time-zone rules (and the zone file) once per value, which costs more than the row's read.
    if (value_.typeId() == QMetaType::QDate)
        return double(kTDateTimeEpoch.daysTo(value_.toDate()));
    if (value_.typeId() == QMetaType::QTime)
        return value_.toTime().msecsSinceStartOfDay() / 86400000.0;
    return toTDateTime(AsDateTime());
}

QByteArray TIBField::AsBytes() const {
    if (IsNull())
        return {};
    if (value_.typeId() == QMetaType::QByteArray)
        return value_.toByteArray();
    return AsString().toUtf8();
}

// ---- TIBParam ----

void TIBParam::setCurrency(qint64 scaled) {
    // Held as text so the engine converts it exactly into the column's scale.
    value_ = QVariant::fromValue(exactText(scaled, -4));
}

// 0 stands for "no date" and is bound as null, so midnight of 1899-12-30 cannot be passed this
// way.
void TIBParam::setTDateTime(double v) {
    if (v == 0)
        value_ = QVariant();
    else
        value_ = fromTDateTime(v);
}

// ---- TIBSQL ----

struct TIBSQL::Impl {
    // Where each output column lies in outBuf, read once from the metadata.
    struct Column {
        unsigned offset = 0;
        unsigned nullOffset = 0;
        unsigned type = 0;
        unsigned length = 0;
        unsigned charset = 0;
        int scale = 0;
        int subType = 0;
    };
    // Owned by this object from Prepare on and released by clear. It describes the layout of
    // outBuf, so the two are set and dropped together.
    Firebird::IMessageMetadata* outMeta = nullptr;
    std::vector<unsigned char> outBuf;
    std::vector<Column> columns;
    QStringList fieldNames;
    QHash<QString, int> fieldIndex;
    bool parsedWithCheck = true;

    ~Impl() { clear(); }
    void clear() {
        if (outMeta)
            outMeta->release();
        outMeta = nullptr;
        outBuf.clear();
        columns.clear();
        fieldNames.clear();
        fieldIndex.clear();
    }
};

TIBSQL::TIBSQL(TIBDatabase* database, TIBTransaction* transaction) : impl_(std::make_unique<Impl>()) {
    SetDatabase(database);
    SetTransaction(transaction);
}

// ExecQuery may have entered the statement in the database's default transaction without it having
// a transaction of its own. It is removed there too, or that set would keep a dangling pointer.
TIBSQL::~TIBSQL() {
    releaseStatement(true);
    if (database_)
        database_->statements_.erase(this);
    if (transaction_)
        transaction_->statements_.erase(this);
    if (database_ && database_->DefaultTransaction)
        database_->DefaultTransaction->statements_.erase(this);
}

void TIBSQL::SetDatabase(TIBDatabase* database) {
    if (database == database_)
        return;
    // A prepared statement belongs to its attachment, so a change of database discards it, whereas
    // SetTransaction ends the cursor alone and keeps the statement prepared.
    releaseStatement(true);
    if (database_)
        database_->statements_.erase(this);
    database_ = database;
    if (database_)
        database_->statements_.insert(this);
}

void TIBSQL::SetTransaction(TIBTransaction* transaction) {
    if (transaction == transaction_)
        return;
    releaseCursor(true);
    if (transaction_)
        transaction_->statements_.erase(this);
    transaction_ = transaction;
    if (transaction_)
        transaction_->statements_.insert(this);
}

void TIBSQL::databaseGone() {
    releaseStatement(true);
    database_ = nullptr;
}

void TIBSQL::transactionGone() {
    releaseCursor(true);
    transaction_ = nullptr;
}

// Setting the same text again keeps the prepared statement and the parameter values, so a loop can
// call this on each pass at little cost. A new text drops both. With ParamCheck off no names are
// read and paramOrder_ stays empty, and ExecQuery then refuses a statement that has parameters.
void TIBSQL::SetSQL(const QString& sql) {
    if (sql == sql_ && impl_->parsedWithCheck == ParamCheck)
        return;
    releaseStatement(true);
    sql_ = sql;
    params_.clear();
    paramOrder_.clear();
    impl_->parsedWithCheck = ParamCheck;
    if (!ParamCheck)
        return;
    const ParsedSql parsed = parseNamedParams(sql);
    // A name used several times is one parameter with several places: for the names A, B, A
    // params_ holds A and B, and paramOrder_ becomes 0, 1, 0. ExecQuery walks paramOrder_ to fill
    // each place with the value of its name.
    for (const QString& name : parsed.names) {
        int index = -1;
        for (size_t i = 0; i < params_.size(); ++i)
            if (params_[i].name_ == name)
                index = int(i);
        if (index < 0) {
            TIBParam p;
            p.name_ = name;
            params_.push_back(p);
            index = int(params_.size()) - 1;
        }
        paramOrder_.push_back(index);
    }
}

// The reference points into params_ and holds until SetSQL takes a new text. The name is looked up
// in upper case, so the caller's spelling does not matter.
TIBParam& TIBSQL::ParamByName(const QString& name) {
    const QString key = name.toUpper();
    for (TIBParam& p : params_)
        if (p.name_ == key)
            return p;
    throwClient(QStringLiteral("Parameter %1 not found").arg(name));
}

bool TIBSQL::HasParam(const QString& name) const {
    const QString key = name.toUpper();
    for (const TIBParam& p : params_)
        if (p.name_ == key)
            return true;
    return false;
}

QStringList TIBSQL::ParamNames() const {
    QStringList names;
    for (const TIBParam& p : params_)
        names << p.name_;
    return names;
}

// The statement's own transaction comes first, then the default one of the database. Null means
// there is neither, which Prepare and ExecQuery report as an inactive transaction.
static TIBTransaction* effectiveTransaction(TIBSQL* s, TIBDatabase* db, TIBTransaction* own) {
    Q_UNUSED(s);
    if (own)
        return own;
    return db ? db->DefaultTransaction : nullptr;
}

QString TIBSQL::Plan() {
    Prepare();
    Status st;
    const char* plan = guardedOn(database_, [&] { return statement_->getPlan(&st, false); });
    return plan ? QString::fromUtf8(plan).trimmed() : QString();
}

// Does nothing for a statement that is already prepared, so Plan and ExecQuery can call it each
// time. It fills the column table, the name index and the output buffer once; decodeRow and the
// Raw readers work from these without asking the metadata again.
void TIBSQL::Prepare() {
    if (statement_)
        return;
    if (!database_ || !database_->Connected())
        throwClient(QStringLiteral("Database not connected"));
    TIBTransaction* tra = effectiveTransaction(this, database_, transaction_);
    if (!tra || !tra->Active())
        throwClient(QStringLiteral("Transaction is not active"));
    if (impl_->parsedWithCheck != ParamCheck) {
        const QString text = sql_;
        sql_.clear();
        SetSQL(text);
    }
    const QByteArray text = (ParamCheck ? parseNamedParams(sql_).sql : sql_).toUtf8();
    Status st;
    statement_ = guardedOn(database_, [&] {
        return database_->attachment_->prepare(&st, tra->handle(), 0, text.constData(), unsigned(database_->SQLDialect),
                                               Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    });
    try {
        guardedOn(database_, [&] {
            Firebird::IMessageMetadata* meta = statement_->getOutputMetadata(&st);
            // Stored at once, so that releaseStatement in the handler below frees it when a later
            // call fails.
            impl_->outMeta = meta;
            const unsigned count = meta->getCount(&st);
            impl_->outBuf.assign(meta->getMessageLength(&st), 0);
            for (unsigned i = 0; i < count; ++i) {
                QString name = QString::fromUtf8(meta->getAlias(&st, i));
                if (name.isEmpty())
                    name = QString::fromUtf8(meta->getField(&st, i));
                impl_->fieldNames << name;
                Impl::Column c;
                c.offset = meta->getOffset(&st, i);
                c.nullOffset = meta->getNullOffset(&st, i);
                // The lowest bit of a type code says that the column may be null; without it the
                // code matches the SQL_ constants used in the switches.
                c.type = meta->getType(&st, i) & ~1u;
                c.length = meta->getLength(&st, i);
                c.charset = meta->getCharSet(&st, i);
                c.scale = meta->getScale(&st, i);
                c.subType = meta->getSubType(&st, i);
                impl_->columns.push_back(c);
                // A repeated name stays with the first column that has it; the later ones are
                // reached by index.
                const QString key = name.toUpper();
                if (!impl_->fieldIndex.contains(key))
                    impl_->fieldIndex.insert(key, int(i));
            }
        });
    } catch (...) {
        releaseStatement(true);
        throw;
    }
    fields_.assign(impl_->fieldNames.size(), TIBField());
    for (int i = 0; i < impl_->fieldNames.size(); ++i)
        fields_[i].name_ = impl_->fieldNames[i];
    preparedSql_ = sql_;
}

void TIBSQL::Unprepare() { releaseStatement(false); }

// Ends the cursor and leaves the statement prepared for the next run. cursor_ is cleared before
// the call, so a failing close is not tried twice, and a cursor that could not be closed is
// released by hand. quiet is for callers that must not throw, such as the destructor.
void TIBSQL::releaseCursor(bool quiet) {
    if (cursor_) {
        Firebird::IResultSet* c = cursor_;
        cursor_ = nullptr;
        try {
            Status st;
            guardedOn(database_, [&] { c->close(&st); });
        } catch (const EIBError&) {
            c->release();
            if (!quiet)
                throw;
        }
    }
    open_ = false;
    eof_ = true;
    bof_ = true;
    rows_.clear();
    current_ = -1;
}

// The cursor goes first, since it fetches through the statement. impl_->clear drops the column
// table as well, so a later Prepare starts from empty lists and does not append to old ones.
void TIBSQL::releaseStatement(bool quiet) {
    releaseCursor(quiet);
    impl_->clear();
    if (statement_) {
        Firebird::IStatement* s = statement_;
        statement_ = nullptr;
        try {
            Status st;
            guardedOn(database_, [&] { s->free(&st); });
        } catch (const EIBError&) {
            s->release();
            if (!quiet)
                throw;
        }
    }
}

void TIBSQL::Close() { releaseCursor(false); }

namespace {

// Writes one blob and answers its id.
ISC_QUAD createBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, const QByteArray& data) {
    Status st;
    ISC_QUAD id{};
    guarded([&] {
        Firebird::IBlob* blob = att->createBlob(&st, tra, &id, 0, nullptr);
        try {
            // Sent in pieces of 32768 bytes: 70000 bytes go as 32768, 32768 and 4464. Empty data
            // sends no piece and makes an empty blob, which is not the same as null.
            for (qsizetype pos = 0; pos < data.size(); pos += 32768) {
                const qsizetype n = std::min<qsizetype>(32768, data.size() - pos);
                blob->putSegment(&st, unsigned(n), data.constData() + pos);
            }
            blob->close(&st);
        } catch (...) {
            // A successful close gives the interface back, so release is for the failed case
            // alone.
            blob->release();
            throw;
        }
    });
    return id;
}

QByteArray readBlob(Firebird::IAttachment* att, Firebird::ITransaction* tra, ISC_QUAD id) {
    Status st;
    QByteArray out;
    guarded([&] {
        Firebird::IBlob* blob = att->openBlob(&st, tra, &id, 0, nullptr);
        try {
            char buffer[32768];
            for (;;) {
                unsigned got = 0;
                // A segment longer than the buffer arrives over several calls, and each part is
                // appended. The loop therefore ends at RESULT_NO_DATA and not at a short read.
                const int rc = blob->getSegment(&st, sizeof buffer, buffer, &got);
                if (rc == Firebird::IStatus::RESULT_NO_DATA)
                    break;
                out.append(buffer, got);
            }
            blob->close(&st);
        } catch (...) {
            blob->release();
            throw;
        }
    });
    return out;
}

} // namespace

// Runs in three steps: describe the input message by the types of the values, fill its buffer,
// then open a cursor or execute. A select has its first row fetched on return, so eof_ tells at
// once whether there is one. Values are bound anew on each call, while the prepared statement is
// reused.
void TIBSQL::ExecQuery() {
    releaseCursor(false);
    Prepare();
    TIBTransaction* tra = effectiveTransaction(this, database_, transaction_);
    if (!tra || !tra->Active())
        throwClient(QStringLiteral("Transaction is not active"));
    // A borrowed default transaction has to know this statement, so that it can close the cursor
    // before it ends.
    if (tra != transaction_)
        tra->statements_.insert(this);

    Status st;
    Firebird::IAttachment* att = database_->attachment_;
    Firebird::IMessageMetadata* inMeta = nullptr;
    std::vector<unsigned char> inBuf;
    guardedOn(database_, [&] {
        Firebird::IMessageMetadata* serverMeta = statement_->getInputMetadata(&st);
        const unsigned count = serverMeta->getCount(&st);
        if (count != paramOrder_.size()) {
            serverMeta->release();
            throwClient(QStringLiteral("The statement has %1 parameters, %2 named").arg(count).arg(paramOrder_.size()));
        }
        Firebird::IMetadataBuilder* builder = serverMeta->getBuilder(&st);
        // Both lists live through the two passes below: the first pass fixes the length of each
        // text in the metadata, the second copies the same bytes, so length and content belong
        // together.
        std::vector<QByteArray> texts(count);
        std::vector<ISC_QUAD> blobs(count);
        try {
            // Declare each parameter as the type of its value; the engine converts to the column.
            for (unsigned i = 0; i < count; ++i) {
                const QVariant& v = params_[paramOrder_[i]].value_;
                const unsigned serverType = serverMeta->getType(&st, i) & ~1u;
                if (v.isNull() || !v.isValid())
                    continue;
                // Blob data does not travel in the message. The type stays as the server gave it,
                // and the second pass writes the blob and puts its id in the buffer.
                if (serverType == SQL_BLOB) {
                    texts[i] = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
                    continue;
                }
                switch (v.typeId()) {
                case QMetaType::LongLong:
                case QMetaType::Int:
                case QMetaType::UInt:
                    // Declared as a whole number of scale 0; the engine brings it to the column's
                    // scale, so 5 reaches a column with two decimals as 5.00.
                    builder->setType(&st, i, SQL_INT64);
                    builder->setLength(&st, i, sizeof(ISC_INT64));
                    builder->setScale(&st, i, 0);
                    break;
                case QMetaType::Double:
                    builder->setType(&st, i, SQL_DOUBLE);
                    builder->setLength(&st, i, sizeof(double));
                    builder->setScale(&st, i, 0);
                    break;
                case QMetaType::Bool:
                    if (serverType == SQL_BOOLEAN) {
                        builder->setType(&st, i, SQL_BOOLEAN);
                        builder->setLength(&st, i, 1);
                    } else {
                        builder->setType(&st, i, SQL_SHORT);
                        builder->setLength(&st, i, sizeof(short));
                        builder->setScale(&st, i, 0);
                    }
                    break;
                case QMetaType::QDate:
                    builder->setType(&st, i, SQL_TYPE_DATE);
                    builder->setLength(&st, i, sizeof(ISC_DATE));
                    break;
                case QMetaType::QTime:
                    builder->setType(&st, i, SQL_TYPE_TIME);
                    builder->setLength(&st, i, sizeof(ISC_TIME));
                    break;
                case QMetaType::QDateTime:
                    builder->setType(&st, i, SQL_TIMESTAMP);
                    builder->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                    break;
                case QMetaType::QByteArray:
                    texts[i] = v.toByteArray();
                    builder->setType(&st, i, SQL_VARYING);
                    builder->setCharSet(&st, i, kOctets);
                    // An empty value still gets a declared length of 1; its real length 0 is
                    // written in front of the data in the second pass.
                    builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
                    break;
                default:
                    texts[i] = v.toString().toUtf8();
                    builder->setType(&st, i, SQL_VARYING);
                    builder->setCharSet(&st, i, kUtf8);
                    builder->setLength(&st, i, unsigned(std::max<qsizetype>(1, texts[i].size())));
                    break;
                }
            }
            // From here on the built metadata counts. Types and lengths were changed, so offsets
            // may differ from the server's, and the buffer below is laid out by inMeta.
            inMeta = builder->getMetadata(&st);
            builder->release();
            serverMeta->release();
        } catch (...) {
            builder->release();
            serverMeta->release();
            throw;
        }
        try {
            inBuf.assign(inMeta->getMessageLength(&st), 0);
            for (unsigned i = 0; i < count; ++i) {
                const QVariant& v = params_[paramOrder_[i]].value_;
                unsigned char* data = inBuf.data() + inMeta->getOffset(&st, i);
                // Each value has its own flag in the buffer, -1 for null and 0 for a value. The
                // data of a null stays zero from the assign above.
                short* nullFlag = reinterpret_cast<short*>(inBuf.data() + inMeta->getNullOffset(&st, i));
                if (v.isNull() || !v.isValid()) {
                    *nullFlag = -1;
                    continue;
                }
                *nullFlag = 0;
                const unsigned type = inMeta->getType(&st, i) & ~1u;
                switch (type) {
                case SQL_BLOB:
                    // Written in the transaction the statement runs in, since a new blob belongs
                    // to its transaction until a row refers to it.
                    blobs[i] = createBlob(att, tra->handle(), texts[i]);
                    std::memcpy(data, &blobs[i], sizeof(ISC_QUAD));
                    break;
                case SQL_INT64: {
                    const ISC_INT64 n = v.toLongLong();
                    std::memcpy(data, &n, sizeof n);
                    break;
                }
                case SQL_DOUBLE: {
                    const double d = v.toDouble();
                    std::memcpy(data, &d, sizeof d);
                    break;
                }
                case SQL_BOOLEAN:
                    *data = v.toBool() ? 1 : 0;
                    break;
                case SQL_SHORT: {
                    const short s = v.toBool() ? 1 : 0;
                    std::memcpy(data, &s, sizeof s);
                    break;
                }
                case SQL_TYPE_DATE: {
                    const QDate d = v.toDate();
                    const ISC_DATE x = util()->encodeDate(unsigned(d.year()), unsigned(d.month()), unsigned(d.day()));
                    std::memcpy(data, &x, sizeof x);
                    break;
                }
                case SQL_TYPE_TIME: {
                    const QTime t = v.toTime();
                    // The engine counts fractions in ten-thousandths of a second, so 250 ms is
                    // passed as 2500.
                    const ISC_TIME x = util()->encodeTime(unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                                                          unsigned(t.msec() * 10));
                    std::memcpy(data, &x, sizeof x);
                    break;
                }
                case SQL_TIMESTAMP: {
                    const QDateTime dt = v.toDateTime();
                    ISC_TIMESTAMP x;
                    x.timestamp_date = util()->encodeDate(unsigned(dt.date().year()), unsigned(dt.date().month()),
                                                          unsigned(dt.date().day()));
                    x.timestamp_time = util()->encodeTime(unsigned(dt.time().hour()), unsigned(dt.time().minute()),
                                                          unsigned(dt.time().second()), unsigned(dt.time().msec() * 10));
                    std::memcpy(data, &x, sizeof x);
                    break;
                }
                case SQL_VARYING: {
                    const unsigned short n = (unsigned short)texts[i].size();
                    std::memcpy(data, &n, sizeof n);
                    std::memcpy(data + sizeof n, texts[i].constData(), n);
                    break;
                }
                default:
                    throwClient(QStringLiteral("Unsupported parameter type %1").arg(type));
                }
            }
        } catch (...) {
            inMeta->release();
            throw;
        }
    });

    try {
        guardedOn(database_, [&] {
            const unsigned type = statement_->getType(&st);
            if (type == isc_info_sql_stmt_select || type == isc_info_sql_stmt_select_for_upd) {
                cursor_ = statement_->openCursor(&st, tra->handle(), inMeta, inBuf.data(), impl_->outMeta, 0);
                open_ = true;
                bof_ = true;
                eof_ = false;
                rowsAffected_ = 0;
                inMeta->release();
                // Cleared after the release, so the handler at the end does not release it a
                // second time when the first fetch fails.
                inMeta = nullptr;
                fetchRow();
                return;
            }
            const bool hasOutput = !impl_->fieldNames.isEmpty();
            statement_->execute(&st, tra->handle(), inMeta, inBuf.data(), hasOutput ? impl_->outMeta : nullptr,
                                hasOutput ? impl_->outBuf.data() : nullptr);
            inMeta->release();
            inMeta = nullptr;
            rowsAffected_ = int(statement_->getAffectedRecords(&st));
            if (hasOutput) {
                // A singleton result (EXECUTE PROCEDURE, RETURNING) reads as one row.
                open_ = true;
                bof_ = true;
                eof_ = false;
                cursor_ = nullptr;
                decodeRow();
            }
        });
    } catch (...) {
        if (inMeta)
            inMeta->release();
        throw;
    }
}

// Brings the next row into outBuf, or sets eof_ when there is none; fields_ then keep the row
// before it. Without a cursor, as after a procedure's single row, the end is reached at once.
void TIBSQL::fetchRow() {
    progressPoint();
    if (!cursor_) {
        eof_ = true;
        return;
    }
    Status st;
    const int rc = guardedOn(database_, [&] { return cursor_->fetchNext(&st, impl_->outBuf.data()); });
    if (rc != Firebird::IStatus::RESULT_OK) {
        eof_ = true;
        return;
    }
    // A raw reader takes its values straight from outBuf, so decoding is left out and fields_ are
    // not filled. A dataset query decodes in spite of RawRows, because it has to keep the rows.
    if (RawRows && !keepRows_) {
        current_ = current_ < 0 ? 0 : current_ + 1;
        return;
    }
    decodeRow();
}

// Turns the output message into fields_ (and keeps the row for a dataset query).
void TIBSQL::decodeRow() {
    TIBTransaction* tra = effectiveTransaction(this, database_, transaction_);
    guardedOn(database_, [&] {
        const unsigned count = unsigned(impl_->columns.size());
        const unsigned char* buf = impl_->outBuf.data();
        for (unsigned i = 0; i < count; ++i) {
            const Impl::Column& col = impl_->columns[i];
            TIBField& f = fields_[i];
            f.scale_ = 0;
            f.textBlob_ = false;
            const short isNull = *reinterpret_cast<const short*>(buf + col.nullOffset);
            if (isNull) {
                f.value_ = QVariant();
                continue;
            }
            const unsigned char* data = buf + col.offset;
            const unsigned type = col.type;
            const int scale = col.scale;
            const unsigned charset = col.charset;
            switch (type) {
            case SQL_TEXT: {
                QByteArray bytes(reinterpret_cast<const char*>(data), int(col.length));
                if (charset == kOctets) {
                    f.value_ = bytes;
                } else {
                    // CHAR values come padded to their byte length; the padding is not the value.
                    QString s = QString::fromUtf8(bytes);
                    while (s.endsWith(' '))
                        s.chop(1);
                    f.value_ = s;
                }
                break;
            }
            case SQL_VARYING: {
                unsigned short n;
                std::memcpy(&n, data, sizeof n);
                QByteArray bytes(reinterpret_cast<const char*>(data + sizeof n), n);
                f.value_ = charset == kOctets ? QVariant(bytes) : QVariant(QString::fromUtf8(bytes));
                break;
            }
            case SQL_SHORT: {
                short v;
                std::memcpy(&v, data, sizeof v);
                f.value_ = qint64(v);
                // The number is kept unscaled beside its scale, so 12.50 is held as 1250 and -2,
                // and rounding is left to the As method that needs it.
                f.scale_ = scale;
                break;
            }
            case SQL_LONG: {
                ISC_LONG v;
                std::memcpy(&v, data, sizeof v);
                f.value_ = qint64(v);
                f.scale_ = scale;
                break;
            }
            case SQL_INT64: {
                ISC_INT64 v;
                std::memcpy(&v, data, sizeof v);
                f.value_ = qint64(v);
                f.scale_ = scale;
                break;
            }
            case SQL_FLOAT: {
                float v;
                std::memcpy(&v, data, sizeof v);
                f.value_ = double(v);
                break;
            }
            case SQL_DOUBLE: {
                double v;
                std::memcpy(&v, data, sizeof v);
                f.value_ = v;
                break;
            }
            case SQL_BOOLEAN:
                f.value_ = bool(*data);
                break;
            case SQL_TYPE_DATE: {
                ISC_DATE v;
                std::memcpy(&v, data, sizeof v);
                unsigned y, m, d;
                util()->decodeDate(v, &y, &m, &d);
                f.value_ = QDate(int(y), int(m), int(d));
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME v;
                std::memcpy(&v, data, sizeof v);
                unsigned h, mi, s, frac;
                util()->decodeTime(v, &h, &mi, &s, &frac);
                // Tenths of a millisecond are cut off: a fraction of 1239 reads as 123 ms.
                f.value_ = QTime(int(h), int(mi), int(s), int(frac / 10));
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP v;
                std::memcpy(&v, data, sizeof v);
                unsigned y, m, d, h, mi, s, frac;
                util()->decodeDate(v.timestamp_date, &y, &m, &d);
                util()->decodeTime(v.timestamp_time, &h, &mi, &s, &frac);
                f.value_ = QDateTime(QDate(int(y), int(m), int(d)), QTime(int(h), int(mi), int(s), int(frac / 10)));
                break;
            }
            case SQL_BLOB: {
                ISC_QUAD id;
                std::memcpy(&id, data, sizeof id);
                // The row holds just the blob's id. The contents are read in full here, in the
                // transaction of the query, so a blob column costs extra engine calls for each row
                // that has a value in it.
                const QByteArray bytes = readBlob(database_->attachment_, tra->handle(), id);
                f.textBlob_ = col.subType == 1;
                f.value_ = f.textBlob_ ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
                break;
            }
            case SQL_NULL:
                f.value_ = QVariant();
                break;
            default:
                throwClient(QStringLiteral("Unsupported field type %1 (%2)").arg(type).arg(f.name_));
            }
        }
        // A dataset query keeps a copy of each row, so that First and Prior can go back; a plain
        // statement just counts its rows.
        if (keepRows_) {
            rows_.push_back(fields_);
            current_ = int(rows_.size()) - 1;
        } else {
            current_ = current_ < 0 ? 0 : current_ + 1;
        }
    });
}

void TIBSQL::requireOpen() const {
    if (!open_)
        throwClient(QStringLiteral("The query is not open"));
}

// Steps through rows already kept before it asks the server, which matters after First or Prior.
// Past the last kept row it fetches; at the end eof_ is set while the fields stay on the last row.
void TIBSQL::Next() {
    requireOpen();
    if (eof_)
        return;
    bof_ = false;
    if (keepRows_ && current_ + 1 < int(rows_.size())) {
        ++current_;
        fields_ = rows_[current_];
        return;
    }
    if (!cursor_) {
        eof_ = true;
        return;
    }
    fetchRow();
}

// Reads the rest of the cursor into rows_, then puts back position, end mark and fields, so the
// caller's place in the result does not move. The skip over kept rows brings current_ to the end
// of rows_ before fetching goes on.
void TIBSQL::fetchAll() {
    if (!open_ || !cursor_)
        return;
    const int keep = current_;
    const bool wasEof = eof_;
    const std::vector<TIBField> currentFields = fields_;
    while (!eof_) {
        if (keepRows_ && current_ + 1 < int(rows_.size())) {
            ++current_;
            continue;
        }
        fetchRow();
    }
    current_ = keep;
    eof_ = wasEof;
    fields_ = currentFields;
}

const TIBField& TIBSQL::Fields(int index) const {
    if (index < 0 || index >= int(fields_.size()))
        throwClient(QStringLiteral("Field index %1 out of range").arg(index));
    return fields_[index];
}

// Names are kept in upper case; most callers write them so, and are found without a copy.
int TIBSQL::findField(const QString& name) const {
    auto it = impl_->fieldIndex.constFind(name);
    if (it == impl_->fieldIndex.constEnd())
        it = impl_->fieldIndex.constFind(name.toUpper());
    return it == impl_->fieldIndex.constEnd() ? -1 : it.value();
}

const TIBField& TIBSQL::FieldByName(const QString& name) const { return fields_[FieldIndex(name)]; }

bool TIBSQL::HasField(const QString& name) const { return findField(name) >= 0; }

int TIBSQL::FieldIndex(const QString& name) const {
    const int index = findField(name);
    if (index < 0)
        throwClient(QStringLiteral("Field '%1' not found").arg(name));
    return index;
}

// The statement's current row, as fetched.
const unsigned char* TIBSQL::currentRawRow() const {
    if (!open_ || eof_)
        throwClient(QStringLiteral("The query has no current row"));
    return impl_->outBuf.data();
}

// These go through a TIBRawRow on the statement's own buffer, so a value reads the same here as in
// a row from TIBRowReader. currentRawRow raises an error when there is no current row.
bool TIBSQL::RawIsNull(int index) const { return TIBRawRow(*this, currentRawRow()).RawIsNull(index); }
qint64 TIBSQL::RawInt64(int index) const { return TIBRawRow(*this, currentRawRow()).RawInt64(index); }
qint64 TIBSQL::RawCurrency(int index) const { return TIBRawRow(*this, currentRawRow()).RawCurrency(index); }
int TIBSQL::RawDayNumber(int index) const { return TIBRawRow(*this, currentRawRow()).RawDayNumber(index); }
std::string_view TIBSQL::RawText(int index) const { return TIBRawRow(*this, currentRawRow()).RawText(index); }

// ---- TIBRawRow ----

// The column `index` of the row (an Impl::Column).
const void* TIBRawRow::column(int index) const {
    // The answer is a const void* that the callers cast back to Impl::Column. The row buffer
    // carries no types of its own, so it must belong to the statement's present column table.
    if (!statement_ || !row_)
        throwClient(QStringLiteral("The query has no current row"));
    const auto& columns = statement_->impl_->columns;
    if (index < 0 || index >= int(columns.size()))
        throwClient(QStringLiteral("Field index %1 out of range").arg(index));
    return &columns[std::size_t(index)];
}

// The stored integer without its scale applied; RawInt64 and RawCurrency rescale it. It does not
// look at the null flag, so both of them ask RawIsNull first.
qint64 TIBRawRow::exact(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    const unsigned char* data = row_ + c.offset;
    switch (c.type) {
    case SQL_SHORT: {
        short v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_LONG: {
        ISC_LONG v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case SQL_INT64: {
        ISC_INT64 v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    default:
        throwClient(QStringLiteral("Field '%1' is no exact number").arg(statement_->impl_->fieldNames.value(index)));
    }
}

bool TIBRawRow::RawIsNull(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    short isNull;
    std::memcpy(&isNull, row_ + c.nullOffset, sizeof isNull);
    return isNull != 0;
}

qint64 TIBRawRow::RawInt64(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    return RawIsNull(index) ? 0 : rescale(exact(index), c.scale, 0);
}

qint64 TIBRawRow::RawCurrency(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    return RawIsNull(index) ? 0 : rescale(exact(index), c.scale, -4);
}

// Answers days in the TDateTime count: 1900-01-01 is stored as 15020 and gives 2. Null gives 0 as
// well, so RawIsNull is needed to tell it from 1899-12-30.
int TIBRawRow::RawDayNumber(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    if (RawIsNull(index))
        return 0;
    ISC_DATE date;
    if (c.type == SQL_TYPE_DATE || c.type == SQL_TIMESTAMP)
        std::memcpy(&date, row_ + c.offset, sizeof date); // a timestamp begins with its date
    else
        throwClient(QStringLiteral("Field '%1' is no date").arg(statement_->impl_->fieldNames.value(index)));
    // The engine counts days from 1858-11-17; 1899-12-30 is its day 15018.
    return int(date) - 15018;
}

// The view points into the row's buffer and holds as long as the row does; copy the text to keep
// it. The bytes are not decoded, and the padding of a CHAR column is left out unless the column
// holds plain bytes. Null and an empty text both give an empty view.
std::string_view TIBRawRow::RawText(int index) const {
    const auto& c = *static_cast<const TIBSQL::Impl::Column*>(column(index));
    if (RawIsNull(index))
        return {};
    const char* data = reinterpret_cast<const char*>(row_ + c.offset);
    if (c.type == SQL_VARYING) {
        unsigned short n;
        std::memcpy(&n, data, sizeof n);
        return {data + sizeof n, n};
    }
    if (c.type != SQL_TEXT)
        throwClient(QStringLiteral("Field '%1' is no text").arg(statement_->impl_->fieldNames.value(index)));
    std::size_t n = c.length;
    if (c.charset != kOctets)
        while (n > 0 && data[n - 1] == ' ')
            --n;
    return {data, n};
}

// ---- TIBRowReader ----

std::chrono::milliseconds ServerSilenceLimit() {
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("OVREN_SERVER_SILENCE_SECONDS", &ok);
    // A missing value, one that is no number or one outside 1 to 86400 gives 60 seconds.
    return std::chrono::seconds(ok && seconds >= 1 && seconds <= 86400 ? seconds : 60);
}

namespace {

using Clock = std::chrono::steady_clock;

// Once the program ends, a fetch a silent server holds keeps its end only this long.
constexpr std::chrono::milliseconds EndingSilence{1000};

} // namespace

// Splits the work between one fetching thread and the caller. Batches circulate: the thread takes
// one from free, fills it and queues it in full; next takes it from there, hands out its rows and
// returns it to free. A batch is with one side at a time, so its rows are written and read without
// the lock.
struct TIBRowReader::Impl {
    struct Batch {
        std::unique_ptr<unsigned char[]> data;
        std::size_t rows = 0;
    };
    TIBSQL& sql;
    // The message length rounded up to a multiple of 8, so 13 bytes take 16.
    std::size_t rowSize;
    std::size_t batchRows;
    std::vector<Batch> batches;
    Batch* current = nullptr; // the caller's
    std::size_t next = 0;
    std::thread thread;
    // Without a thread of its own (it could not start), the caller fetches a row at a time.
    bool here = false, firstHere = true;
    const std::chrono::milliseconds silence = ServerSilenceLimit();

    // Written by the fetching thread alone, read by the caller while it waits: the rows taken
    // from the engine so far (how the caller tells a slow server from a silent one), and the stop
    // it checks between two rows.
    std::atomic<std::uint64_t> fetched{0};
    // The same wish as stop, but readable without the lock between two rows; stop is what ends the
    // wait for a free batch.
    std::atomic<bool> stopping{false};

    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by the mutex:
    std::deque<Batch*> free, full;
    bool ended = false; // the fetch is over: at the end, failed or stopped
    bool stop = false;
    std::exception_ptr error;

    // At least two batches are made, so that one can be filled while the caller reads the other.
    Impl(TIBSQL& statement, std::size_t rows, std::size_t count)
        : sql(statement),
          // Each row at an address aligned as the statement's own buffer is.
          rowSize((statement.impl_->outBuf.size() + 7) & ~std::size_t(7)), batchRows(std::max<std::size_t>(rows, 1)),
          batches(std::max<std::size_t>(count, 2)) {
        for (Batch& b : batches) {
            b.data.reset(new unsigned char[rowSize * batchRows]);
            free.push_back(&b);
        }
    }

    // The fetching thread: first the row ExecQuery fetched, then each row straight into its place.
    void fetch() {
        bool first = true, end = false;
        std::uint64_t count = 0;
        try {
            while (!end) {
                Batch* b = nullptr;
                {
                    std::unique_lock lock(mutex);
                    changed.wait(lock, [&] { return stop || !free.empty(); });
                    if (stop)
                        break;
                    b = free.front();
                    free.pop_front();
                }
                b->rows = 0;
                std::exception_ptr failed;
                // One status for the batch's fetches: a failed one raises, so it never carries over.
                Status st;
                try {
                    // A stop request ends the batch after the row in progress. The batch is queued
                    // even when it holds no rows, and next passes over it.
                    while (b->rows < batchRows && !stopping.load(std::memory_order_relaxed)) {
                        unsigned char* slot = b->data.get() + b->rows * rowSize;
                        // ExecQuery has already taken the first row into outBuf, so that one is
                        // copied. Later rows go straight into the batch, and outBuf keeps the
                        // first row.
                        if (first) {
                            first = false;
                            if (!sql.open_ || sql.eof_) {
                                end = true;
                                break;
                            }
                            std::memcpy(slot, sql.impl_->outBuf.data(), sql.impl_->outBuf.size());
                        } else {
                            const int rc = !sql.cursor_ ? Firebird::IStatus::RESULT_NO_DATA
                                                        : guardedOn(sql.database_, [&] {
                                                              return sql.cursor_->fetchNext(&st, slot);
                                                          });
                            // Counted for the end of the cursor as well, since an answer of either
                            // kind shows that the server is alive.
                            fetched.store(++count, std::memory_order_relaxed);
                            if (rc != Firebird::IStatus::RESULT_OK) {
                                end = true;
                                break;
                            }
                        }
                        ++b->rows;
                    }
                } catch (...) {
                    // The rows fetched before the error are handed on first.
                    failed = std::current_exception();
                    end = true;
                }
                // Batch and error are published under one lock. next empties full before it looks
                // at error, so rows read before the failure still reach the caller.
                std::lock_guard lock(mutex);
                full.push_back(b);
                if (failed)
                    error = failed;
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard lock(mutex);
            error = std::current_exception();
        }
        std::lock_guard lock(mutex);
        // Set on normal and failed ways out alike, or the caller and the destructor would wait for
        // an end that is not announced.
        ended = true;
        changed.notify_all();
    }

    // Waits with the lock until `ready` holds, in slices: `slice` runs between them without the
    // lock (and may throw). False when the fetching thread took no row for `limit` meanwhile: the
    // server sends nothing.
    template <class Ready, class Slice>
    bool await(std::unique_lock<std::mutex>& lock, Ready ready, std::chrono::milliseconds limit, Slice slice) {
        // The limit measures silence, not total time: a change of the counter starts it anew. With
        // a limit of 60 seconds, a server that sends a row every 20 seconds is not given up,
        // though the batch may take far longer to fill.
        std::uint64_t seen = fetched.load(std::memory_order_relaxed);
        Clock::time_point quietSince = Clock::now();
        while (!changed.wait_for(lock, std::chrono::milliseconds(platform::PumpInterval), ready)) {
            // The lock is dropped for the slice, so the fetching thread can queue a batch while
            // the caller's window is painted.
            lock.unlock();
            slice();
            lock.lock();
            const Clock::time_point now = Clock::now();
            if (const std::uint64_t n = fetched.load(std::memory_order_relaxed); n != seen) {
                seen = n;
                quietSince = now;
            } else if (now - quietSince >= limit) {
                return ready();
            }
        }
        return true;
    }

    EIBError silent() const {
        // isc_net_read_err is one of the codes IsConnectionGone knows, so noteFailure acts on this
        // error and cuts the attachment.
        return EIBError(isc_net_read_err, -902,
                        QStringLiteral("データベースサーバーから%1秒のあいだ応答がないため、読み込みを中止しました。")
                            .arg(std::chrono::duration_cast<std::chrono::seconds>(silence).count()));
    }

    // Cuts the attachment on this side, without asking the server: the fetch that waits for it
    // returns with an error.
    void giveUp() const { noteFailure(sql.database_, silent()); }
};

// To be made after ExecQuery, whose first row the thread picks up. While the reader lives, the
// cursor belongs to the fetching thread and is used without a lock, so the statement must not be
// stepped or closed by others. The check keeps out statements that decode or keep their rows.
TIBRowReader::TIBRowReader(TIBSQL& statement, std::size_t batchRows, std::size_t batches) {
    if (!statement.RawRows || statement.keepRows_)
        throwClient(QStringLiteral("行をそのまま読む問い合わせではありません。"));
    d = std::make_unique<Impl>(statement, batchRows, batches);
    try {
        d->thread = platform::startThread([this] { d->fetch(); });
    } catch (const std::system_error&) {
        // No thread could be started: next then fetches on the caller's thread and delivers the
        // same rows.
        d->here = true;
    }
}

// Stops the fetch and joins the thread before the batches are freed. It still uses the statement,
// so the reader must be destroyed before the statement is.
TIBRowReader::~TIBRowReader() {
    if (d->thread.joinable()) {
        std::unique_lock lock(d->mutex);
        d->stop = true;
        d->stopping.store(true, std::memory_order_relaxed);
        d->changed.notify_all();
        // The fetch ends after its current row; a server that stays silent is given up first.
        const std::chrono::milliseconds limit = platform::programEnding() ? EndingSilence : d->silence;
        if (!d->await(lock, [&] { return d->ended; }, limit, [] {})) {
            lock.unlock();
            // The abort makes the blocked fetch return with an error; without it the join below
            // could wait without end.
            d->giveUp();
        }
    }
    if (d->thread.joinable())
        d->thread.join();
    // Whatever the cursor still holds is not read any more.
    d->sql.eof_ = true;
}

// Hands out the rows of the current batch without locking and takes the lock when a new batch is
// needed. A row points into its batch, so it is valid until the call that moves on to the next
// batch, and not beyond the life of the reader.
bool TIBRowReader::next(TIBRawRow& row) {
    if (d->here) {
        // ExecQuery fetched the first row already.
        if (!d->firstHere && d->sql.open_)
            d->sql.Next();
        d->firstHere = false;
        if (!d->sql.open_ || d->sql.eof_)
            return false;
        row = TIBRawRow(d->sql, d->sql.currentRawRow());
        return true;
    }
    if (d->current && d->next < d->current->rows) {
        row = TIBRawRow(d->sql, d->current->data.get() + d->next++ * d->rowSize);
        return true;
    }
    // The caller's thread stays the one that keeps a progress window painting.
    progressPoint();
    std::unique_lock lock(d->mutex);
    if (d->current) {
        // Given back before the wait, since the fetching thread may be out of free batches.
        d->free.push_back(d->current);
        d->current = nullptr;
        d->changed.notify_all();
    }
    for (;;) {
        if (!d->await(lock, [&] { return !d->full.empty() || d->ended; }, d->silence, [] { progressPoint(); })) {
            lock.unlock();
            d->giveUp();
            throw d->silent();
        }
        if (d->full.empty()) {
            // Reached when the queue is empty and the fetch is over. The error stays stored, so a
            // further call raises it again.
            if (d->error)
                std::rethrow_exception(d->error);
            return false;
        }
        Impl::Batch* b = d->full.front();
        d->full.pop_front();
        // An empty batch is no end mark. It arises, for example, when 200 rows are read in batches
        // of 100: the third one meets the end before its first row.
        if (b->rows == 0) {
            d->free.push_back(b);
            continue;
        }
        d->current = b;
        d->next = 1;
        row = TIBRawRow(d->sql, b->data.get());
        return true;
    }
}

// ---- TIBQuery ----

TIBQuery::TIBQuery(TIBDatabase* database, TIBTransaction* transaction) : TIBSQL(database, transaction) {
    keepRows_ = true;
}

void TIBQuery::First() {
    requireOpen();
    if (rows_.empty())
        return;
    current_ = 0;
    fields_ = rows_[0];
    bof_ = true;
    eof_ = false;
}

void TIBQuery::Last() {
    requireOpen();
    // The last row is known once the whole result has been read, so this can take long and holds
    // all rows in memory.
    fetchAll();
    if (rows_.empty())
        return;
    current_ = int(rows_.size()) - 1;
    fields_ = rows_[current_];
    eof_ = true;
    bof_ = rows_.size() == 1;
}

void TIBQuery::Prior() {
    requireOpen();
    if (current_ <= 0) {
        bof_ = true;
        return;
    }
    --current_;
    fields_ = rows_[current_];
    eof_ = false;
    bof_ = false;
}

// Reads the result to its end to count it. IsEmpty answers from the first row, which ExecQuery has
// fetched already, and is the cheaper question.
int TIBQuery::RecordCount() {
    requireOpen();
    fetchAll();
    return int(rows_.size());
}

bool TIBQuery::IsEmpty() { return !Active() || rows_.empty(); }

// ---- TIBStoredProc ----

TIBStoredProc::TIBStoredProc(TIBDatabase* database, TIBTransaction* transaction) : sql_(database, transaction) {}

// Reads the input parameters from the system tables and builds the call from them. The result is
// kept per name; a procedure without inputs is looked up on each call, because its empty list
// looks like one not yet read. Values set under the same name are carried over to the new list.
void TIBStoredProc::Prepare() {
    const QString name = StoredProcName.trimmed().toUpper();
    if (name == preparedFor_ && !inputs_.isEmpty())
        return;
    if (name.isEmpty())
        throwClient(QStringLiteral("No stored procedure name given"));
    TIBSQL meta(sql_.Database(), sql_.Transaction());
    // Parameter type 0 marks the inputs. The order by number matters, because the call passes its
    // arguments by position.
    meta.SetSQL(QStringLiteral("select trim(rdb$parameter_name) as NAME from rdb$procedure_parameters "
                               "where rdb$procedure_name = :PROC and rdb$parameter_type = 0 "
                               "order by rdb$parameter_number"));
    meta.ParamByName("PROC").setString(name);
    meta.ExecQuery();
    inputs_.clear();
    for (; !meta.Eof(); meta.Next())
        inputs_ << meta.FieldByName("NAME").AsString();
    meta.Close();
    std::vector<TIBParam> values;
    for (const QString& in : inputs_) {
        TIBParam p;
        p.name_ = in;
        for (const TIBParam& old : values_)
            if (old.name_ == in)
                p.value_ = old.value_;
        values.push_back(p);
    }
    values_ = values;
    QStringList marks;
    for (const QString& in : inputs_)
        marks << ":" + in;
    // The name comes from our own code, never from outside input; it is quoted as an identifier.
    QString quoted = name;
    quoted.replace('"', "\"\"");
    sql_.SetSQL(QStringLiteral("execute procedure \"%1\"%2")
                    .arg(quoted, marks.isEmpty() ? QString() : "(" + marks.join(", ") + ")"));
    preparedFor_ = name;
}

// Values can be set without calling Prepare first. The reference holds until a changed
// StoredProcName makes Prepare build the list again.
TIBParam& TIBStoredProc::ParamByName(const QString& name) {
    Prepare();
    const QString key = name.toUpper();
    for (TIBParam& p : values_)
        if (p.name_ == key)
            return p;
    throwClient(QStringLiteral("Parameter %1 not found in %2").arg(name, StoredProcName));
}

// The values are copied by name into the call; a parameter that was not set goes out as null.
void TIBStoredProc::ExecProc() {
    Prepare();
    for (const TIBParam& p : values_)
        sql_.ParamByName(p.name_).setValue(p.value_);
    sql_.ExecQuery();
}

} // namespace platform::ibx
