// The Vmt level chooser driving a combo box on simulated nodes: "Axis A" with a
// list of Vmt levels (the list branch), "Axis B" without one (the auto-selected
// level applies), and a node that lacks a parameter.

#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/Scenario.h"
#include "panels/tunemode/VmtinteractionsObj.h"
#include "support/PanelTestHost.h"

#include <QtWidgets/QComboBox>
#include <gtest/gtest.h>

// Drives the chooser by hand: a test writes node parameters, attaches a node, calls ComboBuild to
// fill the combo box and ComboClick to send a choice back. The fixture only counts the two
// signals, so the tests call ComboBuild and SetAutoVmt themselves. Parameter 207 holds the setting
// in use, and most checks compare it with the combo's entries. PrintTo stands in the global
// namespace, where QString lives, so that gtest finds it by argument-dependent lookup and prints
// readable text.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace {

using netlib::sim::Scenario;
using netlib::sim::VmtLevelSpec;
using panels::VmtinteractionsObj;
using testsupport::PanelTestHost;

// Only the first node, host.node(1), gets the levels; the second is left to the auto branch. The
// scenario is changed before the host is built from it.
Scenario withLevels(const QList<VmtLevelSpec>& levels) {
    Scenario s = Scenario::builtIn();
    s.hubs[0].nodes[0].vmtLevels = levels;
    s.hubs[0].nodes[1].params[361] = 6; // "Axis B" selects level 6 by itself
    return s;
}

// Position and level number differ on purpose: with level 6 left out, "High" is entry 2 but level
// 4, so a chooser that mixed up index and level would fail.
const QList<VmtLevelSpec> kThree = {{1, QStringLiteral("Low"), true},
                                    {2, QStringLiteral("Medium"), true},
                                    {6, QStringLiteral("Custom"), false},
                                    {4, QStringLiteral("High"), true}};

class VmtChooser : public ::testing::Test {
protected:
    explicit VmtChooser(const QList<VmtLevelSpec>& levels = kThree) : host(withLevels(levels)) {
        QObject::connect(&vmt, &VmtinteractionsObj::RebuildVmtcombo, [this] { ++rebuilds; });
        QObject::connect(&vmt, &VmtinteractionsObj::UpdateAutoVmt, [this] { ++autoUpdates; });
    }
    netlib::PhysDriveObj* axisA() const { return host.node(1); }
    netlib::PhysDriveObj* axisB() const { return host.node(2); }
    double sculpt(netlib::PhysDriveObj* n) const { return n->Param(207)->Value()->DblValue(); }
    void setSculpt(netlib::PhysDriveObj* n, double v) const { n->Param(207)->Value()->setDblValue(v); }
    QStringList entries() const {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }

    // Members are destroyed in reverse order, so the combo and the chooser go before the host that
    // supplies their nodes.
    PanelTestHost host;
    VmtinteractionsObj vmt;
    QComboBox combo;
    int rebuilds = 0;
    int autoUpdates = 0;
};

TEST_F(VmtChooser, TheListBranchOffersTheAvailableLevelsAndSelectsTheSettingInUse) {
    setSculpt(axisA(), 4);
    vmt.AttachNode(axisA());
    EXPECT_EQ(rebuilds, 1);
    ASSERT_TRUE(vmt.AllBound());
    EXPECT_FALSE(vmt.AutoVmtApplies());
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), (QStringList{"Low", "Medium", "High"})) << "an unavailable level is not offered";
    EXPECT_EQ(combo.currentText(), QStringLiteral("High"));
    EXPECT_TRUE(combo.isEnabled());

    // A setting that matches no offered level is shown as "Mode" and its value.
    setSculpt(axisA(), 5);
    EXPECT_EQ(rebuilds, 2) << "a change of the setting asks for a rebuild";
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), (QStringList{"Low", "Medium", "High", "Mode 5"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mode 5"));
    EXPECT_EQ(combo.currentData().toInt(), 5);

    // The user's choice goes into the setting in use.
    combo.setCurrentIndex(1);
    // Changing the index alone is not connected to the chooser; ComboClick carries the choice
    // over. Entry 1 is "Medium", level 2, so 207 goes from 5 to 2.
    vmt.ComboClick(&combo);
    EXPECT_EQ(sculpt(axisA()), 2);

    // A combo with several entries that its owner disabled stays disabled.
    combo.setEnabled(false);
    vmt.ComboBuild(&combo);
    EXPECT_EQ(combo.currentText(), QStringLiteral("Medium"));
    EXPECT_FALSE(combo.isEnabled());
}

class OneVmtLevel : public VmtChooser {
protected:
    OneVmtLevel() : VmtChooser({{4, QStringLiteral("Standard"), true}}) {}
};

TEST_F(OneVmtLevel, ASingleMatchingLevelIsOneDisabledEntryAndAMismatchAddsTheMode) {
    setSculpt(axisA(), 4);
    vmt.AttachNode(axisA());
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), QStringList{"Standard"});
    EXPECT_FALSE(combo.isEnabled());

    // With setting 4 the only level matches and there is nothing to choose. Setting 3 matches no
    // level, so "Mode 3" becomes a second entry and the combo is usable again.
    setSculpt(axisA(), 3);
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), (QStringList{"Standard", "Mode 3"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Mode 3"));
    EXPECT_TRUE(combo.isEnabled()) << "a combo that held one entry is enabled again";
}

TEST_F(VmtChooser, TheAutoBranchOffersTheChoicesAndCopiesTheMotorsLevelIntoTheSetting) {
    setSculpt(axisB(), 4);
    netlib::FieldObj* autoChoice = axisB()->Param(171)->Field(QStringLiteral("Auto Selected Vmt"));
    // Here the choice equals the entry's position, since "Off" takes 0: 2 shows "Medium", and
    // picking entry 3 below stores 3.
    autoChoice->setFieldVal(2);
    vmt.AttachNode(axisB());
    ASSERT_TRUE(vmt.AutoVmtApplies());
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), (QStringList{"Off", "Low", "Medium", "High"}));
    EXPECT_EQ(combo.currentText(), QStringLiteral("Medium"));
    EXPECT_EQ(sculpt(axisB()), 6) << "the level the motor selects (361) is copied into the setting (207)";

    combo.setCurrentIndex(3);
    vmt.ComboClick(&combo);
    EXPECT_EQ(autoChoice->FieldVal(), 3);
    EXPECT_EQ(sculpt(axisB()), 6) << "the choice goes into the field, not the setting";
    EXPECT_EQ(autoUpdates, 1) << "a new auto choice asks for the level to be applied again";

    // The motor's limits bear on the level it selects.
    axisB()->Param(159)->Value()->setDblValue(500000);
    axisB()->Param(266)->Value()->setDblValue(50000);
    // One request for each limit written: the count goes from 1 to 3.
    EXPECT_EQ(autoUpdates, 3);

    setSculpt(axisB(), 1);
    // Overwriting the setting with 1 does not last: SetAutoVmt copies level 6 from parameter 361
    // again.
    vmt.SetAutoVmt();
    EXPECT_EQ(sculpt(axisB()), 6);

    // Leaving expert mode applies the level again; entering it only rebuilds.
    netlib::FieldObj* expert = axisB()->Param(168)->Field(QStringLiteral("Expert Vmt"));
    // Earlier writes may have asked for rebuilds too, so only the difference is checked: one for
    // entering expert mode and one for leaving it.
    const int rebuildsBefore = rebuilds;
    expert->setFieldVal(1);
    EXPECT_EQ(autoUpdates, 3);
    expert->setFieldVal(0);
    EXPECT_EQ(autoUpdates, 4);
    EXPECT_EQ(rebuilds, rebuildsBefore + 2);
}

TEST_F(VmtChooser, ANodeThatLacksAParameterShowsNotAvailableAndKeepsNothingOfTheNodeBefore) {
    setSculpt(axisA(), 4);
    vmt.AttachNode(axisA());
    ASSERT_TRUE(vmt.AllBound());
    // Axis A is bound first and the parameter is removed before Axis B is attached, so anything
    // left over from Axis A would show in the checks below.
    host.simNode(2)->removeParam(361);
    vmt.AttachNode(axisB());
    EXPECT_FALSE(vmt.AllBound()) << "the other node's objects are gone";
    vmt.ComboBuild(&combo);
    EXPECT_EQ(entries(), QStringList{"N/A"});
    EXPECT_FALSE(combo.isEnabled());

    // Nothing is written, to either node.
    combo.clear();
    // An entry made by hand gives ComboClick a valid level to write. If a binding to either node
    // remained, its setting would change from 4 to 2.
    combo.addItem(QStringLiteral("Medium"), 2);
    combo.setCurrentIndex(0);
    vmt.ComboClick(&combo);
    vmt.SetAutoVmt();
    EXPECT_EQ(sculpt(axisA()), 4);
    EXPECT_EQ(sculpt(axisB()), 4);
    setSculpt(axisA(), 1);
    // The count is taken after the setting is already 1, so the write of 2 is a real change that a
    // chooser still listening would report.
    const int rebuildsBefore = rebuilds;
    setSculpt(axisA(), 2);
    EXPECT_EQ(rebuilds, rebuildsBefore) << "the node before no longer reaches the chooser";

    // Releasing is also allowed when the last attach left nothing bound.
    vmt.ReleaseNode();
    EXPECT_FALSE(vmt.AllBound());
}

} // namespace
