// What a paste refused at its very last moment leaves: its consolidated target whole, with its
// child data sets and list rows; what the operator reads when a link keeps a pasted or listed
// database out of reach: the link, never a failure or a broken database. And what data commands
// that die half way (kill -9, a lost display) leave: the next listing sweeps it, frees the statuses
// of runs that are gone (never a live one's), lists no hidden folder, and no later copy carries one.
//
// OVREN_KILLED_RUNS sets the killed runs per command (a few by default; 20 for a run by hand).
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLockFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <iostream>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "DataSentakuCommandsFixture.h"
#include "RefusedRename.h"
#include "TestSupport.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/ini/IniFile.h"
#include "platform/signals/ending_signals.h"

namespace {

using namespace dscmdtest;

const QString kLinkRefused =
    QStringLiteral("コピー元または貼り付け先のフォルダがリンクか、データフォルダの外を指しているため、貼り付けは行えません。");

// The child process's part: the world of the parent (named by the first variable) and one command
// (the second), announced on stdout before it starts. Registered only in the child.
const char* const kChildBase = "OVREN_TEST_LEFTOVERS_BASE";
const char* const kChildCommand = "OVREN_TEST_LEFTOVERS_COMMAND";

// The rows one list has and the other not, for a failure's message.
std::string rowDifferences(const QStringList& was, const QStringList& is) {
    QStringList out;
    for (const QString& r : was)
        if (!is.contains(r)) out << QStringLiteral("gone: ") + r;
    for (const QString& r : is)
        if (!was.contains(r)) out << QStringLiteral("added: ") + r;
    return out.join('\n').toStdString();
}

// The names whose facts differ between two trees, for a failure's message.
std::string differences(const QMap<QString, QByteArray>& was, const QMap<QString, QByteArray>& is) {
    QStringList out;
    for (auto it = was.cbegin(); it != was.cend(); ++it)
        if (!is.contains(it.key())) out << it.key() + QStringLiteral(" gone");
        else if (is.value(it.key()) != it.value()) out << it.key() + QStringLiteral(" changed");
    for (auto it = is.cbegin(); it != is.cend(); ++it)
        if (!was.contains(it.key())) out << it.key() + QStringLiteral(" added");
    return out.join(QStringLiteral(", ")).toStdString();
}

// The hidden entries (a run's working folder, its lock, the engine's private name) of the folders.
std::string hiddenIn(const QStringList& folders) {
    QStringList out;
    for (const QString& f : folders)
        for (const QString& name : QDir(f).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (name.startsWith(QLatin1Char('.'))) out << f + QLatin1Char('/') + name;
    return out.join(' ').toStdString();
}

void copyTree(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QFileInfo& f : QDir(from).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        if (f.isDir()) copyTree(f.filePath(), to + QLatin1Char('/') + f.fileName());
        else QFile::copy(f.filePath(), to + QLatin1Char('/') + f.fileName());
    }
}

class LeftoversTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        commandSettings();
        SysDef.KyoyuListKousin = 1; // the shared list is read from the share each time
        if (qEnvironmentVariableIsSet(kChildBase)) return; // the child opens the parent's world
        // The data folder lies below a folder of its own, which a test may exchange for a link.
        SysDef.IBPATHDEF = folder(QStringLiteral("base/DATA"));
        openDefinition();
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    }
    void TearDown() override {
        datamgmt::WorkFolderSwap::setLastMomentForTests({});
        pub_fnSyoriKidou = nullptr;
        DataListStoreFixture::TearDown();
    }

    QString shares() const { return driveRoot + QStringLiteral("/vemmerzaimu2"); }

    // Every entry below `root`: a file by its bytes, a link by its target, a folder by its name. A
    // company database by its file (device and inode: the very file, not a copy) and what it holds:
    // any attachment, a read too, rewrites its header page.
    static QMap<QString, QByteArray> treeBytes(const QString& root) {
        QMap<QString, QByteArray> out;
        QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo f(it.next());
            const QString name = f.filePath().mid(root.size());
            struct stat st {};
            if (f.isSymLink()) {
                out.insert(name, "-> " + f.symLinkTarget().toUtf8());
            } else if (f.isDir()) {
                out.insert(name, "folder");
            } else if (f.fileName() == DataFile && ::stat(QFile::encodeName(f.filePath()).constData(), &st) == 0) {
                out.insert(name, QByteArray::number(quint64(st.st_dev)) + ':' + QByteArray::number(quint64(st.st_ino)) + ' ' +
                                     rowsOn(f.path(), QStringLiteral("SELECT * FROM ACCDEF1")).join('|').toUtf8());
            } else {
                QFile file(f.filePath());
                out.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable"));
            }
        }
        return out;
    }

    // A company data set of `shougou` in `dir` with its information file, free; kind 1 makes it a
    // consolidated parent with one child data set in "001".
    void dataSet(const QString& dir, const QString& shougou, int kind = 0) {
        if (blank.isEmpty()) {
            // One company database made from the schema, copied for every data set: much quicker.
            blank = folder(QStringLiteral("blank")) + QStringLiteral("/vmacc2.fdb");
            create(blank, schema::DatabaseKind::Company);
        }
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(blank, dir + QStringLiteral("/vmacc2.fdb")));
        execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU) "
                                   "VALUES (1, '%1', 'C1', '%1', 1, 1, 5, '2025-04-01', '2026-03-31')")
                           .arg(shougou));
        if (kind == 1) {
            for (const auto& [code, value] : {std::pair{"合算データ区分", 1}, std::pair{"合算データ数", 1}})
                execOn(dir, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '%1', '整数', '%2') "
                                           "MATCHING (AGROUP, ACODE)")
                                .arg(QString::fromUtf8(code))
                                .arg(value));
        }
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        ini.writeString("DATASTS", "STATUS", QString::number(mqdsNone));
        ini.writeString("DATAINFO", "SHOUGOU", shougou);
        ini.writeString("DATAINFO", "DATALISTNAME", shougou);
        ini.writeString("DATAINFO", "KISHU", "2025/04/01");
        ini.writeString("DATAINFO", "KIMATU", "2026/03/31");
        ini.writeString("DATAINFO", "GASSANKBN", QString::number(kind == 1 ? 1 : kind));
        ASSERT_TRUE(ini.updateFile());
        if (kind == 1) dataSet(dir + QStringLiteral("/001"), shougou + QStringLiteral("支店"), 10);
    }

    // The list's rows, all of them, as the definition database holds them.
    QStringList listRows() {
        QStringList out;
        for (const char* sql : {"SELECT * FROM DATALIST ORDER BY REC", "SELECT * FROM CHILD_DATALIST ORDER BY REC, ROWNO",
                                "SELECT * FROM SERVERDATALIST ORDER BY REC", "SELECT * FROM CHILD_SERVERDATALIST ORDER BY PASNAME"})
            out << rows(QLatin1String(sql));
        return out;
    }
    void clearRows() {
        for (const char* table : {"DATALIST", "CHILD_DATALIST", "SERVERDATALIST", "CHILD_SERVERDATALIST"}) {
            TIBTransaction t(&dm->IBDatabaseDEF);
            t.StartTransaction();
            TIBSQL q(&dm->IBDatabaseDEF, &t);
            q.SetSQL(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            q.ExecQuery();
            q.Close();
            t.Commit();
        }
    }
    // The data folder's rows: 1 the source, 2 the target (both consolidated when asked, each child
    // with its row), 3 an empty area, 4 another.
    void dataRows(bool consolidated) {
        const QVariantMap facts{{"DATACODE", "C1"}, {"SHOUGOU", QStringLiteral("甲株式会社")}, {"DATATYPE", 1},
                                {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}};
        QVariantMap kind = facts;
        kind.insert(QStringLiteral("GASSAN"), consolidated ? 1 : 0);
        addArea(1, area(1), QStringLiteral("甲"), kind);
        addArea(2, area(2), QStringLiteral("乙"), kind);
        if (consolidated) {
            for (const auto& [rec, name] : {std::pair{1, QStringLiteral("甲支店")}, std::pair{2, QStringLiteral("乙支店")}})
                addRow("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", area(rec) + "/001"},
                                          {"ENTTEXT", name}, {"GASSAN", 10}});
        }
        addArea(3, area(3), QString());
        addArea(4, area(4), QString());
    }

    // Runs one command of the child part on the parent's world: the definition database is the
    // child's while it runs. `killAfterMs` >= 0 kills it that long after it announced the command.
    struct ChildEnd {
        bool finished = false; // ended on its own
        int exitCode = -1;
        qint64 spanMs = -1; // how long the command took, when it said so
        QByteArray said;
    };
    ChildEnd runChild(const QString& command, qint64 killAfterMs = -1) {
        ChildEnd end;
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        dm->IBDatabaseDEF.Close();
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildBase, tmp.path());
        env.insert(kChildCommand, command);
        env.insert("TMPDIR", folder(QStringLiteral("child")));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=LeftoversChild.Run"});
        EXPECT_TRUE(child.waitForStarted(testsupport::ChildDeadlineMs));
        while (!end.said.contains("go\n") && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            end.said += child.readAllStandardOutput();
        }
        if (killAfterMs >= 0 && end.said.contains("go\n")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(killAfterMs));
            if (child.state() == QProcess::Running) ::kill(pid_t(child.processId()), SIGKILL);
        }
        EXPECT_TRUE(child.waitForFinished(testsupport::ChildDeadlineMs));
        end.said += child.readAllStandardOutput() + child.readAllStandardError();
        end.finished = child.exitStatus() == QProcess::NormalExit;
        end.exitCode = child.exitCode();
        if (const int at = end.said.indexOf("done "); at >= 0) end.spanMs = end.said.mid(at + 5).split('\n').first().toLongLong();
        dm->IBDatabaseDEF.Open();
        return end;
    }

    // Runs a paste's second half (around a test's own steps).
    using PasteHalf = std::function<void(const std::function<void()>& AHalf)>;

    // Pastes row `from` onto row `to` in the data selection.
    void paste(Integer from = 1, Integer to = 2, const PasteHalf& around = {}) {
        auto box = dialog();
        focus(*box, from);
        box->FKeyClick(2);
        ASSERT_TRUE(box->CopyWaiting());
        focus(*box, to);
        const auto half = [&] { box->FKeyClick(2); };
        if (around) around(half);
        else half();
    }
    // Pastes sv0001 onto sv0002 in the shared selection.
    void sharedPaste(const PasteHalf& around = {}) {
        auto box = std::make_unique<TServerSentakuBox>();
        box->SetDrive(QStringLiteral("S"));
        box->SetPrepare(true);
        box->cxGrid1->setFocus();
        auto focusShare = [&](const QString& name) {
            TDataListGrid& g = box->Grid();
            for (int r = 0; r < g.rowCount(); ++r)
                if (g.text(r, dscol::Folder) == QStringLiteral("S:/vemmerzaimu2/") + name) {
                    g.setCurrentCell(r, dscol::No);
                    box->SetFuncKeyCaption();
                    return true;
                }
            return false;
        };
        ASSERT_TRUE(focusShare(QStringLiteral("sv0001")));
        box->F2Click();
        ASSERT_TRUE(box->CopyMode());
        ASSERT_TRUE(focusShare(QStringLiteral("sv0002")));
        const auto half = [&] { box->F2Click(); };
        if (around) around(half);
        else half();
    }

    // The shared selection lists the share (and writes its rows).
    void listShare() {
        TServerSentakuBox box;
        box.SetDrive(QStringLiteral("S"));
        box.SetPrepare(true);
    }
    // A fresh world for a paste: the source and the consolidated target with its child (on the share
    // or in the data folder), their rows, and what the lists make of them before the paste.
    std::pair<QString, QString> pasteWorld(bool shared) {
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        platform::removeTreeNoFollow(SysDef.IBPATHDEF + "/0001");
        platform::removeTreeNoFollow(SysDef.IBPATHDEF + "/0002");
        platform::removeTreeNoFollow(shares());
        clearRows();
        const QString source = shared ? shares() + "/sv0001" : area(1);
        const QString target = shared ? shares() + "/sv0002" : area(2);
        dataSet(source, QStringLiteral("甲株式会社"), 1);
        dataSet(target, QStringLiteral("甲株式会社"), 1);
        execOn(target + "/001", "UPDATE ACCDEF1 SET ENTTEXT='乙支店'");
        dataRows(true);
        if (shared) {
            listShare();
        } else {
            // The target's information file as the paste's comparison makes it anew from its
            // database (which carries the row's name): what a refused paste reads, not changes.
            execOn(target, "UPDATE ACCDEF1 SET ENTTEXT='乙'");
            dialog()->DataListRefresh(-1);
            TDataInfomation().InitIniFile(target, QString());
        }
        EXPECT_TRUE(QFileInfo::exists(target + "/001/vmacc2.fdb"));
        return {source, target};
    }

    QString blank, driveRoot;
};

// ---- the child's part ------------------------------------------------------------------------

class LeftoversChild : public LeftoversTest {
public:
    void TestBody() override {
        const QString base = QString::fromUtf8(qgetenv(kChildBase));
        const QString command = QString::fromUtf8(qgetenv(kChildCommand));
        SysDef.IBPATHDEF = base + QStringLiteral("/base/DATA");
        driveRoot = base + QStringLiteral("/Shares/S");
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
        dm->IBDatabaseDEF.DatabaseName = testsupport::databaseName(SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb"));
        dm->IBDatabaseDEF.Params = credentials();
        dm->IBDatabaseDEF.Open();
        dm->SetSystemDBVersion();
        Boxes boxes;
        // The display goes away right before the swap's last look at the target.
        if (command.startsWith(QLatin1String("lost-")))
            datamgmt::WorkFolderSwap::setLastMomentForTests([] { platform::endOnLostDisplay(2); });
        // The wizard takes its time, as the operator does.
        pub_fnSyoriKidou = [](const QString&, Integer, const QString&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            return Integer(1);
        };
        std::unique_ptr<TDataSentakuBox> box;
        if (!command.contains(QLatin1String("shared"))) box = dialog();
        QElapsedTimer clock;
        std::cout << "go" << std::endl;
        clock.start();
        if (command == QLatin1String("paste") || command == QLatin1String("lost-paste")) {
            box.reset();
            paste();
        } else if (command == QLatin1String("lost-shared-paste")) {
            sharedPaste();
        } else if (command == QLatin1String("restore")) {
            focus(*box, 2);
            box->DataRestore(base + QStringLiteral("/backups"));
        } else if (command == QLatin1String("save")) {
            focus(*box, 2);
            box->DataSave(base + QStringLiteral("/saves"));
        } else if (command == QLatin1String("new-data")) {
            focus(*box, 3);
            box->NewData();
        }
        std::cout << "done " << clock.elapsed() << std::endl;
        for (const QString& text : std::as_const(boxes.texts)) std::cout << "said " << text.toStdString() << std::endl;
    }
};

[[maybe_unused]] const bool kChildRegistered = [] {
    if (qEnvironmentVariableIsEmpty(kChildBase)) return false;
    testing::RegisterTest("LeftoversChild", "Run", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> LeftoversTest* { return new LeftoversChild; });
    return true;
}();

// ---- a paste refused at its last moment ------------------------------------------------------

TEST_F(LeftoversTest, APasteRefusedAtItsLastMomentLeavesTheTargetItsChildrenAndRows) {
    enum class Late { Link, ExchangeFails, LostDisplay };
    const struct {
        const char* name;
        bool shared;
        Late late;
    } cases[] = {
        {"a link put in the target's place", false, Late::Link},
        {"the final exchange failing", false, Late::ExchangeFails},
        {"the display lost", false, Late::LostDisplay},
        {"shared: a link put in the target's place", true, Late::Link},
        {"shared: the final exchange failing", true, Late::ExchangeFails},
        {"shared: the display lost", true, Late::LostDisplay},
    };
    const QString outside = folder(QStringLiteral("outside"));
    dataSet(outside + QStringLiteral("/other"), QStringLiteral("他社株式会社"));
    const auto outsideBefore = treeBytes(outside);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [source, target] = pasteWorld(c.shared);
        const auto targetBefore = treeBytes(target);
        const QStringList rowsBefore = listRows();
        ASSERT_FALSE(rowsBefore.filter(QStringLiteral("/001|")).isEmpty()) << rowsBefore.join('\n').toStdString();

        const QString aside = QFileInfo(target).path() + "/.aside";
        QStringList said;
        if (c.late == Late::LostDisplay) {
            const ChildEnd end = runChild(c.shared ? "lost-shared-paste" : "lost-paste");
            EXPECT_TRUE(end.finished);
            EXPECT_EQ(end.exitCode, 2) << end.said.toStdString();
        } else {
            // Planted or armed once the copy is complete, right before the swap's last looks.
            std::optional<RefuseRenameOnto> refuse;
            datamgmt::WorkFolderSwap::setLastMomentForTests([&] {
                if (c.late == Late::Link) {
                    ASSERT_TRUE(QDir().rename(target, aside));
                    ASSERT_TRUE(QFile::link(outside + "/other", target));
                } else {
                    refuse.emplace(QFileInfo(target).fileName());
                }
            });
            Boxes boxes;
            if (c.shared) sharedPaste();
            else paste();
            datamgmt::WorkFolderSwap::setLastMomentForTests({});
            refuse.reset();
            said = boxes.texts;
            if (c.late == Late::Link) {
                ASSERT_TRUE(QFile::remove(target));
                ASSERT_TRUE(QDir().rename(aside, target));
            }
        }
        EXPECT_EQ(differences(targetBefore, treeBytes(target)), "");
        EXPECT_EQ(rowDifferences(rowsBefore, listRows()), "");
        EXPECT_EQ(status(source), mqdsNone);
        EXPECT_EQ(hiddenIn({QFileInfo(target).path(), target}), "");
        EXPECT_EQ(differences(outsideBefore, treeBytes(outside)), "");
        if (c.late == Late::Link) {
            EXPECT_EQ(said, QStringList{kLinkRefused});
        } else if (c.late == Late::ExchangeFails) {
            // The failed step and its cause, by the target's name, between the two sentences.
            ASSERT_EQ(said.size(), 1);
            EXPECT_EQ(said.first(), QStringLiteral("データのコピーに失敗しました。\r置き換え: %1\r入出力エラーが発生しました。\r"
                                                   "貼り付け先のデータは変更されていません。")
                                        .arg(target));
        }
    }
}

TEST_F(LeftoversTest, APasteOntoAConsolidatedTargetThatSucceedsReplacesItsChildren) {
    dataSet(area(1), QStringLiteral("甲株式会社"), 1);
    dataSet(area(2), QStringLiteral("甲株式会社"), 1);
    execOn(area(2) + "/001", "UPDATE ACCDEF1 SET ENTTEXT='乙支店'");
    dataRows(true);
    Boxes boxes;
    paste();
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
    // The copy is whole and named; the old child went with the old folder, its row after, and the
    // source's child takes its place.
    EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲～コピー"));
    EXPECT_EQ(TDataInfomation().ReadIniValue(area(2), QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME")),
              QStringLiteral("甲～コピー"));
    EXPECT_EQ(valueOn(area(2) + "/001", "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲株式会社支店"));
    EXPECT_EQ(rows("SELECT PASNAME, ENTTEXT FROM CHILD_DATALIST WHERE REC=2").join('\n').toStdString(),
              (area(2) + "/001|甲支店").toStdString());
    EXPECT_EQ(status(area(2)), mqdsNone);
    EXPECT_EQ(hiddenIn({SysDef.IBPATHDEF, area(2)}), "");
}

// ---- a paste whose file steps fail one by one -------------------------------------------------

// Every file step a paste onto a consolidated target takes (a rename, a link, a file made or
// written below the test's folders) made to fail in turn, in both dialogs: the target and every
// list row are as before and the one box says so, with the cause and the operator's names; or, when
// the step failed came after the target was replaced, the copy is whole and nothing but the
// source's status is said. The last run, with no step failed, says nothing.
TEST_F(LeftoversTest, APasteFailingAtAnyFileStepLeavesTheTargetAndSaysSo) {
    for (const bool shared : {false, true}) {
        const auto [source, target] = pasteWorld(shared);
        const QString pristine = folder(shared ? QStringLiteral("pristine-shared") : QStringLiteral("pristine"));
        copyTree(source, pristine + "/source");
        copyTree(target, pristine + "/target");
        int failures = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE((shared ? "shared, step " : "step ") + std::to_string(n));
            if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
            for (const auto& [from, to] : {std::pair{pristine + "/source", source}, std::pair{pristine + "/target", target}}) {
                platform::removeTreeNoFollow(to);
                copyTree(from, to);
            }
            clearRows();
            dataRows(true);
            if (shared) listShare();
            const auto targetBefore = treeBytes(target);
            const QStringList rowsBefore = listRows();
            Boxes boxes;
            bool failed = false;
            const PasteHalf failing = [&, n](const std::function<void()>& half) {
                const FailNthStep fail(tmp.path(), n);
                RunDataCommand(QStringLiteral("データ選択"), half);
                failed = fail.failed();
            };
            if (shared) sharedPaste(failing);
            else paste(1, 2, failing);
            const QString said = boxes.texts.join(QLatin1Char('|'));
            EXPECT_FALSE(said.contains(QStringLiteral("/.")) || said.contains(QStringLiteral("/proc/"))) << said.toStdString();
            EXPECT_EQ(hiddenIn({QFileInfo(target).path(), target}), "");
            const std::string changes = differences(targetBefore, treeBytes(target));
            if (failed && changes.empty()) {
                ++failures;
                EXPECT_EQ(rowDifferences(rowsBefore, listRows()), "");
                EXPECT_EQ(status(source), mqdsNone);
                ASSERT_EQ(boxes.texts.size(), 1) << said.toStdString();
                EXPECT_TRUE(said.startsWith(QStringLiteral("データのコピーに失敗しました。\r")) &&
                            said.endsWith(QStringLiteral("\r貼り付け先のデータは変更されていません。")) &&
                            said.count(QLatin1Char('\r')) >= 2)
                    << said.toStdString();
                continue;
            }
            // Replaced: the copy whole and free, its rows the copy's.
            EXPECT_TRUE(TDataInfomation()
                            .ReadIniValue(target, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"))
                            .endsWith(QStringLiteral("～コピー")))
                << changes;
            EXPECT_EQ(status(target), mqdsNone);
            EXPECT_TRUE(QFileInfo::exists(target + "/001/vmacc2.fdb"));
            if (!failed) {
                EXPECT_EQ(said, QString());
                break;
            }
            // A step after the replacement: only the source's status, which could not be freed.
            for (const QString& text : std::as_const(boxes.texts))
                EXPECT_TRUE(text.startsWith(QStringLiteral("データの状態を元に戻せませんでした。\r") + source)) << text.toStdString();
        }
        std::cout << (shared ? "shared" : "data") << ": " << failures << " failed steps left the target as it was" << std::endl;
        EXPECT_GT(failures, 10);
    }
}

// ---- what is said when a link keeps a database out of reach ----------------------------------

// Puts a link to `twin` (which holds real data) in the place of `entry` while it lives, and the
// entry back after.
class LinkInPlace {
public:
    LinkInPlace(QString entry, const QString& twin) : entry_(std::move(entry)), aside_(entry_ + QStringLiteral(".aside")) {
        EXPECT_TRUE(QFile::rename(entry_, aside_));
        EXPECT_TRUE(QFile::link(twin, entry_));
    }
    ~LinkInPlace() {
        QFile::remove(entry_);
        QFile::rename(aside_, entry_);
    }
    LinkInPlace(const LinkInPlace&) = delete;
    LinkInPlace& operator=(const LinkInPlace&) = delete;

private:
    QString entry_, aside_;
};

TEST_F(LeftoversTest, ALinkThatKeepsADatabaseOutOfReachIsSaidAsTheLink) {
    dataSet(area(1), QStringLiteral("甲株式会社"));
    dataSet(area(2), QStringLiteral("甲株式会社"));
    dataRows(false);
    execOn(area(2), "UPDATE ACCDEF1 SET ENTTEXT='乙'");
    SysDef.DataHasonFlg = 1;
    // The other company's world where links lead: the same folders, its own data.
    const QString base = QFileInfo(SysDef.IBPATHDEF).path();
    const QString outside = folder(QStringLiteral("outside"));
    for (const QString& rel : {QStringLiteral("/DATA/0001"), QStringLiteral("/DATA/0002"), QStringLiteral("/DATA/0002/001")})
        dataSet(outside + "/base" + rel, QStringLiteral("他社株式会社"));
    const auto outsideBefore = treeBytes(outside);
    auto damaged = [](TDataSentakuBox& box) { return box.Grid().text(box.Grid().currentRow(), dscol::DataStatus) == "1"; };
    auto onlyTheLink = [](const QStringList& said, const QString& path) {
        const QString sentence = platform::linkRefusal(path);
        return !said.isEmpty() && said.filter(sentence).size() == said.size();
    };

    {
        SCOPED_TRACE("refresh with the folder above the data folder a link");
        auto box = dialog();
        focus(*box, 1);
        Boxes boxes;
        {
            const LinkInPlace link(base, outside + "/base");
            box->DataListRefresh(box->Grid().currentRow());
        }
        // The data folder's door was held before the link came: the refresh reads its own data
        // set through it, or says the link.
        EXPECT_TRUE(boxes.texts.isEmpty() || onlyTheLink(boxes.texts, area(1))) << boxes.texts.join('|').toStdString();
        EXPECT_FALSE(damaged(*box));
    }
    {
        SCOPED_TRACE("a paste whose folder above the data folder becomes a link once the copy is in place");
        Boxes boxes;
        std::optional<LinkInPlace> link;
        datamgmt::WorkFolderSwap::setLastMomentForTests([&] { link.emplace(base, outside + "/base"); });
        auto box = dialog();
        focus(*box, 1);
        box->FKeyClick(2);
        ASSERT_TRUE(box->CopyWaiting());
        focus(*box, 2);
        box->FKeyClick(2);
        datamgmt::WorkFolderSwap::setLastMomentForTests({});
        ASSERT_TRUE(link.has_value());
        link.reset();
        // The copy was finished before it took the target's place: in place whole (its list name
        // the copy's), free, not called damaged, and nothing said failed.
        EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲～コピー"));
        EXPECT_EQ(status(area(2)), mqdsNone);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        focus(*box, 2);
        EXPECT_FALSE(damaged(*box));
    }
    {
        SCOPED_TRACE("a child's database pasted while its information file becomes a link");
        // The paste above replaced the parent: made again, with its child listed.
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        platform::removeTreeNoFollow(area(2));
        dataSet(area(2), QStringLiteral("甲株式会社"), 1);
        clearRows();
        dataRows(true);
        Boxes boxes;
        std::optional<LinkInPlace> link;
        datamgmt::WorkFolderSwap::setLastMomentForTests(
            [&] { link.emplace(area(2) + "/001/vmacc2.ini", outside + "/base/DATA/0002/001/vmacc2.ini"); });
        auto box = dialog();
        focus(*box, 1);
        box->FKeyClick(2);
        ASSERT_TRUE(box->CopyWaiting());
        focus(*box, 2, 0);
        // As the key runs it: what the command meets ends in a box.
        RunDataCommand(QStringLiteral("データ選択"), [&] { box->FKeyClick(2); });
        datamgmt::WorkFolderSwap::setLastMomentForTests({});
        // The information file was finished beside the database and took the link's place with
        // it: the link went as a link, nothing was written through it, and nothing failed.
        EXPECT_FALSE(QFileInfo(area(2) + "/001/vmacc2.ini").isSymLink());
        link.reset();
        EXPECT_TRUE(boxes.texts.filter(QStringLiteral("/proc/")).isEmpty()) << boxes.texts.join('|').toStdString();
        // (The comparison's question about the data sets' differences is asked as ever.)
        EXPECT_TRUE(boxes.texts.filter(QRegularExpression(QStringLiteral("失敗|リンク"))).isEmpty()) << boxes.texts.join('|').toStdString();
    }
    EXPECT_EQ(differences(outsideBefore, treeBytes(outside)), "");
}

// ---- killed half way ---------------------------------------------------------------------------

enum class Killed { Paste, Restore, NewData, Save };

class KilledRunTest : public LeftoversTest, public ::testing::WithParamInterface<Killed> {};

TEST_P(KilledRunTest, TheNextListingSweepsWhatItLeftAndFreesItsStatuses) {
    const Killed command = GetParam();
    // The source with a large file, so that the copy takes a while; the backup restored is its own.
    dataSet(area(1), QStringLiteral("甲株式会社"));
    {
        QFile big(area(1) + "/big.dat");
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 48; ++i) big.write(block);
    }
    execOn(area(1), "UPDATE ACCDEF1 SET ENTTEXT='甲'");
    dataSet(area(2), QStringLiteral("甲株式会社"));
    execOn(area(2), "UPDATE ACCDEF1 SET ENTTEXT='乙'");
    dataRows(false);
    const QString backups = folder(QStringLiteral("backups")), saves = folder(QStringLiteral("saves"));
    {
        auto box = dialog();
        focus(*box, 1);
        ASSERT_EQ(box->DataSave(backups), 1);
    }
    const QString pristine = folder(QStringLiteral("pristine"));
    copyTree(area(2), pristine + "/0002");
    const char* name = command == Killed::Paste     ? "paste"
                       : command == Killed::Restore ? "restore"
                       : command == Killed::NewData ? "new-data"
                                                    : "save";
    auto reset = [&] {
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.Close();
        platform::removeTreeNoFollow(area(2));
        platform::removeTreeNoFollow(area(3));
        platform::removeTreeNoFollow(saves + "/vmacc2.fbk");
        copyTree(pristine + "/0002", area(2));
        clearRows();
        dataRows(false);
    };
    // An undisturbed run first: it does its work, and how long it takes sets the span of the moments.
    const ChildEnd whole = runChild(name);
    ASSERT_TRUE(whole.finished && whole.exitCode == 0 && whole.spanMs >= 0) << whole.said.toStdString();
    switch (command) {
    case Killed::Paste: EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲～コピー")); break;
    case Killed::Restore: EXPECT_EQ(valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString(), QStringLiteral("甲")); break;
    case Killed::NewData: EXPECT_EQ(status(area(3)), mqdsNone); break;
    case Killed::Save: EXPECT_TRUE(QFileInfo::exists(saves + "/vmacc2.fbk")); break;
    }

    const int runs = qEnvironmentVariableIntValue("OVREN_KILLED_RUNS") > 0 ? qEnvironmentVariableIntValue("OVREN_KILLED_RUNS") : 3;
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    int killedInside = 0;
    for (int run = 0; run < runs; ++run) {
        SCOPED_TRACE(run);
        reset();
        const qint64 moment = random() % quint32(whole.spanMs + 1);
        const ChildEnd end = runChild(name, moment);
        if (!end.finished) ++killedInside;
        // The operator opens the list again.
        dialog().reset();
        EXPECT_EQ(hiddenIn({SysDef.IBPATHDEF, area(1), area(2), area(3)}), "") << "killed at " << moment << " ms";
        EXPECT_FALSE(QFileInfo::exists(area(2) + "/vmacc2.fb_"));
        for (Integer rec : {1, 2, 3})
            if (QFileInfo::exists(TDataInfomation::IniFileName(area(rec)))) {
                EXPECT_EQ(status(area(rec)), mqdsNone) << rec;
            }
        // The target is as it was or the whole new data set.
        if (command == Killed::Paste || command == Killed::Restore) {
            const QString name = valueOn(area(2), "SELECT ENTTEXT FROM ACCDEF1").toString();
            EXPECT_TRUE(name == QStringLiteral("乙") || name == QStringLiteral("甲") || name == QStringLiteral("甲～コピー"))
                << name.toStdString();
        }
    }
    std::cout << name << ": " << killedInside << " of " << runs << " runs killed inside (span " << whole.spanMs
              << " ms, seed " << seed << ")\n";
    // A later copy of what the runs touched carries nothing hidden.
    reset();
    paste(2, 4);
    EXPECT_TRUE(QFileInfo::exists(area(4) + "/vmacc2.fdb"));
    EXPECT_EQ(hiddenIn({area(4)}), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, KilledRunTest, ::testing::Values(Killed::Paste, Killed::Restore, Killed::NewData, Killed::Save),
                         [](const ::testing::TestParamInfo<Killed>& info) {
                             switch (info.param) {
                             case Killed::Paste: return "Paste";
                             case Killed::Restore: return "Restore";
                             case Killed::NewData: return "NewData";
                             case Killed::Save: return "Save";
                             }
                             return "";
                         });

// ---- listings and copies ---------------------------------------------------------------------

TEST_F(LeftoversTest, ListingsAndCopiesLeaveHiddenFoldersOut) {
    // A consolidated parent whose folder holds, beside its child, a whole database under a hidden
    // name (what the engine's private name holds while it attaches); a live run's working folder
    // with a database on the share; the same in a data set that is then copied.
    dataSet(area(1), QStringLiteral("甲株式会社"), 1);
    dataSet(area(2), QStringLiteral("甲株式会社"), 1);
    dataRows(true);
    const platform::LiveTempFolder engine(area(2), QStringLiteral(".ovren-engine-"));
    ASSERT_TRUE(engine.isValid());
    ASSERT_TRUE(QFile::copy(area(2) + "/vmacc2.fdb", engine.path() + "/vmacc2.fdb"));
    dataSet(shares() + "/sv0001", QStringLiteral("甲株式会社"));
    QLockFile shareWork(shares() + "/.~work-live.lock");
    ASSERT_TRUE(shareWork.tryLock(0));
    dataSet(shares() + "/.~work-live", QStringLiteral("乙株式会社"));
    QLockFile sourceWork(area(1) + "/.~work-live.lock");
    ASSERT_TRUE(sourceWork.tryLock(0));
    QDir().mkpath(area(1) + "/.~work-live");
    QFile(area(1) + "/.~work-live/part").open(QIODevice::WriteOnly);

    {
        auto box = dialog();
        focus(*box, 2);
        box->DataListRefresh(box->Grid().currentRow());
    }
    EXPECT_EQ(rows("SELECT PASNAME FROM CHILD_DATALIST WHERE REC=2").join('|').toStdString(), (area(2) + "/001").toStdString());
    {
        auto shared = std::make_unique<TServerSentakuBox>();
        shared->SetDrive(QStringLiteral("S"));
        shared->SetPrepare(true);
        QStringList folders;
        for (int r = 0; r < shared->Grid().rowCount(); ++r) folders << shared->Grid().text(r, dscol::Folder);
        EXPECT_EQ(folders, QStringList{QStringLiteral("S:/vemmerzaimu2/sv0001")});
    }
    // The live runs' folders stay where they are, and the copy takes none of them.
    paste(1, 4);
    EXPECT_TRUE(QFileInfo::exists(area(4) + "/vmacc2.fdb"));
    EXPECT_EQ(hiddenIn({area(4)}), "");
    EXPECT_TRUE(QFileInfo::exists(area(1) + "/.~work-live/part"));
    EXPECT_TRUE(QFileInfo::exists(shares() + "/.~work-live/vmacc2.fdb"));
    EXPECT_TRUE(QFileInfo::exists(engine.path() + "/vmacc2.fdb"));
}

TEST_F(LeftoversTest, TheSharedListingSweepsAWorkingFolderWhoseLockIsGone) {
    // A paste's old target, still marked busy, that its run could not empty while another user
    // exchanged entries in it: its lock went with the run. A live run's folder beside it stays.
    dataSet(shares() + "/sv0001", QStringLiteral("甲株式会社"));
    dataSet(shares() + "/.~work-gone", QStringLiteral("甲株式会社"));
    TDataInfomation().WriteIniFileDataStatus(shares() + "/.~work-gone", mqdsPaste);
    QLockFile live(shares() + "/.~work-live.lock");
    ASSERT_TRUE(live.tryLock(0));
    ASSERT_TRUE(QDir().mkpath(shares() + "/.~work-live"));
    Boxes boxes;
    {
        TServerSentakuBox shared;
        shared.SetDrive(QStringLiteral("S"));
        shared.SetPrepare(true);
    }
    EXPECT_FALSE(QFileInfo::exists(shares() + "/.~work-gone"));
    EXPECT_TRUE(QFileInfo::exists(shares() + "/.~work-live"));
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
}

TEST_F(LeftoversTest, TheListingFreesACreationStatusNoRunHolds) {
    // Areas 3 and 4 were being made by runs that are gone (one before runs held the status, one
    // killed, its lock left); area 1's run lives (this test holds its lock).
    dataRows(false);
    for (Integer rec : {1, 3, 4}) {
        QDir().mkpath(area(rec));
        TDataInfomationRec info;
        TDataInfomation::InitRecord(info);
        info.Status = mqdsInit;
        info.OpCode = 99990001;
        TDataInfomation().WriteIniFile(area(rec), QStringLiteral("DATASTS"), info);
    }
    // The lock a killed run left: no process holds it any more.
    QFile dead(area(4) + "/.~creating.lock");
    ASSERT_TRUE(dead.open(QIODevice::WriteOnly));
    dead.close();
    const platform::DataRoot live(area(1));
    const datamgmt::CreationLock held(&live);
    ASSERT_TRUE(held.isValid());

    dialog().reset();
    EXPECT_EQ(status(area(1)), mqdsInit);
    EXPECT_EQ(status(area(3)), mqdsNone);
    EXPECT_EQ(status(area(4)), mqdsNone);
    EXPECT_EQ(hiddenIn({area(3), area(4)}), "");
}

} // namespace
