// The client/server cases of the data-selection dialog against the private server.
#include "DataSentakuClientServerCases.h"
