// Form sizes kept per operator and form (FORMRSIZE), the control-size table, the font-based
// scaling of the form and its list controls, the left shift of controls, and the operator's
// colours and font on the form's grid styles.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTableView>
#include <QTextEdit>
#include <QTreeView>

#include <cmath>

#include "controls/SDI.h"
#include "controls/xPlButton.h"
#include "core/uAccFunction.h"
#include "core/uAccFunction2.h"
#include "core/uAccTaxCmp.h"

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;
using platform::ibx::TIBTransaction;

namespace {

// MulDiv: a * b / c rounded half away from zero.
Integer mulDiv(Integer a, Integer b, Integer c) {
    // A zero divisor gives -1, as the Windows function does. Otherwise halves go away from zero: 9
    // * 120 / 96 is 11.25 and gives 11, while 11.5 would give 12 and -11.5 would give -12.
    if (c == 0) return -1;
    const double v = double(a) * double(b) / double(c);
    return Integer(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

// Trunc(value × ratio), exact in the ratio's four decimals.
Integer scaled(double value, Currency ratio) {
    // The fraction is cut off, not rounded: a width of 25 at ratio 1.25 is 31.25 and becomes 31.
    return Integer((Currency::fromDouble(value) * ratio).toInt64(TRoundingMode::Truncate));
}

// The search goes through all levels below the form and leaves out the form itself. The size table
// is filled by position in this list, so table and list must have the same length.
QList<QWidget*> descendants(QWidget* form) {
    return form->findChildren<QWidget*>();
}

// True when the parent's layout places the widget. Such widgets are left out of moving and
// scaling, because the layout would set their geometry again.
bool inLayout(QWidget* w) {
    return w->parentWidget() && w->parentWidget()->layout() &&
           w->parentWidget()->layout()->indexOf(w) >= 0;
}

// Runs a step of the size table on the definition database: a database error is reported with
// its place and the dialog goes on; any other error is passed on. Both roll back a transaction
// the step started.
template <class Step>
void sizeStep(const QString& place, const QString& message, Step&& step) {
    // Without the data module the step is skipped silently, so callers go on with the form as it
    // is.
    if (!DM) return;
    TIBTransaction& tr = DM->IBTransactionDEF;
    try {
        platform::ibx::TransactionScope scope(tr);
        // Declared after the scope, so on an exception the query is destroyed before the scope
        // ends the transaction.
        TIBSQL q(&DM->IBDatabaseDEF, &tr);
        step(q);
        q.Close();
        // A return inside the step leaves just the lambda, so its early exits still arrive here
        // and commit. A throw skips this line, and the scope has already been unwound when the
        // handler reports the error.
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, place, message, true);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// FORMRSIZE
// ---------------------------------------------------------------------------------------------

void TBSDI::GetFormSize() {
    // Restores the operator's saved position and size. On the first use of a form it applies a
    // default size and inserts the row that PutFormSize later updates.
    if (!FormSize) return;
    sizeStep(QStringLiteral("TBSDI.GetFormSize"), QStringLiteral("画面サイズの取得に失敗しました。"),
             [this](TIBSQL& q) {
                 q.SetSQL(QStringLiteral("SELECT FMTOP,FMLEFT,FMHEIGHT,FMWIDTH FROM FORMRSIZE "
                                         "WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
                 q.ParamByName(QStringLiteral("FMNAME")).setString(objectName());
                 q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
                 q.ExecQuery();
                 if (!q.Eof()) {
                     const int top = q.FieldByName(QStringLiteral("FMTOP")).AsInteger();
                     const int left = q.FieldByName(QStringLiteral("FMLEFT")).AsInteger();
                     const int h = q.FieldByName(QStringLiteral("FMHEIGHT")).AsInteger();
                     const int w = q.FieldByName(QStringLiteral("FMWIDTH")).AsInteger();
                     // The four values are already in locals, so the query can be closed before
                     // the form is moved.
                     q.Close();
                     move(left, top);
                     resize(w, h);
                     return;
                 }
                 q.Close();
                 // First use: 642 by 1002 are sizes for 96 dpi, converted with the form's
                 // PixelsPerInch. That value is set in SetFormControlSize, so the default depends
                 // on whether the scaling has already run.
                 const int h = fnFrameAdjust(fnScaleDPI(642, PixelsPerInch, 96), 0);
                 const int w = fnFrameAdjust(fnScaleDPI(1002, PixelsPerInch, 96), 0);
                 move(0, 0);
                 resize(w, h);
                 // The INSERT names no columns, so the order of the values must match the column
                 // order of FORMRSIZE. Position and size are read back from the widget after
                 // resize, so what is stored is the size Qt really gave within the form's minimum
                 // and maximum.
                 q.SetSQL(QStringLiteral("INSERT INTO FORMRSIZE VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,"
                                         ":HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)"));
                 q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
                 q.ParamByName(QStringLiteral("FNAME")).setString(objectName());
                 q.ParamByName(QStringLiteral("TOP")).setInteger(y());
                 q.ParamByName(QStringLiteral("LEFT")).setInteger(x());
                 q.ParamByName(QStringLiteral("HEIGHT")).setInteger(height());
                 q.ParamByName(QStringLiteral("WIDTH")).setInteger(width());
                 q.ParamByName(QStringLiteral("DEFHEIGHT")).setInteger(height());
                 q.ParamByName(QStringLiteral("DEFWIDTH")).setInteger(width());
                 q.ExecQuery();
             });
}

void TBSDI::PutFormSize() {
    // Forms that don't keep their size return here, before the control table is released.
    if (!FormSize) return;
    // Releases the control-size table as well as saving, so the scaling methods find no recorded
    // sizes until SetFormControlSizeToFSizePar runs again.
    FreeControlSize();
    int top = 0, left = 0, h = height(), w = width();
    QWidget* main = MainForm();
    // A maximized form is stored at 0,0 with the room inside the main form, less the control bar
    // and frame. Without a main form its own current size is stored.
    if (isMaximized()) {
        if (main) {
            h = main->height() - SysDef.ControlBarHeight - SysDef.FlameHeight;
            w = main->width() - SysDef.FlameHeight;
        }
    } else {
        // Negative positions are stored as 0, so the form doesn't reopen beyond the left or top
        // edge.
        top = y() > 0 ? y() : 0;
        left = x() > 0 ? x() : 0;
    }
    // A position past the main form's size goes back to 0. With a main height of 1040, a top of
    // 1200 becomes 0 and a top of 1040 is kept.
    if (main) {
        if (top > main->height()) top = 0;
        if (left > main->width()) left = 0;
    }
    sizeStep(QStringLiteral("TBSDI.PutFormSize"), QStringLiteral("画面サイズの保存に失敗しました。"),
             [&](TIBSQL& q) {
                 // An UPDATE that matches no row changes nothing and raises no error; the row has
                 // to come from GetFormSize or SetInitFormSize.
                 q.SetSQL(QStringLiteral("UPDATE FORMRSIZE SET FMTOP=:FMTOP,FMLEFT=:FMLEFT,"
                                         "FMHEIGHT=:FMHEIGHT,FMWIDTH=:FMWIDTH "
                                         "WHERE OPCODE=:OPCODE AND FMNAME=:FMNAME"));
                 q.ParamByName(QStringLiteral("FMTOP")).setInteger(top);
                 q.ParamByName(QStringLiteral("FMLEFT")).setInteger(left);
                 q.ParamByName(QStringLiteral("FMHEIGHT")).setInteger(h);
                 q.ParamByName(QStringLiteral("FMWIDTH")).setInteger(w);
                 q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
                 q.ParamByName(QStringLiteral("FMNAME")).setString(objectName());
                 q.ExecQuery();
             });
}

void TBSDI::SetInitFormSize(Integer /*ATop*/, Integer /*ALeft*/, Integer AWidth, Integer AHeight,
                            bool AReSet) {
    // A width or height of 0 means the form's current one. The requested top and left are not
    // used; the row is stored with 0 for both.
    const int w = AWidth == 0 ? width() : AWidth;
    const int h = AHeight == 0 ? height() : AHeight;
    sizeStep(QStringLiteral("TBSDI.InitFormSize"), QStringLiteral("画面サイズの登録に失敗しました。"),
             [&](TIBSQL& q) {
                 // Without AReSet a row that already exists stays untouched, which keeps the size
                 // the operator last saved. COUNT returns one row even when nothing matches, so
                 // RECCNT can be read without testing Eof.
                 if (!AReSet) {
                     q.SetSQL(QStringLiteral("SELECT COUNT(OPCODE) AS RECCNT FROM FORMRSIZE "
                                             "WHERE FMNAME=:FMNAME AND OPCODE=:OPCODE"));
                     q.ParamByName(QStringLiteral("FMNAME")).setString(objectName());
                     q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
                     q.ExecQuery();
                     const bool found = q.FieldByName(QStringLiteral("RECCNT")).AsInteger() > 0;
                     q.Close();
                     if (found) return;
                 }
                 q.SetSQL(QStringLiteral("INSERT INTO FORMRSIZE VALUES(:OPCODE ,:FNAME,:TOP,:LEFT,"
                                         ":HEIGHT,:WIDTH,:DEFHEIGHT,:DEFWIDTH)"));
                 q.ParamByName(QStringLiteral("OPCODE")).setInteger(SysDef.OPCODE);
                 q.ParamByName(QStringLiteral("FNAME")).setString(objectName());
                 q.ParamByName(QStringLiteral("TOP")).setInteger(0);
                 q.ParamByName(QStringLiteral("LEFT")).setInteger(0);
                 q.ParamByName(QStringLiteral("HEIGHT")).setInteger(h);
                 q.ParamByName(QStringLiteral("WIDTH")).setInteger(w);
                 // The same size goes in as current and as default size; PutFormSize later changes
                 // just the current one.
                 q.ParamByName(QStringLiteral("DEFHEIGHT")).setInteger(h);
                 q.ParamByName(QStringLiteral("DEFWIDTH")).setInteger(w);
                 q.ExecQuery();
             });
}

// ---------------------------------------------------------------------------------------------
// Left shift
// ---------------------------------------------------------------------------------------------

void TBSDI::InitFormControlSizeChosei() {
    // Moves controls left by ChoseiPixcel, and narrows or widens left-aligned panels instead of
    // moving them. It works from the current geometry and keeps no mark that it ran, so a second
    // call shifts everything again.
    const int adjust = SysDef.ChoseiPixcel;
    if (FBorderStyle == bsDialog || adjust <= 0) return;
    // A panel aligned to the left is marked with the property Align = "alLeft"; one anchored on
    // all four sides with Anchors = "akAll".
    auto leftPanel = [](QWidget* w) {
        return qobject_cast<QFrame*>(w) && w->property("Align").toString() == QLatin1String("alLeft");
    };
    for (QWidget* w : descendants(this)) {
        if (leftPanel(w)) {
            // A left panel at the form's or parent's edge gives up the width; one further right
            // that is anchored on all sides takes it up. With an adjustment of 8, widths of 200
            // and 600 become 192 and 608. Other left panels keep their size.
            if (w->x() == 0)
                w->resize(w->width() - adjust, w->height());
            else if (w->property("Anchors").toString() == QLatin1String("akAll"))
                w->resize(w->width() + adjust, w->height());
            continue;
        }
        // Direct children of a group box keep their place inside it, and widgets in a layout are
        // placed by that layout.
        if (qobject_cast<QGroupBox*>(w->parentWidget()) || inLayout(w)) continue;
        bool exempt = false;
        // The walk starts at the parent, so the three named panels protect what is inside them at
        // any depth but can be moved themselves.
        for (QWidget* p = w->parentWidget(); p && p != this; p = p->parentWidget()) {
            const QString n = p->objectName();
            if (n == QLatin1String("pnlSwkInA") || n == QLatin1String("pnlChoseiNasi") ||
                n == QLatin1String("pnlSubMenu")) {
                exempt = true;
                break;
            }
        }
        if (exempt) continue;
        // The position stops at 0: with an adjustment of 8, x = 20 becomes 12 and x = 5 becomes 0.
        w->move(qMax(0, w->x() - adjust), w->y());
    }
}

// ---------------------------------------------------------------------------------------------
// The control-size table and scaling
// ---------------------------------------------------------------------------------------------

namespace {

QScreen* formScreen() { return QGuiApplication::primaryScreen(); }

void recordGrid(TCompSize& entry, QWidget* w) {
    // A fresh record replaces any earlier one, so the column widths start empty and don't pile up
    // when the same grid is recorded again.
    entry.Grid = std::make_unique<TGridSizeRec>();
    // The banded view is tested first, because it has band and header heights that the plain table
    // branch doesn't record. Trees record column widths alone, and RowHeight keeps its initial
    // value.
    if (auto* v = dynamic_cast<TcxGridBandedTableView*>(w)) {
        entry.Grid->RowHeight = v->DataRowHeight();
        entry.Grid->BandHeaderHeight = qint16(v->BandHeaderHeight());
        entry.Grid->HeaderHeight = qint16(v->HeaderHeight());
        for (int i = 0; i < v->ColumnCount(); ++i)
            entry.Grid->ColumnWidths.push_back(qint16(v->Columns(i)->Width));
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
        entry.Grid->RowHeight = t->verticalHeader()->defaultSectionSize();
        for (int i = 0; i < t->horizontalHeader()->count(); ++i)
            entry.Grid->ColumnWidths.push_back(qint16(t->columnWidth(i)));
    } else if (auto* tv = qobject_cast<QTreeView*>(w)) {
        for (int i = 0; i < tv->header()->count(); ++i)
            entry.Grid->ColumnWidths.push_back(qint16(tv->columnWidth(i)));
    }
}

bool isListControl(QWidget* w) {
    return qobject_cast<QTableView*>(w) || qobject_cast<QTreeView*>(w);
}

void applyGrid(const TCompSize& entry, Currency ratio) {
    QWidget* w = entry.Control.data();
    // Entries without a live control or without a grid record are passed over.
    if (!w || !entry.Grid) return;
    const TGridSizeRec& g = *entry.Grid;
    if (auto* v = dynamic_cast<TcxGridBandedTableView*>(w)) {
        v->BeginUpdate();
        // Heights and widths come from the recorded values, not from the screen, so applying the
        // same ratio twice doesn't add up: a recorded 100 at 1.25 gives 125 each time.
        v->SetDataRowHeight(scaled(g.RowHeight, ratio));
        v->SetBandHeaderHeight(scaled(g.BandHeaderHeight, ratio));
        v->SetHeaderHeight(scaled(g.HeaderHeight, ratio));
        // The grid may have gained or lost columns since it was recorded, so the loop stops at the
        // shorter of the two counts.
        for (int i = 0; i < v->ColumnCount() && i < int(g.ColumnWidths.size()); ++i)
            v->Columns(i)->Width = scaled(g.ColumnWidths[size_t(i)], ratio);
        v->ApplyLayout();
        v->EndUpdate();
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
        t->verticalHeader()->setDefaultSectionSize(scaled(g.RowHeight, ratio));
        for (int i = 0; i < int(g.ColumnWidths.size()); ++i)
            t->setColumnWidth(i, scaled(g.ColumnWidths[size_t(i)], ratio));
    } else if (auto* tv = qobject_cast<QTreeView*>(w)) {
        // Trees scale from their current widths.
        for (int i = 0; i < tv->header()->count(); ++i)
            tv->setColumnWidth(i, scaled(tv->columnWidth(i), ratio));
    }
}

} // namespace

void TBSDI::SetFormControlSizeToFSizePar() {
    // Records the form's geometry and that of its controls as the base for scaling. It should run
    // before SetFormControlSize, which takes the grids to scale from this table; sizes recorded
    // after scaling would be enlarged a second time.
    FSizePar.ResizeFlg = 1;
    const QList<QWidget*> controls = descendants(this);
    // A different number of controls rebuilds the table. With the same number the entries are
    // overwritten in place.
    if (FControlSizes.size() != size_t(controls.size())) {
        FreeControlSize();
        FControlSizes.resize(size_t(controls.size()));
    }
    // Set after the possible FreeControlSize above, which clears this pointer. It points at the
    // member itself, so it must not outlive the form.
    FSizePar.ResizePmem = &FControlSizes;
    FSizePar.ComponentCount = Integer(controls.size());
    // The base size is taken once; later calls keep the first value even if the form has been
    // resized since.
    if (FSizePar.BaseWidth == 0) FSizePar.BaseWidth = width();
    if (FSizePar.BaseHeight == 0) FSizePar.BaseHeight = height();
    FSizePar.MinWidth = FSizePar.MinHeight = FSizePar.MaxWidth = FSizePar.MaxHeight = 0;
    // A resizable form that keeps its size may shrink to 60 percent: 1002 by 642 gives a minimum
    // of 601 by 385. For other forms the minimum is 0, which lifts the limit.
    if (FormSize && FBorderStyle != bsDialog) {
        FSizePar.MinWidth = width() * 60 / 100;
        FSizePar.MinHeight = height() * 60 / 100;
    }
    setMinimumSize(FSizePar.MinWidth, FSizePar.MinHeight);
    // Up to 96 dpi the form may grow to the larger of screen and work area in each direction.
    // Above that the maximum is left as it was. Without a screen the work area alone counts.
    if (PixelsPerInch <= 96) {
        const QRect wa = DesktopWorkArea();
        const QSize screen = formScreen() ? formScreen()->geometry().size() : wa.size();
        setMaximumSize(qMax(screen.width(), wa.width()), qMax(screen.height(), wa.height()));
    }
    FSizePar.FontHeight = qAbs(QFontInfo(font()).pixelSize());
    for (int i = 0; i < controls.size(); ++i) {
        QWidget* w = controls[i];
        TCompSize& entry = FControlSizes[size_t(i)];
        entry.Control = w;
        entry.Left = w->x();
        entry.Top = w->y();
        entry.Width = w->width();
        entry.Height = w->height();
        // A control without the Tag property gives 0.
        entry.Tag = w->property("Tag").toInt();
        if (auto* c = qobject_cast<QComboBox*>(w)) entry.ItemHeiht = c->iconSize().height();
        if (isListControl(w)) recordGrid(entry, w);
    }
    if (AccInf.ZaimuDataType == mqztTessivo) {
        // Medical data call their branches facilities.
        for (QLabel* label : findChildren<QLabel*>()) {
            QString text = label->text();
            // The longer term has to go first. Replacing 支店 first would turn 本・支店 into 本・施設, which
            // the other replacement would no longer find.
            text.replace(QStringLiteral("本・支店"), QStringLiteral("施設"));
            text.replace(QStringLiteral("支店"), QStringLiteral("施設"));
            label->setText(text);
        }
    }
}

void TBSDI::ScaleBy(Integer M, Integer D) {
    // Equal values mean no change, and a zero divisor is refused before it reaches the divisions
    // below.
    if (M == D || D == 0) return;
    // The product is formed in 64 bits so it can't overflow, and the division truncates: 101 * 120
    // / 96 is 126.25 and gives 126.
    auto sc = [M, D](int v) { return int(qint64(v) * M / D); };
    for (QWidget* w : descendants(this)) {
        // Only fonts set on the widget itself are scaled; the others are inherited. A font has
        // either a point size or a pixel size and reports -1 for the other, hence the two
        // branches.
        if (w->testAttribute(Qt::WA_SetFont)) {
            QFont f = w->font();
            if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * M / D);
            else if (f.pixelSize() > 0) f.setPixelSize(sc(f.pixelSize()));
            w->setFont(f);
        }
        // Child windows keep their geometry too, since their position is on the screen and not
        // inside the form.
        if (!inLayout(w) && !w->isWindow())
            w->setGeometry(sc(w->x()), sc(w->y()), sc(w->width()), sc(w->height()));
    }
    // The form's own font is not touched here; SetFormControlSize sets it afterwards.
    resize(sc(width()), sc(height()));
}

void TBSDI::SetFormControlSize() {
    // Painting stays off until the last line, so the many changes of geometry, fonts and colours
    // appear in one repaint.
    setUpdatesEnabled(false);
    const Integer P = ScreenPixelsPerInch();
    const Integer A = mulDiv(SysDef.NowFont.Size, P, 96);
    const Integer B = mulDiv(SysDef.DefaultFont.Size, P, 96);
    // Operator font against default font in whole percent, or 100 when either size is missing.
    // Sizes 10 and 8 at 96 dpi give S = 125, N = 125 * 96 / 100 = 120 and a ratio of 120 / 96 =
    // 1.25.
    const Integer S = (A > 0 && B > 0) ? Integer(std::trunc(double(A) / double(B) * 100.0)) : 100;
    const Integer N =
        Integer(fnHasuuSyori(1, Currency::fromRaw(qint64(S) * P * Currency::Scale / 100))
                    .toInt64(TRoundingMode::Truncate));
    PixelsPerInch = N;
    ZoomDpi = N;
    ZoomRaito = Currency::fromDouble(fnRoundDown(4, double(N) / 96.0));
    // The controls are scaled from the screen's dpi, the grids by ZoomRaito from 96. With equal
    // fonts on a 120 dpi screen N is 120, so ScaleBy does nothing while the grid ratio is 1.25.
    ScaleBy(N, P);
    FSizePar.InitScale = FSizePar.Scale = S;
    for (const TCompSize& entry : FControlSizes) {
        // Needs ZoomRaito from above and the records of SetFormControlSizeToFSizePar; with an
        // empty table no grid is scaled here.
        if (entry.Grid) applyGrid(entry, ZoomRaito);
        // A panel button without a picture keeps its caption in the vertical middle.
        if (auto* b = dynamic_cast<TxPlButton*>(entry.Control.data()))
            if (b->Image().Picture().isEmpty()) {
                b->setCaptionVertCenter(true);
                b->Image().setVertCenter(true);
            }
    }
    if (MouseRButtonEnable)
        for (QWidget* w : descendants(this))
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) ||
                qobject_cast<QPlainTextEdit*>(w))
                w->setContextMenuPolicy(Qt::NoContextMenu);
    // Controls without a font of their own inherit this one at its real size, while those with
    // their own font were scaled in ScaleBy.
    if (!SysDef.NowFont.Name.isEmpty() && SysDef.NowFont.Size > 0)
        setFont(QFont(SysDef.NowFont.Name, SysDef.NowFont.Size));
    for (TcxStyle* s : cxStyleRepoDef()) {
        s->AssignedFont = !SysDef.NowFont.Name.isEmpty();
        s->Font = SysDef.NowFont;
    }
    ApplyOperatorStyleColors({&cxStyleTitle, &cxStyleTitleTop, &cxStyleTitleEnd, &cxStyleTitleRow,
                              &cxStyleMeisai, &cxStyleMeisaiOdd, &cxStyleMeisaiEven, &cxStyleGokei,
                              &cxStyleSelect, &cxStyleInactive});
    // The two Zenki styles are not in the operator's list above and get fixed default colours.
    cxStyleMeisaiZenki.SetColor(DefZenkiColor1);
    cxStyleMeisaiZZenki.SetColor(DefZenkiColor2);
    GridCellPadding() = QMargins(2, 1, 2, 1);
    setUpdatesEnabled(true);
}

void TBSDI::ResetGridControlSizeToFSizePar(QObject* ASender, Integer ADefValueChange) {
    // For a grid whose columns were built or changed after the form was scaled: records its
    // present sizes, then scales just this control.
    auto* w = qobject_cast<QWidget*>(ASender);
    if (!w) return;
    TCompSize* entry = nullptr;
    for (TCompSize& e : FControlSizes)
        if (e.Control == w) entry = &e;
    if (entry) {
        if (!entry->Grid) entry->Grid = std::make_unique<TGridSizeRec>();
        // Recording comes before scaling, so the table holds the unscaled sizes and a later
        // SetFormControlSize starts from the right base.
        recordGrid(*entry, w);
    }
    // A ratio of 0 means SetFormControlSize hasn't run yet, so the ratio is worked out here by the
    // same formula. PixelsPerInch is not changed.
    if (ZoomRaito == Currency(0)) {
        const Integer P = ScreenPixelsPerInch();
        const Integer A = mulDiv(SysDef.NowFont.Size, P, 96);
        const Integer B = mulDiv(SysDef.DefaultFont.Size, P, 96);
        const Integer S = (A > 0 && B > 0) ? Integer(std::trunc(double(A) / double(B) * 100.0)) : 100;
        ZoomDpi = Integer(fnHasuuSyori(1, Currency::fromRaw(qint64(S) * P * Currency::Scale / 100))
                              .toInt64(TRoundingMode::Truncate));
        ZoomRaito = Currency::fromDouble(fnRoundDown(4, double(ZoomDpi) / 96.0));
    }
    if (auto* v = dynamic_cast<TcxGridBandedTableView*>(w)) {
        v->BeginUpdate();
        // Row and header heights are scaled only on request with 1; column widths are scaled in
        // either case. Both start from the current values, so a repeated call without resetting
        // them compounds: 100 becomes 125, then 156 at ratio 1.25.
        if (ADefValueChange == 1) {
            v->SetBandHeaderHeight(scaled(v->BandHeaderHeight(), ZoomRaito));
            v->SetHeaderHeight(scaled(v->HeaderHeight(), ZoomRaito));
            v->SetDataRowHeight(scaled(v->DataRowHeight(), ZoomRaito));
        }
        for (int i = 0; i < v->ColumnCount(); ++i)
            v->Columns(i)->Width = scaled(v->Columns(i)->Width, ZoomRaito);
        v->ApplyLayout();
        v->EndUpdate();
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
        if (ADefValueChange == 1)
            t->verticalHeader()->setDefaultSectionSize(
                scaled(t->verticalHeader()->defaultSectionSize(), ZoomRaito));
        for (int i = 0; i < t->horizontalHeader()->count(); ++i)
            t->setColumnWidth(i, scaled(t->columnWidth(i), ZoomRaito));
    } else if (auto* tv = qobject_cast<QTreeView*>(w)) {
        for (int i = 0; i < tv->header()->count(); ++i)
            tv->setColumnWidth(i, scaled(tv->columnWidth(i), ZoomRaito));
    }
}

void TBSDI::FreeControlSize() {
    // The pointer is cleared together with the table, so FSizePar doesn't lead to released
    // entries. Its base size and scale stay.
    FControlSizes.clear();
    FSizePar.ResizePmem = nullptr;
}
