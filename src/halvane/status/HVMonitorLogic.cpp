/*
 * Turns register values into the window's texts, colours and edit permission, and computes where
 * its controls stand. Missing fields arrive as empty optionals, and each rule decides what that
 * absence means. For the layout, designLayout builds the full set of boxes and arrangeForPlatform
 * works on a copy of it, hiding controls and closing the gaps they leave.
 */
#include "halvane/status/HVMonitorLogic.h"

#include "common/StringTable.h"

namespace halvane::hvmonitor {

namespace {
constexpr int kTextPowerSource = 10900; // "Power Source: "
constexpr int kTextLogicPower = 10901;  // " + 24V Logic Power"
constexpr int kTextDc = 23101;
constexpr int kTextLogicBackup = 23102;
constexpr int kTextBusTitleAc = 23103;
constexpr int kTextBusTitle = 23104;
constexpr int kTextDriveTemp = 23118;
constexpr int kTextTempFrame = 23117;
} // namespace

// ---- read-outs ----------------------------------------------------------------------

QString dcPowerText() {
    return common::LoadResString(kTextPowerSource) + common::LoadResString(kTextDc);
}

// The checks run from the strongest reason to keep silent down to the optional suffix, so each
// later field matters only once the earlier ones are known.
std::optional<QString> powerSourceText(const PowerState& s) {
    if (!s.phaseAccum) return std::nullopt;
    QString out = *s.phaseAccum == 0 ? dcPowerText()
                                     : common::LoadResString(kTextPowerSource) + QStringLiteral("AC (") + s.phaseText + u')';
    // Without the alert field the logic-power state cannot be told either.
    if (!s.busLow) return out;
    // A low bus replaces the AC or DC text built above, and the logic-power suffix is not added to
    // it.
    if (*s.busLow == 1) return common::LoadResString(kTextPowerSource) + common::LoadResString(kTextLogicBackup);
    if (s.logicPower && *s.logicPower == 1) out += common::LoadResString(kTextLogicPower);
    return out;
}

QString busTitle(std::int64_t platform) {
    return common::LoadResString(platform == 1 ? kTextBusTitleAc : kTextBusTitle);
}

QString busCaption(const QString& title, const QString& valueText) {
    return title + QStringLiteral(": ") + valueText;
}

// ---- exceptions -----------------------------------------------------------------------

QColor shutdownColour() {
    return QColor(192, 0, 0);
}

QColor warningColour() {
    return QColor(255, 255, 0);
}

std::optional<QColor> exceptionColour(int row, std::optional<std::int64_t> typeValue) {
    // Tested before typeValue, so the last row gets its colour even when no type field exists.
    if (row == kRows - 1) return shutdownColour();
    if (row < 0 || row >= kChoiceRows || !typeValue) return std::nullopt;
    return *typeValue == 1 ? shutdownColour() : warningColour();
}

int optionForType(std::int64_t typeValue) {
    return typeValue == 1 ? 0 : 1;
}

// Writing back an option normalises the type: a value of 5 selects option 1, which writes 0.
std::int64_t typeForOption(int option) {
    return option == 0 ? 1 : 0;
}

// ---- editing ------------------------------------------------------------------------------

bool editAllowed(const EditInputs& in) {
    // An absent enable request forbids editing, and exceptionHelpVisible is false for it too, so
    // the two are not opposites.
    return in.enableReq && *in.enableReq == 0 && in.active && in.canEdit;
}

bool exceptionHelpVisible(std::optional<std::int64_t> enableReq) {
    return enableReq && *enableReq != 0;
}

int enableRequestParam(int nodeType) {
    return nodeType == 95 ? 181 : 407;
}

// ---- layout ---------------------------------------------------------------------------------

namespace {

// The designed window, in twips. Rows 0..3 of the exceptions stand 480 apart; the
// power editors stand in the frame in the order 0, 7, 1, 2 (the two AC delays last,
// so that a DC platform can cut them off the bottom of the frame).
constexpr int kClientWidth = 7440;
constexpr int kRowTop = 780;
constexpr int kRowStep = 480;
constexpr int kEditorStep = 420;

// Coordinates are relative to the parent, so moving a frame later carries its contents along
// without touching their boxes.
void put(Layout& l, const QString& name, int left, int top, int width, int height) {
    l.boxes.insert(name, Box{left, top, width, height, true});
}

// The name must already be in the layout: indexing the hash with an unknown one would insert an
// empty box instead of failing. The same holds for hide.
void moveUp(Layout& l, const QString& name, int d) {
    l.boxes[name].top -= d;
}

void hide(Layout& l, const QString& name) {
    l.boxes[name].visible = false;
}

QString indexed(const char* name, int i) {
    return QString::fromLatin1(name) + QString::number(i);
}

} // namespace

Layout designLayout() {
    Layout l;
    l.clientWidth = kClientWidth;
    put(l, QStringLiteral("exceptionHelp"), 120, 60, 7200, 300);
    put(l, QStringLiteral("lblFaultName"), 120, 420, 3720, 300);
    put(l, QStringLiteral("lblFaultStatus"), 3840, 420, 720, 300);
    put(l, QStringLiteral("lblFaultType"), 4680, 420, 2640, 300);
    for (int i = 0; i < kRows; ++i) {
        // The rows start at 780, 1260, 1740 and 2220.
        const int top = kRowTop + i * kRowStep;
        put(l, indexed("lblFaultNames", i), 120, top, 3720, 450);
        put(l, indexed("pwrStatusLED", i), 3990, top + 30, 360, 360);
        put(l, indexed("faultFrame", i), 4680, top, 2640, 420);
    }
    put(l, QStringLiteral("FieldRadioGrps0"), 120, 2760, 7200, 660);
    put(l, QStringLiteral("pwrParamsFrame"), 120, 3480, 7200, 2040);
    // The -1 entries belong to editors 3 to 6, which stand in the temperature frame and are placed
    // separately below; the loop must not use them.
    const int editorRow[] = {0, 2, 3, -1, -1, -1, -1, 1}; // ParamItems(i) -> row in the frame
    for (int i : {0, 7, 1, 2}) put(l, indexed("ParamItems", i), 240, 300 + editorRow[i] * kEditorStep, 6720, 360);
    put(l, QStringLiteral("tempFrame"), 120, 5640, 7200, 1380);
    put(l, QStringLiteral("Label0"), 240, 300, 3240, 270);
    put(l, QStringLiteral("Label5"), 3720, 300, 3240, 270);
    put(l, QStringLiteral("Label1"), 240, 600, 1380, 270);
    put(l, QStringLiteral("Label2"), 1740, 600, 1380, 270);
    put(l, QStringLiteral("Label3"), 3720, 600, 1380, 270);
    put(l, QStringLiteral("Label4"), 5220, 600, 1380, 270);
    put(l, QStringLiteral("ParamItems3"), 240, 900, 1380, 360);
    put(l, QStringLiteral("ParamItems4"), 1740, 900, 1380, 360);
    put(l, QStringLiteral("ParamItems5"), 3720, 900, 1380, 360);
    put(l, QStringLiteral("ParamItems6"), 5220, 900, 1380, 360);
    l.tempCaption = common::LoadResString(kTextTempFrame);
    // The bottom of the temperature frame plus a margin of 120, 7140 in all; arrangeForPlatform
    // keeps that margin by shrinking the height with every shift.
    l.clientHeight = 5640 + 1380 + 120;
    return l;
}

Layout arrangeForPlatform(const Layout& design, bool hasAC) {
    Layout l = design;
    if (!hasAC) {
        for (int row : {0, 1}) {
            hide(l, indexed("pwrStatusLED", row));
            hide(l, indexed("lblFaultNames", row));
            hide(l, indexed("faultFrame", row));
        }
        hide(l, QStringLiteral("FieldRadioGrps0"));
        // Taken before rows 2 and 3 move, since moving them changes the difference. It is 1770 -
        // 810 = 960, two row steps, which puts row 2 where row 0 stood.
        int d = l.box(QStringLiteral("pwrStatusLED2")).top - l.box(QStringLiteral("pwrStatusLED0")).top;
        for (int row : {2, 3}) {
            moveUp(l, indexed("pwrStatusLED", row), d);
            moveUp(l, indexed("lblFaultNames", row), d);
            moveUp(l, indexed("faultFrame", row), d);
        }
        // The frames below also gain the height of the hidden selector, 960 + 660 = 1620, so the
        // power frame goes from 3480 to 1860.
        d += l.box(QStringLiteral("FieldRadioGrps0")).height;
        moveUp(l, QStringLiteral("pwrParamsFrame"), d);
        moveUp(l, QStringLiteral("tempFrame"), d);
        l.clientHeight -= d;
        hide(l, QStringLiteral("ParamItems1"));
        hide(l, QStringLiteral("ParamItems2"));
        // The two hidden delays are the last rows of the frame, so the distance from editor 7 to
        // editor 2, 1560 - 720 = 840, is the height to cut. The temperature frame and the client
        // area follow by the same amount.
        d = l.box(QStringLiteral("ParamItems2")).top - l.box(QStringLiteral("ParamItems7")).top;
        l.boxes[QStringLiteral("pwrParamsFrame")].height -= d;
        moveUp(l, QStringLiteral("tempFrame"), d);
        l.clientHeight -= d;
    }
    for (const char* name : {"ParamItems5", "ParamItems6", "Label3", "Label4", "Label5", "Label0"})
        hide(l, QString::fromLatin1(name));
    l.tempCaption = common::LoadResString(kTextDriveTemp);
    // Hiding leaves a box's position intact, so Label0 can still be measured: 600 - 300 = 300. The
    // remaining labels and editors rise by that, and the frame and window shrink with them, to a
    // client height of 6840 with AC and 4380 without.
    const int d = l.box(QStringLiteral("Label1")).top - l.box(QStringLiteral("Label0")).top;
    for (const char* name : {"Label1", "Label2", "ParamItems3", "ParamItems4"}) moveUp(l, QString::fromLatin1(name), d);
    l.boxes[QStringLiteral("tempFrame")].height -= d;
    l.clientHeight -= d;
    return l;
}

} // namespace halvane::hvmonitor
