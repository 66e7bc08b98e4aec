#pragma once
// Keeps a combo box of Vmt levels in step with a node: which levels the combo
// offers and which it shows selected, the user's choice written back, and the
// Vmt setting in use (parameter 207) kept equal to the level the motor selects
// by itself (parameter 361) while the auto-selected level applies.
//
// The class holds no control: its owner passes the combo box to ComboBuild and
// ComboClick, and answers RebuildVmtcombo (build the combo again) and
// UpdateAutoVmt (apply the auto-selected level again, SetAutoVmt).
//
// Two branches: the auto-selected level applies when the node's "Vmt Group"
// is 0 or 3 and its list of Vmt levels is empty (the combo offers the choices of
// "Auto Selected Vmt"); otherwise the combo offers the node's available levels.
// A node that lacks one of the watched parameters or fields leaves the class
// partly unbound: the combo then shows "N/A", disabled, and clicks write nothing.

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <cstdint>

class QComboBox;

namespace netlib {
class FieldObj;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace panels {

class VmtinteractionsObj : public QObject {
    Q_OBJECT
public:
    explicit VmtinteractionsObj(QObject* parent = nullptr);
    ~VmtinteractionsObj() override;

    /// Binds the node: every member is cleared first, then each parameter and field
    /// the node has is taken; raises RebuildVmtcombo. Errors of the node reach the caller.
    void AttachNode(netlib::PhysDriveObj* drv);
    /// Lets go of the node and every watched object; raises nothing.
    void ReleaseNode();
    /// Fills ctl with the levels (or choices) and selects the one in use.
    void ComboBuild(QComboBox* ctl);
    /// Writes the combo's selected entry into the node (errors are ignored).
    void ComboClick(QComboBox* ctl);
    /// Copies the auto-selected level (361, read again) into the Vmt setting in use (207).
    void SetAutoVmt();

    /// The node and all ten watched objects are bound.
    bool AllBound() const;
    /// The auto-selected level applies to the bound node.
    bool AutoVmtApplies() const;

Q_SIGNALS:
    /// The combo has to be built again.
    void RebuildVmtcombo();
    /// The auto-selected level has to be applied again.
    void UpdateAutoVmt();

private:
    void clearMembers();
    void m_accLim_ValueChanged();
    void m_maxVelHLFB_Changed();
    void m_fldAppAutoVmt_UpdateView();
    void m_fldTuneExpertVmt_UpdateView();
    void m_fldOptVmtlist_UpdateView();
    void m_sculptReg_ContentChanged();

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::ValueObj> m_autoLevel;  ///< 361
    QPointer<netlib::ValueObj> m_sculptReg;  ///< 207
    QPointer<netlib::ValueObj> m_accLim;     ///< 159
    QPointer<netlib::ValueObj> m_maxVelHLFB; ///< 266, or 161
    QPointer<netlib::ValueObj> m_encDens;    ///< 18
    QPointer<netlib::ValueObj> m_appCfgReg;  ///< 171
    QPointer<netlib::ValueObj> m_tuneCfgReg; ///< 168
    QPointer<netlib::ValueObj> m_optionReg;  ///< 62
    QPointer<netlib::FieldObj> m_fldAppAutoVmt;
    QPointer<netlib::FieldObj> m_fldTuneExpertVmt;
    QPointer<netlib::FieldObj> m_fldOptVmtlist;
    std::int64_t m_lastAutoChoice = 0;
    std::int64_t m_lastGroup = 0;
    bool m_lastExpert = false;
    QList<QMetaObject::Connection> m_sinks;
};

} // namespace panels
