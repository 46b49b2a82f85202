// Readers and writers of INI settings files.
#include "core/uAccFunction2.h"

#include <QSet>
#include <QThread>

#include "platform/ini/IniFile.h"

namespace {

using platform::IniFile;
using platform::codec::TextEncoding;

// A file that exists but cannot be read is an error of the platform, raised to the caller; a
// missing file reads as empty.
void requireReadable(const IniFile& ini) {
    if (ini.loadStatus() == IniFile::LoadStatus::Unreadable) throw EFileError(ini.errorText());
}

void saveUtf16(IniFile& ini) {
    ini.setEncoding(TextEncoding::Utf16LeBom);
    if (!ini.updateFile()) throw EFileError(ini.errorText());
}

} // namespace

void pcReadIniValue(const QString& FileName, const QString& Section, const QString& Key,
                    QVariant& Value, const QString& Default) {
    const IniFile ini(FileName);
    requireReadable(ini);
    Value = ini.readString(Section, Key, Default);
}

void pcWriteIniValue(const QString& FileName, const QString& Section, const QString& Key,
                     Byte Delete, const QVariant& Value) {
    IniFile ini(FileName, TextEncoding::Utf16LeBom);
    requireReadable(ini);
    if (Delete != 0) ini.deleteKey(Section, Key);
    else ini.writeString(Section, Key, fnVarToStrDef(Value, QString()));
    saveUtf16(ini);
    // Gives a reader in another process a moment before the next write replaces the file again.
    QThread::msleep(10);
}

void pcReadIniSection(const QString& FileName, const QString& Section, QString& Text) {
    if (FileName.isEmpty() || Section.isEmpty()) return;
    const IniFile ini(FileName);
    requireReadable(ini);
    Text = ini.readSectionText(Section);
}

void pcWriteIniSection(const QString& FileName, const QString& Section, const QStringList& Lines) {
    if (FileName.isEmpty() || Section.isEmpty()) return;
    IniFile ini(FileName, TextEncoding::Utf16LeBom);
    requireReadable(ini);
    ini.eraseSection(Section);
    QSet<QString> written;
    for (const QString& line : Lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) continue; // a line without a name makes no entry
        const QString name = line.left(eq);
        const QString folded = name.toCaseFolded();
        if (written.contains(folded)) continue; // the first line of a name holds its value
        written.insert(folded);
        ini.writeString(Section, name, line.mid(eq + 1));
    }
    saveUtf16(ini);
}
