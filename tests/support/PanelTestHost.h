#pragma once
// A host for one panel in a test: a network library over a scenario on the
// manual clock, its ports opened and online; attaches a panel (a widget that
// implements UIuserControl) to a node, advances the clock by TimerTicks, finds
// controls by object name, types into them and confirms with Enter, and saves a
// picture. Compile PanelTestHost.cpp into the test program and link
// halvane_netlib, halvane_uitools, halvane_test_support and Qt6::Test.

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

    explicit PanelTestHost(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn(),
                           const QString& ports = QStringLiteral("3"));
    ~PanelTestHost();

    netlib::NetLib& net() { return *m_net; }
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
    platform::ScopedManualClock m_clock;
    std::unique_ptr<netlib::NetLib> m_net;
    QWidget* m_panel = nullptr;
};

} // namespace testsupport
