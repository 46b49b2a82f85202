// Screens of the communication settings dialog: its cloud-share mode on a data set that shares
// through area 3, and its cash-book mode on the open data.
#include "Screens.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>
#include <stdexcept>

#include "comm/z5TusinSettei.h"
#include "core/DataModule.h"
#include "core/uAccRecord.h"
#include "platform/ibx/ibx.h"

namespace {

using namespace screens;

// The demo definition database and a copy of the demo company with communication settings.
class SetteiDemo {
public:
    // The order matters: copy the databases, point the globals at the copies, write the settings,
    // and only then create the data module and connect. The copies keep the demo originals
    // unchanged by the UPDATE statements.
    explicit SetteiDemo(ScreenContext& ctx) {
        const QString data = QDir(ctx.root()).filePath(QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data"));
        // Building the path is harmless even if the temporary folder could not be made, because
        // isValid is tested first in the condition below and stops it before anything is created
        // or copied.
        company_ = temp_.filePath(QStringLiteral("0001"));
        if (!temp_.isValid() || !QDir().mkpath(company_) ||
            !QFile::copy(data + QStringLiteral("/vmaccdef2.fdb"), temp_.filePath(QStringLiteral("vmaccdef2.fdb"))) ||
            !QFile::copy(data + QStringLiteral("/0001/vmacc2.fdb"), company_ + QStringLiteral("/vmacc2.fdb")))
            throw std::runtime_error("the demo databases cannot be copied");
        AppType = mqatSA;
        SysDef.IBPATHDEF = temp_.path();
        SysDef.IBPATHDAT = company_;
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.GROUPID = 10000;
        // Gives 100000010, the group 10000 in the upper digits and operator 10 in the lower four.
        SysDef.OPCODE = 10000 * 10000 + 10;
        SysDef.DataSeigenNasi = 1;
        operatorColors();
        settings(QStringLiteral("UPDATE ACCDEF1 SET WEB_HOLDER='mobr0123demo', PASWORD='DEMO12', CLOUD_LINE=3 WHERE REC=1"));
        settings(QStringLiteral("UPDATE OR INSERT INTO TUSIN_ID (REC, HOLDER, PASWORD) VALUES (1, 'cash2026book', 'CB01') MATCHING (REC)"));
        dm_ = std::make_unique<TDM>();
        if (!dm_->fnAccDefConnected(QString(), false)) throw std::runtime_error("no definition database");
    }
    // The company database is open only if the screen connected it, as cashBook does, hence the
    // test. Both databases are closed here, before the members go and the temporary folder is
    // deleted with its files.
    ~SetteiDemo() {
        if (dm_->IBDatabaseDAT.Connected()) dm_->fnAccDatDisConnected(company_, false, false, false);
        dm_->IBDatabaseDEF.Close();
    }
    const QString& company() const { return company_; }
    TDM& dm() { return *dm_; }

private:
    // Opens a connection of its own because dm_ does not exist yet when the constructor calls
    // this. Everything is committed and closed again before returning.
    void settings(const QString& sql) {
        platform::ibx::TIBDatabase db;
        db.DatabaseName = company_ + QStringLiteral("/vmacc2.fdb");
        db.Params = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"), QStringLiteral("lc_ctype=UTF8")};
        db.Open();
        platform::ibx::TIBTransaction t(&db);
        t.StartTransaction();
        platform::ibx::TIBSQL q;
        q.SetDatabase(&db);
        q.SetTransaction(&t);
        q.SetSQL(sql);
        q.ExecQuery();
        t.Commit();
        db.Close();
    }
    // Members are destroyed in reverse order, so temp_ must stay first: its folder is then removed
    // after dm_ is gone.
    QTemporaryDir temp_;
    QString company_;
    std::unique_ptr<TDM> dm_;
};

// Grabs the modal dialog once it is up, then cancels it.
QImage grabAndCancel(const std::function<void()>& AOpen) {
    QImage image;
    // AOpen blocks inside the modal dialog, so the grab has to be queued beforehand; the timer
    // fires from the dialog's own event loop.
    QTimer::singleShot(0, [&image] {
        // Gives null if no modal window is up or it is of another type. The image then stays null
        // and the check after AOpen reports it.
        auto* d = dynamic_cast<TfrmTusinSettei*>(QApplication::activeModalWidget());
        if (!d) return;
        settle();
        image = grabWindow(d);
        // Cancelling ends the modal loop, which lets AOpen return.
        d->ESC->click();
    });
    AOpen();
    if (image.isNull()) throw std::runtime_error("the settings dialog did not open");
    return image;
}

QImage cloudShare(ScreenContext& ctx) {
    SetteiDemo demo(ctx);
    TfrmTusinSettei dialog;
    // The dialog is a local object that this function destroys, so ManualFree is set before it is
    // opened.
    dialog.ManualFree = true;
    return grabAndCancel([&] { dialog.Cloud_Set(demo.company()); });
}

QImage cashBook(ScreenContext& ctx) {
    SetteiDemo demo(ctx);
    // Unlike cloudShare, this mode works on the open company data, so the connection must stand
    // before the dialog is shown; the destructor of demo closes it.
    if (!demo.dm().fnAccDatConnected(QString(), demo.company(), false)) throw std::runtime_error("no company data");
    TfrmTusinSettei dialog;
    dialog.ManualFree = true;
    dialog.SetOptions({QStringLiteral("SyoriType=2")});
    return grabAndCancel([&] { dialog.ShowDisplay(istShowModal); });
}

} // namespace

void registerCommScreensCloud(ScreenRegistry& registry) {
    registry.add(QStringLiteral("comm-settings-cloudshare"), cloudShare);
    registry.add(QStringLiteral("comm-settings-cashbook"), cashBook);
}
