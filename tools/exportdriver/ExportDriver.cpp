#include "ExportDriver.h"

#include <QHash>

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

#include <exception>
#include <memory>
#include <optional>

#include <unistd.h>

#include "app/AppStartup.h"
#include "app/main_rules.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "core/z5AppInfo.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "export/ComRendo.h"
#include "export/XMLSaveDoc.h"
#include "export/hj21.h"
#include "platform/ibx/ibx.h"
#include "platform/files/replacing_file.h"
#include "platform/ini/IniFile.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/shell_folders.h"

namespace exportdriver {

namespace {

using Clock = std::chrono::steady_clock;
using platform::ibx::EIBError;
using platform::ibx::TIBSQL;

// Stand-alone use keeps every operator and data set under this group.
constexpr Integer StandAloneGroupId = 10000;

const QString MsgWrongOperator =
    QStringLiteral("コードまたはパスワードが違います。\r正しいコードまたはパスワードを入力して下さい。");
const QString MsgDataConnect = QStringLiteral("データの接続に失敗しました。");

// A failure before the export that the shell reports with an error box and ends the run.
struct Refused {
    QString message;
};

void errorBox(const QString& text) { ShowMessageText(1, text); }
void informationBox(const QString& text) { ShowMessageText(2, text); }

class PhaseClock {
public:
    explicit PhaseClock(std::vector<Phase>& phases) : phases_(phases) {}
    void lap(const QString& name) {
        const auto now = Clock::now();
        phases_.push_back({name, now - last_});
        last_ = now;
    }
    void add(const QString& name, std::chrono::nanoseconds time) { phases_.push_back({name, time}); }
    void restart() { last_ = Clock::now(); }

private:
    std::vector<Phase>& phases_;
    Clock::time_point last_ = Clock::now();
};

// The logon as the logon dialog makes it: the logon procedure with the operator's code and an
// empty password, then the operator's fields.
void logOn(TDM& dm, int operatorCode) {
    if (operatorCode < 10)
        throw Refused{MsgWrongOperator};
    TLogonAnswer answer;
    try {
        answer = fnCallLogonProcedure(dm, operatorCode, QString());
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TLogonBox.OKBtnClick"), QString(), true);
        throw Refused{QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName)};
    }
    if (answer.NUM == -3)
        throw Refused{QStringLiteral("指定したユーザーは既にシステムへログインしているため、ログインできませんでした。")};
    if ((answer.NUM != 0 && answer.NUM != 1) || !pcApplyLogon(dm, answer.LOGINCODE, answer.JOBLEVEL))
        throw Refused{MsgWrongOperator};
}

// The company data folder of a data-list record of this group.
QString dataListFolder(TDM& dm, int rec) {
    QString folder;
    bool listed = false;
    try {
        platform::ibx::TransactionScope scope(dm.IBTransactionDEF);
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        q.SetSQL(QStringLiteral("SELECT PASNAME FROM DATALIST WHERE GROUPID=:GROUPID AND REC=:REC"));
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(SysDef.GROUPID);
        q.ParamByName(QStringLiteral("REC")).setInteger(rec);
        q.ExecQuery();
        listed = !q.Eof();
        if (listed)
            folder = q.FieldByName(QStringLiteral("PASNAME")).AsString().trimmed();
        q.Close();
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("exportdriver.dataListFolder"), MsgDataConnect, false);
        throw Refused{MsgDataConnect};
    }
    // An empty area of the data list has a folder but no company data in it.
    if (!listed || (!folder.isEmpty() && !QFileInfo::exists(QDir(folder).filePath(DataFile))))
        throw Refused{QStringLiteral("データ一覧に番号 %1 のデータは存在しません。").arg(rec)};
    if (folder.isEmpty())
        throw Refused{QStringLiteral("会計データの選択が行われていません。\r"
                                     "「データ選択を開く」ボタンを押して選択して下さい。")};
    return folder;
}

// The company data chosen and opened as the data-selection step leaves it: connected, its
// information read, its data version accepted.
void openCompany(TDM& dm, const QString& folder, const QString& permitVersion) {
    SysDef.IBPATHDAT = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!dm.fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, true) || !dm.fnGetAccInfo())
        throw Refused{MsgDataConnect};
    // The wizard's checks; a data password refuses the data, as nobody is there to type it.
    if (const QStringList refusal = fnCheckOpenedData(dm, permitVersion, false); !refusal.isEmpty())
        throw Refused{refusal.join(QLatin1Char('\r'))};
}

// The export object's company, period and tax values, as the data page and the summary fill
// them, with the calculation page's rules applied to the chosen last period.
void fillExport(THojinZeiDataExport& exp, const Options& options) {
    pcSetExportDataInfo(exp);
    const Integer lastNo = AccInf.EndMNum;
    const Integer edno = options.lastPeriod < 0 ? lastNo : std::min(options.lastPeriod, 15);
    const TKikanRuleResult period = fnKikanRule(AccInf.StartMNum, edno, TKikanRuleMoment::LeavePage);
    const Integer tax = options.taxMode < 0 ? DM->GetOutputZeikbn(AccInf.TAXDEFUH, 0, 0) : options.taxMode;
    pcSetExportKikan(exp, period.Stno, period.Edno, lastNo, tax);
    exp.TaxUH = DM->GetSyuukeiZeikbn(exp.TaxUH, 0, 0);
    if (!period.Message.isEmpty())
        informationBox(period.Message);
}

// The statement of changes and the general ledger as the data page, the assignment page and the
// driver's choices leave them in the settings object and the export object.
void chooseSubtrees(THojinZeiDataExport& exp, const Options& options) {
    THojinZeiKabunusiSihonHendouKeisansyo& s = *exp.HendouKeisansyo;
    // The settings kept in the company database become the working file when data is chosen.
    pcOvRendoIniFromStore();
    if (AccInf.DATATYPE == 3) {
        s.pcReadIniFile();
        s.HendouKeisansyoSakusei = 0;
    } else {
        if (!s.fnSetKamokuList() || !s.fnSetHendouJiyuuList())
            throw Refused{MsgDataConnect};
        s.pcReadIniFile();
        pcWariateAuto(s.SihonnobuItem, TWariateKind::Kamoku);
        pcWariateAuto(s.HendouJiyuuItem, TWariateKind::Jiyuu);
        if (options.equityStatement >= 0)
            s.HendouKeisansyoSakusei = options.equityStatement == 0 ? 0 : 1;
    }
    if (options.generalLedger >= 0)
        s.MotochoSakusei = options.generalLedger == 0 ? 0 : 1;
    exp.MotochoSakusei = s.MotochoSakusei;
}

QString absolutePath(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

QString checkOutputPath(const QString& path) { return fnCheckOutputPath(path); }

ExitCode exitCodeOfFinish(int AFinished) {
    switch (AFinished) {
    case erWritten: return Created;
    case erStopped: return Stopped;
    default: return Failed;
    }
}

Result run(const Options& options) {
    Result result;
    PhaseClock clock(result.phases);
    std::unique_ptr<TDM> dm;
    std::unique_ptr<THojinZeiDataExport> exp;
    bool loggedOn = false;
    const auto closeAll = [&] {
        // Also after a signal: the data set is let go of whole, its information written back.
        const platform::EndingCleanup cleanup;
        if (dm) {
            if (loggedOn && dm->IBDatabaseDEF.Connected())
                DeleteOwnLogonRow(*dm);
            if (dm->IBDatabaseDAT.Connected()) {
                const auto start = std::chrono::steady_clock::now();
                dm->fnAccDatDisConnected(SysDef.IBPATHDAT, true, false, false);
                clock.add(QStringLiteral("closing the company"), std::chrono::steady_clock::now() - start);
            }
            if (dm->IBDatabaseDEF.Connected())
                dm->IBDatabaseDEF.Close();
            dm.reset();
        }
        // Releasing the export object writes the linkage settings file.
        if (exp) {
            exp->ObjectFree();
            exp.reset();
        }
    };

    try {
        // ---- Start-up: settings, export object, folders ----
        // Opening a company data set lays out the statement lines of its kind (standard or
        // medical) through this hook; without it a medical company keeps the standard lines.
        InstallStatementTablesHook();
        // Closing the company data writes its descriptor and its data-list row, as the program does.
        InstallDataInfomationAccess();
        InstallDataListRowWriter();
        if (!options.root.isEmpty())
            qputenv(platform::kSettingsRootVariable, QFile::encodeName(absolutePath(options.root)));
        // The settings root holds what lies beside the program on Windows.
        const QString programFile = ProgramFileInSettingsRoot(QStringLiteral("ovren-export"));
        SetAppInfoDefaults(AppInfo);
        const Integer read = ReadAppInfo(programFile, AppInfo);
        if (read != 1)
            throw Refused{AppInfoFailureText(read)};
        OemEdition = AppInfo.OEM == QLatin1String("HarvoltData") ? 1 : 0;
        ProductKind = 0;
        pcCopyAppInfo();

        const QString commandLinePath = options.functionId != 0 ? absolutePath(options.output) : QString();
        exp = std::make_unique<THojinZeiDataExport>(programFile, commandLinePath, options.functionId);
        exp->ObjectInit();
        if (exp->RENDOSAKIAPP.isEmpty())
            throw Refused{QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。")};
        if (!fnCheckVersion(exp->PGVER, exp->VMZPERMITVER))
            throw Refused{fnVersionRefusalText(AppInfo.AppTitle, exp->VMZPERMITVER)};

        // The output file is settled before any work: the host's path, or the stand-alone
        // choice (the remembered path when none is given).
        if (options.functionId == 0 && !options.output.isEmpty())
            exp->ExpFilePath = absolutePath(options.output);
        result.outputPath = exp->ExpFilePath;
        if (const QString refusal = checkOutputPath(exp->ExpFilePath); !refusal.isEmpty())
            throw Refused{refusal};
        // A stand-alone path is remembered for the next run, as the wizard's is.
        if (options.functionId == 0)
            if (const QString refusal = fnCheckOutputName(exp->ExpFilePath); !refusal.isEmpty())
                throw Refused{refusal};
        exp->ExpFilePath = absolutePath(exp->ExpFilePath);
        result.outputPath = exp->ExpFilePath;

        pcInitFolders(programFile);
        // Stand-alone use: the embedded engine on the local paths of [LOCAL].
        AppType = mqatSA;
        pcReadLocalSettings(nullptr, nullptr);
        dm = std::make_unique<TDM>();
        clock.lap(QStringLiteral("start-up"));

        // ---- Logon ----
        if (!dm->fnAccDefConnected(SysDef.SERVERNAME, true))
            throw Refused{QStringLiteral("システムデータベースの接続処理に失敗しました。")};
        SysDef.AppName = QStringLiteral("Ovren連動コンポーネント");
        logOn(*dm, options.operatorCode);
        loggedOn = true;
        if (!dm->fnGetSYSDEF())
            throw Refused{QStringLiteral("ログイン処理に失敗しました。\r%1を終了します。").arg(SysDef.AppName)};
        dm->SetGengoRecord();
        clock.lap(QStringLiteral("logon"));

        // ---- Company data ----
        const QString folder = options.dataFolder.isEmpty() ? dataListFolder(*dm, options.dataRec) : options.dataFolder;
        openCompany(*dm, folder, exp->VMZPERMITVER);
        clock.lap(QStringLiteral("opening the company"));
        if (options.afterOpen) {
            if (!options.afterOpen()) {
                closeAll();
                return result;
            }
            clock.lap(QStringLiteral("before the file"));
            // The step may have changed the data (its settings included): read them afresh.
            if (!dm->fnGetAccInfo()) throw Refused{MsgDataConnect};
        }
        fillExport(*exp, options);
        chooseSubtrees(*exp, options);
        clock.lap(QStringLiteral("company data"));
    } catch (const Refused& r) {
        errorBox(r.message);
        closeAll();
        return result;
    } catch (const EStartupError& e) {
        errorBox(e.Message);
        closeAll();
        return result;
    } catch (const platform::EndedBySignal&) {
        // Stopped, not failed: only the stop line (said by run).
        closeAll();
        return result;
    } catch (const std::exception& e) {
        errorBox(QStringLiteral("アプリケーションの初期化に失敗しました。\r%1").arg(QString::fromLocal8Bit(e.what())));
        closeAll();
        return result;
    }

    // ---- Finish: the working file, the nodes and the file, as the wizard's Finish ----
    TExportHooks hooks;
    hooks.ShowProgress = [&] {
        // What the wizard's progress window says, for whoever watches the run.
        QTextStream(stderr) << QStringLiteral("連動データの作成中です…") << Qt::endl;
        clock.restart();
    };
    hooks.Lap = [&](const QString& phase) {
        if (phase == QLatin1String("data node")) {
            clock.add(QStringLiteral("data node: statement rows (engine)"), exp->LastTimings.Load);
            clock.add(QStringLiteral("data node: statements"), exp->LastTimings.Statements);
            clock.add(QStringLiteral("data node: elements"), exp->LastTimings.Nodes);
            if (exp->LastTimings.Ledger.count() > 0)
                clock.add(QStringLiteral("data node: general ledger"), exp->LastTimings.Ledger);
        }
        clock.lap(phase);
    };
    result.exitCode = exitCodeOfFinish(fnFinishExport(*exp, options.functionId == 0, hooks));
    closeAll();
    return result;
}

namespace {

// The phases' keys (also read by the benchmarks) and what the report calls them.
QString phaseTitle(const QString& key) {
    static const QHash<QString, QString> titles{
        {QStringLiteral("start-up"), QStringLiteral("起動")},
        {QStringLiteral("logon"), QStringLiteral("ログオン")},
        {QStringLiteral("opening the company"), QStringLiteral("会社データを開く")},
        {QStringLiteral("before the file"), QStringLiteral("作成前の処理")},
        {QStringLiteral("company data"), QStringLiteral("会社データの準備")},
        {QStringLiteral("system node"), QStringLiteral("システム情報")},
        {QStringLiteral("basic node"), QStringLiteral("基本情報")},
        {QStringLiteral("data node"), QStringLiteral("データ")},
        {QStringLiteral("data node: statement rows (engine)"), QStringLiteral("計算書の行（データベース）")},
        {QStringLiteral("data node: statements"), QStringLiteral("計算書")},
        {QStringLiteral("data node: elements"), QStringLiteral("要素の作成")},
        {QStringLiteral("data node: general ledger"), QStringLiteral("総勘定元帳")},
        {QStringLiteral("save"), QStringLiteral("保存")},
        {QStringLiteral("closing the company"), QStringLiteral("会社データを閉じる")},
    };
    return titles.value(key, key);
}

// Columns the text takes in a terminal: the wide (East Asian) characters two.
int columns(const QString& text) {
    int n = 0;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        n += (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
                     (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
                     (u >= 0xFFE0 && u <= 0xFFE6)
                 ? 2
                 : 1;
    }
    return n;
}

QString phaseLine(const QString& indent, const QString& title, int width, std::chrono::nanoseconds time) {
    const QString ms = QString::number(std::chrono::duration<double, std::milli>(time).count(), 'f', 1);
    return indent + title + QString(std::max(1, width - columns(title)), QLatin1Char(' ')) +
           ms.rightJustified(10) + QStringLiteral(" ミリ秒\n");
}

} // namespace

QString phaseReport(const Result& result) {
    QString text;
    std::chrono::nanoseconds total{};
    for (const Phase& phase : result.phases) {
        // Sub-phases of the data node are indented and not added twice.
        const bool part = phase.name.startsWith(QLatin1String("data node:"));
        if (!part) total += phase.time;
        text += phaseLine(part ? QStringLiteral("    ") : QStringLiteral("  "), phaseTitle(phase.name), part ? 38 : 40,
                          phase.time);
    }
    return text + phaseLine(QStringLiteral("  "), QStringLiteral("合計"), 40, total);
}

QString writtenLine(const Result& result) {
    return result.exitCode == Created ? QStringLiteral("作成したファイル: ") + result.outputPath + QLatin1Char('\n')
                                      : QString();
}

} // namespace exportdriver
