// The summary block behind a backup file: UTF-16LE lines appended to the file, found again in
// its last 2048 bytes, and cut off before the backup tool sees the file.
#include "core/uAccFunction2.h"

#include "platform/files/replacing_file.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>

#include <vector>

namespace {

constexpr int kTailBytes = 2048;
constexpr qint64 kCopyBuffer = 1048576;

// Replaces `file` by its own first `count` bytes: they are copied into a new file beside it that
// takes its name only when complete, so the whole backup stays under its name until then.
void cutToHead(const QString& file, qint64 count) {
    QFile in(file); // check-sources: outside data roots
    if (!in.open(QIODevice::ReadOnly))
        throw EFileError(QStringLiteral("ファイル %1 を開けません。%2")
                             .arg(QDir::toNativeSeparators(file), platform::fileDeviceErrorCause(in)));
    platform::ReplacingFile out(file); // check-sources: outside data roots
    if (!out.open())
        throw EFileError(QStringLiteral("ファイル %1 を作成できません。%2")
                             .arg(QDir::toNativeSeparators(file), platform::fileErrorCause(out.error())));
    std::vector<char> buffer(std::size_t(std::min(kCopyBuffer, std::max<qint64>(count, 1))));
    qint64 left = count;
    while (left > 0) {
        const qint64 want = std::min<qint64>(left, qint64(buffer.size()));
        const qint64 got = in.read(buffer.data(), want);
        if (got <= 0)
            throw EFileError(QStringLiteral("ファイル %1 を読み込めません。%2")
                                 .arg(QDir::toNativeSeparators(file), platform::fileDeviceErrorCause(in)));
        if (!out.write(buffer.data(), got))
            throw EFileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                                 .arg(QDir::toNativeSeparators(file), platform::fileErrorCause(out.error())));
        left -= got;
    }
    if (!out.commit())
        throw EFileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                             .arg(QDir::toNativeSeparators(file), platform::fileErrorCause(out.error())));
}

} // namespace

void pcAppendTextToFile(const QString& FileName, const QString& Text) {
    QFile file(FileName); // check-sources: outside data roots
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        throw EFileError(QStringLiteral("ファイル %1 を開けません。%2")
                             .arg(QDir::toNativeSeparators(FileName), platform::fileDeviceErrorCause(file)));
    QByteArray bytes(Text.size() * 2, Qt::Uninitialized);
    for (int i = 0; i < Text.size(); ++i)
        qToLittleEndian<quint16>(Text.at(i).unicode(), bytes.data() + 2 * i);
    if (!file.seek(file.size()) || file.write(bytes) != bytes.size() || !file.flush())
        throw EFileError(QStringLiteral("ファイル %1 に書き込めません。%2")
                             .arg(QDir::toNativeSeparators(FileName), platform::fileDeviceErrorCause(file)));
}

Integer fnSameWideChars(const char16_t* A, const char16_t* B, Integer Count) {
    for (Integer i = 0; i < Count; ++i) {
        if (A[i] != B[i]) return 0;
    }
    return 1;
}

std::int64_t fnFindTagInTail(const QString& FileName, const QString& Tag, QString& Text) {
    Text.clear();
    std::int64_t result = -1;
    TBufFileStream stream(FileName, fmOpenRead | fmShareDenyNone, 16);
    const std::int64_t size = stream.Size();
    const std::int64_t window = size > kTailBytes ? size - kTailBytes : 0;
    stream.Seek(window, soFromBeginning);

    char bytes[kTailBytes] = {};
    const Integer got = stream.Read(bytes, kTailBytes);
    // The window as characters; a zeroed tail stands for the bytes the file did not have.
    char16_t chars[kTailBytes / 2 + 1] = {};
    for (int i = 0; i < kTailBytes / 2; ++i) chars[i] = qFromLittleEndian<quint16>(bytes + 2 * i);

    const Integer tagLength = Integer(Tag.size());
    if (tagLength == 0) return result;
    const char16_t* tag = reinterpret_cast<const char16_t*>(Tag.utf16());
    for (Integer i = 0; (i + tagLength) * 2 <= got; ++i) {
        if (fnSameWideChars(chars + i, tag, tagLength) == 1) {
            result = window + 2 * std::int64_t(i);
            if (result > 0) {
                int end = i;
                while (end < kTailBytes / 2 && chars[end] != 0) ++end;
                Text = QString::fromUtf16(chars + i, end - i);
            }
            break;
        }
    }
    return result;
}

QString fnReadTextAfterMarker(const QString& FileName, const QString& Tag, QString& Text, Byte Cut) {
    Text.clear();
    QString found;
    const std::int64_t at = fnFindTagInTail(FileName, Tag, found);
    if (at <= 0) return Text;
    Text = found;
    if (Cut != 1) return Text;

    // Everything from the marker on goes, also what may follow the text.
    cutToHead(FileName, at);
    return Text;
}
