#pragma once
// hj21: the corporate tax return's part of the intermediate file.

// ---------------------------------------------------------------------------------------------
// Intermediate file: statement rows, element names of the DATA part, the node stack
// (the rest of this unit follows the block)
// ---------------------------------------------------------------------------------------------
#include <QString>

#include <array>
#include <vector>

#include "export/XMLSaveDoc.h"

// One row of a statement item list.
struct THojinZeiItemValue {
    QString BLOCK;       // sort key
    int LEVEL = 0;       // nesting level, 0 for the top rows of a statement
    bool BOTTOM = false; // account line, written as "Item"; clear for a heading or total
    QString TAG;         // element name of a heading; "Item" for account lines
    QString KAMOKU;      // caption without blanks
    QString ZAN;         // amount text; empty for a zero heading amount
};

// Element names of the DATA part, read by index (0 "BalanceSheet" .. 76 "Auditors").
extern const std::array<QString, 77> XmlTagNames;

// The ten element entries through which the statements and the notes are nested: entry 0 is
// DATA, entry 1 the statement being written, deeper entries the latest element of each level.
// An index outside 0 to 9 raises std::out_of_range.
class XmlNodeStack {
public:
    static constexpr int Size = 10;

    XmlElement* at(int index) const { return entries_.at(checked(index)); }
    void set(int index, XmlElement* element) { entries_.at(checked(index)) = element; }
    // Empties the entries from `first` to 9.
    void clear(int first = 0);

private:
    static std::size_t checked(int index);
    std::array<XmlElement*, Size> entries_{};
};

// Writes one statement: makes the element `statementTag` under entry 0 (which must hold DATA),
// puts it in entry 1 and empties entries 2 to 9, so that no row can land under an element of
// an earlier statement; then writes the rows in list order. A BOTTOM row becomes
// Item Label=KAMOKU with the text ZAN under entry LEVEL + 1; any other row becomes an element
// TAG with Label=KAMOKU and, when ZAN is not empty, Amount=ZAN under entry LEVEL + 1, and is
// stored in entry LEVEL + 2.
// Returns -1 when every row was written. A row whose parent entry is still empty is not
// written, and neither is any row after it: the result is its index, for the caller to raise
// its export error. An entry outside 0 to 9 raises std::out_of_range (nothing of that row is
// written).
[[nodiscard]] int writeStatementRows(TXmlSaveDoc& doc, XmlNodeStack& stack, const QString& statementTag,
                                     const std::vector<THojinZeiItemValue>& rows);

// ---------------------------------------------------------------------------------------------
// End of the intermediate-file block
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Sub-trees of DATA after the statements: statement of changes in net assets, notes,
// appropriation of retained earnings, general ledger (hj21_equity.cpp, hj21_notes.cpp,
// hj21_appropriation.cpp, hj21_ledger.cpp). The data-node builder calls the steps and writers
// below in the order of its build; each takes what the builder holds (rows, keys, switches).
// ---------------------------------------------------------------------------------------------
#include <QStringList>

#include <memory>
#include <span>
#include <string_view>

#include "core/uAccRecord.h"
#include "export/z5ChukihyoRendo.h"

namespace platform::ibx {
class TIBDatabase;
class TIBSQL;
}

// Amount texts of the sub-trees and the statements: whole units (halves away from zero), no
// grouping, "-" in front of a negative value; "#" gives the empty text for zero, "#0" gives "0".
QString fnFormatCurrSharp(Currency AValue);
// "#" into a caller's buffer, for the ledger's lines that are written by the million.
std::string_view fnFormatCurrSharpUtf8(Currency AValue, char (&ABuffer)[24]);
QString fnFormatCurrSharpZero(Currency AValue);
// An amount text read back; a text that is no number counts as 0.
Currency fnTextToCurr0(const QString& AText);

// ---- Statement of changes in net assets: settings ----

// One row of an assignment list: an equity account group or a change reason of the company and
// the fixed text of the statement assigned to it.
struct THojinZeiWariateItem {
    QString ZNQ4Code;  // group: KGROUP followed by SUBREC ("31000"); reason: its REC
    QString ZNQ4Name;  // the company's name of the group (blanks removed) or of the reason
    QString Item;      // the assigned text; empty when none
    Integer Index = -1; // position of Item in its fixed table; -1 when none
    QString ZNQ4Code2; // group: KGROUP followed by its running number within KGROUP ("31001")
    QString GCODE;     // group: KGROUP
    Integer SubRec = 0; // group: SUBREC
};

// The fixed item and reason texts of the statement. The last entry of each stands for the
// company's own item or reason, shown under the company's name.
extern const std::array<QString, 26> HendouKamokuNames;
extern const std::array<QString, 15> HendouJiyuuNames;

// The working settings file and its sections.
inline const QString OvRendoIniName = QStringLiteral("OvRendo.ini");
inline const QString OvRendoSectionHendou = QStringLiteral("HJ_株主資本等変動計算書");
inline const QString OvRendoSectionMotocho = QStringLiteral("HJ_総勘定元帳");

// Settings of the statement of changes in net assets: whether it and the general ledger are
// made, and the assignment of the company's equity account groups and change reasons to the
// statement's fixed texts. The lists come from the company database (data module's company
// queries and transaction), the choices from the working settings file.
class THojinZeiKabunusiSihonHendouKeisansyo {
public:
    // Why the last list builder returned False.
    enum class TListError { None, Database, Overflow, Other };

    // The equity account list holds at most this many groups.
    static constexpr int MaxSihonnobuItems = 50;

    THojinZeiKabunusiSihonHendouKeisansyo() = default;

    // Write-only: nothing reads it.
    void setDataFolderPath(const QString& APath) { FDataFolderPath = APath; }

    // The groups with at least one account in use whose group code lies from "3000" up to
    // "4000" (excluded). False after an error, which has been shown to the operator; a 51st
    // group is such an error (TListError::Overflow).
    bool fnSetKamokuList();
    // The change reasons with a name, in SORTKEY order. False after an error (shown).
    bool fnSetHendouJiyuuList();
    TListError LastListError() const { return FListError; }
    // Why the last list failed; for a database error its code and cause in Japanese.
    QString LastListErrorText() const { return FListErrorText; }

    // Both switches ("SakuseiKubun", missing or no number: 1) and the assignments of the rows
    // the lists already hold. A stored text that equals no fixed text leaves its row as it was.
    void pcReadIniFile();
    // Both switches and every assigned row (the fixed text at its Index). Rows without an
    // assignment write nothing, so their earlier keys stay. A file that cannot be written
    // raises std::runtime_error.
    void pcWriteIniFile();
    // Every item takes change reasons.
    bool IsJiyuuNasiKamoku(const QString& AKamoku) const;

    // SysDef.TEMP joined with "OvRendo.ini" (the private temporary folder when TEMP is unset);
    // std::runtime_error when there is no such folder.
    static QString IniFilePath();

    Integer HendouKeisansyoSakusei = 0;
    Integer MotochoSakusei = 0;
    std::vector<THojinZeiWariateItem> RiekiJyouyokinItem; // never filled
    std::vector<THojinZeiWariateItem> HyoukakansansaItem; // never filled
    std::vector<THojinZeiWariateItem> SihonnobuItem;
    std::vector<THojinZeiWariateItem> HendouJiyuuItem;

private:
    void listFailed(TListError AKind, const QString& APrefix, const QString& AText);

    QString FDataFolderPath;
    TListError FListError = TListError::None;
    QString FListErrorText;
};

// The shell keeps the settings in the company database's settings store (memo "設定情報" of
// group "Ovren連動") and hands them to the export through the working settings file.
// The shell's two copies (its pcWriteRendoIni and pcReadRendoIni) are these.
// Store -> file, when company data is chosen: first moves settings still kept in the old place
// (SISETUMST.XSTR7 of the branch ' ') into the store, ignoring failures there; then writes the
// stored text (empty when none) to the working file in code page 932. A file that cannot be
// written raises std::runtime_error.
void pcOvRendoIniFromStore();
// File -> store, after the export. Database errors pass on.
void pcOvRendoIniToStore();

// ---- Statement of changes in net assets: values ----

struct THojinZeiHendouJiyuuItemValue {
    QString VEMMER_JIYUU; // the company's reason name
    QString JIYUU;        // fixed reason text, or the company's name for the own reason
    QString KINGAKU;      // "#"
};

struct THojinZeiKabunusiSisanItemValue {
    bool OUTPUT = false;
    QString VEMMER_KAMOKU;     // the company's name of the group last added
    QString KAMOKU;            // fixed item text, or the company's name for the own item
    QString KISYUZAN;          // opening balance, "#0"
    QString KITYUUHENDOUGOKEI; // total of the movements
    std::vector<THojinZeiHendouJiyuuItemValue> HENDOUJIYUU;
    QString KIMATUZAN;         // closing balance, "#"
};

// Result of the step when a statement row or a change reason cannot be placed (no assignment,
// or more equity groups than the list holds): the builder writes nothing and the export stops
// with the information code of an inconsistent assignment.
inline constexpr Integer KabunusiSisanMismatch = 9;

// The equity-statement step. Reads the settings again (company database and working file),
// replaces the two switches with the stored choices, and, when the statement is still chosen,
// fills the items from the statement rows of the twelve equity groups (rows and keys as the
// loader holds them) and the company's change-reason amounts; the net income of the period
// (row StLine45) goes to the reason of REC 4 of group 3340. Returns 1, or
// KabunusiSisanMismatch. A list that cannot be read from the database raises
// EDataExportError (code 1); database errors of the step itself pass on.
Integer fnKabunusiSisanSakusei(std::span<const TBALANCE> FBalanceRec,
                               std::span<const TQSORT> FBalanceSortRec,
                               Integer& FHendouKeisansyoSakusei, Integer& FMotochoSakusei,
                               std::vector<THojinZeiKabunusiSisanItemValue>& KabunusiSisan_VALUE);

// Writes StatementChangesNetAssets under entry 0 (DATA): Select "1", then one
// ChangesNetAssetsItem per item whose OUTPUT is set. Uses entries 1 to 4.
void writeStatementChangesNetAssets(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                    const std::vector<THojinZeiKabunusiSisanItemValue>& AItems);

// ---- Notes ----

// The notes template setting that asks for the notes in the intermediate file.
inline const QString ChukiRendoTemplateText = QStringLiteral("Ovren連動");

// The notes step: FChukiTemplateText := the company's notes template setting; with the linkage
// template the list is loaded for the linkage file. Returns 1. A notes store that cannot be
// read raises EDataExportError (code 1): an empty notes tree must not pass for the company's
// notes.
Integer fnChukiSakusei(QString& FChukiTemplateText, TChukihyoRendoIO& FChukiRendoIO);

// Writes ListNotesNonConsolidated under entry 0 (DATA) into entry 1, then each notes record as
// an element named by its Key under entry NodeLv2, stored in entry NodeLv2 + 1; a non-empty
// value becomes Line children (one per line for text, else one Line of all lines each followed
// by CR LF). A record whose parent entry is empty goes under the nearest filled entry below it.
void writeListNotesNonConsolidated(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                   const TChukihyoRendoIO& FChukiRendoIO, QStringList& FChukiValue);

// ---- Appropriation of retained earnings (medical-corporation data) ----

struct TRiekiSyobunItemValue {
    bool OUTPUT = false;
    QString KAMOKU;
    QString KINGAKU; // "#"
};

struct TYakuinItemValue {
    QString Yakusyoku; // title
    QString Simei;     // name
};

struct TRiekiSyobunKeisansyoItemValue {
    QString Title; // "利益" or "損失"
    QString SokaiNinsyobi;
    std::array<TRiekiSyobunItemValue, 1> ToukiMisyobunRieki;
    std::array<TRiekiSyobunItemValue, 8> SonsituSyorigaku;
    std::array<TRiekiSyobunItemValue, 4> TumitatekinTorikuzusigaku;
    std::array<TRiekiSyobunItemValue, 1> Gokei;
    std::array<TRiekiSyobunItemValue, 8> RiekiSyobungaku;
    std::array<TRiekiSyobunItemValue, 1> JikiKurikosiRieki;
    std::array<TRiekiSyobunItemValue, 1> SonotaSihonJyoyokin;
    std::array<TRiekiSyobunItemValue, 1> SonotaSihonJyoyokinJikiKurikosi;
    QString TorisimariHoukokubi; // "yyyy-mm-dd" or empty
    std::array<TYakuinItemValue, 7> Torisimari;
    QString KansaHokokubi; // "yyyy-mm-dd" or empty
    std::array<TYakuinItemValue, 2> Kansa;
};

// The appropriation step: fills the record from the closing amount of the row
// StLineAppropriation, the company-wide per-facility settings and the company's statement
// settings; the officers' titles from AccInf.YAKUMEI. Returns 1; errors pass on.
Integer fnRiekiSyobunSakusei(std::span<const TBALANCE> FBalanceRec,
                             TRiekiSyobunKeisansyoItemValue& RiekiSyobun_VALUE);

// Writes StatementAppropriationRetainedEarnings under entry 0 (DATA), entries 1 to 4.
void writeStatementAppropriationRetainedEarnings(TXmlSaveDoc& ADoc, XmlNodeStack& AStack,
                                                 const TRiekiSyobunKeisansyoItemValue& ARec);

// ---- General ledger ----

// Result of the ledger step when its output failed (the builder's caller stops the export).
inline constexpr Integer MotochoFailed = 18;

// The general-ledger step: when FMotochoSakusei is 1, appends HJ00780S to the DATA element with
// one HJ00780S01 per account (the sundry account left out) that has journal lines in the
// periods FStartMNum + 1 to FEndMNum + 1, each with its opening and closing balance and every
// line with its running balance. The statements are the loader's two statement objects on the
// company database; the accounts, the lines and the balances are all read in their transaction:
// the export's one snapshot when the caller holds it, else started here as a read-only snapshot
// and committed (rolled back on failure), so that each account's opening balance and lines add up
// to its closing balance while other users change the journal. It must not be the data module's
// company transaction, which the balance readers commit. Returns 1, or MotochoFailed after an
// error (shown to the operator); a database error's code and its explanation in Japanese then go
// to AFailure, for the export's last text.
Integer fnMotochoXmlSakusei(TXmlSaveDoc& XmlSaveDoc, XmlElement* ADataNode, Integer FMotochoSakusei,
                            platform::ibx::TIBSQL& FIBSQL1, platform::ibx::TIBSQL& FIBSQL2,
                            Integer FZeiKbn, Integer FStartMNum, Integer FEndMNum, QString* AFailure = nullptr);

// A read-only snapshot ("concurrency", "nowait", "read"): one state of the books for as long as
// it lasts.
QStringList fnSnapshotParams();

// How the general ledger reads its lines: in one pass over the journal, sorted per account in
// MotochoMemoryBudget bytes and beyond that through private temporary files (the default); or
// with the statements per account, kept to compare with ("OVREN_LEDGER_ROAD=statements" in the
// environment). Both give the same file.
enum class TMotochoRoad { OneScan, Statements };
inline TMotochoRoad MotochoRoad = qEnvironmentVariable("OVREN_LEDGER_ROAD") == QLatin1String("statements")
                                      ? TMotochoRoad::Statements
                                      : TMotochoRoad::OneScan;
inline std::size_t MotochoMemoryBudget = std::size_t(32) << 20;

// The sign of an amount in the ledger: AIsLine false for a balance (ATaishaku ignored), true for
// a journal line of side ATaishaku (1 debit, 2 credit). Balances keep the side rule of the
// statements (DAC 2 and 4 negated); a line is signed so that it moves the shown balance the way
// the account's side says, so the running balance runs from the shown opening to the shown
// closing balance.
Currency fnMotochoFugou(Currency AAmount, Integer ADac, bool AIsLine, Integer ATaishaku);

// The ledger's statements for the journal lines of account AKCode, with the parameters KCODE,
// MNUM1 and MNUM2 (first and last period number), each in the ledger's line order: the
// account's own lines and, in tax-excluded mode (AZeiKbn 1) for the two provisional tax
// accounts, the other lines whose tax part the account collects (empty otherwise). Merged in
// that order they give the lines of the ledger's one condition. Both select the same columns,
// in the order of TMotochoLinesSQL's indexes: only what the ledger writes, the counter account's
// code (to tell whether it exists), and the order's keys when there is a merge to do.
struct TMotochoLinesSQL {
    QString Own;
    QString TaxParts;
    enum Column { TAISHAKU, HIZUKE, DNUM, HNAME, NUK, ZEI, R_KCODE, R_KNAME, R_HNAME, TEKTEXT,
                  KESSAN, SCODE, SDAYNUM, SWKNO };
};
TMotochoLinesSQL fnMotochoLinesSQL(const QString& AKCode, Integer AZeiKbn);

// The one pass of the ledger over the journal: every valid line of the periods MNUM1 to MNUM2
// with what the ledger writes and orders by, in the table's natural order.
QString fnMotochoScanSQL();

// ---------------------------------------------------------------------------------------------
// End of the sub-tree block
// ---------------------------------------------------------------------------------------------

// ---------------------------------------------------------------------------------------------
// Statement loading, the data node and the statement rows
// (hj21_datanode.cpp, hj21_statements.cpp)
// ---------------------------------------------------------------------------------------------
#include <QStringList>

#include <chrono>
#include <optional>
#include <utility>
#include <memory>

#include "balance/uAccZanCmp1.h"
#include "core/uAccRecord.h"
#include "export/ComDataExp.h"
#include "platform/ibx/ibx.h"

// Loads the statement rows of the open company data through the balance engine. Owns the row
// arrays, and a transaction with three statements of its own on the company database for the
// steps of derived classes (they stay unbound when no data module exists).
class TZaimuDataLoad {
public:
    TZaimuDataLoad();
    virtual ~TZaimuDataLoad();
    TZaimuDataLoad(const TZaimuDataLoad&) = delete;
    TZaimuDataLoad& operator=(const TZaimuDataLoad&) = delete;

    // The settlement statement rows of the periods FStartMNum to FEndMNum: a range that does not
    // reach the end of the year is computed as the first half-year. Engine errors propagate
    // (EBalanceError after a reported database error): the rows are then incomplete.
    void ReadKessansyo();
    // The first and last period ReadKessansyo computes the rows of (it sets FStartMNum and
    // FEndMNum to them).
    std::pair<Integer, Integer> KessansyoPeriods() const;

    // Begins the loader's transaction as a read-only snapshot in which the balance engine reads
    // (TBalanceReadingScope) until EndSnapshot or the loader's end: the statements, the accounts,
    // the ledger's lines and its balances of one export all from one state of the books while
    // other users change the journal. Without a connected company database nothing is begun.
    // Raises EDataExportError (code 1) when the snapshot cannot begin.
    void BeginSnapshot();
    // Ends the snapshot quietly: it changed nothing, and a failure to end it (the server gone)
    // is never the cause to report.
    void EndSnapshot() noexcept;

    // Trial-balance rows by the loader's scope and layout settings (FSCODE, FBCODE, FBalanceType,
    // FPaperKbn, FHaifu): with FTegataSosaiKbn the period balances with the earlier years and
    // budgets (no total lines), else the trial balance and its total lines of FSyuukeiKbn for
    // the periods FStartMNum to FEndMNum. Engine errors propagate as in ReadKessansyo.
    void ReadSisanhyo();

    // Periods are 0-based (0 = period 1, 15 = period 16).
    QString FSCODE = QStringLiteral(" ");
    QString FBCODE = QStringLiteral(" ");
    Integer FStartMNum = 0;
    Integer FEndMNum = 15;
    Integer FLastMNum = 15;
    Integer FBalanceType = 0;
    Integer FZeiKbn = 0;
    Integer FDac = 0;
    Integer FSyuukeiKbn = 0;
    Integer FPaperKbn = 0;
    Integer FHaifu = 0;
    Integer FKikan = 0;
    Integer FSyotokuSyurui = 0;
    Integer FTaxKAZEI = 0, FTaxJIGYOU = 0, FTaxKEISAN = 0;
    Integer FJigyoKbn = 0;
    Integer FTegataSosaiKbn = 0;
    Integer FSelEndNum12 = 12;

    platform::ibx::TIBTransaction FIBTransaction1;
    platform::ibx::TIBSQL FIBSQL1, FIBSQL2, FIBSQL3;
    // Set between BeginSnapshot and EndSnapshot; ends before the transaction and the statements.
    std::optional<TBalanceReadingScope> FReading;

    Integer FRecMax = 0;
    std::vector<TQSORT> FBalanceSortRec;
    std::vector<TBALANCE> FBalanceRec;

private:
    void allocateRows();
    void setSelEndNum12(bool AShortYearToItsEnd);
};

// Where the time of one data node went.
struct TDataNodeTimings {
    std::chrono::nanoseconds Load{};       // engine: trial balance and total lines
    std::chrono::nanoseconds Statements{}; // statement fillers and the steps of the data type
    std::chrono::nanoseconds Nodes{};      // DATA with the statements and sub-trees
    std::chrono::nanoseconds Ledger{};     // the general ledger, when made
};

// Builds the DATA node of the corporate tax return from the loaded statement rows.
class THojinZeiDataMake : public TZaimuDataLoad {
public:
    THojinZeiDataMake();
    ~THojinZeiDataMake() override;

    // Fills the statements and the further steps of the data type, and writes DATA under the
    // writer's document element (which must exist). Returns prErrCode: 1 (or 3) success,
    // KabunusiSisanMismatch (nothing written) or MotochoFailed. Raises EDataExportError 2 for a
    // statement row with a printed amount and no caption, and EDataExportError 1 for a
    // statement row whose heading is missing (nothing is written for it); the errors of the
    // further steps pass unchanged.
    Integer fnHojinZaimuXmlDataNodeSakusei(TXmlSaveDoc& _XmlSaveDoc);


    // The statement fillers: the balance sheet, the income statement, and the statement of cost
    // of goods manufactured. Each sets prErrCode to 1.
    void fnTaisyakuTaisyouSakusei();
    void fnSonekiKeisanSakusei();
    void fnSeizouGenkaSakusei();

    Integer prErrCode = 0;
    QStringList FStrList;
    Integer FDataType = 0; // 1 corporation, 3 medical corporation
    Integer FHendouKeisansyoSakusei = 0;
    std::vector<THojinZeiItemValue> WORK_ITEM_VALUE;
    std::vector<THojinZeiItemValue> TaisyakuTaisyou_VALUE;
    std::vector<THojinZeiItemValue> SonekiKeisan_VALUE;
    std::vector<THojinZeiItemValue> SeizouGenka_VALUE;
    std::vector<THojinZeiKabunusiSisanItemValue> KabunusiSisan_VALUE;
    TRiekiSyobunKeisansyoItemValue RiekiSyobun_VALUE;
    QString FChukiTemplateText;
    TChukihyoRendoIO FChukiRendoIO;
    QStringList FChukiValue; // work list: the lines of one notes value
    Integer FMotochoSakusei = 0;
    // With MotochoFailed after a database error: its code and explanation (fnMotochoXmlSakusei).
    QString FMotochoFailure;

    // Filled while the node is built: the statements and steps, and the writing of the nodes.
    TDataNodeTimings Timings;

private:
    void writeStatement(TXmlSaveDoc& doc, XmlNodeStack& stack, const QString& tag,
                        const std::vector<THojinZeiItemValue>& rows);
};

// The export object of the corporate tax return: the DATA node through THojinZeiDataMake.
class THojinZeiDataExport : public TComDataExport {
public:
    using TComDataExport::TComDataExport;
    ~THojinZeiDataExport() override;

    // Loads the statement rows of the chosen period and writes DATA. Raises EDataExportError:
    // code 1 when the rows cannot be loaded (an incomplete load included), the builder's errors
    // unchanged, and the errors of its results 5, 6, 9 and 18. Requires ObjectInit.
    void SetDataNode(TXmlSaveDoc& _XmlSaveDoc) override;

    // Creates HendouKeisansyo when it does not exist; ObjectFree releases it.
    void ObjectInit();
    void ObjectFree();

    std::unique_ptr<THojinZeiKabunusiSihonHendouKeisansyo> HendouKeisansyo;
    Integer MotochoSakusei = 0;

    // Where the time of the last SetDataNode went (load, statements, nodes).
    TDataNodeTimings LastTimings;
};

// The text with every "【" and "】" removed.
QString fnKakkoDelete(const QString& AText);

// Sort key of an account line of the statements: the group code right-aligned in four
// characters, then "1" and the master record number in ten digits. The "1" puts every account
// after each heading key of its group (seven digits whose fifth is "0"), whatever its record
// number, so that a heading always comes before the accounts it holds.
QString fnStatementAccountKey(const QString& AGroup, Integer ARec);

// ---------------------------------------------------------------------------------------------
// End of the statement block
// ---------------------------------------------------------------------------------------------
