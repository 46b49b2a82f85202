// The FTP side of a transfer to the relay server: the guarded upload into a slot folder and the
// download from it. Each step has its own client, freed at its end.
#include <QFileInfo>

#include "comm/z5DataTusin.h"
#include "comm/z5DataTusin_transfer.h"
#include "platform/net/ftp_client.h"

using tusin_transfer::errorBox;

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
    const QFileInfo local(ALocalFile); // check-sources: outside data roots
    const qint64 localSize = local.exists() ? local.size() : 0;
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
            bool setAside = false;
            try {
                ftp.setBinary();
                if (ftp.size(AArchiveName) > 0) {
                    ftp.rename(AArchiveName, bak);
                    setAside = true;
                }
                ftp.put(ALocalFile, AArchiveName);
                Tusin_Pause();
                const qint64 remoteSize = ftp.size(AArchiveName);
                if (remoteSize != localSize) {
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
                // The slot must never be left with the set-aside copy only: put it back, on a new
                // connection since the failure may have ended the old one.
                if (setAside) Ftp_PutBack(AFolder, AArchiveName, bak);
                hideProgress();
                errorBox(QStringLiteral("　\r\nデータの送信に失敗しました。\r\n "), {mbOK});
            }
        }
    }
    freeFtp();
    return result;
}

void TfmDataTusin::Ftp_PutBack(const QString& AFolder, const QString& AArchiveName, const QString& ABak) {
    platform::net::FtpClient& ftp = *IdFTP1;
    try {
        ftp.connect();
        ftp.changeDir(AFolder);
        if (ftp.size(ABak) > 0) {
            if (ftp.size(AArchiveName) >= 0) ftp.remove(AArchiveName);
            ftp.rename(ABak, AArchiveName);
        }
    } catch (const std::exception&) {
        // Nothing more can be done from here; the failure of the send has been shown.
    }
    ftp.disconnect();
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
            if (size < 1) {
                ftp.disconnect();
                hideProgress();
                ShowMessageText(0, QStringLiteral("　\r\nダウンロードファイルが見つかりません。\r\n "), {mbOK});
            } else {
                ftp.get(remote, ALocalFile);
                ftp.disconnect();
                result = true;
            }
        } catch (const std::exception&) {
            ftp.disconnect();
        }
    }
    freeFtp();
    return result;
}
