// The service hooks through which lower layers reach the main program: the menu query, the start
// of dialogs by their process name and the validation of a company database after use.
#include "app/main.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QRegularExpression>

#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccInterface.h"
#include "platform/ibx/ibx.h"
#include "platform/signals/ending_signals.h"

namespace {

// The hourglass while a start is under way; restored on every path.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

bool startUnderWay() {
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor && cursor->shape() == Qt::WaitCursor;
}

} // namespace

Integer fnMainMenuQuery(Integer, const QString&) { return 0; }

QObject* fnGetSyoriObject(const QString& AProcName) {
    if (ProcNameIndex(AProcName) < 0) return nullptr;
    return CreateProcObject(AProcName, qApp);
}

Integer fnMainSyoriKidou(const QString& AProcName, Integer AMode, const QString& AOptions) {
    Integer result = -1;
    // Once the program ends no dialog starts: it would list, open and write while the end closes.
    if (AProcName.isEmpty() || platform::programEnding()) return result;
    const bool modal = AMode == 1;
    // Another start is under way (a timer or a nested message loop asked again).
    if (startUnderWay()) return result;
    WaitCursor wait;
    QObject* object = fnGetSyoriObject(AProcName);
    if (auto* proc = dynamic_cast<IProcShow*>(object)) {
        QStringList options = AOptions.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")), Qt::SkipEmptyParts);
        options.append(QStringLiteral("FormStyle=%1").arg(modal ? 2 : 0));
        proc->SetOptions(options);
        result = proc->ShowDisplay(modal ? istShowModal : istShow);
    } else {
        ShowMessageText(1,
                        QStringLiteral("処理を起動するためのインターフェースが実装されていません。\r"
                                       "ライブラリのロードに失敗した可能性があります。"),
                        {mbOK});
        delete object;
    }
    return result;
}

QVariant fnMainDataKensyou(const QString& AHostName, const QString& ADataPath, Integer ASilent) {
    SysDef.DataHasonFlg = 0;
    if (!DM) return Integer(1);
    const QString file = QDir(ADataPath).filePath(DataFile);
    const bool local = AHostName.isEmpty() || AHostName == QLatin1String("127.0.0.1");
    const Integer result = local ? DM->ValidateFDB(3, QString(), file) : DM->ValidateFDB(0, AHostName, file);
    if (result != 0) return result;

    SysDef.DataHasonFlg = 1;
    if (ASilent == 0)
        ShowMessageText(1,
                        QStringLiteral("データ検証の結果、このデータは破損している恐れがあります。\r"
                                       "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。\r"
                                       "ご不明な点がございましたら、お問い合わせ先をご確認の上ご連絡下さい。"),
                        {mbOK});
    auto& tr = DM->IBTransactionDEF;
    try {
        platform::ibx::TransactionScope scope(tr);
        Integer rec = 0, child = 0;
        DM->LocalPathToDataListRecNo(ADataPath, rec, child);
        if (rec > 0) {
            platform::ibx::TIBSQL q(&DM->IBDatabaseDEF, &tr);
            if (child == 0) {
                q.SetSQL(QStringLiteral("UPDATE DATALIST SET DATA_STATUS=1\nWHERE REC=:REC"));
            } else {
                q.SetSQL(QStringLiteral("UPDATE CHILD_DATALIST SET DATA_STATUS=1\nWHERE REC=:REC AND ROWNO=:ROWNO"));
                q.ParamByName(QStringLiteral("ROWNO")).setInteger(child);
            }
            q.ParamByName(QStringLiteral("REC")).setInteger(rec);
            q.ExecQuery();
        }
        scope.Commit();
        TDataInfomation info;
        info.SetAppType(AppType);
        info.WriteIniFileDataStatus(ADataPath, mqdsHason);
    } catch (const platform::ibx::EIBError& e) {
        // Marking is best effort: the validation's answer stands; what was started is undone.
        pcWriteFbErrorLog(e, QStringLiteral("fnMainDataKensyou"));
    } catch (const std::exception& e) {
        qWarning("fnMainDataKensyou: %s", e.what());
    }
    return result;
}
