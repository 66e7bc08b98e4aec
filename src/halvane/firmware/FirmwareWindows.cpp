#include "halvane/firmware/FirmwareWindows.h"

#include "halvane/firmware/FlashRecoveryStore.h"
#include "halvane/firmware/FlashRestore.h"
#include "halvane/firmware/frmFlashUpdate.h"
#include "halvane/main/MainSession.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/PhysDriveObj.h"
#include "platform/Dialogs.h"
#include "platform/TickGuard.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <cmath>
#include <memory>

namespace halvane {

namespace {

const QString CRLF = QStringLiteral("\r\n");

/// A motor found running firmware while an earlier update still keeps its configuration (the update
/// stopped between the write and the end of its restore): the user hears of it, once a program run
/// for each motor, and may have it put back now.
void offerKeptRestores(WindowContext& c, const std::shared_ptr<QSet<qlonglong>>& asked) {
    if (c.session().flashMode() || !c.network()) return;
    // Looked at and asked once the tick has returned: the motors' values are read, and a question
    // here would hold the network's tick.
    const QPointer<netlib::NetLib> net = c.network();
    platform::TickGuard::afterTick(&c.receiver(), [net, asked] {
        if (!net) return;
        const FlashRecoveryStore store;
        for (const FlashRestore::Pending& p : FlashRestore::pendingRestores(*net, store)) {
            const qlonglong serial = std::llround(p.record.serial);
            if (asked->contains(serial)) continue;
            asked->insert(serial);
            const QPointer<netlib::PhysDriveObj> node = p.node;
            // A motor that already reads back as kept (the update stopped before it touched the motor,
            // or after its restore) needs nothing: what was kept of it goes once the motor keeps it.
            bool readsBack = false;
            FlashRestore::forgetOnceKept(*node, store, p.backup, p.record, true, &readsBack);
            if (readsBack || !node) continue;
            platform::Dialogs& dialogs = platform::Dialogs::instance();
            const QString label = FlashRestore::nodeLabel(*node);
            const QString where = QDir::toNativeSeparators(p.backup);
            const int answer = dialogs.msgBox(
                QStringLiteral("A firmware update of %1 stopped before its configuration was put back: the motor "
                               "runs firmware %2 without it. Its configuration and name (%3) are kept in %4.")
                        .arg(label, node->FirmwareRevision(), p.record.userId, where) +
                    CRLF + CRLF + QStringLiteral("* Click 'OK' to put them back now.") + CRLF +
                    QStringLiteral("* Click 'Cancel' to leave the motor as it is; the next firmware update of this "
                                   "motor (File > Firmware Update...) puts them back."),
                static_cast<int>(platform::Msg::OKCancel) | platform::Msg::Exclamation,
                QStringLiteral("Firmware Update"));
            if (answer != platform::Msg::OK || !node || !node->IsOnline()) continue;
            const QString fault = FlashRestore::restore(p, store);
            if (fault.isEmpty())
                dialogs.msgBox(QStringLiteral("The configuration and name of %1 are back.")
                                   .arg(FlashRestore::nodeLabel(*node)),
                               platform::Msg::Information, QStringLiteral("Firmware Update"));
            else
                dialogs.msgBox(QStringLiteral("The configuration of %1 was not put back: %2.").arg(label, fault) + CRLF +
                                   CRLF + QStringLiteral("It is still kept in %1.").arg(where),
                               platform::Msg::Exclamation, QStringLiteral("Firmware Update"));
        }
    });
}

} // namespace

void registerFirmwareWindows(ToolWindowRegistry& registry) {
    // Opened by the motor commands' firmware update (the entry is named for its availability);
    // the shell keeps it while it writes, and tells whom it concerns when the writing starts.
    WindowRegistration r =
        WindowRegistration::of("frmFlashUpdate", "FWupdateItem", true, [] { return new frmFlashUpdate(); });
    r.kept = true;
    r.role = ShellRole::FirmwareUpdate;
    r.networkTest = false;
    r.ignoreErrors = false;
    r.events = {WindowEvent::of("FlashingStarted", &frmFlashUpdate::FlashingStarted,
                                [](WindowContext& c) { c.flashingStarted(); })};
    // Whenever a node is attached, the motors of the network are looked at for a configuration an
    // interrupted update still keeps.
    auto asked = std::make_shared<QSet<qlonglong>>();
    r.onReattach.push_back(
        NodeStep::wholeStep(ReattachStep::AnyWindow, [asked](WindowContext& c) { offerKeptRestores(c, asked); }));
    registry.add(std::move(r));
}

} // namespace halvane
