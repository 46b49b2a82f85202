#pragma once
// The headless export driver: the road of the wizard's Finish without the wizard. It prepares
// what the shell prepares before Finish (application settings, run-time folders, the export
// object, the definition database, the operator, the company data and its information, the
// period and tax choices, the output path), then makes the file as Finish does (system node,
// basic node, data node, save) with the same error handling, and reports where the time went.
// Messages to the operator go through core's message service (stderr when none is installed).
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace exportdriver {

// The end states the shell reports to a host.
enum ExitCode : int {
    Created = 0, // the file was written
    Stopped = 1, // cancelled, or stopped with an information message
    Failed = 2,  // failed or not finished
};

struct Options {
    QString root;          // settings root; empty: OVREN_SETTINGS_ROOT (or its default)
    int operatorCode = 0;  // the operator's logon code (10 and above)
    QString dataFolder;    // the company data folder ...
    int dataRec = 0;       // ... or its data-list record number (used when dataFolder is empty)
    // The last period button of the calculation page, 0-based (0..15); -1: the end of the
    // fiscal year. The wizard's rules widen it: up to 7 the first half-year, from 8 the year.
    int lastPeriod = -1;
    // 0 tax included, 1 tax excluded; -1: the company's default tax mode.
    int taxMode = -1;
    // Output path. With function number 0 (stand-alone) an empty path takes the remembered one.
    QString output;
    // The host's function number; 0 runs stand-alone.
    int functionId = 0;
    // The statement of changes in net assets and the general ledger: 1 make, 0 do not, -1 the
    // choices stored with the company data (as the wizard shows them).
    int equityStatement = -1;
    int generalLedger = -1;
    // A headless caller's own step on the company data once it is open (the data module connected
    // to it, its information read), before the file is made; false stops the run as failed.
    std::function<bool()> afterOpen;
};

struct Phase {
    QString name;
    std::chrono::nanoseconds time{};
};

struct Result {
    int exitCode = Failed;
    QString outputPath;        // the file written (or that would have been)
    std::vector<Phase> phases; // in the order they ran
};

// The report lines a tool prints: the phases with their times in Japanese, aligned by the
// width the terminal gives the text (a Japanese character takes two columns), the total, and
// the written file ("作成したファイル: <path>") when there is one.
QString phaseReport(const Result& result);
QString writtenLine(const Result& result);

// Runs the whole road once in this process (it sets the process-wide records and settings
// root). A signal stops it at its next progress point, but once the file is in place the file
// stays; the tool says the stop line after its report (platform::finishHeadlessRun). Never raises.
Result run(const Options& options);

// The end state of the wizard's Finish (fnFinishExport) as the tool reports it.
ExitCode exitCodeOfFinish(int AFinished);

// The wizard's check of an output path, also applied to a host's path: a file (not a folder)
// whose folder exists and may be written, and not directly in the system drive's root. Empty
// when the path is acceptable, else the operator's message.
QString checkOutputPath(const QString& path);

} // namespace exportdriver
