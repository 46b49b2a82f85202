// The common dialogs behind core's seams, on the demo environment: the data password prompt,
// the folder browse dialog and the base form's period and date set-up from the open company.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>

#include <memory>

#include "Controls3TestApp.h"
#include "TestSupport.h"
#include "controls/ControlServices.h"
#include "controls/SDI.h"
#include "controls/VemmerExDateEdit.h"
#include "controls/xKikanPanel16.h"
#include "controls/z5InputDlg.h"
#include "core/DataModule.h"
#include "core/VemmerWarekiLib.h"
#include "core/uAccClasses.h"
#include "core/uAccFunction2.h"
#include "platform/ibx/ibx.h"

namespace {

const QString kCompanyFolder = QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data/0001");
const QString kDefFolder = QStringLiteral("ProgramData/mobrel/vemmerzaimu2/data");
const QStringList kDbParams = {QStringLiteral("user_name=VEMMER"), QStringLiteral("password=pindol"),
                               QStringLiteral("lc_ctype=UTF8")};

// An environment setting wins, and an empty one counts as unset. Otherwise the path is worked out
// from the running test binary, so the working directory does not matter: a binary in
// /b/tests/controls gives /b/tools/demodata/ovren-demodata. Reading /proc/self/exe ties this
// fallback to Linux.
QString demoDataTool()
{
    const QString set = qEnvironmentVariable("OVREN_DEMODATA");
    if (!set.isEmpty())
        return set;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return QDir::cleanPath(QFileInfo(self).absolutePath()
                           + QStringLiteral("/../../tools/demodata/ovren-demodata"));
}

// The product's scrambler, the inverse of the data module's decoding, to store a password.
QString scramble(const QString& text, const QString& key)
{
    QString out;
    int sum = 0;
    for (int i = 0; i < text.size(); ++i) {
        // The shift is a running sum of key codes, so it depends on the character's position as
        // well as on the key. With the key "AB" (65, 66) the sums are 65, 131 and 196, giving
        // shifts of 3, 7 and 10 modulo 62. The key must not be empty, as its length is a divisor,
        // and the text should hold only characters of the alphabet, since indexOf gives -1 for
        // others.
        sum += key.at(i % key.size()).unicode();
        out += EasyEncodeAlphabet.at((int(EasyEncodeAlphabet.indexOf(text.at(i))) + sum) % 62);
    }
    return out;
}

// Uses a connection of its own, committed and closed before returning, so that whatever connects
// next sees the change.
void execCompany(const QString& folder, const QString& sql)
{
    using namespace platform::ibx;
    TIBDatabase db;
    db.DatabaseName = QDir(folder).filePath(QStringLiteral("vmacc2.fdb"));
    db.Params = kDbParams;
    db.Open();
    TIBTransaction t(&db);
    t.StartTransaction();
    TIBSQL q;
    q.SetDatabase(&db);
    q.SetTransaction(&t);
    q.SetSQL(sql);
    q.ExecQuery();
    t.Commit();
    db.Close();
}

// A dialog on the base form holding the controls the base form sets up.
class PeriodDialog : public TBSDI {
public:
    PeriodDialog() : TBSDI(nullptr, bsDialog)
    {
        panel = new TxKikanPanel16(this);
        panel->setObjectName(QStringLiteral("KikanPanel16"));
        date = new TVemmerExDateEdit(this);
        date->move(0, 40);
        // Both controls must already exist, as this is the base-form step whose effect on them the
        // test checks.
        SetupKikanPanelsAndDateEdits();
        InitFlg = true;
    }
    TxKikanPanel16* panel;
    TVemmerExDateEdit* date;
};

// The demo data is generated once for the suite, while each test gets a fresh data module. Tests
// therefore share the database files, and one that changes them has to undo it.
class CommonDialogsDemo : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = std::make_unique<testsupport::TempDir>();
        QProcess tool;
        tool.start(demoDataTool(), {QStringLiteral("--root"), root()});
        ASSERT_TRUE(tool.waitForFinished(testsupport::ChildDeadlineMs));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static QString root() { return dir_->file(QStringLiteral("root")); }
    static QString company() { return QDir(root()).filePath(kCompanyFolder); }

    void SetUp() override
    {
        // Saved before the lines below overwrite them, because these settings outlive the fixture;
        // TearDown puts them back.
        savedRoot_ = qgetenv("OVREN_SETTINGS_ROOT");
        qputenv("OVREN_SETTINGS_ROOT", QFile::encodeName(root()));
        savedSys_ = SysDef;
        savedAcc_ = AccInf;
        savedGengo_ = GengoArray;
        SysDef.IBUSER = QStringLiteral("VEMMER");
        SysDef.PASWORD = QStringLiteral("pindol");
        SysDef.IBPATHDEF = QDir(root()).filePath(kDefFolder);
        SysDef.LOG = dir_->file(QStringLiteral("log"));
        SysDef.TEMP = dir_->file(QStringLiteral("temp"));
        QDir().mkpath(SysDef.LOG);
        QDir().mkpath(SysDef.TEMP);
        SysDef.SERVERNAME.clear();
        SysDef.GROUPID = 10000;
        SysDef.OPCODE = 100000010;
        installControlServices();
        // Made only once SysDef and the settings root point at the demo data. No company is opened
        // here; a test that needs one connects it itself.
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->fnAccDefConnected(QString(), true));
        dm_->SetGengoRecord();
    }
    void TearDown() override
    {
        // The data module goes first, while the settings it ran under are still in place.
        dm_.reset();
        SysDef = savedSys_;
        AccInf = savedAcc_;
        GengoArray = savedGengo_;
        qputenv("OVREN_SETTINGS_ROOT", savedRoot_);
    }

    std::unique_ptr<TDM> dm_;

private:
    static inline std::unique_ptr<testsupport::TempDir> dir_;
    QByteArray savedRoot_;
    TSystemDef savedSys_;
    TACCINF savedAcc_;
    TGengoArray savedGengo_;
};

} // namespace

TEST_F(CommonDialogsDemo, DataPasswordIsAskedInTheMaskedInputDialog)
{
    QFile secrets(QDir(root()).filePath(QStringLiteral("secrets.ini")));
    ASSERT_TRUE(secrets.open(QIODevice::WriteOnly));
    secrets.write("[Secrets]\r\nScramblerKey=k7\r\n");
    secrets.close();
    // MATCHING makes this an update when the row already exists. The key given to scramble has to
    // equal the one just written to secrets.ini.
    execCompany(company(), QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) "
                                          "VALUES ('基本設定', 'データパスワードV2', '文字', '%1') "
                                          "MATCHING (AGROUP, ACODE)")
                               .arg(scramble(QStringLiteral("demo77"), QStringLiteral("k7"))));

    // Answers every prompt that comes up: two wrong passwords, then the right one.
    const QStringList answers{QStringLiteral("wrong1"), QStringLiteral("DEMO77"), QStringLiteral("demo77")};
    int asked = 0;
    bool allMasked = true;
    QStringList captions;
    // onNextModal answers a single dialog, so a repeating timer handles the series, firing inside
    // the modal loop of each prompt.
    QTimer responder;
    responder.setInterval(0);
    // Goes null when the dialog is destroyed, so a later dialog at the same address is not
    // mistaken for the one already answered.
    QPointer<QWidget> last;
    QObject::connect(&responder, &QTimer::timeout, [&]() {
        auto* d = dynamic_cast<TInputDlgBox*>(QApplication::activeModalWidget());
        if (!d || d == last || !d->isVisible() || asked >= answers.size())
            return;
        // Recorded before the click, so that another timeout while this dialog is still up does
        // not use the next answer on it.
        last = d;
        allMasked = allMasked && d->txtInput->echoMode() == QLineEdit::Password;
        captions << d->lblMain->text();
        d->txtInput->setText(answers[asked++]);
        d->btnOK->click();
    });
    responder.start();
    TDataInfomation info;
    EXPECT_TRUE(info.IsDataPasswordAuth(0, company()));
    responder.stop();
    // The second answer differs from the stored password only in case, so needing a third shows
    // that the comparison is case-sensitive.
    EXPECT_EQ(asked, 3);
    EXPECT_TRUE(allMasked);
    EXPECT_EQ(captions.value(0), QStringLiteral("パスワードを入力して下さい。"));
    EXPECT_EQ(captions.value(2), QStringLiteral("正しいパスワードを入力して下さい。"));

    // The database is shared by the suite, so the password row is removed again.
    execCompany(company(), QStringLiteral("DELETE FROM ACCREG WHERE ACODE='データパスワードV2'"));
    secrets.remove();
}

// The folder browse dialog needs no company data.
TEST(CommonDialogs, FolderChosenInTheFolderDialog)
{
    testsupport::TempDir dir;
    const QString root = dir.path();
    const QString chosen = QDir(root).filePath(QStringLiteral("出力先"));
    QDir().mkpath(chosen);
    // Has to be armed before fnSelectFolder, which blocks while its dialog is up.
    onNextModal([chosen](QWidget* w) {
        auto* fd = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(fd, nullptr);
        EXPECT_EQ(fd->windowTitle(), QStringLiteral("フォルダの選択"));
        fd->selectFile(chosen);
        // accept is protected in QFileDialog, so it is invoked by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    // Starts at the parent folder, so the last check passes only if the choice was written back.
    QString folder = root;
    ASSERT_TRUE(fnSelectFolder(QStringLiteral("フォルダの選択"), folder));
    EXPECT_EQ(fnExcludeBackslash(folder), chosen);
}

TEST_F(CommonDialogsDemo, DialogComesUpOnTheCompanysYearWithEraDates)
{
    // The company has to be open before PeriodDialog is built, because its constructor already
    // runs the set-up.
    ASSERT_TRUE(dm_->fnAccDatConnected(QString(), company(), false));
    ASSERT_TRUE(dm_->fnGetAccInfo());
    SysDef.NengoSwitch = 1;
    SysDef.ACCTIME = 0;
    PeriodDialog d;
    QStringList captions;
    for (int i = 0; i < 16; ++i)
        captions << d.panel->Button(i)->text();
    // The year starts in April, and each quarter's three months are followed by a mark: buttons 3,
    // 7 and 11 hold the dot and button 15 the closing sign.
    EXPECT_EQ(captions.join(','), QStringLiteral("4,5,6,・,7,8,9,・,10,11,12,・,1,2,3,決"));
    EXPECT_EQ(d.panel->Stno(), d.KikanPanelStno);
    EXPECT_EQ(d.panel->Edno(), 15);

    EXPECT_EQ(d.date->Gengo(), rsWareki);
    EXPECT_TRUE(d.date->UseWarekiTable());
    d.date->SetDateTime(AccInf.KISHU);
    EXPECT_EQ(d.date->GengoCombo->currentText(), QStringLiteral("令和"));
    // Reiwa 1 is 2019, hence the 2018: a year starting in April 2024 shows 6. This needs a start
    // from May 2019 on, as April 2019 was still Heisei 31.
    EXPECT_EQ(d.date->YearEdit->text(), QString::number(YearOf(AccInf.KISHU) - 2018));
    dm_->fnAccDatDisConnected(company(), false, false, false);
}
