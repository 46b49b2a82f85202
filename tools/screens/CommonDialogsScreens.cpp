// Screens of the period panels, the date and time edit and the common dialogs (message box,
// input dialog, file and folder dialogs).
#include "Screens.h"

#include "controls/VemmerExDateEdit.h"
#include "controls/xKikanPanel12.h"
#include "controls/xKikanPanel16.h"
#include "controls/xKikanPanel4.h"
#include "controls/z5FileOperationDlg.h"
#include "controls/z5FileOperationDlgEx1.h"
#include "controls/z5InputDlg.h"
#include "controls/z5MessageDlg.h"
#include "platform/ibx/ibx.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLabel>

namespace {

using namespace screens;

// The three dates and the closing value in the order in which the panels' SetKikan takes them. 99
// is also what the screens with made-up dates pass.
struct Year {
    TDateTime kishu = 0, kimatu = 0, kaisi = 0;
    int sime = 99;
};

// The demo company's fiscal year, read from its basic settings.
Year demoYear(ScreenContext& ctx)
{
    using namespace platform::ibx;
    // Uses its own connection straight to the company file, so the screen needs neither the data
    // module nor the application globals.
    TIBDatabase db;
    db.DatabaseName = QDir(ctx.root()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0001/vmacc2.fdb"));
    db.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                 QStringLiteral("lc_ctype=UTF8")};
    db.Open();
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&t);
    q.SetSQL(QStringLiteral("SELECT KISHU, KIMATU, KAISI, SIME FROM ACCDEF1 WHERE REC=1"));
    q.ExecQuery();
    // The fields are read directly after ExecQuery, while the query is open and without testing
    // for an empty result, so the table must contain the row REC=1.
    Year y;
    y.kishu = q.FieldByName(QStringLiteral("KISHU")).AsTDateTime();
    y.kimatu = q.FieldByName(QStringLiteral("KIMATU")).AsTDateTime();
    y.kaisi = q.FieldByName(QStringLiteral("KAISI")).AsTDateTime();
    y.sime = q.FieldByName(QStringLiteral("SIME")).AsInteger();
    // Closed from the inside out: first the query, then the transaction, then the database that
    // both depend on.
    q.Close();
    t.Commit();
    db.Close();
    return y;
}

// Places a label at fixed coordinates. These forms have no layout, so adjustSize is needed to make
// the label as wide as its text. The form is the parent and deletes it.
QLabel* caption(QWidget* form, const QString& text, int x, int y)
{
    auto* l = new QLabel(text, form);
    l->move(x, y);
    l->adjustSize();
    return l;
}

QImage kikan16Demo(ScreenContext& ctx)
{
    const Year y = demoYear(ctx);
    QDialog form;
    form.setWindowTitle(QStringLiteral("計算期間"));
    form.resize(420, 80);
    caption(&form, QStringLiteral("デモ会社の会計期間（全期間を選択）"), 12, 10);
    auto* p = new TxKikanPanel16(&form);
    p->setObjectName(QStringLiteral("KikanPanel16"));
    p->setGeometry(12, 34, 392, 26);
    p->SetKikan(y.kishu, y.kimatu, y.kaisi, y.sime);
    // 0 to 15 covers all sixteen positions of the panel, the full period that the caption
    // announces. The period is set first, then the selection within it.
    p->SetStno(0);
    p->SetEdno(15);
    return grabWindow(&form);
}

QImage kikan16SixMonths(ScreenContext&)
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("計算期間"));
    form.resize(420, 80);
    caption(&form, QStringLiteral("6か月の事業年度（4月〜9月）、5月〜7月を選択"), 12, 10);
    auto* p = new TxKikanPanel16(&form);
    p->setGeometry(12, 34, 392, 26);
    p->SetKikan(EncodeDate(2024, 4, 1), EncodeDate(2024, 9, 30), EncodeDate(2024, 4, 1), 99);
    // The caption calls 1 to 4 May to July. Those are four positions for three months, so the
    // numbers are not plain month offsets from April, which would give 1 to 3.
    p->SetStno(1);
    p->SetEdno(4);
    return grabWindow(&form);
}

QImage kikan12(ScreenContext&)
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("月の選択"));
    form.resize(420, 118);
    caption(&form, QStringLiteral("3月決算、7月からのデータ、確定済み 4月〜8月"), 12, 10);
    auto* p = new TxKikanPanel12(&form);
    p->setGeometry(12, 34, 392, 26);
    // The third date is where the data begins. July in a year starting in April leaves April to
    // June without data; the second panel below begins in April and has no such gap.
    p->SetKikan(EncodeDate(2024, 4, 1), EncodeDate(2025, 3, 31), EncodeDate(2024, 7, 1), 99);
    // 5 stands for April to August in the caption, five months counted from the start of the year.
    p->SetKakuteiMNo(5);
    p->SetKakuteiMode(true);
    p->SetStno(5);
    p->SetEdno(8);
    caption(&form, QStringLiteral("使用不可（選択は淡色）"), 12, 66);
    auto* d = new TxKikanPanel12(&form);
    d->setGeometry(12, 80, 392, 26);
    d->SetKikan(EncodeDate(2024, 4, 1), EncodeDate(2025, 3, 31), EncodeDate(2024, 4, 1), 99);
    d->SetStno(2);
    d->SetEdno(4);
    // Disabled only after the period and selection are set, since the picture is meant to show an
    // existing selection in its pale form.
    d->setEnabled(false);
    return grabWindow(&form);
}

QImage kikan4(ScreenContext&)
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("四半期の選択"));
    form.resize(300, 112);
    caption(&form, QStringLiteral("四半期（10月からのデータ）"), 12, 10);
    auto* q = new TxKikanPanel4(&form);
    q->setGeometry(12, 30, 120, 24);
    q->SetKikanMove(false);
    // With data from October, the quarters April to June and July to September lie before the
    // first data. No selection is set, so the panel shows its own default.
    q->SetKikan(EncodeDate(2024, 4, 1), EncodeDate(2025, 3, 31), EncodeDate(2024, 10, 1), 99);
    caption(&form, QStringLiteral("半期"), 12, 62);
    auto* h = new TxKikanPanel4(&form);
    // Two buttons instead of four turn the same panel into a half-year choice. The count is set
    // before the size and the period are given.
    h->SetBtnCnt(2);
    h->setGeometry(12, 76, 120, 24);
    h->SetKikan(EncodeDate(2024, 4, 1), EncodeDate(2025, 3, 31), EncodeDate(2024, 4, 1), 99);
    return grabWindow(&form);
}

QImage dateEditStyles(ScreenContext&)
{
    QDialog form;
    form.setWindowTitle(QStringLiteral("日付時刻入力"));
    form.resize(480, 260);
    int y = 10;
    // Adds one captioned row at the current y. setup is a generic parameter so that each row can
    // pass its own lambda.
    auto add = [&](const QString& text, auto setup) {
        caption(&form, text, 12, y + 4);
        auto* e = new TVemmerExDateEdit(&form);
        e->move(150, y);
        setup(*e);
        // Read after setup has run, because a style such as the two-line one can change the
        // height. From y = 10, an edit 24 high would put the next row at 46.
        y += e->height() + 12;
    };
    add(QStringLiteral("和暦の年月日"), [](TVemmerExDateEdit& e) {
        e.SetDateTime(EncodeDate(2024, 7, 5));
    });
    add(QStringLiteral("西暦の年月日"), [](TVemmerExDateEdit& e) {
        e.SetEditGengo(false);
        e.SetDateTime(EncodeDate(2024, 7, 5));
    });
    add(QStringLiteral("年月（和暦・西暦）"), [](TVemmerExDateEdit& e) {
        e.SetGengo(rsBoth);
        e.SetEditStyle(desYearMonth);
        e.SetDateTime(EncodeDate(2019, 4, 1));
    });
    add(QStringLiteral("時刻（午前・午後）"), [](TVemmerExDateEdit& e) {
        e.SetEditStyle(desHourMinuteSecond);
        e.SetEditAmpm(true);
        // 15:42:07 is chosen because it lies after noon, so that the morning/afternoon display
        // differs from the 24-hour one.
        e.SetDateTime(EncodeTime(15, 42, 7, 0));
    });
    add(QStringLiteral("日時（2段）"), [](TVemmerExDateEdit& e) {
        e.SetEditStyle(desYearMonthDayHMS);
        e.SetSpaceWidth(-4);
        // A TDateTime counts days, with the time as the fraction of a day, so adding the two parts
        // gives one moment: 31 March 2025, 09:05.
        e.SetDateTime(EncodeDate(2025, 3, 31) + EncodeTime(9, 5, 0, 0));
    });
    // y now lies 12 below the last edit, so the form ends just under its rows and the height of
    // 260 given above is only provisional.
    form.resize(480, y);
    return grabWindow(&form);
}

QImage messageBoxAgree(ScreenContext&)
{
    TMessageBox box;
    box.SetProcType(2);
    box.SetWindowTitle(QStringLiteral("ご利用にあたって"));
    box.SetMainCaption(QStringLiteral("データの共有を開始する前に、以下の内容をご確認下さい。"));
    box.SetMainCaptionColor(0x0000FF);
    box.SetMessageCaption({QStringLiteral("共有したデータは、他のコンピュータからも更新できるようになります。"),
                           QStringLiteral("同じデータを複数の場所で同時に更新することはできません。"),
                           QStringLiteral("共有を解除するまで、データは共有先に保存されます。")});
    box.SetAgreeCaption(QStringLiteral("上記の内容に同意する"));
    // Stands last on purpose, after all texts and the type are set; the other dialogs here keep
    // the same order.
    box.SetPrepare(true);
    return grabWindow(&box);
}

// The type selects both the dialog's mode and the sample contents, so the case numbers must match
// what SetProcType expects. Type 4 has no case of its own and is handled by default, as would be
// any other value.
QImage inputDialog(Integer type, ScreenContext&)
{
    TInputDlgBox d;
    d.SetProcType(type);
    switch (type) {
    case 0:
        d.SetWindowTitle(QStringLiteral("コピー先データ名"));
        d.SetMainCaption(QStringLiteral("コピー先のデータ名を入力して下さい。"));
        d.SetInputText(QStringLiteral("株式会社デモ商事（コピー）"));
        d.SetInputHint(QStringLiteral("データ名|コピーしたデータの一覧に表示する名前を入力します。"));
        break;
    case 1:
        d.SetWindowTitle(QStringLiteral("パスワードの確認"));
        d.SetMainCaption(QStringLiteral("パスワードを入力して下さい。"));
        d.SetInputText(QStringLiteral("secret"));
        d.SetInputHint(QStringLiteral("パスワード(英数字8文字以内)を入力し、[OK]ボタンを押して下さい。3回続けて失敗すると「データ選択」画面に戻ります。"));
        break;
    case 2:
        d.SetWindowTitle(QStringLiteral("名前の選択"));
        d.SetMainCaption(QStringLiteral("一覧から選択するか、名前を入力して下さい。"));
        d.SetComboItems({QStringLiteral("本社"), QStringLiteral("大阪支店"), QStringLiteral("福岡営業所")});
        // The text is one of the three items just filled in, so the list comes first and the
        // picture shows an existing entry chosen.
        d.SetInputText(QStringLiteral("大阪支店"));
        break;
    case 3:
        d.SetWindowTitle(QStringLiteral("金額の入力"));
        d.SetMainCaption(QStringLiteral("予算額を入力して下さい。"));
        d.SetInputText(QStringLiteral("1,250,000"));
        d.SetKingakuTani(1);
        break;
    default:
        d.SetWindowTitle(QStringLiteral("期間の入力"));
        d.SetMainCaption(QStringLiteral("抽出する期間を入力して下さい。"));
        // The two dates form a whole year, 1 April 2024 to 31 March 2025, the same one the panels
        // above use.
        d.SetInputDate1(EncodeDate(2024, 4, 1));
        d.SetInputDate2(EncodeDate(2025, 3, 31));
        d.SetInputHint(QStringLiteral("期間|元号を選び、年・月・日を入力します。"));
        break;
    }
    d.SetPrepare(true);
    const QImage img = grabWindow(&d);
    return img;
}

// Creates the folder under the demo root if needed, so that the dialogs are offered a place that
// exists. mkpath also succeeds when it is already there, so several screens can share one name.
QString demoFolder(ScreenContext& ctx, const QString& name)
{
    const QString path = QDir(ctx.root()).filePath(name);
    QDir().mkpath(path);
    return path;
}

// Gives the file dialogs a fixed list of places, independent of earlier use. Callers run it before
// SetPrepare.
void fillHistory(TFileOperationBox& d, ScreenContext& ctx)
{
    d.SetIniFolder(QString()); // no history file: only the default place is offered
    d.SetDefaultFolder(demoFolder(ctx, QStringLiteral("連動データ")));
}

QImage fileOpSave(ScreenContext& ctx)
{
    TFileOperationBox d;
    d.SetProcType(1);
    d.SetIniWrite(true);
    d.SetWindowTitle(QStringLiteral("連動データの保存"));
    d.SetMainCaption(QStringLiteral("連動データの保存先とファイル名を指定して下さい。"));
    d.SetFileCaption(QStringLiteral("保存先の場所:"));
    d.SetDefaultFile(QStringLiteral("houjinzei_2024.xml"));
    d.SetFolderHint(QStringLiteral("保存先|連動データを保存するフォルダを選択します。"));
    fillHistory(d, ctx);
    d.SetPrepare(true);
    return grabWindow(&d);
}

QImage fileOpFolder(ScreenContext& ctx)
{
    TFileOperationBox d;
    d.SetProcType(2);
    d.SetWindowTitle(QStringLiteral("バックアップ先の選択"));
    d.SetMainCaption(QStringLiteral("バックアップデータを保存するフォルダを指定して下さい。"));
    d.SetFileCaption(QStringLiteral("保存先の場所:"));
    fillHistory(d, ctx);
    d.SetPrepare(true);
    return grabWindow(&d);
}

// fillHistory takes a TFileOperationBox reference, so it works here too because the Ex1 dialog
// derives from that class.
QImage fileOpEx1(ScreenContext& ctx)
{
    TFileOperationBoxEx1 d;
    d.SetProcType(0);
    d.SetWindowTitle(QStringLiteral("データの復元"));
    d.SetMainCaption(QStringLiteral("復元するバックアップデータを指定して下さい。"));
    d.SetFileCaption(QStringLiteral("ファイルの場所:"));
    d.SetDefaultFile(QStringLiteral("backup.vbk"));
    fillHistory(d, ctx);
    d.SetPrepare(true);
    return grabWindow(&d);
}

} // namespace

void registerCommonDialogsScreens(ScreenRegistry& registry)
{
    registry.add(QStringLiteral("controls-kikanpanel16-demo"), kikan16Demo);
    registry.add(QStringLiteral("controls-kikanpanel16-sixmonths"), kikan16SixMonths);
    registry.add(QStringLiteral("controls-kikanpanel12"), kikan12);
    registry.add(QStringLiteral("controls-kikanpanel4"), kikan4);
    registry.add(QStringLiteral("controls-dateedit-styles"), dateEditStyles);
    registry.add(QStringLiteral("controls-messagebox-agree"), messageBoxAgree);
    // The name becomes the end of the screen's name and the number goes to inputDialog: {"combo",
    // 2} registers controls-inputdlg-combo.
    const struct {
        const char* name;
        Integer type;
    } inputs[] = {{"text", 0}, {"password", 1}, {"combo", 2}, {"amount", 3}, {"daterange", 4}};
    for (const auto& i : inputs) {
        // Copied so that the lambda captures the value. The table and the loop variable are gone
        // by the time a registered screen is drawn, so a reference would dangle.
        const Integer type = i.type;
        registry.add(QStringLiteral("controls-inputdlg-%1").arg(QLatin1String(i.name)),
                     [type](ScreenContext& ctx) { return inputDialog(type, ctx); });
    }
    registry.add(QStringLiteral("controls-fileopdlg-save"), fileOpSave);
    registry.add(QStringLiteral("controls-fileopdlg-folder"), fileOpFolder);
    registry.add(QStringLiteral("controls-fileopdlgex1"), fileOpEx1);
}
