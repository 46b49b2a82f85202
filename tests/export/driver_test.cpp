// The headless export driver end to end: a demo environment made by ovren-demodata, the file
// written by ovren-export, read back with a standard XML parser after decoding CP932 and held
// against the balance engine's rows of the same company.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QThread>
#include <QXmlStreamReader>

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "DemoEnvironmentFacts.h"
#include "SubtreeTestSupport.h"
#include "TestSupport.h"
#include "balance/uAccQmSisanhyou.h"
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

using namespace demoenv;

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

// `fileSizeLimit` (bytes, 0 for none) caps every file the tool writes, as a full disk would;
// `privateTmpfs` (a folder) gives the tool a tmpfs there in a mount namespace of its own.
ToolRun runTool(const QString& program, const QStringList& args, const QString& temp,
                unsigned long long fileSizeLimit = 0, const QString& privateTmpfs = QString()) {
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
    const QByteArray tmpfs = QFile::encodeName(privateTmpfs);
    if (fileSizeLimit || !tmpfs.isEmpty())
        p.setChildProcessModifier([fileSizeLimit, tmpfs] {
            if (!tmpfs.isEmpty() && !testsupport::mountPrivateTmpfs(tmpfs.constData()))
                ::_exit(125);
            if (!fileSizeLimit)
                return;
            rlimit limit{};
            ::getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(fileSizeLimit);
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    p.start(program, args);
    if (!p.waitForFinished(testsupport::ChildDeadlineMs)) {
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

// The text of a child element; a marker text when there is none.
QString childText(const Node* n, const char* name) {
    const Node* child = n ? n->child(QString::fromLatin1(name)) : nullptr;
    return child ? child->text : QStringLiteral("(no %1)").arg(QLatin1String(name));
}

// Declaration, root, the SYSTEM and BASIC nodes of a stand-alone run on the demo environment.
void checkHead(const QByteArray& raw, const Node& report, const QString& tradeName) {
    EXPECT_TRUE(raw.startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    EXPECT_EQ(report.name, "REPORT");
    EXPECT_EQ(report.childNames(), (QStringList{"SYSTEM", "BASIC", "DATA"}));
    const Node* system = report.child(QStringLiteral("SYSTEM"));
    ASSERT_TRUE(system);
    EXPECT_EQ(system->childNames(), (QStringList{"GYOUMUPREFIX", "VERSION", "FUNCTIONID", "CONNECTEDPROGRAMVER",
                                                 "PROGRAMNAME", "PROGRAMVER"}));
    EXPECT_EQ(childText(system, "GYOUMUPREFIX"), "HJ21");
    EXPECT_EQ(childText(system, "VERSION"), "1");
    EXPECT_EQ(childText(system, "FUNCTIONID"), "3");
    EXPECT_EQ(childText(system, "CONNECTEDPROGRAMVER"), "17.0.0");
    EXPECT_EQ(childText(system, "PROGRAMNAME"), "ヴェマー財務");
    EXPECT_EQ(childText(system, "PROGRAMVER"), "17.0.0");
    const Node* basic = report.child(QStringLiteral("BASIC"));
    ASSERT_TRUE(basic);
    EXPECT_EQ(basic->childNames(), (QStringList{"KOMONSAKINAME", "JIGYOUNENDOFROM", "JIGYOUNENDOTO", "PATTERN"}));
    EXPECT_EQ(childText(basic, "KOMONSAKINAME"), tradeName);
    EXPECT_EQ(childText(basic, "JIGYOUNENDOFROM"), "20240401");
    EXPECT_EQ(childText(basic, "JIGYOUNENDOTO"), "20250331");
}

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
    Integer appropriationRow = 0; // the medical layout's unappropriated-earnings line
    Integer fixedRows = StLineFixedRows; // the statement lines; account rows follow them
};

// With tax -1 the company's own tax mode, as the driver takes it by default; the periods 1 to
// lastPeriod.
EngineRows engineRows(const QString& companyFolder, int tax = -1, int lastPeriod = 16) {
    const TSystemDef savedSysDef = SysDef;
    const TACCINF savedAccInf = AccInf;
    const TStatementLineTable savedLines = StatementLineTable;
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
        // A medical corporation's figures are those of the whole corporation, as the export asks.
        const Integer facility = AccInf.DATATYPE == 3 ? 16 : 0;
        result.appropriationRow = StatementLineTable.StLineAppropriation;
        if (AccInf.DATATYPE == 3)
            result.fixedRows = QmFixedRowCount;
        const Integer count = GetMaxBalanceRows();
        result.rows.resize(std::size_t(count));
        result.keys.resize(std::size_t(count));
        LoadKessanTrialBalance(result.rows, count - 1, result.keys, count - 1, 1, tax, facility, 0);
        CalcTotalLines(result.rows, count - 1, 0, 7, 1, lastPeriod, facility);
        dm.fnAccDatDisConnected(companyFolder, false, false, false);
    }
    SysDef = savedSysDef;
    AccInf = savedAccInf;
    StatementLineTable = savedLines;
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
        // As the driver does: opening a company lays out the statement lines of its kind.
        InstallStatementTablesHook();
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
    static QString medicalCompany() { return QDir(root()).filePath(kMedicalFolder); }
    static QString output(const QString& name) { return dir_->file(name); }
    static QString dir_path() { return dir_->path(); }

    static ToolRun exportFile(const QString& path, const QStringList& more = {}, int dataRec = 1,
                              unsigned long long fileSizeLimit = 0) {
        QStringList args = {QStringLiteral("--root"), root(), QStringLiteral("--operator"),
                            QString::number(kOperator), QStringLiteral("--data-rec"), QString::number(dataRec),
                            QStringLiteral("--output"), path};
        args += more;
        return runTool(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")), args, temp(),
                       fileSizeLimit);
    }

    // The engine row of an account line by its caption (the rows of the accounts first, then
    // the fixed lines the statement lists as accounts), and its amount as the file signs it. A
    // fixed line of the medical layout holds the signed sum of its accounts and keeps that sign.
    static std::optional<QString> accountAmount(const EngineRows& e, const QString& label, bool balanceSheet) {
        const auto amountOf = [&](const TBALANCE& r, bool medicalTotalLine) -> std::optional<QString> {
            if (r.KAMOKU.GROUPM1.isEmpty() || fnKakkoDelete(fnSpaceDelete(r.KAMOKU.KNAME)) != label)
                return std::nullopt;
            if ((r.KAMOKU.GROUPM1 < GrpCode4100) != balanceSheet)
                return std::nullopt;
            Currency amount = r.WNUM4;
            const bool deducted = r.KAMOKU.DAC == 2 || r.KAMOKU.DAC == 4;
            const bool added = r.KAMOKU.DAC == 1 || r.KAMOKU.DAC == 3;
            const int group = r.KAMOKU.GROUPM1.toInt();
            if (balanceSheet ? deducted && !medicalTotalLine
                             : (added && (group == 5300 || group == 5530 || group == 5820)))
                amount = -amount;
            return QString::number(amount.toInt64(TRoundingMode::HalfAwayFromZero));
        };
        for (std::size_t i = std::size_t(e.fixedRows); i < e.rows.size(); ++i)
            if (const auto a = amountOf(e.rows[i], false))
                return a;
        const bool medical = e.fixedRows == QmFixedRowCount;
        for (std::size_t i = 0; i < std::size_t(e.fixedRows); ++i)
            if (const auto a = amountOf(e.rows[i], medical))
                return a;
        return std::nullopt;
    }

    // The closing amount of the first account row of a group, in whole yen.
    static qint64 groupAmount(const EngineRows& e, const QString& group) {
        for (std::size_t i = std::size_t(e.fixedRows); i < e.rows.size(); ++i)
            if (e.rows[i].KAMOKU.GROUPM1 == group)
                return e.rows[i].WNUM4.toInt64(TRoundingMode::HalfAwayFromZero);
        ADD_FAILURE() << "no account row of group " << group.toStdString();
        return 0;
    }

    // The engine row of a total line by its group code.
    static QString totalAmount(const EngineRows& e, const QString& group) {
        for (Integer r = 0; r < e.fixedRows; ++r)
            if (e.rows[std::size_t(r)].KAMOKU.GROUPM1 == group) {
                const qint64 v = e.rows[std::size_t(r)].WNUM4.toInt64(TRoundingMode::HalfAwayFromZero);
                return v == 0 ? QString() : QString::number(v);
            }
        return QStringLiteral("(no line %1)").arg(group);
    }

    // Where a heading stands and which total line's amount it carries, by data type.
    struct HeadingDef {
        const char* group;
        const char* parent; // element name of its parent; nullptr: the statement itself
    };
    static std::map<QString, HeadingDef> headings(int dataType) {
        std::map<QString, HeadingDef> h = {
            {"CurrentAssets", {"1390", "Assets"}},
            {"NoncurrentAssets", {"1790", "Assets"}},
            {"PropertyPlantAndEquipment", {"1580", "NoncurrentAssets"}},
            {"IntangibleAssets", {"1680", "NoncurrentAssets"}},
            {"InvestmentsAndOtherAssets", {"1780", "NoncurrentAssets"}},
            {"DeferredAssets", {"1880", "Assets"}},
            {"CurrentLiabilities", {"2180", "Liabilities"}},
            {"NoncurrentLiabilities", {"2280", "Liabilities"}},
            {"ReservesUnderTheSpecialLaws2", {"2380", "Liabilities"}},
            {"NetSales", {"4800", nullptr}},
            {"CostOfSales", {"5400", nullptr}},
            {"GrossProfit", {"5900", nullptr}},
            {"SellingGeneralAndAdministrativeExpenses", {"6180", nullptr}},
            {"NonOperatingIncome", {"7180", nullptr}},
            {"NonOperatingExpenses", {"7280", nullptr}},
            {"OrdinaryIncome", {"7300", nullptr}},
            {"ExtraordinaryIncome", {"8180", nullptr}},
            {"ExtraordinaryLoss", {"8280", nullptr}},
            {"MaterialCost", {"5580", nullptr}},
            {"LaborCost", {"5680", nullptr}},
            {"SubcontractCost", {"5688", nullptr}},
            {"OverheadExpenses", {"5780", nullptr}},
            {"CostFinishedGoods", {"5880", nullptr}},
        };
        // The medical expense heading lists every expense band: it carries their total line.
        h["SellingGeneralAndAdministrativeExpenses"] = {dataType == 3 ? "6900" : "6180", nullptr};
        h["OperatingIncome"] = {dataType == 3 ? "6950" : "6200", nullptr};
        h["IncomeBeforeIncomeTaxes"] = {dataType == 3 ? "8300" : "8290", nullptr};
        h["NetIncome"] = {dataType == 3 ? "9280" : "8400", nullptr};
        return h;
    }

    // One statement of the file against the engine: captions without blanks, amounts as whole
    // yen without grouping, every heading at its place with its total line's amount, every
    // account line under a heading with its row's amount. Answers the account lines seen.
    static int checkStatement(const EngineRows& engine, const Node* statement, bool balanceSheet, int dataType) {
        static const QRegularExpression amountForm(QStringLiteral("^-?[1-9][0-9]*$"));
        const auto known = headings(dataType);
        int items = 0;
        statement->forEach([&](const Node& n) {
            const QString label = n.attr("Label");
            EXPECT_FALSE(label.contains(QLatin1Char(' ')) || label.contains(QChar(u'　'))) << label.toStdString();
            if (n.has("Amount")) {
                EXPECT_TRUE(amountForm.match(n.attr("Amount")).hasMatch()) << n.attr("Amount").toStdString();
            }
            if (n.name != QLatin1String("Item")) {
                if (n.parent == statement && balanceSheet) {
                    EXPECT_FALSE(n.has("Amount")) << n.name.toStdString();
                    return;
                }
                const auto h = known.find(n.name);
                if (h == known.end()) {
                    // The income taxes carry the sum of their own lines.
                    if (n.name == QLatin1String("IncomeTaxes")) {
                        EXPECT_EQ(dataType, 1);
                    }
                    return;
                }
                EXPECT_EQ(n.attr("Amount"), totalAmount(engine, QString::fromLatin1(h->second.group)))
                    << n.name.toStdString();
                EXPECT_EQ(n.parent->name, h->second.parent ? QString::fromLatin1(h->second.parent) : statement->name)
                    << n.name.toStdString();
                return;
            }
            ++items;
            EXPECT_NE(n.parent, statement) << label.toStdString();
            EXPECT_TRUE(n.children.empty());
            EXPECT_TRUE(amountForm.match(n.text).hasMatch()) << n.text.toStdString();
            EXPECT_EQ(accountAmount(engine, label, balanceSheet).value_or(QStringLiteral("(none)")), n.text)
                << label.toStdString();
        });
        return items;
    }

    // The file's account line of a caption in the given statements, or nullptr.
    static const Node* findItem(std::initializer_list<const Node*> statements, const QString& label) {
        const Node* found = nullptr;
        for (const Node* s : statements)
            s->forEach([&](const Node& n) {
                if (!found && n.name == QLatin1String("Item") && n.attr("Label") == label)
                    found = &n;
            });
        return found;
    }

    // The heading an account line stands under, by the ranges of group codes the statements list
    // as accounts; empty for a code no statement lists.
    static QString headingOf(int group, int dataType) {
        struct Range {
            int from, to;
            const char* heading;
            int dataType; // 0: both
        };
        static const Range ranges[] = {
            {1100, 1170, "CurrentAssets", 0}, {1200, 1270, "CurrentAssets", 0}, {1300, 1370, "CurrentAssets", 0},
            {1400, 1570, "PropertyPlantAndEquipment", 0}, {1600, 1670, "IntangibleAssets", 0},
            {1700, 1770, "InvestmentsAndOtherAssets", 0}, {1800, 1870, "DeferredAssets", 0},
            {2100, 2170, "CurrentLiabilities", 0}, {2200, 2270, "NoncurrentLiabilities", 0},
            {2300, 2370, "ReservesUnderTheSpecialLaws2", 0},
            {3280, 3280, "NetAssets", 0}, {3380, 3380, "NetAssets", 0}, {3480, 3480, "NetAssets", 0},
            {3580, 3580, "NetAssets", 0},
            {3100, 3100, "NetAssets", 1}, {3150, 3150, "NetAssets", 1}, {3200, 3200, "NetAssets", 1},
            {3220, 3220, "NetAssets", 1}, {3300, 3300, "NetAssets", 1}, {3320, 3320, "NetAssets", 1},
            {3340, 3340, "NetAssets", 1}, {3360, 3360, "NetAssets", 1}, {3370, 3370, "NetAssets", 1},
            {3400, 3400, "NetAssets", 1}, {3500, 3500, "NetAssets", 1}, {3600, 3600, "NetAssets", 1},
            {3100, 3170, "NetAssets", 3}, {3200, 3270, "NetAssets", 3}, {3300, 3370, "NetAssets", 3},
            {3400, 3460, "NetAssets", 3}, {3500, 3570, "NetAssets", 3},
            {4100, 4110, "NetSales", 1},
            {4100, 4170, "NetSales", 3}, {4200, 4270, "NetSales", 3}, {4300, 4370, "NetSales", 3},
            {4400, 4470, "NetSales", 3},
            {5100, 5300, "CostOfSales", 0},
            {5500, 5570, "MaterialCost", 1}, {5600, 5600, "LaborCost", 1}, {5685, 5685, "SubcontractCost", 1},
            {5700, 5700, "OverheadExpenses", 1}, {5810, 5810, "WorkProcessBeginningInventories", 1},
            {5820, 5820, "WorkProcessClosingInventories", 1},
            {6100, 6170, "SellingGeneralAndAdministrativeExpenses", 0},
            {6200, 6270, "SellingGeneralAndAdministrativeExpenses", 3},
            {6300, 6370, "SellingGeneralAndAdministrativeExpenses", 3},
            {6400, 6470, "SellingGeneralAndAdministrativeExpenses", 3},
            {6500, 6570, "SellingGeneralAndAdministrativeExpenses", 3},
            {6600, 6670, "SellingGeneralAndAdministrativeExpenses", 3},
            {6700, 6770, "SellingGeneralAndAdministrativeExpenses", 3},
            {6800, 6870, "SellingGeneralAndAdministrativeExpenses", 3},
            {7100, 7100, "NonOperatingIncome", 0}, {7200, 7200, "NonOperatingExpenses", 0},
            {8100, 8100, "ExtraordinaryIncome", 0}, {8200, 8200, "ExtraordinaryLoss", 0},
            {8300, 8300, "IncomeTaxes", 1},
        };
        for (const Range& r : ranges)
            if (group >= r.from && group <= r.to && (r.dataType == 0 || r.dataType == dataType))
                return QString::fromLatin1(r.heading);
        return QString();
    }

    // Every account row of the engine with an amount has its line in the file directly under the
    // heading its group belongs to (a balance-sheet account in the balance sheet, any other in one
    // of the other statements); an account of a group no statement lists has none.
    static void checkEveryAccountInFile(const EngineRows& engine, int dataType, const Node* balanceSheet,
                                        std::initializer_list<const Node*> otherStatements) {
        for (std::size_t i = std::size_t(engine.fixedRows); i < engine.rows.size(); ++i) {
            const TBALANCE& r = engine.rows[i];
            if (r.KAMOKU.GROUPM1.isEmpty() || r.WNUM4.toInt64(TRoundingMode::HalfAwayFromZero) == 0)
                continue;
            const QString label = fnKakkoDelete(fnSpaceDelete(r.KAMOKU.KNAME));
            const bool inBalanceSheet = r.KAMOKU.GROUPM1 < GrpCode4100;
            const Node* item = inBalanceSheet ? findItem({balanceSheet}, label) : findItem(otherStatements, label);
            const QString heading = headingOf(r.KAMOKU.GROUPM1.toInt(), dataType);
            SCOPED_TRACE(r.KAMOKU.GROUPM1.toStdString() + " " + label.toStdString());
            if (heading.isEmpty()) {
                EXPECT_FALSE(item) << "a line for a group no statement lists";
                continue;
            }
            EXPECT_TRUE(item) << "missing from the file";
            if (item) {
                EXPECT_EQ(item->parent->name, heading);
            }
        }
    }

private:
    static inline std::unique_ptr<testsupport::TempDir> dir_;
};

TEST_F(ExportDriverTest, StandardCompanyFileHoldsTheNodesAndTheEngineFigures) {
    const QString path = output(QStringLiteral("standard.xml"));
    const ToolRun run = exportFile(path);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    for (const char* phase : {"ログオン", "会社データの準備", "システム情報", "基本情報", "データ", "保存", "合計"})
        EXPECT_TRUE(run.out.contains(QString::fromUtf8(phase))) << phase;
    EXPECT_TRUE(run.out.contains(QStringLiteral("作成したファイル: ") + path)) << run.out.toStdString();

    QByteArray raw;
    const auto report = parseFile(path, &raw);
    ASSERT_TRUE(report);
    checkHead(raw, *report, QStringLiteral("デモ商事株式会社"));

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
    const Node* cost = data->child(QStringLiteral("ScheduleCostGoodsManufactured"));
    int items = checkStatement(engine, bs, true, 1);
    items += checkStatement(engine, pl, false, 1);
    items += checkStatement(engine, cost, false, 1);
    // ... and every account row with an amount is in the file, under the heading of its group.
    checkEveryAccountInFile(engine, 1, bs, {pl, cost});
    EXPECT_GT(items, 20);
}

// The medical corporation (data-list number 2): its own layout of statement lines, no cost
// statement, the appropriation of retained earnings with its dates and officers, and the
// general ledger its stored choice asks for.
TEST_F(ExportDriverTest, MedicalCompanyFileHoldsTheAppropriationAndTheEngineFigures) {
    const QString path = output(QStringLiteral("medical.xml"));
    const ToolRun run = exportFile(path, {}, 2);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();

    QByteArray raw;
    const auto report = parseFile(path, &raw);
    ASSERT_TRUE(report);
    checkHead(raw, *report, QStringLiteral("医療法人社団デモ会"));

    const Node* data = report->child(QStringLiteral("DATA"));
    EXPECT_EQ(data->childNames(), (QStringList{"BalanceSheet", "IncomeStatement", "ScheduleCostGoodsManufactured",
                                               "StatementAppropriationRetainedEarnings", "HJ00780S"}));
    EXPECT_TRUE(data->child(QStringLiteral("ScheduleCostGoodsManufactured"))->children.empty());

    const EngineRows engine = engineRows(medicalCompany());
    ASSERT_GT(engine.appropriationRow, 0) << "the medical layout was not laid out";
    const Node* bs = data->child(QStringLiteral("BalanceSheet"));
    const Node* pl = data->child(QStringLiteral("IncomeStatement"));
    EXPECT_EQ(bs->childNames(), (QStringList{"Assets", "Liabilities", "NetAssets"}));
    const Node* assets = bs->child(QStringLiteral("Assets"));
    EXPECT_EQ(assets->childNames(), (QStringList{"CurrentAssets", "NoncurrentAssets", "DeferredAssets"}));
    const Node* noncurrent = assets->child(QStringLiteral("NoncurrentAssets"));
    ASSERT_TRUE(noncurrent);
    EXPECT_EQ(noncurrent->childNames(),
              (QStringList{"PropertyPlantAndEquipment", "IntangibleAssets", "InvestmentsAndOtherAssets"}));
    EXPECT_EQ(bs->child("Liabilities")->childNames(), (QStringList{"CurrentLiabilities", "NoncurrentLiabilities"}));
    // Every heading under its parent with its total line's amount, every account line with its
    // row's amount.
    EXPECT_GT(checkStatement(engine, bs, true, 3) + checkStatement(engine, pl, false, 3), 10);
    // Every account under the heading of its group, but the income taxes and the profit carried
    // forward: the income statement lists no accounts past the pre-tax result, so those reach the
    // file through the totals.
    checkEveryAccountInFile(engine, 3, bs, {pl});
    for (const char* heading : {"OperatingIncome", "OrdinaryIncome", "IncomeBeforeIncomeTaxes", "NetIncome"})
        ASSERT_TRUE(pl->child(QString::fromLatin1(heading))) << heading;
    const qint64 netIncome = pl->child("NetIncome")->attr("Amount").toLongLong();
    EXPECT_EQ(pl->child("IncomeBeforeIncomeTaxes")->attr("Amount").toLongLong() - netIncome,
              groupAmount(engine, QStringLiteral("9210")));
    EXPECT_FALSE(pl->child(QStringLiteral("IncomeTaxes")));
    // The medical expenses of every band stand under the expense heading, which carries their
    // total, and the operating income is the revenue less all of them.
    const Node* expenses = pl->child(QStringLiteral("SellingGeneralAndAdministrativeExpenses"));
    ASSERT_TRUE(expenses);
    qint64 expenseTotal = 0;
    for (const auto& item : expenses->children)
        expenseTotal += item->text.toLongLong();
    EXPECT_EQ(pl->child("NetSales")->attr("Amount").toLongLong() - expenseTotal,
              pl->child("OperatingIncome")->attr("Amount").toLongLong());
    EXPECT_EQ(expenseTotal, totalAmount(engine, QStringLiteral("6900")).toLongLong());
    EXPECT_EQ(expenses->attr("Amount").toLongLong(), expenseTotal);
    // The tangible fixed assets: the building less its deducted accumulated depreciation.
    const Node* tangible = noncurrent->child(QStringLiteral("PropertyPlantAndEquipment"));
    const Node* building = findItem({tangible}, QStringLiteral("建物"));
    const Node* depreciation = findItem({tangible}, QStringLiteral("建物減価償却累計額"));
    ASSERT_TRUE(building && depreciation);
    EXPECT_EQ(tangible->attr("Label"), "有形固定資産");
    EXPECT_LT(depreciation->text.toLongLong(), 0);
    EXPECT_EQ(tangible->attr("Amount").toLongLong(), building->text.toLongLong() + depreciation->text.toLongLong());

    // The appropriation starts from the closing amount of the unappropriated-earnings line, as the
    // balance sheet shows it.
    const Node* s = data->child(QStringLiteral("StatementAppropriationRetainedEarnings"));
    EXPECT_EQ(s->childNames(), (QStringList{"StatementTitle", "StatementAppropriationRetainedEarningsAGMApprovalDate",
                                            "AppropriationUnappropriatedRetainedEarningsEndYearAbstract",
                                            "StatementAppropriationRetainedEarningsNotesAbstract"}));
    const qint64 unappropriated =
        engine.rows[std::size_t(engine.appropriationRow)].WNUM4.toInt64(TRoundingMode::HalfAwayFromZero);
    ASSERT_NE(unappropriated, 0);
    EXPECT_EQ(childText(s, "StatementTitle"), unappropriated >= 0 ? "利益" : "損失");
    EXPECT_EQ(childText(s, "StatementAppropriationRetainedEarningsAGMApprovalDate"), "");
    const Node* abstract = s->child(QStringLiteral("AppropriationUnappropriatedRetainedEarningsEndYearAbstract"));
    const Node* end = abstract->child(QStringLiteral("UnappropriatedRetainedEarningsEndYear"));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->attr("Label"), "当期未処分利益");
    EXPECT_EQ(end->attr("Amount"), QString::number(unappropriated));
    EXPECT_EQ(childText(end, "Item"), QString::number(unappropriated));
    const Node* shown = findItem({bs}, QStringLiteral("当期未処分利益"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QString::number(unappropriated));
    EXPECT_EQ(unappropriated - netIncome, groupAmount(engine, QStringLiteral("9310")));
    // The demo settings: one reversal of 300,000 and appropriations of 1,000,000 and 200,000.
    const Node* reversal = abstract->child(QStringLiteral("ReversalVoluntaryReserve"));
    ASSERT_TRUE(reversal);
    EXPECT_EQ(reversal->attr("Amount"), "300000");
    const Node* appropriations = abstract->child(QStringLiteral("Appropriations"));
    ASSERT_TRUE(appropriations);
    EXPECT_EQ(appropriations->attr("Amount"), "1200000");
    ASSERT_EQ(appropriations->children.size(), 2u);
    EXPECT_EQ(appropriations->children[1]->attr("Label"), "退職給与積立金");
    EXPECT_EQ(appropriations->children[1]->text, "200000");

    // Meeting and audit dates stored in era form (令和7年5月28日 and 5月20日), written as dates.
    const Node* notes = s->child(QStringLiteral("StatementAppropriationRetainedEarningsNotesAbstract"));
    const Node* directors = notes->child(QStringLiteral("DirectorsReportAbstract"));
    EXPECT_EQ(childText(directors, "DirectorsReportingDate"), "2025-05-28");
    EXPECT_EQ(directors->childNames(), (QStringList{"DirectorsReportingDate", "Directors", "Directors", "Directors"}));
    EXPECT_EQ(childText(directors->children[1].get(), "DirectorTitle"), "理事長");
    EXPECT_EQ(childText(directors->children[1].get(), "DirectorName"), "医療 一郎");
    EXPECT_EQ(childText(directors->children[3].get(), "DirectorTitle"), "理事");
    EXPECT_EQ(childText(directors->children[3].get(), "DirectorName"), "看護 次郎");
    const Node* auditors = notes->child(QStringLiteral("AuditorsReportAbstract"));
    EXPECT_EQ(childText(auditors, "AuditorsReportingDate"), "2025-05-20");
    ASSERT_EQ(auditors->childNames(), (QStringList{"AuditorsReportingDate", "Auditors", "Auditors"}));
    EXPECT_EQ(childText(auditors->children[2].get(), "AuditorTitle"), "監事");
    EXPECT_EQ(childText(auditors->children[2].get(), "AuditorName"), "監査 四郎");

    // The general ledger: era dates, running balances from the opening to the closing balance.
    static const QRegularExpression eraDate(QStringLiteral("^令和0[67]年\\d\\d月\\d\\d日$"));
    const Node* ledger = data->child(QStringLiteral("HJ00780S"));
    int lines = 0;
    for (const auto& account : ledger->children) {
        const auto amount = [](const QString& t) { return t.isEmpty() ? 0 : t.toLongLong(); };
        qint64 balance = amount(childText(account.get(), "HJ00780S0030"));
        for (const auto& line : account->children) {
            if (line->name != QLatin1String("HJ00780S02"))
                continue;
            ++lines;
            EXPECT_TRUE(eraDate.match(childText(line.get(), "HJ00780S0060")).hasMatch())
                << childText(line.get(), "HJ00780S0060").toStdString();
            balance += amount(childText(line.get(), "HJ00780S0110"));
            EXPECT_EQ(amount(childText(line.get(), "HJ00780S0120")), balance);
        }
        EXPECT_EQ(amount(childText(account.get(), "HJ00780S0040")), balance) << childText(account.get(), "HJ00780S0010").toStdString();
    }
    EXPECT_GT(lines, 100);
}

// The host's function number goes into SYSTEM and keeps the remembered output path; only a
// stand-alone run remembers its path, and a later stand-alone run without one takes it. An
// installed accounting product older than the linkage needs is refused before any work.
TEST_F(ExportDriverTest, FunctionNumberRememberedPathAndProductVersion) {
    const QString linkage = QDir(root()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/ini/Ovren.ini"));
    const auto remembered = [&] { return platform::IniFile(linkage).readString("HOJINZEI", "EXPORTFILE"); };
    const auto functionId = [](const QString& path) {
        const auto report = parseFile(path);
        return childText(report ? report->child(QStringLiteral("SYSTEM")) : nullptr, "FUNCTIONID");
    };
    const QStringList quick = {QStringLiteral("--ledger"), QStringLiteral("no")};
    const QString standAlone = output(QStringLiteral("alone.xml"));
    const QString hosted = output(QStringLiteral("hosted.xml"));

    ToolRun run = exportFile(standAlone, quick);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(functionId(standAlone), "3");
    EXPECT_EQ(remembered(), standAlone);

    run = exportFile(hosted, quick + QStringList{QStringLiteral("--function"), QStringLiteral("2")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(functionId(hosted), "2");
    EXPECT_EQ(remembered(), standAlone) << "a host's path is never remembered";
    EXPECT_EQ(platform::IniFile(linkage).readString("HOJINZEI", "KOMONSAKI"), QStringLiteral("デモ商事株式会社"));

    ASSERT_TRUE(QFile::remove(standAlone));
    run = runTool(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")),
                  QStringList{QStringLiteral("--root"), root(), QStringLiteral("--operator"), QString::number(kOperator),
                              QStringLiteral("--data-rec"), QStringLiteral("1")} + quick,
                  temp());
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(functionId(standAlone), "3") << "the remembered path is taken";

    const QString registry = QDir(root()).filePath(QStringLiteral("registry.ini"));
    QFile file(registry);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray saved = file.readAll();
    file.close();
    QByteArray older = saved;
    older.replace("Version=\"17.0.0\"", "Version=\"16.9.9\"");
    ASSERT_NE(older, saved);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(older);
    file.close();
    const QString refused = output(QStringLiteral("refused.xml"));
    run = exportFile(refused, quick);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(saved);
    file.close();
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("バージョン:17.0.0以降をインストールしてください。"))) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(QLatin1String("logon"))) << "work began before the check";
    EXPECT_FALSE(QFileInfo::exists(refused));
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
    for (std::size_t i = std::size_t(e.fixedRows); i < e.rows.size(); ++i) {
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

// The demo's damaged data set: the details block names its database as the operator knows it,
// never by the private name the engine was given for it.
TEST_F(ExportDriverTest, ADamagedDataSetIsNamedAsTheOperatorKnowsIt) {
    const ToolRun run = exportFile(output(QStringLiteral("damaged.xml")), {}, 4);
    EXPECT_EQ(run.exitCode, 2);
    const QString database = QFileInfo(company()).dir().filePath(QStringLiteral("0004/vmacc2.fdb"));
    for (const QString& part : {QStringLiteral("[詳細情報]"), QStringLiteral("IBXエラーコード:335544344"),
                                QStringLiteral("operation for file \"%1\"").arg(database),
                                QStringLiteral("（ファイルの入出力エラーが発生しました）")})
        EXPECT_TRUE(run.err.contains(part)) << part.toStdString() << "\n" << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral(".ovren-engine-"))) << run.err.toStdString();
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
    // Something at the end of the path (or of a chain of links) that is no regular file.
    const QString fifo = output(QStringLiteral("pipe.xml"));
    ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
    QFile::link(fifo, output(QStringLiteral("topipe.xml")));
    cases.push_back({fifo, "中間ﾌｧｲﾙに名前付きﾊﾟｲﾌﾟが指定されています。"});
    cases.push_back({output(QStringLiteral("topipe.xml")), "ﾘﾝｸ先: "});
    cases.push_back({QStringLiteral("/dev/null"), "中間ﾌｧｲﾙにﾃﾞﾊﾞｲｽが指定されています。"});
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
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
}

// A file-size limit too small for the engine's own files ends the run with a message and the
// failure status, before the engine could die of it.
TEST_F(ExportDriverTest, AFileSizeLimitEndsTheRunWithItsFailure) {
    const QString path = output(QStringLiteral("limited.xml"));
    QFile::remove(path);
    const ToolRun run = exportFile(path, {}, 1, 4096);
    EXPECT_EQ(run.exitCode, 2) << run.err.toStdString() << "\nOUT: " << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("ファイルサイズの上限(4096バイト)"))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("中間ファイルの作成に失敗しました。"))) << run.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

// The data folder as the operator set it up through a link of their own (the data folder itself,
// or the settings' folder above it, a link), on this file system and on a second one (a tmpfs of
// the run's own, where no private hard link of a database can be made): the logon and the export
// work and write the very file they write without the link. The same link in a folder another
// account may change refuses the logon, with a sentence that names the way through it.
TEST_F(ExportDriverTest, TheOperatorsOwnLinkToTheDataServesAndOneOthersMayChangeIsRefused) {
    const QString plain = output(QStringLiteral("plain.xml"));
    const ToolRun first = exportFile(plain);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    QFile plainFile(plain);
    ASSERT_TRUE(plainFile.open(QIODevice::ReadOnly));
    const QByteArray expected = plainFile.readAll();
    const QString settings = root() + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2");
    const struct Row {
        const char* what;
        bool above, secondDisk, othersMayChange;
    } rows[] = {
        {"the data folder a link", false, false, false},
        {"the settings' folder above it a link", true, false, false},
        {"the data folder a link to a second disk", false, true, false},
        {"the settings' folder a link to a second disk", true, true, false},
        {"the data folder a link others may change", false, false, true},
        {"the settings' folder a link others may change", true, false, true},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const QString at = row.above ? settings : settings + QStringLiteral("/data");
        const QString holder = QFileInfo(at).path();
        const QString kept = output(QStringLiteral("kept"));
        const QString disk = output(QStringLiteral("disk%1").arg(++n));
        const QString made = output(QStringLiteral("made%1.xml").arg(n));
        ASSERT_TRUE(QDir().mkpath(disk));
        ASSERT_TRUE(QDir().rename(at, kept));
        struct stat held {};
        ASSERT_EQ(::stat(QFile::encodeName(holder).constData(), &held), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), row.othersMayChange ? 0777 : 0755), 0);
        // Put in place by the child itself: on a second disk the copy exists only in its namespace.
        const QString script = QStringLiteral("set -e; cp -a \"$1\" \"$2/real\"; ln -s \"$2/real\" \"$3\"; shift 3; exec \"$@\"");
        const ToolRun run = runTool(QStringLiteral("/bin/sh"),
                                    {QStringLiteral("-c"), script, QStringLiteral("sh"), kept, disk, at,
                                     toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")),
                                     QStringLiteral("--root"), root(), QStringLiteral("--operator"),
                                     QString::number(kOperator), QStringLiteral("--data-rec"), QStringLiteral("1"),
                                     QStringLiteral("--output"), made},
                                    temp(), 0, row.secondDisk ? disk : QString());
        ASSERT_EQ(::chmod(QFile::encodeName(holder).constData(), held.st_mode & 07777), 0);
        EXPECT_TRUE(QFileInfo(at).isSymLink()) << "not put in place: " << run.err.toStdString();
        QFile::remove(at);
        QDir(disk + QStringLiteral("/real")).removeRecursively();
        ASSERT_TRUE(QDir().rename(kept, at));
        EXPECT_TRUE(QDir(disk).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        if (row.othersMayChange) {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_TRUE(run.err.contains(QStringLiteral("リンク"))) << run.err.toStdString();
            EXPECT_TRUE(run.err.contains(settings + QStringLiteral("/data/vmaccdef2.fdb"))) << run.err.toStdString();
            EXPECT_FALSE(QFileInfo::exists(made));
            continue;
        }
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        QFile file(made);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), expected);
    }
}

// A user outside the group "firebird", which owns the engine's shared lock folder, makes the demo
// data and exports it with the tool and with the program (offscreen, the operator played): the
// programs give such a user a private lock folder. Run as root (as CI does), the test plays that
// user as "nobody" through setpriv.
TEST(UnprivilegedUser, MakesTheDemoDataAndExportsItWithTheToolAndTheProgram) {
    QStringList asUser;
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
    if (uid == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        if (!nobody)
            GTEST_SKIP() << "there is no user \"nobody\" to run the tools as";
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            GTEST_SKIP() << "setpriv (util-linux) is missing: the tools cannot be run as another user";
        uid = nobody->pw_uid;
        gid = nobody->pw_gid;
        asUser = {QStringLiteral("setpriv"), QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                  QStringLiteral("--clear-groups"), QStringLiteral("--")};
    }
    // A folder of that user's own, as its home would be.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/ovren-user-XXXXXX"));
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const QString home = QFile::decodeName(pattern);
    const auto cleanUp = qScopeGuard([&] { QDir(home).removeRecursively(); });
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/temp")));
    for (const QString& own : {home, home + QStringLiteral("/temp")})
        ASSERT_EQ(::chown(QFile::encodeName(own).constData(), uid, gid), 0);

    const auto start = [&](QProcess& p, const QString& program, const QStringList& args, const QStringList& extraEnv) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"OVREN_SETTINGS_ROOT", "XDG_RUNTIME_DIR", "FIREBIRD_LOCK", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("TEMP"), home + QStringLiteral("/temp"));
        for (const QString& e : extraEnv) env.insert(e.section(QLatin1Char('='), 0, 0), e.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home);
        const QStringList command = asUser + QStringList{program} + args;
        p.start(command.first(), command.mid(1));
    };
    // The standard error of the run.
    const auto run = [&](const QString& program, const QStringList& args, const QStringList& extraEnv = {}) {
        QProcess p;
        start(p, program, args, extraEnv);
        if (!p.waitForFinished(testsupport::ChildDeadlineMs)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << program.toStdString() << " did not end";
        }
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << err.toStdString();
        return err;
    };
    const QString root = home + QStringLiteral("/root");
    run(toolPath("OVREN_DEMODATA", QStringLiteral("tools/demodata/ovren-demodata")),
        {QStringLiteral("--root"), root});
    const QString out = home + QStringLiteral("/out.xml");
    run(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")),
        {QStringLiteral("--root"), root, QStringLiteral("--operator"), QString::number(kOperator),
         QStringLiteral("--data-rec"), QStringLiteral("1"), QStringLiteral("--output"), out});
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(64).startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(out).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);

    // The program itself, offscreen: the logon, the demo company chosen, Finish.
    const QString programOut = home + QStringLiteral("/program.xml");
    const QString said = run(QStringLiteral(OVREN_OPERATED_PROGRAM), {},
                             {QStringLiteral("QT_QPA_PLATFORM=offscreen"), QStringLiteral("OVREN_SETTINGS_ROOT=") + root,
                              QStringLiteral("OVREN_OPERATED_DATA=") + root + QStringLiteral("/ProgramData/mobrel/vemmerzaimu2/data/0001"),
                              QStringLiteral("OVREN_OPERATED_OUTPUT=") + programOut});
    EXPECT_TRUE(said.contains(QStringLiteral("中間ファイルが作成されました。"))) << said.toStdString();
    QFile programFile(programOut);
    ASSERT_TRUE(programFile.open(QIODevice::ReadOnly)) << said.toStdString();
    EXPECT_TRUE(programFile.read(64).startsWith("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>"));
    ASSERT_EQ(::stat(QFile::encodeName(programOut).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid);

    // Each run keeps the engine's locks in a folder of its own: a run killed in the middle, whose
    // locks the engine never frees, stops no later run, and its folder goes at a later start.
    const QString base = QStringLiteral("/tmp/ovren-firebird-%1").arg(uid);
    const auto runFolders = [&] {
        return QDir(base).entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    };
    const QStringList before = runFolders();
    QProcess killed;
    start(killed, toolPath("OVREN_DEMODATA", QStringLiteral("tools/demodata/ovren-demodata")),
          {QStringLiteral("--root"), home + QStringLiteral("/root2")}, {});
    QString left;
    for (QElapsedTimer waited; left.isEmpty() && killed.state() != QProcess::NotRunning;) {
        if (!waited.isValid()) waited.start();
        for (const QString& f : runFolders())
            if (!before.contains(f)) left = f;
        if (waited.elapsed() > testsupport::ChildDeadlineMs) break;
        QThread::msleep(5);
    }
    ASSERT_FALSE(left.isEmpty()) << "the killed run made no lock folder of its own";
    ::kill(pid_t(killed.processId()), SIGKILL);
    ASSERT_TRUE(killed.waitForFinished(testsupport::ChildDeadlineMs));
    EXPECT_TRUE(QFileInfo::exists(base + QLatin1Char('/') + left));
    run(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")),
        {QStringLiteral("--root"), root, QStringLiteral("--operator"), QString::number(kOperator),
         QStringLiteral("--data-rec"), QStringLiteral("1"), QStringLiteral("--output"), out});
    EXPECT_FALSE(QFileInfo::exists(base + QLatin1Char('/') + left));

    // An empty area of the data list is no data set.
    QProcess empty;
    empty.start(toolPath("OVREN_EXPORT", QStringLiteral("tools/exportdriver/ovren-export")),
                {QStringLiteral("--root"), root, QStringLiteral("--operator"), QString::number(kOperator),
                 QStringLiteral("--data-rec"), QStringLiteral("77"), QStringLiteral("--output"), home + QStringLiteral("/77.xml")});
    ASSERT_TRUE(empty.waitForFinished(testsupport::ChildDeadlineMs));
    EXPECT_EQ(empty.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(empty.readAllStandardError()).trimmed(),
              QStringLiteral("ovren-export: データ一覧に番号 77 のデータは存在しません。"));
}

// A private lock folder of the embedded engine that another user owns (planted in /tmp before
// this user's first run): the failure names that folder and why it cannot be used, not only the
// engine's shared folder. Run as root, the test plays a user of its own through setpriv.
TEST(UnprivilegedUser, ALockFolderOwnedByAnotherUserIsNamedWithTheReason) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can plant a folder of another user for this user";
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
        GTEST_SKIP() << "setpriv (util-linux) is missing: the tools cannot be run as another user";
    // A user id nobody has, whose folder name is free.
    uid_t uid = 61000 + uid_t(::getpid() % 3000);
    QString planted;
    for (;; ++uid) {
        planted = QStringLiteral("/tmp/ovren-firebird-%1").arg(uid);
        if (!::getpwuid(uid) && ::mkdir(QFile::encodeName(planted).constData(), 0700) == 0)
            break;
    }
    const auto removePlanted = qScopeGuard([&] { ::rmdir(QFile::encodeName(planted).constData()); });
    // The engine's shared folder, as an installation has it: the administrator's, closed to this
    // user (made for the test where no program of root's has made it yet).
    const QByteArray shared = "/tmp/firebird";
    const bool madeShared = ::mkdir(shared.constData(), 0700) == 0;
    const auto removeShared = qScopeGuard([&] {
        if (madeShared) QDir(QFile::decodeName(shared)).removeRecursively();
    });
    const testsupport::TempDir home;
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), uid, uid), 0);

    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"OVREN_SETTINGS_ROOT", "XDG_RUNTIME_DIR", "FIREBIRD_LOCK", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("TEMP"), home.path());
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(home.path());
    p.start(QStringLiteral("setpriv"),
            {QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(uid), QStringLiteral("--clear-groups"),
             QStringLiteral("--"), toolPath("OVREN_DEMODATA", QStringLiteral("tools/demodata/ovren-demodata")),
             QStringLiteral("--root"), home.file(QStringLiteral("root"))});
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildDeadlineMs));
    const QString said = QString::fromUtf8(p.readAllStandardError());
    EXPECT_NE(p.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("データベースエンジンのロックフォルダを使用できません（フォルダ %1：他のユーザーが所有しています。）").arg(planted)))
        << said.toStdString();
}

} // namespace
