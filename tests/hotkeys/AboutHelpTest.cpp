// The About box and the help menu's procedures.

#include "HotKeysTestSupport.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "halvane/foundation/AboutForm.h"
#include "halvane/main/HelpMenu.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "platform/Folders.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <gtest/gtest.h>

using hotkeystest::OnlineNetwork;

namespace {

TEST(AboutText, FirmwareCodeIsTheLastFourHexDigitsOfTheRoundedValue) {
    struct Row {
        double value;
        const char* code; // null: does not fit
    };
    const Row rows[] = {{258, "0102"}, {0x1ABCD, "ABCD"}, {0, "0000"},     {2.5, "0002"},  {3.5, "0004"},
                        {-1, "FFFF"},  {65535.4, "FFFF"}, {1e12, nullptr}, {-3e9, nullptr}};
    for (const Row& r : rows) {
        const auto code = HelpMenu::firmwareCode(r.value);
        if (r.code) {
            ASSERT_TRUE(code.has_value()) << r.value;
            EXPECT_EQ(*code, QString::fromLatin1(r.code)) << r.value;
        } else {
            EXPECT_FALSE(code.has_value()) << r.value;
        }
    }
}

TEST(AboutText, OneLineWithoutNodeFiveWithOne) {
    EXPECT_EQ(HelpMenu::AboutText(nullptr, QStringLiteral("N/A")), QStringLiteral("Installer Version: N/A"));

    netlib::sim::Scenario scenario = OnlineNetwork::defaultScenario();
    scenario.hubs[0].nodes[0].params[21] = 258;
    OnlineNetwork network(scenario);
    ASSERT_TRUE(network.online());
    netlib::PhysDriveObj* node = network.node(1);
    const auto text = HelpMenu::AboutText(node, QStringLiteral("Halvane 1.0"));
    ASSERT_TRUE(text.has_value());
    const QStringList lines = text->split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 5) << text->toStdString();
    EXPECT_FALSE(text->endsWith(QStringLiteral("\r\n")));
    EXPECT_EQ(lines[0], QStringLiteral("Installer Version: Halvane 1.0"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Model: "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" ") + node->ModelText()));
    EXPECT_EQ(lines[2], QStringLiteral("Firmware Version: ") + node->FirmwareVersionText() +
                            QStringLiteral(" ") + node->FirmwareDetailText() + QStringLiteral("  0x0102"));
    EXPECT_EQ(lines[4], node->Param(59)->Value()->LabelText() + QStringLiteral(": ") +
                            node->Param(59)->Value()->Text());
}

TEST(AboutBox, ShowsVersionsAndTheFreeText) {
    AboutForm about;
    auto* title = about.findChild<QLabel*>(QStringLiteral("TitleLabel"));
    auto* system = about.findChild<QLabel*>(QStringLiteral("SystemInfoLbl"));
    auto* close = about.findChild<QPushButton*>(QStringLiteral("OkButton"));
    ASSERT_TRUE(title && system && close);
    EXPECT_TRUE(title->text().contains(QStringLiteral(" V"))) << title->text().toStdString();
    EXPECT_TRUE(about.windowTitle().isEmpty());
    EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("CopyrightLbl"))->text(), AboutForm::kLegalCopyright);
    EXPECT_EQ(system->text(), AboutForm::osVersionText());
    EXPECT_FALSE(system->text().isEmpty());
    EXPECT_EQ(system->text(), system->text().trimmed());
    EXPECT_FALSE(system->text().contains(QChar(0)));

    about.setProgressTxt(QStringLiteral("first"));
    about.setProgressTxt(QStringLiteral("Installer Version: N/A"));
    EXPECT_EQ(about.ProgressTxt(), QStringLiteral("Installer Version: N/A"));

    about.setShowCloseUI(false);
    EXPECT_FALSE(about.ShowCloseUI());
    about.setShowCloseUI(true);
    EXPECT_TRUE(about.ShowCloseUI());

    about.move(0, 0);
    about.show();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_NEAR(about.frameGeometry().center().x(), screen.center().x(), 2);
    EXPECT_NEAR(about.frameGeometry().center().y(), screen.center().y(), 2);
    about.grab().save(testsupport::screenPath(QStringLiteral("AboutForm")));

    OnlineNetwork network;
    about.setNetworkRef(network.net.get());
    close->click();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.networkRef(), nullptr);
}

TEST(HelpMenu, AboutCommandShowsTheBoxWithTheText) {
    QString shown;
    HelpMenu::setAboutHook([&](QWidget* box) {
        shown = static_cast<AboutForm*>(box)->ProgressTxt();
        QTimer::singleShot(0, box, [box] { static_cast<AboutForm*>(box)->accept(); });
    });
    HelpMenu::mnuHelpAbout_Click(nullptr, QStringLiteral("N/A"));
    HelpMenu::setAboutHook({});
    EXPECT_EQ(shown, QStringLiteral("Installer Version: N/A"));
}

class Help : public ::testing::Test {
protected:
    void SetUp() override {
        HelpMenu::setUrlOpener([this](const QUrl& url) {
            opened << url;
            return viewerWorks;
        });
    }
    void TearDown() override {
        HelpMenu::setUrlOpener({});
        for (const QString& f : created)
            QFile::remove(f);
    }
    void createProgramFile(const QString& name) {
        const QString path = HelpMenu::programFile(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        created << path;
    }
    testsupport::ScriptedDialogs dialogs;
    QList<QUrl> opened;
    QStringList created;
    bool viewerWorks = true;
};

TEST_F(Help, ManualFollowsTheHardwarePlatform) {
    createProgramFile(HelpMenu::kUserManualFile);
    createProgramFile(HelpMenu::kAcUserManualFile);
    netlib::sim::Scenario scenario = OnlineNetwork::defaultScenario();
    scenario.hubs[0].nodes[0].hardwarePlatform = 1;
    scenario.hubs[0].nodes[1].hardwarePlatform = 2;
    OnlineNetwork network(scenario);
    ASSERT_TRUE(network.online());

    HelpMenu::helpSysManualItem_Click(nullptr);
    HelpMenu::helpSysManualItem_Click(network.node(1));
    HelpMenu::helpSysManualItem_Click(network.node(2));
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0], QUrl::fromLocalFile(HelpMenu::programFile(HelpMenu::kUserManualFile)));
    EXPECT_EQ(opened[1], QUrl::fromLocalFile(HelpMenu::programFile(HelpMenu::kAcUserManualFile)));
    EXPECT_EQ(opened[2], QUrl::fromLocalFile(HelpMenu::programFile(HelpMenu::kUserManualFile)));
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_TRUE(dialogs.shown.empty());
}

TEST_F(Help, MissingFileOrViewerIsReported) {
    ASSERT_FALSE(QFile::exists(HelpMenu::programFile(HelpMenu::kKitHelpFile)));
    HelpMenu::mnuSdkHelp_Click();
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_TRUE(dialogs.shown[0].text.contains(HelpMenu::programFile(HelpMenu::kKitHelpFile)));

    createProgramFile(HelpMenu::kKitHelpFile);
    viewerWorks = false;
    HelpMenu::mnuSdkHelp_Click();
    EXPECT_EQ(opened.size(), 1);
    EXPECT_EQ(dialogs.shown.size(), 2u);
}

} // namespace
