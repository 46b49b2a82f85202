// The conversion of old data: its statement lists, the dump reader, the re-laid addresses and the
// version memo as tables of cases; and whole conversions on the embedded engine from initial
// databases made by the schema and dumps written here.
#include "TestSupport.h"
#include "../core/DataModule_backup_fixture.h"
#include "core/uAccClasses.h"
#include "datamgmt/z5Convert_Fb30.h"
#include "datamgmt/z5Convert_Fb30_objects.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "datapump/DumpWriter.h"
#include "demodata/PreviousGeneration.h"
#include "platform/codec/codec.h"

#include <QDateTime>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cstring>
#include <set>

using dmtest::kDb;

namespace {

// ---------------------------------------------------------------------------------------------
// Statement lists
// ---------------------------------------------------------------------------------------------

TEST(ConvertFb30Statements, CountsPerDataType) {
    // Columns are data type, trigger statements and foreign key statements. Type 3 has one trigger
    // fewer than types 1 and 2 but 33 more keys, so a list edited for one type must be checked
    // against the other numbers too. The index list takes no data type and has 13 entries for both
    // switch values.
    struct Case {
        Integer dataType, triggers, keys;
    } cases[] = {{1, 51, 169}, {2, 51, 169}, {3, 50, 202}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataType);
        for (Integer sw : {0, 1}) {
            EXPECT_EQ(TriggerStatements(c.dataType, sw).size(), c.triggers);
            EXPECT_EQ(ForeignKeyStatements(c.dataType, sw).size(), c.keys);
            EXPECT_EQ(IndexStatements(sw).size(), 13);
        }
        EXPECT_TRUE(ForeignKeyStatements(c.dataType, 2).isEmpty()) << "switch value 2 runs nothing";
    }
    // 53 trigger names and 206 constraints in all, none twice.
    std::set<std::string> triggers, keys;
    // The sets are built from the whole tables, not from the lists of one data type. 53 and 206
    // are therefore larger than any row above, since each data type leaves some entries out.
    for (const auto& t : convertobjects::kTriggers) triggers.insert(t.name);
    for (const auto& k : convertobjects::kForeignKeys) keys.insert(k.name);
    EXPECT_EQ(triggers.size(), 53u);
    EXPECT_EQ(keys.size(), 206u);
}

TEST(ConvertFb30Statements, TextsOfTheCases) {
    // Switch 0 is the run before loading (INACTIVE, DROP) and 1 the run after it (ACTIVE, ADD).
    // Both lists start with the same object, so one statement text stands for the pair.
    const QStringList off = TriggerStatements(1, 0), on = TriggerStatements(1, 1);
    EXPECT_EQ(off.first(), QStringLiteral("ALTER TRIGGER \"ACCDEF1_AFTER_UPDATE\" INACTIVE"));
    EXPECT_EQ(on.first(), QStringLiteral("ALTER TRIGGER \"ACCDEF1_AFTER_UPDATE\" ACTIVE"));
    EXPECT_EQ(IndexStatements(0).first(), QStringLiteral("ALTER INDEX \"IDX_KAKOZAN_A01\" INACTIVE"));
    EXPECT_EQ(IndexStatements(1).last(), QStringLiteral("ALTER INDEX \"IDX_SIWAKE2_A01\" ACTIVE"));
    EXPECT_FALSE(TriggerStatements(3, 0).contains(QStringLiteral("ALTER TRIGGER \"BUMONMST_AFTER_INSET\" INACTIVE")));
    EXPECT_TRUE(TriggerStatements(3, 0).contains(QStringLiteral("ALTER TRIGGER \"SISETUMST_BEFORE_UPDATE\" INACTIVE")));

    // The samples cover constraints whose name does not start with the full table name, such as
    // UTIWAKE10_C01 on UTIWAKE10A or TANAOROSI_C01 on TANAOROSI_HOSEI. The table cannot be worked
    // out from the constraint name, so a wrong pairing in the list shows up here.
    const QStringList drops = ForeignKeyStatements(3, 0), adds = ForeignKeyStatements(3, 1);
    for (const QString& s : {QStringLiteral("ALTER TABLE \"UTIWAKE10A\" DROP CONSTRAINT \"UTIWAKE10_C01\""),
                             QStringLiteral("ALTER TABLE \"KS_BUMONHB\" DROP CONSTRAINT \"KSBUMONHB_C01\""),
                             QStringLiteral("ALTER TABLE \"KS_BUMONHB\" DROP CONSTRAINT \"KSBUMONHB_C02\""),
                             QStringLiteral("ALTER TABLE \"TANAOROSI_HOSEI\" DROP CONSTRAINT \"TANAOROSI_C01\""),
                             QStringLiteral("ALTER TABLE \"TANAOROSI_HOSEI\" DROP CONSTRAINT \"TANAOROSI_C02\""),
                             QStringLiteral("ALTER TABLE \"ACCDEF5\" DROP CONSTRAINT \"ACCDEF5_C01\"")})
        EXPECT_TRUE(drops.contains(s)) << s.toStdString();
    // One sample for each shape of referential action in use here: delete cascade alone, update
    // cascade alone, update cascade with NO ACTION on a four-column key, and update cascade with
    // SET NULL. The order of the key columns on both sides is part of the expected text, as are
    // the closing semicolons, which the DROP statements do not have.
    for (const QString& s : {
             QStringLiteral("ALTER TABLE \"KS_BUMONHB\" ADD CONSTRAINT \"KSBUMONHB_C01\" FOREIGN KEY (\"KS_REC\") "
                            "REFERENCES \"KS_SISAN\" (\"REC\") ON DELETE CASCADE;"),
             QStringLiteral("ALTER TABLE \"KS_SETSWK_INIT\" ADD CONSTRAINT \"KS_SETSWK_INIT_C08\" FOREIGN KEY "
                            "(\"SYOKYAKU2_KCODE\") REFERENCES \"KAMOKUMST\" (\"KCODE\") ON UPDATE CASCADE;"),
             QStringLiteral("ALTER TABLE \"SWKDIC\" ADD CONSTRAINT \"SWKDIC_C05\" FOREIGN KEY (\"L_TAXCODE\") "
                            "REFERENCES \"TAXMST\" (\"TAX_CODE\") ON UPDATE CASCADE;"),
             QStringLiteral("ALTER TABLE \"SIWAKE\" ADD CONSTRAINT \"SIWAKE_C03\" FOREIGN KEY (\"SCODE\", \"R_KCODE\", "
                            "\"R_HCODE\", \"R_BCODE\") REFERENCES \"KAMOKU_SZ\" (\"SCODE\", \"KCODE\", \"HCODE\", \"BCODE\") "
                            "ON UPDATE CASCADE ON DELETE NO ACTION;"),
             QStringLiteral("ALTER TABLE \"KANSA_ITEM\" ADD CONSTRAINT \"KANSA_ITEM_C01\" FOREIGN KEY (\"SWK_KENSAKU\") "
                            "REFERENCES \"SWK_SEARCH\" (\"REC\") ON UPDATE CASCADE ON DELETE SET NULL;")})
        EXPECT_TRUE(adds.contains(s)) << s.toStdString();
    // Some constraints belong to certain data types only: KOBETU_KAMOKU_C01 is there for type 1
    // and not for type 3, and MDT_TANPO_C01 is not there for type 1.
    EXPECT_FALSE(adds.join('\n').contains(QStringLiteral("\"KOBETU_KAMOKU_C01\"")));
    EXPECT_TRUE(ForeignKeyStatements(1, 1).join('\n').contains(QStringLiteral("\"KOBETU_KAMOKU_C01\"")));
    EXPECT_FALSE(ForeignKeyStatements(1, 1).join('\n').contains(QStringLiteral("\"MDT_TANPO_C01\"")));

    // Table name, then constraint name, by character codes; dropping and adding alike.
    const auto keys = convertobjects::foreignKeysOf(convertobjects::Medical);
    // Comparing each entry with the one before it is enough to prove the whole order. The
    // comparison is on bytes, so no locale rule can change it, and it is strict, so a table and
    // constraint pair listed twice would fail as well.
    for (size_t i = 1; i < keys.size(); ++i) {
        const QByteArray a = convertobjects::tableOf(*keys[i - 1]).toLatin1(), b = convertobjects::tableOf(*keys[i]).toLatin1();
        const int c = std::strcmp(a.constData(), b.constData());
        EXPECT_TRUE(c < 0 || (c == 0 && std::strcmp(keys[i - 1]->name, keys[i]->name) < 0)) << keys[i]->name;
    }
    // The first entry is the same in both directions: the keys are put back in the order in which
    // they were dropped.
    EXPECT_TRUE(drops.first().contains(QStringLiteral("\"ACCDEF2_C01\"")));
    EXPECT_TRUE(adds.first().contains(QStringLiteral("\"ACCDEF2_C01\"")));
}

TEST(ConvertFb30Statements, DataSystems) {
    // The system number names the initial database to restore, and 0 means unknown. Types 1 and 3
    // ignore the code type (-1 and 7 both give 11, 9 gives 31). Type 2 needs a code type from 1 to
    // 4 and gives 20 plus that code, so 2,3 gives 23 while 2,0 and 2,5 give 0.
    struct Case {
        Integer dataType, codeType, system;
    } cases[] = {{1, -1, 11}, {1, 7, 11}, {2, 1, 21}, {2, 2, 22}, {2, 3, 23}, {2, 4, 24},
                 {2, 5, 0},   {2, 0, 0},  {3, 9, 31}, {-1, 1, 0}, {4, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertDataSystem(c.dataType, c.codeType), c.system) << c.dataType << "," << c.codeType;
}

// ---------------------------------------------------------------------------------------------
// The dump reader
// ---------------------------------------------------------------------------------------------

TEST(ConvertFb30Dump, EscapesAndCompletion) {
    // The markers stand for the three kinds of line break a value may hold: %CL% for CR LF, %CR%
    // for CR and %LF% for LF. They let a value with line breaks stay on one line of the dump.
    EXPECT_EQ(ConvertDumpLine(QStringLiteral("'a%CL%b%CR%c%LF%d'")), QStringLiteral("'a\r\nb\rc\nd'"));
    // Markers are matched with their case, so %cl% stays as text. Two markers side by side give
    // two line breaks, as neighbours do not share a percent sign.
    EXPECT_EQ(ConvertDumpLine(QStringLiteral("%cl%%CL%%CL%")), QStringLiteral("%cl%\r\n\r\n"));
    // A line completes a statement when its first ");" is also its end. In "('x);y');" the first
    // one lies inside the value, so the statement stays open although the line ends with ");". A
    // blank after the semicolon is enough to keep it open too.
    struct Case {
        const char* line;
        bool completes;
    } cases[] = {{"INSERT INTO T (A) VALUES (1);", true},
                 {"INSERT INTO T (A) VALUES ('x);y');", false},
                 {"VALUES ('a');", true},
                 {"INSERT INTO T (A) VALUES (1)", false},
                 {");", true},
                 {"); ", false},
                 {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(CompletesStatement(QString::fromUtf8(c.line)), c.completes) << c.line;
}

// Takes the place of the database and the progress window: the loader talks to the outside through
// four hooks, and this records what each was given. The hooks capture the recorder's address, so
// it must outlive the load and must not be copied or moved between taking the hooks and using
// them.
struct LoadRecorder {
    QStringList executed, labels, log;
    int commits = 0;
    QString failOn;
    TConvertLoadHooks hooks() {
        TConvertLoadHooks h;
        h.Execute = [this](const QString& s) {
            // The empty check is needed because every string contains the empty string, so without
            // it a recorder with no failOn would refuse everything. The throw comes before the
            // recording, so executed holds accepted statements only.
            if (!failOn.isEmpty() && s.contains(failOn)) throw std::runtime_error("refused");
            executed << s;
        };
        h.Commit = [this] { ++commits; };
        h.Label = [this](const QString& s) { labels << s; };
        h.Log = [this](const QString& s) { log << s; };
        return h;
    }
};

class ConvertFb30DumpFile : public ::testing::Test {
protected:
    // Each call overwrites the same T.sql, so a returned path is good until the next call. The
    // file is closed when f goes out of scope, which puts all bytes on disk before the loader
    // opens it. EXPECT is used because ASSERT cannot stand in a function that returns a value.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath(QStringLiteral("T.sql"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // One statement per line with the values 1 to n, so a text such as "(4)" picks out exactly the
    // fourth statement of a short file.
    static QByteArray statements(int n) {
        QByteArray b;
        for (int i = 1; i <= n; ++i) b += "INSERT INTO T (A) VALUES (" + QByteArray::number(i) + ");\r\n";
        return b;
    }
    QTemporaryDir dir;
};

TEST_F(ConvertFb30DumpFile, StatementsLinesAndTheirCount) {
    // Nine plain statements, one that spans two lines, and an unfinished tail: 10 statements are
    // executed from 11 that were begun.
    QByteArray bytes = statements(9);
    // A value holding ");" keeps the statement open until a line that ends with its first ");".
    bytes += platform::codec::toCp932(QStringLiteral("INSERT INTO T (A, B) VALUES (10, '髙﨑①%CL%x);y');\r\n'z');\r\n"));
    // The tail has no ");" and the file ends there. It is neither executed nor counted, and it
    // raises no error.
    bytes += "INSERT INTO T (A) VALUES (11"; // never completed: never executed
    LoadRecorder r;
    // The running number goes in and out by reference, so that several files can share one
    // progress count. It starts at 1 and stands at 11 after ten statements: the number of the next
    // statement, not of the last one.
    Integer no = 1;
    EXPECT_EQ(LoadConvertTableFile(write(bytes), no, 10, QStringLiteral("分散"), r.hooks()), 10);
    ASSERT_EQ(r.executed.size(), 10);
    // The two physical lines are joined again with CR LF, and %CL% inside the first has become a
    // real line break. The CP932 extension characters also come back as they were.
    EXPECT_EQ(r.executed.last(), QStringLiteral("INSERT INTO T (A, B) VALUES (10, '髙﨑①\r\nx);y');\r\n'z');"));
    EXPECT_EQ(no, 11);
    EXPECT_EQ(r.log, QStringList{QStringLiteral("10件登録")});
    EXPECT_EQ(r.labels, QStringList{QStringLiteral("分散データの移行中( 20％ )…")}) << "only at the file's first statement";
    EXPECT_EQ(r.commits, 2);

    // An empty file is no error: it returns 0 and still writes its count to the log, but it shows
    // no progress label.
    LoadRecorder empty;
    no = 1;
    EXPECT_EQ(LoadConvertTableFile(write(QByteArray()), no, 10, QString(), empty.hooks()), 0);
    EXPECT_EQ(empty.log, QStringList{QStringLiteral("0件登録")});
    EXPECT_TRUE(empty.labels.isEmpty());
}

TEST_F(ConvertFb30DumpFile, PercentagesOfFiveThousand) {
    // The same file is loaded against three totals. With 5000 the labels appear at 40 and 80
    // percent. With 0 or a negative total no percentage can be formed, so no label is shown, while
    // the loading, the four commits and the logged count stay the same.
    for (const Integer count : {5000, 0, -3}) {
        SCOPED_TRACE(count);
        LoadRecorder r;
        Integer no = 1;
        LoadConvertTableFile(write(statements(5000)), no, count, QString(), r.hooks());
        const QStringList expected = count == 5000 ? QStringList{QStringLiteral("データの移行中( 40％ )…"),
                                                                 QStringLiteral("データの移行中( 80％ )…")}
                                                   : QStringList{};
        EXPECT_EQ(r.labels, expected);
        EXPECT_EQ(r.commits, 4);
        EXPECT_EQ(r.log, QStringList{QStringLiteral("5000件登録")});
    }
}

TEST_F(ConvertFb30DumpFile, ARefusedStatementCommitsAndLogsWhatWentBefore) {
    LoadRecorder r;
    // The fourth of six statements is refused. The three before it must be logged and committed
    // before the exception goes on to the caller, and the two commits are the same number as for a
    // short file that loads to its end.
    r.failOn = QStringLiteral("(4)");
    Integer no = 1;
    EXPECT_THROW(LoadConvertTableFile(write(statements(6)), no, 6, QString(), r.hooks()), std::runtime_error);
    EXPECT_EQ(r.executed.size(), 3);
    EXPECT_EQ(r.log, QStringList{QStringLiteral("3件登録")});
    EXPECT_EQ(r.commits, 2);
    // A dump file that cannot be opened also ends in an exception and is not treated as an empty
    // table.
    EXPECT_THROW(LoadConvertTableFile(dir.filePath(QStringLiteral("none.sql")), no, 6, QString(), r.hooks()),
                 std::runtime_error);
}

// ---------------------------------------------------------------------------------------------
// Re-laid addresses and the version memo
// ---------------------------------------------------------------------------------------------

TEST(ConvertFb30Finish, RelaidAddresses) {
    // Eleven full-width characters, which fill 22 display columns exactly. The cases turn on the
    // difference between columns, where the text is split, and characters, up to which the first
    // part is padded.
    const QString full11 = QStringLiteral("東京都千代田区丸の内一");
    // The first part takes what fits into width columns and is padded to width characters: five
    // full-width characters fill 10 columns but get 17 blanks, as 5 + 17 = 22. The rest follows
    // without padding and loses its leading blanks, as "  vwxyz123" shows. With "a" in front, ten
    // full-width characters end at column 21 and the eleventh would need columns 22 and 23, so it
    // moves to the second part. An empty text stays empty and is not padded.
    struct Case {
        QString text;
        Integer width;
        QString expected;
    } cases[] = {
        {QString(), 22, QString()},
        {QStringLiteral("abc"), 22, QStringLiteral("abc") + QString(19, ' ')},
        {QStringLiteral("大阪府堺市"), 22, QStringLiteral("大阪府堺市") + QString(17, ' ')},
        // 30 columns, none straddling column 22: the first 22 columns padded to 22 characters.
        {full11 + QStringLiteral("1-2-3 AB"), 22, full11 + QString(11, ' ') + QStringLiteral("1-2-3 AB")},
        {QStringLiteral("abcdefghij klmnopqrstu  vwxyz123"), 22,
         QStringLiteral("abcdefghij klmnopqrstu") + QStringLiteral("vwxyz123")},
        // A full-width character straddling the boundary goes to the second part.
        {QStringLiteral("a") + full11 + QStringLiteral("b"), 22,
         QStringLiteral("a東京都千代田区丸の内") + QString(11, ' ') + QStringLiteral("一b")},
        {QStringLiteral("abc"), 24, QStringLiteral("abc") + QString(21, ' ')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RelayDisplayText(c.text, c.width), c.expected) << c.text.toStdString();
}

// The memo takes the operator and the computer name from the global SysDef, which the test
// overwrites. The fixture is there to hold the saved state for the length of the test.
class ConvertFb30Memo : public ::testing::Test {
protected:
    dmtest::SavedGlobals saved;
};

TEST_F(ConvertFb30Memo, VersionMemo) {
    SysDef.OPCODE2 = 5;
    SysDef.OPNAME = QStringLiteral("山田太郎");
    SysDef.PCNAME = QStringLiteral("PC01");
    const QDateTime at(QDate(2024, 4, 1), QTime(9, 30, 0));
    EXPECT_EQ(ConvertVersionMemo(at), QStringLiteral("2024/04/01 09:30:00,5,山田太郎,PC01,コンバート"));
    // The part before the computer name is 27 characters long (19 for the time, the code, the
    // four-character name and three commas). Adding 70 letters and three blanks makes exactly 100,
    // so the x and the closing word are cut off. Trimming then removes the three blanks and leaves
    // 97 characters.
    SysDef.PCNAME = QString(70, 'P') + QStringLiteral("   x");
    EXPECT_EQ(ConvertVersionMemo(at), QStringLiteral("2024/04/01 09:30:00,5,山田太郎,") + QString(70, 'P'))
        << "cut to 100 characters, then trimmed";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Whole conversions
// ---------------------------------------------------------------------------------------------

namespace {

using Dump = QList<QPair<QString, QStringList>>; // table, statements

// The rows of a small old data set, consistent with every constraint of the initial databases.
Dump baseDump(const QString& shougou, Integer dataType) {
    // Many rows exist to be changed by the finishing step: the cloud settings, the second TUSIN_ID
    // row, the OPMENU classes, the padded names and the short addresses. The first KAMOKUMST
    // insert is split over two list entries so that it becomes a statement of two lines. SIWAKE
    // uses REC 7 and 8 with SWKREC 4, which gives the generators different values to reach. Both
    // sides of its rows need their KAMOKU_SZ, TAXMST and account rows, because the foreign keys
    // are added again after loading.
    return {
        {QStringLiteral("SISETUMST"), {QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('', '本社');")}},
        {QStringLiteral("BUMONMST"), {QStringLiteral("INSERT INTO BUMONMST (BCODE, BNAME) VALUES ('', '');")}},
        {QStringLiteral("TAXMST"),
         {QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (0, '対象外');"),
          QStringLiteral("INSERT INTO TAXMST (TAX_CODE, TAX_NAME) VALUES (1, '課税売上');")}},
        {QStringLiteral("KAMOKUMST"),
         {QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, EXT1_KS, EXT1_A4, EXT1_A3, TAX_LCODE, TAX_RCODE)"),
          QStringLiteral("VALUES ('100', '100', '現金', NULL, NULL, NULL, 0, 0);"),
          QStringLiteral("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, EXT1_KS, EXT1_A4, EXT1_A3, TAX_LCODE, TAX_RCODE) "
                         "VALUES ('800', '800', '売上高', NULL, NULL, NULL, 1, 1);")}},
        {QStringLiteral("HOJOMST"),
         {QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('100', ' ', '');"),
          QStringLiteral("INSERT INTO HOJOMST (KCODE, HCODE, HNAME) VALUES ('800', ' ', '');")}},
        {QStringLiteral("KAMOKU_SZ"),
         {QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '100', ' ', '');"),
          QStringLiteral("INSERT INTO KAMOKU_SZ (SCODE, KCODE, HCODE, BCODE) VALUES ('', '800', ' ', '');")}},
        {QStringLiteral("SIWAKE"),
         {QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, "
                         "R_BCODE, TAXCODE, R_TAXCODE, KINGAKU, TEKTEXT) VALUES (7, 4, 1, '2023-05-01', '', '100', ' ', '', "
                         "'800', ' ', '', 0, 1, 1000, '一行目%CL%二行目');"),
          QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, SCODE, KCODE, HCODE, BCODE, R_KCODE, R_HCODE, "
                         "R_BCODE, TAXCODE, R_TAXCODE, KINGAKU, TEKTEXT) VALUES (8, 4, 2, '2023-05-01', '', '800', ' ', '', "
                         "'100', ' ', '', 1, 0, 1000, 'b');")}},
        {QStringLiteral("ACCDEF1"),
         {QStringLiteral("INSERT INTO ACCDEF1 (REC, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU, CLOUD_LINE, CLOUD_TIME) "
                         "VALUES (1, '%1', %2, 1, 2023, '2023-04-01', '2024-03-31', 1, '2024-01-01 10:00:00');")
              .arg(shougou)
              .arg(dataType)}},
        {QStringLiteral("ACCREG"),
         {QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '10');"),
          QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '0');"),
          QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('通信設定', 'クラウド区分', '整数', '1');")}},
        {QStringLiteral("AO_FUDOUSAN"),
         {QStringLiteral("INSERT INTO AO_FUDOUSAN (REC, KUBUN, YOUTO, SHOZAITI, TINSYAKU) VALUES (1, ' 店舗　', '　賃貸 ', 'abc', '大阪府堺市');"),
          QStringLiteral("INSERT INTO AO_FUDOUSAN (REC, KUBUN, YOUTO, SHOZAITI, TINSYAKU) VALUES (2, 'x', 'y', NULL, '');")}},
        {QStringLiteral("MK_JYUNSHISAN_HENDO"),
         {QStringLiteral("INSERT INTO MK_JYUNSHISAN_HENDO (REC, NUM) VALUES (3, 0);"),
          QStringLiteral("INSERT INTO MK_JYUNSHISAN_HENDO (REC, NUM) VALUES (9, 1);")}},
        {QStringLiteral("OPMENU"),
         {QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (1, 'MqAoYosanKihonRule', '');"),
          QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (2, 'MqMeetingToolSetting', '');"),
          QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (3, 'MqDataTusin', 'SyoriType=3');"),
          QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (4, 'MqDataTusin', 'SyoriType=1');"),
          QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (5, 'SsaReport', '');"),
          QStringLiteral("INSERT INTO OPMENU (REC, CLASS, OPTIONS) VALUES (6, 'DK_X', '');")}},
        {QStringLiteral("UTIWAKE06"), {QStringLiteral("INSERT INTO UTIWAKE06 (REC, KUBUN) VALUES (1, '　区分 ');")}},
        {QStringLiteral("TUSIN_ID"),
         {QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (1, 'h1');"),
          QStringLiteral("INSERT INTO TUSIN_ID (REC, HOLDER) VALUES (2, 'h2');")}},
    };
}

// Counts list entries that end a statement, not the entries themselves. The first half of the
// split KAMOKUMST insert ends in ")" without a semicolon and is left out, so the three entries of
// that table count as two statements and the whole base dump as 29.
int statementCount(const Dump& dump) {
    int n = 0;
    for (const auto& t : dump)
        for (const QString& s : t.second) n += s.endsWith(QStringLiteral(");")) ? 1 : 0;
    return n;
}

// Runs ExecConvertFb30 against folders of the fixture. SysDef.ROOT holds the initial backups and
// the converted data, and SysDef.USER holds the dump, the information file and the log. A test
// first installs the initial database of its data system, then writes dump and information file,
// then calls run() and reads the results back over new connections.
class ConvertFb30Run : public dmtest::BackupFixture {
protected:
    void SetUp() override {
        BackupFixture::SetUp();
        // The base set-up must come first, as these lines build on its folders and overwrite the
        // global SysDef for the test.
        SysDef.ROOT = folder(QStringLiteral("root"));
        SysDef.USER = folder(QStringLiteral("user"));
        SysDef.OPCODE2 = 5;
        SysDef.OPNAME = QStringLiteral("担当者");
        SysDef.PCNAME = QStringLiteral("PC01");
        // QFile::copy does not create folders, so the target of installInitial has to exist
        // beforehand.
        QDir().mkpath(SysDef.ROOT + QStringLiteral("/bin_convert/init"));
        // The clock is fixed because its time ends up in the version memo, which the tests compare
        // as a whole text. The setting outlasts the fixture, hence the reset in TearDown.
        SetConvertClock([] { return QDateTime(QDate(2024, 4, 1), QTime(9, 30, 0)); });
        rec.SelDataNo = 1;
        rec.SelDataPath = SysDef.ROOT + QStringLiteral("/data/0001");
        rec.Fb15Folder = SysDef.USER + QStringLiteral("/convert_fb15");
        rec.Fb15InfoFile = rec.Fb15Folder + QStringLiteral("/convert_info.txt");
        QDir().mkpath(rec.Fb15Folder);
    }
    void TearDown() override {
        // Without this the fixed time would stay in force for later tests of the same program.
        SetConvertClock(nullptr);
        BackupFixture::TearDown();
    }

    // Puts the initial database of a data system into the product root.
    void installInitial(Integer system) {
        // The file name carries the system number, and its spelling, with the capital K, must be
        // the one the conversion looks for on file systems that tell case apart. QFile::copy does
        // not overwrite, so a system can be installed once per test.
        const QString file = SysDef.ROOT + QStringLiteral("/bin_convert/init/init_acc%1.fbK").arg(system);
        // Only system 31 takes the medical schema. 11 and 21 get copies of the same general
        // database under different names.
        ASSERT_TRUE(QFile::copy(initialBackup(system == 31), file));
    }

    // One initial database per variant for the whole test program, made by the schema and saved
    // with the backup tool.
    static QString initialBackup(bool medical) {
        // The folder is static and lives until the program ends. The backup file itself is the
        // sign that the work is done: the first test that needs a variant pays for creating it,
        // and later ones copy the result.
        static QTemporaryDir dir;
        const QString file = dir.filePath(medical ? QStringLiteral("init31.fbk") : QStringLiteral("init11.fbk"));
        if (QFileInfo::exists(file)) return file;
        const QString db = dir.filePath(medical ? QStringLiteral("init31.fdb") : QStringLiteral("init11.fdb"));
        schema::Symbols symbols{schema::symbols::ConvertInit};
        if (medical) symbols << schema::symbols::Medical;
        schema::createDatabase(db, dmtest::credentials(), schema::DatabaseKind::Company, symbols);
        QProcess gbak;
        // The engine's own gbak tool must be on the search path. The backup goes beside the
        // database, which is kept because initialDatabase hands it out.
        gbak.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), db, file});
        EXPECT_TRUE(gbak.waitForFinished(testsupport::ChildDeadlineMs));
        EXPECT_EQ(gbak.exitCode(), 0) << gbak.readAllStandardError().toStdString();
        return file;
    }

    // The initial database itself, beside its backup.
    static QString initialDatabase(bool medical) {
        // The call to initialBackup is made for its side effect too: it creates the database on
        // first use, so a caller can never get a path that is not there yet.
        return QFileInfo(initialBackup(medical)).path() + (medical ? QStringLiteral("/init31.fdb") : QStringLiteral("/init11.fdb"));
    }

    // One file per table, named after it. The order of the tables in the list is therefore lost,
    // and the loading order is the conversion's own matter. Each list entry becomes one line, and
    // the encoding is CP932, as the reader expects.
    static void writeDump(const QString& folder, const Dump& dump) {
        QDir().mkpath(folder);
        for (const auto& t : dump) {
            QFile f(folder + QLatin1Char('/') + t.first + QStringLiteral(".sql"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(platform::codec::toCp932(t.second.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
        }
    }
    void writeInfo(const QStringList& lines) {
        QFile f(rec.Fb15InfoFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The last line gets no line end, so the conversion must also read a final entry that is
        // closed by the end of the file.
        f.write(platform::codec::toCp932(lines.join(QStringLiteral("\r\n"))));
    }
    QStringList convertLog() const {
        QFile f(rec.Fb15Folder + QStringLiteral("/convert.log"));
        // A missing log gives one recognisable entry and not an empty list, so that calls of
        // last() on the result stay valid and the failure message tells what happened.
        if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("<missing>")};
        QString text = platform::codec::fromCp932(f.readAll());
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        // Every log entry ends with CR LF. Without cutting off the last one, split would add an
        // empty entry and last() would no longer be the last message.
        text.chop(2);
        return text.split(QStringLiteral("\r\n"));
    }
    // Opens and closes a connection of its own for each query, so a check sees committed data only
    // and leaves no connection behind that could disturb a later step.
    static QVariant value(const QString& db, const QString& sql) {
        dmtest::TIBDatabase d;
        open(d, db);
        const QVariant v = scalar(d, sql);
        d.Close();
        return v;
    }
    // The objects of the lists in the converted database: active triggers, active indexes and
    // foreign keys of the lists.
    static void expectObjectsBack(const QString& db, Integer dataType) {
        // The expected names are cut from the statements themselves, so the check follows the
        // lists without a second copy. Split at the quotes, ALTER TABLE "KS_BUMONHB" DROP
        // CONSTRAINT "KSBUMONHB_C01" has the table in section 1 and the constraint in section 3.
        // Trigger and index statements hold one quoted name, in section 1.
        QStringList triggers, keys, indexes;
        for (const QString& s : TriggerStatements(dataType, 1)) triggers << s.section('"', 1, 1);
        for (const QString& s : ForeignKeyStatements(dataType, 0)) keys << s.section('"', 3, 3);
        for (const QString& s : IndexStatements(1)) indexes << s.section('"', 1, 1);
        // Joins the names with quotes and commas, so that A and B become ('A','B').
        const auto in = [](const QStringList& names) { return QStringLiteral("('%1')").arg(names.join(QStringLiteral("','"))); };
        EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_INACTIVE = 0 AND "
                                           "RDB$TRIGGER_NAME IN %1").arg(in(triggers))).toInt(), triggers.size());
        // The system table may hold null for an index that was never switched off, so null is
        // counted as active.
        EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE COALESCE(RDB$INDEX_INACTIVE, 0) = 0 "
                                           "AND RDB$INDEX_NAME IN %1").arg(in(indexes))).toInt(), 13);
        int found = 0;
        // The names are asked for in groups of 100 to keep each IN list short: 202 keys make
        // groups of 100, 100 and 2, and 169 make 100 and 69. The parts are added up before the
        // comparison.
        for (int i = 0; i < keys.size(); i += 100)
            found += value(db, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS WHERE RDB$CONSTRAINT_TYPE = "
                                              "'FOREIGN KEY' AND RDB$CONSTRAINT_NAME IN %1").arg(in(keys.mid(i, 100)))).toInt();
        EXPECT_EQ(found, keys.size());
    }
    // For conversions that report failure by their result. An exception fails the test and leaves
    // ok false, so a case that expects an exception must call ExecConvertFb30 directly.
    bool run() {
        bool ok = false;
        EXPECT_NO_THROW(ok = ExecConvertFb30(rec, nullptr));
        return ok;
    }

    TConvertFb30Rec rec;
};

TEST_F(ConvertFb30Run, StandardDataSetIsConvertedAndFinished) {
    installInitial(11);
    const Dump dump = baseDump(QStringLiteral("株式会社コンバート"), 1);
    writeDump(rec.Fb15Folder, dump);
    // The key OPCODE is written in capitals here and in small letters in other tests, and both
    // must be read. Code type 7 does not matter for data type 1, which still leads to system 11.
    writeInfo({QStringLiteral("OPCODE=0"), QStringLiteral("apptype=1"), QStringLiteral("datatype=1"), QStringLiteral("codetype=7"),
               QStringLiteral("sqlcount=%1").arg(statementCount(dump)), QStringLiteral("gassandatakbn=10"),
               QStringLiteral("gassanchildcnt=0")});
    ASSERT_TRUE(run()) << convertLog().join('\n').toStdString();
    // Both values come from the information file and are left in globals for the caller.
    EXPECT_EQ(Fb15OpCode, 0);
    EXPECT_EQ(Fb15AppType, 1);
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());

    const QString db = rec.SelDataPath + kDb;
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 2);
    // The %CL% of the dump has become a real CR LF in the stored text.
    EXPECT_EQ(value(db, QStringLiteral("SELECT TEKTEXT FROM SIWAKE WHERE REC = 7")).toString(), QStringLiteral("一行目\r\n二行目"));
    // The dump brings no version rows, so the single row is the one the conversion writes.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM ACCVERSION")).toInt(), 1);
    EXPECT_EQ(value(db, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 || '|' || MEMO FROM ACCVERSION WHERE REC = 1")).toString(),
              QStringLiteral("17.0.0|2024/04/01 09:30:00,5,担当者,PC01,コンバート"));
    expectObjectsBack(db, 1);
    // A step of 0 reads a generator without moving it. The loaded rows bring their own numbers, so
    // the generators must be raised to the highest REC (8) and SWKREC (4), or the next entry would
    // get a number already in use.
    EXPECT_EQ(value(db, QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) FROM RDB$DATABASE")).toInt(), 8);
    EXPECT_EQ(value(db, QStringLiteral("SELECT GEN_ID(SIWAKE00_GEN, 0) FROM RDB$DATABASE")).toInt(), 4);
    const QString settings = value(db, QStringLiteral("SELECT LIST(AGROUP || '/' || ACODE || '=' || ATEXT, ';') FROM ACCREG")).toString();
    // Removed (stand-alone, kind 10 without children); reading the facts at the disconnection puts
    // the default back.
    EXPECT_TRUE(settings.contains(QStringLiteral("基本設定/合算データ区分=0"))) << settings.toStdString();
    EXPECT_TRUE(settings.contains(QStringLiteral("基本設定/合算データ数=0"))) << settings.toStdString();
    EXPECT_FALSE(settings.contains(QStringLiteral("クラウド区分"))) << settings.toStdString();
    // The dump has two rows here and the finishing step leaves one.
    EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM TUSIN_ID")).toInt(), 1);
    // COALESCE makes the null visible: joined with || it would turn the whole text into null. The
    // dump had 1 and a time in these columns, and both are reset.
    EXPECT_EQ(value(db, QStringLiteral("SELECT CLOUD_LINE || '|' || COALESCE(CLOUD_TIME, 'null') FROM ACCDEF1")).toString(),
              QStringLiteral("0|null"));
    // Of six rows two remain. Row 1 stays under a new class name, and of the two MqDataTusin rows
    // the one with SyoriType=1 stays while the one with SyoriType=3 goes. The inner ORDER BY is
    // there to feed LIST in a fixed order.
    EXPECT_EQ(value(db, QStringLiteral("SELECT LIST(REC || ':' || CLASS, ';') FROM (SELECT REC, CLASS FROM OPMENU ORDER BY REC)")).toString(),
              QStringLiteral("1:MqHensaiYoteihyo;4:MqDataTusin"));
    // The stored value had a full-width blank in front and a normal one behind it, and both kinds
    // are trimmed.
    EXPECT_EQ(value(db, QStringLiteral("SELECT KUBUN FROM UTIWAKE06")).toString(), QStringLiteral("区分"));
    // The two address columns have different widths: "abc" with 19 blanks makes 22 characters, and
    // the five-character address with 19 blanks makes 24.
    EXPECT_EQ(value(db, QStringLiteral("SELECT KUBUN || '|' || YOUTO || '|' || SHOZAITI || '|' || TINSYAKU FROM AO_FUDOUSAN WHERE REC = 1")).toString(),
              QStringLiteral("店舗|賃貸|abc") + QString(19, ' ') + QStringLiteral("|大阪府堺市") + QString(19, ' '));
    // A null address stays null and does not become a field of blanks.
    EXPECT_TRUE(value(db, QStringLiteral("SELECT SHOZAITI FROM AO_FUDOUSAN WHERE REC = 2")).isNull());
    EXPECT_EQ(value(db, QStringLiteral("SELECT NUM FROM MK_JYUNSHISAN_HENDO WHERE REC = 3")).toInt(), 0) << "standard data leaves NUM";

    // The information file in the data folder must agree with the database: it is read back here
    // by the class itself, without opening the database.
    TDataInfomation info;
    TDataInfomationRec r;
    info.ReadIniFile(rec.SelDataPath, r);
    EXPECT_EQ(r.Shougou, QStringLiteral("株式会社コンバート"));
    EXPECT_EQ(r.VerMajor, 17);

    const QStringList log = convertLog();
    // The size is asserted first, so that a log cut short by a failure does not lead to
    // out-of-range reads below.
    ASSERT_GE(log.size(), 10);
    // The start of the log is compared in full, as it also shows the order of steps: the
    // information file is read and the data system settled before the restore is asked for.
    EXPECT_EQ(log.mid(0, 6), (QStringList{QStringLiteral("コンバート情報ファイルの参照要求"), rec.Fb15InfoFile,
                                           QStringLiteral("データ体系: 1,7"), SysDef.ROOT + QStringLiteral("/bin_convert/init/init_acc11.fbK"),
                                           QStringLiteral("コンバート情報ファイルの参照成功"), QStringLiteral("初期化データベースのリストア要求")}));
    EXPECT_TRUE(log.contains(QStringLiteral("2件登録")));
    EXPECT_TRUE(log.contains(QStringLiteral("KAKOZANテーブルのレコード登録要求")));
    EXPECT_EQ(log.indexOf(QStringLiteral("KAKOZANテーブルのレコード登録終了")),
              log.indexOf(QStringLiteral("KAKOZANテーブルのレコード登録要求")) + 1) << "no dump file: the two table entries only";
    EXPECT_EQ(log.last(), QStringLiteral("データバージョンの書き込み成功"));
}

TEST_F(ConvertFb30Run, MedicalDataSetSetsNumAndKeepsAddresses) {
    installInitial(31);
    const Dump dump = baseDump(QStringLiteral("医療法人コンバート"), 3);
    writeDump(rec.Fb15Folder, dump);
    // This file is deliberately poor: no apptype, which gives -1, and a sqlcount that is no
    // number, which must not stop the conversion. The child's path is a Windows path from the old
    // machine. Just its last part, 0002, is used, both for the dump folder and for the folder in
    // the new data set.
    writeInfo({QStringLiteral("datatype=3"), QStringLiteral("codetype=1"), QStringLiteral("opcode=12"), QStringLiteral("sqlcount=x"),
               QStringLiteral("gassandatakbn=10"), QStringLiteral("gassanchildcnt=1"), QStringLiteral("gassanchilddata01=C:\\old\\0002"),
               QStringLiteral("gassanchildsqlcount01=0")});
    Dump child = baseDump(QStringLiteral("分散子"), 3);
    // The child has no SIWAKE dump file at all, so its table must end up empty without an error.
    child.removeIf([](const auto& t) { return t.first == QLatin1String("SIWAKE"); });
    writeDump(rec.Fb15Folder + QStringLiteral("/0002"), child);
    ASSERT_TRUE(run()) << convertLog().join('\n').toStdString();
    EXPECT_EQ(Fb15OpCode, 12);
    EXPECT_EQ(Fb15AppType, -1);
    const QString db = rec.SelDataPath + kDb;
    expectObjectsBack(db, 3);
    // For data type 3 the finishing step copies REC into NUM. The dump had 0 and 1 there.
    EXPECT_EQ(value(db, QStringLiteral("SELECT LIST(REC || '=' || NUM, ';') FROM MK_JYUNSHISAN_HENDO")).toString(), QStringLiteral("3=3;9=9"));
    // The addresses of this data type are not laid out again, so "abc" keeps its length.
    EXPECT_EQ(value(db, QStringLiteral("SELECT SHOZAITI FROM AO_FUDOUSAN WHERE REC = 1")).toString(), QStringLiteral("abc"));
    EXPECT_EQ(value(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE = '合算データ区分'")).toString(), QStringLiteral("10"))
        << "kind 10 with a child keeps its setting";
    const QString childDb = rec.SelDataPath + QStringLiteral("/0002") + kDb;
    EXPECT_EQ(value(childDb, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(), QStringLiteral("分散子"));
    EXPECT_EQ(value(childDb, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 0);
    const QStringList log = convertLog();
    EXPECT_TRUE(log.contains(QStringLiteral("分散データのコンバート要求  ※1")));
    EXPECT_EQ(log.last(), QStringLiteral("分散データのコンバート成功"));
    // Child conversions write to the parent's log, which is why the child's messages are looked
    // for there.
    EXPECT_FALSE(QFileInfo::exists(rec.Fb15Folder + QStringLiteral("/0002/convert.log")));
}

TEST_F(ConvertFb30Run, TheSecondChildFailingRemovesTheWholeTarget) {
    // System 21 uses the same initial database for the parent and its children.
    installInitial(21);
    writeDump(rec.Fb15Folder, baseDump(QStringLiteral("親"), 2));
    writeDump(rec.Fb15Folder + QStringLiteral("/0002"), baseDump(QStringLiteral("子1"), 2));
    Dump bad = baseDump(QStringLiteral("子2"), 2);
    // The error is placed in the second of three children, so that a finished parent, a finished
    // child and one not yet begun are all present when it happens.
    bad.append({QStringLiteral("TORDIC"), {QStringLiteral("INSERT INTO NO_SUCH_TABLE (A) VALUES (1);")}});
    writeDump(rec.Fb15Folder + QStringLiteral("/0003"), bad);
    writeDump(rec.Fb15Folder + QStringLiteral("/0004"), baseDump(QStringLiteral("子3"), 2));
    writeInfo({QStringLiteral("datatype=2"), QStringLiteral("codetype=1"), QStringLiteral("gassanchildcnt=3"),
               QStringLiteral("gassanchilddata01=/old/0002"), QStringLiteral("gassanchilddata02=/old/0003"),
               QStringLiteral("gassanchilddata03=/old/0004")});
    EXPECT_FALSE(run());
    // The parent and the first child were already complete, but the target is removed as a whole:
    // a data set with some of its children missing must not stay behind.
    EXPECT_FALSE(QFileInfo::exists(rec.SelDataPath));
    const QStringList log = convertLog();
    EXPECT_TRUE(log.contains(QStringLiteral("分散データのコンバート要求  ※2")));
    EXPECT_FALSE(log.contains(QStringLiteral("分散データのコンバート要求  ※3")));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("例外エラー: "))) << log.last().toStdString();
    // The user sees one message box, and its text is the log's last entry, so the two reports
    // cannot differ.
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_EQ(messages.simpleBoxes[0].MessageCaption.join(QString()), log.last());
    EXPECT_EQ(messages.simpleBoxes[0].WindowPosition, poScreenCenter);
}

TEST_F(ConvertFb30Run, RefusedInformationFiles) {
    // The refusals fall into two groups. The data system is unknown, from a code type out of range
    // or no datatype at all. Or the children are badly given: a path ending in "..", which would
    // lead out of the target folder, fewer paths than the count says, or a negative count. No
    // initial database is installed, so a refusal must come before the restore.
    struct Case {
        QStringList info;
        QString lastEntry;
    } cases[] = {
        {{QStringLiteral("datatype=2"), QStringLiteral("codetype=5")}, QStringLiteral("データ体系不明")},
        {{QStringLiteral("codetype=1")}, QStringLiteral("データ体系不明")},
        {{QStringLiteral("datatype=1"), QStringLiteral("gassanchildcnt=1"), QStringLiteral("gassanchilddata01=/old/..")},
         QStringLiteral("分散データの指定が不正です")},
        {{QStringLiteral("datatype=1"), QStringLiteral("gassanchildcnt=2"), QStringLiteral("gassanchilddata01=/old/0002")},
         QStringLiteral("分散データの指定が不正です")},
        {{QStringLiteral("datatype=1"), QStringLiteral("gassanchildcnt=-1")}, QStringLiteral("分散データの指定が不正です")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info.join(' ').toStdString());
        // The target folder is made beforehand, since the check after the run would otherwise pass
        // without the conversion having removed anything.
        QDir().mkpath(rec.SelDataPath);
        writeInfo(c.info);
        EXPECT_FALSE(run());
        EXPECT_FALSE(QFileInfo::exists(rec.SelDataPath));
        const QStringList log = convertLog();
        // Four entries on every pass also show that each run starts a new log and does not add to
        // the one before.
        EXPECT_EQ(log.size(), 4);
        EXPECT_EQ(log.last(), c.lastEntry);
    }
    EXPECT_EQ(convertLog().mid(0, 1), QStringList{QStringLiteral("コンバート情報ファイルの参照要求")});
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());
    // Runs the first case again to compare its log in full, as the loop has left the log of the
    // last case on disk.
    const QStringList first = [&] {
        writeInfo(cases[0].info);
        run();
        return convertLog();
    }();
    EXPECT_EQ(first, (QStringList{QStringLiteral("コンバート情報ファイルの参照要求"), rec.Fb15InfoFile, QStringLiteral("データ体系: 2,5"),
                                   QStringLiteral("データ体系不明")}));

    // No information file: the error goes to the caller after the log is saved.
    QFile::remove(rec.Fb15InfoFile);
    // The previous run removed the folder, so it is made again to show that this way out clears it
    // too.
    QDir().mkpath(rec.SelDataPath);
    // The error is raised before the file can be read, so the log holds the request and nothing
    // after it. No message box is involved: telling the user is the caller's task here.
    EXPECT_THROW(ExecConvertFb30(rec, nullptr), std::runtime_error);
    EXPECT_EQ(convertLog(), QStringList{QStringLiteral("コンバート情報ファイルの参照要求")});
    EXPECT_FALSE(QFileInfo::exists(rec.SelDataPath));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The conversion tool's stand-in: its dump as the conversion reads it, its own cases, and whole
// conversions of the demo's old data sets from its dumps
// ---------------------------------------------------------------------------------------------

namespace {

// The conversion's reader over the writer's lines: the statements it would execute.
QStringList readBack(const QStringList& ALines) {
    // Follows the loader's steps on lines in memory: replace the markers, collect the lines, and
    // close the statement when a line completes it. The lines of a statement are joined with CR
    // LF, so a statement written over several lines comes back with those breaks in it.
    QStringList statements, text;
    for (const QString& raw : ALines) {
        const QString line = ConvertDumpLine(raw);
        text << line;
        if (CompletesStatement(line)) {
            statements << text.join(QStringLiteral("\r\n"));
            text.clear();
        }
    }
    // Text left at the end means that the writer produced a last statement which the loader would
    // silently drop.
    EXPECT_TRUE(text.isEmpty()) << "a statement left open";
    return statements;
}

// Writer and reader must agree exactly, as the reader cannot tell a marker from text that looks
// like one. "50%LF" has no closing percent sign and passes. "A%CL" followed by a line feed would
// be written as "A%CL%LF%" and read back with a CR LF in the wrong place, so the writer must
// refuse it.
TEST(ConvertFb30PumpDump, StatementsReadBackAsWritten) {
    struct Case {
        QString value;
        bool spread; // over several lines, since the value holds ");"
    } cases[] = {
        {QStringLiteral("plain"), false},
        {QStringLiteral("a\r\nb\rc\nd"), false},
        {QStringLiteral("値に);を含む'摘要'"), true},
        {QStringLiteral(");"), true},
        {QStringLiteral("50%LF"), false},
    };
    const QString head = QStringLiteral("INSERT INTO \"T\" (\"A\", \"B\") VALUES (");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        const QStringList lines = datapump::insertStatementLines(
            QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")}, {datapump::textLiteral(c.value), QStringLiteral("NULL")});
        // The spread form has the head, the value with a comma, NULL and the closing ");" on lines
        // of their own. A value ");" then gives the line "');'," whose first ");" is not at its
        // end, so the statement stays open until the last line.
        EXPECT_EQ(lines.size(), c.spread ? 4 : 1);
        // The expected literal has its quotes doubled but real line breaks, because the reader has
        // already turned the markers back.
        const QString literal = QLatin1Char('\'') + QString(c.value).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        EXPECT_EQ(readBack(lines), QStringList{c.spread ? head + QStringLiteral("\r\n") + literal + QStringLiteral(",\r\nNULL\r\n);")
                                                        : head + literal + QStringLiteral(", NULL);")});
    }
    // Long texts go in pieces; a blob's first piece is cast, so the result is no character string.
    const QString longText(9000, QChar(u'あ'));
    // Two joining operators mean three pieces for 9000 characters.
    EXPECT_EQ(datapump::textLiteral(longText).count(QStringLiteral(" || ")), 2);
    EXPECT_TRUE(datapump::textLiteral(longText, true).startsWith(QStringLiteral("CAST('あ")));
    // What the dump cannot carry unchanged is refused, not written otherwise.
    for (const QString& bad : {QStringLiteral("A%CL\nx"), QStringLiteral("%CR%"), QStringLiteral("絵文字😀")})
        EXPECT_THROW(datapump::textLiteral(bad), datapump::DumpError) << bad.toStdString();
}

// Puts the export tool in front of the conversion: the old data is found through the settings, the
// tool writes dump and information file to rec.Fb15Folder, and ExecConvertFb30 reads them from
// there.
class ConvertFb30Pump : public ConvertFb30Run {
protected:
    void SetUp() override {
        ConvertFb30Run::SetUp();
        writeRegistry(QStringLiteral("Version=\"16.0.0\"\nDataPath=\"%1\"\n").arg(oldData()));
    }
    // Writes the whole settings file anew, so a second call replaces the earlier values and does
    // not add to them. TheToolsCases uses this to take the old installation away.
    void writeRegistry(const QString& values) {
        settingsRoot.write(QStringLiteral("registry.ini"),
                           (QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\MOBREL\\VEMMERZAIMU160]\n") + values).toUtf8());
    }

    // The previous generation, made once per test program as the demo-data tool makes it.
    static QString oldData() {
        // The folder is shared by all tests of the class, so a test must leave the old data as it
        // is. The flag is set after the writing, so that an exception in between makes the next
        // test try again.
        static QTemporaryDir dir;
        static bool made = false;
        if (!made) {
            demodata::writePreviousGeneration({.dataFolder = dir.path(), .generalInitDb = initialDatabase(false),
                                               .medicalInitDb = initialDatabase(true), .dbParams = dmtest::credentials()});
            made = true;
        }
        return dir.path();
    }

    // An exit code of -1 means that the tool did not finish. The tool itself ends with 1 for
    // success and 9 for a refusal in the cases below, so 0 is not the value to look for.
    struct PumpRun {
        int exitCode = -1;
        QString log;
    };
    PumpRun pump(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(OVREN_DATAPUMP_TOOL), args);
        PumpRun r;
        // A tool that cannot be started, runs past the deadline or crashes ends here, and its exit
        // code is not looked at.
        if (!p.waitForFinished(testsupport::ChildDeadlineMs) || p.exitStatus() != QProcess::NormalExit) {
            ADD_FAILURE() << "the tool did not finish";
            return r;
        }
        r.exitCode = p.exitCode();
        QFile f(rec.Fb15Folder + QStringLiteral("/MqDataPump.log"));
        // The log file and the error output are joined, so a case can look for its text without
        // knowing which of the two received it.
        r.log = (f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString()) +
                QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    QStringList exportArgs(int no) const {
        // The -dummy switch must stay first, as one of the cases leaves it out by taking the list
        // from its second entry.
        return {QStringLiteral("-dummy"), QStringLiteral("-kaikeidb"), QStringLiteral("-handle"), QStringLiteral("0"),
                QStringLiteral("-no"),    QString::number(no),         QStringLiteral("-path"),   rec.SelDataPath,
                QStringLiteral("-apptype"), QStringLiteral("0"),       QStringLiteral("-fb15_path"), rec.Fb15Folder};
    }
    static QStringList finalizeArgs() {
        return {QStringLiteral("-dummy"), QStringLiteral("-finalize"), QStringLiteral("-handle"), QStringLiteral("0"),
                QStringLiteral("-apptype"), QStringLiteral("0")};
    }
    QStringList infoLines() const {
        QFile f(rec.Fb15InfoFile);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return platform::codec::fromCp932(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    // Exports old data set `no` and converts it; the dump's statements per table file.
    QMap<QString, int> exportAndConvert(int no, Integer system) {
        // The order is fixed: the export has to finish before the conversion reads its files, and
        // the finalize call comes last to clear the tool's temporary folder, which must then be
        // gone.
        installInitial(system);
        const PumpRun r = pump(exportArgs(no));
        EXPECT_EQ(r.exitCode, 1) << r.log.toStdString();
        const QMap<QString, int> dumped = dumpedStatements(rec.Fb15Folder);
        EXPECT_TRUE(run()) << convertLog().join('\n').toStdString();
        const PumpRun fin = pump(finalizeArgs());
        EXPECT_EQ(fin.exitCode, 1) << fin.log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(rec.Fb15Folder + QStringLiteral("/~MqDataPump")));
        return dumped;
    }

    // The statements of each table's dump file in a folder, as the conversion reads them.
    static QMap<QString, int> dumpedStatements(const QString& folder) {
        QMap<QString, int> dumped;
        // The listing does not go into subfolders, so the dumps of children are not counted with
        // the parent's.
        for (const QString& file : QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files)) {
            QFile f(folder + QLatin1Char('/') + file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            const QString text = platform::codec::fromCp932(f.readAll());
            // The key is the file name without ".sql", that is the table name. Counting goes
            // through readBack, so a statement over several lines counts once.
            dumped[file.chopped(4)] = readBack(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)).size();
        }
        return dumped;
    }

    // Every dumped table holds its dumped rows, but for those the finishing step deletes from.
    static void expectDumpedRows(const QString& db, const QMap<QString, int>& dumped) {
        // Without this an empty dump would pass, as the loop below would have nothing to check.
        EXPECT_GT(dumped.value(QStringLiteral("SIWAKE")), 0);
        EXPECT_FALSE(dumped.contains(QStringLiteral("ACCVERSION"))) << "the version rows are the conversion's";
        for (auto it = dumped.cbegin(); it != dumped.cend(); ++it) {
            // The finishing step removes rows from these three tables, so their number of rows may
            // be lower than in the dump.
            if (QStringList{QStringLiteral("ACCREG"), QStringLiteral("TUSIN_ID"), QStringLiteral("OPMENU")}.contains(it.key()))
                continue;
            EXPECT_EQ(value(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(it.key())).toInt(), it.value()) << it.key().toStdString();
        }
    }
    static void expectGenerators(const QString& db) {
        // The generators must stand exactly at the highest numbers in use. The limits are asked
        // from the same database, so the check holds for any old data set.
        EXPECT_EQ(value(db, QStringLiteral("SELECT GEN_ID(SIWAKE_REC_GEN, 0) FROM RDB$DATABASE")).toInt(),
                  value(db, QStringLiteral("SELECT MAX(REC) FROM SIWAKE")).toInt());
        EXPECT_EQ(value(db, QStringLiteral("SELECT GEN_ID(SIWAKE00_GEN, 0) FROM RDB$DATABASE")).toInt(),
                  value(db, QStringLiteral("SELECT MAX(SWKREC) FROM SIWAKE")).toInt());
    }
    static void expectVersionRow(const QString& db) {
        EXPECT_EQ(value(db, QStringLiteral("SELECT MAJOR || '.' || MINOR1 || '.' || MINOR2 || '|' || MEMO FROM ACCVERSION")).toString(),
                  QStringLiteral("17.0.0|2024/04/01 09:30:00,5,担当者,PC01,コンバート"));
    }
};

// One run through the tool's command line, then several exports into the same folder. The later
// parts rely on the files that the earlier ones left, so their order matters.
TEST_F(ConvertFb30Pump, TheToolsCases) {
    struct Case {
        const char* what;
        // The cases start from a valid call and change one thing. Number 6 need not exist, since
        // these calls are refused for their arguments. The pattern ^6$ replaces the argument that
        // is exactly "6" and leaves paths with a 6 in them alone.
        QStringList args;
        int exitCode;
        QString inLog;
    } cases[] = {
        {"missing data set", exportArgs(5), 9, QStringLiteral("No.5 のデータが見つかりません")},
        {"old on-disk structure", exportArgs(demodata::kOldStructureNo), 9, QStringLiteral("unsupported on-disk structure for file")},
        {"export", exportArgs(demodata::kOldStandardNo), 1, QStringLiteral("エクスポート終了")},
        {"finalize", finalizeArgs(), 1, QStringLiteral("一時データベースを削除しました")},
        {"no arguments", {}, 9, QStringLiteral("-dummy")},
        {"no -dummy", exportArgs(6).mid(1), 9, QStringLiteral("-dummy")},
        {"both modes", exportArgs(6) << QStringLiteral("-finalize"), 9, QStringLiteral("どちらか一方")},
        {"unknown option", finalizeArgs() << QStringLiteral("-x"), 9, QStringLiteral("不明な引数です: -x")},
        {"missing value", finalizeArgs() << QStringLiteral("-fb15_opcode"), 9, QStringLiteral("-fb15_opcode の値がありません")},
        {"export option on finalize", finalizeArgs() << QStringLiteral("-no") << QStringLiteral("6"), 9,
         QStringLiteral("-no は -finalize と一緒には使えません")},
        {"no number", exportArgs(6).replaceInStrings(QRegularExpression(QStringLiteral("^6$")), QStringLiteral("six")), 9,
         QStringLiteral("-no の値が正しくありません: six")},
        {"relative dump folder", exportArgs(6).replaceInStrings(rec.Fb15Folder, QStringLiteral("convert_fb15")), 9,
         QStringLiteral("絶対パス")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old log is removed first, or a message from the case before could satisfy this one.
        QFile::remove(rec.Fb15Folder + QStringLiteral("/MqDataPump.log"));
        const PumpRun r = pump(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.log.contains(c.inLog)) << r.log.toStdString();
        // A refused call must leave no temporary folder. A successful export is not checked for
        // it, because clearing the folder is the finalize call's task.
        if (c.exitCode == 9) {
            EXPECT_FALSE(QFileInfo::exists(rec.Fb15Folder + QStringLiteral("/~MqDataPump")));
        }
    }
    // The old structure's refusal in the engine's words, and no half dump after it.
    const PumpRun old = pump(exportArgs(demodata::kOldStructureNo));
    EXPECT_TRUE(old.log.contains(QStringLiteral("found 10.0"))) << old.log.toStdString();
    // The export case above wrote a dump into this same folder, and nothing of it may remain after
    // the refusal. Otherwise the conversion could take the old files for the result of this
    // export.
    EXPECT_FALSE(QFileInfo::exists(rec.Fb15InfoFile));
    EXPECT_TRUE(QDir(rec.Fb15Folder).entryList({QStringLiteral("*.sql")}, QDir::Files).isEmpty());

    // The export replaces an earlier dump, also a child's folder of nothing but statements.
    writeDump(rec.Fb15Folder, {{QStringLiteral("STALE"), {QStringLiteral("INSERT INTO STALE (A) VALUES (1);")}}});
    writeDump(rec.Fb15Folder + QStringLiteral("/0002"), {{QStringLiteral("STALE"), {QStringLiteral("x);")}}});
    ASSERT_EQ(pump(exportArgs(demodata::kOldStandardNo)).exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(rec.Fb15Folder + QStringLiteral("/STALE.sql")));
    EXPECT_FALSE(QFileInfo::exists(rec.Fb15Folder + QStringLiteral("/0002")));
    // The fifth line is compared with itself, since its number depends on the demo data. The check
    // after this one makes sure that it is the sqlcount line. The other lines are fixed in text
    // and position.
    EXPECT_EQ(infoLines().mid(0, 7), (QStringList{QStringLiteral("opcode=0"), QStringLiteral("apptype=0"), QStringLiteral("datatype=1"),
                                                 QStringLiteral("codetype=1"), infoLines().value(4), QStringLiteral("gassandatakbn=0"),
                                                 QStringLiteral("gassanchildcnt=0")}));
    EXPECT_TRUE(infoLines().value(4).startsWith(QStringLiteral("sqlcount=")));
    // The options carried from an earlier conversion go into the information file.
    ASSERT_EQ(pump(exportArgs(demodata::kOldStandardNo) << QStringLiteral("-fb15_opcode") << QStringLiteral("12")
                                                        << QStringLiteral("-fb15_apptype") << QStringLiteral("1"))
                  .exitCode,
              1);
    // The call also passes -apptype 0, but the information file shows 1: the value carried by
    // -fb15_apptype takes precedence there.
    EXPECT_EQ(infoLines().mid(0, 2), (QStringList{QStringLiteral("opcode=12"), QStringLiteral("apptype=1")}));
    EXPECT_EQ(pump(finalizeArgs()).exitCode, 1);

    // Without the previous generation nothing is exported.
    writeRegistry(QStringLiteral("Version=\"0\"\n"));
    const PumpRun none = pump(exportArgs(demodata::kOldStandardNo));
    EXPECT_EQ(none.exitCode, 9);
    EXPECT_TRUE(none.log.contains(QStringLiteral("インストールされていません"))) << none.log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(rec.Fb15InfoFile));
}

TEST_F(ConvertFb30Pump, StandardOldDataSet) {
    // The data-list row the conversion describes.
    makeDefinition();
    // The definition database has to be open and hold a row for this data path before the
    // conversion runs, because the row is read back at the end to see name and version filled in.
    dm->IBDatabaseDEF.DatabaseName = SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb");
    dm->IBDatabaseDEF.Params = dmtest::credentials();
    dm->IBDatabaseDEF.Open();
    dm->SetSystemDBVersion();
    exec(dm->IBDatabaseDEF, QStringLiteral("INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT) VALUES (1, %1, '%2', '')")
                                .arg(SysDef.GROUPID)
                                .arg(rec.SelDataPath));
    // Installing returns the writer that was in place before. It is put back right after the
    // conversion, so that it does not stay changed for other tests.
    IDataListRowWriter* previous = InstallDataListRowWriter();

    const QMap<QString, int> dumped = exportAndConvert(demodata::kOldStandardNo, 11);
    SetDataListRowWriter(previous);
    int statements = 0;
    // The sqlcount of the information file is the sum over all tables of the main data set, the
    // total against which the progress is reckoned.
    for (const int n : dumped) statements += n;
    EXPECT_TRUE(infoLines().contains(QStringLiteral("sqlcount=%1").arg(statements)));
    const QString db = rec.SelDataPath + kDb;
    expectDumpedRows(db, dumped);
    expectObjectsBack(db, 1);
    expectGenerators(db);
    expectVersionRow(db);
    // Values the dump carries unchanged: line breaks, quotes and ");", characters of the CP932
    // extensions, null, a picture of more than one literal.
    EXPECT_EQ(value(db, QStringLiteral("SELECT LIST(COALESCE(TEKTEXT, '<null>'), '|') FROM (SELECT TEKTEXT FROM SIWAKE WHERE REC <= 5 ORDER BY REC)")).toString(),
              QStringLiteral("一行目\r\n二行目|CRだけ\rLFだけ\n|値に);を含む'摘要'|髙﨑①～㈱|<null>"));
    const QByteArray picture = value(db, QStringLiteral("SELECT FVALUE FROM ACCREG_BLOB_BINARY")).toByteArray();
    // Asserted, as the next line reads the last byte.
    ASSERT_EQ(picture.size(), 20000);
    // Byte i of the picture is the low byte of 7 times i, so the last one is 139993 modulo 256 =
    // 217. With the size it shows that the pieces of the literal were put together up to the end.
    // The cast to char matches the sign that QByteArray::at returns.
    EXPECT_EQ(picture.at(19999), char((19999 * 7) & 0xFF));
    EXPECT_EQ(value(db, QStringLiteral("SELECT SHOZAITI || '|' || TINSYAKU FROM AO_FUDOUSAN WHERE REC = 1")).toString(),
              QStringLiteral("abc") + QString(19, ' ') + QStringLiteral("|大阪府堺市") + QString(19, ' '));
    EXPECT_FALSE(value(db, QStringLiteral("SELECT LIST(ACODE) FROM ACCREG")).toString().contains(QStringLiteral("クラウド区分")));

    TDataInfomation info;
    TDataInfomationRec r;
    info.ReadIniFile(rec.SelDataPath, r);
    EXPECT_EQ(r.Shougou, QStringLiteral("旧デモ商事株式会社"));
    EXPECT_EQ(r.VerMajor, 17);
    // The row in the data list gets the same name and version as the information file in the
    // folder and the version row in the database.
    EXPECT_EQ(defValue(QStringLiteral("SELECT SHOUGOU || '|' || DATATYPE || '|' || VER_MAJOR || '.' || VER_MINOR1 || '.' || VER_MINOR2 "
                                      "FROM DATALIST WHERE REC = 1"))
                  .toString(),
              QStringLiteral("旧デモ商事株式会社|1|17.0.0"));
}

TEST_F(ConvertFb30Pump, MedicalOldDataSetSetsNum) {
    const QMap<QString, int> dumped = exportAndConvert(demodata::kOldMedicalNo, 31);
    EXPECT_TRUE(infoLines().contains(QStringLiteral("datatype=3")));
    const QString db = rec.SelDataPath + kDb;
    expectDumpedRows(db, dumped);
    expectObjectsBack(db, 3);
    expectGenerators(db);
    expectVersionRow(db);
    // This data comes through the export tool, but the outcome must match that of the hand-written
    // medical dump: NUM takes the value of REC.
    EXPECT_EQ(value(db, QStringLiteral("SELECT LIST(REC || '=' || NUM, ';') FROM (SELECT REC, NUM FROM MK_JYUNSHISAN_HENDO ORDER BY REC)")).toString(),
              QStringLiteral("3=3;9=9"));
    TDataInfomation info;
    TDataInfomationRec r;
    info.ReadIniFile(rec.SelDataPath, r);
    EXPECT_EQ(r.Shougou, QStringLiteral("医療法人旧デモ会"));
}

TEST_F(ConvertFb30Pump, ConsolidatedOldDataSetWithTwoChildren) {
    const QMap<QString, int> dumped = exportAndConvert(demodata::kOldConsolidatedNo, 21);
    const QStringList info = infoLines();
    // Here the kind is 1, not 10, and there are two children. The setting must reach the converted
    // database unchanged, as checked further down.
    EXPECT_TRUE(info.contains(QStringLiteral("gassandatakbn=1")));
    EXPECT_TRUE(info.contains(QStringLiteral("gassanchildcnt=2")));
    // The parent's number is padded to four digits and the child's folder below it has three, so
    // the path ends in 001. That last part is also the name of the child's dump folder and of its
    // folder in the new data set.
    EXPECT_TRUE(info.contains(QStringLiteral("gassanchilddata01=%1/%2/001").arg(oldData()).arg(demodata::kOldConsolidatedNo, 4, 10, QLatin1Char('0'))));
    for (int i = 1; i <= 2; ++i) {
        int statements = 0;
        // Each child has its own statement count, apart from the parent's sqlcount, and it must
        // match what is in that child's dump folder.
        for (const int n : dumpedStatements(rec.Fb15Folder + QStringLiteral("/00%1").arg(i))) statements += n;
        EXPECT_TRUE(info.contains(QStringLiteral("gassanchildsqlcount0%1=%2").arg(i).arg(statements))) << info.join(' ').toStdString();
    }
    const QString db = rec.SelDataPath + kDb;
    expectDumpedRows(db, dumped);
    expectObjectsBack(db, 2);
    EXPECT_EQ(value(db, QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE = '合算データ区分'")).toString(), QStringLiteral("1"));
    for (int i = 1; i <= 2; ++i) {
        SCOPED_TRACE(i);
        // A child is converted as a full data set of its own: its triggers, keys and indexes come
        // back and it gets its own version row, with the same fixed time as the parent.
        const QString child = rec.SelDataPath + QStringLiteral("/00%1").arg(i) + kDb;
        EXPECT_EQ(value(child, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(), QStringLiteral("旧デモ分散%1").arg(i));
        EXPECT_EQ(value(child, QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 4);
        expectObjectsBack(child, 2);
        expectVersionRow(child);
    }
    const QStringList log = convertLog();
    EXPECT_TRUE(log.contains(QStringLiteral("分散データのコンバート要求  ※2")));
    EXPECT_EQ(log.last(), QStringLiteral("分散データのコンバート成功"));
}

} // namespace
