// The base dialog form on fresh definition and company databases: form sizes and scaling, the
// operation history, typed settings of the company data and of a branch, system accounts.
#include <gtest/gtest.h>

#include <QPointer>

#include "../core/DataModule_company_fixture.h"
#include "BsdiTestSupport.h"
#include "controls/SDI.h"

using bsditest::SampleDialog;

namespace {

// Runs the base dialog form against real tables and checks both the form and the rows it leaves
// behind. Showing a form scales it and reads or creates its FORMRSIZE row, closing writes the
// place back, and an OPINF row exists in between. The later tests call the settings and account
// lookups directly and watch who ends a transaction. Results depend on the global SysDef, so a
// test changes fonts and bar heights there before it shows the dialog.
class SDIDatabase : public dmtest::CompanyFixture {
protected:
    void SetUp() override {
        CompanyFixture::SetUp();
        SysDef.PCNAME = QStringLiteral("PC-01");
        SysDef.NowFont = TFontInfo{QStringLiteral("Noto Sans CJK JP"), 9};
        SysDef.DefaultFont = SysDef.NowFont;
        // A fixed work area keeps places and sizes independent of the screen the tests run on.
        SetWorkAreaProvider([] { return QRect(0, 0, 1600, 1000); });
    }
    void TearDown() override {
        // The provider and the main form are process-wide and would otherwise carry over into the
        // next test.
        SetWorkAreaProvider(nullptr);
        SetMainForm(nullptr);
        CompanyFixture::TearDown();
    }
    // A sizeable dialog: it keeps history and its size.
    SampleDialog* sizeable() {
        auto* d = new SampleDialog(bsSizeable);
        // Closing would free the form by itself; the tests hold it in a unique_ptr, which would
        // then delete it a second time.
        d->ManualFree = true;
        return d;
    }
    QList<QVariant> sizeRow(const QString& form) {
        const QString where = QStringLiteral(" FROM FORMRSIZE WHERE OPCODE=%1 AND FMNAME='%2'")
                                  .arg(SysDef.OPCODE)
                                  .arg(form);
        QList<QVariant> row;
        // The order is top, left, height, width, the reverse of Qt's x before y and width before
        // height. The expected lists below follow it.
        for (const char* col : {"FMTOP", "FMLEFT", "FMHEIGHT", "FMWIDTH", "DEFHEIGHT", "DEFWIDTH"})
            row.append(defValue(QStringLiteral("SELECT %1").arg(QLatin1String(col)) + where));
        return row;
    }
    int count(const QString& sqlDef) { return defValue(sqlDef).toInt(); }
};

TEST_F(SDIDatabase, FirstShowStoresTheDefaultSizeClosingSavesThePlaceReopeningRestoresIt) {
    {
        std::unique_ptr<SampleDialog> dlg(sizeable());
        dlg->show();
        EXPECT_EQ((QList<QVariant>{0, 0, 642, 1002, 642, 1002}), sizeRow(QStringLiteral("SampleDlg")));
        EXPECT_EQ(QSize(1002, 642), dlg->size());
        dlg->move(120, 80);
        dlg->resize(900, 600);
        dlg->close();
    }
    // move(120, 80) arrives as top 80 and left 120. The last two columns still hold the default
    // size, which a close leaves alone.
    EXPECT_EQ((QList<QVariant>{80, 120, 600, 900, 642, 1002}), sizeRow(QStringLiteral("SampleDlg")));
    std::unique_ptr<SampleDialog> again(sizeable());
    again->show();
    EXPECT_EQ(QSize(900, 600), again->size());
    EXPECT_EQ(QPoint(120, 80), again->pos());
    // Showing the form again reuses the row of the first show.
    EXPECT_EQ(1, count(QStringLiteral("SELECT COUNT(*) FROM FORMRSIZE")));
}

TEST_F(SDIDatabase, LargerOperatorFontScalesTheFormAndItsGrids) {
    SysDef.NowFont.Size = 12;
    std::unique_ptr<SampleDialog> dlg(sizeable());
    // The grid has to exist before the show, because that is when the form scales its controls.
    auto* grid = new TcxGrid(dlg.get());
    grid->setGeometry(10, 150, 300, 200);
    TcxGridBandedTableView* view = grid->View();
    view->CreateColumn()->Width = 100;
    view->SetDataRowHeight(24);
    dlg->show();
    // 12 points against the default 9 make 1.333, kept as 133 percent; 96 dpi by 12/9 gives 128.
    EXPECT_EQ(133, dlg->SizePar().Scale);
    EXPECT_EQ(128, dlg->ZoomDpi);
    EXPECT_EQ(Currency::fromDouble(1.333), dlg->ZoomRaito);
    EXPECT_EQ(31, view->DataRowHeight()); // Trunc(24 × 1.333)
    EXPECT_EQ(133, view->Columns(0)->Width);
    // Fractions are dropped: 20 × 128/96 = 26.67 gives 26 and 200 × 128/96 = 266.67 gives 266.
    EXPECT_EQ(QRect(26, 26, 266, 32), dlg->edit->geometry()); // 20, 20, 200, 24 by 128/96
    // The default size is scaled to the form's resolution.
    EXPECT_EQ((QList<QVariant>{0, 0, 856, 1336, 856, 1336}), sizeRow(QStringLiteral("SampleDlg")));
    EXPECT_EQ(12, dlg->font().pointSize());
}

TEST_F(SDIDatabase, MaximisedFormSavesTopLeftZeroAndTheMainFormsClientSize) {
    QWidget main;
    main.resize(1200, 900);
    SetMainForm(&main);
    SysDef.ControlBarHeight = 30;
    SysDef.FlameHeight = 4;
    std::unique_ptr<SampleDialog> dlg(sizeable());
    dlg->show();
    dlg->move(50, 60);
    dlg->setWindowState(Qt::WindowMaximized);
    dlg->close();
    // The place 50, 60 is given up. Height is the main form's 900 less control bar and frame, 866;
    // width is 1200 less the frame, 1196. The default size stays unscaled at 642 by 1002.
    EXPECT_EQ((QList<QVariant>{0, 0, 900 - 30 - 4, 1200 - 4, 642, 1002}),
              sizeRow(QStringLiteral("SampleDlg")));
}

TEST_F(SDIDatabase, FormSizeOffNeverTouchesTheTableButStillScales) {
    SysDef.NowFont.Size = 12;
    std::unique_ptr<SampleDialog> dlg(sizeable());
    // This has to be set before the show, which would already create the row.
    dlg->FormSize = false;
    dlg->show();
    dlg->close();
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM FORMRSIZE")));
    EXPECT_EQ(133, dlg->SizePar().Scale);
}

TEST_F(SDIDatabase, MedicalDataCallBranchesFacilities) {
    AccInf.ZaimuDataType = mqztTessivo;
    std::unique_ptr<SampleDialog> dlg(sizeable());
    // The labels are found among the form's children at show time, so they are added first.
    auto* a = new QLabel(QStringLiteral("本・支店コード"), dlg.get());
    auto* b = new QLabel(QStringLiteral("支店名"), dlg.get());
    dlg->show();
    EXPECT_EQ(QStringLiteral("施設コード"), a->text());
    EXPECT_EQ(QStringLiteral("施設名"), b->text());
}

TEST_F(SDIDatabase, HistoryRowWhileTheDialogIsOpen) {
    // Counts anew on each call, so the same lambda serves while the dialog is open and after it
    // has closed.
    auto opinf = [&] { return datValue(QStringLiteral("SELECT COUNT(*) FROM OPINF")).toInt(); };
    {
        std::unique_ptr<SampleDialog> dlg(sizeable());
        dlg->show();
        EXPECT_TRUE(SysDef.DataUpFlg);
        EXPECT_EQ(1, opinf());
        EXPECT_EQ(QStringLiteral("PC-01"),
                  datValue(QStringLiteral("SELECT PCNAME FROM OPINF WHERE JOBNAME='サンプル'")).toString());
        dlg->close();
    }
    EXPECT_EQ(0, opinf());
}

TEST_F(SDIDatabase, RefusedDialogNeitherSavesItsSizeNorTouchesTheHistory) {
    // Stands for the same operator's earlier opening of the same job, the row a careless clean-up
    // would delete.
    execDat(QStringLiteral("INSERT INTO OPINF(OPCODE,JOBNAME) VALUES(10010,'サンプル')"));
    // ManualFree stays off, so the refused form frees itself; a QPointer notices that, where a
    // unique_ptr would delete twice.
    QPointer<SampleDialog> dlg = new SampleDialog(bsSizeable, /*init*/ false);
    EXPECT_EQ(-1, dlg->fnShowDisplayCheck(istShowModal));
    EXPECT_TRUE(bsditest::processUntil([&] { return dlg.isNull(); }));
    EXPECT_EQ(0, count(QStringLiteral("SELECT COUNT(*) FROM FORMRSIZE")));
    // The row of an earlier opening stays: this dialog opened none.
    EXPECT_EQ(1, datValue(QStringLiteral("SELECT COUNT(*) FROM OPINF")).toInt());
}

TEST_F(SDIDatabase, TypedSettingsReadCreateAndCache) {
    std::unique_ptr<SampleDialog> dlg(sizeable());
    const QString g = QStringLiteral("画面設定");
    // Missing: created with the default, converted by type.
    EXPECT_EQ(QVariant(true), dlg->fnGetAccReg(g, QStringLiteral("表示"), QStringLiteral("論理"),
                                               QStringLiteral("true")));
    EXPECT_EQ(QStringLiteral("true"),
              datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='表示'")).toString());
    // Whole numbers come back as qint64, whatever integer type the caller passed.
    EXPECT_EQ(QVariant(qint64(42)), dlg->fnGetAccReg(g, QStringLiteral("件数"), QStringLiteral("整数"),
                                                     QStringLiteral("42")));
    dlg->pcPutAccReg(g, QStringLiteral("件数"), QStringLiteral("整数"), 7);
    // The type name is checked before writing, so the 7 of the line above survives.
    dlg->pcPutAccReg(g, QStringLiteral("件数"), QStringLiteral("型外"), 9); // refused
    EXPECT_EQ(QStringLiteral("7"),
              datValue(QStringLiteral("SELECT ATEXT FROM ACCREG WHERE ACODE='件数'")).toString());
    // Cached: a change in the database is not seen; a code missing from the cache is read.
    dlg->SetRegGroup(g);
    EXPECT_EQ((QStringList{QStringLiteral("件数"), QStringLiteral("表示")}.size()), dlg->REGLIST1.size());
    // The default passed next is FALSE as well, so an answer of true can come from nowhere but the
    // cache.
    execDat(QStringLiteral("UPDATE ACCREG SET ATEXT='FALSE' WHERE ACODE='表示'"));
    EXPECT_EQ(QVariant(true), dlg->fnGetAccReg(g, QStringLiteral("表示"), QStringLiteral("論理"),
                                               QStringLiteral("FALSE")));
    // An unknown type name yields this text instead of a value, even for a code that exists.
    EXPECT_EQ(QVariant(QStringLiteral("Data Type Error")),
              dlg->fnGetAccReg(g, QStringLiteral("表示"), QStringLiteral("型外"), QString()));
    EXPECT_EQ(QVariant(QStringLiteral("新")), dlg->fnGetAccReg(g, QStringLiteral("新規"),
                                                              QStringLiteral("文字"), QStringLiteral("新")));
    // Reading and creating settings must leave neither the module's nor the form's transaction
    // open.
    EXPECT_FALSE(dm->IBTransactionDAT.Active());
    EXPECT_FALSE(dlg->IBTransactionDAT.Active());
}

TEST_F(SDIDatabase, BranchSettingsAndSystemAccounts) {
    std::unique_ptr<SampleDialog> dlg(sizeable());
    EXPECT_EQ(QVariant(qint64(3)), dlg->fnGetSisetuItem(QStringLiteral("01"), QStringLiteral("G"),
                                                        QStringLiteral("F"), QStringLiteral("整数"), 3));
    dlg->pcPutSisetuItem(QStringLiteral("01"), QStringLiteral("G"), QStringLiteral("F"),
                         QStringLiteral("整数"), 5);
    // The default is still 3, so the 5 proves that the stored value was read.
    EXPECT_EQ(QVariant(qint64(5)), dlg->fnGetSisetuItem(QStringLiteral("01"), QStringLiteral("G"),
                                                        QStringLiteral("F"), QStringLiteral("整数"), 3));
    execDat(QStringLiteral("INSERT INTO ACCDEF2(KNAME,KCODE) VALUES('仮払消費税','1580')"));
    EXPECT_EQ(QStringLiteral("1580"), dlg->fnGetSysKCODE(QStringLiteral("仮払消費税")));
    EXPECT_EQ(QStringLiteral("仮払消費税"), dlg->fnGetSysKNAME(QStringLiteral("1580")));
    // An unknown code gives an empty name, not an error.
    EXPECT_TRUE(dlg->fnGetSysKNAME(QStringLiteral("9999")).isEmpty());
    // An active transaction of the caller stays the caller's.
    dlg->IBTransactionDAT.StartTransaction();
    dlg->fnGetSysKNAME(QStringLiteral("1580"));
    EXPECT_TRUE(dlg->IBTransactionDAT.Active());
    dlg->IBTransactionDAT.Commit();
}

} // namespace
