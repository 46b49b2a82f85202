#pragma once
// Text encodings the Windows world uses: code page 932 (what the Parts call ANSI or Shift_JIS),
// UTF-8 and UTF-16LE, and reading a text file whose encoding is declared or detected.
#include <QByteArray>
#include <QString>

#include <cstdint>

namespace platform::codec {

enum class TextEncoding { Cp932, Utf8, Utf8Bom, Utf16LeBom };

// UTF-16 -> CP932. Characters code page 932 cannot hold become '?', as Windows' default
// character does, so byte counts match what the Windows program would count: a character
// outside the BMP (a surrogate pair) is one '?', and so is a lone surrogate.
// `lossless` (when given) tells whether every character could be mapped.
QByteArray toCp932(const QString& text, bool* lossless = nullptr);

// The same mapping as a table for writers that encode much text, one entry per UTF-16 code
// unit, built once: an entry below 0x100 is one byte, a larger one two bytes (lead byte << 8 |
// trail byte), kCp932None a character code page 932 cannot hold (every surrogate included).
inline constexpr std::uint16_t kCp932None = 0xFFFF;
const std::uint16_t* cp932Table();

// CP932 -> UTF-16. Invalid byte sequences become U+30FB ('・') as Windows does for unmapped
// bytes: a lead byte with a valid trail byte counts as one character, any other bad byte alone.
QString fromCp932(const QByteArray& bytes);

// Number of bytes `text` takes in CP932 (unmappable characters count as one byte, '?').
int cp932Length(const QString& text);

// Guess the encoding of file contents: BOMs first (FF FE, EF BB BF), then valid UTF-8 with at
// least one multi-byte sequence, else CP932 (pure ASCII and empty input are CP932).
// `truncated`: `head` is only the start of a file, so a multi-byte sequence cut at its end
// does not count against UTF-8.
TextEncoding detectEncoding(const QByteArray& head, bool truncated = false);

// Decoding drops a leading BOM of the given encoding; encoding writes it for the BOM variants.
QString decode(const QByteArray& bytes, TextEncoding encoding);
QByteArray encode(const QString& text, TextEncoding encoding);

// Reads a whole text file, detecting its encoding (or using `declared` when given).
// Returns false and sets `error` (a sentence for the operator) when the file cannot be read.
bool readTextFile(const QString& path, QString& text, TextEncoding* found = nullptr,
                  const TextEncoding* declared = nullptr, QString* error = nullptr);

} // namespace platform::codec
