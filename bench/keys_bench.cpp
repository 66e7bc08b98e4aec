// One key through the window system's queue to a window with a focused field (a press and its
// release, queued and delivered as the display server's keys are), without and with the window hook
// and its key catch in front of Qt's delivery: Shift (no stop key: the catch looks and lets it go)
// and Esc (with the hook a stop key, which the catch reports; the dispatcher queues it and each
// iteration's hot-key poll fires it). The catch runs as keys arrive, never inside the network's tick.
// And what X11's key filter adds to each key event of the X server: the look for the window it was
// sent to among the program's windows (with 1 and with 100 more windows that have been shown).
//
// BM_KeyPressToStopHandedToTheNetwork: wall-clock time from a stop key's press (queued by the
// window system) to the stop command handed to the network (NodeStop of both motors of the built-in
// network, on the real clock): fired at the network's next tick, as before (atCatch 0), and where
// the key is caught (atCatch 1); with the GUI thread free, and held for holdMs right after the
// press (a busy loop standing in for painting that waits on the display server or a dialog being
// built). The press falls at a random moment of the 50 ms tick. Counters: median_ms, p90_ms, max_ms.

#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "platform/gui/XcbKeys.h"
#include "uitools/HotKeyObj.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

namespace {

/// A shown, active window whose field has the keyboard.
struct FieldWindow {
    QWidget window;
    FieldWindow() {
        auto* layout = new QVBoxLayout(&window);
        auto* field = new QLineEdit(&window);
        layout->addWidget(field);
        window.show();
        QApplication::setActiveWindow(&window);
        field->setFocus();
        QApplication::processEvents();
    }
};

void BM_KeyThroughTheWindowSystem(benchmark::State& state) {
    const bool withHook = state.range(0) != 0;
    const bool escape = state.range(1) != 0;
    FieldWindow shown;
    QWidget& window = shown.window;

    netlib::AppEvents events;
    halvane::HotKeyProcessorObj dispatcher;
    std::unique_ptr<halvane::WinHook> winHook;
    uitools::HotKeyObj esc;
    int stops = 0;
    if (withHook) {
        winHook = std::make_unique<halvane::WinHook>(&window);
        dispatcher.Connect(&events, winHook.get());
        esc.setKeyCode(27);
        esc.setStopKey(true);
        QObject::connect(&esc, &uitools::HotKeyObj::Hit, [&] { ++stops; });
        emit events.RegisterHotKey(&esc);
    }
    const Qt::Key key = escape ? Qt::Key_Escape : Qt::Key_Shift;
    QWindow* target = window.windowHandle();
    ulong stamp = 1000;
    for (auto _ : state) {
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                target, ++stamp, type, key, Qt::NoModifier);
        QWindowSystemInterface::flushWindowSystemEvents();
        dispatcher.HotKeyTick();
    }
    state.counters["stops"] = stops;
    if (withHook && escape && stops != static_cast<int>(state.iterations()))
        state.SkipWithError("a stop key was lost");
}
BENCHMARK(BM_KeyThroughTheWindowSystem)
    ->ArgNames({"hook", "esc"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_XcbFilterForAKnownWindow(benchmark::State& state) {
    QWidget window;
    window.show();
    std::vector<std::unique_ptr<QWidget>> more;
    for (int i = 0; i < state.range(0); ++i) {
        more.push_back(std::make_unique<QWidget>());
        more.back()->winId(); // a window of its own, as every window the program has shown
    }
    QApplication::processEvents();
    platform::XcbKeys filter;
    xcb_key_press_event_t e{};
    e.response_type = XCB_KEY_PRESS;
    e.detail = 9;
    e.event = static_cast<xcb_window_t>(window.winId());
    const QByteArray type("xcb_generic_event_t");
    for (auto _ : state)
        benchmark::DoNotOptimize(filter.nativeEventFilter(type, &e, nullptr));
}
BENCHMARK(BM_XcbFilterForAKnownWindow)->ArgName("windows")->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

/// Runs the event loop for ms of wall time (the network's timers fire meanwhile).
void runEventLoopMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_KeyPressToStopHandedToTheNetwork(benchmark::State& state) {
    const bool atCatch = state.range(0) != 0;
    const int holdMs = static_cast<int>(state.range(1));
    FieldWindow shown;
    QWidget& window = shown.window;

    // The built-in network on the real clock, its two motors online.
    netlib::NetLib lib(netlib::sim::Scenario::builtIn());
    lib.setPortList(QStringLiteral("3"));
    lib.setPortsOpen(true);
    QElapsedTimer online;
    online.start();
    while (lib.Nodes().Count() < 2 && online.elapsed() < 10000)
        runEventLoopMs(50);
    if (lib.Nodes().Count() < 2) {
        state.SkipWithError("the built-in network did not come online");
        return;
    }

    // The main window's dispatch: the stop key fires at the network's tick (its hot-key poll), or
    // where it is caught; its action hands E-Stop All to every node.
    halvane::WinHook winHook(&window);
    halvane::HotKeyProcessorObj dispatcher;
    dispatcher.Connect(lib.AppEvents(), &winHook);
    dispatcher.setStopsAtCatch(atCatch);
    QObject::connect(lib.AppEvents(), &netlib::AppEvents::TimerTick, &dispatcher,
                     &halvane::HotKeyProcessorObj::HotKeyTick);
    uitools::HotKeyObj esc;
    esc.setKeyCode(27);
    esc.setStopKey(true);
    using Steady = std::chrono::steady_clock;
    Steady::time_point handed{};
    QObject::connect(&esc, &uitools::HotKeyObj::Hit, [&] {
        for (netlib::PhysDriveObj* node : lib.Nodes())
            node->Motion()->NodeStop(17);
        handed = Steady::now();
    });
    emit lib.AppEvents()->RegisterHotKey(&esc);

    std::mt19937 random(7);
    std::uniform_int_distribution<int> phase(0, 49);
    std::vector<double> ms;
    QWindow* target = window.windowHandle();
    ulong stamp = 1000;
    for (auto _ : state) {
        for (netlib::PhysDriveObj* node : lib.Nodes())
            node->Motion()->ClearNodeStop();
        runEventLoopMs(phase(random)); // a random moment of the tick
        handed = {};
        const Steady::time_point pressed = Steady::now();
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                target, ++stamp, type, Qt::Key_Escape, Qt::NoModifier);
        // The GUI thread held: painting, a dialog being built.
        while (Steady::now() - pressed < std::chrono::milliseconds(holdMs)) {
        }
        while (handed == Steady::time_point{} && Steady::now() - pressed < std::chrono::seconds(2))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents, 5);
        if (handed == Steady::time_point{}) {
            state.SkipWithError("the stop was not handed to the network");
            break;
        }
        const double took = std::chrono::duration<double>(handed - pressed).count();
        state.SetIterationTime(took);
        ms.push_back(took * 1000);
    }
    if (ms.empty()) return;
    std::sort(ms.begin(), ms.end());
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p90_ms"] = ms[ms.size() * 9 / 10];
    state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_KeyPressToStopHandedToTheNetwork)
    ->ArgNames({"atCatch", "holdMs"})
    ->ArgsProduct({{0, 1}, {0, 100}})
    ->Iterations(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
