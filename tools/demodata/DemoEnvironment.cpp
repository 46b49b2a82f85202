#include "DemoEnvironment.h"

#include "DemoDataAreas.h"
#include "app/AppStartup.h"
#include "core/uAccRecord.h"
#include "demodata/CompanyData.h"
#include "demodata/DataList.h"
#include "demodata/ExportSubtreeData.h"
#include "demodata/MedicalCompanyData.h"
#include "demodata/PreviousGeneration.h"
#include "demodata/SummaryWriter.h"

#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ibx/ibx.h"
#include "platform/ini/IniFile.h"
#include "platform/registry/registry.h"
#include "platform/win/shell_folders.h"
#include "schema/SchemaApplier.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>


using platform::ibx::TIBDatabase;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace demodata {

namespace {

// The installed product as the application settings describe it (their built-in values). Folders
// are written with '/', the separator of this platform.
const QString kAppName = QStringLiteral("vmzaimu");
const QString kAppTitle = QStringLiteral("ヴェマー財務");
const QString kHomeDir = QStringLiteral("mobrel/vemmerzaimu2");
const QString kDataDefFile = QStringLiteral("vmaccdef2.fdb");
const QString kDataFile = QStringLiteral("vmacc2.fdb");
const QString kFileManFile = QStringLiteral("vmfileman.fdb");
const QString kComRegKey = QStringLiteral("\\SOFTWARE\\MOBREL");
const QString kRegKey = QStringLiteral("VEMMERZAIMU");
const int kProductMajor = 17; // the linkage needs 17.0.0 or later; edition name: major + 8
const QString kProductVersion = QStringLiteral("17.0.0");
// The previous generation ("２４版"): its key is the product key with "160", and its data folder
// (named there as "DataPath") lies in its own product folder.
const QString kOldProductVersion = QStringLiteral("16.0.0");
const QString kOldHomeDir = QStringLiteral("mobrel/vemmerzaimu24");

// The product's database account as the local connection settings file carries it (in plain text:
// that is the file's format). The embedded engine checks no password; the databases are created
// by this user, so as their owner it may use every table.
const QString kDbUser = QStringLiteral("VEMMER");
const QString kDbPassword = QStringLiteral("pindol");

// Stand-alone use: group 10000. Codes below 10 belong to the product family's system operators
// and are refused by the logon, so the demo operator has code 10. No password.
const int kGroupId = 10000;
const int kOperatorCode = 10;
const QString kOperatorName = QStringLiteral("デモ担当者");
const int kOperatorLevel = 9;

// The demo company: data-list number 1, a corporation (data type 1, code type 1), fiscal year
// 2024-04-01 to 2025-03-31, its tenth business year.
const int kDataRec = 1;
const QString kListName = QStringLiteral("デモ商事（2024年度）");
const QString kTradeName = QStringLiteral("デモ商事株式会社");
const QString kTradeNameKana = QStringLiteral("デモショウジ");
const QString kDataCode = QStringLiteral("0001");
const int kNendo = 10;
const QDate kKishu(2024, 4, 1);
const QDate kKimatu(2025, 3, 31);

struct Era {
    const char* name;
    const char* sign;
    QDate start;
};
// The five eras the program also has built in, newest first; the offset is the start's year.
const Era kEras[] = {
    {"令和", "R", QDate(2019, 5, 1)},  {"平成", "H", QDate(1989, 1, 8)},
    {"昭和", "S", QDate(1926, 12, 25)}, {"大正", "T", QDate(1912, 7, 30)},
    {"明治", "M", QDate(1868, 9, 8)},
};

QStringList dbParams() {
    return {QStringLiteral("user_name=") + kDbUser, QStringLiteral("password=") + kDbPassword,
            QStringLiteral("lc_ctype=UTF8")};
}

void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw DemoError(QStringLiteral("フォルダ %1 を作れません").arg(path));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QString error;
    if (!platform::replaceFileContents(path, bytes, &error))
        throw DemoError(error);
}

// The application settings, with the edition entry. "-" is the standard edition (only
// "HarvoltData" names another); the maker's service hosts stay empty, so nothing reaches out.
void writeAppInfo(const QString& path) {
    const QStringList lines = {
        QStringLiteral("; Application settings of the demo environment (written by ovren-demodata)."),
        QStringLiteral("[Application]"),
        QStringLiteral("OEM=-"),
        QStringLiteral("Since=2009-2025"),
        QStringLiteral("RegKey=") + kComRegKey,
        QStringLiteral("Ubo=ＵｂＯステーション"),
        QStringLiteral("UboAlias=ＵｂＯ"),
        QStringLiteral("VerMajorDiff=0"),
        QStringLiteral("VerMinorDiff=0"),
        QStringLiteral("VerRevDiff=0"),
        QStringLiteral("VerTest="),
        QStringLiteral("OptionBlind=0"),
        QStringLiteral("OptionURL="),
        QStringLiteral("SuitochoBlind=0"),
        QStringLiteral("WebKelvashServer="),
        QStringLiteral("YojitsuServer="),
        QStringLiteral("VemmerClubServer="),
        QStringLiteral("[Company]"),
        QStringLiteral("Name=mobrel"),
        QStringLiteral("ZipCode="),
        QStringLiteral("Addr="),
        QStringLiteral("TEL="),
        QStringLiteral("FAX="),
        QStringLiteral("Mail="),
        QStringLiteral("URL="),
        QStringLiteral("[Zaimu]"),
        QStringLiteral("AppName=") + kAppName,
        QStringLiteral("AppTitle=") + kAppTitle,
        QStringLiteral("AppTitle_CL=顧問先版"),
        QStringLiteral("RegKey=") + kRegKey,
        QStringLiteral("HomeDir=") + kHomeDir,
        QStringLiteral("ShareDir=vemmerzaimu2"),
        QStringLiteral("ServerDir=/vemmerzaimu2/data"),
        QStringLiteral("ServerTempDir=/vemmerzaimu2/temp"),
        QStringLiteral("DataDefFile=") + kDataDefFile,
        QStringLiteral("DataFile=") + kDataFile,
        QStringLiteral("DataBackupFile=vmacc2.fbk"),
        QStringLiteral("DataInitFile=init_acc%d.fbk"),
        QStringLiteral("DataIniFile=vmacc2.ini"),
        QStringLiteral("DataListCnt=120"),
        QStringLiteral("[EView]"),
        QStringLiteral("AppTitle=ヴェマー財務ビューア"),
        QStringLiteral("DataDir=vmzview"),
        QStringLiteral("WriteDirFmt="),
        QStringLiteral("[Kelvash]"),
        QStringLiteral("AppTitle=経営ケルヴァッシュ"),
        QStringLiteral("RegKey=KELVASH"),
        QStringLiteral("HomeDir=") + kHomeDir,
        QStringLiteral("[Suitocho]"),
        QStringLiteral("AppTitle=ヴェマー現金出納帳"),
        QStringLiteral("RegKey=SUITOCHO"),
        QStringLiteral("DataDir=cb_data"),
        QStringLiteral("DataBackupFile=vmcashbook.fbk"),
        QStringLiteral("[Menu]"),
        QStringLiteral("DataCon=データ通信"),
        QStringLiteral("DataCon01=データ送信"),
        QStringLiteral("DataCon02=データ受信"),
        QStringLiteral("DataCon03=通信設定"),
        QStringLiteral("DataConUbo01=ＵｂＯ保存"),
        QStringLiteral("DataConUbo02=ＵｂＯ復元"),
        QStringLiteral("YojitsuMenuLimit=True"),
    };
    bool lossless = false;
    const QByteArray bytes = platform::codec::toCp932(lines.join(QStringLiteral("\r\n")) + "\r\n", &lossless);
    if (!lossless)
        throw DemoError(QStringLiteral("アプリケーションの設定に CP932 で表せない文字があります"));
    writeFile(path, bytes);
}

// The installed product's key: its name and version for the linkage, and as edition subkey the
// version and edition name for the version list. Beside it the previous generation's key with its
// version and data folder, which the conversion tool reads.
void writeRegistry(const QString& path, const QString& rootDir, const QString& oldDataFolder) {
    const QString text = QStringLiteral(
                             "; Registry of the demo environment (written by ovren-demodata).\n"
                             "[HKEY_LOCAL_MACHINE%1\\%2%3]\n"
                             "Product=%4\n"
                             "Version=\"%5\"\n"
                             "rootdir=\"%6\"\n"
                             "Type=%7版\n")
                             .arg(kComRegKey, kRegKey, QString::number(kProductMajor), kAppTitle,
                                  kProductVersion, rootDir, QString::number(kProductMajor + 8)) +
                         QStringLiteral("[HKEY_LOCAL_MACHINE%1]\n"
                                        "Product=%2\n"
                                        "Version=\"%3\"\n"
                                        "Type=24版\n"
                                        "DataPath=\"%4\"\n")
                             .arg(kComRegKey + QLatin1Char('\\') + kRegKey + QStringLiteral("160"), kAppTitle,
                                  kOldProductVersion, oldDataFolder);
    writeFile(path, text.toUtf8());
    // Refuse to leave a file the program could not read.
    try {
        platform::Registry::loadFile(path);
    } catch (const platform::RegistryError& e) {
        throw DemoError(QStringLiteral("レジストリのファイルが壊れています: %1").arg(e.message()));
    }
}

// The local connection settings as the program writes them on first start (the program's own
// routine), with the stand-alone section pointing at the data folder.
void writeLocalConnectionSettings(const QString& path, const QString& sysDir) {
    const TSystemDef saved = SysDef;
    const TMqAppType savedType = AppType;
    SysDef.APPINI = path;
    SysDef.SERVERNAME.clear();
    SysDef.GOGLOBAL = false;
    SysDef.GROUP = false;
    SysDef.IBPATHDEF = sysDir;
    SysDef.IBUSER = kDbUser;
    SysDef.PASWORD = kDbPassword;
    AppType = mqatSA;
    QString error;
    const bool written = MakeLocalIniFile(1, &error);
    SysDef = saved;
    AppType = savedType;
    if (!written)
        throw DemoError(error);
}

DataVersion createCompany(const QString& path, const Settings& settings) {
    schema::createDatabase(path, dbParams(), schema::DatabaseKind::Company);
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = dbParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    exec(db, tr,
         "INSERT INTO ACCDEF1 (REC,GROUPID,ENTTEXT,SERIAL,TANTOU,GYOUSHU,DATATYPE,CODETYPE,SCODE1,SKANA,"
         "SHOUGOU,POST,ADD1,TEL,NENDO,KISHU,KIMATU,KAISI,SIME,KAISINO,GENGOU_NAME,YAKUMEI1,PASWORD,XSTR) "
         "VALUES (1,:GROUPID,:ENTTEXT,'',0,0,1,1,:SCODE1,:SKANA,:SHOUGOU,:POST,:ADD1,:TEL,:NENDO,"
         ":KISHU,:KIMATU,:KAISI,99,1,:GENGOU_NAME,:YAKUMEI1,'','')",
         [](TIBSQL& q) {
             q.ParamByName("GROUPID").setInteger(kGroupId);
             q.ParamByName("ENTTEXT").setString(kListName);
             q.ParamByName("SCODE1").setString(kDataCode);
             q.ParamByName("SKANA").setString(kTradeNameKana);
             q.ParamByName("SHOUGOU").setString(kTradeName);
             q.ParamByName("POST").setString("100-0001");
             q.ParamByName("ADD1").setString("東京都千代田区デモ町1-2-3");
             q.ParamByName("TEL").setString("03-0000-0000");
             q.ParamByName("NENDO").setInteger(kNendo);
             q.ParamByName("KISHU").setDate(kKishu);
             q.ParamByName("KIMATU").setDate(kKimatu);
             q.ParamByName("KAISI").setDate(kKishu);
             q.ParamByName("GENGOU_NAME").setString("令和");
             q.ParamByName("YAKUMEI1").setString("代表取締役");
         });
    const std::optional<DataVersion> version = readDataVersion(db, tr);
    if (!version)
        throw DemoError(QStringLiteral("会社データベースにバージョンの行がありません"));
    tr.Commit();
    // The accounting data: chart of accounts, the year's journals and the summaries made from them.
    CompanyOptions options;
    options.journals = settings.journalLines;
    options.fiscalStart = kKishu;
    const CompanyData data = makeCompanyData(options);
    writeCompanyData(db, data);
    writeExportSubtreeData(db, data);
    db.Close();
    return *version;
}

void createDefinition(const QString& path, const QString& companyFolder, const DataVersion& version) {
    schema::createDatabase(path, dbParams(), schema::DatabaseKind::Definition);
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params = dbParams();
    db.Open();
    TIBTransaction tr(&db);
    tr.StartTransaction();
    exec(db, tr,
         "INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD,DATAPAS,JIMUSHO,OKINIIRI,KANSA,"
         "MYNUMBER_ADM,SHONIN) VALUES (:GROUPID,:OPCODE,:OPNAME,:JOBLEVEL,'','',0,0,0,0,0)",
         [](TIBSQL& q) {
             q.ParamByName("GROUPID").setInteger(kGroupId);
             q.ParamByName("OPCODE").setInteger(kOperatorCode);
             q.ParamByName("OPNAME").setString(kOperatorName);
             q.ParamByName("JOBLEVEL").setInteger(kOperatorLevel);
         });
    for (const Era& era : kEras)
        exec(db, tr,
             "INSERT INTO GENGO (GNAME,GSIGN,STARTDATE,YEAROFFSET) VALUES (:GNAME,:GSIGN,:STARTDATE,:YEAROFFSET)",
             [&](TIBSQL& q) {
                 q.ParamByName("GNAME").setString(QString::fromUtf8(era.name));
                 q.ParamByName("GSIGN").setString(QString::fromUtf8(era.sign));
                 q.ParamByName("STARTDATE").setDate(era.start);
                 q.ParamByName("YEAROFFSET").setInteger(era.start.year());
             });
    addDataListEntry(db, tr,
                     {.rec = kDataRec, .groupId = kGroupId, .pasname = companyFolder, .enttext = kListName,
                      .shougou = kTradeName, .dataType = 1, .nendo = kNendo, .kishu = kKishu, .kimatu = kKimatu,
                      .version = version, .dataCode = kDataCode});
    tr.Commit();
    db.Close();
}

// What the conversion of old data needs below the product root, "bin_convert": the stand-in of
// the conversion tool as "MqDataPump.exe", and in "init" the initial databases as backups, a
// general one for the data systems 11 and 21 to 24 and a medical one for 31, each made once by
// the schema. The file names are those the program looks for: the pattern of the application
// settings, and the built-in name of system 24. The same two databases are the bases of the
// previous generation's old data sets.
void writeConversionFiles(const QString& productRoot, const QString& oldDataFolder) {
    const QString binConvert = QDir(productRoot).filePath(QStringLiteral("bin_convert"));
    const QString folder = QDir(binConvert).filePath(QStringLiteral("init"));
    makeFolder(folder);
    installConversionTool(QDir(binConvert).filePath(QStringLiteral("MqDataPump.exe")));

    QTemporaryDir work;
    if (!work.isValid())
        throw DemoError(QStringLiteral("初期データベースの作業フォルダがありません"));
    const auto initial = [&](bool medical) {
        const QString db = work.filePath(medical ? QStringLiteral("init31.fdb") : QStringLiteral("init11.fdb"));
        schema::Symbols symbols{schema::symbols::ConvertInit};
        if (medical)
            symbols << schema::symbols::Medical;
        schema::createDatabase(db, dbParams(), schema::DatabaseKind::Company, symbols);
        backupDatabase(db, db + QStringLiteral(".fbk"), dbParams());
        return db;
    };
    const QString general = initial(false), medical = initial(true);
    const auto place = [&](const QString& from, const QString& name) {
        const QString to = QDir(folder).filePath(name);
        QFile::remove(to);
        if (!QFile::copy(from, to))
            throw DemoError(QStringLiteral("%1 を書けません").arg(to));
    };
    for (const int system : {11, 21, 22, 23})
        place(general + QStringLiteral(".fbk"), QStringLiteral("init_acc%1.fbk").arg(system));
    place(general + QStringLiteral(".fbk"), QStringLiteral("init_acc24.fbK"));
    place(medical + QStringLiteral(".fbk"), QStringLiteral("init_acc31.fbk"));

    writePreviousGeneration({.dataFolder = oldDataFolder, .generalInitDb = general, .medicalInitDb = medical,
                             .dbParams = dbParams()});
}

} // namespace

Summary build(const QString& stagingRoot, const QString& finalRoot, const Settings& settings) {
    qputenv(platform::kSettingsRootVariable, QFile::encodeName(stagingRoot));
    const QString root = platform::settingsRoot();
    const QString commonAppData = platform::commonAppDataFolder();
    const QString programFiles = platform::programFilesFolder();
    if (root.isEmpty() || commonAppData.isEmpty() || programFiles.isEmpty())
        throw DemoError(QStringLiteral("設定のルート %1 のフォルダを作れません").arg(stagingRoot));
    // Where a path made here will be once the environment is in place.
    const QDir stagingDir(root);
    const QDir finalDir(finalRoot);
    const auto finalPath = [&](const QString& path) {
        return QDir::cleanPath(finalDir.filePath(stagingDir.relativeFilePath(path)));
    };

    const QString productFolder = QDir(commonAppData).filePath(kHomeDir);
    const QString dataFolder = QDir(productFolder).filePath(QStringLiteral("data"));
    const QString companyFolder =
        QDir(dataFolder).filePath(QStringLiteral("%1").arg(kDataRec, 4, 10, QLatin1Char('0')));
    makeFolder(companyFolder);

    writeAppInfo(stagingDir.filePath(QStringLiteral("AppInfo.ini")));
    const QString oldDataFolder = QDir(commonAppData).filePath(kOldHomeDir + QStringLiteral("/data"));
    writeRegistry(platform::Registry::defaultFilePath(),
                  finalPath(QDir(programFiles).filePath(QStringLiteral("mobrel"))), finalPath(oldDataFolder));
    writeLocalConnectionSettings(QDir(productFolder).filePath(kAppName + ".ini"), finalPath(dataFolder));

    const auto step = [&](const QString& what) {
        if (settings.progress) settings.progress(what);
    };
    step(QStringLiteral("デモ会社（仕訳 %1 行）").arg(settings.journalLines));
    const DataVersion version = createCompany(QDir(companyFolder).filePath(kDataFile), settings);
    step(QStringLiteral("定義データベース"));
    createDefinition(QDir(dataFolder).filePath(kDataDefFile), finalPath(companyFolder), version);
    const auto finished = [&] {
        writeFile(stagingDir.filePath(QString::fromLatin1(kMarkerFile)),
                  QStringLiteral("journal-lines=%1\n").arg(settings.journalLines).toUtf8());
        return Summary{kOperatorCode, kOperatorName, finalPath(companyFolder)};
    };
    if (settings.companyOnly)
        return finished();
    // A medical corporation beside it, data-list number 2.
    step(QStringLiteral("医療法人（仕訳 %1 行）").arg(settings.journalLines));
    const QString medicalFolder = QDir(dataFolder).filePath(QStringLiteral("0002"));
    makeFolder(medicalFolder);
    schema::createDatabase(QDir(medicalFolder).filePath(kDataFile), dbParams(), schema::DatabaseKind::Company,
                           {schema::symbols::Medical});
    addMedicalDemoCompany(QDir(medicalFolder).filePath(kDataFile), QDir(dataFolder).filePath(kDataDefFile),
                          dbParams(), {2, kGroupId, finalPath(medicalFolder), settings.journalLines});
    writeMedicalExportSubtreeData(QDir(medicalFolder).filePath(kDataFile), dbParams());
    step(QStringLiteral("データ領域"));
    schema::createDatabase(QDir(dataFolder).filePath(kFileManFile), dbParams(),
                           schema::DatabaseKind::FileManagement);
    addDemoDataAreas({.settingsRoot = root, .dataFolder = dataFolder,
                      .definitionDb = QDir(dataFolder).filePath(kDataDefFile),
                      .companyDb = QDir(companyFolder).filePath(kDataFile), .dbParams = dbParams(),
                      .groupId = kGroupId, .capacity = 120, .finalPath = finalPath});

    // The previous generation's data, where its registry key says.
    step(QStringLiteral("前の世代のデータ"));
    writeConversionFiles(root, oldDataFolder);

    return finished();
}

} // namespace demodata
