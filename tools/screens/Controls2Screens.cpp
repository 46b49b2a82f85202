// Screens of the base form and its companions: a dialog on the base form with its hint area and
// function-key buttons, the wizard on its first and last page, the progress dialog with and
// without its cancel button, the data-list grid of the demo environment, and the callout.
#include "Screens.h"

#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QFrame>

#include <memory>

#include "controls/SDI.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/xPlButton.h"
#include "controls/xWizard.h"
#include "controls/z5DevExpressCostum.h"
#include "controls/z5GridSetup.h"
#include "core/DataModule.h"
#include "platform/ibx/ibx.h"

namespace {

using namespace screens;

// The operator's look as a logon leaves it with the default settings, and a desktop large enough
// for the wide forms (the offscreen screen is small).
void operatorLook() {
    operatorColors();
    // The lambda captures nothing and returns a constant, so it stays valid however long the
    // provider is kept after this function returns.
    SetWorkAreaProvider([] { return QRect(0, 0, 1600, 1000); });
}

// The function-key panel at the bottom of a dialog.
TxPlButton* keyButton(QWidget* parent, const QString& caption, int x, int y, int w) {
    // The parent owns the button and deletes it, so callers keep the plain pointer just to wire it
    // up.
    auto* b = new TxPlButton(parent);
    b->setGeometry(x, y, w, 30);
    // All three bytes are equal, so the value is the same grey whether it is read as RGB or BGR.
    b->setGradEndColor(0xB6B6B6);
    b->CaptionA().setCaption(caption);
    return b;
}

// A dialog built wholly in its constructor: two labelled fields, a sunken label for hints and
// three key buttons. The children are parented to the form and go with it, so the click handlers
// may capture the form's pointer.
class SampleForm : public TBSDI {
public:
    SampleForm() : TBSDI(nullptr, bsDialog) {
        setObjectName(QStringLiteral("SampleForm"));
        setWindowTitle(QStringLiteral("会社情報の設定"));
        resize(480, 260);
        auto* l1 = new QLabel(QStringLiteral("会社名"), this);
        l1->setGeometry(20, 24, 90, 24);
        auto* e1 = new QLineEdit(QStringLiteral("株式会社ベルモア商事"), this);
        e1->setGeometry(120, 24, 320, 24);
        // The hint text has two parts split by a bar: the field's short name, then the full
        // sentence.
        SetControlHint(e1, QStringLiteral("会社名|会社の正式な名称を入力します。"));
        auto* l2 = new QLabel(QStringLiteral("本・支店コード"), this);
        l2->setGeometry(20, 60, 100, 24);
        auto* e2 = new QLineEdit(QStringLiteral("001"), this);
        e2->setGeometry(120, 60, 80, 24);
        auto* hint = new QLabel(this);
        hint->setGeometry(12, 170, 456, 26);
        hint->setFrameShape(QFrame::Panel);
        hint->setFrameShadow(QFrame::Sunken);
        // The base form's hint target is set to the label here, well before SetHint is called with
        // the same label at the end of the constructor.
        HintObject = hint;
        auto* esc = keyButton(this, QStringLiteral("ESC:キャンセル"), 12, 214, 130);
        auto* f1 = keyButton(this, QStringLiteral("F1:ヘルプ"), 150, 214, 110);
        auto* f12 = keyButton(this, QStringLiteral("F12:OK"), 338, 214, 130);
        esc->OnClick = [this](QObject*) { close(); };
        f1->OnClick = [this](QObject*) { ShowHtmlHelp(); };
        f12->OnClick = [this](QObject*) { close(); };
        Child_OKButton = f12;
        // The form is not shown yet; Qt remembers the focus widget of a hidden window and gives it
        // the focus once the window is shown and activated.
        e1->setFocus();
        SetHint(e1, hint);
        // bsdiSample keeps this form as a local variable, so it ends with that scope and nothing
        // may delete it.
        ManualFree = true;
        InitFlg = true;
    }
};

QImage bsdiSample(ScreenContext&) {
    // The colours and the work area are set before the form is constructed, so the constructor
    // already runs under them.
    operatorLook();
    SampleForm form;
    return grabWindow(&form);
}

// A wizard of three pages with its header, information text and buttons.
struct WizardForm {
    // Builds the dialog from the outside in: labels, wizard, pages, captions, then the links from
    // the wizard to the labels and buttons. No text is set on the labels or the buttons here, so
    // whatever they show has to come from the wizard.
    WizardForm() {
        form.setWindowTitle(QStringLiteral("連動ﾃﾞｰﾀの作成"));
        form.resize(560, 360);
        header = new QLabel(&form);
        header->setGeometry(16, 10, 520, 28);
        QFont big = header->font();
        // The size is relative to the label's own font, so a 9 point font becomes 12 point. This
        // needs a font sized in points, because pointSize() returns -1 for one sized in pixels.
        big.setPointSize(big.pointSize() + 3);
        big.setBold(true);
        header->setFont(big);
        info = new QLabel(&form);
        info->setGeometry(16, 40, 520, 24);
        wizard = new TxWizard(&form);
        wizard->setGeometry(16, 72, 528, 220);
        wizard->setFrameShape(QFrame::StyledPanel);
        const QStringList names{QStringLiteral("Data"), QStringLiteral("Kikan"), QStringLiteral("Output")};
        const QStringList texts{QStringLiteral("株式会社ベルモア商事（第12期）"),
                                QStringLiteral("2024/04/01 ～ 2025/03/31"),
                                QStringLiteral("/home/user/ovren/hojinzei.xml")};
        // names and texts run in parallel, and names sets the loop's length. A new page needs an
        // entry in both lists, and one in each of the two caption lists below.
        for (int i = 0; i < names.size(); ++i) {
            QWidget* page = wizard->AddPage(names[i]);
            auto* l = new QLabel(texts[i], page);
            l->setGeometry(24, 24, 460, 24);
        }
        wizard->SetHeaderCaption({QStringLiteral("データの選択"), QStringLiteral("計算期間の選択"),
                                  QStringLiteral("出力ファイルの指定")});
        wizard->SetInfoCaption({QStringLiteral("連動するデータを選択してください。"),
                                QStringLiteral("連動する期間を選択してください。"),
                                QStringLiteral("出力先を確認し、[完了]を押してください。")});
        wizard->SetLblHeader(header);
        wizard->SetLblInfo(info);
        back = new QPushButton(&form);
        back->setGeometry(300, 310, 110, 30);
        next = new QPushButton(&form);
        next->setGeometry(420, 310, 110, 30);
        wizard->SetBackButton(back);
        wizard->SetNextButton(next);
    }
    // Held by value and the parent of every widget below, directly or through the wizard. Its
    // destructor deletes them, so the pointers must not be deleted or used after this struct is
    // gone.
    QDialog form;
    QLabel* header = nullptr;
    QLabel* info = nullptr;
    TxWizard* wizard = nullptr;
    QPushButton* back = nullptr;
    QPushButton* next = nullptr;
};

QImage wizardFirst(ScreenContext&) {
    WizardForm w;
    return grabWindow(&w.form);
}

QImage wizardLast(ScreenContext&) {
    WizardForm w;
    // Two clicks lead from the first of the three pages to the third. If WizardForm gets another
    // page, this needs another click to reach the last one.
    w.wizard->NextClick();
    w.wizard->NextClick();
    return grabWindow(&w.form);
}

// Shared body of the two progress screens. The owner is shown first so that the dialog has a
// visible window to run over, and it is declared first so that it is destroyed after the dialog.
QImage progress(bool cancel) {
    QDialog owner;
    owner.setObjectName(QStringLiteral("MainForm"));
    owner.resize(600, 400);
    owner.show();
    TxAnimeProgressDialog dlg;
    dlg.SetCaption(QStringLiteral("データのバックアップ"));
    dlg.SetInfoLabel(cancel ? QStringLiteral("バックアップしています...（3 / 10）")
                            : QStringLiteral("連動データを作成しています..."));
    dlg.SetCommonAVI(aviCopyFiles);
    dlg.SetCancelBtnShow(cancel);
    // Caption, text, animation and button choice are all set before this call. It has to return
    // while the dialog is still up, because the picture is taken afterwards.
    dlg.Execute(&owner);
    settle();
    // The dialog object is not itself the window; Form() gives the widget to grab. The picture
    // must be taken before Hide().
    QImage image = grabWindow(dlg.Form());
    dlg.Hide();
    return image;
}

// These two wrappers give the shared body the signature the registry takes, with the flag fixed.
QImage progressCancel(ScreenContext&) { return progress(true); }
QImage progressNoCancel(ScreenContext&) { return progress(false); }

// The data-list rows of the demo environment's definition database.
struct DataRow {
    int rec = 0;
    QString code, name, path, version;
    int nendo = 0;
    // The period as finished text, for example "2024/04/01 ～ 2025/03/31".
    QString kikan;
    // A value of 1 makes the grid draw the row as locked; the drawing handler tests for exactly
    // that number.
    int updateLock = 0;
};

// Searches root and its subfolders for the definition database, reads its data list and returns
// the rows in REC order. It throws when no such file is found and also when the table has no rows,
// so callers can rely on at least one row.
QList<DataRow> demoDataList(const QString& root) {
    QList<DataRow> rows;
    QDirIterator files(root, {QStringLiteral("vmaccdef2.fdb")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString def = files.next();
        platform::ibx::TIBDatabase db;
        db.DatabaseName = def;
        db.Params = {QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        platform::ibx::TIBTransaction tr(&db);
        tr.StartTransaction();
        // The query is declared after the transaction and the database, so it is destroyed before
        // them, also when an exception leaves the loop.
        platform::ibx::TIBSQL q(&db, &tr);
        // The sort order matters to the grid, whose number column carries a fixed "sorted" mark
        // and does no sorting of its own here.
        q.SetSQL(QStringLiteral("SELECT REC,DATACODE,ENTTEXT,PASNAME,NENDO,KISHU,KIMATU,VER_TEXT,"
                                "UPDATE_LOCK FROM DATALIST ORDER BY REC"));
        q.ExecQuery();
        while (!q.Eof()) {
            DataRow r;
            r.rec = q.FieldByName(QStringLiteral("REC")).AsInteger();
            r.code = q.FieldByName(QStringLiteral("DATACODE")).AsString();
            r.name = q.FieldByName(QStringLiteral("ENTTEXT")).AsString();
            // The folder as the list shows it: the settings root written "~".
            r.path = q.FieldByName(QStringLiteral("PASNAME")).AsString();
            // With a root of /tmp/demo, the folder /tmp/demo/data/0001 becomes ~/data/0001, so the
            // column reads the same wherever the environment lies. The root must be spelled as it
            // is in the database, or nothing is replaced.
            r.path.replace(root, QStringLiteral("~"));
            r.nendo = q.FieldByName(QStringLiteral("NENDO")).AsInteger();
            const QDate from = q.FieldByName(QStringLiteral("KISHU")).AsDate();
            const QDate to = q.FieldByName(QStringLiteral("KIMATU")).AsDate();
            // toString() of an invalid QDate is empty, so a row without dates yields just the
            // range sign with its spaces.
            r.kikan = from.toString(QStringLiteral("yyyy/MM/dd")) + QStringLiteral(" ～ ") +
                      to.toString(QStringLiteral("yyyy/MM/dd"));
            r.version = q.FieldByName(QStringLiteral("VER_TEXT")).AsString();
            r.updateLock = q.FieldByName(QStringLiteral("UPDATE_LOCK")).AsInteger();
            rows.append(r);
            // Moves to the next record; without it Eof() would not be reached and the loop would
            // not end.
            q.Next();
        }
        q.Close();
        tr.Commit();
        // The first database found is enough, so the search stops here even if more files match.
        break;
    }
    if (rows.isEmpty()) throw std::runtime_error("the demo environment has no data list");
    return rows;
}

// The data-list grid with a small grid of amounts below it. The constructor copies the rows into
// the grid, so the list need not outlive it. A column's position in the cols table is also its
// index and its Tag, and the fill loop and the drawing handler both address columns by that
// number.
class DataListForm : public TBSDI {
public:
    explicit DataListForm(const QList<DataRow>& rows) : TBSDI(nullptr, bsSizeable) {
        setObjectName(QStringLiteral("DataSentakuBox"));
        setWindowTitle(QStringLiteral("データ選択"));
        HistAdd = FormSize = false;
        ManualFree = true;
        // The data sets and the first empty areas, all in view, so that no scroll bar covers
        // the last column.
        const int shownRows = int(qMin<qsizetype>(rows.size(), 8));
        // Eight rows give 24 * 8 + 24 + 6 = 222 pixels, and so a form 382 high. The 160 pixels
        // below the grid have to hold the amounts grid, which starts 20 down and is 100 high.
        const int gridHeight = 24 * shownRows + 24 + 6;
        resize(960, gridHeight + 160);
        grid = new TcxGrid(this);
        grid->setGeometry(8, 8, 944, gridHeight);
        view = grid->View();
        SetupBandedGridView(grid, view, false, 1, true);
        SetGridViewStyles(view, 0);
        // Band 0 is hidden and the band created next becomes band 1. Columns 0 to 10 go into the
        // hidden one and carry data that is not displayed, such as the lock flag in column 7.
        view->Bands(0)->Visible = false;
        TcxGridBand* shown = view->CreateBand();
        Q_UNUSED(shown);
        // Inserting or moving an entry shifts every number used below. The widths of the columns
        // left visible add up to 940, which fits the 944 of the grid without a horizontal scroll
        // bar.
        const struct {
            const char* caption;
            int width;
            TcxValueType type;
        } cols[] = {{"Rec", 0, TcxValueType::Integer},       {"合算区分", 0, TcxValueType::Integer},
                    {"親インデックス", 0, TcxValueType::Integer}, {"子インデックス", 0, TcxValueType::Integer},
                    {"データバージョン", 0, TcxValueType::String}, {"共有取得保管", 0, TcxValueType::Integer},
                    {"データロック中ユーザー", 0, TcxValueType::Integer}, {"更新禁止区分", 0, TcxValueType::Integer},
                    {"データステータス", 0, TcxValueType::Integer}, {"参照専用区分", 0, TcxValueType::Integer},
                    {"名称空白区分", 0, TcxValueType::Integer},   {"No", 40, TcxValueType::Integer},
                    {"コード", 65, TcxValueType::String},         {"ｸﾗｳﾄﾞ", 45, TcxValueType::Integer},
                    {"データ名  ", 245, TcxValueType::String},    {"会計年度", 75, TcxValueType::String},
                    {"会計期間", 180, TcxValueType::String},      {"データフォルダ", 215, TcxValueType::String},
                    {"バージョン", 80, TcxValueType::String},     {"共有", 40, TcxValueType::Integer},
                    {"鍵", 40, TcxValueType::Integer}};
        // 21 is the number of entries in cols and must change together with the table.
        for (int i = 0; i < 21; ++i) {
            TcxGridBandedColumn* c = view->CreateColumn();
            c->Caption = QString::fromUtf8(cols[i].caption);
            c->Tag = i;
            c->Width = cols[i].width;
            c->ValueType = cols[i].type;
            c->BandIndex = i <= 10 ? 0 : 1;
        }
        view->Columns(11)->Caption += QStringLiteral("▲"); // sorted by number
        view->Columns(11)->AlignHorz = TcxAlignHorz::Right;
        // Column 15 is in this list as well, but the next statement sets it to the right, so the
        // order of the two decides.
        for (int tag : {12, 14, 15, 16, 17, 18}) view->Columns(tag)->AlignHorz = TcxAlignHorz::Left;
        view->Columns(15)->AlignHorz = TcxAlignHorz::Right;
        view->Columns(13)->Visible = false; // no cloud sharing here
        view->Columns(20)->Visible = false; // stand-alone use
        view->Columns(19)->Editor = TcxColumnEditor::CheckBox;
        // Runs after the last change to captions, widths, bands and visibility, and before the
        // first record is added.
        view->ApplyLayout();
        view->BeginUpdate();
        for (int i = 0; i < shownRows; ++i) {
            const DataRow& r = rows[i];
            // The returned record index is what SetValues takes as its row.
            const int rec = AppendGridRecord(view, true);
            view->SetValues(rec, 0, r.rec);
            view->SetValues(rec, 2, i);
            // The second data set is shown update-locked: its cells are drawn grey.
            view->SetValues(rec, 7, i == 1 ? 1 : r.updateLock);
            view->SetValues(rec, 11, r.rec);
            view->SetValues(rec, 12, r.code);
            view->SetValues(rec, 14, r.name);
            // An empty area shows no year and only the range sign.
            const bool empty = r.name.trimmed().isEmpty();
            view->SetValues(rec, 15, empty ? QString() : QStringLiteral("%1 期").arg(r.nendo));
            view->SetValues(rec, 16, empty ? QStringLiteral("～") : r.kikan);
            view->SetValues(rec, 17, r.path);
            view->SetValues(rec, 18, r.version);
            view->SetValues(rec, 19, false);
        }
        view->EndUpdate();
        // Chooses colours and text for one cell and leaves the painting to DrawGridDataCell. Later
        // steps override earlier ones: row stripe, then focus, then lock. A focused locked row
        // therefore keeps the selection colour in its frame but takes the locked text colour.
        view->OnCustomDrawCell = [this](TcxGridBandedTableView* v, QPainter* c,
                                        TcxGridTableDataCellViewInfo& info, bool& done) {
            TcxDrawCellInfo d;
            InitDrawCellInfo(this, d);
            d.IsRowSelect = true;
            // The row's ends are columns 11 and 19, the first and last visible ones, since column
            // 20 is hidden. Showing or hiding a column at either edge means changing these.
            d.ColIndexLeft[0] = 11;
            d.ColIndexRight[0] = 19;
            // Record indexes start at 0 while the style names count from one, so record 0 takes
            // ContentOdd.
            const TcxStyle* s = (info.RecordIndex % 2 == 0) ? v->Styles.ContentOdd : v->Styles.ContentEven;
            d.BackColor = s->Color;
            d.TextColor = s->TextColor;
            d.FrameColor = d.BackColor;
            if (info.RecordFocused) d.FrameColor = d.TextColor = v->Styles.Selection->Color;
            if (v->Values(info.RecordIndex, 7).toInt() == 1) {
                d.TextColor = cxStyleKinsi.TextColor;
                d.IsEnabled = false;
            }
            // A missing column becomes -1, which matches none of the tags below, so no text is set
            // for it.
            const int tag = info.Column ? info.Column->Tag : -1;
            // The check box column 19 is left out, so its value is not drawn as text.
            if (tag == 11 || tag == 12 || (tag >= 14 && tag <= 18)) {
                d.IsDwawText = true;
                d.Text = info.DisplayText;
            }
            DrawGridDataCell(v, c, info, done, d);
        };
        view->OnCustomDrawColumnHeader = [this](TcxGridBandedTableView* v, QPainter* c,
                                                TcxGridColumnHeaderViewInfo& info, bool& done) {
            TcxDrawCellInfo d;
            InitDrawCellInfo(this, d);
            d.BackColor = cxStyleTitle.Color;
            d.TextColor = clBlack;
            DrawGridHeaderCell(v, c, info, done, d);
        };
        // Needs a record to exist, which holds because demoDataList throws rather than return an
        // empty list.
        FocusGridCell(view, 0, 11, -1);

        // Amounts in the same look: a negative one is drawn red.
        amounts = new TcxGrid(this);
        amounts->setGeometry(8, gridHeight + 20, 420, 24 * 3 + 28);
        TcxGridBandedTableView* a = amounts->View();
        SetupBandedGridView(amounts, a, false, 1, true);
        SetGridViewStyles(a, 0);
        const struct {
            const char* caption;
            int width;
            TcxValueType type;
        } acols[] = {{"科目", 180, TcxValueType::String}, {"期首残高", 115, TcxValueType::Currency},
                     {"期末残高", 115, TcxValueType::Currency}};
        for (const auto& c : acols) {
            TcxGridBandedColumn* col = a->CreateColumn();
            col->Caption = QString::fromUtf8(c.caption);
            col->Width = c.width;
            col->ValueType = c.type;
            col->HeaderAlignHorz = c.type == TcxValueType::Currency ? TcxAlignHorz::Right : TcxAlignHorz::Left;
        }
        a->ApplyLayout();
        // The last line holds the one negative amount, the case this second grid is there to show.
        const struct {
            const char* name;
            qint64 from, to;
        } lines[] = {{"現金", 1250000, 980000}, {"普通預金", 8640000, 10230500}, {"繰越利益剰余金", 420000, -35000}};
        for (const auto& l : lines) {
            const int rec = AppendGridRecord(a, true);
            a->SetValues(rec, 0, QString::fromUtf8(l.name));
            // Currency is not a type QVariant can take directly, so fromValue() wraps it.
            a->SetValues(rec, 1, QVariant::fromValue(Currency(l.from)));
            a->SetValues(rec, 2, QVariant::fromValue(Currency(l.to)));
        }
        // Sets just the stripe colours. Nothing here picks red for a negative amount, so that
        // choice is left to DrawGridDataCell.
        a->OnCustomDrawCell = [this](TcxGridBandedTableView* v, QPainter* c,
                                     TcxGridTableDataCellViewInfo& info, bool& done) {
            TcxDrawCellInfo d;
            InitDrawCellInfo(this, d);
            const TcxStyle* s = (info.RecordIndex % 2 == 0) ? v->Styles.ContentOdd : v->Styles.ContentEven;
            d.BackColor = s->Color;
            d.TextColor = s->TextColor;
            DrawGridDataCell(v, c, info, done, d);
        };
    }
    TcxGrid* grid = nullptr;
    TcxGridBandedTableView* view = nullptr;
    TcxGrid* amounts = nullptr;
};

QImage gridDataList(ScreenContext& context) {
    operatorLook();
    const QList<DataRow> rows = demoDataList(context.root());
    DataListForm form(rows);
    form.show();
    settle();
    // The focus is set once the form is up and settled, so the picture shows the grid as the
    // active control.
    form.view->setFocus();
    return grabWindow(&form);
}

QImage callout(ScreenContext& context) {
    operatorLook();
    const QList<DataRow> rows = demoDataList(context.root());
    DataListForm form(rows);
    form.show();
    settle();
    // Declared after the form and so destroyed before it, while the grid it points at still
    // exists.
    TdxCalloutPopup popup;
    auto* edit = new QLineEdit;
    edit->setReadOnly(true);
    edit->setMaxLength(8);
    edit->setText(QStringLiteral("00"));
    edit->setFixedWidth(90);
    // palette() and font() return copies, so each changed copy has to be set back on the field.
    // Base takes the highlight colour, which gives white text on a selected-looking ground.
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Highlight));
    pal.setColor(QPalette::Text, Qt::white);
    edit->setPalette(pal);
    QFont bold = edit->font();
    bold.setBold(true);
    edit->setFont(bold);
    popup.SetPopupControl(edit);
    // Aims at a point inside the first row's code cell. With widths of 40 and 65, x is 40 + 58 =
    // 98; if header and row are both 24 high, y is 14 + 24 = 38. The hidden columns add nothing to
    // x.
    const int x = form.view->columnWidth(11) + int(form.view->columnWidth(12) * 0.9);
    const int y = int(form.view->DataRowHeight() * 0.6) + form.view->HeaderHeight();
    popup.Popup(form.grid, QRect(x, y, 1, 1));
    // The popup has to be on screen before the grab, which then takes the form and the popup into
    // one picture.
    settle();
    return grabWithPopups(&form, {&popup});
}

} // namespace

// Stores names and functions and builds no window; each screen is made when its function is
// called.
void registerControls2Screens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("controls-bsdi-sample"), bsdiSample);
    registry.add(QStringLiteral("controls-wizard-first"), wizardFirst);
    registry.add(QStringLiteral("controls-wizard-last"), wizardLast);
    registry.add(QStringLiteral("controls-progress"), progressCancel);
    registry.add(QStringLiteral("controls-progress-nocancel"), progressNoCancel);
    registry.add(QStringLiteral("controls-grid-datalist"), gridDataList);
    registry.add(QStringLiteral("controls-callout"), callout);
}
