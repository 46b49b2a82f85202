#pragma once
// The stand-in of the maker's conversion tool "MqDataPump.exe": it exports a data set of the
// previous generation of the accounting product into the dump folder that the conversion of old
// data reads, and removes its work after the conversion. The data-selection dialog starts it with
// one of two argument vectors ("-dummy" first, each option and its value as separate arguments):
//
//   export:  -dummy -kaikeidb -handle H -no N -path P -apptype A -fb15_path F
//            [-fb15_opcode C] [-fb15_apptype T]
//   finish:  -dummy -finalize -handle H -apptype A [-fb15_opcode C] [-fb15_apptype T]
//
// Exit codes: 1 done; 9 failed, with the reason in the tool's log and on standard error.
//
// Where the previous generation lies: the registry file's key of the application settings'
// common key, "\", the product key and "160" (for the demo "\SOFTWARE\MOBREL\VEMMERZAIMU160")
// holds "Version" (not "0" when installed) and "DataPath", the previous generation's data folder.
// Data set N is its sub-folder "%.4d" holding either a backup file (the settings' backup file
// name, "vmacc2.fbk") or a database file ("vmacc2.fdb"); sub-folders of it that hold one of those
// are the child data sets of a consolidated data set, in name order.
//
// The export first empties the dump of an earlier export, then restores a backup file with the
// backup tool (a database file is copied; one of an older on-disk structure is refused by the
// engine, whose words go to the log) into a temporary database in "~MqDataPump" below the dump
// folder, writes one ".sql" file per table (the version rows excepted: the conversion writes its
// own) and last "convert_info.txt". A failed export leaves no dump. The finish removes the
// temporary databases. The tool's log "MqDataPump.log" lies in
// the dump folder; the dump folder of the last export is kept in "MqDataPump.state" in the
// private temporary folder, since the finish is not told it.
#include <QString>
#include <QStringList>

#include <optional>

namespace datapump {

struct PumpArguments {
    bool finalize = false;
    qint64 handle = 0;
    int dataNo = 0;
    QString dataPath;
    int appType = 0;
    QString fb15Path;
    std::optional<int> fb15OpCode;
    std::optional<int> fb15AppType;
};

// The arguments after the program name; nullopt with `error` set when they are not one of the
// two command lines.
std::optional<PumpArguments> parseArguments(const QStringList& AArgs, QString* error);

// The two command lines, for --help and after a refused command line.
inline constexpr const char* kUsage =
    "使い方: ovren-datapump -dummy -kaikeidb -handle H -no N -path P -apptype A -fb15_path F "
    "[-fb15_opcode C] [-fb15_apptype T]\n"
    "        ovren-datapump -dummy -finalize -handle H -apptype A [-fb15_opcode C] [-fb15_apptype T]\n"
    "\n"
    "  --help     この説明を表示します。\n"
    "  --version  バージョンを表示します。\n";

// Runs the tool; returns its exit code.
int run(const QStringList& AArgs);

inline constexpr int kExitDone = 1;
inline constexpr int kExitFailed = 9;

} // namespace datapump
