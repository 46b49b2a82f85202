/*
 * Reads and splits print records, opens print files, logs errors, looks up paper sizes, measures
 * text in display columns and formats numbers. Record parsing shares one global cursor: RecordKind
 * resets it for a new line and NextField then moves it on from field to field. File access goes
 * through one opening routine, so the full read, the encoding check and the problem report apply
 * the same tests. Column fitting rests on a width per character of 0, 1 or 2, and number
 * formatting works on digit strings.
 */
#include "print/Drafton_Function.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cmath>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/uAccMessage.h"
#include "platform/files/replacing_file.h"
#include "platform/win/shell_folders.h"

// One-based position of the next field, shared by all NextField calls. Two lines cannot be parsed
// in turns without saving and restoring it.
Integer FieldCursor = 1;

namespace {

TUnlistedPaperFunc g_unlistedPaper;

} // namespace

// ---- Record fields ----

QString NextField(const QString& Line, QChar Separator) {
    const qsizetype len = Line.size();
    // A cursor at or past the end returns an empty field without a message. For "TEXT;10;" the
    // cursor goes from 1 to 6 and then to 9, so a third read ends here.
    if (FieldCursor >= len) return QString();
    QString out;
    qsizetype i = qMax<qsizetype>(FieldCursor, 1) - 1;
    for (; i < len; ++i) {
        const QChar c = Line.at(i);
        if (c == Separator) {
            FieldCursor = Integer(i + 2);
            return out;
        }
        out += c;
    }
    // Reaching this point means the field had no closing separator. The characters gathered are
    // still returned after the message, and the cursor is put past the end so that the next call
    // returns empty.
    FieldCursor = Integer(len + 1);
    ShowMessageText(2, QStringLiteral("パラメータエラー"), {mbOK});
    return out;
}

QString RecordKind(const QString& Line, QChar Separator) {
    // Must run before the line's other fields are read; otherwise NextField would continue from
    // where the previous line stopped.
    FieldCursor = 1;
    return NextField(Line, Separator).toUpper();
}

QString DeleteChars(const QString& Text, QChar Ch) {
    QString s = Text;
    return s.remove(Ch);
}

Integer SplitFields(const QString& Line, const QString& Separator, QStringList& Fields) {
    QString rest = Line;
    const qsizetype comment = rest.indexOf(QStringLiteral("//"));
    if (comment >= 0) rest.truncate(comment);
    // Nothing left after cutting the "//" comment leaves Fields untouched. The 0 returned is the
    // same as for a line with one field, because the result is the index of the last field, not a
    // count: "a,b,c" returns 2.
    if (rest.isEmpty()) return 0;
    Integer i = 0;
    const auto put = [&](const QString& value) {
        // The caller sizes Fields beforehand; a line with more fields than slots throws instead of
        // growing the list.
        if (i < 0 || i >= Fields.size()) throw std::out_of_range("SplitFields: too many fields");
        Fields[i] = value;
    };
    // An empty separator would be found at position 0 without end, so it is treated as not found
    // and the whole line becomes field 0.
    qsizetype p = Separator.isEmpty() ? -1 : rest.indexOf(Separator);
    while (p >= 0) {
        put(rest.left(p));
        rest.remove(0, p + Separator.size());
        ++i;
        p = rest.indexOf(Separator);
    }
    put(rest);
    return i;
}

QString NthField(const QString& Line, const QString& Separator, Integer N) {
    // Slots for indexes 0 to 100. N counts from zero, and an index outside the line's fields gives
    // an empty string.
    QStringList fields(101);
    const Integer last = SplitFields(Line, Separator, fields);
    if (N < 0 || N > last) return QString();
    return fields.at(N).trimmed();
}

Integer FieldInt(const QString& AField, Integer ADefault) {
    bool ok = false;
    const Integer v = AField.trimmed().toInt(&ok);
    return ok ? v : ADefault;
}

// ---- Files and folders ----

namespace {

// The system's reason for a failed call, as a sentence.
QString SystemReason(int error) {
    QString reason = platform::fileErrorCause(error);
    if (!reason.endsWith(QStringLiteral("。"))) reason += QStringLiteral("。");
    return reason;
}

// Opens FileName as ReadInputFile reads it: -1 with the reason when it is no regular file, is
// larger than MaxBytes (unless AHead) or cannot be opened.
int OpenInputFile(const QString& FileName, qint64 MaxBytes, bool AHead, qint64& Size, QString& Reason) {
    if (FileName.isEmpty()) {
        Reason = QStringLiteral("ファイル名がありません。");
        return -1;
    }
    // O_NONBLOCK keeps the open from hanging on a named pipe that has no writer; the type test
    // below then rejects it. Testing the open descriptor rather than the path makes sure the file
    // tested is the one read.
    const int fd = ::open(QFile::encodeName(FileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); // check-sources: outside data roots
    if (fd < 0) {
        Reason = SystemReason(errno);
        return -1;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0) Reason = SystemReason(errno);
    else if (!S_ISREG(st.st_mode)) Reason = QStringLiteral("通常のファイルではありません。");
    else if (!AHead && st.st_size > MaxBytes) Reason = QStringLiteral("%1 バイトを超えています。").arg(MaxBytes);
    else {
        // From here the caller owns the descriptor and must close it. Size is set on this path
        // alone.
        Size = st.st_size;
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace

bool ReadInputFile(const QString& FileName, qint64 MaxBytes, QByteArray& Bytes, QString* AError, bool AHead) {
    auto fail = [&](const QString& why) {
        if (AError) *AError = QStringLiteral("%1: %2").arg(FileName, why);
        return false;
    };
    Bytes.clear();
    qint64 size = 0;
    QString reason;
    const int fd = OpenInputFile(FileName, MaxBytes, AHead, size, reason);
    if (fd < 0) return fail(reason);
    // Closes the descriptor on every way out from here on, including the early returns on a read
    // error.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    // The limit shortens the read just for AHead calls, since larger files were refused otherwise.
    // Bytes added to the file after the size was taken are not read.
    const qint64 want = std::min<qint64>(size, MaxBytes);
    Bytes.resize(want);
    qint64 got = 0;
    while (got < want) {
        const ssize_t n = ::read(fd, Bytes.data() + got, size_t(want - got));
        // A read interrupted by a signal before delivering data is repeated, not reported as an
        // error.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(SystemReason(errno));
        if (n == 0) break; // shrunk while read
        got += n;
    }
    Bytes.truncate(got);
    return true;
}

QString PrintFileProblem(const QString& FileName, bool AForm) {
    const QFileInfo info(FileName); // check-sources: outside data roots
    // A form is looked for as a file (the renderer's rule); a data file that exists but is not
    // one is said to be unreadable.
    if (AForm ? !info.isFile() : !info.exists()) return QStringLiteral("<%1> が見つかりません。").arg(FileName);
    qint64 size = 0;
    QString reason;
    // Opens the file with the same tests and size limit as a full read, so the reason shown
    // matches what that read would meet at opening. An empty result means no problem was found.
    const int fd = OpenInputFile(FileName, kMaxPrintTextBytes, false, size, reason);
    if (fd < 0) return QStringLiteral("<%1> を読み込めません。%2").arg(FileName, reason);
    ::close(fd);
    return QString();
}

void AssignPrintText(TTextFile& F, const QString& FileName) {
    QByteArray head;
    // AHead lets 512 bytes be taken from a file of any size. A file that cannot be read falls back
    // to UTF-8 here without an error; the later full read reports it.
    const bool sjis = ReadInputFile(FileName, 512, head, nullptr, true) && DetectHeadCodePage(head) == cpShiftJis;
    F.FileName = FileName;
    F.Encoding = sjis ? platform::codec::TextEncoding::Cp932 : platform::codec::TextEncoding::Utf8;
    F.CodePage = sjis ? cpShiftJis : cpUtf8;
}

bool OpenPrintText(TTextFile& F, const QString& FileName) {
    // An empty name fails silently, while a missing file also shows a message. On success F is
    // filled in, but no file is left open.
    if (FileName.isEmpty()) return false;
    const QString full = QFileInfo(FileName).absoluteFilePath();
    if (QFileInfo(full).isFile()) { // check-sources: outside data roots
        AssignPrintText(F, full);
        return true;
    }
    ShowMessageText(1, QStringLiteral("<") + FileName + QStringLiteral("> が見つかりません。"), {mbOK});
    return false;
}

QString SpecialFolderPath(Integer FolderId) {
    switch (FolderId) {
    case 0: return platform::desktopFolder();
    case 5: return platform::documentsFolder();
    case 26: return platform::userAppDataFolder();
    case 35: return platform::commonAppDataFolder();
    case 38: return platform::programFilesFolder();
    default: return QString();
    }
}

bool ChartFileReady(const QString&) { return true; }

// ---- Error log ----

QString ErrorLogPath() {
    const QString folder = SpecialFolderPath(5);
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("Drafton_Error.log"));
}

// Runs inside exception handlers such as RunLogged's, so an exception of its own must not get out.
// An empty path, which an unknown documents folder gives, means no log is written.
void WriteErrorLog(const QString& Message) noexcept {
    try {
        const QString path = ErrorLogPath();
        if (path.isEmpty()) return;
        QFile f(path); // check-sources: outside data roots
        if (!f.open(QIODevice::WriteOnly | QIODevice::Append)) return;
        const QString line = FormatDateTime(QStringLiteral("yy/mm/dd hh:nn:ss  "), Now()) + Message + QStringLiteral("\r\n");
        f.write(line.toUtf8());
    } catch (...) {
        // A log that cannot be written is dropped: it is the last resort of every handler.
    }
}

void LogLocationError(const QString& Location, const QString& Message) {
    WriteErrorLog(QStringLiteral("%1:%2").arg(Location, Message));
}

void LogException(const QString& Location, const std::exception& E) {
    LogLocationError(Location, QString::fromUtf8(E.what()));
}

// Turns an exception from AWork into a log entry and a false result, so callers must check the
// result to notice a failure.
bool RunLogged(const QString& ALocation, const std::function<void()>& AWork) {
    try {
        AWork();
        return true;
    } catch (const std::exception& e) {
        LogException(ALocation, e);
    } catch (...) {
        LogLocationError(ALocation, QStringLiteral("unknown error"));
    }
    return false;
}

// ---- Paper ----

namespace {
struct PaperEntry {
    Integer no, width, height;
};
constexpr PaperEntry kPapers[] = {{8, 297, 420},  {9, 210, 297},  {11, 148, 210}, {12, 250, 354},
                                  {13, 182, 257}, {16, 254, 356}, {17, 280, 432}, {44, 229, 280},
                                  {45, 254, 280}, {46, 381, 280}, {90, 305, 280}};
} // namespace

bool IsListedPaper(Integer PaperNo) {
    for (const PaperEntry& p : kPapers)
        if (p.no == PaperNo) return true;
    return false;
}

void PaperSizeMM(Integer PaperNo, Integer& Width, Integer& Height) {
    for (const PaperEntry& p : kPapers)
        if (p.no == PaperNo) {
            Width = p.width;
            Height = p.height;
            return;
        }
    // Clearing both first gives the hook defined values and covers the case without one. The extra
    // 20 applies to unlisted papers alone: a hook setting 200 by 300 yields 200 by 320, and no
    // hook yields 0 by 20.
    Width = Height = 0;
    if (g_unlistedPaper) g_unlistedPaper(Width, Height);
    Height += 20;
}

TUnlistedPaperFunc SetUnlistedPaperHook(TUnlistedPaperFunc AFunc) {
    // The previous hook is returned so that the caller can put it back later.
    return std::exchange(g_unlistedPaper, std::move(AFunc));
}

// ---- Display columns ----

Integer IsHalfWidth(QChar Ch) {
    const char16_t u = Ch.unicode();
    // The result is a column count, not a yes or no. Printable ASCII and half-width katakana take
    // 1 column; everything else takes 2, control characters such as the tab included.
    return (u >= 0x20 && u <= 0x7E) || (u >= 0xFF61 && u <= 0xFF9F) ? 1 : 2;
}

namespace {
Integer unitWidth(QChar c) {
    // A surrogate pair is one character on paper: its high half carries both columns and its low
    // half none.
    if (c.isHighSurrogate()) return 2;
    if (c.isLowSurrogate()) return 0;
    return IsHalfWidth(c);
}
} // namespace

Integer DisplayWidth(const QString& Text) {
    Integer w = 0;
    for (QChar c : Text) w += unitWidth(c);
    return w;
}

Integer LeftWidthCut(const QString& Text, Integer N) {
    Integer sum = 0;
    for (qsizetype i = 0; i < Text.size(); ++i) {
        sum += unitWidth(Text.at(i));
        // The character that reaches N is kept whole, so a full-width one can carry the result one
        // column past N: "aあb" with N 2 returns 2 units, 3 columns wide.
        if (sum >= N) {
            // A pair's low half belongs to the character that reached N.
            if (Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate()) ++i;
            return Integer(i + 1);
        }
    }
    return Integer(Text.size());
}

Integer RightWidthCut(const QString& Text, Integer N) {
    Integer sum = 0;
    for (qsizetype i = Text.size() - 1; i >= 0; --i) {
        // Pairs need no extra step from this side: the low half adds 0, so for a positive N the
        // walk goes on to its high half before it can stop.
        sum += unitWidth(Text.at(i));
        if (sum >= N) return Integer(Text.size() - i);
    }
    return Integer(Text.size());
}

QString Blanks(Integer N) {
    // Above 510 no blanks are produced, so FitLeft and FitRight then cut long texts but do not pad
    // short ones.
    if (N <= 0 || N > 510) return QString();
    return QString(N, QLatin1Char(' '));
}

QString FitLeft(const QString& Text, Integer N) {
    // Adding N blanks first guarantees enough columns, so one cut serves for both padding and
    // shortening: "ab" with N 5 gets three blanks behind it.
    const QString s = Text + Blanks(N);
    return s.left(LeftWidthCut(s, N));
}

QString FitRight(const QString& Text, Integer N) {
    // The mirror of FitLeft: the right end is kept, so "123456" with N 4 becomes "3456".
    const QString s = Blanks(N) + Text;
    return s.right(RightWidthCut(s, N));
}

// ---- Numbers ----

double SafeStrToFloat(const QString& Text) {
    QString s = Text.trimmed();
    if (s.isEmpty()) return 0;
    if (FormatSettings.DecimalSeparator != QLatin1Char('.')) {
        if (s.contains(QLatin1Char('.'))) return 0;
        s.replace(FormatSettings.DecimalSeparator, QLatin1Char('.'));
    }
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok && std::isfinite(v) ? v : 0;
}

namespace {

bool readInt64(const QString& Text, qlonglong& AValue) {
    bool ok = false;
    AValue = Text.trimmed().toLongLong(&ok);
    return ok;
}

QString groupDigits(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A separator goes in where the digits still to come are a multiple of three: for seven
        // digits, before the second and the fifth.
        if (i > 0 && (n - i) % 3 == 0) out += FormatSettings.ThousandSeparator;
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString FormatFloatText(const QString& AFormat, double AValue) {
    // Placeholders: the first and last of "0#,." bound the number; text around it is copied.
    const qsizetype first = AFormat.indexOf(QRegularExpression(QStringLiteral("[0#,.]")));
    if (first < 0) return AFormat;
    qsizetype last = first;
    for (qsizetype i = first; i < AFormat.size(); ++i)
        if (QStringLiteral("0#,.").contains(AFormat.at(i))) last = i;
    const QString body = AFormat.mid(first, last - first + 1);
    const qsizetype point = body.indexOf(QLatin1Char('.'));
    const QString intPart = point >= 0 ? body.left(point) : body;
    const QString decPart = point >= 0 ? body.mid(point + 1) : QString();
    const bool thousands = intPart.contains(QLatin1Char(',')) || decPart.contains(QLatin1Char(','));
    // Zeros set the least number of digits, and "#" after the point allows further ones.
    // "#,##0.0#" gives one whole digit, one to two decimals and grouping, so 1234.5 becomes
    // "1,234.5".
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const int minDec = int(decPart.count(QLatin1Char('0')));
    const int maxDec = minDec + int(decPart.count(QLatin1Char('#')));

    // Rounds half away from zero at the last shown decimal.
    QString digits = QString::number(std::fabs(AValue), 'f', maxDec);
    // The sign is decided on the rounded digits, so -0.001 with two decimals does not appear as a
    // negative zero.
    const bool negative = AValue < 0 && digits.contains(QRegularExpression(QStringLiteral("[1-9]")));
    QString whole = digits, frac;
    if (const qsizetype dp = digits.indexOf(QLatin1Char('.')); dp >= 0) {
        whole = digits.left(dp);
        frac = digits.mid(dp + 1);
    }
    while (frac.size() > minDec && frac.endsWith(QLatin1Char('0'))) frac.chop(1);
    // A lone zero counts as no whole digits and comes back just when the format asks for it: 0.5
    // is "0.5" with "0.0" but ".5" with "#.0".
    if (whole == QLatin1String("0")) whole.clear();
    while (whole.size() < minInt) whole.prepend(QLatin1Char('0'));
    QString number = thousands ? groupDigits(whole) : whole;
    if (!frac.isEmpty()) number += FormatSettings.DecimalSeparator + frac;
    if (negative) number.prepend(QLatin1Char('-'));
    return AFormat.left(first) + number + AFormat.mid(last + 1);
}

QString FormatNumberText(const QString& Text, Integer Kind, Integer Decimals, bool ZeroFill) {
    try {
        // Decimals are used when both Kind and Decimals are nonzero; otherwise the text is read as
        // a whole number.
        if (Kind != 0 && Decimals != 0) {
            const double value = SafeStrToFloat(Text);
            if (value == 0) return QStringLiteral("0");
            const int decimals = qBound(0, int(Decimals), 8);
            // ZeroFill fixes the number of decimals and keeps the leading zero: 0.5 with two
            // decimals is "0.50" with it and ".5" without.
            const QString format = ZeroFill ? QStringLiteral("0,.") + QString(decimals, QLatin1Char('0'))
                                            : QStringLiteral("#,.") + QString(decimals, QLatin1Char('#'));
            return FormatFloatText(format, value);
        }
        qlonglong value = 0;
        if (!readInt64(Text, value)) value = 0;
        // Integers are grouped from their own digits: a double would lose the last ones.
        if (value == 0) return ZeroFill ? QStringLiteral("0") : QString();
        QString digits = QString::number(value);
        // The sign comes off before grouping because groupDigits counts every character: "-123456"
        // would otherwise turn into "-,123,456".
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (negative) digits.remove(0, 1);
        return (negative ? QStringLiteral("-") : QString()) + groupDigits(digits);
    } catch (...) {
        return QStringLiteral("Err");
    }
}
