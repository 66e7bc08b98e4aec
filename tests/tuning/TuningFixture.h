#pragma once
// The small tuning windows on a simulated network on the manual clock: the
// program's tuning windows made and shown by the main window's tool-window host
// (ToolWindowsRig: attach, centre, modal show, release, as the main window
// does), a settings store of their own, scripted message boxes, a recording
// sound output, and the modal show played by the test (`user`), which may let
// the clock run while the window is open (`ticks`).

#include "halvane/foundation/WavePlayer.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/tuning/windows/TuningWindows.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/SimHub.h"
#include "netlib/sim/SimNode.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"
#include "support/ToolWindowsRig.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tuningtest {

using Log = netlib::sim::SimNode::LogEntry;

/// Counts the beeps instead of making them.
class CountingSound : public halvane::WavePlayer::SoundOutput {
public:
    CountingSound() { halvane::WavePlayer::setSoundOutput(this); }
    ~CountingSound() override { halvane::WavePlayer::setSoundOutput(nullptr); }
    bool playSound(const QString&, std::int32_t) override { return true; }
    void beep() override { ++beeps; }
    int beeps = 0;
};

class TuningFixture : public ::testing::Test {
protected:
    explicit TuningFixture(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn(),
                           const QString& ports = QStringLiteral("3"))
        : host(std::make_unique<testsupport::PanelTestHost>(scenario, ports)) {
        store.Open(QStringLiteral("TuningFixture"), settingsDir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
        rig = std::make_unique<testsupport::ToolWindowsRig>();
        halvane::registerTuningWindows(rig->registry);
        rig->onNode(host->net(), host->node(1));
        for (int i = 1; host->simNode(i); ++i)
            sims << host->simNode(i);
        rig->registry.setModalHandler([this](uitools::ToolWindow& w) {
            shown << w.typeName();
            if (user) user(w);
        });
    }
    ~TuningFixture() override {
        rig.reset(); // the windows go before the network
        host.reset();
        halvane::XmlRegShimware::SetSettingsStore(nullptr);
    }

    netlib::PhysDriveObj* node(int i = 1) const { return host->node(i); }
    /// The simulated node behind node i as it was at the start (it stays while its cable is out).
    netlib::sim::SimNode* sim(int i = 1) const { return sims.value(i - 1); }
    netlib::sim::SimHub* hub(int port = 3) const { return netlib::sim::SimControl::hub(host->net(), port); }
    /// Lets the clock run n network ticks (50 ms each).
    void ticks(int n) const { host->ticks(n); }
    /// The same inside a modal show: the clock alone (posted events wait for the show's end).
    void ticksWhileShown(int n) const { host->advanceClock(n * testsupport::PanelTestHost::kTickMs); }

    /// The button of that name in w, clicked.
    static void click(QWidget& w, const char* name) {
        auto* b = w.findChild<QAbstractButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        ASSERT_TRUE(b->isEnabled()) << name;
        b->click();
    }
    /// Numbers of the parameters written to node i since its log was cleared, in order.
    QList<int> writes(int i = 1) const {
        QList<int> out;
        for (const auto& e : sim(i)->log())
            if (e.kind == Log::Write) out << e.number;
        return out;
    }

    QTemporaryDir settingsDir;
    netlib::XmlRegStore store;
    testsupport::ScriptedDialogs dialogs;
    CountingSound sound;
    std::unique_ptr<testsupport::PanelTestHost> host;
    std::unique_ptr<testsupport::ToolWindowsRig> rig;
    /// Plays the user of each modal window while it is shown.
    std::function<void(uitools::ToolWindow&)> user;
    QStringList shown;
    QList<netlib::sim::SimNode*> sims;
};

} // namespace tuningtest
