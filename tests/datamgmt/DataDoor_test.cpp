// The writes and reads of a data set below the data folder go through the data folder's door: a link
// planted where a step would write by name, behind which another company's data set lies (its
// database with a marker row and its information file), stops the step, and that data set stays
// byte for byte as it was.
#include <QDirIterator>
#include <QFile>
#include <QMap>

#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <stdio.h>

#include <gtest/gtest.h>

#include "DataSentakuCommandsFixture.h"
#include "core/DataModule.h"
#include "core/uAccFunction2.h"
#include "datamgmt/WorkFolderSwap.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"

namespace {

using namespace dscmdtest;

class DataDoorTest : public CommandsFixture {
protected:
    void SetUp() override {
        DataListStoreFixture::SetUp();
        openDefinition();
        commandSettings();
    }

    // Every file below `dir` with its bytes; links as their targets, never followed.
    static QMap<QString, QByteArray> tree(const QString& dir) {
        QMap<QString, QByteArray> all;
        for (QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString path = it.next();
            const QFileInfo info(path);
            QFile f(path);
            all.insert(path.mid(dir.size()), info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                                             : info.isDir()   ? QByteArray("dir")
                                             : f.open(QIODevice::ReadOnly) ? f.readAll()
                                                                           : QByteArray("?"));
        }
        return all;
    }

    // Another company's data set in `dir`: a database with a marker row and its information file.
    void otherCompany(const QString& dir) {
        QDir().mkpath(dir);
        create(dir + "/vmacc2.fdb", schema::DatabaseKind::Company);
        execOn(dir, "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, SHOUGOU, DATATYPE, NENDO, KISHU, KIMATU) "
                    "VALUES (1, '他社', 'X1', '他社株式会社', 1, 5, '2025-04-01', '2026-03-31')");
        QFile ini(dir + "/vmacc2.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[DATASTS]\r\nSTATUS=0\r\n[DATAINFO]\r\nMARKER=outside\r\n");
    }
};

TEST_F(DataDoorTest, ALinkWhereAStepWouldWriteByNameStopsItAndTheOtherDataSetStaysAsItWas) {
    const auto token = platform::DataRoots::enroll(SysDef.IBPATHDEF);
    const QString backups = folder(QStringLiteral("backups"));
    QFile loose(folder(QStringLiteral("loose")) + "/in.ini");
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.write("[DATAINFO]\r\nMARKER=copied\r\n");
    loose.close();

    using Step = std::function<bool(const QString& path)>; // true: the step went through
    auto refusedByThrow = [](auto&& step) {
        try {
            step();
            return true;
        } catch (const EFileError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("リンク"))) << e.what();
            return false;
        }
    };
    const struct {
        const char* name;
        QStringList goesThroughAt; // the link positions where the step rightly succeeds
        Step step;
    } steps[] = {
        {"status write", {}, [&](const QString& p) {
             return refusedByThrow([&] { TDataInfomation().WriteIniFileDataStatus(p, mqdsLock); });
         }},
        {"details write", {}, [&](const QString& p) {
             return refusedByThrow([&] { TDataInfomation().WriteIniValue(p, "DATAINFO", "DATALISTNAME", "新", false); });
         }},
        {"facts write", {}, [&](const QString& p) {
             TDataInfomationRec rec;
             rec.Shougou = QStringLiteral("自社");
             return refusedByThrow([&] { TDataInfomation().WriteIniFile(p, "DATAINFO", rec); });
         }},
        {"ini read", {}, [&](const QString& p) {
             QString marker;
             const bool read = refusedByThrow([&] { marker = TDataInfomation().ReadIniValue(p, "DATAINFO", "MARKER"); });
             EXPECT_NE(marker, "outside");
             return read;
         }},
        {"file copy", {}, [&](const QString& p) { return DM->AccCopyFile(loose.fileName(), p + "/vmacc2.ini", mqatSA); }},
        {"new folder", {"ini"}, [&](const QString& p) { return DM->AccMakeDirectory(p + "/sub", mqatSA); }},
        {"save's working file", {"ini"}, [&](const QString& p) {
             return DM->BackupFDB(3, QString(), p + "/vmacc2.fdb", backups + "/b.fbk", false);
         }},
        // Last: it takes the data set away (a link in its place goes as the link).
        {"deletion into the trash", {"folder", "ini"}, [&](const QString& p) { return DM->AccDeleteDirectory(p, mqatSA, true); }},
    };
    for (const char* at : {"folder", "middle", "ini"}) {
        const QString other = folder(QStringLiteral("other-%1").arg(at));
        otherCompany(other + "/0001");
        QString path = area(1);
        if (QByteArray(at) == "folder") {
            ASSERT_TRUE(QFile::link(other + "/0001", path));
        } else if (QByteArray(at) == "middle") {
            path = SysDef.IBPATHDEF + "/mid/0001";
            ASSERT_TRUE(QFile::link(other, SysDef.IBPATHDEF + "/mid"));
        } else {
            QDir().mkpath(path);
            create(path + "/vmacc2.fdb", schema::DatabaseKind::Company);
            ASSERT_TRUE(QFile::link(other + "/0001/vmacc2.ini", path + "/vmacc2.ini"));
        }
        const auto before = tree(other);
        for (const auto& s : steps) {
            SCOPED_TRACE(QStringLiteral("%1, link at the %2").arg(s.name, at).toStdString());
            Boxes boxes;
            const bool went = s.step(path);
            EXPECT_EQ(went, s.goesThroughAt.contains(QString::fromLatin1(at)));
            EXPECT_EQ(tree(other), before);
        }
        // The next round starts from an empty data folder again.
        QFile::remove(SysDef.IBPATHDEF + "/mid");
        platform::removeTreeNoFollow(area(1));
    }
}

// The refresh writes the facts of each database into its information file: one planted as a link to
// another company's file stops the refresh with the link sentence, and that file stays as it was.
TEST_F(DataDoorTest, TheRefreshWritesNoInformationFileThroughALink) {
    const QString other = folder(QStringLiteral("other"));
    otherCompany(other + "/0001");
    const QString own = company(1, QStringLiteral("自社株式会社"), QStringLiteral("自社"));
    QFile::remove(own + "/vmacc2.ini");
    ASSERT_TRUE(QFile::link(other + "/0001/vmacc2.ini", own + "/vmacc2.ini"));
    const auto before = tree(other);
    Boxes boxes;
    TDataSentakuBox box;
    box.SetProcType(dsptMainCall);
    box.SetPrepare(true);
    ASSERT_NO_THROW(box.DataListRefresh(-1));
    EXPECT_EQ(tree(other), before);
    EXPECT_TRUE(boxes.texts.join('|').contains(QStringLiteral("リンク"))) << boxes.texts.join('|').toStdString();
    EXPECT_TRUE(QFileInfo(own + "/vmacc2.ini").isSymLink()) << "the link is left for the operator to see";
}

// Another user exchanges a data set's folder for a link to another company's while it is being
// removed: the folder goes whole or stays whole, never emptied yet in its place, and what the link
// leads to stays.
TEST(RemoveFolderWholeTest, AFolderExchangedForALinkWhileItIsRemovedIsNeverLeftHalfEmpty) {
    QTemporaryDir tmp;
    const QString parent = tmp.path() + "/DATA", target = parent + "/0009", other = tmp.path() + "/other";
    const int files = 3000;
    ASSERT_TRUE(QDir().mkpath(target) && QDir().mkpath(other));
    for (int i = 0; i < files; ++i) {
        QFile f(target + QStringLiteral("/f%1").arg(i));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile keep(other + "/keep");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly) && keep.write("other company") > 0);
    keep.close();
    const QString link = tmp.path() + "/lnk";
    ASSERT_TRUE(QFile::link(other, link));
    const QByteArray a = QFile::encodeName(target), b = QFile::encodeName(link);

    // The exchange comes as soon as the first file of the folder is gone (or its name is).
    std::atomic<bool> exchanged{false};
    std::thread other_user([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const QDir d(target);
            if (!d.exists() || d.entryList(QDir::Files).size() < files) break;
        }
        exchanged = ::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0;
    });
    const platform::DataRoot door(parent);
    QString error;
    const bool removed = datamgmt::removeFolderWhole(door, "0009", target, &error);
    other_user.join();
    if (exchanged) {
        ASSERT_EQ(::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE), 0);
    }

    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"keep"});
    if (removed) {
        EXPECT_FALSE(QFileInfo::exists(target));
    } else {
        EXPECT_EQ(error.toStdString(), platform::linkRefusal(target).toStdString());
        EXPECT_EQ(QDir(target).entryList(QDir::Files).size(), files);
    }
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              removed ? QStringList{} : QStringList{"0009"});

    // A link standing at the name is refused and stays, whatever it leads to.
    const QString standing = parent + "/0010";
    ASSERT_TRUE(QFile::link(other, standing));
    error.clear();
    EXPECT_FALSE(datamgmt::removeFolderWhole(door, "0010", standing, &error));
    EXPECT_EQ(error.toStdString(), platform::linkRefusal(standing).toStdString());
    EXPECT_TRUE(QFileInfo(standing).isSymLink());
    EXPECT_EQ(QDir(other).entryList(QDir::Files), QStringList{"keep"});
}

} // namespace
