#pragma once
// The print options dialog shown before a report is printed: what will be printed, monochrome or
// colour with the report colours, the number of the first page, the margin for double-sided
// printing, and which of Preview, Copy, OK or Cancel ended it. It fills the caller's print record
// and keeps the operator's choices per report in STYLECOLOR of the system database.
//
// The caller creates it, fills the record (InitDefRecord first), sets the properties, calls
// SetPrepare(true), shows it modally and acts on PrintResult after a modal result OK. Closing it
// any way saves the choices and hides it; the caller frees it.
#include <QString>
#include <QStringList>

#include "controls/SDI.h"
#include "core/uAccRecord.h"
#include "core/uAccServices.h"

class QLabel;
class QPushButton;
class QToolButton;
class QWidget;
class TxCheckBox;
class TxEdit;
class TxRadioButton;

// The dialog never owns the record it shows and fills.
using PDefaultPrintRec = TDefaultPrintRec*;

class TPrintDlgBox : public TBSDI {
public:
    explicit TPrintDlgBox(QWidget* AParent = nullptr);
    ~TPrintDlgBox() override;

    // Defaults of a fresh record; the four colours are the operator's report colours.
    static void InitDefRecord(TDefaultPrintRec& APrintRec);
    // The key of a report's saved choices: "020-" and the report name, upper-cased, at most 40
    // characters, trimmed.
    static QString StyleColorKey(const QString& APrintName);

    // ---- Settings, set before SetPrepare ----
    Integer ProcType = 0;
    bool UserColorUse = false;
    PDefaultPrintRec DefaultPrintRec = nullptr;
    QString WindowTitle;
    QString MainCaption;
    TColor MainCaptionColor = clWindowText;
    QString MainHint; // kept for the caller; no control shows it
    bool ColorArea = true;
    bool StartPageArea = true;
    bool BothArea = true;
    bool PreviewButton = true;
    bool CopyButton = true;

    TMqPrintModalResult PrintResult() const { return FPrintResult; }
    bool Prepare() const { return FPrepare; }

    // Setting it prepares the dialog: hints, display, first-time flag.
    virtual void SetPrepare(bool AValue);
    virtual void InitDisplay();
    virtual void InitHint();
    // "Hozon" writes the choices into FSonotaList and Sonota, "Fukugen" reads them back (case
    // ignored); any other mode does nothing.
    virtual void HozonFukugen(const QString& AMode);

    void GetStyleColorRec();
    void PutStyleColorRec();
    void SetOKButtonToF12();

    // OK, Preview and Copy share this handler; Sender tells which was pressed.
    virtual void btnOKClick(QObject* Sender);
    void btnCancelClick();
    void btnColorSelectClick();

    void FormActivate(QObject* Sender) override;

    QLabel* lblMain = nullptr;
    QLabel* lblColor = nullptr;
    QWidget* grpColor = nullptr;
    TxRadioButton* btnMono = nullptr;
    TxRadioButton* btnColor = nullptr;
    QToolButton* btnColorSelect = nullptr;
    QLabel* lblStartPage = nullptr;
    TxEdit* txtStartPage = nullptr;
    TxCheckBox* chkBoth = nullptr;
    QLabel* HintArea = nullptr;
    QPushButton* btnPreview = nullptr;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void FormDone(int AResult) override;
    void showEvent(QShowEvent* AEvent) override;
    // Places the visible option rows under the message, then ARowsBelow further rows for a
    // derived dialog, then the hint area and the buttons at the bottom; the form grows when they
    // do not fit. Answers the top of the first further row.
    Integer ArrangeControls(Integer ARowsBelow = 0);
    static constexpr Integer RowLeft = 16;
    static constexpr Integer FieldLeft = 104;
    static constexpr Integer RowHeight = 34;

    // The value of the first line named AKey (case ignored), empty when none; and the lines as
    // the record's text (each line ended by CR LF).
    static QString SonotaValue(const QStringList& ALines, const QString& AKey);
    static QString SonotaText(const QStringList& ALines);
    // The other settings of the record as key=value lines (Sonota); derived dialogs add theirs.
    QStringList FSonotaList;
    // The modal result the pressed button's handler chose; the dialog closes with it once the
    // handler (and a derived dialog's additions) has run.
    Integer FModalResult = 0;

private:
    void finishButton();
    // The operator's choices are read and saved only for a named report with UserColorUse.
    bool UsesStyleColor() const;
    void bindStyleKey(platform::ibx::TIBSQL& AQuery) const;

    bool FPrepare = false;
    TMqPrintModalResult FPrintResult = mqprNone;
    QString FRecordKey;
    Integer FFormHeight = 181;
};
