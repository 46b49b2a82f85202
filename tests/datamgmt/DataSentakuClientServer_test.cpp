// The client/server cases of the data-selection dialog on the embedded engine.
#include "DataSentakuClientServerCases.h"
