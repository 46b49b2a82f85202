#pragma once
// The second accounting utility unit: version texts, files and folders, questions to the system,
// text procedures for Japanese input, numbers and colours, variant conversions, INI settings
// files, the backup summary block, the stored-text encoding and the date and period texts.
//
// Paths are native ("/"), as everywhere in this program. Operations that ask the operator (the
// browse dialogs, the write-folder guard) go through the services of uAccMessage.h; operations
// on windows and the screen go through the window service below, which the widget layer
// installs.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "core/uAccRecord.h"
#include "platform/registry/registry.h"

// File errors of this unit (opening, creating, reading, writing, copying; a read larger than a
// stream's buffer).
class EFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit EFileError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};

// ---------------------------------------------------------------------------------------------
// Version texts
// ---------------------------------------------------------------------------------------------

struct TVersionRec {
    std::uint32_t Major = 0;
    std::uint32_t Minor = 0;
    std::uint32_t Revision = 0;
    std::uint32_t Build = 0;
    QString StringVersion = QStringLiteral("0.0.0.0");
};

// Parses "11.1.0" or "12.0.0.3"; missing parts are 0, a part that is no number is 0.
// A negative part raises std::range_error (the parts are unsigned).
void StrToVersionRec(const QString& Text, TVersionRec& Rec);
// Compare ((Major * 256) + Minor) * 256 + Revision; the build number takes no part.
// A key that does not fit in 32 bits raises std::overflow_error.
bool VersionRecIsGreater(const TVersionRec& A, const TVersionRec& B);
bool VersionRecIsLess(const TVersionRec& A, const TVersionRec& B);
// True when version A is newer than B / the same as or newer than B.
bool fnIsNewVersion(const QString& A, const QString& B);
bool fnIsVersionOrLater(const QString& A, const QString& B);

// ---------------------------------------------------------------------------------------------
// A file stream with a read-ahead buffer
// ---------------------------------------------------------------------------------------------

// Open modes of the file streams (the platform's values). The share modes are accepted and have
// no effect: Linux has no mandatory share locks.
constexpr Word fmCreate = 0xFF00;
constexpr Word fmOpenRead = 0x0000;
constexpr Word fmOpenWrite = 0x0001;
constexpr Word fmOpenReadWrite = 0x0002;
constexpr Word fmShareCompat = 0x0000;
constexpr Word fmShareExclusive = 0x0010;
constexpr Word fmShareDenyWrite = 0x0020;
constexpr Word fmShareDenyRead = 0x0030;
constexpr Word fmShareDenyNone = 0x0040;

constexpr Word soFromBeginning = 0;
constexpr Word soFromCurrent = 1;
constexpr Word soFromEnd = 2;

// Reads through a buffer of BufSize KiB, so that many small reads cost one file read.
class TBufFileStream {
public:
    // Raises EFileError when the file cannot be opened or created.
    TBufFileStream(const QString& FileName, Word Mode, Byte BufSize);
    ~TBufFileStream();
    TBufFileStream(const TBufFileStream&) = delete;
    TBufFileStream& operator=(const TBufFileStream&) = delete;

    // Delivers up to Count bytes; a Count larger than the buffer raises EFileError
    // ("バッファの大きさを越えています。").
    Integer Read(void* Buffer, Integer Count);
    // Writes at the logical position, straight to the file.
    Integer Write(const void* Buffer, Integer Count);
    std::int64_t Seek(std::int64_t Offset, Word Origin);
    std::int64_t Position() const { return FFilePos; }
    std::int64_t Size() const;

private:
    QFile FFile; // check-sources: outside data roots
    std::unique_ptr<char[]> FBuf;
    Integer FBufSize = 0;
    Integer FBufPos = 0;
    Integer FBufEnd = 0;
    std::int64_t FFilePos = 0;
};

// ---------------------------------------------------------------------------------------------
// Files and folders
// ---------------------------------------------------------------------------------------------

// The folder browse dialog (through the installed browse provider). With user account control on
// (see fnCheckWriteFolder) the system drive's root, the user's home folder and the system folders
// are refused with the warning of fnCheckWriteFolder: Yes takes the documents folder instead, No
// shows the dialog again. A path longer than 255 characters is refused with an error.
bool fnSelectFolder(const QString& Title, QString& Folder, Integer NoUacCheck = 0,
                    const QString& Root = QString());
bool fnSelectComputer(const QString& Title, QString& ComputerName);
// Folder gets a trailing "/"; a folder the guard refuses asks to save into the documents folder
// instead (Yes: Folder := documents folder, True; No: False). True in every other case.
bool fnCheckWriteFolder(QString& Folder);
// True when the guard refuses saving into Path: "/", the user's home folder itself or one of the
// system folders (/bin, /etc, /usr, ...).
bool fnIsProtectedFolder(const QString& Path);

QString fnGetSystemDrive();
QString fnGetMyDocuments();
QString fnGetAppDataFolder(Byte AllUsers);
// "desktop", "mydocument", "programfiles" (compared in lower case); any other: the program folder.
QString fnGetSpecialFolder(const QString& Keyword);
// The folder named by the environment variable TEMP when it is a folder of this user that others
// cannot write to, else Default.
QString fnGetTempFolder(const QString& Default);

QString fnExcludeBackslash(const QString& Path);
QString fnIncludeBackslash(const QString& Path);
bool fnForceDirectory(const QString& Path);
// List := the sub-folders of Path ("." and ".." left out): names for Mode 1, full paths
// otherwise; empty when Path is blank or missing.
void pcGetSubFolders(const QString& Path, Integer Mode, QStringList& List);
// Linux has no mapped network drives: every path is already its universal form.
QString fnGetUNCPath(const QString& Path);

// ---------------------------------------------------------------------------------------------
// Operating system and windows
// ---------------------------------------------------------------------------------------------

// A window as the host link and the widget layer identify it.
using TWindowHandle = quintptr;

// What the operations on windows and the screen need from the widget layer. Without an installed
// service the window operations do nothing, the screen has 96 pixels per inch and a sizing
// frame of 4 pixels, and text widths are estimated from the display width of the text.
class IWindowService {
public:
    virtual ~IWindowService() = default;
    virtual void forceForegroundWindow(TWindowHandle window) = 0;
    virtual void clearInputMessages(TWindowHandle window) = 0;
    // "desktop" as the class name asks for the desktop's icon list.
    virtual TWindowHandle findWindow(const QString& className, const QString& windowName) = 0;
    virtual Integer pixelsPerInch() = 0;
    virtual Integer sizingFrameHeight() = 0;
    virtual Integer textWidth(const QString& text, const TFontInfo& font) = 0;
};
IWindowService* SetWindowService(IWindowService* service); // returns the one it replaced
IWindowService* WindowService();

Integer fnGetOSMajorVersion();
void pcGetUserName(QString& Name);
void pcForceForegroundWindow(TWindowHandle Window);
void pcClearInputMessages(TWindowHandle Window);
// Waits at least Milliseconds, processing the application's events; True.
bool fnWaitMilliSec(Integer Milliseconds);
TWindowHandle fnFindWindowHandle(const QString& ClassName, const QString& WindowName);
// Value := the registry value (text or integer), 0 when the key or value is missing.
void pcGetRegistryValue(platform::RegistryRoot Root, const QString& Key, const QString& Name,
                        QVariant& Value);
// Size × NewDPI / OldDPI truncated; OldDPI 0 means the screen's pixels per inch.
Integer fnScaleDPI(Integer Size, Integer NewDPI, Integer OldDPI);
Integer fnFrameAdjust(Integer Size, Byte Kind);
Integer fnTextWidth(const QString& Text, const TFontInfo& Font, double Factor);

// ---------------------------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------------------------

// Map flags of pcLCMapString (the platform's values).
constexpr Integer LCMAP_LOWERCASE = 0x00000100;
constexpr Integer LCMAP_UPPERCASE = 0x00000200;
constexpr Integer LCMAP_HIRAGANA = 0x00100000;
constexpr Integer LCMAP_KATAKANA = 0x00200000;
constexpr Integer LCMAP_HALFWIDTH = 0x00400000;
constexpr Integer LCMAP_FULLWIDTH = 0x00800000;

// Kana, width and case mapping: full-width and half-width ASCII, katakana (voiced marks joined
// or split) and punctuation, hiragana and katakana, upper and lower case.
void pcLCMapString(Integer Flags, const QString& Text, QString& Result);
void pcZenkakuUpperCase(const QString& Text, QString& Result);
QString fnGetTextLine(const QString& Text, const QString& Separator, Integer LineNo);
QString fnAlignText(const QString& Text, Integer Width, const QString& Align);
QString fnZeroPad(const QString& Text, Integer Width);
void pcDeleteCtrlChars(const QString& Text, QString& Result);
QString fnReverseText(const QString& Text);
bool fnIsIryoDataKindName(const QString& Name);

// ---------------------------------------------------------------------------------------------
// Numbers, dates and colours
// ---------------------------------------------------------------------------------------------

QString fnIntToComma(Integer Value);
double fnPower(double Exponent, double Base);
double fnRoundDown(Word Position, double Value);
TDateTime fnTextToDate(const QString& Text);
TColor fnGrayColor(TColor Color);
void pcMulAddWord(Word& Result, Word A, Word B, Word C); // std::range_error above 65535
void pcSetBitFlag(Integer& Flags, Integer N);
Integer fnGetBitFlag(Integer Flags, Integer N);

// ---------------------------------------------------------------------------------------------
// Variants
// ---------------------------------------------------------------------------------------------

bool fnVarIsEmpty(const QVariant& V);
QString fnVarToStrDef(const QVariant& V, const QString& Default);
Integer fnVarToIntDef(const QVariant& V, Integer Default);
Currency fnVarToCurrDef(const QVariant& V, Currency Default);
double fnVarToFloatDef(const QVariant& V, double Default);

// ---------------------------------------------------------------------------------------------
// INI settings files (a file that does not exist reads as empty)
// ---------------------------------------------------------------------------------------------

void pcReadIniValue(const QString& FileName, const QString& Section, const QString& Key,
                    QVariant& Value, const QString& Default);
// Delete non-zero removes the key; the file is saved in UTF-16.
void pcWriteIniValue(const QString& FileName, const QString& Section, const QString& Key,
                     Byte Delete, const QVariant& Value);
// Text := the lines "key=value" of Section, each followed by a line break; unchanged when a name
// is empty.
void pcReadIniSection(const QString& FileName, const QString& Section, QString& Text);
// Section := the name=value lines of Lines (the first value of each name); saved in UTF-16.
void pcWriteIniSection(const QString& FileName, const QString& Section, const QStringList& Lines);

// ---------------------------------------------------------------------------------------------
// Backup summary block
// ---------------------------------------------------------------------------------------------

// Appends Text as UTF-16LE (no byte-order mark) to the end of an existing file.
void pcAppendTextToFile(const QString& FileName, const QString& Text);
// The byte offset of Tag within the last 2048 bytes of the file, or -1; Text := the text from the
// tag to the end of the file (at most 1024 characters, up to a U+0000). The offset is 64-bit:
// backup files grow beyond 2 GiB.
std::int64_t fnFindTagInTail(const QString& FileName, const QString& Tag, QString& Text);
// Text := the block that begins with Tag (empty when there is none); with Cut 1 the block is also
// removed from the file. Returns Text.
QString fnReadTextAfterMarker(const QString& FileName, const QString& Tag, QString& Text,
                              Byte Cut);
Integer fnSameWideChars(const char16_t* A, const char16_t* B, Integer Count);

// ---------------------------------------------------------------------------------------------
// Stored-text encoding
// ---------------------------------------------------------------------------------------------

// Results of StoredTextCipher.
enum TStoredTextStatus : Integer {
    stsOk = 1,
    stsBadRequest = 0,    // an unknown mode, or a result that would not fit in 256 characters
    stsMalformed = -1,    // the text is no encoded value of ours
    stsRejected = -2,     // tampered with, or encoded with another key
    stsCryptoFailure = -3 // the crypto library failed
};

// The stored-text cipher behind the two calls below: AES-256-GCM with a key derived from the
// setting "StoredTextKey" (section "Secrets" of "secrets.ini" in the settings root, default the
// built-in key text), Base64 output of at most 256 characters. Mode "336" encodes, "161" decodes.
Integer StoredTextCipher(const QString& Text, const QString& Mode, QString& Result);

// Result := the encoded or decoded form of Text; empty when Text is blank or the cipher refuses
// (a tampered value decodes to an empty text, never to garbage). Key and KeyLength are accepted
// for the callers' sake; the cipher's key comes from the setting.
void EncodeStoredText(const QString& Text, const QString& Key, Integer KeyLength, QString& Result);
void DecodeStoredText(const QString& Text, const QString& Key, Integer KeyLength, QString& Result);

struct TEasyEncodeInfo {
    Integer EncodeLength = 0;
    Integer ValidLength = 0; // characters to decode; 0 (or more than the text) the whole text
    QString SecretKey;
    QString BasicText;
    QString EncodeText;
};

void ClearEasyEncodeInfo(TEasyEncodeInfo& Info);
// Decodes EncodeText with SecretKey into BasicText; True. Texts and keys of 256 characters or
// more raise std::out_of_range.
bool EasyDecode(TEasyEncodeInfo& Info);
// The scrambler's alphabet of 62 characters.
extern const QString EasyEncodeAlphabet;

// ---------------------------------------------------------------------------------------------
// Date and period texts
// ---------------------------------------------------------------------------------------------

// With era display (SysDef.NengoSwitch not 0) dates come from DateToWareki. Kind chooses the era
// text in front: 0 none (the result trimmed), 1 the era name, 2 the era sign; fnDateToText also
// knows 3, the sign with every blank removed from the result. Other kinds give the era name.

// "%s ～ %s" of the two dates, "yyyy/mm/dd" or "<sign> ee/mm/dd".
QString fnKikanText(TDateTime StartDate, TDateTime EndDate);
// Slash formats ("yyyy/mm/dd", "yy/m/d", "yyyy/mm", ...).
QString fnDateToText(const QString& Format, Integer Kind, TDateTime Date);
// Formats with 年, 月 and 日 ("yyyy年m月d日", "yy年 mm月", ...).
QString fnDateToTextJ(const QString& Format, Integer Kind, TDateTime Date);
// Era formats ("gg ee年", "gge年m月d日", "ee.mm.dd", ...), whatever the era display switch; an
// empty Format means "gg ee年".
QString fnDateToWarekiText(const QString& Format, Integer Kind, TDateTime Date);

// ---------------------------------------------------------------------------------------------
// end of Date and period texts
// ---------------------------------------------------------------------------------------------
