// Query factories and the typed settings store on a company database of the embedded engine.
#include "core/uAccFunction.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <memory>

#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction_setting.h"
#include "platform/codec/codec.h"

using platform::ibx::TIBDatabase;
using platform::ibx::TIBTransaction;

namespace {

// Used for creating the database as well as for opening it. The UTF8 connection character set lets
// the Japanese group, code and type names travel unchanged.
QStringList connectionParams() {
    return {QStringLiteral("user_name=") + testsupport::userName(),
            QStringLiteral("password=") + testsupport::password(),
            QStringLiteral("lc_ctype=UTF8")};
}

// Creates the settings tables on a new database from their own script, so that these tests
// depend on nothing else of the company schema.
void createSettingsDatabase(const QString& name) {
    QFile script(testsupport::sourceDir() + QStringLiteral("/schema/company/200_accreg.sql"));
    // A failed ASSERT returns from the enclosing function, which is why this helper has to return
    // void.
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(script.readAll());
    // Comments go before the split, because a semicolon inside one would cut a statement in two.
    // The script must therefore keep "--" and ";" out of its string literals.
    text.remove(QRegularExpression(QStringLiteral("--[^\n]*")));
    TIBDatabase db;
    db.DatabaseName = name;
    db.Params = connectionParams();
    db.CreateDatabase();
    for (const QString& statement : text.split(QLatin1Char(';'))) {
        // The text after the last semicolon is usually just a line break, which the engine would
        // reject as a statement.
        if (statement.trimmed().isEmpty()) continue;
        TIBTransaction t(&db);
        // One transaction per statement: Firebird makes a new table usable at commit, so later
        // statements can build on earlier ones.
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.SetSQL(statement);
        q.ExecQuery();
        t.Commit();
    }
    db.Close();
}

// One company database for the suite; each test gets its own data module on it and empty tables.
class AccRegTest : public ::testing::Test {
protected:
    // Static, because gtest builds a new fixture object for each test while the database file has
    // to last for the whole suite.
    static void SetUpTestSuite() {
        dir_ = new testsupport::TempDir;
        dbName_ = testsupport::databaseName(dir_->file(QStringLiteral("vmacc2.fdb")));
        createSettingsDatabase(dbName_);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    // The functions under test take no database argument and reach it through the global DM, so
    // constructing TDM must have set that pointer before anything else runs. SysDef.TEMP is global
    // too; it is pointed at this test's own directory, where the picture files are then expected,
    // and its old value is kept for TearDown.
    void SetUp() override {
        savedTemp_ = SysDef.TEMP;
        SysDef.TEMP = temp_.path();
        dm_ = std::make_unique<TDM>();
        ASSERT_EQ(DM, dm_.get());
        dm_->IBDatabaseDAT.DatabaseName = dbName_;
        dm_->IBDatabaseDAT.Params = connectionParams();
        dm_->IBDatabaseDAT.Open();
        // The database file is shared by the suite, so rows of an earlier test are still there.
        // The row counts in the tests rely on starting from zero. This has to follow Open, since
        // exec works on the data module's connection.
        for (const char* table : {"ACCREG", "ACCREG_BLOB_BINARY", "MSD_HOUKOKU"})
            exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    // Undoes the global changes of a test. The clock is included because the blob test installs a
    // fixed time that would otherwise stay in force for the tests after it. Resetting dm_ again is
    // harmless when a test has already dropped it.
    void TearDown() override {
        dm_.reset();
        SysDef.TEMP = savedTemp_;
        SetClock({});
    }

    // The transaction the settings functions fall back on when the caller passes none. Tests look
    // at its Active() to see whether a call cleaned up after itself.
    TIBTransaction& tr() { return dm_->IBTransactionDAT; }

    // Runs a statement in a transaction of its own, committed.
    void exec(const QString& sql, const QByteArray& blob = {}) {
        TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(sql);
        // Binds the blob only when the statement names :B, so the same helper serves plain deletes
        // and blob inserts.
        if (q.HasParam(QStringLiteral("B"))) q.ParamByName(QStringLiteral("B")).setBytes(blob);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }

    // The committed row of ACCREG (type, text); null variants when there is none.
    std::pair<QVariant, QVariant> storedRow(const QString& group, const QString& code) {
        // A transaction of its own sees committed data only, so a write that the tested function
        // forgot to commit shows up here as a missing row.
        TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(QStringLiteral("SELECT ATYPE, ATEXT FROM ACCREG WHERE AGROUP=:G AND ACODE=:C"));
        q.ParamByName(QStringLiteral("G")).setString(group);
        q.ParamByName(QStringLiteral("C")).setString(code);
        q.ExecQuery();
        // Both halves start out invalid. A missing row is thus told from a row with a null text by
        // the first half, which holds the type name whenever the row exists.
        std::pair<QVariant, QVariant> row;
        if (!q.Eof())
            row = {q.FieldByName(QStringLiteral("ATYPE")).Value(),
                   q.FieldByName(QStringLiteral("ATEXT")).Value()};
        q.Close();
        t.Commit();
        return row;
    }

    // Reads the raw bytes past the conversion done by ReadAccRegBlob. A null array stands for a
    // missing row, which the tests check with isNull().
    QByteArray storedBlob(const QString& group, const QString& key) {
        TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(QStringLiteral(
            "SELECT FVALUE FROM ACCREG_BLOB_BINARY WHERE FGROUP=:G AND FKEY=:K"));
        q.ParamByName(QStringLiteral("G")).setString(group);
        q.ParamByName(QStringLiteral("K")).setString(key);
        q.ExecQuery();
        const QByteArray bytes = q.Eof() ? QByteArray() : q.FieldByName(QStringLiteral("FVALUE")).AsBytes();
        q.Close();
        t.Commit();
        return bytes;
    }

    // A table name cannot be a bound parameter, so it is joined to the statement; callers pass
    // literals. COUNT returns a row even for an empty table, so Eof needs no check.
    int countRows(const QString& table) {
        TIBTransaction t(&dm_->IBDatabaseDAT);
        t.StartTransaction();
        TIBSQL q(&dm_->IBDatabaseDAT, &t);
        q.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM ") + table);
        q.ExecQuery();
        const int n = q.FieldByName(QStringLiteral("N")).AsInteger();
        q.Close();
        t.Commit();
        return n;
    }

    static inline testsupport::TempDir* dir_ = nullptr;
    static inline QString dbName_;
    testsupport::TempDir temp_;
    QString savedTemp_;
    // A pointer, not a plain member, so that a test can destroy the data module midway and see
    // what the factories do without it.
    std::unique_ptr<TDM> dm_;
};

// Gives an empty array when the file cannot be opened, so a missing picture fails the comparison
// with its bytes.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// The flag matters for the company database alone: with ACCDAT it switches from IBTransactionDAT
// to IBTransactionDATSS, with ACCDEF it changes nothing. An empty name with the flag set behaves
// like ACCDAT.
TEST_F(AccRegTest, FactoriesBindTheNamedDatabaseAndTransaction) {
    struct Case {
        const char* name;
        bool flag;
        // Pointers to members, since the table names components and the data module holding them
        // is a new object in each test. The address is formed in the loop with dm_.get()->*c.db.
        TIBDatabase TDM::*db;
        TIBTransaction TDM::*tr;
    };
    const Case cases[] = {
        {"ACCDEF", false, &TDM::IBDatabaseDEF, &TDM::IBTransactionDEF},
        {"ACCDEF", true, &TDM::IBDatabaseDEF, &TDM::IBTransactionDEF},
        {"ACCDAT", false, &TDM::IBDatabaseDAT, &TDM::IBTransactionDAT},
        {"ACCDAT", true, &TDM::IBDatabaseDAT, &TDM::IBTransactionDATSS},
        {"", true, &TDM::IBDatabaseDAT, &TDM::IBTransactionDATSS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.flag ? " true" : " false"));
        const auto q = CreateAccQuery(QLatin1String(c.name), c.flag);
        ASSERT_TRUE(q);
        EXPECT_EQ(q->Database(), &(dm_.get()->*c.db));
        EXPECT_EQ(q->Transaction(), &(dm_.get()->*c.tr));
        EXPECT_TRUE(q->SQL().isEmpty());
        const auto s = CreateAccSQL(QLatin1String(c.name), c.flag);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->Database(), &(dm_.get()->*c.db));
        EXPECT_EQ(s->Transaction(), &(dm_.get()->*c.tr));
    }

    // A query from the factory works on its transaction.
    auto q = CreateAccQuery(QStringLiteral("ACCDAT"), true);
    // The transaction belongs to the data module and the query just refers to it, so starting and
    // committing are left to the user of the query.
    q->Transaction()->StartTransaction();
    q->SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM ACCREG"));
    q->Open();
    EXPECT_EQ(q->FieldByName(QStringLiteral("N")).AsInteger(), 0);
    q->Close();
    q->Transaction()->Commit();

    // Without a data module both factories return null instead of raising, so callers have to test
    // the result.
    dm_.reset();
    EXPECT_FALSE(CreateAccQuery(QStringLiteral("ACCDAT"), false));
    EXPECT_FALSE(CreateAccSQL(QStringLiteral("ACCDEF"), false));
}

// Follows a setting through its first read, which stores the default, and a second read, which
// must find it. The result has the type that was asked for.
TEST_F(AccRegTest, MissingSettingIsInsertedWithItsDefaultAndReadTyped) {
    struct Case {
        QString type, def;
        QVariant expected;
    };
    // Conversion is lenient. A boolean is true for "true" but not for "1", an unreadable integer
    // becomes 0, the date "0" becomes 0.0, and an unknown type yields the text "Data Type Error"
    // instead of an exception. Currency counts in ten-thousandths, so raw -12345678 is -1234.5678.
    const Case cases[] = {
        {QStringLiteral("文字"), QStringLiteral("株式会社テスト①"), QStringLiteral("株式会社テスト①")},
        {QStringLiteral("論理"), QStringLiteral("true"), true},
        {QStringLiteral("論理"), QStringLiteral("1"), false},
        {QStringLiteral("日付"), QStringLiteral("2024/03/31"), EncodeDate(2024, 3, 31)},
        {QStringLiteral("日付"), QStringLiteral("0"), 0.0},
        {QStringLiteral("整数"), QStringLiteral("42"), 42},
        {QStringLiteral("整数"), QStringLiteral("abc"), 0},
        {QStringLiteral("金額"), QStringLiteral("-1234.5678"),
         QVariant::fromValue(Currency::fromRaw(-12345678))},
        {QStringLiteral("実数"), QStringLiteral("2.5"), 2.5},
        {QStringLiteral("日時"), QStringLiteral("2024/03/31 13:45:10"),
         EncodeDate(2024, 3, 31) + EncodeTime(13, 45, 10, 0)},
        {QStringLiteral("不明"), QStringLiteral("x"), QStringLiteral("Data Type Error")},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString code = QStringLiteral("項目%1").arg(++n);
        SCOPED_TRACE(c.type.toStdString() + " " + c.def.toStdString());
        // Starts with a text that no case expects, so a read that leaves the variable alone is
        // noticed.
        QVariant value = QStringLiteral("unchanged");
        ReadAccReg(QStringLiteral("基本設定"), code, c.type, value, c.def);
        EXPECT_EQ(value, c.expected);
        // QVariant compares numbers of different types by value, so 0 and 0.0 would pass as equal
        // without this check.
        EXPECT_EQ(value.metaType(), c.expected.metaType());
        EXPECT_FALSE(tr().Active()); // started and committed by the read itself

        // The row keeps the default exactly as it was given: "abc" stays "abc" although the
        // integer read from it is 0.
        const auto row = storedRow(QStringLiteral("基本設定"), code);
        EXPECT_EQ(row.first.toString(), c.type);
        EXPECT_EQ(row.second.toString(), c.def);

        // A different default now, which must be ignored because the row exists.
        QVariant again;
        ReadAccReg(QStringLiteral("基本設定"), code, c.type, again, QStringLiteral("other"));
        EXPECT_EQ(again, c.expected);
    }
    EXPECT_EQ(countRows(QStringLiteral("ACCREG")), n);
}

TEST_F(AccRegTest, EmptyTextReadsAsBlankAndTheRequestedTypeDecides) {
    struct Case {
        QString type;
        QVariant expected;
    };
    // An empty text reads as a single space when text is wanted, while the other types turn it
    // into their zero value. Callers that test a text setting for emptiness have to allow for that
    // space.
    const Case cases[] = {
        {QStringLiteral("文字"), QStringLiteral(" ")},
        {QStringLiteral("整数"), 0},
        {QStringLiteral("論理"), false},
        {QStringLiteral("日付"), 0.0},
        {QStringLiteral("金額"), QVariant::fromValue(Currency())},
    };
    for (const Case& c : cases) {
        QVariant value;
        // The type name doubles as the code, which gives each case a row of its own.
        ReadAccReg(QStringLiteral("空"), c.type, c.type, value, QString());
        EXPECT_EQ(value, c.expected) << c.type.toStdString();
    }

    // Stored as an integer, read as text: the requested type converts.
    WriteAccReg(QStringLiteral("G"), QStringLiteral("N"), QStringLiteral("整数"), 12);
    QVariant value;
    ReadAccReg(QStringLiteral("G"), QStringLiteral("N"), QStringLiteral("文字"), value, QString());
    EXPECT_EQ(value, QVariant(QStringLiteral("12")));
}

TEST_F(AccRegTest, WriteStoresTheTypedTextAndKeepsTheStoredType) {
    struct Case {
        QString type;
        QVariant value;
        QString text;
        QVariant readBack;
    };
    const TDateTime when = EncodeDate(2025, 1, 2) + EncodeTime(3, 4, 5, 0);
    // The value is turned into text by its type, and two cases do not come back as a plain reading
    // would suggest. Date 0.0 is stored as an empty text and reads as 0.0 again. 5000000000 is
    // stored in full but is beyond a 32-bit integer (at most 2147483647), so the read gives 0.
    const Case cases[] = {
        {QStringLiteral("文字"), QStringLiteral("髙橋 'quoted'"), QStringLiteral("髙橋 'quoted'"),
         QStringLiteral("髙橋 'quoted'")},
        {QStringLiteral("論理"), true, QStringLiteral("TRUE"), true},
        {QStringLiteral("論理"), false, QStringLiteral("FALSE"), false},
        {QStringLiteral("日付"), EncodeDate(2024, 2, 29), QStringLiteral("2024/02/29"),
         EncodeDate(2024, 2, 29)},
        {QStringLiteral("日付"), 0.0, QString(), 0.0},
        {QStringLiteral("整数"), qint64(5000000000), QStringLiteral("5000000000"), 0},
        {QStringLiteral("整数"), -7, QStringLiteral("-7"), -7},
        {QStringLiteral("金額"), QVariant::fromValue(Currency::fromRaw(12345)), QStringLiteral("1.2345"),
         QVariant::fromValue(Currency::fromRaw(12345))},
        {QStringLiteral("実数"), 0.1, QStringLiteral("0.1"), 0.1},
        {QStringLiteral("日時"), when, QStringLiteral("2025/01/02 03:04:05"), when},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString code = QStringLiteral("W%1").arg(++n);
        SCOPED_TRACE(c.type.toStdString() + " " + c.text.toStdString());
        WriteAccReg(QStringLiteral("書込"), code, c.type, c.value);
        EXPECT_FALSE(tr().Active());
        const auto row = storedRow(QStringLiteral("書込"), code);
        EXPECT_EQ(row.first.toString(), c.type);
        EXPECT_EQ(row.second.toString(), c.text);
        QVariant back;
        ReadAccReg(QStringLiteral("書込"), code, c.type, back, QString());
        // Dates, times and reals pass through text and may differ in the last bits. As a date and
        // time counts in days, 1e-9 is less than a tenth of a millisecond.
        if (c.readBack.metaType().id() == QMetaType::Double)
            EXPECT_NEAR(back.toDouble(), c.readBack.toDouble(), 1e-9);
        else
            EXPECT_EQ(back, c.readBack);
    }

    // An update keeps the stored type name.
    WriteAccReg(QStringLiteral("書込"), QStringLiteral("W1"), QStringLiteral("整数"), 3);
    // W1 was created as 文字 by the first case. Writing it as 整数 replaces the text with 3 and leaves
    // ATYPE alone, so the stored type can differ from the one last used for writing.
    const auto row = storedRow(QStringLiteral("書込"), QStringLiteral("W1"));
    EXPECT_EQ(row.first.toString(), QStringLiteral("文字"));
    EXPECT_EQ(row.second.toString(), QStringLiteral("3"));

    // An unknown type name stores null.
    WriteAccReg(QStringLiteral("書込"), QStringLiteral("X"), QStringLiteral("謎"), 1);
    // The null text alone could also mean a missing row; the type name checked next proves that
    // the row was written.
    EXPECT_TRUE(storedRow(QStringLiteral("書込"), QStringLiteral("X")).second.isNull());
    EXPECT_EQ(storedRow(QStringLiteral("書込"), QStringLiteral("X")).first.toString(),
              QStringLiteral("謎"));

    DeleteAccReg(QStringLiteral("書込"), QStringLiteral("X"));
    EXPECT_FALSE(storedRow(QStringLiteral("書込"), QStringLiteral("X")).first.isValid());
    EXPECT_FALSE(tr().Active());
}

// Another first reader's row, not yet committed or committed only after this reader's state
// began: the read succeeds with the default and the other's row stays.
TEST_F(AccRegTest, AFirstReaderBesideAnotherNeverFails) {
    // A second connection plays the other program, with a transaction that the data module knows
    // nothing about.
    TIBDatabase other;
    other.DatabaseName = dbName_;
    other.Params = connectionParams();
    other.Open();
    TIBTransaction theirs(&other);
    // With nowait a conflict is reported at once. Both sides run on this one thread, so a
    // transaction that waited for the other could never be released.
    theirs.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    // Leaves its transaction open on purpose; the caller decides when the row becomes visible, and
    // must commit before inserting again.
    const auto insert = [&](const char* code) {
        theirs.StartTransaction();
        platform::ibx::TIBSQL q(&other, &theirs);
        q.SetSQL(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('同時',:C,'文字','他方')"));
        q.ParamByName(QStringLiteral("C")).setString(QString::fromUtf8(code));
        q.ExecQuery();
    };
    // With no transaction given, the read uses the data module's own; otherwise it looks the
    // setting up in the one passed.
    const auto read = [&](const char* code, TIBTransaction* in = nullptr) {
        QVariant value;
        ReadAccReg(QStringLiteral("同時"), QString::fromUtf8(code), QStringLiteral("文字"), value,
                   QStringLiteral("既定"), in);
        return value.toString();
    };

    insert("A"); // held open
    // The uncommitted row is invisible, so the reader falls back on its default. After the commit
    // the same read finds 他方, which shows that the default did not take the row's place.
    EXPECT_EQ(read("A"), QStringLiteral("既定"));
    theirs.Commit();
    EXPECT_EQ(read("A"), QStringLiteral("他方"));

    // In a snapshot begun before the other's commit the setting is missing: the default, and
    // the store keeps the other's row.
    TIBTransaction snapshot(&dm_->IBDatabaseDAT);
    // "concurrency" fixes the view at the moment of the start, and "read" forbids writing. A
    // default that has to be stored therefore cannot go through this transaction.
    snapshot.Params = {QStringLiteral("concurrency"), QStringLiteral("nowait"), QStringLiteral("read")};
    // Must come before the insert of B is committed; a snapshot started later would simply see 他方.
    snapshot.StartTransaction();
    insert("B");
    theirs.Commit();
    EXPECT_EQ(read("B", &snapshot), QStringLiteral("既定"));
    EXPECT_EQ(storedRow(QStringLiteral("同時"), QStringLiteral("B")).second.toString(), QStringLiteral("他方"));
    // One missing everywhere is stored with its default.
    EXPECT_EQ(read("C", &snapshot), QStringLiteral("既定"));
    // The snapshot is read-only and still open, so the row must have been stored and committed
    // through a separate transaction.
    EXPECT_EQ(storedRow(QStringLiteral("同時"), QStringLiteral("C")).second.toString(), QStringLiteral("既定"));
    snapshot.Commit();
    EXPECT_FALSE(tr().Active());
    other.Close();
}

TEST_F(AccRegTest, TransactionIsEndedOnlyByWhoStartedIt) {
    // The caller's transaction stays open and the caller's rollback undoes the insert.
    tr().StartTransaction();
    QVariant value;
    ReadAccReg(QStringLiteral("G"), QStringLiteral("A"), QStringLiteral("整数"), value,
               QStringLiteral("9"));
    WriteAccReg(QStringLiteral("G"), QStringLiteral("B"), QStringLiteral("文字"), QStringLiteral("b"));
    EXPECT_TRUE(tr().Active());
    tr().Rollback();
    // Zero rows prove that the default inserted by the read and the row from the write both went
    // through the caller's transaction, with no commit of their own.
    EXPECT_EQ(countRows(QStringLiteral("ACCREG")), 0);

    // A value that cannot be converted raises; the transaction the write started is rolled back.
    EXPECT_THROW(WriteAccReg(QStringLiteral("G"), QStringLiteral("C"), QStringLiteral("整数"),
                             QStringLiteral("abc")),
                 EConvertError);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(countRows(QStringLiteral("ACCREG")), 0);

    // A database error raises too and leaves the caller's transaction to the caller.
    tr().StartTransaction();
    // The third argument is a complete WHERE clause. An unknown column in it makes the engine
    // refuse the statement, which gives a database error on demand.
    EXPECT_THROW(DeleteAccRegBlob(QStringLiteral("G"), QStringLiteral("K"),
                                  QStringLiteral("WHERE NO_SUCH_COLUMN=:FGROUP AND FKEY=:FKEY")),
                 EIBError);
    EXPECT_TRUE(tr().Active());
    tr().Rollback();
    // The same failure with no transaction open: now the function has started it and must end it
    // before the exception gets out.
    EXPECT_THROW(DeleteAccRegBlob(QStringLiteral("G"), QStringLiteral("K"),
                                  QStringLiteral("WHERE NO_SUCH_COLUMN=:FGROUP AND FKEY=:FKEY")),
                 EIBError);
    EXPECT_FALSE(tr().Active());
}

TEST_F(AccRegTest, BlobPartRoundTripsPicturesAndCp932Memos) {
    // A fixed clock makes the time stamp predictable, so that the link below can be placed under
    // the very name it would give: 20240506070809.
    SetClock([] { return QDateTime(QDate(2024, 5, 6), QTime(7, 8, 9)); });

    // A picture: every byte value, including zeros, comes back unchanged in a temporary file.
    QByteArray picture("BM");
    // 7 and 256 have no common factor, so i * 7 & 0xFF runs through all 256 byte values before it
    // repeats, which happens more than eleven times in 3000 steps.
    for (int i = 0; i < 3000; ++i) picture.append(char(i * 7 & 0xFF));
    const QString source = temp_.file(QStringLiteral("in.bmp"));
    {
        // The inner block closes the file, so its bytes are on disk before WriteAccRegBlob opens
        // it by path.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(picture);
    }
    WriteAccRegBlob(QStringLiteral("画"), QStringLiteral("ロゴ"), QStringLiteral("画像"), source);
    EXPECT_EQ(storedBlob(QStringLiteral("画"), QStringLiteral("ロゴ")), picture);
    // A link planted under the name a time stamp would give is never written through.
    const QString planted = temp_.file(QStringLiteral("elsewhere.bmp"));
    // The link points to a file that does not exist. Writing through it would create that file,
    // which the check on planted further down would catch.
    ASSERT_TRUE(QFile::link(planted, QDir(temp_.path()).filePath(QStringLiteral("accreg-20240506070809.bmp"))));
    QVariant value;
    // Asks for メモ, but the kind stored in the row decides: the result is the path of a picture
    // file, not a text.
    ReadAccRegBlob(QStringLiteral("画"), QStringLiteral("ロゴ"), QStringLiteral("メモ"), value);
    const QFileInfo first(value.toString());
    EXPECT_EQ(first.absolutePath(), QFileInfo(temp_.path()).absoluteFilePath());
    EXPECT_TRUE(first.fileName().startsWith(QStringLiteral("accreg-")) && first.fileName().endsWith(QStringLiteral(".bmp")))
        << first.fileName().toStdString();
    EXPECT_FALSE(first.isSymLink());
    // Masks out the owner's bits; none of the group and other bits may remain, so the picture is
    // readable by its owner alone.
    EXPECT_EQ(first.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(readAll(value.toString()), picture);
    EXPECT_FALSE(QFileInfo::exists(planted));
    EXPECT_FALSE(tr().Active());

    // A JPEG row keeps its kind and reads into ".jpg", a file of its own even within the same second.
    WriteAccRegBlob(QStringLiteral("画"), QStringLiteral("ロゴ"), QStringLiteral("画Ｊ"), source);
    // The second write changed the kind of the existing row from 画像 to 画Ｊ, unlike WriteAccReg,
    // which keeps the stored type. The extension follows the row again, not the 画像 asked for here.
    ReadAccRegBlob(QStringLiteral("画"), QStringLiteral("ロゴ"), QStringLiteral("画像"), value);
    EXPECT_TRUE(value.toString().endsWith(QStringLiteral(".jpg")));
    EXPECT_EQ(readAll(value.toString()), picture);
    // The file from the first read is still intact, so a path handed out earlier stays usable
    // after another read of the same key.
    EXPECT_EQ(readAll(first.filePath()), picture);
    EXPECT_EQ(countRows(QStringLiteral("ACCREG_BLOB_BINARY")), 1);

    // A memo is stored as CP932 lines with CR LF, no BOM, and read with a break after each line.
    const QString memo = QStringLiteral("一行目 髙橋①﨑\n二行目～\r\n\r\n四行目");
    // The memo mixes a lone LF, a CR LF and a blank line, and its last line has no break. All of
    // them come out as CR LF, and the last line gains one, so a memo can grow by a break when it
    // is first saved.
    WriteAccRegBlob(QStringLiteral("メモ帳"), QStringLiteral("1"), QStringLiteral("メモ"), memo);
    const QByteArray stored = storedBlob(QStringLiteral("メモ帳"), QStringLiteral("1"));
    const QString expected = QStringLiteral("一行目 髙橋①﨑\r\n二行目～\r\n\r\n四行目\r\n");
    EXPECT_EQ(stored, platform::codec::toCp932(expected));
    EXPECT_FALSE(stored.startsWith("\xEF\xBB\xBF"));
    ReadAccRegBlob(QStringLiteral("メモ帳"), QStringLiteral("1"), QStringLiteral("メモ"), value);
    EXPECT_EQ(value.toString(), expected);

    // A blob with a BOM is read in the BOM's encoding.
    exec(QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE) "
                        "VALUES('メモ帳','2','メモ',:B)"),
         QByteArray("\xEF\xBB\xBF") + QStringLiteral("ユニ\r\nコード").toUtf8());
    // The bytes are UTF-8 and would turn to nonsense if read as CP932; the mark itself is not part
    // of the result.
    ReadAccRegBlob(QStringLiteral("メモ帳"), QStringLiteral("2"), QStringLiteral("メモ"), value);
    EXPECT_EQ(value.toString(), QStringLiteral("ユニ\r\nコード\r\n"));

    // No row, or a row of another kind: the value stays.
    exec(QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE) "
                        "VALUES('他','1','音声',:B)"),
         QByteArray("xyz"));
    // Key 1 exists with the kind 音声, the other key does not exist. The caller cannot tell the two
    // apart and has to set the variable before the call.
    for (const char* key : {"1", "none"}) {
        value = QStringLiteral("kept");
        ReadAccRegBlob(QStringLiteral("他"), QLatin1String(key), QStringLiteral("メモ"), value);
        EXPECT_EQ(value.toString(), QStringLiteral("kept"));
    }

    // A picture file that cannot be read raises and writes nothing.
    EXPECT_ANY_THROW(WriteAccRegBlob(QStringLiteral("画"), QStringLiteral("無"), QStringLiteral("画像"),
                                     temp_.file(QStringLiteral("missing.bmp"))));
    EXPECT_FALSE(tr().Active());
    EXPECT_TRUE(storedBlob(QStringLiteral("画"), QStringLiteral("無")).isNull());

    // Deleting by group and key, and with a condition of the caller's that uses both.
    DeleteAccRegBlob(QStringLiteral("画"), QStringLiteral("ロゴ"), QString());
    EXPECT_TRUE(storedBlob(QStringLiteral("画"), QStringLiteral("ロゴ")).isNull());
    // The condition takes keys 1 and 2 of メモ帳 in one call.
    DeleteAccRegBlob(QStringLiteral("メモ帳"), QStringLiteral("1"),
                     QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY>=:FKEY"));
    EXPECT_EQ(countRows(QStringLiteral("ACCREG_BLOB_BINARY")), 1); // "他" is left
}

TEST_F(AccRegTest, CompanyProfileReaderKnowsFiveTypesAndCommitsTheTransaction) {
    QVariant value;
    ReadMsdHoukoku(QStringLiteral("法人概要"), QStringLiteral("基金"), QStringLiteral("文字"), value,
                   QStringLiteral("無"));
    EXPECT_EQ(value, QVariant(QStringLiteral("無")));
    // The second default is ignored because the first read has stored 無.
    ReadMsdHoukoku(QStringLiteral("法人概要"), QStringLiteral("基金"), QStringLiteral("文字"), value,
                   QStringLiteral("有"));
    EXPECT_EQ(value, QVariant(QStringLiteral("無")));
    EXPECT_EQ(countRows(QStringLiteral("MSD_HOUKOKU")), 1);

    ReadMsdHoukoku(QStringLiteral("G"), QStringLiteral("N"), QStringLiteral("整数"), value,
                   QStringLiteral("12"));
    EXPECT_EQ(value, QVariant(12));
    ReadMsdHoukoku(QStringLiteral("G"), QStringLiteral("E"), QStringLiteral("論理"), value, QString());
    EXPECT_EQ(value, QVariant(false));
    // 実数 and 日時 work with ReadAccReg but are refused here, even though a row with the readable
    // text 12 exists.
    for (const char* type : {"実数", "日時", "謎"}) {
        ReadMsdHoukoku(QStringLiteral("G"), QStringLiteral("N"), QString::fromUtf8(type), value,
                       QStringLiteral("12"));
        EXPECT_EQ(value, QVariant(QStringLiteral("Data Type Error"))) << type;
    }

    // It commits the company transaction even when the caller had started it.
    tr().StartTransaction();
    ReadMsdHoukoku(QStringLiteral("G"), QStringLiteral("D"), QStringLiteral("日付"), value,
                   QStringLiteral("2024/04/01"));
    EXPECT_EQ(value, QVariant(EncodeDate(2024, 4, 1)));
    EXPECT_FALSE(tr().Active());
    // The four rows are 基金, N, E and D; the reads with refused types met the existing N and added
    // nothing.
    EXPECT_EQ(countRows(QStringLiteral("MSD_HOUKOKU")), 4);
}
