// The export of journal rows: layout 0 and the consolidation layout byte for byte, the
// comma-separated layouts, the progress text, and what happens to the transaction and the file
// when the query fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>

#include "JournalTestSupport.h"
#include "consolidation/z5SiwakeIO.h"
#include "platform/files/replacing_file.h"

namespace {

using journaltest::CompanyTest;

const QByteArray kBom("\xEF\xBB\xBF");

// The layouts a caller cannot choose, reached the way the class itself would set them.
class LayoutIO : public TSiwakeTextIO {
public:
    void SetFileFormat(Integer AFormat) { FFileFormat = AFormat; }
};

// Columns of the journal view, with an approval on row 2.
const QStringList kSql{
    QStringLiteral("SELECT V.HIZUKE,V.KESSAN,V.DNUM,V.SNUM,V.SCODE,V.KGROUP,V.USERCODE,V.HCODE,V.BCODE,"
                   "V.TAXCODE,V.R_KGROUP,V.R_USERCODE,V.R_HCODE,V.R_BCODE,V.R_TAXCODE,V.KINGAKU,"
                   "V.ZEIGAKU,V.ZEIRITUNO,V.AUTCALCU,V.TAXCALCU,V.OLDRATE,V.TEKTEXT,V.TORTEXT,V.FUSEN1,"
                   "V.FUSEN2,V.COMMENT,V.AO_COMMENT,V.LINKKUB,V.LINKREC,V.RTIME,V.KNAME,V.HNAME,V.BNAME,"
                   "V.SIKIN,V.R_KNAME,V.R_HNAME,V.R_BNAME,V.R_SIKIN,V.RIT,V.R_RIT,"),
    QStringLiteral("IIF(V.REC = 2, 10012, 0) AS SHONIN_OPCODE, IIF(V.REC = 2, '承認\"者', '') AS SHONIN_NAME,"),
    QStringLiteral("IIF(V.REC = 2, TIMESTAMP '2024-05-01 10:20:30', NULL) AS SHONIN_HIZUKE"),
    QStringLiteral("FROM SIWAKE_VIEW V WHERE V.TAISHAKU = 1 ORDER BY V.REC")};

class ExportTest : public CompanyTest {
protected:
    void SetUp() override {
        CompanyTest::SetUp();
        exec({"INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('K100', '100', '現金')",
              "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('K400', '400', '売上高')",
              "INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('01', '本店')"});
        exec(QStringLiteral(
                 "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, KESSAN, DNUM, SNUM, SCODE, KGROUP, "
                 "KCODE, HCODE, BCODE, KNAME, HNAME, BNAME, TAXCODE, RIT, SIKIN, R_KGROUP, R_KCODE, "
                 "R_HCODE, R_BCODE, R_KNAME, R_HNAME, R_BNAME, R_TAXCODE, R_RIT, R_SIKIN, KINGAKU, "
                 "ZEIGAKU, ZEIRITUNO, AUTCALCU, TAXCALCU, OLDRATE, TEKTEXT, TORTEXT, FUSEN1, FUSEN2, "
                 "COMMENT, AO_COMMENT, LINKKUB, LINKREC, RTIME) VALUES (1, 1, 1, DATE '2024-04-15', 0, "
                 "3, 12, '01  ', '1110', 'K100', ' ', ' ', '現金', '', '', '0', 0, 0, '4365', 'K400', "
                 "'01', '10', '売上高', '得意先\"A', '営業部', '10', 10, 2, 11000.5, 1000, 1, 1, 2, 0, "
                 ":TEK, '取引先A', 2, 0, :MEMO, NULL, 13, 7, TIMESTAMP '2024-04-16 09:08:07')"),
             [](platform::ibx::TIBSQL& q) {
                 q.ParamByName(QStringLiteral("TEK")).setString(QStringLiteral("say \"hi\"\tnow"));
                 q.ParamByName(QStringLiteral("MEMO")).setString(QStringLiteral("line1\r\nline2"));
             });
        exec(QStringLiteral(
            "INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE, KESSAN, DNUM, SNUM, SCODE, KGROUP, KCODE, "
            "HCODE, BCODE, TAXCODE, R_KGROUP, R_KCODE, R_HCODE, R_BCODE, R_TAXCODE, R_RIT, KINGAKU, "
            "ZEIGAKU, OLDRATE, LINKKUB, LINKREC, RTIME) VALUES (2, 2, 1, DATE '2025-03-31', 1, 0, 0, "
            "'02', '5000', 'K400', ' ', ' ', '0', '1100', 'K100', ' ', ' ', '0', 8, 500, 0, 4, 12, 0, "
            "TIMESTAMP '2025-04-01 00:00:00')"));
        // A row of the other side, left out by the query.
        exec(QStringLiteral("INSERT INTO SIWAKE (REC, SWKREC, TAISHAKU, HIZUKE) VALUES (3, 1, 2, DATE '2024-04-15')"));
        io.SetIBTransaction(&tr());
    }

    QString out() { return dir_.file(QStringLiteral("GassanSwk01.txt")); }
    QStringList lines() {
        const QByteArray bytes = readAll(out());
        EXPECT_TRUE(bytes.startsWith(kBom));
        EXPECT_TRUE(bytes.endsWith("\r\n"));
        QStringList l = QString::fromUtf8(bytes.mid(3)).split(QStringLiteral("\r\n"));
        l.removeLast();
        return l;
    }

    LayoutIO io;
};

const QString kRow1Layout0 = QStringLiteral(
    "2024/04/15\t0\t3\t12\t01\t1110\t100\t \t \t0\t4365\t400\t01\t10\t10\t11000.5\t1000\t1\t1\t2\t0\t"
    "\"say 'hi'now\"\t\"取引先A\"\t2\t0\t\"line1line2\"\t\"\"\t\"入:7\"\t\t");

TEST_F(ExportTest, Layout0ByteForByte) {
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QStringLiteral(","), kSql));
    EXPECT_EQ(io.OKCount, 2);
    const QByteArray expected =
        kBom + QStringLiteral("株式会社テスト商事\r\n").toUtf8() + (kRow1Layout0 + QStringLiteral("2024/04/16\r\n")).toUtf8() +
        QStringLiteral("2025/03/31\t1\t0\t0\t02\t5000\t400\t \t \t0\t1100\t100\t \t \t0\t500\t0\t0\t0\t0\t4\t"
                       "\"\"\t\"\"\t0\t0\t\"\"\t\"\"\t\"0\"\t\t2025/04/01\r\n")
            .toUtf8();
    EXPECT_EQ(readAll(out()), expected);
    // The transaction is the caller's to reuse: committed, not left open.
    EXPECT_FALSE(tr().Active());
}

TEST_F(ExportTest, ConsolidationLayoutAddsNamesFundsAndApproval) {
    io.GassanIO = true;
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), kSql));
    const QStringList l = lines();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[1], kRow1Layout0 + QStringLiteral("2024/04/16 09:08:07\t\"現金\"\t\"\"\t\"\"\t0\t\"売上高\"\t"
                                                  "\"得意先'A\"\t\"営業部\"\t2\t\"\"\t\"\"\t\"\""));
    EXPECT_EQ(l[2].split(QLatin1Char('\t')).size(), 41);
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("\t\"10012\"\t\"承認'者\"\t\"2024/05/01 10:20:30\"")))
        << l[2].toStdString();
}

TEST_F(ExportTest, NoRowsGiveTheFirstLineOnly) {
    QStringList sql = kSql;
    sql.last().replace(QStringLiteral("V.TAISHAKU = 1"), QStringLiteral("V.TAISHAKU = 9"));
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), sql));
    EXPECT_EQ(io.OKCount, 0);
    EXPECT_EQ(readAll(out()), kBom + QStringLiteral("株式会社テスト商事\r\n").toUtf8());

    io.SetFileFormat(2);
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), sql));
    EXPECT_EQ(lines().size(), 1);
    EXPECT_TRUE(lines().first().startsWith(QStringLiteral("\"日付\",\"決算区分\",\"証憑番号\"")));
    EXPECT_TRUE(lines().first().endsWith(QStringLiteral("\"税率\",\"税率区分\",\"摘要（上段）\",\"取引先（下段）\",\"付箋\",\"メモ\"")));
}

TEST_F(ExportTest, CsvLayouts) {
    AccInf.SITEN_KANRI = 1;
    AccInf.DATATYPE = 3;
    SysDef.GROUPID = 1;

    io.SetFileFormat(1);
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), kSql));
    QStringList l = lines();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].split(QLatin1Char(',')).size(), 35);
    EXPECT_EQ(l[1], QStringLiteral(
                        "\"2024/04/15\",\"0\",\"12\",\"01\",\"本店\",\"1110\",\"100\",\"\",\"\",\"0\",\"現金\",\"\",\"\","
                        "\"4365\",\"400\",\"01\",\"10\",\"10\",\"売上高\",\"得意先'A\",\"営業部\",\"11000.5\",\"1000\","
                        "\"1\",\"2\",\"10\",\"say 'hi'now\",\"取引先A\",\"2\",\"line1line2\",\"\",\"2024/04/16 09:08:07\","
                        "\"\",\"\",\"\""));
    // The credit rate stands in for a missing debit rate.
    // Approval: the approver code within the operator group; an unknown branch has no name.
    EXPECT_TRUE(l[2].startsWith(QStringLiteral("\"2025/03/31\",\"1\",\"0\",\"02\",\"\",\"5000\",")));
    EXPECT_TRUE(l[2].contains(QStringLiteral("\"1100\",\"100\"")));
    EXPECT_TRUE(l[2].contains(QStringLiteral(",\"8*\",")));
    EXPECT_TRUE(l[2].endsWith(QStringLiteral("\"2024/05/01 10:20:30\",\"12\",\"承認'者\""))) << l[2].toStdString();

    io.SetFileFormat(2);
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), kSql));
    l = lines();
    ASSERT_EQ(l.size(), 3);
    EXPECT_EQ(l[0].split(QLatin1Char(',')).size(), 31);
    EXPECT_EQ(l[1], QStringLiteral(
                        "\"2024/04/15\",\"0\",\"12\",\"01\",\"本店\",\"1130\",\"100\",\"\",\"\",\"0\",\"現金\",\"\",\"\","
                        "\"4100\",\"400\",\"01\",\"10\",\"10\",\"売上高\",\"得意先”A\",\"営業部\",\"11000.5\",\"1000\","
                        "\"1\",\"2\",\"10\",\"0\",\"say ”hi”now\",\"取引先A\",\"2\",\"line1line2\""));
    EXPECT_TRUE(l[2].contains(QStringLiteral("\"5000\",\"400\"")));
    EXPECT_TRUE(l[2].contains(QStringLiteral("\"1110\",\"100\"")));
}

TEST_F(ExportTest, ProgressTextGoesToTheLabel) {
    QLabel label;
    io.MessageCtl = &label;
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), kSql));
    // Shown for the first row only: the next report comes at the 50th.
    EXPECT_EQ(label.text(), QStringLiteral("\"1\"件をｴｸｽﾎﾟｰﾄ中です…"));
}

// A failure half way (here the second row cannot be read) raises after the transaction is ended,
// and the earlier file is left as it was: no part of the new one is written over it.
TEST_F(ExportTest, AFailureHalfWayKeepsTheEarlierFileWhole) {
    writeBytes(out(), "earlier export\r\n");
    QStringList failing = kSql;
    failing[2] += QStringLiteral(", CAST(IIF(V.REC = 2, 'x', '1') AS INTEGER) AS BROKEN");
    EXPECT_THROW(io.fnSiwakeOutput(out(), QString(), failing), platform::ibx::EIBError);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(readAll(out()), QByteArray("earlier export\r\n"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("GassanSwk01")),
              QStringList{QStringLiteral("GassanSwk01.txt")});
    EXPECT_THROW(io.fnSiwakeOutput(dir_.file(QStringLiteral("none/x.txt")), QString(), kSql), EInOutError);
    EXPECT_FALSE(tr().Active());
    ASSERT_TRUE(io.fnSiwakeOutput(out(), QString(), kSql));
    EXPECT_EQ(lines().size(), 3);
}

// A disk that fills up under the export (here the file-size limit, which fails a write as a full
// disk does): the error names the file and the cause in Japanese, the earlier file stays whole and
// no part of the new one is left beside it for a later import to take.
TEST_F(ExportTest, AFullDiskIsNamedAndLeavesNoPartialFile) {
    writeBytes(out(), "earlier export\r\n");
    // The rows are read in a transaction started before the limit, so the database writes nothing
    // under it.
    tr().StartTransaction();
    QString message;
    {
        testsupport::FileSizeLimit full(200);
        try {
            io.fnSiwakeOutput(out(), QString(), kSql);
            ADD_FAILURE() << "the export passed on a full disk";
        } catch (const EInOutError& e) {
            message = QString::fromUtf8(e.what());
        }
    }
    tr().Commit();
    EXPECT_EQ(message, QStringLiteral("ファイル\"%1\"を読み書きできません。%2").arg(out(), platform::fileErrorCause(EFBIG)));
    EXPECT_FALSE(message.contains(QStringLiteral("Unknown error")));
    EXPECT_EQ(readAll(out()), QByteArray("earlier export\r\n"));
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("GassanSwk01")),
              QStringList{QStringLiteral("GassanSwk01.txt")});
}

TEST_F(ExportTest, AFileHeldByARunningProgramIsReportedAndLeftAlone) {
    // A running program's own file cannot be written: the system's counterpart of a file that
    // another application holds open.
    const QString held = dir_.file(QStringLiteral("held-sleep"));
    ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), held));
    const QByteArray before = readAll(held);
    QProcess running;
    running.start(held, {QStringLiteral("30")});
    ASSERT_TRUE(running.waitForStarted());

    EXPECT_FALSE(io.fnSiwakeOutput(held, QString(), kSql));
    running.kill();
    running.waitForFinished();
    EXPECT_EQ(readAll(held), before);
    EXPECT_FALSE(tr().Active());
    ASSERT_EQ(messages_.texts.size(), 1);
    EXPECT_EQ(messages_.texts[0], QStringLiteral("held-sleep は使用中です。\r他のアプリケーションでファイルを開いている場合は、"
                                                 "該当のアプリケーションを閉じてください。"));
}

} // namespace
