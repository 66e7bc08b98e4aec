#pragma once
// "Tuning Setup" (Expert > Tuning Support...): hosts the tuning-mode panel as
// DalQrmTuneModeCtl1 and binds it to the selected node. The panel is enabled
// only while this window is the active window. Five keys of its own work while
// it is active: Esc and F12 E-stop every motor of every network (stop code 16,
// whatever the window is doing; stop keys of the dispatcher, as the main window's, so a test key
// pressed with them is dropped), Shift+F1, Shift+F2 and Shift+F3 start the
// motor's own Kv tune, Kp tune and step response (a start the motor refuses
// beeps and goes to the library's log). Each attach registers fresh keys; the
// release unregisters them first.

#include "halvane/windowkit/SetupDialog.h"

#include <QtCore/QList>
#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <functional>

namespace panels {
class DalQrmTuneModeCtl;
}
namespace uitools {
class HotKeyObj;
}

namespace halvane {

class LiveWindowLink;

class frmTuningSetup : public SetupDialog {
    Q_OBJECT
public:
    explicit frmTuningSetup(QWidget* parent = nullptr);
    ~frmTuningSetup() override;

    void AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                       const QString& regName, const QString& regSect) override;
    void ReleaseControl() override;

    /// Registers one key of this window (or of all windows) with the network object.
    void RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift = 0, bool allForms = false, int action = 0);

    /// The panel's enabled state (set from the window's activation).
    bool panelEnabled() const;
    void setPanelEnabled(bool on);
    /// Locks the stimulus's Move and Stop buttons until the panel's rule runs again.
    void ForceDisableStimButtons();

    panels::DalQrmTuneModeCtl* panel() const { return DalQrmTuneModeCtl1; }
    /// The window's activation.
    LiveWindowLink& live() const { return *m_live; }
    /// The keys registered now.
    QList<uitools::HotKeyObj*> hotKeys() const;

    // The keys' handlers.
    void m_hkEstop_Hit();
    void m_hkEstopAlt_Hit();
    void m_hkKvTune_Hit();
    void m_hkKpTune_Hit();
    void m_hkStepResp_Hit();

protected:
    void ReleaseNodeRefs() override;
    void unloadSteps() override;
    void resetDesign() override;
    void showEvent(QShowEvent* e) override;
    /// A mouse press on the window while another is active enables the panel before the press
    /// reaches it: the press activates this window, and the click is the user's first action in it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// "Tuning Setup" and the node's caption suffix (its file, "[modified]").
    void UpdateCaption();
    void SetupHotKeys();
    void UnregisterHotKeys();
    void ReleaseAll();
    void EstopAll();
    void StartTest(const std::function<void(netlib::PhysDriveObj&)>& start, const QString& context);

    panels::DalQrmTuneModeCtl* DalQrmTuneModeCtl1 = nullptr;
    LiveWindowLink* m_live = nullptr;
    QPointer<uitools::HotKeyObj> m_hkEstop;
    QPointer<uitools::HotKeyObj> m_hkEstopAlt;
    QPointer<uitools::HotKeyObj> m_hkKvTune;
    QPointer<uitools::HotKeyObj> m_hkKpTune;
    QPointer<uitools::HotKeyObj> m_hkStepResp;
    QList<QPointer<uitools::HotKeyObj>> m_hotKeys;
    bool m_panelEnabled = false;
    /// The node's file and name events, for the caption.
    QList<QMetaObject::Connection> m_captionConns;
};

} // namespace halvane
