#pragma once
// The picker of the assignment lists: the operator picks, for one row, the statement item its
// account belongs to ("Kamoku") or its change reason ("Jiyuu") from the fixed lists.
#include <QDialog>
#include <QHash>
#include <QString>

#include "core/uAccRecord.h"

class QLabel;
class QPushButton;
class QTreeWidget;

class TJiyuuSentakuDialog : public QDialog {
public:
    // A type other than "Kamoku" and "Jiyuu" leaves the list empty.
    TJiyuuSentakuDialog(QWidget* Sender, const QString& _Type, const QString& _ItemCaption);

    // Selects the first entry with the text and makes it the top row; no match changes nothing.
    void SetSelectItem(const QString& AText);

    QString ItemCaption() const { return FItemCaption; }
    Integer ItemIndex() const { return FItemIndex; }

    void btnOKClick();
    void ListView1DblClick();

    QLabel* Label1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    QString FType;
    QString FTypeName;
    QString FZNQ4ItemCaption;
    QString FItemCaption;
    Integer FItemIndex = -1;
    // Text -> position in the shown list.
    QHash<QString, Integer> FHash;
};
