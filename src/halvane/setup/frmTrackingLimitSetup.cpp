/*
 * Builds a dialog around a single editor and leaves binding and saving to SetupDialog; what it
 * decides itself is when the editor takes typing, a rule that bindMore applies on binding.
 */
#include "halvane/setup/frmTrackingLimitSetup.h"

#include "controls/ParamEditor.h"
#include "netlib/api/PhysDriveObj.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmTrackingLimitSetup::frmTrackingLimitSetup(QWidget* parent)
    : SetupDialog(QStringLiteral("frmTrackingLimitSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17730:"));
        auto* top = new QVBoxLayout(this);
        auto* frame = new QGroupBox(QStringLiteral("Settings"), this);
        frame->setObjectName(QStringLiteral("Frame1"));
        auto* inFrame = new QVBoxLayout(frame);
        m_paramItem = makeEditor(frame, QStringLiteral("ParamItem"), kParam, 0, 1200);
        inFrame->addWidget(m_paramItem);
        top->addWidget(frame);
        top->addWidget(makeLabel(QStringLiteral("overviewLbl"), QStringLiteral(":17731:")));
        addButtons(top);
        setMinimumWidth(420);
        localizeCaptions();
    });
}

void frmTrackingLimitSetup::UpdateEnabling() {
    // An editor is enabled only when it is bound to a value, the dialog may edit and the access
    // level admits its parameter; one missing condition locks it.
    for (controls::ParamEditor* e : editors())
        e->setEditorEnabled(e->ValueObjRef() && m_canEdit && levelAllows(e->Parameter()));
}

} // namespace halvane
