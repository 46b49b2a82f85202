// The journal text file: opening, reading and writing its lines, the lock and trade-name tests,
// the splitting of quoted fields, and the export of journal rows in the four layouts.
#include "consolidation/z5SiwakeIO.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QRegularExpression>

#include <cerrno>
#include <optional>

#include "controls/xAnimeProgressDialog.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/uAccTaxCmp.h"
#include "core/z5CodePage.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBQuery;
using platform::ibx::TIBTransaction;

namespace {

const QChar kQuote = QLatin1Char('"');
const QString kCrLf = QStringLiteral("\r\n");
const QString kTab = QStringLiteral("\t");
const QString kComma = QStringLiteral(",");
constexpr char16_t kBom = 0xFEFF;

// The platform's error code for a failed open, from the system's error number.
Integer ioErrorCode(int AErrno) {
    // Several system numbers fold into one code because callers branch on it: fnSiwakeOutput
    // answers a sharing violation with a message box and lets the rest raise.
    switch (AErrno) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return 5;
    // A file another program holds (a running binary, a busy device or a held lock) is what the
    // Windows world reports as a sharing violation.
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return EInOutError::SharingViolation;
    default: return AErrno;
    }
}

// The operator reads which file failed and why, in Japanese ("ディスクの空き容量が足りません。"
// on a full disk), never a bare "Unknown error".
QString ioErrorText(const QString& APath, int AErrno, const QString& AFallback) {
    // Both values go into one arg call, which fills the two places in a single pass; with chained
    // calls a "%2" inside the path would be taken for the place of the cause.
    return QStringLiteral("ファイル\"%1\"を読み書きできません。%2")
        .arg(APath, AErrno != 0 ? platform::fileErrorCause(AErrno) : AFallback);
}

// AErrno is the number saved right after the failing call. When it is 0, the device's own error
// text serves as the cause.
[[noreturn]] void raiseIoError(const QFile& AFile, int AErrno) {
    throw EInOutError(ioErrorCode(AErrno), ioErrorText(AFile.fileName(), AErrno, platform::fileDeviceErrorCause(AFile)));
}

[[noreturn]] void raiseReplacingError(const platform::ReplacingFile& AFile, const QString& APath) {
    throw EInOutError(ioErrorCode(AFile.error()),
                      ioErrorText(AFile.target().isEmpty() ? APath : AFile.target(), AFile.error(), QStringLiteral("ファイルに書き込めません。")));
}

// The text before the first separator; the whole line without one.
QString firstField(const QString& ALine, const QString& ASeparator) {
    // An empty separator never splits; without this test indexOf would find the empty text at
    // position 0 and the field would come out empty.
    if (ASeparator.isEmpty()) return ALine;
    const qsizetype i = ALine.indexOf(ASeparator);
    return i < 0 ? ALine : ALine.left(i);
}

// The lines of a text as a string list takes them: CR LF, CR and LF end a line, and a line break
// at the very end adds no empty line.
QStringList listLines(const QString& AText) {
    if (AText.isEmpty()) return {};
    // CR LF has to stand first among the alternatives so that it counts as one break; with CR
    // first, each CR LF would add an empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = AText.split(lineBreak);
    // Only one trailing piece goes: "a\r\n\r\n" splits into "a", "" and "", and leaves "a" and one
    // empty line.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Adds the quotes and nothing else. A double quote inside AText is not doubled, so free text has
// to go through RowReader::cleaned first.
QString quoted(const QString& AText) { return kQuote + AText + kQuote; }

} // namespace

// ---------------------------------------------------------------------------------------------
// TTextIO
// ---------------------------------------------------------------------------------------------

TTextIO::TTextIO() : FIBQuery1(std::make_unique<TIBQuery>()), FIBQuery2(std::make_unique<TIBQuery>()) {}

// Defined here, where TIBQuery is a complete type; the header only declares it, and unique_ptr
// needs the full type to destroy it.
TTextIO::~TTextIO() = default;

void TTextIO::SetIBTransaction(TIBTransaction* AValue) {
    // Both queries are closed before they change transaction, so no open result set is carried
    // over from the old one. A null AValue leaves them without database and transaction.
    for (TIBQuery* q : {FIBQuery1.get(), FIBQuery2.get()}) {
        q->Close();
        q->SetDatabase(AValue ? AValue->DefaultDatabase() : nullptr);
        q->SetTransaction(AValue);
    }
}

TTextIOFile::TTextIOFile() = default;
TTextIOFile::~TTextIOFile() = default;

void TTextIO::WriteBytes(TTextIOFile& F, const QByteArray& ABytes) {
    if (!F.FReplacing->write(ABytes)) raiseReplacingError(*F.FReplacing, F.FFile.fileName());
}

void TTextIO::DiscardTextFile(TTextIOFile& F) noexcept {
    // For a created file FFile holds just the name and is not open, so the second test concerns
    // files opened for reading or appending.
    if (F.FReplacing) {
        F.FReplacing->discard();
        F.FReplacing.reset();
    }
    if (F.FFile.isOpen()) F.FFile.close();
}

bool TTextIO::OpenTextFile(TTextIOFile& F, const QString& APath, QChar AMode) {
    FFilePath = APath;
    QIODevice::OpenMode mode;
    if (AMode == QLatin1Char('R'))
        mode = QIODevice::ReadOnly;
    else if (AMode == QLatin1Char('A'))
        mode = QIODevice::WriteOnly | QIODevice::Append;
    else if (AMode == QLatin1Char('W'))
        mode = QIODevice::WriteOnly | QIODevice::Truncate;
    else
        return false;
    // The same TTextIOFile may be opened again: what it held is let go first, and a created file
    // not yet closed is released without a commit.
    if (F.FFile.isOpen()) F.FFile.close();
    F.FReplacing.reset();
    F.FFile.setFileName(APath); // check-sources: outside data roots (the file the operator chose)
    if (AMode == QLatin1Char('W')) {
        // A file another program holds (a running program's own file) is not replaced under it.
        if (QFileInfo::exists(APath)) { // check-sources: outside data roots
            // A successful or purely internal call may leave errno untouched, so it is cleared
            // first; a stale number would name the wrong cause.
            errno = 0;
            // Append opens the existing file for writing without emptying it. This is only a
            // probe: a refusal raises before any new file is begun, and the old content stays.
            if (!F.FFile.open(QIODevice::WriteOnly | QIODevice::Append)) raiseIoError(F.FFile, errno);
            F.FFile.close();
        }
        auto replacing = std::make_unique<platform::ReplacingFile>(APath); // check-sources: outside data roots (the file the operator chose)
        if (!replacing->open()) raiseReplacingError(*replacing, F.FFile.fileName());
        // Handed over only after its open succeeded, so IsOpen stays False for F when it failed.
        F.FReplacing = std::move(replacing);
        if (WriteBom) WriteBytes(F, Utf8Bom);
        return true;
    }
    // Whatever is not recognised as code page 932 is read as UTF-8. Appending needs no detection,
    // since lines are written in UTF-8.
    F.FShiftJis = AMode == QLatin1Char('R') &&
                  GetFileEncoding(APath) == platform::codec::TextEncoding::Cp932;
    errno = 0;
    if (!F.FFile.open(mode)) raiseIoError(F.FFile, errno);
    if (AMode == QLatin1Char('W') && WriteBom) {
        if (F.FFile.write(Utf8Bom) != Utf8Bom.size() || !F.FFile.flush()) raiseIoError(F.FFile, errno);
    }
    return true;
}

void TTextIO::ReadDataLine(TTextIOFile& F, QString& ALine) {
    ALine.clear();
    // An empty ALine can be a blank line as well as the end of the file, so callers loop on Eof
    // and not on the text.
    while (!F.Eof()) {
        QByteArray bytes = F.FFile.readLine();
        // LF comes off before CR, because it stands last in a CR LF ending; the other way round
        // the CR would stay in the last column. The final line may have neither.
        if (bytes.endsWith('\n')) bytes.chop(1);
        if (bytes.endsWith('\r')) bytes.chop(1);
        QString line = F.FShiftJis ? platform::codec::fromCp932(bytes) : QString::fromUtf8(bytes);
        // The byte-order character goes before the "//" test, so that a comment on the very first
        // line is still recognised.
        const qsizetype bom = line.indexOf(QChar(kBom));
        if (bom >= 0) line.remove(bom, 1);
        if (!line.startsWith(QStringLiteral("//"))) {
            ALine = line;
            return;
        }
    }
}

void TTextIO::WriteDataLine(TTextIOFile& F, const QString& ALine) {
    const QByteArray bytes = (ALine + kCrLf).toUtf8();
    if (F.FReplacing) {
        WriteBytes(F, bytes);
        return;
    }
    errno = 0;
    // Success can mean that the bytes only reached the buffer; a failure to store them may first
    // show at the flush in CloseTextFile.
    if (F.FFile.write(bytes) != bytes.size()) raiseIoError(F.FFile, errno);
}

bool TTextIO::CloseTextFile(TTextIOFile& F, QChar AMode) {
    if (F.FReplacing) {
        // Moved into a local first, so that F counts as closed whether the commit succeeds or
        // raises. AMode plays no part for a created file.
        const std::unique_ptr<platform::ReplacingFile> replacing = std::move(F.FReplacing);
        if (!replacing->commit()) raiseReplacingError(*replacing, F.FFile.fileName());
        return true;
    }
    const bool written = AMode == QLatin1Char('A') || AMode == QLatin1Char('W');
    bool flushed = true;
    errno = 0;
    if (written && F.FFile.isOpen()) flushed = F.FFile.flush();
    // Saved at once, because close can change errno before the failure is reported.
    const int err = errno;
    F.FFile.close();
    // A write that could not reach the disk must not pass for a complete file.
    if (!flushed) raiseIoError(F.FFile, err);
    return written || AMode == QLatin1Char('R');
}

// Blank lines do not count as the first line, and ReadDataLine has already passed over comment
// lines. Without AEveryLine the loop therefore ends after the first line with real content.
bool TTextIO::FirstFieldTest(const QString& APath, const QString& ASeparator, bool AEveryLine,
                             const std::function<bool(const QString&)>& ATest) {
    try {
        TTextIOFile f;
        OpenTextFile(f, APath, QLatin1Char('R'));
        bool result = false;
        while (!f.Eof()) {
            QString line;
            ReadDataLine(f, line);
            if (line.trimmed().isEmpty()) continue;
            result = ATest(firstField(line, ASeparator));
            if (result || !AEveryLine) break;
        }
        CloseTextFile(f, QLatin1Char('R'));
        return result;
    } catch (const std::exception& e) {
        // A file that cannot be read is reported here and answers False, so to the callers it
        // looks the same as a test not met.
        pcShowErrorDetail(QStringLiteral("ファイルの参照に失敗しました。"), QString::fromUtf8(e.what()), mtError);
        return false;
    }
}

// The lock line may stand anywhere, so the file is read until it turns up or the end is reached.
// The comparison is exact: with "," the line ".Lock,1" matches and ".lock" does not.
bool TTextIO::IsLockedFile(const QString& APath, const QString& ASeparator) {
    return FirstFieldTest(APath, ASeparator, true,
                          [](const QString& AField) { return AField == QStringLiteral(".Lock"); });
}

bool TTextIO::IsTradeNameMatch(const QString& APath, const QString& ASeparator) {
    return FirstFieldTest(APath, ASeparator, false,
                          [](const QString& AField) { return AField == AccInf.SHOUGOU; });
}

QString TTextIO::JoinQuotedFields(const QString& AText, const QString& ASeparator) {
    QString text = AText;
    if (!ASeparator.isEmpty()) text.replace(ASeparator, kCrLf);
    QStringList fields;
    QString joined;
    bool open = false;
    auto take = [&fields](QString AField) { fields << AField.remove(kQuote); };
    for (const QString& piece : listLines(text)) {
        const bool begins = piece.startsWith(kQuote);
        const bool ends = piece.endsWith(kQuote);
        // A lone double quote both begins and ends with itself, so the first branch asks for at
        // least two characters, and the open flag decides whether a lone one opens or closes a
        // field. The field "," splits into two such pieces and comes back as a single comma.
        const bool single = piece == QString(kQuote);
        if (piece.size() >= 2 && begins && ends) {
            take(piece);
        } else if ((begins && !ends) || (single && !open)) {
            joined = piece + kComma;
            open = true;
        } else if ((ends && !begins) || (single && open)) {
            take(open ? joined + piece : piece);
            joined.clear();
            open = false;
        } else if (open) {
            // A middle piece keeps the field open. A comma is put back whatever ASeparator was.
            joined += piece + kComma;
        } else {
            take(piece);
        }
    }
    return fields.join(kCrLf);
}

void TTextIO::ShowProgressText(const QString& AText) {
    FProgressText = AText;
    if (ProgressBox) ProgressBox->SetInfoLabel(AText);
    if (MessageCtl) MessageCtl->setText(AText);
}

void TTextIO::ProcessMessages() {
    // Does nothing in a process without an application object. The events handled here can run
    // other code of the program before the call returns.
    if (QCoreApplication::instance()) QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------------------------
// TSiwakeTextIO
// ---------------------------------------------------------------------------------------------

TSiwakeTextIO::TSiwakeTextIO() { WriteBom = true; }

void TSiwakeTextIO::FillColumnMap(TSWKIMPREC& AMap) const {
    // Starting from zeros leaves nothing of an earlier map. Fields not assigned below, such as
    // L_TAXUH, stay 0, which is also the column of HIZUKE, so a 0 does not mean that a column is
    // absent.
    AMap = TSWKIMPREC{};
    AMap.HIZUKE = 0;
    AMap.KESSAN = 1;
    AMap.DNUM = 2;
    AMap.SNUM = 3;
    AMap.SCODE = 4;
    AMap.L_KGROUP = 5;
    AMap.L_KCODE = 6;
    // The file has one account-code column per side, so both names point to it, here and at 11 for
    // the credit side.
    AMap.L_USERCODE = 6;
    AMap.L_HCODE = 7;
    AMap.L_BCODE = 8;
    AMap.L_TAXCODE = 9;
    AMap.R_KGROUP = 10;
    AMap.R_KCODE = 11;
    AMap.R_USERCODE = 11;
    AMap.R_HCODE = 12;
    AMap.R_BCODE = 13;
    AMap.R_TAXCODE = 14;
    // The order of this table is the column order: KINGAKU gets 15, ZEIGAKU 16 and so on to
    // EDITDATE at 29, which makes 30 columns counted from 0.
    Integer* const tail[] = {&AMap.KINGAKU,  &AMap.ZEIGAKU, &AMap.ZEIRITUNO, &AMap.AUTCALCU,
                             &AMap.TAXCALCU, &AMap.OLDRATE, &AMap.TEKTEXT,   &AMap.TORTEXT,
                             &AMap.FUSEN1,   &AMap.FUSEN2,  &AMap.COMMENT,   &AMap.AO_COMMENT,
                             &AMap.DENPYOU_NO, &AMap.KANSADATE, &AMap.EDITDATE};
    Integer column = 15;
    for (Integer* field : tail) *field = column++;
    AMap.ITEMCOUNT = 30;
    // The counter goes on from 30, so the eleven extra fields take 30 to 40. GassanIO must have
    // its final value before the map is filled; a later change leaves the old map in place.
    if (GassanIO) {
        Integer* const names[] = {&AMap.L_KNAME, &AMap.L_HNAME, &AMap.L_BNAME, &AMap.L_SIKIN,
                                  &AMap.R_KNAME, &AMap.R_HNAME, &AMap.R_BNAME, &AMap.R_SIKIN,
                                  &AMap.SYOUNIN_OPCODE, &AMap.SYOUNIN_OPNAME, &AMap.SYOUNIN_HIZUKE};
        for (Integer* field : names) *field = column++;
        AMap.ITEMCOUNT = 41;
    }
}

// The constructor does not fill the maps, so they hold only zeros until these two methods run.
void TSiwakeTextIO::InitImportMap() { FillColumnMap(FImportMap); }

void TSiwakeTextIO::InitExportMap() { FillColumnMap(FExportMap); }

QString SiwakeKGroupForFormat2(const QString& AKGroup) {
    // A code that is no number counts as 0, which is not listed below, so it is returned as it
    // came.
    bool ok = false;
    const int code = AKGroup.trimmed().toInt(&ok);
    const int value = ok ? code : 0;
    struct Target {
        std::initializer_list<int> sources;
        const char* written;
    };
    // Only the incoming code is matched and a result is not mapped again: 1100 becomes 1110 and
    // stays so, while an incoming 1110 becomes 1130. If a source stood in two rows, the first
    // would win.
    static const Target targets[] = {
        {{1100}, "1110"},
        {{1110, 1120}, "1130"},
        {{1330}, "1310"},
        {{1410, 1420, 1430, 1440, 1450, 1460, 1470, 1480, 1490, 1500}, "1400"},
        {{3110}, "3100"},
        {{3210, 3310}, "3200"},
        {{3410}, "3300"},
        {{3510}, "3500"},
        {{4110, 4210, 4220, 4230, 4240, 4250, 4310, 4320, 4330, 4340, 4350, 4360, 4365, 4410, 4420,
          4430},
         "4100"},
        {{4120, 4260, 4370}, "4110"},
        {{6110, 6120, 6130, 6210, 6220, 6230, 6240, 6310, 6410, 6510, 6610, 6710, 6810}, "6100"},
        {{7110}, "7100"},
        {{7210}, "7200"},
        {{8110}, "8100"},
        {{8210}, "8200"},
        {{9200, 9300, 9400, 9500}, "8300"},
    };
    for (const Target& t : targets)
        for (int source : t.sources)
            if (source == value) return QString::fromLatin1(t.written);
    // These codes keep their value but lose surrounding blanks, as they are written from the
    // number. Any other code comes back with its blanks.
    switch (value) {
    case 1200: case 1300: case 1600: case 1700: case 1800: case 2100: case 2200: case 9900:
        return QString::number(value);
    default:
        return AKGroup;
    }
}

namespace {

// The columns of the current row in the forms the layouts write.
class RowReader {
public:
    // Keeps a reference, not a copy: the query has to outlive the reader, and each call reads the
    // row the query stands on at that moment, so one reader serves the whole export loop.
    RowReader(const TIBQuery& AQuery, QChar AQuoteReplacement)
        : q_(AQuery), quoteReplacement_(AQuoteReplacement) {}

    QString text(const char* AName) const { return q_.FieldByName(QLatin1String(AName)).AsString(); }
    QString number(const char* AName) const {
        const auto& f = q_.FieldByName(QLatin1String(AName));
        return QString::number(f.IsNull() ? 0 : f.AsInt64());
    }
    qint64 integer(const char* AName) const {
        const auto& f = q_.FieldByName(QLatin1String(AName));
        return f.IsNull() ? 0 : f.AsInt64();
    }
    Currency amount(const char* AName) const {
        return Currency::fromRaw(q_.FieldByName(QLatin1String(AName)).AsCurrency());
    }
    TDateTime dateTime(const char* AName) const {
        return q_.FieldByName(QLatin1String(AName)).AsTDateTime();
    }
    QString date(const char* AName) const {
        return FormatDateTime(QStringLiteral("yyyy/mm/dd"), dateTime(AName));
    }
    QString stamp(const char* AName) const {
        return FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), dateTime(AName));
    }
    // TAB, CR and LF removed, double quotes replaced: a text column can neither end its line nor
    // its quotes.
    QString cleaned(const QString& AText) const {
        QString result;
        pcDeleteCtrlChars(AText, result);
        return result.replace(kQuote, quoteReplacement_);
    }
    QString cleanedText(const char* AName) const { return cleaned(text(AName)); }

private:
    const TIBQuery& q_;
    QChar quoteReplacement_;
};

// Only these three kinds with a positive row number give a link: kind 12 with LINKREC 345 gives
// 振:345. Anything else, NULL included, gives 0.
QString linkText(const RowReader& ARow) {
    const qint64 kind = ARow.integer("LINKKUB");
    const qint64 rec = ARow.integer("LINKREC");
    if (rec > 0) {
        if (kind == 12) return QStringLiteral("振:%1").arg(rec);
        if (kind == 13) return QStringLiteral("入:%1").arg(rec);
        if (kind == 14) return QStringLiteral("出:%1").arg(rec);
    }
    return QStringLiteral("0");
}

// Layout 0 and the consolidation layout: TAB-separated, text columns quoted.
QString format0Line(const RowReader& r, bool AGassan) {
    // The columns are written by position, without reading the map, and must agree with
    // FillColumnMap: 0 to 4 the head of the row, 5 to 9 the debit side, 10 to 14 the credit side,
    // then the amounts from 15. A column added or dropped here shifts all that follow.
    QStringList c;
    c << r.date("HIZUKE") << r.number("KESSAN") << r.number("DNUM") << r.number("SNUM")
      << r.text("SCODE").trimmed();
    c << r.text("KGROUP") << r.text("USERCODE") << r.text("HCODE") << r.text("BCODE")
      << r.number("TAXCODE");
    c << r.text("R_KGROUP") << r.text("R_USERCODE") << r.text("R_HCODE") << r.text("R_BCODE")
      << r.number("R_TAXCODE");
    c << r.amount("KINGAKU").toString() << r.amount("ZEIGAKU").toString() << r.number("ZEIRITUNO")
      << r.number("AUTCALCU") << r.number("TAXCALCU") << r.number("OLDRATE");
    // Columns 21 to 28. The link text takes the place the map calls DENPYOU_NO, and the empty text
    // holds that of KANSADATE, so that RTIME lands on 29.
    c << quoted(r.cleanedText("TEKTEXT")) << quoted(r.cleanedText("TORTEXT")) << r.number("FUSEN1")
      << r.number("FUSEN2") << quoted(r.cleanedText("COMMENT")) << quoted(r.cleanedText("AO_COMMENT"))
      << quoted(r.cleaned(linkText(r))) << QString();
    if (!AGassan) {
        c << r.date("RTIME");
        return c.join(kTab);
    }
    c << r.stamp("RTIME");
    c << quoted(r.cleanedText("KNAME")) << quoted(r.cleanedText("HNAME"))
      << quoted(r.cleanedText("BNAME")) << r.number("SIKIN");
    c << quoted(r.cleanedText("R_KNAME")) << quoted(r.cleanedText("R_HNAME"))
      << quoted(r.cleanedText("R_BNAME")) << r.number("R_SIKIN");
    // A date of 0 counts as not approved. The other branch still writes three quoted empty
    // columns, so the line keeps the 41 columns of the map.
    if (r.dateTime("SHONIN_HIZUKE") > 0)
        c << quoted(r.text("SHONIN_OPCODE")) << quoted(r.cleanedText("SHONIN_NAME"))
          << quoted(r.stamp("SHONIN_HIZUKE"));
    else
        c << quoted(QString()) << quoted(QString()) << quoted(QString());
    return c.join(kTab);
}

// The titles must run parallel to csvColumns. The first 26 are common; layout 2 reaches 31 with
// its rate kind, and layout 1 reaches 35 with the office memo, the time and the approval.
QStringList csvTitles(Integer AFormat) {
    QStringList t{QStringLiteral("日付"),           QStringLiteral("決算区分"),
                  QStringLiteral("証憑番号"),       QStringLiteral("本支店コード"),
                  QStringLiteral("支店名"),         QStringLiteral("借方分類コード"),
                  QStringLiteral("借方科目コード"), QStringLiteral("借方補助コード"),
                  QStringLiteral("借方部門コード"), QStringLiteral("借方消費税コード"),
                  QStringLiteral("借方科目名"),     QStringLiteral("借方補助名"),
                  QStringLiteral("借方部門名"),     QStringLiteral("貸方分類コード"),
                  QStringLiteral("貸方科目コード"), QStringLiteral("貸方補助コード"),
                  QStringLiteral("貸方部門コード"), QStringLiteral("貸方消費税コード"),
                  QStringLiteral("貸方科目名"),     QStringLiteral("貸方補助名"),
                  QStringLiteral("貸方部門名"),     QStringLiteral("金額"),
                  QStringLiteral("税額"),           QStringLiteral("税額自動区分"),
                  QStringLiteral("税入力区分"),     QStringLiteral("税率")};
    if (AFormat == 2) t << QStringLiteral("税率区分");
    t << QStringLiteral("摘要（上段）") << QStringLiteral("取引先（下段）") << QStringLiteral("付箋")
      << QStringLiteral("メモ");
    if (AFormat == 1)
        t << QStringLiteral("事務所メモ") << QStringLiteral("作成日") << QStringLiteral("承認日")
          << QStringLiteral("承認者コード") << QStringLiteral("承認者名");
    return t;
}

QString csvLine(const QStringList& AColumns) {
    QStringList c;
    for (const QString& column : AColumns) c << quoted(column);
    return c.join(kComma);
}

// The rate of the row as its label: the debit rate, or the credit rate when only that is set.
QString rateText(const RowReader& r) {
    Currency rate = r.amount("RIT");
    // A debit rate of 0 and a credit rate of 10 give the label for 10, while 8 and 10 give the
    // label for 8. With both 0 no name is looked up.
    if (rate == Currency(0) && r.amount("R_RIT") > Currency(0)) rate = r.amount("R_RIT");
    if (rate == Currency(0)) return QStringLiteral("0");
    QString name;
    fnGetZeirituName(Integer(r.integer("OLDRATE")), name, rate);
    return name;
}

// Layouts 1 and 2: comma-separated, every column quoted.
QStringList csvColumns(const RowReader& r, Integer AFormat, const QString& ABranchName) {
    const bool remap = AFormat == 2 && AccInf.DATATYPE == 3;
    // Both sides go through one routine, so their eight columns cannot drift apart in order; the
    // two calls differ only in the field names.
    auto side = [&](QStringList& c, const char* group, const char* user, const char* hojo,
                    const char* bumon, const char* tax, const char* kname, const char* hname,
                    const char* bname) {
        const QString kgroup = fnTrimZenkaku(r.text(group));
        c << (remap ? SiwakeKGroupForFormat2(kgroup) : kgroup) << fnTrimZenkaku(r.text(user))
          << fnTrimZenkaku(r.text(hojo)) << fnTrimZenkaku(r.text(bumon)) << fnTrimZenkaku(r.text(tax))
          << r.cleaned(fnTrimZenkaku(r.text(kname))) << r.cleaned(fnTrimZenkaku(r.text(hname)))
          << r.cleaned(fnTrimZenkaku(r.text(bname)));
    };
    QStringList c;
    c << r.date("HIZUKE") << r.number("KESSAN") << r.number("SNUM") << fnTrimZenkaku(r.text("SCODE"))
      << ABranchName;
    side(c, "KGROUP", "USERCODE", "HCODE", "BCODE", "TAXCODE", "KNAME", "HNAME", "BNAME");
    side(c, "R_KGROUP", "R_USERCODE", "R_HCODE", "R_BCODE", "R_TAXCODE", "R_KNAME", "R_HNAME",
         "R_BNAME");
    c << r.amount("KINGAKU").toString() << r.amount("ZEIGAKU").toString() << r.number("AUTCALCU")
      << r.number("TAXCALCU") << rateText(r);
    if (AFormat == 2) c << r.number("OLDRATE");
    c << r.cleanedText("TEKTEXT") << r.cleanedText("TORTEXT") << r.number("FUSEN1")
      << r.cleanedText("COMMENT");
    if (AFormat == 1) {
        c << r.cleanedText("AO_COMMENT") << r.stamp("RTIME");
        if (r.dateTime("SHONIN_HIZUKE") > 0) {
            const qint64 opcode = r.integer("SHONIN_OPCODE");
            // Approver codes are kept per operator group; without a group the code is written
            // whole rather than dividing by zero.
            const qint64 modulus = qint64(SysDef.GROUPID) * 10000;
            // With GROUPID 3 the modulus is 30000, and the stored code 30012 is written as 12. A
            // code of 0 or NULL leaves the column empty.
            c << r.stamp("SHONIN_HIZUKE")
              << (opcode > 0 ? QString::number(modulus != 0 ? opcode % modulus : opcode) : QString())
              << r.cleanedText("SHONIN_NAME");
        } else {
            c << QString() << QString() << QString();
        }
    }
    return c;
}

} // namespace

// Writes a heading line and then one line per row in a single pass. Each way out calls finish:
// quietly after an error or a held file, in full after the last row.
bool TSiwakeTextIO::fnSiwakeOutput(const QString& APath, const QString& ASeparator,
                                   const QStringList& ASQL) {
    Q_UNUSED(ASeparator)
    FProgressText.clear();
    OKCount = 0;
    InitExportMap();

    TIBQuery& q = Query1();
    TTextIOFile file;
    std::unique_ptr<TSitenList> sitenList;
    // The rows are read in the transaction given; one started here is ended here, a caller's is
    // left to the caller.
    std::optional<platform::ibx::TransactionScope> scope;
    // Close the file, free the list, end what was started and the query: also on the error path,
    // where a second failure must not hide the first.
    auto finish = [&](bool AQuiet) {
        // On the error path the new file is dropped, so the earlier one stays whole.
        if (AQuiet) DiscardTextFile(file);
        else if (file.IsOpen()) CloseTextFile(file, QLatin1Char('W'));
        // The branch list was bound to the same transaction, so it is freed before that one is
        // committed.
        sitenList.reset();
        try {
            q.Close();
            if (scope) scope->Commit();
        } catch (...) {
            if (!AQuiet) throw;
        }
    };

    try {
        if (q.Transaction()) scope.emplace(*q.Transaction());
        ProcessMessages();
        try {
            OpenTextFile(file, APath, QLatin1Char('W'));
        } catch (const EInOutError& e) {
            // Only a held file is answered here; other open errors go on to the outer handler,
            // which cleans up and raises them again.
            if (e.ErrorCode != EInOutError::SharingViolation) throw;
            // The cleanup comes before the box, so that a transaction started here does not stay
            // open while the box waits for the operator.
            finish(true);
            ShowMessageText(2,
                            QFileInfo(APath).fileName() + QStringLiteral(" は使用中です。") +
                                QStringLiteral("\r他のアプリケーションでファイルを開いている場合は、"
                                               "該当のアプリケーションを閉じてください。"),
                            {mbOK});
            return false;
        }

        const Integer format = FFileFormat;
        const bool csv = format == 1 || format == 2;
        // IsTradeNameMatch looks for this first line. GassanIO has no effect on the lines once a
        // CSV layout is chosen.
        if (!csv) {
            WriteDataLine(file, AccInf.SHOUGOU);
        } else {
            sitenList = std::make_unique<TSitenList>();
            sitenList->SetTransaction(q.Transaction());
            sitenList->SetReadType(TMqSitenListSet(1u << mqslSiten));
            sitenList->Execute(-1);
            WriteDataLine(file, csvLine(csvTitles(format)));
        }

        q.Close();
        // Joined with line breaks, so that the last word of one entry and the first of the next do
        // not run together.
        q.SetSQL(ASQL.join(QLatin1Char('\n')));
        q.ExecQuery();
        // A double quote inside a text becomes a closing curly quote in layout 2 and an apostrophe
        // in the others.
        const RowReader row(q, format == 2 ? QChar(0x201D) : QLatin1Char('\''));
        QString lastBranch;
        QString branchName;
        // lastBranch starts empty, just like the code of a row without a branch, so this flag
        // tells whether a look-up has been made at all.
        bool branchLooked = false;
        while (!q.Eof()) {
            QString line;
            if (!csv) {
                line = format0Line(row, GassanIO);
            } else {
                if (AccInf.SITEN_KANRI == 1) {
                    const QString code = fnTrimZenkaku(row.text("SCODE"));
                    // Neighbouring rows of one branch share a look-up. An unknown code gives an
                    // empty name, which is kept in the same way until the code changes.
                    if (!branchLooked || code != lastBranch) {
                        const Integer i = sitenList->GetListIndex2(code);
                        branchName = i < 0 ? QString() : sitenList->ItemGetterName(i);
                        lastBranch = code;
                        branchLooked = true;
                    }
                } else {
                    branchName.clear();
                }
                line = csvLine(csvColumns(row, format, branchName));
            }
            WriteDataLine(file, line);
            q.Next();
            ++OKCount;
            // The text changes at rows 1, 50, 100 and so on, which spares the loop an interface
            // update per row.
            if (OKCount == 1 || OKCount % 50 == 0) {
                ProcessMessages();
                ShowProgressText(quoted(QString::number(OKCount)) + QStringLiteral("件をｴｸｽﾎﾟｰﾄ中です…"));
            }
        }
    } catch (...) {
        finish(true);
        throw;
    }
    // Outside the try block, so a failure in this step raises directly and does not run finish a
    // second time. Only here, after the last row, does the new file take the target's place.
    finish(false);
    return true;
}
