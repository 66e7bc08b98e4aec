#pragma once
// The main window's own shortcut keys and its two hidden modes.
//
// The main window creates one MainHotKeys, gives it the network object each
// time its NetworkRef is set, and calls: MainForm -> ReregisterHotKeys, unload
// -> UnregisterHotKeys. The keys follow the session's signals themselves: a
// network's state change and a node attach -> RecomputeDevMode, either mode
// changed -> UpdateDevMenus. The keys:
//
//   Ctrl+Shift+P     all windows   tuning-support toggle (after a damage warning)
//   Ctrl+0           main window   Zero Position
//   Shift+Alt+Pause  main window   developer-mode toggle (guarded by an access key)
//   Esc              all windows   E-Stop All
//   Ctrl+G           all windows   configuration report
//   Esc, F12 with any modifiers   all windows   E-Stop All (eStopChords)
//
// The E-stop keys work whatever modifier is held (the tuning wizard's dead-man key is Ctrl, its
// jogs Ctrl or Alt with the keypad's plus and minus): Esc under every combination of Shift, Ctrl
// and Alt, F12 under every combination but Shift and Ctrl+Shift, which are the menu's Clear E-Stop
// and Clear All Exceptions. F12 is the menu entry's shortcut too, but a menu shortcut reaches only
// the main window with nothing else open: as a hot key of all windows it stops from everywhere.
// They are stop keys of the dispatcher: served at the first tick, before every other queued key,
// whose presses queued with them are dropped (a dead-man press never enables after the stop).
//
// The two modes and the accuracy-enhancement flag are the MainSession's. The
// keys' actions are the parts' own, given at composition (HotKeyActions). The menus whose
// state the modes set are QActions (or QMenus) of the main window found by
// object name: mnuExpert, mnuDalDevOnly, mnuAccEnh, mnuTechSupport.
//
// The two modes are the window's own: its keys and the settings dialog change them. While the
// settings dialog is open (followTechSupportWhile) the library's TechSupportChanged brings the
// window's tuning-support mode along; at any other time it does not, so a tool window that
// clears the library's flag as it closes (Tech Support) leaves the modes and the menus as
// they are.

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <cstdint>
#include <functional>
#include <vector>

class QAction;
class QDialog;
class QWidget;

namespace netlib {
class NetLib;
class PhysDriveObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
}

namespace halvane {

struct HotKeyActions;
class MainSession;

class MainHotKeys : public QObject {
    Q_OBJECT
public:
    /// The setting that holds the fixed word of the developer access check
    /// (default: the built-in word).
    static constexpr const char* kDevKeyWordKey = "VadezOro\\DevKey";
    static constexpr const char* kSwDevKey = "VadezOro\\SWdev";

    /// One row of the developer-menu rule: menu name, whether it sets Visible
    /// (else Enabled), and the value from the modes.
    struct DevMenuRule {
        const char* menu;
        bool setsVisible;
        bool (*value)(bool devMode, bool techSupport, bool accEnhAvail);
    };
    static const std::vector<DevMenuRule>& devMenuRules();

    /// One E-stop key: virtual key code and shift state (HotKeyObj::Shift bits).
    struct Chord {
        int keyCode;
        int shift;
    };
    /// Every E-stop key of all windows but plain Esc (m_hkEstop): Esc under the seven other
    /// combinations of Shift, Ctrl and Alt, F12 under all but Shift and Ctrl+Shift.
    static const std::vector<Chord>& eStopChords();

    /// actions: the parts the keys reach (null: the keys only switch the modes).
    MainHotKeys(QWidget* mainWindow, MainSession& session, const HotKeyActions* actions, QObject* parent = nullptr);
    ~MainHotKeys() override;

    /// NetworkRef set: keeps the network object and creates and registers the keys.
    void setNetwork(netlib::NetLib* net);
    /// The settings dialog is open: until it is destroyed the library's tuning-support
    /// changes (its Advanced box) set the window's tuning-support mode.
    void followTechSupportWhile(QObject* settingsDialog);
    netlib::NetLib* network() const;

    // The window's hot-key convention.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift = 0, bool allForms = false, int action = 0);
    void RegisterHotKeys();
    void UnregisterHotKeys();
    void ReregisterHotKeys();
    const QList<uitools::HotKeyObj*>& hotKeys() const { return m_hotKeys; }

    uitools::HotKeyObj* m_hkTechSupport = nullptr;
    uitools::HotKeyObj* m_hkZeroPosn = nullptr;
    uitools::HotKeyObj* m_hkSwDev = nullptr;
    uitools::HotKeyObj* m_hkEstop = nullptr;
    uitools::HotKeyObj* m_hkConfigReport = nullptr;
    /// The keys of eStopChords, in its order.
    QList<uitools::HotKeyObj*> m_hkEstopChords;

    // Modes.
    bool devMode() const;
    bool techSupport() const;
    /// The two-parameter flag of the attached node (parameters 362 and 363), kept in the session.
    bool accEnhAvail() const;
    /// Form_Load: both modes from the setting "VadezOro\SWdev"; then the menus.
    void LoadModes();
    /// Node attached / network usable: developer mode from the key typed earlier.
    void RecomputeDevMode();
    /// Sets both modes at once (the window's DeveloperMode), then the menus.
    void setModes(bool devMode, bool techSupport);
    /// The key typed at the last developer prompt.
    QString devKey() const { return m_devKey; }

    /// Developer mode may be on: the setting, or the typed key matches today's
    /// challenge for the attached node.
    bool DevKeyValid() const;
    /// CRC-16 (polynomial 0x1021, initial 0x1D0F, not reflected, no final XOR).
    static int DevKeyCrc(const QByteArray& bytes);
    /// The challenge text for a date, a parameter-59 value and the fixed word.
    static QString devKeyChallenge(const QDate& date, double param59, const QString& word);
    /// Whether key (hexadecimal, at most 32 bits) equals crc.
    static bool devKeyMatches(const QString& key, int crc);

    /// Sets the developer and expert menus from the modes.
    void UpdateDevMenus();

    /// The tuning-support access code (PROJECT::TechSupportAccessCode: a setting
    /// whose default is the built-in code).
    static std::int32_t techSupportAccessCode();
    /// Unlocks the library's tuning-support switch and sets it.
    static void setLibraryTechSupport(netlib::NetLib* net, bool on);

    /// Centres frm over the main window, never above its top edge.
    void CenterOverMain(QWidget* frm) const;
    /// Centres frm over main, never above main's top edge (nothing when either is null).
    static void CenterOver(const QWidget* main, QWidget* frm);
    /// CenterOverMain, then a modal show.
    int ShowCenteredModal(QDialog* frm) const;

    // Tests and integration.
    void setDateSource(std::function<QDate()> source);
    void setMenuLookup(std::function<QAction*(const QString&)> lookup);

public Q_SLOTS:
    void m_hkConfigReport_Hit();
    void m_hkEstop_Hit();
    void m_hkZeroPosn_Hit();
    void m_hkSwDev_Hit();
    void m_hkTechSupport_Hit();
    void m_zuqAppEvts_TechSupportChanged(bool newState);

Q_SIGNALS:
    /// Either mode changed.
    void modesChanged(bool devMode, bool techSupport);

private:
    QAction* findMenu(const QString& name) const;
    static bool settingTrue(const QString& key);
    void notifyModes(bool oldDev, bool oldTech);
    /// The work of Ctrl+Shift+P and Shift+Alt+Pause (their keys run it after the tick).
    void toggleTechSupport();
    void toggleSwDev();

    QPointer<QWidget> m_mainWindow;
    MainSession& m_session;
    const HotKeyActions* m_actions;
    QPointer<netlib::NetLib> m_net;
    QList<uitools::HotKeyObj*> m_hotKeys;
    QString m_devKey;
    std::function<QDate()> m_today;
    std::function<QAction*(const QString&)> m_menuLookup;
    /// The window's menu entries found so far by name (an entry deleted since is looked up again).
    mutable QHash<QString, QPointer<QAction>> m_foundMenus;
};

} // namespace halvane
