// The data-selection dialog, the search-conditions store and the data places on a fresh
// definition database; message boxes are answered through the message service seam.
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <functional>
#include <utility>

#include <gtest/gtest.h>

#include "DataListStoreFixture.h"
#include "FocusKeys.h"
#include "controls/z5GridSetup.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5DataListKensaku.h"
#include "datamgmt/z5DataPlaceMan.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"

namespace {

using namespace dltest;

class Answers final : public IMessageService {
public:
    explicit Answers(Integer answer = mrOk) : answer_(answer), previous_(SetMessageService(this)) {}
    ~Answers() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        // A predefined message is known by its number; the box fills in its text.
        texts << (rec.MessageType != 0 ? QString::number(rec.MessageType) : MessageText(rec));
        return answer_;
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption;
        lines << rec.MessageCaption;
        return answer_;
    }
    QStringList texts;
    QStringList lines; // the lines below the main caption of the boxes with agreement

private:
    Integer answer_;
    IMessageService* previous_;
};

class DataSentakuTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }
};

TEST_F(DataSentakuTest, KensakuJyokenFirstSelectInsertsAndSortColumnsConvert) {
    TDataListKensakuBox box;
    TDataKensakuRec r;
    r.SortCol = 14;
    ASSERT_EQ(box.SelectRecord(r), 1);
    EXPECT_EQ(r.SortCol, 0); // not 11: the new row stores 0 unconverted
    EXPECT_EQ(one("SELECT SORTCOL FROM KENSAKUJYOKEN"), "0");

    // Stored codes to columns and back; unknown ones become 0.
    const int read[][2] = {{0, 11}, {1, 14}, {2, 15}, {3, 16}, {4, 17}, {5, 18}, {6, 12}, {7, 0}, {-1, 0}};
    for (auto [code, col] : read) EXPECT_EQ(TDataListKensakuBox::ConvReadSortCol(code), col) << code;
    const int write[][2] = {{11, 0}, {12, 6}, {14, 1}, {18, 5}, {13, 0}, {0, 0}};
    for (auto [col, code] : write) EXPECT_EQ(TDataListKensakuBox::ConvWriteSortCol(col), code) << col;

    r.JyokenUse = 1;
    r.DataType = 2;
    r.CodeType = 4;
    r.DataCode = QStringLiteral("A1");
    r.SortCol = 11;
    r.SortType = 1;
    ASSERT_EQ(box.UpdateRecord(r), 1);
    EXPECT_EQ(one("SELECT JYOKENUSE,DATATYPE,CODETYPE,DATACODE,SORTCOL,SORTTYPE FROM KENSAKUJYOKEN"), "1|2|4|A1|0|1");
    addRow("KENSAKUJYOKEN", {{"OPCODE", SysDef.OPCODE}, {"LISTTYPE", 1}, {"SORTCOL", 7}});
    box.SetProcType(1);
    TDataKensakuRec shared;
    ASSERT_EQ(box.SelectRecord(shared), 1);
    EXPECT_EQ(shared.SortCol, 0);
    EXPECT_EQ(shared.DataCode, QString()); // the other list type keeps its own row

    // An update of a row that does not exist changes nothing and still succeeds.
    TDataKensakuRec other = r;
    other.OPCODE = 99;
    EXPECT_EQ(box.UpdateRecord(other), 1);
    EXPECT_EQ(rows("SELECT OPCODE FROM KENSAKUJYOKEN").size(), 2);
}

TEST_F(DataSentakuTest, KensakuJyokenKindItems) {
    EXPECT_EQ(TDataListKensakuBox::KindItemOf(3, 1, false), 4);
    EXPECT_EQ(TDataListKensakuBox::KindItemOf(2, 4, false), 6);
    EXPECT_EQ(TDataListKensakuBox::KindItemOf(2, 4, true), 4);
    Integer dt = 0, ct = 0;
    TDataListKensakuBox::KindPairOf(4, true, dt, ct);
    EXPECT_EQ(QStringLiteral("%1,%2").arg(dt).arg(ct), "2,4");
    TDataListKensakuBox::KindPairOf(4, false, dt, ct);
    EXPECT_EQ(QStringLiteral("%1,%2").arg(dt).arg(ct), "3,1");
}

TEST_F(DataSentakuTest, DataPlaceSeedingLookupsAndDeletion) {
    TDataPlaceBox box;
    // Folders keep their case, so a new data set goes into the folder that exists.
    ASSERT_NE(SysDef.IBPATHDEF, SysDef.IBPATHDEF.toUpper());
    // Place 0 is seeded with a name of its own, not its folder.
    EXPECT_EQ(box.GetItemList(), QStringLiteral("標準のデータの場所\r"));
    EXPECT_EQ(rows("SELECT REC FROM DATAPLACEMAN").size(), 100);
    EXPECT_EQ(one("SELECT PATH FROM DATAPLACEMAN WHERE REC=7"), SysDef.IBPATHDEF + "07");
    EXPECT_EQ(box.SelectRec(-1), -1);
    EXPECT_EQ(box.SelectPath(-1), QString());
    EXPECT_EQ(box.PathToRec(SysDef.IBPATHDEF), 0);
    EXPECT_EQ(box.PathToRec(SysDef.IBPATHDEF.toUpper()), -1);
    EXPECT_EQ(box.RecToIndex(5), -1);

    box.SetPrepar(true);
    ASSERT_EQ(box.cxGridView1->RecordCount(), 100);
    FocusGridCell(box.cxGridView1, 0, 2, -1);
    EXPECT_EQ(box.F5->text(), "F5:"); // place 0 is never deletable
    EXPECT_EQ(box.F3->text(), "F3:名称変更");
    EXPECT_FALSE(box.F6->isEnabled());

    // Name place 3 directly and give it a data set whose folder exists: deletion is refused.
    addRow("DATALIST_EX", {{"DATAPLACEREC", 3}, {"REC", 1}, {"GROUPID", kGroup}, {"PASNAME", folder("DATA")}});
    TIBTransaction t(&dm->IBDatabaseDEF);
    t.StartTransaction();
    TIBSQL q(&dm->IBDatabaseDEF, &t);
    q.SetSQL(QStringLiteral("UPDATE DATAPLACEMAN SET NAME='P3' WHERE REC=3"));
    q.ExecQuery();
    q.Close();
    t.Commit();
    box.SetPrepar(true);
    FocusGridCell(box.cxGridView1, 3, 2, -1);
    EXPECT_EQ(box.F5->text(), "F5:削除");
    {
        Answers answers(mrOk);
        box.F5Click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].startsWith("このフォルダ配下には会計データが存在している"));
    }
    EXPECT_EQ(one("SELECT NAME FROM DATAPLACEMAN WHERE REC=3"), "P3");

    // Once its folder is gone the place can be deleted; its rows go, the name is blanked.
    q.Close();
    t.StartTransaction();
    q.SetSQL(QStringLiteral("UPDATE DATALIST_EX SET PASNAME='/nonexistent/ovren' WHERE DATAPLACEREC=3"));
    q.ExecQuery();
    q.Close();
    t.Commit();
    {
        Answers answers(mrOk);
        box.F5Click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], "[P3]を削除します。よろしいですか？");
    }
    EXPECT_EQ(one("SELECT NAME FROM DATAPLACEMAN WHERE REC=3"), "");
    EXPECT_EQ(one("SELECT COUNT(*) FROM DATALIST_EX WHERE DATAPLACEREC=3"), "0");
}

TEST_F(DataSentakuTest, DataPlaceFolderHintShowsTheWholePathOfACutCell) {
    SysDef.ShowHint = 1; // the operator's hint setting
    const QString longPath = SysDef.IBPATHDEF + QStringLiteral("/経理部/決算資料/二〇二六年度/会社別データ/保管用");
    {
        TDataPlaceBox seed;
        seed.GetItemList(); // seeds the places
    }
    exec(dm->IBDatabaseDEF, QStringLiteral("UPDATE DATAPLACEMAN SET PATH='%1' WHERE REC=1").arg(longPath));
    // A path that fits the column whatever the temporary folder's length.
    exec(dm->IBDatabaseDEF, QStringLiteral("UPDATE DATAPLACEMAN SET PATH='/ovren' WHERE REC=0"));
    TDataPlaceBox box;
    box.SetPrepar(true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    QTableView* view = box.cxGridView1;
    // The hint of a cell, as resting the mouse on it asks for it.
    auto hintAt = [&](int row) {
        QToolTip::hideText();
        const QRect cell = view->visualRect(view->model()->index(row, 4));
        QHelpEvent e(QEvent::ToolTip, cell.center(), view->viewport()->mapToGlobal(cell.center()));
        QApplication::sendEvent(view->viewport(), &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    ASSERT_EQ(box.cxGridView1->Values(1, 4).toString(), longPath);
    EXPECT_EQ(hintAt(1), longPath);
    // A path that fits shows the list's own hint.
    EXPECT_EQ(hintAt(0), ControlHint(box.cxGrid1).section(QLatin1Char('|'), 0, 0));
    QToolTip::hideText();
}

TEST_F(DataSentakuTest, OptionLines) {
    TDataSentakuBox box;
    box.SetOptions({"SyoriType=3", "JyokenSet=1", "DataType=-13", "CodeType=x", "DataVer=11.0", "DataVerMore=11.2"});
    EXPECT_EQ(box.ProcType(), dsptOvrenCall);
    EXPECT_EQ(box.OutDataKensakuRec().JyokenUse, 1);
    EXPECT_EQ(box.OutDataKensakuRec().DataType, -13);
    EXPECT_EQ(box.OutDataKensakuRec().CodeType, 0);
    EXPECT_EQ(box.OutDataKensakuRec().DataVer, "11.2");
    EXPECT_EQ(box.OutDataKensakuRec().DataVerKbn, 2); // the last version line decides

    TDataSentakuBox plain;
    plain.SetOptions({"ManualFree=1", "DataType=2", "OnlySA_Syori=Restore"});
    EXPECT_FALSE(plain.ManualFree); // only together with JyokenSet
    EXPECT_EQ(plain.OutDataKensakuRec().DataType, 0);
    EXPECT_EQ(plain.OnlySA_Syori(), 0); // only for process type 5
    plain.SetOptions({"SyoriType=5", "OnlySA_Syori=Restore", "OnlySA_BackupPath=/tmp/b", "JyokenSet=", "ManualFree=1"});
    EXPECT_EQ(plain.OnlySA_Syori(), 1);
    EXPECT_EQ(plain.OnlySA_BackupPath(), "/tmp/b");
    EXPECT_TRUE(plain.ManualFree);
    EXPECT_THROW(plain.SetOptions({"SyoriType=6"}), std::runtime_error);
    plain.SetOptions({"SyoriType=-1"});
    EXPECT_EQ(plain.ProcType(), dsptOnlySACall); // negative leaves it
}

TEST_F(DataSentakuTest, FilterCases) {
    auto row = [](Integer kbn, Integer code, const QString& dataCode, Integer major, Integer minor) {
        TDataSentakuRec r;
        r.Data.DataKbn = kbn;
        r.Data.CodeKbn = code;
        r.Data.DataCode = dataCode;
        r.Data.VerMajor = major;
        r.Data.VerMinor = minor;
        r.Data.DataListName = dataCode;
        return r;
    };
    const TDataSentakuRecArray list{row(0, 0, "", 0, 0), row(1, 1, "AB1", 11, 0), row(2, 1, "ab", 11, 3),
                                    row(3, 1, "X", 12, 0), row(2, 4, "Y", 10, 9)};
    struct Case {
        const char* what;
        Integer dataType, codeType;
        QString code, ver;
        Integer verKbn;
        QList<Integer> kept;
    } cases[] = {
        {"no condition", 0, 0, "", "", 0, {0, 1, 2, 3, 4}},
        {"kinds 1 and 3", -13, 0, "", "", 0, {1, 3}},
        {"kind 2 any code", 2, 0, "", "", 0, {2, 4}},
        {"kind 2 code 4", 2, 4, "", "", 0, {4}},
        {"11.0 or later", 0, 0, "", "11.0", 2, {1, 2, 3}},
        {"one-part version", 0, 0, "", "11", 2, {1, 2, 3}},
        {"major 11", 0, 0, "", "11.9", 1, {1, 2}},
        {"exact major.minor", 0, 0, "", "11.3", 0, {2}},
        {"code prefix", 0, 0, "ab", "", 0, {1, 2}},
        {"code with trailing blank", 0, 0, "ab ", "", 0, {}},
    };
    for (const Case& c : cases) {
        TDataKensakuRec cond;
        cond.DataType = c.dataType;
        cond.CodeType = c.codeType;
        cond.DataCode = c.code;
        cond.DataVer = c.ver;
        cond.DataVerKbn = c.verKbn;
        EXPECT_EQ(TDataSentakuBox::FilterRows(list, cond), c.kept) << c.what;
    }
}

TEST_F(DataSentakuTest, ParentWithChildrenSortingAndChoosing) {
    const QString a = area(1), b = area(2);
    QDir().mkpath(a);
    QDir().mkpath(b);
    addArea(1, a, QStringLiteral("合算"), {{"GASSAN", 1}, {"DATACODE", "P1"}});
    addArea(2, b, QStringLiteral("単体"), {{"DATACODE", "Q2"}});
    addArea(3, area(3), QString());
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", a + "/c1"}, {"ENTTEXT", "子1"}});
    addRow("CHILD_DATALIST", {{"REC", 1}, {"ROWNO", 2}, {"GROUPID", kGroup}, {"PASNAME", a + "/c2"}, {"ENTTEXT", "子2"}});
    // A real database: a refused choice refreshes the row from it.
    create(b + "/" + DataFile, schema::DatabaseKind::Company);

    TDataSentakuBox box;
    box.SetProcType(0);
    box.SetPrepare(true);
    TDataListGrid& g = box.Grid();
    ASSERT_EQ(g.rowCount(), 5);
    EXPECT_EQ(g.text(0, dscol::No), "1");
    EXPECT_EQ(g.text(1, dscol::No), "0");
    EXPECT_EQ(g.text(2, dscol::GassanKbn), "10");
    EXPECT_EQ(box.GetParentRow(2), 0);
    EXPECT_EQ(g.text(4, dscol::Kikan), "～");

    // Sorted by a click on a column's header, once up and once down.
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    testsupport::clickColumnHeader(box.cxGridView1, dscol::Code);
    EXPECT_EQ(g.caption(dscol::Code), "コード▲");
    testsupport::clickColumnHeader(box.cxGridView1, dscol::Code);
    EXPECT_EQ(g.caption(dscol::Code), "コード▼");
    EXPECT_EQ(g.text(0, dscol::Code), "Q2");
    EXPECT_EQ(one("SELECT SORTCOL,SORTTYPE FROM KENSAKUJYOKEN"), "6|1");

    // F12 on a row with data closes with the paths set; a bare F12 does nothing.
    box.cxGrid1->setFocus();
    g.setCurrentCell(0, dscol::No);
    box.SetFuncKeyCaption();
    EXPECT_EQ(box.F12->text(), "F12:選択");
    EXPECT_EQ(box.F[5]->text(), "F5:ﾃﾞｰﾀ削除");
    TDataInfomation info;
    // Held by another process: refused with the status box, the dialog stays.
    info.WriteIniFileDataStatus(b, mqdsBack);
    {
        Answers answers(mrOk);
        box.F12Click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_TRUE(answers.texts[0].startsWith("このデータは")) << answers.texts[0].toStdString();
        EXPECT_EQ(box.result(), mrNone);
        EXPECT_EQ(box.DataPath(), QString());
    }
    info.WriteIniFileDataStatus(b, mqdsNone);
    // An update-locked row is refused with message 4113.
    g.setText(0, dscol::UpdateLock, "1");
    {
        Answers answers(mrOk);
        box.F12Click();
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], "4113");
        EXPECT_EQ(box.result(), mrNone);
    }
    g.setText(0, dscol::UpdateLock, "0");
    box.F12Click();
    EXPECT_EQ(box.result(), mrOk);
    EXPECT_EQ(SysDef.IBPATHDAT, b);
    EXPECT_EQ(box.DataPath(), b);
}

TEST_F(DataSentakuTest, WizardTypeShowsOnlyEscAndF12AndSearchWraps) {
    for (Integer r = 1; r <= 3; ++r) addArea(r, area(r), QStringLiteral("D%1").arg(r), {{"DATACODE", QStringLiteral("K%1").arg(r)}});
    TDataSentakuBox box;
    box.SetOptions({"SyoriType=3"});
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&box));
    box.cxGrid1->setFocus();
    box.Grid().setCurrentCell(2, dscol::No);
    box.SetFuncKeyCaption();
    QStringList caps{box.ESC->text()};
    for (int k = 1; k <= 8; ++k) caps << box.F[k]->text();
    caps << box.F12->text();
    EXPECT_EQ(caps.join(' '), "ESC:ｷｬﾝｾﾙ F1: F2: F3: F4: F5: F6: F7: F8: F12:選択");
    EXPECT_FALSE(box.btnSearch->isEnabled());

    box.IncSerchKey("k");
    EXPECT_EQ(box.IncSerchInterval(), 500);
    box.IncSerchKey("1");
    EXPECT_EQ(box.IncSerchInterval(), 1000);
    box.IncSerchTimerTimer();
    EXPECT_EQ(box.Grid().currentRow(), 0); // wrapped from the last row
    box.IncSerchKey("z");
    box.IncSerchTimerTimer();
    EXPECT_EQ(box.Grid().currentRow(), 0);
}

TEST_F(DataSentakuTest, RegisteredUnderItsProcessName) {
    RegisterDataSentakuBox(); // the test program registered it already; a second time is ignored
    const Integer i = ProcNameIndex(QStringLiteral("mqdatasenkaku"));
    ASSERT_GE(i, 0);
    std::unique_ptr<QObject> made(ProcClassList().at(i).Create(nullptr));
    EXPECT_NE(dynamic_cast<IProcShow*>(made.get()), nullptr);
}

} // namespace

namespace {

using namespace dltest;

class DataStatusRulesTest : public DataListStoreFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
    }
    // A target folder whose database file is there (its facts come from its information file).
    QString targetFolder() {
        const QString target = folder("target");
        QDir().mkpath(target);
        QFile db(target + "/" + DataFile);
        EXPECT_TRUE(db.open(QIODevice::WriteOnly));
        return target;
    }
    static TDataInfomationRec info(const QString& shougou, Integer total, Byte gassan = 0) {
        TDataInfomationRec r;
        r.Shougou = shougou;
        r.Kishu = QStringLiteral("2025/04/01");
        r.Kimatu = QStringLiteral("2026/03/31");
        r.TotalSiwake = total;
        r.GassanDataKbn = gassan;
        return r;
    }
};

TEST_F(DataStatusRulesTest, ComparisonParagraphsAndAgreement) {
    TDataSentakuBox box;
    {
        Answers answers(mrCancel);
        EXPECT_TRUE(box.CompareDataInfo("貼り付け", info("A社", 10), info("A社", 10)));
        EXPECT_TRUE(answers.texts.isEmpty()); // equal journal counts give no paragraph
    }
    {
        Answers answers(mrCancel);
        TDataInfomationRec target = info("B社", 12345);
        target.Kimatu = QStringLiteral("2026/02/28");
        EXPECT_FALSE(box.CompareDataInfo("復元", info("A社", 1000), target));
        ASSERT_EQ(answers.texts.size(), 1);
        EXPECT_EQ(answers.texts[0], "以下の項目に違いが検出されました。");
    }
    {
        Answers answers(mrOk);
        EXPECT_TRUE(box.CompareDataInfo("復元", info("A社", 1000), info("A社", 12345)));
    }
    {
        Answers answers(mrOk);
        TDataInfomationRec blank;
        EXPECT_FALSE(box.CompareDataInfo("復元", blank, info("A社", 1)));
        EXPECT_EQ(answers.texts.value(0), "復元処理元のデータ情報が不正です。");
    }
}

// A restore over consolidated data says that its children go (a paste does not), and once agreed
// takes the restored data set's own facts as what it copies.
TEST_F(DataStatusRulesTest, ARestoreOverConsolidatedDataSaysItsChildrenGo) {
    TDataSentakuBox box;
    const QString target = targetFolder();
    TDataInfomation().WriteIniFile(target, QStringLiteral("DATAINFO"), info("B社", 5, 1));
    for (const QString& word : {QStringLiteral("復元"), QStringLiteral("貼り付け")}) {
        SCOPED_TRACE(word.toStdString());
        Answers answers(mrCancel);
        EXPECT_FALSE(box.CompareDataInfo(word, info("A社", 5, 1), info("B社", 5, 1)));
        EXPECT_EQ(answers.lines.contains(QStringLiteral("　注）%1を続行した場合は配下の分散データは削除されます。").arg(word)),
                  word == QStringLiteral("復元"))
            << answers.lines.join('|').toStdString();
    }
    Answers agreed(mrOk);
    TDataInfomationRec source = info("A社", 5, 1);
    source.VerText = QStringLiteral("3.2");
    ASSERT_TRUE(box.CheckPasteTarget(QStringLiteral("復元"), source, target));
    EXPECT_EQ(box.CopyData().Shougou, QStringLiteral("A社"));
    EXPECT_EQ(box.CopyData().VerText, QStringLiteral("3.2"));
    EXPECT_EQ(box.CopyData().GassanDataKbn, 1);
}

TEST_F(DataStatusRulesTest, ForbiddenPastePatternsAndStatusBox) {
    TDataSentakuBox box;
    const QString target = targetFolder();
    TDataInfomation writer;
    struct Case {
        Byte source, target;
        bool forbidden;
    } cases[] = {{0, 1, true}, {0, 2, true}, {10, 1, true}, {10, 2, true}, {1, 2, true}, {2, 1, true},
                 {1, 1, false}, {0, 0, false}};
    for (const Case& c : cases) {
        writer.WriteIniFile(target, QStringLiteral("DATAINFO"), info("A社", 5, c.target));
        Answers answers(mrOk);
        const bool ok = box.CheckPasteTarget("貼り付け", info("A社", 5, c.source), target);
        EXPECT_EQ(ok, !c.forbidden) << int(c.source) << "->" << int(c.target);
        EXPECT_EQ(answers.texts.contains("貼り付け先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。"),
                  c.forbidden);
    }
    // A missing folder is made and passes without a comparison.
    Answers answers(mrCancel);
    EXPECT_TRUE(box.CheckPasteTarget("復元", info("A社", 5), folder("new-one")));
    EXPECT_TRUE(QFileInfo::exists(folder("new-one")));
    EXPECT_FALSE(box.CheckPasteTarget("復元", info("A社", 5), QString()));
    EXPECT_EQ(answers.texts.value(0), "復元先のデータパスが不正です。");

    // The status box: stand-alone refuses data in use; no database answers 1 or 0.
    box.SetDataStatus(target, mqdsExec);
    answers.texts.clear();
    EXPECT_EQ(box.CheckDataStatus(target, true, true), mqdsExec);
    ASSERT_EQ(answers.texts.size(), 1);
    EXPECT_TRUE(answers.texts[0].startsWith("このデータは"));
    EXPECT_EQ(box.CheckDataStatus(folder("new-one"), false, true), mqdsNone);
    EXPECT_EQ(box.CheckDataStatus(folder("new-one"), true, true), mqdsError);
}

// Both selection dialogs tell why a data set cannot be used in the same box: one OK, the reason in
// red, then the folder and the holder's operator code without its group part and name.
TEST_F(DataSentakuTest, BothDialogsShowTheSameDataStateBox) {
    const QString path = folder("held");
    QDir().mkpath(path);
    QFile db(path + QLatin1Char('/') + DataFile);
    ASSERT_TRUE(db.open(QIODevice::WriteOnly));
    db.close();
    SysDef.OPNAME = QStringLiteral("山田");
    TDataInfomation().WriteIniFileDataStatus(path, mqdsBack);
    TDataSentakuBox box;
    TServerSentakuBox shared;
    const std::pair<const char*, std::function<Integer()>> dialogs[] = {
        {"selection", [&] { return box.CheckDataStatus(path, true, true); }},
        {"shared selection", [&] { return shared.CheckDataStatus(path, true, true); }},
    };
    for (const auto& [name, check] : dialogs) {
        SCOPED_TRACE(name);
        messages.simpleBoxes.clear();
        EXPECT_EQ(check(), mqdsBack);
        ASSERT_EQ(messages.simpleBoxes.size(), 1);
        const TMessageInfoRec& m = messages.simpleBoxes.first();
        EXPECT_EQ(m.MessageType, 1);
        EXPECT_EQ(m.WindowTitle, "選択データの状態");
        EXPECT_EQ(m.MainCaption, QStringLiteral("このデータは%1のため処理が行えません。").arg(GetDataStatusName(mqdsBack)));
        EXPECT_EQ(m.MessageCaption, (QStringList{"【データフォルダ】", "　" + path, "", "【オペレータ】", "　10", "",
                                                 "【オペレータ名】", "　山田"}));
    }
}

// Both selection dialogs show the 21 data-list columns tagged with their index; band 0 (the keys
// and states of a row, columns 0-10) is hidden.
TEST_F(DataSentakuTest, GridColumnsTagsAndHiddenBand) {
    TDataSentakuBox box;
    TServerSentakuBox shared;
    for (TcxGridBandedTableView* view : {box.cxGridView1, shared.cxGridView1}) {
        ASSERT_EQ(view->ColumnCount(), int(dscol::Count));
        ASSERT_EQ(view->BandCount(), 2);
        EXPECT_FALSE(view->Bands(0)->Visible);
        EXPECT_TRUE(view->Bands(1)->Visible);
        for (int c = 0; c < dscol::Count; ++c) {
            const TcxGridBandedColumn* col = view->Columns(c);
            EXPECT_EQ(col->Tag, c);
            EXPECT_EQ(col->BandIndex, c <= dscol::NameBlank ? 0 : 1) << c;
            if (c <= dscol::NameBlank) { EXPECT_TRUE(view->isColumnHidden(c)) << c; }
        }
        EXPECT_EQ(view->Columns(dscol::Rec)->Caption, "Rec");
        EXPECT_EQ(view->Columns(dscol::NameBlank)->Caption, "名称空白区分");
        EXPECT_EQ(view->Columns(dscol::Folder)->Caption, "データフォルダ");
        for (int c : {dscol::No, dscol::Code, dscol::Name, dscol::Nendo, dscol::Kikan, dscol::Folder, dscol::Version,
                      dscol::Kyoyu})
            EXPECT_FALSE(view->isColumnHidden(c)) << c;
        EXPECT_TRUE(view->isColumnHidden(dscol::Lock)); // stand-alone use
    }
    EXPECT_EQ(box.Grid().columnWidth(dscol::Folder), 215);
    EXPECT_EQ(shared.Grid().columnWidth(dscol::Folder), 210);
}

// At its default size (the wizard's process type on a small screen included) the dialog shows
// every column without scrolling sideways and its hint whole; a folder too long for its column
// keeps its end.
TEST_F(DataSentakuTest, EveryColumnAndTheHintFitInEveryProcessTypeAndTheFolderKeepsItsEnd) {
    for (int r = 1; r <= 3; ++r) addArea(r, area(r), QStringLiteral("データ%1").arg(r));
    for (Integer type = 0; type <= 5; ++type) {
        TDataSentakuBox box;
        box.SetProcType(type);
        box.SetPrepare(true);
        box.show();
        QApplication::processEvents();
        TcxGridBandedTableView* v = box.cxGridView1;
        int right = 0;
        for (int c = 0; c < v->horizontalHeader()->count(); ++c)
            if (!v->isColumnHidden(c)) right = std::max(right, v->columnViewportPosition(c) + v->columnWidth(c));
        EXPECT_LE(right, v->viewport()->width()) << "process type " << type << ", dialog width " << box.width();
        EXPECT_FALSE(v->horizontalScrollBar()->isVisible()) << "process type " << type;
        // The grid's hint (none in process type 5) stands whole in the hint area.
        const QLabel* hint = box.HintArea;
        const int m = hint->margin();
        const QRect room = hint->contentsRect().adjusted(m, m, -m, -m);
        EXPECT_LE(hint->fontMetrics().boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, hint->text()).height(),
                  room.height())
            << "process type " << type;
        box.close();
    }
    TDataSentakuBox box;
    const TcxGridBandedColumn* folder = box.cxGridView1->Columns(dscol::Folder);
    ASSERT_TRUE(folder->PathEllipsis);
    const QFontMetrics fm(box.font());
    const QString path = QStringLiteral("~/mobrel/vemmerzaimu2/data/0001");
    EXPECT_TRUE(ElideCellText(folder, path, fm, fm.horizontalAdvance(path) * 2 / 3).endsWith(QStringLiteral("/data/0001")));
}

} // namespace
