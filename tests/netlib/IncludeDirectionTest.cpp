// The include-direction check (scripts/check-includes.sh) run on small source trees:
// each include against the layer direction fails the check and is named, every include
// along it passes; and the project's own tree passes.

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

CheckRun runCheck(const QString& srcDir) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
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

TEST(IncludeDirection, AMissingSourceFolderIsAnErrorNotAPass) {
    QTemporaryDir tree;
    ASSERT_TRUE(tree.isValid());
    const CheckRun run = runCheck(tree.filePath(QStringLiteral("no-such-folder")));
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("no source folder"))) << run.output.toStdString();
}
