#pragma once
// The oscilloscope section of the scope panel as one widget: the scope graph with
// the acquisition, trigger, monitor, reference and cursor controls, and the
// advanced section with the strip chart, plus the two section buttons.
//
// What the scope panel calls:
//   ScopeOscilloscope osc(parent);          // graphs and cursors set up once
//   osc.setProfile(&nodeProfile);           // the node's scope settings (per node keys)
//   osc.attach({scope, monitorPort, variables, filters});  // on binding a node
//   osc.showState(osc.scopeState());        // AttachControl: the user's last sections
//   osc.tick(optimizerRunning);             // each timer tick: deferred work, one repaint
//   osc.hotKey(3..6);                       // F3..F6 (acts only while the scope is shown)
//   osc.release();                          // ReleaseControl (then showState(SCOPE_NONE, false))
//   connect(&osc, &ScopeOscilloscope::ScopeHeightChanged, ...)  // new height, twips (+300)
//   connect(&osc, &ScopeOscilloscope::ShowLegend, ...)           // the legend button
// The widget lays itself out for the section state; its height follows the state. Given less
// room than the sections are designed for (setRoom: a small screen), the scope section and then
// the strip chart give up height, down to what their controls need, so that every control,
// the section buttons and the legend button included, stays inside the room.
// Its controls carry the names the panel's enabling rules look for
// (ShowScopeCmd, TriggerForcedCmd, TriggerLvlTxt, Ref0OnOffCmd, ...); the label
// CursorsYLbl and the strip-chart row labels inALblChart/inBLblChart are written
// by the panel, never by this widget.

#include "panels/scope/osc/Oscilloscope.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <array>
#include <limits>
#include <optional>

class QAbstractButton;
class QComboBox;
class QFontMetrics;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpacerItem;

namespace controls {
class NTGraph;
class nTextBox;
class ParamEditor;
class RichTextBox;
class THBRotatedLabel;
} // namespace controls

namespace panels::osc {

/// The trigger level's caption ("Trigger Level (unit):") as its label shows it in a column width
/// pixels wide: on one line where it fits, else with the unit on a line of its own (never broken
/// inside the unit).
QString levelCaptionShown(const QString& caption, const QFontMetrics& metrics, int width);
/// Sets the two-line rich-text caption of text (heading, detail) and sizes it and its box to the text;
/// true when that size changed.
bool setCaption(controls::RichTextBox* text, const QString& heading, const QString& detail);

class ScopeOscilloscope : public QWidget {
    Q_OBJECT
public:
    explicit ScopeOscilloscope(QWidget* parent = nullptr);
    ~ScopeOscilloscope() override;

    void setProfile(OscProfile* profile) { m_logic->setProfile(profile); }
    void setTrace(Oscilloscope::Trace trace) { m_logic->setTrace(std::move(trace)); }
    void setLogError(Oscilloscope::LogError log) { m_logic->setLogError(std::move(log)); }
    void setPanelEnabled(bool on);

    void attach(const Oscilloscope::Node& node);
    void release();
    /// Shows the sections of a state; remember = it becomes the user's choice.
    void showState(ScopeState state, bool optimizerRunning = false, bool remember = false);
    ScopeState scopeState() const { return m_logic->scopeState(); }
    void tick(bool optimizerRunning);
    void hotKey(int fKey) { m_logic->hotKey(fKey); }
    /// The scope (+/-) button: usable only while a node is attached.
    void setSectionButtonEnabled(bool on);
    /// The most height (pixels) the widget may take; the default is no limit.
    void setRoom(int pixels);
    int room() const { return m_room; }

    Oscilloscope& logic() { return *m_logic; }
    controls::NTGraph& scopeGraph() { return *m_graph; }
    controls::NTGraph& stripChart() { return *m_strip; }
    /// Pixels per twip of this layout (15 twips a pixel).
    static int px(int twips) { return twips / 15; }

signals:
    /// The panel's height changed: frame height + 300, in twips.
    void ScopeHeightChanged(int twips);
    /// The legend button was clicked.
    void ShowLegend();

private:
    void build();
    void sync();
    /// The sections' heights for the state shown, within the room; the section buttons beside them.
    void fitSections();
    /// Puts each row label of the strip chart level with its row.
    void placeRowLabels();
    bool optimizerRunning() const { return m_optimizerRunning; }
    /// The width of a title in the scope frame's font.
    int titleWidth(const QString& title);

    controls::NTGraph* m_graph = nullptr;
    controls::NTGraph* m_strip = nullptr;
    Oscilloscope* m_logic = nullptr;
    bool m_syncing = false;
    bool m_optimizerRunning = false;
    int m_room = std::numeric_limits<int>::max();

    QGroupBox* m_scopeFrame = nullptr;
    /// The titles' widths measured so far, in the font they were measured in.
    static constexpr qsizetype kTitleWidthsKept = 64;
    QHash<QString, int> m_titleWidths;
    QFont m_titleWidthsFont;
    QGroupBox* m_advFrame = nullptr;
    QPushButton* m_showScope = nullptr;
    QPushButton* m_showAdv = nullptr;
    /// The room above the advanced button in the button column (it stands level with the strip chart).
    QSpacerItem* m_advButtonGap = nullptr;
    QPushButton* m_legend = nullptr;
    std::array<QRadioButton*, 4> m_modes{}; // Stop, Normal, Single, Auto
    QPushButton* m_force = nullptr;
    QComboBox* m_source = nullptr;
    QLabel* m_levelLbl = nullptr;
    int m_captionsWidth = 0; ///< the width of the one-line captions beside the trigger level's
    controls::nTextBox* m_level = nullptr;
    std::array<QRadioButton*, 3> m_trigPos{};
    controls::ParamEditor* m_sweep = nullptr;
    QComboBox* m_variable = nullptr;
    QComboBox* m_filter = nullptr;
    controls::ParamEditor* m_range = nullptr;
    controls::THBRotatedLabel* m_amplLbl = nullptr;
    controls::RichTextBox* m_timeLbl = nullptr;
    controls::RichTextBox* m_sweepLbl = nullptr;
    controls::RichTextBox* m_monUnits = nullptr;
    std::array<QLabel*, 5> m_rowLabels{}; // move, drive, input B, input A, enable
    std::array<QPushButton*, 2> m_refOnOff{};
    std::array<QPushButton*, 2> m_refStore{};
    QPushButton* m_clearRefs = nullptr;
    QLabel* m_refInfo = nullptr;
    /// The text and width the reference summaries' room was last measured for.
    QString m_refInfoFitText;
    int m_refInfoFitWidth = 0;
    controls::nTextBox* m_x1 = nullptr;
    controls::nTextBox* m_x2 = nullptr;
    QLabel* m_x1Lbl = nullptr;
    QLabel* m_x2Lbl = nullptr;
    QLabel* m_diffLbl = nullptr;
    QLabel* m_yDiffLbl = nullptr;
    QPushButton* m_showCursors = nullptr;
    // The lists as last put into their combo boxes.
    ListModel m_shownSources;
    ListModel m_shownVariables;
    ListModel m_shownFilters;
    // The numbers as last put into their boxes (NaN: none yet).
    /// The view as the controls show it since the last sync (none before the first).
    std::optional<OscView> m_shown;
    double m_shownLevel = std::numeric_limits<double>::quiet_NaN();
    double m_shownX1 = std::numeric_limits<double>::quiet_NaN();
    double m_shownX2 = std::numeric_limits<double>::quiet_NaN();
};

} // namespace panels::osc
