#pragma once
// Read-only registry values, kept in the file "registry.ini" in the settings root
// (see platform/win/shell_folders.h). The demo-data tool and tests write that file.
//
// File format (UTF-8, a byte-order mark is allowed):
//
//   ; comment (also '#'), blank lines are ignored
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product]
//   Product=Some product name        string: the text after '=', blanks around it trimmed
//   Label="  kept as written  "      string: double quotes keep blanks, digits or "dword:"
//   EnableLUA=dword:00000001         DWORD: 1 to 8 hexadecimal digits
//   Count=42                         DWORD: plain decimal digits (up to 4294967295)
//
// One section per key; the first component names the root (HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER). Key paths and value names compare case-insensitively, as on Windows.
// A key exists when it has a section or when a section lies below it. Sections for the same key
// are merged; a value named twice in one key is an error.
//
// A missing file reads as an empty registry (nothing installed). A file that cannot be read or
// is malformed (a line outside any section, an unterminated or empty section header, an unknown
// root, a line without '=', a bad DWORD, invalid UTF-8) throws RegistryError naming the line.
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>

namespace platform {

class RegistryError : public std::runtime_error {
public:
    RegistryError(const QString& file, int line, const QString& reason);
    QString file() const { return file_; }
    int line() const { return line_; } // 1-based; 0 when the file as a whole is at fault
    QString reason() const { return reason_; }
    QString message() const { return QString::fromUtf8(what()); }

private:
    QString file_;
    int line_;
    QString reason_;
};

enum class RegistryRoot { LocalMachine, CurrentUser };

// A string value or a DWORD.
using RegistryValue = std::variant<QString, quint32>;

class Registry {
public:
    Registry() = default; // empty: no keys at all

    // "registry.ini" in the settings root.
    static Registry load();
    static Registry loadFile(const QString& path);
    static QString defaultFilePath();

    // `keyPath` is relative to `root`; leading and trailing backslashes are ignored
    // ("\SOFTWARE\Maker" and "SOFTWARE\Maker" name the same key).
    bool keyExists(RegistryRoot root, const QString& keyPath) const;

    // Names of the direct subkeys, spelled as in the file, in the order Windows lists them
    // (case-insensitive alphabetical). Empty when the key does not exist.
    QStringList subkeyNames(RegistryRoot root, const QString& keyPath) const;

    bool valueExists(RegistryRoot root, const QString& keyPath, const QString& name) const;
    std::optional<RegistryValue> value(RegistryRoot root, const QString& keyPath,
                                       const QString& name) const;
    // Empty when the key or value is missing, or when the value is of the other type.
    std::optional<QString> readString(RegistryRoot root, const QString& keyPath,
                                      const QString& name) const;
    std::optional<quint32> readInteger(RegistryRoot root, const QString& keyPath,
                                       const QString& name) const;

private:
    struct Key {
        QString path;                          // as first spelled in the file, root included
        QHash<QString, RegistryValue> values;  // by case-folded name
    };

    static Registry parse(const QByteArray& bytes, const QString& file);
    const Key* findKey(RegistryRoot root, const QString& keyPath) const;

    QList<Key> keys_;
    QHash<QString, qsizetype> keyIndex_; // case-folded full path -> keys_
};

} // namespace platform
