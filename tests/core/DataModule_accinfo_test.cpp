// Company accounting information: AccInf of a corporation and of medical data, the data kind
// and the statement tables it prepares, the failure on an empty definition row, type names,
// the tax-class master and total-line names.
#include "DataModule_company_fixture.h"

#include "core/uAccFunction2.h"
#include "core/uAccServices.h"

using namespace dmtest;

namespace {

// The accounting product's scrambler, the inverse of EasyDecode.
QString easyEncode(const QString& plain, const QString& key) {
    // Each character moves along the alphabet by the running sum of the key characters so far,
    // modulo 62. With the key "mogrelu" the first shift is 109, which acts as 47, and the second
    // is 109 + 111 = 220, which acts as 34. The key restarts when it runs out, but the sum carries
    // on. The key must not be empty, and the plain text may hold only characters of the alphabet,
    // because indexOf gives -1 for others.
    QString out;
    int s = 0;
    qsizetype k = 0;
    for (QChar c : plain) {
        if (k >= key.size()) k = 0;
        s += key[k].unicode();
        const qsizetype p = EasyEncodeAlphabet.indexOf(c);
        out += EasyEncodeAlphabet[(p + s) % 62];
        ++k;
    }
    return out;
}

// Records the data kinds the statement tables are prepared for.
struct StatementTablesRecorder {
    // The hook captures this, so the recorder has to stay in place while it is installed. Setting
    // a hook returns the one before it, which the destructor puts back. Create the recorder before
    // the load whose calls it should see.
    StatementTablesRecorder() {
        old = SetStatementTablesHook([this](Byte kind) { kinds << kind; });
    }
    ~StatementTablesRecorder() { SetStatementTablesHook(old); }
    QList<Byte> kinds;
    TStatementTablesFunc old;
};

// Tests fill the company tables first and then call fnGetAccInfo, which reads them into the global
// AccInf. The helpers here write through execDat, so their rows are committed before the load
// starts.
class AccInfoTest : public CompanyFixture {
protected:
    // A company definition row and the system accounts of a corporation whose year runs from
    // 2024-04-01; `extra` sets further columns.
    void companyRow(int dataType, int codeType, const QString& extra = QString()) {
        // The values are tied to the checks below: 2024-09-30 closes the second quarter of this
        // year, and the FUMEI_KCODE 9000 is also an account in the list that follows, with user
        // code 9900.
        execDat(QStringLiteral("INSERT INTO ACCDEF1(REC,DATATYPE,CODETYPE,SHOUGOU,NENDO,KISHU,KIMATU,KAISI,"
                               "SIME,KAISINO,SITEN,BUMON,PASWORD,FUMEI_KCODE,KANSA_FIXDATE,KANSA_DATE) "
                               "VALUES(1,%1,%2,'株式会社テスト',2024,'2024-04-01','2025-03-31','2024-04-01',"
                               "99,1,0,1,'pw','9000','2024-09-30','2024-10-15')")
                    .arg(dataType)
                    .arg(codeType));
        // The text goes straight after SET and there is no WHERE, which works because the table
        // holds this one row.
        if (!extra.isEmpty()) execDat(QStringLiteral("UPDATE ACCDEF1 SET ") + extra);
        // Each entry is account name, internal code and user code. ACCDEF2 links the name to the
        // internal code and KAMOKUMST links that to the user code, so 現金 leads to 100 and then to
        // 1110. All accounts are inserted whatever the data type, so a field left empty after a
        // load shows that the load skipped it, not that the row was absent.
        const char* accounts[][3] = {
            {"現金", "100", "1110"},       {"仮払消費税", "150", "1510"}, {"仮受消費税", "250", "2510"},
            {"繰越利益剰余金", "380", "3810"}, {"諸口", "999", "9999"},   {"受取手形", "120", "1210"},
            {"割引手形", "121", "1220"},   {"裏書手形", "122", "1230"},   {"給料", "700", "7000"},
            {"賞与", "701", "7010"},       {"賞与引当金繰入額", "702", "7020"},
            {"退職給付費用", "703", "7030"}, {"前期繰越利益", "390", "3900"}, {"不明", "9000", "9900"}};
        for (const auto& a : accounts) {
            execDat(QStringLiteral("INSERT INTO KAMOKUMST(KCODE,USERCODE) VALUES('%1','%2')").arg(a[1], a[2]));
            execDat(QStringLiteral("INSERT INTO ACCDEF2(KNAME,KCODE) VALUES('%1','%2')").arg(QString::fromUtf8(a[0]), a[1]));
        }
    }
    // The arguments are pasted between quotes, so none of them may contain a single quote.
    void setting(const QString& code, const QString& type, const QString& text) {
        execDat(QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES('基本設定','%1','%2','%3')")
                    .arg(code, type, text));
    }
    // Searches by code alone, whatever the group, and gives an empty string when there is no such
    // row.
    QString accreg(const QString& code) {
        return datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='%1'").arg(code)).toString();
    }
};

TEST_F(AccInfoTest, CorporationYearsPeriodsAccountsAndSettings) {
    companyRow(1, 1);
    dat({"INSERT INTO ACCTOTALNAME(KGROUP,PLUSNAME) VALUES('5580','材料費計')",
         "INSERT INTO BUMONMST(BCODE,BNAME) VALUES('','')", "INSERT INTO BUMONMST(BCODE,BNAME) VALUES('01','営業')",
         "INSERT INTO BUMONMST(BCODE,BNAME) VALUES('02','製造')"});
    // The stored text is padded with a plain space in front and a full-width space behind, and the
    // check for "Secret42" passes only if both are stripped before decoding. The password has
    // eight characters and the key seven, so the last character also covers the restart of the
    // key.
    setting(QStringLiteral("データパスワードV2"), QStringLiteral("文字"),
            QStringLiteral(" ") + easyEncode(QStringLiteral("Secret42"), QStringLiteral("mogrelu")) + QStringLiteral("　"));
    QString storedNumber;
    // The encoded form is kept in storedNumber so that the end of the test can show the load left
    // the stored row as it was.
    EncodeStoredText(QStringLiteral("123456789012"), QString(), 0, storedNumber);
    setting(QStringLiteral("＃VALUE"), QStringLiteral("文字"), storedNumber);
    setting(QStringLiteral("個別原価使用区分"), QStringLiteral("整数"), QStringLiteral("1"));
    setting(QStringLiteral("補助コード桁数"), QStringLiteral("整数"), QStringLiteral("2"));
    // Set to 5 although SITEN is 0, so the later check for 1 proves that this setting is passed
    // over without branches. The next test has SITEN=1 and expects the 5.
    SysDef.SotaiSiwakeNoHyoji = 5;
    OemEdition = 1;
    StatementTablesRecorder tables;

    ASSERT_TRUE(dm->fnGetAccInfo()) << messages.lastText().toStdString();
    const TACCINF& a = AccInf;
    EXPECT_EQ(a.DATATYPENAME, QStringLiteral("法人"));
    EXPECT_TRUE(a.CODETYPENAME.isEmpty());
    EXPECT_EQ(a.ZaimuDataType, mqztBasic);
    // Comparing the whole list also proves that the tables were prepared exactly once.
    EXPECT_EQ(tables.kinds, QList<Byte>{0});

    // Three fiscal years: the earlier ones derived from the current start.
    const TDateTime y24 = EncodeDate(2024, 4, 1), y23 = EncodeDate(2023, 4, 1), y22 = EncodeDate(2022, 4, 1);
    EXPECT_EQ(a.KISHU_A, (std::array<TDateTime, 3>{y24, y23, y22}));
    // Without recorded earlier starts, each earlier year ends the day before the next one begins:
    // 2024-04-01 gives 2024-03-31, and 2023-04-01 gives 2023-03-31.
    EXPECT_EQ(a.KIMATU_A, (std::array<TDateTime, 3>{EncodeDate(2025, 3, 31), EncodeDate(2024, 3, 31),
                                                    EncodeDate(2023, 3, 31)}));
    EXPECT_EQ(a.KAISI_A, (std::array<TDateTime, 3>{y24, y23, y22}));
    EXPECT_EQ(a.KikanTsukisu, (std::array<Integer, 3>{12, 12, 12}));
    EXPECT_EQ(a.StartMNum, 0);
    EXPECT_EQ(a.EndMNum, 15);
    EXPECT_EQ(a.StartMNum12, 0);
    EXPECT_EQ(a.EndMNum12, 11);
    // The quarter closings are counted from the start of the year in steps of three months, so a
    // year from April closes first on June 30.
    EXPECT_EQ(a.KessanHizuke, (std::array<TDateTime, 4>{EncodeDate(2024, 6, 30), EncodeDate(2024, 9, 30),
                                                        EncodeDate(2024, 12, 31), EncodeDate(2025, 3, 31)}));
    // The audit fix date is a quarter closing date, so its settlement entries are locked too.
    EXPECT_TRUE(a.KANSA_FIXKessanSiwake);
    // The test never inserted this setting, so the row must have been written by the load itself.
    EXPECT_EQ(accreg(QStringLiteral("監査処理＿決算仕訳含む")), QStringLiteral("TRUE"));

    // Special accounts: internal code and user code; bills for corporations only.
    EXPECT_EQ(a.GENKIN, QStringLiteral("100"));
    EXPECT_EQ(a.UC_GENKIN, QStringLiteral("1110"));
    EXPECT_EQ(a.KARIHARAIZ, QStringLiteral("150"));
    EXPECT_EQ(a.KARIUKEZ, QStringLiteral("250"));
    // For a corporation the carried-forward account comes from 繰越利益剰余金 (380). The medical test
    // expects 390, from 前期繰越利益, out of the same rows.
    EXPECT_EQ(a.ZENKIKURIKOSI, QStringLiteral("380"));
    EXPECT_EQ(a.UC_SHOKUTI, QStringLiteral("9999"));
    EXPECT_EQ(a.UKETORI_TEGATA, QStringLiteral("120"));
    EXPECT_EQ(a.UC_URAGAKI_TEGATA, QStringLiteral("1230"));
    // 給料 is among the inserted accounts, yet stays empty here because the payroll accounts are
    // filled for medical data.
    EXPECT_TRUE(a.KYUYO.isEmpty());
    EXPECT_TRUE(a.MOTOIREKIN.isEmpty());
    // Found by looking up the definition row's 9000 in KAMOKUMST.
    EXPECT_EQ(a.UC_FUMEI_KCODE, QStringLiteral("9900"));

    EXPECT_EQ(a.SEIZOGENKA_ZAIRYOHI_SUM, QStringLiteral("材料費計"));
    // Only group 5580 was given a name, so the other total stays empty and does not fail the load.
    EXPECT_TRUE(a.SEIZOGENKA_ROUMUHI_SUM.isEmpty());
    // Three departments were inserted, but the one with the empty code is not counted.
    EXPECT_EQ(a.BUMCNT, 2);
    EXPECT_EQ(a.DataVerMajor, 17);
    EXPECT_EQ(a.PASWORD2[0], QStringLiteral("pw"));
    EXPECT_EQ(a.OutputSwkRecKbn, 1); // no branch management
    EXPECT_EQ(a.UseZeiritu, (std::array<bool, 5>{false, false, true, true, true}));
    EXPECT_FALSE(ZeirituList.isEmpty());

    // Stored secrets are held decoded in memory; the store keeps the encoded form.
    EXPECT_EQ(a.DataPassword, QStringLiteral("Secret42"));
    EXPECT_EQ(a.MyNumber, QStringLiteral("123456789012"));
    EXPECT_TRUE(a.MyNumberPassWord.isEmpty());
    EXPECT_EQ(accreg(QStringLiteral("＃VALUE")), storedNumber);

    // Missing settings were created with their defaults.
    EXPECT_EQ(accreg(QStringLiteral("個別原価別名")), QStringLiteral("個別原価"));
    // Nothing was inserted under this group, so both rows are defaults added by the load.
    EXPECT_EQ(datValue("SELECT COUNT(*) FROM ACCREG WHERE AGROUP='減価償却設定'").toInt(), 2);

    // The partner edition sizes the code editors by the data's code lengths.
    EXPECT_EQ(a.HCodeLenMode, mqkcLen3);
    EXPECT_EQ(dm->cxEditRepo_Text_HCODE.MaxLength, 3);
    EXPECT_EQ(dm->cxEditRepo_Text_KCODE.MaxLength, 4);
    EXPECT_EQ(dm->cxEditRepo_Text_Syohyo.MaxLength, 3);
    // Follows the setting 補助コード桁数, stored as 2 above.
    EXPECT_EQ(dm->cxEditRepo_Text_SCODE.MaxLength, 2);

    // The load started this transaction itself and so must also end it.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(AccInfoTest, RecordedEarlierYearsAndAnOlderDataPassword) {
    // Recorded starts replace the derived ones, SITEN=1 turns branches on, and 2024-08-15 is no
    // quarter closing, so the settlement entries must stay unlocked.
    companyRow(1, 1, QStringLiteral("ZKISHU='2023-07-01', ZZKISHU='2022-07-01', SITEN=1, KANSA_FIXDATE='2024-08-15'"));
    // The data version decides which password row counts. At major 6 the load takes the unencoded
    // データパスワード, trimmed of both kinds of space, and ignores the V2 row, while the previous test at
    // major 17 decodes V2.
    dat({"UPDATE ACCVERSION SET MAJOR=6"});
    setting(QStringLiteral("データパスワード"), QStringLiteral("文字"), QStringLiteral("　plain "));
    setting(QStringLiteral("データパスワードV2"), QStringLiteral("文字"), QStringLiteral("ignored"));
    SysDef.SotaiSiwakeNoHyoji = 5;

    ASSERT_TRUE(dm->fnGetAccInfo()) << messages.lastText().toStdString();
    const TACCINF& a = AccInf;
    // A short previous year (a changed fiscal year): from its recorded start to the day before.
    EXPECT_EQ(a.KISHU_A[1], EncodeDate(2023, 7, 1));
    EXPECT_EQ(a.KIMATU_A[1], EncodeDate(2024, 3, 31));
    // From 2023-07-01 to 2024-03-31 is nine months, so the count follows the recorded dates and is
    // not fixed at twelve.
    EXPECT_EQ(a.KikanTsukisu[1], 9);
    EXPECT_EQ(a.KISHU_A[2], EncodeDate(2022, 7, 1));
    EXPECT_EQ(a.KIMATU_A[2], EncodeDate(2023, 6, 30));
    EXPECT_EQ(a.DataPassword, QStringLiteral("plain"));
    EXPECT_EQ(a.OutputSwkRecKbn, 5);
    EXPECT_FALSE(a.KANSA_FIXKessanSiwake);
}

TEST_F(AccInfoTest, MedicalDataPreparesTheMedicalStatementTables) {
    companyRow(3, 1, QStringLiteral("SITEN=1"));
    // Gives the load a branch 00 to read, with a name=value entry in XSTR for the flag checks
    // below.
    dat({"INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,XSTR) VALUES('00','本部',16,'RENDOCODE=77')"});
    StatementTablesRecorder tables;

    ASSERT_TRUE(dm->fnGetAccInfo()) << messages.lastText().toStdString();
    const TACCINF& a = AccInf;
    EXPECT_EQ(a.DATATYPENAME, QStringLiteral("医療法人"));
    EXPECT_EQ(a.ZaimuDataType, mqztTessivo);
    EXPECT_EQ(tables.kinds, QList<Byte>{1});
    EXPECT_EQ(a.SITEN_HonbuUse, 1);
    EXPECT_TRUE(a.UseVemmerClub_RendoCD);
    EXPECT_EQ(a.KYUYO, QStringLiteral("700"));
    EXPECT_EQ(a.UC_TAISYOKU_KYUFU, QStringLiteral("7030"));
    EXPECT_EQ(a.ZENKIKURIKOSI, QStringLiteral("390"));
    // The bill accounts were inserted as well, but medical data leaves them empty.
    EXPECT_TRUE(a.UKETORI_TEGATA.isEmpty());

    // The data kind alone: only code type 1 of medical data is the medical layout.
    EXPECT_EQ(dm->GetZaimuDataType(3, 2), mqztBasic);
    // GetZaimuDataType calls the hook itself, so asking for a kind also prepares the tables for
    // it, here the basic ones.
    EXPECT_EQ(tables.kinds.last(), 0);
}

// Loaded inside a caller's company transaction, the settings leave that transaction to the caller:
// it is neither committed nor ended, so the caller's rollback still takes back its own work.
TEST_F(AccInfoTest, ACallersTransactionStaysTheCallers) {
    companyRow(1, 1);
    dm->IBTransactionDAT.StartTransaction();
    {
        // The inner scope destroys the query before the load and the rollback use the same
        // transaction.
        TIBSQL q(&dm->IBDatabaseDAT, &dm->IBTransactionDAT);
        q.SetSQL(QStringLiteral("INSERT INTO SISETUMST(SCODE,SNAME) VALUES('09','取り消す支店')"));
        q.ExecQuery();
    }
    ASSERT_TRUE(dm->fnGetAccInfo()) << messages.lastText().toStdString();
    ASSERT_TRUE(dm->IBTransactionDAT.Active());
    dm->IBTransactionDAT.Rollback();
    // Counted in a new transaction after the rollback. Had the load committed the caller's work,
    // the row would still be there and the count would be 1.
    EXPECT_EQ(datValue(QStringLiteral("SELECT COUNT(*) FROM SISETUMST WHERE SCODE='09'")).toInt(), 0);
}

// No companyRow call here, so ACCDEF1 has no row to load. The failure has to come before the
// statement tables are prepared and must not leave the transaction open.
TEST_F(AccInfoTest, EmptyDefinitionRowFailsWithItsMessage) {
    StatementTablesRecorder tables;
    EXPECT_FALSE(dm->fnGetAccInfo());
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.lastText(), QStringLiteral("基本情報の取得に失敗しました。\r[詳細情報]\r"
                                                  "基本設定(ACCDEF1)のレコードが見つかりませんでした。"));
    EXPECT_TRUE(tables.kinds.isEmpty());
    EXPECT_FALSE(dm->IBTransactionDAT.Active());

    // An unknown data type stops the load the same way.
    companyRow(5, 1);
    // The row now exists, but its data type 5 is not a known one, and the message ends with the
    // rejected value.
    EXPECT_FALSE(dm->fnGetAccInfo());
    EXPECT_TRUE(messages.lastText().endsWith(QStringLiteral("(DataType=5)")));
}

// The last argument asks for the data type name in front, joined by a full-width slash. An empty
// code type name drops the slash too: (1, 1, true) gives just 法人, and (3, 1, false) gives an empty
// string. Combinations without a name throw, and since the functions are static no module is
// needed.
TEST(AccInfoNames, DataAndCodeTypeNames) {
    EXPECT_EQ(TDM::fnGetCodeTypeName(2, 3, true), QStringLiteral("個人／クリニック"));
    EXPECT_EQ(TDM::fnGetCodeTypeName(1, 1, true), QStringLiteral("法人"));
    EXPECT_EQ(TDM::fnGetCodeTypeName(2, 4, false), QStringLiteral("農業"));
    EXPECT_EQ(TDM::fnGetCodeTypeName(3, 1, false), QString());
    try {
        TDM::fnGetCodeTypeName(1, 2, false);
        FAIL() << "code type 2 of a corporation was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("このプログラムでは、該当のコードタイプを処理することが出来ません。(CodeType=2)"));
    }
    EXPECT_THROW(TDM::fnGetCodeTypeName(2, 5, false), std::runtime_error);
    EXPECT_THROW(TDM::fnGetCodeTypeName(4, 1, true), std::runtime_error);
    EXPECT_THROW(TDM::fnGetDataTypeName(0), std::runtime_error);
}

// Uses the plain fixture because the answer comes from the version in SysDef and the two type
// numbers, with no company database set up.
class AccInfoVersionTest : public DataModuleFixture {};

TEST_F(AccInfoVersionTest, ConnectableDataTypesByProgramVersion) {
    struct Case {
        int major, dataType, codeType;
        bool ok;
    };
    // Neighbouring cases mark the limits: code type 4 of data type 2 is accepted at major 6 and
    // refused at major 5, while major 2 accepts even the pair 4 and 9.
    const Case cases[] = {{6, 1, 1, true},  {6, 2, 4, true},  {6, 3, 2, false}, {6, 4, 1, false},
                          {5, 2, 3, true},  {5, 2, 4, false}, {5, 1, 1, true},  {2, 4, 9, true}};
    for (const Case& c : cases) {
        SysDef.AppVerMajor = c.major;
        EXPECT_EQ(dm->IsConnectDataType(c.dataType, c.codeType, false), c.ok)
            << c.major << " " << c.dataType << " " << c.codeType;
    }
    // Three of the cases were refused, but with false as last argument no message may appear. The
    // call with true below must show one.
    EXPECT_TRUE(messages.boxes.isEmpty());
    SysDef.AppVerMajor = 6;
    EXPECT_FALSE(dm->IsConnectDataType(2, 5, true));
    EXPECT_EQ(messages.lastText(), QStringLiteral("お使いのプログラムバージョンでは、このデータを処理することが出来ません。"));
}

TEST_F(AccInfoTest, TaxClassesAndTotalLineNames) {
    // The rows go in out of order to show that the list comes back sorted by code. Codes 99 and
    // 800 get class 0, while 799 still gets class 2, which fixes the upper limit of the classified
    // codes.
    dat({"INSERT INTO TAXMST(TAX_CODE,TAX_GNAM,TAX_NAME,TAX_HOUSIKI,TAX_UH,TAX_DAC) VALUES(550,'仕入','特定',2,2,1)",
         "INSERT INTO TAXMST(TAX_CODE,TAX_GNAM,TAX_NAME,TAX_HOUSIKI,TAX_UH,TAX_DAC) VALUES(650,'仮受','売上',1,1,2)",
         "INSERT INTO TAXMST(TAX_CODE) VALUES(99)", "INSERT INTO TAXMST(TAX_CODE) VALUES(800)",
         "INSERT INTO TAXMST(TAX_CODE) VALUES(110)", "INSERT INTO TAXMST(TAX_CODE) VALUES(799)"});
    TTaxKbnList list;
    ASSERT_TRUE(dm->fnGetTaxMst(list));
    ASSERT_EQ(list.size(), 6);
    QList<QPair<Integer, Integer>> classes;
    for (const TTaxKbnRec& r : list) classes.append({r.TCODE, r.ClassKbn});
    EXPECT_EQ(classes, (QList<QPair<Integer, Integer>>{{99, 0}, {110, 1}, {550, 2}, {650, 1}, {799, 2}, {800, 0}}));
    // Index 2 is code 550 after sorting, although that row was inserted first.
    EXPECT_EQ(list[2].GNAME, QStringLiteral("仕入"));
    EXPECT_EQ(list[2].KariukeKaribaraiKbn, 2);
    EXPECT_EQ(list[3].SinkokuKbn, 1);
    EXPECT_EQ(list[3].TaishakuKbn, 2);
    dat({"DELETE FROM TAXMST"});
    // The table is empty by now, so six entries can only mean that a filled list is returned
    // without reading again. Pass an empty list to force a read.
    EXPECT_TRUE(dm->fnGetTaxMst(list)); // a loaded list is kept
    EXPECT_EQ(list.size(), 6);

    dat({"INSERT INTO ACCTOTALNAME(KGROUP,PLUSNAME,MINUSNAME) VALUES('5880','当期製品製造原価','損')"});
    // The column name is accepted in lower case.
    EXPECT_EQ(dm->fnGetAccTotalName("5880", "plusname"), QStringLiteral("当期製品製造原価"));
    // The quote in the value must reach the table unchanged, so it cannot simply be pasted into
    // the statement.
    EXPECT_TRUE(dm->fnPutAccTotalName("5880", "MINUSNAME", "O'Neil；損"));
    EXPECT_EQ(datValue("SELECT MINUSNAME FROM ACCTOTALNAME WHERE KGROUP='5880'").toString(), QStringLiteral("O'Neil；損"));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // A column name is used only when the table has that column.
    EXPECT_TRUE(dm->fnGetAccTotalName("5880", "KGROUP FROM ACCDEF1 --").isEmpty());
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("集計名称の取得に失敗しました。")));
    // Pasted into an UPDATE, this name would clear PLUSNAME as well. The query after it confirms
    // that the earlier value is still there.
    EXPECT_FALSE(dm->fnPutAccTotalName("5880", "PLUSNAME=NULL, MINUSNAME", "x"));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("集計名称の更新に失敗しました。")));
    EXPECT_EQ(datValue("SELECT PLUSNAME FROM ACCTOTALNAME WHERE KGROUP='5880'").toString(),
              QStringLiteral("当期製品製造原価"));
    // The refused calls must not leave a transaction open either.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

} // namespace
