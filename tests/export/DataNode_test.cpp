// The statement fillers and the DATA node built from statement rows held in memory: headings,
// levels, signs, keys and the errors of rows without a caption or without a heading.
#include "SubtreeTestSupport.h"
#include "export/hj21.h"

#include <gtest/gtest.h>

#include <QSet>

#include <functional>

#include "balance/uAccZanCmp1.h"
#include "export/XMLSaveDoc.h"

namespace {

// A compact outline of an element and its children: Name[Label=Amount or text]{children}.
QString outline(const XmlElement* e) {
    QString s = e->name();
    if (e->hasAttribute(QStringLiteral("Label"))) {
        s += QLatin1Char('[') + e->attribute(QStringLiteral("Label"));
        if (e->hasAttribute(QStringLiteral("Amount")))
            s += QLatin1Char('=') + e->attribute(QStringLiteral("Amount"));
        else if (!e->text().isEmpty())
            s += QLatin1Char('=') + e->text();
        s += QLatin1Char(']');
    }
    if (e->firstChild()) {
        QStringList children;
        for (const XmlElement* c = e->firstChild(); c; c = c->nextSibling())
            children << outline(c);
        s += QLatin1Char('{') + children.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    return s;
}

// Statement rows as the engine leaves them, and the builder that turns them into DATA.
struct Statements {
    Statements() {
        make.FDataType = 1;
        make.FRecMax = 500;
        make.FBalanceRec.resize(500);
        make.FBalanceSortRec.resize(500);
        doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    }

    // A statement row at `index`, visited in the order rows are added (as the engine's sorted
    // keys would give them).
    void row(int index, const QString& group, const QString& caption, qint64 amount, int dac = 0, int rec = 0) {
        TBALANCE& r = make.FBalanceRec.at(std::size_t(index));
        r.KAMOKU.GROUPM1 = group;
        r.KAMOKU.GROUPM2 = group;
        r.KAMOKU.KNAME = caption;
        r.KAMOKU.DAC = dac;
        r.WMSTREC = rec;
        r.WNUM4 = Currency(amount);
        make.FBalanceSortRec.at(std::size_t(visited)) = TQSORT{group, index};
        used.insert(index);
        ++visited;
    }
    // Rows not added come after every added one, as hidden lines do.
    Integer run() {
        int k = visited;
        for (int i = 0; i < make.FRecMax; ++i)
            if (!used.contains(i))
                make.FBalanceSortRec.at(std::size_t(k++)) = TQSORT{HiddenRowKey, i};
        return make.fnHojinZaimuXmlDataNodeSakusei(doc);
    }
    QString build(const QString& statement) {
        try {
            EXPECT_EQ(run(), 1);
        } catch (const EDataExportError& e) {
            return QStringLiteral("error %1: %2").arg(e.ErrorCode()).arg(e.Context());
        }
        const XmlElement* data = doc.documentElement()->child(QStringLiteral("DATA"));
        const XmlElement* s = data ? data->child(statement) : nullptr;
        return s ? outline(s) : QStringLiteral("(missing)");
    }

    THojinZeiDataMake make;
    TXmlSaveDoc doc{QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString()};
    QSet<int> used;
    int visited = 0;
};

// The builder reads the company's settings of its further steps (the notes template, the
// appropriation settings): a data module on a fresh company database; the statement line table
// of the variant.
class DataNodeTest : public subtreetest::CompanyDbTest {
protected:
    void SetUp() override {
        CompanyDbTest::SetUp();
        InitStatementLines(medical() ? 1 : 0);
        s_ = std::make_unique<Statements>();
        s_->make.FDataType = medical() ? 3 : 1;
    }
    void TearDown() override {
        s_.reset();
        CompanyDbTest::TearDown();
    }

    void row(int index, const QString& group, const QString& caption, qint64 amount, int dac = 0, int rec = 0) {
        s_->row(index, group, caption, amount, dac, rec);
    }
    QString build(const QString& statement) { return s_->build(statement); }
    THojinZeiDataMake& make() { return s_->make; }
    TXmlSaveDoc& doc() { return s_->doc; }

private:
    std::unique_ptr<Statements> s_;
};

class MedicalDataNodeTest : public DataNodeTest {
protected:
    bool medical() const override { return true; }
};

TEST_F(DataNodeTest, BalanceSheetPlacesEveryAccountUnderItsOwnHeading) {
    row(51, "1100", "現　金", 1000, 1, 5); // record number below 10: sorts before "1100001" in the plain key
    row(52, "1100", "普通預金", 2000, 1, 12);
    row(53, "1110", "売掛金", 0, 1, 13); // zero: left out
    row(5, "1390", "流動資産合計", 3000);
    row(54, "1400", "建物", 500, 1, 3);
    row(55, "1400", "減価償却累計額", 100, 2, 15); // deducted account: sign reversed
    row(6, "1580", "有形固定資産合計", 400);
    row(7, "1680", "無形固定資産合計", 0);
    row(9, "1790", "固定資産合計", 400);
    row(11, "1900", "資産合計", 3400);
    row(56, "2100", "買掛金", 300, 3, 1);
    row(12, "2180", "流動負債合計", 300);
    row(15, "2800", "負債合計", 300);
    row(57, "3100", "資本金", 1000, 3, 2);
    row(58, "3280", "【繰越利益剰余金】", 2100, 3, 4);
    row(26, "3800", "純資産合計", 3100);
    row(51 + 20, "4100", "売上高", 9999, 3, 20); // first income row: the balance sheet stops here
    row(28, "4800", "売上高合計", 9999);

    EXPECT_EQ(build(QStringLiteral("BalanceSheet")),
              "BalanceSheet{"
              "Assets[資産の部]{"
              "CurrentAssets[流動資産=3000]{Item[現金=1000],Item[普通預金=2000]},"
              "NoncurrentAssets[固定資産=400]{"
              "PropertyPlantAndEquipment[有形固定資産=400]{Item[建物=500],Item[減価償却累計額=-100]},"
              "IntangibleAssets[無形固定資産]}},"
              "Liabilities[負債の部]{CurrentLiabilities[流動負債=300]{Item[買掛金=300]}},"
              "NetAssets[純資産の部]{Item[資本金=1000],Item[繰越利益剰余金=2100]}}");
    EXPECT_EQ(make().FBalanceRec[5].KAMOKU.KNAME, "流動資産"); // the line's caption stays replaced
}

TEST_F(DataNodeTest, IncomeStatementOfACorporation) {
    row(11, "1900", "資産合計", 0);
    row(51, "4100", "売上高", 10000, 3, 1);
    row(28, "4800", "売上高合計", 10000);
    row(52, "5100", "期首商品棚卸高", 800, 1, 2);
    row(53, "5200", "仕入高", 6000, 1, 3);
    row(54, "5300", "期末商品棚卸高", 700, 1, 4); // reversed for a debit-side account
    row(55, "5300", "他勘定振替高", 50, 2, 5);   // not reversed for a deducted kind
    row(30, "5400", "売上原価合計", 6050);
    row(36, "5900", "売上総利益", 3950);
    row(56, "6100", "給料手当", 2000, 1, 6);
    row(37, "6180", "販管費計", 2000);
    row(38, "6200", "営業利益", 1950);
    row(39, "7180", "営業外収益合計", 0);
    row(41, "7300", "経常利益", 1950);
    row(44, "8290", "税引前当期純利益", 1950);
    row(57, "8300", "法人税、住民税及び事業税", 600, 1, 7);
    row(58, "8300", "法人税等調整額", 20, 2, 8);
    row(45, "8400", "当期純利益", 1370);
    row(59, "9999", "", 0); // unlisted code without caption and amount: nothing

    EXPECT_EQ(build(QStringLiteral("IncomeStatement")),
              "IncomeStatement{"
              "NetSales[売上高=10000]{Item[売上高=10000]},"
              "CostOfSales[売上原価=6050]{Item[期首商品棚卸高=800],Item[仕入高=6000],"
              "Item[期末商品棚卸高=-700],Item[他勘定振替高=50]},"
              "GrossProfit[売上総利益=3950],"
              "SellingGeneralAndAdministrativeExpenses[販売費及び一般管理費=2000]{Item[給料手当=2000]},"
              "OperatingIncome[営業利益=1950],"
              "NonOperatingIncome[営業外収益],"
              "OrdinaryIncome[経常利益=1950],"
              "IncomeBeforeIncomeTaxes[税引前当期純利益=1950],"
              "IncomeTaxes[法人税等=580]{Item[法人税、住民税及び事業税=600],Item[法人税等調整額=20]},"
              "NetIncome[当期純利益=1370]}");
}

TEST_F(DataNodeTest, CostStatementOfACorporation) {
    row(51, "5500", "期首材料棚卸高", 100, 1, 1);
    row(52, "5530", "期末材料棚卸高", 40, 1, 2);
    row(31, "5580", "材料費計", 60);
    row(53, "5600", "賃金", 300, 1, 3);
    row(32, "5680", "労務費計", 300);
    row(54, "5810", "期首仕掛品", 0, 1, 4);
    row(55, "5820", "期末仕掛品", 25, 1, 5);
    row(35, "5880", "当期製品製造原価", 335);

    EXPECT_EQ(build(QStringLiteral("ScheduleCostGoodsManufactured")),
              "ScheduleCostGoodsManufactured{"
              "MaterialCost[材料費=60]{Item[期首材料棚卸高=100],Item[期末材料棚卸高=-40]},"
              "LaborCost[労務費=300]{Item[賃金=300]},"
              "WorkProcessBeginningInventories[期首仕掛品たな卸高],"
              "WorkProcessClosingInventories[期末仕掛品たな卸高=-25]{Item[期末仕掛品=-25]},"
              "CostFinishedGoods[当期製品製造原価=335]}");
}

// The expense heading lists the accounts of every medical expense band, so it carries the line
// totalling them all (row 41), not the first band's line coded "6180"; a revenue subtotal line
// inside a revenue range is no item of its own, so the items add up to their heading.
TEST_F(MedicalDataNodeTest, MedicalCorporationHasItsOwnRangesAndNoCostRows) {
    row(61, "4110", "入院診療収益", 3000, 3, 1);
    row(62, "4120", "外来診療収益", 2000, 3, 2);
    row(25, "4150", "医業収益", 5000);
    row(32, "4800", "医業収益計", 5000);
    row(63, "6110", "医薬品費", 1000, 1, 3);
    row(33, "6180", "材料費", 1000);
    row(64, "6500", "給与費", 3000, 1, 4);
    row(41, "6900", "医業費用合計", 4000);
    row(42, "6950", "医業利益", 1000);
    row(48, "8300", "税引前当期純利益", 1000);
    row(65, "5500", "材料", 10, 1, 5); // no cost statement for medical data

    EXPECT_EQ(build(QStringLiteral("IncomeStatement")),
              "IncomeStatement{NetSales[売上高=5000]{Item[入院診療収益=3000],Item[外来診療収益=2000]},"
              "SellingGeneralAndAdministrativeExpenses[販売費及び一般管理費=4000]{Item[医薬品費=1000],"
              "Item[給与費=3000]},"
              "OperatingIncome[営業利益=1000],IncomeBeforeIncomeTaxes[税引前当期利益=1000]}");
    EXPECT_EQ(outline(doc().documentElement()->child(QStringLiteral("DATA"))->child(
                  QStringLiteral("ScheduleCostGoodsManufactured"))),
              "ScheduleCostGoodsManufactured");
    const auto it = std::find_if(make().SonekiKeisan_VALUE.begin(), make().SonekiKeisan_VALUE.end(),
                                 [](const THojinZeiItemValue& v) { return v.TAG == "OperatingIncome"; });
    ASSERT_NE(it, make().SonekiKeisan_VALUE.end());
    EXPECT_EQ(it->BLOCK, "6900000");
}

// A medical total line whose code lies in an account range is written as an account line; its
// amount already has the deducted accounts subtracted, and its DAC is only that of the last
// account summed into it, so it keeps the engine's sign. Account rows keep their sign rule.
TEST_F(MedicalDataNodeTest, TotalLinesAmongTheAccountsKeepTheEngineSign) {
    row(11, "1900", "資産合計", 31200000);
    row(9, "1790", "固定資産合計", 31200000);
    row(6, "1580", "有形固定資産計", 31200000);
    row(61, "1410", "建物", 50000000, 1, 1);
    row(62, "1420", "建物減価償却累計額", 18800000, 2, 2); // last account summed: the line's DAC becomes 2
    row(4, "1480", "建物純額", 31200000, 2);
    row(23, "3800", "純資産合計", -200);
    row(63, "3410", "繰越損失", 200, 4, 3);
    row(18, "3460", "利益剰余金", -200, 4); // only a deducted account: a negative line

    EXPECT_EQ(build(QStringLiteral("BalanceSheet")),
              "BalanceSheet{Assets[資産の部]{NoncurrentAssets[固定資産=31200000]{"
              "PropertyPlantAndEquipment[有形固定資産=31200000]{Item[建物=50000000],"
              "Item[建物減価償却累計額=-18800000],Item[建物純額=31200000]}}},"
              "NetAssets[純資産の部]{Item[繰越損失=-200],Item[利益剰余金=-200]}}");
}

// The capital subtotals 3280 to 3580 are written among the accounts. The engine gives a total
// line the kind of the last account summed into it; with a deducted last account (treasury
// stock) the amount, which already has it subtracted, must not be negated again.
TEST_F(DataNodeTest, CapitalSubtotalsKeepTheEngineSign) {
    row(51, "3100", "資本金", 10000, 3, 1);
    row(52, "3200", "資本準備金", 2000, 3, 2);
    row(53, "3220", "その他資本剰余金", 300, 4, 3); // a deficit on a credit account, deducted
    row(19, "3280", "資本剰余金合計", 1700, 4);
    row(54, "3340", "繰越利益剰余金", 5000, 3, 4);
    row(22, "3380", "利益剰余金合計", 5000, 3);
    row(55, "3400", "自己株式", 700, 4, 5);
    row(23, "3480", "株主資本合計", 16000, 4);
    row(26, "3800", "純資産合計", 16000);

    EXPECT_EQ(build(QStringLiteral("BalanceSheet")),
              "BalanceSheet{NetAssets[純資産の部]{Item[資本金=10000],Item[資本準備金=2000],"
              "Item[その他資本剰余金=-300],Item[資本剰余金合計=1700],Item[繰越利益剰余金=5000],"
              "Item[利益剰余金合計=5000],Item[自己株式=-700],Item[株主資本合計=16000]}}");
}

TEST_F(DataNodeTest, RowsThatCannotBeWrittenEndTheExport) {
    struct Case {
        const char* name;
        std::function<void(Statements&)> rows;
        Integer code;
        QString context;
    };
    const std::vector<Case> cases = {
        {"caption missing on a listed code", [](Statements& t) { t.row(51, "1100", "", 5, 1, 1); }, 2, QString()},
        {"caption missing on an unlisted code", [](Statements& t) { t.row(51, "1999", "", -1, 1, 1); }, 2, QString()},
        {"account without its heading",
         [](Statements& t) {
             t.row(11, "1900", "資産合計", 0);
             t.row(51, "1100", "現金", 5, 1, 1);
         },
         1, "BalanceSheet: 現金"},
        // Without the heading of the liabilities, the account must not land under the assets.
        {"account under another section's heading",
         [](Statements& t) {
             t.row(5, "1390", "流動資産", 5);
             t.row(11, "1900", "資産合計", 5);
             t.row(51, "1100", "現金", 5, 1, 1);
             t.row(15, "2800", "負債合計", 5);
             t.row(52, "2100", "買掛金", 5, 3, 2);
         },
         1, "BalanceSheet: 買掛金"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Statements t;
        c.rows(t);
        try {
            t.run();
            ADD_FAILURE() << "no error";
        } catch (const EDataExportError& e) {
            EXPECT_EQ(e.ErrorCode(), c.code);
            EXPECT_EQ(e.Context(), c.context);
            EXPECT_EQ(e.Message(), c.code == 2 ? QStringLiteral("決算書項目で空の印刷名称が存在します。")
                                               : QStringLiteral("決算書の集計処理に失敗しました。"));
        }
    }
}

TEST(DataNodeLoad, AFailedLoadNamesItsStepAndTheReason) {
    // No company database is open: the trial balance cannot be read.
    ASSERT_EQ(DM, nullptr);
    THojinZeiDataExport exp(QString(), QString(), 0);
    exp.ObjectInit();
    exp.KikanFrom = 0;
    exp.KikanTo = 15;
    exp.LastNo = 15;
    TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    try {
        exp.SetDataNode(doc);
        ADD_FAILURE() << "no error";
    } catch (const EDataExportError& e) {
        EXPECT_EQ(e.ErrorCode(), 1);
        EXPECT_EQ(e.Message(), QStringLiteral("決算書の集計処理に失敗しました。"));
        EXPECT_TRUE(e.Context().startsWith(QStringLiteral("試算表の読込: "))) << e.Context().toStdString();
        EXPECT_GT(e.Context().size(), QStringLiteral("試算表の読込: ").size());
    }
}

TEST(StatementTexts, AmountsKeysAndBrackets) {
    const std::vector<std::pair<Currency, QString>> amounts = {
        {Currency(0), ""},         {Currency(1234567), "1234567"}, {Currency(-5), "-5"},
        {Currency::fromRaw(5000), "1"}, {Currency::fromRaw(-5000), "-1"}, {Currency::fromRaw(4999), ""},
    };
    for (const auto& [amount, text] : amounts)
        EXPECT_EQ(fnFormatCurrSharp(amount), text) << amount.toString().toStdString();

    // Headings sort before every account of their group, whatever its record number.
    for (int rec : {0, 1, 9, 19, 12345})
        for (const char* heading : {"1100000", "1100001", "1400002"})
            EXPECT_LT(QString::compare(QString::fromLatin1(heading),
                                       fnStatementAccountKey(QString::fromLatin1(heading).left(4), rec),
                                       Qt::CaseInsensitive),
                      0);
    EXPECT_LT(fnStatementAccountKey("1100", 9), fnStatementAccountKey("1100", 10));
    EXPECT_LT(fnStatementAccountKey("1100", 9999), fnStatementAccountKey("1100", 10000));
    EXPECT_EQ(fnKakkoDelete("【繰越】利益】"), "繰越利益");
}

} // namespace
