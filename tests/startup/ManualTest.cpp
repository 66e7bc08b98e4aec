// The user manual that Help > System Manual opens beside the program.

#include "common/ResCaptions.h"
#include "halvane/foundation/ProgramFiles.h"
#include "halvane/main/HelpMenu.h"
#include "halvane/main/MainHotKeys.h"
#include "halvane/main/MainMenuBar.h"

#include <QtCore/QDate>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtGui/QImage>
#include <gtest/gtest.h>

using namespace halvane;

namespace {

// A file that cannot be opened reads as an empty string, so callers check that the text is not
// empty, or that the file exists, before they rely on it.
QString readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

TEST(Manual, LiesBesideTheProgramUnderTheNameHelpOpens) {
    const QFileInfo installed(QStringLiteral(HALVANE_MANUAL_FILE));
    EXPECT_EQ(installed.fileName(), halvane::ProgramFiles::kUserManualFile);
    ASSERT_TRUE(installed.isFile()) << HALVANE_MANUAL_FILE;
    // The installed copy is compared with the source text, so a manual edited without being
    // installed again fails here.
    EXPECT_EQ(readAll(installed.filePath()), readAll(QStringLiteral(HALVANE_MANUAL_SOURCE)));
}

TEST(Manual, DescribesEveryMenuOfTheBarAndHasTheSectionsHelpLinksTo) {
    const QString html = readAll(QStringLiteral(HALVANE_MANUAL_FILE));
    ASSERT_FALSE(html.isEmpty());
    EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>")));
    // The quotes are part of the text sought, so an id that merely begins with the section's name
    // does not count.
    EXPECT_TRUE(
        html.contains(QStringLiteral("id=\"") + halvane::HelpMenu::kAcManualSection + QLatin1Char('"')));
    for (const char* section : {"start-up", "main-window", "menus", "simulated-network", "windows"})
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(QLatin1String(section)))) << section;
    // Every menu a user sees on the bar (the visible top-level entries of the design).
    for (const MainMenuBar::Entry& e : MainMenuBar::design()) {
        // Leaves the top-level, visible entries that open a submenu, without the developer menu,
        // which the manual need not describe.
        if (!e.parent.isEmpty() || !e.visible || !e.submenu || e.name == QLatin1String("mnuDalDevOnly"))
            continue;
        // "&Access []": the words without the access level the program fills in.
        const QString caption = common::ResCaptions::ResolveResCaption(e.caption)
                                    .remove(QLatin1Char('&'))
                                    .remove(QRegularExpression(QStringLiteral(" \\[.*\\]$")));
        // The design's "&Access []" has become "Access" by now, so the text sought is
        // "<dt>Access</dt>".
        EXPECT_TRUE(html.contains(QStringLiteral("<dt>") + caption + QStringLiteral("</dt>")))
            << caption.toStdString();
    }
    // No link to anything outside the manual and its pictures.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("href=\"(?!#)"))));
    // The lookahead makes the pattern match just the sources that are not allowed. The name part
    // has no slash, so "ManualPictures/a.png" passes while a subfolder or another file type is
    // reported.
    EXPECT_FALSE(
        html.contains(QRegularExpression(QStringLiteral("src=\"(?!ManualPictures/[\\w.-]+\\.png\")"))));
}

TEST(Manual, EveryPictureItShowsLiesBesideItAndNoOther) {
    const QString html = readAll(QStringLiteral(HALVANE_MANUAL_FILE));
    QStringList shown;
    const QRegularExpression picture(QStringLiteral("src=\"ManualPictures/([\\w.-]+\\.png)\""));
    // Names are gathered in the order of the page, and a picture shown twice appears twice.
    for (auto it = picture.globalMatch(html); it.hasNext();)
        shown << it.next().captured(1);
    ASSERT_FALSE(shown.isEmpty());
    const QDir installed = QFileInfo(QStringLiteral(HALVANE_MANUAL_FILE)).dir();
    for (const QString& name : shown) {
        const QString path = installed.filePath(QStringLiteral("ManualPictures/") + name);
        // QImage is null both for a missing file and for one it cannot decode, so a damaged
        // picture fails as well.
        QImage image(path);
        EXPECT_FALSE(image.isNull()) << path.toStdString();
    }
    // The sources keep only the pictures the manual shows (scripts/manual-pictures.sh).
    QStringList kept = QDir(QStringLiteral(HALVANE_SOURCE_DIR "/resources/manual/ManualPictures"))
                           .entryList({QStringLiteral("*.png")}, QDir::Files);
    // The lists are compared element by element. The directory gives each name once and sorted, so
    // repeats are dropped and the page order is replaced by name order first.
    shown.removeDuplicates();
    shown.sort();
    EXPECT_EQ(kept, shown);
}

TEST(Manual, NamesEveryScenarioAndShowsTheShippedSampleScript) {
    const QString html = readAll(QStringLiteral(HALVANE_MANUAL_FILE));
    const QStringList scenarios = QDir(QStringLiteral(HALVANE_SOURCE_DIR "/resources/scenarios"))
                                      .entryList({QStringLiteral("*.json")}, QDir::Files);
    // An empty or misplaced directory would leave the loop below with nothing to check, and the
    // test would pass.
    ASSERT_FALSE(scenarios.isEmpty());
    for (const QString& file : scenarios) {
        // "two-hubs.json" becomes "two-hubs", the form in which a scenario is chosen.
        const QString name = QFileInfo(file).completeBaseName();
        EXPECT_TRUE(html.contains(QStringLiteral("<code>") + name + QStringLiteral("</code>")))
            << name.toStdString();
    }
    // The sample script as the manual prints it is the file beside the program.
    const QRegularExpression pre(QStringLiteral("<pre id=\"sample-script-text\">(.*?)</pre>"),
                                 QRegularExpression::DotMatchesEverythingOption);
    // The match is non-greedy and its dot also takes line breaks, so it spans the whole script and
    // ends at the first closing tag.
    const auto m = pre.match(html);
    ASSERT_TRUE(m.hasMatch());
    QString text = m.captured(1);
    // The ampersand must be decoded last. A script that contains "&lt;" is printed as "&amp;lt;";
    // decoding "&amp;" first would turn it into "&lt;" and then wrongly into "<".
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"))
        .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
        .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    EXPECT_EQ(text, readAll(QStringLiteral(HALVANE_SOURCE_DIR "/resources/scripts/sample.gvb")));
}

TEST(Manual, TheDeveloperKeyOfItsExampleIsTheOneTheProgramAccepts) {
    const QString html = readAll(QStringLiteral(HALVANE_MANUAL_FILE));
    // 14 December 2024, "Axis A" of the built-in network, the default word
    const QString challenge =
        MainHotKeys::devKeyChallenge(QDate(2024, 12, 14), 1700101, QStringLiteral("quartzglyph"));
    EXPECT_TRUE(html.contains(QStringLiteral("<code>") + challenge + QStringLiteral("</code>")))
        << challenge.toStdString();
    // The key is the checksum of the challenge in upper-case hexadecimal without leading zeros: a
    // checksum of 255 would be written "FF".
    const int crc = MainHotKeys::DevKeyCrc(challenge.toLatin1());
    const QString key = QString::number(crc, 16).toUpper();
    EXPECT_TRUE(html.contains(QStringLiteral("the key is <code>") + key + QStringLiteral("</code>")))
        << key.toStdString();
    // Ties the printed key to the program's own check, so the manual cannot show a form of the key
    // that the program would refuse.
    EXPECT_TRUE(MainHotKeys::devKeyMatches(key, crc));
    EXPECT_TRUE(
        html.contains(QStringLiteral("<code>%1</code>").arg(QLatin1String(MainHotKeys::kDevKeyWordKey))))
        << "the setting that keeps the word";
}

} // namespace
