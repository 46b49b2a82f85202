// The data folder as an operator sets it up through a link of their own (the data folder itself a
// link, or a link above it), on the data folder's file system and on a second one (a tmpfs, where
// no private hard link of a database can be made): the logon, the open for the export and the
// data selection's save, restore, paste and new data work through it. The same link in a folder
// another account may change is refused before anything is opened, and nothing behind it changes.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>

#include "DataSentakuCommandsFixture.h"
#include "TestSupport.h"
#include "core/uAccServices.h"
#include "datamgmt/z5DataSentaku.h"

namespace {

using namespace dscmdtest;

// Set in the child that runs a row on a tmpfs of its own: where the tmpfs is mounted.
constexpr const char* kSecondDisk = "OVREN_TEST_LINKED_DATA_DISK";

struct Way {
    const char* name;
    bool above;           // a link above the data folder; else the data folder itself is the link
    bool secondDisk;      // the data on a tmpfs
    bool othersMayChange; // the folder holding the link writable by everyone
};

void PrintTo(const Way& way, std::ostream* out) { *out << way.name; }

class LinkedDataFolderTest : public CommandsFixture, public ::testing::WithParamInterface<Way> {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        commandSettings();
    }
    void TearDown() override {
        pub_fnSyoriKidou = nullptr;
        DataListStoreFixture::TearDown();
    }
    // Every file below `folder` with its bytes.
    static QMap<QString, QByteArray> files(const QString& folder) {
        QMap<QString, QByteArray> all;
        for (const QFileInfo& e : QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (e.isDir() && !e.isSymLink()) {
                const auto below = files(e.filePath());
                for (auto it = below.cbegin(); it != below.cend(); ++it) all[e.fileName() + '/' + it.key()] = it.value();
                continue;
            }
            QFile f(e.filePath());
            all[e.fileName()] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<link or unreadable>");
        }
        return all;
    }
};

TEST_P(LinkedDataFolderTest, EveryCommandWorksThroughTheOperatorsOwnLinkAndNoneThroughOneOthersMayChange) {
    const Way way = GetParam();
    const QString mounted = qEnvironmentVariable(kSecondDisk);
    if (way.secondDisk && mounted.isEmpty()) {
        // The row runs in a child with a tmpfs of its own, which goes with the child.
        const QString at = folder(QStringLiteral("second-disk"));
        const ::testing::TestInfo* self = ::testing::UnitTest::GetInstance()->current_test_info();
        const testsupport::ChildRun run = testsupport::runTestOnPrivateTmpfs(
            QStringLiteral("%1.%2").arg(QLatin1String(self->test_suite_name()), QLatin1String(self->name())), at, kSecondDisk);
        EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        EXPECT_TRUE(run.output.contains("[  PASSED  ] 1 test.")) << run.output.toStdString();
        EXPECT_TRUE(QDir(at).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << "written beside the tmpfs";
        return;
    }
    const QString disk = way.secondDisk ? mounted : folder(QStringLiteral("disk"));
    if (way.secondDisk) {
        struct stat here {}, there {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.path()).constData(), &here), 0);
        ASSERT_EQ(::stat(QFile::encodeName(disk).constData(), &there), 0);
        ASSERT_NE(here.st_dev, there.st_dev) << "no second file system";
    }
    // The data where it really lies, and the operator's way to it.
    const QString real = disk + QStringLiteral("/kaikei/DATA");
    ASSERT_TRUE(QDir().mkpath(real));
    const QString home = folder(QStringLiteral("home"));
    const QString link = home + (way.above ? QStringLiteral("/kaikei") : QStringLiteral("/DATA"));
    ASSERT_TRUE(QFile::link(way.above ? disk + QStringLiteral("/kaikei") : real, link));
    SysDef.IBPATHDEF = home + QStringLiteral("/kaikei/DATA");
    if (!way.above) SysDef.IBPATHDEF = link;
    openDefinition();
    const QString source = company(1, QStringLiteral("甲株式会社"), QStringLiteral("甲"));
    for (Integer rec : {2, 3, 4}) addArea(rec, area(rec), QString());
    const QString backups = folder(QStringLiteral("backups"));
    ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), way.othersMayChange ? 0777 : 0755), 0);
    const bool works = !way.othersMayChange;
    // What lies behind the link but the definition database, which this test itself keeps open.
    const auto dataSets = [&] {
        auto all = files(real);
        all.remove(QStringLiteral("vmaccdef2.fdb"));
        return all;
    };
    const auto before = dataSets();

    // The logon's connection to the definition database, then the open for the export (no
    // dialog holds the data folder then).
    dm->IBDatabaseDEF.Close();
    {
        Boxes boxes;
        EXPECT_EQ(dm->fnAccDefConnected(QString(), true), works);
        EXPECT_EQ(boxes.texts.join('|').contains(SysDef.IBPATHDEF + QStringLiteral("/vmaccdef2.fdb")), !works)
            << boxes.texts.join('|').toStdString();
    }
    if (!works) dm->IBDatabaseDEF.Open(); // by name, for the dialog's list: the door is what is tried here
    {
        Boxes boxes;
        bool refused = false;
        EXPECT_EQ(dm->fnAccDatConnected(QString(), source, true, &refused), works);
        EXPECT_EQ(refused, !works);
        if (works) {
            EXPECT_EQ(datValue(QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(), QStringLiteral("甲株式会社"));
            EXPECT_TRUE(dm->fnAccDatDisConnected(source, true, false, false));
            EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        } else {
            EXPECT_EQ(boxes.texts, QStringList{platform::linkRefusal(source)});
        }
    }

    // The data selection: save, restore into an empty row, copy and paste, new data.
    auto box = dialog();
    pub_fnSyoriKidou = [&](const QString&, Integer, const QString& options) {
        EXPECT_TRUE(options.startsWith(QStringLiteral("DataPath=") + area(4))) << options.toStdString();
        create(area(4) + QStringLiteral("/vmacc2.fdb"), schema::DatabaseKind::Company);
        execDef(QStringLiteral("UPDATE DATALIST SET ENTTEXT='新データ', DATACODE='N1' WHERE REC=4"));
        return Integer(1);
    };
    Boxes boxes;
    focus(*box, 1);
    EXPECT_EQ(box->DataSave(backups), works ? 1 : 0);
    EXPECT_EQ(QFileInfo::exists(backups + QStringLiteral("/vmacc2.fbk")), works);
    if (works) {
        focus(*box, 3);
        EXPECT_EQ(box->DataRestore(backups), 1);
        EXPECT_EQ(valueOn(area(3), QStringLiteral("SELECT SHOUGOU FROM ACCDEF1")).toString(), QStringLiteral("甲株式会社"));
    } else {
        // A backup from elsewhere is no way around the door.
        ASSERT_TRUE(QFile::copy(source + QStringLiteral("/vmacc2.fdb"), backups + QStringLiteral("/vmacc2.fdb")));
        focus(*box, 3);
        EXPECT_LT(box->DataRestore(backups), 1);
    }
    focus(*box, 1);
    box->FKeyClick(2);
    EXPECT_EQ(box->CopyWaiting(), works);
    if (works) {
        focus(*box, 2);
        box->FKeyClick(2);
        EXPECT_EQ(valueOn(area(2), QStringLiteral("SELECT ENTTEXT FROM ACCDEF1")).toString(), QStringLiteral("甲～コピー"));
    }
    focus(*box, 4);
    EXPECT_EQ(box->NewData(), works);
    if (works) {
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('|').toStdString();
        EXPECT_EQ(status(area(4)), mqdsNone);
        for (const QString& set : {QStringLiteral("0001"), QStringLiteral("0002"), QStringLiteral("0003"), QStringLiteral("0004")})
            EXPECT_TRUE(QFileInfo(real + '/' + set + QStringLiteral("/vmacc2.fdb")).isFile()) << set.toStdString();
    } else {
        // A delete looks for the data set first: it is not said to hold no data.
        focus(*box, 1);
        box->DataDelete(true);
        // Each command said the link sentence of its own, and nothing behind the link changed.
        ASSERT_EQ(boxes.texts.size(), 5) << boxes.texts.join('|').toStdString();
        for (const QString& text : std::as_const(boxes.texts)) EXPECT_TRUE(text.contains(QStringLiteral("リンク"))) << text.toStdString();
        EXPECT_EQ(dataSets(), before);
    }
    EXPECT_TRUE(QFileInfo(link).isSymLink());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, LinkedDataFolderTest,
    ::testing::Values(Way{"DataFolderIsALink", false, false, false}, Way{"LinkAbove", true, false, false},
                      Way{"DataFolderIsALinkOnASecondDisk", false, true, false},
                      Way{"LinkAboveOnASecondDisk", true, true, false},
                      Way{"DataFolderIsALinkOthersMayChange", false, false, true},
                      Way{"LinkAboveOthersMayChange", true, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
