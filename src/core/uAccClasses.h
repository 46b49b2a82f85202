#pragma once
// The shared classes of the accounting units: the text splitter and the product version list.
#include <QList>
#include <QString>
#include <QStringList>

#include "core/uAccRecord.h"

// ---------------------------------------------------------------------------------------------
// TMojiBunkatu: splits one text into items, by a delimiter or into pieces of a fixed length
// ---------------------------------------------------------------------------------------------

using TMojiArray = QStringList;

class TMojiBunkatu {
public:
    TMojiBunkatu() = default;

    QChar Delimiter = QLatin1Char(',');
    // Split with TStringList2 (items keep their quoting rules) instead of the platform's list.
    bool UseStringList2 = false;

    // Splits AText by Delimiter (double quotes enclose an item; blanks do not separate items).
    // An empty text gives one empty item.
    void Execute(const QString& AText);
    // Splits AText into pieces of ALength characters; a two-unit character that would be cut
    // moves whole into the next piece.
    void Execute(const QString& AText, Integer ALength);
    void Clear();

    Integer ItemCount() const { return Integer(FItems.size()); }
    // Item AIndex of the last split; empty outside 0 .. ItemCount - 1.
    QString Item(Integer AIndex) const { return ItemGetter(AIndex); }
    QString ItemGetter(Integer AIndex) const;
    const TMojiArray& Items() const { return FItems; }

private:
    TMojiArray FItems;
};

// ---------------------------------------------------------------------------------------------
// TSeihinVersionList: the editions of the accounting product by version
// ---------------------------------------------------------------------------------------------

struct TDataVersionRec {
    Integer Major = 0;
    Integer Minor = 0;
    Integer Rev = 0;
    QString Memo; // the edition name
};

class TSeihinVersionList {
public:
    // The product key word follows ProductKind: the accounting product, the management-analysis
    // product (2) or the cash-book product (3) of the application settings.
    TSeihinVersionList();

    void Clear();
    // Builds the list: the top item, the editions from 17 up to the program's major version, and
    // the editions the registry's product subkeys name; mqstDesc orders all but the top item by
    // descending version.
    void Execute(TMqSortType ASortType);

    QString TopItem() const { return FTopItem; }
    void setTopItem(const QString& value) { FTopItem = value; }
    Integer ItemCount() const { return FItemCount; }
    // All display rows, each followed by CR LF.
    QString ItemStrings() const;

    QString Item(Integer AIndex) const { return ItemGetter(AIndex); }
    QString ItemVersion(Integer AIndex) const { return ItemGetterVersion(AIndex); }
    QString ItemSeihin(Integer AIndex) const { return ItemGetterSeihin(AIndex); }
    QString ItemGetter(Integer AIndex) const;
    // "%d.%d" of major and minor; empty for an entry whose major and minor are both 0.
    QString ItemGetterVersion(Integer AIndex) const;
    QString ItemGetterSeihin(Integer AIndex) const;
    // Index of the first entry whose edition name equals ASeihin (case-sensitive); -1 when none.
    Integer GetListIndex(const QString& ASeihin) const;

private:
    void addEntry(const TDataVersionRec& rec);
    bool validIndex(Integer i) const { return i >= 0 && i < FItemCount; }

    QString FProductName;
    QString FTopItem;
    QList<TDataVersionRec> FSeihinListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
};

// ---- Company data descriptor ----
#include <QVariant>

#include "core/uAccMessage.h"

// TDataInfomation: the status and facts of a company data set (a folder holding the company
// database and, in stand-alone use, its information file: the database file name with ".ini",
// UTF-16LE with BOM, sections DATASTS and DATAINFO), the sharing of a data set between a shared
// folder and a local working folder, and the operator's right to use the data and its password.

enum TMqDataStatus : Byte {
    mqdsError, // cannot be opened
    mqdsNone,  // free
    mqdsExec,  // in use
    mqdsLock,  // locked by an operator
    mqdsBack,
    mqdsRest,
    mqdsCopy,
    mqdsPaste, // being written into
    mqdsDelete,
    mqdsInit,
    mqdsHason  // damaged
};
using TMqDataStatuses = Word; // bit (1 << TMqDataStatus)

enum TMqKyoyuStatus : Byte {
    mqksError,
    mqksNone, // the shared data is not taken out
    mqksExec  // taken out to a working folder
};

struct TDataInfomationRec {
    TMqDataStatus Status = mqdsNone;
    Integer OpCode = 0;
    QString OpName;
    TMqKyoyuStatus KyoyuStatus = mqksNone;
    Integer KyoyuOpCode = 0;
    QString KyoyuOpName;
    Integer UpdateLock = 0;
    Integer ReadOnly = 0;
    QString DataListName;
    QString Code;
    Integer DataKbn = 0;
    Integer CodeKbn = 0;
    QString Shougou;
    QString Kana;
    Integer Nendo = 0;
    QString Kishu;  // "yyyy/mm/dd"
    QString Kimatu; // "yyyy/mm/dd"
    Integer Tanto = 0;
    Integer SitenKanri = 0;
    Integer SitenCnt = 0;
    Integer BumonKanri = 0;
    Integer BumonCnt = 0;
    Integer Siwake = 0;      // valid journal entries
    Integer TotalSiwake = 0; // with the updated and deleted ones
    Integer VerMajor = 0;
    Integer VerMinor = 0;
    Integer VerRevision = 0;
    QString VerText;
    Byte GassanDataKbn = 0;
    Integer UseMyNumberKbn = 0;
    TMqCloudShare CloudShare = mqcsUnUse;
};

class TDataInfomation {
public:
    // Stand-alone until the owner sets AppType; the edition list is built ascending.
    TDataInfomation();

    TMqAppType AppType() const { return FAppType; }
    void SetAppType(TMqAppType AValue) { FAppType = AValue; }
    const TDataInfomationRec& DataInfoRec() const { return FDataInfoRec; }
    void SetDataInfoRec(const TDataInfomationRec& AValue) { FDataInfoRec = AValue; }

    static void InitRecord(TDataInfomationRec& ADataInfoRec);
    // From the company database the data module has open (or opens with its present settings):
    // 1 filled, 0 failed (reported). The dynamic SQL error passes on to the caller.
    Integer GetDataInfoRec(TDataInfomationRec& ADataInfoRec);
    // Connects the folder's company database for the read: 0 when it is missing or not connected.
    Integer GetDataInfoRec(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);

    // Stand-alone: from the information file (created from the database when only that is
    // there); 0 when the folder holds neither. Client/server and server-based: 0 with the
    // operator when the data-list row says the data is locked, else from the database itself.
    Integer ReadIniFile(const QString& AHostName, const QString& ADataPath,
                        TDataInfomationRec& ADataInfoRec);
    Integer ReadIniFile(const QString& ADataPath, TDataInfomationRec& ADataInfoRec);
    QString ReadIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey);

    // The writers of the information file act in stand-alone use only. File errors raise
    // EFileError.
    void WriteIniFileDataStatus(const QString& ADataPath, TMqDataStatus AStatus);
    void WriteIniFileKyoyuDataStatus(const QString& ADataPath, TMqKyoyuStatus AStatus);
    // ASection "" writes both sections, "DATASTS" or "DATAINFO" (exactly) one of them.
    void WriteIniFile(const QString& ADataPath, const QString& ASection,
                      const TDataInfomationRec& ADataInfomationRec);
    void WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                       const QVariant& AValue, bool ADelete);
    Integer CopyIniFile(const QString& AMotoDataPath, const QString& ASakiDataPath,
                        const QString& ASection);
    void InitIniFile(const QString& ADataPath, const QString& ASection);

    // The list name (cut to 40 characters and trimmed; read from the data when AName is empty),
    // and with it the update lock and the read-only flag, written into the company database.
    void UpdateDataListName(const QString& AHostName, const QString& ADataPath, QString& AName);
    void UpdateDataInfomation(const QString& AHostName, const QString& ADataPath,
                              TDataInfomationRec* ADataInfoRec);

    // Sharing over the LAN in stand-alone use. The copies raise std::runtime_error with the
    // message for the operator unless ASilent is 1.
    Integer SetKyouyuState(const QString& AKyoyuPath, TMqKyoyuStatus AKyoyuStatus);
    TMqKyoyuStatus GetKyouyuState(const QString& AKyoyuPath);
    // 1 stored back; 0 failed (the data stays taken out) or nothing to do.
    Integer DataUpLoad(const QString& AKyoyuPath, const QString& ALocalPath, Integer ASilent);
    // 1 copied; 0 failed (both statuses as they were) or nothing to do; -1 refused (damaged, or
    // already taken out: nothing is copied over the working folder).
    Integer DataDownLoad(const QString& AKyoyuPath, const QString& ALocalPath, Integer ASilent);

    // The edition name of a data version ("評価版" for major 0 with a minor above 0).
    QString GetSeihinText(Integer AMajor, Integer AMinor) const;

    // The operator's right to use the data in ADataPath (every branch permitted), and the data
    // password; each refusal is told to the operator.
    bool IsDataSiyouKengen(const QString& ADataPath);
    bool IsDataPasswordAuth(Integer AHandle, const QString& ADataPath);

    // The information file of a data folder.
    static QString IniFileName(const QString& ADataPath);

private:
    bool writesIniFile() const { return FAppType != mqatCS && FAppType != mqatSBC; }
    Integer readIniFileStandAlone(const QString& AHostName, const QString& ADataPath,
                                  TDataInfomationRec& ADataInfoRec);
    Integer readIniFileFromList(const QString& AHostName, const QString& ADataPath,
                                TDataInfomationRec& ADataInfoRec);
    bool copyDataFiles(const QString& AFromFolder, const QString& AToFolder);
    void showRefusal(const QString& ALine1, const QString& ALine2);

    TMqAppType FAppType = mqatSA;
    TDataInfomationRec FDataInfoRec;
    TSeihinVersionList FSeihinVerList;
    TMessage2InfoRec FMessageInfoRec;
};
// ---- end company data descriptor ----
