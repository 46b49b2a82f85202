#pragma once
// The command line of a Google Benchmark program, as every program of ours answers it: --help and
// --version answer, any other argument the library does not take is refused with the usage line;
// then every benchmark chosen runs.
#include <benchmark/benchmark.h>

#include <QString>

#include <QStringList>

#include "platform/cli/command_line.h"

inline int RunBenchmarks(int argc, char** argv) {
    const QString name = platform::cli::programName(QString::fromLocal8Bit(argv[0]));
    const QString usage = QStringLiteral("使い方: %1 [--benchmark_filter=正規表現] [--benchmark_...]\n"
                                         "\n"
                                         "ベンチマークを実行します。--benchmark_ で始まるオプションは Google Benchmark のものです:\n"
                                         "  --benchmark_filter=正規表現  名前の合うベンチマークだけを実行します。\n"
                                         "  --benchmark_repetitions=N    各ベンチマークを N 回繰り返します。\n"
                                         "  --benchmark_format=console|json|csv  出力の形式\n"
                                         "  --benchmark_out=ファイル     結果をファイルにも書きます。\n")
                              .arg(name) +
                          platform::cli::helpAndVersionLines();
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    if (const auto answered = platform::cli::answerHelpAndVersion(args, usage)) return *answered;
    benchmark::Initialize(&argc, argv);
    if (argc > 1)
        return platform::cli::refuse(name, platform::cli::unknownOption(QString::fromLocal8Bit(argv[1])), usage);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
