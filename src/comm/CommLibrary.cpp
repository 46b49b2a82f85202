#include "comm/CommLibrary.h"

#include "comm/CloudShareService.h"
#include "comm/z5DataTusin.h"
#include "comm/z5TusinSettei.h"
#include "core/uAccInterface.h"
#include "core/uAccServices.h"

void InstallCommunication() {
    // ---- communication form ----
    RegisterProcClass<TfmDataTusin>(QStringLiteral("MqDataTusin"), [](QObject* owner) -> QObject* {
        return new TfmDataTusin(qobject_cast<QWidget*>(owner));
    });
    // ---- end communication form ----

    // ---- settings dialog ----
    RegisterProcClass<TfrmTusinSettei>(QStringLiteral("MqTusinSettei"), [](QObject* owner) -> QObject* {
        return new TfrmTusinSettei(qobject_cast<QWidget*>(owner));
    });
    // ---- end settings dialog ----

    // ---- cloud sharing ----
    SetCloudShareService(MakeCloudShareService);
    // ---- end cloud sharing ----
}
