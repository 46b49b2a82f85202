#pragma once
// The database access module: one TDM for the whole run (held in DM) owns the connections to the
// definition, company, previous-year company and file-management databases, their transactions
// and shared statements, the service components, the two one-shot timers, and the shared grid
// styles and editor definitions as plain descriptors that the widget layer applies.
//
// Database names: a local path (embedded engine) in stand-alone use and whenever the host is
// "127.0.0.1", otherwise "host/port:path" on the database server. Paths are native ("/").
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariant>

#include <array>
#include <functional>

#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "core/uAccTaxCmp.h"
#include "platform/ibx/ibx.h"

// ---------------------------------------------------------------------------------------------
// Colours of the style descriptors
// ---------------------------------------------------------------------------------------------

inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clGray = 0x808080;

// ---------------------------------------------------------------------------------------------
// Style and editor descriptors
// ---------------------------------------------------------------------------------------------

// One shared grid style. Only the assigned parts override the grid's own look.
struct TcxStyle {
    QString Name;
    bool AssignedColor = false;
    TColor Color = clWhite;
    bool AssignedTextColor = false;
    TColor TextColor = clBlack;
    bool AssignedFont = false;
    TFontInfo Font;

    void SetColor(TColor c) { Color = c; AssignedColor = true; }
    void SetTextColor(TColor c) { TextColor = c; AssignedTextColor = true; }
};

// The styles that take the operator's grid colours (SysDef), of the data module or of a form.
struct TcxOperatorStyles {
    TcxStyle *Title, *TitleTop, *TitleEnd, *TitleRow, *Meisai, *MeisaiOdd, *MeisaiEven, *Gokei,
        *Select, *Inactive;
};
void ApplyOperatorStyleColors(const TcxOperatorStyles& AStyles);

enum class TcxEditKind : Byte { Currency, Text, Mask, ComboFixed, CheckBox, Label, ImageList };
enum class TcxAlignment : Byte { Left, Center, Right };
enum class TcxValidator : Byte { None, Amount, Percentage, DatePart };

// A value of an image-list editor and the image it shows.
struct TcxImageItem {
    QVariant Value;
    Integer ImageIndex = 0;
};

// The module's image lists, which the image editors point into: 16 x 16 icons (0 none, 1 the
// shared-data sign, 2 a lock, 3 a cloud, 4 a memo, 5 the office's memo, 6 an adjustment, 7 a
// voucher), 32 x 16 tags (0 none, 1 to 3 coloured tags) and 96-pixel-wide evaluations (0 bad,
// 1 even, 2 good). Their pictures are drawn by the widget layer (controls/DataModuleImages.h):
// this library has no Qt Gui.
enum class TcxImageListId : Byte { None, Icons16, Tags32x16, Hyouka96 };
struct TcxImageListInfo {
    Integer Width = 0, Height = 0, Count = 0;
};
const TcxImageListInfo& ImageListInfo(TcxImageListId AList);

// One shared editor definition; the fields a kind does not use keep their defaults.
struct TcxEditRepositoryItem {
    QString Name;
    TcxEditKind Kind = TcxEditKind::Text;
    TcxAlignment Alignment = TcxAlignment::Left;
    bool VertCenter = false;
    bool EndEllipsis = false;
    QString DisplayFormat;
    bool UseDisplayFormatWhenEditing = false;
    TImeMode ImeMode = imDontCare;
    Integer MaxLength = 0; // characters of a text, digits of an amount
    Integer DecimalPlaces = 0;
    bool HasRange = false;
    Currency MinValue, MaxValue;
    bool Nullable = true;
    QString NullString;
    bool ReadOnly = false;
    QString EditMask;
    QStringList Items;        // fixed list items
    bool TwoStateGlyphs = false;
    QList<TcxImageItem> Images;
    TcxImageListId ImageList = TcxImageListId::None; // the list the image indexes point into
    TcxValidator Validator = TcxValidator::None; // the data module's handler that checks entries

    // The image an image editor shows for AValue (a number, a Boolean or its text, blanks
    // around it ignored); -1 for a value it does not list.
    Integer ImageIndexOf(const QVariant& AValue) const;
};

// The module's image editors as designed; a module's own start as these, and a grid drawn while
// no module exists reads them here.
const QList<TcxEditRepositoryItem>& DesignedImageEditors();

// A timer of the module: interval 100 ms, disabled until armed. While enabled it calls OnTimer
// every interval; the handler disables it when one firing is enough.
class TDMTimer {
public:
    TDMTimer();
    Integer Interval() const { return timer_.interval(); }
    void SetInterval(Integer ms) { timer_.setInterval(ms); }
    bool Enabled() const { return timer_.isActive(); }
    void SetEnabled(bool on);
    qintptr Tag = 0;
    std::function<void()> OnTimer;

private:
    QTimer timer_;
};

// The colours of a STYLECOLOR row: LINECOLOR1 to LINECOLOR5, NETCOLOR1, NETCOLOR2 (-1: none).
using TStyleColors = std::array<Integer, 7>;

// Stores the definition database's STYLECOLOR row of an operator and style name (the remembered
// values and colours of screens and prints): updated when it exists, else inserted. Runs on
// AQuery's database and transaction; errors pass on.
void PutStyleColorRow(platform::ibx::TIBSQL& AQuery, Integer AOPCODE, const QString& ASTYLENAME,
                      const TStyleColors& AColors, const QString& ASSTR);

// ---------------------------------------------------------------------------------------------
// TDM
// ---------------------------------------------------------------------------------------------

class TDM : public QObject {
public:
    // Becomes the global DM when none is set; the owner (the application) destroys it.
    explicit TDM(QObject* AOwner = nullptr);
    ~TDM() override;
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    using TIBDatabase = platform::ibx::TIBDatabase;
    using TIBTransaction = platform::ibx::TIBTransaction;
    using TIBQuery = platform::ibx::TIBQuery;
    using TIBSQL = platform::ibx::TIBSQL;
    using TIBStoredProc = platform::ibx::TIBStoredProc;

    // The file-management database beside the definition database.
    static const QString FileManDataBaseFile; // "vmfileman.fdb"

    // ---- Database components ----
    TIBDatabase IBDatabaseDEF;
    TIBDatabase IBDatabaseDAT;
    TIBDatabase IBDatabaseZEN;
    TIBDatabase IBFileMan;

    TIBTransaction IBTransactionDEF;
    TIBTransaction IBTransactionDAT;
    TIBTransaction IBTransactionZEN;
    TIBTransaction IBTransactionDAT_Thread;
    TIBTransaction IBTransFileMan;
    TIBTransaction IBTransactionDATSS;     // snapshot of the company database (query factory)
    TIBTransaction IBTransactionDATStable;
    TIBTransaction IBTransactionZENStable;

    TIBQuery IBQSysDefGet;
    TIBQuery IBQSysDefPut;
    TIBQuery QueryDef;
    TIBSQL IBSQLDEF;
    TIBStoredProc IBStoredProcPUTEVENT;
    TIBQuery IBQACC1;
    TIBQuery IBQACC2;
    TIBQuery IBQACC3;
    TIBSQL IBSQL1;
    TIBQuery IBQueryFileMan;
    TIBSQL IBSQLFileMan;

    platform::ibx::TIBBackupService IBBackupService1;
    platform::ibx::TIBRestoreService IBRestoreService1;
    platform::ibx::TIBServerProperties IBServerProperties1;
    platform::ibx::TIBValidationService IBValidationService1;

    TDMTimer TimerFormClose;
    TDMTimer TimerSyoriKidou;

    // ---- Shared styles (cxStyleRepository1) ----
    TcxStyle cxStyleTitle, cxStyleTitleTop, cxStyleTitleEnd, cxStyleMeisai, cxStyleMeisaiOdd,
        cxStyleMeisaiEven, cxStyleGokei, cxStyleSelect, cxStyleLine, cxStyleHason, cxStyleKinsi,
        cxStyleKinsiCell, cxStyleInactive, cxStyleTouka, cxStyleTitleRow, cxStyleKinsiFrame;
    QList<TcxStyle*> cxStyleRepository1();

    // ---- Shared editors (cxEditRepository1) ----
    TcxEditRepositoryItem cxEditRepo_Curr_Kingaku11, cxEditRepo_Curr_Kingaku10,
        cxEditRepo_Curr_Kingaku9, cxEditRepo_Curr_Kingaku8, cxEditRepo_Curr_KingakuNonZero,
        cxEditRepo_Curr_KingakuRO, cxEditRepo_Curr_WariaiP1, cxEditRepo_Curr_WariaiP2,
        cxEditRepo_Curr_WariaiP3, cxEditRepo_Curr_WariaiP1_Plus;
    TcxEditRepositoryItem cxEditRepo_Text_KCODE, cxEditRepo_Text_HCODE, cxEditRepo_Text_BCODE,
        cxEditRepo_Text_SCODE, cxEditRepo_Text_TCODE, cxEditRepo_Text_Syohyo, cxEditRepo_Text_Name,
        cxEditRepo_Text_Tekiyo, cxEditRepo_Text_Torihikisaki, cxEditRepo_Text_MMDD,
        cxEditRepo_Text_Hizuke6, cxEditRepo_Text_Hizuke4, cxEditRepo_Text_Hizuke2,
        cxEditRepo_Text_Seireki, cxEditRepo_Text_Wareki;
    TcxEditRepositoryItem cxEditRepo_Combo_KamokuTaisyaku, cxEditRepo_Combo_Gengo;
    TcxEditRepositoryItem cxEditRepo_Check, cxEditRepo_Check_Gray, cxEditRepo_Check_noImg;
    TcxEditRepositoryItem cxEditRepo_Label_Center, cxEditRepo_Label_Left, cxEditRepo_Label_Right;
    TcxEditRepositoryItem cxEditRepo_Image_Kyouyu, cxEditRepo_Image_Lock,
        cxEditRepo_Image_CloudShare, cxEditRepo_Image_Memo, cxEditRepo_Image_Chosei,
        cxEditRepo_Image_Syouhyou, cxEditRepo_Image_MemoJimusyo, cxEditRepo_Image_Fusen,
        cxEditRepo_Image_Hyouka, cxEditRepo_Image_Hyouka2, cxEditRepo_Image_Boolean_noDisplay;
    QList<TcxEditRepositoryItem*> cxEditRepository1();

    // Validation handlers of the editors (the editor's verdict comes in ErrorText / Error).
    void cxEditRepo_Curr_Kingaku11PropertiesValidate(QObject* Sender, QVariant& DisplayValue,
                                                      QString& ErrorText, bool& Error);
    void cxEditRepo_Curr_WariaiP1_PlusPropertiesValidate(QObject* Sender, QVariant& DisplayValue,
                                                          QString& ErrorText, bool& Error);
    void cxEditRepo_Text_Hizuke6PropertiesValidate(QObject* Sender, QVariant& DisplayValue,
                                                    QString& ErrorText, bool& Error);
    // Runs the handler an editor names (none: nothing happens).
    void Validate(const TcxEditRepositoryItem& AItem, QVariant& DisplayValue, QString& ErrorText,
                  bool& Error);

    // ---- Connections ----
    bool fnAccDefConnected(QString AHostName, bool AExceptOn);
    bool fnAccFileManConnected(QString AHostName);
    // ARefused (when given): false was answered because a link lay on the way to the database (the
    // link sentence was said), not because it is missing or faulty.
    bool fnAccDatConnected(QString AHostName, QString AIBPathDat, bool AIniWrite, bool* ARefused = nullptr);
    bool fnAccDatDisConnected(QString AIBPathDat, bool AIniWrite, bool ADataListUpdate,
                              bool AReplace_AccDef1_ListName);
    // The first half of fnAccDatDisConnected: the data set's status written free and its data-list
    // row updated, the company database left connected (for an end that may not detach).
    void fnAccDatRelease(QString AIBPathDat, bool AIniWrite, bool ADataListUpdate, bool AReplace_AccDef1_ListName);
    bool fnAccDatZenkiConnected(QString AHostName, QString AIBPathDat);
    bool fnAccDatZenkiDisConnected(QString AIBPathDat);
    bool AccDatInConnection(Byte AKind, QString AHostName, QString ADataFolder, bool AKeepOwn);
    bool AccDatDropDatabase(QString AHostName, QString AIBPathDat);
    bool IsFirebirdRunning();
    // "//host/share/rest" -> host and the server's own path of the share.
    static bool GetConectionTcp(const QString& AUncPath, QString& ARemoteHostName,
                                QString& ARemotePath);
    // The database name by the name rule: "host/port:folder/file" when ARemote, else
    // "folder/file".
    static QString DataBaseName(const QString& AHostName, const QString& AFolder,
                                const QString& AFile, bool ARemote);
    // True when a database on AHostName is addressed on the server (not stand-alone and not the
    // loopback host).
    static bool IsRemoteHost(const QString& AHostName);
    // The database administrator's password: the setting "DbaPassword" of section "Secrets" in
    // "secrets.ini" of the settings root, the product's built-in password when unset. Never logged.
    static QString DbaPassword();

    // Validation of a company database through the shell's hook when forced or when the
    // damage check is on; 1 (sound) when no check runs.
    Integer ValidateFbDataBase(const QString& AHostName, const QString& ADataName, Integer ASilent,
                               Integer AKyoseiCheck);

    // ---- Backup, restore and validation ----
    // Protocol 3 uses the local engine's services, any other the server's at "AServerName/port".
    // ADataBaseName is the database file as the server sees it. A backup is written under a
    // working name and put in place only when complete. Failures are reported; the result False.
    bool BackupFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                   const QString& AFile, bool ADirect);
    // A restored company database is connected, its operator records cleared and disconnected.
    bool RestoreFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                    const QString& AFile, bool ARestoreIndex);
    // The same through gbak (the services for the host "127.0.0.1"); the database account goes
    // to the tool through its environment. BackupFDB_GBak raises std::runtime_error when the tool
    // cannot start or fails; RestoreFDB_GBak reports such failures and answers False (also, with
    // no message, when AFile does not exist).
    bool BackupFDB_GBak(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                        const QString& AFile, bool ADirect);
    bool RestoreFDB_GBak(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName,
                         const QString& AFile, bool ARestoreIndex);
    // Whether the backup stream of AFile, a file of this computer, reads through to its end record:
    // the backup tool restores its metadata alone with the local engine into a scratch folder of
    // its own. It runs as a process of its own, so that whatever the engine does over a damaged file
    // stays in that process. Nothing is shown; when the answer is false, AReason says why: the file
    // ends early (TruncatedBackupText), or the check could not run (which folder, and the system's
    // reason), which says nothing about the file.
    bool BackupReadsToEnd(const QString& AFile, QString* AReason = nullptr);
    // What the operator reads about a backup file that ends before its end.
    static QString TruncatedBackupText();
    // The database server's installation folder; empty on failure.
    QString InstallFDB(Integer AProtocl, const QString& AServerName);
    // 1 sound; 0 damaged, or the check could not run. The company connection is closed for the
    // check and opened again when it was open.
    Integer ValidateFDB(Integer AProtocl, const QString& AServerName, const QString& ADataBaseName);
    // Copies the company database file of SysDef.IBPATHDAT into ADestPath, or back from
    // ASourcePath, after closing the company connection.
    bool BackupAccFDB(const QString& ADestPath);
    bool RestoreAccFDB(const QString& ASourcePath);
    // ---- end backup, restore and validation ----

    // ---- System definition and operator settings ----
    bool fnGetSYSDEF();
    bool fnPutSysdef();
    bool fnPutSysdefJisyoField();
    QString fnGetMessage();
    void DeleteLogonInfo();
    void DeleteFormSizeInfo();

    // ---- Typed values and company lookups ----
    QVariant funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val,
                           Integer AOPCODE);
    QVariant funcGetSysReg(const QString& _Field, const QString& _TYPE, const QString& _Val);
    void funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val,
                       Integer AOPCODE);
    void funcPutSysReg(const QString& _Field, const QString& _Type, const QVariant& _Val);
    QVariant fnGetSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                             const QString& _Type, const QVariant& _Val);
    void pcPutSisetuItem(const QString& _SCODE, const QString& _GROUP, const QString& _Field,
                         const QString& _Type, const QVariant& _Val);
    Integer fnGetKamokuCount();
    Integer fnGetSiwakeCount(Integer Mode, const QString& Scode, const QString& KCODE,
                             const QString& HCODE);
    void pcSiwakeDEL(Integer Mode, const QString& Scode, const QString& KCODE,
                     const QString& HCODE);
    Integer fnGetJigyoukubun(const QString& pSCODE);
    QString fnGetSisetumei(const QString& pSCODE);
    Integer fnGetBumEX(const QString& pSCODE);
    QString fnGetDataBaseVer();

    // ---- Cache warm-up and events ----
    void GetZandakaCash(Integer AValue);
    void SETEVENT(Integer EVENTNO, Integer OPCODE, const QString& TXT);

    // ---- Schema tests, generators and code conversions ----
    bool fnExistence_Table(const QString& __TableName);
    bool fnExistence_Field(const QString& __TableName, const QString& __FieldName);
    bool fnExistence_VIEW(const QString& __VIEWName);
    bool fnExistence_Procedure(const QString& __ProcName);
    bool fnExistence_Trigger(const QString& __TriggerName);
    void SetGeneratorValue(const QString& AGenName, Integer AValue);
    Integer GetGeneratorValue(const QString& AGenName);
    void SendCommit(TIBTransaction& AIBTransaction);
    void SendRollBack(TIBTransaction& AIBTransaction);
    void SetSystemCode(const QString& AName, QString& AKCODE, QString& AUSERCODE);
    QString UserKcodeToKCode(const QString& AUKCode);
    QString KCodeToUserKcode(const QString& AKCode);
    QString GetOperatorList(QStringList& AOperatorList, Integer AGroup, const QString& ATopItem);

    // ---- System settings and relay-server information ----
    bool GetSysIni(TSystemIniRec& ASysIni);
    bool SetSysIni(const TSystemIniRec& ASysIni);
    void SetRelayServerInfo(Integer ARec, Integer AIndex);
    void UpdateRelayServerInfo(Integer ARec, Integer AIndex);
    void UpdateRelayServerInfo(Integer ARec, const QString& AWeb_Holder, const QString& APassword);
    void GetAccInfoXStrField(QString& AValue);
    void SetAccInfoXStrField(const QString& AValue);

    // ---- Era table, system version and data-list paths ----
    void SetGengoRecord();
    void SetSystemDBVersion();
    void LocalPathToDataDirName(const QString& ALocalPath, QString& ADirName,
                                QString& AChildDirName);
    void LocalPathToDataListRecNo(const QString& ALocalPath, Integer& ARec, Integer& AChildRec);
    bool IsDataPassword(Integer AHandle);

    // ---- Server file operations ----
    bool ServerFileOperation(const QString& AMode, const QString& AFilePath1,
                             const QString& AFilePath2);
    QString ServerLongToShortFileName(const QString& AFilePath1);
    bool AccDirectoryExists(const QString& AFilePath, TMqAppType AAppType);
    bool AccMakeDirectory(const QString& AFilePath, TMqAppType AAppType);
    bool AccDeleteDirectory(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako);
    bool AccFileExists(const QString& AFilePath, TMqAppType AAppType);
    bool AccDeleteFile(const QString& AFilePath, TMqAppType AAppType, bool AGomiBako);
    bool AccMoveFile(const QString& AMotoFilePath, const QString& ASakiFilePath,
                     TMqAppType AAppType);
    bool AccCopyFile(const QString& AMotoFilePath, const QString& ASakiFilePath,
                     TMqAppType AAppType);
    QString AccLongToShortFileName(const QString& AFilePath, TMqAppType AAppType);
    // ---- end server file operations ----

    // ---- Company information, rights, readers, keys, checks ----
    // Company accounting information (AccInf) and its small lookups.
    bool fnGetAccInfo();
    // Fills an empty list from the tax master (a list already filled is left as it is).
    bool fnGetTaxMst(TTaxKbnList& ATaxKbnList);
    // The text of column AField of the total-line name of group AKGroup ("" when none). AField
    // must name a column of ACCTOTALNAME.
    QString fnGetAccTotalName(const QString& AKGroup, const QString& AField);
    bool fnPutAccTotalName(const QString& AKGroup, const QString& AField, const QString& AValue);
    // The data kind of AccInf (or of the given type pair); prepares the balance engine's
    // statement tables for it through StatementTablesHook().
    TMqZaimuDataType GetZaimuDataType();
    TMqZaimuDataType GetZaimuDataType(Integer ADataType, Integer ACodeType);
    // Display names; an unknown type raises std::runtime_error with the message the operator sees.
    static QString fnGetDataTypeName(Integer ADataType);
    static QString fnGetCodeTypeName(Integer ADataType, Integer ACodeType, bool AMerge);
    bool IsConnectDataType(Integer ADataType, Integer ACodeType, bool AMessageOut);

    // Operator rights and branch (facility) access.
    bool IsDataAccessSeigenNasi();
    bool IsUseMenu(const QString& AMenuID, const QString& AOption);
    bool fnJobRestrict();
    bool fnGetExistsOpeDefSisetu();
    // The name of the operator's branch in use; sets SysDef.DEFOPSCODE, OPSCODE, ACCCLAS and
    // OPSitenColor.
    QString GetOpeDefSisetu();
    bool IsAuthSitenZentai(Integer AOPCODE);
    // "COLOR" answers an int colour ($FFAF80 when unset), any other key its text.
    static QVariant GetSitenExInfoValue(const QString& AKeyValueList, const QString& AKey);

    // Journal and balance readers. An empty code means no filter.
    Currency fnKanendZan(const QString& pSCODE);
    bool fnSisetuKmk_KanendZan(const QString& pSCODE, const QString& pKCODE);
    bool fnBumonTest();
    Integer GetYukouSiwakeCount(const QString& ASCODE);
    Integer GetUpDelSiwakeCount(const QString& ASCODE);
    Integer GetSiwakeCount(const QString& ASCODE);
    Integer GetSiwakeCount(const QString& ASCODE, Integer& AYukouSiwake, Integer& AUpDelSiwake);
    Integer GetSiwakeCount(Integer ANendo, const QString& ASCODE);
    // ANendo outside 0..2 raises std::out_of_range.
    bool GetSiwakeEntry(Integer ANendo, const QString& ASCODE, const QString& AKCODE,
                        const QString& AHCODE, const QString& ABCODE);
    bool GetTounendoSiwakeEntry(const QString& ASCODE, const QString& AKCODE,
                                const QString& AHCODE, const QString& ABCODE);
    bool GetTounendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                             const QString& ABCODE);
    bool GetKanendoZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                            const QString& ABCODE);
    bool GetKaisiZanEntry(const QString& ASCODE, const QString& AKCODE, const QString& AHCODE,
                          const QString& ABCODE);
    bool GetGenkaSyokyakuEntry(const QString& ASCODE, const QString& AKCODE);
    bool GetJigyobetuTounendoSiwakeEntry(Integer AJigyo, const QString& AKCODE,
                                         const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuTounendoZanEntry(Integer AJigyo, const QString& AKCODE,
                                      const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuKanendoZanEntry(Integer AJigyo, const QString& AKCODE,
                                     const QString& AHCODE, const QString& ABCODE);
    bool GetJigyobetuKaisiZanEntry(Integer AJigyo, const QString& AKCODE, const QString& AHCODE,
                                   const QString& ABCODE);
    bool GetJigyobetuGenkaSyokyakuEntry(Integer AJigyo, const QString& AKCODE);
    Integer GetNowMasterInfo(TSavedMasterInfoRec& ASavedMasterInfoRec);
    // 0 same, 1 only the journal counts differ, 2 master data differ.
    static Integer MasterInfoHikaku(const TSavedMasterInfoRec& AMasterInfoRecA,
                                    const TSavedMasterInfoRec& AMasterInfoRecB);
    Currency GetMotoirekinKaisizan(Integer ANendo, const QString& ASCODE, const QString& ABCODE);

    // Remembered values per operator and key, extra-field texts, timers and cloud flags.
    QString ZenkaiKeyValue(Integer AOPCODE, const QString& AKey);
    void KeyValueHozon(Integer AOPCODE, const QString& AKey, const QString& AValue);
    static QString GetExField_Value(const QString& AExField, const QString& AKey);
    static void SetExField_Value(QString& AExField, const QString& AKey, const QString& AValue);
    static void DeleteExField_Key(QString& AExField, const QString& AKey);
    void TimerFormCloseTimer(QObject* Sender);
    void SetTimerSyoriKidou(const QString& AID, Integer AFormStyle, const QString& AOption);
    void TimerSyoriKidouTimer(QObject* Sender);
    bool IsCloudShare(bool AKelvash_StartControl);
    bool IsCloudShare(const TACCINF& AACCINF, bool AKelvash_StartControl);
    // 1 limited (read-only) access, 0 full access.
    Integer GetDataAccessKbn();

    // Journal, closing and code checks.
    bool IsKansaZumiHizuke(TDateTime AHizuke, Integer AKessan);
    bool IsKimatuZeinukiSeiseiZumi(Integer AType, Integer ASiwakeTable);
    Integer GetSyuukeiZeikbn(Integer AZeikbn, Integer AType, Integer ASiwakeTable);
    Integer GetOutputZeikbn(Integer AZeikbn, Integer AType, Integer ASiwakeTable);
    Integer GetOutputZeikbn_TaxSinkokusyo(Integer AZeikbn, Integer AType, Integer ASiwakeTable);
    bool IsFurikaeSiwake();
    // AJyoken: a further SQL condition the caller writes (never outside input).
    bool IsSyouninZumiSiwake(const QString& AJyoken);
    bool IsSyokuchiHojoAri();
    bool IsOpenLimitDialog_ConnectData(Integer AType);
    // Empties OPINF; answers False (its answer carries nothing), errors raise.
    bool DeleteOpInf();
    bool UpdateSiwakeNippouLinkKey(const QString& AOLDBCODE, const QString& ANEWBCODE);
    static bool IsGenkaKeisanBCODE(const QString& ABCODE);
    QString HarvoltDefaultHCode();
    QString HarvoltDefaultBCode();
    QString GetKamokuUseKbnHyoukimei(Integer AValue);
    bool IsJimushoNamePrintItem(Integer AValue);
    // SysDef.SyohyoKirikae outside 0..2 raises std::out_of_range.
    QString GetShouhyouTitle(Integer AOutKbn);
    static Integer GetIryoHojin_JigyoKbn(const QString& AJigyomei);
    bool IsOpCode(Integer AOPCODE, Integer APassword);
    TDateTime GetDBServerNow();

private:
    // Connects the two timers to their handlers when the module is built.
    struct TimerEvents {
        explicit TimerEvents(TDM* ADM);
    };
    TimerEvents FTimerEvents{this};

public:
    // ---- end company information, rights, readers, keys, checks ----

private:
    void setupComponents();
    void setupStyles();
    void setupEditors();
    // Clears and fills a database's parameters and name, then connects it.
    // A file of this computer is attached pinned (platform::ibx::OpenPinned): `ARoot` as there;
    // empty: the file and its folder must be no links.
    void connectDatabase(TIBDatabase& ADatabase, const QString& AName, const QString& ARoot = QString());
    static QStringList connectionParams();
    static QString sisetuText(const QVariant& AValue, const QString& AType);

    // The process the start timer starts.
    QString FSyoriID;
    Integer FSyoriFormStyle = 0;
    QString FSyoriOption;
    // The message record of the server check.
    TMessage2InfoRec FMessageInfoRec;
};

// The one data module of the run; set by the first TDM created, cleared when it goes.
extern TDM* DM;
