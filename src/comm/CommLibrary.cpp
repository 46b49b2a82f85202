#include "comm/CommLibrary.h"

#include "comm/z5DataTusin.h"
#include "core/uAccInterface.h"

void InstallCommunication() {
    // ---- communication form ----
    RegisterProcClass<TfmDataTusin>(QStringLiteral("MqDataTusin"), [](QObject* owner) -> QObject* {
        return new TfmDataTusin(qobject_cast<QWidget*>(owner));
    });
    // ---- end communication form ----

    // ---- settings dialog ----
    // ---- end settings dialog ----

    // ---- cloud sharing ----
    // ---- end cloud sharing ----
}
