/*
 * A Qt panel for operating one motor node: enabling, clearing exceptions, E-stop, torque limit,
 * jogging, jerk limiting and, through a StimGenView, the stimulus generator. AttachControl takes
 * the network and node, and BindNode ties the editors to node parameters and subscribes to status
 * fields; ReleaseControl undoes this. Change handlers either refresh a control at once or set a
 * pending flag that a timer or background tick works off. What may be operated is decided in one
 * place: enableInputs gathers the state, the motor rules judge it and EnableControls applies the
 * result. The jog multiplier m_jogMult is shared by the buttons, the jog light and the enabling
 * code, and is 0 when no jog runs.
 */
#include "panels/motor/DalZorbCtl.h"
#include "uitools/DeliberateControl.h"

#include "panels/motor/MotorPanelRules.h"
#include "panels/shared/MotionBlock.h"
#include "panels/shared/PanelControls.h"
#include "panels/shared/PanelLibrary.h"

#include "common/ControlTypes.h"
#include "common/ControlUtils.h"
#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/ButtonFace.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/UserWrite.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ProgramWait.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValNumObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"
#include "platform/TickParts.h"

#include <QtGui/QFont>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>

#include <cmath>

namespace panels {

#ifndef DALQRMCTL_VERSION_MAJOR
// Only the major number is tested, so a build that defines it must define the minor and patch
// numbers as well.
#define DALQRMCTL_VERSION_MAJOR 1
#define DALQRMCTL_VERSION_MINOR 0
#define DALQRMCTL_VERSION_PATCH 0
#endif

namespace {

// Library-wide state of the motor panel library: the list item whose SharedFlag
// follows the attach, and the regName / regSect of the last attach.
PanelLibraryState& library() {
    // Created on first use and not deleted, so a panel destroyed late in the program's shutdown
    // can still report its release.
    static auto* state = new PanelLibraryState();
    return *state;
}

QFont arialFont(double points, bool bold = false) {
    QFont f(QStringLiteral("Arial"));
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

constexpr int kSyntheticRole = Qt::UserRole + 1; // a jerk-mode entry the node does not offer
// Indexed like jogCmd: a jog velocity of 200 becomes -200, 200, -1000 or 1000 for buttons 0 to 3.
const int kJogMultipliers[4] = {-1, 1, -5, 5};

// An unbound field reads as 0, so callers can ask for a field the node does not have without
// testing for it first.
long long fieldValue(const netlib::FieldObj* f) {
    return f ? f->FieldVal() : 0;
}

double dbl(const netlib::ValueObj* v) {
    return v ? v->Value()->DblValue() : 0.0;
}

/// The E-stop sign of the button: a red octagon with "STOP", 31 by 27.
QPixmap estopPicture() {
    QPixmap pm(QStringLiteral(":/icons/112.png"));
    return pm;
}

} // namespace

DalZorbCtl::DalZorbCtl(QWidget* parent) : QWidget(parent) {
    setObjectName(typeName());
    setFont(arialFont(8.25));
    buildControls();

    // Initialisation: captions from the string table, the E-stop button, borders, tips.
    common::ControlUtils::LocalizeForm(this);
    estopCmd->setPicture(estopPicture());
    // Set after LocalizeForm, so this two-line caption replaces the one given in buildControls.
    estopCmd->setText(QStringLiteral("E-Stop All \r\n(Esc)     "));
    estopFrame->setFrameShape(QFrame::NoFrame);
    jerkLimTypeFrame->setFrameShape(QFrame::NoFrame);
    warnTriangle[0]->setToolTip(common::LoadResString(17012));
    warnTriangle[1]->setToolTip(common::LoadResString(17012));
    resize(EnclosingFrame->size());
}

// ReleaseControl clears m_attached, so a panel that was released before its destruction is not
// counted out a second time.
DalZorbCtl::~DalZorbCtl() {
    if (m_attached) library().released();
}

// Runs once, from the constructor. The object names matter beyond this method: EnableControls
// recognises the jog, move and stop buttons by the prefixes "jogCmd_", "moveCmd_" and "stopCmd_",
// so a renamed button would fall under another rule.
void DalZorbCtl::buildControls() {
    // The frame keeps its stored caption as its accessible name only: shown as a title it would
    // read as a mode the motor is in.
    EnclosingFrame = new QGroupBox(this);
    EnclosingFrame->setAccessibleName(QStringLiteral("Pulse Mode"));
    EnclosingFrame->setObjectName(QStringLiteral("EnclosingFrame"));
    EnclosingFrame->setGeometry(twipsRect(0, 0, 9435, 3105));

    enableCmd = new QPushButton(QStringLiteral("Motor Disable"), EnclosingFrame);
    enableCmd->setObjectName(QStringLiteral("enableCmd"));
    enableCmd->setGeometry(twipsRect(90, 195, 1515, 405));
    enableCmd->setAutoFillBackground(true);
    connect(enableCmd, &QPushButton::clicked, this, &DalZorbCtl::enableCmd_Click);
    uitools::makeDeliberate(enableCmd); // it enables the motor

    clearAlertsCmd = new QPushButton(QStringLiteral("Clear Exceptions"), EnclosingFrame);
    clearAlertsCmd->setObjectName(QStringLiteral("clearAlertsCmd"));
    clearAlertsCmd->setGeometry(twipsRect(90, 705, 1515, 390));
    connect(clearAlertsCmd, &QPushButton::clicked, this, &DalZorbCtl::clearAlertsCmd_Click);
    // It clears an E-stop: only a click on it does.
    uitools::makeDeliberate(clearAlertsCmd);

    estopFrame = new QFrame(EnclosingFrame);
    estopFrame->setObjectName(QStringLiteral("estopFrame"));
    estopFrame->setFrameShape(QFrame::Box);
    estopFrame->setGeometry(twipsRect(0, 1200, 1635, 630));
    estopCmd = new controls::SSCommand(estopFrame);
    estopCmd->setObjectName(QStringLiteral("estopCmd"));
    estopCmd->setText(QStringLiteral("E-Stop (Esc)"));
    estopCmd->setGeometry(twipsRect(90, 0, 1515, 600));
    estopCmd->setFont(arialFont(8.25, true));
    // E-Stop All acts as it is pressed (mouse or keyboard), not when it is let go.
    connect(estopCmd, &QPushButton::pressed, this, &DalZorbCtl::estopCmd_Click);

    trqLimFrame = new QGroupBox(QStringLiteral("Torque Limit"), EnclosingFrame);
    trqLimFrame->setObjectName(QStringLiteral("trqLimFrame"));
    trqLimFrame->setGeometry(twipsRect(90, 1890, 1515, 1125));
    trqLimitTxt = new controls::ParamEditor(trqLimFrame);
    trqLimitTxt->setObjectName(QStringLiteral("trqLimitTxt"));
    trqLimitTxt->setParameter(13);
    trqLimitTxt->setParamKey(QStringLiteral("TrqLim"));
    trqLimitTxt->setInitialText(common::LoadResString(17004));
    trqLimitTxt->setUserDescription(QStringLiteral(" "));
    trqLimitTxt->setUserUnit(QStringLiteral(" "));
    trqLimitTxt->setGeometry(twipsRect(30, 345, 600, 315));
    trqLimitTxt->setEditorWidth(common::Twips::toPixelsX(540));
    if (auto* l = trqLimitTxt->layout()) {
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(0);
    }
    trqLimitUnitsLbl = new QLabel(QStringLiteral("(% of max)"), trqLimFrame);
    trqLimitUnitsLbl->setObjectName(QStringLiteral("trqLimitUnitsLbl"));
    trqLimitUnitsLbl->setGeometry(twipsRect(615, 390, 900, 285));
    trqLimIndicator = new controls::LEDcontrol(trqLimFrame);
    trqLimIndicator->setObjectName(QStringLiteral("trqLimIndicator"));
    trqLimIndicator->setOffColor(QColor(64, 0, 0));
    trqLimIndicator->setGeometry(twipsRect(105, 720, 270, 315));
    trqLimIndicatorLbl = new QLabel(QStringLiteral("Override On"), trqLimFrame);
    trqLimIndicatorLbl->setObjectName(QStringLiteral("trqLimIndicatorLbl"));
    trqLimIndicatorLbl->setGeometry(twipsRect(420, 750, 1080, 255));

    m_stim = new StimGenView(EnclosingFrame, *this, StimGenViewOptions::motorPanel());
    // This triangle belongs to the stimulus view and the second one is made in the jog frame
    // below. UpdateWarnTriangles shows and hides the two together.
    warnTriangle[0] = m_stim->warnTriangle;

    jogFrame = new QGroupBox(QStringLiteral("Jog Motion"), EnclosingFrame);
    jogFrame->setObjectName(QStringLiteral("jogFrame"));
    jogFrame->setGeometry(twipsRect(5010, 90, 4185, 1530));
    const auto jogEditor = [this](const QString& name, int param, const QString& caption, int top) {
        auto* e = new controls::ParamEditor(jogFrame);
        e->setObjectName(name);
        e->setParameter(param);
        e->setUserDescription(caption);
        e->setInitialText(common::LoadResString(17004));
        // Up to the warning triangle: the caption, the value and the unit fit in any font.
        e->setGeometry(twipsRect(120, top, 3705, 315));
        e->setEditorWidth(common::Twips::toPixelsX(900));
        e->setUnitsFontScale(80);
        return e;
    };
    jogVelocityTxt = jogEditor(QStringLiteral("jogVelocityTxt"), 213, QStringLiteral("Velocity"), 300);
    jogAccelTxt = jogEditor(QStringLiteral("jogAccelTxt"), 214, QStringLiteral("Acceleration"), 705);
    setCtlEnabled(jogAccelTxt, false);
    struct JogSpec {
        const char* caption;
        int left, width;
        double points;
    };
    // The order must match kJogMultipliers, because the button's index selects its multiplier: the
    // third entry, "-5x", goes with -5.
    const JogSpec jogSpecs[4] = {{"\u2013", 1095, 750, 12.75}, {"+", 2325, 750, 12.75}, {"-5x", 420, 540, 9},
                                 {"+5x", 3210, 540, 9}};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(jogSpecs[i].caption), jogFrame);
        b->setObjectName(QStringLiteral("jogCmd_%1").arg(i));
        b->setFont(arialFont(jogSpecs[i].points, true));
        b->setGeometry(twipsRect(jogSpecs[i].left, 1125, jogSpecs[i].width, 300));
        // Held to jog: the jog ends at its release, and when it is disabled, hidden or its
        // window loses the keyboard while held (none of which gives a mouse-up).
        uitools::endsWhenLetGo(b, [this] { EndJog(); });
        // After the mark, so the panel sees a held Space first: on a button that has the keyboard
        // it jogs as a held click does (the mark keeps the keyboard off the button).
        b->installEventFilter(this);
        jogCmd[i] = b;
    }
    jogIndicator = new controls::LEDcontrol(jogFrame);
    jogIndicator->setObjectName(QStringLiteral("jogIndicator"));
    jogIndicator->setOffColor(QColor(64, 0, 0));
    jogIndicator->setGeometry(twipsRect(1920, 1110, 270, 315));
    warnTriangle[1] = new ImageBox(jogFrame);
    warnTriangle[1]->setObjectName(QStringLiteral("warnTriangle_1"));
    warnTriangle[1]->setGeometry(twipsRect(3840, 195, 240, 240));
    warnTriangle[1]->setPixmap(warningTrianglePicture(warnTriangle[1]->size()));
    warnTriangle[1]->setToolTip(QStringLiteral(":17012:SWLims ignored until homed"));
    warnTriangle[1]->setVisible(false);

    jerkLimFrame = new QGroupBox(QStringLiteral("Jerk Limiting"), EnclosingFrame);
    jerkLimFrame->setObjectName(QStringLiteral("jerkLimFrame"));
    jerkLimFrame->setGeometry(twipsRect(5010, 1680, 4185, 1335));
    Label1 = new QLabel(QStringLiteral(":4069:Type:"), jerkLimFrame);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(105, 285, 495, 255));
    jerkLimTypeFrame = new QFrame(jerkLimFrame);
    jerkLimTypeFrame->setObjectName(QStringLiteral("jerkLimTypeFrame"));
    jerkLimTypeFrame->setFrameShape(QFrame::Box);
    jerkLimTypeFrame->setGeometry(twipsRect(660, 180, 2040, 435));
    const char* typeCaptions[2] = {":4070:Vmt\u2122", ":4071:Lunfar"};
    const int typeLefts[2] = {15, 1050}, typeWidths[2] = {840, 930};
    // The index is also the type's value: sculptTypeOpt_Click writes it to the node's Type field
    // and RebuildSculptControls compares that field with it.
    for (int i = 0; i < 2; ++i) {
        auto* o = new QRadioButton(QString::fromUtf8(typeCaptions[i]), jerkLimTypeFrame);
        o->setObjectName(QStringLiteral("sculptTypeOpt_%1").arg(i));
        o->setGeometry(twipsRect(typeLefts[i], 105, typeWidths[i], 255));
        // The clicked signal comes from the user and not from setChecked, so refreshing the
        // buttons from the node writes nothing back.
        connect(o, &QRadioButton::clicked, this, [this, i] { sculptTypeOpt_Click(i); });
        sculptTypeOpt[i] = o;
    }
    VmtModeLbl = new QLabel(QStringLiteral(":4072:Mode:"), jerkLimFrame);
    VmtModeLbl->setObjectName(QStringLiteral("VmtModeLbl"));
    VmtModeLbl->setGeometry(twipsRect(105, 675, 510, 255));
    sculptModeCombo = new QComboBox(jerkLimFrame);
    sculptModeCombo->setObjectName(QStringLiteral("sculptModeCombo"));
    sculptModeCombo->setGeometry(twipsRect(675, 615, 3390, 345));
    // The activated signal is raised by a user's choice and not by setCurrentIndex, so filling the
    // list does not write a mode to the node.
    connect(sculptModeCombo, &QComboBox::activated, this, [this](int) { sculptModeCombo_Click(); });
    // The two Lunfar values share the bottom row, each with its caption.
    const auto sculptEditor = [this](const QString& name, int param, const QString& caption, int left) {
        auto* e = new controls::ParamEditor(jerkLimFrame);
        e->setObjectName(name);
        e->setParameter(param);
        e->setInitialText(common::LoadResString(17004));
        e->setUserDescription(caption);
        e->setGeometry(twipsRect(left, 990, 1950, 315));
        e->setEditorWidth(common::Twips::toPixelsX(700));
        setCtlEnabled(e, false);
        return e;
    };
    sculptAttackTxt = sculptEditor(QStringLiteral("sculptAttackTxt"), 209, QStringLiteral("Attack"), 105);
    sculptLunfarTxt = sculptEditor(QStringLiteral("sculptLunfarTxt"), 210, QStringLiteral("Lunfar"), 2130);

    const QString diagTip = QStringLiteral(":4075:If your software");
    diagInFullAccessLbl = new QLabel(EnclosingFrame);
    diagInFullAccessLbl->setObjectName(QStringLiteral("diagInFullAccessLbl"));
    diagInFullAccessLbl->setAutoFillBackground(true);
    diagInFullAccessLbl->setStyleSheet(QStringLiteral("background-color: #FFFF00;"));
    diagInFullAccessLbl->setGeometry(twipsRect(0, 0, 9210, 75));
    diagInFullAccessLbl->setToolTip(diagTip);
    diagInFullAccessLbl->setVisible(false);
    diagInFullAccessCmd = new QLabel(QStringLiteral("?"), EnclosingFrame);
    diagInFullAccessCmd->setObjectName(QStringLiteral("diagInFullAccessCmd"));
    diagInFullAccessCmd->setFont(arialFont(8.25, true));
    diagInFullAccessCmd->setAlignment(Qt::AlignCenter);
    diagInFullAccessCmd->setStyleSheet(QStringLiteral("background-color: #FFFF00;"));
    diagInFullAccessCmd->setGeometry(twipsRect(9195, 0, 195, 165));
    diagInFullAccessCmd->setToolTip(diagTip);
    diagInFullAccessCmd->setVisible(false);
}

void DalZorbCtl::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // Width and height are taken over separately, and a value of 200 twips or less is ignored, so
    // a panel squeezed by its container keeps the frame's last usable size in that direction.
    QRect r = EnclosingFrame->geometry();
    if (width() > common::Twips::toPixelsX(200)) r.setWidth(width());
    if (height() > common::Twips::toPixelsY(200)) r.setHeight(height());
    EnclosingFrame->setGeometry(r);
}

QString DalZorbCtl::VersionStr() const {
    return common::ControlUtils::ControlVersionStr({DALQRMCTL_VERSION_MAJOR, DALQRMCTL_VERSION_MINOR,
                                                    DALQRMCTL_VERSION_PATCH, QStringLiteral("DalQrmCtl"),
                                                    reinterpret_cast<const void*>(&library)});
}

QObject* DalZorbCtl::ControlVersionList() const {
    return common::ControlUtils::NoControlVersionList(this);
}

// -- attach protocol -----------------------------------------------------------------

void DalZorbCtl::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                               const QString& regName, const QString& regSect) {
    Q_UNUSED(theAppObj);
    // Put back on both the normal path and the failure path, so an attach cut short by an
    // OutsideError does not leave the panel ignoring the user's choices.
    const bool saved = m_updating;
    try {
        m_netRef = theNet;
        PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.take(this, theNet);
        if (m_zuqAppEvts) {
            connect(m_zuqAppEvts, &netlib::AppEvents::TimerTick, this, &DalZorbCtl::m_zuqAppEvts_TimerTick);
            connect(m_zuqAppEvts, &netlib::AppEvents::BackgroundTick, this,
                    &DalZorbCtl::m_zuqAppEvts_BackgroundTick);
        }
        if (m_drvEvts)
            connect(m_drvEvts, &netlib::DrvEvents::DriveStateChange, this, &DalZorbCtl::m_drvEvts_DriveStateChange);
        if (m_netSupervisor)
            connect(m_netSupervisor, &netlib::NetSupervisor::AccessLevelChanged, this,
                    &DalZorbCtl::m_netSupervisor_AccessLevelChanged);
        m_nodeRef = theNode;
        library().attached(regName, regSect, typeName());
        // The E-stop acts on the whole network and needs no node, so it is enabled before the node
        // is looked at.
        setCtlEnabled(estopCmd, true);
        if (theNode) {
            m_updating = true;
            const auto local = [](int number) {
                auto v = std::make_unique<netlib::ValueObj>();
                v->setNumber(number);
                v->setLocalFlag(true);
                v->setLimits(0, 1000);
                v->DisplayValue()->setDisplayFormat(QStringLiteral("#,##0;-#,##0;") + common::LoadResString(3020));
                return v;
            };
            // Values owned by the panel for a node without parameter 209 or 210. They must exist
            // before BindNode, which hands them to the Attack and Lunfar editors in that case.
            m_localAttack = local(209);
            m_localLunfar = local(210);
            m_updating = saved;
            BindNode();
            // From here on the background tick works off the pending redraws; until then it
            // returns at once.
            m_attached = true;
        }
    } catch (const netlib::OutsideError&) {
        m_updating = saved;
    }
}

void DalZorbCtl::ReleaseControl() {
    // A jog that runs now would outlive the panel's hold on the node: end it first.
    EndJog();
    // EndJog returns early when no node is held and then leaves the multiplier as it was, so it is
    // cleared here in either case.
    m_jogMult = 0;
    jogIndicator->setState(false);
    library().released();
    m_attached = false;
    m_nodeRef = nullptr;
    PanelEventSources{m_zuqAppEvts, m_drvEvts, m_netSupervisor}.drop(this);
    m_netRef = nullptr;
    dropNodeMembers();
    sculptAttackTxt->setValueObjRef(nullptr);
    sculptLunfarTxt->setValueObjRef(nullptr);
    // The editors bound to the node's own values show "N/A" until the next attach,
    // so nothing typed here can reach the motor just released.
    trqLimitTxt->setValueObjRef(nullptr);
    jogVelocityTxt->setValueObjRef(nullptr);
    jogAccelTxt->setValueObjRef(nullptr);
    m_stim->unbindEditors();
}

void DalZorbCtl::dropNodeMembers() {
    const auto dropField = [this](QPointer<netlib::FieldObj>& f) {
        // This removes all connections from the object to the panel, including those made through
        // another member that points to the same object.
        if (f) disconnect(f, nullptr, this, nullptr);
        f = nullptr;
    };
    const auto dropValue = [this](QPointer<netlib::ValueObj>& v) {
        if (v) disconnect(v, nullptr, this, nullptr);
        v = nullptr;
    };
    dropField(m_enableReqFld);
    dropField(m_fldStatusDisabled);
    dropField(m_fldStatusMotion);
    dropField(m_fldWasHomed);
    dropField(m_fldIsHoming);
    dropField(m_fldLimitMode);
    dropValue(m_sculptReg);
    dropValue(m_sculptInternalVal);
    dropValue(m_sculptModeReg);
    dropField(m_fldSculptMode);
    dropField(m_fldSculptType);
    dropField(m_fldAdvOption);
    dropValue(m_vmt);
    dropField(m_fldTrqLimNeg);
    dropField(m_fldTrqLimPos);
    dropField(m_fldStatusHomingActive);
    dropValue(m_trqLim);
    dropValue(m_hardStopTrqLim);
    m_localAttack.reset();
    m_localLunfar.reset();
    dropValue(m_alertReg);
}

void DalZorbCtl::subscribeField(QPointer<netlib::FieldObj>& member, netlib::FieldObj* field,
                                void (DalZorbCtl::*handler)()) {
    // A null handler keeps the pointer for reading but asks for no notice of changes. A null field
    // clears the member after its old connections are removed.
    if (member) disconnect(member, nullptr, this, nullptr);
    member = field;
    if (field && handler) connect(field, &netlib::FieldObj::UpdateView, this, [this, handler] { (this->*handler)(); });
}

void DalZorbCtl::subscribeValue(QPointer<netlib::ValueObj>& member, netlib::ValueObj* value,
                                void (DalZorbCtl::*handler)()) {
    // Works as subscribeField does, but listens for a change of the value's content instead of a
    // field's view update.
    if (member) disconnect(member, nullptr, this, nullptr);
    member = value;
    if (value && handler)
        connect(value, &netlib::ValueObj::ContentChanged, this, [this, handler] { (this->*handler)(); });
}

// -- binding -------------------------------------------------------------------------------

void DalZorbCtl::readAccessLevel() {
    // Level 2 and above gives full access, which includes some access; level 1 gives some access
    // only. The caller must hold a node and deal with a failing read.
    m_fullAccess = m_nodeRef->NodeLockLevel()->Level() >= 2;
    m_someAccess = m_nodeRef->NodeLockLevel()->Level() >= 1;
}

// Binds the panel to whatever the node offers. Nodes differ in their parameters and reads can
// fail, so nearly every step is guarded on its own and a failure costs one control or field, not
// the ones after it. The order counts near the end: the enabling rules read the fields bound
// before them.
void DalZorbCtl::BindNode() {
    netlib::PhysDriveObj* node = m_nodeRef;
    if (!node) return;
    const auto has = [node](int n) {
        // A failed query counts as a missing parameter, so the bindings that depend on it are left
        // out.
        bool exists = false;
        netlib::skipFailure([&] { exists = node->ParamExists(n); });
        return exists;
    };
    const auto param = [node](int n) -> netlib::ValueObj* { return node->Param(n); };
    const auto field = [&](int n, const char* name) -> netlib::FieldObj* {
        netlib::ValueObj* v = param(n);
        return v ? v->Field(QString::fromUtf8(name)) : nullptr;
    };
    // A field taken from a parameter the node has; a failure leaves the member unbound.
    const auto takeField = [&](QPointer<netlib::FieldObj>& member, int n, const char* name,
                               void (DalZorbCtl::*handler)()) {
        if (!has(n)) return;
        // skipFailure returns true when the call went through. On a failure the member is cleared,
        // so it cannot keep pointing to a field of an earlier binding.
        if (!netlib::skipFailure([&] { subscribeField(member, field(n, name), handler); }))
            subscribeField(member, nullptr, nullptr);
    };
    const auto takeValue = [&](QPointer<netlib::ValueObj>& member, int n, void (DalZorbCtl::*handler)()) {
        if (!has(n)) return;
        if (!netlib::skipFailure([&] { subscribeValue(member, param(n), handler); }))
            subscribeValue(member, nullptr, nullptr);
    };
    // An editor bound to the node's parameter; a node without it leaves the editor unbound.
    const auto bindEditor = [&](controls::ParamEditor* e, int n) {
        // Stays null when the parameter is missing or cannot be read, and the editor is then given
        // the null, which removes an earlier binding.
        netlib::ValueObj* v = nullptr;
        if (has(n)) netlib::skipFailure([&] { v = param(n); });
        e->setValueObjRef(v);
    };

    netlib::skipFailure([&] { readAccessLevel(); });
    netlib::skipFailure([&] { UpdateDiagAccessWarning(); });
    netlib::skipFailure([&] { m_stim->bindGenerator(node); });
    takeValue(m_alertReg, 175, &DalZorbCtl::m_alertReg_ContentChanged);
    m_stim->selectFallbackType();
    bindEditor(jogVelocityTxt, 213);
    bindEditor(jogAccelTxt, 214);
    takeField(m_fldStatusHomingActive, 181, "Homing", &DalZorbCtl::m_fldStatusHomingActive_UpdateView);
    takeField(m_fldStatusDisabled, 181, "Amp Disabled", &DalZorbCtl::m_fldStatusDisabled_UpdateView);
    takeField(m_fldWasHomed, 181, "Homing was...", &DalZorbCtl::m_fldWasHomed_UpdateView);
    // The same "Homing" field that m_fldStatusHomingActive holds, kept a second time for another
    // purpose: that member refreshes the torque limit light, this one the jog and move buttons.
    takeField(m_fldIsHoming, 181, "Homing", &DalZorbCtl::m_fldIsHoming_UpdateView);
    takeField(m_fldLimitMode, 171, "Limit Switch Mode", &DalZorbCtl::m_fldLimitMode_UpdateView);
    takeField(m_fldStatusMotion, 180, "In Motion", &DalZorbCtl::m_fldStatusMotion_UpdateView);
    netlib::skipFailure(
        [&] { sculptAttackTxt->setValueObjRef(has(209) ? param(209) : m_localAttack.get()); });
    netlib::skipFailure(
        [&] { sculptLunfarTxt->setValueObjRef(has(210) ? param(210) : m_localLunfar.get()); });
    if (has(207)) {
        netlib::skipFailure([&] {
            subscribeValue(m_sculptReg, param(207), &DalZorbCtl::m_sculptReg_ContentChanged);
            subscribeField(m_fldSculptType, field(207, "Type"), &DalZorbCtl::m_fldSculptType_UpdateView);
        });
    }
    if (has(212)) {
        netlib::skipFailure([&] {
            subscribeValue(m_sculptInternalVal, param(212), nullptr);
            m_sculptInternalVal->Sync();
        });
    }
    if (has(211)) {
        netlib::skipFailure([&] {
            // Bound without handlers, because RebuildSculptControls looks both up again and
            // replaces the pointers each time it runs.
            subscribeValue(m_sculptModeReg, param(211), nullptr);
            subscribeField(m_fldSculptMode, field(211, "Mode"), nullptr);
        });
    }
    takeValue(m_vmt, 45, &DalZorbCtl::m_vmt_ContentChanged);
    bindEditor(trqLimitTxt, 13);
    // No handler here: the torque limit light reads this value when one of its status fields
    // changes, not when the limit itself is edited.
    if (has(13)) netlib::skipFailure([&] { subscribeValue(m_trqLim, param(13), nullptr); });
    takeField(m_fldAdvOption, 62, "Advanced Model", &DalZorbCtl::m_fldAdvOption_UpdateView);
    // Parameter 407 is preferred for the enable request and 265 is used when the node lacks it.
    // With neither, no request field is bound here.
    if (has(407))
        takeField(m_enableReqFld, 407, "Enable Req", &DalZorbCtl::m_enableReqFld_UpdateView);
    else if (has(265))
        takeField(m_enableReqFld, 265, "Enable Request OR Override", &DalZorbCtl::m_enableReqFld_UpdateView);
    if (has(149)) {
        takeField(m_fldTrqLimNeg, 149, "- Foldback", &DalZorbCtl::m_fldTrqLimNeg_UpdateView);
        takeField(m_fldTrqLimPos, 149, "+ Foldback", &DalZorbCtl::m_fldTrqLimPos_UpdateView);
    } else {
        subscribeField(m_fldTrqLimNeg, nullptr, nullptr);
        subscribeField(m_fldTrqLimPos, nullptr, nullptr);
    }
    if (has(366)) netlib::skipFailure([&] { subscribeValue(m_hardStopTrqLim, param(366), nullptr); });

    // The handlers are called by hand so the tip and the button's caption fit the node before its
    // first change. The tip text has to be ready before EnableControls below, which puts it on the
    // controls.
    if (m_fldAdvOption) netlib::skipFailure([&] { m_fldAdvOption_UpdateView(); });
    if (m_enableReqFld) netlib::skipFailure([&] { m_enableReqFld_UpdateView(); });
    netlib::skipFailure([&] { RebuildSculptControls(); });
    if (m_stim->stimGen()) netlib::skipFailure([&] { m_stim->stimGen()->Resync(); });
    netlib::skipFailure([&] { m_stim->UpdateStimView(); });
    m_stim->clearStimViewPending();
    netlib::skipFailure([&] { UpdateWarnTriangles(); });
    // Comes last because it judges the homing and jerk type fields, the alert register and the
    // generator bound above. It repeats the panel's present enabled state.
    EnableControls(m_enabledState);
}

// -- ticks and access ------------------------------------------------------------------

void DalZorbCtl::m_zuqAppEvts_TimerTick() {
    platform::TickPart part("motor panel");
    // Several changes between two ticks cost one rebuild. The flag is cleared only after a rebuild
    // that went through, so a failed one is tried again at the next tick.
    if (m_sculptListPending) {
        if (netlib::skipFailure([&] { RebuildSculptControls(); })) m_sculptListPending = false;
    }
    if (m_accessPending) {
        if (netlib::skipFailure([&] { ApplyAccessLevel(); })) m_accessPending = false;
    }
}

void DalZorbCtl::m_zuqAppEvts_BackgroundTick() {
    platform::TickPart part("motor panel background");
    if (!m_attached) return;
    const bool saved = m_updating;
    // Marks what the redraws change as the panel's own doing, so sculptModeCombo_Click would not
    // take it for a user's choice.
    m_updating = true;
    // Each pending job on its own: one that keeps failing does not hold back the other.
    if (m_stim->stimViewPending()) {
        if (netlib::skipFailure([&] { m_stim->UpdateStimView(); })) m_stim->clearStimViewPending();
    }
    if (m_enableColorPending) {
        if (netlib::skipFailure([&] { UpdateEnableCmdColor(); })) m_enableColorPending = false;
    }
    m_updating = saved;
}

void DalZorbCtl::m_netSupervisor_AccessLevelChanged(netlib::NetAdapter* adapter) {
    // Changes on another adapter are ignored. The new level is not read here but at the next timer
    // tick, which repeats the attempt if reading fails.
    if (m_nodeRef && m_nodeRef->Adapter() == adapter) m_accessPending = true;
}

void DalZorbCtl::ApplyAccessLevel() {
    if (!m_nodeRef) return;
    // Has to come first: the warning strip depends on m_fullAccess, and the enabling rules on both
    // access flags.
    readAccessLevel();
    UpdateDiagAccessWarning();
    EnableControls(m_enabledState);
}

void DalZorbCtl::UpdateDiagAccessWarning() {
    if (!m_nodeRef) return;
    netlib::NetAdapter* adapter = m_nodeRef->Adapter();
    const bool show = adapter && motor::diagWarningShown(adapter->DiagPortMode(), m_fullAccess);
    diagInFullAccessLbl->setVisible(show);
    // Follows the strip's own hidden flag. isVisible would also be false while a parent is not
    // shown, and would then wrongly hide the question mark for later.
    diagInFullAccessCmd->setVisible(!diagInFullAccessLbl->isHidden());
}

void DalZorbCtl::m_drvEvts_DriveStateChange(netlib::PhysDriveObj*) {
    platform::TickPart part("motor panel");
    // The node that changed is not looked at: the rules are worked out again for the attached one,
    // whichever drive reported.
    EnableControls(m_enabledState);
}

// -- enabling rules ----------------------------------------------------------------------

const QList<QWidget*>& DalZorbCtl::controls() const {
    // The panel's controls in creation order, without the parts inside a control: all made with
    // the panel, so found once (every drive-state change walks them).
    if (!m_controls.isEmpty()) return m_controls;
    // The list is filled once and kept, so a control created after the first call would not be
    // found and EnableControls would pass it by.
    QList<QWidget*>& list = m_controls;
    // Descends into frames only. Another kind of control is listed as one entry and its inner
    // widgets are left to it, so an editor is enabled as a whole.
    std::function<void(QWidget*)> walk = [&](QWidget* w) {
        list << w;
        const QString type = common::ControlTypes::TypeName(w);
        if (type == QLatin1String("Frame") || w == estopFrame)
            for (QObject* o : w->children())
                if (auto* c = qobject_cast<QWidget*>(o)) walk(c);
    };
    walk(EnclosingFrame);
    return list;
}

bool DalZorbCtl::IsMotionBlocked() const {
    return panels::IsMotionBlocked(m_nodeRef, m_alertReg.data());
}

// Takes a snapshot of what the enabling rules need. Without both a network and a node only the
// flags at the top are filled, and each guarded read that fails leaves its entry at the default
// instead of abandoning the rest.
motor::EnableInputs DalZorbCtl::enableInputs(bool state) const {
    motor::EnableInputs in;
    in.S = state;
    in.attached = m_netRef && m_nodeRef;
    in.fullAccess = m_fullAccess;
    in.someAccess = m_someAccess;
    // Feeds the last decision back into the rules. EnableControls renews it, so the outcome can
    // depend on the state before.
    in.previousStimAllowed = m_stimAllowed;
    netlib::StimGenObj* gen = m_stim->stimGen();
    if (in.attached) {
        in.generator = gen != nullptr;
        netlib::skipFailure([&] { in.motion = m_nodeRef->Motion() != nullptr; });
        if (gen) {
            in.stimType = gen->StimType();
            in.runMode = m_stim->runMode();
        }
        netlib::skipFailure([&] { in.nodeState = m_nodeRef->NodeState(); });
        netlib::skipFailure([&] { in.motionBlocked = IsMotionBlocked(); });
        netlib::skipFailure([&] { in.enableReq = m_nodeRef->EnableReq(); });
        in.homing = fieldValue(m_fldIsHoming);
        in.sculptTypeBound = m_fldSculptType != nullptr;
        in.sculptType = fieldValue(m_fldSculptType);
    }
    return in;
}

void DalZorbCtl::EnableControls(bool newState) {
    // Remembered because the change handlers call this method again with m_enabledState: a drive
    // event then refreshes the rules without re-enabling a panel that was switched off.
    m_enabledState = newState;
    const motor::EnableInputs in = enableInputs(newState);
    netlib::StimGenObj* gen = m_stim->stimGen();
    const motor::EnableOutputs out = motor::enableRules(in);
    // Stored before the walk and before UpdateMoveEnable below, which judges the move buttons by
    // it.
    m_stimAllowed = out.stimAllowed;

    // E-Stop All stays operable whenever a network object is attached, also while
    // the panel is disabled: its containers stay enabled for it.
    const bool estop = m_netRef != nullptr;
    for (QWidget* w : controls()) {
        const QString name = w->objectName();
        if (w == estopCmd) {
            setCtlEnabled(w, estop);
            setTabStop(w, estop);
            continue;
        }
        if (w == EnclosingFrame || w == estopFrame) {
            setCtlEnabled(w, newState || estop);
            continue;
        }
        // Labels and other passive controls follow the panel's state while a node is attached.
        // Without one they keep the state they have, whereas the input controls are switched off
        // below.
        if (!common::ControlUtils::IsInputControl(w)) {
            if (!common::ControlUtils::IsNonVisualControl(w) && in.attached) setCtlEnabled(w, newState);
            continue;
        }
        if (!in.attached) {
            setCtlEnabled(w, false);
            continue;
        }
        // The default for an input control that none of the cases below names.
        bool on = out.other;
        // Cleared for controls whose state is set elsewhere: the type list by the stimulus view,
        // and the move and stop buttons by UpdateMoveEnable further down. Only their tab stop is
        // adjusted here.
        bool touch = true;
        if (w == enableCmd || w == clearAlertsCmd || w == trqLimitTxt)
            on = out.commands;
        else if (w == sculptModeCombo || w == sculptTypeOpt[0] || w == sculptTypeOpt[1])
            on = out.sculptChoices;
        else if (w == sculptAttackTxt || w == sculptLunfarTxt)
            on = out.sculptEditors;
        else if (name.startsWith(QLatin1String("jogCmd_")))
            on = out.jog;
        else if (w == jogVelocityTxt || w == jogAccelTxt)
            on = out.jogEditors;
        else if (w == m_stim->stimTypeCombo) {
            m_stim->UpdateStimTypeEnable();
            touch = false;
        } else if (w == m_stim->stimAmplitudeTxt)
            on = out.amplitude;
        else if (w == m_stim->stimPeriodTxt)
            on = out.period;
        else if (w == m_stim->stimVelLimitTxt || w == m_stim->stimAccLimitTxt)
            on = out.limits;
        else if (name.startsWith(QLatin1String("moveCmd_")) || name.startsWith(QLatin1String("stopCmd_")))
            touch = false;
        if (touch) setCtlEnabled(w, on);
        setTabStop(w, ctlEnabled(w)); // none for the deliberate ones (enable, clear, jogs, moves)
    }
    if (!in.attached) return;
    // Types 5 and 9 make one move per start, so they get no stop box here. UpdateMoveEnable may
    // decide again below; when it returns early for want of the homing field, this setting stands.
    m_stim->stopBox->setVisible(gen && ctlEnabled(m_stim->stopCmd0) && gen->StimType() != 5 &&
                                gen->StimType() != 9);
    // A tooltip set again sends its change event each time: only another one is set.
    if (sculptAttackTxt->ToolTipText() != m_advOnlyTip) sculptAttackTxt->setToolTipText(m_advOnlyTip);
    if (sculptLunfarTxt->ToolTipText() != m_advOnlyTip) sculptLunfarTxt->setToolTipText(m_advOnlyTip);
    if (sculptTypeOpt[1]->toolTip() != m_advOnlyTip) sculptTypeOpt[1]->setToolTip(m_advOnlyTip);
    netlib::skipFailure([&] { UpdateMoveEnable(); });
    // A jog whose buttons just went out of use ends now: a disabled button gets no mouse-up.
    if (m_jogMult != 0 && !ctlEnabled(jogCmd[0])) EndJog();
}

// A shorter way than EnableControls for a change of homing: it reads the inputs afresh but uses
// the stimulus permission from the last full pass. A jog still running when the buttons go out of
// use is ended here, as in EnableControls.
void DalZorbCtl::UpdateJogEnable() {
    const bool on = m_nodeRef && motor::motionButtons(enableInputs(m_enabledState), m_stimAllowed).jog;
    for (QPushButton* b : jogCmd) setCtlEnabled(b, on);
    if (m_jogMult != 0 && !on) EndJog();
}

void DalZorbCtl::UpdateMoveEnable() {
    netlib::StimGenObj* gen = m_stim->stimGen();
    if (!gen || !m_fldIsHoming) return; // both are required; the buttons keep their states
    const motor::MotionButtons buttons = motor::motionButtons(enableInputs(m_enabledState), m_stimAllowed);
    // The move buttons share one state, while the stop button and its box are judged separately: a
    // run that forbids a new move may still have to be stopped.
    for (QPushButton* b : m_stim->moveCmd) setCtlEnabled(b, buttons.move);
    setCtlEnabled(m_stim->stopCmd0, buttons.stop);
    m_stim->stopBox->setVisible(buttons.stopBox);
}

// -- commands and indicators -------------------------------------------------------------

void DalZorbCtl::clearAlertsCmd_Click() {
    // Needs full access, meaning lock level 2 or more; with less the click does nothing.
    if (!m_fullAccess || !m_nodeRef) return;
    // The node stop is cleared before the alerts, and under its own guard, so a failure there does
    // not keep the alerts from being cleared.
    netlib::skipFailure([&] {
        if (netlib::MotionObj* m = m_nodeRef->Motion()) m->ClearNodeStop();
    });
    netlib::skipFailure([&] { m_nodeRef->ClearNodeAlerts(); });
}

void DalZorbCtl::estopCmd_Click() {
    // Never dropped: not even while the panel is busy binding.
    if (!m_netRef) return;
    // The stop goes out as the button is pressed, unless the network is in the middle of its tick
    // or of an exchange with a port (the event loop runs inside a wait of the network): then the
    // network's next tick sends it.
    if (netlib::stopMaySendNow()) {
        eStopAll();
        return;
    }
    netlib::AppEvents* events = nullptr;
    netlib::skipFailure([&] { events = m_netRef->AppEvents(); });
    // One waiting stop is enough: further presses before the tick add no second connection, and
    // the flag is cleared when the tick arrives.
    if (!events || m_estopAtTick) return;
    m_estopAtTick = true;
    connect(
        events, &netlib::AppEvents::TimerTick, this,
        [this] {
            m_estopAtTick = false;
            // The panel may have let go of the network between the press and the tick, so the
            // reference is tested again.
            if (m_netRef) eStopAll();
        },
        Qt::SingleShotConnection);
}

void DalZorbCtl::eStopAll() {
    const netlib::NetList<netlib::PhysDriveObj>* nodes = nullptr;
    netlib::skipFailure([&] { nodes = &m_netRef->Nodes(); });
    if (!nodes) return;
    for (netlib::PhysDriveObj* node : *nodes) {
        // Guarded per node, so one that does not answer cannot keep the stop from the nodes after
        // it. An empty entry or a node without a motion object is passed over.
        netlib::skipFailure([&] {
            if (netlib::MotionObj* m = node ? node->Motion() : nullptr) m->NodeStop(17);
        });
    }
    // The same E-stop-all event as Esc and the menu entry: what moves motors of its own (a
    // script, a calibration, the tuner) stops too, also when every motor was E-stopped already.
    netlib::skipFailure([&] {
        if (netlib::AppEvents* events = m_netRef->AppEvents()) events->RaiseEStopAll();
    });
}

void DalZorbCtl::enableCmd_Click() {
    if (!m_enableReqFld) return;
    netlib::skipFailure([&] {
        // The complement is taken on 32 bits, so the number handed on is not negative: 0 becomes
        // 4294967295 and 1 becomes 4294967294. The lowest bit is the one that turns the request on
        // or off.
        const auto v = static_cast<std::uint32_t>(m_enableReqFld->FieldVal());
        m_enableReqFld->setFieldVal(static_cast<std::int64_t>(~v));
    });
}

void DalZorbCtl::m_enableReqFld_UpdateView() {
    // The caption names what a click will do, not the present state: with the request at 0 it
    // offers to enable.
    enableCmd->setText(fieldValue(m_enableReqFld) == 0 ? QStringLiteral("Enable Motor")
                                                       : QStringLiteral("Disable Motor"));
    // The colour also depends on the amplifier status, so it is left to the background tick, which
    // repeats it if it fails.
    m_enableColorPending = true;
}

void DalZorbCtl::UpdateEnableCmdColor() {
    // The two reads are guarded separately and count as 0 when they fail, so a failed read clears
    // the yellow warning instead of raising it.
    long long req = 0, disabled = 0;
    netlib::skipFailure([&] { req = fieldValue(m_enableReqFld); });
    netlib::skipFailure([&] { disabled = fieldValue(m_fldStatusDisabled); });
    if (req == 1 && disabled == 1) {
        controls::setButtonFace(enableCmd, QColor(0xFF, 0xFF, 0x00));
        enableCmd->setToolTip(
            QStringLiteral("Enable is requested but an exception is preventing the servo from turning on."));
    } else {
        controls::setButtonFace(enableCmd, QColor());
        enableCmd->setToolTip(QString());
    }
}

void DalZorbCtl::m_fldStatusDisabled_UpdateView() {
    // Done at once and not through the pending flag, so the yellow face follows the amplifier's
    // status without waiting for a tick.
    UpdateEnableCmdColor();
    UpdateTrqLimIndicator();
}

void DalZorbCtl::m_fldStatusHomingActive_UpdateView() {
    UpdateTrqLimIndicator();
}
void DalZorbCtl::m_fldTrqLimPos_UpdateView() {
    UpdateTrqLimIndicator();
}
void DalZorbCtl::m_fldTrqLimNeg_UpdateView() {
    UpdateTrqLimIndicator();
}

void DalZorbCtl::UpdateTrqLimIndicator() {
    motor::OverrideInputs in;
    in.ampDisabled = m_fldStatusDisabled->FieldVal();
    if (in.ampDisabled == 0) {
        in.foldbackPos = m_fldTrqLimPos->FieldVal();
        in.foldbackNeg = m_fldTrqLimNeg->FieldVal();
        in.trqLim = m_trqLim->Value()->DblValue();
        in.hardStopTrqLim = m_hardStopTrqLim->Value()->DblValue();
        in.homing = m_fldStatusHomingActive->FieldVal();
    }
    const bool on = motor::torqueOverride(in);
    trqLimIndicator->setState(on);
    trqLimIndicator->setToolTipText(
        on ? QStringLiteral("A conditional torque limit is in effect (e.g., Homing Torque or Move Done Torque Limit).")
           : QString());
    // The label carries the light's tip too, and both are emptied when no override is in effect.
    trqLimIndicatorLbl->setToolTip(trqLimIndicator->ToolTipText());
}

void DalZorbCtl::m_fldLimitMode_UpdateView() {
    UpdateWarnTriangles();
}
void DalZorbCtl::m_fldWasHomed_UpdateView() {
    UpdateWarnTriangles();
}

void DalZorbCtl::UpdateWarnTriangles() {
    // The warning needs both the limit mode and the homed state. If the node lacks either, nothing
    // can be said and both triangles are hidden.
    if (!m_fldLimitMode || !m_fldWasHomed) {
        warnTriangle[0]->setVisible(false);
        warnTriangle[1]->setVisible(false);
        return;
    }
    for (ImageBox* t : warnTriangle)
        t->setVisible(motor::warnTriangleShown(m_fldLimitMode->FieldVal(), m_fldWasHomed->FieldVal()));
}

void DalZorbCtl::m_fldStatusMotion_UpdateView() {
    // Motion alone does not light it: a move made by the stimulus generator leaves m_jogMult at 0.
    // StartJog and EndJog call this as well, because the multiplier changes without any field
    // changing.
    jogIndicator->setState(fieldValue(m_fldStatusMotion) != 0 && m_jogMult != 0);
}

void DalZorbCtl::m_fldIsHoming_UpdateView() {
    UpdateJogEnable();
    UpdateMoveEnable();
}

void DalZorbCtl::m_alertReg_ContentChanged() {
    // The alert register is part of the motion-blocked test, so a change can affect several groups
    // of controls and the full set of rules is run.
    EnableControls(m_enabledState);
}

// -- jerk limiting -------------------------------------------------------------------------

void DalZorbCtl::m_fldAdvOption_UpdateView() {
    // Only prepares the text, which is empty on a node with the option. EnableControls puts it on
    // the Attack and Lunfar editors and on the second type button.
    m_advOnlyTip = fieldValue(m_fldAdvOption) != 0 ? QString() : common::LoadResString(6127);
}

// Like the two handlers below it only marks the list as out of date. The rebuild reads several
// parameters from the node and is left to the timer tick, so a burst of changes leads to one
// rebuild.
void DalZorbCtl::m_fldSculptType_UpdateView() {
    m_sculptListPending = true;
}
void DalZorbCtl::m_sculptReg_ContentChanged() {
    m_sculptListPending = true;
}
void DalZorbCtl::m_vmt_ContentChanged() {
    m_sculptListPending = true;
}

// Builds the mode list anew from the node and sets the type buttons and editors to match. An
// OutsideError is passed on after m_updating is put back, so the timer tick sees the failure and
// keeps its pending flag.
void DalZorbCtl::RebuildSculptControls() {
    const bool saved = m_updating;
    m_updating = true;
    try {
        // Plain assignment is enough: both members were subscribed without a handler, so no
        // connection has to be removed.
        m_fldSculptMode = nullptr;
        m_sculptModeReg = nullptr;
        sculptModeCombo->clear();
        sculptModeCombo->setCurrentIndex(-1);
        const auto na = [this] {
            sculptModeCombo->addItem(common::LoadResString(17004));
            // Index 0 is right because the list was just emptied. The mark makes
            // sculptModeCombo_Click ignore the entry, so choosing "N/A" writes nothing.
            sculptModeCombo->setItemData(0, true, kSyntheticRole);
            sculptModeCombo->setCurrentIndex(0);
            setCtlEnabled(sculptModeCombo, false);
        };
        if (!m_nodeRef) {
            na();
            m_updating = saved;
            return;
        }
        if (m_nodeRef->ParamExists(211)) {
            m_sculptModeReg = m_nodeRef->Param(211);
            m_fldSculptMode = m_sculptModeReg->Field(QStringLiteral("Mode"));
        }
        // Turned off only when the node has parameter 211 but no "Mode" field in it; the type
        // buttons and the two editors then keep their present state.
        bool typeGroup = true;
        if (m_sculptModeReg) {
            if (!m_fldSculptMode) {
                na();
                typeGroup = false;
            } else {
                // The displayed value is a position among the offered entries, not an item number:
                // 2 selects the third entry added. Entries that are not offered are skipped and do
                // not count, and sculptModeCombo_Click writes the same kind of position back.
                const double position = m_sculptModeReg->DisplayValue()->DblValue();
                int selected = -1; // the combo itself selects the first entry added to an empty list
                for (netlib::ValNumObj* item : m_fldSculptMode->ValueChoices()) {
                    if (!item || !item->Offered()) continue;
                    sculptModeCombo->addItem(item->ItemName(), item->ItemNumber());
                    if (position == sculptModeCombo->count() - 1) selected = sculptModeCombo->count() - 1;
                }
                sculptModeCombo->setCurrentIndex(selected);
                // With fewer than two offered modes there is nothing to choose. The count is taken
                // before the internal entry is added below, so that entry does not make the list
                // operable.
                setCtlEnabled(sculptModeCombo, sculptModeCombo->count() >= 2 && m_someAccess && m_enabledState);
                // The node's mode is not among the offered ones, for example position 7 in a list
                // of five. An extra entry then shows the internal mode, read again from the node
                // so the text is not built from an old value, and marked so that choosing it
                // writes nothing.
                if (selected < 0) {
                    netlib::ValueObj* internal = m_nodeRef->Param(212);
                    internal->Value()->Reread();
                    sculptModeCombo->addItem(motor::internalJerkModeText(internal->Value()->DblValue()),
                                             static_cast<qlonglong>(m_fldSculptMode->FieldVal()));
                    sculptModeCombo->setItemData(sculptModeCombo->count() - 1, true, kSyntheticRole);
                    sculptModeCombo->setCurrentIndex(sculptModeCombo->count() - 1);
                }
            }
        }
        if (typeGroup && m_fldSculptType) {
            const long long type = m_fldSculptType->FieldVal();
            for (int i = 0; i < 2; ++i) {
                // Qt does not let the checked button of an exclusive group be unchecked directly.
                // Going from type 0 to 1, the first call has no effect and checking button 1 then
                // releases button 0.
                sculptTypeOpt[i]->setChecked(type == i);
                setCtlEnabled(sculptTypeOpt[i], m_someAccess && m_enabledState);
            }
            for (controls::ParamEditor* e : {sculptAttackTxt, sculptLunfarTxt}) {
                // The Attack and Lunfar values are open to editing for a nonzero type; with type 0
                // they are switched off and leave the tab order.
                setCtlEnabled(e, type != 0 && m_enabledState);
                setTabStop(e, ctlEnabled(e));
            }
            VmtModeLbl->setText(common::LoadResString(type == 0 ? 4074 : 4072));
        }
    } catch (const netlib::OutsideError&) {
        // Restored before the error travels on, otherwise the mode list would ignore the user from
        // then on.
        m_updating = saved;
        throw;
    }
    m_updating = saved;
}

void DalZorbCtl::sculptModeCombo_Click() {
    if (m_updating) return;
    const int index = sculptModeCombo->currentIndex();
    // The "Internal mode" and "N/A" entries are not modes the node offers: choosing
    // one writes nothing.
    if (index < 0 || sculptModeCombo->itemData(index, kSyntheticRole).toBool()) return;
    m_updating = true;
    // The user's edit: refused while a procedure holds the mode; the controls show the motor's.
    netlib::skipFailure([&] {
        // The list index is written as the display value, which works because
        // RebuildSculptControls added the entries in the node's own order of offered modes.
        if (m_sculptModeReg)
            controls::UserWrite::attempt(
                sculptModeCombo, [&](const netlib::UserEdit& user) { m_sculptModeReg->DisplayValue()->setDblValue(index, user); },
                [this] { m_sculptListPending = true; });
    });
    // Plain false is right here, since the method returns at the top when the flag is already set.
    m_updating = false;
}

void DalZorbCtl::sculptTypeOpt_Click(int index) {
    if (m_updating || !m_fldAdvOption) return;
    // Type 1 needs the advanced option. Type 0 passes without it, which also lets the call below
    // with index 0 go through and ends the recursion after one level.
    if (index != 0 && fieldValue(m_fldAdvOption) == 0) {
        platform::Dialogs::instance().msgBox(QStringLiteral("This feature is only available on Advanced models."),
                                             platform::Msg::OKOnly, QStringLiteral("Advanced Only Feature"));
        // Checking the button from code raises no clicked signal, so the handler is called
        // directly to write type 0 to the node.
        sculptTypeOpt[0]->setChecked(true);
        sculptTypeOpt_Click(0);
        return;
    }
    netlib::skipFailure([&] {
        if (m_fldSculptType)
            controls::UserWrite::attempt(
                sculptTypeOpt[index], [&](const netlib::UserEdit& user) { m_fldSculptType->setFieldVal(index, user); },
                [this] { m_sculptListPending = true; });
    });
}

// -- jogging ---------------------------------------------------------------------------------

bool DalZorbCtl::eventFilter(QObject* watched, QEvent* event) {
    // Finds which jog button the event belongs to. The result of the base class is returned in the
    // end, so the button still handles its own events and is drawn as pressed.
    int index = -1;
    for (int i = 0; i < 4; ++i)
        if (watched == jogCmd[i]) index = i;
    if (index < 0) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        jogCmd_MouseDown(index, static_cast<QMouseEvent*>(event)->button());
        break;
    case QEvent::MouseButtonRelease:
        jogCmd_MouseUp(index, static_cast<QMouseEvent*>(event)->button());
        break;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        // Auto-repeated presses may come through here: StartJog returns at once when the same
        // multiplier is already running.
        jogCmd_KeyDown(index, k->key());
        break;
    }
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(event);
        // A held key sends release events between its repeats as well. Acting on those would stop
        // and restart the jog for as long as Space is held.
        if (!k->isAutoRepeat()) jogCmd_KeyUp(index, k->key());
        break;
    }
    case QEvent::FocusOut:
        jogCmd_LostFocus(index);
        break;
    case QEvent::EnabledChange:
    case QEvent::Hide:
        // EnabledChange also arrives when the button is switched on, hence the test. Only the
        // button whose multiplier is running ends the jog, so hiding one of the others does not
        // interrupt it.
        if (!jogCmd[index]->isEnabled() || event->type() == QEvent::Hide) {
            if (m_jogMult == kJogMultipliers[index]) EndJog();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void DalZorbCtl::jogCmd_MouseDown(int index, Qt::MouseButton button) {
    // The right and middle buttons do not jog, and without a node a press does nothing.
    if (m_nodeRef && button == Qt::LeftButton && index >= 0 && index < 4) StartJog(kJogMultipliers[index]);
}

// The button's index is not used: releasing the left button over any jog button ends whatever jog
// is running.
void DalZorbCtl::jogCmd_MouseUp(int, Qt::MouseButton button) {
    if (button == Qt::LeftButton) EndJog();
}

void DalZorbCtl::jogCmd_KeyDown(int index, int key) {
    // Space takes the same path as a left click, so the two ways of jogging cannot drift apart.
    if (m_nodeRef && key == Qt::Key_Space) jogCmd_MouseDown(index, Qt::LeftButton);
}

void DalZorbCtl::jogCmd_KeyUp(int index, int key) {
    if (m_nodeRef && key == Qt::Key_Space) jogCmd_MouseUp(index, Qt::LeftButton);
}

void DalZorbCtl::jogCmd_LostFocus(int index) {
    // Ends the jog only if this button's multiplier is the one running. If another button has
    // taken over in the meantime, the late focus change leaves that jog alone.
    if (m_jogMult != 0 && index >= 0 && index < 4 && m_jogMult == kJogMultipliers[index]) EndJog();
}

void DalZorbCtl::StartJog(int multiplier) {
    // The same multiplier again is ignored, which absorbs key repeats. A different one is accepted
    // without an EndJog and sends a new move, so +1 can change to +5.
    if (!m_nodeRef || m_jogMult == multiplier) return;
    netlib::MotionObj* motion = nullptr;
    netlib::skipFailure([&] { motion = m_nodeRef->Motion(); });
    netlib::ValueObj* accel = jogAccelTxt->ValueObjRef();
    netlib::ValueObj* vel = jogVelocityTxt->ValueObjRef();
    // A jog acceleration below 1 (or not a number) never reaches the motor: the
    // node then keeps its own rates.
    const double a = dbl(accel);
    const bool useAccel = accel && std::isfinite(a) && a >= 1;
    if (motion) {
        // The node's own rates are noted first, because they may be changed for the jog and are
        // put back right after the move call.
        double savedAccel = 0, savedVel = 0;
        netlib::skipFailure([&] { savedAccel = motion->MoveAccel(); });
        netlib::skipFailure([&] { savedVel = motion->MoveVel(); });
        if (useAccel) {
            netlib::skipFailure([&] { motion->setMoveAccel(a); });
            netlib::skipFailure([&] { motion->setMoveVel(a); });
        }
        // The signed product carries both direction and speed: a velocity of 200 with multiplier
        // -5 passes -1000. If no velocity parameter is bound, no move is sent.
        if (vel) netlib::skipFailure([&] { motion->MoveDistance(dbl(vel) * multiplier, 0, 0); });
        netlib::skipFailure([&] { motion->setMoveAccel(savedAccel); });
        netlib::skipFailure([&] { motion->setMoveVel(savedVel); });
    }
    // Noted even when the node gave no motion object, so the next release still goes through
    // EndJog and returns the multiplier to 0.
    m_jogMult = multiplier;
    // The motion state may already have changed inside the move call, before the
    // jog was noted: show the light for the state as it is now.
    m_fldStatusMotion_UpdateView();
}

// Reached from several sides: mouse and key release, loss of focus, a button hidden or disabled,
// and the panel's release. One letting go can raise more than one of these, so the test for a
// running jog makes the later calls do nothing and one stop is sent.
void DalZorbCtl::EndJog() {
    if (!m_nodeRef || m_jogMult == 0) return;
    netlib::MotionObj* motion = nullptr;
    netlib::skipFailure([&] { motion = m_nodeRef->Motion(); });
    netlib::ValueObj* accel = jogAccelTxt->ValueObjRef();
    const double a = dbl(accel);
    // The same limit as in StartJog: an acceleration below 1, or one that is not a finite number,
    // is not used and the stop runs with the node's own rate.
    const bool useAccel = accel && std::isfinite(a) && a >= 1;
    if (motion) {
        double savedVel = 0;
        netlib::skipFailure([&] { savedVel = motion->MoveVel(); });
        if (useAccel) netlib::skipFailure([&] { motion->setMoveVel(a); });
        netlib::skipFailure([&] { motion->NodeStop(65); });
        netlib::skipFailure([&] { motion->setMoveVel(savedVel); });
    }
    // Cleared before the light is refreshed, so the light goes out now even if the node still
    // reports motion while it slows down.
    m_jogMult = 0;
    m_fldStatusMotion_UpdateView();
}

} // namespace panels
