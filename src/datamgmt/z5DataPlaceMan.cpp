/*
 * Manages the numbered data folders of a data server: their rows in DATAPLACEMAN of the definition
 * database, the grid in which they are edited, and lookups between index, REC and path. SetPrepar
 * reads the table into FDataPlaceList and fills the grid from it. The commands then change grid
 * and list side by side, mark the entry's RecKbn and let SavePlaceList write the marked entries at
 * once. GetItemList refills the same list with named places only, so a lookup index belongs to the
 * latest read, and the dialog needs SetPrepar again before it is used for editing. Grid rows are
 * matched to list entries by REC, not by position.
 */
#include "datamgmt/z5DataPlaceMan.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QItemSelectionModel>

#include "controls/z5GridSetup.h"
#include "core/DataModule.h"
#include "core/DataModule_p.h"
#include "core/uAccFunction.h"
#include "core/z5AppInfo.h"

using platform::ibx::TIBSQL;

namespace {

// Places run from 0 to 99, which is what the two-digit folder suffix made in ReadPlaceList can
// hold; a larger count would give suffixes of uneven width.
constexpr Integer kPlaceCount = 100;

// The definition database's default transaction.
platform::ibx::TIBTransaction& defTransaction() {
    // Falls back to the data module's own transaction when the database has no default one, so
    // callers get a usable reference in both cases.
    return DM->IBDatabaseDEF.DefaultTransaction ? *DM->IBDatabaseDEF.DefaultTransaction : DM->IBTransactionDEF;
}

void info(const QStringList& lines) { ShowMessageText(2, lines.join(QLatin1Char('\r'))); }

} // namespace

namespace {
// Gives place 0 a name from the start, so it passes the named-only filter of ReadPlaceList and is
// offered in the combo of a freshly seeded table.
const QString kStandardPlaceName = QStringLiteral("標準のデータの場所");
} // namespace

// Builds the controls and wires them, but reads no data; the grid stays empty until SetPrepar.
// Column numbers are fixed here and used as bare numbers in the rest of the code: 0 REC, 1 order,
// 2 No, 3 name, 4 folder.
TDataPlaceBox::TDataPlaceBox(QWidget* AParent) : TBSDI(AParent, bsDialog) {
    setObjectName(QStringLiteral("DataPlaceBox"));
    setWindowTitle(QStringLiteral("データの場所の設定"));
    resize(691, 437);
    cxGrid1 = new TcxGrid(this);
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    cxGrid1->setGeometry(12, 12, 560, 330);
    cxGridView1 = cxGrid1->View();
    cxGridView1->setObjectName(QStringLiteral("cxGridView1"));
    cxGridView1->Bands(0)->Caption = QStringLiteral("Hidden");
    cxGridView1->Bands(0)->Visible = false;
    cxGridView1->CreateBand()->Caption = QStringLiteral("Main");
    const struct {
        const char* caption;
        int width;
        TcxValueType type;
    } columns[] = {{"REC", 40, TcxValueType::Integer}, {"オーダー", 40, TcxValueType::Integer}, {"No", 40, TcxValueType::Integer},
                   {"名称", 230, TcxValueType::String}, {"データフォルダ", 230, TcxValueType::String}};
    for (int c = 0; c < 5; ++c) {
        TcxGridBandedColumn* col = cxGridView1->CreateColumn();
        col->Caption = QString::fromUtf8(columns[c].caption);
        col->Tag = c;
        col->Width = columns[c].width;
        col->ValueType = columns[c].type;
        // REC and order go into the invisible band: the commands read them from the row, the
        // operator does not see them.
        col->BandIndex = c < 2 ? 0 : 1;
        col->AlignHorz = c == 2 ? TcxAlignHorz::Right : TcxAlignHorz::Left;
        col->AlignVert = TcxAlignVert::Center;
        col->PathEllipsis = c == 4; // the folder keeps its end; its hint shows it whole
    }
    SetupBandedGridView(cxGrid1, cxGridView1, false, 0, true);
    SetGridViewStyles(cxGridView1, 0);
    // The row indicator.
    cxGridView1->verticalHeader()->show();
    cxGridView1->verticalHeader()->setFixedWidth(12);
    cxGridView1->OnCustomDrawCell = [this](TcxGridBandedTableView* ASender, QPainter* ACanvas,
                                           TcxGridTableDataCellViewInfo& AInfo, bool& ADone) {
        paintCell(ASender, ACanvas, AInfo, ADone);
    };
    cxGridView1->OnCustomDrawColumnHeader = [this](TcxGridBandedTableView* ASender, QPainter* ACanvas,
                                                   TcxGridColumnHeaderViewInfo& AInfo, bool& ADone) {
        TcxDrawCellInfo d;
        InitDrawCellInfo(this, d);
        d.BackColor = cxStyleTitle.Color;
        d.TextColor = cxStyleTitle.TextColor;
        DrawGridHeaderCell(ASender, ACanvas, AInfo, ADone, d);
    };
    auto button = [this](const QString& text, int y) {
        auto* b = new QPushButton(text, this);
        b->setGeometry(584, y, 95, 28);
        // Keeps Enter from pressing whichever button has the focus, as an auto-default button in a
        // dialog would.
        b->setAutoDefault(false);
        return b;
    };
    F2 = button(QStringLiteral("F2:"), 12);
    F3 = button(QStringLiteral("F3:"), 46);
    F5 = button(QStringLiteral("F5:"), 80);
    F6 = button(QStringLiteral("上へ"), 130);
    F7 = button(QStringLiteral("下へ"), 164);
    HintArea = new QLabel(this);
    HintArea->setGeometry(12, 350, 560, 76);
    HintArea->setWordWrap(true);
    HintArea->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    HintArea->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    btnOK = button(QStringLiteral("閉じる"), 398);
    btnCancel = button(QStringLiteral("キャンセル"), 364);
    btnCancel->hide();
    QObject::connect(F2, &QPushButton::clicked, this, [this] { F2Click(); });
    QObject::connect(F3, &QPushButton::clicked, this, [this] { F3Click(); });
    QObject::connect(F5, &QPushButton::clicked, this, [this] { F5Click(); });
    QObject::connect(F6, &QPushButton::clicked, this, [this] { MoveRow(-1); });
    QObject::connect(F7, &QPushButton::clicked, this, [this] { MoveRow(1); });
    // Closing writes nothing itself: create, rename, delete and move have each stored their change
    // already.
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    // The captions follow the focused row. While fillGrid runs the row may be half filled, so the
    // handler stays quiet and fillGrid sets the captions once at its end.
    QObject::connect(cxGridView1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!FFilling) SetFuncKeyCaption();
    });
    MenuMin = MultiShow = FormSize = Zoom = false;
    HintObject = HintArea;
    Child_OKButton = btnOK;
    InitFlg = true;
}

// Must run before the dialog is shown, and again after GetItemList, which leaves only named places
// in the list. The list is read before the grid is filled from it.
void TDataPlaceBox::SetPrepar(bool AValue) {
    FPrepare = AValue;
    // The row that may not be deleted is named by its folder as this system writes it (place 0,
    // the definition database's folder), not by a Windows drive.
    SetControlHint(cxGrid1, QStringLiteral("データ管理フォルダの情報を管理します。|[F2]で新規作成、[F3]で名称変更、[F5]で削除します。（例外：\"")
                                + SysDef.IBPATHDEF + QStringLiteral("\"行の削除は禁止）\r\n[上へ][下へ]でリストの並べ替えが行えます。"));
    SetControlHint(btnOK, QStringLiteral("内容を登録して画面を閉じます。|内容を登録して画面を閉じます。"));
    SetControlHint(btnCancel, QStringLiteral("画面を閉じます。|画面を閉じます。"));
    // A hint has the form "short|long"; the part from the first bar on is shown at once, before
    // any control has received the focus.
    HintArea->setText(ControlHint(cxGrid1).section(QLatin1Char('|'), 1));
    ReadPlaceList(false);
    fillGrid();
    FirstTimeFlg = false;
}

// Replaces the list with the table's content, dropping edit states not yet stored. An empty table
// is first seeded with its 100 places in the same transaction, so seeding and reading succeed or
// fail together.
void TDataPlaceBox::ReadPlaceList(bool ANamedOnly) {
    using namespace dmdetail;
    FDataPlaceList.clear();
    TIBTransaction& t = defTransaction();
    platform::ibx::TransactionScope scope(t);
    try {
        TIBSQL q(&DM->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("SELECT COUNT(REC) AS RECCNT FROM DATAPLACEMAN"));
        q.ExecQuery();
        const Integer count = q.Eof() ? 0 : q.FieldByName(QStringLiteral("RECCNT")).AsInteger();
        q.Close();
        if (count == 0) {
            // Place 0 is the definition database's own folder; the slots lie beside it. Folders
            // keep their case: on this file system another case names another folder.
            const QString root = SysDef.IBPATHDEF;
            q.SetSQL(QStringLiteral("INSERT INTO DATAPLACEMAN(REC,ORDERKBN,NAME,PATH)\nVALUES(:REC,:ORDERKBN,:NAME,:PATH)"));
            for (Integer n = 0; n < kPlaceCount; ++n) {
                q.ParamByName(QStringLiteral("REC")).setInteger(n);
                // Order starts at 1 while REC starts at 0: REC 0 gets order 1, REC 99 gets order
                // 100. MoveRow numbers the rows from 1 in the same way.
                q.ParamByName(QStringLiteral("ORDERKBN")).setInteger(n + 1);
                // A name holds 40 characters; a longer folder would make the whole seeding fail.
                // Place 0 is named, not titled by its folder (a path under 名称 says nothing).
                q.ParamByName(QStringLiteral("NAME")).setString(n == 0 ? kStandardPlaceName : QString());
                // The number is appended straight to the root without a separator: place 7 gets
                // the root followed by "07", place 42 the root followed by "42".
                q.ParamByName(QStringLiteral("PATH")).setString(n == 0 ? root : root + QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
                q.ExecQuery();
                q.Close();
            }
        }
        // A NULL name is dropped as well, because an SQL comparison with NULL is not true.
        const QString where = ANamedOnly ? QStringLiteral("\nWHERE NAME<>''") : QString();
        // REC settles the sequence of places that share an order number, so the list comes out the
        // same on each read.
        q.SetSQL(QStringLiteral("SELECT REC,ORDERKBN,NAME,PATH FROM DATAPLACEMAN") + where + QStringLiteral("\nORDER BY ORDERKBN,REC"));
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            TDataPlaceRec r;
            r.Rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
            r.Order = q.FieldByName(QStringLiteral("ORDERKBN")).AsInteger();
            r.Name = q.FieldByName(QStringLiteral("NAME")).AsString();
            r.DataPath = q.FieldByName(QStringLiteral("PATH")).AsString();
            FDataPlaceList << r;
        }
        q.Close();
        // Also makes a fresh seeding permanent; without the commit the next read would find an
        // empty table again.
        scope.Commit();
    } catch (const std::exception& e) {
        // The list keeps what was read; the caller sees fewer places.
        qWarning("data places: %s", e.what());
        // Undoes a seeding that broke off half way. The table is then empty again and the next
        // read starts over, instead of counting a few rows and taking them for the full set.
        scope.Rollback();
    }
}

// Writes the entries whose RecKbn is above 0 in one transaction: order and name for each, then the
// data list rows for a created (1) or deleted (9) place. The folder path is not updated; it stays
// as seeded.
bool TDataPlaceBox::SavePlaceList() {
    using namespace dmdetail;
    TIBTransaction& t = defTransaction();
    platform::ibx::TransactionScope scope(t);
    try {
        TIBSQL q(&DM->IBDatabaseDEF, &t);
        for (const TDataPlaceRec& r : std::as_const(FDataPlaceList)) {
            if (r.RecKbn <= 0) continue;
            q.SetSQL(QStringLiteral("UPDATE DATAPLACEMAN SET ORDERKBN=:ORDERKBN,NAME=:NAME\nWHERE REC=:REC"));
            q.ParamByName(QStringLiteral("ORDERKBN")).setInteger(r.Order);
            q.ParamByName(QStringLiteral("NAME")).setString(r.Name);
            q.ParamByName(QStringLiteral("REC")).setInteger(r.Rec);
            q.ExecQuery();
            q.Close();
            if (r.RecKbn == 1) {
                q.SetSQL(QStringLiteral("SELECT REC FROM SP_DATALIST_INSERT(:REC,:PATH,:MAXCNT)"));
                q.ParamByName(QStringLiteral("REC")).setInteger(r.Rec);
                q.ParamByName(QStringLiteral("PATH")).setString(r.DataPath);
                // A count of 0 or less in the settings is replaced by 120.
                q.ParamByName(QStringLiteral("MAXCNT")).setInteger(AppInfo.DataListCnt > 0 ? AppInfo.DataListCnt : 120);
                // The body is empty on purpose: a selectable procedure does its work as its rows
                // are fetched, so the result is read to the end before the query is closed.
                for (q.ExecQuery(); !q.Eof(); q.Next()) {
                }
                q.Close();
            } else if (r.RecKbn == 9) {
                // Takes away the place's data list entries; its row in DATAPLACEMAN remains with a
                // cleared name and can be created anew.
                q.SetSQL(QStringLiteral("DELETE FROM DATALIST_EX\nWHERE DATAPLACEREC=:REC"));
                q.ParamByName(QStringLiteral("REC")).setInteger(r.Rec);
                q.ExecQuery();
                q.Close();
            }
        }
        scope.Commit();
        // States are cleared only after the commit. Cleared earlier, a failed commit would leave
        // changes that no later store picks up.
        for (TDataPlaceRec& r : FDataPlaceList) r.RecKbn = 0;
        return true;
    } catch (const std::exception& e) {
        // The edit states stay set, so the next store writes them again.
        scope.Rollback();
        reportError(e, QStringLiteral("TDataPlaceBox.SavePlaceList"), QStringLiteral("データの場所の登録に失敗しました。"), true);
        return false;
    }
}

// Guards deletion: true as soon as one folder in the place's data list exists on the server. The
// paths are collected first and the transaction is ended before the folders are looked up, so it
// is not held open during those checks.
bool TDataPlaceBox::HasPlaceData(Integer ARec) {
    using namespace dmdetail;
    TIBTransaction& t = defTransaction();
    platform::ibx::TransactionScope scope(t);
    QStringList paths;
    try {
        TIBSQL q(&DM->IBDatabaseDEF, &t);
        q.SetSQL(QStringLiteral("SELECT PASNAME FROM DATALIST_EX\nWHERE (DATAPLACEREC=:REC)\nORDER BY REC"));
        q.ParamByName(QStringLiteral("REC")).setInteger(ARec);
        for (q.ExecQuery(); !q.Eof(); q.Next()) paths << q.FieldByName(QStringLiteral("PASNAME")).AsString();
        q.Close();
        scope.Commit();
    } catch (const std::exception&) {
        scope.Rollback();
        return true; // an unreadable list counts as holding data
    }
    for (const QString& p : std::as_const(paths))
        if (!fnTrimZenkaku(p).isEmpty() && DM->AccDirectoryExists(p, AppType)) return true;
    return false;
}

// Narrows the shared list to the named places, so that the position of a name in the returned text
// equals the index SelectRec, SelectName and SelectPath expect. With places 0 and 5 named, index 1
// gives REC 5.
QString TDataPlaceBox::GetItemList() {
    ReadPlaceList(true);
    QString out;
    for (const TDataPlaceRec& r : std::as_const(FDataPlaceList)) out += r.Name + QLatin1Char('\r');
    return out;
}

// Gives -1 for an index outside the list, such as a combo without a selection; the name and path
// lookups give an empty string instead. RecToPath and PathToRec rely on this when their search
// finds nothing and passes on -1.
Integer TDataPlaceBox::SelectRec(Integer AIndex) const {
    return AIndex >= 0 && AIndex < FDataPlaceList.size() ? FDataPlaceList[AIndex].Rec : -1;
}
QString TDataPlaceBox::SelectName(Integer AIndex) const {
    return AIndex >= 0 && AIndex < FDataPlaceList.size() ? FDataPlaceList[AIndex].Name : QString();
}
QString TDataPlaceBox::SelectPath(Integer AIndex) const {
    return AIndex >= 0 && AIndex < FDataPlaceList.size() ? FDataPlaceList[AIndex].DataPath : QString();
}
Integer TDataPlaceBox::RecToIndex(Integer ARec) const { return entryOfRec(ARec); }
QString TDataPlaceBox::RecToPath(Integer ARec) const { return SelectPath(entryOfRec(ARec)); }
// Compares the exact text, case included; a trailing separator or another spelling of the same
// folder is not found.
Integer TDataPlaceBox::PathToIndex(const QString& APath) const {
    for (int i = 0; i < FDataPlaceList.size(); ++i)
        if (FDataPlaceList[i].DataPath == APath) return i;
    return -1;
}
Integer TDataPlaceBox::PathToRec(const QString& APath) const { return SelectRec(PathToIndex(APath)); }

// Searches by REC because MoveRow swaps grid rows without reordering the list: after a move, row 2
// of the grid may be entry 3 of the list.
Integer TDataPlaceBox::entryOfRec(Integer ARec) const {
    for (int i = 0; i < FDataPlaceList.size(); ++i)
        if (FDataPlaceList[i].Rec == ARec) return i;
    return -1;
}

Integer TDataPlaceBox::focusedRow() const { return cxGridView1->FocusedRecordIndex(); }

QString TDataPlaceBox::cell(Integer ARow, Integer ACol) const { return cxGridView1->Values(ARow, ACol).toString(); }

// Rebuilds the grid from the list. Old rows are deleted from the last upwards, and focus changes
// are ignored until FFilling is reset.
void TDataPlaceBox::fillGrid() {
    FFilling = true;
    cxGridView1->BeginUpdate();
    while (cxGridView1->RecordCount() > 0) cxGridView1->DeleteRecord(cxGridView1->RecordCount() - 1);
    for (int i = 0; i < FDataPlaceList.size(); ++i) {
        const TDataPlaceRec& r = FDataPlaceList[i];
        const Integer row = cxGridView1->AppendRecord();
        cxGridView1->SetValues(row, 0, r.Rec);
        cxGridView1->SetValues(row, 1, r.Order);
        // The shown number is the position, not the REC: the first row reads 1 even when it is
        // place 0.
        cxGridView1->SetValues(row, 2, i + 1);
        cxGridView1->SetValues(row, 3, r.Name);
        cxGridView1->SetValues(row, 4, r.DataPath);
    }
    cxGridView1->EndUpdate();
    if (!FDataPlaceList.isEmpty()) cxGridView1->SetFocusedRecordIndex(0);
    FFilling = false;
    // Column 2 is the first visible one; columns 0 and 1 lie in the hidden band and cannot show a
    // focus.
    if (!FDataPlaceList.isEmpty()) FocusGridCell(cxGridView1, 0, 2, -1);
    SetFuncKeyCaption();
}

// Whole rows framed over No, name and folder; the rows in the view's odd- and even-row styles.
void TDataPlaceBox::paintCell(TcxGridBandedTableView* ASender, QPainter* ACanvas, TcxGridTableDataCellViewInfo& AInfo,
                              bool& ADone) {
    TcxDrawCellInfo d;
    InitDrawCellInfo(this, d);
    d.IsRowSelect = true;
    // The frame runs from No to folder, so the three visible cells look like one selected row.
    d.ColIndexLeft[0] = 2;
    d.ColIndexRight[0] = 4;
    const TcxStyle* style = AInfo.RecordIndex % 2 == 0 ? ASender->Styles.ContentEven : ASender->Styles.ContentOdd;
    d.BackColor = style && style->AssignedColor ? style->Color : clWhite;
    d.TextColor = style && style->AssignedTextColor ? style->TextColor : clWindowText;
    // A frame in the background colour does not show; the focused row then gets frame and text in
    // the selection colour and keeps its own background.
    d.FrameColor = d.BackColor;
    if (AInfo.RecordFocused && ASender->Styles.Selection) d.FrameColor = d.TextColor = ASender->Styles.Selection->Color;
    d.IsDwawText = true;
    d.Text = AInfo.DisplayText;
    DrawGridDataCell(ASender, ACanvas, AInfo, ADone, d);
}

// The captions double as permissions: a bare "F2:" means the command is not available, and
// F2Click, F3Click and F5Click compare with exactly that text. Changing a caption's bare form here
// means changing it there too.
void TDataPlaceBox::SetFuncKeyCaption() {
    F2->setText(QStringLiteral("F2:"));
    F3->setText(QStringLiteral("F3:"));
    F5->setText(QStringLiteral("F5:"));
    const Integer row = focusedRow();
    if (cxGridView1->RecordCount() == 0 || row < 0) {
        F6->setEnabled(false);
        F7->setEnabled(false);
        return;
    }
    // Tested by REC, not by row, since place 0 can be moved away from the top; it is the
    // definition database's own folder and must not be deleted.
    if (cell(row, 0).toInt() != 0) F5->setText(QStringLiteral("F5:削除"));
    if (!fnTrimZenkaku(cell(row, 3)).isEmpty()) {
        F3->setText(QStringLiteral("F3:名称変更"));
    } else {
        F2->setText(QStringLiteral("F2:新規作成"));
        // An unnamed place can only be created, so the delete caption set above is taken back. A
        // named place 5 offers F3 and F5, an unnamed one F2, and place 0 with its name F3.
        F5->setText(QStringLiteral("F5:"));
    }
    F6->setEnabled(row > 0);
    F7->setEnabled(row < cxGridView1->RecordCount() - 1);
}

// Asks for a name, with AName as the proposal and the result. False on cancel or when nothing is
// left after trimming; the caller must then ignore AName, which may have been emptied.
bool TDataPlaceBox::askName(const QString& ATitle, const QString& ACaption, const QString& AHint, QString& AName) {
    TInputDlgRequest req;
    req.ProcType = 0;
    req.WindowTitle = ATitle;
    req.MainCaption = ACaption;
    req.MainCaptionColor = clWindowText;
    req.InputText = AName;
    // The NAME column holds 40 characters; a longer text would make the store fail.
    req.InputMaxLength = 40;
    req.InputImeMode = imHira;
    req.InputCheck = true;
    req.InputType = 0;
    req.InputHint = AHint;
    if (ShowInputDlg(req) != mrOk) return false;
    AName = fnTrimZenkaku(req.InputText);
    if (AName.isEmpty()) {
        info({QStringLiteral("名称が入力されていません。")});
        return false;
    }
    return true;
}

// Turns an unnamed slot into a place. The folder on the server comes first and the name is
// recorded after it, so a folder that cannot be made leaves the slot unnamed. One that already
// exists is reported and taken over.
void TDataPlaceBox::F2Click() {
    if (F2->text() == QLatin1String("F2:")) return;
    const Integer row = focusedRow();
    QString name;
    if (askName(QStringLiteral("新規作成"), QStringLiteral("新しく作成するデータ管理フォルダの名称を入力して下さい。"),
                QStringLiteral("新しく作成するデータ管理フォルダの名称を入力します。"), name)) {
        const QString path = cell(row, 4);
        bool go = true;
        if (DM->AccDirectoryExists(path, AppType)) {
            info({QStringLiteral("既にデータサーバーにフォルダが作成されています。")});
        } else if (!DM->AccMakeDirectory(path, AppType)) {
            info({QStringLiteral("データサーバーへフォルダの作成に失敗しました。")});
            go = false;
        }
        if (go) {
            cxGridView1->SetValues(row, 3, name);
            const Integer i = entryOfRec(cell(row, 0).toInt());
            if (i >= 0) {
                // State 1 makes SavePlaceList call the data list procedure as well as write the
                // name.
                FDataPlaceList[i].RecKbn = 1;
                FDataPlaceList[i].Name = name;
            }
            SavePlaceList();
        }
    }
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

// Changes the name alone; neither the folder on the server nor its data list is touched.
void TDataPlaceBox::F3Click() {
    if (F3->text() == QLatin1String("F3:")) return;
    const Integer row = focusedRow();
    QString name = cell(row, 3);
    if (askName(QStringLiteral("名称の変更"), QStringLiteral("データ管理フォルダの名称を入力して下さい。"),
                QStringLiteral("データ管理フォルダの管理名称を変更します。"), name)) {
        cxGridView1->SetValues(row, 3, name);
        const Integer i = entryOfRec(cell(row, 0).toInt());
        if (i >= 0) {
            // A place created and not yet stored keeps its creation state.
            if (FDataPlaceList[i].RecKbn == 0) FDataPlaceList[i].RecKbn = 2;
            FDataPlaceList[i].Name = name;
        }
        SavePlaceList();
    }
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

// Frees the slot: the name is cleared and the data list entries go, while row, order and path
// stay, and the folder on the server is not removed. Refused while a listed data folder still
// exists.
void TDataPlaceBox::F5Click() {
    if (F5->text() == QLatin1String("F5:")) return;
    const Integer row = focusedRow();
    const Integer rec = cell(row, 0).toInt();
    if (HasPlaceData(rec)) {
        info({QStringLiteral("このフォルダ配下には会計データが存在しているため削除することが出来ません。"),
              QStringLiteral("どうしても削除を行いたい場合は、配下の会計データをすべて削除してから処理して下さい。")});
    } else if (ShowMessageText(3, QStringLiteral("[") + cell(row, 3) + QStringLiteral("]を削除します。よろしいですか？")) == mrOk) {
        cxGridView1->SetValues(row, 3, QString());
        const Integer i = entryOfRec(rec);
        if (i >= 0) {
            FDataPlaceList[i].Name.clear();
            // Overrides a pending 1 or 2, since deletion has to clear the data list whatever was
            // changed before.
            FDataPlaceList[i].RecKbn = 9;
        }
        SavePlaceList();
    }
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

// Exchanges the focused row with its neighbour, -1 for up and 1 for down. At the first or last row
// the neighbour lies outside the grid and nothing happens, even if a button were still enabled.
void TDataPlaceBox::MoveRow(Integer ADelta) {
    const Integer row = focusedRow();
    const Integer other = row + ADelta;
    if (cxGridView1->RecordCount() <= 1 || row < 0 || other < 0 || other >= cxGridView1->RecordCount()) return;
    const Integer rec = cell(row, 0).toInt();
    const Integer otherRec = cell(other, 0).toInt();
    // The two rows change places in one update of the grid.
    cxGridView1->BeginUpdate();
    for (int c = 0; c < 5; ++c) {
        if (c == 2) continue; // the shown number belongs to the position
        const QVariant a = cxGridView1->Values(row, c);
        cxGridView1->SetValues(row, c, cxGridView1->Values(other, c));
        cxGridView1->SetValues(other, c, a);
    }
    // The swap carried the order values along with the rows; renumbering makes them match the
    // positions again.
    for (int r = 0; r < cxGridView1->RecordCount(); ++r) cxGridView1->SetValues(r, 1, r + 1);
    cxGridView1->EndUpdate();
    // The focus follows the moved place, so pressing the button again moves the same one further.
    FocusGridCell(cxGridView1, other, 2, -1);
    for (Integer recOf : {rec, otherRec}) {
        const Integer i = entryOfRec(recOf);
        if (i < 0) continue;
        // A pending creation or deletion keeps its stronger state; order and name are written for
        // those as well.
        if (FDataPlaceList[i].RecKbn == 0) FDataPlaceList[i].RecKbn = 2;
        // Moving row 3 up gives row 3 and other 2: the moved place gets order 3 (other + 1), the
        // displaced one order 4 (row + 1).
        FDataPlaceList[i].Order = recOf == rec ? other + 1 : row + 1;
    }
    SavePlaceList();
    cxGrid1->setFocus();
    SetFuncKeyCaption();
}

void TDataPlaceBox::keyPressEvent(QKeyEvent* AEvent) {
    switch (AEvent->key()) {
    case Qt::Key_F2: F2Click(); return;
    case Qt::Key_F3: F3Click(); return;
    case Qt::Key_F5: F5Click(); return;
    // These keys are swallowed here and do not reach the base form. The buttons named F6 and F7
    // move rows by click only; the keys of that name do not.
    case Qt::Key_F4: case Qt::Key_F6: case Qt::Key_F7: case Qt::Key_F8: case Qt::Key_F12: return;
    default: TBSDI::keyPressEvent(AEvent);
    }
}
