// The journal import: a child's journals exported and imported into the parent as the
// consolidation does (renumbered, names, update times and approvals kept), the refusals of a
// locked or foreign file, refused rows in the log list and the dated log file with the rest
// stored, and a database error leaving nothing of the run behind.
#include <gtest/gtest.h>

#include <QDate>
#include <QLabel>
#include <QRegularExpression>

#include <algorithm>

#include "JournalStoreSupport.h"

namespace {

using journaltest::kTab;
using journaltest::layout0Line;

// The columns the consolidation layout needs, from the journal view.
const QStringList kExportSql{
    QStringLiteral("SELECT HIZUKE,KESSAN,DNUM,SNUM,SCODE,KGROUP,USERCODE,HCODE,BCODE,TAXCODE,R_KGROUP,R_USERCODE,"
                   "R_HCODE,R_BCODE,R_TAXCODE,KINGAKU,ZEIGAKU,ZEIRITUNO,AUTCALCU,TAXCALCU,OLDRATE,TEKTEXT,TORTEXT,"
                   "FUSEN1,FUSEN2,COMMENT,AO_COMMENT,LINKKUB,LINKREC,RTIME,KNAME,HNAME,BNAME,SIKIN,R_KNAME,R_HNAME,"
                   "R_BNAME,R_SIKIN,SHONIN_OPCODE,SHONIN_NAME,SHONIN_HIZUKE"),
    QStringLiteral("FROM SIWAKE_VIEW WHERE TAISHAKU=1 AND DELFLG=0 ORDER BY REC")};

class ImportTest : public journaltest::ChildTest {
protected:
    void SetUp() override {
        ChildTest::SetUp();
        childWriter.SetIBTransaction(childTr_.get());
        path = dir_.file(QStringLiteral("GassanSwk01.txt"));
    }

    // A journal of the child.
    TSWKREC storeInChild(const std::function<void(TSWKREC&)>& AChange) {
        TSWKREC r = journal(childWriter);
        AChange(r);
        EXPECT_GT(store(childWriter, r), 0);
        return r;
    }
    void execInChild(const QString& sql) {
        platform::ibx::TIBTransaction t(child_.get());
        t.StartTransaction();
        platform::ibx::TIBSQL q(child_.get(), &t);
        q.SetSQL(sql);
        q.ExecQuery();
        q.Close();
        t.Commit();
    }

    void exportChild() {
        TSiwakeTextIO out;
        out.GassanIO = true;
        out.SetIBTransaction(childTr_.get());
        ASSERT_TRUE(out.fnSiwakeOutput(path, kTab, kExportSql));
    }

    // Set up as the consolidation imports a child's file into the parent.
    void consolidationImport(TSiwakeTextIO& AIO) {
        AIO.Separator = kTab;
        AIO.SetIBTransaction(&tr());
        AIO.SCODE = QStringLiteral("01");
        AIO.HokaSitenGet = false;
        AIO.WriteLock = false;
        AIO.LogTxtWrite = false;
        AIO.LogFormatType = 1;
        AIO.GassanIO = true;
    }

    QStringList fileLines() {
        QByteArray bytes = readAll(path);
        if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
        QStringList l = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        return l;
    }
    // The lock line: ".Lock" as the first field (an import's own carries a token after it).
    static bool isLockLine(const QString& ALine) { return ALine.section(kTab, 0, 0) == QStringLiteral(".Lock"); }
    qsizetype lockLines() {
        const QStringList lines = fileLines();
        return std::count_if(lines.begin(), lines.end(), isLockLine);
    }
    void writeLines(const QString& APath, const QStringList& ALines) {
        writeBytes(APath, "\xEF\xBB\xBF" + (ALines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
    }
    Integer journals(const QString& where = QStringLiteral("1=1")) {
        return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND ") + where).toInt();
    }

    TSiwakeWrite childWriter;
    QString path;
};

TEST_F(ImportTest, AChildsJournalsComeIntoTheParentRenumbered) {
    // The parent already has voucher group 100 and transfer voucher 40.
    TSiwakeWrite parent;
    parent.SetIBTransaction(&tr());
    TSWKREC existing = journal(parent);
    existing.DNUM = 100;
    existing.LINKKUB = 12;
    existing.LINKREC = 40;
    ASSERT_GT(store(parent, existing), 0);

    const TSWKREC a = storeInChild([](TSWKREC& r) {
        r.DNUM = 5;
        r.SNUM = 8;
        r.LINKKUB = 12;
        r.LINKREC = 3;
        r.TEKTEXT = QStringLiteral("say \"hi\"");
        r.COMMENT = QStringLiteral("メモ");
        r.AO_COMMENT = QStringLiteral("事務所メモ");
        r.FUSEN1 = 2;
        r.FUSEN2 = 1;
    });
    const TSWKREC b = storeInChild([](TSWKREC& r) {
        r.DNUM = 5;
        r.HIZUKE = EncodeDate(2024, 7, 1);
        r.LINKKUB = 12;
        r.LINKREC = 3;
        r.TORTEXT = QStringLiteral("取引先'A");
    });
    const TSWKREC c = storeInChild([](TSWKREC& r) {
        r.DNUM = 6;
        r.TEKTEXT = QStringLiteral("消費税振替");
        r.LK.SIKIN = 4;
    });
    execInChild(QStringLiteral("UPDATE SIWAKE SET RTIME=TIMESTAMP '2024-06-16 09:08:07'"));
    execInChild(QStringLiteral("UPDATE SIWAKE SET SHONIN_OPCODE=10012, SHONIN_NAME='承認者', "
                               "SHONIN_HIZUKE=TIMESTAMP '2024-06-20 10:20:30' WHERE SWKREC=%1")
                    .arg(a.SWKREC));
    exportChild();

    TSiwakeTextIO io;
    consolidationImport(io);
    QLabel progress;
    io.MessageCtl = &progress;
    EXPECT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(progress.text(), QStringLiteral("\"1\"件をｲﾝﾎﾟｰﾄ中です…"));
    EXPECT_EQ(io.OKCount, 3);
    EXPECT_EQ(io.ErrCount, 0);
    EXPECT_TRUE(io.LogList.isEmpty()) << io.LogList.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(io.ShougouOK);
    EXPECT_FALSE(io.Locked);
    EXPECT_TRUE(isLockLine(fileLines().last()));

    // Voucher groups above the parent's highest, one per old number; links likewise per kind.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(DNUM || '/' || LINKKUB || '/' || LINKREC || '/' || FUSEN5, ' ') FROM "
                                   "(SELECT * FROM SIWAKE WHERE TAISHAKU=1 AND REC>%1 ORDER BY REC)")
                        .arg(existing.REC))
                  .toString(),
              QStringLiteral("101/12/41/0 101/12/41/0 102/9/0/9"));

    // Row for row the child's journal, texts with their double quotes back.
    const QStringList recs = value(QStringLiteral("SELECT LIST(REC) FROM (SELECT REC FROM SIWAKE WHERE TAISHAKU=1 "
                                                  "AND REC>%1 ORDER BY REC)")
                                       .arg(existing.REC))
                                 .toString()
                                 .split(QLatin1Char(','));
    const TSWKREC sources[] = {a, b, c};
    ASSERT_EQ(recs.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TSWKREC& source = sources[i];
        SCOPED_TRACE(source.TEKTEXT.toStdString());
        TSWKREC from, to;
        childWriter.TransStart = true;
        childWriter.GetSiwake(from, source.REC, 1);
        const Integer rec = recs[i].toInt();
        parent.TransStart = true;
        parent.GetSiwake(to, rec, 1);
        ASSERT_EQ(to.REC, rec);
        EXPECT_EQ(to.HIZUKE, from.HIZUKE);
        EXPECT_EQ(to.KESSAN, from.KESSAN);
        EXPECT_EQ(to.SNUM, from.SNUM);
        EXPECT_EQ(to.SCODE, from.SCODE);
        for (const auto& [t, f] : {std::pair{&to.LK, &from.LK}, std::pair{&to.RK, &from.RK}}) {
            EXPECT_EQ(t->KGROUP, f->KGROUP);
            EXPECT_EQ(t->KCODE, f->KCODE);
            EXPECT_EQ(t->HCODE, f->HCODE);
            // Codes come from the file trimmed; a blank department is stored empty.
            EXPECT_EQ(t->BCODE.trimmed(), f->BCODE.trimmed());
            EXPECT_EQ(t->KNAME, f->KNAME);
            EXPECT_EQ(t->HNAME, f->HNAME);
            EXPECT_EQ(t->BNAME, f->BNAME);
            EXPECT_EQ(t->TAXCODE, f->TAXCODE);
            EXPECT_EQ(t->SIKIN, f->SIKIN);
        }
        EXPECT_EQ(to.KINGAKU, from.KINGAKU);
        EXPECT_EQ(to.TEKTEXT, from.TEKTEXT);
        EXPECT_EQ(to.COMMENT, from.COMMENT);
        EXPECT_EQ(to.AO_COMMENT, from.AO_COMMENT);
        EXPECT_EQ(to.FUSEN1, from.FUSEN1);
        EXPECT_EQ(to.FUSEN2, from.FUSEN2);
        EXPECT_EQ(to.RTIME, from.RTIME);
        EXPECT_EQ(to.SYOUNIN_OPCODE, from.SYOUNIN_OPCODE);
        EXPECT_EQ(to.SYOUNIN_OPNAME, from.SYOUNIN_OPNAME);
        EXPECT_EQ(to.SYOUNIN_HIZUKE, from.SYOUNIN_HIZUKE);
        // An apostrophe is how the file writes a double quote.
        EXPECT_EQ(to.TORTEXT, QString(from.TORTEXT).replace(QLatin1Char('\''), QLatin1Char('"')));
    }
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE SHONIN_HIZUKE IS NOT NULL")).toInt(), 2);
}

TEST_F(ImportTest, ALockedOrForeignFileIsRefused) {
    storeInChild([](TSWKREC&) {});
    exportChild();
    TSiwakeTextIO io;
    consolidationImport(io);
    io.WriteLock = true;
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    ASSERT_EQ(journals(), 1);

    // Imported once: refused while locks count, imported again (without a second lock line)
    // when they do not.
    EXPECT_FALSE(io.fnSiwakeInput(path, kTab));
    EXPECT_TRUE(io.Locked);
    EXPECT_EQ(journals(), 1);
    io.WriteLock = false;
    EXPECT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(journals(), 2);
    EXPECT_EQ(lockLines(), 1);

    // Another data set's file, and a file of the comma-separated layouts (a title line first).
    const QString foreign = dir_.file(QStringLiteral("foreign.txt"));
    writeLines(foreign, {QStringLiteral("別会社"), fileLines().at(1)});
    EXPECT_FALSE(io.fnSiwakeInput(foreign, kTab));
    EXPECT_FALSE(io.ShougouOK);
    writeLines(foreign, {QStringLiteral("\"日付\",\"決算区分\""), fileLines().at(1)});
    EXPECT_FALSE(io.fnSiwakeInput(foreign, kTab));
    EXPECT_EQ(journals(), 2);
    EXPECT_EQ(QString::fromUtf8(readAll(foreign)).count(QStringLiteral(".Lock")), 0);

    // The trade name alone: done, nothing counted, no lock line.
    writeLines(foreign, {AccInf.SHOUGOU});
    EXPECT_TRUE(io.fnSiwakeInput(foreign, kTab));
    EXPECT_EQ(io.OKCount + io.ErrCount, 0);
    EXPECT_EQ(QString::fromUtf8(readAll(foreign)).count(QStringLiteral(".Lock")), 0);
}

TEST_F(ImportTest, RefusedRowsAreLoggedAndTheRestStored) {
    const QStringList data{
        layout0Line({{27, QStringLiteral("\"出:7\"")}}),
        layout0Line({}, 29),
        layout0Line({{15, QStringLiteral("0")}}),
        layout0Line({{4, QStringLiteral("02")}}),
        layout0Line({{4, QStringLiteral("03")}}),
        layout0Line({{13, QStringLiteral(" ")}}),
        layout0Line({{21, QStringLiteral("\"二件目\"")}, {17, QStringLiteral("3")}, {27, QStringLiteral("\"振:0\"")}}),
        layout0Line({}, 31),
    };
    writeLines(path, QStringList{AccInf.SHOUGOU} << data);

    TSiwakeTextIO io;
    io.Separator = kTab;
    io.SetIBTransaction(&tr());
    io.SCODE = QStringLiteral("01");
    io.LogTxtWrite = true;
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(io.OKCount, 2);
    EXPECT_EQ(io.ErrCount, 6);
    EXPECT_EQ(journals(), 2);
    EXPECT_EQ(journals(QStringLiteral("TEKTEXT='二件目'")), 1);
    // A link of kind 14 gets the target's first number of that kind; "振:0" is no link.
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(LINKKUB || '/' || LINKREC || '/' || ZEIRITUNO, ' ') FROM "
                                   "(SELECT * FROM SIWAKE WHERE TAISHAKU=1 ORDER BY REC)"))
                  .toString(),
              QStringLiteral("14/1/0 0/0/0"));

    const QString few = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が足りません。");
    const QString many = QStringLiteral("セパレーター(タブ)で区切られた項目(ﾌｨｰﾙﾄﾞ)が多いです。");
    const QString amount = QStringLiteral("金額の設定が不正です。（０円 または null）");
    const QString otherBranch = QStringLiteral("処理中の本・支店以外の仕訳です。");
    const QString unknownBranch =
        QStringLiteral("本・支店コードが登録されていない または オペレータ権限外の本・支店の仕訳です。");
    const QString noDepartment = QStringLiteral("貸方の部門コードの設定が不正です。");
    EXPECT_EQ(io.LogList,
              (QStringList{few, QStringLiteral("// ") + data[1].trimmed(), QStringLiteral("// ") + amount, data[2],
                           QStringLiteral("// ") + otherBranch, data[3], QStringLiteral("// ") + unknownBranch,
                           data[4], QStringLiteral("// ") + noDepartment, data[5], many,
                           QStringLiteral("// ") + data[7]}));

    // Beside the file, named by today's date; rows numbered by data rows counted so far.
    EXPECT_EQ(io.LogTxtPath, dir_.file(QStringLiteral("importlog") +
                                       QDate::currentDate().toString(QStringLiteral("yyMMdd")) +
                                       QStringLiteral(".txt")));
    const auto logLines = [&] {
        QByteArray bytes = readAll(io.LogTxtPath);
        EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
        QStringList l = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    };
    const QStringList expected{QStringLiteral("2行目 W-1:") + few,       QStringLiteral("3行目 E-31:") + amount,
                               QStringLiteral("4行目 W-2:") + otherBranch, QStringLiteral("5行目 W-3:") + unknownBranch,
                               QStringLiteral("6行目 E-21:") + noDepartment, QStringLiteral("8行目 W-1:") + many};
    const QRegularExpression stamp(QStringLiteral("^\\d{4}/\\d{2}/\\d{2} \\d{1,2}:\\d{2}:\\d{2} "));
    QStringList lines = logLines();
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].contains(stamp)) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].endsWith(QLatin1Char(' ') + path + QLatin1Char(' ') + expected[i]))
            << lines[i].toStdString();
    }

    // One-line entries, appended to the list and to the same day's log file.
    io.WriteLock = false;
    io.LogFormatType = 1;
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(io.LogList.size(), 12 + 6);
    EXPECT_EQ(io.LogList[12], QStringLiteral("(ファイル形式) ") + few);
    EXPECT_EQ(io.LogList[13], QStringLiteral("(日付:2024/06/15 科目:100/300 摘要:売上 金額:0) ") + amount);
    EXPECT_EQ(logLines().size(), 12);
}

TEST_F(ImportTest, ADatabaseErrorLeavesNothingOfTheRun) {
    storeInChild([](TSWKREC&) {});
    storeInChild([](TSWKREC& r) { r.TEKTEXT = QStringLiteral("二件目"); });
    exportChild();
    // A name longer than the journal holds fails the second row's store.
    QStringList lines = fileLines();
    QStringList columns = lines[2].split(kTab);
    columns[30] = QStringLiteral("\"%1\"").arg(QString(150, QLatin1Char('N')));
    lines[2] = columns.join(kTab);
    writeLines(path, lines);

    TSiwakeTextIO io;
    consolidationImport(io);
    EXPECT_THROW(io.fnSiwakeInput(path, kTab), platform::ibx::EIBError);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(journals(), 0);
    EXPECT_EQ(lockLines(), 0);
    ASSERT_FALSE(io.LogList.isEmpty());
    EXPECT_TRUE(io.LogList.last().contains(QStringLiteral("[IB例外] Code=335544569"))) << io.LogList.last().toStdString();
}

// A plain import of layout 0 with rows of every branch, as a stand-alone import is set up.
void plainImport(TSiwakeTextIO& AIO, platform::ibx::TIBTransaction& ATr) {
    AIO.Separator = kTab;
    AIO.SetIBTransaction(&ATr);
    AIO.SCODE = QStringLiteral("01");
    AIO.HokaSitenGet = true;
}

// One file is one unit of work: a database error at any row, also after the rows of another
// branch began, leaves no row and no lock line; once the cause is gone the file imports whole,
// and only once.
TEST_F(ImportTest, AFailedImportKeepsNoRowAndTheRetryImportsTheFileOnce) {
    QStringList data;
    for (int i = 1; i <= 6; ++i)
        data << layout0Line({{4, i <= 3 ? QStringLiteral("01") : QStringLiteral("02")},
                             {13, i <= 3 ? QStringLiteral("10") : QStringLiteral(" ")},
                             {21, QStringLiteral("\"行%1\"").arg(i)}});
    writeLines(path, QStringList{AccInf.SHOUGOU} << data);
    exec({"CREATE EXCEPTION E_TEST_FAIL 'the row fails'"});
    for (const int failing : {1, 3, 5, 6}) {
        SCOPED_TRACE(failing);
        exec(QStringLiteral("CREATE TRIGGER T_TEST_FAIL FOR SIWAKE BEFORE INSERT AS BEGIN "
                            "IF (NEW.TEKTEXT = '行%1') THEN EXCEPTION E_TEST_FAIL; END")
                 .arg(failing));
        TSiwakeTextIO io;
        plainImport(io, tr());
        EXPECT_THROW(io.fnSiwakeInput(path, kTab), platform::ibx::EIBError);
        EXPECT_FALSE(tr().Active());
        EXPECT_EQ(journals(), 0);
        EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM KAMOKU_MS WHERE KAR_NUK<>0 OR KAS_NUK<>0")).toInt(), 0);
        EXPECT_EQ(lockLines(), 0);
        exec(QStringLiteral("DROP TRIGGER T_TEST_FAIL"));
    }
    TSiwakeTextIO io;
    plainImport(io, tr());
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab)) << io.LogList.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(io.OKCount, 6);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(journals(), 6);
    EXPECT_TRUE(isLockLine(fileLines().last()));
    io.WriteLock = true;
    EXPECT_FALSE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(journals(), 6);
}

// The lock line carries a token committed together with the rows. A lock line of this database
// whose token never reached it (an import killed between the line and its commit) is taken back
// and the file imported once; a token of another database, or a plain lock line, still locks.
TEST_F(ImportTest, ALockLineWhoseImportNeverCommittedIsTakenBack) {
    writeLines(path, {AccInf.SHOUGOU, layout0Line({})});
    TSiwakeTextIO first;
    plainImport(first, tr());
    ASSERT_TRUE(first.fnSiwakeInput(path, kTab));
    const QString committed = fileLines().last().section(kTab, 1);
    const QString key = committed.section(QLatin1Char('-'), 0, 0);
    ASSERT_EQ(key.size(), 16) << committed.toStdString();

    const struct {
        const char* what;
        QString lockLine;
        bool imported;
    } cases[] = {
        {"this database's token, never committed", QStringLiteral(".Lock\t") + key + QStringLiteral("-lost"), true},
        {"this database's token, committed", QStringLiteral(".Lock\t") + committed, false},
        {"another database's token", QStringLiteral(".Lock\t0123456789abcdef-lost"), false},
        {"a plain lock line", QStringLiteral(".Lock"), false},
    };
    Integer expected = journals();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList lines{AccInf.SHOUGOU, layout0Line({{21, QStringLiteral("\"%1\"").arg(QString::fromUtf8(c.what))}}),
                                c.lockLine};
        writeLines(path, lines);
        TSiwakeTextIO io;
        plainImport(io, tr());
        io.WriteLock = true;
        EXPECT_EQ(io.fnSiwakeInput(path, kTab), c.imported);
        EXPECT_EQ(io.Locked, !c.imported);
        EXPECT_FALSE(tr().Active());
        if (c.imported) ++expected;
        EXPECT_EQ(journals(), expected);
        EXPECT_EQ(lockLines(), 1);
        if (c.imported) {
            EXPECT_NE(fileLines().last(), c.lockLine);
        } else {
            EXPECT_EQ(fileLines(), lines);
        }
    }
}

// Two imports of one file into one data set at once, on two connections: the second is refused
// before it reads the file, saying that another operator is importing (it would otherwise take
// the first's uncommitted lock line back and fail on the rows the first holds); once the first
// has committed, the file's lock line refuses it.
TEST_F(ImportTest, AnImportMeetingAnotherAtWorkSaysSoAndChangesNothing) {
    writeLines(path, {AccInf.SHOUGOU, layout0Line({}), layout0Line({})});
    // The first is still at work: its caller's transaction stays open.
    tr().StartTransaction();
    TSiwakeTextIO first;
    plainImport(first, tr());
    ASSERT_TRUE(first.fnSiwakeInput(path, kTab)) << first.LogList.join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(tr().Active());
    const QStringList lockedByFirst = fileLines();

    platform::ibx::TIBDatabase other;
    other.DatabaseName = db().DatabaseName;
    other.Params = journaltest::credentials();
    other.Open();
    platform::ibx::TIBTransaction otherTr(&other);
    otherTr.Params = tr().Params;
    TSiwakeTextIO second;
    plainImport(second, otherTr);
    EXPECT_FALSE(second.fnSiwakeInput(path, kTab));
    EXPECT_EQ(second.LogList, QStringList{QStringLiteral("他のオペレータがこの会計データへ仕訳を取り込み中です。"
                                                         "取り込みが終わってから、もう一度実行してください。")});
    EXPECT_EQ(second.OKCount, 0);
    EXPECT_FALSE(otherTr.Active());
    EXPECT_EQ(fileLines(), lockedByFirst);

    tr().Commit();
    // The claim went with the first's commit: the data set keeps no import row.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='仕訳取込'")).toInt(), 0);
    TSiwakeTextIO third;
    plainImport(third, otherTr);
    third.WriteLock = true;
    EXPECT_FALSE(third.fnSiwakeInput(path, kTab));
    EXPECT_TRUE(third.Locked);
    EXPECT_TRUE(third.LogList.isEmpty());
    EXPECT_EQ(journals(), 2);
    other.Close();
}

// Each branch's accounts are loaded once per file and kept: rows going back and forth between
// branches are each checked against their own branch's accounts (department 10 of sales exists
// in branch 01 only).
TEST_F(ImportTest, RowsGoingBackAndForthBetweenBranchesMeetTheirOwnAccounts) {
    const auto row = [](const char* branch, const char* department) {
        return layout0Line({{4, QString::fromLatin1(branch)}, {13, QString::fromLatin1(department)}});
    };
    writeLines(path, {AccInf.SHOUGOU, row("01", "10"), row("02", " "), row("01", "10"), row("02", "10"),
                      row("01", " "), row("02", " ")});
    TSiwakeTextIO io;
    plainImport(io, tr());
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(io.OKCount, 4);
    EXPECT_EQ(io.ErrCount, 2);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(SCODE || '/' || TRIM(R_BCODE), ' ') FROM "
                                   "(SELECT SCODE, R_BCODE FROM SIWAKE WHERE TAISHAKU=1 ORDER BY REC)"))
                  .toString(),
              QStringLiteral("01/10 02/ 01/10 02/"));
}

// The lock line of a file whose last row has no line end goes on a line of its own: the file
// counts as locked and the row keeps its last column.
TEST_F(ImportTest, TheLockLineNeverJoinsTheLastRow) {
    const QString row = layout0Line({});
    writeBytes(path, "\xEF\xBB\xBF" + (AccInf.SHOUGOU + QStringLiteral("\r\n") + row).toUtf8());
    TSiwakeTextIO io;
    plainImport(io, tr());
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    const QStringList lines = fileLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{AccInf.SHOUGOU, row}));
    EXPECT_TRUE(isLockLine(lines[2]));
    EXPECT_TRUE(io.IsLockedFile(path, kTab));
    io.WriteLock = true;
    EXPECT_FALSE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(journals(), 1);
}

// Numbers and bytes: a voucher group whose first row was refused keeps its number for itself, and
// a file with bytes that are not UTF-8 anywhere in it is refused whole, naming the line.
TEST_F(ImportTest, NumbersAreNotHandedOutTwiceAndBadBytesRefuseTheFile) {
    writeLines(path, {AccInf.SHOUGOU, layout0Line({{2, QStringLiteral("5")}, {15, QStringLiteral("0")}}),
                      layout0Line({{2, QStringLiteral("6")}}), layout0Line({{2, QStringLiteral("5")}})});
    TSiwakeTextIO io;
    plainImport(io, tr());
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(io.OKCount, 2);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(DNUM, ' ') FROM (SELECT DNUM FROM SIWAKE WHERE TAISHAKU=1 ORDER BY REC)"))
                  .toString(),
              QStringLiteral("2 1"));

    // Valid text well past the first 512 bytes, then one byte that is no UTF-8.
    QByteArray bytes = "\xEF\xBB\xBF" + (AccInf.SHOUGOU + QStringLiteral("\r\n")).toUtf8();
    for (int i = 0; i < 20; ++i) bytes += layout0Line({{21, QStringLiteral("\"摘要%1\"").arg(i)}}).toUtf8() + "\r\n";
    bytes += layout0Line({{21, QStringLiteral("\"X\"")}}).toUtf8().replace("X", "\xFF") + "\r\n";
    const QString bad = dir_.file(QStringLiteral("bad.txt"));
    writeBytes(bad, bytes);
    TSiwakeTextIO refused;
    plainImport(refused, tr());
    EXPECT_FALSE(refused.fnSiwakeInput(bad, kTab));
    EXPECT_EQ(journals(), 2);
    ASSERT_EQ(refused.LogList.size(), 1);
    EXPECT_TRUE(refused.LogList.first().startsWith(QStringLiteral("22行目"))) << refused.LogList.first().toStdString();
    EXPECT_FALSE(QString::fromUtf8(readAll(bad)).contains(QStringLiteral(".Lock")));
}

// A branch code longer than the journal keeps is one refused row with its log line, not the end of
// the file.
TEST_F(ImportTest, AnOverlongBranchCodeRefusesItsRowOnly) {
    const QStringList data{layout0Line({{4, QString(11, QLatin1Char('1'))}}), layout0Line({}),
                           layout0Line({{4, QString(27, QLatin1Char('2'))}})};
    writeLines(path, QStringList{AccInf.SHOUGOU} << data);
    TSiwakeTextIO io;
    plainImport(io, tr());
    ASSERT_TRUE(io.fnSiwakeInput(path, kTab));
    EXPECT_EQ(io.OKCount, 1);
    EXPECT_EQ(io.ErrCount, 2);
    EXPECT_EQ(journals(), 1);
    EXPECT_EQ(io.LogList, (QStringList{QStringLiteral("// 本・支店コードの桁数が多すぎます。"), data[0],
                                       QStringLiteral("// 本・支店コードの桁数が多すぎます。"), data[2]}));
}

} // namespace
