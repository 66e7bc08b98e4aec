#include "halvane/tuning/windows/frmTuningSetup.h"

#include "halvane/foundation/NodeCaptionSuffix.h"
#include "halvane/foundation/WavePlayer.h"
#include "halvane/windowkit/LiveWindowLink.h"
#include "netlib/api/AppEvents.h"
#include "netlib/api/DrvEvents.h"
#include "netlib/api/LoggerObj.h"
#include "netlib/api/MotionObj.h"
#include "netlib/api/NetLib.h"
#include "netlib/api/OutsideError.h"
#include "netlib/api/PhysDriveObj.h"
#include "netlib/api/SkipFailure.h"
#include "panels/tunemode/DalQrmTuneModeCtl.h"
#include "uitools/HotKeyObj.h"

#include <QtGui/QWindow>
#include <QtWidgets/QVBoxLayout>
#include <exception>
#include <utility>

namespace halvane {

namespace {

constexpr int VK_ESCAPE = 27, VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F12 = 123;
constexpr int kStopCode = 16;

} // namespace

frmTuningSetup::frmTuningSetup(QWidget* parent) : SetupDialog(QStringLiteral("frmTuningSetup"), parent) {
    construct([this] {
        setWindowTitle(QStringLiteral("Tuning Setup"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(6, 6, 6, 6);
        DalQrmTuneModeCtl1 = new panels::DalQrmTuneModeCtl(this);
        DalQrmTuneModeCtl1->setObjectName(QStringLiteral("DalQrmTuneModeCtl1"));
        layout->addWidget(DalQrmTuneModeCtl1);
        // The panel keeps its designed size whatever else the window shows (a refused entry's note).
        DalQrmTuneModeCtl1->setMinimumSize(DalQrmTuneModeCtl1->size());
        setFixedSize(sizeHint().expandedTo(DalQrmTuneModeCtl1->size() + QSize(12, 12)));
        m_live = new LiveWindowLink(this, this);
        connect(m_live, &LiveWindowLink::activeChanged, this,
                [this](bool active) { setPanelEnabled(active); });
        localizeCaptions();
    });
    m_panelEnabled = false;
}

frmTuningSetup::~frmTuningSetup() {
    // Closing the window on its way out reports a deactivation: nobody here hears it.
    m_live->disconnect(this);
    UnregisterHotKeys();
}

void frmTuningSetup::resetDesign() {
    DalQrmTuneModeCtl1->setEnabledState(m_panelEnabled);
}

// ---------------------------------------------------------------------------
// Attach and release
// ---------------------------------------------------------------------------

void frmTuningSetup::AttachControl(netlib::NetLib* theNet, netlib::PhysDriveObj* theNode, QWidget* theAppObj,
                                   const QString& regName, const QString& regSect) {
    ensureLoaded();
    // Node.
    m_node = theNode;
    m_hadNode = theNode != nullptr;
    // MyApp: the keys.
    m_net = theNet;
    if (theNet) netlib::skipFailure([this] { SetupHotKeys(); });
    // The panel, enabled as the window's activation says.
    netlib::skipFailure([this] { DalQrmTuneModeCtl1->setEnabledState(m_panelEnabled); });
    netlib::skipFailure(
        [&] { DalQrmTuneModeCtl1->UIref()->AttachControl(theNet, theNode, theAppObj, regName, regSect); });
    // Caption; it follows the node's configuration file, its changes and its name, as the main
    //    window's title does.
    UpdateCaption();
    if (theNet)
        netlib::skipFailure([&] {
            m_captionConns << PROJECT::FollowNodeCaption(theNet->DrvEvents(), this, [this](netlib::PhysDriveObj* node) {
                if (node && node == m_node) UpdateCaption();
            });
        });
}

void frmTuningSetup::UpdateCaption() {
    QString suffix;
    if (!netlib::skipFailure([&] { suffix = PROJECT::NodeCaptionSuffix(m_node); })) return;
    const QString caption = QStringLiteral("Tuning Setup") + suffix;
    if (windowTitle() != caption) setWindowTitle(caption);
}

void frmTuningSetup::ReleaseControl() {
    ReleaseAll();
    // A second release of the panel is harmless.
    netlib::skipFailure([this] { DalQrmTuneModeCtl1->UIref()->ReleaseControl(); });
    m_panelEnabled = false;
    netlib::skipFailure([this] { DalQrmTuneModeCtl1->setEnabledState(false); });
}

void frmTuningSetup::ReleaseNodeRefs() {
    ReleaseAll();
}

void frmTuningSetup::unloadSteps() {
    ReleaseAll();
}

void frmTuningSetup::ReleaseAll() {
    for (const auto& c : std::exchange(m_captionConns, {}))
        disconnect(c);
    UnregisterHotKeys();
    m_net = nullptr;
    m_node = nullptr;
    netlib::skipFailure([this] { DalQrmTuneModeCtl1->UIref()->ReleaseControl(); });
}

// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

void frmTuningSetup::RegFKey(uitools::HotKeyObj* hk, int keyCon, int Shift, bool allForms, int action) {
    if (!hk) return;
    m_hotKeys << hk;
    hk->setKeyCode(keyCon);
    hk->setShiftState(Shift);
    hk->setAction(action);
    if (!allForms) hk->setOwnerForm(this);
    if (m_net) m_net->RegisterHotKey(hk);
}

void frmTuningSetup::SetupHotKeys() {
    // Fresh keys at every attach; keys of an attach without a release go first.
    UnregisterHotKeys();
    // While the window has the keyboard its Esc and F12 take the main window's place: stop keys as
    // those are, served before a test key that came with them, which the dispatcher drops.
    const auto make = [this](QPointer<uitools::HotKeyObj>& member, void (frmTuningSetup::*hit)(), int key,
                             int shift, bool stop) {
        member = new uitools::HotKeyObj(this);
        member->setStopKey(stop);
        connect(member.data(), &uitools::HotKeyObj::Hit, this, hit);
        netlib::skipFailure([&] { RegFKey(member, key, shift, false, uitools::HotKeyObj::FireOnPress); });
    };
    make(m_hkKvTune, &frmTuningSetup::m_hkKvTune_Hit, VK_F1, uitools::HotKeyObj::ShiftKey, false);
    make(m_hkKpTune, &frmTuningSetup::m_hkKpTune_Hit, VK_F2, uitools::HotKeyObj::ShiftKey, false);
    make(m_hkStepResp, &frmTuningSetup::m_hkStepResp_Hit, VK_F3, uitools::HotKeyObj::ShiftKey, false);
    make(m_hkEstop, &frmTuningSetup::m_hkEstop_Hit, VK_ESCAPE, 0, true);
    make(m_hkEstopAlt, &frmTuningSetup::m_hkEstopAlt_Hit, VK_F12, 0, true);
}

void frmTuningSetup::UnregisterHotKeys() {
    const QList<QPointer<uitools::HotKeyObj>> keys = std::exchange(m_hotKeys, {});
    for (const QPointer<uitools::HotKeyObj>& hk : keys) {
        if (!hk) continue;
        if (m_net) netlib::skipFailure([&] { m_net->UnRegisterHotKey(hk); });
        hk->setOwnerForm(nullptr);
        disconnect(hk, nullptr, this, nullptr);
        hk->deleteLater();
    }
    m_hkEstop = m_hkEstopAlt = m_hkKvTune = m_hkKpTune = m_hkStepResp = nullptr;
}

QList<uitools::HotKeyObj*> frmTuningSetup::hotKeys() const {
    QList<uitools::HotKeyObj*> out;
    for (const auto& hk : m_hotKeys)
        if (hk) out << hk.data();
    return out;
}

void frmTuningSetup::m_hkEstop_Hit() {
    EstopAll();
}

void frmTuningSetup::m_hkEstopAlt_Hit() {
    EstopAll();
}

void frmTuningSetup::EstopAll() {
    // Every node of every network, whatever the window is doing; a failing
    // statement is skipped and the next node is still stopped.
    if (!m_net) return;
    QList<netlib::PhysDriveObj*> nodes;
    netlib::skipFailure([&] { nodes = m_net->Nodes().items(); });
    for (netlib::PhysDriveObj* node : nodes) {
        netlib::MotionObj* motion = nullptr;
        netlib::skipFailure([&] { motion = node ? node->Motion() : nullptr; });
        if (!motion) continue;
        netlib::skipFailure([&] { motion->NodeStop(kStopCode); });
        netlib::skipFailure([this] { DalQrmTuneModeCtl1->ForceDisableStimButtons(); });
    }
    netlib::skipFailure([&] {
        if (netlib::AppEvents* events = m_net->AppEvents()) events->RaiseEStopAll();
    });
}

void frmTuningSetup::StartTest(const std::function<void(netlib::PhysDriveObj&)>& start,
                               const QString& context) {
    if (!m_node) return;
    try {
        start(*m_node);
    } catch (const netlib::OutsideError& e) {
        WavePlayer::soundOutput().beep();
        if (m_net) netlib::skipFailure([&] { m_net->Logger()->LogError(e, context); });
    } catch (const std::exception& e) {
        WavePlayer::soundOutput().beep();
        if (m_net)
            netlib::skipFailure([&] {
                m_net->Logger()->LogErrorText(0, typeName(), QString::fromLocal8Bit(e.what()), context);
            });
    }
}

void frmTuningSetup::m_hkKvTune_Hit() {
    StartTest([](netlib::PhysDriveObj& n) { n.StartKvTune(); }, QStringLiteral("Setup Kv Tune"));
}

void frmTuningSetup::m_hkKpTune_Hit() {
    StartTest([](netlib::PhysDriveObj& n) { n.StartKpTune(); }, QStringLiteral("Setup Kp Tune"));
}

void frmTuningSetup::m_hkStepResp_Hit() {
    StartTest([](netlib::PhysDriveObj& n) { n.StartStepResponse(); },
              QStringLiteral("Setup Pos'n Response Tune"));
}

// ---------------------------------------------------------------------------
// The panel
// ---------------------------------------------------------------------------

void frmTuningSetup::showEvent(QShowEvent* e) {
    SetupDialog::showEvent(e);
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
    }
}

bool frmTuningSetup::eventFilter(QObject* watched, QEvent* event) {
    // The window manager activates the window only after the press that asked for it has been
    // delivered: a panel still disabled for the other window would drop the click.
    if (event->type() == QEvent::MouseButtonPress && watched == windowHandle() && !m_panelEnabled &&
        m_node)
        setPanelEnabled(true);
    return SetupDialog::eventFilter(watched, event);
}

bool frmTuningSetup::panelEnabled() const {
    return DalQrmTuneModeCtl1->Enabled();
}

void frmTuningSetup::setPanelEnabled(bool on) {
    m_panelEnabled = on;
    DalQrmTuneModeCtl1->setEnabledState(on);
}

void frmTuningSetup::ForceDisableStimButtons() {
    DalQrmTuneModeCtl1->ForceDisableStimButtons();
}

} // namespace halvane
