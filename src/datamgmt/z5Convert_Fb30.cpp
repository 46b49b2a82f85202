#include "z5Convert_Fb30.h"

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "datamgmt/uAccClasses_worker.h"
#include "platform/files/data_root.h"
#include "datamgmt/z5Convert_Fb30_objects.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/progress/progress_pump.h"
#include "platform/signals/ending_signals.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>
#include <stdexcept>

Integer Fb15OpCode = 0;
Integer Fb15AppType = -1;

namespace {

using platform::ibx::TIBSQL;
using namespace convertobjects;

std::function<QDateTime()>& memoClock() {
    static std::function<QDateTime()> c;
    return c;
}

using dmdetail::joinPath;

// The unit's state of one conversion.
struct TConvertState {
    TConvertFb30Rec caller;
    TConvertFb30Rec work;
    TxAnimeProgressDialog* progress = nullptr;
    QString prefix;
    QStringList* log = nullptr;
    Integer dataType = -1;
    Integer codeType = -1;
    Integer gassanDataKbn = 0;
    Integer gassanChildCnt = 0;
    QStringList gassanChildData;
    QList<Integer> gassanChildSqlCount;
    std::unique_ptr<TIBSQL> sql1;
    std::unique_ptr<TIBSQL> sql2;
};

TConvertState st;

std::function<void(const QString&)>& logObserver() {
    static std::function<void(const QString&)> o;
    return o;
}

void addLog(const QString& AEntry) {
    if (st.log)
        *st.log << AEntry;
    if (logObserver())
        logObserver()(AEntry);
}

void setLabel(const QString& AText) {
    if (st.progress)
        st.progress->SetInfoLabel(AText);
}

// ---- The information file ----

QStringList readInfoLines(const QString& APath) {
    QFile f(APath); // check-sources: outside data roots
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("コンバート情報ファイル %1 を開けません。").arg(APath).toStdString());
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("コンバート情報ファイル %1 を読み込めません。").arg(APath).toStdString());
    QString text;
    // A byte-order sequence selects its encoding; otherwise the file is in the ANSI code page.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        text = QString::fromUtf8(bytes.mid(3));
    } else if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        const bool big = bytes.startsWith("\xFE\xFF");
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            text += QChar(big ? char16_t((uchar(bytes[i]) << 8) | uchar(bytes[i + 1]))
                              : char16_t((uchar(bytes[i + 1]) << 8) | uchar(bytes[i])));
    } else {
        text = platform::codec::fromCp932(bytes);
    }
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// The value of a name=value line, the name matched without regard to case; empty when missing.
QString infoValue(const QStringList& ALines, const QString& AName) {
    for (const QString& line : ALines) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).compare(AName, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return {};
}

Integer infoInt(const QStringList& ALines, const QString& AName, Integer ADefault) {
    bool ok = false;
    const Integer v = infoValue(ALines, AName).trimmed().toInt(&ok);
    return ok ? v : ADefault;
}

void readInfoFile() {
    const QStringList lines = readInfoLines(st.work.Fb15InfoFile);
    Fb15OpCode = infoInt(lines, QStringLiteral("opcode"), 0);
    Fb15AppType = infoInt(lines, QStringLiteral("apptype"), -1);
    st.dataType = infoInt(lines, QStringLiteral("datatype"), -1);
    st.codeType = infoInt(lines, QStringLiteral("codetype"), -1);
    st.work.Fb15SqlCount = infoInt(lines, QStringLiteral("sqlcount"), 0);
    st.gassanDataKbn = infoInt(lines, QStringLiteral("gassandatakbn"), 0);
    st.gassanChildCnt = infoInt(lines, QStringLiteral("gassanchildcnt"), 0);
    for (Integer i = 1; i <= st.gassanChildCnt; ++i) {
        st.gassanChildData << infoValue(lines, QStringLiteral("gassanchilddata%1").arg(i, 2, 10, QLatin1Char('0')));
        st.gassanChildSqlCount << infoInt(lines, QStringLiteral("gassanchildsqlcount%1").arg(i, 2, 10, QLatin1Char('0')), 0);
    }
}

// The last path component of a child's entry (Windows or native delimiters).
QString childName(const QString& AEntry) {
    const qsizetype cut = std::max(AEntry.lastIndexOf(QLatin1Char('\\')), AEntry.lastIndexOf(QLatin1Char('/')));
    return AEntry.mid(cut + 1);
}

// A child whose name is not a plain folder name would be converted into the target folder
// itself or outside it: such an information file is refused.
bool childrenValid() {
    if (st.gassanChildCnt < 0)
        return false;
    for (const QString& entry : st.gassanChildData) {
        const QString name = childName(entry);
        if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
            return false;
    }
    return true;
}

QString initialDatabaseFile(Integer ASystem) {
    switch (ASystem) {
    case 11: return DataInitFile11;
    case 21: return DataInitFile21;
    case 22: return DataInitFile22;
    case 23: return DataInitFile23;
    case 24: return DataInitFile24;
    case 31: return DataInitFile31;
    default: return {};
    }
}

// ---- Statements on the new database ----

void execLines(const QString& AStatement) {
    st.sql1->SetSQL(QString());
    st.sql1->ParamCheck = false;
    st.sql1->SetSQL(AStatement);
    st.sql1->ExecQuery();
    st.sql1->Close();
}

void SetTriggersActive(Integer ASwitch) {
    for (const QString& s : TriggerStatements(st.dataType, ASwitch))
        execLines(s);
}

void SetForeignKeys(Integer ASwitch) {
    for (const QString& s : ForeignKeyStatements(st.dataType, ASwitch))
        execLines(s);
}

void SetIndexesActive(Integer ASwitch) {
    for (const QString& s : IndexStatements(ASwitch))
        execLines(s);
}

const QString kCatalogue = QStringLiteral("SELECT RDB$RELATION_NAME AS TABLE_NAME\n"
                                          "FROM RDB$RELATIONS\n"
                                          "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0\n"
                                          "ORDER BY RDB$RELATION_NAME ASC");

QStringList userTables() {
    st.sql2->SetSQL(kCatalogue);
    st.sql2->ExecQuery();
    QStringList tables;
    for (; !st.sql2->Eof(); st.sql2->Next())
        tables << st.sql2->FieldByName(QStringLiteral("TABLE_NAME")).AsString().trimmed();
    st.sql2->Close();
    return tables;
}

void DeleteBuiltinRecords() {
    const QStringList tables = userTables();
    for (int i = 0; i < tables.size(); ++i) {
        execLines(QStringLiteral("DELETE FROM ") + tables[i]);
        if (i % 20 == 0)
            platform::progressPoint();
    }
}

void LoadConvertSqlFiles() {
    setLabel(st.prefix + QStringLiteral("データの移行前処理中…"));
    Integer statementNo = 1;
    TConvertLoadHooks hooks;
    hooks.Execute = [](const QString& s) { execLines(s); };
    hooks.Commit = [] { DM->IBTransactionDAT.CommitRetaining(); };
    hooks.Label = [](const QString& s) { setLabel(s); };
    hooks.Log = [](const QString& s) { addLog(s); };
    for (const QString& table : userTables()) {
        addLog(table + QStringLiteral("テーブルのレコード登録要求"));
        const QString file = joinPath(st.work.Fb15Folder, table + QStringLiteral(".sql"));
        if (QFileInfo(file).isFile()) // check-sources: outside data roots
            LoadConvertTableFile(file, statementNo, st.work.Fb15SqlCount, st.prefix, hooks);
        addLog(table + QStringLiteral("テーブルのレコード登録終了"));
    }
    setLabel(st.prefix + QStringLiteral("データの移行中") + QStringLiteral("( %1％ )…").arg(100));
}

void ResetGenerators() {
    execLines(QStringLiteral("EXECUTE PROCEDURE INIT_GENERATOR;"));
}

void WriteDataVersion() {
    if (AppType != mqatSA) {
        DeleteAccReg(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"));
        DeleteAccReg(QStringLiteral("基本設定"), QStringLiteral("合算データ数"));
    } else if (st.gassanDataKbn == 10 && st.gassanChildCnt == 0) {
        DeleteAccReg(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"));
    }
    DeleteAccReg(QStringLiteral("通信設定"), QStringLiteral("クラウド区分"));

    static const QStringList statements = {
        QStringLiteral("DELETE FROM TUSIN_ID\nWHERE REC=1"),
        QStringLiteral("UPDATE ACCDEF1 SET CLOUD_LINE=0,CLOUD_TIME=NULL\nWHERE REC=1"),
        QStringLiteral("UPDATE OPMENU\nSET CLASS='MqHensaiYoteihyo'\nWHERE (CLASS='MqAoYosanKihonRule')"),
        QStringLiteral("DELETE FROM OPMENU\n"
                       "WHERE (CLASS='MqMeetingToolSetting')\n"
                       "OR (CLASS='MqYojitsuSender' AND OPTIONS='SyoriType=1')\n"
                       "OR (CLASS='MqYojitsuSender' AND OPTIONS='SyoriType=0')\n"
                       "OR (CLASS='MqDataTusin' AND OPTIONS='SyoriType=3')\n"
                       "OR (CLASS='MqDataTusin' AND OPTIONS='SyoriType=4')\n"
                       "OR (CLASS='MqDataTusin' AND OPTIONS='SyoriType=8')\n"
                       "OR (CLASS='MqDataTusin' AND OPTIONS='SyoriType=5')\n"
                       "OR (CLASS='MqTusinSettei' AND OPTIONS='SyoriType=2')\n"
                       "OR (CLASS='MqQMHokukuJigyo')\n"
                       "OR (CLASS='MqQMHokukuZaisan')\n"
                       "OR (CLASS='MqQMHokukuKansa')"),
        QStringLiteral("DELETE FROM OPMENU\nWHERE (CLASS LIKE 'Ssa%')\nOR (CLASS LIKE 'DK_%')"),
        QStringLiteral("UPDATE UTIWAKE06\nSET KUBUN=F_LRTrim(KUBUN)"),
        QStringLiteral("UPDATE UTIWAKE12\nSET KUBUN=F_LRTrim(KUBUN)"),
        QStringLiteral("UPDATE UTIWAKE14\nSET KINMU=F_LRTrim(KINMU)"),
        QStringLiteral("UPDATE UTIWAKE15A\nSET KUBUN=F_LRTrim(KUBUN)"),
    };
    for (const QString& s : statements)
        execLines(s);

    if (st.dataType == 3) {
        execLines(QStringLiteral("UPDATE MK_JYUNSHISAN_HENDO\nSET NUM=REC"));
    } else {
        execLines(QStringLiteral("UPDATE AO_FUDOUSAN\nSET KUBUN=F_LRTrim(KUBUN),YOUTO=F_LRTrim(YOUTO)"));
        st.sql1->SetSQL(QString());
        st.sql1->ParamCheck = true;
        st.sql1->SetSQL(QStringLiteral("UPDATE AO_FUDOUSAN\nSET SHOZAITI=:SHOZAITI,TINSYAKU=:TINSYAKU\nWHERE REC=:REC"));
        st.sql2->SetSQL(QStringLiteral("SELECT REC,SHOZAITI,TINSYAKU\nFROM AO_FUDOUSAN\nORDER BY REC"));
        st.sql2->ExecQuery();
        const auto relaid = [](const platform::ibx::TIBField& AField, Integer AWidth, platform::ibx::TIBParam& AParam) {
            if (AField.IsNull()) {
                AParam.setNull();
                return;
            }
            const QString read = AField.AsString();
            try {
                AParam.setString(RelayDisplayText(read, AWidth));
            } catch (const std::exception&) {
                AParam.setString(read);
            }
        };
        for (; !st.sql2->Eof(); st.sql2->Next()) {
            st.sql1->ParamByName(QStringLiteral("REC")).setInteger(st.sql2->FieldByName(QStringLiteral("REC")).AsInteger());
            relaid(st.sql2->FieldByName(QStringLiteral("SHOZAITI")), 22, st.sql1->ParamByName(QStringLiteral("SHOZAITI")));
            relaid(st.sql2->FieldByName(QStringLiteral("TINSYAKU")), 24, st.sql1->ParamByName(QStringLiteral("TINSYAKU")));
            st.sql1->ExecQuery();
            st.sql1->Close();
        }
        st.sql2->Close();
    }

    st.sql1->SetSQL(QString());
    st.sql1->ParamCheck = true;
    st.sql1->SetSQL(QStringLiteral("INSERT INTO ACCVERSION(REC,MAJOR,MINOR1,MINOR2,MEMO)\n"
                                   "VALUES(:REC,:MAJOR,:MINOR1,:MINOR2,:MEMO)"));
    st.sql1->ParamByName(QStringLiteral("REC")).setInteger(1);
    st.sql1->ParamByName(QStringLiteral("MAJOR")).setInteger(17);
    st.sql1->ParamByName(QStringLiteral("MINOR1")).setInteger(0);
    st.sql1->ParamByName(QStringLiteral("MINOR2")).setInteger(0);
    st.sql1->ParamByName(QStringLiteral("MEMO"))
        .setString(ConvertVersionMemo(memoClock() ? memoClock()() : QDateTime::currentDateTime()));
    st.sql1->ExecQuery();
    st.sql1->Close();
}

void showPlain(const QString& AText) {
    TMessageInfoRec r;
    InitMessageBoxRec(r);
    r.WindowPosition = poScreenCenter;
    r.MessageCaption = QStringList{AText};
    ShowMessageBox(r);
}

// One data set from the working record into its target folder.
bool RunConvertFb30(const QString& AInitPath) {
    const TConvertFb30Rec& w = st.work;
    DM->AccMakeDirectory(w.SelDataPath, AppType);
    addLog(QStringLiteral("初期化データベースのリストア要求"));
    addLog(w.SelDataPath);
    setLabel(st.prefix + QStringLiteral("データベースの作成中…"));

    bool restored = false;
    {
        TBackupRestoreThread worker(true);
        worker.ProcType = 1;
        worker.ToolType = AppType == mqatSA ? mqttIBComp : mqttGBak;
        worker.ServerName = SysDef.SERVERNAME;
        worker.DataBaseName = joinPath(w.SelDataPath, DataFile);
        worker.FileName = AInitPath;
        worker.RestoreIndex = true;
        // The new database is restored below the data folder's door: a link on the way to the
        // target folder stops the restore instead of leading it into another data set.
        QString relative;
        if (const auto root = platform::DataRoots::find(w.SelDataPath, &relative)) worker.DataRoot = root->name();
        worker.Resume();
        // Looked at often: the restore of an initial database is short, and each look that
        // comes late is time the operator waits for nothing.
        while (!worker.TerminatedFlg())
            fnWaitMilliSec(10);
        worker.wait();
        restored = worker.Result();
    }
    if (!restored) {
        addLog(QStringLiteral("初期化データベースのリストア失敗"));
        if (!w.CallerRestores) DM->AccDeleteDirectory(w.SelDataPath, AppType, false);
        return false;
    }
    addLog(QStringLiteral("初期化データベースのリストア成功"));

    bool result = false;
    auto& tr = DM->IBTransactionDAT;
    try {
        addLog(QStringLiteral("データベースの接続要求"));
        if (DM->fnAccDatConnected(SysDef.SERVERNAME, w.SelDataPath, false)) {
            addLog(QStringLiteral("データベースの接続成功"));
            st.sql1 = CreateAccSQL(QStringLiteral("ACCDAT"), false);
            st.sql2 = CreateAccSQL(QStringLiteral("ACCDAT"), false);
            if (!st.sql1 || !st.sql2)
                throw std::runtime_error(QStringLiteral("会計データの変換用オブジェクトを作成できませんでした。").toStdString());
            platform::ibx::TransactionScope scope(tr);

            enum class Then { Retain, Renew, Nothing };
            struct Step {
                QString label;
                bool prefixed;
                QString before;
                std::function<void()> op;
                Then then;
                QString after;
            };
            const Step steps[] = {
                {QStringLiteral("トリガーを無効化…"), false, QStringLiteral("トリガーの無効化要求"), [] { SetTriggersActive(0); }, Then::Retain, QStringLiteral("トリガーの無効化成功")},
                {QStringLiteral("制約を無効化…"), false, QStringLiteral("制約の無効化要求"), [] { SetForeignKeys(0); }, Then::Retain, QStringLiteral("制約の無効化成功")},
                {QStringLiteral("インデックスを無効化…"), false, QStringLiteral("インデックスの無効化要求"), [] { SetIndexesActive(0); }, Then::Retain, QStringLiteral("インデックスの無効化成功")},
                {QStringLiteral("データの移行中…"), true, QStringLiteral("ビルトインレコードの削除要求"), [] { DeleteBuiltinRecords(); }, Then::Renew, QStringLiteral("ビルトインレコードの削除成功")},
                {QStringLiteral("データの移行中…"), true, QStringLiteral("コンバートデータの登録要求"), [] { LoadConvertSqlFiles(); }, Then::Renew, QStringLiteral("コンバートデータの登録成功")},
                {QStringLiteral("トリガーを有効化…"), false, QStringLiteral("トリガーの有効化要求"), [] { SetTriggersActive(1); }, Then::Retain, QStringLiteral("トリガーの有効化成功")},
                {QStringLiteral("制約を有効化…"), false, QStringLiteral("制約の有効化要求"), [] { SetForeignKeys(1); }, Then::Retain, QStringLiteral("制約の有効化成功")},
                {QStringLiteral("インデックスを有効化…"), false, QStringLiteral("インデックスの有効化要求"), [] { SetIndexesActive(1); }, Then::Retain, QStringLiteral("インデックスの有効化成功")},
                {QStringLiteral("終了処理中…"), false, QStringLiteral("ジェネレーター値の更新要求"), [] { ResetGenerators(); }, Then::Nothing, QStringLiteral("ジェネレーター値の更新成功")},
                {QString(), false, QStringLiteral("データバージョンの書き込み要求"), [] { WriteDataVersion(); }, Then::Nothing, QStringLiteral("データバージョンの書き込み成功")},
            };
            for (const Step& s : steps) {
                if (!s.label.isEmpty())
                    setLabel((s.prefixed ? st.prefix : QString()) + s.label);
                addLog(s.before);
                s.op();
                if (s.then == Then::Retain) {
                    tr.CommitRetaining();
                } else if (s.then == Then::Renew) {
                    tr.Commit();
                    tr.StartTransaction();
                }
                addLog(s.after);
            }
            scope.Commit();
            result = true;
        }
    } catch (const std::exception& e) {
        const QString text = QStringLiteral("例外エラー: ") + QString::fromStdString(e.what());
        addLog(text);
        // Stopped because the program ends: the caller removes the new data without a word.
        if (!dynamic_cast<const platform::EndedBySignal*>(&e)) showPlain(text);
    }

    // Clean-up in every case.
    try {
        if (tr.Active())
            tr.Commit();
    } catch (const std::exception&) {
        tr.Rollback();
    }
    st.sql1.reset();
    st.sql2.reset();
    // A failed run is removed below: its facts must not reach the information file or the list.
    DM->fnAccDatDisConnected(w.SelDataPath, result, result, result);
    if (!result) {
        if (AppType != mqatSA)
            DM->AccDatDropDatabase(SysDef.SERVERNAME, w.SelDataPath);
        if (!w.CallerRestores) DM->AccDeleteDirectory(w.SelDataPath, AppType, false);
    }
    return result;
}

void saveLog(const QStringList& ALines, const QString& AFolder) {
    QString text;
    for (const QString& line : ALines)
        text += line + QStringLiteral("\r\n");
    // The log is a note beside the data: a failure to write it does not fail the conversion.
    platform::replaceFileContents(joinPath(AFolder, QStringLiteral("convert.log")), platform::codec::toCp932(text)); // check-sources: outside data roots (the conversion's folder in the user's folder)
}

} // namespace

QStringList TriggerStatements(Integer ADataType, Integer ASwitch) {
    QStringList out;
    for (const TriggerDef* t : triggersOf(variantOfDataType(ADataType)))
        out << alterStatement(QStringLiteral("ALTER TRIGGER"), t->name, ASwitch);
    return out;
}

QStringList ForeignKeyStatements(Integer ADataType, Integer ASwitch) {
    QStringList out;
    if (ASwitch != 0 && ASwitch != 1)
        return out;
    for (const ForeignKeyDef* k : foreignKeysOf(variantOfDataType(ADataType)))
        out << (ASwitch == 0 ? dropStatement(*k) : addStatement(*k));
    return out;
}

QStringList IndexStatements(Integer ASwitch) {
    QStringList out;
    for (const IndexDef& i : kIndexes)
        out << alterStatement(QStringLiteral("ALTER INDEX"), i.name, ASwitch);
    return out;
}

Integer ConvertDataSystem(Integer ADataType, Integer ACodeType) {
    if (ADataType == 1)
        return 11;
    if (ADataType == 3)
        return 31;
    if (ADataType == 2 && ACodeType >= 1 && ACodeType <= 4)
        return 20 + ACodeType;
    return 0;
}

QString ConvertDumpLine(const QString& ALine) {
    QString s = ALine;
    s.replace(QStringLiteral("%CL%"), QStringLiteral("\r\n"));
    s.replace(QStringLiteral("%CR%"), QStringLiteral("\r"));
    s.replace(QStringLiteral("%LF%"), QStringLiteral("\n"));
    return s;
}

bool CompletesStatement(const QString& ALine) {
    const qsizetype at = ALine.indexOf(QStringLiteral(");"));
    return at >= 0 && at == ALine.size() - 2;
}

Integer LoadConvertTableFile(const QString& AFile, Integer& AStatementNo, Integer ASqlCount,
                             const QString& APrefix, const TConvertLoadHooks& AHooks) {
    QFile f(AFile); // check-sources: outside data roots
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("ファイル %1 を開けません。").arg(AFile).toStdString());
    Integer tableCount = 0;
    const auto finish = [&] {
        AHooks.Commit();
        AHooks.Log(QStringLiteral("%1件登録").arg(tableCount));
        f.close();
        platform::progressPoint();
    };
    try {
        QStringList text;
        while (!f.atEnd()) {
            QByteArray raw = f.readLine();
            if (f.error() != QFileDevice::NoError)
                throw std::runtime_error(QStringLiteral("ファイル %1 を読み込めません。").arg(AFile).toStdString());
            if (raw.endsWith('\n'))
                raw.chop(1);
            if (raw.endsWith('\r'))
                raw.chop(1);
            const QString line = ConvertDumpLine(platform::codec::fromCp932(raw));
            text << line;
            if (!CompletesStatement(line))
                continue;
            AHooks.Execute(text.join(QStringLiteral("\r\n")));
            text.clear();
            ++AStatementNo;
            if (tableCount % 2000 == 0) {
                AHooks.Commit();
                if (ASqlCount != 0) {
                    const Integer percent = Integer(double(AStatementNo) / double(ASqlCount) * 100.0);
                    if (percent > 0)
                        AHooks.Label(APrefix + QStringLiteral("データの移行中") + QStringLiteral("( %1％ )…").arg(percent));
                }
            }
            ++tableCount;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    return tableCount;
}

QString RelayDisplayText(const QString& AText, Integer AWidth) {
    if (AText.isEmpty())
        return AText;
    // The leading characters that fit; a character straddling the boundary starts the rest.
    qsizetype cut = 0;
    Integer used = 0;
    while (cut < AText.size()) {
        const qsizetype len = AText.at(cut).isHighSurrogate() && cut + 1 < AText.size() ? 2 : 1;
        const Integer w = fnGetDisplayWidth(AText.mid(cut, len));
        if (used + w > AWidth)
            break;
        used += w;
        cut += len;
    }
    const QString left = fnCutDisplayWidthLeft(AText.left(cut), AWidth, 1);
    const Integer restWidth = fnGetDisplayWidth(AText) - used;
    const QString right = restWidth > 0 ? fnCutDisplayWidthRight(AText.mid(cut), restWidth, 1) : QString();
    return fnAlignText(left, AWidth, QStringLiteral("L")) + right;
}

QString ConvertVersionMemo(const QDateTime& ANow) {
    const QString memo = ANow.toString(QStringLiteral("yyyy/MM/dd hh:mm:ss")) + QLatin1Char(',') +
                         QString::number(SysDef.OPCODE2) + QLatin1Char(',') + SysDef.OPNAME + QLatin1Char(',') +
                         SysDef.PCNAME + QStringLiteral(",コンバート");
    return fnCopyLeftChars(memo, 100, 1);
}

void SetConvertLogObserver(std::function<void(const QString&)> AObserver) {
    logObserver() = std::move(AObserver);
}

void SetConvertClock(std::function<QDateTime()> AClock) {
    memoClock() = std::move(AClock);
}

bool ExecConvertFb30(const TConvertFb30Rec& ARec, TxAnimeProgressDialog* AProgress) {
    st.caller = ARec;
    st.work = ARec;
    st.progress = AProgress;
    st.prefix.clear();
    st.dataType = st.codeType = -1;
    st.gassanDataKbn = st.gassanChildCnt = 0;
    st.gassanChildData.clear();
    st.gassanChildSqlCount.clear();
    if (AProgress)
        pcForceForegroundWindow(TWindowHandle(AProgress->Handle()));

    QStringList log;
    st.log = &log;
    bool result = false;
    std::exception_ptr pending;
    try {
        addLog(QStringLiteral("コンバート情報ファイルの参照要求"));
        readInfoFile();
        addLog(st.work.Fb15InfoFile);
        addLog(QStringLiteral("データ体系: %1,%2").arg(st.dataType).arg(st.codeType));
        const Integer system = ConvertDataSystem(st.dataType, st.codeType);
        if (system == 0) {
            addLog(QStringLiteral("データ体系不明"));
        } else if (!childrenValid()) {
            addLog(QStringLiteral("分散データの指定が不正です"));
        } else {
            const QString initPath = joinPath(joinPath(SysDef.ROOT, QStringLiteral("bin_convert/init")), initialDatabaseFile(system));
            addLog(initPath);
            addLog(QStringLiteral("コンバート情報ファイルの参照成功"));
            result = RunConvertFb30(initPath);
            if (result && st.gassanChildCnt > 0) {
                st.prefix = QStringLiteral("分散");
                for (Integer i = 1; i <= st.gassanChildCnt; ++i) {
                    addLog(QStringLiteral("分散データのコンバート要求") + QStringLiteral("  ※%1").arg(i));
                    st.work = st.caller;
                    const QString name = childName(st.gassanChildData.at(i - 1));
                    st.work.SelDataPath = joinPath(st.caller.SelDataPath, name);
                    st.work.Fb15Folder = joinPath(st.caller.Fb15Folder, name);
                    st.work.Fb15SqlCount = st.gassanChildSqlCount.at(i - 1);
                    result = RunConvertFb30(initPath);
                    if (!result)
                        break;
                    addLog(QStringLiteral("分散データのコンバート成功"));
                }
            }
        }
    } catch (...) {
        pending = std::current_exception();
        result = false;
    }
    st.work = st.caller;
    saveLog(log, st.caller.Fb15Folder);
    st.log = nullptr;
    st.progress = nullptr;
    if (!result && !st.caller.CallerRestores)
        DM->AccDeleteDirectory(st.caller.SelDataPath, AppType, false);
    if (pending)
        std::rethrow_exception(pending);
    return result;
}
