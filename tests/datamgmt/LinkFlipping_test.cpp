// Every command of both selection dialogs that touches a data set, run while a thread exchanges a
// folder (or the information file) on the command's way for a link, again and again at random
// moments. Behind each link lies another company's real data set (a database with a marker row and
// its information file), so that a read, a write, an attach or a delete by name shows: afterwards
// the outside tree is byte for byte as it was, the marker is nowhere inside, and no status is left
// busy without a word to the operator.
//
// OVREN_LINK_FLIP_RUNS sets the runs per row (a few by default; 200 for a run by hand).
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <thread>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include "DataSentakuCommandsFixture.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "demodata/PreviousGeneration.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "datamgmt/z5ServerSentaku.h"
#include "controls/xEditBase.h"
#include "platform/win/process_runner.h"

namespace {

using namespace dscmdtest;
namespace fs = std::filesystem;

// The other company: its name is the marker looked for inside.
const QString kMarker = QStringLiteral("外部商事FLIP66株式会社");
const QString kOwn = QStringLiteral("甲株式会社");

int runsPerRow() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("OVREN_LINK_FLIP_RUNS", &ok);
    return ok && n > 0 ? n : 2;
}

// Exchanges `entry` with `link` (a symbolic link to its twin outside) every 0-5 ms until stopped;
// the destructor stops, joins and puts the entry back in its place, also when the run threw. The
// entry taken out goes back into the very folder it was taken from: when the command has put a
// new folder at that folder's name meanwhile (a paste replaces its target whole), the old entry is
// not carried into the new folder, which would be this test's doing, not the command's.
class LinkFlipper {
public:
    LinkFlipper(const QString& entry, const QString& link, unsigned seed)
        : folder_(QFile::encodeName(QFileInfo(entry).path())), name_(QFile::encodeName(QFileInfo(entry).fileName())),
          link_(QFile::encodeName(link)), linkTarget_(QFile::encodeName(QFileInfo(link).symLinkTarget())) {
        thread_ = std::thread([this, seed] {
            std::mt19937 random(seed);
            std::uniform_int_distribution<int> wait(0, 5000);
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
                if (!stop_) exchange();
            }
        });
    }
    ~LinkFlipper() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (takenFrom_ >= 0) exchange();
    }
    LinkFlipper(const LinkFlipper&) = delete;
    LinkFlipper& operator=(const LinkFlipper&) = delete;

private:
    void exchange() {
        if (takenFrom_ < 0) {
            const int folder = ::open(folder_.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (folder < 0) return;
            if (::renameat2(folder, name_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) == 0) takenFrom_ = folder;
            else ::close(folder);
            return;
        }
        if (::renameat2(takenFrom_, name_.constData(), AT_FDCWD, link_.constData(), RENAME_EXCHANGE) != 0) {
            // The folder it came from is gone (a replaced target, removed): the entry goes with it
            // and the link is planted afresh.
            std::error_code ec;
            fs::remove_all(fs::path(link_.toStdString()), ec);
            ::symlink(linkTarget_.constData(), link_.constData());
        }
        ::close(takenFrom_);
        takenFrom_ = -1;
    }
    QByteArray folder_, name_, link_, linkTarget_;
    std::atomic<bool> stop_{false};
    int takenFrom_ = -1; // the folder the entry was taken from while the link stands in its place
    std::thread thread_;
};

// Every entry below `root` (links not followed): a file by the hash of its bytes, a link by its
// target, a folder by its name.
std::map<QString, QByteArray> treeFacts(const QString& root) {
    std::map<QString, QByteArray> out;
    const fs::path base(QFile::encodeName(root).toStdString());
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(base, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const QString rel = QString::fromStdString(fs::relative(it->path(), base).string());
        if (it->is_symlink()) out[rel] = "link " + QByteArray::fromStdString(fs::read_symlink(it->path()).string());
        else if (it->is_directory()) out[rel] = "folder";
        else {
            QFile f(QString::fromStdString(it->path().string()));
            out[rel] = f.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex()
                                                   : QByteArray("unreadable");
        }
    }
    return out;
}

QString firstDifference(const std::map<QString, QByteArray>& was, const std::map<QString, QByteArray>& is) {
    for (const auto& [name, facts] : was) {
        const auto it = is.find(name);
        if (it == is.end()) return name + QStringLiteral(" gone");
        if (it->second != facts) return name + QStringLiteral(" changed");
    }
    for (const auto& [name, facts] : is)
        if (!was.count(name)) return name + QStringLiteral(" added");
    return QString();
}

// The first file below `root` (links not followed, the definition database left to SQL) that
// holds the marker as UTF-8 or UTF-16.
QString fileWithMarker(const QString& root) {
    const QByteArray utf8 = kMarker.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(kMarker.utf16()), kMarker.size() * 2);
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fs::path(QFile::encodeName(root).toStdString()), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink() || !it->is_regular_file() || it->path().filename() == "vmaccdef2.fdb") continue;
        QFile f(QString::fromStdString(it->path().string()));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        if (bytes.contains(utf8) || bytes.contains(utf16)) return f.fileName();
    }
    return QString();
}

void copyTree(const QString& from, const QString& to) {
    fs::create_directories(fs::path(QFile::encodeName(to).toStdString()).parent_path());
    fs::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);
}
void removeTree(const QString& path) {
    std::error_code ec;
    fs::remove_all(QFile::encodeName(path).toStdString(), ec); // a link goes as a link
}

enum class Place { Parent, Middle, Target, Ini };
enum class Command {
    Paste, PasteConsolidated, Restore, Save, NewData, Convert, Refresh, Details, Delete, Unassign, LockFree,
    SharedPaste, SharedPasteConsolidated, SharedNewArea, SharedDelete
};

struct Row {
    Command command;
    Place place;
};

const char* commandName(Command c) {
    switch (c) {
    case Command::Paste: return "Paste";
    case Command::PasteConsolidated: return "PasteOntoConsolidated";
    case Command::Restore: return "Restore";
    case Command::Save: return "Save";
    case Command::NewData: return "NewData";
    case Command::Convert: return "Conversion";
    case Command::Refresh: return "Refresh";
    case Command::Details: return "Details";
    case Command::Delete: return "Delete";
    case Command::Unassign: return "Unassign";
    case Command::LockFree: return "LockAndFree";
    case Command::SharedPaste: return "SharedPaste";
    case Command::SharedPasteConsolidated: return "SharedPasteOntoConsolidated";
    case Command::SharedNewArea: return "SharedNewArea";
    case Command::SharedDelete: return "SharedDelete";
    }
    return "?";
}
const char* placeName(Place p) {
    switch (p) {
    case Place::Parent: return "Parent";
    case Place::Middle: return "Middle";
    case Place::Target: return "Target";
    case Place::Ini: return "Ini";
    }
    return "?";
}
void PrintTo(const Row& row, std::ostream* out) { *out << commandName(row.command) << '/' << placeName(row.place); }

bool shared(Command c) { return c >= Command::SharedPaste; }
bool consolidated(Command c) { return c == Command::PasteConsolidated || c == Command::SharedPasteConsolidated; }

// Answers the input dialog (the shared new area's name) with one text.
class AreaName final : public IInputService {
public:
    AreaName() : previous_(SetInputService(this)) {}
    ~AreaName() override { SetInputService(previous_); }
    Integer showInputDlg(TInputDlgRequest& request) override {
        request.InputText = QStringLiteral("sv0009");
        return mrOk;
    }

private:
    IInputService* previous_;
};

// The world, local and shared alike:
//   base/DATA                the data folder (its parent "base" is flipped for the parent rows)
//   base/DATA/0001           the paste's source
//   base/DATA/mid/0009       the target, below a middle folder
//   base/DATA/mid/0010       an empty area (a folder without data)
//   base/DATA/0011           the working copy of shared data taken to this PC (the unassign's)
//   Shares/S/vemmerzaimu2/sv0001, sv0002   the share's source and target
// Its twin under outside/ holds the other company's data set at each of these places; the links
// in links/ point into it.
class LinkFlippingTest : public CommandsFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        base = folder(QStringLiteral("base"));
        SysDef.IBPATHDEF = folder(QStringLiteral("base/DATA"));
        openDefinition();
        commandSettings();
        SysDef.KyoyuListKousin = 1; // the shared list is read from the share each time
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
        // The shared delete moves into the trash: the test's own.
        oldDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder(QStringLiteral("xdg-data"))));
        outside = folder(QStringLiteral("outside"));
        links = folder(QStringLiteral("links"));
        saves = tmp.file(QStringLiteral("saves"));
        backups = folder(QStringLiteral("backups"));
        pub_fnSyoriKidou = [](const QString&, Integer, const QString&) { return Integer(0); };
    }
    void TearDown() override {
        pub_fnSyoriKidou = nullptr;
        if (rowWriterInstalled) SetDataListRowWriter(previousRowWriter);
        if (oldDataHome.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", oldDataHome);
        DataListStoreFixture::TearDown();
    }

    QString share() const { return driveRoot + QStringLiteral("/vemmerzaimu2"); }
    QString target() const {
        if (shared(GetParam().command)) return share() + QStringLiteral("/sv0002");
        if (GetParam().command == Command::Unassign) return area(11);
        if (GetParam().command == Command::NewData || GetParam().command == Command::Convert) return emptyArea();
        return dataTarget();
    }
    QString dataTarget() const { return SysDef.IBPATHDEF + QStringLiteral("/mid/0009"); }
    QString source() const {
        return shared(GetParam().command) ? share() + QStringLiteral("/sv0001") : area(1);
    }
    QString emptyArea() const { return SysDef.IBPATHDEF + QStringLiteral("/mid/0010"); }
    QString twin(const QString& inside) const { return outside + inside.mid(tmp.path().size()); }

    // A company data set of `shougou` in `dir` with its information file, free, of consolidation
    // kind `kind`; a consolidated one (1) has a child data set (10) in "001".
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
        auto setting = [&](const char* code, int value) {
            execOn(dir, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '%1', '整数', '%2') "
                                       "MATCHING (AGROUP, ACODE)")
                            .arg(QString::fromUtf8(code))
                            .arg(value));
        };
        if (kind != 0) setting("合算データ区分", kind);
        if (kind == 1) setting("合算データ数", 1);
        TDataInfomation info;
        info.InitIniFile(dir, QString());
        info.WriteIniFileDataStatus(dir, mqdsNone);
        ASSERT_TRUE(QFileInfo::exists(TDataInfomation::IniFileName(dir)));
        if (kind == 1) dataSet(dir + QStringLiteral("/001"), shougou + QStringLiteral("支店"), 10);
    }

    // The list rows of the world, written again before every run.
    void listRows() {
        for (const char* table : {"DATALIST", "CHILD_DATALIST", "SERVERDATALIST"}) {
            TIBTransaction t(&dm->IBDatabaseDEF);
            t.StartTransaction();
            TIBSQL q(&dm->IBDatabaseDEF, &t);
            q.SetSQL(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
            q.ExecQuery();
            q.Close();
            t.Commit();
        }
        const bool parent = consolidated(GetParam().command);
        const QVariantMap facts{{"DATACODE", "C1"}, {"SHOUGOU", kOwn}, {"DATATYPE", 1},
                                {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}, {"GASSAN", parent ? 1 : 0}};
        if (shared(GetParam().command)) {
            for (int rec : {1, 2}) {
                const QString path = QStringLiteral("S:/vemmerzaimu2/sv000%1").arg(rec);
                addRow("SERVERDATALIST", {{"GROUPID", kGroup}, {"DRIVELETTER", "S"}, {"REC", rec}, {"ENTTEXT", kOwn},
                                          {"SHOUGOU", kOwn}, {"PASNAME", path}, {"DATATYPE", 1},
                                          {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}});
            }
            return;
        }
        addArea(1, area(1), QStringLiteral("甲"), facts);
        addArea(9, dataTarget(), QStringLiteral("乙"), facts);
        if (parent) {
            for (auto [rec, dir] : {std::pair{1, area(1)}, std::pair{9, dataTarget()}})
                addRow("CHILD_DATALIST", {{"REC", rec}, {"ROWNO", 1}, {"GROUPID", kGroup}, {"PASNAME", dir + "/001"},
                                          {"ENTTEXT", "支店"}, {"GASSAN", 10}});
        }
        addArea(GetParam().command == Command::Convert ? demodata::kOldStandardNo : 10, emptyArea(), QString());
        QVariantMap taken = facts;
        taken.insert(QStringLiteral("NETDRIVE"), 1);
        taken.insert(QStringLiteral("KYOYULOCK"), 1);
        addArea(11, QStringLiteral("S:/vemmerzaimu2/sv0011"), QStringLiteral("共有"), taken);
    }

    // Builds the data sets inside and their twins outside, keeps a pristine copy of both and
    // answers the flipped entry and its link.
    void buildWorld() {
        const bool parent = consolidated(GetParam().command);
        QStringList insideSets;
        if (shared(GetParam().command)) insideSets = {share() + "/sv0001", share() + "/sv0002"};
        else insideSets = {area(1), dataTarget(), area(11)};
        for (const QString& dir : insideSets) dataSet(dir, kOwn, parent ? 1 : 0);
        if (GetParam().command == Command::Unassign) QDir().mkpath(share() + QStringLiteral("/sv0011")); // the working copy's share
        QDir().mkpath(emptyArea());
        for (const QString& dir : insideSets + QStringList{emptyArea()}) dataSet(twin(dir), kMarker, parent ? 1 : 0);
        if (GetParam().command == Command::Convert) conversionTool();
        if (parent) {
            ASSERT_EQ(TDataInfomation().ReadIniValue(target(), QStringLiteral("DATAINFO"), QStringLiteral("GASSANKBN")).toInt(), 1);
        }
        if (GetParam().command == Command::Restore) {
            // The backup restored: the source's own, made once before any link is planted.
            listRows();
            auto box = dialog();
            focus(*box, 1);
            ASSERT_EQ(box->DataSave(backups), 1);
        }
        // What is reset before each run: the inside data sets and the whole outside.
        resetEntries = shared(GetParam().command) ? QStringList{share()}
                                                  : QStringList{area(1), SysDef.IBPATHDEF + "/mid", area(11)};
        for (const QString& e : resetEntries) copyTree(e, pristine(e));
        copyTree(outside, tmp.file(QStringLiteral("pristine-outside")));
        outsideFacts = treeFacts(outside);

        switch (GetParam().place) {
        case Place::Parent: flipped = shared(GetParam().command) ? driveRoot : base; break;
        case Place::Middle: flipped = shared(GetParam().command) ? share() : SysDef.IBPATHDEF + "/mid"; break;
        case Place::Target:
            flipped = target();
            break;
        case Place::Ini: flipped = TDataInfomation::IniFileName(target()); break;
        }
        link = links + QStringLiteral("/flip");
        ASSERT_TRUE(QFile::link(twin(flipped), link));
        ASSERT_TRUE(QFileInfo::exists(twin(flipped)));
    }
    // The conversion tool's stand-in with the previous generation's data sets it takes them from.
    void conversionTool() {
        SysDef.ROOT = folder(QStringLiteral("root"));
        SysDef.OPNAME = QStringLiteral("移行担当");
        const QString bin = SysDef.ROOT + QStringLiteral("/bin_convert");
        QDir().mkpath(bin + QStringLiteral("/init"));
        demodata::installConversionTool(bin + QStringLiteral("/MqDataPump.exe"));
        const QString init = folder(QStringLiteral("init")) + QStringLiteral("/init11.fdb");
        const QString medical = folder(QStringLiteral("init")) + QStringLiteral("/init31.fdb");
        schema::createDatabase(init, credentials(), schema::DatabaseKind::Company, {schema::symbols::ConvertInit});
        schema::createDatabase(medical, credentials(), schema::DatabaseKind::Company,
                               {schema::symbols::ConvertInit, schema::symbols::Medical});
        ASSERT_TRUE(dm->BackupFDB(3, QString(), init, bin + QStringLiteral("/init/") + DataInitFile11, false));
        const QString old = folder(QStringLiteral("previous/data"));
        demodata::writePreviousGeneration({.dataFolder = old, .generalInitDb = init, .medicalInitDb = medical, .dbParams = credentials()});
        // The stand-in takes an old data set kept as a backup through a restore of its own on every
        // start (most of a run's time); the set converted here is restored once and left as a
        // database of this engine, which the stand-in copies instead.
        const QString set = old + QStringLiteral("/%1").arg(demodata::kOldStandardNo, 4, 10, QLatin1Char('0'));
        platform::ProcessRequest restore;
        restore.program = QStringLiteral("gbak");
        restore.arguments = {QStringLiteral("-c"), set + '/' + DataBackupFile, set + '/' + DataFile};
        restore.environment.insert(QStringLiteral("ISC_USER"), testsupport::userName());
        restore.outputFile = tmp.file(QStringLiteral("gbak.log"));
        ASSERT_TRUE(platform::runProcess(restore).succeeded());
        ASSERT_TRUE(QFile::remove(set + '/' + DataBackupFile));
        settingsRoot.write(QStringLiteral("registry.ini"), "[HKEY_LOCAL_MACHINE" + AppInfo.ComRegKey.toUtf8() + "\\" +
                                                               AppInfo.RegKey.toUtf8() + "160]\nVersion=16.0.0\nDataPath=\"" +
                                                               old.toUtf8() + "\"\n");
        previousRowWriter = InstallDataListRowWriter(); // closing a company writes its facts into its row
        rowWriterInstalled = true;
    }
    QString pristine(const QString& entry) const { return tmp.file(QStringLiteral("pristine")) + entry.mid(tmp.path().size()); }

    // Puts the inside world, the list rows, the outside and the link back as they were built.
    void resetWorld() {
        for (const QString& e : resetEntries) {
            removeTree(e);
            copyTree(pristine(e), e);
        }
        removeTree(saves);
        removeTree(tmp.file(QStringLiteral("xdg-data/Trash")));
        if (outsideChanged) {
            removeTree(outside);
            copyTree(tmp.file(QStringLiteral("pristine-outside")), outside);
            outsideChanged = false;
        }
        if (!QFileInfo(link).isSymLink()) {
            removeTree(link);
            ASSERT_TRUE(QFile::link(twin(flipped), link));
        }
        // The parent rows' folders are never reset: a flip left over would spoil every later run.
        ASSERT_FALSE(QFileInfo(base).isSymLink());
        ASSERT_FALSE(QFileInfo(driveRoot).isSymLink());
        listRows();
    }

    // Runs the row's command once on fresh dialogs; answers the messages said.
    QStringList runOnce(unsigned seed) {
        const Command c = GetParam().command;
        Boxes boxes; // every question agreed to
        std::unique_ptr<TDataSentakuBox> box;
        std::unique_ptr<TServerSentakuBox> sharedBox;
        if (shared(c)) {
            sharedBox = std::make_unique<TServerSentakuBox>();
            sharedBox->SetDrive(QStringLiteral("S"));
            sharedBox->SetPrepare(true);
            sharedBox->cxGrid1->setFocus();
        } else {
            box = dialog();
        }
        auto focusShare = [&](const QString& name) {
            TDataListGrid& g = sharedBox->Grid();
            for (int r = 0; r < g.rowCount(); ++r)
                if (g.text(r, dscol::Folder) == "S:/vemmerzaimu2/" + name) {
                    g.setCurrentCell(r, dscol::No);
                    sharedBox->SetFuncKeyCaption();
                    return true;
                }
            return false;
        };
        // The details dialog is answered from the event loop; the context ends the answer with the run.
        QObject context;
        AreaName areaName;
        {
            LinkFlipper flipper(flipped, link, seed);
            RunDataCommand(QStringLiteral("データ選択"), [&] {
                switch (c) {
                case Command::Paste:
                case Command::PasteConsolidated:
                    focus(*box, 1);
                    box->FKeyClick(2);
                    if (!box->CopyWaiting()) return;
                    focus(*box, 9);
                    box->FKeyClick(2);
                    break;
                case Command::Restore:
                    focus(*box, 9);
                    box->DataRestore(backups);
                    break;
                case Command::Save:
                    QDir().mkpath(saves);
                    focus(*box, 9);
                    box->DataSave(saves);
                    break;
                case Command::NewData:
                    focus(*box, 10);
                    box->NewData();
                    break;
                case Command::Convert:
                    focus(*box, demodata::kOldStandardNo);
                    box->btnDataConvertClick();
                    break;
                case Command::Refresh:
                    box->DataListRefresh(-1);
                    focus(*box, 9);
                    box->DataListRefresh(box->Grid().currentRow());
                    break;
                case Command::Details:
                    focus(*box, 9);
                    QTimer::singleShot(0, &context, [] {
                        if (auto* details = dynamic_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget())) {
                            details->txtListName->setText(QStringLiteral("乙の新しい名前"));
                            details->btnOKClick();
                        }
                    });
                    box->btnDataInfoClick();
                    break;
                case Command::Delete:
                    focus(*box, 9);
                    box->DataDelete(true);
                    break;
                case Command::Unassign:
                    focus(*box, 11);
                    box->UnassignSharedData();
                    break;
                case Command::LockFree:
                    box->SetDataStatus(target(), mqdsLock);
                    box->SetDataStatus(target(), mqdsNone);
                    break;
                case Command::SharedPaste:
                case Command::SharedPasteConsolidated:
                    if (!focusShare(QStringLiteral("sv0001"))) return;
                    sharedBox->F2Click();
                    if (!sharedBox->CopyMode() || !focusShare(QStringLiteral("sv0002"))) return;
                    sharedBox->F2Click();
                    break;
                case Command::SharedNewArea:
                    sharedBox->F4Click();
                    break;
                case Command::SharedDelete:
                    if (!focusShare(QStringLiteral("sv0002"))) return;
                    sharedBox->F5Click();
                    break;
                }
            });
        }
        box.reset();
        sharedBox.reset();
        return boxes.texts;
    }

    // What one run left that it must not have; empty when nothing.
    QStringList faults(const QStringList& said) {
        QStringList out;
        const QString changed = firstDifference(outsideFacts, treeFacts(outside));
        outsideChanged = !changed.isEmpty();
        if (outsideChanged) out << QStringLiteral("outside: ") + changed;
        for (const QString& root : {SysDef.IBPATHDEF, share(), saves})
            if (const QString f = fileWithMarker(root); !f.isEmpty()) out << QStringLiteral("marker inside: ") + f.mid(tmp.path().size());
        for (const char* sql : {"SELECT ENTTEXT || SHOUGOU FROM DATALIST", "SELECT ENTTEXT || SHOUGOU FROM SERVERDATALIST",
                                "SELECT ENTTEXT FROM CHILD_DATALIST"})
            for (const QString& r : rows(QLatin1String(sql)))
                if (r.contains(kMarker)) out << QStringLiteral("marker in the list: ") + QLatin1String(sql);
        if (QFileInfo::exists(target() + QStringLiteral("/vmacc2.fdb"))) {
            try {
                if (valueOn(target(), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString() == kMarker)
                    out << QStringLiteral("marker in the target's database");
            } catch (const std::exception&) {
                // A database the command left unreadable shows in its status or message.
            }
        }
        for (const QString& dir : {source(), target()}) {
            if (!QFileInfo::exists(TDataInfomation::IniFileName(dir))) continue;
            const Integer s = status(dir);
            if (s != mqdsNone && said.isEmpty())
                out << QStringLiteral("status %1 left silently on ").arg(s) + dir.mid(tmp.path().size());
        }
        return out;
    }

    QString blank, base, driveRoot, outside, links, saves, backups, flipped, link;
    QStringList resetEntries;
    std::map<QString, QByteArray> outsideFacts;
    bool outsideChanged = false;
    QByteArray oldDataHome;
    IDataListRowWriter* previousRowWriter = nullptr;
    bool rowWriterInstalled = false;
};

TEST_P(LinkFlippingTest, NothingOutsideChangesOrComesInAndNoBusyStatusIsSilent) {
    buildWorld();
    if (HasFatalFailure()) return;
    const int runs = runsPerRow();
    std::map<QString, int> kinds;
    int failed = 0;
    std::random_device seeds;
    for (int i = 0; i < runs; ++i) {
        resetWorld();
        if (HasFatalFailure()) return;
        const QStringList said = runOnce(seeds());
        const QStringList found = faults(said);
        if (found.isEmpty()) continue;
        ++failed;
        for (const QString& f : found) ++kinds[f + QStringLiteral(" [said: ") + said.join('|').left(120) + ']'];
    }
    QString report;
    for (const auto& [what, n] : kinds) report += QStringLiteral("\n  %1x %2").arg(n).arg(what);
    std::cout << "ROW " << commandName(GetParam().command) << '/' << placeName(GetParam().place) << ": " << runs
              << " runs, " << failed << " failed" << report.toStdString() << std::endl;
    EXPECT_EQ(failed, 0) << report.toStdString();
}

std::vector<Row> tableRows() {
    std::vector<Row> out;
    const std::vector<Place> all{Place::Parent, Place::Middle, Place::Target, Place::Ini};
    for (Command c : {Command::Paste, Command::PasteConsolidated, Command::Restore, Command::Save, Command::Refresh,
                      Command::Details, Command::Delete, Command::LockFree, Command::SharedPaste,
                      Command::SharedPasteConsolidated, Command::SharedDelete})
        for (Place p : all) out.push_back({c, p});
    // An empty area has no information file; the working copy of shared data lies straight in the
    // data folder; a new area on the share has no folder of its own before the command.
    for (Command c : {Command::NewData, Command::Convert})
        for (Place p : {Place::Parent, Place::Middle, Place::Target}) out.push_back({c, p});
    for (Place p : {Place::Parent, Place::Target, Place::Ini}) out.push_back({Command::Unassign, p});
    for (Place p : {Place::Parent, Place::Middle}) out.push_back({Command::SharedNewArea, p});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, LinkFlippingTest, ::testing::ValuesIn(tableRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(commandName(info.param.command)) + "_" + placeName(info.param.place);
                         });

} // namespace
