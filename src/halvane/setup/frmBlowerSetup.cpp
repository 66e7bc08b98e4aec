/*
 * Lets the user choose between running a motor with or without a blower, and writes the RMS limit
 * and the "Using Blower" flag to match. BindNode notes which of two motor classes the node has and
 * shows the stored flag; commit compares the chosen option with that flag and does nothing when
 * they agree. Both directions deal with the limit first and the flag second, so the flag is not
 * changed ahead of the limit it depends on. The default limit for "No Blower" is loaded into a
 * local parameter copy before it reaches the node.
 */
#include "halvane/setup/frmBlowerSetup.h"

#include "controls/SSOption.h"
#include "halvane/foundation/localParameters.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

frmBlowerSetup::frmBlowerSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmBlowerSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral("Blower Kit Setup"));
        auto* top = new QVBoxLayout(this);
        top->addWidget(makeLabel(QStringLiteral("Label"),
                                 QStringLiteral("Select \"Blower\" if you have attached a Dalvor blower kit (p/n "
                                                "AIRMOD-7K19T) to your motor. This will increase the available "
                                                "continuous torque and power of motors that are compatible with the "
                                                "blower option.")));
        // The position in m_options equals the flag's value: 0 is "No Blower" and 1 is "Blower".
        // ShowMotorChoice and commit index the list on that basis.
        for (int i = 0; i < 2; ++i) {
            auto* o = new controls::SSOption(i == 0 ? QStringLiteral("No Blower") : QStringLiteral("Blower"), i, this);
            o->setObjectName(QStringLiteral("optBlower"));
            top->addWidget(o);
            m_options << o;
        }
        // "WARNING:" in bold dark red at the start of the warning text.
        auto* warning = makeLabel(QStringLiteral("Label"),
                                  QStringLiteral("<span style=\"color:#c00000; font-weight:bold\">WARNING:</span> Do "
                                                 "not select \"Blower\" without using a Dalvor blower kit (or other "
                                                 "suitable external cooling). Doing so will result in thermal "
                                                 "shutdowns and reduced motor life."));
        warning->setTextFormat(Qt::RichText);
        top->addWidget(warning);
        addButtons(top, QStringLiteral("&OK"), QStringLiteral("Cancel"));
        setMinimumWidth(460);
    });
}

QString frmBlowerSetup::noticeText() {
    return QStringLiteral("The continuous torque and power of your particular motor model are limited by factors "
                          "other than maximum temperature. Adding a blower will reduce the motor\u2019s temperature, "
                          "but not increase its output.");
}

// Splits the text at hyphens and looks at the fifth character of the third part. "AB-CD-12345" has
// 5 there and needs no notice; "AB-CD-12342" has 2, which is below 3, and does; "AB-CDYOX-12345"
// does because of the ending of its second part.
bool frmBlowerSetup::modelNeedsNotice(const QString& modelText) {
    const QStringList parts = modelText.split(u'-');
    // Text that does not fit the pattern counts as needing the notice. This includes an empty
    // string, which splits into a single part.
    if (parts.size() < 3 || parts[2].size() < 5 || !parts[2][4].isDigit()) return true;
    return parts[2][4].digitValue() < 3 || parts[1].endsWith(QLatin1String("YOX"));
}

void frmBlowerSetup::resetDesign() {
    for (auto* o : m_options)
        o->setEnabled(true);
}

void frmBlowerSetup::BindNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    // Both class pointers are cleared before the type test. Otherwise a change from one class to
    // the other would leave the earlier pointer set, and classNode prefers m_brixelNode. A node of
    // another type leaves both null.
    m_brixelNode = nullptr;
    m_zorbNode = nullptr;
    const QString type = node->typeName();
    if (type == QLatin1String("nodeBrixelMotor"))
        m_brixelNode = node;
    else if (type == QLatin1String("nodeZORBMotor"))
        m_zorbNode = node;
    ShowMotorChoice();
}

// A missing node or a failed read shows "No Blower", since the local flag starts as false. The
// value shown is also kept in m_foundBlower, which commit uses to tell a real change from an
// untouched dialog.
void frmBlowerSetup::ShowMotorChoice() {
    bool blower = false;
    netlib::skipFailure(
        [&] { blower = m_node && m_node->Param(170)->Field(QStringLiteral("Using Blower"))->FieldVal() == 1; });
    BusyGuard busy(*this);
    m_options[blower ? 1 : 0]->setValue(1);
    m_foundBlower = blower;
}

bool frmBlowerSetup::refuseChoice(const std::vector<Write>& writes) {
    if (!refuseHeld(writes)) return false;
    // The choice the motor refused goes: the options show what it keeps.
    ShowMotorChoice();
    return true;
}

netlib::PhysDriveObj* frmBlowerSetup::classNode() const {
    if (m_brixelNode) return m_brixelNode;
    return m_zorbNode;
}

// Loads the class default into the local copy's 447 and then writes that number to the node's own
// 447. A node of another class gives false before anything is loaded.
bool frmBlowerSetup::RestoreRMSLim(const netlib::UserEdit& user) {
    netlib::PhysDriveObj* node = classNode();
    if (!node) return false;
    localParameters params;
    params.NodeRef(node);
    netlib::ValueObj* target = params.LclParameter(447);
    bool ok = false;
    node->LoadDefaultRMSLim(target, ok);
    // Nothing is written while the node is not ready: then nothing was restored.
    if (!node->IsReady()) return false;
    node->Param(447)->Value()->setDblValue(target->Value()->DblValue(), user);
    return ok;
}

// Uses the same local copy as RestoreRMSLim but stops before the write. commit needs the number
// beforehand, to ask whether the write would be refused.
double frmBlowerSetup::GetDefaultRMS() {
    netlib::PhysDriveObj* node = classNode();
    if (!node) return -1;
    localParameters params;
    params.NodeRef(node);
    netlib::ValueObj* target = params.LclParameter(447);
    bool ok = false;
    node->LoadDefaultRMSLim(target, ok);
    return target->Value()->DblValue();
}

// Returning false keeps the dialog open; true means there is nothing left to do. The unchanged
// choice is tested before any message or write, so pressing OK on an untouched dialog has no
// effect on the motor.
bool frmBlowerSetup::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    netlib::PhysDriveObj* node = m_node;
    // The choice the dialog found is not written again.
    if (m_options[1]->isChecked() == m_foundBlower) return true;
    auto setFlag = [this](int value) {
        return fieldWrite(170, QStringLiteral("Using Blower"), value, QStringLiteral("\"Using Blower\" (parameter 170)"));
    };
    if (m_options[1]->isChecked()) {
        QString model;
        // If the model text cannot be read, model stays empty, and modelNeedsNotice then asks for
        // the notice.
        netlib::skipFailure([&] { model = node->ModelText(); });
        if (modelNeedsNotice(model) &&
            platform::Dialogs::instance().msgBox(noticeText(), platform::Msg::OKCancel, QStringLiteral("NOTICE")) !=
                platform::Msg::OK)
            return false; // nothing written, the dialog stays open
        // The limit comes before the flag, and StopAtFirst ends the run at a failure, so the flag
        // is not set when the raised limit did not go through.
        const std::vector<Write> writes{paramWrite(447, kBlowerRmsLimit), setFlag(1)};
        if (refuseChoice(writes)) return false;
        return runWrites(writes, CommitRule::StopAtFirst);
    }
    // "No Blower": the flag is cleared only when the default limit is back in the node; neither
    // is written while a procedure holds one of them.
    if (refuseChoice({paramWrite(447, GetDefaultRMS()), setFlag(0)})) return false;
    bool restored = false;
    QString why;
    // A thrown error and a plain false result lead to the same message below; the error's text is
    // added on a second line when there is one.
    try {
        const netlib::UserEdit user;
        restored = RestoreRMSLim(user);
    } catch (const std::exception& e) {
        why = QString::fromLocal8Bit(e.what());
    }
    if (!restored) {
        platform::Dialogs::instance().msgBox(
            QStringLiteral("The motor's default RMS limit could not be restored, so \"Using Blower\" was left "
                           "unchanged.%1")
                .arg(why.isEmpty() ? QString() : QStringLiteral("\n") + why),
            platform::Msg::Exclamation, windowTitle());
        return false;
    }
    // Reached after the limit has been restored, so the flag is the one write left.
    return runWrites({setFlag(0)}, CommitRule::StopAtFirst);
}

// Clearing m_node is what makes a later commit report the release and return without writing.
void frmBlowerSetup::ReleaseNodeRefs() {
    dropNetwork();
    m_node = nullptr;
}

} // namespace halvane
