#pragma once
// The state of the main window's main loop and of the attached node, shared by
// every part of the main window (the node tree, the menu classes, the hot keys,
// the tick dispatcher, network states, the attach, panel hosting, the driver
// events and the tool windows). Nothing in it draws; tests drive it without a
// window.
//
// Event handlers never do work that would call back into the network library
// while it raises an event: they set a request flag (or the pending node) here,
// and the next tick carries the work out.
//
// The changes that parts follow are signalled: the network object (the network
// states and the driver events bind to its events), the two hidden modes (the
// developer menus), a network's state taken in and a node attached (the hot keys
// work developer mode out again); the request flags are plain flags served by
// the ticks.

#include "halvane/foundation/AttachedNode.h"
#include "halvane/main/PartContracts.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

namespace netlib {
class AppEvents;
class DrvEvents;
class FieldObj;
class NetAdapter;
class NetLib;
class NetSupervisor;
class PhysDriveObj;
class ValueObj;
} // namespace netlib

namespace halvane {

class MainSession : public QObject, public AttachedNode, public LoopNetwork {
    Q_OBJECT
public:
    /// Request flags and loop state the ticks serve.
    struct Requests {
        bool portCheck = false;  ///< port-check request
        bool treeClick = false;  ///< tree-click request
        bool driveState = false; ///< drive-state refresh request
        bool access = false;     ///< access-level refresh request
        bool show = false;       ///< show request
        bool title = false;      ///< title request
        bool attach = false;     ///< deferred-attach request
        bool hold = false;       ///< title, focus and resolution wait for the deferred attach
        bool focus = false;      ///< menu-focus request
        bool resolution = false; ///< resolution refresh request
        bool reset = false;      ///< node-reset request
        double nextPollMs = 0.0; ///< next port poll, on the window's stopwatch
    };

    /// Values of the attached node the main window watches (bound at attach).
    struct NodeBindings {
        QPointer<netlib::FieldObj> optimizerRunning; ///< 168 "Optimizer Running"
        QPointer<netlib::FieldObj> dontAskLoad;      ///< 168 "Don't Ask About Load Change"
        QPointer<netlib::ValueObj> nvChanged;        ///< 58
        QPointer<netlib::FieldObj> opMode;           ///< 171 "Operational Mode"
        QPointer<netlib::FieldObj> advOption;        ///< 62 "Advanced Model"
        QPointer<netlib::ValueObj> param449;         ///< null when the node lacks it
        QPointer<netlib::ValueObj> param71;
        QPointer<netlib::ValueObj> param103;
        QPointer<netlib::ValueObj> alertReg;     ///< 175
        QPointer<netlib::FieldObj> wdogHit;      ///< 178 "Link Watchdog"
        QPointer<netlib::ValueObj> validOpModes; ///< 358
        QPointer<netlib::ValueObj> cmdResActive; ///< 267
        QPointer<netlib::FieldObj> busPwrSrc;    ///< 170 "Bus Power Source"
    };

    explicit MainSession(QObject* parent = nullptr);
    ~MainSession() override;

    // ---- the network object ---------------------------------------------
    netlib::NetLib* network() const override { return m_net; }
    /// The same object when it is the application view ("Zuq2AppObj"), else null.
    netlib::NetLib* appView() const { return m_appView; }
    netlib::NetSupervisor* supervisor() const;
    netlib::DrvEvents* driverEvents() const;
    netlib::AppEvents* appEvents() const;
    /// Sets the network object and its three event sources (null: none).
    void setNetwork(netlib::NetLib* net);
    /// Forgets the event sources and the network object without a signal (unload).
    void dropNetwork();
    // What the main loop asks of the network (LoopNetwork).
    bool hasNetwork() const override { return m_net != nullptr; }
    int nodeCount() const override;
    QString supervisorPortText() const override;
    void resetCurrentNode() override;

    // ---- the attached node ------------------------------------------------
    netlib::PhysDriveObj* currentNode() const override;
    void setCurrentNode(netlib::PhysDriveObj* node);
    /// The attached node when it is a supported motor, else null.
    netlib::PhysDriveObj* currentMotor() const;
    void setCurrentMotor(netlib::PhysDriveObj* motor);
    netlib::NetAdapter* adapter() const;
    void setAdapter(netlib::NetAdapter* adapter);
    int lastNodeIndex() const { return m_lastNodeIndex; }
    void setLastNodeIndex(int index) { m_lastNodeIndex = index; }
    /// A node that runs only its boot loader (its firmware update did not finish), found first on a
    /// network that came on line; File > Firmware Update... offers it while no node is attached.
    netlib::PhysDriveObj* bootLoaderNode() const;
    void setBootLoaderNode(netlib::PhysDriveObj* node);
    NodeBindings& bindings() { return m_bindings; }
    const NodeBindings& bindings() const { return m_bindings; }

    bool firmwareTooNew() const { return m_fwTooNew; }
    bool firmwareOld() const { return m_fwOld; }
    void setFirmwareFlags(bool tooNew, bool old) {
        m_fwTooNew = tooNew;
        m_fwOld = old;
    }
    /// Both accuracy-enhancement parameters exist on the attached node.
    bool accEnhAvail() const { return m_accEnhAvail; }
    void setAccEnhAvail(bool on) { m_accEnhAvail = on; }

    // ---- flags (the two modes with a change signal) ---------------------------
    /// A tree selection or a units / AC-source choice is in progress.
    bool busy() const { return m_busy; }
    void setBusy(bool on);
    bool level1() const { return m_level1; }
    bool level2() const { return m_level2; }
    void setAccessLevels(bool level1, bool level2);
    bool flashMode() const { return m_flashMode; }
    void setFlashMode(bool on);
    /// Clears the flash-mode flag and says so (flashModeLeft): restartFollows, the networks are
    /// restarted next (firmware was written), else they are not and no motor is touched.
    void leaveFlashMode(bool restartFollows);
    bool devMode() const { return m_devMode; }
    bool techSupport() const { return m_techSupport; }
    void setDevMode(bool on);
    void setTechSupport(bool on);
    /// Sets both modes and signals modesChanged once, also when neither changed (the
    /// developer menus are set again).
    void setModes(bool devMode, bool techSupport);
    /// 1-based index of the node the next tick attaches; -1 none.
    int pendingNode() const { return m_pendingNode; }
    void setPendingNode(int index);

    // ---- loop state -----------------------------------------------------------
    Requests& requests() { return m_req; }
    const Requests& requests() const { return m_req; }
    /// The main window is the active window.
    bool windowActive() const { return m_windowActive; }
    void setWindowActive(bool on) { m_windowActive = on; }
    /// Port list forced from the command line ("" none).
    QString forcedPort() const { return m_forcedPort; }
    void setForcedPort(const QString& ports) { m_forcedPort = ports; }
    /// The auto-tune wizard was started from the on-connect prompt.
    bool tuneFromPrompt() const { return m_tuneFromPrompt; }
    void setTuneFromPrompt(bool on) { m_tuneFromPrompt = on; }
    bool wizardFromPrompt() const { return m_wizardFromPrompt; }
    void setWizardFromPrompt(bool on) { m_wizardFromPrompt = on; }

Q_SIGNALS:
    /// The network object was set or dropped: the parts that follow its events bind anew.
    void networkChanged(netlib::NetLib* net);
    /// Developer or tuning-support mode changed: the developer menus follow.
    void modesChanged(bool devMode, bool techSupport);
    /// NetworkStates took in a network's state change.
    void networkStateChanged();
    /// The flash-mode flag was cleared (leaveFlashMode); restartFollows: the networks restart next.
    void flashModeLeft(bool restartFollows);
    /// NodeAttach attached a node and set its menus (the accuracy-enhancement flag included).
    void nodeAttached();

private:
    netlib::NetLib* m_net = nullptr;
    netlib::NetLib* m_appView = nullptr;
    QPointer<netlib::NetSupervisor> m_super;
    QPointer<netlib::DrvEvents> m_drvEvts;
    QPointer<netlib::AppEvents> m_appEvts;

    QPointer<netlib::PhysDriveObj> m_node;
    QPointer<netlib::PhysDriveObj> m_motor;
    QPointer<netlib::PhysDriveObj> m_bootLoaderNode;
    QPointer<netlib::NetAdapter> m_adapter;
    int m_lastNodeIndex = -1;
    NodeBindings m_bindings;
    bool m_fwTooNew = false;
    bool m_fwOld = false;
    bool m_accEnhAvail = false;

    bool m_busy = false;
    bool m_level1 = false;
    bool m_level2 = false;
    bool m_flashMode = false;
    bool m_devMode = false;
    bool m_techSupport = false;
    int m_pendingNode = -1;

    Requests m_req;
    bool m_windowActive = false;
    QString m_forcedPort;
    bool m_tuneFromPrompt = false;
    bool m_wizardFromPrompt = false;
};

} // namespace halvane
