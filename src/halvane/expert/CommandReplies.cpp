/*
 * Turns node choices, command replies and operating-mode texts into what a console shows or
 * allows. Both reply functions read the text with readNumber and format it with hexOf, so the
 * double-click form and the bracketed suffix agree on rounding and range. An empty string from
 * hexOf means there is no 32-bit form; the toggle then returns the reply unchanged and the suffix
 * is empty. Nothing here keeps state between calls.
 */
#include "halvane/expert/CommandReplies.h"

#include <cmath>

namespace halvane {

namespace {

/// Reads text as a number the way the program's number conversion does; false if it is none.
bool readNumber(const QString& text, double& out) {
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    out = t.toDouble(&ok);
    return ok && std::isfinite(out);
}

QString hexOf(double value) {
    const double r = std::nearbyint(value);
    // The range runs from the lowest signed to the highest unsigned 32-bit value, so -1 and
    // 4294967295 both give 0xFFFFFFFF.
    if (r < -2147483648.0 || r > 4294967295.0)
        return QString();
    const quint32 bits = r < 0 ? quint32(qint32(r)) : quint32(qint64(r));
    return QStringLiteral("0x") + QString::number(bits, 16).toUpper();
}

} // namespace

int clampNodeIndex(int selected, int count) {
    // With 40 nodes usable is 32, so a stored 35 becomes 31; a negative index passes through
    // unchanged.
    const int usable = std::min(count, 32);
    if (selected >= usable)
        return usable - 1;
    return selected;
}

QString toggleReplyDisplay(const QString& reply) {
    if (reply.isEmpty())
        return reply;
    if (reply.startsWith(QLatin1String("0x"))) {
        const QString digits = reply.mid(2);
        bool ok = false;
        const quint32 v = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8)
            return reply;
        // The digit count picks the width, leading zeros included: 0xFFFF gives -1, 0x0000FFFF
        // gives 65535.
        const qint64 value = digits.size() <= 4 ? qint64(qint16(quint16(v))) : qint64(qint32(v));
        return QString::number(value);
    }
    double d = 0;
    if (!readNumber(reply, d))
        return reply;
    const QString hex = hexOf(d);
    return hex.isEmpty() ? reply : hex;
}

QString replyHexSuffix(const QString& reply) {
    double d = 0;
    if (!readNumber(reply, d))
        return QString();
    const QString hex = hexOf(d);
    return hex.isEmpty() ? QString() : QStringLiteral("  [%1]").arg(hex);
}

} // namespace halvane

namespace halvane {

bool zeroAllowed(const QString& t, bool haveMode) {
    if (!haveMode)
        return true;
    // Tested before the refused modes, so a text that contains both still allows zeroing.
    if (t.contains(QLatin1String("Sensor Position")))
        return true;
    for (const char* mode : {"Absolute Position", "Incremental Distance", "Step and Direction", "Pulse Burst Positioning"})
        if (t.contains(QLatin1String(mode)))
            return false;
    return true;
}

int processPercent(double t1, double t3) {
    if (t1 == 0)
        return 0;
    const double q = std::nearbyint(100.0 * t3 / t1);
    // Checked before the cast, because converting a double outside the range of int is undefined.
    if (!std::isfinite(q) || q < -2147483648.0 || q > 2147483647.0)
        return 0;
    return q > 100 ? 100 : int(q);
}

} // namespace halvane
