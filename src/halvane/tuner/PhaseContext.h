#pragma once
// Everything a phase works with, and nothing else: the bound node (its
// parameters, fields, motion interface and tuning document), captures, moves,
// the log, the clock, the options and settings, the torque-gain table, the
// settings a run puts back, what it set only for its tests, the working values the phases share, the watchdog,
// the shared step test and test moves, and the run control that drives the phase. The tuner owns one; tests make
// their own over the same pieces.
//
// It also gives the tuning log its line (the log reads the node, the results and
// the settings through it).

#include "halvane/tuninglog/TuningLogSource.h"

namespace netlib {
class PhysDriveObj;
}

namespace halvane {

class PhaseHost;
class PositionStepTest;
class TestMoves;
class MotorJournal;
class MotorJournals;
class SavedNodeSettings;
class TorqueGains;
class TunerBinding;
class TunerCapture;
class TunerMoves;
class TunerSettings;
class TunerTimers;
class TunerWatchdog;
class TuningLog;
struct OneShotRequests;
struct TunerOptions;
struct TuneWorkingValues;

class PhaseContext : public TuningLogSource {
public:
    struct Parts {
        TunerBinding& binding;
        TunerSettings& settings;
        TunerOptions& options;
        OneShotRequests& oneShots;
        TunerCapture& capture;
        TunerMoves& moves;
        TuningLog& log;
        TunerTimers& timers;
        TorqueGains& torque;
        SavedNodeSettings& saved;
        MotorJournals& journals;
        TuneWorkingValues& work;
        TunerWatchdog& watchdog;
        PositionStepTest& stepTest;
        TestMoves& testMoves;
    };

    explicit PhaseContext(Parts parts) : m_p(parts) {}
    /// The run control (set once by the tuner; tests give their own).
    void setHost(PhaseHost* host) { m_host = host; }

    TunerBinding& node() const { return m_p.binding; }
    /// The bound drive (null without a binding).
    netlib::PhysDriveObj* drive() const;
    TunerCapture& capture() const { return m_p.capture; }
    TunerMoves& moves() const { return m_p.moves; }
    TuningLog& log() const { return m_p.log; }
    TunerTimers& clock() const { return m_p.timers; }
    TunerOptions& options() const { return m_p.options; }
    OneShotRequests& oneShots() const { return m_p.oneShots; }
    TunerSettings& settings() const { return m_p.settings; }
    TorqueGains& torque() const { return m_p.torque; }
    SavedNodeSettings& saved() const { return m_p.saved; }
    /// The bound motor's journal: a phase holds a setting there before it writes a test value
    /// into it (raises without a bound node).
    MotorJournal& journal() const;
    MotorJournals& journals() const { return m_p.journals; }
    TuneWorkingValues& work() const { return m_p.work; }
    TunerWatchdog& watchdog() const { return m_p.watchdog; }
    /// The position step test and the test moves the phases share.
    PositionStepTest& stepTest() const { return m_p.stepTest; }
    TestMoves& testMoves() const { return m_p.testMoves; }
    PhaseHost& run() const { return *m_host; }

    void fillLogRow(TuningLogRow& row) override;

private:
    Parts m_p;
    PhaseHost* m_host = nullptr;
};

} // namespace halvane
