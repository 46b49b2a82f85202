// The menu program played by `ovren-host --menu` on a demo environment of its own: the logon, the
// data selection in process type 1, and one copy, paste, save and restore driven through it with
// the keys an operator presses; the results are read on disk.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "DemoEnvironment.h"
#include "app/Logon.h"
#include "app/MenuHost.h"
#include "controls/z5FileOperationDlg.h"
#include "core/uAccMessage.h"
#include "datamgmt/z5DataSentaku.h"
#include "platform/win/shell_folders.h"

namespace {

class Recorder final : public IMessageService {
public:
    Recorder() : previous_(SetMessageService(this)) {}
    ~Recorder() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        texts << MessageText(rec);
        return mrOk;
    }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        texts << rec.MainCaption;
        return mrOk;
    }
    QStringList texts;

private:
    IMessageService* previous_;
};

// Answers the next folder dialog of a save or restore with `folder`.
void answerFolder(const QString& folder) {
    apptest::whenModal([folder](QWidget* w) {
        auto* d = dynamic_cast<TFileOperationBox*>(w);
        if (!d || !d->isVisible()) return false;
        if (d->cmbFileSelect->findText(folder) < 0) d->cmbFileSelect->addItem(folder);
        d->cmbFileSelect->setCurrentIndex(d->cmbFileSelect->findText(folder));
        d->btnOK->click();
        return true;
    });
}

int rowOf(TDataSentakuBox& box, const QString& folder) {
    for (int r = 0; r < box.Grid().rowCount(); ++r)
        if (box.GetRowDataPath(r) == folder) return r;
    return -1;
}

void pressOn(TDataSentakuBox& box, int row, Qt::Key key) {
    // A progress window or a folder dialog may have taken the activation meanwhile.
    if (!box.isActiveWindow()) {
        box.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box));
    }
    box.cxGrid1->setFocus();
    box.Grid().setCurrentCell(row, dscol::Code);
    // The key bar as the operator sees it before the key: it offers the command.
    const QPushButton* button = key == Qt::Key_F12 ? box.F12 : box.F[key - Qt::Key_F1 + 1];
    EXPECT_GT(button->text().size(), button->text().indexOf(QLatin1Char(':')) + 1)
        << "the key bar offers nothing on " << button->text().toStdString();
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, key);
}

TEST(MenuHost, LogsOnAndDrivesCopyPasteSaveAndRestoreInTheMenusProcessType) {
    testsupport::TempDir dir;
    const QString root = dir.path() + QStringLiteral("/root");
    QDir().mkpath(root);
    {
        const QByteArray old = qgetenv(platform::kSettingsRootVariable);
        demodata::Settings settings;
        settings.journalLines = 20;
        demodata::build(root, root, settings);
        qputenv(platform::kSettingsRootVariable, old);
    }
    apptest::RootScope scope(root);
    const QString backups = dir.path() + QStringLiteral("/backups");
    QDir().mkpath(backups);
    Recorder boxes;
    QString source, pasted, restored;
    Integer processType = -1;
    QStringList keysAfterPaste;
    apptest::whenModal([&](QWidget* w) {
        auto* logon = dynamic_cast<TLogonBox*>(w);
        if (!logon) return false;
        logon->txtOpCode->setText(QStringLiteral("10"));
        logon->OKBtn->click();
        apptest::whenModal([&](QWidget* w2) {
            auto* box = dynamic_cast<TDataSentakuBox*>(w2);
            if (!box || !box->isVisible()) return false;
            processType = box->ProcType();
            TDataListGrid& g = box->Grid();
            int from = -1, empty1 = -1, empty2 = -1;
            for (int r = 0; r < g.rowCount(); ++r) {
                const bool hasData = QFileInfo::exists(box->GetRowDataPath(r) + QStringLiteral("/vmacc2.fdb"));
                if (hasData && from < 0 && g.text(r, dscol::DataStatus) == QLatin1String("0")) from = r;
                if (!hasData && g.text(r, dscol::Name).isEmpty() && g.text(r, dscol::GassanKbn) != QLatin1String("10")) {
                    if (empty1 < 0) empty1 = r;
                    else if (empty2 < 0) empty2 = r;
                }
            }
            EXPECT_GE(from, 0);
            EXPECT_GE(empty2, 0);
            if (from < 0 || empty2 < 0) {
                box->ESCClick();
                return true;
            }
            source = box->GetRowDataPath(from);
            pasted = box->GetRowDataPath(empty1);
            restored = box->GetRowDataPath(empty2);
            pressOn(*box, from, Qt::Key_F2); // copy
            pressOn(*box, empty1, Qt::Key_F2); // paste
            for (int k = 2; k <= 7; ++k) keysAfterPaste << box->F[k]->text();
            answerFolder(backups);
            pressOn(*box, rowOf(*box, pasted), Qt::Key_F6); // save
            answerFolder(backups);
            pressOn(*box, rowOf(*box, restored), Qt::Key_F7); // restore
            // F12 on the source chooses it and ends the dialog.
            pressOn(*box, rowOf(*box, source), Qt::Key_F12);
            if (box->isVisible()) box->reject(); // a refusal is reported by the checks below
            return true;
        });
        return true;
    });
    const TMenuHostAnswer answer = RunMenuHost();
    EXPECT_TRUE(answer.LoggedOn);
    EXPECT_EQ(processType, dsptMainCall);
    EXPECT_EQ(answer.Result, mrOk) << boxes.texts.join('|').toStdString();
    EXPECT_EQ(answer.DataPath, source);
    EXPECT_TRUE(DescribeMenuHostAnswer(answer).startsWith(QStringLiteral("MqDataSenkaku の答え: 1（データを選択しました）")));
    ASSERT_FALSE(pasted.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(pasted + QStringLiteral("/vmacc2.fdb")));
    EXPECT_EQ(keysAfterPaste.join(' '), QStringLiteral("F2:コピー F3: F4: F5:ﾃﾞｰﾀ削除 F6:保存 F7:復元"));
    EXPECT_TRUE(QFileInfo::exists(backups + QStringLiteral("/vmacc2.fbk")));
    EXPECT_TRUE(QFileInfo::exists(restored + QStringLiteral("/vmacc2.fdb"))) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(source + QStringLiteral("/vmacc2.fdb")));
}

// Esc in the menu's data selection: the data chosen before comes back when it is still there,
// else none is chosen; the answer says which.
TEST(MenuHost, ACancelSaysWhatDataIsChosenNow) {
    TMenuHostAnswer answer;
    answer.LoggedOn = true;
    answer.Result = mrCancel;
    answer.DataPath = QStringLiteral("/data/0001");
    EXPECT_TRUE(DescribeMenuHostAnswer(answer).startsWith(
        QStringLiteral("MqDataSenkaku の答え: 2（キャンセル、前に選択したデータに戻しました）\nIBPATHDAT=/data/0001\n")));
    answer.DataPath.clear();
    EXPECT_TRUE(DescribeMenuHostAnswer(answer).startsWith(QStringLiteral(
        "MqDataSenkaku の答え: 2（キャンセル、前に選択したデータがない（または削除された）ため、データは選択されていません）"
        "\nIBPATHDAT=\n")));
}

} // namespace
