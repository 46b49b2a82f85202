// Screens of company-data selection: the data-selection dialog on the demo list (from the start
// of a menu program and from the linkage wizard, and while a copy waits for its paste), the search
// conditions, the data places and the carry-out dialog.
#include "DemoDefinition.h"
#include "Screens.h"

#include <QApplication>
#include <QTimer>

#include <functional>
#include <memory>

#include "app/Program.h"
#include "controls/z5DevExpressCostum.h"
#include "controls/z5FileOperationDlg.h"
#include "controls/z5MessageDlg.h"
#include "controls/z5MessageDlg2.h"
#include "core/uAccMessage.h"
#include "core/uAccRecord.h"
#include "datamgmt/DataStateBox.h"
#include "datamgmt/z5DataListKensaku.h"
#include "datamgmt/z5DataMochidasi.h"
#include "datamgmt/z5DataPlaceMan.h"
#include "datamgmt/z5DataSentaku.h"
#include "controls/xRadioButton.h"
#include "datamgmt/print/z5DataSentakuPrintDlg.h"
#include "print/Drafton_Imagedsp.h"
#include "print/Drafton_PrintIng.h"
#include "print/PrintLibrary.h"

#include <QFileDialog>
#include <QPointer>
#include <QPrintDialog>
#include <QPushButton>

#include <stdexcept>

namespace {

using namespace screens;

// The first row without data (the first row when every row has data).
int firstEmptyRow(TDataSentakuBox& box) {
    for (int r = 0; r < box.Grid().rowCount(); ++r)
        if (box.Grid().text(r, dscol::Name).isEmpty()) return r;
    return 0;
}

// Shows the dialog with the given options on the demo list, the grid focused on its first row
// (or its first row without data) in `column`, and the key bar for that row.
void showOnRow(TDataSentakuBox& box, const QStringList& options, bool emptyRow = false, int column = dscol::No) {
    box.SetOptions(options);
    box.SetPrepare(true);
    box.show();
    box.activateWindow();
    settle();
    box.cxGrid1->setFocus();
    box.Grid().setCurrentCell(emptyRow ? firstEmptyRow(box) : 0, column);
    box.SetFuncKeyCaption();
}

// The dialog on the demo list; the client/server form has the server in its caption and the
// data-place panel in its top row, the demo's definition database serving as the server's. With
// emptyRow the first empty row is focused, where "ﾃﾞｰﾀ移行" is offered.
QImage dataSentaku(ScreenContext& ctx, const QStringList& options, TMqAppType appType = mqatSA, bool emptyRow = false) {
    DemoDefinition demo(ctx);
    AppType = appType;
    struct Back {
        ~Back() { AppType = mqatSA; }
    } back;
    TDataSentakuBox box;
    showOnRow(box, options, emptyRow);
    return grabWindow(&box);
}

QImage kensaku(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    TDataListKensakuBox box;
    TDataKensakuRec r;
    box.InitRecord(r);
    r.DataType = 1;
    r.CodeType = 1;
    r.DataCode = QStringLiteral("00");
    r.DataName = QStringLiteral("デモ");
    r.JyokenUse = 1;
    box.SetDataKensakuRec(r);
    box.SetPrepar(true);
    return grabWindow(&box);
}

// The list at the dialog's default size, every column in view, with the image columns showing
// their icons: the demo's shared data set stored on the share, and the first data set marked as
// cloud-shared (only its cell, for the picture: the demo has no cloud slot).
QImage icons(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    TDataSentakuBox box;
    showOnRow(box, {QStringLiteral("SyoriType=1")});
    TDataListGrid& g = box.Grid();
    if (g.rowCount() > 0) g.setText(0, dscol::Cloud, QStringLiteral("1"));
    return grabWindow(&box);
}

// The incremental search while "00" is typed into the list: the key in its callout.
QImage callout(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    TDataSentakuBox box;
    showOnRow(box, {QStringLiteral("SyoriType=1")});
    box.IncSerchKey(QStringLiteral("0"));
    box.IncSerchKey(QStringLiteral("0"));
    settle();
    QImage image = grabWithPopups(&box, {box.dxCalloutPopupKensaku});
    box.IncSerchTimer.stop();
    return image;
}

// The question of the new fiscal year's folder when the open data is shared and the chosen
// empty row is not: the box as the dialog asks it, drawn instead of answered (Cancel).
class DrawnQuestion final : public IMessageService {
public:
    DrawnQuestion() : previous_(SetMessageService(this)) {}
    ~DrawnQuestion() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec& rec) override {
        TMessageBox2 box;
        box.setProcType(rec.MessageType);
        box.setMessageRec(rec);
        box.setPrepare(true);
        image = grabWindow(&box);
        return mrCancel;
    }
    Integer showMessageBox(TMessageInfoRec&) override { return mrCancel; }
    QImage image;

private:
    IMessageService* previous_;
};

// The data-state box of both selection dialogs (a data set left in use), drawn instead of answered.
class DrawnStateBox final : public IMessageService {
public:
    DrawnStateBox() : previous_(SetMessageService(this)) {}
    ~DrawnStateBox() override { SetMessageService(previous_); }
    Integer showMessageBox2(TMessage2InfoRec&) override { return mrCancel; }
    Integer showMessageBox(TMessageInfoRec& rec) override {
        TMessageBox box;
        SetMessageBoxRec(box, rec);
        image = grabWindow(&box);
        return mrOk;
    }
    QImage image;

private:
    IMessageService* previous_;
};

QImage dataStateBox(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    DrawnStateBox drawn;
    TDataInfomationRec info;
    info.OpCode = 12;
    info.OpName = QStringLiteral("山田　太郎");
    ShowDataStateBox(QStringLiteral("選択データの状態"),
                     QStringLiteral("このデータは%1のため処理が行えません。\r前回、異常終了した場合は情報ボタンを押してデータの状態を回復して下さい。")
                         .arg(GetDataStatusName(mqdsExec)),
                     SysDef.IBPATHDEF + QStringLiteral("/0001"), info);
    return drawn.image;
}

QImage nendoQuestion(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    SysDef.IBPATHDAT_Kyoyu = QStringLiteral("S:/vemmerzaimu2/sv0001");
    TDataSentakuBox box;
    showOnRow(box, {QStringLiteral("SyoriType=2")}, true);
    DrawnQuestion question;
    box.F12Click();
    SysDef.IBPATHDAT_Kyoyu.clear();
    if (question.image.isNull()) throw std::runtime_error("the dialog asked nothing");
    return question.image;
}

// What a command's window is to the screen that runs it: the picture, a window it answers on
// the way, or a box it does not expect.
enum class Beneath { Unexpected, Answered, Picture };

// Runs the dialog's command of key AKey with a watch on the modal windows it opens: each is
// passed to `step` (which answers it and says whether that was the picture); the first picture is
// returned (null when none came). A box the step does not expect fails the screen with its text,
// after every box is dismissed so that the command ends.
QImage runCommandGuarded(TDataSentakuBox& box, Integer AKey, const std::function<Beneath(QWidget*, QImage&)>& step) {
    QImage image;
    QString unexpected;
    QTimer timer;
    timer.setInterval(0);
    QPointer<QWidget> answered;
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == answered || modal == &box) return;
        answered = modal;
        switch (step(modal, image)) {
        case Beneath::Picture: timer.stop(); break;
        case Beneath::Answered: break;
        case Beneath::Unexpected:
            unexpected = boxText(modal);
            timer.stop();
            DismissOpenBoxes();
            break;
        }
    });
    timer.start();
    box.FKeyClick(AKey);
    timer.stop();
    if (!unexpected.isEmpty()) throw std::runtime_error(("予期しない画面: " + unexpected).toStdString());
    return image;
}

// What the menu tool shows beneath a command of the dialog, run from its key on the demo data set
// (see runCommandGuarded).
QImage beneathCommand(ScreenContext& ctx, Integer AKey, const std::function<Beneath(QWidget*, QImage&)>& step) {
    DemoDefinition demo(ctx);
    SysDef.DataSeigenNasi = 1;
    TDataSentakuBox box;
    showOnRow(box, {QStringLiteral("SyoriType=1")}, false, dscol::Code);
    const QImage image = runCommandGuarded(box, AKey, step);
    if (image.isNull()) throw std::runtime_error("the command did not get as far as the picture");
    return image;
}

// The dialog while a copied data set waits for its paste (the copy is cancelled afterwards, so
// the demo's data set is free again). The copy asks nothing of the demo data set: any box it
// opens fails the screen.
QImage copyWaiting(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    SysDef.DataSeigenNasi = 1;
    TDataSentakuBox box;
    showOnRow(box, {QStringLiteral("SyoriType=1")}, false, dscol::Code);
    runCommandGuarded(box, 2, [](QWidget*, QImage&) { return Beneath::Unexpected; });
    // The paste target: the first row without data.
    box.Grid().setCurrentCell(firstEmptyRow(box), dscol::Code);
    box.SetFuncKeyCaption();
    settle();
    QImage image = grabWindow(&box);
    box.ESCClick();
    return image;
}

// The folder dialog of the save (F6) or the restore (F7) as the command opens it on the demo data
// set, drawn and cancelled.
QImage backupDialog(ScreenContext& ctx, Integer AKey) {
    return beneathCommand(ctx, AKey, [](QWidget* modal, QImage& image) {
        auto* d = dynamic_cast<TFileOperationBox*>(modal);
        if (!d) return Beneath::Unexpected;
        d->cmbFileSelect->setFocus();
        image = grabWindow(d);
        d->btnCancel->click();
        return Beneath::Picture;
    });
}

// The save's (F6) folder chooser behind [参照], Qt's own dialog in Japanese as the menu tool
// opens it; everything is cancelled afterwards.
QImage saveFolderChooser(ScreenContext& ctx) {
    return beneathCommand(ctx, 6, [](QWidget* modal, QImage& image) {
        if (auto* chooser = qobject_cast<QFileDialog*>(modal)) {
            image = grabWindow(chooser);
            chooser->reject();
            return Beneath::Picture;
        }
        if (auto* d = dynamic_cast<TFileOperationBox*>(modal)) {
            // The chooser is modal in its turn; once it is answered the folder dialog is cancelled.
            QTimer::singleShot(0, d, [d] { d->btnSansyo->click(); d->btnCancel->click(); });
            return Beneath::Answered;
        }
        return Beneath::Unexpected;
    });
}

// The print dialog of the data list's print (F8, then 印刷 in its options), Qt's own dialog in
// Japanese over the print library's printer; cancelled, so nothing is printed.
QImage listPrintDialog(ScreenContext& ctx) {
    if (!LibraryReady) throw std::runtime_error("the print library did not start");
    return beneathCommand(ctx, 8, [](QWidget* modal, QImage& image) {
        if (auto* options = dynamic_cast<TDataSentakuPrintDlg*>(modal)) {
            QTimer::singleShot(0, options, [options] { options->btnOK->click(); });
            return Beneath::Answered;
        }
        if (auto* print = qobject_cast<QPrintDialog*>(modal)) {
            // With its options open: the page range's choices are Qt's texts too.
            for (QPushButton* button : print->findChildren<QPushButton*>())
                if (button->text().startsWith(QStringLiteral("オプション"))) button->click();
            image = grabWindow(print);
            print->reject();
            return Beneath::Picture;
        }
        return Beneath::Unexpected;
    });
}

QImage mochidashi(ScreenContext&) {
    TDataMochidashiBox box;
    box.SetDataSyoriKbn(0);
    box.SetDataLockKbn(0);
    box.SetPrepar(true);
    return grabWindow(&box);
}

QImage dataPlace(ScreenContext& ctx) {
    DemoDefinition demo(ctx);
    TDataPlaceBox box;
    box.SetPrepar(true);
    return grabWindow(&box);
}

// The data list's own preview: F8 on the demo list, the options dialog answered with the
// orientation and Preview, and the preview window the print library opens for it.
QImage dataListPreview(ScreenContext& ctx, bool landscape) {
    DemoDefinition demo(ctx);
    if (!LibraryReady) InstallPrintLibrary();
    if (!LibraryReady) throw std::runtime_error("the print library did not start");
    const TDataListPrintDialogFunc previous = SetDataListPrintDialog(ShowDataSentakuPrintDlg);
    struct Back {
        TDataListPrintDialogFunc dialog;
        ~Back() { SetDataListPrintDialog(dialog); }
    } back{previous};
    TDataSentakuBox box;
    box.SetOptions({QStringLiteral("SyoriType=0")});
    box.SetPrepare(true);
    box.show();
    settle();
    QImage shot;
    bool answered = false;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) return;
        if (auto* d = dynamic_cast<TDataSentakuPrintDlg*>(modal); d && !answered) {
            answered = true;
            (landscape ? d->btnYousiYoko : d->btnYousiTate)->setChecked(true);
            d->btnPreview->click();
        } else if (auto* preview = dynamic_cast<TImageDispForm*>(modal); preview && shot.isNull()) {
            timer.stop();
            preview->resize(1024, 738);
            shot = grabWindow(preview);
            preview->close();
        }
    });
    timer.start();
    box.FKeyClick(8);
    timer.stop();
    if (shot.isNull()) throw std::runtime_error("the data list's preview did not open");
    return shot;
}

} // namespace

void registerDataSentakuScreens(ScreenRegistry& registry) {
    registry.add(QStringLiteral("datamgmt-datalist-preview-portrait"),
                 [](ScreenContext& ctx) { return dataListPreview(ctx, false); });
    registry.add(QStringLiteral("datamgmt-datalist-preview-landscape"),
                 [](ScreenContext& ctx) { return dataListPreview(ctx, true); });
    registry.add(QStringLiteral("datamgmt-datasentaku-start"), [](ScreenContext& ctx) { return dataSentaku(ctx, {"SyoriType=0"}); });
    registry.add(QStringLiteral("datamgmt-datasentaku-wizard"), [](ScreenContext& ctx) {
        return dataSentaku(ctx, {"SyoriType=3", "JyokenSet=1", "DataType=-13", "CodeType=0"});
    });
    registry.add(QStringLiteral("datamgmt-datasentaku-server"),
                 [](ScreenContext& ctx) { return dataSentaku(ctx, {"SyoriType=0"}, mqatCS); });
    registry.add(QStringLiteral("datamgmt-kensakujyoken"), kensaku);
    registry.add(QStringLiteral("datamgmt-dataplace"), dataPlace);
    registry.add(QStringLiteral("datamgmt-datastate-box"), dataStateBox);
    registry.add(QStringLiteral("datamgmt-datasentaku-copy-waiting"), copyWaiting);
    registry.add(QStringLiteral("datamgmt-mochidashi"), mochidashi);
    registry.add(QStringLiteral("datamgmt-datasentaku-icons"), icons);
    registry.add(QStringLiteral("datamgmt-datasentaku-save-folder"), [](ScreenContext& ctx) { return backupDialog(ctx, 6); });
    registry.add(QStringLiteral("datamgmt-datasentaku-restore-folder"), [](ScreenContext& ctx) { return backupDialog(ctx, 7); });
    registry.add(QStringLiteral("datamgmt-datasentaku-save-chooser"), saveFolderChooser);
    registry.add(QStringLiteral("datamgmt-datalist-print-dialog"), listPrintDialog);
    registry.add(QStringLiteral("datamgmt-datasentaku-callout"), callout);
    registry.add(QStringLiteral("datamgmt-datasentaku-nendo-question"), nendoQuestion);
    registry.add(QStringLiteral("datamgmt-datasentaku-migration"),
                 [](ScreenContext& ctx) { return dataSentaku(ctx, {"SyoriType=1"}, mqatSA, true); });
}
