/*
 * A single check box edits one field in the working copy of parameter 170, and the base dialog
 * carries that copy to the node. bindMore finds the field and sets the box from it; from then on a
 * toggle writes the field, and a change of the copy sets the box again. m_field links the two
 * directions and is null whenever no field is bound, which turns toggles into mere display
 * changes.
 */
#include "halvane/setup/frmRegenSetup.h"

#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmRegenSetup::frmRegenSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmRegenSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral("Pavequor (Pqx) Setup"));
        auto* top = new QVBoxLayout(this);
        m_check = new QCheckBox(QStringLiteral("Enable Pavequor"), this);
        m_check->setObjectName(QStringLiteral("chkEnableRegen"));
        top->addWidget(m_check);
        top->addWidget(makeLabel(QStringLiteral("overviewLbl"),
                                 QStringLiteral("If you experience over-voltage shutdowns due to regenerated energy (this can "
                                                "occur while decelerating a large inertial and/or gravitational load), the "
                                                "Pqx\u2122 feature can be enabled to allow Brixel to internally absorb some "
                                                "of the regenerated energy. (As a side effect, the motor will run somewhat "
                                                "hotter, and show a higher RMS torque level.)\n\nIf you still experience "
                                                "regen-related, over-voltage shutdowns after enabling Pqx, you can use an "
                                                "external regeneration shunt (available from Dalvor), and disable Pqx.")));
        addButtons(top, QStringLiteral("&OK"), QStringLiteral("Cancel"));
        setMinimumWidth(460);
        connect(m_check, &QCheckBox::toggled, this, [this](bool on) {
            // toggled also fires when code sets the box, unlike clicked, so changes made while the
            // dialog is busy or without a bound field are ignored here.
            if (isBusy() || !m_field) return;
            netlib::skipFailure([&] { m_field->setFieldVal(on ? 1 : 0); });
        });
        localizeCaptions();
    });
}

void frmRegenSetup::resetDesign() {
    m_check->setChecked(false);
}

void frmRegenSetup::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // The network first (the supervisor), then the node.
    netlib::skipFailure([&] { BindNetwork(theNet); });
    netlib::skipFailure([&] { BindNode(theNode); });
}

bool frmRegenSetup::nodeEditRight() const {
    // The order matters: the node pointer is tested before it is used, and the general edit right
    // counts only if the node has parameter 136.
    return m_node && m_node->ParamExists(136) && editRightOf(m_node);
}

void frmRegenSetup::bindMore() {
    // Cleared first, so that if the lookup fails the box does not stay tied to a field of the
    // previous node.
    m_field = nullptr;
    netlib::skipFailure([this] {
        netlib::ValueObj* copy = AddWorkingCopy(m_node->Param(170));
        if (copy) m_field = copy->Field(QStringLiteral("Pqx Enable"));
        followCopy(copy, [this] { m_check->setChecked(m_field && m_field->FieldVal() == 1); });
    });
    // Only the value 1 checks the box. This stands in its own skipFailure so that it still runs
    // when making the copy failed, and then shows the box unchecked.
    netlib::skipFailure([this] { m_check->setChecked(m_field && m_field->FieldVal() == 1); });
    UpdateEnabling();
}

void frmRegenSetup::UpdateEnabling() {
    m_check->setEnabled(m_canEdit);
}

void frmRegenSetup::ReleaseNodeRefs() {
    // From here on a toggle finds no field and writes nothing.
    m_field = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

} // namespace halvane
