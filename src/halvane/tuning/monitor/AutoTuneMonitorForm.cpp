/*
 * Creates the widgets of the auto-tune monitor in one pass and leaves pointers to them in public
 * members, connecting no signals itself. build() first stores the window and the editor factory,
 * because the page builders and both make helpers read them, then creates the status rows, the
 * four upper pages and the three graphs, and finally stacks them in the window's layout. Qt's
 * parent-child tree owns every widget, so the pointers are valid only while the window lives.
 * Object names and table order matter beyond layout: optionCheck() searches by name, and
 * settingEditors() returns its editors in the order of the rules' table.
 */
#include "halvane/tuning/monitor/AutoTuneMonitorForm.h"
#include "uitools/DeliberateControl.h"

#include "controls/FieldEditors.h"
#include "controls/NTGraph.h"
#include "controls/ParamEditor.h"
#include "halvane/analysis/StepResultRows.h"
#include "halvane/tuning/monitor/AutoTuneMonitorRules.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>

namespace halvane {

namespace R = AutoTuneMonitorRules;

namespace {

/// A page's scroll area that asks for the room of its whole page (a plain one asks for less), so
/// that the window opens as wide as the page where the screen has the room, and scrolls only where
/// it has not.
class WholePageScroll : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // The hint is only a wish: the enclosing layouts may still give less, and then the scroll bars
    // appear.
    QSize sizeHint() const override {
        // Before setWidget() there is no page to measure, so the base class answers.
        if (!widget()) return QScrollArea::sizeHint();
        // The frame is drawn on both sides, hence twice its width: a page hint of 900 x 300 with a
        // frame 1 pixel wide gives 902 x 302. With QFrame::NoFrame the width is 0 and the page's
        // hint is returned as it is.
        const int f = 2 * frameWidth();
        return widget()->sizeHint() + QSize(f, f);
    }
};

// The box comes without a layout; the caller installs one on it. The object name is for lookup and
// style sheets, the caption is what the user reads.
QGroupBox* frame(const QString& name, const QString& caption, QWidget* parent) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(name);
    return g;
}

// These labels get no object name and no member, so they suit only fixed text that nobody changes
// later.
QLabel* caption(const QString& text, QWidget* parent) {
    return new QLabel(text, parent);
}

} // namespace

// The button starts as a child of the window, not of its page. Adding it to a layout that belongs
// to a page or frame moves it there, so a button made here but left out of every layout would
// float unplaced in the window's top left corner. The name is taken as Latin-1.
QPushButton* AutoTuneMonitorForm::makeButton(const char* name, const QString& text, const QString& toolTip) {
    auto* b = new QPushButton(text, w);
    b->setObjectName(QString::fromLatin1(name));
    b->setToolTip(toolTip);
    return b;
}

// The parameter number 0 means that the editor stands for no motor parameter; its name is what
// ties it to a setting. Like the buttons, it is a child of the window until a frame's layout takes
// it over. An empty description or unit is handed on as it is.
controls::ParamEditor* AutoTuneMonitorForm::makeSettingEditor(const char* name, const QString& description,
                                                              const QString& unit) {
    return m_makeEditor(w, QString::fromLatin1(name), 0, 0, 1200, description, unit);
}

// Call this once per form. A second call would overwrite the pointers but append to optionChecks,
// which would then hold each option box twice, and the window would already have a layout.
void AutoTuneMonitorForm::build(QWidget* window, const EditorMaker& makeEditor) {
    // This and the next assignment must come first: everything below creates its widgets under w,
    // and the page builders call the stored factory.
    w = window;
    m_makeEditor = makeEditor;
    w->setWindowTitle(R::caption());

    // Always visible: the run's state and time, the tune state, Start and Stop, the pause boxes.
    lblRunState = new QLabel(QStringLiteral("IDLE"), w);
    lblRunState->setObjectName(QStringLiteral("lblRunState"));
    // A label normally lets its parent's background show through; with this it paints its own, so
    // a palette colour set on it becomes visible.
    lblRunState->setAutoFillBackground(true);
    lblRunState->setAlignment(Qt::AlignCenter);
    // The minimum width keeps the row from shifting when one short state text replaces another;
    // the labels for time and tune state have theirs for the same reason.
    lblRunState->setMinimumWidth(110);
    lblRunState->setFrameShape(QFrame::Panel);
    lblRunState->setFrameShadow(QFrame::Sunken);
    lblTime = new QLabel(QStringLiteral("00:00:00"), w);
    lblTime->setObjectName(QStringLiteral("lblTime"));
    lblTime->setMinimumWidth(70);
    lblTuneState = new QLabel(w);
    lblTuneState->setObjectName(QStringLiteral("lblTuneState"));
    lblTuneState->setMinimumWidth(260);
    // Why the last run stopped, on a line of its own across the window: the whole text, wrapped, in a
    // fixed room of three lines; a longer one scrolls there (and is whole in the tool tip), so the
    // tabs below never move.
    errorRoom = new QScrollArea(w);
    errorRoom->setObjectName(QStringLiteral("errorRoom"));
    errorRoom->setFrameShape(QFrame::NoFrame);
    // The label is stretched to the width of the viewport and so wraps there, growing in height
    // instead. That is why the horizontal scroll bar can be off without cutting text.
    errorRoom->setWidgetResizable(true);
    errorRoom->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    errorRoom->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    errorRoom->setBackgroundRole(QPalette::Window);
    lblErrState = new QLabel(errorRoom);
    lblErrState->setObjectName(QStringLiteral("lblErrState"));
    lblErrState->setWordWrap(true);
    // Selecting with the mouse lets the user copy the message out of the window.
    lblErrState->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblErrState->setToolTip(errorToolTip());
    lblErrState->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // From here on the scroll area owns the label and keeps it inside its viewport.
    errorRoom->setWidget(lblErrState);
    // The height follows from the label's font: a line spacing of 16 pixels gives 3 * 16 + 2 = 50.
    // It is worked out once, so a font set on the label later does not change the room.
    errorRoom->setFixedHeight(3 * lblErrState->fontMetrics().lineSpacing() + 2);
    errorRoom->setMinimumWidth(60);
    cmdStartPause =
        makeButton("cmdStartPause", QStringLiteral("Start"),
                   QStringLiteral("Starts a run of the ticked phases from idle (clearing the motor's "
                                  "exceptions and taking the snapshot of its gains), pauses a run "
                                  "or resumes a paused one"));
    // Its start from idle clears an E-stop: only a click on it does, never a key typed where a
    // click or Tab left the focus.
    uitools::makeDeliberate(cmdStartPause);
    // Stop is not made deliberate as Start is, so it still answers to the keyboard when it has the
    // focus.
    cmdStop = makeButton("cmdStop", QStringLiteral("Stop"),
                         QStringLiteral("Ends the run; the gains found so far stay"));
    plotPauseChk = new QCheckBox(QStringLiteral("Pause After Plot Change"), w);
    plotPauseChk->setObjectName(QStringLiteral("plotPauseChk"));
    plotPauseChk->setToolTip(QStringLiteral("The run pauses after every new scope plot"));
    chkPauseResonance = new QCheckBox(QStringLiteral("Pause After Resonance"), w);
    chkPauseResonance->setObjectName(QStringLiteral("chkPauseResonance"));
    chkPauseResonance->setToolTip(QStringLiteral("The run pauses after a spectrum that shows a resonance"));

    // The row layouts are created without a parent. They and their widgets find their place only
    // when they are added to the window's layout at the end of this method.
    auto* status = new QHBoxLayout;
    status->addWidget(caption(QStringLiteral("State:"), w));
    status->addWidget(lblRunState);
    status->addSpacing(8);
    status->addWidget(caption(QStringLiteral("Time:"), w));
    status->addWidget(lblTime);
    status->addSpacing(8);
    status->addWidget(caption(QStringLiteral("Tune State:"), w));
    // The stretch gives the tune state all spare width, which also holds Start and Stop at the
    // right edge.
    status->addWidget(lblTuneState, 1);
    status->addWidget(cmdStartPause);
    status->addWidget(cmdStop);
    auto* pauses = new QHBoxLayout;
    pauses->addWidget(plotPauseChk);
    pauses->addWidget(chkPauseResonance);
    pauses->addStretch(1);
    auto* error = new QHBoxLayout;
    QLabel* errorCaption = caption(QStringLiteral("Error:"), w);
    // Aligned to the top, the caption stands beside the first line of the message and not in the
    // middle of the three-line room.
    error->addWidget(errorCaption, 0, Qt::AlignTop);
    error->addWidget(errorRoom, 1);
    // What the last single test kept, on a line of its own.
    lblResult = new QLabel(w);
    lblResult->setObjectName(QStringLiteral("lblResult"));
    lblResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblResult->setToolTip(QStringLiteral("What the last single test kept in the motor"));
    auto* result = new QHBoxLayout;
    result->addWidget(caption(QStringLiteral("Result:"), w));
    result->addWidget(lblResult, 1);

    upperTabs = new QTabWidget(w);
    upperTabs->setObjectName(QStringLiteral("upperTabs"));
    // Each builder returns a page that is a child of the window, and addTab() moves it into the
    // tab widget. The order of these calls is the order of the tabs, so inserting a page shifts
    // the index of those after it.
    upperTabs->addTab(buildStatusTab(), QStringLiteral("Status"));
    upperTabs->addTab(buildPresetsTab(), QStringLiteral("Tune Presets"));
    upperTabs->addTab(buildExpertTab(), QStringLiteral("Expert"));
    upperTabs->addTab(buildDocumentTab(), QStringLiteral("Document"));

    // What the graphs show comes from the plots of the model (captions, ranges, cursors).
    auto makeGraph = [this](const char* name) {
        auto* g = new controls::NTGraph(w);
        g->setObjectName(QString::fromLatin1(name));
        // Low enough that the window, shrunk to its least, fits under the main window's menu bar
        // on a screen of 768 rows; the graphs take the height the window has above that.
        g->setMinimumSize(400, 120);
        return g;
    };
    VarMonitor = makeGraph("VarMonitor");
    GraphFiltered1 = makeGraph("GraphFiltered1");
    GraphFFT = makeGraph("GraphFFT");
    lowerTabs = new QTabWidget(w);
    lowerTabs->setObjectName(QStringLiteral("lowerTabs"));
    lowerTabs->addTab(VarMonitor, QStringLiteral("Scope Data"));
    // The ampersand is not shown; it makes the next letter the tab's keyboard shortcut.
    lowerTabs->addTab(GraphFiltered1, QStringLiteral("&Filtered Scope Data"));
    lowerTabs->addTab(GraphFFT, QStringLiteral("FFT of Scope Data"));

    auto* layout = new QVBoxLayout(w);
    layout->addLayout(status);
    layout->addLayout(pauses);
    layout->addLayout(error);
    layout->addLayout(result);
    // The tabs share the height left over by the rows above in the ratio 3 to 2: of 500 pixels the
    // upper ones get 300 and the lower ones 200, as far as the minimum sizes allow.
    layout->addWidget(upperTabs, 3);
    layout->addWidget(lowerTabs, 2);
}

// Puts the result rows, the gain editors and the log side by side under the node line. Result
// fields and log are read-only for the user and can be filled only by code; the gains are editors
// from the factory.
QWidget* AutoTuneMonitorForm::buildStatusTab() {
    auto* page = new QWidget(w);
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
    // Called with an empty result, just to get the row labels. The loop takes label, help text and
    // both widgets by the same index, so this table and R::resultRowHelp() must list the rows in
    // the same order and have at least R::kResultRows entries.
    const auto names = StepResultRows::rows({});
    for (int i = 0; i < R::kResultRows; ++i) {
        const auto row = static_cast<std::size_t>(i);
        lblTuneOutputData[row] = new QLabel(names[row].label, results);
        // The index becomes part of the name: row 3 has lblTuneOutputData3 and txtTuneOutputData3.
        lblTuneOutputData[row]->setObjectName(QStringLiteral("lblTuneOutputData%1").arg(i));
        lblTuneOutputData[row]->setToolTip(QString::fromLatin1(R::resultRowHelp()[row]));
        txtTuneOutputData[row] = new QLineEdit(results);
        txtTuneOutputData[row]->setObjectName(QStringLiteral("txtTuneOutputData%1").arg(i));
        txtTuneOutputData[row]->setReadOnly(true);
        txtTuneOutputData[row]->setFixedWidth(110);
        // Caption and field share one help text, so hovering over either explains the row.
        txtTuneOutputData[row]->setToolTip(lblTuneOutputData[row]->toolTip());
        grid->addWidget(lblTuneOutputData[row], i, 0);
        grid->addWidget(txtTuneOutputData[row], i, 1);
    }

    auto* gains = frame(QStringLiteral("fraGains"), QStringLiteral("Gains"), page);
    auto* gainList = new QVBoxLayout(gains);
    for (std::size_t i = 0; i < R::kGains; ++i) {
        const R::GainEditor& gain = R::gainEditors()[i];
        // The editor's place in ParamItem, its object name and the index passed to the factory all
        // come from i, while the parameter number comes from the table. Reordering the table
        // therefore changes which gain each ParamItem entry stands for.
        ParamItem[i] = m_makeEditor(gains, QStringLiteral("ParamItem%1").arg(i), gain.number,
                                    static_cast<int>(i), 1000, QString::fromLatin1(gain.name), {});
        ParamItem[i]->setToolTipText(QString::fromLatin1(gain.help));
        gainList->addWidget(ParamItem[i]);
    }
    // The stretch takes the spare height, so the editors stay together at the top; the other lists
    // in this class end the same way.
    gainList->addStretch(1);

    auto* log = frame(QStringLiteral("fraDebugLog"), QStringLiteral("Debug Log"), page);
    dbgText = new QPlainTextEdit(log);
    dbgText->setObjectName(QStringLiteral("dbgText"));
    dbgText->setReadOnly(true);
    // Long log lines stay on one line each and are reached by scrolling sideways.
    dbgText->setLineWrapMode(QPlainTextEdit::NoWrap);
    dbgText->setMinimumWidth(300);
    (new QVBoxLayout(log))->addWidget(dbgText);

    auto* row = new QHBoxLayout;
    row->addWidget(results);
    row->addWidget(gains);
    // Only the log grows with the window; results and gains keep the width they ask for.
    row->addWidget(log, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(nodeRow);
    layout->addLayout(row, 1);
    return page;
}

QWidget* AutoTuneMonitorForm::buildPresetsTab() {
    // The three frames side by side are wider than a 1024 screen leaves the window with some fonts:
    // they scroll within the page instead of widening the window past the screen's edge.
    auto* tab = new QWidget(w);
    tab->setObjectName(QStringLiteral("tabTunePresets"));
    // Three widgets are nested here: the tab page holds the scroll area, and the scroll area holds
    // the page with the frames. The special class makes the tab ask for the page's full width.
    auto* scroll = new WholePageScroll(tab);
    scroll->setObjectName(QStringLiteral("presetsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The page fills the viewport when there is more room than it needs; scrolling starts only
    // below its minimum size.
    scroll->setWidgetResizable(true);
    auto* tabLayout = new QVBoxLayout(tab);
    // The outer margins are zero because the inner page brings its own.
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setObjectName(QStringLiteral("presetsPage"));
    scroll->setWidget(page);

    auto* constraints = frame(QStringLiteral("fraConstraints"), QStringLiteral("Constraints"), page);
    // The two stroke limits are made directly through the factory because they have parameter
    // numbers, 289 and 290, which makeSettingEditor() would leave at 0. They are still part of
    // settingEditors().
    minStrokeTxt = m_makeEditor(constraints, QStringLiteral("minStrokeTxt"), 289, 0, 1200,
                                QStringLiteral("Stroke Minimum"), QStringLiteral("counts"));
    maxStrokeTxt = m_makeEditor(constraints, QStringLiteral("maxStrokeTxt"), 290, 0, 1200,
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
    // This is the order on the screen, not that of settingEditors(): ResonMinTrackAmplThreshTxt is
    // fifth here and last there. Moving an editor here changes only the look.
    for (controls::ParamEditor* e : {resonThreshTxt, minResonAmplTxt, resonLowThreshTxt, minResonAmplLowTxt,
                                     ResonMinTrackAmplThreshTxt, ResTrackingThreshDbTxt})
        r->addWidget(e);
    r->addStretch(1);

    auto* analysis = frame(QStringLiteral("fraAnalysis"), QStringLiteral("Analysis"), page);
    // The one setting here that is given a unit; the others pass an empty one, which stands for
    // the value's own.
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
    // The two exponents are plain line edits starting from stored default texts, so they are not
    // in settingEditors(). No validator is set: the user can type anything, and whoever reads them
    // has to handle text that is no number, as the tool tip promises.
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
    // Column 2 holds nothing and takes the spare width, which keeps the fields close to their
    // captions.
    g->setColumnStretch(2, 1);
    // The range frame was created under the page; adding it to this layout moves it inside the
    // Analysis frame, below the editors.
    a->addWidget(range);
    a->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->setContentsMargins(4, 4, 4, 4); // the three frames fit beside each other at 1024
    layout->addWidget(constraints);
    layout->addWidget(resonance);
    layout->addWidget(analysis);
    layout->addStretch(1);
    // The outer widget is returned, not the page: handing the page to the tab widget would pull it
    // out of its scroll area.
    return tab;
}

QWidget* AutoTuneMonitorForm::buildExpertTab() {
    auto* page = new QWidget(w);
    page->setObjectName(QStringLiteral("tabExpert"));

    auto* options = frame(QStringLiteral("fraOptions"), QStringLiteral("Options"), page);
    auto* grid = new QGridLayout(options);
    const auto& boxes = R::optionBoxes();
    // Two columns.
    const int rows = static_cast<int>(boxes.size() + 1) / 2;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        auto* box = new QCheckBox(QString::fromLatin1(boxes[i].caption), options);
        box->setObjectName(QString::fromLatin1(boxes[i].name));
        box->setToolTip(QString::fromLatin1(boxes[i].help));
        // Appended in table order, which keeps optionChecks parallel to R::optionBoxes().
        optionChecks.push_back(box);
        const int n = static_cast<int>(i);
        // Fills the first column from top to bottom, then the second. With 7 boxes rows is (7 + 1)
        // / 2 = 4, so index 3 lands in row 3 of column 0 and index 5 in row 1 of column 1. An
        // empty table gives 0 rows, but then the loop never runs and nothing is divided by zero.
        grid->addWidget(box, n % rows, n / rows);
    }
    // Row number rows is the first one below the boxes, so its stretch pushes them up.
    grid->setRowStretch(rows, 1);

    auto* tests = frame(QStringLiteral("fraTests"), QStringLiteral("Tests"), page);
    cmdKvKpTest = makeButton("cmdKvKpTest", QStringLiteral("Kv/Kp Test"),
                             QStringLiteral("Ticks the velocity and position gains alone and starts a run"));
    cmdFullTest = makeButton("cmdFullTest", QStringLiteral("Full Test"),
                             QStringLiteral("Ticks every phase and starts a run"));
    cmdTuneTrq = makeButton("cmdTuneTrq", QStringLiteral("Tune Trq"),
                            QStringLiteral("A run that tunes the current loop alone"));
    cmdIncrTrq = makeButton("cmdIncrTrq", QStringLiteral("Trq Loop +"),
                            QStringLiteral("Writes the next higher current-loop gains of the motor's table"));
    cmdDecrTrq = makeButton("cmdDecrTrq", QStringLiteral("Trq Loop -"),
                            QStringLiteral("Writes the next lower current-loop gains of the motor's table"));
    cmdResonMove =
        makeButton("cmdResonMove", QStringLiteral("Resonance Move"),
                   QStringLiteral("Pauses a run and makes one resonance test move over the stroke"));
    cmdTestFFT = makeButton("cmdTestFFT", QStringLiteral("Test FFT"),
                            QStringLiteral("Plots a made-up capture of two sine waves and its spectrum"));
    cmdRollLogs = makeButton("cmdRollLogs", QStringLiteral("Roll Logs"),
                             QStringLiteral("Starts a new tuning log file"));
    cmdSaveTuneParams =
        makeButton("cmdSaveTuneParams", QStringLiteral("Save Tuning To XML"),
                   QStringLiteral("Writes the motor's tuned values into the tuning document"));
    cmdPrintWaitCond = makeButton("cmdPrintWaitCond", QStringLiteral("Print Wait Conditions"),
                                  QStringLiteral("Writes what the tuner waits for into the debug log"));
    // A run starts (clearing the motor's alerts) or the motor moves: only a click does it.
    uitools::makeDeliberate({cmdKvKpTest, cmdFullTest, cmdTuneTrq, cmdResonMove});
    auto* t = new QGridLayout(tests);
    // The order decides the place in the grid, five to a column: cmdResonMove has index 5 and so
    // goes to row 0 of column 1. Ten buttons fill two columns exactly; an eleventh would open a
    // third.
    const QList<QPushButton*> buttons = {cmdKvKpTest,       cmdFullTest,     cmdTuneTrq, cmdIncrTrq,
                                         cmdDecrTrq,        cmdResonMove,    cmdTestFFT, cmdRollLogs,
                                         cmdSaveTuneParams, cmdPrintWaitCond};
    for (int i = 0; i < buttons.size(); ++i)
        t->addWidget(buttons[i], i % 5, i / 5);
    // Row 5 is the first below the five used ones. It must change together with the divisor in the
    // loop above.
    t->setRowStretch(5, 1);

    auto* fields = new QVBoxLayout;
    // This editor does not come from the factory, so its parameter, field key and caption are set
    // one by one. Key and caption are separate properties that hold the same text here; rewording
    // the caption leaves the key alone.
    FieldRadioGrps[0] = new controls::FieldRadioGrpEditor(page);
    FieldRadioGrps[0]->setObjectName(QStringLiteral("FieldRadioGrps0"));
    FieldRadioGrps[0]->setParameter(R::kScopeSamplingParam);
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

QWidget* AutoTuneMonitorForm::buildDocumentTab() {
    auto* page = new QWidget(w);
    page->setObjectName(QStringLiteral("tabDocument"));

    auto* move = frame(QStringLiteral("fraMoveAbsPosn"), QStringLiteral("Move to Absolute Position"), page);
    // This editor and the three of the analysis move have no parameter number and are not in
    // settingEditors() either, so code that walks that array does not reach them.
    absPosnTxt = m_makeEditor(move, QStringLiteral("absPosnTxt"), 0, 0, 1200,
                              QStringLiteral("Abs Position Target"), QStringLiteral("counts"));
    cmdMoveAbsPosn =
        makeButton("cmdMoveAbsPosn", QStringLiteral("Move to Position"),
                   QStringLiteral("Moves the motor to the target at the analysis move's acceleration "
                                  "and velocity"));
    auto* m = new QHBoxLayout(move);
    m->addWidget(absPosnTxt);
    m->addWidget(cmdMoveAbsPosn);
    m->addStretch(1);

    auto* analysis = frame(QStringLiteral("fraAnalysisMove"), QStringLiteral("Tuning Analysis Move"), page);
    stimAmplitudeTxt = m_makeEditor(analysis, QStringLiteral("stimAmplitudeTxt"), 0, 0, 1200,
                                    QStringLiteral("Distance"), {});
    stimAccLimitTxt = m_makeEditor(analysis, QStringLiteral("stimAccLimitTxt"), 0, 0, 1200,
                                   QStringLiteral("Acceleration"), {});
    stimVelLimitTxt =
        m_makeEditor(analysis, QStringLiteral("stimVelLimitTxt"), 0, 0, 1200, QStringLiteral("Velocity"), {});
    cmdSetSpecMove =
        makeButton("cmdSetSpecMove", QStringLiteral("&Find Analysis Move Params"),
                   QStringLiteral("A run that searches the analysis move's distance, acceleration and "
                                  "velocity"));
    auto* a = new QVBoxLayout(analysis);
    a->addWidget(stimAmplitudeTxt);
    a->addWidget(stimAccLimitTxt);
    a->addWidget(stimVelLimitTxt);
    // Aligned left, the button keeps its natural width instead of stretching across the frame.
    a->addWidget(cmdSetSpecMove, 0, Qt::AlignLeft);

    cmdPosnStim =
        makeButton("cmdPosnStim", QStringLiteral("Capture &Posn Stim Tracking XML"),
                   QStringLiteral("A run that captures the tracking of the position stimulus for the "
                                  "XML export"));
    cmdProfiledMove =
        makeButton("cmdProfiledMove", QStringLiteral("Capture Profiled &Move Tracking XML"),
                   QStringLiteral("A run that captures the tracking of a profiled move for the XML "
                                  "export"));
    // Each of these moves the motor or starts a run, so they get the same treatment as Start.
    uitools::makeDeliberate({cmdMoveAbsPosn, cmdSetSpecMove, cmdPosnStim, cmdProfiledMove});
    // This layout has no parent yet; its buttons move from the window to the page when it is added
    // to the frames, once these are in the page's layout.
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
    // The stretch leaves spare width empty on the right, so the frames do not spread over the
    // whole page.
    layout->addStretch(1);
    return page;
}

// Returns a copy of the pointers, which are null before build(). The array's size comes from the
// rules, and too few entries in the list still compile and leave null pointers at the end, so a
// new setting needs its editor added here at the matching position.
std::array<controls::ParamEditor*, AutoTuneMonitorRules::kSettingEditors>
AutoTuneMonitorForm::settingEditors() const {
    // In the order of the rules' table, whose names are these editors' names.
    return {minStrokeTxt,
            maxStrokeTxt,
            resonThreshTxt,
            minResonAmplTxt,
            resonLowThreshTxt,
            minResonAmplLowTxt,
            FFTFiltLenTxt,
            ResTrackingThreshDbTxt,
            KvDetuneMarginTxt,
            ResonHighFreqAmplAdjTxt,
            StepResonStartRefCrossPctTxt,
            ResonMinTrackAmplThreshTxt};
}

// Goes through the boxes in order and compares the whole name, case included. An unknown name, or
// a call before build(), gives null, so callers must check the result.
QCheckBox* AutoTuneMonitorForm::optionCheck(const QString& name) const {
    for (QCheckBox* b : optionChecks)
        if (b && b->objectName() == name) return b;
    return nullptr;
}

} // namespace halvane
