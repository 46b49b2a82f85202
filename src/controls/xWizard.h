#pragma once
// The wizard page control: a notebook of pages, one shown at a time, that drives a Next and a
// Back button, shows a header and an information text per page, and asks its owner before and
// after each step. It never ends the wizard itself: Next on the last page reports FinalState.
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <functional>

#include "controls/ControlTypes.h"
#include "core/uAccRecord.h"

using TNextClickEvent = std::function<void(QObject* Sender, bool FinalState)>;
using TNextClickingEvent =
    std::function<void(QObject* Sender, bool FinalState, bool& AllowChange)>;

// Records of wizards that list accounts and journal rows (the control does not use them). The
// unit's own namespace keeps them apart from the shared records of the same names.
namespace xWizard {

struct TKamokuRec {
    QString KCODE, KNAME, GNAME;
    Integer TaishakuKbn = 0;
    Currency KisyuZan, KimatuZan;
};

struct TSiwakeRec {
    Integer TaishakuKbn = 0;
    Integer DenpyoNo = 0;
    TDateTime Hizuke = 0;
    QString KCODE, HNAME;
    Integer TAXUH = 0;
    QString R_KNAME, R_HNAME;
    Integer R_DAC = 0;
    QString Tekiyo;
    Currency Nuk, Zei, Kingaku, Zeigaku, Zandaka;
};

} // namespace xWizard

class TxWizard : public QStackedWidget {
public:
    explicit TxWizard(QWidget* AOwner = nullptr);

    // Pages by name, in order; deleting a name removes its page.
    QWidget* AddPage(const QString& AName);
    QStringList Pages() const { return FPageNames; }
    void DeletePage(Integer AIndex);
    Integer PageIndex() const { return currentIndex(); }
    void SetPageIndex(Integer AIndex);
    Integer PageCount() const { return count(); }

    // A button is a push button or a panel button; its click is taken over by the wizard.
    QWidget* NextButton() const { return FNextButton; }
    void SetNextButton(QWidget* AButton);
    QWidget* BackButton() const { return FBackButton; }
    void SetBackButton(QWidget* AButton);
    QLabel* LblHeader() const { return FLblHeader; }
    void SetLblHeader(QLabel* ALabel);
    QLabel* LblInfo() const { return FLblInfo; }
    void SetLblInfo(QLabel* ALabel);
    QStringList HeaderCaption() const { return FHeaderCaption; }
    void SetHeaderCaption(const QStringList& AList);
    QStringList InfoCaption() const { return FInfoCaption; }
    void SetInfoCaption(const QStringList& AList);

    QString NextButtonCap;
    QString NextButtonFinCap;
    QString BackButtonCap;

    TNotifyEvent OnBackClick;
    TNextClickEvent OnNextClick;
    TNextClickingEvent OnNextClicking;
    TNotifyEvent OnPageChanged;

    // The handlers the wizard installs on its buttons.
    void NextClick();
    void BackClick();

private:
    void showCaptions();
    void takeOver(QWidget* AButton, void (TxWizard::*AHandler)());

    QStringList FPageNames;
    QPointer<QWidget> FNextButton;
    QPointer<QWidget> FBackButton;
    QPointer<QLabel> FLblHeader;
    QPointer<QLabel> FLblInfo;
    QStringList FHeaderCaption;
    QStringList FInfoCaption;
};

// The caption of a push button or of a panel button's first caption.
void SetButtonCaption(QWidget* AButton, const QString& ACaption);
QString ButtonCaption(const QWidget* AButton);
