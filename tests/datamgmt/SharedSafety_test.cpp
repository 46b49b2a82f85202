// What the shared-data selection and the deletes of the data selection must never do to data behind
// a link: delete, write or read another company's data set by name. And what a shared paste killed
// half way leaves: the next listing of the shared selection frees it.
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "DataSentakuCommandsFixture.h"
#include "KilledChild.h"
#include "core/DataModule.h"
#include "TestSupport.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/ini/IniFile.h"
#include "platform/files/replacing_file.h"

namespace {

using namespace dscmdtest;

// Every file below `root` with its bytes, links as their targets: equal maps, equal trees.
QMap<QString, QByteArray> snapshot(const QString& root) {
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        const QString name = f.filePath().mid(root.size());
        if (f.isSymLink()) out.insert(name, "-> " + f.symLinkTarget().toUtf8());
        else if (f.isDir()) out.insert(name, "folder");
        else {
            QFile file(f.filePath());
            out.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
        }
    }
    return out;
}

class SharedSafetyTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
        // The trash of these folders' file system is the test's own.
        savedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", folder(QStringLiteral("xdg")).toUtf8());
    }
    void TearDown() override {
        qputenv("XDG_DATA_HOME", savedDataHome);
        DataListStoreFixture::TearDown();
    }
    // A real data set: a company database with a marker row and its information file.
    void dataSet(const QString& dir, const QString& shougou, Integer status = mqdsNone, Integer gassan = 0) {
        QDir().mkpath(dir);
        create(dir + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC,SHOUGOU,ENTTEXT,NENDO,KISHU,KIMATU,DATATYPE,CODETYPE) "
                                   "VALUES (1,'%1','%1',5,'2025-04-01','2026-03-31',1,1)")
                           .arg(shougou));
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", QString::number(status));
        ini.writeString("DATAINFO", "SHOUGOU", shougou);
        ini.writeString("DATAINFO", "DATALISTNAME", shougou);
        ini.writeString("DATAINFO", "KISHU", "2025/04/01");
        ini.writeString("DATAINFO", "KIMATU", "2026/03/31");
        ini.writeString("DATAINFO", "GASSANKBN", QString::number(gassan));
        ASSERT_TRUE(ini.updateFile());
    }
    QString shares() const { return driveRoot + QStringLiteral("/vemmerzaimu2"); }
    std::unique_ptr<TServerSentakuBox> sharedBox() {
        SysDef.KyoyuListKousin = 1; // the list is read from the share
        auto box = std::make_unique<TServerSentakuBox>();
        box->SetDrive(QStringLiteral("S"));
        box->SetPrepare(true);
        box->cxGrid1->setFocus();
        return box;
    }
    static bool focusShare(TServerSentakuBox& box, const QString& name) {
        TDataListGrid& g = box.Grid();
        for (int r = 0; r < g.rowCount(); ++r)
            if (g.text(r, dscol::Folder) == QStringLiteral("S:/vemmerzaimu2/") + name) {
                g.setCurrentCell(r, dscol::No);
                box.SetFuncKeyCaption();
                return true;
            }
        return false;
    }
    QString driveRoot;
    QByteArray savedDataHome;
};

TEST_F(SharedSafetyTest, DeletesWritesAndReadsNeverGoThroughALink) {
    const QString outside = folder(QStringLiteral("outside"));
    // Another company's data set behind every link.
    dataSet(outside + "/sv0002", QStringLiteral("他社株式会社"));
    dataSet(outside + "/0009", QStringLiteral("他社株式会社"));
    QDir().mkpath(outside + "/0009/keep");
    dataSet(outside + "/0009/keep", QStringLiteral("他社支店"));
    const auto before = snapshot(outside);
    const QString link = folder(QStringLiteral("aside"));

    const struct {
        const char* name;
        std::function<void()> plant; // after the share is made, before the command
        std::function<void()> run;
        bool refused; // the command is refused with a message
    } cases[] = {
        {"a link in the shared folder is no data set",
         [&] { ASSERT_TRUE(QFile::link(outside + "/0009", shares() + "/sv0005")); },
         [&] {
             auto box = sharedBox();
             EXPECT_FALSE(focusShare(*box, "sv0005"));
             EXPECT_TRUE(focusShare(*box, "sv0002"));
         },
         false},
        {"shared delete of a data set exchanged for a link after the listing", [] {},
         [&] {
             auto box = sharedBox();
             ASSERT_TRUE(focusShare(*box, "sv0002"));
             ASSERT_TRUE(QDir().rename(shares() + "/sv0002", link + "/sv0002"));
             ASSERT_TRUE(QFile::link(outside + "/0009", shares() + "/sv0002"));
             box->F5Click();
             // Nothing goes, not even the link: the data set comes back to its row when its
             // folder is put back.
             EXPECT_TRUE(QFileInfo(shares() + "/sv0002").isSymLink());
             EXPECT_TRUE(QFileInfo::exists(link + "/sv0002/vmacc2.fdb"));
             EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM SERVERDATALIST WHERE PASNAME='S:/vemmerzaimu2/sv0002'")),
                       QStringList{QStringLiteral("1")});
             ASSERT_TRUE(QFile::remove(shares() + "/sv0002"));
             ASSERT_TRUE(QDir().rename(link + "/sv0002", shares() + "/sv0002"));
         },
         true},
        {"shared delete while the shared folder is exchanged for a link", [] {},
         [&] {
             auto box = sharedBox();
             ASSERT_TRUE(focusShare(*box, "sv0002"));
             ASSERT_TRUE(QDir().rename(shares(), link + "/real"));
             ASSERT_TRUE(QFile::link(outside, shares()));
             box->F5Click();
             ASSERT_TRUE(QFile::remove(shares()));
             ASSERT_TRUE(QDir().rename(link + "/real", shares()));
             EXPECT_TRUE(QFileInfo::exists(shares() + "/sv0002/vmacc2.fdb"));
         },
         true},
        {"shared paste onto a consolidated target whose child is a link",
         [&] { ASSERT_TRUE(QFile::link(outside + "/0009", shares() + "/sv0001/002")); },
         [&] {
             auto box = sharedBox();
             ASSERT_TRUE(focusShare(*box, "sv0002"));
             box->F2Click();
             ASSERT_TRUE(box->CopyMode());
             ASSERT_TRUE(focusShare(*box, "sv0001"));
             box->F2Click();
         },
         false},
        {"shared status check meets a link in place of the information file",
         [&] {
             ASSERT_TRUE(QFile::remove(shares() + "/sv0002/vmacc2.ini"));
             ASSERT_TRUE(QFile::link(outside + "/0009/vmacc2.ini", shares() + "/sv0002/vmacc2.ini"));
         },
         [&] {
             auto box = sharedBox();
             if (!focusShare(*box, "sv0002")) return; // not listed as a data set: nothing read
             RunDataCommand(QStringLiteral("共有データの選択"), [&] { box->F2Click(); });
             EXPECT_FALSE(box->CopyMode());
         },
         true},
        {"unassigning shared data whose working folder is exchanged for a link after the listing",
         [&] {
             QDir().mkpath(area(7));
             addArea(7, area(7), QStringLiteral("共有"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
         },
         [&] {
             auto box = dialog();
             focus(*box, 7);
             ASSERT_TRUE(QDir().rename(area(7), link + "/0007"));
             ASSERT_TRUE(QFile::link(outside + "/0009", area(7)));
             box->FKeyClick(4);
             QFile::remove(area(7));
             platform::removeTreeNoFollow(link + "/0007");
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The data set a case's command left open is closed before its folder is made anew.
        if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.Close();
        platform::removeTreeNoFollow(shares());
        QFile::remove(area(7));
        dataSet(shares() + "/sv0001", QStringLiteral("甲株式会社"), mqdsNone, 1);
        dataSet(shares() + "/sv0001/001", QStringLiteral("甲支店"));
        dataSet(shares() + "/sv0002", QStringLiteral("甲株式会社"));
        try { c.plant(); } catch (const std::exception& e) { ADD_FAILURE() << "plant: " << e.what(); continue; }
        Boxes boxes;
        try { c.run(); } catch (const std::exception& e) { ADD_FAILURE() << "run: " << e.what(); }
        EXPECT_EQ(snapshot(outside), before) << "the data set behind the link changed";
        EXPECT_EQ(!boxes.texts.filter(QStringLiteral("リンク")).isEmpty() || !boxes.texts.filter(QStringLiteral("失敗")).isEmpty(),
                  c.refused)
            << boxes.texts.join('|').toStdString();
    }
}

// A listing of the share that meets a link where a folder was cannot tell what lies there: the rows
// of what it cannot read stay as they were, and the share is never taken for an empty one.
TEST_F(SharedSafetyTest, AListingThatMeetsALinkKeepsTheRowsOfWhatItCannotRead) {
    const QString outside = folder(QStringLiteral("outside"));
    dataSet(outside + "/sv0002", QStringLiteral("他社株式会社"));
    const QString aside = folder(QStringLiteral("aside")) + QStringLiteral("/real");
    const QString sql = QStringLiteral("SELECT PASNAME || '|' || ENTTEXT FROM SERVERDATALIST ORDER BY PASNAME");
    const QStringList listed{QStringLiteral("S:/vemmerzaimu2/sv0001|甲株式会社"), QStringLiteral("S:/vemmerzaimu2/sv0002|甲株式会社")};
    const struct {
        const char* name;
        QString entry, twin;
        bool said; // the link sentence
    } cases[] = {
        {"the shared folder", shares(), outside, true},
        {"a data set's folder", shares() + "/sv0002", outside + "/sv0002", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::removeTreeNoFollow(shares());
        dataSet(shares() + "/sv0001", QStringLiteral("甲株式会社"));
        dataSet(shares() + "/sv0002", QStringLiteral("甲株式会社"));
        Boxes boxes(mrYes);
        auto box = sharedBox();
        ASSERT_EQ(rows(sql), listed);
        ASSERT_TRUE(QDir().rename(c.entry, aside));
        ASSERT_TRUE(QFile::link(c.twin, c.entry));
        box->btnListUpdateClick();
        EXPECT_EQ(rows(sql), listed);
        EXPECT_EQ(!boxes.texts.filter(QStringLiteral("リンク")).isEmpty(), c.said) << boxes.texts.join('|').toStdString();
        ASSERT_TRUE(QFile::remove(c.entry));
        ASSERT_TRUE(QDir().rename(aside, c.entry));
    }
}

// Unassigning shared data frees the share and removes the working folder, both or neither: a link in
// place of the share's information file stops it before the working folder goes.
TEST_F(SharedSafetyTest, UnassigningStopsWholeAtALinkOnTheSharesSide) {
    const QString outside = folder(QStringLiteral("outside"));
    dataSet(outside + "/sv0011", QStringLiteral("他社株式会社"));
    const QString share = shares() + QStringLiteral("/sv0011");
    dataSet(share, QStringLiteral("甲株式会社"));
    TDataInfomation info;
    info.WriteIniFileKyoyuDataStatus(share, mqksExec);
    dataSet(area(11), QStringLiteral("甲株式会社")); // the working copy taken to this PC
    addArea(11, QStringLiteral("S:/vemmerzaimu2/sv0011"), QStringLiteral("共有"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}});
    const QString ini = share + QStringLiteral("/vmacc2.ini"), aside = folder(QStringLiteral("aside")) + QStringLiteral("/vmacc2.ini");
    ASSERT_TRUE(QFile::rename(ini, aside));
    ASSERT_TRUE(QFile::link(outside + "/sv0011/vmacc2.ini", ini));
    const auto before = snapshot(outside);
    Boxes boxes;
    {
        auto box = dialog();
        focus(*box, 11);
        EXPECT_FALSE(box->UnassignSharedData());
    }
    EXPECT_FALSE(boxes.texts.filter(QStringLiteral("リンク")).isEmpty()) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo::exists(area(11) + QStringLiteral("/vmacc2.fdb")));
    EXPECT_EQ(rows(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=11")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(snapshot(outside), before);
    ASSERT_TRUE(QFile::remove(ini));
    ASSERT_TRUE(QFile::rename(aside, ini));
    EXPECT_EQ(info.ReadIniValue(share, QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS")).toInt(), Integer(mqksExec));
}

// A drive left out because a link stands on its way (one another user may change, above its folder
// or at it; or its shared-data folder a link) is said with the link sentence naming the folder as
// the drive table has it; an unready drive is left out without a word, and the operator's own link
// to a drive's folder is followed.
TEST_F(SharedSafetyTest, ADriveLeftOutForALinkIsSaidAndAnUnreadyOneIsNot) {
    const QString outside = folder(QStringLiteral("outside"));
    for (const char* drive : {"T", "U", "V"}) QDir().mkpath(outside + '/' + drive + "/vemmerzaimu2");
    QDir().mkpath(shares());
    const QString open = folder(QStringLiteral("open")), mine = folder(QStringLiteral("mine"));
    ASSERT_TRUE(QFile::link(outside + "/T", open + "/T"));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0); // any account may turn the link
    ASSERT_TRUE(QFile::link(outside + "/U", mine + "/U"));
    const QString v = folder(QStringLiteral("Shares/V"));
    ASSERT_TRUE(QFile::link(outside + "/V/vemmerzaimu2", v + "/vemmerzaimu2"));
    settingsRoot.write(QStringLiteral("drives.ini"), ("[Drives]\r\nS=" + driveRoot + "\r\nT=" + open + "/T\r\nU=" + mine +
                                                      "/U\r\nV=" + v + "\r\nW=/nonexistent/ovren\r\n")
                                                         .toUtf8());
    Boxes boxes;
    auto box = std::make_unique<TServerSentakuBox>();
    box->SetDrive(QStringLiteral("T"));
    box->SetPrepare(true);
    EXPECT_EQ(box->DriveList(), (QStringList{"S", "U"}));
    EXPECT_EQ(box->Drive(), QStringLiteral("S"));
    EXPECT_EQ(boxes.texts, (QStringList{platform::linkRefusal(open + "/T"), platform::linkRefusal(v + "/vemmerzaimu2")}));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
}

// The pasted data set's information is its own as copied, with the new list name: a listed row that
// lacks the code and the kind (a list read from the database while the share could not be read, or
// written elsewhere) does not take them from it, nor leaves a consolidated target without its kind.
TEST_F(SharedSafetyTest, APasteWritesTheTargetsFactsFromTheCopiedInformationNotFromTheRow) {
    for (const QString& dir : {shares() + "/sv0001", shares() + "/sv0002"}) {
        dataSet(dir, QStringLiteral("甲株式会社"), mqdsNone, 1);
        dataSet(dir + "/001", QStringLiteral("甲株式会社"), mqdsNone, 10);
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATAINFO", "CODE", "C1");
        ASSERT_TRUE(ini.updateFile());
    }
    for (int rec : {1, 2})
        addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "S"}, {"REC", rec}, {"ENTTEXT", "甲株式会社"},
                                  {"SHOUGOU", "甲株式会社"}, {"PASNAME", QStringLiteral("S:/vemmerzaimu2/sv000%1").arg(rec)}});
    Boxes boxes;
    SysDef.KyoyuListKousin = 0; // the list is read from the database
    auto box = std::make_unique<TServerSentakuBox>();
    box->SetDrive(QStringLiteral("S"));
    box->SetPrepare(true);
    box->cxGrid1->setFocus();
    ASSERT_TRUE(focusShare(*box, QStringLiteral("sv0001")));
    ASSERT_EQ(box->Grid().text(box->Grid().currentRow(), dscol::Code), QString()); // what the row knows
    box->F2Click();
    ASSERT_TRUE(box->CopyMode());
    ASSERT_TRUE(focusShare(*box, QStringLiteral("sv0002")));
    box->F2Click();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    TDataInfomation info;
    const QString target = shares() + QStringLiteral("/sv0002");
    EXPECT_EQ(info.ReadIniValue(target, QStringLiteral("DATAINFO"), QStringLiteral("CODE")), QStringLiteral("C1"));
    EXPECT_EQ(info.ReadIniValue(target, QStringLiteral("DATAINFO"), QStringLiteral("GASSANKBN")), QStringLiteral("1"));
    EXPECT_EQ(info.ReadIniValue(target, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME")), QStringLiteral("甲株式会社～コピー"));
    EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/001/vmacc2.fdb")));
}

// ---- kill -9 during the shared paste -------------------------------------------------------------

// The child's part: one shared paste on the share named by the environment, announced on stdout
// before it starts; registered only in the child, so no run of the tests sees it.
const char* const kChildShare = "OVREN_TEST_KILLED_PASTE_SHARE";

class KilledPasteChild : public SharedSafetyTest {
public:
    void TestBody() override {
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + qgetenv(kChildShare) + "\r\n");
        driveRoot = QString::fromUtf8(qgetenv(kChildShare));
        auto box = sharedBox();
        ASSERT_TRUE(focusShare(*box, "sv0001"));
        box->F2Click();
        ASSERT_TRUE(box->CopyMode());
        ASSERT_TRUE(focusShare(*box, "sv0002"));
        QElapsedTimer clock;
        std::cout << "paste" << std::endl;
        clock.start();
        box->F2Click();
        std::cout << "pasted " << clock.elapsed() << std::endl;
    }
};

[[maybe_unused]] const bool kChildRegistered = [] {
    if (qEnvironmentVariableIsEmpty(kChildShare)) return false;
    testing::RegisterTest("KilledPasteChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> SharedSafetyTest* { return new KilledPasteChild; });
    return true;
}();

TEST_F(SharedSafetyTest, ASharedPasteKilledAtAnyMomentIsFreedByTheNextListing) {
    // A source big enough that the copy takes a while; the target is a free area.
    dataSet(shares() + "/sv0001", QStringLiteral("甲株式会社"));
    {
        QFile big(shares() + "/sv0001/big.dat");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 48; ++i) big.write(block);
    }
    QDir().mkpath(shares() + "/sv0002");
    const int runs = qEnvironmentVariableIntValue("OVREN_KILLED_PASTE_RUNS") > 0 ? qEnvironmentVariableIntValue("OVREN_KILLED_PASTE_RUNS") : 4;
    std::mt19937 random(66);
    qint64 span = -1; // how long an undisturbed paste takes, from the first run
    int killedInside = 0;
    for (int run = 0; run <= runs; ++run) {
        SCOPED_TRACE(run);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildShare, driveRoot);
        env.insert("TMPDIR", folder(QStringLiteral("child%1").arg(run)));
        killedchild::Child child(QStringLiteral("KilledPasteChild.Run"), env, "paste", "pasted");
        ASSERT_TRUE(child.started());
        if (span < 0) {
            span = child.finish().value(0).toLongLong() + 1;
            ASSERT_GT(span, 1);
            // The undisturbed run pastes the whole copy: the moments below lie inside a real paste.
            ASSERT_EQ(QFileInfo(shares() + "/sv0002/big.dat").size(), 48 << 20);
        } else if (child.killAfter(int(random() % quint32(span)))) {
            ++killedInside;
        }
        // The operator lists the share again: nothing of the paste is left busy or half made.
        auto box = sharedBox();
        box.reset();
        EXPECT_EQ(status(shares() + "/sv0001"), mqdsNone);
        if (QFileInfo::exists(shares() + "/sv0002/vmacc2.ini")) {
            EXPECT_EQ(status(shares() + "/sv0002"), mqdsNone);
        }
        EXPECT_EQ(QDir(shares()).entryList({".~*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
        EXPECT_EQ(QDir(shares() + "/sv0002").entryList({".~*"}, QDir::AllEntries | QDir::Hidden), QStringList{});
        // The target is either as it was (empty) or the whole copy.
        if (QFileInfo::exists(shares() + "/sv0002/big.dat")) {
            EXPECT_EQ(QFileInfo(shares() + "/sv0002/big.dat").size(), 48 << 20);
        }
        platform::removeTreeNoFollow(shares() + "/sv0002");
        QDir().mkpath(shares() + "/sv0002");
    }
    std::cout << killedInside << " of " << runs << " runs killed during the paste (span " << span << " ms)\n";
    EXPECT_GT(killedInside, 0);
}

} // namespace
