#pragma once
// Small routines shared by the whole print library: the reader of record fields, opening the
// library's text files, the error log, the shell folders, the paper table, and the text routines
// that measure texts in display columns and fit them to a number of columns.
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <stdexcept>

#include "core/uAccRecord.h"
#include "core/z5CodePage.h"

// The I/O failure of a print data file (opening or writing). The component's writers raise it
// to their caller, which closes its document and lets it pass on.
class EInOutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---- Record fields ----
// 1-based position in the current record line from which NextField reads. One cursor for every
// reader: a line is read from start to end before the next one is begun.
extern Integer FieldCursor;
// The next field from FieldCursor up to Separator (skipped). Nothing when the cursor is at the
// line's end; a line that ends before a separator shows "パラメータエラー" and gives what was read.
QString NextField(const QString& Line, QChar Separator);
// FieldCursor := 1, then the first field upper-cased.
QString RecordKind(const QString& Line, QChar Separator);
// Text without any occurrence of Ch.
QString DeleteChars(const QString& Text, QChar Ch);
// Cuts a "//" comment, then splits at Separator into Fields (which keeps its size: a line with
// more fields than it holds raises std::out_of_range). Answers the index of the last field (the
// number of separators); 0 and Fields untouched for an empty line.
Integer SplitFields(const QString& Line, const QString& Separator, QStringList& Fields);
// Field N (0-based) of SplitFields into 101 fields, trimmed; empty when the line has fewer.
QString NthField(const QString& Line, const QString& Separator, Integer N);
// A record field read leniently: blanks around a number are allowed; anything that is no integer
// (an empty field included) gives ADefault.
Integer FieldInt(const QString& AField, Integer ADefault = 0);
// Field AIndex of a split record, read the same way (a missing field gives ADefault).
inline Integer FieldInt(const QStringList& AFields, qsizetype AIndex, Integer ADefault = 0) {
    return FieldInt(AFields.value(AIndex), ADefault);
}

// ---- Files and folders ----
// Print data, form files and pictures come from outside. Only a regular file is read, opened
// without blocking (a FIFO or a device never stalls a page), and only up to a cap: a longer file
// is refused, or with AHead its first MaxBytes are read. False with AError otherwise.
constexpr qint64 kMaxPrintTextBytes = qint64(64) << 20;
constexpr qint64 kMaxPictureBytes = qint64(64) << 20;
bool ReadInputFile(const QString& FileName, qint64 MaxBytes, QByteArray& Bytes, QString* AError = nullptr,
                   bool AHead = false);
// Why a print data file (AForm False) or form file (AForm True) cannot be printed or previewed,
// as the message the user is shown: "<" + FileName + "> が見つかりません。" when it is missing (a
// form also when it is no regular file), "<" + FileName + "> を読み込めません。" and the reason
// when it cannot be read whole (a FIFO, a device, a file over the cap). Empty when it can.
QString PrintFileProblem(const QString& FileName, bool AForm);
// AssignTextAuto for an outside file: the encoding is detected from a head read as above.
void AssignPrintText(TTextFile& F, const QString& FileName);
// Binds F to FileName (expanded to a full path) with the encoding its first bytes show; F is not
// opened. False for an empty name, and for a missing file after the message
// "<" + FileName + "> が見つかりません。".
bool OpenPrintText(TTextFile& F, const QString& FileName);
// Path of a shell folder by its numeric id (5 the documents folder, 0 the desktop, 26 the
// user's application data, 35 the common application data, 38 the program files); empty for an
// unknown id or a folder the platform cannot give.
QString SpecialFolderPath(Integer FolderId);
// Always True: the chart picture is looked for by the renderer when it draws it.
bool ChartFileReady(const QString& FileName);

// ---- Error log ----
// "Drafton_Error.log" in the user's documents folder.
QString ErrorLogPath();
// Appends "yy/mm/dd hh:nn:ss  " + Message to the error log as one UTF-8 line (creating the file).
// Never raises: it is called from the handlers of the renderer and the entry points, and a log
// that cannot be written must not turn a logged failure into an escaping one.
void WriteErrorLog(const QString& Message) noexcept;
// The library's entry points let no exception escape: each writes "%s:%s" (its location and the
// message) to the log. These two build and write that line.
void LogLocationError(const QString& Location, const QString& Message);
void LogException(const QString& Location, const std::exception& E);
// Runs AWork; any exception is logged under ALocation and answered as False.
bool RunLogged(const QString& ALocation, const std::function<void()>& AWork);

// ---- Paper ----
// Width and height in millimetres of a paper number. A number the table does not list asks the
// installed unlisted-paper hook (the renderer: it marks the paper as unlisted and answers the
// printer's physical page size); the height then gets 20 added. Without a hook both are 0 + 20.
void PaperSizeMM(Integer PaperNo, Integer& Width, Integer& Height);
// True for the paper numbers of the table.
bool IsListedPaper(Integer PaperNo);
using TUnlistedPaperFunc = std::function<void(Integer& AWidthMM, Integer& AHeightMM)>;
TUnlistedPaperFunc SetUnlistedPaperHook(TUnlistedPaperFunc AFunc);

// ---- Display columns ----
// 1 for the printable ASCII characters and the half-width katakana (U+FF61..U+FF9F), else 2.
Integer IsHalfWidth(QChar Ch);
// Sum over the UTF-16 units: high surrogate 2, low surrogate 0, half-width 1, anything else 2.
Integer DisplayWidth(const QString& Text);
// Number of UTF-16 units from the front (Left) or the back (Right) up to and including the
// character at which the width reaches N; the whole length when it never does.
Integer LeftWidthCut(const QString& Text, Integer N);
Integer RightWidthCut(const QString& Text, Integer N);
// N blanks for N up to 510, else empty.
QString Blanks(Integer N);
// Text filled with blanks behind (Left) or in front (Right) and cut to N columns; a full-width
// character that would end at column N + 1 stays whole.
QString FitLeft(const QString& Text, Integer N);
QString FitRight(const QString& Text, Integer N);

// ---- Numbers ----
// The text as a number in the process's format; 0 when it is not one.
double SafeStrToFloat(const QString& Text);
// An amount text with thousands separators: with Kind and Decimals non-zero as a real number
// with up to 8 decimals (shown always with ZeroFill, else only when not zero; 0 gives "0"),
// otherwise as a 64-bit integer ("0" for zero with ZeroFill, empty without). "Err" on failure.
QString FormatNumberText(const QString& Text, Integer Kind, Integer Decimals, bool ZeroFill);
// A number formatted with a Delphi-style format ("0,", "#,", "#,##0.00", "0.0"): digits, one
// thousands flag, decimal places as zeros (always) or hashes (when not zero). Shared by the
// amount writers of the component.
QString FormatFloatText(const QString& AFormat, double AValue);
