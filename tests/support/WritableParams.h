#pragma once
// Every writable parameter of a simulated node, to compare before and after the end
// of a procedure (a tuning run, a test of the monitor, a calibration), with what may
// differ listed in one place.

#include "netlib/api/FieldObj.h"
#include "netlib/api/NetList.h"
#include "netlib/api/ValueObj.h"
#include "netlib/sim/SimNode.h"

#include <QtCore/QString>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace testsupport {

/// Every parameter of the node's table that is not read-only, by number: its value (a text
/// parameter's text).
inline std::map<int, QString> writableParams(const netlib::sim::SimNode& sim) {
    std::map<int, QString> out;
    const netlib::NetList<netlib::ValueObj>& all = sim.paramsByName();
    for (int i = 1; i <= all.Count(); ++i) {
        const netlib::ValueObj* v = all.Item(i);
        if (v->IsReadOnly()) continue;
        out[v->Number()] = v->isTextValue() ? v->textValue() : QString::number(v->raw(), 'g', 17);
    }
    return out;
}

/// What the node keeps over a power cycle of every writable parameter it keeps (not volatile), by
/// number, the way writableParams gives the live values: the kept value, or the live one where the
/// node has never kept any (as a power cycle would show it).
inline std::map<int, QString> keptParams(const netlib::sim::SimNode& sim) {
    std::map<int, QString> out;
    const netlib::NetList<netlib::ValueObj>& all = sim.paramsByName();
    for (int i = 1; i <= all.Count(); ++i) {
        const netlib::ValueObj* v = all.Item(i);
        if (v->IsReadOnly() || v->IsVolatile()) continue;
        const int n = v->Number();
        out[n] = v->isTextValue() ? sim.committedTexts().value(n, v->textValue())
                                  : QString::number(sim.committedValues().value(n, v->raw()), 'g', 17);
    }
    return out;
}

/// What may differ after the end of any procedure, all in one place:
/// - always: the RMS peak (P103), which the motor measures itself, and the count of its
///   non-volatile writes (P58), which it keeps itself (isMotorCounter);
/// - a tuning run: the polling interval (P187), which every end of a run sets to 2000, the
///   gains a run keeps (isFoundGain) when it completes or the user stops it, and the bits of P168
///   its completion writes (completedRun);
/// - the declared results of the other procedures (calibrationResults; MayDiffer with runEnded off);
/// - a parameter while the node still refuses it (refusedNow).
/// Everything else is as it was before the procedure.
inline bool isMotorCounter(int n) {
    return n == 103 || n == 58;
}
/// The gains a tuning run writes as its results: Kv, Kfv, Kfa, Kfj, Kip, Kii, Knv, the torque
/// bias, Kp0, Kp-out, Ki0, Ki-out, Kr.
inline bool isFoundGain(int n) {
    static const std::set<int> gains = {1, 4, 5, 6, 7, 8, 10, 49, 295, 296, 297, 298, 354};
    return gains.count(n) != 0;
}
/// What the calibrations keep: the rotor offset (P16) of an RO run that finished; the
/// correction's amplitude and phase (P362, P363) of an accuracy-enhancement search that ran to
/// its end, or the -1 that marks them "not calibrated" after an abort.
namespace calibrationResults {
inline const std::set<int> rotorOffset = {16};
inline const std::set<int> correction = {362, 363};
} // namespace calibrationResults

/// What an end of a procedure may leave changed, beside P187, P103 and P58: the procedure's
/// declared results (whole parameters, or named bit fields of one).
struct MayDiffer {
    std::set<int> params;
    std::map<int, std::set<QString>> fields;
    /// A run ended: P187 is 2000 (else as before).
    bool runEnded = true;
};

/// The results of a completed run whose phases found gains (the gains found) and the bits of
/// P168 that every completion writes ("Posn Gain Track" is not one of them: it goes back).
inline MayDiffer completedRun(std::set<int> gains) {
    return {std::move(gains), {{168,
                                {QStringLiteral("Enable Fine Tuning"), QStringLiteral("Disable Non-Linear Gains"),
                                 QStringLiteral("Quellor Mode")}}}};
}

/// The bits of parameter n's fields named in names.
inline quint64 fieldBits(const netlib::sim::SimNode& sim, int n, const std::set<QString>& names) {
    quint64 bits = 0;
    const netlib::NetList<netlib::ValueObj>& all = sim.paramsByName();
    for (int i = 1; i <= all.Count(); ++i) {
        netlib::ValueObj* v = all.Item(i);
        if (v->Number() != n) continue;
        for (const QString& name : names)
            if (const netlib::FieldObj* f = v->Field(name)) bits |= f->mask() << f->BitPosition();
    }
    return bits;
}

/// Every writable parameter as it was before, but P187 (2000 once a run ended, as every end of a
/// run sets it), P103 and P58 (the motor's own), and what may differ.
inline void expectAllBackAsBefore(const netlib::sim::SimNode& sim, const std::map<int, QString>& before,
                                  const std::map<int, QString>& now, const MayDiffer& mayDiffer) {
    ASSERT_EQ(before.size(), now.size());
    ASSERT_GT(before.size(), 80u) << "the whole table";
    for (const auto& [n, value] : before) {
        if (n == 187 && mayDiffer.runEnded) {
            EXPECT_EQ(now.at(n), QStringLiteral("2000")) << "P187";
            continue;
        }
        if (isMotorCounter(n) || mayDiffer.params.count(n)) continue;
        const auto fields = mayDiffer.fields.find(n);
        if (fields != mayDiffer.fields.end()) {
            const quint64 keep = ~fieldBits(sim, n, fields->second);
            EXPECT_EQ(value.toULongLong() & keep, now.at(n).toULongLong() & keep) << "P" << n << " " << value.toStdString()
                                                                                   << " -> " << now.at(n).toStdString();
            continue;
        }
        EXPECT_EQ(now.at(n), value) << "P" << n;
    }
}

inline void expectAllBackAsBefore(const std::map<int, QString>& before, const std::map<int, QString>& now,
                                  bool gainsFoundStay, const std::set<int>& refusedNow = {}) {
    ASSERT_EQ(before.size(), now.size());
    ASSERT_GT(before.size(), 80u) << "the whole table";
    for (const auto& [n, value] : before) {
        if (n == 187) {
            EXPECT_EQ(now.at(n), QStringLiteral("2000")) << "P187";
            continue;
        }
        if (isMotorCounter(n) || refusedNow.count(n) || (gainsFoundStay && isFoundGain(n))) continue;
        EXPECT_EQ(now.at(n), value) << "P" << n;
    }
}

} // namespace testsupport
