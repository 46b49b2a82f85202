// The communication settings dialog.
#include "comm/z5TusinSettei.h"

#include "comm/z5DataTusin.h"

namespace {
TfrmTusinSettei::TSentakuHook g_sentakuHook;
}

TfrmTusinSettei::TSentakuHook TfrmTusinSettei::SetSentakuHook(TSentakuHook AHook) {
    return std::exchange(g_sentakuHook, std::move(AHook));
}

TfrmTusinSettei::TfrmTusinSettei(QWidget* AParent) : TBSDI(AParent, bsDialog) { InitFlg = true; }
TfrmTusinSettei::~TfrmTusinSettei() = default;
Integer TfrmTusinSettei::ShowDisplay(TIShowType) { return -1; }
void TfrmTusinSettei::SetOptions(const QStringList& AOptions) { FOptions = AOptions; }
Integer TfrmTusinSettei::Cloud_Set(const QString& SdataPath) { return SdataPath.isEmpty() ? 1 : 9; }
Integer TfrmTusinSettei::Cloud_Set2(const QString& SdataPath) { return SdataPath.isEmpty() ? 1 : 9; }
void TfrmTusinSettei::SetPrepare(bool AValue) { FPrepare = AValue; }
bool TfrmTusinSettei::fnSyouninKakunin() { return false; }
void TfrmTusinSettei::btnKyouyuClick() {}
bool TfrmTusinSettei::fnInternetKakunin() { return true; }
void TfrmTusinSettei::FormCreate(QObject* Sender) { TBSDI::FormCreate(Sender); }
void TfrmTusinSettei::FormClose(QObject* Sender, TCloseAction& Action) { TBSDI::FormClose(Sender, Action); }
void TfrmTusinSettei::FormKeyUp(QObject* Sender, Word& Key, Qt::KeyboardModifiers Shift) {
    TBSDI::FormKeyUp(Sender, Key, Shift);
}
void TfrmTusinSettei::ESCClick() {}
void TfrmTusinSettei::F12Click() {}
void TfrmTusinSettei::F1Click() {}
bool TfrmTusinSettei::FormCloseQuery() { return true; }
void TfrmTusinSettei::closeEvent(QCloseEvent* e) { TBSDI::closeEvent(e); }
bool TfrmTusinSettei::eventFilter(QObject* watched, QEvent* event) { return TBSDI::eventFilter(watched, event); }
void TfrmTusinSettei::SetteiYomikomi() {}
bool TfrmTusinSettei::fnDataSetuzoku() { return false; }
bool TfrmTusinSettei::fnDataSetudan() { return true; }
void TfrmTusinSettei::buildScreen() {}
void TfrmTusinSettei::showArea() {}
bool TfrmTusinSettei::saveSettings() { return true; }
QString TfrmTusinSettei::idWithoutDashes() const { return QString(); }
Integer TfrmTusinSettei::runModal() { return 0; }
