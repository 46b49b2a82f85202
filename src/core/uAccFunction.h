#pragma once
// Texts for fixed-width fields and printed columns, and dates shown as text.
//
// Two lengths are in use. Characters: code points, a surrogate pair counting as one. Display
// width: the columns a character takes in the fixed-pitch Japanese display, 1 for half-width and
// 2 for full-width. Blanks are U+0020 and the full-width U+3000; padding uses U+0020.
#include <QString>

#include <span>

#include "core/uAccRecord.h"

bool fnIsHighSurrogate(char16_t Unit);
bool fnIsLowSurrogate(char16_t Unit);
// Characters of S up to its first U+0000; every unit but a low surrogate counts one.
Integer fnCharCount(const QString& S);

// "" for 0; kind 2 "yy/mm/dd", kind 4 "yyyy/mm/dd", any other kind "yyyy/mm/dd hh:nn".
QString fnDateTimeText(Integer AKind, TDateTime ADate);

// S without the units up to U+0020 at both ends, as the original Trim takes them (QString's
// trimmed takes other white space too and leaves other control units).
QString TrimControl(const QString& S);
QString fnTrimZenkaku(const QString& S);
QString fnDelSpace(const QString& S);
// The units AFrom..ATo (1-based, inclusive), clipped to the text.
QString fnCopyMidChars(const QString& S, Integer AFrom, Integer ATo);
// N blanks; empty for N <= 0 and for N > 510.
QString fnSpaces(Integer N);
// The first / last N characters, padded with blanks to N; AFlag 1 trims (units up to U+0020).
// A surrogate pair is one character; a surrogate without its partner is dropped.
QString fnCopyLeftChars(const QString& S, Integer N, Integer AFlag);
QString fnCopyRightChars(const QString& S, Integer N, Integer AFlag);
// S trimmed, unpaired surrogates dropped.
QString fnNormalizeText(const QString& S);

// 2 for a high surrogate (the whole pair), 0 for a low surrogate, 1 for U+0020..U+007E and the
// half-width katakana U+FF61..U+FF9F, 2 for everything else.
Integer fnGetCharWidth(char16_t Unit);
Integer fnGetDisplayWidth(const QString& S);
// The left / right part of S that fits in AWidth columns, padded with blanks; AFlag 1 trims.
// A full-width character that would overrun the last column is left out, so the result may be
// one column short. Never splits a surrogate pair.
QString fnCutDisplayWidthLeft(const QString& S, Integer AWidth, Integer AFlag);
QString fnCutDisplayWidthRight(const QString& S, Integer AWidth, Integer AFlag);

// True for a high surrogate and for the values 0x81..0x9F and 0xE0..0xFC (the lead bytes of
// code page 932).
bool fnIsLeadUnit(char16_t Unit);
// True when the unit at APos (1-based) begins a two-unit character, so that cutting after it
// would split the character: a high surrogate, counting pairs from the start. The code-page-932
// lead values of fnIsLeadUnit are single letters in UTF-16 and do not count.
bool fnIsLeadCharAt(const QString& S, Integer APos);

// Splits S at ADelim into AFields (text from the first "//" on is ignored). Returns the index of
// the last field filled, 0 for an empty text (AFields untouched). The span bounds the fields:
// the last slot receives the rest of the text unsplit.
Integer fnSplitFields(const QString& S, QChar ADelim, std::span<QString> AFields);
// Field AIndex (0-based) trimmed; empty when S has fewer fields.
QString fnGetFieldAt(const QString& S, QChar ADelim, Integer AIndex);

// Conversions with the shared format settings; 0 when the text is none.
Currency fnStrToCurrDef0(const QString& S);
TDateTime fnStrToDateDef0(const QString& S);
TDateTime fnStrToDateTimeDef0(const QString& S);

bool fnByteToBool(Byte B);
bool fnIsNotEmpty(const QString& S);
bool fnIsNotEmpty(Integer V);
QString fnBoolToText(bool B); // "TRUE" / "FALSE"
bool fnIsNotFalseText(const QString& S);

// ---- Database work: query factories, settings store, error handling ----
// Declared here so that every unit reaches the data module's databases through one place; the
// implementations live in uAccFunction_db.cpp, uAccFunction_dberror.cpp and
// uAccFunction_fberror.cpp.
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

#include "core/uAccMessage.h"
#include "platform/ibx/ibx.h"

using platform::ibx::EIBError;
using platform::ibx::TIBQuery;
using platform::ibx::TIBSQL;

// A query / statement with empty SQL text on the data module's databases: "ACCDEF" gives the
// definition database and its transaction (AFlag has no effect); any other name the company
// database with IBTransactionDAT, or with the snapshot transaction IBTransactionDATSS when
// AFlag is set. Empty when the component could not be made (no data module); never raises.
std::unique_ptr<TIBQuery> CreateAccQuery(const QString& AName, bool AFlag);
std::unique_ptr<TIBSQL> CreateAccSQL(const QString& AName, bool AFlag);

// Typed settings of the open company database (ACCREG). Type names: "文字", "論理", "日付",
// "整数", "金額", "実数", "日時". Values: QString, bool, TDateTime (double), int, Currency, double.
// Each routine commits or rolls back IBTransactionDAT only when it started it itself; database
// errors and values that cannot be converted for writing raise to the caller.
// Reading a missing setting inserts ADefault and returns it converted by AType.
void ReadAccReg(const QString& AGroup, const QString& ACode, const QString& AType,
                QVariant& AValue, const QString& ADefault);
void WriteAccReg(const QString& AGroup, const QString& ACode, const QString& AType,
                 const QVariant& AValue);
void DeleteAccReg(const QString& AGroup, const QString& ACode);
// Blob part (ACCREG_BLOB_BINARY), kinds "画像" (bitmap), "画Ｊ" (JPEG) and "メモ" (memo text).
// Reading a picture answers the path of a temporary file in SysDef.TEMP that the caller uses
// and removes; reading a memo answers its text; a missing row leaves AValue as it was. Writing
// a picture takes the path of the picture file.
void ReadAccRegBlob(const QString& AGroup, const QString& AKey, const QString& AType,
                    QVariant& AValue);
void WriteAccRegBlob(const QString& AGroup, const QString& AKey, const QString& AType,
                     const QVariant& AValue);
// AWhere, when given, replaces the condition and must use :FGROUP and :FKEY.
void DeleteAccRegBlob(const QString& AGroup, const QString& AKey, const QString& AWhere);
// Company profile values (MSD_HOUKOKU), types "文字", "論理", "日付", "整数", "金額"; commits the
// company transaction whenever it is active at the end.
void ReadMsdHoukoku(const QString& AGroup, const QString& ACode, const QString& AType,
                    QVariant& AValue, const QString& ADefault);

// Typed values of the settings tables (SYSREG, SISETREG, ACCREG) as their stored texts. Types
// "文字", "論理" ("TRUE"/"FALSE"), "日付" ("yyyy/mm/dd", empty for 0), "整数" (64-bit), "金額"
// and, with AWithDateTime, "日時" ("yyyy/mm/dd hh:nn:ss"). False for any other type: such a value
// has no stored form and nothing is written.
bool fnTypedValueText(const QVariant& AValue, const QString& AType, bool AWithDateTime,
                      QString& AText);
// How a stored text reads as True: exactly "TRUE", anything but "FALSE" in any case, or "TRUE"
// in any case.
enum class TBoolTextRule : Byte { ExactTrue, NotFalse, UpperTrue };
// The value of a stored text by type (0 for a text that is no number or date); "Data Type Error"
// for a type outside the list.
QVariant fnTypedTextValue(const QString& AText, const QString& AType, TBoolTextRule ARule,
                          bool AWithDateTime);

// The central database error handler: logs to "ErrFbAccess.log"/".txt" in SysDef.LOG, shows
// AMessage with the error details, ends the application after an internal consistency error,
// and on a lost connection (the network error, or a read or write error of a connection broken
// under a request) reconnects the definition and company databases when AReconnect is set
// (ending the application when that fails). AContext names the place ("TDM.BackupFDB").
// Never raises; a log that cannot be written is reported once.
void HandleDbError(const EIBError& E, const QString& AContext, const QString& AMessage,
                   bool AReconnect);
// Message box with OK: AMessage, then "[詳細情報]" and ADetail when a detail is given.
void pcShowErrorDetail(const QString& AMessage, const QString& ADetail, TMsgDlgType ADlgType);
// The balance engine's error report: error box and "FB_ERROR.TXT"/"FB_ERROR.LOG" in
// SysDef.ROOT. AList, when given, takes the place of the error's own message text.
void pcWriteFbErrorLog(const EIBError& E, const QString& AText, const QStringList* AList = nullptr);
// Message box with OK of the comma-separated lines of AText (at most 51; the rest stays joined
// in the last line).
void pcShowCommaMessage(const QString& AText, TMsgDlgType ADlgType);
// The Japanese explanation of a Firebird status code; " " for codes without one.
QString fnGetFbErrorText(Integer AErrCode, Integer ASQLCode);

// How the application is ended after a fatal database error. The default asks the event loops
// to exit (QCoreApplication::exit(1)); without an application object it does nothing more than
// the handler's flag (its caller's failure ends the run). Tests install their own; an empty
// function restores the default. Returns the previous one.
using TDbErrorTerminateFunc = std::function<void()>;
TDbErrorTerminateFunc SetDbErrorTerminateHook(TDbErrorTerminateFunc AHook);
// ---- end database work ----

// ---- Company profile, computer name, sorting and shell file operations ----
#include <span>

// Profile tests of the company (MSD_HOUKOKU, group "法人概要"); they commit the company
// transaction as the profile reader does; database errors raise to the caller.
bool fnCheckZaidanSyakaiTokutei();
bool fnIsKikinAri();
// The computer name for logs and records: in server-based use the user (or "ANONYMOUS"), else
// this machine's name ("PCNAME-ERROR" when the system does not tell).
void pcGetComputerName(QString& AName);
// Sorts A[ALo..AHi] by Key in the ordinal order of the UTF-16 units; equal keys may change
// places. Indexes outside A raise std::out_of_range.
void pcQuickSortKey(std::span<TQSORT> A, Integer ALo, Integer AHi);
// The folder of the system's programs and libraries.
QString fnGetSystemDirectory();
// False for a blank path and for what must never be deleted, moved or copied wholesale: "/",
// the home folders and the system folders (also when named through a wildcard in the last part).
bool fnIsSafePath(const QString& APath);
// Mode 3 deletes a file or a folder with its contents (wildcards allowed in the last part), to
// the trash with AUndo; failures are shown with AShowError. Mode 4 (rename) has no new name to
// take and answers False. Other modes do nothing. True when done.
bool fnSafeDeleteFile(const QString& APath, Integer AMode, bool AUndo, bool AShowError);
// Mode 2 copies, mode 1 moves a file or folder (wildcards allowed in the last part of AFrom;
// then ATo is a folder) without asking; missing folders of the target are made and existing
// files replaced only once their copy is complete. Failures are shown. True when all was done.
bool fnSafeCopyFile(const QString& AFrom, const QString& ATo, Integer AMode);
// Copies one file, replacing ATo only once the copy is complete; no message.
bool fnCopyFile(const QString& AFrom, const QString& ATo);
// ---- end company profile, computer name, sorting and shell file operations ----
