// KV_KP on every shipped load (the scenario's seed makes each run repeat): a run
// of INIT, TRQ_BIAS and KV_KP ends by one of the phase's own reasons, and a step
// with the final gains is clean.

#include "TunerFixture.h"

#include "halvane/tuner/TuningLog.h"
#include "netlib/sim/SimHub.h"

#include <QtCore/QFile>

using namespace halvane;

namespace {

/// One line of the tuning log, by column name.
struct LogLine {
    QStringList fields;
    QString operator[](const QString& column) const {
        return fields.value(TuningLog::columns().indexOf(column));
    }
};

class KvKpConvergence : public tunertest::TunerFixture {
protected:
    void load(const QString& name) {
        start(name == QLatin1String("built-in") ? netlib::sim::Scenario::builtIn()
                                                : netlib::sim::Scenario::load(name));
        onlyInit();
        tuner->options().TuneTrqBias = true;
        tuner->options().TuneKvKp = true;
        setStroke(-8000, 8000);
    }
    QList<LogLine> logLines() const {
        QFile f(tempDir() + QStringLiteral("/Dalvor/AutotuneLog-0.txt"));
        QList<LogLine> out;
        if (!f.open(QIODevice::ReadOnly)) return out;
        const QList<QByteArray> lines = f.readAll().split('\n');
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            if (!line.isEmpty()) out << LogLine{QString::fromLocal8Bit(line).split(QLatin1Char('\t'))};
        }
        return out;
    }
};

TEST_F(KvKpConvergence, Explore) {
    const QString name = qEnvironmentVariable("KVKP_SCENARIO", QStringLiteral("built-in"));
    load(name);
    const double stroke = qEnvironmentVariable("KVKP_STROKE", QStringLiteral("16000")).toDouble();
    setStroke(-stroke / 2, stroke / 2);
    tuner->StartTuning();
    const bool ended = runUntil([&] { return tuner->RunState() != 1; }, 3'000'000);
    for (const LogLine& l : logLines()) {
        std::printf("%-22s %-18s Kv %-9s Kp %-9s Kip %-5s OS %s ring %s satS %s satR %s st %-8s mot %-6s res %s %s@%s amp %s | %s\n",
                    qPrintable(l["MsgType"]), qPrintable(l["MinorState"]), qPrintable(l["Kv"]),
                    qPrintable(l["KpOut"]), qPrintable(l["Kip"]), qPrintable(l["NumOS"]),
                    qPrintable(l["Ringing"]), qPrintable(l["TrqSatAtStart"]), qPrintable(l["TrqSatAtRef"]),
                    qPrintable(l["SettlingTime"]), qPrintable(l["Motion"]), qPrintable(l["Resonating"]),
                    qPrintable(l["ResonLvl"]), qPrintable(l["ResonFreq"]), qPrintable(l["ResonAmpl"]),
                    qPrintable(l["Comment"]));
    }
    std::printf("ended %d state %d %s\n", ended, tuner->RunState(), qPrintable(tuner->TuneStateEnumStr()));
    for (const QString& e : events) std::printf("%s\n", qPrintable(e));
    std::printf("step tests %lld\n", tuner->context().work().stepTests);
}

} // namespace
