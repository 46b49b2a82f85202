/*
 * Supplies product settings from two sources: values compiled in here, and an INI file in the
 * program's folder that replaces them. The global record holds the compiled values from static
 * initialisation; ReadAppInfo then fills the record its caller passes and returns a code, which
 * the failure functions turn into a message box text or a single terminal line. A file that loads
 * also has its path kept in this unit, so later single-key lookups through ReadAppInfoKey open the
 * same file instead of working out the program's folder again.
 */
#include "core/z5AppInfo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "core/uAccMessage.h"
#include "platform/ini/IniFile.h"

// Runs during static initialisation, before the two strings further down are constructed.
// SetAppInfoDefaults must therefore keep to literals and not use kFileName or g_appInfoFile.
TAppInfoRec AppInfo = [] {
    TAppInfoRec rec;
    SetAppInfoDefaults(rec);
    return rec;
}();

namespace {

const QString kFileName = QStringLiteral("AppInfo.ini");

// The settings file ReadAppInfo last read; ReadAppInfoKey reads the same one.
QString g_appInfoFile;

// applicationFilePath needs an application object; without one, the path comes from resolving the
// /proc/self/exe link, so a lookup also works before Qt's application is created.
QString runningProgram() {
    if (QCoreApplication::instance()) return QCoreApplication::applicationFilePath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(); // check-sources: outside data roots
}

} // namespace

// Assigns each field whatever the record held before; ReadAppInfo relies on that to undo a partial
// fill. A new field of the record needs a line here as well as one in ReadAppInfo.
void SetAppInfoDefaults(TAppInfoRec& Rec) {
    Rec.OEM = QStringLiteral("-");
    Rec.Since = QStringLiteral("2009-2025");
    Rec.ComRegKey = QStringLiteral("\\SOFTWARE\\MOBREL");
    Rec.UboName = QStringLiteral("ＵｂＯステーション");
    Rec.UboAlias = QStringLiteral("ＵｂＯ");
    Rec.VerMajorDiff = 0;
    Rec.VerMinorDiff = 0;
    Rec.VerRevDiff = 0;
    Rec.VerTest.clear();
    Rec.OptionBlind = 0;
    Rec.OptionURL = QStringLiteral("https://www.example.com/option/");
    Rec.SuitochoBlind = 0;
    Rec.CompanyName = QStringLiteral("株式会社モブレル");
    Rec.CompanyZipCode = QStringLiteral("000-0000");
    Rec.CompanyAddr = QStringLiteral("東京都千代田区");
    Rec.CompanyTEL = QStringLiteral("03-0000-0000");
    Rec.CompanyFAX = QStringLiteral("03-0000-0001");
    Rec.CompanyMail = QStringLiteral("support@example.com");
    Rec.CompanyURL = QStringLiteral("https://www.example.com/");
    Rec.AppName = QStringLiteral("vmzaimu");
    Rec.AppTitle = QStringLiteral("ヴェマー財務");
    Rec.AppTitle_CL = QStringLiteral("顧問先版");
    Rec.RegKey = QStringLiteral("VEMMERZAIMU");
    Rec.HomeDir = QStringLiteral("mobrel\\vemmerzaimu2");
    Rec.ShareDir = QStringLiteral("vemmerzaimu2");
    Rec.ServerDir = QStringLiteral("\\vemmerzaimu2\\data");
    Rec.ServerTempDir = QStringLiteral("\\vemmerzaimu2\\temp");
    Rec.DataDefFile = QStringLiteral("vmaccdef2.fdb");
    Rec.DataFile = QStringLiteral("vmacc2.fdb");
    Rec.DataBackupFile = QStringLiteral("vmacc2.fbk");
    Rec.DataInitFile = QStringLiteral("init_acc%d.fbk");
    Rec.DataIniFile = QStringLiteral("vmacc2.ini");
    Rec.DataListCnt = 120;
    Rec.EViewAppTitle = QStringLiteral("ヴェマービューア");
    Rec.EViewDataDir = QStringLiteral("eview_data");
    Rec.EViewWriteDirFmt = QStringLiteral("eview%.2d");
    Rec.KelvashAppTitle = QStringLiteral("経営ケルヴァッシュ");
    Rec.KelvashRegKey = QStringLiteral("KELVASH");
    Rec.KelvashDir = QStringLiteral("mobrel\\vemmerzaimu2");
    Rec.SuitochoAppTitle = QStringLiteral("ヴェマー現金出納帳");
    Rec.SuitochoRegKey = QStringLiteral("SUITOCHO");
    Rec.SuitochoDataDir = QStringLiteral("cb_data");
    Rec.SuitochoDataBackupFile = QStringLiteral("vmcashbook.fbk");
    Rec.MenuDataCon = QStringLiteral("データ通信");
    Rec.MenuDataCon01 = QStringLiteral("データ送信");
    Rec.MenuDataCon02 = QStringLiteral("データ受信");
    Rec.MenuDataCon03 = QStringLiteral("通信設定");
    Rec.MenuDataConUbo01 = QStringLiteral("ＵｂＯ保存");
    Rec.MenuDataConUbo02 = QStringLiteral("ＵｂＯ復元");
    Rec.WebKelvashSerever = QStringLiteral("kelvash.example.com");
    Rec.YojitsuSerever = QStringLiteral("yojitsu.example.com");
    Rec.YojitsuMenuLimit = true;
    Rec.VemmerClubSerever = QStringLiteral("club.example.com");
}

// The existence test comes first so that a missing file gives 0 rather than the -10 of a failed
// load. Rec is still unchanged at both of those exits.
Integer ReadAppInfo(const QString& ProgramFileName, TAppInfoRec& Rec) {
    const QString file = AppInfoFile(ProgramFileName);
    if (!QFileInfo::exists(file)) return 0; // check-sources: outside data roots
    try {
        const platform::IniFile ini(file);
        if (ini.loadStatus() != platform::IniFile::LoadStatus::Loaded) return -10;
        // Stored before the OEM test, so a file that ends in -1 is still the one ReadAppInfoKey
        // uses. Results from before this point leave an earlier path in place.
        g_appInfoFile = file;

        // No default is passed, so a key that is absent yields an empty string and replaces the
        // built-in value; built-in texts are not kept key by key.
        const auto text = [&ini](const char* section, const char* key) {
            return ini.readString(QString::fromLatin1(section), QString::fromLatin1(key));
        };
        const auto number = [&ini](const char* section, const char* key, int def) {
            return ini.readInteger(QString::fromLatin1(section), QString::fromLatin1(key), def);
        };

        // OEM decides whether the file counts as filled in. It has already overwritten the field
        // when found empty, so the whole record is reset, which brings OEM back to "-".
        Rec.OEM = text("Application", "OEM");
        if (Rec.OEM.isEmpty()) {
            SetAppInfoDefaults(Rec);
            return -1;
        }
        Rec.Since = text("Application", "Since");
        // The key RegKey occurs in several sections: this one goes to ComRegKey, the one in Zaimu
        // to RegKey, and Kelvash and Suitocho have their own.
        Rec.ComRegKey = text("Application", "RegKey");
        Rec.UboName = text("Application", "Ubo");
        Rec.UboAlias = text("Application", "UboAlias");
        Rec.VerMajorDiff = number("Application", "VerMajorDiff", 0);
        Rec.VerMinorDiff = number("Application", "VerMinorDiff", 0);
        Rec.VerRevDiff = number("Application", "VerRevDiff", 0);
        Rec.VerTest = text("Application", "VerTest");
        Rec.OptionBlind = number("Application", "OptionBlind", 0);
        Rec.OptionURL = text("Application", "OptionURL");
        Rec.SuitochoBlind = number("Application", "SuitochoBlind", 0);
        Rec.WebKelvashSerever = text("Application", "WebKelvashServer");
        Rec.YojitsuSerever = text("Application", "YojitsuServer");
        Rec.VemmerClubSerever = text("Application", "VemmerClubServer");

        Rec.CompanyName = text("Company", "Name");
        Rec.CompanyZipCode = text("Company", "ZipCode");
        Rec.CompanyAddr = text("Company", "Addr");
        Rec.CompanyTEL = text("Company", "TEL");
        Rec.CompanyFAX = text("Company", "FAX");
        Rec.CompanyMail = text("Company", "Mail");
        Rec.CompanyURL = text("Company", "URL");

        Rec.AppName = text("Zaimu", "AppName");
        Rec.AppTitle = text("Zaimu", "AppTitle");
        Rec.AppTitle_CL = text("Zaimu", "AppTitle_CL");
        Rec.RegKey = text("Zaimu", "RegKey");
        Rec.HomeDir = text("Zaimu", "HomeDir");
        Rec.ShareDir = text("Zaimu", "ShareDir");
        Rec.ServerDir = text("Zaimu", "ServerDir");
        Rec.ServerTempDir = text("Zaimu", "ServerTempDir");
        Rec.DataDefFile = text("Zaimu", "DataDefFile");
        Rec.DataFile = text("Zaimu", "DataFile");
        Rec.DataBackupFile = text("Zaimu", "DataBackupFile");
        Rec.DataInitFile = text("Zaimu", "DataInitFile");
        Rec.DataIniFile = text("Zaimu", "DataIniFile");
        // The fallback repeats the built-in 120, so leaving the key out gives the same count as
        // SetAppInfoDefaults; change both together.
        Rec.DataListCnt = number("Zaimu", "DataListCnt", 120);

        Rec.EViewAppTitle = text("EView", "AppTitle");
        Rec.EViewDataDir = text("EView", "DataDir");
        Rec.EViewWriteDirFmt = text("EView", "WriteDirFmt");

        Rec.KelvashAppTitle = text("Kelvash", "AppTitle");
        Rec.KelvashRegKey = text("Kelvash", "RegKey");
        Rec.KelvashDir = text("Kelvash", "HomeDir");

        Rec.SuitochoAppTitle = text("Suitocho", "AppTitle");
        Rec.SuitochoRegKey = text("Suitocho", "RegKey");
        Rec.SuitochoDataDir = text("Suitocho", "DataDir");
        Rec.SuitochoDataBackupFile = text("Suitocho", "DataBackupFile");

        Rec.MenuDataCon = text("Menu", "DataCon");
        Rec.MenuDataCon01 = text("Menu", "DataCon01");
        Rec.MenuDataCon02 = text("Menu", "DataCon02");
        Rec.MenuDataCon03 = text("Menu", "DataCon03");
        Rec.MenuDataConUbo01 = text("Menu", "DataConUbo01");
        Rec.MenuDataConUbo02 = text("Menu", "DataConUbo02");
        // Only the word "false", in any letter case, switches this off. "False" gives false, while
        // "0", "no" or an absent key give true, matching the built-in value.
        Rec.YojitsuMenuLimit = text("Menu", "YojitsuMenuLimit").toLower() != QLatin1String("false");
        return 1;
    } catch (...) {
        // Turns whatever was thrown into the same code as a failed load, so callers need no
        // handler of their own.
        return -10;
    }
}

// The carriage return between the two sentences is also a separator for AppInfoFailureLine, which
// keeps the part before it; a reworded message has to keep that layout.
QString AppInfoFailureText(Integer AResult) {
    switch (AResult) {
    case 1: return QString();
    case 0:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\r"
                              "アプリケーションを強制終了します。");
    case -1:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\r"
                              "アプリケーションを強制終了します。");
    default:
        return QStringLiteral("アプリケーションの設定ファイル(AppInfo.ini)を参照できませんでした。\r"
                              "アプリケーションを強制終了します。");
    }
}

// A relative program name is resolved against the current directory. For example, /opt/app/vmzaimu
// gives /opt/app/AppInfo.ini.
QString AppInfoFile(const QString& ProgramFileName) {
    return QDir(QFileInfo(ProgramFileName).absolutePath()).filePath(kFileName);
}

// Cuts the text at the first carriage return, drops the closing full stop (U+3002) and appends the
// path. Result 0 for /opt/app/vmzaimu thus ends in "見つかりませんでした: /opt/app/AppInfo.ini".
QString AppInfoFailureLine(Integer AResult, const QString& ProgramFileName) {
    QString first = AppInfoFailureText(AResult).section(QLatin1Char('\r'), 0, 0);
    if (first.isEmpty()) return first;
    if (first.endsWith(QChar(0x3002))) first.chop(1);
    return first + QStringLiteral(": ") + AppInfoFile(ProgramFileName);
}

void ShowAppInfoFailure(Integer AResult) {
    const QString text = AppInfoFailureText(AResult);
    if (!text.isEmpty()) ShowMessageText(1, text, {mbOK});
}

// Opens the file anew on each call, so edits made since start-up are seen here but not in AppInfo.
// A key that is present with an empty value cannot be told from an absent one.
void ReadAppInfoKey(const QString& Section, const QString& Key, bool& Found, QString& Value) {
    const QString file = g_appInfoFile.isEmpty() ? AppInfoFile(runningProgram()) : g_appInfoFile;
    const platform::IniFile ini(file);
    Value = ini.readString(Section, Key);
    Found = !Value.isEmpty();
}
