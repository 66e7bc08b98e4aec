#pragma once
// Attaching a node to the main window: the pending node becomes the current
// node, the panels and the tuner follow it, the node values the window watches
// are bound, the node menus are refreshed and the firmware is checked; then the
// tool windows follow, or the on-connect prompts ask first (a one-shot timer
// shows them outside the network's event). The tuner's events end here too:
// the attach is the tuner's AutoTunerEvents.

#include "halvane/main/PartContracts.h"
#include "halvane/tuner/AutoTunerEvents.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <cstdint>

namespace panels {
class DalOwzTemplateCtl;
} // namespace panels

namespace netlib {
class CTimerMM;
class PhysDriveObj;
} // namespace netlib

namespace panels {
class ScopePanel;
}

namespace halvane {

class AutoTuner;
class MainTrace;
class MessageFeed;
class MainSession;
class MenuSwitches;
class MotorCommands;
class MotorFileCommands;
class NetworkStates;
class NodeAttachHost;
class NodeSettingMenus;
class NodeTree;
class PanelHost;
class ToolWindows;

class NodeAttach : public QObject, public AutoTunerEvents, public NodeBindings, public AttachProc {
    Q_OBJECT
public:
    /// The other parts of the main window an attach drives.
    struct Parts {
        PanelHost& panels;
        ToolWindows& toolWindows;
        NetworkStates& states;
        NodeTree& tree;
        panels::DalOwzTemplateCtl& offline;
        panels::ScopePanel& scope;
        AutoTuner& tuner;
        NodeSettingMenus& settings;
        MotorCommands& commands;
        MotorFileCommands& files;
        MessageFeed& messages;
    };

    NodeAttach(MainSession& session, MainTrace& log, NodeAttachHost& host, MenuSwitches& menus, Parts parts,
               QObject* parent = nullptr);
    ~NodeAttach() override;

    /// Stops the current node's live acquisition when it is running.
    void stopLiveAcquisition() override;
    /// Attaches the pending node; an error ends the attach, is traced and quiets the network.
    /// Once the node menus follow the node, the session signals nodeAttached.
    void AttachNodeProc() override;
    /// Drops the node values the window watches.
    void dropNodeBindings() override;

    /// Firmware classification: 2 too new (above 0x0107FFFF), 1 older than current
    /// (major.minor below 1.7), 0 current.
    enum class FirmwareClass { Current = 0, Old = 1, TooNew = 2 };
    static FirmwareClass classifyFirmware(std::uint32_t fw);
    /// Every "Wvb" in text replaced by the program's executable name.
    static QString withProgramName(const QString& text);

    /// The on-connect prompts are armed and not shown yet.
    bool onConnectArmed() const { return m_onConnectReq; }
    void ArmOnConnectTimer();
    /// The prompts' timer fired (while a journal notice is open the prompts wait for it).
    void m_internalTmr_Timer(double Milliseconds);

    // AutoTunerEvents
    void WizardExit(int exitCode) override;
    void ExportXML() override;
    void JournalNotice(const QString& text) override;

private:
    void attachNode();
    void bindNodeValues(netlib::PhysDriveObj* node);
    void updateNodeMenus(netlib::PhysDriveObj* node);
    /// Asks for a deferred attach (the prompts are shown again after a file load).
    void ShowOnConnectDlg();
    /// Shows the journals' notices that wait, one after the other, unless an on-connect question is
    /// armed or open (they come after it) or a notice is open already; a window the on-connect flow
    /// opens after its questions (the tuning wizard) does not hold them back.
    void showNotices();
    void trace(const QString& text) const;

    MainSession& m_session;
    MainTrace& m_log;
    NodeAttachHost& m_host;
    MenuSwitches& m_menus;
    Parts m_v;
    netlib::CTimerMM* m_timer = nullptr;
    QList<QMetaObject::Connection> m_nodeConnections;
    bool m_onConnectReq = false;
    bool m_closeWizardReq = false; ///< the prompts' timer closes the open wizard first
    bool m_inOnConnect = false;
    /// One of the on-connect questions is open (the notices wait for it).
    bool m_promptOpen = false;
    /// The journals' notices not shown yet, and one is open.
    QStringList m_notices;
    bool m_noticeOpen = false;
    /// The node reset once for an interrupted tuning run ("network:node number"); empty when none.
    QString m_optimizerResetKey;
    /// Counts attaches and releases: the view steps an attach leaves for after its tick run only
    /// while no other attach or release came since.
    quint64 m_attachSerial = 0;
};

} // namespace halvane
