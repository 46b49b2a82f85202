// Page2's button: the data-selection dialog by its process name, then the chosen company data
// opened for the wizard (shared and cloud data received, the database connected and its
// version, data password and the operator's rights checked), the data chosen before released.
#include "app/main.h"


#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <functional>

#include "app/main_p.h"
#include "app/main_progress.h"
#include "app/main_rules.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccInterface.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "export/ComRendo.h"
#include "export/hj21.h"
#include "platform/signals/ending_signals.h"

namespace {

// The question of a failed step; OK: choose other data.
bool askOtherData(const QStringList& ALines) {
    return ShowMessageLines(3, ALines + QStringList{QStringLiteral("データ選択画面を開き、別のデータを選択しますか？")}) == mrOk;
}

void information(const QStringList& ALines) { ShowMessageLines(2, ALines); }

const QString MsgConnectFailed = QStringLiteral("データの接続に失敗しました。");

} // namespace

QString TForm1::fnDataSentakuOptions(Integer ASyoriType) const {
    return QStringList{QStringLiteral("SyoriType=%1").arg(ASyoriType), QStringLiteral("JyokenSet=1"),
                       QStringLiteral("DataType=%1").arg(-13), QStringLiteral("CodeType=%1").arg(0),
                       QStringLiteral("DataVerMajor=%1").arg(DataExpInfo->KENSAKU_VERSION_MAJOR)}
        .join(QLatin1Char('\r'));
}

void TForm1::disconnectCompany(bool AWriteStatus) {
    if (DM && DM->IBDatabaseDAT.Connected()) DM->fnAccDatDisConnected(SysDef.IBPATHDAT, AWriteStatus, false, false);
    FDatConnected = false;
}

void TForm1::pcShowDataInfo() {
    const QStringList lines = {
        AccInf.CODETYPENAME.isEmpty() ? QStringLiteral("データ区分=%1").arg(AccInf.DATATYPENAME)
                                      : QStringLiteral("データ区分=%1／%2").arg(AccInf.DATATYPENAME, AccInf.CODETYPENAME),
        AccInf.DATATYPE == 1 || AccInf.DATATYPE == 3 ? QStringLiteral("会社名=%1").arg(AccInf.SHOUGOU)
                                                     : QStringLiteral("データ名=%1").arg(AccInf.SHOUGOU),
        QStringLiteral("会計年度=%1期").arg(AccInf.NENDO),
        QStringLiteral("会計期間=%1").arg(fnKikanText(AccInf.KISHU, AccInf.KIMATU))};
    listDataInfo->setRowCount(0);
    for (const QString& line : lines) {
        const int row = listDataInfo->rowCount();
        listDataInfo->insertRow(row);
        listDataInfo->setItem(row, 0, new QTableWidgetItem(line.section(QLatin1Char('='), 0, 0)));
        listDataInfo->setItem(row, 1, new QTableWidgetItem(line.section(QLatin1Char('='), 1)));
    }
}

void TForm1::btnDataSentakuClick() {
    {
        // The choice lets events through (the pause after the receive, the progress window), so
        // neither a cancel nor a page change nor a close runs in the middle of opening the data
        // set: the data set is opened and held, or left free.
        const CommandRuns command(*this);
        openChosenData();
    }
    closeIfPutOff();
}

void TForm1::openChosenData() {
    bool ok = false;
    try {
        ok = fnDataSentaku(3, true);
        if (ok && FDatConnected) {
            pcShowDataInfo();
            pcWriteRendoIni();
        }
    } catch (const std::exception& e) {
        ok = false;
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
    }
    if (!ok || !FDatConnected || SysDef.IBPATHDAT.isEmpty()) {
        listDataInfo->setRowCount(0);
        disconnectCompany(true);
        return;
    }
    // Chosen: Enter moves on rather than opening the dialog again.
    Button2->setFocus(Qt::OtherFocusReason);
}

bool TForm1::fnDataSentaku(Integer ASyoriType, bool) {
    SysDef.DataVersion.clear();
    SysDef.DataUpFlg = false;
    bool ok = false;
    bool result = false;
    bool release = true; // [A]: release what was chosen before, then open the dialog
    for (;;) {
        if (release && FDataSentakuFlg && !ok) {
            disconnectCompany(true);
            fnDataKaihou();
        }
        release = false;
        // [B]
        const Integer rc = pub_fnSyoriKidou
                               ? pub_fnSyoriKidou(QStringLiteral("MqDataSenkaku"), 1, fnDataSentakuOptions(ASyoriType))
                               : -1;
        // The program ends: nothing more is connected.
        if (platform::programEnding()) {
            result = false;
            break;
        }
        if (rc == 1) {
            result = true;
        } else if (FDataSentakuFlg) {
            // The data chosen before is taken up again.
            result = true;
            SysDef.IBPATHDAT = FZenkaiDataPath;
        } else {
            result = false;
            FZenkaiDataPath.clear();
            SysDef.IBPATHDAT.clear();
        }
        if (SysDef.IBPATHDAT.isEmpty()) break;

        FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, true);
        if (FDatConnected) ok = DM->fnGetAccInfo();
        if (!ok) {
            disconnectCompany(true);
            if (askOtherData({MsgConnectFailed})) continue;
            result = false;
            break;
        }

        ok = false;
        if (fnDataJyusin() < 1) {
            result = false;
            SysDef.IBPATHDAT = FZenkaiDataPath;
            continue;
        }
        // The receive and the progress window let events through: once the program ends (a
        // signal, the host's request) nothing more is connected, since the end lets go only of
        // what is connected when it comes.
        if (platform::programEnding()) {
            result = false;
            break;
        }
        FDataSentakuFlg = true;
        bool toE = false;
        {
            TProgressScope progress(this, xAnimeProgressDialog1, QStringLiteral("接続中"),
                                    QStringLiteral("会計データに接続中です…"));
            const bool ending = platform::programEnding();
            FDatConnected = !ending && DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, true);
            if (!FDatConnected) {
                progress.hide();
                if (!ending && askOtherData({MsgConnectFailed})) {
                    release = true;
                    continue;
                }
                result = false;
                break;
            }
            // Each failed check disconnects the data before it asks.
            const auto refuse = [&](const QStringList& lines) {
                disconnectCompany(true);
                ok = false;
                progress.hide();
                if (!askOtherData(lines)) {
                    result = false;
                    toE = true;
                }
            };
            ok = DM->fnGetAccInfo();
            if (!ok) refuse({MsgConnectFailed});
            if (ok && !toE)
                if (const QStringList refusal = fnCheckOpenedData(*DM, DataExpInfo->VMZPERMITVER, true);
                    !refusal.isEmpty())
                    refuse(refusal);
        }
        if (toE) break;
        FZenkaiDataPath = SysDef.IBPATHDAT;
        if (!ok) {
            release = true;
            continue;
        }
        break;
    }
    // [E]
    if (!result && FDataSentakuFlg) fnDataKaihou();
    return result;
}

namespace {

// The frame of receiving and releasing: the company database closed before and after the step,
// a short pause and the pending messages.
Integer receiveOrRelease(TForm1& AForm, const std::function<Integer()>& AFirst,
                         const std::function<Integer()>& ASecond) {
    // The folder's status is written back as closed, so that the dialog does not find the data
    // set in use by this operator when the step fails.
    if (AForm.FDatConnected && DM && DM->IBDatabaseDAT.Connected())
        DM->fnAccDatDisConnected(QString(), true, false, false);
    AForm.FDatConnected = false;
    Integer result = -1;
    try {
        if (AFirst() >= 1 && ASecond() >= 1) result = 1;
    } catch (const std::exception& e) {
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
        result = -1;
    }
    if (DM && DM->IBDatabaseDAT.Connected()) DM->fnAccDatDisConnected(QString(), false, false, false);
    AForm.FDatConnected = false;
    fnWaitMilliSec(100);
    QApplication::processEvents();
    return result;
}

} // namespace

Integer TForm1::fnDataJyusin() {
    return receiveOrRelease(*this, [this] { return KyoyuDataJyusin(SysDef.KyoyuDataAutoCopy); },
                            [this] { return fnCloudShare(0); });
}

Integer TForm1::fnDataKaihou() {
    return receiveOrRelease(*this, [this] { return fnCloudShare(1); },
                            [this] { return KyoyuDataSousin(SysDef.KyoyuDataAutoCopy); });
}

Integer TForm1::KyoyuDataJyusin(Integer AKyoyuAuto) {
    if (ProductKind != 0 || AppType != mqatSA || SysDef.IBPATHDAT.isEmpty()) return 1;
    QString sharePath;
    Integer netDrive = 0, lock = 0;
    if (!fnShareState(sharePath, netDrive, lock)) {
        information({QStringLiteral("共有データパスの変換に失敗しました。データ選択画面を開きます。")});
        return 0;
    }
    if (netDrive != 1 || lock != 0) return 1;
    if (AKyoyuAuto == 0) {
        information({QStringLiteral("このデータは共有取得が行われていません。データ選択画面を開きます。")});
        return 0;
    }
    if (!FDataInfomation) FDataInfomation = std::make_unique<TDataInfomation>();
    FDataInfomation->SetAppType(AppType);
    Integer result = 0;
    {
        TProgressScope progress(this, xAnimeProgressDialog1, QStringLiteral("共有データ受信中"),
                                QStringLiteral("共有データから受信中…"));
        try {
            TDataSentakuRec data;
            FDataSentakuList->GetLocalPathToDataListRec(SysDef.IBPATHDAT, data);
            result = FDataSentakuList->DataDownLoad(data, 1);
        } catch (const std::exception& e) {
            progress.stopAnimation();
            ShowMessageText(0, fnErrorText(e), {mbOK});
            return 0;
        }
    }
    const QString dataFile = QDir(SysDef.IBPATHDAT).filePath(DataFile);
    if (result == 0 || (result == 1 && !DM->AccFileExists(dataFile, mqatSA))) {
        information({QStringLiteral("共有サーバーが起動していない、接続が切断されている または "
                                    "共有サーバー上のデータ領域が削除された可能性があります。"),
                     QStringLiteral("共有データパス: ") + sharePath});
        return 0;
    }
    if (result == 1) {
        const bool connected = DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
        if (!connected) {
            information({QStringLiteral("このデータは破損している可能性があり、基本情報が取得できませんでした。")});
            return 0;
        }
        try {
            DM->fnGetAccInfo();
        } catch (...) {
            DM->fnAccDatDisConnected(QString(), false, false, false);
            throw;
        }
        DM->fnAccDatDisConnected(QString(), false, false, false);
    }
    return result;
}

Integer TForm1::fnCloudShare(Integer AMode) {
    if (OemEdition != 0 || AppType == mqatSBC) return 1;
    // Nothing is received from or sent to the cloud once the program ends.
    if (platform::programEnding()) return -1;
    if (!FCloudShareTsuusin) FCloudShareTsuusin = CreateCloudShareService(this);
    if (ProductKind != 0 || AccInf.CLOUD_LINE <= 0) return 1;
    if (!IsCloudShareServiceInstalled()) {
        // Nothing can have been received from the cloud slot, so nothing is sent either.
        if (AMode == 0)
            information({QStringLiteral("このデータはクラウド共有が設定されていますが、クラウド共有は利用できません。"),
                         QStringLiteral("データ選択画面を開きます。")});
        return -1;
    }
    const Integer rc = AMode == 0 ? FCloudShareTsuusin->Cloud_Jyusin(SysDef.IBPATHDAT, 1, 0)
                                  : FCloudShareTsuusin->Cloud_Sousin(SysDef.IBPATHDAT, QString(), 1);
    return rc >= 1 && rc <= 9 ? -1 : 1;
}

bool TForm1::fnShareState(QString& ASharePath, Integer& ANetDrive, Integer& ALock) {
    if (!FDataSentakuList) FDataSentakuList = std::make_unique<TDataSentakuListCtl>();
    FDataSentakuList->SetAppType(AppType);
    return FDataSentakuList->ConvLocalPathToSharePath(SysDef.IBPATHDAT, ASharePath, ANetDrive, ALock);
}
