// The import of a journal file into the journal of a company data set: the refusals of a locked
// or foreign file, the renumbering of voucher groups and linked vouchers into the target's ranges,
// the check and storing of every row, and the log of refused rows.
#include "consolidation/z5SiwakeIO.h"
#include "platform/files/replacing_file.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QCryptographicHash>
#include <QHash>
#include <QStringDecoder>
#include <QUuid>

#include <algorithm>
#include <stdexcept>

#include <unistd.h>

#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccTaxCmp.h"
#include "core/z5CodePage.h"
#include "platform/ibx/ibx.h"

using platform::ibx::EIBError;
using platform::ibx::TIBQuery;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

const QString kLockLine = QStringLiteral(".Lock");
// The longest code the journal's code columns hold.
constexpr qsizetype kCodeChars = 10;

// Old number -> new number, one map per run and numbering kind.
using NumberMap = QHash<Integer, Integer>;

Integer number(const QString& AText) {
    bool ok = false;
    const Integer n = AText.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// TAB, CR and LF removed and apostrophes back to the double quotes the export replaced.
QString cleaned(const QString& AText) {
    QString result;
    pcDeleteCtrlChars(AText, result);
    return result.replace(QLatin1Char('\''), QLatin1Char('"'));
}

QString cleanedCut(const QString& AText, Integer AChars) {
    return fnTrimZenkaku(fnCopyLeftChars(cleaned(AText), AChars, 0));
}

TDateTime stampOrNow(const QString& AText) {
    const TDateTime t = fnStrToDateTimeDef0(AText.trimmed());
    return t != 0 ? t : Now();
}

// "振:3" is kind 12 number 3, "入" 13 and "出" 14; anything else is no link.
bool parseLink(const QString& AText, Integer& AKind, Integer& ANumber) {
    AKind = 0;
    ANumber = 0;
    const qsizetype colon = AText.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    const QString kind = fnTrimZenkaku(AText.left(colon));
    const Integer n = number(AText.mid(colon + 1));
    Integer k = 0;
    if (kind == QStringLiteral("振"))
        k = 12;
    else if (kind == QStringLiteral("入"))
        k = 13;
    else if (kind == QStringLiteral("出"))
        k = 14;
    if (k == 0 || n < 1) return false;
    AKind = k;
    ANumber = n;
    return true;
}

// The 1-based number of the first line that is not valid UTF-8, 0 when every line is (or when the
// file is read as Shift-JIS). A line is checked whole, so a bad byte far into a long file is found.
int firstBadUtf8Line(const QString& APath) {
    if (GetFileEncoding(APath) == platform::codec::TextEncoding::Cp932) return 0;
    QFile f(APath); // check-sources: outside data roots
    if (!f.open(QIODevice::ReadOnly)) return 0; // the reader reports the file itself
    int number = 0;
    while (!f.atEnd()) {
        const QByteArray bytes = f.readLine();
        ++number;
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decode(bytes);
        Q_UNUSED(text)
        if (decode.hasError()) return number;
    }
    return 0;
}

// The lock line of an import carries a token after the separator, stored in the settings store
// of the target data set in the import's own transaction. A lock line whose token belongs to this
// database but is not stored there was written by an import that never committed (killed between
// the line and the commit): a retry takes the line back and imports the file. Readers of the file
// see ".Lock" as the first field, as ever.
const QString kLockTokenGroup = QStringLiteral("仕訳取込済");

// Which database a token belongs to: the file the engine has open and the time it was created, so
// a copy elsewhere or a database made anew never takes a foreign token for its own.
QString databaseKey(TIBTransaction& ATr) {
    TIBSQL q(ATr.DefaultDatabase(), &ATr);
    q.SetSQL(QStringLiteral("SELECT MON$DATABASE_NAME, MON$CREATION_DATE FROM MON$DATABASE"));
    q.ExecQuery();
    const QString identity = q.FieldByName(QStringLiteral("MON$DATABASE_NAME")).AsString() + QLatin1Char('|') +
                             q.FieldByName(QStringLiteral("MON$CREATION_DATE")).AsDateTime().toString(Qt::ISODateWithMs);
    q.Close();
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

bool tokenStored(TIBTransaction& ATr, const QString& AToken) {
    TIBSQL q(ATr.DefaultDatabase(), &ATr);
    q.SetSQL(QStringLiteral("SELECT 1 FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).setString(kLockTokenGroup);
    q.ParamByName(QStringLiteral("ACODE")).setString(AToken);
    q.ExecQuery();
    const bool found = !q.Eof();
    q.Close();
    return found;
}

// A new token, stored in the import's transaction: it is committed exactly when the rows are.
QString storeNewToken(TIBTransaction& ATr, const QString& APath) {
    const QString token = databaseKey(ATr) + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TIBSQL q(ATr.DefaultDatabase(), &ATr);
    q.SetSQL(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES (:AGROUP, :ACODE, :ATYPE, :ATEXT)"));
    q.ParamByName(QStringLiteral("AGROUP")).setString(kLockTokenGroup);
    q.ParamByName(QStringLiteral("ACODE")).setString(token);
    q.ParamByName(QStringLiteral("ATYPE")).setString(QStringLiteral("文字"));
    q.ParamByName(QStringLiteral("ATEXT")).setString(QFileInfo(APath).fileName().left(4000));
    q.ExecQuery();
    q.Close();
    return token;
}

// One import at a time into a data set. An import's first write claims the data set's import
// row; a concurrent import on another connection meets it at once as a conflict (the company
// transactions do not wait) and is refused before it reads the file, instead of failing half way
// on the summary rows both would write. The claim is held until the import's transaction ends, so
// an import that comes after it finds the file's lock line committed.
const QString kImportClaimGroup = QStringLiteral("仕訳取込");
const QString kImportClaimCode = QStringLiteral("取込中");

bool claimImport(TIBTransaction& ATr, const QString& APath) {
    TIBSQL q(ATr.DefaultDatabase(), &ATr);
    q.SetSQL(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                            "VALUES (:AGROUP, :ACODE, :ATYPE, :ATEXT) MATCHING (AGROUP, ACODE)"));
    q.ParamByName(QStringLiteral("AGROUP")).setString(kImportClaimGroup);
    q.ParamByName(QStringLiteral("ACODE")).setString(kImportClaimCode);
    q.ParamByName(QStringLiteral("ATYPE")).setString(QStringLiteral("文字"));
    q.ParamByName(QStringLiteral("ATEXT")).setString(QFileInfo(APath).fileName().left(4000));
    try {
        q.ExecQuery();
    } catch (const EIBError& e) {
        // A conflict on this one row (an insert racing another's is a duplicate key) can only
        // be another import's claim.
        if (e.IBErrorCode() == EIBError::isc_lock_conflict || e.IBErrorCode() == EIBError::isc_deadlock ||
            e.IBErrorCode() == EIBError::isc_unique_key_violation)
            return false;
        throw;
    }
    q.Close();
    return true;
}

// The claim goes in the unit of work that made it: removed there, it is still held until that
// unit ends, and no data set keeps an import row once its import is over.
void releaseImport(TIBTransaction& ATr) {
    TIBSQL q(ATr.DefaultDatabase(), &ATr);
    q.SetSQL(QStringLiteral("DELETE FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).setString(kImportClaimGroup);
    q.ParamByName(QStringLiteral("ACODE")).setString(kImportClaimCode);
    q.ExecQuery();
    q.Close();
}

// ".Lock" alone or as the first field of its line (with its token).
bool isLockLine(const QString& ALine, const QString& ASeparator) {
    return ALine == kLockLine || (!ASeparator.isEmpty() && ALine.startsWith(kLockLine + ASeparator));
}

// Takes back the file's last line when it is a lock line of this database whose token was never
// committed. The line an import writes is always the file's last, so only the tail is read.
void takeBackUncommittedLock(const QString& APath, const QString& ASeparator, TIBTransaction& ATr) {
    if (ASeparator.isEmpty()) return;
    QFile f(APath); // check-sources: outside data roots
    if (!f.open(QIODevice::ReadWrite)) return; // the reader reports the file itself
    const qint64 size = f.size();
    constexpr qint64 kTail = 512;
    const qint64 from = std::max<qint64>(0, size - kTail);
    f.seek(from);
    QByteArray tail = f.read(kTail);
    qsizetype end = tail.size();
    while (end > 0 && (tail[end - 1] == '\n' || tail[end - 1] == '\r')) --end;
    const qsizetype start = tail.lastIndexOf('\n', end - 1) + 1;
    if (start == 0 && from > 0) return; // a last line longer than any lock line
    const QByteArray prefix = kLockLine.toUtf8() + ASeparator.toUtf8();
    const QByteArray line = tail.mid(start, end - start);
    if (!line.startsWith(prefix)) return;
    const QString token = QString::fromUtf8(line.mid(prefix.size())).trimmed();
    if (!token.startsWith(databaseKey(ATr) + QLatin1Char('-')) || tokenStored(ATr, token)) return;
    if (f.resize(from + start)) ::fsync(f.handle());
}

// Appends the lock line, after a line end when the last row has none (the lock line would
// otherwise be glued to that row's last column), and makes it durable. Answers the file's size
// before, so the line can be taken back.
qint64 appendLockLine(const QString& APath, const QString& ATokenField) {
    QFile f(APath); // check-sources: outside data roots
    if (!f.open(QIODevice::ReadWrite)) throw EInOutError(5, f.fileName() + QStringLiteral(": ") + platform::fileDeviceErrorCause(f));
    const qint64 size = f.size();
    QByteArray bytes;
    if (size > 0) {
        f.seek(size - 1);
        if (f.read(1) != "\n") bytes += "\r\n";
    }
    bytes += (kLockLine + ATokenField).toUtf8() + "\r\n";
    f.seek(size);
    if (f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0)
        throw EInOutError(5, f.fileName() + QStringLiteral(": ") + platform::fileDeviceErrorCause(f));
    return size;
}

// Takes back a lock line appended to a file whose rows did not reach the journal after all.
void removeLockLine(const QString& APath, qint64 ASize) noexcept {
    QFile f(APath); // check-sources: outside data roots
    if (f.open(QIODevice::ReadWrite) && f.resize(ASize)) ::fsync(f.handle());
}

} // namespace

// What one import run keeps between lines.
struct TSiwakeTextIO::ImportRun {
    TSiwakeWrite Writer;
    TSitenList SitenList;
    NumberMap GroupMap;
    NumberMap LinkMaps[3]; // link kinds 12, 13, 14
    TIBTransaction* Transaction = nullptr;
    TTextIOFile LogFile;
    QString Path;
    // Kept aside for the consolidation layout: the row's last-update time from the file.
    TDateTime EditDate = 0;

    // The last number handed out per map. The target is asked once per run; from then on the
    // numbers follow in memory, so a number whose first row was refused (and never reached the
    // journal) is not handed out again, and no row costs a look through the journal.
    QHash<const NumberMap*, Integer> Highest;
    // The follow-up updates of the consolidation layout, each kept prepared for the run.
    std::unique_ptr<platform::ibx::TIBQuery> StampQuery, ApprovalQuery;

    Integer Mapped(NumberMap& AMap, Integer AOld, const std::function<Integer()>& ANext) {
        if (AOld == 0) return 0;
        const auto it = AMap.constFind(AOld);
        if (it != AMap.constEnd()) return it.value();
        const auto last = Highest.constFind(&AMap);
        const Integer n = last == Highest.constEnd() ? ANext() : last.value() + 1;
        Highest.insert(&AMap, n);
        AMap.insert(AOld, n);
        return n;
    }
};

void TSiwakeTextIO::ImportLog(ImportRun& ARun, bool AError, Integer ANumber, const QString& AMessage,
                              const QString& ALine) {
    const TSWKREC& r = FSWKREC;
    if (LogFormatType == 1) {
        LogList << QStringLiteral("(日付:%1 科目:%2/%3 摘要:%4 金額:%5) %6")
                       .arg(FormatDateTime(QStringLiteral("yyyy/mm/dd"), r.HIZUKE), r.LK.KCODE, r.RK.KCODE,
                            r.TEKTEXT, r.KINGAKU.toString(), AMessage);
    } else {
        LogList << QStringLiteral("// ") + AMessage << ALine;
    }
    if (LogTxtWrite && ARun.LogFile.IsOpen())
        WriteDataLine(ARun.LogFile, QStringLiteral("%1 %2 %3行目 %4-%5:%6")
                                        .arg(DateTimeToStr(Now()), ARun.Path)
                                        .arg(OKCount + ErrCount + 1)
                                        .arg(AError ? QStringLiteral("E") : QStringLiteral("W"))
                                        .arg(ANumber)
                                        .arg(AMessage));
}

void TSiwakeTextIO::BuildImportRow(ImportRun& ARun, const QStringList& AFields, bool AForThis) {
    const TSWKIMPREC& m = FImportMap;
    TSiwakeWrite& w = ARun.Writer;
    auto col = [&](Integer AIndex) { return AFields.at(AIndex); };
    TSWKREC& r = FSWKREC;

    w.InitSiwakeRec(r, 0, 0);
    r.REC = 0;
    r.SWKREC = 0;
    r.SWKNO = 0;
    r.DELFLG = 0;
    r.TAISHAKU = 1;
    r.HIZUKE = fnStrToDateDef0(col(m.HIZUKE).trimmed());
    r.MNUM = 0;
    r.KESSAN = number(col(m.KESSAN));
    r.DNUM = AForThis ? ARun.Mapped(ARun.GroupMap, number(col(m.DNUM)), [&w] { return w.GetNextGroupNumber(); }) : 0;
    r.SNUM = number(col(m.SNUM));

    r.SCODE = col(m.SCODE);
    if (r.SCODE != w.SCODE) {
        // The array belongs to one branch; its load commits the import's transaction.
        w.TransStart = true;
        w.ExecuteKamokuList(r.SCODE);
    }

    auto side = [&](TSwkBalance& s, Integer AGroup, Integer ACode, Integer AHojo, Integer ABumon, Integer ATax,
                    bool ADebit) {
        s.KGROUP = col(AGroup);
        s.KCODE = fnTrimZenkaku(col(ACode));
        s.HCODE = fnTrimZenkaku(col(AHojo));
        if (s.HCODE.isEmpty()) s.HCODE = QStringLiteral(" ");
        s.BCODE = fnTrimZenkaku(col(ABumon));
        s.KNAME.clear();
        s.HNAME.clear();
        s.BNAME.clear();
        Integer tax = number(col(ATax));
        if (tax == 0) {
            const QString hcode = fnTrimZenkaku(s.HCODE);
            if (w.GetFindKamoku(s.KCODE, hcode, s.BCODE)) {
                const TKamokuRec e = w.KAMOKUREC(w.KamokuIndex);
                s.KNAME = e.KAMOKU.KNAME;
                s.HNAME = e.HOJO.HNAME;
                s.BNAME = e.BUMON.BNAME;
                if (!hcode.isEmpty())
                    tax = ADebit ? e.HOJO.TAX_LCODE : e.HOJO.TAX_RCODE;
                else
                    tax = ADebit ? e.KAMOKU.TAX_LCODE : e.KAMOKU.TAX_RCODE;
            } else {
                tax = 910;
            }
        }
        s.TAXCODE = QString::number(tax);
        s.NUK = s.ZEI = s.RIT = Currency(0);
        s.SIKIN = 0;
    };
    side(r.LK, m.L_KGROUP, m.L_KCODE, m.L_HCODE, m.L_BCODE, m.L_TAXCODE, true);
    side(r.RK, m.R_KGROUP, m.R_KCODE, m.R_HCODE, m.R_BCODE, m.R_TAXCODE, false);

    auto amount = [&](Integer AIndex) {
        Currency c;
        if (!Currency::tryParse(col(AIndex), c)) c = Currency(0);
        return fnHasuuSyori(0, c);
    };
    r.KINGAKU = amount(m.KINGAKU);
    r.ZEIGAKU = amount(m.ZEIGAKU);
    r.ZEIRITUNO = number(col(m.ZEIRITUNO));
    r.AUTCALCU = number(col(m.AUTCALCU));
    r.TAXCALCU = number(col(m.TAXCALCU));
    r.OLDRATE = number(col(m.OLDRATE));
    r.TEKCODE = QStringLiteral("0");
    r.TORCODE = 0;
    r.TEKTEXT = cleanedCut(col(m.TEKTEXT), 50);
    r.TORTEXT = cleanedCut(col(m.TORTEXT), 40);
    r.FUSEN1 = number(col(m.FUSEN1));
    r.FUSEN2 = number(col(m.FUSEN2));
    r.FUSEN3 = r.FUSEN4 = r.FUSEN5 = 0;
    r.CTIME = 0;
    r.COMMENT = cleanedCut(col(m.COMMENT), 100);
    r.AO_COMMENT = cleanedCut(col(m.AO_COMMENT), 100);

    r.LINKKEY.clear();
    r.LINKKUB = 0;
    r.LINKREC = 0;
    Integer kind = 0, old = 0;
    if (parseLink(col(m.DENPYOU_NO), kind, old)) {
        r.LINKKUB = kind;
        r.LINKREC = AForThis ? ARun.Mapped(ARun.LinkMaps[kind - 12], old,
                                           [&w, kind] { return w.GetNextDenpyouNumber(kind); })
                             : 0;
    }

    if (FFileFormat == 2) {
        r.FUSEN3 = 1;
        const QString snum = col(m.SNUM).trimmed();
        if (!snum.isEmpty()) r.LINKKEY = QStringLiteral("SNO=") + snum + QLatin1Char(',');
        r.LINKKUB = 15;
        r.LINKREC = 0;
        FixImportBumon(ARun);
    }

    r.LOCALFLG = r.RESERVE1 = r.RESERVE2 = 0;
    r.RTIME = Now();
    r.OPCODE = SysDef.OPCODE;

    if (r.KESSAN != 1) r.KESSAN = 0;
    r.ZEIRITUNO = 0;
    if (r.AUTCALCU != 0) r.AUTCALCU = 1;
    if (r.TAXCALCU < 0 || r.TAXCALCU > 2) r.TAXCALCU = AccInf.TAXDEFUH;
    if (r.FUSEN1 < 0 || r.FUSEN1 > 3) r.FUSEN1 = 0;
    if (r.LK.TAXCODE.toInt() >= 810 && r.RK.TAXCODE.toInt() >= 810) r.TAXCALCU = 2;
    if (ZeirituList.isEmpty()) MakeZeirituList();
    if (r.OLDRATE < ZeirituIdxMin || r.OLDRATE > ZeirituIdxMax) r.OLDRATE = 0;
    r.LK.ZEIRITUKBN = r.OLDRATE;
    r.RK.ZEIRITUKBN = r.OLDRATE;

    if (GassanIO) {
        ARun.EditDate = stampOrNow(col(m.EDITDATE));
        r.LK.KNAME = cleaned(col(m.L_KNAME));
        r.LK.HNAME = cleaned(col(m.L_HNAME));
        r.LK.BNAME = cleaned(col(m.L_BNAME));
        r.LK.SIKIN = number(col(m.L_SIKIN));
        r.RK.KNAME = cleaned(col(m.R_KNAME));
        r.RK.HNAME = cleaned(col(m.R_HNAME));
        r.RK.BNAME = cleaned(col(m.R_BNAME));
        r.RK.SIKIN = number(col(m.R_SIKIN));
        r.SYOUNIN_OPCODE = 0;
        r.SYOUNIN_OPNAME.clear();
        r.SYOUNIN_HIZUKE = 0;
        if (!col(m.SYOUNIN_HIZUKE).isEmpty()) {
            r.SYOUNIN_OPCODE = number(col(m.SYOUNIN_OPCODE));
            r.SYOUNIN_OPNAME = cleaned(col(m.SYOUNIN_OPNAME));
            r.SYOUNIN_HIZUKE = stampOrNow(col(m.SYOUNIN_HIZUKE));
        }
        if (r.TEKTEXT.startsWith(QStringLiteral("一括税抜")) || r.TEKTEXT == QStringLiteral("消費税振替")) {
            r.LINKKUB = 9;
            r.FUSEN5 = 9;
        }
    }
}

void TSiwakeTextIO::FixImportBumon(ImportRun& ARun) {
    TSWKREC& r = FSWKREC;
    TSiwakeWrite& w = ARun.Writer;
    const QString branch = r.SCODE.isEmpty() ? QStringLiteral(" ") : r.SCODE;
    const Integer kanri = ARun.SitenList.GetBumonKanri(branch, 2);
    for (TSwkBalance* s : {&r.LK, &r.RK}) {
        const bool blank = fnTrimZenkaku(s->BCODE).isEmpty();
        if (kanri == 0) {
            if (!blank) s->BCODE.clear();
        } else if (kanri == 1) {
            if (!w.GetFindKCODE(s->KCODE)) continue;
            const QString group = w.KAMOKUREC(w.KamokuIndex).KAMOKU.GROUPM1;
            if (group >= QStringLiteral("4000") && group < QStringLiteral("8000")) {
                if (blank) s->BCODE = QStringLiteral("00");
            } else if (group >= QStringLiteral("8000") && group < QStringLiteral("9000")) {
                s->BCODE.clear();
            }
        } else if (kanri == 2) {
            if (blank) s->BCODE = QStringLiteral("00");
        }
    }
}

bool TSiwakeTextIO::fnSiwakeInput(const QString& APath, const QString& ASeparator) {
    bool result = false;
    ShowProgressText(QString());

    TIBTransaction* const tr = Query1().Transaction();
    if (!tr) throw std::logic_error("fnSiwakeInput: no transaction of the target data set");
    // One file is one unit of work: every row, the lock line's token, the lock line, then one
    // commit. When the caller's transaction is active (a consolidation run) the rows are the
    // caller's to commit.
    TransactionScope scope(*tr);
    if (!claimImport(*tr, APath)) {
        LogList << QStringLiteral("他のオペレータがこの会計データへ仕訳を取り込み中です。取り込みが終わってから、もう一度実行してください。");
        OKCount = 0;
        ErrCount = 1;
        return false;
    }
    takeBackUncommittedLock(APath, ASeparator, *tr);
    Locked = IsLockedFile(APath, ASeparator);
    // A refusal leaves the caller's transaction (a consolidation run) without the claim.
    if (WriteLock && Locked) {
        releaseImport(*tr);
        return false;
    }
    ShougouOK = IsTradeNameMatch(APath, ASeparator);
    if (!ShougouOK) {
        releaseImport(*tr);
        return false;
    }

    // Text that is not UTF-8 would be stored as replacement characters: the file is refused
    // before anything is read into the journal.
    if (const int bad = firstBadUtf8Line(APath); bad > 0) {
        const QString message = QStringLiteral("%1行目にUTF-8として読めない文字があります。ファイルは取り込まれませんでした。").arg(bad);
        LogList << (LogFormatType == 1 ? QStringLiteral("(ファイル形式) ") + message : message);
        OKCount = 0;
        ErrCount = 1;
        releaseImport(*tr);
        return false;
    }

    LogTxtPath = QDir(fnExcludeBackslash(QFileInfo(APath).absolutePath()))
                     .filePath(QStringLiteral("importlog") + FormatDateTime(QStringLiteral("yymmdd"), Date()) +
                               QStringLiteral(".txt"));
    OKCount = 0;
    ErrCount = 0;
    InitImportMap();

    ImportRun run;
    run.Path = APath;
    run.Transaction = tr;
    TSiwakeWrite& w = run.Writer;
    w.WriteType = wtKousin;
    w.SetIBTransaction(tr);
    w.KeepKamokuArrays = true;
    w.SCODE = SysDef.OPSCODE;
    w.TransStart = true;
    w.ExecuteKamokuList(SysDef.OPSCODE);
    w.TransStart = true;
    w.ExecuteKobetuGenkaList();
    InitSiwakeTestItem(w.SiwakeTestItem);
    if (GassanIO) {
        // The consolidation brings its own names and approvals.
        w.SiwakeTestItem.Kamoku = false;
        w.SiwakeTestItem.Syounin = false;
    }
    run.SitenList.SetTransaction(tr);
    run.SitenList.SetReadType(TMqSitenListSet(1u << mqslSiten));
    run.SitenList.Execute(SysDef.OPCODE);

    ProcessMessages();
    TTextIOFile file;
    auto counted = [this] { return OKCount + ErrCount; };
    // Both files are closed on every way out; a failure to close them must not hide the first one.
    auto closeFiles = [&](bool AQuiet) {
        for (auto [f, mode] : {std::pair<TTextIOFile*, QChar>{&file, QLatin1Char('R')}, {&run.LogFile, QLatin1Char('A')}}) {
            try {
                if (f->IsOpen()) CloseTextFile(*f, mode);
            } catch (...) {
                if (!AQuiet) throw;
            }
        }
    };
    auto logFileLine = [&](Integer ANumber, const QString& AMessage) {
        if (LogTxtWrite && run.LogFile.IsOpen())
            WriteDataLine(run.LogFile, QStringLiteral("%1 %2 %3行目 W-%4:%5")
                                           .arg(DateTimeToStr(Now()), APath)
                                           .arg(counted() + 1)
                                           .arg(ANumber)
                                           .arg(AMessage));
    };

    // The name of the first code column longer than the journal's columns hold (ten characters),
    // empty when none is.
    const auto overlongCode = [this](const QStringList& AFields) -> QString {
        const TSWKIMPREC& m = FImportMap;
        const struct {
            Integer column;
            const char* name;
            bool trimmed;
        } codes[] = {{m.SCODE, "本・支店コード", false},   {m.L_KGROUP, "借方分類コード", false},
                     {m.L_KCODE, "借方科目コード", true},   {m.L_HCODE, "借方補助コード", true},
                     {m.L_BCODE, "借方部門コード", true},   {m.R_KGROUP, "貸方分類コード", false},
                     {m.R_KCODE, "貸方科目コード", true},   {m.R_HCODE, "貸方補助コード", true},
                     {m.R_BCODE, "貸方部門コード", true}};
        for (const auto& c : codes) {
            const QString text = c.trimmed ? fnTrimZenkaku(AFields.at(c.column)) : AFields.at(c.column);
            if (text.size() > kCodeChars) return QString::fromUtf8(c.name);
        }
        return {};
    };

    QString line;
    qint64 sizeBeforeLock = -1;
    try {
        OpenTextFile(file, APath, QLatin1Char('R'));
        if (LogTxtWrite)
            OpenTextFile(run.LogFile, LogTxtPath, QFileInfo::exists(LogTxtPath) ? QLatin1Char('A') : QLatin1Char('W')); // check-sources: outside data roots

        const TSWKIMPREC& m = FImportMap;
        while (!file.Eof()) {
            ReadDataLine(file, line);
            line = line.trimmed();
            if (line.isEmpty() || isLockLine(line, ASeparator) || line == AccInf.SHOUGOU) continue;

            FSWKREC = TSWKREC{};
            const QStringList fields = JoinQuotedFields(line, Separator).split(QStringLiteral("\r\n"));
            if (fields.size() != m.ITEMCOUNT) {
                const QString message = fields.size() < m.ITEMCOUNT
                                            ? QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。")
                                            : QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が多いです。");
                if (LogFormatType == 1)
                    LogList << QStringLiteral("(ファイル形式) ") + message;
                else
                    LogList << message << QStringLiteral("// ") + line;
                logFileLine(1, message);
                ++ErrCount;
                continue;
            }
            // A code longer than the journal keeps would stop the whole file in the database: the
            // row is refused alone, as a wrong column count is.
            if (const QString tooLong = overlongCode(fields); !tooLong.isEmpty()) {
                const QString message = tooLong + QStringLiteral("の桁数が多すぎます。");
                if (LogFormatType == 1)
                    LogList << QStringLiteral("(ファイル形式) ") + message;
                else
                    LogList << QStringLiteral("// ") + message << line;
                logFileLine(4, message);
                ++ErrCount;
                continue;
            }

            QString branch = fields.at(m.SCODE);
            if (branch.isEmpty()) branch = QStringLiteral(" ");
            const bool known = run.SitenList.GetListIndex(branch, 2) >= 0;
            const bool forThis = HokaSitenGet || branch == SCODE;
            BuildImportRow(run, fields, forThis);
            w.TransStart = false;

            TSWKREC& r = FSWKREC;
            Integer errNo = 0;
            QString errMsg;
            bool stored = false;
            if (!known) {
                ImportLog(run, false, 3,
                          QStringLiteral("本・支店コードが登録されていない または オペレータ権限外の本・支店の仕訳です。"), line);
            } else if (!forThis) {
                ImportLog(run, false, 2, QStringLiteral("処理中の本・支店以外の仕訳です。"), line);
            } else if (!w.TestSiwake(r, errNo, errMsg)) {
                ImportLog(run, true, errNo, errMsg, line);
            } else {
                fnSiwakeZeigakuKeisan(r);
                if (r.LK.RIT == Currency(0) && r.RK.RIT == Currency(0)) r.TAXCALCU = 2;
                w.IsYuukoKobetuGenkaSiwake(r);
                stored = w.PutSiwake(r) > 0;
                if (stored && GassanIO) StoreImportedStamps(run);
                if (!stored) ImportLog(run, true, errNo, errMsg, line);
            }
            if (stored)
                ++OKCount;
            else
                ++ErrCount;

            const Integer n = counted();
            if (n == 1 || n % 50 == 0) {
                ProcessMessages();
                ShowProgressText(QStringLiteral("\"%1\"件をｲﾝﾎﾟｰﾄ中です…").arg(n));
            }
        }
        CloseTextFile(file, QLatin1Char('R'));

        // The lock line goes in before the commit: should it not be writable, nothing is kept;
        // should the commit fail, the line is taken back, so the file can be imported again.
        if (counted() > 0 && !Locked) {
            // The consolidation's work file is written afresh for every child and imported in
            // the run's own unit of work: no retry ever meets its lock line, so it takes no token
            // (each one would stay in the parent for good).
            const QString tokenField = ASeparator.isEmpty() || GassanIO
                                           ? QString()
                                           : ASeparator + storeNewToken(*tr, APath);
            sizeBeforeLock = appendLockLine(APath, tokenField);
        }
        releaseImport(*tr);
        scope.Commit();
        result = true;
    } catch (const EIBError& e) {
        if (sizeBeforeLock >= 0) removeLockLine(APath, sizeBeforeLock);
        AbandonImport(run, QStringLiteral("[IB例外] ") +
                               QStringLiteral("Code=%1 %2").arg(e.IBErrorCode()).arg(e.Message()),
                       line);
        closeFiles(true);
        throw;
    } catch (const std::exception& e) {
        if (sizeBeforeLock >= 0) removeLockLine(APath, sizeBeforeLock);
        AbandonImport(run, QStringLiteral("[例外] ") + QString::fromUtf8(e.what()), line);
        closeFiles(true);
        throw;
    }
    closeFiles(false);
    return result;
}

void TSiwakeTextIO::StoreImportedStamps(ImportRun& ARun) {
    const TSWKREC& r = FSWKREC;
    const auto prepared = [&ARun](std::unique_ptr<TIBQuery>& AQuery, const QString& ASql) -> TIBQuery& {
        if (!AQuery) {
            AQuery = std::make_unique<TIBQuery>(ARun.Transaction->DefaultDatabase(), ARun.Transaction);
            AQuery->SetSQL(ASql);
        }
        AQuery->Close();
        return *AQuery;
    };
    TIBQuery& stamp = prepared(ARun.StampQuery, QStringLiteral("UPDATE SIWAKE SET\nRTIME=:RTIME\nWHERE SWKREC=:SWKREC"));
    stamp.ParamByName(QStringLiteral("RTIME")).setTDateTime(ARun.EditDate);
    stamp.ParamByName(QStringLiteral("SWKREC")).setInteger(r.SWKREC);
    stamp.ExecQuery();
    stamp.Close();
    TIBQuery& approval = prepared(ARun.ApprovalQuery,
                                  QStringLiteral("UPDATE SIWAKE2 SET\n"
                                                 "SHONIN_OPCODE=:SHONIN_OPCODE,SHONIN_NAME=:SHONIN_NAME,SHONIN_HIZUKE=:SHONIN_HIZUKE\n"
                                                 "WHERE SWKREC=:SWKREC"));
    approval.ParamByName(QStringLiteral("SHONIN_OPCODE")).setInteger(r.SYOUNIN_OPCODE);
    approval.ParamByName(QStringLiteral("SHONIN_NAME")).setString(r.SYOUNIN_OPNAME);
    // No approval time is no approval: null, not the zero date.
    approval.ParamByName(QStringLiteral("SHONIN_HIZUKE")).setTDateTime(r.SYOUNIN_HIZUKE);
    approval.ParamByName(QStringLiteral("SWKREC")).setInteger(r.SWKREC);
    approval.ExecQuery();
    approval.Close();
}

void TSiwakeTextIO::AbandonImport(ImportRun& ARun, const QString& AMessage, const QString& ALine) {
    // The rows go with the failure: the run's scope rolls back what it started, and a caller's
    // transaction is left to the caller, who hears of the error.
    try {
        if (ARun.StampQuery) ARun.StampQuery->Close();
        if (ARun.ApprovalQuery) ARun.ApprovalQuery->Close();
        ImportLog(ARun, true, 0, AMessage, ALine);
    } catch (...) {
    }
    ++ErrCount;
}
