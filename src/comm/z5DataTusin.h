#pragma once
// The data communication form: the grid of the ten slots of the member service with its
// function keys, and the operations every transfer shares: requests to the member web service,
// the slot list, the bookkeeping of the company data it sends and receives, and the FTP steps.
#include <QString>
#include <QStringList>

#include <array>
#include <exception>
#include <functional>
#include <memory>

#include "controls/SDI.h"
#include "core/uAccClasses.h"
#include "core/uAccInterface.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "platform/ibx/ibx.h"

namespace platform::net {
class TlsLineConnection;
class FtpClient;
} // namespace platform::net
class TxAnimeProgressDialog;
class TxPlButton;
class TBackupRestoreThread;
class TfmTusinSettiPas;
class QFrame;
class QLabel;

// The enabled state of a function-key button as a flag: reading and writing go to the button
// once the screen has made it, to the flag before that.
class TTusinButtonFlag {
public:
    explicit TTusinButtonFlag(TxPlButton* const* AButton) : FButton(AButton) {}
    TTusinButtonFlag(const TTusinButtonFlag&) = delete;
    TTusinButtonFlag& operator=(const TTusinButtonFlag& AOther) { return *this = bool(AOther); }
    TTusinButtonFlag& operator=(bool AValue);
    operator bool() const;

private:
    TxPlButton* const* FButton;
    bool FValue = true;
};

// Where the member web service is and how it is trusted. Read from "communication.ini" in the
// settings root, section "WebService": Host, Port (443), CAFile (empty: the system's store).
struct TTusinServiceSettings {
    QString Host;
    int Port = 443;
    QString CAFile;
};
TTusinServiceSettings ReadTusinServiceSettings();

// The fixed part that every archive password begins with: setting "ArchivePasswordPrefix" of
// section "Secrets" in "secrets.ini" of the settings root, the built-in text by default. Never
// logged.
QString TusinArchivePasswordPrefix();

// An exception as the error boxes of the operations show it: its readable class name,
// " error , with message : " and its own message.
QString TusinExceptionText(const std::exception& e);

// "+" -> "%2b", "=" -> "%3d"; everything else (also "/") unchanged.
QString EscapeBase64Param(const QString& AText);

class TfmDataTusin : public TBSDI, public IProcShow {
    Q_OBJECT
public:
    static constexpr int SlotCount = 10;
    using TSlotTexts = std::array<QString, SlotCount>;

    explicit TfmDataTusin(QWidget* AParent = nullptr);
    ~TfmDataTusin() override;
    TfmDataTusin(const TfmDataTusin&) = delete;
    TfmDataTusin& operator=(const TfmDataTusin&) = delete;

    // The dialog interface: the option lines (the relay dispatcher ShowDisplay is declared with
    // the dispatcher's operations below).
    void SetOptions(const QStringList& AOptions) override;

    // ---- work in hand ----
    Integer FProcType = 0;   // 1, 2 relay work; 20 to 26 cloud work
    QString HIBPATHDAT;      // data path of the cloud work
    QString Sserial;         // installation serial number ("sSno")
    bool bRendou = false;    // linkage flag of the cloud work
    TTusinServiceSettings FService;

    // ---- name keys (MakeOpPcName) ----
    QString fOpCode, fOpNameM, fPcNameM, fOpName, fPcName;

    // ---- relay server and slot list (Chukei_Jyouhou); element 0 is slot 1 ----
    QString Ftp_Add, Ftp_Pass;
    int FtpPort = 21; // the relay's; only tests point it elsewhere
    TSlotTexts Fol_Name, Data_Name, Kaikei_Nend, Sta_Kikan, End_Kikan, Up_Day, Wp_Day, Pas_Word,
        Data_Ver, Dn_Day, Data_Share, Op_Name, Pc_Name, Sta_Kikan2, End_Kikan2, Up_Day2, Dn_Day2;

    // ---- time line of a reply ----
    QString sHizuke, sWHizuke;
    TDateTime tHizuke = 0;

    // ---- bookkeeping ----
    QString gassanKb, gassanSu;
    Integer itDataVerMajor = 0, itDataVerMinor1 = 0, itDataVerMinor2 = 0;
    QStringList FMessageList;
    TMessageInfoRec FMessageBox;
    std::unique_ptr<TDataInfomation> FDataInfomation;

    // ---- pause between steps ----
    Integer waitsec = 0;
    TDateTime endtime1 = 0, endtime2 = 0;

    // ---- connection objects, alive for one request or one transfer step ----
    std::unique_ptr<platform::net::TlsLineConnection> IdTCPClient; // with its TLS handler
    std::unique_ptr<platform::net::FtpClient> IdFTP1;

    // The form's progress dialog (not owned; none until the screen makes it) and the enabled
    // state of its F4, F5 and F12 buttons, which the slot grid and the requests switch.
    TxAnimeProgressDialog* xAnimeProgressDialog1 = nullptr;
    TTusinButtonFlag F4Enabled{&F4}, F5Enabled{&F5}, F12Enabled{&F12};

    // ---- the form's own company-database connection ----
    platform::ibx::TIBDatabase IBDatabaseDAT;
    platform::ibx::TIBTransaction IBTransaction1;

    // ---- web-service requests ----
    bool MakeOpPcName();
    // 1 when the relay address, its password and the slot list were read; 0 after a message.
    Integer Chukei_Jyouhou();

    // One request of the member web service, step by step; each step raises
    // platform::net::NetError when the connection fails. Tusin_FreeClient always ends it.
    void Tusin_Connect();
    // "GET /request.php?Scode=<code>&sSno=<serial>&sFName=<id><AKeys> HTTP/1.0" and the header
    // lines; AExtraBlankLine adds the empty line some requests send after the header block.
    void Tusin_WriteRequest(const QString& AScode, const QString& AFName, const QString& AKeys,
                            bool AExtraBlankLine);
    QString Tusin_ReadLine();
    // Skips empty lines, takes the first other line as line 1 and answers line 5.
    QString Tusin_ReadToLine5();
    void Tusin_FreeClient();
    // The three status characters (11 to 13) of a reply line.
    static QString Tusin_Status(const QString& ALine);
    // Reads the reply of a request as its code lays it out and answers its status: the time line
    // of 1810, 1821 and 1824 goes into the service-time field (1824) or the slot's
    // send time (1821: slot ASlotIndex, 1810: slot 1), and the slot's receive time becomes "-"
    // (1821, 1824); 1831 has one line that is not read. Storing the time as the data's cloud
    // time is left to the caller, which knows what a failure there means.
    QString Tusin_ReadReply(const QString& AScode, int ASlotIndex);
    // Request 1834, the start of use of cloud slot ASlot by this operator and computer, on a
    // connected client; its time goes into the service-time fields. The status; empty with
    // ATimeless set when the reply's time line is too short to hold a time (then not read on).
    QString Tusin_Request1834(Integer ASlot, bool AExtraBlankLine, bool* ATimeless = nullptr);
    // Query values: the slot in two digits ("01" .. "10"), a name as trimmed UTF-8 Base64 ready for
    // a query, a date as "yyyymmdd0000", a version as two two-digit numbers.
    static QString Tusin_SlotParam(Integer ASlot);
    static QString Tusin_NameParam(const QString& AText);
    static QString Tusin_DateParam(TDateTime ADate);
    static QString Tusin_VersionParam(Integer AMajor, Integer AMinor);
    // The time line of 1834 ("yyyy?mm?dd?hh?nn?ss") and of 1824 ("yyyymmddhhnnss") into sHizuke,
    // sWHizuke and tHizuke; False when the value is no time.
    bool SetHizuke1834(const QString& AValue);
    bool SetHizuke1824(const QString& AValue);

    // ---- communication data bookkeeping ----
    bool Tusin_DataHikaku(const QString& AProcName, const TDataInfomationRec& AMoto,
                          const TDataInfomationRec& ASaki);
    bool Tusin_DataHikakuPath(const QString& AProcName, const QString& AServer,
                              const QString& ASakiPath, const QString& AMotoPath);
    bool Tusin_DataHikakuRec(const QString& AProcName, const TDataInfomationRec& AMoto,
                             const QString& ASakiPath);
    bool ReadBunsanGassanKbn();
    bool WriteBunsanGassanKbn();
    bool IsSyouninSiwakeAri();
    bool Cloud_Crear(bool AFlag);
    bool Cloud_Time(TDateTime ATime);
    static QString Tusin_VerText(Integer AMajor, Integer AMinor);
    bool Tusin_CloudKbnSousin();
    static QString VarToTextDef(const QVariant& AValue);

    // ---- the slot grid ----
    // How one cell of the slot grid is drawn (the grid's own drawing is replaced by it).
    struct TCellDraw {
        TColor Background = 0xFFFFFF;
        TColor TextColor = 0;
        bool LeftAligned = false; // else centred
        int LeftShift = 0;        // pixels the text rectangle's left edge moves
        bool Frame = false;       // the focused row's outline: top and bottom of every cell
        bool FrameLeft = false, FrameRight = false;
        TColor FrameColor = 0;
        int FrameWidth = 0;
    };
    TCellDraw Tusin_CellDraw(int ARowIndex, bool AFocused, int AColumn, const QString& AText) const;
    // The buttons the focused row allows, from its data name and its status column's text.
    void Tusin_FocusedRowButtons(const QString& ADataName, const QString& AStatusText);
    // The focus moved between two existing rows: in cloud work F5 (delete) needs a free slot and
    // F4 (release) one in use.
    void cxgDt1Tbl1FocusedRecordChanged(int ANewSlotIndex);

    // ---- archives and the relay server ----
    // The archive password of the open data: the fixed prefix and the communication password.
    QString TusinArchivePassword() const;
    // 0.48 seconds without processing messages.
    void Tusin_Pause();
    // Puts the local file into the slot folder ("/01" .. "/10", or a cash-book folder) under the
    // archive name, keeping the previous archive under "<name>bak" until the sizes agree.
    bool Ftp_Upload(const QString& AFolder, const QString& AArchiveName, const QString& ALocalFile,
                    const QString& AUser);
    // After a failed upload: the set-aside "<name>bak" becomes the archive again.
    void Ftp_PutBack(const QString& AFolder, const QString& AArchiveName, const QString& ABak);
    // Gets "<folder>/<archive name>" into the local file.
    bool Ftp_Download(const QString& AFolder, const QString& AArchiveName,
                      const QString& ALocalFile, const QString& AUser);
    // "/" and the slot number in two digits.
    static QString SlotFolder(Integer ASlot);

    // ---- service requests (slot deletion, share flag, use start) ----
    // Deletes the data of the focused row's slot after the question (relay work) or the slot's
    // password (cloud work), and empties the row. Always True: the user sees the outcome.
    bool Chukei_Sakujo();
    // The delete of the slot of row AIndex (0..9) whose data name is AName: asks, sends 1752
    // (relay) or 1754 (cloud) and tells the outcome. True when the service deleted the data.
    bool Chukei_SakujoSlot(int AIndex, const QString& AName);
    // Request 1731: the share flag of slot ASlot (1..10), AShare 1 free, 2 in use; True on "000".
    // A lost connection propagates to the caller. MakeOpPcName must have run.
    bool Cloud_ShareKousin(Integer ASlot, Integer AShare);
    // Request 1834 for the open data's cloud slot; the service's time becomes the data's cloud
    // time. MakeOpPcName must have run.
    bool Cloud_SiyouKaisi();
    // Clearing a relay slot before a master send: the service offers no such step, so nothing
    // is done; callers ignore the answer.
    bool Chukei_DataClear(Integer ASlot);
    // ---- end service requests ----

    // ---- the form: screen, life cycle, keys, connections, slot grid filling, data list ----
    // Screen. The grid's columns in order: 0 number, 1 status, 2 data name, 3 year, 4 period,
    // 5 send (use start) time, 6 receive (last update) time, 7 version.
    QWidget* pnlClient = nullptr;
    QLabel* Label1 = nullptr;
    TcxGrid* cxgDt1 = nullptr;
    TcxGridBandedTableView* cxgDt1Tbl1 = nullptr;
    TcxGridBandedColumn *cxcDt1Tbl1No = nullptr, *cxcDt1Tbl1Cs = nullptr, *cxcDt1Tbl1Name = nullptr,
                        *cxcDt1Tbl1Year = nullptr, *cxcDt1Tbl1Period = nullptr,
                        *cxcDt1Tbl1SendTime = nullptr, *cxcDt1Tbl1RecvTime = nullptr,
                        *cxcDt1Tbl1Ver = nullptr;
    TxPlButton *btnDataInfo = nullptr, *btnListUpdate = nullptr; // hidden
    QWidget* pnlBottom = nullptr;
    QFrame* PanelHint = nullptr;
    QLabel* HintArea = nullptr;
    TxPlButton *ESC = nullptr, *F1 = nullptr, *F2 = nullptr, *F3 = nullptr, *F4 = nullptr,
               *F5 = nullptr, *F6 = nullptr, *F7 = nullptr, *F8 = nullptr, *F12 = nullptr;
    TcxStyle cxsCxgContentOdd, cxsCxgSelectedRow, cxsCxgDefault;
    // The company-database statement of the bookkeeping (on IBDatabaseDAT).
    platform::ibx::TIBSQL IBSQL3;

    // Properties.
    void SetPrepare(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    QString DataPath() const { return FDataPath; }
    Integer iLine() const { return FiLine; }
    QString sShougou() const { return FShogou; }
    bool sSentaku() const { return FSentaku; }
    QString JDPath() const { return FJDPath; }
    // What "FormStyle" of the option lines made of the form: 0 MDI child, 1 MDI parent, 2 normal,
    // 3 stays on top.
    Integer FormStyleOption() const { return FFormStyle; }

    // Fields of the work in hand.
    QStringList FOptions;
    bool FPrepare = false;
    QString FDataPath, FZenkaiDataPath;
    TDataSentakuRecArray FAllSentakuListRec;
    TMqSortType FSortType = mqstAsc;
    Integer FSortRow = -1;
    std::unique_ptr<TBackupRestoreThread> FBackupRestoreThread;
    bool FDatConnected = false;
    QString _DataBackupFile_2;
    QString Verwork;
    QString HCAPTION, HENTTEXT;
    bool RestoreSW = false;
    bool zendatasw = false;
    Integer SyoriG = 0;
    bool LoaderError = false;
    bool syokisw = false;
    QString syorimei = QStringLiteral("データ通信");
    bool DisConectyoyaku = false;
    Integer clsousin = 0;
    // The slot choice and the cloud receive folder.
    QString FJDPath;
    Integer FiLine = 0;
    QString FShogou;
    QString FSKubun;
    bool FSentaku = false;
    // The password dialog of a release (owned by the form while it lives).
    TfmTusinSettiPas* fmTusinSettiPas = nullptr;
    // The holder of a slot in use.
    QString sOperetacd, sOperetamei;
    Integer Value = 0;

    // Life cycle (the base form's handlers run first).
    void FormCreate(QObject* Sender) override;
    void FormShow(QObject* Sender) override;
    void FormActivate(QObject* Sender) override;
    // Closing is always allowed; reconnects the work's data when the company database is not
    // connected.
    void FormCloseQuery(QObject* Sender, bool& CanClose);
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormDestroy(QObject* Sender) override;
    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;
    void HandleFocusChangedMessage() override;

    // The captions of the function keys for the kind of work.
    void Tusin_BtnCaption();
    // The layout the cloud operations begin with: the status column shown, the cloud captions and
    // widths, the row numbers 1 to 10.
    void Tusin_CloudGridLayout();
    // The company data of the work in hand (below 20 the program's current data, else
    // HIBPATHDAT): True when connected and usable.
    bool Tusin_DatConnect();
    // False only when disconnecting raised.
    bool Tusin_DatDisConnect();
    // The slot screen's preparation and filling.
    void Chukei_ListJyunbi();
    void Chukei_ListHyouji();
    // The data list of the operator's group into FAllSentakuListRec; the number of rows.
    Integer Tusin_DataListYomikomi();
    // Writes entry AIndex of FAllSentakuListRec back into the data list.
    void Tusin_DataListKousin(unsigned AIndex);

    // Esc is swallowed (press and release) while an archive is packed or unpacked: install the
    // guard just before, remove it as soon as that step has ended, whatever its outcome.
    static void KeyHookInstall();
    static void KeyHookRemove();
    static bool KeyHookInstalled();
    // 1 swallows the key (a key being read, ACode 0, and Esc, 27); 0 passes it on.
    static Integer KeyHookProc(Integer ACode, Integer AKey);
    // ---- end the form ----

    // ---- function keys ----
    // Esc button: ends the form with Cancel unless its caption is only its key prefix.
    void ESCClick(QObject* Sender);
    // Every other button: help, release, delete and the main action of F12.
    void F1Click(QObject* Sender);
    // Empty handlers kept for the hidden buttons and the grid.
    void btnShareDataClick(QObject* Sender);
    // ---- end function keys ----

    // ---- transfer backup and restore ----
    // Writes the data folder's status (4 backing up, 5 restoring, 1 idle) into its information file.
    void Tusin_DataStatus(const QString& ADataPath, Integer AStatus);
    // Backs the open data up into the send work folder with its summary block; True when the
    // backup was written.
    bool Tusin_DataHozon(bool AShowError);
    // Compares the backup received into the receive work folder with the local data and restores
    // it over them; True when restored. A refusal or failure leaves the local data as it was.
    bool Tusin_DataFukugen(bool AShowError);
    // The data folder of the work in hand, and the two transfer work folders below TEMP.
    QString Tusin_DataFolder() const;
    static QString Tusin_SendFolder();
    static QString Tusin_RecvFolder();
    // Takes the form out of the stay-on-top band; AShowAgain brings a shown form back at once.
    // Answers whether it was shown.
    bool Tusin_LeaveTopmost(bool AShowAgain);
    // The restored data's facts into its information file and its data-list row.
    void recordRestoredData(const QString& AFolder);
    // ---- end transfer backup and restore ----

    // ---- relay and cloud send ----
    // Sends the open data into the focused relay slot (FProcType 1) or the data's cloud slot
    // (20). True when nothing was sent.
    bool Chukei_Sousin();
    // The four steps every send shows on its step list: backup, archive, transfer copy and the
    // verified upload into ASlot's folder (after a fresh slot list with ARefreshList). True when
    // uploaded; every failure has been shown. ACashBook: the cash-book send's texts for a failed
    // packing.
    bool Tusin_SousinSteps(class TfmWaitMess& ASteps, const QString& ABackup, const QString& AArchive,
                           const QString& ATransfer, const QString& ATransferName, const QString& AStep4,
                           Integer ASlot, const QString& AFtpUser, bool ARefreshList, bool ACashBook);
    // ---- end relay and cloud send ----

    // ---- relay and cloud receive ----
    // Fetches the focused relay slot's data (FProcType 2) or the data's cloud slot (21, 22) and
    // restores it over the local data. True when nothing was received.
    bool Chukei_Jyusin();
    // ---- end relay and cloud receive ----

    // ---- cloud sharing ----
    // Results: 0 done (received, found current and flagged in use, sent, flag changed, or the
    // slot screen shown), 1 not done (the user has seen why, or the path was empty), 5 (only
    // Cloud_Jyusin) the slot is in use and the local data is not to be used for it.
    // Receives the slot's data into the data set at JdataPath unless it already is current, and
    // flags the slot as in use. iCopy: 0 for use, 2 before a copy or save.
    Integer Cloud_Jyusin(const QString& JdataPath, Integer iNinsyou, Integer iCopy);
    // Receives the newest state of the data set's slot into FJDPath; the data set stays as is.
    Integer Cloud_Jyusin2(const QString& JdataPath, Integer iNinsyou);
    // Sends the data set into its slot.
    Integer Cloud_Sousin(const QString& SdataPath, const QString& SCaption, Integer iNinsyou);
    // Clears (Cloud_Kousin) or sets (Cloud_Kousin2) the in-use flag of the slot of the data set
    // whose account information was read last.
    Integer Cloud_Kousin(const QString& SdataPath);
    Integer Cloud_Kousin2(const QString& SdataPath);
    // Show the slot list modally and let the user choose; the choice is read from sSentaku,
    // iLine and sShougou. Cloud_Sentaku2 asks for the slot list before the screen is prepared.
    Integer Cloud_Sentaku(const QString& SdataPath);
    Integer Cloud_Sentaku2(const QString& SdataPath);
    // Shows the in-use message of the slot at AIndex (0 = slot 1).
    void Cloud_SiyouchuMessage(int AIndex);
    // ---- end cloud sharing ----

    // ---- cash-book and master send, relay dispatcher ----
    // Sends the open data into the cash-book folder of FProcType (3 "/02", 5 "/03", 7 and 9
    // "/01") with the cash-book communication ID, then reports it (1810). True at every end.
    bool Chukei_SousinGenkin();
    // The cash-book receive of slot index ASyoriG: not offered by the service; False.
    bool Chukei_JyusinGenkin(Integer ASyoriG);
    // The relay dispatcher: checks the kind of work in FProcType (1 to 10), reads the slot list
    // and shows the slot screen or runs the cash-book and master work. -1 stopped before any
    // transfer, 0 nothing done, 1 done (or restored), 2 the whole data set received.
    Integer ShowDisplay(TIShowType AShowType) override;
    // The data in use against slot index AIndex before a cash-book or master send: -1 the user
    // keeps the slot, 1 agreed to overwrite, 2 no difference.
    Integer Chukei_SousinHikaku(int AIndex);
    // The cash-book receive of the dispatcher (kinds 4, 6, 10) after the slot list was read: the
    // slot, its password, trade name and period, then the receive; sets AResult as it goes.
    void Chukei_GenkinJyusinSteps(Integer AKind, Integer& AResult);
    // ---- end cash-book and master send, relay dispatcher ----

    // The form's progress dialog during a delete; during a restore (shown with its caption on
    // first use, then the step text).
    void showDeleteProgress();
    void showRestoreProgress(const QString& AText);
    void hideProgress();

protected:
    void closeEvent(QCloseEvent* e) override;
    void FormDone(int r) override;

private:
    // ---- the form's own ----
    void buildScreen();
    void applyRelayGridLayout();
    // The function keys the focused row allows.
    void focusedRowButtons();
    // F4 of the slot choice: the focused slot's in-use flag released after its password.
    void releaseSlot(Integer ARow);
    // F12: the send, the receive or the slot choice.
    void runMainAction(Integer ARow);
    QString workDataPath() const;
    bool readWorkAccInfo();
    void endDefTransaction();
    Integer FFormStyle = 0;
    bool FInClose = false;
    // ---- end the form's own ----

    bool connectOwnDatabase();
    void disconnectOwnDatabase();
    // 0 unreadable, else the version of ACCVERSION row 1 (read on the open own connection).
    bool readDataVersion(Integer& AMajor, Integer& AMinor1, Integer& AMinor2);
    // -1 refuse, 1 pass without comparing (nothing to overwrite), 0 compare with ASaki.
    Integer prepareHikakuTarget(const QString& AProcName, const QString& ASakiPath, TDataInfomationRec& ASaki);
    bool cloudUpdate(const QString& AContext, const std::function<void(platform::ibx::TIBSQL&)>& AUpdate);
    void readSlotBlock(int AIndex, bool ACloud);
    // The data set at HIBPATHDAT connected afresh for a cloud receive; false (shown) when not.
    bool reconnectForReceive();
    // The opening both cloud receives share: the data set named, connected again and the relay's
    // slot table read; false when a step failed (it said why).
    bool openCloudReceive(const QString& JdataPath, Integer iNinsyou);
    // A receive that raised: said, and the relay connection dropped.
    void cloudReceiveFailed(const std::exception& e);
    // The box of differences found before a transfer, with the agreement to go on with the
    // process named; True when the user agreed.
    bool Tusin_AgreeBox(const QString& ATitle, const QString& AProcName, const QStringList& ALines,
                        TPosition APosition);
    void freeFtp();
    bool ftpConnect(const QString& AUser);
};

// The version counts as later than 11.0.0 (the cloud columns exist).
bool IsCloudDataVersion(Integer AMajor, Integer AMinor1, Integer AMinor2);
