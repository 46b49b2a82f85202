// The migration of old data ("ﾃﾞｰﾀ移行") of the data-selection dialog, on a stand-alone data list
// with a fake conversion tool below the product root: a small script that records its argument
// vector, copies a prepared dump into the dump folder on export and exits with the code a test
// chooses. Message boxes are answered through the message service.
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "DataSentakuCommandsFixture.h"
#include "core/uAccServices.h"
#include "core/z5AppInfo.h"
#include "datamgmt/z5Convert_Fb30.h"
#include "demodata/PreviousGeneration.h"
#include "platform/codec/codec.h"

namespace {

using namespace dscmdtest;

// One line per start in "calls.txt" beside it, each argument in brackets. "<mode>.exit" holds the
// exit code of the export or finishing run (default 1), "export.sleep" seconds to wait first,
// "<mode>.hook" a script it runs first (another user's hand);
// the folder "dump" beside it is what the export leaves in the dump folder.
const QByteArray kFakeTool = R"sh(#!/bin/sh
here=$(dirname "$0")
line=""
for a in "$@"; do line="$line[$a]"; done
printf '%s\n' "$line" >> "$here/calls.txt"
mode=export
[ "$2" = "-finalize" ] && mode=finalize
[ -f "$here/$mode.sleep" ] && sleep "$(cat "$here/$mode.sleep")"
[ -f "$here/$mode.hook" ] && sh "$here/$mode.hook"
if [ $mode = export ] && [ -d "$here/dump" ]; then
  dest=""; prev=""
  for a in "$@"; do [ "$prev" = "-fb15_path" ] && dest="$a"; prev="$a"; done
  rm -rf "$dest" && mkdir -p "$dest" && cp -R "$here/dump/." "$dest/"
fi
code=1
[ -f "$here/$mode.exit" ] && code=$(cat "$here/$mode.exit")
exit $code
)sh";

const QString kFailed = QStringLiteral("データ移行が失敗しました。");

class DataMigrationTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        SysDef.DataSeigenNasi = 1;
        SysDef.ROOT = folder(QStringLiteral("root"));
        SysDef.USER = folder(QStringLiteral("user"));
        SysDef.EXEPATH = folder(QStringLiteral("exe"));
        SysDef.OPNAME = QStringLiteral("移行担当");
        bin = SysDef.ROOT + QStringLiteral("/bin_convert");
        Fb15OpCode = 0;
        Fb15AppType = -1;
    }
    void TearDown() override {
        Fb15OpCode = 0;
        Fb15AppType = -1;
        DataListStoreFixture::TearDown();
    }

    void installTool() {
        QDir().mkpath(bin);
        QFile f(bin + QStringLiteral("/MqDataPump.exe"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kFakeTool);
        f.close();
        f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    // The previous generation's key with its version ("0" counts as not installed).
    void registerPreviousGeneration(const QByteArray& version = "16.0.0") {
        settingsRoot.write(QStringLiteral("registry.ini"),
                           "[HKEY_LOCAL_MACHINE" + AppInfo.ComRegKey.toUtf8() + "\\" + AppInfo.RegKey.toUtf8() +
                               "160]\nVersion=" + version + "\n");
    }
    void toolFile(const QString& name, const QByteArray& bytes) {
        QFile f(bin + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QStringList calls() const {
        QFile f(bin + QStringLiteral("/calls.txt"));
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString dumpFolder() const { return SysDef.USER + QStringLiteral("/convert_fb15"); }
    static QString bracketed(const QStringList& args) {
        QString s;
        for (const QString& a : args) s += QLatin1Char('[') + a + QLatin1Char(']');
        return s;
    }
    QString exportCall(TDataSentakuBox& box, Integer rec, const QString& dataPath, const QStringList& more = {}) const {
        return bracketed(QStringList{"-dummy", "-kaikeidb", "-handle", QString::number(box.Handle()), "-no",
                                     QString::number(rec), "-path", dataPath, "-apptype", "0", "-fb15_path",
                                     dumpFolder()} + more);
    }
    QStringList texts() const {
        QStringList out;
        for (const TMessage2InfoRec& b : messages.boxes) out << MessageText(b);
        return out;
    }
    void click(TDataSentakuBox& box, Integer rec) {
        messages.boxes.clear();
        focus(box, rec);
        box.btnDataConvertClick();
        EXPECT_FALSE(TDataSentakuBox::InputBlocked());
    }

    QString bin;
};

TEST_F(DataMigrationTest, RefusedBeforeTheToolRuns) {
    const QString named = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    addArea(2, area(2), QString());
    auto box = dialog();
    focus(*box, 1);
    EXPECT_FALSE(box->btnDataConvert->isEnabled()) << "a row with data";
    focus(*box, 2);
    EXPECT_TRUE(box->btnDataConvert->isEnabled()) << "an empty row";
    EXPECT_EQ(box->btnDataConvert->text(), QStringLiteral("ﾃﾞｰﾀ移行"));

    click(*box, 2);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("「データ移行」に必要なファイルが見つかりません。")});
    installTool();
    for (const QByteArray& version : {QByteArray(), QByteArray("0")}) {
        if (!version.isEmpty()) registerPreviousGeneration(version);
        click(*box, 2);
        EXPECT_EQ(texts(), QStringList{QStringLiteral("このコンピューターには２４版がインストールされていませんので「データ移行」が開けません。")})
            << version.constData();
    }
    EXPECT_FALSE(QFileInfo::exists(area(2)));

    // A folder that holds a company database is never migrated into, whatever the button says.
    registerPreviousGeneration();
    click(*box, 1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。")});
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_EQ(valueOn(named, QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(), QStringLiteral("甲株式会社"));
    EXPECT_EQ(status(named), mqdsNone);
}

TEST_F(DataMigrationTest, AnExportThatDoesNotSucceedLeavesTheFolderBeingCreated) {
    installTool();
    registerPreviousGeneration();
    // A folder name with a blank and a quote stays one argument.
    const QString path = SysDef.IBPATHDEF + QStringLiteral("/old \"data\" 3");
    addArea(3, path, QString());
    auto box = dialog();
    const struct {
        QByteArray exitCode;
        QStringList texts;
    } cases[] = {{"5", {}}, {"9", {kFailed}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exitCode.constData());
        QFile::remove(bin + QStringLiteral("/calls.txt"));
        toolFile(QStringLiteral("export.exit"), c.exitCode);
        click(*box, 3);
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(calls(), QStringList{exportCall(*box, 3, path)}) << "no carried options on the first start";
        EXPECT_EQ(status(path), mqdsInit);
        TDataInfomation info;
        EXPECT_EQ(info.ReadIniValue(path, QStringLiteral("DATASTS"), QStringLiteral("OPERATOR")), QStringLiteral("移行担当"));
        focus(*box, 3);
        EXPECT_EQ(cell(*box, dscol::Name), QString());
        EXPECT_TRUE(box->btnDataConvert->isEnabled());
    }

    // A tool that cannot be started: the reason as the second line.
    QFile(bin + QStringLiteral("/MqDataPump.exe")).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    click(*box, 3);
    ASSERT_EQ(messages.boxes.size(), 1);
    EXPECT_EQ(messages.boxes[0].Caption[0].Text, QStringLiteral("データ移行の実行に失敗しました。"));
    // The system's cause in Japanese, not the process library's English.
    EXPECT_TRUE(messages.boxes[0].Caption[1].Text.contains(QStringLiteral("を実行する権限がありません")))
        << messages.boxes[0].Caption[1].Text.toStdString();
}

TEST_F(DataMigrationTest, KeysClicksAndTheCloseBoxAreSwallowedWhileTheToolRuns) {
    installTool();
    registerPreviousGeneration();
    addArea(2, area(2), QString());
    toolFile(QStringLiteral("export.exit"), "5");
    toolFile(QStringLiteral("export.sleep"), "0.5");
    auto box = dialog();
    bool blocked = false;
    QTimer::singleShot(0, box.get(), [&] {
        blocked = TDataSentakuBox::InputBlocked();
        QTest::keyClick(box.get(), Qt::Key_Escape);
        QTest::mouseClick(box->ESC, Qt::LeftButton);
        box->close();
    });
    click(*box, 2);
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(box->isVisible()) << "Esc, the ESC key button and the close box would have closed it";
    // Afterwards the dialog takes input again.
    QTest::mouseClick(box->ESC, Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
}

// A row whose folder lies behind a link: the migration makes no folder and writes no status
// through it, and the tool is not started.
TEST_F(DataMigrationTest, ALinkOnTheRowsWayIsRefusedBeforeAnythingIsWritten) {
    installTool();
    registerPreviousGeneration();
    const QString outside = folder(QStringLiteral("outside"));
    ASSERT_TRUE(QFile::link(outside, SysDef.IBPATHDEF + QStringLiteral("/lnk")));
    addArea(6, SysDef.IBPATHDEF + QStringLiteral("/lnk/0006"), QString());
    auto box = dialog();
    click(*box, 6);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("選択したフォルダがリンクか、データフォルダの外を指しているため、データ移行は行えません。")});
    EXPECT_TRUE(calls().isEmpty());
    EXPECT_TRUE(QDir(outside).isEmpty());
}

// ---- Whole migrations -----------------------------------------------------------------------

class DataMigrationRunTest : public DataMigrationTest {
protected:
    void SetUp() override {
        DataMigrationTest::SetUp();
        installTool();
        registerPreviousGeneration();
        // The initial database of the general data system, made by the schema.
        const QString init = folder(QStringLiteral("init")) + QStringLiteral("/init11.fdb");
        schema::createDatabase(init, credentials(), schema::DatabaseKind::Company, {schema::symbols::ConvertInit});
        QDir().mkpath(SysDef.ROOT + QStringLiteral("/bin_convert/init"));
        ASSERT_TRUE(dm->BackupFDB(3, QString(), init, SysDef.ROOT + QStringLiteral("/bin_convert/init/") + DataInitFile11, false))
            << messages.lastText().toStdString();
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
        // As in the program: closing a company database writes its facts into its list row.
        previousWriter = InstallDataListRowWriter();
    }
    void TearDown() override {
        SetDataListRowWriter(previousWriter);
        DataMigrationTest::TearDown();
    }
    // What the export leaves: the information file and one ".sql" file per table, in CP932.
    void prepareDump(const QString& sub, const QStringList& info, const QList<QPair<QString, QString>>& tables) {
        const QString dir = bin + QStringLiteral("/dump") + sub;
        QDir().mkpath(dir);
        auto write = [](const QString& file, const QString& text) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(platform::codec::toCp932(text));
        };
        if (!info.isEmpty()) write(dir + QStringLiteral("/convert_info.txt"), info.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
        for (const auto& t : tables) write(dir + QLatin1Char('/') + t.first + QStringLiteral(".sql"), t.second + QStringLiteral("\r\n"));
    }
    static QList<QPair<QString, QString>> dumpOf(const QString& shougou, Integer gassan, Integer children) {
        return {{QStringLiteral("ACCDEF1"),
                 QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SHOUGOU, DATATYPE, CODETYPE, NENDO, KISHU, KIMATU) "
                                "VALUES (1, '%1', '%1', 1, 1, 5, '2023-04-01', '2024-03-31');")
                     .arg(shougou)},
                {QStringLiteral("ACCREG"),
                 QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ区分', '整数', '%1');\r\n"
                                "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '合算データ数', '整数', '%2');")
                     .arg(gassan)
                     .arg(children)}};
    }
    QString driveRoot;
    IDataListRowWriter* previousWriter = nullptr;
};

TEST_F(DataMigrationRunTest, AFullRunConvertsIntoASharedRowAndCarriesTheToolsOptions) {
    const QString share = QStringLiteral("S:/vemmerzaimu2/sv0003");
    QDir().mkpath(driveRoot + QStringLiteral("/vemmerzaimu2/sv0003"));
    addArea(4, share, QStringLiteral("新しい領域"), {{"NETDRIVE", 1}, {"KYOYULOCK", 1}, {"SHOUGOU", QString()}});
    auto box = dialog();
    focus(*box, 4);
    ASSERT_TRUE(box->btnDataConvert->isEnabled());
    const QString before = one("SELECT NETDRIVE, KYOYULOCK, ENTTEXT, SHOUGOU FROM DATALIST WHERE REC=4");

    // A first migration whose information file names no known data system: the conversion fails,
    // and what it read goes to the tool's next starts.
    prepareDump(QString(), {"opcode=0", "apptype=1", "datatype=2", "codetype=5"}, {});
    click(*box, 4);
    EXPECT_EQ(texts(), QStringList{kFailed});
    EXPECT_EQ(calls(), QStringList{exportCall(*box, 4, share)});
    EXPECT_FALSE(QFileInfo::exists(area(4) + QStringLiteral("/vmacc2.fdb")));
    EXPECT_EQ(one("SELECT NETDRIVE, KYOYULOCK, ENTTEXT, SHOUGOU FROM DATALIST WHERE REC=4"), before);

    // A consolidated data set with one child.
    QDir(bin + QStringLiteral("/dump")).removeRecursively();
    QFile::remove(bin + QStringLiteral("/calls.txt"));
    prepareDump(QString(),
                {"opcode=0", "apptype=1", "datatype=1", "codetype=1", "sqlcount=3", "gassandatakbn=1", "gassanchildcnt=1",
                 "gassanchilddata01=C:\\old\\0007\\001", "gassanchildsqlcount01=3"},
                dumpOf(QStringLiteral("移行商事グループ"), 1, 1));
    prepareDump(QStringLiteral("/001"), {}, dumpOf(QStringLiteral("移行商事東京"), 10, 0));
    click(*box, 4);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("データ移行をおこないました。")});
    const QStringList carried{"-fb15_apptype", "1"};
    EXPECT_EQ(calls(), (QStringList{exportCall(*box, 4, share, carried),
                                     bracketed(QStringList{"-dummy", "-finalize", "-handle", QString::number(box->Handle()),
                                                           "-apptype", "0"} + carried)}));

    // The row and its child show the converted data; the child of shared data is shared.
    focus(*box, 4);
    EXPECT_EQ(cell(*box, dscol::Name), QStringLiteral("移行商事グループ"));
    EXPECT_EQ(cell(*box, dscol::GassanKbn), QStringLiteral("1"));
    focus(*box, 4, 0);
    EXPECT_EQ(cell(*box, dscol::GassanKbn), QStringLiteral("10"));
    const TDataListRec& child = box->DataList()[0].ChildData.value(0);
    EXPECT_EQ(child.NetDrive, 1);
    EXPECT_EQ(child.DataPath, share + QStringLiteral("/001"));
    EXPECT_EQ(one("SELECT NETDRIVE, PASNAME FROM CHILD_DATALIST WHERE REC=4"), QStringLiteral("1|") + share + QStringLiteral("/001"));
    EXPECT_EQ(one("SELECT NETDRIVE, KYOYULOCK, SHOUGOU FROM DATALIST WHERE REC=4"), QStringLiteral("1|1|移行商事グループ"));
    EXPECT_EQ(status(area(4)), mqdsNone);
    // Stored back to the share and taken again.
    EXPECT_TRUE(QFileInfo::exists(driveRoot + QStringLiteral("/vemmerzaimu2/sv0003/vmacc2.fdb")));
    EXPECT_TRUE(QFileInfo::exists(driveRoot + QStringLiteral("/vemmerzaimu2/sv0003/001/vmacc2.fdb")));
    EXPECT_EQ(valueOn(area(4) + QStringLiteral("/001"), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(),
              QStringLiteral("移行商事東京"));
}

// A finishing run that fails removes the converted data set; the row, which the conversion had
// already filled with the new data's facts, is put back as it was.
TEST_F(DataMigrationRunTest, AFailedFinishRemovesTheConvertedDataAndPutsTheRowBack) {
    addArea(5, area(5), QString());
    auto box = dialog();
    const QString before = one("SELECT ENTTEXT, SHOUGOU, VER_MAJOR, DATATYPE FROM DATALIST WHERE REC=5");
    prepareDump(QString(), {"datatype=1", "codetype=1", "sqlcount=3"}, dumpOf(QStringLiteral("移行商事"), 0, 0));
    toolFile(QStringLiteral("finalize.exit"), "9");
    click(*box, 5);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("データ移行（データリスト更新）が失敗しました。")});
    EXPECT_EQ(calls().size(), 2);
    EXPECT_FALSE(QFileInfo::exists(area(5)));
    EXPECT_EQ(one("SELECT ENTTEXT, SHOUGOU, VER_MAJOR, DATATYPE FROM DATALIST WHERE REC=5"), before);
    focus(*box, 5);
    EXPECT_EQ(cell(*box, dscol::Name), QString());
}

// Another user puts a folder of their own at the new area's name while the finishing run works:
// the failure removes the folder the conversion made, wherever it is now, and nothing of theirs.
TEST_F(DataMigrationRunTest, AFailureRemovesOnlyTheFolderItMadeNotOneNowAtItsName) {
    addArea(5, area(5), QString());
    auto box = dialog();
    prepareDump(QString(), {"datatype=1", "codetype=1", "sqlcount=3"}, dumpOf(QStringLiteral("移行商事"), 0, 0));
    toolFile(QStringLiteral("finalize.exit"), "9");
    const QString made = area(5), aside = area(5) + QStringLiteral("-aside");
    toolFile(QStringLiteral("finalize.hook"), QStringLiteral("mv '%1' '%2' && mkdir '%1' && echo theirs > '%1/keep.txt'\n")
                                                   .arg(made, aside)
                                                   .toUtf8());
    click(*box, 5);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("データ移行（データリスト更新）が失敗しました。")});
    EXPECT_EQ(QDir(made).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"keep.txt"});
    QFile keep(made + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(keep.open(QIODevice::ReadOnly));
    EXPECT_EQ(keep.readAll(), "theirs\n");
    // The converted data went with the folder it was made in.
    EXPECT_EQ(QDir(aside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{});
}

// The conversion tool's stand-in on the demo's old data sets: a standard company migrates into
// its empty area; a database file of an older on-disk structure cannot be exported.
TEST_F(DataMigrationRunTest, TheStandInToolMigratesAnOldDataSetAndRefusesAnOldStructure) {
    const QString tool = bin + QStringLiteral("/MqDataPump.exe");
    QFile::remove(tool);
    ASSERT_TRUE(QFile::copy(QStringLiteral(OVREN_DATAPUMP_TOOL), tool));
    const QString old = folder(QStringLiteral("previous/data"));
    const QString medicalInit = folder(QStringLiteral("init")) + QStringLiteral("/init31.fdb");
    schema::createDatabase(medicalInit, credentials(), schema::DatabaseKind::Company,
                           {schema::symbols::ConvertInit, schema::symbols::Medical});
    demodata::writePreviousGeneration({.dataFolder = old, .generalInitDb = folder(QStringLiteral("init")) + QStringLiteral("/init11.fdb"),
                                       .medicalInitDb = medicalInit, .dbParams = credentials()});
    registerPreviousGeneration("16.0.0\nDataPath=\"" + old.toUtf8() + "\"");
    addArea(demodata::kOldStandardNo, area(demodata::kOldStandardNo), QString());
    addArea(demodata::kOldStructureNo, area(demodata::kOldStructureNo), QString());
    auto box = dialog();

    click(*box, demodata::kOldStructureNo);
    EXPECT_EQ(texts(), QStringList{kFailed});
    EXPECT_EQ(status(area(demodata::kOldStructureNo)), mqdsInit);
    EXPECT_FALSE(QFileInfo::exists(area(demodata::kOldStructureNo) + QStringLiteral("/vmacc2.fdb")));

    click(*box, demodata::kOldStandardNo);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("データ移行をおこないました。")});
    focus(*box, demodata::kOldStandardNo);
    EXPECT_FALSE(cell(*box, dscol::Name).isEmpty());
    EXPECT_EQ(box->DataList()[0].Data.VerMajor, 17);
    EXPECT_EQ(status(area(demodata::kOldStandardNo)), mqdsNone);
    EXPECT_GT(valueOn(area(demodata::kOldStandardNo), QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(), 0);
    EXPECT_FALSE(QFileInfo::exists(dumpFolder() + QStringLiteral("/~MqDataPump"))) << "the finishing run removes its work";
}

} // namespace
