// Receiving a relay or cloud slot's data over the local data.
#include "comm/z5DataTusin.h"

bool TfmDataTusin::Chukei_Jyusin() { return true; }
