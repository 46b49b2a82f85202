// The wizard's pages: the checks when a page is left with Next, the period rules of the
// calculation page, the output file of page4 and the summary of the last page.
#include "app/main.h"

#include <QDir>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>

#include "app/AppStartup.h"
#include "app/main_rules.h"
#include "controls/xKikanPanel16.h"
#include "controls/xWizard.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "export/hj21.h"

namespace {

// One picker for the whole program, made on first use. While it is empty, BitBtn4aClick opens the
// real dialog.
TSaveFilePicker& savePicker() {
    static TSaveFilePicker picker;
    return picker;
}

// AFile is written only when a file was chosen; after a cancel it is left as it was.
bool realSaveDialog(const TSaveFileRequest& ARequest, QString& AFile) {
    QFileDialog dialog(QApplication::activeWindow(), ARequest.Title, ARequest.Folder, ARequest.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ARequest.DefaultExt);
    if (!ARequest.FileName.isEmpty()) dialog.selectFile(ARequest.FileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    AFile = dialog.selectedFiles().first();
    return true;
}

} // namespace

// Gives back the picker that was set before, so that the caller can restore it afterwards. An
// empty one brings the real dialog back.
TSaveFilePicker SetSaveFilePicker(TSaveFilePicker APicker) { return std::exchange(savePicker(), std::move(APicker)); }

void TForm1::connectWizard() {
    Wizard1->OnNextClicking = [this](QObject* sender, bool finalState, bool& allow) {
        Wizard1NextClicking(sender, finalState, allow);
    };
    Wizard1->OnNextClick = [this](QObject* sender, bool finalState) { Wizard1NextClick(sender, finalState); };
    Wizard1->OnPageChanged = [this](QObject* sender) { Wizard1PageChanged(sender); };
    QObject::connect(xKikanPanel3a, &TxKikanPanelBase::mouseUp, this, [this] { xKikanPanel3aMouseUp(); });
    // The path controls may not exist, so the button is tested here and Edit4a wherever it is
    // used.
    if (BitBtn4a) QObject::connect(BitBtn4a, &QPushButton::clicked, this, [this] { BitBtn4aClick(); });
    QObject::connect(btnDataSentaku, &QPushButton::clicked, this, [this] { btnDataSentakuClick(); });
}

void TForm1::Wizard1NextClicking(QObject*, bool FinalState, bool& AllowChange) {
    // Finish runs Wizard1NextClick; nothing is checked here then.
    if (FinalState) return;
    // Refused until shown otherwise: every early return below and every exception keeps the page,
    // and only the last line allows the change. A page without a branch here passes unchecked.
    AllowChange = false;
    const QString page = CurrentPageName();
    try {
        if (page == QLatin1String("page2")) {
            if (!fnCheckPage2()) return;
            lblKikanComment->setVisible(true);
            if (!fnSetWariateList()) return;
        } else if (page == QLatin1String("page3")) {
            pcLeavePage3();
            // With a host there is no output path to wait for, so the summary is made here. In
            // stand-alone use it is made when page4 is left, once the path has passed its checks.
            if (PHandle != 0) pcMakeSummary();
        } else if (page == QLatin1String("page4")) {
            if (!fnCheckPage4()) return;
            pcMakeSummary();
        } else if (page == QLatin1String("page9")) {
            if (!fnCheckPage9()) return;
        }
    } catch (const std::exception& e) {
        // A page that cannot be checked is not left.
        pcShowErrorDetail(fnErrorText(e), QString(), mtError);
        return;
    }
    AllowChange = true;
}

void TForm1::Wizard1PageChanged(QObject*) {
    if (CurrentPageName() == QLatin1String("page2") && listDataInfo->rowCount() == 0) btnDataSentaku->setFocus();
}

// Besides the check, this loads the data's values into the calculation page. Going back to page2
// and on again therefore replaces a period or tax choice made earlier with the data's defaults.
bool TForm1::fnCheckPage2() {
    if (SysDef.IBPATHDAT.isEmpty() || listDataInfo->rowCount() == 0) {
        ShowMessageText(0,
                        QStringLiteral("会計データの選択が行われていません。\r"
                                       "「データ選択を開く」ボタンを押して選択して下さい。"),
                        {mbOK});
        btnDataSentaku->setFocus();
        return false;
    }
    xKikanPanel3a->SetKikan(AccInf.KISHU, AccInf.KIMATU, AccInf.KAISI, AccInf.SIME);
    xKikanPanel3a->SetStno(AccInf.StartMNum);
    xKikanPanel3a->SetEdno(AccInf.EndMNum);
    const Integer tax = DM ? DM->GetOutputZeikbn(AccInf.TAXDEFUH, 0, 0) : AccInf.TAXDEFUH;
    // 0 selects included and 1 excluded; any other value leaves the radio buttons as they are.
    if (tax == 0) RadioButton3a->setChecked(true);
    if (tax == 1) RadioButton3b->setChecked(true);
    pcSetExportDataInfo(*DataExpInfo);
    return true;
}

void TForm1::xKikanPanel3aMouseUp() {
    // When KikanMove() is false the start goes back to StartMNum first, because the rule reads
    // Stno from the panel just after.
    if (!xKikanPanel3a->KikanMove()) xKikanPanel3a->SetStno(AccInf.StartMNum);
    const TKikanRuleResult r =
        fnKikanRule(xKikanPanel3a->Stno(), xKikanPanel3a->Edno(), TKikanRuleMoment::PanelClick);
    if (!r.Message.isEmpty()) ShowMessageText(2, r.Message, {mbOK});
    xKikanPanel3a->SetStno(r.Stno);
    xKikanPanel3a->SetEdno(r.Edno);
}

// The rule runs here too, since the operator may never have clicked the panel. It must come before
// pcMakeSummary, which reads the corrected period back from the panel.
void TForm1::pcLeavePage3() {
    const TKikanRuleResult r =
        fnKikanRule(xKikanPanel3a->Stno(), xKikanPanel3a->Edno(), TKikanRuleMoment::LeavePage);
    xKikanPanel3a->SetStno(r.Stno);
    xKikanPanel3a->SetEdno(r.Edno);
    if (!r.Message.isEmpty()) ShowMessageText(2, r.Message, {mbOK});
}

// The name is checked first and the path only if the name passed, so the operator sees one refusal
// at a time. Without a path field there is nothing to check.
bool TForm1::fnCheckPage4() {
    if (!Edit4a) return true;
    // The shared check refuses a missing or unwritable folder, a folder, and the root; a bare
    // file name goes into the documents folder, as the summary shows it.
    const QString path = fnOutputFilePath(Edit4a->text(), FMyDoc);
    QString refusal = fnCheckOutputName(path);
    if (refusal.isEmpty()) refusal = fnCheckOutputPath(path);
    if (refusal.isEmpty()) return true;
    ShowMessageText(0, refusal, {mbOK});
    SetButtonCaption(Button2, QStringLiteral("次へ(&N) >"));
    return false;
}

void TForm1::BitBtn4aClick() {
    if (!Edit4a) return;
    const QFileInfo current(Edit4a->text()); // check-sources: outside data roots
    TSaveFileRequest request;
    request.Title = QStringLiteral("中間ﾌｧｲﾙの指定");
    request.Folder = FMyDoc;
    // A bare name such as a.xml would be resolved against the working directory, which does exist;
    // asking for a slash keeps the dialog in the documents folder then. With /data/a.xml it opens
    // in /data if that folder exists.
    if (!Edit4a->text().isEmpty() && current.dir().exists() && Edit4a->text().contains(QLatin1Char('/')))
        request.Folder = current.absolutePath();
    request.Filter = QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML);;すべてのﾌｧｲﾙ(*.*) (*)");
    request.DefaultExt = QStringLiteral("xml");
    if (current.isFile()) request.FileName = current.fileName();
    QString chosen;
    const TSaveFilePicker& picker = savePicker();
    // A cancel leaves the field untouched. The chosen path is not checked here but on Next, by
    // fnCheckPage4.
    if (picker ? picker(request, chosen) : realSaveDialog(request, chosen)) Edit4a->setText(chosen);
}

// The period, tax and path go into the export object first, because fnSummaryLines takes its
// values from there.
void TForm1::pcMakeSummary() {
    Memo5b->clear();
    pcSetExportKikan(*DataExpInfo, xKikanPanel3a->Stno(), xKikanPanel3a->Edno(), xKikanPanel3a->LastNo(),
                     RadioButton3a->isChecked() ? 0 : 1);
    QString output;
    if (PHandle == 0 && Edit4a) {
        DataExpInfo->ExpFilePath = fnOutputFilePath(Edit4a->text(), FMyDoc);
        output = DataExpInfo->ExpFilePath;
    }
    const QStringList lines = fnSummaryLines(*DataExpInfo, xKikanPanel3a->LastNo(), PHandle == 0, output);
    Memo5b->setPlainText(lines.join(QLatin1Char('\n')));
    // Converted only after the lines are made, as they need the plain 0 or 1 of the radio buttons.
    // pcSetExportKikan sets that choice afresh on each run, so a converted value is not converted
    // again.
    if (DM) DataExpInfo->TaxUH = DM->GetSyuukeiZeikbn(DataExpInfo->TaxUH, 0, 0);
}
