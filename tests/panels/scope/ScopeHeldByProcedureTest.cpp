// The main scope's set-up kept for "Axis A" (the scope panel's profile in the user settings
// file) while a procedure holds the scope for its captures: a tuning run, the RO setup and
// accuracy enhancement. The program is killed part way (the settings file as it is then is
// all the next program finds) or the procedure ends as it should: either way the scope the
// next program shows for the motor is the one the user set up.

#include "calibration/CalibrationNode.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "halvane/phases/TuningPhases.h"
#include "halvane/tuner/toolAutoTune.h"
#include "halvane/tuning/calibration/AccEnhSetupUtils.h"
#include "halvane/tuning/calibration/ROSetupObj.h"
#include "panels/scope/ProfileIO32.h"
#include "panels/scope/ScopeFormOwz.h"
#include "panels/scope/osc/ScopeOscilloscope.h"

#include "netlib/api/DataAcq.h"
#include "netlib/api/ScopeObj.h"
#include "netlib/api/XmlRegStore.h"
#include "platform/RegistryHive.h"
#include "support/UserScope.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using platform::winreg::RegistryHive;
using testsupport::PanelTestHost;
using testsupport::ScopeView;

/// One procedure that takes the scope, on the host's "Axis A".
class Procedure {
public:
    virtual ~Procedure() = default;
    virtual void start() = 0;
    /// Its test set-up is in the scope (and, for a calibration, a capture is under way).
    virtual bool underWay(const ScopeView& users) = 0;
    /// Ends it as the user does (Stop, Abort) and waits for the end.
    virtual bool endNormally() = 0;
};

class TuningRun final : public Procedure {
public:
    explicit TuningRun(PanelTestHost& host) : m_host(host), m_tuner(halvane::tuningPhases(), m_journals) {
        m_tuner.NetRefs(host.node(1), &host.net());
    }
    void start() override { m_tuner.StartTuning(); }
    bool underWay(const ScopeView& users) override {
        return m_tuner.RunState() == 1 && ScopeView::of(m_host.node(1)).timeBase != users.timeBase;
    }
    bool endNormally() override {
        m_tuner.StopTuning();
        for (int i = 0; i < 400 && m_tuner.RunState() == 1; ++i)
            m_host.ticks(1);
        m_host.ticks(5);
        return m_tuner.RunState() != 1;
    }

private:
    PanelTestHost& m_host;
    /// The motors' journals, kept in no file (the scope's settings are what the kill leaves here).
    halvane::MotorJournals m_journals{QString()};
    halvane::toolAutoTune m_tuner;
};

template <class P> class Calibration final : public Procedure {
public:
    explicit Calibration(PanelTestHost& host) : m_host(host) {
        m_proc.setJournals(&m_journals);
        m_proc.setNodeRef(host.node(1));
        QObject::connect(host.net().AppEvents(), &netlib::AppEvents::TimerTick, &m_proc,
                         [this] { m_proc.Update(); });
    }
    void start() override { m_proc.StartSetup(); }
    bool underWay(const ScopeView&) override { return m_proc.Running() && m_proc.CapturePending(); }
    bool endNormally() override {
        m_proc.AbortSetup();
        for (int i = 0; i < 400 && m_proc.Running(); ++i)
            m_host.ticks(1);
        m_host.ticks(5);
        return !m_proc.Running();
    }

private:
    PanelTestHost& m_host;
    halvane::MotorJournals m_journals{QString()};
    P m_proc;
};

/// A program: the network, the scope panel on "Axis A", the settings file in folder.
struct Program {
    explicit Program(const QString& folder) : settingsIn(folder) {
        panel.resize(640, 560);
        panel.show();
        host.attach(&panel, host.node(1));
        host.ticks(2); // the panel applies the mode it keeps for the motor
    }
    netlib::PhysDriveObj* node() const { return host.node(1); }
    /// The settings file's folder, set before anything reads it.
    struct SettingsFolder {
        explicit SettingsFolder(const QString& folder) { RegistryHive::setFolder(folder); }
    } settingsIn;
    PanelTestHost host{calibtest::tunedAxisA()};
    panels::ScopeFormOwz panel;
};

class ScopeHeldByProcedure : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        store.Open(QStringLiteral("ScopeHeldTest"), dir.path());
        halvane::XmlRegShimware::SetSettingsStore(&store);
    }
    void TearDown() override {
        RegistryHive::setFolder({});
        halvane::XmlRegShimware::SetSettingsStore(nullptr);
        panels::scopepanel::ProfileIO32::setApplication({}, {});
    }
    QTemporaryDir dir;
    netlib::XmlRegStore store;
};

TEST_F(ScopeHeldByProcedure, TheMotorsScopeComesBackAsTheUserSetItUpAfterAKillOrANormalEnd) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<Procedure>(PanelTestHost&)> make;
        int startTicks; ///< how far into the procedure the program is killed
    } procedures[] = {
        {"tuning run", [](PanelTestHost& h) { return std::make_unique<TuningRun>(h); }, 40},
        {"RO setup", [](PanelTestHost& h) { return std::make_unique<Calibration<halvane::ROSetupObj>>(h); },
         20},
        {"accuracy enhancement",
         [](PanelTestHost& h) { return std::make_unique<Calibration<halvane::AccEnhSetupUtils>>(h); }, 20},
    };
    for (const auto& p : procedures) {
        SCOPED_TRACE(p.what);
        const QString running = dir.filePath(QStringLiteral("%1/running").arg(QLatin1String(p.what)));
        const QString killed = dir.filePath(QStringLiteral("%1/killed").arg(QLatin1String(p.what)));
        ScopeView users;
        {
            Program program(running);
            // The user's scope, set on the panel's own controls: the acquisition, the level typed,
            // the monitor output's variable, range and filter entered.
            netlib::DataAcq* live = program.node()->Scope()->LiveAcq();
            testsupport::setUpUsersScope(program.node());
            panels::osc::Oscilloscope& osc = program.panel.oscilloscope()->logic();
            ASSERT_TRUE(osc.typeLevel(live->TriggerLevel() * live->FullScale()));
            osc.rangeEntered();
            program.host.ticks(5);
            users = ScopeView::of(program.node());

            const std::unique_ptr<Procedure> proc = p.make(program.host);
            proc->start();
            program.host.ticks(p.startTicks);
            bool underWay = false;
            for (int i = 0; i < 2000 && !underWay; ++i) {
                program.host.ticks(1);
                underWay = proc->underWay(users);
            }
            ASSERT_TRUE(underWay);
            ASSERT_NE(ScopeView::of(program.node()), users) << "the procedure's test set-up is in the scope";
            // The user presses Enter in the range box meanwhile: the run's monitor output is not the user's.
            osc.rangeEntered();

            // The kill: the settings file as it is now is what the next program finds.
            RegistryHive::flush();
            ASSERT_TRUE(QDir().mkpath(killed));
            const QString file = RegistryHive::userFile();
            ASSERT_TRUE(QFile::copy(file, QDir(killed).filePath(QFileInfo(file).fileName())));

            // This program ends the procedure as it should: the user's scope is back.
            ASSERT_TRUE(proc->endNormally());
            EXPECT_EQ(ScopeView::of(program.node()), users) << ScopeView::of(program.node()).text();
            program.host.ticks(5);
            program.host.release();
            RegistryHive::flush();
        }
        for (const QString& folder : {killed, running}) {
            SCOPED_TRACE(folder == killed ? "the next program after the kill"
                                          : "the next program after the normal end");
            Program next(folder);
            next.host.ticks(5);
            EXPECT_EQ(ScopeView::of(next.node()), users)
                << "users: " << users.text() << "\nshown: " << ScopeView::of(next.node()).text();
            next.host.release();
        }
    }
}

} // namespace
