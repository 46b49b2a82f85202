/*
 * Turns libcurl result codes into Japanese sentences for the operator. curlCauseText picks the
 * sentence with a plain switch, in which codes that call for the same answer share one text, and
 * falls back to a sentence that carries the number. netFailure puts the name of the step in front
 * and returns UTF-8, ready to be the message of a NetError.
 */
#include "platform/net/curl_cause.h"

#include <curl/curl.h>

namespace platform::net {

QString curlCauseText(int code) {
    switch (CURLcode(code)) {
    case CURLE_OK:
        return QStringLiteral("正常に終了しました。");
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("サーバーに接続できません（接続が拒否されたか、相手に届きません）。");
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("サーバー名が見つかりません。");
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("プロキシサーバー名が見つかりません。");
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("時間内にサーバーから応答がありません。");
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("暗号化通信（TLS）を確立できません。");
    // libcurl's headers define CURLE_SSL_CACERT as another name for this value, so a case of its
    // own for that name would be a duplicate label and would not compile.
    case CURLE_PEER_FAILED_VERIFICATION:
        return QStringLiteral("サーバーの証明書を確認できません。");
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("信頼する認証局のファイルを読み込めません。");
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("暗号化通信（TLS）の設定に誤りがあります。");
    case CURLE_SEND_ERROR:
        return QStringLiteral("データを送信できません（接続が切れました）。");
    case CURLE_RECV_ERROR:
        return QStringLiteral("データを受信できません（接続が切れました）。");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("サーバーから何も返りませんでした。");
    case CURLE_LOGIN_DENIED:
        return QStringLiteral("サーバーへのログインが拒否されました。");
    case CURLE_REMOTE_ACCESS_DENIED:
        return QStringLiteral("サーバーがアクセスを拒否しました。");
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("サーバーにファイルが見つかりません。");
    case CURLE_REMOTE_DISK_FULL:
        return QStringLiteral("サーバーのディスクの空き容量が足りません。");
    case CURLE_UPLOAD_FAILED:
        return QStringLiteral("サーバーがファイルの保存を拒否しました。");
    case CURLE_WRITE_ERROR:
        return QStringLiteral("受信したデータを書き込めません。");
    case CURLE_READ_ERROR:
        return QStringLiteral("送信するデータを読み込めません。");
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("ファイルが途中までしか届きませんでした。");
    // A command that FtpClient::command sends with failOnError ends here when the server refuses
    // it: libcurl reports CURLE_QUOTE_ERROR, whatever the reply code of the refusal was.
    case CURLE_QUOTE_ERROR:
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_WEIRD_227_FORMAT:
    case CURLE_FTP_CANT_GET_HOST:
    case CURLE_FTP_COULDNT_SET_TYPE:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_FTP_PORT_FAILED:
    case CURLE_FTP_COULDNT_USE_REST:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("サーバーが要求を受け付けませんでした。");
    case CURLE_URL_MALFORMAT:
        return QStringLiteral("接続先の指定に誤りがあります。");
    case CURLE_OUT_OF_MEMORY:
        return QStringLiteral("メモリが足りません。");
    case CURLE_ABORTED_BY_CALLBACK:
        return QStringLiteral("通信を中断しました。");
    case CURLE_AGAIN:
        return QStringLiteral("接続が切れました。");
    default:
        // CURLE_FAILED_INIT, which LiveMulti::perform returns when the multi interface fails, has
        // no case above: its value 2 gives "（コード 2）".
        return QStringLiteral("通信エラーが発生しました（コード %1）。").arg(code);
    }
}

std::string netFailure(const char* step, int code) {
    // The steps are UTF-8 literals: "FTP受信" with CURLE_PARTIAL_FILE gives "FTP受信:
    // ファイルが途中までしか届きませんでした。"
    return (QString::fromUtf8(step) + QStringLiteral(": ") + curlCauseText(code)).toStdString();
}

} // namespace platform::net
