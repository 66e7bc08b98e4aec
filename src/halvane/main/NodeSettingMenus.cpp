/*
 * Keeps the window's node menus in step with the current node and turns clicks on them into writes
 * to the node or its adapter. A click arrives through handleClick and is mapped to a value by the
 * tag its menu item carries. For units and AC source the value is written, then read back, and the
 * check marks follow what was read, so a failed or refused write shows the old choice again. The
 * current node, its bindings, the access levels and the busy flag live in the session and can be
 * absent, so the steps test for them first. Most failures are swallowed or traced here, but
 * UpdateFilterMenu and UpdateAlertSummary can throw to their caller.
 */
#include "halvane/main/NodeSettingMenus.h"

#include "halvane/main/AlertSummary.h"
#include "halvane/main/MainTrace.h"
#include "halvane/main/MessageFeed.h"
#include "halvane/main/MainSession.h"
#include "halvane/main/PartContracts.h"

#include "common/StringTable.h"
#include "controls/UserWrite.h"
#include "halvane/main/MainMenuBar.h"
#include "halvane/main/MotorCommands.h"
#include "netlib/api/DriveInfoObj.h"
#include "netlib/api/FieldObj.h"
#include "netlib/api/LockLevelObj.h"
#include "netlib/api/NetAdapter.h"
#include "netlib/api/NetErrors.h"
#include "netlib/api/NumberObj.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "netlib/api/ValueObj.h"
#include "platform/Dialogs.h"

#include <QtGui/QAction>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <cmath>
#include <exception>
#include <optional>

namespace halvane {

namespace {

// Numbers handed to ParamExists and Param. A node may lack any of them, so the code below asks
// ParamExists before it uses one.
constexpr int kUnitsParam = 268;
constexpr int kResolutionParam = 267;
constexpr int kHwConfigParam = 170;
constexpr const char* kAcSourceField = "AC Source Type";
constexpr int kStepAndDirectionMode = 11;
// In this node state the auto-tune start skips the question about an enabled drive.
constexpr int kFirmwareState = 7;

constexpr int kStrUnsupportedMode = 4102; // "Unsupported mode: "
constexpr int kStrEnabledWarning = 4110;  // "The drive is enabled! ..."
constexpr int kStrSafetyWarning = 4073;   // "Safety Warning"
constexpr int kStrNotAvailable = 17004;   // "N/A"
constexpr int kStrNoAccessToDisable = 17411;
constexpr int kStrDisableFailed = 17412;
constexpr int kStrAccessMenu = 17373;     // "&Access []"
constexpr int kStrTorqueLimiting = 18701;

// Builds the error and leaves the throw to the caller. It stands for a menu item, field or binding
// that turned out to be null, so such a case takes the same path as a failed network call.
netlib::OutsideError noObject(const char* member) {
    return netlib::OutsideError(netlib::NetErrors::NotAvailable,
                                QStringLiteral("frmHalvaneMain:%1").arg(member),
                                QStringLiteral("Object variable not set"));
}

/// Sets the busy flag for the life of the guard and clears it again.
class BusyGuard {
public:
    // The destructor clears the flag whatever it was before, so guards must not nest: the click
    // handlers test busy() and return before they build one. Clearing in the destructor also
    // covers an exception.
    explicit BusyGuard(MainSession& session) : m_session(session) { m_session.setBusy(true); }
    ~BusyGuard() { m_session.setBusy(false); }
    // A copy would clear the flag when it dies, while the first guard's work is still running.
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    MainSession& m_session;
};

} // namespace

void NodeSettingMenus::trace(const QString& text) const {
    m_log.TraceLine(text, -1);
}

NodeSettingMenus::NodeSettingMenus(MainSession& session, MainTrace& log, MessageFeed& messages, MainMenuBar& menus, MotorCommands& commands, WizardOpener& wizard,
                                   QObject* parent)
    : QObject(parent), m_session(session), m_log(log), m_messages(messages), m_menus(menus), m_commands(commands),
      m_wizard(wizard) {
}

void NodeSettingMenus::showNoAccessLevel() {
    setAccessMenuCaption(common::LoadResString(kStrNotAvailable));
}

// A name the menu bar does not know is ignored.
void NodeSettingMenus::enable(const char* name, bool on) {
    if (QAction* a = m_menus.action(QString::fromLatin1(name))) a->setEnabled(on);
}

// True means the name belongs to this class, even when the click itself had no effect, for example
// with no node. False leaves the click to the caller. The index is not used for mnuOptimizeItem.
bool NodeSettingMenus::handleClick(const QString& name, int index) {
    if (name == QLatin1String("mnuUnitsSel"))
        mnuUnitsSel_Click(index);
    else if (name == QLatin1String("setupACTypeSel"))
        setupACTypeSel_Click(index);
    else if (name == QLatin1String("netAccessLevelItem"))
        netAccessLevelItem_Click(index);
    else if (name == QLatin1String("mnuOptimizeItem"))
        mnuOptimizeItem_Click();
    else
        return false;
    return true;
}

// Reads a tag as a whole number: " 12 " gives 12 and an empty tag gives 0. Other text throws, so a
// caller must be ready for that.
std::int64_t NodeSettingMenus::tagCode(const QString& tag) {
    const QString t = tag.trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw netlib::OutsideError(netlib::NetErrors::InvalidArgument, QStringLiteral("frmHalvaneMain:Tag"),
                                   QStringLiteral("Type mismatch: \"%1\"").arg(tag));
    return static_cast<std::int64_t>(std::nearbyint(v));
}

// Checks the item whose tag equals current and unchecks the others. Items from 1 up are the listed
// codes; index 0 is reserved for a code the list does not have. With tags 1, 2 and 5, current 5
// checks the third item and removes item 0, while current 7 unchecks all three and shows item 0
// with the tag "7".
void NodeSettingMenus::markCode(const QString& arrayName, std::int64_t current) {
    bool matched = false;
    for (int i : m_menus.indices(arrayName)) {
        // Item 0 may still carry the tag of an earlier unlisted code. Counted here, it would match
        // itself and then be removed below, leaving no check mark.
        if (i < 1) continue;
        QAction* a = m_menus.item(arrayName, i);
        const bool isCurrent = tagCode(MainMenuBar::tagOf(a)) == current;
        a->setChecked(isCurrent);
        // The loop goes on after a match, because the items that follow may still hold an old
        // check mark.
        matched = matched || isCurrent;
    }
    if (matched) {
        // A listed code again: the item made for an unlisted one goes away.
        m_menus.unloadItem(arrayName, 0);
        return;
    }
    QAction* unlisted = m_menus.item(arrayName, 0);
    // An item 0 left from an earlier unlisted code is used again; its text and tag are overwritten
    // below.
    if (!unlisted) unlisted = m_menus.loadItem(arrayName, 0);
    if (!unlisted) throw noObject("markCode");
    unlisted->setText(common::LoadResString(kStrUnsupportedMode) + QStringLiteral(" ") + QString::number(current));
    // With its code as the tag, a click on this item is handled like one on a listed item.
    MainMenuBar::setTag(unlisted, QString::number(current));
    unlisted->setVisible(true);
    unlisted->setChecked(true);
}

// ---- Units ---------------------------------------------------------------------------------

void NodeSettingMenus::mnuUnitsSel_Click(int Index) {
    // The return has to come before the guard is built, or the guard's destructor would clear the
    // flag of the operation already running.
    if (!m_session.currentNode() || m_session.busy()) return;
    BusyGuard busy(m_session);
    unitsSel(Index);
}

void NodeSettingMenus::unitsSel(int Index) {
    // Runs one step by itself: a failure is traced with the clicked index and the steps after it
    // still run.
    auto step = [&](auto&& fn) {
        netlib::skipFailure(
            fn, [&](const QString& d) { trace(QStringLiteral(".unitsSel(%1) err=%2").arg(Index).arg(d)); });
    };
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) return;
    // Stays false when the query itself fails, so the write is still tried; a clear answer that
    // the parameter is missing ends the call.
    bool lacks = false;
    step([&] { lacks = !node->ParamExists(kUnitsParam); });
    if (lacks) return;
    // Kept optional because 0 is a valid code (an empty tag gives it) and must not be confused
    // with a tag that could not be read.
    std::optional<std::int64_t> code;
    step([&] {
        QAction* a = m_menus.item(QStringLiteral("mnuUnitsSel"), Index);
        if (!a) throw noObject("unitsSel");
        code = tagCode(MainMenuBar::tagOf(a));
    });
    // Without the item's code there is nothing the user chose: nothing is written.
    if (code) step([&] { node->Param(kUnitsParam)->Value()->SetDbl(static_cast<double>(*code)); });
    // Runs after a failed write too, so the check mark shows the node's value and not the clicked
    // one.
    step([&] { UpdateUnitsProc(); });
}

// Reads the units from the node and moves the check mark. Errors, including those markCode throws,
// are traced and end here.
void NodeSettingMenus::UpdateUnitsProc() {
    try {
        netlib::PhysDriveObj* node = m_session.currentNode();
        if (!node || !node->ParamExists(kUnitsParam)) return;
        netlib::ValueObj* p = node->Param(kUnitsParam);
        // Must come before the read, so that the mark follows a refreshed value.
        p->Refresh();
        const auto current = static_cast<std::int64_t>(std::nearbyint(p->Value()->DblValue()));
        markCode(QStringLiteral("mnuUnitsSel"), current);
    } catch (const std::exception& e) {
        trace(QStringLiteral(".UpdateUnitsProc err=") + netlib::failureDescription(e));
    }
}

// Refreshes the value and leaves the menus alone.
void NodeSettingMenus::UpdateResProc() {
    try {
        netlib::PhysDriveObj* node = m_session.currentNode();
        if (node && node->ParamExists(kResolutionParam)) node->Param(kResolutionParam)->Refresh();
    } catch (const std::exception& e) {
        trace(QStringLiteral(".UpdateResProc err=") + netlib::failureDescription(e));
    }
}

// ---- AC source type -------------------------------------------------------------------------

void NodeSettingMenus::setupACTypeSel_Click(int Index) {
    if (!m_session.currentMotor() || m_session.busy()) return;
    BusyGuard busy(m_session);
    SelectACSourceType(Index);
}

// Writes the clicked source type, then has UpdateACSrcProc mark what the field holds. A failure
// while checking the conditions ends the call without a trace, before anything is written.
void NodeSettingMenus::SelectACSourceType(int Index) {
    netlib::PhysDriveObj* node = m_session.currentNode();
    try {
        if (!node || !node->ParamExists(kHwConfigParam)) return;
        netlib::DriveInfoObj* info = node->DriveInfo();
        // Stricter than the test in UpdateACSrcProc, which stops at 0 alone: with a value of 2 the
        // mark would be updated there, but a click writes nothing.
        if (!info || info->HasPowerOptions() != 1) return;
    } catch (const std::exception&) {
        return;
    }
    std::optional<std::int64_t> code;
    netlib::skipFailure([&] {
        QAction* a = m_menus.item(QStringLiteral("setupACTypeSel"), Index);
        if (!a) throw noObject("SelectACSourceType");
        code = tagCode(MainMenuBar::tagOf(a));
    });
    if (code)
        netlib::skipFailure([&] {
            netlib::FieldObj* f = node->Param(kHwConfigParam)->Field(QString::fromLatin1(kAcSourceField));
            if (!f) throw noObject("SelectACSourceType");
            // The user's edit: refused while a procedure holds the field (the menu shows the
            // motor's choice again below).
            controls::UserWrite::attempt(
                m_menus.bar(), [&](const netlib::UserEdit& user) { f->setFieldVal(*code, user); }, {});
        });
    netlib::skipFailure([&] { UpdateACSrcProc(); });
}

void NodeSettingMenus::UpdateACSrcProc() {
    try {
        netlib::PhysDriveObj* node = m_session.currentNode();
        if (!node || !node->ParamExists(kHwConfigParam)) return;
        netlib::DriveInfoObj* info = node->DriveInfo();
        if (!info || info->HasPowerOptions() == 0) return;
        netlib::FieldObj* f = node->Param(kHwConfigParam)->Field(QString::fromLatin1(kAcSourceField));
        if (!f) return;
        // The field is refreshed first, so the mark does not follow a value read earlier.
        f->RefreshField();
        markCode(QStringLiteral("setupACTypeSel"), f->FieldVal());
    } catch (const std::exception& e) {
        trace(QStringLiteral(".UpdateACSrcProc err=") + netlib::failureDescription(e));
    }
}

// ---- Access menu ----------------------------------------------------------------------------

void NodeSettingMenus::netAccessLevelItem_Click(int Index) {
    netlib::skipFailure([&] {
        netlib::NetAdapter* adapter = m_session.adapter();
        if (!m_session.currentNode() || !adapter) return;
        QAction* a = m_menus.item(QStringLiteral("netAccessLevelItem"), Index);
        if (!a) return;
        bool numeric = false;
        const double v = MainMenuBar::tagOf(a).trimmed().toDouble(&numeric);
        // Unlike tagCode, an empty tag is refused here and not read as 0, so an item that has not
        // been filled cannot set mode 0.
        if (!numeric || !std::isfinite(v)) return;
        adapter->setLinkMode(static_cast<int>(std::nearbyint(v)));
    });
}

// ---- Mode menu, filtering item, developer mode -----------------------------------------------

void NodeSettingMenus::ModeMenuClear() {
    try {
        const QString modeSel = QStringLiteral("mnuModeSel");
        QList<int> loaded = m_menus.indices(modeSel);
        // Walks the list of indices taken beforehand, from the last to the first, and keeps index
        // 0 as the placeholder.
        for (auto it = loaded.crbegin(); it != loaded.crend(); ++it)
            if (*it >= 1) m_menus.unloadItem(modeSel, *it);
        QAction* placeholder = m_menus.item(modeSel, 0);
        if (!placeholder) throw noObject("ModeMenuClear");
        placeholder->setVisible(true);
        // A Mode menu entry: its text and "..." (tags "13" and "11" excepted), its tag,
        // visible, enabled, no check mark.
        const QString tag;
        const QString text = common::LoadResString(kStrNotAvailable);
        const bool plain = tag == QLatin1String("13") || tag == QLatin1String("11");
        placeholder->setText(plain ? text : text + QStringLiteral("..."));
        MainMenuBar::setTag(placeholder, tag);
        placeholder->setEnabled(true);
        placeholder->setChecked(false);
        placeholder->setEnabled(false);
        m_modeEntryCount = 0;
    } catch (const std::exception& e) {
        trace(QStringLiteral(".ModeMenuClear err=") + netlib::failureDescription(e));
    }
}

// Filtering is available in every operating mode except step and direction. Without a bound mode
// field this throws, and the caller has to handle it.
void NodeSettingMenus::UpdateFilterMenu() {
    netlib::FieldObj* f = m_session.bindings().opMode.data();
    if (!f) throw noObject("UpdateFilterMenu");
    if (QAction* a = m_menus.action(QStringLiteral("mnuFiltering")))
        a->setEnabled(f->FieldVal() != kStepAndDirectionMode);
}

// Both session modes take the same value. A missing menu entry does not keep the session from
// being updated.
void NodeSettingMenus::DeveloperMode(bool newState) {
    if (QAction* a = m_menus.action(QStringLiteral("mnuDalDevOnly"))) a->setVisible(newState);
    // The session's signal sets the developer menus (the hot keys follow it).
    m_session.setModes(newState, newState);
}

// ---- Access levels and the torque-limit entry --------------------------------------------

void NodeSettingMenus::accessLevelRefresh() {
    netlib::skipFailure([&] {
        // Without a node both access levels are withdrawn and the caption says "N/A"; the items
        // themselves are left as they are.
        if (!m_session.currentNode()) {
            m_session.setAccessLevels(false, false);
            setAccessMenuCaption(common::LoadResString(kStrNotAvailable));
            return;
        }
        netlib::NetAdapter* adapter = m_session.currentNode()->Adapter();
        if (!adapter) return;
        const auto& modes = adapter->AccessModes();
        const int nodeMode = m_session.currentNode()->NodeAccessMode();
        auto item = [this](int k) { return m_menus.item(QStringLiteral("netAccessLevelItem"), k); };
        auto fill = [&](int k, int tag, bool checked, const QString& caption, bool enabled) {
            if (QAction* a = item(k)) {
                MainMenuBar::setTag(a, QString::number(tag));
                a->setVisible(true);
                a->setCheckable(true);
                a->setChecked(checked);
                a->setText(caption);
                a->setEnabled(enabled);
            }
        };
        int k = 0;
        bool found = false;
        if (adapter->LinkType() == 0) {
            for (auto it = modes.cbegin(); it != modes.cend(); ++it)
                if (it.key() == nodeMode) {
                    fill(k++, it.key(), true, it.value(), false);
                    found = true;
                }
        } else {
            for (auto it = modes.cbegin(); it != modes.cend(); ++it) {
                const bool checked = it.key() == nodeMode;
                fill(k++, it.key(), checked, it.value(), true);
                found = found || checked;
            }
        }
        if (!found) {
            // The node's mode is not in the adapter's list, so an extra entry shows it in
            // hexadecimal: mode 26 reads "Internal mode: 0x1A". The tag is the adapter's present
            // link mode, not the node's mode, so a click sets that link mode again.
            fill(k++, adapter->LinkMode(), true,
                 QStringLiteral("Internal mode: 0x") + QString::number(nodeMode, 16).toUpper(), true);
        } else if (QAction* a = item(3)) {
            a->setEnabled(false);
            a->setVisible(false);
            a->setChecked(false);
        }
        // Hides what an earlier, longer list left behind: with k at 1, items 1 and 2 go; with k at
        // 3 or more there is nothing to do.
        for (int i = k; i <= 2; ++i)
            if (QAction* a = item(i)) a->setVisible(false);
        const int level = adapter->AccessLevel();
        // The levels build on each other: 0 grants neither, 1 the first and 2 both. This has to
        // precede the level2() tests below, which decide on the setup entries.
        m_session.setAccessLevels(level >= 1, level >= 2);
        // Has its own failure scope, so an unreadable lock level does not stop the steps below.
        // The name is read first; if that fails, both the menu's enabled state and its caption
        // stay unchanged.
        netlib::skipFailure([&] {
            const QString name = adapter->LockLevelName(m_session.currentNode()->NodeLockLevel()->Level());
            enable("mnuNetAccessLvl", !modes.isEmpty());
            setAccessMenuCaption(name);
        });
        // The AC entries need both a bound bus power source and the second access level; the
        // blower entry needs the level alone.
        const bool acOk = m_session.bindings().busPwrSrc && m_session.level2();
        enable("setupACitem", acOk);
        enable("setupACType", acOk);
        enable("mnuBlowerSetup", m_session.level2());
        // Set as the last step, so a refresh that failed earlier asks for neither.
        m_session.requests().focus = true;
        m_session.requests().title = true;
    });
}

void NodeSettingMenus::updateTorqueLimitCaption() {
    // m_advOptionFld_UpdateView: the torque-limit item follows the node's model option.
    netlib::skipFailure([&] {
        // Without the binding the item keeps its last text and state.
        if (!m_session.bindings().advOption) return;
        QAction* item = m_menus.action(QStringLiteral("mnuTrqLimit"));
        if (!item) return;
        if (m_session.bindings().advOption->FieldVal() != 0) {
            item->setText(common::LoadResString(kStrTorqueLimiting));
            item->setEnabled(true);
        } else {
            item->setText(QStringLiteral("Torque Limiting (Advanced model)"));
            item->setEnabled(false);
        }
    });
}

// Puts the level name between the brackets of the menu text: "&Access []" with "N/A" becomes
// "&Access [N/A]". The submenu's title is preferred, and the plain action is used when there is no
// such submenu.
void NodeSettingMenus::setAccessMenuCaption(const QString& levelName) {
    QString caption = common::LoadResString(kStrAccessMenu);
    caption.replace(QStringLiteral("[]"), QStringLiteral("[") + levelName + QStringLiteral("]"));
    if (QMenu* m = m_menus.menu(QStringLiteral("mnuNetAccessLvl")))
        m->setTitle(caption);
    else if (QAction* a = m_menus.action(QStringLiteral("mnuNetAccessLvl")))
        a->setText(caption);
}

// ---- Alerts ---------------------------------------------------------------------------------

void NodeSettingMenus::UpdateAlertSummary() {
    netlib::ValueObj* reg = m_session.bindings().alertReg.data();
    if (!reg) return;
    const QString summary = AlertSummaryOf(reg);
    if (summary.isEmpty()) return;
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) throw noObject("UpdateAlertSummary");
    m_messages.AddMessage(AlertSummaryLine(node->UserID(), summary));
}

// Errors from the summary are traced and stop here, so they do not reach whatever reported the
// change.
void NodeSettingMenus::m_alertReg_ContentChanged() {
    try {
        UpdateAlertSummary();
    } catch (const std::exception& e) {
        trace(QStringLiteral(".UpdateAlertSummary err=") + netlib::failureDescription(e));
    }
}

// ---- Auto-tune start ------------------------------------------------------------------------

void NodeSettingMenus::mnuOptimizeItem_Click() {
    netlib::PhysDriveObj* node = m_session.currentNode();
    if (!node) return;
    try {
        if (node->EnableReq() && node->NodeState() != kFirmwareState) {
            // Asks for the drive's state again after each OK. A successful disable ends the loop
            // and a failed one returns, so the question comes back only if the drive has been
            // enabled again in between.
            while (node->EnableReq()) {
                const int answer = platform::Dialogs::instance().msgBox(common::LoadResString(kStrEnabledWarning),
                                                                        int(platform::Msg::OKCancel) |
                                                                            platform::Msg::Information,
                                                                        common::LoadResString(kStrSafetyWarning));
                if (answer == platform::Msg::Cancel) return;
                // OK: disable the drive when this program may; when it cannot, say why
                // and stop instead of asking the same question again.
                int reason = 0;
                // At level 1, for example, no disable is tried and the user is told that access is
                // missing. From level 2 up the disable is sent and its result checked at once.
                if (node->NodeLockLevel()->Level() >= 2) {
                    m_commands.DisableNow();
                    if (node->EnableReq()) reason = kStrDisableFailed;
                } else {
                    reason = kStrNoAccessToDisable;
                }
                if (reason) {
                    trace(
                        QStringLiteral(".mnuOptimizeItem_Click: drive still enabled, auto-tune not started"));
                    platform::Dialogs::instance().msgBox(
                        common::LoadResString(reason), int(platform::Msg::OKOnly) | platform::Msg::Exclamation,
                        common::LoadResString(kStrSafetyWarning));
                    return;
                }
            }
        }
        // Set before the opening call, so the session already says whether the start came from the
        // prompt while the wizard opens.
        m_session.setWizardFromPrompt(m_session.tuneFromPrompt());
        m_wizard.openAutotuneWizard(m_session.devMode());
    } catch (const std::exception& e) {
        trace(QStringLiteral(" mnuOptimizeItem_Click err: ") + netlib::failureDescription(e));
    }
}

} // namespace halvane
