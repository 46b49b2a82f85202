// The statement of changes in net assets: its settings (assignment lists, working settings file,
// the copies between the file and the company's settings store), the equity-statement step and
// the writer of its sub-tree.
#include "export/hj21.h"

#include <QDir>
#include <QRegularExpression>

#include <charconv>
#include <map>
#include <stdexcept>

#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction_dberror.h"
#include "export/ComDataExp.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

using platform::ibx::EIBError;
using platform::ibx::TIBQuery;
using platform::ibx::TIBTransaction;

// ---------------------------------------------------------------------------------------------
// Amount texts
// ---------------------------------------------------------------------------------------------

std::string_view fnFormatCurrSharpUtf8(Currency AValue, char (&ABuffer)[24]) {
    // Rounding comes before the zero test: 0.4 becomes an empty text, 0.5 becomes "1" and -1234.5
    // becomes "-1235". The result points into the caller's ABuffer, so it is valid only as long as
    // that buffer lives and is not written again.
    const std::int64_t whole = AValue.toInt64(TRoundingMode::HalfAwayFromZero);
    if (whole == 0)
        return {};
    // A 64-bit integer needs at most 20 characters with its sign, so 24 are enough and the error
    // code of to_chars is not looked at. No terminating zero is written; the length in the
    // returned view is the only end mark.
    const auto end = std::to_chars(ABuffer, ABuffer + sizeof ABuffer, whole).ptr;
    return {ABuffer, std::size_t(end - ABuffer)};
}

// The buffer is local, so the text is copied into a QString before returning. Zero gives an empty
// text.
QString fnFormatCurrSharp(Currency AValue) {
    char buffer[24];
    const std::string_view text = fnFormatCurrSharpUtf8(AValue, buffer);
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// This is the variant for fields that must show a figure: an amount that rounds to zero gives "0"
// where fnFormatCurrSharp gives an empty text.
QString fnFormatCurrSharpZero(Currency AValue) {
    return QString::number(AValue.toInt64(TRoundingMode::HalfAwayFromZero));
}

// The counterpart of the formatters: a text that cannot be parsed counts as zero. The equity step
// relies on it, because it keeps running sums as formatted texts and reads them back before each
// addition.
Currency fnTextToCurr0(const QString& AText) {
    Currency c;
    return Currency::tryParse(AText, c) ? c : Currency();
}

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------

const std::array<QString, 26> HendouKamokuNames{
    QStringLiteral("資本金"),
    QStringLiteral("資本剰余金"),
    QStringLiteral("資本準備金"),
    QStringLiteral("その他資本剰余金"),
    QStringLiteral("利益剰余金"),
    QStringLiteral("利益準備金"),
    QStringLiteral("その他利益剰余金"),
    QStringLiteral("金属鉱業等鉱害防止準備金"),
    QStringLiteral("特定災害防止準備金"),
    QStringLiteral("特定都市鉄道整備準備金"),
    QStringLiteral("使用済核燃料再処理準備金"),
    QStringLiteral("原子力発電施設解体準備金"),
    QStringLiteral("異常危険準備金"),
    QStringLiteral("特別修繕準備金"),
    QStringLiteral("固定資産圧縮積立金"),
    QStringLiteral("特別償却準備金"),
    QStringLiteral("海外投資等損失準備金"),
    QStringLiteral("繰越利益剰余金"),
    QStringLiteral("自己株式"),
    QStringLiteral("評価・換算差額等"),
    QStringLiteral("その他有価証券評価差額金"),
    QStringLiteral("繰延ヘッジ損益"),
    QStringLiteral("土地再評価差額金"),
    QStringLiteral("新株予約権"),
    QStringLiteral("非支配株主持分"),
    QStringLiteral("※※　独自科目　※※"),
};

// THojinZeiWariateItem::Index is a position in this table, but the settings file holds the text
// itself. Entries can therefore be moved without harm to saved assignments, while a changed text
// is no longer found and leaves its row unassigned. The same holds for HendouKamokuNames.
const std::array<QString, 15> HendouJiyuuNames{
    QStringLiteral("新株の発行"),
    QStringLiteral("自己株式の取得"),
    QStringLiteral("自己株式の処分"),
    QStringLiteral("自己株式の消却"),
    QStringLiteral("株主資本以外の項目の当期変動額（純額）"),
    QStringLiteral("特別償却準備金の積立"),
    QStringLiteral("特別償却準備金の取崩"),
    QStringLiteral("当期純利益"),
    QStringLiteral("剰余金の配当"),
    QStringLiteral("剰余金（その他資本剰余金）の配当"),
    QStringLiteral("固定資産圧縮積立金の積立"),
    QStringLiteral("固定資産圧縮積立金の取崩"),
    QStringLiteral("海外投資等損失準備金の積立"),
    QStringLiteral("海外投資等損失準備金の取崩"),
    QStringLiteral("※※　独自事由　※※"),
};

namespace {

// These two marks must stay equal to the last entries of the two tables. The step searches the
// chosen text for them to decide whether the company's own name replaces the standard one.
const QString OwnKamokuMark = QStringLiteral("※※　独自科目　※※");
const QString OwnJiyuuMark = QStringLiteral("※※　独自事由　※※");
// The same key is used in two sections of the file: one holds the switch of this statement, the
// other the switch of the ledger.
const QString KeySakusei = QStringLiteral("SakuseiKubun");
// The prefix is followed by the row's ZNQ4Code, so group 3100 with sub-record 5 is kept under
// "HJ21_Kamoku_31005".
const QString KeyKamokuPrefix = QStringLiteral("HJ21_Kamoku_");
const QString KeyJiyuuPrefix = QStringLiteral("HJ21_Jiyuu_");

// Group, key and type together name the one store entry that holds the whole settings file as
// text. Reading and writing must use the same three, or the saved settings are not found again.
const QString StoreGroup = QStringLiteral("Ovren連動");
const QString StoreKey = QStringLiteral("設定情報");
const QString StoreType = QStringLiteral("メモ");

// Turns a missing data module into an exception, so that callers can use the reference without a
// test of their own.
TDM& dataModule() {
    if (!DM)
        throw std::runtime_error("会社データベースが開かれていません。");
    return *DM;
}

// A query on the company database in the transaction the figures are read in: the export's
// snapshot while there is one, so that the lists and amounts are of the same state as the
// statements; otherwise the company transaction.
std::unique_ptr<TIBQuery> readingQuery() {
    // A null query is turned into an exception here, so callers may dereference the result at
    // once. Each call gives a query of its own, owned by the caller.
    auto q = CreateBalanceQuery(false);
    if (!q)
        throw std::runtime_error("会社データベースが開かれていません。");
    return q;
}

// The first match wins and the comparison is exact; -1 is also the mark for "not assigned" in
// THojinZeiWariateItem::Index.
template <std::size_t N>
Integer indexOfText(const std::array<QString, N>& ATable, const QString& AText) {
    for (std::size_t i = 0; i < N; ++i)
        if (ATable[i] == AText)
            return Integer(i);
    return -1;
}

// Only rows already in the list are looked up, so the list has to be filled before the file is
// read. A missing key or a text no longer in the table leaves the row as it was, which for a
// freshly filled list is Index -1.
void readAssignments(const platform::IniFile& AIni, const QString& APrefix,
                     std::vector<THojinZeiWariateItem>& ARows, const auto& ATable) {
    for (THojinZeiWariateItem& row : ARows) {
        const QString value = AIni.readString(OvRendoSectionHendou, APrefix + row.ZNQ4Code, QString());
        if (value.isEmpty())
            continue;
        const Integer index = indexOfText(ATable, value);
        if (index >= 0) {
            row.Index = index;
            row.Item = value;
        }
    }
}

// Rows with Index -1 write nothing. For the others at() checks the position, so an index outside
// the table raises an exception instead of reading past its end.
void writeAssignments(platform::IniFile& AIni, const QString& APrefix,
                      const std::vector<THojinZeiWariateItem>& ARows, const auto& ATable) {
    for (const THojinZeiWariateItem& row : ARows)
        if (row.Index != -1)
            AIni.writeString(OvRendoSectionHendou, APrefix + row.ZNQ4Code,
                             ATable.at(std::size_t(row.Index)));
}

// A text as a string list holds it: every line followed by CR LF.
QString stringListText(const QString& AText) {
    // CR LF has to be the first alternative: with a single CR before it, one Windows line break
    // would count as two and put an empty line between all lines.
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    if (AText.isEmpty())
        return QString();
    QStringList lines = AText.split(lineBreak);
    // A text that ends in a line break splits into one empty piece too many. Dropping it makes a
    // second pass harmless: "a\nb" becomes two lines each ended by CR LF, and that result comes
    // out unchanged. Only one piece is dropped, so real empty lines at the end remain.
    if (lines.last().isEmpty())
        lines.removeLast();
    QString r;
    for (const QString& l : lines)
        r += l + QStringLiteral("\r\n");
    return r;
}

} // namespace

QString THojinZeiKabunusiSihonHendouKeisansyo::IniFilePath() {
    // The configured folder goes first, and the platform's temporary folder is asked for only when
    // none is set.
    const QString temp = SysDef.TEMP.isEmpty() ? platform::tempFolder() : SysDef.TEMP;
    // Never a bare file name: that would put the file into whatever the current folder is.
    if (temp.isEmpty())
        throw std::runtime_error("作業用の設定ファイルを置く一時フォルダを作成できません。");
    return QDir(temp).filePath(OvRendoIniName);
}

// The error is recorded before the message is shown, so the caller can still ask for kind and text
// after fnSetKamokuList or fnSetHendouJiyuuList has returned false. A failure is thus both
// reported to the operator and kept for the export.
void THojinZeiKabunusiSihonHendouKeisansyo::listFailed(TListError AKind, const QString& APrefix,
                                                       const QString& AText) {
    FListError = AKind;
    FListErrorText = AText;
    pcShowErrorDetail(APrefix + AText + QStringLiteral("\r\r"), QString(), mtError);
}

// Lists the equity groups in use, one row for each pair of group and sub-record, with no
// assignment yet; pcReadIniFile adds the assignments afterwards. It returns false instead of
// throwing once the reading has begun and fails with a standard exception, and LastListError then
// tells the kind. Its numbering within a group must match the way EquityStep counts the statement
// rows.
bool THojinZeiKabunusiSihonHendouKeisansyo::fnSetKamokuList() {
    FListError = TListError::None;
    FListErrorText.clear();
    // The list is first given its full size, which serves as the upper limit in the loop, and is
    // cut to the rows really filled at the end. After a failure that cut has not happened, so the
    // contents must not be used as a list.
    SihonnobuItem.assign(MaxSihonnobuItems, THojinZeiWariateItem{});
    const QString dbPrefix = QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r");
    const QString otherPrefix = QStringLiteral("例外エラー\r");
    if (!DM) {
        listFailed(TListError::Other, otherPrefix, QStringLiteral("the company database is not open"));
        return false;
    }
    platform::ibx::TransactionScope tr(BalanceTransaction(dataModule().IBTransactionDAT));
    // Two queries are needed because names is opened inside the loop while the cursor of groups is
    // still open.
    const auto groupsQuery = readingQuery();
    const auto namesQuery = readingQuery();
    TIBQuery& groups = *groupsQuery;
    TIBQuery& names = *namesQuery;
    try {
        names.Close();
        names.SetSQL(QStringLiteral("SELECT K.KNAME FROM KAMOKUMST K\n"
                                    "INNER JOIN EXTERKS KS ON (K.EXT1_KS = KS.REC)\n"
                                    "WHERE (KS.KGROUP=:KGROUP AND KS.SUBREC=:SUBREC)"));
        groups.Close();
        // DISTINCT folds the many accounts of one sub-record into a single row. The order by group
        // is what lets the loop notice a new group by comparing with the previous one only.
        groups.SetSQL(QStringLiteral("SELECT DISTINCT KS.KGROUP,KS.SUBREC,KS.KNAME1 FROM KAMOKUMST K\n"
                                     "INNER JOIN EXTERKS KS ON (K.EXT1_KS = KS.REC)\n"
                                     "WHERE (KS.KGROUP>='3000' AND KS.KGROUP<'4000') AND (K.USE=1)\n"
                                     "ORDER BY KS.KGROUP,KS.SUBREC"));
        groups.Open();
        QString previous;
        Integer running = 0;
        std::size_t j = 0;
        while (!groups.Eof()) {
            const QString kgroup = groups.FieldByName(QStringLiteral("KGROUP")).AsString();
            const Integer subrec = groups.FieldByName(QStringLiteral("SUBREC")).AsInteger();
            QString name = fnSpaceDelete(groups.FieldByName(QStringLiteral("KNAME1")).AsString());
            if (name.isEmpty()) {
                // Any account of the group lends its name, in use or not.
                names.Close();
                names.ParamByName(QStringLiteral("KGROUP")).setString(kgroup);
                names.ParamByName(QStringLiteral("SUBREC")).setInteger(subrec);
                names.Open();
                // The search ends at the first account whose name is not blank. If there is none,
                // the sub-record is skipped before running is raised, so it leaves no gap in the
                // numbering.
                while (!names.Eof() && name.isEmpty()) {
                    name = fnSpaceDelete(names.FieldByName(QStringLiteral("KNAME")).AsString());
                    names.Next();
                }
                names.Close();
                if (name.isEmpty()) {
                    groups.Next();
                    continue;
                }
            }
            // The number starts again at 1 with each group: after 31001 and 31002, the first row
            // of group 3150 is 31501.
            if (kgroup != previous) {
                previous = kgroup;
                running = 1;
            }
            // The limit is tested before the row is touched. The exception type matters: the
            // handler for std::out_of_range below reports Overflow, which the export treats as a
            // mismatch in the assignments and not as a database failure.
            if (j >= SihonnobuItem.size())
                throw std::out_of_range("Range check error");
            THojinZeiWariateItem& row = SihonnobuItem[j];
            // Two codes are kept because they serve different purposes. ZNQ4Code uses the stored
            // sub-record and is the key in the settings file; ZNQ4Code2 uses the running number
            // and is what EquityStep looks for. With sub-records 2 and 5 in group 3100 they are
            // 31002 and 31005 against 31001 and 31002.
            row.ZNQ4Code = kgroup + QString::number(subrec);
            row.ZNQ4Code2 = kgroup + QString::number(running);
            row.ZNQ4Name = name;
            row.Item.clear();
            row.Index = -1;
            row.GCODE = kgroup;
            row.SubRec = subrec;
            ++running;
            ++j;
            groups.Next();
        }
        groups.Close();
        SihonnobuItem.resize(j);
        tr.Commit();
        return true;
    } catch (const EIBError& e) {
        groups.Close();
        names.Close();
        tr.Rollback();
        listFailed(TListError::Database, dbPrefix, e.Message());
        // What the export reports of it: the code in Japanese, not the engine's English.
        FListErrorText = fnDbErrorCodeText(e);
        // The handlers are tried in order, so the one for std::out_of_range has to stand before
        // the one for std::exception, its base class; otherwise an overflow would be reported as
        // Other.
        return false;
    } catch (const std::out_of_range& e) {
        groups.Close();
        names.Close();
        tr.Rollback();
        listFailed(TListError::Overflow, otherPrefix, QString::fromLocal8Bit(e.what()));
        return false;
    } catch (const std::exception& e) {
        groups.Close();
        names.Close();
        tr.Rollback();
        listFailed(TListError::Other, otherPrefix, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// Lists the change reasons that have a text, in the company's sort order. Like fnSetKamokuList it
// resets the recorded error at the start, leaves the rows unassigned and reports a failure by
// returning false.
bool THojinZeiKabunusiSihonHendouKeisansyo::fnSetHendouJiyuuList() {
    FListError = TListError::None;
    FListErrorText.clear();
    HendouJiyuuItem.clear();
    const QString otherPrefix = QStringLiteral("例外エラー\r");
    if (!DM) {
        listFailed(TListError::Other, otherPrefix, QStringLiteral("the company database is not open"));
        return false;
    }
    platform::ibx::TransactionScope tr(BalanceTransaction(dataModule().IBTransactionDAT));
    const auto query = readingQuery();
    TIBQuery& q = *query;
    try {
        q.Close();
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM KES_HENDOUKEISAN\n"
                                "WHERE (JIYUU<>'')"));
        q.Open();
        const Integer count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        // The list is sized from the count before the rows are read. A negative count is taken as
        // zero, because the cast to an unsigned size would make it enormous.
        HendouJiyuuItem.assign(std::size_t(std::max(count, 0)), THojinZeiWariateItem{});
        if (count > 0) {
            q.SetSQL(QStringLiteral("SELECT REC,SORTKEY,JIYUU FROM KES_HENDOUKEISAN\n"
                                    "WHERE (JIYUU<>'')\n"
                                    "ORDER BY SORTKEY"));
            q.Open();
            std::size_t i = 0;
            // Both limits are needed, since count and rows come from two separate statements:
            // surplus rows are left out, and if fewer arrive the resize after the loop removes the
            // unused tail.
            while (!q.Eof() && i < HendouJiyuuItem.size()) {
                THojinZeiWariateItem& row = HendouJiyuuItem[i++];
                // The record number serves as the code. It is the key in the settings file and
                // also what findReason compares with the REC of each amount, so it must be the
                // plain decimal text in both places.
                row.ZNQ4Code = QString::number(q.FieldByName(QStringLiteral("REC")).AsInteger());
                row.ZNQ4Name = q.FieldByName(QStringLiteral("JIYUU")).AsString();
                row.Item.clear();
                row.Index = -1;
                q.Next();
            }
            q.Close();
            HendouJiyuuItem.resize(i);
        }
        tr.Commit();
        return true;
    } catch (const EIBError& e) {
        q.Close();
        tr.Rollback();
        listFailed(TListError::Database, QStringLiteral("ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r"), e.Message());
        FListErrorText = fnDbErrorCodeText(e);
        return false;
    } catch (const std::exception& e) {
        q.Close();
        tr.Rollback();
        listFailed(TListError::Other, otherPrefix, QString::fromLocal8Bit(e.what()));
        return false;
    }
}

// Both lists have to be filled first, because only their existing rows are looked up. A missing
// switch reads as 1, so with an empty file the statement and the ledger are both made.
void THojinZeiKabunusiSihonHendouKeisansyo::pcReadIniFile() {
    const platform::IniFile ini(IniFilePath());
    HendouKeisansyoSakusei = ini.readInteger(OvRendoSectionHendou, KeySakusei, 1);
    readAssignments(ini, KeyKamokuPrefix, SihonnobuItem, HendouKamokuNames);
    readAssignments(ini, KeyJiyuuPrefix, HendouJiyuuItem, HendouJiyuuNames);
    MotochoSakusei = ini.readInteger(OvRendoSectionMotocho, KeySakusei, 1);
}

// The values are set in the IniFile object first and saved by updateFile, whose failure is raised
// as an exception with the file's own error text.
void THojinZeiKabunusiSihonHendouKeisansyo::pcWriteIniFile() {
    platform::IniFile ini(IniFilePath());
    ini.writeInteger(OvRendoSectionHendou, KeySakusei, HendouKeisansyoSakusei);
    writeAssignments(ini, KeyKamokuPrefix, SihonnobuItem, HendouKamokuNames);
    writeAssignments(ini, KeyJiyuuPrefix, HendouJiyuuItem, HendouJiyuuNames);
    ini.writeInteger(OvRendoSectionMotocho, KeySakusei, MotochoSakusei);
    if (!ini.updateFile())
        throw std::runtime_error(ini.errorText().toStdString());
}

// No account is exempt from change reasons, so addJiyuu goes on past its first test for every
// account.
bool THojinZeiKabunusiSihonHendouKeisansyo::IsJiyuuNasiKamoku(const QString&) const {
    return false;
}

// ---------------------------------------------------------------------------------------------
// Working settings file <-> settings store
// ---------------------------------------------------------------------------------------------

void pcOvRendoIniFromStore() {
    TDM& dm = dataModule();
    QString text;
    // Settings of older data kept in the branch master move into the store once.
    try {
        platform::ibx::TransactionScope tr(dataModule().IBTransactionDAT);
        TIBQuery& q = dm.IBQACC1;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT XSTR7 FROM SISETUMST\n"
                                "WHERE SCODE=' '"));
        q.Open();
        // If several rows match, the last one read decides; with none, the text stays empty and
        // nothing is moved.
        while (!q.Eof()) {
            const auto& f = q.FieldByName(QStringLiteral("XSTR7"));
            text = f.IsNull() ? QString() : f.AsString();
            q.Next();
        }
        q.Close();
        tr.Commit();
    } catch (const std::exception&) {
        dm.IBQACC1.Close();
        text.clear();
    }
    // The section name is the sign that the column really holds these settings; any other content
    // is left where it is.
    if (text.contains(OvRendoSectionHendou)) {
        try {
            // The store is written before the old column is emptied. If something fails in
            // between, the settings exist in both places rather than in neither, and the next call
            // finds them in the column and copies them again.
            WriteAccRegBlob(StoreGroup, StoreKey, StoreType, stringListText(text));
            platform::ibx::TransactionScope t(dm.IBTransactionDAT);
            try {
                TIBQuery& q = dm.IBQACC1;
                q.Close();
                q.SetSQL(QStringLiteral("UPDATE SISETUMST SET XSTR7=''\n"
                                        "WHERE SCODE=' '"));
                q.ExecSQL();
                q.Close();
                t.Commit();
            } catch (const std::exception&) {
                dm.IBQACC1.Close();
                t.Rollback();
            }
        } catch (const std::exception&) {
        }
    }

    // The store is read after the move, so settings taken over just now already reach the file. If
    // the read fails, the text counts as empty and the file is replaced by an empty one, which
    // leaves the defaults of pcReadIniFile in force.
    QString stored;
    try {
        QVariant v;
        ReadAccRegBlob(StoreGroup, StoreKey, StoreType, v);
        stored = v.toString();
    } catch (const std::exception&) {
        stored.clear();
    }
    QString error;
    if (!platform::replaceFileContents(THojinZeiKabunusiSihonHendouKeisansyo::IniFilePath(), // check-sources: outside data roots
                                       platform::codec::toCp932(stringListText(stored)), &error))
        throw std::runtime_error(error.toStdString());
}

// The way back: the whole file becomes one store entry, with its line ends made uniform. A file
// that cannot be read raises an exception before the store is touched, so the saved settings stay
// as they were.
void pcOvRendoIniToStore() {
    QString text;
    QString error;
    if (!platform::codec::readTextFile(THojinZeiKabunusiSihonHendouKeisansyo::IniFilePath(), text,
                                       nullptr, nullptr, &error))
        throw std::runtime_error(error.toStdString());
    WriteAccRegBlob(StoreGroup, StoreKey, StoreType, stringListText(text));
}

// ---------------------------------------------------------------------------------------------
// The equity-statement step
// ---------------------------------------------------------------------------------------------

namespace {

// Raised inside the step when a row or reason has nothing to be placed under.
struct Unplaceable {};

// Turns the statement rows into the entries of the statement. It walks the rows in sort order,
// finds the assigned account text for each equity row, and adds opening balance, movements and
// closing balance to the entry with that text. It keeps references to the caller's data, so it
// must not outlive them, and one object is good for one run because counters and the net income
// flag are not reset.
class EquityStep {
public:
    EquityStep(std::span<const TBALANCE> ARows, std::span<const TQSORT> AKeys,
               THojinZeiKabunusiSihonHendouKeisansyo& ASettings,
               std::vector<THojinZeiKabunusiSisanItemValue>& AItems)
        : rows_(ARows), keys_(AKeys), s_(ASettings), items_(AItems) {
        // Only these groups take part, each with its own count starting at 1, the same start as
        // running in fnSetKamokuList.
        for (int g : {3100, 3150, 3200, 3220, 3300, 3320, 3340, 3360, 3370, 3400, 3500, 3600})
            counters_[g] = 1;
    }

    void run() {
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            const TBALANCE& row = rowAt(keys_[i].Rec);
            bool ok = false;
            // A group that is not a number becomes 0, which is no key of counters_, so headings
            // and other lines fall out here without a special case.
            const int group = row.KAMOKU.GROUPM1.trimmed().toInt(&ok);
            const auto counter = counters_.find(ok ? group : 0);
            if (counter != counters_.end())
                addKamoku(counter->second, row);
        }
    }

private:
    const TBALANCE& rowAt(Integer ARec) const {
        // The negative test has to come first, because the cast would turn -1 into a huge unsigned
        // number. The check also covers the line taken from StatementLineTable for the net income.
        if (ARec < 0 || std::size_t(ARec) >= rows_.size())
            throw std::out_of_range("equity statement: statement row out of range");
        return rows_[std::size_t(ARec)];
    }

    // pcKabunusiSisanKamokuAdd
    void addKamoku(Integer& ACounter, const TBALANCE& R) {
        // The row is found by its place within the group: the second row of group 3100 looks for
        // "31002" in ZNQ4Code2. Statement rows and list must therefore be in the same order, or
        // amounts end up under a neighbouring account.
        const QString key = R.KAMOKU.GROUPM1 + QString::number(ACounter);
        const THojinZeiWariateItem* a = nullptr;
        for (const THojinZeiWariateItem& row : s_.SihonnobuItem)
            if (row.ZNQ4Code2 == key) {
                a = &row;
                break;
            }
        // A row without a list entry or without an assignment stops the whole statement. Leaving
        // it out silently would give a statement that does not add up.
        if (!a || a->Index < 0 || std::size_t(a->Index) >= HendouKamokuNames.size())
            throw Unplaceable{};
        const QString& text = HendouKamokuNames[std::size_t(a->Index)];

        THojinZeiKabunusiSisanItemValue* e = nullptr;
        // Accounts assigned to the same text share one entry and are added together. An account
        // with the own-name mark finds no entry under the mark, since the entry is stored under
        // the company's name, so each such account normally opens a new one.
        for (THojinZeiKabunusiSisanItemValue& item : items_)
            if (item.KAMOKU == text) {
                e = &item;
                break;
            }
        if (!e)
            e = &items_.emplace_back();

        // The names must be set before addJiyuu, which passes E.KAMOKU to IsJiyuuNasiKamoku. For a
        // shared entry VEMMER_KAMOKU ends up as the name of the last account added.
        e->VEMMER_KAMOKU = a->ZNQ4Name;
        e->KAMOKU = text.contains(OwnKamokuMark) ? a->ZNQ4Name : text;
        e->KISYUZAN = fnFormatCurrSharpZero(fnTextToCurr0(e->KISYUZAN) + R.WNUM1);
        addJiyuu(*e, a->SubRec, R);
        e->KIMATUZAN = fnFormatCurrSharp(fnTextToCurr0(e->KIMATUZAN) + R.WNUM4);
        // With no movements the change is the difference of the balances. It is worked out from
        // the accumulated texts: accounts going from 100 to 150 and from 200 to 230 under one text
        // give 50 after the first and 380 - 300 = 80 after the second. With movements, the sum
        // made by addJiyuu stands.
        if (e->HENDOUJIYUU.empty())
            e->KITYUUHENDOUGOKEI =
                fnFormatCurrSharpZero(fnTextToCurr0(e->KIMATUZAN) - fnTextToCurr0(e->KISYUZAN));
        // OUTPUT is only ever switched on, so an entry stays visible once one of its figures was
        // not zero. An entry whose three figures are zero throughout is left out by the writer.
        if (fnTextToCurr0(e->KISYUZAN) != Currency() || fnTextToCurr0(e->KITYUUHENDOUGOKEI) != Currency() ||
            fnTextToCurr0(e->KIMATUZAN) != Currency())
            e->OUTPUT = true;
        // The count goes up only after the row has been placed, and once for each row of the
        // group, to keep step with the numbering of the list.
        ++ACounter;
    }

    // Returns the movement with this text, or a new one whose texts the caller still has to set.
    // The reference is valid only until the next movement is added to the same entry, because the
    // vector may then move its elements.
    THojinZeiHendouJiyuuItemValue& movement(THojinZeiKabunusiSisanItemValue& E, const QString& AText) {
        for (THojinZeiHendouJiyuuItemValue& m : E.HENDOUJIYUU)
            if (m.JIYUU == AText)
                return m;
        return E.HENDOUJIYUU.emplace_back();
    }

    // A reason that has an amount but no assignment ends the step in the same way as an unassigned
    // account.
    const QString& reasonText(const THojinZeiWariateItem& B) const {
        if (B.Index < 0 || std::size_t(B.Index) >= HendouJiyuuNames.size())
            throw Unplaceable{};
        return HendouJiyuuNames[std::size_t(B.Index)];
    }

    // pcHendouJiyuuAdd
    void addJiyuu(THojinZeiKabunusiSisanItemValue& E, Integer ASubRec, const TBALANCE& R) {
        if (s_.IsJiyuuNasiKamoku(E.KAMOKU))
            return;
        // One query object serves every account, so it is closed before each new statement text.
        TIBQuery& q = *query_;
        q.Close();
        q.SetSQL(QStringLiteral("SELECT MIN(K.KCODE) AS KCODE FROM EXTERKS K3\n"
                                "INNER JOIN KAMOKUMST K ON (K3.REC=K.EXT1_KS)\n"
                                "WHERE (K3.KGROUP=:KGROUP) AND (K3.SUBREC=:SUBREC)"));
        q.ParamByName(QStringLiteral("KGROUP")).setString(R.KAMOKU.GROUPM1);
        q.ParamByName(QStringLiteral("SUBREC")).setInteger(ASubRec);
        q.Open();
        // MIN without GROUP BY returns one row even when nothing matches, with a null value. The
        // null test is therefore what detects a sub-record without accounts; Eof alone would not.
        const bool noAccount = q.Eof() || q.FieldByName(QStringLiteral("KCODE")).IsNull();
        q.Close();
        if (noAccount)
            return;

        // This sum covers only the movements of the current account. It is added to the entry's
        // total at the end, as the entry may already hold movements of other accounts.
        Currency total;
        q.SetSQL(QStringLiteral("SELECT H1.REC, H2.GROUPM1, H2.KINGAKU FROM KES_HENDOUKEISAN H1\n"
                                "INNER JOIN KES_HENDOUKAMOKU H2 ON (H1.REC=H2.REC)\n"
                                "WHERE H2.GROUPM1=:GROUPM1 AND H2.SUBREC=:SUBREC\n"
                                "ORDER BY H1.REC"));
        q.ParamByName(QStringLiteral("GROUPM1")).setString(R.KAMOKU.GROUPM1);
        q.ParamByName(QStringLiteral("SUBREC")).setInteger(ASubRec);
        q.Open();
        try {
            while (!q.Eof()) {
                const QString rec = QString::number(q.FieldByName(QStringLiteral("REC")).AsInteger());
                const THojinZeiWariateItem* b = findReason(rec);
                // An amount whose reason is not in the list, for instance because its text is
                // empty, is left out of both the movements and the total, so the two still agree.
                if (b) {
                    const QString& text = reasonText(*b);
                    // Amounts with the same standard text are merged: 300 and -100 under one
                    // reason give a single movement of 200. A reason with the own-name mark is
                    // stored under the company's name instead and is not found under the mark the
                    // next time.
                    THojinZeiHendouJiyuuItemValue& m = movement(E, text);
                    m.VEMMER_JIYUU = b->ZNQ4Name;
                    m.JIYUU = text.contains(OwnJiyuuMark) ? b->ZNQ4Name : text;
                    const Currency amount =
                        Currency::fromRaw(q.FieldByName(QStringLiteral("KINGAKU")).AsCurrency());
                    m.KINGAKU = fnFormatCurrSharp(fnTextToCurr0(m.KINGAKU) + amount);
                    total += amount;
                }
                q.Next();
            }
        } catch (...) {
            q.Close();
            throw;
        }
        q.Close();

        // The flag is set even if no reason 4 is listed; the net income is then not added at all.
        // Accounts that returned above for want of an account do not use up the flag, so the first
        // line that gets this far takes it.
        if (R.KAMOKU.GROUPM1 == GrpCode3340 && !netIncomeAdded_) {
            // The net income of the period belongs to retained earnings carried forward even
            // though the company keeps no change-reason amount for it; it moves one line of the
            // group only, the first, or the statement would count it once per line.
            netIncomeAdded_ = true;
            // The reason is looked up by the fixed record number 4. If it is listed but not
            // assigned, reasonText stops the step.
            if (const THojinZeiWariateItem* b = findReason(QStringLiteral("4"))) {
                const QString& text = reasonText(*b);
                THojinZeiHendouJiyuuItemValue& m = movement(E, text);
                m.JIYUU = text.contains(OwnJiyuuMark) ? b->ZNQ4Name : text;
                const Currency netIncome = rowAt(StatementLineTable.StLine45).WNUM4;
                m.KINGAKU = fnFormatCurrSharp(fnTextToCurr0(m.KINGAKU) + netIncome);
                total += netIncome;
            }
        }
        // Added, not assigned, because several accounts may share the entry. For an entry with
        // movements 300 and -100 the text is "200"; a sum of zero gives an empty text, which reads
        // back as zero.
        E.KITYUUHENDOUGOKEI = fnFormatCurrSharp(fnTextToCurr0(E.KITYUUHENDOUGOKEI) + total);
    }

    // Returns null for an unknown record number; the pointer leads into the settings' list, which
    // the step does not change.
    const THojinZeiWariateItem* findReason(const QString& ARec) const {
        for (const THojinZeiWariateItem& row : s_.HendouJiyuuItem)
            if (row.ZNQ4Code == ARec)
                return &row;
        return nullptr;
    }

    std::span<const TBALANCE> rows_;
    std::span<const TQSORT> keys_;
    THojinZeiKabunusiSihonHendouKeisansyo& s_;
    std::vector<THojinZeiKabunusiSisanItemValue>& items_;
    std::map<int, Integer> counters_;
    bool netIncomeAdded_ = false;
    // Created together with the object, so a closed company database already raises an exception
    // in the constructor, before any row is handled.
    const std::unique_ptr<TIBQuery> query_ = readingQuery();
};

} // namespace

// Runs the whole step: load the two lists, read the assignments, build the entries. It returns 1
// on success or when the statement is switched off, and KabunusiSisanMismatch when the assignments
// do not fit the accounts. The two switches are handed back through the reference parameters, and
// the caller goes by those values when it decides what to write.
Integer fnKabunusiSisanSakusei(std::span<const TBALANCE> FBalanceRec,
                               std::span<const TQSORT> FBalanceSortRec,
                               Integer& FHendouKeisansyoSakusei, Integer& FMotochoSakusei,
                               std::vector<THojinZeiKabunusiSisanItemValue>& KabunusiSisan_VALUE) {
    using TListError = THojinZeiKabunusiSihonHendouKeisansyo::TListError;
    THojinZeiKabunusiSihonHendouKeisansyo S;
    const bool kamokuOk = S.fnSetKamokuList();
    // The error has to be saved now, because fnSetHendouJiyuuList clears the recorded kind and
    // text when it starts.
    const TListError kamokuError = S.LastListError();
    const QString kamokuErrorText = S.LastListErrorText();
    const bool jiyuuOk = S.fnSetHendouJiyuuList();
    // Read after both lists are filled and before their errors are judged. A company that has
    // switched the statement off is thus not stopped by a list that could not be loaded.
    S.pcReadIniFile();
    FHendouKeisansyoSakusei = S.HendouKeisansyoSakusei;
    FMotochoSakusei = S.MotochoSakusei;
    if (FHendouKeisansyoSakusei == 0)
        return 1;

    // A list that is short because the database could not be read would misplace rows; more
    // groups than the list holds is an assignment the operator has to look at again.
    if (!kamokuOk && kamokuError == TListError::Overflow)
        return KabunusiSisanMismatch;
    // If both lists failed, the first failure is the one reported.
    if (!kamokuOk || !jiyuuOk)
        throw EDataExportError(EDataExportError::accountSummaryFailed().Message(),
                               kamokuOk ? S.LastListErrorText() : kamokuErrorText,
                               DataExportCode::Summary);

    platform::ibx::TransactionScope tr(BalanceTransaction(dataModule().IBTransactionDAT));
    // The step adds to whatever entries it finds, so left-over ones from an earlier run would be
    // counted again.
    KabunusiSisan_VALUE.clear();
    try {
        // The step object is a temporary: its query is gone when this statement ends, before the
        // transaction is committed or the handler below runs.
        EquityStep(FBalanceRec, FBalanceSortRec, S, KabunusiSisan_VALUE).run();
    } catch (const Unplaceable&) {
        // Entries made before the failing row are incomplete and are dropped, so the caller
        // receives either the full statement or none.
        KabunusiSisan_VALUE.clear();
        return KabunusiSisanMismatch;
    }
    tr.Commit();
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Writer
// ---------------------------------------------------------------------------------------------

void writeStatementChangesNetAssets(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                    const std::vector<THojinZeiKabunusiSisanItemValue>& AItems) {
    // The caller must have put the DATA element at level 0. From there level 1 is the statement,
    // level 2 one account, level 3 its changes and level 4 a single change.
    XmlElement* data = AStack.at(0);
    if (!data)
        throw std::invalid_argument("writeStatementChangesNetAssets: the DATA element is not on the node stack");
    const QString none;
    XmlElement* statement = ADoc.fnXmlNewChildNode(data, XmlTagNames[3], none, none);
    AStack.set(1, statement);
    AStack.clear(2);
    ADoc.fnXmlNewChildBottomNode(statement, QStringLiteral("Select"), QStringLiteral("1"), none, none);
    for (const THojinZeiKabunusiSisanItemValue& item : AItems) {
        // The step keeps entries without any figure in the list, because later accounts may still
        // add to them; they are sorted out only here.
        if (!item.OUTPUT)
            continue;
        XmlElement* entry = ADoc.fnXmlNewChildNode(statement, XmlTagNames[51], none, none);
        AStack.set(2, entry);
        ADoc.fnXmlNewChildBottomNode(entry, XmlTagNames[52], item.KAMOKU, none, none);
        ADoc.fnXmlNewChildBottomNode(entry, XmlTagNames[53], item.KISYUZAN, none, none);
        XmlElement* changes = ADoc.fnXmlNewChildNode(entry, XmlTagNames[54], none, none);
        AStack.set(3, changes);
        // The total of the changes comes before the single changes, and the closing balance
        // follows after all of them, directly under the account. The sequence of these calls fixes
        // the order in which the elements are created.
        ADoc.fnXmlNewChildBottomNode(changes, XmlTagNames[55], item.KITYUUHENDOUGOKEI, none, none);
        for (const THojinZeiHendouJiyuuItemValue& m : item.HENDOUJIYUU) {
            XmlElement* change = ADoc.fnXmlNewChildNode(changes, XmlTagNames[56], none, none);
            AStack.set(4, change);
            ADoc.fnXmlNewChildBottomNode(change, XmlTagNames[57], m.JIYUU, none, none);
            ADoc.fnXmlNewChildBottomNode(change, XmlTagNames[58], m.KINGAKU, none, none);
        }
        ADoc.fnXmlNewChildBottomNode(entry, XmlTagNames[59], item.KIMATUZAN, none, none);
    }
}
