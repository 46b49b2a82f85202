// The FTP side of a transfer to the relay server: the guarded upload into a slot folder and the
// download from it. Each step has its own client, freed at its end.
#include <QFileInfo>

#include "comm/z5DataTusin.h"
#include "platform/net/ftp_client.h"

namespace {

void errorBox(const QString& text, TMsgDlgButtons buttons) { ShowMessageText(1, text, buttons); }

} // namespace

void TfmDataTusin::freeFtp() {
    std::unique_ptr<platform::net::FtpClient> client = std::move(IdFTP1);
    IdFTP1.reset();
    client.reset(); // closing never fails
}

bool TfmDataTusin::ftpConnect(const QString& AUser) {
    if (!IdFTP1) IdFTP1 = std::make_unique<platform::net::FtpClient>();
    IdFTP1->host = Ftp_Add;
    IdFTP1->port = FtpPort;
    IdFTP1->user = AUser;
    IdFTP1->password = Ftp_Pass;
    try {
        IdFTP1->connect();
        return true;
    } catch (const std::exception&) {
        IdFTP1->disconnect();
        hideProgress();
        errorBox(QStringLiteral("　\r\nサーバーの接続に失敗しました。\r\n "), {mbOK});
        return false;
    }
}

bool TfmDataTusin::Ftp_Upload(const QString& AFolder, const QString& AArchiveName, const QString& ALocalFile,
                              const QString& AUser) {
    const QFileInfo local(ALocalFile);
    const double localSize = local.exists() ? double(local.size()) : 0.0;
    bool result = false;
    if (ftpConnect(AUser)) {
        platform::net::FtpClient& ftp = *IdFTP1;
        const QString bak = AArchiveName + QStringLiteral("bak");
        bool folderOk = true;
        try {
            ftp.changeDir(AFolder);
        } catch (const std::exception&) {
            folderOk = false;
            ftp.disconnect();
            hideProgress();
            errorBox(QStringLiteral("　\r\n転送先のディレクトリが存在しません。\r\n "), {mbOK});
        }
        if (folderOk) {
            try {
                ftp.setBinary();
                if (ftp.size(AArchiveName) > 0) ftp.rename(AArchiveName, bak);
                ftp.put(ALocalFile, AArchiveName);
                Tusin_Pause();
                const qint64 remoteSize = ftp.size(AArchiveName);
                if (double(remoteSize) != localSize) {
                    // A short copy (a scanner on the way) must not replace the previous archive.
                    if (remoteSize > 0) ftp.remove(AArchiveName);
                    if (ftp.size(bak) > 0) ftp.rename(bak, AArchiveName);
                    ftp.disconnect();
                    hideProgress();
                    errorBox(QStringLiteral("送信処理に失敗しました。ウイルス対策ソフトを実行中の場合は、終了してから再度送信を行ってください。"),
                             {mbYes});
                } else {
                    if (ftp.size(bak) > 0) ftp.remove(bak);
                    ftp.disconnect();
                    result = true;
                }
            } catch (const std::exception&) {
                ftp.disconnect();
                hideProgress();
                errorBox(QStringLiteral("　\r\nデータの送信に失敗しました。\r\n "), {mbOK});
            }
        }
    }
    freeFtp();
    return result;
}

bool TfmDataTusin::Ftp_Download(const QString& AFolder, const QString& AArchiveName, const QString& ALocalFile,
                                const QString& AUser) {
    bool result = false;
    if (ftpConnect(AUser)) {
        platform::net::FtpClient& ftp = *IdFTP1;
        const QString remote = AFolder + QLatin1Char('/') + AArchiveName;
        try {
            ftp.setBinary();
            const qint64 size = ftp.size(remote);
            // The transfer counts its bytes in 32 bits; a larger archive is refused, not wrapped.
            if (size > qint64(INT32_MAX)) throw std::range_error("remote file too large");
            if (size < 1) {
                ftp.disconnect();
                hideProgress();
                ShowMessageText(0, QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), {mbOK});
            } else {
                ftp.get(remote, ALocalFile);
                ftp.disconnect();
                result = true;
            }
        } catch (const std::range_error&) {
            freeFtp();
            throw;
        } catch (const std::exception&) {
            ftp.disconnect();
        }
    }
    freeFtp();
    return result;
}
