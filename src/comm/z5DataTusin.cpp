// The communication form's fields, its settings and the small helpers every operation shares.
#include "comm/z5DataTusin.h"

#include "controls/xPlButton.h"
#include "datamgmt/uAccClasses_worker.h"

#include <QDir>

#include <chrono>
#include <thread>

#include "controls/xAnimeProgressDialog.h"
#include "platform/ini/IniFile.h"
#include "platform/net/ftp_client.h"
#include "platform/net/tls_lines.h"
#include "platform/progress/progress_pump.h"
#include "platform/win/shell_folders.h"

namespace {

// The archive password prefix the product ships with, kept only as the setting's default.
const QString kDefaultArchivePrefix = QStringLiteral("RZ7406");

QString settingsFile(const QString& name) { return QDir(platform::settingsRoot()).filePath(name); }

} // namespace

TTusinServiceSettings ReadTusinServiceSettings() {
    const platform::IniFile ini(settingsFile(QStringLiteral("communication.ini")));
    const QString section = QStringLiteral("WebService");
    TTusinServiceSettings s;
    s.Host = ini.readString(section, QStringLiteral("Host")).trimmed();
    s.Port = ini.readInteger(section, QStringLiteral("Port"), 443);
    s.CAFile = ini.readString(section, QStringLiteral("CAFile")).trimmed();
    return s;
}

QString TusinArchivePasswordPrefix() {
    const platform::IniFile ini(settingsFile(QStringLiteral("secrets.ini")));
    const QString value = ini.readString(QStringLiteral("Secrets"), QStringLiteral("ArchivePasswordPrefix"));
    return value.isEmpty() ? kDefaultArchivePrefix : value;
}

QString EscapeBase64Param(const QString& AText) {
    QString s = AText;
    s.replace(QLatin1Char('+'), QStringLiteral("%2b"));
    s.replace(QLatin1Char('='), QStringLiteral("%3d"));
    return s;
}

bool IsCloudDataVersion(Integer AMajor, Integer AMinor1, Integer AMinor2) {
    return AMajor >= 12 || (AMajor == 11 && AMinor1 > 0) || (AMajor == 11 && AMinor1 == 0 && AMinor2 > 0);
}

TTusinButtonFlag& TTusinButtonFlag::operator=(bool AValue) {
    FValue = AValue;
    if (*FButton) (*FButton)->setEnabled(AValue);
    return *this;
}

TTusinButtonFlag::operator bool() const {
    // The button's own switch, not its parent's: a hidden or disabled form keeps its keys' state.
    if (*FButton) return !(*FButton)->testAttribute(Qt::WA_Disabled);
    return FValue;
}

TfmDataTusin::TfmDataTusin(QWidget* AParent)
    : TBSDI(AParent, bsDialog), FDataInfomation(std::make_unique<TDataInfomation>()) {
    Sserial = SysDef.SERIAL;
    FService = ReadTusinServiceSettings();
    FDataInfomation->SetAppType(AppType);
    IBTransaction1.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                             QStringLiteral("nowait")};
    IBTransaction1.SetDefaultDatabase(&IBDatabaseDAT);
    IBDatabaseDAT.DefaultTransaction = &IBTransaction1;
    InitMessageBoxRec(FMessageBox);
    IBSQL3.SetDatabase(&IBDatabaseDAT);
    IBSQL3.SetTransaction(&IBTransaction1);
    // The delete and the restore show their steps in it; owned by the form.
    xAnimeProgressDialog1 = new TxAnimeProgressDialog(this);
    xAnimeProgressDialog1->SetCancelBtnShow(false);
    // The base form ran its own creation handler in its constructor.
    FormCreate(this);
}

TfmDataTusin::~TfmDataTusin() {
    Tusin_FreeClient();
    freeFtp();
    FormDestroy(this);
    IBDatabaseDAT.ForceClose();
}

QString TfmDataTusin::TusinArchivePassword() const { return TusinArchivePasswordPrefix() + AccInf.PASWORD; }

void TfmDataTusin::Tusin_Pause() {
    waitsec = 1;
    const double days = double(waitsec) / 9000.0 * 0.05;
    endtime1 = Now() + days;
    // Waited on the steady clock: the program's clock may be pinned (tests) or set back. The wait
    // form shown meanwhile paints and animates through its pump.
    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::microseconds(qint64(days * MSecsPerDay * 1000.0));
    while (std::chrono::steady_clock::now() < until) {
        platform::progressPoint();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    endtime2 = endtime1;
}

void TfmDataTusin::hideProgress() {
    if (xAnimeProgressDialog1) xAnimeProgressDialog1->Hide();
}

void TfmDataTusin::showDeleteProgress() {
    if (!xAnimeProgressDialog1) return;
    xAnimeProgressDialog1->SetCaption(QStringLiteral("削除中"));
    xAnimeProgressDialog1->SetInfoLabel(QStringLiteral("データ削除中…"));
    xAnimeProgressDialog1->SetAviFile(QDir(SysDef.EXEPATH).filePath(QStringLiteral("progress.avi")));
    xAnimeProgressDialog1->Execute(nullptr);
}

void TfmDataTusin::showRestoreProgress(const QString& AText) {
    if (!xAnimeProgressDialog1) return;
    xAnimeProgressDialog1->SetInfoLabel(AText);
    if (xAnimeProgressDialog1->Showing()) return;
    xAnimeProgressDialog1->SetCaption(QStringLiteral("復元中"));
    xAnimeProgressDialog1->SetAviFile(QDir(SysDef.EXEPATH).filePath(QStringLiteral("progress.avi")));
    xAnimeProgressDialog1->Execute(nullptr);
}

QString TfmDataTusin::SlotFolder(Integer ASlot) { return QStringLiteral("/") + Tusin_SlotParam(ASlot); }
