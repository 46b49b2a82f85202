// The headless export driver end to end: a demo environment made by ovren-demodata, the file
// written by ovren-export, read back with a standard XML parser after decoding CP932 and held
// against the balance engine's rows of the same company.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

#include "SubtreeTestSupport.h"
#include "TestSupport.h"
#include "balance/uAccZanCmp1.h"
#include "core/DataModule.h"
#include "core/uAccRecord.h"
#include "export/ComDataExp.h"
#include "platform/codec/codec.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"


namespace {

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

// The demo environment's fixed facts (tools/demodata).
constexpr int kOperator = 10;
const QString kCompanyFolder = QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0001");
const QStringList kDbParams = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                               QStringLiteral("lc_ctype=UTF8")};

// A program of this build tree: beside the test binary's tree, or where the variable says.
QString toolPath(const char* variable, const QString& relative) {
    const QString set = qEnvironmentVariable(variable);
    if (!set.isEmpty())
        return set;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(self).absolutePath() + QStringLiteral("/../../") + relative);
}

struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun runTool(const QString& program, const QStringList& args, const QString& temp) {
    ToolRun r;
    if (!QFileInfo(program).isExecutable()) {
        ADD_FAILURE() << "not built: " << program.toStdString();
        return r;
    }
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TEMP"), temp);
    env.remove(QStringLiteral("OVREN_SETTINGS_ROOT"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(180000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << "timed out: " << program.toStdString();
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// What a standard parser reads from the file.
struct Node {
    QString name;
    QXmlStreamAttributes attributes;
    QString text;
    std::vector<std::unique_ptr<Node>> children;
    const Node* parent = nullptr;

    QString attr(const char* n) const { return attributes.value(QLatin1String(n)).toString(); }
    bool has(const char* n) const { return attributes.hasAttribute(QLatin1String(n)); }
    const Node* child(const QString& n) const {
        for (const auto& c : children)
            if (c->name == n)
                return c.get();
        return nullptr;
    }
    QStringList childNames() const {
        QStringList names;
        for (const auto& c : children)
            names << c->name;
        return names;
    }
    template <class F>
    void forEach(F&& f) const {
        for (const auto& c : children) {
            f(*c);
            c->forEach(f);
        }
    }
};

std::unique_ptr<Node> parseFile(const QString& path, QByteArray* rawOut = nullptr) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray raw = f.readAll();
    if (rawOut)
        *rawOut = raw;
    QXmlStreamReader reader(platform::codec::fromCp932(raw));
    auto root = std::make_unique<Node>();
    std::vector<Node*> stack{root.get()};
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            auto n = std::make_unique<Node>();
            n->name = reader.name().toString();
            n->attributes = reader.attributes();
            n->parent = stack.back();
            Node* raw = n.get();
            stack.back()->children.push_back(std::move(n));
            stack.push_back(raw);
        } else if (reader.isEndElement()) {
            stack.pop_back();
        } else if (reader.isCharacters() && !reader.isWhitespace()) {
            stack.back()->text += reader.text();
        }
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return root->children.empty() ? nullptr : std::move(root->children.front());
}

// The balance engine's settlement rows of the demo company for the whole year, computed here
// on a connection of this process (closed again before the driver runs).
struct EngineRows {
    std::vector<TBALANCE> rows;
    std::vector<TQSORT> keys;
};

// With tax -1 the company's own tax mode, as the driver takes it by default; the periods 1 to
// lastPeriod.
EngineRows engineRows(const QString& companyFolder, int tax = -1, int lastPeriod = 16) {
    const TSystemDef savedSysDef = SysDef;
    const TACCINF savedAccInf = AccInf;
    EngineRows result;
    {
        SysDef = TSystemDef{};
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        TDM dm;
        EXPECT_TRUE(dm.fnAccDatConnected(QString(), companyFolder, false));
        EXPECT_TRUE(dm.fnGetAccInfo());
        if (tax < 0)
            tax = AccInf.TAXDEFUH == 0 ? 0 : 1;
        const Integer count = GetMaxBalanceRows();
        result.rows.resize(std::size_t(count));
        result.keys.resize(std::size_t(count));
        LoadKessanTrialBalance(result.rows, count - 1, result.keys, count - 1, 1, tax, 0, 0);
        CalcTotalLines(result.rows, count - 1, 0, 7, 1, lastPeriod, 0);
        dm.fnAccDatDisConnected(companyFolder, false, false, false);
    }
    SysDef = savedSysDef;
    AccInf = savedAccInf;
    return result;
}

void execCompany(const QString& companyFolder, const QString& sql, const QStringList& values = {}) {
    TIBDatabase db;
    db.DatabaseName = companyFolder + QStringLiteral("/vmacc2.fdb");
    db.Params = kDbParams;
    db.Open();
    {
        TIBTransaction tr(&db);
        tr.StartTransaction();
        TIBSQL q(&db, &tr);
        q.SetSQL(sql);
        for (int i = 0; i < values.size(); ++i)
            q.ParamByName(QStringLiteral("V%1").arg(i)).setString(values[i]);
        q.ExecQuery();
        q.Close();
        tr.Commit();
    }
    db.Close();
}

// The caption of an account line comes from its settlement line or, when that has none, from
// the account: both are renamed.
void renameCaption(const QString& companyFolder, const QString& from, const QString& to) {
    execCompany(companyFolder, QStringLiteral("UPDATE EXTERKS SET KNAME1=:V1 WHERE KNAME1=:V0"), {from, to});
    execCompany(companyFolder, QStringLiteral("UPDATE KAMOKUMST SET KNAME=:V1 WHERE KNAME=:V0"), {from, to});
}

// One demo environment for the suite; tests that change its company put it back.
class ExportDriverTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>();
        QDir().mkpath(temp());
        const ToolRun made = runTool(toolPath("OVREN_DEMODATA", QStringLiteral("tools/demodata/ovren-demodata")),
                                 {QStringLiteral("--root"), root(), QStringLiteral("--journal-lines"),
                                  QStringLiteral("2000")},
                                 temp());
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static QString root() { return dir_->file(QStringLiteral("root")); }
    static QString temp() { return dir_->file(QStringLiteral("temp")); }
    static QString company() { return QDir(root()).filePath(kCompanyFolder); }
    static QString output(const QString& name) { return dir_->file(name); }
    static QString dir_path() { return dir_->path(); }

    static ToolRun exportFile(const QString& path, const QStringList& more = {}) {
        QStringList args = {QStringLiteral("--root"), root(), QStringLiteral("--operator"),
                            QString::number(kOperator), QStringLiteral("--data-rec"), QStringLiteral("1"),
                            QStringLiteral("--output"), path};
        args += more;
        return runTool(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")), args, temp());
    }

    // The engine row of an account line by its caption (the rows of the accounts first, then
    // the fixed lines the statement lists as accounts), and its amount as the file signs it.
    static std::optional<QString> accountAmount(const EngineRows& e, const QString& label, bool balanceSheet) {
        const auto amountOf = [&](const TBALANCE& r) -> std::optional<QString> {
            if (r.KAMOKU.GROUPM1.isEmpty() || fnKakkoDelete(fnSpaceDelete(r.KAMOKU.KNAME)) != label)
                return std::nullopt;
            if ((r.KAMOKU.GROUPM1 < GrpCode4100) != balanceSheet)
                return std::nullopt;
            Currency amount = r.WNUM4;
            const bool deducted = r.KAMOKU.DAC == 2 || r.KAMOKU.DAC == 4;
            const bool added = r.KAMOKU.DAC == 1 || r.KAMOKU.DAC == 3;
            const int group = r.KAMOKU.GROUPM1.toInt();
            if (balanceSheet ? deducted : (added && (group == 5300 || group == 5530 || group == 5820)))
                amount = -amount;
            return QString::number(amount.toInt64(TRoundingMode::HalfAwayFromZero));
        };
        for (std::size_t i = std::size_t(StLineFixedRows); i < e.rows.size(); ++i)
            if (const auto a = amountOf(e.rows[i]))
                return a;
        for (std::size_t i = 0; i < std::size_t(StLineFixedRows); ++i)
            if (const auto a = amountOf(e.rows[i]))
                return a;
        return std::nullopt;
    }

    // The engine row of a total line by its group code.
    static QString totalAmount(const EngineRows& e, const QString& group) {
        for (Integer r = 0; r < StLineFixedRows; ++r)
            if (e.rows[std::size_t(r)].KAMOKU.GROUPM1 == group) {
                const qint64 v = e.rows[std::size_t(r)].WNUM4.toInt64(TRoundingMode::HalfAwayFromZero);
                return v == 0 ? QString() : QString::number(v);
            }
        return QStringLiteral("(no line %1)").arg(group);
    }

private:
    static inline std::unique_ptr<testsupport::TempDir> dir_;
};

TEST_F(ExportDriverTest, StandardCompanyFileHoldsTheNodesAndTheEngineFigures) {
    const QString path = output(QStringLiteral("standard.xml"));
    const ToolRun run = exportFile(path);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    for (const char* phase : {"logon", "company data", "system node", "basic node", "data node", "save", "total"})
        EXPECT_TRUE(run.out.contains(QLatin1String(phase))) << phase;

    QByteArray raw;
    const auto report = parseFile(path, &raw);
    ASSERT_TRUE(report);
    EXPECT_TRUE(raw.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    EXPECT_EQ(report->name, "REPORT");
    EXPECT_EQ(report->childNames(), (QStringList{"SYSTEM", "BASIC", "DATA"}));

    const Node* system = report->child(QStringLiteral("SYSTEM"));
    EXPECT_EQ(system->childNames(), (QStringList{"GYOUMUPREFIX", "VERSION", "FUNCTIONID", "CONNECTEDPROGRAMVER",
                                                 "PROGRAMNAME", "PROGRAMVER"}));
    const auto text = [](const Node* n, const char* c) { return n->child(QString::fromLatin1(c))->text; };
    EXPECT_EQ(text(system, "GYOUMUPREFIX"), "HJ21");
    EXPECT_EQ(text(system, "VERSION"), "1");
    EXPECT_EQ(text(system, "FUNCTIONID"), "3");
    EXPECT_EQ(text(system, "CONNECTEDPROGRAMVER"), "17.0.0");
    EXPECT_EQ(text(system, "PROGRAMNAME"), "ヴェマー財務");
    EXPECT_EQ(text(system, "PROGRAMVER"), "17.0.0");

    const Node* basic = report->child(QStringLiteral("BASIC"));
    EXPECT_EQ(basic->childNames(), (QStringList{"KOMONSAKINAME", "JIGYOUNENDOFROM", "JIGYOUNENDOTO", "PATTERN"}));
    EXPECT_EQ(text(basic, "KOMONSAKINAME"), "デモ商事株式会社");
    EXPECT_EQ(text(basic, "JIGYOUNENDOFROM"), "20240401");
    EXPECT_EQ(text(basic, "JIGYOUNENDOTO"), "20250331");

    const Node* data = report->child(QStringLiteral("DATA"));
    ASSERT_GE(data->children.size(), 3u);
    EXPECT_EQ(data->childNames().mid(0, 3),
              (QStringList{"BalanceSheet", "IncomeStatement", "ScheduleCostGoodsManufactured"}));

    const EngineRows engine = engineRows(company());
    const Node* bs = data->child(QStringLiteral("BalanceSheet"));
    const Node* pl = data->child(QStringLiteral("IncomeStatement"));
    EXPECT_EQ(bs->childNames(), (QStringList{"Assets", "Liabilities", "NetAssets"}));
    for (const auto& part : bs->children)
        EXPECT_FALSE(part->has("Amount")) << part->name.toStdString();
    EXPECT_EQ(bs->child("Assets")->child("CurrentAssets")->attr("Amount"), totalAmount(engine, "1390"));
    EXPECT_EQ(pl->child("NetSales")->attr("Amount"), totalAmount(engine, "4800"));
    EXPECT_EQ(pl->child("GrossProfit")->attr("Amount"), totalAmount(engine, "5900"));
    EXPECT_EQ(pl->child("OrdinaryIncome")->attr("Amount"), totalAmount(engine, "7300"));
    EXPECT_EQ(pl->child("NetIncome")->attr("Amount"), totalAmount(engine, "8400"));

    // Every account line under a heading, with the engine's amount, as whole yen without
    // grouping, and every caption without blanks.
    const QRegularExpression amountForm(QStringLiteral("^-?[1-9][0-9]*$"));
    int items = 0;
    const auto checkStatement = [&](const Node* statement, bool balanceSheet) {
        statement->forEach([&](const Node& n) {
            EXPECT_FALSE(n.attr("Label").contains(QLatin1Char(' ')) || n.attr("Label").contains(QChar(u'　')))
                << n.attr("Label").toStdString();
            if (n.has("Amount"))
                EXPECT_TRUE(amountForm.match(n.attr("Amount")).hasMatch()) << n.attr("Amount").toStdString();
            if (n.name != QLatin1String("Item"))
                return;
            ++items;
            EXPECT_NE(n.parent, statement) << n.attr("Label").toStdString();
            EXPECT_TRUE(n.children.empty());
            EXPECT_TRUE(amountForm.match(n.text).hasMatch()) << n.text.toStdString();
            EXPECT_EQ(accountAmount(engine, n.attr("Label"), balanceSheet).value_or(QStringLiteral("(none)")), n.text)
                << n.attr("Label").toStdString();
        });
    };
    checkStatement(bs, true);
    checkStatement(pl, false);
    checkStatement(data->child(QStringLiteral("ScheduleCostGoodsManufactured")), false);
    EXPECT_GT(items, 20);
}

// A last period before the end of the year gives the first half-year, periods 1 to 8.
TEST_F(ExportDriverTest, PeriodBeforeTheYearEndGivesTheFirstHalfYear) {
    const QString path = output(QStringLiteral("half.xml"));
    const ToolRun run = exportFile(path, {QStringLiteral("--to"), QStringLiteral("3"), QStringLiteral("--tax"),
                                          QStringLiteral("excluded"), QStringLiteral("--ledger"), QStringLiteral("no")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const auto report = parseFile(path);
    ASSERT_TRUE(report);
    const Node* pl = report->child(QStringLiteral("DATA"))->child(QStringLiteral("IncomeStatement"));
    const EngineRows half = engineRows(company(), 1, 8);
    const EngineRows year = engineRows(company(), 1, 16);
    EXPECT_EQ(pl->child("NetSales")->attr("Amount"), totalAmount(half, "4800"));
    EXPECT_NE(totalAmount(half, "4800"), totalAmount(year, "4800"));
    EXPECT_EQ(pl->child("OrdinaryIncome")->attr("Amount"), totalAmount(half, "7300"));
    EXPECT_FALSE(report->child(QStringLiteral("DATA"))->child(QStringLiteral("HJ00780S")));
}

// The first current-asset account line with an amount (its caption and its engine row).
const TBALANCE* someAccount(const EngineRows& e) {
    for (std::size_t i = std::size_t(StLineFixedRows); i < e.rows.size(); ++i) {
        const TBALANCE& r = e.rows[i];
        const int group = r.KAMOKU.GROUPM1.toInt();
        if (group >= 1100 && group <= 1170 && r.WNUM4 != Currency() && !r.KAMOKU.KNAME.isEmpty())
            return &r;
    }
    return nullptr;
}

TEST_F(ExportDriverTest, CaptionsLoseTheirBlanksAndKeepTheDoubleEscape) {
    const EngineRows engine = engineRows(company());
    const TBALANCE* account = someAccount(engine);
    ASSERT_TRUE(account);
    const QString original = account->KAMOKU.KNAME;
    const QString amount = accountAmount(engine, fnSpaceDelete(original), true).value();
    renameCaption(company(), original, QStringLiteral("A&B ①現　金"));

    const QString path = output(QStringLiteral("captions.xml"));
    const ToolRun run = exportFile(path);
    renameCaption(company(), QStringLiteral("A&B ①現　金"), original);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    QByteArray raw;
    const auto report = parseFile(path, &raw);
    ASSERT_TRUE(report);
    // In the file the ampersand stands escaped twice; a parser gives back the entity text.
    EXPECT_TRUE(raw.contains("Label=\"A&amp;amp;B" + platform::codec::toCp932(QStringLiteral("①現金")) + "\""));
    const Node* found = nullptr;
    report->child(QStringLiteral("DATA"))->child(QStringLiteral("BalanceSheet"))->forEach([&](const Node& n) {
        if (n.attr("Label") == QStringLiteral("A&amp;B①現金"))
            found = &n;
    });
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "Item");
    EXPECT_EQ(found->text, amount);
    EXPECT_EQ(found->parent->name, "CurrentAssets");
}

TEST_F(ExportDriverTest, FailuresLeaveNoFileAndKeepAnEarlierOne) {
    const EngineRows engine = engineRows(company());
    const TBALANCE* account = someAccount(engine);
    ASSERT_TRUE(account);
    const QString caption = account->KAMOKU.KNAME;

    struct Case {
        const char* name;
        std::function<void()> breakIt;
        int exitCode;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"caption empty, amount not zero",
         [&] {
             // The line's own caption and, behind it, the names of its accounts.
             execCompany(company(),
                         QStringLiteral("UPDATE KAMOKUMST SET KNAME='' WHERE EXT1_KS IN "
                                        "(SELECT REC FROM EXTERKS WHERE KNAME1=:V0)"),
                         {caption});
             renameCaption(company(), caption, QString());
         },
         2, "決算書項目で空の印刷名称が存在します。"},
        // A layout line outside the rows: the engine cannot finish the load.
        {"statement rows incomplete",
         [&] { execCompany(company(), QStringLiteral("UPDATE ACCTOTALNAME SET ARRAYNUM=100000 WHERE KGROUP='1390'")); },
         2, "決算書の集計処理に失敗しました。"},
    };
    const QString database = company() + QStringLiteral("/vmacc2.fdb");
    const QString saved = output(QStringLiteral("saved.fdb"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fresh = output(QStringLiteral("fresh.xml"));
        const QString earlier = output(QStringLiteral("earlier.xml"));
        QFile::remove(fresh);
        {
            QFile f(earlier);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("earlier");
        }
        QFile::remove(saved);
        ASSERT_TRUE(QFile::copy(database, saved));
        c.breakIt();
        const ToolRun first = exportFile(fresh);
        const ToolRun second = exportFile(earlier);
        ASSERT_TRUE(QFile::remove(database) && QFile::copy(saved, database));
        EXPECT_EQ(first.exitCode, c.exitCode);
        EXPECT_TRUE(first.err.contains(QString::fromUtf8(c.message))) << first.err.toStdString();
        EXPECT_TRUE(first.err.contains(QStringLiteral("中間ファイルの作成に失敗しました。")));
        EXPECT_FALSE(QFileInfo::exists(fresh));
        EXPECT_EQ(second.exitCode, c.exitCode);
        QFile f(earlier);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "earlier");
        EXPECT_EQ(QDir(dir_path()).entryList({QStringLiteral("*.tmp*"), QStringLiteral(".*xml*")},
                                             QDir::Files | QDir::Hidden),
                  QStringList());
    }
}

TEST_F(ExportDriverTest, OutputPathIsRefusedBeforeAnyWork) {
    const QString readOnly = output(QStringLiteral("readonly"));
    QDir().mkpath(readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    {
        QFile f(output(QStringLiteral("plain")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    struct Case {
        QString path;
        const char* message;
    };
    std::vector<Case> cases = {
        {readOnly, "ﾌｫﾙﾀﾞが指定されています"},
        {output(QStringLiteral("missing/out.xml")), "保存先ﾌｫﾙﾀﾞが見つかりません"},
        {output(QStringLiteral("plain/out.xml")), "保存先ﾌｫﾙﾀﾞが見つかりません"},
        {QStringLiteral("/out.xml"), "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。"},
    };
    // The superuser may write into any folder.
    if (::geteuid() != 0)
        cases.push_back({output(QStringLiteral("readonly/out.xml")), "保存先ﾌｫﾙﾀﾞに書き込めません"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // The host's path (function number 2) is checked like the wizard's own.
        const ToolRun run = exportFile(c.path, {QStringLiteral("--function"), QStringLiteral("2")});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.message))) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains(QLatin1String("logon"))) << "work began before the check";
    }
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
