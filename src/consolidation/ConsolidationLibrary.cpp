#include "consolidation/ConsolidationLibrary.h"

#include <memory>

#include "consolidation/z5GassanSyori.h"
#include "core/uAccFunction.h"
#include "core/uAccMessage.h"

namespace {

// The control as the data-selection dialog drives it from a key press: an error the control
// passes on (the folder limit, a failed write) is shown and the step answers failure, since no
// exception may cross the event loop.
class TGassanDataCtlForDialog final : public TGassanDataCtl {
public:
    void SetPrepare(bool AValue) override {
        guarded([&] {
            TGassanDataCtl::SetPrepare(AValue);
            return true;
        });
    }
    bool AddChildData(const QString& AFolder) override {
        const bool added = guarded([&] { return TGassanDataCtl::AddChildData(AFolder); });
        // The dialog only learns that no child was made: the operator is told why here.
        if (!added && !AddChildDataFailure().isEmpty())
            ShowMessageText(2, QStringLiteral("分散データの追加を行えませんでした。\r") + AddChildDataFailure());
        return added;
    }
    bool DeleteChildData(const QString& AFolder) override {
        return guarded([&] { return TGassanDataCtl::DeleteChildData(AFolder); });
    }
    void SetGassanDataKbn(Integer AKind, Integer ACount) override {
        guarded([&] {
            TGassanDataCtl::SetGassanDataKbn(AKind, ACount);
            return true;
        });
    }

private:
    template <typename F>
    static bool guarded(F&& AStep) {
        try {
            return AStep();
        } catch (const std::exception& e) {
            pcShowErrorDetail(QString::fromUtf8(e.what()), QString(), mtError);
        } catch (...) {
            pcShowErrorDetail(QStringLiteral("予期しないエラーが発生しました。"), QString(), mtError);
        }
        return false;
    }
};

} // namespace

void InstallConsolidation() {
    // ---- consolidation control ----
    SetGassanDataCtlFactory([]() -> std::unique_ptr<IGassanDataCtl> { return std::make_unique<TGassanDataCtlForDialog>(); });
    // ---- end consolidation control ----
}
