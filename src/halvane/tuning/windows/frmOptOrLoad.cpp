/*
 * Builds the chooser's label and three buttons, and turns each click into a number handed to
 * answer(): 0 for Cancel, 1 for a file, 2 for the auto-tune. The motor itself is left to
 * ConnectPrompt, which attachSteps() reaches through bindPrompt(). A new opening creates no
 * widgets; resetDesign() restores the base state and the focus.
 */
#include "halvane/tuning/windows/frmOptOrLoad.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

// The 3 is the exit value for a motor that stopped answering, kept apart from the buttons' 0 to 2
// so that the caller can tell it from a Cancel.
frmOptOrLoad::frmOptOrLoad(QWidget* parent)
    : ConnectPrompt(QStringLiteral("frmOptOrLoad"), 3, /*errorMeansLost=*/false, parent) {
    construct([this] {
        setWindowTitle(QStringLiteral(":17800:Modify Tuning"));
        auto* top = new QVBoxLayout(this);
        // Holds the window at its size hint, so it follows the length of the texts and the user
        // cannot resize it.
        top->setSizeConstraint(QLayout::SetFixedSize);
        top->setSpacing(12);
        auto* descrLbl =
            makeLabel(QStringLiteral("descrLbl"), QStringLiteral(":17801:Do you want to run ..."));
        descrLbl->setFixedWidth(360);
        top->addWidget(descrLbl);
        auto* row = new QHBoxLayout;
        optCmd = new QPushButton(QStringLiteral("Run Auto-Tune..."), this);
        optCmd->setObjectName(QStringLiteral("optCmd"));
        loadCmd = new QPushButton(QStringLiteral("Load File..."), this);
        loadCmd->setObjectName(QStringLiteral("loadCmd"));
        cancelCmd = new QPushButton(QStringLiteral("Cancel"), this);
        cancelCmd->setObjectName(QStringLiteral("CancelCmd"));
        // The chooser follows an Esc at the on-connect question at once: a key typed next
        // without looking answers Cancel, never the wizard or a load (Tab reaches them).
        cancelCmd->setDefault(true);
        row->addWidget(optCmd);
        row->addWidget(loadCmd);
        row->addStretch(1);
        row->addWidget(cancelCmd);
        top->addLayout(row);

        connect(optCmd, &QPushButton::clicked, this, [this] { optCmd_Click(); });
        connect(loadCmd, &QPushButton::clicked, this, [this] { loadCmd_Click(); });
        connect(cancelCmd, &QPushButton::clicked, this, [this] { CancelCmd_Click(); });
        localizeCaptions();
    });
}

frmOptOrLoad::~frmOptOrLoad() = default;

// The base resets first, so the focus set here is not undone by it.
void frmOptOrLoad::resetDesign() {
    ConnectPrompt::resetDesign();
    // At every opening the keyboard starts on Cancel.
    cancelCmd->setFocus(Qt::OtherFocusReason);
}

void frmOptOrLoad::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    bindPrompt(theNet, theNode);
}

void frmOptOrLoad::CancelCmd_Click() {
    answer(0);
}

void frmOptOrLoad::loadCmd_Click() {
    answer(1);
}

void frmOptOrLoad::optCmd_Click() {
    answer(2);
}

} // namespace halvane
