// The entry point of the benchmarks that need widgets: an offscreen Qt application
// (unless the environment names another platform) around Google Benchmark's run.

#include "PrivateFolders.h"
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders; // no bench touches the user's folders
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
