// Speed of the configuration report: the reports of all 16 nodes of a simulated
// network built into one report window, and one print of that report to PDF.

#include "halvane/files/frmReport.h"
#include "halvane/files/qbnConfigReportUtils.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "platform/Clock.h"

#include <QtCore/QTemporaryDir>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>
#include <memory>

using namespace halvane;

namespace {

// Supplies a sixteen-node simulated network on a manual clock and fills a report window from it.
// One benchmark rebuilds all the reports in each iteration, the other builds them once and times
// only the printing. The clock is declared before the library, so it is in place first and
// destroyed last.
struct Network {
    platform::ScopedManualClock clock;
    std::unique_ptr<netlib::NetLib> lib;
    Network() {
        netlib::sim::Scenario s = netlib::sim::Scenario::builtIn();
        // Only the node list of the first hub is replaced: addresses run from 0 to 15, user names
        // from "Axis 1" to "Axis 16".
        s.hubs.first().nodes.clear();
        for (int i = 0; i < 16; ++i) {
            netlib::sim::NodeSpec n;
            n.address = i;
            n.userId = QStringLiteral("Axis %1").arg(i + 1);
            s.hubs.first().nodes << n;
        }
        lib = std::make_unique<netlib::NetLib>(s);
        lib->setPortList(QStringLiteral("3"));
        lib->setPortsOpen(true);
        clock.clock.advanceMs(1000);
    }
    void buildAll(halvane::frmReport& report) {
        // Clearing comes first because the build benchmark calls this on the same window in each
        // iteration.
        report.ClearForm();
        // Items count from 1, unlike the addresses above, so the loop includes Count() itself.
        for (int i = 1; i <= lib->Nodes().Count(); ++i)
            halvane::qbnConfigReportUtils::BuildConfigReport(lib->Nodes().Item(i), report.content(), lib.get(),
                                                             nullptr, QString(), false);
    }
};

void BM_BuildSixteenNodeReports(benchmark::State& state) {
    Network net;
    halvane::frmReport report;
    for (auto _ : state) {
        net.buildAll(report);
        benchmark::DoNotOptimize(report.content().itemCount());
    }
    // Taken after the loop, so it is the size of the last build, not a sum.
    state.counters["lines"] = report.content().itemCount();
}
BENCHMARK(BM_BuildSixteenNodeReports)->Unit(benchmark::kMillisecond);

void BM_PrintSixteenNodeReportToPdf(benchmark::State& state) {
    Network net;
    halvane::frmReport report;
    net.buildAll(report);
    QTemporaryDir dir;
    int sheets = 0;
    for (auto _ : state) {
        // A new printer is set up within the timed part, and each print goes to the same file name
        // in the temporary folder.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir.filePath(QStringLiteral("report.pdf")));
        sheets = report.ExternalPrint(&printer).sheets;
    }
    state.counters["sheets"] = sheets;
}
BENCHMARK(BM_PrintSixteenNodeReportToPdf)->Unit(benchmark::kMillisecond);

} // namespace
