// Query factories on the data module's databases and the typed settings store of a company
// database (ACCREG, its blob part ACCREG_BLOB_BINARY and the company profile MSD_HOUKOKU).
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccFunction_setting.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/win/shell_folders.h"

using platform::ibx::TIBTransaction;

namespace {

// Callers pass these names as AType, and storedText and typedValue compare them exactly. Both
// functions have to know a type for its values to survive a round trip.
const QString TypeText = QStringLiteral("文字");
const QString TypeBool = QStringLiteral("論理");
const QString TypeDate = QStringLiteral("日付");
const QString TypeInteger = QStringLiteral("整数");
const QString TypeAmount = QStringLiteral("金額");
const QString TypeReal = QStringLiteral("実数");
const QString TypeDateTime = QStringLiteral("日時");
// Handed back by typedValue as the value itself when the type is unknown; no exception is thrown,
// so a caller sees this text in place of its setting.
const QString DataTypeError = QStringLiteral("Data Type Error");

// Stored in FTYPE, and ReadAccRegBlob decides by what is stored, so with another spelling existing
// rows would no longer be recognised.
const QString BlobPicture = QStringLiteral("画像");
const QString BlobJpeg = QStringLiteral("画Ｊ");
const QString BlobMemo = QStringLiteral("メモ");

// The common body of CreateAccQuery and CreateAccSQL. "ACCDEF" selects the DEF database with its
// one transaction; any other name means the company database, where AFlag chooses between its two
// transactions.
template <class T>
std::unique_ptr<T> createBound(const QString& AName, bool AFlag) {
    try {
        if (!DM) return nullptr;
        auto q = std::make_unique<T>();
        if (AName == QLatin1String("ACCDEF")) {
            q->SetDatabase(&DM->IBDatabaseDEF);
            q->SetTransaction(&DM->IBTransactionDEF);
        } else {
            q->SetDatabase(&DM->IBDatabaseDAT);
            q->SetTransaction(AFlag ? &DM->IBTransactionDATSS : &DM->IBTransactionDAT);
        }
        q->SetSQL(QString());
        return q;
    } catch (...) {
        // Any failure becomes a null pointer, the same answer as for a missing data module, so
        // callers must test the result before using it.
        return nullptr;
    }
}

// A query on the company database with its main transaction, for the store operations.
std::unique_ptr<TIBQuery> companyQuery() {
    // Turns the null of the factory into an exception, so the store operations below can use the
    // query without a test.
    auto q = CreateAccQuery(QStringLiteral("ACCDAT"), false);
    if (!q) throw std::runtime_error("the database access module is not there");
    return q;
}

bool isCurrency(const QVariant& V) { return V.metaType() == QMetaType::fromType<Currency>(); }

// Being noreturn, it lets the converters end with this call without returning a value. An invalid
// variant has no type name and is reported as "Null".
[[noreturn]] void cannotConvert(const QVariant& V, const char* target) {
    throw EConvertError(QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                            .arg(QString::fromLatin1(V.typeName() ? V.typeName() : "Null"),
                                 QString::fromLatin1(target))
                            .toStdString());
}

// Bool and Currency are not listed: variantToDouble deals with them before it asks here.
bool isNumberType(const QVariant& V) {
    switch (V.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Char:
    case QMetaType::SChar: case QMetaType::UChar: case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// The last resort of the other converters. Text has to be a number in the C locale, outer blanks
// aside; whatever fits no case, a null variant included, ends in EConvertError.
double variantToDouble(const QVariant& V) {
    if (isCurrency(V)) return V.value<Currency>().toDouble();
    // True counts as -1, so a Bool stored under the integer type gives "-1".
    if (V.metaType().id() == QMetaType::Bool) return V.toBool() ? -1.0 : 0.0;
    if (isNumberType(V)) return V.toDouble();
    if (V.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double d = V.toString().trimmed().toDouble(&ok);
        if (ok) return d;
    }
    cannotConvert(V, "Double");
}

qint64 variantToInt64(const QVariant& V) {
    // Integers bypass the double, which is exact only up to 2^53. Text is tried as an integer
    // first for the same reason; "2.5" fails there and goes on to the rounding below, which gives
    // 2.
    const int id = V.metaType().id();
    if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
        id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::Long ||
        id == QMetaType::Char || id == QMetaType::SChar || id == QMetaType::UChar)
        return V.toLongLong();
    if (id == QMetaType::QString) {
        bool ok = false;
        const qint64 n = V.toString().trimmed().toLongLong(&ok);
        if (ok) return n;
    }
    // Fractions round as the run-time library rounds them (half to even).
    const double d = variantToDouble(V);
    // Written as a negated comparison so that NaN is refused too. The limit lies just under 2^63,
    // beyond which the cast would be undefined.
    if (!(std::fabs(d) < 9.2e18)) cannotConvert(V, "Int64");
    return static_cast<qint64>(std::nearbyint(d));
}

// Text may be TRUE or FALSE in any case, or a number, where anything but 0 is true. Other text
// throws from variantToDouble instead of counting as false.
bool variantToBool(const QVariant& V) {
    if (V.metaType().id() == QMetaType::Bool) return V.toBool();
    if (V.metaType().id() == QMetaType::QString) {
        const QString t = V.toString().trimmed();
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0) return true;
        if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0) return false;
    }
    return variantToDouble(V) != 0;
}

Currency variantToCurrency(const QVariant& V) {
    if (isCurrency(V)) return V.value<Currency>();
    if (V.metaType().id() == QMetaType::QString) {
        Currency c;
        // Text is parsed as an amount directly, without passing through a binary fraction.
        if (Currency::tryParse(V.toString(), c)) return c;
        cannotConvert(V, "Currency");
    }
    const double d = variantToDouble(V);
    // Refuses NaN and amounts too large before fromDouble gets them.
    if (!(std::fabs(d) < 9.2e14)) cannotConvert(V, "Currency");
    return Currency::fromDouble(d);
}

// Dates are converted, text is parsed with the shared format, not the user's, and a number is
// taken as a date value as it is.
TDateTime variantToDateTime(const QVariant& V) {
    switch (V.metaType().id()) {
    case QMetaType::QDate: return QDateToDateTime(V.toDate());
    case QMetaType::QDateTime: return QDateTimeToDateTime(V.toDateTime());
    case QMetaType::QString: {
        TDateTime d = 0;
        if (TryStrToDateTime(V.toString(), d, SharedFormat)) return d;
        cannotConvert(V, "Date");
    }
    default: return variantToDouble(V);
    }
}

QString variantToText(const QVariant& V) {
    if (isCurrency(V)) return V.value<Currency>().toString();
    // 15 significant digits hide the noise of binary fractions: 0.1 + 0.2 is written as 0.3.
    if (V.metaType().id() == QMetaType::Double) return QString::number(V.toDouble(), 'g', 15);
    return V.toString();
}

// The text stored for a value of the given type; a null QVariant for an unknown type name.
QVariant storedText(const QString& AType, const QVariant& AValue) {
    if (AType == TypeText) return variantToText(AValue);
    if (AType == TypeBool) return fnBoolToText(variantToBool(AValue));
    if (AType == TypeDate) return fnDateTimeText(4, variantToDateTime(AValue));
    if (AType == TypeInteger) return QString::number(variantToInt64(AValue));
    if (AType == TypeAmount) return variantToCurrency(AValue).toString();
    // The upper case affects the exponent: 1e+20 is stored as 1E+20.
    if (AType == TypeReal)
        return QString::number(variantToDouble(AValue), 'g', 15).toUpper();
    if (AType == TypeDateTime)
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), variantToDateTime(AValue),
                              SharedFormat);
    return QVariant();
}

// Lenient where the writing side is strict: text that is no integer, or too large for one, reads
// as 0 and does not throw. textToReal does the same.
Integer textToInteger(const QString& S) {
    bool ok = false;
    const int n = S.trimmed().toInt(&ok);
    return ok ? n : 0;
}

double textToReal(const QString& S) {
    bool ok = false;
    const double d = S.trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

// The value of a stored text read as the given type (the types the reader knows).
QVariant typedValue(const QString& AType, const QString& AText, bool AWithRealTypes) {
    if (AType == TypeText) return AText;
    // Anything but the word TRUE, in any case, reads as false, including the blank that stands for
    // an empty setting.
    if (AType == TypeBool) return AText.toUpper() == QLatin1String("TRUE");
    if (AType == TypeDate) return fnStrToDateDef0(AText);
    if (AType == TypeInteger) return textToInteger(AText);
    if (AType == TypeAmount) return QVariant::fromValue(fnStrToCurrDef0(AText));
    // ReadMsdHoukoku passes false here, so in the company profile the real and date-time types end
    // in DataTypeError.
    if (AWithRealTypes && AType == TypeReal) return textToReal(AText);
    if (AWithRealTypes && AType == TypeDateTime) return fnStrToDateTimeDef0(AText);
    return DataTypeError;
}

// A null field and an empty text become the same empty string for the callers.
QString fieldText(const TIBSQL& Q, const QString& AName) {
    const auto& f = Q.FieldByName(AName);
    return f.IsNull() ? QString() : f.AsString();
}

// Lines as a string list sees them: CR, LF and CR LF end a line; a final break adds no line.
QStringList textLines(const QString& AText) {
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = AText.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// A memo blob as text: a BOM chooses the encoding, otherwise code page 932.
QString memoText(const QByteArray& ABytes) {
    QString text;
    if (ABytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(ABytes.mid(3));
    } else if (ABytes.startsWith("\xFF\xFE")) {
        const QByteArray b = ABytes.mid(2);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    } else if (ABytes.startsWith("\xFE\xFF")) {
        QByteArray b = ABytes.mid(2);
        // Big-endian text is swapped pair by pair into the order a little-endian machine reads. An
        // odd last byte has no partner and is left out.
        for (qsizetype i = 0; i + 1 < b.size(); i += 2) std::swap(b[i], b[i + 1]);
        text = QString::fromUtf16(reinterpret_cast<const char16_t*>(b.constData()), b.size() / 2);
    } else {
        text = platform::codec::fromCp932(ABytes);
    }
    QString out;
    // Line ends are unified: "a\nb" becomes "a\r\nb\r\n". memoBytes does the same on writing, so
    // reading and writing a memo again does not change it.
    for (const QString& line : textLines(text)) out += line + QStringLiteral("\r\n");
    return out;
}

QByteArray memoBytes(const QString& AText) {
    QString out;
    for (const QString& line : textLines(AText)) out += line + QStringLiteral("\r\n");
    // Written without a BOM, which is why memoText takes bytes without one as code page 932.
    QByteArray bytes = platform::codec::toCp932(out);
    // An empty memo goes on as an empty array, not a null one; readPictureFile does the same for
    // an empty file.
    if (bytes.isNull()) bytes = QByteArray("");
    return bytes;
}

QByteArray readPictureFile(const QString& APath) {
    QFile f(APath); // check-sources: outside data roots
    if (APath.isEmpty() || !f.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("ファイル %1 を開けません。%2").arg(APath, platform::fileDeviceErrorCause(f)));
    QByteArray bytes = f.readAll();
    // readAll returns what it got even when reading breaks off, so the error has to be asked for;
    // otherwise part of a picture would be stored.
    if (f.error() != QFileDevice::NoError)
        throw EFileError(QStringLiteral("ファイル %1 を読み込めません。%2").arg(APath, platform::fileDeviceErrorCause(f)));
    if (bytes.isNull()) bytes = QByteArray("");
    return bytes;
}

// The picture goes into a new file of this user's alone with a name of its own (created
// exclusively, so a planted link or a second reader in the same second cannot interfere); the
// caller gets its path and removes it when done. A file that could not be written is removed.
QString savePictureFile(const QByteArray& ABytes, const QString& AExtension) {
    // The configured folder comes first, the system's temporary folder if none is set.
    const QString folder = SysDef.TEMP.isEmpty() ? platform::tempFolder() : SysDef.TEMP;
    QString path;
    QString error;
    const int fd = platform::createPrivateTempFile(folder, QStringLiteral("accreg-"), AExtension, &path, &error); // check-sources: outside data roots
    if (fd < 0) throw EFileError(error);
    const char* data = ABytes.constData();
    qsizetype left = ABytes.size();
    int failure = 0;
    // write may take fewer bytes than offered, so the loop continues from where it stopped. An
    // interruption by a signal is no failure: nothing moves, and the same piece is tried again.
    while (left > 0 && failure == 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno != EINTR) failure = errno;
        if (n > 0) {
            data += n;
            left -= n;
        }
    }
    // Closing can report a write error that was held back until then. An earlier failure is kept,
    // since it is the cause.
    if (::close(fd) != 0 && failure == 0) failure = errno;
    if (failure != 0) {
        QFile::remove(path); // check-sources: outside data roots
        throw EFileError(QStringLiteral("ファイル %1 を作成できません。%2")
                             .arg(path, platform::fileErrorCause(failure)));
    }
    return path;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Factories
// ---------------------------------------------------------------------------------------------

std::unique_ptr<TIBQuery> CreateAccQuery(const QString& AName, bool AFlag) {
    return createBound<TIBQuery>(AName, AFlag);
}

std::unique_ptr<TIBSQL> CreateAccSQL(const QString& AName, bool AFlag) {
    return createBound<TIBSQL>(AName, AFlag);
}

// ---------------------------------------------------------------------------------------------
// ACCREG
// ---------------------------------------------------------------------------------------------

namespace {

// Another first reader holds or has stored the row this insert was to store.
bool keyTaken(const EIBError& E) {
    // A conflict counts like a duplicate key because the other reader's row may sit in a
    // transaction that is still open. Other errors are passed on by the caller.
    switch (E.IBErrorCode()) {
    case EIBError::isc_unique_key_violation:
    case 335544349: // attempt to store duplicate value
    case EIBError::isc_lock_conflict:
    case EIBError::isc_deadlock:
        return true;
    default:
        return false;
    }
}

} // namespace

// Reads one setting and stores its default if there is no row yet, so a first read also writes.
// ABind fills the parameters: it is called with false for ASelect and with true for AInsert. An
// active AReadIn decides what is read, while the default goes in through the main transaction.
QString fnReadSettingText(const QString& ASelect, const QString& ATextField, const QString& AInsert,
                          const std::function<void(TIBQuery&, bool)>& ABind, const QString& ADefault,
                          TIBTransaction* AReadIn) {
    auto q = companyQuery();
    // Returns whether a row was found and leaves AText alone if none was. A row whose field is
    // null counts as found, with an empty text, so no default replaces it.
    const auto read = [&](TIBQuery& AQuery, QString& AText) {
        AQuery.Close();
        AQuery.SetSQL(ASelect);
        ABind(AQuery, false);
        AQuery.Open();
        const bool found = !AQuery.Eof();
        if (found) AText = fieldText(AQuery, ATextField);
        AQuery.Close();
        return found;
    };
    // False when another reader's row took the key first (committed or still in its transaction):
    // the failed statement is undone alone, the transaction goes on.
    const auto store = [&] {
        q->Close();
        q->SetSQL(AInsert);
        ABind(*q, true);
        try {
            q->ExecSQL();
            q->Close();
            return true;
        } catch (const EIBError& e) {
            // Closed before the error is examined, so the query can be used again by the second
            // read.
            q->Close();
            if (!keyTaken(e)) throw;
            return false;
        }
    };
    QString text;
    if (AReadIn && AReadIn->Active()) {
        // A second query is needed: this one reads in the caller's transaction, while q stays
        // bound to the main one for the insert.
        auto in = companyQuery();
        in->SetDatabase(AReadIn->DefaultDatabase());
        in->SetTransaction(AReadIn);
        // With a row found, the main transaction is not touched at all.
        if (read(*in, text)) return text;
        // The caller's state has no row: its value is the default, whatever is stored meanwhile.
        platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
        // Whether the row went in makes no difference here, because the default is returned in
        // either case.
        store();
        tr.Commit();
        return ADefault;
    }
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    if (!read(*q, text)) {
        text = ADefault;
        // When another reader was first, its row is read and wins over the default. If that row is
        // not visible yet, the default is returned without having been stored.
        if (!store() && !read(*q, text)) text = ADefault;
    }
    tr.Commit();
    return text;
}

void ReadAccReg(const QString& AGroup, const QString& ACode, const QString& AType,
                QVariant& AValue, const QString& ADefault) {
    // Without a transaction of the caller, both the read and the storing of a default use the
    // company database's main transaction.
    ReadAccReg(AGroup, ACode, AType, AValue, ADefault, nullptr);
}

// The caller's AType decides how the text is read; the stored ATYPE is selected but not compared
// with it. An unreadable text gives the zero value of its type, not ADefault, which is used for a
// missing row alone.
void ReadAccReg(const QString& AGroup, const QString& ACode, const QString& AType,
                QVariant& AValue, const QString& ADefault, TIBTransaction* AReadIn) {
    QString text = fnReadSettingText(
        QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "),
        QStringLiteral("ATEXT"),
        QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"),
        [&](TIBQuery& q, bool AInsert) {
            q.ParamByName(QStringLiteral("AGROUP")).setString(AGroup);
            q.ParamByName(QStringLiteral("ACODE")).setString(ACode);
            // Type and text occur as parameters in the INSERT only; the SELECT has just the two
            // keys.
            if (AInsert) {
                q.ParamByName(QStringLiteral("ATYPE")).setString(AType);
                q.ParamByName(QStringLiteral("ATEXT")).setString(ADefault);
            }
        },
        ADefault, AReadIn);
    // An empty text is returned as one blank, so a text setting does not come back empty. For the
    // integer, amount and real types it makes no useful number and ends as 0.
    if (text.isEmpty()) text = QStringLiteral(" ");
    AValue = typedValue(AType, text, true);
}

// Looks for the row first and then updates or inserts within the same transaction. An update keeps
// the stored ATYPE and replaces the text alone.
void WriteAccReg(const QString& AGroup, const QString& ACode, const QString& AType,
                 const QVariant& AValue) {
    auto q = companyQuery();
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    q->SetSQL(QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG\n"
                             "WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    q->ParamByName(QStringLiteral("AGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("ACODE")).setString(ACode);
    q->Open();
    const bool exists = q->FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
    // The one query object serves both statements, so the count has to be read and closed before
    // its SQL is replaced.
    q->Close();
    if (exists) {
        q->SetSQL(QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT\n"
                                 "WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    } else {
        q->SetSQL(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)\n"
                                 "VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"));
        q->ParamByName(QStringLiteral("ATYPE")).setString(AType);
    }
    q->ParamByName(QStringLiteral("AGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("ACODE")).setString(ACode);
    // A value that does not fit the type throws here, before the statement runs, so the stored
    // text stays. An unknown type name gives a null text.
    q->ParamByName(QStringLiteral("ATEXT")).setValue(storedText(AType, AValue));
    q->ExecSQL();
    q->Close();
    tr.Commit();
}

// A missing row is no error. After a deletion the next ReadAccReg stores and returns its default
// again.
void DeleteAccReg(const QString& AGroup, const QString& ACode) {
    auto q = companyQuery();
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    q->SetSQL(QStringLiteral("DELETE FROM ACCREG\nWHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)"));
    q->ParamByName(QStringLiteral("AGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("ACODE")).setString(ACode);
    q->ExecSQL();
    q->Close();
    tr.Commit();
}

// ---------------------------------------------------------------------------------------------
// ACCREG_BLOB_BINARY
// ---------------------------------------------------------------------------------------------

void ReadAccRegBlob(const QString& AGroup, const QString& AKey, const QString& /*AType*/,
                    QVariant& AValue) {
    // AValue is changed only if a row of a known kind is found; otherwise it keeps what the caller
    // put in, which can serve as a default.
    auto q = companyQuery();
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    q->SetSQL(QStringLiteral("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY\n"
                             "WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
    q->ParamByName(QStringLiteral("FGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("FKEY")).setString(AKey);
    q->Open();
    if (!q->Eof()) {
        // The stored kind decides the form, whatever the caller asked for.
        const QString kind = fieldText(*q, QStringLiteral("FTYPE"));
        const QByteArray bytes = q->FieldByName(QStringLiteral("FVALUE")).AsBytes();
        if (kind == BlobPicture || kind == BlobJpeg) {
            // The caller receives the path of a new file, not the picture itself, and a further
            // one with each read.
            AValue = savePictureFile(bytes, kind == BlobJpeg ? QStringLiteral(".jpg")
                                                             : QStringLiteral(".bmp"));
        } else if (kind == BlobMemo) {
            AValue = memoText(bytes);
        }
    }
    q->Close();
    tr.Commit();
}

// For the two picture kinds AValue is the path of a file whose bytes are stored; for a memo it is
// the text itself.
void WriteAccRegBlob(const QString& AGroup, const QString& AKey, const QString& AType,
                     const QVariant& AValue) {
    auto q = companyQuery();
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    q->SetSQL(QStringLiteral("SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY\n"
                             "WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)"));
    q->ParamByName(QStringLiteral("FGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("FKEY")).setString(AKey);
    q->Open();
    const bool exists = q->FieldByName(QStringLiteral("RECCNT")).AsInteger() != 0;
    q->Close();
    if (exists) {
        // Unlike WriteAccReg, the update sets the type as well: ReadAccRegBlob goes by it and
        // would misread new bytes under an old kind.
        q->SetSQL(QStringLiteral("UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE\n"
                                 "WHERE FGROUP=:FGROUP AND FKEY=:FKEY"));
    } else {
        q->SetSQL(QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)\n"
                                 "VALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)"));
    }
    q->ParamByName(QStringLiteral("FGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("FKEY")).setString(AKey);
    q->ParamByName(QStringLiteral("FTYPE")).setString(AType);
    if (AType == BlobPicture || AType == BlobJpeg) {
        // A file that cannot be read throws here, before the statement runs, so the row keeps its
        // earlier picture.
        q->ParamByName(QStringLiteral("FVALUE")).setBytes(readPictureFile(variantToText(AValue)));
    } else if (AType == BlobMemo) {
        q->ParamByName(QStringLiteral("FVALUE")).setBytes(memoBytes(variantToText(AValue)));
    } else {
        // For any other kind the row is written with its type and no content.
        q->ParamByName(QStringLiteral("FVALUE")).setNull();
    }
    q->ExecSQL();
    q->Close();
    tr.Commit();
}

void DeleteAccRegBlob(const QString& AGroup, const QString& AKey, const QString& AWhere) {
    auto q = companyQuery();
    platform::ibx::TransactionScope tr(DM->IBTransactionDAT);
    // AWhere replaces the whole condition, the word WHERE included, and goes into the statement as
    // it stands. Both parameters are set in either case, so it is expected to name :FGROUP and
    // :FKEY.
    q->SetSQL(QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY\n") +
              (AWhere.isEmpty() ? QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)")
                                : AWhere));
    q->ParamByName(QStringLiteral("FGROUP")).setString(AGroup);
    q->ParamByName(QStringLiteral("FKEY")).setString(AKey);
    q->ExecSQL();
    q->Close();
    tr.Commit();
}

// ---------------------------------------------------------------------------------------------
// MSD_HOUKOKU
// ---------------------------------------------------------------------------------------------

void ReadMsdHoukoku(const QString& AGroup, const QString& ACode, const QString& AType,
                    QVariant& AValue, const QString& ADefault) {
    ReadMsdHoukoku(AGroup, ACode, AType, AValue, ADefault, nullptr);
}

// The counterpart of ReadAccReg for the company profile, with the same rule that a first read
// stores the default. It differs in how it treats the transaction and in the types it knows.
void ReadMsdHoukoku(const QString& AGroup, const QString& ACode, const QString& AType,
                    QVariant& AValue, const QString& ADefault, TIBTransaction* AReadIn) {
    // Kept as one lambda because both branches below need the same read, differing only in the
    // handling of the transaction around it.
    const auto readText = [&] {
        return fnReadSettingText(
            QStringLiteral("SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP=:MDGROUP AND MDCODE=:MDCODE "),
            QStringLiteral("MDTEXT1"),
            QStringLiteral("INSERT INTO MSD_HOUKOKU(MDGROUP,MDCODE,MDTYPE,MDTEXT1) "
                           "VALUES(:MDGROUP,:MDCODE,:MDTYPE,:MDTEXT1)"),
            [&](TIBQuery& q, bool AInsert) {
                q.ParamByName(QStringLiteral("MDGROUP")).setString(AGroup);
                q.ParamByName(QStringLiteral("MDCODE")).setString(ACode);
                if (AInsert) {
                    q.ParamByName(QStringLiteral("MDTYPE")).setString(AType);
                    q.ParamByName(QStringLiteral("MDTEXT1")).setString(ADefault);
                }
            },
            ADefault, AReadIn);
    };
    QString text;
    if (AReadIn && AReadIn->Active()) {
        // Read in the caller's state (an export's snapshot): no transaction of another is ended.
        text = readText();
    } else {
        // Unlike the settings store, the profile reader ends the company transaction whoever
        // started it.
        TIBTransaction& tr = DM->IBTransactionDAT;
        try {
            // A transaction that is already open is joined, and the commit below then ends it
            // together with whatever the caller had done in it. Callers must not count on it
            // staying open.
            if (!tr.Active()) tr.StartTransaction();
            text = readText();
            if (tr.Active()) tr.Commit();
        } catch (...) {
            // A rollback that fails as well is swallowed, so that the first error, the real cause,
            // is the one thrown on.
            try {
                if (tr.Active()) tr.Rollback();
            } catch (...) {
            }
            throw;
        }
    }
    // As in ReadAccReg, an empty text is handed on as one blank.
    if (text.isEmpty()) text = QStringLiteral(" ");
    AValue = typedValue(AType, text, false);
}
