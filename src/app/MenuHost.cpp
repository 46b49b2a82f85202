#include "app/MenuHost.h"

#include <QApplication>

#include <utility>

#include "app/AppStartup.h"
#include "app/Logon.h"
#include "app/main.h"
#include "core/DataModule.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "platform/signals/ending_signals.h"

TMenuHostAnswer RunMenuHost() {
    TMenuHostAnswer answer;
    try {
        const QString programFile = ProgramFileInSettingsRoot(RendoProgramName);
        SetAppInfoDefaults(AppInfo);
        if (const Integer read = ReadAppInfo(programFile, AppInfo); read != 1) {
            answer.Error = AppInfoFailureLine(read, programFile);
            return answer;
        }
        pcCopyAppInfo();
        pcInitFolders(programFile);
        // The menu program starts on settings made by the product's set-up: nothing is asked.
        pcReadLocalSettings([] { return MakeLocalIniFile(1); }, [] { return false; });
        delete DM;
        DM = new TDM(qApp);
    } catch (const EStartupError& e) {
        answer.Error = e.Message;
        return answer;
    } catch (const std::exception& e) {
        answer.Error = QString::fromUtf8(e.what());
        return answer;
    }
    pub_fnSyoriKidou = fnMainSyoriKidou;
    pub_fnDataKensyou = fnMainDataKensyou;
    SysDef.AppName = QStringLiteral("メニュー");
    // The menu's end, once its dialog has returned, or where it stands when the display goes away:
    // then the attachments, which the frames below may still use, are left to the end of the process.
    bool ended = false;
    const auto endMenu = [&answer, &ended] {
        if (std::exchange(ended, true)) return;
        if (answer.LoggedOn) DeleteOwnLogonRow(*DM);
        if (platform::displayLost()) return;
        if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.Close();
        if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
    };
    const platform::LostDisplayStep lostDisplay(endMenu);
    {
        TLogonBox box(nullptr);
        answer.LoggedOn = box.InitFlg() && box.exec() == QDialog::Accepted;
    }
    if (answer.LoggedOn && DM->fnGetSYSDEF()) {
        DM->SetGengoRecord();
        answer.Result = pub_fnSyoriKidou(QStringLiteral("MqDataSenkaku"), 1, QStringLiteral("SyoriType=1"));
        answer.DataPath = SysDef.IBPATHDAT;
        answer.KyoyuDataPath = SysDef.IBPATHDAT_Kyoyu;
    } else if (answer.LoggedOn) {
        answer.Error = QStringLiteral("オペレータの設定を読み込めませんでした");
    }
    // On an end, what the dismissed dialog still holds (a copy waiting for its paste) goes first.
    platform::runEndSteps();
    endMenu();
    delete DM;
    DM = nullptr;
    pub_fnSyoriKidou = nullptr;
    pub_fnDataKensyou = nullptr;
    return answer;
}

QString DescribeMenuHostAnswer(const TMenuHostAnswer& AAnswer) {
    if (!AAnswer.Error.isEmpty()) return QStringLiteral("メニュー: 中止しました: %1\n").arg(AAnswer.Error);
    if (!AAnswer.LoggedOn) return QStringLiteral("メニュー: ログオンしませんでした\n");
    QString kind;
    switch (AAnswer.Result) {
    case mrOk: kind = QStringLiteral("データを選択しました"); break;
    // Esc takes back the data chosen before when it is still there, and else leaves none chosen.
    case mrCancel:
        kind = AAnswer.DataPath.isEmpty()
                   ? QStringLiteral("キャンセル、前に選択したデータがない（または削除された）ため、データは選択されていません")
                   : QStringLiteral("キャンセル、前に選択したデータに戻しました");
        break;
    case mrAbort: kind = QStringLiteral("メニュープログラムを終了します"); break;
    default: kind = QStringLiteral("表示されませんでした"); break;
    }
    return QStringLiteral("MqDataSenkaku の答え: %1（%2）\nIBPATHDAT=%3\nIBPATHDAT_Kyoyu=%4\n")
        .arg(AAnswer.Result)
        .arg(kind, AAnswer.DataPath, AAnswer.KyoyuDataPath);
}
