/*
 * Steps through a stack of pages with a Next and a Back button whose clicks it takes over. A Next
 * click asks OnNextClicking, moves the current index, refreshes the labels and button captions,
 * then reports through OnNextClick; Back works likewise but without asking. Page names run
 * parallel to the widgets by index. Add pages and hand over the caption lists before the buttons
 * and labels, because those setters read them at once.
 */
#include "controls/xWizard.h"

#include <QAbstractButton>

#include "controls/xPlButton.h"

void SetButtonCaption(QWidget* AButton, const QString& ACaption) {
    if (auto* b = qobject_cast<QAbstractButton*>(AButton)) b->setText(ACaption);
    else if (auto* p = dynamic_cast<TxPlButton*>(AButton)) p->CaptionA().setCaption(ACaption);
}

QString ButtonCaption(const QWidget* AButton) {
    if (auto* b = qobject_cast<const QAbstractButton*>(AButton)) return b->text();
    if (auto* p = dynamic_cast<const TxPlButton*>(AButton)) return p->CaptionA().Caption();
    return QString();
}

TxWizard::TxWizard(QWidget* AOwner) : QStackedWidget(AOwner) {
    if (NextButtonCap.isEmpty()) NextButtonCap = QStringLiteral("次へ(&N) >");
    if (NextButtonFinCap.isEmpty()) NextButtonFinCap = QStringLiteral("完了(&F)");
    if (BackButtonCap.isEmpty()) BackButtonCap = QStringLiteral("< 戻る(&B)");
    QObject::connect(this, &QStackedWidget::currentChanged, this, [this](int) {
        if (OnPageChanged) OnPageChanged(this);
    });
}

QWidget* TxWizard::AddPage(const QString& AName) {
    auto* page = new QWidget(this);
    page->setObjectName(AName);
    // Listed before addWidget, since adding the first page makes it current and fires
    // OnPageChanged at once.
    FPageNames.append(AName);
    addWidget(page);
    return page;
}

void TxWizard::DeletePage(Integer AIndex) {
    if (AIndex < 0 || AIndex >= count()) return;
    QWidget* page = widget(AIndex);
    removeWidget(page);
    // removeWidget only takes the page out of the stack; it stays a child of the wizard until
    // deleted.
    delete page;
    FPageNames.removeAt(AIndex);
}

void TxWizard::SetPageIndex(Integer AIndex) {
    if (AIndex >= 0 && AIndex < count()) setCurrentIndex(AIndex);
}

void TxWizard::takeOver(QWidget* AButton, void (TxWizard::*AHandler)()) {
    if (auto* b = qobject_cast<QAbstractButton*>(AButton)) {
        // Drops every connection on clicked, including those made elsewhere, so one press runs
        // just the wizard's handler.
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(b, &QAbstractButton::clicked, this, [this, AHandler] { (this->*AHandler)(); });
    } else if (auto* p = dynamic_cast<TxPlButton*>(AButton)) {
        p->OnClick = [this, AHandler](QObject*) { (this->*AHandler)(); };
    }
}

void TxWizard::SetBackButton(QWidget* AButton) {
    FBackButton = AButton;
    if (!AButton) return;
    takeOver(AButton, &TxWizard::BackClick);
    // Hidden until NextClick has moved on a page.
    AButton->hide();
    SetButtonCaption(AButton, BackButtonCap);
}

void TxWizard::SetNextButton(QWidget* AButton) {
    FNextButton = AButton;
    if (!AButton) return;
    takeOver(AButton, &TxWizard::NextClick);
    SetButtonCaption(AButton, count() == 1 ? NextButtonFinCap : NextButtonCap);
}

void TxWizard::SetLblHeader(QLabel* ALabel) {
    FLblHeader = ALabel;
    if (ALabel && currentIndex() >= 0 && currentIndex() < FHeaderCaption.size())
        ALabel->setText(FHeaderCaption[currentIndex()]);
}

void TxWizard::SetLblInfo(QLabel* ALabel) {
    FLblInfo = ALabel;
    if (ALabel && currentIndex() >= 0 && currentIndex() < FInfoCaption.size())
        ALabel->setText(FInfoCaption[currentIndex()]);
}

void TxWizard::SetHeaderCaption(const QStringList& AList) { FHeaderCaption = AList; }
void TxWizard::SetInfoCaption(const QStringList& AList) { FInfoCaption = AList; }

void TxWizard::showCaptions() {
    const int i = currentIndex();
    // An index beyond the list leaves the previous text standing.
    if (FLblHeader && i >= 0 && i < FHeaderCaption.size()) FLblHeader->setText(FHeaderCaption[i]);
    if (FLblInfo && i >= 0 && i < FInfoCaption.size()) FLblInfo->setText(FInfoCaption[i]);
}

void TxWizard::NextClick() {
    // With three pages, Next on index 1 moves to 2, switches the caption to NextButtonFinCap and
    // reports false; the following click stays on 2 and reports true.
    const bool isLast = count() == currentIndex() + 1;
    bool finished = false;
    bool allow = true;
    if (OnNextClicking) OnNextClicking(this, false, allow);
    // A refusal leaves page, captions and OnNextClick untouched.
    if (!allow) return;
    if (count() == 1 || isLast) {
        finished = true;
    } else {
        setCurrentIndex(currentIndex() + 1);
        showCaptions();
        if (FBackButton) FBackButton->show();
    }
    if (currentIndex() == count() - 1 && FNextButton) SetButtonCaption(FNextButton, NextButtonFinCap);
    if (OnNextClick) OnNextClick(this, finished);
}

void TxWizard::BackClick() {
    if (count() == 1 || currentIndex() == 0) {
        if (FBackButton) FBackButton->hide();
    } else {
        setCurrentIndex(currentIndex() - 1);
        showCaptions();
        // The page now shown has another one after it, so the finishing caption no longer applies.
        if (FNextButton) SetButtonCaption(FNextButton, NextButtonCap);
    }
    if (currentIndex() == 0 && count() > 1 && FBackButton) FBackButton->hide();
    // Runs even when no page changed, as on the first page.
    if (OnBackClick) OnBackClick(this);
}
