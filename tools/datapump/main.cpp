// MqDataPump (ovren-datapump): the stand-in of the conversion tool; see DataPump.h.
#include "DataPump.h"

#include <QCoreApplication>

#include "platform/cli/command_line.h"
#include "platform/signals/ending_signals.h"

int main(int argc, char* argv[]) {
    // A signal waits until the tool's handlers are in place (and in every thread started before).
    platform::holdEndingSignals();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Any other command line is the tool's own to refuse: in its log, with its failure status.
    if (const auto answered = platform::cli::answerHelpAndVersion(args, QString::fromUtf8(datapump::kUsage)))
        return *answered;
    platform::installEndingSignals(platform::EndingMode::Headless);
    return platform::endingStatus(datapump::run(args.mid(1)));
}
