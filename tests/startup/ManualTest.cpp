// The user manual that Help > System Manual opens beside the program.

#include "common/ResCaptions.h"
#include "halvane/foundation/ProgramFiles.h"
#include "halvane/main/HelpMenu.h"
#include "halvane/main/MainMenuBar.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

TEST(Manual, LiesBesideTheProgramUnderTheNameHelpOpens) {
    const QFileInfo installed(QStringLiteral(HALVANE_MANUAL_FILE));
    EXPECT_EQ(installed.fileName(), halvane::ProgramFiles::kUserManualFile);
    ASSERT_TRUE(installed.isFile()) << HALVANE_MANUAL_FILE;
    EXPECT_EQ(readAll(installed.filePath()), readAll(QStringLiteral(HALVANE_MANUAL_SOURCE)));
}

TEST(Manual, DescribesEveryMenuOfTheBarAndHasTheSectionsHelpLinksTo) {
    const QString html = readAll(QStringLiteral(HALVANE_MANUAL_FILE));
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_TRUE(html.contains(QStringLiteral("id=\"") + halvane::HelpMenu::kAcManualSection + QLatin1Char('"')));
    for (const char* section : {"start-up", "main-window", "menus", "simulated-network", "windows"})
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(section)))) << section;
    // Every menu a user sees on the bar (the visible top-level entries of the design).
    for (const MainMenuBar::Entry& e : MainMenuBar::design()) {
        if (!e.parent.isEmpty() || !e.visible || !e.submenu || e.name == QLatin1String("mnuDalDevOnly"))
            continue;
        // "&Access []": the words without the access level the program fills in.
        const QString caption = common::ResCaptions::ResolveResCaption(e.caption)
                                    .remove(QLatin1Char('&'))
                                    .remove(QRegularExpression(QStringLiteral(" \\[.*\\]$")));
        EXPECT_TRUE(html.contains(QStringLiteral("<dt>") + caption + QStringLiteral("</dt>")))
            << caption.toStdString();
    }
    // No link to anything outside the manual.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("(href|src)=\"(?!#)"))));
}

} // namespace
