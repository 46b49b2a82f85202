/*
 * Wraps the AES archive reader and writer so that callers get a plain bool. Each step that fails
 * shows its own tag in the message and ends the operation, and a std::exception is turned into the
 * EX message instead of leaving the function. TusinUnpackLimit works separately, turning the free
 * space of a folder's volume into a byte budget.
 */
#include "comm/CkTusinWrap.h"

#include <QStorageInfo>

#include <algorithm>

#include "comm/z5DataTusin_transfer.h"
#include "core/uAccMessage.h"
#include "platform/zip/aes_zip.h"

using tusin_transfer::errorBox;

bool TusinZipCreate(const QString& AFiles, const QString& AZipFile, const QString& APassword) {
    try {
        platform::zip::AesZipWriter zip;
        if (!zip.create(AZipFile)) {
            errorBox(QStringLiteral("圧縮エラー(NZ)"));
            return false;
        }
        zip.setEncryption(platform::zip::AesKeyLength::Aes128, APassword);
        if (!zip.appendFiles(AFiles, true)) {
            errorBox(QStringLiteral("圧縮エラー(AF)"));
            return false;
        }
        if (!zip.writeAndClose()) {
            errorBox(QStringLiteral("圧縮エラー(WZAC)"));
            return false;
        }
        return true;
    } catch (const std::exception&) {
        errorBox(QStringLiteral("圧縮エラー(EX)"));
        return false;
    }
}

qint64 TusinUnpackLimit(const QString& AFolder) {
    constexpr qint64 Reserve = qint64(64) << 20;
    constexpr qint64 CompanyBackupCeiling = qint64(32) << 30;
    const QStorageInfo volume(AFolder); // check-sources: outside data roots (the receive folder in the temporary folder)
    // An invalid volume counts as no space. With under 64 MiB free the difference is negative and
    // the clamp lifts it to 0; 10 GiB free gives 10176 MiB, and 100 GiB free is cut to 32 GiB.
    const qint64 free = volume.isValid() ? volume.bytesAvailable() - Reserve : 0;
    return std::clamp<qint64>(free, 0, CompanyBackupCeiling);
}

bool TusinZipExtract(const QString& AZipFile, const QString& AFolder, const QString& APassword,
                     const QStringList& ANames, qint64 AMaxBytes) {
    try {
        platform::zip::AesZipReader zip;
        if (!zip.open(AZipFile)) {
            errorBox(QStringLiteral("解凍エラー(OZ)"));
            return false;
        }
        zip.setPassword(APassword);
        // A count of zero is a failure too, and the message carries the number.
        const int count = zip.unzip(AFolder, {ANames, AMaxBytes});
        if (count > 0) return true;
        errorBox(QStringLiteral("解凍エラー(UZ:") + QString::number(count) + QLatin1Char(')'));
        return false;
    } catch (const std::exception&) {
        errorBox(QStringLiteral("解凍エラー(EX)"));
        return false;
    }
}
