/*
 * Builds a dialog with two parameter editors, for 337 and 264, and binds each to a working copy
 * taken from the attached node. The constructor leaves the editors unbound; BindNode connects them
 * and disables an editor whose copy could not be taken. The editor of 264 also stays unbound in
 * two operating modes, which inputBUnused recognises by their text.
 */
#include "halvane/setup/frmFiltering.h"

#include "controls/ParamEditor.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmFiltering::frmFiltering(QWidget* parent) : SetupDialog(QStringLiteral("frmFiltering"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17720:"));
        auto* top = new QVBoxLayout(this);
        auto* frame = new QGroupBox(QStringLiteral("Settings"), this);
        frame->setObjectName(QStringLiteral("InFiltering"));
        auto* inFrame = new QVBoxLayout(frame);
        const QString name = QStringLiteral("ParamItem");
        m_itemA = makeEditor(frame, name, 337, 1, 1000, QStringLiteral(":17722:"), QStringLiteral(":17724:"));
        m_itemA->setParamKey(QStringLiteral("InAFiltTC"));
        m_itemB = makeEditor(frame, name, 264, 2, 1000, QStringLiteral(":17723:"), QStringLiteral(":17724:"));
        inFrame->addWidget(m_itemA);
        inFrame->addWidget(m_itemB);
        top->addWidget(frame);
        top->addWidget(makeLabel(QStringLiteral("overviewLbl"), QStringLiteral(":17721:")));
        addButtons(top);
        setMinimumWidth(460);
        // Runs last, so that the widgets holding captions such as ":17722:" already exist.
        localizeCaptions();
    });
}

// A case-sensitive substring test: the phrase may stand anywhere in the mode text.
bool frmFiltering::inputBUnused(const QString& modeText) {
    return modeText.contains(QLatin1String("Follow Digital Torque"), Qt::CaseSensitive) ||
           modeText.contains(QLatin1String("Follow Digital Velocity"), Qt::CaseSensitive);
}

void frmFiltering::BindNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    clearWorkingCopies();
    // Each copy is bound and written only when it could be taken.
    netlib::ValueObj* a = nullptr;
    netlib::ValueObj* b = nullptr;
    netlib::skipFailure([&] { a = AddWorkingCopy(node->Param(337)); });
    netlib::skipFailure([&] { b = AddWorkingCopy(node->Param(264)); });
    m_itemA->setValueObjRef(a);
    m_itemA->setEditorEnabled(a != nullptr);
    netlib::FieldObj* mode = nullptr;
    netlib::skipFailure([&] { mode = node->Param(171)->Field(QStringLiteral("Operational Mode")); });
    // A mode field that was not found counts as a mode that uses input B, so the editor then
    // depends on the copy alone.
    const bool bindB = !mode || !inputBUnused(mode->ValueText());
    // The copy of 264 has been taken even when its editor is not bound to it.
    m_itemB->setValueObjRef(bindB ? b : nullptr);
    m_itemB->setEditorEnabled(bindB && b);
}

} // namespace halvane
