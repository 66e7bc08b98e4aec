#pragma once
// The conditional torque limiting dialog: six condition rows (move done, a
// distance after move start, a distance before move end, an absolute position,
// input A, input B), each limiting CCW (+), CW (-) or both directions to the two
// user-defined limits below them. The conditions are bits of the node values
// 564/565 (with 550 and 545) read and written by number on the node's edition
// interface; the limits, times and distances are working copies, as is 413 whose
// torque-limiter flags follow the two input rows. Short form: the input rows only.

#include "halvane/setup/DialogArguments.h"
#include "halvane/setup/InputActionsLogic.h"
#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>
#include <array>

class QComboBox;
class QGroupBox;
class QLabel;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmTrqLimitSetup : public SetupDialog, public ShortFormDialog {
    Q_OBJECT
public:
    explicit frmTrqLimitSetup(QWidget* parent = nullptr);
    ~frmTrqLimitSetup() override;

    void setShortForm(bool shortForm) override;

    QComboBox* limComboBox(int row) const { return m_lim[std::size_t(row)]; }
    QComboBox* trqComboBox(int row) const { return m_trq[std::size_t(row)]; }
    QComboBox* cmbAtPos() const { return m_atPos; }
    QComboBox* cmbInA() const { return m_inA; }
    QComboBox* cmbInB() const { return m_inB; }
    QWidget* frameChkBox(int row) const { return m_rowFrame[std::size_t(row)]; }
    bool warningShown(char input) const;
    /// The rows as the boxes show them.
    inputactions::TrqRows shownRows() const;
    /// The layout last applied (twips).
    const inputactions::TrqLayout& layout() const { return m_layout; }

    /// The value op gives node value op.number as the node has it now: v Or mask when on,
    /// v And Not mask otherwise (OK writes it).
    double withValueBit(const inputactions::BitOp& op) const;
    bool TestValueBit(int num, std::uint32_t mask) const;

protected:
    void bindMore() override;
    void BindNetwork(netlib::NetLib* net) override;
    void ReleaseNodeRefs() override;
    void UpdateEnabling() override;
    void resetDesign() override;
    bool commit() override;
    bool followsAccessLevel() const override { return true; }
    QList<controls::ParamEditor*> editors() const override;

private:
    void ShowConditions();
    void applyRows(const inputactions::TrqRows& rows);
    void rowEnabling();
    void limClicked(int row);
    void UpdateWarning(char input);
    void LayoutRows();
    bool stepAndDir() const;

    std::array<QWidget*, 6> m_rowFrame{};
    std::array<QComboBox*, 6> m_lim{}, m_trq{};
    std::array<QLabel*, 6> m_whenLbl{}, m_condLbl{};
    QComboBox* m_atPos = nullptr;
    QComboBox* m_inA = nullptr;
    QComboBox* m_inB = nullptr;
    QLabel* m_warnA = nullptr;
    QLabel* m_warnB = nullptr;
    QLabel* m_stepAndDir = nullptr;
    QGroupBox* m_frameTrqLim = nullptr;
    QGroupBox* m_limitsFrame = nullptr;
    QGroupBox* m_ccwFrame = nullptr;
    QGroupBox* m_cwFrame = nullptr;
    QList<controls::ParamEditor*> m_editors; ///< in ascending index
    controls::ParamEditor* m_ed217 = nullptr;
    controls::ParamEditor* m_ed218 = nullptr;
    controls::ParamEditor* m_ed219 = nullptr;
    controls::ParamEditor* m_ed81 = nullptr;
    controls::ParamEditor* m_ed80 = nullptr;
    controls::ParamEditor* m_ed84 = nullptr;
    controls::ParamEditor* m_ed83 = nullptr;

    QPointer<netlib::FieldObj> m_opModeFld;
    QPointer<netlib::FieldObj> m_aIsTrqLim, m_bIsTrqLim;
    std::vector<QMetaObject::Connection> m_watches;
    bool m_shortForm = false;
    inputactions::TrqLayout m_layout;
};

} // namespace halvane
