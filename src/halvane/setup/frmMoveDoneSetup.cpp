/*
 * Lays out three parameter editors in one frame and enables each by copy, edit right and access
 * level; SetupDialog reaches them through editors().
 */
#include "halvane/setup/frmMoveDoneSetup.h"

#include "controls/ParamEditor.h"
#include "netlib/api/PhysDriveObj.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmMoveDoneSetup::frmMoveDoneSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmMoveDoneSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17705:"));
        auto* top = new QVBoxLayout(this);
        auto* frame = new QGroupBox(QStringLiteral("Settings"), this);
        frame->setObjectName(QStringLiteral("Frame1"));
        auto* inFrame = new QVBoxLayout(frame);
        const QString name = QStringLiteral("ParamItems");
        // The append order is relied on: index 1 below must be the editor of 372, and OK writes
        // the copies in list order, 31, 372, then 43.
        m_paramItems << makeEditor(frame, name, 31, 0, 1200) << makeEditor(frame, name, 372, 1, 1200)
                     << makeEditor(frame, name, 43, 2, 1200, {}, QStringLiteral(":17724:"));
        m_paramItems[1]->setParamKey(QStringLiteral("Vel In-Range Pct"));
        for (auto* e : m_paramItems)
            inFrame->addWidget(e);
        top->addWidget(frame);
        top->addWidget(makeLabel(QStringLiteral("overviewLbl"), QStringLiteral(":17706:")));
        addButtons(top);
        setMinimumWidth(460);
        localizeCaptions();
    });
}

void frmMoveDoneSetup::ReleaseControl() {
    // Only the node goes; OK then writes nothing.
    m_node = nullptr;
}

void frmMoveDoneSetup::UpdateEnabling() {
    // An editor without a copy stays disabled even with the edit right, and each parameter's level
    // is tested separately, so one can be locked beside an open neighbour.
    for (controls::ParamEditor* e : editors())
        e->setEditorEnabled(e->ValueObjRef() && m_canEdit && levelAllows(e->Parameter()));
}

} // namespace halvane
