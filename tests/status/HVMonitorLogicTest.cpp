// The rules of the "Power and Temperature" window without a window: the
// power-source text, the bus title, the exception colours and choices, the edit
// predicate and the platform layout.
#include "halvane/status/HVMonitorLogic.h"

#include <gtest/gtest.h>
#include <optional>

using namespace halvane;
using namespace halvane::hvmonitor;

namespace {

// A nullopt_t converts to any optional, so this one name serves the integer, text and colour
// columns of the tables below. As an input it means the node has no such field; as an expected
// value it means the function gives no result.
constexpr std::nullopt_t none = std::nullopt;

// The first matching rule wins. A missing AC flag gives no text at all, then a bus-low value of 1
// gives the backup text, and only after that do DC or AC with its phase name and the logic-power
// suffix count.
TEST(HVMonitorText, PowerSourceFollowsTheAcFlagsTheLogicPowerAndTheBackup) {
    struct Case {
        const char* what;
        PowerState state;
        std::optional<QString> expected;
    };
    const QString ac3 = QStringLiteral("Three Phase");
    // The four values of a state are the AC flag, the phase name, bus low and logic power. For
    // example {1, ac3, 1, 1} ends at the backup text because bus low is 1, while {1, ac3, none, 1}
    // names the phases but drops the suffix, since the suffix needs a bus-low field as well as a
    // logic power of exactly 1.
    const std::vector<Case> cases = {
        {"no AC flag: the read-out keeps its text", {none, ac3, 0, 1}, none},
        {"DC", {0, QStringLiteral("None"), 0, 0}, QStringLiteral("Power Source: DC")},
        {"DC with logic power", {0, QStringLiteral("None"), 0, 1}, QStringLiteral("Power Source: DC + 24V Logic Power")},
        {"AC names its phases", {1, ac3, 0, 0}, QStringLiteral("Power Source: AC (Three Phase)")},
        {"AC with logic power", {1, QStringLiteral("Single Phase"), 0, 1},
         QStringLiteral("Power Source: AC (Single Phase) + 24V Logic Power")},
        {"bus low: logic power backup whatever the AC", {1, ac3, 1, 1}, QStringLiteral("Power Source: Logic Power Backup")},
        {"bus low on DC", {0, QStringLiteral("None"), 1, 0}, QStringLiteral("Power Source: Logic Power Backup")},
        {"no bus-low field: nothing appended", {1, ac3, none, 1}, QStringLiteral("Power Source: AC (Three Phase)")},
        {"no logic-power field: nothing appended", {0, QString(), 0, none}, QStringLiteral("Power Source: DC")},
        {"a value other than 1 is not logic power", {0, QString(), 0, 2}, QStringLiteral("Power Source: DC")},
    };
    // An empty optional equals only another empty one, so "keep the old text" cannot pass for an
    // empty string.
    for (const Case& c : cases) EXPECT_EQ(powerSourceText(c.state), c.expected) << c.what;
    EXPECT_EQ(dcPowerText(), QStringLiteral("Power Source: DC"));
}

// Platform 1 is the special case, not the first of a range: 0, 2 and 3 share the general title.
TEST(HVMonitorText, OnlyPlatformOneTitlesTheBusReadOutDc) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "Measured Bus Voltage (VDC)"},
        {1, "Measured DC Bus Voltage (VDC)"},
        {2, "Measured Bus Voltage (VDC)"},
        {3, "Measured Bus Voltage (VDC)"},
    };
    for (const auto& [platform, title] : cases) EXPECT_EQ(busTitle(platform), QString::fromLatin1(title)) << platform;
    // The measured value goes in as finished text, so the caption does no rounding or number
    // formatting of its own.
    EXPECT_EQ(busCaption(busTitle(1), QStringLiteral("47.9")), QStringLiteral("Measured DC Bus Voltage (VDC): 47.9"));
}

// Rows 0 to 2 take their colour from the exception type: 1 is red, any other value present is
// yellow, and a missing type gives no colour. Row 3 ignores the type altogether, so it is red even
// with none or 0.
TEST(HVMonitorExceptions, ColoursByTypeAndTheFixedOverVoltageRow) {
    const QColor red(192, 0, 0);
    const QColor yellow(255, 255, 0);
    struct Case {
        int row;
        std::optional<std::int64_t> type;
        std::optional<QColor> colour;
    };
    const Case cases[] = {
        {0, 1, red},   {0, 0, yellow}, {1, 1, red},   {1, 0, yellow}, {2, 1, red},
        {2, 0, yellow}, {2, 5, yellow}, {0, none, none}, {2, none, none},
        {3, none, red}, {3, 0, red},  // the over-voltage row is always a shutdown
    };
    for (const Case& c : cases) EXPECT_EQ(exceptionColour(c.row, c.type), c.colour) << "row " << c.row;
    // The colours are the register's 192 and 65535 (blue-green-red order).
    EXPECT_EQ(shutdownColour().red() | shutdownColour().green() << 8 | shutdownColour().blue() << 16, 192);
    // Red sits in the lowest byte here, so yellow gives 255 + 255 * 256 + 0 = 65535, and the
    // shutdown red gives plain 192.
    EXPECT_EQ(warningColour().red() | warningColour().green() << 8 | warningColour().blue() << 16, 65535);
}

// Option 0 is the shutdown button and option 1 the warning button, the reverse of the type values
// 1 and 0. The two mappings are inverses only for those values: type 3 shows as option 1, which
// would go back as 0.
TEST(HVMonitorExceptions, OptionsAndTypeValuesMapBothWays) {
    EXPECT_EQ(optionForType(1), 0);
    EXPECT_EQ(optionForType(0), 1);
    EXPECT_EQ(optionForType(3), 1) << "anything but 1 shows as a warning";
    EXPECT_EQ(typeForOption(0), 1);
    EXPECT_EQ(typeForOption(1), 0);
}

// Editing needs three things at once: an enable request that is present and exactly 0, an active
// window and the edit right. The help text looks at the enable request alone.
TEST(HVMonitorEditing, EditNeedsTheDriveDisabledTheWindowActiveAndTheRight) {
    struct Case {
        std::optional<std::int64_t> enableReq;
        bool active;
        bool canEdit;
        bool edit;
        bool help;
    };
    // A request of 2 locks the editors just as 1 does. A missing request locks them too but shows
    // no help, and the last case keeps the help although the window is inactive and the right is
    // missing.
    const Case cases[] = {
        {0, true, true, true, false},    {1, true, true, false, true},   {2, true, true, false, true},
        {none, true, true, false, false}, {0, false, true, false, false}, {0, true, false, false, false},
        {1, false, false, false, true},
    };
    for (const Case& c : cases) {
        const std::string what = "enable " + (c.enableReq ? std::to_string(*c.enableReq) : std::string("none")) +
                                  " active " + std::to_string(c.active) + " right " + std::to_string(c.canEdit);
        EXPECT_EQ(editAllowed({c.enableReq, c.active, c.canEdit}), c.edit) << what;
        EXPECT_EQ(exceptionHelpVisible(c.enableReq), c.help) << what;
    }
    // Node type 95 is the exception and 407 the fallback, so even a type of 0 gets a register to
    // watch.
    EXPECT_EQ(enableRequestParam(95), 181);
    EXPECT_EQ(enableRequestParam(96), 407);
    EXPECT_EQ(enableRequestParam(0), 407);
}

// What the platform layout changes against the design: moves up (top delta), height
// delta and visibility, per control; everything not named stays as designed.
struct Change {
    const char* name;
    // Negative means up, in the coordinates of the box's own parent.
    int dTop;
    int dHeight;
    // The expected state itself, not a difference from the design.
    bool visible;
};

// The loop walks the design's boxes, not the list of changes, so a control that moves without
// being named fails too. Names in the list must be keys of the design, because they are looked up
// only from there. No arrangement may touch a left edge or a width.
void expectChanges(const Layout& design, const Layout& out, const std::vector<Change>& changes) {
    QHash<QString, Change> byName;
    for (const Change& c : changes) byName.insert(QString::fromLatin1(c.name), c);
    for (auto it = design.boxes.cbegin(); it != design.boxes.cend(); ++it) {
        const Box& d = *it;
        const Box o = out.box(it.key());
        // An unlisted control gets zero deltas and must be visible, which is how "stays as
        // designed" is checked.
        const Change c = byName.value(it.key(), Change{nullptr, 0, 0, true});
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(o.top - d.top, c.dTop);
        EXPECT_EQ(o.height - d.height, c.dHeight);
        EXPECT_EQ(o.visible, c.visible);
        EXPECT_EQ(o.left, d.left);
        EXPECT_EQ(o.width, d.width);
    }
}

TEST(HVMonitorLayout, EveryPlatformDropsTheStatorColumns) {
    const Layout design = designLayout();
    // The distance from the column headings to the row below them is the strip that disappears. It
    // must be above zero, or the expected moves below would all be zero and prove nothing.
    const int heading = design.box(QStringLiteral("Label1")).top - design.box(QStringLiteral("Label0")).top;
    ASSERT_GT(heading, 0);
    const Layout ac = arrangeForPlatform(design, true);
    // The two remaining rows move up inside the frame by the strip's height, and the frame and the
    // window lose the same height at the bottom. The frame's own top stays, as nothing above it is
    // hidden on an AC platform.
    expectChanges(design, ac,
                  {{"ParamItems5", 0, 0, false}, {"ParamItems6", 0, 0, false}, {"Label0", 0, 0, false},
                   {"Label3", 0, 0, false}, {"Label4", 0, 0, false}, {"Label5", 0, 0, false},
                   {"Label1", -heading, 0, true}, {"Label2", -heading, 0, true},
                   {"ParamItems3", -heading, 0, true}, {"ParamItems4", -heading, 0, true},
                   {"tempFrame", 0, -heading, true}});
    EXPECT_EQ(ac.clientHeight, design.clientHeight - heading);
    EXPECT_EQ(ac.tempCaption, QStringLiteral("Drive Temperature (\u00b0C)"));
    // The design is passed in and must come out unchanged; only the returned layout carries the
    // new caption.
    EXPECT_EQ(design.tempCaption, QStringLiteral("Temperature Monitoring and Settings"));
}

TEST(HVMonitorLayout, WithoutAcTheAcRowsGoAndWhatFollowsMovesUp) {
    const Layout design = designLayout();
    const int heading = design.box(QStringLiteral("Label1")).top - design.box(QStringLiteral("Label0")).top;
    // From the first light to the third is two rows, the two that vanish without AC.
    const int rows = design.box(QStringLiteral("pwrStatusLED2")).top - design.box(QStringLiteral("pwrStatusLED0")).top;
    const int selector = design.box(QStringLiteral("FieldRadioGrps0")).height;
    // The frame loses the distance between these two tops, so the current trip point becomes its
    // last line.
    const int delays = design.box(QStringLiteral("ParamItems2")).top - design.box(QStringLiteral("ParamItems7")).top;
    ASSERT_GT(rows, 0);
    ASSERT_GT(delays, 0) << "the two AC delays stand below the current trip point";
    const Layout dc = arrangeForPlatform(design, false);
    // The gaps add up on the way down: the power frame rises by rows and selector, the temperature
    // frame by delays as well. With sample values of 600, 500 and 400 they would rise 1100 and
    // 1500. Controls inside the temperature frame still move by the heading only, since their tops
    // count from the frame and its own move carries them along.
    expectChanges(design, dc,
                  {{"pwrStatusLED0", 0, 0, false}, {"lblFaultNames0", 0, 0, false}, {"faultFrame0", 0, 0, false},
                   {"pwrStatusLED1", 0, 0, false}, {"lblFaultNames1", 0, 0, false}, {"faultFrame1", 0, 0, false},
                   {"pwrStatusLED2", -rows, 0, true}, {"lblFaultNames2", -rows, 0, true}, {"faultFrame2", -rows, 0, true},
                   {"pwrStatusLED3", -rows, 0, true}, {"lblFaultNames3", -rows, 0, true}, {"faultFrame3", -rows, 0, true},
                   {"FieldRadioGrps0", 0, 0, false},
                   {"pwrParamsFrame", -(rows + selector), -delays, true},
                   {"ParamItems1", 0, 0, false}, {"ParamItems2", 0, 0, false},
                   {"tempFrame", -(rows + selector + delays), -heading, true},
                   {"ParamItems5", 0, 0, false}, {"ParamItems6", 0, 0, false}, {"Label0", 0, 0, false},
                   {"Label3", 0, 0, false}, {"Label4", 0, 0, false}, {"Label5", 0, 0, false},
                   {"Label1", -heading, 0, true}, {"Label2", -heading, 0, true},
                   {"ParamItems3", -heading, 0, true}, {"ParamItems4", -heading, 0, true}});
    EXPECT_EQ(dc.clientHeight, design.clientHeight - rows - selector - delays - heading);
    // The moved rows take the places of the hidden ones, and nothing overlaps what follows.
    EXPECT_EQ(dc.box(QStringLiteral("pwrStatusLED2")).top, design.box(QStringLiteral("pwrStatusLED0")).top);
    // These bounds check the result itself, not the deltas, so a design whose distances no longer
    // fit together fails here even when each move is as expected. Touching edges are allowed.
    const Box lastRow = dc.box(QStringLiteral("lblFaultNames3"));
    EXPECT_LE(lastRow.top + lastRow.height, dc.box(QStringLiteral("pwrParamsFrame")).top);
    const Box power = dc.box(QStringLiteral("pwrParamsFrame"));
    const Box trip = dc.box(QStringLiteral("ParamItems7"));
    // The trip point's top counts from its frame, so it is compared with the frame's height and
    // not with its bottom edge in the window.
    EXPECT_LE(trip.top + trip.height, power.height);
    EXPECT_LE(power.top + power.height, dc.box(QStringLiteral("tempFrame")).top);
    const Box temp = dc.box(QStringLiteral("tempFrame"));
    EXPECT_LE(temp.top + temp.height, dc.clientHeight);
}

TEST(HVMonitorLayout, TheDesignStaysTheStartOfEveryArrangement) {
    const Layout design = designLayout();
    // Arranging is a function of the design: the same result every time, whatever came before.
    const Layout dc1 = arrangeForPlatform(design, false);
    // An AC arrangement between the two DC ones would show up in the second if anything were
    // carried over from call to call.
    const Layout ac = arrangeForPlatform(design, true);
    const Layout dc2 = arrangeForPlatform(designLayout(), false);
    EXPECT_EQ(dc1.boxes, dc2.boxes);
    EXPECT_EQ(dc1.clientHeight, dc2.clientHeight);
    // Guards the equalities above: they would mean little if both platforms gave the same height.
    EXPECT_NE(ac.clientHeight, dc1.clientHeight);
    // Every control of the design lies inside the client area.
    for (const char* name : {"exceptionHelp", "lblFaultName", "lblFaultStatus", "lblFaultType", "FieldRadioGrps0",
                             "pwrParamsFrame", "tempFrame", "faultFrame3"}) {
        // The names listed are measured against the client area. Editors such as ParamItems7 count
        // from their frame and would need its offset added first.
        const Box b = design.box(QString::fromLatin1(name));
        EXPECT_LE(b.left + b.width, design.clientWidth) << name;
        EXPECT_LE(b.top + b.height, design.clientHeight) << name;
    }
}

} // namespace
