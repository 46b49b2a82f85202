#pragma once
// The well-known folders of the Windows shell, mapped to Linux.
//
// One environment variable, OVREN_SETTINGS_ROOT, moves every folder below (except the system
// drive) into a single root, so that tests and the demo environment never touch the user's own
// folders:
//
//   folder                 with OVREN_SETTINGS_ROOT=R     without it
//   settings root          R                              $XDG_DATA_HOME/ovren (~/.local/share/ovren)
//   all-users app data     R/ProgramData                  <settings root>/ProgramData
//   user's app data        R/AppData                      <settings root>/AppData
//   documents              R/Documents                    the XDG documents folder
//   desktop                R/Desktop                      the XDG desktop folder
//   program files          R/Programs                     <settings root>/Programs
//   temporary folder       $TEMP when it names a folder of this user that others cannot write
//                          to, else R/Temp (mode 0700);
//                          without the root: $TEMP, else $XDG_CACHE_HOME/ovren/temp (mode 0700)
//   runtime folder         R/run (mode 0700)              $XDG_RUNTIME_DIR/ovren, else /tmp/ovren-<uid>
//   system drive           "/"                            "/"
//
// The settings root holds "registry.ini" and the application's own settings. Folders are created
// on first request, as the shell's folders always exist on Windows. Every function returns the
// path without a trailing separator, or an empty text when the folder cannot be made (the callers
// already treat an empty answer as "the system gave none").
#include <QString>

namespace platform {

inline constexpr char kSettingsRootVariable[] = "OVREN_SETTINGS_ROOT";

QString settingsRoot();
// The settings root's path without making it: a start that finds no settings there leaves nothing.
QString settingsRootPath();
QString commonAppDataFolder();
QString userAppDataFolder();
QString documentsFolder();
QString desktopFolder();
QString programFilesFolder();
QString systemDrive();

// Private to this user (0700): fixed-name work files go here, never into a folder others can write.
QString tempFolder();

// Private to this user (0700): lock files of named mutexes and the host window sockets; below a
// moved settings root only when that root exists. A folder owned by someone else, a symbolic link, or one that cannot be made private gives an
// empty text and `error` says why.
QString runtimeFolder(QString* error = nullptr);

// Makes `path` (with missing parents) and ensures it is a real folder owned by this user with
// mode 0700, tightening the mode of an own folder when needed. False with `error` otherwise.
bool ensurePrivateFolder(const QString& path, QString* error = nullptr);

} // namespace platform
