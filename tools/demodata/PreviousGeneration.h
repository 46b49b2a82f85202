#pragma once
// The previous generation of the accounting product, as the conversion tool's stand-in finds it:
// its data folder with old data sets kept as backup files, one folder "%.4d" per data set.
//
//   0006/vmacc2.fbk                 a company (data type 1) with journals
//   0007/vmacc2.fbk                 a medical corporation (data type 3) with journals
//   0008/vmacc2.fbk, 0008/001, 002  a consolidated company (kind 1) and its two children
//   0009/vmacc2.fdb                 a database file of an older on-disk structure (10.0), which
//                                   this engine cannot open
//
// The numbers match empty areas of the demo's data list, so the data-selection dialog's migration
// on area N takes old data set N. Each set is a copy of an initial database of the conversion
// (so its rows keep every constraint the conversion adds back) filled with a few rows of every
// kind the conversion touches, values with line breaks, quotes, ");" and characters beyond
// Shift_JIS' plain set among them, saved with the backup tool.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace demodata {

inline constexpr int kOldStandardNo = 6;
inline constexpr int kOldMedicalNo = 7;
inline constexpr int kOldConsolidatedNo = 8;
inline constexpr int kOldStructureNo = 9;
inline const char* const kOldChildFolders[] = {"001", "002"};

struct PreviousGeneration {
    QString dataFolder;    // where the data sets go (created when missing)
    QString generalInitDb; // an initial database (database file) of the general variant
    QString medicalInitDb; // and of the medical variant
    QStringList dbParams;  // user and character set for the embedded engine
    int journalLines = 12; // journal lines of each company (pairs of debit and credit)
};

void writePreviousGeneration(const PreviousGeneration& AGeneration);

// Copies the conversion tool's stand-in (built with this library) to `AFile`, executable.
void installConversionTool(const QString& AFile);

// Saves a database file with the backup tool (embedded engine, the user of `ADbParams`).
// Throws DemoError with the tool's own words.
void backupDatabase(const QString& ADatabase, const QString& ABackup, const QStringList& ADbParams);

// The first page of a database file whose header claims on-disk structure 10.0 (that of an old
// server): enough for the engine to name the structure and refuse it.
QByteArray oldStructureDatabaseHeader();

} // namespace demodata
