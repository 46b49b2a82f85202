// The wizard's pages: page2's check, the period rules of page3, the summary, page4's path check
// and Back.
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include "WizardTestSupport.h"
#include "app/main_rules.h"
#include "controls/xKikanPanel16.h"
#include "core/uAccRecord.h"
#include "export/hj21.h"

namespace {

TEST(WizardPages, Page2NextWithoutDataWarnsAndFocusesTheButton) {
    wizardtest::Wizard w;
    EXPECT_EQ(w.next(), "page2");
    EXPECT_EQ(w.next(), "page2");
    EXPECT_EQ(w.messages.lastText(),
              QStringLiteral("会計データの選択が行われていません。\r「データ選択を開く」ボタンを押して選択して下さい。"));
    EXPECT_EQ(w.form().focusWidget(), w.form().btnDataSentaku);
    // Back checks nothing.
    const auto boxes = w.messages.boxes.size();
    EXPECT_EQ(w.back(), "page1");
    EXPECT_EQ(w.messages.boxes.size(), boxes);
}

TEST(WizardPages, PeriodRules) {
    const TACCINF saved = AccInf;
    const struct {
        Integer kaisino, start, stno, edno;
        TKikanRuleMoment moment;
        Integer wantEdno;
        const char* message;
    } cases[] = {
        // Books from the year start: up to button 7 the half-year, from 8 the year.
        {1, 0, 0, 4, TKikanRuleMoment::PanelClick, 7, ""},   // the 4th month
        {1, 0, 0, 9, TKikanRuleMoment::PanelClick, 15, ""},  // the 8th month
        {1, 0, 2, 7, TKikanRuleMoment::LeavePage, 7, ""},
        {1, 0, 0, 15, TKikanRuleMoment::LeavePage, 15, ""},
        // Books starting during the year: the year, and the message unless it is set already.
        {4, 4, 4, 9, TKikanRuleMoment::PanelClick, 15, "期中開始のため、計算対象期間は「通期」を設定します。\r"},
        {4, 4, 4, 9, TKikanRuleMoment::LeavePage, 15, "期中開始のため、計算対象期間は通期に設定します。\r"},
        {4, 4, 4, 15, TKikanRuleMoment::PanelClick, 15, ""},
        {4, 4, 6, 15, TKikanRuleMoment::LeavePage, 15, "期中開始のため、計算対象期間は通期に設定します。\r"},
        // No start number: nothing more.
        {0, 0, 0, 5, TKikanRuleMoment::PanelClick, 5, ""},
    };
    for (const auto& c : cases) {
        AccInf.KAISINO = c.kaisino;
        AccInf.StartMNum = c.start;
        const TKikanRuleResult r = fnKikanRule(c.stno, c.edno, c.moment);
        EXPECT_EQ(r.Stno, c.start);
        EXPECT_EQ(r.Edno, c.wantEdno) << c.kaisino << " " << c.edno;
        EXPECT_EQ(r.Message, QString::fromUtf8(c.message)) << c.kaisino << " " << c.edno;
    }
    AccInf = saved;
}

TEST(WizardPages, PanelClickAndSummaryOnTheDemoCompany) {
    wizardtest::Wizard w;
    w.logOn();
    w.next();
    w.choose(wizardtest::companyFolder());
    // Chosen: Enter goes on to the next page, not into the dialog again.
    EXPECT_EQ(w.form().focusWidget(), w.form().Button2);
    ASSERT_EQ(w.next(), "page3");
    TForm1& f = w.form();
    EXPECT_TRUE(f.lblKikanComment->isVisible());
    // A click on the 4th month of books that start with the year gives the half-year.
    ASSERT_EQ(AccInf.KAISINO, 1);
    QTest::mouseClick(f.xKikanPanel3a->Button(4), Qt::LeftButton);
    EXPECT_EQ(f.xKikanPanel3a->Stno(), AccInf.StartMNum);
    EXPECT_EQ(f.xKikanPanel3a->Edno(), 7);
    f.RadioButton3b->setChecked(true);
    ASSERT_EQ(w.next(), "page9");
    ASSERT_EQ(w.next(), "page4");
    f.Edit4a->setText(QStringLiteral("rendo.xml"));
    ASSERT_EQ(w.next(), "page5");
    const QStringList lines = f.Memo5b->toPlainText().split(QLatin1Char('\n'));
    EXPECT_EQ(lines.value(0), QStringLiteral("【連動元情報】"));
    EXPECT_EQ(lines.value(1), QStringLiteral(" 会社名        : ") + AccInf.SHOUGOU);
    EXPECT_TRUE(lines.value(6).startsWith(QStringLiteral(" 計算対象期間  : ")));
    EXPECT_TRUE(lines.value(6).contains(QStringLiteral(" ～ ")));
    EXPECT_EQ(lines.value(7), QStringLiteral(" 消費税計算区分: 税抜き"));
    // A bare file name lies in the documents folder, in the summary and for the export.
    EXPECT_EQ(lines.value(10), QStringLiteral(" ") + QDir(f.FMyDoc).filePath(QStringLiteral("rendo.xml")));
    EXPECT_EQ(f.DataExpInfo->ExpFilePath, QDir(f.FMyDoc).filePath(QStringLiteral("rendo.xml")));
    EXPECT_EQ(f.DataExpInfo->KikanTo, 7);
    EXPECT_EQ(f.DataExpInfo->TaxUH, 1);

    // A one-button period shows one month.
    f.DataExpInfo->KikanFrom = f.DataExpInfo->KikanTo = 3;
    const QStringList one = fnSummaryLines(*f.DataExpInfo, 15, false, QString());
    EXPECT_TRUE(one.value(6).startsWith(QStringLiteral(" 計算対象期間  : ")));
    EXPECT_FALSE(one.value(6).contains(QStringLiteral("～")));
    EXPECT_FALSE(one.contains(QStringLiteral("【中間ファイル】")));
}

TEST(WizardPages, Page4RefusesRootMissingFolderAndFolder) {
    wizardtest::Wizard w;
    TForm1& f = w.form();
    ASSERT_TRUE(f.Edit4a);
    const QString deeper = w.temp.path() + QStringLiteral("/sub");
    ASSERT_TRUE(QDir().mkpath(deeper));
    const struct {
        QString path;
        bool accepted;
        const char* start;
    } cases[] = {
        {QStringLiteral("/a.xml"), false, "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。"},
        {w.temp.path() + QStringLiteral("/missing/a.xml"), false, "中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞが見つかりません。"},
        {deeper, false, "中間ﾌｧｲﾙにﾌｫﾙﾀﾞが指定されています。"},
        {QString(), false, "中間ﾌｧｲﾙが指定されていません。"},
        {deeper + QStringLiteral("/a.xml"), true, ""},
        // The path is remembered in CP932: a name it cannot hold is refused, not changed.
        {deeper + QStringLiteral("/𠮷田会計_café.xml"), false, "中間ﾌｧｲﾙ名に使用できない文字(𠮷é)が含まれています。"},
        {deeper + QStringLiteral("/髙橋①～.xml"), true, ""},
    };
    for (const auto& c : cases) {
        f.Edit4a->setText(c.path);
        w.messages.boxes.clear();
        EXPECT_EQ(f.fnCheckPage4(), c.accepted) << c.path.toStdString();
        if (!c.accepted) { EXPECT_TRUE(w.messages.lastText().startsWith(QString::fromUtf8(c.start))) << c.path.toStdString(); }
    }
}

TEST(WizardPages, Page4RefusesATargetThatCannotBeReplaced) {
    wizardtest::Wizard w;
    TForm1& f = w.form();
    const QString target = w.temp.file(QStringLiteral("locked.xml"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // A read-only file stops a normal user; root writes anything that is not immutable.
    const bool root = ::geteuid() == 0;
    if (root)
        ASSERT_EQ(QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), target}), 0)
            << "chattr +i is needed to make a file root cannot replace";
    else
        ASSERT_TRUE(file.setPermissions(QFileDevice::ReadOwner));
    f.Edit4a->setText(target);
    w.messages.boxes.clear();
    EXPECT_FALSE(f.fnCheckPage4());
    // The cause in the operator's language (read-only for a user, immutable for root).
    EXPECT_EQ(w.messages.lastText(),
              QStringLiteral("中間ﾌｧｲﾙを上書きできません。\r") + target + QStringLiteral("\rアクセスが許可されていません。"));
    if (root) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), target});
}

TEST(WizardPages, BrowseTakesThePickersFile) {
    wizardtest::Wizard w;
    TForm1& f = w.form();
    TSaveFileRequest seen;
    const TSaveFilePicker old = SetSaveFilePicker([&](const TSaveFileRequest& r, QString& file) {
        seen = r;
        file = QStringLiteral("/tmp/chosen.xml");
        return true;
    });
    f.Edit4a->setText(w.temp.path() + QStringLiteral("/x.xml"));
    f.BitBtn4a->click();
    SetSaveFilePicker(old);
    EXPECT_EQ(seen.Title, QStringLiteral("中間ﾌｧｲﾙの指定"));
    EXPECT_EQ(seen.Folder, w.temp.path());
    EXPECT_EQ(seen.DefaultExt, QStringLiteral("xml"));
    EXPECT_TRUE(seen.FileName.isEmpty()); // the file does not exist yet
    EXPECT_EQ(f.Edit4a->text(), QStringLiteral("/tmp/chosen.xml"));
}

} // namespace
