// The import of a journal file into the journal of a company data set.
#include "consolidation/z5SiwakeIO.h"

bool TSiwakeTextIO::fnSiwakeInput(const QString&, const QString&) { return false; }
