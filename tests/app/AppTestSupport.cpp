/*
 * Prepares the process-wide state the shell's tests run on: the settings-root variable, AppInfo,
 * SysDef and DM. A RootScope or SettingsCopy has to be in place before startUp, which looks for
 * the program's files under that root. useDefinitionCopy and the SQL helpers come after startUp,
 * because they work through the DM it creates. tearDown closes the database and deletes DM.
 */
#include "AppTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include "DemoEnvironment.h"
#include "app/AppStartup.h"
#include "app/main.h"
#include "core/DataModule.h"
#include "core/z5AppInfo.h"
#include "platform/ibx/ibx.h"
#include "platform/win/shell_folders.h"

namespace apptest {

QString demoRoot() {
    static QTemporaryDir dir;
    static QString root;
    if (root.isEmpty()) {
        const QString path = dir.path() + QStringLiteral("/root");
        QDir().mkpath(path);
        const QByteArray old = qgetenv(platform::kSettingsRootVariable);
        demodata::Settings settings;
        settings.journalLines = 50;
        demodata::build(path, path, settings);
        qputenv(platform::kSettingsRootVariable, old);
        // Set last, so the path is kept only once the build has returned; later calls answer it
        // without building again.
        root = path;
    }
    return root;
}

RootScope::RootScope(const QString& root) {
    // qgetenv answers an empty array both for an unset and for an empty variable, so this flag
    // tells the destructor whether to restore or to unset.
    had_ = qEnvironmentVariableIsSet(platform::kSettingsRootVariable);
    old_ = qgetenv(platform::kSettingsRootVariable);
    qputenv(platform::kSettingsRootVariable, QFile::encodeName(root));
}

RootScope::~RootScope() {
    if (had_)
        qputenv(platform::kSettingsRootVariable, old_);
    else
        qunsetenv(platform::kSettingsRootVariable);
}

// The scope reads the folder's path, so dir_ must stay declared before scope_. Destruction runs
// the other way: the variable is restored before the folder object goes.
SettingsCopy::SettingsCopy() : scope_(dir_.path()) {
    for (const char* name : {"AppInfo.ini", "registry.ini"})
        QFile::copy(QDir(demoRoot()).filePath(QString::fromLatin1(name)), dir_.file(QString::fromLatin1(name)));
}

void SettingsCopy::setProductVersion(const QString& version) const {
    QFile f(dir_.file(QStringLiteral("registry.ini")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(f.readAll());
    f.close();
    text.replace(QRegularExpression(QStringLiteral("Version=\"[^\"]*\"")), QStringLiteral("Version=\"%1\"").arg(version));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

void startUp() {
    SetAppInfoDefaults(AppInfo);
    // A failed ASSERT leaves only this function, so the caller goes on with whatever DM it had
    // before.
    ASSERT_EQ(ReadAppInfo(ProgramFileInSettingsRoot(RendoProgramName), AppInfo), 1);
    pcCopyAppInfo();
    pcInitFolders(ProgramFileInSettingsRoot(RendoProgramName));
    AppType = mqatSA;
    ProductKind = 0;
    pcReadLocalSettings(nullptr, nullptr);
    SysDef.AppName = QStringLiteral("Ovren連動コンポーネント");
    delete DM;
    DM = new TDM();
}

void useDefinitionCopy(const QString& dir, const QString& dbPassword) {
    const QString data = QDir(dir).filePath(QStringLiteral("data"));
    ASSERT_TRUE(QDir().mkpath(data));
    // The source is still the old IBPATHDEF, so the copy precedes the reassignment below.
    // QFile::copy does not overwrite, so a folder can be used only once.
    ASSERT_TRUE(QFile::copy(QDir(SysDef.IBPATHDEF).filePath(DataDefFile), QDir(data).filePath(DataDefFile)));
    // connectDef leaves an open connection alone, so without this close later statements would
    // still reach the original database.
    if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
    SysDef.IBPATHDEF = data;
    SysDef.APPINI = QDir(dir).filePath(QStringLiteral("vmzaimu.ini"));
    SysDef.PASWORD = dbPassword;
    ASSERT_TRUE(MakeLocalIniFile(1));
}

void tearDown() {
    if (DM) {
        if (DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
        delete DM;
        DM = nullptr;
    }
    AppType = mqatSA;
    SysDef.OPCODE = SysDef.OPCODE2 = 0;
    SysDef.OPNAME.clear();
}

namespace {

void connectDef() {
    if (!DM->IBDatabaseDEF.Connected()) { ASSERT_TRUE(DM->fnAccDefConnected(SysDef.SERVERNAME, true)); }
}

} // namespace

void execDef(const QString& sql) {
    connectDef();
    auto& tr = DM->IBTransactionDEF;
    if (!tr.Active()) tr.StartTransaction();
    platform::ibx::TIBSQL q(&DM->IBDatabaseDEF, &tr);
    q.ParamCheck = false;
    q.SetSQL(sql);
    q.ExecQuery();
    tr.Commit();
}

// Answers -1 when the query yields no row. The inner block destroys the query before its
// transaction is committed.
int queryInt(const QString& sql) {
    connectDef();
    auto& tr = DM->IBTransactionDEF;
    if (!tr.Active()) tr.StartTransaction();
    int value = -1;
    {
        platform::ibx::TIBSQL q(&DM->IBDatabaseDEF, &tr);
        q.SetSQL(sql);
        q.ExecQuery();
        if (!q.Eof()) value = q.Fields(0).AsInteger();
    }
    tr.Commit();
    return value;
}

// Call it before the dialog opens: the timers also fire in the dialog's own event loop. The action
// may run several times, until it answers true.
void whenModal(const std::function<bool(QWidget*)>& action) {
    auto poll = std::make_shared<std::function<void()>>();
    auto rounds = std::make_shared<int>(0);
    *poll = [action, poll, rounds] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && action(modal)) return;
        // A dialog that never comes fails its test; the poll must not outlive it for long.
        if (++*rounds < 200000) QTimer::singleShot(0, *poll);
    };
    QTimer::singleShot(0, *poll);
}

} // namespace apptest
