// Each database kind and variant created from the scripts, on the embedded engine (schema_tests)
// and on the private server (schema_server_tests).
#include "schema/SchemaApplier.h"

#include "TestSupport.h"
#include "platform/ibx/ibx.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::ibx::EIBError;
using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;
using schema::DatabaseKind;
namespace sym = schema::symbols;

namespace {

// Creating a database and connecting to it again both use this list, so the scripts' text and the
// text the tests read back pass through the same UTF8 connection character set.
QStringList params() {
    return {"user_name=" + testsupport::userName(), "password=" + testsupport::password(),
            "lc_ctype=UTF8"};
}

// A database created from the scripts in a private folder, connected for reading.
class CreatedDatabase {
public:
    // The scripts run through schema::createDatabase first; only when it returns does db_ connect
    // under the same name. An error in either step leaves the constructor as an exception, so the
    // test fails before any query.
    CreatedDatabase(DatabaseKind kind, const schema::Symbols& symbols) {
        const QString name = testsupport::databaseName(dir_.file("test.fdb"));
        schema::createDatabase(name, params(), kind, symbols);
        db_.DatabaseName = name;
        db_.Params = params();
        db_.Open();
        // Reads see the latest committed row versions, and a lock conflict raises an error at once
        // instead of hanging the test. This one transaction stays open for the object's life and
        // is never committed here.
        tr_.Params = {"read_committed", "rec_version", "nowait"};
        tr_.StartTransaction();
    }

    // The name is matched as the system table stores it, so callers pass upper case. An unknown
    // table gives an empty list, not an error, which lets a test use emptiness to detect a missing
    // table. TRIM takes off the blanks that pad system names, so that they compare equal to plain
    // literals.
    QStringList columns(const QString& table) {
        TIBSQL q(&db_, &tr_);
        q.SetSQL("SELECT TRIM(RDB$FIELD_NAME) AS NAME FROM RDB$RELATION_FIELDS "
                 "WHERE RDB$RELATION_NAME=:T ORDER BY RDB$FIELD_POSITION");
        q.ParamByName("T").setString(table);
        q.ExecQuery();
        QStringList out;
        for (; !q.Eof(); q.Next())
            out << q.FieldByName("NAME").AsString();
        return out;
    }

    // The first row's columns, joined by '.'.
    QString firstRow(const QString& sql) {
        TIBSQL q(&db_, &tr_);
        q.SetSQL(sql);
        q.ExecQuery();
        // A visible text instead of an empty string makes a missing row show up as such in a
        // failed comparison.
        if (q.Eof())
            return QStringLiteral("(no row)");
        QStringList parts;
        for (int i = 0; i < q.FieldCount(); ++i)
            parts << q.Fields(i).AsString();
        return parts.join('.');
    }

    TIBDatabase& db() { return db_; }
    TIBTransaction& tr() { return tr_; }

private:
    // The order matters: tr_ is built on the address of db_, and destruction runs in reverse, so
    // the transaction and the connection go before the folder that holds the database file.
    testsupport::TempDir dir_;
    TIBDatabase db_;
    TIBTransaction tr_{&db_};
};

// One row of the table below: symbols choose the variant of kind, and table is the one whose
// columns are checked against present and absent. An empty versionSql skips the version check, as
// for FileManagement, whose row gives none.
struct VariantCase {
    const char* label;
    DatabaseKind kind;
    schema::Symbols symbols;
    QString table;
    QStringList present;
    QStringList absent;
    QString versionSql;
    QString version;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VariantCase; without it a failure would print the raw bytes of the parameter.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.label; }

class SchemaVariant : public testing::TestWithParam<VariantCase> {};

// The sort puts the highest version first, so the result does not depend on how many rows VERSION
// holds.
const QString kDefVersion = "SELECT FIRST 1 MAJOR,MINOR1,MINOR2 FROM VERSION ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC";
const QString kAccVersion = "SELECT MAJOR,MINOR1,MINOR2 FROM ACCVERSION WHERE REC=1";
const QStringList kCloudColumns = {"CLOUD_LINE", "CLOUD_TIME", "READ_ONLY"};
// Serves both ways: CompanyV11 must have these columns, CompanyMedicalV6 must lack them.
const QStringList kV6Missing = {"KESSAN_KIKAN", "CASHFLOW_KIKAN1", "CASHFLOW_KIKAN2", "SDAI_HASUU3",
                                "GENKA_HWORD6", "WEB_HOLDER", "KURIKOSI1", "KURIKOSI2"};

// The rows copy the lists above during dynamic initialisation, which runs in order of definition,
// so those constants have to stay above this table.
const VariantCase kVariants[] = {
    {"Definition", DatabaseKind::Definition, {}, "DATALIST",
     {"REC", "GROUPID", "PASNAME", "DATALOCK", "CLOUD", "READ_ONLY"}, {}, kDefVersion, "17.0.0"},
    {"DefinitionV11_0_1", DatabaseKind::Definition, {sym::DefV11_0_1}, "CHILD_DATALIST",
     {"REC", "ROWNO", "CLOUD"}, {"READ_ONLY"}, kDefVersion, "11.0.1"},
    {"DefinitionV11_0_0", DatabaseKind::Definition, {sym::DefV11_0_0}, "DATALIST_EX",
     {"DATAPLACEREC", "REC"}, {"CLOUD", "READ_ONLY"}, kDefVersion, "11.0.0"},
    {"Company", DatabaseKind::Company, {}, "ACCDEF1",
     QStringList{"REC", "XSTR", "ZZKISHU", "SHOUGOU", "KESSAN_KIKAN", "KURIKOSI2"} + kCloudColumns, {},
     kAccVersion, "17.0.0"},
    {"CompanyMedical", DatabaseKind::Company, {sym::Medical}, "ACCDEF1",
     QStringList{"REC", "XSTR", "SHOUGOU"} + kCloudColumns, {}, kAccVersion, "17.0.0"},
    {"CompanyV11", DatabaseKind::Company, {sym::DataV11}, "ACCDEF1",
     QStringList{"REC", "XSTR"} + kV6Missing, kCloudColumns, kAccVersion, "11.0.0"},
    {"CompanyMedicalV6", DatabaseKind::Company, {sym::Medical, sym::DataV6}, "ACCDEF1",
     {"REC", "XSTR", "CASHFLOWSW", "SDAI_HASUU2", "GENKA_HWORD5", "PASWORD"}, kV6Missing + kCloudColumns,
     kAccVersion, "6.0.0"},
    {"FileManagement", DatabaseKind::FileManagement, {}, "FILETRANS", {"CONTENT_ID", "CONTENT"}, {}, {},
     {}},
};

} // namespace

TEST_P(SchemaVariant, HasTheColumnsAndVersionOfItsVariant) {
    const VariantCase& c = GetParam();
    CreatedDatabase db(c.kind, c.symbols);
    const QStringList columns = db.columns(c.table);
    for (const QString& column : c.present)
        EXPECT_TRUE(columns.contains(column)) << c.table.toStdString() << " lacks " << column.toStdString();
    for (const QString& column : c.absent)
        EXPECT_FALSE(columns.contains(column)) << c.table.toStdString() << " has " << column.toStdString();
    if (!c.versionSql.isEmpty()) {
        EXPECT_EQ(db.firstRow(c.versionSql).toStdString(), c.version.toStdString());
    }
    // The schema goes in without forced writes; the finished database has them again.
    EXPECT_EQ(db.firstRow("SELECT MON$FORCED_WRITES FROM MON$DATABASE").toStdString(), "1");
}

// The label becomes part of the test's name, so each must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Variants, SchemaVariant, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<VariantCase>& info) { return info.param.label; });

TEST(SchemaDefinition, HoldsEveryTableTheCoreReadsAndItsInitialRows) {
    CreatedDatabase db(DatabaseKind::Definition, {});
    for (const char* table : {"SYSDEF", "SYSREG", "SYSTEMINI", "USERCODE", "LOGONUSERLIST", "FORMRSIZE",
                              "OPERATOR", "LEVELNAME", "JOBCONTROL", "JOBCONTROL2", "STYLECOLOR", "GENGO",
                              "VERSION", "DATALIST", "DATALIST_EX", "CHILD_DATALIST"})
        EXPECT_FALSE(db.columns(table).isEmpty()) << table;
    // Rows go in by position: the column order is part of the table.
    EXPECT_EQ(db.columns("FORMRSIZE"), QStringList({"OPCODE", "FMNAME", "FMTOP", "FMLEFT", "FMHEIGHT",
                                                    "FMWIDTH", "DEFHEIGHT", "DEFWIDTH"}));
    // The update of the operator's settings names this column although nothing fills it.
    EXPECT_TRUE(db.columns("SYSDEF").contains("SHOUHYOU"));
    // Japanese text of the scripts arrives intact.
    EXPECT_EQ(db.firstRow("SELECT NAME FROM LEVELNAME WHERE LEVELNO=9").toStdString(), "レベル9");
    // The scripts create the era table but put no rows in it.
    EXPECT_EQ(db.firstRow("SELECT COUNT(*) FROM GENGO").toStdString(), "0");

    // The event procedure takes its three inputs.
    TIBSQL q(&db.db(), &db.tr());
    q.SetSQL("EXECUTE PROCEDURE SP_SETEVENT(:EVENTNO,:OPCODE,:TXT)");
    q.ParamByName("EVENTNO").setInteger(1);
    q.ParamByName("OPCODE").setInteger(100000010);
    // The semicolon and the circled digit travel as a parameter's value, so they are never parsed
    // as SQL.
    q.ParamByName("TXT").setString("ログイン; ①");
    EXPECT_NO_THROW(q.ExecQuery());
}

TEST(SchemaCompany, AcceptsTheDefinitionRowWithJapaneseAndExtraFieldText) {
    CreatedDatabase db(DatabaseKind::Company, {});
    TIBSQL q(&db.db(), &db.tr());
    q.SetSQL("INSERT INTO ACCDEF1 (REC,SHOUGOU,KISHU,KIMATU,NEW_TAX_RATE1,XSTR,CLOUD_TIME) "
             "VALUES (1,:SHOUGOU,:KISHU,:KIMATU,:RATE,:XSTR,:T)");
    // Some of these characters lie outside JIS X 0208, so a narrower conversion on the way would
    // change the name.
    q.ParamByName("SHOUGOU").setString("髙﨑商事株式会社①");
    q.ParamByName("KISHU").setDate(QDate(2024, 4, 1));
    q.ParamByName("KIMATU").setDate(QDate(2025, 3, 31));
    // The value counts ten-thousandths: 100000 / 10000 is read back as 10.0000 below.
    q.ParamByName("RATE").setCurrency(100000);
    q.ParamByName("XSTR").setString("A=1\r\nRENDOCODE=x\r\n");
    q.ParamByName("T").setDateTime(QDateTime(QDate(2024, 5, 1), QTime(9, 30)));
    // The row is not committed; firstRow sees it because it queries in the same transaction.
    q.ExecQuery();
    EXPECT_EQ(db.firstRow("SELECT SHOUGOU,KISHU,KIMATU,NEW_TAX_RATE1 FROM ACCDEF1").toStdString(),
              "髙﨑商事株式会社①.2024/04/01.2025/03/31.10.0000");
    EXPECT_EQ(db.firstRow("SELECT COUNT(*) FROM ACCDEF1 WHERE XSTR LIKE '%RENDOCODE=%'").toStdString(), "1");
}

TEST(SchemaApplier, FailureLeavesAnExistingFileAlone) {
    testsupport::TempDir dir;
    const QString path = dir.file("taken.fdb");
    {
        // The inner scope closes the file, so its content is on disk before the creation meets it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a database");
    }
    // The error alone is not enough: the content is read again afterwards, since a creation that
    // overwrote the file, or a clean-up that removed it, could also end in an exception.
    EXPECT_THROW(schema::createDatabase(testsupport::databaseName(path), params(), DatabaseKind::Company),
                 EIBError);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("not a database"));
}
