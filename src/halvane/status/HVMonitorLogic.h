#pragma once
// The rules of the "Power and Temperature" window that need no window: the
// power-source text, the bus read-out's title, the colours of the exception
// LEDs, the exception-type choice, the edit predicate and the layout for the
// node's hardware platform. The layout is computed from the designed positions
// every time, so attaching the window again never moves its controls twice.

#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <cstdint>
#include <optional>

namespace halvane::hvmonitor {

// ---- read-outs ------------------------------------------------------------------

/// What the power-source read-out is made from; a field the node lacks is empty.
struct PowerState {
    std::optional<std::int64_t> phaseAccum; ///< 428 "AC Phase Active Accum"
    QString phaseText;                      ///< 428 "AC Phase Active" as its value name
    std::optional<std::int64_t> busLow;     ///< 175 "Bus Low"
    std::optional<std::int64_t> logicPower; ///< 428 "Logic Power Present"
};

/// "Power Source: " and "DC" (no power register).
QString dcPowerText();
/// The power-source read-out for state, or empty when it cannot be told (no
/// accumulated AC flag): the read-out then keeps what it shows.
std::optional<QString> powerSourceText(const PowerState& state);

/// The bus read-out's title for a "Hardware Platform" value.
QString busTitle(std::int64_t platform);
/// The bus read-out: the title, ": " and the value's text.
QString busCaption(const QString& title, const QString& valueText);

// ---- exceptions -----------------------------------------------------------------

/// Exception rows: 0 AC loss, 1 AC wiring error, 2 bus below the operating voltage,
/// 3 bus over-voltage (always a shutdown, no choice).
constexpr int kRows = 4;
constexpr int kChoiceRows = 3;

/// The colour of a lit shutdown exception and of a lit warning.
QColor shutdownColour();
QColor warningColour();
/// The on-colour of row's LED for the exception-type field's value (empty when the
/// node lacks the field: the LED keeps its colour). Row 3 is always a shutdown.
std::optional<QColor> exceptionColour(int row, std::optional<std::int64_t> typeValue);
/// The option a type value selects: 0 "Shutdown" for 1, 1 "Warning" for anything else.
int optionForType(std::int64_t typeValue);
/// The type value an option writes: 1 for "Shutdown" (0), 0 for "Warning".
std::int64_t typeForOption(int option);

// ---- editing ----------------------------------------------------------------------

struct EditInputs {
    std::optional<std::int64_t> enableReq; ///< the enable-request field (empty: the node lacks it)
    bool active = false;                   ///< the window is the active window
    bool canEdit = false;                  ///< the access level allows editing
};
/// Edit: the drive is not asked to be enabled, the window is active and the access
/// level allows it.
bool editAllowed(const EditInputs& in);
/// The help "Drive must be disabled..." shows while the enable request is on.
bool exceptionHelpVisible(std::optional<std::int64_t> enableReq);
/// The register holding the enable request: 181 for the other edition (95), else 407.
int enableRequestParam(int nodeType);

// ---- layout ------------------------------------------------------------------------

/// A control's rectangle in twips, in its parent, and whether it shows.
struct Box {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool visible = true;
    bool operator==(const Box&) const = default;
};

/// The positions of the window's controls by object name (rows: "lblFaultNames2",
/// "pwrStatusLED2", "faultFrame2"; editors "ParamItems3"; labels "Label1"; and
/// "FieldRadioGrps0", "pwrParamsFrame", "tempFrame", the headings and "exceptionHelp"),
/// the temperature frame's caption and the client area's size.
struct Layout {
    QHash<QString, Box> boxes;
    QString tempCaption;
    int clientWidth = 0;
    int clientHeight = 0;
    Box box(const QString& name) const { return boxes.value(name); }
};

/// The window as designed (every row, the stator columns, the AC editors).
Layout designLayout();
/// The layout for a platform: without AC input the AC rows, the source selector and
/// the AC delays are hidden and what follows moves up; the stator columns always go.
Layout arrangeForPlatform(const Layout& design, bool hasAC);

} // namespace halvane::hvmonitor
