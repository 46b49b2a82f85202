// The summary block behind a backup file on arbitrary backups and blocks: finding and cutting it
// must never crash, the cut must leave exactly the bytes before the tag, and a block appended to
// a backup that holds no tag of its own is found again as written.
#include "core/uAccFunction2.h"

#include "FuzzSupport.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace {

const QString kTag = QStringLiteral("#SUMMARY#");

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    // First two bytes: how much of the rest is the backup; the remainder is the block's text.
    const size_t split = std::min<size_t>((size_t(data[0]) << 8 | data[1]) * 4, size - 2);
    const QByteArray backup(reinterpret_cast<const char*>(data + 2), qsizetype(split));
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 2 + split), qsizetype(size - 2 - split));

    static const QString path = fuzzsupport::scratchFile("backup.fbk");
    {
        QFile f(path);
        fuzzsupport::check(f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(backup) == backup.size(),
                           "scratch file");
    }
    const QString block = kTag + text;
    pcAppendTextToFile(path, block);
    const QByteArray whole = readAll(path);
    fuzzsupport::check(whole.size() == backup.size() + 2 * block.size(), "appended in UTF-16");

    QString found;
    const std::int64_t at = fnFindTagInTail(path, kTag, found);
    QString cutText;
    const QString cut = fnReadTextAfterMarker(path, kTag, cutText, 1);
    const QByteArray after = readAll(path);
    if (at <= 0) {
        fuzzsupport::check(cut.isEmpty() && after == whole, "no block, nothing cut");
        return 0;
    }
    fuzzsupport::check(cut == found, "the cut answers the block it found");
    // Everything from the tag on goes, also what follows a NUL in the block.
    fuzzsupport::check(after == whole.left(qsizetype(at)), "the cut leaves the bytes before the tag");

    // A backup without a tag of its own in the window, and a block without a NUL that fits the
    // window: the block comes back as written and the backup exactly as it was.
    const bool fits = 2 * block.size() <= 2048 && !text.contains(QChar(0));
    const QByteArray tagBytes(reinterpret_cast<const char*>(kTag.utf16()), 2 * kTag.size());
    const qsizetype windowStart = std::max<qsizetype>(0, whole.size() - 2048);
    bool tagInBackup = false;
    for (qsizetype i = whole.indexOf(tagBytes, windowStart); i >= 0 && i < backup.size();
         i = whole.indexOf(tagBytes, i + 1))
        tagInBackup = tagInBackup || (i - windowStart) % 2 == 0;
    if (fits && !tagInBackup) {
        fuzzsupport::check(found == block, "the block found as written");
        fuzzsupport::check(after == backup, "the backup as it was");
    }
    return 0;
}
