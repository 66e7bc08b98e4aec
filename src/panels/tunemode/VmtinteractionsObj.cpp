/*
 * Turns change signals of a node's parameters and fields into two requests to the owner, who
 * answers them by calling back with its combo box. AttachNode collects the objects, the
 * connections and the starting values that the handlers compare against later. Reading and writing
 * through the combo need the complete set of objects, while the handlers check only what they use.
 * AutoVmtApplies is asked afresh on each call and picks the source, so an entry's data is a field
 * choice in one branch and a level in the other.
 */
#include "panels/tunemode/VmtinteractionsObj.h"

#include "common/StringTable.h"
#include "controls/UserWrite.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QComboBox>
#include <cmath>
#include <exception>

namespace panels {

namespace {

constexpr int kNotAvailable = 17004; // "N/A"

// Follows its pointers unchecked, so callers test AllBound first.
double valueOf(const netlib::ValueObj* v) {
    return v->Value()->DblValue();
}

/// The whole number a level's value stands for (halves to the even neighbour).
qlonglong wholeOf(double v) {
    // Under the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
    return static_cast<qlonglong>(std::nearbyint(v));
}

} // namespace

VmtinteractionsObj::VmtinteractionsObj(QObject* parent) : QObject(parent) {
}

VmtinteractionsObj::~VmtinteractionsObj() {
    clearMembers();
}

// The connections go first, so no handler runs on half-emptied members. The remembered last values
// stay; AttachNode sets each again when it binds the field it belongs to.
void VmtinteractionsObj::clearMembers() {
    for (const auto& c : m_sinks)
        disconnect(c);
    m_sinks.clear();
    m_node = nullptr;
    m_autoLevel = nullptr;
    m_sculptReg = nullptr;
    m_accLim = nullptr;
    m_maxVelHLFB = nullptr;
    m_encDens = nullptr;
    m_appCfgReg = nullptr;
    m_tuneCfgReg = nullptr;
    m_optionReg = nullptr;
    m_fldAppAutoVmt = nullptr;
    m_fldTuneExpertVmt = nullptr;
    m_fldOptVmtlist = nullptr;
}

void VmtinteractionsObj::AttachNode(netlib::PhysDriveObj* drv) {
    // Nothing of a node bound before stays: a node that lacks a parameter leaves
    // that member empty rather than the previous node's object.
    clearMembers();
    m_node = drv;
    // A null node only unbinds: the combo is not asked to rebuild.
    if (!drv) return;
    if (drv->ParamExists(207)) {
        m_sculptReg = drv->Parameter(207);
        m_sinks << connect(m_sculptReg, &netlib::ValueObj::ContentChanged, this,
                           &VmtinteractionsObj::m_sculptReg_ContentChanged);
    }
    // Parameter 266 wins when the node has both; 161 is taken only in its absence.
    if (drv->ParamExists(266) || drv->ParamExists(161)) {
        m_maxVelHLFB = drv->Parameter(drv->ParamExists(266) ? 266 : 161);
        m_sinks << connect(m_maxVelHLFB, &netlib::ValueObj::Changed, this,
                           &VmtinteractionsObj::m_maxVelHLFB_Changed);
    }
    // Counts here only through AllBound: a node without parameter 18 gets the disabled "N/A"
    // combo.
    if (drv->ParamExists(18)) m_encDens = drv->Parameter(18);
    if (drv->ParamExists(159)) {
        m_accLim = drv->Parameter(159);
        m_sinks << connect(m_accLim, &netlib::ValueObj::ValueChanged, this,
                           &VmtinteractionsObj::m_accLim_ValueChanged);
    }
    if (drv->ParamExists(361)) m_autoLevel = drv->Parameter(361);
    if (drv->ParamExists(171)) {
        m_appCfgReg = drv->Parameter(171);
        m_fldAppAutoVmt = m_appCfgReg->Field(QStringLiteral("Auto Selected Vmt"));
        if (m_fldAppAutoVmt) {
            // The value at binding is the baseline, so a first UpdateView without a change does
            // not raise UpdateAutoVmt.
            m_lastAutoChoice = m_fldAppAutoVmt->FieldVal();
            m_sinks << connect(m_fldAppAutoVmt, &netlib::FieldObj::UpdateView, this,
                               &VmtinteractionsObj::m_fldAppAutoVmt_UpdateView);
        }
    }
    if (drv->ParamExists(168)) {
        m_tuneCfgReg = drv->Parameter(168);
        m_fldTuneExpertVmt = m_tuneCfgReg->Field(QStringLiteral("Expert Vmt"));
        if (m_fldTuneExpertVmt) {
            m_lastExpert = m_fldTuneExpertVmt->FieldVal() != 0;
            m_sinks << connect(m_fldTuneExpertVmt, &netlib::FieldObj::UpdateView, this,
                               &VmtinteractionsObj::m_fldTuneExpertVmt_UpdateView);
        }
    }
    if (drv->ParamExists(62)) {
        m_optionReg = drv->Parameter(62);
        m_fldOptVmtlist = m_optionReg->Field(QStringLiteral("Vmt Group"));
        if (m_fldOptVmtlist) {
            m_lastGroup = m_fldOptVmtlist->FieldVal();
            m_sinks << connect(m_fldOptVmtlist, &netlib::FieldObj::UpdateView, this,
                               &VmtinteractionsObj::m_fldOptVmtlist_UpdateView);
        }
    }
    // Raised last, so an owner that rebuilds directly from the signal finds all members already
    // set.
    Q_EMIT RebuildVmtcombo();
}

void VmtinteractionsObj::ReleaseNode() {
    clearMembers();
}

// The members are QPointers, which turn null when their object is destroyed, so this can become
// false without ReleaseNode.
bool VmtinteractionsObj::AllBound() const {
    return m_node && m_autoLevel && m_sculptReg && m_accLim && m_maxVelHLFB && m_encDens && m_appCfgReg &&
           m_tuneCfgReg && m_optionReg && m_fldAppAutoVmt && m_fldTuneExpertVmt && m_fldOptVmtlist;
}

// Needs just the group field and the node, so handlers may call it on a partly bound node. Group 3
// with no levels gives true; group 3 with one level, or group 1, gives false.
bool VmtinteractionsObj::AutoVmtApplies() const {
    if (!m_fldOptVmtlist || !m_node) return false;
    const std::int64_t group = m_fldOptVmtlist->FieldVal();
    return (group == 3 || group == 0) && m_node->VmtLevels().isEmpty();
}

void VmtinteractionsObj::ComboBuild(QComboBox* ctl) {
    if (!ctl) return;
    // A list that has its choices keeps the enabled state it was given.
    const bool keepEnabled = ctl->count() <= 1 || ctl->isEnabled();
    ctl->clear();
    // Without its values the list offers nothing.
    if (!AllBound()) {
        ctl->addItem(common::LoadResString(kNotAvailable));
        ctl->setCurrentIndex(0);
        ctl->setEnabled(false);
        return;
    }
    // A combo box selects its first entry by itself: the entry to select is kept
    // here and selected at the end.
    int selected = -1;
    try {
        double present = 0;
        if (AutoVmtApplies()) {
            // The choices of the auto-selected level.
            present = static_cast<double>(m_fldAppAutoVmt->FieldVal());
            for (netlib::ValNumObj* choice : m_fldAppAutoVmt->FieldChoices()) {
                if (!choice->ItemAvailable()) continue;
                ctl->addItem(choice->ItemName(), choice->NumVal());
                if (choice->NumVal() == m_fldAppAutoVmt->FieldVal()) {
                    selected = ctl->count() - 1;
                    // Building the list can also write to the node: with 361 at 5 and 207 at 3,
                    // 207 becomes 5. This happens only when the present choice is available; equal
                    // values cause no write.
                    m_autoLevel->Refresh();
                    if (valueOf(m_autoLevel) != valueOf(m_sculptReg))
                        m_sculptReg->Value()->setDblValue(valueOf(m_autoLevel));
                }
            }
        } else {
            // The node's levels.
            present = valueOf(m_sculptReg);
            for (netlib::ValNumObj* level : m_node->VmtLevels()) {
                if (!level->ItemAvailable()) continue;
                ctl->addItem(level->ItemName(), level->NumVal());
                // Compared as a double, so a fractional setting such as 2.5 matches no level and
                // gets its own entry below.
                if (level->NumVal() == valueOf(m_sculptReg)) selected = ctl->count() - 1;
            }
        }
        // No entry, or the present value not among them: an entry for it.
        if (ctl->count() == 0) {
            ctl->addItem(common::LoadResString(kNotAvailable));
            selected = 0;
        } else if (selected < 0) {
            // With entries 1, 2 and 3 and a present value of 7, "Mode 7" is added at index 3 and
            // selected, so the combo never shows a level that is not in use.
            ctl->addItem(QStringLiteral("Mode ") + QString::number(present), wholeOf(present));
            selected = ctl->count() - 1;
        }
        ctl->setCurrentIndex(selected);
    } catch (const std::exception&) {
        // The entries added so far stay; the enabled state is set below.
        if (selected >= 0) ctl->setCurrentIndex(selected);
    }
    // A lone entry leaves nothing to choose, so it is disabled. The next build sees a count of at
    // most 1 and may enable the combo again; a longer list that the owner disabled stays disabled.
    ctl->setEnabled(ctl->count() > 1 && keepEnabled);
}

void VmtinteractionsObj::ComboClick(QComboBox* ctl) {
    if (!ctl || !AllBound() || ctl->currentIndex() < 0) return;
    try {
        const QVariant data = ctl->currentData();
        // The "N/A" entry carries no data, so choosing it writes nothing.
        if (!data.isValid()) return;
        // The user's edit: refused while a procedure holds the level; the list shows the motor's.
        controls::UserWrite::attempt(
            ctl,
            [&](const netlib::UserEdit& user) {
                // The branch is decided at the moment of writing. Passing user marks the write as
                // the user's edit, unlike the copies from 361 to 207.
                if (AutoVmtApplies())
                    m_fldAppAutoVmt->setFieldVal(data.toLongLong(), user);
                else
                    m_sculptReg->Value()->setDblValue(data.toDouble(), user);
            },
            [&] { ComboBuild(ctl); });
    } catch (const std::exception&) {
        // A refused write leaves the node as it was.
    }
}

// Does not test AutoVmtApplies itself: the handlers do so before they raise UpdateAutoVmt, and any
// other caller must. Errors of the node reach the caller.
void VmtinteractionsObj::SetAutoVmt() {
    if (!AllBound()) return;
    // Read again before the comparison, so that the test and the copy both use the motor's current
    // choice.
    m_autoLevel->Refresh();
    if (valueOf(m_autoLevel) != valueOf(m_sculptReg)) m_sculptReg->Value()->setDblValue(valueOf(m_autoLevel));
}

// Writes nothing itself; the owner decides when to call SetAutoVmt.
void VmtinteractionsObj::m_accLim_ValueChanged() {
    if (AutoVmtApplies()) Q_EMIT UpdateAutoVmt();
}

void VmtinteractionsObj::m_maxVelHLFB_Changed() {
    if (AutoVmtApplies()) Q_EMIT UpdateAutoVmt();
}

void VmtinteractionsObj::m_fldAppAutoVmt_UpdateView() {
    if (!m_fldAppAutoVmt) return;
    const std::int64_t now = m_fldAppAutoVmt->FieldVal();
    if (now != m_lastAutoChoice && AutoVmtApplies()) Q_EMIT UpdateAutoVmt();
    // Stored even when nothing was raised: a change from 2 to 4 while the node's levels are in use
    // is not reported later, once the auto-selected level applies.
    m_lastAutoChoice = now;
}

// The combo is rebuilt on each update, but UpdateAutoVmt follows only when the expert setting goes
// from on to off; turning it on leaves the level alone.
void VmtinteractionsObj::m_fldTuneExpertVmt_UpdateView() {
    if (!m_fldTuneExpertVmt) return;
    Q_EMIT RebuildVmtcombo();
    const bool expert = m_fldTuneExpertVmt->FieldVal() != 0;
    if (expert != m_lastExpert && m_lastExpert && AutoVmtApplies()) Q_EMIT UpdateAutoVmt();
    m_lastExpert = expert;
}

void VmtinteractionsObj::m_fldOptVmtlist_UpdateView() {
    if (!m_fldOptVmtlist) return;
    // The group helps decide which branch applies, so the entries themselves may change, not just
    // the selection.
    Q_EMIT RebuildVmtcombo();
    m_lastGroup = m_fldOptVmtlist->FieldVal();
}

// Keeps the selection in step when 207 changes by other means than this combo.
void VmtinteractionsObj::m_sculptReg_ContentChanged() {
    Q_EMIT RebuildVmtcombo();
}

} // namespace panels
