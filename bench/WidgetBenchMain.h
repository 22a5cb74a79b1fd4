#pragma once

#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

namespace vantyr::bench {

// The main of a benchmark that measures widgets: an offscreen application around the run.
// `timer` says in one line what the timers cover; it heads the output.
inline int runWithWidgets(int argc, char** argv, const char* timer = nullptr)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (timer) {
        benchmark::AddCustomContext("timer", timer);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace vantyr::bench
