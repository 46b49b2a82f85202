// Company accounting information: AccInf read from the company definition row and the settings
// store, the derived fiscal periods, data kind, special accounts, code lengths, tax rates and
// data password; the tax-class master, total-line names and data-type names.
#include "core/DataModule.h"

#include <QDir>
#include <QRegularExpression>

#include <stdexcept>

#include "core/DataModule_p.h"
#include "core/uAccDateCmp.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "core/uAccTaxCmp.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

using namespace dmdetail;

namespace {

// Loads the accounting facts of the open company into the shared record AccInf and serves the
// small lookups around it. fnGetAccInfo drives the load in order: the ACCDEF1 row first, then the
// periods and special accounts derived from it, the stored settings, and last the counts, version,
// password, rates and editor lengths that depend on those earlier values. The tax-class and
// total-line methods each use a transaction scope on the same company database. The type-name
// methods throw on unsupported types, so they also act as checks during the load, while
// IsConnectDataType answers with a bool.
const QString kKihonSettei = QStringLiteral("基本設定");

// The program's scrambler key text: a setting of the settings root, by default the key text the
// accounting product encodes its data passwords with. Never logged.
QString scramblerKeyText() {
    static const QString kDefault = QStringLiteral("mogrelu");
    // The ini file is read anew on each call. fnGetAccInfo calls once and uses the one result for
    // the My Number texts and for the data password, so a changed setting affects all of them
    // together: texts stored under the former key no longer decode to what was entered.
    const platform::IniFile ini(QDir(platform::settingsRoot()).filePath(QStringLiteral("secrets.ini")));
    const QString value = ini.readString(QStringLiteral("Secrets"), QStringLiteral("ScramblerKey"));
    return value.isEmpty() ? kDefault : value;
}

// ReadAccReg delivers through its reference argument, and the type text tells it which kind of
// value is wanted. The three wrappers below pair that type text with the matching QVariant
// conversion; keep both in step when adding another kind.
QVariant readReg(const QString& group, const QString& code, const QString& type,
                 const QString& defaultText) {
    QVariant value;
    ReadAccReg(group, code, type, value, defaultText);
    return value;
}

// QVariant::toInt gives 0 for a value it cannot convert, so a malformed number does not throw
// here. Callers that need a narrower range check it themselves, as kamokuCodeLen and
// kobetuGenkaCodeLen do.
Integer regInt(const QString& group, const QString& code, const QString& defaultText) {
    return readReg(group, code, QStringLiteral("整数"), defaultText).toInt();
}

// QVariant::toBool also understands text: an empty string, "0" and "false" in either case are
// false, and other text is true. The defaults "TRUE" and "FALSE" therefore convert properly even
// if they come back as strings.
bool regBool(const QString& group, const QString& code, const QString& defaultText) {
    return readReg(group, code, QStringLiteral("論理"), defaultText).toBool();
}

QString regText(const QString& group, const QString& code, const QString& defaultText) {
    return readReg(group, code, QStringLiteral("文字"), defaultText).toString();
}

// The test relies on mqkcLen4 being the lowest and mqkcLen3 the highest value of the enumeration,
// so its members are not in order of length. The result is later used as an index into
// KamokuCodeLengths; a member added beyond mqkcLen3 would be turned into mqkcLen4 until this test
// and that table are extended.
TMqKamokuCodeLen kamokuCodeLen(Integer v) {
    // A stored mode outside the enumeration counts as the four-digit default.
    return v >= mqkcLen4 && v <= mqkcLen3 ? TMqKamokuCodeLen(v) : mqkcLen4;
}

// Here the enumeration runs from mqkbLen3 to mqkbLen6, and a stored value outside it becomes
// mqkbLen3. The check matters because fnGetAccInfo indexes KobetuGenkaCodeLengths with the result.
TMqKobetuGenkaCodeLen kobetuGenkaCodeLen(Integer v) {
    return v >= mqkbLen3 && v <= mqkbLen6 ? TMqKobetuGenkaCodeLen(v) : mqkbLen3;
}

TDateTime dateField(const TIBSQL& q, const char* name) {
    return q.FieldByName(QLatin1String(name)).AsTDateTime();
}
Integer intField(const TIBSQL& q, const char* name) {
    return q.FieldByName(QLatin1String(name)).AsInteger();
}
QString textField(const TIBSQL& q, const char* name) {
    return q.FieldByName(QLatin1String(name)).AsString();
}
// The field's number is already in Currency's raw form, so fromRaw takes it over without scaling
// it again. The name is a QString, unlike in the helpers above, because the caller builds numbered
// names such as OLD_TAX_RATE1.
Currency currField(const TIBSQL& q, const QString& name) {
    return Currency::fromRaw(q.FieldByName(name).AsCurrency());
}

// The column name as the statement text needs it: only a column that ACCTOTALNAME really has
// is put into the text, quoted as stored; anything else is refused before a statement is built.
QString checkedTotalNameColumn(platform::ibx::TIBDatabase& db, platform::ibx::TIBTransaction& tr,
                               const QString& field) {
    // A column name cannot be bound as a statement parameter, so it has to become part of the
    // text. This pattern admits no quote or blank, which keeps the quotes added below intact, and
    // a name that fails it never reaches the database.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]*$"));
    // Firebird stores unquoted names in upper case, and a quoted name must match exactly. An
    // argument of " plusname " thus becomes PLUSNAME, is looked up, and is returned with double
    // quotes around it.
    const QString wanted = field.trimmed().toUpper();
    if (plain.match(wanted).hasMatch()) {
        // The lookup runs in the transaction handed in and opens no scope of its own, so the
        // caller must have its TransactionScope in place first, as both callers do.
        TIBSQL q(&db, &tr);
        q.SetSQL(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                "WHERE RDB$RELATION_NAME='ACCTOTALNAME' AND RDB$FIELD_NAME=:NAME"));
        q.ParamByName(QStringLiteral("NAME")).setString(wanted);
        q.ExecQuery();
        // System table names are padded with blanks to a fixed width. Without the TRIM in the
        // query the padding would end up inside the quotes.
        if (!q.Eof()) return QLatin1Char('"') + q.Fields(0).AsString() + QLatin1Char('"');
    }
    // Reached both for a malformed name and for one the table lacks. The two callers run this
    // inside their try blocks, so the refusal is reported there and ends as an empty name or as
    // false.
    throw std::invalid_argument(
        QStringLiteral("ACCTOTALNAME has no column \"%1\"").arg(field).toStdString());
}

} // namespace

// ---------------------------------------------------------------------------------------------
// fnGetAccInfo
// ---------------------------------------------------------------------------------------------

bool TDM::fnGetAccInfo() {
    static const QString kMessage = QStringLiteral("基本情報の取得に失敗しました。\r");
    try {
        {
            // This scope covers everything taken from the ACCDEF1 row. Only the first row is read,
            // and a table without rows ends the load. AccInf is filled in place, so its values
            // should be relied on only after the method has returned true.
            TransactionScope scope(IBTransactionDAT);
            TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
            q.SetSQL(QStringLiteral("SELECT * FROM ACCDEF1"));
            q.ExecQuery();
            if (q.Eof())
                throw std::runtime_error(
                    QStringLiteral("基本設定(ACCDEF1)のレコードが見つかりませんでした。").toStdString());

            TACCINF& a = AccInf;
            a.GROUPID = intField(q, "GROUPID");
            a.ENTTEXT = textField(q, "ENTTEXT");
            a.SERIAL = textField(q, "SERIAL");
            a.TANTOU = intField(q, "TANTOU");
            a.GYOUSHU = intField(q, "GYOUSHU");
            a.DATATYPE = intField(q, "DATATYPE");
            // The name lookups double as a check of the row: a DATATYPE outside 1 to 3, or a pair
            // such as DATATYPE 1 with CODETYPE 2, throws here and the load ends with false before
            // the fields below are touched.
            a.DATATYPENAME = fnGetDataTypeName(a.DATATYPE);
            a.CODETYPE = intField(q, "CODETYPE");
            a.CODETYPENAME = fnGetCodeTypeName(a.DATATYPE, a.CODETYPE, false);
            a.SCODE1 = textField(q, "SCODE1");
            a.SCODE2 = textField(q, "SCODE2");
            a.SKANA = textField(q, "SKANA");
            a.SHOUGOU = textField(q, "SHOUGOU");
            a.POST = textField(q, "POST");
            a.ADD1 = textField(q, "ADD1");
            a.ADD2 = textField(q, "ADD2");
            a.TEL = textField(q, "TEL");
            a.AO_ADD1 = textField(q, "AO_ADD1");
            a.AO_ADD2 = textField(q, "AO_ADD2");
            a.AO_KANA = textField(q, "AO_KANA");
            a.AO_SIMEI = textField(q, "AO_SIMEI");
            a.AO_GYOUSHU = textField(q, "AO_GYOUSHU");
            a.AO_YAGO = textField(q, "AO_YAGO");
            a.AO_KANYU = textField(q, "AO_KANYU");
            a.AO_TEL = textField(q, "AO_TEL");
            a.AO_SHOKUGYO1 = textField(q, "AO_SHOKUGYO1");
            a.AO_SHOKUGYO2 = textField(q, "AO_SHOKUGYO2");
            a.MAIL = textField(q, "MAIL");
            a.zzKISHU = dateField(q, "ZZKISHU");
            a.zKISHU = dateField(q, "ZKISHU");
            a.NENDO = intField(q, "NENDO");
            a.KISHU = dateField(q, "KISHU");
            a.KIMATU = dateField(q, "KIMATU");
            a.KAISI = dateField(q, "KAISI");
            a.SIME = intField(q, "SIME");
            a.KAISINO = intField(q, "KAISINO");
            a.GENGOU_FLG = intField(q, "GENGOU_FLG");
            a.GENGOU_HOSEI = intField(q, "GENGOU_HOSEI");
            a.GENGOU_NAME = textField(q, "GENGOU_NAME");
            for (int i = 0; i < 3; ++i)
                a.YAKUMEI[i] = q.FieldByName(QStringLiteral("YAKUMEI%1").arg(i + 1)).AsString();
            // Columns are numbered from 1 and the arrays from 0, so OLD_TAX_RATE1, NEW_TAX_RATE1
            // and CHG_DAYS1 all go to index 0. One index holds one rate change: the old rate, the
            // new rate and its date.
            for (int i = 0; i < 5; ++i) {
                a.OLD_TAX_RATE[i] = currField(q, QStringLiteral("OLD_TAX_RATE%1").arg(i + 1));
                a.NEW_TAX_RATE[i] = currField(q, QStringLiteral("NEW_TAX_RATE%1").arg(i + 1));
                a.CHG_DAYS[i] = q.FieldByName(QStringLiteral("CHG_DAYS%1").arg(i + 1)).AsTDateTime();
            }
            a.KANSA_FIXDATE = dateField(q, "KANSA_FIXDATE");
            a.KANSA_DATE = dateField(q, "KANSA_DATE");
            a.CALCU = intField(q, "CALCU");
            a.TAXU_HASUU = intField(q, "TAXU_HASUU");
            a.TAXH_HASUU = intField(q, "TAXH_HASUU");
            a.TAXDEFUH = intField(q, "TAXDEFUH");
            a.TAXKANNI = intField(q, "TAXKANNI");
            a.TAXJIGYOU = intField(q, "TAXJIGYOU");
            a.GENKAPRINT = intField(q, "GENKAPRINT");
            a.KANSA_LOCK = intField(q, "KANSA_LOCK");
            a.TEGATADICSW = intField(q, "TEGATADICSW");

            // Columns that older data versions lack.
            auto has = [&q](const char* name) { return q.HasField(QLatin1String(name)); };
            if (has("KESSAN_KIKAN")) a.KESSAN_KIKAN = intField(q, "KESSAN_KIKAN");
            if (has("CASHFLOW_KIKAN1")) a.CASHFLOW_KIKAN1 = intField(q, "CASHFLOW_KIKAN1");
            if (has("CASHFLOW_KIKAN2")) a.CASHFLOW_KIKAN2 = intField(q, "CASHFLOW_KIKAN2");
            a.CASHFLOW_SYUKEI = intField(q, "CASHFLOWSW");
            a.SDAI_HASUU1 = intField(q, "SDAI_HASUU1");
            a.SDAI_HASUU2 = intField(q, "SDAI_HASUU2");
            a.SDAI_HASUU3 = has("SDAI_HASUU3") ? intField(q, "SDAI_HASUU3") : 0;
            a.CONVERT = intField(q, "CONVERT");
            a.SHOUHYOU = intField(q, "SHOUHYOU");
            a.ShouhyouEcho = 0;
            a.SITEN_KANRI = intField(q, "SITEN");
            a.BUMON_KANRI = intField(q, "BUMON");
            a.DATALOCK = intField(q, "DATALOCK");
            a.FUMEI_KCODE = textField(q, "FUMEI_KCODE");
            a.SEIZOGENKA_USE = intField(q, "GENKA_USE");
            a.SEIZOGENKA_TITLE = textField(q, "GENKA_HWORD1");
            a.SEIZOGENKA_TOUKISEIZOGENKA = textField(q, "GENKA_HWORD2");
            a.SEIZOGENKA_ZAIRYOHI = textField(q, "GENKA_HWORD3");
            a.SEIZOGENKA_ROUMUHI = textField(q, "GENKA_HWORD4");
            a.SEIZOGENKA_SEIZOKEIHI = textField(q, "GENKA_HWORD5");
            if (has("GENKA_HWORD6")) a.SEIZOGENKA_GAICHUHI = textField(q, "GENKA_HWORD6");
            a.PASWORD = textField(q, "PASWORD");
            a.WEB_HOLDER = has("WEB_HOLDER") ? textField(q, "WEB_HOLDER") : QString();
            a.CLOUD_LINE = 0;
            a.CLOUD_TIME = 0;
            if (has("CLOUD_LINE")) {
                a.CLOUD_LINE = intField(q, "CLOUD_LINE");
                a.CLOUD_TIME = dateField(q, "CLOUD_TIME");
            }
            a.Read_Only = has("READ_ONLY") ? intField(q, "READ_ONLY") : 0;

            DataAccessKbn = GetDataAccessKbn();

            // All three entries start from TAXDEFUH, so data without the KURIKOSI columns uses the
            // current value throughout. With TAXDEFUH 1 and only KURIKOSI1 present, holding 0, the
            // result is 1, 0, 1.
            a.TAXDEFUH_A = {a.TAXDEFUH, a.TAXDEFUH, a.TAXDEFUH};
            if (has("KURIKOSI1")) a.TAXDEFUH_A[1] = intField(q, "KURIKOSI1");
            if (has("KURIKOSI2")) a.TAXDEFUH_A[2] = intField(q, "KURIKOSI2");

            const QString plusName = QStringLiteral("PLUSNAME");
            // fnGetAccTotalName catches and reports its own standard exceptions, so a total name
            // that cannot be read becomes an empty text and does not end the load. These calls
            // come after the last field is taken from q.
            a.SEIZOGENKA_TOUKISEIZOGENKA_SUM = fnGetAccTotalName(QStringLiteral("5880"), plusName);
            a.SEIZOGENKA_ZAIRYOHI_SUM = fnGetAccTotalName(QStringLiteral("5580"), plusName);
            a.SEIZOGENKA_ROUMUHI_SUM = fnGetAccTotalName(QStringLiteral("5680"), plusName);
            a.SEIZOGENKA_SEIZOKEIHI_SUM = fnGetAccTotalName(QStringLiteral("5780"), plusName);
            a.SEIZOGENKA_GAICHUHI_SUM = fnGetAccTotalName(QStringLiteral("5688"), plusName);
            a.SEIZOGENKA_TOUKISEIZOHIYOU_SUM = fnGetAccTotalName(QStringLiteral("5790"), plusName);

            a.SWKNO_KIRIKAE = 1;
            // The overload without arguments reads DATATYPE and CODETYPE from AccInf, so both must
            // have been filled by now. The call also runs the statement table hook when one is
            // set.
            a.ZaimuDataType = GetZaimuDataType();
            a.SITEN_HonbuUse = 0;
            if (a.DATATYPE == 3 && fnGetJigyoukubun(QStringLiteral("00")) == 16) a.SITEN_HonbuUse = 1;
            q.Close();
            scope.Commit();
        }
        TACCINF& a = AccInf;

        // Fiscal period numbers.
        a.StartMNum = PeriodIndexOfMonthNo(a.KAISINO);
        // The period fields use two scales. StartMNum and EndMNum are period indexes, whereas the
        // two fields ending in 12 are month counts taken from KISHU. KAISINO, SIME and the dates
        // from the row must be in AccInf before any of them is worked out.
        a.EndMNum = fnGetKikanNo(a.SIME, 0, a.KISHU, a.KIMATU, a.KIMATU);
        a.StartMNum12 = fnGetMonthCount(a.SIME, a.KISHU, a.KAISI);
        a.EndMNum12 = fnGetMonthCount(a.SIME, a.KISHU, a.KIMATU);

        // Special accounts by their system names.
        SetSystemCode(QStringLiteral("現金"), a.GENKIN, a.UC_GENKIN);
        SetSystemCode(QStringLiteral("仮払消費税"), a.KARIHARAIZ, a.UC_KARIHARAIZ);
        SetSystemCode(QStringLiteral("仮受消費税"), a.KARIUKEZ, a.UC_KARIUKEZ);
        SetSystemCode(QStringLiteral("繰越利益剰余金"), a.ZENKIKURIKOSI, a.UC_ZENKIKURIKOSI);
        SetSystemCode(QStringLiteral("諸口"), a.SHOKUTI, a.UC_SHOKUTI);
        if (a.DATATYPE == 1) {
            SetSystemCode(QStringLiteral("受取手形"), a.UKETORI_TEGATA, a.UC_UKETORI_TEGATA);
            SetSystemCode(QStringLiteral("割引手形"), a.WARIBIKI_TEGATA, a.UC_WARIBIKI_TEGATA);
            SetSystemCode(QStringLiteral("裏書手形"), a.URAGAKI_TEGATA, a.UC_URAGAKI_TEGATA);
        }
        // AccInf outlives a load, and the three accounts below are fetched only for DATATYPE 2.
        // Clearing them first keeps the codes of a previously opened company of that type from
        // staying behind.
        for (QString* s : {&a.JIGYOKASI, &a.UC_JIGYOKASI, &a.JIGYOKARI, &a.UC_JIGYOKARI,
                           &a.MOTOIREKIN, &a.UC_MOTOIREKIN})
            s->clear();
        if (a.DATATYPE == 2) {
            SetSystemCode(QStringLiteral("事業主貸"), a.JIGYOKASI, a.UC_JIGYOKASI);
            SetSystemCode(QStringLiteral("事業主借"), a.JIGYOKARI, a.UC_JIGYOKARI);
            SetSystemCode(QStringLiteral("元入金"), a.MOTOIREKIN, a.UC_MOTOIREKIN);
        }
        // Cleared for the same reason: these four pairs are filled only for DATATYPE 3 with
        // CODETYPE 1.
        for (QString* s : {&a.KYUYO, &a.UC_KYUYO, &a.SYOYO, &a.UC_SYOYO, &a.SYOYO_HIKIATE,
                           &a.UC_SYOYO_HIKIATE, &a.TAISYOKU_KYUFU, &a.UC_TAISYOKU_KYUFU})
            s->clear();
        if (a.DATATYPE == 3 && a.CODETYPE == 1) {
            SetSystemCode(QStringLiteral("給料"), a.KYUYO, a.UC_KYUYO);
            SetSystemCode(QStringLiteral("賞与"), a.SYOYO, a.UC_SYOYO);
            SetSystemCode(QStringLiteral("賞与引当金繰入額"), a.SYOYO_HIKIATE, a.UC_SYOYO_HIKIATE);
            SetSystemCode(QStringLiteral("退職給付費用"), a.TAISYOKU_KYUFU, a.UC_TAISYOKU_KYUFU);
            // Replaces the retained-earnings account fetched above under another system name. It
            // must stay after that general call, which would otherwise overwrite it.
            SetSystemCode(QStringLiteral("前期繰越利益"), a.ZENKIKURIKOSI, a.UC_ZENKIKURIKOSI);
        }
        a.UC_FUMEI_KCODE = KCodeToUserKcode(a.FUMEI_KCODE);
        a.WEB_HOLDER2[0] = a.WEB_HOLDER;
        a.PASWORD2[0] = a.PASWORD;
        a.WEB_HOLDER2[1].clear();
        a.PASWORD2[1].clear();

        // The current year, the previous year and the year before.
        a.KISHU_A[0] = a.KISHU;
        a.KIMATU_A[0] = a.KIMATU;
        a.KAISI_A[0] = a.KAISI;
        // A zero date means that the row records no start for that year. Index 0 is only a filler,
        // since the loop starts at 1.
        const TDateTime recorded[3] = {0, a.zKISHU, a.zzKISHU};
        // Each year is built from the entry before it, so the order counts. With KISHU 2024-04-01
        // and no recorded dates, KISHU_A[1] is 2023-04-01 and KIMATU_A[1] is 2024-03-31, the day
        // before the following year starts; the next pass gives 2022-04-01 and 2023-03-31. A
        // recorded start moves the end of the year before it as well, so the years join without a
        // gap.
        for (int i = 1; i < 3; ++i) {
            a.KISHU_A[i] = recorded[i] != 0 ? recorded[i] : fnIncMonth(-12, a.KISHU_A[i - 1]);
            a.KIMATU_A[i] = a.KISHU_A[i - 1] - 1;
            a.KAISI_A[i] = a.KISHU_A[i];
        }
        // The count from start to end leaves out one of the two end months, hence the added 1.
        // Index 0 uses the same dates as EndMNum12 and so is one more: 11 there becomes 12 here.
        for (int i = 0; i < 3; ++i)
            a.KikanTsukisu[i] = fnGetMonthCount(a.SIME, a.KISHU_A[i], a.KIMATU_A[i]) + 1;

        // Settings of the data set.
        a.KakoMeisaiUse = regInt(kKihonSettei, QStringLiteral("過去明細取り込み"), QStringLiteral("0"));
        // If this read throws, the setting counts as 0 and the load goes on. The settings read
        // around it have no such guard, and an exception from them ends the load.
        try {
            a.GassanDataKbn = Byte(regInt(kKihonSettei, QStringLiteral("合算データ区分"), QStringLiteral("0")));
        } catch (...) {
            a.GassanDataKbn = 0;
        }
        a.GassanChildCnt = regInt(kKihonSettei, QStringLiteral("合算データ数"), QStringLiteral("0"));
        regInt(kKihonSettei, QStringLiteral("一括税抜処理"), QStringLiteral("0"));
        a.KimatuZeinukiKbn = 0;
        a.KimatuZeinukiSeiseiZumi = 0;
        a.KCodeLenMode = kamokuCodeLen(regInt(kKihonSettei, QStringLiteral("科目コード桁数"), QStringLiteral("0")));
        a.HCodeLenMode = kamokuCodeLen(regInt(kKihonSettei, QStringLiteral("補助コード桁数"), QStringLiteral("0")));
        a.BCodeLenMode = kamokuCodeLen(regInt(kKihonSettei, QStringLiteral("部門コード桁数"), QStringLiteral("0")));
        const QString genka = QStringLiteral("減価償却設定");
        regInt(genka, QStringLiteral("250%定率法で償却する経過措置"), QStringLiteral("0"));
        regInt(genka, QStringLiteral("200%定率法で償却する経過措置"), QStringLiteral("0"));
        a.PrintKikanUse = regInt(kKihonSettei, QStringLiteral("印刷用期間使用区分"), QStringLiteral("0"));
        // The value is taken as a double because a TDateTime is a day number. The default text "0"
        // becomes 0, which the code above also treats as a date that is not set.
        a.PrintKISHU = readReg(kKihonSettei, QStringLiteral("印刷用期間（期首）"), QStringLiteral("日付"),
                               QStringLiteral("0")).toDouble();
        a.PrintKIMATU = readReg(kKihonSettei, QStringLiteral("印刷用期間（期末）"), QStringLiteral("日付"),
                                QStringLiteral("0")).toDouble();
        a.KobetuGenka_Use = regInt(kKihonSettei, QStringLiteral("個別原価使用区分"), QStringLiteral("0"));
        a.KobetuGenkaAlias = regText(kKihonSettei, QStringLiteral("個別原価別名"), QStringLiteral("個別原価"));
        a.KobetuGenkaLenMode =
            kobetuGenkaCodeLen(regInt(kKihonSettei, QStringLiteral("個別原価コード桁数"), QStringLiteral("0")));
        a.UseMyNumberKbn = regInt(kKihonSettei, QStringLiteral("＃USE"), QStringLiteral("0"));
        a.MyNumberPassWord = regText(kKihonSettei, QStringLiteral("＃KEY"), QString());
        a.MyNumber = regText(kKihonSettei, QStringLiteral("＃VALUE"), QString());

        // The My Number texts are kept decoded in memory only.
        const QString key = scramblerKeyText();
        // An empty text is left as it is. Decoding goes into a local first, so the field changes
        // only after DecodeStoredText has returned. This text is decoded with a length of 8, the
        // one below with its own number of characters.
        if (!a.MyNumberPassWord.isEmpty()) {
            QString clear;
            DecodeStoredText(a.MyNumberPassWord, key, 8, clear);
            a.MyNumberPassWord = clear;
        }
        if (!a.MyNumber.isEmpty()) {
            QString clear;
            DecodeStoredText(a.MyNumber, key, Integer(a.MyNumber.size()), clear);
            a.MyNumber = clear;
        }

        a.UseKelvashCloudKbn = 0;
        a.BUMCNT = 0;
        {
            // The first scope ended before the settings were read, so these queries need one of
            // their own. They depend on BUMON_KANRI and SITEN_KANRI, which the ACCDEF1 row has
            // already supplied.
            TransactionScope scope(IBTransactionDAT);
            TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
            // Departments are counted only when their management is switched on; otherwise BUMCNT
            // keeps the 0 set above. The row with an empty BCODE is left out of the count.
            if (a.BUMON_KANRI != 0) {
                q.SetSQL(QStringLiteral("SELECT COUNT(BCODE) AS RECCNT FROM BUMONMST\nWHERE BCODE<>''"));
                q.ExecQuery();
                a.BUMCNT = q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
                q.Close();
            }
            QString sql = QStringLiteral("SELECT COUNT(*) AS RECCNT FROM SISETUMST\n"
                                         "WHERE (XSTR LIKE '%RENDOCODE=%')");
            // With SITEN_KANRI 1, rows with an empty SCODE do not count. The condition is appended
            // to the text, so the statement above must keep its WHERE clause at the end.
            if (a.SITEN_KANRI == 1) sql += QStringLiteral("\nAND (SCODE<>'')");
            q.SetSQL(sql);
            q.ExecQuery();
            a.UseVemmerClub_RendoCD = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
            q.Close();

            // The descending sort puts the highest version first, and only that row is read: of
            // 6.9.9 and 7.0.1 it takes 7, 0, 1. An empty ACCVERSION leaves 0.0.0, which the
            // password step below treats as older than 7.
            a.DataVerMajor = a.DataVerMinor = a.DataVerRev = 0;
            q.SetSQL(QStringLiteral("SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION\n"
                                    "ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
            q.ExecQuery();
            if (!q.Eof()) {
                a.DataVerMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
                a.DataVerMinor = q.FieldByName(QStringLiteral("MINOR1")).AsInteger();
                a.DataVerRev = q.FieldByName(QStringLiteral("MINOR2")).AsInteger();
            }
            q.Close();
            scope.Commit();
        }

        // The data password, in clear text in memory only.
        a.DataPassword = fnTrimZenkaku(regText(kKihonSettei, QStringLiteral("データパスワード"), QString()));
        // Needs DataVerMajor from the query above. From major version 7 on, the value comes from
        // the second setting and replaces the one just read, with no way back to it: when decoding
        // answers false or throws a standard exception, DataPassword ends up empty and the load
        // continues. Data below 7 keeps the first setting as it was read.
        if (a.DataVerMajor >= 7) {
            TEasyEncodeInfo info;
            info.SecretKey = key;
            info.EncodeLength = 8;
            info.ValidLength = 8;
            info.EncodeText =
                fnTrimZenkaku(regText(kKihonSettei, QStringLiteral("データパスワードV2"), QString()));
            try {
                a.DataPassword = EasyDecode(info) ? info.BasicText : QString();
            } catch (const std::exception&) {
                a.DataPassword.clear();
            }
        }

        a.OutputSwkRecKbn = a.SITEN_KANRI == 0 ? 1 : SysDef.SotaiSiwakeNoHyoji;

        // The first three flags come from the settings, and only the 8% one defaults to true; the
        // last two are fixed to true. MakeZeirituList takes no arguments, so all five must be set
        // before it is called.
        a.UseZeiritu[0] = regBool(kKihonSettei, QStringLiteral("使用税率3%"), QStringLiteral("FALSE"));
        a.UseZeiritu[1] = regBool(kKihonSettei, QStringLiteral("使用税率5%"), QStringLiteral("FALSE"));
        a.UseZeiritu[2] = regBool(kKihonSettei, QStringLiteral("使用税率8%"), QStringLiteral("TRUE"));
        a.UseZeiritu[3] = true;
        a.UseZeiritu[4] = true;
        MakeZeirituList();

        // The month arguments are 2, 5 and 8, which give three closing dates within the year; the
        // fourth entry is the year end itself.
        for (int i = 0; i < 3; ++i) a.KessanHizuke[i] = CutoffDateOfMonth(2 + 3 * i, a.SIME, a.KISHU);
        a.KessanHizuke[3] = a.KIMATU;
        bool fixOnClosing = false;
        // The stored audit date decides only the default of the setting below. If it equals one of
        // the four closing dates exactly, the default is TRUE, otherwise FALSE.
        for (TDateTime d : a.KessanHizuke) fixOnClosing = fixOnClosing || (a.KANSA_FIXDATE == d);
        a.KANSA_FIXKessanSiwake = regBool(kKihonSettei, QStringLiteral("監査処理＿決算仕訳含む"),
                                          fixOnClosing ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));

        // Code editors.
        cxEditRepo_Text_SCODE.MaxLength = 2;
        // The fixed lengths are set on every load, so nothing from a previously opened company
        // remains. Only an OEM edition then replaces them with the lengths of the modes read
        // above, and the Syohyo editor keeps 6 unless KobetuGenka_Use is 1. The SCODE editor stays
        // at 2 in either case.
        cxEditRepo_Text_BCODE.MaxLength = 4;
        cxEditRepo_Text_KCODE.MaxLength = 4;
        cxEditRepo_Text_HCODE.MaxLength = 4;
        cxEditRepo_Text_Syohyo.MaxLength = 6;
        if (IsOemEdition(OemEdition)) {
            cxEditRepo_Text_BCODE.MaxLength = KamokuCodeLengths[a.BCodeLenMode];
            cxEditRepo_Text_KCODE.MaxLength = KamokuCodeLengths[a.KCodeLenMode];
            cxEditRepo_Text_HCODE.MaxLength = KamokuCodeLengths[a.HCodeLenMode];
            if (a.KobetuGenka_Use == 1)
                cxEditRepo_Text_Syohyo.MaxLength = KobetuGenkaCodeLengths[a.KobetuGenkaLenMode];
        }
        return true;
    } catch (const std::exception& e) {
        // Only exceptions derived from std::exception are reported and turned into false; anything
        // else passes on to the caller.
        reportError(e, QStringLiteral("TDM.fnGetAccInfo"), kMessage, true);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Tax-class master and total-line names
// ---------------------------------------------------------------------------------------------

bool TDM::fnGetTaxMst(TTaxKbnList& ATaxKbnList) {
    // A list that already has entries is taken as loaded and no query runs. To read TAXMST again,
    // the caller has to pass an empty list.
    if (!ATaxKbnList.isEmpty()) return true;
    try {
        TransactionScope scope(IBTransactionDAT);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT COUNT(TAX_CODE) AS RECCNT FROM TAXMST"));
        q.ExecQuery();
        // The count only sizes the list in advance. The rows themselves come from the second
        // query, so the result does not depend on the two agreeing.
        ATaxKbnList.reserve(q.FieldByName(QStringLiteral("RECCNT")).AsInteger());
        q.Close();
        q.SetSQL(QStringLiteral("SELECT TAX_CODE,TAX_REC,TAX_GNAM,TAX_NAME,TAX_HOUSIKI,TAX_UH,TAX_DAC,TAX_NAME2\n"
                                "FROM TAXMST\n"
                                "ORDER BY TAX_CODE"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TTaxKbnRec r;
            r.TCODE = q.FieldByName(QStringLiteral("TAX_CODE")).AsInteger();
            r.TNAME = q.FieldByName(QStringLiteral("TAX_NAME")).AsString();
            r.GNAME = q.FieldByName(QStringLiteral("TAX_GNAM")).AsString();
            r.SinkokuKbn = q.FieldByName(QStringLiteral("TAX_HOUSIKI")).AsInteger();
            r.KariukeKaribaraiKbn = q.FieldByName(QStringLiteral("TAX_UH")).AsInteger();
            r.TaishakuKbn = q.FieldByName(QStringLiteral("TAX_DAC")).AsInteger();
            // The class follows from the code's range alone: 150 and 650 give 1, 550 and 750 give
            // 2, and codes outside these ranges, such as 99 or 800, give 0.
            if ((r.TCODE >= 100 && r.TCODE <= 499) || (r.TCODE >= 600 && r.TCODE <= 699)) r.ClassKbn = 1;
            else if ((r.TCODE >= 500 && r.TCODE <= 599) || (r.TCODE >= 700 && r.TCODE <= 799)) r.ClassKbn = 2;
            else r.ClassKbn = 0;
            ATaxKbnList.append(r);
        }
        q.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetTaxMst"), QStringLiteral("消費税区分マスタの取得に失敗しました。"), true);
        return false;
    }
}

// Answers an empty text both when no row has the group and when the read fails; only the failure
// is reported. If several rows match, the last one fetched wins.
QString TDM::fnGetAccTotalName(const QString& AKGroup, const QString& AField) {
    QString result;
    try {
        TransactionScope scope(IBTransactionDAT);
        const QString column = checkedTotalNameColumn(IBDatabaseDAT, IBTransactionDAT, AField);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("SELECT %1 FROM ACCTOTALNAME\nWHERE KGROUP=:KGROUP").arg(column));
        q.ParamByName(QStringLiteral("KGROUP")).setString(AKGroup);
        for (q.ExecQuery(); !q.Eof(); q.Next()) result = q.Fields(0).AsString();
        q.Close();
        scope.Commit();
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.fnGetAccTotalName"), QStringLiteral("集計名称の取得に失敗しました。"),
                    true);
        result.clear();
    }
    return result;
}

// True means that the update ran and was committed, not that a row with this KGROUP existed: the
// number of changed rows is not looked at. The column goes through the same check as for reading,
// while the value and the group are bound as parameters.
bool TDM::fnPutAccTotalName(const QString& AKGroup, const QString& AField, const QString& AValue) {
    try {
        TransactionScope scope(IBTransactionDAT);
        const QString column = checkedTotalNameColumn(IBDatabaseDAT, IBTransactionDAT, AField);
        TIBSQL q(&IBDatabaseDAT, &IBTransactionDAT);
        q.SetSQL(QStringLiteral("UPDATE ACCTOTALNAME SET %1=:VALUE\nWHERE KGROUP=:KGROUP").arg(column));
        q.ParamByName(QStringLiteral("VALUE")).setString(AValue);
        q.ParamByName(QStringLiteral("KGROUP")).setString(AKGroup);
        q.ExecQuery();
        q.Close();
        scope.Commit();
        return true;
    } catch (const std::exception& e) {
        reportError(e, QStringLiteral("TDM.pcPutAccTotalName"), QStringLiteral("集計名称の更新に失敗しました。"),
                    true);
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Data kind and type names
// ---------------------------------------------------------------------------------------------

TMqZaimuDataType TDM::GetZaimuDataType() { return GetZaimuDataType(AccInf.DATATYPE, AccInf.CODETYPE); }

// More than a lookup: each call also runs the hook, if one is set, with the kind it found. Asking
// about a type other than the open company's therefore prepares the tables for that other type.
// Only type 3 with code type 1 gives mqztTessivo.
TMqZaimuDataType TDM::GetZaimuDataType(Integer ADataType, Integer ACodeType) {
    const TMqZaimuDataType kind = ADataType == 3 && ACodeType == 1 ? mqztTessivo : mqztBasic;
    // The statement line table and the cash-flow items must match the data that is read.
    if (const TStatementTablesFunc& prepare = StatementTablesHook()) prepare(Byte(kind));
    return kind;
}

QString TDM::fnGetDataTypeName(Integer ADataType) {
    switch (ADataType) {
    case 1: return QStringLiteral("法人");
    case 2: return QStringLiteral("個人");
    case 3: return QStringLiteral("医療法人");
    default:
        throw std::runtime_error(
            QStringLiteral("このプログラムでは、該当のデータタイプを処理することが出来ません。(DataType=%1)")
                .arg(ADataType)
                .toStdString());
    }
}

// With AMerge the method calls itself for the plain name and puts the data type in front, joined
// by a full-width slash only if there is a name: 2 and 4 give 個人／農業, while 1 and 1 give just 法人.
// An invalid pair throws in both forms.
QString TDM::fnGetCodeTypeName(Integer ADataType, Integer ACodeType, bool AMerge) {
    if (AMerge) {
        const QString name = fnGetCodeTypeName(ADataType, ACodeType, false);
        QString result = fnGetDataTypeName(ADataType);
        if (!name.isEmpty()) result += QStringLiteral("／") + name;
        return result;
    }
    // Declared to return QString although it always throws, so that it fits into the conditional
    // expression and the return statements below.
    auto refuse = [ACodeType]() -> QString {
        throw std::runtime_error(
            QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=%1)")
                .arg(ACodeType)
                .toStdString());
    };
    switch (ADataType) {
    case 1:
    case 3:
        return ACodeType == 1 ? QString() : refuse();
    case 2:
        switch (ACodeType) {
        case 1: return QStringLiteral("一般");
        case 2: return QStringLiteral("不動産");
        case 3: return QStringLiteral("クリニック");
        case 4: return QStringLiteral("農業");
        default: return refuse();
        }
    default:
        return fnGetDataTypeName(ADataType); // raises the data-type message
    }
}

// Unlike the name lookups this never throws for an unsupported pair but answers false, with a
// message only on request. Types 1 and 3 need code type 1. Type 2 allows codes 1 to 4 from program
// version 6 and 1 to 3 for versions 3 to 5, so type 2 with code 4 passes in version 6 but not in
// 5. When neither version branch applies, as below version 3, the answer stays true.
bool TDM::IsConnectDataType(Integer ADataType, Integer ACodeType, bool AMessageOut) {
    const bool minorRevOk = SysDef.AppVerMinor >= 0 && SysDef.AppVerRev >= 0;
    bool ok = true;
    if (SysDef.AppVerMajor >= 6 && minorRevOk) {
        if (ADataType == 1 || ADataType == 3) ok = ACodeType == 1;
        else if (ADataType == 2) ok = ACodeType >= 1 && ACodeType <= 4;
        else ok = false;
    } else if (SysDef.AppVerMajor >= 3 && minorRevOk) {
        if (ADataType == 1 || ADataType == 3) ok = ACodeType == 1;
        else if (ADataType == 2) ok = ACodeType >= 1 && ACodeType <= 3;
        else ok = false;
    }
    if (!ok && AMessageOut)
        ShowMessageText(0, QStringLiteral("お使いのプログラムバージョンでは、このデータを処理することが出来ません。"),
                        {mbOK});
    return ok;
}
