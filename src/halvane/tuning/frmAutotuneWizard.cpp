/*
 * Leads the user through a fixed set of pages that prepare, run and finish an auto-tune of one
 * node. Next and Back collect the page's choices, ask WizardSteps for a target from a snapshot
 * made by state(), and go through ShowStep, which tidies the page being left and sets up the new
 * one. A periodic timer polls the node, refreshes the buttons, and can force the connection-lost
 * or shutdown page at any step. Node pointers exist between attachSteps and ReleaseNodeRefs, and
 * the timer does nothing outside that span. Pushes, jogs and enabling go through m_motion, while
 * stroke limits and direction are written straight into the tuner.
 */
#include "halvane/tuning/frmAutotuneWizard.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/main/mainwin.h"
#include "halvane/status/jogAndSwInputs.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/TunerOptions.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuning/WizardSupervision.h"
#include "halvane/tuning/WizardTexts.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/HandTurnObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "uitools/HotKeyObj.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

#include <cmath>
#include <stdexcept>

namespace halvane {

using common::LoadResString;
using netlib::skipFailure;
namespace Steps = WizardSteps;
using uitools::HotKeyObj;

namespace {

constexpr int kTickMs = 100;
/// The node type that takes its inputs through jogAndSwInputs.
constexpr int kSoftInputNodeType = 95;
// Stop code that eStopCmd_Click hands to NodeStop. It differs from kClearStop, which clearShutdown
// sends after clearing the alerts, so the two must not be swapped.
constexpr int kEscStop = 16;
// The RunState value of a paused run. m_autoTuner_UpdateRunState also treats 3 as a state from
// which Run may be pressed.
constexpr int kPausedState = 3;
constexpr int kClearStop = 248;
/// The multiplier of each jog button: "-", "+", "-5x", "+5x".
constexpr int kJogMult[4] = {-1, 1, -5, 5};
// Bar colour before any travel is measured; superviseSetArea replaces it with the colour that
// setAreaBar works out.
const QColor kGrey(0xC0, 0xC0, 0xC0);

QString closeQuestion() {
    return QStringLiteral("All auto-tuning progress and settings will be lost if you cancel. Are you sure "
                          "you want to do this?");
}

/// The field of a value (null when the value is null or has no such field).
netlib::FieldObj* fieldOf(netlib::ValueObj* v, const QString& name) {
    // Exists is asked before Field, so a value lacking the field gives null. The callers keep that
    // null and test it before use, which is how a node without some mode field still attaches.
    return v && v->Fields().Exists(name) ? v->Field(name) : nullptr;
}

} // namespace

// Builds the pages, wires them, creates the hot keys and then starts the supervision timer. The
// timer is started last, so its callback finds the widgets in place, and Timer1_Timer returns at
// once until attachSteps sets m_attached.
frmAutotuneWizard::frmAutotuneWizard(QWidget* parent)
    : SetupDialog(QStringLiteral("frmAutotuneWizard"), parent) {
    construct([this] {
        setWindowTitle(LoadResString(19000));
        // Must come before the connections below, since they dereference the widgets created here.
        m_ui.build(this);
        connect(m_ui.cmdNext, &QPushButton::clicked, this, [this] { cmdNext_Click(); });
        connect(m_ui.cmdBack, &QPushButton::clicked, this, [this] { cmdBack_Click(); });
        connect(m_ui.CmdCancel, &QPushButton::clicked, this, [this] { CmdCancel_Click(); });
        connect(m_ui.startCmd, &QPushButton::clicked, this, [this] { startCmd_Click(); });
        connect(m_ui.pauseCmd, &QPushButton::clicked, this, [this] { pauseCmd_Click(); });
        connect(m_ui.eStopCmd, &QPushButton::clicked, this, [this] { eStopCmd_Click(); });
        connect(m_ui.disableCmd, &QPushButton::clicked, this, [this] { disableCmd_Click(); });
        connect(m_ui.MaxSpeedScroll, &QScrollBar::valueChanged, this,
                &frmAutotuneWizard::MaxSpeedScroll_Change);
        connect(m_ui.handCmd[0], &QPushButton::clicked, this, [this] { handCmd_Click(false); });
        connect(m_ui.handCmd[1], &QPushButton::clicked, this, [this] { handCmd_Click(true); });
        // Both signals lead to the same handler, which rereads the editor's reason instead of
        // using the signal's data, so getting both for one entry shows the same text twice and
        // does no harm.
        connect(m_ui.trqLimitEdit, &controls::ParamEditor::RefusedChanged, this, [this] { showTrqRefused(); });
        connect(m_ui.trqLimitEdit, &controls::ParamEditor::Error, this, [this] { showTrqRefused(); });
        // These buttons act while held, so the press and the release are both needed. A clicked
        // connection would report only the finished click; eventFilter sees the two halves
        // separately.
        for (QPushButton* b :
             {m_ui.cwCmd, m_ui.ccwCmd, m_ui.jogCmd[0], m_ui.jogCmd[1], m_ui.jogCmd[2], m_ui.jogCmd[3]})
            b->installEventFilter(this);
        // The torque limit is written on Enter only; leaving the field drops what was typed.
        m_ui.trqLimitEdit->editor()->installEventFilter(this);
        // Creates the keys without registering them: RegFKey skips the network while m_net is
        // null, and attachSteps registers them later through registerHotKeys.
        SetupHotKeys();
    });
    // The supervision runs from the moment the window exists; it watches nothing until attached.
    m_ctrlHeld = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
    // The clock is remembered because the instance may be exchanged later; the timer id means
    // something only to the clock that issued it, and the destructor compares the two.
    m_timerClock = &platform::Clock::instance();
    m_timer = m_timerClock->startTimer(kTickMs, [this] { Timer1_Timer(); });
}

// Stops the timer first, so no supervision pass can run on a half-destroyed window, then cuts the
// signals, returns the keys and gives the node its external inputs back. It repeats some of
// ReleaseNodeRefs because the window can be destroyed while still attached.
frmAutotuneWizard::~frmAutotuneWizard() {
    // Only the clock that runs the supervision stops it (a test's clock may be gone already).
    if (&platform::Clock::instance() == m_timerClock) m_timerClock->stopTimer(m_timer);
    for (const auto& c : m_tunerConnections)
        disconnect(c);
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    skipFailure([&] { UnregisterHotKeys(); });
    if (m_jogIo) skipFailure([&] { m_jogIo->setExternalInputs(true); });
    // The editor lets go of the jog speed before the value goes.
    m_ui.jogVelocityTxt->setValueObjRef(nullptr);
}

void frmAutotuneWizard::trace(const QString& text) const {
    DebuggingFlags::DebugTrace(QStringLiteral("frmAutotuneWizard.") + text, mainwin::kAllBits);
}

// Returns the tuner's own number object for a stroke limit, so writing to the result changes the
// tuner's setting directly. Null means there is no tuner or no such setting, and callers must test
// for it.
netlib::NumberObj* frmAutotuneWizard::strokeSetting(TunerSetting which) const {
    AutoTuner* t = tuner();
    netlib::ValueObj* v = t ? t->setting(which) : nullptr;
    return v ? v->Value() : nullptr;
}

// Collects what WizardSteps needs to choose a page, so the navigation rules stay free of widgets.
// It is read afresh for each decision; handlers that change a flag do so before calling it.
WizardSteps::State frmAutotuneWizard::state() const {
    Steps::State s;
    s.tuneComplete = m_tuneComplete;
    s.eStopped = m_eStopped;
    s.unlimited = m_ui.distLimOpt[1]->isChecked();
    s.byHand = m_ui.setAreaOpt[0]->isChecked();
    s.underPower = m_ui.setAreaOpt[1]->isChecked();
    // A run counts as active when the E-stop button is enabled. The enabled state of that button
    // is therefore data for Back and Cancel, not just appearance: changing when it is enabled
    // changes where they lead.
    s.runActive = m_ui.eStopCmd->isEnabled();
    s.motorIdChecked = m_ui.motorIdCheck->isChecked();
    s.stepBeforeShutdown = m_stepBeforeShutdown;
    s.stepBeforeEnabled = m_stepBeforeEnabled;
    return s;
}

// ===========================================================================
// Load, pages and navigation
// ===========================================================================

void frmAutotuneWizard::resetDesign() {
    // The designed state of a freshly loaded wizard.
    const QString tips[4] = {LoadResString(6233), LoadResString(6234), LoadResString(6235),
                             LoadResString(6236)};
    for (int i = 0; i < 4; ++i) {
        m_ui.jogCmd[i]->setToolTip(tips[i]);
        m_ui.jogCmd[i]->setEnabled(false);
    }
    for (controls::ARProgressBar* bar : m_ui.setAreaProgBar) {
        bar->setBarValue(0);
        bar->setForeColor(kGrey);
    }
    // No set-area method chosen yet. superviseSetArea checks for this value before using it as an
    // index into setAreaProgBar.
    m_setAreaMode = -1;
    m_ui.warnCheck->setChecked(false);
    m_ui.motorIdCheck->setChecked(false);
    for (controls::SSOption* o : m_ui.setAreaOpt) {
        // An auto-exclusive group refuses to uncheck its checked button, so exclusivity is lifted
        // for a moment to leave both options clear. The set-area page relies on this: its Next
        // button stays disabled until one of the two is picked.
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    m_ui.distLimOpt[0]->setChecked(true);
    m_ui.dirLimOpt[0]->setChecked(true);
    m_ui.lblTuneState->hide();
    m_ui.Label9->hide();
    m_ui.progBar->setBarValue(0);
    m_ui.progBar->setCaption(QStringLiteral("0%"));
    m_tuneComplete = m_eStopped = false;
    // Minus one means no exit code has been chosen, in which case closeEvent derives one from
    // m_tuneComplete.
    m_pendingExit = -1;
    // ShowStep ignores a request for the page already shown, so the step is invalidated first to
    // make the Safety page load in full even if it was the last one shown.
    m_step = -1;
    ShowStep(Steps::Safety, false);
    // A scroll bar signals only a changed value. If it already stands at 50 nothing would be
    // emitted, so the handler is also called directly to fill in the label and the speed limit.
    m_ui.MaxSpeedScroll->setValue(50);
    MaxSpeedScroll_Change(50);
}

// Changes the page in a fixed order: clean up the page being left, record the new step, apply the
// look, run the entry actions, then switch the stack. Asking for the current page does nothing, so
// the supervision may request the same page on each tick without repeating the clean-up.
void frmAutotuneWizard::ShowStep(int newStep, bool goingBack) {
    if (newStep == m_step) return;
    const int leaving = m_step;
    if (leaving == Steps::SetArea) {
        if (goingBack) skipFailure([&] { SetEnable(false); });
        // The Volts-Q mode is cleared when the set-area page is left in either direction, while
        // the motor is disabled here only on the way back. The two are separate attempts, so a
        // failure of one does not prevent the other.
        skipFailure([&] {
            if (m_fldVoltsQ) m_fldVoltsQ->setFieldVal(0);
        });
        m_motion.resetRamp();
    }
    if (leaving == Steps::AreaUnderPower) {
        // However the page is left, a push ends and the motor is disabled.
        m_motion.endMove();
        skipFailure([&] { SetEnable(false); });
    }
    if (goingBack && leaving == Steps::Disable) skipFailure([&] { SetEnable(false); });

    // Set before state(), look() and stepEntered() are used, so a nested check of m_step already
    // sees the new page. The step being left survives only in the local copy.
    m_step = newStep;
    const Steps::Look look = Steps::look(newStep, state());
    m_ui.cmdNext->setText(look.nextCaption);
    m_ui.cmdNext->setEnabled(look.nextEnabled);
    m_ui.cmdBack->setEnabled(look.backEnabled);
    m_ui.cmdBack->setVisible(look.backVisible);
    m_ui.CmdCancel->setVisible(look.cancelVisible);
    const QIcon icon(QStringLiteral(":/icons/%1.png").arg(look.icon));
    setWindowIcon(icon);
    setWindowTitle(LoadResString(look.titleId));
    m_ui.headingIcon->setPixmap(icon.pixmap(32, 32));
    m_ui.headingLbl->setText(windowTitle());
    // Runs after the general look has been applied, so a page's entry actions have the last word
    // on any button they touch.
    stepEntered(newStep, goingBack);
    if (look.noteId) m_ui.Label8->setText(LoadResString(look.noteId));
    // The step number is used directly as the page index, so the WizardSteps values and the order
    // in which pages are added to the stack must stay in agreement.
    m_ui.stack->setCurrentIndex(newStep);
    layoutWindow();
}

// Puts a page into its starting condition. The supervision timer then keeps the buttons current,
// so states set here for the Run and Disable pages hold until the next tick recomputes them.
void frmAutotuneWizard::stepEntered(int newStep, bool goingBack) {
    switch (newStep) {
    case Steps::MechanicalLimits:
        // Direction can be limited only with unlimited rotation. The frame starts disabled, and
        // the supervision enables it once that option is checked.
        m_ui.dirLimFrame->setEnabled(false);
        break;
    case Steps::SetArea:
        for (controls::ARProgressBar* bar : m_ui.setAreaProgBar) {
            bar->setBarValue(0);
            bar->setForeColor(kGrey);
        }
        break;
    case Steps::Summary:
        skipFailure([&] { FillSummary(); });
        break;
    case Steps::Run:
        // A disabled Run button stands for a run in progress, so E-stop and Pause take the
        // opposite state. The E-stop state in turn feeds runActive in state().
        m_ui.eStopCmd->setEnabled(!m_ui.startCmd->isEnabled());
        m_ui.pauseCmd->setEnabled(!m_ui.startCmd->isEnabled());
        break;
    case Steps::Finish:
        for (QPushButton* b : m_ui.jogCmd)
            b->setEnabled(false);
        m_ui.disableCmd->setEnabled(false);
        break;
    case Steps::AreaByHand:
    case Steps::AreaUnderPower:
        skipFailure([&] { SetEnable(false); });
        if (newStep == Steps::AreaUnderPower) m_motion.resetRamp();
        // Makes the first powered tick on the page count as the start of a new segment, which is
        // where superviseSetArea checks how far the shaft has drifted.
        m_wasPowered = false;
        if (AutoTuner* t = tuner()) {
            skipFailure([&] { t->SetInitGains(); });
            if (!goingBack) {
                // The stroke starts as one point at the present position and grows as the
                // axis is moved.
                skipFailure([&] {
                    // Coming from the previous page, both limits are set to the present position.
                    // At position 5000 the stroke is 5000 to 5000, length 0, and grows from there.
                    // Coming back, this block is skipped and the explored stroke is kept.
                    netlib::NumberObj* minVal = strokeSetting(TunerSetting::StrokeMin);
                    netlib::NumberObj* maxVal = strokeSetting(TunerSetting::StrokeMax);
                    if (!m_posnVal || !minVal || !maxVal) return;
                    m_posnVal->Refresh();
                    m_startPosn = m_posnVal->Value()->DblValue();
                    minVal->setDblValue(m_startPosn);
                    maxVal->setDblValue(m_startPosn);
                });
            }
        }
        break;
    case Steps::Disable:
        // Buttons 0 and 2 carry the negative multipliers of kJogMult and 1 and 3 the positive
        // ones, so each pair follows one direction flag. A run limited to one direction thereby
        // offers no jog the other way.
        m_ui.jogCmd[0]->setEnabled(m_negDirAllowed);
        m_ui.jogCmd[2]->setEnabled(m_negDirAllowed);
        m_ui.jogCmd[1]->setEnabled(m_posDirAllowed);
        m_ui.jogCmd[3]->setEnabled(m_posDirAllowed);
        m_ui.disableCmd->setEnabled(true);
        if (netlib::PhysDriveObj* node = m_node) {
            // Parameter 213 is set to twice parameter 18, for example 16000 when that is 8000.
            // This write and the next are guarded separately, so a failure of one still lets the
            // other be tried.
            skipFailure(
                [&] { node->Param(213)->Value()->setDblValue(2 * node->Param(18)->Value()->DblValue()); });
            skipFailure(
                [&] { node->Param(214)->Value()->setDblValue(node->Param(102)->Value()->DblValue()); });
        }
        break;
    default:
        break;
    }
}

// Places everything from the page size and the heading height, then fixes the window size. It has
// to run again whenever the heading or the error label changes, since nothing here is managed by a
// Qt layout.
void frmAutotuneWizard::layoutWindow() {
    using namespace common::Twips;
    const QSize page = m_ui.pageSize();
    const int left = toPixelsX(WizardPages::kPageLeftTwips);
    const int headingTop = toPixelsY(WizardPages::kPageTopTwips);
    const int heading = m_ui.headingHeight();
    // Centres the 32-pixel icon in the heading less its 8-pixel bottom gap: with a heading of 56
    // the offset is (56 - 8 - 32) / 2 = 8. The label starts 8 + 32 + 10 = 50 pixels in, which is
    // why its width is the page's less 50.
    m_ui.headingIcon->move(left + 8, headingTop + (heading - 8 - 32) / 2);
    m_ui.headingLbl->setGeometry(left + 8 + 32 + 10, headingTop, page.width() - 50, heading - 8);
    const int top = headingTop + heading;
    m_ui.stack->setGeometry(left, top, page.width(), page.height());
    const int nextLeft = left + page.width() - m_ui.cmdNext->width() - toPixelsX(420);
    const int backLeft = nextLeft - m_ui.cmdBack->width() - toPixelsX(105);
    const int buttonTop = top + page.height() + toPixelsY(45);
    m_ui.cmdNext->move(nextLeft, buttonTop);
    m_ui.cmdBack->move(backLeft, buttonTop);
    m_ui.CmdCancel->move(left, buttonTop);
    int height = buttonTop + m_ui.cmdNext->height() + toPixelsY(180);
    // Tests isHidden, not isVisible: a child of a window that is not shown yet is never visible,
    // though it may be due to appear. Only a label that will show adds to the height.
    if (!m_ui.errorLbl->isHidden()) {
        const int h = m_ui.errorLbl->heightForWidth(page.width());
        m_ui.errorLbl->setGeometry(left, height - toPixelsY(90), page.width(), h);
        height += h;
    }
    setFixedSize(2 * left + page.width(), height);
}

void frmAutotuneWizard::FillSummary() {
    WizardTexts::Summary s;
    if (m_trqLimitVal) s.torqueLimitText = m_trqLimitVal->AltValue()->Text();
    s.limitedRotation = m_ui.distLimOpt[0]->isChecked();
    // The numbers follow the order of the options: 0 for both directions, 1 for negative only and
    // 2 for positive only, matching the branches in mechanicalLimitsDone.
    s.directionOption = m_ui.dirLimOpt[0]->isChecked() ? 0 : m_ui.dirLimOpt[1]->isChecked() ? 1 : 2;
    if (netlib::NumberObj* v = strokeSetting(TunerSetting::StrokeMin)) s.strokeMin = v->DblValue();
    if (netlib::NumberObj* v = strokeSetting(TunerSetting::StrokeMax)) s.strokeMax = v->DblValue();
    if (m_countsPerRevVal) s.countsPerRev = m_countsPerRevVal->Value()->DblValue();
    m_ui.sumRight->setText(WizardTexts::summaryText(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

// Does the current page's own work first and then lets Steps::next choose the target. The order
// matters because state() is read after the switch and must see the flags that the page has just
// changed.
void frmAutotuneWizard::cmdNext_Click() {
    const int from = m_step;
    switch (from) {
    case Steps::Safety:
        m_tuneComplete = false;
        m_eStopped = false;
        break;
    case Steps::TorqueLimit:
        // A refused entry was not written: the user corrects it before going on.
        if (m_ui.trqLimitEdit->Refused()) return;
        break;
    case Steps::MechanicalLimits:
        skipFailure([&] {
            // SaveTuning is called before mechanicalLimitsDone, which goes on to overwrite the
            // direction options and, for unlimited rotation, the stroke limits.
            if (AutoTuner* t = tuner()) t->SaveTuning();
        });
        skipFailure([&] { mechanicalLimitsDone(); });
        // mechanicalLimitsDone shows the next page itself, so the general choice below must not
        // run as well and move on a second time.
        return;
    case Steps::SetArea:
        if (m_ui.setAreaOpt[0]->isChecked())
            m_setAreaMode = 0;
        else if (m_ui.setAreaOpt[1]->isChecked())
            m_setAreaMode = 1;
        break;
    case Steps::AboutToBegin:
        // Leaving this page forward is what lifts an E-stop. Until then m_eStopped keeps Run
        // disabled whatever state the tuner reports.
        m_eStopped = false;
        m_ui.startCmd->setEnabled(true);
        break;
    default:
        break;
    }
    const Steps::Target t = Steps::next(from, state());
    switch (t.kind) {
    case Steps::Target::Show:
        skipFailure([&] { ShowStep(t.step, false); });
        break;
    case Steps::Target::Close:
        closeWith(t.exitCode);
        break;
    case Steps::Target::ClearShutdown:
        clearShutdown();
        break;
    case Steps::Target::Nothing:
        break;
    }
}

// Turns the rotation and direction choices into tuner options and jog permissions. Limited
// rotation leads to the set-area page, where the stroke is explored; unlimited rotation already
// has its stroke and goes straight to the summary.
void frmAutotuneWizard::mechanicalLimitsDone() {
    AutoTuner* t = tuner();
    if (m_ui.distLimOpt[0]->isChecked()) {
        if (t) t->options().Unidirectional = false;
        ShowStep(Steps::SetArea, false);
        m_posDirAllowed = m_negDirAllowed = true;
        return;
    }
    // Unlimited rotation: the whole range of positions is the auto-tune area.
    skipFailure([&] {
        netlib::NumberObj* minVal = strokeSetting(TunerSetting::StrokeMin);
        netlib::NumberObj* maxVal = strokeSetting(TunerSetting::StrokeMax);
        if (!m_node || !minVal || !maxVal) return;
        // The widest stroke comes from the limits of parameter 31's number object, not from its
        // present value.
        netlib::NumberObj* range = m_node->Param(31)->Value();
        minVal->setDblValue(range->MinValue());
        maxVal->setDblValue(range->MaxValue());
    });
    if (m_ui.dirLimOpt[0]->isChecked()) {
        if (t) t->options().Unidirectional = false;
        m_posDirAllowed = m_negDirAllowed = true;
    } else if (m_ui.dirLimOpt[1]->isChecked()) {
        if (t) {
            t->options().Unidirectional = true;
            // Steps towards negative positions only, with the jog permissions below set to match.
            // The two must change together, or the Disable page would offer a direction the user
            // has ruled out.
            t->options().StepDirPositive = false;
        }
        m_posDirAllowed = false;
        m_negDirAllowed = true;
    } else {
        if (t) {
            t->options().Unidirectional = true;
            t->options().StepDirPositive = true;
        }
        m_posDirAllowed = true;
        m_negDirAllowed = false;
    }
    ShowStep(Steps::Summary, false);
}

// Clears the alerts, then sends the clearing stop, disables the motor and restores the operating
// mode before the earlier enable state is put back. Each step is tried even if the one before it
// failed, and the refreshed registers decide at the end whether the page may be left.
void frmAutotuneWizard::clearShutdown() {
    netlib::PhysDriveObj* node = m_node;
    if (!node) return;
    skipFailure([&] { node->ClearNodeAlerts(); });
    skipFailure([&] { node->Motion()->NodeStop(kClearStop); });
    skipFailure([&] { SetEnable(false); });
    skipFailure([&] {
        // The operating mode is written back only while no enable is requested, which is why the
        // disable comes first. llround is needed because the saved mode is held as a double.
        if (!node->EnableReq() && m_fldOpMode) m_fldOpMode->setFieldVal(std::llround(m_savedOpMode));
    });
    // True only when the shutdown struck on the Finish or Disable page, or on a completed Run
    // page, with the motor enabled. For any other page supervise stores false, and the motor stays
    // disabled.
    skipFailure([&] { SetEnable(m_enableBeforeShutdown); });
    // The alert register is reread before IsShutdownPresent is asked, so the decision rests on
    // what the node reports after the clearing and not on the reading that brought up this page.
    skipFailure([&] {
        if (m_alertReg) m_alertReg->Refresh();
    });
    skipFailure([&] {
        if (m_statusReg) m_statusReg->Refresh();
    });
    // While a shutdown remains the page stays; the user may try again.
    if (!IsShutdownPresent()) skipFailure([&] { ShowStep(m_stepBeforeShutdown, false); });
}

// Stops the tuner, if the target asks for it, before the page changes or the window closes. Going
// back is passed on to ShowStep, which disables the motor on some pages and spares the explored
// stroke.
void frmAutotuneWizard::cmdBack_Click() {
    const Steps::Target t = Steps::back(m_step, state());
    if (t.stopTuning)
        skipFailure([&] {
            if (AutoTuner* tu = tuner()) tu->StopTuning();
        });
    if (t.kind == Steps::Target::Close)
        closeWith(t.exitCode);
    else if (t.kind == Steps::Target::Show)
        skipFailure([&] { ShowStep(t.step, true); });
}

void frmAutotuneWizard::CmdCancel_Click() {
    closeWith(Steps::cancel(state()).exitCode);
}

void frmAutotuneWizard::closeWith(int exitCode) {
    // The code goes to the main window only once the close is confirmed.
    m_pendingExit = exitCode;
    // close() runs closeEvent before it returns, so visibility on the next line tells whether the
    // user agreed: closeEvent hides the window on the accepted path and leaves it up otherwise.
    UnloadSelf();
    if (isVisible()) m_pendingExit = -1; // the user kept the wizard open
}

void frmAutotuneWizard::UnloadSelf() {
    close();
}

void frmAutotuneWizard::CloseWizard() {
    UnloadSelf();
}

void frmAutotuneWizard::closeEvent(QCloseEvent* e) {
    // Telling the main window of the exit may lead it to close this window again. The flag makes
    // such a nested request do nothing, so the exit code goes out once.
    if (m_closing) {
        e->ignore();
        return;
    }
    if (Steps::asksBeforeClosing(m_step)) {
        const int answer = platform::Dialogs::instance().msgBox(closeQuestion(), platform::Msg::YesNo,
                                                                QCoreApplication::applicationName());
        if (answer != platform::Msg::Yes) {
            m_pendingExit = -1;
            e->ignore();
            return;
        }
    }
    m_closing = true;
    // Whatever was asked and on every step: the drive leaves its Volts-Q mode.
    skipFailure([&] {
        if (m_fldVoltsQ) m_fldVoltsQ->setFieldVal(0);
    });
    skipFailure([&] {
        if (m_fldStopWhenNeg) m_fldStopWhenNeg->setFieldVal(0);
    });
    skipFailure([&] {
        if (m_fldStopWhenPos) m_fldStopWhenPos->setFieldVal(0);
    });
    // A button's chosen code wins. When the window was closed in another way, such as by its
    // frame, the code depends on whether the tune completed.
    const int code = m_pendingExit >= 0 ? m_pendingExit : Steps::closeExitCode(m_tuneComplete);
    m_pendingExit = -1;
    // Read before the base class handles the close, since that unloads the window. A window that
    // was not loaded sends no exit code.
    const bool wasLoaded = isLoaded();
    // Unload: the keys go, the placement is saved, the main window hears the one exit
    // code, and the node is let go.
    SetupDialog::closeEvent(e);
    hide();
    if (wasLoaded)
        skipFailure([&] {
            // Sent after hide() but before ReleaseControl, so the listener hears of the exit with
            // the wizard off the screen and the node not yet let go by this method.
            if (AutoTuner* t = tuner()) t->FireWizardExit(code);
        });
    skipFailure([&] { ReleaseControl(); });
    m_closing = false;
}

// ===========================================================================
// Attach, release and the event sinks
// ===========================================================================

void frmAutotuneWizard::setAutoTuneRef(AutoTuner* tuner) {
    // The old tuner's connections are cut first; otherwise handing over the same tuner twice would
    // deliver each of its events twice.
    for (const auto& c : m_tunerConnections)
        disconnect(c);
    m_tunerConnections.clear();
    m_autoTuner = tuner;
    m_tunerAlive = tuner ? tuner->tunerSignals() : nullptr;
    connectTuner();
}

void frmAutotuneWizard::connectTuner() {
    AutoTuner* t = tuner();
    if (!t) return;
    TunerSignals* s = t->tunerSignals();
    m_tunerConnections << connect(s, &TunerSignals::UpdateRunState, this,
                                  [this](int st, const QString&) { m_autoTuner_UpdateRunState(st); });
    m_tunerConnections << connect(
        s, &TunerSignals::UpdateTuneState, this,
        [this](const QString& e, int pct, double) { m_autoTuner_UpdateTuneState(e, pct); });
    m_tunerConnections << connect(
        s, &TunerSignals::StoppingForError, this,
        [this](const QString& m, const QString&) { m_autoTuner_StoppingForError(m); });
    m_tunerConnections << connect(s, &TunerSignals::StartRefused, this,
                                  [this](const QString& text) { m_autoTuner_StartRefused(text); });
}

// Binds the wizard to a node and picks the first page. References are collected first, then given
// to m_motion, then the widgets are filled, and pages are shown last because entering one already
// uses the references. A null node closes the window instead.
void frmAutotuneWizard::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    // Only a change of node releases the old references. Attaching the same node again rebinds
    // over them without stopping the tuner.
    if (m_attached && theNode != m_node) skipFailure([&] { ReleaseNodeRefs(); });
    m_net = theNet;
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    if (!theNode) {
        UnloadSelf();
        return;
    }
    // The previous value is kept and put back at the end, so a nested attach does not clear the
    // mark too early. While it is set, eStopCmd_Click ignores its button.
    const bool wasAttaching = m_attaching;
    m_attaching = true;
    m_attached = true;
    bindNode(theNode);
    skipFailure([&] { bindJogVelocity(); });
    skipFailure([&] {
        if (theNode->NodeType() != kSoftInputNodeType) return;
        // Nodes of this type get a helper that takes over their inputs, and external inputs are
        // switched off meanwhile. ReleaseNodeRefs and the destructor switch them on again.
        m_jogIo = new jogAndSwInputs(this);
        m_jogIo->NetRef(theNet);
        m_jogIo->NodeRef(theNode);
        m_jogIo->setExternalInputs(false);
    });
    m_ui.startCmd->setEnabled(true);
    m_ui.eStopCmd->setEnabled(false);
    WizardMotion::Refs refs;
    refs.node = theNode;
    refs.jogIo = m_jogIo;
    refs.voltsQCmd = m_param381Val;
    refs.velocity = m_param70Val;
    refs.voltsQMode = m_fldVoltsQ;
    refs.stopWhenPositive = m_fldStopWhenPos;
    refs.stopWhenNegative = m_fldStopWhenNeg;
    m_motion.bind(refs);
    m_motion.resetRamp();
    // Without a node the handler updates just the label, so it is called again here to give
    // m_motion a speed limit scaled for this node.
    MaxSpeedScroll_Change(m_ui.MaxSpeedScroll->value());
    // Parameter 381 carries the Volts-Q command for powered moves. On a node without it the
    // powered controls are hidden and the firmware text takes their place.
    m_ui.powFrame->setVisible(m_param381Val != nullptr);
    m_ui.UpgradeFWTxt->setVisible(m_param381Val == nullptr);
    skipFailure([&] {
        // At 8000 counts per revolution the least stroke is 1000, an eighth of a turn, while four
        // turns are 32000 and fifty are 400000. m_fourRevs also serves superviseSetArea as a sign
        // that the count is known.
        const double n = m_countsPerRevVal->Value()->DblValue();
        m_minStroke = n / 8;
        m_fourRevs = n * 4;
        m_minStroke2 = m_minStroke;
        m_fiftyRevs = n * 50;
    });
    m_ui.trqLimitEdit->setValueObjRef(m_trqLimitVal);
    m_ui.trqLimitEdit->setEditorEnabled(m_trqLimitVal != nullptr);
    skipFailure([&] {
        m_ui.peakTrqLbl->setText(WizardTexts::peakTorqueText(theNode->Param(41)->Value()->DblValue(),
                                                             theNode->Param(40)->Value()->DblValue()));
    });
    // The view signal reports later updates, so the indicator is painted once by hand to match the
    // node from the start.
    m_fldDisabled_UpdateView();
    BuildAlertText();
    // Lets the next ShowStep through even if its page was showing before, and lets the check below
    // find out whether a page was shown at all.
    m_step = -1;
    m_stepBeforeEnabled = 0;
    m_stepBeforeShutdown = 0;
    m_enableBeforeShutdown = false;
    skipFailure([&] {
        if (m_fldEnableReq && m_fldEnableReq->FieldVal() == 1)
            ShowStep(Steps::Enabled, false);
        else
            ShowStep(Steps::Safety, false);
    });
    // Reading the enable field can fail before any page is chosen, which leaves the step at -1.
    // The wizard then still opens on the Safety page.
    if (m_step < 0) skipFailure([&] { ShowStep(Steps::Safety, false); });
    if (IsShutdownPresent()) {
        m_enableBeforeShutdown = false;
        // Remembers the page just chosen, so clearing the shutdown leads to Enabled or Safety as
        // if the shutdown had not been there.
        m_stepBeforeShutdown = m_step;
        skipFailure([&] { ShowStep(Steps::Shutdown, false); });
    }
    skipFailure([&] { registerHotKeys(); });
    m_attaching = wasAttaching;
}

// Looks up the node's parameters and fields, each group under its own guard, so a parameter that
// cannot be read does not keep the rest from being bound. Connections go into m_nodeConnections,
// which is emptied first so that a repeated bind does not double them.
void frmAutotuneWizard::bindNode(netlib::PhysDriveObj* node) {
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();
    auto param = [node](int n) -> netlib::ValueObj* {
        return node->ParamExists(n) ? node->Param(n) : nullptr;
    };
    skipFailure([&] { m_statusReg = param(181); });
    skipFailure([&] { m_posnVal = param(68); });
    skipFailure([&] { m_trqLimitVal = param(13); });
    skipFailure([&] { m_countsPerRevVal = param(267); });
    skipFailure([&] {
        m_posnVal->Refresh();
        m_startPosn = m_posnVal->Value()->DblValue();
    });
    skipFailure([&] {
        m_enableReqVal = param(35);
        m_fldEnableReq = fieldOf(m_enableReqVal, QStringLiteral("Enable Req"));
        if (m_fldEnableReq)
            m_nodeConnections << connect(m_fldEnableReq, &netlib::FieldObj::UpdateView, this,
                                         &frmAutotuneWizard::m_fldEnableReq_UpdateView);
    });
    skipFailure([&] {
        m_alertReg = param(175);
        // Only sets a flag. The alerts are evaluated in the next supervision pass, so the page
        // changes there and not in the middle of whatever refreshed the register.
        if (m_alertReg)
            m_nodeConnections << connect(m_alertReg, &netlib::ValueObj::ContentChanged, this,
                                         [this] { m_alertChanged = true; });
    });
    skipFailure([&] {
        netlib::ValueObj* modes = param(286);
        m_fldVoltsQ = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode"));
        m_fldStopWhenNeg = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode Stop When Negative"));
        m_fldStopWhenPos = fieldOf(modes, QStringLiteral("Volts-Q Cmd Mode Stop When Positive"));
    });
    skipFailure([&] {
        m_fldOpMode = fieldOf(param(171), QStringLiteral("Operational Mode"));
        // The mode found at attach is kept, to be put back by clearShutdown and ReleaseNodeRefs.
        if (m_fldOpMode) m_savedOpMode = static_cast<double>(m_fldOpMode->FieldVal());
    });
    // Cleared first because a failing lookup would leave the pointer as it was, and its being null
    // decides whether powered moves are offered.
    m_param381Val = nullptr;
    skipFailure([&] { m_param381Val = param(381); });
    skipFailure([&] { m_param70Val = param(70); });
    skipFailure([&] {
        m_fldDisabled = fieldOf(param(180), QStringLiteral("Amp Disabled"));
        if (m_fldDisabled)
            m_nodeConnections << connect(m_fldDisabled, &netlib::FieldObj::UpdateView, this,
                                         [this] { m_fldDisabled_UpdateView(); });
    });
    skipFailure([&] { m_fldUserStop = fieldOf(m_alertReg, QStringLiteral("User Stop")); });
}

void frmAutotuneWizard::bindJogVelocity() {
    // The jog speed is a local value shown in the node's velocity units, starting at 10 RPM.
    m_ui.jogVelocityTxt->setValueObjRef(nullptr);
    // Assigning here destroys the previous value, which is why the editor was detached from it
    // just before.
    m_jogVelocity = std::make_unique<netlib::ValueObj>();
    m_ui.jogVelocityTxt->setValueObjRef(m_jogVelocity.get());
    netlib::ValueObj* moveVel = m_node->Param(161);
    moveVel->CopyTo(m_jogVelocity.get());
    m_jogVelocity->AltValue()->setViewLink(moveVel->AltValue()->ViewLink());
    m_jogVelocity->AltValue()->setViewSetting(moveVel->AltValue()->ViewSetting());
    m_jogVelocity->setDescription(QStringLiteral("Speed"));
    // Parameter 18 over 60 turns RPM into the drive's velocity unit. With parameter 18 at 8000, 10
    // RPM becomes 10 * 8000 / 60, about 1333.
    m_jogVelocity->Value()->setInitValue(10 * m_node->Param(18)->Value()->DblValue() / 60);
    m_jogVelocity->FinishCopy();
    // Detached and attached again after FinishCopy, so the binding that stays is made with the
    // copied units, the description and the starting speed already in place.
    m_ui.jogVelocityTxt->setValueObjRef(nullptr);
    m_ui.jogVelocityTxt->setValueObjRef(m_jogVelocity.get());
}

// Undoes attachSteps. Tuner, operating mode, hot keys and jog are dealt with first because they
// still need the node, the network or the motion references; the pointers are dropped after that.
// Clearing m_attached at the end silences the timer.
void frmAutotuneWizard::ReleaseNodeRefs() {
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->StopTuning();
    });
    skipFailure([&] {
        if (m_node && !m_node->EnableReq() && m_fldOpMode)
            m_fldOpMode->setFieldVal(std::llround(m_savedOpMode));
    });
    skipFailure([&] { UnregisterHotKeys(); });
    skipFailure([&] { m_motion.StopJog(); });
    for (const auto& c : m_nodeConnections)
        disconnect(c);
    m_nodeConnections.clear();
    m_statusReg = m_posnVal = m_trqLimitVal = m_enableReqVal = nullptr;
    m_fldEnableReq = m_fldDisabled = m_fldUserStop = m_fldOpMode = nullptr;
    if (m_jogIo) {
        skipFailure([&] { m_jogIo->setExternalInputs(true); });
        // m_motion still holds a pointer to this helper until its release() below. deleteLater
        // postpones the deletion to the event loop, so that pointer stays valid through the rest
        // of this method.
        m_jogIo->deleteLater();
        m_jogIo = nullptr;
    }
    m_ui.trqLimitEdit->setValueObjRef(nullptr);
    m_ui.trqLimitEdit->setEditorEnabled(false);
    m_alertReg = nullptr;
    m_motion.release();
    dropNetwork();
    m_node = nullptr;
    m_attached = false;
    // The tuner stays: the main window hands it over once, and it lives as long as the program.
}

void frmAutotuneWizard::unloadSteps() {
    skipFailure([&] { UnregisterHotKeys(); });
}

// Run is offered in states 0, 2, 3 and 5, unless an E-stop is pending. State 2 alone marks the
// tune complete, so any later report of another state, such as a new run, takes that mark away
// again.
void frmAutotuneWizard::m_autoTuner_UpdateRunState(int theState) {
    if (m_eStopped)
        m_ui.startCmd->setEnabled(false);
    else
        m_ui.startCmd->setEnabled(theState == 0 || theState == 2 || theState == 3 || theState == 5);
    m_tuneComplete = theState == 2;
}

// The error mark set here is a latch: m_autoTuner_UpdateTuneState leaves the text alone while it
// is set, and startCmd_Click clears it for the next run.
void frmAutotuneWizard::showTuneState(const QString& text, bool error) {
    m_stateIsError = error;
    QPalette pal = m_ui.lblTuneState->palette();
    pal.setColor(QPalette::WindowText, error ? QColor(180, 0, 0) : palette().color(QPalette::WindowText));
    m_ui.lblTuneState->setPalette(pal);
    m_ui.lblTuneState->setText(text);
    m_ui.lblTuneState->show();
    m_ui.Label9->show();
}

void frmAutotuneWizard::m_autoTuner_UpdateTuneState(const QString& enumStr, int progressPct) {
    // The bar is updated before the test on the text, so progress is still shown while an error
    // message is being held.
    m_ui.progBar->setBarValue(progressPct);
    m_ui.progBar->setCaption(QString::number(progressPct) + QStringLiteral("%"));
    // Why a run stopped stays in view until the next Run; an idle tuner names no state.
    const QString step = WizardTexts::tuneStepText(enumStr);
    if (m_stateIsError || step.isEmpty()) return;
    showTuneState(step, false);
}

void frmAutotuneWizard::m_autoTuner_StoppingForError(const QString& errMsg) {
    showTuneState(QStringLiteral("Stopped: ") + errMsg, true);
}

void frmAutotuneWizard::m_autoTuner_StartRefused(const QString& text) {
    // Nothing runs: Run is usable again, Pause and ESC are not.
    m_ui.startCmd->setEnabled(!m_eStopped);
    m_ui.eStopCmd->setEnabled(false);
    m_ui.pauseCmd->setEnabled(false);
    // The message box appears only for a refusal that arrives during the StartTuning call in
    // startCmd_Click. A refusal at any other time just resets the buttons.
    if (m_starting)
        platform::Dialogs::instance().msgBox(text, int(platform::Msg::OKOnly) | platform::Msg::Exclamation,
                                             LoadResString(19110));
}

void frmAutotuneWizard::m_fldDisabled_UpdateView() {
    // Disabled is assumed until the field says otherwise, so a missing field or a failed reading
    // shows the yellow Disabled indicator.
    bool disabled = true;
    skipFailure([&] { disabled = m_fldDisabled && m_fldDisabled->FieldVal() != 0; });
    QLabel* l = m_ui.EnabledIndicatorLbl;
    const QString caption = disabled ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
    const QColor fore = disabled ? QColor(Qt::black) : palette().color(QPalette::ButtonText);
    const QColor back = disabled ? QColor(0xFF, 0xFF, 0x00) : QColor(0x00, 0xFF, 0x00);
    // Leaves early when text and both colours already match, which spares the label a repaint for
    // updates that change nothing.
    if (l->text() == caption && l->palette().color(QPalette::WindowText) == fore &&
        l->palette().color(QPalette::Window) == back)
        return;
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::Window, back);
    l->setPalette(pal);
    l->setText(caption);
    l->update();
}

// Reacts to the enable request as the poll in supervise reports it. A request that appears stops
// the tuner and moves to the Enabled page; once it is withdrawn, Next on that page works again.
void frmAutotuneWizard::m_fldEnableReq_UpdateView(netlib::FieldObj* obj) {
    if (!obj) return;
    const auto value = obj->FieldVal();
    if (value == 1) {
        m_ui.cmdNext->setEnabled(false);
        if (m_step != Steps::Enabled) {
            skipFailure([&] {
                if (AutoTuner* t = tuner()) t->StopTuning();
            });
            // Stored before ShowStep, because state() hands it to the page rules. If the Enabled
            // page is already up this is skipped, so the page to return to is not overwritten by
            // Enabled itself.
            m_stepBeforeEnabled = m_step;
            skipFailure([&] { ShowStep(Steps::Enabled, false); });
        }
    }
    if (value == 0 && m_step == Steps::Enabled) m_ui.cmdNext->setEnabled(true);
}

void frmAutotuneWizard::MaxSpeedScroll_Change(int value) {
    m_ui.maxSpeedLbl->setText(QStringLiteral("%1 RPM").arg(value));
    if (!m_node) return;
    // Converts RPM to the drive's velocity unit: at 50 RPM with parameter 18 at 8000 the limit is
    // 50 * 8000 / 60, about 6667.
    skipFailure([&] { m_motion.setMaxJogSpeed(value * m_node->Param(18)->Value()->DblValue() / 60.0); });
}

// ---- the run page's buttons ------------------------------------------------------

void frmAutotuneWizard::startCmd_Click() {
    // Disabled before anything else, which blocks a second click and makes the supervision treat
    // the tuner as running. It is enabled again by a run-state report, by a refusal, or below when
    // there is no tuner.
    m_ui.startCmd->setEnabled(false);
    AutoTuner* t = tuner();
    skipFailure([&] {
        if (!t) return;
        TunerOptions& o = t->options();
        o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneKfv = o.TuneKfj = o.TuneTrqBias = o.TuneResonanceStroke =
            o.Defer0OSTuning = true;
    });
    // Takes the drive out of the Volts-Q mode, which the powered moves may have left on, before
    // the run begins. Each field is written under its own guard.
    for (netlib::FieldObj* f : {m_fldVoltsQ.data(), m_fldStopWhenNeg.data(), m_fldStopWhenPos.data()})
        skipFailure([&] {
            if (f) f->setFieldVal(0);
        });
    if (!t) {
        m_ui.startCmd->setEnabled(true);
        return;
    }
    // Releases the error text held from the last run, so the new run's steps can be shown.
    m_stateIsError = false;
    // Marks the span in which a refusal is the answer to this button. skipFailure returns even if
    // StartTuning fails, so the mark is taken off again below.
    m_starting = true;
    skipFailure([&] { t->StartTuning(); });
    m_starting = false;
}

void frmAutotuneWizard::pauseCmd_Click() {
    skipFailure([&] {
        if (AutoTuner* t = tuner()) t->PauseTuning();
    });
}

void frmAutotuneWizard::eStopCmd_Click() {
    if (m_attaching || !m_node) return;
    // Marked first, so the stopped run's state keeps Run disabled.
    m_eStopped = true;
    // As the Esc key does: the motor stops now, and a running run ends on the tuner's
    // next tick as every run whose drive stopped ends (the motor disabled as it was
    // before the run, the saved settings put back). A stop of the tuner here would end
    // the run as a user stop instead, on the search's gains with the motor enabled.
    skipFailure([&] { m_node->Motion()->NodeStop(kEscStop); });
    skipFailure([&] {
        // A paused run does not look at its drive: it is stopped here.
        AutoTuner* t = tuner();
        if (t && t->RunState() == kPausedState) t->StopTuning();
    });
    // Run stays disabled after an E-stop until the user goes through the AboutToBegin page again,
    // where Next clears m_eStopped.
    m_ui.startCmd->setEnabled(false);
}

// ===========================================================================
// Supervision
// ===========================================================================

void frmAutotuneWizard::Timer1_Timer() {
    if (!m_attached) return;
    // A failure anywhere in the pass ends that pass here and the next tick starts afresh. A node
    // that does not respond leads to the connection-lost page, other failures are shown under the
    // page, and the first pass without failure removes the message.
    try {
        supervise();
        if (!m_tickError.isEmpty()) showTickError(QString());
    } catch (const netlib::OutsideError& e) {
        if (e.number() == netlib::NetErrors::NodeNotResponding)
            skipFailure([&] { ShowStep(Steps::UsbLost, false); });
        else
            showTickError(e.description());
    } catch (const std::exception& e) {
        showTickError(netlib::failureDescription(e));
    }
}

void frmAutotuneWizard::showTickError(const QString& text) {
    // A failure that repeats on each tick is traced and laid out once, not again at every tick. An
    // empty text clears the label.
    if (text == m_tickError) return;
    m_tickError = text;
    if (!text.isEmpty()) trace(QStringLiteral("Timer1_Timer err=") + text);
    m_ui.errorLbl->setText(text);
    m_ui.errorLbl->setVisible(!text.isEmpty());
    // The window height includes the error label, so showing or hiding it needs a new layout.
    layoutWindow();
}

// One supervision pass. Failures are mostly left to reach Timer1_Timer, which sorts them. The
// order counts: general buttons come first, then connection and alerts, which may change the page
// and end the pass, and the page's own rules last, so those apply to a page that is still valid.
void frmAutotuneWizard::supervise() {
    netlib::PhysDriveObj* node = m_node;
    if (!node) {
        // The node object went away under the wizard: its connection is gone.
        ShowStep(Steps::UsbLost, false);
        return;
    }
    // 1. The powered-move buttons: step 12 while the motor is enabled.
    const bool enabled = node->EnableReq();
    m_ui.cwCmd->setEnabled(m_step == Steps::AreaUnderPower && enabled);
    m_ui.ccwCmd->setEnabled(m_ui.cwCmd->isEnabled());
    // 2. Step 13.
    if (m_step == Steps::Disable) {
        const double jogSpeed = m_jogVelocity ? m_jogVelocity->Value()->DblValue() : 0;
        const auto b = WizardSupervision::disableButtons(enabled, m_negDirAllowed, m_posDirAllowed,
                                                         node->Param(42)->Value()->DblValue(), jogSpeed);
        m_ui.cmdNext->setEnabled(b.next);
        m_ui.jogCmd[0]->setEnabled(b.minus);
        m_ui.jogCmd[1]->setEnabled(b.plus);
        m_ui.jogCmd[2]->setEnabled(b.minus5);
        m_ui.jogCmd[3]->setEnabled(b.plus5);
        m_ui.disableCmd->setEnabled(b.disable);
    }
    // 3. The Enable input reports its changes through this poll.
    if (m_enableReqVal) m_enableReqVal->Refresh();
    // 4. The run page.
    if (m_step == Steps::Run) {
        const auto b = WizardSupervision::runButtons(m_ui.startCmd->isEnabled(), m_tuneComplete, m_eStopped);
        m_ui.cmdNext->setEnabled(b.next);
        m_ui.cmdBack->setEnabled(b.back);
        m_ui.eStopCmd->setEnabled(b.eStop);
        m_ui.pauseCmd->setEnabled(b.pause);
    } else {
        // Off the Run page the E-stop button is kept disabled, which also makes state() report
        // that no run is active.
        m_ui.eStopCmd->setEnabled(false);
        m_ui.pauseCmd->setEnabled(false);
    }
    // 5. The connection.
    if (m_statusReg) {
        // Reread before the test, so a lost connection shows up within one pass. A false value
        // leads to the connection-lost page.
        m_statusReg->Refresh();
        if (!m_statusReg->BoolValue()) {
            ShowStep(Steps::UsbLost, false);
            return;
        }
    }
    // 6. The alerts.
    if (m_alertChanged) {
        BuildAlertText();
        m_alertChanged = false;
        if (IsShutdownPresent()) {
            if (m_step == Steps::Shutdown) {
                // Already shown: the page keeps the step it returns to and its button.
            } else if (m_step == Steps::Finish || m_step == Steps::Disable ||
                       (m_step == Steps::Run && m_tuneComplete)) {
                // On these pages the tune is already done, so clearing the shutdown may return to
                // the same page with the motor enabled as it was.
                m_enableBeforeShutdown = node->EnableReq();
                m_stepBeforeShutdown = m_step;
            } else {
                // Before the tune is complete the old page is not resumed: clearing the shutdown
                // leads to step 0 with the motor disabled.
                m_enableBeforeShutdown = false;
                m_stepBeforeShutdown = 0;
            }
            ShowStep(Steps::Shutdown, false);
            return;
        }
    }
    // 7. The page's own rules.
    switch (m_step) {
    case Steps::Safety:
        m_ui.cmdNext->setEnabled(m_ui.warnCheck->isChecked());
        break;
    case Steps::TorqueLimit:
        m_ui.cmdNext->setEnabled(!m_ui.trqLimitEdit->Refused());
        break;
    case Steps::MechanicalLimits: {
        const bool unlimited = m_ui.distLimOpt[1]->isChecked();
        m_ui.dirLimFrame->setEnabled(unlimited);
        m_ui.dirLimLbl->setEnabled(unlimited);
        for (controls::SSOption* o : m_ui.dirLimOpt)
            o->setEnabled(unlimited);
        break;
    }
    case Steps::SetArea:
        m_ui.cmdNext->setEnabled(m_ui.setAreaOpt[0]->isChecked() || m_ui.setAreaOpt[1]->isChecked());
        break;
    case Steps::AreaUnderPower:
        // The dead-man key must really be down while the motor is enabled here: a release
        // that never reached the wizard counts as released.
        if (enabled && !m_ctrlHeld()) deadmanUp();
        // Called after the dead-man check, so a release noticed in this tick is known to m_motion
        // before its ramp moves on.
        m_motion.rampTick();
        superviseSetArea(node->IsEnabled());
        break;
    case Steps::AreaByHand: {
        // Looked up on each tick. Nodes that offer no hand-turn object have the frame hidden, and
        // its buttons work only while no enable is requested.
        const bool handTurn = netlib::HandTurnObj::of(node) != nullptr;
        m_ui.handFrame->setVisible(handTurn);
        for (QPushButton* b : m_ui.handCmd)
            b->setEnabled(handTurn && !enabled);
        superviseSetArea(false);
        break;
    }
    default:
        break;
    }
}

// Widens the stroke to take in the present position. With 8000 counts per turn, a start at 5000
// and the shaft now at 6200, the limits become 5000 and 6200; the stroke of 1200 exceeds the least
// stroke of 1000 and Next is enabled. The midpoint 5600 lies below 6200, so the first steps go
// negative.
void frmAutotuneWizard::superviseSetArea(bool powered) {
    if (!m_posnVal) return;
    m_posnVal->Refresh();
    if (!m_posnVal->BoolValue()) return; // the stroke, Next and the bar keep their last state
    AutoTuner* t = tuner();
    netlib::NumberObj* minVal = strokeSetting(TunerSetting::StrokeMin);
    netlib::NumberObj* maxVal = strokeSetting(TunerSetting::StrokeMax);
    if (!t || !minVal || !maxVal) return;
    const double p = m_posnVal->Value()->DblValue();
    double strokeMin = minVal->DblValue();
    double strokeMax = maxVal->DblValue();
    if (m_step == Steps::AreaUnderPower) {
        // Only travel made under power is explored: a shaft that moves while the motor
        // is disabled (a falling load) shows nothing about where the axis is free.
        const bool segmentStarts = powered && !m_wasPowered;
        // Recorded before the early return below, so a disabled tick is remembered and the next
        // enabled one starts a new segment.
        m_wasPowered = powered;
        if (!powered) return;
        // Drift up to the least stroke is accepted as part of the area. With limits 5000 and 6200
        // and a margin of 1000, power returning at 7000 extends the stroke, while at 7500, beyond
        // 7200, the area restarts as a single point.
        if (segmentStarts && (p < strokeMin - m_minStroke2 || p > strokeMax + m_minStroke2)) {
            // It moved far without power: the run starts where the shaft is, so the area
            // starts again there.
            strokeMin = strokeMax = p;
        }
    }
    strokeMin = std::min(strokeMin, p);
    strokeMax = std::max(strokeMax, p);
    minVal->setDblValue(strokeMin);
    maxVal->setDblValue(strokeMax);
    const double stroke = strokeMax - strokeMin;
    m_ui.cmdNext->setEnabled(std::fabs(stroke) > m_minStroke2);
    // The first steps of the run go towards the larger part of the stroke.
    t->options().StepDirPositive = (strokeMin + strokeMax) / 2 > p;
    // Leaves the bar alone while the counts per turn are unknown or no set-area method is
    // recorded; the second test also keeps the index below within the two bars.
    if (m_fourRevs == 0 || m_setAreaMode < 0 || m_setAreaMode > 1) return;
    const double cpr = m_countsPerRevVal ? m_countsPerRevVal->Value()->DblValue() : 0;
    const WizardSupervision::SetAreaBar bar = WizardSupervision::setAreaBar(stroke, cpr);
    m_ui.setAreaProgBar[m_setAreaMode]->setBarValue(bar.value);
    m_ui.setAreaProgBar[m_setAreaMode]->setForeColor(bar.colour);
}

// Judges the raw bytes of parameter 175, helped by the power details of parameter 462 where the
// node has it. Without that parameter the optional stays empty, which lets isAlertShutdown tell
// "no details available" from "details present, none set".
bool frmAutotuneWizard::IsAlertShutdown() {
    netlib::PhysDriveObj* node = m_node;
    if (!node || !node->ParamExists(175)) return false;
    const QByteArray bytes = node->Param(175)->Value()->ValueBytes();
    std::optional<WizardSupervision::PowerExceptionTypes> types;
    if (node->ParamExists(462)) {
        netlib::ValueObj* g = node->Param(462);
        WizardSupervision::PowerExceptionTypes t;
        const auto on = [g](const char* name) {
            // A field that this node lacks counts as not set.
            netlib::FieldObj* f = fieldOf(g, QString::fromLatin1(name));
            return f && f->FieldVal() != 0;
        };
        t.acPowerLost = on("AC Power Lost");
        t.acWiringError = on("AC Wiring Error");
        t.busBelowOperatingVoltage = on("Bus Below Operating Voltage");
        types = t;
    }
    return WizardSupervision::isAlertShutdown(bytes, types);
}

// A shutdown is either an alert of that kind or a User Stop. The two checks are guarded apart, so
// if the first one fails the User Stop is still looked at.
bool frmAutotuneWizard::IsShutdownPresent() {
    bool present = false;
    skipFailure([&] { present = IsAlertShutdown(); });
    skipFailure([&] {
        if (!present && m_fldUserStop && m_fldUserStop->FieldVal() == 1) present = true;
    });
    return present;
}

void frmAutotuneWizard::BuildAlertText() {
    QList<WizardTexts::AlertField> fields;
    skipFailure([&] {
        if (!m_alertReg) return;
        m_alertReg->Refresh();
        for (netlib::FieldObj* f : m_alertReg->Fields())
            fields << WizardTexts::AlertField{f->FieldNumber(), f->FieldDescription(), f->FieldVal() != 0};
    });
    // An empty result means no field is active, and the fixed no-alerts text is shown. That text
    // is compared first and not set again, because setPlainText resets the box's cursor and
    // scrolling.
    const QString text = WizardTexts::alertText(fields);
    if (!text.isEmpty())
        m_ui.AlertTxt->setPlainText(text);
    else if (m_ui.AlertTxt->toPlainText() != WizardTexts::noAlertsText())
        m_ui.AlertTxt->setPlainText(WizardTexts::noAlertsText());
}

// ===========================================================================
// Keys, powered moves and jogs
// ===========================================================================

void frmAutotuneWizard::SetupHotKeys() {
    // Empties the list only; the key objects are children of this window and are deleted with it.
    m_hotKeys.clear();
    const auto make = [this](HotKeyObj*& member, int key, int shift, int action) {
        member = new HotKeyObj(this);
        RegFKey(member, key, shift, false, action);
    };
    // Ctrl alone: Hit on its press, HitUp on its release (the dispatcher gives both to one key).
    make(m_hkDeadman, 17, HotKeyObj::CtrlKey, HotKeyObj::FireOnBoth);
    // The same key code gives the normal jog with Ctrl and the fivefold jog with Alt. Ctrl is also
    // the dead-man key, but the two do not clash: deadmanDown acts only on the powered set-area
    // page and jogCmd_MouseDown only on the Disable page.
    make(m_hkJogPlus, 107, HotKeyObj::CtrlKey, HotKeyObj::FireOnBoth);
    make(m_hkJogMinus, 109, HotKeyObj::CtrlKey, HotKeyObj::FireOnBoth);
    make(m_hkJogPlus5x, 107, HotKeyObj::AltKey, HotKeyObj::FireOnBoth);
    make(m_hkJogMinus5x, 109, HotKeyObj::AltKey, HotKeyObj::FireOnBoth);
    connect(m_hkDeadman, &HotKeyObj::Hit, this, [this] { deadmanDown(); });
    connect(m_hkDeadman, &HotKeyObj::HitUp, this, [this] { deadmanUp(); });
    connect(m_hkJogPlus, &HotKeyObj::Hit, this, [this] { jogKey(1, 1, true); });
    connect(m_hkJogPlus, &HotKeyObj::HitUp, this, [this] { jogKey(1, 1, false); });
    connect(m_hkJogMinus, &HotKeyObj::Hit, this, [this] { jogKey(0, 0, true); });
    connect(m_hkJogMinus, &HotKeyObj::HitUp, this, [this] { jogKey(0, 0, false); });
    connect(m_hkJogPlus5x, &HotKeyObj::Hit, this, [this] { jogKey(3, 3, true); });
    connect(m_hkJogPlus5x, &HotKeyObj::HitUp, this, [this] { jogKey(3, 3, false); });
    connect(m_hkJogMinus5x, &HotKeyObj::Hit, this, [this] { jogKey(2, 2, true); });
    connect(m_hkJogMinus5x, &HotKeyObj::HitUp, this, [this] { jogKey(2, 2, false); });
}

HotKeyObj* frmAutotuneWizard::hotKey(int index) const {
    // An index outside the list gives null instead of failing.
    return m_hotKeys.value(index);
}

void frmAutotuneWizard::RegFKey(HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    if (!hk) return;
    // A key given new settings later is not listed twice, so it is registered and released once
    // per pass over the list.
    if (!m_hotKeys.contains(hk)) m_hotKeys << hk;
    hk->setKeyCode(keyCon);
    hk->setShiftState(Shift);
    hk->setAction(action);
    if (!allForms) hk->setOwnerForm(this);
    if (m_net) m_net->RegisterHotKey(hk);
}

void frmAutotuneWizard::registerHotKeys() {
    if (!m_net) return;
    for (HotKeyObj* hk : m_hotKeys) {
        // UnregisterHotKeys clears the owner form, so it has to be set again each time the keys
        // are registered.
        hk->setOwnerForm(this);
        m_net->RegisterHotKey(hk);
    }
    m_keysRegistered = true;
}

void frmAutotuneWizard::UnregisterHotKeys() {
    // The flag lets release, unload and destruction each call this without the keys being returned
    // twice. The network pointer is needed too, so the call must come before the network is
    // dropped.
    if (!m_keysRegistered || !m_net) return;
    for (HotKeyObj* hk : m_hotKeys) {
        skipFailure([&] { m_net->UnRegisterHotKey(hk); });
        hk->setOwnerForm(nullptr);
    }
    m_keysRegistered = false;
}

void frmAutotuneWizard::deadmanDown() {
    if (m_step == Steps::AreaUnderPower) m_motion.deadmanPressed();
}

void frmAutotuneWizard::deadmanUp() {
    if (m_step == Steps::AreaUnderPower) m_motion.deadmanReleased();
}

void frmAutotuneWizard::changeEvent(QEvent* e) {
    SetupDialog::changeEvent(e);
    // A release of Ctrl that another window receives must not leave the motor pushing:
    // losing the keyboard counts as a release of the dead-man key.
    // The same holds for a jog key: its release may go to another window.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
        deadmanUp();
        jogCmd_MouseUp();
    }
}

void frmAutotuneWizard::keyPressEvent(QKeyEvent* e) {
    // Esc is the E-stop key (it reached every motor on its way here): it stops, and never
    // also asks to close the wizard.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        e->accept();
        return;
    }
    SetupDialog::keyPressEvent(e);
}

void frmAutotuneWizard::handCmd_Click(bool ccw) {
    netlib::PhysDriveObj* node = m_node;
    if (!node || m_step != Steps::AreaByHand) return;
    // One sixteenth of a revolution a step.
    skipFailure([&] {
        // With 8000 counts per revolution a click turns the shaft by 500 counts, positive for ccw
        // and negative otherwise. An unknown count gives 0 and no turn.
        const double counts = m_countsPerRevVal ? m_countsPerRevVal->Value()->DblValue() / 16 : 0;
        netlib::HandTurnObj* hand = netlib::HandTurnObj::of(node);
        if (hand && counts > 0) hand->TurnByHand(ccw ? counts : -counts);
    });
}

void frmAutotuneWizard::showTrqRefused() {
    const QString reason = m_ui.trqLimitEdit->RefusedReason();
    m_ui.trqRefusedLbl->setText(reason.isEmpty() ? QString()
                                                 : QStringLiteral("Not accepted: \"%1\" - %2")
                                                       .arg(m_ui.trqLimitEdit->text(), reason));
    m_ui.trqRefusedLbl->setVisible(!reason.isEmpty());
    // Sets Next at once instead of at the next tick. supervise applies the same rule on this page,
    // so the two must agree.
    if (m_step == Steps::TorqueLimit) m_ui.cmdNext->setEnabled(reason.isEmpty());
}

// A press needs the button to be enabled, which carries the direction and enable rules over to the
// keyboard. gateButton is the button asked and index picks the multiplier; the key connections
// pass the same number for both.
void frmAutotuneWizard::jogKey(int gateButton, int index, bool down) {
    if (down) {
        if (m_ui.jogCmd[gateButton]->isEnabled()) jogCmd_MouseDown(index);
    } else {
        // A release always ends the jog its press started, even when the button was
        // disabled meanwhile.
        jogCmd_MouseUp();
    }
}

void frmAutotuneWizard::jogCmd_MouseDown(int index) {
    // The range check protects kJogMult below. The page check confines jogs to the Disable page,
    // wherever the press came from.
    if (!m_node || m_step != Steps::Disable || index < 0 || index > 3) return;
    double speed = 0;
    skipFailure([&] { speed = m_jogVelocity->Value()->DblValue(); });
    // The multiplier gives direction and scale together: button 2 passes -5 and button 1 passes 1,
    // with the typed speed unchanged.
    m_motion.StartJog(kJogMult[index], speed);
}

void frmAutotuneWizard::jogCmd_MouseUp() {
    m_motion.StopJog();
}

void frmAutotuneWizard::jogCmd_LostFocus(int index) {
    // Stops only the jog this button started. If button 2 loses the focus while jogDir is 1, its
    // multiplier -5 does not match and the other button's jog goes on.
    if (m_motion.jogDir() != 0 && m_motion.jogDir() == kJogMult[index]) m_motion.StopJog();
}

void frmAutotuneWizard::moveButton(bool ccw, bool down) {
    // A release that arrives after the page was left is ignored here, because ShowStep has already
    // ended the push and disabled the motor.
    if (m_step != Steps::AreaUnderPower) return;
    if (down)
        m_motion.pressMove(ccw);
    else
        m_motion.StopPoweredMove();
}

void frmAutotuneWizard::disableCmd_Click() {
    if (m_node && m_step == Steps::Disable) skipFailure([&] { SetEnable(false); });
}

void frmAutotuneWizard::SetEnable(bool enable) {
    m_motion.SetEnable(enable);
}

// Turns press and release on the move and jog buttons into motion calls, for the mouse and for the
// Space key. The events are then passed to the base filter, so the buttons still behave and look
// like ordinary buttons.
bool frmAutotuneWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.trqLimitEdit->editor()) {
        // Text still marked as modified when the focus goes was typed without Enter. The mark is
        // cleared and RefreshValue brings back the value in force.
        if (event->type() == QEvent::FocusOut && m_ui.trqLimitEdit->editor()->isModified()) {
            m_ui.trqLimitEdit->editor()->setModified(false);
            m_ui.trqLimitEdit->RefreshValue();
        }
        return SetupDialog::eventFilter(watched, event);
    }
    const auto spaceKey = [event] {
        auto* k = static_cast<QKeyEvent*>(event);
        // Holding Space makes the system send repeated presses and releases. Taking these at face
        // value would stop and restart the motor all the time, so only the real press and release
        // count. The cast is valid because the lambda is called for key events only.
        return k->key() == Qt::Key_Space && !k->isAutoRepeat();
    };
    if (watched == m_ui.cwCmd || watched == m_ui.ccwCmd) {
        const bool ccw = watched == m_ui.ccwCmd;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            moveButton(ccw, true);
            break;
        case QEvent::MouseButtonRelease:
            moveButton(ccw, false);
            break;
        case QEvent::KeyPress:
            if (m_node && spaceKey()) moveButton(ccw, true);
            break;
        case QEvent::KeyRelease:
            if (m_node && spaceKey()) moveButton(ccw, false);
            break;
        default:
            break;
        }
        return SetupDialog::eventFilter(watched, event);
    }
    for (int i = 0; i < 4; ++i) {
        if (watched != m_ui.jogCmd[i]) continue;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) jogCmd_MouseDown(i);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) jogCmd_MouseUp();
            break;
        case QEvent::KeyPress:
            if (spaceKey()) jogCmd_MouseDown(i);
            break;
        case QEvent::KeyRelease:
            if (spaceKey()) jogCmd_MouseUp();
            break;
        case QEvent::FocusOut:
            // A button that loses the focus will not see the release of Space, so the jog it
            // started ends here.
            jogCmd_LostFocus(i);
            break;
        default:
            break;
        }
        break;
    }
    return SetupDialog::eventFilter(watched, event);
}

} // namespace halvane
