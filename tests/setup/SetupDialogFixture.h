#pragma once
// A simulated network on the manual clock with "Axis A" online, scripted
// message boxes, and helpers that open a setup dialog on a node, type into its
// editors and read what reached the node from the node's log.

#include "controls/ParamEditor.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"
#include "halvane/windowkit/SetupDialog.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/sim/SimNode.h"
#include "support/PanelTestHost.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QTemporaryDir>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>
#include <memory>

namespace setuptest {

using Log = netlib::sim::SimNode::LogEntry;

class SetupFixture : public ::testing::Test {
public:
    /// Sets field f of parameter p of the axis (how a case sets the motor up).
    void setField(int p, const char* f, std::int64_t v) const {
        axis()->Param(p)->Field(QString::fromLatin1(f))->setFieldVal(v);
    }

protected:
    SetupFixture() {
        store.Open(QStringLiteral("Halvane"), settingsDir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
    }
    ~SetupFixture() override { halvane::XmlRegShimware::SetSettingsStore(nullptr); }

    netlib::PhysDriveObj* axis() const { return host.node(1); }
    netlib::sim::SimNode* sim() const { return host.simNode(1); }

    /// Attaches dialog to node (null: no node) as the main window does.
    void open(halvane::SetupDialog& dialog, netlib::PhysDriveObj* node) {
        dialog.AttachControl(&host.net(), node, nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
        dialog.show();
        QApplication::processEvents();
    }

    controls::ParamEditor* editor(QWidget& dialog, const QString& name, int index = -1) const {
        const auto all = dialog.findChildren<controls::ParamEditor*>(name);
        for (auto* e : all)
            if (index < 0 || e->Index() == index) return e;
        return nullptr;
    }

    /// Types text and presses Return: in a dialog with an OK, OK is pressed too.
    void type(controls::ParamEditor* e, const QString& text) const {
        ASSERT_NE(e, nullptr);
        testsupport::PanelTestHost::typeAndEnter(e->editor(), text);
    }
    /// Types text and leaves the field with Tab, which confirms the field alone (Return would also
    /// press the dialog's OK).
    void typeAndLeave(controls::ParamEditor* e, const QString& text) const {
        ASSERT_NE(e, nullptr);
        testsupport::PanelTestHost::typeAndPress(e->editor(), text, Qt::Key_Tab);
    }

    double value(int number) const { return axis()->Param(number)->Value()->DblValue(); }
    std::int64_t field(int number, const char* name) const {
        return axis()->Param(number)->Field(QString::fromLatin1(name))->FieldVal();
    }

    /// The parameter numbers written to the node since the log was cleared, in order.
    QList<int> writes() const {
        QList<int> out;
        for (const auto& e : sim()->log())
            if (e.kind == Log::Write) out << e.number;
        return out;
    }
    int reads() const { return sim()->logCount(Log::Read); }

    void save(QWidget& w) const { testsupport::PanelTestHost::save(&w, w.objectName()); }

    QTemporaryDir settingsDir;
    netlib::XmlRegStore store;
    testsupport::PanelTestHost host;
    testsupport::ScriptedDialogs dialogs;
};

} // namespace setuptest
