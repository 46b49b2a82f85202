/*
 * Reads registry keys and values from an INI-like text into memory and answers lookups that ignore
 * case. parse checks the text line by line and stores each distinct section path as a Key in
 * keys_, with keyIndex_ leading from the folded path to its position. value finds its key through
 * findKey, and valueExists, readString and readInteger build on value. keyExists and subkeyNames
 * also take into account keys that appear only as parents of a section.
 */
#include "platform/registry/registry.h"
#include "platform/files/replacing_file.h"

#include "platform/win/shell_folders.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>

namespace platform {

namespace {

const QString kLocalMachine = QStringLiteral("HKEY_LOCAL_MACHINE");
const QString kCurrentUser = QStringLiteral("HKEY_CURRENT_USER");

QString rootName(RegistryRoot root) {
    return root == RegistryRoot::LocalMachine ? kLocalMachine : kCurrentUser;
}

// Paths and value names go through this both when stored and when looked up; the two sides must
// fold alike or entries are not found.
QString fold(const QString& text) { return text.toCaseFolded(); }

// The full folded path of a key asked for by callers, who write "\SOFTWARE\Maker" or
// "SOFTWARE\Maker\" alike.
QString foldedPath(RegistryRoot root, const QString& keyPath) {
    // Skipping empty parts makes "\SOFTWARE\Maker\" under LocalMachine
    // "hkey_local_machine\software\maker". An empty path gives the root itself.
    const QStringList parts = keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
    QString path = rootName(root);
    for (const QString& part : parts)
        path += QLatin1Char('\\') + part;
    return fold(path);
}

// Accepts 0 to 9 only, as QChar::isDigit would also take digits of other scripts. Empty text is
// not a number, so "name=" becomes an empty string value.
bool isAsciiDigits(const QString& text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

RegistryError::RegistryError(const QString& file, int line, const QString& reason)
    : std::runtime_error((line > 0 ? QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(reason)
                                   : QStringLiteral("%1: %2").arg(file, reason))
                             .toStdString()),
      file_(file), line_(line), reason_(reason) {}

QString Registry::defaultFilePath() {
    return settingsRoot() + QStringLiteral("/registry.ini");
}

Registry Registry::load() { return loadFile(defaultFilePath()); }

// A missing file is an empty registry, not an error; a file that exists but cannot be opened
// throws.
Registry Registry::loadFile(const QString& path) {
    QFile file(path); // check-sources: outside data roots
    if (!file.exists())
        return Registry();
    if (!file.open(QIODevice::ReadOnly))
        throw RegistryError(path, 0, QStringLiteral("読み込めません。") + fileDeviceErrorCause(file));
    return parse(file.readAll(), path);
}

// Builds the registry or throws RegistryError at the first bad line, so callers do not get a
// half-read one. Sections and values may come in any order, but a value needs a section before it.
Registry Registry::parse(const QByteArray& bytes, const QString& file) {
    Registry registry;
    QByteArray content = bytes;
    if (content.startsWith("\xEF\xBB\xBF"))
        content.remove(0, 3);

    qsizetype current = -1; // index of the section being read
    // Splitting the raw bytes is sound because no multi-byte UTF-8 character contains a newline
    // byte, and it lets a decoding error be reported with its line. The trimming below also
    // removes the carriage return of CRLF files.
    const QList<QByteArray> lines = content.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int lineNo = int(i) + 1;
        // It throws and so does not return; the code after each check relies on that, for example
        // when it uses equals as a length.
        auto fail = [&](const QString& reason) { throw RegistryError(file, lineNo, reason); };

        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString line = QString(decoder.decode(lines[i])).trimmed();
        if (decoder.hasError())
            fail(QStringLiteral("invalid UTF-8"));
        // Comments are recognised only at the start of a line; a ';' after a value is part of the
        // value.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;

        if (line.startsWith(u'[')) {
            if (!line.endsWith(u']'))
                fail(QStringLiteral("unterminated section header"));
            const QString inner = line.mid(1, line.size() - 2).trimmed();
            if (inner.contains(u'[') || inner.contains(u']'))
                fail(QStringLiteral("brackets inside a section header"));
            QStringList parts = inner.split(u'\\');
            for (QString& part : parts)
                part = part.trimmed();
            // Unlike the paths callers pass, a header may not contain doubled or trailing
            // backslashes. "[]" ends here too, with one empty part.
            if (std::any_of(parts.begin(), parts.end(),
                            [](const QString& part) { return part.isEmpty(); }))
                fail(QStringLiteral("empty key name in section header"));
            // The root is stored in its standard spelling whatever case the file uses. Short forms
            // such as HKCU are not known and fail.
            QString root = fold(parts.first()) == fold(kLocalMachine) ? kLocalMachine
                         : fold(parts.first()) == fold(kCurrentUser)  ? kCurrentUser
                                                                      : QString();
            if (root.isEmpty())
                fail(QStringLiteral("unknown root key \"%1\"").arg(parts.first()));
            QString path = root;
            for (qsizetype p = 1; p < parts.size(); ++p)
                path += QLatin1Char('\\') + parts[p];

            const QString folded = fold(path);
            auto found = registry.keyIndex_.constFind(folded);
            // A section that appears again, in whatever case, continues the earlier key and keeps
            // its first spelling.
            if (found != registry.keyIndex_.constEnd()) {
                current = found.value();
            } else {
                current = registry.keys_.size();
                registry.keys_.append(Key{path, {}});
                registry.keyIndex_.insert(folded, current);
            }
            continue;
        }

        if (current < 0)
            fail(QStringLiteral("line outside any section"));
        // The first '=' separates, so "a=b=c" is the name "a" with the text "b=c".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            fail(QStringLiteral("line without '=' (expected name=value)"));
        const QString name = line.left(equals).trimmed();
        if (name.isEmpty())
            fail(QStringLiteral("value without a name"));
        const QString text = line.mid(equals + 1).trimmed();

        RegistryValue value;
        // Quotes make any text a string and protect spaces at its ends. Only the outer pair is
        // removed and there are no escapes. The length check catches a lone quote, which would
        // count as both start and end.
        if (text.startsWith(u'"')) {
            if (text.size() < 2 || !text.endsWith(u'"'))
                fail(QStringLiteral("unterminated quoted value"));
            value = text.mid(1, text.size() - 2);
        } else if (text.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
            // The digits are hexadecimal: "dword:10" is 16, while a plain "10" is 10.
            const QString digits = text.mid(6);
            bool ok = false;
            const quint32 number = digits.toUInt(&ok, 16);
            // toUInt accepts a sign by itself, so signs are refused here.
            if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+') ||
                digits.startsWith(u'-'))
                fail(QStringLiteral("bad DWORD \"%1\" (expected dword: and 1 to 8 hex digits)")
                         .arg(text));
            value = number;
        } else if (isAsciiDigits(text)) {
            // Unquoted digits become a number and lose leading zeros: 00123 is stored as 123.
            // 4294967295 still fits, 4294967296 fails. Text such as "-5" is not all digits and
            // stays a string.
            bool ok = false;
            const qulonglong number = text.toULongLong(&ok);
            if (!ok || number > 0xFFFFFFFFull)
                fail(QStringLiteral("number %1 does not fit a DWORD (quote it for a string)")
                         .arg(text));
            value = quint32(number);
        } else {
            value = text;
        }

        Key& key = registry.keys_[current];
        const QString foldedName = fold(name);
        // Names are compared folded, so "Path" and "PATH" in one key clash, even when they stand
        // in two sections with the same header.
        if (key.values.contains(foldedName))
            fail(QStringLiteral("value \"%1\" given twice in [%2]").arg(name, key.path));
        key.values.insert(foldedName, value);
    }
    return registry;
}

// Finds only keys with a section of their own; a key known just as a parent gives nullptr. The
// pointer leads into keys_ and is good only while that list is unchanged.
const Registry::Key* Registry::findKey(RegistryRoot root, const QString& keyPath) const {
    const auto found = keyIndex_.constFind(foldedPath(root, keyPath));
    return found == keyIndex_.constEnd() ? nullptr : &keys_[found.value()];
}

bool Registry::keyExists(RegistryRoot root, const QString& keyPath) const {
    const QString folded = foldedPath(root, keyPath);
    // The root exists even in an empty registry.
    if (folded == fold(rootName(root)) || keyIndex_.contains(folded))
        return true;
    // A key without a section of its own still exists when keys lie below it.
    const QString prefix = folded + QLatin1Char('\\');
    return std::any_of(keyIndex_.keyBegin(), keyIndex_.keyEnd(),
                       [&](const QString& path) { return path.startsWith(prefix); });
}

// Lists the direct children of a key, including those known only from deeper sections. An unknown
// key gives an empty list.
QStringList Registry::subkeyNames(RegistryRoot root, const QString& keyPath) const {
    const QString prefix = foldedPath(root, keyPath) + QLatin1Char('\\');
    // The number of backslashes in the prefix is the position of the child in the path:
    // "hkey_local_machine\software\" has 2, and part 2 of "HKEY_LOCAL_MACHINE\Software\Maker\App"
    // is "Maker".
    const qsizetype depth = prefix.count(QLatin1Char('\\'));
    QStringList names;
    QSet<QString> seen;
    for (const Key& key : keys_) {
        if (!fold(key.path).startsWith(prefix))
            continue;
        // By component, not by offset: case folding may change the length of a name.
        const QString child = key.path.section(QLatin1Char('\\'), depth, depth);
        // "Maker" and "Maker\App" both yield "Maker"; it is listed once, in the spelling met
        // first.
        if (!seen.contains(fold(child))) {
            seen.insert(fold(child));
            names.append(child);
        }
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    return names;
}

bool Registry::valueExists(RegistryRoot root, const QString& keyPath, const QString& name) const {
    return value(root, keyPath, name).has_value();
}

// Empty when either the key or the value is missing; the two cases are not told apart.
std::optional<RegistryValue> Registry::value(RegistryRoot root, const QString& keyPath,
                                             const QString& name) const {
    const Key* key = findKey(root, keyPath);
    if (!key)
        return std::nullopt;
    const auto found = key->values.constFind(fold(name));
    if (found == key->values.constEnd())
        return std::nullopt;
    return found.value();
}

std::optional<QString> Registry::readString(RegistryRoot root, const QString& keyPath,
                                            const QString& name) const {
    const auto found = value(root, keyPath, name);
    if (!found)
        return std::nullopt;
    // There is no conversion between types: a number read as a string counts as missing, and so
    // does a quoted "5" in readInteger. valueExists is still true for both.
    if (const QString* text = std::get_if<QString>(&*found))
        return *text;
    return std::nullopt;
}

std::optional<quint32> Registry::readInteger(RegistryRoot root, const QString& keyPath,
                                             const QString& name) const {
    const auto found = value(root, keyPath, name);
    if (!found)
        return std::nullopt;
    if (const quint32* number = std::get_if<quint32>(&*found))
        return *number;
    return std::nullopt;
}

} // namespace platform
