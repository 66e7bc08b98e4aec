// The technical-support panel on the simulated network: command line, zeroing rule,
// polling statistics, enabling by activation, instance keys and the parameter browser.

#include "NetFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "controls/ParamEditor.h"
#include "halvane/expert/CommandReplies.h"
#include "halvane/expert/frmTechSupport.h"
#include "halvane/foundation/NodeCaptionSuffix.h"
#include "common/StringTable.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/ValueObj.h"
#include "netlib/api/XmlRegStore.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>

using namespace halvane;
using namespace halvane::XmlRegShimware;

namespace {

// The rule is checked on plain text, with no network. One pair shows that a match on the shorter
// name is not enough: "Step and Direction" refuses zeroing, yet the same text followed by ",
// Sensor Position" allows it. A text that matches none of the refused modes, the empty one
// included, allows zeroing.
TEST(TechSupportRules, ZeroAllowedByOperatingMode) {
    const struct {
        const char* mode;
        bool allowed;
    } rows[] = {{"Step and Direction, Sensor Position", true}, {"Absolute Position", false},
                {"Incremental Distance", false},              {"Step and Direction", false},
                {"Pulse Burst Positioning", false},           {"Velocity", true},
                {"absolute position", true}, // the search is case-sensitive
                {"", true}};
    for (const auto& r : rows)
        EXPECT_EQ(zeroAllowed(QString::fromLatin1(r.mode)), r.allowed) << r.mode;
    EXPECT_TRUE(zeroAllowed(QStringLiteral("Absolute Position"), false)); // no mode field: allowed
}

// The first argument is the period, the second the processing time, and the result is their ratio
// in whole percent: 5 of 25 gives 20. A period of 0 gives 0 instead of a division by zero, and 50
// of 25 (200 percent) is held at 100. A ratio too large for a double is not held at 100 but gives
// 0.
TEST(TechSupportRules, ProcessPercent) {
    EXPECT_EQ(processPercent(0, 5), 0);
    EXPECT_EQ(processPercent(25, 50), 100);
    EXPECT_EQ(processPercent(25, 5), 20);
    EXPECT_EQ(processPercent(200, 1), 0);   // 0.5 rounds half to even
    EXPECT_EQ(processPercent(200, 3), 2);   // 1.5 rounds to 2
    EXPECT_EQ(processPercent(1e-300, 1e300), 0); // does not fit
}

// Gives each test the simulated network and a settings store in a temporary directory of its own,
// so keys written by one test are not there for the next and the user's own settings stay
// untouched.
class TechSupport : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // The store is opened before it is installed as the program's settings store, and both
        // happen before a test creates a panel.
        m_store.Open(QStringLiteral("TechSupportTest"), m_dir.path());
        SetSettingsStore(&m_store);
    }
    // Order matters: the panels go first, while the settings store and the network they are
    // attached to still exist. The program's pointer to the store is then cleared, because m_store
    // is destroyed with the fixture soon after. A panel that was not created, or that the test has
    // already deleted, is null here, and deleting null does nothing.
    void TearDown() override {
        delete m_second.data();
        delete m_panel.data();
        SetSettingsStore(nullptr);
        NetFixture::TearDown();
    }
    // Opens the network and binds a new panel to the first node (Item counts from 1). The fixture
    // keeps ownership through m_panel, so callers must not delete the returned pointer themselves.
    // Call it once per test: a second call would overwrite m_panel and leave the first panel
    // undeleted.
    frmTechSupport* attached() {
        openOnline(QStringLiteral("3"));
        m_panel = new frmTechSupport;
        m_panel->AttachControl(lib.get(), lib->Nodes().Item(1), nullptr, QString(), QString());
        return m_panel;
    }
    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
    // A QPointer turns null when its panel is destroyed, which lets a test delete a panel early
    // without TearDown deleting it again.
    QPointer<frmTechSupport> m_panel, m_second;
};

TEST_F(TechSupport, CommandLineUpperCasesStoresAndAddsTheHexSuffix) {
    frmTechSupport* w = attached();
    EXPECT_EQ(w->commandBox()->text(), QStringLiteral("# L 00 00")); // default at node binding
    w->commandBox()->setText(QStringLiteral("p 59"));
    w->commandEntered();
    EXPECT_EQ(w->commandBox()->text(), QStringLiteral("P 59"));
    // The 1 in the key is the panel's instance number, and the stored text is the upper-cased
    // command, not the text as typed.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("TechSup\\1\\aloneYqncmd"), QString()), QStringLiteral("P 59"));
    EXPECT_TRUE(w->replyLabel()->text().contains(QStringLiteral("  [0x"))) << w->replyLabel()->text().toStdString();
    w->commandBox()->setText(QStringLiteral("ZZZ"));
    w->commandEntered();
    EXPECT_TRUE(w->replyLabel()->text().contains(QStringLiteral("unknown command"))) << w->replyLabel()->text().toStdString();
    EXPECT_TRUE(w->replyLabel()->styleSheet().contains(QStringLiteral("#FF0000")));
}

// The panel is attached to the library but to no node, and the network is not opened. A command
// must then be answered in the reply label.
TEST_F(TechSupport, WithoutANodeTheCommandLineIsOffline) {
    m_panel = new frmTechSupport;
    m_panel->AttachControl(lib.get(), nullptr, nullptr, QString(), QString());
    EXPECT_EQ(m_panel->nodeMenu()->title(), QStringLiteral("&Node-1"));
    EXPECT_TRUE(m_panel->windowTitle().startsWith(QStringLiteral("Tech Support ")));
    m_panel->commandBox()->setText(QStringLiteral("F"));
    m_panel->commandEntered();
    EXPECT_EQ(m_panel->replyLabel()->text(), QStringLiteral("* OFFLINE *"));
}

TEST_F(TechSupport, TheCaptionFollowsTheMotorsFileAndItsModifiedMark) {
    frmTechSupport* w = attached();
    netlib::PhysDriveObj* node = lib->Nodes().Item(1);
    const QString modified = common::LoadResString(4047);
    ASSERT_FALSE(w->windowTitle().endsWith(modified));
    // Adding 1 to the present value makes sure the parameter really changes, whatever the
    // simulator starts with. The caption is read after the clock has advanced.
    node->Param(7)->Value()->setDblValue(node->Param(7)->Value()->DblValue() + 1);
    advance(50);
    EXPECT_TRUE(w->windowTitle().endsWith(modified)) << w->windowTitle().toStdString();
    const QString file = m_dir.filePath(QStringLiteral("saved.mtr"));
    node->SaveConfigFile(file, false);
    advance(50);
    EXPECT_FALSE(w->windowTitle().endsWith(modified)) << "a save clears the mark: " << w->windowTitle().toStdString();
    // The expected suffix is computed from the node itself, so the whole caption is compared
    // without repeating the file name format here.
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Tech Support") + halvane::PROJECT::NodeCaptionSuffix(node));
}

// Calls the zeroing method directly instead of sending mouse events. The position is first moved
// to 1234, since a reading that was already 0 would prove nothing.
TEST_F(TechSupport, DoubleClickZeroesThePosition) {
    frmTechSupport* w = attached();
    netlib::PhysDriveObj* node = lib->Nodes().Item(1);
    node->AdjustPosition(1234);
    advance(50);
    ASSERT_TRUE(w->canZero());
    EXPECT_NE(node->PositionParam()->DisplayNumber()->DblValue(), 0);
    w->zeroPosition();
    advance(50);
    EXPECT_NEAR(node->PositionParam()->DisplayNumber()->DblValue(), 0, 2);
    EXPECT_NEAR(w->positionLabel()->text().toDouble(), 0, 2);
}

TEST_F(TechSupport, PollingStatisticsMoveTheBars) {
    frmTechSupport* w = attached();
    w->pollingProfile(0, 0, 3);
    EXPECT_EQ(w->processBar()->value(), 0);
    // A processing time of 40 in a period of 25 is 160 percent, so the bar stops at its limit of
    // 100.
    w->pollingProfile(25, 25, 40);
    EXPECT_EQ(w->processBar()->value(), 100);
    EXPECT_EQ(w->periodBar()->value(), 25);
    EXPECT_EQ(w->periodBar()->format(), QStringLiteral("25msec"));
    // the simulator's own profile arrives with the ticks and gives the processing time
    double t1 = -1, t3 = -1;
    QObject::connect(lib->AppEvents(), &netlib::AppEvents::PollingProfile, [&](double a, double, double c) {
        t1 = a;
        t3 = c;
    });
    advance(1000);
    // Both values start at -1, so a positive value proves that the signal arrived during the
    // simulated second.
    EXPECT_GT(t1, 0);
    EXPECT_GT(t3, 0);
}

// Two steps are needed after each change of the active window: processEvents lets Qt deliver the
// activation, and advance runs the tick in which the panel enables or disables its controls. The
// second window is there to take the activation away.
TEST_F(TechSupport, EnablingFollowsActivationAtTheNextTick) {
    frmTechSupport* w = attached();
    w->show();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    QApplication::processEvents();
    advance(50);
    EXPECT_FALSE(w->commandBox()->isEnabled());
    QApplication::setActiveWindow(w);
    QApplication::processEvents();
    advance(50);
    EXPECT_TRUE(w->commandBox()->isEnabled());
    EXPECT_TRUE(w->paramList()->isEnabled());
}

// The instance number keeps the settings of two open panels apart. The library's TechSupport flag
// is shared by them and must stay set until the last panel is destroyed, so the panels are deleted
// one at a time with a check after each.
TEST_F(TechSupport, InstanceKeysAndTechSupportModeEndsWithTheLastPanel) {
    frmTechSupport* first = attached();
    m_second = new frmTechSupport;
    m_second->AttachControl(lib.get(), lib->Nodes().Item(2), nullptr, QString(), QString());
    EXPECT_EQ(first->instance(), 1);
    EXPECT_EQ(m_second->instance(), 2);
    EXPECT_EQ(m_second->TechSupKey(QStringLiteral("view")), QStringLiteral("TechSup\\2\\view"));
    EXPECT_TRUE(lib->TechSupport());
    delete m_second.data();
    EXPECT_TRUE(lib->TechSupport()); // the first panel is still open
    delete m_panel.data();
    EXPECT_FALSE(lib->TechSupport());
}

TEST_F(TechSupport, BrowserOpensOnParameter59WithItsDriveNumberCaption) {
    frmTechSupport* w = attached();
    ASSERT_TRUE(w->editor()->ValueObjRef());
    netlib::ValueObj* v = w->editor()->ValueObjRef();
    EXPECT_EQ(v->Number(), 59);
    // A negative number means the parameter has none on the drive, and the title then stays plain.
    // Otherwise it shows decimal and hexadecimal: 26 gives "#26(0x1A)". Only the digits are
    // upper-cased, so the x stays small.
    const int d = v->DriveParamNum();
    EXPECT_EQ(w->browserFrame()->title(),
              d >= 0 ? QStringLiteral("Parameter Browser #%1(0x%2)").arg(d).arg(QString::number(d, 16).toUpper())
                     : QStringLiteral("Parameter Browser"));
    EXPECT_EQ(w->filterCombo()->itemText(0), QStringLiteral("All Items"));
    EXPECT_GT(w->filterCombo()->count(), 1);
    // the list is sorted
    QStringList names;
    for (int i = 0; i < w->paramList()->count(); ++i)
        names << w->paramList()->itemText(i);
    QStringList sorted = names;
    // QStringList sorts case-sensitively by default, so the panel's list must have capitals before
    // small letters too.
    sorted.sort();
    EXPECT_EQ(names, sorted);
}

// The filter is stored as the group number held in the entry's data, not as its position in the
// box. Its key has no instance number, unlike the view and command keys. A stored number that
// matches no entry must select the first one and bring back the full list.
TEST_F(TechSupport, FilterNarrowsTheListAndAStaleFilterFallsBack) {
    frmTechSupport* w = attached();
    const int all = w->paramList()->count();
    w->filterCombo()->setCurrentIndex(1);
    const int group = w->filterCombo()->currentData().toInt();
    w->filterChosen();
    advance(50); // the next tick rebuilds the browser
    EXPECT_EQ(XmlGetSetting(QStringLiteral("param filt"), QString()), QString::number(group));
    EXPECT_LT(w->paramList()->count(), all);
    EXPECT_EQ(w->filterCombo()->currentData().toInt(), group);
    XmlSaveSetting(QStringLiteral("param filt"), QStringLiteral("9999"));
    // Called directly, this rebuilds the browser at once, with no tick needed.
    w->PopulateParamBrowser();
    EXPECT_EQ(w->filterCombo()->currentIndex(), 0);
    EXPECT_EQ(w->paramList()->count(), all);
}

TEST_F(TechSupport, ListChoiceStoresTheParameterNumber) {
    frmTechSupport* w = attached();
    w->show();
    QApplication::setActiveWindow(w);
    // Picks an entry other than the current one, so the choice is a real change.
    const int other = w->paramList()->currentIndex() == 0 ? 1 : 0;
    w->paramList()->setCurrentIndex(other);
    w->listChosen();
    ASSERT_TRUE(w->editor()->ValueObjRef());
    EXPECT_EQ(w->editor()->ValueObjRef()->Value()->LabelText(), w->paramList()->itemText(other));
    // The parameter's number is stored rather than its place in the list, which changes with the
    // filter.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("TechSup\\1\\alonePnum"), QString()),
              QString::number(w->editor()->ValueObjRef()->Number()));
}

TEST_F(TechSupport, ViewMenu) {
    frmTechSupport* w = attached();
    const QString caption = w->windowTitle();
    EXPECT_TRUE(caption.startsWith(QStringLiteral("Tech Support "))) << caption.toStdString();
    EXPECT_TRUE(w->viewItem(1)->isChecked()); // default view
    w->viewChosen(0);
    // A view change keeps the caption: the node's file, or its user ID while it has none.
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_FALSE(w->windowTitle().contains(QStringLiteral("<>")));
    EXPECT_TRUE(w->viewItem(0)->isChecked());
    EXPECT_FALSE(w->viewItem(1)->isChecked());
    EXPECT_EQ(XmlGetSetting(QStringLiteral("TechSup\\1\\view"), QString()), QStringLiteral("0"));
}

TEST_F(TechSupport, ViewChoiceSetsTheEditorsDisplayMode) {
    frmTechSupport* w = attached();
    controls::ParamEditor* editor = w->editor();
    ASSERT_TRUE(editor->ValueObjRef());
    // Integer division: the expected width is 166.
    EXPECT_EQ(editor->EditorWidth(), 2500 / 15) << "widened once a node is bound";
    netlib::ValueObj* v = editor->ValueObjRef();
    // The cast to unsigned shows a negative raw value in two's complement: -1 gives 0xFFFFFFFF,
    // while 59 is padded to 0x0000003B. The prefix is joined after the upper-casing, which keeps
    // its x small.
    const QString reg =
        QStringLiteral("0x") + QStringLiteral("%1").arg(static_cast<quint32>(v->raw()), 8, 16, QLatin1Char('0')).toUpper();
    // The default view, item 1, comes last so that each row changes the mode. The expected texts
    // are taken from the value object before the first change.
    const struct {
        int item;
        int mode;
        QString text;
        const char* caption;
    } rows[] = {
        {0, controls::ParamEditor::DriveView, reg, "Parameter View :  [Drive View]"},
        {2, controls::ParamEditor::ApplicationView, v->DisplayValue()->Text(), "Parameter View :  [Application View]"},
        {1, controls::ParamEditor::ConfigFileView, v->Value()->Text(), "Parameter View :  [Configuration File View]"},
    };
    EXPECT_EQ(editor->DisplayMode(), controls::ParamEditor::ConfigFileView) << "the default view";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.item);
        w->viewChosen(r.item);
        EXPECT_EQ(editor->DisplayMode(), r.mode);
        EXPECT_EQ(editor->text(), r.text);
        // The menu is reached as the parent of its item. The cast gives null for another kind of
        // parent, and the assertion then ends the test before the title is read.
        auto* menu = qobject_cast<QMenu*>(w->viewItem(r.item)->parent());
        ASSERT_TRUE(menu);
        EXPECT_EQ(menu->title(), QString::fromLatin1(r.caption));
    }
    // A stored view outside 0 to 2 checks no item and leaves the display mode as it was.
    w->viewChosen(0);
    w->show();
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(testsupport::screenPath(QStringLiteral("frmTechSupport_drive_view"))));
    w->viewChosen(5);
    EXPECT_EQ(editor->DisplayMode(), controls::ParamEditor::DriveView);
}

// Saves a screenshot and checks only that it could be written; no pixels are compared. The
// simulated second beforehand lets the ticks update the panel.
TEST_F(TechSupport, Picture) {
    frmTechSupport* w = attached();
    w->show();
    QApplication::setActiveWindow(w);
    advance(1000);
    w->commandBox()->setText(QStringLiteral("P 59"));
    w->commandEntered();
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(testsupport::screenPath(QStringLiteral("frmTechSupport"))));
}

} // namespace
