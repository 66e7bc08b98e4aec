// The Access menu: the mode chosen reaches the nodes' access, and the commands and
// parameter writes that need full access follow it.

#include "MenusFixture.h"

#include "netlib/api/NetSupervisor.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"

using namespace halvane;

TEST_F(MenusFixture, TheChosenAccessModeGovernsTheNodesRights) {
    // The items as the window's access refresh tags them: the adapter's modes by number.
    const QMap<int, QString> modes = node(1)->Adapter()->AccessModes();
    ASSERT_EQ(modes.keys(), (QList<int>{0, 1, 2}));
    for (int mode : modes.keys())
        MainMenuBar::setTag(menus->item("netAccessLevelItem", mode), QString::number(mode));
    int refreshRequests = 0;
    QObject::connect(lib->NetSupervisor(), &netlib::NetSupervisor::SysAccessLevelChanged,
                     [&](netlib::NetAdapter* a) { refreshRequests += a == node(1)->Adapter(); });

    const struct {
        int item;
        const char* caption; // the name the Access menu's caption shows
        bool fullRights;
    } cases[] = {{1, "Operator", false}, {0, "Locked", false}, {2, "Full", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        refreshRequests = 0;
        sim(1)->nodeStop(16); // E-stop
        menus->item("netAccessLevelItem", c.item)->trigger();
        EXPECT_EQ(refreshRequests, 1);
        EXPECT_EQ(node(1)->NodeAccessMode(), c.item); // the item the check mark goes to
        EXPECT_EQ(node(1)->Adapter()->LockLevelName(node(1)->NodeLockLevel()->Level()),
                  QString::fromLatin1(c.caption));
        // Clear E-Stop and a gain editor's write need full access.
        act("mnuClrEStopItem")->trigger();
        EXPECT_EQ(sim(1)->eStopped(), !c.fullRights);
        netlib::NumberObj* kv = node(1)->Param(1)->Value();
        if (c.fullRights)
            EXPECT_NO_THROW(kv->setDblValue(kv->DblValue() + 1));
        else
            EXPECT_THROW(kv->setDblValue(kv->DblValue() + 1), netlib::OutsideError);
    }
}
