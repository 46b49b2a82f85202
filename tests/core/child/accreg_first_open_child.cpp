// A first opener of a company's settings in a process of its own, for the test of several at once:
//
//   accreg_first_open_child DATABASE COUNT
//
// Connects to DATABASE as the tests do, prints "ready", waits for a line on its standard input,
// then reads COUNT settings of a store that has none of them (each reads its default, stored by
// whichever opener comes first) in one company transaction, as the opening of a company does. Exit status: 0 every value was the default, 1 a read failed or
// read another value (the reason on stderr), 2 wrong use.
#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>
#include <exception>

#include "TestSupport.h"
#include "core/DataModule.h"
#include "core/uAccFunction.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok = false;
    const int count = args.size() == 3 ? args.at(2).toInt(&ok) : 0;
    if (!ok) {
        QTextStream(stderr) << "usage: accreg_first_open_child DATABASE COUNT" << Qt::endl;
        return 2;
    }
    try {
        TDM dm;
        dm.IBDatabaseDAT.DatabaseName = args.at(1);
        dm.IBDatabaseDAT.Params = {QStringLiteral("user_name=") + testsupport::userName(),
                                   QStringLiteral("password=") + testsupport::password(),
                                   QStringLiteral("lc_ctype=UTF8")};
        dm.IBDatabaseDAT.Open();
        std::fputs("ready\n", stdout);
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 2;
        dm.IBTransactionDAT.StartTransaction();
        for (int i = 0; i < count; ++i) {
            QVariant value;
            ReadAccReg(QStringLiteral("基本設定"), QStringLiteral("設定%1").arg(i), QStringLiteral("整数"), value,
                       QStringLiteral("7"));
            if (value.toInt() != 7) {
                QTextStream(stderr) << "設定" << i << ": " << value.toString() << Qt::endl;
                return 1;
            }
        }
        dm.IBTransactionDAT.Commit();
        return 0;
    } catch (const std::exception& e) {
        QTextStream(stderr) << e.what() << Qt::endl;
        return 1;
    }
}
