// The settings-file reader on arbitrary bytes: it must never crash, and what it holds must survive
// a save and a reload unchanged, also after names and values taken from the input are written.
#include "platform/ini/IniFile.h"

#include "FuzzSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace {

// Every section (first spelling) with its entries as read.
QStringList snapshot(const platform::IniFile& ini) {
    QStringList out;
    for (const QString& section : ini.readSections()) {
        out << QStringLiteral("[%1]").arg(section);
        out += ini.readSectionValues(section);
        for (const QString& key : ini.readSection(section))
            out << key + QStringLiteral(" -> ") + ini.readString(section, key);
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The input is the file; after a 0xFF 0x00 0xFF marker come "section\tkey\tvalue" lines to write.
    const qsizetype marker = bytes.indexOf(QByteArray("\xFF\x00\xFF", 3));
    const QByteArray file = marker < 0 ? bytes : bytes.left(marker);
    const QByteArray writes = marker < 0 ? QByteArray() : bytes.mid(marker + 3);

    static const QString path = fuzzsupport::scratchFile("fuzz.ini");
    {
        QFile f(path);
        fuzzsupport::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(file) == file.size(),
                           "scratch file");
    }
    platform::IniFile ini(path);
    fuzzsupport::check(ini.loadStatus() == platform::IniFile::LoadStatus::Loaded, "loaded");
    for (const QByteArray& line : writes.split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3)
            ini.writeString(QString::fromUtf8(parts[0]), QString::fromUtf8(parts[1]), QString::fromUtf8(parts[2]));
    }
    const QStringList held = snapshot(ini);

    // UTF-16 carries every text exactly: what is saved reads back the same.
    ini.setEncoding(platform::codec::TextEncoding::Utf16LeBom);
    fuzzsupport::check(ini.updateFile(), "save");
    platform::IniFile again(path);
    fuzzsupport::check(snapshot(again) == held, "save and reload give the same values");
    return 0;
}
