/*
 * Turns its arguments into plain values and small models and keeps no state between calls, so the
 * panel may use these functions in any order. Numbers that cannot be used, such as a zero sample
 * period or a NaN location, give a fixed fallback instead of reaching a division or an integer
 * cast. The two list builders share one pattern: offered items first, then a synthetic entry if
 * the current value is not among them, so the selection always points at an entry.
 */
#include "panels/scope/osc/OscMath.h"

#include "netlib/api/NumberFormat.h"

#include <cmath>

namespace panels::osc {

double cursorDisplayValue(double fullScale, double value) {
    // For full scale 3000 the logarithm is 3.47, the exponent 1 and the step 10, so a value of
    // 0.4567 gives 1370.1 and shows as 1370. Zero or less has no usable logarithm to cast, hence
    // the fixed exponent.
    const int e = fullScale > 0 ? static_cast<int>(std::trunc(std::log10(fullScale))) - 2 : 3;
    const double v = fullScale * value;
    const double step = std::pow(10.0, e);
    return std::nearbyint(v / step) * step; // ties to even
}

QString cursorValueText(double fullScale, double value, const QString& format) {
    QString text = netlib::NumberFormat::FormatNumber(cursorDisplayValue(fullScale, value), format);
    // The test is on the normalised value, whatever its sign and full scale: -1.0 gets the mark,
    // 0.99 does not.
    if (std::abs(value) >= 0.998046875) text += QLatin1Char('?');
    return text;
}

QString captionRtf(const QString& heading, const QString& detail) {
    // 8.25 + 8.25 = 16.5 and 8.25 x 0.02 x 80 = 13.2, both rounded halves to even.
    const int first = static_cast<int>(std::nearbyint(8.25 + 8.25));
    const int second = static_cast<int>(std::nearbyint(8.25 * 0.02 * 80));
    // Both texts are inserted unescaped, so a brace or backslash in them would be read as RTF. The
    // space after each size ends the control word.
    return QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
                          "{\\f2\\fnil\\fcharset2 Symbol;}}\r\n") +
           QStringLiteral("\\viewkind4") + QStringLiteral("\\pard\\slmult1\\i0\\ql\\b1") + QStringLiteral("\\fs") +
           QString::number(first) + QLatin1Char(' ') + heading + QStringLiteral("\\par") +
           QStringLiteral("\\slmult1\\b0") + QStringLiteral("\\fs") + QString::number(second) + QLatin1Char(' ') +
           detail + QStringLiteral("\\par") + QStringLiteral("}");
}

double clampTriggerLocation(double location) {
    if (location > 1) return 1;
    // Written as a negated comparison so that NaN, which fails every comparison, also ends at 0.
    if (!(location >= 0)) return 0;
    return location;
}

TriggerOptions triggerOptionsFor(double location) {
    static const double kPercents[] = {10, 50, 90};
    TriggerOptions o;
    // The tolerance absorbs rounding in the stored fraction: 0.5004 still selects option 1, while
    // 0.502 matches nothing.
    for (int i = 0; i < 3; ++i)
        if (std::abs(kPercents[i] / 100.0 - location) < 0.001) {
            o.selected = i;
            return o;
        }
    o.selected = 0;
    // Whole percent, so 0.126 is captioned 13.
    o.caption0 = QString::number(std::nearbyint(location * 100), 'f', 0);
    return o;
}

ShowPlacement placeCursorsForShow(double tb, double loc, double offset, double x1, double x2) {
    // The sweep spans ten divisions with the trigger at time 0. With 5 ms per division, location
    // 0.1 and no offset it runs from -5 to 45, and the cursors would go to 5 and 35.
    const double left = -10 * tb * loc - offset;
    const double right = 10 * tb * (1 - loc) - offset;
    const bool tooClose = std::abs(x1 - x2) <= tb * 0.1;
    auto inside = [&](double x) { return x >= left && x <= right; };
    ShowPlacement p;
    if (!inside(x1) || tooClose) p.x1 = left + 2 * tb;
    if (!inside(x2) || tooClose) p.x2 = left + 8 * tb;
    return p;
}

long sampleIndexAt(double time, double dataStart, double period) {
    if (period == 0 || !std::isfinite(time)) return 0;
    const double i = std::nearbyint((time - dataStart) / period);
    // The negated test also catches NaN and keeps the cast within a 32-bit long. Times before the
    // start give negative indexes, which callers must reject.
    if (!(std::abs(i) < 2e9)) return -1;
    return static_cast<long>(i);
}

QString hotKeyTag(int variable) {
    switch (variable) {
    case 27: return QStringLiteral(" [F3]");
    case 3: return QStringLiteral(" [F4]");
    case 35: return QStringLiteral(" [F5]");
    case 15: return QStringLiteral(" [F6]");
    default: return {};
    }
}

namespace {
int toInt(double v) {
    const double r = std::nearbyint(v);
    return std::abs(r) < 2e9 ? static_cast<int>(r) : 0;
}
} // namespace

ListModel variableList(const NamedItems& variables, double current, const QString& internalText) {
    ListModel m;
    for (const auto& [number, name] : variables) {
        m.entries.push_back({name + hotKeyTag(number), number, false});
        if (number == current) m.selected = static_cast<int>(m.entries.size()) - 1;
    }
    // An empty list also ends here, with the synthetic entry at index 0.
    if (m.selected < 0) {
        m.entries.push_back({internalText + QString::number(current), toInt(current), true});
        m.selected = static_cast<int>(m.entries.size()) - 1;
    }
    return m;
}

ListModel filterList(const NamedItems& filters, double current, const QString& filterText) {
    ListModel m;
    for (const auto& [number, name] : filters) {
        m.entries.push_back({name, number, false});
        // A current value of 2.2 is 0.2 away from filter 2, so it does not match and gets a
        // synthetic entry whose data is 2.
        if (std::abs(current - number) < 0.1) m.selected = static_cast<int>(m.entries.size()) - 1;
    }
    if (m.selected < 0) {
        m.entries.push_back({filterText + QString::number(current), toInt(current), true});
        m.selected = static_cast<int>(m.entries.size()) - 1;
    }
    return m;
}

int findTagged(const ListModel& list, const QString& tag) {
    for (int i = 0; i < static_cast<int>(list.entries.size()); ++i)
        if (list.entries[i].text.contains(tag, Qt::CaseSensitive)) return i;
    return -1;
}

SectionLayout sectionLayout(ScopeState state) {
    // Laid-out places (twips): motor status 195 + 540; the scope section from 825; the advanced
    // button 615 below its top, 240 high; the advanced frame 870 below its top, its strip chart
    // 210 below the frame's top; frame text 195 high.
    constexpr int kMotorBottom = 195 + 540, kAdvCmdTop = 615 + kScopeSectionTwips, kAdvCmdHeight = 240;
    constexpr int kAdvFrameTop = 870 + kScopeSectionTwips, kAdvFrameBottom = kAdvFrameTop + kAdvancedSectionTwips;
    constexpr int kStripTop = 210, kTextHeight = 195;
    SectionLayout l;
    l.state = state;
    switch (state) {
    case SCOPE_NONE:
        l.frameTextTop = kMotorBottom;
        break;
    case SCOPE_SHOW:
        l.scopeShown = l.advButtonShown = l.scopeButtonMinus = true;
        l.frameTextTop = kAdvCmdTop + kAdvCmdHeight;
        break;
    case SCOPE_PLUS_STRIP_CHART:
        l.scopeShown = l.advButtonShown = l.scopeButtonMinus = l.advancedShown = l.advButtonMinus = true;
        l.advButtonTop = kAdvFrameTop + kStripTop;
        l.frameTextTop = kAdvFrameBottom;
        break;
    }
    // The heights come to 990 with nothing shown, 6360 with the scope and 8265 with the strip
    // chart as well.
    l.frameHeight = l.frameTextTop + kTextHeight + 60;
    return l;
}

ScopeState afterScopeButton(ScopeState s) { return s == SCOPE_NONE ? SCOPE_SHOW : SCOPE_NONE; }
ScopeState afterAdvancedButton(ScopeState s) {
    if (s == SCOPE_NONE) return s; // the advanced button is hidden then
    return s == SCOPE_SHOW ? SCOPE_PLUS_STRIP_CHART : SCOPE_SHOW;
}

} // namespace panels::osc
