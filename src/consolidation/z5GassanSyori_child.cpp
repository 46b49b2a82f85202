// Turning a byte copy of the parent's company database into an empty child for distributed
// input: audit lock off, every balance, budget and tax sum zero, no journals, numbering restarted,
// the child's own settings, and for medical-corporation data only the child's own branch.
#include "consolidation/z5GassanSyori.h"

#include <QCoreApplication>

#include <stdexcept>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "platform/files/data_root.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using platform::ibx::TransactionScope;

namespace {

const QString kSyokikaError = QStringLiteral("分散入力用データの初期化に失敗しました。");

// Each statement is run and closed before the next, with the text cleared in between.
void runStatement(TIBSQL& q, const QString& ASQL) {
    q.Close();
    q.SetSQL(QString());
    q.SetSQL(ASQL);
    q.ExecQuery();
    q.Close();
}

} // namespace

void TGassanDataCtl::AccDataSyokika(const QString& AHeld) {
    if (FChildAccDataPath.isEmpty()) return;
    // The child's database and information file are reached through the folder the caller holds,
    // so that a link put on the way after the copy neither stops the child half made nor leads
    // elsewhere; without a held folder, by the child's name.
    const QString at = AHeld.isEmpty() ? FChildAccDataPath : AHeld;
    // The statements below must reach the child alone: without its database nothing runs (the
    // caller removes the copy).
    if (!DM->fnAccDatConnected(SysDef.SERVERNAME, at, true)) {
        // The connect routine says its own failures, but not a file its name no longer leads to
        // (a link put on the way since the copy was made): that one is said here.
        if (!DM->AccFileExists(at + QLatin1Char('/') + DataFile, mqatSA))
            pcShowErrorDetail(kSyokikaError, platform::linkRefusal(FChildAccDataPath), mtError);
        throw std::runtime_error(kSyokikaError.toStdString());
    }

    TIBSQL& q = *FIBSQL1;
    // A failed initialisation keeps nothing of what it started (the caller removes the copy).
    TransactionScope scope(*q.Transaction());

    auto step = [this](const QString& AWhat) {
        if (FProgressBox && !FChildSCODE.isEmpty())
            FProgressBox->SetInfoLabel(QStringLiteral("分散データ[%1]の作成中です(%2)…").arg(FChildSCODE, AWhat));
        QCoreApplication::processEvents();
    };

    try {
        step(QStringLiteral("監査情報クリア"));
        q.Close();
        q.SetSQL(QString());
        q.SetSQL(QStringLiteral("UPDATE ACCDEF1\n"
                                "SET KANSA_FIXDATE=:KANSA_FIXDATE,KANSA_DATE=:KANSA_DATE,KANSA_LOCK=:KANSA_LOCK\n"
                                "WHERE REC=1"));
        q.ParamByName(QStringLiteral("KANSA_FIXDATE")).setTDateTime(0);
        q.ParamByName(QStringLiteral("KANSA_DATE")).setTDateTime(0);
        q.ParamByName(QStringLiteral("KANSA_LOCK")).setInteger(0);
        q.ExecQuery();
        q.Close();

        step(QStringLiteral("残高クリア"));
        QString kakozan = QStringLiteral("UPDATE KAKOZAN SET KISHU=0,\n");
        for (int n = 1; n <= 16; n += 2)
            kakozan += QStringLiteral("KOMIZAN_%1=0,NUKIZAN_%1=0,IKKATSU_%1=0,HAIBUN_%1=0,"
                                      "KOMIZAN_%2=0,NUKIZAN_%2=0,IKKATSU_%2=0,HAIBUN_%2=0,\n")
                           .arg(n)
                           .arg(n + 1);
        kakozan += QStringLiteral("TRIGGER_SWITCH=1");
        runStatement(q, kakozan);
        runStatement(q, QStringLiteral("UPDATE KAMOKU_SZ SET KAISIZAN=0,\n"
                                       "HAIBUN01=0,HAIBUN02=0,HAIBUN03=0,HAIBUN04=0,HAIBUN05=0,HAIBUN06=0,\n"
                                       "HAIBUN07=0,HAIBUN08=0,HAIBUN09=0,HAIBUN10=0,HAIBUN11=0,HAIBUN12=0,\n"
                                       "HAIBUN13=0,HAIBUN14=0,HAIBUN15=0,HAIBUN16=0,KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0;"));
        runStatement(q, QStringLiteral("UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAS_NUK=0,KAS_TAX=0,\n"
                                       "BYOSAN=0,BYOSOKU=0,RYOSAN=0,KAR_IKKATSU=0,KAS_IKKATSU=0;"));
        runStatement(q, QStringLiteral("UPDATE KAMOKU_TAX SET KAR=0,KAS=0;"));
        runStatement(q, QStringLiteral("UPDATE SISETUMST SET SIWAKECOUNT=0;"));

        step(QStringLiteral("仕訳クリア"));
        for (const char* table : {"SIWAKE", "KAKOSIWAKE1", "KAKOSIWAKE2", "KS_SISAN"})
            runStatement(q, QStringLiteral("DELETE FROM %1;").arg(QLatin1String(table)));
        runStatement(q, QStringLiteral("SET GENERATOR SIWAKE_REC_GEN TO 0;"));
        for (int i = 0; i <= 99; ++i)
            runStatement(q, QStringLiteral("SET GENERATOR SIWAKE%1_GEN TO 0;").arg(i, 2, 10, QLatin1Char('0')));
        runStatement(q, QStringLiteral("SET GENERATOR KSSISAN_GEN TO 0;"));

        WriteAccReg(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), QStringLiteral("整数"), 10);
        WriteAccReg(QStringLiteral("基本設定"), QStringLiteral("合算データ数"), QStringLiteral("整数"), 0);

        if (AccInf.ZaimuDataType == mqztTessivo) {
            step(QStringLiteral("施設調整"));
            // The blank-coded row and the child's own branch stay; the code is bound, not pasted.
            q.Close();
            q.SetSQL(QString());
            q.SetSQL(QStringLiteral("DELETE FROM SISETUMST\nWHERE (SCODE NOT IN (:SCODE1, :SCODE2))"));
            q.ParamByName(QStringLiteral("SCODE1")).setString(QStringLiteral(" "));
            q.ParamByName(QStringLiteral("SCODE2")).setString(FChildSCODE);
            q.ExecQuery();
            q.Close();
            if (FChildSCODE == QLatin1String("00")) {
                TIBSQL& rows = *FIBSQL2;
                rows.Close();
                rows.SetSQL(QString());
                rows.SetSQL(QStringLiteral("SELECT ' ' AS SCODE,KCODE,HCODE,BCODE FROM KAMOKU_SZ\n"
                                           "GROUP BY KCODE,HCODE,BCODE\n"
                                           "HAVING COUNT(SCODE)=1"));
                for (rows.ExecQuery(); !rows.Eof(); rows.Next()) {
                    q.Close();
                    q.SetSQL(QString());
                    q.SetSQL(QStringLiteral("DELETE FROM KAMOKU_SZ\n"
                                            "WHERE SCODE=:SCODE AND KCODE=:KCODE AND HCODE=:HCODE AND BCODE=:BCODE"));
                    for (const char* name : {"SCODE", "KCODE", "HCODE", "BCODE"})
                        q.ParamByName(QLatin1String(name)).setString(rows.FieldByName(QLatin1String(name)).AsString());
                    q.ExecQuery();
                    q.Close();
                }
                rows.Close();
            }
        }

        scope.Commit();
        FDataInfomation->ReadIniFile(at, FSelDataInfo);
    } catch (const EIBError& e) {
        // Said whether or not the statements were still open: a failure after their commit (the
        // child's information file unreadable) leaves no child either.
        scope.Rollback();
        HandleDbError(e, QStringLiteral("TGassanDataCtl.AccDataSyokika"), kSyokikaError, true);
        throw;
    } catch (const std::exception& e) {
        scope.Rollback();
        pcShowErrorDetail(kSyokikaError, QString::fromUtf8(e.what()), mtError);
        throw;
    }
    DM->fnAccDatDisConnected(at, true, false, false);
}
