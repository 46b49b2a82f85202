#include "app/AppStartup.h"

#include <QDir>
#include <QFileInfo>

#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "core/z5AppInfo.h"
#include "platform/codec/codec.h"
#include "platform/files/replacing_file.h"
#include "platform/ini/IniFile.h"
#include "platform/win/shell_folders.h"

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

const QString MsgBadArguments =
    QStringLiteral("不正な引数が渡されました。\r\rアプリケーションを強制終了します。");
const QString MsgNotSetUp =
    QStringLiteral("アプリケーションの初期設定がおこなわれていないため\r%1を終了します。");
const QString MsgInitFailed = QStringLiteral("アプリケーションの初期化に失敗しました。\r%1を終了します。");

namespace {

// Stand-alone and client/server use keep every operator under this group.
constexpr Integer DefaultGroupId = 10000;

// A decimal number (digits only, an optional leading minus) that fits an Integer.
bool readDecimal(const QString& text, Integer& value) {
    if (text.isEmpty()) return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && text.size() > 1))
            return false;
    }
    bool ok = false;
    value = text.toInt(&ok, 10);
    return ok;
}

QString secretSetting(const QString& key, const QString& fallback) {
    const platform::IniFile ini(QDir(platform::settingsRoot()).filePath(QStringLiteral("secrets.ini")));
    const QString value = ini.readString(QStringLiteral("Secrets"), key);
    return value.isEmpty() ? fallback : value;
}

// The product folder name of the settings, in the platform's form.
QString nativeHomeDir() { return QString(HomeDir).replace(QLatin1Char('\\'), QLatin1Char('/')); }

} // namespace

bool fnReadCommandLine(const QStringList& AArgs, TCommandLine& ALine) {
    ALine = TCommandLine{};
    if (AArgs.isEmpty()) return true;
    if (AArgs.size() > 1) return false;
    const QStringList pieces = AArgs.first().split(QLatin1Char(','));
    const auto piece = [&](int n) { return n < pieces.size() ? pieces.at(n) : QString(); };
    Integer handle = 0, message = 0, function = 0;
    if (!readDecimal(piece(0), handle) || !readDecimal(piece(1), message) ||
        !readDecimal(piece(2), function) || handle <= 0 || message <= 0 || function < 0)
        return false;
    ALine.PHandle = handle;
    ALine.MessageID = message;
    ALine.FunctionID = function;
    ALine.ExpFilePath = piece(3);
    return true;
}

QString fnCheckOutputPath(const QString& path) {
    const QFileInfo info(path); // check-sources: names only
    if (path.trimmed().isEmpty() || info.fileName().isEmpty() || path.endsWith(QLatin1Char('/')))
        return QStringLiteral("中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r");
    const QFileInfo absolute(QDir::cleanPath(QFileInfo(path).absoluteFilePath())); // check-sources: outside data roots
    const QString folder = absolute.absolutePath();
    if (folder == platform::systemDrive())
        return QStringLiteral("ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(%1)直下にﾌｧｲﾙは指定できません。\r"
                              "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r")
            .arg(platform::systemDrive());
    if (absolute.isDir())
        return QStringLiteral("中間ﾌｧｲﾙにﾌｫﾙﾀﾞが指定されています。\r%1\r").arg(absolute.filePath());
    // The file written is the one at the end of a chain of links; something there that is no
    // regular file (a FIFO, a device) is no intermediate file.
    const QString target = platform::followLinkChain(absolute.filePath()); // check-sources: outside data roots (the intermediate file the operator chose)
    if (target.isEmpty())
        return QStringLiteral("中間ﾌｧｲﾙのﾘﾝｸをたどれません。\r%1\r%2\r")
            .arg(absolute.filePath(), platform::fileErrorCause(ELOOP));
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && !S_ISREG(st.st_mode)) { // check-sources: outside data roots
        const QString kind = S_ISFIFO(st.st_mode)                        ? QStringLiteral("名前付きﾊﾟｲﾌﾟ")
                             : S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? QStringLiteral("ﾃﾞﾊﾞｲｽ")
                             : S_ISSOCK(st.st_mode)                       ? QStringLiteral("ｿｹｯﾄ")
                                                                          : QStringLiteral("通常のﾌｧｲﾙ以外");
        QString where = absolute.filePath();
        if (target != where)
            where += QStringLiteral("\r(ﾘﾝｸ先: %1)").arg(target);
        return QStringLiteral("中間ﾌｧｲﾙに%1が指定されています。\r%2\r").arg(kind, where);
    }
    const QFileInfo dir(folder); // check-sources: outside data roots
    if (!dir.isDir())
        return QStringLiteral("中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞが見つかりません。\r%1\r").arg(folder);
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0) // check-sources: outside data roots
        return QStringLiteral("中間ﾌｧｲﾙの保存先ﾌｫﾙﾀﾞに書き込めません。\r%1\r").arg(folder);
    // An existing file is replaced: one that refuses writing (read-only, immutable) stays, and
    // the operator hears so before the export rather than after it.
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && // check-sources: outside data roots
        ::access(QFile::encodeName(target).constData(), W_OK) != 0) // check-sources: outside data roots
        return QStringLiteral("中間ﾌｧｲﾙを上書きできません。\r%1\r%2").arg(target, platform::fileErrorCause(errno));
    return QString();
}

QString fnCheckOutputName(const QString& path) {
    // The path is remembered for the next export in a settings file that the Windows world reads
    // as CP932: a name it cannot hold would come back as another name.
    QString missing;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const qsizetype n = path.at(i).isHighSurrogate() && i + 1 < path.size() ? 2 : 1;
        const QString ch = path.mid(i, n);
        bool lossless = true;
        platform::codec::toCp932(ch, &lossless);
        if (!lossless && !missing.contains(ch)) missing += ch;
        i += n - 1;
    }
    if (missing.isEmpty()) return QString();
    return QStringLiteral("中間ﾌｧｲﾙ名に使用できない文字(%1)が含まれています。\r"
                          "別の名前を指定してから[次へ]をｸﾘｯｸしてください。\r")
        .arg(missing);
}

QString ProgramFileInSettingsRoot(const QString& AProgramName) {
    // Not made here: a start without settings stops and leaves no empty root behind.
    return QDir(platform::settingsRootPath()).filePath(AProgramName);
}

void pcCopyAppInfo() {
    AppName = AppInfo.AppName;
    HomeDir = AppInfo.HomeDir;
    ShareDir = AppInfo.ShareDir;
    ServerDir = AppInfo.ServerDir;
    ServerTempDir = AppInfo.ServerTempDir;
    DataDefFile = AppInfo.DataDefFile;
    DataFile = AppInfo.DataFile;
    DataBackupFile = AppInfo.DataBackupFile;
    const auto initFile = [](int system) {
        return QString(AppInfo.DataInitFile).replace(QStringLiteral("%d"), QString::number(system));
    };
    DataInitFile11 = initFile(11);
    DataInitFile21 = initFile(21);
    DataInitFile22 = initFile(22);
    DataInitFile23 = initFile(23);
    DataInitFile31 = initFile(31);
    DataIniFile = AppInfo.DataIniFile;
    SuitochoDataDir = AppInfo.SuitochoDataDir;
    DataListMax = AppInfo.DataListCnt;
    if (IsOemEdition(OemEdition)) {
        DefHeaderColor = 0xF2FFEE;
        DefHeaderColor2 = 0xD6FFC8;
        DefSelectColor = 0x8000;
    }
}

QString DefaultDbUser() { return secretSetting(QStringLiteral("DbUser"), QStringLiteral("VEMMER")); }
QString DefaultDbPassword() { return secretSetting(QStringLiteral("DbPassword"), QStringLiteral("pindol")); }

void pcInitFolders(const QString& AProgramFile) {
    SysDef.AppName.clear();
    SysDef.OSVersion = fnGetOSMajorVersion();
    SysDef.ControlBarHeight = 0;
    SysDef.ChoseiPixcel = SysDef.FlameHeight > 4 ? (SysDef.FlameHeight - 4) * 2 : 0;
    ProductKind = 0;
    SysDef.AppPsName = SysDef.AppName;
    pcGetUserName(SysDef.SYSUSER);
    pcGetComputerName(SysDef.PCNAME);

    SysDef.EXEPATH = QFileInfo(AProgramFile).absolutePath();
    // The settings root stands for the program's folder, and its parent lies outside the
    // environment: the installation root ("bin_convert" with the conversion tool and its initial
    // databases, "print", "help") is that same folder.
    SysDef.ROOT = SysDef.EXEPATH;
    SysDef.FORM = QDir(SysDef.ROOT).filePath(QStringLiteral("print"));
    SysDef.HELP = QDir(SysDef.ROOT).filePath(QStringLiteral("help"));
    SysDef.SQL = QDir(SysDef.ROOT).filePath(QStringLiteral("sql"));

    const QString appData = fnGetAppDataFolder(1);
    if (appData.isEmpty())
        throw EStartupError(MsgInitFailed.arg(SysDef.AppName) +
                            QStringLiteral("\rデータフォルダの取得に失敗しました。"));
    SysDef.APPDATA = QDir::cleanPath(appData + QLatin1Char('/') + nativeHomeDir());
    SysDef.INI = QDir(SysDef.APPDATA).filePath(QStringLiteral("ini"));
    SysDef.LOG = QDir(SysDef.APPDATA).filePath(QStringLiteral("log"));
    SysDef.APPTEMP = QDir(SysDef.APPDATA).filePath(QStringLiteral("temp"));
    // The private temporary folder: TEMP only when it is this user's own.
    SysDef.TEMP = platform::tempFolder();
    SysDef.SYSTEM = platform::systemDrive();
    SysDef.USER = QDir::cleanPath(platform::documentsFolder() + QLatin1Char('/') + nativeHomeDir());
    SysDef.EVIEW_DATA = QDir(SysDef.TEMP).filePath(ViewerDir);

    SysDef.IBPATHDEF = QDir(SysDef.APPDATA).filePath(QStringLiteral("data"));
    SysDef.IBPATHDAT.clear();
    SysDef.SERVERNAME = SysDef.PCNAME;
    SysDef.IBUSER = DefaultDbUser();
    SysDef.PASWORD = DefaultDbPassword();
    for (const QString& folder : {SysDef.INI, SysDef.LOG, SysDef.APPTEMP, SysDef.USER})
        fnForceDirectory(folder); // check-sources: outside data roots
    SysDef.APPINI = QDir(SysDef.APPDATA).filePath(AppName + QStringLiteral(".ini"));
}

void pcReadLocalSettings(const std::function<bool()>& AMakeLocalIni,
                         const std::function<bool()>& AAskServer) {
    const QString local = QStringLiteral("LOCAL");
    const auto notSetUp = [] { return EStartupError(MsgNotSetUp.arg(SysDef.AppName)); };
    const auto make = [&] {
        if (!AMakeLocalIni || !AMakeLocalIni()) throw notSetUp();
    };
    bool exists = QFileInfo::exists(SysDef.APPINI); // check-sources: outside data roots
    for (;;) {
        if (!exists) make();
        platform::IniFile ini(SysDef.APPINI, platform::codec::TextEncoding::Utf16LeBom);
        if (ini.loadStatus() == platform::IniFile::LoadStatus::Unreadable) throw notSetUp();
        if (ini.readSectionText(local).trimmed().isEmpty()) {
            make();
            ini.reload();
        }
        SysDef.SERVERNAME = ini.readString(local, QStringLiteral("HOSTNAME"));
        SysDef.GOGLOBAL = ini.readString(local, QStringLiteral("GOGLOBAL")).toUpper() == QLatin1String("YES");
        SysDef.GROUP = ini.readString(local, QStringLiteral("GROUP")).toUpper() == QLatin1String("YES");
        // Folder names keep their letter case: the file system tells them apart.
        SysDef.IBPATHDEF = ini.readString(local, QStringLiteral("SYSDIR")).replace(QLatin1Char('\\'), QLatin1Char('/'));
        SysDef.IBUSER = ini.readString(local, QStringLiteral("USER")).toUpper();
        SysDef.PASWORD = ini.readString(local, QStringLiteral("PASSWORD")).toLower();
        switch (AppType) {
        case mqatSA:
            SysDef.SERVERNAME.clear();
            SysDef.GOGLOBAL = false;
            SysDef.ANONYMOUS = false;
            SysDef.GROUPID = DefaultGroupId;
            return;
        case mqatCS:
            if (SysDef.SERVERNAME.isEmpty()) {
                ShowMessageText(2, QStringLiteral("データベースサーバーのコンピュータ名が設定されていません。\r"
                                                  "初期設定画面を開きます。"));
                // The operator names the server or gives up; never a loop without asking.
                if (!AAskServer || !AAskServer()) throw notSetUp();
                exists = true;
                continue;
            }
            SysDef.GOGLOBAL = false;
            SysDef.GROUP = false;
            SysDef.GROUPID = DefaultGroupId;
            return;
        case mqatSBC:
            SysDef.GROUPID = SysDef.GROUP ? 0 : DefaultGroupId;
            return;
        }
        return;
    }
}
