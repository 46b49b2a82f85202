// A consolidation and a journal import end to end on the demo environment: the parent is cleared,
// each child is added, and the parent's intermediate file is made as the wizard's Finish does (the
// export driver's road, in this process). Every statement amount of the file is held against the
// figures this test computes itself from the journals and openings it gave the children, not
// through the balance engine; and the demo company consolidated twice gives exactly twice its own
// file.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QXmlStreamReader>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "DemoEnvironment.h"
#include "DemoEnvironmentFacts.h"
#include "ExportDriver.h"
#include "GassanTestSupport.h"
#include "TestSupport.h"
#include "consolidation/z5GassanSyori.h"
#include "consolidation/z5SiwakeIO.h"
#include "core/DataModule.h"
#include "core/uAccRecord.h"
#include "platform/codec/codec.h"
#include "platform/ibx/ibx.h"

namespace {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

using namespace demoenv;
const QString kTradeName = QStringLiteral("デモ商事株式会社"); // the demo company's

// ---- The fixture: a handful of the demo chart's accounts -------------------------------------

// Where an account's closing shows in the file: the heading element it is an item of and the
// item's caption (its statement line). Tax-excluded figures, on the account's own side.
struct Account {
    const char* user;
    bool debitSide;
    const char* heading;
    const char* label;
};
const Account kAccounts[] = {
    {"111", true, "CurrentAssets", "現金及び預金"},
    {"122", true, "CurrentAssets", "売掛金"},
    {"142", true, "CurrentAssets", "仮払消費税"},
    {"212", false, "CurrentLiabilities", "買掛金"},
    {"215", false, "CurrentLiabilities", "未払法人税等"},
    {"217", false, "CurrentLiabilities", "仮受消費税"},
    {"220", false, "CurrentLiabilities", "未払消費税"},
    {"311", false, "NetAssets", "資本金"},
    {"333", false, "NetAssets", "繰越利益剰余金"},
    {"411", false, "NetSales", "売上高"},
    {"521", true, "CostOfSales", "当期商品仕入高"},
    {"612", true, "SellingGeneralAndAdministrativeExpenses", "給料手当"},
    {"617", true, "SellingGeneralAndAdministrativeExpenses", "地代家賃"},
    {"620", true, "SellingGeneralAndAdministrativeExpenses", "租税公課"},
    {"711", false, "NonOperatingIncome", "受取利息"},
    {"821", true, "ExtraordinaryLoss", "固定資産除却損"},
    {"831", true, "IncomeTaxes", "法人税、住民税及び事業税"},
};

const Account& account(const QString& user) {
    for (const Account& a : kAccounts)
        if (user == QLatin1String(a.user)) return a;
    throw std::logic_error("account not in the fixture");
}

enum Tax { None = 0, Sales = 1, Purchases = 2 };
const char* const kProvisional[] = {nullptr, "217", "142"}; // where a kind's tax goes, tax-excluded

struct Side {
    const char* user;
    Tax tax = None;
    qint64 zei = 0; // the tax within the amount
};

struct Entry {
    const char* date; // yyyy-MM-dd
    int mnum;
    int kessan;
    const char* scode;
    qint64 amount; // with tax
    Side debit, credit;
    // A tax given by hand: the settlement's lines that are tax alone (the amount is all tax).
    bool manualTax = false;
};

struct Opening {
    const char* scode;
    const char* user;
    qint64 amount; // on the account's own side
};

struct Company {
    std::vector<Opening> openings;
    std::vector<Entry> journals;
};

// Two children of the demo company. Their year: taxed sales and purchases, wages, rent, interest,
// a loss, the corporation tax, and the consumption tax settled at the year end by lines that are
// tax alone (as the accounting product books it), which clear the provisional tax accounts. The
// second child keeps part of its books in branch 02.
const Company kChild1{
    {{"01", "111", 1000000}, {"01", "122", 500000}, {"01", "212", 300000}, {"01", "311", 1000000},
     {"01", "333", 200000}},
    {
        {"2024-05-10", 2, 0, "01", 330000, {"122"}, {"411", Sales, 30000}},
        {"2024-06-10", 3, 0, "01", 110000, {"521", Purchases, 10000}, {"212"}},
        {"2024-07-25", 5, 0, "01", 50000, {"612"}, {"111"}},
        {"2024-08-31", 6, 0, "01", 22000, {"617", Purchases, 2000}, {"111"}},
        {"2024-09-30", 7, 0, "01", 1000, {"111"}, {"711"}},
        {"2025-03-31", 16, 1, "01", 30000, {"620", Sales, 30000}, {"220"}, true},
        {"2025-03-31", 16, 1, "01", 12000, {"220"}, {"620", Purchases, 12000}, true},
        {"2025-03-31", 16, 1, "01", 40000, {"831"}, {"215"}},
    }};
const Company kChild2{
    {{"01", "111", 2000000}, {"01", "311", 1500000}, {"01", "333", 500000}, {"02", "122", 400000},
     {"02", "212", 400000}},
    {
        {"2024-04-20", 1, 0, "01", 550000, {"111"}, {"411", Sales, 50000}},
        {"2024-10-15", 9, 0, "02", 220000, {"521", Purchases, 20000}, {"212"}},
        {"2024-11-30", 10, 0, "02", 30000, {"821"}, {"122"}},
        {"2025-01-31", 13, 0, "01", 66000, {"617", Purchases, 6000}, {"111"}},
        {"2025-03-31", 16, 1, "01", 50000, {"620", Sales, 50000}, {"220"}, true},
        {"2025-03-31", 16, 1, "02", 20000, {"220"}, {"620", Purchases, 20000}, true},
        {"2025-03-31", 16, 1, "01", 6000, {"220"}, {"620", Purchases, 6000}, true},
        {"2025-03-31", 16, 1, "01", 60000, {"831"}, {"215"}},
    }};

// ---- What the statements must say, computed here -----------------------------------------------

using Amounts = std::map<std::string, qint64>; // "Heading" or "Heading/item caption" -> amount

// Each account's tax-excluded closing on its own side: the openings and the journals' amounts
// without tax; the tax of a taxed side goes to the provisional tax account of its kind.
std::map<QString, qint64> closings(const std::vector<const Company*>& companies) {
    std::map<QString, qint64> c;
    const auto post = [&](const QString& user, bool debit, qint64 v) {
        c[user] += debit == account(user).debitSide ? v : -v;
    };
    for (const Company* company : companies) {
        for (const Opening& o : company->openings) c[QString::fromLatin1(o.user)] += o.amount;
        for (const Entry& e : company->journals)
            for (const auto& [s, debit] : {std::pair{&e.debit, true}, std::pair{&e.credit, false}}) {
                post(QString::fromLatin1(s->user), debit, e.amount - s->zei);
                if (s->tax != None) post(QString::fromLatin1(kProvisional[s->tax]), debit, s->zei);
            }
    }
    return c;
}

// The statements of those closings: every item and heading of the balance sheet and income
// statement with an amount (the profit lines and the net-asset subtotals included), and the rows
// of the statement of changes in net assets.
Amounts statements(const std::map<QString, qint64>& closing, const std::map<QString, qint64>& openings) {
    Amounts a;
    std::map<std::string, qint64> heading;
    for (const auto& [user, amount] : closing) {
        const Account& acc = account(user);
        if (QLatin1String(acc.user) == QLatin1String("333")) continue; // after the year's profit
        a[std::string(acc.heading) + "/" + acc.label] = amount;
        heading[acc.heading] += amount;
    }
    const auto h = [&](const char* name) { return heading[name]; };
    const qint64 gross = h("NetSales") - h("CostOfSales");
    const qint64 operating = gross - h("SellingGeneralAndAdministrativeExpenses");
    const qint64 ordinary = operating + h("NonOperatingIncome") - h("NonOperatingExpenses");
    const qint64 beforeTax = ordinary + h("ExtraordinaryIncome") - h("ExtraordinaryLoss");
    const qint64 net = beforeTax - h("IncomeTaxes");
    for (const char* name : {"CurrentAssets", "CurrentLiabilities", "NetSales", "CostOfSales",
                             "SellingGeneralAndAdministrativeExpenses", "NonOperatingIncome", "ExtraordinaryLoss",
                             "IncomeTaxes"})
        a[name] = h(name);
    a["GrossProfit"] = gross;
    a["OperatingIncome"] = operating;
    a["OrdinaryIncome"] = ordinary;
    a["IncomeBeforeIncomeTaxes"] = beforeTax;
    a["NetIncome"] = net;
    const qint64 retained = closing.count(QStringLiteral("333")) ? closing.at(QStringLiteral("333")) + net : net;
    a["NetAssets/繰越利益剰余金"] = retained;
    a["NetAssets/利益剰余金"] = retained;
    a["NetAssets/株主資本"] = h("NetAssets") + retained;
    // The statement of changes in net assets: each account's previous and current closing and
    // the year's profit as the change of the retained earnings.
    for (const auto& [user, opening] : openings) {
        const Account& acc = account(user);
        if (QLatin1String(acc.heading) != QLatin1String("NetAssets")) continue;
        const bool retainedRow = user == QLatin1String("333");
        const std::string row = std::string("Equity/") + acc.label;
        a[row + "/previous"] = opening;
        a[row + "/changes"] = retainedRow ? net : 0;
        if (retainedRow) a[row + "/当期純利益"] = net;
        a[row + "/current"] = retainedRow ? retained : closing.at(user);
    }
    for (auto it = a.begin(); it != a.end();) it = it->second == 0 ? a.erase(it) : std::next(it);
    return a;
}

std::map<QString, qint64> openingsOf(const std::vector<const Company*>& companies) {
    std::map<QString, qint64> o;
    for (const Company* c : companies)
        for (const Opening& op : c->openings) o[QString::fromLatin1(op.user)] += op.amount;
    return o;
}

// ---- What the file says ----------------------------------------------------------------------

// The amounts of the file's statements as the keys above name them: a heading's Amount, an item's
// text under its heading, and the statement of changes in net assets by account; zeros and empty
// amounts left out.
Amounts fileAmounts(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    QXmlStreamReader r(platform::codec::fromCp932(f.readAll()));
    Amounts a;
    std::vector<QString> stack;
    std::vector<QString> labels;
    QString equityAccount, reason;
    bool inStatements = false;
    const auto put = [&](const std::string& key, const QString& text) {
        bool ok = false;
        const qint64 v = text.trimmed().toLongLong(&ok);
        if (ok && v != 0) {
            EXPECT_EQ(a.count(key), 0u) << "twice in the file: " << key;
            a[key] = v;
        }
    };
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            const QString name = r.name().toString();
            if (name == QLatin1String("BalanceSheet") || name == QLatin1String("IncomeStatement") ||
                name == QLatin1String("ScheduleCostGoodsManufactured") ||
                name == QLatin1String("StatementChangesNetAssets"))
                inStatements = true;
            const QString label = r.attributes().value(QStringLiteral("Label")).toString();
            if (inStatements && r.attributes().hasAttribute(QStringLiteral("Amount")))
                put(name.toStdString(), r.attributes().value(QStringLiteral("Amount")).toString());
            stack.push_back(name);
            labels.push_back(label);
            if (name == QLatin1String("ChangesNetAssetsItem")) equityAccount.clear();
            continue;
        }
        if (r.isEndElement()) {
            const QString name = stack.back();
            stack.pop_back();
            labels.pop_back();
            if (name == QLatin1String("BalanceSheet") || name == QLatin1String("IncomeStatement") ||
                name == QLatin1String("ScheduleCostGoodsManufactured") ||
                name == QLatin1String("StatementChangesNetAssets"))
                inStatements = false;
            continue;
        }
        if (!r.isCharacters() || r.isWhitespace() || !inStatements || stack.empty()) continue;
        const QString name = stack.back();
        const QString text = r.text().toString();
        if (name == QLatin1String("Item") && stack.size() >= 2) {
            put((stack[stack.size() - 2] + QLatin1Char('/') + labels.back()).toStdString(), text);
        } else if (name == QLatin1String("AccountList")) {
            equityAccount = text;
        } else if (name == QLatin1String("Reason")) {
            reason = text;
        } else if (!equityAccount.isEmpty()) {
            const std::string row = "Equity/" + equityAccount.toStdString();
            if (name == QLatin1String("BalanceEndPreviousPeriod")) put(row + "/previous", text);
            else if (name == QLatin1String("TotalChangesItemsDuringPeriod")) put(row + "/changes", text);
            else if (name == QLatin1String("BalanceEndCurrentPeriod")) put(row + "/current", text);
            else if (name == QLatin1String("Amount")) put(row + "/" + reason.toStdString(), text);
        }
    }
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return a;
}

// ---- The environment and the company copies ---------------------------------------------------

void copyFolder(const QString& from, const QString& to) {
    ASSERT_TRUE(QDir().mkpath(to));
    QDirIterator it(from, QDir::Files);
    while (it.hasNext()) {
        it.next();
        ASSERT_TRUE(QFile::copy(it.filePath(), QDir(to).filePath(it.fileName()))) << it.filePath().toStdString();
    }
}

// Statements on one company copy, each on a transaction of its own.
class CompanyDb {
public:
    explicit CompanyDb(const QString& folder) {
        db_.DatabaseName = QDir(folder).filePath(QStringLiteral("vmacc2.fdb"));
        db_.Params = kDbParams;
        db_.Open();
    }
    ~CompanyDb() { db_.Close(); }
    void exec(const QString& sql, const std::function<void(TIBSQL&)>& bind = {}) { gassantest::ExecOn(db_, sql, bind); }
    // The first column of the first row, empty when there is none.
    QString value(const QString& sql, const std::function<void(TIBSQL&)>& bind = {}) {
        TIBTransaction t(&db_);
        t.StartTransaction();
        TIBSQL q(&db_, &t);
        q.SetSQL(sql);
        if (bind) bind(q);
        q.ExecQuery();
        const QString v = q.Eof() ? QString() : q.Fields(0).AsString();
        q.Close();
        t.Commit();
        return v;
    }
    QString group(const QString& user) {
        return value(QStringLiteral("SELECT GROUPM1 FROM KAMOKUMST WHERE USERCODE=:U"),
                     [&](TIBSQL& q) { q.ParamByName(QStringLiteral("U")).setString(user); });
    }

private:
    TIBDatabase db_;
};

// A journal file of layout 0 read into the company open in DM, rows of every branch; each refused
// row is a failure of the test.
bool importJournals(const QString& file, Integer& stored) {
    TSiwakeTextIO io;
    io.Separator = QStringLiteral("\t");
    io.SetIBTransaction(&DM->IBTransactionDAT);
    io.HokaSitenGet = true;
    const bool ok = io.fnSiwakeInput(file, QStringLiteral("\t"));
    stored = io.OKCount;
    for (const QString& l : io.LogList) ADD_FAILURE() << l.toStdString();
    return ok;
}

QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The company's year emptied: no journals, no summaries, no earlier years; then the given openings.
void resetBooks(CompanyDb& db, const std::vector<Opening>& openings) {
    for (const char* s : {"DELETE FROM SIWAKE", "DELETE FROM KAKOSIWAKE1", "DELETE FROM KAKOSIWAKE2",
                          "DELETE FROM KAKOZAN", "UPDATE KAMOKU_SZ SET KAISIZAN=0,KAKOZAN=0,KISHU_KOMI=0,KISHU_NUKI=0",
                          "UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAR_IKKATSU=0,KAS_NUK=0,KAS_TAX=0,KAS_IKKATSU=0,"
                          "BYOSAN=0,BYOSAN2=0,BYOSAN3=0,RW_JISSEKI=0",
                          "UPDATE KAMOKU_TAX SET KAR=0,KAS=0"})
        db.exec(QString::fromLatin1(s));
    for (const Opening& o : openings)
        db.exec(QStringLiteral("UPDATE OR INSERT INTO KAMOKU_SZ (SCODE,KCODE,HCODE,BCODE,KISHU_KOMI,KISHU_NUKI) "
                               "VALUES (:S,(SELECT KCODE FROM KAMOKUMST WHERE USERCODE=:U),' ','',:A,:A) "
                               "MATCHING (SCODE,KCODE,HCODE,BCODE)"),
                [&](TIBSQL& q) {
                    q.ParamByName(QStringLiteral("S")).setString(QString::fromLatin1(o.scode));
                    q.ParamByName(QStringLiteral("U")).setString(QString::fromLatin1(o.user));
                    q.ParamByName(QStringLiteral("A")).setCurrency(o.amount * 10000);
                });
}

int taxCode(Tax t) { return t == Sales ? 110 : t == Purchases ? 510 : 910; }

// The journals stored through the company database's journal procedure, as the accounting
// product's own entry stores them (it keeps the summary tables).
void storeJournals(CompanyDb& db, const std::vector<Entry>& journals) {
    QStringList args = {":HIZUKE", ":MNUM", ":KESSAN", "0", "0", "0", "0", ":SCODE"};
    for (const QString p : {"L", "R"})
        args << ":" + p + "G" << ":" + p + "K" << "' '" << "''" << "''" << "''" << "''" << ":" + p + "TAX"
             << ":" + p + "UH" << "0" << ":" + p + "NUK" << ":" + p + "ZEI" << ":" + p + "RIT" << "0";
    args << ":KINGAKU" << ":ZEIGAKU" << "0" << ":AUT" << "0" << "0" << "0" << "''" << "0" << "''"
         << "0" << "0" << "0" << "0" << "0" << "NULL" << "''" << "''" << "''" << "0" << "0" << "0" << "0" << "0"
         << QString::number(kOperator);
    const QString sql = QStringLiteral("EXECUTE PROCEDURE SP_SIWAKE_INS(%1)").arg(args.join(QLatin1Char(',')));
    for (const Entry& e : journals)
        db.exec(sql, [&](TIBSQL& q) {
            q.ParamByName(QStringLiteral("HIZUKE")).setDate(QDate::fromString(QString::fromLatin1(e.date), Qt::ISODate));
            q.ParamByName(QStringLiteral("MNUM")).setInteger(e.mnum);
            q.ParamByName(QStringLiteral("KESSAN")).setInteger(e.kessan);
            q.ParamByName(QStringLiteral("SCODE")).setString(QString::fromLatin1(e.scode));
            for (const auto& [p, s] : {std::pair{QStringLiteral("L"), &e.debit}, std::pair{QStringLiteral("R"), &e.credit}}) {
                q.ParamByName(p + "G").setString(db.group(QString::fromLatin1(s->user)));
                q.ParamByName(p + "K").setString(QString::fromLatin1(s->user));
                q.ParamByName(p + "TAX").setInteger(taxCode(s->tax));
                q.ParamByName(p + "UH").setInteger(s->tax);
                q.ParamByName(p + "NUK").setCurrency((e.amount - s->zei) * 10000);
                q.ParamByName(p + "ZEI").setCurrency(s->zei * 10000);
                q.ParamByName(p + "RIT").setCurrency(s->tax == None ? 0 : 100000);
            }
            q.ParamByName(QStringLiteral("KINGAKU")).setCurrency(e.amount * 10000);
            q.ParamByName(QStringLiteral("ZEIGAKU")).setCurrency((e.debit.zei + e.credit.zei) * 10000);
            q.ParamByName(QStringLiteral("AUT")).setInteger(e.manualTax ? 0 : 1);
        });
}

// The consolidation as its control runs it: the whole parent cleared, each child added into the
// parent's branch 01. False (with the log in the failure) when a step failed.
bool consolidate(const QStringList& children) {
    TGassanDataCtl ctl;
    if (!ctl.DataGassanClear(QString(), TGassanDataCtl::mqgkDataGassan)) return false;
    for (const QString& child : children) {
        const bool added = ctl.DataGassan(QStringLiteral("01"), QFileInfo(child).fileName(), child,
                                          TGassanDataCtl::mqgkDataGassan);
        for (const TTevalonSyoriInfo& e : ctl.GassanLog())
            if (e.StatusCode < 0) ADD_FAILURE() << e.Text.toStdString();
        if (!added) return false;
    }
    return true;
}

class GassanEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir();
        ASSERT_TRUE(QDir().mkpath(root()));
        demodata::Settings settings;
        settings.journalLines = 60; // enough for the year's settlement entries
        settings.companyOnly = true;
        demodata::build(root(), root(), settings);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static QString root() { return dir_->file(QStringLiteral("root")); }

    // A copy of the demo company in a folder of this test.
    static QString companyCopy(const QString& name) {
        const QString to = dir_->file(QString::fromLatin1(testing::UnitTest::GetInstance()->current_test_info()->name()) +
                                      QLatin1Char('/') + name);
        copyFolder(QDir(root()).filePath(kCompanyFolder), to);
        return to;
    }

    // The intermediate file of the company in `folder`, `step` run once the company is open.
    static QString exportFile(const QString& folder, const QString& name, std::function<bool()> step = {}) {
        exportdriver::Options o;
        o.root = root();
        o.operatorCode = kOperator;
        o.dataFolder = folder;
        o.taxMode = 1;
        o.output = QDir(QFileInfo(folder).absolutePath()).filePath(name);
        o.afterOpen = std::move(step);
        const exportdriver::Result r = exportdriver::run(o);
        EXPECT_EQ(r.exitCode, exportdriver::Created) << name.toStdString();
        return o.output;
    }

    static inline testsupport::TempDir* dir_ = nullptr;
};

TEST_F(GassanEndToEndTest, ParentStatementsAreTheSumOfTheChildrensJournalsAndOpenings) {
    QStringList children;
    for (const auto& [name, company] : {std::pair{QStringLiteral("001"), &kChild1}, std::pair{QStringLiteral("002"), &kChild2}}) {
        const QString folder = companyCopy(name);
        CompanyDb db(folder);
        resetBooks(db, company->openings);
        storeJournals(db, company->journals);
        children << folder;
    }
    const QString parent = companyCopy(QStringLiteral("parent"));

    const Amounts got =
        fileAmounts(exportFile(parent, QStringLiteral("parent.xml"), [&] { return consolidate(children); }));
    const std::vector<const Company*> both{&kChild1, &kChild2};
    const Amounts expected = statements(closings(both), openingsOf(both));
    EXPECT_EQ(got, expected);
    // The fixture reaches every heading and profit line it means to.
    for (const char* line : {"CurrentAssets", "CurrentLiabilities", "NetSales", "CostOfSales", "GrossProfit",
                             "SellingGeneralAndAdministrativeExpenses", "OperatingIncome", "OrdinaryIncome",
                             "ExtraordinaryLoss", "IncomeBeforeIncomeTaxes", "IncomeTaxes", "NetIncome"})
        EXPECT_EQ(expected.count(line), 1u) << line;
}

TEST_F(GassanEndToEndTest, ImportedJournalFileReachesThePlainCompanysStatements) {
    const QString company = companyCopy(QStringLiteral("plain"));
    {
        CompanyDb db(company);
        resetBooks(db, kChild1.openings);
    }
    // The file in the stand-alone layout: trade name, then one journal a line.
    QStringList lines{kTradeName};
    for (const Entry& e : kChild1.journals) {
        QStringList c;
        const QDate date = QDate::fromString(QString::fromLatin1(e.date), Qt::ISODate);
        c << date.toString(QStringLiteral("yyyy/MM/dd")) << QString::number(e.kessan) << "0" << "0"
          << QString::fromLatin1(e.scode);
        // The demo keeps its receivables and payables by customer and supplier, and its income
        // and expenses by department.
        for (const Side* s : {&e.debit, &e.credit}) {
            const QByteArray user(s->user);
            c << "" << QString::fromLatin1(user) << (user == "122" || user == "212" ? "0001" : "")
              << (user >= "400" ? "10" : "") << QString::number(taxCode(s->tax));
        }
        c << QString::number(e.amount) << QString::number(e.debit.zei + e.credit.zei) << "0"
          << (e.manualTax ? "0" : "1") << "0" << "0" << "\"取込\"" << "\"\"" << "0" << "0" << "\"\"" << "\"\""
          << "\"\"" << "" << date.toString(QStringLiteral("yyyy/MM/dd"));
        lines << c.join(QLatin1Char('\t'));
    }
    const QString file = dir_->file(QStringLiteral("journals.txt"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xEF\xBB\xBF" + (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }

    Integer stored = -1;
    const QString out = exportFile(company, QStringLiteral("plain.xml"), [&] {
        return importJournals(file, stored);
    });
    EXPECT_EQ(stored, Integer(kChild1.journals.size()));
    const std::vector<const Company*> one{&kChild1};
    EXPECT_EQ(fileAmounts(out), statements(closings(one), openingsOf(one)));
}

// The demo company with its year of journals, consolidated twice into a parent, gives every
// statement amount twice: the year-end consumption tax lines, whose amount is all tax, keep their
// tax in the parent, where the transfer recomputes each journal's tax from its own columns.
TEST_F(GassanEndToEndTest, DemoCompanyTwiceGivesTwiceItsOwnStatements) {
    const QString child1 = companyCopy(QStringLiteral("001"));
    const QString child2 = companyCopy(QStringLiteral("002"));
    const QString parent = companyCopy(QStringLiteral("parent"));
    const Amounts own = fileAmounts(exportFile(child1, QStringLiteral("child.xml")));
    const Amounts got =
        fileAmounts(exportFile(parent, QStringLiteral("parent.xml"), [&] { return consolidate({child1, child2}); }));
    Amounts twice;
    for (const auto& [key, amount] : own) twice[key] = 2 * amount;
    ASSERT_GT(own.count("NetIncome"), 0u);
    EXPECT_EQ(got, twice);
}

// The demo company's journals written as a journal file of layout 0 and read into a copy of it
// whose journals were cleared (its openings and earlier years kept): every journal is taken, and
// the copy's statements are the company's own. The demo books only what the import accepts.
TEST_F(GassanEndToEndTest, DemoJournalsRoundTripThroughALayout0File) {
    const QString company = companyCopy(QStringLiteral("company"));
    const QString copy = companyCopy(QStringLiteral("copy"));
    const QString file = QDir(QFileInfo(company).absolutePath()).filePath(QStringLiteral("journals.txt"));
    const QStringList sql{
        QStringLiteral("SELECT HIZUKE,KESSAN,SDAYNUM,DNUM,SNUM,SCODE,KGROUP,KCODE,USERCODE,HCODE,BCODE,TAXCODE,RIT,"
                       "R_KGROUP,R_KCODE,R_USERCODE,R_HCODE,R_BCODE,R_TAXCODE,R_RIT,KINGAKU,ZEIGAKU,ZEIRITUNO,"
                       "AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,FUSEN1,FUSEN2,LINKKEY,LINKKUB,LINKREC,CTIME,RTIME,"
                       "COMMENT,AO_COMMENT,KNAME,HNAME,BNAME,SIKIN,R_KNAME,R_HNAME,R_BNAME,R_SIKIN,SHONIN_OPCODE,"
                       "SHONIN_NAME,SHONIN_HIZUKE FROM SIWAKE_VIEW"),
        QStringLiteral("WHERE (DELFLG=0)AND(TAISHAKU=1) ORDER BY REC")};
    Integer written = -1;
    const Amounts own = fileAmounts(exportFile(company, QStringLiteral("company.xml"), [&] {
        TSiwakeTextIO io;
        io.SetIBTransaction(&DM->IBTransactionDAT);
        const bool ok = io.fnSiwakeOutput(file, QStringLiteral("\t"), sql);
        written = io.OKCount;
        return ok;
    }));
    ASSERT_GT(written, 0);
    {
        CompanyDb db(copy);
        for (const char* s : {"DELETE FROM SIWAKE",
                              "UPDATE KAMOKU_MS SET KAR_NUK=0,KAR_TAX=0,KAR_IKKATSU=0,KAS_NUK=0,KAS_TAX=0,KAS_IKKATSU=0",
                              "UPDATE KAMOKU_TAX SET KAR=0,KAS=0", "UPDATE SISETUMST SET SIWAKECOUNT=0"})
            db.exec(QString::fromLatin1(s));
    }
    Integer stored = -1;
    const Amounts got = fileAmounts(exportFile(copy, QStringLiteral("copy.xml"), [&] {
        return importJournals(file, stored);
    }));
    EXPECT_EQ(stored, written);
    ASSERT_GT(own.count("NetIncome"), 0u);
    EXPECT_EQ(got, own);
}

// The consolidation tool as an operator runs it, with a second child that fails in each way: the
// clear and the first child are taken back with it (the parent's file and journal numbering are
// as before), the exit status says it failed, and the output names the child and the cause. With
// the second child mended the same run adds both.
TEST_F(GassanEndToEndTest, TheToolChangesNothingOfTheParentWhenAChildFails) {
    const QString parent = companyCopy(QStringLiteral("parent"));
    const QString child1 = companyCopy(QStringLiteral("001"));
    const QString child2 = QFileInfo(child1).absolutePath() + QStringLiteral("/002");
    const QByteArray before = bytesOf(exportFile(parent, QStringLiteral("before.xml")));
    ASSERT_FALSE(before.isEmpty());
    const QString numbering = QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) || '/' || GEN_ID(SIWAKE01_GEN, 0) || '/' || "
                                             "GEN_ID(SIWAKE02_GEN, 0) FROM RDB$DATABASE");
    const QString numbersBefore = CompanyDb(parent).value(numbering);

    const auto consolidateTool = [&](int& exitCode) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(OVREN_CONSOLIDATE_TOOL),
                   {QStringLiteral("--root"), root(), QStringLiteral("--operator"), QString::number(kOperator),
                    QStringLiteral("--data"), parent, QStringLiteral("--child"), child1, QStringLiteral("--child"), child2,
                    QStringLiteral("--branch"), QStringLiteral("01"), QStringLiteral("--clear-all"), QStringLiteral("--output"),
                    QDir(QFileInfo(parent).absolutePath()).filePath(QStringLiteral("tool.xml"))});
        EXPECT_TRUE(tool.waitForFinished(testsupport::ChildDeadlineMs));
        exitCode = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
        return QString::fromUtf8(tool.readAll());
    };
    const struct {
        const char* way;
        std::function<void()> spoil;
        const char* cause;
    } failures[] = {
        {"no database in the folder", [&] { QFile::remove(QDir(child2).filePath(QStringLiteral("vmacc2.fdb"))); },
         "指定された分散データパスに会計データがありませんでした。"},
        {"a check finds a difference",
         [&] { CompanyDb(child2).exec(QStringLiteral("UPDATE ACCDEF1 SET SIME=CASE WHEN SIME=20 THEN 25 ELSE 20 END")); },
         "締日に違いがありました。"},
        {"the import refuses a journal",
         [&] {
             CompanyDb(child2).exec(QStringLiteral("UPDATE SIWAKE SET KINGAKU=0 WHERE TAISHAKU=1 AND "
                                                   "REC=(SELECT MIN(REC) FROM SIWAKE WHERE TAISHAKU=1)"));
         },
         "金額の設定が不正です。"},
        {"the database is damaged",
         [&] {
             QFile f(QDir(child2).filePath(QStringLiteral("vmacc2.fdb")));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(0);
             f.write(QByteArray(65536, '\xA5'));
         },
         "vmacc2.fdb"},
    };
    // The second child afresh: a copy of the demo company (the folder holds files only).
    const auto freshChild2 = [&] {
        for (const QFileInfo& file : QDir(child2).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            ASSERT_TRUE(QFile::remove(file.filePath()));
        copyFolder(QDir(root()).filePath(kCompanyFolder), child2);
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.way);
        freshChild2();
        f.spoil();
        int exitCode = 0;
        const QString said = consolidateTool(exitCode);
        EXPECT_NE(exitCode, 0) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("子 002（%1）").arg(child2))) << said.toStdString();
        EXPECT_TRUE(said.contains(QString::fromUtf8(f.cause))) << said.toStdString();
        EXPECT_TRUE(said.contains(QStringLiteral("合算を元に戻しました。親は合算の前のままです"))) << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("作成したファイル:"))) << said.toStdString();
        EXPECT_EQ(CompanyDb(parent).value(numbering), numbersBefore);
        EXPECT_TRUE(bytesOf(exportFile(parent, QStringLiteral("after.xml"))) == before) << "the parent changed";
    }

    freshChild2();
    int exitCode = -1;
    const QString said = consolidateTool(exitCode);
    ASSERT_EQ(exitCode, 0) << said.toStdString();
    const Amounts own = fileAmounts(exportFile(child1, QStringLiteral("child.xml")));
    Amounts twice;
    for (const auto& [key, amount] : own) twice[key] = 2 * amount;
    EXPECT_EQ(fileAmounts(exportFile(parent, QStringLiteral("after.xml"))), twice);
}

} // namespace
