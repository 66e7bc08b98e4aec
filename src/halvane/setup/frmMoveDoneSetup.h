#pragma once
// The move status indicators dialog: editors on working copies of the in-range
// position window (31), the in-range velocity window (372) and the verify time
// (43); OK writes the copies in that order. Its release only lets go of the
// node: the editors keep showing their copies until the window unloads.

#include "halvane/windowkit/SetupDialog.h"

namespace halvane {

class frmMoveDoneSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmMoveDoneSetup(QWidget* parent = nullptr);
    void ReleaseControl() override;

protected:
    /// Editing follows the node's access level (the editors' parameters need level 2).
    bool followsAccessLevel() const override { return true; }
    void UpdateEnabling() override;
    void bindMore() override { UpdateEnabling(); }
    QList<controls::ParamEditor*> editors() const override { return m_paramItems; }

private:
    QList<controls::ParamEditor*> m_paramItems;
};

} // namespace halvane
