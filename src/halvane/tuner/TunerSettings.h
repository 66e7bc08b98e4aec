#pragma once
// The tuner's twelve persisted settings: local values made new at every binding,
// each read from the settings store under "AutoTune\<key>" (a stored text that is
// not a finite number gives the default) and saved there whenever its value
// changes while a node is bound. Giving a setting its first value saves nothing,
// so a bad stored text stays as it is until the user changes the setting. Also
// the minimum resonance amplitude raised by the Kv detune margin.

#include "halvane/tuner/TunerSetting.h"

#include <QtCore/QMetaObject>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <array>
#include <memory>

namespace netlib {
class ValueObj;
}

namespace halvane {

class TunerSettings : public QObject {
    Q_OBJECT
public:
    explicit TunerSettings(QObject* parent = nullptr);
    ~TunerSettings() override;

    /// Makes the twelve settings new, each with its stored value or its default;
    /// strokeMaxDefault is the node's counts per revolution.
    void create(double strokeMaxDefault);
    /// Drops StrokeMin and StrokeMax (the unbinding); the ten thresholds stay.
    void dropStroke();
    /// Changes are saved only while a node is bound.
    void setNodeBound(bool bound) { m_bound = bound; }

    /// The setting's value object, or null before the first binding (StrokeMin and
    /// StrokeMax also after an unbinding).
    netlib::ValueObj* object(TunerSetting which) const;
    /// The setting's value (its second numeric view); 0 when there is none.
    double value(TunerSetting which) const;
    /// The minimum resonance amplitude raised by the Kv detune margin in dB.
    double detunedMinAmpl() const { return m_detunedMinAmpl; }

    /// The settings store key of a setting ("AutoTune\FFT Filter Length Hz").
    static QString storeKey(TunerSetting which);
    /// The setting's default (StrokeMax: the strokeMaxDefault given to create).
    static double defaultValue(TunerSetting which, double strokeMaxDefault);
    /// The number a stored text stands for, or the default when it is not a finite number.
    static double storedValue(const QString& text, double defaultValue);

private:
    void changed(TunerSetting which);
    void computeDetunedMinAmpl();

    std::array<std::unique_ptr<netlib::ValueObj>, kTunerSettingCount> m_values;
    std::array<QMetaObject::Connection, kTunerSettingCount> m_connections;
    double m_detunedMinAmpl = 0;
    bool m_bound = false;
};

} // namespace halvane
