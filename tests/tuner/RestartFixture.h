#pragma once
// A tuner whose program ends and starts again on the same user's folders: the motors' journals
// are in the file of the data folder, which each test starts without.

#include "TunerFixture.h"
#include "support/FreshJournals.h"

#include "netlib/sim/SimHub.h"
#include "platform/FileWorker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace tunertest {

class RestartFixture : public TunerFixture {
public:
    void SetUp() override {
        TunerFixture::SetUp();
        ASSERT_EQ(testsupport::journalsFile(), halvane::MotorJournals::defaultPath()) << "every test starts without a journal";
        removeJournalFiles();
    }
    void TearDown() override {
        TunerFixture::TearDown();
        removeJournalFiles();
    }
    static void removeJournalFiles() {
        const QFileInfo file(halvane::MotorJournals::defaultPath());
        for (const QFileInfo& f : file.dir().entryInfoList({file.fileName() + QStringLiteral("*")}, QDir::Files))
            QFile::remove(f.filePath());
    }
    netlib::sim::SimHub* hub() const { return netlib::sim::SimControl::hub(*net, 3); }
    /// The program ends: its tuner and its journals go.
    void endProgram() {
        tuner.reset();
        if (net) net->setEditPolicy(nullptr);
        journals.reset();
        platform::FileWorker::shared().flush(); // as the program's end runs what its worker still holds
    }
    /// A new program: new journals (which take in what the files at path hold) and a new tuner bound
    /// to the node, ticking.
    void newProgram(const QString& path = halvane::MotorJournals::defaultPath()) {
        endProgram();
        journals = std::make_unique<halvane::MotorJournals>(path);
        tuner = std::make_unique<halvane::toolAutoTune>(halvane::tuningPhases(), *journals);
        net->setEditPolicy(journals.get());
        record();
        tuner->NetRefs(node(), net.get());
    }
    /// The wizard's run (its area page writes the start gains, then Run) up to KV_KP's search, its
    /// test values in the motor.
    void runToSearch() {
        halvane::TunerOptions& o = tuner->options();
        o.TuneTrqBias = o.TuneKvKp = o.TuneKiKnv = o.TuneKfa = o.TuneResonanceStroke = o.TuneKfv = o.TuneKfj = true;
        tuner->SaveTuning();
        tuner->SetInitGains();
        ticks(2);
        tuner->StartTuning();
        ASSERT_TRUE(toKvKpSearch()) << tuner->stopReason().toStdString();
    }
};

} // namespace tunertest
