#include "datamgmt/z5DataSentaku.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSet>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "controls/WindowManagerEvents.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/z5FileOperationDlgEx1.h"
#include "core/uAccServices.h"
#include "datamgmt/DataCommand.h"
#include "datamgmt/DataStateBox.h"
#include "datamgmt/FolderPaste.h"
#include "datamgmt/WorkFolderSwap.h"
#include "datamgmt/z5DataMochidasi.h"
#include "datamgmt/z5ServerSentaku.h"
#include "platform/files/data_root.h"
#include "platform/files/replacing_file.h"
#include "platform/signals/ending_signals.h"
#include "platform/win/drive_table.h"

namespace {

const QString kBadPath = QStringLiteral("データフォルダパスが不正です。\r処理を中止します。");

QString zenUpper(const QString& s) {
    QString out;
    pcZenkakuUpperCase(s, out);
    return out;
}

QString optionValue(const QStringList& lines, const QString& name, bool* present = nullptr) {
    for (const QString& l : lines) {
        const qsizetype eq = l.indexOf(QLatin1Char('='));
        const QString key = eq < 0 ? l : l.left(eq);
        if (key.compare(name, Qt::CaseInsensitive) == 0) {
            if (present) *present = true;
            return eq < 0 ? QString() : l.mid(eq + 1);
        }
    }
    if (present) *present = false;
    return QString();
}

Integer optionInt(const QStringList& lines, const QString& name, Integer def) {
    bool ok = false;
    const Integer v = optionValue(lines, name).trimmed().toInt(&ok);
    return ok ? v : def;
}

const std::array<int, dscol::Count> kWidths = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 65, 45, 200, 75, 180, 215, 80, 40, 40};

} // namespace

TDataSentakuBox::TDataSentakuBox(QWidget* AParent) : TBSDI(AParent, bsSizeable) {
    setObjectName(QStringLiteral("DataSentakuBox"));
    resize(980, 560);
    // The close box of the window manager while a step shows its progress waits for the step.
    KeepWindowManagerClose(this);
    auto speed = [this](const QString& text, int x) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(x, 8, 84, 26);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    btnKyoyuDataDown = speed(QStringLiteral("共有取得"), 8);
    btnKyoyuDataUp = speed(QStringLiteral("共有保管"), 96);
    btnCloudShare = speed(QStringLiteral("ｸﾗｳﾄﾞ"), 184);
    btnDataConvert = speed(QStringLiteral("ﾃﾞｰﾀ移行"), 272);
    btnDataInfo = speed(QStringLiteral("情報"), 620);
    btnListUpdate = speed(QStringLiteral("更新"), 708);
    btnSearchCancel = speed(QStringLiteral("検索解除"), 796);
    btnSearch = speed(QStringLiteral("検索"), 884);
    // Process type 5 saves into or restores from the caller's folder with the commands' own steps.
    OnlySA_DataSave = [this](const QString& folder) { return DataSave(folder); };
    OnlySA_DataRestore = [this](const QString& folder) { return DataRestore(folder); };
    // Off until the code that serves each button switches it on for the focused row and the data place.
    for (QPushButton* b : {btnKyoyuDataDown, btnKyoyuDataUp, btnCloudShare, btnDataConvert, btnDataInfo, btnListUpdate})
        b->setEnabled(false);

    FGrid = std::make_unique<TDataListGrid>(this, kWidths);
    cxGrid1 = FGrid->Grid();
    cxGridView1 = FGrid->View();
    cxGrid1->setGeometry(8, 42, 964, 380);
    // The base form's grid styles; odd rows in the even-row colour of the program (stand-alone use)
    // or the previous-period colour, even rows in the base form's odd-row style.
    SetGridViewStyles(cxGridView1, 0);
    cxStylemeisaiEvenDef.Name = QStringLiteral("cxStylemeisaiEvenDef");
    cxStylemeisaiEvenDef.SetColor(DefEvenRowColor);
    cxStylemeisaiEvenDef.SetTextColor(clWindowText);
    cxGridView1->Styles.ContentOdd = AppType == mqatSA ? &cxStylemeisaiEvenDef : &cxStyleMeisaiZenki;
    cxGridView1->Styles.ContentEven = &cxStyleMeisaiOdd;
    FGrid->SetCellPainting(this, AppType == mqatSA ? dscol::Kyoyu : dscol::Lock, &cxStyleHason, &cxStyleKinsi);
    FGrid->setColumnHidden(AppType == mqatSA ? dscol::Lock : dscol::Kyoyu, true);
    cxGridView1->installEventFilter(this);
    QObject::connect(cxGridView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) { command([&] { SortByColumn(c); }); });
    QObject::connect(cxGridView1, &QAbstractItemView::doubleClicked, this, [this] { command([&] { F12Click(); }); });
    FGrid->OnFocusedRowChanged = [this] { SetFuncKeyCaption(); };

    HintArea = new QLabel(this);
    HintArea->setGeometry(8, 428, 964, 80);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // The text keeps off the frame, so its last line reads whole.
    HintArea->setMargin(3);
    auto key = [this](int i) {
        auto* b = new QPushButton(this);
        b->setGeometry(8 + i * 96, 516, 92, 32);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    ESC = key(0);
    for (int i = 1; i <= 8; ++i) F[i] = key(i);
    F12 = key(9);
    QObject::connect(ESC, &QPushButton::clicked, this, [this] { command([&] { ESCClick(); }); });
    QObject::connect(F[1], &QPushButton::clicked, this, [this] {
        command([&] {
            if (F[1]->text() != QLatin1String("F1:")) ShowHtmlHelp();
        });
    });
    QObject::connect(F12, &QPushButton::clicked, this, [this] { command([&] { F12Click(); }); });
    for (int k = 2; k <= 8; ++k) QObject::connect(F[k], &QPushButton::clicked, this, [this, k] { command([&] { FKeyClick(k); }); });
    QObject::connect(btnSearch, &QPushButton::clicked, this, [this] { command([&] { btnSearchClick(false); }); });
    QObject::connect(btnDataConvert, &QPushButton::clicked, this, [this] { command([&] { btnDataConvertClick(); }); });
    QObject::connect(btnSearchCancel, &QPushButton::clicked, this, [this] { command([&] { btnSearchClick(true); }); });
    FIncSerch = std::make_unique<TDataListIncSerch>(this, *FGrid, IncSerchTimer);
    txtIncSerch = FIncSerch->txtIncSerch;
    dxCalloutPopupKensaku = FIncSerch->dxCalloutPopupKensaku;
    QObject::connect(&IncSerchTimer, &QTimer::timeout, this, [this] { command([&] { IncSerchTimerTimer(); }); });

    // Layouts keep the keys and the speed buttons in view whatever size the form is given.
    auto* top = new QHBoxLayout;
    for (QPushButton* b : {btnKyoyuDataDown, btnKyoyuDataUp, btnCloudShare, btnDataConvert}) top->addWidget(b);
    CreateDataManPanel(top);
    top->addStretch();
    InitKyoyuControls(top);
    for (QPushButton* b : {btnDataInfo, btnListUpdate, btnSearchCancel, btnSearch}) top->addWidget(b);
    auto* keys = new QHBoxLayout;
    keys->addWidget(ESC);
    for (int i = 1; i <= 8; ++i) keys->addWidget(F[i]);
    keys->addWidget(F12);
    for (QPushButton* b : {ESC, F12}) b->setMinimumWidth(72);
    for (int i = 1; i <= 8; ++i) F[i]->setMinimumWidth(72);
    // Room for four lines until the dialog shows and measures its hints (showEvent).
    HintArea->setFixedHeight(HintArea->fontMetrics().lineSpacing() * 4 + 2 * (HintArea->frameWidth() + HintArea->margin()) + 6);
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(8, 8, 8, 8);
    main->addLayout(top);
    main->addWidget(cxGrid1, 1);
    main->addWidget(HintArea);
    main->addLayout(keys);
    MenuMin = MultiShow = FormSize = Zoom = false;
    // The dialog runs before any company data is open: no company settings to read, no
    // operation history to write into.
    AccDefRead = HistAdd = false;
    HintObject = HintArea;
    HelpFile = QStringLiteral("file01.html");
    FDataPlaceRec = SysDef.DataPlaceRec;
    setDataPlacePath(SysDef.IBPATHDEF);
    FDataListKensakuBox = std::make_unique<TDataListKensakuBox>(this);
    FDataPlaceBox = std::make_unique<TDataPlaceBox>(this);
    FDataSentakuList = std::make_unique<TDataSentakuListCtl>();
    FDataSentakuList->SetAppType(AppType);
    FDataInfomation.SetAppType(AppType);
    setWindowTitle(AppType == mqatCS ? QStringLiteral("データ選択（サーバー）") : QStringLiteral("データ選択"));
    SetControlHint(btnSearchCancel, QStringLiteral("検索状態を解除します。|"));
    SetControlHint(btnSearch, QStringLiteral("［検索条件の設定］画面を開きます。一定条件に該当するﾃﾞｰﾀを抽出表示する場合に使用します。|"));
    FLostDisplay = std::make_unique<platform::LostDisplayStep>([this] { releasePendingCopy(); });
    InitFlg = true;
}

TDataSentakuBox::~TDataSentakuBox() { releasePendingCopy(); }

// A copy that still waits for its paste frees its source: when the dialog closes, when it goes
// without being closed (the program ends on a signal) and when the display is lost.
void TDataSentakuBox::releasePendingCopy() {
    if (!FCopy) return;
    FCopy = false;
    FCopySource.end(statusFolders(), FCopyDataPath);
    FCopyDataPath.clear();
}

void TDataSentakuBox::setDataPlacePath(const QString& APath) {
    FDataPlacePath = APath;
    // Stand-alone data lives in local folders; client/server paths are the server's.
    FDataRootToken = AppType == mqatSA && !APath.isEmpty() ? platform::DataRoots::enroll(APath)
                                                           : platform::DataRoots::Token();
}

bool TDataSentakuBox::writableDataFolder(const QString& APath) const {
    return datamgmt::isPlainDataFolder(APath, FDataPlacePath);
}

bool TDataSentakuBox::writeInDataFolder(const QString& APath, const std::function<void(const QString&)>& AWrite,
                                        bool ACreate) const {
    bool below = false;
    const platform::DataRoot folder = AppType == mqatSA ? platform::DataRoots::reach(APath, &below, ACreate)
                                                        : platform::DataRoot();
    // The server's folder (client/server), or a folder outside the data folder: by its name.
    if (!below) {
        AWrite(APath);
        return true;
    }
    // A link on the way stops the command with its sentence: a status or an information file that
    // is not written would leave the data set as it was without a word.
    if (!folder.isValid()) {
        if (folder.error() == ELOOP || folder.error() == EXDEV) throw EFileError(platform::linkRefusal(APath));
        return false;
    }
    // The folder held by its descriptor: the information file's writers reach it through it.
    AWrite(folder.procPath());
    return true;
}

void TDataSentakuBox::removeInDataFolder(const QString& APath, bool AIniOnly) {
    bool below = false;
    QString last;
    const platform::DataRoot above =
        AppType == mqatSA ? platform::DataRoots::reach(APath, &below, false, &last) : platform::DataRoot();
    // The server's folder (client/server), or a folder outside the data folder: the server's or
    // the name's own delete.
    if (!below) {
        if (AIniOnly) DM->AccDeleteFile(TDataInfomation::IniFileName(APath), AppType, false);
        else DM->AccDeleteDirectory(APath, AppType, false);
        return;
    }
    // Removed through the door of the folder above: a link on the way is removed as a link, never
    // followed.
    if (!above.isValid()) return;
    if (!AIniOnly) above.removeTree(last);
    else above.removeTree(last + QLatin1Char('/') + QFileInfo(TDataInfomation::IniFileName(APath)).fileName());
}

datamgmt::StatusFolders TDataSentakuBox::statusFolders() {
    datamgmt::StatusFolders f;
    f.info = &FDataInfomation;
    f.root = [this](const QString&) { return AppType == mqatSA ? FDataPlacePath : QString(); };
    f.local = [](const QString& APath) { return APath; };
    f.plain = [this](const QString& APath) { return writableDataFolder(APath); };
    f.write = [this](const QString& APath, TMqDataStatus AStatus) { SetDataStatus(APath, AStatus); };
    return f;
}

void TDataSentakuBox::clearStaleStatuses() {
    if (AppType != mqatSA) return;
    // A child an add finished but could not list is listed first, and swept with the others below.
    AdoptChildFolders();
    // The statuses a command holds only while it runs; this dialog runs none yet, so one of this
    // operator's own was left by a run that ended half way.
    const QSet<Integer> transient = {mqdsBack, mqdsRest, mqdsCopy, mqdsPaste};
    QStringList folders;
    auto add = [&](const TDataListRec& D, bool AChild) {
        folders << fnExcludeBackslash(D.DataPath);
        // Shared data is worked on in its working folder here.
        if (D.NetDrive == 1) folders << localDataPath(D, AChild);
    };
    for (const TDataSentakuRec& r : std::as_const(FDataList)) {
        add(r.Data, false);
        for (const TDataListRec& c : r.ChildData) add(c, true);
    }
    // What dead runs left: a paste that replaces a folder whole works beside it, in the folder
    // above; one that replaces the database only, and the engine, inside it. Each folder is opened
    // once: a list of thousands pays for every further walk from the data folder.
    QSet<QString> swept; // each folder once, whether it could be opened or not
    auto sweep = [&](const QString& AFolder, const platform::DataRoot& ADoor) {
        if (swept.contains(AFolder)) return;
        swept.insert(AFolder);
        if (ADoor.isValid()) datamgmt::sweepDeadWork(ADoor);
    };
    const QString iniName = QFileInfo(TDataInfomation::IniFileName(QStringLiteral("x"))).fileName();
    for (const QString& f : std::as_const(folders)) {
        if (f.isEmpty()) continue;
        bool below = false;
        const platform::DataRoot door = platform::DataRoots::reach(f, &below);
        if (below) sweep(f, door);
        if (const QString parent = QFileInfo(f).path(); !swept.contains(parent)) {
            bool parentBelow = false;
            const platform::DataRoot parentDoor = platform::DataRoots::reach(parent, &parentBelow);
            if (parentBelow) sweep(parent, parentDoor);
        }
        // A folder that cannot be opened holds no status to free (a missing one, or one behind a
        // link, which the plain check below refuses anyway).
        if (!below || !door.isValid() || !writableDataFolder(f)) continue;
        const bool creationLock = datamgmt::CreationLock::lockLeft(door);
        const bool hasIni = door.isFile(iniName);
        if (!hasIni && !creationLock) continue;
        TDataInfomationRec info;
        if (hasIni) FDataInfomation.ReadIniFile(f, info);
        if (transient.contains(info.Status) && info.OpCode == SysDef.OPCODE) {
            SetDataStatus(f, mqdsNone);
        } else if (info.Status == mqdsInit || creationLock) {
            // A creation status is freed when no run holds it any more, whoever's it was.
            datamgmt::CreationLock::freeWhenDead(FDataInfomation, door);
        }
    }
}

void TDataSentakuBox::SetProcType(Integer AValue) {
    if (AValue > 5 || AValue < 0) throw std::runtime_error("処理タイプに範囲外の値が設定されました。");
    FProcType = TdsProcType(AValue);
}

void TDataSentakuBox::SetOptions(const QStringList& AOptions) {
    FOptions = AOptions;
    const Integer syori = optionInt(AOptions, QStringLiteral("SyoriType"), -1);
    if (syori >= 0) SetProcType(syori);
    FFormStyle = optionInt(AOptions, QStringLiteral("FormStyle"), 0);
    // No frame window here: 0 to 2 give an ordinary dialog, anything else one that stays on top.
    setWindowFlag(Qt::WindowStaysOnTopHint, FFormStyle < 0 || FFormStyle > 2);
    FDataListKensakuBox->InitRecord(FOutDataKensakuRec);
    bool jyoken = false;
    optionValue(AOptions, QStringLiteral("JyokenSet"), &jyoken);
    if (jyoken) {
        TDataKensakuRec& r = FOutDataKensakuRec;
        r.JyokenUse = 1;
        r.DataType = optionInt(AOptions, QStringLiteral("DataType"), 0);
        r.CodeType = optionInt(AOptions, QStringLiteral("CodeType"), 0);
        const struct { const char* name; Integer kbn; } vers[] = {
            {"DataVer", 0}, {"DataVerMajor", 1}, {"DataVerMore", 2}, {"DataVerFullMatch", 3}};
        for (const auto& v : vers) {
            bool present = false;
            const QString value = optionValue(AOptions, QString::fromLatin1(v.name), &present);
            if (!present) continue;
            r.DataVer = value;
            if (v.kbn != 0) r.DataVer2.clear();
            r.DataVerKbn = v.kbn;
        }
        if (optionValue(AOptions, QStringLiteral("ManualFree")) == QLatin1String("1")) ManualFree = true;
    }
    FOnlySA_Syori = 0;
    FOnlySA_BackupPath.clear();
    if (FProcType == dsptOnlySACall) {
        if (optionValue(AOptions, QStringLiteral("OnlySA_Syori")) == QLatin1String("Restore")) FOnlySA_Syori = 1;
        FOnlySA_BackupPath = optionValue(AOptions, QStringLiteral("OnlySA_BackupPath"));
    }
}

Integer TDataSentakuBox::ShowDisplay(TIShowType AShowType) {
    const Integer check = fnShowDisplayCheck(AShowType);
    if (check != 1) return check;
    Integer result = 1;
    if (AShowType == istShowModal) {
        SetPrepare(true);
        SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
        result = exec();
    } else {
        show();
    }
    unsetCursor();
    return result;
}

void TDataSentakuBox::SetPrepare(bool AValue) {
    FPrepare = AValue;
    if (FProcType == dsptNendoKosinCall || FProcType == dsptOnlySACall) {
        SysDef.OneTimeDataPath.clear();
        MenuMin = false;
    }
    if (FProcType >= dsptNendoKosinCall && FProcType <= dsptConvertCall) {
        btnCloudShare->hide();
        btnDataConvert->hide();
    }
    if (FProcType == dsptNendoKosinCall && AppType == mqatSA) {
        // The automatic get and store stay off while the new year's folder is chosen.
        FBackup_KyoyuDataAutoCopy = SysDef.KyoyuDataAutoCopy;
        SysDef.KyoyuDataAutoCopy = 0;
    }
    // What the set-up meets (a link put at a data set's information file, one that cannot be read)
    // is shown, and the dialog opens with what it could list: the menu program sets it up outside
    // any handler, where an exception would end the program.
    bool prepared = false;
    RunDataCommand(QStringLiteral("TDataSentakuBox"), [&] {
        InitDisplay();
        prepared = true;
    });
    if (!prepared) SetFuncKeyCaption();
    FirstTimeFlg = false;
}

void TDataSentakuBox::InitDisplay() {
    if (FProcType != dsptOnlySACall) SetControlHint(cxGrid1, GridHintText());
    InitDataManPanel();
    FDataListKensakuBox->SetProcType(0);
    FDataListKensakuBox->SelectRecord(FDataKensakuRec[0]);
    FDataKensakuRec[1] = FDataKensakuRec[0];
    if (FDataKensakuRec[1].JyokenUse == 0) {
        TDataKensakuRec& c = FDataKensakuRec[1];
        c.DataType = c.CodeType = c.Tanto = 0;
        c.DataCode.clear();
        c.DataName.clear();
        c.DataVer.clear();
        c.Seihin.clear();
    }
    if (FOutDataKensakuRec.JyokenUse == 1) {
        FOutDataKensakuRec.SortCol = FDataKensakuRec[0].SortCol;
        FOutDataKensakuRec.SortType = FDataKensakuRec[0].SortType;
        FDataKensakuRec[1] = FOutDataKensakuRec;
    }
    FSortCol = FDataKensakuRec[1].SortCol;
    FSortType = FDataKensakuRec[1].SortType != 0 ? mqstDesc : mqstAsc;
    if (FSortCol == dscol::No && FSortType == mqstAsc) FSortCol = 0;
    btnSearch->setProperty("tag", FOutDataKensakuRec.JyokenUse == 1 ? 1 : 0);
    btnSearchCancel->setEnabled(FDataKensakuRec[1].JyokenUse == 1);
    FZenkaiDataPath = SysDef.IBPATHDAT;
    FEscCloseFlg = false;
    if (DataListLoad() > 0) {
        if (!FCopy) clearStaleStatuses();
        DataListDisplay();
        InitDisplayAfterList();
    }
    SetFuncKeyCaption();
}

QList<Integer> TDataSentakuBox::FilterRows(const TDataSentakuRecArray& AList, const TDataKensakuRec& C) {
    Integer wantMajor = 0, wantMinor = 0;
    if (!C.DataVer.isEmpty()) {
        const QStringList parts = C.DataVer.split(QLatin1Char('.'));
        wantMajor = parts.value(0).toInt();
        wantMinor = parts.size() >= 2 ? parts.value(1).toInt() : 0;
    }
    const QString nameCond = C.DataName.isEmpty() ? QString() : zenUpper(C.DataName);
    const QString codeTrim = fnTrimZenkaku(C.DataCode);
    QList<Integer> out;
    for (int i = 0; i < AList.size(); ++i) {
        const TDataListRec& d = AList[i].Data;
        auto pair = [](Integer a, Integer b) { return QStringLiteral("%1%2").arg(a).arg(b); };
        if (C.DataType > 0) {
            if (C.CodeType != 0 ? pair(C.DataType, C.CodeType) != pair(d.DataKbn, d.CodeKbn)
                                : pair(C.DataType, 0) != pair(d.DataKbn, 0))
                continue;
        } else if (C.DataType == -13) {
            if (pair(d.DataKbn, 0) != pair(1, 0) && pair(d.DataKbn, 0) != pair(3, 0)) continue;
        }
        if (!nameCond.isEmpty() && !zenUpper(d.DataListName).contains(nameCond)) continue;
        if (C.Tanto != 0 && C.Tanto != d.Tanto) continue;
        if (!C.DataVer.isEmpty()) {
            bool drop;
            switch (C.DataVerKbn) {
            case 1: drop = d.VerMajor != wantMajor; break;
            case 2: drop = d.VerMajor < wantMajor || (d.VerMajor == wantMajor && d.VerMinor < wantMinor); break;
            case 3: drop = C.DataVer != QStringLiteral("%1.%2.%3").arg(d.VerMajor).arg(d.VerMinor).arg(d.VerRevision); break;
            default: drop = C.DataVer != QStringLiteral("%1.%2").arg(d.VerMajor).arg(d.VerMinor); break;
            }
            if (drop) continue;
        }
        if (!codeTrim.isEmpty()) {
            // The row's code is cut to the trimmed length, the condition compared untrimmed.
            const QString code = d.DataCode.leftJustified(codeTrim.size(), QLatin1Char(' '), true).toUpper();
            if (code != C.DataCode.toUpper()) continue;
        }
        out << i;
    }
    return out;
}

Integer TDataSentakuBox::DataListLoad() {
    FDataSentakuList->SetDataPlaceRec(FDataPlaceRec);
    FDataSentakuList->Execute(0, dscol::SortField(FSortCol), FSortType, QString());
    FDataList = FDataSentakuList->ItemList();
    DataListFilter();
    return FDataList.size();
}

void TDataSentakuBox::DataListFilter() {
    FOutputDataList.clear();
    for (Integer i : FilterRows(FDataList, FDataKensakuRec[1])) FOutputDataList.append(TDataSentakuRecDisp{i});
}

QString TDataSentakuBox::displayedFolder(const TDataListRec& R) { return DataListFolderText(R, true); }

void TDataSentakuBox::fillRow(Integer ARow, const TDataListRec& R, Integer AParent, Integer AChild) {
    const bool child = AChild >= 0;
    const bool empty = isFreeAreaName(R.DataListName);
    Integer kyoyu = R.NetDrive != 1 ? 1 : (R.KyoyuLock == 1 ? 1 : 0);
    const QString folder = displayedFolder(R);
    const QStringList cells{
        QString::number(R.Rec),
        QString::number(child ? 10 : R.GassanDataKbn),
        QString::number(AParent),
        QString::number(child ? AChild : 0),
        QStringLiteral("%1.%2.%3").arg(R.VerMajor).arg(R.VerMinor).arg(R.VerRevision),
        QString::number(R.KyoyuLock),
        QString::number(R.DataLock),
        QString::number(R.UpdateLock == 1 && !R.VerText.isEmpty() ? versionGate(R) : R.UpdateLock),
        QString::number(Integer(R.Data_Status)),
        QString::number(R.ReadOnly),
        fnTrimZenkaku(R.Display_DataListName).isEmpty() ? QStringLiteral("1") : QStringLiteral("0"),
        child ? QStringLiteral("0") : QString::number(R.Rec),
        R.DataCode,
        QString::number(int(R.CloudShare)),
        R.Display_DataListName,
        empty ? QString() : QStringLiteral("%1 期").arg(R.Nendo),
        empty ? QStringLiteral("～") : R.Kikan,
        folder,
        R.VerText,
        QString::number(kyoyu),
        R.DataLock != 0 ? QStringLiteral("1") : QStringLiteral("0")};
    FGrid->setRow(ARow, cells);
}

void TDataSentakuBox::DataListDisplay() {
    const TDataListGrid::Update update(*FGrid);
    for (int c = dscol::No; c <= dscol::Version; ++c) {
        QString caption = QString::fromUtf8(dscol::Captions[c]);
        if (c == FSortCol) caption += FSortType == mqstAsc ? QStringLiteral("▲") : QStringLiteral("▼");
        FGrid->setCaption(c, caption);
    }
    FGrid->clear();
    for (const TDataSentakuRecDisp& d : std::as_const(FOutputDataList)) {
        TDataSentakuRec& item = FDataList[d.Index];
        if (item.Data.GassanDataKbn == 1 || item.Data.GassanDataKbn == 2)
            FDataSentakuList->SetChildData_DisplayDataListName(&item);
        fillRow(FGrid->appendRow(), item.Data, d.Index, -1);
        for (int j = 0; j < item.ChildData.size(); ++j) fillRow(FGrid->appendRow(), item.ChildData[j], d.Index, j);
    }
    if (FGrid->rowCount() > 0) FGrid->setCurrentCell(0, dscol::No);
}

void TDataSentakuBox::SortByColumn(Integer ACol) {
    if (ACol < dscol::No || ACol > dscol::Version || ACol == dscol::Cloud) return;
    // Clicking the sorted column turns the order round; the list order itself is column 0.
    const Integer current = FSortCol == 0 ? Integer(dscol::No) : FSortCol;
    if (current == ACol) FSortType = FSortType == mqstAsc ? mqstDesc : mqstAsc;
    else FSortType = mqstAsc;
    FSortCol = ACol;
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType == mqstDesc ? 1 : 0;
    FDataListKensakuBox->UpdateRecordSortField(FDataKensakuRec[1]);
    // The data set that had the focus keeps it in the new order.
    const QString folder = FGrid->text(FGrid->currentRow(), dscol::Folder);
    if (DataListLoad() >= 0) DataListDisplay();
    for (int r = 0; r < FGrid->rowCount() && !folder.isEmpty(); ++r)
        if (FGrid->text(r, dscol::Folder).compare(folder, Qt::CaseInsensitive) == 0) {
            FGrid->setCurrentCell(r, dscol::No);
            break;
        }
    SetFuncKeyCaption();
}

TDataListRec* TDataSentakuBox::GetRowDataListRec(Integer ARow) {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return nullptr;
    const Integer kind = FGrid->number(ARow, dscol::GassanKbn);
    const Integer parent = FGrid->number(ARow, dscol::ParentIndex);
    const Integer child = FGrid->number(ARow, dscol::ChildIndex);
    if (parent < 0 || parent >= FDataList.size()) return nullptr;
    if (kind != 10) return &FDataList[parent].Data;
    if (child < 0 || child >= FDataList[parent].ChildData.size()) return nullptr;
    return &FDataList[parent].ChildData[child];
}

QString TDataSentakuBox::GetRowDataPath(Integer ARow) {
    const TDataListRec* d = GetRowDataListRec(ARow);
    if (!d) return QString();
    return localDataPath(*d, FGrid->number(ARow, dscol::GassanKbn) == 10);
}

QString TDataSentakuBox::localDataPath(const TDataListRec& D, bool AChild) {
    QString path = D.DataPath;
    while (path.endsWith(QLatin1Char('/')) || path.endsWith(QLatin1Char('\\'))) path.chop(1);
    if (D.NetDrive != 1) return path;
    const QString base = QStringLiteral("%1/%2").arg(SysDef.IBPATHDEF).arg(D.Rec, 4, 10, QLatin1Char('0'));
    if (D.GassanDataKbn == 10 || AChild) return base + QLatin1Char('/') + QFileInfo(path).fileName();
    return base;
}

Integer TDataSentakuBox::GetParentRow(Integer ARow) const {
    if (ARow < 0 || ARow >= FGrid->rowCount()) return ARow;
    if (FGrid->number(ARow, dscol::GassanKbn) != 10) return ARow;
    const QString parent = FGrid->text(ARow, dscol::ParentIndex);
    for (int r = 0; r < FGrid->rowCount(); ++r)
        if (FGrid->number(r, dscol::GassanKbn) != 10 && FGrid->text(r, dscol::ParentIndex) == parent &&
            FGrid->number(r, dscol::ChildIndex) == 0)
            return r;
    return ARow;
}

Integer TDataSentakuBox::GetKyoyuState(Integer AMode, Integer AIndex) {
    const TDataListRec* d = nullptr;
    if (AMode == 0) d = GetRowDataListRec(AIndex);
    else if (AMode == 1 && AIndex >= 0 && AIndex < FDataList.size()) d = &FDataList[AIndex].Data;
    if (!d || d->NetDrive != 1) return 0;
    return d->KyoyuLock == 1 ? 2 : 1;
}

void TDataSentakuBox::SetFuncKeyCaption() {
    QString cap[13] = {QStringLiteral("ESC:ｷｬﾝｾﾙ"), QStringLiteral("F1:ヘルプ"), QStringLiteral("F2:コピー"),
                       QStringLiteral("F3:新規作成"), QStringLiteral("F4:割当解除"), QStringLiteral("F5:ﾃﾞｰﾀ削除"),
                       QStringLiteral("F6:保存"), QStringLiteral("F7:復元"), QStringLiteral("F8:印刷")};
    cap[12] = QStringLiteral("F12:選択");
    auto bare = [&cap](int k) { cap[k] = k == 0 ? QStringLiteral("ESC:") : QStringLiteral("F%1:").arg(k); };
    if (AppType != mqatSA) cap[4] = QStringLiteral("F4:領域追加");
    if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) bare(3);
    Integer funcMode = 0;
    // The form's own active control: after a command's dialog or progress window has closed,
    // the application's focus may not be back on this form yet, but the grid still is its active
    // control.
    const QWidget* focus = ActiveControl();
    const bool inGrid = focus && (focus == cxGrid1 || cxGrid1->isAncestorOf(focus)) && FGrid->rowCount() > 0;
    const Integer row = FGrid->currentRow();
    const TDataListRec* d = inGrid ? GetRowDataListRec(row) : nullptr;
    QString gridHint = ControlHint(cxGrid1).section(QLatin1Char('|'), 1);
    if (d) {
        funcMode = 1;
        if (FCopy) {
            funcMode = 2;
            cap[2] = QStringLiteral("F2:貼り付け");
            gridHint = QStringLiteral("貼り付け先を選択して［F2］を押します。\r\nｺﾋﾟｰ処理を中断する場合は［ESC］を押します。");
        }
        const Integer pIndex = FGrid->number(row, dscol::ParentIndex);
        const TDataListRec& p = FDataList[pIndex].Data;
        const bool named = !d->DataListName.isEmpty();
        if (cloudShareRow(*d)) bare(3);
        if (AppType != mqatSA) {
            if (named) cap[3] = AppType == mqatCS ? QStringLiteral("F3:持ち出し") : QStringLiteral("F3:");
            else { if (!FCopy) bare(2); bare(5); bare(6); }
        } else if (d->NetDrive == 0) {
            bare(4);
            if (named) {
                bare(3);
                if (d->GassanDataKbn == 1) cap[3] = QStringLiteral("F3:分散追加");
                else if (d->GassanDataKbn == 10 && p.GassanDataKbn == 2) bare(5);
            } else { if (!FCopy) bare(2); bare(5); bare(6); }
        } else if (d->KyoyuLock == 0) {
            bare(2); bare(3); bare(5); bare(7);
            if (d->GassanDataKbn == 10) { bare(4); }
            if (SysDef.KyoyuDataAutoCopy == 0) cap[12] = QStringLiteral("F12:");
        } else if (d->KyoyuLock == 1) {
            bare(3); bare(4); bare(5);
            const QString n = d->DataListName;
            if (n == kAtarasiiRyouiki || (d->GassanDataKbn <= 2 && n == kAkiRyouiki)) {
                cap[3] = QStringLiteral("F3:新規作成");
                cap[4] = QStringLiteral("F4:割当解除");
            }
            if (d->GassanDataKbn == 1) cap[3] = QStringLiteral("F3:分散追加");
            else if (d->GassanDataKbn == 10 && p.GassanDataKbn == 1) cap[5] = QStringLiteral("F5:ﾃﾞｰﾀ削除");
        }
        if (d->Data_Status != mqdbOK) { bare(2); bare(3); bare(4); bare(6); cap[12] = QStringLiteral("F12:"); }
    }
    // While a copy waits for its paste the shared-data buttons rest; the cloud button keeps its state.
    if (funcMode == 2) {
        btnKyoyuDataDown->setEnabled(false);
        btnKyoyuDataUp->setEnabled(false);
    } else {
        SetKyoyuButtonState(d);
    }
    // Old data is migrated only into a row where new data could be made.
    btnDataConvert->setEnabled(funcMode == 1 && cap[3] == QStringLiteral("F3:新規作成"));
    if (!cxGrid1->isEnabled()) { funcMode = 0; bare(8); cap[12] = QStringLiteral("F12:"); }
    if (funcMode == 0) for (int k = 2; k <= 7; ++k) bare(k);
    FFuncMode = funcMode;
    if (FProcType == dsptOvrenCall || FProcType == dsptOnlySACall) for (int k = 1; k <= 8; ++k) bare(k);
    if (FProcType == dsptConvertCall) for (int k : {1, 2, 3, 6, 7, 8}) bare(k);
    if (FProcType == dsptOvrenCall) { btnSearch->setEnabled(false); btnSearchCancel->setEnabled(false); }
    ESC->setText(cap[0]);
    for (int k = 1; k <= 8; ++k) F[k]->setText(cap[k]);
    F12->setText(cap[12]);
    if (inGrid) HintArea->setText(gridHint);
}

void TDataSentakuBox::ESCClick() {
    // Nothing while the keys are switched off (a cloud receive runs).
    if (ESC->text() == QLatin1String("ESC:") || !ESC->isEnabled()) return;
    if (FCopy) {
        // Esc cancels a copy that waits for its paste instead of closing.
        FCopy = false;
        SetFuncKeyCaption();
        FCopySource.end(statusFolders(), FCopyDataPath);
        FCopyDataPath.clear();
        return;
    }
    FEscCloseFlg = true;
    done(mrCancel);
}

void TDataSentakuBox::ClearResultPath() {
    FDataPath.clear();
    FKyoyuDataPath.clear();
}

Integer TDataSentakuBox::CheckDataStatus(const QString& APath, bool AShowNoData, bool AShowStatus) {
    if (AppType == mqatSA && !DM->AccFileExists(APath + QLatin1Char('/') + DataFile, mqatSA)) {
        if (!AShowNoData) return mqdsNone;
        // A folder the door refuses for a link on its way (the data folder's own, refused when the
        // dialog opened, too) is not known to hold no data: the operator is told of the link.
        bool below = false;
        const platform::DataRoot folder = platform::DataRoots::reach(APath, &below);
        const bool link = below && (folder.error() == ELOOP || folder.error() == EXDEV);
        ShowMessageText(2, link ? platform::linkRefusal(APath) : QStringLiteral("このフォルダには財務データがありません。"));
        return mqdsError;
    }
    FDataInfomation.ReadIniFile(APath, FDataInfomationRec);
    const Integer s = FDataInfomationRec.Status;
    const bool usable = s == mqdsNone || (AppType != mqatSA && s == mqdsExec);
    if (s == mqdsError || s == mqdsHason || !AShowStatus || usable) return s;
    QString caption = QStringLiteral("このデータは%1のため処理が行えません。").arg(GetDataStatusName(s));
    if (s == mqdsExec) caption += QStringLiteral("\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。");
    ShowDataStateBox(QStringLiteral("選択データの状態"), caption, APath, FDataInfomationRec);
    return s;
}

void TDataSentakuBox::SetDataStatus(const QString& APath, TMqDataStatus AStatus) {
    writeInDataFolder(APath, [&](const QString& AFolder) { FDataInfomation.WriteIniFileDataStatus(AFolder, AStatus); });
}

bool TDataSentakuBox::CheckPasteTarget(const QString& AWord, const TDataInfomationRec& ASource,
                                       const QString& ATargetPath) {
    if (ATargetPath.isEmpty()) {
        ShowMessageText(2, QStringLiteral("%1先のデータパスが不正です。").arg(AWord));
        return false;
    }
    if (!DM->AccDirectoryExists(ATargetPath, AppType)) {
        if (AppType == mqatSA) writeInDataFolder(ATargetPath, [](const QString&) {}, true);
        else DM->AccMakeDirectory(ATargetPath, AppType);
        return true;
    }
    if (!DM->AccFileExists(ATargetPath + QLatin1Char('/') + DataFile, mqatSA)) return true;
    // The target's facts are compared as its database has them: where they cannot be read or
    // written (said), nothing is compared and nothing is done.
    bool fresh = true;
    {
        // A paste that cannot write it has failed before anything of the target changed: said so,
        // with why, in one box.
        std::optional<datamgmt::HeldBackBoxes> held;
        if (AWord == QStringLiteral("貼り付け")) held.emplace();
        writeInDataFolder(ATargetPath, [&](const QString& AFolder) { fresh = FDataInfomation.InitIniFile(AFolder, QString()); });
        if (held && !fresh && !held->texts.isEmpty()) {
            const QString cause = held->texts.join(QLatin1Char('\r'));
            held.reset();
            datamgmt::FolderPaste::sayFailed(cause);
        } else if (held) {
            held->showHeld();
        }
    }
    if (!fresh) return false;
    TDataInfomationRec target;
    FDataInfomation.ReadIniFile(ATargetPath, target);
    const Integer src = ASource.GassanDataKbn, dst = target.GassanDataKbn;
    const bool dstGassan = dst == 1 || dst == 2;
    const bool forbidden = ((src == 0 || src == 10) && dstGassan) || (src == 1 && dst == 2) || (src == 2 && dst == 1);
    if (forbidden) {
        TMessageInfoRec m;
        InitMessageBoxRec(m);
        m.WindowTitle = QStringLiteral("警告");
        m.MainCaption = QStringLiteral("%1先の合算データ区分が妥当ではありません。\rデータリストの空行を選んで処理を行って下さい。").arg(AWord);
        m.MessageCaption = {QStringLiteral("以下のパターンの復元（貼付）は禁止されています。"),
                            QStringLiteral(" ①通常データ       を 合算データ（合算本支店データ） へ"),
                            QStringLiteral(" ②分散データ       を 合算データ（合算本支店データ） へ"),
                            QStringLiteral(" ③合算データ       を 合算本支店データ へ"),
                            QStringLiteral(" ④合算本支店データ を 合算データ へ")};
        ShowMessageBox(m);
        return false;
    }
    const bool ok = CompareDataInfo(AWord, ASource, target);
    if (ok && AWord == QStringLiteral("復元")) {
        FCopyData.Shougou = ASource.Shougou;
        FCopyData.Kishu = fnStrToDateDef0(ASource.Kishu);
        FCopyData.Kimatu = fnStrToDateDef0(ASource.Kimatu);
        FCopyData.VerText = ASource.VerText;
        FCopyData.GassanDataKbn = ASource.GassanDataKbn;
    }
    return ok;
}

bool TDataSentakuBox::CompareDataInfo(const QString& AWord, const TDataInfomationRec& ASource,
                                      const TDataInfomationRec& ATarget) {
    auto blank = [](const TDataInfomationRec& r) { return r.Shougou.isEmpty() && r.Kishu.isEmpty() && r.Kimatu.isEmpty(); };
    if (blank(ASource)) {
        ShowMessageText(2, QStringLiteral("%1処理元のデータ情報が不正です。").arg(AWord));
        return false;
    }
    if (blank(ATarget)) {
        ShowMessageText(2, QStringLiteral("%1処理先のデータ情報が不正です。").arg(AWord));
        return false;
    }
    const bool childrenGo =
        AppType == mqatSA && AWord == QStringLiteral("復元") && (ATarget.GassanDataKbn == 1 || ATarget.GassanDataKbn == 2);
    const QStringList lines = DataInfoDifferences(
        AWord, ASource, ATarget, [](const QString& s) { return fnDateTimeText(4, fnStrToDateDef0(s)); },
        childrenGo ? QStringLiteral("　注）") + AWord + QStringLiteral("を続行した場合は配下の分散データは削除されます。")
                   : QString());
    if (lines.isEmpty()) return true;
    TMessageInfoRec m;
    InitMessageBoxRec(m);
    return AgreeToDataInfoDifferences(m, QStringLiteral("データ照合チェックの結果"), AWord, lines);
}

Integer TDataSentakuBox::CheckDataFolder(const QString& APath) {
    const QString p = fnTrimZenkaku(APath);
    if (p.isEmpty()) {
        if (FProcType == dsptOvrenCall) return -2;
        throw std::runtime_error(kBadPath.toStdString());
    }
    if (AppType == mqatSA) {
        Integer s = mqdsNone;
        if (FProcType <= dsptMainCall || FProcType == dsptOvrenCall) s = CheckDataStatus(p, true, true);
        else if (FProcType != dsptOnlySACall) s = CheckDataStatus(p, false, false);
        if (s == mqdsNone) return DM->AccFileExists(p + QLatin1Char('/') + DataFile, mqatSA) ? 1 : 0;
        return SysDef.DataHasonFlg == 1 ? -3 : -1;
    }
    if (AppType == mqatCS || AppType == mqatSBC) return CheckDataFolderOnServer(p);
    ShowMessageText(2, QStringLiteral("製品タイプ不整合のためデータを起動できませんでした。"));
    return -1;
}

void TDataSentakuBox::F12Click() {
    setResult(mrNone);
    SysDef.DataHasonFlg = 0;
    if (F12->text() == QLatin1String("F12:")) return;
    const Integer row = FGrid->currentRow();
    TDataListRec* d = GetRowDataListRec(row);
    if (!d) return;
    FDataPath = GetRowDataPath(row);
    FKyoyuDataPath = d->DataPath;
    if (FProcType == dsptNendoKosinCall || FProcType == dsptConvertCall) {
        if (SysDef.IBPATHDAT == FDataPath) {
            ShowMessageText(2, QStringLiteral("このデータは現在選択中のデータです。\r他の場所を選んで下さい。"));
            ClearResultPath();
            return;
        }
        const Integer r = CheckDataFolder(FDataPath);
        if (r == 1) {
            ShowMessageText(2, QStringLiteral("選択したパスには既にデータが存在します。\r他の場所を選んで下さい。"));
            ClearResultPath();
            return;
        }
        if (r < 0) {
            ClearResultPath();
            RefreshRefusedRow(row, false);
            return;
        }
        // The open data is shared but the chosen place is not: the new year could not be shared.
        if (FProcType == dsptNendoKosinCall && AppType == mqatSA && SysDef.IBPATHDAT != SysDef.IBPATHDAT_Kyoyu &&
            FDataPath == FKyoyuDataPath &&
            ShowMessageText(3,
                            QStringLiteral("更新前データは共有データ領域で管理されています。\r"
                                           "今回指定した保存先では他のオペレータとデータが共有できません。\r"
                                           "共有の必要がなければこのメッセージを[OK]してください。\r"
                                           "共有する必要がある場合は[キャンセル]し、データ選択画面右上の「共有取得」ボタン\r"
                                           "より、共有データ領域をお選びください。"),
                            TMsgDlgButtons{mbOK, mbCancel}) != mrOk)
            return;
        SysDef.OneTimeDataPath = QStringLiteral("PATH1=") + FDataPath + QStringLiteral("\rPATH2=") + FKyoyuDataPath;
        done(mrOk);
        return;
    }
    if (d->NetDrive == 1 && d->KyoyuLock == 0 && SysDef.KyoyuDataAutoCopy == 0) {
        ShowMessageText(2, QStringLiteral("このデータは共有サーバーに保管されています。\r共有取得を実行してから選択して下さい。"));
        return;
    }
    Integer r;
    try {
        r = CheckDataFolder(FDataPath);
    } catch (const std::exception&) {
        r = -1;
        if (DM && DM->ValidateFbDataBase(SysDef.SERVERNAME, FDataPath, 0, 0) == 0) r = -3;
    }
    if (r == 1) {
        if ((FProcType == dsptStartCall || FProcType == dsptMainCall) &&
            FGrid->number(row, dscol::UpdateLock) != 0) {
            TMessage2InfoRec m;
            InitMessage2InfoRec(2, m);
            m.MessageType = 4113;
            ShowMessageBox2(m);
            ClearResultPath();
            return;
        }
        if (FProcType == dsptOnlySACall) {
            OnlySAChoose(row, true);
            return;
        }
        SysDef.IBPATHDAT = FDataPath;
        SysDef.IBPATHDAT_Kyoyu = FKyoyuDataPath;
        FClosingAccepted = true;
        done(mrOk);
        return;
    }
    if (r == 0 && FProcType != dsptOnlySACall) {
        DM->AccMakeDirectory(FDataPath, mqatSA);
        if (ShowMessageText(3, QStringLiteral("選択したパスにはデータが存在しません。\r新規にデータを作成しますか？"),
                            TMsgDlgButtons{mbYes, mbNo}) == mrYes) {
            // The dialog closes only on data that was really created.
            const QString path = FDataPath, kyoyu = FKyoyuDataPath;
            if (NewData()) {
                SysDef.IBPATHDAT = path;
                SysDef.IBPATHDAT_Kyoyu = kyoyu;
                FDataPath = path;
                FKyoyuDataPath = kyoyu;
                FClosingAccepted = true;
                done(mrOk);
                return;
            }
        }
        ClearResultPath();
        return;
    }
    if (r == 0) {
        OnlySAChoose(row, false);
        return;
    }
    ClearResultPath();
    RefreshRefusedRow(row, r == -3);
    SetFuncKeyCaption();
}

void TDataSentakuBox::btnSearchClick(bool ACancel) {
    if (ACancel) {
        TDataKensakuRec& c = FDataKensakuRec[1];
        c.JyokenUse = c.DataType = c.CodeType = c.Tanto = 0;
        c.DataCode.clear();
        c.DataName.clear();
        c.DataVer.clear();
        c.Seihin.clear();
        if (DataListLoad() >= 0) DataListDisplay();
        btnSearchCancel->setEnabled(false);
        btnSearch->setProperty("tag", 0);
    } else {
        FDataListKensakuBox->SetProcType(0);
        FDataListKensakuBox->SetDataKensakuRec(FDataKensakuRec[0]);
        FDataListKensakuBox->SetPrepar(true);
        if (FDataListKensakuBox->exec() == mrOk) {
            FDataKensakuRec[0] = FDataListKensakuBox->DataKensakuRec();
            FDataListKensakuBox->UpdateRecord(FDataKensakuRec[0]);
            FDataKensakuRec[1] = FDataKensakuRec[0];
            if (DataListLoad() >= 0) DataListDisplay();
            btnSearchCancel->setEnabled(true);
            btnSearch->setProperty("tag", 1);
        }
    }
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TDataSentakuBox::IncSerchKey(const QString& AText) { FIncSerch->KeyDown(AText); }

void TDataSentakuBox::IncSerchTimerTimer() {
    FIncSerch->TimerEnd();
    SetFuncKeyCaption();
}

bool TDataSentakuBox::eventFilter(QObject* AObject, QEvent* AEvent) {
    const SelectionKeys keys{this, &FCommands, cxGridView1, [this] { command([&] { F12Click(); }); },
                             [](const QKeyEvent& k) { return k.modifiers() == Qt::NoModifier; },
                             [this](const QString& t) { IncSerchKey(t); },
                             [this](QObject* o, QEvent* e) { return TBSDI::eventFilter(o, e); }};
    return SelectionKeyEvent(keys, AObject, AEvent);
}

void TDataSentakuBox::keyPressEvent(QKeyEvent* AEvent) {
    // Esc and F12 are handled on release, like the other keys; the default dialog would close.
    if (AEvent->key() == Qt::Key_Escape) return;
    TBSDI::keyPressEvent(AEvent);
}

void TDataSentakuBox::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    SelectionFormKeyUp(Key, Shift, [this] { command([&] { ESCClick(); }); }, [this] { command([&] { F12Click(); }); },
                       [this](int k) {
                           if (k == 1) F[1]->click();
                           else command([&] { FKeyClick(k); });
                       });
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TDataSentakuBox::command(const std::function<void()>& ACommand) {
    // A key or click that reached the dialog while a command let the event loop run waits for
    // nothing: it is dropped (the input filter drops most of them before they get here).
    // A command that ended in an error leaves no progress window over the dialog; whatever the
    // command did or failed to do, the keys follow the state it left.
    if (FCommands.run(this, QStringLiteral("TDataSentakuBox"), ACommand, [this] { hideProgressIfShowing(); }))
        SetFuncKeyCaption();
}

void TDataSentakuBox::showEvent(QShowEvent* AEvent) {
    TBSDI::showEvent(AEvent);
    // At the default size every column stands in view, and the hint area shows its longest hint
    // whole (the grid's four lines in the menu's process types).
    FGrid->FitColumns();
    HintArea->setFixedHeight(std::max(HintArea->height(), HintAreaHeight(HintArea, this)));
    LocateZenkaiData();
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TDataSentakuBox::LocateZenkaiData() {
    if (FZenkaiDataLocateFlg) {
        FZenkaiDataPath = SysDef.IBPATHDAT;
        int found = 0;
        for (int r = 0; r < FGrid->rowCount(); ++r)
            if (!FZenkaiDataPath.isEmpty() && GetRowDataPath(r).compare(FZenkaiDataPath, Qt::CaseInsensitive) == 0) found = r;
        if (FGrid->rowCount() > 0) {
            FGrid->setCurrentCell(found, dscol::No);
            FGrid->setTopRow(std::max(0, found - 5));
        }
    }
    FZenkaiDataLocateFlg = true;
}

bool TDataSentakuBox::closeQuery() {
    if (FClosingAccepted) return true;
    // The program ends (a signal, its host's request): nothing is asked, the menu ends too.
    const bool ending = platform::programEnding();
    if (FProcType == dsptMainCall || FProcType == dsptOvrenCall) {
        if (FProcType == dsptMainCall && !FEscCloseFlg) {
            if (!ending && ShowMessageText(3, SysDef.AppName + QStringLiteral("を終了します。よろしいですか？")) != mrOk) {
                FEscCloseFlg = false;
                return false;
            }
            setResult(mrAbort);
            return true;
        }
        // A cancel keeps the data chosen before.
        FDataPath = FZenkaiDataPath;
        while (FDataPath.endsWith(QLatin1Char('/'))) FDataPath.chop(1);
        FKyoyuDataPath.clear();
        Integer r = -2;
        // With nothing chosen before there is nothing to check: the cancel is an ordinary one, not
        // a folder path that failed.
        if (!fnTrimZenkaku(FDataPath).isEmpty()) {
            try {
                r = CheckDataFolder(FDataPath);
            } catch (const std::exception& e) {
                if (!ending) ShowMessageText(1, QString::fromUtf8(e.what()));
                r = -1;
            }
        }
        if (r == 1) {
            SysDef.IBPATHDAT = FDataPath;
            SysDef.IBPATHDAT_Kyoyu.clear();
        } else {
            if (r == 0 && !ending) ShowMessageText(2, QStringLiteral("前回選択したデータが削除されています。"));
            // Esc always leaves the dialog: the previous data that cannot be taken back is not
            // chosen, and the menu goes on without data rather than keeping the user here; the
            // caller hears that nothing is chosen.
            FDataPath.clear();
            SysDef.IBPATHDAT.clear();
            SysDef.IBPATHDAT_Kyoyu.clear();
        }
    }
    return true;
}

void TDataSentakuBox::reject() {
    // A close from outside while a command runs waits for the command: the command owns the
    // dialog's state (a copy it marks, the data it has open) until it returns.
    if (FCommands.putOffClose(this)) return;
    TBSDI::reject();
}

void TDataSentakuBox::closeEvent(QCloseEvent* AEvent) {
    if (FCommands.putOffClose(this, AEvent)) return;
    TBSDI::closeEvent(AEvent);
}

void TDataSentakuBox::FormDone(int r) {
    // The close box arrives here as a rejection, Esc as mrCancel with the Esc flag set.
    if (r != mrOk && !closeQuery()) return;
    const int answer = r == mrOk || result() == mrAbort ? (r == mrOk ? r : int(mrAbort)) : int(mrCancel);
    releasePendingCopy();
    // The open company data was let go while the new year's folder was chosen.
    if (FProcType == dsptNendoKosinCall && DM && !DM->IBDatabaseDAT.Connected())
        DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, false);
    FDataKensakuRec[1].SortCol = FSortCol;
    FDataKensakuRec[1].SortType = FSortType == mqstDesc ? 1 : 0;
    FDataListKensakuBox->UpdateRecordSortField(FDataKensakuRec[1]);
    if (FProcType != dsptOnlySACall) SysDef.DataPlaceRec = AppType == mqatSA ? 0 : FDataPlaceRec;
    SaveSettingsOnClose();
    FClosingAccepted = false;
    TBSDI::FormDone(answer);
}

void RegisterDataSentakuBox() {
    RegisterProcClass<TDataSentakuBox>(QStringLiteral("MqDataSenkaku"), [](QObject* owner) -> QObject* {
        return new TDataSentakuBox(qobject_cast<QWidget*>(owner));
    });
}
