// The journal writer's storing side on a real company database: a row stored and read back, an
// update and its refusals, numbering, deleting and restoring, notes and memos on one journal and
// on a linked voucher, link keys, the work table, the rate kind from the masters, and a failed
// store leaving nothing behind.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>

#include <functional>
#include <vector>

#include "JournalStoreSupport.h"

namespace {

using journaltest::StoreTest;

class WriterStoreTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        w.SetIBTransaction(&tr());
    }
    Integer valid(Integer ARec) {
        w.TransStart = true;
        return w.IsYuukouSiwake(ARec);
    }
    // Journals of linked voucher 13/6, one per link key.
    std::vector<TSWKREC> linkedVoucher(std::initializer_list<const char*> AKeys) {
        std::vector<TSWKREC> out;
        for (const char* key : AKeys) {
            TSWKREC r = journal(w);
            r.LINKKUB = 13;
            r.LINKREC = 6;
            r.LINKKEY = QString::fromLatin1(key);
            EXPECT_GT(store(w, r), 0);
            out.push_back(r);
        }
        return out;
    }
    Integer count(const QString& where) {
        return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE ") + where).toInt();
    }
    TSiwakeWrite w;
};

TEST_F(WriterStoreTest, ANewRowIsStoredAsTwoSidesAndReadsBackEqual) {
    TSWKREC r = journal(w);
    EXPECT_EQ(r.PCNAME, QStringLiteral("PC-01"));
    EXPECT_EQ(r.OPCODE, 7);
    EXPECT_EQ(r.TAISHAKU, 1);
    r.DNUM = 4;
    r.SNUM = 12;
    r.TORTEXT = QStringLiteral("取引先'A\"");
    r.FUSEN1 = 2;
    r.FUSEN2 = 3;
    r.COMMENT = QStringLiteral("メモ");
    r.AO_COMMENT = QStringLiteral("事務所メモ");
    r.LINKKEY = QStringLiteral("ROW=1,LRKBN=1");
    r.LINKKUB = 12;
    r.LINKREC = 5;

    const Integer rec = store(w, r);
    ASSERT_GT(rec, 0);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(r.REC, rec);
    EXPECT_EQ(r.SWKNO, r.SWKREC);
    EXPECT_EQ(r.SDAYNUM, 1);
    EXPECT_EQ(r.SITREC, 1);

    // The credit row holds the credit side in the unprefixed columns.
    EXPECT_EQ(count(QStringLiteral("SWKREC=%1").arg(r.SWKREC)), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT KCODE || '/' || R_KCODE FROM SIWAKE WHERE SWKREC=%1 AND TAISHAKU=2")
                        .arg(r.SWKREC))
                  .toString(),
              QStringLiteral("K300/K100"));

    for (const Integer view : {0, 1}) {
        SCOPED_TRACE(view);
        TSWKREC back;
        w.TransStart = true;
        w.GetSiwake(back, rec, view);
        EXPECT_EQ(back.REC, rec);
        EXPECT_EQ(back.SWKREC, r.SWKREC);
        EXPECT_EQ(back.TAISHAKU, 1);
        EXPECT_EQ(back.HIZUKE, r.HIZUKE);
        EXPECT_EQ(back.DNUM, 4);
        EXPECT_EQ(back.SNUM, 12);
        EXPECT_EQ(back.SCODE, QStringLiteral("01"));
        EXPECT_EQ(back.LK.KCODE, QStringLiteral("100"));
        EXPECT_EQ(back.RK.KCODE, QStringLiteral("300"));
        EXPECT_EQ(back.RK.BCODE, QStringLiteral("10"));
        EXPECT_EQ(back.RK.BNAME, QStringLiteral("営業部"));
        EXPECT_EQ(back.RK.TAXCODE, QStringLiteral("110"));
        EXPECT_EQ(back.KINGAKU, Currency(11000));
        EXPECT_EQ(back.ZEIGAKU, Currency(1000));
        EXPECT_EQ(back.TORTEXT, r.TORTEXT);
        EXPECT_EQ(back.FUSEN1, 2);
        EXPECT_EQ(back.FUSEN2, 3);
        EXPECT_EQ(back.COMMENT, r.COMMENT);
        EXPECT_EQ(back.AO_COMMENT, r.AO_COMMENT);
        EXPECT_EQ(back.LINKKEY, r.LINKKEY);
        EXPECT_EQ(back.LINKKUB, 12);
        EXPECT_EQ(back.LINKREC, 5);
        EXPECT_EQ(back.OPCODE, 7);
        EXPECT_GT(back.RTIME, 0);
        EXPECT_EQ(back.LK.ZEIRITUKBN, back.OLDRATE);
    }

    // The next journal of the day comes after it.
    TSWKREC second = journal(w);
    ASSERT_GT(store(w, second), rec);
    EXPECT_EQ(second.SDAYNUM, 2);
    EXPECT_EQ(second.SITREC, 2);

    // A row that is not there stays as a new row.
    TSWKREC none;
    w.TransStart = true;
    w.GetSiwake(none, 999, 0);
    EXPECT_EQ(none.REC, 0);
    EXPECT_EQ(none.LK.TAXCODE, QStringLiteral("910"));
}

TEST_F(WriterStoreTest, AnUpdateChangesBothRowsOrIsRefused) {
    TSWKREC r = journal(w);
    const Integer rec = store(w, r);
    ASSERT_GT(rec, 0);

    r.KINGAKU = Currency(22000);
    r.HIZUKE = EncodeDate(2024, 7, 1);
    r.SDAYNUM = 0;
    EXPECT_EQ(store(w, r), 0);
    EXPECT_EQ(r.REC, rec);
    EXPECT_EQ(r.SDAYNUM, 1);
    EXPECT_EQ(count(QStringLiteral("KINGAKU=22000 AND HIZUKE=DATE '2024-07-01'")), 2);

    // The credit row's number for the journal: the debit row's number comes back.
    TSWKREC stale = r;
    stale.REC = rec + 1;
    stale.KINGAKU = Currency(1);
    EXPECT_EQ(store(w, stale), -2);
    EXPECT_EQ(stale.REC, rec);
    // A deleted journal is not changed.
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(r.SWKREC), 1);
    EXPECT_EQ(store(w, stale), -1);
    EXPECT_EQ(count(QStringLiteral("KINGAKU=1")), 0);
}

TEST_F(WriterStoreTest, NextGroupAndLinkedVoucherNumbers) {
    // Asked without TransStart and without a transaction: one is started and left to the caller.
    EXPECT_EQ(w.GetNextGroupNumber(), 1);
    EXPECT_TRUE(tr().Active());
    EXPECT_EQ(w.GetNextDenpyouNumber(12), 1);
    tr().Commit();

    TSWKREC a = journal(w);
    a.DNUM = 7;
    a.LINKKUB = 12;
    a.LINKREC = 3;
    TSWKREC b = journal(w);
    b.DNUM = 2;
    b.LINKKUB = 13;
    b.LINKREC = 9;
    ASSERT_GT(store(w, a), 0);
    ASSERT_GT(store(w, b), 0);

    w.TransStart = true;
    EXPECT_EQ(w.GetNextGroupNumber(), 8);
    EXPECT_FALSE(w.TransStart);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(w.GetNextDenpyouNumber(12), 4);
    EXPECT_EQ(w.GetNextDenpyouNumber(13), 10);
    EXPECT_EQ(w.GetNextDenpyouNumber(14), 1);
    tr().Commit();
}

TEST_F(WriterStoreTest, DeleteAndRestoreAtTheEndOfTheDay) {
    TSWKREC r = journal(w);
    ASSERT_GT(store(w, r), 0);
    EXPECT_EQ(valid(r.REC), 1);

    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwake(r.SWKREC), 1);
    EXPECT_EQ(valid(r.REC), -1);
    EXPECT_EQ(valid(r.REC + 1), -1);
    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwake(r.SWKREC), 0);
    EXPECT_EQ(valid(99999), 0);

    // Alone on its date: day sequence 0.
    w.TransStart = true;
    EXPECT_EQ(w.RestoreSiwake(r.SWKREC), 1);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(valid(r.REC), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT SDAYNUM FROM SIWAKE WHERE REC=%1").arg(r.REC)).toInt(), 0);

    // Behind a live journal of sequence 4 on the same date: 5.
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(r.SWKREC), 1);
    TSWKREC other = journal(w);
    other.SDAYNUM = 4;
    ASSERT_GT(store(w, other), 0);
    w.TransStart = true;
    w.RestoreSiwake(r.SWKREC);
    EXPECT_EQ(count(QStringLiteral("SWKREC=%1 AND SDAYNUM=5 AND DELFLG=0").arg(r.SWKREC)), 2);
}

// The restore's reading of the day's last number finds the day by its date, without walking the
// index of the deletion flag (every valid row of the journal) as "DELFLG=0" makes the engine do.
TEST_F(WriterStoreTest, TheRestoreReadsTheDayWithoutTheDeletionFlagsIndex) {
    const auto plan = [&](const QString& sql) {
        if (!tr().Active())
            tr().StartTransaction();
        platform::ibx::TIBSQL q(tr().DefaultDatabase(), &tr());
        q.SetSQL(sql);
        const QString p = q.Plan();
        tr().Commit();
        return p;
    };
    const QString restore = plan(TSiwakeWrite::RestoreDayNumberSQL());
    EXPECT_FALSE(restore.contains(QStringLiteral("IDX_SIWAKE_A05"))) << restore.toStdString();
    EXPECT_TRUE(restore.contains(QStringLiteral("IDX_SIWAKE_D04")) || restore.contains(QStringLiteral("IDX_SIWAKE_A04")))
        << "by the date's index: " << restore.toStdString();
    const QString flagged = plan(QString(TSiwakeWrite::RestoreDayNumberSQL()).replace(QStringLiteral("DELFLG + 0"),
                                                                                  QStringLiteral("DELFLG")));
    EXPECT_TRUE(flagged.contains(QStringLiteral("IDX_SIWAKE_A05"))) << "the fault this guards against: "
                                                                    << flagged.toStdString();
}

TEST_F(WriterStoreTest, NotesAndMemosOnAJournalOrALinkedVoucher) {
    TSWKREC single = journal(w);
    ASSERT_GT(store(w, single), 0);
    // Three journals of linked voucher 13/6; row 2 of it is two journals.
    const std::vector<TSWKREC> linked = linkedVoucher({"LRKBN=1,ROW=1", "LRKBN=1,ROW=2", "LRKBN=2,ROW=2"});

    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(single.SWKREC, 0, 0, QString(), 0, 3), 1);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(single.SWKREC, 0, 0, QString(), 1, 2), 1);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeMemoInfo(single.SWKREC, 0, 0, QString(), 0, QStringLiteral("確認'済")), 1);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeMemoInfo(single.SWKREC, 0, 0, QString(), 1, QStringLiteral("事務所")), 1);
    EXPECT_FALSE(tr().Active());
    EXPECT_EQ(count(QStringLiteral("SWKREC=%1 AND FUSEN1=3 AND FUSEN2=2 AND COMMENT='確認''済' AND "
                                   "AO_COMMENT='事務所'")
                        .arg(single.SWKREC)),
              2);

    // Every journal of the linked voucher with row 2, whichever journal asks.
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(linked[1].SWKREC, 13, 6, linked[1].LINKKEY, 0, 1), 2);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=1")), 4);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=1 AND SWKREC=%1").arg(linked[0].SWKREC)), 0);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeMemoInfo(linked[2].SWKREC, 13, 6, linked[2].LINKKEY, 0, QStringLiteral("行2")), 2);
    EXPECT_EQ(count(QStringLiteral("COMMENT='行2'")), 4);
    // A key of the other side of a transfer names its own journal only.
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(linked[0].SWKREC, 13, 6, QStringLiteral("LRKBN=-1,ROW=1"), 0, 2), 1);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=2")), 2);

    // No journal: nothing at all.
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(0, 13, 6, linked[1].LINKKEY, 0, 3), 0);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=3")), 2);
}

// The row entry of a link key is matched as the text it is: a "%" or "_" in it is no wildcard.
TEST_F(WriterStoreTest, ALinkKeyIsMatchedAsWritten) {
    const std::vector<TSWKREC> linked = linkedVoucher({"LRKBN=1,ROW=1", "LRKBN=1,ROW=_", "LRKBN=2,ROW=%"});
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeFusenInfo(linked[1].SWKREC, 13, 6, linked[1].LINKKEY, 0, 1), 2);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=1")), 2);
    EXPECT_EQ(count(QStringLiteral("FUSEN1=1 AND SWKREC=%1").arg(linked[1].SWKREC)), 2);
    w.TransStart = true;
    EXPECT_EQ(w.PutSiwakeMemoInfo(linked[2].SWKREC, 13, 6, linked[2].LINKKEY, 0, QStringLiteral("百分率")), 2);
    EXPECT_EQ(count(QStringLiteral("COMMENT='百分率'")), 2);
}

// A journal another writer holds: the store tries a few times with a pause, reports once and
// raises, instead of retrying for ever.
TEST_F(WriterStoreTest, AJournalHeldByAnotherWriterIsReportedOnce) {
    TSWKREC r = journal(w);
    ASSERT_GT(store(w, r), 0);
    platform::ibx::TIBDatabase other;
    other.DatabaseName = db().DatabaseName;
    other.Params = journaltest::credentials();
    other.Open();
    platform::ibx::TIBTransaction holder(&other);
    holder.StartTransaction();
    platform::ibx::TIBSQL hold(&other, &holder);
    hold.SetSQL(QStringLiteral("UPDATE SIWAKE SET TEKTEXT='他の利用者' WHERE SWKREC=:SWKREC"));
    hold.ParamByName(QStringLiteral("SWKREC")).setInteger(r.SWKREC);
    hold.ExecQuery();

    r.TEKTEXT = QStringLiteral("変更");
    w.TransStart = true;
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(w.PutSiwake(r), platform::ibx::EIBError);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_FALSE(tr().Active());
    QFile log(SysDef.LOG + QStringLiteral("/ErrFbAccess.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("TSiwakeWrite.PutSiwake"), 1);
    holder.Rollback();
    EXPECT_EQ(count(QStringLiteral("TEKTEXT='売上'")), 2);
}

// The journal storage keeps the summary tables in step with the valid journals for every kind of
// journal it stores, changes, deletes and restores: period sums and tax sums always equal the sums
// of the journal rows themselves.
TEST_F(WriterStoreTest, SummariesFollowEveryJournalStoredChangedDeletedOrRestored) {
    const auto sums = [this](const QString& ASql) {
        platform::ibx::TIBTransaction t(&db());
        t.StartTransaction();
        platform::ibx::TIBSQL q(&db(), &t);
        q.SetSQL(ASql);
        QStringList rows;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList cells;
            for (int i = 0; i < q.FieldCount(); ++i) cells << q.Fields(i).AsString().trimmed();
            rows << cells.join(QLatin1Char('|'));
        }
        t.Commit();
        return rows;
    };
    const auto inStep = [&] {
        EXPECT_EQ(sums(QStringLiteral(
                      "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAR_IKKATSU,KAS_NUK,KAS_TAX,KAS_IKKATSU FROM KAMOKU_MS "
                      "WHERE KAR_NUK<>0 OR KAR_TAX<>0 OR KAS_NUK<>0 OR KAS_TAX<>0 ORDER BY 1,2,3,4,5")),
                  sums(QStringLiteral(
                      "SELECT * FROM (SELECT SCODE,KCODE,HCODE,BCODE,MNUM,"
                      "SUM(IIF(TAISHAKU=1,NUK,0)) A,SUM(IIF(TAISHAKU=1,ZEI,0)) B,SUM(IIF(TAISHAKU=1 AND LINKKUB=9,NUK,0)) C,"
                      "SUM(IIF(TAISHAKU=2,NUK,0)) D,SUM(IIF(TAISHAKU=2,ZEI,0)) E,SUM(IIF(TAISHAKU=2 AND LINKKUB=9,NUK,0)) F "
                      "FROM SIWAKE WHERE DELFLG=0 GROUP BY 1,2,3,4,5) WHERE A<>0 OR B<>0 OR D<>0 OR E<>0 ORDER BY 1,2,3,4,5")));
        EXPECT_EQ(sums(QStringLiteral("SELECT SCODE,BCODE,KKUBUN,MNUM,KAR,KAS FROM KAMOKU_TAX WHERE KAR<>0 OR KAS<>0 ORDER BY 1,2,3,4")),
                  sums(QStringLiteral("SELECT * FROM (SELECT SCODE,BCODE,TAXUH,MNUM,SUM(IIF(TAISHAKU=1,ZEI,0)) A,"
                                      "SUM(IIF(TAISHAKU=2,ZEI,0)) B FROM SIWAKE WHERE DELFLG=0 AND TAXUH IN (1,2) "
                                      "GROUP BY 1,2,3,4) WHERE A<>0 OR B<>0 ORDER BY 1,2,3,4")));
    };
    // Cash to taxed sales of department 10 in period 3 (11,000 with 1,000 tax).
    const auto sale = [&](const std::function<void(TSWKREC&)>& AChange) {
        TSWKREC r = journal(w);
        r.MNUM = 3;
        r.LK.NUK = Currency(11000);
        r.RK.NUK = Currency(10000);
        r.RK.ZEI = Currency(1000);
        r.RK.TAXUH = 1;
        AChange(r);
        EXPECT_GT(store(w, r), 0);
        return r;
    };
    TSWKREC plain = sale([](TSWKREC&) {});
    // A taxed purchase paid from a bank sub-account, a settlement entry, another branch, a
    // lump-sum tax-exclusion entry.
    TSWKREC purchase = sale([](TSWKREC& r) {
        r.LK.KCODE = QStringLiteral("300");
        r.LK.BCODE = QStringLiteral("10");
        r.LK.NUK = Currency(2000);
        r.LK.ZEI = Currency(200);
        r.LK.TAXUH = 2;
        r.RK.KCODE = QStringLiteral("200");
        r.RK.HCODE = QStringLiteral("01");
        r.RK.BCODE = QStringLiteral(" ");
        r.RK.NUK = Currency(2200);
        r.RK.ZEI = Currency(0);
        r.RK.TAXUH = 0;
        r.MNUM = 5;
    });
    TSWKREC settlement = sale([](TSWKREC& r) {
        r.KESSAN = 1;
        r.MNUM = 16;
    });
    TSWKREC branch = sale([](TSWKREC& r) {
        r.SCODE = QStringLiteral("02");
        r.RK.BCODE = QStringLiteral(" ");
    });
    sale([](TSWKREC& r) {
        r.LINKKUB = 9;
        r.TEKTEXT = QStringLiteral("一括税抜");
    });
    inStep();
    EXPECT_EQ(sums(QStringLiteral("SELECT KAR_NUK,KAS_NUK FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='K100' AND MNUM=3")),
              QStringList{QStringLiteral("22000.0000|0.0000")});
    EXPECT_EQ(sums(QStringLiteral("SELECT KAR_IKKATSU FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='K100' AND MNUM=3")),
              QStringList{QStringLiteral("11000.0000")});

    // Changed to another account, period and amount; deleted; deleted and restored.
    plain.RK.KCODE = QStringLiteral("200");
    plain.RK.HCODE = QStringLiteral("01");
    plain.RK.BCODE = QStringLiteral(" ");
    plain.RK.NUK = Currency(500);
    plain.LK.NUK = Currency(500);
    plain.RK.ZEI = Currency(0);
    plain.RK.TAXUH = 0;
    plain.MNUM = 7;
    w.TransStart = true;
    ASSERT_EQ(w.PutSiwake(plain), 0);
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(settlement.SWKREC), 1);
    w.TransStart = true;
    ASSERT_EQ(w.DeleteSiwake(branch.SWKREC), 1);
    w.TransStart = true;
    ASSERT_EQ(w.RestoreSiwake(branch.SWKREC), 1);
    w.TransStart = true;
    ASSERT_EQ(w.RestoreSiwake(purchase.SWKREC), 1) << "restoring a valid journal counts it once";
    inStep();
    EXPECT_EQ(sums(QStringLiteral("SELECT KAS_NUK FROM KAMOKU_MS WHERE SCODE='01' AND KCODE='K300' AND BCODE='10' AND MNUM=16")),
              QStringList{QStringLiteral("0.0000")});
    EXPECT_EQ(sums(QStringLiteral("SELECT KAS FROM KAMOKU_TAX WHERE SCODE='02' AND KKUBUN=1 AND MNUM=3")),
              QStringList{QStringLiteral("1000.0000")});
}

TEST(LinkKeyTest, EntriesAndValuesByName) {
    const QString key = QStringLiteral("ROW=2,LRKBN=1");
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(key, QStringLiteral("ROW")), QStringLiteral("2"));
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfKeyName(key, QStringLiteral("ROW")), QStringLiteral("ROW=2"));
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(key, QStringLiteral("lrkbn")), QStringLiteral("1"));
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfKeyName(key, QStringLiteral("SNO")), QString());
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(key, QStringLiteral("SNO")), QString());
    EXPECT_EQ(TSiwakeWrite::GetLinkKeyOfValue(QString(), QStringLiteral("ROW")), QString());
}

TEST_F(WriterStoreTest, ExtractionWorkTableAndLinkKind) {
    TSiwakeChushutuWorkRec a{1, 7, 10, QStringLiteral("抽出")};
    TSiwakeChushutuWorkRec b{1, 8, 11, QString()};
    TSiwakeChushutuWorkRec c{2, 7, 12, QString()};
    for (TSiwakeChushutuWorkRec* rec : {&a, &b, &c}) {
        w.TransStart = true;
        EXPECT_EQ(w.AddSiwakeChushutuWork(rec), 1);
    }
    w.TransStart = true;
    EXPECT_EQ(w.DeleteSiwakeChushutuWork(&a), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT LIST(SWKREC) FROM (SELECT SWKREC FROM WK_SIWAKE_CHUSHUTU ORDER BY SWKREC)"))
                  .toString(),
              QStringLiteral("11,12"));

    TSWKREC r = journal(w);
    r.LINKKUB = 14;
    ASSERT_GT(store(w, r), 0);
    w.TransStart = true;
    EXPECT_EQ(w.GetSiwakeLinkKubun(r.REC), 14);
    w.TransStart = true;
    EXPECT_EQ(w.GetSiwakeLinkKubun(9999), 0);
}

TEST_F(WriterStoreTest, RateKindAndRateFromTheMasters) {
    w.TransStart = true;
    w.ExecuteKamokuList(QStringLiteral("01"));
    const TDateTime day = EncodeDate(2024, 6, 15);
    const Integer standard = fnGetZeirituIdx(0, day);
    const Integer reduced = fnGetZeirituIdx(3, day);

    TSWKREC r = journal(w);
    r.LK.KCODE = QStringLiteral("200");
    r.LK.HCODE = QStringLiteral("01");
    r.LK.TAXCODE = QStringLiteral("511");
    w.SetMasterZeirituKbn(r, day, 1, QString());
    EXPECT_EQ(r.LK.ZEIRITUKBN, reduced);
    EXPECT_EQ(r.OLDRATE, reduced);
    EXPECT_EQ(r.LK.RIT, fnGetZeiritu(reduced, day));
    // By the account alone the sub-account's kind does not count.
    w.SetMasterZeirituKbn(r, day, 1, QStringLiteral("KAMOKU"));
    EXPECT_EQ(r.LK.ZEIRITUKBN, standard);
    // A tax code without tax on sales or purchases carries no rate; side 3 is no side.
    r.LK.TAXCODE = QStringLiteral("0");
    w.SetMasterZeirituKbn(r, day, 1, QString());
    EXPECT_EQ(r.LK.RIT, Currency(0));
    const TSWKREC before = r;
    w.SetMasterZeirituKbn(r, day, 3, QString());
    EXPECT_EQ(r.OLDRATE, before.OLDRATE);

    TInSWKREC in;
    in.KCODE[1] = QStringLiteral("200");
    in.HCODE[1] = QStringLiteral("01");
    in.TCODE[1] = QStringLiteral("511");
    w.SetMasterZeirituKbn(in, day, 2, QString());
    EXPECT_EQ(in.OldRate, reduced);
    EXPECT_EQ(in.ZEIRITU[1], fnGetZeiritu(reduced, day));
    EXPECT_EQ(in.ZEIRITU[0], Currency(0));
}

TEST_F(WriterStoreTest, AFailedStoreIsRolledBackReportedAndRaised) {
    TSWKREC r = journal(w);
    r.SCODE = QStringLiteral("01234567890123");
    w.TransStart = true;
    EXPECT_THROW(w.PutSiwake(r), platform::ibx::EIBError);
    EXPECT_FALSE(tr().Active());
    EXPECT_FALSE(w.TransStart);
    EXPECT_EQ(r.REC, 0);
    EXPECT_EQ(count(QStringLiteral("1=1")), 0);
    QFile log(SysDef.LOG + QStringLiteral("/ErrFbAccess.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("TSiwakeWrite.PutSiwake"));
}

} // namespace
