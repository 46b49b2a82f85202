// The relay dispatcher: the preconditions of each kind of relay and cash-book work, the slot
// list, and the comparison of the data in use with a slot before it is overwritten.
#include "comm/z5DataTusin.h"

Integer TfmDataTusin::ShowDisplay(TIShowType) { return -1; }

Integer TfmDataTusin::Chukei_SousinHikaku(int) { return -1; }
