// The include-direction check (scripts/check-includes.sh) run on small source trees:
// each include against the layer order (upwards, or between two folders of one layer)
// fails the check and is named, every include along it passes; the order is the one
// docs/architecture.md states.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CheckRun {
    int exitCode = -1;
    QString output;
};

CheckRun runCheck(const QString& srcDir, const QString& orderFile = {}) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!orderFile.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HALVANE_LAYER_ORDER"), orderFile);
        p.setProcessEnvironment(env);
    }
    p.start(QStringLiteral("bash"),
            {QStringLiteral(HALVANE_SOURCE_DIR "/scripts/check-includes.sh"), srcDir});
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}

} // namespace

TEST(IncludeDirection, AnIncludeAgainstTheLayersFailsTheCheckAndIsNamed) {
    const struct {
        const char* file;
        const char* include;
        bool allowed;
    } cases[] = {
        // The API never sees the simulator, and no layer above the network library does either.
        {"netlib/api/PhysDriveObj.cpp", "#include \"netlib/sim/SimNode.h\"", false},
        {"netlib/api/NetLib.h", "#include <netlib/sim/Scenario.h>", false},
        {"uitools/UIuserControl.cpp", "#include \"netlib/sim/SimHub.h\"", false},
        {"halvane/main/Window.cpp", "#  include \"netlib/sim/SimControl.h\"", false},
        // Upward includes.
        {"platform/Clock.cpp", "#include \"netlib/api/NetLib.h\"", false},
        {"netlib/sim/SimNode.cpp", "#include \"uitools/HotKeyObj.h\"", false},
        {"netlib/api/NetLib.cpp", "#include \"common/Twips.h\"", false},
        {"uitools/UIsubForm.h", "#include \"controls/FieldEditor.h\"", false},
        {"controls/Led.cpp", "#include \"common/CRegistry.h\"", false},
        {"common/Localiser.cpp", "#include \"panels/scope/ScopeCtl.h\"", false},
        {"panels/motor/MotorCtl.cpp", "#include \"halvane/main/MainSession.h\"", false},
        // The tuner's engine never sees its phases; the phases use the engine.
        {"halvane/tuner/RunControl.cpp", "#include \"halvane/phases/KvKpPhase.h\"", false},
        {"halvane/tuner/toolAutoTune.h", "#include <halvane/phases/InitPhase.h>", false},
        {"halvane/phases/KvKpPhase.cpp", "#include \"halvane/tuner/PhaseContext.h\"", true},
        // Between the folders of the program: the shell composes the parts below it, the
        // windows above it register with it, and nothing runs back up.
        {"halvane/main/NetworkStates.cpp", "#include \"halvane/firmware/FlashUtilsModule.h\"", false},
        {"halvane/files/MotorFileCommands.h", "#include \"halvane/main/MotorFileCommands.h\"", false},
        {"halvane/foundation/Trace.cpp", "#include \"halvane/tuner/AutoTuner.h\"", false},
        {"halvane/main/NodeAttach.cpp", "#include \"halvane/setup/frmHomingSetup.h\"", false},
        {"halvane/windowkit/SetupDialog.cpp", "#include \"halvane/setup/SetupWindows.h\"", false},
        {"halvane/analysis/SampleStats.cpp", "#include \"halvane/tuner/PhaseContext.h\"", false},
        {"halvane/tuninglog/TuningLog.cpp", "#include \"halvane/tuner/TunerSignals.h\"", false},
        // The folders of one layer include nothing of each other: the window folders (each tuning
        // folder one of them), the rooms below the tuner, the attach protocol and the BASIC engine.
        {"halvane/setup/frmHomingSetup.cpp", "#include \"halvane/tuning/windows/frmTuningSetup.h\"", false},
        {"halvane/tuning/wizard/WizardPages.cpp", "#include \"halvane/status/frmSoftInputs.h\"", false},
        {"halvane/tuning/wizard/WizardPages.cpp", "#include \"halvane/tuning/windows/frmMotorID.h\"", false},
        {"halvane/status/frmHVMonitor.h", "#include \"halvane/setup/frmFiltering.h\"", false},
        {"halvane/analysis/AnalysisPlots.cpp", "#include \"halvane/tuninglog/TuningLog.h\"", false},
        {"uitools/HotKeyObj.cpp", "#include \"script/Engine.h\"", false},
        {"halvane/tuning/wizard/WizardPages.cpp", "#include \"halvane/tuning/wizard/SetAreaMeter.h\"", true},
        {"halvane/tuning/windows/frmTuningSetup.cpp", "#include \"halvane/ProductionRegistry.h\"", false},
        {"halvane/main/Window.cpp", "#include \"halvane/NewFolder/Part.h\"", false},
        {"halvane/main/Window.cpp", "#include \"halvane/files/MotorFileProcs.h\"", true},
        {"halvane/main/Window.cpp", "#include \"halvane/tuner/AutoTuner.h\"", true},
        {"halvane/setup/SetupWindows.h", "#include \"halvane/main/ToolWindowRegistry.h\"", true},
        {"halvane/tuning/windows/frmTuningSetup.cpp", "#include \"halvane/windowkit/SetupDialog.h\"", true},
        {"halvane/status/frmHVMonitor.h", "#include \"halvane/windowkit/LiveWindowLink.h\"", true},
        {"halvane/tuner/RunControl.cpp", "#include \"halvane/analysis/SampleStats.h\"", true},
        {"halvane/phases/InitPhase.cpp", "#include \"halvane/tuninglog/TuningLog.h\"", true},
        {"halvane/ProductionRegistry.cpp", "#include \"halvane/firmware/FirmwareWindows.h\"", true},
        // Along the direction, and inside one layer.
        {"netlib/sim/SimNode.cpp", "#include \"netlib/api/PhysDriveObj.h\"", true},
        {"netlib/sim/SimNode.cpp", "#include \"netlib/sim/motor/SimMotor.h\"", true},
        {"netlib/api/NetLib.cpp", "#include \"platform/Clock.h\"", true},
        {"controls/FieldEditor.cpp", "#include \"uitools/UIuserControl.h\"", true},
        {"common/Localiser.cpp", "#include \"controls/Led.h\"", true},
        {"panels/motor/MotorCtl.cpp", "#include \"common/Twips.h\"", true},
        {"halvane/main/Window.cpp", "#include \"panels/motor/MotorCtl.h\"", true},
        {"halvane/main/Window.cpp", "#include <QtWidgets/QWidget>", true},
        {"netlib/api/NetLib.cpp", "// #include \"netlib/sim/Scenario.h\" was here", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.include);
        QTemporaryDir tree;
        ASSERT_TRUE(tree.isValid());
        const QString src = tree.filePath(QStringLiteral("src"));
        writeFile(src + QStringLiteral("/netlib/api/Fine.h"),
                  "#pragma once\n#include \"platform/Clock.h\"\n");
        writeFile(src + QLatin1Char('/') + QLatin1String(c.file),
                  QByteArray("#pragma once\n") + c.include + "\nint x;\n");
        const CheckRun run = runCheck(src);
        if (c.allowed) {
            EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
        } else {
            EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
            EXPECT_TRUE(run.output.contains(QLatin1String(c.file) + QStringLiteral(":2:")))
                << run.output.toStdString();
            EXPECT_FALSE(run.output.contains(QStringLiteral("Fine.h"))) << run.output.toStdString();
        }
    }
}

TEST(IncludeDirection, TheOrderIsTheOneTheArchitecturePageStates) {
    // The same include passes or fails as the stated order has it (two folders of one
    // layer include nothing of each other); a page without the order is an error, not a pass.
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const QString src = tree.filePath(QStringLiteral("src"));
    writeFile(src + QStringLiteral("/common/Twips.cpp"), "#include \"controls/Led.h\"\n");
    const struct {
        const char* page;
        int exitCode;
    } cases[] = {
        {"# A\n<!-- layer-order -->\n```text\ncontrols\ncommon\n```\n", 0},
        {"# A\n<!-- layer-order -->\n```text\ncommon\ncontrols\n```\n", 1},
        {"# A\n<!-- layer-order -->\n```text\ncommon controls\n```\n", 1},
        {"# A\n<!-- layer-order -->\n```text\ncontrols\ncommon netlib\n```\n", 0},
        {"# A\n```text\ncontrols\ncommon\n```\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        const QString page = tree.filePath(QStringLiteral("architecture.md"));
        writeFile(page, c.page);
        const CheckRun run = runCheck(src, page);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
    }
}

TEST(IncludeDirection, AMissingSourceFolderIsAnErrorNotAPass) {
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const CheckRun run = runCheck(tree.filePath(QStringLiteral("no-such-folder")));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("no source folder"))) << run.output.toStdString();
}
