// Page9: whether the file gets the statement of changes in net assets and the general ledger,
// and the assignment of the company's equity accounts and change reasons to the statement's
// fixed items.
#include "app/main.h"

#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>

#include "app/JiyuuList.h"
#include "app/main_rules.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"
#include "core/uAccMessage.h"
#include "export/hj21.h"

namespace {

// Two columns, name on the left and assigned item on the right. In-cell editing is off, so text
// changes only through setCell, and the handlers that call it can change the row behind the cell
// in the same step. Sorting isn't turned on either, which matters because a grid row number is
// used as an index into the rows.
QTableWidget* makeGrid(QWidget* parent, const QRect& r) {
    auto* grid = new QTableWidget(0, 2, parent);
    grid->setGeometry(r);
    grid->setColumnWidth(0, 200);
    grid->setColumnWidth(1, 200);
    grid->verticalHeader()->setVisible(false);
    // The minimum goes down together with the default; a larger minimum from the style could
    // otherwise keep the rows from being 19 high.
    grid->verticalHeader()->setMinimumSectionSize(19);
    grid->verticalHeader()->setDefaultSectionSize(19);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grid->horizontalHeader()->setSectionsClickable(false);
    return grid;
}

// A cell has no item until one is set, and clearContents deletes those there were, so the item is
// made on first use. setItem hands its ownership to the grid.
void setCell(QTableWidget* grid, int row, int col, const QString& text) {
    auto* item = grid->item(row, col);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, col, item);
    }
    item->setText(text);
}

} // namespace

// Builds the controls once. Their state (checked, enabled, rows, notice shown or not) comes later
// from fnSetWariateList, when page2 is left.
void TForm1::buildPage9(QWidget* APage) {
    Label1 = new QLabel(QStringLiteral("株主資本等変動計算書で使用する勘定科目と変動事由の割り当てを設定します。"), APage);
    Label1->setGeometry(16, 6, 528, 18);
    SakuseiCheck9 = new QCheckBox(QStringLiteral("株主資本等変動計算書を作成する"), APage);
    SakuseiCheck9->setGeometry(16, 26, 400, 20);
    Label2 = new QLabel(QStringLiteral("[勘定科目]"), APage);
    Label2->setGeometry(16, 48, 200, 18);
    KamokuList9a = makeGrid(APage, QRect(16, 66, 424, 100));
    Label3 = new QLabel(QStringLiteral("[変動事由]"), APage);
    Label3->setGeometry(16, 170, 200, 18);
    KamokuList9b = makeGrid(APage, QRect(16, 188, 424, 100));
    Memo1 = new QPlainTextEdit(APage);
    Memo1->setGeometry(448, 66, 96, 222);
    Memo1->setReadOnly(true);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setPlainText(QStringLiteral("行をダブルクリックすると選択画面が開き、割り当てる項目を選択できます。\n\n"
                                       "[Delete]キーで割り当てを解除します。"));
    // The read-only memo takes the page's window colour as its base, so that it looks like a label
    // and not like an input field.
    QPalette memoPalette = Memo1->palette();
    memoPalette.setColor(QPalette::Base, APage->palette().color(QPalette::Window));
    Memo1->setPalette(memoPalette);
    cboxMotochoSakusei = new QCheckBox(QStringLiteral("総勘定元帳を作成する"), APage);
    cboxMotochoSakusei->setGeometry(16, 294, 400, 20);
    Label4 = new QLabel(QStringLiteral("以上の設定でよろしければ、[次へ]をクリックしてください。"), APage);
    Label4->setGeometry(16, 318, 528, 18);

    // The notice of medical-corporation data stands where the lists are.
    pnlHojinIryou = new QFrame(APage);
    // The panel spans 48 to 288 down and 16 to 544 across. The second list ends at 188 + 100 = 288
    // and the memo at 448 + 96 = 544, so both lists and the memo are covered. Moving one of them
    // means changing this rectangle too.
    pnlHojinIryou->setGeometry(16, 48, 528, 240);
    pnlHojinIryou->setFrameShape(QFrame::StyledPanel);
    pnlHojinIryou->setAutoFillBackground(true);
    auto* notice = new QLabel(pnlHojinIryou);
    notice->setGeometry(16, 16, 496, 208);
    notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    notice->setText(QStringLiteral("※ 注意 ※\n\n"
                                   "損益計算書の 「剰余金増加額」 または 「剰余金減少額」の 科目残高が発生して\n"
                                   "いる場合は該当科目の連動は行われません。\n"
                                   "データ連動後に、「法人税のOvren」より残高を入力する必要があります。"));
    pnlHojinIryou->setVisible(false);

    // clicked comes only from the operator, not from setChecked; code that sets the box must call
    // SakuseiCheck9Click itself, as fnSetWariateList does.
    QObject::connect(SakuseiCheck9, &QCheckBox::clicked, this, [this] { SakuseiCheck9Click(); });
    for (QTableWidget* grid : {KamokuList9a, KamokuList9b}) {
        QObject::connect(grid, &QTableWidget::cellDoubleClicked, this, [this, grid] { JiyuuList8DblClick(grid); });
        grid->installEventFilter(this);
    }
}

// Watches the two grids for released keys, which QTableWidget has no signal for. The event is
// passed on in every case, so the grid's own key handling stays as it is.
bool TForm1::eventFilter(QObject* AObject, QEvent* AEvent) {
    if (AEvent->type() == QEvent::KeyRelease && (AObject == KamokuList9a || AObject == KamokuList9b)) {
        const auto* key = static_cast<QKeyEvent*>(AEvent);
        JiyuuList8KeyUp(static_cast<QTableWidget*>(AObject), key->key(), key->modifiers());
    }
    return QDialog::eventFilter(AObject, AEvent);
}

// The rows behind a grid, or null while there is no export object or no statement object. Any grid
// other than KamokuList9a gets the change reasons. The pointer leads into the export object
// itself, so a change through it is a change to what is exported.
std::vector<THojinZeiWariateItem>* TForm1::wariateRows(QTableWidget* AGrid) const {
    if (!DataExpInfo || !DataExpInfo->HendouKeisansyo) return nullptr;
    return AGrid == KamokuList9a ? &DataExpInfo->HendouKeisansyo->SihonnobuItem
                                 : &DataExpInfo->HendouKeisansyo->HendouJiyuuItem;
}

// Grid row i shows ARows[i]. The double-click and Delete handlers rely on this when they use
// currentRow() as the index.
void TForm1::fillWariateGrid(QTableWidget* AGrid, std::vector<THojinZeiWariateItem>& ARows, const QString& ATitle0,
                             const QString& ATitle1) {
    AGrid->clearContents();
    AGrid->setRowCount(int(ARows.size()));
    AGrid->setHorizontalHeaderLabels({ATitle0, ATitle1});
    for (int i = 0; i < int(ARows.size()); ++i) {
        setCell(AGrid, i, 0, ARows[size_t(i)].ZNQ4Name);
        setCell(AGrid, i, 1, ARows[size_t(i)].Item);
    }
}

// Prepares page9 while page2 is being left; false keeps the wizard on page2. It runs again each
// time page2 is left, so the boxes and both grids are set anew then.
bool TForm1::fnSetWariateList() {
    // For this data type the lists are neither loaded nor filled. The box is cleared and disabled,
    // so fnCheckPage9 later passes without looking at the assignments, and the notice is raised
    // above the grids it covers.
    if (AccInf.DATATYPE == 3) {
        SakuseiCheck9->setEnabled(false);
        SakuseiCheck9->setChecked(false);
        pnlHojinIryou->setVisible(true);
        pnlHojinIryou->raise();
        return true;
    }
    SakuseiCheck9->setEnabled(true);
    pnlHojinIryou->setVisible(false);
    if (!FDatConnected && DM) FDatConnected = DM->fnAccDatConnected(SysDef.SERVERNAME, SysDef.IBPATHDAT, true);
    THojinZeiKabunusiSihonHendouKeisansyo& s = *DataExpInfo->HendouKeisansyo;
    s.setDataFolderPath(SysDef.TEMP);
    // If the first list fails, the second is not tried; the boxes and grids then keep their
    // earlier state.
    if (!s.fnSetKamokuList() || !s.fnSetHendouJiyuuList()) return false;
    s.pcReadIniFile();
    SakuseiCheck9->setChecked(s.HendouKeisansyoSakusei == 1);
    // Needed after setChecked, which does not emit clicked: without it the grids would keep the
    // enabled state of the earlier setting.
    SakuseiCheck9Click();
    cboxMotochoSakusei->setChecked(s.MotochoSakusei == 1);
    DataExpInfo->MotochoSakusei = s.MotochoSakusei;
    // Only rows still without an assignment are filled, so this comes after pcReadIniFile, and the
    // grids are filled last to show the outcome.
    pcWariateAuto(s.SihonnobuItem, TWariateKind::Kamoku);
    pcWariateAuto(s.HendouJiyuuItem, TWariateKind::Jiyuu);
    fillWariateGrid(KamokuList9a, s.SihonnobuItem, DataExpInfo->PGNAME + QStringLiteral("の印刷名称"),
                    QStringLiteral("法人税のOvrenで使用する勘定科目"));
    fillWariateGrid(KamokuList9b, s.HendouJiyuuItem, DataExpInfo->PGNAME + QStringLiteral("の変動事由"),
                    QStringLiteral("法人税のOvrenで使用する変動事由"));
    return true;
}

void TForm1::SakuseiCheck9Click() {
    const bool on = SakuseiCheck9->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, Label3, Memo1, KamokuList9a, KamokuList9b})
        w->setEnabled(on);
    for (QTableWidget* grid : {KamokuList9a, KamokuList9b}) {
        QPalette p = grid->palette();
        // The text colour is written for all palette groups, while the grey is read from the
        // disabled WindowText, a role that is never written here. Switching back and forth
        // therefore doesn't lose the grey.
        p.setColor(QPalette::Text, on ? QColor(Qt::black) : p.color(QPalette::Disabled, QPalette::WindowText));
        grid->setPalette(p);
    }
}

// Lets the operator choose the item for the current row. Item and Index of the row and the cell
// text change together, and only after the dialog ended with OK.
void TForm1::JiyuuList8DblClick(QTableWidget* AGrid) {
    std::vector<THojinZeiWariateItem>* rows = wariateRows(AGrid);
    const int row = AGrid->currentRow();
    if (!rows || row < 0 || row >= int(rows->size())) return;
    const QString name = AGrid->item(row, 0) ? AGrid->item(row, 0)->text() : QString();
    // A name made up only of blanks, full-width ones included, is asked about first; any answer
    // but Yes leaves the row alone.
    if (fnTrimZenkaku(name).trimmed().isEmpty() &&
        ShowMessageText(3, QStringLiteral("決算書の印刷名称は空白ですが使用できる勘定科目を設定しますか？"),
                        {mbYes, mbNo}) != mrYes)
        return;
    TJiyuuSentakuDialog dialog(this, AGrid == KamokuList9a ? QStringLiteral("Kamoku") : QStringLiteral("Jiyuu"), name);
    dialog.SetSelectItem(AGrid->item(row, 1) ? AGrid->item(row, 1)->text() : QString());
    if (dialog.exec() != mrOk) return;
    (*rows)[size_t(row)].Item = dialog.ItemCaption();
    (*rows)[size_t(row)].Index = dialog.ItemIndex();
    setCell(AGrid, row, 1, dialog.ItemCaption());
}

// Delete takes the row's assignment away: empty Item, Index -1, empty cell. Shift, Ctrl and Alt
// block it, but the keypad modifier isn't in the mask, so the keypad's Delete works as well.
void TForm1::JiyuuList8KeyUp(QTableWidget* AGrid, int AKey, Qt::KeyboardModifiers AShift) {
    if (AKey != Qt::Key_Delete || (AShift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))) return;
    std::vector<THojinZeiWariateItem>* rows = wariateRows(AGrid);
    const int row = AGrid->currentRow();
    if (!rows || row < 0 || row >= int(rows->size())) return;
    (*rows)[size_t(row)].Item.clear();
    (*rows)[size_t(row)].Index = -1;
    setCell(AGrid, row, 1, QString());
}

// Takes the page's choices into the export object; false keeps the page. The statement's flag is
// set before the assignments are checked, so it is already 1 after a refusal, and the next try
// starts again from 0.
bool TForm1::fnCheckPage9() {
    THojinZeiKabunusiSihonHendouKeisansyo& s = *DataExpInfo->HendouKeisansyo;
    s.HendouKeisansyoSakusei = 0;
    if (SakuseiCheck9->isChecked()) {
        s.HendouKeisansyoSakusei = 1;
        const QString unassigned = fnUnassignedMessage(s.SihonnobuItem, s.HendouJiyuuItem);
        if (!unassigned.isEmpty()) {
            ShowMessageText(0, unassigned, {mbOK});
            return false;
        }
    }
    s.MotochoSakusei = cboxMotochoSakusei->isChecked() ? 1 : 0;
    // The ledger choice is held in the statement object and in the export object; both are set
    // together here and in fnSetWariateList so that they agree.
    DataExpInfo->MotochoSakusei = s.MotochoSakusei;
    return true;
}
