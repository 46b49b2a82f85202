#pragma once
// Settings files in the Windows INI format, with the platform's semantics: section and key names
// are compared without regard to letter case, the file keeps the order and spelling of its
// sections and keys (and its comments and blank lines) when it is rewritten, values are trimmed
// and lose one pair of enclosing quotes when read, and a file that does not exist reads as empty.
//
// The whole file is held in memory: writes change the memory copy and updateFile() saves it,
// replacing the file atomically, in the encoding it was read in (CP932, UTF-8 with or without
// BOM, UTF-16LE with BOM) and with CR LF line ends.
#include "platform/codec/codec.h"
#include "platform/files/data_root.h"

#include <memory>

#include <QList>
#include <QString>
#include <QStringList>

namespace platform {

class IniFile {
public:
    enum class LoadStatus {
        Loaded,     // the file was read (an empty file included)
        Missing,    // no such file: reads as empty, updateFile() creates it
        Unreadable, // it exists but could not be read (no permission, a folder, a read error)
    };

    // Reads the file at once. `newFileEncoding` is the encoding of a file that does not exist
    // yet or is empty; an existing file keeps its own. Only a regular file is read, never through
    // a link at its name (that reads as unreadable, with the link sentence); links in the folders
    // above it are followed.
    explicit IniFile(const QString& fileName,
                     codec::TextEncoding newFileEncoding = codec::TextEncoding::Cp932);

    // The file `name` in the folder held by `folder` (a door below a data root): read and replaced
    // from the folder's descriptor, never through a link at its name (a link there reads as
    // unreadable and fails the save, with the link sentence). `shown` names it in messages.
    IniFile(const DataRoot& folder, const QString& name, const QString& shown,
            codec::TextEncoding newFileEncoding = codec::TextEncoding::Cp932);

    const QString& fileName() const { return fileName_; }
    LoadStatus loadStatus() const { return status_; }
    // The reason of the last failed load or save, a sentence naming the file; empty after success.
    const QString& errorText() const { return error_; }

    codec::TextEncoding encoding() const { return encoding_; }
    // Chooses the encoding of the next save (some files are always saved as UTF-16, whatever they were read as).
    void setEncoding(codec::TextEncoding encoding) { encoding_ = encoding; }

    // Discards unsaved changes and reads the file again; false unless it was read.
    bool reload();

    QStringList readSections() const;
    // Key names of the section's entries, in file order, as spelled in the file.
    QStringList readSection(const QString& section) const;
    // The section's entries as "name=value" lines (name and value trimmed, quotes kept).
    QStringList readSectionValues(const QString& section) const;
    // readSectionValues() as one text, every line followed by CR LF.
    QString readSectionText(const QString& section) const;
    bool sectionExists(const QString& section) const;
    bool valueExists(const QString& section, const QString& key) const;

    QString readString(const QString& section, const QString& key,
                       const QString& defaultValue = QString()) const;
    // Decimal, or hexadecimal with "$" or "0x"; anything else (also out of range) gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer value: 0 is false, any other number true; no number gives the default.
    bool readBool(const QString& section, const QString& key, bool defaultValue) const;

    // A new key goes after the section's last entry, a new section at the end of the file.
    // Line breaks inside names and values are written as blanks: raw, they would split the entry.
    // A key that would not read back as written (empty, starting with "[" or ";", holding "=") is
    // refused: false, and nothing changes.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value); // "1" or "0"

    // Replaces the section's entries by "name=value" lines, in place: for every name (once)
    // the value of its first line; lines without a name, or with a name writeString() refuses, are
    // skipped. No entries erases the section.
    void writeSectionValues(const QString& section, const QStringList& lines);
    void writeSectionText(const QString& section, const QString& text);

    void eraseSection(const QString& section);
    void deleteKey(const QString& section, const QString& key);

    bool isModified() const { return modified_; }

    // Permissions of the saved file, such as 0600 for one that holds a credential; by default an
    // existing file keeps its own and a new one gets 0666 less the umask.
    void setFileMode(int mode) { fileMode_ = mode; }
    // A link in the file's place fails the save instead of being followed (a file whose link can
    // only have been planted, such as a data folder's information file).
    void setRefusesLinkAtEnd(bool refuses) { refusesLink_ = refuses; }
    // The save makes the file only where none is yet: one (or a link) that appeared at its name
    // since it was looked at stays, and the save fails with errorNumber() EEXIST.
    void setCreatesOnly(bool createsOnly) { createsOnly_ = createsOnly; }
    // The errno of the last failed save (0 when none).
    int errorNumber() const { return errorNumber_; }

    // Writes the file through a temporary file in the same folder that then replaces it, so a
    // failure leaves the old file whole. Refuses to overwrite a file that could not be read.
    // False with errorText() on failure.
    bool updateFile();

private:
    struct Line {
        QString raw;   // the line as it stands in the file
        QString key;   // trimmed name; empty for comments, blank and other lines
        QString value; // trimmed value as written (quotes kept)
        bool isEntry() const { return !key.isEmpty(); }
    };
    struct Section {
        QString name;   // trimmed, as spelled in the file
        QString header; // the "[name]" line as it stands
        QList<Line> lines;
    };

    void parse(const QString& text);
    QString serialize() const;
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    Section& sectionForWrite(const QString& name);
    static const Line* findLine(const Section& section, const QString& key);
    static Line makeEntry(const QString& key, const QString& value);

    QString fileName_;
    std::shared_ptr<const UniqueFd> folder_; // the folder of a file reached through a door
    QString name_;                           // and its name there
    int folderError_ = 0;                    // why that folder could not be reached
    codec::TextEncoding newFileEncoding_;
    codec::TextEncoding encoding_;
    LoadStatus status_ = LoadStatus::Missing;
    QString error_;
    QList<Line> preamble_; // lines before the first section
    QList<Section> sections_;
    bool modified_ = false;
    int fileMode_ = -1;
    bool refusesLink_ = false;
    bool createsOnly_ = false;
    int errorNumber_ = 0;
};

} // namespace platform
