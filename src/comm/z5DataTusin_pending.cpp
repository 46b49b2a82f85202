// Placeholder of the relay dispatcher until its own unit lands; it refuses every start.
#include "comm/z5DataTusin.h"

Integer TfmDataTusin::ShowDisplay(TIShowType /*AShowType*/) { return -1; }
