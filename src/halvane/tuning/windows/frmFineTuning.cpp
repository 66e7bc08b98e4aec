/*
 * Shows a motor's fine tuning position on a slider and its enable field on a check box, and writes
 * the user's changes back. BindNode() fetches both objects and connects their change signals,
 * dropValues() undoes that, and UpdateEnabling() greys the controls whenever a condition of
 * controlsEnabled() fails. The flag m_initializing marks changes made by the program, and both
 * edit handlers return while it is set. A write that is refused or throws is followed by a restore
 * from the motor's value.
 */
#include "halvane/tuning/windows/frmFineTuning.h"

#include "common/ControlTypes.h"
#include "controls/UserWrite.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "halvane/tuner/TuningParam.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <QtWidgets/QVBoxLayout>
#include <cmath>
#include <utility>

namespace halvane {

frmFineTuning::frmFineTuning(QWidget* parent) : SetupDialog(QStringLiteral("frmFineTuning"), parent) {
    // Form_Initialize: the captions are localised with the window initialising.
    const bool was = std::exchange(m_initializing, true);
    construct([this] {
        setWindowTitle(QStringLiteral(":17960:Fine Tuning"));
        auto* top = new QVBoxLayout(this);
        top->setSizeConstraint(QLayout::SetFixedSize);
        constexpr int kWidth = 380;

        fineTuningLabel = makeLabel(QStringLiteral("fineTuningLabel"), QStringLiteral("Fine Tuning"));
        QFont bold = fineTuningLabel->font();
        bold.setBold(true);
        fineTuningLabel->setFont(bold);
        top->addWidget(fineTuningLabel);
        Label1 = makeLabel(QStringLiteral("Label1"), QStringLiteral(":17963:"));
        Label1->setFixedWidth(kWidth);
        top->addWidget(Label1);
        Line1 = new QFrame(this);
        Line1->setObjectName(QStringLiteral("Line1"));
        Line1->setFrameShape(QFrame::HLine);
        Line1->setFrameShadow(QFrame::Sunken);
        top->addWidget(Line1);

        enableSliderCheckbox = new QCheckBox(QStringLiteral("Apply Fine Tuning"), this);
        enableSliderCheckbox->setObjectName(QStringLiteral("enableSliderCheckbox"));
        top->addWidget(enableSliderCheckbox);

        auto* sliderBox = new QGridLayout;
        TuningSlider = new QSlider(Qt::Horizontal, this);
        TuningSlider->setObjectName(QStringLiteral("TuningSlider"));
        TuningSlider->setRange(kMin, kMax);
        TuningSlider->setSingleStep(1);
        TuningSlider->setPageStep(4);
        TuningSlider->setTickPosition(QSlider::TicksBelow);
        TuningSlider->setTickInterval(1);
        // Set before valueChanged is connected, so the starting position does not reach
        // TuningSlider_Change().
        TuningSlider->setValue(19);
        quietLabel = makeLabel(QStringLiteral("quietLabel"), QStringLiteral("Quietness"));
        quietLabel->setWordWrap(false);
        stiffLabel = makeLabel(QStringLiteral("stiffLabel"), QStringLiteral("Stiffness"));
        stiffLabel->setWordWrap(false);
        stiffLabel->setAlignment(Qt::AlignRight);
        sliderBox->addWidget(TuningSlider, 0, 0, 1, 2);
        sliderBox->addWidget(quietLabel, 1, 0, Qt::AlignLeft);
        sliderBox->addWidget(stiffLabel, 1, 1, Qt::AlignRight);
        top->addLayout(sliderBox);
        // Why a change was not made (a procedure holds the setting), under the controls.
        makeRefusedLabel()->setFixedWidth(kWidth);
        top->addWidget(refusedLabel());

        // clicked is raised by the user only, so the field's state can be shown with setChecked()
        // without being written back. The slider's valueChanged also fires for setValue(), which
        // is why showPosition() needs the flag.
        connect(enableSliderCheckbox, &QCheckBox::clicked, this,
                [this](bool on) { enableSliderCheckbox_Click(on); });
        connect(TuningSlider, &QSlider::valueChanged, this, [this](int v) { TuningSlider_Change(v); });
        m_live = new LiveWindowLink(this, this);
        connect(m_live, &LiveWindowLink::activeChanged, this, [this] { UpdateEnabling(); });
        connect(m_live, &LiveWindowLink::connectionLost, this, [this] { UpdateEnabling(); });
        localizeCaptions();
    });
    m_initializing = was;
}

frmFineTuning::~frmFineTuning() {
    // Closing the window on its way out reports a deactivation: nobody here hears it.
    m_live->disconnect(this);
    dropValues();
}

// Turns a motor value into a slider position. In the default rounding mode halves go to the even
// number, so 18.5 gives 18 and 19.5 gives 20. The negated test also catches NaN, which fails every
// comparison and so lands on kMin. Both limits are checked before the cast, so it never sees a
// number beyond the slider's range.
int frmFineTuning::sliderPositionOf(double value) {
    const double r = std::nearbyint(value);
    if (!(r >= kMin)) return kMin;
    if (r > kMax) return kMax;
    return static_cast<int>(r);
}

void frmFineTuning::resetDesign() {
    UpdateEnabling();
}

// A missing node or lock object counts as no right to edit.
bool frmFineTuning::nodeEditRight() const {
    if (!m_node) return false;
    netlib::LockLevelObj* lock = m_node->NodeLockLevel();
    return lock && lock->Level() >= 1;
}

// The connections are cut before the pointers are cleared, so no late change signal from an old
// node can move the controls.
void frmFineTuning::dropValues() {
    for (const auto& c : m_valueSinks)
        disconnect(c);
    m_valueSinks.clear();
    m_fineTunePosn = nullptr;
    m_fineTuneFld = nullptr;
}

// Shows a position without writing it to the motor. The earlier flag is put back rather than
// cleared, so a call from within BindNode() does not end the guard too soon.
void frmFineTuning::showPosition(int position) {
    const bool was = std::exchange(m_initializing, true);
    TuningSlider->setValue(position);
    TuningSlider->setToolTip(QString::number(TuningSlider->value()));
    m_initializing = was;
}

void frmFineTuning::BindNode(netlib::PhysDriveObj* node) {
    m_node = node;
    m_hadNode = node != nullptr;
    if (!node) return;
    m_live->watchNode(node);
    const bool was = std::exchange(m_initializing, true);
    // Binding again without this would leave the earlier connections in place, and the old values
    // would still move the controls.
    dropValues();
    refreshEditRight();
    // The early return leaves only this lambda: a motor without the parameter gets no position
    // object, the slider's handler then writes nothing, and the enable field is still tried below.
    netlib::skipFailure([&] {
        if (!node->ParamExists(TuningParam::FineTune)) return;
        m_fineTunePosn = node->Param(TuningParam::FineTune);
        m_valueSinks << connect(m_fineTunePosn, &netlib::ValueObj::ValueChanged, this,
                                &frmFineTuning::m_fineTunePosn_ValueChanged);
        showPosition(sliderPositionOf(m_fineTunePosn->Value()->DblValue()));
    });
    netlib::skipFailure([&] {
        m_fineTuneFld = node->Param(TuningParam::TuneCfg)->Field(QStringLiteral("Enable Fine Tuning"));
        if (!m_fineTuneFld) return;
        m_valueSinks << connect(m_fineTuneFld, &netlib::FieldObj::UpdateView, this,
                                &frmFineTuning::m_fineTuneFld_UpdateView);
        // The signal only tells of later changes, so the present state is shown once by hand.
        m_fineTuneFld_UpdateView();
    });
    m_initializing = was;
    UpdateEnabling();
}

void frmFineTuning::BindNetwork(netlib::NetLib* net) {
    // This sets the flag for as long as there is no network object. BindNode() and showPosition()
    // restore the value they found, so neither lifts it.
    SetupDialog::BindNetwork(net);
    // Without a network object the check box stays inert.
    m_initializing = net == nullptr;
    netlib::skipFailure([&] { m_live->subscribe(net, LiveWindowLink::TimerTicks); });
}

// After the release the node and both value pointers are null, so the final UpdateEnabling()
// disables the controls.
void frmFineTuning::ReleaseNodeRefs() {
    dropNetwork();
    m_live->unsubscribe();
    m_live->watchNode(nullptr);
    m_node = nullptr;
    // Nothing the window shows belongs to a node any longer: no write may reach the
    // node it let go of.
    dropValues();
    UpdateEnabling();
}

// The null test on m_live covers a call made before the constructor has created the link.
bool frmFineTuning::controlsEnabled() const {
    return m_live && m_live->active() && m_canEdit && m_node && !m_live->lost();
}

// The walk over all controls touches labels only; the check box and the slider are set by name.
void frmFineTuning::UpdateEnabling() {
    const bool on = controlsEnabled();
    LiveWindowLink::forEachControl(this, [&](QWidget* w) {
        if (common::ControlTypes::TypeName(w) == QLatin1String("Label")) w->setEnabled(on);
    });
    enableSliderCheckbox->setEnabled(on);
    TuningSlider->setEnabled(on);
}

// The box has already flipped when clicked arrives, so a refused or failed write has to turn it
// back. The restore is used in two places: inside attempt() and for an exception that comes out of
// it.
void frmFineTuning::enableSliderCheckbox_Click(bool checked) {
    if (m_initializing || !m_fineTuneFld) return;
    const auto restore = [this] { m_fineTuneFld_UpdateView(); };
    try {
        // The user's edit: refused while a procedure holds the field; the window says why.
        controls::UserWrite::attempt(enableSliderCheckbox,
                                     [&](const netlib::UserEdit& user) { m_fineTuneFld->setFieldVal(checked ? 1 : 0, user); },
                                     restore);
    } catch (const std::exception&) {
        // Refused by the motor: the box shows the motor's state again.
        restore();
    }
}

void frmFineTuning::TuningSlider_Change(int position) {
    // Done before the guard, so the tool tip also follows positions set by the program.
    TuningSlider->setToolTip(QString::number(position));
    if (m_initializing || !m_fineTunePosn || !m_canEdit || !m_node || m_live->lost()) return;
    const auto restore = [this] {
        // If the motor's value cannot be read either, the slider stays where the user left it.
        netlib::skipFailure([&] { showPosition(sliderPositionOf(m_fineTunePosn->Value()->DblValue())); });
    };
    try {
        // The user's edit: refused while a procedure holds the value; the window says why.
        controls::UserWrite::attempt(
            TuningSlider,
            [&](const netlib::UserEdit& user) {
                // Compared with the motor's raw value, not its rounded position: 19 against 19.4
                // is written, 19 against 19 is not.
                if (position != m_fineTunePosn->Value()->DblValue()) m_fineTunePosn->Value()->setDblValue(position, user);
            },
            restore);
    } catch (const std::exception&) {
        // Refused by the motor: the slider shows the motor's value again.
        restore();
    }
}

void frmFineTuning::m_fineTuneFld_UpdateView() {
    if (!m_fineTuneFld) return;
    // Any nonzero field value shows as checked, and a failed read leaves the box as it was.
    netlib::skipFailure([&] { enableSliderCheckbox->setChecked(m_fineTuneFld->FieldVal() != 0); });
}

// A change reported by the motor only moves the slider; the guard in showPosition() keeps it from
// being written back.
void frmFineTuning::m_fineTunePosn_ValueChanged(double newVal) {
    showPosition(sliderPositionOf(newVal));
}

} // namespace halvane
