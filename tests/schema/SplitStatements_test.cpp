/*
 * Checks how splitStatements cuts an SQL script into single statements. The helper split turns the
 * result into standard strings, and most tests compare the whole list at once, so the number, the
 * order and the inner line breaks of the statements are fixed, not just their presence. The
 * handwritten scripts cover literals and comments, changes of the terminator, and the condition
 * lines under different symbol sets. The last test runs over the program's own scripts and asks
 * less of them: they must open, split without an exception and give no blank statement.
 */
#include "schema/SchemaApplier.h"

#include "platform/ibx/ibx.h"

#include <QFile>

#include <gtest/gtest.h>

using platform::ibx::EIBError;
using schema::splitStatements;

namespace {

std::vector<std::string> split(const QString& script, const schema::Symbols& symbols = {}) {
    std::vector<std::string> out;
    for (const QString& s : splitStatements(script, symbols))
        out.push_back(s.toStdString());
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(SplitStatements, EndsStatementsAtSemicolonsOutsideLiteralsAndComments) {
    const QString script = QStringLiteral(
        "CREATE TABLE T (X VARCHAR(10));\n"
        "INSERT INTO T VALUES ('a;b');\n"
        "INSERT INTO T VALUES ('it''s; -- no comment');\n"
        "SELECT \"odd;name\" FROM T;\n"
        "-- a comment; with a semicolon\n"
        "/* a block; comment */ DELETE FROM T;\n"
        "UPDATE T SET X='日本;語①'");
    // The terminator is not part of a statement, the last statement needs none, and comments ahead
    // of a statement stay with it: the fifth entry begins with two of them.
    EXPECT_EQ(split(script),
              (Strings{"CREATE TABLE T (X VARCHAR(10))", "INSERT INTO T VALUES ('a;b')",
                       "INSERT INTO T VALUES ('it''s; -- no comment')", "SELECT \"odd;name\" FROM T",
                       "-- a comment; with a semicolon\n/* a block; comment */ DELETE FROM T",
                       "UPDATE T SET X='日本;語①'"}));
}

TEST(SplitStatements, DropsChunksOfNothingButComments) {
    // The semicolon inside the block comment ends nothing. The one alone on its line does end a
    // chunk, but that chunk holds only comments and gives no entry.
    EXPECT_EQ(split("SELECT 1 FROM RDB$DATABASE;\n-- trailing note\n/* and; another */\n;\n"),
              (Strings{"SELECT 1 FROM RDB$DATABASE"}));
    EXPECT_TRUE(split("  \n-- only a comment\n").empty());
}

TEST(SplitStatements, SetTermKeepsProcedureBodiesWhole) {
    const QString script = QStringLiteral(
        "CREATE TABLE T (X INTEGER);\n"
        "SET TERM ^ ;\n"
        "CREATE PROCEDURE P AS\n"
        "DECLARE V INTEGER;\n"
        "BEGIN\n"
        "  V = 1; -- a comment with ^ inside\n"
        "  INSERT INTO T VALUES (:V);\n"
        "END^\n"
        "SET TERM ; ^\n"
        "-- a note before the terminator changes again; it is no statement\n"
        "SET TERM ! ;\n"
        "EXECUTE BLOCK AS BEGIN END!\n"
        "set term ; !\n"
        "INSERT INTO T VALUES (2);\n");
    // A SET TERM line is itself ended by the terminator still in force and never shows up as a
    // statement, in lower case too. The note ahead of "SET TERM !" must not hide that line from
    // the splitter, and the ^ in the procedure's comment must not end the body.
    EXPECT_EQ(split(script),
              (Strings{"CREATE TABLE T (X INTEGER)",
                       "CREATE PROCEDURE P AS\nDECLARE V INTEGER;\nBEGIN\n  V = 1; -- a comment with ^ "
                       "inside\n  INSERT INTO T VALUES (:V);\nEND",
                       "EXECUTE BLOCK AS BEGIN END", "INSERT INTO T VALUES (2)"}));
}

TEST(SplitStatements, ConditionalBlocksFollowTheSymbols) {
    const QString script = QStringLiteral(
        "A;\n"
        "-- @if X\n"
        "B;\n"
        "-- @if !Y\n"
        "C;\n"
        "-- @else\n"
        "D;\n"
        "-- @endif\n"
        "-- @else\n"
        "E;\n"
        "-- @if Y\n"
        "F;\n"
        "-- @endif\n"
        "-- @endif\n"
        "G;\n");
    struct Case {
        schema::Symbols symbols;
        Strings expected;
    };
    // With only Y set, the outer condition fails, so B and the whole nested block go, including
    // its @else, which must not be taken for the outer one; then E follows, and F because Y is
    // set. With only X set, B and C stay and the outer @else branch goes.
    const Case cases[] = {
        {{}, {"A", "E", "G"}},
        {{"Y"}, {"A", "E", "F", "G"}},
        {{"X"}, {"A", "B", "C", "G"}},
        {{"X", "Y"}, {"A", "B", "D", "G"}},
    };
    // The symbols are printed on a failure because the cases share one check.
    for (const Case& c : cases)
        EXPECT_EQ(split(script, c.symbols), c.expected) << QStringList(c.symbols.values()).join(',').toStdString();
}

TEST(SplitStatements, ConditionsInsideAColumnList) {
    const QString script = QStringLiteral(
        "CREATE TABLE T (\n"
        "  A INTEGER,\n"
        "-- @if !OLD\n"
        "  B INTEGER,\n"
        "-- @endif\n"
        "  CONSTRAINT PK_T PRIMARY KEY (A)\n"
        ");\n");
    // Condition lines may stand in the middle of an open statement. They vanish with their line
    // break, so no empty line is left between the columns.
    EXPECT_EQ(split(script), (Strings{"CREATE TABLE T (\n  A INTEGER,\n  B INTEGER,\n  CONSTRAINT PK_T PRIMARY KEY (A)\n)"}));
    EXPECT_EQ(split(script, {"OLD"}), (Strings{"CREATE TABLE T (\n  A INTEGER,\n  CONSTRAINT PK_T PRIMARY KEY (A)\n)"}));
}

TEST(SplitStatements, UnbalancedConditionsAreErrors) {
    // In order: an @else and an @endif with no @if before them, an @if that is never closed, and
    // two nested ones with a single @endif. No symbols are passed, so the error must come even
    // when the branch is left out.
    for (const char* script : {"-- @else\nA;", "-- @endif\nA;", "-- @if X\nA;", "-- @if X\n-- @if Y\nA;\n-- @endif\n"})
        EXPECT_THROW(splitStatements(QString::fromUtf8(script)), EIBError) << script;
}

TEST(SplitStatements, EveryScriptOfEveryKindSplitsForEveryVariant) {
    // The scripts themselves: balanced conditions and no empty statement in any variant.
    const std::pair<schema::DatabaseKind, std::vector<schema::Symbols>> kinds[] = {
        {schema::DatabaseKind::Definition,
         {{}, {schema::symbols::DefV11_0_1}, {schema::symbols::DefV11_0_0}}},
        {schema::DatabaseKind::Company,
         {{}, {schema::symbols::Medical}, {schema::symbols::DataV11}, {schema::symbols::DataV6},
          {schema::symbols::Medical, schema::symbols::DataV6}}},
        {schema::DatabaseKind::FileManagement, {{}}},
    };
    for (const auto& [kind, variants] : kinds) {
        const QStringList scripts = schema::scriptsFor(kind);
        // Without this check a kind that lists no scripts would pass with nothing tested.
        ASSERT_FALSE(scripts.isEmpty());
        for (const QString& name : scripts) {
            QFile f(name);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
            const QString text = QString::fromUtf8(f.readAll());
            // Each text is split again for each symbol set, as an error may lie in a branch that
            // only one set keeps.
            for (const schema::Symbols& symbols : variants)
                for (const QString& statement : splitStatements(text, symbols))
                    EXPECT_FALSE(statement.trimmed().isEmpty()) << name.toStdString();
        }
    }
}
