#pragma once
// Guesses the encoding of a text file from its first bytes, so that journal files, print data
// and form files open in Shift_JIS (code page 932) or UTF-8, whichever they were written in.
#include <QByteArray>
#include <QString>

#include "core/uAccRecord.h"

// Codes DetectCodePage answers.
constexpr Integer cpBinary = 0;          // empty or binary
constexpr Integer cpJapaneseUndecided = 2; // Shift_JIS or EUC-JP, undecided
constexpr Integer cpShiftJis = 932;
constexpr Integer cpUtf16Le = 1200;      // with byte-order mark
constexpr Integer cpUtf16Be = 1201;      // with byte-order mark
constexpr Integer cpPlain = 1252;        // nothing found: plain single-byte text
constexpr Integer cpEucJp = 20932;
constexpr Integer cpIso2022Jp = 50220;
constexpr Integer cpUtf8 = 65001;        // with byte-order mark
constexpr Integer cpUtf8NoBom = 65002;

Integer DetectCodePage(const unsigned char* Data, Integer Len);
Integer DetectHeadCodePage(const QByteArray& Data);

// Bytes := the first min(MaxBytes, file size) bytes; False when the file does not exist (or
// cannot be opened).
bool ReadFileHead(const QString& FileName, Integer MaxBytes, QByteArray& Bytes);

// The encoding to read a text file with: Shift_JIS when its first 512 bytes are detected as 932,
// UTF-8 in every other case (also when the file does not exist).
platform::codec::TextEncoding GetFileEncoding(const QString& FileName);

// A text file bound to its name and encoding; the caller opens, reads or appends it.
struct TTextFile {
    QString FileName;
    platform::codec::TextEncoding Encoding = platform::codec::TextEncoding::Utf8;
    Integer CodePage = cpUtf8;
};

void AssignTextAuto(TTextFile& F, const QString& FileName);
