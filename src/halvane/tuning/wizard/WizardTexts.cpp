/*
 * Builds the wizard's wording as strings, with no state kept between calls. The page texts are RTF
 * assembled by hand: each starts with rtfHeader, which opens the document's group, and must end
 * with the brace that closes it. Lists go through bullet, whose font numbers refer to the header's
 * font table. The summary, torque, alert and tuning-step texts are plain text made from values the
 * caller has already read.
 */
#include "halvane/tuning/wizard/WizardTexts.h"

#include "halvane/phases/TuningPhases.h"
#include "netlib/api/NumberFormat.h"

#include <QtCore/QStringList>

namespace halvane::WizardTexts {

namespace {

using netlib::NumberFormat::FormatNumber;

const QString kCrLf = QStringLiteral("\r\n");

/// One bulleted paragraph in the Symbol font's bullet.
QString bullet(const QString& text, int halfPoints) {
    // The bullet is given twice: \pntext holds literal text for readers without \pn support, and
    // the \pn group describes it for those that have it. The indents of -360 and 360 twips hang
    // the bullet a quarter inch left of the text. The text goes in as raw RTF, so a brace or
    // backslash in it acts as markup. It is also the last argument filled in, so a percent sign in
    // it, as in "up to 90%", is not taken for a place marker.
    return QStringLiteral("\\pard{\\pntext\\f2\\'B7\\tab}{\\*\\pn\\pnlvlblt\\pnf2\\pnindent0{\\pntxtb\\'B7}}"
                          "\\fi-360\\li360\\f0\\fs%1 %2\\par\r\n")
        .arg(halfPoints)
        .arg(text);
}

} // namespace

QString rtfHeader() {
    // The outer brace stays open here for the caller to close. Font 0 is the default; font 2 needs
    // the symbol character set (\fcharset2) for code B7 to show as a bullet.
    return QStringLiteral(
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Arial;}"
        "{\\f2\\fnil\\fcharset2 Symbol;}}\r\n");
}

QString warningRtf() {
    // RTF sizes are in half points, so \fs18 is 9 point. The space after \b0 only ends the control
    // word, so the full stop follows DEATH directly.
    return rtfHeader() +
           QStringLiteral(
               "\\viewkind4\\uc1\\pard\\f0\\fs18 Brixel motors generate a substantial amount of power for "
               "their "
               "size. Do NOT continue with this process unless you are qualified to evaluate whether your "
               "mechanics are built and sized properly, and have done so.\\par\r\n\\par\r\n"
               "IMPROPERLY USED, OR UPON MALFUNCTION, BRIXEL CAN CAUSE SIGNIFICANT DAMAGE, \\b PERSONAL "
               "INJURY "
               "OR DEATH\\b0 .\\par\r\n\\par\r\n"
               "Be sure to stay completely clear of Brixel and all mechanics while Brixel has power applied "
               "(whether it's enabled or disabled). Wear safety glasses, and other safety gear as "
               "appropriate, "
               "and take all appropriate safety precautions for your circumstances.\\par\r\n}");
}

QString aboutToBeginRtf() {
    QString rtf = rtfHeader();
    // The \pard after the centred heading clears \qc, which would otherwise carry over to the next
    // paragraph.
    rtf += QStringLiteral(
        "\\viewkind4\\uc1\\pard\\f0\\fs20 The Brixel auto-tuner explores all the boundaries of your system's "
        "dynamics in order to create a high-performance and stable tuning file. To do so, the motor will "
        "make a "
        "sequence of moves; some will be abrupt and forceful; some may generate significant noise (whining, "
        "buzzing, etc.).\\par\r\n\\par\r\n"
        "\\pard\\qc\\b The following behavior is normal:\\b0\\par\r\n\\pard\\par\r\n");
    const QStringList items = {
        QStringLiteral("High-pitched squeals"),
        QStringLiteral("Low-pitched grunts"),
        QStringLiteral("Fast, abrupt moves that ring"),
        QStringLiteral("Slow, uneven looking moves"),
        QStringLiteral("Buzzing"),
        QStringLiteral("Pauses of unequal length (up to 20 seconds)"),
        QStringLiteral("Short moves and long moves up to 90% of the auto-tune area you have set"),
    };
    for (const QString& item : items)
        rtf += bullet(item, 20);
    // This \pard drops the hanging indent left by the last bullet, so the closing paragraph starts
    // at the margin again.
    rtf += QStringLiteral(
        "\\pard\\par\r\n\\f0\\fs20 Brixel auto-tuning is a comprehensive process. Full refinement "
        "typically takes 10-15 minutes; systems with mechanical resonances may take up to 30 "
        "minutes.\\par\r\n}");
    return rtf;
}

QString setAreaMainRtf() {
    // Two spaces follow \i0 on purpose: the first ends the control word and only the second is
    // shown. With one, "least" and "45" would run together.
    return rtfHeader() +
           QStringLiteral(
               "\\viewkind4\\uc1\\pard\\f0\\fs18 Show Brixel where it is free to perform auto-tuning. "
               "Ideally, you should show Brixel the entire range of possible motion, but Brixel must "
               "have \\i at least\\i0  45 shaft degrees of free range to properly operate.\\par\r\n}");
}

QString setAreaSubRtf() {
    return rtfHeader() +
           QStringLiteral(
               "\\viewkind4\\uc1\\pard\\f0\\fs18 This method is recommended if the mechanical axis or "
               "motor shaft is easy to \\i safely\\i0  move by hand (and won't move or fall when you let "
               "go).\\par\r\n}");
}

QString setAreaPowWarnRtf(const QString& warnings) {
    QString rtf = rtfHeader() + QStringLiteral("\\viewkind4\\uc1\\pard\\f0\\fs18\\b Important:\\b0\\par\r\n");
    // "* First* Second" splits into an empty part, "First" and "Second", giving two bullets. Text
    // before the first marker gets a bullet of its own, and an empty input leaves just the
    // heading. The marker must not occur inside a warning, as it would split it in two.
    const QStringList parts = warnings.split(QStringLiteral("* "));
    for (int i = 0; i < parts.size(); ++i) {
        if (i == 0 && parts[i].isEmpty()) continue; // the empty part before the first "* "
        rtf += bullet(parts[i].trimmed(), 16);
    }
    return rtf + QStringLiteral("}");
}

QString setAreaPowInfoRtf() {
    // The second instruction has no \pard, so it inherits the hanging indent and the spacing set
    // for the first. The \tab after each number moves the text to that indent.
    return rtfHeader() +
           QStringLiteral(
               "\\viewkind4\\uc1\\pard\\fi-300\\li300\\sa60\\f0\\fs18 1)\\tab Enable the motor by holding "
               "down the \"Ctrl\" key on your keyboard (releasing the Ctrl key will disable the "
               "motor)\\par\r\n"
               "2)\\tab Click the CW or CCW buttons to drive the axis to both ends of its stroke (or at "
               "least until the bar graph turns yellow). If the motor is moving too slowly, increase the "
               "maximum speed setting a little at a time.\\par\r\n}");
}

QString disableRtf() {
    return rtfHeader() +
           QStringLiteral(
               "\\viewkind4\\uc1\\pard\\f0\\fs18 Brixel must be disabled prior to finishing "
               "auto-tuning.\\par\r\n\\par\r\n"
               "If you want to move the motor to a different spot before disabling (for example, to "
               "move a vertical load to the bottom of its stroke so it doesn't fall), use the jog "
               "buttons below \\i before\\i0  pressing Disable.\\par\r\n}");
}

QString summaryText(const Summary& s) {
    QStringList lines;
    // The order of the lines is fixed, as each value must stand beside its label in the left
    // column: torque limit, limited rotation, single direction, then stroke.
    lines << s.torqueLimitText + QStringLiteral("%");
    lines << (s.limitedRotation ? QStringLiteral("Yes ") : QStringLiteral("No "));
    // Any option other than 0 or 1 reads as CCW only.
    lines << (s.directionOption == 0   ? QStringLiteral("No (bi-directional)")
              : s.directionOption == 1 ? QStringLiteral("Yes (CW only)")
                                       : QStringLiteral("Yes (CCW only)"));
    // The division needs a countsPerRev other than 0 when rotation is limited; with unlimited
    // rotation the stroke fields are not read. A stroke from -2000 to 14000 at 8000 counts per
    // revolution shows as 2.0 revolutions.
    if (s.limitedRotation)
        lines << FormatNumber((s.strokeMax - s.strokeMin) / s.countsPerRev, QStringLiteral("#,###.0")) +
                     QStringLiteral(" revolutions");
    else
        lines << QStringLiteral("Unlimited");
    return lines.join(kCrLf + kCrLf);
}

QString peakTorqueText(double k, double i) {
    if (k == 0) return QStringLiteral(" N/A");
    // Both figures come from the same unrounded product. With k = 10 and i = 20 it is 270.48,
    // shown as 270 oz-in and 1.91 N-m.
    const double ozIn = 1.3524 * k * i;
    return FormatNumber(ozIn, QStringLiteral("#,###")) + QStringLiteral(" (oz-in); ") +
           FormatNumber(ozIn * 0.00706155183333, QStringLiteral("#,###.00")) + QStringLiteral(" (N-m)");
}

QString alertText(const QList<AlertField>& fields) {
    QString text;
    for (const AlertField& f : fields) {
        if (!f.set) continue;
        // The separator goes in front of a later entry, so skipped fields leave no stray comma.
        // With 3 and 9 set and 7 clear the result is "[3]: ..., [9]: ...".
        if (!text.isEmpty()) text += QStringLiteral(", ");
        text += QStringLiteral("[%1]: %2").arg(f.number).arg(f.description);
    }
    return text;
}

QString noAlertsText() {
    return QStringLiteral("No Alerts");
}

QString pausedText() {
    return QStringLiteral("Paused");
}

QString tuneStepText(const QString& enumStr) {
    // How the run's ends are worded; the phases' words are their descriptors'.
    static const struct {
        const char* state;
        const char* words;
    } kEnds[] = {
        {"COMPLETE", "Complete"},
        {"IDLE", "Stopped"},
        {"ERROR", "Stopped"},
    };
    // Only the part before the first colon names the phase; the minor state after it is dropped.
    const QString phase = enumStr.section(QLatin1Char(':'), 0, 0).trimmed();
    if (phase.isEmpty()) return {};
    // Phase descriptors are searched before the run's ends, and the match is exact, including
    // case. A phase may have a second name for a retune; without words of its own it shares the
    // phase's ordinary ones.
    for (const PhaseInfo* p : tuningPhaseInfos()) {
        if (phase == QLatin1String(p->name)) return QString::fromLatin1(p->words);
        if (p->retuneName && phase == QLatin1String(p->retuneName))
            return QString::fromLatin1(p->retuneWords ? p->retuneWords : p->words);
    }
    for (const auto& e : kEnds)
        if (phase == QLatin1String(e.state)) return QString::fromLatin1(e.words);
    // A phase missing from both tables still gets a readable line: "SOME_PHASE" becomes "Some
    // phase". Indexing the first character relies on the empty check above.
    QString words = phase.toLower().replace(u'_', u' ');
    words[0] = words[0].toUpper();
    return words;
}

} // namespace halvane::WizardTexts
