#pragma once
// The main form's rules that need no widgets. The wizard and the headless export driver both
// run them, so that the same choices make the same file: the export object's company, period
// and tax values, the period rules of the calculation page, the summary, the automatic
// assignment of the statement of changes in net assets, and the road of Finish from the
// working file to the saved intermediate file.
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

#include "core/uAccRecord.h"

class TDM;
class THojinZeiDataExport;
struct THojinZeiWariateItem;

// ---- The data page ----

// The company, its year and its default tax mode into the export object, from AccInf of the
// open data and SysDef.IBPATHDAT (the data page's check when it is left).
void pcSetExportDataInfo(THojinZeiDataExport& AExp);

// ---- The calculation page ----

enum class TKikanRuleMoment {
    PanelClick, // the mouse released over the period panel
    LeavePage,  // Next on the calculation page
};

struct TKikanRuleResult {
    Integer Stno = 0;
    Integer Edno = 0;
    // The information the operator is told (books that start during the year); empty for none.
    // On a panel click it is shown before the period is set, on leaving the page after.
    QString Message;
};

// The period rules with AccInf's KAISINO and StartMNum: the first period is always the start of
// the books; books that start with the year take the half-year (up to button 7) or the year
// (from button 8); books that start during the year take the year.
TKikanRuleResult fnKikanRule(Integer AStno, Integer AEdno, TKikanRuleMoment AMoment);

// The summary's values: the chosen period (the panel's buttons and its last button) and the tax
// choice (0 included, 1 excluded).
void pcSetExportKikan(THojinZeiDataExport& AExp, Integer AStno, Integer AEdno, Integer ALastNo,
                      Integer ATaxUH);

// Where the intermediate file goes for the text of the path field: a bare file name lies in
// the documents folder, as the summary shows it; any other path is taken as it stands.
QString fnOutputFilePath(const QString& AText, const QString& AMyDoc);

// The summary text of the last page, line by line, from the export object's values (its
// period, tax and path values set before). AOutputPath is shown only in stand-alone use (empty
// with a host).
QStringList fnSummaryLines(const THojinZeiDataExport& AExp, Integer ALastNo, bool AStandAlone,
                           const QString& AOutputPath);

// ---- The statement of changes in net assets ----

// Which fixed list a row is assigned from.
enum class TWariateKind { Kamoku, Jiyuu };

// The fixed texts of a list, in order; the last one stands for the company's own item.
const QStringList& fnWariateNames(TWariateKind AKind);

// Fills every row without an assignment: by its name (blanks removed; for a change reason the
// names of the net income or loss count as "当期純利益") when a fixed text equals it, else with
// the list's last entry. Rows with an assignment are left as they are.
void pcWariateAuto(std::vector<THojinZeiWariateItem>& ARows, TWariateKind AKind);

// The warning for the first row of the two lists without an assignment, empty when every row
// has one.
QString fnUnassignedMessage(const std::vector<THojinZeiWariateItem>& AKamoku,
                            const std::vector<THojinZeiWariateItem>& AJiyuu);

// ---- Opening the company data ----

// The checks a connected company data set must pass before it is used (data version, data
// password, the operator's rights): the lines of the refusal, empty when the data may be used.
// Without AAskPassword a data password is not asked for and refuses the data: a run without an
// operator at the keyboard (the export driver) never prompts.
QStringList fnCheckOpenedData(TDM& ADM, const QString& APermitVersion, bool AAskPassword);

// ---- Finish ----

// The outcome of making the file.
enum TExportResult : Integer {
    erNotStarted = 0, // the working file could not be written: nothing was done
    erWritten = 1,    // the file was written
    erStopped = 3,    // stopped with an information message; the wizard stays open
    erFailed = 4,     // failed
    erEnded = 5,      // the program's end stopped it at a progress point: no file, nothing said
};

struct TExportHooks {
    // A phase of the file ended: "system node", "basic node", "data node", "save".
    std::function<void(const QString& APhase)> Lap;
    // Before the export's errors are shown (the progress animation stops).
    std::function<void()> StopAnimation;
    // Around the export (the progress dialog): shown after the working file was written,
    // hidden on every path before the outcome is told.
    std::function<void()> ShowProgress;
    std::function<void()> HideProgress;
};

// The file: the XML writer (large sub-trees wait in SysDef.TEMP), the system, basic and data
// nodes, the save to the export object's path. An export error with an information code is shown
// as information (erStopped), any other as an error (erFailed). Other errors pass on.
Integer fnExportXml(THojinZeiDataExport& AExp, const TExportHooks& AHooks = {});

// Finish: writes the working file of the statement of changes, makes the file, stores the
// working file back into the company database and tells the outcome: the created message in
// stand-alone use, the failure message after a failure, and any other error through the
// standard error report. The program's end (EndedBySignal) stops it silently: erEnded, the
// earlier file kept; once the file is in place it is erWritten, the file made. Never raises.
Integer fnFinishExport(THojinZeiDataExport& AExp, bool AStandAlone, const TExportHooks& AHooks = {});

// The text of a standard error report for an error that ended a step.
QString fnErrorText(const std::exception& AError);
