/*
 * Forwards the cloud-share calls to two objects it owns: a communication form, created by the
 * first transfer and then reused, and a settings dialog, replaced by each Cloud_Set. The const
 * getters never create either object; until one exists they answer with an empty path, 0 or false.
 */
#include "comm/CloudShareService.h"

#include <QPointer>
#include <QWidget>

#include "comm/z5DataTusin.h"
#include "comm/z5TusinSettei.h"

namespace {

class TCloudShareService final : public ICloudShareService {
public:
    explicit TCloudShareService(QObject* AOwner) : FOwner(qobject_cast<QWidget*>(AOwner)) {}

    Integer Cloud_Jyusin(const QString& ADataPath, Integer ANinsyo, Integer ACopyKind) override {
        return form().Cloud_Jyusin(ADataPath, ANinsyo, ACopyKind);
    }
    Integer Cloud_Jyusin2(const QString& ALocalPath, Integer ANinsyo) override {
        return form().Cloud_Jyusin2(ALocalPath, ANinsyo);
    }
    QString FJDPath() const override { return FForm ? FForm->JDPath() : QString(); }
    Integer Cloud_Sousin(const QString& ADataPath, const QString& ACaption, Integer ANinsyo) override {
        return form().Cloud_Sousin(ADataPath, ACaption, ANinsyo);
    }
    Integer Cloud_Kousin(const QString& ADataPath) override { return form().Cloud_Kousin(ADataPath); }
    Integer Cloud_Set(const QString& ADataPath) override {
        // The new dialog is built before the old one is destroyed. It stays alive after the call
        // because CLOUD_LINE and Kara read their answers from it.
        FSettei.reset(new TfrmTusinSettei(FOwner));
        FSettei->ManualFree = true;
        return FSettei->Cloud_Set(ADataPath);
    }
    Integer CLOUD_LINE() const override { return FSettei ? FSettei->CLOUD_LINE() : 0; }
    bool Kara() const override { return FSettei && FSettei->Kara(); }

private:
    TfmDataTusin& form() {
        if (!FForm) FForm = std::make_unique<TfmDataTusin>();
        return *FForm;
    }

    // Turns null when the widget is destroyed, so a later dialog gets no parent rather than a
    // dangling one.
    QPointer<QWidget> FOwner;
    std::unique_ptr<TfmDataTusin> FForm;
    std::unique_ptr<TfrmTusinSettei> FSettei;
};

} // namespace

std::unique_ptr<ICloudShareService> MakeCloudShareService(QObject* AOwner) {
    return std::make_unique<TCloudShareService>(AOwner);
}
