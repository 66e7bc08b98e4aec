#pragma once
// The texts the tuning wizard builds: the rich texts of its pages (complete RTF
// documents in Arial with the Symbol font for bullets), the set-up summary, the
// peak-torque caption and the alert text of the shutdown page.

#include <QtCore/QList>
#include <QtCore/QString>

namespace halvane::WizardTexts {

/// The header every rich text of the wizard starts with.
QString rtfHeader();

/// Step 0: the safety warning (9 point).
QString warningRtf();
/// Step 5: what happens next (10 point), with the list of normal behaviour.
QString aboutToBeginRtf();
/// Step 3: what the auto-tune area is, and the by-hand method.
QString setAreaMainRtf();
QString setAreaSubRtf();
/// Step 12: "Important:" and one bullet per part of warnings, split at "* ".
QString setAreaPowWarnRtf(const QString& warnings);
/// Step 12: the two numbered instructions.
QString setAreaPowInfoRtf();
/// Step 13: disable before finishing; jog first if the load must move.
QString disableRtf();

/// What the summary shows, one value per line of its left column.
struct Summary {
    QString torqueLimitText; ///< the torque limit's display text (without "%")
    bool limitedRotation = true;
    int directionOption = 0; ///< 0 both directions, 1 CW only, 2 CCW only
    double strokeMin = 0;
    double strokeMax = 0;
    double countsPerRev = 0;
};
/// The right column of the summary: four values, two line breaks (CR LF) between them.
QString summaryText(const Summary& s);

/// The peak torque of a motor with torque constant k and peak current i:
/// " N/A" when k is 0, else "<oz-in> (oz-in); <N-m> (N-m)".
QString peakTorqueText(double k, double i);

/// One field of the alert register.
struct AlertField {
    int number = 0;
    QString description;
    bool set = false;
};
/// "[n]: description" of every set field, joined by ", "; empty when none is set.
QString alertText(const QList<AlertField>& fields);
/// What the shutdown page shows when no alert is set.
QString noAlertsText();

/// The run page's "Current step:" line for the tuner's state text ("MAJOR: MINOR", as
/// TuneStateEnumStr gives it): the phase the run is in, in words ("Tuning Kv and Kp",
/// "Complete", "Stopped" after a stop); an unknown phase by its name in sentence case.
/// Empty for a tuner that has not run yet (": ").
QString tuneStepText(const QString& enumStr);
/// The run page's state while the run is paused: "Paused".
QString pausedText();

} // namespace halvane::WizardTexts
