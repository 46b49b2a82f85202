// The local connection settings file: where the definition database lives and with which
// account it is opened, per application type, and the connection type of the last logon. It
// keeps the format other programs read (UTF-16 with its password in plain text), so it is
// written with mode 0600 through the settings layer's atomic save, and its values are never
// logged.
#include "app/AppStartup.h"

#include <QDir>

#include "core/uAccRecord.h"
#include "platform/ini/IniFile.h"

namespace {

using platform::IniFile;

const QString SecApplication = QStringLiteral("APPLICATION");
const QString KeyConnect = QStringLiteral("CONNECT");

QString sectionOfType(Integer AType) {
    switch (AType) {
    case 1: return QStringLiteral("SERVER");
    case 2: return QStringLiteral("SBC");
    default: return QStringLiteral("LOCAL");
    }
}

QString yesNo(bool value) { return value ? QStringLiteral("YES") : QStringLiteral("NO"); }

// The file opened for a change; false with the reason when it exists but cannot be read, so an
// unreadable file is never replaced by a nearly empty one.
bool openForWrite(IniFile& ini, QString* AError) {
    ini.setFileMode(0600);
    ini.setEncoding(platform::codec::TextEncoding::Utf16LeBom);
    if (ini.loadStatus() == IniFile::LoadStatus::Unreadable) {
        if (AError) *AError = ini.errorText();
        return false;
    }
    return true;
}

bool save(IniFile& ini, QString* AError) {
    if (ini.updateFile()) return true;
    if (AError) *AError = ini.errorText();
    return false;
}

void writeConnection(IniFile& ini, const QString& section, const QString& host, const QString& folder) {
    ini.writeString(section, QStringLiteral("HOSTNAME"), host);
    ini.writeString(section, QStringLiteral("GOGLOBAL"), yesNo(SysDef.GOGLOBAL));
    ini.writeString(section, QStringLiteral("GROUP"), yesNo(SysDef.GROUP));
    ini.writeString(section, QStringLiteral("SYSDIR"), folder);
    ini.writeString(section, QStringLiteral("USER"), SysDef.IBUSER);
    ini.writeString(section, QStringLiteral("PASSWORD"), SysDef.PASWORD);
}

} // namespace

bool MakeLocalIniFile(Integer AInit, QString* AError) {
    IniFile ini(SysDef.APPINI, platform::codec::TextEncoding::Utf16LeBom);
    if (!openForWrite(ini, AError)) return false;
    if (AInit == 1) {
        if (AppType == mqatSA) SysDef.SERVERNAME.clear();
        ini.eraseSection(QStringLiteral("DATABASE"));
        ini.eraseSection(QStringLiteral("MAINFORM"));
        ini.writeString(SecApplication, QStringLiteral("TOP"), QStringLiteral("0"));
        ini.writeString(SecApplication, QStringLiteral("LEFT"), QStringLiteral("0"));
        ini.writeString(SecApplication, QStringLiteral("WIDTH"), QStringLiteral("1024"));
        ini.writeString(SecApplication, QStringLiteral("HEIGHT"), QStringLiteral("738"));
        ini.writeString(SecApplication, KeyConnect, QStringLiteral("0"));
        writeConnection(ini, QStringLiteral("LOCAL"), SysDef.SERVERNAME, SysDef.IBPATHDEF);
        const bool goGlobal = SysDef.GOGLOBAL, group = SysDef.GROUP;
        SysDef.GOGLOBAL = SysDef.GROUP = false;
        writeConnection(ini, QStringLiteral("SERVER"), QString(), QString());
        SysDef.GOGLOBAL = goGlobal;
        SysDef.GROUP = group;
    } else {
        writeConnection(ini, sectionOfType(AppType), SysDef.SERVERNAME, SysDef.IBPATHDEF);
    }
    return save(ini, AError);
}

Integer GetDataBaseInfoIniFile(Integer AConType) {
    const IniFile ini(SysDef.APPINI, platform::codec::TextEncoding::Utf16LeBom);
    if (ini.loadStatus() == IniFile::LoadStatus::Unreadable) return 0;
    const QString section = sectionOfType(AConType == 1 || AConType == 2 ? AConType : 0);
    SysDef.SERVERNAME = ini.readString(section, QStringLiteral("HOSTNAME"));
    SysDef.GOGLOBAL = ini.readString(section, QStringLiteral("GOGLOBAL"), QStringLiteral("NO")) == QLatin1String("YES");
    SysDef.IBPATHDEF = ini.readString(section, QStringLiteral("SYSDIR"));
    // The built-in account stands in for a missing key only; an empty value stays empty.
    const auto account = [&ini, &section](const QString& key, const QString& fallback) {
        return ini.valueExists(section, key) ? ini.readString(section, key) : fallback;
    };
    SysDef.IBUSER = account(QStringLiteral("USER"), DefaultDbUser()).toUpper();
    SysDef.PASWORD = account(QStringLiteral("PASSWORD"), DefaultDbPassword()).toLower();
    SysDef.GROUP = false;
    SysDef.ANONYMOUS = false;
    SysDef.PLURALDB = false;
    return 1;
}

Integer GetDataBaseInfo(Integer AConType) {
    Integer result = 0;
    const auto fixedLocal = [](const QString& folder) {
        SysDef.SERVERNAME.clear();
        SysDef.GOGLOBAL = false;
        SysDef.IBPATHDEF = folder;
        SysDef.IBUSER = DefaultDbUser();
        SysDef.PASWORD = DefaultDbPassword();
    };
    switch (ProductKind) {
    case 0:
    case 2: result = GetDataBaseInfoIniFile(AConType); break;
    case 1:
        fixedLocal(QDir(SysDef.EVIEW_DATA).filePath(QStringLiteral("data")));
        result = 1;
        break;
    case 3:
        fixedLocal(QDir(SysDef.APPDATA).filePath(QStringLiteral("cb_data")));
        result = 1;
        break;
    default: break;
    }
    return result;
}

Integer GetConStateIniFile() {
    if (ProductKind != 0) return 0;
    const IniFile ini(SysDef.APPINI, platform::codec::TextEncoding::Utf16LeBom);
    bool ok = false;
    const Integer value = ini.readString(SecApplication, KeyConnect).trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

bool SetConStateIniFile(Integer AValue, QString* AError) {
    if (AValue < 0 || AValue > 2 || ProductKind != 0) return true;
    IniFile ini(SysDef.APPINI, platform::codec::TextEncoding::Utf16LeBom);
    if (!openForWrite(ini, AError)) return false;
    ini.writeString(SecApplication, KeyConnect, QString::number(AValue));
    return save(ini, AError);
}
