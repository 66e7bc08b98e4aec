/*
 * Edits what the motor does when it is disabled: a delay (410) and a stopping behaviour, a field
 * of 171. BindNode puts both parameters in a localParameters buffer, and the editor and options
 * work on those copies. The ramp rate beside option 1 is different: it is read from the node,
 * follows its changes and is never written by OK. The editor and the field refer into the buffer,
 * so they must be let go before it is reset, whether on rebinding, release or destruction.
 * commit() writes the two copies only when the motor reports ready.
 */
#include "halvane/setup/frmOnDisableSetup.h"

#include "common/ControlTypes.h"
#include "controls/ParamEditor.h"
#include "controls/SSOption.h"
#include "halvane/foundation/localParameters.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace {
// The order matches the "Disable Behavior" values 0 to 2. These captions stand only until BindNode
// replaces them with the field's own value names.
const char* const kDesignedOptions[] = {"Dynamic Brake", "Ramp to Stop", "Coast to Stop"};
}

frmOnDisableSetup::frmOnDisableSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmOnDisableSetup"), parent) {
    construct(
        [this] {
            setWindowTitle(QStringLiteral(":17715:"));
            auto* top = new QVBoxLayout(this);

            m_delayFrame = new QGroupBox(QStringLiteral(":17713:"), this);
            m_delayFrame->setObjectName(QStringLiteral("disableDelayFrame"));
            auto* delay = new QGridLayout(m_delayFrame);
            delay->addWidget(makeLabel(QStringLiteral("Label3"), QStringLiteral(":17716:"), m_delayFrame), 0, 0);
            // Made for parameter 0 and without a copy; BindNode later hands it the copy of 410.
            m_paramItem = makeEditor(m_delayFrame, QStringLiteral("ParamItems"), 0, 0, 1000);
            // The labels around the field say what it is and its unit.
            for (const char* part : {"description", "unit"})
                if (auto* l = m_paramItem->findChild<QLabel*>(QString::fromLatin1(part))) l->hide();
            delay->addWidget(m_paramItem, 0, 1);
            delay->addWidget(makeLabel(QStringLiteral("Label2"), QStringLiteral(":17738:"), m_delayFrame), 0, 2);
            delay->addWidget(makeLabel(QStringLiteral("Label"), QStringLiteral(":17717:"), m_delayFrame), 1, 0, 1, 3);
            top->addWidget(m_delayFrame);

            m_howToStopFrame = new QGroupBox(QStringLiteral(":17718:"), this);
            m_howToStopFrame->setObjectName(QStringLiteral("howToStopFrame"));
            auto* how = new QVBoxLayout(m_howToStopFrame);
            m_disableFrame = new QGroupBox(QStringLiteral(":17719:"), m_howToStopFrame);
            m_disableFrame->setObjectName(QStringLiteral("disableFrame"));
            auto* options = new QGridLayout(m_disableFrame);
            // i is at once the option's index, its grid row and the field value. The ramp labels
            // are therefore placed in row 1, beside the option that UpdateRampEnabling() tests.
            for (int i = 0; i < 3; ++i) {
                auto* o = new controls::SSOption(QString::fromLatin1(kDesignedOptions[i]), i, m_disableFrame);
                o->setObjectName(QStringLiteral("fieldOption"));
                options->addWidget(o, i, 0);
                connect(o, &controls::SSOption::Click, this, [this](int index, int value) {
                    if (value == 1 && !isBusy()) netlib::skipFailure([&] { fieldOption_Click(index); });
                });
                m_options << o;
            }
            m_rampStopLbl = makeLabel(QStringLiteral("rampStopLbl"), QStringLiteral(":17747:"), m_disableFrame);
            m_rampStopValue = makeLabel(QStringLiteral("rampStopValue"), QStringLiteral("20,000,000"), m_disableFrame);
            m_rampStopUnits = makeLabel(QStringLiteral("rampStopUnits"), QStringLiteral("Mctns/sec^2"), m_disableFrame);
            m_rampStopValue->setWordWrap(false);
            m_rampStopUnits->setWordWrap(false);
            auto* ramp = new QHBoxLayout;
            ramp->addWidget(m_rampStopLbl, 1);
            ramp->addWidget(m_rampStopValue);
            ramp->addWidget(m_rampStopUnits);
            options->addLayout(ramp, 1, 1);
            how->addWidget(m_disableFrame);
            top->addWidget(m_howToStopFrame);

            top->addWidget(makeLabel(QStringLiteral("overviewLbl"), QStringLiteral(":17714:")));
            addButtons(top);
            setMinimumWidth(560);
        },
        QStringLiteral("frmOnDisable"));
}

frmOnDisableSetup::~frmOnDisableSetup() {
    // The editor lets go of its copy before the buffer goes.
    m_paramItem->setValueObjRef(nullptr);
}

void frmOnDisableSetup::resetDesign() {
    // Puts back the captions that an earlier node's value names replaced.
    for (int i = 0; i < m_options.size(); ++i) {
        m_options[i]->setText(QString::fromLatin1(kDesignedOptions[i]));
        m_options[i]->setEnabled(true);
    }
}

void frmOnDisableSetup::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    BusyGuard busy(*this);
    // Each step has its own guard, so a failure while binding the node does not keep the network
    // from being bound.
    netlib::skipFailure([&] { BindNode(theNode); });
    netlib::skipFailure([&] { BindNetwork(theNet); });
}

void frmOnDisableSetup::BindNode(netlib::PhysDriveObj* node) {
    // A reused instance keeps nothing of its last node: no edit right, no copies.
    m_canEdit = false;
    // The editor must drop its copy before reset() destroys the buffer that holds it.
    m_paramItem->setValueObjRef(nullptr);
    m_fldDisableBehavior = nullptr;
    m_lclParams.reset();
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) {
        UpdateEnabling();
        return;
    }
    m_lclParams = std::make_unique<localParameters>();
    m_lclParams->NodeRef(node);
    refreshEditRight();
    netlib::ValueObj* copy171 = m_lclParams->LclParameter(171);
    rememberOriginal(copy171);
    m_fldDisableBehavior = copy171 ? copy171->Field(QStringLiteral("Disable Behavior")) : nullptr;
    for (int i = 0; i < 3; ++i)
        m_options[i]->setText(m_fldDisableBehavior->ValueName(i));
    // Used for the first display and again whenever the copy is put back. A missing field counts
    // as -1; that, or a value such as 3, fails the range test and leaves the options as they are,
    // while the ramp labels are still updated.
    const auto showBehavior = [this] {
        const std::int64_t k = m_fldDisableBehavior ? m_fldDisableBehavior->FieldVal() : -1;
        if (k >= 0 && k < m_options.size()) m_options[int(k)]->setValue(1);
        UpdateRampEnabling();
    };
    showBehavior();
    // A refused OK puts the motor's value back into the copy: the options follow it.
    followCopy(copy171, showBehavior);
    // Without this, a rate object from the previous binding would go on refreshing the labels, and
    // rebinding the same node would connect it twice.
    if (m_decelRate) disconnect(m_decelRate, nullptr, this, nullptr);
    m_decelRate = node->StimGen()->AccelLimit();
    if (m_decelRate)
        connect(m_decelRate, &netlib::ValueObj::ContentChanged, this,
                [this] { netlib::skipFailure([this] { decelRateChanged(); }); });
    // The signal reports only later changes, so the first value has to be fetched here.
    decelRateChanged();
    m_paramItem->setValueObjRef(m_lclParams->LclParameter(410));
    rememberOriginal(m_lclParams->LclParameter(410));
    UpdateEnabling();
}

void frmOnDisableSetup::decelRateChanged() {
    if (!m_decelRate) return;
    m_rampStopValue->setText(m_decelRate->DisplayValue()->Text());
    m_rampStopUnits->setText(m_decelRate->DisplayValue()->UnitText());
}

void frmOnDisableSetup::fieldOption_Click(int index) {
    // Only the copy changes here; the motor gets the value on OK.
    if (m_fldDisableBehavior) m_fldDisableBehavior->setFieldVal(index);
    UpdateRampEnabling();
}

void frmOnDisableSetup::UpdateEnabling() {
    // The walk also reaches the three ramp labels and enables them by edit right alone.
    // UpdateRampEnabling() has to run last to narrow that: with option 0 checked they end up
    // disabled even when editing is allowed.
    for (auto* w : findChildren<QWidget*>()) {
        const QString type = common::ControlTypes::TypeName(w);
        if (type == QLatin1String("ParamEditor"))
            static_cast<controls::ParamEditor*>(w)->setEditorEnabled(m_canEdit && m_paramItem->ValueObjRef());
        else if (type == QLatin1String("Label") || type == QLatin1String("SSOption"))
            w->setEnabled(m_canEdit);
    }
    m_delayFrame->setEnabled(m_canEdit);
    colourFrameCaption(m_disableFrame, m_canEdit);
    m_howToStopFrame->setPalette(m_delayFrame->palette());
    UpdateRampEnabling();
}

void frmOnDisableSetup::UpdateRampEnabling() {
    const bool on = m_canEdit && m_options[1]->isChecked();
    m_rampStopLbl->setEnabled(on);
    m_rampStopValue->setEnabled(on);
    m_rampStopUnits->setEnabled(on);
}

bool frmOnDisableSetup::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    if (!m_canEdit || !m_lclParams) return true;
    // ready starts false, so a failing IsReady() counts as not ready: the user gets the message
    // and false is returned with nothing written.
    bool ready = false;
    netlib::skipFailure([&] { ready = m_node->IsReady(); });
    if (!ready) {
        platform::Dialogs::instance().msgBox(
            QStringLiteral("Nothing was written: the motor is not ready. Try again when it is."),
            platform::Msg::Exclamation, windowTitle());
        return false;
    }
    QList<netlib::ValueObj*> copies;
    // 171 is listed before 410, and with StopAtFirst that order matters when a write is refused. A
    // copy that can't be fetched is left out of the list.
    for (int n : {171, 410})
        netlib::skipFailure([&] { copies << m_lclParams->LclParameter(n); });
    return commitCopies(copies, CommitRule::StopAtFirst);
}

void frmOnDisableSetup::ReleaseNodeRefs() {
    // The buffer goes with the node, so nothing of it can be committed later.
    if (m_decelRate) disconnect(m_decelRate, nullptr, this, nullptr);
    // The rate, editor and field are let go before the buffer is reset. The edit right is cleared
    // before UpdateEnabling(), so that call disables the controls, and a later OK takes the
    // released path in commit().
    m_decelRate = nullptr;
    m_paramItem->setValueObjRef(nullptr);
    m_fldDisableBehavior = nullptr;
    m_lclParams.reset();
    dropNetwork();
    m_node = nullptr;
    m_canEdit = false;
    UpdateEnabling();
}

} // namespace halvane
