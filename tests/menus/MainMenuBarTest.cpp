// The menu bar as the user meets it, compared with the design file it is built
// from: names, order, captions after localisation, shortcuts, stored visibility
// and enabling, and the rules for check marks and run-time array elements.

#include "MenusFixture.h"

#include "support/TestPaths.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QActionGroup>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <stdexcept>

using namespace halvane;

namespace {

// PortableText spells key names the same on every platform, such as "Ctrl+Shift+F12", so the
// result can be compared with the design's own text. An action without a shortcut gives an empty
// string.
QString shortcutOf(const QAction* a) {
    return a->shortcut().toString(QKeySequence::PortableText);
}

// The words the design stores for an entry (its ":NNNN:" code left off).
QString storedWords(const QString& caption) {
    // The pattern is anchored at the start, so only a leading code goes: ":0123:&File" becomes
    // "&File", while a caption without a code comes back unchanged. It is static so that the
    // expression is built once for all entries.
    static const QRegularExpression code(QStringLiteral("^:\\d+:"));
    return QString(caption).remove(code);
}

// Every entry of the bar, depth first in the order the user sees them.
void collect(const QList<QAction*>& actions, QStringList& out) {
    // Hidden entries and separators are listed too, because actions() does not filter them. A
    // menu's own name goes in before its children, which is the order the design list is expected
    // to have.
    for (QAction* a : actions) {
        out << a->objectName();
        if (QMenu* m = a->menu()) collect(m->actions(), out);
    }
}

} // namespace

// The expected order is gathered from the design while each entry is checked on its own. The walk
// over the real bar at the end then catches what the single lookups cannot: an entry in the wrong
// place, or one the design does not have.
TEST_F(MenusFixture, EveryEntryOfTheDesignFileIsBuiltInItsPlaceWithItsStoredState) {
    const QList<MainMenuBar::Entry>& design = MainMenuBar::design();
    ASSERT_FALSE(design.isEmpty());
    QStringList expectedOrder;
    for (const MainMenuBar::Entry& e : design) {
        // A negative index marks a plain entry. An array element is named with its index, as in
        // "mnuUnitsSel(0)".
        const QString name = e.index >= 0 ? MainMenuBar::elementName(e.name, e.index) : e.name;
        expectedOrder << name;
        SCOPED_TRACE(name.toStdString());
        QAction* a = window.findChild<QAction*>(name);
        ASSERT_NE(a, nullptr);
        // The search through the window's children and the menu bar's own lookup must lead to the
        // same object, not to two actions of the same name.
        EXPECT_EQ(a, act(name.toLatin1().constData()));
        EXPECT_EQ(a->isSeparator(), e.caption == QLatin1String("-"));
        EXPECT_EQ(a->menu() != nullptr, e.submenu);
        if (!a->isSeparator()) {
            // The string table gives the words the design stores; shown keys sit after a tab.
            const QString words = storedWords(e.caption);
            // The stored words end with the shown keys. With words "Zero Position Ctrl+0" and keys
            // "Ctrl+0", the last six characters are cut, the space left over is trimmed, and the
            // keys come back after a tab. Qt draws text after a tab in the shortcut column without
            // making it a working shortcut.
            EXPECT_EQ(a->text(),
                      e.keys.isEmpty() ? words : words.chopped(e.keys.size()).trimmed() + '\t' + e.keys);
            EXPECT_EQ(shortcutOf(a), e.shortcut);
            EXPECT_EQ(a->isCheckable(), e.checkable);
        }
        EXPECT_EQ(MainMenuBar::tagOf(a), e.tag);
        EXPECT_EQ(a->isVisible(), e.visible);
        // A hidden QAction also reports itself disabled; its own Enabled shows once it is visible.
        EXPECT_EQ(a->isEnabled(), e.enabled && e.visible);
        // The entry is shown just long enough to read its own enabled flag, then hidden again so
        // that the bar stays as it was built.
        if (!e.visible) {
            a->setVisible(true);
            EXPECT_EQ(a->isEnabled(), e.enabled);
            a->setVisible(false);
        }
        // The design says whether an entry can be checked but has no column for a mark, so every
        // entry starts unmarked.
        EXPECT_FALSE(a->isChecked());
    }
    QStringList built;
    collect(menuBar->actions(), built);
    EXPECT_EQ(built, expectedOrder);
}

// The test above takes its expectations from the design, so a wrong word there would pass it. Here
// the captions and shortcuts are spelled out independently.
TEST_F(MenusFixture, CaptionsAsTheUserReadsThem) {
    const struct {
        const char* name;
        const char* text;
        const char* shortcut;
    } cases[] = {
        {"mnuFile", "&File", ""},
        {"mnuEStopItem", "&E-Stop All (Esc)", "F12"},
        {"nodeResetAlertsItem", "Clear All Exceptions", "Ctrl+Shift+F12"},
        {"mnuNetAccessLvl", "&Access []", ""},
        // Ctrl+0 is the hot key's; the menu only shows it, in the shortcut column.
        {"driveZeroItem", "Zero Position\tCtrl+0", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(act(c.name), nullptr);
        EXPECT_EQ(act(c.name)->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(shortcutOf(act(c.name)), QString::fromLatin1(c.shortcut));
    }
    // The Edit menu as shown, Ctrl+0 in the shortcut column.
    window.show();
    QMenu* edit = menus->menu("mnuEdit");
    // popup() returns at once, unlike exec(), so the test can go on. The events processed next let
    // the menu lay itself out before it is grabbed.
    edit->popup(window.mapToGlobal(QPoint(0, menuBar->height())));
    QApplication::processEvents();
    EXPECT_TRUE(edit->grab().save(testsupport::screenPath("MainMenuBar_Edit")));
    edit->hide();
}

TEST(MainMenuBarDesign, AFaultyDesignTextIsRefusedNamingItsLine) {
    const QString header = QStringLiteral(
        "# comment\nparent\tname\tindex\tcaption\tshortcut\tkeys\tkind\tvisible\tenabled\tcheckable\ttag\n"
        "\tmnuA\t\t&A\t\t\tmenu\t1\t1\t0\t\n");
    // Each row breaks one rule, and the second text must appear in the error message. The first
    // row, for instance, has nine tabs and so ten columns.
    const struct {
        const char* line;
        const char* fault;
    } cases[] = {
        {"mnuA\tx\t\tX\t\t\titem\t1\t1\t0", "columns"},
        {"mnuB\tx\t\tX\t\t\titem\t1\t1\t0\t", "parent \"mnuB\""},
        {"mnuA\tx\tone\tX\t\t\titem\t1\t1\t0\t", "index"},
        {"mnuA\tx\t-2\tX\t\t\titem\t1\t1\t0\t", "index"},
        {"mnuA\tx\t\tX\tCtrl+Nonsense\t\titem\t1\t1\t0\t", "shortcut"},
        {"mnuA\tx\t\tX\t\t\tthing\t1\t1\t0\t", "kind"},
        {"mnuA\tx\t\tX\t\t\titem\tyes\t1\t0\t", "flags"},
        {"\tx\t\tX\t\t\titem\t1\t1\t0\t", "outside any menu"},
        {"mnuA\t\t\tX\t\t\titem\t1\t1\t0\t", "no name"},
        {"\tmnuA\t\t&B\t\t\tmenu\t1\t1\t0\t", "already in the design"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        try {
            MainMenuBar::parseDesign(header + QString::fromUtf8(c.line) + '\n');
            // Reached only if the parser did not throw. The failure is recorded and the remaining
            // rows are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find("line 4"), std::string::npos) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
    // The same text with a sound line reads, Windows line ends included.
    const QList<MainMenuBar::Entry> ok = MainMenuBar::parseDesign(
        QString(header + QStringLiteral("mnuA\tmnuX\t2\tX\tCtrl+X\t\titem\t0\t1\t1\tt\n"))
            .replace("\n", "\r\n"));
    // The first entry is the menu from the header, the second the row just added.
    ASSERT_EQ(ok.size(), 2);
    EXPECT_EQ(ok[1].parent, "mnuA");
    EXPECT_EQ(ok[1].index, 2);
    EXPECT_EQ(ok[1].shortcut, "Ctrl+X");
    EXPECT_FALSE(ok[1].visible);
    EXPECT_TRUE(ok[1].checkable);
    // The tag is the last column, so a carriage return left over from the line end would show up
    // here as part of it.
    EXPECT_EQ(ok[1].tag, "t");
}

TEST_F(MenusFixture, TopLevelMenusInOrderAndSeparatorsByName) {
    QStringList top;
    for (QAction* a : menuBar->actions())
        top << a->objectName();
    // The list does not depend on which menus are visible, since hidden ones keep their place
    // among the bar's actions.
    EXPECT_EQ(top, (QStringList{"mnuFile", "mnuEdit", "mnuMode", "mnuSetupNew", "mnuEstop", "mnuAdvanced",
                                "mnuNetAccessLvl", "mnuExpert", "mnuHelp", "mnuDalDevOnly"}));
    for (const char* sep : {"fwSep", "fileNil2", "fileNil1", "editNil", "actionNil", "mnuNil2", "actionNil3",
                            "actionNil4", "expertNil", "expertNil2", "mnuHelpBar0"}) {
        SCOPED_TRACE(sep);
        ASSERT_NE(act(sep), nullptr);
        EXPECT_TRUE(act(sep)->isSeparator());
    }
    // The window finds a menu by name both as a menu and as its entry.
    EXPECT_EQ(window.findChild<QMenu*>("mnuExpert")->menuAction(), act("mnuExpert"));
    // Tags of the setting items are the codes they stand for.
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("mnuUnitsSel", 1)), "1");
    // Index and tag run opposite ways: element 1 carries "1" and element 2 carries "0". Code that
    // needs the setting's value must read the tag, not the index.
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("mnuUnitsSel", 2)), "0");
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("setupACTypeSel", 1)), "1");
    EXPECT_EQ(MainMenuBar::tagOf(menus->item("setupACTypeSel", 2)), "0");
}

TEST_F(MenusFixture, ClicksReportNameAndIndexWithoutTouchingCheckMarks) {
    QList<QPair<QString, int>> clicks;
    // This recorder works beside the fixture's own forwarding, so a click still reaches the
    // command and settings classes as well.
    QObject::connect(menus.get(), &MainMenuBar::entryTriggered, [&](const QString& name, int index) {
        clicks.append({name, index});
    });
    session.setBusy(true); // the units choice itself does nothing now
    // Qt flips the mark of a checkable action when it is triggered. Both directions are tried: an
    // unmarked element must stay unmarked and a marked one must stay marked.
    QAction* rpm = menus->item("mnuUnitsSel", 2);
    rpm->trigger();
    EXPECT_FALSE(rpm->isChecked());
    menus->item("mnuUnitsSel", 1)->setChecked(true);
    menus->item("mnuUnitsSel", 1)->trigger();
    EXPECT_TRUE(menus->item("mnuUnitsSel", 1)->isChecked());
    act("mnuEStopItem")->trigger();
    // An entry outside any array reports index -1.
    EXPECT_EQ(clicks,
              (QList<QPair<QString, int>>{{"mnuUnitsSel", 2}, {"mnuUnitsSel", 1}, {"mnuEStopItem", -1}}));
}

TEST_F(MenusFixture, ChoicesThatExcludeEachOtherKeepOneMarkThroughProgramAndClicks) {
    session.setBusy(true); // none of the three choices writes anything now
    for (const char* array : {"mnuUnitsSel", "setupACTypeSel", "netAccessLevelItem"}) {
        SCOPED_TRACE(array);
        QActionGroup* group = menus->group(QString::fromLatin1(array));
        ASSERT_NE(group, nullptr);
        // This policy allows one mark or none. Qt therefore lets a click on the marked entry clear
        // it, which plain Exclusive would not, so the clicks below try the marked entry too.
        EXPECT_EQ(group->exclusionPolicy(), QActionGroup::ExclusionPolicy::ExclusiveOptional);
        QAction* first = menus->item(array, 1);
        QAction* second = menus->item(array, 2);
        // Both elements must be checkable for the marks and their exclusion to work, whatever the
        // design stores for this array.
        first->setCheckable(true);
        second->setCheckable(true);
        EXPECT_EQ(first->actionGroup(), group);

        // The program moves the mark: the other entry loses it.
        first->setChecked(true);
        second->setChecked(true);
        EXPECT_FALSE(first->isChecked());
        EXPECT_EQ(group->checkedAction(), second);

        // A click that changes nothing leaves the mark where the program put it,
        // both on another entry and on the marked one.
        first->trigger();
        // Left to itself, Qt would have moved the mark to the first entry on this click, so both
        // entries and the group's own record are checked.
        EXPECT_FALSE(first->isChecked());
        EXPECT_TRUE(second->isChecked());
        EXPECT_EQ(group->checkedAction(), second);
        second->trigger();
        EXPECT_TRUE(second->isChecked());
        EXPECT_EQ(group->checkedAction(), second);

        // The program may still clear every mark (no node attached).
        second->setChecked(false);
        // With no mark to put back, a click must not create one either.
        first->trigger();
        EXPECT_EQ(group->checkedAction(), nullptr);
    }
    // An element loaded at run time joins its array's group.
    QAction* zero = menus->loadItem("mnuUnitsSel", 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->actionGroup(), menus->group("mnuUnitsSel"));
    EXPECT_EQ(act("mnuEStopItem")->actionGroup(), nullptr);
}

TEST_F(MenusFixture, RunTimeElementsLoadInIndexOrderAndOnlyThoseUnload) {
    // Loading an index that exists gives null and adds no second element.
    EXPECT_EQ(menus->loadItem("mnuUnitsSel", 1), nullptr); // already there
    QAction* zero = menus->loadItem("mnuUnitsSel", 0);
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->objectName(), "mnuUnitsSel(0)");
    EXPECT_TRUE(zero->isCheckable());
    // The new element goes in by its index, ahead of 1 and 2, and is not appended at the end.
    EXPECT_EQ(menus->menu("mnuUnits")->actions().first(), zero);
    EXPECT_EQ(menus->indices("mnuUnitsSel"), (QList<int>{0, 1, 2}));
    // Elements 1 and 2 come from the design and refuse to unload; element 0 was loaded at run time
    // and may go.
    EXPECT_FALSE(menus->unloadItem("mnuUnitsSel", 1));
    EXPECT_TRUE(menus->unloadItem("mnuUnitsSel", 0));
    EXPECT_EQ(menus->item("mnuUnitsSel", 0), nullptr);
    EXPECT_EQ(menus->indices("mnuUnitsSel"), (QList<int>{1, 2}));
}

TEST_F(MenusFixture, SeveralEntriesSwitchedInOneGoLayTheBarOutOnceAndShowAsSwitchedOneByOne) {
    window.resize(640, 360);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    struct ChangesSeen : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            // The comparison adds 1 for a change and 0 for any other event. Returning false lets
            // the bar handle the event as usual.
            changes += e->type() == QEvent::ActionChanged;
            return false;
        }
        int changes = 0;
    } seen;
    menuBar->installEventFilter(&seen);
    const auto barPicture = [&] {
        QApplication::processEvents();
        return menuBar->grab().toImage();
    };
    // The first four names are top-level menus, whose changes the bar itself hears of; the last
    // two sit inside menus. Switched one by one, the four could send four events, while the joint
    // call must send one.
    const std::initializer_list<const char*> names = {"mnuFile",  "mnuSetupNew",        "mnuAdvanced",
                                                      "mnuEstop", "mnuEditMotorIDitem", "driveZeroItem"};
    for (bool enabled : {false, true, false}) {
        SCOPED_TRACE(enabled);
        for (const char* name : names)
            menus->setMenuEnabled(name, enabled);
        const QImage oneByOne = barPicture();
        // Every entry is put in the opposite state first, so that the joint call really has to
        // change each of them.
        for (const char* name : names)
            menus->setMenuEnabled(name, !enabled);
        // The picture is not needed here. The call works off the events still pending, so that
        // counting starts from a settled bar.
        barPicture();
        seen.changes = 0;
        menus->setMenusEnabled(names, enabled);
        EXPECT_EQ(seen.changes, 1) << "the bar hears of its changed menus once";
        for (const char* name : names)
            EXPECT_EQ(act(name)->isEnabled(), enabled) << name;
        EXPECT_EQ(barPicture(), oneByOne);
    }
    // The bar belongs to the fixture and outlives the local filter, so the filter is taken off
    // first.
    menuBar->removeEventFilter(&seen);
}

TEST_F(MenusFixture, PictureOfTheBarWithTheActionMenuOpen) {
    window.resize(640, 360);
    window.show();
    commands->UpdateBrakeInfoProc();
    QMenu* action = menus->menu("mnuEstop");
    // The title's position is in the bar's coordinates. The bar starts at the window's left edge,
    // so the same x serves for the popup and for the painting below.
    const QRect title = menuBar->actionGeometry(action->menuAction());
    action->popup(window.mapToGlobal(QPoint(title.left(), menuBar->height())));
    QApplication::processEvents();
    // An open menu is a window of its own and is missing from the main window's grab, so both are
    // painted into one image. It grows when the menu hangs below the window: a bar of 22 and a
    // menu of 400 need 22 + 400 + 8 = 430, more than the window's 360.
    QImage picture(
        window.size().expandedTo(QSize(window.width(), menuBar->height() + action->sizeHint().height() + 8)),
        QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the two grabs need not cover all of it.
    picture.fill(Qt::white);
    {
        // The inner block ends the painter before the image is saved.
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, window.grab());
        painter.drawPixmap(title.left(), menuBar->height(), action->grab());
    }
    action->hide();
    const QString path = testsupport::screenPath("MainMenuBar");
    EXPECT_TRUE(picture.save(path));
}

TEST_F(MenusFixture, PictureOfTheUnitsChoicesWithTheNodesMark) {
    window.resize(640, 360);
    window.show();
    // The value must be on the simulated node before UpdateUnitsProc runs, as the mark is expected
    // to follow it: 0 belongs to element 2, the one tagged "0".
    sim(1)->param(268)->setFromNode(0);
    settings->UpdateUnitsProc();
    QMenu* units = menus->menu("mnuUnits");
    ASSERT_NE(units, nullptr);
    units->popup(window.mapToGlobal(QPoint(0, menuBar->height())));
    QApplication::processEvents();
    // The grab is taken while the menu is open; hiding it afterwards leaves the marks as they are
    // for the check below.
    const QImage picture = units->grab().toImage();
    units->hide();
    EXPECT_EQ(menus->group("mnuUnitsSel")->checkedAction(), menus->item("mnuUnitsSel", 2));
    EXPECT_TRUE(picture.save(testsupport::screenPath("MainMenuBar_Units")));
}
