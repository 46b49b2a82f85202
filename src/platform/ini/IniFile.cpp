/*
 * Holds a settings file as raw lines grouped by section, so that what is not changed is written
 * back as it stood. reload() reads and checks the bytes, settles the encoding and hands the text
 * to parse(); the read methods then look entries up through findSection() and findLine(), where
 * the first match wins. The write methods change the lines in memory and set modified_, and
 * updateFile() joins them with serialize() and replaces the file. The load status links both ends:
 * after an unreadable load the save is refused until a reload succeeds or finds no file.
 */
#include "platform/ini/IniFile.h"

#include "platform/files/replacing_file.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only control characters and the ASCII blank count as blanks, as on Windows: a value may well
// begin with an ideographic space that belongs to it.
QString trimBlanks(const QString& s) {
    qsizetype begin = 0, end = s.size();
    while (begin < end && s.at(begin).unicode() <= 0x20)
        ++begin;
    while (end > begin && s.at(end - 1).unicode() <= 0x20)
        --end;
    return s.mid(begin, end - begin);
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// A raw line break inside a name or value would end the entry and start another one.
QString singleLine(const QString& s) {
    QString out = s;
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

bool isBlank(const QString& raw) { return trimBlanks(raw).isEmpty(); }

// The section name of a "[name]" line; nothing when the line is no section header.
std::optional<QString> sectionHeaderName(const QString& trimmed) {
    if (!trimmed.startsWith(QLatin1Char('[')))
        return std::nullopt;
    // A closing bracket at the end of the line wins over an earlier one: "[a]b]" is named "a]b",
    // while "[a] ; note", which ends otherwise, is cut at its first bracket and is named "a".
    const qsizetype close =
        trimmed.endsWith(QLatin1Char(']')) ? trimmed.size() - 1 : trimmed.indexOf(QLatin1Char(']'));
    if (close < 0)
        return std::nullopt;
    return trimBlanks(trimmed.mid(1, close - 1));
}

// Lines split at CR LF, CR or LF.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF counts as one break; without this step "a\r\nb" would give an empty line between
        // "a" and "b".
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    // What follows the last break is appended even when empty, so text that ends in a break yields
    // one empty line more; parse() takes it off again.
    lines.append(text.mid(start));
    return lines;
}

// A name that would read back as something else: a section header, a comment, or a name that
// ends at its own "=".
bool isWritableKey(const QString& key) {
    // Expects a name already trimmed and on one line, as both callers pass it; a leading blank
    // would hide a "[" or ";" from these tests.
    return !key.isEmpty() && !key.startsWith(QLatin1Char('[')) && !key.startsWith(QLatin1Char(';')) &&
           !key.contains(QLatin1Char('='));
}

std::optional<int> parseInteger(const QString& text) {
    QString s = text;
    bool negative = false;
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    bool ok = false;
    qlonglong v;
    if (s.startsWith(QLatin1Char('$')) || s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = s.mid(s.startsWith(QLatin1Char('$')) ? 1 : 2);
        // More than eight hexadecimal digits are refused even when the leading ones are zeros.
        if (digits.isEmpty() || digits.size() > 8)
            return std::nullopt;
        v = qlonglong(qint32(digits.toUInt(&ok, 16))); // 32-bit patterns, "$FFFFFFFF" is -1
    } else {
        // The sign is already taken off, so a second one must not reach toLongLong(), which would
        // accept it: "+-5" is no number here.
        if (s.isEmpty() || !s.at(0).isDigit())
            return std::nullopt;
        v = s.toLongLong(&ok, 10);
    }
    if (!ok)
        return std::nullopt;
    // Negated in 64 bits, where it cannot overflow: "-$80000000" becomes 2147483648, which the
    // range check below then refuses.
    if (negative)
        v = -v;
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(v);
}

// A settings file is small; anything larger is no settings file and is not read into memory.
constexpr qint64 kMaxFileBytes = qint64(16) << 20;

// The operator's text for a settings file that cannot be read, with the system's reason.
QString cannotRead(const QString& fileName, int err) {
    return QStringLiteral("設定ファイル「%1」を読み込めません。%2").arg(fileName, fileErrorCause(err));
}

} // namespace

IniFile::IniFile(const QString& fileName, codec::TextEncoding newFileEncoding)
    : fileName_(fileName), newFileEncoding_(newFileEncoding), encoding_(newFileEncoding) {
    reload();
}

// The folder's descriptor is duplicated, so this object does not depend on how long the caller
// keeps the folder open; copies of the object share the duplicate, which closes with the last of
// them. For a folder that is not valid its error is kept for reload() to report, with EBADF when
// it gives none.
IniFile::IniFile(const DataRoot& folder, const QString& name, const QString& shown, codec::TextEncoding newFileEncoding)
    : fileName_(shown),
      folder_(std::make_shared<const UniqueFd>(folder.isValid() ? ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0) : -1)),
      name_(name), folderError_(folder.isValid() ? 0 : folder.error() != 0 ? folder.error() : EBADF),
      newFileEncoding_(newFileEncoding), encoding_(newFileEncoding) {
    reload();
}

// The old contents and flags go before anything is opened, so a failed load leaves an empty file
// in memory, not the earlier one. An encoding chosen with setEncoding() is dropped too and has to
// be set again after a reload.
bool IniFile::reload() {
    preamble_.clear();
    sections_.clear();
    modified_ = false;
    error_.clear();
    encoding_ = newFileEncoding_;

    // Opened first and only then looked at, never through a link at its name: what is read is the
    // very file that was checked. Opened here rather than by QFile, whose reason would be an
    // English text; a pipe put at the name does not block the read.
    const QByteArray native = QFile::encodeName(folder_ ? name_ : fileName_);
    constexpr int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
    UniqueFd fd;
    int err = 0;
    if (native.isEmpty())
        err = ENOENT;
    else if (folder_ && !folder_->isValid())
        err = folderError_;
    else if (folder_ && name_.contains(QLatin1Char('/')))
        err = EINVAL; // one name in the held folder, never a way through others
    else
        fd.reset(folder_ ? ::openat(folder_->get(), native.constData(), flags)
                         : ::open(native.constData(), flags)); // check-sources: outside data roots
    if (err == 0 && !fd.isValid())
        err = errno; // reset() of an empty descriptor closes nothing
    struct stat st {};
    if (err == 0 && ::fstat(fd.get(), &st) != 0)
        err = errno;
    // ENXIO marks whatever is neither a regular file nor a folder, and the message below is chosen
    // by it.
    if (err == 0 && !S_ISREG(st.st_mode))
        err = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
    if (err == 0 && st.st_size > kMaxFileBytes)
        err = EFBIG;
    QByteArray bytes;
    while (err == 0) {
        char buffer[65536];
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            err = errno;
        else if (n == 0)
            break;
        else if (bytes.size() + n > kMaxFileBytes)
            err = EFBIG;
        else
            bytes.append(buffer, n);
    }
    if (err != 0) {
        // ENOTDIR means that a part of the path above the file is no folder, so there is no such
        // file either. The difference matters later: updateFile() tries to create a missing file
        // but refuses to write over an unreadable one.
        status_ = err == ENOENT || err == ENOTDIR ? LoadStatus::Missing : LoadStatus::Unreadable;
        if (err == ELOOP || err == EXDEV)
            error_ = linkRefusal(fileName_);
        else if (status_ == LoadStatus::Missing)
            error_ = QStringLiteral("設定ファイル「%1」がありません。").arg(fileName_);
        else if (err == ENXIO) // a pipe, a device or a socket
            error_ = QStringLiteral("設定ファイル「%1」を読み込めません。通常のファイルではありません。").arg(fileName_);
        else
            error_ = cannotRead(fileName_, err);
        return false;
    }
    status_ = LoadStatus::Loaded;
    // An empty file offers no bytes to judge by and keeps the encoding meant for new files.
    if (!bytes.isEmpty())
        encoding_ = codec::detectEncoding(bytes);
    parse(codec::decode(bytes, encoding_));
    return true;
}

// Each line is kept raw and, where it is an entry, also split: " Port = 3050 " gives the key
// "Port" and the value "3050" while its blanks survive in raw. Lines above the first header go to
// preamble_, which the lookups do not search but serialize() writes back.
void IniFile::parse(const QString& text) {
    QStringList rawLines = splitLines(text);
    if (!rawLines.isEmpty() && rawLines.last().isEmpty())
        rawLines.removeLast(); // the line break that ends the last line starts no further line

    QList<Line>* target = &preamble_;
    for (const QString& raw : std::as_const(rawLines)) {
        const QString trimmed = trimBlanks(raw);
        if (const std::optional<QString> header = sectionHeaderName(trimmed)) {
            sections_.append(Section{*header, raw, {}});
            // Taken anew after each append, since growing the list may move the sections and leave
            // an older pointer dangling.
            target = &sections_.last().lines;
            continue;
        }
        Line line{raw, {}, {}};
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        // With "=" in first place there is no name, so such a line is kept as plain text and not
        // as an entry.
        if (!trimmed.startsWith(QLatin1Char(';')) && eq > 0) {
            line.key = trimBlanks(trimmed.left(eq));
            line.value = trimBlanks(trimmed.mid(eq + 1));
        }
        target->append(line);
    }
}

// Every line gets CR LF, the last one included, so a file that used other line breaks, or none at
// its end, changes there when saved.
QString IniFile::serialize() const {
    QString out;
    auto put = [&out](const QString& raw) {
        out += raw;
        out += QLatin1String("\r\n");
    };
    for (const Line& l : preamble_)
        put(l.raw);
    for (const Section& s : sections_) {
        put(s.header);
        for (const Line& l : s.lines)
            put(l.raw);
    }
    return out;
}

// Of several sections with the same name the first is returned, so entries in later copies are not
// seen by the lookups.
const IniFile::Section* IniFile::findSection(const QString& name) const {
    const QString wanted = trimBlanks(name);
    for (const Section& s : sections_)
        if (sameName(s.name, wanted))
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name) {
    return const_cast<Section*>(std::as_const(*this).findSection(name));
}

// The reference points into sections_ and holds only until that list is next changed.
IniFile::Section& IniFile::sectionForWrite(const QString& name) {
    if (Section* s = findSection(name))
        return *s;
    const QString clean = trimBlanks(singleLine(name));
    sections_.append(Section{clean, QLatin1Char('[') + clean + QLatin1Char(']'), {}});
    return sections_.last();
}

const IniFile::Line* IniFile::findLine(const Section& section, const QString& key) {
    const QString wanted = trimBlanks(key);
    for (const Line& l : section.lines)
        if (l.isEntry() && sameName(l.key, wanted))
            return &l;
    return nullptr;
}

// The value is trimmed as parse() would trim it, so a read before the save gives the same as one
// after a reload; raw keeps the blanks as passed. The callers clean key and value of line breaks
// first.
IniFile::Line IniFile::makeEntry(const QString& key, const QString& value) {
    return Line{key + QLatin1Char('=') + value, key, trimBlanks(value)};
}

// Repeated sections are listed once, in the spelling of the first.
QStringList IniFile::readSections() const {
    QStringList names;
    for (const Section& s : sections_) {
        bool seen = false;
        for (const QString& n : std::as_const(names))
            seen = seen || sameName(n, s.name);
        if (!seen)
            names.append(s.name);
    }
    return names;
}

// A key that stands twice in the section is listed twice, although readString() finds the first
// one alone.
QStringList IniFile::readSection(const QString& section) const {
    QStringList keys;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isEntry())
                keys.append(l.key);
    return keys;
}

QStringList IniFile::readSectionValues(const QString& section) const {
    QStringList lines;
    if (const Section* s = findSection(section))
        for (const Line& l : s->lines)
            if (l.isEntry())
                lines.append(l.key + QLatin1Char('=') + l.value);
    return lines;
}

QString IniFile::readSectionText(const QString& section) const {
    QString text;
    for (const QString& line : readSectionValues(section))
        text += line + QLatin1String("\r\n");
    return text;
}

bool IniFile::sectionExists(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::valueExists(const QString& section, const QString& key) const {
    const Section* s = findSection(section);
    return s && findLine(*s, key);
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const Section* s = findSection(section);
    const Line* l = s ? findLine(*s, key) : nullptr;
    // The default stands in for a missing entry; an entry with nothing after its "=" gives an
    // empty text instead. The default is returned as passed, quotes included.
    if (!l)
        return defaultValue;
    QString v = l->value;
    // One pair of enclosing quotes is dropped, so a value can keep blanks at its ends.
    if (v.size() >= 2 && (v.front() == QLatin1Char('"') || v.front() == QLatin1Char('\'')) && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

// Goes through readString(), so a quoted number such as "12" is read as 12, and a missing or empty
// entry parses to nothing and gives the default.
int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    return parseInteger(readString(section, key)).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const {
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    const QString cleanKey = trimBlanks(singleLine(key));
    // Tested before sectionForWrite(), which would otherwise add an empty section for a write that
    // is then refused.
    if (trimBlanks(section).isEmpty() || !isWritableKey(cleanKey))
        return false;
    const QString cleanValue = singleLine(value);
    Section& s = sectionForWrite(section);
    modified_ = true;
    for (Line& l : s.lines) {
        if (l.isEntry() && sameName(l.key, cleanKey)) {
            // Changes the first matching entry, the one findLine() returns; later duplicates stay
            // as they are.
            l = makeEntry(l.key, cleanValue); // keep the spelling the file has
            return true;
        }
    }
    // After the last entry; in a section without entries after its last non-blank line, so the
    // blank lines that part it from the next section stay below.
    qsizetype at = -1;
    // With the lines "a=1", "; note" and a blank one, the last entry is at 0 and the new one goes
    // to 1, above the note. A section that is empty or all blank leaves -1, so the entry goes
    // right below the header.
    for (qsizetype i = 0; i < s.lines.size(); ++i)
        if (s.lines[i].isEntry())
            at = i;
    if (at < 0)
        for (qsizetype i = 0; i < s.lines.size(); ++i)
            if (!isBlank(s.lines[i].raw))
                at = i;
    s.lines.insert(at + 1, makeEntry(cleanKey, cleanValue));
    return true;
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value) {
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value) {
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::writeSectionValues(const QString& section, const QStringList& lines) {
    if (trimBlanks(section).isEmpty())
        return;
    QList<Line> entries;
    for (const QString& raw : lines) {
        const qsizetype eq = raw.indexOf(QLatin1Char('='));
        // A line without "=" gives an empty name here and is skipped by the test below.
        const QString name = trimBlanks(singleLine(raw.left(eq < 0 ? 0 : eq)));
        if (!isWritableKey(name))
            continue;
        bool seen = false;
        for (const Line& e : std::as_const(entries))
            seen = seen || sameName(e.key, name);
        if (!seen)
            entries.append(makeEntry(name, singleLine(raw.mid(eq + 1))));
    }
    if (entries.isEmpty()) {
        eraseSection(section);
        return;
    }
    // Keep the section's place and the blank lines that close it; drop other copies of it.
    Section& s = sectionForWrite(section);
    qsizetype tail = s.lines.size();
    // Finds where the closing blank lines begin. Everything above them is replaced, comments
    // included: "a=1", "; note" and a blank line, written with "b=2", become "b=2" and the blank
    // line.
    while (tail > 0 && isBlank(s.lines[tail - 1].raw))
        --tail;
    s.lines = entries + s.lines.mid(tail);
    // Copied, because removing sections below may shift or move the element that s refers to.
    const QString name = s.name;
    bool seen = false;
    for (qsizetype i = 0; i < sections_.size();) {
        // The exchange runs for matching names alone: it gives false for the first, which stays,
        // and true for later ones, which go. After a removal the index stays, as the next section
        // has moved into its place.
        if (sameName(sections_[i].name, name) && std::exchange(seen, true))
            sections_.removeAt(i);
        else
            ++i;
    }
    modified_ = true;
}

void IniFile::writeSectionText(const QString& section, const QString& text) {
    writeSectionValues(section, splitLines(text));
}

// Takes out every copy of the section; if one were left, the lookups would find it in place of the
// erased one.
void IniFile::eraseSection(const QString& section) {
    const QString wanted = trimBlanks(section);
    if (sections_.removeIf([&](const Section& s) { return sameName(s.name, wanted); }) > 0)
        modified_ = true;
}

// Works on the first section of that name, the one the lookups use, and removes all duplicates of
// the key there, so that none of them shows up as its value afterwards.
void IniFile::deleteKey(const QString& section, const QString& key) {
    Section* s = findSection(section);
    if (!s)
        return;
    const QString wanted = trimBlanks(key);
    if (s->lines.removeIf([&](const Line& l) { return l.isEntry() && sameName(l.key, wanted); }) > 0)
        modified_ = true;
}

// Saves whether or not modified_ is set; a caller that wants to spare a needless write asks
// isModified() first. On failure the memory copy and modified_ stay as they were, so the save can
// be tried again.
bool IniFile::updateFile() {
    if (status_ == LoadStatus::Unreadable) {
        error_ = QStringLiteral("設定ファイル「%1」は読み込めなかったため、保存しませんでした。"
                                "保存すると元の内容が失われます。")
                     .arg(fileName_);
        return false;
    }
    // A file in a held folder is replaced by way of that folder's descriptor, and refusesLink_
    // plays no part there; it chooses the link handling for a file given by path.
    std::unique_ptr<ReplacingFile> made =
        folder_ ? std::make_unique<ReplacingFile>(folder_->get(), name_, fileName_, fileMode_)
                : std::make_unique<ReplacingFile>(fileName_, fileMode_, // check-sources: outside data roots
                                                  refusesLink_ ? ReplacingFile::AtLink::Refuse : ReplacingFile::AtLink::Follow);
    ReplacingFile& file = *made;
    // Set after construction, so creating only takes the place of the link handling chosen above.
    if (createsOnly_) file.setAtLink(ReplacingFile::AtLink::NewOnly);
    errorNumber_ = 0;
    // The chain stops at the first step that fails, so commit() is not reached with incomplete
    // contents. EIO stands in where the failed step left no error number, which keeps
    // errorNumber() from reading as success.
    if (!(file.open() && file.write(codec::encode(serialize(), encoding_)) && file.commit())) {
        errorNumber_ = file.error() != 0 ? file.error() : EIO;
        if (folder_ && (file.error() == ELOOP || file.error() == EXDEV))
            error_ = linkRefusal(fileName_);
        else if (refusesLink_ && file.error() == ELOOP)
            error_ = QStringLiteral("設定ファイル「%1」がリンクのため、保存しませんでした。").arg(QFileInfo(fileName_).fileName());
        else
            error_ = QStringLiteral("設定ファイル「%1」を保存できません。%2")
                         .arg(fileName_, fileErrorCause(file.error() != 0 ? file.error() : EIO));
        return false;
    }
    error_.clear();
    // A file that was missing at load exists now, so its status changes with the first successful
    // save.
    status_ = LoadStatus::Loaded;
    modified_ = false;
    return true;
}

} // namespace platform
