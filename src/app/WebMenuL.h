/*
 * Declares a form that is driven through IProcShow: the caller hands over option lines with
 * SetOptions and asks for a showing with ShowDisplay. The form carries its own database and
 * transaction objects and keeps the user records in a vector, which UserCount and Users expose
 * read-only.
 */
#pragma once
// The logged-in users dialog: the operators logged on from other places, started by its process
// name "WebMenuL" through the shell's start service.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>

#include <vector>

#include "controls/SDI.h"
#include "core/uAccInterface.h"
#include "platform/ibx/ibx.h"

class TcxGrid;
class TcxGridBandedColumn;

struct TLoginUserR {
    Integer sOpcode = 0;
    Integer sOpgrup = 0;
    QString sOpname;
};

class TfmWebMenuL : public TBSDI, public IProcShow {
public:
    explicit TfmWebMenuL(QWidget* AParent = nullptr);
    ~TfmWebMenuL() override;

    // IProcShow
    Integer ShowDisplay(TIShowType AShowType) override;
    void SetOptions(const QStringList& AOptions) override;

    void SetPrepare(bool AValue);
    void SetProcType(Integer AValue) { FProcType = AValue; }
    Integer UserCount() const { return Integer(PLoginUserR.size()); }
    // Returns a reference to the form's own vector, so it must not outlive the form, and
    // references to its entries do not survive a refill.
    const std::vector<TLoginUserR>& Users() const { return PLoginUserR; }

    void FormShow(QObject* Sender) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    void FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) override;

    TcxGrid* cxgDt1 = nullptr;
    TcxGridBandedColumn* cxcDt1Tbl1No = nullptr;
    TcxGridBandedColumn* cxcDt1Tbl1Code = nullptr;
    TcxGridBandedColumn* cxcDt1Tbl1Name = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* F12 = nullptr;

private:
    bool fnDBConect_OP();
    bool DBConnect();
    void DBDisconnect();

    QStringList FOptions;
    bool FPrepare = false;
    Integer FProcType = 0;
    bool FFound = false;
    std::vector<TLoginUserR> PLoginUserR;
    platform::ibx::TIBDatabase IBDatabaseDEFWm;
    // Declared after the database so that it is destroyed before it, because members are destroyed
    // in reverse order.
    platform::ibx::TIBTransaction IBTransactionDEFWm;
};

// Registers the dialog under its process name "WebMenuL" (once).
void RegisterWebMenuL();
