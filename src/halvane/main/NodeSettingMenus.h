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

#include <QtCore/QObject>
#include <QtCore/QString>
#include <cstdint>

class MainMenuBar;
class MotorCommands;

namespace netlib {
class FieldObj;
class NetAdapter;
class NetLib;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

class NodeSettingMenus : public QObject {
    Q_OBJECT
public:
    /// What the main window provides.
    class Host {
    public:
        virtual ~Host() = default;
        virtual netlib::NetLib* NetworkRef() const = 0;
        /// The attached node, or null.
        virtual netlib::PhysDriveObj* currentNode() const = 0;
        /// The attached node when it is a supported motor (type 96), else null.
        virtual netlib::PhysDriveObj* currentMotor() const = 0;
        /// m_adapter: the current node's adapter, or null.
        virtual netlib::NetAdapter* currentAdapter() const = 0;
        /// The busy flag.
        virtual bool busy() const = 0;
        virtual void setBusy(bool on) = 0;
        /// The tune-from-prompt flag (on-connect prompts).
        virtual bool tuneFromPrompt() const = 0;
        virtual void setWizardFromPrompt(bool on) = 0;
        /// m_devMode.
        virtual bool developerModeOn() const = 0;
        /// Sets m_devMode and m_techSupport.
        virtual void setDeveloperModes(bool devMode, bool techSupport) = 0;
        /// Visibility of the expert and developer menus from the two modes.
        virtual void UpdateDevMenus() = 0;
        /// m_opModeFld: field "Operational Mode" of parameter 171, bound at attach (may be null).
        virtual netlib::FieldObj* opModeField() const = 0;
        /// m_alertReg: parameter 175, bound at attach (may be null).
        virtual netlib::ValueObj* alertRegister() const = 0;
        /// Finds the open auto-tune wizard or creates one, attaches it to the current
        /// node (the node may be handed back replaced), gives it the tuner, centres it
        /// over the main window and shows it: modelessly when modeless, else modally.
        /// Throws on failure.
        virtual void openAutotuneWizard(bool modeless) = 0;
        /// One line of the message log.
        virtual void AddMessage(const QString& text) = 0;
        /// The window's trace (its type name in front).
        virtual void TraceLine(const QString& text, int mask) = 0;
    };

    NodeSettingMenus(Host& host, MainMenuBar& menus, MotorCommands& commands, QObject* parent = nullptr);

    /// Runs the click procedure of a menu entry of this class; false when the entry is not one of them.
    bool handleClick(const QString& name, int index);

    // Click procedures.
    void mnuUnitsSel_Click(int Index);
    void setupACTypeSel_Click(int Index);
    void netAccessLevelItem_Click(int Index);
    void mnuOptimizeItem_Click();

    // Procedures the window calls.
    void unitsSel(int Index);
    void UpdateUnitsProc();
    void UpdateResProc();
    void SelectACSourceType(int Index);
    void UpdateACSrcProc();
    void ModeMenuClear();
    /// mnuFiltering disabled while the operating mode is 11. A missing field raises.
    void UpdateFilterMenu();
    void UpdateAlertSummary();
    /// Handler of the alert register's ContentChanged (a failure is traced, not raised).
    void m_alertReg_ContentChanged();
    void DeveloperMode(bool newState);

    /// The Tag of an item as a whole number (0 when empty); raises for a non-numeric Tag.
    static std::int64_t tagCode(const QString& tag);

private:
    /// Marks the element of arrayName whose tag equals current and loads, marks
    /// and captions element 0 when none does (element 0 is unloaded otherwise).
    void markCode(const QString& arrayName, std::int64_t current);
    void trace(const QString& text) const { m_host.TraceLine(text, -1); }

    Host& m_host;
    MainMenuBar& m_menus;
    MotorCommands& m_commands;
    /// Number of Mode menu entries above the placeholder.
    int m_modeEntryCount = 0;
};
