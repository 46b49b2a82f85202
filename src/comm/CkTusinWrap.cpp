#include "comm/CkTusinWrap.h"

#include "core/uAccMessage.h"
#include "platform/zip/aes_zip.h"

namespace {

void errorBox(const QString& text) { ShowMessageText(1, text, {mbOK}); }

} // namespace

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

bool TusinZipExtract(const QString& AZipFile, const QString& AFolder, const QString& APassword) {
    try {
        platform::zip::AesZipReader zip;
        if (!zip.open(AZipFile)) {
            errorBox(QStringLiteral("解凍エラー(OZ)"));
            return false;
        }
        zip.setPassword(APassword);
        const int count = zip.unzip(AFolder);
        if (count > 0) return true;
        errorBox(QStringLiteral("解凍エラー(UZ:") + QString::number(count) + QLatin1Char(')'));
        return false;
    } catch (const std::exception&) {
        errorBox(QStringLiteral("解凍エラー(EX)"));
        return false;
    }
}
