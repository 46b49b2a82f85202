// The operator settings of the definition database (level names, menu and process rights,
// operators and the display settings of the list's group) saved to a text file and restored.
//
// The file: UTF-8 with its signature, one record per line ended by CR LF, fields separated by
// commas, text fields in double quotes (a quote inside doubled, a line break inside kept within
// the quotes, so every text comes back as written), integers in decimal. Operator passwords are
// stored encoded with the stored-text encoding, never in clear.
#include "core/uAccClasses.h"

#include <QFile>

#include <array>
#include <optional>

#include "core/uAccClasses_p.h"
#include "core/uAccFunction2.h"
#include "platform/files/replacing_file.h"

using namespace listdetail;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

constexpr Integer kDefaultRowHeaderColor = 0xDBDBDB;

// The columns of a kind-4 line after the kind, in file order; the two texts are FontName and SSTR.
const std::array<const char*, 39> kSysDefColumns = {
    "OPCODE", "FontName", "FontSize", "FontStyle", "FontCharSet", "ColHeaderColor",
    "ColHeaderGradColor1", "ColHeaderGradColor2", "ClientColor", "ClientColor1", "ClientColor2",
    "TotalColor", "ActiveColor", "NetColor1", "NetColor2", "PLineColor1", "PLineColor2", "ShowHint",
    "DicSwitch", "DicTekAuto", "DicTorAuto", "DicUsednt", "DicType", "DicNum1", "DicSortType",
    "ShowDataSentaku", "SwkLine", "KingakuPlus", "ZeroPrint", "SankakuPlus", "TEK_AUTOUP",
    "TOR_AUTOUP", "Reserve1", "Reserve2", "Reserve3", "Reserve4", "Reserve5", "SSTR", "RowHeaderColor"};

bool isTextColumn(std::size_t i) { return i == 1 || i == 37; }

// The running settings a restored own line fills, fields 3 to 37 of the line in order.
std::array<Integer*, 35> sysDefIntegers() {
    TSystemDef& s = SysDef;
    return {&s.FontSize, &s.FontStyle, &s.FontCharSet, &s.ColHeaderColor, &s.ColHeaderGradColor1,
            &s.ColHeaderGradColor2, &s.ClientColor, &s.ClientColor1, &s.ClientColor2, &s.TotalColor,
            &s.ActiveColor, &s.NetColor1, &s.NetColor2, &s.LineColor1, &s.LineColor2, &s.ShowHint,
            &s.DicSwitch, &s.DicTekAuto, &s.DicTorAuto, &s.DicUsednt, &s.DicType, &s.DicNum1,
            &s.DicSortType, &s.ShowDataSentaku, &s.SwkLine, &s.KingakuPlus, &s.ZeroPrint,
            &s.SankakuPlus, &s.DicTekAutoAdd, &s.DicTorAutoAdd, &s.ZeigakuSanko, &s.FusainoBuKaiPage,
            &s.SwkTorokuKakunin, &s.Reserve4, &s.Reserve5};
}

QString textField(const QString& text) {
    QString t = text;
    return QLatin1Char('"') + t.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

std::optional<Integer> integerValue(const QString& text) {
    bool ok = false;
    const Integer v = text.trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

// A field that must be an integer: anything else fails the restore.
Integer requiredInteger(const TMojiBunkatu& f, Integer index) {
    const std::optional<Integer> v = integerValue(f.Item(index));
    if (!v)
        throw std::runtime_error(
            QStringLiteral("数値ではない項目があります（%1）。").arg(f.Item(index)).toStdString());
    return *v;
}

// The records of the file: a line break ends a record only outside double quotes.
QStringList splitRecords(const QString& text) {
    QStringList records;
    QString current;
    bool inQuotes = false;
    bool pending = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) inQuotes = !inQuotes;
        if (!inQuotes && (c == QLatin1Char('\r') || c == QLatin1Char('\n'))) {
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ++i;
            records.append(current);
            current.clear();
            pending = false;
            continue;
        }
        current += c;
        pending = true;
    }
    if (pending) records.append(current);
    return records;
}

QString decodeFile(const QByteArray& bytes) {
    using platform::codec::TextEncoding;
    if (bytes.startsWith("\xEF\xBB\xBF")) return platform::codec::decode(bytes, TextEncoding::Utf8Bom);
    if (bytes.startsWith("\xFF\xFE")) return platform::codec::decode(bytes, TextEncoding::Utf16LeBom);
    return platform::codec::decode(bytes, TextEncoding::Cp932);
}

// The password as the file keeps it. A password the encoding refuses fails the backup rather than
// being lost.
QString encodedPassword(const QString& password) {
    QString out;
    EncodeStoredText(password, QString(), Integer(password.size()), out);
    if (out.isEmpty() && !password.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("パスワードを暗号化できませんでした。").toStdString());
    return out;
}

// A password from a file of this program (encoded); one that does not decode (another key, or
// altered) fails the restore rather than becoming a wrong password.
QString decodedPassword(const QString& stored) {
    QString out;
    DecodeStoredText(stored, QString(), Integer(stored.size()), out);
    if (out.isEmpty() && !stored.trimmed().isEmpty())
        throw std::runtime_error(QStringLiteral("パスワードを復号できませんでした。").toStdString());
    return out;
}

void reportFailure(const std::exception& e, const QString& place, const QString& message) {
    dmdetail::reportError(e, place, message, true);
}

} // namespace

bool TUserList::BackupRecored(const QString& AFile) {
    TIBSQL& q = *FIBSQL1;
    try {
        dmdetail::TransactionScope scope(*q.Transaction());
        QStringList lines;

        runSql(q, {QStringLiteral("SELECT LEVELNO,NAME FROM LEVELNAME"), QStringLiteral("ORDER BY LEVELNO")});
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            lines << QStringLiteral("1,%1,%2").arg(q.FieldByName(QStringLiteral("LEVELNO")).AsInteger())
                                             .arg(textField(q.FieldByName(QStringLiteral("NAME")).AsString()));

        runSql(q, {QStringLiteral("SELECT LEVELNO,PAGENO,MENUNO FROM JOBCONTROL"), QStringLiteral("ORDER BY LEVELNO,PAGENO,MENUNO")});
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            lines << QStringLiteral("2,%1,%2,%3").arg(q.Fields(0).AsInteger()).arg(q.Fields(1).AsInteger()).arg(q.Fields(2).AsInteger());

        runSql(q, {QStringLiteral("SELECT LEVELNO,PROC_ID,PROC_OPTION FROM JOBCONTROL2"), QStringLiteral("ORDER BY LEVELNO,PROC_ID")});
        q.ExecQuery();
        for (; !q.Eof(); q.Next())
            lines << QStringLiteral("20,%1,%2,%3").arg(q.Fields(0).AsInteger()).arg(textField(q.Fields(1).AsString()),
                                                                                    textField(q.Fields(2).AsString()));

        // The My Number administrator and approver flags follow the nine operator fields; a
        // definition database older than those columns gives 0.
        const QString operators = QStringLiteral("SELECT GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA,%1 FROM OPERATOR");
        try {
            runSql(q, {operators.arg(QStringLiteral("MYNUMBER_ADM,SHONIN")), QStringLiteral("WHERE OPCODE>=10"), QStringLiteral("ORDER BY OPCODE")});
            q.ExecQuery();
        } catch (const platform::ibx::EIBError&) {
            runSql(q, {operators.arg(QStringLiteral("0 AS MYNUMBER_ADM,0 AS SHONIN")), QStringLiteral("WHERE OPCODE>=10"), QStringLiteral("ORDER BY OPCODE")});
            q.ExecQuery();
        }
        for (; !q.Eof(); q.Next()) {
            auto i = [&](const char* n) { return QString::number(q.FieldByName(QString::fromLatin1(n)).AsInteger()); };
            auto s = [&](const char* n) { return q.FieldByName(QString::fromLatin1(n)).AsString(); };
            lines << QStringList{QStringLiteral("3"), i("GROUPID"), i("OPCODE"), textField(s("OPNAME")), i("JOBLEVEL"),
                                 textField(encodedPassword(s("PASWORD"))), textField(s("DATAPAS")), i("JIMUSHO"),
                                 i("OKINIIRI"), i("KANSA"), i("MYNUMBER_ADM"), i("SHONIN")}
                         .join(QLatin1Char(','));
        }

        QStringList columns;
        for (const char* c : kSysDefColumns) columns << QString::fromLatin1(c);
        runSql(q, {QStringLiteral("SELECT ") + columns.join(QLatin1Char(',')), QStringLiteral("FROM SYSDEF"),
                   QStringLiteral("WHERE OPCODE>=:OPCODE1 AND OPCODE<=:OPCODE2"), QStringLiteral("ORDER BY OPCODE")});
        q.ParamByName(QStringLiteral("OPCODE1")).setInteger(FGroupID * 10000 + 10);
        q.ParamByName(QStringLiteral("OPCODE2")).setInteger(FGroupID * 10000 + 9999);
        q.ExecQuery();
        for (; !q.Eof(); q.Next()) {
            QStringList fields{QStringLiteral("4")};
            for (std::size_t c = 0; c < kSysDefColumns.size(); ++c)
                fields << (isTextColumn(c) ? textField(q.Fields(int(c)).AsString()) : QString::number(q.Fields(int(c)).AsInteger()));
            lines << fields.join(QLatin1Char(','));
        }
        q.Close();

        QString text;
        for (const QString& l : lines) text += l + QStringLiteral("\r\n");
        // The file holds the operators' passwords: it is this user's alone.
        QString error;
        if (!platform::replaceFileContents(AFile, platform::codec::encode(text, platform::codec::TextEncoding::Utf8Bom), // check-sources: outside data roots (the file the operator chose)
                                           &error, 0600))
            throw std::runtime_error(error.toStdString());

        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        q.Close();
        reportFailure(e, QStringLiteral("TUserList.BackupRecored"), QStringLiteral("オペレータ情報の保存に失敗しました。"));
        return false;
    }
}

bool TUserList::RestoreRecored(const QString& AFile, Integer AOpCode) {
    // A file that cannot be read ends the restore before anything is changed; the caller hears.
    QFile file(AFile); // check-sources: outside data roots
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("%1: %2").arg(AFile, platform::fileDeviceErrorCause(file)).toStdString());
    const QStringList records = splitRecords(decodeFile(file.readAll()));
    file.close();

    TIBSQL& q = *FIBSQL1;
    // Only the rows of the list's group are replaced: its operators and its display settings,
    // except those of the operator who runs the restore.
    const Integer first = FGroupID * 10000 + 10;
    const Integer last = FGroupID * 10000 + 9999;
    const Integer own = FGroupID * 10000 + AOpCode;
    try {
        // Nothing of the file is applied when the restore owns the transaction.
        dmdetail::TransactionScope scope(*q.Transaction());
        for (const char* table : {"JOBCONTROL", "JOBCONTROL2"}) {
            runSql(q, {QStringLiteral("DELETE FROM %1").arg(QLatin1String(table))});
            q.ExecQuery();
        }
        runSql(q, {QStringLiteral("DELETE FROM OPERATOR"), QStringLiteral("WHERE (GROUPID=:GROUPID) AND ((OPCODE>=10) AND (OPCODE<>:OPCODE))")});
        q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
        q.ParamByName(QStringLiteral("OPCODE")).setInteger(AOpCode);
        q.ExecQuery();
        runSql(q, {QStringLiteral("DELETE FROM SYSDEF"), QStringLiteral("WHERE (OPCODE>=:OPCODE1) AND (OPCODE<=:OPCODE3) AND (OPCODE<>:OPCODE2)")});
        q.ParamByName(QStringLiteral("OPCODE1")).setInteger(first);
        q.ParamByName(QStringLiteral("OPCODE2")).setInteger(own);
        q.ParamByName(QStringLiteral("OPCODE3")).setInteger(last);
        q.ExecQuery();

        TMojiBunkatu f;
        f.Delimiter = QLatin1Char(',');
        for (const QString& record : records) {
            f.Execute(record);
            const Integer kind = integerValue(f.Item(0)).value_or(0);
            switch (kind) {
            case 1:
                runSql(q, {QStringLiteral("UPDATE LEVELNAME SET NAME=:NAME"), QStringLiteral("WHERE LEVELNO=:LEVELNO")});
                q.ParamByName(QStringLiteral("LEVELNO")).setInteger(requiredInteger(f, 1));
                q.ParamByName(QStringLiteral("NAME")).setString(f.Item(2));
                q.ExecQuery();
                break;
            case 2:
                runSql(q, {QStringLiteral("INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO)"), QStringLiteral("VALUES(:LEVELNO,:PAGENO,:MENUNO)")});
                q.ParamByName(QStringLiteral("LEVELNO")).setInteger(requiredInteger(f, 1));
                q.ParamByName(QStringLiteral("PAGENO")).setInteger(requiredInteger(f, 2));
                q.ParamByName(QStringLiteral("MENUNO")).setInteger(requiredInteger(f, 3));
                q.ExecQuery();
                break;
            case 20: {
                QString procId = f.Item(2);
                const QString option = f.Item(3);
                // The budget rule with this option became the repayment schedule; the medical
                // report processes are no longer granted by a file.
                if (procId == QLatin1String("MqAoYosanKihonRule") && option == QLatin1String("SyoriType=1"))
                    procId = QStringLiteral("MqHensaiYoteihyo");
                else if (procId == QLatin1String("MqQMHokukuJigyo") || procId == QLatin1String("MqQMHokukuZaisan") ||
                         procId == QLatin1String("MqQMHokukuKansa"))
                    break;
                runSql(q, {QStringLiteral("INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION)"),
                           QStringLiteral("VALUES(:LEVELNO,:PROC_ID,:PROC_OPTION)")});
                q.ParamByName(QStringLiteral("LEVELNO")).setInteger(requiredInteger(f, 1));
                q.ParamByName(QStringLiteral("PROC_ID")).setString(procId);
                q.ParamByName(QStringLiteral("PROC_OPTION")).setString(option);
                q.ExecQuery();
                break;
            }
            case 3: {
                const Integer code = requiredInteger(f, 2);
                if (code == AOpCode) break; // the running operator keeps their own row
                // Files of an older program end after KANSA: no My Number flags (the columns keep
                // their defaults) and the password in clear.
                const bool flags = f.ItemCount() > 10;
                runSql(q, {QStringLiteral("INSERT INTO OPERATOR(GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA%1)")
                               .arg(flags ? QStringLiteral(",MYNUMBER_ADM,SHONIN") : QString()),
                           QStringLiteral("VALUES(:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,:PASWORD,:DATAPAS,:JIMUSHO,:OKINIIRI,:KANSA%1)")
                               .arg(flags ? QStringLiteral(",:MYNUMBER_ADM,:SHONIN") : QString())});
                q.ParamByName(QStringLiteral("GROUPID")).setInteger(FGroupID);
                q.ParamByName(QStringLiteral("OPCODE")).setInteger(code);
                q.ParamByName(QStringLiteral("OPNAME")).setString(f.Item(3));
                q.ParamByName(QStringLiteral("JOBLEVEL")).setInteger(requiredInteger(f, 4));
                q.ParamByName(QStringLiteral("PASWORD")).setString(flags ? decodedPassword(f.Item(5)) : f.Item(5));
                q.ParamByName(QStringLiteral("DATAPAS")).setString(f.Item(6));
                q.ParamByName(QStringLiteral("JIMUSHO")).setInteger(requiredInteger(f, 7));
                q.ParamByName(QStringLiteral("OKINIIRI")).setInteger(requiredInteger(f, 8));
                q.ParamByName(QStringLiteral("KANSA")).setInteger(requiredInteger(f, 9));
                if (flags) {
                    q.ParamByName(QStringLiteral("MYNUMBER_ADM")).setInteger(requiredInteger(f, 10));
                    q.ParamByName(QStringLiteral("SHONIN")).setInteger(requiredInteger(f, 11));
                }
                q.ExecQuery();
                break;
            }
            case 4: {
                std::array<Integer, 39> values{};
                for (std::size_t c = 0; c < 38; ++c)
                    if (!isTextColumn(c)) values[c] = requiredInteger(f, Integer(c + 1));
                values[38] = integerValue(f.Item(39)).value_or(kDefaultRowHeaderColor);
                // The key belongs to the list's group, whichever group the file came from.
                const Integer key = FGroupID * 10000 + values[0] % 10000;
                if (key == own) {
                    SysDef.FontName = f.Item(2);
                    const std::array<Integer*, 35> targets = sysDefIntegers();
                    for (std::size_t c = 0; c < targets.size(); ++c) *targets[c] = values[c + 2];
                    SysDef.SSTR = f.Item(38);
                    SysDef.RowHeaderColor = values[38];
                    break;
                }
                QStringList columns, params;
                for (const char* c : kSysDefColumns) {
                    columns << QString::fromLatin1(c);
                    params << QLatin1Char(':') + QString::fromLatin1(c);
                }
                runSql(q, {QStringLiteral("INSERT INTO SYSDEF(%1)").arg(columns.join(QLatin1Char(','))),
                           QStringLiteral("VALUES(%1)").arg(params.join(QLatin1Char(',')))});
                for (std::size_t c = 0; c < kSysDefColumns.size(); ++c) {
                    platform::ibx::TIBParam& p = q.ParamByName(QString::fromLatin1(kSysDefColumns[c]));
                    if (c == 0) p.setInteger(key);
                    else if (isTextColumn(c)) p.setString(f.Item(Integer(c + 1)));
                    else p.setInteger(values[c]);
                }
                q.ExecQuery();
                break;
            }
            default:
                break;
            }
        }
        q.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        q.Close();
        reportFailure(e, QStringLiteral("TUserList.RestoreRecored"), QStringLiteral("オペレータ情報の復元に失敗しました。"));
        return false;
    }
}
