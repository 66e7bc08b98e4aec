/*
 * Turns plain numbers, flags and texts into the colours, captions and marker positions of the
 * motor-status displays, without touching a widget. The free functions keep no state between
 * calls. HeldLight and CursorDifference do carry state from tick to tick, so each light and each
 * cursor pair needs its own object. Within a tick, beforeCountdown runs ahead of countdown,
 * because it refills the hold that countdown uses up.
 */
#include "panels/scope/ScopeStatusRules.h"

#include "common/StringTable.h"
#include "netlib/api/NumberFormat.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <QtCore/QStringList>

#include <algorithm>
#include <cmath>

namespace panels::scopepanel {

namespace {
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kBlack(0, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kAmber(255, 240, 0);
const QColor kMagenta(255, 0, 255);
} // namespace

// Read from the palette on each call, unlike the fixed colours above, so a changed palette shows
// in the next result.
QColor faceColour() {
    return QGuiApplication::palette().color(QPalette::Button);
}

QColor buttonTextColour() {
    return QGuiApplication::palette().color(QPalette::ButtonText);
}

LabelColours onlineColours(int nodeState) {
    switch (nodeState) {
    case 1:
        return {faceColour(), kBlack};
    case 2: case 6: case 8: case 9: case 14: case 15: case 16:
        return {kYellow, kBlack};
    case 3: case 12: case 13: case 17: case 20: case 23:
        return {kGreen, buttonTextColour()};
    case 4:
        return {kAmber, kRed};
    case 10: case 11: case 18: case 19: case 25: case 26:
        return {kYellow, kRed};
    case 21:
        return {kRed, QColor(255, 255, 255)};
    case 24:
        return {kAmber, QColor(0, 190, 0)};
    default:
        return {kMagenta, buttonTextColour()};
    }
}

OfflineDisplay offlineDisplay(bool initializing, bool foundExar) {
    if (initializing) return {common::LoadResString(17008), {kYellow, kBlack}};
    if (foundExar) return {common::LoadResString(17015), {kYellow, kBlack}};
    return {common::LoadResString(17006), {faceColour(), kBlack}};
}

// ---- status lights -----------------------------------------------------------

HeldLight::Paint HeldLight::beforeCountdown(bool on, bool& show, bool& anyActive) {
    // show is rewritten on every call, but anyActive is only ever set to true, so one flag can
    // gather several lights once the caller has cleared it.
    Paint paint = Paint::Unchanged;
    show = false;
    if (changed) {
        hold = HoldTicks;
        if (on) {
            show = true;
            anyActive = true;
            paint = Paint::Active;
        } else {
            paint = Paint::Fading; // keeps its visibility, fades to the face colour
        }
        changed = false;
    }
    // A condition that stays on refills the hold each tick, so the count runs down only after it
    // ends. With one countdown per tick, the tick reporting the end leaves 49, the fiftieth leaves
    // 0, and the next returns false.
    if (on) {
        hold = HoldTicks;
        anyActive = true;
    }
    return paint;
}

bool HeldLight::countdown(bool& anyActive) {
    if (hold > 0) {
        --hold;
        anyActive = true;
        return true;
    }
    return false;
}

// ---- shutdown text -------------------------------------------------------------

QString shutdownText(const QList<AlertField>& fields) {
    static const QStringList kMoveOnly = {QStringLiteral("Move Underrun"), QStringLiteral("Travel Past Home"),
                                          QStringLiteral("Travel Past Max"), QStringLiteral("Move Target to Large")};
    QString text;
    for (const AlertField& f : fields) {
        if (kMoveOnly.contains(f.name)) continue;
        if (f.value == 0) continue;
        if (!text.isEmpty()) text += QStringLiteral(", ");
        // A field without a description is named by its field name.
        if (f.description.isEmpty()) {
            text += f.name;
            continue;
        }
        // Only the last part is dropped, and the parts kept are joined by a bare hyphen: "A - B -
        // C" becomes "A-B".
        const QStringList parts = f.description.split(QStringLiteral(" - "));
        if (parts.size() == 1)
            text += parts.first();
        else
            text += parts.mid(0, parts.size() - 1).join(QLatin1Char('-'));
    }
    return text;
}

// ---- input captions ------------------------------------------------------------

InputCaptions inputCaptions(std::int64_t opMode, std::int64_t stepFormat, std::int64_t invertDir,
                            std::int64_t inA) {
    if (opMode != 11)
        return {common::LoadResString(8002), common::LoadResString(8003), QStringLiteral("inputA"), QStringLiteral("inputB")};
    if (stepFormat != 0)
        return {common::LoadResString(8142), common::LoadResString(8143), QStringLiteral("quadA"), QStringLiteral("quadB")};
    // Exclusive or: a set invertDir swaps the two texts. With inA 1 and invertDir 0 string 8021 is
    // picked; with both 1 it is 8020.
    const bool cw = (inA != 0) != (invertDir != 0);
    return {cw ? common::LoadResString(8021) : common::LoadResString(8020), common::LoadResString(8131), QStringLiteral("dir"),
            QStringLiteral("step")};
}

// ---- input-function texts ------------------------------------------------------

QString buildInputWarningText(std::uint16_t functionBits, const InputFunctionRegisters& regs,
                              const TextLookup& lookup) {
    // Without atHome the result is empty whatever bits are set, not just for bit 11, which reads
    // atHome below with no check of its own.
    if (!regs.atHome) return {};
    QString text;
    for (int i = 0; i < 16; ++i) {
        if (!(functionBits & (1u << i))) continue;
        const std::optional<QString> bitText = lookup(7250 + i);
        if (!bitText) continue; // this panel gives such a bit no meaning
        const bool limitBit = i == 12 || i == 14;
        const std::optional<InputSense>& pos = i == 12 ? regs.trqLimPos : regs.inLimPos;
        const std::optional<InputSense>& neg = i == 12 ? regs.trqLimNeg : regs.inLimNeg;
        if (limitBit && (!pos || !neg)) continue; // the node cannot say which direction
        // Comes after the checks that skip a bit, so a skipped one leaves no stray separator.
        if (!text.isEmpty()) text += QStringLiteral("; ");
        text += *bitText;
        if (i == 11) {
            text.replace(QStringLiteral("#pol#"), regs.atHome->on == 1 ? QStringLiteral("on") : QStringLiteral("off"));
        } else if (limitBit) {
            std::int64_t InputSense::*field = nullptr;
            // On is tried before off, and the sense chosen also decides the direction. For bit 12,
            // pos on 1 with neg off 1 gives "on" and CCW, since only pos has on set; on 1 in both
            // gives "CW & CCW".
            if (pos->on == 1 || neg->on == 1) {
                text.replace(QStringLiteral("#pol#"), QStringLiteral("on"));
                field = &InputSense::on;
            } else if (pos->off == 1 || neg->off == 1) {
                text.replace(QStringLiteral("#pol#"), QStringLiteral("off"));
                field = &InputSense::off;
            }
            if (field) {
                const bool inPos = (*pos).*field == 1;
                const bool inNeg = (*neg).*field == 1;
                QString dir;
                if (i == 12)
                    dir = inPos && inNeg ? QStringLiteral("CW & CCW") : inPos ? QStringLiteral("CCW") : QStringLiteral("CW");
                else
                    dir = inPos ? QStringLiteral("CCW") : QStringLiteral("CW");
                text.replace(QStringLiteral("#dir#"), dir);
            }
        }
    }
    return text;
}

// ---- RMS -----------------------------------------------------------------------

RmsBar rmsBar(double fast, double slow) {
    RmsBar bar;
    const double level = std::max(fast, slow);
    // Rounding down comes before the colour choice: 90.9 becomes 90 and keeps the middle colour,
    // 91 turns red. A level of 130 is captioned "130%" while barValue stops at 100. A level that
    // is not finite counts as 0.
    bar.percent = std::isfinite(level) ? static_cast<std::int64_t>(std::floor(level)) : 0;
    bar.barValue = static_cast<int>(std::clamp<std::int64_t>(bar.percent, 0, 100));
    bar.caption = QString::number(bar.percent) + QLatin1Char('%');
    if (bar.percent < 80)
        bar.colour = QColor(0, 240, 0);
    else if (bar.percent <= 90)
        bar.colour = QColor(192, 192, 0);
    else
        bar.colour = kRed;
    return bar;
}

int rmsMarkerInset(int borderWidthPixels, double twipsPerPixel) {
    // Dividing by 2.0 keeps the half pixel of an odd width. At 15 twips per pixel, width 1 gives
    // 37.5, rounded to 38, and width 3 gives 52.5, rounded to 52.
    return static_cast<int>(roundHalfEven((borderWidthPixels / 2.0 + 2) * twipsPerPixel));
}

double rmsMarkerX(double barLeft, double barWidth, int inset, double peak) {
    // The bar holds 0 to 100 %: a peak above it (or a negative one) marks the bar's end, never
    // a place outside the bar.
    const double shown = std::isfinite(peak) ? std::clamp(peak, 0.0, 100.0) : 0.0;
    // The inset comes off both ends of the travel. With left 0, width 1000 and inset 38, peak 0
    // gives 38, 50 gives 500 and 100 gives 962.
    return barLeft + inset + (barWidth - 2.0 * inset) * shown / 100.0;
}

// ---- position readout ----------------------------------------------------------

PositionRule positionRule(const QString& mode) {
    const struct {
        const char* contains;
        PositionRule rule;
    } rules[] = {{"Sensor Position", {true, true}},        {"Absolute Position", {true, false}},
                 {"Incremental Distance", {true, false}},  {"Quadrature", {true, false}},
                 {"Step and Direction", {true, false}},    {"Pulse Burst Positioning", {true, false}},
                 {"Tuning", {true, true}},                 {"Software Command", {true, true}}};
    // The first match wins in a case-sensitive substring search, so table order decides for a text
    // that holds two of the entries.
    for (const auto& r : rules)
        if (mode.contains(QLatin1String(r.contains))) return r.rule;
    return {false, true};
}

// ---- cursor difference --------------------------------------------------------

std::optional<QString> CursorDifference::step(std::optional<double> x1, std::optional<double> x2,
                                              const QString& format) {
    if (!x1 || !x2) return QStringLiteral("[n/a]");
    if (*x1 == lastX1 && *x2 == lastX2) return std::nullopt;
    lastX1 = *x1;
    lastX2 = *x2;
    // Signed, second cursor minus first: 1.0 after 2.5 gives -1.5.
    const double diff = *x2 - *x1;
    return format.isEmpty() ? QString::number(diff) : netlib::NumberFormat::FormatNumber(diff, format);
}

// ---- helpers -------------------------------------------------------------------

std::int64_t roundHalfEven(double v) {
    // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
    // 4. The value must be finite and fit 64 bits, or the cast is undefined.
    return static_cast<std::int64_t>(std::nearbyint(v));
}

QString velocityUnit(QString unit) {
    return unit.replace(QStringLiteral("/sec"), QStringLiteral("/s"));
}

} // namespace panels::scopepanel
