/*
 * Lists the other operators logged on to the definition database, in a dialog saying that the
 * version-up has to wait for them. The constructor builds the widgets and reads the list at once
 * over a connection of its own, which is let go before anything is shown. FormShow then fills the
 * grid from the list in memory, or ends the dialog when it is empty. FFound carries the outcome to
 * ShowDisplay's modal answer and to the result set on closing.
 */
#include "app/WebMenuL.h"

#include <QDir>
#include <QTimer>

#include "controls/cxGrid.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"

namespace {

using platform::ibx::EIBError;
using platform::ibx::TIBSQL;

} // namespace

TfmWebMenuL::TfmWebMenuL(QWidget* AParent) : TBSDI(AParent, bsDialog), IBTransactionDEFWm(&IBDatabaseDEFWm) {
    setWindowTitle(QStringLiteral("ログインユーザー"));
    resize(344, 392);
    cxgDt1 = new TcxGrid(this);
    cxgDt1->setGeometry(8, 8, 328, 220);
    TcxGridBandedTableView* view = cxgDt1->View();
    const auto column = [view](const QString& caption, int width, TcxAlignHorz align) {
        TcxGridBandedColumn* c = view->CreateColumn();
        c->Caption = caption;
        c->Width = width;
        c->AlignHorz = align;
        return c;
    };
    cxcDt1Tbl1No = column(QStringLiteral("No."), 50, TcxAlignHorz::Center);
    cxcDt1Tbl1Code = column(QStringLiteral("コード"), 70, TcxAlignHorz::Right);
    cxcDt1Tbl1Name = column(QStringLiteral("オペレータ名"), 154, TcxAlignHorz::Left);
    // Keeps the rows in the order read, so that the No. column stays in sequence.
    view->Options.Sorting = false;
    view->ApplyOptions();
    view->ApplyLayout();
    HintArea = new QPlainTextEdit(this);
    HintArea->setGeometry(8, 236, 328, 108);
    // The text below brings its own line breaks, one of them inside a word; wrapping would add
    // more.
    HintArea->setLineWrapMode(QPlainTextEdit::NoWrap);
    HintArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    HintArea->setPlainText(QStringLiteral("他のオペレーターがヴェマー財務を利用中のため、バ\n"
                                          "ージョンアップができません。\n"
                                          "他のオペレータの利用がない状態で、管理者権限に\n"
                                          "て、バージョンアップを実行してください。\n"));
    HintArea->setEnabled(false);
    F12 = new QPushButton(QStringLiteral("F12:閉じる"), this);
    F12->setGeometry(236, 354, 100, 30);
    connect(F12, &QPushButton::clicked, this, [this] { done(mrOk); });
    Child_OKButton = F12;

    // Reads see the latest committed rows, and a lock conflict fails at once instead of holding up
    // the dialog.
    IBTransactionDEFWm.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    // No other user (or no list) leaves the dialog with Cancel before it is shown.
    if (!fnDBConect_OP()) setResult(mrCancel);
    // Set even when nobody was found or the database was out of reach: it says only that
    // construction finished, and FFound says the rest.
    InitFlg = true;
}

TfmWebMenuL::~TfmWebMenuL() { DBDisconnect(); }

// An open connection is reused. A failed open is reported here and answered with false, so the
// caller need not show it again.
bool TfmWebMenuL::DBConnect() {
    if (IBDatabaseDEFWm.Connected()) return true;
    IBDatabaseDEFWm.Params.clear();
    const bool remote = AppType == mqatCS || AppType == mqatSBC;
    IBDatabaseDEFWm.DatabaseName = TDM::DataBaseName(SysDef.SERVERNAME, SysDef.IBPATHDEF, DataDefFile, remote);
    IBDatabaseDEFWm.Params = {QStringLiteral("user_name=") + SysDef.IBUSER, QStringLiteral("password=") + SysDef.PASWORD,
                              QStringLiteral("lc_ctype=") + DbCharSet};
    try {
        IBDatabaseDEFWm.Open();
        return true;
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("DataTusin"), QStringLiteral("システムデータベースの接続処理に失敗しました。"), false);
    } catch (const std::exception& e) {
        pcShowErrorDetail(QStringLiteral("システムデータベースの接続処理に失敗しました。"), QString::fromLocal8Bit(e.what()), mtError);
    }
    return false;
}

// Runs after the list is read and again from the destructor. The parameters, which hold the
// password, are cleared even when the open had failed.
void TfmWebMenuL::DBDisconnect() {
    if (IBDatabaseDEFWm.Connected()) IBDatabaseDEFWm.ForceClose();
    IBDatabaseDEFWm.Params.clear();
}

bool TfmWebMenuL::fnDBConect_OP() {
    PLoginUserR.clear();
    // An unreachable definition database lists nobody (its failure was shown).
    if (!DBConnect()) return false;
    try {
        platform::ibx::TransactionScope scope(IBTransactionDEFWm);
        {
            TIBSQL q(&IBDatabaseDEFWm, &IBTransactionDEFWm);
            q.SetSQL(QStringLiteral("SELECT * FROM LOGONUSERLIST "));
            for (q.ExecQuery(); !q.Eof(); q.Next()) {
                // Rows are left out by OPCODE, but the number kept is OPERATORCODE, which the
                // second query matches with OPCODE of the OPERATOR table.
                if (q.FieldByName(QStringLiteral("OPCODE")).AsInteger() == SysDef.OPCODE) continue;
                TLoginUserR r;
                r.sOpcode = q.FieldByName(QStringLiteral("OPERATORCODE")).AsInteger();
                r.sOpgrup = q.FieldByName(QStringLiteral("GROUPID")).AsInteger();
                PLoginUserR.push_back(r);
            }
        }
        for (TLoginUserR& r : PLoginUserR) {
            TIBSQL q(&IBDatabaseDEFWm, &IBTransactionDEFWm);
            q.SetSQL(QStringLiteral("SELECT * FROM OPERATOR \nWHERE GROUPID =:GROUPID and OPCODE =:OPCODE "));
            q.ParamByName(QStringLiteral("GROUPID")).setInteger(r.sOpgrup);
            q.ParamByName(QStringLiteral("OPCODE")).setInteger(r.sOpcode);
            q.ExecQuery();
            // An operator without a row there stays in the list, only without a name looked up.
            if (!q.Eof()) r.sOpname = q.FieldByName(QStringLiteral("OPNAME")).AsString();
        }
        scope.Commit();
    } catch (const EIBError& e) {
        HandleDbError(e, QStringLiteral("TfmWebMenuL.fnDBConect_OP"), QString(), true);
        // The error may come after some rows were read; a partial list is dropped and counts as
        // nobody.
        PLoginUserR.clear();
    }
    DBDisconnect();
    FFound = !PLoginUserR.empty();
    return FFound;
}

void TfmWebMenuL::SetPrepare(bool AValue) {
    FPrepare = AValue;
    FirstTimeFlg = false;
}

// Takes "name=value" lines, ignoring case and outer spaces; a line without "=" is skipped.
// "SyoriType=1" sets FProcType to 1, while "SyoriType=-1" or a value that is no number leaves it
// alone. An unreadable FormStyle counts as 0, and 3 would put the form on top.
void TfmWebMenuL::SetOptions(const QStringList& AOptions) {
    FOptions = AOptions;
    bool ok = false;
    for (const QString& line : FOptions) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString name = line.left(eq).trimmed();
        const Integer value = line.mid(eq + 1).trimmed().toInt(&ok);
        if (name.compare(QLatin1String("SyoriType"), Qt::CaseInsensitive) == 0 && ok && value >= 0) FProcType = value;
        if (name.compare(QLatin1String("FormStyle"), Qt::CaseInsensitive) == 0) {
            // A normal form for 2, a form that stays on top for anything but the child forms.
            const Integer style = ok ? value : 0;
            if (style != 0 && style != 1 && style != 2) setWindowFlag(Qt::WindowStaysOnTopHint, true);
        }
    }
}

// A non-modal call answers 1 at once. A modal one answers by FFound, settled in the constructor,
// so the answer is the same whether the box was shown or refused.
Integer TfmWebMenuL::ShowDisplay(TIShowType AShowType) {
    if (AShowType != istShowModal) {
        show();
        return 1;
    }
    // With no menu query installed, or with MultiShow set, the check for other open work is
    // skipped.
    if (!MultiShow && pub_fnMenuQuery && pub_fnMenuQuery(10, QString()) > 0) {
        ShowMessageText(0, QStringLiteral("メニュー以外の処理が開いています。\r全ての処理を閉じてから処理を実行してください。"),
                        {mbYes});
    } else if (InitFlg) {
        SetDaialogShowPlace(0, 0, 0, 0, dsScreenCenter);
        SetPrepare(true);
        exec();
    } else {
        ShowMessageText(1, QStringLiteral("%1画面の初期化に失敗しました。\r処理を終了します。").arg(windowTitle()), {mbYes});
    }
    return FFound ? 1 : 0;
}

void TfmWebMenuL::FormShow(QObject* Sender) {
    TBSDI::FormShow(Sender);
    if (!FFound) {
        // The dialog's loop starts only after the show, so ending it here would come too early;
        // the zero timer fires once that loop runs.
        QTimer::singleShot(0, this, [this] { done(mrCancel); });
        return;
    }
    TcxGridBandedTableView* view = cxgDt1->View();
    view->BeginUpdate();
    for (std::size_t i = 0; i < PLoginUserR.size(); ++i) {
        const Integer rec = view->AppendRecord();
        view->SetValues(rec, cxcDt1Tbl1No->Index, Integer(i + 1));
        view->SetValues(rec, cxcDt1Tbl1Code->Index, PLoginUserR[i].sOpcode);
        view->SetValues(rec, cxcDt1Tbl1Name->Index, PLoginUserR[i].sOpname);
    }
    view->EndUpdate();
}

void TfmWebMenuL::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    if (Key == VK_F12) {
        // Set before the base handler sees the key, so the result already stands if that handler
        // closes the form.
        setResult(mrOk);
    }
    TBSDI::FormKeyUp(Sender, Key, Shift);
}

void TfmWebMenuL::FormClose(QObject* Sender, TCloseAction& Action) {
    TBSDI::FormClose(Sender, Action);
    // Comes after the base handler and replaces any result set before: mrOk whenever others were
    // listed, however the close was asked for.
    setResult(FFound ? mrOk : mrCancel);
}

void RegisterWebMenuL() {
    // An owner that is null or no widget gives a dialog without a parent.
    RegisterProcClass<TfmWebMenuL>(QStringLiteral("WebMenuL"), [](QObject* owner) -> QObject* {
        return new TfmWebMenuL(qobject_cast<QWidget*>(owner));
    });
}
