/*
 * Edits a node's homing settings on working copies and writes them to the node on OK. bindMore
 * takes the copies and sets the watches, and ShowMotorTarget sets the radio buttons from the node
 * itself. Clicks on the radio buttons do not reach the node: they set the home-sensor flags in the
 * copy of 413, whose views update the warnings. commit turns the options into a list of writes,
 * adds the copies, and either runs the list or, after a refusal, shows again what the node holds.
 * m_busy makes the click handlers return while a refresh is under way.
 */
#include "halvane/setup/frmHomingSetup.h"

#include "common/ResCaptions.h"
#include "common/StringTable.h"
#include "controls/FieldEditors.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/XmlRegFormShimware.h"
#include "halvane/setup/logic/HomingRules.h"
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
#include "platform/Dialogs.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>
#include <exception>

namespace halvane {

namespace {

constexpr int kTextInputWarning = 18815;
constexpr int kTextSmallOffset = 18816;
constexpr int kTextNotInitialized = 18867;
constexpr int kTextSelectTarget = 18868;
constexpr int kTextSelectTitle = 18869;

QLabel* warningIcon(const char* name, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setPixmap(parent->style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(18, 18));
    l->setVisible(false);
    return l;
}

// A missing field reads as 0, so the warning and enabling rules can run with part of the fields
// absent.
std::int64_t valueOf(const QPointer<netlib::FieldObj>& f) {
    return f ? f->FieldVal() : 0;
}

} // namespace

frmHomingSetup::frmHomingSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmHomingSetup"), parent) {
    construct([this] { build(); }, QStringLiteral("frmZORBHomingSetup"));
}

void frmHomingSetup::build() {
    // The index becomes part of the object name, for example ParamItems_5, and goes to makeEditor
    // as well. The handler of the Change signal at the end of build compares with the same number.
    auto editor = [this](int index, int parameter, const char* key, const char* description, int widthTwips,
                         QWidget* parent) {
        controls::ParamEditor* e = makeEditor(parent, QStringLiteral("ParamItems_%1").arg(index), parameter, index,
                                              widthTwips, QString::fromLatin1(description));
        e->setParamKey(QString::fromLatin1(key));
        e->setInitialText(QStringLiteral("N/A"));
        e->setUseLimits(true);
        return e;
    };
    setObjectName(QStringLiteral("frmHomingSetup"));
    setWindowTitle(QStringLiteral(":18855:Homing Setup"));

    homeToFrame = new QGroupBox(QStringLiteral(":18856:Homing Target"), this);
    homeToFrame->setObjectName(QStringLiteral("homeToFrame"));
    HomeTargetFrame = new QFrame(homeToFrame);
    HomeTargetFrame->setObjectName(QStringLiteral("HomeTargetFrame"));
    m_targetGroup = new QButtonGroup(this);
    const char* targetCaptions[2] = {":18857:Change of Input", ":18858:Hard Stop"};
    auto* targets = new QGridLayout(HomeTargetFrame);
    targets->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < 2; ++i) {
        HomeTargetOpt[i] = new QRadioButton(HomeTargetFrame);
        HomeTargetOpt[i]->setObjectName(QStringLiteral("HomeTargetOpt_%1").arg(i));
        // The id equals the array index and arrives in HomeTargetOpt_Click: 0 is the change of
        // input, 1 the hard stop.
        m_targetGroup->addButton(HomeTargetOpt[i], i);
        HomeTargetOptLbl[i] = new QLabel(QString::fromLatin1(targetCaptions[i]), HomeTargetFrame);
        HomeTargetOptLbl[i]->setObjectName(QStringLiteral("HomeTargetOptLbl_%1").arg(i));
        // The caption is a label apart from its radio button, so a click on the text would select
        // nothing; eventFilter makes up for that.
        HomeTargetOptLbl[i]->installEventFilter(this);
        targets->addWidget(HomeTargetOpt[i], i, 0);
        targets->addWidget(HomeTargetOptLbl[i], i, 1);
    }
    targets->setColumnStretch(1, 1);
    HomeSwitchFrame = new QFrame(homeToFrame);
    HomeSwitchFrame->setObjectName(QStringLiteral("HomeSwitchFrame"));
    m_switchGroup = new QButtonGroup(this);
    // The position in this list is the option number that the functions of HomingRules take and
    // return, so the order must stay in step with them.
    const char* switchCaptions[4] = {":18859:A Input Turns On", ":18860:A Input Turns Off", ":18861:B Input Turns On",
                                     ":18862:B Input Turns Off"};
    auto* switches = new QGridLayout(HomeSwitchFrame);
    switches->setContentsMargins(24, 0, 0, 0);
    for (int i = 0; i < 4; ++i) {
        HomeSwitchOpt[i] = new QRadioButton(QString::fromLatin1(switchCaptions[i]), HomeSwitchFrame);
        HomeSwitchOpt[i]->setObjectName(QStringLiteral("HomeSwitchOpt_%1").arg(i));
        m_switchGroup->addButton(HomeSwitchOpt[i], i);
        switches->addWidget(HomeSwitchOpt[i], i, 0);
    }
    warnTriangleA = warningIcon("warnTriangleA", HomeSwitchFrame);
    warnTriangleB = warningIcon("warnTriangleB", HomeSwitchFrame);
    // Each triangle spans two rows: A stands beside options 0 and 1, B beside options 2 and 3.
    switches->addWidget(warnTriangleA, 0, 1, 2, 1);
    switches->addWidget(warnTriangleB, 2, 1, 2, 1);
    switches->setColumnStretch(2, 1);
    StepAndDirLbl = new QLabel(QStringLiteral(":18863:Inputs A and B are set up to be Step && Direction inputs. They "
                                              "are unavailable for other actions."),
                               homeToFrame);
    StepAndDirLbl->setObjectName(QStringLiteral("StepAndDirLbl"));
    StepAndDirLbl->setWordWrap(true);
    ParamItems[0] = editor(0, 366, "HrdStpAltTrqLim", "", 750, homeToFrame);
    auto* target = new QVBoxLayout(homeToFrame);
    target->addWidget(HomeTargetFrame);
    target->addWidget(HomeSwitchFrame);
    target->addWidget(ParamItems[0]);
    target->addWidget(StepAndDirLbl);

    MoveConstraintsFrame = new QGroupBox(QStringLiteral(":18864:Homing Move Parameters"), this);
    MoveConstraintsFrame->setObjectName(QStringLiteral("MoveConstraintsFrame"));
    ParamItems[3] = editor(3, 246, "", "Max Velocity During Home Moves", 1100, MoveConstraintsFrame);
    ParamItems[4] = editor(4, 344, "Homing Accel", "Max Accel. During Home Moves", 1100, MoveConstraintsFrame);
    ParamItems[3]->setSignLock(1);
    ParamItems[4]->setSignLock(1);
    auto* moves = new QVBoxLayout(MoveConstraintsFrame);
    moves->addWidget(ParamItems[3]);
    moves->addWidget(ParamItems[4]);

    OffsetMoveFrame = new QGroupBox(QStringLiteral(":18865:Offset Move"), this);
    OffsetMoveFrame->setObjectName(QStringLiteral("OffsetMoveFrame"));
    ParamItems[5] = editor(5, 258, "", "Distance From Homing Target", 1200, OffsetMoveFrame);
    warnTriangleOffset = warningIcon("warnTriangleOffset", OffsetMoveFrame);
    // Index 0 is the offset direction, placed in the offset frame, and index 1 the homing
    // direction below the columns. RefreshControls relies on these indices, because the two groups
    // are enabled by different rules.
    const char* groupKeys[2] = {"Homing Offset Direction", "Homing Direction"};
    for (int i = 0; i < 2; ++i) {
        // The cast gives both branches a common type; the compiler finds none between QGroupBox*
        // and frmHomingSetup* by itself.
        FieldRadioGrps[i] = new controls::FieldRadioGrpEditor(i == 0 ? static_cast<QWidget*>(OffsetMoveFrame) : this);
        FieldRadioGrps[i]->setObjectName(QStringLiteral("FieldRadioGrps_%1").arg(i));
        FieldRadioGrps[i]->setParameter(171);
        FieldRadioGrps[i]->setFieldKey(QString::fromLatin1(groupKeys[i]));
        FieldRadioGrps[i]->setCaption(QString::fromLatin1(groupKeys[i]));
        QFont bold = FieldRadioGrps[i]->font();
        bold.setBold(true);
        bold.setPointSizeF(8.25);
        FieldRadioGrps[i]->setFont(bold);
    }
    offsetDirLabel = new QLabel(OffsetMoveFrame);
    offsetDirLabel->setObjectName(QStringLiteral("offsetDirLabel"));
    ZeroPosnLbl = new QLabel(
        QStringLiteral(":18866:Note: When homing is complete (after the offset move), the motor position will be = 0."),
        OffsetMoveFrame);
    ZeroPosnLbl->setObjectName(QStringLiteral("ZeroPosnLbl"));
    ZeroPosnLbl->setWordWrap(true);
    auto* offset = new QGridLayout(OffsetMoveFrame);
    offset->addWidget(ParamItems[5], 0, 0);
    offset->addWidget(warnTriangleOffset, 0, 1);
    offset->addWidget(FieldRadioGrps[0], 1, 0);
    offset->addWidget(offsetDirLabel, 1, 1);
    offset->addWidget(ZeroPosnLbl, 2, 0, 1, 2);

    auto* right = new QVBoxLayout;
    right->addWidget(MoveConstraintsFrame);
    right->addWidget(OffsetMoveFrame);
    auto* columns = new QHBoxLayout;
    columns->addWidget(homeToFrame, 1);
    columns->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    auto* direction = new QHBoxLayout;
    direction->addWidget(FieldRadioGrps[1]);
    direction->addStretch(1);
    layout->addLayout(direction);
    addButtons(layout, QStringLiteral(":18003:OK"), QStringLiteral(":18004:Cancel"));
    // addButtons has to run first: the two buttons are found by object name among the children,
    // and findChild returns null if there is none of that name.
    OKCmd = findChild<QPushButton*>(QStringLiteral("OKCmd"));
    CancelCmd = findChild<QPushButton*>(QStringLiteral("CancelCmd"));

    // idClicked comes from clicks and not from setChecked. Setting the options in code therefore
    // does not run these handlers, and eventFilter has to call one itself.
    connect(m_targetGroup, &QButtonGroup::idClicked, this, &frmHomingSetup::HomeTargetOpt_Click);
    connect(m_switchGroup, &QButtonGroup::idClicked, this, &frmHomingSetup::HomeSwitchOpt_Click);
    connect(ParamItems[5], &controls::ParamEditor::Change, this, [this](int index) {
        if (index == 5) UpdateOffsetWarning();
    });
}

frmHomingSetup::~frmHomingSetup() = default;

// Lists the slots of ParamItems that build fills: 0, 3, 4 and 5. Go through this list rather than
// the array by index, since 1 and 2 get no editor here.
QList<controls::ParamEditor*> frmHomingSetup::editors() const {
    return {ParamItems[0], ParamItems[3], ParamItems[4], ParamItems[5]};
}

void frmHomingSetup::resetDesign() {
    HomeTargetFrame->setFrameShape(QFrame::NoFrame);
    HomeSwitchFrame->setFrameShape(QFrame::NoFrame);
}

// ---------------------------------------------------------------- attach and release

void frmHomingSetup::watch(netlib::FieldObj* field, void (frmHomingSetup::*handler)()) {
    // The connection is recorded so that bindMore and ReleaseNodeRefs can cut it. A null field is
    // passed over, so callers need not check their lookup.
    if (field)
        m_watches.push_back(
            connect(field, &netlib::FieldObj::UpdateView, this, [this, handler] { (this->*handler)(); }));
}

// The order of the steps counts: the copies of 171 and 413 must exist before their fields are
// looked up, and the fields before the warnings are worked out. Each step has its own skipFailure,
// so a missing parameter costs only the part that depends on it.
void frmHomingSetup::bindMore() {
    netlib::PhysDriveObj* theNode = m_node;
    // The old connections go first, so that fields of an earlier binding cannot call a handler
    // while the pointers are being replaced.
    for (const auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    netlib::skipFailure([&] {
        common::ResCaptions::LocalizeForm(this);
        // This label has no buddy, and QLabel then draws both ampersands. The replacement must
        // follow LocalizeForm, which may set the text anew.
        StepAndDirLbl->setText(StepAndDirLbl->text().replace(QStringLiteral("&&"), QStringLiteral("&")));
        const QString inputWarning = common::LoadResString(kTextInputWarning);
        // QString::replace changes the string it is called on, so each letter works on its own
        // copy of the text; otherwise no XX would be left for B.
        warnTriangleA->setToolTip(QString(inputWarning).replace(QStringLiteral("XX"), QStringLiteral("A")));
        warnTriangleB->setToolTip(QString(inputWarning).replace(QStringLiteral("XX"), QStringLiteral("B")));
        warnTriangleOffset->setToolTip(common::LoadResString(kTextSmallOffset));
    });
    for (controls::FieldRadioGrpEditor* g : FieldRadioGrps) {
        netlib::skipFailure([&] {
            if (g->Parameter() != 0 && theNode->ParamExists(g->Parameter()))
                g->setValueRef(AddWorkingCopy(theNode->Param(g->Parameter())));
            else
                g->setValueRef(nullptr);
        });
    }
    netlib::skipFailure([&] {
        // Taken from the node's own parameter, not from a copy, so the rule also follows a change
        // of mode that comes from outside the dialog.
        m_opModeFld = theNode->Param(171)->Field(QStringLiteral("Operational Mode"));
        watch(m_opModeFld, &frmHomingSetup::applyStepAndDirRule);
    });
    netlib::skipFailure([&] { AddWorkingCopy(theNode->Param(413)); });
    netlib::skipFailure([&] { AddWorkingCopy(theNode->Param(171)); });
    netlib::skipFailure([&] {
        netlib::ValueObj* copy171 = workingCopy(171);
        if (!copy171) return;
        // These fields belong to the working copy, so the direction label follows a choice before
        // it is written with OK.
        m_dirFld = copy171->Field(QStringLiteral("Homing Direction"));
        m_offDirFld = copy171->Field(QStringLiteral("Homing Offset Direction"));
        watch(m_dirFld, &frmHomingSetup::UpdateOffsetDirLabel);
        watch(m_offDirFld, &frmHomingSetup::UpdateOffsetDirLabel);
    });
    netlib::skipFailure([&] {
        netlib::ValueObj* copy413 = workingCopy(413);
        if (!copy413) return;
        // Stores the field in the member and ties it to a handler. The fields of input A lead to
        // UpdateWarningA and those of input B to UpdateWarningB, so a change re-evaluates just the
        // triangle it concerns.
        auto take = [&](QPointer<netlib::FieldObj>& member, const char* name, void (frmHomingSetup::*handler)()) {
            member = copy413->Field(QString::fromLatin1(name));
            watch(member, handler);
        };
        const auto A = &frmHomingSetup::UpdateWarningA;
        const auto B = &frmHomingSetup::UpdateWarningB;
        take(m_aIsHomeSensor, "Input A as Home Sensor", A);
        take(m_bIsHomeSensor, "Input B as Home Sensor", B);
        take(m_aIsEnable, "Input A as Enable", A);
        take(m_aIsTimerReset, "Input A as Timer Reset", A);
        take(m_aIsAttn, "Input A as Attention", A);
        take(m_aIsLimit, "Input A as Limit Sensor", A);
        take(m_aIsNodeStop, "Input A as Node Stop", A);
        take(m_aIsTrigger, "Input A as Trigger", A);
        take(m_bIsEnable, "Input B as Enable", B);
        take(m_bIsTimerReset, "Input B as Timer Reset", B);
        take(m_bIsAttn, "Input B as Attention", B);
        take(m_aIsTrqLim, "Input A as Torque Limiter", A);
        take(m_bIsLimit, "Input B as Limit Sensor", B);
        take(m_bIsNodeStop, "Input B as Node Stop", B);
        take(m_bIsTrigger, "Input B as Trigger", B);
        take(m_bIsTrqLim, "Input B as Torque Limiter", B);
    });
    // The watches report changes only, so the first state of both triangles is worked out by hand.
    UpdateWarningA();
    UpdateWarningB();
    // The switch is taken from the node here (and after a refused OK): later refreshes keep the
    // user's choice.
    ShowMotorTarget();
    netlib::skipFailure([&] {
        // Set to zero first, so that a node without 267 does not inherit the threshold of an
        // earlier one.
        m_threshold = 0;
        if (theNode->ParamExists(267))
            m_threshold = homing::smallOffsetThreshold(theNode->Param(267)->Value()->DblValue());
    });
    // Comes after the threshold and after ShowMotorTarget, since both the limit and the hard-stop
    // option enter the warning.
    UpdateOffsetWarning();
}

// Reads the node and not the copies, so it serves for opening the dialog as well as for taking
// back a refused choice. m_busy is restored to its earlier value instead of being cleared, so a
// call from within another busy step leaves that step busy.
void frmHomingSetup::ShowMotorTarget() {
    const bool wasBusy = std::exchange(m_busy, true);
    netlib::skipFailure([&] {
        const std::int64_t type = m_node->Param(170)->Field(QStringLiteral("Homing Type"))->FieldVal();
        HomeTargetOpt[homing::opensWithHardStop(type, valueOf(m_opModeFld)) ? 1 : 0]->setChecked(true);
    });
    // Follows the choice of the target, because the rule asks whether option 0 is checked.
    applyStepAndDirRule();
    // Has its own skipFailure: if 400 cannot be read, the switches stay clear and the steps below
    // still run.
    netlib::skipFailure([&] { selectSwitchFromNode(); });
    m_busy = wasBusy;
    RefreshControls();
}

// The watches are cut and the pointers cleared before the base lets go of the node, so a rule that
// runs late reads 0 through valueOf.
void frmHomingSetup::ReleaseNodeRefs() {
    for (const auto& c : m_watches)
        disconnect(c);
    m_watches.clear();
    // A field pointer added to bindMore belongs in this list as well.
    for (auto* f : {&m_opModeFld, &m_dirFld, &m_offDirFld, &m_aIsHomeSensor, &m_bIsHomeSensor, &m_aIsEnable,
                    &m_aIsTimerReset, &m_aIsAttn, &m_aIsLimit, &m_aIsNodeStop, &m_aIsTrigger, &m_aIsTrqLim,
                    &m_bIsEnable, &m_bIsTimerReset, &m_bIsAttn, &m_bIsLimit, &m_bIsNodeStop, &m_bIsTrigger,
                    &m_bIsTrqLim})
        *f = nullptr;
    SetupDialog::ReleaseNodeRefs();
}

// ---------------------------------------------------------------- rules

void frmHomingSetup::applyStepAndDirRule() {
    // Runs on its own when the operating mode changes, and as the first step of RefreshControls.
    // The rule weighs the mode, the edit right and the chosen target together and answers for all
    // the controls set below.
    const homing::TargetEnabling e =
        homing::targetEnabling(valueOf(m_opModeFld), m_canEdit, HomeTargetOpt[0]->isChecked());
    HomeTargetOpt[0]->setEnabled(e.changeOfInput);
    HomeTargetOptLbl[0]->setEnabled(e.changeOfInput);
    HomeTargetOpt[1]->setEnabled(e.hardStop);
    HomeTargetOptLbl[1]->setEnabled(e.hardStop);
    for (QRadioButton* b : HomeSwitchOpt)
        b->setEnabled(e.switches);
    StepAndDirLbl->setVisible(e.stepAndDirVisible);
    StepAndDirLbl->setEnabled(e.stepAndDirEnabled);
}

void frmHomingSetup::RefreshControls() {
    const bool wasBusy = std::exchange(m_busy, true);
    applyStepAndDirRule();
    // Read after the rule above, which has just set the enabled state of option 0. With the hard
    // stop chosen and the edit right given, t is false: switches and offset direction turn grey,
    // while the torque limit below becomes usable.
    const bool t = HomeTargetOpt[0]->isEnabled() && HomeTargetOpt[0]->isChecked() && m_canEdit;
    for (QRadioButton* b : HomeSwitchOpt)
        b->setEnabled(t);
    FieldRadioGrps[0]->setEditorEnabled(t);
    FieldRadioGrps[1]->setEditorEnabled(m_canEdit); // the homing direction, too, only with the edit right
    // The hard-stop torque limit counts only for a hard stop: its caption greys with its box.
    const bool hardStopLimit = HomeTargetOpt[1]->isChecked() && m_canEdit;
    ParamItems[0]->setEditorEnabled(hardStopLimit);
    ParamItems[0]->setEnabled(hardStopLimit);
    // The label depends on the chosen target, so it is worked out again with each refresh.
    UpdateOffsetDirLabel();
    ZeroPosnLbl->setEnabled(m_canEdit);
    MoveConstraintsFrame->setEnabled(m_canEdit);
    OffsetMoveFrame->setEnabled(m_canEdit);
    colourFrameCaption(homeToFrame, m_canEdit);
    m_busy = wasBusy;
}

// An exclusive button group does not let its checked button be unchecked, so the exclusivity is
// lifted while all four are cleared.
void frmHomingSetup::clearSwitches() {
    m_switchGroup->setExclusive(false);
    for (QRadioButton* b : HomeSwitchOpt)
        b->setChecked(false);
    m_switchGroup->setExclusive(true);
}

void frmHomingSetup::selectSwitchFromNode() {
    // Cleared before anything is read, so without a node, or when 400 cannot be read, no switch is
    // shown as chosen.
    clearSwitches();
    if (!m_node) return;
    netlib::ValueObj* p400 = m_node->Param(400);
    // A source field that is not found counts as off.
    auto on = [&](const char* name) {
        netlib::FieldObj* f = p400->Field(QString::fromLatin1(name));
        return f && f->FieldVal() == 1;
    };
    const int option =
        homing::switchOptionFromSources({on("Input A"), on("Not Input A"), on("Input B"), on("Not Input B")});
    // A negative number means that the sources match none of the four options. All stay clear, and
    // with change of input as the target commit then asks for a choice.
    if (option >= 0) HomeSwitchOpt[option]->setChecked(true);
}

// Returns -1 when none is checked; commit tests for a negative number before it writes a change of
// input.
int frmHomingSetup::selectedSwitch() const {
    for (int i = 0; i < 4; ++i)
        if (HomeSwitchOpt[i]->isChecked()) return i;
    return -1;
}

void frmHomingSetup::UpdateOffsetDirLabel() {
    netlib::skipFailure([&] {
        // The hard-stop flag comes from the radio button and not from the node, so the text
        // follows a target that has not been written yet.
        const bool cw = homing::offsetRunsCw(valueOf(m_dirFld), valueOf(m_offDirFld), HomeTargetOpt[1]->isChecked());
        offsetDirLabel->setText(homing::offsetDirectionText(cw));
        offsetDirLabel->setEnabled(m_canEdit);
    });
}

void frmHomingSetup::UpdateOffsetWarning() {
    if (!m_node) return;
    // Compares the edited copy of 258, not the node's value, so the triangle reacts before OK.
    // Without a copy it is hidden.
    netlib::skipFailure([&] {
        netlib::ValueObj* offset = workingCopy(258);
        warnTriangleOffset->setVisible(offset && homing::smallOffsetWarning(HomeTargetOpt[1]->isChecked(),
                                                                            offset->Value()->DblValue(), m_threshold));
    });
}

void frmHomingSetup::UpdateWarningA() {
    // InputUses is filled by position: home sensor, enable, timer reset, attention, limit, node
    // stop, trigger, torque limiter. The order must match the struct, as two swapped flags would
    // still compile.
    homing::InputUses u{valueOf(m_aIsHomeSensor) != 0, valueOf(m_aIsEnable) == 1, valueOf(m_aIsTimerReset) == 1,
                        valueOf(m_aIsAttn) == 1,       valueOf(m_aIsLimit) == 1,  valueOf(m_aIsNodeStop) == 1,
                        valueOf(m_aIsTrigger) == 1,    valueOf(m_aIsTrqLim) == 1};
    warnTriangleA->setVisible(homing::inputWarning(u));
}

void frmHomingSetup::UpdateWarningB() {
    // The same positions as in UpdateWarningA, read from the fields of input B; a use added to one
    // belongs in the other too.
    homing::InputUses u{valueOf(m_bIsHomeSensor) != 0, valueOf(m_bIsEnable) == 1, valueOf(m_bIsTimerReset) == 1,
                        valueOf(m_bIsAttn) == 1,       valueOf(m_bIsLimit) == 1,  valueOf(m_bIsNodeStop) == 1,
                        valueOf(m_bIsTrigger) == 1,    valueOf(m_bIsTrqLim) == 1};
    warnTriangleB->setVisible(homing::inputWarning(u));
}

// ---------------------------------------------------------------- user input

void frmHomingSetup::HomeTargetOpt_Click(int index) {
    if (isBusy()) return;
    netlib::skipFailure([&] {
        // One-bit fields: the flag is 1, never the whole-number True.
        const QPair<int, int> flags = homing::homeSensorFlags(index == 1, selectedSwitch());
        // Only the working copy changes here. The watches on its fields then update the warning
        // triangles, and the node is left alone until OK.
        if (m_aIsHomeSensor) m_aIsHomeSensor->setFieldVal(flags.first);
        if (m_bIsHomeSensor) m_bIsHomeSensor->setFieldVal(flags.second);
    });
    RefreshControls();
    // The offset warning depends on whether the hard stop is chosen, so it is judged again with
    // the new target.
    UpdateOffsetWarning();
}

// Passes false for the hard stop, because the switches are enabled only while change of input is
// the target. The enabling rules are not run again: they do not depend on which switch is chosen.
void frmHomingSetup::HomeSwitchOpt_Click(int index) {
    if (m_busy) return;
    netlib::skipFailure([&] {
        const QPair<int, int> flags = homing::homeSensorFlags(false, index);
        if (m_aIsHomeSensor) m_aIsHomeSensor->setFieldVal(flags.first);
        if (m_bIsHomeSensor) m_bIsHomeSensor->setFieldVal(flags.second);
    });
}

bool frmHomingSetup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        for (int i = 0; i < 2; ++i)
            if (watched == HomeTargetOptLbl[i] && HomeTargetOptLbl[i]->isEnabled() && HomeTargetOpt[i]->isEnabled()) {
                if (!HomeTargetOpt[i]->isChecked()) {
                    // setChecked raises no idClicked, so the handler is called by hand. An option
                    // that is already checked is left alone, which keeps its flags from being
                    // written again.
                    HomeTargetOpt[i]->setChecked(true);
                    HomeTargetOpt_Click(i);
                }
                // Ends the event here, for the already chosen option too; the label itself does
                // not get it.
                return true;
            }
    return ToolWindow::eventFilter(watched, event);
}

bool frmHomingSetup::commit() {
    if (!m_node) {
        reportReleased();
        return true;
    }
    // Without the edit right nothing is written, yet the OK counts as done.
    if (!m_canEdit) return true;
    const bool changeOfInput = HomeTargetOpt[0]->isChecked();
    // Checked before the list of writes is made, so the node is untouched when the user is sent
    // back to pick a switch.
    if (changeOfInput && selectedSwitch() < 0) {
        platform::Dialogs::instance().msgBox(common::LoadResString(kTextNotInitialized) + QStringLiteral("\r\n\r\n") +
                                                 common::LoadResString(kTextSelectTarget),
                                             int(platform::Msg::OKOnly) | int(platform::Msg::Exclamation),
                                             common::LoadResString(kTextSelectTitle));
        return false;
    }
    BusyGuard busy(*this);
    // The conditional writes below hold this pointer instead of m_node. It turns null if the node
    // object is destroyed, and they test it before use.
    QPointer<netlib::PhysDriveObj> node = m_node;
    auto setField = [this](const QString& what, int number, const char* name, std::int64_t v) {
        return fieldWrite(number, QString::fromLatin1(name), v, what);
    };
    // A hard stop has no input as its source, which is expressed by -1.
    const homing::HomeSources s = homing::sourcesOfSwitchOption(changeOfInput ? selectedSwitch() : -1);
    // All four sources are written, not just the chosen one, so that a source chosen earlier is
    // replaced. They stand before the At Home entry, whose test in the hard-stop case reads 400
    // again when its turn comes.
    std::vector<Write> writes{
        setField(QStringLiteral("Homing Type"), 170, "Homing Type", changeOfInput ? 0 : 1),
        setField(QStringLiteral("Home target: Input A"), 400, "Input A", s.inputA ? 1 : 0),
        setField(QStringLiteral("Home target: Not Input A"), 400, "Not Input A", s.notInputA ? 1 : 0),
        setField(QStringLiteral("Home target: Input B"), 400, "Input B", s.inputB ? 1 : 0),
        setField(QStringLiteral("Home target: Not Input B"), 400, "Not Input B", s.notInputB ? 1 : 0),
    };
    if (changeOfInput) {
        writes.push_back(setField(QStringLiteral("At Home"), 390, "At Home", 1));
    } else {
        Write clearFeature = setField(QStringLiteral("At Home"), 390, "At Home", 0);
        // Another action may still use the home-target sources: then the feature stays.
        const auto unused = [node] {
            // Evaluated when the write is due, not when the list is made. 400 is refreshed and
            // must be 0 as a whole: any other value, say 4, means that a source is still in use.
            netlib::ValueObj* p400 = node->Param(400);
            p400->Refresh();
            return p400->Value()->DblValue() == 0;
        };
        // Wraps the plain write: the name stays, and the test on 400 is put in front of both its
        // run and its refusal.
        writes.push_back({clearFeature.what,
                          [node, unused, run = clearFeature.run](const netlib::UserEdit& user) {
                              if (!node) throw std::runtime_error("the motor is no longer attached");
                              if (unused()) run(user);
                          },
                          [node, unused, held = clearFeature.refusal] {
                              // When the feature stays there is nothing to write, so nothing can
                              // be refused and the text is empty.
                              return node && unused() ? held() : QString();
                          }});
    }
    // The copies are appended last, behind the type, the sources and the At Home feature.
    for (Write& w : copyWrites(workingCopies(), true))
        writes.push_back(std::move(w));
    // Asked for the whole list before the first write runs, so a refusal leaves the node as it was
    // and OK returns false.
    if (refuseHeld(writes)) {
        // The target the motor refused goes: the options, and the home-sensor flags that
        // followed them in the copy of 413, show what the motor keeps.
        netlib::skipFailure([&] {
            if (netlib::ValueObj* copy413 = workingCopy(413)) {
                // Content first, then the new original, then the views: the refreshed views must
                // find the node's values already in the copy.
                m_node->Param(413)->CopyTo(copy413);
                rememberOriginal(copy413);
                copy413->RefreshViews();
            }
        });
        ShowMotorTarget();
        UpdateOffsetWarning();
        return false;
    }
    // The writes run in the order of the list and end at the first one that fails, so the later
    // entries are then not attempted.
    return runWrites(writes, CommitRule::StopAtFirst);
}

} // namespace halvane
