#pragma once
// The script window: the script editor and engine, the objects of the program a
// script may use (following the network's state), the window's hot keys, and its
// settings (open files, selected file, recent files, debug-pane height). It closes
// only when the engine allows it: while a script runs, a close asks the script to
// stop and tries again every 100 ms. F5 only asks for a run (see ScriptIde::execute),
// and an E-stop of any motor stops the running script with the motors.

#include "halvane/expert/NetworkWindows.h"
#include "uitools/ToolWindow.h"

#include <QtCore/QPointer>

#include <memory>

class QTimer;

namespace netlib {
class AppEvents;
class DrvEvents;
class NetAdapter;
class NetSupervisor;
class PhysDriveObj;
} // namespace netlib
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class ScriptIde;
class ScriptRegistrations;

class frmScriptTool : public uitools::ToolWindow, public ScriptWindowRefs {
    Q_OBJECT
public:
    explicit frmScriptTool(QWidget* parent = nullptr);
    ~frmScriptTool() override;

    QString typeName() const override { return QStringLiteral("frmScriptTool"); }
    void ReleaseControl() override {}
    void AttachControl(netlib::NetLib*, netlib::PhysDriveObj*, QWidget*, const QString&, const QString&) override {}

    /// Binds the window to the network object (extra is not used).
    void HookupRefs(netlib::NetLib* net, QObject* extra) override;
    /// Adds hk to the window's hot keys with key code, shift state (1 Shift, 2 Ctrl, 4 Alt) and owner.
    void RegFKey(uitools::HotKeyObj* hk, int key, int shift = 0);
    /// The file names of the open documents joined by "|".
    QString ScriptFileList() const;
    /// Opens the files of a "|"-joined list as documents 1, 2, ...; a file that fails is skipped.
    void LoadFileList(const QString& fileList);

    ScriptIde* BasicObj() const { return m_ide; }
    ScriptRegistrations& registrations() const { return *m_regs; }
    QTimer* Timer1() const { return m_timer1; }
    QTimer* Timer2() const { return m_timer2; }
    const QList<uitools::HotKeyObj*>& hotKeys() const { return m_hotKeys; }
    netlib::NetLib* network() const;
    /// The main window's network-state notification (1 or 7 rebuild, 0 system objects only).
    void m_netSuper_NetworkChanged(netlib::NetAdapter* drv, int theState);
    /// A node whose state becomes E-stopped stops the running script.
    void m_drvEvts_DriveStateChange(netlib::PhysDriveObj* node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    /// The close sequence's first step; false cancels the close.
    bool queryUnload();
    void ReleaseRefs();
    void HookupHotKeys();
    void UnhookHotKeys();
    void RestoreOpenFiles();
    void SaveOpenFiles();
    void SaveRecentScripts();
    void Timer1_Timer();
    void Timer2_Timer();
    void hotKeyHit(int command);
    void log(const QString& text);

    ScriptIde* m_ide;
    std::unique_ptr<ScriptRegistrations> m_regs;
    QPointer<netlib::NetSupervisor> m_netSuper;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::AppEvents> m_appEvts;
    QTimer* m_timer1;
    QTimer* m_timer2;
    uitools::HotKeyObj* m_hKFind = nullptr;
    uitools::HotKeyObj* m_hkFindAgain = nullptr;
    uitools::HotKeyObj* m_hkReplace = nullptr;
    uitools::HotKeyObj* m_hkRUN = nullptr;
    QList<uitools::HotKeyObj*> m_hotKeys;
    bool m_openFilesChanged = false;
    bool m_inResize = false;
    bool m_closing = false;   // the close sequence agreed: the next close goes through
};

} // namespace halvane
