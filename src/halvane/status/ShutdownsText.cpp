/*
 * Builds the rich text that lists a node's latched alerts, and decides the error light and the
 * text box's size. latchedDescriptions collects the descriptions from a register, and alertsRtf
 * splits each into a name and an explanation and escapes both before placing them among the
 * control words.
 */
#include "halvane/status/ShutdownsText.h"

#include "halvane/status/StatusLegendText.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/ValueObj.h"

#include <algorithm>

namespace halvane::ShutdownsText {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The leading \pard resets the paragraph settings, so the indent of a preceding alert does not
// carry into the heading.
QString heading(const QString& title) {
    return QStringLiteral("\\pard\\sa100\\sl276\\slmult1\\lang9\\i0\\b\\fs24 ") + title + QStringLiteral("\\par") + kCrLf;
}

// A description is plain text: the characters RTF reads as control words and
// groups are written escaped, so a brace in a description cannot end the text.
QString rtfEscaped(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        // Escaping goes character by character, so an added backslash is never escaped again:
        // "a{b" becomes "a\{b".
        if (c == QLatin1Char('\\') || c == QLatin1Char('{') || c == QLatin1Char('}')) out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

std::pair<QString, QString> splitDescription(const QString& description) {
    // The last hyphen divides, so "Over-Speed - Too fast" gives "Over-Speed " and "Too fast"; only
    // the second part is trimmed. Without a hyphen the whole text is the name and alertsRtf writes
    // an empty second paragraph.
    const qsizetype at = description.lastIndexOf(QLatin1Char('-'));
    if (at < 0) return {description, QString()};
    return {description.left(at), description.mid(at + 1).trimmed()};
}

QStringList latchedDescriptions(const netlib::ValueObj* reg) {
    QStringList out;
    for (const netlib::FieldObj* f : StatusLegendText::latchedFields(reg)) out << f->FieldDescription();
    return out;
}

QString alertsRtf(const QStringList& latched) {
    QString text = QStringLiteral("{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 "
                                  "Arial;}{\\f2\\fnil\\fcharset2 Symbol;}}") +
                   kCrLf + QStringLiteral("\\viewkind4\\uc1") + heading(QStringLiteral("Current Alerts"));
    for (const QString& description : latched) {
        const auto [head, tail] = splitDescription(description);
        text += QStringLiteral("\\pard{\\pntext\\f1\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf1\\pnindent0{\\pntxtb\\'B7}}"
                               "\\sl276\\slmult1\\b\\i0\\fs20 ") +
                rtfEscaped(head) + QStringLiteral("\\par") + kCrLf;
        text += QStringLiteral("\\pard\\li180\\sa100\\sl276\\slmult1\\i\\b0\\fs16 ") + rtfEscaped(tail) +
                QStringLiteral("\\par") + kCrLf;
    }
    text += heading(QStringLiteral("Alert History"));
    // Closes the group opened by the header; without it the document would be incomplete.
    text += QStringLiteral("}") + kCrLf;
    return text;
}

bool userErrorLight(int latchedCount, std::optional<long long> hwFailure) {
    // A nonzero hardware failure keeps this light off even with alerts latched; an absent value
    // counts as no failure.
    return latchedCount > 0 && (!hwFailure || *hwFailure == 0);
}

QRect alertBoxTwips(int innerWidth, int innerHeight) {
    constexpr int kLeft = 120;
    constexpr int kTop = 540;
    constexpr int kMargin = 120;
    // An inner size of 5000 by 3000 gives 4760 by 2340; a window smaller than the margins gives 0,
    // not a negative size.
    return {kLeft, kTop, std::max(0, innerWidth - kLeft - kMargin), std::max(0, innerHeight - kTop - kMargin)};
}

} // namespace halvane::ShutdownsText
