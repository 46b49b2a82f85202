// What the commands on data sets leave behind, whichever way they end: the statuses of the data
// sets, the keys typed while a command runs, the keys after a refresh, a link put on the way while
// a box is open, and the progress window of a long copy.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "../support/FocusKeys.h"
#include "DataSentakuCommandsFixture.h"
#include "controls/xAnimeProgressDialog.h"
#include "core/uAccMessage.h"
#include "datamgmt/uAccClasses_worker.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"

namespace {

using namespace dscmdtest;

// Answers every box with `answer` and lets a test act while a box is open.
class BoxHook final : public IMessageService {
public:
    explicit BoxHook(Integer answer = mrOk) : answer_(answer), previous_(SetMessageService(this)) {}
    ~BoxHook() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override { return seen(MessageText(rec)); }
    Integer showMessageBox(TMessageInfoRec& rec) override { return seen(rec.MainCaption); }
    std::function<void(const QString&)> onBox;
    QStringList texts;

private:
    Integer seen(const QString& text) {
        texts << text;
        if (onBox) onBox(text);
        return answer_;
    }
    Integer answer_;
    IMessageService* previous_;
};

class DataSentakuStatusTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
    }
    void TearDown() override {
        pub_fnDataKensyou = nullptr;
        pub_fnSyoriKidou = nullptr;
        SysDef.DataHasonCheck = 0;
        DataListStoreFixture::TearDown();
    }
    static void press(Qt::Key key) { testsupport::keyToFocus(key); }
    // F2 on the row of `from`, then F2 on the row of `to`, as the keys arrive.
    static void copyPaste(TDataSentakuBox& box, Integer from, Integer to) {
        focus(box, from);
        press(Qt::Key_F2);
        focus(box, to);
        press(Qt::Key_F2);
    }
    static QString text(const QString& file) {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

// The validation of a large database lets the event loop run for seconds. The keys typed then
// (the paste's Down and F2) ran as a paste inside the copy before the copy had named its source:
// the paste was refused as a link, and the copy then marked its source for a paste that no longer
// waited. They start nothing now; the copy waits, and the paste runs on the next F2.
TEST_F(DataSentakuStatusTest, KeysTypedWhileTheCopysCheckRunsStartNothing) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    auto box = dialog();
    SysDef.DataHasonCheck = 1;
    int checks = 0;
    pub_fnDataKensyou = [&](const QString&, const QString&, Integer) {
        ++checks;
        press(Qt::Key_Down);
        press(Qt::Key_F2);
        QCoreApplication::processEvents();
        return QVariant(Integer(1));
    };
    BoxHook boxes;
    focus(*box, 1);
    press(Qt::Key_F2);
    EXPECT_EQ(checks, 1);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(box->CopyWaiting());
    EXPECT_EQ(box->CopyDataPath(), src);
    EXPECT_EQ(cell(*box, dscol::Rec).toInt(), 1);
    EXPECT_EQ(status(src), mqdsCopy);

    pub_fnDataKensyou = nullptr;
    focus(*box, 2);
    press(Qt::Key_F2);
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(area(2) + "/vmacc2.fdb"));
    EXPECT_EQ(status(src), mqdsNone);
    EXPECT_EQ(status(area(2)), mqdsNone);
}

// Every way out of copy and paste, save and restore leaves each data set's status as it was or
// as the command's result (free); the paste's ways out alike in the data selection and the
// shared-data selection, which run them through the same steps.
TEST_F(DataSentakuStatusTest, EveryWayOutLeavesTheStatuses) {
    const QString outside = folder(QStringLiteral("outside"));
    const QString planted = folder(QStringLiteral("planted")) + "/vmacc2.ini";

    // The roles of the rows a paste meets, on either dialog: the source, another data set, an
    // empty area and an area inside the source's folder.
    struct Side {
        const char* name;
        QString source, other, empty;
        std::function<void(const QString& ATarget)> paste; // copy the source, paste onto ATarget's row
        std::function<bool()> copyWaiting;
        std::function<bool()> progressShowing;
        std::function<void()> close;
    };
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString other = company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    addArea(3, area(3), QString());
    addArea(5, src + "/inner", QString()); // a row inside the source's folder
    const QString backups = folder(QStringLiteral("backups"));
    std::unique_ptr<TDataSentakuBox> box;
    const auto rowOfData = [&](const QString& dir) {
        return dir == other ? 2 : dir == area(3) ? 3 : dir == src + "/inner" ? 5 : 1;
    };
    const Side data{"data selection", src, other, area(3),
                    [&](const QString& t) { copyPaste(*box, 1, rowOfData(t)); },
                    [&] { return box->CopyWaiting(); },
                    [&] { return box->ProgressDialog()->Showing(); },
                    [&] { box.reset(); }};

    // The share: the same roles, listed in the share's list.
    const QString driveRoot = folder(QStringLiteral("Shares/S"));
    settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    const QString shares = driveRoot + "/vemmerzaimu2";
    const QStringList shareRows = {"sv0001", "sv0002", "sv0003", "sv0001/inner"};
    for (const QString& name : {QStringLiteral("sv0001"), QStringLiteral("sv0002")}) {
        const QString dir = shares + "/" + name;
        QDir().mkpath(dir);
        QFile::copy((name == "sv0001" ? src : other) + "/vmacc2.fdb", dir + "/vmacc2.fdb");
        TDataInfomation info;
        TDataInfomationRec r;
        r.Status = mqdsNone;
        r.Shougou = name == "sv0001" ? QStringLiteral("甲株式会社") : QStringLiteral("乙株式会社");
        r.DataListName = r.Shougou;
        r.Kishu = QStringLiteral("2025/04/01");
        r.Kimatu = QStringLiteral("2026/03/31");
        info.WriteIniFile(dir, QString(), r);
    }
    QDir().mkpath(shares + "/sv0003");
    {
        TIBTransaction t(&dm->IBDatabaseDEF);
        t.StartTransaction();
        TIBSQL q(&dm->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("INSERT INTO SERVERDATALIST (GROUPID,DRIVELETTER,REC,ENTTEXT,SHOUGOU,PASNAME) VALUES (:G,'S',:R,:E,:E,:P)"));
        for (int i = 0; i < shareRows.size(); ++i) {
            q.ParamByName("G").setInteger(kGroup);
            q.ParamByName("R").setInteger(i + 1);
            q.ParamByName("E").setString(i < 2 ? QStringList{"甲株式会社", "乙株式会社"}[i] : QStringLiteral("空き領域"));
            q.ParamByName("P").setString("S:/vemmerzaimu2/" + shareRows[i]);
            q.ExecQuery();
            q.Close();
        }
        t.Commit();
    }
    std::unique_ptr<TServerSentakuBox> shared;
    const auto focusShare = [&](const QString& dir) {
        // A progress window may have taken the activation meanwhile.
        if (!shared->isActiveWindow()) {
            shared->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(shared.get()));
        }
        TDataListGrid& g = shared->Grid();
        shared->cxGrid1->setFocus();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.text(r, dscol::Folder) == "S:/vemmerzaimu2/" + dir.mid(shares.size() + 1)) {
                g.setCurrentCell(r, dscol::No);
                shared->SetFuncKeyCaption();
                return;
            }
        ADD_FAILURE() << "no share row " << dir.toStdString();
    };
    const Side share{"shared-data selection", shares + "/sv0001", shares + "/sv0002", shares + "/sv0003",
                     [&](const QString& t) {
                         if (!shared) {
                             shared = std::make_unique<TServerSentakuBox>();
                             shared->SetDrive(QStringLiteral("S"));
                             shared->SetPrepare(true);
                             shared->show();
                             shared->activateWindow();
                             ASSERT_TRUE(QTest::qWaitForWindowActive(shared.get()));
                         }
                         focusShare(shares + "/sv0001");
                         press(Qt::Key_F2);
                         focusShare(t);
                         press(Qt::Key_F2);
                     },
                     [&] { return shared->CopyMode(); },
                     [] { return false; }, // its progress window lives only as long as the paste
                     [&] { shared.reset(); }};

    struct Case {
        const char* name;
        Integer answer;
        std::function<QString(const Side&)> target;
        std::function<void(const Side&)> arrange, undo;
        const char* shown = nullptr; // a message the case must show
    };
    // An empty area's folder replaced by a link to a folder outside, and put back.
    const auto linkEmpty = [&](const Side& s) {
        if (QFileInfo::exists(s.empty)) {
            ASSERT_TRUE(QDir().rename(s.empty, s.empty + ".away"));
        }
        ASSERT_TRUE(QFile::link(outside, s.empty));
    };
    const auto unlinkEmpty = [&](const Side& s) {
        QFile::remove(s.empty);
        if (QFileInfo::exists(s.empty + ".away")) QDir().rename(s.empty + ".away", s.empty);
    };
    // The other data set's information file replaced by a link to a file outside, and put back.
    const auto plantIni = [&](const Side& s) {
        QFile::remove(planted);
        ASSERT_TRUE(QFile::copy(s.other + "/vmacc2.ini", planted));
        ASSERT_TRUE(QDir().rename(s.other + "/vmacc2.ini", s.other + "/vmacc2.ini.away"));
        ASSERT_TRUE(QFile::link(planted, s.other + "/vmacc2.ini"));
    };
    const auto unplantIni = [&](const Side& s) {
        QFile::remove(s.other + "/vmacc2.ini");
        QDir().rename(s.other + "/vmacc2.ini.away", s.other + "/vmacc2.ini");
    };
    const std::vector<Case> cases = {
        {"paste onto a link", mrOk, [](const Side& s) { return s.empty; }, linkEmpty, unlinkEmpty,
         "コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。"},
        {"paste into the source's own folder", mrOk, [](const Side& s) { return s.source + "/inner"; }, {}, {},
         "貼付先にコピー元のパスが含まれています。処理を中断します。"},
        {"paste, comparison answered No", mrCancel, [](const Side& s) { return s.other; }, {}, {}},
        {"paste, the copy fails", mrOk, [](const Side& s) { return s.empty; },
         [&](const Side& s) { QFile::link(outside, s.source + "/away"); },
         [](const Side& s) { QFile::remove(s.source + "/away"); }, "データのコピーに失敗しました。"},
        {"paste, an error ends it", mrOk, [](const Side& s) { return s.other; }, {}, {}, "box failed"},
        {"paste onto an information file that is a link", mrOk, [](const Side& s) { return s.other; }, plantIni,
         unplantIni, "の途中にリンクがあるか、データフォルダの外を指しているため、処理を行いませんでした。"},
        {"paste succeeds", mrOk, [](const Side& s) { return s.empty; }, {}, {}},
    };
    for (const Side* side : {&data, &share}) {
        if (side == &data) box = dialog();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(side->name) + ": " + c.name);
            BoxHook boxes(c.answer);
            if (QString(c.name).contains("error")) {
                // The comparison box itself fails: the error unwinds through the command.
                boxes.onBox = [](const QString& t) {
                    if (t.contains("違いが検出")) throw std::runtime_error("box failed");
                };
            }
            if (c.arrange) c.arrange(*side);
            const QByteArray plantedBefore = [&] {
                QFile f(planted);
                return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
            }();
            side->paste(c.target(*side));
            if (c.undo) c.undo(*side);
            if (c.shown) {
                EXPECT_TRUE(boxes.texts.join('|').contains(QString::fromUtf8(c.shown))) << boxes.texts.join('|').toStdString();
            }
            // Free, or (a folder that never had an information file) no status at all.
            for (const QString& d : {side->source, side->other, side->empty}) EXPECT_LE(status(d), mqdsNone) << d.toStdString();
            EXPECT_TRUE(QDir(outside).isEmpty());
            QFile after(planted);
            if (after.open(QIODevice::ReadOnly)) {
                EXPECT_EQ(after.readAll(), plantedBefore) << "nothing is written through a planted link";
            }
            EXPECT_FALSE(side->copyWaiting());
            EXPECT_FALSE(side->progressShowing());
        }
        EXPECT_EQ(status(side->source), mqdsNone);
        EXPECT_TRUE(QFileInfo::exists(side->empty + "/vmacc2.fdb")) << "the last paste succeeded";
        side->close();
    }

    // Save and restore on the data selection.
    box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);
    const auto restore = [&](Integer to) {
        return [&, to](TDataSentakuBox& b) {
            focus(b, to);
            b.DataRestore(backups);
        };
    };
    const auto save = [&](TDataSentakuBox& b) {
        focus(b, 1);
        b.DataSave(backups);
    };
    const QString blocker = backups + "/vmacc2.fbk.~wk";
    const QString garbage = folder(QStringLiteral("garbage"));
    addArea(4, area(4), QString());
    ASSERT_TRUE(QFile::link(outside, area(4))); // an empty row whose folder is a link
    box = dialog();
    struct SaveCase {
        const char* name;
        Integer answer;
        std::function<void()> arrange;
        std::function<void(TDataSentakuBox&)> act;
        std::function<void()> undo;
    };
    const std::vector<SaveCase> saves = {
        {"save fails", mrOk, [&] { QDir().mkpath(blocker + "/x"); }, save, [&] { QDir(blocker).removeRecursively(); }},
        {"save succeeds", mrOk, {}, save, {}},
        {"restore onto a link", mrOk, {}, restore(4), {}},
        {"restore, comparison answered No", mrCancel, {}, restore(2), {}},
        {"restore, the backup is broken", mrOk,
         [&] {
             QFile f(garbage + "/vmacc2.fbk");
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         },
         [&](TDataSentakuBox& b) {
             focus(b, 2);
             b.DataRestore(garbage);
         },
         {}},
        {"restore succeeds", mrOk, {}, restore(2), {}},
    };
    for (const SaveCase& c : saves) {
        SCOPED_TRACE(c.name);
        BoxHook boxes(c.answer);
        if (c.arrange) c.arrange();
        c.act(*box);
        if (c.undo) c.undo();
        for (const QString& d : {src, other, area(3)}) EXPECT_LE(status(d), mqdsNone) << d.toStdString();
        EXPECT_TRUE(QDir(outside).isEmpty());
        EXPECT_FALSE(box->ProgressDialog()->Showing());
    }
}

// A status this operator's run left behind (the program was killed half way) is cleared when the
// dialog starts again; another operator's stays. Esc then leaves the dialog even when the data set
// chosen before is busy.
TEST_F(DataSentakuStatusTest, AStaleOwnStatusIsClearedAtTheNextStartAndEscAlwaysCloses) {
    const QString mine = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString theirs = company(2, QStringLiteral("乙株式会社"), QStringLiteral("乙"));
    TDataInfomation info;
    info.WriteIniFileDataStatus(mine, mqdsCopy);
    const Integer me = SysDef.OPCODE;
    SysDef.OPCODE = me + 1;
    info.WriteIniFileDataStatus(theirs, mqdsCopy);
    SysDef.OPCODE = me;
    SysDef.IBPATHDAT = theirs;

    auto box = std::make_unique<TDataSentakuBox>();
    box->SetOptions({QStringLiteral("SyoriType=1")});
    box->SetPrepare(true);
    box->show();
    box->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    EXPECT_EQ(status(mine), mqdsNone);
    EXPECT_EQ(status(theirs), mqdsCopy);

    BoxHook boxes;
    focus(*box, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), mrCancel);
    EXPECT_EQ(status(theirs), mqdsCopy);
}

// "更新" leaves the focus on the list: the bar shows the row's commands and F2 copies at once.
TEST_F(DataSentakuStatusTest, AfterARefreshTheFirstF2Copies) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    auto box = dialog();
    focus(*box, 1);
    BoxHook boxes(mrYes);
    box->btnListUpdate->setFocus();
    QTest::mouseClick(box->btnListUpdate, Qt::LeftButton);
    EXPECT_TRUE(boxes.texts.join('|').contains("データリストの更新を行います。"));
    // The progress window had the activation; the dialog takes it back.
    ASSERT_TRUE(QTest::qWaitForWindowActive(box.get()));
    EXPECT_TRUE(box->cxGrid1->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == box->cxGrid1);
    EXPECT_EQ(box->F[2]->text(), "F2:コピー");
    EXPECT_EQ(box->F[6]->text(), "F6:保存");
    press(Qt::Key_F2);
    EXPECT_TRUE(box->CopyWaiting());
    EXPECT_EQ(status(src), mqdsCopy);
}

// What a selection dialog's set-up meets (here an information file it may not read, as a link put
// there while it reads would be) is shown and the dialog opens: nothing leaves the set-up, which
// the menu program runs outside any handler.
TEST_F(DataSentakuStatusTest, ASetUpShowsWhatItCannotReadAndThrowsNothing) {
    const QString data = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString driveRoot = folder(QStringLiteral("Shares/S"));
    const QString share = driveRoot + QStringLiteral("/vemmerzaimu2/sv0001");
    QDir().mkpath(share);
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("/vmacc2.fdb"), share + QStringLiteral("/vmacc2.fdb")));
    settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    SysDef.KyoyuListKousin = 1;
    for (const QString& dir : {data, share}) {
        // Beyond the size an information file may have.
        QFile ini(dir + QStringLiteral("/vmacc2.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly) && ini.resize(qint64(17) << 20));
    }
    BoxHook boxes;
    auto box = std::make_unique<TDataSentakuBox>();
    box->SetOptions({QStringLiteral("SyoriType=1")});
    EXPECT_NO_THROW(box->SetPrepare(true));
    auto shared = std::make_unique<TServerSentakuBox>();
    shared->SetDrive(QStringLiteral("S"));
    EXPECT_NO_THROW(shared->SetPrepare(true));
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(data + QStringLiteral("/vmacc2.ini"))) << boxes.texts[0].toStdString();
    EXPECT_TRUE(boxes.texts[1].contains(QStringLiteral("/vemmerzaimu2/sv0001/vmacc2.ini"))) << boxes.texts[1].toStdString();
}

// A folder on the target's way replaced by a link while a box is open: paste, restore and new data
// write nothing through it.
TEST_F(DataSentakuStatusTest, ALinkPutInTheWayWhileABoxIsOpenTakesNothingOutside) {
    const QString data = SysDef.IBPATHDEF;
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    const QString mid = data + "/mid";
    const QString target = mid + "/0002";
    QDir().mkpath(target);
    create(target + "/vmacc2.fdb", schema::DatabaseKind::Company);
    execOn(target, "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU) "
                   "VALUES (1, '乙', 'C2', '乙株式会社', 1, 5, '2025-04-01', '2026-03-31')");
    addArea(2, target, QStringLiteral("乙"), {{"DATACODE", "C2"}, {"SHOUGOU", "乙株式会社"}, {"DATATYPE", 1}});
    QDir().mkpath(mid + "/0003");
    addArea(3, mid + "/0003", QString());
    const QString backups = folder(QStringLiteral("backups"));
    const QString away = folder(QStringLiteral("away")) + "/mid";
    auto box = dialog();
    focus(*box, 1);
    ASSERT_EQ(box->DataSave(backups), 1);

    // Every entry below the moved folder with its size, and the information files' text; but the
    // creation lock a new-data run holds while its wizard runs, which goes with that run.
    const auto snapshot = [&] {
        QStringList out;
        const std::function<void(const QString&)> walk = [&](const QString& dir) {
            for (const QFileInfo& f : QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name)) {
                if (f.fileName() == QLatin1String(".~creating.lock")) continue;
                out << f.filePath().mid(away.size()) + QStringLiteral(" %1").arg(f.isDir() ? -1 : f.size());
                if (f.isDir()) walk(f.filePath());
                else if (f.suffix() == "ini") out << text(f.filePath());
            }
        };
        walk(away);
        return out;
    };
    // The real folder goes elsewhere and a link takes its place.
    QStringList before;
    const auto swapIn = [&] {
        if (QFileInfo(mid).isSymLink()) return;
        ASSERT_TRUE(QDir().rename(mid, away));
        ASSERT_TRUE(QFile::link(away, mid));
        before = snapshot();
    };
    const auto swapBack = [&] {
        ASSERT_TRUE(QFileInfo(mid).isSymLink());
        QFile::remove(mid);
        ASSERT_TRUE(QDir().rename(away, mid));
        QFile::remove(mid + "/0003/vmacc2.ini");
    };
    const auto untouched = [&] {
        EXPECT_EQ(snapshot(), before);
        EXPECT_EQ(valueOn(away + "/0002", "SELECT SHOUGOU FROM ACCDEF1").toString(), "乙株式会社");
    };
    const auto inTheComparison = [&](const QString& t) {
        if (t.contains("違いが検出")) swapIn();
    };
    {
        SCOPED_TRACE("paste");
        BoxHook boxes;
        boxes.onBox = inTheComparison;
        copyPaste(*box, 1, 2);
        EXPECT_TRUE(boxes.texts.join('|').contains("違いが検出")) << boxes.texts.join('|').toStdString();
        untouched();
        EXPECT_EQ(status(src), mqdsNone);
        swapBack();
    }
    {
        SCOPED_TRACE("restore");
        BoxHook boxes;
        boxes.onBox = inTheComparison;
        focus(*box, 2);
        EXPECT_NE(box->DataRestore(backups), 1);
        EXPECT_TRUE(boxes.texts.join('|').contains("違いが検出")) << boxes.texts.join('|').toStdString();
        untouched();
        swapBack();
    }
    for (const Integer answer : {1, -1}) {
        SCOPED_TRACE(answer == 1 ? "new data made" : "new data cancelled");
        BoxHook boxes;
        pub_fnSyoriKidou = [&](const QString&, Integer, const QString&) {
            swapIn();
            return answer;
        };
        focus(*box, 3);
        box->NewData();
        untouched();
        swapBack();
    }
}

// A paste of a large data set on the user-interface thread keeps its progress window painted and
// its animation running from the start of the copy to its end, and the copy is whole.
TEST_F(DataSentakuStatusTest, ALargePastePaintsItsWindowThroughTheCopy) {
    const QString src = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    // A few hundred MB, sparse, with a mark at its end.
    const qint64 size = qint64(300) << 20;
    const QByteArray mark("the end of the padding");
    {
        QFile pad(src + "/padding.bin");
        ASSERT_TRUE(pad.open(QIODevice::WriteOnly));
        ASSERT_TRUE(pad.resize(size - mark.size()));
        ASSERT_TRUE(pad.seek(size - mark.size()));
        ASSERT_EQ(pad.write(mark), mark.size());
    }
    auto box = dialog();
    struct Sample {
        QString label;
        int frame;
        bool painted;
    };
    QList<Sample> during;
    QTimer grab;
    grab.setInterval(20);
    QObject::connect(&grab, &QTimer::timeout, [&] {
        TxAnimeProgressDialog* p = box->ProgressDialog();
        const bool copying = !QDir(SysDef.IBPATHDEF).entryList({".~work-*"}, QDir::Dirs | QDir::Hidden).isEmpty();
        if (!copying || !p->Form() || !p->Form()->isVisible()) return;
        const QImage picture = p->Form()->grab().toImage();
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 2)
            for (int x = 0; x < picture.width(); x += 2) colours.insert(picture.pixel(x, y));
        during.append({p->Label()->text(), p->Animate()->Frame(), colours.size() > 2});
    });
    grab.start();
    BoxHook boxes;
    copyPaste(*box, 1, 2);
    grab.stop();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();

    ASSERT_GE(during.size(), 5);
    QSet<int> frames;
    for (const Sample& s : std::as_const(during)) {
        EXPECT_EQ(s.label, "データのコピー中…");
        EXPECT_TRUE(s.painted);
        frames.insert(s.frame);
    }
    EXPECT_GE(frames.size(), 3);

    QFile copy(area(2) + "/padding.bin");
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.size(), size);
    ASSERT_TRUE(copy.seek(size - mark.size()));
    EXPECT_EQ(copy.readAll(), mark);
    EXPECT_EQ(status(src), mqdsNone);
    EXPECT_EQ(status(area(2)), mqdsNone);
}

} // namespace
