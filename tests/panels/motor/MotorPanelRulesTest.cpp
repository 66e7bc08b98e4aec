// The motor panel's rules as tables: enabling, the diagnostic-port warning, the
// torque-limit override, the software-limit triangles and the jerk entry text.

#include "panels/motor/MotorPanelRules.h"

#include <gtest/gtest.h>

namespace {

using panels::motor::EnableInputs;
using panels::motor::EnableOutputs;

// A node with a generator, attached, full access, enabled, idle, not homing.
EnableInputs ready() {
    // The base case that the tables alter one or two fields at a time. Fields not set here, such
    // as runMode, homing, motionBlocked and previousStimAllowed, keep the defaults of
    // EnableInputs, so changing a default there shifts the meaning of the rows.
    EnableInputs in;
    in.S = true;
    in.attached = true;
    in.fullAccess = true;
    in.someAccess = true;
    in.generator = true;
    in.motion = true;
    in.stimType = 6;
    in.nodeState = 3;
    in.enableReq = true;
    return in;
}

TEST(MotorPanelRules, EnablingTable) {
    // The flags are filled by position, in the order declared below, so a new column needs a value
    // at the same place in each row. The output sculptEditors has no column here;
    // JerkEditorsFollowTheType checks it.
    struct Row {
        const char* name;
        EnableInputs in;
        bool stimAllowed, commands, sculptChoices, jog, jogEditors, amplitude, period, limits, move, stop, stopBox;
    };
    // Each call starts from a fresh ready(), so one row's change cannot leak into the next.
    const auto with = [](auto change) {
        EnableInputs in = ready();
        change(in);
        return in;
    };
    // Jog and move follow different conditions: node state 2 turns off jog but leaves move, a
    // missing enable request turns off move but leaves jog, and homing or blocked motion turns off
    // both. Running type 6 loses amplitude, period and limits, while running types 2 and 8 keep
    // amplitude and period. Types 5 and 9 have stop on while idle, with stopBox still off and
    // period off. Types 4 and 12 leave only commands and sculptChoices on, the same result as
    // having no generator.
    const Row rows[] = {
        {"ready, type 6 idle", ready(), true, true, true, true, true, true, true, true, true, false, false},
        {"not attached", with([](auto& i) { i.attached = false; }), false, false, false, false, false, false, false,
         false, false, false, false},
        {"S false", with([](auto& i) { i.S = false; }), false, false, false, false, false, false, false, false, false,
         false, false},
        {"level 1", with([](auto& i) { i.fullAccess = false; }), false, false, true, false, false, false, false,
         false, false, false, false},
        {"level 0", with([](auto& i) { i.fullAccess = i.someAccess = false; }), false, false, false, false, false,
         false, false, false, false, false, false},
        {"type 4", with([](auto& i) { i.stimType = 4; }), false, true, true, false, false, false, false, false,
         false, false, false},
        {"type 6 running", with([](auto& i) { i.runMode = 6; }), true, true, true, true, true, false, false, false,
         false, true, true},
        {"type 2 idle", with([](auto& i) { i.stimType = 2; }), true, true, true, true, true, true, true, false, true,
         false, false},
        {"type 2 running", with([](auto& i) { i.stimType = 2; i.runMode = 2; }), true, true, true, true, true, true,
         true, false, false, true, true},
        {"type 5 idle: Stop (<>) usable, no box", with([](auto& i) { i.stimType = 5; }), true, true, true, true, true,
         true, false, true, true, true, false},
        {"type 9 idle", with([](auto& i) { i.stimType = 9; }), true, true, true, true, true, true, false, true, true,
         true, false},
        {"type 8 running", with([](auto& i) { i.stimType = 8; i.runMode = 8; }), true, true, true, true, true, true,
         true, false, false, true, true},
        {"type 12", with([](auto& i) { i.stimType = 12; }), false, true, true, false, false, false, false, false,
         false, false, false},
        {"homing", with([](auto& i) { i.homing = 1; }), true, true, true, false, true, true, true, true, false, false,
         false},
        {"node state 2", with([](auto& i) { i.nodeState = 2; }), true, true, true, false, true, true, true, true, true,
         false, false},
        {"motion blocked", with([](auto& i) { i.motionBlocked = true; }), true, true, true, false, true, true, true,
         true, false, false, false},
        {"no enable request", with([](auto& i) { i.enableReq = false; }), true, true, true, true, true, true, true,
         true, false, false, false},
        {"no motion interface", with([](auto& i) { i.motion = false; }), true, true, true, false, false, true, true,
         true, true, false, false},
        {"no generator", with([](auto& i) { i.generator = false; }), false, true, true, false, false, false, false,
         false, false, false, false},
    };
    // The row's name goes into each message because a failure otherwise points at the same line
    // for every row. EXPECT lets the remaining columns and rows run after a mismatch.
    for (const Row& r : rows) {
        const EnableOutputs o = panels::motor::enableRules(r.in);
        EXPECT_EQ(o.stimAllowed, r.stimAllowed) << r.name;
        EXPECT_EQ(o.commands, r.commands) << r.name;
        EXPECT_EQ(o.sculptChoices, r.sculptChoices) << r.name;
        EXPECT_EQ(o.jog, r.jog) << r.name;
        EXPECT_EQ(o.jogEditors, r.jogEditors) << r.name;
        EXPECT_EQ(o.amplitude, r.amplitude) << r.name;
        EXPECT_EQ(o.period, r.period) << r.name;
        EXPECT_EQ(o.limits, r.limits) << r.name;
        EXPECT_EQ(o.move, r.move) << r.name;
        EXPECT_EQ(o.stop, r.stop) << r.name;
        EXPECT_EQ(o.stopBox, r.stopBox) << r.name;
    }
}

// Without a generator the earlier answer is carried over rather than worked out anew. The "no
// generator" row above leaves previousStimAllowed unset and gets false; here it is true and stays
// true.
TEST(MotorPanelRules, StimAllowedIsKeptWithoutAGenerator) {
    EnableInputs in = ready();
    in.generator = false;
    in.previousStimAllowed = true;
    EXPECT_TRUE(panels::motor::enableRules(in).stimAllowed);
}

// The editors need S, and then either no bound type or a type other than 0. With S true, a bound
// type 0 turns them off, but the same 0 unbound leaves them on, because the value counts only when
// it is bound. S false turns them off even for type 1.
TEST(MotorPanelRules, JerkEditorsFollowTheType) {
    struct Row {
        bool S, bound;
        long long type;
        bool on;
    } rows[] = {{true, true, 0, false}, {true, true, 1, true}, {false, true, 1, false}, {true, false, 0, true},
                {false, false, 0, false}};
    for (const Row& r : rows) {
        EnableInputs in = ready();
        in.S = r.S;
        in.sculptTypeBound = r.bound;
        in.sculptType = r.type;
        EXPECT_EQ(panels::motor::enableRules(in).sculptEditors, r.on) << r.S << r.bound << r.type;
    }
}

// Mode decides which way access counts: mode 0 warns without full access, mode 1 warns with it,
// and mode 2 warns in neither case.
TEST(MotorPanelRules, DiagnosticPortWarning) {
    struct Row {
        int mode;
        bool full;
        bool shown;
    } rows[] = {{0, false, true}, {0, true, false}, {1, false, false}, {1, true, true}, {2, false, false},
                {2, true, false}};
    for (const Row& r : rows)
        EXPECT_EQ(panels::motor::diagWarningShown(r.mode, r.full), r.shown) << "mode " << r.mode << " full " << r.full;
}

// The inputs are positional: drive disabled, + foldback, - foldback, homing, then the two limits.
// Differing limits alone do not count, as the first row has 100 and 30 and stays off. While
// homing, 100 against 30 is an override and 30 against 30 is not. A disabled drive outranks the
// other flags, even with all of them set.
TEST(MotorPanelRules, TorqueOverride) {
    using panels::motor::OverrideInputs;
    struct Row {
        const char* name;
        OverrideInputs in;
        bool on;
    } rows[] = {
        {"nothing", {0, 0, 0, 0, 100, 30}, false},
        {"+ foldback", {0, 1, 0, 0, 100, 30}, true},
        {"- foldback", {0, 0, 1, 0, 100, 30}, true},
        {"homing with differing limits", {0, 0, 0, 1, 100, 30}, true},
        {"homing with equal limits", {0, 0, 0, 1, 30, 30}, false},
        {"drive disabled hides all", {1, 1, 1, 1, 100, 30}, false},
    };
    for (const Row& r : rows) EXPECT_EQ(panels::motor::torqueOverride(r.in), r.on) << r.name;
}

// With homed at 0, modes 4, 5 and 12 show the triangle and modes 0 and 3 do not. The first three
// contain the bit worth 4 (12 is 8 + 4) and the other two lack it, so the mode is treated as a set
// of bits and not as a range. Being homed hides the triangle even in mode 4.
TEST(MotorPanelRules, WarnTriangles) {
    struct Row {
        long long mode, homed;
        bool shown;
    } rows[] = {{4, 0, true}, {4, 1, false}, {0, 0, false}, {5, 0, true}, {3, 0, false}, {12, 0, true}};
    for (const Row& r : rows)
        EXPECT_EQ(panels::motor::warnTriangleShown(r.mode, r.homed), r.shown) << r.mode << " " << r.homed;
}

TEST(MotorPanelRules, InternalJerkModeText) {
    struct Row {
        double time;
        const char* text;
    } rows[] = {{2.25, "Internal mode:  2.2"}, {2.35, "Internal mode:  2.4"}, {8, "Internal mode:  8"},
                {0.05, "Internal mode:  0"}, {1.26, "Internal mode:  1.3"}};
    for (const Row& r : rows)
        EXPECT_EQ(panels::motor::internalJerkModeText(r.time), QString::fromUtf8(r.text)) << r.time;
}

} // namespace
