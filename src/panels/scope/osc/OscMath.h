#pragma once
// The oscilloscope's small rules, free of any window: the value shown at a
// measuring cursor, the trigger-location clamp and its option buttons, where
// "Show" puts the cursors, the monitor-variable and filter lists, and the
// heights of the three section states.

#include <QtCore/QString>

#include <optional>
#include <utility>
#include <vector>

namespace panels::osc {

// ---- cursors -------------------------------------------------------------

/// The value at a measuring cursor to three significant digits of the full scale,
/// formatted; "?" appended when the normalised value is at the end of the range.
QString cursorValueText(double fullScale, double normalisedValue, const QString& valueFormat);
/// The number a cursor readout shows: the value in display units rounded to three significant places of full scale.
double cursorDisplayValue(double fullScale, double normalisedValue);

/// Trigger location as applied: above 1 -> 1, negative or not a number -> 0.
double clampTriggerLocation(double location);

/// Which of the trigger-position options (captions 10, 50, 90) a location selects;
/// for any other location option 0 is selected and captioned with the percentage.
struct TriggerOptions {
    int selected = 0;
    QString caption0 = QStringLiteral("10");
    bool operator==(const TriggerOptions&) const = default;
};
TriggerOptions triggerOptionsFor(double location);

/// Where "Show" puts the cursors: nullopt leaves a cursor where it is.
struct ShowPlacement {
    std::optional<double> x1;
    std::optional<double> x2;
};
ShowPlacement placeCursorsForShow(double timeBaseMs, double triggerLocation, double timeOffset, double x1,
                                  double x2);

/// Sample index of a time on the sweep (nearest, ties to even); 0 when the period is 0.
long sampleIndexAt(double time, double dataStart, double samplePeriod);

// ---- monitor lists ------------------------------------------------------

struct ListEntry {
    QString text;
    int data = 0;
    /// Made up by the panel for a value the node does not list: picking it writes nothing.
    bool synthetic = false;
    bool operator==(const ListEntry&) const = default;
};
struct ListModel {
    std::vector<ListEntry> entries;
    int selected = -1;
    bool operator==(const ListModel&) const = default;
};
/// " [F3]".." [F6]" for variables 27, 3, 35 and 15, else "".
QString hotKeyTag(int variable);
/// (number, name) items as the node offers them.
using NamedItems = std::vector<std::pair<int, QString>>;
ListModel variableList(const NamedItems& variables, double current, const QString& internalVariableText);
ListModel filterList(const NamedItems& filters, double current, const QString& filterText);
/// The first entry whose text contains tag (case-sensitive), or -1.
int findTagged(const ListModel& list, const QString& tag);

// ---- captions ------------------------------------------------------------

/// The rich text of a two-line caption: heading in bold on the first line, detail
/// smaller on the second ("Timebase" / "(ms/div)", "Time" / "(ms)", "Range " / "(counts)").
/// Sizes from the panel's base font of 8.25 points: 16 and 13 half-points.
QString captionRtf(const QString& heading, const QString& detail);

// ---- sections -----------------------------------------------------------

enum ScopeState { SCOPE_NONE = 0, SCOPE_SHOW = 1, SCOPE_PLUS_STRIP_CHART = 2 };

/// Heights (twips) of the scope section and of the advanced section: the scope's
/// graph with its axis captions and controls, and a strip chart of five rows that
/// each take a label's height.
constexpr int kScopeSectionTwips = 5250;
constexpr int kAdvancedSectionTwips = 1890;

/// Layout of the panel's sections in twips, as laid out at creation.
struct SectionLayout {
    ScopeState state = SCOPE_NONE;
    bool scopeShown = false;
    bool advancedShown = false; ///< the advanced frame and the legend button
    bool advButtonShown = false;
    bool scopeButtonMinus = false; ///< "–" (hide) rather than "+" (show)
    bool advButtonMinus = false;
    int advButtonTop = 615 + kScopeSectionTwips;
    int frameTextTop = 735;
    int frameHeight = 990;
    /// What the host hears: the frame height plus 300.
    int hostHeight() const { return frameHeight + 300; }
    bool operator==(const SectionLayout&) const = default;
};
/// The layout of one of the three states.
SectionLayout sectionLayout(ScopeState state);
/// The state after the scope (+/–) button and after the advanced button.
ScopeState afterScopeButton(ScopeState state);
ScopeState afterAdvancedButton(ScopeState state);

} // namespace panels::osc
