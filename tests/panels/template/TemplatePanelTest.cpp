// The template panel on a simulated node: message against name and description,
// the deferred binding of its three sample editors, enabling, alignment, and
// that a released panel keeps no editor bound to the node it had.

#include "panels/template/DalOwzTemplateCtl.h"
#include "support/ClippedText.h"
#include "support/PanelTestHost.h"

#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "controls/FieldEditors.h"
#include "controls/ParamEditor.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtWidgets/QComboBox>
#include <gtest/gtest.h>

namespace {

using Log = netlib::sim::SimNode::LogEntry;
using testsupport::PanelTestHost;

// The parameter all three samples are expected to bind to. The tests also count its writes in the
// simulator's log and remove it to get an unbound panel.
constexpr int kAppCfg = 171;

class TemplatePanel : public ::testing::Test {
protected:
    void SetUp() override {
        sim = host.simNode();
        ASSERT_NE(sim, nullptr);
    }
    controls::ParamEditor* paramSample() {
        return PanelTestHost::find<controls::ParamEditor>(&panel, QStringLiteral("ParamItems_0"));
    }
    controls::DalFieldEditor* fieldSample() {
        return PanelTestHost::find<controls::DalFieldEditor>(&panel, QStringLiteral("FieldItems_0"));
    }
    bool allUnbound() const {
        // A slot that is not bound holds null, so one non-null entry is enough to fail.
        for (netlib::ValueObj* v : panel.boundValues())
            if (v) return false;
        return true;
    }

    // Members are destroyed in reverse order, so the panel goes before the host whose node it may
    // still be attached to.
    PanelTestHost host;
    netlib::sim::SimNode* sim = nullptr;
    panels::DalOwzTemplateCtl panel;
};

TEST_F(TemplatePanel, MessageAndNameDescriptionExcludeEachOther) {
    EXPECT_EQ(panel.DisplayMsg(), QStringLiteral("Searching For Brixel Motor..."));
    EXPECT_EQ(panel.DisplayMsg(), common::LoadResString(17039));
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
    EXPECT_FALSE(panel.TemplateItemsShow());
    panel.setDisplayMsg(QStringLiteral("Node 2 is offline"));
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
    EXPECT_EQ(panel.messageText(), QStringLiteral("Node 2 is offline"));

    panel.UpdateNameDesc(QStringLiteral("Axis A"), QStringLiteral("Conveyor drive"));
    EXPECT_FALSE(panel.messageShown());
    EXPECT_TRUE(panel.nameDescShown());
    EXPECT_EQ(panel.nameText(), QStringLiteral("Axis A"));
    EXPECT_EQ(panel.descText(), QStringLiteral("Conveyor drive"));
    EXPECT_EQ(panel.DisplayMsg(), QStringLiteral("Node 2 is offline")) << "the last message is kept";

    // An empty message still brings the message view back. The last call decides which view shows,
    // not whether there is text.
    panel.setDisplayMsg(QString());
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
    panel.UpdateNameDesc(QStringLiteral("Axis A"), QStringLiteral("too new"));
    panel.setDisplayMsg(QStringLiteral("again"));
    EXPECT_TRUE(panel.messageShown());
    EXPECT_FALSE(panel.nameDescShown());
}

// Binding takes two steps: the attach only marks it pending, and the next tick looks up the
// parameter and hands it to the samples. The checks before and after that tick keep the two apart.
TEST_F(TemplatePanel, SamplesBindOnTheNextTimerTickOnlyAndEditTheNode) {
    panel.setTemplateItemsShow(false);
    EXPECT_FALSE(panel.TemplateItemsShow());
    panel.setTemplateItemsShow(true);
    EXPECT_TRUE(panel.TemplateItemsShow());
    host.attach(&panel, host.node());
    EXPECT_TRUE(panel.isAttached());
    EXPECT_TRUE(allUnbound()) << "nothing is bound inside the attach";
    EXPECT_EQ(panel.boundValues().value(0), nullptr);
    EXPECT_TRUE(panel.bindPending());
    EXPECT_EQ(paramSample()->text(), QStringLiteral("N/A"));

    host.ticks(1);
    netlib::ValueObj* cfg = host.node()->Param(kAppCfg);
    // Pointers are compared, so each sample must hold the node's own parameter object and not
    // merely one with an equal value.
    for (netlib::ValueObj* v : panel.boundValues())
        EXPECT_EQ(v, cfg);
    EXPECT_FALSE(panel.bindPending());
    ASSERT_NE(fieldSample()->field(), nullptr) << "the node's parameter has the field the sample edits";
    EXPECT_EQ(fieldSample()->field()->FieldName(), QStringLiteral("Mode"));

    // The field sample writes the user's choice, and follows the node.
    panel.setEnabledState(true);
    QComboBox* list = fieldSample()->list();
    const int step = list->findText(QStringLiteral("Step and Direction"));
    // findText returns -1 when the entry is missing; stopping here keeps -1 from being used as an
    // index below.
    ASSERT_GE(step, 0);
    sim->clearLog();
    list->setCurrentIndex(step);
    // setCurrentIndex called from code does not emit activated, which Qt keeps for user choices,
    // so the signal is raised by hand to reach the editor's write path.
    list->activated(step);
    EXPECT_EQ(cfg->Field(QStringLiteral("Operational Mode"))->FieldVal(), 11);
    EXPECT_EQ(sim->logCount(Log::Write, kAppCfg), 1);
    // This change comes from the node's side: value 20 goes into the five bits starting at bit 0,
    // which can hold 0 to 31. The list must move to the matching entry without a user action.
    sim->param(kAppCfg)->setBitsFromNode(0, 5, 20);
    EXPECT_EQ(list->currentText(), QStringLiteral("Move to Sensor Position"));

    // Bound and shown, the samples can be read whole: no caption or choice is cut off,
    // and no editor lies over another's caption.
    // (The background picture starts a pixel left of the frame by design.)
    panel.show();
    QStringList clipped = testsupport::clippedTexts(&panel);
    clipped.removeIf([](const QString& f) { return f.startsWith(QLatin1String("Image (QLabel)")); });
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    // geometry() is relative to the parent widget, so this comparison needs samples that share one
    // parent. Starting j at i + 1 tests the pairs 0-1, 0-2 and 1-2 once each and no widget against
    // itself.
    const QList<QWidget*> samples{paramSample(), fieldSample(),
                                  PanelTestHost::find<QWidget>(&panel, QStringLiteral("FieldRadioGrps_0"))};
    for (int i = 0; i < samples.size(); ++i)
        for (int j = i + 1; j < samples.size(); ++j)
            EXPECT_FALSE(samples[i]->geometry().intersects(samples[j]->geometry()))
                << qPrintable(samples[i]->objectName()) << " covers " << qPrintable(samples[j]->objectName());
    PanelTestHost::save(&panel, QStringLiteral("template_panel"));
}

TEST_F(TemplatePanel, ANodeWithoutTheParameterLeavesEverySampleUnbound) {
    // The parameter is removed before the attach, so the tick that binds finds nothing to hand to
    // the samples. The binding must still count as done, or the panel would stay pending.
    sim->removeParam(kAppCfg);
    host.attach(&panel, host.node());
    host.ticks(1);
    EXPECT_TRUE(allUnbound());
    EXPECT_FALSE(panel.bindPending()) << "a missing parameter is not a failed binding";
}

TEST_F(TemplatePanel, AttachWithoutNodeOrNetworkBindsNothing) {
    // Two ticks are run because a binding would only appear on the tick after the attach, so
    // checking at once would prove nothing.
    host.attach(&panel, nullptr);
    host.ticks(2);
    EXPECT_FALSE(panel.isAttached());
    EXPECT_TRUE(allUnbound());

    panels::DalOwzTemplateCtl other;
    // AttachControl is called directly, not through the host, so that a valid node can be passed
    // without a network object.
    other.AttachControl(nullptr, host.node(), nullptr, QStringLiteral("Halvane"), QStringLiteral("V1.0"));
    host.ticks(2);
    EXPECT_FALSE(other.isAttached()) << "without a network object the node is not kept";
}

TEST_F(TemplatePanel, EnabledWithoutNodeDisablesEveryInputControl) {
    // Enabled() must return the requested state both times, while the inputs stay disabled even
    // for true because there is no node to edit.
    for (const bool state : {true, false}) {
        panel.setEnabledState(state);
        EXPECT_EQ(panel.Enabled(), state);
        int inputs = 0;
        for (QWidget* w : panel.findChildren<QWidget*>()) {
            // Only direct children of the frame are counted. Widgets nested inside an editor would
            // otherwise raise the count.
            if (w->parentWidget() != panel.findChild<QWidget*>(QStringLiteral("EnclosingFrame"))) continue;
            if (!common::ControlUtils::IsInputControl(w)) continue;
            ++inputs;
            EXPECT_FALSE(w->isEnabled()) << qPrintable(w->objectName()) << " state " << state;
        }
        // Without this count the loop would also pass if it had found no input control at all.
        EXPECT_EQ(inputs, 3);
    }
}

TEST_F(TemplatePanel, AlignmentCentresAndRefusesAValueBeyondSixteenBits) {
    panel.setDisplayMsgAlignment(2);
    EXPECT_EQ(panel.DisplayMsgAlignment(), 2);
    EXPECT_TRUE(panel.messageAlignment() & Qt::AlignHCenter);
    // 40000 is above 32767, the largest signed 16-bit value. The setter must throw before it
    // stores anything, so the centred alignment from the earlier call of 2 survives.
    EXPECT_THROW(panel.setDisplayMsgAlignment(40000), netlib::OutsideError);
    EXPECT_EQ(panel.DisplayMsgAlignment(), 2) << "an overflow keeps the alignment";
    EXPECT_TRUE(panel.messageAlignment() & Qt::AlignHCenter);
}

TEST_F(TemplatePanel, ReleaseUnbindsTheSamplesSoTheyCannotWriteTheOldNode) {
    panel.setTemplateItemsShow(true);
    host.attach(&panel, host.node());
    host.ticks(1);
    panel.setEnabledState(true);
    // The sample must really be bound here, or finding it unbound after the release would prove
    // nothing.
    ASSERT_NE(paramSample()->ValueObjRef(), nullptr);

    host.release();
    EXPECT_FALSE(panel.isAttached());
    EXPECT_TRUE(allUnbound());
    EXPECT_EQ(paramSample()->text(), QStringLiteral("N/A"));
    sim->clearLog();
    // Typing into the released editor goes through its normal entry path; the empty log shows that
    // the old node is not written.
    PanelTestHost::typeAndEnter(paramSample(), QStringLiteral("7"));
    EXPECT_EQ(sim->logCount(Log::Write, kAppCfg), 0);

    // The extra ticks would expose a binding still queued from the earlier attach.
    host.ticks(3);
    EXPECT_TRUE(allUnbound()) << "a released panel binds nothing on later ticks";
    panel.setEnabledState(true);
    EXPECT_FALSE(paramSample()->isEnabled()) << "inputs stay disabled without a node";
    panel.setTemplateItemsShow(false);
    panel.setDisplayMsg(common::LoadResString(17069));
    PanelTestHost::save(&panel, QStringLiteral("DalOwzTemplateCtl"));
    host.attach(&panel, host.node());
    host.ticks(1);
    EXPECT_EQ(panel.boundValues().first(), host.node()->Param(kAppCfg)) << "a new attach binds again";
}

} // namespace
