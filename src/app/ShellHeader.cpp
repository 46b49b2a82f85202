/*
 * Builds a fixed-size band that belongs to the form through Qt parenting.
 */
#include "app/ShellHeader.h"

#include <QLabel>
#include <QStyle>

QFrame* MakeDialogHeader(QWidget* form, int width, int height) {
    auto* header = new QFrame(form);
    header->setGeometry(0, 0, width, height);
    // A child widget shows its parent's background unless it fills its own, so the white set below
    // needs this.
    header->setAutoFillBackground(true);
    QPalette pal = header->palette();
    pal.setColor(QPalette::Window, Qt::white);
    header->setPalette(pal);
    auto* icon = new QLabel(header);
    icon->setPixmap(form->style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(32, 32));
    icon->setGeometry(12, (height - 36) / 2, 36, 36);
    return header;
}
