#pragma once
// The Individual Number or Corporate Number a company data set may hold, with its management
// password, both kept encoded in the company's settings store, and the access log of every
// operation on them (MYNUMBER_LOG of the company database).
//
// The number and the password are held in clear only in memory, between reading them from one
// copy of the data and putting them back into another; they never go into a log or a message.
#include <QString>

#include <memory>
#include <vector>

#include "core/uAccRecord.h"

namespace platform::ibx {
class TIBSQL;
}

enum TMqMyNumber : Byte {
    mqmnHojin, // Corporate Number, 13 digits, check digit first
    mqmnKojin  // Individual Number, 12 digits, check digit last
};

enum TMqLogState : Byte {
    mqlsNone,
    mqlsAdd,
    mqlsUpdate,
    mqlsDelete,
    mqlsShow,
    mqlsPrint,
    mqlsHozon,            // data saved with the number
    mqlsFukugen,          // data restored
    mqlsHozonDelMyNumber, // data saved without the number
    mqlsInitPassword,
    mqlsUpdatePassword
};

struct TMyNumberLogRec {
    TDateTime Hizuke = 0; // 0: stamped when the entry is inserted
    QString SerialNo;
    QString OpCode;
    QString OpName;
    QString HostName;
    TMqLogState State = mqlsNone;
    QString ProcName;
    QString Comment;
};
using TMyNumberLogList = std::vector<TMyNumberLogRec>;

// Asks the logged-on My Number administrator for the management password (three tries); True
// at once for an operator who is no administrator, False at once when no password is stored.
bool ConfirmMyNumberPassword(const QString& Password);

class TMyNumberIO {
public:
    TMyNumberIO();
    ~TMyNumberIO();
    TMyNumberIO(const TMyNumberIO&) = delete;
    TMyNumberIO& operator=(const TMyNumberIO&) = delete;

    static bool CheckMyNumberDigit(TMqMyNumber AType, const QString& AMyNumber);
    // "-": 4-4-4 or 1-4-4-4 groups; "": hyphens removed; "*": masked.
    static QString FormatMyNumber(const QString& AValue, const QString& AFormatType);

    // Reads use flag, password and number of the company database at ADataPath (its file or its
    // folder); with AMyNumberInfoClear "MYNUMBER_CLEAR" (any case) also removes them there and
    // logs the removal under ASenderName.
    void GetMyNumberInfo(const QString& AHostName, const QString& ADataPath,
                         const QString& ASenderName, const QString& AMyNumberInfoClear);
    // Writes what GetMyNumberInfo read into the database at ADataPath and drops the removal entry
    // it logged. Only when the number was in use; False when writing failed (reported).
    bool PasteMyNumber(const QString& AHostName, const QString& ADataPath);
    // Removes the number from the database at ADataPath when it was in use. Not logged.
    bool DeleteMyNumber(const QString& AHostName, const QString& ADataPath);

    void InitLogRecord(TMyNumberLogRec& ARec, TMqLogState AState, const QString& AProcName);

    void ClearLog();
    // Reads the open company database's log (AHizukeOrder 1: newest first) and trade name.
    // Database errors go to the caller.
    void ExecuteLog(Integer AHizukeOrder);
    void ExecuteLog(const QString& AHostName, const QString& ADataPath);
    // Inserts one entry into the open company database's log; a time stamp already taken is
    // retried with a new one. A failure never undoes the work of a transaction the caller holds.
    void AddLog(TMyNumberLogRec& ARec);
    void AddLog(TMyNumberLogRec& ARec, const QString& AHostName, const QString& ADataPath);
    // Copies the entries read last into the log of another copy of the same company.
    void MergeLog(const QString& AHostName, const QString& ADataPath);
    void DeleteLogEntry(const TMyNumberLogRec& ARec);

    Integer ItemCount() const { return FItemCount; }
    const TMyNumberLogList& ItemList() const { return FItemList; }
    TMyNumberLogRec Item(Integer AIndex) const { return GetItem(AIndex); }
    Integer MyNumberUseKbn() const { return FUseKbn; }
    QString MyNumberPassword() const { return FPassword; }
    QString MyNumber() const { return FMyNumber; }

private:
    TMyNumberLogRec GetItem(Integer AIndex) const;
    void addLogEntry(TMyNumberLogRec& ARec);
    void readLog(Integer AHizukeOrder);

    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL2;
    QString FShougo_Hikaku;
    Integer FItemCount = 0;
    TMyNumberLogList FItemList;
    TMyNumberLogRec FLogRec;
    Integer FUseKbn = 0;
    QString FPassword;
    QString FMyNumber;
};
