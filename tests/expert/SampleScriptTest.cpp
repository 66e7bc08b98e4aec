// The sample script shipped beside the program (Scripts/sample.gvb), run as the
// script window runs it on the built-in network: it enables the first motor, moves
// it, waits until it settled and prints the position it reached; a motor held by an
// E-stop is named and left where it stands.

#include "NetFixture.h"
#include "ScriptTestHost.h"

#include "halvane/expert/ScriptRegistrations.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <cmath>

using namespace halvane;

namespace {

QString readText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

class SampleScript : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        host.onSleep = [this](int ms) { advance(ms); };
        openOnline(QStringLiteral("3"));
        regs.setNetwork(lib.get());
        regs.setupAutoInstances();
    }
    /// Runs the file beside the program; its Print lines, or the error.
    QString runShipped() {
        const QString source = readText(QStringLiteral(HALVANE_SCRIPTS_DIR "/sample.gvb"));
        EXPECT_FALSE(source.isEmpty()) << "no sample.gvb in " HALVANE_SCRIPTS_DIR;
        const auto r = engine.run(source, QStringLiteral("sample.gvb"));
        if (r.status == script::Engine::Result::Failed) return QStringLiteral("FAILED: ") + r.message();
        return host.lines.join(QLatin1Char('|'));
    }
    double position(int i) {
        node(i)->PositionParam()->Refresh();
        return node(i)->PositionParam()->Value()->DblValue();
    }

    ScriptTestHost host;
    script::Engine engine{&host};
    ScriptRegistrations regs{engine, QStringLiteral("frmScriptTool")};
};

TEST_F(SampleScript, TheFileBesideTheProgramIsTheOneInTheSources) {
    const QString shipped = readText(QStringLiteral(HALVANE_SCRIPTS_DIR "/sample.gvb"));
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(shipped, readText(QStringLiteral(HALVANE_SCRIPTS_SOURCE "/sample.gvb")));
}

TEST_F(SampleScript, EnablesMovesAndPrintsThePositionTheMotorReached) {
    const double start = position(1);
    const QString out = runShipped();
    // "Axis A is at 4000 counts."
    const QRegularExpression line(QStringLiteral("^Axis A is at (-?\\d+) counts\\.$"));
    const auto m = line.match(out);
    ASSERT_TRUE(m.hasMatch()) << out.toStdString();
    const double reached = position(1);
    EXPECT_EQ(m.captured(1).toDouble(), std::round(reached)) << "the printed position is the motor's";
    EXPECT_NEAR(reached - start, 4000, 10) << "the motor moved by the script's distance and settled there";
    EXPECT_TRUE(node(1)->IsEnabled());
    EXPECT_FALSE(node(2)->EnableReq()) << "the other motor is left alone";
    EXPECT_LT(host.clockMs, 4000) << "the waits end when the motor is ready and settled";
}

TEST_F(SampleScript, AMotorHeldByAnEStopIsNamedAndNotMoved) {
    node(1)->Motion()->NodeStop(17); // E-Stop All's stop
    advance(50);
    ASSERT_EQ(node(1)->NodeState(), 4);
    const double start = position(1);
    const QString out = runShipped();
    EXPECT_TRUE(out.startsWith(QStringLiteral("Axis A is not ready: an E-stop"))) << out.toStdString();
    EXPECT_EQ(out.count(QLatin1Char('|')), 0) << "the script ends after saying so";
    EXPECT_NEAR(position(1), start, 2);
}

} // namespace
