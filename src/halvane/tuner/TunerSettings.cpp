/*
 * Keeps the tuner's settings as value objects that load from the settings store and write later
 * changes back to it. One table describes them; create builds the objects from it and connects
 * their change signals, and changed saves the new value and refreshes the amplitude derived from
 * two of them. Readers use value, which gives 0 for a setting that has no object, as the stroke
 * limits do after dropStroke.
 */
#include "halvane/tuner/TunerSettings.h"

#include "halvane/foundation/DebuggingFlags.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/api/SkipFailure.h"

#include <cmath>

namespace halvane {

namespace {

/// One row of the settings table: the key name (also the ParamName of the ten
/// thresholds), description, units, display format of the second view, kind code,
/// number tag and default.
struct SettingRow {
    TunerSetting which;
    // Part of the stored key, so its spelling must stay as it is, "Threshhold" included; a
    // corrected key would no longer find the saved value.
    const char* key;
    const char* description; ///< null: StrokeMin and StrokeMax (key only)
    const char* units;
    const char* format;
    int valueType;
    int number;
    // Not used for StrokeMax, whose default is handed to create by the caller.
    double defaultValue;
};

// In the order the binding creates them.
const SettingRow kRows[kTunerSettingCount] = {
    {TunerSetting::StrokeMin, "StrokeMin", nullptr, nullptr, nullptr, 41, 289, 0.0},
    {TunerSetting::StrokeMax, "StrokeMax", nullptr, nullptr, nullptr, 41, 290, 0.0},
    {TunerSetting::ResonMinAmplThresh, "Minimum Resonance Amplitude", "Minimum Resonance Amplitude", nullptr,
     "0.00e-0", 6, 0, 0.006},
    {TunerSetting::ResonMinTrackAmplThresh, "Minimum Tracking Resonance Ampl",
     "Minimum Tracking Resonance Ampl", nullptr, "0.00e-0", 6, 0, 0.001},
    {TunerSetting::ResonThreshDb, "Resonance Threshhold", "Resonance Threshold", "dB", "#,##0.######", 6, 0,
     10},
    {TunerSetting::ResonLowMinAmplThresh, "Low Level Minimum Resonance Amplitude",
     "Low Level Minimum Resonance Amplitude", nullptr, "0.00e-0", 6, 0, 0.001},
    {TunerSetting::ResonLowThreshDb, "Low Level Resonance Threshhold", "Low Level Resonance Threshold", "dB",
     "#,##0.######", 6, 0, 18},
    {TunerSetting::FFTFiltLen, "FFT Filter Length Hz", "FFT Filter Length", nullptr, "#,##0.###", 16, 0, 230},
    {TunerSetting::KvDetuneMargin, "Kv Detune Margin", "Kv Detune Margin", "dB", "#,##0.###", 6, 0, 1},
    {TunerSetting::ResonHighFreqAmplAdj, "High freq ampl adjust", "High freq ampl. adjust", "dB", "#,##0.###",
     6, 0, -10},
    {TunerSetting::ResTrackingThreshDb, "ResTrackingThreshDb", "ResTrackingThreshDb", "dB", "#,##0.###", 6, 0,
     2},
    {TunerSetting::StepResonStartRefCrossPct, "StepResonStartRefCrossPct", "StepResonStartRefCrossPct", "%",
     "#,##0.#", 6, 0, 75},
};

// Searches by name because the table's order is not the enum's. Every setting has a row, so the
// first row is returned only for a value outside the enum.
const SettingRow& rowOf(TunerSetting which) {
    for (const SettingRow& r : kRows)
        if (r.which == which) return r;
    return kRows[0];
}

// Objects and connections are indexed by enum value, not by table row: StrokeMin is the first row
// but sits in slot 11.
constexpr int slot(TunerSetting which) {
    return static_cast<int>(which);
}

const QString kPrefix = QStringLiteral("AutoTune\\");

} // namespace

TunerSettings::TunerSettings(QObject* parent) : QObject(parent) {
}

TunerSettings::~TunerSettings() {
    // Disconnected before the members are destroyed, so a value object on its way out cannot call
    // changed on a half-destroyed owner.
    for (auto& c : m_connections)
        disconnect(c);
}

QString TunerSettings::storeKey(TunerSetting which) {
    return kPrefix + QString::fromLatin1(rowOf(which).key);
}

double TunerSettings::defaultValue(TunerSetting which, double strokeMaxDefault) {
    return which == TunerSetting::StrokeMax ? strokeMaxDefault : rowOf(which).defaultValue;
}

// Text that does not parse as a number gives the default, so a damaged entry acts like a missing
// one.
double TunerSettings::storedValue(const QString& text, double defaultValue) {
    const std::optional<double> v = netlib::XmlRegStore::parseNumber(text);
    return v ? *v : defaultValue;
}

// May be called again: each slot's old connection is cut and its object replaced, which also
// brings back stroke limits that were dropped. Pointers taken from object() before the call are
// then no longer valid.
void TunerSettings::create(double strokeMaxDefault) {
    for (const SettingRow& row : kRows) {
        const int i = slot(row.which);
        disconnect(m_connections[i]);
        auto v = std::make_unique<netlib::ValueObj>();
        v->setValueType(row.valueType);
        if (row.units) v->setUnits(QString::fromLatin1(row.units));
        v->setNumber(row.number);
        // The two stroke rows skip this block and get no ParamName from the table, which is why
        // changed builds their key another way.
        if (row.description) {
            v->AltValue()->setViewOption(0);
            v->Value()->setViewOption(0);
            v->AltValue()->setDisplayFormat(QString::fromLatin1(row.format));
            v->setParamName(QString::fromLatin1(row.key));
        }
        const double def = defaultValue(row.which, strokeMaxDefault);
        double initial = def;
        // A store failure is caught per setting: that one keeps its default and the loop goes on
        // to the next row.
        try {
            const QString text =
                XmlRegShimware::XmlGetSetting(storeKey(row.which), XmlRegShimware::numberText(def));
            initial = storedValue(text, def);
        } catch (...) {
            DebuggingFlags::DebugTrace(
                QStringLiteral("toolAutoTune.NetRefs err=") + netlib::currentFailureDescription(), -1);
        }
        v->Value()->setInitValue(initial);
        if (row.description) v->setDescription(QString::fromLatin1(row.description));
        // Connected only now: giving the first value saves nothing.
        const TunerSetting which = row.which;
        m_connections[i] =
            connect(v.get(), &netlib::ValueObj::Changed, this, [this, which] { changed(which); });
        m_values[i] = std::move(v);
    }
    // Needed here because the initial values raise no handled change, so nothing else would have
    // computed the amplitude yet.
    computeDetunedMinAmpl();
}

// Removes only the two stroke limits; the other ten settings stay connected and keep saving.
void TunerSettings::dropStroke() {
    for (TunerSetting which : {TunerSetting::StrokeMin, TunerSetting::StrokeMax}) {
        disconnect(m_connections[slot(which)]);
        m_values[slot(which)].reset();
    }
}

netlib::ValueObj* TunerSettings::object(TunerSetting which) const {
    return m_values[slot(which)].get();
}

double TunerSettings::value(TunerSetting which) const {
    const netlib::ValueObj* v = object(which);
    return v ? v->AltValue()->DblValue() : 0.0;
}

void TunerSettings::changed(TunerSetting which) {
    // While m_bound is false a change is neither saved nor carried into the detuned amplitude.
    if (!m_bound) return;
    const netlib::ValueObj* v = object(which);
    if (!v) return;
    // The settings store's failure ends the handler; it never reaches the editor that changed the value.
    try {
        // For the ten thresholds create set ParamName to the table key, so both branches lead to
        // the key that create reads. Renaming such an object would send its value to a different
        // entry.
        const QString key = (which == TunerSetting::StrokeMin || which == TunerSetting::StrokeMax)
                                ? storeKey(which)
                                : kPrefix + v->ParamName();
        XmlRegShimware::XmlSaveSetting(key, XmlRegShimware::numberText(v->Value()->DblValue()));
    } catch (...) {
        DebuggingFlags::DebugTrace(
            QStringLiteral("toolAutoTune.%1_Changed err=%2")
                .arg(QString::fromLatin1(rowOf(which).key), netlib::currentFailureDescription()),
            -1);
    }
    // Reached even when saving failed, so the derived amplitude follows the value in memory. Both
    // objects must exist, as a missing one would count as 0.
    if ((which == TunerSetting::ResonMinAmplThresh && object(TunerSetting::KvDetuneMargin)) ||
        (which == TunerSetting::KvDetuneMargin && object(TunerSetting::ResonMinAmplThresh)))
        computeDetunedMinAmpl();
}

void TunerSettings::computeDetunedMinAmpl() {
    // The margin is in decibels of amplitude, hence the division by 20: with the defaults, 0.006 *
    // 10^(1/20) is about 0.00673, and a margin of 0 leaves the threshold unchanged.
    m_detunedMinAmpl =
        value(TunerSetting::ResonMinAmplThresh) * std::pow(10.0, value(TunerSetting::KvDetuneMargin) / 20.0);
}

} // namespace halvane
