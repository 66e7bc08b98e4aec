#pragma once
// The shared test host: a network library over a scenario on the manual clock,
// its ports opened and online. For a panel in a test it attaches the panel (a
// widget that implements UIuserControl) to a node, advances the clock by
// TimerTicks, finds controls by object name, types into them and confirms with
// Enter, and saves a picture. Link the test program with halvane_test_host.

#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <memory>

namespace uitools {
class UIuserControl;
}

namespace testsupport {

class PanelTestHost {
public:
    /// Milliseconds of one TimerTick of the network library.
    static constexpr double kTickMs = 50;

    /// Milliseconds the clock runs after the ports open, for the nodes to come online.
    static constexpr double kSettleMs = 3000;

    /// The network over scenario on ports, online after settleMs on a clock of its own.
    explicit PanelTestHost(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn(),
                           const QString& ports = QStringLiteral("3"), double settleMs = kSettleMs);
    /// Another network object of the same run, on the clock of sameClockAs.
    PanelTestHost(const netlib::sim::Scenario& scenario, const QString& ports, PanelTestHost& sameClockAs,
                  double settleMs = kSettleMs);
    ~PanelTestHost();
    PanelTestHost(const PanelTestHost&) = delete;
    PanelTestHost& operator=(const PanelTestHost&) = delete;

    netlib::NetLib& net() { return *m_net; }
    /// The manual clock the network runs on.
    platform::ManualClock& clock() { return *m_clock; }
    /// The node at index (1-based) of the network's node list, or null.
    netlib::PhysDriveObj* node(int index = 1) const;
    /// The simulated node behind node(index).
    netlib::sim::SimNode* simNode(int index = 1) const;

    /// Attaches panel to node (null: no node) with the program's registry names.
    void attach(QWidget* panel, netlib::PhysDriveObj* node);
    /// Releases the panel attached last.
    void release();
    /// Advances the clock by n TimerTicks and runs posted events.
    void ticks(int n = 1);
    /// Advances the clock by ms and nothing else (the timers due fire; posted events,
    /// deferred deletes among them, wait): for a test playing the user of a modal show.
    void advanceClock(double ms);

    /// The control of that object name under root, or null.
    template <class T = QWidget> static T* find(QWidget* root, const QString& name) {
        return root ? root->findChild<T*>(name) : nullptr;
    }
    /// Gives w the focus, replaces its text by typing text and presses Enter.
    static void typeAndEnter(QWidget* w, const QString& text);
    /// Types text into w and presses the key (Qt::Key_Escape, Qt::Key_Tab...) instead of Enter.
    static void typeAndPress(QWidget* w, const QString& text, int key);
    /// Saves a picture of w as build/screens/<name>.png; returns the path.
    static QString save(QWidget* w, const QString& name);

private:
    void open(const netlib::sim::Scenario& scenario, const QString& ports, double settleMs);

    std::unique_ptr<platform::ScopedManualClock> m_ownClock;
    platform::ManualClock* m_clock = nullptr;
    std::unique_ptr<netlib::NetLib> m_net;
    QWidget* m_panel = nullptr;
};

} // namespace testsupport
