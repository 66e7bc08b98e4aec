// The entry point of the benchmarks that open the program's windows: an offscreen
// Qt application with a settings store of its own in a temporary folder, so window
// placements never reach the user's settings.

#include "PrivateFolders.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
    const testsupport::PrivateFolders folders; // no bench touches the user's folders
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir settings;
    netlib::XmlRegStore store;
    store.Open(QStringLiteral("halvane_bench"), settings.path());
    halvane::XmlRegShimware::SetSettingsStore(&store);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    halvane::XmlRegShimware::SetSettingsStore(nullptr);
    return 0;
}
