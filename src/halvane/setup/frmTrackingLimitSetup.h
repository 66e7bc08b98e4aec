#pragma once
// The tracking error limit dialog: one editor on the working copy of the node's
// tracking error limit (parameter 23); OK writes it into the node when it was
// changed. The editor takes typing only with the access level the limit needs.

#include "halvane/windowkit/SetupDialog.h"

namespace halvane {

class frmTrackingLimitSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmTrackingLimitSetup(QWidget* parent = nullptr);
    static constexpr int kParam = 23;

protected:
    /// Editing follows the node's access level (the editors' parameters need level 2).
    bool followsAccessLevel() const override { return true; }
    void UpdateEnabling() override;
    void bindMore() override { UpdateEnabling(); }
    QList<controls::ParamEditor*> editors() const override { return {m_paramItem}; }

private:
    controls::ParamEditor* m_paramItem = nullptr;
};

} // namespace halvane
