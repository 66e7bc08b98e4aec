#pragma once
// The input filtering dialog: working copies of the filter time constants of
// input A (337) and input B (264); OK writes 337, then 264. In the two
// "Follow Digital" operating modes input B's editor stays unbound.

#include "halvane/windowkit/SetupDialog.h"

namespace halvane {

class frmFiltering : public SetupDialog {
    Q_OBJECT
public:
    explicit frmFiltering(QWidget* parent = nullptr);
    /// Input B's editor is left unbound in an operating mode of that text.
    static bool inputBUnused(const QString& modeText);

protected:
    void BindNode(netlib::PhysDriveObj* node) override;

private:
    controls::ParamEditor* m_itemA = nullptr;
    controls::ParamEditor* m_itemB = nullptr;
};

} // namespace halvane
