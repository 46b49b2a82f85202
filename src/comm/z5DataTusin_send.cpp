// Sending the open data to a relay or cloud slot.
#include "comm/z5DataTusin.h"

bool TfmDataTusin::Chukei_Sousin() { return true; }
