#pragma once
// The communication subsystem's side of the cloud-share seam of the data-selection dialogs and
// the shell: the transfers run on one communication form kept for the service's lifetime, the
// settings on a settings dialog kept until the next Cloud_Set.
#include <memory>

#include "core/uAccServices.h"

class QObject;

std::unique_ptr<ICloudShareService> MakeCloudShareService(QObject* AOwner);
