#pragma once
// The main of a Google Benchmark program whose benchmarks build widgets.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>

#include "platform/gui/qt_key_state.h"

// The main of a benchmark program whose benchmarks build widgets: a
// QApplication on the offscreen platform (unless QT_QPA_PLATFORM names
// another) with Qt's key state, then the benchmarks the command line selects. `before_exit`
// releases what the benchmarks kept while the application still stands.
// 1 for an argument neither Qt nor the benchmark library knows.
inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& before_exit = {}) {
    setenv("QT_QPA_PLATFORM", "offscreen", /*overwrite=*/0);
    QApplication app(argc, argv);
    // Widgets ask whether Ctrl or Shift is down, as they do in the program.
    InstallQtKeyStateProvider();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (before_exit) {
        before_exit();
    }
    return 0;
}
