#pragma once
// The communication settings dialog: the communication ID and password of a company data set
// and, for cloud sharing, whether the data takes part and which of the ten cloud-share areas it
// occupies. Started by name as "MqTusinSettei" (option "SyoriType" = the mode) or, for the
// cloud-share settings of a data set, through Cloud_Set.
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

#include "controls/SDI.h"
#include "core/uAccInterface.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TfmDataTusin;
class TxCheckBox;
class TxEdit;
class TxMaskEdit;
class TxRadioButton;

class TfrmTusinSettei : public TBSDI, public IProcShow {
public:
    // Modes (ProcType): 2 cash-book settings (TUSIN_ID), 5 cloud-share settings of a chosen data
    // set, 6 cloud-share settings in which an area must be chosen, others relay settings of the
    // open data.
    explicit TfrmTusinSettei(QWidget* AParent = nullptr);
    ~TfrmTusinSettei() override;

    // IProcShow: -1 when the dialog refused to open, 1 shown modeless, else the modal result.
    Integer ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList& AOptions) override;

    // 0 closed with F12 (saved), 9 cancelled, in use elsewhere or not connectable, 1 empty path.
    Integer Cloud_Set(const QString& SdataPath);
    Integer Cloud_Set2(const QString& SdataPath);

    void SetPrepare(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    Integer ProcType() const { return FProcType; }
    // After Cloud_Set: the chosen area holds no data (or the user left cloud sharing), and the
    // area reported to the caller (0 none).
    bool Kara() const { return FKara; }
    Integer CLOUD_LINE() const { return FCLOUD_LINE; }
    // The form style option: 0 MDI child, 1 MDI parent, 2 normal, 3 stay on top.
    Integer FormStyleOption() const { return FFormStyle; }

    // True when the open data holds approved journals.
    bool fnSyouninKakunin();
    void btnKyouyuClick();
    // Answers false and tells the user when there is no network connection.
    bool fnInternetKakunin();

    // The slot choice runs on this communication form; a test replaces the screen through this
    // hook (called with the fresh form and the mode) instead of showing the list.
    using TSentakuHook = std::function<void(TfmDataTusin& AForm, Integer AProcType)>;
    static TSentakuHook SetSentakuHook(TSentakuHook AHook);

    // ---- controls ----
    TxMaskEdit* txtConID = nullptr;
    TxEdit* txtConPasswd = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr;
    QLabel* Label5 = nullptr; // the chosen area
    TxRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
    QPushButton* btnKyouyu = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton *F12 = nullptr, *ESC = nullptr, *F1 = nullptr;
    TxCheckBox* CheckBox1 = nullptr; // the cloud kind, never shown
    QPushButton* xURLButton = nullptr;

    // Handlers.
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;
    void ESCClick();
    void F12Click();
    void F1Click();
    // Closing: saves unless cancelled in the cloud modes; false keeps the dialog open.
    bool FormCloseQuery();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The steps both cloud openings begin with: 0 to go on, else the result (1 empty path, 9 the
    // data is in use elsewhere).
    Integer cloudOpening(const QString& SdataPath);
    void SetteiYomikomi();
    bool fnDataSetuzoku();
    bool fnDataSetudan();
    void buildScreen();
    void showArea();
    bool saveSettings();
    // The ID as the mask lays it out (unfilled places blank), and its twelve characters.
    QString idText() const;
    QString idWithoutDashes() const;
    void layoutRows(int idLabel, int pwLabel, int edit, int idNote1, int idNote2, int pwNote1, int pwNote2,
                    int idLabelTop, int idEditTop, int idNote1Top, int idNote2Top, int pwLabelTop, int pwEditTop,
                    int pwNote1Top, int pwNote2Top);

    QStringList FOptions;
    bool FPrepare = false;
    Integer FProcType = 1;
    Integer FFormStyle = 0;
    QString sHTusinID;
    bool FDatConnected = false;
    bool DisConectyoyaku = false;
    bool FKara = false;
    Integer iSentakugyou = 0;
    Integer hSentakugyou = 0;
    Integer FCLOUD_LINE = 0;
    std::unique_ptr<TfmDataTusin> FCloudS;
    bool bCanselB = false;
    QString HIBPATHDAT;
    bool bSettei = false;
    // As loaded, for Esc and the change tests.
    QString FLoadedId, FLoadedPassword;
    Integer FCloudKbn = 0;
    bool FLeaving = false;
};
