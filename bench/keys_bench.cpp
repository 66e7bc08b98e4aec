// One key through the window system's queue to a window with a focused field (a press and its
// release, queued and delivered as the display server's keys are), without and with the window hook
// and its key catch in front of Qt's delivery: Shift (no stop key: the catch looks and lets it go)
// and Esc (with the hook a stop key, which the catch reports; the dispatcher queues it and each
// iteration's hot-key poll fires it). The catch runs as keys arrive, never inside the network's tick.
// And what X11's key filter adds to each key event of the X server: the look for the window it was
// sent to among the program's windows (with 1 and with 100 more windows that have been shown).

#include "halvane/foundation/HotKeyProcessorObj.h"
#include "halvane/foundation/WinHook.h"
#include "netlib/api/AppEvents.h"
#include "platform/gui/XcbKeys.h"
#include "uitools/HotKeyObj.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>
#include <benchmark/benchmark.h>
#include <qpa/qwindowsysteminterface.h>
#include <xcb/xcb.h>

#include <memory>
#include <vector>

namespace {

void BM_KeyThroughTheWindowSystem(benchmark::State& state) {
    const bool withHook = state.range(0) != 0;
    const bool escape = state.range(1) != 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(&window);
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QApplication::processEvents();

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

} // namespace
