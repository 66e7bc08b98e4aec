/*
 * Gives a test a settings store in a temporary folder, a simulated network and a host that stands
 * in for the main window. SetUp installs the store, takes node 1 as axisA and hands node and
 * network to the host, through which the commands reach them. Tests read and change the node with
 * value and write and set faults through sim; TearDown removes the faults and the store again.
 */
#pragma once
// The shared test host's built-in network with "Axis A" online, a
// settings store and a folder for files of its own, and a host for the File
// commands that records what the commands asked of the main window.

#include "halvane/files/MotorFileProcs.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <gtest/gtest.h>
#include <memory>

using namespace halvane;

// GoogleTest finds this by the argument's namespace, so it has to stay in the global one, where
// QString lives.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

class RecordingFileHost : public halvane::MotorFileHost {
public:
    // The actions start hidden, so a visible one was made so by a command.
    RecordingFileHost() {
        for (int i = 1; i <= halvane::kMaxMru; ++i) {
            auto* a = new QAction(&m_owner);
            a->setVisible(false);
            m_items.append(a);
        }
        m_separator = new QAction(&m_owner);
        m_separator->setSeparator(true);
        m_separator->setVisible(false);
    }
    netlib::PhysDriveObj* currentNode() const override { return node; }
    netlib::NetLib* network() const override { return net; }
    // Counts the call even without a node, then drops the enable request as a real disable would.
    void DisableNow() override {
        ++disables;
        if (node) node->setEnableReq(false);
    }
    void UpdateUnitsMenu(int index) override { unitsWrites.append(index); }
    // The index starts at 1; one outside the list gives null.
    QAction* mruItem(int index) const override { return m_items.value(index - 1); }
    QAction* mruSeparator() const override { return m_separator; }

    /// The captions of the visible recent-file entries, top first.
    QStringList shownEntries() const {
        QStringList out;
        for (QAction* a : m_items)
            if (a->isVisible()) out << a->text();
        return out;
    }

    // Not owned. A test may set it to null to act as if no node were selected.
    netlib::PhysDriveObj* node = nullptr;
    netlib::NetLib* net = nullptr;
    int disables = 0;
    QList<int> unitsWrites;

private:
    // Parent of the actions, which it deletes; m_items holds plain pointers.
    QObject m_owner;
    QList<QAction*> m_items;
    QAction* m_separator = nullptr;
};

class MotorFileFixture : public ::testing::Test {
protected:
    // A failed ASSERT here keeps GoogleTest from running the test body, so tests can rely on
    // axisA.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("MotorFileFixture"), dir.path());
        XmlRegShimware::SetSettingsStore(&store);
        ASSERT_GE(lib->Nodes().Count(), 1);
        axisA = lib->Nodes().Item(1);
        ASSERT_EQ(axisA->UserID(), QStringLiteral("Axis A"));
        // At level 2 the commands may disable the drive; at level 1 they may not.
        axisA->NodeLockLevel()->setLevel(2);
        host.node = axisA;
        host.net = lib;
    }
    void TearDown() override {
        netlib::sim::FaultInjection::reset();
        // Must come before the store member is destroyed.
        XmlRegShimware::SetSettingsStore(nullptr);
    }

    netlib::sim::SimNode* sim() const { return netlib::sim::SimControl::node(axisA); }
    QString path(const QString& name) const { return dir.filePath(name); }
    double value(int number) const { return axisA->Param(number)->raw(); }
    void write(int number, double v) { axisA->Param(number)->writeRaw(v); }

    /// Every writable, non-volatile parameter's value by number.
    QMap<int, double> configuration() const {
        QMap<int, double> out;
        const auto& all = axisA->ParamsByName();
        for (int i = 1; i <= all.Count(); ++i) {
            netlib::ValueObj* v = all.Item(i);
            if (!v->IsReadOnly() && !v->IsVolatile()) out.insert(v->Number(), v->raw());
        }
        return out;
    }

    static QByteArray readAll(const QString& p) {
        QFile f(p);
        // A file that cannot be opened reads as empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeAll(const QString& p, const QByteArray& data) {
        QFile f(p);
        // Leaves just this function, so the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }

    // Declared before the store, so the folder outlives it.
    QTemporaryDir dir;
    netlib::XmlRegStore store;
    testsupport::PanelTestHost online;
    // Points into online, which must therefore be declared first.
    netlib::NetLib* const lib = &online.net();
    netlib::PhysDriveObj* axisA = nullptr;
    RecordingFileHost host;
};
