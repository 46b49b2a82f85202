#pragma once
// The command line of a Google Benchmark program, as every program of ours answers it: --version
// answers, --help lists the library's options, any other argument the library does not take is
// refused with the usage line; then every benchmark chosen runs.
#include <benchmark/benchmark.h>

#include <QString>

#include <cstring>

#include "platform/cli/command_line.h"

inline int RunBenchmarks(int argc, char** argv) {
    const QString name = platform::cli::programName(QString::fromLocal8Bit(argv[0]));
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) return platform::cli::printVersion(name);
    benchmark::Initialize(&argc, argv); // --help ends the program here, with the library's options
    if (argc > 1)
        return platform::cli::refuse(name, QStringLiteral("unknown option %1").arg(QString::fromLocal8Bit(argv[1])),
                                     QStringLiteral("Usage: %1 [--benchmark_filter=REGEX] [--benchmark_...] "
                                                    "(--help lists them)")
                                         .arg(name));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
