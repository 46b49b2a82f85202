// The database layer against a real engine: embedded in platform_tests, the private server in
// platform_server_tests (same sources, label "server").
#include "platform/ibx/ibx.h"
#include "platform/ibx/sqlparams.h"
#include "platform/progress/progress_pump.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <thread>

using namespace platform::ibx;

namespace {

QStringList credentials() {
    return {"user_name=" + testsupport::userName(), "password=" + testsupport::password(), "lc_ctype=UTF8"};
}

void configureService(TIBCustomService& s) {
    if (testsupport::onServer()) {
        s.Protocol = TProtocol::TCP;
        s.ServerName = qEnvironmentVariable("FB_TEST_SERVER");
    }
    s.Params = {"user_name=" + testsupport::userName(), "password=" + testsupport::password()};
}

class IbxTest : public ::testing::Test {
protected:
    void SetUp() override {
        path = tmp.file("test.fdb");
        db.DatabaseName = testsupport::databaseName(path);
        db.Params = credentials();
        db.CreateDatabase();
        tr.Params = {"read_committed", "rec_version", "nowait"};
        db.DefaultTransaction = &tr;
        run("create table T (ID integer not null primary key, NAME varchar(100), AMOUNT numeric(15,2), "
            "RATE numeric(18,6), D date, TS timestamp, MEMO blob sub_type text, RAW blob sub_type binary, "
            "CODE char(4))");
    }

    void run(const QString& sql) {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL q(&db, &t);
        q.ParamCheck = false;
        q.SetSQL(sql);
        q.ExecQuery();
        t.Commit();
    }

    int count(TIBTransaction& t) {
        TIBSQL q(&db, &t);
        q.SetSQL("select count(*) as N from T");
        q.ExecQuery();
        return q.FieldByName("N").AsInteger();
    }

    testsupport::TempDir tmp;
    QString path;
    TIBDatabase db;
    TIBTransaction tr{&db};
};

TEST_F(IbxTest, BoundValuesComeBackUnchanged) {
    const QString tricky = QStringLiteral("O'Brien; DROP TABLE T; -- \"髙﨑\" ①～");
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SetSQL("insert into T (ID, NAME, AMOUNT, RATE, D, TS, MEMO, RAW, CODE) "
               "values (:ID, :NAME, :AMOUNT, :RATE, :D, :TS, :MEMO, :RAW, :CODE)");
    ins.ParamByName("id").setInteger(1);
    ins.ParamByName("NAME").setString(tricky);
    ins.ParamByName("AMOUNT").setCurrency(-1234567); // -123.4567 rounds to -123.46 in numeric(15,2)
    ins.ParamByName("RATE").setCurrency(15000);
    ins.ParamByName("D").setDate(QDate(2024, 4, 1));
    ins.ParamByName("TS").setTDateTime(45383.75); // 2024-04-01 18:00
    ins.ParamByName("MEMO").setString(QString(tricky).repeated(2000));
    ins.ParamByName("RAW").setBytes(QByteArray("\x00\x01\xff", 3));
    ins.ParamByName("CODE").setString("AB");
    ins.ExecQuery();
    EXPECT_EQ(ins.RowsAffected(), 1);
    tr.Commit();

    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL("select * from T where NAME = :NAME");
    q.ParamByName("NAME").setString(tricky);
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldByName("name").AsString(), tricky);
    EXPECT_EQ(q.FieldByName("AMOUNT").AsCurrency(), -1234600);
    EXPECT_EQ(q.FieldByName("AMOUNT").AsString(), "-123.46");
    EXPECT_EQ(q.FieldByName("RATE").AsCurrency(), 15000);
    EXPECT_EQ(q.FieldByName("D").AsDate(), QDate(2024, 4, 1));
    EXPECT_DOUBLE_EQ(q.FieldByName("D").AsTDateTime(), 45383.0);
    EXPECT_EQ(q.FieldByName("TS").AsDateTime(), QDateTime(QDate(2024, 4, 1), QTime(18, 0)));
    EXPECT_EQ(q.FieldByName("MEMO").AsString(), QString(tricky).repeated(2000));
    EXPECT_EQ(q.FieldByName("RAW").AsBytes(), QByteArray("\x00\x01\xff", 3));
    EXPECT_EQ(q.FieldByName("CODE").AsString(), "AB");
    EXPECT_EQ(q.RecordCount(), 1);
    q.Close();
    tr.Commit();
    // The table survived the "DROP TABLE" inside the value.
    tr.StartTransaction();
    EXPECT_EQ(count(tr), 1);
    tr.Commit();
}

TEST_F(IbxTest, NullsAndSameParameterTwice) {
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SetSQL("insert into T (ID, NAME) values (:ID, :NAME)");
    ins.ParamByName("ID").setInteger(7);
    ins.ParamByName("NAME").setNull();
    ins.ExecQuery();
    TIBSQL q(&db, &tr);
    q.SetSQL("select ID, NAME, D from T where ID = :X or ID = :X + 100");
    q.ParamByName("X").setInteger(7);
    q.ExecQuery();
    ASSERT_FALSE(q.Eof());
    EXPECT_TRUE(q.FieldByName("NAME").IsNull());
    EXPECT_EQ(q.FieldByName("NAME").AsString(), "");
    EXPECT_EQ(q.FieldByName("D").AsTDateTime(), 0.0);
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_THROW(q.FieldByName("NOPE"), EIBError);
    EXPECT_THROW(ins.ParamByName("NOPE"), EIBError);
    tr.Rollback();
}

TEST_F(IbxTest, CommitRollbackAndRollbackRetaining) {
    auto insert = [&](int id) {
        TIBSQL s(&db, &tr);
        s.SetSQL("insert into T (ID) values (:ID)");
        s.ParamByName("ID").setInteger(id);
        s.ExecQuery();
    };
    tr.StartTransaction();
    insert(1);
    tr.Commit();
    EXPECT_FALSE(tr.Active());

    tr.StartTransaction();
    insert(2);
    tr.Rollback();

    tr.StartTransaction();
    insert(3);
    tr.RollbackRetaining(); // undone, transaction stays active
    EXPECT_TRUE(tr.Active());
    insert(4);
    tr.CommitRetaining();
    EXPECT_TRUE(tr.Active());
    tr.Commit();

    tr.StartTransaction();
    TIBQuery q(&db, &tr);
    q.SetSQL("select ID from T order by ID");
    q.Open();
    std::vector<int> ids;
    for (; !q.Eof(); q.Next())
        ids.push_back(q.FieldByName("ID").AsInteger());
    EXPECT_EQ(ids, (std::vector<int>{1, 4}));
    q.Last();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 4);
    q.First();
    EXPECT_EQ(q.FieldByName("ID").AsInteger(), 1);
    tr.Commit();
    EXPECT_FALSE(q.Active()); // datasets close with their transaction
}

TEST_F(IbxTest, UncommittedWorkIsRolledBackWhenTransactionGoes) {
    {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL s(&db, &t);
        s.SetSQL("insert into T (ID) values (1)");
        s.ExecQuery();
    }
    tr.StartTransaction();
    EXPECT_EQ(count(tr), 0);
    tr.Commit();
}

TEST_F(IbxTest, NowaitWriteConflictFailsAtOnce) {
    run("insert into T (ID, NAME) values (1, 'a')");
    TIBTransaction t1(&db), t2(&db);
    t1.Params = t2.Params = QStringList{"read_committed", "rec_version", "nowait"};
    t1.StartTransaction();
    t2.StartTransaction();
    TIBSQL u1(&db, &t1), u2(&db, &t2);
    u1.SetSQL("update T set NAME = 'b' where ID = 1");
    u2.SetSQL("update T set NAME = 'c' where ID = 1");
    u1.ExecQuery();
    try {
        u2.ExecQuery();
        FAIL() << "expected a lock conflict";
    } catch (const EIBError& e) {
        // The engine reports an update conflict first (deadlock), the lock conflict after it.
        EXPECT_EQ(e.IBErrorCode(), EIBError::isc_deadlock);
    }
}

TEST_F(IbxTest, StoredProcedureAndSelectableProcedure) {
    run("create procedure ADDUP (A integer, B numeric(15,2)) returns (S numeric(15,2)) as "
        "begin S = :A + :B; end");
    run("create procedure NUMS (N integer) returns (I integer) as "
        "begin I = 1; while (I <= N) do begin suspend; I = I + 1; end end");
    tr.StartTransaction();
    TIBStoredProc sp(&db, &tr);
    sp.StoredProcName = "ADDUP";
    sp.ParamByName("A").setInteger(2);
    sp.ParamByName("B").setCurrency(15000);
    sp.ExecProc();
    EXPECT_EQ(sp.FieldByName("S").AsCurrency(), 35000);

    TIBQuery q(&db, &tr);
    q.SetSQL("select I from NUMS(:N)");
    q.ParamByName("N").setInteger(5);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 5);
    tr.Commit();
}

TEST_F(IbxTest, TransactionOverTwoDatabasesCommitsBoth) {
    TIBDatabase other;
    other.DatabaseName = testsupport::databaseName(tmp.file("other.fdb"));
    other.Params = credentials();
    other.CreateDatabase();
    {
        TIBTransaction t(&other);
        t.StartTransaction();
        TIBSQL s(&other, &t);
        s.SetSQL("create table U (ID integer)");
        s.ExecQuery();
        t.Commit();
    }
    TIBTransaction both;
    both.AddDatabase(&db);
    both.AddDatabase(&other);
    both.StartTransaction();
    TIBSQL a(&db, &both), b(&other, &both);
    a.SetSQL("insert into T (ID) values (1)");
    b.SetSQL("insert into U (ID) values (1)");
    a.ExecQuery();
    b.ExecQuery();
    both.Commit();

    TIBTransaction t(&other);
    t.StartTransaction();
    TIBSQL c(&other, &t);
    c.SetSQL("select count(*) from U");
    c.ExecQuery();
    EXPECT_EQ(c.Fields(0).AsInteger(), 1);
    t.Commit();
    tr.StartTransaction();
    EXPECT_EQ(count(tr), 1);
    tr.Commit();
    other.DropDatabase();
    EXPECT_FALSE(QFile::exists(tmp.file("other.fdb")));
}

TEST_F(IbxTest, BackupRestoreValidateAndAttachments) {
    run("insert into T (ID, NAME) values (1, '髙﨑①')");
    run("insert into T (ID, NAME) values (2, 'b')");
    const QString backup = tmp.file("test.fbk");

    TIBBackupService bk;
    configureService(bk);
    bk.DatabaseName = path;
    bk.BackupFile = backup;
    bk.IgnoreLimbo = bk.NoGarbageCollection = bk.NonTransportable = true;
    bk.ServiceStart();
    bk.ReadAll();
    bk.Detach();
    ASSERT_TRUE(QFile::exists(backup));

    const QString restored = tmp.file("restored.fdb");
    TIBRestoreService rs;
    configureService(rs);
    rs.BackupFile = backup;
    rs.DatabaseName = restored;
    rs.Replace = true;
    rs.CreateNewDB = true;
    rs.PageSize = 16384;
    rs.PageBuffers = 4096;
    rs.ServiceStart();
    rs.ReadAll();
    rs.Detach();

    TIBDatabase copy;
    copy.DatabaseName = testsupport::databaseName(restored);
    copy.Params = credentials();
    copy.Open();
    TIBTransaction t(&copy);
    t.StartTransaction();
    TIBQuery q(&copy, &t);
    q.SetSQL("select NAME from T order by ID");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("NAME").AsString(), QStringLiteral("髙﨑①"));
    t.Commit();
    copy.Close();

    TIBValidationService val;
    configureService(val);
    val.DatabaseName = restored;
    val.ValidateFull = val.IgnoreChecksum = true;
    val.ServiceStart();
    const QStringList report = val.ReadAll();
    for (const QString& line : report)
        EXPECT_FALSE(line.contains("error", Qt::CaseInsensitive)) << line.toStdString();

    TIBServerProperties props;
    configureService(props);
    EXPECT_TRUE(props.FetchServerVersion().contains("Firebird")) << props.FetchServerVersion().toStdString();
    const auto info = props.FetchDatabaseInfo();
    EXPECT_GE(info.NoOfAttachments, 1);
    EXPECT_TRUE(info.DbName.contains(path)) << info.DbName.join(", ").toStdString();
}

TEST_F(IbxTest, ARestoreOntoAnExistingFileWithoutReplaceFails) {
    const QString backup = tmp.file("x.fbk");
    TIBBackupService bk;
    configureService(bk);
    bk.DatabaseName = path;
    bk.BackupFile = backup;
    bk.ServiceStart();
    bk.ReadAll();
    TIBRestoreService rs;
    configureService(rs);
    rs.BackupFile = backup;
    rs.DatabaseName = path; // exists and is open
    rs.CreateNewDB = true;
    EXPECT_THROW({ rs.ServiceStart(); rs.ReadAll(); }, EIBError);
}

// Rows read raw give what the decoded fields give, straight from the fetched row: every kind of
// column the journal has, nulls, a CHAR's padding, dates before and after the day numbers' zero.
TEST_F(IbxTest, RawRowsGiveWhatTheFieldsGive) {
    run("create table R (ID integer, S smallint, B bigint, N4 numeric(18,4), N2 numeric(9,2), D date, "
        "TS timestamp, C char(6), V varchar(20), O varchar(4) character set octets)");
    tr.StartTransaction();
    TIBSQL ins(&db, &tr);
    ins.SetSQL("insert into R values (:ID, :S, :B, :N4, :N2, :D, :TS, :C, :V, :O)");
    struct Row {
        int id;
        QDate date;
        QString text;
        qint64 n4, n2; // scaled by 10,000
    };
    const Row rows[] = {{1, QDate(2025, 3, 31), QStringLiteral("髙﨑 ①～ A&B"), -123456789, 15000},
                        {2, QDate(1899, 12, 30), QStringLiteral("x"), 5, -5000},
                        {3, QDate(1868, 9, 8), QString(), 0, 0}};
    for (const Row& r : rows) {
        ins.ParamByName("ID").setInteger(r.id);
        ins.ParamByName("S").setInteger(-r.id);
        ins.ParamByName("B").setInt64(qint64(r.id) << 40);
        ins.ParamByName("N4").setCurrency(r.n4);
        ins.ParamByName("N2").setCurrency(r.n2);
        ins.ParamByName("D").setDate(r.date);
        ins.ParamByName("TS").setDateTime(QDateTime(r.date, QTime(23, 59, 59)));
        ins.ParamByName("C").setString(r.text.left(3));
        ins.ParamByName("V").setString(r.text);
        ins.ParamByName("O").setBytes(QByteArray("a\0 ", 3));
        ins.ExecQuery();
    }
    ins.SetSQL("insert into R (ID) values (4)");
    ins.ExecQuery();

    TIBSQL decoded(&db, &tr), raw(&db, &tr);
    const QString select = QStringLiteral("select * from R order by ID");
    decoded.SetSQL(select);
    raw.SetSQL(select);
    raw.RawRows = true;
    decoded.ExecQuery();
    raw.ExecQuery();
    int seen = 0;
    for (; !decoded.Eof(); decoded.Next(), raw.Next(), ++seen) {
        ASSERT_FALSE(raw.Eof());
        SCOPED_TRACE(decoded.Fields(0).AsInteger());
        for (int i = 0; i < decoded.FieldCount(); ++i) {
            const TIBField& f = decoded.Fields(i);
            ASSERT_EQ(raw.RawIsNull(i), f.IsNull()) << f.FieldName().toStdString();
        }
        for (const char* name : {"ID", "S", "B", "N4", "N2"}) {
            const int i = raw.FieldIndex(name);
            EXPECT_EQ(raw.RawInt64(i), decoded.Fields(i).AsInt64()) << name;
            EXPECT_EQ(raw.RawCurrency(i), decoded.Fields(i).AsCurrency()) << name;
        }
        for (const char* name : {"D", "TS"}) {
            const int i = raw.FieldIndex(name);
            const QDate date = decoded.Fields(i).AsDate();
            EXPECT_EQ(raw.RawDayNumber(i), date.isValid() ? QDate(1899, 12, 30).daysTo(date) : 0) << name;
        }
        for (const char* name : {"C", "V"}) {
            const int i = raw.FieldIndex(name);
            const std::string_view bytes = raw.RawText(i);
            EXPECT_EQ(QString::fromUtf8(bytes.data(), qsizetype(bytes.size())), decoded.Fields(i).AsString()) << name;
        }
        const std::string_view octets = raw.RawText(raw.FieldIndex("O"));
        EXPECT_EQ(QByteArray(octets.data(), qsizetype(octets.size())), decoded.FieldByName("O").AsBytes())
            << "octets keep their blanks";
    }
    EXPECT_EQ(seen, 4);
    EXPECT_TRUE(raw.Eof());

    // Asking a column for what it does not hold is an error, never a made-up value.
    raw.Close();
    raw.ExecQuery();
    EXPECT_THROW(raw.RawText(raw.FieldIndex("ID")), EIBError);
    EXPECT_THROW(raw.RawDayNumber(raw.FieldIndex("V")), EIBError);
    EXPECT_THROW(raw.RawInt64(raw.FieldIndex("D")), EIBError);
    EXPECT_THROW(raw.RawInt64(99), EIBError);
    EXPECT_THROW(raw.FieldIndex("NOPE"), EIBError);
    raw.Close();
    EXPECT_THROW(raw.RawIsNull(0), EIBError) << "no current row";
    tr.Commit();
}

// A row reader hands on every row in order across its batches, can be left early with the
// statement still closable, and raises an error of the fetch in the reading thread after the rows
// before it.
TEST_F(IbxTest, ARowReaderHandsOnEveryRowInOrderAndRaisesTheFetchError) {
    run("create table R (ID integer, V varchar(20))");
    run("execute block as declare i integer = 1; begin while (i <= 1000) do begin "
        "insert into R values (:i, 'v' || :i); i = i + 1; end end");
    tr.StartTransaction();
    TIBSQL raw(&db, &tr);
    raw.RawRows = true;
    raw.SetSQL("select ID, V from R order by ID");
    raw.ExecQuery();
    int seen = 0;
    {
        TIBRowReader reader(raw, 7);
        TIBRawRow row;
        while (reader.next(row)) {
            ++seen;
            ASSERT_EQ(row.RawInt64(0), seen);
            ASSERT_EQ(row.RawText(1), "v" + std::to_string(seen));
        }
        EXPECT_FALSE(reader.next(row)) << "the end stays the end";
    }
    EXPECT_EQ(seen, 1000);
    EXPECT_TRUE(raw.Eof());
    raw.Close();

    // Left after a few rows: the fetch stops and the statement closes and runs again.
    raw.ExecQuery();
    {
        TIBRowReader reader(raw, 7);
        TIBRawRow row;
        for (int i = 1; i <= 10; ++i) {
            ASSERT_TRUE(reader.next(row));
            EXPECT_EQ(row.RawInt64(0), i);
        }
    }
    raw.Close();
    raw.ExecQuery();
    EXPECT_EQ(raw.RawInt64(0), 1);
    raw.Close();

    // The 500th row cannot be computed: the rows before it come, then the engine's error.
    raw.SetSQL("select ID, 1 / (ID - 500) from R");
    raw.ExecQuery();
    seen = 0;
    {
        TIBRowReader reader(raw, 7);
        TIBRawRow row;
        EXPECT_THROW(
            {
                while (reader.next(row))
                    ASSERT_EQ(row.RawInt64(0), ++seen);
            },
            EIBError);
    }
    EXPECT_EQ(seen, 499);
    raw.Close();

    TIBSQL decoded(&db, &tr);
    decoded.SetSQL("select ID from R");
    decoded.ExecQuery();
    EXPECT_THROW(TIBRowReader{decoded}, EIBError) << "only a statement read raw";
    decoded.Close();
    tr.Commit();
}

// A server that answers nothing (its process stopped) is given up after the silence limit:
// while the reader waits, the progress window keeps painting; then the reader raises the
// connection's loss in its own words, the attachment is cut on this side, and the fetch thread is
// let go of. The same holds when the caller leaves the reader while its thread waits for the
// server. The attachment opens again once the server goes on.
TEST_F(IbxTest, ARowReaderGivesUpAServerThatAnswersNothing) {
    if (!testsupport::onServer())
        GTEST_SKIP() << "a server process to stop";
    // More rows than the client and the reader hold ahead, so that the fetch has to ask the server.
    run("create table R (ID integer, V varchar(2000))");
    run("execute block as declare i integer = 1; begin while (i <= 5000) do begin "
        "insert into R values (:i, rpad('', 2000, 'x')); i = i + 1; end end");
    qputenv("OVREN_SERVER_SILENCE_SECONDS", "2");
    int pumped = 0;
    struct Restored {
        platform::ProgressPump pump;
        ~Restored() {
            platform::setProgressPump(pump);
            qunsetenv("OVREN_SERVER_SILENCE_SECONDS");
        }
    } restored{platform::setProgressPump([&] { ++pumped; })};
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves ? "the caller leaves" : "the caller reads on");
        const testsupport::HangDeadline deadline("the reader on a stopped server", std::chrono::seconds(60));
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBSQL raw(&db, &t);
        raw.RawRows = true;
        raw.SetSQL("select ID, V from R");
        raw.ExecQuery();
        pumped = 0;
        int seen = 0;
        std::chrono::steady_clock::duration took{};
        {
            const testsupport::StoppedServer stopped(std::chrono::seconds(60));
            const auto start = std::chrono::steady_clock::now();
            {
                TIBRowReader reader(raw, 50, 4);
                TIBRawRow row;
                if (leaves) {
                    // The first batch outgrows what the client holds: the thread is soon left
                    // waiting for the server, and the caller goes without a row.
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                } else {
                    try {
                        while (reader.next(row))
                            ASSERT_EQ(row.RawInt64(0), ++seen);
                        ADD_FAILURE() << "every row of a stopped server";
                    } catch (const EIBError& e) {
                        EXPECT_EQ(e.IBErrorCode(), 335544726) << e.what(); // isc_net_read_err
                        EXPECT_TRUE(e.Message().contains(QStringLiteral("2秒のあいだ応答がない"))) << e.what();
                    }
                }
            }
            took = std::chrono::steady_clock::now() - start;
        }
        EXPECT_LT(seen, 5000);
        EXPECT_GE(took, std::chrono::seconds(2));
        EXPECT_LT(took, std::chrono::seconds(20)) << "far beyond the limit";
        if (!leaves) {
            EXPECT_GE(pumped, 5) << "the window painted while the reader waited";
        }
        EXPECT_TRUE(db.Lost());
        try {
            t.Rollback();
        } catch (const EIBError&) {
        }
        db.ForceClose();
        db.Open();
        TIBTransaction again(&db);
        again.StartTransaction();
        EXPECT_EQ(count(again), 0);
        again.Commit();
    }
}

// The database shut down through the server under an open transaction: the call that meets it
// names the shutdown, and everything still to end on the attachment (the transaction, the
// detach) ends at once instead of waiting for the server; the database opens again once online.
TEST_F(IbxTest, AnAttachmentShutDownUnderItEndsAtOnceAndOpensAgain) {
    if (!testsupport::onServer())
        GTEST_SKIP() << "a shutdown through the server";
    run("insert into T (ID, NAME) values (1, 'a')");
    {
        const testsupport::HangDeadline deadline("the ends on a shut-down attachment",
                                                 std::chrono::milliseconds(testsupport::ChildDeadlineMs));
        TIBTransaction t(&db);
        t.StartTransaction();
        EXPECT_EQ(count(t), 1);
        EXPECT_FALSE(db.Lost());
        ASSERT_EQ(testsupport::gfix({"-shut", "full", "-force", "0"}, db.DatabaseName), "0");
        try {
            count(t);
            ADD_FAILURE() << "no error";
        } catch (const EIBError& e) {
            EXPECT_TRUE(EIBError::IsConnectionGone(e.IBErrorCode())) << e.IBErrorCode() << " " << e.what();
        }
        EXPECT_TRUE(db.Lost());
        // The client may take the rollback of a transaction its server dropped as done.
        try {
            t.Rollback();
        } catch (const EIBError&) {
        }
        db.ForceClose();
        EXPECT_FALSE(db.Connected());
    }
    ASSERT_EQ(testsupport::gfix({"-online"}, db.DatabaseName), "0");
    db.Open();
    EXPECT_FALSE(db.Lost());
    TIBTransaction t(&db);
    t.StartTransaction();
    EXPECT_EQ(count(t), 1);
    t.Commit();
}

TEST(IbxErrors, MissingFileWrongPasswordAndClosedPort) {
    testsupport::TempDir tmp;
    TIBDatabase db;
    db.DatabaseName = testsupport::databaseName(tmp.file("nowhere/missing.fdb"));
    db.Params = credentials();
    try {
        db.Open();
        FAIL() << "opened a missing database";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), EIBError::isc_io_error) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().isEmpty());
    }
    EXPECT_FALSE(db.Connected());

    if (testsupport::onServer()) {
        TIBDatabase good;
        good.DatabaseName = testsupport::databaseName(tmp.file("pw.fdb"));
        good.Params = credentials();
        good.CreateDatabase();
        good.Close();
        TIBDatabase bad;
        bad.DatabaseName = good.DatabaseName;
        bad.Params = {"user_name=SYSDBA", "password=wrong-password", "lc_ctype=UTF8"};
        try {
            bad.Open();
            FAIL() << "wrong password accepted";
        } catch (const EIBError& e) {
            EXPECT_EQ(e.IBErrorCode(), EIBError::isc_login) << e.Message().toStdString();
        }
    }

    // Nothing listens on port 1 of the loopback.
    TIBDatabase closed;
    closed.DatabaseName = "127.0.0.1/1:" + tmp.file("x.fdb");
    closed.Params = credentials();
    try {
        closed.Open();
        FAIL() << "connected to a closed port";
    } catch (const EIBError& e) {
        EXPECT_EQ(e.IBErrorCode(), EIBError::isc_network_error) << e.Message().toStdString();
    }
}

TEST(IbxParams, NamesOutsideLiteralsAndComments) {
    const ParsedSql p = parseNamedParams(
        "select ':NOT', \"A:B\" from X /* :C */ where Y = :Yes and Z = :z_1 -- :D\n and W=:Yes");
    EXPECT_EQ(p.names, (QStringList{"YES", "Z_1", "YES"}));
    EXPECT_EQ(p.sql, "select ':NOT', \"A:B\" from X /* :C */ where Y = ? and Z = ? -- :D\n and W=?");
}

} // namespace

// The transaction scope: starts only when inactive, commits on success, rolls back on an error
// only what it started, and never ends a caller's transaction.
TEST_F(IbxTest, TransactionScopeOwnsOnlyWhatItStarted) {
    auto insert = [&](int id) {
        TIBSQL s(&db, &tr);
        s.SetSQL("insert into T (ID) values (:ID)");
        s.ParamByName("ID").setInteger(id);
        s.ExecQuery();
    };
    auto ids = [&] {
        TIBTransaction t(&db);
        t.StartTransaction();
        TIBQuery q(&db, &t);
        q.SetSQL("select ID from T order by ID");
        q.Open();
        std::vector<int> out;
        for (; !q.Eof(); q.Next())
            out.push_back(q.FieldByName("ID").AsInteger());
        t.Commit();
        return out;
    };

    { // started here, committed on success
        TransactionScope scope(tr);
        EXPECT_TRUE(scope.Started());
        insert(1);
        scope.Commit();
    }
    EXPECT_FALSE(tr.Active());

    // started here, an error before Commit rolls back
    EXPECT_THROW(
        {
            TransactionScope scope(tr);
            insert(2);
            throw std::runtime_error("step failed");
        },
        std::runtime_error);
    EXPECT_FALSE(tr.Active());
    EXPECT_EQ(ids(), (std::vector<int>{1}));

    // the caller's transaction: neither the inner commit nor the inner error ends it
    tr.StartTransaction();
    insert(3);
    {
        TransactionScope scope(tr);
        EXPECT_FALSE(scope.Started());
        insert(4);
        scope.Commit();
    }
    EXPECT_TRUE(tr.Active());
    try {
        TransactionScope scope(tr);
        insert(5);
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(ids(), (std::vector<int>{1})); // nothing of the caller's is visible yet
    tr.Rollback();                            // the caller decides: all of 3, 4 and 5 go
    EXPECT_EQ(ids(), (std::vector<int>{1}));
}

// A commit that fails (here a commit trigger refuses row 99) leaves no transaction open behind the
// scope: what the scope started is rolled back, and nothing of it is kept.
TEST_F(IbxTest, TransactionScopeRollsBackAFailedCommit) {
    run("create exception REFUSED 'refused at commit'");
    run("create trigger REFUSE_99 on transaction commit as begin "
        "if (exists(select 1 from T where ID = 99)) then exception REFUSED; end");
    {
        TransactionScope scope(tr);
        TIBSQL s(&db, &tr);
        s.SetSQL("insert into T (ID) values (99)");
        s.ExecQuery();
        EXPECT_THROW(scope.Commit(), EIBError);
        // The error is the caller's to report; the scope still owns the transaction until it ends.
        EXPECT_TRUE(tr.Active());
    }
    EXPECT_FALSE(tr.Active());
    TIBTransaction t(&db);
    t.StartTransaction();
    EXPECT_EQ(count(t), 0);
    t.Commit();
}

// A savepoint inside a caller's transaction: an error undoes only the work since the savepoint, a
// release keeps it, and the transaction stays its owner's; an unsafe name is refused.
TEST_F(IbxTest, SavepointUndoesOnlyItsOwnWork) {
    auto insert = [&](int id) {
        TIBSQL s(&db, &tr);
        s.SetSQL("insert into T (ID) values (:ID)");
        s.ParamByName("ID").setInteger(id);
        s.ExecQuery();
    };
    auto count = [&] {
        TIBSQL q(&db, &tr);
        q.SetSQL("select count(*) from T");
        q.ExecQuery();
        return q.Fields(0).AsInteger();
    };
    tr.StartTransaction();
    insert(1);
    try {
        Savepoint sp(tr, QStringLiteral("STEP"));
        insert(2);
        throw std::runtime_error("step failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(tr.Active());
    EXPECT_EQ(count(), 1);
    {
        Savepoint sp(tr, QStringLiteral("STEP"));
        insert(3);
        sp.Release();
    }
    EXPECT_EQ(count(), 2);
    EXPECT_THROW(Savepoint(tr, QStringLiteral("X; DROP TABLE T")), EIBError);
    tr.Commit();
    EXPECT_THROW(Savepoint(tr, QStringLiteral("STEP")), EIBError) << "no transaction to mark";
}
