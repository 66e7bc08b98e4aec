/*
 * Shows what an AutoTuner does and lets the user steer it. NetRefs takes the node, the network and
 * the tuner, connects the tuner's signals and writes the ticked options into it; the editors wait
 * for the next TimerTick, when BindToNode fills them. After that the signals update the labels,
 * the log and the three graphs, while the buttons change options or call the tuner. Code reaches
 * the tuner through autoTuner() and copes with null. ClearRefs lets everything go. Calls that may
 * fail run under skipFailure or handle, so that one failure does not stop the steps after it.
 */
#include "halvane/tuning/frmAutoTuneMonitor.h"

#include "controls/FieldEditors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/main/mainwin.h"
#include "halvane/tuner/AutoTuner.h"
#include "halvane/tuner/StepResultRows.h"
#include "halvane/tuner/TunerSetting.h"
#include "halvane/tuner/TunerSignals.h"
#include "halvane/tuning/AutoTuneMonitorRules.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/StimGenObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtCore/QLocale>
#include <QtCore/QRegularExpression>
#include <QtCore/QTime>
#include <QtGui/QPalette>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <limits>

namespace halvane {

namespace R = AutoTuneMonitorRules;

namespace {

const QString kTypeName = QStringLiteral("frmAutoTuneMonitor");

/// The option boxes NetRefs writes, in its order.
const std::vector<const char*> kNetRefsOrder = {
    "chkTuneTrqBias",   "chkTuneKvKp",        "chkTuneKiKnv",        "chkTuneKfa",       "chkTuneKfv",
    "chkTuneKfj",       "chkRepeatTest",      "chkForceFFT",         "chkForceSettling", R::kUniPositive,
    "chkTestResonance", "chkTuneResonStroke", "chkDeferKp0Ki0Tuning"};
/// The option boxes the form load writes (NetRefs' less the two forced calculations).
const std::vector<const char*> kLoadOrder = {"chkTuneTrqBias",     "chkTuneKvKp",         "chkTuneKiKnv",
                                             "chkTuneKfa",         "chkTuneKfv",          "chkTuneKfj",
                                             "chkRepeatTest",      R::kUniPositive,       "chkTestResonance",
                                             "chkTuneResonStroke", "chkDeferKp0Ki0Tuning"};
/// The nine boxes a preset sets, in the order it writes them.
const std::vector<const char*> kPresetOrder = {"chkTuneKvKp", "chkTuneKiKnv",       "chkTuneKfa",
                                               "chkTuneKfv",  "chkTuneKfj",         "chkTuneTrqBias",
                                               "chkForceFFT", "chkTuneResonStroke", "chkDeferKp0Ki0Tuning"};

/// The eight gain editors: parameter number and the gain's name.
struct GainEditor {
    // Looked up on the node by BindToNode; a node without it gets an empty, disabled editor.
    int number;
    const char* name;
    const char* help;
};
// The position in this table is also the index into ParamItem and the number in the editor's
// object name, so reordering it renames the editors.
const std::array<GainEditor, 8> kGains{{
    {1, "Kv", "Velocity-loop gain (parameter 1)"},
    {296, "Kp-out", "Position-loop gain (parameter 296)"},
    {298, "Ki-out", "Position-loop integrator gain (parameter 298)"},
    {10, "Knv", "Velocity-loop integrator gain (parameter 10)"},
    {4, "Kfv", "Velocity feed-forward (parameter 4)"},
    {5, "Kfa", "Acceleration feed-forward (parameter 5)"},
    {7, "Kip", "Current-loop proportional gain (parameter 7)"},
    {8, "Kii", "Current-loop integrator gain (parameter 8)"},
}};

/// The time of day as the log writes it: the user's time format with seconds, without a time zone.
QString timeOfDayText() {
    // Worked out once, at the first call, and kept for the life of the program; a later change of
    // the system's time format is not picked up.
    static const QString format = [] {
        QString f = QLocale::system().timeFormat(QLocale::LongFormat);
        // The long format usually carries the zone letter t: "h:mm:ss AP t" becomes "h:mm:ss AP"
        // once the t and the blanks before it are taken out.
        f.remove(QRegularExpression(QStringLiteral("\\s*t+")));
        // A system format with nothing left falls back to hours, minutes and seconds.
        return f.trimmed().isEmpty() ? QStringLiteral("HH:mm:ss") : f.trimmed();
    }();
    return QLocale::system().toString(QTime::currentTime(), format);
}

netlib::OutsideError objectNotSet(const char* procedure) {
    // The source reads type, colon, procedure, for instance frmAutoTuneMonitor:NetRefs.
    return netlib::OutsideError(91, kTypeName + QLatin1Char(':') + QString::fromLatin1(procedure),
                                QStringLiteral("Object variable not set"));
}

QGroupBox* frame(const QString& name, const QString& caption, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

QLabel* caption(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

} // namespace

// ===========================================================================
// Construction and layout
// ===========================================================================

frmAutoTuneMonitor::frmAutoTuneMonitor(QWidget* parent) : SetupDialog(kTypeName, parent) {
    setWindowFlag(Qt::Tool, false);
    construct([this] { build(); });
}

// Ending a run is not done here but in unloadSteps; this only cuts the connections.
frmAutoTuneMonitor::~frmAutoTuneMonitor() {
    // Nothing of the tuner may reach a window being destroyed.
    disconnectTuner();
    disconnect(m_tick);
}

QPushButton* frmAutoTuneMonitor::makeButton(const char* name, const QString& text,
                                            void (frmAutoTuneMonitor::*handler)(), const QString& toolTip) {
    // Made as a child of the window; Qt gives it to the page or frame whose layout it is added to
    // later.
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    if (!toolTip.isEmpty()) b->setToolTip(toolTip);
    // handler is captured by value, so it stays valid after makeButton returns.
    connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
    return b;
}

controls::ParamEditor* frmAutoTuneMonitor::makeSettingEditor(const char* name, const QString& description,
                                                             const QString& unit) {
    // Parameter number 0: the value is no node parameter but a tuner setting that bindSettings
    // attaches.
    return makeEditor(this, QString::fromLatin1(name), 0, 0, 1200, description, unit);
}

// Only makes widgets: none has a value yet. Node parameters and tuner settings come with
// BindToNode, the stimulus values with NetRefs.
void frmAutoTuneMonitor::build() {
    setWindowTitle(QStringLiteral("Auto-Tune Monitor (Internal Use Only)"));

    // Always visible: the run's state and time, the tune state, Start and Stop, the pause boxes.
    lblRunState = new QLabel(QStringLiteral("IDLE"), this);
    lblRunState->setObjectName(QStringLiteral("lblRunState"));
    // A QLabel paints its Window colour only with this on; showRunState uses that colour to mark
    // the state.
    lblRunState->setAutoFillBackground(true);
    lblRunState->setAlignment(Qt::AlignCenter);
    lblRunState->setMinimumWidth(110);
    lblRunState->setFrameShape(QFrame::Panel);
    lblRunState->setFrameShadow(QFrame::Sunken);
    lblTime = new QLabel(QStringLiteral("00:00"), this);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setMinimumWidth(70);
    lblTuneState = new QLabel(this);
    lblTuneState->setObjectName(QStringLiteral("lblTuneState"));
    lblTuneState->setMinimumWidth(260);
    lblErrState = new QLabel(this);
    lblErrState->setObjectName(QStringLiteral("lblErrState"));
    lblErrState->setMinimumWidth(60);
    lblErrState->setWordWrap(true);
    lblErrState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblErrState->setToolTip(QStringLiteral("Why the last run stopped in an error"));
    cmdStartPause =
        makeButton("cmdStartPause", QStringLiteral("Start"), &frmAutoTuneMonitor::cmdStartPause_Click,
                   QStringLiteral("Starts a run of the ticked phases from idle (clearing the motor's "
                                  "exceptions and taking the snapshot of its gains), pauses a run "
                                  "or resumes a paused one"));
    cmdStop = makeButton("cmdStop", QStringLiteral("Stop"), &frmAutoTuneMonitor::cmdStop_Click,
                         QStringLiteral("Ends the run; the gains found so far stay"));
    plotPauseChk = new QCheckBox(QStringLiteral("Pause After Plot Change"), this);
    plotPauseChk->setObjectName(QStringLiteral("plotPauseChk"));
    plotPauseChk->setToolTip(QStringLiteral("The run pauses after every new scope plot"));
    chkPauseResonance = new QCheckBox(QStringLiteral("Pause After Resonance"), this);
    chkPauseResonance->setObjectName(QStringLiteral("chkPauseResonance"));
    chkPauseResonance->setToolTip(QStringLiteral("The run pauses after a spectrum that shows a resonance"));
    // toggled also fires when the program changes the box, not just on a click; pauseBoxClicked
    // sorts that out with m_bindingInProgress.
    connect(plotPauseChk, &QCheckBox::toggled, this,
            [this] { pauseBoxClicked(plotPauseChk, m_pauseAfterPlot); });
    connect(chkPauseResonance, &QCheckBox::toggled, this,
            [this] { pauseBoxClicked(chkPauseResonance, m_pauseAfterResonance); });

    auto* status = new QHBoxLayout;
    status->addWidget(caption(QStringLiteral("State:"), this));
    status->addWidget(lblRunState);
    status->addSpacing(8);
    status->addWidget(caption(QStringLiteral("Time:"), this));
    status->addWidget(lblTime);
    status->addSpacing(8);
    status->addWidget(caption(QStringLiteral("Tune State:"), this));
    status->addWidget(lblTuneState, 1);
    status->addWidget(cmdStartPause);
    status->addWidget(cmdStop);
    auto* pauses = new QHBoxLayout;
    pauses->addWidget(plotPauseChk);
    pauses->addWidget(chkPauseResonance);
    // Why the last run stopped, with room for the whole text.
    pauses->addSpacing(24);
    pauses->addWidget(caption(QStringLiteral("Error:"), this));
    pauses->addWidget(lblErrState, 1);

    upperTabs = new QTabWidget(this);
    upperTabs->setObjectName(QStringLiteral("upperTabs"));
    upperTabs->addTab(buildStatusTab(), QStringLiteral("Status"));
    upperTabs->addTab(buildPresetsTab(), QStringLiteral("Tune Presets"));
    upperTabs->addTab(buildExpertTab(), QStringLiteral("Expert"));
    upperTabs->addTab(buildDocumentTab(), QStringLiteral("Document"));

    auto makeGraph = [this](const char* name, const QString& title, const QString& xLabel) {
        auto* g = new controls::NTGraph(this);
        g->setObjectName(QString::fromLatin1(name));
        g->setCaption(title);
        g->setXLabel(xLabel);
        g->setMinimumSize(400, 220);
        return g;
    };
    VarMonitor = makeGraph("VarMonitor", QStringLiteral("Scope Data"), QStringLiteral("(ms)"));
    GraphFiltered1 =
        makeGraph("GraphFiltered1", QStringLiteral("Filtered Scope Data"), QStringLiteral("(ms)"));
    GraphFFT = makeGraph("GraphFFT", QStringLiteral("FFT of Scope Data"), QStringLiteral("(Hz)"));
    // Axes for the empty graphs; the tuner's plots bring their own ranges.
    VarMonitor->SetAxisRanges(0, 100, -1, 1);
    GraphFiltered1->SetAxisRanges(0, 100, -1, 1);
    GraphFFT->SetAxisRanges(0, 500, 0, 1);
    lowerTabs = new QTabWidget(this);
    lowerTabs->setObjectName(QStringLiteral("lowerTabs"));
    lowerTabs->addTab(VarMonitor, QStringLiteral("Scope Data"));
    lowerTabs->addTab(GraphFiltered1, QStringLiteral("&Filtered Scope Data"));
    lowerTabs->addTab(GraphFFT, QStringLiteral("FFT of Scope Data"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(status);
    layout->addLayout(pauses);
    layout->addWidget(upperTabs, 3);
    layout->addWidget(lowerTabs, 2);
    resize(sizeHint());
}

QWidget* frmAutoTuneMonitor::buildStatusTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabStatus"));

    lblUserId = new QLabel(page);
    lblUserId->setObjectName(QStringLiteral("lblUserId"));
    lblUserId->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* nodeRow = new QHBoxLayout;
    nodeRow->addWidget(caption(QStringLiteral("Node:"), page));
    nodeRow->addWidget(lblUserId, 1);

    // The results of the last analysed test, in the tuner's rows.
    auto* results = frame(QStringLiteral("fraTuneOutputData"), QStringLiteral("Tune Output Data"), page);
    auto* grid = new QGridLayout(results);
    grid->setVerticalSpacing(2);
    // Called with an empty result, just for the labels and their order. It has to give at least
    // kResultRows rows, as the loop indexes it without a check.
    const auto names = StepResultRows::rows({});
    for (int i = 0; i < R::kResultRows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        lblTuneOutputData[row] = new QLabel(names[row].label, results);
        lblTuneOutputData[row]->setObjectName(QStringLiteral("lblTuneOutputData%1").arg(i));
        lblTuneOutputData[row]->setToolTip(QString::fromLatin1(R::resultRowHelp()[row]));
        txtTuneOutputData[row] = new QLineEdit(results);
        txtTuneOutputData[row]->setObjectName(QStringLiteral("txtTuneOutputData%1").arg(i));
        txtTuneOutputData[row]->setReadOnly(true);
        txtTuneOutputData[row]->setFixedWidth(110);
        txtTuneOutputData[row]->setToolTip(lblTuneOutputData[row]->toolTip());
        grid->addWidget(lblTuneOutputData[row], i, 0);
        grid->addWidget(txtTuneOutputData[row], i, 1);
    }

    auto* gains = frame(QStringLiteral("fraGains"), QStringLiteral("Gains"), page);
    auto* gainList = new QVBoxLayout(gains);
    for (std::size_t i = 0; i < kGains.size(); ++i) {
        ParamItem[i] = makeEditor(gains, QStringLiteral("ParamItem%1").arg(i), kGains[i].number,
                                  static_cast<int>(i), 1000, QString::fromLatin1(kGains[i].name));
        ParamItem[i]->setToolTipText(QString::fromLatin1(kGains[i].help));
        gainList->addWidget(ParamItem[i]);
    }
    gainList->addStretch(1);

    auto* log = frame(QStringLiteral("fraDebugLog"), QStringLiteral("Debug Log"), page);
    dbgText = new QPlainTextEdit(log);
    dbgText->setObjectName(QStringLiteral("dbgText"));
    dbgText->setReadOnly(true);
    dbgText->setLineWrapMode(QPlainTextEdit::NoWrap);
    dbgText->setMinimumWidth(300);
    (new QVBoxLayout(log))->addWidget(dbgText);

    auto* row = new QHBoxLayout;
    row->addWidget(results);
    row->addWidget(gains);
    row->addWidget(log, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(nodeRow);
    layout->addLayout(row, 1);
    return page;
}

QWidget* frmAutoTuneMonitor::buildPresetsTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabTunePresets"));

    auto* constraints = frame(QStringLiteral("fraConstraints"), QStringLiteral("Constraints"), page);
    // The stroke limits carry parameter numbers, yet they are bound by bindSettings to the tuner's
    // StrokeMin and StrokeMax, not by the loop in BindToNode that fetches node parameters by
    // number.
    minStrokeTxt = makeEditor(constraints, QStringLiteral("minStrokeTxt"), 289, 0, 1200,
                              QStringLiteral("Stroke Minimum"), QStringLiteral("counts"));
    maxStrokeTxt = makeEditor(constraints, QStringLiteral("maxStrokeTxt"), 290, 0, 1200,
                              QStringLiteral("Stroke Maximum"), QStringLiteral("counts"));
    minStrokeTxt->setToolTipText(QStringLiteral("The lowest position tuning may move to"));
    maxStrokeTxt->setToolTipText(QStringLiteral("The highest position tuning may move to (at least 45 "
                                                "degrees above the minimum)"));
    auto* c = new QVBoxLayout(constraints);
    c->addWidget(minStrokeTxt);
    c->addWidget(maxStrokeTxt);
    c->addStretch(1);

    // The setting's own description where it reads well; a name for the two that have only a key.
    auto* resonance = frame(QStringLiteral("fraResonance"), QStringLiteral("Resonance Thresholds"), page);
    resonThreshTxt = makeSettingEditor("resonThreshTxt", {});
    minResonAmplTxt = makeSettingEditor("minResonAmplTxt", {});
    resonLowThreshTxt = makeSettingEditor("resonLowThreshTxt", {});
    minResonAmplLowTxt = makeSettingEditor("minResonAmplLowTxt", {});
    ResonMinTrackAmplThreshTxt = makeSettingEditor("ResonMinTrackAmplThreshTxt", {});
    ResTrackingThreshDbTxt =
        makeSettingEditor("ResTrackingThreshDbTxt", QStringLiteral("Tracking Resonance Threshold"));
    auto* r = new QVBoxLayout(resonance);
    for (controls::ParamEditor* e : {resonThreshTxt, minResonAmplTxt, resonLowThreshTxt, minResonAmplLowTxt,
                                     ResonMinTrackAmplThreshTxt, ResTrackingThreshDbTxt})
        r->addWidget(e);
    r->addStretch(1);

    auto* analysis = frame(QStringLiteral("fraAnalysis"), QStringLiteral("Analysis"), page);
    FFTFiltLenTxt = makeSettingEditor("FFTFiltLenTxt", {}, QStringLiteral("Hz"));
    KvDetuneMarginTxt = makeSettingEditor("KvDetuneMarginTxt", {});
    ResonHighFreqAmplAdjTxt = makeSettingEditor("ResonHighFreqAmplAdjTxt", {});
    StepResonStartRefCrossPctTxt = makeSettingEditor("StepResonStartRefCrossPctTxt",
                                                     QStringLiteral("Step Resonance Start (Ref. Crossing)"));
    auto* a = new QVBoxLayout(analysis);
    for (controls::ParamEditor* e :
         {FFTFiltLenTxt, KvDetuneMarginTxt, ResonHighFreqAmplAdjTxt, StepResonStartRefCrossPctTxt})
        a->addWidget(e);

    auto* range = frame(QStringLiteral("fraFFTRange"), QStringLiteral("FFT Graph Range"), page);
    // Plain text, not bound to a value: m_autoTune_UpdateScopeFFT reads both fields each time a
    // spectrum comes, so a new exponent counts from the next spectrum on.
    FFTMinExpTxt = new QLineEdit(QString::fromLatin1(R::kMinExpStored), range);
    FFTMinExpTxt->setObjectName(QStringLiteral("FFTMinExpTxt"));
    FFTMaxExpTxt = new QLineEdit(QString::fromLatin1(R::kMaxExpStored), range);
    FFTMaxExpTxt->setObjectName(QStringLiteral("FFTMaxExpTxt"));
    for (QLineEdit* e : {FFTMinExpTxt, FFTMaxExpTxt}) {
        e->setFixedWidth(60);
        e->setToolTip(QStringLiteral("A power of ten; 0 or no number: from the spectrum itself"));
    }
    auto* g = new QGridLayout(range);
    g->addWidget(caption(QStringLiteral("FFT Graph minimum exponent"), range), 0, 0);
    g->addWidget(FFTMinExpTxt, 0, 1);
    g->addWidget(caption(QStringLiteral("FFT Graph maximum exponent"), range), 1, 0);
    g->addWidget(FFTMaxExpTxt, 1, 1);
    g->setColumnStretch(2, 1);
    a->addWidget(range);
    a->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(constraints);
    layout->addWidget(resonance);
    layout->addWidget(analysis);
    layout->addStretch(1);
    return page;
}

QWidget* frmAutoTuneMonitor::buildExpertTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabExpert"));

    auto* options = frame(QStringLiteral("fraOptions"), QStringLiteral("Options"), page);
    auto* grid = new QGridLayout(options);
    const auto& boxes = R::optionBoxes();
    // The table of option boxes gives the order of optionChecks; both must keep the same index,
    // because optionClicked and runPreset use one number for the two.
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(boxes[i].caption), options);
        box->setObjectName(QString::fromLatin1(boxes[i].name));
        box->setToolTip(QString::fromLatin1(boxes[i].help));
        optionChecks[i] = box;
        const int n = static_cast<int>(i);
        // Seven to a column: box 9 sits in row 2 of column 1.
        grid->addWidget(box, n % 7, n / 7);
        // setChecked reaches optionClicked too, so a box changed by a preset writes its option
        // into the tuner just as a click does.
        connect(box, &QCheckBox::toggled, this, [this, n] { optionClicked(n); });
    }
    grid->setRowStretch(7, 1);

    auto* tests = frame(QStringLiteral("fraTests"), QStringLiteral("Tests"), page);
    cmdKvKpTest =
        makeButton("cmdKvKpTest", QStringLiteral("Kv/Kp Test"), &frmAutoTuneMonitor::cmdKvKpTest_Click,
                   QStringLiteral("Ticks the velocity and position gains alone and starts a run"));
    cmdFullTest =
        makeButton("cmdFullTest", QStringLiteral("Full Test"), &frmAutoTuneMonitor::cmdFullTest_Click,
                   QStringLiteral("Ticks every phase and starts a run"));
    cmdTuneTrq = makeButton("cmdTuneTrq", QStringLiteral("Tune Trq"), &frmAutoTuneMonitor::cmdTuneTrq_Click,
                            QStringLiteral("A run that tunes the current loop alone"));
    cmdIncrTrq = makeButton("cmdIncrTrq", QStringLiteral("Trq Loop +"), &frmAutoTuneMonitor::cmdIncrTrq_Click,
                            QStringLiteral("Writes the next higher current-loop gains of the motor's table"));
    cmdDecrTrq = makeButton("cmdDecrTrq", QStringLiteral("Trq Loop -"), &frmAutoTuneMonitor::cmdDecrTrq_Click,
                            QStringLiteral("Writes the next lower current-loop gains of the motor's table"));
    cmdResonMove =
        makeButton("cmdResonMove", QStringLiteral("Resonance Move"), &frmAutoTuneMonitor::cmdResonMove_Click,
                   QStringLiteral("Pauses a run and makes one resonance test move over the stroke"));
    cmdTestFFT = makeButton("cmdTestFFT", QStringLiteral("Test FFT"), &frmAutoTuneMonitor::cmdTestFFT_Click,
                            QStringLiteral("Plots a made-up capture of two sine waves and its spectrum"));
    cmdRollLogs =
        makeButton("cmdRollLogs", QStringLiteral("Roll Logs"), &frmAutoTuneMonitor::cmdRollLogs_Click,
                   QStringLiteral("Starts a new tuning log file"));
    cmdSaveTuneParams =
        makeButton("cmdSaveTuneParams", QStringLiteral("Save Tuning To XML"),
                   &frmAutoTuneMonitor::cmdSaveTuneParams_Click,
                   QStringLiteral("Writes the motor's tuned values into the tuning document"));
    cmdPrintWaitCond = makeButton("cmdPrintWaitCond", QStringLiteral("Print Wait Conditions"),
                                  &frmAutoTuneMonitor::cmdPrintWaitCond_Click,
                                  QStringLiteral("Writes what the tuner waits for into the debug log"));
    auto* t = new QGridLayout(tests);
    // Five to a column in this order: cmdResonMove, at index 5, heads the second column.
    const QList<QPushButton*> buttons = {cmdKvKpTest,       cmdFullTest,     cmdTuneTrq, cmdIncrTrq,
                                         cmdDecrTrq,        cmdResonMove,    cmdTestFFT, cmdRollLogs,
                                         cmdSaveTuneParams, cmdPrintWaitCond};
    for (int i = 0; i < buttons.size(); ++i)
        t->addWidget(buttons[i], i % 5, i / 5);
    t->setRowStretch(5, 1);

    auto* fields = new QVBoxLayout;
    FieldRadioGrps[0] = new controls::FieldRadioGrpEditor(page);
    FieldRadioGrps[0]->setObjectName(QStringLiteral("FieldRadioGrps0"));
    // The group shows a field of this node parameter; BindToNode attaches the parameter itself, or
    // disables the group when the node lacks it.
    FieldRadioGrps[0]->setParameter(170);
    FieldRadioGrps[0]->setFieldKey(QStringLiteral("Scope Sampling"));
    FieldRadioGrps[0]->setCaption(QStringLiteral("Scope Sampling"));
    fields->addWidget(FieldRadioGrps[0]);
    fields->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(options);
    layout->addWidget(tests);
    layout->addLayout(fields);
    layout->addStretch(1);
    return page;
}

QWidget* frmAutoTuneMonitor::buildDocumentTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("tabDocument"));

    auto* move = frame(QStringLiteral("fraMoveAbsPosn"), QStringLiteral("Move to Absolute Position"), page);
    // Number 0, since the target is no parameter: BindToNode makes a fresh value for this editor
    // at each binding.
    absPosnTxt = makeEditor(move, QStringLiteral("absPosnTxt"), 0, 0, 1200,
                            QStringLiteral("Abs Position Target"), QStringLiteral("counts"));
    cmdMoveAbsPosn = makeButton(
        "cmdMoveAbsPosn", QStringLiteral("Move to Position"), &frmAutoTuneMonitor::cmdMoveAbsPosn_Click,
        QStringLiteral("Moves the motor to the target at the analysis move's acceleration "
                       "and velocity"));
    auto* m = new QHBoxLayout(move);
    m->addWidget(absPosnTxt);
    m->addWidget(cmdMoveAbsPosn);
    m->addStretch(1);

    auto* analysis = frame(QStringLiteral("fraAnalysisMove"), QStringLiteral("Tuning Analysis Move"), page);
    // These three get their values from the node's stimulus generator, in bindStimulus, as soon as
    // NetRefs is called and not only at the next tick.
    stimAmplitudeTxt =
        makeEditor(analysis, QStringLiteral("stimAmplitudeTxt"), 0, 0, 1200, QStringLiteral("Distance"));
    stimAccLimitTxt =
        makeEditor(analysis, QStringLiteral("stimAccLimitTxt"), 0, 0, 1200, QStringLiteral("Acceleration"));
    stimVelLimitTxt =
        makeEditor(analysis, QStringLiteral("stimVelLimitTxt"), 0, 0, 1200, QStringLiteral("Velocity"));
    cmdSetSpecMove =
        makeButton("cmdSetSpecMove", QStringLiteral("&Find Analysis Move Params"),
                   &frmAutoTuneMonitor::cmdSetSpecMove_Click,
                   QStringLiteral("A run that searches the analysis move's distance, acceleration and "
                                  "velocity"));
    auto* a = new QVBoxLayout(analysis);
    a->addWidget(stimAmplitudeTxt);
    a->addWidget(stimAccLimitTxt);
    a->addWidget(stimVelLimitTxt);
    a->addWidget(cmdSetSpecMove, 0, Qt::AlignLeft);

    cmdPosnStim =
        makeButton("cmdPosnStim", QStringLiteral("Capture &Posn Stim Tracking XML"),
                   &frmAutoTuneMonitor::cmdPosnStim_Click,
                   QStringLiteral("A run that captures the tracking of the position stimulus for the "
                                  "XML export"));
    cmdProfiledMove =
        makeButton("cmdProfiledMove", QStringLiteral("Capture Profiled &Move Tracking XML"),
                   &frmAutoTuneMonitor::cmdProfiledMove_Click,
                   QStringLiteral("A run that captures the tracking of a profiled move for the XML "
                                  "export"));
    auto* captures = new QHBoxLayout;
    captures->addWidget(cmdPosnStim);
    captures->addWidget(cmdProfiledMove);
    captures->addStretch(1);

    auto* frames = new QVBoxLayout;
    frames->addWidget(move);
    frames->addWidget(analysis);
    frames->addLayout(captures);
    frames->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(frames);
    layout->addStretch(1);
    return page;
}

// Finds a box by its object name, which buildExpertTab takes from the option table; an unknown
// name gives null.
QCheckBox* frmAutoTuneMonitor::optionCheck(const QString& name) const {
    for (QCheckBox* b : optionChecks)
        if (b && b->objectName() == name) return b;
    return nullptr;
}

// ===========================================================================
// Form load and unload
// ===========================================================================

void frmAutoTuneMonitor::resetDesign() {
    // The flag makes pauseBoxClicked ignore the changes below. Its earlier value is restored at
    // the end, so a reset that happens within a binding leaves the flag set.
    const bool was = m_bindingInProgress;
    m_bindingInProgress = true;
    const auto& boxes = R::optionBoxes();
    for (std::size_t i = 0; i < boxes.size(); ++i)
        netlib::skipFailure([&] { optionChecks[i]->setChecked(boxes[i].loadDefault); });
    netlib::skipFailure([&] { plotPauseChk->setChecked(false); });
    netlib::skipFailure([&] { chkPauseResonance->setChecked(false); });
    // Set by hand, because pauseBoxClicked did nothing for the two boxes just cleared.
    m_pauseAfterPlot = m_pauseAfterResonance = false;
    FFTMinExpTxt->setText(QString::fromLatin1(R::kMinExpStored));
    FFTMaxExpTxt->setText(QString::fromLatin1(R::kMaxExpStored));
    // A box that already had its default sends no toggled signal, so the list is written whole;
    // without it the tuner could keep an older choice.
    if (autoTuner()) writeOptions(kLoadOrder);
    // Once per window: a second pass would add further cursors beside the ones the plots address
    // by index.
    if (!m_cursorsMade) {
        m_cursorsMade = true;
        for (int i = 0; i < 4; ++i) {
            VarMonitor->AddCursor();
            VarMonitor->setCurrentCursor(i);
            VarMonitor->setCursorShown(false);
            VarMonitor->setCursorColour(R::kScopeCursorColours[static_cast<std::size_t>(i)]);
            // Cursor 0 is a point that takes an x and a y on the trace; cursors 1 to 3 are
            // vertical lines and take an x alone.
            VarMonitor->setCursorStyle(i == 0 ? controls::NTGraph::CursorPoint
                                              : controls::NTGraph::CursorVerticalLine);
        }
        // The spectrum's one cursor, number 0, marks the frequency handed to
        // m_autoTune_UpdateScopeFFT.
        GraphFFT->AddCursor();
        GraphFFT->setCurrentCursor(0);
        GraphFFT->setCursorShown(false);
        GraphFFT->setCursorColour(R::kMarkerRed);
        GraphFFT->setCursorStyle(controls::NTGraph::CursorVerticalLine);
    }
    m_bindingInProgress = was;
}

void frmAutoTuneMonitor::unloadSteps() {
    // A run goes no further without its bench, whoever started it.
    if (AutoTuner* t = autoTuner()) netlib::skipFailure([&] { t->StopTuning(); });
    // After StopTuning, since this drops the pointer to the tuner.
    ClearRefs();
}

// ===========================================================================
// Binding
// ===========================================================================

AutoTuner* frmAutoTuneMonitor::autoTuner() const {
    // A tuner that has gone is no longer held.
    return m_tunerSignals ? m_autoTune : nullptr;
}

// A node and a network alone are not enough here; NetRefs is the way in, as it brings the tuner
// with them.
void frmAutoTuneMonitor::AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&,
                                       const QString&) {
    notSupported("AttachControl");
}

void frmAutoTuneMonitor::setAutoTuneRef(AutoTuner*) {
    notSupported("AutoTuneRef");
}

// Takes over the references at once and leaves the editors to the next tick, so several calls
// between two ticks cost one binding. Each call also writes the ticked options again, which makes
// the boxes override what the tuner held.
void frmAutoTuneMonitor::NetRefs(netlib::PhysDriveObj* theNode, netlib::NetLib* theNet,
                                 AutoTuner* theAutoTuner) {
    // 1.
    if (!theNet) {
        // No network means release: the node and the tuner passed along are ignored.
        ClearRefs();
        return;
    }
    // 2.
    m_node = theNode;
    // 3. The first network object stays, with its event sources.
    if (!m_net) {
        // A different network in a later call is not taken up until ClearRefs has let this one go.
        m_net = theNet;
        m_netSuper = theNet->NetSupervisor();
        m_zuqAppEvts = theNet->AppEvents();
        // Cuts a tick connection that may be left, so the handler is not called twice per tick.
        disconnect(m_tick);
        if (m_zuqAppEvts)
            m_tick = connect(m_zuqAppEvts, &netlib::AppEvents::TimerTick, this,
                             &frmAutoTuneMonitor::m_zuqAppEvts_TimerTick);
    }
    // 4.
    if (theAutoTuner != autoTuner()) connectTuner(theAutoTuner);
    // The first NetRefs loads the window: the boxes' defaults go into the tuner.
    ensureLoaded();
    // 5.
    if (autoTuner()) writeOptions(kNetRefsOrder);
    // 6.
    if (!theNode) throw objectNotSet("NetRefs");
    // A null node has already thrown, but only after the tuner was connected and the options
    // written; that call asks for no binding and leaves the stimulus editors alone.
    bindStimulus();
    // 7.
    m_bindRequested = true;
}

// Points the three analysis-move editors at the node's stimulus generator. A missing generator
// raises error 91 out of NetRefs, before a binding is requested.
void frmAutoTuneMonitor::bindStimulus() {
    netlib::StimGenObj* stim = m_node ? m_node->StimGen() : nullptr;
    if (!stim) throw objectNotSet("NetRefs");
    // Rebinding happens only when the value object is another one. For the same object the
    // distance editor is left untouched, while the loop below rereads acceleration and velocity.
    if (stimAmplitudeTxt->ValueObjRef() != stim->StimDistance())
        stimAmplitudeTxt->setValueObjRef(stim->StimDistance());
    const std::pair<controls::ParamEditor*, netlib::ValueObj*> others[] = {
        {stimAccLimitTxt, stim->StimAccel()}, {stimVelLimitTxt, stim->StimVel()}};
    for (const auto& [editor, value] : others) {
        if (editor->ValueObjRef() != value)
            editor->setValueObjRef(value);
        else
            editor->RefreshValue();
    }
    for (controls::ParamEditor* e : {stimAmplitudeTxt, stimAccLimitTxt, stimVelLimitTxt})
        e->setEditorEnabled(e->ValueObjRef() != nullptr);
}

netlib::PhysDriveObj* frmAutoTuneMonitor::NodeRef() const {
    return m_node.data();
}

netlib::NetLib* frmAutoTuneMonitor::network() const {
    return m_net.data();
}

// Notes the node and asks for a binding; until the next tick the editors still belong to the node
// before. A null node is accepted and makes BindToNode clear the window.
void frmAutoTuneMonitor::setNodeRef(netlib::PhysDriveObj* newRef) {
    m_node = newRef;
    m_bindRequested = true;
}

void frmAutoTuneMonitor::ClearRefs() {
    m_node = nullptr;
    m_bindRequested = false;
    // NetRefs connects the tick again only if it finds no network held, so this relies on
    // ReleaseNodeRefs letting the network go.
    disconnect(m_tick);
    m_zuqAppEvts = nullptr;
    disconnectTuner();
    // Network, supervisor and every editor's value let go (the editors show no value).
    ReleaseNodeRefs();
    // Last, because absPosnTxt was given a plain pointer to this value and lets go of it only in
    // ReleaseNodeRefs.
    m_absPosn.reset();
}

// Holds the tuner and its signals object together or not at all: a null tuner, or one without
// signals, leaves both null and no connection.
void frmAutoTuneMonitor::connectTuner(AutoTuner* tuner) {
    // Without this, connecting a second time would run each handler twice for one signal.
    disconnectTuner();
    m_autoTune = tuner;
    m_tunerSignals = tuner ? tuner->tunerSignals() : nullptr;
    if (!m_tunerSignals) {
        m_autoTune = nullptr;
        return;
    }
    TunerSignals* s = m_tunerSignals;
    using T = TunerSignals;
    using W = frmAutoTuneMonitor;
    // Kept so that disconnectTuner can cut just these; other receivers of the tuner's signals are
    // not touched.
    m_tunerConnections = {
        connect(s, &T::DebugMessage, this, &W::m_autoTune_DebugMessage),
        connect(s, &T::StoppingForError, this, &W::m_autoTune_StoppingForError),
        connect(s, &T::PostATData, this, &W::m_autoTune_PostATData),
        connect(s, &T::UpdateRunState, this, &W::m_autoTune_UpdateRunState),
        connect(s, &T::UpdateTuneState, this, &W::m_autoTune_UpdateTuneState),
        connect(s, &T::NodeChange, this, &W::m_autoTune_NodeChange),
        connect(s, &T::UpdateVariableScope, this, &W::m_autoTune_UpdateVariableScope),
        connect(s, &T::UpdateFilteredScope1, this, &W::m_autoTune_UpdateFilteredScope1),
        connect(s, &T::UpdateFilteredScope2, this, &W::m_autoTune_UpdateFilteredScope2),
        connect(s, &T::UpdateScopeFFT, this, &W::m_autoTune_UpdateScopeFFT),
    };
}

void frmAutoTuneMonitor::disconnectTuner() {
    for (const auto& c : m_tunerConnections)
        disconnect(c);
    m_tunerConnections.clear();
    m_autoTune = nullptr;
    m_tunerSignals = nullptr;
}

// Works through a pending request and clears it even if BindToNode failed, so a failing node is
// traced once and not again at each tick.
void frmAutoTuneMonitor::m_zuqAppEvts_TimerTick() {
    if (!m_bindRequested) return;
    handle("BindToNode", [this] { BindToNode(); });
    // A NodeChange the binding itself raised asks for nothing more.
    m_bindRequested = false;
}

void frmAutoTuneMonitor::BindToNode() {
    // 1.
    netlib::PhysDriveObj* node = m_node;
    if (!node) {
        ClearRefs();
        return;
    }
    // 2.
    lblUserId->setText(node->UserID() + QStringLiteral("   Mtr File: ") + node->ConfigFileName() +
                       QStringLiteral("   P/N: ") + node->ModelText());
    // 3.
    AutoTuner* tuner = autoTuner();
    // Without a tuner the binding stops at the node's name; the editors keep what they had.
    if (!tuner) return;
    const bool was = m_bindingInProgress;
    m_bindingInProgress = true;
    // This call can run the window's own handlers, for instance the one for NodeChange, so the
    // tuner and m_node are looked at again right after it; node still holds what the binding began
    // with.
    tuner->NetRefs(node, m_net);
    if (!autoTuner() || m_node != node) {
        // The tuner's events let go of this window or its node meanwhile.
        m_bindingInProgress = was;
        return;
    }
    // The window may be opened while a run is already going, so the present state is fetched here
    // instead of waiting for the next UpdateRunState.
    showRunState(tuner->RunState());
    // A run that failed before the window was opened shows why.
    if (tuner->RunState() == 5) lblErrState->setText(tuner->stopReason());
    lblTuneState->setText(R::tuneStateName(tuner->TuneStateEnumStr()));
    for (controls::ParamEditor* e : ParamItem) {
        // One guard per editor, so a failing parameter leaves the other gains bound.
        netlib::skipFailure([&] {
            const int n = e->Parameter();
            if (n != 0 && node->ParamExists(n)) {
                // A failing fetch keeps the editor's binding.
                e->setValueObjRef(node->Param(n));
            } else {
                e->setValueObjRef(nullptr);
            }
        });
        // Outside the guard, so it follows the value the editor really holds, also after a failed
        // fetch.
        e->setEditorEnabled(e->ValueObjRef() != nullptr);
    }
    for (controls::FieldRadioGrpEditor* g : FieldRadioGrps) {
        netlib::skipFailure([&] {
            const int n = g->Parameter();
            // A parameter the node lacks gives null, which disables the group below.
            g->setValueRef(n != 0 && node->ParamExists(n) ? node->Param(n) : nullptr);
        });
        g->setEditorEnabled(g->ValueRef() != nullptr);
    }
    bindSettings();
    // A new target at every binding: the one typed before is gone.
    auto target = std::make_unique<netlib::ValueObj>();
    target->setDescription(QStringLiteral("Abs Position Target"));
    absPosnTxt->setValueObjRef(target.get());
    absPosnTxt->setUserDescription(QStringLiteral("Abs Position Target"));
    absPosnTxt->setEditorEnabled(true);
    // Only now is the earlier target destroyed: the editor has been moved to the new value first
    // and is not left pointing at a deleted one.
    m_absPosn = std::move(target);
    m_bindingInProgress = was;
}

// Points these editors at the tuner's own setting objects; this window has no step that copies
// them back. Without a tuner the editors are emptied and disabled.
void frmAutoTuneMonitor::bindSettings() {
    AutoTuner* tuner = autoTuner();
    const std::pair<controls::ParamEditor*, TunerSetting> editors[] = {
        {minStrokeTxt, TunerSetting::StrokeMin},
        {maxStrokeTxt, TunerSetting::StrokeMax},
        {resonThreshTxt, TunerSetting::ResonThreshDb},
        {minResonAmplTxt, TunerSetting::ResonMinAmplThresh},
        {resonLowThreshTxt, TunerSetting::ResonLowThreshDb},
        {minResonAmplLowTxt, TunerSetting::ResonLowMinAmplThresh},
        {FFTFiltLenTxt, TunerSetting::FFTFiltLen},
        {ResTrackingThreshDbTxt, TunerSetting::ResTrackingThreshDb},
        {KvDetuneMarginTxt, TunerSetting::KvDetuneMargin},
        {ResonHighFreqAmplAdjTxt, TunerSetting::ResonHighFreqAmplAdj},
        {StepResonStartRefCrossPctTxt, TunerSetting::StepResonStartRefCrossPct},
        {ResonMinTrackAmplThreshTxt, TunerSetting::ResonMinTrackAmplThresh},
    };
    // A setting that fails is skipped and its editor keeps the value it had; it stays enabled if
    // that value is not null.
    for (const auto& [editor, which] : editors) {
        netlib::skipFailure([&] { editor->setValueObjRef(tuner ? tuner->setting(which) : nullptr); });
        editor->setEditorEnabled(editor->ValueObjRef() != nullptr);
    }
}

// ===========================================================================
// Option boxes
// ===========================================================================

void frmAutoTuneMonitor::writeOptions(const std::vector<const char*>& names) {
    // Copies the state of the named boxes into the tuner's options, in the order given. A name the
    // option table does not know is passed over.
    AutoTuner* tuner = autoTuner();
    if (!tuner) return;
    for (const char* name : names) {
        netlib::skipFailure([&] {
            TunerOptions& o = tuner->options();
            const R::OptionBox* box = R::optionBox(QString::fromLatin1(name));
            if (!box) return;
            if (box->option) {
                // option is a pointer to a member of TunerOptions, so the table itself says which
                // flag a box sets.
                o.*(box->option) = optionCheck(QString::fromLatin1(name))->isChecked();
            } else {
                // The two direction boxes make one setting between them and have no flag of their
                // own. Naming either writes both, which is why the lists above name only the
                // positive one, if they name it.
                R::writeUnidirectional({optionCheck(QString::fromLatin1(R::kUniPositive))->isChecked(),
                                        optionCheck(QString::fromLatin1(R::kUniNegative))->isChecked()},
                                       o);
            }
        });
    }
}

// Runs for each change of an option box, by click or by program, and passes just that box on to
// the tuner. index counts in optionBoxes, which optionChecks follows.
void frmAutoTuneMonitor::optionClicked(int index) {
    const R::OptionBox& box = R::optionBoxes()[static_cast<std::size_t>(index)];
    QCheckBox* check = optionChecks[static_cast<std::size_t>(index)];
    if (!box.option) {
        // The two directions exclude each other: a box now ticked clears the other.
        QCheckBox* pos = optionCheck(QString::fromLatin1(R::kUniPositive));
        QCheckBox* neg = optionCheck(QString::fromLatin1(R::kUniNegative));
        if (!pos || !neg) return;
        const bool positiveClicked = check == pos;
        const R::Unidirectional now =
            R::clickUnidirectional({pos->isChecked(), neg->isChecked()}, positiveClicked);
        // setChecked sends toggled and comes back into this method for the other box. Say negative
        // is ticked and the user ticks positive: now becomes positive alone, the second line
        // clears negative, and that inner call finds nothing left to change.
        if (pos->isChecked() != now.positive) pos->setChecked(now.positive);
        if (neg->isChecked() != now.negative) neg->setChecked(now.negative);
    }
    writeOptions({box.name});
}

// flag is the member that the plot handlers read, m_pauseAfterPlot or m_pauseAfterResonance.
// During a binding or a reset the box changes without the user, so nothing is taken over.
void frmAutoTuneMonitor::pauseBoxClicked(QCheckBox* box, bool& flag) {
    if (m_bindingInProgress) return;
    flag = box->isChecked();
}

// ===========================================================================
// Buttons
// ===========================================================================

void frmAutoTuneMonitor::onTuner(const std::function<void(AutoTuner&)>& call) {
    // Without a tuner the button does nothing, and a call that fails is passed over without a
    // message.
    if (AutoTuner* t = autoTuner()) netlib::skipFailure([&] { call(*t); });
}

namespace {
/// A tuner that is running or paused: Start pauses or resumes it.
bool runGoing(AutoTuner& t) {
    // State 5, a run that ended in an error, is not among these, so Start then begins anew with a
    // fresh snapshot.
    const int state = t.RunState();
    return state == 1 || state == 3 || state == 4;
}
} // namespace

void frmAutoTuneMonitor::startFromButton() {
    AutoTuner* t = autoTuner();
    if (!t) return;
    // If RunState fails this stays false, and the click is handled as a start from idle.
    bool going = false;
    netlib::skipFailure([&] { going = runGoing(*t); });
    if (!going) {
        // Only a run starting from idle clears the motor's exceptions and takes the snapshot
        // that an error puts back; a running or paused run keeps the one it started from.
        netlib::skipFailure([&] {
            // A failure here does not hold back the snapshot below, which has a guard of its own.
            if (netlib::MotionObj* motion = m_node ? m_node->Motion() : nullptr) motion->NodeStop(248);
        });
        netlib::skipFailure([&] { t->SaveTuning(); });
    }
    // The same call for all three cases: the tuner starts, pauses or resumes according to its own
    // state.
    netlib::skipFailure([&] { t->StartTuning(); });
}

void frmAutoTuneMonitor::cmdStartPause_Click() {
    if (!autoTuner() || !m_node) return;
    startFromButton();
}

void frmAutoTuneMonitor::cmdStop_Click() {
    onTuner([](AutoTuner& t) { t.StopTuning(); });
}

// Sets the boxes a preset has an opinion on and starts a run with them. A box marked Unchanged
// keeps the user's choice.
void frmAutoTuneMonitor::runPreset(bool fullTest) {
    AutoTuner* t = autoTuner();
    if (!t) return;
    for (std::size_t i = 0; i < optionChecks.size(); ++i) {
        const R::OptionBox& box = R::optionBoxes()[i];
        const R::PresetMark mark = fullTest ? box.fullTest : box.kvKpTest;
        if (mark != R::PresetMark::Unchanged)
            netlib::skipFailure([&] { optionChecks[i]->setChecked(mark == R::PresetMark::Tick); });
    }
    // Boxes that already stood as the preset wants sent no signal, so the nine are written once
    // more.
    writeOptions(kPresetOrder);
    bool going = false;
    netlib::skipFailure([&] { going = runGoing(*t); });
    // A running or paused run keeps its snapshot; a second one now would hold half-tuned gains.
    // Unlike Start, a preset does not call NodeStop first.
    if (!going) netlib::skipFailure([&] { t->SaveTuning(); });
    netlib::skipFailure([&] { t->StartTuning(); });
}

void frmAutoTuneMonitor::cmdKvKpTest_Click() {
    runPreset(false);
}

void frmAutoTuneMonitor::cmdFullTest_Click() {
    runPreset(true);
}

void frmAutoTuneMonitor::cmdTuneTrq_Click() {
    onTuner([](AutoTuner& t) { t.TuneTrq(); });
}

void frmAutoTuneMonitor::cmdIncrTrq_Click() {
    // One entry toward the start of the table: the higher gains.
    onTuner([](AutoTuner& t) { t.AdjustTrqGains(-1); });
}

void frmAutoTuneMonitor::cmdDecrTrq_Click() {
    // One entry toward the end of the table: the lower gains.
    onTuner([](AutoTuner& t) { t.AdjustTrqGains(1); });
}

void frmAutoTuneMonitor::cmdResonMove_Click() {
    AutoTuner* t = autoTuner();
    if (!t) return;
    // Before the move, so that its capture gets a spectrum. The option is set directly as well,
    // because a box that is ticked already sends no signal.
    netlib::skipFailure([&] { t->options().ForceFFT = true; });
    netlib::skipFailure([&] { optionCheck(QStringLiteral("chkForceFFT"))->setChecked(true); });
    netlib::skipFailure([&] { t->PerformResonMove(); });
}

void frmAutoTuneMonitor::cmdSetSpecMove_Click() {
    onTuner([](AutoTuner& t) { t.FindSpecMove(); });
}

void frmAutoTuneMonitor::cmdPosnStim_Click() {
    onTuner([](AutoTuner& t) { t.CapturePosnStimTracking(); });
}

void frmAutoTuneMonitor::cmdProfiledMove_Click() {
    onTuner([](AutoTuner& t) { t.CaptureProfiledTracking(); });
}

void frmAutoTuneMonitor::cmdTestFFT_Click() {
    onTuner([](AutoTuner& t) { t.TestFFT(); });
}

void frmAutoTuneMonitor::cmdRollLogs_Click() {
    onTuner([](AutoTuner& t) { t.RollLogFiles(); });
}

void frmAutoTuneMonitor::cmdSaveTuneParams_Click() {
    AutoTuner* t = autoTuner();
    if (!t) return;
    // A save that failed says so: the document on disk is not what the motor holds.
    netlib::skipFailure([&] { t->SaveTuningToXMLFile(); },
                        [&](const QString& why) {
                            platform::Dialogs::instance().msgBox(
                                R::saveFailedText(why), platform::Msg::OKOnly | platform::Msg::Exclamation,
                                windowTitle());
                        });
}

void frmAutoTuneMonitor::cmdPrintWaitCond_Click() {
    onTuner([](AutoTuner& t) { t.PrintWaitConditions(); });
}

void frmAutoTuneMonitor::cmdMoveAbsPosn_Click() {
    netlib::PhysDriveObj* node = m_node;
    // No node or no target (before the binding, after ClearRefs): nothing moves.
    if (!node || !m_absPosn) return;
    netlib::MotionObj* motion = nullptr;
    netlib::StimGenObj* stim = nullptr;
    // Motion is fetched first: if StimGen then fails, the move still goes ahead with the
    // acceleration and velocity the motion object has.
    netlib::skipFailure([&] {
        motion = node->Motion();
        stim = node->StimGen();
    });
    if (!motion) return;
    if (stim) {
        // Each limit on its own; a failing one leaves the motion object's previous value, and the
        // move is still made.
        netlib::skipFailure([&] { motion->setMoveAccel(stim->StimAccel()->Value()->DblValue()); });
        netlib::skipFailure([&] { motion->setPosnMoveVel(stim->StimVel()->Value()->DblValue()); });
    }
    netlib::skipFailure([&] {
        // Whole counts, halves to even; a target no whole number of counts can hold moves nothing.
        const double target = std::nearbyint(m_absPosn->Value()->DblValue());
        // Converting a double outside the range of int is undefined in C++, so the limits are
        // tested on the double, before the cast. 2.5 rounds to 2 and 3.5 to 4; infinity and a
        // value that is not a number stop here.
        if (!std::isfinite(target) || target < std::numeric_limits<int>::min() ||
            target > std::numeric_limits<int>::max())
            return;
        motion->MovePosn(static_cast<int>(target), 0);
    });
}

// ===========================================================================
// The tuner's events
// ===========================================================================

void frmAutoTuneMonitor::handle(const char* procedure, const std::function<void()>& body) {
    // Guards the handlers of signals: an exception must not leave a slot into Qt's delivery code.
    // The failure is traced under the handler's name and the handler simply ends.
    netlib::skipFailure(body, [&](const QString& d) {
        DebuggingFlags::DebugTrace(kTypeName + QStringLiteral(".") + QString::fromLatin1(procedure) +
                                       QStringLiteral(" err=") + d,
                                   mainwin::kAllBits);
    });
}

void frmAutoTuneMonitor::m_autoTune_DebugMessage(const QString& msgStr) {
    handle("m_autoTune_DebugMessage", [&] {
        // Asked before add, which puts lines into the log.
        const bool wasEmpty = m_log.lineCount() == 0;
        // The log decides what is kept and the text widget repeats its edit, so both hold the same
        // lines: first the dropped ones go from the top, then the new ones are appended.
        const MonitorDebugLog::Edit edit = m_log.add(timeOfDayText(), msgStr);
        if (edit.droppedLines > 0) {
            QTextCursor c(dbgText->document());
            c.movePosition(QTextCursor::Start);
            // Each step goes to the start of the next line, so the selection takes the dropped
            // lines with their line breaks; 2 removes the first two and makes the third the first.
            c.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, edit.droppedLines);
            c.removeSelectedText();
        }
        for (qsizetype i = 0; i < edit.lines.size(); ++i) {
            if (wasEmpty && i == 0)
                dbgText->setPlainText(edit.lines[i]); // an empty log becomes the line
            else
                dbgText->appendPlainText(edit.lines[i]);
        }
        // The newest line in view, nothing selected.
        dbgText->moveCursor(QTextCursor::End);
        dbgText->ensureCursorVisible();
    });
}

void frmAutoTuneMonitor::m_autoTune_StoppingForError(const QString& errMsg, const QString&) {
    // Called directly, so the error is in the log too; the label keeps it in view until a run
    // state of 1 clears it.
    m_autoTune_DebugMessage(errMsg);
    lblErrState->setText(errMsg);
}

void frmAutoTuneMonitor::m_autoTune_PostATData(int index, const QString& labelTxt, const QString& valueTxt) {
    handle("m_autoTune_PostATData", [&] {
        // Rows are fixed array elements, so an index outside them is traced and dropped instead of
        // writing past the array.
        if (!R::isResultRow(index)) {
            DebuggingFlags::DebugTrace(R::resultRowOutOfBounds(), mainwin::kAllBits);
            return;
        }
        const auto row = static_cast<std::size_t>(index);
        lblTuneOutputData[row]->setText(labelTxt);
        txtTuneOutputData[row]->setText(valueTxt);
    });
}

void frmAutoTuneMonitor::showRunState(int theState) {
    // A state number without an entry in the table changes nothing: label, colour and button
    // caption stay as they were.
    const std::optional<R::RunStateLook> look = R::runStateLook(theState);
    if (!look) return;
    lblRunState->setText(look->caption);
    QPalette pal = lblRunState->palette();
    // Without buttonFace the table's own colour is used; with it the application's present palette
    // decides, so the label matches the theme.
    pal.setColor(QPalette::Window,
                 look->buttonFace ? QApplication::palette().color(QPalette::Button) : look->background);
    pal.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::ButtonText));
    lblRunState->setPalette(pal);
    // The button's caption follows the state, since one button starts, pauses and resumes.
    cmdStartPause->setText(look->startCaption);
    // A run going again has left its last error behind.
    if (theState == 1) lblErrState->clear();
}

void frmAutoTuneMonitor::m_autoTune_UpdateRunState(int theState, const QString&) {
    handle("m_autoTune_UpdateRunState", [&] { showRunState(theState); });
}

void frmAutoTuneMonitor::m_autoTune_UpdateTuneState(const QString& enumStr, int progressPct,
                                                    double elapsedSec) {
    handle("m_autoTune_UpdateTuneState", [&] {
        lblTuneState->setText(R::tuneStateText(enumStr, progressPct));
        lblTime->setText(R::elapsedText(elapsedSec));
    });
}

// Only notes the node and asks for a new binding, as this can arrive in the midst of a call into
// the tuner.
void frmAutoTuneMonitor::m_autoTune_NodeChange(netlib::PhysDriveObj* theNode) {
    setNodeRef(theNode);
}

// Empties the graph and opens one new trace with a millisecond axis. The trace must exist before
// its colour and width are set, because those calls go to the current trace.
void frmAutoTuneMonitor::newTimeTrace(controls::NTGraph* g, const QString& caption, const QString& yLabel) {
    g->ClearTraces();
    g->AddTrace();
    g->setTraceColour(R::kTraceColour);
    g->setTraceWidth(1);
    g->setCaption(caption);
    g->setYLabel(yLabel);
    g->setXLabel(QStringLiteral("(ms)"));
}

// Draws a capture with up to four cursors. planScope settles from the sample count, the last index
// and mark0 what part is shown; this method only carries the plan out, drawing sample i at i times
// samplePeriodMs less plan.start. With 0.5 ms and a start of 10, sample 30 comes to 5 ms.
void frmAutoTuneMonitor::m_autoTune_UpdateVariableScope(const QString& caption, const QString& yLabel,
                                                        double yScale,
                                                        const std::vector<netlib::AcqSampleRec>& samples,
                                                        int lastIndex, double mark0, double mark1,
                                                        double mark2, double mark3, double samplePeriodMs) {
    handle("m_autoTune_UpdateVariableScope", [&] {
        controls::NTGraph* g = VarMonitor;
        newTimeTrace(g, caption, yLabel);
        const R::ScopePlan plan = R::planScope(samples.size(), lastIndex, mark0, samplePeriodMs, yScale);
        g->setCurrentCursor(0);
        g->setCursorShown(plan.cursor0Shown);
        // With nothing to draw the trace stays empty and the axes keep their former range.
        if (plan.drawn) {
            const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
            for (int i = 0; i <= plan.lastShown; ++i) {
                const double y = samples[static_cast<std::size_t>(i)].channel0 * yScale;
                g->PlotPoint(i * samplePeriodMs - plan.start, y, trace);
            }
            if (plan.cursor0Sample) {
                const int i = *plan.cursor0Sample;
                g->setCursorPosition(i * samplePeriodMs);
                g->setCursorY(samples[static_cast<std::size_t>(i)].channel0 * yScale);
            }
            g->SetAxisRanges(0, plan.xTo, plan.yFrom, plan.yTo);
        }
        const double marks[3] = {mark1, mark2, mark3};
        for (int c = 1; c <= 3; ++c) {
            g->setCurrentCursor(c);
            const double mark = marks[c - 1];
            // A negative mark means no mark, and its cursor is hidden; 0 is a valid position at
            // the left edge.
            g->setCursorShown(mark >= 0);
            if (mark >= 0) g->setCursorPosition(mark);
        }
        g->Refresh();
    });
    // Outside the guard above, so a plot that failed still pauses the run.
    if (m_pauseAfterPlot)
        if (AutoTuner* t = autoTuner()) handle("m_autoTune_UpdateVariableScope", [&] { t->PauseTuning(); });
}

// count tells only whether there is anything to draw; the number of points comes from data itself.
// With nothing, the graph is refreshed empty, so it does not show an older curve.
void frmAutoTuneMonitor::m_autoTune_UpdateFilteredScope1(const QString& caption, const QString& yLabel,
                                                         double yScale, const std::vector<double>& data,
                                                         int count, double samplePeriodMs) {
    handle("m_autoTune_UpdateFilteredScope1", [&] {
        controls::NTGraph* g = GraphFiltered1;
        newTimeTrace(g, caption, yLabel);
        if (count < 1 || data.empty()) {
            g->Refresh();
            return;
        }
        const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
        for (std::size_t i = 0; i < data.size(); ++i)
            g->PlotPoint(static_cast<double>(i) * samplePeriodMs, yScale * data[i], trace);
        // The axis ends at the last sample: 200 values at 0.5 ms reach 99.5 ms. Vertically, a data
        // value of 1 or -1 touches the edge.
        g->SetAxisRanges(0, static_cast<double>(data.size() - 1) * samplePeriodMs, -yScale, yScale);
        g->Refresh();
    });
}

// Adds a second curve to GraphFFT without clearing it, so it counts on m_autoTune_UpdateScopeFFT
// having emptied the graph for this capture; curves would pile up otherwise.
void frmAutoTuneMonitor::m_autoTune_UpdateFilteredScope2(const QString& caption, const QString& yLabel,
                                                         double yScale, const std::vector<double>& data,
                                                         int count, double, double, double binHz) {
    handle("m_autoTune_UpdateFilteredScope2", [&] {
        controls::NTGraph* g = GraphFFT;
        // Over the spectrum of the same capture.
        g->AddTrace();
        g->setTraceColour(R::kFilteredSpectrumColour);
        g->setTraceWidth(1);
        g->setCaption(caption);
        g->setYLabel(yLabel);
        g->setXLabel(QStringLiteral("(Hz)"));
        g->setXNumberFormat(QStringLiteral("%.3f"));
        g->setYNumberFormat(QStringLiteral("%.5f"));
        g->setYLog(true);
        if (count < 1 || data.empty()) {
            g->Refresh();
            return;
        }
        const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
        for (std::size_t i = 0; i < data.size(); ++i)
            g->PlotPoint(static_cast<double>(i) * binHz, yScale * data[i], trace);
        // No axis ranges are set, so the curve is drawn within those of the spectrum under it.
        g->Refresh();
    });
}

void frmAutoTuneMonitor::m_autoTune_UpdateScopeFFT(const std::vector<double>& spectrum, double sampleRateHz,
                                                   double markerHz) {
    // Each step on its own: a failing one is skipped and the rest runs.
    controls::NTGraph* g = GraphFFT;
    auto step = [this](auto&& fn) { handle("m_autoTune_UpdateScopeFFT", fn); };
    // Done first and outside the steps, because several of them use its result.
    const R::SpectrumScan scan = R::scanSpectrum(spectrum, sampleRateHz, markerHz);
    step([&] {
        // Clears the filtered curve of the previous capture as well as the old spectrum.
        g->ClearTraces();
        g->AddTrace();
        g->setTraceColour(R::kTraceColour);
        g->setTraceWidth(1);
    });
    step([&] { g->setXLabel(QStringLiteral("(Hz)")); });
    step([&] { g->setXNumberFormat(QStringLiteral("%.3f")); });
    step([&] { g->setYLog(true); });
    step([&] { g->setYNumberFormat(QStringLiteral("%.5f")); });
    // The calls on the cursor below go to the current one, the colour further down included.
    step([&] { g->setCurrentCursor(0); });
    // A negative markerHz stands for a spectrum without a marked frequency: the cursor is hidden
    // and no pause is asked for.
    if (markerHz >= 0) {
        step([&] {
            g->setCursorShown(true);
            g->setCursorPosition(markerHz);
        });
        if (m_pauseAfterResonance)
            if (AutoTuner* t = autoTuner()) step([&] { t->PauseTuning(); });
    } else {
        step([&] { g->setCursorShown(false); });
    }
    step([&] {
        const auto trace = static_cast<std::int16_t>(g->CurrentTrace());
        // Bin 0, the constant part at 0 Hz, is left out; bin k is drawn at k times binHz.
        for (std::size_t k = 1; k <= scan.lastBin; ++k)
            g->PlotPoint(static_cast<double>(k) * scan.binHz, spectrum[k], trace);
    });
    // Only with an amplitude at the marker can its colour be chosen; the two thresholds are read
    // anew so that an edited setting counts at once.
    if (scan.markerAmplitude) {
        if (AutoTuner* t = autoTuner()) {
            step([&] {
                netlib::ValueObj* high = t->setting(TunerSetting::ResonMinAmplThresh);
                netlib::ValueObj* low = t->setting(TunerSetting::ResonLowMinAmplThresh);
                // The throw ends this step alone; handle traces it and the cursor keeps its last
                // colour.
                if (!high || !low) throw objectNotSet("m_autoTune_UpdateScopeFFT");
                g->setCursorColour(R::markerColour(*scan.markerAmplitude, high->AltValue()->DblValue(),
                                                   low->AltValue()->DblValue()));
            });
        }
    }
    step([&] {
        const R::SpectrumRange range =
            R::spectrumRange(scan.lowest, scan.highest, FFTMinExpTxt->text(), FFTMaxExpTxt->text());
        // Half the sample rate is the highest frequency a sampled signal can show: 2000 Hz gives
        // an axis to 1000 Hz.
        g->SetAxisRanges(0, sampleRateHz / 2, range.yFrom, range.yTo);
        g->setYGridNumber(range.divisions);
    });
    // Last, so the graph is shown with whatever steps above succeeded.
    step([&] { g->Refresh(); });
}

} // namespace halvane
