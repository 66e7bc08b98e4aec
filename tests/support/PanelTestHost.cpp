/*
 * Runs a simulated network on a manual clock so that a test can drive panels step by step. Both
 * constructors end in open(), which creates the network, opens its ports and moves the clock on by
 * the settle time; attach() then hands network and node to a panel, and ticks() alternates clock
 * steps with event processing. Hosts that share a clock move in time together.
 */
#include "support/PanelTestHost.h"

#include "support/TestPaths.h"
#include "uitools/UIuserControl.h"

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace testsupport {

PanelTestHost::PanelTestHost(const netlib::sim::Scenario& scenario, const QString& ports, double settleMs)
    : m_ownClock(std::make_unique<platform::ScopedManualClock>()), m_clock(&m_ownClock->clock) {
    open(scenario, ports, settleMs);
}

PanelTestHost::PanelTestHost(const netlib::sim::Scenario& scenario, const QString& ports,
                             PanelTestHost& sameClockAs, double settleMs)
    : m_clock(&sameClockAs.clock()) {
    // The borrowed clock is held as a plain pointer, so the host that owns it must outlive this
    // one. Settling here also moves that shared clock on by settleMs.
    open(scenario, ports, settleMs);
}

void PanelTestHost::open(const netlib::sim::Scenario& scenario, const QString& ports, double settleMs) {
    m_net = std::make_unique<netlib::NetLib>(scenario);
    m_net->setPortList(ports);
    m_net->setPortsOpen(true);
    m_clock->advanceMs(settleMs); // the networks settle and the nodes come online
    QCoreApplication::processEvents();
}

PanelTestHost::~PanelTestHost() {
    // Released in the body, before the members are destroyed, so m_net still exists while
    // ReleaseControl runs.
    release();
}

netlib::PhysDriveObj* PanelTestHost::node(int index) const {
    const auto& nodes = m_net->Nodes();
    // With 3 nodes, indexes 1 to 3 give a node, while 0 and 4 give null.
    return index >= 1 && index <= nodes.Count() ? nodes.Item(index) : nullptr;
}

netlib::sim::SimNode* PanelTestHost::simNode(int index) const {
    return netlib::sim::SimControl::node(node(index));
}

void PanelTestHost::attach(QWidget* panel, netlib::PhysDriveObj* node) {
    auto* control = dynamic_cast<uitools::UIuserControl*>(panel);
    // A widget that is no UIuserControl is ignored, and the panel attached before it stays the one
    // release() acts on.
    if (!control) return;
    m_panel = panel;
    control->AttachControl(m_net.get(), node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
}

void PanelTestHost::release() {
    if (auto* control = dynamic_cast<uitools::UIuserControl*>(m_panel)) control->ReleaseControl();
    m_panel = nullptr;
}

void PanelTestHost::ticks(int n) {
    for (int i = 0; i < n; ++i) {
        m_clock->advanceMs(kTickMs);
        QCoreApplication::processEvents();
    }
}

void PanelTestHost::advanceClock(double ms) {
    m_clock->advanceMs(ms);
}

void PanelTestHost::typeAndPress(QWidget* w, const QString& text, int key) {
    if (!w) return;
    // A composite control types into its edit field.
    QWidget* target = w;
    if (!qobject_cast<QLineEdit*>(w))
        if (auto* edit = w->findChild<QLineEdit*>()) target = edit;
    // The window has to be shown and active before the field can take the focus.
    if (!target->window()->isVisible()) target->window()->show();
    target->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) edit->selectAll();
    // Deletes the selected old text first, because with an empty text keyClicks types nothing that
    // would replace it.
    QTest::keyClick(target, Qt::Key_Delete);
    QTest::keyClicks(target, text);
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
}

void PanelTestHost::typeAndEnter(QWidget* w, const QString& text) {
    typeAndPress(w, text, Qt::Key_Return);
}

QString PanelTestHost::save(QWidget* w, const QString& name) {
    const QString path = screenPath(name);
    // The layouts catch up first, as they do before the program's next paint: a window that
    // grew for a longer caption is drawn at its new size.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (w) w->grab().save(path);
    return path;
}

} // namespace testsupport
