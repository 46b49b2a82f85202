#pragma once
// The shared classes of the accounting units: the text splitter and the product version list.
#include <QList>
#include <functional>
#include <QString>
#include <QStringList>

#include "core/uAccRecord.h"

namespace platform {
class DataRoot;
}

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

// Puts the descriptor's data-information access into the data module's hook unless one is
// installed; programs call it at start-up (a static library's own registration may be dropped).
void InstallDataInfomationAccess();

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
    // The same, in the folder a door holds (one held since the command began).
    void WriteIniFileDataStatus(const platform::DataRoot& AFolder, TMqDataStatus AStatus);
    void WriteIniFileKyoyuDataStatus(const platform::DataRoot& AFolder, TMqKyoyuStatus AStatus);
    // ASection "" writes both sections, "DATASTS" or "DATAINFO" (exactly) one of them.
    void WriteIniFile(const QString& ADataPath, const QString& ASection,
                      const TDataInfomationRec& ADataInfomationRec);
    void WriteIniValue(const QString& ADataPath, const QString& ASection, const QString& AKey,
                       const QVariant& AValue, bool ADelete);
    // Several values in one replace of the file: all of them are written or none.
    struct IniValue {
        QString Section;
        QString Key;
        QVariant Value;
    };
    void WriteIniValues(const QString& ADataPath, const QList<IniValue>& AValues);
    Integer CopyIniFile(const QString& AMotoDataPath, const QString& ASakiDataPath,
                        const QString& ASection);
    // Without a section, the whole file written afresh from the database: false when a link or a
    // way others may change kept the database out of reach, or the file was not written (said to
    // the operator). A database that does not open leaves the file as it was.
    bool InitIniFile(const QString& ADataPath, const QString& ASection);

    // The list name (cut to 40 characters and trimmed; read from the data when AName is empty),
    // and with it the update lock and the read-only flag, written into the company database.
    void UpdateDataListName(const QString& AHostName, const QString& ADataPath, QString& AName);
    // False when the data could not be written: not reached safely (a link, or a way others may
    // change, on the way to it) or refused by the engine; said to the operator. Nothing was written
    // then, and what goes with it should not be either.
    bool UpdateDataInfomation(const QString& AHostName, const QString& ADataPath,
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
    // Writes a data set's information file whole from its database's facts, free; false when the
    // database cannot be opened. `ARefused`: set when a link or a way others may change kept the
    // database out of reach, or the file was not written (said).
    // `WhereNone`: made only while no file stands at its name (a listing found none); one put
    // there meanwhile is left as it is. `Replacing`: written over the one there.
    enum class FreshFile { WhereNone, Replacing };
    bool writeFreshInfoFile(const QString& AHostName, const QString& ADataPath, FreshFile AHow,
                            bool* ARefused = nullptr);
    // WriteIniFile's work; false only when `createsOnly` found a file (or a link) at the name.
    bool writeInfo(const QString& ADataPath, const QString& ASection, const TDataInfomationRec& ARec,
                   bool createsOnly);
    bool copyDataFiles(const QString& AFromFolder, const QString& AToFolder);
    void showRefusal(const QString& ALine1, const QString& ALine2);

    TMqAppType FAppType = mqatSA;
    TDataInfomationRec FDataInfoRec;
    TSeihinVersionList FSeihinVerList;
    TMessage2InfoRec FMessageInfoRec;
};
// The comparison of a source's and a target's data information before a copy, restore, paste or
// exchange (AWord names it, "復元"): the company name, the start and the end of the year, each with
// both values when they differ (dates shown through ADate), and a journal count that went down.
// ACompanyNote follows the company name's lines when it is not empty. Empty when nothing differs.
QStringList DataInfoDifferences(const QString& AWord, const TDataInfomationRec& AMoto, const TDataInfomationRec& ASaki,
                                const std::function<QString(const QString&)>& ADate,
                                const QString& ACompanyNote = QString());
// The agreement box over those lines, titled ATitle (its position and colours as ABox has them
// set): true when the operator agrees to go on.
bool AgreeToDataInfoDifferences(TMessageInfoRec& ABox, const QString& ATitle, const QString& AWord,
                                const QStringList& ALines);
// ---- end company data descriptor ----

// ---- Master-data lists ----
// Small in-memory snapshots of one master table each, loaded on demand. A load starts the bound
// transaction only when none is active and then commits it, so a caller holding a transaction
// runs the load inside it. Accessors answer a fixed default for an index outside the loaded rows.
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/ibx/ibx.h"

// Raised by an operation a base class declares but leaves to its descendants.
class EAbstractError : public std::logic_error {
public:
    EAbstractError() : std::logic_error("Abstract Error") {}
};

struct TSitenListRec {
    QString CODE; // branch or group code; " " for the corporation and business-kind rows
    QString NAME;
    Integer BLType = 0; // 0 corporation, 1 group / business kind, 2 branch, 3 branch with departments, 5 facility group
    Integer JigyoType = 0;
    Integer BumonKanri = 0;
    QString ExField;
    QString KensakuKey;
    Integer Color = 0;
    QString RendoCode;
    QString KikanCode;
};

class TSitenList {
public:
    TSitenList();
    TSitenList(const TSitenList&) = delete;
    TSitenList& operator=(const TSitenList&) = delete;

    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction);
    void Clear();
    // Loads by AccInf.ZaimuDataType; AOPCODE -1 loads without the operator's licences.
    void Execute(Integer AOPCODE);
    void Execute(Integer AOPCODE, bool AUseEntryGroup);

    Integer GetListIndex(const QString& ASCODE, Integer ABLType) const;
    Integer GetListIndex2(const QString& ASCODE) const;
    QString GetSitenName(const QString& ASCODE, Integer ABLType) const;
    Integer GetListIndex_Jigyokbn(Integer AJigyoKbn, Integer ABLType) const;
    Integer GetBumonKanri(const QString& ASCODE, Integer ABLType) const;
    QString GetRendoCode(const QString& ASCODE) const;
    QString GetKikanCode(const QString& ASCODE) const;

    Integer ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    void SetReadType(TMqSitenListSet AValue) { FReadType = AValue; }
    Integer OPCODE() const { return FOPCODE; }
    Integer SelectJigyoKbn() const { return FSelectJigyoKbn; }
    void SetSelectJigyoKbn(Integer AValue) { FSelectJigyoKbn = AValue; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool UseHonbu() const { return FUseHonbu; }
    void SetUseHonbu(bool AValue) { FUseHonbu = AValue; }

    QString Item(Integer AIndex) const;
    QString ItemCode(Integer AIndex) const;
    QString ItemName(Integer AIndex) const;
    Integer ItemBLType(Integer AIndex) const;
    Integer ItemJigyoType(Integer AIndex) const;
    Integer ItemBumonKanri(Integer AIndex) const;
    Integer ItemColor(Integer AIndex) const;
    QString ItemRendoCode(Integer AIndex) const;
    QString ItemKikanCode(Integer AIndex) const;
    QString ItemExField(Integer AIndex) const;
    QString ItemKensakuKey(Integer AIndex) const;
    // The names callers of the accessors use.
    QString ItemGetterName(Integer AIndex) const { return ItemName(AIndex); }

private:
    struct LoadState;
    void load(Integer AOPCODE, bool AMedical);
    void append(const TSitenListRec& ARec, const QString& ALine);
    void appendHoujin(LoadState& s, Integer AJigyoType, Integer ABumonKanri, bool AReadMaster);
    void appendGroups(LoadState& s, Integer ABLType, Integer AJigyoType);
    void appendJigyoKinds(LoadState& s);
    void appendBranches(LoadState& s, bool ABumonOnly);
    bool valid(Integer AIndex) const { return AIndex >= 0 && AIndex < FItemCount; }
    Integer expectedBLType(Integer ABLType) const;

    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::vector<TSitenListRec> FSitenListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
    TMqSitenListSet FReadType = 0;
    Integer FOPCODE = 0;
    Integer FSelectJigyoKbn = 0;
    bool FUseEntryGroup = true;
    bool FUseFilterCombo = false;
    bool FUseHonbu = true;
};

// What the account, sub-account and department lists share: two statements on the company
// database (the list and its extra fields), the records with their display lines, the top item
// and the display flags, and the accessors of the fields every record has.
template <class Rec>
class TMasterListBase {
public:
    virtual ~TMasterListBase() = default;
    TMasterListBase(const TMasterListBase&) = delete;
    TMasterListBase& operator=(const TMasterListBase&) = delete;

    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction) {
        FIBSQL1->SetTransaction(AIBTransaction);
        FIBSQL2->SetTransaction(AIBTransaction);
    }

    Integer ItemCount() const { return FItemCount; }
    // All display lines, each followed by CR LF.
    QString ItemStrings() const {
        QString out;
        for (const QString& l : FItemString) out += l + QStringLiteral("\r\n");
        return out;
    }
    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString& AValue) { FTopItem = AValue; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool ExFieldSansyoFlg() const { return FExFieldSansyoFlg; }
    void SetExFieldSansyoFlg(bool AValue) { FExFieldSansyoFlg = AValue; }

    QString Item(Integer AIndex) const { return valid(AIndex) ? FItemString.at(AIndex) : QString(); }
    QString ItemCode(Integer AIndex) const { return field(AIndex, &Rec::CODE, QString()); }
    QString ItemName(Integer AIndex) const { return field(AIndex, &Rec::NAME, QString()); }
    QString ItemExField(Integer AIndex) const { return field(AIndex, &Rec::ExField, QString()); }
    QString ItemKensakuKey(Integer AIndex) const { return field(AIndex, &Rec::KensakuKey, QString()); }

protected:
    TMasterListBase(std::unique_ptr<platform::ibx::TIBSQL> ASQL1, std::unique_ptr<platform::ibx::TIBSQL> ASQL2)
        : FIBSQL1(std::move(ASQL1)), FIBSQL2(std::move(ASQL2)) {}

    bool valid(Integer AIndex) const { return AIndex >= 0 && AIndex < FItemCount; }
    // A field of record AIndex, AFallback outside the loaded lines.
    template <class T>
    T field(Integer AIndex, T Rec::*AMember, T AFallback) const {
        return valid(AIndex) ? FListRec[std::size_t(AIndex)].*AMember : AFallback;
    }
    void clearItems() {
        FListRec.clear();
        FItemString.clear();
        FItemCount = 0;
    }

    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL2;
    std::vector<Rec> FListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
    QString FTopItem;
    bool FUseFilterCombo = false;
    bool FExFieldSansyoFlg = false;
};

struct TKamokuListRec {
    QString GCODE;
    QString CODE;     // KCODE
    QString USERCODE;
    QString NAME;
    QString BPFLG;
    Integer Work1 = 0;
    QString KANA;
    QString ExField;
    QString KensakuKey;
    Integer LTCODE = 0;
    Integer RTCODE = 0;
    Integer ZeirituKbn = 0;
};

// Accounts without a tax code of their own read 910.
inline constexpr Integer kNoTaxCode = 910;

class TKamokuList : public TMasterListBase<TKamokuListRec> {
public:
    TKamokuList();

    void Clear();
    // The accounts of branch ASCODE (all branches when empty).
    virtual void Execute(const QString& ASCODE);

    Integer GetListIndex(const QString& AUSERCODE) const;
    Integer GetListIndex2(const QString& AKCODE) const;
    QString KCODEtoUC_KCODE(const QString& AKCODE) const;
    QString UC_KCODEtoKCODE(const QString& AUC_KCODE) const;
    void UpdateExField(const QString& AUKCODE, const QString& AExField);
    // Bit 1: the account has sub-accounts; bit 2: departments.
    Integer IsHojoBumon(const QString& AUC_KCODE);

    QString SCODE() const { return FSCODE; }
    void SetSelectBP(const QString& AValue) { FSelectBP = AValue; }
    void SetSelectGroups(const QStringList& AValue) { FSelectGroups = AValue; }
    void SetKinsiKamoku(const QStringList& AValue) { FKinsiKamoku = AValue; }

    QString ItemGCODE(Integer AIndex) const { return field(AIndex, &TKamokuListRec::GCODE, QString()); }
    QString ItemUserCode(Integer AIndex) const { return field(AIndex, &TKamokuListRec::USERCODE, QString()); }
    QString ItemBPFlg(Integer AIndex) const { return field(AIndex, &TKamokuListRec::BPFLG, QString()); }
    Integer ItemLTCODE(Integer AIndex) const { return field(AIndex, &TKamokuListRec::LTCODE, kNoTaxCode); }
    Integer ItemRTCODE(Integer AIndex) const { return field(AIndex, &TKamokuListRec::RTCODE, kNoTaxCode); }
    Integer ItemZeirituKbn(Integer AIndex) const { return field(AIndex, &TKamokuListRec::ZeirituKbn, 0); }
    QString ItemGetterCode(Integer AIndex) const { return ItemCode(AIndex); }

private:
    QString FSCODE;
    QString FSelectBP;
    QStringList FSelectGroups;
    QStringList FKinsiKamoku;
};

struct THojoListRec {
    QString CODE;
    QString NAME;
    QString KANA;
    QString ExField;
    QString KensakuKey;
    Integer LTCODE = 0;
    Integer RTCODE = 0;
    Integer ZeirituKbn = 0;
};

class THojoList : public TMasterListBase<THojoListRec> {
public:
    THojoList();

    void Clear();
    // The sub-accounts of the account with user code AUSERCODE (all branches when ASCODE is empty).
    virtual void Execute(const QString& ASCODE, const QString& AUSERCODE);
    Integer GetListIndex(const QString& AHCODE) const;
    void UpdateExField(const QString& AKCODE, const QString& AHCODE, const QString& AExField);

    QString SCODE() const { return FSCODE; }
    QString USERCODE() const { return FUSERCODE; }

    Integer ItemLTCODE(Integer AIndex) const { return field(AIndex, &THojoListRec::LTCODE, kNoTaxCode); }
    Integer ItemRTCODE(Integer AIndex) const { return field(AIndex, &THojoListRec::RTCODE, kNoTaxCode); }
    Integer ItemZeirituKbn(Integer AIndex) const { return field(AIndex, &THojoListRec::ZeirituKbn, 0); }

private:
    QString FSCODE;
    QString FUSERCODE;
};

struct TBumonListRec {
    QString CODE;
    QString NAME;
    Integer BType = 0; // 0 group, 1 department (and the top record)
    QString ExField;
    QString KensakuKey;
};

class TBumonList : public TMasterListBase<TBumonListRec> {
public:
    TBumonList();

    void Clear();
    // Every department of the company; Execute2 those attached to branch ASCODE.
    void Execute(const QString& ASCODE);
    void Execute2(const QString& ASCODE);
    Integer GetListIndex(const QString& ABCODE, Integer ABumonType) const;
    static Integer BumonTypeChosei(Integer ABumonType);
    Integer BLTypeChosei(Integer ABLType, const QString& ASCODE, const QString& ABCODE,
                         Integer ABumonType) const;
    static bool IsBumonListSakusei(Integer ABLType);
    void UpdateExField(const QString& ABCODE, const QString& AExField);
    // Work department groups under a code of the caller's choice; ABumonList holds one
    // department code per line.
    bool InsertTempBumonGroup(const QString& AGCODE, const QString& ABumonList);
    bool DeleteTempBumonGroup(const QString& AGCODE);
    // The member departments of a group, each followed by CR.
    QString GetBumonKosei(const QString& AGCODE);

    QString SCODE() const { return FSCODE; }
    bool Zentai() const { return FZentai; }
    void SetZentai(bool AValue) { FZentai = AValue; }
    bool GroupAdd() const { return FGroupAdd; }
    void SetGroupAdd(bool AValue) { FGroupAdd = AValue; }
    bool RemoveCommon() const { return FRemoveCommon; }
    void SetRemoveCommon(bool AValue) { FRemoveCommon = AValue; }
    bool RemoveGenka() const { return FRemoveGenka; }
    // The cost departments are left out of medical data only.
    void SetRemoveGenka(bool AValue);

    Integer ItemType(Integer AIndex) const { return field(AIndex, &TBumonListRec::BType, -1); }

private:
    void load(const QString& ASCODE, bool ABranch);

    bool FZentai = false;
    bool FGroupAdd = false;
    QString FSCODE;
    bool FRemoveCommon = false;
    bool FRemoveGenka = false;
};

// ---- Operators ----

using TUseSitenList = QStringList;

struct TUserListRec {
    Integer GroupID = 0;
    Integer CODE = 0;
    QString NAME;
    QString Password;
    Integer Level = 0;
    QString LevelName;
    bool Accountant = false;
    bool EasyMenu = false;
    bool SitenSettei = false;
    TUseSitenList UseSiten;
    QString DefSiten;
    bool MyNumberAdm = false;
    bool SyouninsyaKbn = false;
};

// The operators of one group (definition database) with the branches a limited operator may use
// (company database). Its own transaction spans both databases, so the two writes of one
// operation commit or roll back together.
class TUserList {
public:
    TUserList();
    TUserList(const TUserList&) = delete;
    TUserList& operator=(const TUserList&) = delete;

    // ADBSpace -1: both statements back on the own transaction; 0: the definition statement on
    // AIBTransaction; any other value: the company statement on AIBTransaction.
    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction, Integer ADBSpace);
    void Clear();
    void Execute();
    Integer GetListIndex(Integer AOpCode) const;
    void InitUserInfo(TUserListRec& AUserListRec) const;
    TUserListRec GetUserInfo(Integer AOpCode) const;
    bool InsertUser(const TUserListRec& AUserListRec);
    bool UpdateUser(Integer AOldOpCode, const TUserListRec& AUserListRec);
    bool DeleteUser(Integer AOpCode);
    void GetSiyouSiten(Integer AOpCode);
    bool InsertSiyouSiten(Integer AOpCode, const TUserListRec& AUserListRec);
    bool DeleteSiyouSiten(Integer AOpCode);

    // The operator settings of the definition database to a text file and back.
    bool BackupRecored(const QString& AFile);
    // AOpCode: the code of the operator who runs the restore (their own row stays).
    bool RestoreRecored(const QString& AFile, Integer AOpCode);

    QString TopItem() const { return FTopItem; }
    void SetTopItem(const QString& AValue) { FTopItem = AValue; }
    Integer GroupID() const { return FGroupID; }
    void SetGroupID(Integer AValue) { FGroupID = AValue; }
    Integer ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    bool UseFilterCombo() const { return FUseFilterCombo; }
    void SetUseFilterCombo(bool AValue) { FUseFilterCombo = AValue; }
    bool Syouninsya() const { return FSyouninsya; }
    void SetSyouninsya(bool AValue) { FSyouninsya = AValue; }

    QString Item(Integer AIndex) const;
    Integer ItemCode(Integer AIndex) const;
    Integer ItemOpCode(Integer AIndex) const;
    QString ItemName(Integer AIndex) const;
    Integer ItemGetterCode(Integer AIndex) const { return ItemCode(AIndex); }
    // The loaded record AIndex (with the branches GetSiyouSiten filled in).
    const TUserListRec* Record(Integer AIndex) const;

    platform::ibx::TIBTransaction& OwnTransaction() { return *FIBTransaction1; }

private:
    bool writeOperation(const QString& APlace, const QString& AMessage,
                        const std::function<void()>& ABody);
    Integer opKey(Integer AOpCode) const { return FGroupID * 10000 + AOpCode; }
    bool valid(Integer AIndex) const { return AIndex >= 0 && AIndex < FItemCount; }

    std::unique_ptr<platform::ibx::TIBTransaction> FIBTransaction1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1Dat;
    QString FTopItem;
    Integer FGroupID = 0;
    std::vector<TUserListRec> FUserListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
    bool FUseFilterCombo = false;
    bool FSyouninsya = false;
};

struct TLoginUserListRec {
    Integer CODE = 0;
    QString NAME;
    QString PCNAME;
};

// Who is logged on: one row per operator and computer.
class TLoginUserList {
public:
    TLoginUserList() = default;
    virtual ~TLoginUserList();
    TLoginUserList(const TLoginUserList&) = delete;
    TLoginUserList& operator=(const TLoginUserList&) = delete;

    // Left to the descendants: both raise EAbstractError here.
    virtual void Execute();
    virtual void SetTransaction();

    void Clear();
    Integer GetListIndex(Integer AOpCode) const;
    Integer ItemCount() const { return FItemCount; }
    QString ItemStrings() const;
    QString Item(Integer AIndex) const;
    Integer ItemCode(Integer AIndex) const;
    QString ItemName(Integer AIndex) const;
    Integer ItemGetterCode(Integer AIndex) const { return ItemCode(AIndex); }
    QString ItemGetterName(Integer AIndex) const { return ItemName(AIndex); }
    QString ItemPCName(Integer AIndex) const;

protected:
    bool valid(Integer AIndex) const { return AIndex >= 0 && AIndex < FItemCount; }

    std::unique_ptr<platform::ibx::TIBSQL> FIBSQL1;
    std::vector<TLoginUserListRec> FLoginUserListRec;
    QStringList FItemString;
    Integer FItemCount = 0;
    Integer FGroupID = 0;
    Integer FOpCode = 0;
    bool FMySelf = false;
};

class TLoginUserListOnDef : public TLoginUserList {
public:
    TLoginUserListOnDef();
    // These hide the base's names; the base's virtual slots stay abstract.
    void SetTransaction(platform::ibx::TIBTransaction* AIBTransaction);
    // The operators of group AGroupID logged on; with AMySelf False the entries of logon key
    // AOpCode are left out.
    void Execute(Integer AGroupID, Integer AOpCode, bool AMySelf);
};
// ---- end master-data lists ----
