#pragma once
// What the shell's tests share: one demo environment per test program (built once, in a
// temporary folder), a settings root pointed at it or at a fresh copy of its settings files, the
// shell's start-up on it, and helpers for the definition database and modal dialogs.
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "TestSupport.h"

class TDM;

namespace apptest {

// The demo environment (AppInfo.ini, registry.ini, the local connection settings, the
// definition database with operator 10 and the demo companies).
QString demoRoot();

// Points OVREN_SETTINGS_ROOT at a folder for its lifetime.
class RootScope {
public:
    explicit RootScope(const QString& root);
    ~RootScope();

private:
    QByteArray old_;
    bool had_ = false;
};

// A settings root with copies of the demo's AppInfo.ini and registry.ini only (no databases):
// enough for the main form's creation.
class SettingsCopy {
public:
    SettingsCopy();
    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.file(name); }
    // registry.ini with another installed product version.
    void setProductVersion(const QString& version) const;

private:
    testsupport::TempDir dir_;
    RootScope scope_;
};

// The shell's start-up on the current settings root up to the logon: application settings,
// folders, [LOCAL] read, stand-alone, DM created (replacing an earlier one).
void startUp();
// After startUp(): the definition database copied into DIR/data and the local connection
// settings DIR/vmzaimu.ini pointing at it (database password `dbPassword`), so a test may change
// both freely.
void useDefinitionCopy(const QString& dir, const QString& dbPassword = QStringLiteral("pindol"));
// Drops DM and the process-wide logon state.
void tearDown();

// Fixture statements on the definition database through DM (committed here), and the first
// column of a query's first row as a number.
void execDef(const QString& sql);
int queryInt(const QString& sql);

// Calls `action` with the active modal widget as soon as one is shown (polled by zero-time
// timers, never waited on by sleeping); `action` answers whether it handled that widget.
void whenModal(const std::function<bool(QWidget*)>& action);

} // namespace apptest
