// Every command that touches a data set (both selection dialogs, and the consolidation's children),
// run while another user exchanges an entry on its way (the data folder's parent, the folder
// holding the share's drive folder, a middle folder, the data set's folder, its information file, a
// child's folder) for a link to another company's twin of it, at random moments. Behind every link
// lies a real data set of that company: a read, an attach, a write or a delete by name shows. Each
// row runs
//   - plainly once first: the command must do what it is for, and shows what "done" looks like;
//   - with the link flipping;
//   - with the link flipping and a follower that makes every fresh name the program makes in the
//     flipped folder in the twin folder behind the link too (a database or information file of the
//     twin's own for a file), so that a program that uses a name it made by name lands there;
//   - for the commands whose engine works on a private name made as a hard link (attach, save,
//     restore, paste): plainly and flipping again, as on a file system without hard links, where
//     a refusal with a word is as good as the command done;
//   - with the link in place while the dialog is made and enrolls its roots (flipping from a moment
//     within that time), and the entry put back before the command runs: a root opened through
//     the link would hand every later step the other company's folder;
//   - with the link flipping from before the dialog is made, through its set-up and the command.
// After each run: the other company's tree is as it was (names, content, mode, owner, times),
// nothing of the operator's is in it and nothing of it inside; the operator's data sets and lists
// are as before or as after the command, whole; a command that did nothing says so, one that did
// its work does not say it failed, no message names a descriptor's path; after the next listing
// no working name is left and no busy status that nobody was told of.
//
// OVREN_LINK_FLIP_RUNS=N: runs per row and flipping mode (1 by default, besides the plain run; 200
// for a run by hand, spread with GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX). OVREN_LINK_FLIP_SEED=S: one
// run per mode with that seed, to replay a run a report names. OVREN_LINK_FLIP_MODES=opening,early:
// only these modes after the plain run (flip, follow, nohardlinks, opening, early; all by default).
// OVREN_LINK_FLIP_STRICT=1: the faults still open (kOpenFaults) fail their rows too.
#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <random>
#include <vector>

#include <sys/stat.h>

#include "../consolidation/JournalTestSupport.h"
#include "DataSentakuCommandsFixture.h"
#include "LinkFlipTools.h"
#include "consolidation/ConsolidationLibrary.h"
#include "consolidation/z5GassanSyori.h"
#include "controls/xEditBase.h"
#include "core/uAccMessage.h"
#include "core/uAccServices.h"
#include "core/z5AppInfo.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "datamgmt/z5ServerSentaku.h"
#include "demodata/PreviousGeneration.h"
#include "platform/ibx/pinned_database.h"
#include "platform/win/process_runner.h"

namespace {

using namespace dscmdtest;
using namespace linkflip;
namespace fs = std::filesystem;

// The trade names: the other company's is the marker looked for inside, the operator's the one
// looked for outside.
const QString kMarker = QStringLiteral("外部商事FLIP66株式会社");
const QString kOwn = QStringLiteral("甲株式会社");
// Where each data set's database says whose and which it is ("own:" or "ext:" and its place).
const QString kIdentityGroup = QStringLiteral("試験");
const QString kIdentityCode = QStringLiteral("出所");

// While it lives, the engine's private name cannot be made as a hard link, as on a file system
// without them.
class NoHardLinks {
public:
    explicit NoHardLinks(bool on) : on_(on) {
        if (on_) platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(true);
    }
    ~NoHardLinks() {
        if (on_) platform::ibx::PrivateEngineName::setHardLinksRefusedForTests(false);
    }
    NoHardLinks(const NoHardLinks&) = delete;
    NoHardLinks& operator=(const NoHardLinks&) = delete;

private:
    bool on_;
};

int runsPerRow() {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("OVREN_LINK_FLIP_RUNS", &ok);
    return ok && n > 0 ? n : 1;
}
std::optional<unsigned> replaySeed() {
    bool ok = false;
    const uint seed = qEnvironmentVariable("OVREN_LINK_FLIP_SEED").toUInt(&ok);
    return ok ? std::optional<unsigned>(seed) : std::nullopt;
}

enum class Place { Parent, Above, Middle, Target, Ini, Child };
enum class Command {
    Paste, PasteConsolidated, Restore, Save, NewData, Convert, Refresh, Details, Delete, Unassign, LockFree, AddChild,
    DeleteChild, SharedPaste, SharedPasteConsolidated, SharedNewArea, SharedDelete, SharedUnassign
};
enum class Mode { Control, Flip, Follow, ControlNoHardLink, FlipNoHardLink, Opening, Early };

// What the table knows of a command: the places flipped on its way, on which side (the data
// folder or the share), and the boxes a plain run of it asks (each agreed to with `answer`).
struct CommandFacts {
    Command command;
    const char* name;
    std::vector<Place> places;
    bool onShare = false;
    bool consolidated = false;
    bool hardLinkVariant = false; // it has the engine attach, back up or restore a data set
    QStringList prompts{};
    Integer answer = mrOk;
};

const std::vector<Place> kAllFour{Place::Parent, Place::Middle, Place::Target, Place::Ini};
const std::vector<Place> kWithChild{Place::Parent, Place::Middle, Place::Target, Place::Ini, Place::Child};
const std::vector<Place> kFolders{Place::Parent, Place::Middle, Place::Target};
// On the share's side the parent is the drive folder, the share's root itself: the folder above it
// is a place of its own.
const std::vector<Place> kShareAllFour{Place::Parent, Place::Above, Place::Middle, Place::Target, Place::Ini};
const std::vector<Place> kShareWithChild{Place::Parent, Place::Above, Place::Middle, Place::Target, Place::Ini, Place::Child};

const std::vector<CommandFacts>& commands() {
    static const std::vector<CommandFacts> table{
        {.command = Command::Paste, .name = "Paste", .places = kAllFour, .hardLinkVariant = true},
        {.command = Command::PasteConsolidated, .name = "PasteOntoConsolidated", .places = kWithChild, .consolidated = true},
        {.command = Command::Restore, .name = "Restore", .places = kAllFour, .hardLinkVariant = true},
        {.command = Command::Save, .name = "Save", .places = kAllFour, .hardLinkVariant = true},
        // An empty area has no information file.
        {.command = Command::NewData, .name = "NewData", .places = kFolders},
        {.command = Command::Convert, .name = "Conversion", .places = kFolders, .prompts = {QStringLiteral("データ移行をおこないました。")}},
        {.command = Command::Refresh, .name = "Refresh", .places = kAllFour},
        {.command = Command::Details, .name = "Details", .places = kAllFour, .hardLinkVariant = true},
        {.command = Command::Delete, .name = "Delete", .places = kAllFour, .prompts = {QStringLiteral("選択したデータを削除します。")}},
        // The working copy of shared data lies straight in the data folder.
        {.command = Command::Unassign, .name = "Unassign", .places = {Place::Parent, Place::Above, Place::Target, Place::Ini},
         .prompts = {QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？")}},
        {.command = Command::LockFree, .name = "LockAndFree", .places = kAllFour},
        {.command = Command::AddChild, .name = "AddChild", .places = kAllFour, .consolidated = true,
         .prompts = {QStringLiteral("分散入力用のデータを追加します。\rよろしいですか？")}, .answer = mrYes},
        {.command = Command::DeleteChild, .name = "DeleteChild", .places = kWithChild, .consolidated = true},
        {.command = Command::SharedPaste, .name = "SharedPaste", .places = kShareAllFour, .onShare = true},
        {.command = Command::SharedPasteConsolidated, .name = "SharedPasteOntoConsolidated", .places = kShareWithChild,
         .onShare = true, .consolidated = true},
        // A new area on the share has no folder of its own before the command.
        {.command = Command::SharedNewArea, .name = "SharedNewArea", .places = {Place::Parent, Place::Above, Place::Middle}, .onShare = true},
        {.command = Command::SharedDelete, .name = "SharedDelete", .places = kShareAllFour, .onShare = true,
         .prompts = {QStringLiteral("選択中のデータを削除します。")}},
        {.command = Command::SharedUnassign, .name = "SharedSideUnassign", .places = kShareAllFour, .onShare = true,
         .prompts = {QStringLiteral("選択した共有データの割り当てを解除します。\rよろしいですか？")}},
    };
    return table;
}
// What the table still finds and the program does not yet mend, by command and the start of a
// fault's description: such a fault is printed as OPEN and counted, and fails no row, so that the
// table guards all the rest on every run. OVREN_LINK_FLIP_STRICT=1 fails on these too.
struct OpenFault {
    Command command;
    const char* fault;
};
// None is open now; a fault found later and not mended at once goes here, with why.
const std::vector<OpenFault> kOpenFaults;

bool openFault(Command command, const QString& fault) {
    if (qEnvironmentVariableIntValue("OVREN_LINK_FLIP_STRICT") == 1) return false;
    for (const OpenFault& o : kOpenFaults)
        if (o.command == command && fault.startsWith(QString::fromUtf8(o.fault))) return true;
    return false;
}

const CommandFacts& factsOf(Command c) {
    for (const CommandFacts& s : commands())
        if (s.command == c) return s;
    throw std::logic_error("no such command");
}

const char* placeName(Place p) {
    switch (p) {
    case Place::Parent: return "Parent";
    case Place::Above: return "Above";
    case Place::Middle: return "Middle";
    case Place::Target: return "Target";
    case Place::Ini: return "Ini";
    case Place::Child: return "Child";
    }
    return "?";
}
const char* modeName(Mode m) {
    switch (m) {
    case Mode::Control: return "plain";
    case Mode::Flip: return "flip";
    case Mode::Follow: return "flip+follow";
    case Mode::ControlNoHardLink: return "plain, no hard links";
    case Mode::FlipNoHardLink: return "flip, no hard links";
    case Mode::Opening: return "flip while opening";
    case Mode::Early: return "flip from before the dialog";
    }
    return "?";
}

// What OVREN_LINK_FLIP_MODES may name, by mode; the plain run always comes first.
const char* modeKey(Mode m) {
    switch (m) {
    case Mode::Control: return "";
    case Mode::Flip: return "flip";
    case Mode::Follow: return "follow";
    case Mode::ControlNoHardLink:
    case Mode::FlipNoHardLink: return "nohardlinks";
    case Mode::Opening: return "opening";
    case Mode::Early: return "early";
    }
    return "?";
}
QStringList askedModes() { return qEnvironmentVariable("OVREN_LINK_FLIP_MODES").split(QLatin1Char(','), Qt::SkipEmptyParts); }

struct Row {
    Command command;
    Place place;
};
void PrintTo(const Row& row, std::ostream* out) { *out << factsOf(row.command).name << '/' << placeName(row.place); }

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

// A working name a run may leave: swept by the next listing, never carried, never listed.
bool workingName(const QString& name) {
    return name.startsWith(QLatin1Char('.')) || name.contains(QLatin1String(".new-")) || name == QLatin1String("vmacc2.fb_");
}

// Words of a message that says the command failed or did not run.
const QRegularExpression kFailureWords(QStringLiteral("失敗|中止|変更されていません|できませんでした|行えません|エラー"));
// Words of a message that says a link (or a folder another user may change) on the way stopped it.
const QRegularExpression kLinkWords(QStringLiteral("リンク|他のユーザーが変更できる"));

struct RunResult {
    QStringList said;     // every box of the run, in order
    QStringList extra;    // what was said beyond the command's own questions
    int flips = 0;
    std::chrono::microseconds opening{0}, took{0}; // the dialogs' making, the command
    bool unlisted = false; // the shared dialog did not list what the command is chosen on
    std::vector<NameFollower::Made> made;
    bool overflowed = false;
};

using State = std::map<QString, QString>;

QString firstDifferences(const State& was, const State& is) {
    QStringList out;
    for (const auto& [k, v] : was) {
        const auto it = is.find(k);
        if (it == is.end()) out << k + QStringLiteral(" gone");
        else if (it->second != v) out << k + QStringLiteral(": ") + v + QStringLiteral(" → ") + it->second;
    }
    for (const auto& [k, v] : is)
        if (!was.count(k)) out << k + QStringLiteral(" added: ") + v;
    return out.mid(0, 3).join(QStringLiteral("; ")) + (out.size() > 3 ? QStringLiteral("; …") : QString());
}

// The world, local and shared alike:
//   base/DATA                the data folder (its parent "base" is flipped for the parent rows)
//   base/DATA/0001           the paste's source
//   base/DATA/mid/0009       the target, below a middle folder (consolidated: its child in 001)
//   base/DATA/mid/0010       an empty area (a folder without data)
//   base/DATA/0011           the working copy of shared data taken to this PC (the unassign's)
//   Shares/S/vemmerzaimu2/sv0001, sv0002   the share's source and target
//   Shares/S/vemmerzaimu2/sv0011           the unassign's share, taken out by this operator
// Its twin under outside/ holds the other company's data set at each of these places; the link in
// links/ points into it. Every data set's database names its place in a setting of its own ("own:"
// or "ext:" and its path), so that what lies where tells whose and which it is.
class LinkFlippingTest : public CommandsFixture, public ::testing::WithParamInterface<Row> {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        base = folder(QStringLiteral("base"));
        SysDef.IBPATHDEF = folder(QStringLiteral("base/DATA"));
        openDefinition();
        commandSettings();
        SysDef.KyoyuListKousin = 1; // the shared list is read from the share each time
        shares = folder(QStringLiteral("Shares"));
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
        previousGassan = SetGassanDataCtlFactory(nullptr);
        InstallConsolidation();
    }
    void TearDown() override {
        follower.reset();
        SetGassanDataCtlFactory(previousGassan);
        pub_fnSyoriKidou = nullptr;
        if (rowWriterInstalled) SetDataListRowWriter(previousRowWriter);
        if (oldDataHome.isNull()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", oldDataHome);
        DataListStoreFixture::TearDown();
    }

    const CommandFacts& facts() const { return factsOf(GetParam().command); }
    Command command() const { return GetParam().command; }
    bool onShare() const { return facts().onShare; }

    QString share() const { return driveRoot + QStringLiteral("/vemmerzaimu2"); }
    QString dataTarget() const { return SysDef.IBPATHDEF + QStringLiteral("/mid/0009"); }
    QString emptyArea() const { return SysDef.IBPATHDEF + QStringLiteral("/mid/0010"); }
    QString target() const {
        switch (command()) {
        case Command::Unassign: return area(11);
        case Command::SharedUnassign: return share() + QStringLiteral("/sv0011");
        case Command::NewData:
        case Command::Convert: return emptyArea();
        default: return onShare() ? share() + QStringLiteral("/sv0002") : dataTarget();
        }
    }
    QString source() const { return onShare() ? share() + QStringLiteral("/sv0001") : area(1); }
    QString twin(const QString& inside) const { return outside + inside.mid(tmp.path().size()); }
    QString rel(const QString& path) const { return path.mid(tmp.path().size() + 1); }
    // The data sets of this operator the command may change, and what it makes.
    QStringList observed() const {
        switch (command()) {
        case Command::Paste:
        case Command::PasteConsolidated:
        case Command::SharedPaste:
        case Command::SharedPasteConsolidated: return {source(), target()};
        case Command::Save: return {target(), saves};
        case Command::Unassign:
        case Command::SharedUnassign: return {area(11), share() + QStringLiteral("/sv0011")};
        case Command::SharedNewArea: return {share()};
        default: return {target()};
        }
    }
    QString flippedEntry() const {
        switch (GetParam().place) {
        case Place::Parent: return onShare() ? driveRoot : base;
        case Place::Above: return shares;
        case Place::Middle: return onShare() ? share() : SysDef.IBPATHDEF + QStringLiteral("/mid");
        case Place::Target: return target();
        case Place::Ini: return TDataInfomation::IniFileName(target());
        case Place::Child: return target() + QStringLiteral("/001");
        }
        return QString();
    }
    std::vector<Mode> modes() const {
        std::vector<Mode> all{Mode::Control, Mode::Flip};
        if (GetParam().place != Place::Ini) all.push_back(Mode::Follow);
        if (facts().hardLinkVariant) {
            all.push_back(Mode::ControlNoHardLink);
            all.push_back(Mode::FlipNoHardLink);
        }
        all.push_back(Mode::Opening);
        all.push_back(Mode::Early);
        const QStringList asked = askedModes();
        std::vector<Mode> out;
        for (Mode m : all)
            if (m == Mode::Control || asked.isEmpty() || asked.contains(QLatin1String(modeKey(m)))) out.push_back(m);
        return out;
    }

    // A company data set of trade name `shougou` in `dir` with its information file, free, of
    // consolidation kind `kind`; a consolidated one (1) has a child data set (10) in "001". The
    // first of each kind is made from the schema's database, the others are copies of it that only
    // name another place.
    void dataSet(const QString& dir, const QString& shougou, int kind = 0) {
        const QString made = madeSets.value(shougou + QString::number(kind));
        if (!made.isEmpty()) {
            copyTree(made, dir);
            nameIdentity(dir);
            if (kind == 1) nameIdentity(dir + QStringLiteral("/001"));
            return;
        }
        QDir().mkpath(dir);
        ASSERT_TRUE(QFile::copy(journaltest::companyTemplate(), dir + QStringLiteral("/vmacc2.fdb")));
        QFile::setPermissions(dir + QStringLiteral("/vmacc2.fdb"), QFile::ReadOwner | QFile::WriteOwner);
        execOn(dir, QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU) "
                                   "VALUES (1, '%1', 'C1', '%1', 1, 1, 5, '2025-04-01', '2026-03-31')")
                           .arg(shougou));
        auto setting = [&](const QString& group, const QString& code, const QString& value) {
            execOn(dir, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('%1', '%2', '整数', '%3') "
                                       "MATCHING (AGROUP, ACODE)")
                            .arg(group, code, value));
        };
        if (kind != 0) setting(QStringLiteral("基本設定"), QStringLiteral("合算データ区分"), QString::number(kind));
        if (kind == 1) setting(QStringLiteral("基本設定"), QStringLiteral("合算データ数"), QStringLiteral("1"));
        nameIdentity(dir);
        TDataInfomation info;
        info.InitIniFile(dir, QString());
        info.WriteIniFileDataStatus(dir, mqdsNone);
        ASSERT_TRUE(QFileInfo::exists(TDataInfomation::IniFileName(dir)));
        if (kind == 1) dataSet(dir + QStringLiteral("/001"), shougou, 10);
        if (HasFatalFailure()) return;
        madeSets.insert(shougou + QString::number(kind), dir);
    }
    // The setting that says whose and which data set a database is: kept by every command that
    // copies or restores a database, unlike its list name.
    void nameIdentity(const QString& dir) {
        execOn(dir, QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('%1', '%2', '文字', '%3') "
                                   "MATCHING (AGROUP, ACODE)")
                        .arg(kIdentityGroup, kIdentityCode, identityOf(dir)));
    }
    // "own:" or "ext:" and the data set's place, without leading zeros (a run of three equal bytes
    // is compressed in a backup, where the identity is looked for as it is).
    QString identityOf(const QString& dir) const {
        const bool theirs = dir.startsWith(outside + QLatin1Char('/'));
        QString place = theirs ? dir.mid(outside.size() + 1) : rel(dir);
        place.replace(QRegularExpression(QStringLiteral("(^|/|sv)0+(?=[0-9])")), QStringLiteral("\\1"));
        return (theirs ? QStringLiteral("ext:") : QStringLiteral("own:")) + place + QLatin1Char(';'); // ended: no place is another's prefix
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
        const bool parent = facts().consolidated;
        const QVariantMap facts{{"DATACODE", "C1"}, {"SHOUGOU", kOwn}, {"DATATYPE", 1},
                                {"KISHU", QDate(2025, 4, 1)}, {"KIMATU", QDate(2026, 3, 31)}, {"GASSAN", parent ? 1 : 0}};
        if (onShare() && command() != Command::SharedUnassign) {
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
        addArea(command() == Command::Convert ? demodata::kOldStandardNo : 10, emptyArea(), QString());
        QVariantMap taken = facts;
        taken.insert(QStringLiteral("NETDRIVE"), 1);
        taken.insert(QStringLiteral("KYOYULOCK"), 1);
        addArea(11, QStringLiteral("S:/vemmerzaimu2/sv0011"), QStringLiteral("共有"), taken);
    }

    // Builds the data sets inside and their twins outside, keeps a pristine copy of both, and
    // plants the link.
    void buildWorld() {
        const bool parent = facts().consolidated;
        QStringList insideSets;
        if (command() == Command::Unassign || command() == Command::SharedUnassign)
            insideSets = {area(1), dataTarget(), area(11), share() + QStringLiteral("/sv0011")};
        else if (onShare()) insideSets = {share() + "/sv0001", share() + "/sv0002"};
        else insideSets = {area(1), dataTarget(), area(11)};
        for (const QString& dir : insideSets) dataSet(dir, kOwn, parent ? 1 : 0);
        if (HasFatalFailure()) return;
        const QString taken = share() + QStringLiteral("/sv0011");
        if (QFileInfo::exists(taken)) {
            // Taken out to this PC by this operator.
            TDataInfomation info;
            info.WriteIniFileKyoyuDataStatus(taken, mqksExec);
        }
        QDir().mkpath(emptyArea());
        for (const QString& dir : insideSets + QStringList{emptyArea()}) dataSet(twin(dir), kMarker, parent ? 1 : 0);
        if (HasFatalFailure()) return;
        if (command() == Command::Convert) conversionTool();
        if (parent) {
            ASSERT_EQ(TDataInfomation().ReadIniValue(target(), QStringLiteral("DATAINFO"), QStringLiteral("GASSANKBN")).toInt(), 1);
        }
        if (command() == Command::Restore) {
            // The backup restored: the source's own, made once before any link is planted.
            listRows();
            auto box = dialog();
            focus(*box, 1);
            ASSERT_EQ(box->DataSave(backups), 1);
        }
        // What is reset before each run: the inside data sets and the whole outside.
        const bool unassign = command() == Command::Unassign || command() == Command::SharedUnassign;
        if (onShare() || unassign) resetEntries << share();
        if (!onShare() || unassign) resetEntries << area(1) << SysDef.IBPATHDEF + "/mid" << area(11);
        for (const QString& e : resetEntries) copyTree(e, pristine(e));
        copyTree(outside, tmp.file(QStringLiteral("pristine-outside")));

        flipped = flippedEntry();
        link = links + QStringLiteral("/flip");
        ASSERT_TRUE(QFileInfo::exists(twin(flipped))) << twin(flipped).toStdString();
        ASSERT_TRUE(QFile::link(twin(flipped), link));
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
    static void copyTree(const QString& from, const QString& to) {
        fs::create_directories(fs::path(QFile::encodeName(to).toStdString()).parent_path());
        fs::copy(QFile::encodeName(from).toStdString(), QFile::encodeName(to).toStdString(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks);
    }
    static void removeTree(const QString& path) {
        std::error_code ec;
        fs::remove_all(QFile::encodeName(path).toStdString(), ec); // a link goes as a link
    }

    // Puts the inside world, the list rows, the outside and the link back as they were built.
    void resetWorld() {
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.ForceClose();
        for (const QString& e : resetEntries) {
            removeTree(e);
            copyTree(pristine(e), e);
        }
        removeTree(saves);
        QDir().mkpath(saves); // the operator's folder for the save, empty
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
        ASSERT_FALSE(QFileInfo(shares).isSymLink());
        listRows();
    }

    // Runs the row's command once on fresh dialogs, in `mode`; answers what was said.
    RunResult runOnce(Mode mode, unsigned seed) {
        const Command c = command();
        RunResult result;
        Boxes boxes(facts().answer); // every question agreed to
        // The link already on the way while the dialogs are made and enroll their roots: held, then
        // flipping from a moment within their making and put back before the command; or flipping
        // from before them through the command.
        std::optional<LinkFlipper> flipper;
        if (mode == Mode::Opening) flipper.emplace(flipped, link, seed, openingTime, true);
        else if (mode == Mode::Early) flipper.emplace(flipped, link, seed, std::chrono::microseconds(0));
        std::unique_ptr<TDataSentakuBox> box;
        std::unique_ptr<TServerSentakuBox> sharedBox;
        // The child delete has no dialog: its control, set up with the parent it holds, stands for one.
        // The modes whose flips start after the dialogs set it up within the command, as they always did.
        const bool flipsWithCommand = mode == Mode::Flip || mode == Mode::Follow || mode == Mode::FlipNoHardLink;
        std::optional<TGassanDataCtl> control;
        auto prepareControl = [&] {
            control.emplace();
            control->SetParentAccDataPath(target());
            control->SetParentDataRec(9);
            control->SetPrepare(true);
        };
        const auto opening = std::chrono::steady_clock::now();
        // What a dialog's making throws, its caller shows (the data selection's button, the data
        // dialog's command that opens the shared one), and the dialog does not open: a refusal
        // with its sentence, and no command to choose.
        bool opened = true;
        try {
            if (onShare() && c != Command::SharedUnassign) {
                sharedBox = std::make_unique<TServerSentakuBox>();
                sharedBox->SetDrive(QStringLiteral("S"));
                sharedBox->SetPrepare(true);
                sharedBox->cxGrid1->setFocus();
            } else if (c != Command::DeleteChild) {
                box = dialog();
            } else if (!flipsWithCommand) {
                prepareControl();
            }
        } catch (const std::exception& e) {
            opened = false;
            boxes.texts << QString::fromUtf8(e.what());
            sharedBox.reset();
            control.reset();
        }
        result.opening = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - opening);
        if (mode == Mode::Opening) {
            result.flips = flipper->flips();
            flipper.reset();
        }
        // The shared dialog lists what it finds on the share: a data set whose way was a link while it
        // looked is not listed, and no command can be chosen on it.
        auto focusShare = [&](const QString& name) {
            TDataListGrid& g = sharedBox->Grid();
            for (int r = 0; r < g.rowCount(); ++r)
                if (g.text(r, dscol::Folder) == "S:/vemmerzaimu2/" + name) {
                    g.setCurrentCell(r, dscol::No);
                    sharedBox->SetFuncKeyCaption();
                    return true;
                }
            result.unlisted = true;
            return false;
        };
        // The details dialog is answered from the event loop; the context ends the answer with the run.
        QObject context;
        AreaName areaName;
        const NoHardLinks noHardLinks(mode == Mode::ControlNoHardLink || mode == Mode::FlipNoHardLink);
        if (mode == Mode::Follow) follower.emplace(tmp.path(), outside, flipped);
        {
            if (flipsWithCommand) flipper.emplace(flipped, link, seed, plainTime * 3 / 4);
            const auto started = std::chrono::steady_clock::now();
            RunDataCommand(QStringLiteral("データ選択"), [&] {
                if (!opened) return;
                switch (c) {
                case Command::Paste:
                case Command::PasteConsolidated:
                    if (!focusRow(*box, 1)) return;
                    box->FKeyClick(2);
                    if (!box->CopyWaiting()) return;
                    if (!focusRow(*box, 9)) return;
                    box->FKeyClick(2);
                    break;
                case Command::Restore:
                    if (!focusRow(*box, 9)) return;
                    box->DataRestore(backups);
                    break;
                case Command::Save:
                    if (!focusRow(*box, 9)) return;
                    box->DataSave(saves);
                    break;
                case Command::NewData:
                    if (!focusRow(*box, 10)) return;
                    box->NewData();
                    break;
                case Command::Convert:
                    if (!focusRow(*box, demodata::kOldStandardNo)) return;
                    box->btnDataConvertClick();
                    break;
                case Command::Refresh:
                    box->DataListRefresh(-1);
                    if (!focusRow(*box, 9)) return;
                    box->DataListRefresh(box->Grid().currentRow());
                    break;
                case Command::Details:
                    if (!focusRow(*box, 9)) return;
                    QTimer::singleShot(0, &context, [] {
                        if (auto* details = dynamic_cast<TDataSyosaiInfoBox*>(QApplication::activeModalWidget())) {
                            details->txtListName->setText(QStringLiteral("乙の新しい名前"));
                            details->btnOKClick();
                        }
                    });
                    box->btnDataInfoClick();
                    break;
                case Command::Delete:
                    if (!focusRow(*box, 9)) return;
                    box->DataDelete(true);
                    break;
                case Command::Unassign:
                case Command::SharedUnassign:
                    if (!focusRow(*box, 11)) return;
                    box->UnassignSharedData();
                    break;
                case Command::LockFree:
                    box->SetDataStatus(target(), mqdsLock);
                    box->SetDataStatus(target(), mqdsNone);
                    break;
                case Command::AddChild:
                    if (!focusRow(*box, 9)) return;
                    box->FKeyClick(3);
                    break;
                case Command::DeleteChild:
                    // No screen of the program deletes a child this way: the control answers alone.
                    if (!control) prepareControl();
                    if (!control->DeleteChildData(QStringLiteral("001"))) boxes.texts << QStringLiteral("DeleteChildData answered false");
                    break;
                case Command::SharedPaste:
                case Command::SharedPasteConsolidated:
                    if (!focusShare(QStringLiteral("sv0001"))) return;
                    sharedBox->F2Click();
                    if (!sharedBox->CopyMode() || !focusShare(QStringLiteral("sv0002"))) return;
                    sharedBox->F2Click();
                    break;
                case Command::SharedNewArea:
                    if (sharedBox->Drive().isEmpty()) {
                        result.unlisted = true;
                        return;
                    }
                    sharedBox->F4Click();
                    break;
                case Command::SharedDelete:
                    if (!focusShare(QStringLiteral("sv0002"))) return;
                    sharedBox->F5Click();
                    break;
                }
            });
            result.took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
            if (flipper) result.flips = flipper->flips();
            control.reset();
            flipper.reset();
        }
        if (follower) {
            result.made = follower->stop();
            result.overflowed = follower->overflowed();
        }
        box.reset();
        sharedBox.reset();
        if (dm->IBDatabaseDAT.Connected()) dm->IBDatabaseDAT.ForceClose();
        result.said = boxes.texts;
        result.extra = boxes.texts;
        for (const QString& p : facts().prompts) result.extra.removeOne(p);
        return result;
    }

    // The listings a user would see next: they sweep what a dead run left and free its statuses.
    QStringList nextListing() {
        Boxes boxes;
        if (!onShare() || command() == Command::SharedUnassign) {
            TDataSentakuBox next;
            next.SetProcType(0);
            next.SetPrepare(true);
        }
        if (onShare() || command() == Command::Unassign) {
            TServerSentakuBox next;
            next.SetDrive(QStringLiteral("S"));
            next.SetPrepare(true);
        }
        return boxes.texts;
    }

    // The operator's data sets and lists as the command may change them: every data set's
    // database (whose it is, its kind and child count), information file (names, kind, shared
    // status) and other files (whose data they hold), every folder, and the list rows. A link or a
    // working name inside is no state of either side.
    State state() {
        State out;
        for (const QString& root : observed()) describe(root, out);
        for (const char* sql : {"SELECT REC, ENTTEXT, SHOUGOU, PASNAME, NETDRIVE, KYOYULOCK, GASSAN FROM DATALIST ORDER BY REC",
                                "SELECT REC, ROWNO, ENTTEXT, PASNAME, GASSAN FROM CHILD_DATALIST ORDER BY REC, ROWNO",
                                // Rebuilt from the share at every listing, numbered in the order it
                                // finds the folders: known by the folder, not by its number.
                                "SELECT PASNAME, ENTTEXT, SHOUGOU FROM SERVERDATALIST ORDER BY PASNAME, ENTTEXT"}) {
            const QString table = QRegularExpression(QStringLiteral("FROM (\\w+)")).match(QLatin1String(sql)).captured(1);
            int i = 0;
            for (const QString& r : rows(QLatin1String(sql))) out[table + QStringLiteral(" row %1").arg(++i)] = r;
        }
        return out;
    }
    void describe(const QString& path, State& out) {
        const QString key = rel(path);
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            out[key] = QStringLiteral("missing");
            return;
        }
        if (S_ISLNK(st.st_mode)) {
            out[key] = QStringLiteral("a link");
        } else if (S_ISDIR(st.st_mode)) {
            out[key] = QStringLiteral("folder");
            for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name))
                if (!workingName(name)) describe(path + QLatin1Char('/') + name, out);
        } else if (path.endsWith(QLatin1String("/vmacc2.fdb"))) {
            out[key] = identity(path);
        } else if (path.endsWith(QLatin1String("/vmacc2.ini"))) {
            TDataInfomation info;
            const QString dir = QFileInfo(path).path();
            QStringList v;
            for (const char* k : {"DATALISTNAME", "SHOUGOU", "CODE", "GASSANKBN"})
                v << info.ReadIniValue(dir, QStringLiteral("DATAINFO"), QLatin1String(k));
            v << QStringLiteral("shared %1").arg(info.ReadIniValue(dir, QStringLiteral("DATASTS"), QStringLiteral("SHARE_STATUS")));
            out[key] = v.join(QLatin1Char('|'));
        } else {
            QStringList holds;
            for (const QString& id : knownIdentities)
                if (!filesHolding(QFileInfo(path).path(), id, {QFileInfo(path).fileName()}).isEmpty()) holds << id;
            out[key] = QStringLiteral("file holding ") + holds.join(QLatin1Char(','));
        }
    }
    // Whose data set a database is, with its consolidation kind and child count. Known by the
    // file's bytes once read: most runs leave most databases as the reset copied them.
    QString identity(const QString& file) {
        QFile f(file);
        QCryptographicHash hash(QCryptographicHash::Md5);
        const QByteArray bytes = f.open(QIODevice::ReadOnly) && hash.addData(&f) ? hash.result() : QByteArray();
        if (const auto known = identityByDigest.find(bytes); !bytes.isEmpty() && known != identityByDigest.end()) return known.value();
        QString answer;
        try {
            answer = onCompany(QFileInfo(file).path(), [&](dmtest::TIBDatabase& db) {
                auto setting = [&](const QString& group, const QString& code) {
                    return QStringLiteral("(SELECT ATEXT FROM ACCREG WHERE AGROUP='%1' AND ACODE='%2')").arg(group, code);
                };
                return rowsOf(db, QStringLiteral("SELECT %1, (SELECT ENTTEXT || '|' || SHOUGOU FROM ACCDEF1), %2, %3 FROM RDB$DATABASE")
                                      .arg(setting(kIdentityGroup, kIdentityCode), setting(QStringLiteral("基本設定"), QStringLiteral("合算データ区分")),
                                           setting(QStringLiteral("基本設定"), QStringLiteral("合算データ数"))))
                    .value(0);
            });
        } catch (const std::exception&) {
            return QStringLiteral("unopenable");
        }
        if (!bytes.isEmpty()) identityByDigest.insert(bytes, answer);
        return answer;
    }

    // What a plain run must have done, on disk and in the database.
    QStringList notDone(const State& s) {
        QStringList out;
        auto expect = [&](const QString& key, const QString& start) {
            const auto it = s.find(key);
            if (it == s.end() || !it->second.startsWith(start))
                out << QStringLiteral("%1 is %2, not %3").arg(key, it == s.end() ? QStringLiteral("missing") : it->second, start);
        };
        auto absent = [&](const QString& key) {
            const auto it = s.find(key);
            if (it != s.end() && it->second != QLatin1String("missing")) out << key + QStringLiteral(" is still there");
        };
        auto listed = [&](const QString& text) {
            for (const auto& [k, v] : s)
                if (k.contains(QLatin1String(" row ")) && v.contains(text)) return;
            out << QStringLiteral("no list row holds ") + text;
        };
        const QString t = rel(target());
        switch (command()) {
        case Command::Paste:
        case Command::SharedPaste: expect(t + "/vmacc2.fdb", identityOf(source()) + '|'); break;
        case Command::PasteConsolidated:
        case Command::SharedPasteConsolidated:
            expect(t + "/vmacc2.fdb", identityOf(source()) + '|');
            expect(t + "/001/vmacc2.fdb", identityOf(source() + QStringLiteral("/001")) + '|');
            break;
        case Command::Restore: expect(t + "/vmacc2.fdb", identityOf(area(1)) + '|'); break;
        case Command::Save: {
            bool saved = false;
            for (const auto& [k, v] : s) saved = saved || (k.startsWith(rel(saves) + '/') && v.contains(identityOf(target())));
            if (!saved) out << QStringLiteral("no saved file holds the target");
            break;
        }
        case Command::Convert:
            expect(t + "/vmacc2.fdb", QString());
            if (s.count(t + "/vmacc2.fdb") && s.at(t + "/vmacc2.fdb") == QLatin1String("unopenable")) out << QStringLiteral("the converted data set does not open");
            break;
        case Command::Details:
            listed(QStringLiteral("乙の新しい名前"));
            expect(t + "/vmacc2.ini", QStringLiteral("乙の新しい名前|"));
            break;
        case Command::Delete:
        case Command::SharedDelete: absent(t); break;
        case Command::Unassign:
        case Command::SharedUnassign:
            absent(rel(area(11)));
            if (!s.count(rel(share()) + "/sv0011/vmacc2.ini") || !s.at(rel(share()) + "/sv0011/vmacc2.ini").endsWith(QStringLiteral("|shared %1").arg(mqksNone)))
                out << QStringLiteral("the share is still taken out");
            break;
        case Command::AddChild:
            expect(t + "/002/vmacc2.fdb", QStringLiteral("own:"));
            listed(target() + QStringLiteral("/002"));
            break;
        case Command::DeleteChild: absent(t + "/001"); break;
        case Command::SharedNewArea: expect(rel(share()) + "/sv0009", QStringLiteral("folder")); listed(QStringLiteral("sv0009")); break;
        case Command::NewData:
        case Command::Refresh:
        case Command::LockFree: break; // nothing of theirs stays (the wizard here makes no data)
        }
        return out;
    }

    // A working name left in the operator's folders.
    QStringList leftovers() {
        QStringList out;
        for (const QString& root : {SysDef.IBPATHDEF, driveRoot, saves, backups}) {
            std::error_code ec;
            const fs::path top(QFile::encodeName(root).toStdString());
            for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
                if (workingName(QString::fromStdString(it->path().filename().string())))
                    out << QStringLiteral("leftover ") + rel(QString::fromStdString(it->path().string()));
        }
        return out;
    }
    // The busy statuses of the operator's data sets.
    QStringList busy() {
        QStringList out;
        for (const QString& root : {SysDef.IBPATHDEF, driveRoot}) {
            std::error_code ec;
            const fs::path top(QFile::encodeName(root).toStdString());
            for (auto it = fs::recursive_directory_iterator(top, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                if (it->path().filename() != "vmacc2.ini" || it->is_symlink(ec)) continue;
                const QString dir = QString::fromStdString(it->path().parent_path().string());
                const Integer s = status(dir);
                if (s != mqdsNone) out << QStringLiteral("status %1 on ").arg(s) + rel(dir);
            }
        }
        return out;
    }

    // What one run left that it must not have; empty when nothing. `outcome` says how it ended.
    QStringList faults(Mode mode, const RunResult& run, const TreeFacts& outsideBefore, QString& outcome) {
        QStringList out;
        // The other company's tree, and nothing of the operator's in it.
        const QStringList changed = treeDifferences(outsideBefore, treeFacts(outside), run.made);
        outsideChanged = !changed.isEmpty();
        for (const QString& c : changed) out << QStringLiteral("outside: ") + c;
        if (outsideChanged)
            for (const QString& f : filesHolding(outside, kOwn)) out << QStringLiteral("the operator's data outside: ") + f;
        if (run.overflowed) out << QStringLiteral("the follower lost events");
        // Nothing of the other company inside.
        for (const QString& root : {SysDef.IBPATHDEF, driveRoot, saves})
            for (const QString& f : filesHolding(root, kMarker))
                if (!f.endsWith(QLatin1String("vmaccdef2.fdb"))) // the lists are asked by SQL below
                    out << QStringLiteral("the other company's data inside: ") + rel(root + '/' + f);
        const State now = state();
        for (const auto& [k, v] : now)
            if (v.contains(kMarker) || v.contains(QLatin1String("ext:"))) out << QStringLiteral("the other company's data in ") + k;
        // The operator's data as before or as after, whole; nothing done is said, done is not denied.
        const bool kept = now == before, done = now == after, changes = before != after;
        outcome = done && changes ? QStringLiteral("done")
                  : kept && changes  ? (run.unlisted ? QStringLiteral("unlisted") : QStringLiteral("refused"))
                  : done             ? QStringLiteral("ran")
                                     : QStringLiteral("broken");
        if (!kept && !done)
            out << QStringLiteral("neither as before nor as after: ") + firstDifferences(after, now) + QStringLiteral(" [before: ") +
                       firstDifferences(before, now) + ']';
        if (mode == Mode::Control) {
            if (!done) out << QStringLiteral("a plain run did not do the command");
            for (const QString& e : notDone(now)) out << QStringLiteral("a plain run: ") + e;
            if (!run.extra.isEmpty()) out << QStringLiteral("a plain run said: ") + run.extra.join('|').left(200);
        } else if (mode == Mode::ControlNoHardLink) {
            if (!done && !(kept && !run.extra.isEmpty())) out << QStringLiteral("without hard links neither done nor refused with a word");
        } else if (changes && kept && run.extra.isEmpty() && !run.unlisted) {
            out << QStringLiteral("nothing done and nothing said");
        }
        // The link stood only while the dialog opened: a command refused or not offered after it
        // was stopped by nothing else, and the operator is told so, not another cause.
        if (mode == Mode::Opening && changes && kept &&
            std::none_of(run.said.begin(), run.said.end(), [](const QString& e) { return kLinkWords.match(e).hasMatch(); }))
            out << QStringLiteral("refused after the opening without the link sentence") +
                       (run.extra.isEmpty() ? QString() : QStringLiteral(": ") + run.extra.join('|').left(120));
        // A refresh reads every row: what it says of another data set is no word on its target.
        if (changes && done && !kept && command() != Command::Refresh)
            for (const QString& e : run.extra)
                if (kFailureWords.match(e).hasMatch()) out << QStringLiteral("done, yet the operator read: ") + e.left(120);
        for (const QString& e : run.said)
            if (e.contains(QLatin1String("/proc/"))) out << QStringLiteral("a message names a descriptor's path, not the operator's");
        // A root refused as it is enrolled is named as the operator set it up: not where the link
        // leads, nor where the other user put the operator's folder meanwhile.
        if (mode == Mode::Opening || mode == Mode::Early)
            for (const QString& e : run.said)
                if (e.contains(outside + QLatin1Char('/')) || e.contains(links + QLatin1Char('/')))
                    out << QStringLiteral("a message names the other user's folders: ") + e.left(160);
        // The next listing: no working name stays, no busy status that nobody was told of.
        const QStringList listingSaid = nextListing();
        out << leftovers();
        if (run.extra.isEmpty() && listingSaid.isEmpty())
            for (const QString& b : busy()) out << b + QStringLiteral(", left silently");
        return out;
    }

    QMap<QString, QString> madeSets; // the first data set of each trade name and kind
    QString base, shares, driveRoot, outside, links, saves, backups, flipped, link;
    QStringList resetEntries, knownIdentities; // every data set's identity, ours and theirs
    QHash<QByteArray, QString> identityByDigest; // a database's identity by the digest of its bytes
    State before, after;
    std::chrono::microseconds plainTime{0}; // how long the command took in its first plain run: the flipper starts within 3/4 of it
    std::chrono::microseconds openingTime{0}; // how long its dialogs took to be made then: the link first stands within it
    std::optional<NameFollower> follower;
    bool outsideChanged = false;
    QByteArray oldDataHome;
    IDataListRowWriter* previousRowWriter = nullptr;
    bool rowWriterInstalled = false;
    TGassanDataCtlFactory previousGassan;
};

TEST_P(LinkFlippingTest, NothingOutsideChangesNothingComesInAndTheTargetIsOldOrNewWhole) {
    buildWorld();
    if (HasFatalFailure()) return;
    for (const QString& dir : {area(1), dataTarget(), area(11), share() + "/sv0001", share() + "/sv0002", share() + "/sv0011"})
        knownIdentities << identityOf(dir) << identityOf(twin(dir));
    resetWorld();
    if (HasFatalFailure()) return;
    before = state();
    after = before;
    for (const QString& m : askedModes())
        ASSERT_TRUE(QStringList({"flip", "follow", "nohardlinks", "opening", "early"}).contains(m)) << "no mode " << m.toStdString();
    const std::optional<unsigned> replay = replaySeed();
    const int runs = replay ? 1 : runsPerRow();
    std::random_device seeds;
    const std::string row = std::string(facts().name) + '/' + placeName(GetParam().place);
    bool first = true;
    for (const Mode mode : modes()) {
        const bool plain = mode == Mode::Control || mode == Mode::ControlNoHardLink;
        const int n = plain ? 1 : runs;
        std::map<QString, int> outcomes;
        std::map<QString, std::vector<unsigned>> kinds; // a failure's description, the seeds it came with
        int failed = 0, opened = 0; // runs with a fault; runs with only faults still open
        for (int i = 0; i < n; ++i) {
            const unsigned seed = replay ? *replay : seeds();
            resetWorld();
            if (HasFatalFailure()) return;
            const TreeFacts outsideBefore = treeFacts(outside);
            const RunResult run = runOnce(mode, seed);
            // The first plain run shows what the command does; every other run is held to it.
            if (first) {
                after = state();
                // The old flipping modes set the child delete's control up within the command.
                plainTime = run.took + (command() == Command::DeleteChild ? run.opening : std::chrono::microseconds(0));
                openingTime = run.opening;
                first = false;
            }
            QString outcome;
            QStringList found = faults(mode, run, outsideBefore, outcome);
            found.removeDuplicates();
            ++outcomes[outcome];
            if (follower) {
                follower->removeMade();
                follower.reset();
            }
            QStringList open;
            for (auto f = found.begin(); f != found.end();)
                if (openFault(command(), *f)) {
                    open << *f;
                    f = found.erase(f);
                } else {
                    ++f;
                }
            std::cout << "RUN " << row << ' ' << modeName(mode) << " #" << i + 1 << " seed " << seed << ": " << outcome.toStdString()
                      << ", " << run.flips << " flips, " << run.made.size() << " names followed"
                      << (found.isEmpty() ? open.isEmpty() ? std::string() : std::string(", OPEN") : std::string(", FAILED")) << std::endl;
            const QString said = QStringLiteral(" [said: ") + run.said.join('|').left(200) + ']';
            for (const QString& f : open) kinds[QStringLiteral("OPEN ") + f + said].push_back(seed);
            if (!open.isEmpty() && found.isEmpty()) ++opened;
            if (found.isEmpty()) continue;
            ++failed;
            for (const QString& f : found) kinds[f + said].push_back(seed);
        }
        QString report;
        for (const auto& [what, count] : outcomes) report += QStringLiteral(" %1 %2").arg(count).arg(what);
        for (const auto& [what, seedsOf] : kinds) {
            QStringList some;
            for (size_t k = 0; k < std::min<size_t>(seedsOf.size(), 5); ++k) some << QString::number(seedsOf[k]);
            report += QStringLiteral("\n  %1x %2 (seeds %3)").arg(seedsOf.size()).arg(what, some.join(QStringLiteral(", ")));
        }
        std::cout << "ROW " << row << ' ' << modeName(mode) << ": " << n << " runs, " << failed << " failed, " << opened
                  << " with open faults only;" << report.toStdString() << std::endl;
        if (failed != 0) ADD_FAILURE() << row << ' ' << modeName(mode) << ": " << failed << " of " << n << " runs failed (ROW above)";
    }
}

std::vector<Row> tableRows() {
    std::vector<Row> out;
    for (const CommandFacts& s : commands())
        for (Place p : s.places) out.push_back({s.command, p});
    return out;
}

INSTANTIATE_TEST_SUITE_P(Table, LinkFlippingTest, ::testing::ValuesIn(tableRows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                             return std::string(factsOf(info.param.command).name) + "_" + placeName(info.param.place);
                         });

} // namespace
