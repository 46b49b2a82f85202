// The demo-data tool, run as the program it is.
#include "TestSupport.h"
#include "platform/codec/codec.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OVREN_DEMODATA_TOOL), args);
    ToolRun r;
    if (!p.waitForFinished(testsupport::ChildDeadlineMs) || p.exitStatus() != QProcess::NormalExit) {
        ADD_FAILURE() << "the tool did not finish: " << p.errorString().toStdString();
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Opened as the program opens it: embedded, with the product's database user.
class Database {
public:
    explicit Database(const QString& path) {
        db_.DatabaseName = path;
        db_.Params = {"user_name=VEMMER", "password=pindol", "lc_ctype=UTF8"};
        db_.Open();
        tr_.StartTransaction();
    }
    QStringList rows(const QString& sql) {
        TIBSQL q(&db_, &tr_);
        q.SetSQL(sql);
        q.ExecQuery();
        QStringList out;
        for (; !q.Eof(); q.Next()) {
            QStringList parts;
            for (int i = 0; i < q.FieldCount(); ++i)
                parts << q.Fields(i).AsString();
            out << parts.join('|');
        }
        return out;
    }

private:
    TIBDatabase db_;
    TIBTransaction tr_{&db_};
};

const QString kProduct = QStringLiteral("ProgramData/mobrel/vemmerzaimu2");

} // namespace

TEST(DemoData, CreatesTheWholeEnvironmentOnceAndKeepsIt) {
    testsupport::TempDir tmp;
    const QString root = tmp.file("env");
    const ToolRun first = runTool({"--root", root, "--journal-lines", "250"});
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    // It speaks Japanese whatever the locale (the test runs under the caller's): its progress on
    // the error output, its summary on the standard output.
    EXPECT_TRUE(first.err.contains(QStringLiteral("秒: デモ会社（仕訳 250 行）…"))) << first.err.toStdString();
    EXPECT_TRUE(first.out.startsWith(root + QStringLiteral(" にデモ環境を作りました。"))) << first.out.toStdString();
    // Built beside the root and renamed into place: nothing else is left there.
    EXPECT_EQ(entries(tmp.path()), QStringList{"env"});

    // Application settings: CP932 with CR LF, the edition entry present.
    const QByteArray appInfo = readAll(root + "/AppInfo.ini");
    ASSERT_FALSE(appInfo.isEmpty());
    EXPECT_TRUE(appInfo.contains("\r\n"));
    platform::IniFile settings(root + "/AppInfo.ini");
    EXPECT_EQ(settings.encoding(), platform::codec::TextEncoding::Cp932);
    EXPECT_FALSE(settings.readString("Application", "OEM").isEmpty());
    EXPECT_EQ(settings.readString("Zaimu", "AppTitle"), "ヴェマー財務");
    EXPECT_EQ(settings.readString("Zaimu", "AppName"), "vmzaimu");
    EXPECT_EQ(settings.readString("Zaimu", "DataListCnt"), "120");

    // Registry: the product key with its version, usable as edition subkey.
    const platform::Registry registry = platform::Registry::loadFile(root + "/registry.ini");
    const auto hklm = platform::RegistryRoot::LocalMachine;
    EXPECT_EQ(registry.subkeyNames(hklm, "\\SOFTWARE\\MOBREL"), QStringList({"VEMMERZAIMU160", "VEMMERZAIMU17"}));
    const QString key = "\\SOFTWARE\\MOBREL\\VEMMERZAIMU17";
    EXPECT_EQ(registry.readString(hklm, key, "Product").value_or(""), "ヴェマー財務");
    EXPECT_EQ(registry.readString(hklm, key, "Version").value_or(""), "17.0.0");
    EXPECT_EQ(registry.readString(hklm, key, "Type").value_or(""), "25版");
    EXPECT_TRUE(registry.readString(hklm, key, "rootdir").value_or("").startsWith(root));

    // The conversion of old data: below the product root (the settings root, which stands for the
    // program's folder) the tool and the initial databases by the names the program looks for, and
    // the previous generation's old data sets where its key says.
    const QFileInfo tool(root + "/bin_convert/MqDataPump.exe");
    EXPECT_TRUE(tool.isFile() && tool.isExecutable());
    const QString oldKey = "\\SOFTWARE\\MOBREL\\VEMMERZAIMU160";
    EXPECT_EQ(registry.readString(hklm, oldKey, "Version").value_or(""), "16.0.0");
    const QString oldData = registry.readString(hklm, oldKey, "DataPath").value_or("");
    EXPECT_TRUE(oldData.startsWith(root + "/")) << oldData.toStdString();
    for (const char* file : {"0006/vmacc2.fbk", "0007/vmacc2.fbk", "0008/vmacc2.fbk", "0008/001/vmacc2.fbk",
                             "0008/002/vmacc2.fbk", "0009/vmacc2.fdb"})
        EXPECT_TRUE(QFileInfo(oldData + "/" + file).isFile()) << file;
    const QString initFolder = root + "/bin_convert/init";
    EXPECT_EQ(entries(initFolder), QStringList({"init_acc11.fbk", "init_acc21.fbk", "init_acc22.fbk", "init_acc23.fbk",
                                                "init_acc24.fbK", "init_acc31.fbk"}));
    EXPECT_EQ(readAll(initFolder + "/init_acc11.fbk"), readAll(initFolder + "/init_acc24.fbK"));
    EXPECT_NE(readAll(initFolder + "/init_acc11.fbk"), readAll(initFolder + "/init_acc31.fbk"));

    // Local connection settings: UTF-16LE with BOM, [LOCAL] naming the data folder at its final place.
    const QString localIni = root + "/" + kProduct + "/vmzaimu.ini";
    EXPECT_TRUE(readAll(localIni).startsWith("\xFF\xFE"));
    EXPECT_EQ(QFileInfo(localIni).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                   QFile::WriteUser),
              QFile::Permissions())
        << "it holds the database password";
    platform::IniFile local(localIni);
    const QString dataFolder = root + "/" + kProduct + "/data";
    EXPECT_EQ(local.readString("LOCAL", "SYSDIR"), dataFolder);
    EXPECT_EQ(local.readString("LOCAL", "USER"), "VEMMER");
    EXPECT_EQ(local.readString("LOCAL", "GOGLOBAL"), "NO");
    EXPECT_EQ(local.readString("APPLICATION", "CONNECT"), "0");
    EXPECT_TRUE(local.sectionExists("SERVER"));

    // Definition database: the operator, the five eras, the company's data-list row.
    const QString companyFolder = dataFolder + "/0001";
    {
        Database def(dataFolder + "/vmaccdef2.fdb");
        EXPECT_EQ(def.rows("SELECT GROUPID,OPCODE,JOBLEVEL,PASWORD FROM OPERATOR"), QStringList{"10000|10|9|"});
        EXPECT_EQ(def.rows("SELECT GNAME,GSIGN,STARTDATE,YEAROFFSET FROM GENGO ORDER BY YEAROFFSET DESC"),
                  QStringList({"令和|R|2019/05/01|2019", "平成|H|1989/01/08|1989", "昭和|S|1926/12/25|1926",
                               "大正|T|1912/07/30|1912", "明治|M|1868/09/08|1868"}));
        EXPECT_EQ(def.rows("SELECT REC,GROUPID,PASNAME,DATATYPE,CODETYPE,KISHU,KIMATU,VER_MAJOR,VER_TEXT "
                           "FROM DATALIST WHERE REC<=2 ORDER BY REC"),
                  QStringList({"1|10000|" + companyFolder + "|1|1|2024/04/01|2025/03/31|17|25版",
                               "2|10000|" + dataFolder + "/0002|3|1|2024/04/01|2025/03/31|17|25版"}));
        // Beside them the other fixed areas of the stand-alone list.
        EXPECT_EQ(def.rows("SELECT COUNT(*),MIN(REC),MAX(REC) FROM DATALIST"), QStringList{"120|1|120"});
    }
    // The company database in the folder its data-list row names.
    {
        Database company(companyFolder + "/vmacc2.fdb");
        EXPECT_EQ(company.rows("SELECT REC,DATATYPE,CODETYPE,KISHU,KIMATU,KAISI,SIME,READ_ONLY,CLOUD_LINE "
                               "FROM ACCDEF1"),
                  QStringList{"1|1|1|2024/04/01|2025/03/31|2024/04/01|99|0|0"});
        EXPECT_EQ(company.rows("SELECT SHOUGOU FROM ACCDEF1"), QStringList{"デモ商事株式会社"});
        // The requested journals, besides the settlement entries.
        EXPECT_EQ(company.rows("SELECT COUNT(*) FROM SIWAKE WHERE TAISHAKU=1 AND KESSAN=0"), QStringList{"250"});
    }
    // The summaries the tool derives are what the journal storage keeps: the sums of the valid
    // journal rows, each row on its own side, the taxed sides' tax by kind besides.
    for (const QString& folder : {companyFolder, dataFolder + "/0002"}) {
        SCOPED_TRACE(folder.toStdString());
        Database company(folder + "/vmacc2.fdb");
        const QStringList periods = company.rows(
            "SELECT SCODE,KCODE,HCODE,BCODE,MNUM,KAR_NUK,KAR_TAX,KAR_IKKATSU,KAS_NUK,KAS_TAX,KAS_IKKATSU FROM KAMOKU_MS "
            "WHERE KAR_NUK<>0 OR KAR_TAX<>0 OR KAS_NUK<>0 OR KAS_TAX<>0 ORDER BY 1,2,3,4,5");
        EXPECT_FALSE(periods.isEmpty());
        EXPECT_EQ(periods, company.rows("SELECT * FROM (SELECT SCODE,KCODE,HCODE,BCODE,MNUM,"
                                        "SUM(IIF(TAISHAKU=1,NUK,0)) A,SUM(IIF(TAISHAKU=1,ZEI,0)) B,"
                                        "SUM(IIF(TAISHAKU=1 AND LINKKUB=9,NUK,0)) C,SUM(IIF(TAISHAKU=2,NUK,0)) D,"
                                        "SUM(IIF(TAISHAKU=2,ZEI,0)) E,SUM(IIF(TAISHAKU=2 AND LINKKUB=9,NUK,0)) F "
                                        "FROM SIWAKE WHERE DELFLG=0 GROUP BY 1,2,3,4,5) "
                                        "WHERE A<>0 OR B<>0 OR D<>0 OR E<>0 ORDER BY 1,2,3,4,5"));
        EXPECT_EQ(company.rows("SELECT SCODE,BCODE,KKUBUN,MNUM,KAR,KAS FROM KAMOKU_TAX WHERE KAR<>0 OR KAS<>0 ORDER BY 1,2,3,4"),
                  company.rows("SELECT * FROM (SELECT SCODE,BCODE,TAXUH,MNUM,SUM(IIF(TAISHAKU=1,ZEI,0)) A,"
                               "SUM(IIF(TAISHAKU=2,ZEI,0)) B FROM SIWAKE WHERE DELFLG=0 AND TAXUH IN (1,2) "
                               "GROUP BY 1,2,3,4) WHERE A<>0 OR B<>0 ORDER BY 1,2,3,4"));
    }
    EXPECT_TRUE(QFileInfo::exists(dataFolder + "/vmfileman.fdb"));

    // ToolRun again: it says so and changes nothing.
    const QByteArray marker = readAll(root + "/.ovren-demodata");
    QFile::remove(root + "/AppInfo.ini");
    const ToolRun again = runTool({"--root", root});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_TRUE(again.out.contains(QStringLiteral("すでにあります"))) << again.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(root + "/AppInfo.ini"));

    // --force makes it anew.
    const ToolRun forced = runTool({"--root", root, "--force"});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(root + "/AppInfo.ini"));
    EXPECT_NE(readAll(root + "/.ovren-demodata"), marker); // journal-lines 0 this time
    EXPECT_EQ(entries(tmp.path()), QStringList{"env"});
}

TEST(DemoData, NeverTouchesAFolderThatIsNoDemoEnvironment) {
    testsupport::TempDir tmp;
    const QString root = tmp.file("mine");
    ASSERT_TRUE(QDir().mkpath(root));
    QFile f(root + "/keep.txt");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    for (const QStringList& args : {QStringList{"--root", root}, QStringList{"--root", root, "--force"}}) {
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.err.contains(QStringLiteral("空ではなく"))) << r.err.toStdString();
        EXPECT_EQ(entries(root), QStringList{"keep.txt"});
    }
    EXPECT_EQ(entries(tmp.path()), QStringList{"mine"});
}

TEST(DemoData, AFailedBuildLeavesNothingBehind) {
    // A client configuration without the embedded engine: the settings files are written, then the
    // first database cannot be created.
    testsupport::TempDir tmp;
    const QString config = tmp.file("fb");
    ASSERT_TRUE(QDir().mkpath(config));
    QFile conf(config + "/firebird.conf");
    ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
    conf.write("Providers = Remote\n");
    conf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("FIREBIRD", config);
    const ToolRun r = runTool({"--root", tmp.file("env")}, env);
    EXPECT_EQ(r.exitCode, 1);
    // Progress lines may come first; the error is the last line.
    EXPECT_TRUE(r.err.trimmed().section('\n', -1).startsWith(QStringLiteral("ovren-demodata: データベースのエラー"))) << r.err.toStdString();
    EXPECT_EQ(entries(tmp.path()), QStringList{"fb"});
}

// A place where no folder can be made: the cause is the system's code told in Japanese.
TEST(DemoData, AWorkFolderThatCannotBeMadeSaysWhyInJapanese) {
    const ToolRun r = runTool({"--root", "/proc/ovren-nowhere"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err.trimmed(), QStringLiteral("ovren-demodata: /proc に作業フォルダを作れません: "
                                              "ファイルまたはフォルダが見つかりません。"));
}

TEST(DemoData, RefusesABadCommandLine) {
    testsupport::TempDir tmp;
    const QStringList bad[] = {
        {},
        {"--root", ""},
        {"--root", tmp.file("env"), "--journal-lines", "many"},
        {"--root", tmp.file("env"), "--journal-lines", "-5"},
        {"--root", tmp.file("env"), "extra"},
        {"--root", tmp.file("env"), "--unknown"},
    };
    for (const QStringList& args : bad) {
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_TRUE(entries(tmp.path()).isEmpty());
}
