#pragma once
// The software limits dialog: the switch (bit 2 of "Limit Switch Mode" in the
// working copy of parameter 171) and the two limit positions (414, 415), with a
// warning when the position after homing (0) lies outside the limits. OK writes
// the copies with the edit right only and stops at the first failing write.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;

namespace netlib {
class FieldObj;
}

namespace halvane {

class frmSoftLimSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmSoftLimSetup(QWidget* parent = nullptr);

    /// Whether the warning and the note show for limits a and b.
    static bool limitNotesShown(double a, double b);
    /// "Limit Switch Mode" after the box is ticked (true) or cleared.
    static std::int64_t switchedMode(std::int64_t mode, bool on) { return on ? (mode | 4) : (mode & 3); }

protected:
    QList<controls::ParamEditor*> editors() const override { return m_paramItems; }
    bool followsAccessLevel() const override { return true; }
    CommitRule commitRule() const override { return CommitRule::StopAtFirst; }
    void bindMore() override;
    void UpdateEnabling() override;
    void accessLevelChanged() override;
    void ReleaseNodeRefs() override;
    void resetDesign() override;

private:
    void EnableSoftLimitCheck();
    void UpdateLimitNotes();
    void chkEnableSoftLimits_Click();

    QList<controls::ParamEditor*> m_paramItems;
    QGroupBox* m_frame = nullptr;
    QCheckBox* m_check = nullptr;
    QLabel* m_warnLbl = nullptr;
    QLabel* m_infoLbl = nullptr;
    QPointer<netlib::FieldObj> m_swLimEnableFld;
};

} // namespace halvane
