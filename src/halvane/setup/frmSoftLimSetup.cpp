/*
 * Two editors for the limits, parameters 414 and 415, sit under a check box that stands for one
 * bit of "Limit Switch Mode" in a working copy of 171. The check box state drives UpdateEnabling,
 * and the values in the editors drive UpdateLimitNotes, so the box must be set before the first
 * and the editors bound before the second. Toggles, changes of the copy and changes of access
 * level all lead back through UpdateEnabling.
 */
#include "halvane/setup/frmSoftLimSetup.h"

#include "controls/ParamEditor.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmSoftLimSetup::frmSoftLimSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmSoftLimSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":18241:"));
        auto* top = new QVBoxLayout(this);
        m_frame = new QGroupBox(QStringLiteral(":18242:"), this);
        m_frame->setObjectName(QStringLiteral("frameSoftLimits"));
        auto* inFrame = new QVBoxLayout(m_frame);
        m_check = new QCheckBox(QStringLiteral(":18243:"), m_frame);
        m_check->setObjectName(QStringLiteral("chkEnableSoftLimits"));
        inFrame->addWidget(m_check);
        const QString name = QStringLiteral("ParamItems");
        // Both editors share one name and differ by index, 0 for parameter 414 and 1 for 415; the
        // rest of the class relies on this order in m_paramItems.
        m_paramItems << makeEditor(m_frame, name, 414, 0, 1300, QStringLiteral("Software limit 1"))
                     << makeEditor(m_frame, name, 415, 1, 1300, QStringLiteral("Software limit 2"));
        m_paramItems[0]->setParamKey(QStringLiteral("SoftLim1"));
        m_paramItems[1]->setParamKey(QStringLiteral("SoftLim2"));
        for (auto* e : m_paramItems) {
            e->setUseLimits(true);
            inFrame->addWidget(e);
            connect(e, &controls::ParamEditor::Change, this, [this](int index) {
                if (index < 2) netlib::skipFailure([this] { UpdateLimitNotes(); });
            });
        }
        m_warnLbl = makeLabel(QStringLiteral("warnLbl"), QStringLiteral(":17013:"), m_frame);
        m_warnLbl->setStyleSheet(QStringLiteral("color: #c00000"));
        m_infoLbl = makeLabel(QStringLiteral("infoLbl"), QStringLiteral(":17014:"), m_frame);
        inFrame->addWidget(m_warnLbl);
        inFrame->addWidget(m_infoLbl);
        top->addWidget(m_frame);
        addButtons(top);
        setMinimumWidth(440);
        connect(m_check, &QCheckBox::toggled, this, [this] {
            // The box is also set by code, which fires toggled as well; while the dialog is busy,
            // that must not write the mode.
            if (!isBusy()) netlib::skipFailure([this] { chkEnableSoftLimits_Click(); });
        });
        localizeCaptions();
    });
}

// True when both limits lie on the same side of zero. 500 and 1200 give true, as do -3 and -8;
// -500 and 1200 give false. A limit of exactly 0 has no side and gives false at once.
bool frmSoftLimSetup::limitNotesShown(double a, double b) {
    if (a == 0 || b == 0) return false;
    return (a > 0) == (b > 0);
}

void frmSoftLimSetup::resetDesign() {
    m_check->setChecked(false);
    m_check->setEnabled(true);
    m_frame->setEnabled(true);
}

void frmSoftLimSetup::bindMore() {
    netlib::skipFailure([this] {
        netlib::ValueObj* copy = AddWorkingCopy(m_node->Param(171));
        m_swLimEnableFld = copy ? copy->Field(QStringLiteral("Limit Switch Mode")) : nullptr;
        followCopy(copy, [this] {
            // Bit 4 of the field holds the state of the soft limits; the other bits do not affect
            // the box. A value of 5 checks it, a value of 3 does not.
            if (m_swLimEnableFld) m_check->setChecked((m_swLimEnableFld->FieldVal() & 4) != 0);
            UpdateEnabling();
            UpdateLimitNotes();
        });
    });
    netlib::skipFailure([this] {
        if (m_swLimEnableFld) m_check->setChecked((m_swLimEnableFld->FieldVal() & 4) != 0);
    });
    // Follows the setting of the box, because UpdateEnabling reads the box and not the field. Each
    // step has its own skipFailure so that one failure does not hold up the others.
    netlib::skipFailure([this] { UpdateEnabling(); });
    netlib::skipFailure([this] { EnableSoftLimitCheck(); });
    netlib::skipFailure([this] { UpdateLimitNotes(); });
}

void frmSoftLimSetup::EnableSoftLimitCheck() {
    m_check->setEnabled(m_canEdit);
}

void frmSoftLimSetup::UpdateEnabling() {
    const bool limitsOn = m_canEdit && m_check->isChecked();
    for (auto* e : m_paramItems)
        e->setEditorEnabled(limitsOn && e->ValueObjRef());
    m_warnLbl->setEnabled(limitsOn);
    m_infoLbl->setEnabled(limitsOn);
    m_frame->setEnabled(m_canEdit);
}

void frmSoftLimSetup::accessLevelChanged() {
    EnableSoftLimitCheck();
    UpdateEnabling();
}

void frmSoftLimSetup::UpdateLimitNotes() {
    netlib::ValueObj* a = m_paramItems[0]->ValueObjRef();
    netlib::ValueObj* b = m_paramItems[1]->ValueObjRef();
    // The comparison uses the displayed values, so the notes agree with the signs the user sees.
    // With either value missing, both notes are hidden.
    const bool shown = a && b && limitNotesShown(a->DisplayValue()->DblValue(), b->DisplayValue()->DblValue());
    m_warnLbl->setVisible(shown);
    m_infoLbl->setVisible(shown);
}

void frmSoftLimSetup::chkEnableSoftLimits_Click() {
    if (m_swLimEnableFld)
        netlib::skipFailure([this] {
            // The new mode is worked out from the field's current value and the box, because the
            // field carries more than this one bit.
            m_swLimEnableFld->setFieldVal(switchedMode(m_swLimEnableFld->FieldVal(), m_check->isChecked()));
        });
    // Runs even if the write above failed, so the editors follow the box in either case.
    UpdateEnabling();
    UpdateLimitNotes();
}

void frmSoftLimSetup::ReleaseNodeRefs() {
    m_swLimEnableFld = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

} // namespace halvane
