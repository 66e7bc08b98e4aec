#pragma once
// The node settings the main window offers directly in its menu bar and the
// procedures that keep the menus and the message log in step with the node:
// Setup > Units (parameter 268), Setup > AC Source Type (parameter 170, field
// "AC Source Type"), the Access menu (the adapter's LinkMode), the command-
// resolution refresh (parameter 267), the Mode menu's reset, the input-filtering
// item (operating mode 11), the alert summary line, the auto-tune start with its
// safety warning, and the developer-mode switch.
//
// Units and AC Source Type mark the item whose Tag equals the node's code. A code
// that no stored item carries gets a run-time item at index 0 ("Unsupported
// mode: " and the code), which is the only one marked; as soon as the node
// reports a listed code again, that item is unloaded.

#include "halvane/foundation/MenuCommandPart.h"
#include "halvane/main/PartContracts.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>


namespace netlib {
class FieldObj;
class NetAdapter;
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class MainTrace;
class MessageFeed;
class MainMenuBar;
class MainSession;
class MotorCommands;
class WizardOpener;

class NodeSettingMenus : public QObject,
                         public AttachMenus,
                         public FilterMenu,
                         public TickMenus,
                         public MenuCommandPart {
    Q_OBJECT
public:
    /// wizard: where the Optimize entry opens the auto-tune wizard (the tool windows).
    NodeSettingMenus(MainSession& session, MainTrace& log, MessageFeed& messages, MainMenuBar& menus,
                     MotorCommands& commands, WizardOpener& wizard, QObject* parent = nullptr);

    /// Runs the click procedure of a menu entry of this class; false when the entry is not one of them.
    bool handleClick(const QString& name, int index) override;

    // Click procedures.
    void mnuUnitsSel_Click(int Index);
    /// Writes the units of entry index of the units menu into the node (no busy check).
    void UpdateUnitsMenu(int index) { unitsSel(index); }
    void setupACTypeSel_Click(int Index);
    void netAccessLevelItem_Click(int Index);
    void mnuOptimizeItem_Click();

    // Procedures the window calls.
    void unitsSel(int Index);
    void UpdateUnitsProc();
    void UpdateResProc() override;
    void SelectACSourceType(int Index);
    void UpdateACSrcProc();
    void ModeMenuClear() override;
    /// mnuFiltering disabled while the operating mode is 11. A missing field raises.
    void UpdateFilterMenu() override;
    void UpdateAlertSummary() override;
    /// Handler of the alert register's ContentChanged (a failure is traced, not raised).
    void m_alertReg_ContentChanged();
    void DeveloperMode(bool newState);
    /// The Access menu's entries, caption and the session's access levels from the
    /// current node; the AC-source and blower entries follow the levels.
    void accessLevelRefresh() override;
    /// The torque-limit entry follows the node's model option.
    void updateTorqueLimitCaption();
    /// The Access menu names no level ("N/A"), as before a node is attached.
    void showNoAccessLevel();

    /// The Tag of an item as a whole number (0 when empty); raises for a non-numeric Tag.
    static std::int64_t tagCode(const QString& tag);

private:
    /// Marks the element of arrayName whose tag equals current and loads, marks
    /// and captions element 0 when none does (element 0 is unloaded otherwise).
    void markCode(const QString& arrayName, std::int64_t current);
    void trace(const QString& text) const;
    void enable(const char* name, bool on);
    /// The Access menu's caption with levelName between its brackets.
    void setAccessMenuCaption(const QString& levelName);

    MainSession& m_session;
    MainTrace& m_log;
    MessageFeed& m_messages;
    MainMenuBar& m_menus;
    MotorCommands& m_commands;
    WizardOpener& m_wizard;
    /// Number of Mode menu entries above the placeholder.
    int m_modeEntryCount = 0;
};

} // namespace halvane
