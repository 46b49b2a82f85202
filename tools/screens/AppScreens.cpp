// Screens of the application shell: the logon dialog in stand-alone and client/server use, its
// connection-only type and the sibling programs' password confirmation, the data-server settings, the password dialog (set and change), the logged-in users with demo rows
// and the main wizard window on its first page.
#include "Screens.h"

#include "app/AppIniCreate.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "app/WebMenuL.h"
#include "app/main.h"
#include "app/z5UpPassword.h"
#include "core/DataModule.h"
#include "core/z5AppInfo.h"
#include "platform/ibx/ibx.h"

#include <QDir>

#include <memory>
#include <stdexcept>

namespace {

using namespace screens;
using platform::ibx::TIBSQL;

// The shell's start-up on the demo environment, as far as the dialogs need it.
void startUp(ScreenContext& context) {
    // The returned path is dropped, so this call is made only for its effect, and it stands before
    // the lines that look up files under the settings root.
    context.root();
    SetAppInfoDefaults(AppInfo);
    // A result other than 1 ends the screen with an exception, so the steps below run only with
    // AppInfo read from the file on top of the defaults.
    if (ReadAppInfo(ProgramFileInSettingsRoot(RendoProgramName), AppInfo) != 1)
        throw std::runtime_error("the demo environment has no application settings");
    pcCopyAppInfo();
    pcInitFolders(ProgramFileInSettingsRoot(RendoProgramName));
    // Each screen that calls startUp begins as mqatSA, whatever an earlier screen left in this
    // global.
    AppType = mqatSA;
    pcReadLocalSettings(nullptr, nullptr);
    SysDef.AppName = QStringLiteral("Ovren連動コンポーネント");
}

// Common body of the two logon pictures. The flag only decides whether btnCS is checked before the
// grab; with false the dialog keeps the mode it was built with.
QImage logon(ScreenContext& context, bool clientServer) {
    startUp(context);
    TLogonBox box;
    box.txtOpCode->setText(QStringLiteral("10"));
    if (clientServer) box.btnCS->setChecked(true);
    const QImage image = grabWindow(&box);
    // AppType is a global that outlives the dialog, so it is put back for the screens drawn after
    // this one.
    AppType = mqatSA;
    return image;
}

QImage logonStandAlone(ScreenContext& context) { return logon(context, false); }
QImage logonClientServer(ScreenContext& context) { return logon(context, true); }

QImage logonConnectionOnly(ScreenContext& context) {
    startUp(context);
    TLogonBox box;
    // The type must be set before the grab, as the picture shows the dialog in the state it has at
    // that moment.
    box.SetProcType(2);
    const QImage image = grabWindow(&box);
    AppType = mqatSA;
    return image;
}

// The management-analysis program's confirmation, with a password stored for its system
// operator (removed again after the picture), so that OK and the change button stand ready.
QImage logonPasswordConfirm(ScreenContext& context) {
    startUp(context);
    TDM dm;
    // Each statement gets its own connection and transaction: connect if needed, execute, commit,
    // close. The database is therefore closed again while the dialog is up, and the committed row
    // can be read through whatever connection is opened next.
    const auto run = [&dm](const QString& sql) {
        if (!dm.IBDatabaseDEF.Connected() && !dm.fnAccDefConnected(QString(), false))
            throw std::runtime_error("no definition database");
        dm.IBTransactionDEF.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        q.SetSQL(sql);
        q.ExecQuery();
        dm.IBTransactionDEF.Commit();
        dm.IBDatabaseDEF.Close();
    };
    SysDef.GROUPID = 10000;
    // MATCHING makes this repeatable: if a row (10000,1) is already there it is updated with this
    // password, otherwise it is inserted. The group is the one just put into SysDef.GROUPID.
    run(QStringLiteral("UPDATE OR INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL,PASWORD) "
                       "VALUES (10000,1,'システムユーザー',9,'Demo1') MATCHING (GROUPID,OPCODE)"));
    // Declared outside the try block so that the picture survives the dialog, which is destroyed
    // at the end of that block, before ProductKind is reset and the row is deleted.
    QImage image;
    // Set before TLogonBox is constructed, so that the constructor already sees this value. Both
    // ways out of the try block set the global back to 0.
    ProductKind = 2;
    try {
        TLogonBox box;
        image = grabWindow(&box);
    } catch (...) {
        // Without this reset a failed grab would leave the other product kind in force for later
        // screens; the exception itself is passed on unchanged.
        ProductKind = 0;
        throw;
    }
    ProductKind = 0;
    run(QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=10000 AND OPCODE=1"));
    AppType = mqatSA;
    return image;
}

QImage dataServerSettings(ScreenContext& context) {
    startUp(context);
    TAppIniCreateBox box;
    const QImage image = grabWindow(&box);
    return image;
}

// Common body of the two password pictures. An empty current password gives the "set" form and a
// filled one the "change" form. It does without startUp, so the context is not used.
QImage password(ScreenContext&, const QString& now) {
    TUpPasswordBox box;
    box.SetNowPassword(now);
    return grabWindow(&box);
}

QImage passwordSet(ScreenContext& context) { return password(context, QString()); }
QImage passwordChange(ScreenContext& context) { return password(context, QStringLiteral("abc123")); }

// Other operators logged on at other computers, removed again after the picture.
QImage loggedInUsers(ScreenContext& context) {
    startUp(context);
    TDM dm;
    if (!dm.fnAccDefConnected(QString(), false)) throw std::runtime_error("no definition database");
    SysDef.GROUPID = 10000;
    // Group 10000 times 10000 plus operator 10, the same composition as the key K of the rows
    // inserted below.
    SysDef.OPCODE = 100000010;
    // A null name means that the operator gets a logon row but no OPERATOR row, so code 48 appears
    // in the logon list without a matching operator record.
    const struct {
        int code;
        const char* name;
        const char* pc;
    } others[] = {{10, "デモ担当者", "PC-KEIRI01"}, {21, "佐藤　花子", "PC-KEIRI02"}, {35, "鈴木　一郎", "PC-SOUMU01"},
                  {48, nullptr, "PC-SHITEN03"}};
    // Runs one statement in its own transaction on the connection opened above, which stays open
    // until the end. The bind callback is called between SetSQL and ExecQuery, because the
    // parameters exist only once the statement text is set.
    const auto run = [&dm](const QString& sql, const std::function<void(TIBSQL&)>& bind) {
        dm.IBTransactionDEF.StartTransaction();
        TIBSQL q(&dm.IBDatabaseDEF, &dm.IBTransactionDEF);
        q.SetSQL(sql);
        bind(q);
        q.ExecQuery();
        dm.IBTransactionDEF.Commit();
    };
    for (const auto& o : others) {
        // Only 21 and 35 pass this test: 48 has no name and 10 is left out by its code. The DELETE
        // at the end names the same two codes, so keep both in step when the table changes.
        if (o.name && o.code != 10)
            run(QStringLiteral("INSERT INTO OPERATOR (GROUPID,OPCODE,OPNAME,JOBLEVEL) VALUES (10000,:C,:N,5)"), [&](TIBSQL& q) {
                q.ParamByName(QStringLiteral("C")).setInteger(o.code);
                q.ParamByName(QStringLiteral("N")).setString(QString::fromUtf8(o.name));
            });
        // The own logon (10 at PC-KEIRI01 under another composite code is another group's) stays hidden.
        const int group = o.code == 10 ? 20000 : 10000;
        // The key is group * 10000 + code: operator 21 gives 100000021, while operator 10 in group
        // 20000 gives 200000010 and so does not collide with the own code 100000010.
        run(QStringLiteral("INSERT INTO LOGONUSERLIST (OPCODE,GROUPID,OPERATORCODE,PCNAME) VALUES (:K,:G,:C,:P)"),
            [&](TIBSQL& q) {
                q.ParamByName(QStringLiteral("K")).setInteger(group * 10000 + o.code);
                q.ParamByName(QStringLiteral("G")).setInteger(group);
                q.ParamByName(QStringLiteral("C")).setInteger(o.code);
                q.ParamByName(QStringLiteral("P")).setString(QString::fromLatin1(o.pc));
            });
    }
    QImage image;
    {
        // The form lives on the heap and the delete below ends it, with ManualFree set before it
        // is shown. The block closes before the demo rows are removed and the database is closed,
        // so the form never outlives its data.
        auto* form = new TfmWebMenuL(nullptr);
        form->ManualFree = true;
        image = grabWindow(form);
        delete form;
    }
    // All four computer names in the table begin with PC-, so this one condition removes every row
    // inserted above. A new entry needs the same prefix.
    run(QStringLiteral("DELETE FROM LOGONUSERLIST WHERE PCNAME STARTING WITH 'PC-'"), [](TIBSQL&) {});
    run(QStringLiteral("DELETE FROM OPERATOR WHERE GROUPID=10000 AND OPCODE IN (21,35)"), [](TIBSQL&) {});
    dm.IBDatabaseDEF.Close();
    return image;
}

// The form is created on the stack and FormCreate is called by hand with an empty argument.
// LogonOnFirstShow has to be cleared beforehand, since the grab is what shows the form for the
// first time.
QImage mainPage1(ScreenContext& context) {
    startUp(context);
    TForm1 form;
    form.LogonOnFirstShow = false;
    form.FormCreate({});
    const QImage image = grabWindow(&form);
    return image;
}

} // namespace

// Only functions are handed over here; a screen is drawn when its function is called with a
// context. The names must differ from those of the other register functions to stay
// distinguishable.
void registerAppScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("app-logon-standalone"), logonStandAlone);
    registry.add(QStringLiteral("app-logon-clientserver"), logonClientServer);
    registry.add(QStringLiteral("app-logon-connection-only"), logonConnectionOnly);
    registry.add(QStringLiteral("app-logon-password-confirm"), logonPasswordConfirm);
    registry.add(QStringLiteral("app-dataserver-settings"), dataServerSettings);
    registry.add(QStringLiteral("app-password-set"), passwordSet);
    registry.add(QStringLiteral("app-password-change"), passwordChange);
    registry.add(QStringLiteral("app-loggedin-users"), loggedInUsers);
    registry.add(QStringLiteral("app-main-page1"), mainPage1);
}
