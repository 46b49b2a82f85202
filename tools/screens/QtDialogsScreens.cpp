// Qt's own dialogs as the program opens them (the wizard's file choice, the print dialog), in
// Japanese from Qt's translation, and the progress window of Finish with its animation.
#include "Screens.h"

#include "controls/xAnimeProgressDialog.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>

namespace {

using namespace screens;

QImage fileDialog(ScreenContext& context) {
    // As the wizard's [参照] opens it on a folder, here the demo environment's.
    QFileDialog dialog(nullptr, QStringLiteral("中間ﾌｧｲﾙの指定"), context.root(),
                       QStringLiteral("中間ﾌｧｲﾙ (*.xml *.XML);;すべてのﾌｧｲﾙ(*.*) (*)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("xml"));
    return grabWindow(&dialog);
}

QImage printDialog(ScreenContext&) {
    QPrinter printer;
    QPrintDialog dialog(&printer);
    return grabWindow(&dialog);
}

QImage progressWindow(ScreenContext&) {
    TxAnimeProgressDialog progress;
    progress.SetCaption(QStringLiteral("連動データの作成中"));
    progress.SetInfoLabel(QStringLiteral("連動データの作成中です…"));
    progress.SetAviFile(ProgressAnimationFile());
    progress.SetCancelBtnShow(false);
    progress.Execute(nullptr);
    const QImage image = grabWindow(progress.Form());
    progress.Hide();
    return image;
}

} // namespace

void registerQtDialogsScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("qt-file-dialog-save"), fileDialog);
    registry.add(QStringLiteral("qt-print-dialog"), printDialog);
    registry.add(QStringLiteral("wizard-progress"), progressWindow);
}
