#pragma once
// Journal rows as text, and the journal row writer of the company data.
//
// The journal text file carries SIWAKE rows from one company data set to another: UTF-8 with a
// byte-order character at the start of a new file, CR LF line ends, "//" comment lines and blank
// lines skipped on reading, a first line with the trade name (or the column titles of the CSV
// layouts), and a ".Lock" line once the file has been imported. TTextIO is the base of every
// reader and writer of the file; TSiwakeTextIO exports rows a caller's query selects.
//
// TSiwakeWrite checks, stores and reads journal rows. Every database operation of it follows one
// transaction convention: with TransStart set as the operation begins, the operation starts the
// transaction when needed and commits it at its end (also after an error) and clears the flag;
// without it the operation runs inside the caller's transaction.
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "core/uAccRecord.h"

class QLabel;
class TxAnimeProgressDialog;

namespace platform {
class ReplacingFile;
}

namespace platform::ibx {
class TIBParam;
class TIBQuery;
class TIBTransaction;
class TransactionScope;
} // namespace platform::ibx

// ---------------------------------------------------------------------------------------------
// Text files
// ---------------------------------------------------------------------------------------------

// An input or output error of a text file, with the platform's error code: 2 file not found,
// 3 folder not found, 5 access denied, 32 the file is held by another program; other failures
// keep the system's error number.
class EInOutError : public std::runtime_error {
public:
    EInOutError(Integer AErrorCode, const QString& AMessage)
        : std::runtime_error(AMessage.toStdString()), ErrorCode(AErrorCode) {}
    Integer ErrorCode;
    static constexpr Integer SharingViolation = 32;
};

// A text file bound to a path: read line by line in the encoding found from its first bytes, or
// written in UTF-8.
class TTextIOFile {
public:
    TTextIOFile();
    ~TTextIOFile();
    TTextIOFile(const TTextIOFile&) = delete;
    TTextIOFile& operator=(const TTextIOFile&) = delete;
    bool IsOpen() const { return FFile.isOpen() || FReplacing != nullptr; }
    // True when no line is left to read (also for a file that is not open).
    bool Eof() const { return !FFile.isOpen() || FFile.atEnd(); }
    QString FileName() const { return FFile.fileName(); }

private:
    friend class TTextIO;
    QFile FFile; // check-sources: outside data roots
    bool FShiftJis = false;
    // A file created ("W") is written beside its target and takes its place only when closed, so
    // a failure half way leaves the earlier file as it was and no part of the new one.
    std::unique_ptr<platform::ReplacingFile> FReplacing;
};

class TTextIO {
public:
    TTextIO();
    virtual ~TTextIO();
    TTextIO(const TTextIO&) = delete;
    TTextIO& operator=(const TTextIO&) = delete;

    // Owner window of the caller; kept for it.
    quintptr HWD = 0;
    // Kept for callers; the text operations do not use it.
    bool TransStart = false;
    // Binds both query objects to the transaction and to its default database.
    void SetIBTransaction(platform::ibx::TIBTransaction* AValue);
    // Receivers of the progress text (not owned; either may be missing).
    TxAnimeProgressDialog* ProgressBox = nullptr;
    QLabel* MessageCtl = nullptr;
    // The branch whose rows an import accepts.
    QString SCODE;
    Integer OKCount = 0;
    Integer ErrCount = 0;
    bool LogTxtWrite = false;
    QString LogTxtPath;
    QStringList LogList;
    Integer LogFormatType = 0;
    bool Locked = false;
    bool ShougouOK = false;
    // Where an import splits a line into columns.
    QString Separator = QStringLiteral(",");
    // Write U+FEFF at the start of a file when it is created.
    bool WriteBom = false;

    // Mode "R" reads (encoding detected from the file), "A" appends and "W" creates or empties
    // the file (UTF-8; U+FEFF first with WriteBom). False for any other mode, nothing opened.
    // A file that cannot be opened raises EInOutError.
    bool OpenTextFile(TTextIOFile& F, const QString& APath, QChar AMode);
    // The next line that does not begin with "//", its first U+FEFF removed; empty at the end.
    void ReadDataLine(TTextIOFile& F, QString& ALine);
    // The line and CR LF. A failed write raises EInOutError.
    void WriteDataLine(TTextIOFile& F, const QString& ALine);
    // Flushes for "A" and "W", closes in every case; True for "R", "A" and "W". A file created
    // with "W" takes its target's place here.
    bool CloseTextFile(TTextIOFile& F, QChar AMode);
    // Drops a file created with "W" (its target stays as it was); closes any other.
    void DiscardTextFile(TTextIOFile& F) noexcept;

    // True when a line's first field (the text before the first ASeparator) is ".Lock".
    bool IsLockedFile(const QString& APath, const QString& ASeparator);
    // True when the first field of the first non-blank line equals the open data's trade name.
    bool IsTradeNameMatch(const QString& APath, const QString& ASeparator);
    // The fields of a line, one per line joined by CR LF, with fields that were split inside
    // double quotes joined again by "," and every double quote removed.
    QString JoinQuotedFields(const QString& AText, const QString& ASeparator);

protected:
    // The progress text goes to ProgressBox and MessageCtl, each when set.
    void ShowProgressText(const QString& AText);
    // Lets the user interface handle what is pending (the work runs on its thread).
    static void ProcessMessages();
    platform::ibx::TIBQuery& Query1() { return *FIBQuery1; }
    platform::ibx::TIBQuery& Query2() { return *FIBQuery2; }

    QString FProgressText;
    QString FFilePath;

private:
    // Bytes into a file being created; a failure names the file and its cause (a full disk).
    static void WriteBytes(TTextIOFile& F, const QByteArray& ABytes);
    // The first field of the first line, or of every line until ATest answers True.
    bool FirstFieldTest(const QString& APath, const QString& ASeparator, bool AEveryLine,
                        const std::function<bool(const QString&)>& ATest);

    std::unique_ptr<platform::ibx::TIBQuery> FIBQuery1;
    std::unique_ptr<platform::ibx::TIBQuery> FIBQuery2;
};

// Column map of a journal line: the 0-based column of each journal field, and the number of
// columns a line has.
struct TSWKIMPREC {
    Integer HIZUKE = 0, KESSAN = 0, DNUM = 0, SNUM = 0, SCODE = 0;
    Integer L_KGROUP = 0, L_KCODE = 0, L_USERCODE = 0, L_HCODE = 0, L_BCODE = 0, L_TAXCODE = 0,
            L_TAXUH = 0, L_TAXDC = 0;
    Integer R_KGROUP = 0, R_KCODE = 0, R_USERCODE = 0, R_HCODE = 0, R_BCODE = 0, R_TAXCODE = 0,
            R_TAXUH = 0, R_TAXDC = 0;
    Integer KINGAKU = 0, ZEIGAKU = 0, ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0;
    Integer TEKTEXT = 0, TORTEXT = 0, FUSEN1 = 0, FUSEN2 = 0, COMMENT = 0, AO_COMMENT = 0;
    Integer DENPYOU_NO = 0, KANSADATE = 0, EDITDATE = 0;
    Integer L_KNAME = 0, L_HNAME = 0, L_BNAME = 0, L_SIKIN = 0;
    Integer R_KNAME = 0, R_HNAME = 0, R_BNAME = 0, R_SIKIN = 0;
    Integer SYOUNIN_OPCODE = 0, SYOUNIN_OPNAME = 0, SYOUNIN_HIZUKE = 0;
    Integer ITEMCOUNT = 0;
};

class TSiwakeTextIO : public TTextIO {
public:
    TSiwakeTextIO();

    // Accept rows of every branch on import.
    bool HokaSitenGet = false;
    // Refuse a locked file on import.
    bool WriteLock = true;
    // The consolidation layout (41 columns) instead of layout 0 (30 columns).
    bool GassanIO = false;
    // 0 layout 0 (or the consolidation layout), 1 and 2 the comma-separated layouts.
    Integer FileFormat() const { return FFileFormat; }

    virtual void InitImportMap();
    virtual void InitExportMap();
    const TSWKIMPREC& ImportMap() const { return FImportMap; }
    const TSWKIMPREC& ExportMap() const { return FExportMap; }

    // Writes the rows the query ASQL returns to APath in the layout; the caller sets
    // IBTransaction to a transaction of the data set to read first. ASeparator is not used: each
    // layout has its own. False (after an information box) when another program holds the
    // file; other errors raise to the caller after the file is closed and the transaction
    // committed.
    bool fnSiwakeOutput(const QString& APath, const QString& ASeparator, const QStringList& ASQL);

    // Reads a journal file of layout 0 (or, with GassanIO, the consolidation layout) into SIWAKE
    // of the data set IBTransaction belongs to. False, with nothing written, when the file is
    // locked (and WriteLock is set) or its first line is not the open data's trade name. Every
    // data line is renumbered into the target's voucher-group and link ranges, checked and
    // stored; refused rows go to LogList (and, with LogTxtWrite, to the dated log file beside
    // the file). True at the end of the file, whatever was refused; the file then carries the
    // lock line. A database error rolls back to the last commit and is raised again.
    bool fnSiwakeInput(const QString& APath, const QString& ASeparator);

protected:
    TSWKREC FSWKREC;
    TSWKIMPREC FImportMap;
    TSWKIMPREC FExportMap;
    Integer FFileFormat = 0;

private:
    void FillColumnMap(TSWKIMPREC& AMap) const;
    // One import run's writer, branch list, number maps and log file.
    struct ImportRun;
    // Fills FSWKREC from a line's fields; AForThis: the row belongs to this import and gets
    // numbers of the target.
    void BuildImportRow(ImportRun& ARun, const QStringList& AFields, bool AForThis);
    void FixImportBumon(ImportRun& ARun);
    // The last-update time and the approval the file brought, on the row just stored.
    void StoreImportedStamps(ImportRun& ARun);
    // A refused row into the log list and the log file (AError: E, else W).
    void ImportLog(ImportRun& ARun, bool AError, Integer ANumber, const QString& AMessage, const QString& ALine);
    void AbandonImport(ImportRun& ARun, const QString& AMessage, const QString& ALine);
};

// The group code written for a row's account group in layout 2 for the facility data kind.
QString SiwakeKGroupForFormat2(const QString& AKGroup);

// ---------------------------------------------------------------------------------------------
// The journal row writer
// ---------------------------------------------------------------------------------------------

// The wording of the check messages: rows entered on a screen or set from outside (an import).
enum TWriteType : Byte { wtInput, wtKousin };
// What an account carries below it.
enum TNeedItem : Byte { niNone, niHojo, niBumon, niHojoBumon };

// Switches of the row checks.
struct TSiwakeTestItem {
    bool Hizuke = true;
    bool Kamoku = true;
    bool TaxKbn = true;
    bool Kingaku = true;
    bool Tekiyo = true;
    bool KobetuGenka = true;
    bool Syounin = true;
};

void InitSiwakeTestItem(TSiwakeTestItem& AItemRec);

// A row of the extraction work table WK_SIWAKE_CHUSHUTU.
struct TSiwakeChushutuWorkRec {
    Integer RecType = 0;
    Integer OPCODE = 0;
    Integer SwkRec = 0;
    QString Memo;
};
using PSiwakeChushutuWorkRec = TSiwakeChushutuWorkRec*;

class TSiwakeWrite {
public:
    TSiwakeWrite();
    ~TSiwakeWrite();
    TSiwakeWrite(const TSiwakeWrite&) = delete;
    TSiwakeWrite& operator=(const TSiwakeWrite&) = delete;

    TWriteType WriteType = wtInput;
    // Own-commit flag for the next database operation (see the unit's head).
    bool TransStart = false;
    void SetIBTransaction(platform::ibx::TIBTransaction* AValue);
    platform::ibx::TIBTransaction* IBTransaction() const { return FIBTransaction; }
    // Branch of the account array.
    QString SCODE;
    // Keeps each branch's account array once loaded, for work that cannot change the masters (an
    // import of one file): a file whose rows go back and forth between branches loads each once.
    bool KeepKamokuArrays = false;
    // The account entry GetKamokuRec found.
    const TBALANCE& KMKREC() const { return FKMKREC; }
    Integer KamokuCount() const { return FKamokuCount; }
    // The entry found by the last array lookup.
    Integer KamokuIndex = 0;
    TSiwakeTestItem SiwakeTestItem;
    // Which year GetSiwake reads.
    Integer Nendo = 0;
    Integer KobetuGenkaCount() const { return FKobetuGenkaCount; }
    Integer KobetuGenkaIndex() const { return FKobetuGenkaIndex; }

    // The account array of a branch: one entry per account, sub-account and department the
    // branch holds, in code order. True also for an empty array.
    bool GetKamokuArray(const QString& ASCODE);
    // Sets SCODE and loads its array.
    void ExecuteKamokuList(const QString& ASCODE);

    // Entry AIndex; an index outside the array raises std::out_of_range.
    TKamokuRec GetKamokuRecArr(Integer AIndex) const;
    TKamokuRec KAMOKUREC(Integer AIndex) const { return GetKamokuRecArr(AIndex); }
    // The user code of the first entry of the internal account code; empty when none.
    QString KCodeToUserCode(const QString& AKCODE) const;

    // Lookups in the array; each leaves the entry found in KamokuIndex.
    bool GetFindKCODE(const QString& AUC_KCODE);
    bool GetFindHCODE(const QString& AUC_KCODE, const QString& AHCODE);
    bool GetFindBCODE(const QString& AUC_KCODE, const QString& ABCODE);
    bool GetFindKamoku(const QString& AUC_KCODE, const QString& AHCODE, const QString& ABCODE);
    TNeedItem GetNeedItem(const QString& AUC_KCODE);
    bool FindKCODE(const QString& AUC_KCODE) { return GetFindKCODE(AUC_KCODE); }
    bool FindKamokuHCODE(const QString& AUC_KCODE, const QString& AHCODE) {
        return GetFindHCODE(AUC_KCODE, AHCODE);
    }
    bool FindKamokuBCODE(const QString& AUC_KCODE, const QString& ABCODE) {
        return GetFindBCODE(AUC_KCODE, ABCODE);
    }
    bool FindKamoku(const QString& AUC_KCODE, const QString& AHCODE, const QString& ABCODE) {
        return GetFindKamoku(AUC_KCODE, AHCODE, ABCODE);
    }
    TNeedItem NeedItem(const QString& AUC_KCODE) { return GetNeedItem(AUC_KCODE); }

    // Lookups straight in the database.
    // One account entry into KMKREC; False (KMKREC unchanged) for a code longer than 6
    // characters, without a query.
    bool GetKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                      const QString& AHCODE);
    TNeedItem GetStatusHojoOrBumon(const QString& ASCODE, const QString& AUC_KCODE);
    // AWhere, when given, is one more condition of the caller's own (program text, never input).
    bool IsHojo(const QString& ASCODE, const QString& AUC_KCODE, const QString& AHCODE,
                const QString& AWhere);
    bool IsBumon(const QString& ASCODE, const QString& AUC_KCODE, const QString& ABCODE);

    // The individual-cost list; False when the data set does not use individual costs.
    bool GetKobetuGenkaList();
    void ExecuteKobetuGenkaList() { GetKobetuGenkaList(); }
    bool IsKobetuGenkaCode(const QString& AKobetuGenkaCode);
    // Entry AIndex; empty with an empty list; outside a non-empty list std::out_of_range.
    TComListRec_s GetKobetuGenkaRec(Integer AIndex) const;
    TComListRec_s KobetuGenkaRec(Integer AIndex) const { return GetKobetuGenkaRec(AIndex); }

    // Checks one journal row before it is stored and completes it on the way (period, account
    // groups, funds codes, names, tax classes, rate kind). False with the error number and the
    // message (worded by WriteType) of the first check that fails; fields completed before it
    // keep their new values.
    bool TestSiwake(TSWKREC& ASWKREC, Integer& AErrNo, QString& AErrMsg);
    // Whether the row may keep its individual-cost code (its SNUM); clears the code when not.
    bool IsYuukoKobetuGenkaSiwake(TSWKREC& ASWKREC);

    // ---- Storing rows ----
    // A new row dated ADt: everything empty or 0, tax codes 910, this computer and operator,
    // the rate kind in force on ADt.
    void InitSiwakeRec(TSWKREC& ASWKREC, Integer AKessan, TDateTime ADt);
    // Inserts a new row (REC 0: answers its row number) or updates a stored one (answers 0, or
    // -1 / -2 as the database refuses it); the row gets the numbers the database gave it.
    Integer PutSiwake(TSWKREC& ASWKREC);
    // Reads row ARec of the year Nendo says (0 this year, 1 and 2 the years before) into
    // ASWKREC; with AReadSiwakeView 0 from the journal table itself, without approval. A row
    // that is not there leaves the record as InitSiwakeRec makes it.
    void GetSiwake(TSWKREC& ASWKREC, Integer ARec, Integer AReadSiwakeView);
    // Marks the journal deleted: 1 when done, 0 when it is not there.
    Integer DeleteSiwake(Integer ASwkRec);
    // Makes a deleted journal valid again at the end of its day; answers 1.
    Integer RestoreSiwake(Integer ASwkRec);
    // Its reading of the day's last sequence number (parameter HIZUKE).
    static QString RestoreDayNumberSQL();
    Integer GetSiwakeLinkKubun(Integer ARec);
    // 0 the row is not there, 1 valid, -1 deleted. Never raises.
    Integer IsYuukouSiwake(Integer ARec);
    // Sticky note (AKbn 0 the first, else the second) or memo (AKbn 0 the memo, else the office
    // memo) of a journal, or of every journal of a linked voucher row: 0 nothing done, 1 one
    // journal, 2 a linked voucher.
    Integer PutSiwakeFusenInfo(Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec, const QString& ALinkKey,
                               Integer AKbn, Integer AFusen);
    Integer PutSiwakeMemoInfo(Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec, const QString& ALinkKey,
                              Integer AKbn, const QString& AMemo);
    // A link key's entry "NAME=value" named AKeyName (case-insensitive), or its value; empty
    // when there is none.
    static QString GetLinkKeyOfKeyName(const QString& ALinkKey, const QString& AKeyName);
    static QString GetLinkKeyOfValue(const QString& ALinkKey, const QString& AKeyName);
    // The next voucher-group number, and the next number of a linked voucher of a link kind.
    // Both start the transaction when it is not active, whatever TransStart says.
    Integer GetNextGroupNumber();
    Integer GetNextDenpyouNumber(Integer ADataLinkKbn);
    // The extraction work table; both answer 1.
    Integer AddSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec);
    Integer DeleteSiwakeChushutuWork(PSiwakeChushutuWorkRec AWKRec);
    // A side's rate kind and rate from the account masters of the account array, for the date.
    void SetMasterZeirituKbn(TInSWKREC& AInSWKREC, TDateTime ABaseHizuke, Integer ALRKbn,
                             const QString& ASerchKbn);
    void SetMasterZeirituKbn(TSWKREC& ASWKREC, TDateTime ABaseHizuke, Integer ALRKbn,
                             const QString& ASerchKbn);

private:
    // Runs one database operation under the transaction convention. With AHandler a database
    // error goes to the central handler with "TSiwakeWrite." + AName before it is raised again.
    template <class F>
    auto Operation(const char* AName, bool AHandler, F&& ABody) -> decltype(ABody());
    // Closes the query and commits what the operation's scope started.
    void EndOperation(std::optional<platform::ibx::TransactionScope>& AScope);
    // Closes the query on an error path; the scope going out of scope rolls back what it started.
    void CloseQuietly() noexcept;
    // A writing operation: as Operation, but a failure rolls back what it started.
    template <class F>
    auto WriteOperation(const char* AName, F&& ABody) -> decltype(ABody());
    Integer PutNoteOrMemo(const char* AName, Integer ASwkRec, Integer ALinkKbn, Integer ALinkRec,
                          const QString& ALinkKey, const QString& ASetLine, bool AMemo,
                          const std::function<void(platform::ibx::TIBParam&)>& ABindValue);
    Integer NextNumber(const char* AName, const QString& ASql, Integer ALinkKbn, bool ALink);
    Integer MasterZeirituKbn(const QString& AKCODE, const QString& AHCODE, TDateTime ABaseHizuke,
                             const QString& ASerchKbn);
    bool ReadKamokuRec(const QString& ASCODE, const QString& ABCODE, const QString& AUC_KCODE,
                       const QString& AHCODE);
    void ClearKamokuRec();
    bool CheckSiwake(TSWKREC& ASWKREC, Integer& AErrNo, QString& AErrMsg);
    // The debit (ADebit) or credit side's account and tax checks of TestSiwake.
    struct TStoredCodes;
    bool CheckKamokuSide(TSWKREC& ASWKREC, bool ADebit, const TStoredCodes& AStored, Integer& AErrNo,
                         QString& AErrMsg);
    bool CheckTaxSide(TSWKREC& ASWKREC, bool ADebit, Integer& AErrNo, QString& AErrMsg);
    Integer CountKamokuSz(const QString& ASCODE, const QString& AUC_KCODE, const QString& ACondition);
    // The same two look-ups in the account array, when it holds the row's branch: a run of rows
    // (an import) is then checked without a query per row. ASubAccounts counts the account's rows
    // without a department, else its own rows with one.
    bool ArrayKamokuRec(const QString& ABCODE, const QString& AUC_KCODE, const QString& AHCODE);
    Integer ArrayCountKamokuSz(const QString& AUC_KCODE, bool ASubAccounts) const;
    // The first entry of the account, -1 when the index does not hold it.
    Integer FirstEntryOf(const QString& AUC_KCODE) const;
    // The first entry of the account that AMatch takes, into KamokuIndex.
    bool FindEntry(const QString& AUC_KCODE, const std::function<bool(const TKamokuRec&)>& AMatch);

    // A query kept prepared for one statement text: the rows of an import run the same few
    // statements again and again, and preparing them anew for every row would cost more than
    // running them.
    platform::ibx::TIBQuery& Statement(const QString& ASql);

    std::unique_ptr<platform::ibx::TIBQuery> FIBQuery;
    std::vector<std::pair<QString, std::unique_ptr<platform::ibx::TIBQuery>>> FStatements;
    platform::ibx::TIBTransaction* FIBTransaction = nullptr;
    TBALANCE FKMKREC;
    std::vector<TKamokuRec> FKamokuArray;
    // The branch the account array was loaded for; empty until it is loaded.
    std::optional<QString> FArrayBranch;
    // Upper-cased user code -> the account's first entry.
    QHash<QString, Integer> FKamokuIndexList;
    Integer FKamokuCount = 0;
    // The arrays of the other branches loaded while KeepKamokuArrays was set.
    struct TKeptKamokuArray {
        std::vector<TKamokuRec> Array;
        QHash<QString, Integer> IndexList;
        Integer Count = 0;
    };
    QHash<QString, TKeptKamokuArray> FKeptKamokuArrays;
    std::vector<TComListRec_s> FKobetuGenkaList;
    Integer FKobetuGenkaCount = 0;
    Integer FKobetuGenkaIndex = 0;
};
