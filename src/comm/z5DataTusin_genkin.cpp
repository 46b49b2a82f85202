// The cash-book and master send into the fixed folders of the relay server.
#include "comm/z5DataTusin.h"

bool TfmDataTusin::Chukei_SousinGenkin() { return true; }

bool TfmDataTusin::Chukei_JyusinGenkin(Integer) { return false; }
