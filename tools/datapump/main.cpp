// MqDataPump (ovren-datapump): the stand-in of the conversion tool; see DataPump.h.
#include "DataPump.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    return datapump::run(QCoreApplication::arguments().mid(1));
}
