// The client/server cases of the data-list store on the embedded engine.
#include "DataListStoreClientServerCases.h"
