/*
 * Asks for a place, and for FProcType 0 and 1 also for a file name, and leaves the joined path in
 * FResultFilePath. The settings come first; SetPrepare(true) then fills the controls from them and
 * reads earlier places from the ini section into FHistoryName. Browse only changes the combo box
 * and the name field. OkClick checks both, builds the result and, with FIniWrite, has
 * RememberLocation store the place before the dialog ends with mrOk.
 */
#include "controls/z5FileOperationDlg.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <utility>

#include "controls/ControlTypes.h"
#include "controls/z5MessageDlg.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"

namespace {

// A name typed where a file name is expected must not lead out of the chosen location.
bool isPlainFileName(const QString& AName)
{
    // Both slashes count on every platform. Dots are refused only as the whole name, so a..b.txt
    // passes while ../b.txt fails on its slash.
    return !AName.contains(QLatin1Char('/')) && !AName.contains(QLatin1Char('\\'))
           && AName != QLatin1String(".") && AName != QLatin1String("..");
}

} // namespace

TFileOperationBox::TFileOperationBox(QWidget* AParent)
    : TBSDI(AParent, bsDialog)
{
    setObjectName(QStringLiteral("FileOperationBox"));
    resize(475, 267);
    pnlClient = DialogPanel(this, QRect(0, 0, 475, 146));
    pnlBottom = DialogPanel(this, QRect(0, 146, 475, 121));
    PanelHint = DialogPanel(pnlBottom, QRect(0, 0, 475, 81));
    HintArea = DialogTextArea(PanelHint, QRect(14, 10, 449, 70), true);
    btnOK = DialogButton(QStringLiteral("OK"), pnlBottom, QRect(266, 86, 90, 26));
    btnCancel = DialogButton(QStringLiteral("キャンセル"), pnlBottom, QRect(373, 86, 90, 26));
    lblMain = DialogTextArea(pnlClient, QRect(14, 17, 449, 33));
    lblFileSelect = new QLabel(QStringLiteral("保存先の場所:"), pnlClient);
    lblFileSelect->move(32, 56);
    cmbFileSelect = new TxComboBox(pnlClient);
    cmbFileSelect->setGeometry(32, 72, 361, 22);
    cmbFileSelect->setMaxVisibleItems(10);
    cmbFileSelect->view()->setMinimumWidth(500);
    btnSansyo = DialogButton(QStringLiteral("参照"), pnlClient, QRect(399, 72, 54, 21));
    btnHistDelete = DialogButton(QStringLiteral("履歴削除"), pnlClient, QRect(323, 95, 70, 21));
    lblFileName = new QLabel(QStringLiteral("ファイル名:"), pnlClient);
    lblFileName->move(32, 104);
    txtFileName = new QLineEdit(pnlClient);
    txtFileName->setGeometry(32, 120, 215, 21);
    // Tab goes down the form: the place, its buttons, the file name, then OK and Cancel.
    for (auto [before, after] : {std::pair<QWidget*, QWidget*>{cmbFileSelect, btnSansyo}, {btnSansyo, btnHistDelete},
                                 {btnHistDelete, txtFileName}, {txtFileName, btnOK}, {btnOK, btnCancel}})
        setTabOrder(before, after);

    QObject::connect(btnOK, &QPushButton::clicked, this, [this]() { OkClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this]() { done(mrCancel); });
    QObject::connect(btnSansyo, &QPushButton::clicked, this, [this]() { Browse(); });
    QObject::connect(btnHistDelete, &QPushButton::clicked, this, [this]() { HistDelete(); });

    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    FIniFolder = SysDef.INI;
    FMainCaptionColor = tcolorFromColor(palette().color(QPalette::WindowText));
    SetupKikanPanelsAndDateEdits();
    InitFlg = true;
}

TFileOperationBox::~TFileOperationBox() = default;

// False only stores the flag. True copies the settings into the controls, so they must be complete
// by then; the hints are assigned before FitHintArea asks for the needed height.
void TFileOperationBox::SetPrepare(bool Value)
{
    FPrepare = Value;
    if (!Value)
        return;
    InitDisplay();
    FitHintArea();
    FirstTimeFlg = false;
}

void TFileOperationBox::FitHintArea()
{
    // Grows but never shrinks, and a repeated call with the same need moves nothing. If 20 pixels
    // are missing, the hint panel goes from 81 to 101 high, the buttons from y 86 to 106, the
    // bottom panel from 121 to 141 and the window from 267 to 287.
    const int grow = HintAreaHeight(HintArea, this) - HintArea->height();
    if (grow <= 0)
        return;
    // Taken before the panel grows; measured afterwards, the edge at 101 would lie below the
    // buttons at 86 and they would stay put.
    const int hintBottom = PanelHint->y() + PanelHint->height();
    HintArea->resize(HintArea->width(), HintArea->height() + grow);
    PanelHint->resize(PanelHint->width(), PanelHint->height() + grow);
    for (QWidget* w : pnlBottom->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w != PanelHint && w->y() >= hintBottom - 1)
            w->move(w->x(), w->y() + grow);
    pnlBottom->resize(pnlBottom->width(), pnlBottom->height() + grow);
    resize(width(), height() + grow);
}

void TFileOperationBox::InitHint()
{
    SetControlHint(cmbFileSelect, FFolderHint);
    SetControlHint(btnSansyo, FFolderHint);
    SetControlHint(btnHistDelete, QStringLiteral("履歴を削除します。|履歴を削除します。"));
    SetControlHint(txtFileName, FFileHint);
    SetControlHint(btnOK, QStringLiteral("処理を確定します。"));
    SetControlHint(btnCancel, QStringLiteral("処理をキャンセルします。"));
}

void TFileOperationBox::InitDisplay()
{
    InitHint();
    cmbFileSelect->setEditable(false);
    const bool withName = FProcType == 0 || FProcType == 1;
    lblFileName->setVisible(withName);
    txtFileName->setVisible(withName);
    txtFileName->setText(withName ? FDefaultFile : QString());
    btnHistDelete->setVisible(FIniWrite);
    setWindowTitle(FWindowTitle);
    lblMain->setText(FMainCaption);
    QPalette pal = lblMain->palette();
    pal.setColor(QPalette::WindowText, colorFromTColor(FMainCaptionColor));
    lblMain->setPalette(pal);
    lblFileSelect->setText(FFileCaption);
    lblFileSelect->adjustSize();

    cmbFileSelect->clear();
    FHistory.clear();
    FHistoryName.clear();
    // All three parts are needed. Otherwise nothing is read, and an empty FIniFullPath also keeps
    // RememberLocation from writing.
    if (!FIniFolder.isEmpty() && !FIniFile.isEmpty() && !FIniSection.isEmpty()) {
        FIniFullPath = QDir(FIniFolder).filePath(FIniFile);
        QString text;
        try {
            pcReadIniSection(FIniFullPath, FIniSection, text);
        } catch (const std::exception&) {
            text.clear(); // an unreadable history offers the default folder only
        }
        FHistory = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Every line counts, whatever its key; a key given twice keeps its first value.
        QHash<QString, QString> firstValue;
        QStringList keys;
        for (QString line : std::as_const(FHistory)) {
            line.remove(QLatin1Char('\r'));
            const int eq = line.indexOf(QLatin1Char('='));
            // Drops lines without an equals sign or without a key. Later equals signs stay in the
            // value, as only the first one splits.
            if (eq <= 0)
                continue;
            const QString key = line.left(eq).toCaseFolded();
            if (!firstValue.contains(key))
                firstValue.insert(key, line.mid(eq + 1));
            keys << key;
        }
        // Case does not tell keys apart, so HIST1=A, HIST2=B, hist1=C yields A, B, A.
        for (const QString& key : std::as_const(keys))
            FHistoryName << firstValue.value(key);
    }
    cmbFileSelect->addItems(FHistoryName);
    // The default folder goes last unless the history has it, so the list has at least one entry
    // and a remembered place comes before the default.
    if (!FHistoryName.contains(FDefaultFolder))
        cmbFileSelect->addItem(FDefaultFolder);
    cmbFileSelect->setCurrentIndex(0);
}

void TFileOperationBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    CommonDialogShown(this);
    if (txtFileName->isVisibleTo(this) && txtFileName->isEnabled())
        txtFileName->setFocus();
    else
        cmbFileSelect->setFocus();
}

void TFileOperationBox::SelectLocation(const QString& AFolder)
{
    // An exact match is reused instead of listed twice. Only the combo box changes here;
    // FHistoryName waits for RememberLocation.
    int i = cmbFileSelect->findText(AFolder);
    if (i < 0) {
        cmbFileSelect->insertItem(0, AFolder);
        i = 0;
    }
    cmbFileSelect->setCurrentIndex(i);
}

int TFileOperationBox::ExecFileDialog(QFileDialog& ADialog)
{
    return ADialog.exec();
}

void TFileOperationBox::Browse()
{
    if (FProcType == 2 || FProcType == 3) {
        QString folder = cmbFileSelect->currentText();
        if (fnSelectFolder(QStringLiteral("フォルダの選択"), folder))
            SelectLocation(fnExcludeBackslash(folder));
        return;
    }
    QString folder = fnExcludeBackslash(cmbFileSelect->currentText());
    // Saving starts in the default folder regardless of the combo box; opening does so only if the
    // listed place is empty or not a folder.
    if (FProcType == 1 || folder.isEmpty() || !QFileInfo(folder).isDir()) // check-sources: outside data roots
        folder = FDefaultFolder;
    QString name = fnTrimZenkaku(txtFileName->text());
    if (name.isEmpty())
        name = FDefaultFile;

    QFileDialog dlg(this, QStringLiteral("ファイルの選択"), folder);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(FProcType == 1 ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(FProcType == 1 ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QStringList filters;
    // The description Text with the extension txt gives Text (*.txt *.TXT); both spellings are
    // listed for systems where case counts.
    if (!FDefaultFileFilter.isEmpty() && !FDefaultExt.isEmpty())
        filters << QStringLiteral("%1 (*.%2 *.%3)")
                       .arg(FDefaultFileFilter, FDefaultExt.toLower(), FDefaultExt.toUpper());
    filters << QStringLiteral("すべてのﾌｧｲﾙ (*)");
    dlg.setNameFilters(filters);
    if (!FDefaultExt.isEmpty())
        dlg.setDefaultSuffix(FDefaultExt);
    dlg.selectFile(name);
    if (ExecFileDialog(dlg) != QDialog::Accepted || dlg.selectedFiles().isEmpty())
        return;
    const QFileInfo chosen(dlg.selectedFiles().first()); // check-sources: names only
    SelectLocation(chosen.absolutePath());
    txtFileName->setText(chosen.fileName());
}

void TFileOperationBox::OkClick()
{
    setResult(0);
    const bool withName = FProcType == 0 || FProcType == 1;
    const QString name = fnTrimZenkaku(txtFileName->text());
    if (withName && (name.isEmpty() || !isPlainFileName(name))) {
        QMessageBox::information(this, windowTitle(),
                                 QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\n"),
                                 QMessageBox::Yes);
        return;
    }
    QString location = cmbFileSelect->currentText();
    // A copy, because fnCheckWriteFolder may put another folder in it, and the two are compared
    // below. If it returns false, the dialog stays open.
    QString checked = location;
    if (!fnCheckWriteFolder(checked))
        return;
    // The replacement has to be selected as well, since RememberLocation reads the combo box and
    // would otherwise store the old place.
    if (fnExcludeBackslash(checked) != fnExcludeBackslash(location)) {
        location = fnExcludeBackslash(checked); // the guard offered another folder
        SelectLocation(location);
    }
    // With a name, /data and a.csv become /data/a.csv; without one the place is returned as it
    // stands.
    FResultFilePath = withName ? QDir(fnExcludeBackslash(location)).filePath(name) : location;
    if (FIniWrite)
        RememberLocation();
    done(mrOk);
}

void TFileOperationBox::RememberLocation()
{
    const QString shown = cmbFileSelect->currentText();
    // Moves the place to the front without a duplicate: A, B, C with B shown becomes B, A, C.
    FHistoryName.removeAll(shown);
    FHistoryName.prepend(shown);
    QStringList lines;
    // At most eight lines are written, numbered from HIST1. The folder is inserted last so that a
    // %1 in its name is not taken for a place marker.
    for (int i = 0; i < FHistoryName.size() && i < 8; ++i)
        lines << QStringLiteral("HIST%1=%2").arg(i + 1).arg(FHistoryName[i]);
    FHistory = lines;
    // Without an ini path the history lives only in this dialog object.
    if (FIniFullPath.isEmpty())
        return;
    try {
        pcWriteIniSection(FIniFullPath, FIniSection, lines);
    } catch (const std::exception& e) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(e.what()));
    }
}

void TFileOperationBox::HistDelete()
{
    InitMessage2InfoRec(3, MessageInfoRec);
    MessageInfoRec.Caption[0].Text = QStringLiteral("履歴を削除します。よろしいですか？");
    if (ShowMessageBox2(MessageInfoRec) != mrOk)
        return;
    const QString shown = cmbFileSelect->currentText();
    cmbFileSelect->clear();
    cmbFileSelect->addItem(shown);
    cmbFileSelect->setCurrentIndex(0);
    // With the list empty, RememberLocation makes the shown place the only entry, HIST1, and
    // writes it at once, so a later Cancel does not undo the deletion.
    FHistoryName.clear();
    RememberLocation();
}

void TFileOperationBox::FormClose(QObject* Sender, TCloseAction& Action)
{
    TBSDI::FormClose(Sender, Action);
    // Set after the base call so that it overrides whatever the base chose; the form is hidden,
    // not destroyed.
    Action = caHide;
}
