/*
 * Joins the form's controls to the controller in both directions. connectControls() turns clicks
 * and entries into controller calls, and connectController() routes the controller's signals to
 * the show and bind methods, which write to the controls. Those methods read the state they show
 * from the controller or take it from the signal, so the window holds no second copy that could
 * drift. Check boxes are set with their signals blocked, because a change made by the program
 * would otherwise return to the controller as if the user had made it.
 */
#include "halvane/tuning/monitor/frmAutoTuneMonitor.h"

#include "controls/FieldEditors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/FormFuncsXML.h"
#include "netlib/api/SkipFailure.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QFontMetrics>
#include <QtGui/QPalette>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>

namespace halvane {

using Ctl = AutoTuneMonitorController;
using Graph = AutoTuneMonitorPlots::Graph;

frmAutoTuneMonitor::frmAutoTuneMonitor(QWidget* parent)
    : SetupDialog(QStringLiteral("frmAutoTuneMonitor"), parent) {
    setWindowFlag(Qt::Tool, false);
    construct([this] {
        build(this, [this](QWidget* p, const QString& name, int number, int index, int width,
                           const QString& description, const QString& unit) {
            return makeEditor(p, name, number, index, width, description, unit);
        });
        // build() has to come first, since it creates the controls that the connections name. The
        // plots and the status are then drawn once by hand, because the signals only report what
        // happens after they are connected.
        connectControls();
        connectController();
        for (Graph g : {Graph::Scope, Graph::Filtered, Graph::Spectrum})
            showPlot(g);
        showStatus();
        resize(sizeHint());
    });
}

void frmAutoTuneMonitor::showErrorText() {
    // The whole text in its fixed room (a longer one scrolls there), so nothing below moves under
    // the pointer.
    const QString text = m_ctl.errorText();
    // showStatus() comes through here on every status change, so an unchanged text is not set
    // again. An empty error puts the form's standing tool tip back.
    if (lblErrState->text() != text) lblErrState->setText(text);
    lblErrState->setToolTip(text.isEmpty() ? AutoTuneMonitorForm::errorToolTip() : text);
}

frmAutoTuneMonitor::~frmAutoTuneMonitor() {
    // Nothing the controller still raises may reach a window being destroyed.
    disconnect(&m_ctl, nullptr, this, nullptr);
}

void frmAutoTuneMonitor::connectControls() {
    // A page wider than the window (Tune Presets) widens it as far as the screen's work area has
    // room; past that the page scrolls, and the window never leaves the screen.
    connect(upperTabs, &QTabWidget::currentChanged, this, [this] {
        // The window only ever grows here, and only in width: at 900 wide it goes to the 1040 of
        // sizeHint() with its height kept, and at 1040 or more it stays. A hidden window is left
        // alone.
        const int want = sizeHint().width();
        if (want <= width() || !isVisible()) return;
        resize(want, height());
        FormFuncsXML::KeepOnScreen(this, FormFuncsXML::workAreaFor(this, nullptr));
    });
    const std::pair<QPushButton*, void (Ctl::*)()> buttons[] = {
        {cmdStartPause, &Ctl::startPause},
        {cmdStop, &Ctl::stop},
        {cmdTuneTrq, &Ctl::tuneTrq},
        {cmdResonMove, &Ctl::resonanceMove},
        {cmdTestFFT, &Ctl::testFFT},
        {cmdRollLogs, &Ctl::rollLogs},
        {cmdSaveTuneParams, &Ctl::saveTuning},
        {cmdPrintWaitCond, &Ctl::printWaitConditions},
        {cmdSetSpecMove, &Ctl::findSpecMove},
        {cmdPosnStim, &Ctl::capturePosnStim},
        {cmdProfiledMove, &Ctl::captureProfiledMove},
        {cmdMoveAbsPosn, &Ctl::moveToPosition},
    };
    // The lambda drops the checked flag that clicked carries, as the controller's methods take no
    // argument. The method pointer is captured by value because the table of buttons is gone once
    // this method returns.
    for (const auto& [button, call] : buttons)
        connect(button, &QPushButton::clicked, &m_ctl, [this, call] { (m_ctl.*call)(); });
    connect(cmdKvKpTest, &QPushButton::clicked, &m_ctl, [this] { m_ctl.runPreset(false); });
    connect(cmdFullTest, &QPushButton::clicked, &m_ctl, [this] { m_ctl.runPreset(true); });
    // "Trq Loop +" one row toward the table's start (the higher gains), "Trq Loop -" one toward its end.
    connect(cmdIncrTrq, &QPushButton::clicked, &m_ctl, [this] { m_ctl.stepTrqGains(-1); });
    connect(cmdDecrTrq, &QPushButton::clicked, &m_ctl, [this] { m_ctl.stepTrqGains(1); });
    // The position in optionChecks is the option's number in the controller. showOptions() uses
    // the same numbering, so reordering the boxes changes which option each one drives.
    for (std::size_t i = 0; i < optionChecks.size(); ++i)
        connect(optionChecks[i], &QCheckBox::toggled, &m_ctl, [this, i](bool on) { m_ctl.setOption(i, on); });
    connect(plotPauseChk, &QCheckBox::toggled, &m_ctl, &Ctl::setPauseAfterPlot);
    connect(chkPauseResonance, &QCheckBox::toggled, &m_ctl, &Ctl::setPauseAfterResonance);
    // An edit in either box sends both texts, so the controller gets the two exponents as a pair.
    for (QLineEdit* e : {FFTMinExpTxt, FFTMaxExpTxt})
        connect(e, &QLineEdit::textChanged, &m_ctl,
                [this] { m_ctl.setExponentTexts(FFTMinExpTxt->text(), FFTMaxExpTxt->text()); });
}

void frmAutoTuneMonitor::connectController() {
    connect(&m_ctl, &Ctl::statusChanged, this, &frmAutoTuneMonitor::showStatus);
    connect(&m_ctl, &Ctl::optionsChanged, this, &frmAutoTuneMonitor::showOptions);
    connect(&m_ctl, &Ctl::logEdited, this, &frmAutoTuneMonitor::showLogEdit);
    connect(&m_ctl, &Ctl::plotChanged, this, &frmAutoTuneMonitor::showPlot);
    connect(&m_ctl, &Ctl::stimulusBound, this, &frmAutoTuneMonitor::bindStimulus);
    connect(&m_ctl, &Ctl::bound, this, &frmAutoTuneMonitor::bindEditors);
    // Network, supervisor and every editor's value let go (the editors show no value).
    connect(&m_ctl, &Ctl::released, this, [this] { ReleaseNodeRefs(); });
    // The row picks the label and the value box at the same index, so it has to lie within both
    // arrays.
    connect(&m_ctl, &Ctl::resultRow, this, [this](int row, const QString& label, const QString& value) {
        lblTuneOutputData[static_cast<std::size_t>(row)]->setText(label);
        txtTuneOutputData[static_cast<std::size_t>(row)]->setText(value);
    });
}

// ===========================================================================
// Binding, load
// ===========================================================================

void frmAutoTuneMonitor::AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&,
                                       const QString&) {
    notSupported("AttachControl");
}

void frmAutoTuneMonitor::setAutoTuneRef(AutoTuner*) {
    notSupported("AutoTuneRef");
}

void frmAutoTuneMonitor::NetRefs(netlib::PhysDriveObj* theNode, netlib::NetLib* theNet,
                                 AutoTuner* theAutoTuner) {
    // The first NetRefs loads the window: the boxes' defaults go into the tuner.
    m_ctl.NetRefs(theNode, theNet, theAutoTuner, [this] { ensureLoaded(); });
}

void frmAutoTuneMonitor::resetDesign() {
    // The controller loads first, because everything shown below is read back from it.
    m_ctl.load();
    // Without the blockers setChecked() would raise toggled and call the controller's setters
    // while its own values are being shown.
    const QSignalBlocker plot(plotPauseChk), resonance(chkPauseResonance);
    plotPauseChk->setChecked(m_ctl.pauseAfterPlot());
    chkPauseResonance->setChecked(m_ctl.pauseAfterResonance());
    FFTMinExpTxt->setText(m_ctl.minExpText());
    FFTMaxExpTxt->setText(m_ctl.maxExpText());
}

// The three editors take their value objects here, and a null one leaves its editor disabled. The
// two limit editors also refresh when their object is unchanged, while the amplitude editor is
// then left as it is.
void frmAutoTuneMonitor::bindStimulus(netlib::ValueObj* distance, netlib::ValueObj* accel,
                                      netlib::ValueObj* vel) {
    if (stimAmplitudeTxt->ValueObjRef() != distance) stimAmplitudeTxt->setValueObjRef(distance);
    const std::pair<controls::ParamEditor*, netlib::ValueObj*> others[] = {{stimAccLimitTxt, accel},
                                                                           {stimVelLimitTxt, vel}};
    for (const auto& [editor, value] : others) {
        if (editor->ValueObjRef() != value)
            editor->setValueObjRef(value);
        else
            editor->RefreshValue();
    }
    // Enabling is decided from what each editor holds after the step above, not from the
    // arguments.
    for (controls::ParamEditor* e : {stimAmplitudeTxt, stimAccLimitTxt, stimVelLimitTxt})
        e->setEditorEnabled(e->ValueObjRef() != nullptr);
}

// A gain or the sampling entry has three cases: absent keeps the editor's earlier value object,
// present and null clears it, and present with an object binds it. Each binding is wrapped by
// itself, so one that throws does not keep the later editors from being bound.
void frmAutoTuneMonitor::bindEditors(const AutoTuneMonitorController::Binding& b) {
    for (std::size_t i = 0; i < ParamItem.size(); ++i) {
        controls::ParamEditor* e = ParamItem[i];
        // A value whose fetch failed keeps the editor's binding.
        if (b.gains[i]) netlib::skipFailure([&] { e->setValueObjRef(*b.gains[i]); });
        // Asked of the editor rather than of the binding, so an editor that kept its earlier value
        // object stays enabled.
        e->setEditorEnabled(e->ValueObjRef() != nullptr);
    }
    controls::FieldRadioGrpEditor* sampling = FieldRadioGrps[0];
    if (b.scopeSampling) netlib::skipFailure([&] { sampling->setValueRef(*b.scopeSampling); });
    sampling->setEditorEnabled(sampling->ValueRef() != nullptr);
    // The editors and b.settings are paired by index, so their orders must agree. These entries
    // have no absent case: a null goes straight to the editor and disables it.
    const auto settings = settingEditors();
    for (std::size_t i = 0; i < settings.size(); ++i) {
        netlib::skipFailure([&] { settings[i]->setValueObjRef(b.settings[i]); });
        settings[i]->setEditorEnabled(settings[i]->ValueObjRef() != nullptr);
    }
    absPosnTxt->setValueObjRef(b.positionTarget);
    absPosnTxt->setUserDescription(QStringLiteral("Abs Position Target"));
    absPosnTxt->setEditorEnabled(true);
}

// ===========================================================================
// What the controller shows
// ===========================================================================

void frmAutoTuneMonitor::showStatus() {
    // Without a look to show, the run state's caption and colours and the start button's caption
    // keep what they last showed. The texts further down are refreshed either way.
    if (const auto& look = m_ctl.runStateLook()) {
        lblRunState->setText(look->caption);
        QPalette pal = lblRunState->palette();
        // With buttonFace set the background comes from the application's palette and the look's
        // own colour is ignored. The rest of the label's palette is kept, as a copy is altered and
        // set back.
        pal.setColor(QPalette::Window,
                     look->buttonFace ? QApplication::palette().color(QPalette::Button) : look->background);
        pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ButtonText));
        lblRunState->setPalette(pal);
        cmdStartPause->setText(look->startCaption);
    }
    lblTuneState->setText(m_ctl.tuneStateText());
    lblTime->setText(m_ctl.timeText());
    showErrorText();
    lblResult->setText(m_ctl.resultText());
    lblUserId->setText(m_ctl.nodeText());
}

// Boxes that already agree are skipped. For the others the blocker keeps toggled from calling
// setOption() with the value the controller has just announced.
void frmAutoTuneMonitor::showOptions() {
    for (std::size_t i = 0; i < optionChecks.size(); ++i) {
        if (optionChecks[i]->isChecked() == m_ctl.option(i)) continue;
        const QSignalBlocker quiet(optionChecks[i]);
        optionChecks[i]->setChecked(m_ctl.option(i));
    }
}

// The order follows MonitorDebugLog::add(): old lines go first, then the new ones are appended.
// Swapping the two steps could cut from the wrong state of the box, since droppedLines counts the
// lines held before the append.
void frmAutoTuneMonitor::showLogEdit(const MonitorDebugLog::Edit& edit, bool replaced) {
    if (edit.droppedLines > 0) {
        QTextCursor c(dbgText->document());
        c.movePosition(QTextCursor::Start);
        // The selection runs to the start of the first block that stays: with 2 dropped lines it
        // covers blocks 0 and 1 and their breaks, and block 2 becomes the first. add() never drops
        // the last line, so there is a block to stop at.
        c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, edit.droppedLines);
        c.removeSelectedText();
    }
    for (qsizetype i = 0; i < edit.lines.size(); ++i) {
        // Only the first line may replace the box's content. A message of three lines sets the
        // first and appends the other two, where replacing each time would leave just the third.
        if (replaced && i == 0)
            dbgText->setPlainText(edit.lines[i]); // an empty log becomes the line
        else
            dbgText->appendPlainText(edit.lines[i]);
    }
    // The newest line in view, nothing selected.
    dbgText->moveCursor(QTextCursor::End);
    dbgText->ensureCursorVisible();
}

// The plot's enum value indexes this array, so its order has to match Graph: scope, filtered,
// spectrum.
void frmAutoTuneMonitor::showPlot(Graph graph) {
    controls::NTGraph* const graphs[] = {VarMonitor, GraphFiltered1, GraphFFT};
    graphs[graph]->showPlot(m_ctl.plot(graph));
}

} // namespace halvane
