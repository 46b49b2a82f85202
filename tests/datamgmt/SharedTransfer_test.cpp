// Receiving a shared data set from a share of the drive table into its working folder and storing
// it back: the states of the sharing status, the messages, and consolidated children.
#include "DataListStoreFixture.h"

#include "platform/ini/IniFile.h"

using namespace dltest;

namespace {

// Runs the controller's receive (DataDownLoad) and store (DataUpLoad) against a folder that stands
// in for drive S. Each test lays out data folders on that share, adds the matching list row and
// record, calls the controller and then compares four places that have to agree: the record in
// memory, the DATALIST tables, the information file on the share and the one in the working
// folder. SHARE_STATUS 1 on the share means free to receive and 2 means received by someone;
// KYOYULOCK 1 marks the list row while its data is out. A store is tested after a receive on the
// same record, because the receive sets the lock and fills ChildData.
class SharedTransferTest : public DataListStoreFixture {
protected:
    // The base set-up comes first because the folders and the settings root used below belong to
    // it. The drive table then maps the letter S to a folder on disk, so paths such as
    // "S:/vemmerzaimu2/sv0001" resolve without a real network drive.
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        driveRoot = folder(QStringLiteral("Shares/S"));
        settingsRoot.write(QStringLiteral("drives.ini"), "[Drives]\r\nS=" + driveRoot.toUtf8() + "\r\n");
    }

    // A data folder on the share ("S:/vemmerzaimu2/<name>") with a database file and its
    // information file.
    QString shareData(const QString& name, QVariantMap sts = {}, QVariantMap info = {}) {
        const QString dir = driveRoot + QStringLiteral("/vemmerzaimu2/") + name;
        QDir().mkpath(dir);
        QFile f(dir + QStringLiteral("/vmacc2.fdb"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The content names its folder, so a copy that arrives in the wrong place or is never
        // overwritten can be told apart.
        f.write("database " + name.toUtf8());
        f.close();
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"), platform::codec::TextEncoding::Utf16LeBom);
        // Both maps are taken by value, so filling in defaults does not touch the caller's data. A
        // test passes just the keys that differ; a folder made without arguments has STATUS 1 and
        // SHARE_STATUS 1, which the receive accepts.
        if (!sts.contains("STATUS")) sts.insert("STATUS", 1);
        if (!sts.contains("SHARE_STATUS")) sts.insert("SHARE_STATUS", 1);
        for (auto it = sts.cbegin(); it != sts.cend(); ++it) ini.writeString("DATASTS", it.key(), it.value().toString());
        if (!info.contains("SHOUGOU")) info.insert("SHOUGOU", QStringLiteral("共有商事"));
        for (auto it = info.cbegin(); it != info.cend(); ++it) ini.writeString("DATAINFO", it.key(), it.value().toString());
        EXPECT_TRUE(ini.updateFile());
        // The result is the drive path as the list stores it, not a path that QFile can open;
        // onDisk() turns it into one.
        return QStringLiteral("S:/vemmerzaimu2/") + name;
    }
    // Drops the two characters "S:" and puts the real folder in front: "S:/vemmerzaimu2/sv0001"
    // becomes driveRoot + "/vemmerzaimu2/sv0001". It works just for a path that starts with a
    // one-letter drive and a colon.
    QString onDisk(const QString& drivePath) const { return driveRoot + drivePath.mid(2); }
    // Opens the file anew on each call, so it sees what the controller last wrote to disk. A
    // missing file or key yields an empty string, which then fails the comparison in the calling
    // test.
    static QString readIni(const QString& dir, const char* key) {
        platform::IniFile ini(dir + QStringLiteral("/vmacc2.ini"));
        return ini.readString("DATASTS", key, QString());
    }

    TDataSentakuRec sharedRow(Integer rec, const QString& drivePath, const QString& name = QStringLiteral("共有")) {
        // The table row and the record are built from the same values. The controller gets the
        // record, while the tests query the row by REC, so the two must describe the same data.
        addArea(rec, drivePath, name, {{"NETDRIVE", 1}});
        TDataSentakuRec r;
        r.Data.Rec = rec;
        r.Data.Group = kGroup;
        r.Data.NetDrive = 1;
        r.Data.DataPath = drivePath;
        r.Data.DataListName = name;
        r.Data.LocalPath = area(rec);
        return r;
    }

    QString driveRoot;
};

TEST_F(SharedTransferTest, AnUnreachableShareIsSilentOrTold) {
    // No shareData() call comes before this, so the folder sv0009 does not exist under the share.
    TDataSentakuRec r = sharedRow(5, QStringLiteral("S:/vemmerzaimu2/sv0009"));
    auto ctl = controller();
    // The second argument is the silent switch: 1 suppresses the message and 0 shows it. Both
    // calls answer 0, so the caller cannot learn from the result whether the operator was told.
    EXPECT_EQ(ctl->DataDownLoad(r, 1), 0);
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());
    EXPECT_EQ(ctl->DataDownLoad(r, 0), 0);
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_EQ(messages.simpleBoxes.first().WindowTitle, QStringLiteral("選択データの状態"));
    EXPECT_TRUE(messages.simpleBoxes.first().MainCaption.startsWith(QStringLiteral("共有サーバーが起動していない")));
    EXPECT_EQ(messages.simpleBoxes.first().MessageCaption,
              (QStringList{QStringLiteral("【共有データパス】"), QStringLiteral("S:/vemmerzaimu2/sv0009")}));
    EXPECT_FALSE(QFileInfo::exists(area(5) + QStringLiteral("/vmacc2.fdb")));
}

TEST_F(SharedTransferTest, ReceiveAndStoreFollowTheSharingStatus) {
    const QString path = shareData(QStringLiteral("sv0001"));
    TDataSentakuRec r = sharedRow(5, path);
    auto ctl = controller();
    // ASSERT is used because the store further down needs the lock and the working copy that this
    // receive leaves behind.
    ASSERT_EQ(ctl->DataDownLoad(r, 0), 1);
    EXPECT_TRUE(messages.simpleBoxes.isEmpty());
    EXPECT_EQ(r.Data.KyoyuLock, 1);
    EXPECT_EQ(one(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=5")), QStringLiteral("1"));
    // The status goes from 1 to 2 on the share and in the working copy alike. A share left at 1
    // would look free to the next operator.
    EXPECT_EQ(readIni(onDisk(path), "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(readIni(area(5), "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_TRUE(QFileInfo::exists(area(5) + QStringLiteral("/vmacc2.fdb")));

    // Opening with WriteOnly truncates the file, so the working copy now differs from the
    // "database sv0001" on the share. Without this change the final comparison could not tell a
    // real store from one that copied nothing.
    QFile f(area(5) + QStringLiteral("/vmacc2.fdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("changed here");
    f.close();
    ASSERT_EQ(ctl->DataUpLoad(r, 0), 1);
    EXPECT_EQ(r.Data.KyoyuLock, 0);
    EXPECT_EQ(one(QStringLiteral("SELECT KYOYULOCK FROM DATALIST WHERE REC=5")), QStringLiteral("0"));
    EXPECT_EQ(readIni(onDisk(path), "SHARE_STATUS"), QStringLiteral("1"));
    QFile stored(onDisk(path) + QStringLiteral("/vmacc2.fdb"));
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("changed here"));
}

TEST_F(SharedTransferTest, AShareHeldByAnotherOperatorNamesHisNumberInTheGroup) {
    // The group number matters for the expected text: operator code 30012 in group 3 is shown as
    // 12, which is what remains after 3 * 10000.
    SysDef.GROUPID = 3;
    const QString path = shareData(QStringLiteral("sv0001"),
                                   {{"SHARE_STATUS", 2}, {"SHARE_OPCODE", 30012}, {"SHARE_OPERATOR", QStringLiteral("山田")}});
    TDataSentakuRec r = sharedRow(5, path);
    auto ctl = controller();
    // A share in use answers -1, unlike the 0 of an unreachable one, and the silent switch does
    // not hold back this message.
    EXPECT_EQ(ctl->DataDownLoad(r, 1), -1);
    ASSERT_EQ(messages.simpleBoxes.size(), 1) << "told also when silent";
    EXPECT_EQ(messages.simpleBoxes.first().MainCaption, QStringLiteral("共有データは現在使用されています。"));
    EXPECT_TRUE(messages.simpleBoxes.first().MessageCaption.contains(QStringLiteral("　12")));
    EXPECT_TRUE(messages.simpleBoxes.first().MessageCaption.contains(QStringLiteral("　山田")));
    EXPECT_EQ(r.Data.KyoyuLock, 0);
}

TEST_F(SharedTransferTest, ADamagedChildStopsTheReceiveBeforeAnythingIsCopied) {
    const QString path = shareData(QStringLiteral("sv0001"), {}, {{"GASSANKBN", 1}});
    shareData(QStringLiteral("sv0001/001"), {}, {{"GASSANKBN", 10}});
    // The damaged child is the second one, after a sound first child. The receive must therefore
    // have checked the children before it copies the parent or changes its status.
    shareData(QStringLiteral("sv0001/002"), {{"STATUS", 10}}, {{"GASSANKBN", 10}});
    TDataSentakuRec r = sharedRow(5, path);
    auto ctl = controller();
    EXPECT_EQ(ctl->DataDownLoad(r, 1), -1);
    ASSERT_EQ(messages.simpleBoxes.size(), 1);
    EXPECT_TRUE(messages.simpleBoxes.first().MainCaption.startsWith(QStringLiteral("共有サーバー上のデータが破損している")));
    EXPECT_FALSE(QFileInfo::exists(area(5) + QStringLiteral("/vmacc2.fdb")));
    // The parent keeps status 1, so a refused receive does not leave the share marked as in use.
    EXPECT_EQ(readIni(onDisk(path), "SHARE_STATUS"), QStringLiteral("1"));
}

TEST_F(SharedTransferTest, ChildrenAreTheSubFoldersThatHoldADatabaseAndTravelBothWays) {
    const QString path = shareData(QStringLiteral("sv0001"), {}, {{"GASSANKBN", 1}});
    const QString c1 = shareData(QStringLiteral("sv0001/001"), {}, {{"GASSANKBN", 10}});
    // This folder has neither a database nor an information file and must be passed over, not
    // counted as a child or reported as damaged.
    QDir().mkpath(onDisk(path) + QStringLiteral("/002"));
    const QString c3 = shareData(QStringLiteral("sv0001/003"), {}, {{"GASSANKBN", 10}});
    TDataSentakuRec r = sharedRow(5, path);
    auto ctl = controller();
    ASSERT_EQ(ctl->DataDownLoad(r, 0), 1);
    ASSERT_EQ(r.ChildData.size(), 2);
    // Row numbers run on without gaps and do not follow the folder names: 001 becomes row 1 and,
    // since 002 is skipped, 003 becomes row 2.
    EXPECT_EQ(r.ChildData[0].RowNo, 1);
    EXPECT_EQ(r.ChildData[1].RowNo, 2);
    EXPECT_EQ(r.ChildData[0].DataPath, c1);
    EXPECT_EQ(r.ChildData[1].DataPath, c3);
    // Each expected string is one result row with its columns joined by "|", so "2|1" is row
    // number 2 with its lock set.
    EXPECT_EQ(rows(QStringLiteral("SELECT ROWNO, KYOYULOCK FROM CHILD_DATALIST WHERE REC=5 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|1"), QStringLiteral("2|1")}));
    // The working copy keeps the folder name of the share, 003, although the child's row number is
    // 2.
    EXPECT_TRUE(QFileInfo::exists(area(5) + QStringLiteral("/003/vmacc2.fdb")));

    ASSERT_EQ(ctl->DataUpLoad(r, 0), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT ROWNO, KYOYULOCK FROM CHILD_DATALIST WHERE REC=5 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|0"), QStringLiteral("2|0")}));
    EXPECT_EQ(readIni(onDisk(c3), "SHARE_STATUS"), QStringLiteral("1"));
}

TEST_F(SharedTransferTest, AChildThatCannotBeStoredKeepsItsLockAndTheStoreAnswersZero) {
    const QString path = shareData(QStringLiteral("sv0001"), {}, {{"GASSANKBN", 1}});
    shareData(QStringLiteral("sv0001/001"), {}, {{"GASSANKBN", 10}});
    const QString c2 = shareData(QStringLiteral("sv0001/002"), {}, {{"GASSANKBN", 10}});
    TDataSentakuRec r = sharedRow(5, path);
    auto ctl = controller();
    ASSERT_EQ(ctl->DataDownLoad(r, 0), 1);
    // The second child's share folder is gone and a file stands in its place: nothing can go there.
    QDir(onDisk(c2)).removeRecursively();
    QFile blocker(onDisk(c2));
    // The blocking file must really exist, otherwise the store could create the folder again and
    // succeed; hence ASSERT.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // One failed child is enough for the answer 0, yet the children that could be stored are not
    // undone.
    EXPECT_EQ(ctl->DataUpLoad(r, 1), 0);
    // Row 1 was stored and is unlocked, while row 2 keeps lock 1. The lock and the working copy
    // belong together: as long as the child's data is not back on the share, the local files are
    // its current state.
    EXPECT_EQ(rows(QStringLiteral("SELECT ROWNO, KYOYULOCK FROM CHILD_DATALIST WHERE REC=5 ORDER BY ROWNO")),
              (QStringList{QStringLiteral("1|0"), QStringLiteral("2|1")}));
    EXPECT_TRUE(QFileInfo::exists(area(5) + QStringLiteral("/002/vmacc2.fdb"))) << "the working copy stays";
    EXPECT_TRUE(QFileInfo::exists(onDisk(path) + QStringLiteral("/001/vmacc2.fdb")));
}

} // namespace
