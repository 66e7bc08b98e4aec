// The windows' fonts: each family the windows ask for is drawn in the program's font, the tests
// see no font but those of the packages the scripts install, and a font that cannot be found is
// said once (on the debugger output and in the message log) while the windows go on.

#include "MainWindowFixture.h"

#include "halvane/main/DriverEventFeed.h"
#include "halvane/main/MsgForm.h"
#include "platform/DebugOutput.h"
#include "platform/gui/WindowFonts.h"

#include <QtGui/QFontDatabase>
#include <QtGui/QFontInfo>
#include <QtWidgets/QApplication>

namespace {

using platform::WindowFonts::Face;

TEST(WindowFonts, EveryFamilyTheWindowsAskForIsDrawnInTheProgramsFont) {
    for (const Face& face : platform::WindowFonts::faces()) {
        ASSERT_TRUE(QFontDatabase::families().contains(face.family))
            << "the windows' font is not installed: " << face.family.toStdString() << " (Debian package "
            << face.package.toStdString() << ", listed in scripts/packages.txt)";
        for (const QString& asked : face.asked)
            EXPECT_EQ(QFontInfo(QFont(asked)).family(), face.family) << asked.toStdString();
        if (face.applicationPoints > 0) {
            EXPECT_EQ(QFontInfo(QApplication::font()).family(), face.family);
            EXPECT_EQ(QApplication::font().pointSizeF(), face.applicationPoints);
        }
    }
    EXPECT_EQ(platform::WindowFonts::missing(), QString());
}

TEST(WindowFonts, TheTestsSeeOnlyTheFontsOfThePackagesTheScriptsInstall) {
    // Whatever else the machine has installed (scripts/fonts.conf, FONTCONFIG_FILE of every test).
    const QStringList packaged = {QStringLiteral("DejaVu Sans"),     QStringLiteral("DejaVu Sans Mono"),
                                  QStringLiteral("DejaVu Serif"),    QStringLiteral("Liberation Sans"),
                                  QStringLiteral("Liberation Mono"), QStringLiteral("Liberation Serif")};
    // The names Qt gives fontconfig's generic families.
    const QStringList generic = {QStringLiteral("Sans Serif"), QStringLiteral("Serif"), QStringLiteral("Monospace")};
    QStringList others;
    for (const QString& family : QFontDatabase::families())
        if (!packaged.contains(family) && !generic.contains(family)) others << family;
    EXPECT_EQ(others, QStringList()) << "FONTCONFIG_FILE=" << qgetenv("FONTCONFIG_FILE").toStdString();
}

class MissingWindowFont : public MainWindowFixture {
protected:
    void TearDown() override {
        MainWindowFixture::TearDown();
        platform::DebugOutput::setSink({});
        platform::WindowFonts::use();
    }
};

TEST_F(MissingWindowFont, IsSaidOnceOnTheDebuggerOutputAndInTheMessageLogAndTheWindowsGoOn) {
    QStringList said;
    platform::DebugOutput::setSink([&](const QString& line) { said << line; });
    const QList<Face> faces = {
        {QStringLiteral("Halvane Absent Sans"), QStringLiteral("fonts-halvane-absent"),
         {QStringLiteral("/nonexistent/HalvaneAbsentSans.ttf")}, {QStringLiteral("Halvane Asked Family")}},
        platform::WindowFonts::faces().constFirst()};
    const QString text = platform::WindowFonts::use(faces);
    EXPECT_EQ(text, "The windows' font is not installed: Halvane Absent Sans (Debian package fonts-halvane-absent); "
                    "the windows use the nearest font and may cut their texts.");
    EXPECT_EQ(platform::WindowFonts::missing(), text);
    EXPECT_EQ(said, QStringList{text});
    // The family asked for is drawn in the nearest font there is; the faces that are there stay mapped.
    EXPECT_FALSE(QFontInfo(QFont(QStringLiteral("Halvane Asked Family"))).family().isEmpty());
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("Arial"))).family(), QStringLiteral("Liberation Sans"));

    start();
    const QString log = m_win->driverEventFeed().messageLog()->LogText();
    EXPECT_EQ(log.count(text), 1) << log.toStdString();
    EXPECT_EQ(said.size(), 1) << "said once";
}

} // namespace
