#include "datamgmt/z5ServerSentaku.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>

#include <sys/stat.h>

#include "controls/xAnimeProgressDialog.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccMessage.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/DataStateBox.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/z5DataSentaku.h"
#include "datamgmt/z5DataSyosaiInfo.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/files/trash.h"
#include "platform/win/drive_table.h"

namespace {

// A folder as this machine names it (the rows keep share folders in the peers' drive form).
QString local(const QString& APath) { return platform::resolveDrivePath(fnExcludeBackslash(APath)); }

// The folder a share folder is reached from: the folder its drive letter stands for (a path
// without a letter: its own parent folder). Below it no link is followed.
QString shareRoot(const QString& APath) {
    return platform::isDrivePath(APath) ? platform::driveFolder(APath.at(0)) : QFileInfo(local(APath)).path();
}

// The door of the share a folder lies on (its share root), with the folder's name below it; every
// file operation on the share goes through it. The enrolled root's door where the dialog holds
// one, so the root is the folder opened when it was chosen; a share root no dialog holds is
// opened by its own name (the drive's folder, the administrator's), never the data set's.
platform::DataRoot shareDoor(const QString& APath, QString* ARelative) {
    const QString folder = local(APath);
    if (folder.isEmpty()) return platform::DataRoot();
    const QString rootPath = shareRoot(APath);
    bool enrolled = false;
    platform::DataRoot root = platform::DataRoots::reach(rootPath, &enrolled);
    if (!enrolled) root = platform::DataRoot(rootPath); // check-sources: outside data roots (a share root no dialog holds)
    if (!root.isValid() || !root.relativeOf(folder, ARelative) || ARelative->isEmpty()) return platform::DataRoot();
    return root;
}

// Whether a share folder may be written: below its share root, no link on the way (a folder not
// made yet may be).
bool isPlainShareFolder(const QString& APath) {
    QString relative;
    const platform::DataRoot root = shareDoor(APath, &relative);
    if (!root.isValid()) return false;
    const platform::DataRoot folder = root.sub(relative);
    return folder.isValid() || folder.error() == ENOENT;
}

// The share folder itself as a door (ACreate makes the missing folders); invalid when a link or a
// folder outside lies on the way, with ALink telling so.
platform::DataRoot shareFolderDoor(const QString& APath, bool ACreate = false, bool* ALink = nullptr) {
    QString relative;
    const platform::DataRoot root = shareDoor(APath, &relative);
    platform::DataRoot folder = root.isValid() ? root.sub(relative, ACreate) : platform::DataRoot();
    const int e = root.isValid() ? folder.error() : (root.error() ? root.error() : EXDEV);
    if (ALink) *ALink = !folder.isValid() && (e == ELOOP || e == EXDEV);
    return folder;
}

// Runs AWrite with a path to a share folder through its door: a link put on the way leads nowhere.
// AWrite is not run when a link or a folder outside lies on the way; a link stops the command with
// the link sentence.
void writeInShareFolderOrStop(const QString& APath, const std::function<void(const QString&)>& AWrite) {
    bool link = false;
    const platform::DataRoot folder = shareFolderDoor(APath, false, &link);
    if (folder.isValid()) AWrite(folder.procPath());
    else if (link) throw EFileError(platform::linkRefusal(APath));
}

// The information file of a share folder read through its door, only when it is a file of that
// very folder (a link at its name is not read); false when there is none.
bool readShareInfo(TDataInfomation& AInfo, const QString& APath, TDataInfomationRec& ARec) {
    const platform::DataRoot folder = shareFolderDoor(APath);
    struct stat st {};
    const QString ini = QFileInfo(TDataInfomation::IniFileName(local(APath))).fileName();
    if (!folder.isValid() || !folder.stat(ini, &st) || !S_ISREG(st.st_mode)) return false;
    AInfo.ReadIniFile(folder.procPath(), ARec);
    return true;
}

bool holdsDatabase(const QString& AFolder) {
    QString relative;
    const platform::DataRoot root = shareDoor(AFolder, &relative);
    return root.isValid() && root.isFile(relative + QLatin1Char('/') + DataFile);
}

const std::array<int, dscol::Count> kWidths = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 65, 50, 200, 75, 180, 210, 80, 40, 40};

const QString kGridHint = QStringLiteral(
    "［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。|［ENTER］又はﾀﾞﾌﾞﾙｸﾘｯｸ又は［F12］で選択します。\r\n"
    "［共有］欄にｱｲｺﾝが付いているﾃﾞｰﾀは他のｵﾍﾟﾚｰﾀが使用しているため取得できません。\r\n"
    "［F4］で新規にﾃﾞｰﾀ領域を作成できます。\r\n"
    "行を選択すると［ﾃﾞｰﾀ選択］に戻ります。「新しい領域」行への新規ﾃﾞｰﾀ作成や、共有ﾃﾞｰﾀのﾌﾗｯｼｭﾒﾓﾘなどへの保存は［ﾃﾞｰﾀ選択］で行います。");

// Our counterpart of the platform's network-drive dialog: a letter and a folder for the drive table.
bool askDrive(QWidget* AParent, QString& ALetter, QString& AFolder) {
    QDialog dlg(AParent);
    dlg.setWindowTitle(QStringLiteral("共有割当"));
    auto* letter = new QComboBox(&dlg);
    const QStringList used = platform::driveLetters();
    for (char c = 'D'; c <= 'Z'; ++c)
        if (!used.contains(QString(QLatin1Char(c)))) letter->addItem(QStringLiteral("%1:").arg(QLatin1Char(c)), QString(QLatin1Char(c)));
    auto* folder = new QLineEdit(&dlg);
    folder->setMinimumWidth(320);
    auto* browse = new QPushButton(QStringLiteral("参照..."), &dlg);
    QObject::connect(browse, &QPushButton::clicked, &dlg, [&] {
        const QString f = QFileDialog::getExistingDirectory(&dlg, QStringLiteral("共有フォルダの選択"), folder->text());
        if (!f.isEmpty()) folder->setText(f);
    });
    auto* row = new QHBoxLayout;
    row->addWidget(folder, 1);
    row->addWidget(browse);
    auto* form = new QFormLayout(&dlg);
    form->addRow(QStringLiteral("ドライブ:"), letter);
    form->addRow(QStringLiteral("フォルダ:"), row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted || letter->currentIndex() < 0 || folder->text().trimmed().isEmpty()) return false;
    ALetter = letter->currentData().toString();
    AFolder = folder->text().trimmed();
    return true;
}

} // namespace

TServerSentakuBox::TServerSentakuBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("ServerSentakuBox"));
    setWindowTitle(QStringLiteral("共有データの選択"));
    resize(992, 566);
    auto* driveLabel = new QLabel(QStringLiteral("共有ドライブ:"), this);
    cmbDrive = new QComboBox(this);
    cmbDrive->setObjectName(QStringLiteral("cmbDrive"));
    cmbDrive->setFixedWidth(250);
    cmbDrive->view()->setMinimumWidth(300);
    cboxDataListUpdate = new QCheckBox(QStringLiteral("データリストを自動更新する"), this);
    cboxDataListUpdate->setFocusPolicy(Qt::NoFocus);
    auto speed = [this](const QString& text) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(76);
        return b;
    };
    btnMount = speed(QStringLiteral("共有割当"));
    btnSearchCancel = speed(QStringLiteral("検索解除"));
    btnSearch = speed(QStringLiteral("検索"));
    btnDataInfo = speed(QStringLiteral("情報"));
    btnListUpdate = speed(QStringLiteral("更新"));
    btnSearchCancel->setEnabled(false);

    FGrid = std::make_unique<TDataListGrid>(this, kWidths);
    cxGrid1 = FGrid->Grid();
    cxGridView1 = FGrid->View();
    // The base form's grid styles; even rows in its odd-row style, odd rows in the previous-period one.
    SetGridViewStyles(cxGridView1, 0);
    cxGridView1->Styles.ContentEven = &cxStyleMeisaiOdd;
    cxGridView1->Styles.ContentOdd = &cxStyleMeisaiZenki;
    FGrid->SetCellPainting(this, dscol::Kyoyu, DM ? &DM->cxStyleHason : &cxStyleHason, DM ? &DM->cxStyleKinsi : &cxStyleKinsi);
    FGrid->setColumnHidden(dscol::Lock, true);
    if (!(DM && DM->IsCloudShare(false))) {
        FGrid->setColumnHidden(dscol::Cloud, true);
        FGrid->setColumnWidth(dscol::Name, kWidths[dscol::Name] + kWidths[dscol::Cloud]);
    }
    cxGridView1->installEventFilter(this);

    HintArea = new QLabel(this);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    HintArea->setFixedHeight(80);
    auto key = [this] {
        auto* b = new QPushButton(this);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setMinimumWidth(80);
        return b;
    };
    ESC = key();
    for (int i = 1; i <= 8; ++i) F[i] = key();
    F12 = key();

    auto* top = new QHBoxLayout;
    top->addWidget(driveLabel);
    top->addWidget(cmbDrive);
    top->addWidget(cboxDataListUpdate);
    top->addWidget(btnMount);
    top->addStretch();
    for (QPushButton* b : {btnSearchCancel, btnSearch, btnDataInfo, btnListUpdate}) top->addWidget(b);
    auto* keys = new QHBoxLayout;
    keys->addWidget(ESC);
    for (int i = 1; i <= 8; ++i) keys->addWidget(F[i]);
    keys->addWidget(F12);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(12, 10, 12, 10);
    main->addLayout(top);
    main->addWidget(cxGrid1, 1);
    main->addWidget(HintArea);
    main->addLayout(keys);

    QObject::connect(cmbDrive, &QComboBox::currentIndexChanged, this, [this] { command([&] { cmbDriveChange(); }); });
    QObject::connect(cboxDataListUpdate, &QCheckBox::clicked, this, [this] { command([&] { cboxDataListUpdateClick(); }); });
    QObject::connect(btnMount, &QPushButton::clicked, this, [this] { command([&] { btnMountClick(); }); });
    QObject::connect(btnSearch, &QPushButton::clicked, this, [this] { command([&] { btnSearchClick(false); }); });
    QObject::connect(btnSearchCancel, &QPushButton::clicked, this, [this] { command([&] { btnSearchClick(true); }); });
    QObject::connect(btnListUpdate, &QPushButton::clicked, this, [this] { command([&] { btnListUpdateClick(); }); });
    QObject::connect(btnDataInfo, &QPushButton::clicked, this, [this] { command([&] { btnDataInfoClick(); }); });
    QObject::connect(cxGridView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { command([&] { SortByColumn(c); }); });
    QObject::connect(cxGridView1, &QAbstractItemView::doubleClicked, this, [this] { command([&] { F12Click(); }); });
    FGrid->OnFocusedRowChanged = [this] { SetFuncKeyCaption(); };
    QObject::connect(ESC, &QPushButton::clicked, this, [this] { command([&] { ESCClick(); }); });
    QObject::connect(F[1], &QPushButton::clicked, this, [this] {
        command([&] {
            if (!isBare(F[1])) ShowHtmlHelp();
        });
    });
    QObject::connect(F[2], &QPushButton::clicked, this, [this] { command([&] { F2Click(); }); });
    QObject::connect(F[4], &QPushButton::clicked, this, [this] { command([&] { F4Click(); }); });
    QObject::connect(F[5], &QPushButton::clicked, this, [this] { command([&] { F5Click(); }); });
    QObject::connect(F[8], &QPushButton::clicked, this, [this] { command([&] { F8Click(); }); });
    QObject::connect(F12, &QPushButton::clicked, this, [this] { command([&] { F12Click(); }); });
    FIncSerch = std::make_unique<TDataListIncSerch>(this, *FGrid, IncSerchTimer);
    txtIncSerch = FIncSerch->txtIncSerch;
    dxCalloutPopupKensaku = FIncSerch->dxCalloutPopupKensaku;
    QObject::connect(&IncSerchTimer, &QTimer::timeout, this, [this] { command([&] { IncSerchTimerTimer(); }); });

    MenuMin = MultiShow = FormSize = Zoom = false;
    AccDefRead = HistAdd = false;
    HintObject = HintArea;
    HelpFile = QStringLiteral("kyoyudata.html");
    FDataListKensakuBox = std::make_unique<TDataListKensakuBox>(this);
    FDataListKensakuBox->SetProcType(1);
    FDataSentakuList = std::make_unique<TDataSentakuListCtl>();
    FDataSentakuList->SetAppType(AppType);
    FDataSentakuList->SetDataListMode(mqdlKyoyuList);
    FDataInfomation.SetAppType(AppType);
    FCloudShareIO = std::make_unique<TCloudShareIO>();
    FCloudShareTsuusin = CreateCloudShareService(this);
    MountPrompt = askDrive;
    SetControlHint(btnMount, QStringLiteral("ネットワーク上の共有フォルダをドライブに割り当てます。|"));
    SetControlHint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    SetControlHint(btnSearch, QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    SetControlHint(btnDataInfo, QStringLiteral("「ﾃﾞｰﾀの詳細情報」画面を開きます。選択ﾃﾞｰﾀの基本情報を表示します。ﾃﾞｰﾀの表示名を変更できます。|"));
    SetControlHint(btnListUpdate, QStringLiteral("ﾃﾞｰﾀﾘｽﾄを更新します。ﾌﾟﾛｸﾞﾗﾑの機能を使わずに移行したﾃﾞｰﾀを表示できます。|"));
    InitFlg = true;
}

// A copy that still waits for its paste frees its source also when the dialog goes without being
// closed (the program ends on a signal): FCopySource goes first.
TServerSentakuBox::~TServerSentakuBox() = default;

void TServerSentakuBox::SetPrepare(bool AValue) {
    if (!AValue) return;
    // What the listing meets (a link put at an information file while it reads) is shown, and the
    // dialog opens with what it could list; no exception leaves its set-up.
    bool prepared = false;
    RunDataCommand(QStringLiteral("TServerSentakuBox"), [&] {
        InitDisplay();
        prepared = true;
    });
    if (!prepared) SetFuncKeyCaption();
}

void TServerSentakuBox::clearConditions(TDataKensakuRec& C) {
    C.DataType = C.CodeType = C.Tanto = 0;
    C.DataCode.clear();
    C.DataName.clear();
    C.DataVer.clear();
    C.Seihin.clear();
}

void TServerSentakuBox::InitDisplay() {
    QString driveHint = QStringLiteral("ﾘｽﾄからﾃﾞｰﾀを管理しているﾄﾞﾗｲﾌﾞを選択します。");
    QString driveLong = driveHint + QStringLiteral("\r\nﾏｲｺﾝﾋﾟｭｰﾀに表示されるﾄﾞﾗｲﾌﾞの中からﾄﾞﾗｲﾌﾞ直下に“vemmerzaimu2”ﾌｫﾙﾀﾞのあるﾄﾞﾗｲﾌﾞのみを表示しています。");
    if (OemEdition == 1 || OemEdition == 2) driveLong.replace(QStringLiteral("vemmerzaimu2"), ShareDir);
    SetControlHint(cmbDrive, driveHint + QLatin1Char('|') + driveLong);
    SetControlHint(cxGrid1, kGridHint);
    FDataPath.clear();
    FDataName.clear();
    FCopy = false;
    FCopyDataPath.clear();
    FKyoyuDataPath.clear();

    FDataListKensakuBox->SetProcType(1);
    FDataListKensakuBox->SelectRecord(FDataKensakuRec[0]);
    FDataKensakuRec[1] = FDataKensakuRec[0];
    if (FDataKensakuRec[1].JyokenUse == 0) clearConditions(FDataKensakuRec[1]);
    if (FDataKensakuRec[1].SortCol == dscol::No) {
        FDataKensakuRec[1].SortCol = dscol::Folder;
        FDataKensakuRec[1].SortType = 0;
    }
    FSortCol = FDataKensakuRec[1].SortCol;
    FSortType = FDataKensakuRec[1].SortType != 0 ? mqstDesc : mqstAsc;
    btnSearchCancel->setEnabled(FDataKensakuRec[1].JyokenUse == 1);

    MakeDriveList();
    cboxDataListUpdate->setChecked(SysDef.KyoyuListKousin != 0);
    FDataList.clear();
    FOutputDataList.clear();
    DataListDisplay();
    if (FDrive.isEmpty()) {
        SetFuncKeyCaption();
        return;
    }
    clearStaleWork();
    DataListLoad(mqrmDataBase);
    DataListDisplay();
    if (SysDef.KyoyuListKousin == 1 || FGrid->rowCount() == 0) DataListRebuild();
    SetFuncKeyCaption();
}

void TServerSentakuBox::MakeDriveList() {
    const QSignalBlocker block(cmbDrive);
    cmbDrive->clear();
    FDriveList.clear();
    // A folder that cannot be read counts as an unready drive: it is left out without a word. One
    // left out for a link on its way (a link another user may change, above the drive's folder or
    // at it, or the shared-data folder a link) is said: the operator would look for it in vain.
    QStringList linked;
    for (const QString& letter : platform::driveLetters()) {
        const QString folder = platform::driveFolder(letter.at(0));
        if (folder.isEmpty()) continue;
        const platform::DataRoot drive(folder); // check-sources: outside data roots (a drive's own folder)
        struct stat st {};
        if (!drive.isValid()) {
            if (drive.error() == ELOOP || drive.error() == EXDEV) linked << folder;
            continue;
        }
        // The shared-data folder is a folder of the drive's own, not a link to one elsewhere.
        if (!drive.stat(ShareDir, &st)) continue;
        if (S_ISLNK(st.st_mode)) linked << fnExcludeBackslash(folder) + QLatin1Char('/') + ShareDir;
        if (!S_ISDIR(st.st_mode)) continue;
        cmbDrive->addItem(QStringLiteral("%1: (%2)").arg(letter, folder));
        FDriveList.append(letter);
    }
    if (!FDriveList.isEmpty()) {
        Integer i = Integer(FDriveList.indexOf(FDrive.toUpper()));
        if (FDrive.isEmpty() || i < 0) i = 0;
        cmbDrive->setCurrentIndex(i);
        FDrive = FDriveList.at(i);
        FKyoyuDataPath = QStringLiteral("%1:/%2").arg(FDrive, ShareDir);
    } else {
        cmbDrive->addItem(QStringLiteral("[%1]が見つかりません").arg(ShareDir));
        cmbDrive->setCurrentIndex(0);
        FDrive.clear();
        FKyoyuDataPath.clear();
    }
    enrollShareRoot();
    for (const QString& folder : std::as_const(linked)) ShowMessageText(2, platform::linkRefusal(folder));
}

void TServerSentakuBox::enrollShareRoot() {
    FShareRoot = FDrive.isEmpty() ? platform::DataRoots::Token() : platform::DataRoots::enroll(platform::driveFolder(FDrive.at(0)));
}

void TServerSentakuBox::cmbDriveChange() {
    const Integer i = cmbDrive->currentIndex();
    const QString letter = i >= 0 && i < FDriveList.size() ? FDriveList.at(i) : QString();
    if (letter != FDrive) {
        FDrive = letter;
        FKyoyuDataPath = letter.isEmpty() ? QString() : QStringLiteral("%1:/%2").arg(FDrive, ShareDir);
        enrollShareRoot();
        clearStaleWork();
        DataListLoad(mqrmDataBase);
        DataListDisplay();
        if (SysDef.KyoyuListKousin == 1 || FGrid->rowCount() == 0) DataListRebuild();
    }
    SetFuncKeyCaption();
}

void TServerSentakuBox::btnMountClick() {
    QString letter, folder;
    if (MountPrompt && MountPrompt(this, letter, folder)) {
        if (platform::setDriveFolder(letter.isEmpty() ? QChar() : letter.at(0), folder)) {
            MakeDriveList();
            if (!FDrive.isEmpty()) DataListRebuild();
        } else {
            ShowMessageText(2, QStringLiteral("ネットワークドライブの割り当てAPIの呼び出しに失敗しました。\r"
                                              "OSの機能からネットワークドライブの割り当てを行って下さい。"),
                            TMsgDlgButtons{mbOK});
        }
    }
    raise();
    activateWindow();
    SetFuncKeyCaption();
}

Integer TServerSentakuBox::DataListLoad(TMqKyoyuReadMode AReadMode, bool ASayLink) {
    if (AReadMode == mqrmDir) {
        // The share folder is held from its listing to the last folder read: a link put on the way
        // meanwhile changes nothing read. A share that cannot be listed, or a folder that cannot be
        // read safely, keeps its rows as they were.
        bool link = false;
        const platform::DataRoot shares = shareFolderDoor(FKyoyuDataPath, false, &link);
        const auto read = [this](const platform::DataRoot& AFolder, TDataListRec& R) { return readShareFolder(AFolder, R); };
        if (!FDataSentakuList->ServerRebuild(shares, FKyoyuDataPath, read)) {
            if (link && ASayLink) ShowMessageText(2, platform::linkRefusal(FKyoyuDataPath));
            return DataListLoad(mqrmDataBase);
        }
        FDataList = FDataSentakuList->ItemList();
        FChildList.clear();
        // The folder of each row was read through the held door: it is not looked for again by name.
        for (TDataSentakuRec& item : FDataList) {
            FDataSentakuList->UpdateServerDataListRecord(item.Data, 1, true, true);
            for (TDataListRec& child : item.ChildData) {
                child.Rec = item.Data.Rec;
                FDataSentakuList->UpdateServerDataListRecord(child, 1, true, true);
                FChildList.append(child);
            }
        }
        DataListFilter();
        return Integer(FDataList.size());
    }
    FDataSentakuList->ServerExecute(AReadMode, FKyoyuDataPath, dscol::SortField(FSortCol), FSortType, QString());
    FDataList = FDataSentakuList->ItemList();
    FChildList = FDataSentakuList->ItemChildList();
    DataListFilter();
    return Integer(FDataList.size());
}

TDataSentakuListCtl::ShareFolderRead TServerSentakuBox::readShareFolder(const platform::DataRoot& AFolder, TDataListRec& R) {
    using Read = TDataSentakuListCtl::ShareFolderRead;
    const bool child = R.GassanDataKbn == 10;
    const bool data = AFolder.isFile(DataFile);
    // A sub-folder without a company database is not a child data set.
    if (child && !data) return Read::NoRow;
    TDataInfomation::InitRecord(FDataInfomationRec);
    if (data) {
        // Only the folder's own information file; a missing one is made with its defaults there.
        const QString ini = QFileInfo(TDataInfomation::IniFileName(QStringLiteral("x"))).fileName();
        struct stat st {};
        const bool has = AFolder.stat(ini, &st);
        if (has ? !S_ISREG(st.st_mode) : errno != ENOENT) return Read::Unsafe;
        try {
            if (!has) FDataInfomation.InitIniFile(AFolder.procPath(), QString());
            FDataInfomation.ReadIniFile(AFolder.procPath(), FDataInfomationRec);
        } catch (const std::exception&) {
            return Read::Unsafe;
        }
        if (FDataInfomationRec.Status == mqdsError) return Read::Unsafe;
        if (FDataInfomationRec.Status == mqdsHason) R.Data_Status = mqdbHason;
    }
    SetDataListRecFromInfo(R, !data);
    if (child) R.GassanDataKbn = 10;
    return Read::Row;
}

void TServerSentakuBox::DataListRebuild(bool ASayLink) {
    clearStaleWork();
    DataListLoad(mqrmDir, ASayLink);
    DataListDisplay();
    DataListLoad(mqrmDataBase);
    DataListDisplay();
}

void TServerSentakuBox::SetDataListRecFromInfo(TDataListRec& AData, bool AAkiRyouiki) {
    AData.Group = SysDef.GROUPID;
    if (AAkiRyouiki) {
        const QString path = AData.DataPath;
        AData = TDataListRec{};
        AData.Group = SysDef.GROUPID;
        AData.DataListName = kAkiRyouiki;
        AData.Kikan = QStringLiteral("～");
        AData.NetDrive = 1;
        AData.DataPath = path;
        AData.Display_DataListName = kAkiRyouiki;
        return;
    }
    const TDataInfomationRec& I = FDataInfomationRec;
    AData.DataCode = I.Code;
    AData.DataListName = I.DataListName;
    AData.Shougou = isFreeAreaName(I.DataListName) ? QString() : I.Shougou;
    if (fnTrimZenkaku(AData.DataListName).isEmpty()) AData.DataListName = kAkiRyouiki;
    AData.Nendo = I.Nendo;
    AData.Kikan = QStringLiteral("%1 ～ %2").arg(I.Kishu, I.Kimatu);
    AData.Kishu = fnStrToDateDef0(I.Kishu);
    AData.Kimatu = fnStrToDateDef0(I.Kimatu);
    AData.DataKbn = I.DataKbn;
    AData.CodeKbn = I.CodeKbn;
    AData.Tanto = I.Tanto;
    AData.DataLock = I.Status == mqdsLock && I.OpCode != 0 ? 1 : 0;
    AData.VerMajor = I.VerMajor;
    AData.VerMinor = I.VerMinor;
    AData.VerRevision = I.VerRevision;
    AData.VerText = I.VerText;
    AData.UpdateLock = I.UpdateLock;
    AData.GassanDataKbn = I.GassanDataKbn;
    AData.Display_DataListName = AData.DataListName;
    AData.CloudShare = I.CloudShare;
    AData.ReadOnly = I.ReadOnly;
}

void TServerSentakuBox::DataListFilter() {
    const TDataKensakuRec& C = FDataKensakuRec[1];
    auto full = [](const QString& s) {
        QString wide, upper;
        pcLCMapString(LCMAP_FULLWIDTH, s, wide);
        pcZenkakuUpperCase(wide, upper);
        return upper;
    };
    const QString name = C.DataName.isEmpty() ? QString() : full(C.DataName);
    const QString code = fnTrimZenkaku(C.DataCode);
    FOutputDataList.clear();
    for (int i = 0; i < FDataList.size(); ++i) {
        const TDataListRec& d = FDataList.at(i).Data;
        if (C.DataType != 0 && C.CodeType != 0 &&
            QStringLiteral("%1%2").arg(C.DataType).arg(C.CodeType) != QStringLiteral("%1%2").arg(d.DataKbn).arg(d.CodeKbn))
            continue;
        if (!name.isEmpty() && !full(d.DataListName).contains(name)) continue;
        if (C.Tanto != 0 && C.Tanto != d.Tanto) continue;
        if (!C.DataVer.isEmpty() && C.DataVer != QStringLiteral("%1.%2").arg(d.VerMajor).arg(d.VerMinor)) continue;
        if (!code.isEmpty() && fnCopyLeftChars(d.DataCode, Integer(code.size()), 0).toUpper() != C.DataCode.toUpper())
            continue;
        FOutputDataList.append(TDataSentakuRecDisp{i});
    }
}

void TServerSentakuBox::fillRow(Integer ARow, const TDataListRec& R, Integer AParent, Integer AChild) {
    const bool child = AChild >= 0;
    const bool free = isFreeAreaName(R.DataListName);
    const bool taken = GetKyouyuStatus(R.DataPath) == mqksExec;
    const QStringList cells{
        QString::number(ARow + 1),
        QString::number(child ? 10 : R.GassanDataKbn),
        QString::number(AParent),
        QString::number(child ? AChild : 0),
        QStringLiteral("%1.%2.%3").arg(R.VerMajor).arg(R.VerMinor).arg(R.VerRevision),
        taken ? QStringLiteral("1") : QStringLiteral("0"),
        QStringLiteral("0"),
        QString::number(R.UpdateLock),
        QString::number(Integer(R.Data_Status)),
        QString::number(R.ReadOnly),
        fnTrimZenkaku(R.Display_DataListName).isEmpty() ? QStringLiteral("1") : QStringLiteral("0"),
        child ? QStringLiteral("0") : QString::number(ARow + 1),
        R.DataCode,
        QString::number(int(R.CloudShare)),
        R.Display_DataListName,
        free ? QString() : QStringLiteral("%1 期").arg(R.Nendo),
        free ? QStringLiteral("～") : R.Kikan,
        R.DataPath,
        R.VerText,
        taken ? QStringLiteral("0") : QStringLiteral("1"),
        QStringLiteral("0")};
    // A child's No is 0; the painter draws it empty.
    FGrid->setRow(ARow, cells);
}

void TServerSentakuBox::DataListDisplay() {
    const TDataListGrid::Update update(*FGrid);
    for (int c : {dscol::No, dscol::Code, dscol::Name, dscol::Nendo, dscol::Kikan, dscol::Folder, dscol::Version}) {
        QString caption = QString::fromUtf8(dscol::Captions[c]);
        if (c == FSortCol) caption += FSortType == mqstAsc ? QStringLiteral("▲") : QStringLiteral("▼");
        FGrid->setCaption(c, caption);
    }
    FGrid->clear();
    // Column 0 and the No column count the data sets 1, 2, 3 in display order.
    Integer position = 0;
    for (const TDataSentakuRecDisp& d : std::as_const(FOutputDataList)) {
        TDataSentakuRec& item = FDataList[d.Index];
        if (item.Data.GassanDataKbn > 2) continue;
        if (item.Data.GassanDataKbn == 1 || item.Data.GassanDataKbn == 2)
            FDataSentakuList->SetChildData_DisplayDataListName(&item);
        FSelRow = FGrid->appendRow();
        fillRow(FSelRow, item.Data, d.Index, -1);
        ++position;
        FGrid->setText(FSelRow, dscol::Rec, QString::number(position));
        FGrid->setText(FSelRow, dscol::No, QString::number(position));
        for (int j = 0; j < item.ChildData.size(); ++j) {
            FSelRow = FGrid->appendRow();
            fillRow(FSelRow, item.ChildData[j], d.Index, j);
        }
    }
    if (FGrid->rowCount() > 0) FGrid->setCurrentCell(0, dscol::No);
}

TDataListRec* TServerSentakuBox::FocusedData(Integer* AParent, Integer* AChild) {
    const int row = FGrid->currentRow();
    if (row < 0 || row >= FGrid->rowCount()) return nullptr;
    const Integer kind = FGrid->number(row, dscol::GassanKbn);
    const Integer parent = FGrid->number(row, dscol::ParentIndex);
    const Integer child = kind == 10 ? FGrid->number(row, dscol::ChildIndex) : -1;
    if (parent < 0 || parent >= FDataList.size()) return nullptr;
    if (AParent) *AParent = parent;
    if (AChild) *AChild = child;
    if (child < 0) return &FDataList[parent].Data;
    if (child >= FDataList[parent].ChildData.size()) return nullptr;
    return &FDataList[parent].ChildData[child];
}

bool TServerSentakuBox::isBare(const QPushButton* AButton) const { return AButton->text().endsWith(QLatin1Char(':')); }

void TServerSentakuBox::SetFuncKeyCaption() {
    QString cap[13] = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"),
                       QStringLiteral("F3:"), QStringLiteral("F4:領域追加"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
                       QStringLiteral("F6:"), QStringLiteral("F7:"), QStringLiteral("F8:印刷")};
    cap[12] = QStringLiteral("F12:選択");
    auto bare = [&cap](int k) { cap[k] = QStringLiteral("F%1:").arg(k); };
    FFuncMode = 0;
    bool f12Enabled = true;
    const QWidget* focus = QApplication::focusWidget();
    const bool inGrid = !focus || focus == cxGrid1 || cxGrid1->isAncestorOf(focus) || focus == this;
    QString hint = kGridHint;
    if (FDrive.isEmpty())
        hint = QStringLiteral("|[共有割当]ボタンよりネットワーク上の共有フォルダをドライブに割り当てて下さい。");
    else if (FDataList.isEmpty())
        hint = QStringLiteral("|［F4］でﾃﾞｰﾀ領域を作成してください。");
    if (inGrid && FGrid->rowCount() > 0) {
        FFuncMode = 1;
        if (FCopy) {
            FFuncMode = 2;
            cap[2] = QStringLiteral("F2:貼り付け");
            hint = QStringLiteral("貼り付け先を選択して［F2］を押します。|貼り付け先を選択して［F2］を押します。\r\n"
                                  "ｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
        }
        Integer child = -1;
        if (const TDataListRec* D = FocusedData(nullptr, &child)) {
            const int row = FGrid->currentRow();
            if (D->CloudShare == mqcsUse) { bare(3); bare(4); bare(7); }
            if (child >= 0) {
                bare(2); bare(5); bare(12);
                f12Enabled = false;
            }
            if (isFreeAreaName(D->DataListName) && !FCopy) bare(2);
            if (FGrid->text(row, dscol::KyoyuLock) == QLatin1String("1")) {
                bare(5);
                if (FCopy) bare(2);
            }
            if (D->Data_Status != mqdbOK) {
                bare(12);
                if (FFuncMode == 1) bare(2);
            }
        }
    }
    // An empty list tells what to do next in the hint area.
    if (inGrid) HintArea->setText(hint.section(QLatin1Char('|'), 1));
    if (!cxGrid1->isEnabled()) {
        FFuncMode = 0;
        bare(8);
        bare(12);
    }
    if (FFuncMode == 0)
        for (int k = 2; k <= 7; ++k) bare(k);
    if (!FKyoyuDataPath.isEmpty()) cap[4] = QStringLiteral("F4:領域追加");
    ESC->setText(cap[0]);
    for (int k = 1; k <= 8; ++k) F[k]->setText(cap[k]);
    F12->setText(cap[12]);
    F12->setEnabled(f12Enabled);
}

// ---------------------------------------------------------------------------------------------
// Status of the data folders
// ---------------------------------------------------------------------------------------------

Integer TServerSentakuBox::CheckDataStatus(const QString& APath, bool AShowNoData, bool AShowStatus) {
    if (!holdsDatabase(APath)) {
        TDataInfomation::InitRecord(FDataInfomationRec);
        if (!AShowNoData) return mqdsNone;
        ShowMessageText(0, QStringLiteral("このフォルダには財務データがありません。\r"), TMsgDlgButtons{mbYes});
        return mqdsError;
    }
    TDataInfomation::InitRecord(FDataInfomationRec);
    // A missing information file is made with its defaults in that very folder, never by name.
    if (!readShareInfo(FDataInfomation, APath, FDataInfomationRec)) {
        writeInShareFolderOrStop(APath, [&](const QString& AFolder) { FDataInfomation.InitIniFile(AFolder, QString()); });
        TDataInfomation::InitRecord(FDataInfomationRec);
        readShareInfo(FDataInfomation, APath, FDataInfomationRec);
    }
    const Integer s = FDataInfomationRec.Status;
    if (AShowStatus && s != mqdsNone && s != mqdsHason) {
        ShowDataStateBox(QStringLiteral("選択データの状態"),
                         QStringLiteral("このデータは%1のため処理が行えません。").arg(GetDataStatusName(s)), APath,
                         FDataInfomationRec);
    }
    return s;
}

namespace {

// The folders in a share folder, listed through its door; links, other entries and hidden names
// (working folders) are left out.
QStringList subFolders(const platform::DataRoot& AFolder) {
    QStringList out;
    QList<platform::DataRoot::Entry> entries;
    if (!AFolder.isValid() || !AFolder.list(QString(), &entries)) return out;
    for (const platform::DataRoot::Entry& e : std::as_const(entries))
        if (e.kind == platform::DataRoot::Kind::Folder && !platform::isHiddenName(e.name)) out << e.name;
    return out;
}

} // namespace

void TServerSentakuBox::clearStaleWork() {
    // While the list is read no run of this dialog is under way (a copy waiting for its paste
    // aside): a working folder whose run is gone, or a status of this operator that a command holds
    // only while it runs, was left by a run that ended half way (killed); the data sets are free.
    if (FCopy || FKyoyuDataPath.isEmpty()) return;
    const platform::DataRoot shares = shareFolderDoor(FKyoyuDataPath);
    if (!shares.isValid()) return;
    const QSet<Integer> transient = {mqdsBack, mqdsRest, mqdsCopy, mqdsPaste};
    const QString ini = QFileInfo(TDataInfomation::IniFileName(QStringLiteral("x"))).fileName();
    QStringList unfreed;
    auto clear = [&](const platform::DataRoot& AFolder, const QString& AShown) {
        if (!AFolder.isValid()) return;
        // A database-only paste (a child's) works inside the data set's folder.
        datamgmt::sweepDeadWork(AFolder);
        // Only the folder's own information file; a missing one is not made here.
        struct stat st {};
        if (!AFolder.stat(ini, &st) || !S_ISREG(st.st_mode)) return;
        TDataInfomationRec info;
        TDataInfomation::InitRecord(info);
        FDataInfomation.ReadIniFile(AFolder.procPath(), info);
        if (!transient.contains(info.Status) || info.OpCode != SysDef.OPCODE) return;
        try {
            FDataInfomation.WriteIniFileDataStatus(AFolder, mqdsNone);
        } catch (const std::exception&) {
            unfreed << AShown;
        }
    };
    datamgmt::sweepDeadWork(shares);
    const QString base = fnExcludeBackslash(FKyoyuDataPath);
    for (const QString& name : subFolders(shares)) {
        const platform::DataRoot area = shares.sub(name);
        clear(area, base + QLatin1Char('/') + name);
        for (const QString& child : subFolders(area))
            clear(area.sub(child), base + QLatin1Char('/') + name + QLatin1Char('/') + child);
    }
    // A status that stays is said: the operator sees why the data set is not free.
    if (!unfreed.isEmpty())
        ShowMessageText(2, QStringLiteral("次のデータの状態を元に戻せませんでした。\r") + unfreed.join(QLatin1Char('\r')));
}

void TServerSentakuBox::SetDataStatus(const QString& APath, TMqDataStatus AStatus) {
    writeInShareFolderOrStop(APath, [&](const QString& AFolder) { FDataInfomation.WriteIniFileDataStatus(AFolder, AStatus); });
}

datamgmt::StatusFolders TServerSentakuBox::statusFolders() {
    datamgmt::StatusFolders f;
    f.info = &FDataInfomation;
    f.root = [](const QString& APath) { return shareRoot(APath); };
    f.local = [](const QString& APath) { return local(APath); };
    f.plain = [](const QString& APath) { return isPlainShareFolder(APath); };
    f.write = [this](const QString& APath, TMqDataStatus AStatus) { SetDataStatus(APath, AStatus); };
    return f;
}

TMqKyoyuStatus TServerSentakuBox::GetKyouyuStatus(const QString& AKyoyuPath) {
    TDataInfomation::InitRecord(FDataInfomationRec);
    readShareInfo(FDataInfomation, AKyoyuPath, FDataInfomationRec);
    return FDataInfomationRec.KyoyuStatus;
}

Integer TServerSentakuBox::SetKyouyuStatus(const QString& AKyoyuPath, TMqKyoyuStatus AKyoyuStatus) {
    if (AKyoyuStatus != mqksExec && AKyoyuStatus != mqksNone) return 0;
    // Read and written in the folder held once: a status that cannot be read is never taken for
    // the one asked, and a link on the way stops with its sentence.
    bool link = false;
    const platform::DataRoot folder = shareFolderDoor(AKyoyuPath, false, &link);
    if (!folder.isValid()) {
        if (link) throw EFileError(platform::linkRefusal(AKyoyuPath));
        return 0;
    }
    const QString ini = QFileInfo(TDataInfomation::IniFileName(local(AKyoyuPath))).fileName();
    struct stat st {};
    const bool has = folder.stat(ini, &st);
    if (has ? !S_ISREG(st.st_mode) : errno != ENOENT)
        throw EFileError(platform::linkRefusal(fnExcludeBackslash(AKyoyuPath) + QLatin1Char('/') + ini));
    TDataInfomation::InitRecord(FDataInfomationRec);
    if (has) FDataInfomation.ReadIniFile(folder.procPath(), FDataInfomationRec);
    if (FDataInfomationRec.KyoyuStatus == AKyoyuStatus) return 0;
    FDataInfomation.WriteIniFileKyoyuDataStatus(folder, AKyoyuStatus);
    return 1;
}

void TServerSentakuBox::UpdateSereverDataListRecord(TDataListRec AData) {
    const auto writeValues = [&] {
        writeInShareFolderOrStop(AData.DataPath, [&](const QString& AFolder) {
            FDataInfomation.WriteIniValue(AFolder, QStringLiteral("DATAINFO"), QStringLiteral("DATALISTNAME"), AData.DataListName, false);
            FDataInfomation.WriteIniValue(AFolder, QStringLiteral("DATASTS"), QStringLiteral("UPDATE_LOCK"), AData.UpdateLock, false);
            FDataInfomation.WriteIniValue(AFolder, QStringLiteral("DATASTS"), QStringLiteral("READ_ONLY"), AData.ReadOnly, false);
        });
    };
    if (AData.GassanDataKbn <= 2) {
        if (FDataSentakuList->UpdateServerDataListRecord(AData, 1, true)) writeValues();
    } else if (AData.GassanDataKbn == 10) {
        if (FDataSentakuList->UpdateServerDataListChildRecord(AData, 1, true) && shareFolderDoor(AData.DataPath).isValid())
            writeValues();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void TServerSentakuBox::F12Click() {
    setResult(mrNone);
    if (isBare(F12)) return;
    Integer child = -1;
    const TDataListRec* D = FocusedData(nullptr, &child);
    if (!D || child >= 0 || D->GassanDataKbn == 10) return;
    FDataPath = D->DataPath;
    FDataName = D->DataListName;
    if (GetKyouyuStatus(D->DataPath) == mqksExec && isAreaMarker(D->DataListName)) {
        ShowMessageText(2, QStringLiteral("この領域は、現在データが作成されている可能性があるため選択できません。"));
        return;
    }
    if (!shareFolderDoor(D->DataPath).isValid()) {
        ShowMessageText(2, QStringLiteral("共有サーバーが起動していない、接続が切断されている または 共有サーバー上のデータ領域が削除された可能性があります。\r"
                                          "共有サーバーが起動している場合は [更新]ボタンを押しデータリストの再作成を行って下さい。"));
        return;
    }
    if (D->GassanDataKbn == 1 || D->GassanDataKbn == 2) {
        Integer parent = 0;
        FocusedData(&parent);
        for (const TDataListRec& c : std::as_const(FDataList[parent].ChildData)) {
            if (c.Data_Status != mqdbHason) continue;
            TMessageInfoRec m;
            InitMessageBoxRec(m);
            m.MessageType = 1;
            m.WindowPosition = poScreenCenter;
            m.WindowTitle = QStringLiteral("選択データの状態");
            m.MainCaption = QStringLiteral("共有サーバー上のデータが破損しているため、共有データの取得を中止します。\r"
                                           "データのバックアップを行っている場合は、適正な方法で破損前の状態へ戻して下さい。");
            m.MessageCaption = {QStringLiteral("【データフォルダ】"), QStringLiteral("　") + c.DataPath, QString(),
                                QStringLiteral("【オペレータ】"), QString(), QStringLiteral("【オペレータ名】"), QString()};
            ShowMessageBox(m);
            return;
        }
    }
    done(mrOk);
}

void TServerSentakuBox::endCopyMode() {
    FCopy = false;
    SetFuncKeyCaption();
    FCopySource.end(statusFolders(), FCopyDataPath);
    FCopyDataPath.clear();
}

void TServerSentakuBox::ESCClick() {
    // Nothing while the keys are switched off (a cloud receive runs).
    if (!ESC->isEnabled()) return;
    if (FCopy) {
        endCopyMode();
        return;
    }
    done(mrCancel);
}

void TServerSentakuBox::F2Click() {
    if (isBare(F[2])) {
        cxGrid1->setFocus();
        SetFuncKeyCaption();
        return;
    }
    if (FCopy) {
        Paste();
        cxGrid1->setFocus();
        SetFuncKeyCaption();
        return;
    }
    Integer parent = 0, child = -1;
    TDataListRec* D = FocusedData(&parent, &child);
    if (!D) return;
    FCopy = true;
    if (D->CloudShare == mqcsUse && DM->IsCloudShare(false)) {
        cxGrid1->setEnabled(false);
        ESC->setEnabled(false);
        D->LocalPath = FDataSentakuList->GetSharePathToLocalPath(D->DataPath, D->GassanDataKbn);
        Integer r = 1;
        if (!D->LocalPath.isEmpty()) {
            r = FCloudShareTsuusin->Cloud_Jyusin2(D->LocalPath, 0);
            if (r == 0) FCloudShareTsuusin->Cloud_Kousin(D->LocalPath);
        }
        cxGrid1->setEnabled(true);
        ESC->setEnabled(true);
        if (r >= 1 && r <= 9) {
            FCopy = false;
            SetFuncKeyCaption();
            return;
        }
    }
    const QString source = fnExcludeBackslash(D->DataPath);
    if (CheckDataStatus(source, true, true) != mqdsNone) {
        FCopy = false;
        SetFuncKeyCaption();
        return;
    }
    // Copy mode starts once the source carries its status.
    FCopy = false;
    FCopySource.start(statusFolders(), source);
    FCopy = true;
    FCopyDataPath = source;
    FCopyData = *D;
    FCopyData.DataListName = fnTrimZenkaku(fnCopyLeftChars(D->DataListName + QStringLiteral("～コピー"), 40, 0));
    FCopyData.Display_DataListName = FCopyData.DataListName;
    FCopyData.TempKey = parent;
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TServerSentakuBox::Paste() {
    // Copy mode ends at once; the source's copy status and the target's paste status go back to
    // none on every way out, an error's included.
    FCopy = false;
    const QString source = FCopyDataPath;
    FCopyDataPath.clear();
    const auto copySource = FCopySource.take(statusFolders(), source);
    datamgmt::StatusGuard statuses(statusFolders());
    Integer parent = 0, child = -1;
    TDataListRec* T = FocusedData(&parent, &child);
    if (!T) return;
    const QString target = fnExcludeBackslash(T->DataPath);
    if (target == source) return;
    if (T->CloudShare == mqcsUse && DM->IsCloudShare(false)) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータのため貼り付け処理は行えません。"));
        return;
    }
    // Neither end may be a link or lead out of its data folder, and a folder may not receive a copy
    // of a folder above it: refused before anything is written.
    datamgmt::FolderPaste paste(statuses, statusFolders(), source, target);
    if (!paste.endsPlain()) return;
    if (T->GassanDataKbn != 10 && paste.targetInsideSource()) return;
    const Integer status = CheckDataStatus(target, false, true);
    if (status != mqdsNone && status != mqdsHason) return;
    TxAnimeProgressDialog progress(this);
    progress.SetCaption(QStringLiteral("コピー中"));
    progress.SetInfoLabel(QStringLiteral("データのコピー中…"));
    progress.SetAviFile(SysDef.EXEPATH + QStringLiteral("/progress.avi"));
    progress.SetCancelBtnShow(false);
    // Whatever happens from here the progress window goes and the form comes to the front.
    struct Finish {
        TServerSentakuBox* box;
        TxAnimeProgressDialog& progress;
        ~Finish() {
            progress.Hide();
            box->raise();
        }
    } finish{this, progress};
    if (isVisible()) progress.Execute(this);

    if (status == mqdsHason) {
        if (ShowMessageText(3, QStringLiteral("このデータは破損データのため、データ間の照合チェックは行わずにコピーを行います。\rよろしいですか？")) != mrOk)
            return;
    } else if (!CompareDataInfo(QStringLiteral("貼り付け"), source, target)) {
        return;
    }
    if (!paste.endsPlain() || !paste.markTarget()) return;
    const bool consolidated = T->GassanDataKbn == 1 || T->GassanDataKbn == 2;
    QString from = source;
    if (FCopyData.CloudShare == mqcsUse && DM->IsCloudShare(false)) {
        copySource->release(source);
        from = FCloudShareTsuusin->FJDPath();
        FCloudShareIO->ClearCloudShareLine(SysDef.SERVERNAME, from);
        if (DM->IBDatabaseDAT.Connected()) DM->IBDatabaseDAT.Close();
        if (DM->fnAccDatConnected(SysDef.SERVERNAME, from, true)) DM->IBDatabaseDAT.Close();
    }
    // The copy's information file says what the target is to be (its names, the source's kind,
    // not taken out) before it takes the target's place: nothing is left to write by a name that a
    // link may be put on after the swap. Its facts are those of the source's own information file
    // as copied now, through the door: the copied row may come from a listing that could not read
    // the share (a link on the way) and hold none of them. Only the new list name is the row's.
    auto finishCopy = [&](const QString& AWork, const platform::DataRoot& work) {
        TDataInfomation::InitRecord(FDataInfomationRec);
        if (!work.isValid()) return false;
        if (work.isFile(QFileInfo(TDataInfomation::IniFileName(AWork)).fileName())) {
            FDataInfomation.ReadIniFile(AWork, FDataInfomationRec);
        } else {
            FDataInfomationRec.Shougou = FCopyData.Shougou;
            FDataInfomationRec.Code = FCopyData.DataCode;
            FDataInfomationRec.UpdateLock = FCopyData.UpdateLock;
            FDataInfomationRec.GassanDataKbn = FCopyData.GassanDataKbn;
            FDataInfomationRec.ReadOnly = FCopyData.ReadOnly;
        }
        FDataInfomationRec.DataListName = FCopyData.DataListName;
        FDataInfomation.WriteIniFile(AWork, QStringLiteral("DATAINFO"), FDataInfomationRec);
        FDataInfomation.WriteIniFileKyoyuDataStatus(AWork, mqksNone);
        return true;
    };
    if (!paste.copy(from, T->GassanDataKbn == 10, finishCopy)) return;
    if (consolidated) ChildDataRemove(parent);

    SetDataListRecFromInfo(*T, false);
    T->Data_Status = mqdbOK;
    const int row = FGrid->currentRow();
    // The target holds the database just put in place: its row is written as a data set's, not
    // asked again of a name a link may stand at by now.
    FDataSentakuList->UpdateServerDataListRecord(*T, 1, true, true);
    if (child < 0) ChildDataListCopy(parent);
    DataListDisplay();
    if (row >= 0 && row < FGrid->rowCount()) FGrid->setCurrentCell(row, dscol::Code);
}

void TServerSentakuBox::ChildDataRemove(Integer AParent) {
    TDataSentakuRec& P = FDataList[AParent];
    P.ChildDataCnt = 0;
    P.ChildData.clear();
    FDataSentakuList->DeleteServerDataListChildRecord(P.Data, true);
    // The child folders lie in the target, which the paste's swap replaced whole: they went with
    // the old folder. Called once the copy is in place, so that a refused paste keeps the rows too.
}

void TServerSentakuBox::ChildDataListCopy(Integer AParent) {
    TDataSentakuRec& target = FDataList[AParent];
    const Integer T = FCopyData.TempKey;
    if (!(FCopyData.GassanDataKbn == 1 || FCopyData.GassanDataKbn == 2) || T < 0 || T >= FDataList.size()) {
        target.ChildDataCnt = 0;
        target.ChildData.clear();
        return;
    }
    const TDataSentakuRec source = FDataList.at(T);
    target.ChildDataCnt = source.ChildDataCnt;
    target.ChildData.clear();
    for (TDataListRec c : source.ChildData) {
        c.Rec = target.Data.Rec;
        c.DataPath.replace(source.Data.DataPath, target.Data.DataPath, Qt::CaseInsensitive);
        FDataSentakuList->UpdateServerDataListRecord(c, 0, true);
        target.ChildData.append(c);
    }
}

bool TServerSentakuBox::CompareDataInfo(const QString& AProcName, const QString& AMotoPath, const QString& ASakiPath) {
    if (AMotoPath.isEmpty()) {
        ShowMessageText(0, QStringLiteral("%1処理元のデータパスが不正です。\r").arg(AProcName), TMsgDlgButtons{mbYes});
        return false;
    }
    if (ASakiPath.isEmpty()) {
        ShowMessageText(0, QStringLiteral("%1処理先のデータパスが不正です。\r").arg(AProcName), TMsgDlgButtons{mbYes});
        return false;
    }
    if (!shareFolderDoor(ASakiPath).isValid()) {
        // Made through the share's door: a link on the way gets no folder (the paste's next check
        // refuses it).
        shareFolderDoor(ASakiPath, true);
        return true;
    }
    if (!holdsDatabase(ASakiPath)) return true;
    TDataInfomationRec moto, sakiRec;
    TDataInfomation::InitRecord(moto);
    TDataInfomation::InitRecord(sakiRec);
    readShareInfo(FDataInfomation, AMotoPath, moto);
    readShareInfo(FDataInfomation, ASakiPath, sakiRec);
    const QStringList lines = DataInfoDifferences(AProcName, moto, sakiRec, [](const QString& s) {
        return fnDateToText(QStringLiteral("yyyy/mm/dd"), 0, fnStrToDateDef0(s));
    });
    if (lines.isEmpty()) return true;
    TMessageInfoRec m;
    InitMessageBoxRec(m);
    return AgreeToDataInfoDifferences(m, QStringLiteral("データ照合チェックの結果"), AProcName, lines);
}

void TServerSentakuBox::focusFolderRow(const QString& AFolder) {
    for (int r = 0; r < FGrid->rowCount(); ++r) {
        if (FGrid->text(r, dscol::Folder).toLower() == AFolder.toLower()) {
            FGrid->setCurrentCell(r, dscol::Code);
            break;
        }
    }
    cxGrid1->setFocus();
}

void TServerSentakuBox::F4Click() {
    if (isBare(F[4])) {
        cxGrid1->setFocus();
        SetFuncKeyCaption();
        return;
    }
    constexpr Integer kMax = 2000;
    if (FDataList.size() >= kMax) {
        ShowMessageText(0, QStringLiteral("これ以上の領域追加は行えません。(最大%1件)").arg(kMax));
        return;
    }
    TInputDlgRequest in;
    in.ProcType = 0;
    in.WindowTitle = QStringLiteral("データの領域追加");
    in.MainCaption = QStringLiteral("新しく作成するフォルダ名を入力して下さい。");
    in.MainCaptionColor = clWindowText;
    in.InputText = FDataSentakuList->GetServerMaxDirName(FKyoyuDataPath, 1);
    in.InputMaxLength = 10;
    in.InputImeMode = imDisable;
    in.InputHint = QStringLiteral("ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。|ﾌｫﾙﾀﾞ名を指定して［OK］するとﾃﾞｰﾀ領域が追加されます。");
    in.InputType = 40;
    if (ShowInputDlg(in) != mrOk) return;
    const QString name = fnTrimZenkaku(in.InputText.toLower());
    if (name.isEmpty()) return;
    const QString folder = fnExcludeBackslash(FKyoyuDataPath) + QLatin1Char('/') + name;
    // Only a plain folder name makes an area: nothing may climb out of the shared-data folder.
    const bool plain = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && name != QLatin1String(".") &&
                       name != QLatin1String("..");
    // Looked at and made through the share's door: nothing is made or read through a link.
    QString relative;
    const platform::DataRoot root = plain ? shareDoor(folder, &relative) : platform::DataRoot();
    if (root.isValid() && root.exists(relative)) {
        ShowMessageText(0, QStringLiteral("\"%1\"は既に作成されています。").arg(folder), TMsgDlgButtons{mbYes});
        return;
    }
    if (!root.isValid() || !root.makeFolder(relative, true)) {
        ShowMessageText(0, QStringLiteral("\"%1\"の作成に失敗しました。").arg(folder), TMsgDlgButtons{mbYes});
        return;
    }
    TDataSentakuRec item;
    SetDataListRecFromInfo(item.Data, true);
    item.Data.DataPath = folder;
    item.Data.DataListName = kAtarasiiRyouiki;
    item.Data.Display_DataListName = kAtarasiiRyouiki;
    FDataList.append(item);
    // Made through the share's door just now: its row is written without looking for it again.
    FDataSentakuList->UpdateServerDataListRecord(FDataList.last().Data, 1, true, true);
    DataListLoad(mqrmDataBase);
    DataListDisplay();
    focusFolderRow(folder);
    SetFuncKeyCaption();
}

void TServerSentakuBox::F5Click() {
    if (isBare(F[5])) {
        cxGrid1->setFocus();
        SetFuncKeyCaption();
        return;
    }
    Integer child = -1;
    const TDataListRec* D = FocusedData(nullptr, &child);
    if (!D || D->GassanDataKbn == 10 || child >= 0) return;
    if (D->CloudShare == mqcsUse && DM->IsCloudShare(false)) {
        ShowMessageText(2, QStringLiteral("クラウドシェアデータのため削除処理は行えません。"));
        return;
    }
    const Integer s = CheckDataStatus(D->DataPath, false, true);
    if (s != mqdsNone && s != mqdsHason) return;
    const int row = FGrid->currentRow();
    TMessageInfoRec m;
    InitMessageBoxRec(m);
    m.MessageType = 2;
    m.WindowTitle = QStringLiteral("データの削除");
    m.MainCaption = QStringLiteral("選択中のデータを削除します。");
    m.MessageCaption = {QStringLiteral("【データ名】"), QStringLiteral("　") + FGrid->text(row, dscol::Name), QString(),
                        QStringLiteral("【会計期間】"), QStringLiteral("　") + FGrid->text(row, dscol::Kikan), QString(),
                        QStringLiteral("【データフォルダ】"), QStringLiteral("　") + FGrid->text(row, dscol::Folder)};
    m.AgreeCaption = QStringLiteral("データの削除に同意します");
    if (ShowMessageBox(m) != mrOk) return;
    // Into the trash by the share's door: the folder named in the folder the door holds, so a link
    // put on the way leads nowhere. Only the data set's folder goes: a link in its place is another
    // user's, and deleting it would leave the folder, wherever it went, without its row.
    QString relative, name, cause;
    const platform::DataRoot root = shareDoor(D->DataPath, &relative);
    const platform::DataRoot above = root.isValid() ? root.parentOf(relative, &name) : platform::DataRoot();
    if (!above.isValid()) cause = platform::linkRefusal(D->DataPath);
    const bool deleted = above.isValid() && platform::moveToTrashAt(above, name, local(D->DataPath), &cause, true);
    if (deleted) {
        // The deleted folder's rows go with it, whatever the listing after it can read of the share.
        FDataSentakuList->DeleteServerDataListRecord(*D, true);
        DataListRebuild(true);
    } else {
        // Nothing changed, so the list is not read again: a listing that met a link now would
        // write the rows anew around it. A refusal says its cause itself.
        ShowMessageText(1, QStringLiteral("データの削除に失敗しました。\r削除処理を中止しました。") +
                               (cause.isEmpty() ? QString() : QStringLiteral("\r") + cause),
                        TMsgDlgButtons{mbYes});
    }
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TServerSentakuBox::F8Click() {
    if (isBare(F[8])) return;
    if (FGrid->rowCount() == 0) {
        ShowMessageText(2, QStringLiteral("共有データリストが表示されていません。"), TMsgDlgButtons{mbYes});
        return;
    }
    const TDataListPrintRequest request{QStringLiteral("共有データリストの印刷"), QStringLiteral("共有データリストを印刷します。"),
                                        QStringLiteral("［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。|"
                                   "［OK］を押すとﾃﾞｰﾀ選択ﾘｽﾄの印刷を実行します。印刷ｲﾒｰｼﾞを確認する場合は［ﾌﾟﾚﾋﾞｭｰ］を押します。")};
    if (!DataListPrintCommand(this, 1, request, FDataList, FOutputDataList))
        ShowMessageText(2, QStringLiteral("印刷機能がインストールされていないため、印刷できません。"), TMsgDlgButtons{mbYes});
}

void TServerSentakuBox::btnSearchClick(bool ACancel) {
    if (ACancel) {
        FDataKensakuRec[1].JyokenUse = 0;
        clearConditions(FDataKensakuRec[1]);
        DataListLoad(mqrmDataBase);
        DataListDisplay();
        btnSearchCancel->setEnabled(false);
    } else {
        FDataListKensakuBox->SetProcType(1);
        FDataListKensakuBox->SetDataKensakuRec(FDataKensakuRec[0]);
        FDataListKensakuBox->SetPrepar(true);
        if (FDataListKensakuBox->exec() == mrOk) {
            FDataKensakuRec[0] = FDataListKensakuBox->DataKensakuRec();
            FDataListKensakuBox->UpdateRecord(FDataKensakuRec[0]);
            FDataKensakuRec[1] = FDataKensakuRec[0];
            DataListLoad(mqrmDataBase);
            DataListDisplay();
            btnSearchCancel->setEnabled(true);
        }
    }
    SetFuncKeyCaption();
}

void TServerSentakuBox::btnListUpdateClick() {
    if (FDrive.isEmpty()) return;
    const QString first = QStringLiteral("データリストの更新を行います。") +
                          (btnSearchCancel->isEnabled() ? QStringLiteral("検索実行中のため検索は解除されます。") : QString());
    if (ShowMessageText(3, first + QStringLiteral("\rよろしいですか？"), TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
        TxAnimeProgressDialog progress(this);
        progress.SetCaption(QStringLiteral("更新中"));
        progress.SetInfoLabel(QStringLiteral("データリストの更新中…"));
        progress.SetAviFile(SysDef.EXEPATH + QStringLiteral("/progress.avi"));
        if (isVisible()) progress.Execute(this);
        if (btnSearchCancel->isEnabled()) {
            FDataKensakuRec[1].JyokenUse = 0;
            clearConditions(FDataKensakuRec[1]);
            btnSearchCancel->setEnabled(false);
        }
        DataListRebuild();
        progress.Hide();
        raise();
    }
    SetFuncKeyCaption();
}

void TServerSentakuBox::btnDataInfoClick() {
    const int row = FGrid->currentRow();
    TDataListRec* D = FocusedData();
    if (!D) return;
    if (!FDataSyosaiInfoBox) FDataSyosaiInfoBox = std::make_unique<TDataSyosaiInfoBox>(this);
    TDataSyosaiInfoBox& box = *FDataSyosaiInfoBox;
    box.SetProcType(1);
    box.SetDataListRec(D);
    // The details read the folder itself: it is given as this machine names it.
    box.SetDataPath(local(D->DataPath));
    box.SetDisplayPath(D->DataPath);
    box.SetData_UpdateLock(D->UpdateLock);
    box.SetData_ReadOnly(D->ReadOnly);
    box.SetListName(D->DataListName);
    box.SetFormEnabled(false);
    box.SetPrepar(true);
    if (box.exec() == mrOk) {
        if (box.StatusClear()) {
            D->DataLock = 0;
            SetDataStatus(D->DataPath, mqdsNone);
            FGrid->setText(row, dscol::Lock, QString::number(D->DataLock));
            FGrid->setText(row, dscol::DataLockUser, QStringLiteral("0"));
        }
        FDataSentakuList->UpdateServerDataListRecord(*D, 1, true);
    }
    if (box.SaikotikuZumi()) {
        SetDataStatus(D->DataPath, mqdsNone);
        D->Data_Status = mqdbOK;
        FDataSentakuList->UpdateServerDataListRecord(*D, 1, true);
        DataListRebuild();
    }
    SetFuncKeyCaption();
}

void TServerSentakuBox::cboxDataListUpdateClick() {
    SysDef.KyoyuListKousin = cboxDataListUpdate->isChecked() ? 1 : 0;
}

void TServerSentakuBox::SortByColumn(Integer ACol) {
    if (ACol != dscol::Code && (ACol < dscol::Name || ACol > dscol::Version)) return;
    if (ACol == FSortCol && FSortType == mqstAsc) FSortType = mqstDesc;
    else {
        FSortCol = ACol;
        FSortType = mqstAsc;
    }
    DataListLoad(mqrmDataBase);
    DataListDisplay();
    SetFuncKeyCaption();
}

// ---------------------------------------------------------------------------------------------
// Keys and life cycle
// ---------------------------------------------------------------------------------------------

bool TServerSentakuBox::eventFilter(QObject* AObject, QEvent* AEvent) {
    if (AObject == cxGridView1 && AEvent->type() == QEvent::FocusIn) SetFuncKeyCaption();
    const SelectionKeys keys{this, &FCommands, cxGridView1, [this] { command([&] { F12Click(); }); },
                             [](const QKeyEvent& k) {
                                 return !k.text().at(0).isSpace() && k.modifiers() <= Qt::KeypadModifier;
                             },
                             [this](const QString& t) { FIncSerch->KeyDown(t); },
                             [this](QObject* o, QEvent* e) { return TBSDI::eventFilter(o, e); }};
    return SelectionKeyEvent(keys, AObject, AEvent);
}

void TServerSentakuBox::keyPressEvent(QKeyEvent* AEvent) {
    if (AEvent->key() == Qt::Key_Escape) return;
    TBSDI::keyPressEvent(AEvent);
}

void TServerSentakuBox::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    SelectionFormKeyUp(Key, Shift, [this] { command([&] { ESCClick(); }); }, [this] { command([&] { F12Click(); }); },
                       [this](int k) { F[k]->click(); });
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TServerSentakuBox::IncSerchTimerTimer() {
    FIncSerch->TimerEnd();
    SetFuncKeyCaption();
}

void TServerSentakuBox::command(const std::function<void()>& ACommand) {
    if (FCommands.run(this, QStringLiteral("TServerSentakuBox"), ACommand)) SetFuncKeyCaption();
}

void TServerSentakuBox::reject() {
    // A close from outside while a command runs waits for the command, which owns the copy's state.
    if (FCommands.putOffClose(this)) return;
    TBSDI::reject();
}

void TServerSentakuBox::closeEvent(QCloseEvent* AEvent) {
    if (FCommands.putOffClose(this, AEvent)) return;
    TBSDI::closeEvent(AEvent);
}

void TServerSentakuBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    FGrid->FitColumns();
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TServerSentakuBox::FormDone(int r) {
    // Copy mode ends with the dialog (an error of its status write is shown, never passed on).
    if (FCopy) RunDataCommand(QStringLiteral("TServerSentakuBox"), [this] { endCopyMode(); });
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType == mqstDesc ? 1 : 0;
    FDataListKensakuBox->SetProcType(1);
    FDataListKensakuBox->UpdateRecordSortField(FDataKensakuRec[1]);
    TBSDI::FormDone(r);
}
