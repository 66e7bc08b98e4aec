/*
 * Runs a live panel that sends homing commands to the attached node and shows how homing goes.
 * bindMore looks up the node's fields and parameters and connects their change signals to
 * handlers, which recompute the signed offset and the summary, set the lamps or ask for a refresh.
 * Part of the work is deferred: handlers leave requests or flags, and timerTick carries them out,
 * including the judgement of a finished run. The button handlers check node and edit right again
 * before they pass the command to a short-lived HomingCommands object.
 */
#include "halvane/setup/frmHomingAction.h"
#include "uitools/DeliberateControl.h"

#include "common/ControlTypes.h"
#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "controls/Indicators.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/setup/HomingCommands.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace halvane {

namespace {

constexpr int kTextTargetWarning = 18853;

/// Runs one statement of a procedure whose failures are skipped.
QPushButton* button(const char* name, const char* caption, QWidget* parent) {
    auto* b = new QPushButton(QString::fromLatin1(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

controls::LEDcontrol* led(const char* name, const char* caption, QWidget* parent) {
    auto* l = new controls::LEDcontrol(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setCaption(QString::fromLatin1(caption));
    l->setAutoFillBackground(false);
    return l;
}

} // namespace

frmHomingAction::frmHomingAction(QWidget* parent) : SetupDialog(QStringLiteral("frmHomingAction"), parent) {
    construct([this] { build(); });
}

void frmHomingAction::build() {
    setObjectName(QStringLiteral("frmHomingAction"));
    setWindowTitle(QStringLiteral(":18840:Homing Actions"));
    setWindowFlag(Qt::Tool, false);
    m_live = new LiveWindowLink(this, this);
    connect(m_live, &LiveWindowLink::ticked, this, &frmHomingAction::timerTick);

    StatusFrame = new QGroupBox(QStringLiteral(":18841:Status"), this);
    StatusFrame->setObjectName(QStringLiteral("StatusFrame"));
    homingIndicator = led("homingIndicator", ":18842:Currently Homing", StatusFrame);
    homingIndicator->setOffColor(QColor(64, 0, 0));
    homeCompleteLED = led("homeCompleteLED", ":18843:Homing Completed", StatusFrame);
    homeCompleteLED->setOnColor(QColor(0, 192, 0));
    homeCompleteLED->setOffColor(QColor(0, 64, 0));
    homeTargetTrueLED = led("homeTargetTrueLED", ":18844:Home Target True", StatusFrame);
    homeTargetTrueLED->setOnColor(QColor(0, 192, 0));
    homeTargetTrueLED->setOffColor(QColor(0, 64, 0));
    auto* status = new QVBoxLayout(StatusFrame);
    status->addWidget(homingIndicator);
    status->addWidget(homeCompleteLED);
    status->addWidget(homeTargetTrueLED);
    status->addStretch(1);

    ActionFrame = new QGroupBox(QStringLiteral(":18845:Actions"), this);
    ActionFrame->setObjectName(QStringLiteral("ActionFrame"));
    CmdStart = button("CmdStart", ":18846:Start Homing", ActionFrame);
    CmdGoHome = button("CmdGoHome", ":18847:&Go to Home (Posn 0)", ActionFrame);
    CmdCancel = button("CmdCancel", ":18848:Cancel Homing", ActionFrame);
    CmdAtHomeSim = button("CmdAtHomeSim", ":18849:Simulate Home Target", ActionFrame);
    cmdSetThisAsHome = button("cmdSetThisAsHome", ":18850:Set Current Posn = Home", ActionFrame);
    // The box drawn around the setup button when no home is configured.
    setupBox = new QFrame(ActionFrame);
    // The style rule "QFrame#setupBox" selects by this name, here and in BuildSummary; under
    // another name the red border would not be drawn.
    setupBox->setObjectName(QStringLiteral("setupBox"));
    setupBox->setFrameShape(QFrame::Box);
    setupBox->setLineWidth(2);
    setupBox->setStyleSheet(QStringLiteral("QFrame#setupBox { border: 2px solid #c00000; }"));
    CmdSetup = button("CmdSetup", ":18800:Homing Setup...", setupBox);
    auto* boxLayout = new QHBoxLayout(setupBox);
    boxLayout->setContentsMargins(3, 3, 3, 3);
    boxLayout->addWidget(CmdSetup);
    // The box starts undrawn. BuildSummary draws it once it finds that no home is configured and
    // the user may edit.
    setupBox->setFrameShape(QFrame::NoFrame);
    setupBox->setStyleSheet(QString());
    warnTriangle = new QLabel(ActionFrame);
    warnTriangle->setObjectName(QStringLiteral("warnTriangle"));
    warnTriangle->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(20, 20));
    warnTriangle->setVisible(false);
    auto* actions = new QGridLayout(ActionFrame);
    actions->addWidget(warnTriangle, 0, 0);
    actions->addWidget(CmdStart, 0, 1);
    actions->addWidget(CmdCancel, 0, 2);
    actions->addWidget(CmdAtHomeSim, 1, 1);
    actions->addWidget(CmdGoHome, 1, 2);
    actions->addWidget(cmdSetThisAsHome, 2, 1);
    actions->addWidget(setupBox, 2, 2);

    DetailsFrame = new QGroupBox(QStringLiteral(":18851:Homing Setup Summary"), this);
    DetailsFrame->setObjectName(QStringLiteral("DetailsFrame"));
    txtHomingSettingsFrame = new QFrame(DetailsFrame);
    txtHomingSettingsFrame->setObjectName(QStringLiteral("txtHomingSettingsFrame"));
    txtHomingSettingsFrame->setFrameShape(QFrame::StyledPanel);
    txtHomingSettingsRTF = new controls::RichTextBox(txtHomingSettingsFrame);
    txtHomingSettingsRTF->setObjectName(QStringLiteral("txtHomingSettingsRTF"));
    txtHomingSettingsRTF->setFrameShape(QFrame::NoFrame);
    txtHomingSettingsRTF->setMinimumHeight(120);
    (new QVBoxLayout(txtHomingSettingsFrame))->addWidget(txtHomingSettingsRTF);
    (new QVBoxLayout(DetailsFrame))->addWidget(txtHomingSettingsFrame);

    cmdCloseForm = button("cmdCloseForm", ":18852:Close", this);

    lblHomingResult = new QLabel(this);
    lblHomingResult->setObjectName(QStringLiteral("lblHomingResult"));
    lblHomingResult->setWordWrap(true);
    lblHomingResult->setStyleSheet(QStringLiteral("QLabel#lblHomingResult { color: #c00000; font-weight: bold; }"));
    lblHomingResult->setVisible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(StatusFrame);
    top->addWidget(ActionFrame, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(cmdCloseForm);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lblHomingResult);
    layout->addWidget(DetailsFrame, 1);
    layout->addLayout(bottom);
    resize(580, 400);

    // Homing and going home move the motor.
    uitools::makeDeliberate({CmdStart, CmdGoHome});
    connect(CmdStart, &QPushButton::clicked, this, &frmHomingAction::CmdStart_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &frmHomingAction::CmdCancel_Click);
    connect(CmdGoHome, &QPushButton::clicked, this, &frmHomingAction::CmdGoHome_Click);
    connect(CmdAtHomeSim, &QPushButton::clicked, this, &frmHomingAction::CmdAtHomeSim_Click);
    connect(cmdSetThisAsHome, &QPushButton::clicked, this, &frmHomingAction::cmdSetThisAsHome_Click);
    // The window opens no dialog itself; the button has an effect only if something is connected
    // to the signal.
    connect(CmdSetup, &QPushButton::clicked, this, [this] { Q_EMIT ShowHomingSetup(); });
    connect(cmdCloseForm, &QPushButton::clicked, this, [this] { unload(); });
    localizeCaptions();
}

// The connections would otherwise last until the QObject base is destroyed, when the members that
// the handlers use are already gone.
frmHomingAction::~frmHomingAction() {
    dropWatches();
}

void frmHomingAction::resetDesign() {
    // Until the window is active and a tick has run, nothing can be pressed.
    EnableAllControls(false);
}

// ---------------------------------------------------------------- attach and release

void frmHomingAction::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    SetupDialog::attachSteps(theNet, theNode);
    // Asked for after the base has attached. The next timerTick that takes the request enables the
    // controls by the active state.
    m_live->requestRefresh();
}

void frmHomingAction::ReleaseNodeRefs() {
    // The watched fields stay: they report nothing to a window without a node.
    m_live->unsubscribe();
    // The base comes after the unsubscribe, so that no tick finds the window halfway through the
    // release.
    SetupDialog::ReleaseNodeRefs();
}

// Used by the destructor and before each new binding. Clearing the list with the connections keeps
// it from growing with every node attached.
void frmHomingAction::dropWatches() {
    for (const auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
}

// Connects with this window as the context and keeps the connection, so that dropWatches can cut
// exactly these. A null field is passed over, which lets bindMore hand in the result of a lookup
// unchecked.
void frmHomingAction::watchField(netlib::FieldObj* field, void (frmHomingAction::*handler)()) {
    if (field) m_watches.push_back(connect(field, &netlib::FieldObj::UpdateView, this, [this, handler] {
        (this->*handler)();
    }));
}

// The counterpart for a whole parameter: it listens to ContentChanged, where watchField listens to
// a field's UpdateView.
void frmHomingAction::watchValue(netlib::ValueObj* value, void (frmHomingAction::*handler)()) {
    if (value) m_watches.push_back(connect(value, &netlib::ValueObj::ContentChanged, this, [this, handler] {
        (this->*handler)();
    }));
}

// Each group of lookups has its own skipFailure, so a node that lacks one parameter still gets the
// others. The pointers are set to null before their lookup: one that throws leaves null behind,
// not a pointer into the earlier node.
void frmHomingAction::bindMore() {
    netlib::PhysDriveObj* theNode = m_node;
    // The members of an earlier node stop reporting to this window, and its run is forgotten.
    dropWatches();
    m_runSeen = false;
    m_runEnded = false;
    m_cancelPressed = false;
    showHomingEnd(QString());
    netlib::skipFailure([&] {
        // The window's own copy of the edit right, which the button handlers test. Later changes
        // come in through timerTick.
        m_editAllowed = m_canEdit;
        txtHomingSettingsFrame->setFrameShape(QFrame::NoFrame);
        // The triangle keeps the text permanently, and UpdateTargetWarning lends it to CmdStart
        // while the warning holds.
        warnTriangle->setToolTip(common::LoadResString(kTextTargetWarning));
    });
    netlib::skipFailure([&] {
        m_fldRequest = nullptr;
        m_fldComplete = nullptr;
        // This class neither reads nor writes the two fields. The click handlers use them as a
        // presence test: starting needs the request field, simulating and setting the home need
        // the complete field.
        if (theNode->ParamExists(285)) {
            m_fldRequest = theNode->Param(285)->Field(QStringLiteral("Homing Request"));
            m_fldComplete = theNode->Param(285)->Field(QStringLiteral("Homing Complete"));
        }
    });
    netlib::skipFailure([&] {
        m_fldHomingActive = nullptr;
        m_fldHomingComplete = nullptr;
        // Leaves the lambda only; the groups below still run.
        if (!theNode->ParamExists(181)) return;
        m_fldHomingActive = theNode->Param(181)->Field(QStringLiteral("Homing"));
        m_fldHomingComplete = theNode->Param(181)->Field(QStringLiteral("Homing was..."));
        watchField(m_fldHomingActive, &frmHomingAction::homingActiveChanged);
        watchField(m_fldHomingComplete, &frmHomingAction::homingCompleteChanged);
        // The watches report changes, so both handlers are called once by hand to show the present
        // state. A node that is already homing counts as a run that begins now, with the alerts it
        // holds now as the starting set.
        if (m_fldHomingComplete) homingCompleteChanged();
        if (m_fldHomingActive) homingActiveChanged();
    });
    netlib::skipFailure([&] {
        m_atHomeValue = nullptr;
        m_fldAtHome = nullptr;
        if (!theNode->ParamExists(149)) return;
        m_atHomeValue = theNode->Param(149);
        m_fldAtHome = m_atHomeValue->Field(QStringLiteral("At Home"));
        watchField(m_fldAtHome, &frmHomingAction::atHomeChanged);
        if (m_fldAtHome) {
            // Refreshed before the first display, as timerTick does later on every tick.
            m_atHomeValue->Refresh();
            atHomeChanged();
        }
    });
    auto param = [&](QPointer<netlib::ValueObj>& member, int number, void (frmHomingAction::*handler)()) {
        netlib::skipFailure([&] {
            member = nullptr;
            member = theNode->Param(number);
            watchValue(member, handler);
        });
    };
    // The offset goes through ComputeHomeOffset, which ends in BuildSummary. The four parameters
    // after it do not enter the signed offset and lead to BuildSummary directly.
    param(m_homeOffset, 258, &frmHomingAction::ComputeHomeOffset);
    param(m_homingTrq, 366, &frmHomingAction::BuildSummary);
    param(m_homingVel, 246, &frmHomingAction::BuildSummary);
    param(m_homingAccel, 344, &frmHomingAction::BuildSummary);
    param(m_xpsFeatAtHome, 400, &frmHomingAction::BuildSummary);
    netlib::skipFailure([&] {
        m_fldHomeHardstop = nullptr;
        // The homing type enters the sign of the offset as well as the summary, hence the same
        // handler as for the two direction fields.
        m_fldHomeHardstop = theNode->Param(170)->Field(QStringLiteral("Homing Type"));
        watchField(m_fldHomeHardstop, &frmHomingAction::ComputeHomeOffset);
    });
    netlib::skipFailure([&] {
        m_fldHomeDir = nullptr;
        m_fldOffsetDir = nullptr;
        netlib::ValueObj* p171 = theNode->Param(171);
        m_fldHomeDir = p171->Field(QStringLiteral("Homing Direction"));
        m_fldOffsetDir = p171->Field(QStringLiteral("Homing Offset Direction"));
        watchField(m_fldHomeDir, &frmHomingAction::ComputeHomeOffset);
        watchField(m_fldOffsetDir, &frmHomingAction::ComputeHomeOffset);
    });
    netlib::skipFailure([&] {
        // Must follow the lookups above, which supply its inputs, and precede the enabling: the
        // summary built here sets m_homeConfigured, which UpdateButtons reads.
        ComputeHomeOffset();
        EnableAllControls(m_live->active());
    });
}

void frmHomingAction::BindNetwork(netlib::NetLib* theNet) {
    SetupDialog::BindNetwork(theNet);
    // The ticks come with the network, not the node; without a network no subscription is made.
    if (theNet) netlib::skipFailure([&] { m_live->subscribe(theNet, LiveWindowLink::TimerTicks); });
}

// Throws on a null pointer instead of returning a substitute, so that a caller drops the whole
// update. Call it inside skipFailure. The QPointer turns null by itself when the field object is
// destroyed.
std::int64_t frmHomingAction::fieldValue(const QPointer<netlib::FieldObj>& f) const {
    if (!f) throw std::runtime_error("field missing");
    return f->FieldVal();
}

// ---------------------------------------------------------------- summary

void frmHomingAction::ComputeHomeOffset() {
    // One missing input ends the whole step, so that no offset is worked out from a partial set of
    // fields.
    netlib::skipFailure([&] {
        if (!m_homeOffset) throw std::runtime_error("no offset");
        m_signedOffset = homing::computeHomeOffset(m_homeOffset->Value()->DblValue(), fieldValue(m_fldHomeDir),
                                                   fieldValue(m_fldHomeHardstop), fieldValue(m_fldOffsetDir));
        BuildSummary();
    });
}

void frmHomingAction::BuildSummary() {
    // The homing type is the one field a summary cannot do without. Other missing inputs stay at
    // the defaults of SummaryInput or are passed as nullopt.
    if (!m_node || !m_fldHomeHardstop) return;
    netlib::skipFailure([&] {
        homing::SummaryInput in;
        in.homingType = m_fldHomeHardstop->FieldVal();
        // Type 1 is the hard stop, as the OK of frmHomingSetup writes it; for other types the
        // torque is left out of the input.
        if (in.homingType == 1 && m_homingTrq) in.hardStopTorque = m_homingTrq->DisplayValue()->DblValue();
        in.hasSources = m_xpsFeatAtHome != nullptr;
        if (m_xpsFeatAtHome) {
            const auto& fields = m_xpsFeatAtHome->Fields();
            // The collection counts from 1: with a Count() of 3, items 1, 2 and 3 are read.
            for (int i = 1; i <= fields.Count(); ++i)
                in.sources.append({fields.Item(i)->FieldName(), fields.Item(i)->FieldVal()});
        }
        if (m_fldHomeDir) {
            in.homingDirectionText = m_fldHomeDir->ValueText();
            in.homingDirection = m_fldHomeDir->FieldVal();
        }
        if (m_fldOffsetDir) in.offsetDirection = m_fldOffsetDir->FieldVal();
        // A missing parameter becomes nullopt, so that buildSummary can tell it from one with an
        // empty text.
        auto valueLine = [](netlib::ValueObj* v) -> std::optional<homing::ValueLineData> {
            if (!v) return std::nullopt;
            return homing::ValueLineData{v->Description(), v->DisplayValue()->Text(), v->DisplayValue()->UnitText(0)};
        };
        in.velocity = valueLine(m_homingVel);
        in.acceleration = valueLine(m_homingAccel);
        if (m_homeOffset) in.offset = m_homeOffset->DisplayValue()->DblValue();
        in.editAllowed = m_editAllowed;
        const homing::Summary s = homing::buildSummary(in);
        // Kept for UpdateButtons, which passes it to the button rules.
        m_homeConfigured = s.configured;
        ++m_summaryBuilds;
        showSummary(s.rtf);
        // Frame shape and style sheet change together, because the sheet draws the red border;
        // clearing both makes the box disappear around the button.
        setupBox->setFrameShape(!s.configured && m_editAllowed ? QFrame::Box : QFrame::NoFrame);
        setupBox->setStyleSheet(!s.configured && m_editAllowed
                                    ? QStringLiteral("QFrame#setupBox { border: 2px solid #c00000; }")
                                    : QString());
    });
}

void frmHomingAction::showSummary(const QString& rtf) {
    m_summaryRtf = rtf;
    txtHomingSettingsRTF->setTextRTF(rtf);
}

// ---------------------------------------------------------------- indicators and enabling

void frmHomingAction::homingActiveChanged() {
    // m_runSeen turns reports of a state into the start and end of a run. For the reports 0, 1, 1,
    // 0 the alerts are noted once, at the first 1, and m_runEnded is set once, at the last 0; the
    // repeated 1 touches only the lamp.
    netlib::skipFailure([&] {
        const bool running = fieldValue(m_fldHomingActive) != 0;
        homingIndicator->setState(running);
        if (running && !m_runSeen) {
            // A run begins: what it latches from here on tells why it ends without a home.
            m_runSeen = true;
            m_alertsAtStart = latchedAlerts();
            showHomingEnd(QString());
        } else if (!running && m_runSeen) {
            // Judged on the next tick, when the node has published all it latched with the end.
            m_runSeen = false;
            m_runEnded = true;
        }
    });
    // Stands outside the skipFailure, so the refresh is asked for even when the field could not be
    // read.
    m_live->requestRefresh();
}

// Called by timerTick after a run was seen to end. The flag is dropped first, so a read that fails
// below is not tried again on every tick.
void frmHomingAction::judgeRunEnd() {
    m_runEnded = false;
    netlib::skipFailure([&] {
        homing::HomingEnd end;
        end.homed = fieldValue(m_fldHomingComplete) != 0;
        end.cancelled = m_cancelPressed;
        // Counts as enabled with a node attached, an enable request present and a node state other
        // than 1.
        end.enabled = m_node && m_node->EnableReq() && m_node->NodeState() != 1;
        // Alerts that were already latched when the run began are not held against it: with A at
        // the start and A and B now, only B is passed on.
        for (const QString& alert : latchedAlerts())
            if (!m_alertsAtStart.contains(alert)) end.alertsLatched << alert;
        showHomingEnd(homing::homingEndText(end));
    });
    // Reset even when the judgement failed, since a cancel belongs to one run only.
    m_cancelPressed = false;
}

// Refreshes 175 and returns the names of its non-zero fields, so that the lists from the start and
// the end of a run can be compared by name. Without a node or without the parameter the list is
// empty.
QStringList frmHomingAction::latchedAlerts() const {
    QStringList out;
    if (!m_node || !m_node->ParamExists(175)) return out;
    netlib::ValueObj* alerts = m_node->Param(175);
    alerts->Refresh();
    const auto& fields = alerts->Fields();
    for (int i = 1; i <= fields.Count(); ++i)
        if (fields.Item(i)->FieldVal() != 0) out << fields.Item(i)->FieldName();
    return out;
}

// An empty text clears and hides the label; callers use this to remove the result of an earlier
// run.
void frmHomingAction::showHomingEnd(const QString& text) {
    lblHomingResult->setText(text);
    lblHomingResult->setVisible(!text.isEmpty());
}

void frmHomingAction::homingCompleteChanged() {
    netlib::skipFailure([&] { homeCompleteLED->setState(fieldValue(m_fldHomingComplete) != 0); });
    // The buttons also depend on this field, so their enabling is brought up to date on a later
    // tick.
    m_live->requestRefresh();
}

void frmHomingAction::atHomeChanged() {
    netlib::skipFailure([&] { homeTargetTrueLED->setState(fieldValue(m_fldAtHome) == 1); });
    UpdateTargetWarning();
}

void frmHomingAction::UpdateTargetWarning() {
    // The rule needs all three values. If one is missing, triangle and tooltip stay as they are.
    if (!m_fldHomingComplete || !m_fldAtHome || !m_fldHomingActive) return;
    netlib::skipFailure([&] {
        const bool warn = homing::targetWarning(m_fldAtHome->FieldVal(), m_fldHomingActive->FieldVal(),
                                                m_fldHomingComplete->FieldVal());
        warnTriangle->setVisible(warn);
        // The button shows the same text as the triangle, and loses it as soon as the warning no
        // longer holds.
        CmdStart->setToolTip(warn ? warnTriangle->toolTip() : QString());
    });
}

void frmHomingAction::UpdateButtons(bool active) {
    if (m_updatingButtons) return; // not re-entrant: a nested call is skipped
    m_updatingButtons = true;
    netlib::skipFailure([&] {
        homing::ButtonInputs in;
        in.active = active;
        in.edit = m_editAllowed;
        in.configured = m_homeConfigured;
        // State 3 is passed on as ready; without a node the answer is not ready.
        in.ready = m_node && m_node->NodeState() == 3;
        const bool haveHoming = m_fldHomingActive != nullptr;
        const bool haveDone = m_fldHomingComplete != nullptr;
        // A missing field is passed as -1, and the results that rest on it are not applied: the
        // guards below leave those buttons untouched.
        in.homing = haveHoming ? m_fldHomingActive->FieldVal() : -1;
        in.homingWas = haveDone ? m_fldHomingComplete->FieldVal() : -1;
        const homing::ButtonStates b = homing::buttonStates(in);
        // A rule that cannot be evaluated leaves its button as it was.
        if (haveHoming) {
            CmdCancel->setEnabled(b.cancel);
            CmdStart->setEnabled(b.start);
            CmdAtHomeSim->setEnabled(b.simulate);
            cmdSetThisAsHome->setEnabled(b.setThisAsHome);
            CmdSetup->setEnabled(b.setup);
        }
        if (haveDone) CmdGoHome->setEnabled(b.goHome);
    });
    UpdateTargetWarning();
    // Cleared after UpdateTargetWarning, so that the guard covers that call too.
    m_updatingButtons = false;
}

// Works in two passes: controls first follow the active state alone, then UpdateButtons narrows
// this down for the command buttons. The second pass must come last, or the first would overwrite
// its results.
void frmHomingAction::EnableAllControls(bool active) {
    LiveWindowLink::forEachControl(this, [&](QWidget* w) {
        if (w == txtHomingSettingsFrame) return;
        if (common::ResCaptions::IsInputControl(w)) {
            w->setEnabled(active);
            return;
        }
        const QString type = common::ControlTypes::TypeName(w);
        if (type == QLatin1String("Label") && w != warnTriangle)
            w->setEnabled(active);
        else if (type == QLatin1String("Frame") || type == QLatin1String("RichTextBox") ||
                 type == QLatin1String("LEDcontrol"))
            w->setEnabled(active);
    });
    UpdateButtons(active);
}

// ---------------------------------------------------------------- ticks and access

void frmHomingAction::timerTick() {
    // The home target is polled on every tick; a change it brings reaches atHomeChanged through
    // the watch set in bindMore.
    netlib::skipFailure([&] {
        if (m_atHomeValue) m_atHomeValue->Refresh();
    });
    if (m_runEnded) judgeRunEnd();
    // Serves the requests the change handlers have left since an earlier tick, so the walk over
    // all controls is not made inside each handler.
    if (m_live->takeRefresh()) netlib::skipFailure([&] { EnableAllControls(m_live->active()); });
    if (m_live->takeAccessCheck()) {
        // The right is read now, from the node attached at this moment, and not when the access
        // level changed.
        m_editAllowed = editRightOf(m_node);
        UpdateButtons(m_live->active());
    }
}

void frmHomingAction::accessLevelChanged() {
    m_live->requestAccessCheck();
}

// ---------------------------------------------------------------- buttons

void frmHomingAction::CmdStart_Click() {
    // Checked again at the click, because the enabling of the button is applied on ticks and can
    // lag behind the node or the edit right.
    if (!m_node || !m_editAllowed || !m_fldRequest) return;
    // An ended run that no tick has judged yet is dropped here, so that its result cannot appear
    // over the new run.
    m_runEnded = false;
    showHomingEnd(QString());
    m_cancelPressed = false;
    HomingCommands(m_node).start();
}

void frmHomingAction::CmdCancel_Click() {
    if (!m_node || !m_editAllowed) return;
    // The press counts only when the command reports success; otherwise judgeRunEnd would put the
    // end of the run down to the user.
    if (HomingCommands(m_node).cancel()) m_cancelPressed = true;
}

void frmHomingAction::CmdGoHome_Click() {
    if (!m_node || !m_editAllowed) return;
    HomingCommands(m_node).goHome();
}

void frmHomingAction::CmdAtHomeSim_Click() {
    if (!m_node || !m_editAllowed || !m_fldComplete) return;
    // Uses the offset last worked out by ComputeHomeOffset, where direction and homing type have
    // already been applied.
    HomingCommands(m_node).simulate(m_signedOffset);
}

void frmHomingAction::cmdSetThisAsHome_Click() {
    if (isBusy() || !m_node || !m_editAllowed || !m_fldComplete) return;
    HomingCommands(m_node).setThisAsHome();
}

} // namespace halvane
