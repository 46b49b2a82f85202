// The company data descriptor: the information file of a data folder, the facts of a company
// database, the data-list row of client/server use, the data module's status writes, and LAN
// sharing between a shared folder and a working folder.
#include "DataModuleFixture.h"

#include <QFileInfo>

#include "core/uAccClasses.h"
#include "core/uAccFunction2.h"
#include "core/uAccServices.h"
#include "platform/files/data_root.h"
#include "platform/ini/IniFile.h"

using namespace dmtest;
using coretest::fileBytes;
using coretest::writeBytes;
using platform::IniFile;

namespace {

// Building a company database from the schema takes long: the binary builds one and every test
// works on copies of it.
QString companyTemplate() {
    static const std::unique_ptr<testsupport::TempDir> dir = [] {
        auto d = std::make_unique<testsupport::TempDir>();
        schema::createDatabase(testsupport::databaseName(d->file(QStringLiteral("vmacc2.fdb"))),
                               credentials(), schema::DatabaseKind::Company);
        return d;
    }();
    return dir->file(QStringLiteral("vmacc2.fdb"));
}

// The inverse of the program's scrambler (EasyDecode), as the product that stores the data
// password encodes it.
QString scramble(const QString& text, const QString& key) {
    QString out;
    int sum = 0;
    for (int i = 0; i < text.size(); ++i) {
        sum += key.at(i % key.size()).unicode();
        const int p = int(EasyEncodeAlphabet.indexOf(text.at(i)));
        out += EasyEncodeAlphabet.at((p + sum) % 62);
    }
    return out;
}

// Answers the input prompt from a list and records what it was asked.
struct PasswordScript : IInputService {
    PasswordScript() { old = SetInputService(this); }
    ~PasswordScript() override { SetInputService(old); }
    Integer showInputDlg(TInputDlgRequest& r) override {
        ++asked;
        if (answers.isEmpty()) return mrCancel;
        r.InputText = answers.takeFirst();
        return mrOk;
    }
    int asked = 0;
    QStringList answers;
    IInputService* old = nullptr;
};

class DataInfomationTest : public DataModuleFixture {
protected:
    void SetUp() override {
        DataModuleFixture::SetUp();
        SysDef.OPNAME = QStringLiteral("担当一郎");
        // The descriptor as the program installs it at start-up.
        previous_ = SetDataInfomationAccess(nullptr);
        InstallDataInfomationAccess();
    }
    void TearDown() override {
        SetDataInfomationAccess(previous_);
        DataModuleFixture::TearDown();
    }
    IDataInfomationAccess* previous_ = nullptr;

    QString company(const QString& name) {
        const QString dir = folder(name);
        EXPECT_TRUE(QFile::copy(companyTemplate(), dir + QStringLiteral("/vmacc2.fdb")));
        return dir;
    }

    static QString ini(const QString& dir) { return TDataInfomation::IniFileName(dir); }
    static QString value(const QString& dir, const char* section, const char* key) {
        return IniFile(ini(dir)).readString(QString::fromLatin1(section), QString::fromLatin1(key),
                                            QStringLiteral("<none>"));
    }

    // A stand-in for a shared data set: its files and an information file, no database needed.
    QString dataFolder(const QString& name, const QByteArray& database, const QString& shougou) {
        const QString dir = folder(name);
        writeBytes(dir + QStringLiteral("/vmacc2.fdb"), database);
        TDataInfomation info;
        TDataInfomationRec rec;
        rec.Shougou = shougou;
        rec.DataListName = shougou;
        info.WriteIniFile(dir, QString(), rec);
        return dir;
    }
};

} // namespace

TEST(DataInfomationRegistration, OnlyTheProgramInstallsTheDescriptor) {
    // Nothing registers it behind the program's back (a static initialiser of a static library
    // runs or not depending on what the linker keeps).
    ASSERT_EQ(DataInfomationAccess(), nullptr);
    InstallDataInfomationAccess();
    IDataInfomationAccess* const installed = DataInfomationAccess();
    EXPECT_NE(installed, nullptr);
    InstallDataInfomationAccess();
    EXPECT_EQ(DataInfomationAccess(), installed) << "installing twice keeps the one installed";
    SetDataInfomationAccess(nullptr);
}

TEST_F(DataInfomationTest, StandAloneFolderWithOnlyTheDatabaseGetsItsInformationFile) {
    const QString dir = company(QStringLiteral("DATA/0001"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral(
        "INSERT INTO ACCDEF1 (REC, ENTTEXT, SCODE1, DATATYPE, CODETYPE, SKANA, SHOUGOU, TANTOU, "
        "NENDO, KISHU, KIMATU, SITEN, BUMON, DATALOCK, CLOUD_LINE, READ_ONLY) VALUES (1, '', 'C01', "
        "1, 1, 'カブシキガイシャテスト', '株式会社テスト', 3, 5, '2024-04-01', '2025-03-31', 1, 1, 1, 3, 1)"));
    execDat(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('', '全社', 0)"));
    execDat(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('01', '本店', 3)"));
    execDat(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME, SIWAKECOUNT) VALUES ('02', '支店', 4)"));
    for (const char* b : {"", "001", "002", "003"})
        execDat(QStringLiteral("INSERT INTO BUMONMST (BCODE) VALUES ('%1')").arg(QLatin1String(b)));
    execDat(QStringLiteral("INSERT INTO SIWAKE (REC, DELFLG, TAISHAKU) VALUES (1, 1, 1)"));
    execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                           "('基本設定', '合算データ区分', '整数', '258')"));
    execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                           "('基本設定', '＃USE', '整数', '1')"));
    dm->fnAccDatDisConnected(dir, false, false, false);
    ASSERT_FALSE(QFile::exists(ini(dir)));

    TDataInfomation info;
    TDataInfomationRec r;
    ASSERT_EQ(info.ReadIniFile(dir, r), 1);
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());
    ASSERT_TRUE(QFile::exists(ini(dir)));
    EXPECT_TRUE(fileBytes(ini(dir)).startsWith(QByteArray("\xFF\xFE[\0D\0A\0T\0A\0S\0T\0S\0]\0", 20)));
    EXPECT_EQ(IniFile(ini(dir)).encoding(), platform::codec::TextEncoding::Utf16LeBom);
    EXPECT_EQ(IniFile(ini(dir)).readSections(), (QStringList{"DATASTS", "DATAINFO"}));

    EXPECT_EQ(r.Status, mqdsNone); // written in use on connecting, free again on closing
    EXPECT_EQ(r.OpCode, 0);
    EXPECT_EQ(value(dir, "DATASTS", "OPCODE"), QStringLiteral("<none>"));
    EXPECT_EQ(r.KyoyuStatus, mqksNone);
    EXPECT_EQ(r.DataListName, QStringLiteral("株式会社テスト")); // no list name: the trade name
    EXPECT_EQ(r.Code, QStringLiteral("C01"));
    EXPECT_EQ(r.DataKbn, 1);
    EXPECT_EQ(r.Kana, QStringLiteral("カブシキガイシャテスト"));
    EXPECT_EQ(r.Tanto, 3);
    EXPECT_EQ(r.Nendo, 5);
    EXPECT_EQ(r.Kishu, QStringLiteral("2024/04/01"));
    EXPECT_EQ(r.Kimatu, QStringLiteral("2025/03/31"));
    EXPECT_EQ(r.SitenKanri, 1);
    EXPECT_EQ(r.SitenCnt, 2);
    EXPECT_EQ(r.BumonCnt, 3);
    EXPECT_EQ(r.Siwake, 7);
    EXPECT_EQ(r.TotalSiwake, 8);
    EXPECT_EQ(r.UpdateLock, 1);
    EXPECT_EQ(r.ReadOnly, 1);
    EXPECT_EQ(r.VerMajor, 17);
    EXPECT_EQ(value(dir, "DATAINFO", "VERSION1"), QStringLiteral("17.0.0"));
    EXPECT_EQ(r.VerText, QStringLiteral("17.0"));
    EXPECT_EQ(r.GassanDataKbn, 2); // the low 8 bits
    EXPECT_EQ(r.UseMyNumberKbn, 1);
    EXPECT_EQ(r.CloudShare, mqcsUse);

    // While a program has the data open its file says so, with the operator.
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, true));
    EXPECT_EQ(value(dir, "DATASTS", "STATUS"), QStringLiteral("2"));
    EXPECT_EQ(value(dir, "DATASTS", "OPCODE"), QStringLiteral("10010"));
    EXPECT_EQ(value(dir, "DATASTS", "OPERATOR"), QStringLiteral("担当一郎"));
    EXPECT_EQ(value(dir, "DATAINFO", "KANA"), QStringLiteral("カブシキガイシャテスト"));
    dm->fnAccDatDisConnected(dir, true, false, false);
    EXPECT_EQ(value(dir, "DATASTS", "STATUS"), QStringLiteral("1"));
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

// The information file made for a data set without one, and the free written when a company is
// closed, meet a link at the file's name (put there by whoever can write the data folder): nothing
// is written where it leads, and the operator is told; the data set is never left busy unsaid.
TEST_F(DataInfomationTest, AnInformationFileBehindALinkIsNeverWrittenAndTheFailureIsSaid) {
    const auto token = platform::DataRoots::enroll(folder(QStringLiteral("DATA")));
    const QString other = dataFolder(QStringLiteral("outside/0009"), "other company", QStringLiteral("他社"));
    const QByteArray otherIni = fileBytes(ini(other));
    struct Case {
        const char* name;
        bool connectFirst; // the company open (busy written) before the link is put in place
        const char* said;
    };
    for (const Case& c : {Case{"made for a data set without one", false, "リンク"},
                          Case{"freed on closing the company", true, "データの状態を元に戻せませんでした"}}) {
        SCOPED_TRACE(c.name);
        const QString dir = company(QStringLiteral("DATA/%1").arg(QLatin1String(c.connectFirst ? "0002" : "0001")));
        messages.boxes.clear();
        if (c.connectFirst) {
            ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, true));
        }
        QFile::remove(ini(dir));
        ASSERT_TRUE(QFile::link(ini(other), ini(dir)));
        if (c.connectFirst) {
            dm->fnAccDatDisConnected(dir, true, false, false);
        } else {
            TDataInfomation info;
            TDataInfomationRec r;
            EXPECT_EQ(info.ReadIniFile(dir, r), 1);
            EXPECT_EQ(r.Status, mqdsError);
        }
        EXPECT_EQ(fileBytes(ini(other)), otherIni);
        EXPECT_TRUE(QFileInfo(ini(dir)).isSymLink());
        EXPECT_TRUE(messages.lastText().contains(QString::fromUtf8(c.said))) << messages.lastText().toStdString();
    }
}

TEST_F(DataInfomationTest, InformationFileReadAndWrittenBySection) {
    TDataInfomation info;
    TDataInfomationRec r;
    const QString empty = folder(QStringLiteral("empty"));
    r.Shougou = QStringLiteral("x");
    EXPECT_EQ(info.ReadIniFile(empty, r), 0);
    EXPECT_TRUE(r.Shougou.isEmpty());
    EXPECT_EQ(r.Status, mqdsNone);
    EXPECT_EQ(info.ReadIniFile(QString(), r), 1);

    // Only the information file: missing or broken numbers take their defaults.
    const QString dir = folder(QStringLiteral("only-ini"));
    IniFile file(ini(dir), platform::codec::TextEncoding::Utf16LeBom);
    file.writeString("DATASTS", "STATUS", "abc");
    file.writeString("DATASTS", "SHARE_OPCODE", "10020");
    file.writeString("DATAINFO", "SHOUGOU", "有限会社ファイル");
    file.writeString("DATAINFO", "VERSION1", "12.x");
    file.writeString("DATAINFO", "NENDO", "7");
    ASSERT_TRUE(file.updateFile());
    ASSERT_EQ(info.ReadIniFile(dir, r), 1);
    EXPECT_EQ(r.Status, mqdsNone);
    EXPECT_EQ(r.KyoyuStatus, mqksNone);
    EXPECT_EQ(r.KyoyuOpCode, 10020);
    EXPECT_EQ(r.DataListName, QStringLiteral("有限会社ファイル"));
    EXPECT_EQ(r.Nendo, 7);
    EXPECT_EQ(r.VerMajor, 12);
    EXPECT_EQ(r.VerMinor, 0);
    EXPECT_EQ(info.ReadIniValue(dir, "DATAINFO", "NENDO"), QStringLiteral("7"));

    // One section rewritten leaves the other alone; a section named otherwise writes neither.
    TDataInfomationRec w;
    w.Status = mqdsBack;
    w.OpCode = 10010;
    w.OpName = QStringLiteral("担当一郎");
    w.UpdateLock = 1;
    w.Shougou = QStringLiteral("変更しない");
    info.WriteIniFile(dir, "DATASTS", w);
    EXPECT_EQ(info.DataInfoRec().Status, mqdsBack);
    EXPECT_EQ(value(dir, "DATASTS", "STATUS"), QStringLiteral("4"));
    EXPECT_EQ(value(dir, "DATASTS", "SHARE_OPCODE"), QStringLiteral("<none>"));
    EXPECT_EQ(value(dir, "DATASTS", "UPDATE_LOCK"), QStringLiteral("1"));
    EXPECT_EQ(value(dir, "DATAINFO", "SHOUGOU"), QStringLiteral("有限会社ファイル"));
    const QString other = folder(QStringLiteral("lower-case"));
    info.WriteIniFile(other, "datasts", w);
    EXPECT_TRUE(QFile::exists(ini(other)));
    EXPECT_TRUE(IniFile(ini(other)).readSections().isEmpty());

    // The status keys carry the operator except for the free states.
    info.WriteIniFileDataStatus(dir, mqdsNone);
    EXPECT_EQ(value(dir, "DATASTS", "OPERATOR"), QStringLiteral("<none>"));
    info.WriteIniFileKyoyuDataStatus(dir, mqksExec);
    EXPECT_EQ(value(dir, "DATASTS", "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(value(dir, "DATASTS", "SHARE_OPERATOR"), QStringLiteral("担当一郎"));
    EXPECT_EQ(info.GetKyouyuState(dir), mqksExec);
    EXPECT_EQ(info.SetKyouyuState(dir, mqksExec), 0);
    EXPECT_EQ(info.SetKyouyuState(dir, mqksNone), 1);
    EXPECT_EQ(value(dir, "DATASTS", "SHARE_OPCODE"), QStringLiteral("<none>"));
    EXPECT_EQ(IniFile(ini(dir)).encoding(), platform::codec::TextEncoding::Utf16LeBom);

    // Copied to another folder, by section.
    const QString copy = folder(QStringLiteral("copy"));
    EXPECT_EQ(info.CopyIniFile(dir, copy, "DATAINFO"), 1);
    EXPECT_EQ(IniFile(ini(copy)).readSections(), QStringList{"DATAINFO"});
    EXPECT_EQ(value(copy, "DATAINFO", "VERSION1"), QStringLiteral("12.0.0"));

    // Outside stand-alone use nothing is written.
    info.SetAppType(mqatCS);
    const QString cs = folder(QStringLiteral("cs"));
    info.WriteIniFile(cs, QString(), w);
    info.WriteIniFileDataStatus(cs, mqdsExec);
    info.InitIniFile(cs, "DATASTS");
    EXPECT_FALSE(QFile::exists(ini(cs)));
    EXPECT_TRUE(info.ReadIniValue(dir, "DATAINFO", "NENDO").isEmpty());
}

TEST_F(DataInfomationTest, ClientServerFormReadsTheLockOfTheDataListRow) {
    makeDefinition();
    ASSERT_TRUE(dm->fnAccDefConnected(QString(), true));
    SysDef.GROUPID = 3;
    const QString path = QStringLiteral("/srv/acc/DATA/0012");
    execDef(QStringLiteral("INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME) VALUES (3, 12, '鈴木')"));
    execDef(QStringLiteral(
        "INSERT INTO DATALIST (REC, GROUPID, PASNAME, ENTTEXT, DATACODE, DATATYPE, CODETYPE, SHOUGOU, "
        "NENDO, KISHU, KIMATU, DATALOCK, VER_MAJOR, VER_MINOR1, VER_TEXT, CLOUD, READ_ONLY) VALUES "
        "(12, 3, '/srv/acc/data/0012', '一覧名', 'D12', 1, 1, '株式会社鈴木', 4, '2023-10-01', "
        "'2024-09-30', 12, 25, 1, '33版', 1, 1)"));
    execDef(QStringLiteral(
        "INSERT INTO DATALIST_EX (DATAPLACEREC, REC, GROUPID, PASNAME, DATATYPE, DATALOCK) VALUES "
        "(1, 13, 3, '/srv/other/0013', 0, 99)"));

    TDataInfomation info;
    info.SetAppType(mqatCS);
    TDataInfomationRec r;
    EXPECT_EQ(info.ReadIniFile(path, r), 0);
    EXPECT_EQ(r.Status, mqdsLock);
    EXPECT_EQ(r.OpCode, 30012);
    EXPECT_EQ(r.OpName, QStringLiteral("鈴木"));
    EXPECT_EQ(r.DataListName, QStringLiteral("一覧名"));
    EXPECT_EQ(r.Code, QStringLiteral("D12"));
    EXPECT_EQ(r.Shougou, QStringLiteral("株式会社鈴木"));
    EXPECT_EQ(r.Kishu, QStringLiteral("2023/10/01"));
    EXPECT_EQ(r.VerMajor, 25);
    EXPECT_EQ(r.VerMinor, 1);
    EXPECT_EQ(r.VerText, QStringLiteral("33版"));
    EXPECT_EQ(r.CloudShare, mqcsUse);
    EXPECT_EQ(r.ReadOnly, 1);

    // Outside the standard data folder the other table; a row without data facts and an
    // operator without a row still tell who holds the data.
    EXPECT_EQ(info.ReadIniFile(QStringLiteral("/srv/other/0013"), r), 0);
    EXPECT_EQ(r.Status, mqdsLock);
    EXPECT_EQ(r.OpCode, 30000);
    EXPECT_TRUE(r.OpName.isEmpty());
    EXPECT_TRUE(r.Shougou.isEmpty());
    EXPECT_TRUE(dm->IBDatabaseDEF.Connected()); // an open connection stays open
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST_F(DataInfomationTest, DownloadAndUploadMoveTheSharingStatus) {
    const QString share = dataFolder(QStringLiteral("share/0001"), "shared v1", QStringLiteral("共有会社"));
    const QString local = tmp.file(QStringLiteral("work/0001"));
    TDataInfomation info;

    ASSERT_EQ(info.DataDownLoad(share, local, 0), 1);
    EXPECT_EQ(fileBytes(local + "/vmacc2.fdb"), QByteArray("shared v1"));
    EXPECT_EQ(value(share, "DATASTS", "STATUS"), QStringLiteral("1"));
    EXPECT_EQ(value(share, "DATASTS", "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(value(share, "DATASTS", "SHARE_OPCODE"), QStringLiteral("10010"));
    EXPECT_EQ(value(local, "DATASTS", "STATUS"), QStringLiteral("1"));
    EXPECT_EQ(value(local, "DATASTS", "SHARE_STATUS"), QStringLiteral("2"));
    EXPECT_EQ(value(local, "DATAINFO", "SHOUGOU"), QStringLiteral("共有会社"));

    // Taken out already: refused, and the working copy is not overwritten.
    writeBytes(local + "/vmacc2.fdb", "worked on");
    EXPECT_EQ(info.DataDownLoad(share, local, 0), -1);
    EXPECT_EQ(fileBytes(local + "/vmacc2.fdb"), QByteArray("worked on"));

    ASSERT_EQ(info.DataUpLoad(share, local, 0), 1);
    EXPECT_EQ(fileBytes(share + "/vmacc2.fdb"), QByteArray("worked on"));
    for (const QString& dir : {share, local}) {
        EXPECT_EQ(value(dir, "DATASTS", "STATUS"), QStringLiteral("1"));
        EXPECT_EQ(value(dir, "DATASTS", "SHARE_STATUS"), QStringLiteral("1"));
        EXPECT_EQ(value(dir, "DATASTS", "SHARE_OPCODE"), QStringLiteral("<none>"));
    }
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();

    // Damaged shared data is refused; silently with -1.
    info.WriteIniFileDataStatus(share, mqdsHason);
    EXPECT_EQ(info.DataDownLoad(share, local, 1), -1);
    EXPECT_THROW(info.DataDownLoad(share, local, 0), std::runtime_error);
    const QString gone = tmp.file(QStringLiteral("share/missing"));
    EXPECT_EQ(info.DataDownLoad(gone, local, 1), 0);
    EXPECT_THROW(info.DataDownLoad(gone, local, 0), std::runtime_error);
    EXPECT_EQ(info.DataDownLoad(QString(), local, 0), 0);
    EXPECT_EQ(fileBytes(local + "/vmacc2.fdb"), QByteArray("worked on"));
}

TEST_F(DataInfomationTest, FailedCopyLeavesBothStatusesAsTheyWere) {
    const QString share = dataFolder(QStringLiteral("share/0002"), "shared", QStringLiteral("共有会社"));
    writeBytes(share + "/vmacc2.zzz", "last of the data files");
    const QString local = dataFolder(QStringLiteral("work/0002"), "local", QStringLiteral("作業中"));
    TDataInfomation info;
    info.WriteIniFileDataStatus(local, mqdsBack);
    // The last file cannot replace what stands in its place, after the information file has
    // been copied over.
    QDir().mkpath(local + "/vmacc2.zzz/in-the-way");
    const QByteArray shareBefore = fileBytes(ini(share));
    const QByteArray localBefore = fileBytes(ini(local));

    EXPECT_EQ(info.DataDownLoad(share, local, 1), 0);
    EXPECT_EQ(fileBytes(ini(share)), shareBefore);
    EXPECT_EQ(fileBytes(ini(local)), localBefore);
    EXPECT_EQ(info.GetKyouyuState(share), mqksNone);
    EXPECT_EQ(value(local, "DATASTS", "STATUS"), QStringLiteral("4"));
    EXPECT_FALSE(messages.boxes.isEmpty()); // the copy tells why

    // A store that fails leaves the data taken out, so that it can be stored again.
    QDir(local + "/vmacc2.zzz").removeRecursively();
    ASSERT_EQ(info.DataDownLoad(share, local, 1), 1);
    QFile::remove(share + "/vmacc2.zzz");
    QDir().mkpath(share + "/vmacc2.zzz/in-the-way");
    EXPECT_EQ(info.DataUpLoad(share, local, 1), 0);
    for (const QString& dir : {share, local}) {
        EXPECT_EQ(value(dir, "DATASTS", "STATUS"), QStringLiteral("1"));
        EXPECT_EQ(value(dir, "DATASTS", "SHARE_STATUS"), QStringLiteral("2"));
    }
}

// A shared data set whose database is a link to another company's file: the copy stops at the
// link, whether the share is enrolled as a data root or not; nothing of the other company's data
// comes into the working folder, and storing the working copy does not write into that file.
TEST_F(DataInfomationTest, ALinkAmongTheSharedFilesStopsTheCopy) {
    const QString other = dataFolder(QStringLiteral("other/0001"), "other company", QStringLiteral("他社"));
    for (const bool enrolled : {false, true}) {
        SCOPED_TRACE(enrolled ? "enrolled share" : "share no dialog enrolled");
        const QString tag = enrolled ? QStringLiteral("e") : QStringLiteral("n");
        const QString share = dataFolder(QStringLiteral("share-%1/0001").arg(tag), "shared", QStringLiteral("共有会社"));
        const QString local = dataFolder(QStringLiteral("work-%1/0001").arg(tag), "local", QStringLiteral("作業中"));
        const auto token = enrolled ? platform::DataRoots::enroll(folder(QStringLiteral("share-%1").arg(tag)))
                                    : platform::DataRoots::Token();
        QFile::remove(share + "/vmacc2.fdb");
        ASSERT_TRUE(QFile::link(other + "/vmacc2.fdb", share + "/vmacc2.fdb"));
        const QByteArray shareIni = fileBytes(ini(share));
        TDataInfomation info;

        EXPECT_EQ(info.DataDownLoad(share, local, 1), 0);
        EXPECT_EQ(fileBytes(local + "/vmacc2.fdb"), QByteArray("local"));
        EXPECT_EQ(fileBytes(ini(share)), shareIni);
        EXPECT_TRUE(messages.lastText().contains(QStringLiteral("リンク"))) << messages.lastText().toStdString();

        // Storing the working copy does not write through the link either.
        messages.boxes.clear();
        EXPECT_EQ(info.DataUpLoad(share, local, 1), 0);
        EXPECT_TRUE(QFileInfo(share + "/vmacc2.fdb").isSymLink());
        EXPECT_FALSE(messages.boxes.isEmpty());
    }
    EXPECT_EQ(fileBytes(other + "/vmacc2.fdb"), QByteArray("other company"));
}

TEST_F(DataInfomationTest, ListNameAndLocksWrittenIntoTheDatabase) {
    const QString dir = company(QStringLiteral("DATA/0003"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, ENTTEXT, SHOUGOU) VALUES (1, '元の名前', '商号')"));
    dm->fnAccDatDisConnected(dir, false, false, false);
    TDataInfomation info;

    QString name = QString(38, QChar(u'名')) + QStringLiteral("　 末尾の文字");
    info.UpdateDataListName(QString(), dir, name);
    EXPECT_EQ(name, QString(38, QChar(u'名'))); // the first 40 characters, blanks trimmed
    QString read;
    info.UpdateDataListName(QString(), dir, read);
    EXPECT_EQ(read, name);

    TDataInfomationRec r;
    r.DataListName = QStringLiteral("  ");
    r.UpdateLock = 1;
    r.ReadOnly = 1;
    info.UpdateDataInfomation(QString(), dir, &r);
    EXPECT_EQ(r.DataListName, name);
    EXPECT_EQ(r.VerMajor, 17);
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    EXPECT_EQ(datValue("SELECT DATALOCK FROM ACCDEF1").toInt(), 1);
    EXPECT_EQ(datValue("SELECT READ_ONLY FROM ACCDEF1").toInt(), 1);
    EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
}

TEST(DataInfomationNames, EditionOfADataVersion) {
    coretest::ScopedSettingsRoot root; // no installed editions in the registry
    const Integer saved = SysDef.AppVerMajor;
    SysDef.AppVerMajor = 18;
    TDataInfomation info;
    EXPECT_EQ(info.GetSeihinText(0, 5), QStringLiteral("評価版"));
    EXPECT_EQ(info.GetSeihinText(18, 0), QStringLiteral("26版"));
    EXPECT_EQ(info.GetSeihinText(25, 0), QStringLiteral("25.0"));
    EXPECT_EQ(info.GetSeihinText(0, 0), QStringLiteral("0.0"));
    SysDef.AppVerMajor = saved;
    EXPECT_EQ(TDataInfomation::IniFileName(QStringLiteral("/d/0001")), QStringLiteral("/d/0001/vmacc2.ini"));
}

TEST_F(DataInfomationTest, DataPasswordTakesThreeTriesAndTellsARefusal) {
    settingsRoot.write(QStringLiteral("secrets.ini"), "[Secrets]\r\nScramblerKey=k7\r\n");
    const QString dir = company(QStringLiteral("DATA/0004"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, SHOUGOU, NENDO, KISHU, KIMATU, "
                           "KAISI, SIME, KAISINO) VALUES (1, 1, 1, '株式会社鍵', 1, '2024-04-01', "
                           "'2025-03-31', '2024-04-01', 99, 4)"));
    execDat(QStringLiteral("INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
                           "('基本設定', 'データパスワードV2', '文字', '%1')")
                .arg(scramble(QStringLiteral("pw1234"), QStringLiteral("k7"))));
    dm->fnAccDatDisConnected(dir, false, false, false);
    TDataInfomation info;

    {
        PasswordScript input;
        input.answers = {QStringLiteral("pw"), QStringLiteral("PW1234"), QStringLiteral("pw1234")};
        EXPECT_TRUE(info.IsDataPasswordAuth(0, dir));
        EXPECT_EQ(input.asked, 3);
        EXPECT_TRUE(messages.boxes.isEmpty()) << messages.lastText().toStdString();
    }
    {
        PasswordScript input;
        input.answers = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                         QStringLiteral("pw1234")};
        EXPECT_FALSE(info.IsDataPasswordAuth(0, dir));
        EXPECT_EQ(input.asked, 3);
        ASSERT_EQ(messages.boxes.size(), 1);
        const TMessage2InfoRec& box = messages.boxes.last();
        EXPECT_EQ(box.Title, QStringLiteral("情報"));
        EXPECT_EQ(box.Caption[0].Text, QStringLiteral("このデータに設定されている「パスワード」と一致しませんでした。"));
        EXPECT_EQ(box.Caption[1].Text, QStringLiteral("他のデータを選択して下さい。"));
        EXPECT_TRUE(box.Caption[2].Text.isEmpty());
    }
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());

    // Without a password, and without a database, the check passes without asking.
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"));
    dm->fnAccDatDisConnected(dir, false, false, false);
    PasswordScript input;
    EXPECT_TRUE(info.IsDataPasswordAuth(0, dir));
    EXPECT_TRUE(info.IsDataPasswordAuth(0, folder(QStringLiteral("DATA/0005"))));
    EXPECT_FALSE(info.IsDataPasswordAuth(0, QString()));
    EXPECT_EQ(input.asked, 0);
}

TEST_F(DataInfomationTest, RightsCheckWantsEveryBranchPermitted) {
    const QString dir = company(QStringLiteral("DATA/0006"));
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, SHOUGOU, NENDO, KISHU, KIMATU, "
                           "KAISI, SIME, KAISINO, SITEN) VALUES (1, 1, 1, '株式会社四店', 1, '2024-04-01', "
                           "'2025-03-31', '2024-04-01', 99, 4, 1)"));
    for (const char* s : {"", "01", "02", "03", "04"})
        execDat(QStringLiteral("INSERT INTO SISETUMST (SCODE, SNAME) VALUES ('%1', '店')").arg(QLatin1String(s)));
    execDat(QStringLiteral("INSERT INTO OPDEFSISETU (OPCODE, SCODE) VALUES (10010, '01')"));
    for (const char* s : {"01", "02", "03"})
        execDat(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10010, '%1')").arg(QLatin1String(s)));
    for (const char* s : {"01", "02", "03", "04"})
        execDat(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10020, '%1')").arg(QLatin1String(s)));
    dm->fnAccDatDisConnected(dir, false, false, false);
    SysDef.OPLevel = 3;
    TDataInfomation info;

    // Licensed for three of the four branches: refused, with the reason and the remedy.
    EXPECT_FALSE(info.IsDataSiyouKengen(dir));
    ASSERT_EQ(messages.boxes.size(), 1);
    const TMessage2InfoRec& box = messages.boxes.last();
    EXPECT_EQ(box.Title, QStringLiteral("情報"));
    EXPECT_EQ(box.Caption[0].Text, QStringLiteral("このデータを扱う権限がありません、他のデータを選択して下さい。"));
    EXPECT_EQ(box.Caption[1].Text,
              QStringLiteral("権限を付与するには管理者でログインし、「オペレータ登録」より[選択中のデータを処理します]にチェックを入れて下さい。"));
    EXPECT_TRUE(box.Caption[2].Text.isEmpty());
    EXPECT_FALSE(dm->IBDatabaseDAT.Connected());

    // Every branch licensed, but no branch of use: refused all the same.
    SysDef.OPCODE = 10020;
    EXPECT_FALSE(info.IsDataSiyouKengen(dir));
    EXPECT_EQ(messages.boxes.size(), 2);

    SysDef.OPCODE = 10010;
    ASSERT_TRUE(dm->fnAccDatConnected(QString(), dir, false));
    execDat(QStringLiteral("INSERT INTO OPLICENSE (OPCODE, SCODE) VALUES (10010, '04')"));
    dm->fnAccDatDisConnected(dir, false, false, false);
    EXPECT_TRUE(info.IsDataSiyouKengen(dir));

    // No limits, or no database: allowed without asking the data.
    SysDef.OPCODE = 10030;
    SysDef.OPLevel = 9;
    EXPECT_TRUE(info.IsDataSiyouKengen(dir));
    SysDef.OPLevel = 3;
    EXPECT_TRUE(info.IsDataSiyouKengen(folder(QStringLiteral("DATA/0007"))));
    EXPECT_FALSE(info.IsDataSiyouKengen(QString()));
    EXPECT_EQ(messages.boxes.size(), 2);
}
