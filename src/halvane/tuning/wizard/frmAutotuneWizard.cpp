#include "halvane/tuning/wizard/frmAutotuneWizard.h"

#include "common/StringTable.h"
#include "common/Twips.h"
#include "controls/Indicators.h"
#include "controls/ParamEditor.h"
#include "controls/SSCheck.h"
#include "controls/SSOption.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "halvane/tuning/wizard/WizardResultView.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "platform/Dialogs.h"
#include "uitools/DeliberateControl.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QSignalBlocker>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>

namespace halvane {

using common::LoadResString;
using netlib::skipFailure;
namespace Steps = WizardSteps;

namespace {

/// The height a window manager's title bar and frame take at the least, in pixels: the window
/// keeps room for them even where the platform reports a thinner frame (or none yet).
constexpr int kTitleBarRoom = 40;

QString closeQuestion() {
    return QStringLiteral("All auto-tuning progress and settings will be lost if you cancel. Are you sure "
                          "you want to do this?");
}

} // namespace

frmAutotuneWizard::frmAutotuneWizard(QWidget* parent)
    : SetupDialog(QStringLiteral("frmAutotuneWizard"), parent) {
    m_c.setKeyOwner(this);
    construct([this] {
        setWindowTitle(LoadResString(19000));
        m_ui.build(this);
        connectControls();
    });
    connect(&m_c, &WizardController::changed, this, &frmAutotuneWizard::refresh);
    connect(&m_c, &WizardController::closeRequested, this, &frmAutotuneWizard::closeWith);
    connect(&m_c, &WizardController::bindingChanged, this, &frmAutotuneWizard::bindEditors);
}

frmAutotuneWizard::~frmAutotuneWizard() {
    disconnect(&m_c, nullptr, this, nullptr);
    // A button held as the window is destroyed lets go here, silently: the buttons go after the
    // controller, and their let-go (uitools::endsWhenLetGo) must not reach it then. The controller
    // ends its push and jog itself as it goes.
    for (QPushButton* b :
         {m_ui.cwCmd, m_ui.ccwCmd, m_ui.jogCmd[0], m_ui.jogCmd[1], m_ui.jogCmd[2], m_ui.jogCmd[3]})
        if (b) b->setDown(false);
    // The editors let go of their values before the controller (and its values) goes.
    m_ui.jogVelocityTxt->setValueObjRef(nullptr);
    m_ui.trqLimitEdit->setValueObjRef(nullptr);
}

void frmAutotuneWizard::connectControls() {
    connect(m_ui.cmdNext, &QPushButton::clicked, this, [this] { m_c.next(); });
    connect(m_ui.cmdBack, &QPushButton::clicked, this, [this] { m_c.back(); });
    connect(m_ui.CmdCancel, &QPushButton::clicked, this, [this] { m_c.cancel(); });
    connect(m_ui.startCmd, &QPushButton::clicked, this, [this] { m_c.run(); });
    connect(m_ui.pauseCmd, &QPushButton::clicked, this, [this] { m_c.pause(); });
    connect(m_ui.eStopCmd, &QPushButton::clicked, this, [this] { m_c.eStop(); });
    connect(m_ui.disableCmd, &QPushButton::clicked, this, [this] { m_c.disable(); });
    connect(m_ui.handCmd[0], &QPushButton::clicked, this, [this] { m_c.handTurn(false); });
    connect(m_ui.handCmd[1], &QPushButton::clicked, this, [this] { m_c.handTurn(true); });
    connect(m_ui.MaxSpeedScroll, &QScrollBar::valueChanged, this, [this](int rpm) {
        m_ui.maxSpeedLbl->setText(QStringLiteral("%1 RPM").arg(rpm));
        m_c.setMaxSpeed(rpm);
    });
    connect(m_ui.trqLimitEdit, &controls::ParamEditor::RefusedChanged, this, [this] { showTrqRefused(); });
    connect(m_ui.trqLimitEdit, &controls::ParamEditor::Error, this, [this] { showTrqRefused(); });
    QList<QAbstractButton*> choices = {m_ui.warnCheck, m_ui.motorIdCheck};
    for (QAbstractButton* b : m_ui.distLimOpt)
        choices << b;
    for (QAbstractButton* b : m_ui.dirLimOpt)
        choices << b;
    for (QAbstractButton* b : m_ui.setAreaOpt)
        choices << b;
    for (QAbstractButton* b : choices)
        connect(b, &QAbstractButton::toggled, this, [this] { takeChoices(); });
    // The powered moves and the jogs are held to move (the shared rule, uitools::endsWhenLetGo): a
    // press starts, and the release ends, as do the button's disable, hide or the window's loss of
    // the keyboard while it is down, none of which gives a mouse-up.
    for (const bool ccw : {false, true}) {
        QPushButton* b = ccw ? m_ui.ccwCmd : m_ui.cwCmd;
        connect(b, &QPushButton::pressed, this, [this, ccw] { m_c.moveButton(ccw, true); });
        uitools::endsWhenLetGo(b, [this, ccw] { m_c.moveButton(ccw, false); });
    }
    for (int i = 0; i < 4; ++i) {
        connect(m_ui.jogCmd[i], &QPushButton::pressed, this, [this, i] { m_c.jogDown(i); });
        uitools::endsWhenLetGo(m_ui.jogCmd[i], [this] { m_c.jogUp(); });
    }
    // After the mark, so the window sees a held Space first: on a button that has the keyboard
    // (which the mark keeps off it) it moves as a held click does, until its release or the
    // keyboard leaves the button.
    for (QPushButton* b :
         {m_ui.cwCmd, m_ui.ccwCmd, m_ui.jogCmd[0], m_ui.jogCmd[1], m_ui.jogCmd[2], m_ui.jogCmd[3]})
        b->installEventFilter(this);
    // The torque limit is written on Enter only; leaving the field drops what was typed.
    m_ui.trqLimitEdit->editor()->installEventFilter(this);
}

void frmAutotuneWizard::takeChoices() {
    WizardChoices& c = m_c.choices();
    c.warningRead = m_ui.warnCheck->isChecked();
    c.unlimited = m_ui.distLimOpt[1]->isChecked();
    c.direction = m_ui.dirLimOpt[0]->isChecked() ? 0 : m_ui.dirLimOpt[1]->isChecked() ? 1 : 2;
    c.setArea = m_ui.setAreaOpt[0]->isChecked() ? 0 : m_ui.setAreaOpt[1]->isChecked() ? 1 : -1;
    c.motorIdWanted = m_ui.motorIdCheck->isChecked();
    c.torqueRefused = m_ui.trqLimitEdit->Refused();
    m_c.choicesChanged();
}

void frmAutotuneWizard::resetDesign() {
    // The designed state of a freshly loaded wizard.
    const QString tips[4] = {LoadResString(6233), LoadResString(6234), LoadResString(6235),
                             LoadResString(6236)};
    for (int i = 0; i < 4; ++i)
        m_ui.jogCmd[i]->setToolTip(tips[i]);
    m_ui.warnCheck->setChecked(false);
    m_ui.motorIdCheck->setChecked(false);
    for (controls::SSOption* o : m_ui.setAreaOpt) {
        o->setAutoExclusive(false);
        o->setChecked(false);
        o->setAutoExclusive(true);
    }
    m_ui.distLimOpt[0]->setChecked(true);
    m_ui.dirLimOpt[0]->setChecked(true);
    m_pendingExit = -1;
    m_shownStep = -1;
    m_c.reset();
    m_ui.MaxSpeedScroll->setValue(50);
    m_ui.maxSpeedLbl->setText(QStringLiteral("50 RPM"));
    takeChoices();
}

// ===========================================================================
// Showing the controller
// ===========================================================================

void frmAutotuneWizard::refresh() {
    if (m_refreshing || !m_ui.stack) return;
    m_refreshing = true;
    const WizardScreen& look = m_c.screen();
    bool relayout = false;
    if (m_c.step() >= 0 && m_c.step() != m_shownStep) {
        m_shownStep = m_c.step();
        const QIcon icon(QStringLiteral(":/icons/%1.png").arg(look.icon));
        setWindowIcon(icon);
        setWindowTitle(LoadResString(look.titleId));
        m_ui.headingIcon->setPixmap(icon.pixmap(32, 32));
        m_ui.headingLbl->setText(windowTitle());
        if (look.noteId) m_ui.Label8->setText(LoadResString(look.noteId));
        m_ui.stack->setCurrentIndex(m_shownStep);
        relayout = true;
    }
    if (m_ui.warnCheck->isChecked() != m_c.choices().warningRead) {
        const QSignalBlocker quiet(m_ui.warnCheck);
        m_ui.warnCheck->setChecked(m_c.choices().warningRead);
    }
    m_ui.cmdNext->setText(look.nextCaption);
    m_ui.cmdNext->setEnabled(look.nextEnabled);
    // On "Motor Shutdown" Next (Re-start, Resume) clears the stop: there it is a deliberate
    // control (only a click does it), elsewhere an ordinary button.
    uitools::setDeliberate(m_ui.cmdNext, m_c.step() == Steps::Shutdown);
    m_ui.cmdBack->setEnabled(look.backEnabled);
    m_ui.cmdBack->setVisible(look.backVisible);
    m_ui.CmdCancel->setVisible(look.cancelVisible);
    m_ui.dirLimFrame->setEnabled(look.dirLimEnabled);
    m_ui.dirLimLbl->setEnabled(look.dirLimEnabled);
    for (controls::SSOption* o : m_ui.dirLimOpt)
        o->setEnabled(look.dirLimEnabled);
    m_ui.startCmd->setEnabled(look.startEnabled);
    m_ui.pauseCmd->setEnabled(look.pauseEnabled);
    m_ui.eStopCmd->setEnabled(look.eStopEnabled);
    m_ui.cwCmd->setEnabled(look.moveEnabled);
    m_ui.ccwCmd->setEnabled(look.moveEnabled);
    for (int i = 0; i < 4; ++i)
        m_ui.jogCmd[i]->setEnabled(look.jogEnabled[i]);
    m_ui.disableCmd->setEnabled(look.disableEnabled);
    m_ui.powFrame->setVisible(look.poweredMoves);
    m_ui.UpgradeFWTxt->setVisible(!look.poweredMoves);
    m_ui.handFrame->setVisible(look.handVisible);
    for (QPushButton* b : m_ui.handCmd)
        b->setEnabled(look.handEnabled);
    for (int i = 0; i < 2; ++i) {
        m_ui.setAreaProgBar[i]->setBarValue(look.bars[i].value);
        m_ui.setAreaProgBar[i]->setForeColor(look.bars[i].colour);
    }
    if (m_ui.progBar->value() != look.progress || m_ui.progBar->Caption().isEmpty()) {
        m_ui.progBar->setBarValue(look.progress);
        m_ui.progBar->setCaption(QString::number(look.progress) + QStringLiteral("%"));
    }
    const QColor stateColour =
        look.tuneStateError ? QColor(180, 0, 0) : palette().color(QPalette::WindowText);
    if (m_ui.lblTuneState->palette().color(QPalette::WindowText) != stateColour) {
        QPalette pal = m_ui.lblTuneState->palette();
        pal.setColor(QPalette::WindowText, stateColour);
        m_ui.lblTuneState->setPalette(pal);
    }
    m_ui.lblTuneState->setText(look.tuneState);
    m_ui.lblTuneState->setVisible(look.tuneStateShown);
    m_ui.Label9->setVisible(look.tuneStateShown);
    // The box's text is compared as it was set, not read back out of its document.
    if (m_shownAlert != look.alertText) {
        m_shownAlert = look.alertText;
        m_ui.AlertTxt->setPlainText(look.alertText);
    }
    // The enable indicator: "Disabled" black on yellow, "Enabled" on green.
    QLabel* l = m_ui.EnabledIndicatorLbl;
    const QString caption = look.motorDisabled ? QStringLiteral("Disabled") : QStringLiteral("Enabled");
    const QColor fore = look.motorDisabled ? QColor(Qt::black) : palette().color(QPalette::ButtonText);
    const QColor back = look.motorDisabled ? QColor(0xFF, 0xFF, 0x00) : QColor(0x00, 0xFF, 0x00);
    if (l->text() != caption || l->palette().color(QPalette::WindowText) != fore ||
        l->palette().color(QPalette::Window) != back) {
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, fore);
        p.setColor(QPalette::Window, back);
        l->setPalette(p);
        l->setText(caption);
    }
    if (m_ui.errorLbl->text() != look.tickError) {
        m_ui.errorLbl->setText(look.tickError);
        m_ui.errorLbl->setVisible(!look.tickError.isEmpty());
        relayout = true;
    }
    if (m_shownResult != look.resultRevision) {
        m_shownResult = look.resultRevision;
        m_ui.resultView->showResult(look.result); // the window fits the page to it
        relayout = true;
    }
    m_ui.sumRight->setText(look.summary);
    m_ui.peakTrqLbl->setText(look.peakTorque);
    if (relayout) layoutWindow();
    m_refreshing = false;
}

void frmAutotuneWizard::layoutWindow() {
    using namespace common::Twips;
    const int left = toPixelsX(WizardPages::kPageLeftTwips);
    const int headingTop = toPixelsY(WizardPages::kPageTopTwips);
    const int heading = m_ui.headingHeight();
    const int aboveButtons = toPixelsY(45);
    const int belowButtons = toPixelsY(180);
    if (m_shownStep == 7) {
        // The last page grows with the run's result: it gets the room the screen has for it, with
        // the heading, the buttons and a window manager's title bar and frame.
        QSize room;
        skipFailure([&] {
            const QRect work = FormFuncsXML::workAreaFor(this, nullptr);
            if (work.isEmpty()) return;
            const QSize frame = FormFuncsXML::frameExtra(this).expandedTo(QSize(0, kTitleBarRoom));
            int chrome = headingTop + heading + aboveButtons + m_ui.cmdNext->height() + belowButtons;
            if (!m_ui.errorLbl->isHidden()) chrome += m_ui.errorLbl->heightForWidth(m_ui.pageSize(0).width());
            room = QSize(work.width() - frame.width() - 2 * left, work.height() - frame.height() - chrome);
        });
        m_ui.fitFinishPage(room);
    }
    const QSize page = m_ui.pageSize(m_shownStep);
    m_ui.headingIcon->move(left + 8, headingTop + (heading - 8 - 32) / 2);
    m_ui.headingLbl->setGeometry(left + 8 + 32 + 10, headingTop, page.width() - 50, heading - 8);
    const int top = headingTop + heading;
    m_ui.stack->setGeometry(left, top, page.width(), page.height());
    const int nextLeft = left + page.width() - m_ui.cmdNext->width() - toPixelsX(420);
    const int backLeft = nextLeft - m_ui.cmdBack->width() - toPixelsX(105);
    const int buttonTop = top + page.height() + aboveButtons;
    m_ui.cmdNext->move(nextLeft, buttonTop);
    m_ui.cmdBack->move(backLeft, buttonTop);
    m_ui.CmdCancel->move(left, buttonTop);
    int height = buttonTop + m_ui.cmdNext->height() + belowButtons;
    if (!m_ui.errorLbl->isHidden()) {
        const int h = m_ui.errorLbl->heightForWidth(page.width());
        m_ui.errorLbl->setGeometry(left, height - toPixelsY(90), page.width(), h);
        height += h;
    }
    setFixedSize(2 * left + page.width(), height);
    // A page that makes the window taller (the result on Finish) does not push its buttons
    // under the screen's edge: the window moves up as far as it must.
    if (isVisible()) skipFailure([&] { FormFuncsXML::KeepOnScreen(this, FormFuncsXML::workAreaFor(this, nullptr)); });
}

void frmAutotuneWizard::showTrqRefused() {
    const QString reason = m_ui.trqLimitEdit->RefusedReason();
    m_ui.trqRefusedLbl->setText(
        reason.isEmpty()
            ? QString()
            : QStringLiteral("Not accepted: \"%1\" - %2").arg(m_ui.trqLimitEdit->text(), reason));
    m_ui.trqRefusedLbl->setVisible(!reason.isEmpty());
    takeChoices();
}

void frmAutotuneWizard::bindEditors() {
    m_ui.jogVelocityTxt->setValueObjRef(nullptr);
    m_ui.jogVelocityTxt->setValueObjRef(m_c.refs().jogVelocity.get());
    m_ui.trqLimitEdit->setValueObjRef(m_c.refs().trqLimitVal);
    m_ui.trqLimitEdit->setEditorEnabled(m_c.refs().trqLimitVal != nullptr);
}

// ===========================================================================
// Attach, release and closing
// ===========================================================================

void frmAutotuneWizard::attachSteps(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode) {
    if (m_c.attached() && theNode != m_c.node()) skipFailure([&] { ReleaseNodeRefs(); });
    m_net = theNet;
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    m_c.attach(theNet, theNode);
}

void frmAutotuneWizard::ReleaseNodeRefs() {
    m_c.release();
    dropNetwork();
    m_node = nullptr;
}

void frmAutotuneWizard::unloadSteps() {
    skipFailure([&] { m_c.UnregisterHotKeys(); });
}

void frmAutotuneWizard::closeWith(int exitCode) {
    // The code goes to the main window only once the close is confirmed.
    m_pendingExit = exitCode;
    close();
    if (isVisible()) m_pendingExit = -1; // the user kept the wizard open
}

void frmAutotuneWizard::closeEvent(QCloseEvent* e) {
    if (m_closing) {
        e->ignore();
        return;
    }
    if (Steps::asksBeforeClosing(m_c.step())) {
        // The run does not go on writing gains while the user decides.
        const bool paused = m_c.pauseForQuestion();
        const int answer = platform::Dialogs::instance().msgBox(closeQuestion(), platform::Msg::YesNo,
                                                                QCoreApplication::applicationName());
        if (answer != platform::Msg::Yes) {
            if (paused) m_c.resumeAfterQuestion();
            m_pendingExit = -1;
            e->ignore();
            return;
        }
        // What the question says is what happens: a run under way keeps nothing.
        m_c.loseRun();
    }
    m_closing = true;
    m_c.closing();
    const int code = m_pendingExit;
    m_pendingExit = -1;
    const bool wasLoaded = isLoaded();
    // Unload: the keys go, the placement is saved, the main window hears the one exit
    // code, and the node is let go.
    SetupDialog::closeEvent(e);
    hide();
    if (wasLoaded) m_c.sendExit(code);
    skipFailure([&] { ReleaseControl(); });
    m_closing = false;
}

// ===========================================================================
// Keys on the window and on the move and jog buttons (their mouse: the shared rule of held controls)
// ===========================================================================

void frmAutotuneWizard::changeEvent(QEvent* e) {
    SetupDialog::changeEvent(e);
    // A release of Ctrl or of a jog key that another window receives must not leave the
    // motor pushing or jogging: losing the keyboard counts as their release.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) m_c.keyboardLost();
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

bool frmAutotuneWizard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui.trqLimitEdit->editor()) {
        if (event->type() == QEvent::FocusOut && m_ui.trqLimitEdit->editor()->isModified()) {
            m_ui.trqLimitEdit->editor()->setModified(false);
            m_ui.trqLimitEdit->RefreshValue();
        }
        return SetupDialog::eventFilter(watched, event);
    }
    const auto spaceKey = [event] {
        auto* k = static_cast<QKeyEvent*>(event);
        return k->key() == Qt::Key_Space && !k->isAutoRepeat();
    };
    const QEvent::Type t = event->type();
    const bool space = (t == QEvent::KeyPress || t == QEvent::KeyRelease) && spaceKey();
    if (watched == m_ui.cwCmd || watched == m_ui.ccwCmd) {
        if (space && m_c.node()) m_c.moveButton(watched == m_ui.ccwCmd, t == QEvent::KeyPress);
        return SetupDialog::eventFilter(watched, event);
    }
    for (int i = 0; i < 4; ++i) {
        if (watched != m_ui.jogCmd[i]) continue;
        if (space && t == QEvent::KeyPress) m_c.jogDown(i);
        if (space && t == QEvent::KeyRelease) m_c.jogUp();
        if (t == QEvent::FocusOut) m_c.jogFocusLost(i);
        break;
    }
    return SetupDialog::eventFilter(watched, event);
}

} // namespace halvane
