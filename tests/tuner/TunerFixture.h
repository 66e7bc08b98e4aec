#pragma once
// The real tuner bound to "Axis A" of the built-in network on the manual clock,
// with a settings store, a temporary folder (TMPDIR) and a library data folder of
// the test's own, the trace lines and the tuner's events recorded in order.

#include "ScopedEnv.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuninglog/TuningLogWriter.h"
#include "halvane/journal/MotorJournal.h"
#include "halvane/journal/MotorJournals.h"
#include "halvane/tuner/PhaseSequencer.h"
#include "halvane/tuner/toolAutoTune.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"
#include "netlib/sim/Scenario.h"
#include "netlib/sim/SimControl.h"
#include "platform/Clock.h"
#include "platform/DebugOutput.h"
#include "support/WrittenLogs.h"
#include "support/ScriptedDialogs.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tunertest {

using Entry = netlib::sim::SimNode::LogEntry;

class TunerFixture : public ::testing::Test {
public:
    static constexpr double kTickMs = 50;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(tempDir());
        tmp.emplace("TMPDIR", tempDir());
        logDir.emplace(dir.path());
        store.Open(QStringLiteral("TunerTest"), dir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
        platform::DebugOutput::setSink([this](const QString& line) { traces << line; });
        journals = std::make_unique<halvane::MotorJournals>();
    }
    void TearDown() override {
        asTheTuner.reset();
        tuner.reset();
        if (net) net->setEditPolicy(nullptr);
        journals.reset();
        net.reset();
        platform::DebugOutput::setSink({});
        halvane::XmlRegShimware::SetSettingsStore(nullptr);
        logDir.reset();
        tmp.reset();
    }

    /// The network of scenario online, and the tuner (bound to node 1 when bind).
    void start(const netlib::sim::Scenario& scenario = netlib::sim::Scenario::builtIn(), bool bind = true) {
        net = std::make_unique<netlib::NetLib>(scenario);
        net->setPortList(QStringLiteral("3"));
        net->setPortsOpen(true);
        clock.clock.advanceMs(3000);
        nodes.clear();
        for (netlib::PhysDriveObj* n : net->Nodes())
            nodes << n;
        ASSERT_NE(node(), nullptr);
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), *journals);
        // As the program's composition root does: the journals refuse a user's write of what a run holds.
        net->setEditPolicy(journals.get());
        record();
        if (bind) tuner->NetRefs(node(), net.get());
    }
    /// Every event of the tuner as a line ("UpdateRunState 1").
    void record() {
        halvane::TunerSignals* s = tuner->tunerSignals();
        using S = halvane::TunerSignals;
        QObject::connect(s, &S::UpdateRunState, [this](int st, const QString&) {
            events << QStringLiteral("UpdateRunState %1").arg(st);
            runStates << st;
        });
        QObject::connect(s, &S::StoppingForError, [this](const QString& m, const QString& e) {
            events << QStringLiteral("StoppingForError %1 %2").arg(m, e);
        });
        QObject::connect(s, &S::UpdateTuneState, [this](const QString& e, int pct, double) {
            tuneStates << QStringLiteral("%1 %2").arg(e).arg(pct);
        });
        QObject::connect(s, &S::DebugMessage, [this](const QString& m) { debug << m; });
        QObject::connect(s, &S::NodeChange,
                         [this](netlib::PhysDriveObj*) { events << QStringLiteral("NodeChange"); });
        QObject::connect(s, &S::StartRefused,
                         [this](const QString& t) { events << QStringLiteral("StartRefused ") + t; });
        QObject::connect(s, &S::WizardExit,
                         [this](int c) { events << QStringLiteral("WizardExit %1").arg(c); });
    }

    /// The event of the error stop when the node stopped answering during a run in phase ("Kfv"):
    /// the gains from before the run and what the run changed go back when it answers again.
    static QString connectionLostEvent(const char* phase) {
        return QStringLiteral("StoppingForError Error tuning %1: Connection to the motor lost: ").arg(QLatin1String(phase)) +
               QStringLiteral("the gains from before the run and the settings changed for its tests (E-stop "
                              "deceleration, limits) go back into the motor when it answers again ERROR");
    }

    QString tempDir() const { return dir.filePath(QStringLiteral("tmp")); }
    /// The current tuning-log file, once every line written so far is on disk.
    QString logFile() const {
        halvane::TuningLogWriter::shared()->flush();
        return tempDir() + QStringLiteral("/Dalvor/AutotuneLog-0.txt");
    }
    /// Node i (1-based) as the network listed it when it came online.
    netlib::PhysDriveObj* node(int i = 1) const { return nodes.value(i - 1); }
    netlib::sim::SimNode* sim(int i = 1) const { return netlib::sim::SimControl::node(node(i)); }
    netlib::ValueObj* param(int n, int i = 1) const { return node(i)->Param(n); }
    double value(int n, int i = 1) const { return param(n, i)->Value()->DblValue(); }
    /// The run is over (neither running nor paused).
    bool ended() const { return tuner->RunState() != 1 && tuner->RunState() != 3; }
    /// Runs until KV_KP searches with its test values in (Ki-out and Knv at 0); false when the run
    /// ended first.
    bool toKvKpSearch() {
        return runUntil(
                   [&] {
                       return ended() || (tuner->TuneStateEnumStr() == QStringLiteral("KV_KP: INCR KP RING") &&
                                          value(298) == 0 && value(10) == 0);
                   },
                   600000) &&
               !ended();
    }
    /// The journal of node i's motor (made when none is yet).
    halvane::MotorJournal& journal(int i = 1) const { return tuner->journals().of(*node(i)); }
    void ticks(int n = 1) {
        clock.clock.advanceMs(kTickMs * n);
        QCoreApplication::sendPostedEvents();
    }
    bool runUntil(const std::function<bool()>& cond, double maxMs = 10000) {
        for (double t = 0; t < maxMs; t += kTickMs) {
            if (cond()) return true;
            ticks();
        }
        return cond();
    }
    /// Node i loses its power and gets it back: once it answers again it shows what it keeps over a
    /// power cycle. Call it under ASSERT_NO_FATAL_FAILURE.
    void powerCycle(int i = 1) {
        sim(i)->setPoweredOff(true);
        ticks(10);
        sim(i)->setPoweredOff(false);
        ASSERT_TRUE(runUntil([&] { return node(i)->IsOnline(); }, 10000));
        ticks(10);
    }
    /// The travel for tuning (StrokeMin, StrokeMax).
    void setStroke(double min, double max) {
        tuner->setting(halvane::TunerSetting::StrokeMin)->Value()->setDblValue(min);
        tuner->setting(halvane::TunerSetting::StrokeMax)->Value()->setDblValue(max);
    }
    /// The test drives the tuner's parts itself (its phases, searches and steps, with its own test
    /// values): from now on until TearDown, what it writes is the tuner's (MotorJournal::tunersWrites),
    /// as the tuner's tick makes it.
    void playTheTuner() { asTheTuner.emplace(QString::fromLatin1(halvane::MotorJournal::kTunerOwner)); }
    /// A value the run under way writes (a gain under test), written by the test as the tuner.
    void writeAsTheTuner(int n, double v, int i = 1) {
        const auto writes = halvane::MotorJournal::tunersWrites();
        param(n, i)->Value()->setDblValue(v);
    }
    /// The phase a run with options ends with, as the composed list orders them (INIT when no
    /// tuning phase runs): a completion's error names it.
    static const halvane::PhaseInfo& lastPhaseOf(const halvane::TunerOptions& options) {
        const halvane::PhaseSequencer seq(halvane::tuningPhaseInfos());
        halvane::OneShotRequests none;
        int state = halvane::PhaseSequencer::Init;
        for (int i = 0; i < 100; ++i) {
            const halvane::PhaseSequencer::Next next = seq.after(state, options, none, false);
            if (next.complete || next.repeat) break;
            state = next.state;
        }
        return *seq.info(state);
    }
    /// Every phase option the descriptors name off: a run is INIT, then completion.
    void onlyInit() {
        for (const halvane::PhaseInfo* p : halvane::tuningPhaseInfos())
            if (p->option) tuner->options().*(p->option) = false;
    }
    /// The node's log entries of one kind (and number, -1 for all).
    QList<Entry> logOf(Entry::Kind kind, int number = -1, int i = 1) const {
        QList<Entry> out;
        for (const Entry& e : sim(i)->log())
            if (e.kind == kind && (number < 0 || e.number == number)) out << e;
        return out;
    }
    QList<Entry> motions(const QString& command, int i = 1) const {
        QList<Entry> out;
        for (const Entry& e : logOf(Entry::Motion, -1, i))
            if (e.command == command) out << e;
        return out;
    }
    QStringList tuningCalls(int i = 1) const {
        QStringList out;
        for (const Entry& e : logOf(Entry::Tuning, -1, i))
            out << e.command;
        return out;
    }

    /// playTheTuner's writes of the tuner.
    std::optional<netlib::ProcedureWrites> asTheTuner;
    platform::ScopedManualClock clock;
    testsupport::ScriptedDialogs dialogs;
    QTemporaryDir dir;
    std::optional<testsupport::ScopedEnv> tmp;
    std::optional<testsupport::LogFolder> logDir;
    netlib::XmlRegStore store;
    std::unique_ptr<netlib::NetLib> net;
    /// The program's journals of the motors (in the file the program keeps them in); the tuner is
    /// given them.
    std::unique_ptr<halvane::MotorJournals> journals;
    std::unique_ptr<halvane::toolAutoTune> tuner;
    QList<netlib::PhysDriveObj*> nodes;
    QStringList events, tuneStates, debug, traces;
    QList<int> runStates;
};

} // namespace tunertest
