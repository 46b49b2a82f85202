/*
 * Shows a fixed list of names and hands back the text and position of the one the operator picks.
 * The constructor fills the list and FHash together from the same names, so a text taken from a
 * row can be turned back into its position. A caller may preselect a row with SetSelectItem after
 * construction, runs the dialog and reads ItemCaption and ItemIndex once it has closed with mrOk.
 * Both the button and a double click end in btnOKClick.
 */
#include "app/JiyuuList.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "app/main_rules.h"
#include "core/uAccMessage.h"

TJiyuuSentakuDialog::TJiyuuSentakuDialog(QWidget* Sender, const QString& _Type, const QString& _ItemCaption)
    : QDialog(Sender), FType(_Type), FZNQ4ItemCaption(_ItemCaption) {
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("使用できる変動事由"));
    setFixedSize(360, 420);
    Label1 = new QLabel(this);
    Label1->setGeometry(12, 10, 336, 36);
    Label1->setWordWrap(true);
    ListView1 = new QTreeWidget(this);
    ListView1->setGeometry(12, 50, 336, 316);
    ListView1->setColumnCount(1);
    ListView1->setColumnWidth(0, 300);
    ListView1->setRootIsDecorated(false);
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->header()->setSectionsClickable(false);
    btnOK = new QPushButton(QStringLiteral("確定"), this);
    btnOK->setGeometry(176, 378, 80, 28);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    btnCancel->setGeometry(266, 378, 80, 28);
    QObject::connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    QObject::connect(btnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
    QObject::connect(ListView1, &QTreeWidget::itemDoubleClicked, this, [this] { ListView1DblClick(); });

    const bool kamoku = FType == QLatin1String("Kamoku");
    // Any other type stops here with FTypeName, the label and the list empty, but the dialog can
    // still be opened and closed.
    if (!kamoku && FType != QLatin1String("Jiyuu")) return;
    FTypeName = kamoku ? QStringLiteral("勘定科目") : QStringLiteral("変動事由");
    setWindowTitle(QStringLiteral("使用できる%1").arg(FTypeName));
    Label1->setText(QStringLiteral("[%1]欄に割り当てる%2を選択してください。").arg(FZNQ4ItemCaption, FTypeName));
    ListView1->setHeaderLabels({FTypeName});
    const QStringList& names = fnWariateNames(kamoku ? TWariateKind::Kamoku : TWariateKind::Jiyuu);
    for (int i = 0; i < names.size(); ++i) {
        // The key is the exact row text and the value its zero-based position, so picking the
        // third name gives an ItemIndex of 2.
        FHash.insert(names.at(i), i);
        ListView1->addTopLevelItem(new QTreeWidgetItem(QStringList{names.at(i)}));
    }
}

void TJiyuuSentakuDialog::SetSelectItem(const QString& AText) {
    if (AText.isEmpty()) return;
    for (int i = 0; i < ListView1->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListView1->topLevelItem(i);
        // The comparison is exact and case-sensitive.
        if (item->text(0) != AText) continue;
        ListView1->setCurrentItem(item);
        ListView1->scrollToItem(item, QAbstractItemView::PositionAtTop);
        return;
    }
}

void TJiyuuSentakuDialog::btnOKClick() {
    // Both results are reset on each press, so a pick from an earlier press cannot survive one
    // that finds no selection.
    FItemCaption.clear();
    FItemIndex = -1;
    // The first selected entry in list order.
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < ListView1->topLevelItemCount() && !first; ++i)
        if (ListView1->topLevelItem(i)->isSelected()) first = ListView1->topLevelItem(i);
    if (first) {
        FItemCaption = first->text(0);
        FItemIndex = FHash.value(FItemCaption, -1);
        done(mrOk);
        return;
    }
    // Yes closes the dialog as a cancel, and any other answer keeps it open for another try.
    if (ShowMessageText(2, FTypeName + QStringLiteral("が選択されていません。\r画面を閉じてもよろしいですか？\r"),
                        {mbYes, mbNo}) == mrYes)
        done(mrCancel);
}

// The clicked row is not passed on; btnOKClick works from the selection.
void TJiyuuSentakuDialog::ListView1DblClick() { btnOKClick(); }
