/*
 * Adds rows to company databases that already hold their schema and accounting data, with one
 * entry point for each kind of company. The corporation's routine works on a connection its caller
 * has opened, and turns the equity lines of the generated statement layout into a settings memo.
 * The medical routine opens and closes its own connection and writes fixed texts. Both run their
 * statements in a single transaction committed at the end, and share the helper for ACCREG rows.
 * The change reasons feed both a table and the memo, so their numbers must agree.
 */
#include "demodata/ExportSubtreeData.h"

#include <QDate>
#include <QStringList>


#include "demodata/CompanyData.h"
#include "demodata/SummaryWriter.h"
#include "platform/codec/codec.h"
#include "platform/ibx/ibx.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// Overwrites the row if group and code already exist, so repeating a call leaves one row. The type
// is fixed to text here. The caller starts and commits the transaction.
void accReg(TIBDatabase& db, TIBTransaction& tr, const QString& group, const QString& code, const QString& text) {
    exec(db, tr,
         "UPDATE OR INSERT INTO ACCREG (AGROUP,ACODE,ATYPE,ATEXT) VALUES (:G,:C,'文字',:T) MATCHING (AGROUP,ACODE)",
         [&](TIBSQL& q) {
             q.ParamByName("G").setString(group);
             q.ParamByName("C").setString(code);
             q.ParamByName("T").setString(text);
         });
}

// The statement's fixed item texts; a group whose name is none of them is the company's own item.
const char* const kItems[] = {"資本金", "資本剰余金", "資本準備金", "その他資本剰余金", "利益剰余金", "利益準備金",
                              "その他利益剰余金", "繰越利益剰余金", "自己株式", "評価・換算差額等",
                              "その他有価証券評価差額金", "繰延ヘッジ損益", "土地再評価差額金", "新株予約権"};
// The fallback for an equity line whose name matches no entry of kItems.
const QString kOwnItem = QStringLiteral("※※　独自科目　※※");

// name goes into the reason table, while assigned goes into the memo under the same rec. They
// differ where the statement has no matching reason text, as for REC 3.
struct Reason {
    int rec;
    const char* name;
    const char* assigned; // the statement's reason text
};
// REC 4 is the net income of the period, which the statement takes from the income statement.
const Reason kReasons[] = {
    {1, "新株の発行", "新株の発行"},
    {2, "剰余金の配当", "剰余金の配当"},
    {3, "利益準備金の積立", "※※　独自事由　※※"},
    {4, "当期純利益", "当期純利益"},
    {5, "評価差額の当期変動額", "株主資本以外の項目の当期変動額（純額）"},
};

// Amounts, dates and ratios are held as text too, with type telling how to read them.
struct Note {
    int row;
    const char* key;
    const char* type;
    QString value;
};

} // namespace

void writeExportSubtreeData(TIBDatabase& db, const CompanyData& data) {
    TIBTransaction tr(&db);
    tr.StartTransaction();

    for (const Reason& r : kReasons)
        exec(db, tr, "INSERT INTO KES_HENDOUKEISAN (REC,SORTKEY,JIYUU) VALUES (:R,:S,:J)", [&](TIBSQL& q) {
            q.ParamByName("R").setInteger(r.rec);
            // Sort keys run 10, 20 up to 50, which leaves room to insert a reason between two
            // others.
            q.ParamByName("S").setInteger(r.rec * 10);
            q.ParamByName("J").setString(QString::fromUtf8(r.name));
        });

    // The assignments as the wizard would have saved them: every equity line of the settlement
    // layout, by its name where the statement knows it.
    QStringList memo{QStringLiteral("[HJ_株主資本等変動計算書]"), QStringLiteral("SakuseiKubun=1")};
    for (const StatementLine& line : data.ksLines) {
        // The bounds compare as text, which orders four-digit codes like numbers: 3000 and 3110
        // stay, 4000 is skipped.
        if (line.kgroup < QLatin1String("3000") || line.kgroup >= QLatin1String("4000"))
            continue;
        QString item = kOwnItem;
        // Layout names may be padded with ASCII or full-width spaces, so both are removed before
        // comparing. The entries of kItems must therefore contain none.
        for (const char* known : kItems)
            if (QString::fromUtf8(known) == QString(line.name).remove(' ').remove(QChar(0x3000)))
                item = QString::fromUtf8(known);
        memo << QStringLiteral("HJ21_Kamoku_%1%2=%3").arg(line.kgroup).arg(line.subrec).arg(item);
    }
    for (const Reason& r : kReasons)
        memo << QStringLiteral("HJ21_Jiyuu_%1=%2").arg(r.rec).arg(QString::fromUtf8(r.assigned));
    // A key belongs to the section header above it, so this header must follow all the HJ21
    // entries.
    memo << QStringLiteral("[HJ_総勘定元帳]") << QStringLiteral("SakuseiKubun=1");
    exec(db, tr,
         "UPDATE OR INSERT INTO ACCREG_BLOB_BINARY (FGROUP,FKEY,FTYPE,FVALUE) VALUES ('Ovren連動','設定情報','メモ',:V) "
         "MATCHING (FGROUP,FKEY)",
         [&](TIBSQL& q) { q.ParamByName("V").setBytes(platform::codec::toCp932(memo.join("\r\n") + "\r\n")); });

    // The notes under the linkage template.
    accReg(db, tr, QStringLiteral("法人決算書"), QStringLiteral("個別注記表テンプレート"), QStringLiteral("Ovren連動"));
    // Dates are stored as a day count from 1899-12-30; a year ending 2025-03-31 gives 45747.
    const QString yearEnd = QString::number(QDate(1899, 12, 30).daysTo(data.fiscalEnd()));
    const Note notes[] = {
        {5, "ValuationBasisValuationMethodInventories", "文字", "最終仕入原価法による原価法"},
        {6, "DepreciationMethodFixedAssets", "文字", "有形固定資産　定率法\r\n無形固定資産　定額法"},
        {21, "DepreciationTangibleAssets", "金額", "1250000"},
        {45, "AccountingMethodConsumptionTaxes", "文字", "税抜方式"},
        {67, "NumberSharesIssuanceNewOrdinaryShares-P", "株", "200"},
        {70, "NumberSharesIssuanceNewOrdinaryShares", "株", "200"},
        {115, "TypeStocksCashDividend", "文字", "普通株式"},
        {117, "TotalDividendCashDividend", "金額", "500000"},
        {119, "RecordDateCashDividend", "日付", yearEnd},
        {159, "NameRelatedParty", "文字", "デモ 太郎"},
        {160, "RatioVotingRightsOwnedCompanyTotalVotingRightsOwnedAllShareholdersRelatedParty", "割合", "62.5"},
        {166, "TransactionType", "文字", "役員報酬"},
        {167, "TransactionAmount", "金額", "1200000"},
        {172, "NetAssetsPerShare", "金額", "68500.25"},
    };
    // These are plain inserts, unlike the ACCREG rows, so a second run would not replace the
    // earlier notes.
    for (const Note& n : notes)
        exec(db, tr,
             "INSERT INTO KESSAN_CHUKIHYO_RENDO (FRENDO_ID,FXBRL_KEY,FROW_NO,FTYPE,FVALUE) VALUES (1,:K,:R,:T,:V)",
             [&](TIBSQL& q) {
                 q.ParamByName("K").setString(QString::fromUtf8(n.key));
                 q.ParamByName("R").setInteger(n.row);
                 q.ParamByName("T").setString(QString::fromUtf8(n.type));
                 q.ParamByName("V").setString(n.value);
             });
    tr.Commit();
}

// Run this after the company's ACCDEF1 row exists, because the last statement only updates it.
void writeMedicalExportSubtreeData(const QString& companyFile, const QStringList& params) {
    TIBDatabase db;
    db.DatabaseName = companyFile;
    db.Params = params;
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    // Unlike accReg, this takes the value type from the caller, since amounts and labels are
    // mixed.
    const auto siset = [&](const QString& code, const char* type, const QString& text) {
        exec(db, tr,
             "UPDATE OR INSERT INTO SISETREG (SCODE,RGROUP,RCODE,RTYPE,RTEXT) VALUES ('','施設別決算書',:C,:T,:X) "
             "MATCHING (SCODE,RGROUP,RCODE)",
             [&](TIBSQL& q) {
                 q.ParamByName("C").setString(code);
                 q.ParamByName("T").setString(QString::fromUtf8(type));
                 q.ParamByName("X").setString(text);
             });
    };
    // Each item is a pair: the code with ￥ holds the amount, the one without it the label.
    siset("積立金取崩１￥(0)", "金額", "300000");
    siset("積立金取崩１(0)", "文字", "施設整備積立金取崩額");
    siset("利益金処分１￥(0)", "金額", "1000000");
    siset("利益金処分１(0)", "文字", "施設整備積立金");
    siset("利益金処分２￥(0)", "金額", "200000");
    siset("利益金処分２(0)", "文字", "退職給与積立金");

    const QString group = QStringLiteral("決算書");
    // Dates are split into era, year, month and day. 令和 7 is 2025, so the audit on 20 May precedes
    // the meeting on 28 May.
    const std::pair<const char*, const char*> settings[] = {
        {"総会元号", "令和"}, {"総会年", "7"}, {"総会月", "5"}, {"総会日", "28"},
        {"監査元号", "令和"}, {"監査年", "7"}, {"監査月", "5"}, {"監査日", "20"},
        {"理事１", "医療 一郎"}, {"理事２", "医療 花子"}, {"理事３", "看護 次郎"},
        {"監査１", "監査 三郎"}, {"監査２", "監査 四郎"},
    };
    for (const auto& [code, text] : settings)
        accReg(db, tr, group, QString::fromUtf8(code), QString::fromUtf8(text));
    // If no row has REC 1, this changes nothing and raises no error.
    exec(db, tr, "UPDATE ACCDEF1 SET YAKUMEI2=:Y2, YAKUMEI3=:Y3 WHERE REC=1", [](TIBSQL& q) {
        q.ParamByName("Y2").setString(QStringLiteral("理事"));
        q.ParamByName("Y3").setString(QStringLiteral("監事"));
    });
    tr.Commit();
    db.Close();
}

} // namespace demodata
