/*
 * Builds the wizard window, takes it through its start and logon, and lets everything go at the
 * end. The constructor lays out the pages. FormCreate then reads the arguments and creates the
 * export object, which InitForm needs for the window title before it makes the data module DM. The
 * first showing queues the logon, which uses DM, so both calls must come before it. FormDestroy
 * undoes all this once and reports EndState to the host window, if there is one.
 */
#include "app/main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QHeaderView>
#include <QStyle>
#include <QTimer>

#include <cstdio>

#include "app/AppIniCreate.h"
#include "app/AppStartup.h"
#include "app/Logon.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/xKikanPanel16.h"
#include "controls/xWizard.h"
#include "core/DataModule.h"
#include "core/uAccClasses.h"
#include "core/uAccServices.h"
#include "datamgmt/z5ComDataSentaku.h"
#include "core/uAccFunction2.h"
#include "core/z5AppInfo.h"
#include "datamgmt/DataCommand.h"
#include "export/ComRendo.h"
#include "export/hj21.h"
#include "platform/win/host_window.h"
#include "platform/win/shell_folders.h"

const QString RendoProgramName = QStringLiteral("ovren-rendo");

namespace {

// Design size of the form's client area (96 pixels per inch).
constexpr int FormWidth = 560;
constexpr int FormHeight = 400;
// The wizard takes the upper 350 of 400 pixels; the buttons stand in the strip below, from 362 to
// 388.
constexpr int PageHeight = 350;

QPlainTextEdit* makeMemo(QWidget* parent, const QRect& r) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setGeometry(r);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = memo->palette();
    // Without a colour group the base colour is set for all groups, so the memo blends into its
    // parent and reads like a label.
    pal.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    // The introduction stands on a disabled panel but stays readable.
    pal.setColor(QPalette::Disabled, QPalette::Text, pal.color(QPalette::Active, QPalette::Text));
    pal.setColor(QPalette::Disabled, QPalette::Base, parent->palette().color(QPalette::Window));
    memo->setPalette(pal);
    return memo;
}

// The default width is the form's 560 pixels less a 16-pixel margin on each side.
QLabel* makeLabel(QWidget* parent, const QString& text, int x, int y, int w = 528, int h = 20) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, w, h);
    return label;
}

} // namespace

// While a command runs, the keys, clicks and shortcuts aimed at the wizard's own window go nowhere
// (the boxes and dialogs of the command are windows of their own): an Esc would ask to end the
// wizard, and Next would check a page whose data is still being opened.
class TForm1::CommandInput final : public QObject {
public:
    // As a child of the form the filter is deleted with it, and Qt then drops it from the
    // application's filter list.
    explicit CommandInput(TForm1& AForm) : QObject(&AForm), FForm(AForm) {}
    bool eventFilter(QObject* AObject, QEvent* AEvent) override {
        // The filter sees the events of every object in the GUI thread, so the cheap depth test
        // comes first. The widget test also makes the cast below valid.
        if (FForm.FCommandDepth == 0 || !AObject->isWidgetType()) return false;
        if (AEvent->type() != QEvent::Shortcut && !CommandGate::isUserInput(AEvent->type())) return false;
        if (static_cast<QWidget*>(AObject)->window() != &FForm) return false;
        // Returning true is what stops the delivery; ignore() additionally leaves the event marked
        // as not accepted.
        AEvent->ignore();
        return true;
    }

private:
    TForm1& FForm;
};

TForm1::TForm1(QWidget* AParent) : QDialog(AParent) {
    // The progress dialog finds its owner window by a named widget.
    setObjectName(QStringLiteral("Form1"));
    // A fixed dialog window with the system menu only, centred on the screen.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(FormWidth, FormHeight);
    buildPages();
    installCloseSignal();
    // Installed on the application because a filter on the form itself would not see events sent
    // straight to its child widgets.
    qApp->installEventFilter(new CommandInput(*this));
}

// FormDestroy returns at once if it has already run, so an explicit call before the destruction is
// allowed.
TForm1::~TForm1() { FormDestroy(); }

// Creates the controls as children of their pages, so a control lives no longer than its page. The
// captions passed to AddPage are the keys deletePage searches for and must match the names used in
// FormCreate.
void TForm1::buildPages() {
    Wizard1 = new TxWizard(this);
    Wizard1->setGeometry(0, 0, FormWidth, PageHeight);

    // The design order; the creation deletes the pages this program does not use.
    QWidget* page1 = Wizard1->AddPage(QStringLiteral("page1"));
    QWidget* page2 = Wizard1->AddPage(QStringLiteral("page2"));
    QWidget* page3 = Wizard1->AddPage(QStringLiteral("page3"));
    for (const char* unused : {"page6", "page7", "page8"})
        Wizard1->AddPage(QString::fromLatin1(unused));
    QWidget* page9 = Wizard1->AddPage(QStringLiteral("page9"));
    Wizard1->AddPage(QStringLiteral("page10"));
    QWidget* page4 = Wizard1->AddPage(QStringLiteral("page4"));
    QWidget* page5 = Wizard1->AddPage(QStringLiteral("page5"));

    // page1: the introduction on a disabled panel.
    auto* panel1 = new QFrame(page1);
    panel1->setGeometry(16, 16, 528, 318);
    Memo1a = makeMemo(panel1, QRect(0, 0, 528, 60));
    Memo1b = makeMemo(panel1, QRect(0, 70, 528, 240));
    panel1->setEnabled(false);

    // page2: the company data.
    Label2a = makeLabel(page2, QString(), 16, 16);
    btnDataSentaku = new QPushButton(QStringLiteral("データ選択を開く"), page2);
    btnDataSentaku->setGeometry(16, 44, 140, 26);
    listDataInfo = new QTableWidget(0, 2, page2);
    listDataInfo->setGeometry(16, 80, 415, 210);
    listDataInfo->setHorizontalHeaderLabels({QStringLiteral("項目"), QStringLiteral("内容")});
    listDataInfo->setColumnWidth(0, 150);
    // The two columns take 150 + 261 = 411 of the grid's 415 pixels, which leaves room for the
    // frame without a horizontal scroll bar.
    listDataInfo->setColumnWidth(1, 261);
    listDataInfo->verticalHeader()->setVisible(false);
    listDataInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    makeLabel(page2, QStringLiteral("対象のデータが正しく指定されているか確認し、[次へ]をクリックしてください。"), 16, 306);

    // page3: the calculation conditions.
    makeLabel(page3, QStringLiteral("計算条件を指定してください。"), 16, 16);
    auto* periodBox = new QGroupBox(QStringLiteral("計算対象期間"), page3);
    periodBox->setGeometry(16, 40, 528, 160);
    xKikanPanel3a = new TxKikanPanel16(periodBox);
    // Sixteen buttons wide enough for two full-width digits each.
    xKikanPanel3a->setGeometry(12, 28, 16 * 24 + 8, 28);
    lblKikanComment = makeLabel(periodBox,
                                QStringLiteral("期首月～６ヶ月目までを選ぶと上期、７ヶ月目以降を選ぶと通期として処理します。"),
                                12, 132, 504);
    lblKikanComment->setVisible(false);
    auto* taxBox = new QGroupBox(QStringLiteral("消費税計算区分"), page3);
    taxBox->setGeometry(16, 210, 528, 60);
    RadioButton3a = new QRadioButton(QStringLiteral("税込み"), taxBox);
    RadioButton3a->setGeometry(16, 26, 120, 22);
    RadioButton3b = new QRadioButton(QStringLiteral("税抜き"), taxBox);
    RadioButton3b->setGeometry(150, 26, 120, 22);
    // Radio buttons with the same parent exclude each other, so checking one here is enough to
    // give the group a defined start.
    RadioButton3a->setChecked(true);
    makeLabel(page3, QStringLiteral("計算条件が正しく指定されているか確認し、[次へ]をクリックしてください。"), 16, 306);

    // page9: the choices of the statement of changes in net assets and the general ledger.
    buildPage9(page9);

    // page4: the intermediate file (stand-alone only).
    Label4a = makeLabel(page4, QString(), 16, 16);
    auto* fileBox = new QGroupBox(QStringLiteral("中間ﾌｧｲﾙ"), page4);
    fileBox->setGeometry(16, 48, 528, 64);
    Edit4a = new QLineEdit(fileBox);
    Edit4a->setGeometry(12, 26, 416, 24);
    BitBtn4a = new QPushButton(QStringLiteral("参照"), fileBox);
    BitBtn4a->setGeometry(436, 25, 80, 26);
    makeLabel(page4, QStringLiteral("中間ファイル名が正しく指定されているか確認し、[次へ]をクリックしてください。"), 16, 306);

    // page5: the summary.
    Memo5a = makeMemo(page5, QRect(16, 12, 528, 44));
    Memo5a->setPlainText(QStringLiteral("以上で設定が完了しました。\n内容を確認し、よろしければ[完了]をクリックしてください。"));
    Memo5b = new QPlainTextEdit(page5);
    Memo5b->setGeometry(16, 60, 528, 280);
    Memo5b->setReadOnly(true);
    Memo5b->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // These buttons belong to the form, not to a page, so they stay through page changes. Wizard1
    // is given both below.
    Button1 = new QPushButton(this);
    Button1->setGeometry(270, 362, 90, 26);
    Button2 = new QPushButton(this);
    Button2->setGeometry(366, 362, 90, 26);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setGeometry(462, 362, 86, 26);
    Wizard1->SetBackButton(Button1);
    Wizard1->SetNextButton(Button2);
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { btnCancelClick(); });
    xAnimeProgressDialog1 = new TxAnimeProgressDialog(this);
    connectWizard();
}

QStringList TForm1::PageNames() const { return Wizard1->Pages(); }

QString TForm1::CurrentPageName() const {
    const QStringList names = Wizard1->Pages();
    const int i = Wizard1->PageIndex();
    // An index outside the list gives an empty name, so callers need no range check of their own.
    return i >= 0 && i < names.size() ? names.at(i) : QString();
}

// Looks the page up by caption because each deletion shifts the indexes behind it. An unknown or
// already deleted caption is ignored.
void TForm1::deletePage(const QString& AName) {
    const int i = Wizard1->Pages().indexOf(AName);
    if (i >= 0) Wizard1->DeletePage(i);
}

// Does not return: once the operator has closed the box the exception leaves FormCreate, so the
// steps after a failed check never run.
void TForm1::stop(const QString& AMessage) {
    ShowMessageText(1, AMessage, {mbOK});
    throw EProgramStop();
}

void TForm1::FormCreate(const QStringList& AArgs) {
    pub_fnMenuQuery = fnMainMenuQuery;
    pub_fnSyoriKidou = fnMainSyoriKidou;
    pub_fnDataKensyou = fnMainDataKensyou;
    // The Windows drive: the system drive, "/".
    FWindowsDrive = platform::systemDrive();
    // Failure is assumed from the start, so a stop in any later step reports esSippai to the host
    // unless something else sets the state.
    EndState = esSippai;
    Wizard1->SetPageIndex(0);

    TCommandLine line;
    if (!fnReadCommandLine(AArgs, line)) stop(MsgBadArguments);
    PHandle = line.PHandle;
    MessageID = line.MessageID;
    FunctionID = line.FunctionID;
    ExpFilePath = line.ExpFilePath;
    if (line.HostGiven()) {
        // The host window stays disabled while the wizard runs. FormDestroy enables it again, also
        // after a stop further down, provided the form is destroyed.
        FHostDisabled = true;
        platform::HostWindowLink(PHandle).disable();
        deletePage(QStringLiteral("page4"));
        // The host's output path is checked before any work, as the wizard checks its own.
        if (const QString refusal = fnCheckOutputPath(ExpFilePath); !refusal.isEmpty()) stop(refusal);
    }

    const QString programFile = ProgramFileInSettingsRoot(RendoProgramName);
    SetAppInfoDefaults(AppInfo);
    // 1 means the settings were read; any other value selects the texts of the failure line and
    // the box. The defaults are set first.
    const Integer read = ReadAppInfo(programFile, AppInfo);
    if (read != 1) {
        // The box names no folder: the terminal (or the journal of a start from the desktop's
        // menu) hears which file was looked for.
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     AppInfoFailureLine(read, programFile).toLocal8Bit().constData());
        std::fflush(stderr);
        stop(AppInfoFailureText(read));
    }
    // An exact, case-sensitive match gives 1; an empty or different value gives 0.
    OemEdition = AppInfo.OEM == QLatin1String("HarvoltData") ? 1 : 0;
    pcCopyAppInfo();

    DataExpInfo = std::make_unique<THojinZeiDataExport>(programFile, ExpFilePath, FunctionID);
    // An empty RENDOSAKIAPP after ObjectInit is taken as failed initialisation, so this must run
    // before the version check and the texts below use the object's fields.
    DataExpInfo->ObjectInit();
    if (DataExpInfo->RENDOSAKIAPP.isEmpty())
        stop(QStringLiteral("起動情報の初期化に失敗しました。アプリケーションを強制終了します。"));
    if (!fnCheckVersion(DataExpInfo->PGVER, DataExpInfo->VMZPERMITVER))
        stop(fnVersionRefusalText(AppInfo.AppTitle, DataExpInfo->VMZPERMITVER));

    FMyDoc = platform::documentsFolder();
    FZenkaiDataPath.clear();
    FDataSentakuFlg = false;
    setWindowTitle(DataExpInfo->RENDOCAPTION);

    const QString& pgName = DataExpInfo->PGNAME;
    const QString& target = DataExpInfo->RENDOSAKIAPP;
    Memo1a->clear();
    // arg() with two strings fills both places in one pass, so a program name that itself contains
    // "%2" is not substituted again.
    Memo1a->appendPlainText(
        // The line breaks after the two names, so that the memo never splits a word of the sentence.
        PHandle == 0 ? QStringLiteral("『%1』から『%2』へ\nデータを連動させるための中間ファイルを作成します。").arg(pgName, target)
                     : QStringLiteral("『%1』から『%2』へ\nデータの連動を行います。").arg(pgName, target));
    Memo1b->clear();
    Memo1b->appendPlainText(QStringLiteral("『%1』が起動している場合は終了してください。").arg(pgName));
    for (int i = 0; i < 5; ++i) Memo1b->appendPlainText(QString());
    Memo1b->appendPlainText(QStringLiteral("作成を始めるには[次へ]をクリックしてください。"));
    Label2a->setText(QStringLiteral("連動元となる対象データを「データ選択を開く」ボタンを押して指定します。"));
    if (PHandle == 0 && Label4a)
        Label4a->setText(QStringLiteral("連動先となる『%1』で使用する中間ファイルを指定します。").arg(target));

    for (const char* unused : {"page6", "page7", "page8", "page10"}) deletePage(QString::fromLatin1(unused));

    xKikanPanel3a->setEnabled(false);
    xKikanPanel3a->setEnabled(true);
    xKikanPanel3a->SetKikanMove(false);
    SakuseiCheck9->setChecked(true);
    // setChecked() emits no clicked(), so the handler is called directly to bring the page in line
    // with the check box.
    SakuseiCheck9Click();
    cboxMotochoSakusei->setChecked(true);
    // Edit4a is null once page4 has been deleted for a host. The path shown is the export
    // object's, not the form's own ExpFilePath.
    if (Edit4a) Edit4a->setText(DataExpInfo->ExpFilePath);
}

// Fills the shared SysDef with sizes, folders and fonts, then reads the local settings. The two
// callbacks let that reading create the local file or ask the operator for the server settings.
// Exceptions pass through to InitForm.
void TForm1::pcInitEnvironment() {
    SysDef.MenuBarHeight = fontMetrics().height() + 8;
    SysDef.TittleHeight = style()->pixelMetric(QStyle::PM_TitleBarHeight);
    SysDef.FlameHeight = style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3;
    pcInitFolders(ProgramFileInSettingsRoot(RendoProgramName));
    const auto fontInfo = [this] {
        TFontInfo f;
        f.Name = font().family();
        // pointSize() is -1 for a font whose size was set in pixels.
        f.Size = font().pointSize();
        f.Height = fontMetrics().height();
        return f;
    };
    SysDef.DefaultFont = fontInfo();
    SysDef.NowFont = fontInfo();
    pcReadLocalSettings([this] { return fnMakeLocalIni(); }, [this] { return fnAskServerSettings(); });
}

// The box is never shown here; it serves only for its InitFlg check. A false from that check
// returns without a message, while a failed file creation is reported.
bool TForm1::fnMakeLocalIni() {
    TAppIniCreateBox box(nullptr);
    if (!box.InitFlg()) return false;
    QString error;
    if (MakeLocalIniFile(1, &error)) return true;
    ShowMessageText(1, error, {mbOK});
    return false;
}

bool TForm1::fnAskServerSettings() {
    TAppIniCreateBox box(nullptr);
    return box.InitFlg() && box.exec() == QDialog::Accepted;
}

bool TForm1::InitForm() {
    // The general text is set first: an EStartupError replaces it with its own message, while any
    // other standard exception leaves it standing.
    FErrorMessage = MsgInitFailed.arg(QString());
    bool success = false;
    try {
        pcInitEnvironment();
        setWindowTitle(DataExpInfo->RENDOCAPTION);
        delete DM;
        // Owned by the application, so destroying the form does not take the data module along. A
        // repeated call replaces the earlier one.
        DM = new TDM(qApp);
        success = true;
    } catch (const EStartupError& e) {
        FErrorMessage = e.Message;
    } catch (const std::exception&) {
    }
    if (!success) ShowMessageText(1, FErrorMessage, {mbYes});
    return success;
}

void TForm1::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A window gets a show event each time it reappears, so the flag keeps the logon to one run.
    // It is not set while LogonOnFirstShow is off.
    if (FShownOnce || !LogonOnFirstShow) return;
    FShownOnce = true;
    // The logon runs once the window stands on the screen.
    QTimer::singleShot(0, this, [this] { HandleShowingChanged(); });
}

bool TForm1::fnLogon() {
    TLogonBox box(nullptr);
    if (!box.InitFlg()) return false;
    FLogOn = box.exec() == QDialog::Accepted;
    // Separates a refusal by the operator from a failed logon: a box rejected without Failed()
    // makes ExitStatus give 1 instead of 2, while EndState stays at 2.
    FLogonCancelled = !FLogOn && !box.Failed();
    return FLogOn;
}

void TForm1::HandleShowingChanged() {
    // repaint() draws at once instead of queueing, so the window is complete before the modal
    // logon box appears over it.
    repaint();
    SysDef.AppName = QStringLiteral("Ovren連動コンポーネント");
    FDefConnected = fnLogon();
    if (!FDefConnected) {
        // The connection may be open although the logon did not succeed. It is closed here because
        // pcCloseData skips this database when FDefConnected is false.
        if (DM && DM->IBDatabaseDEF.Connected()) DM->IBDatabaseDEF.Close();
        hide();
        // quit() only asks the event loop to end and then returns, so the function must leave by
        // itself.
        QCoreApplication::quit();
        return;
    }
    if (!DM->fnGetSYSDEF()) {
        // The logon had succeeded, so its row is removed here; clearing FDefConnected next keeps
        // pcCloseData from doing it a second time.
        DeleteOwnLogonRow(*DM);
        FDefConnected = false;
        hide();
        QCoreApplication::quit();
        return;
    }
    DM->SetGengoRecord();
}

void TForm1::FormDestroy() {
    if (FDestroyed) return;
    FDestroyed = true;
    // Done before anything is freed, so that a close request arriving late cannot call into a form
    // being taken apart.
    removeCloseSignal();
    // A form that ends without its close (a test, a start that stopped) still lets go.
    try {
        // After a normal close EndRun returns at once because FClosed is set, unless the display
        // has been lost.
        if (DM) EndRun();
    } catch (const std::exception& e) {
        qWarning("FormDestroy: %s", e.what());
    }
    // The host hears of the end however freeing goes.
    try {
        // A separate try block, so an error while closing the data does not keep the export object
        // from being released.
        if (DataExpInfo) {
            DataExpInfo->ObjectFree();
            // Releasing the export object writes the linkage settings file.
            DataExpInfo.reset();
        }
        FDataSentakuList.reset();
        FDataInfomation.reset();
        FCloudShareTsuusin.reset();
    } catch (const std::exception& e) {
        qWarning("FormDestroy: %s", e.what());
    }
    pub_fnMenuQuery = nullptr;
    pub_fnSyoriKidou = nullptr;
    pub_fnDataKensyou = nullptr;
    // Zero means a stand-alone start with no one to tell. Otherwise the host is enabled before the
    // message is posted, so it can take input again when it handles the result; a cancelled run,
    // for example, posts FunctionID with end state 1.
    if (PHandle != 0) {
        const platform::HostWindowLink host(PHandle);
        host.activate();
        host.enable();
        host.postMessage(quint32(MessageID), FunctionID, EndState);
    }
}
