// The multi-command console and the reply rules it shares with the technical-support panel.

#include "NetFixture.h"
#include "support/ScriptedDialogs.h"
#include "support/TestPaths.h"

#include "halvane/expert/CommandReplies.h"
#include "halvane/expert/frmFancyCommand.h"
#include "halvane/foundation/XmlRegShimware.h"
#include "netlib/api/XmlRegStore.h"

#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>

using namespace halvane;
using namespace halvane::XmlRegShimware;

namespace {

// The index is zero-based and is held to the last node and to 31, whichever is lower: 5 of 3 gives
// 2, and 35 of 40 gives 31. With no nodes the result is -1 whatever was selected.
TEST(CommandReplies, NodeIndexClamp) {
    const struct {
        int selected, count, expected;
    } rows[] = {{5, 3, 2}, {3, 3, 2}, {1, 3, 1}, {0, 0, -1}, {4, 0, -1}, {35, 40, 31}, {10, 40, 10}};
    for (const auto& r : rows)
        EXPECT_EQ(clampNodeIndex(r.selected, r.count), r.expected) << r.selected << " of " << r.count;
}

// Decimal replies turn into hex and hex ones into decimal. 0xFFFF and 0x8000 are read as signed
// 16-bit numbers (-1 and -32768), 0xFFFFFFFF as a signed 32-bit one, and a negative decimal
// becomes its 32-bit two's complement. 12.6 is rounded to 13, hence 0xD. Text that is no number,
// or one too large for 32 bits such as 1e12, comes back unchanged.
TEST(CommandReplies, ToggleTable) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"255", "0xFF"},     {"0xFF", "255"},           {"0xFFFF", "-1"},       {"0x8000", "-32768"},
                {"0x10000", "65536"}, {"0xFFFFFFFF", "-1"},     {"-1", "0xFFFFFFFF"},   {"12.6", "0xD"},
                {"", ""},             {"ERR", "ERR"},           {"<No Node>", "<No Node>"}, {"0x", "0x"},
                {"0xZZ", "0xZZ"},     {"0x123456789", "0x123456789"}, {"1e12", "1e12"}, {"DAL32BRX12 1.7.12", "DAL32BRX12 1.7.12"}};
    for (const auto& r : rows)
        EXPECT_EQ(toggleReplyDisplay(QString::fromLatin1(r.in)).toStdString(), std::string(r.out)) << r.in;
}

// Only decimal replies get a suffix; one that is empty, plain text or already hex gets an empty
// string. The fraction 2.5 is shown as 0x2, not 0x3.
TEST(CommandReplies, HexSuffix) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {{"12", "  [0xC]"}, {"-1", "  [0xFFFFFFFF]"}, {"2.5", "  [0x2]"}, {"", ""}, {"text", ""}, {"0x0107000C", ""}};
    for (const auto& r : rows)
        EXPECT_EQ(replyHexSuffix(QString::fromLatin1(r.in)).toStdString(), std::string(r.out)) << r.in;
}

// Gives each test its own settings store in a temporary folder, so nothing stored by one test or
// by the user's program reaches another. Tests that need a stored value save it before they open
// the window.
class Console : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        m_store.Open(QStringLiteral("ConsoleTest"), m_dir.path());
        SetSettingsStore(&m_store);
    }
    void TearDown() override {
        // The window goes first, while the store and the network are still there. The global store
        // pointer is then cleared, because m_store dies with the fixture.
        delete m_window.data();
        SetSettingsStore(nullptr);
        NetFixture::TearDown();
    }
    // Only the newest window is remembered for TearDown, so a test that opens a second one deletes
    // the first itself.
    frmFancyCommand* open() {
        m_window = new frmFancyCommand;
        return m_window;
    }
    QTemporaryDir m_dir;
    netlib::XmlRegStore m_store;
    // Becomes null when a test deletes the window itself, so TearDown does not delete it twice.
    QPointer<frmFancyCommand> m_window;
    testsupport::ScriptedDialogs m_dialogs;
};

TEST_F(Console, AStoredIndexBeyondTheNodesChoosesTheLastAndStaysStored) {
    start(netlib::sim::Scenario::fromJson(R"({"format":"halvane-scenario","version":1,"hubs":[{"port":3,"nodes":[{},{},{}]}]})",
                                          QStringLiteral("three.json")));
    openOnline(QStringLiteral("3"));
    XmlSaveSetting(QStringLiteral("FancyTool\\Node"), QStringLiteral("5"));
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get());
    EXPECT_EQ(w->selectedIndex(), 2);
    // The window counts nodes from 0 and the library from 1, so index 2 is Item(3).
    EXPECT_EQ(w->chosenNode(), lib->Nodes().Item(3));
    EXPECT_EQ(w->nodeMenu()->title(), QStringLiteral("Node 2"));
    EXPECT_TRUE(w->nodeItem(2)->isChecked());
    EXPECT_FALSE(w->nodeItem(3)->isVisible());
    // Clamping 5 to 2 is not written back, so the stored choice can apply again once enough nodes
    // are present. Only a click on an item stores a new index.
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Node"), QString()), QStringLiteral("5"));
    w->NodeItem_Click(0);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Node"), QString()), QStringLiteral("0"));
    EXPECT_EQ(w->chosenNode(), lib->Nodes().Item(1));
}

TEST_F(Console, NoNodesHidesEveryItemAndSendsNothing) {
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get()); // ports closed: no nodes
    EXPECT_EQ(w->nodeMenu()->title(), QStringLiteral("Node -1"));
    for (int i = 0; i < frmFancyCommand::kNodeItems; ++i)
        EXPECT_FALSE(w->nodeItem(i)->isVisible());
    w->commandBox(3)->setText(QStringLiteral("F"));
    w->Command1_Click(3);
    // With no node chosen, the row shows this text instead of ERR, which stands for a command that
    // was tried and failed.
    EXPECT_EQ(w->replyLabel(3)->text(), QStringLiteral("<No Node>"));
}

TEST_F(Console, SendsRowsAndShowsRepliesOrErr) {
    openOnline(QStringLiteral("3"));
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get());
    w->commandBox(0)->setText(QStringLiteral("# L 00 00"));
    w->commandBox(1)->setText(QStringLiteral("NOT A COMMAND"));
    w->commandBox(2)->setText(QString());
    // A control character, a character outside ASCII and 303 characters in all, to show that such
    // a row ends in ERR like a refused or an empty command.
    w->commandBox(3)->setText(QStringLiteral("F\x01\xe9") + QString(300, QLatin1Char('x')));
    w->runItem(0)->trigger(); // Ctrl+F1
    EXPECT_TRUE(w->replyLabel(0)->text().startsWith(QStringLiteral("0x"))) << w->replyLabel(0)->text().toStdString();
    for (int row : {1, 2, 3}) {
        w->Command1_Click(row);
        EXPECT_EQ(w->replyLabel(row)->text(), QStringLiteral("ERR")) << row;
    }
    // sending with the button does not store the command; a confirmed entry does
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Cmd0"), QStringLiteral("<none>")), QStringLiteral("<none>"));
    w->commandBox(4)->setText(QStringLiteral("F"));
    // Confirming an entry does both things: it stores the command and sends it, so a reply appears
    // without a click on the button.
    w->commandConfirmed(4);
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Cmd4"), QString()), QStringLiteral("F"));
    EXPECT_FALSE(w->replyLabel(4)->text().isEmpty());
    EXPECT_NE(w->replyLabel(4)->text(), QStringLiteral("ERR"));
}

TEST_F(Console, ATimeOutShowsErr) {
    openOnline(QStringLiteral("3"));
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get());
    // The node is silenced only after the network is online, so that going online still gets its
    // answers.
    netlib::sim::SimControl::node(lib->Nodes().Item(1))->setSilent(true);
    const double before = platform::Clock::instance().nowMs();
    w->commandBox(0)->setText(QStringLiteral("F"));
    w->Command1_Click(0);
    EXPECT_EQ(w->replyLabel(0)->text(), QStringLiteral("ERR"));
    // A refused command shows ERR too; the 2000 ms that pass on the platform's clock are what tell
    // the time-out from a refusal.
    EXPECT_GE(platform::Clock::instance().nowMs() - before, 2000);
}

TEST_F(Console, DescriptionsAndTheCancelledBox) {
    frmFancyCommand* w = open();
    EXPECT_EQ(w->frame(7)->title(), QStringLiteral("Description 7"));
    EXPECT_EQ(w->runItem(7)->text(), QStringLiteral("Description 7"));
    // The answer is set up before the call, since the input box opens and closes inside
    // editDescription.
    m_dialogs.answerInput(QStringLiteral("Read firmware"));
    w->editDescription(7);
    EXPECT_EQ(w->frame(7)->title(), QStringLiteral("Read firmware"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Desc7"), QString()), QStringLiteral("Read firmware"));
    m_dialogs.answerInput(std::nullopt); // cancelled: the description stays
    w->editDescription(7);
    EXPECT_EQ(w->frame(7)->title(), QStringLiteral("Read firmware"));
    EXPECT_EQ(XmlGetSetting(QStringLiteral("FancyTool\\Desc7"), QString()), QStringLiteral("Read firmware"));
    // The first window is gone before the next opens, so the title can only come from the store.
    delete w;
    frmFancyCommand* again = open();
    EXPECT_EQ(again->frame(7)->title(), QStringLiteral("Read firmware"));
}

TEST_F(Console, FortyNodesOfferOnlyThirtyTwo) {
    QString nodes;
    // The comma goes before every node but the first, as JSON allows none at the end.
    for (int i = 0; i < 16; ++i)
        nodes += i ? QStringLiteral(",{}") : QStringLiteral("{}");
    QString hubs;
    for (int h = 0; h < 3; ++h)
        hubs += QStringLiteral("%1{\"port\":%2,\"nodes\":[%3]}").arg(h ? QStringLiteral(",") : QString()).arg(3 + h).arg(nodes);
    start(netlib::sim::Scenario::fromJson(QStringLiteral("{\"format\":\"halvane-scenario\",\"version\":1,\"hubs\":[%1]}").arg(hubs).toUtf8(),
                                          QStringLiteral("many.json")));
    openOnline(QStringLiteral("3,4,5"));
    // Three hubs of 16 make 48 nodes, so the stored index 40 names a node that exists; the result
    // of 31 below then comes from the limit on menu items and not from the number of nodes.
    ASSERT_GT(lib->Nodes().Count(), 32);
    XmlSaveSetting(QStringLiteral("FancyTool\\Node"), QStringLiteral("40"));
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get());
    EXPECT_EQ(w->selectedIndex(), 31);
    for (int i = 0; i < frmFancyCommand::kNodeItems; ++i)
        EXPECT_TRUE(w->nodeItem(i)->isVisible());
}

// Fills a few rows and saves a picture of the window; the only thing it checks is that the picture
// could be saved.
TEST_F(Console, Picture) {
    openOnline(QStringLiteral("3"));
    frmFancyCommand* w = open();
    w->setNetworkRef(lib.get());
    w->frame(0)->setTitle(QStringLiteral("Firmware version code"));
    w->commandBox(0)->setText(QStringLiteral("# L 00 00"));
    w->Command1_Click(0);
    w->frame(1)->setTitle(QStringLiteral("Serial number"));
    w->commandBox(1)->setText(QStringLiteral("P 59"));
    w->Command1_Click(1);
    w->CmdRespLbl_DblClick(1);
    w->frame(2)->setTitle(QStringLiteral("Firmware text"));
    w->commandBox(2)->setText(QStringLiteral("F"));
    w->Command1_Click(2);
    w->commandBox(3)->setText(QStringLiteral("Q"));
    w->Command1_Click(3);
    w->show();
    // Lets the window lay itself out and paint before it is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(w->grab().save(testsupport::screenPath(QStringLiteral("frmFancyCommand"))));
}

} // namespace
