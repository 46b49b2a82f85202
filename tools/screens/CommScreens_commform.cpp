// Screens of the communication form: the relay send with its slot list, and the choice of a
// cloud-share slot. The slot lists are filled as the service's reply fills them; the data list
// behind the screen is the demo definition database's.
#include "DemoDefinition.h"
#include "Screens.h"

#include "comm/z5DataTusin.h"
#include "controls/xAnimeProgressDialog.h"
#include "controls/z5WindowHandle.h"
#include "core/uAccRecord.h"

namespace {

using namespace screens;

// The demo definition database on a desktop large enough for the form (the offscreen screen is
// small).
struct CommDemo : DemoDefinition {
    explicit CommDemo(ScreenContext& ctx)
        : DemoDefinition(ctx), previousArea(SetWorkAreaProvider([] { return QRect(0, 0, 1600, 1000); })) {}
    ~CommDemo() { SetWorkAreaProvider(previousArea); }
    TWorkAreaFunc previousArea;
};

struct Slot {
    const char* name;
    const char* year;
    const char* start;
    const char* end;
    const char* sent;
    const char* received;
    const char* version;
    const char* share;
};

void fill(TfmDataTusin& form, std::initializer_list<std::pair<int, Slot>> rows) {
    for (const auto& [index, s] : rows) {
        const auto k = std::size_t(index);
        form.Data_Name[k] = QString::fromUtf8(s.name);
        form.Kaikei_Nend[k] = QString::fromUtf8(s.year);
        form.Sta_Kikan2[k] = QString::fromUtf8(s.start);
        form.End_Kikan2[k] = QString::fromUtf8(s.end);
        form.Up_Day2[k] = QString::fromUtf8(s.sent);
        form.Dn_Day2[k] = QString::fromUtf8(s.received);
        form.Data_Ver[k] = QString::fromUtf8(s.version);
        form.Data_Share[k] = QString::fromUtf8(s.share);
    }
}

QImage relaySend(ScreenContext& ctx) {
    CommDemo demo(ctx);
    TfmDataTusin form;
    form.HistAdd = false;
    form.FProcType = 1;
    form.HelpFile = QStringLiteral("tsusin01.html");
    fill(form, {{0, {"株式会社デモ商事", "12", "2026/04/01", "2027/03/31", "2026/05/12 09:31", "2026/05/13 17:02", "1702", ""}},
                {1, {"デモ産業株式会社（本店）", "8", "2025/10/01", "2026/09/30", "2026/04/30 18:45", "-", "1601", ""}},
                {4, {"有限会社サンプル工房", "21", "2026/01/01", "2026/12/31", "2026/02/03 11:20", "2026/02/04 08:15", "1102", ""}}});
    form.Chukei_ListHyouji();
    return grabWindow(&form);
}

QImage cloudChoice(ScreenContext& ctx) {
    CommDemo demo(ctx);
    const TACCINF saved = AccInf;
    AccInf.CLOUD_LINE = 2;
    TfmDataTusin form;
    form.HistAdd = false;
    form.FProcType = 25;
    form.Tusin_CloudGridLayout();
    form.Tusin_BtnCaption();
    // A free slot shows its last update (the send time), one in use its use start (the receive).
    fill(form, {{0, {"株式会社デモ商事", "2026", "2026/04/01", "2027/03/31", "2026/05/12 09:31", "", "1702", "1"}},
                {1, {"デモ産業株式会社", "2025", "2025/10/01", "2026/09/30", "", "2026/05/13 08:02", "1702", "2"}},
                {2, {"有限会社サンプル工房", "2026", "2026/01/01", "2026/12/31", "2026/02/04 08:15", "", "1601", "1"}}});
    form.Chukei_ListHyouji();
    QImage image = grabWindow(&form);
    AccInf = saved;
    return image;
}

// The form's progress dialog over the relay slot list, as a delete and a restore show it.
QImage withProgress(ScreenContext& ctx, bool restore) {
    CommDemo demo(ctx);
    TfmDataTusin form;
    form.HistAdd = false;
    form.FProcType = 1;
    fill(form, {{0, {"株式会社デモ商事", "12", "2026/04/01", "2027/03/31", "2026/05/12 09:31", "2026/05/13 17:02", "1702", ""}},
                {1, {"デモ産業株式会社（本店）", "8", "2025/10/01", "2026/09/30", "2026/04/30 18:45", "-", "1601", ""}}});
    form.Chukei_ListHyouji();
    form.show();
    settle();
    if (restore) {
        form.showRestoreProgress(QStringLiteral("照合チェック中、しばらくお待ちください…"));
        form.showRestoreProgress(QStringLiteral("復元中、しばらくお待ちください…"));
    } else {
        form.showDeleteProgress();
    }
    QImage image = grabWithPopups(&form, {form.xAnimeProgressDialog1->Form()});
    form.hideProgress();
    return image;
}

QImage deleteProgress(ScreenContext& ctx) { return withProgress(ctx, false); }
QImage restoreProgress(ScreenContext& ctx) { return withProgress(ctx, true); }

} // namespace

void registerCommScreensCommform(ScreenRegistry& registry) {
    registry.add(QStringLiteral("comm-datatusin-relay-send"), relaySend);
    registry.add(QStringLiteral("comm-datatusin-cloud-choice"), cloudChoice);
    registry.add(QStringLiteral("comm-datatusin-delete-progress"), deleteProgress);
    registry.add(QStringLiteral("comm-datatusin-restore-progress"), restoreProgress);
}
