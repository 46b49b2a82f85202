// The client/server cases of the data-list store against the private server.
#include "DataListStoreClientServerCases.h"
