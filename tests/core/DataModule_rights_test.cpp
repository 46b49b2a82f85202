// Operator rights: data-access limits, menu processes per level, the default branch and the
// all-branch rule on four branches with an operator licensed for three, and branch extension
// values.
#include "DataModule_company_fixture.h"

using namespace dmtest;

namespace {

class RightsTest : public CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        dat({"INSERT INTO ACCDEF1(REC,SHOUGOU) VALUES(1,'株式会社テスト')",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU) VALUES('','株式会社テスト',0)",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,XSTR) VALUES('00','法人本部',16,'COLOR=$FF')",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,XSTR) VALUES('01','本店',8,'RENDOCODE=1')",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU,XSTR) VALUES('02','大阪支店',4,'KEY=v\r\ncolor=255')",
             "INSERT INTO SISETUMST(SCODE,SNAME,QM_JIGYOU) VALUES('03','名古屋支店',2)",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'00')",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'01')",
             "INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'02')",
             "INSERT INTO OPDEFSISETU(OPCODE,SCODE) VALUES(10010,'02')",
             "INSERT INTO OPDEFSISETU(OPCODE,SCODE) VALUES(10020,'01')"});
        AccInf.DATATYPE = 1; // a corporation: the branch list knows its corporation text
        AccInf.SITEN_KANRI = 1;
        AccInf.SHOUGOU = QStringLiteral("株式会社テスト");
        SysDef.OPLevel = 3;
    }
};

TEST_F(RightsTest, UnlimitedOperatorsPassWithoutAQuery) {
    EXPECT_FALSE(dm->IsDataAccessSeigenNasi());
    dm->IBDatabaseDAT.Close(); // a query would now fail and report
    SysDef.OPAccount = true;
    EXPECT_TRUE(dm->IsDataAccessSeigenNasi());
    EXPECT_TRUE(dm->fnGetExistsOpeDefSisetu());
    SysDef.OPAccount = false;
    SysDef.OPLevel = 9;
    EXPECT_TRUE(dm->fnGetExistsOpeDefSisetu());
    SysDef.OPLevel = 3;
    SysDef.DataSeigenNasi = 1;
    EXPECT_TRUE(dm->fnGetExistsOpeDefSisetu());
    EXPECT_TRUE(messages.boxes.isEmpty());
}

TEST_F(RightsTest, MenuProcessesByLevel) {
    def({"INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(3,'MqDataSenkaku','Mode=1;Copy=1')",
         "INSERT INTO JOBCONTROL2(LEVELNO,PROC_ID,PROC_OPTION) VALUES(1003,'WebMenuL','')",
         "INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(3,1,201)",
         "INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(3,1,211)",
         "INSERT INTO JOBCONTROL(LEVELNO,PAGENO,MENUNO) VALUES(4,1,201)"});
    EXPECT_TRUE(dm->IsUseMenu("MqDataSenkaku", ""));
    EXPECT_TRUE(dm->IsUseMenu("MqDataSenkaku", "   ")); // blanks add no option condition
    EXPECT_TRUE(dm->IsUseMenu("MqDataSenkaku", "Copy=1"));
    EXPECT_FALSE(dm->IsUseMenu("MqDataSenkaku", "Delete=1"));
    EXPECT_FALSE(dm->IsUseMenu("WebMenuL", ""));
    // The medical layout has its own levels; a level without rows may use every menu.
    AccInf.ZaimuDataType = mqztTessivo;
    EXPECT_TRUE(dm->IsUseMenu("WebMenuL", ""));
    EXPECT_FALSE(dm->IsUseMenu("MqDataSenkaku", ""));
    SysDef.OPLevel = 5;
    EXPECT_TRUE(dm->IsUseMenu("MqDataSenkaku", "anything"));
    EXPECT_FALSE(dm->IBTransactionDEF.Active());

    SysDef.OPLevel = 3;
    EXPECT_FALSE(dm->fnJobRestrict());
    SysDef.OPLevel = 4;
    EXPECT_TRUE(dm->fnJobRestrict());

    // A failure reports only when the call began the transaction, and answers "not allowed".
    SysDef.OPLevel = 3;
    execAlone(dm->IBDatabaseDEF, QStringLiteral("DROP TABLE JOBCONTROL2"));
    dm->IBTransactionDEF.StartTransaction();
    EXPECT_FALSE(dm->IsUseMenu("MqDataSenkaku", ""));
    EXPECT_TRUE(messages.boxes.isEmpty());
    dm->IBTransactionDEF.Rollback();
    EXPECT_FALSE(dm->IsUseMenu("MqDataSenkaku", ""));
    EXPECT_TRUE(messages.lastText().startsWith(QStringLiteral("メニュー制御情報の取得に失敗しました。")));
    EXPECT_FALSE(dm->IBTransactionDEF.Active());
}

TEST_F(RightsTest, DefaultBranchOfALimitedOperator) {
    EXPECT_TRUE(dm->fnGetExistsOpeDefSisetu());
    EXPECT_EQ(dm->GetOpeDefSisetu(), QStringLiteral("大阪支店"));
    EXPECT_EQ(SysDef.DEFOPSCODE, QStringLiteral("02"));
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral("02"));
    EXPECT_EQ(SysDef.ACCCLAS, 1);
    EXPECT_EQ(SysDef.OPSitenColor, 255);

    // A default branch counts only with a licence; no default at all is no default.
    SysDef.OPCODE = 10020;
    EXPECT_FALSE(dm->fnGetExistsOpeDefSisetu());
    SysDef.OPCODE = 10030;
    EXPECT_FALSE(dm->fnGetExistsOpeDefSisetu());
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(RightsTest, DefaultBranchOfAnUnlimitedOperator) {
    SysDef.OPLevel = 9;
    EXPECT_EQ(dm->GetOpeDefSisetu(), QStringLiteral("法人本部")); // the first branch by code
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral("00"));
    EXPECT_EQ(SysDef.OPSitenColor, 255);

    AccInf.SITEN_KANRI = 0; // the company itself
    EXPECT_EQ(dm->GetOpeDefSisetu(), QStringLiteral("株式会社テスト"));
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral(" "));
    EXPECT_EQ(SysDef.OPSitenColor, 0xFFAF80);

    // Medical data: the first facility other than the corporation-wide one.
    AccInf.SITEN_KANRI = 1;
    AccInf.ZaimuDataType = mqztTessivo;
    EXPECT_EQ(dm->GetOpeDefSisetu(), QStringLiteral("本店"));
    EXPECT_EQ(SysDef.ACCCLAS, 8);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // Medical data without facility management is damaged data.
    AccInf.SITEN_KANRI = 0;
    SysDef.OPSCODE = QStringLiteral("keep");
    EXPECT_TRUE(dm->GetOpeDefSisetu().isEmpty());
    EXPECT_TRUE(messages.lastText().endsWith(QStringLiteral("データが損傷している可能性があります。")));
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral("keep"));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
}

TEST_F(RightsTest, MedicalOperatorWithoutDefaultGetsTheCorporationWideFacility) {
    AccInf.ZaimuDataType = mqztTessivo;
    SysDef.OPCODE = 10030;
    EXPECT_EQ(dm->GetOpeDefSisetu(), QStringLiteral("法人本部"));
    EXPECT_EQ(SysDef.OPSCODE, QStringLiteral("00"));
    EXPECT_EQ(SysDef.ACCCLAS, 16);
}

TEST_F(RightsTest, EveryBranchOnlyWithEveryLicence) {
    // Four branches; the operator holds licences for three of them.
    EXPECT_FALSE(dm->IsAuthSitenZentai(10010));
    EXPECT_FALSE(dm->IsAuthSitenZentai(10020)); // a default branch is no licence
    dat({"INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10010,'03')"});
    EXPECT_TRUE(dm->IsAuthSitenZentai(10010));
    dat({"INSERT INTO OPLICENSE(OPCODE,SCODE) VALUES(10020,'99')"}); // no such branch
    EXPECT_FALSE(dm->IsAuthSitenZentai(10020));

    SysDef.OPLevel = 9; // no limits: the operator's licences play no part
    EXPECT_TRUE(dm->IsAuthSitenZentai(10020));
    SysDef.OPLevel = 3;
    AccInf.SITEN_KANRI = 0;
    EXPECT_TRUE(dm->IsAuthSitenZentai(10020));
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST(RightsExInfo, BranchExtensionValues) {
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("RENDOCODE=12"), QStringLiteral("COLOR")), QVariant(0xFFAF80));
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("COLOR=4210752"), QStringLiteral("color")), QVariant(4210752));
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("COLOR=$00FF00"), QStringLiteral("COLOR")), QVariant(0xFF00));
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("COLOR=red"), QStringLiteral("COLOR")), QVariant(0xFFAF80));
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("COLOR=-5"), QStringLiteral("COLOR")), QVariant(0xFFAF80));
    EXPECT_EQ(TDM::GetSitenExInfoValue(QStringLiteral("rendocode=A-1"), QStringLiteral("RendoCode")),
              QVariant(QStringLiteral("A-1")));
}

} // namespace
