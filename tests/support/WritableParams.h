#pragma once
// Every writable parameter of a simulated node, to compare before and after the end
// of a procedure (a tuning run, a test of the monitor, a calibration), with what may
// differ listed in one place.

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

/// What may differ after the end of any procedure, all in one place:
/// - always: the RMS peak (P103), which the motor measures itself, and the count of its
///   non-volatile writes (P58), which it keeps itself (isMotorCounter);
/// - a tuning run: the polling interval (P187), which every end of a run sets to 2000, the
///   gains a run keeps (isFoundGain) when it completes or the user stops it, and the bits of P168
///   its completion writes (sameButCompletionBits);
/// - the declared results of the other procedures (calibrationResults);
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
/// What a tuning procedure's completion writes into "Tuning Configuration" (P168) as its result:
/// "Quellor Mode" (bits 2-3), "Disable Non-Linear Gains" (bit 5) and "Enable Fine Tuning" (bit 7).
/// A completed procedure may leave these bits changed, every other bit of P168 as it was.
inline bool sameButCompletionBits(const QString& before, const QString& now) {
    constexpr qulonglong kCompletionBits = 0xCull | 0x20ull | 0x80ull;
    return (before.toULongLong() & ~kCompletionBits) == (now.toULongLong() & ~kCompletionBits);
}
/// What the calibrations keep: the rotor offset (P16) of an RO run that finished; the
/// correction's amplitude and phase (P362, P363) of an accuracy-enhancement search that ran to
/// its end, or the -1 that marks them "not calibrated" after an abort.
namespace calibrationResults {
inline const std::set<int> rotorOffset = {16};
inline const std::set<int> correction = {362, 363};
} // namespace calibrationResults

/// Every writable parameter of now as in before, but for the motor's counters, results and
/// refusedNow.
inline void expectBackExcept(const std::map<int, QString>& before, const std::map<int, QString>& now,
                             const std::set<int>& results, const std::set<int>& refusedNow = {}) {
    ASSERT_EQ(before.size(), now.size());
    ASSERT_GT(before.size(), 80u) << "the whole table";
    for (const auto& [n, value] : before) {
        if (isMotorCounter(n) || results.count(n) || refusedNow.count(n)) continue;
        EXPECT_EQ(now.at(n), value) << "P" << n;
    }
}

inline void expectAllBackAsBefore(const std::map<int, QString>& before, const std::map<int, QString>& now,
                                  bool gainsFoundStay, const std::set<int>& refusedNow = {},
                                  bool completed = false) {
    ASSERT_EQ(before.size(), now.size());
    ASSERT_GT(before.size(), 80u) << "the whole table";
    for (const auto& [n, value] : before) {
        if (n == 187) {
            EXPECT_EQ(now.at(n), QStringLiteral("2000")) << "P187";
            continue;
        }
        if (isMotorCounter(n) || refusedNow.count(n) || (gainsFoundStay && isFoundGain(n))) continue;
        if (completed && n == 168) {
            EXPECT_TRUE(sameButCompletionBits(value, now.at(n)))
                << "P168 " << value.toStdString() << " -> " << now.at(n).toStdString();
            continue;
        }
        EXPECT_EQ(now.at(n), value) << "P" << n;
    }
}

} // namespace testsupport
